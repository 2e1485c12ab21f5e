# Sourced by the end-to-end tests that run inside session.sh, after they set $work and $record.
# fail reports a failure with the program's log ($work/sheetloom.log) and ends the test; a test
# with other logs defines its own after this. A recorder stands in for the browser as the
# program registered for text/html, and notes in $record each target it is asked to show;
# recorded gives how many it has noted. The program's process is $pid, its main window $window.
fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/sheetloom.log" ] && sed 's/^/  sheetloom: /' "$work/sheetloom.log" >&2
  [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null
  exit 1
}

cat >"$SHEETLOOM_E2E_WORK/recorder.sh" <<EOS
#!/bin/sh
printf '%s\n' "\$1" >>"$record"
EOS
chmod +x "$SHEETLOOM_E2E_WORK/recorder.sh"
cat >"$XDG_DATA_HOME/applications/recorder.desktop" <<EOS
[Desktop Entry]
Type=Application
Name=Recorder
Exec=$SHEETLOOM_E2E_WORK/recorder.sh %f
MimeType=text/html;
EOS
printf '[Default Applications]\ntext/html=recorder.desktop\n' >"$XDG_CONFIG_HOME/mimeapps.list"

recorded() { if [ -f "$record" ]; then wc -l <"$record"; else echo 0; fi; }

# The browser button sits after the paste label (68), a separator (8) and its label (52),
# 25 wide, in the first toolbar (24 high). A test may click it its own way.
click_browser() { xdotool mousemove --window "$window" 140 12 click 1; }

# Whether a press was heard: the recorder noted one more target than it had ($before). A test
# that needs more of a press may define its own.
pressed() { [ "$(recorded)" -gt "$before" ]; }

# Clicks the browser button until pressed says so, failing with $1 (or a plain message) if it
# never does: the first click may come before the window takes input. Five clicks at most,
# each given four seconds.
press_browser() {
  before=$(recorded)
  attempts=0
  until pressed; do
    [ "$attempts" -lt 5 ] || fail "${1:-the recorder was never asked to open the page}"
    click_browser
    tries=40
    while ! pressed && [ "$tries" -gt 0 ]; do
      sleep 0.1
      tries=$((tries - 1))
    done
    attempts=$((attempts + 1))
  done
}

# Waits at most ten seconds for the program to end, failing with $1 (or a plain message) if it
# does not; its exit status is then in status.
ended() {
  tries=100
  while kill -0 "$pid" 2>/dev/null && [ "$tries" -gt 0 ]; do
    sleep 0.1
    tries=$((tries - 1))
  done
  kill -0 "$pid" 2>/dev/null && fail "${1:-the program did not end}"
  status=0
  wait "$pid" || status=$?
}
