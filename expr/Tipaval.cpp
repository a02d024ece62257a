// expr/Tipaval.cpp
#include "expr/Tipaval.h"

#include <climits>
#include <cmath>
#include <map>

#include "expr/aliases.h"
#include "platform/db/DB.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"

// Implements the values of the formula language: arithmetic, logic, comparison, formatting and the
// identifiers that supply values. A binary operation sorts both operands into kinds, looks up
// their common class in a table and computes in that class, so the table decides the type of a
// result. Failures leave as exceptions, except in the few helpers that catch them and answer false
// or an empty text. Identifiers hand out values through GetValue, and those that cannot be
// assigned throw from SetValue with their own name attached.
const int DefaultFormatDecimals = 2;

// The table is built on the first call and kept. The literal of 41004 is split in two because a
// hex escape takes in as many hex digits as follow, and the "c" of "cter" is one.
std::string ExprOwnText(int Number) {
    // Windows-1252 texts.
    static const std::map<int, std::string> texts = {
        {40078, "Mes"},
        {41004, "Falta el car\xE1" "cter %s"},
        {41005, "Error de sintaxis "},
        {41006, "Divisi\xF3n por cero"},
        {41007, "Tipo de dato incorrecto"},
        {41009, "Error de conversi\xF3n"},
        {41010, "Identificador desconocido "},
        {41012, "Falta un par\xE9ntesis"},
        {41014, "No se puede asignar un valor a una funci\xF3n"},
        {41015, "No se puede asignar un valor a una constante"},
        {41016, "No se puede asignar un valor a un campo"},
        {43000, "DTOS"},
        {43001, "Mod"},
        {43002, "Sqrt"},
        {43003, "Cierto"},
        {43004, "Falso"},
        {43005, "Val"},
        {43006, "Str"},
        {43007, "Left"},
        {43008, "Hoy"},
        {43009, "Ahora"},
        {43010, "Hora"},
        {43108, "Round"},
        {43109, "Int"},
        {43110, "Month"},
        {43111, "Year"},
        {43112, "Day"},
        {43113, "Right"},
        {43114, "Substr"},
    };
    auto it = texts.find(Number);
    return it == texts.end() ? std::string() : it->second;
}

// The codes in use run up to 43114, which fits an unsigned 16-bit field but not a signed one.
TMathException::TMathException(const std::string& Message, int Codi_, const std::string& NomIden_)
    : Exception(Message), Codi(static_cast<uint16_t>(Codi_)), NomIden(NomIden_) {}

TAvalException::TAvalException(const std::string& Message, int Codi_, int32_t Posicio_, int Linia_,
                               const std::string& Token_)
    : Exception(Message), Codi(static_cast<uint16_t>(Codi_)), Token(Token_),
      Linia(static_cast<uint16_t>(Linia_)), Posicio(Posicio_) {}

