/*
 * Converts and cleans the texts, amounts, dates and times that the rest of the program shows or
 * stores, and adds a few helpers for tracing, XML documents and record locking. Texts are handled
 * byte by byte as Windows-1252. Number readers share one strict parser, and date readers end in
 * one regional parser that takes the order of the parts from the short date format and the century
 * from a pivot year. Separators and date order are read from FormatSettings on each call, so
 * changing those settings changes results at once. Amounts are 64-bit integers counting
 * ten-thousandths.
 */
#include "core/ZQ7Funcions.h"

#include "platform/db/DB.h"
#include "platform/xml/XMLDoc.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/ZQ7VGLOB.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinPath.h"
#include "platform/win/WinFiles.h"
#include "platform/win/WinProcess.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The scramble table, the stored format of scrambled texts (and shared with
// the newer side's helpers, so it must never change):
//   - bytes 0-32, 127 and the bytes Windows-1252 leaves undefined (0x81, 0x8D,
//     0x8F, 0x90, 0x9D) stay as they are;
//   - 33-126 (printable ASCII but the blank) are rotated by 47 within that
//     range (the well-known ROT47);
//   - 160-255 are rotated by 48 within that range;
//   - the 27 remaining printable bytes of 128-159, in ascending order, are
//     paired first with last, second with next-to-last..., the middle one
//     (0x91) staying as it is.
// Each rule is its own inverse, so scrambling twice gives the text back.
std::array<unsigned char, 256> BuildScrambleTable() {
    std::array<unsigned char, 256> t{};
    // Starting from the identity means that the bytes without a rule of their own need no further
    // code.
    for (int i = 0; i < 256; ++i) t[i] = static_cast<unsigned char>(i);
    // 'A' (65) gives 33 + (32 + 47) % 94 = 112, which is 'p', and 'p' gives 33 + (79 + 47) % 94 =
    // 65 again. The shift is half the size of the range, which is what makes it its own inverse.
    for (int c = 33; c <= 126; ++c) t[c] = static_cast<unsigned char>(33 + (c - 33 + 47) % 94);
    // The same idea with 96 values: 225 goes to 160 + (65 + 48) % 96 = 177, and 177 goes back to
    // 225.
    for (int c = 160; c <= 255; ++c) t[c] = static_cast<unsigned char>(160 + (c - 160 + 48) % 96);
    unsigned char high[32];
    int n = 0;
    for (int c = 128; c <= 159; ++c)
        if (c != 0x81 && c != 0x8D && c != 0x8F && c != 0x90 && c != 0x9D)
            high[n++] = static_cast<unsigned char>(c);
    // With 27 entries, 0x80 is exchanged with 0x9F, 0x82 with 0x9E and so on; entry 13, 0x91,
    // meets itself.
    for (int i = 0; i < n; ++i) t[high[i]] = high[n - 1 - i];
    return t;
}

const std::array<unsigned char, 256>& ScrambleTable() {
    // Built on the first call and kept; the language guarantees that this happens once, even with
    // several threads.
    static const std::array<unsigned char, 256> table = BuildScrambleTable();
    return table;
}

// Delphi-style float text: blanks, sign, digits, decimal separator, digits,
// exponent, blanks. No thousands separators.
bool ReadFloat(const std::string& s, char decimalSeparator, long double& value) {
    size_t i = 0, n = s.size();
    while (i < n && s[i] == ' ') ++i;
    while (n > i && s[n - 1] == ' ') --n;
    // The number is rebuilt with '.' because from_chars ignores regional settings, and the sign is
    // kept apart because it refuses a leading '+'. With ',' as separator, " -1,5 " becomes "1.5"
    // plus the negative flag.
    std::string plain;
    bool negative = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    int digits = 0;
    while (i < n && IsDigit(s[i])) { plain += s[i++]; ++digits; }
    if (i < n && s[i] == decimalSeparator) {
        plain += '.';
        ++i;
        while (i < n && IsDigit(s[i])) { plain += s[i++]; ++digits; }
    }
    // Digits on one side of the separator are enough, so ",5" and "5," pass, but a lone sign or
    // separator does not.
    if (digits == 0) return false;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        plain += 'e';
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-')) plain += s[i++];
        int expDigits = 0;
        while (i < n && IsDigit(s[i])) { plain += s[i++]; ++expDigits; }
        if (expDigits == 0) return false;
    }
    // Whatever is left over makes the whole text invalid, such as a thousands separator or a blank
    // between digits.
    if (i != n) return false;
    long double v = 0;
    auto res = std::from_chars(plain.data(), plain.data() + plain.size(), v);
    // A number too large for long double fails here. The caller's value is not written on any
    // failure.
    if (res.ec != std::errc() || res.ptr != plain.data() + plain.size()) return false;
    if (!std::isfinite(v)) return false;
    value = negative ? -v : v;
    return true;
}

