#!/bin/sh
# A word still being composed in a Japanese input method (mozc under ibus or fcitx5) reaches the
# page exactly once: "nihongo" is typed and left unconverted, in the editor, at the end of a
# line of 12,000 characters in it and in the title box, the browser button is clicked twice,
# and both pages hold にほんご once; the editor and the box still hold it once afterwards, and
# one undo takes it away.
# mozc refuses to run as root, so the session runs as nobody (uid 65534), from copies of this
# script and the program (tests/e2e/nobody.sh).
# Exits 77 (skipped) where that user or the input method is not available.
# Usage: compose.sh SHEETLOOM ibus|fcitx5
set -eu

if [ "${SHEETLOOM_E2E_INSIDE:-}" != 1 ]; then
  im=$2
  case $im in
    ibus)
      tools="ibus-daemon ibus"
      engine=/usr/lib/ibus-mozc/ibus-engine-mozc
      bridge=libibusplatforminputcontextplugin.so
      ;;
    fcitx5)
      tools="fcitx5 fcitx5-remote"
      engine=$(ls /usr/lib/*/fcitx5/fcitx5-mozc.so 2>/dev/null | head -n 1)
      bridge=libfcitx5platforminputcontextplugin.so
      ;;
    *) echo "usage: compose.sh SHEETLOOM ibus|fcitx5" >&2; exit 2 ;;
  esac
  for tool in $tools setpriv dbus-run-session dbus-send xdotool xclip python3 iconv; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
  done
  [ -n "$engine" ] && [ -e "$engine" ] || { echo "SKIP: mozc for $im is not installed"; exit 77; }
  ls /usr/lib/*/qt6/plugins/platforminputcontexts/"$bridge" >/dev/null 2>&1 ||
    { echo "SKIP: Qt's $im bridge ($bridge) is not installed"; exit 77; }
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  chmod 755 "$work"
  mkdir -p "$work/home/.config/mozc" "$work/home/.config/fcitx5" "$work/data/applications" \
    "$work/run" "$work/pages"
  # mozc starts in kana input, as a Japanese desktop starts it.
  cat >"$work/home/.config/mozc/ibus_config.textproto" <<EOS
engines {
  name: "mozc-jp"
  longname: "Mozc"
  layout: "default"
  layout_variant: ""
  layout_option: ""
  rank: 80
}
active_on_launch: True
EOS
  cp "$(dirname "$0")/fcitx5-profile" "$work/home/.config/fcitx5/profile"
  chmod 700 "$work/run"
  chown -R 65534:65534 "$work/home" "$work/data" "$work/run" "$work/pages"
  setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null ||
    { echo "SKIP: cannot switch to uid 65534"; exit 77; }
  . "$(dirname "$0")/nobody.sh"
  for_nobody "$work/tests" "$0" "$1"
  nobody_sanitizers "$work/tests"
  sheetloom=$work/tests/${1##*/}
  env -i PATH="$PATH" HOME="$work/home" LANG=C.UTF-8 XDG_CONFIG_HOME="$work/home/.config" \
    XDG_CACHE_HOME="$work/home/.cache" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/run" \
    ${ASAN_OPTIONS+ASAN_OPTIONS="$ASAN_OPTIONS"} ${UBSAN_OPTIONS+UBSAN_OPTIONS="$UBSAN_OPTIONS"} \
    ${LSAN_OPTIONS+LSAN_OPTIONS="$LSAN_OPTIONS"} ${SHEETLOOM_E2E_SHOTS+SHEETLOOM_E2E_SHOTS="$SHEETLOOM_E2E_SHOTS"} \
    SHEETLOOM_E2E_INSIDE=1 SHEETLOOM_E2E_WORK="$work" \
    sh "$(dirname "$0")/../xvfb.sh" \
    setpriv --reuid=65534 --regid=65534 --clear-groups \
    dbus-run-session -- sh "$work/tests/${0##*/}" "$sheetloom" "$im"
  exit $?
fi

sheetloom=$1
im=$2
work=$SHEETLOOM_E2E_WORK
record=$work/run/recorded
pid=

# mozc's server outlives its input method: end what the input method started, known by the
# mark in its environment. The session's bus is left to dbus-run-session, which ends it after
# this script (ended first, it makes the session fail).
end_session() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  [ "$im" = ibus ] && { ibus exit >/dev/null 2>&1 || true; }
  for process in /proc/[0-9]*; do
    id=${process#/proc/}
    { tr '\0' '\n' <"$process/environ"; } 2>/dev/null | grep -qxF "SHEETLOOM_E2E_IM=$work" &&
      kill "$id" 2>/dev/null
  done
  return 0
}

fail() {
  trap - EXIT
  echo "FAIL ($im): $*" >&2
  [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null && echo "  (the program had already ended)" >&2
  [ -f "$work/run/sheetloom.log" ] && sed 's/^/  sheetloom: /' "$work/run/sheetloom.log" >&2
  [ -f "$work/run/im.log" ] && sed 's/^/  input method: /' "$work/run/im.log" >&2
  end_session
  exit 1
}

# A command that fails where nothing checks it ends the script (set -e): that is reported as
# a failure too, with the step it was in and the logs, the program's first.
step="starting the input method"
trap 'status=$?; [ "$status" -eq 0 ] || fail "\"$step\" stopped with status $status"' EXIT

# A screenshot for a person to look at, where one is asked for.
shot() {
  [ -n "${SHEETLOOM_E2E_SHOTS:-}" ] && import -window root "$SHEETLOOM_E2E_SHOTS/$im-$1.png"
  return 0
}

# No browser: text/html goes to a recorder.
cat >"$work/run/recorder.sh" <<EOS
#!/bin/sh
printf '%s\n' "\$1" >>"$record"
EOS
chmod +x "$work/run/recorder.sh"
printf '[Desktop Entry]\nType=Application\nName=Recorder\nExec=%s %%f\nMimeType=text/html;\n' \
  "$work/run/recorder.sh" >"$XDG_DATA_HOME/applications/recorder.desktop"
printf '[Default Applications]\ntext/html=recorder.desktop\n' >"$XDG_CONFIG_HOME/mimeapps.list"

if [ "$im" = ibus ]; then
  SHEETLOOM_E2E_IM=$work ibus-daemon --daemonize --replace --panel=disable >"$work/run/im.log" 2>&1
  # Setting the engine reports failure even when it worked: what ibus then says counts.
  tries=50
  until ibus engine mozc-jp >/dev/null 2>&1; [ "$(ibus engine 2>/dev/null)" = mozc-jp ]; do
    [ "$tries" -gt 0 ] || fail "ibus did not take the mozc engine"
    sleep 0.2
    tries=$((tries - 1))
  done
else
  SHEETLOOM_E2E_IM=$work fcitx5 --disable=all --enable=dbus,dbusfrontend,xcb,keyboard,mozc >"$work/run/im.log" 2>&1 &
  # Ready once it owns its name on the session bus (before that, a client would start another).
  tries=50
  until dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
    org.freedesktop.DBus.NameHasOwner string:org.fcitx.Fcitx5 2>/dev/null | grep -q 'boolean true'; do
    [ "$tries" -gt 0 ] || fail "fcitx5 did not start"
    sleep 0.2
    tries=$((tries - 1))
  done
fi

step="starting the program"
cd "$work/pages"
QT_IM_MODULE=$( [ "$im" = ibus ] && echo ibus || echo fcitx ) QT_QPA_PLATFORM=xcb \
  "$sheetloom" >"$work/run/sheetloom.log" 2>&1 &
pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Sheetloom$' | head -n 1) ||
  fail "the main window did not appear"
recorded() { if [ -f "$record" ]; then wc -l <"$record"; else echo 0; fi; }

# Clicks the browser button (as in the preview test; it takes no focus) and waits until the
# page is opened.
preview() {
  before=$(recorded)
  xdotool mousemove --window "$window" 140 12 click 1
  tries=100
  while [ "$(recorded)" -le "$before" ] && [ "$tries" -gt 0 ]; do
    sleep 0.1
    tries=$((tries - 1))
  done
  [ "$(recorded)" -gt "$before" ] || fail "the page was not opened"
}
# A line of the page, in UTF-8.
page_line() { sed -n "$1p" untitled.htm | iconv -f SHIFT_JIS -t UTF-8 | tr -d '\r'; }
editor() { xdotool mousemove --window "$window" 400 300 click 1; }
title_box() { xdotool mousemove --window "$window" 200 36 click 1; }

# Keys typed before Qt is connected to the input method bypass it: type "a" and confirm it
# with Enter until it arrives as あ. This needs nothing of the program's own commit.
step="the first key through mozc"
[ "$im" = fcitx5 ] && fcitx5-remote -o
editor
tries=30
until xdotool key ctrl+a BackSpace type a && xdotool key Return && preview &&
  [ "$(page_line 34)" = "あ<br>" ]; do
  [ "$tries" -gt 0 ] || fail "typing never went through mozc (the page shows: $(page_line 34))"
  sleep 0.5
  [ "$im" = fcitx5 ] && fcitx5-remote -o
  editor
  tries=$((tries - 1))
done

# Checks a page line that should hold the word once.
expect() { # LINE EXPECTED WHAT
  line=$(page_line "$1")
  [ "$line" = "$2" ] && return 0
  case $line in
    *にほんごにほんご*) fail "the word is doubled in $3: '$line'" ;;
    *にほんご*) fail "$3 is '$line', not '$2'" ;;
    *) [ "$2" = "${2#*にほんご}" ] && fail "$3 is '$line', not '$2'"
      fail "the word never reached the page ($3 is '$line')" ;;
  esac
}

step="composing in the editor"
# The word is left in composition: nothing but the browser button commits it.
xdotool key ctrl+a BackSpace
xdotool type --delay 60 nihongo
sleep 1
shot editor-composing
preview
expect 34 "にほんご<br>" "the editor's line on the first page"
# Whatever the input method still sends has arrived by now: the editor holds the word once.
sleep 1
preview
expect 34 "にほんご<br>" "the editor's line on the second page"
shot editor-after
xdotool key ctrl+z
sleep 0.5
preview
expect 34 "</div></div>" "the page's end after one undo of the editor"

step="composing at the end of a long line"
# A line of 12,000 characters, as a minified page is: the editor lays it out around each edit
# only, and the line holding the word being composed as Qt lays out any line (the whole line at
# each change of the word: the input method's changes come over its own connection, and may
# still be arriving when the button is clicked, so they are given time).
python3 -c 'print(("<p>吾輩は猫である。</p>" * 1000)[:12000], end="")' >"$work/run/long.txt"
xclip -selection clipboard -i "$work/run/long.txt"
editor
xdotool key ctrl+a BackSpace ctrl+v
sleep 1
xdotool key ctrl+End
xdotool type --delay 60 nihongo
sleep 3
shot long-line-composing
long=$(cat "$work/run/long.txt")
preview
expect 34 "${long}にほんご<br>" "the long line on the first page"
sleep 1
preview
expect 34 "${long}にほんご<br>" "the long line on the second page"
shot long-line-after
xdotool key ctrl+z
sleep 0.5
preview
expect 34 "${long}<br>" "the long line after one undo"

step="composing in the title box"
title_box
xdotool key End
xdotool type --delay 60 nihongo
sleep 1
shot title-composing
preview
expect 5 "<title>タイトルにほんご</title>" "the title on the first page"
sleep 1
preview
expect 5 "<title>タイトルにほんご</title>" "the title on the second page"
shot title-after
xdotool key ctrl+z
sleep 0.5
preview
expect 5 "<title>タイトル</title>" "the title after one undo"

trap - EXIT
end_session
echo "PASS ($im): the composing word reached the page once, and stayed once"
