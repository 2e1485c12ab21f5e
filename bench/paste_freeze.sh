#!/bin/sh
# How long the window stops answering when the user pastes (Ctrl+V in the editor, then in the
# title box) while another program owns the clipboard and misbehaves, as the desktop sees it:
# the longest unanswered _NET_WM_PING over 8 seconds. The real program on its own Xvfb.
# Usage: bench/paste_freeze.sh [BUILD_DIR]   (after the build; run by hand)
set -eu
build=$(realpath "${1:-build}")
here=$(dirname "$(realpath "$0")")
if [ "${SHEETLOOM_BENCH_INSIDE:-}" != 1 ]; then
  SHEETLOOM_BENCH_INSIDE=1 QT_QPA_PLATFORM=xcb exec sh "$here/../tests/xvfb.sh" sh "$0" "$build"
fi
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder"
# The program's drafts stay in the scratch folder, not with the user's.
export XDG_STATE_HOME="$folder/state"
printf '%-36s %s\n' "clipboard owner" "longest unanswered ping"
for behaviour in silent formats stalled dies; do
  "$build/app/sheetloom" >/dev/null 2>&1 &
  program=$!
  window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Sheetloom$' | head -n 1)
  xdotool mousemove --window "$window" 400 300 click 1
  "$build/tests/clipboard_owner" "$behaviour" text >/dev/null &
  owner=$!
  sleep 0.5
  "$build/bench/ping_gap" "$window" 8 >gap &
  pinger=$!
  sleep 0.5
  xdotool key ctrl+v
  sleep 0.5
  xdotool mousemove --window "$window" 200 36 click 1
  xdotool key ctrl+v
  wait "$pinger"
  printf '%-36s %6s ms\n' "$behaviour" "$(cat gap)"
  kill "$owner" "$program" 2>/dev/null || true
  wait 2>/dev/null || true
done
