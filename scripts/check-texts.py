#!/usr/bin/python3
"""Checks the numbered texts the code asks for against the text catalogues.

  check-texts.py [--list] [ROOT]

Fails (status 1), naming file and line, on
- a number given twice in one catalogue, or in one catalogue only;
- a text number the code asks for that is missing from either catalogue
  (resources/texts/TRVLNG01.txt Spanish, TRVLNG02.txt Catalan) or empty there;
- a number given two different uses: a place in the code whose own wording
  of it (the default it falls back on) says something else than the Spanish
  catalogue's text of that number (they share no word).

How the code asks for a text:
- the text functions (CaptionTextOr, DllText, DllFormat, ShowMessageByNumber,
  the language object's Text, CaptionText, HintText, TextParts ...) with a
  literal number;
- every helper, function or lambda, that hands one of its integer parameters
  on to a text function (found here, file by file, to a fixed point), called
  with a literal number;
- a component's Tag (the windows take their captions from it);
- the tables a text lookup falls back on ({N, "text"}, case N: return
  "text"), and numbers a range-for hands to a text function;
- tables a comment marks with "text numbers: N ..." (the next initializer
  "= {{...}, ...}" after it; field N, counted from 0, of each entry is a text
  number, e.g. a toolbar's entries).
A line whose comment says "not a text number" is left out.
--list prints every number found with its first place instead of checking.
"""
import bisect
import os
import re
import unicodedata
import sys

ROOT = os.path.abspath(sys.argv[-1] if len(sys.argv) > 1 and not sys.argv[-1].startswith("--")
                       else os.environ.get("ZQ_CHECK_ROOT", os.path.join(os.path.dirname(__file__), "..")))
LIST = "--list" in sys.argv
SKIP_TOP = {"build", "tests", "bench", "resources", "docs", "scripts", "cmake", ".git", ".ci"}

# Text functions that take a text number as their argument at this position
# (the message and the caption of a message box by number).
BASE = {
    "CaptionTextOr": 0, "DllText": 1, "DllHintText": 1, "DllFormat": 1, "ShowMessageByNumber": (0, 4),
    "InterfaceHintText": 0,
}
INT_TYPES = re.compile(r"^(const\s+)?(unsigned|signed|int|short|long|uint8_t|uint16_t|uint32_t|int16_t|int32_t|"
                       r"int64_t|size_t|Word|Integer|Cardinal|SmallInt)(\s+(int|long))?\s*&?\s*(\w+)\s*(=.*)?$")
KEYWORDS = {"if", "for", "while", "switch", "catch", "return", "sizeof", "defined", "alignof", "decltype",
            "static_assert", "do", "else", "new", "delete"}


LEXEMES = re.compile(r"//[^\n]*|/\*.*?(?:\*/|\Z)|(?<![\w])R\"([^(\s]*)\(.*?\)\1\"|\"(?:\\.|[^\"\\\n])*\"|'(?:\\.|[^'\\\n])*'",
                     re.S)


def strip(src):
    """Blanks comments and string/char literals (keeping line breaks and
    length); returns the blanked code, the literals by start offset and the
    comment text of each line."""
    out = []
    strings = {}
    comments = {}
    last = 0
    line = 1
    for m in LEXEMES.finditer(src):
        out.append(src[last:m.start()])
        line += src.count("\n", last, m.start())
        t = m.group(0)
        if t.startswith("//") or t.startswith("/*"):
            if t.startswith("//"):
                comments[line] = comments.get(line, "") + t
            out.append(re.sub(r"[^\n]", " ", t))
        elif t.startswith("R"):
            strings[m.start()] = t[len(m.group(1)) + 3:len(t) - len(m.group(1)) - 2]
            out.append('"' + re.sub(r"[^\n]", " ", t[1:-1]) + '"')
        else:
            if t[0] == '"':
                strings[m.start()] = t[1:-1]
            out.append(t[0] + " " * (len(t) - 2) + t[-1])
        line += t.count("\n")
        last = m.end()
    out.append(src[last:])
    return "".join(out), strings, comments


