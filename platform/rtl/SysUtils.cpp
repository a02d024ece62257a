/*
 * Text helpers for one-byte-per-character Windows-1252 strings: comparison and case, trimming and
 * 1-based slicing, integer conversion, printf-style formatting and Windows file names. Linguistic
 * comparison goes through a weight table built once on first use; it first walks primary weights
 * in place and builds full sort keys just for strings that tie there. The slicing functions
 * convert their 1-based positions to std::string offsets and use 0 for "not found", a result the
 * file-name functions rely on as a prefix length. Integer parsing has one 64-bit core, which the
 * 32-bit, raising and defaulting variants wrap.
 */
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

// The shared, mutable settings object. Its construction order relative to statics of other source
// files is not fixed, so their initializers should not depend on it.
TFormatSettings FormatSettings;

namespace {

// Table indexes and byte comparisons go through this cast, because plain char may be signed and
// bytes from 0x80 up would then turn negative.
unsigned char U(char c) { return static_cast<unsigned char>(c); }

// ---- Windows-1252 collation ----------------------------------------------
// Spanish order as Windows gives it: case ignored at first, accented letters weigh as
// their base letter with the accent as tie-break (á, à, ç right after a, c), ñ a letter
// of its own between n and o; hyphen and apostrophe count only when all else is equal.

struct CollElem {
    // Compared over the whole string before any accent or case is looked at, so "ana" precedes
    // "áno": the third letters, 1000 against 1140, decide.
    uint16_t primary;
    uint8_t secondary;
    uint8_t tertiary;   // 0 lower or uncased, 1 upper
};

// The numeric order is the tie-break order: an unaccented letter (0) comes first, then acute (1),
// grave (2) and so on. Reordering the names changes how strings sort.
enum Accent : uint8_t { acNone, acAcute, acGrave, acCirc, acDiaer, acTilde, acRing, acCedil, acStroke };

constexpr uint16_t kLetterBase = 1000;
// Takes a lower-case ASCII letter. Steps of 10 leave gaps for extra letters: n is 1130 and o is
// 1140, so ñ fits at 1135.
uint16_t LetterWeight(char lower) { return kLetterBase + (lower - 'a') * 10; }
// Digits take 600 to 690, above the symbols (at most 555) and below the letters (from 1000).
constexpr uint16_t kDigitBase = 600;

struct CharInfo {
    uint16_t primary = 0;
    uint8_t secondary = 0;
    uint8_t tertiary = 0;
    // Expansions (æ -> ae, ß -> ss, œ -> oe): a second element.
    uint16_t primary2 = 0;
    bool special = false;   // hyphen and apostrophe
};

// The constructor fills the table in layers, later assignments overriding earlier ones, so the
// order of its steps matters.
struct CollTable {
    CharInfo info[256];
    CollTable() {
        // Blanks and punctuation first, then the math signs, each group in Windows' order;
        // other symbols after them by byte; control characters only break ties.
        for (int b = 0; b < 256; ++b) info[b].primary = static_cast<uint16_t>(300 + b);
        // The position in this string is the sort rank: tab gets 10 and '>' gets 45, all below the
        // 300 where the by-byte weights start.
        const char* ascii = "\t\n\v\f\r !\"#$%&()*,./:;?@[\\]^_`{|}~+<=>";
        for (int k = 0; ascii[k]; ++k) info[U(ascii[k])].primary = static_cast<uint16_t>(10 + k);
        // Bytes 9 to 13 are left out because they have just received weights as blanks.
        for (int b = 1; b < 32; ++b)
            if (b < 9 || b > 13) info[b].special = true;
        info[0x7F].special = true;
        for (int d = 0; d < 10; ++d) info['0' + d].primary = kDigitBase + d * 10;
        for (char c = 'a'; c <= 'z'; ++c) {
            info[U(c)].primary = LetterWeight(c);
            // Both cases share the primary weight; the tertiary value set next is what lets a
            // case-sensitive comparison tell them apart.
            info[U(c) - 32].primary = LetterWeight(c);
            info[U(c) - 32].tertiary = 1;
        }
        info[U('-')].special = true;
        info[U('\'')].special = true;
        // Superscript digits sort with their digit.
        Set(0xB9, '1', acNone, 0); Set(0xB2, '2', acNone, 0); Set(0xB3, '3', acNone, 0);
        // Set computes a letter weight, which does not suit a digit, so it is replaced here.
        // Superscript two gets 620, the same as '2', and its secondary of 1 puts it just after the
        // plain digit.
        info[0xB9].primary = kDigitBase + 10; info[0xB2].primary = kDigitBase + 20;
        info[0xB3].primary = kDigitBase + 30;
        info[0xB9].secondary = info[0xB2].secondary = info[0xB3].secondary = 1;
        const char* accA = "\xC0\xC1\xC2\xC3\xC4\xC5";
        // Runs parallel to accA: entry i names the accent of the i-th byte from 0xC0. The loops
        // below reuse it for the other vowels.
        const Accent accOrder[] = {acGrave, acAcute, acCirc, acTilde, acDiaer, acRing};
        for (int i = 0; i < 6; ++i) Pair(U(accA[i]), 'a', accOrder[i]);
        for (int i = 0; i < 4; ++i) {
            Pair(0xC8 + i, 'e', accOrder[i == 3 ? 4 : i]);
            Pair(0xCC + i, 'i', accOrder[i == 3 ? 4 : i]);
            Pair(0xD9 + i, 'u', accOrder[i == 3 ? 4 : i]);
        }
        for (int i = 0; i < 5; ++i) Pair(0xD2 + i, 'o', accOrder[i]);
        Pair(0xC7, 'c', acCedil);
        Pair(0xD0, 'd', acStroke);
        Pair(0xD8, 'o', acStroke);
        Pair(0xDD, 'y', acAcute);
        Pair(0x8A, 's', acCirc);   // Š š
        info[0x9A] = info[0x8A]; info[0x9A].tertiary = 0;
        Pair(0x8E, 'z', acCirc);   // Ž ž
        info[0x9E] = info[0x8E]; info[0x9E].tertiary = 0;
        Set(0x9F, 'y', acDiaer, 1);  // Ÿ
        Set(0xFF, 'y', acDiaer, 0);  // ÿ
        // ñ is a letter of its own; þ after z.
        info[0xD1] = CharInfo{}; info[0xD1].primary = LetterWeight('n') + 5; info[0xD1].tertiary = 1;
        // Starting from an empty CharInfo leaves no accent rank: ñ differs from n at the primary
        // level (1135 against 1130), so "nz" sorts before "ña".
        info[0xF1] = CharInfo{}; info[0xF1].primary = LetterWeight('n') + 5;
        info[0xDE] = CharInfo{}; info[0xDE].primary = LetterWeight('z') + 5; info[0xDE].tertiary = 1;
        info[0xFE] = CharInfo{}; info[0xFE].primary = LetterWeight('z') + 5;
        Expand(0xC6, 'a', 'e', 1); Expand(0xE6, 'a', 'e', 0);
        Expand(0x8C, 'o', 'e', 1); Expand(0x9C, 'o', 'e', 0);
        Expand(0xDF, 's', 's', 0);
        // This has to follow the Pair call for 0x8A, which also writes byte 0xAA. Rank 9 places
        // the sign after the accented forms of the same letter.
        Set(0xAA, 'a', acNone, 0); info[0xAA].secondary = 9;   // ª
        Set(0xBA, 'o', acNone, 0); info[0xBA].secondary = 9;   // º
        Set(0x83, 'f', acNone, 0); info[0x83].secondary = 9;   // ƒ
    }
    // Resets the whole entry, including primary2 and special, so any adjustment to those or to the
    // weights has to come after this call.
    void Set(int b, char base, Accent acc, uint8_t upper) {
        info[b] = CharInfo{};
        info[b].primary = LetterWeight(base);
        info[b].secondary = acc;
        info[b].tertiary = upper;
    }
    // Upper-case byte b and its lower-case partner b + 0x20.
    void Pair(int b, char base, Accent acc) {
        Set(b, base, acc, 1);
        Set(b + 0x20, base, acc, 0);
    }
    // Both elements carry rank 10, so "æ" and "ae" have equal primaries (1000, 1040) and the plain
    // spelling comes first on the secondary level.
    void Expand(int b, char first, char second, uint8_t upper) {
        Set(b, first, acNone, upper);
        info[b].primary2 = LetterWeight(second);
        info[b].secondary = 10;
    }
};

const CollTable& Coll() {
    // A function-local static is built on first use, with thread-safe initialization, so
    // comparisons also work from other static initializers.
    static const CollTable table;
    return table;
}

// Splits s into weighted elements and ignorable characters. Both vectors are cleared first, so
// callers can reuse them and keep their capacity.
void CollKey(const std::string& s, std::vector<CollElem>& out, std::vector<uint32_t>& specials) {
    const CollTable& t = Coll();
    out.clear();
    specials.clear();
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        const CharInfo& ci = t.info[U(s[i])];
        if (ci.special) {
            // The position sits above the byte value, so position is compared first. The hyphen in
            // "co-op" gives 2 * 256 + 45 = 557.
            specials.push_back(static_cast<uint32_t>(i << 8 | U(s[i])));
            continue;
        }
        out.push_back({ci.primary, ci.secondary, ci.tertiary});
        // An expansion adds a second element, so the key can be longer than the string.
        if (ci.primary2) out.push_back({ci.primary2, ci.secondary, ci.tertiary});
    }
}