// Half to even, as the processor rounds by default; false when the result
// does not fit 64 bits.
bool RoundToInt64(long double v, int64_t& out) {
    long double r = std::nearbyintl(v);
    // The upper bound is strict because 2^63 itself does not fit. Written as a negation, the test
    // also refuses NaN, for which both comparisons are false.
    if (!(r >= -9223372036854775808.0L && r < 9223372036854775808.0L)) return false;
    out = static_cast<int64_t>(r);
    return true;
}

// n / d rounded half to even, d > 0.
__int128 DivHalfEven(__int128 n, __int128 d) {
    // Division truncates toward zero, so twice the remainder is compared with d to see whether to
    // step away from zero. 5 / 2 is a tie with an even quotient and stays 2; 7 / 2 is a tie with
    // an odd one and becomes 4, and -7 / 2 becomes -4.
    __int128 q = n / d, r = n % d;
    if (r < 0) r = -r;
    __int128 twice = 2 * r;
    if (twice > d || (twice == d && (q % 2 != 0))) q += (n < 0) ? -1 : 1;
    return q;
}

bool FitsInt64(__int128 v) {
    return v >= static_cast<__int128>(INT64_MIN) && v <= static_cast<__int128>(INT64_MAX);
}

// Century by the pivot rule for a two-digit year text.
std::string CenturyFor(const std::string& yy, int pivot) {
    // The pivot itself belongs to this century: with 80, "80" means 2080 and "81" means 1981.
    return ValInt(yy) > pivot ? "19" : "20";
}

std::string TwoDigits(int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

struct DateOrder { int day, month, year; };  // positions 0..2

DateOrder ShortDateOrder() {
    DateOrder o{0, 1, 2};
    // The first d, m and y of the format, in either case, decide the order. If one of them is
    // missing, the order is day, month, year.
    const std::string& f = FormatSettings.ShortDateFormat;
    size_t pd = std::string::npos, pm = std::string::npos, py = std::string::npos;
    for (size_t i = 0; i < f.size(); ++i) {
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(f[i])));
        if (c == 'd' && pd == std::string::npos) pd = i;
        if (c == 'm' && pm == std::string::npos) pm = i;
        if (c == 'y' && py == std::string::npos) py = i;
    }
    if (pd == std::string::npos || pm == std::string::npos || py == std::string::npos) return o;
    // The rank of a letter is the number of the other letters found before it. In "yyyy-mm-dd"
    // they stand at 0, 5 and 8, which gives year 0, month 1 and day 2.
    auto rank = [&](size_t p) { return (p > pd) + (p > pm) + (p > py); };
    o.day = rank(pd);
    o.month = rank(pm);
    o.year = rank(py);
    return o;
}

}  // namespace

bool (*AltKeyDownHook)() = nullptr;

// ---- Texts -----------------------------------------------------------------

std::string RightStr(const std::string& S, uint16_t N) {
    // Without this test the subtraction below would wrap around for a text shorter than N.
    if (N >= S.size()) return S;
    return S.substr(S.size() - N);
}

std::string LeftStr(const std::string& S, uint16_t N) {
    return S.substr(0, N);
}

std::string PadLeft(const std::string& S, uint16_t N, const std::string& Fill) {
    // A text that is too long loses its end, not its beginning: "12345" in 3 positions gives
    // "123".
    if (S.size() >= N) return S.substr(0, N);
    const std::string fill = Fill.empty() ? std::string(" ") : Fill;
    // The number of fills is rounded up and whole copies are used. With a fill of several
    // characters the result can pass N: "7" padded to 4 with "ab" gives "abab7".
    const size_t times = (N - S.size() + fill.size() - 1) / fill.size();
    return Replicate(fill, static_cast<int32_t>(times)) + S;
}

