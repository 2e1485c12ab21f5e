#!/usr/bin/env bash
# Installs what the tests need (apt through sudo where the caller is not root), configures,
# builds and runs every test. As root every case runs; as another user the cases that act as
# a second user (uid 65534) are skipped.
# BUILD_DIR picks the build folder; extra arguments go to cmake's configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DBUILD_TESTING=ON "$@"
cmake --build "$build" --parallel "$(nproc)"
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" ${CTEST_ARGS:-}
