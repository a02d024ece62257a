#!/usr/bin/env bash
# Installs what is missing, builds, starts the private test servers and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# Each step says how long it took (scripts/ci-time.sh collects these lines).
step_start=$(date +%s)
step_done() {
  local now
  now=$(date +%s)
  awk -v n="$1" -v s="$((now - step_start))" 'BEGIN { printf "== ci step %s: %.1f minutes\n", n, s / 60 }'
  step_start=$now
}
"$root/scripts/setup.sh"
step_done setup
"$root/scripts/build.sh"
step_done build
bdir=${ZQ_BUILD_DIR:-$root/build}
# CI builds the fuzz targets while the tests run (most of them wait on a
# server or a window), at a lower priority; .ci/run runs them afterwards.
fuzz_pid=
if [ -n "${ZQ_FUZZ_BESIDE_TESTS:-}" ]; then
  nice -n 10 bash "$root/scripts/fuzz.sh" build >"$bdir/fuzz-build.log" 2>&1 &
  fuzz_pid=$!
fi
# The test servers keep their files apart from a developer's and start empty on
# every run: databases left by an earlier, interrupted run never leak in.
export ZQ_SERVER_DIR=${ZQ_SERVER_DIR:-/tmp/zq-test-servers}
cleanup() {
  # (an if: a failed kill of a build already done must not be the exit status)
  if [ -n "${fuzz_pid:-}" ]; then kill "$fuzz_pid" 2>/dev/null || true; fi
  [ -x "$root/scripts/servers.sh" ] && "$root/scripts/servers.sh" stop || true
}
trap cleanup EXIT
if [ -x "$root/scripts/servers.sh" ]; then
  "$root/scripts/servers.sh" stop || true
  rm -rf "$ZQ_SERVER_DIR"
  # A test run by hand from a build folder starts servers in the default
  # folder; on this run's ports they are the project's own and give way. A
  # port held by any other server still stops the run at the start below.
  if [ "$ZQ_SERVER_DIR" != /tmp/zq-servers ] && [ -d /tmp/zq-servers ]; then
    ZQ_SERVER_DIR=/tmp/zq-servers "$root/scripts/servers.sh" free-ports
  fi
  # prints the export lines that tell the tests where the servers listen
  server_env=$("$root/scripts/servers.sh" start)
  eval "$server_env"
  # the print server with its PDF printer, for the printing tests
  server_env=$("$root/scripts/servers.sh" start cups)
  eval "$server_env"
  # the mail servers (SMTP, IMAP and POP3), for the correspondence tests
  server_env=$("$root/scripts/servers.sh" start mail)
  eval "$server_env"
fi
step_done servers
# No number in a stored format may pass through the C library's locale.
"$root/scripts/check-locale.sh" "$bdir"
cd "$bdir"
# Every test runs twice in this one run: under the C locale and under a
# Spanish desktop's (NAME.es_ES), whose decimal comma every data path must
# stand; each test sets LC_ALL itself (cmake/Project.cmake). Most tests wait
# on a server, an X server or a program they drive, so more of them run at
# once than there are processors (ZQ_TEST_JOBS to choose).
jobs=${ZQ_TEST_JOBS:-$(( $(nproc) * 3 ))}
# A first run knows no test's length: it starts from the lengths of the long
# ones as measured (tests/ctest-costs.txt), so that they do not start last
# and leave the run waiting on them alone; CTest keeps its own afterwards.
if [ ! -s Testing/Temporary/CTestCostData.txt ]; then
  mkdir -p Testing/Temporary
  cp "$root/tests/ctest-costs.txt" Testing/Temporary/CTestCostData.txt
fi
LC_ALL=C LANG=C ctest --output-on-failure -j "$jobs" --timeout 600 "$@"
step_done tests
if [ -n "$fuzz_pid" ]; then
  # its failures show in the fuzz step, which builds what is left
  wait "$fuzz_pid" || true
  step_done "fuzz build beside the tests (after them)"
fi
