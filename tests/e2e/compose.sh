#!/bin/sh
# A word still being composed in a Japanese input method (ibus with mozc) reaches the page:
# "nihongo" is typed and left unconverted, the browser button is clicked, and the page holds
# にほんご. mozc refuses to run as root, so the session runs as nobody (uid 65534).
# Exits 77 (skipped) where that user or the input method is not available.
# Usage: compose.sh SHEETLOOM
set -eu

if [ "${SHEETLOOM_E2E_INSIDE:-}" != 1 ]; then
  for tool in ibus-daemon ibus setpriv dbus-run-session xdotool; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
  done
  [ -x /usr/lib/ibus-mozc/ibus-engine-mozc ] || { echo "SKIP: ibus-mozc is not installed"; exit 77; }
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  chmod 755 "$work"
  mkdir -p "$work/home/.config/mozc" "$work/data/applications" "$work/run" "$work/pages"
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
  chmod 700 "$work/run"
  chown -R 65534:65534 "$work/home" "$work/data" "$work/run" "$work/pages"
  setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null ||
    { echo "SKIP: cannot switch to uid 65534"; exit 77; }
  sheetloom=$(realpath "$1")
  env -i PATH="$PATH" HOME="$work/home" LANG=C.UTF-8 XDG_CONFIG_HOME="$work/home/.config" \
    XDG_CACHE_HOME="$work/home/.cache" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/run" \
    ${ASAN_OPTIONS+ASAN_OPTIONS="$ASAN_OPTIONS"} ${UBSAN_OPTIONS+UBSAN_OPTIONS="$UBSAN_OPTIONS"} \
    ${LSAN_OPTIONS+LSAN_OPTIONS="$LSAN_OPTIONS"} \
    SHEETLOOM_E2E_INSIDE=1 SHEETLOOM_E2E_WORK="$work" \
    sh "$(dirname "$0")/../xvfb.sh" \
    setpriv --reuid=65534 --regid=65534 --clear-groups \
    dbus-run-session -- sh "$(realpath "$0")" "$sheetloom"
  exit $?
fi

sheetloom=$1
work=$SHEETLOOM_E2E_WORK
record=$work/run/recorded

# mozc's server outlives ibus: end whatever this session started, known by its environment.
end_session() {
  ibus exit >/dev/null 2>&1 || true
  for process in /proc/[0-9]*; do
    id=${process#/proc/}
    [ "$id" = $$ ] || [ "$id" = "$PPID" ] && continue
    tr '\0' '\n' <"$process/environ" 2>/dev/null | grep -qxF "SHEETLOOM_E2E_WORK=$work" &&
      kill "$id" 2>/dev/null
  done
  return 0
}

fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/run/sheetloom.log" ] && sed 's/^/  sheetloom: /' "$work/run/sheetloom.log" >&2
  [ -f "$work/run/ibus.log" ] && sed 's/^/  ibus: /' "$work/run/ibus.log" >&2
  end_session
  exit 1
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

ibus-daemon --daemonize --replace --panel=disable >"$work/run/ibus.log" 2>&1
# Setting the engine reports failure even when it worked: what ibus then says counts.
tries=50
until ibus engine mozc-jp >/dev/null 2>&1; [ "$(ibus engine 2>/dev/null)" = mozc-jp ]; do
  [ "$tries" -gt 0 ] || fail "ibus did not take the mozc engine"
  sleep 0.2
  tries=$((tries - 1))
done

cd "$work/pages"
QT_IM_MODULE=ibus QT_QPA_PLATFORM=xcb "$sheetloom" >"$work/run/sheetloom.log" 2>&1 &
pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Sheetloom$' | head -n 1) ||
  fail "the main window did not appear"
recorded() { if [ -f "$record" ]; then wc -l <"$record"; else echo 0; fi; }

# Clicks the browser button (as in the preview test; it takes no focus) and prints the page's
# first body line in UTF-8.
preview() {
  before=$(recorded)
  xdotool mousemove --window "$window" 140 12 click 1
  tries=100
  while [ "$(recorded)" -le "$before" ] && [ "$tries" -gt 0 ]; do
    sleep 0.1
    tries=$((tries - 1))
  done
  [ "$(recorded)" -gt "$before" ] || fail "the page was not opened"
  sed -n 34p untitled.htm | iconv -f SHIFT_JIS -t UTF-8 | tr -d '\r'
}

# Qt connects to ibus a moment after the window shows, and keys typed before that bypass the
# input method: type "a" until it arrives as あ.
xdotool mousemove --window "$window" 400 300 click 1
tries=30
until xdotool key ctrl+a BackSpace type a && [ "$(preview)" = "あ<br>" ]; do
  [ "$tries" -gt 0 ] || fail "typing never went through mozc (the page shows: $(preview))"
  sleep 0.5
  xdotool mousemove --window "$window" 400 300 click 1
  tries=$((tries - 1))
done

# The word is left in composition: nothing but the browser button commits it.
xdotool key ctrl+a BackSpace
xdotool type --delay 60 nihongo
sleep 1
line=$(preview)
[ "$line" = "にほんご<br>" ] || fail "page line 34 is '$line', not にほんご<br>"
kill "$pid"
wait "$pid" 2>/dev/null || true
pid=
end_session
echo "PASS: the composing word reached the page"
