#!/bin/sh
# Runs a command on a private X server of its own. Xvfb picks a free display number itself
# (-displayfd), so tests started side by side never race for one. It never resets: by default
# an X server starts over when its last client leaves, and refuses a client that connects then,
# as a test's next run of the program does right after the last one ended.
# Usage: xvfb.sh COMMAND [ARGUMENT...]
set -u
dir=$(mktemp -d)
# A sanitizer build opens the display through system libraries with reports of their own. The
# suppressions are read from a copy that any user can read: a test may run its program as
# another user, who may not reach the checkout.
if [ -n "${ASAN_OPTIONS+set}" ]; then
  chmod 755 "$dir"
  cp "$(dirname "$0")/asan.supp" "$dir/asan.supp"
  chmod 644 "$dir/asan.supp"
  ASAN_OPTIONS="$ASAN_OPTIONS:suppressions=$dir/asan.supp"
  export ASAN_OPTIONS
fi
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/log" &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$dir"' EXIT
tries=100
while [ ! -s "$dir/display" ] && [ "$tries" -gt 0 ]; do
  sleep 0.1
  tries=$((tries - 1))
done
if [ ! -s "$dir/display" ]; then
  echo "xvfb.sh: Xvfb did not start" >&2
  cat "$dir/log" >&2
  exit 1
fi
DISPLAY=:$(head -n 1 "$dir/display")
export DISPLAY
"$@"
status=$?
# A failure may come from the server itself: what it said is shown, and whether it still ran.
if [ "$status" -ne 0 ]; then
  kill -0 "$server" 2>/dev/null || echo "xvfb.sh: the X server on $DISPLAY had ended" >&2
  [ -s "$dir/log" ] && sed "s/^/  Xvfb $DISPLAY: /" "$dir/log" >&2
fi
exit "$status"
