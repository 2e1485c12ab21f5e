#!/bin/sh
# Runs a test program on xcb under its own Xvfb, for the tests that touch the window system.
# Usage: on_xcb.sh PROGRAM [ARGUMENTS...]
set -eu
# A sanitizer build opens the display through system libraries with reports of their own.
[ -n "${ASAN_OPTIONS+set}" ] &&
  ASAN_OPTIONS="$ASAN_OPTIONS:suppressions=$(realpath "$(dirname "$0")/asan.supp")" &&
  export ASAN_OPTIONS
QT_QPA_PLATFORM=xcb exec xvfb-run -a -s "-screen 0 1600x1200x24" "$@"
