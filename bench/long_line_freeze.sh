#!/bin/sh
# How long the window stops answering with one very long line, as the desktop sees it (the
# longest unanswered _NET_WM_PING): while a 5,000,000-character line is pasted with Ctrl+V from
# another program's clipboard, then idle with the caret in that line, then while ten keys are
# typed into it. The real program on its own Xvfb.
# Usage: bench/long_line_freeze.sh [BUILD_DIR] [PROGRAM]   (after the build; run by hand)
set -eu
build=$(realpath "${1:-build}")
program=$(realpath "${2:-$build/app/sheetloom}")
here=$(dirname "$(realpath "$0")")
if [ "${SHEETLOOM_BENCH_INSIDE:-}" != 1 ]; then
  SHEETLOOM_BENCH_INSIDE=1 QT_QPA_PLATFORM=xcb exec sh "$here/../tests/xvfb.sh" \
    sh "$0" "$build" "$program"
fi
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder"
# The program's drafts stay in the scratch folder, not with the user's.
export XDG_STATE_HOME="$folder/state"
# Markup with Japanese text, as a minified page is.
python3 -c '
piece = "<div class=\"entry\"><p>吾輩は猫である。名前はまだ無い。</p><a href=\"next.htm\">次へ</a></div>"
line = (piece * (5_000_000 // len(piece) + 1))[:5_000_000]
open("line.txt", "w", encoding="utf-8").write(line)
'
"$program" >/dev/null 2>&1 &
pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Sheetloom$' | head -n 1)
xdotool mousemove --window "$window" 400 300 click 1
xclip -selection clipboard -i line.txt
sleep 0.5
"$build/bench/ping_gap" "$window" 12 >gap &
pinger=$!
sleep 0.5
xdotool key ctrl+v
wait "$pinger"
printf '%-44s %6s ms\n' "pasting the line (12 s)" "$(cat gap)"
"$build/bench/ping_gap" "$window" 5 >gap
printf '%-44s %6s ms\n' "idle, caret in the line (5 s)" "$(cat gap)"
"$build/bench/ping_gap" "$window" 8 >gap &
pinger=$!
sleep 0.5
xdotool type --delay 100 abcdefghij
wait "$pinger"
printf '%-44s %6s ms\n' "typing ten keys into it (8 s)" "$(cat gap)"
kill "$pid" 2>/dev/null || true
wait 2>/dev/null || true
