#!/bin/sh
# How long the window stops answering with one very long line, as the desktop sees it (the
# longest unanswered _NET_WM_PING): while a 5,000,000-character line is pasted with Ctrl+V from
# another program's clipboard, then idle with the caret in that line, then while ten keys are
# typed into it; then keys typed into a line of 1,000,000 characters of the same shape, each
# timed until its painting reaches the server (p50 / p99). The real program on its own Xvfb.
# SHAPE: markup (a minified page, the default), x (one character repeated), equals (a row of
# "="), hex, base64, base64url, address (a URL without separators), thai (without spaces), mixed.
# Usage: bench/long_line_freeze.sh [BUILD_DIR] [PROGRAM] [SHAPE]   (after the build; run by hand)
set -eu
build=$(realpath "${1:-build}")
program=$(realpath "${2:-$build/app/sheetloom}")
shape=${3:-markup}
here=$(dirname "$(realpath "$0")")
if [ "${SHEETLOOM_BENCH_INSIDE:-}" != 1 ]; then
  SHEETLOOM_BENCH_INSIDE=1 QT_QPA_PLATFORM=xcb exec sh "$here/../tests/xvfb.sh" \
    sh "$0" "$build" "$program" "$shape"
fi
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder"
# The program's drafts stay in the scratch folder, not with the user's.
export XDG_STATE_HOME="$folder/state"
python3 - "$shape" <<'PY'
import random, sys
random.seed(20261218)
def drawn(alphabet, n):
    return "".join(random.choice(alphabet) for _ in range(n))
def line(shape, n):
    if shape == "markup":  # markup with Japanese text, as a minified page is
        piece = "<div class=\"entry\"><p>吾輩は猫である。名前はまだ無い。</p><a href=\"next.htm\">次へ</a></div>"
    elif shape == "x":
        return "x" * n
    elif shape == "equals":
        return "=" * n
    elif shape == "hex":
        return drawn("0123456789abcdef", n)
    elif shape == "base64":
        return drawn("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/", n)
    elif shape == "base64url":
        return drawn("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_", n)
    elif shape == "address":
        return ("https://example.com/" + drawn("abcdefghijklmnop0123456789", n))[:n]
    elif shape == "thai":
        piece = "สวัสดีครับยินดีต้อนรับสู่ประเทศไทยภาษาไทยไม่มีช่องว่าง"
    elif shape == "mixed":
        piece = line("markup", 2000) + "x" * 3000 + "=" * 2000 + drawn("0123456789", 3000)
    else:
        sys.exit("unknown shape: " + shape)
    return (piece * (n // len(piece) + 1))[:n]
open("line.txt", "w", encoding="utf-8").write(line(sys.argv[1], 5_000_000))
open("short.txt", "w", encoding="utf-8").write(line(sys.argv[1], 1_000_000))
PY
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
# A line of 1,000,000 characters in place of it, laid out, then keys timed until painted.
xdotool key ctrl+a
xclip -selection clipboard -i short.txt
sleep 0.5
xdotool key ctrl+v
sleep 6
printf '%-44s %s\n' "keys in a 1,000,000-char line, p50 / p99" "$("$build/bench/key_latency" "$window" 30)"
kill "$pid" 2>/dev/null || true
wait 2>/dev/null || true
