#!/bin/sh
# Runs a test program on a private X server (Xvfb, the xcb platform), where
# window activation and keyboard focus behave as on a desktop and programs
# started by the test get real key events through xdotool. Without Xvfb or
# xdotool the test fails under CI and is skipped elsewhere.
#   run_on_xvfb.sh [--tries N] TEST_PROGRAM [ARG...]
# Xvfb has no window manager: a window is activated some time after it is
# shown, and a test that sends keys before that finds no focus. With --tries a
# run that fails is tried again, up to N runs; each run is complete on its own.
tries=1
if [ "$1" = --tries ]; then
  tries=$2
  shift 2
fi
for tool in Xvfb xdotool; do
  if ! command -v $tool >/dev/null 2>&1; then
    echo "$tool is missing (scripts/setup.sh installs it)"
    case "${CI:-}" in ""|0|false) exit 77 ;; *) exit 1 ;; esac
  fi
done
# The server picks a free display itself and tells which (-displayfd): test
# programs started side by side never share one.
on_x() {
  dir=$(mktemp -d)
  Xvfb -displayfd 3 -screen 0 "${ZQ_XVFB_SCREEN:-1280x1024x24}" -nolisten tcp 3>"$dir/display" 2>"$dir/log" &
  server=$!
  i=0
  while [ ! -s "$dir/display" ] && [ $i -lt 200 ] && kill -0 $server 2>/dev/null; do
    sleep 0.05
    i=$((i + 1))
  done
  if [ ! -s "$dir/display" ]; then
    echo "the X server did not start:"
    cat "$dir/log"
    kill $server 2>/dev/null
    rm -rf "$dir"
    return 1
  fi
  DISPLAY=:$(cat "$dir/display") QT_QPA_PLATFORM=xcb "$@"
  rc=$?
  kill $server 2>/dev/null
  wait $server 2>/dev/null
  rm -rf "$dir"
  return $rc
}
rc=1
attempt=1
while [ "$attempt" -le "$tries" ]; do
  on_x "$@" && exit 0
  rc=$?
  [ "$tries" -gt 1 ] && echo "run $attempt on the X server failed with $rc"
  attempt=$((attempt + 1))
done
exit $rc