def match_paren(code, i):
    """Index just past the bracket that closes the one at i."""
    pairs = {"(": ")", "[": "]", "{": "}"}
    stack = []
    j = i
    while j < len(code):
        ch = code[j]
        if ch in pairs:
            stack.append(pairs[ch])
        elif ch in ")]}":
            if not stack or stack[-1] != ch:
                return j + 1
            stack.pop()
            if not stack:
                return j + 1
        j += 1
    return j


def split_args(code, open_paren):
    """The arguments (start, end) of the call whose "(" is at open_paren."""
    end = match_paren(code, open_paren) - 1
    args = []
    depth = 0
    start = open_paren + 1
    for j in range(open_paren + 1, end):
        ch = code[j]
        if ch in "([{":
            depth += 1
        elif ch in ")]}":
            depth -= 1
        elif ch == "," and depth == 0:
            args.append((start, j))
            start = j + 1
    if code[start:end].strip():
        args.append((start, end))
    return args


class Source:
    def __init__(self, path, rel):
        with open(path, encoding="latin-1") as f:
            self.src = f.read()
        self.rel = rel
        self.code, self.strings, self.comments = strip(self.src)
        self.line_starts = [0] + [m.end() for m in re.finditer("\n", self.src)]

    def line(self, offset):
        lo, hi = 0, len(self.line_starts) - 1
        while lo < hi:
            mid = (lo + hi + 1) // 2
            if self.line_starts[mid] <= offset:
                lo = mid
            else:
                hi = mid - 1
        return lo + 1

    def literal_text(self, start, end):
        """The string an argument spells with adjacent literals, or None."""
        seg = self.code[start:end]
        if not re.fullmatch(r'[\s"]+', seg):
            return None
        parts = [c_unescape(v) for k, v in sorted(self.strings.items()) if start <= k < end]
        return "".join(parts) if parts else None

    def skipped(self, offset):
        return "not a text number" in self.comments.get(self.line(offset), "")


def c_unescape(s):
    out = bytearray()
    i = 0
    while i < len(s):
        ch = s[i]
        if ch == "\\" and i + 1 < len(s):
            e = s[i + 1]
            if e == "x":
                m = re.match(r"[0-9A-Fa-f]+", s[i + 2:])
                out.append(int(m.group(0), 16) & 0xFF)
                i += 2 + len(m.group(0))
                continue
            if e in "01234567":
                m = re.match(r"[0-7]{1,3}", s[i + 1:])
                out.append(int(m.group(0), 8) & 0xFF)
                i += 1 + len(m.group(0))
                continue
            out.append(ord({"n": "\n", "r": "\r", "t": "\t", "0": "\0"}.get(e, e)) & 0xFF)
            i += 2
            continue
        out.append(ord(ch) & 0xFF)
        i += 1
    try:
        return out.decode("utf-8")
    except UnicodeDecodeError:
        return out.decode("cp1252", errors="replace")


def sources(root):
    for top in sorted(os.listdir(root)):
        if top in SKIP_TOP or not os.path.isdir(os.path.join(root, top)):
            continue
        for d, dirs, files in os.walk(os.path.join(root, top)):
            dirs.sort()
            for f in sorted(files):
                if f.endswith((".cpp", ".h")):
                    p = os.path.join(d, f)
                    yield Source(p, os.path.relpath(p, root))


DEF_FN = re.compile(r"\b(\w+)\s*\(([^()]*)\)\s*(?:const\s*)?(?:noexcept\s*)?(?:override\s*)?(?:->\s*[\w:<> ]+?\s*)?\{")
DEF_LAMBDA = re.compile(r"\bauto\s+(\w+)\s*=\s*\[[^\]]*\]\s*\(([^()]*)\)\s*(?:mutable\s*)?(?:->\s*[\w:<> ]+?\s*)?\{")
CALL = re.compile(r"(?<![\w.>:])(?:::)?(\w+)\s*\(")
METHOD_CALL = re.compile(r"(?:\.|->)\s*(Text|CaptionText|HintText|TextParts)\s*\(")
RECEIVER = re.compile(r"(\w+)(?:\(\))?\s*\Z")
# Objects whose Text(number) is a numbered text (a record's or a node's Text is not).
LANGUAGE_OBJECT = re.compile(r"^(Idioma|IdiomaSegon|idioma|lang|Lang|Language|language|L|second|Analitzador|"
                             r"FitxerIdioma|fitxerIdioma_|Dll|dll|Library|library)$")


