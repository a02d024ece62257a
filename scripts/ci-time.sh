#!/usr/bin/env bash
# Times what CI runs: .ci/run on a clean clone of HEAD, pinned to the given
# processors (two by default, as the smallest machine CI may have), with a
# compiler cache of its own that starts empty, and private servers on ports
# of their own, so that a developer's own build, cache and servers stay
# out of it. Prints the minutes of each step (the build, each test pass, the
# fuzz step) and of the whole run.
#   scripts/ci-time.sh [CPUS]        CPUS as taskset takes them: 0,1 (default), 0-7
# The clone, its log and its cache are left in $ZQ_CI_TIME_DIR (default
# /tmp/zq-ci-time) for a look afterwards; the next run starts them anew.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cpus=${1:-0,1}
work=${ZQ_CI_TIME_DIR:-/tmp/zq-ci-time}
rm -rf "$work"
mkdir -p "$work"
git clone -q "$root" "$work/src"
log=$work/log
start=$(date +%s)
set +e
(
  cd "$work/src"
  export CCACHE_DIR=$work/ccache
  export ZQ_SERVER_DIR=$work/servers
  # ports of its own: the developer's test servers may be running
  export ZQ_FB_PORT=25165 ZQ_MY_PORT=25306 ZQ_CUPS_PORT=25631 ZQ_SMTP_PORT=25025 ZQ_SUBMISSION_PORT=25587 \
         ZQ_SMTPS_PORT=25465 ZQ_IMAP_PORT=25143 ZQ_IMAPS_PORT=25993 ZQ_POP3_PORT=25110 ZQ_POP3S_PORT=25995
  export CI=1
  taskset -c "$cpus" bash .ci/run
) >"$log" 2>&1
rc=$?
set -e
end=$(date +%s)
echo "ci-time.sh: .ci/run on $(git -C "$root" rev-parse --short HEAD), processors $cpus, exit code $rc"
grep '^== ci step' "$log" || true
awk -v s="$((end - start))" 'BEGIN { printf "whole run: %.1f minutes\n", s / 60 }'
echo "log: $log"
exit $rc