std::string PadRight(const std::string& S, uint16_t N, const std::string& Fill) {
    if (S.size() >= N) return S.substr(0, N);
    const std::string fill = Fill.empty() ? std::string(" ") : Fill;
    // Whole copies of the fill are added until N is reached, so here too a longer fill can pass
    // it.
    std::string r = S;
    while (r.size() < N) r += fill;
    return r;
}

std::string TrimBoth(const std::string& S) {
    // All bytes up to 32 count as blanks, tabs and line ends included. The casts to unsigned
    // matter: with a signed char, accented letters would be negative and be trimmed as well.
    size_t b = 0, e = S.size();
    while (b < e && static_cast<unsigned char>(S[b]) <= 32) ++b;
    while (e > b && static_cast<unsigned char>(S[e - 1]) <= 32) --e;
    return S.substr(b, e - b);
}

std::string Replicate(const std::string& S, int32_t N) {
    std::string r;
    // Returning here also keeps a negative N out of the reserve below, where the cast would turn
    // it into a huge size.
    if (N <= 0) return r;
    r.reserve(S.size() * static_cast<size_t>(N));
    for (int32_t i = 0; i < N; ++i) r += S;
    return r;
}

std::string ReplaceAll(const std::string& S, const std::string& Old, const std::string& New) {
    // An empty Old would be found at each position and the loop would not end.
    if (S.empty() || Old.empty() || Old == New) return S;
    std::string r = S;
    size_t p = r.find(Old);
    while (p != std::string::npos) {
        r.replace(p, Old.size(), New);
        // The search goes on after the inserted text, so New may contain Old ("a" to "aa") without
        // being replaced again.
        p = r.find(Old, p + New.size());
    }
    return r;
}

std::string FoldAccentsUpper(const std::string& S) {
    std::string r = S;
    for (char& ch : r) {
        // Vowels and y lose their accent, whatever their case. The ç and ñ stay letters of their
        // own and are just raised, and the bytes not listed are left to AnsiUpperCase at the end.
        switch (static_cast<unsigned char>(ch)) {
            case 0xE1: case 0xE0: case 0xE4: case 0xE2: case 0xC1: case 0xC0: case 0xC4: case 0xC2:
                ch = 'A'; break;
            case 0xE9: case 0xE8: case 0xEB: case 0xEA: case 0xC8: case 0xC9: case 0xCB: case 0xCA:
                ch = 'E'; break;
            case 0xED: case 0xEC: case 0xEF: case 0xEE: case 0xCD: case 0xCC: case 0xCF: case 0xCE:
                ch = 'I'; break;
            case 0xF3: case 0xF2: case 0xF6: case 0xF4: case 0xD3: case 0xD2: case 0xD6: case 0xD4:
                ch = 'O'; break;
            case 0xFA: case 0xF9: case 0xFC: case 0xFB: case 0xDA: case 0xD9: case 0xDC: case 0xDB:
                ch = 'U'; break;
            case 0xFD: case 0xFF: case 0xDD:
                ch = 'Y'; break;
            case 0xE7: ch = static_cast<char>(0xC7); break;  // ç -> Ç
            case 0xF1: ch = static_cast<char>(0xD1); break;  // ñ -> Ñ
            default: break;
        }
    }
    return AnsiUpperCase(r);
}

