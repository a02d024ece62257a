#!/bin/sh
# Runs a test program on a private X server (Xvfb, the xcb platform), where
# programs started by the test get real key events through xdotool. Without
# xvfb-run or xdotool the test fails under CI and is skipped elsewhere.
#   run_on_xvfb.sh TEST_PROGRAM [ARG...]
for tool in xvfb-run xdotool; do
  if ! command -v $tool >/dev/null 2>&1; then
    echo "$tool is missing (scripts/setup.sh installs it)"
    case "${CI:-}" in ""|0|false) exit 77 ;; *) exit 1 ;; esac
  fi
done
exec xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb "$@"
