#!/usr/bin/env bash
# Fails, naming file and line, where the code converts numbers through the C
# library's locale: the program runs with the user's (a Spanish desktop's
# decimal comma), so numbers in files, keys, SQL text and exports go through
# platform/rtl/NumberText only (printf to the console, which a person reads,
# may follow the locale). A line may carry "locale-free:" and a reason in a
# comment when it converts no floating number.
#   check-locale.sh [BUILD_DIR]   with a build folder's compile_commands.json,
#                                 also finds std::to_string of a floating value.
set -euo pipefail
root=${ZQ_CHECK_ROOT:-$(cd "$(dirname "$0")/.." && pwd)}
bdir=${1:-}
status=0
/usr/bin/python3 - "$root" <<'PY' || status=1
import os, re, sys

root = sys.argv[1]
skip_dirs = {"tests", ".git", "docs", "resources", "scripts", ".ci"}
allowed = {"platform/rtl/NumberText.cpp"}

conv = re.compile(r"\b(strtod|strtof|strtold|atof|stod|stof|stold|strtod_l|wcstod)\s*\(")
flt = re.compile(r"%[-+ #0]*(\d+|\*)?(\.(\d+|\*)?)?(hh|h|ll|l|L|q|j|z|t)?[fFgGeEaA]")
to_str = re.compile(r"std::to_string\s*\(([^()]*(\([^()]*\))?[^()]*)\)")
floaty = re.compile(r"\d\.\d|\bdouble\b|\bfloat\b|AsFloat|AsDouble|ToDouble|AsCurrency")
stream = re.compile(r"std::(o|i)?stringstream\s+(\w+)")
# printf to the console is what a person reads; into buffers and files, and
# every scanf, it is data.
to_data = re.compile(r"\b(snprintf|sprintf|vsnprintf|vsprintf|fprintf|vfprintf|sscanf|scanf|fscanf|FormatV?)\s*\(")
global_loc = re.compile(r"std::locale::global|std::locale\s*\(\s*\"\"\s*\)|\bput_money\b|\bget_money\b")


def strip(text, keep_strings):
    """The code without comments (and without the contents of its texts unless
    keep_strings); line numbers kept."""
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i)); i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("".join("\n" if ch == "\n" else " " for ch in text[i:j])); i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(text[i:j + 1] if keep_strings else c + " " * (j - i - 1) + text[j:j + 1]); i = j + 1
        else:
            out.append(c); i += 1
    return "".join(out)


def literals(line):
    return re.findall(r'"((?:[^"\\]|\\.)*)"', line)


found = 0
for top, dirs, files in os.walk(root):
    rel_top = os.path.relpath(top, root)
    first = rel_top.split(os.sep)[0]
    if first in skip_dirs or first.startswith("build"):
        dirs[:] = []
        continue
    for f in files:
        if not f.endswith((".cpp", ".h", ".c", ".hpp")):
            continue
        rel = os.path.normpath(os.path.join(rel_top, f))
        if rel in allowed:
            continue
        raw = open(os.path.join(top, f), encoding="latin-1").read()
        code = strip(raw, False)
        texts = strip(raw, True).split("\n")
        raw_lines = raw.split("\n")
        imbued = set(re.findall(r"(\w+)\.imbue\s*\(\s*std::locale::classic\(\)\s*\)", code))
        for no, line in enumerate(code.split("\n"), 1):
            if "locale-free:" in raw_lines[no - 1]:
                continue
            why = None
            if conv.search(line):
                why = "C library number conversion"
            elif any(flt.search(s) for s in literals(texts[no - 1])) and to_data.search(line):
                why = "printf/scanf floating conversion"
            elif any(floaty.search(m[0]) for m in to_str.findall(line)):
                why = "std::to_string of a floating value"
            elif global_loc.search(line):
                why = "the C++ global or user locale"
            else:
                m = stream.search(line)
                if m and m.group(2) not in imbued:
                    why = "string stream without an imbued classic locale"
            if why:
                print("%s:%d: %s: %s" % (rel, no, why, raw_lines[no - 1].strip()))
                found += 1
sys.exit(1 if found else 0)
PY

# std::to_string of a floating value, found by type: clang-query over the
# sources that call it, with the build's compile commands.
if [ -n "$bdir" ] && ! command -v clang-query >/dev/null 2>&1; then
  echo "clang-query is missing (package clang-tools): std::to_string of floating values not checked" >&2
  [ "${CI:-false}" != "false" ] && status=1
fi
if [ -n "$bdir" ] && [ -f "$bdir/compile_commands.json" ] && command -v clang-query >/dev/null 2>&1; then
  mapfile -t files < <(cd "$root" && grep -rl --include='*.cpp' 'to_string' . \
      | grep -v -e '^\./tests/' -e '^\./build' -e '^\./platform/rtl/NumberText.cpp$' | sed 's|^\./||')
  if [ ${#files[@]} -gt 0 ]; then
    out=$(cd "$root" && clang-query -p "$bdir" "${files[@]}" -c 'set output diag' \
        -c 'match callExpr(callee(functionDecl(hasName("::std::to_string"))), hasArgument(0, hasType(realFloatingPointType())))' \
        2>/dev/null | grep -E '^/.*: note: "root" binds here' || true)
    if [ -n "$out" ]; then
      echo "$out" | sed 's/: note: "root" binds here/: std::to_string of a floating value/'
      status=1
    fi
  fi
fi
[ $status -eq 0 ] || echo "Numbers converted through the C library's locale: use platform/rtl/NumberText.h" >&2
exit $status
