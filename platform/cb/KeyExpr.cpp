/*
 * Turns the text of an xBase index expression into a tree of KeyExprNode and evaluates that tree
 * over raw record bytes. KeyExpr::Parse drives the recursive-descent Parser, which settles each
 * node's type and width while it builds the tree, then sets the field pointers; evaluation relies
 * on those checks and does not repeat them. Eval yields a Val, which the public methods turn into
 * text, a number, a logical or an index key in byte-comparable form. SeekKey lays out a sought
 * text value in the same way, so SeekPartKey must stay in step with PartKey.
 */
#include "platform/cb/KeyExpr.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/cb/CbCodes.h"
#include "platform/rtl/NumberText.h"

namespace {

// The type letter t says which member counts: s for 'C', n for 'N' and 'D', b for 'L'. The others
// keep their defaults, so code must look at t, or rely on the parser's type checks, before it
// reads one.
struct Val {
    char t = 'C';
    std::string s;
    double n = 0;  // numbers; dates as Julian day (0 blank)
    bool b = false;
    bool null = false;  // a Visual FoxPro field whose null flag is set
};

// Eval has no case for the comparison operators: what its switch does not list goes to Compare
// with two arguments. A new operator therefore needs its own case there, and its type rule in
// Parser::Binary.
enum class Op {
    Field, Str, Num, Bool, Func, Add, Sub, Mul, Div, Neg, Not, And, Or,
    Eq, ExactEq, Ne, Lt, Gt, Le, Ge, Contains
};

enum class Fn {
    Upper, Lower, Dtos, Dtoc, Ctod, Str, Val, Left, Right, Substr, Trim, Ltrim, Alltrim,
    Iif, Recno, Deleted, Date, Day, Month, Year, Space,
    Empty, Inlist, Between, Padl, Padr, Padc, Int, Round, Abs, Mod, Chr, Asc, At, Len,
    Replicate, Nvl, Max, Min, Descend
};

std::string Upper(std::string s) {
    // Only a..z change: bytes 80..FF stay as they are, as the engine does.
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

// Like Upper, this changes ASCII letters only and does not depend on the locale, so a key does not
// vary with the machine's settings.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

// Only the blank is stripped; tabs and zero bytes at the end stay and count as text.
std::string RTrim(const std::string& s) {
    size_t n = s.size();
    while (n > 0 && s[n - 1] == ' ') --n;
    return s.substr(0, n);
}

std::string LTrim(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    return s.substr(i);
}

// Cuts or pads on the right. Functions such as TRIM() give texts of varying size, and this brings
// them back to the width the parser fixed for the node.
std::string FitText(std::string s, size_t len) {
    s.resize(len, ' ');
    return s;
}

// Writes v right-aligned in len characters with dec decimals, or len stars when it does not fit.
// For 12.345 with len 8 and dec 2, whole is 1235, the digits need 5 characters with the point, and
// the result is three blanks and "12.35".
std::string StrNumber(double v, int len, int dec) {
    if (len <= 0) return std::string();
    if (dec < 0) dec = 0;
    // Infinities, NaN and huge values are caught before the scaling below, which could not give
    // them usable digits.
    if (!std::isfinite(v) || std::fabs(v) >= 1e300) return std::string(size_t(len), '*');
    // Halves round away from zero, as xBase does (printf would round to even).
    double scale = std::pow(10.0, dec);
    // The 1e-9 makes up for decimal fractions that binary holds slightly too low: 1.005 * 100
    // comes out as 100.49999999999999, which 0.5 alone would leave at 100 instead of 101.
    double whole = std::floor(std::fabs(v) * scale + 0.5 + 1e-9);
    // 9007199254740992 is 2^53: below it a double holds whole numbers exactly, so the cast to
    // integer loses nothing. The limits on whole and dec also keep the count at 16 digits or
    // fewer, well inside the buffer.
    if (dec <= 15 && whole < 9007199254740992.0) {
        // Every key of a temporary index goes through here: the digits are
        // written directly (what printf writes for this exact whole number).
        uint64_t u = static_cast<uint64_t>(whole);
        char digits[24];
        int n = 0;
        // Digits come out last one first. The loop runs on until there are more than dec of them,
        // so 0.05 with dec 2 (whole is 5) gives 5, 0, 0 and prints as "0.05".
        do {
            digits[n++] = static_cast<char>('0' + u % 10);
            u /= 10;
        } while (u != 0 || n <= dec);   // at least one digit before the point
        // A value that rounds to zero loses its sign: -0.001 with two decimals prints as "0.00".
        const bool minus = v < 0 && whole != 0;
        const int size = n + (dec > 0 ? 1 : 0) + (minus ? 1 : 0);
        if (size > len) return std::string(size_t(len), '*');
        std::string s(size_t(len), ' ');
        size_t at = size_t(len - size);
        if (minus) s[at++] = '-';
        // Index i counts the digits still to come, so the point follows the digit where i equals
        // dec. With 1235 and dec 2 that is the 2, giving "12.35".
        for (int i = n - 1; i >= 0; --i) {
            s[at++] = digits[i];
            if (i == dec && dec > 0) s[at++] = '.';
        }
        return s;
    }
    // Numbers too large or too finely scaled for the direct path are formatted from the rounded
    // value, so both paths share the same rounding, and the width check below gives stars here
    // too.
    double r = whole / scale;
    if (v < 0 && r != 0) r = -r;
    std::string s = NumberToFixed(r, len, dec);
    if (static_cast<int>(s.size()) > len) return std::string(size_t(len), '*');
    return s;
}

// Reads a number from len bytes that need not end in a zero byte. " -12.50" gives m = 1250 and
// scale = 2, so the result is -(1250 / 100) = -12.5.
double ParseNumber(const uint8_t* p, size_t len) {
    // The plain stored form (blanks, sign, up to 15 digits, one point) is
    // read here: digits and power of ten are both exact, so the quotient is
    // the nearest double, as strtod gives it.
    {
        // Blanks are dropped at both ends and zero bytes at the end only; a zero byte anywhere
        // else ends the plain form.
        size_t i = 0, n = len;
        while (i < n && p[i] == ' ') ++i;
        while (n > i && (p[n - 1] == ' ' || p[n - 1] == 0)) --n;
        bool minus = false, point = false, plain = true;
        if (i < n && (p[i] == '-' || p[i] == '+')) minus = p[i++] == '-';
        int64_t m = 0;
        int count = 0, scale = 0;
        for (; i < n; ++i) {
            if (p[i] >= '0' && p[i] <= '9') {
                m = m * 10 + (p[i] - '0');
                if (point) ++scale;
                // Leading zeros count towards the 15 as well. The limit keeps m below 2^53 and
                // scale within the kTen table, since scale cannot exceed count.
                if (++count > 15) {
                    plain = false;
                    break;
                }
            } else if (p[i] == '.' && !point) {
                point = true;
            } else {
                plain = false;
                break;
            }
        }
        // A blank field, a lone sign or a lone point has no digits and goes on to the general
        // reader below.
        if (plain && count > 0) {
            static const double kTen[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
            double v = static_cast<double>(m) / kTen[scale];
            return minus ? -v : v;
        }
    }
    // Longer or odd forms as strtod reads them: the leading number, 0 when none.
    const char* b = reinterpret_cast<const char*>(p);
    // The general reader gets an end pointer, because the next field's bytes follow directly in
    // the record; a zero byte ends the text earlier.
    const char* e = b;
    while (e < b + len && *e != 0) ++e;
    double v = 0;
    ReadNumberPrefix(b, e, v);
    return v;
}

// Gregorian date to Julian day in whole-number arithmetic. It depends on division truncating
// towards zero: (m - 14) / 12 is -1 for January and February and 0 otherwise, which counts those
// two months with the year before. 2000-01-01 gives 2483334 + 336 - 51 + 1 - 32075 = 2451545. It
// checks no ranges; a day past the month's end runs on into the next month.
long JulianFromYmd(long y, long m, long d) {
    return (1461 * (y + 4800 + (m - 14) / 12)) / 4 + (367 * (m - 2 - 12 * ((m - 14) / 12))) / 12 -
           (3 * ((y + 4900 + (m - 14) / 12) / 100)) / 4 + d - 32075;
}

// The inverse of JulianFromYmd: 2451545 gives 2000, 1, 1. The callers test for a positive day
// number first, as 0 stands for a blank date and has no year, month or day to show. The order of
// the steps matters, because l is reused with a new meaning after each one.
void YmdFromJulian(long jd, long& y, long& m, long& d) {
    long l = jd + 68569;
    long n = 4 * l / 146097;
    l = l - (146097 * n + 3) / 4;
    long i = 4000 * (l + 1) / 1461001;
    l = l - 1461 * i / 4 + 31;
    long j = 80 * l / 2447;
    d = l - 2447 * j / 80;
    l = j / 11;
    m = j + 2 - 12 * l;
    y = 100 * (n - 49) + i + l;
}

}  // namespace

// One operator, function, field or literal of the tree; it owns its arguments. The type is the
// result's ('C', 'N', 'D' or 'L'), and len is the result's fixed width for text. The key length is
// worked out from the root's type and width before any record is read.
struct KeyExprNode {
    Op op = Op::Str;
    Fn fn = Fn::Upper;
    char type = 'C';
    size_t len = 0;
    // Null while parsing; FixFieldPointers sets it on the finished tree, and evaluation reads the
    // field only through it.
    const CbField* field = nullptr;
    // A copy, so that the tree does not depend on the caller's field list staying alive after
    // Parse.
    CbField fieldCopy;
    Val lit;
    std::vector<std::unique_ptr<KeyExprNode>> args;
    // STR() keeps its width and decimals here, SUBSTR() its start and count; REPLICATE() uses the
    // first for its repeat count.
    int iarg[2] = {0, 0};  // literal lengths of STR/LEFT/RIGHT/SUBSTR
};

namespace {

// ---- evaluation -----------------------------------------------------------

Val Eval(const KeyExprNode& n, const KeyExprRecord& r);

// A date's day number; date arithmetic far out of range (or NaN) is a blank
// date, never a double no long can hold.
long DayNumber(double n) { return (n > -1e9 && n < 1e9) ? static_cast<long>(n) : 0; }

// Decodes one field from the record's bytes according to its type letter. With no record data it
// gives the blank value of the type: zero, a blank date, false, or blanks at the field's width.
Val FieldValue(const CbField& f, const KeyExprRecord& r) {
    Val v;
    const uint8_t* p = r.data ? r.data + f.offset : nullptr;
    // The byte is counted from the start of the record; a negative nullByte or nullBit marks a
    // field without a null flag. Only the flag is noted here: the stored bytes are still decoded,
    // and NVL() is what acts on it.
    v.null = r.data && f.nullByte >= 0 && f.nullBit >= 0 && ((r.data[f.nullByte] >> (f.nullBit % 8)) & 1);
    switch (f.type) {
    case 'N': case 'F':
        v.t = 'N';
        v.n = p ? ParseNumber(p, f.len) : 0;
        break;
    case 'I':
        v.t = 'N';
        // Copied with memcpy, since fields lie at any offset and a direct int read could be
        // misaligned.
        if (p) { int32_t x; std::memcpy(&x, p, 4); v.n = x; }
        break;
    case 'B':
        v.t = 'N';
        if (p) std::memcpy(&v.n, p, 8);
        break;
    // Currency is a 64-bit whole number of ten-thousandths: a stored 12345 is 1.2345.
    case 'Y':
        v.t = 'N';
        if (p) { int64_t x; std::memcpy(&x, p, 8); v.n = static_cast<double>(x) / 10000.0; }
        break;
    case 'D': {
        v.t = 'D';
        // The ninth byte stays zero and ends the text. A blank or malformed date becomes day 0.
        char buf[9] = {0};
        if (p) std::memcpy(buf, p, 8);
        v.n = static_cast<double>(CbJulianDay(buf));
        break;
    }
    case 'T':
        v.t = 'D';
        // A datetime starts with its day number; only those four bytes are read, so two times on
        // one day give equal values.
        if (p) { int32_t x; std::memcpy(&x, p, 4); v.n = x; }
        break;
    case 'L':
        v.t = 'L';
        v.b = p && (*p == 'T' || *p == 't' || *p == 'Y' || *p == 'y');
        break;
    default:
        v.t = 'C';
        if (p) v.s.assign(reinterpret_cast<const char*>(p), f.len);
        else v.s.assign(f.len, ' ');
        break;
    }
    return v;
}

// Compares as if the shorter text were filled up with blanks, so "AB" and "AB  " are equal. Bytes
// are taken as unsigned, otherwise 80..FF would sort before the ASCII letters.
int CompareText(const std::string& a, const std::string& b) {
    size_t n = a.size() > b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        unsigned char ca = i < a.size() ? a[i] : ' ';
        unsigned char cb = i < b.size() ? b[i] : ' ';
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return 0;
}

// Picks the kind of comparison from the left value alone; the parser has already refused operands
// of different types. Equality on text follows its own rules and returns early, while ordering and
// the other types share the sign in c.
Val Compare(Op op, const Val& a, const Val& b) {
    Val v;
    v.t = 'L';
    int c = 0;
    if (a.t == 'C') {
        if (op == Op::Contains) {
            // The left text is looked for in the right one, trailing blanks included. An empty
            // left text counts as contained.
            v.b = a.s.empty() || b.s.find(a.s) != std::string::npos;
            return v;
        }
        // The two sides are not interchangeable: "ABC" = "AB" is true, "AB" = "ABC" is false. An
        // empty right side matches any text.
        if (op == Op::Eq || op == Op::Ne) {
            // Inexact equality: the left side starts with the right side.
            bool eq = a.s.size() >= b.s.size() && a.s.compare(0, b.s.size(), b.s) == 0;
            v.b = op == Op::Eq ? eq : !eq;
            return v;
        }
        if (op == Op::ExactEq) {
            v.b = RTrim(a.s) == RTrim(b.s);
            return v;
        }
        c = CompareText(a.s, b.s);
    } else if (a.t == 'L') {
        // False sorts before true, the same order as the 'F' and 'T' bytes EvalKey writes.
        c = (a.b == b.b) ? 0 : (a.b ? 1 : -1);
    } else {
        c = a.n < b.n ? -1 : (a.n > b.n ? 1 : 0);
    }
    switch (op) {
    case Op::Eq: case Op::ExactEq: v.b = c == 0; break;
    case Op::Ne: v.b = c != 0; break;
    case Op::Lt: v.b = c < 0; break;
    case Op::Gt: v.b = c > 0; break;
    case Op::Le: v.b = c <= 0; break;
    case Op::Ge: v.b = c >= 0; break;
    default: break;
    }
    return v;
}

// STR() of a whole-number field at the field's own width: a stored value in
// its plain form (blanks, a minus, up to 15 digits without leading zeros) is
// already what STR() writes, so it is taken as it is instead of read as a
// number and written again. False for anything else.
bool StoredStr(const KeyExprNode& n, const KeyExprRecord& r, std::string& out) {
    const KeyExprNode& a = *n.args[0];
    // The shortcut holds only when STR() would write the field's own shape: a whole-number 'N'
    // field, no decimals asked for, and a width equal to the field's. For a field 5 wide, STR(F,5)
    // qualifies and STR(F,6) does not.
    if (a.op != Op::Field || !r.data || a.field->type != 'N' || a.field->dec != 0 || n.iarg[1] != 0 ||
        n.iarg[0] != int(a.field->len))
        return false;
    const CbField& f = *a.field;
    // A field flagged null takes the ordinary number path, whatever its bytes hold.
    if (f.nullByte >= 0 && f.nullBit >= 0 && ((r.data[f.nullByte] >> (f.nullBit % 8)) & 1)) return false;
    const char* p = reinterpret_cast<const char*>(r.data + f.offset);
    size_t i = 0;
    while (i < f.len && p[i] == ' ') ++i;
    const bool minus = i < f.len && p[i] == '-';
    if (minus) ++i;
    const size_t digits = f.len - i;
    // These forms are rewritten by STR(): blanks become a 0, "007" becomes "  7" and "-0" becomes
    // " 0". Copying them would give equal numbers different keys. A single "0" passes.
    if (digits == 0 || digits > 15 || (p[i] == '0' && (digits > 1 || minus))) return false;
    for (size_t k = i; k < f.len; ++k)
        if (p[k] < '0' || p[k] > '9') return false;
    out.assign(p, f.len);
    return true;
}

// Computes one function call. The parser has checked the count and types of the arguments, so they
// are used here without further tests. Text results may be shorter than n.len; the key and text
// builders pad them later, except where padding is done here.
Val EvalFunc(const KeyExprNode& n, const KeyExprRecord& r) {
    Val v;
    v.t = n.type;
    // Evaluates an argument at the moment it is asked for, and again on each call. That is why
    // IIF() runs only the branch it takes, and why cases that need a value twice usually keep it
    // in a local.
    auto arg = [&](size_t i) { return Eval(*n.args[i], r); };
    switch (n.fn) {
    case Fn::Upper: v.s = Upper(arg(0).s); break;
    case Fn::Lower: v.s = Lower(arg(0).s); break;
    case Fn::Dtos: v.s = CbDateText(DayNumber(arg(0).n)); break;
    case Fn::Dtoc: {
        long jd = DayNumber(arg(0).n);
        // A blank date keeps the slashes, so the text is 8 characters wide like that of a real
        // date.
        if (jd <= 0) { v.s = "  /  /  "; break; }
        long y, m, d;
        YmdFromJulian(jd, y, m, d);
        char buf[16];
        std::snprintf(buf, sizeof buf, "%02ld/%02ld/%02ld", m % 100, d % 100, y % 100);
        v.s = buf;
        break;
    }
    case Fn::Ctod: {
        std::string s = arg(0).s;
        int m = 0, d = 0, y = 0;
        if (std::sscanf(s.c_str(), "%d/%d/%d", &m, &d, &y) == 3 && m >= 1 && m <= 12 && d >= 1 &&
            d <= 31) {
            // Years below 100 belong to the 1900s: "01/02/05" is 1905, while "01/02/2005" keeps
            // its year.
            if (y < 100) y += 1900;
            char buf[16];
            std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, d);
            // A day the month does not have gives a blank date.
            long jd = CbJulianDay(buf);
            // 02/30/2001 passes the range checks and becomes the day number of 2 March; written
            // back it reads "20010302", not "20010230", so v.n stays 0.
            if (jd > 0 && CbDateText(jd) == std::string(buf, 8)) v.n = double(jd);
        }
        break;
    }
    case Fn::Str: {
        // StoredStr writes to v.s only when it succeeds, so a refusal leaves nothing to undo.
        if (StoredStr(n, r, v.s)) break;
        v.s = StrNumber(arg(0).n, n.iarg[0], n.iarg[1]);
        break;
    }
    case Fn::Val: {
        v.n = LeadingNumber(arg(0).s);
        break;
    }
    case Fn::Left: v.s = arg(0).s.substr(0, static_cast<size_t>(n.iarg[0])); break;
    case Fn::Right: {
        std::string s = arg(0).s;
        // A count at or beyond the text's length returns the whole text; the test also keeps the
        // subtraction from wrapping below zero.
        size_t k = static_cast<size_t>(n.iarg[0]);
        v.s = k >= s.size() ? s : s.substr(s.size() - k);
        break;
    }
    case Fn::Substr: {
        std::string s = arg(0).s;
        // Positions count from 1 in the expression and from 0 here. The length used is n.len,
        // which the parser has already cut to what remains after the start.
        size_t start = static_cast<size_t>(n.iarg[0] > 0 ? n.iarg[0] - 1 : 0);
        v.s = start < s.size() ? s.substr(start, n.len) : std::string();
        break;
    }
    case Fn::Trim: v.s = RTrim(arg(0).s); break;
    case Fn::Ltrim: v.s = LTrim(arg(0).s); break;
    case Fn::Alltrim: v.s = LTrim(RTrim(arg(0).s)); break;
    case Fn::Iif: {
        Val c = arg(0);
        v = c.b ? arg(1) : arg(2);
        // Both branches come out at the width of the longer one, so whatever is joined after the
        // IIF() starts at the same place: IIF(x,'A','ABC') gives "A  " or "ABC".
        if (v.t == 'C') v.s = FitText(v.s, n.len);
        break;
    }
    // Inverts the plain bytes, for uses of the value as text. Index keys do not take this result
    // as their DESCEND() part: PartKey collates first and inverts afterwards.
    case Fn::Descend:
        v.s = arg(0).s;
        for (char& c : v.s) c = static_cast<char>(~static_cast<unsigned char>(c));
        break;
    case Fn::Recno: v.n = r.recNo; break;
    // The first byte of a record is its deletion mark, '*' when deleted.
    case Fn::Deleted: v.b = r.data && r.data[0] == '*'; break;
    case Fn::Date: {
        // The local calendar day at the time of evaluation, so the same record can give another
        // value the next day.
        std::time_t t = std::time(nullptr);
        std::tm tm{};
        localtime_r(&t, &tm);
        v.n = static_cast<double>(JulianFromYmd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday));
        break;
    }
    case Fn::Day: case Fn::Month: case Fn::Year: {
        long jd = DayNumber(arg(0).n);
        long y = 0, m = 0, d = 0;
        // A blank date leaves the three at 0, so DAY(), MONTH() and YEAR() all give 0 for it.
        if (jd > 0) YmdFromJulian(jd, y, m, d);
        v.n = n.fn == Fn::Day ? d : n.fn == Fn::Month ? m : y;
        break;
    }
    case Fn::Space: v.s.assign(n.len, ' '); break;
    case Fn::Empty: {
        Val a = arg(0);
        // Text is empty when it has no character but blanks; a number or date when it is 0, which
        // for a date is the blank one.
        v.b = a.t == 'C' ? a.s.find_first_not_of(' ') == std::string::npos
            : a.t == 'L' ? !a.b : a.n == 0;
        break;
    }
    case Fn::Inlist: {
        Val a = arg(0);
        // Stops at the first match. Text is compared as with ==, so trailing blanks do not matter.
        for (size_t i = 1; i < n.args.size() && !v.b; ++i)
            v.b = Compare(Op::ExactEq, a, arg(i)).b;
        break;
    }
    case Fn::Between: {
        Val a = arg(0);
        // Both limits belong to the range.
        v.b = Compare(Op::Ge, a, arg(1)).b && Compare(Op::Le, a, arg(2)).b;
        break;
    }
    case Fn::Padl: case Fn::Padr: case Fn::Padc: {
        std::string t = arg(0).s;
        // Only the first character of the pad text is used; a missing or empty one means a blank.
        char pad = n.args.size() > 2 ? (arg(2).s.empty() ? ' ' : arg(2).s[0]) : ' ';
        size_t want = n.len;
        // A text that is too long loses its right end in all three functions, PADL() included.
        if (t.size() >= want) { v.s = t.substr(0, want); break; }
        size_t extra = want - t.size();
        // PADC() puts the odd character on the right: 'ab' in 5 leaves 3 to fill, 1 before and 2
        // after.
        size_t left = n.fn == Fn::Padl ? extra : n.fn == Fn::Padr ? 0 : extra / 2;
        v.s = std::string(left, pad) + t + std::string(extra - left, pad);
        break;
    }
    case Fn::Int: v.n = std::trunc(arg(0).n); break;
    case Fn::Round: {
        double x = arg(0).n;
        double digits = arg(1).n;
        // Written as a negated range test so that NaN is refused too; such a digit count leaves
        // the number unchanged.
        if (!(digits > -20 && digits < 20)) { v.n = x; break; }
        // A negative count rounds before the point: ROUND(1234,-2) scales by 0.01, rounds 12.34 to
        // 12 and gives 1200.
        double scale = std::pow(10.0, std::trunc(digits));
        v.n = std::round(x * scale) / scale;  // halves away from zero
        // x * scale can overflow for a very large x; the number is then returned as it was.
        if (!std::isfinite(v.n)) v.n = x;
        break;
    }
    case Fn::Abs: v.n = std::fabs(arg(0).n); break;
    case Fn::Mod: {
        // Division by zero gives 0 here, as it does for the / operator. MOD(-7,3) is -7 - 3 *
        // floor(-2.33) = -7 + 9 = 2.
        double a = arg(0).n, b = arg(1).n;
        // The result takes the divisor's sign, as xBase does.
        v.n = b == 0 ? 0 : a - b * std::floor(a / b);
        break;
    }
    case Fn::Chr: {
        double c = arg(0).n;
        // A fraction is dropped; a code outside 0..255 gives a zero byte, so the result is one
        // byte in any case.
        v.s.assign(1, static_cast<char>(c >= 0 && c < 256 ? static_cast<int>(c) : 0));
        break;
    }
    case Fn::Asc: {
        std::string t = arg(0).s;
        v.n = t.empty() ? 0 : static_cast<unsigned char>(t[0]);
        break;
    }
    case Fn::At: {
        std::string what = arg(0).s, in = arg(1).s;
        // Counts from 1, with 0 for not found. An empty search text gives 0, unlike the $
        // operator, which finds it everywhere.
        size_t at = what.empty() ? std::string::npos : in.find(what);
        v.n = at == std::string::npos ? 0 : static_cast<double>(at + 1);
        break;
    }
    case Fn::Len: v.n = static_cast<double>(arg(0).s.size()); break;
    case Fn::Replicate: {
        std::string t = arg(0).s;
        for (int i = 0; i < n.iarg[0]; ++i) v.s += t;
        break;
    }
    case Fn::Nvl: {
        // The null flag comes from FieldValue and lasts only while the Val itself is handed on.
        // UPPER() and its like build a new Val, so NVL(UPPER(F),'x') does not see that F is null.
        v = arg(0);
        if (v.null) v = arg(1);
        break;
    }
    case Fn::Max: case Fn::Min: {
        Val a = arg(0), b = arg(1);
        // On a tie the first argument is returned.
        bool aFirst = Compare(n.fn == Fn::Max ? Op::Ge : Op::Le, a, b).b;
        v = aFirst ? a : b;
        break;
    }
    }
    // NVL(), MAX() and MIN() may return either argument, so the text is brought to the width of
    // the wider one.
    if (v.t == 'C' && n.len > 0 && (n.fn == Fn::Nvl || n.fn == Fn::Max || n.fn == Fn::Min))
        v.s = FitText(v.s, n.len);
    return v;
}

// Evaluates a node by recursion on its arguments. The parser's type rules decide which member of
// each Val is read, so a tree built another way must obey the same rules.
Val Eval(const KeyExprNode& n, const KeyExprRecord& r) {
    switch (n.op) {
    case Op::Field: return FieldValue(*n.field, r);
    case Op::Str: case Op::Num: case Op::Bool: return n.lit;
    case Op::Func: return EvalFunc(n, r);
    case Op::Neg: { Val v = Eval(*n.args[0], r); v.n = -v.n; return v; }
    case Op::Not: { Val v = Eval(*n.args[0], r); v.b = !v.b; return v; }
    // The right side is evaluated only if the left leaves the result open; .OR. does the same.
    case Op::And: {
        Val v = Eval(*n.args[0], r);
        if (v.b) v = Eval(*n.args[1], r);
        return v;
    }
    case Op::Or: {
        Val v = Eval(*n.args[0], r);
        if (!v.b) v = Eval(*n.args[1], r);
        return v;
    }
    case Op::Add: case Op::Sub: {
        if (n.type == 'C' && n.op == Op::Add) {
            // A chain of joined texts (the usual key: a field, then STR() of
            // another, ...) is built in one string rather than in a new one
            // per join.
            const KeyExprNode* terms[32];
            size_t count = 0;
            const KeyExprNode* left = &n;
            while (left->op == Op::Add && left->type == 'C' && count < 31) {
                terms[count++] = left->args[1].get();
                left = left->args[0].get();
            }
            terms[count++] = left;
            Val v;
            v.t = 'C';
            v.s.reserve(n.len);
            // Parts are joined at their actual length, not their declared width: TRIM() of "AB  "
            // joined with "C" is "ABC", and the blanks come at the end when the whole is fitted.
            for (size_t i = count; i-- > 0;) v.s += Eval(*terms[i], r).s;
            return v;
        }
        Val a = Eval(*n.args[0], r), b = Eval(*n.args[1], r);
        Val v;
        v.t = n.type;
        if (n.type == 'C') {
            if (n.op == Op::Add) {
                v.s = a.s + b.s;
            } else {
                // a - b: a's trailing blanks move to the end of the result.
                std::string t = RTrim(a.s);
                // "AB  " - "CD" gives "ABCD  ": the width stays 4 + 2.
                v.s = FitText(t + b.s, a.s.size() + b.s.size());
            }
        } else {
            v.n = n.op == Op::Add ? a.n + b.n : a.n - b.n;
            // Adding days to a blank date leaves it blank. The test on a.t spares a sum such as 0
            // + date, where the zero on the left is a plain number.
            if (n.type == 'D' && (a.n == 0 && a.t == 'D')) v.n = 0;
        }
        return v;
    }
    case Op::Mul: case Op::Div: {
        Val a = Eval(*n.args[0], r), b = Eval(*n.args[1], r);
        Val v;
        v.t = 'N';
        // Division by zero gives 0 instead of an infinity, which would end up in the key.
        v.n = n.op == Op::Mul ? a.n * b.n : (b.n == 0 ? 0 : a.n / b.n);
        return v;
    }
    default:
        return Compare(n.op, Eval(*n.args[0], r), Eval(*n.args[1], r));
    }
}

// ---- parsing --------------------------------------------------------------

struct Nest {
    // Refers to the parser's own counter, so it goes down again on each way out of a parsing
    // method, early failures included.
    int& d;
    explicit Nest(int& depth) : d(depth) { ++d; }
    ~Nest() { --d; }
};

// Recursive descent, one method per precedence level from loosest to tightest: Or, And, Not, Cmp,
// Add, Mul, Unary, Primary. A failure sets failed and passes null upwards, and pos stays near the
// trouble for the caller to report. The expression text and field list are held by reference and
// must outlive the parser.
struct Parser {
    const std::string& s;
    const std::vector<CbField>& fields;
    size_t pos = 0;
    bool failed = false;
    int depth = 0;  // nesting, bounded so that hostile text cannot exhaust the stack

