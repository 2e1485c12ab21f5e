#!/bin/sh
# The real program's command line, in an environment with no window system at all:
# --help and --version answer without a display, a stray argument is refused with status 2,
# a lone -- ends the options, and starting the window without a display, or with one that
# cannot be reached, ends with one line and status 1, never a core.
# Usage: command_line.sh SHEETLOOM VERSION
set -u
sheetloom=$1
# The version record's file version, as the build sets it; its dots match only dots.
version=$(printf '%s' "$2" | sed 's/[.]/\\./g')
failures=0
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT

# Runs the program with no DISPLAY, no Wayland socket and no chosen platform (plus $extra).
extra=
run() {
  env -i PATH="$PATH" HOME=/nonexistent XDG_RUNTIME_DIR=/nonexistent $extra \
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
expect 2 "$err" "^sheetloom: unexpected argument 'page.htm'" page.htm
expect 2 "$err" "^sheetloom: unknown option '--bogus'" --bogus
expect 1 "$err" '^sheetloom: cannot open a display'
expect 1 "$err" '^sheetloom: cannot open a display' -style fusion
expect 1 "$err" '^sheetloom: cannot open a display' --
expect 2 "$err" "^sheetloom: unexpected argument '--help'" -- --help

# A display that is named but has no server behind it: our one line and status 1, none of Qt's.
extra=DISPLAY=:249
expect 1 "$err" '^sheetloom: cannot open a display'

[ "$failures" -eq 0 ] || exit 1