namespace {

// Operand classes: empty, null, integer, floating, currency, text, boolean, date, 64-bit.
enum Kind { kE, kN, kI, kF, kC, kT, kB, kD, kL };

// The result is used as an index into classTable, so the order of the enumerators and the order of
// the rows and columns must change together.
Kind KindOf(const TValor& v) {
    switch (v.VarType()) {
        case varEmpty: return kE;
        case varNull: return kN;
        case varSmallint: case varInteger: case varByte: return kI;
        case varSingle: case varDouble: return kF;
        case varCurrency: return kC;
        case varString: return kT;
        case varBoolean: return kB;
        case varDate: return kD;
        case varInt64: return kL;
    }
    // A variant type not listed above is treated as null, and so makes arithmetic results null.
    return kN;
}

// The row is the left operand and the column the right. The table is symmetric, so swapping
// operands keeps the class. Null wins over everything, then date; an empty value takes the class
// of its partner. Integer with text is floating, so 5 + "2" gives 7.0, while text with text stays
// text, so "5" + "2" gives "52".
const Kind classTable[9][9] = {
    //          E   N   I   F   C   T   B   D   L
    /* E */ {kE, kN, kI, kF, kC, kT, kB, kD, kL},
    /* N */ {kN, kN, kN, kN, kN, kN, kN, kN, kN},
    /* I */ {kI, kN, kI, kF, kC, kF, kI, kD, kL},
    /* F */ {kF, kN, kF, kF, kC, kF, kF, kD, kF},
    /* C */ {kC, kN, kC, kC, kC, kC, kC, kD, kC},
    /* T */ {kT, kN, kF, kF, kC, kT, kB, kD, kF},
    /* B */ {kB, kN, kI, kF, kC, kB, kB, kD, kL},
    /* D */ {kD, kN, kD, kD, kD, kD, kD, kD, kD},
    /* L */ {kL, kN, kL, kF, kC, kF, kL, kD, kL},
};

Kind ClassOf(const TValor& l, const TValor& r) { return classTable[KindOf(l)][KindOf(r)]; }

[[noreturn]] void ZeroDivide() { throw EZeroDivide("Division by zero"); }
[[noreturn]] void InvalidOp() { throw EInvalidOp("Invalid floating point operation"); }

// Tests the divisor first because plain floating division would quietly yield infinity or NaN. A
// zero or NaN dividend over zero is an invalid operation; any other dividend over zero is a
// division by zero.
double FloatDivide(double a, double b) {
    if (b == 0) {
        if (a == 0 || std::isnan(a)) InvalidOp();
        ZeroDivide();
    }
    return a / b;
}

int32_t ToInt32(const TValor& v) { return static_cast<int32_t>(v.AsInt64()); }

// a * b / 10000 in fixed point, rounded half to even.
int64_t RoundDiv(__int128 num, __int128 den) {
    // Moves the sign to the numerator, so that den is positive and the comparison with twice the
    // remainder below holds for both signs.
    if (den < 0) { num = -num; den = -den; }
    __int128 q = num / den, rem = num % den;
    __int128 twice = (rem < 0 ? -rem : rem) * 2;
    // On an exact tie only an odd quotient moves away from zero. 5000 / 10000 has q = 0 and stays
    // 0; 15000 / 10000 has q = 1 and becomes 2; -15000 / 10000 becomes -2.
    if (twice > den || (twice == den && (q % 2) != 0)) q += (num < 0 ? -1 : 1);
    // The range is checked while the quotient is still 128 bits wide, since the cast below would
    // drop the upper bits silently.
    if (q > INT64_MAX || q < INT64_MIN) throw EOverflow("Floating point overflow");
    return static_cast<int64_t>(q);
}

// op is one of + - * /. In most branches below, '/' is what remains after the other three have
// been tested, so a new operator needs its own case in each class.
TValor Arith(char op, const TValor& l, const TValor& r) {
    switch (ClassOf(l, r)) {
        case kN: return Null();
        case kE:
            // Two empty values count as zeros only as far as the divisor goes; the other operators
            // give an empty result.
            if (op == '/') ZeroDivide();
            return TValor();
        case kI: {
            // Division of integers is done in floating point: 7 / 2 gives 3.5, and 6 / 2 gives a
            // floating 3.
            if (op == '/') return FloatDivide(l.AsDouble(), r.AsDouble());
            // The operands are widened to 64 bits, where even the product of two 32-bit numbers
            // fits, so the range test below sees the true result. 2147483647 + 1 leaves the 32-bit
            // range and comes back as the floating 2147483648.
            int64_t a = ToInt32(l), b = ToInt32(r);
            int64_t x = op == '+' ? a + b : op == '-' ? a - b : a * b;
            if (x >= INT32_MIN && x <= INT32_MAX) return TValor(static_cast<int>(x));
            double da = static_cast<double>(a), db = static_cast<double>(b);
            return op == '+' ? da + db : op == '-' ? da - db : da * db;
        }
        case kL: {
            if (op == '/') return FloatDivide(l.AsDouble(), r.AsDouble());
            int64_t a = l.AsInt64(), b = r.AsInt64(), x = 0;
            // On overflow the builtins leave a wrapped number in x, so it is dropped and the
            // operation repeated in floating point, which keeps the magnitude but not all the
            // digits.
            bool over = op == '+' ? __builtin_add_overflow(a, b, &x)
                      : op == '-' ? __builtin_sub_overflow(a, b, &x)
                                  : __builtin_mul_overflow(a, b, &x);
            if (!over) return TValor(x);
            double da = static_cast<double>(a), db = static_cast<double>(b);
            return op == '+' ? da + db : op == '-' ? da - db : da * db;
        }
        // The boolean class holds a boolean with another boolean, a text or an empty value. Their
        // arithmetic gives a floating number, whereas a boolean with an integer is handled as
        // integer above.
        case kF: case kB: {
            double a = l.AsDouble(), b = r.AsDouble();
            switch (op) {
                case '+': return a + b;
                case '-': return a - b;
                case '*': return a * b;
                default: return FloatDivide(a, b);
            }
        }
        case kT: {
            // Only + joins texts. The other operators convert both sides to numbers, so "6" * "2"
            // gives 12.
            if (op == '+') return TValor(l.AsString() + r.AsString());
            double a = l.AsDouble(), b = r.AsDouble();
            return op == '-' ? a - b : op == '*' ? a * b : FloatDivide(a, b);
        }
        case kC: {
            // A plain number divided by a currency gives a floating ratio. With a currency on the
            // left the quotient stays a currency with four decimals.
            if (op == '/' && r.VarType() == varCurrency && l.VarType() != varCurrency)
                return FloatDivide(l.AsDouble(), r.AsDouble());
            Currency a = l.AsCurrency(), b = r.AsCurrency();
            switch (op) {
                case '+': return Currency::FromRaw(a.Raw + b.Raw);
                case '-': return Currency::FromRaw(a.Raw - b.Raw);
                // Raw is the amount times 10000, so a product carries that factor twice and one
                // has to be divided out. 1.5 * 2.25 is 15000 * 22500 / 10000 = 33750, that is
                // 3.375. The 128-bit cast must come before the multiplication to keep it from
                // overflowing.
                case '*': return Currency::FromRaw(RoundDiv(static_cast<__int128>(a.Raw) * b.Raw, 10000));
                default:
                    if (b.Raw == 0) {
                        if (a.Raw == 0) InvalidOp();
                        ZeroDivide();
                    }
                    // Scales the dividend up first, because the factor cancels in a division. 10 /
                    // 3 is 100000 * 10000 / 30000, rounded to 33333, that is 3.3333.
                    return Currency::FromRaw(RoundDiv(static_cast<__int128>(a.Raw) * 10000, b.Raw));
            }
        }
        case kD: {
            double a = l.AsDate(), b = r.AsDate();
            switch (op) {
                case '+': return TValor::Date(a + b);
                case '-':
                    // The difference of two dates is a plain number of days. If only one side is a
                    // date, the result is again a date, as in a date minus 7.
                    if (l.VarType() == varDate && r.VarType() == varDate) return a - b;
                    return TValor::Date(a - b);
                case '*': return a * b;
                default: return FloatDivide(a, b);
            }
        }
    }
    return Null();
}

bool IsBoolish(Kind k) { return k == kB; }

// The logical class: booleans, or a boolean with a text or an empty value.
bool LogicalPair(Kind a, Kind b) {
    // A boolean with a number is left out on purpose of this pair test: Logic then combines the
    // two bit by bit.
    if (a == kB && (b == kB || b == kT || b == kE)) return true;
    if (b == kB && (a == kT || a == kE)) return true;
    return false;
}

TValor Logic(bool isAnd, const TValor& l, const TValor& r) {
    Kind a = KindOf(l), b = KindOf(r);
    // Null means unknown here, so the result is known only if the boolean on the other side
    // settles it: null and false is false, null or true is true. The remaining combinations with
    // null give null.
    if (a == kN || b == kN) {
        const TValor& other = a == kN ? r : l;
        if (KindOf(other) == kN || !IsBoolish(KindOf(other))) return Null();
        bool v = other.AsBoolean();
        if (isAnd) return v ? Null() : TValor(false);
        return v ? TValor(true) : Null();
    }
    if (a == kE && b == kE) return TValor();
    if (LogicalPair(a, b)) {
        bool x = l.AsBoolean(), y = r.AsBoolean();
        return TValor(isAnd ? (x && y) : (x || y));
    }
    // Values outside the logical pairs are combined bit by bit: 6 and 3 gives 2, 6 or 3 gives 7.
    // The 64-bit path is taken only if the common class is kL; everything else is cut to 32 bits.
    if (ClassOf(l, r) == kL) {
        int64_t x = l.AsInt64(), y = r.AsInt64();
        return TValor(isAnd ? (x & y) : (x | y));
    }
    int32_t x = ToInt32(l), y = ToInt32(r);
    return TValor(static_cast<int>(isAnd ? (x & y) : (x | y)));
}

// Changes its arguments, which is harmless to callers because CompareValues works on its own
// copies. Does nothing if both or neither are dates.
void CoerceDates(TValor& l, TValor& r) {
    bool ld = l.VarType() == varDate, rd = r.VarType() == varDate;
    if (ld == rd) return;
    TValor& other = ld ? r : l;
    // Null must stay null, so that CompareValues can still rank it below the date.
    if (other.IsNull()) return;
    other = TValor::Date(other.AsDate());
}

template <class T>
int Cmp(const T& a, const T& b) { return a < b ? -1 : (b < a ? 1 : 0); }

// -1, 0 or 1 after the date coercion; null is below everything but null.
int CompareValues(TValor l, TValor r) {
    CoerceDates(l, r);
    bool ln = l.IsNull(), rn = r.IsNull();
    // Has to come before the switch, where the class of a pair with a null is kN and would make
    // the two equal.
    if (ln || rn) return ln && rn ? 0 : (ln ? -1 : 1);
    switch (ClassOf(l, r)) {
        case kE: case kN: return 0;
        case kI: case kL: return Cmp(l.AsInt64(), r.AsInt64());
        case kF: return Cmp(l.AsDouble(), r.AsDouble());
        // Compares the scaled integers, so no floating rounding can make close amounts look equal
        // or different.
        case kC: return Cmp(l.AsCurrency().Raw, r.AsCurrency().Raw);
        case kD: return Cmp(l.AsDate(), r.AsDate());
        case kB: return Cmp(l.AsBoolean(), r.AsBoolean());
        case kT: {
            std::string a = l.AsString(), b = r.AsString();
            size_t n = std::min(a.size(), b.size());
            for (size_t i = 0; i < n; ++i) {
                // Bytes are compared unsigned, because accented letters in Windows-1252 lie above
                // 127 and would sort before "A" as signed chars. The order is by byte value, so
                // upper and lower case differ.
                unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
                if (x != y) return x < y ? -1 : 1;
            }
            // With a common beginning the shorter text is the lower one: "ab" comes before "abc".
            return Cmp(a.size(), b.size());
        }
    }
    return 0;
}

bool IsWhole(double d) { return std::isfinite(d) && d == std::trunc(d); }

// "%10n" -> "%10.2n" when the picture has no precision.
std::string WithDefaultDecimals(std::string p) {
    if (p.find('.') != std::string::npos) return p;
    // The letters are tried in this order and only the first one found gets the precision. A
    // picture with none of them, such as "%d", is returned as it came.
    for (char letter : {'n', 'f', 'm'}) {
        size_t at = p.find(letter);
        if (at != std::string::npos) {
            p.insert(at, "." + std::to_string(DefaultFormatDecimals));
            return p;
        }
    }
    return p;
}

}  // namespace

