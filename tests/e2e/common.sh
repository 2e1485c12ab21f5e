# Sourced by the end-to-end tests that run inside session.sh, after they set $work and $record.
# fail reports a failure with the program's log ($work/sheetloom.log) and ends the test; a test
# with other logs defines its own after this. A recorder stands in for the browser as the
# program registered for text/html, and notes in $record each target it is asked to show;
# recorded gives how many it has noted.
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