int Sign(long v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// Walks the primary weights of a string without building its key.
struct PrimaryCursor {
    const std::string& s;
    const CollTable& t;
    size_t i = 0;
    uint16_t pending = 0;   // second element of an expansion
    // 0 at the end.
    uint16_t Next() {
        // The second half of an expansion is delivered before another byte is read.
        if (pending) {
            uint16_t p = pending;
            pending = 0;
            return p;
        }
        while (i < s.size()) {
            const CharInfo& ci = t.info[U(s[i++])];
            if (ci.special) continue;
            pending = ci.primary2;
            return ci.primary;
        }
        // Works as an end mark because every weight returned above is at least 10. It also makes a
        // string that is a prefix of another sort first.
        return 0;
    }
};

// Levels are tried in turn over the whole string: primary weights, accents, case if asked for,
// then hyphens, apostrophes and control characters. Without caseSensitive a result of 0 does not
// mean identical strings: "A" and "a" compare equal.
int Collate(const std::string& a, const std::string& b, bool caseSensitive) {
    if (a == b) return 0;
    // Most pairs differ at the first level: settle those without building keys.
    {
        const CollTable& t = Coll();
        PrimaryCursor ca{a, t}, cb{b, t};
        while (true) {
            uint16_t pa = ca.Next(), pb = cb.Next();
            if (pa != pb) return pa < pb ? -1 : 1;
            // Both cursors ended together, so the strings agree in primary weights and just the
            // finer levels remain.
            if (pa == 0) break;
        }
    }
    // Kept per thread so that repeated comparisons reuse the buffers without locking. CollKey
    // overwrites them on each use.
    thread_local std::vector<CollElem> ka, kb;
    thread_local std::vector<uint32_t> sa, sb;
    CollKey(a, ka, sa);
    CollKey(b, kb, sb);
    size_t n = std::min(ka.size(), kb.size());
    for (size_t i = 0; i < n; ++i)
        if (ka[i].primary != kb[i].primary) return Sign(long(ka[i].primary) - long(kb[i].primary));
    if (ka.size() != kb.size()) return ka.size() < kb.size() ? -1 : 1;
    for (size_t i = 0; i < n; ++i)
        if (ka[i].secondary != kb[i].secondary)
            return Sign(long(ka[i].secondary) - long(kb[i].secondary));
    // Reached after the accents of the whole string have tied, so an accent late in a word
    // outweighs a case difference at its start. Lower case (0) precedes upper (1).
    if (caseSensitive)
        for (size_t i = 0; i < n; ++i)
            if (ka[i].tertiary != kb[i].tertiary)
                return Sign(long(ka[i].tertiary) - long(kb[i].tertiary));
    // "coop" has no ignorable characters and "co-op" has one, so with everything before this
    // equal, the size test below puts "coop" first.
    size_t m = std::min(sa.size(), sb.size());
    for (size_t i = 0; i < m; ++i)
        if (sa[i] != sb[i]) return sa[i] < sb[i] ? -1 : 1;
    if (sa.size() != sb.size()) return sa.size() < sb.size() ? -1 : 1;
    return 0;
}

// Covers control characters as well as the space. The unsigned comparison keeps accented letters,
// bytes above 0x7F, from counting as blanks.
bool IsBlank(char c) { return U(c) <= ' '; }

// fmt must contain exactly one %s, which receives the offending text.
[[noreturn]] void ConvertError(const char* fmt, const std::string& s) {
    throw EConvertError(Format(fmt, s.c_str()));
}

bool IsPathDelim(char c) { return c == '\\' || c == '/'; }

}  // namespace

