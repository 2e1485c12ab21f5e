#!/bin/sh
# The real program under Xvfb keeps a draft of its window, and the next start after a run that
# did not end by closing the window asks whether to restore it:
#   kill     SIGKILL; 「はい」 brings back every field (the page written after the restore is the
#            page written before the kill), the caret and the image box, with no undo step; a
#            normal close then removes the draft and the next start asks nothing
#   segv     SIGSEGV; 「いいえ」 removes the draft and the window stays as it starts
#   display  the X server goes away under the program; the draft is offered on the next one
#   signals  SIGTERM and SIGHUP right after typing: the latest text is written before the end
#   two      two programs at once: each keeps its own, and the running one's is never offered
#   damaged  a draft that cannot be read is set aside with one line on stderr, unasked
#   slow-disk  the drafts folder on a file system whose fsync the test holds: a close and a
#            SIGTERM end the program at once all the same, a normal close leaves nothing to offer
#            and SIGTERM leaves the last draft written whole
#   paste    SIGTERM, SIGHUP and SIGINT during a paste of 100 MB end the program at once, leaving
#            the draft from before the paste and nothing half-written
# Usage: draft.sh MODE SHEETLOOM CLOSE-WINDOW DEFAULT-PAGE-FIXTURE [BACKED-FS]
# Exits 77 (skipped) where slow-disk cannot mount its file system.
set -eu

if [ "${SHEETLOOM_E2E_INSIDE:-}" != 1 ]; then
  exec sh "$(dirname "$0")/session.sh" sh "$0" "$@"
fi

mode=$1
sheetloom=$(realpath "$2")
close_window=$(realpath "$3")
fixture=$(realpath "$4")
backed_fs=${5:-}
work=$SHEETLOOM_E2E_WORK
record=$work/recorded
XDG_STATE_HOME=$work/state
export XDG_STATE_HOME
drafts=$XDG_STATE_HOME/sheetloom
pids=

. "$(dirname "$0")/common.sh"

# Its own report of a failure: every run's log, and the drafts folder.
fail() {
  echo "FAIL ($mode): $*" >&2
  for log in "$work"/sheetloom-*.log; do
    [ -f "$log" ] && sed "s|^|  $(basename "$log"): |" "$log" >&2
  done
  ls -la "$drafts" >&2 2>/dev/null || true
  [ -s "$work/xvfb.log" ] && sed 's/^/  second Xvfb: /' "$work/xvfb.log" >&2
  rm -f "$work/control"  # a held fsync lets go, so that what waits for it can end
  for p in $pids ${server:-}; do kill -9 "$p" 2>/dev/null || true; done
  unmount
  exit 1
}

# The test's own file system (slow-disk), if mounted: its end unmounts it.
fuse=
unmount() {
  [ -n "$fuse" ] || return 0
  kill "$fuse" 2>/dev/null || true
  wait "$fuse" 2>/dev/null || true
  fuse=
}

# Starts the program; sets pid and window (its main window). $1 names its log.
start() {
  (cd "$work/pages" && exec "$sheetloom") >"$work/sheetloom-$1.log" 2>&1 &
  pid=$!
  pids="$pids $pid"
  window=
  tries=200
  while [ -z "$window" ] && [ "$tries" -gt 0 ]; do
    window=$(xdotool search --all --onlyvisible --pid "$pid" --name '^Sheetloom$' 2>/dev/null |
      head -n 1) || true
    [ -n "$window" ] || kill -0 "$pid" 2>/dev/null || fail "run $1 ended before its window showed"
    [ -n "$window" ] || sleep 0.1
    tries=$((tries - 1))
  done
  [ -n "$window" ] || fail "the main window of run $1 did not appear"
  sleep 0.5  # until it takes input
}

# The program's visible windows other than its main window: the question, when it is asked.
question() {
  xdotool search --all --onlyvisible --pid "$pid" --name '^Sheetloom$' 2>/dev/null |
    grep -vx "$window" | head -n 1 || true
}

# Waits for the question and answers it: Return takes 「はい」, the default; Tab moves to
# 「いいえ」. Letters typed meanwhile (the user had started typing) answer nothing.
answer() {
  box=
  tries=100
  while [ -z "$box" ] && [ "$tries" -gt 0 ]; do
    box=$(question)
    [ -n "$box" ] || sleep 0.1
    tries=$((tries - 1))
  done
  [ -n "$box" ] || fail "no question was asked"
  xdotool mousemove --window "$box" 10 10 windowfocus --sync "$box" type --delay 15 'yesno'
  sleep 0.5
  [ -n "$(question)" ] || fail "typed letters answered the question"
  xdotool key $1
  tries=100
  while [ -n "$(question)" ] && [ "$tries" -gt 0 ]; do
    sleep 0.1
    tries=$((tries - 1))
  done
  [ -z "$(question)" ] || fail "the question stayed after '$1'"
}

