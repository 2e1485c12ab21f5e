#!/bin/sh
# The real program under Xvfb: the browser button writes the page and hands its absolute path
# to the program registered for text/html (here a recorder); typed text reaches the next page;
# the window's title is its caption and it carries the program's icon at every size; closing
# the window ends the program with 0.
# Usage: preview.sh SHEETLOOM CLOSE-WINDOW DEFAULT-PAGE-FIXTURE
set -eu

if [ "${SHEETLOOM_E2E_INSIDE:-}" != 1 ]; then
  exec sh "$(dirname "$0")/session.sh" sh "$0" "$@"
fi

sheetloom=$(realpath "$1")
close_window=$(realpath "$2")
fixture=$(realpath "$3")
work=$SHEETLOOM_E2E_WORK
record=$work/recorded

. "$(dirname "$0")/common.sh"

# Waits until the recorder has noted more than $1 targets; 0 if it did within $2 seconds.
wait_for_record() {
  tries=$(($2 * 10))
  while [ "$(recorded)" -le "$1" ] && [ "$tries" -gt 0 ]; do
    sleep 0.1
    tries=$((tries - 1))
  done
  [ "$(recorded)" -gt "$1" ]
}

cd "$work/pages"
"$sheetloom" >"$work/sheetloom.log" 2>&1 &
pid=$!

window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Sheetloom$' | head -n 1) ||
  fail "the main window did not appear"
[ -n "$window" ] || fail "the main window did not appear"
name=$(xdotool getwindowname "$window")
[ "$name" = Sheetloom ] || fail "window title is '$name'"
# The icon comes right after the first frame: once the browser button answers, it is there.

press_browser
page=$work/pages/untitled.htm
[ "$(head -n 1 "$record")" = "$page" ] || fail "the recorder got '$(head -n 1 "$record")', not '$page'"
cmp -s "$page" "$fixture" || fail "the page differs from the default page"
icons=$(xprop -len 1000000 -id "$window" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | tr '\n' ' ')
[ "$icons" = "Icon (16 x 16) Icon (22 x 22) Icon (24 x 24) Icon (32 x 32) Icon (48 x 48) \
Icon (64 x 64) Icon (128 x 128) Icon (256 x 256) " ] || fail "the window's icons are: $icons"

# Text typed into the editor reaches the next page.
before=$(recorded)
xdotool mousemove --window "$window" 400 300 click 1
xdotool type --delay 20 'typed text'
click_browser
wait_for_record "$before" 10 || fail "the second preview opened nothing"
grep -q '^typed text<br>' "$page" || fail "the typed text is not in the page"

# An image button leaves the clipboard empty; pasting then inserts nothing, and the program lives.
before=$(recorded)
xdotool key ctrl+a BackSpace
xdotool mousemove --window "$window" 689 12 click 1
xdotool mousemove --window "$window" 30 12 click 1
xdotool mousemove --window "$window" 400 300 click 1 key ctrl+v
xdotool click 2
click_browser
wait_for_record "$before" 10 || fail "the preview after pasting nothing opened nothing"
[ "$(grep -c '<img src="" align="left" hspace="10" alt="">' "$page")" -eq 1 ] ||
  fail "the page does not hold the image tag exactly once"

# A file name full of shell syntax is just a file name: written as typed, handed on whole,
# and nothing in it runs.
hostile='a$(touch x);b`touch y` | touch z.htm'
before=$(recorded)
xdotool mousemove --window "$window" 576 37 click 1
xdotool key ctrl+a
xdotool type --delay 20 "$hostile"
click_browser
wait_for_record "$before" 10 || fail "the preview with a hostile name opened nothing"
# A click of the first step that was heard late may be noted among these.
tail -n "+$((before + 1))" "$record" | grep -qxF "$work/pages/$hostile" ||
  fail "the recorder got '$(tail -n "+$((before + 1))" "$record")' for the hostile name"
cmp -s "$work/pages/$hostile" "$page" || fail "the page under the hostile name differs"
for made in x y z; do
  [ ! -e "$work/pages/$made" ] && [ ! -e "$work/$made" ] || fail "a command in the name ran"
done

# Closing the window ends the program at once, unasked, with 0.
"$close_window" "$window" || fail "could not ask the window to close"
ended "the program is still running after its window was closed"
pid=
[ "$status" -eq 0 ] || fail "the program ended with $status"
[ -s "$work/sheetloom.log" ] && sed "s/^/  sheetloom: /" "$work/sheetloom.log"
echo "PASS after $attempts click(s): $(tr "\n" " " <"$record")"
