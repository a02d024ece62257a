#!/bin/sh
# Builds the preview's page, cache, hint and thumbnail tests with
# ThreadSanitizer in build-tsan and runs them: the worker that produces pages
# ahead and paints their thumbnails while the main thread reads pages, pages
# back, searches, answers prompts and shows record hints from the caches.
#   scripts/tsan.sh            builds and runs them (a race fails the run)
#   JOBS=N scripts/tsan.sh     compiles with N jobs (default 3)
# Only the two test programs and the libraries under them are built (not the
# whole project): a first build takes about twenty minutes on two cores,
# later ones only what changed.
# Qt's own libraries are not instrumented: scripts/tsan.supp names the
# reports that come from inside them alone.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZQ_TSAN_BUILD_DIR:-$root/build-tsan}
jobs=${JOBS:-3}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="-fsanitize=thread" -DCMAKE_CXX_FLAGS="-fsanitize=thread" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=thread" >/dev/null
cmake --build "$build" --target test_preview_tsan test_previewwin_tsan -j"$jobs"
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/scripts/tsan.supp"
export QT_QPA_PLATFORM=offscreen
status=0
"$build/bin/test_preview_tsan" \
  --gtest_filter='PreviewCache.*:PreviewMarkers.*:PreviewRun.*:PreviewHints.*' || status=1
"$build/bin/test_previewwin_tsan" \
  --gtest_filter='PreviewWindow.Thumbnails*:PreviewWindow.Prompts*:PreviewWindow.KeysPage*:PreviewWindow.ANearlyFull*:PreviewWindow.F7*:PreviewWindow.OutboxListing*' \
  || status=1
exit $status