TValor AddValues(const TValor& L, const TValor& R) { return Arith('+', L, R); }
TValor SubtractValues(const TValor& L, const TValor& R) { return Arith('-', L, R); }
TValor MultiplyValues(const TValor& L, const TValor& R) { return Arith('*', L, R); }
TValor DivideValues(const TValor& L, const TValor& R) { return Arith('/', L, R); }

TValor NegateValue(const TValor& V) {
    switch (KindOf(V)) {
        case kE: case kN: return V;
        case kI: {
            // Negated in 64 bits because the lowest 32-bit number, -2147483648, has no positive
            // counterpart in 32 bits; it comes back as a floating number.
            int64_t x = -static_cast<int64_t>(ToInt32(V));
            if (x > INT32_MAX) return static_cast<double>(x);
            return TValor(static_cast<int>(x));
        }
        case kL: {
            int64_t x = V.AsInt64();
            // The lowest 64-bit number cannot be negated as an integer, so it is converted to
            // floating point before the sign changes.
            if (x == INT64_MIN) return -static_cast<double>(x);
            return TValor(-x);
        }
        case kC: return -V.AsCurrency();
        case kD: return TValor::Date(-V.AsDate());
        // A negated boolean becomes an integer; use NotValue for the logical opposite.
        case kB: return TValor(static_cast<int>(-V.AsInt64()));
        default: return -V.AsDouble();
    }
}

