#!/usr/bin/env bash
# Installs what is missing, builds, starts the private test servers and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
bdir=${ZQ_BUILD_DIR:-$root/build}
# The test servers keep their files apart from a developer's and start empty on
# every run: databases left by an earlier, interrupted run never leak in.
export ZQ_SERVER_DIR=${ZQ_SERVER_DIR:-/tmp/zq-test-servers}
cleanup() { [ -x "$root/scripts/servers.sh" ] && "$root/scripts/servers.sh" stop || true; }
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
# No number in a stored format may pass through the C library's locale.
"$root/scripts/check-locale.sh" "$bdir"
cd "$bdir"
# The whole suite runs twice: under the C locale, and under a Spanish desktop's,
# whose decimal comma every data path must stand (the test programs take the
# C library's locale from the environment at start-up, as the program does).
LC_ALL=C LANG=C ctest --output-on-failure -j "$(nproc)" --timeout 600 "$@"
LC_ALL=es_ES.UTF-8 LANG=es_ES.UTF-8 ctest --output-on-failure -j "$(nproc)" --timeout 600 "$@"
