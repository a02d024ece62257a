#!/usr/bin/env bash
# The locale check fails, naming file and line, on each kind of conversion it
# guards against, passes a marked line and passes the project's own tree.
set -u
check="$(cd "$(dirname "$0")/../.." && pwd)/scripts/check-locale.sh"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/xbase"
fail=0
expect() {  # expect STATUS TEXT CODE...
  local want=$1 text=$2; shift 2
  printf '%s\n' "$@" > "$tree/xbase/Planted.cpp"
  out=$(ZQ_CHECK_ROOT="$tree" bash "$check" 2>&1); rc=$?
  if [ "$rc" -ne "$want" ] || ! grep -q -- "$text" <<<"$out"; then
    echo "FAILED: expected status $want and \"$text\" for:"; printf '  %s\n' "$@"; echo "got $rc: $out"; fail=1
  fi
}
expect 1 'xbase/Planted.cpp:2: C library number conversion' '// reads' 'double v = std::strtod(s, nullptr);'
expect 1 'xbase/Planted.cpp:1: C library number conversion' 'double v = atof(s);'
expect 1 'xbase/Planted.cpp:1: C library number conversion' 'double v = std::stod(s);'
expect 1 'xbase/Planted.cpp:1: printf/scanf floating' 'std::snprintf(b, sizeof b, "%.2f", v);'
expect 1 'xbase/Planted.cpp:1: printf/scanf floating' 'std::sscanf(t, "%d:%lf", &h, &s);'
expect 1 'xbase/Planted.cpp:1: std::to_string of a floating' 'return std::to_string(v.AsFloat());'
expect 1 'xbase/Planted.cpp:1: string stream without' 'std::ostringstream out;'
expect 1 'xbase/Planted.cpp:1: the C++ global' 'std::locale::global(std::locale(""));'
expect 0 '' 'std::ostringstream out;' 'out.imbue(std::locale::classic());'
expect 0 '' 'std::printf("%.2f s\n", t);  // console' 'std::snprintf(b, 9, "%d", n);'
expect 0 '' 'double v = std::strtod(s, nullptr);  // locale-free: reason given here'
expect 0 '' '// std::strtod(s) in a comment' 'const char* p = "strtod( in a text";'
out=$(bash "$check" 2>&1) || { echo "FAILED: the project's tree does not pass:"; echo "$out"; fail=1; }
exit $fail
