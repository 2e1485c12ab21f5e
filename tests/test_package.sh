#!/bin/sh
# The Debian package as a user gets it: lintian finds no error in it and no sign of a build
# without Debian's hardening flags; then apt installs it, Recommends off and nothing else
# added, into a minimal root of the release that this runs on (Debian 12 or 13, the release
# the package was built on), where the installed program starts under Xvfb,
# answers --version, writes the default page with the browser button (checked byte for byte)
# and has xdg-open hand the page's absolute path to the program registered for HTML (here a
# recorder); the online-help label opens the installed help page the same way.
# The second half is skipped, with a message, where mmdebstrap is missing or cannot reach the
# package archive.
# Usage: test_package.sh PACKAGE-BUILD-DIR DEFAULT-PAGE-FIXTURE
set -eu

if [ "${SHEETLOOM_PACKAGE_INSIDE:-}" != 1 ]; then
  build=$(realpath "$1")
  fixture=$(realpath "$2")
  deb=$(ls -t "$build"/sheetloom_*.deb | head -n 1)
  echo "== lintian $deb"
  status=0
  tags=$(lintian --fail-on error --display-info "$deb" 2>&1) || status=$?
  printf '%s\n' "$tags"
  [ "$status" -eq 0 ] || { echo "FAIL: lintian found errors"; exit 1; }
  if printf '%s\n' "$tags" | grep -q ' hardening-'; then
    echo "FAIL: the program was built without some of Debian's hardening flags"
    exit 1
  fi

  if ! command -v mmdebstrap >/dev/null; then
    echo "skip: no mmdebstrap, the package is not tried in a bare root"
    exit 0
  fi
  work=$(mktemp -d)
  root=$work/root
  cleanup() {
    umount "$root/proc" 2>/dev/null || true
    rm -rf --one-file-system "$work"
  }
  trap cleanup EXIT
  # The machine's own release and package sources (sources.list, else the deb822 files of
  # sources.list.d: debian.sources on an installed system); the package and what it depends
  # on, nothing more.
  suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
  set --
  if [ -s /etc/apt/sources.list ]; then
    set -- /etc/apt/sources.list
  else
    for sources in /etc/apt/sources.list.d/*.sources; do
      [ -s "$sources" ] && set -- "$@" "$sources"
    done
  fi
  [ $# -gt 0 ] || { echo "FAIL: no package sources in /etc/apt"; exit 1; }
  cp "$deb" "$work/sheetloom.deb"
  echo "== mmdebstrap: a minimal $suite root with the package"
  # The hook makes the package file visible inside the root while apt installs it.
  if ! mmdebstrap --variant=apt --aptopt='APT::Install-Recommends "false"' \
    --hook-dir=/usr/share/mmdebstrap/hooks/file-mirror-automount \
    --include="$work/sheetloom.deb" "$suite" "$root" "$@" \
    </dev/null >"$work/mmdebstrap.log" 2>&1; then
    if grep -q -E 'Could not resolve|Failed to fetch|Temporary failure|Unable to connect|Network is unreachable' \
      "$work/mmdebstrap.log"; then
      tail -n 5 "$work/mmdebstrap.log"
      echo "skip: the package archive cannot be reached"
      exit 0
    fi
    tail -n 40 "$work/mmdebstrap.log"
    echo "FAIL: the package did not install into a bare root"
    exit 1
  fi
  chroot "$root" dpkg-query -W -f='installed: ${Package} ${Version}\n' sheetloom
  mount -t proc proc "$root/proc" 2>/dev/null || echo "note: no /proc in the root"
  SHEETLOOM_PACKAGE_INSIDE=1 SHEETLOOM_PACKAGE_ROOT=$root SHEETLOOM_PACKAGE_FIXTURE=$fixture \
    xvfb-run -a -s "-screen 0 1600x1200x24" sh "$0"
  exit $?
fi

# Under Xvfb, on this machine; the program runs in the root, on this display.
root=$SHEETLOOM_PACKAGE_ROOT
fixture=$SHEETLOOM_PACKAGE_FIXTURE
fail() {
  echo "FAIL: $*" >&2
  [ -f "$root/home/log" ] && sed 's/^/  sheetloom: /' "$root/home/log" >&2
  [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null
  exit 1
}
in_root() {
  chroot "$root" env -i PATH=/usr/bin:/bin HOME=/home LANG=C.UTF-8 DISPLAY="$DISPLAY" \
    XAUTHORITY=/home/.Xauthority XDG_CONFIG_HOME=/home/config XDG_DATA_HOME=/home/data \
    XDG_RUNTIME_DIR=/home/run "$@"
}

mkdir -p "$root/home/config" "$root/home/data/applications" "$root/home/run" "$root/home/pages"
chmod 700 "$root/home/run"
cp "$XAUTHORITY" "$root/home/.Xauthority"
cat >"$root/home/recorder.sh" <<'EOS'
#!/bin/sh
printf '%s\n' "$1" >>/home/recorded
EOS
chmod +x "$root/home/recorder.sh"
printf '[Desktop Entry]\nType=Application\nName=Recorder\nExec=/home/recorder.sh %%f\nMimeType=text/html;\n' \
  >"$root/home/data/applications/recorder.desktop"
printf '[Default Applications]\ntext/html=recorder.desktop\n' >"$root/home/config/mimeapps.list"

version=$(in_root sheetloom --version)
[ "$version" = "Sheetloom $(chroot "$root" dpkg-query -W -f='${Version}' sheetloom)" ] ||
  fail "--version printed '$version'"
echo "ok: $version"
fonts=$(in_root fc-list :lang=ja family | head -n 1)
[ -n "$fonts" ] || fail "no Japanese font in the root"
echo "ok: a Japanese font: $fonts"

in_root sh -c 'cd /home/pages && exec sheetloom' >"$root/home/log" 2>&1 &
pid=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Sheetloom$' | head -n 1) ||
  fail "the main window did not appear"
# The browser button in the first toolbar; the first click may come before the window
# takes input.
for attempt in 1 2 3 4 5; do
  [ -s "$root/home/recorded" ] && break
  xdotool mousemove --window "$window" 140 12 click 1
  for _ in $(seq 40); do [ -s "$root/home/recorded" ] && break; sleep 0.1; done
done
[ -s "$root/home/recorded" ] || fail "the opener was never asked to show the page"
got=$(head -n 1 "$root/home/recorded")
[ "$got" = /home/pages/untitled.htm ] || fail "the opener got '$got'"
cmp "$root/home/pages/untitled.htm" "$fixture" || fail "the page differs from the default page"
echo "ok: the installed program wrote the default page and opened $got"

# The online-help label, at the end of the first toolbar.
before=$(wc -l <"$root/home/recorded")
xdotool mousemove --window "$window" 916 12 click 1
for _ in $(seq 100); do [ "$(wc -l <"$root/home/recorded")" -gt "$before" ] && break; sleep 0.1; done
[ "$(wc -l <"$root/home/recorded")" -gt "$before" ] || fail "the online-help label opened nothing"
got=$(tail -n 1 "$root/home/recorded")
[ "$got" = /usr/share/sheetloom/help.htm ] || fail "the online-help label opened '$got'"
echo "ok: the online-help label opened $got"
kill "$pid"
wait "$pid" 2>/dev/null || true
