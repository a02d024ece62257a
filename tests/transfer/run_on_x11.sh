#!/bin/sh
# Runs the transfer's window tests on a real X server (Xvfb, the xcb
# platform), with real key and mouse events, where window activation and
# keyboard focus behave as on a desktop. Without xvfb-run the test fails
# under CI and is skipped elsewhere.
if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "xvfb-run is missing (install xvfb and xauth)"
  [ "$CI" = "true" ] && exit 1
  exit 77
fi
# Xvfb has no window manager: a window is activated some time after it is
# shown. A run that fails is tried again (three runs at most).
filter='Engines/InteractiveTransfer.*:CatalanWindows.*:MigrationWindows.*'
rc=1
for attempt in 1 2 3; do
  xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb "$1" --gtest_filter="$filter" && exit 0
  rc=$?
  echo "run $attempt on the X server failed with $rc"
done
exit $rc
