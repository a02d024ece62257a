#!/usr/bin/env bash
# scripts/check-layers.sh passes on the source tree, and on a small tree of
# its own fails, naming file and line, on each kind of include it forbids.
set -uo pipefail
root=${1:?source root}
check=$root/scripts/check-layers.sh
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

out=$(bash "$check" "$root" 2>&1) || fail "the source tree does not pass:"$'\n'"$out"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
put() {   # put TREE FILE LINE...
  local tree=$1 file=$2
  shift 2
  mkdir -p "$tree/$(dirname "$file")"
  printf '%s\n' "$@" >"$tree/$file"
}
base=$tmp/base
mkdir -p "$base/cmake" "$base/tests"
cp "$root/cmake/layers.txt" "$base/cmake/"
put "$base" platform/rtl/Base.h '#pragma once'
put "$base" core/Core.h '#pragma once' '#include "platform/rtl/Base.h"'
put "$base" core/windows/CoreF.h '#pragma once' '#include "core/Core.h"' '#include <QWidget>'
put "$base" expr/Expr.h '#pragma once' '#include "core/Core.h"'
put "$base" xbase/Table.h '#pragma once' '#include "core/Core.h"' '#include <QImage>'
put "$base" xbase/windows/TableF.h '#pragma once' '#include "core/windows/CoreF.h"' '#include "expr/Expr.h"'
put "$base" transfer/Run.h '#pragma once' '#include "xbase/Table.h"'
put "$base" apps/prog/main.cpp '#include "xbase/windows/TableF.h"' '#include "tests/Gen.h"' '#include <QApplication>'
put "$base" tests/Gen.h '#pragma once'
out=$(bash "$check" "$base" 2>&1) || fail "a tree that keeps the layers does not pass:"$'\n'"$out"

# file | planted line 2 | what the check must say about it
cases=(
  'core/Up.cpp|#include "transfer/Run.h"|core/Up.cpp:2: core (layer core) includes transfer of the higher layer transfer'
  'core/windows/Up.cpp|#include "xbase/windows/TableF.h"|core/windows/Up.cpp:2: core/windows (layer core-windows) includes xbase/windows of the higher layer shared-windows'
  'xbase/Logic.cpp|#include "core/windows/CoreF.h"|xbase/Logic.cpp:2: xbase is logic and includes the windows folder core/windows'
  'transfer/Logic.cpp|#include <QDialog>|transfer/Logic.cpp:2: transfer is logic and uses Qt'"'"'s widgets: <QDialog>'
  'listing/Logic.cpp|#include <QPrintDialog>|listing/Logic.cpp:2: listing is logic and uses Qt'"'"'s widgets: <QPrintDialog>'
  'xbase/Peer.cpp|#include "expr/Expr.h"|xbase/Peer.cpp:2: xbase includes its peer expr of the same layer data'
  'core/Test.cpp|#include "tests/Gen.h"|core/Test.cpp:2: core includes "tests/Gen.h" from tests/, which only the top layer may'
  'newfolder/Unit.cpp|#include "core/Core.h"|newfolder/Unit.cpp: a source file in no folder of the layer table'
)
for c in "${cases[@]}"; do
  IFS='|' read -r file line expected <<<"$c"
  tree=$tmp/case
  rm -rf "$tree"
  cp -r "$base" "$tree"
  put "$tree" "$file" '// planted' "$line"
  out=$(bash "$check" "$tree" 2>&1)
  status=$?
  [ "$status" -eq 1 ] || fail "$file with '$line': exit $status, not 1"
  grep -qF -- "$expected" <<<"$out" || fail "$file with '$line': no '$expected' in:"$'\n'"$out"
done

# The table names no folder twice.
tree=$tmp/case
rm -rf "$tree"
cp -r "$base" "$tree"
echo 'again core' >>"$tree/cmake/layers.txt"
out=$(bash "$check" "$tree" 2>&1)
[ $? -ne 0 ] && grep -qF 'core is named twice' <<<"$out" || fail "a folder named twice in the table passes:"$'\n'"$out"

[ "$failures" -eq 0 ] && echo "check-layers: all cases hold"
exit $((failures > 0))