// With Elide set, "Llista de " and "Articles" give "Llista d'Articles". The word must begin with a
// plain vowel once trimmed; before "Hores" the prefix stays as it is.
std::string JoinWithArticle(bool Elide, const std::string& Prefix, const std::string& Word) {
    std::string prefix = Prefix;
    const std::string w = TrimBoth(Word);
    if (Elide && !w.empty()) {
        char c = UpCase(w[0]);
        if (c == 'A' || c == 'E' || c == 'I' || c == 'O' || c == 'U') {
            // Only the word "de" contracts: a blind replacement would also
            // mangle words that merely contain "de" ("Models de" -> "Mod'ls").
            auto isLetter = [](unsigned char ch) {
                // The bytes of accented and special letters count as letters too, so a "de" that
                // follows one of them is not taken for the start of a word.
                return std::isalpha(ch) || ch >= 0xC0 || ch == 0x8A || ch == 0x8C || ch == 0x8E ||
                       ch == 0x9A || ch == 0x9C || ch == 0x9E || ch == 0x9F;
            };
            std::string r;
            size_t i = 0;
            while (i < prefix.size()) {
                bool startOk = i == 0 || !isLetter(static_cast<unsigned char>(prefix[i - 1]));
                // The match needs lower case "de" followed by a blank or by the end of the prefix.
                // The blank is swallowed, because the apostrophe joins directly to the word.
                if (startOk && prefix.compare(i, 2, "de") == 0) {
                    size_t after = i + 2;
                    if (after == prefix.size()) { r += "d'"; i = after; continue; }
                    if (prefix[after] == ' ') { r += "d'"; i = after + 1; continue; }
                }
                r += prefix[i++];
            }
            prefix = r;
        }
    }
    // Word is added as it came; the trimmed copy served just to look at its first letter.
    return prefix + Word;
}

bool StartsWithDigit(const std::string& S) {
    return !S.empty() && IsDigit(S[0]);
}

// "7" becomes "07" and "012" becomes "12"; any other text is returned trimmed, whatever its
// length.
std::string NormalizeTwoDigitCode(const std::string& S) {
    std::string t = TrimBoth(S);
    if (t.size() == 1) return "0" + t;
    if (t.size() == 3 && t[0] == '0') return t.substr(1, 2);
    return t;
}

std::string TranslateConditionWords(const std::string& S) {
    // The rest of the text after a quote is held in a buffer of 1000 characters.
    constexpr size_t kRestLimit = 1000;
    // Upper case is applied to the whole text before it is split, so quoted values are raised too,
    // and single quotes become double ones.
    std::string rest = AnsiUpperCase(S);
    for (char& c : rest)
        if (c == '\'') c = '"';
    std::string result;
    // Each pass translates the text up to and including an opening quote and then copies the
    // quoted value unchanged. For a=='x y z' y b==2 the result is A="X Y Z" AND B=2: the Y inside
    // the quotes is kept and the one outside becomes AND.
    while (!rest.empty()) {
        std::string part;
        bool endsWithQuote = false;
        size_t q = rest.find('"');
        if (q == std::string::npos) {
            part = rest;
            rest.clear();
        } else {
            part = rest.substr(0, q + 1);
            // Text beyond 1000 characters after a quote is dropped, here and after the closing
            // quote.
            rest = rest.substr(q + 1, kRestLimit);
            endsWithQuote = true;
        }
        part = ReplaceAll(part, " I ", " AND ");
        part = ReplaceAll(part, " Y ", " AND ");
        part = ReplaceAll(part, " O ", " OR ");
        part = ReplaceAll(part, "==", "=");
        result += part;
        if (endsWithQuote) {
            size_t close = rest.find('"');
            // Without a closing quote nothing is copied here, and the next pass translates the
            // remainder like unquoted text.
            if (close != std::string::npos) {
                result += rest.substr(0, close + 1);
                rest = rest.substr(close + 1, kRestLimit);
            }
        }
    }
    return result;
}

std::string CleanFileName(const std::string& S) {
    // The cut to 31 characters comes before the trim, so leading blanks use up part of the length.
    std::string r = TrimBoth(LeftStr(S, 31));
    for (char& c : r)
        if (c == '/' || c == '\\' || c == '?' || c == '*' || c == '[' || c == ']') c = ' ';
    // The second trim removes the blanks that replaced characters at either end: "/abc/" gives
    // "abc".
    return TrimBoth(r);
}

namespace {
// "$" has to stay the first entry. The codes contain it, so escaping it later would escape the
// codes already written.
const char* const kEscapes[14][2] = {
    {"$", "$A"}, {"*", "$B"}, {"?", "$C"}, {"\xBF", "$D"}, {"/", "$E"}, {"\\", "$F"},
    {">", "$G"}, {"<", "$H"}, {":", "$I"}, {",", "$J"}, {";", "$K"}, {"+", "$L"},
    {"-", "$M"}, {" ", "$N"},
};
}  // namespace

