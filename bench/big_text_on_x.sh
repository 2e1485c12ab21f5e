#!/bin/sh
# Big texts as the user gets them, on the real program on its own Xvfb: a page reopened, a draft
# restored and a paste from another program's clipboard (xclip), each of 10 MB and 100 MB of
# mixed Japanese and ASCII lines, and a page whose body is one very long line; beside Qt's own
# editor (a plain QPlainTextEdit of the window's size and font) given the same text.
#   - answers: the longest unanswered window-manager ping (bench/ping_gap.c) from the moment the
#     window is mapped (a reopen, a restore) or Ctrl+V is pressed (a paste) until it is all in;
#   - times: the opening child (bench/open_child.cpp, the program's own start-up) until the
#     first frame and until the text is in; the paste child (bench/paste_child.cpp) until the
#     paste is in and the window answers; with the peak resident memory;
#   - typing: keys in the very long line once it is in, each until painted (XDamage,
#     bench/key_latency.c).
# Each figure is the median of RUNS runs with the least and greatest beside it; runs of the
# program and of Qt's editor alternate, and ratios are per pair (median, least, greatest). The
# machine's load average is printed before and after.
# Usage: bench/big_text_on_x.sh [BUILD_DIR] [RUNS] [LINE_CHARS]   (after the build; by hand)
set -eu
build=$(realpath "${1:-build}")
runs=${2:-3}
line_chars=${3:-10000000}
here=$(dirname "$(realpath "$0")")
if [ "${SHEETLOOM_BENCH_INSIDE:-}" != 1 ]; then
  SHEETLOOM_BENCH_INSIDE=1 QT_QPA_PLATFORM=xcb exec sh "$here/../tests/xvfb.sh" \
    sh "$0" "$build" "$runs" "$line_chars"
fi
program="$build/app/sheetloom"
folder=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$folder"' EXIT
cd "$folder"
export XDG_STATE_HOME="$folder/state"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors"