// ---- Case and comparison -------------------------------------------------

char UpCase(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

// Accented letters lie 32 apart like ASCII ones, except for the four pairs in the switch. 0xF7 is
// the division sign and stays as it is, as does ß (0xDF), which has no single-byte capital. Each
// byte maps to one byte, which StringReplace depends on.
char AnsiUpCase(char c) {
    unsigned char b = U(c);
    if ((b >= 'a' && b <= 'z') || (b >= 0xE0 && b <= 0xFE && b != 0xF7)) return char(b - 32);
    switch (b) {
        case 0x9A: return char(0x8A);
        case 0x9C: return char(0x8C);
        case 0x9E: return char(0x8E);
        case 0xFF: return char(0x9F);
    }
    return c;
}

char AnsiLowCase(char c) {
    unsigned char b = U(c);
    // 0xD7 is the multiplication sign, not a letter, so it is excluded from the range.
    if ((b >= 'A' && b <= 'Z') || (b >= 0xC0 && b <= 0xDE && b != 0xD7)) return char(b + 32);
    switch (b) {
        case 0x8A: return char(0x9A);
        case 0x8C: return char(0x9C);
        case 0x8E: return char(0x9E);
        case 0x9F: return char(0xFF);
    }
    return c;
}

std::string UpperCase(const std::string& s) {
    std::string r = s;
    for (char& c : r) c = UpCase(c);
    return r;
}

std::string LowerCase(const std::string& s) {
    std::string r = s;
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return r;
}

std::string AnsiUpperCase(const std::string& s) {
    std::string r = s;
    for (char& c : r) c = AnsiUpCase(c);
    return r;
}

std::string AnsiLowerCase(const std::string& s) {
    std::string r = s;
    for (char& c : r) c = AnsiLowCase(c);
    return r;
}

// The sign carries the order; the magnitude is a byte or length difference, so callers should not
// expect -1 or 1.
int CompareStr(const std::string& a, const std::string& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return int(U(a[i])) - int(U(b[i]));
    return int(a.size()) - int(b.size());
}

int CompareText(const std::string& a, const std::string& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // Folding to upper case places characters such as '_' (95) after the letters: "ab" sorts
        // before "a_", since 'B' is 66.
        int ca = U(UpCase(a[i])), cb = U(UpCase(b[i]));
        if (ca != cb) return ca - cb;
    }
    return int(a.size()) - int(b.size());
}