    void Skip() {
        while (pos < s.size() && std::isspace(static_cast<unsigned char>(s[pos]))) ++pos;
    }
    // Skips blanks first, so pos may move even when the word is not there. The word must be given
    // in upper case, as only the text is converted. It matches a prefix: "<" also matches the
    // start of "<=".
    bool PeekWord(const char* w) {
        Skip();
        size_t n = std::strlen(w);
        if (pos + n > s.size()) return false;
        for (size_t i = 0; i < n; ++i)
            if (std::toupper(static_cast<unsigned char>(s[pos + i])) != w[i]) return false;
        return true;
    }
    bool Eat(const char* w) {
        if (!PeekWord(w)) return false;
        pos += std::strlen(w);
        return true;
    }
    std::unique_ptr<KeyExprNode> Fail() {
        failed = true;
        return nullptr;
    }

    static std::unique_ptr<KeyExprNode> Make(Op op, char type, size_t len) {
        auto n = std::make_unique<KeyExprNode>();
        n->op = op;
        n->type = type;
        n->len = len;
        return n;
    }

    // Checks the operand types and derives the result's type and width. A null operand, left by an
    // earlier failure, makes this fail as well, so callers can pass results on unchecked.
    std::unique_ptr<KeyExprNode> Binary(Op op, std::unique_ptr<KeyExprNode> a,
                                        std::unique_ptr<KeyExprNode> b) {
        if (!a || !b) return Fail();
        char t = 'L';
        size_t len = 1;
        switch (op) {
        case Op::And: case Op::Or:
            if (a->type != 'L' || b->type != 'L') return Fail();
            break;
        case Op::Add: case Op::Sub:
            // Joined texts add their widths, which gives the fixed layout that PartKey and
            // SeekPartKey rely on. A date plus or minus a number is a date, and two dates subtract
            // to a number; adding two dates or taking a date from a number is refused.
            if (a->type == 'C' && b->type == 'C') { t = 'C'; len = a->len + b->len; }
            else if (a->type == 'N' && b->type == 'N') { t = 'N'; len = 8; }
            else if (a->type == 'D' && b->type == 'N') { t = 'D'; len = 8; }
            else if (op == Op::Add && a->type == 'N' && b->type == 'D') { t = 'D'; len = 8; }
            else if (op == Op::Sub && a->type == 'D' && b->type == 'D') { t = 'N'; len = 8; }
            else return Fail();
            break;
        case Op::Mul: case Op::Div:
            if (a->type != 'N' || b->type != 'N') return Fail();
            t = 'N'; len = 8;
            break;
        case Op::Contains:
            if (a->type != 'C' || b->type != 'C') return Fail();
            break;
        default:
            // The comparisons need equal types; integer, double and currency fields all carry 'N',
            // so they can be mixed.
            if (a->type != b->type) return Fail();
            break;
        }
        auto n = Make(op, t, len);
        n->args.push_back(std::move(a));
        n->args.push_back(std::move(b));
        return n;
    }

