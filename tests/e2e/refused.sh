#!/bin/sh
# The real program under Xvfb on a file that it does not open, started as a desktop user starts
# it: from its desktop entry with the file, as a file manager's "Open with" does (through GIO),
# and from a terminal. Each time the error box says why, Return answers it, and the run ends:
# with status 2 and its one line on standard error; no main window shows.
# Usage: refused.sh SHEETLOOM DESKTOP-ENTRY FIXTURES
set -eu

if [ "${SHEETLOOM_E2E_INSIDE:-}" != 1 ]; then
  exec sh "$(dirname "$0")/session.sh" sh "$0" "$@"
fi

sheetloom=$(realpath "$1")
entry=$(realpath "$2")
fixtures=$(realpath "$3")
work=$SHEETLOOM_E2E_WORK
record=$work/recorded
errors=$work/errors
# A sanitizer build's list of the suppressions it used is no line of the program's.
if [ -n "${LSAN_OPTIONS+set}" ]; then
  LSAN_OPTIONS="$LSAN_OPTIONS:print_suppressions=0"
  export LSAN_OPTIONS
fi

. "$(dirname "$0")/common.sh"

# Waits for a window named Sheetloom of process $pid (any, if empty, and $pid becomes its
# process); $box is the window.
find_box() {
  box=$(timeout 20 xdotool search --sync --onlyvisible ${pid:+--pid "$pid"} --name '^Sheetloom$' |
    head -n 1) || fail "no error box appeared ($1)"
  [ -n "$box" ] || fail "no error box appeared ($1)"
  [ -n "${pid:-}" ] || pid=$(xdotool getwindowpid "$box")
}

answer_box() { xdotool windowfocus --sync "$box" key Return; }

# Waits at most ten seconds for process $pid, which need not be a child, to end.
gone() {
  tries=100
  while kill -0 "$pid" 2>/dev/null && [ "$tries" -gt 0 ]; do
    sleep 0.1
    tries=$((tries - 1))
  done
  ! kill -0 "$pid" 2>/dev/null || fail "the program did not end after the box was answered ($1)"
}

one_line() {  # PATTERN WHERE
  [ "$(wc -l <"$errors")" -eq 1 ] && grep -q -- "$1" "$errors" ||
    fail "standard error ($2) is not the one line: $(cat "$errors")"
}

cd "$work/pages"
# A page that the program wrote, saved again as UTF-8 by another editor.
LC_ALL=C sed 's/^a<br>/\xE3\x81\x82<br>/' "$fixtures/body-a-empty-b.htm" >utf8.htm
line="^sheetloom: '.*utf8.htm' is not a page written by Sheetloom: line 34 holds bytes that"

# From the desktop entry, which takes the file it is given.
pid=
PATH="$(dirname "$sheetloom"):$PATH" gio launch "$entry" "$work/pages/utf8.htm" 2>"$errors" &
launcher=$!
find_box "desktop entry"
tr '\0' '\n' <"/proc/$pid/cmdline" | grep -qx "$work/pages/utf8.htm" ||
  fail "the desktop entry did not hand the program the file"
answer_box
gone "desktop entry"
wait "$launcher" || true
one_line "$line" "desktop entry"

# From a terminal: the box too, and the status.
"$sheetloom" utf8.htm 2>"$errors" &
pid=$!
find_box "terminal"
answer_box
ended "the program did not end after the box was answered (terminal)"
[ "$status" -eq 2 ] || fail "the program ended with $status, not 2"
one_line "$line" "terminal"
[ "$(recorded)" -eq 0 ] || fail "the browser was asked to open something"
echo "PASS: refused from the desktop entry and from a terminal, each with its box"