def int_params(params):
    names = {}
    for idx, p in enumerate(params.split(",")):
        m = INT_TYPES.match(p.strip())
        if m:
            names[m.group(5)] = idx
    return names


def text_calls(s, functions, methods=True):
    """(name, position of the text argument, offset of "(") of every call of a text function."""
    if not hasattr(s, "calls"):
        s.calls = [(m.group(1), m.end() - 1) for m in CALL.finditer(s.code)]
    for name, paren in s.calls:
        if name in functions:
            pos = functions[name]
            for p in (pos if isinstance(pos, tuple) else (pos,)):
                yield name, p, paren
    if methods:
        if not hasattr(s, "method_calls"):
            s.method_calls = []
            for m in METHOD_CALL.finditer(s.code):
                receiver = RECEIVER.search(s.code, max(0, m.start() - 60), m.start())
                if m.group(1) != "Text" or (receiver and LANGUAGE_OBJECT.match(receiver.group(1))):
                    s.method_calls.append((m.group(1), m.end() - 1))
        for name, paren in s.method_calls:
            yield name, 0, paren


def passes_on(param, arg):
    """Whether a text function's argument is the parameter itself (signed,
    cast, made absolute or offset), not a value merely chosen by it."""
    a = re.sub(r"\s+", "", arg)
    a = re.sub(r"^(?:static_cast<\w+>|std::abs|abs|absNumber|std::max<\w+>)\((.*)\)$", r"\1", a)
    return re.fullmatch(r"-?\(?-?%s\)?(?:[-+]\w+)?" % re.escape(param), a) is not None


def find_helpers(files):
    """Functions and lambdas that pass an integer parameter on to a text
    function: global ones (declared in a header) and per file."""
    global_fns = dict(BASE)
    local = {s.rel: {} for s in files}
    defs = []
    for s in files:
        for rx in (DEF_FN, DEF_LAMBDA):
            for m in rx.finditer(s.code):
                name = m.group(1)
                if name in KEYWORDS:
                    continue
                params = int_params(m.group(2))
                if not params:
                    continue
                body_start = m.end() - 1
                body_end = match_paren(s.code, body_start)
                defs.append((s, name, params, body_start, body_end))
    # A free function a header declares is known everywhere; any other helper
    # (members, file-local functions, lambdas) in its own file.
    declared = set()
    for s in files:
        if s.rel.endswith(".h"):
            for m in re.finditer(r"^(?:[\w:<>]+[ *&]+)+(\w+)\s*\(", s.code, re.M):
                declared.add(m.group(1))
    # every text argument and Tag assignment of a file, by offset, once a round
    changed = True
    while changed:
        changed = False
        sinks_of = {}
        for s in files:
            known = dict(global_fns)
            known.update(local[s.rel])
            found = []
            for callee, pos, paren in text_calls(s, known):
                args = split_args(s.code, paren)
                if pos < len(args):
                    found.append((paren, s.code[args[pos][0]:args[pos][1]]))
            found += [(m.start(), m.group(1)) for m in re.finditer(r"\bTag\s*=(?!=)\s*([^;]+);", s.code)]
            found.sort()
            sinks_of[s.rel] = ([f[0] for f in found], [f[1] for f in found])
        for s, name, params, b0, b1 in defs:
            if name in local[s.rel] or name in global_fns:
                continue
            offsets, args = sinks_of[s.rel]
            for arg in args[bisect.bisect_left(offsets, b0):bisect.bisect_left(offsets, b1)]:
                hit = [idx for p, idx in params.items() if passes_on(p, arg)]
                if hit:
                    if name in declared and not re.search(r"\b\w+::%s\s*\($" % name,
                                                          s.code[max(0, b0 - 300):b0].split("{")[0] + "("):
                        global_fns[name] = hit[0]
                    else:
                        local[s.rel][name] = hit[0]
                    changed = True
                    break
    return global_fns, local