    std::unique_ptr<KeyExprNode> Or() {
        Nest nest{depth};
        // Parentheses and function arguments come back through here. Each level of parentheses
        // adds 3 to depth (Or, Not and Unary), so 65 nested levels reach 198 and pass, and a 66th
        // fails.
        if (depth > 200) return Fail();
        auto a = And();
        while (!failed && Eat(".OR.")) a = Binary(Op::Or, std::move(a), And());
        return a;
    }
    std::unique_ptr<KeyExprNode> And() {
        auto a = Not();
        while (!failed && Eat(".AND.")) a = Binary(Op::And, std::move(a), Not());
        return a;
    }
    std::unique_ptr<KeyExprNode> Not() {
        Nest nest{depth};
        if (depth > 200) return Fail();
        if (Eat(".NOT.") || (PeekWord("!") && !PeekWord("!=") && Eat("!"))) {
            // The operand is a whole comparison, so .NOT. A = B means .NOT. (A = B).
            auto a = Not();
            if (!a || a->type != 'L') return Fail();
            auto n = Make(Op::Not, 'L', 1);
            n->args.push_back(std::move(a));
            return n;
        }
        return Cmp();
    }
    std::unique_ptr<KeyExprNode> Cmp() {
        auto a = Add();
        if (failed) return nullptr;
        // Longer operators stand before their own prefixes. With "<" ahead of "<=", the text A <=
        // B would be read as A < and then stop at the "=".
        static const struct { const char* w; Op op; } ops[] = {
            {"==", Op::ExactEq}, {"<>", Op::Ne}, {"!=", Op::Ne}, {"<=", Op::Le}, {">=", Op::Ge},
            {"=", Op::Eq}, {"#", Op::Ne}, {"<", Op::Lt}, {">", Op::Gt}, {"$", Op::Contains}};
        for (const auto& o : ops)
            if (Eat(o.w)) return Binary(o.op, std::move(a), Add());
        return a;
    }
    std::unique_ptr<KeyExprNode> Add() {
        auto a = Mul();
        // The loop makes equal operators group to the left, as subtraction needs and as Eval's
        // walk over joined texts expects.
        while (!failed) {
            if (Eat("+")) a = Binary(Op::Add, std::move(a), Mul());
            else if (PeekWord("-") && !PeekWord("->") && Eat("-")) a = Binary(Op::Sub, std::move(a), Mul());
            else break;
        }
        return a;
    }
    std::unique_ptr<KeyExprNode> Mul() {
        auto a = Unary();
        while (!failed) {
            if (Eat("*")) a = Binary(Op::Mul, std::move(a), Unary());
            else if (Eat("/")) a = Binary(Op::Div, std::move(a), Unary());
            else break;
        }
        return a;
    }
    std::unique_ptr<KeyExprNode> Unary() {
        Nest nest{depth};
        if (depth > 200) return Fail();
        if (Eat("-")) {
            auto a = Unary();
            if (!a || a->type != 'N') return Fail();
            auto n = Make(Op::Neg, 'N', 8);
            n->args.push_back(std::move(a));
            return n;
        }
        // A leading plus adds no node, so STR(N,+8) still has a plain literal as its width.
        if (Eat("+")) return Unary();
        return Primary();
    }

