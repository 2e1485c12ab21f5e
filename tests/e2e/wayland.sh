#!/bin/sh
# The real program on native Wayland (no X11 display in its environment), under weston, found
# and pressed over AT-SPI on a private session bus (see wayland.py for what is checked):
#   headless  weston's headless backend, which offers no seat at all: no keyboard, no pointer;
#   seat      weston's X11 backend on a private Xvfb, whose seat takes the keys typed there;
#   compose   that seat with fcitx5 and mozc: a word left in composition reaches the page.
#             mozc refuses to run as root, so this session runs as nobody (uid 65534), from
#             copies of what it runs and reads (tests/e2e/nobody.sh).
# Exits 77 (skipped) where weston, Qt's Wayland plugin or what the mode needs is missing.
# Usage: wayland.sh MODE SHEETLOOM DEFAULT-PAGE-FIXTURE QT-PLUGIN-DIR
set -eu

here=$(realpath "$(dirname "$0")")
mode=$1
skip() {
  echo "SKIP: $*"
  exit 77
}

if [ "${SHEETLOOM_E2E_INSIDE:-}" != 1 ]; then
  case $mode in headless | seat | compose) ;; *)
    echo "wayland.sh: unknown mode '$mode'" >&2
    exit 2
    ;;
  esac
  command -v weston >/dev/null || skip "weston is not installed"
  [ -f "$4/platforms/libqwayland-generic.so" ] || skip "Qt's Wayland plugin (qt6-wayland) is not installed"
  for tool in dbus-run-session /usr/bin/python3; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
  done
  /usr/bin/python3 -c 'import pyatspi' 2>/dev/null || skip "python3-pyatspi is not installed"
  if [ "$mode" != headless ]; then
    command -v xdotool >/dev/null || skip "xdotool is not installed"
  fi
  if [ "$mode" = compose ]; then
    command -v fcitx5 >/dev/null || skip "fcitx5 is not installed"
    [ -f "$4/platforminputcontexts/libfcitx5platforminputcontextplugin.so" ] ||
      skip "fcitx5's Qt 6 plugin (fcitx5-frontend-qt6) is not installed"
    [ -f /usr/share/fcitx5/addon/mozc.conf ] || skip "fcitx5-mozc is not installed"
    setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null ||
      skip "cannot switch to uid 65534"
  fi
  exec sh "$here/session.sh" sh "$0" "$mode" "$(realpath "$2")" "$(realpath "$3")"
fi

sheetloom=$2
fixture=$3
work=$SHEETLOOM_E2E_WORK

# The session's bus, as the user that the program runs as.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  if [ "$mode" = compose ]; then
    . "$here/nobody.sh"
    copies=$work/tests
    for_nobody "$copies" "$0" "$here/wayland.py" "$here/fcitx5-profile" "$sheetloom" "$fixture"
    nobody_sanitizers "$copies"
    chown -R 65534:65534 "$work"
    # Xvfb's display stays reachable: it takes local connections from any user.
    exec setpriv --reuid=65534 --regid=65534 --clear-groups \
      dbus-run-session -- sh "$copies/${0##*/}" "$mode" "$copies/${sheetloom##*/}" \
      "$copies/${fixture##*/}"
  fi
  exec dbus-run-session -- sh "$0" "$@"
fi

# Ends what this session started; mozc's server, started by fcitx5, is known by the mark in
# its environment.
end_session() {
  for started in ${sheetloom_pid:-} ${fcitx_pid:-} ${weston_pid:-}; do
    kill "$started" 2>/dev/null || true
    wait "$started" 2>/dev/null || true
  done
  [ -n "${fcitx_pid:-}" ] || return 0
  for process in /proc/[0-9]*; do
    { tr '\0' '\n' <"$process/environ"; } 2>/dev/null | grep -qxF "SHEETLOOM_E2E_IM=$work" &&
      kill "${process#/proc/}" 2>/dev/null
  done
  return 0
}
# Prints the end of a log.
show_log() {
  [ -s "$work/$1.log" ] && tail -n 30 "$work/$1.log" | sed "s/^/  $1: /" >&2
  return 0
}
fail() {
  echo "FAIL: $*" >&2
  for log in sheetloom weston fcitx5; do show_log $log; done
  end_session
  exit 1
}

