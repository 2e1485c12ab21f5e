#!/bin/sh
# The real program over AT-SPI on its own display and its own session bus (see
# accessibility.py for what is checked).
# Usage: accessibility.sh SHEETLOOM
set -eu

here=$(realpath "$(dirname "$0")")
if [ "${SHEETLOOM_E2E_INSIDE:-}" != 1 ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  mkdir -p "$work/home" "$work/config" "$work/data" "$work/run" "$work/pages"
  chmod 700 "$work/run"
  env -i PATH="$PATH" HOME="$work/home" LANG=C.UTF-8 \
    XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/run" \
    ${ASAN_OPTIONS+ASAN_OPTIONS="$ASAN_OPTIONS"} ${UBSAN_OPTIONS+UBSAN_OPTIONS="$UBSAN_OPTIONS"} \
    ${LSAN_OPTIONS+LSAN_OPTIONS="$LSAN_OPTIONS"} \
    SHEETLOOM_E2E_INSIDE=1 SHEETLOOM_E2E_WORK="$work" \
    sh "$(dirname "$0")/../xvfb.sh" dbus-run-session -- sh "$0" "$@"
  exit $?
fi

sheetloom=$(realpath "$1")
work=$SHEETLOOM_E2E_WORK
cd "$work/pages"
QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$sheetloom" >"$work/sheetloom.log" 2>&1 &
pid=$!
status=0
# Debian's own Python, which has the AT-SPI bindings.
timeout 60 /usr/bin/python3 "$here/accessibility.py" || status=$?
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
if [ "$status" -ne 0 ]; then
  sed 's/^/  sheetloom: /' "$work/sheetloom.log" >&2
  exit 1
fi
