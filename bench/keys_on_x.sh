#!/bin/sh
# Keystroke latency as the user gets it: the real program on its own Xvfb, a 200,000-line text
# pasted from another program's clipboard, keys typed through the X server (XTest), each timed
# until the window's painting reaches the server (XDamage); in the middle of the text and at its
# end. Prints p50 and p99 in milliseconds.
# Usage: bench/keys_on_x.sh [BUILD_DIR] [PROGRAM] [KEYS]   (after the build; run by hand)
set -eu
build=$(realpath "${1:-build}")
program=$(realpath "${2:-$build/app/sheetloom}")
keys=${3:-300}
here=$(dirname "$(realpath "$0")")
if [ "${SHEETLOOM_BENCH_INSIDE:-}" != 1 ]; then
  SHEETLOOM_BENCH_INSIDE=1 QT_QPA_PLATFORM=xcb exec sh "$here/../tests/xvfb.sh" \
    sh "$0" "$build" "$program" "$keys"
fi
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder"
# The program's drafts stay in the scratch folder, not with the user's.
export XDG_STATE_HOME="$folder/state"
# The benchmark's Japanese body: its second half as a page of the program's own, opened for
# editing, and its first half pasted at the top from another program's clipboard, so that the
# caret ends between the halves.
python3 - "$here/../tests/fixtures/default-page.htm" <<'PY'
import sys
s = "吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗い"
lines = [("<b>" if i % 7 == 0 else "   ") + " line %7d: " % i + s[:35 + i % 3] for i in range(200000)]
page = open(sys.argv[1], "rb").read().split(b"\r\n")
body = [line.encode("shift_jis") + b"<br>" for line in lines[100000:]]
open("page.htm", "wb").write(b"\r\n".join(page[:33] + body + page[33:]))
open("first.txt", "w", encoding="utf-8").write("\n".join(lines[:100000]) + "\n")
PY
"$program" page.htm >/dev/null 2>&1 &
pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Sheetloom$' | head -n 1)
sleep 2
xdotool mousemove --window "$window" 400 300 click 1
xdotool key ctrl+Home
xclip -selection clipboard -i first.txt
sleep 0.5
xdotool key ctrl+v
sleep 8
printf '%-40s %s\n' "" "p50 / p99 (ms), keys lost"
printf '%-40s %s\n' "in the middle of 200,000 lines" "$("$build/bench/key_latency" "$window" "$keys")"
xdotool key ctrl+End
sleep 1
printf '%-40s %s\n' "at the end of 200,000 lines" "$("$build/bench/key_latency" "$window" "$keys")"
# What the editor held: every line of the text, and the typed keys.
xdotool key ctrl+a ctrl+c
sleep 5  # the copy of 25 MB takes the clipboard over once it is made
printf '%-40s %s\n' "lines in the editor afterwards" "$(xclip -selection clipboard -o | wc -l)"
kill "$pid" 2>/dev/null || true
wait 2>/dev/null || true