std::string EscapeFileName(const std::string& S) {
    std::string r = S;
    // "a-b$" first becomes "a-b$A" and then "a$Mb$A".
    for (const auto& e : kEscapes) r = ReplaceAll(r, e[0], e[1]);
    return r;
}

std::string UnescapeFileName(const std::string& S) {
    std::string r = S;
    // Going backwards puts "$A" last, so a restored "$" cannot join the letter after it and be
    // read as another code: "$AB" gives "$B" and not "*".
    for (int i = 13; i >= 0; --i) r = ReplaceAll(r, kEscapes[i][1], kEscapes[i][0]);
    return r;
}

std::string ScrambleText(const std::string& S) {
    const auto& t = ScrambleTable();
    std::string r = S;
    for (char& c : r) c = static_cast<char>(t[static_cast<unsigned char>(c)]);
    return r;
}

std::string UnscrambleText(const std::string& S) {
    // The table is its own inverse, so the same pass restores the text.
    return ScrambleText(S);
}

// ---- Numbers and money -----------------------------------------------------

int32_t ValInt(const std::string& S) {
    const std::string s = S + "x";  // every scan ends inside the text
    size_t i = 0;
    while (s[i] == ' ') ++i;
    // Blanks are accepted before and after the sign, so "- 12" reads as -12. Reading stops at the
    // first other character: "12abc" gives 12.
    bool negative = s[i] == '-';
    if (s[i] == '+' || s[i] == '-') ++i;
    while (s[i] == ' ') ++i;
    const size_t limit = i + 999;
    int64_t v = 0;
    size_t digits = 0;
    while (i < limit && IsDigit(s[i])) {
        v = v * 10 + (s[i] - '0');
        ++digits;
        ++i;
        // Checked at each digit, so v cannot overflow its 64 bits. The sign is applied later,
        // which means that "-2147483648" also gives 0.
        if (v > INT32_MAX) return 0;
    }
    if (digits == 0) return 0;
    return static_cast<int32_t>(negative ? -v : v);
}

long double ValFloat(const std::string& S) {
    long double v = 0;
    // An unreadable text gives 0, so the caller cannot tell it from a real zero.
    if (!ReadFloat(S, FormatSettings.DecimalSeparator, v)) return 0;
    return v;
}

Currency ValCurrency(const std::string& S) {
    long double v = 0;
    if (!ReadFloat(S, FormatSettings.DecimalSeparator, v)) return Currency();
    int64_t raw = 0;
    // "1,25" with ',' as separator gives 12500 ten-thousandths. Decimals beyond the fourth are
    // rounded, and an amount too large for 64 bits gives zero.
    if (!RoundToInt64(v * 10000.0L, raw)) return Currency();
    return Currency::FromRaw(raw);
}

std::string CurrencyToText(Currency C) {
    long double v = static_cast<long double>(C.Raw) / 10000.0L;
    char buf[64];
    // Fifteen significant digits without trailing zeros: 12500 gives "1.25" before the separator
    // is changed. Longer amounts are rounded to that length, and from 1e15 on the text has an
    // exponent.
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
    std::string r(buf, res.ptr);
    for (char& c : r)
        if (c == '.') c = FormatSettings.DecimalSeparator;
    return r;
}