TValor AndValues(const TValor& L, const TValor& R) { return Logic(true, L, R); }
TValor OrValues(const TValor& L, const TValor& R) { return Logic(false, L, R); }

TValor NotValue(const TValor& V) {
    switch (KindOf(V)) {
        case kE: case kN: return V;
        case kB: return TValor(!V.AsBoolean());
        case kL: return TValor(~V.AsInt64());
        case kT: {
            int64_t n;
            // A text that reads as a whole number is inverted bit by bit, so "5" gives -6. Any
            // other text is converted to a boolean and reversed.
            if (TryStrToInt64(V.AsString(), n)) return TValor(static_cast<int>(~static_cast<int32_t>(n)));
            return TValor(!V.AsBoolean());
        }
        default: return TValor(static_cast<int>(~ToInt32(V)));
    }
}

bool CompareEqual(const TValor& L, const TValor& R) { return CompareValues(L, R) == 0; }
bool CompareNotEqual(const TValor& L, const TValor& R) { return CompareValues(L, R) != 0; }
bool CompareLess(const TValor& L, const TValor& R) { return CompareValues(L, R) < 0; }
bool CompareLessOrEqual(const TValor& L, const TValor& R) { return CompareValues(L, R) <= 0; }
bool CompareGreater(const TValor& L, const TValor& R) { return CompareValues(L, R) > 0; }
bool CompareGreaterOrEqual(const TValor& L, const TValor& R) { return CompareValues(L, R) >= 0; }

