#!/usr/bin/env bash
# The logic's libraries need nothing that only a library of the windows or
# Qt's widgets defines: every symbol a logic library leaves undefined is looked
# up among the windows' and the widgets' definitions.
# Usage: logic-links-test.sh --widgets LIBQT6WIDGETS --logic LIB... --windows LIB...
set -uo pipefail
mode= widgets= logic=() windows=()
for a in "$@"; do
  case $a in
  --logic) mode=logic ;;
  --windows) mode=windows ;;
  --widgets) mode=widgets ;;
  *) case $mode in logic) logic+=("$a") ;; windows) windows+=("$a") ;; widgets) widgets=$a ;; esac ;;
  esac
done
[ ${#logic[@]} -gt 0 ] && [ ${#windows[@]} -gt 0 ] && [ -f "$widgets" ] || { echo "usage: $0 --widgets LIB --logic LIB... --windows LIB..."; exit 2; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
defined() { nm -C --defined-only "$@" 2>/dev/null | sed -nE 's/^[0-9a-f]+ [A-TV-Za-tv-z] //p' | sort -u; }
defined "${logic[@]}" >"$tmp/logic"
defined "${windows[@]}" | comm -23 - "$tmp/logic" >"$tmp/windows"
nm -D -C --defined-only "$widgets" 2>/dev/null | sed -nE 's/^[0-9a-f]+ [A-TV-Za-tv-z] //p' | sed 's/@.*//' | sort -u >"$tmp/widgets"
[ -s "$tmp/windows" ] && [ -s "$tmp/widgets" ] || { echo "FAIL: no symbols read (nm missing?)"; exit 1; }
failures=0
for lib in "${logic[@]}"; do
  nm -C -u "$lib" 2>/dev/null | sed -E 's/^ *U //' | sed 's/@.*//' | sort -u >"$tmp/undefined"
  for kind in windows widgets; do
    comm -12 "$tmp/undefined" "$tmp/$kind" >"$tmp/found"
    if [ -s "$tmp/found" ]; then
      echo "FAIL: ${lib##*/} needs what only the $kind define:"
      sed 's/^/  /' "$tmp/found" | head -20
      failures=$((failures + 1))
    fi
  done
done
[ "$failures" -eq 0 ] && echo "logic libraries: ${#logic[@]}, none needs the windows (${#windows[@]} libraries) or Qt's widgets"
exit $((failures > 0))