# No browser: text/html goes to a recorder that notes each target it is asked to show.
cat >"$work/recorder.sh" <<EOS
#!/bin/sh
printf '%s\n' "\$1" >>"$work/recorded"
EOS
chmod +x "$work/recorder.sh"
printf '[Desktop Entry]\nType=Application\nName=Recorder\nExec=%s %%f\nMimeType=text/html;\n' \
  "$work/recorder.sh" >"$XDG_DATA_HOME/applications/recorder.desktop"
printf '[Default Applications]\ntext/html=recorder.desktop\n' >"$XDG_CONFIG_HOME/mimeapps.list"

# Weston: headless, with no input at all; or a window on this session's Xvfb whose keyboard
# and pointer become its seat. Its desktop shell offers text input, as desktops do: the program
# then talks to a text-input protocol whose seat may be missing.
im_module=
socket=wayland-sheetloom
case $mode in
  headless) backend=headless-backend.so ;;
  *) backend=x11-backend.so ;;
esac
# No panel: Qt 6.4 may size a maximized window's first frame to the whole output before
# weston's first configure is applied, and weston ends a client whose maximized frame is not
# the size it configured (the output less its panel).
printf '[shell]\npanel-position=none\n' >"$work/weston.ini"
weston --backend=$backend --socket=$socket --config="$work/weston.ini" \
  --width=1024 --height=768 --log="$work/weston.log" >/dev/null 2>&1 &
weston_pid=$!
tries=100
until [ -S "$XDG_RUNTIME_DIR/$socket" ]; do
  [ "$tries" -gt 0 ] && kill -0 "$weston_pid" 2>/dev/null || fail "weston did not start"
  sleep 0.1
  tries=$((tries - 1))
done

# The headless run is only worth its name while weston gives it no seat.
if [ "$mode" = headless ]; then
  for info in wayland-info weston-info; do
    command -v $info >/dev/null || continue
    WAYLAND_DISPLAY=$socket $info 2>/dev/null | grep -q "'wl_seat'" &&
      fail "this weston's headless backend offers a seat"
    break
  done
fi

if [ "$mode" = compose ]; then
  # fcitx5 over D-Bus only, mozc active from the start in kana input (its default mode); key
  # tracing tells when the typed keys have reached it.
  mkdir -p "$XDG_CONFIG_HOME/fcitx5"
  cp "$here/fcitx5-profile" "$XDG_CONFIG_HOME/fcitx5/profile"
  printf '[Behavior]\nActiveByDefault=True\n' >"$XDG_CONFIG_HOME/fcitx5/config"
  env -u DISPLAY SHEETLOOM_E2E_IM="$work" fcitx5 --disable=all \
    --enable=dbus,dbusfrontend,keyboard,mozc --verbose=key_trace=5 >"$work/fcitx5.log" 2>&1 &
  fcitx_pid=$!
  # Asked by name, the bus would start a second fcitx5 of its own.
  tries=100
  until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.fcitx.Fcitx5 2>/dev/null | grep -q 'boolean true'; do
    [ "$tries" -gt 0 ] || fail "fcitx5 did not start"
    sleep 0.1
    tries=$((tries - 1))
  done
  im_module=fcitx
fi

# The program on Wayland only: with no DISPLAY it cannot fall back to X11.
cd "$work/pages"
env -u DISPLAY WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
  ${im_module:+QT_IM_MODULE=$im_module} "$sheetloom" >"$work/sheetloom.log" 2>&1 &
sheetloom_pid=$!
status=0
SHEETLOOM_WAYLAND_MODE=$mode SHEETLOOM_FIXTURE=$fixture SHEETLOOM_PID=$sheetloom_pid \
  timeout 60 /usr/bin/python3 "$here/wayland.py" || status=$?
if [ "$status" -ne 0 ]; then
  # The shell may have reaped the program already; if not, it is a zombie until waited for.
  if ! kill -0 "$sheetloom_pid" 2>/dev/null ||
    [ "$(cut -d ' ' -f 3 "/proc/$sheetloom_pid/stat" 2>/dev/null)" = Z ]; then
    ended=0
    wait "$sheetloom_pid" || ended=$?
    sheetloom_pid=
    fail "the program ended with status $ended"
  fi
  fail "the program still runs"
fi
end_session
[ -s "$work/sheetloom.log" ] && show_log sheetloom
echo "PASS ($mode)"
