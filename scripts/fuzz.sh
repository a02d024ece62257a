#!/bin/sh
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) in build-fuzz and runs each on its seed corpus:
# the component-stream reader's, the formula compiler's, the listing reader's,
# the engine's, the readers of outbox spool files, received messages,
# keyboard macro files, RTF documents and help files, and the restore of
# backup sets.
#   scripts/fuzz.sh [seconds]        default 60 for each target
#   scripts/fuzz.sh 0                builds them and runs each over its seeds
#                                    once (what CI does)
#   scripts/fuzz.sh build            only builds them (CI does this beside
#                                    the tests, then runs "0")
# New inputs go to build-fuzz/corpus-NAME (the committed seeds stay as they
# are); crashes and hangs are written to build-fuzz/findings/NAME_*. Replay
# one with
#   build-fuzz/bin/NAME_fuzz <file>
# A target that does not build or that finds something does not stop the
# others; the exit status says whether any did.
# Only the reading units and the harnesses compile with clang: the rest of
# the libraries a target needs are the project's ordinary build's (build/, or
# $ZQ_BUILD_DIR), brought up to date first.
set -eu
seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZQ_FUZZ_BUILD_DIR:-$root/build-fuzz}
bdir=${ZQ_BUILD_DIR:-$root/build}
jobs=${JOBS:-$(nproc)}
targets="streams formula listing cb spool mime macros rtf help backup"

"$root/scripts/setup.sh"
if ! command -v clang++ >/dev/null 2>&1; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get install -y -qq --no-install-recommends clang libclang-rt-14-dev
fi

# The ordinary build's libraries the targets link: those of their replay
# programs.
replays=""
for target in $targets; do replays="$replays ${target}_fuzz_replay"; done
[ -f "$bdir/build.ninja" ] || cmake -S "$root" -B "$bdir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# shellcheck disable=SC2086
cmake --build "$bdir" -j"$jobs" --target $replays

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DZQ_FUZZ=ON -DZQ_FUZZ_PREBUILT="$bdir/lib" >/dev/null
# All at once first, so that the units build side by side; one by one after
# that only tells which does not build.
all=""
for target in $targets; do all="$all ${target}_fuzz"; done
# shellcheck disable=SC2086
cmake --build "$build" -j"$jobs" --target $all || true
[ "$seconds" = build ] && exit 0
mkdir -p "$build/findings"
# leaks of system libraries, not of the project's code, are not findings
export LSAN_OPTIONS="suppressions=$root/tests/fuzz/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
failed=""
for target in $targets; do
  if ! cmake --build "$build" --target "${target}_fuzz" -j"$jobs"; then
    echo "fuzz.sh: ${target}_fuzz did not build" >&2
    failed="$failed ${target}_fuzz"
    continue
  fi
  case $target in
    cb) extra="-max_len=262144 -dict=$root/tests/fuzz/cb_fuzz.dict" ;;
    backup) extra="-max_len=262144" ;;
    *) extra="-max_len=65536" ;;
  esac
  if [ "$seconds" -eq 0 ]; then
    # the seeds once each: -runs=0 ends after them
    limit="-runs=0"
  else
    limit="-max_total_time=$seconds"
  fi
  mkdir -p "$build/corpus-$target"
  # -timeout turns a hang into a finding; -rss_limit_mb one that eats memory.
  # shellcheck disable=SC2086
  if ! (cd "$build/findings" && "$build/bin/${target}_fuzz" "$build/corpus-$target" "$root/tests/data/fuzz/$target" \
    $limit -timeout=10 -rss_limit_mb=2048 $extra \
    -artifact_prefix="$build/findings/${target}_" -print_final_stats=1); then
    echo "fuzz.sh: ${target}_fuzz found a fault; see $build/findings/${target}_*" >&2
    failed="$failed ${target}_fuzz"
  fi
done
if [ -n "$failed" ]; then
  echo "fuzz.sh: failed:$failed" >&2
  exit 1
fi