    bool IntLiteral(const KeyExprNode* n, int& out) {
        // Widths have to be literals, because the key length must be known before any record is
        // read. A minus makes a Neg node, so -5 is refused here; a fraction is cut, 5.9 to 5.
        if (!n || n->op != Op::Num) return false;
        // A width like 1E90 is no width at all (and no int can hold it).
        if (!(n->lit.n > -1e9 && n->lit.n < 1e9)) return false;
        out = static_cast<int>(n->lit.n);
        return true;
    }

    // Called with the name in upper case and the opening parenthesis already consumed. It reads
    // the arguments, then checks them and sets the type and width for the name. An unknown name
    // fails only after its arguments were read, so the error position lies behind them.
    std::unique_ptr<KeyExprNode> Function(const std::string& name) {
        std::vector<std::unique_ptr<KeyExprNode>> args;
        if (!Eat(")")) {
            for (;;) {
                auto a = Or();
                if (!a) return Fail();
                args.push_back(std::move(a));
                if (Eat(",")) continue;
                if (Eat(")")) break;
                return Fail();
            }
        }
        // Text is the default type; the branches below set another one where the result is not
        // text.
        auto n = Make(Op::Func, 'C', 0);
        auto need = [&](size_t lo, size_t hi) { return args.size() >= lo && args.size() <= hi; };
        auto argType = [&](size_t i) { return args[i]->type; };
        if (name == "UPPER" || name == "LOWER" || name == "TRIM" || name == "RTRIM" ||
            name == "LTRIM" || name == "ALLTRIM") {
            if (!need(1, 1) || argType(0) != 'C') return Fail();
            n->fn = name == "UPPER" ? Fn::Upper : name == "LOWER" ? Fn::Lower
                  : name == "LTRIM" ? Fn::Ltrim : name == "ALLTRIM" ? Fn::Alltrim : Fn::Trim;
            // Trimming keeps the argument's full width, the most the result can need, since the
            // real length differs from record to record.
            n->len = args[0]->len;
        } else if (name == "DTOS" || name == "DTOC") {
            if (!need(1, 1) || argType(0) != 'D') return Fail();
            n->fn = name == "DTOS" ? Fn::Dtos : Fn::Dtoc;
            n->len = 8;
        } else if (name == "CTOD") {
            if (!need(1, 1) || argType(0) != 'C') return Fail();
            n->fn = Fn::Ctod; n->type = 'D'; n->len = 8;
        } else if (name == "STR") {
            if (!need(1, 3) || argType(0) != 'N') return Fail();
            n->fn = Fn::Str;
            // STR() without a width means 10 characters, and no decimals unless given.
            n->iarg[0] = 10;
            if (args.size() > 1 && !IntLiteral(args[1].get(), n->iarg[0])) return Fail();
            if (args.size() > 2 && !IntLiteral(args[2].get(), n->iarg[1])) return Fail();
            if (n->iarg[0] <= 0 || n->iarg[0] > 255 || n->iarg[1] < 0) return Fail();
            n->len = static_cast<size_t>(n->iarg[0]);
        } else if (name == "VAL") {
            if (!need(1, 1) || argType(0) != 'C') return Fail();
            n->fn = Fn::Val; n->type = 'N'; n->len = 8;
        } else if (name == "LEFT" || name == "RIGHT") {
            if (!need(2, 2) || argType(0) != 'C' || !IntLiteral(args[1].get(), n->iarg[0]) ||
                n->iarg[0] < 0)
                return Fail();
            n->fn = name == "LEFT" ? Fn::Left : Fn::Right;
            // LEFT(F,20) over a field 5 wide is 5 wide: the width does not exceed what the
            // argument can supply.
            n->len = std::min<size_t>(static_cast<size_t>(n->iarg[0]), args[0]->len);
        } else if (name == "SUBSTR") {
            if (!need(2, 3) || argType(0) != 'C' || !IntLiteral(args[1].get(), n->iarg[0]) ||
                n->iarg[0] < 1)
                return Fail();
            n->fn = Fn::Substr;
            size_t start = static_cast<size_t>(n->iarg[0]);
            // For a text 5 wide, start 3 leaves 5 - 3 + 1 = 3 characters and start 6 leaves none;
            // asking for 4 from start 3 therefore gives width 3.
            size_t rest = start <= args[0]->len ? args[0]->len - start + 1 : 0;
            n->len = rest;
            if (args.size() > 2) {
                if (!IntLiteral(args[2].get(), n->iarg[1]) || n->iarg[1] < 0) return Fail();
                n->len = std::min<size_t>(rest, static_cast<size_t>(n->iarg[1]));
            }
        } else if (name == "IIF") {
            // Both branches must have one type, as the node's type cannot depend on the record.
            if (!need(3, 3) || argType(0) != 'L' || argType(1) != argType(2)) return Fail();
            n->fn = Fn::Iif;
            n->type = argType(1);
            n->len = std::max(args[1]->len, args[2]->len);
        } else if (name == "DESCEND") {
            if (!need(1, 1) || argType(0) != 'C') return Fail();
            n->fn = Fn::Descend;
            n->len = args[0]->len;
        } else if (name == "RECNO") {
            if (!need(0, 0)) return Fail();
            n->fn = Fn::Recno; n->type = 'N'; n->len = 8;
        } else if (name == "DELETED") {
            if (!need(0, 0)) return Fail();
            n->fn = Fn::Deleted; n->type = 'L'; n->len = 1;
        } else if (name == "DATE") {
            if (!need(0, 0)) return Fail();
            n->fn = Fn::Date; n->type = 'D'; n->len = 8;
        } else if (name == "DAY" || name == "MONTH" || name == "YEAR") {
            if (!need(1, 1) || argType(0) != 'D') return Fail();
            n->fn = name == "DAY" ? Fn::Day : name == "MONTH" ? Fn::Month : Fn::Year;
            n->type = 'N'; n->len = 8;
        } else if (name == "SPACE") {
            int k = 0;
            if (!need(1, 1) || !IntLiteral(args[0].get(), k) || k < 0 || k > 255) return Fail();
            n->fn = Fn::Space; n->len = static_cast<size_t>(k);
        } else if (name == "EMPTY" || name == "ISBLANK") {
            if (!need(1, 1)) return Fail();
            n->fn = Fn::Empty; n->type = 'L'; n->len = 1;
        } else if (name == "INLIST") {
            if (args.size() < 2) return Fail();
            for (size_t i = 1; i < args.size(); ++i)
                if (argType(i) != argType(0)) return Fail();
            n->fn = Fn::Inlist; n->type = 'L'; n->len = 1;
        } else if (name == "BETWEEN") {
            if (!need(3, 3) || argType(1) != argType(0) || argType(2) != argType(0)) return Fail();
            n->fn = Fn::Between; n->type = 'L'; n->len = 1;
        } else if (name == "PADL" || name == "PADR" || name == "PADC") {
            int k = 0;
            if (!need(2, 3) || argType(0) != 'C' || !IntLiteral(args[1].get(), k) || k < 0 ||
                k > 255 || (args.size() > 2 && argType(2) != 'C'))
                return Fail();
            n->fn = name == "PADL" ? Fn::Padl : name == "PADR" ? Fn::Padr : Fn::Padc;
            n->len = static_cast<size_t>(k);
        } else if (name == "INT" || name == "ABS") {
            if (!need(1, 1) || argType(0) != 'N') return Fail();
            n->fn = name == "INT" ? Fn::Int : Fn::Abs; n->type = 'N'; n->len = 8;
        } else if (name == "ROUND" || name == "MOD") {
            if (!need(2, 2) || argType(0) != 'N' || argType(1) != 'N') return Fail();
            n->fn = name == "ROUND" ? Fn::Round : Fn::Mod; n->type = 'N'; n->len = 8;
        } else if (name == "CHR") {
            if (!need(1, 1) || argType(0) != 'N') return Fail();
            n->fn = Fn::Chr; n->len = 1;
        } else if (name == "ASC" || name == "LEN") {
            if (!need(1, 1) || argType(0) != 'C') return Fail();
            n->fn = name == "ASC" ? Fn::Asc : Fn::Len; n->type = 'N'; n->len = 8;
        } else if (name == "AT") {
            if (!need(2, 2) || argType(0) != 'C' || argType(1) != 'C') return Fail();
            n->fn = Fn::At; n->type = 'N'; n->len = 8;
        } else if (name == "REPLICATE") {
            // The repeat count must be a literal, and the widest result is held to 255 characters.
            if (!need(2, 2) || argType(0) != 'C' || !IntLiteral(args[1].get(), n->iarg[0]) ||
                n->iarg[0] < 0 || args[0]->len * static_cast<size_t>(n->iarg[0]) > 255)
                return Fail();
            n->fn = Fn::Replicate;
            n->len = args[0]->len * static_cast<size_t>(n->iarg[0]);
        } else if (name == "NVL" || name == "MAX" || name == "MIN") {
            if (!need(2, 2) || argType(0) != argType(1) || argType(0) == 'L') return Fail();
            n->fn = name == "NVL" ? Fn::Nvl : name == "MAX" ? Fn::Max : Fn::Min;
            n->type = argType(0);
            n->len = std::max(args[0]->len, args[1]->len);
            // A numeric field used as argument has its stored width in len; the chosen value is a
            // computed number, so it gets the usual 8.
            if (n->type != 'C') n->len = 8;
        } else {
            return Fail();
        }
        // Moved in last, because the checks above read the types and widths from the local list.
        n->args = std::move(args);
        return n;
    }

