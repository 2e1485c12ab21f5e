#!/bin/sh
# The real program under Xvfb and a window manager that gives the about box a minimize button
# although the box asks for none: the box is minimized, the main window is activated, and the
# box is on screen again and answers. openbox minimizes the box together with the main window;
# twm minimizes the box alone, which would leave the main window blocked with nothing to answer.
# Usage: about_box.sh SHEETLOOM openbox|twm
set -eu

if [ "${SHEETLOOM_E2E_INSIDE:-}" != 1 ]; then
  exec sh "$(dirname "$0")/session.sh" sh "$0" "$@"
fi

sheetloom=$(realpath "$1")
wm=$2
work=$SHEETLOOM_E2E_WORK

fail() {
  echo "FAIL ($wm): $*" >&2
  [ -f "$work/sheetloom.log" ] && sed 's/^/  sheetloom: /' "$work/sheetloom.log" >&2
  [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null
  [ -n "${spy:-}" ] && kill "$spy" 2>/dev/null
  [ -n "${manager:-}" ] && kill "$manager" 2>/dev/null
  exit 1
}

# Waits up to $1 seconds for the command after it to succeed.
wait_until() {
  tries=$(($1 * 10))
  shift
  until "$@"; do
    [ "$tries" -gt 0 ] || return 1
    sleep 0.1
    tries=$((tries - 1))
  done
}

wm_state() { xprop -id "$1" WM_STATE 2>/dev/null | sed -n 's/^[[:space:]]*window state: //p'; }
is_normal() { [ "$(wm_state "$1")" = Normal ]; }
is_on_screen() { is_normal "$1" && xwininfo -id "$1" | grep -q 'Map State: IsViewable'; }
box_gone() { ! xdotool search --onlyvisible --name '^バージョン情報$' >/dev/null 2>&1; }

# Whether the window manager is up: it marks the root window when it is.
case $wm in
  openbox) wm_up() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; } ;;
  # twm asks where to put each new window unless told otherwise, and has only the core fonts.
  twm)
    cat >"$HOME/.twmrc" <<EOS
RandomPlacement
UsePPosition "on"
NoGrabServer
TitleFont "fixed"
ResizeFont "fixed"
MenuFont "fixed"
IconFont "fixed"
IconManagerFont "fixed"
EOS
    wm_up() { xprop -root _MIT_PRIORITY_COLORS 2>/dev/null | grep -q CARDINAL; }
    ;;
  *) fail "unknown window manager" ;;
esac
# The program starts once the window manager is up: a window mapped while openbox starts can
# be left unmapped. A manager that ends at once (it could not reach the display) is started again.
wm_settled() { wm_up || ! kill -0 "$manager" 2>/dev/null; }
starts=0
while :; do
  [ "$starts" -lt 3 ] || fail "the window manager did not start: $(grep -v 'for charset' "$work/wm.log")"
  "$wm" >"$work/wm.log" 2>&1 &
  manager=$!
  starts=$((starts + 1))
  wait_until 20 wm_settled || fail "the window manager did not come up"
  wm_up && break
  wait "$manager" 2>/dev/null || true
done

cd "$work/pages"
"$sheetloom" >"$work/sheetloom.log" 2>&1 &
pid=$!

# A search can fail while the window manager takes the window over: search again.
main_window() {
  window=$(xdotool search --onlyvisible --name '^Sheetloom$' 2>/dev/null | head -n 1)
  [ -n "$window" ]
}
wait_until 20 main_window || fail "the main window did not appear"
wait_until 20 is_normal "$window" || fail "the window manager does not manage the main window"

# The version-information label ends the second toolbar. The first click may come before the
# window takes input: click again until the box is up.
attempts=0
box=
while [ -z "$box" ]; do
  [ "$attempts" -lt 5 ] || fail "the about box did not appear"
  xdotool mousemove --window "$window" 918 37 click 1
  box=$(timeout 4 xdotool search --sync --onlyvisible --name '^バージョン情報$' | head -n 1) || true
  attempts=$((attempts + 1))
done
wait_until 10 is_on_screen "$box" || fail "the about box is not on screen"

# Minimized as its title bar's button would: the window manager changes the box's WM_STATE
# (to Iconic, for as long as the box lets it). A spy notes each change; it listens once a mark
# set after its start reaches it.
mark() { xprop -id "$box" -f _SHEETLOOM_E2E_MARK 8s -set _SHEETLOOM_E2E_MARK "$1"; }
mark before
xprop -spy -id "$box" WM_STATE _SHEETLOOM_E2E_MARK >"$work/box-states" 2>/dev/null &
spy=$!
wait_until 10 grep -q '"before"' "$work/box-states" || fail "the spy on the box did not start"
marks=0
until grep -q '"after"' "$work/box-states"; do
  [ "$marks" -lt 50 ] || fail "the spy on the box never listened"
  mark after
  sleep 0.1
  marks=$((marks + 1))
done
xdotool windowminimize "$box"
state_changed() { sed -n '/"after"/,$p' "$work/box-states" | grep -q '^WM_STATE'; }
wait_until 10 state_changed ||
  fail "the window manager did not minimize the box: $(tr '\n' ' ' <"$work/box-states")"
kill "$spy" 2>/dev/null || true
wait "$spy" 2>/dev/null || true
spy=

# The main window is activated as a task bar does (twm knows no such request: a click, then).
xdotool windowactivate "$window" 2>/dev/null ||
  xdotool windowfocus "$window" mousemove --window "$window" 400 400 click 1
wait_until 10 is_on_screen "$box" ||
  fail "the about box stays hidden ($(wm_state "$box")) while it blocks the main window"
is_on_screen "$window" || fail "the main window is not on screen ($(wm_state "$window"))"

# The box still answers: Enter closes it.
xdotool windowfocus --sync "$box" key Return
wait_until 10 box_gone || fail "the about box did not close on Enter"
kill -0 "$pid" 2>/dev/null || fail "the program ended"

kill "$pid" "$manager" 2>/dev/null || true
wait "$pid" "$manager" 2>/dev/null || true
echo "PASS ($wm): the minimized about box came back and answered"
