#!/bin/sh
# Runs a test program on a private X server (Xvfb, the xcb platform), where
# window activation and keyboard focus behave as on a desktop and programs
# started by the test get real key events through xdotool. Without Xvfb or
# xdotool the test fails.
#   run_on_xvfb.sh [--tries N] [--wm] TEST_PROGRAM [ARG...]
# Xvfb has no window manager: a window is activated some time after it is
# shown, and a test that sends keys before that finds no focus. With --tries a
# run that fails is tried again, up to N runs; each run is complete on its own.
# With --wm (or ZQ_WINDOW_MANAGER naming one) a window manager (openbox by
# default) manages the server's windows first, as on a person's desktop.
tries=1
wm=${ZQ_WINDOW_MANAGER:-}
while :; do
  case "$1" in
    --tries) tries=$2; shift 2 ;;
    --wm) wm=${wm:-openbox}; shift ;;
    *) break ;;
  esac
done
# Listing a program's tests needs no X server.
for arg in "$@"; do
  [ "$arg" = --gtest_list_tests ] && exec "$@"
done
tools="Xvfb xdotool"
[ -n "$wm" ] && tools="$tools xprop $wm"
for tool in $tools; do
  if ! command -v $tool >/dev/null 2>&1; then
    echo "$tool is missing (scripts/setup.sh installs it)"
    exit 1
  fi
done
# The server picks a free display itself and tells which (-displayfd): test
# programs started side by side never share one.
on_x() {
  dir=$(mktemp -d)
  # -noreset: what a test sets on the server (a keyboard option) stays when its
  # tool disconnects, as on a desktop.
  Xvfb -displayfd 3 -screen 0 "${ZQ_XVFB_SCREEN:-1280x1024x24}" -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/log" &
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
  display=:$(cat "$dir/display")
  manager=
  if [ -n "$wm" ]; then
    DISPLAY=$display $wm >"$dir/wm.log" 2>&1 &
    manager=$!
    # Managing once it names its check window on the root window.
    i=0
    while ! DISPLAY=$display xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' &&
          [ $i -lt 200 ] && kill -0 $manager 2>/dev/null; do
      sleep 0.05
      i=$((i + 1))
    done
    if ! kill -0 $manager 2>/dev/null; then
      echo "the window manager $wm did not start:"
      cat "$dir/wm.log"
      kill $server 2>/dev/null
      rm -rf "$dir"
      return 1
    fi
  fi
  DISPLAY=$display QT_QPA_PLATFORM=xcb "$@"
  rc=$?
  [ -n "$manager" ] && kill $manager 2>/dev/null && wait $manager 2>/dev/null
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
