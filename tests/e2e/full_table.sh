#!/bin/sh
# The real program under Xvfb with its descriptor table full (the limit set, from outside, to
# its lowest free descriptor): the browser button cannot open the page, and the error box that
# says so is drawn and answered, twice; the program goes on with the editor's text, and once
# the limit is raised the next preview writes it.
# Exits 77 (skipped) in a sanitizer build (SHEETLOOM_SANITIZED set).
# Usage: full_table.sh SHEETLOOM
set -eu

if [ "${SHEETLOOM_E2E_INSIDE:-}" != 1 ]; then
  if [ -n "${SHEETLOOM_SANITIZED:-}" ]; then
    echo "SKIP: the sanitizers' own checks need descriptors, and the table is full"
    exit 77
  fi
  exec sh "$(dirname "$0")/session.sh" sh "$0" "$@"
fi

sheetloom=$(realpath "$1")
work=$SHEETLOOM_E2E_WORK
record=$work/recorded
page=$work/pages/untitled.htm

. "$(dirname "$0")/common.sh"

# The lowest descriptor number that the program has not open.
lowest_free() {
  n=0
  while [ -e "/proc/$pid/fd/$n" ]; do n=$((n + 1)); done
  echo "$n"
}

# The windows named Sheetloom other than the main window: the error box.
error_box() {
  xdotool search --onlyvisible --name '^Sheetloom$' 2>/dev/null | grep -vx "$window" | head -n 1 ||
    true
}

# Clicks the browser button until the error box is up (the first click may come before the
# window takes input), then answers it with Enter and waits until it is gone.
show_and_answer_error() {
  attempts=0
  box=
  while [ -z "$box" ]; do
    [ "$attempts" -lt 5 ] || fail "no error box appeared ($1)"
    xdotool mousemove --window "$window" 140 12 click 1
    tries=40
    while [ -z "$box" ] && [ "$tries" -gt 0 ]; do
      sleep 0.1
      box=$(error_box)
      tries=$((tries - 1))
    done
    attempts=$((attempts + 1))
  done
  kill -0 "$pid" 2>/dev/null || fail "the program ended with the error box ($1)"
  [ ! -e "$page" ] || fail "the page was written although the table was full ($1)"
  # A program that could not draw the box does not answer it either.
  xdotool windowfocus --sync "$box" key Return
  tries=100
  while [ -n "$(error_box)" ] && [ "$tries" -gt 0 ]; do
    sleep 0.1
    tries=$((tries - 1))
  done
  [ -z "$(error_box)" ] || fail "the error box did not close on Enter ($1)"
  kill -0 "$pid" 2>/dev/null || fail "the program ended after the error box ($1)"
}

cd "$work/pages"
"$sheetloom" >"$work/sheetloom.log" 2>&1 &
pid=$!

window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Sheetloom$' | head -n 1) ||
  fail "the main window did not appear"
[ -n "$window" ] || fail "the main window did not appear"

xdotool mousemove --window "$window" 400 300 click 1
xdotool type --delay 20 'kept text'
xdotool mousemove --window "$window" 140 12

# The draft of the typed text is written (a moment after the typing) before the table is
# filled: its writer's files, closed meanwhile, would leave a place in the table.
drafts=${XDG_STATE_HOME:-$HOME/.local/state}/sheetloom
tries=100
until ls "$drafts"/draft-*.sld >/dev/null 2>&1 && ! ls "$drafts"/*.new >/dev/null 2>&1; do
  [ "$tries" -gt 0 ] || fail "no draft of the typed text was written"
  sleep 0.1
  tries=$((tries - 1))
done
sleep 0.5

# Fills the table: the limit goes to the lowest free descriptor, until that holds still.
limit=
tries=10
while [ "$tries" -gt 0 ]; do
  free=$(lowest_free)
  [ "$free" = "$limit" ] && break
  limit=$free
  prlimit --pid "$pid" --nofile="$limit":
  sleep 0.3
  tries=$((tries - 1))
done
echo "descriptor limit set to $limit"

show_and_answer_error "first"
# The reserve is taken again after the box: the table is as full as before.
show_and_answer_error "second"
[ ! -f "$record" ] || fail "the recorder was asked to show '$(cat "$record")'"

prlimit --pid "$pid" --nofile=1024:
xdotool mousemove --window "$window" 140 12 click 1
tries=100
while [ ! -s "$record" ] && [ "$tries" -gt 0 ]; do
  sleep 0.1
  tries=$((tries - 1))
done
[ -s "$record" ] || fail "the preview after raising the limit opened nothing"
grep -q '^kept text<br>' "$page" || fail "the editor's text is not in the page"

kill "$pid"
wait "$pid" 2>/dev/null || true
pid=
echo "PASS: the error box was shown and answered twice with the table full at $limit"