bool ValuesEqualPrefix(const TValor& L, const TValor& R) {
    if (L.VarType() == varString && R.VarType() == varString) {
        const std::string a = L.AsString(), b = R.AsString();
        if (a.empty() && b.empty()) return true;
        // Needed because comparing zero characters succeeds for any text, which would make
        // everything equal to the empty one.
        if (b.empty()) return false;
        // The order of the operands matters: "ABC" against "AB" is true, "AB" against "ABC" is
        // false.
        return a.compare(0, b.size(), b) == 0;
    }
    try {
        return CompareEqual(L, R);
    } catch (...) {
        return false;
    }
}

bool ValuesEqualExact(const TValor& L, const TValor& R) {
    if (L.VarType() == varString && R.VarType() == varString) return L.AsString() == R.AsString();
    // Only a pair of texts is treated more strictly here; other pairs keep the rule that a failed
    // conversion means not equal.
    return ValuesEqualPrefix(L, R);
}

bool IsTextValue(const TValor& V) { return V.VarType() == varString; }

bool IsEmptyValue(const TValor& V) {
    switch (KindOf(V)) {
        case kI: case kL: return V.AsInt64() == 0;
        case kF: case kD: return V.AsDouble() == 0;
        case kC: return V.AsCurrency().Raw == 0;
        case kB: return !V.AsBoolean();
        case kT: return V.AsString().empty();
        case kN: return true;
        // Reached only by an unassigned value.
        default: return false;
    }
}

