#!/bin/sh
# The real program over AT-SPI on its own display and its own session bus (see
# accessibility.py for what is checked).
# Usage: accessibility.sh SHEETLOOM
set -eu

here=$(realpath "$(dirname "$0")")
if [ "${SHEETLOOM_E2E_INSIDE:-}" != 1 ]; then
  exec sh "$(dirname "$0")/session.sh" dbus-run-session -- sh "$0" "$@"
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