int AnsiCompareStr(const std::string& a, const std::string& b) { return Collate(a, b, true); }
int AnsiCompareText(const std::string& a, const std::string& b) { return Collate(a, b, false); }
// Folds ASCII letters alone, so "Ñ" and "ñ" differ here while AnsiSameText treats them as equal.
bool SameText(const std::string& a, const std::string& b) { return CompareText(a, b) == 0; }
bool AnsiSameText(const std::string& a, const std::string& b) { return AnsiCompareText(a, b) == 0; }
bool AnsiSameStr(const std::string& a, const std::string& b) { return a == b; }

// ---- Trimming and pieces -------------------------------------------------

std::string Trim(const std::string& s) {
    // The second loop stops at b, so a string of blanks leaves b == e and gives an empty result.
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

std::string TrimLeft(const std::string& s) {
    size_t b = 0;
    while (b < s.size() && IsBlank(s[b])) ++b;
    return s.substr(b);
}

std::string TrimRight(const std::string& s) {
    size_t e = s.size();
    while (e > 0 && IsBlank(s[e - 1])) --e;
    return s.substr(0, e);
}

int Pos(const std::string& sub, const std::string& s) { return PosEx(sub, s, 1); }

int PosEx(const std::string& sub, const std::string& s, int offset) {
    // An empty sub counts as absent, and so does an offset before 1 or past the end; the check
    // also keeps offset - 1 from going negative.
    if (sub.empty() || offset < 1 || size_t(offset) > s.size()) return 0;
    size_t p = s.find(sub, size_t(offset - 1));
    return p == std::string::npos ? 0 : int(p) + 1;
}

int AnsiPos(const std::string& sub, const std::string& s) { return Pos(sub, s); }

// Finds the last character that is any one of the delimiters, not the delimiters as a sequence.
// The 1-based result equals the length of the prefix that ends with it.
int LastDelimiter(const std::string& delimiters, const std::string& s) {
    size_t p = s.find_last_of(delimiters);
    return p == std::string::npos ? 0 : int(p) + 1;
}

std::string Copy(const std::string& s, int index, int count) {
    // Raising the index does not shorten the count: Copy("abc", -1, 2) gives "ab".
    if (index < 1) index = 1;
    if (count <= 0 || size_t(index) > s.size()) return std::string();
    return s.substr(size_t(index - 1), size_t(count));
}

std::string Copy(const std::string& s, int index) {
    if (index < 1) index = 1;
    if (size_t(index) > s.size()) return std::string();
    return s.substr(size_t(index - 1));
}

void Delete(std::string& s, int index, int count) {
    // Unlike Copy, an index below 1 is not raised to 1; the string is left untouched.
    if (index < 1 || count <= 0 || size_t(index) > s.size()) return;
    s.erase(size_t(index - 1), size_t(count));
}

void Insert(const std::string& sub, std::string& s, int index) {
    if (index < 1) index = 1;
    // Position size() + 1 means append, so larger indexes also append.
    if (size_t(index) > s.size() + 1) index = int(s.size()) + 1;
    s.insert(size_t(index - 1), sub);
}

std::string StringOfChar(char c, int count) {
    return count > 0 ? std::string(size_t(count), c) : std::string();
}

std::string QuotedStr(const std::string& s) { return AnsiQuotedStr(s, '\''); }

std::string AnsiQuotedStr(const std::string& s, char quote) {
    std::string r;
    r.reserve(s.size() + 2);
    r += quote;
    for (char c : s) {
        r += c;
        if (c == quote) r += c;
    }
    r += quote;
    return r;
}

// Undoes AnsiQuotedStr. Text after the closing quote is dropped: 'it''s' x with an apostrophe as
// quote gives it's.
std::string AnsiDequotedStr(const std::string& s, char quote) {
    if (s.empty() || s[0] != quote) return s;
    std::string r;
    size_t i = 1;
    while (i < s.size()) {
        if (s[i] == quote) {
            if (i + 1 < s.size() && s[i + 1] == quote) {
                r += quote;
                i += 2;
                continue;
            }
            return r;   // closing quote
        }
        r += s[i++];
    }
    return s;   // not closed: left as it is
}

std::string StringReplace(const std::string& s, const std::string& from, const std::string& to,
                          TReplaceFlags flags) {
    // An empty pattern would match at every position without moving start, so the loop with
    // rfReplaceAll would not end.
    if (from.empty()) return s;
    const bool all = flags.Contains(rfReplaceAll);
    const bool noCase = flags.Contains(rfIgnoreCase);
    // Matches are searched in this upper-cased copy but the kept text comes from s. That works
    // because upper-casing preserves length, so positions agree in both.
    const std::string hay = noCase ? AnsiUpperCase(s) : s;
    const std::string needle = noCase ? AnsiUpperCase(from) : from;
    std::string r;
    size_t start = 0;
    while (true) {
        size_t p = hay.find(needle, start);
        if (p == std::string::npos) break;
        r.append(s, start, p - start);
        r += to;
        // Continues after the match in the source, so replacement text is not searched again and
        // matches do not overlap: "aa" to "b" in "aaa" gives "ba".
        start = p + needle.size();
        if (!all) break;
    }
    r.append(s, start, std::string::npos);
    return r;
}

// ---- Numbers ---------------------------------------------------------------

std::string IntToStr(int64_t value) { return std::to_string(value); }

std::string IntToHex(int64_t value, int digits) {
    char buf[32];
    // Negative values print as 64-bit two's complement, so -1 gives sixteen F digits whatever
    // digits says. That argument is a minimum width: 255 with 4 gives "00FF".
    std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(value));
    std::string r = buf;
    if (int(r.size()) < digits) r.insert(0, size_t(digits) - r.size(), '0');
    return r;
}

