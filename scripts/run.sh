#!/usr/bin/env bash
# Installs what is needed, builds the program and starts it in the caller's folder, where
# its pages are written. BUILD_DIR picks the build folder; extra arguments go to cmake's
# configure step.
set -euo pipefail
start=$PWD
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build=$(realpath -m "${BUILD_DIR:-build}")
cmake -S . -B "$build" -G Ninja "$@"
cmake --build "$build" --parallel "$(nproc)" --target sheetloom
cd "$start"
exec "$build/app/sheetloom"
