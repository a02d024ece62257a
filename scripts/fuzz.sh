#!/bin/sh
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) in build-fuzz and runs each on its seed corpus:
# the component-stream reader's, the formula compiler's, the listing reader's
# and the engine's.
#   scripts/fuzz.sh [seconds]        default 60 for each target
#   scripts/fuzz.sh 0                builds them and runs each over its seeds
#                                    once (what CI does)
# New inputs go to build-fuzz/corpus-NAME (the committed seeds stay as they
# are); crashes and hangs are written to build-fuzz/findings/NAME_*. Replay
# one with
#   build-fuzz/bin/NAME_fuzz <file>
# A target that does not build or that finds something does not stop the
# others; the exit status says whether any did.
set -eu
seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZQ_FUZZ_BUILD_DIR:-$root/build-fuzz}
jobs=${JOBS:-4}

"$root/scripts/setup.sh"
if ! command -v clang++ >/dev/null 2>&1; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get install -y -qq --no-install-recommends clang libclang-rt-14-dev
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DZQ_FUZZ=ON >/dev/null
mkdir -p "$build/findings"
failed=""
for target in streams formula listing cb; do
  if ! cmake --build "$build" --target "${target}_fuzz" -j"$jobs"; then
    echo "fuzz.sh: ${target}_fuzz did not build" >&2
    failed="$failed ${target}_fuzz"
    continue
  fi
  case $target in
    cb) extra="-max_len=262144 -dict=$root/tests/fuzz/cb_fuzz.dict" ;;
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
