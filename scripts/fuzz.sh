#!/bin/sh
# Builds the engine's fuzz target with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) in build-fuzz and runs it on the seed corpus.
# The stream reader's, the formula compiler's and the listing reader's
# targets run before it.
#   scripts/fuzz.sh [seconds]        default 60
# New inputs go to build-fuzz/corpus (the committed seeds stay as they are);
# crashes and hangs are written to build-fuzz/findings/. Replay one with
#   build-fuzz/bin/cb_fuzz <file>
set -eu
seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"
jobs=${JOBS:-4}

"$root/scripts/setup.sh"
if ! command -v clang++ >/dev/null 2>&1; then
  apt-get install -y -qq --no-install-recommends clang libclang-rt-14-dev
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DZQ_FUZZ=ON >/dev/null
# The component-stream reader, the report formula compiler and the listing
# reader first, each for the same time; their findings are named streams_*,
# formula_* and listing_*.
cmake --build "$build" --target streams_fuzz formula_fuzz listing_fuzz -j"$jobs"
mkdir -p "$build/findings"
for target in streams formula listing; do
  mkdir -p "$build/corpus-$target"
  (cd "$build/findings" && "$build/bin/${target}_fuzz" "$build/corpus-$target" "$root/tests/data/fuzz/${target}" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -artifact_prefix="$build/findings/${target}_" -print_final_stats=1)
done

cmake --build "$build" --target cb_fuzz -j"$jobs"

mkdir -p "$build/corpus" "$build/findings"
cd "$build/findings"
# -timeout turns a hang into a finding; -rss_limit_mb one that eats memory.
exec "$build/bin/cb_fuzz" "$build/corpus" "$root/tests/data/fuzz/cb" \
  -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=262144 -dict="$root/tests/fuzz/cb_fuzz.dict" \
  -artifact_prefix="$build/findings/" -print_final_stats=1
