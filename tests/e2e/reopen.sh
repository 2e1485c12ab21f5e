#!/bin/sh
# The real program under Xvfb opens a page it wrote: a page written from typed text, given on
# the command line, is written again byte for byte by the browser button, at once and unchanged.
# Usage: reopen.sh SHEETLOOM CLOSE-WINDOW
set -eu

if [ "${SHEETLOOM_E2E_INSIDE:-}" != 1 ]; then
  exec sh "$(dirname "$0")/session.sh" sh "$0" "$@"
fi

sheetloom=$(realpath "$1")
close_window=$(realpath "$2")
work=$SHEETLOOM_E2E_WORK
record=$work/recorded

. "$(dirname "$0")/common.sh"

# Starts the program with the arguments given.
start() {
  "$sheetloom" "$@" >"$work/sheetloom.log" 2>&1 &
  pid=$!
  window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$pid" --name '^Sheetloom$' |
    head -n 1) || fail "the main window did not appear"
  [ -n "$window" ] || fail "the main window did not appear"
}

close() {
  "$close_window" "$window" || fail "could not ask the window to close"
  ended
  pid=
  [ "$status" -eq 0 ] || fail "the program ended with $status"
}

cd "$work/pages"
# A page written by the program from typed text: markup and a reference typed as text.
start
press_browser
xdotool mousemove --window "$window" 400 300 click 1
xdotool type --delay 20 '<b>one</b> &#x41; two'
press_browser
close
grep -q '^<b>one</b> &#x41; two<br>' untitled.htm || fail "the typed text is not in the page"
mv untitled.htm page.htm
cp page.htm written.htm

start page.htm
press_browser
[ "$(tail -n 1 "$record")" = "$work/pages/page.htm" ] ||
  fail "the recorder got '$(tail -n 1 "$record")', not the page opened"
close
cmp -s page.htm written.htm || fail "the page written again differs from the page opened"
[ ! -e untitled.htm ] || fail "a page was written under the window's own name"
echo "PASS: $(tr "\n" " " <"$record")"