# The texts, and pages of the program's own that hold them. CHARS files: what the editor holds.
python3 - "$here/../tests/fixtures/default-page.htm" "$line_chars" <<'PY'
import sys
template = open(sys.argv[1], "rb").read().split(b"\r\n")
line = "これは貼り付けの試験です。 line %08d abcdefghijklmnopqrstuvwxyz 0123456789 <b>太字</b>"
def write(name, lines):
    text = "\n".join(lines)
    open(name + ".txt", "w", encoding="utf-8").write(text)
    body = [l.encode("shift_jis") + b"<br>" for l in lines]
    open(name + ".htm", "wb").write(b"\r\n".join(template[:33] + body + template[33:]))
    open(name + ".chars", "w").write(str(len(text.encode("utf-16-le")) // 2))
for mb in (10, 100):
    count = mb * 1_000_000 // len((line % 0).encode("utf-8"))
    write("mixed%d" % mb, [line % i for i in range(count)])
piece = "<div class=\"entry\"><p>吾輩は猫である。名前はまだ無い。</p><a href=\"next.htm\">次へ</a></div>"
chars = int(sys.argv[2])
write("oneline", [(piece * (chars // len(piece) + 1))[:chars]])
PY

stats() {  # the values on standard input: median (least-greatest)
  python3 -c '
import sys, statistics
v = [float(x) for x in sys.stdin.read().split() if x not in ("-", "nan")]
print("%.1f (%.1f-%.1f)" % (statistics.median(v), min(v), max(v)) if v else "-")'
}
ratios() {  # pairs "a b" on standard input: median a/b (least-greatest)
  python3 -c '
import sys, statistics
p = [l.split() for l in sys.stdin if l.strip() and "-" not in l.split()]
r = [float(a) / float(b) for a, b in p if float(b) > 0]
print("%.2f x (%.2f-%.2f)" % (statistics.median(r), min(r), max(r)) if r else "-")'
}
row() { printf '%-58s %s\n' "$1" "$2"; }

# Has xclip hold text file $1 on the clipboard, in the background ($clip), and waits until it
# does (reading 100 MB takes it a moment).
hold_clipboard() {
  xclip -quiet -selection clipboard -i "$1" 2>/dev/null &
  clip=$!
  tries=300
  until xclip -selection clipboard -o -t TARGETS 2>/dev/null | grep -q UTF8_STRING ||
    [ "$tries" -eq 0 ]; do
    sleep 0.1
    tries=$((tries - 1))
  done
}

# Waits for a window named $1 and prints its id; gives up after $2 seconds.
window_named() { timeout "$2" xdotool search --sync --onlyvisible --name "$1" | head -n 1; }

# The longest unanswered ping of the real program from its window's mapping, while it opens the
# page $1 (or, with "draft", restores the draft in the state folder), over $2 seconds.
opening_gap() {
  if [ "$1" = draft ]; then "$program" >/dev/null 2>&1 & else "$program" "$1" >/dev/null 2>&1 & fi
  pid=$!
  window=$(window_named '^Sheetloom$' 60)
  "$build/bench/ping_gap" "$window" "$2" >gap &
  pinger=$!
  if [ "$1" = draft ]; then
    sleep 0.3
    xdotool key Return
  fi
  wait "$pinger"
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  cat gap
}

# A draft of text $1 left by a run that was killed: pasted, written, then kill -9.
leave_draft() {
  rm -rf "$XDG_STATE_HOME"
  "$program" >/dev/null 2>&1 &
  pid=$!
  window=$(window_named '^Sheetloom$' 30)
  hold_clipboard "$1.txt"
  xdotool mousemove --window "$window" 400 300 click 1 key ctrl+v
  # Written once the window has been still a second; 100 MB take a few seconds more.
  tries=600
  until [ "$(find "$XDG_STATE_HOME" -name 'draft-*.sld' -size +"$(($(cat "$1.chars") / 1024))"k \
    2>/dev/null | wc -l)" -gt 0 ] && ! ls "$XDG_STATE_HOME"/*/*.new >/dev/null 2>&1 ||
    [ "$tries" -eq 0 ]; do
    sleep 0.1
    tries=$((tries - 1))
  done
  kill -9 "$pid" "$clip" 2>/dev/null || true
  wait "$pid" "$clip" 2>/dev/null || true
}

for size in 10 100; do
  name=mixed$size
  chars=$(cat "$name.chars")
  : >open.pairs; : >open.shown; : >open.in; : >open.peak; : >qt.in; : >qt.peak
  : >paste.pairs; : >paste.ms; : >qtpaste.ms; : >paste.peak
  : >gap.open; : >gap.qt; : >gap.paste; : >gap.qtpaste; : >restore.in; : >gap.restore
  run=0
  while [ "$run" -lt "$runs" ]; do
    run=$((run + 1))
    # Reopen: the program's start-up child, then Qt's editor, back to back.
    set -- $("$build/bench/open_child" sheetloom "$name.htm" "$chars") - - -
    echo "$1" >>open.shown; echo "$2" >>open.in; echo "$3" >>open.peak
    a=$2
    set -- $("$build/bench/open_child" qt "$name.htm" "$chars") - - -
    echo "$2" >>qt.in; echo "$3" >>qt.peak
    echo "$a $2" >>open.pairs
    opening_gap "$name.htm" $((5 + size / 5)) >>gap.open
    # Paste: the paste child, the real window then Qt's own paste.
    hold_clipboard "$name.txt"
    set -- $("$build/bench/paste_child" sheetloom) - - -
    echo "$1" >>paste.ms; echo "$2" >>paste.peak
    a=$1
    set -- $("$build/bench/paste_child" qt) - - -
    echo "$1" >>qtpaste.ms
    echo "$a $1" >>paste.pairs
    # The real program's pings while it pastes.
    "$program" >/dev/null 2>&1 &
    pid=$!
    window=$(window_named '^Sheetloom$' 30)
    xdotool mousemove --window "$window" 400 300 click 1
    "$build/bench/ping_gap" "$window" $((4 + size / 4)) >gap &
    pinger=$!
    sleep 0.3
    xdotool key ctrl+v
    wait "$pinger"
    cat gap >>gap.paste
    kill -9 "$pid" "$clip" 2>/dev/null || true
    wait "$pid" "$clip" 2>/dev/null || true
    # Draft restore: a draft left by a killed run, restored by the next start.
    leave_draft "$name"
    cp -r "$XDG_STATE_HOME" state.kept
    set -- $("$build/bench/open_child" draft "$chars") - - -
    echo "$2" >>restore.in
    rm -rf "$XDG_STATE_HOME"; cp -r state.kept "$XDG_STATE_HOME"; rm -rf state.kept
    opening_gap draft $((5 + size / 5)) >>gap.restore
    rm -rf "$XDG_STATE_HOME"
  done
  row "reopen $size MB: first frame (ms)" "$(stats <open.shown)"
  row "reopen $size MB: text in and answering (ms)" "$(stats <open.in)"
  row "Qt's editor, setPlainText of $size MB: text in (ms)" "$(stats <qt.in)"
  row "reopen / Qt's editor, $size MB" "$(ratios <open.pairs)"
  row "reopen $size MB: peak resident (MiB)" "$(awk '$1 != "-" {print $1/1048576}' open.peak | stats)"
  row "Qt's editor, $size MB: peak resident (MiB)" "$(awk '$1 != "-" {print $1/1048576}' qt.peak | stats)"
  row "reopen $size MB: longest unanswered ping from mapping (ms)" "$(stats <gap.open)"
  row "draft restore $size MB: text in from the answer (ms)" "$(stats <restore.in)"
  row "draft restore $size MB: longest unanswered ping (ms)" "$(stats <gap.restore)"
  row "paste $size MB through X: text in and answering (ms)" "$(stats <paste.ms)"
  row "Qt's own paste of $size MB through X (ms)" "$(stats <qtpaste.ms)"
  row "paste / Qt's own paste, $size MB" "$(ratios <paste.pairs)"
  row "paste $size MB: extra peak (MiB)" "$(awk '$1 != "-" {print $1/1048576}' paste.peak | stats)"
  row "paste $size MB: longest unanswered ping (ms)" "$(stats <gap.paste)"
  for f in open.in qt.in paste.ms qtpaste.ms restore.in; do cp "$f" "$f.$size"; done
done
for f in open.in qt.in paste.ms qtpaste.ms restore.in; do
  paste -d' ' "$f.100" "$f.10" >"$f.pairs"
done
row "reopen 100 MB / 10 MB" "$(ratios <open.in.pairs)"
row "Qt's editor 100 MB / 10 MB" "$(ratios <qt.in.pairs)"
row "draft restore 100 MB / 10 MB" "$(ratios <restore.in.pairs)"
row "paste 100 MB / 10 MB" "$(ratios <paste.ms.pairs)"
row "Qt's own paste 100 MB / 10 MB" "$(ratios <qtpaste.ms.pairs)"

# One very long line: reopened, then keys typed at its end and in its middle.
chars=$(cat oneline.chars)
set -- $("$build/bench/open_child" sheetloom oneline.htm "$chars") - - -
row "reopen one line of $chars chars: first frame (ms)" "$1"
row "reopen one line: text in and answering (ms)" "$2"
row "reopen one line: peak resident (MiB)" "$(echo "$3" | awk '{print $1/1048576}')"
row "reopen one line: longest unanswered ping from mapping (ms)" "$(opening_gap oneline.htm 20)"
"$program" oneline.htm >/dev/null 2>&1 &
pid=$!
window=$(window_named '^Sheetloom$' 200)
sleep 10
xdotool mousemove --window "$window" 400 300 click 1 key ctrl+End
sleep 2
row "keys at the end of that line: p50 / p99 (ms), lost" "$("$build/bench/key_latency" "$window" 100)"
kill -9 "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