    std::unique_ptr<KeyExprNode> Primary() {
        Skip();
        if (pos >= s.size()) return Fail();
        char c = s[pos];
        if (c == '(') {
            ++pos;
            auto a = Or();
            if (!a || !Eat(")")) return Fail();
            return a;
        }
        if (c == '\'' || c == '"' || c == '[') {
            // A text ends at the first matching mark and there is no escape, so a text holding one
            // kind of quote has to be written with another: [it's].
            char close = c == '[' ? ']' : c;
            size_t end = s.find(close, pos + 1);
            if (end == std::string::npos) return Fail();
            auto n = Make(Op::Str, 'C', end - pos - 1);
            n->lit.t = 'C';
            n->lit.s = s.substr(pos + 1, end - pos - 1);
            pos = end + 1;
            return n;
        }
        // Tried before numbers, since both may start with a point; .5 matches none of these words
        // and goes on to the number test.
        if (Eat(".T.") || Eat(".Y.")) {
            auto n = Make(Op::Bool, 'L', 1);
            n->lit.t = 'L'; n->lit.b = true;
            return n;
        }
        if (Eat(".F.") || Eat(".N.")) {
            auto n = Make(Op::Bool, 'L', 1);
            n->lit.t = 'L'; n->lit.b = false;
            return n;
        }
        if (std::isdigit(static_cast<unsigned char>(c)) ||
            (c == '.' && pos + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[pos + 1])))) {
            const char* begin = s.c_str() + pos;
            double v = 0;
            const char* end = ReadNumberPrefix(begin, s.c_str() + s.size(), v);
            pos += static_cast<size_t>(end - begin);
            auto n = Make(Op::Num, 'N', 8);
            n->lit.t = 'N'; n->lit.n = v;
            return n;
        }
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            std::string name = Ident();
            // The name before the arrow is dropped, whatever it says, and the one after it is
            // looked up as a field.
            if (PeekWord("->")) {  // alias: the table is the one we evaluate over
                pos += 2;
                Skip();
                name = Ident();
                if (name.empty()) return Fail();
            } else if (PeekWord("(")) {
                // A name followed by a parenthesis is a function even if a field has the same
                // name; blanks between the two are allowed.
                ++pos;
                return Function(name);
            }
            // Names match in any letter case, and the first field that matches wins.
            for (const CbField& f : fields) {
                if (Upper(f.name) != name) continue;
                if (f.type == 'M' || f.type == 'G' || f.type == 'W' || f.type == '0') return Fail();
                auto n = Make(Op::Field, 'C', f.len);
                n->fieldCopy = f;
                switch (f.type) {
                // A number stored as text keeps its width: its text value is
                // the field as stored.
                case 'N': case 'F': n->type = 'N'; n->len = f.len; break;
                case 'I': case 'B': case 'Y': n->type = 'N'; n->len = 8; break;
                case 'D': case 'T': n->type = 'D'; n->len = 8; break;
                case 'L': n->type = 'L'; n->len = 1; break;
                default: break;
                }
                return n;
            }
            return Fail();
        }
        return Fail();
    }

    // Returns an empty name, without moving, when no letter, digit or underscore stands at pos.
    std::string Ident() {
        size_t b = pos;
        while (pos < s.size() &&
               (std::isalnum(static_cast<unsigned char>(s[pos])) || s[pos] == '_'))
            ++pos;
        return Upper(s.substr(b, pos - b));
    }
};