# No question within three seconds of the window showing.
not_asked() {
  sleep 3
  [ -z "$(question)" ] || fail "a question was asked: $1"
}

# Places in the window (see preview.sh): the browser button, the editor, the boxes.
# With no window manager, the window is raised and given the focus by hand first.
click() {
  xdotool windowraise "$window" windowfocus --sync "$window" mousemove --window "$window" \
    "$1" "$2" click 1
}
click_browser() { click 140 12; }
click_editor() { click 400 300; }
type_into() {
  click "$1" "$2"
  xdotool key ctrl+a
  xdotool type --delay 15 "$3"
}

# The pages folder with each page's time of writing, to the nanosecond.
pages_state() { ls -l --time-style=full-iso "$work/pages"; }

# A press here is heard once the recorder notes one more page and a page was written since:
# a click heard late, from before, may be what the recorder notes.
pressed() { [ "$(recorded)" -gt "$before" ] && [ "$(pages_state)" != "$pages_before" ]; }

preview() {
  pages_before=$(pages_state)
  press_browser "the browser button opened nothing"
}

# Clicks the browser button until the page written holds the line $1 (five clicks at most). It
# reads the page itself: the browser is started later, and may be seen after the next click.
page_holds() {
  for click_try in 1 2 3 4 5; do
    click_browser
    tries=20
    while [ "$tries" -gt 0 ]; do
      grep -qF "$1<br>" "$work/pages/untitled.htm" 2>/dev/null && return 0
      sleep 0.05
      tries=$((tries - 1))
    done
  done
  return 1
}