Currency RoundCurrency(Currency C, uint16_t Decimals) {
    // The type holds four decimals, so there is nothing to round from there on.
    if (Decimals >= 4) return C;
    int64_t v = C.Raw;
    bool overflow = false;
    // The amount is shifted until the wanted decimals are whole units, then half a unit is added
    // away from zero and the rest is cut. For 1.2350 to 2 decimals: 12350 becomes 1235000, then
    // 1240000, 124 units, and back to 12400, which is 1.24. For -1.2350 it is -1.24.
    for (int i = 0; i < Decimals && !overflow; ++i) overflow = __builtin_mul_overflow(v, 10, &v);
    if (!overflow) {
        int64_t shifted = 0;
        if (v >= 0) overflow = __builtin_add_overflow(v, 5000, &shifted);
        else overflow = __builtin_sub_overflow(v, 5000, &shifted);
        if (!overflow) {
            int64_t units = shifted / 10000;  // truncates toward zero
            if (!__builtin_mul_overflow(units, 10000, &v)) {
                for (int i = 0; i < Decimals; ++i) v /= 10;
                return Currency::FromRaw(v);
            }
        }
    }
    // Out of the 64-bit range on the way: the same rounding in extended precision.
    long double a = static_cast<long double>(C.Raw) / 10000.0L;
    // This starts again from C.Raw because v may hold an overflowed value by now.
    for (int i = 0; i < Decimals; ++i) a *= 10;
    a = a >= 0 ? std::truncl(a + 0.5L) : std::truncl(a - 0.5L);
    for (int i = 0; i < Decimals; ++i) a /= 10;
    a *= 10000;
    int64_t raw = 0;
    // A result that does not fit raises, unlike ValCurrency and EurosToPesetas, which return zero.
    if (!RoundToInt64(a, raw)) throw EOverflow("Floating point overflow");
    return Currency::FromRaw(raw);
}

Currency PesetasToEuros(Currency C) {
    // The fixed rate of 166.386 pesetas per euro is held as 1663860 ten-thousandths, so 1663860
    // raw gives 10000, one euro. The product needs 128 bits; the quotient is smaller than the
    // input, so the cast back loses nothing.
    __int128 n = static_cast<__int128>(C.Raw) * 10000;
    return Currency::FromRaw(static_cast<int64_t>(DivHalfEven(n, 1663860)));
}

Currency EurosToPesetas(Currency C) {
    __int128 n = static_cast<__int128>(C.Raw) * 1663860;
    __int128 r = DivHalfEven(n, 10000);
    // Multiplying by about 166 can leave the 64-bit range; such an amount gives zero.
    if (!FitsInt64(r)) return Currency();
    return Currency::FromRaw(static_cast<int64_t>(r));
}

std::string DecimalSeparatorText() {
    return std::string(1, FormatSettings.DecimalSeparator);
}

std::string ThousandSeparatorText() {
    return std::string(1, FormatSettings.ThousandSeparator);
}

bool IsSignedPercentText(const std::string& S) {
    std::string s;
    // Blanks are dropped wherever they are and '.' stands for the regional separator, so with ','
    // both "+5,5%" and "+ 5.5 %" are accepted.
    for (char c : S)
        if (c != ' ') s += (c == '.') ? FormatSettings.DecimalSeparator : c;
    if (s.size() < 2) return false;
    if (s.front() != '+' && s.front() != '-') return false;
    if (s.back() != '%') return false;
    bool separatorSeen = false;
    for (size_t i = 1; i + 1 < s.size(); ++i) {
        if (IsDigit(s[i])) continue;
        if (s[i] == FormatSettings.DecimalSeparator && !separatorSeen) {
            separatorSeen = true;
            continue;
        }
        return false;
    }
    return true;
}

// ---- Dates and times -------------------------------------------------------

// The payroll program's window of 25 would now read this year's "26" as
// 1926: it slides to keep this year and the next five in this century, and
// stays 25 while that is enough.
int TwoDigitYearPivot() {
    if (ZQ7GLOB->ProgramName != "VELMORA") return 80;
    int y, m, d;
    DecodeDate(Date(), y, m, d);
    // In 2020 this gives 25 and in 2026 it gives 31, so "31" is read as 2031 and "32" as 1932. The
    // upper limit is the 80 of the other programs.
    return std::max(25, std::min(y % 100 + 5, 80));
}

std::string DateToText(TDateTime D) {
    // Zero stands for no date, so day zero of TDateTime cannot be shown.
    if (D == 0) return "";
    int y, m, d;
    DecodeDate(D, y, m, d);
    const std::string sep(1, FormatSettings.DateSeparator);
    // The date's own year: a century taken from the pivot would show a date
    // outside its window in another century, and that text reads back there.
    std::string year = IntToStr(y);
    while (year.size() < 4) year = "0" + year;
    return TwoDigits(d) + sep + TwoDigits(m) + sep + year;
}

