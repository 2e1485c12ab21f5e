#!/bin/sh
# Runs a command in a clean desktop-less session of its own, on its own Xvfb: a fresh work
# folder (SHEETLOOM_E2E_WORK, removed afterwards) holding a private home, XDG folders and a
# pages folder, and no environment but what is set here, so xdg-open takes its generic path.
# Usage: session.sh COMMAND [ARGUMENT...]
set -u
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/config" "$work/data/applications" "$work/run" "$work/pages"
chmod 700 "$work/run"
env -i PATH="$PATH" HOME="$work/home" LANG=C.UTF-8 \
  XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/run" \
  ${ASAN_OPTIONS+ASAN_OPTIONS="$ASAN_OPTIONS"} ${UBSAN_OPTIONS+UBSAN_OPTIONS="$UBSAN_OPTIONS"} \
  ${LSAN_OPTIONS+LSAN_OPTIONS="$LSAN_OPTIONS"} \
  SHEETLOOM_E2E_INSIDE=1 SHEETLOOM_E2E_WORK="$work" \
  sh "$(dirname "$0")/../xvfb.sh" "$@"
