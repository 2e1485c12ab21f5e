#!/usr/bin/env bash
# Installs what building and running need (apt through sudo where the caller is not root),
# builds the program alone (no tests) and starts it as the caller, in the caller's folder,
# where its pages are written. BUILD_DIR picks the build folder; extra arguments go to cmake's
# configure step.
set -euo pipefail
start=$PWD
cd "$(dirname "$0")/.."
scripts/install-deps.sh run
build=$(realpath -m "${BUILD_DIR:-build}")
cmake -S . -B "$build" -G Ninja -DBUILD_TESTING=OFF "$@"
cmake --build "$build" --parallel "$(nproc)" --target sheetloom
cd "$start"
exec "$build/app/sheetloom"
