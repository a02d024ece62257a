#!/usr/bin/env bash
# Points the #include lines of every source and test file at headers that
# moved. The moves come as OLD NEW pairs of header paths on the command line,
# or with --since REV from the headers git sees renamed between REV and the
# work tree (run it again after a merge that brought include lines written
# against the old places). Prints each file it changes.
#   rewrite-includes.sh core/ZQ7DLGF.h core/windows/ZQ7DLGF.h ...
#   rewrite-includes.sh --since aeea5c4
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
pairs=()
if [ "${1:-}" = --since ]; then
  [ -n "${2:-}" ] || { echo "usage: $0 --since REV | OLD NEW ..." >&2; exit 2; }
  while read -r status old new; do
    case $status in R*) ;; *) continue ;; esac
    case $old in *.h) pairs+=("$old" "$new") ;; esac
  done < <(git diff -M --name-status --diff-filter=R "$2" --)
else
  [ $(($# % 2)) -eq 0 ] && [ $# -gt 0 ] || { echo "usage: $0 --since REV | OLD NEW ..." >&2; exit 2; }
  pairs=("$@")
fi
[ ${#pairs[@]} -gt 0 ] || exit 0
script=
patterns=$(mktemp)
trap 'rm -f "$patterns"' EXIT
for ((i = 0; i < ${#pairs[@]}; i += 2)); do
  old=${pairs[i]} new=${pairs[i + 1]}
  script+="s|^\\([[:space:]]*#[[:space:]]*include[[:space:]]*[\"<]\\)${old//./\\.}\\([\">]\\)|\\1${new}\\2|;"
  printf '"%s"\n<%s>\n' "$old" "$old" >>"$patterns"
done
# Only the files that name an old place are read again.
files=$(git ls-files -z -co --exclude-standard -- '*.h' '*.hpp' '*.c' '*.cpp' |
  xargs -0 -r grep -lF -f "$patterns" -- || true)
while IFS= read -r f; do
  [ -n "$f" ] || continue
  if ! sed "$script" "$f" | cmp -s - "$f"; then
    sed -i "$script" "$f"
    echo "$f"
  fi
done <<<"$files"