std::string ValueToDisplayText(const TValor& V) {
    try {
        if (V.VarType() == varDate) return FormatDateTime("dd/mm/yy", V.AsDate());
        return V.AsString();
    } catch (...) {
        return std::string();
    }
}

// The picture is written in one of two notations, and UseFloatFormats says which: true sends
// numbers to FormatFloat and dates to FormatDateTime, false uses percent pictures. Text ignores
// the flag. Errors from the formatting calls pass to the caller; FormatValueSafe turns them into
// an empty text.
std::string FormatValue(const std::string& Picture, const TValor& V, bool UseFloatFormats) {
    switch (V.VarType()) {
        case varSmallint: case varInteger: case varByte: {
            std::string p = UseFloatFormats ? Picture : WithDefaultDecimals(Picture);
            if (UseFloatFormats) return FormatFloat(p, V.AsDouble());
            // The argument has to match the letter of the picture: a "d" picture gets the integer,
            // the others get it as a floating number, so 5 with "%8n" is formatted as "%8.2n" of
            // 5.0.
            if (p.find('d') != std::string::npos) return Format(p, {TValor(V.AsInteger())});
            return Format(p, {TValor(V.AsDouble())});
        }
        case varSingle: case varDouble: case varCurrency: case varInt64: {
            std::string p = UseFloatFormats ? Picture : WithDefaultDecimals(Picture);
            double d = V.AsDouble();
            if (UseFloatFormats) return FormatFloat(p, d);
            try {
                return Format(p, {TValor(d)});
            } catch (const EConvertError&) {
                // A picture that refuses a floating number may still accept an integer. A value
                // without fraction is tried again as one, so 12.0 goes in as 12; for 12.5 the
                // error is passed on rather than losing the half.
                if (!IsWhole(d)) throw;
                return Format(p, {TValor(static_cast<int64_t>(d))});
            }
        }
        case varDate: {
            double d = V.AsDate();
            if (UseFloatFormats) return FormatDateTime(Picture, d);
            // Date 0 stands for no date and prints as nothing. This holds for percent pictures
            // only, as the other notation has already returned.
            if (d == 0) return std::string();
            // The whole part of the number is the day and the fraction the time. Values from 1 up
            // show the date, plus the time if there is a fraction; anything lower, such as 0.5 for
            // noon, shows only a time. Apart from "%xl", the picture itself has no influence on
            // the result.
            bool hasTime = d - std::trunc(d) != 0;
            if (Picture == "%xl") {
                if (d >= 1 && hasTime)
                    return FormatDateTime(FormatSettings.LongDateFormat, d) + " " +
                           FormatDateTime(FormatSettings.LongTimeFormat, d);
                if (d >= 1) return FormatDateTime(FormatSettings.LongDateFormat, d);
                return FormatDateTime(FormatSettings.LongTimeFormat, d);
            }
            if (d >= 1 && hasTime) return FormatDateTime("dd/mm/yy h:nn", d);
            if (d >= 1) return FormatDateTime("dd/mm/yy", d);
            return FormatDateTime(FormatSettings.ShortTimeFormat, d);
        }
        case varBoolean:
            // In this notation a boolean prints the picture itself, whichever value it has.
            if (UseFloatFormats) return Picture;
            return ExprOwnText(V.AsBoolean() ? 43003 : 43004);
        case varString: {
            std::string s = V.AsString();
            if (s.empty()) return s;
            // An "h" anywhere in the picture makes the text a time of day without separator:
            // "0930" gives "09:30" and "093" gives "09:3". The length test is there so that short
            // texts still produce the colon.
            if (Picture.find('h') != std::string::npos) return s.substr(0, 2) + ":" + (s.size() > 2 ? s.substr(2, 2) : "");
            return Format(Picture, {TValor(s)});
        }
        default: return std::string();
    }
}