bool TryReadRegionalDate(const std::string& S, int Pivot, TDateTime& Result) {
    int values[3] = {0, 0, 0};
    size_t lengths[3] = {0, 0, 0};
    size_t i = 0;
    const char sep = FormatSettings.DateSeparator;
    // Each pass reads one number with blanks allowed around it, and the first two must be followed
    // by the separator. Which number is the day, month or year is decided after the loop.
    for (int part = 0; part < 3; ++part) {
        while (i < S.size() && S[i] == ' ') ++i;
        size_t start = i;
        while (i < S.size() && IsDigit(S[i])) {
            // A fifth digit fails at once, which also keeps the value far from overflowing.
            if (i - start >= 4) return false;
            values[part] = values[part] * 10 + (S[i] - '0');
            ++i;
        }
        lengths[part] = i - start;
        if (lengths[part] == 0) return false;
        while (i < S.size() && S[i] == ' ') ++i;
        if (part < 2) {
            if (i >= S.size() || S[i] != sep) return false;
            ++i;
        }
    }
    if (i != S.size()) return false;
    DateOrder o = ShortDateOrder();
    int year = values[o.year];
    // The century is added for one or two digits; a year written with three or four is taken as it
    // stands.
    if (lengths[o.year] <= 2) year += (year > Pivot) ? 1900 : 2000;
    return TryEncodeDate(year, values[o.month], values[o.day], Result);
}

TDateTime ShortTextToDate(const std::string& S) {
    // These steps bring texts with '/' to two-digit parts: with a pivot of 31, "1/2/26" becomes
    // "01/2/26", "01/02/26" and finally "01/02/2026". Other separators skip the padding, but the
    // regional reader accepts one-digit parts anyway.
    std::string s = S;
    if (s.size() >= 2 && s[1] == '/') s = "0" + s;
    if (s.size() >= 5 && s[4] == '/') s = s.substr(0, 3) + "0" + s.substr(3, 20);
    const int pivot = TwoDigitYearPivot();
    if (s.size() == 8) s = s.substr(0, 6) + CenturyFor(s.substr(6, 2), pivot) + s.substr(6);
    TDateTime d = 0;
    if (!TryReadRegionalDate(s, pivot, d))
        throw EConvertError(Format("'%s' is not a valid date", s.c_str()));
    return d;
}

TDateTime ShortTextToDateDef(const std::string& S, TDateTime Default) {
    try {
        // Conversion errors alone give the default; any other exception passes on to the caller.
        return ShortTextToDate(S);
    } catch (const EConvertError&) {
        return Default;
    }
}

TDateTime TextToDateOrNow(const std::string& S) {
    // The fallback carries the current time of day, while a date that was read has no time part.
    if (S.empty()) return Now();
    return ShortTextToDateDef(S, Now());
}

std::string DateToYYYYMMDD(TDateTime D) {
    int y, m, d;
    DecodeDate(D, y, m, d);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, d);
    return buf;
}

TDateTime YYYYMMDDToDate(const std::string& S) {
    // The positions are fixed: "20260105" gives 2026, 1 and 5. A missing or unreadable part
    // reaches EncodeDate as 0.
    return EncodeDate(ValInt(Copy(S, 1, 4)), ValInt(Copy(S, 5, 2)), ValInt(Copy(S, 7, 2)));
}

int DayOfDate(TDateTime D) {
    int y, m, d;
    DecodeDate(D, y, m, d);
    return d;
}

int MonthOfDate(TDateTime D) {
    int y, m, d;
    DecodeDate(D, y, m, d);
    return m;
}

int YearOfDate(TDateTime D) {
    int y, m, d;
    DecodeDate(D, y, m, d);
    return y;
}

std::string TimeToHHMM(TDateTime T) {
    // Zero gives an empty text. Midnight of a real date is not zero, so it shows as "00:00".
    if (T == 0) return "";
    int h, n, s, ms;
    DecodeTime(T, h, n, s, ms);
    return PadLeft(IntToStr(h), 2, "0") + ":" + PadLeft(IntToStr(n), 2, "0");
}