NUMBER = re.compile(r"^\s*(-?)\s*(\d+)\s*$")


TABLE_ENTRY = re.compile(r"\{\s*(\d{2,5})\s*,\s*(\"[^{}]*?\")\s*\}")
CASE_ENTRY = re.compile(r"\bcase\s+(\d{2,5})\s*:\s*return\s+(\"[^;]*?\")\s*;")
RANGE_FOR = re.compile(r"\bfor\s*\(\s*(?:const\s+)?(?:int|auto|uint16_t|unsigned)\s*&?\s*(\w+)\s*:\s*\{([\d\s,]+)\}\s*\)")


def fallback_tables(s, known):
    """Numbers with their wording from the tables a text lookup falls back on:
    {N, "text"} entries and case N: return "text" in a function that asks for
    a text itself, or whose name a function asking for texts calls."""
    if not TABLE_ENTRY.search(s.code) and not CASE_ENTRY.search(s.code):
        return
    calls = sorted(paren for _, _, paren in text_calls(s, known))
    bodies = []
    for m in re.finditer(r"\b(\w+)\s*\([^()]*\)\s*(?:const\s*)?\{", s.code):
        if m.group(1) in KEYWORDS:
            continue
        b0 = m.end() - 1
        b1 = match_paren(s.code, b0)
        k = bisect.bisect_left(calls, b0)
        bodies.append((m.group(1), b0, b1, k < len(calls) and calls[k] < b1))
    asking = [b for b in bodies if b[3]]
    for name, b0, b1, asks in bodies:
        entries = [(e, 1) for e in TABLE_ENTRY.finditer(s.code, b0, b1)] + \
                  [(e, 1) for e in CASE_ENTRY.finditer(s.code, b0, b1)]
        if len(entries) < 2:
            continue
        called = any(re.search(r"\b%s\s*\(" % re.escape(name), s.code[a0:a1]) for _, a0, a1, _ in asking)
        if not asks and not called:
            continue
        for e, _ in entries:
            yield int(e.group(1)), e.start(), s.literal_text(e.start(2), e.end(2))


def scan(files):
    """Every use: (number, file, line, default wording or None)."""
    global_fns, local = find_helpers(files)
    uses = []
    for s in files:
        known = dict(global_fns)
        known.update(local[s.rel])
        for number, at, default in fallback_tables(s, known):
            if not s.skipped(at):
                uses.append((number, s.rel, s.line(at), default))
        for m in RANGE_FOR.finditer(s.code):
            b0 = m.end()
            b1 = match_paren(s.code, b0) if s.code[b0:].lstrip().startswith("{") else s.code.find(";", b0) + 1
            body = Source.__new__(Source)
            body.code = s.code[b0:b1]
            for callee, pos, paren in text_calls(body, known):
                args = split_args(body.code, paren)
                if pos < len(args) and passes_on(m.group(1), body.code[args[pos][0]:args[pos][1]]):
                    for n in re.findall(r"\d+", m.group(2)):
                        uses.append((int(n), s.rel, s.line(m.start()), None))
                    break
        for name, pos, paren in text_calls(s, known):
            args = split_args(s.code, paren)
            if pos >= len(args):
                continue
            m = NUMBER.match(s.code[args[pos][0]:args[pos][1]])
            if not m or s.skipped(paren):
                continue
            number = int(m.group(2))
            if number == 0:
                continue
            default = None
            if pos + 1 < len(args):
                default = s.literal_text(*args[pos + 1])
            uses.append((number, s.rel, s.line(paren), default))
        for m in re.finditer(r"\bTag\s*=\s*(-?\d+)\s*;", s.code):
            number = abs(int(m.group(1)))
            if number and not s.skipped(m.start()):
                uses.append((number, s.rel, s.line(m.start()), None))
        for line, comment in s.comments.items():
            if "text numbers:" not in comment:
                continue
            start = s.line_starts[line - 1]
            init = re.compile(r"=\s*\{").search(s.code, start)
            if not init:
                continue
            brace = init.end() - 1
            end = match_paren(s.code, brace)
            for group in re.finditer(r"\{([^{}]*)\}", s.code[brace + 1:end - 1]):
                fields = [f.strip() for f in group.group(1).split(",")]
                idx = [int(x) for x in re.findall(r"\d+", comment.split("text numbers:")[1])]
                for k in idx:
                    if k < len(fields) and re.fullmatch(r"\d+", fields[k]) and int(fields[k]):
                        uses.append((int(fields[k]), s.rel, s.line(brace + 1 + group.start()), None))
    return uses