std::string FormatValueSafe(const std::string& Picture, const TValor& V, bool UseFloatFormats) {
    try {
        return FormatValue(Picture, V, UseFloatFormats);
    } catch (...) {
        return std::string();
    }
}

// ---- identifiers ----------------------------------------------------------------

TIdentificador::TIdentificador(TComponent* Owner) : TComponent(Owner) {}

TIdenFuncio::TIdenFuncio(TComponent* Owner) : TIdentificador(Owner) { Tipus = 0; }

// NomIden travels with the exception so that the catcher can tell which identifier refused the
// assignment.
void TIdenFuncio::SetValue(const TValor&) { throw TMathException(ExprOwnText(41014), 41014, NomIden); }

TIdenVariable::TIdenVariable(TComponent* Owner) : TIdentificador(Owner) { Tipus = 1; }

TIdenConstant::TIdenConstant(TComponent* Owner) : TIdentificador(Owner) { Tipus = 2; }

void TIdenConstant::SetValue(const TValor&) { throw TMathException(ExprOwnText(41015), 41015, NomIden); }

TIdenCamp::TIdenCamp(TComponent* Owner) : TIdentificador(Owner) { MaxParams = 0; }

TIdenCamp::TIdenCamp(TComponent* Owner, const std::string& Name) : TIdenCamp(Owner) { NomIden = Name; }

void TIdenCamp::SetValue(const TValor&) { throw TMathException(ExprOwnText(41016), 41016, NomIden); }

namespace {
// Lists the same types as the first case of the switch in TIdenCamp::GetValue. Keep both in step,
// or a field would give text when filled and another kind when blank.
bool IsTextField(TFieldType t) {
    return t == ftString || t == ftFixedChar || t == ftWideString || t == ftMemo || t == ftFmtMemo;
}
}  // namespace

TValor TIdenCamp::GetValue() {
    if (!Camp) return Null();
    TDataSet* ds = Camp->DataSet();
    // A data set at its end counts as blank even if the field still holds something, so a formula
    // evaluated there does not pick up a leftover value.
    bool empty = Camp->IsNull() || (ds && ds->Eof());
    TFieldType t = Camp->DataType();
    if (!empty) {
        // Text fields leave here, so the OnGetText handler below is asked only for fields of other
        // types, and only if the owner is an alias list with UsaTextCamp set.
        if (IsTextField(t)) return TValor(Camp->AsString());
        auto* aliases = dynamic_cast<TLlistaAliases*>(Owner());
        if (aliases && aliases->UsaTextCamp && Camp->OnGetText) {
            // The text is loaded before the call, so a handler that leaves it alone still yields
            // the field's own text.
            std::string text = Camp->AsString();
            Camp->OnGetText(Camp, text, false);
            return TValor(text);
        }
        return Camp->AsVariant();
    }
    // A blank field gives the zero of its type instead of null, because a single null would make a
    // whole sum null: a blank integer field plus 5 gives 5. Types not listed do give null.
    switch (t) {
        case ftString: case ftFixedChar: case ftWideString: case ftMemo: case ftFmtMemo:
            return TValor(std::string());
        case ftSmallint: case ftInteger: case ftWord:
        case ftFloat: case ftCurrency: case ftBCD:
            return TValor(0);
        case ftBoolean: return TValor(false);
        case ftDate: case ftTime: case ftDateTime: return TValor::Date(0);
        default: return Null();
    }
}

// The name is the same text that FormatValue prints for true, so a displayed boolean reads like
// the constant in a formula. TIdenFals does the same for false.
TIdenVerdader::TIdenVerdader(TComponent* Owner) : TIdenConstant(Owner) {
    Valor = TValor(true);
    NomIden = ExprOwnText(43003);
}

TIdenFals::TIdenFals(TComponent* Owner) : TIdenConstant(Owner) {
    Valor = TValor(false);
    NomIden = ExprOwnText(43004);
}