// Run after parsing, once per tree. Nodes live on the heap and do not move when their owner
// changes, so a pointer into the node's own copy stays valid as long as the tree.
void FixFieldPointers(KeyExprNode& n) {
    if (n.op == Op::Field) n.field = &n.fieldCopy;
    for (auto& a : n.args) FixFieldPointers(*a);
}

// Looks at the whole tree, so a DESCEND() inside another function counts as well. EvalKey uses the
// answer to choose between PartKey and collating the text in one piece.
bool HasDescend(const KeyExprNode& n) {
    if (n.op == Op::Func && n.fn == Fn::Descend) return true;
    for (const auto& a : n.args)
        if (HasDescend(*a)) return true;
    return false;
}

// The key of a text built part by part: joined texts one after the other,
// and a DESCEND() part with its collated bytes inverted, so that it sorts
// backwards whatever the collation makes of the inverted text itself.
void PartKey(const KeyExprNode& n, const KeyExprRecord& r, CbCollation collation, std::string& key) {
    // Marks where this part starts in the shared key, so that inverting and padding touch only its
    // own bytes and leave earlier parts alone.
    const size_t at = key.size();
    const size_t length = CollateKeyLength(collation, n.len);
    // Each part is fitted to its own width before the next one starts. In an expression with a
    // DESCEND(), a trimmed part therefore does not pull the following part to the left.
    if (n.op == Op::Add && n.type == 'C') {
        PartKey(*n.args[0], r, collation, key);
        PartKey(*n.args[1], r, collation, key);
    } else if (n.op == Op::Func && n.fn == Fn::Descend) {
        PartKey(*n.args[0], r, collation, key);
        // Runs after the inner part is complete, so its padding is inverted with it. Nested
        // DESCEND() calls cancel out.
        for (size_t i = at; i < key.size(); ++i) key[i] = static_cast<char>(~static_cast<unsigned char>(key[i]));
    } else if (n.op == Op::Func && n.fn == Fn::Iif) {
        PartKey(Eval(*n.args[0], r).b ? *n.args[1] : *n.args[2], r, collation, key);
    } else {
        const std::string s = FitText(Eval(n, r).s, n.len);
        key.resize(at + length);
        CollateKey(collation, reinterpret_cast<const uint8_t*>(s.data()), s.size(),
                   reinterpret_cast<uint8_t*>(&key[at]), length);
    }
    // Brings a short part, such as the narrower branch of an IIF(), to the full width of the node.
    key.resize(at + length, static_cast<char>(CollatePadByte(collation)));
}