def catalogue(path, failures=None):
    """The texts of a catalogue by number; a number given twice is a fault."""
    texts, lines = {}, {}
    with open(path, encoding="utf-8") as f:
        for no, line in enumerate(f, 1):
            line = line.rstrip("\r\n")
            if not line.strip() or line.lstrip().startswith("#") or "\t" not in line:
                continue
            num, text = line.split("\t", 1)
            if not num.isdigit():
                continue
            n = int(num)
            if n in texts and failures is not None:
                failures.append("%s:%d: text %d is given twice (also line %d)" %
                                (os.path.relpath(path, ROOT), no, n, lines[n]))
            texts[n] = text.replace("\\n", "\n").replace("\\r", "\r").replace("\\t", "\t")
            lines[n] = no
    return texts


def content_words(t):
    """The stems of a wording's words of four letters or more, accents,
    case, markup and accelerators aside."""
    t = unicodedata.normalize("NFKD", t.replace("&", "")).encode("ascii", "ignore").decode().lower()
    t = re.sub(r"</?b>|%\w", " ", t)
    return {w[:5] for w in re.findall(r"[a-z]{4,}", t)} | {w for w in re.findall(r"\b[a-z]{4}(?=\.)", t)}


def same_use(a, b):
    """Whether two wordings can be one text: they share a word (a wording
    and its shorter or longer form), or neither has a word to compare."""
    wa, wb = content_words(a), content_words(b)
    return not wa or not wb or any(x.startswith(y) or y.startswith(x) for x in wa for y in wb)


def main():
    files = list(sources(ROOT))
    uses = scan(files)
    if LIST:
        first = {}
        for number, rel, line, default in uses:
            first.setdefault(number, (rel, line, default))
        for number in sorted(first):
            rel, line, default = first[number]
            print("%d\t%s:%d\t%s" % (number, rel, line, default if default is not None else ""))
        return 0
    texts_dir = os.path.join(ROOT, "resources", "texts")
    cats = [("TRVLNG01", "Spanish"), ("TRVLNG02", "Catalan")]
    failures = []
    loaded = {name: catalogue(os.path.join(texts_dir, name + ".txt"), failures) for name, _ in cats}
    # each language gives every number the other does
    for name, language in cats:
        for other, _ in cats:
            for n in sorted(set(loaded[other]) - set(loaded[name])):
                failures.append("resources/texts/%s.txt: text %d is in %s.txt only" % (name, n, other))
    reported = set()
    for number, rel, line, default in uses:
        for name, language in cats:
            text = loaded[name].get(number)
            if (text is None or not text.strip()) and (number, name) not in reported:
                reported.add((number, name))
                failures.append("%s:%d: text %d is missing from %s.txt (%s)" % (rel, line, number, name, language))
    # The catalogue's text is the one wording of its number: every place that
    # carries its own wording of it (the default it falls back on) must be
    # saying the same thing, not a text of another use.
    told = set()
    for number, rel, line, default in uses:
        spanish = loaded["TRVLNG01"].get(number)
        if default is None or not default.strip() or spanish is None or not spanish.strip():
            continue
        if not same_use(spanish.replace("|", " "), default) and (number, default) not in told:
            told.add((number, default))
            failures.append("%s:%d: text %d has two uses: \"%s\" here and \"%s\" in TRVLNG01.txt" %
                            (rel, line, number, default, spanish))
    for f in failures:
        print(f)
    if failures:
        print("check-texts: %d fault(s)" % len(failures), file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