TDateTime HHMMToTime(const std::string& S) {
    std::string s = S;
    if (s.size() >= 2 && s[1] == ':') s = "0" + s;
    auto readPart = [](const std::string& part) {
        int v = 0;
        bool ok = !part.empty();
        for (char c : part) {
            // Digits alone are accepted, so a blank, a sign or an empty part raises instead of
            // counting as 0.
            if (!IsDigit(c)) { ok = false; break; }
            v = v * 10 + (c - '0');
        }
        if (!ok) throw EConvertError(Format("'%s' is not a valid integer value", part.c_str()));
        return v;
    };
    // Hours are taken from positions 1 and 2 and minutes from 4 and 5, which is why a one-digit
    // hour was padded first. "9:5" becomes "09:5" and gives 9:05; text after the fifth character
    // is ignored.
    int h = readPart(Copy(s, 1, 2));
    int n = readPart(Copy(s, 4, 2));
    return EncodeTime(h, n, 0, 0);
}

// ---- Files and process -----------------------------------------------------

std::string TempFolder() {
    return GetTempPath();
}

TDateTime FoundFileDateTime(const TSearchRec& Found) {
    return FileDateToDateTime(Found.Time);
}

bool AltKeyDown() {
    return AltKeyDownHook ? AltKeyDownHook() : false;
}

void TerminateSelf() {
    // Ends the process at once: no destructors or exit handlers run and buffered stdio output is
    // not written, so whatever must survive has to be saved before.
    _exit(1);
}

namespace {
// Set by the first failed opening, after which TraceLine returns at once until ResetTraceLine
// clears it.
bool traceFailed = false;
}

void ResetTraceLine() { traceFailed = false; }

void TraceLine(const std::string& Text) {
    bool& failed = traceFailed;
    if (failed) return;
    // This mode does not create the file, so lines are written when it already exists. It opens at
    // the beginning, hence the move to the end before writing.
    FILE* f = std::fopen(MapPath("C:\\KORVO\\HISTRACE.TXT").c_str(), "r+b");
    if (!f || std::fseek(f, 0, SEEK_END) != 0) {
        if (f) std::fclose(f);
        failed = true;
        return;
    }
    // With the line end a line takes at most 100 bytes. The file is closed after each one, so
    // earlier lines are kept if the program stops later.
    const std::string line = Text.substr(0, std::min<size_t>(Text.size(), 98)) + "\r\n";
    std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);
}

void SetXmlDocumentDefaults(TXMLDocument& Doc)
{
    Doc.Version = "1.0";
    Doc.Encoding = "ISO-8859-1";
    Doc.NodeIndentStr = std::string(8, ' ');
    Doc.Options = doNodeAutoCreate | doNodeAutoIndent | doAutoSave;
    Doc.ParseOptions = poResolveExternals | poValidateOnParse | poPreserveWhiteSpace | poAsyncLoad;
    // A second call finds the declaration and adds no other. It is put in front because XML
    // requires it first, and ReadXmlRootAndVersion counts on the root coming after it.
    if (!Doc.Doc().child("xml")) {
        pugi::xml_node decl = Doc.Doc().prepend_child(pugi::node_declaration);
        decl.append_attribute("version") = "1.0";
        decl.append_attribute("encoding") = "ISO-8859-1";
    }
}

void ReadXmlRootAndVersion(const TXMLDocument& Doc, std::string& RootName, std::string& Version)
{
    if (Doc.TopLevelCount() < 2)
        throw Exception("XML: el documento no tiene nodo principal");
    // Node 0 is taken to be the declaration and node 1 the root, so a document without a
    // declaration is refused by the count above when the root is its sole node.
    pugi::xml_node root = Doc.TopLevelNode(1);
    RootName = root.name();
    // A root without a VERSION child gives an empty text, not an error.
    Version = root.child("VERSION").text().get();
}

void RetryEdit(TDataSet& DataSet, TDateTime Start)
{
    // The unit is days: 0.00012 * 86400 is about 10.4 seconds.
    constexpr TDateTime kLockWait = 0.00012;
    // The wait is measured from the caller's Start, so several calls can share one limit, and a
    // Start already that old means no attempt at all. Running out of time raises nothing: the
    // caller has to check that the state is dsEdit.
    while (DataSet.State() != dsEdit && Now() - Start < kLockWait) {
        try {
            DataSet.Edit();
        } catch (const std::exception&) {
            // Locked by someone else: give the other user a moment before the next try.
            ::Sleep(50);
        }
    }
}