// A leaf part that shows one text or date field as it is stored (itself,
// in upper or lower case, or a date as DTOS()): the field that a slice of a
// value sought stands for.
const CbField* StoredField(const KeyExprNode& n) {
    const KeyExprNode* x = &n;
    while (x->op == Op::Func && x->args.size() == 1 &&
           (x->fn == Fn::Upper || x->fn == Fn::Lower || x->fn == Fn::Dtos))
        x = x->args[0].get();
    // DTOC() and the other functions are not looked through, as their text does not match the
    // stored bytes at the same places.
    if (x->op != Op::Field || (x->field->type != 'C' && x->field->type != 'D')) return nullptr;
    // The width has to agree as well, or the slice would not cover the field.
    return x->field->len == n.len ? x->field : nullptr;
}

// Puts the slices of a value sought into a blank record at the fields its
// parts show, so that an IIF() over an earlier part chooses as it did for
// the records keyed.
void FillFromValue(const KeyExprNode& n, const std::string& value, size_t pos, std::string& rec) {
    if (n.op == Op::Add && n.type == 'C') {
        FillFromValue(*n.args[0], value, pos, rec);
        // Slices follow the declared widths: with parts 10 and 5 wide, the second takes its
        // characters from position 10 of the value.
        FillFromValue(*n.args[1], value, pos + n.args[0]->len, rec);
    } else if (n.op == Op::Func && n.fn == Fn::Descend) {
        FillFromValue(*n.args[0], value, pos, rec);
    } else if (n.op == Op::Func && n.fn == Fn::Iif) {
        // Which branch applies is not known before the record is filled, so the slice goes to the
        // fields of both. The condition's own fields are filled only if they also appear as parts.
        FillFromValue(*n.args[1], value, pos, rec);
        FillFromValue(*n.args[2], value, pos, rec);
    } else if (const CbField* f = StoredField(n); f && pos < value.size()) {
        // A value that ends inside a field fills only the beginning of it; the rest stays blank.
        const size_t len = std::min<size_t>(f->len, value.size() - pos);
        if (f->offset + len <= rec.size()) rec.replace(f->offset, len, value, pos, len);
    }
}

// Where the furthest field of the tree ends, counted from the start of the record. Fields named
// only in an IIF() condition are included, since evaluating the condition reads them.
size_t RecordSpan(const KeyExprNode& n) {
    size_t end = n.op == Op::Field ? n.field->offset + n.field->len : 0;
    for (const auto& a : n.args) end = std::max(end, RecordSpan(*a));
    return end;
}

// The key a value sought stands for, built part by part as PartKey builds a
// record's: each part takes the next slice of the value, DESCEND() parts
// inverted. Length gets the bytes to compare: the whole key, or up to the
// part where the value ends (a shorter value matches keys that begin with it).
void SeekPartKey(const KeyExprNode& n, const std::string& value, size_t pos, const KeyExprRecord& r,
                 CbCollation collation, std::string& key, size_t& length, bool& ended) {
    // The same walk as PartKey, with slices of the value in place of evaluated parts; a change to
    // the layout in one must be made in the other.
    const size_t at = key.size();
    const size_t partLength = CollateKeyLength(collation, n.len);
    if (n.op == Op::Add && n.type == 'C') {
        SeekPartKey(*n.args[0], value, pos, r, collation, key, length, ended);
        SeekPartKey(*n.args[1], value, pos + n.args[0]->len, r, collation, key, length, ended);
    } else if (n.op == Op::Func && n.fn == Fn::Descend) {
        SeekPartKey(*n.args[0], value, pos, r, collation, key, length, ended);
        for (size_t i = at; i < key.size(); ++i) key[i] = static_cast<char>(~static_cast<unsigned char>(key[i]));
    } else if (n.op == Op::Func && n.fn == Fn::Iif) {
        SeekPartKey(Eval(*n.args[0], r).b ? *n.args[1] : *n.args[2], value, pos, r, collation, key, length, ended);
    } else {
        const std::string slice = pos < value.size() ? value.substr(pos, n.len) : std::string();
        const std::string s = FitText(slice, n.len);
        key.resize(at + partLength);
        CollateKey(collation, reinterpret_cast<const uint8_t*>(s.data()), s.size(),
                   reinterpret_cast<uint8_t*>(&key[at]), partLength);
        // Only the first slice that runs short sets length. For parts 3 and 2 wide, "AB" ends in
        // the first after 2 characters, while "ABC" fills it and ends at the start of the second.
        // Later parts are still written, so the key has its full size.
        if (!ended && slice.size() < n.len) {
            ended = true;
            size_t within = slice.size();
            // In this collation the compared bytes are not simply one per character, so
            // CollatePrimaryLength gives the count; a slice with text in it counts for at least
            // one byte.
            if (collation == CbCollation::General && !slice.empty())
                within = std::max<size_t>(
                    1, CollatePrimaryLength(reinterpret_cast<const uint8_t*>(slice.data()), slice.size(), partLength));
            length = at + within;
        }
    }
    key.resize(at + partLength, static_cast<char>(CollatePadByte(collation)));
}

}  // namespace