// The order is blanks, sign, then hexadecimal prefix, so "-$10" is -16. Trailing blanks or other
// leftovers fail, and value is written on success alone.
bool TryStrToInt64(const std::string& s, int64_t& value) {
    size_t i = 0, n = s.size();
    while (i < n && s[i] == ' ') ++i;
    bool neg = false;
    if (i < n && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
    int base = 10;
    if (i < n && s[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < n && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // Rejects empty input as well as a sign or prefix with no digits after it.
    if (i >= n) return false;
    uint64_t acc = 0;
    // The negative side reaches one further, so that the smallest int64_t can be parsed.
    const uint64_t limit = neg ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
    for (; i < n; ++i) {
        int d;
        char c = s[i];
        if (c >= '0' && c <= '9') d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return false;
        if (base == 16) {
            // Hexadecimal may fill all 64 bits ($FFFFFFFFFFFFFFFF is -1).
            if (acc > (UINT64_MAX >> 4)) return false;
            acc = acc * 16 + uint64_t(d);
        } else {
            // Tests before multiplying so that acc cannot pass limit. With 922337203685477580
            // read, a final 8 fails for a positive number, whose bound is ...579, and passes for a
            // negative one.
            if (acc > (limit - uint64_t(d)) / 10) return false;
            acc = acc * 10 + uint64_t(d);
        }
    }
    // Negating while unsigned avoids signed overflow when the magnitude is 2^63.
    value = neg ? int64_t(0 - acc) : int64_t(acc);
    return true;
}

bool TryStrToInt(const std::string& s, int& value) {
    int64_t v;
    if (!TryStrToInt64(s, v)) return false;
    bool hex = s.find('$') != std::string::npos || s.find('x') != std::string::npos ||
               s.find('X') != std::string::npos;
    // Hexadecimal may fill all 32 bits: "$FFFFFFFF" parses as 4294967295 and becomes -1, while the
    // same number in decimal fails the range check.
    if (hex && v >= 0 && v <= int64_t(UINT32_MAX)) v = int32_t(uint32_t(v));
    if (v < INT32_MIN || v > INT32_MAX) return false;
    value = int(v);
    return true;
}

int StrToInt(const std::string& s) {
    int v;
    if (!TryStrToInt(s, v)) ConvertError("'%s' is not a valid integer value", s);
    return v;
}

int64_t StrToInt64(const std::string& s) {
    int64_t v;
    if (!TryStrToInt64(s, v)) ConvertError("'%s' is not a valid integer value", s);
    return v;
}

int StrToIntDef(const std::string& s, int def) {
    int v;
    return TryStrToInt(s, v) ? v : def;
}

int64_t StrToInt64Def(const std::string& s, int64_t def) {
    int64_t v;
    return TryStrToInt64(s, v) ? v : def;
}

std::string BoolToStr(bool value, bool useBoolStrs) {
    if (useBoolStrs) return value ? "True" : "False";
    return value ? "-1" : "0";
}

std::string Format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string r = FormatV(fmt, args);
    va_end(args);
    return r;
}

// Tries a stack buffer first and formats again on the heap if the text needs 512 characters or
// more. Returns an empty string when vsnprintf reports an error.
std::string FormatV(const char* fmt, va_list args) {
    va_list copy;
    // The first vsnprintf consumes its argument list, so it works on a copy and args stays fresh
    // for the second pass.
    va_copy(copy, args);
    char buf[512];
    int n = std::vsnprintf(buf, sizeof buf, fmt, copy);
    va_end(copy);
    if (n < 0) return std::string();
    if (size_t(n) < sizeof buf) return std::string(buf, size_t(n));
    // One extra character makes room for the terminator vsnprintf writes; the resize below removes
    // it.
    std::string r(size_t(n) + 1, '\0');
    std::vsnprintf(r.data(), r.size(), fmt, args);
    r.resize(size_t(n));
    return r;
}

// ---- File names --------------------------------------------------------------

std::string IncludeTrailingPathDelimiter(const std::string& path) {
    // A final '/' also counts and is kept. An empty path gets a backslash, which turns it into a
    // root.
    if (!path.empty() && IsPathDelim(path.back())) return path;
    return path + '\\';
}

std::string ExcludeTrailingPathDelimiter(const std::string& path) {
    std::string r = path;
    // Removes a single separator and makes no exception for roots: "C:\" becomes "C:", unlike in
    // ExtractFileDir.
    if (!r.empty() && IsPathDelim(r.back())) r.pop_back();
    return r;
}

std::string IncludeTrailingBackslash(const std::string& path) {
    return IncludeTrailingPathDelimiter(path);
}

std::string ExcludeTrailingBackslash(const std::string& path) {
    return ExcludeTrailingPathDelimiter(path);
}

std::string ExtractFilePath(const std::string& path) {
    // The delimiter's 1-based position is the prefix length: for "C:\KORVO\X.DBF" it is 9, giving
    // "C:\KORVO\". With no delimiter it is 0 and the result is empty; ExtractFileName then returns
    // the whole text.
    return path.substr(0, size_t(LastDelimiter("\\/:", path)));
}

std::string ExtractFileName(const std::string& path) {
    return path.substr(size_t(LastDelimiter("\\/:", path)));
}

// For "C:\KORVO\X.DBF" the position 9 drops to 8, giving "C:\KORVO". For "C:\X.DBF" it stays 3,
// since a colon precedes the separator.
std::string ExtractFileDir(const std::string& path) {
    int i = LastDelimiter("\\/:", path);
    // Keep the separator of a root ("C:\\", "\\") so the folder stays the root.
    if (i > 1 && IsPathDelim(path[size_t(i - 1)]) &&
        !IsPathDelim(path[size_t(i - 2)]) && path[size_t(i - 2)] != ':')
        --i;
    return path.substr(0, size_t(i));
}

std::string ExtractFileExt(const std::string& path) {
    // The path separators are in the set so that a dot in a folder name is not taken for an
    // extension: "C:\A.B\X" stops at the last backslash and gives an empty result.
    int i = LastDelimiter(".\\/:", path);
    if (i > 0 && path[size_t(i - 1)] == '.') return path.substr(size_t(i - 1));
    return std::string();
}

std::string ExtractFileDrive(const std::string& path) {
    if (path.size() >= 2 && path[1] == ':') return path.substr(0, 2);
    if (path.size() >= 2 && IsPathDelim(path[0]) && IsPathDelim(path[1])) {
        // \\server\share
        size_t p = 2;
        int parts = 0;
        while (p < path.size()) {
            // The first separator ends the server name and the second ends the share, so the
            // result stops before the second. If it is missing, the whole path is returned.
            if (IsPathDelim(path[p]) && ++parts == 2) break;
            ++p;
        }
        return path.substr(0, p);
    }
    return std::string();
}

std::string ChangeFileExt(const std::string& path, const std::string& ext) {
    int i = LastDelimiter(".\\/:", path);
    // Without an extension, i is set as if a dot followed the last character, so the cut below
    // keeps the whole path. ext must bring its own dot; an empty ext removes the old extension.
    if (i == 0 || path[size_t(i - 1)] != '.') i = int(path.size()) + 1;
    return path.substr(0, size_t(i - 1)) + ext;
}
