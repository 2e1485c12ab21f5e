#!/bin/sh
# The real program's command line, in an environment with no window system at all:
# --help and --version answer without a display, a stray argument is refused with status 2,
# a lone -- ends the options, and starting the window without a display, or with one that
# cannot be reached, ends with one line and status 1, never a core. A page given to open that
# is not one the program wrote (a page saved as UTF-8, a file of 3 GB that begins as a page),
# or cannot be read, is refused with one line and status 2, and nothing on disk changes.
# Usage: command_line.sh SHEETLOOM VERSION FIXTURES
set -u
here=$(realpath "$(dirname "$0")")
sheetloom=$(realpath "$1")
# The version record's file version, as the build sets it; its dots match only dots.
version=$(printf '%s' "$2" | sed 's/[.]/\\./g')
fixtures=$3
failures=0
out=$(mktemp)
err=$(mktemp)
work=$(mktemp -d)
copies=$(mktemp -d)
trap 'rm -f "$out" "$err"; rm -rf "$work" "$copies"' EXIT

# Runs the program with no DISPLAY, no Wayland socket and no chosen platform (plus $extra), in
# a UTF-8 locale as a user's desktop has (Qt 6.8 warns in four lines of its own about any other,
# the plain C locale included; every locale has C.UTF-8).
extra=
run() {
  env -i PATH="$PATH" HOME=/nonexistent XDG_RUNTIME_DIR=/nonexistent LANG=C.UTF-8 $extra \
    ${ASAN_OPTIONS+ASAN_OPTIONS="$ASAN_OPTIONS"} ${UBSAN_OPTIONS+UBSAN_OPTIONS="$UBSAN_OPTIONS"} \
    ${LSAN_OPTIONS+LSAN_OPTIONS="$LSAN_OPTIONS"} "$sheetloom" "$@" >"$out" 2>"$err"
}

expect() {  # STATUS STREAM FIRST-LINE-PATTERN ARGUMENTS...
  status=$1 stream=$2 pattern=$3
  shift 3
  run "$@"
  got=$?
  lines=$(wc -l <"$stream")
  if [ "$got" -ne "$status" ] || ! head -n 1 "$stream" | grep -q -- "$pattern"; then
    echo "FAIL: sheetloom $*: status $got, $stream: $(cat "$stream")"
    failures=$((failures + 1))
  elif [ "$stream" = "$err" ] && [ "$lines" -ne 1 ]; then
    echo "FAIL: sheetloom $*: $lines lines of errors: $(cat "$err")"
    failures=$((failures + 1))
  else
    echo "ok: sheetloom $* -> $got: $(head -n 1 "$stream")"
  fi
}

expect 0 "$out" '^Usage: sheetloom' --help
expect 0 "$out" "^Sheetloom $version\$" --version
expect 0 "$out" "^Sheetloom $version\$" -platform xcb --version
expect 2 "$err" "^sheetloom: unknown option '--bogus'" --bogus
expect 1 "$err" '^sheetloom: cannot open a display'
expect 1 "$err" '^sheetloom: cannot open a display' -style fusion
expect 1 "$err" '^sheetloom: cannot open a display' --
expect 2 "$err" "^sheetloom: cannot open '--help': No such file or directory\$" -- --help

# A display that is named but has no server behind it: our one line and status 1, none of Qt's.
extra=DISPLAY=:249
expect 1 "$err" '^sheetloom: cannot open a display'

extra=

# Pages to open, in a folder whose every file and byte is the same afterwards.
cd "$work" || exit 1
chmod 755 "$work"
cp "$fixtures/body-a-empty-b.htm" ours.htm
LC_ALL=C sed 's|<title>.*</title>|<title>x</title >|' ours.htm >title.htm
LC_ALL=C sed 's|^line-height:160%;font-family:[^;]*;|line-height:160%;font-family:Arial, Helvetica;|' \
  ours.htm >face.htm
head -c 500 ours.htm >cut.htm
tr -d '\r' <ours.htm >unix.htm
printf '<!DOCTYPE html>\r\n<html><body>hi</body></html>\r\n' >other.htm
LC_ALL=C sed 's/^a<br>/\xE3\x81\x82<br>/' ours.htm >utf8.htm
cp ours.htm locked.htm
chmod 000 locked.htm
mkdir folder.htm
mkfifo fifo.htm
snapshot() {
  find . -printf '%p %y %s %m %T@\n' | LC_ALL=C sort
  find . -type f -exec md5sum {} + | LC_ALL=C sort
}
before=$(snapshot)

not_ours="is not a page written by Sheetloom"
expect 1 "$err" '^sheetloom: cannot open a display' ours.htm
expect 2 "$err" "^sheetloom: cannot open 'missing.htm': No such file or directory\$" missing.htm
expect 2 "$err" "^sheetloom: 'folder.htm' is a folder, not a page\$" folder.htm
expect 2 "$err" "^sheetloom: 'fifo.htm' is not a regular file\$" fifo.htm
expect 2 "$err" "^sheetloom: 'other.htm' $not_ours: line 1 is not this program's\$" other.htm
expect 2 "$err" "^sheetloom: 'unix.htm' $not_ours: line 1 ends in a line feed without" unix.htm
expect 2 "$err" "^sheetloom: 'title.htm' $not_ours: line 5 is not the title as this" title.htm
expect 2 "$err" "^sheetloom: 'cut.htm' $not_ours: line .* the page is cut short\$" cut.htm
expect 2 "$err" "^sheetloom: 'utf8.htm' $not_ours: line 34 holds bytes that are not Shift_JIS" \
  utf8.htm
expect 2 "$err" "^sheetloom: '.*' $not_ours: line 1 is not this program's\$" "$sheetloom"
expect 2 "$err" "^sheetloom: unexpected argument 'title.htm'" ours.htm title.htm
# Read, but more than the window can hold: refused before the window shows.
expect 2 "$err" "^sheetloom: 'face.htm' cannot be edited here: the font face \"Arial, Helvetica\"" \
  -platform offscreen face.htm
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
  run_as_nobody() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
  # From a copy of the program: nobody may not reach the build.
  . "$here/e2e/nobody.sh"
  for_nobody "$copies" "$sheetloom"
  got=0
  run_as_nobody env -i PATH="$PATH" LANG=C.UTF-8 "$copies/${sheetloom##*/}" locked.htm \
    >"$out" 2>"$err" || got=$?
  if [ "$got" -eq 2 ] &&
    grep -qx "sheetloom: cannot open 'locked.htm': Permission denied" "$err"; then
    echo "ok: sheetloom locked.htm (as nobody) -> 2: $(cat "$err")"
  else
    echo "FAIL: sheetloom locked.htm (as nobody): status $got: $(cat "$err")"
    failures=$((failures + 1))
  fi
else
  echo "skip: an unreadable page needs root to run as nobody"
fi
if [ "$(snapshot)" != "$before" ]; then
  echo "FAIL: the folder changed"
  failures=$((failures + 1))
fi

# A file of 3 GB that begins as a page and goes on in NUL bytes (sparse, in a folder of its
# own): refused at its first NUL byte.
large=$(mktemp -d)
trap 'rm -f "$out" "$err"; rm -rf "$work" "$copies" "$large"' EXIT
LC_ALL=C sed '/^<div id="main"><br>/q' "$fixtures/default-page.htm" >"$large/large.htm"
truncate -s 3G "$large/large.htm"
expect 2 "$err" "^sheetloom: '.*large.htm' $not_ours: line 34 holds a NUL byte: not a text file\$" \
  "$large/large.htm"

[ "$failures" -eq 0 ] || exit 1