// Defined here because destroying the tree needs the complete KeyExprNode, which the header does
// not have.
KeyExpr::~KeyExpr() = default;

std::unique_ptr<KeyExpr> KeyExpr::Parse(const std::string& text, const std::vector<CbField>& fields,
                                        int* error, size_t* errorPos) {
    Parser p{text, fields};
    auto root = p.Or();
    p.Skip();
    // Text left over after a complete expression is an error too, as in "A B".
    if (!root || p.failed || p.pos != text.size()) {
        if (error) *error = cbErrExpr;
        if (errorPos) *errorPos = p.pos;
        return nullptr;
    }
    FixFieldPointers(*root);
    std::unique_ptr<KeyExpr> e(new KeyExpr());
    e->text_ = text;
    e->root_ = std::move(root);
    e->descends_ = HasDescend(*e->root_);
    if (error) *error = 0;
    return e;
}

void KeyExpr::SeekKey(const std::string& value, CbCollation collation, std::vector<uint8_t>& key,
                      size_t& length) const {
    // Holds at least one blank even if the tree names no field, so DELETED() finds a first byte
    // and takes the record as not deleted.
    std::string rec(RecordSpan(*root_) + 1, ' ');
    // Must come before SeekPartKey, whose IIF() conditions read the filled record.
    FillFromValue(*root_, value, 0, rec);
    std::string k;
    bool ended = false;
    length = 0;
    SeekPartKey(*root_, value, 0, {reinterpret_cast<const uint8_t*>(rec.data()), 0}, collation, k, length, ended);
    // The value filled all parts, so the whole key is compared; characters beyond the expression's
    // width are ignored.
    if (!ended) length = k.size();
    key.assign(k.begin(), k.end());
}

char KeyExpr::Type() const { return root_->type; }

size_t KeyExpr::Length() const { return root_->len; }

std::string KeyExpr::EvalText(const KeyExprRecord& rec) const {
    // A bare numeric field is given back exactly as stored, without reading and rewriting the
    // number, which could change its decimals or alignment.
    if (root_->op == Op::Field && (root_->field->type == 'N' || root_->field->type == 'F')) {
        if (!rec.data) return std::string(root_->len, ' ');
        return std::string(reinterpret_cast<const char*>(rec.data + root_->field->offset), root_->len);
    }
    Val v = Eval(*root_, rec);
    switch (v.t) {
    case 'C': return FitText(std::move(v.s), root_->len);
    case 'D': return CbDateText(DayNumber(v.n));
    case 'L': return v.b ? "T" : "F";
    default: return NumberToGeneral(v.n, 17);
    }
}

// Gives a number for any type: the leading number of a text, 1 or 0 for a logical, the day number
// for a date.
double KeyExpr::EvalDouble(const KeyExprRecord& rec) const {
    Val v = Eval(*root_, rec);
    if (v.t == 'C') return LeadingNumber(v.s);
    if (v.t == 'L') return v.b ? 1.0 : 0.0;
    return v.n;
}

bool KeyExpr::EvalBool(const KeyExprRecord& rec) const {
    Val v = Eval(*root_, rec);
    // An expression that is not logical counts as false.
    return v.t == 'L' && v.b;
}

namespace {
// Visual FoxPro keys a bare integer field as 4 big-endian bytes with the
// sign bit flipped, not as a double.
bool IntegerKey(const KeyExprNode& n) { return n.op == Op::Field && n.field->type == 'I'; }
}  // namespace

// The number of bytes EvalKey writes for the same collation; callers size their buffer by it, so
// the two must change together.
size_t KeyExpr::KeyLength(CbCollation collation) const {
    if (IntegerKey(*root_)) return 4;
    switch (root_->type) {
    case 'N': case 'D': return 8;
    case 'L': return 1;
    default: return CollateKeyLength(collation, root_->len);
    }
}

void KeyExpr::EvalKey(const KeyExprRecord& rec, CbCollation collation, uint8_t* key) const {
    Val v = Eval(*root_, rec);
    if (IntegerKey(*root_)) {
        // Flipping the top bit puts negative numbers first under byte comparison: -1 becomes
        // 7FFFFFFF, 0 becomes 80000000 and 1 becomes 80000001.
        uint32_t u = static_cast<uint32_t>(static_cast<int32_t>(v.n)) ^ 0x80000000u;
        for (int i = 3; i >= 0; --i, u >>= 8) key[i] = static_cast<uint8_t>(u & 0xFF);
        return;
    }
    switch (root_->type) {
    case 'N': case 'D':
        CbDoubleKey(v.n, key);
        break;
    case 'L':
        key[0] = v.b ? 'T' : 'F';
        break;
    default: {
        // DESCEND() parts have to be inverted after collation, which needs the parts one by one;
        // without them the joined text is collated in one go below.
        if (descends_) {
            std::string k;
            PartKey(*root_, rec, collation, k);
            std::memcpy(key, k.data(), KeyLength(collation));
            break;
        }
        std::string s = FitText(std::move(v.s), root_->len);
        CollateKey(collation, reinterpret_cast<const uint8_t*>(s.data()), s.size(), key,
                   KeyLength(collation));
        break;
    }
    }
}

// Makes 8 bytes whose byte order is the numeric order. Non-negative values get the top bit set,
// negative ones have all bits inverted, so a larger magnitude sorts earlier. 1.0 (3FF0...) becomes
// BFF0..., and -1.0 (BFF0...) becomes 400FFFFF....
void CbDoubleKey(double value, uint8_t* key) {
    if (value == 0) value = 0;  // -0.0 sorts as 0
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    if (value < 0) bits = ~bits;
    else bits |= 0x8000000000000000ULL;
    // Filled from the last byte back, so the most significant byte comes first on any machine.
    for (int i = 7; i >= 0; --i) {
        key[i] = static_cast<uint8_t>(bits & 0xFF);
        bits >>= 8;
    }
}

double CbDoubleFromKey(const uint8_t* key) {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = (bits << 8) | key[i];
    // The top bit tells which change was made: set means a value of zero or more, clear means a
    // negative one whose bits were all inverted.
    if (bits & 0x8000000000000000ULL) bits &= ~0x8000000000000000ULL;
    else bits = ~bits;
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

// Reads YYYYMMDD and returns 0, the blank date, at the first character that is not a digit; the
// end of a short text stops it as well.
long CbJulianDay(const char* t) {
    long y = 0, m = 0, d = 0;
    for (int i = 0; i < 8; ++i) {
        if (!t[i] || !std::isdigit(static_cast<unsigned char>(t[i]))) return 0;
        long dig = t[i] - '0';
        if (i < 4) y = y * 10 + dig;
        else if (i < 6) m = m * 10 + dig;
        else d = d * 10 + dig;
    }
    // Only a rough check: 30 February passes and yields a day in March, which is why CTOD()
    // converts the result back and compares.
    if (m < 1 || m > 12 || d < 1 || d > 31) return 0;
    return JulianFromYmd(y, m, d);
}

std::string CbDateText(long jd) {
    // Eight blanks for a blank date, the same form a blank date field is stored in, so it sorts
    // before real dates as text.
    if (jd <= 0) return std::string(8, ' ');
    long y, m, d;
    YmdFromJulian(jd, y, m, d);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04ld%02ld%02ld", y, m, d);
    return std::string(buf, 8);
}