# Waits until the run's draft holds what was done a moment ago.
settle() {
  sleep 2.5
  tries=50
  while ls "$drafts"/*.new >/dev/null 2>&1 && [ "$tries" -gt 0 ]; do
    sleep 0.1
    tries=$((tries - 1))
  done
}

# How many of the drafts hold text $1 (ASCII, which the draft keeps as UTF-16LE).
drafted() {
  for draft in "$drafts"/draft-*.sld; do
    [ -f "$draft" ] && tr -d '\000' <"$draft" | grep -qF "$1" && echo "$draft"
  done | wc -l
}

drafts_left() { ls "$drafts"/draft-*.sld 2>/dev/null | wc -l; }

# Whether the program has ended: gone, or a zombie whose last thread the kernel still holds in a
# system call that cannot be cut short (an fsync on a file system that does not answer).
exited() { [ ! -e "/proc/$pid/stat" ] || [ "$(cut -d' ' -f3 "/proc/$pid/stat" 2>/dev/null)" = Z ]; }

# Fails with $1 unless the program ends within three seconds. It should take under one: the
# bound only tells that from waiting for the disk or for a paste to finish.
ends_at_once() {
  tries=60
  while ! exited && [ "$tries" -gt 0 ]; do
    sleep 0.05
    tries=$((tries - 1))
  done
  exited || fail "$1"
}

# The exit status of a program ended by the signal named $1.
signalled() {
  case $1 in
    HUP) echo 129 ;;
    INT) echo 130 ;;
    TERM) echo 143 ;;
  esac
}

close_normally() {
  "$close_window" "$window" || fail "could not ask the window to close"
  ended
  [ "$status" -eq 0 ] || fail "a normal close ended with $status"
}

# Fills every box and types two lines, the caret then in the middle of the first.
fill_window() {
  type_into 200 37 'My <i>draft</i> page'
  type_into 576 37 'mine.htm'
  type_into 815 37 'back.png'
  type_into 415 12 '80%'
  type_into 807 12 'photo.jpg'
  click_editor
  xdotool type --delay 15 'first line'
  xdotool key Return
  xdotool type --delay 15 'second line'
  xdotool key Up Home Right Right Right Right Right
}

case $mode in
  kill)
    start one
    fill_window
    settle
    preview
    cp "$work/pages/mine.htm" "$work/before.htm"
    kill -9 "$pid"
    ended
    [ "$(drafts_left)" -eq 1 ] || fail "no draft after SIGKILL"

    start two
    answer Return
    preview
    cmp -s "$work/pages/mine.htm" "$work/before.htm" ||
      fail "the page after the restore differs: $(diff "$work/before.htm" "$work/pages/mine.htm")"
    # The caret and the image box came back: the image button inserts there.
    click 689 12
    preview
    grep -q '^first<img src="photo.jpg" align="left" hspace="10" alt=""> line<br>' \
      "$work/pages/mine.htm" || fail "the image tag is not where the caret was"
    # The restored text starts the undo history: undo takes the tag away, and nothing more.
    click_editor
    xdotool key ctrl+z ctrl+z ctrl+z
    preview
    cmp -s "$work/pages/mine.htm" "$work/before.htm" || fail "undo went past the restored text"
    settle
    [ "$(drafts_left)" -eq 1 ] || fail "the restored run does not keep one draft"

    close_normally
    [ "$(drafts_left)" -eq 0 ] || fail "a normal close left a draft"
    [ -z "$(ls -A "$drafts")" ] || fail "a normal close left files: $(ls -A "$drafts")"
    start three
    not_asked "after a normal close"
    close_normally
    ;;

  segv)
    start one
    click_editor
    xdotool type --delay 15 'lost on purpose'
    settle
    kill -SEGV "$pid"
    ended
    [ "$status" -ne 0 ] || fail "SIGSEGV ended with 0"
    [ "$(drafts_left)" -eq 1 ] || fail "no draft after SIGSEGV"
    start two
    answer 'Tab space'
    [ "$(drafts_left)" -eq 0 ] || fail "「いいえ」 left the draft"
    preview
    cmp -s "$work/pages/untitled.htm" "$fixture" || fail "after 「いいえ」 the window is not the first one"
    close_normally
    ;;

  display)
    # A second X server of the test's own, taken away under the program.
    Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
    server=$!
    tries=100
    while [ ! -s "$work/display" ] && [ "$tries" -gt 0 ]; do
      sleep 0.1
      tries=$((tries - 1))
    done
    [ -s "$work/display" ] || fail "the second Xvfb did not start"
    session=$DISPLAY
    DISPLAY=:$(head -n 1 "$work/display")
    export DISPLAY
    start one
    click_editor
    xdotool type --delay 15 'typed on a display that goes'
    settle
    kill "$server"
    wait "$server" 2>/dev/null || true
    server=
    ended
    DISPLAY=$session
    [ "$(drafts_left)" -eq 1 ] || fail "no draft after the display was lost"
    start two
    answer Return
    preview
    grep -q '^typed on a display that goes<br>' "$work/pages/untitled.htm" ||
      fail "the text of the lost display did not come back"
    close_normally
    ;;

  signals)
    for signal in TERM HUP; do
      start "$signal"
      # The keys have reached the editor once the page written after them holds them (X hands
      # events over in order). The draft is written after a second of stillness: where that
      # came first, it is let finish, and other text is typed, so that only the signal can
      # write it.
      text=
      for attempt in 1 2 3; do
        text="ended by $signal, try $attempt"
        click_editor
        xdotool key ctrl+a BackSpace
        xdotool type --delay 15 "$text"
        page_holds "$text" || fail "the typed text is not on the page before SIG$signal"
        [ "$(drafted "$text")" -eq 0 ] && break
        text=
        settle
      done
      [ -n "$text" ] || fail "a draft came before SIG$signal each time"
      kill -s "$signal" "$pid"
      ended
      [ "$status" -ne 0 ] || fail "SIG$signal ended with 0"
      rm -f "$work/pages/untitled.htm"
      start "after-$signal"
      answer Return
      page_holds "$text" || fail "the text typed right before SIG$signal did not come back: \
$(grep '<br>' "$work/pages/untitled.htm" 2>/dev/null)"
      click_editor
      xdotool key ctrl+a BackSpace
      close_normally
    done
    ;;

  two)
    start a
    a=$pid a_window=$window
    click_editor
    xdotool type --delay 15 'from a'
    start b
    b=$pid b_window=$window
    click_editor
    xdotool type --delay 15 'from b'
    settle
    [ "$(drafts_left)" -eq 2 ] || fail "two runs do not keep two drafts"
    kill -9 "$a"
    pid=$a
    ended
    # The third is offered the draft of the one that ended, never that of the one running.
    start c
    c=$pid
    answer Return
    preview
    grep -q '^from a<br>' "$work/pages/untitled.htm" || fail "the third run did not get a's text"
    pid=$b window=$b_window
    close_normally
    settle
    [ "$(drafts_left)" -eq 1 ] || fail "b's normal close or c's draft is wrong: $(ls "$drafts")"
    start d
    not_asked "while c runs"
    close_normally
    kill -9 "$c"
    : "$a_window"
    ;;

  damaged)
    mkdir -p "$drafts"
    chmod 700 "$drafts"
    printf 'SHEETLOOM DRAFT\n\001\000\000\000cut here' >"$drafts/draft-1-00c0ffee.sld"
    : >"$drafts/draft-1-00c0ffee.lock"
    start one
    not_asked "for a damaged draft"
    [ -f "$drafts/draft-1-00c0ffee.sld.damaged" ] || fail "the damaged draft was not set aside"
    [ ! -e "$drafts/draft-1-00c0ffee.sld" ] || fail "the damaged draft is still offered"
    [ "$(grep -c 'cannot be read' "$work/sheetloom-one.log")" -eq 1 ] ||
      fail "stderr does not say it once"
    close_normally
    ;;

  slow-disk)
    [ -n "$backed_fs" ] || { echo "SKIP: built without libfuse3"; exit 77; }
    [ -w /dev/fuse ] || { echo "SKIP: no usable /dev/fuse"; exit 77; }
    mkdir -p "$work/backing" "$work/mount"
    "$backed_fs" "$work/backing" "$work/control" "$work/mount" >"$work/fuse.log" 2>&1 &
    fuse=$!
    tries=100
    while [ "$(stat -c %d "$work/mount")" = "$(stat -c %d "$work")" ] && [ "$tries" -gt 0 ]; do
      kill -0 "$fuse" 2>/dev/null || { echo "SKIP: cannot mount: $(cat "$work/fuse.log")"; exit 77; }
      sleep 0.1
      tries=$((tries - 1))
    done
    [ "$tries" -gt 0 ] || fail "the file system was not mounted"
    XDG_STATE_HOME=$work/mount/state
    drafts=$XDG_STATE_HOME/sheetloom
    # A sanitizer's leak check at the end stops every thread first, and so waits for one that the
    # held fsync keeps in the kernel: the program's end is timed without it.
    ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
    export ASAN_OPTIONS
    backing=$work/backing/state/sheetloom
    # Waits until the writer has a draft under way, which the held fsync keeps from its place.
    held() {
      tries=100
      while ! ls "$backing"/*.new >/dev/null 2>&1 && [ "$tries" -gt 0 ]; do
        sleep 0.1
        tries=$((tries - 1))
      done
      ls "$backing"/*.new >/dev/null 2>&1 || fail "no draft was begun: $(ls -a "$backing")"
      sleep 0.5
    }

    echo hold >"$work/control"
    start close
    click_editor
    xdotool type --delay 15 'held by the disk'
    held
    "$close_window" "$window" || fail "could not ask the window to close"
    ends_at_once "the close waited for the disk"
    rm -f "$work/control"
    ended
    [ "$status" -eq 0 ] || fail "a normal close on a slow disk ended with $status"
    start after-close
    not_asked "after a normal close on a slow disk"
    close_normally

    start signal
    click_editor
    xdotool type --delay 15 'written whole'
    settle
    [ "$(drafted 'written whole')" -eq 1 ] || fail "the first draft was not written"
    echo hold >"$work/control"
    xdotool type --delay 15 ' and more'
    held
    kill -s TERM "$pid"
    ends_at_once "SIGTERM waited for the disk"
    rm -f "$work/control"
    ended
    [ "$status" -eq 143 ] || fail "SIGTERM on a slow disk ended with $status"
    start after-signal
    answer Return
    page_holds 'written whole' || fail "the draft written whole did not come back: \
$(grep '<br>' "$work/pages/untitled.htm" 2>/dev/null)"
    click_editor
    xdotool key ctrl+a BackSpace
    close_normally
    [ -z "$(ls -A "$backing")" ] || fail "files were left: $(ls -A "$backing")"
    unmount
    ;;

  paste)
    python3 -c "
import sys
line = 'これは貼り付けの試験です。 paste line %08d abcdefghijklmnopqrstuvwxyz 0123456789\n'
sys.stdout.write(''.join(line % i for i in range(100000000 // len((line % 0).encode()))))" \
      >"$work/paste.txt"
    for signal in TERM HUP INT; do
      start "$signal"
      click_editor
      xdotool type --delay 15 "before SIG$signal"
      settle
      [ "$(drafted "before SIG$signal")" -eq 1 ] || fail "no draft before the paste"
      xclip -quiet -selection clipboard -i "$work/paste.txt" 2>/dev/null &
      clip=$!
      sleep 0.5
      click_editor
      xdotool key ctrl+End ctrl+v
      sleep 1
      kill -s "$signal" "$pid"
      ends_at_once "SIG$signal waited for the paste"
      ended
      kill "$clip" 2>/dev/null || true
      wait "$clip" 2>/dev/null || true
      [ "$status" -eq "$(signalled "$signal")" ] || fail "SIG$signal ended with $status"
      ! ls "$drafts"/*.new >/dev/null 2>&1 || fail "a draft was left half-written: $(ls "$drafts")"
      rm -f "$work/pages/untitled.htm"
      start "after-$signal"
      answer Return
      page_holds "before SIG$signal" || fail "the draft from before the paste did not come back"
      click_editor
      xdotool key ctrl+a BackSpace
      close_normally
    done
    ;;

  *) fail "no such mode" ;;
esac
echo "PASS ($mode)"
