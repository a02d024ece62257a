#!/usr/bin/env bash
# Configures and builds into build/ (or $ZQ_BUILD_DIR).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bdir=${ZQ_BUILD_DIR:-$root/build}
cmake -S "$root" -B "$bdir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$bdir" -j "$(nproc)"
