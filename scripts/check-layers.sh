#!/usr/bin/env bash
# Holds every #include of the source code (tests apart) to the layer table in
# cmake/layers.txt: an include that points to a higher layer or to a peer of
# the same layer, logic that includes a windows/ folder or uses Qt's widgets,
# and a source file outside the table's folders each fail, named by file and
# line. Usage: check-layers.sh [SOURCE_ROOT] (default: this checkout).
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
root=$(cd "$root" && pwd)
table=$root/cmake/layers.txt
[ -f "$table" ] || { echo "check-layers: no layer table $table" >&2; exit 2; }

# The names of Qt's widget classes, from the headers of the Qt in use: those of
# QtWidgets and the print dialogs of QtPrintSupport (QPrinter itself paints).
qt_dir=${ZQ_QT_INCLUDE_DIR:-}
if [ -z "$qt_dir" ]; then
  for d in /usr/include/x86_64-linux-gnu/qt6 /usr/include/aarch64-linux-gnu/qt6 /usr/include/qt6; do
    [ -d "$d/QtWidgets" ] && { qt_dir=$d; break; }
  done
fi
widgets=$(mktemp)
trap 'rm -f "$widgets"' EXIT
if [ -n "$qt_dir" ] && [ -d "$qt_dir/QtWidgets" ]; then
  ls "$qt_dir/QtWidgets" | grep -E '^Q[A-Z][A-Za-z0-9]*$' >"$widgets" || true
  ls "$qt_dir/QtPrintSupport" 2>/dev/null | grep -E '^Q(Abstract)?(Print|PageSetup|PrintPreview)[A-Za-z]*(Dialog|Widget)$' >>"$widgets" || true
elif [ "${ZQ_LAYERS_REQUIRE_QT:-0}" = 1 ]; then
  echo "check-layers: Qt's widget headers not found (set ZQ_QT_INCLUDE_DIR)" >&2
  exit 2
else
  echo "check-layers: Qt's widget headers not found; the use of widgets in logic is not checked" >&2
fi

# Every source file under the top folders, build trees, tests and CMake's
# helpers apart.
files=()
for top in "$root"/*/; do
  top=${top%/}
  name=${top##*/}
  case $name in tests | cmake | docs | resources | scripts) continue ;; esac
  [ -f "$top/CMakeCache.txt" ] && continue
  while IFS= read -r -d '' f; do files+=("${f#"$root"/}"); done \
    < <(find "$top" \( -name '*.h' -o -name '*.hpp' -o -name '*.c' -o -name '*.cpp' \) -type f -print0 | sort -z)
done
tops=$(cd "$root" && for d in */; do [ -f "$d/CMakeCache.txt" ] || echo "${d%/}"; done)

{
  printf '%s\n' "${files[@]}" | sed 's/^/F\t/'
  echo "$tops" | sed 's/^/D\t/'
  sed 's/^/W\t/' "$widgets"
  [ ${#files[@]} -eq 0 ] || (cd "$root" && grep -nH -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' "${files[@]}" || true) |
    sed 's/^/I\t/'
} | awk -F'\t' -v table="$table" '
function folderof(path,   best, f) {
  best = ""
  for (f in rank)
    if ((path == f || index(path, f "/") == 1) && length(f) > length(best)) best = f
  return best
}
function windows(f) { return f ~ /(^|\/)windows$/ }
# The programs at the top may use windows as they please.
function mayshow(f) { return windows(f) || rank[f] == n }
function fail(msg) { print msg; bad = 1 }
BEGIN {
  n = 0
  while ((getline line < table) > 0) {
    sub(/#.*/, "", line)
    gsub(/^[ \t]+|[ \t]+$/, "", line)
    k = split(line, w, /[ \t]+/)
    if (k < 2) continue
    n++
    layername[n] = w[1]
    for (i = 2; i <= k; i++) {
      if (w[i] in rank) { print table ": " w[i] " is named twice"; bad = 1 }
      rank[w[i]] = n
    }
  }
  if (n == 0) { print table ": no layers"; exit 2 }
}
$1 == "F" {
  if (folderof($2) == "") fail($2 ": a source file in no folder of the layer table")
  next
}
$1 == "D" { dirs[$2] = 1; next }
$1 == "W" { widget[$2] = 1; next }
$1 == "I" {
  # file:line:text (file names hold no colon)
  rest = $0; sub(/^I\t/, "", rest)
  file = rest; sub(/:.*/, "", file)
  rest = substr(rest, length(file) + 2)
  lineno = rest; sub(/:.*/, "", lineno)
  text = substr(rest, length(lineno) + 2)
  from = folderof(file)
  if (from == "") next
  where = file ":" lineno ": " from
  if (match(text, /[<"][^>"]+[>"]/) == 0) next
  target = substr(text, RSTART + 1, RLENGTH - 2)
  angle = substr(text, RSTART, 1) == "<"
  if (angle && !mayshow(from) && (target in widget)) {
    fail(where " is logic and uses Qt'\''s widgets: <" target ">")
    next
  }
  if (index(target, "/") == 0) next
  first = substr(target, 1, index(target, "/") - 1)
  if (!(first in dirs)) next
  if (first == "tests") {
    if (rank[from] != n) fail(where " includes \"" target "\" from tests/, which only the top layer may")
    next
  }
  to = folderof(target)
  if (to == "") { fail(where " includes \"" target "\" of a folder the layer table does not name"); next }
  if (to == from) next
  if (windows(to) && !mayshow(from)) fail(where " is logic and includes the windows folder " to ": \"" target "\"")
  else if (rank[to] > rank[from])
    fail(where " (layer " layername[rank[from]] ") includes " to " of the higher layer " layername[rank[to]] ": \"" target "\"")
  else if (rank[to] == rank[from])
    fail(where " includes its peer " to " of the same layer " layername[rank[to]] ": \"" target "\"")
  next
}
END { exit bad ? 1 : 0 }
' && status=0 || status=$?
if [ "$status" -ne 0 ]; then
  echo "check-layers: includes against the layers of cmake/layers.txt (see docs/ARCHITECTURE.md)" >&2
fi
exit "$status"
