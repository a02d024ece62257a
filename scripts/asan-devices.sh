#!/bin/sh
# Builds the point-of-sale device tests with AddressSanitizer in build-asan
# and runs them: the port readers of the scale and the barcode reader, let go
# of their ports before the ports close and handed the new ones on a set-up
# again, with the main thread writing to the same ports (the raw print
# queue test, which needs the print server and no thread, is left out).
#   scripts/asan-devices.sh     builds and runs them (an error fails the run)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZQ_ASAN_BUILD_DIR:-$root/build-asan}
jobs=${JOBS:-3}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="-fsanitize=address -fno-omit-frame-pointer" \
  -DCMAKE_CXX_FLAGS="-fsanitize=address -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address" >/dev/null
cmake --build "$build" --target test_shell test_win -j"$jobs"
# Qt and the engine library keep what they allocate until the process ends.
export ASAN_OPTIONS="halt_on_error=1 detect_leaks=0"
export QT_QPA_PLATFORM=offscreen
status=0
"$build/bin/test_win" --gtest_filter='DevicePorts.*' || status=1
"$build/bin/test_shell" --gtest_filter='PosDevices.*:DeviceEscapes.*:-PosDevices.APrinter*' --gtest_repeat=3 || status=1
exit $status
