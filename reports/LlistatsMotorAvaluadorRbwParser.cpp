/*
 * Turns formula text into a typed expression tree and computes it. The text is cut into tokens,
 * values and names receive objects, and parenthesised groups are reduced from the innermost
 * outwards, calls before operators, until one token holds the root; constant parts are then
 * folded. During a build, new nodes are noted in a thread-local arena so that a failure can free
 * them; afterwards each node owns its arguments except the caller's variables. Evaluation computes
 * operands before the node that uses them, and long runs of binary operators are walked in loops
 * to spare the stack.
 */
#include "reports/LlistatsMotorAvaluadorRbwParser.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

#include "platform/rtl/SysUtils.h"

namespace {

[[noreturn]] void Assertion(const char* what) { throw ERbwAssertion(std::string("Assertion failed: ") + what); }

[[noreturn]] void ParserError(const std::string& msg) { throw ERbwParserError(msg); }

// Every node made while a formula's tokens are being reduced, so that a failed
// compilation can free them all without following half-built ownership.
thread_local std::vector<TConstant*>* gBuildArena = nullptr;

// Expressions are custom values too, so they have to be ruled out. Ownership rests on this test: a
// tree frees its literals and expressions, but not a variable, which belongs to whoever registered
// it.
bool IsVariable(const TConstant* node) {
    return node && dynamic_cast<const TCustomValue*>(node) && !dynamic_cast<const TExpression*>(node);
}

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Starts from the user's settings and fixes both separators, so a number in a formula reads and
// prints the same under any locale.
TFormatSettings PointSettings() {
    TFormatSettings fs = FormatSettings;
    fs.DecimalSeparator = '.';
    fs.ThousandSeparator = ',';
    return fs;
}

// [sign] digits [. digits] [E [sign] digits], at least one mantissa digit.
bool ReadsAsPointReal(const std::string& s, bool emptyExponentCounts) {
    // Accepts 5, .5, 5. and -1.5E-3, but not a lone point. With emptyExponentCounts, 1.5E- passes
    // as well; the cutter asks this to decide whether a sign belongs to the number before it.
    size_t i = 0, n = s.size();
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    size_t digits = 0;
    while (i < n && IsDigit(s[i])) { ++i; ++digits; }
    if (i < n && s[i] == '.') {
        ++i;
        while (i < n && IsDigit(s[i])) { ++i; ++digits; }
    }
    if (digits == 0) return false;
    if (i < n && (s[i] == 'E' || s[i] == 'e')) {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
        size_t expDigits = 0;
        while (i < n && IsDigit(s[i])) { ++i; ++expDigits; }
        if (expDigits == 0 && !emptyExponentCounts) return false;
    }
    return i == n;
}

// C++ arithmetic yields NaN or infinity silently; here they become exceptions.
void CheckRealResult(double r) {
    if (std::isnan(r)) throw EInvalidOp("Invalid floating point operation");
    if (std::isinf(r)) throw EOverflow("Floating point overflow");
}

// Keeps the low 32 bits. Callers compute in 64 bits, where the signed operation can't overflow:
// 2147483647 + 1 comes out as -2147483648.
int32_t Wrap(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }

std::string ReplaceNul(std::string s) {
    std::replace(s.begin(), s.end(), '\0', ' ');
    return s;
}

// Signatures are written as category|prototype: Math|Abs(Value) gives Abs(Value). A text without a
// bar is returned whole.
std::string AfterLastBar(const std::string& s) {
    size_t p = s.rfind('|');
    return p == std::string::npos ? s : s.substr(p + 1);
}

// ---- built-in function sets ----------------------------------------------

using FunctionList = std::vector<std::unique_ptr<TFunctionClass>>;

// extra is the number of trailing arguments that may be left out; a negative value means an open
// number of arguments. The pointer returned stays valid while the list grows, since the list holds
// pointers, and it is used to set the code, which also fixes the result type.
TFunctionClass* NewFunction(FunctionList& list, const std::string& name, const std::string& signature,
                            std::vector<TRbwDataType> args, int extra = 0) {
    auto f = std::make_unique<TFunctionClass>();
    f->Record.Name = name;
    f->Record.Signature = signature;
    f->Record.ArgumentTypes = std::move(args);
    f->Record.ExtraArgumentCount = extra;
    list.push_back(std::move(f));
    return list.back().get();
}

// These readers raise an error when the argument has another type. R is the one that accepts two,
// since AsReal also reads an Integer.
double R(const TRbwArgs& a, int i) { return a[i]->AsReal(); }
int32_t I(const TRbwArgs& a, int i) { return a[i]->AsInteger(); }
bool B(const TRbwArgs& a, int i) { return a[i]->AsBoolean(); }
std::string S(const TRbwArgs& a, int i) { return a[i]->AsString(); }

// Checks the result only when both operands are finite, so the error appears at the operation that
// leaves the finite range and not again at later ones that merely pass the value on.
double CheckedReal(double x, double y, double r) {
    if (std::isfinite(x) && std::isfinite(y)) CheckRealResult(r);
    return r;
}

double RealDivide(double x, double y) {
    if (y == 0) {
        // 0 / 0 is an invalid operation, 5 / 0 a division by zero, as floating point hardware
        // tells them apart.
        if (x == 0 || std::isnan(x)) throw EInvalidOp("Invalid floating point operation");
        throw EZeroDivide("Floating point division by zero");
    }
    return CheckedReal(x, y, x / y);
}

// Adds one function for each of the four types. Each reduces its operands to -1, 0 or 1 and lets
// test judge that: for <=, the operands 3 and 5 give -1, and c <= 0 is true.
void AddComparisons(FunctionList& list, const std::string& name,
                    std::function<bool(int)> test /* from a three-way result */) {
    std::string sig = "Logical|" + name;
    NewFunction(list, name, sig, {rdtInteger, rdtInteger})->SetBooleanCode([test](const TRbwArgs& a) {
        int32_t x = I(a, 0), y = I(a, 1);
        return test(x < y ? -1 : x > y ? 1 : 0);
    });
    NewFunction(list, name, sig, {rdtDouble, rdtDouble})->SetBooleanCode([test](const TRbwArgs& a) {
        double x = R(a, 0), y = R(a, 1);
        return test(x < y ? -1 : x > y ? 1 : 0);
    });
    bool ordering = name != "=" && name != "<>";
    NewFunction(list, name, sig, {rdtString, rdtString})->SetBooleanCode([test, ordering](const TRbwArgs& a) {
        std::string x = S(a, 0), y = S(a, 1);
        // Equality is byte for byte; ordering follows the user's language.
        int c = ordering ? AnsiCompareStr(x, y) : x.compare(y);
        return test(c < 0 ? -1 : c > 0 ? 1 : 0);
    });
    NewFunction(list, name, sig, {rdtBoolean, rdtBoolean})->SetBooleanCode([test](const TRbwArgs& a) {
        // As numbers False is 0 and True is 1, so False < True holds.
        int x = B(a, 0) ? 1 : 0, y = B(a, 1) ? 1 : 0;
        return test(x - y);
    });
}

// Holds the operator and built-in functions for the whole run of the program. MakeNode recognises
// and, or, xor, Case and Iif by comparing pointers with the ones kept here, and trees keep
// pointers to these functions too, so none may be replaced.
struct FunctionSets {
    std::unique_ptr<TFunctionClass> intToDouble;
    FunctionList operators;
    FunctionList builtIns;
    TFunctionClass* andFunction = nullptr;
    TFunctionClass* orFunction = nullptr;
    TFunctionClass* xorFunction = nullptr;
    std::vector<TFunctionClass*> selectFunctions;

    FunctionSets() {
        // Kept out of both lists: it serves the nodes that SetArgument inserts and is not offered
        // to formulas as a built-in.
        intToDouble = std::make_unique<TFunctionClass>();
        intToDouble->Record.Name = "IntToDouble";
        intToDouble->Record.ArgumentTypes = {rdtInteger};
        intToDouble->SetRealCode([](const TRbwArgs& a) { return double(I(a, 0)); });

        FunctionList& o = operators;
        NewFunction(o, "not", "Logical|not", {rdtBoolean})->SetBooleanCode([](const TRbwArgs& a) { return !B(a, 0); });
        xorFunction = NewFunction(o, "xor", "Logical|xor", {rdtBoolean, rdtBoolean});
        xorFunction->SetBooleanCode([](const TRbwArgs& a) { return B(a, 0) != B(a, 1); });
        NewFunction(o, "*", "Math|*", {rdtInteger, rdtInteger})->SetIntegerCode([](const TRbwArgs& a) {
            return Wrap(int64_t(I(a, 0)) * int64_t(I(a, 1)));
        });
        NewFunction(o, "*", "Math|*", {rdtDouble, rdtDouble})->SetRealCode([](const TRbwArgs& a) {
            return CheckedReal(R(a, 0), R(a, 1), R(a, 0) * R(a, 1));
        });
        NewFunction(o, "/", "Math|/", {rdtDouble, rdtDouble})->SetRealCode([](const TRbwArgs& a) {
            return RealDivide(R(a, 0), R(a, 1));
        });
        // Takes integers but has a real result, so the quotient keeps its fraction.
        NewFunction(o, "/", "Math|/", {rdtInteger, rdtInteger})->SetRealCode([](const TRbwArgs& a) {
            return RealDivide(double(I(a, 0)), double(I(a, 1)));
        });
        NewFunction(o, "div", "Math|div", {rdtInteger, rdtInteger})->SetIntegerCode([](const TRbwArgs& a) {
            int32_t x = I(a, 0), y = I(a, 1);
            if (y == 0) throw EDivByZero("Division by zero");
            // The processor traps on the one quotient that does not fit.
            if (x == INT32_MIN && y == -1) throw EIntOverflow("Integer overflow");
            // Rounds towards zero: -7 div 2 is -3.
            return int32_t(x / y);
        });
        NewFunction(o, "mod", "Math|mod", {rdtInteger, rdtInteger})->SetIntegerCode([](const TRbwArgs& a) {
            int32_t x = I(a, 0), y = I(a, 1);
            if (y == 0) throw EDivByZero("Division by zero");
            if (x == INT32_MIN && y == -1) throw EIntOverflow("Integer overflow");
            // The sign follows the dividend: -7 mod 2 is -1, which fits div since -3 * 2 - 1 = -7.
            return int32_t(x % y);
        });
        andFunction = NewFunction(o, "and", "Logical|and", {rdtBoolean, rdtBoolean});
        // TAndExpression takes its result from the operands and does not run this code. It must be
        // set all the same, since Evaluate skips a node whose function has no code.
        andFunction->SetBooleanCode([](const TRbwArgs& a) { return B(a, 0) && B(a, 1); });
        orFunction = NewFunction(o, "or", "Logical|or", {rdtBoolean, rdtBoolean});
        orFunction->SetBooleanCode([](const TRbwArgs& a) { return B(a, 0) || B(a, 1); });
        // The one-argument forms share their name with the two-argument ones below;
        // FindOperatorFunction tells them apart by the list of types.
        NewFunction(o, "+", "Math|+", {rdtInteger})->SetIntegerCode([](const TRbwArgs& a) { return I(a, 0); });
        NewFunction(o, "+", "Math|+", {rdtDouble})->SetRealCode([](const TRbwArgs& a) { return R(a, 0); });
        NewFunction(o, "-", "Math|-", {rdtInteger})->SetIntegerCode([](const TRbwArgs& a) {
            // -2147483648 has no positive counterpart in 32 bits and wraps to itself.
            return Wrap(-int64_t(I(a, 0)));
        });
        NewFunction(o, "-", "Math|-", {rdtDouble})->SetRealCode([](const TRbwArgs& a) { return -R(a, 0); });
        NewFunction(o, "+", "Math|+", {rdtInteger, rdtInteger})->SetIntegerCode([](const TRbwArgs& a) {
            return Wrap(int64_t(I(a, 0)) + int64_t(I(a, 1)));
        });
        NewFunction(o, "+", "Math|+", {rdtDouble, rdtDouble})->SetRealCode([](const TRbwArgs& a) {
            return CheckedReal(R(a, 0), R(a, 1), R(a, 0) + R(a, 1));
        });
        NewFunction(o, "+", "Text|+", {rdtString, rdtString})->SetStringCode([](const TRbwArgs& a) {
            return S(a, 0) + S(a, 1);
        });
        NewFunction(o, "-", "Math|-", {rdtInteger, rdtInteger})->SetIntegerCode([](const TRbwArgs& a) {
            return Wrap(int64_t(I(a, 0)) - int64_t(I(a, 1)));
        });
        NewFunction(o, "-", "Math|-", {rdtDouble, rdtDouble})->SetRealCode([](const TRbwArgs& a) {
            return CheckedReal(R(a, 0), R(a, 1), R(a, 0) - R(a, 1));
        });
        AddComparisons(o, "=", [](int c) { return c == 0; });
        AddComparisons(o, "<>", [](int c) { return c != 0; });
        AddComparisons(o, "<", [](int c) { return c < 0; });
        AddComparisons(o, ">", [](int c) { return c > 0; });
        AddComparisons(o, "<=", [](int c) { return c <= 0; });
        AddComparisons(o, ">=", [](int c) { return c >= 0; });

        FunctionList& b = builtIns;
        // The Integer and Double forms share a name. BindCallsFrom prefers the form whose types
        // match exactly, so Abs(-5) stays an Integer.
        NewFunction(b, "Abs", "Math|Abs(Value)", {rdtInteger})->SetIntegerCode([](const TRbwArgs& a) {
            int32_t x = I(a, 0);
            return x < 0 ? Wrap(-int64_t(x)) : x;
        });
        NewFunction(b, "Abs", "Math|Abs(Value)", {rdtDouble})->SetRealCode([](const TRbwArgs& a) {
            return std::fabs(R(a, 0));
        });
        // Three arguments are declared, but with an open count one fewer is enough: two is the
        // minimum, and a longer parenthesised list is accepted as well.
        NewFunction(b, "Max", "Math|Max(Value1, Value2, ...)", {rdtInteger, rdtInteger, rdtInteger}, -1)
            ->SetIntegerCode([](const TRbwArgs& a) {
                int32_t m = I(a, 0);
                for (int i = 1; i < a.Count(); ++i)
                    if (a[i] && I(a, i) > m) m = I(a, i);
                return m;
            });
        NewFunction(b, "Max", "Math|Max(Value1, Value2, ...)", {rdtDouble, rdtDouble, rdtDouble}, -1)
            ->SetRealCode([](const TRbwArgs& a) {
                double m = R(a, 0);
                for (int i = 1; i < a.Count(); ++i)
                    if (a[i] && !(m > R(a, i))) m = R(a, i);
                return m;
            });
        NewFunction(b, "Min", "Math|Min(Value1, Value2, ...)", {rdtInteger, rdtInteger, rdtInteger}, -1)
            ->SetIntegerCode([](const TRbwArgs& a) {
                int32_t m = I(a, 0);
                for (int i = 1; i < a.Count(); ++i)
                    if (a[i] && I(a, i) < m) m = I(a, i);
                return m;
            });
        NewFunction(b, "Min", "Math|Min(Value1, Value2, ...)", {rdtDouble, rdtDouble, rdtDouble}, -1)
            ->SetRealCode([](const TRbwArgs& a) {
                double m = R(a, 0);
                for (int i = 1; i < a.Count(); ++i)
                    if (a[i] && !(m < R(a, i))) m = R(a, i);
                return m;
            });
        NewFunction(b, "Sqr", "Math|Sqr(Value)", {rdtInteger})->SetIntegerCode([](const TRbwArgs& a) {
            return Wrap(int64_t(I(a, 0)) * int64_t(I(a, 0)));
        });
        NewFunction(b, "Sqr", "Math|Sqr(Value)", {rdtDouble})->SetRealCode([](const TRbwArgs& a) {
            // The operation has a single operand, so a finite 0 stands for the second in the
            // check.
            return CheckedReal(R(a, 0), 0, R(a, 0) * R(a, 0));
        });
        // Case and Iif are carried out lazily by their expression class; the code
        // below picks the same argument and only serves a direct call.
        const TRbwDataType kinds[] = {rdtBoolean, rdtInteger, rdtDouble, rdtString};
        // One form for each result type. Case(2, 1, 2.5) fits only the Double form, where the
        // Integer 1 is widened; Case(1, 10, 20) fits two and takes the Integer form as the exact
        // match.
        for (TRbwDataType t : kinds) {
            TFunctionClass* f = NewFunction(b, "Case", "Logical|Case(Index, Result1, Result2, ...)",
                                            {rdtInteger, t, t, t}, -1);
            SetPickCode(f, t, [](const TRbwArgs& a) { return I(a, 0); });
            selectFunctions.push_back(f);
        }
        // No argument may be left out, and both results need a common type.
        for (TRbwDataType t : kinds) {
            TFunctionClass* f = NewFunction(
                b, "Iif", "Logical|Iif(Boolean_Value, If_True_Result, If_False_Result)", {rdtBoolean, t, t});
            SetPickCode(f, t, [](const TRbwArgs& a) { return B(a, 0) ? 1 : 2; });
            selectFunctions.push_back(f);
        }
    }

    // pick returns the position of the argument to read. Argument 0 is the selector, so an index
    // of 2 in Case(2, 'a', 'b', 'c') is directly the position of 'b'.
    static void SetPickCode(TFunctionClass* f, TRbwDataType t, std::function<int(const TRbwArgs&)> pick) {
        switch (t) {
        case rdtBoolean: f->SetBooleanCode([pick](const TRbwArgs& a) { return B(a, pick(a)); }); break;
        case rdtInteger: f->SetIntegerCode([pick](const TRbwArgs& a) { return I(a, pick(a)); }); break;
        case rdtDouble: f->SetRealCode([pick](const TRbwArgs& a) { return R(a, pick(a)); }); break;
        case rdtString: f->SetStringCode([pick](const TRbwArgs& a) { return S(a, pick(a)); }); break;
        }
    }
};

FunctionSets& Sets() {
    // Built on the first call, which C++ makes safe against other threads arriving at the same
    // time.
    static FunctionSets sets;
    return sets;
}

// Made when the unit loads, before any formula is compiled.
[[maybe_unused]] const bool gSetsMade = (Sets(), true);

// Delphi-style "%d is out of range." and the other range errors.
[[noreturn]] void RangeError(const std::string& msg) { throw ERangeError(msg); }

// A quoted parenthesis still carries its quotes here and so isn't taken for structure.
bool IsStructuralToken(const std::string& s) { return s == "(" || s == ")" || s == ","; }

}  // namespace

// ---------------------------------------------------------------------------
// Value types and text operations

std::string DataTypeName(TRbwDataType type) {
    // The names include their article because they are put into messages such as "attempt to use a
    // String as a Real".
    switch (type) {
    case rdtDouble: return "a Real";
    case rdtInteger: return "an Integer";
    case rdtBoolean: return "a Boolean";
    case rdtString: return "a String";
    }
    Assertion("unknown data type");
}

// Drops one leading plus when something follows, so +5 becomes 5 while a lone + stays an operator.
// Blanks inside quotes are kept, as the quotes stand at the ends.
std::string NormalizeToken(const std::string& text) {
    std::string t = Trim(text);
    if (t.size() > 1 && t[0] == '+') t.erase(0, 1);
    return t;
}

bool IsQuotedText(const std::string& text) { return !text.empty() && text[0] == '\''; }

// value is left untouched when the text is neither word. BuildTree tries this before names, so a
// variable called TRUE would not be found.
bool ParseBooleanLiteral(const std::string& text, bool& value) {
    std::string u = UpperCase(text);
    if (u == "TRUE" || u == "CIERTO") { value = true; return true; }
    if (u == "FALSE" || u == "FALSO") { value = false; return true; }
    return false;
}

// Returns false for anything that does not fit in 32 bits. BuildTree then tries the same text as a
// real, so 3000000000 becomes a Double.
bool ParseIntegerLiteral(const std::string& text, int32_t& value) {
    if (text.empty()) Assertion("empty integer literal");
    char c = text[0];
    if (c != '+' && c != '-' && !IsDigit(c)) return false;
    size_t i = 0;
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') { negative = text[i] == '-'; ++i; }
    if (i >= text.size()) return false;
    uint64_t v = 0;
    // More than two characters are needed, so a bare 0x goes on to the decimal loop and fails at
    // the x.
    if (text.size() - i > 2 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        i += 2;
        for (; i < text.size(); ++i) {
            char h = text[i];
            int d = IsDigit(h) ? h - '0' : (h >= 'a' && h <= 'f') ? h - 'a' + 10 : (h >= 'A' && h <= 'F') ? h - 'A' + 10 : -1;
            if (d < 0) return false;
            v = v * 16 + uint64_t(d);
            // Testing after each digit keeps the sum far from the 64-bit limit, however long the
            // text is.
            if (v > 0xFFFFFFFFull) return false;
        }
        // Hexadecimal covers the 32 bits, as the platform's conversion reads it.
        int32_t w = int32_t(uint32_t(v));
        value = negative ? Wrap(-int64_t(w)) : w;
        return true;
    }
    for (; i < text.size(); ++i) {
        if (!IsDigit(text[i])) return false;
        v = v * 10 + uint64_t(text[i] - '0');
        // Lets through one more than the largest positive value, because it is the magnitude of
        // -2147483648. Without a minus the range test below refuses it.
        if (v > 0x80000000ull) return false;
    }
    int64_t s = negative ? -int64_t(v) : int64_t(v);
    if (s < INT32_MIN || s > INT32_MAX) return false;
    value = int32_t(s);
    return true;
}

bool ParseRealLiteral(const std::string& text, double& value) {
    if (text.empty()) Assertion("empty real literal");
    char c = text[0];
    if (c != '+' && c != '-' && c != '.' && !IsDigit(c)) return false;
    // Settles the shape first, since from_chars would also accept words such as inf and nan.
    if (!ReadsAsPointReal(text, false)) return false;
    // from_chars does not accept a leading plus.
    std::string t = text[0] == '+' ? text.substr(1) : text;
    double v = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    // A number out of range, such as 1E999, fails here and leaves the token without a value.
    if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return false;
    value = v;
    return true;
}

double FloatFromPointText(const std::string& text) { return StrToFloat(text, PointSettings()); }

std::string FloatToPointText(double value) { return FloatToStr(value, PointSettings()); }

// Case is ignored outside quotes and counts inside: A = 'x' and a = 'x' are the same formula, A =
// 'X' is another. The texts have passed CompareText, so the quote positions of the first serve for
// both.
bool SameFormulaText(const std::string& text1, const std::string& text2) {
    if (CompareText(text1, text2) != 0) return false;
    size_t pos = 0;
    while (true) {
        size_t open = text1.find('\'', pos);
        if (open == std::string::npos) return true;
        size_t close = text1.find('\'', open + 1);
        // A quote that is not closed is compared up to the end of the text.
        size_t end = close == std::string::npos ? text1.size() : close + 1;
        if (text1.compare(open, end - open, text2, open, end - open) != 0) return false;
        if (close == std::string::npos) return true;
        pos = close + 1;
    }
}

namespace {

// Cuts text without quotes, already in upper case. start marks the token being gathered; a blank,
// a parenthesis, an operator or a comma closes it. A>=10 gives A, >= and 10.
void CutOutsidePart(TTokenStringList& list, const std::string& s, const std::vector<std::string>& words,
                    const std::vector<std::string>& symbols) {
    size_t n = s.size(), start = 0, i = 0;
    auto token = [&](size_t from, size_t to) { if (to > from) list.Add(s.substr(from, to - from)); };
    // A word operator has to stand by itself: the OR in ORDER or COLOR is part of a name, while
    // NOT( counts as an operator.
    auto standsAlone = [&](size_t at, size_t len) {
        bool before = at == 0 || s[at - 1] == ' ' || s[at - 1] == ')' || s[at - 1] == ',';
        bool after = at + len == n || s[at + len] == ' ' || s[at + len] == '(' || s[at + len] == ',';
        return before && after;
    };
    while (i < n) {
        char c = s[i];
        if (c == '\t' || c == '\n' || c == '\r' || c == ' ') {
            token(start, i);
            start = ++i;
            continue;
        }
        if (c == '(' || c == ')') {
            token(start, i);
            list.Add(std::string(1, c));
            start = ++i;
            continue;
        }
        const std::string* matched = nullptr;
        // Words are tried before symbols, in the order given, and the first match wins. A text
        // that begins with no letter needs no separators around it.
        for (const std::string& w : words) {
            if (!w.empty() && s.compare(i, w.size(), w) == 0 && (!IsAsciiLetter(w[0]) || standsAlone(i, w.size()))) {
                matched = &w;
                break;
            }
        }
        if (!matched) {
            for (const std::string& sy : symbols) {
                if (sy.empty() || s.compare(i, sy.size(), sy) != 0) continue;
                // The sign of an exponent belongs to its number: 1.5E-3 stays whole.
                if ((c == '+' || c == '-') && i > 0 && (s[i - 1] == 'E' || s[i - 1] == 'e') &&
                    ReadsAsPointReal(Trim(s.substr(start, i - start + 1)), true))
                    continue;
                matched = &sy;
                break;
            }
        }
        static const std::string comma = ",";
        // The comma separates arguments whatever operators were passed in, so it is matched apart
        // from both tables.
        if (!matched && c == ',') matched = &comma;
        if (matched) {
            token(start, i);
            list.Add(*matched);
            i += matched->size();
            start = i;
            continue;
        }
        ++i;
    }
    token(start, n);
}

}  // namespace

std::unique_ptr<TTokenStringList> CutFormulaText(const std::string& text,
                                                 const std::vector<std::string>& wordOperatorTexts,
                                                 const std::vector<std::string>& symbolOperatorTexts) {
    // Cuts at each quote, turning inside on and off: A='x y' gives A= and 'x y' plus an empty
    // rest. Only the parts outside are put in upper case and cut further.
    std::string t = Trim(text);
    if (t.empty()) ParserError("empty formula");
    struct Part { std::string text; bool quoted; };
    std::vector<Part> parts;
    bool inside = false;
    size_t start = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] != '\'') continue;
        if (!inside) {
            parts.push_back({UpperCase(t.substr(start, i - start)), false});
            start = i;
            inside = true;
        } else {
            parts.push_back({t.substr(start, i - start + 1), true});
            start = i + 1;
            inside = false;
        }
    }
    if (inside) ParserError("Error: Unterminated string");
    parts.push_back({UpperCase(t.substr(start)), false});

    auto list = std::make_unique<TTokenStringList>();
    for (const Part& p : parts) {
        if (p.quoted) list->Add(p.text);
        else CutOutsidePart(*list, Trim(p.text), wordOperatorTexts, symbolOperatorTexts);
    }
    // Balance is settled before anything is built, so BuildTree finds an opening parenthesis for
    // each closing one. Counting step by step also catches )( where the totals agree.
    int depth = 0;
    for (int i = 0; i < list->Count(); ++i) {
        std::string s = list->Get(i);
        if (IsQuotedText(s)) continue;
        if (s == "(") ++depth;
        else if (s == ")") --depth;
        if (depth < 0) ParserError("Error: Unmatched parentheses");
        // Each nested group can add a level of recursion later, so the depth is bounded here.
        if (depth > kMaxFormulaDepth) ParserError("Error: the formula is nested too deeply.");
    }
    if (depth != 0) ParserError("Error: Unmatched parentheses");
    return list;
}

// ---------------------------------------------------------------------------
// Functions

TFunctionClass::TFunctionClass() { Record.Foldable = true; }
TFunctionClass::~TFunctionClass() = default;

// New positions start as Double, a negative count is taken as 0, and a smaller count cuts types
// off the end.
void TFunctionClass::SetDeclaredArgumentCount(int n) { Record.ArgumentTypes.resize(size_t(std::max(n, 0)), rdtDouble); }

TRbwDataType TFunctionClass::DeclaredArgumentType(int i) const {
    if (i < 0 || i >= DeclaredArgumentCount()) RangeError(Format("%d is out of range.", i));
    return Record.ArgumentTypes[size_t(i)];
}

void TFunctionClass::SetDeclaredArgumentType(int i, TRbwDataType type) {
    if (i < 0 || i >= DeclaredArgumentCount()) RangeError(Format("%d is out of range.", i));
    Record.ArgumentTypes[size_t(i)] = type;
}

// Looks at the code for the current result type alone; code set for another type doesn't count.
bool TFunctionClass::HasCode() const {
    switch (Record.ReturnType) {
    case rdtDouble: return bool(Record.RealCode);
    case rdtInteger: return bool(Record.IntegerCode);
    case rdtBoolean: return bool(Record.BooleanCode);
    case rdtString: return bool(Record.StringCode);
    }
    return false;
}

// Setting code also fixes the result type, and the last setter called decides. It has to happen
// before nodes are made, since a node copies the type when it is constructed.
void TFunctionClass::SetRealCode(TRbwRealCode code) { Record.RealCode = std::move(code); Record.ReturnType = rdtDouble; }
void TFunctionClass::SetIntegerCode(TRbwIntegerCode code) { Record.IntegerCode = std::move(code); Record.ReturnType = rdtInteger; }
void TFunctionClass::SetBooleanCode(TRbwBooleanCode code) { Record.BooleanCode = std::move(code); Record.ReturnType = rdtBoolean; }
void TFunctionClass::SetStringCode(TRbwStringCode code) { Record.StringCode = std::move(code); Record.ReturnType = rdtString; }

TFunctionClass& IntToDoubleFunction() { return *Sets().intToDouble; }
const std::vector<std::unique_ptr<TFunctionClass>>& OperatorFunctions() { return Sets().operators; }
const std::vector<std::unique_ptr<TFunctionClass>>& BuiltInFunctions() { return Sets().builtIns; }

// Names match without regard to case, types exactly and in number. No widening is done here:
// Integer with Double finds nothing, which is why the operator table lists mixed forms itself.
TFunctionClass* FindOperatorFunction(const std::string& name, const std::vector<TRbwDataType>& types) {
    for (const auto& f : OperatorFunctions())
        if (SameText(f->Name(), name) && f->Record.ArgumentTypes == types) return f.get();
    return nullptr;
}

// ---------------------------------------------------------------------------
// Constants and values

TConstant::TConstant(TRbwDataType type) : type_(type) {
    if (type > rdtString) Assertion("unknown data type");
    // Outside a build the pointer is null and nothing is noted.
    if (gBuildArena) gBuildArena->push_back(this);
}

TConstant::~TConstant() {
    // A node deleted during a build leaves the arena, or the clean-up after a failure would delete
    // it a second time.
    if (gBuildArena) {
        auto it = std::find(gBuildArena->begin(), gBuildArena->end(), this);
        if (it != gBuildArena->end()) gBuildArena->erase(it);
    }
}

TConstant* TConstant::NewReal(double v) { auto* c = new TConstant(rdtDouble); c->real_ = v; return c; }
TConstant* TConstant::NewInteger(int32_t v) { auto* c = new TConstant(rdtInteger); c->int_ = v; return c; }
TConstant* TConstant::NewBoolean(bool v) { auto* c = new TConstant(rdtBoolean); c->bool_ = v; return c; }
TConstant* TConstant::NewString(const std::string& v) { auto* c = new TConstant(rdtString); c->str_ = v; return c; }

TConstant* TConstant::NewFromQuotedToken(const std::string& token) {
    std::string v = token;
    // The length is tested because in a lone quote the same character is both front and back.
    if (v.size() >= 2 && v.front() == '\'' && v.back() == '\'') v = v.substr(1, v.size() - 2);
    return NewString(v);
}

// Integer to Real is the one conversion made on reading; a Real isn't accepted where an Integer is
// asked for.
double TConstant::AsReal() const {
    if (type_ == rdtDouble) return real_;
    if (type_ == rdtInteger) return double(int_);
    ParserError(Format("Error: attempt to use %s as a Real.", DataTypeName(type_).c_str()));
}

int32_t TConstant::AsInteger() const {
    if (type_ == rdtInteger) return int_;
    ParserError(Format("Error: attempt to use %s as an Integer.", DataTypeName(type_).c_str()));
}

bool TConstant::AsBoolean() const {
    if (type_ == rdtBoolean) return bool_;
    ParserError(Format("Error: attempt to use %s as a Boolean.", DataTypeName(type_).c_str()));
}

std::string TConstant::AsString() const {
    if (type_ == rdtString) return str_;
    ParserError(Format("Error: attempt to use %s as a String.", DataTypeName(type_).c_str()));
}

std::string TConstant::ValueText() const {
    switch (type_) {
    case rdtDouble: {
        std::string s = FloatToPointText(real_);
        // The Real 2 is written as 2. so that the text, compiled again, gives a Real and not an
        // Integer.
        if (s.find_first_of(".eE") == std::string::npos) s += ".";
        return s;
    }
    case rdtInteger: return IntToStr(int_);
    case rdtBoolean: return bool_ ? "True" : "False";
    case rdtString: return "'" + str_ + "'";
    }
    Assertion("unknown data type");
}

// Copies the value but not the type. The target must already have the source's type, or it keeps
// showing its old value.
void CopyValue(const TConstant& from, TConstant& to) {
    switch (from.type_) {
    case rdtDouble: to.real_ = from.real_; break;
    case rdtInteger: to.int_ = from.int_; break;
    case rdtBoolean: to.bool_ = from.bool_; break;
    case rdtString: to.str_ = from.str_; break;
    default: Assertion("unknown data type");
    }
}

void TConstant::ListTree(TStrings& lines, int depth) {
    lines.Add(std::string(size_t(std::max(depth, 0)), '\t') + NodeText() + "\t" + NodeText());
}

std::string TConstant::NodeText() { return ReplaceNul(ValueText()); }
std::string TConstant::FullNodeText() { return NodeText(); }

TCustomValue::TCustomValue(const std::string& name, TRbwDataType type) : TConstant(type) {
    // Trimmed like the tokens, so that names can match them.
    SetNodeName(Trim(name));
}

std::string TCustomValue::NodeText() { return name_; }
std::string TCustomValue::FullNodeText() { return name_; }

TNotifierComponent::TNotifierComponent(TExpression* expression) : TComponent(nullptr), Expression(expression) {}

// ---------------------------------------------------------------------------
// Expressions

TExpression::TExpression(TFunctionClass* function, TImplementorList* implementors)
    : TCustomValue(function ? function->Name() : std::string(), function ? function->ReturnType() : rdtDouble),
      function_(function), implementors_(implementors) {
    // The initialisers above allow for null so that this check is reached.
    if (!function) Assertion("expression without function");
    // Written into the shared function record, so the first node made settles it for the later
    // ones.
    if (function->Record.Signature.empty()) function->Record.Signature = function->Prototype;
    foldable_ = function->Foldable();
    optionalCount_ = function->ExtraArgumentCount();
    // A copy for this node: SetArgumentCount resizes it when the function takes an open number of
    // arguments, and the shared record must not change.
    argTypes_ = function->Record.ArgumentTypes;
    args_.assign(argTypes_.size(), nullptr);
    owned_.assign(args_.size(), 0);
    prototype_ = AfterLastBar(function->Record.Signature);
    hasCode_ = function->HasCode();
    notifier_ = std::make_unique<TNotifierComponent>(this);
}

TExpression::TExpression(const std::string& name, TRbwDataType type) : TCustomValue(name, type) {
    notifier_ = std::make_unique<TNotifierComponent>(this);
}

TExpression::~TExpression() {
    // A long chain of terms is freed down its first arguments in a loop, not
    // by one nested destruction per term.
    std::vector<TExpression*> firsts;
    // Unhooks each first argument before going down to it, so that deleting a node later doesn't
    // lead into the rest of the chain.
    for (TExpression* n = this; !n->args_.empty() && n->owned_[0];) {
        auto* e = dynamic_cast<TExpression*>(n->args_[0]);
        if (!e) break;
        n->args_[0] = nullptr;
        n->owned_[0] = 0;
        firsts.push_back(e);
        n = e;
    }
    // Ownership was noted when each argument was set: a variable may already be
    // gone when its formulas are freed.
    for (size_t i = 0; i < args_.size(); ++i)
        if (args_[i] && owned_[i]) delete args_[i];
    // Each of these has lost the first argument that continued the chain; what nests now is the
    // depth of the other arguments.
    for (TExpression* e : firsts) delete e;
}

// The chains walked in loops consist of operators with two operands, linked through the left one.
bool TExpression::IsChainNode() const { return args_.size() == 2 && dynamic_cast<const TOperator*>(this); }

// The result may be an expression that is no chain node, such as a call; callers test IsChainNode
// before going on.
TExpression* TExpression::ChainLeft() const {
    return IsChainNode() ? dynamic_cast<TExpression*>(args_[0]) : nullptr;
}

// Used after a failed build, where the arena frees each node singly. With the links still in place
// a parent would free its children as well, and they would be freed twice.
void TExpression::DetachArguments() {
    std::fill(args_.begin(), args_.end(), nullptr);
    std::fill(owned_.begin(), owned_.end(), 0);
    callArgs_.Values.clear();
}

// Picks the node class in a fixed order: widening, the short-circuit and lazy classes, a class
// supplied with the function, and finally the plain call. The caller receives a node whose
// arguments are still empty.
TExpression* TExpression::MakeNode(TFunctionClass* function, TImplementorList* implementors) {
    FunctionSets& sets = Sets();
    if (function == sets.intToDouble.get() || SameText(function->Name(), "IntToDouble"))
        return new TIntToDoubleExpression(function, implementors);
    if (function == sets.andFunction) return new TAndExpression(function, implementors);
    if (function == sets.orFunction) return new TOrExpression(function, implementors);
    if (function == sets.xorFunction) return new TOperator(function, implementors);
    // Case and Iif need a class that evaluates just the chosen result; a plain call would compute
    // the arguments it doesn't use.
    if (std::find(sets.selectFunctions.begin(), sets.selectFunctions.end(), function) != sets.selectFunctions.end())
        return new TSelectExpression(function, implementors);
    if (implementors)
        for (const ImplementationEntry& e : implementors->Entries)
            if (e.Function == function && e.ExpressionClass) return e.ExpressionClass(function, implementors);
    return new TExpression(function, implementors);
}

// Places a value, widening an Integer where a Double is declared. The former occupant isn't freed,
// so a caller that replaces an argument has to empty the slot and delete it first, as FoldNode
// does.
void TExpression::SetArgument(int position, TConstant* value) {
    if (position < 0 || position >= int(args_.size())) Assertion("argument position");
    if (value) {
        TRbwDataType declared = argTypes_[size_t(position)];
        TRbwDataType actual = value->ResultType();
        if (actual != declared) {
            // An Integer given to a Double slot is put inside an IntToDouble node, which then
            // takes over its ownership. The reverse would lose the fraction and is refused.
            if (declared == rdtDouble && actual == rdtInteger) {
                TExpression* wrapper = MakeNode(&IntToDoubleFunction(), implementors_);
                wrapper->args_[0] = value;
                wrapper->owned_[0] = !IsVariable(value);
                // The wrapper was filled directly, so its depth has to be set by hand.
                if (auto* inner = dynamic_cast<TExpression*>(wrapper->args_[0]))
                    wrapper->depth_ = inner->depth_ + 1;
                value = wrapper;
            } else {
                ParserError(Format("Error: %s can not be assigned to %s variable.", DataTypeName(actual).c_str(),
                                   DataTypeName(declared).c_str()));
            }
        }
    }
    args_[size_t(position)] = value;
    owned_[size_t(position)] = value && !IsVariable(value);
    // Evaluating, printing and freeing a tree recurse once per level: a tree
    // deeper than the bound would run out of stack. A chain's left operands
    // are walked in loops instead, so they add no level.
    if (auto* e = dynamic_cast<TExpression*>(value)) {
        // In A + B + C + D each operator has the one before it as left operand and adds no depth.
        // A + (B + (C + D)) gains a level with each parenthesis.
        const bool chain = position == 0 && IsChainNode();
        depth_ = std::max(depth_, e->depth_ + (chain ? 0 : 1));
        if (depth_ > kMaxFormulaDepth) ParserError("Error: the formula is nested too deeply.");
    }
}

// For functions with an open number of arguments, and called before the arguments are set. New
// slots take the last declared type, so Max for Doubles set to five arguments has five Double
// slots; owned arguments cut off are freed.
void TExpression::SetArgumentCount(int count) {
    if (optionalCount_ >= 0) Assertion("argument count of a fixed function");
    TRbwDataType last = !argTypes_.empty() ? argTypes_.back() : (function_ ? function_->ExtraArgumentType() : rdtDouble);
    for (size_t i = size_t(std::max(count, 0)); i < args_.size(); ++i)
        if (args_[i] && owned_[i]) delete args_[i];
    args_.resize(size_t(std::max(count, 0)), nullptr);
    owned_.resize(args_.size(), 0);
    argTypes_.resize(args_.size(), last);
}

// Fills the argument lists the function codes receive, for this node and the expressions below it.
// It has to run again when arguments are exchanged. First arguments are followed in the loop, the
// others by recursion.
void TExpression::Prepare() {
    for (TExpression* n = this; n;) {
        n->callArgs_.Values.assign(n->args_.begin(), n->args_.end());
        n->callArgs_.HasFixedParameter = n->prototype_.compare(0, 3, "#P#") == 0;
        // A prototype of #P#abc passes abc to the code as its fixed parameter.
        n->callArgs_.FixedParameter = n->callArgs_.HasFixedParameter ? n->prototype_.substr(3) : std::string();
        for (size_t i = 1; i < n->args_.size(); ++i)
            if (auto* e = dynamic_cast<TExpression*>(n->args_[i])) e->Prepare();
        n = n->args_.empty() ? nullptr : dynamic_cast<TExpression*>(n->args_[0]);
    }
}

void TExpression::CallFunction() {
    // The list is compared with the current arguments and rebuilt if one was exchanged since
    // Prepare, so the code doesn't read a node that is gone.
    if (callArgs_.Values.size() != args_.size() || !std::equal(args_.begin(), args_.end(), callArgs_.Values.begin()))
        Prepare();
    const TFunctionRecord& r = function_->Record;
    // The argument nodes must hold their values by now; the codes read them and evaluate nothing.
    switch (ResultType()) {
    case rdtDouble: {
        double v = r.RealCode(callArgs_);
        SetReal(v);
        break;
    }
    case rdtInteger: SetInteger(r.IntegerCode(callArgs_)); break;
    case rdtBoolean: SetBoolean(r.BooleanCode(callArgs_)); break;
    case rdtString: SetString(r.StringCode(callArgs_)); break;
    }
}

// A chain of terms (A + B + C ...) is evaluated deepest first in a loop: each
// operator after its left operand.
void TExpression::Evaluate() {
    // A node folded to a constant has no code and keeps its value.
    if (!hasCode_) return;
    std::vector<TExpression*> chain{this};
    while (TExpression* l = chain.back()->ChainLeft()) {
        // A left operand that has become a constant needs no work and ends the chain.
        if (!l->hasCode_ || !l->IsChainNode()) break;
        chain.push_back(l);
    }
    // For A + B + C the deepest node is A + B. Its left operand A is evaluated here; then A + B
    // takes in B, and the outer node takes in C.
    TExpression* deepest = chain.back();
    if (!deepest->args_.empty())
        if (auto* e = dynamic_cast<TExpression*>(deepest->args_[0])) e->Evaluate();
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->EvaluateAfterLeft();
}

// The first argument is ready when this is called. The AND and OR classes override this step to
// leave the right operand out when the left one decides.
void TExpression::EvaluateAfterLeft() {
    for (size_t i = 1; i < args_.size(); ++i)
        if (auto* e = dynamic_cast<TExpression*>(args_[i])) e->Evaluate();
    CallFunction();
}

// Returns a new constant that can replace this node, owned by the caller, or null if the node has
// to stay. The chain is collected first and folded from its deepest node, for the same reason as
// in Evaluate.
TConstant* TExpression::Fold() {
    std::vector<TExpression*> chain{this};
    // A function that can't be folded ends the descent, since FoldNode leaves its arguments as
    // they are.
    while (chain.back()->foldable_) {
        TExpression* l = chain.back()->ChainLeft();
        if (!l || !l->IsChainNode()) break;
        chain.push_back(l);
    }
    TConstant* folded = chain.back()->FoldNode(false, nullptr);
    // Each result goes to the node above, which puts it in place of its left operand and deletes
    // the old one, so a deeper entry of chain must not be used after its parent's turn.
    for (size_t i = chain.size() - 1; i-- > 0;) folded = chain[i]->FoldNode(true, folded);
    return folded;
}

// Folds the arguments first, then this node if they are all constant. In 2 * 3 + A the product
// becomes the constant 6, while A keeps the sum as it is. left counts only with leftDone, when the
// first argument has been folded already.
TConstant* TExpression::FoldNode(bool leftDone, TConstant* left) {
    hasCode_ = function_ && function_->HasCode();
    // Functions whose value can change between evaluations have to be marked so, or they would be
    // frozen here.
    if (!foldable_) return nullptr;
    bool allConstant = true;
    for (size_t i = 0; i < args_.size(); ++i) {
        TConstant* a = args_[i];
        if (!a) continue;
        if (auto* e = dynamic_cast<TExpression*>(a)) {
            TConstant* c = i == 0 && leftDone ? left : e->Fold();
            if (c) {
                // The slot is emptied before the delete, so SetArgument starts from a clean place
                // and no freed pointer stays behind.
                args_[i] = nullptr;
                owned_[i] = 0;
                delete e;
                SetArgument(int(i), c);
            } else {
                allConstant = false;
            }
        } else if (IsVariable(a)) {
            // A variable may change between evaluations. Literals pass both tests and count as
            // constant.
            allConstant = false;
        }
    }
    TConstant* result = nullptr;
    // A foldable function without arguments also qualifies and is computed once, at compilation.
    if (allConstant && hasCode_) {
        Prepare();
        // An error in a constant part, such as 1 / 0, appears here and makes the compilation fail.
        Evaluate();
        result = new TConstant(ResultType());
        CopyValue(*this, *result);
    }
    hasCode_ = function_ && function_->HasCode();
    return result;
}

// Turns the root itself into a constant, since nothing stands above it to take a replacement.
// Without a function Evaluate leaves the value alone, and the new name makes the node print as
// that value. Its old arguments stay owned and are freed with it.
void TExpression::BecomeConstant(const TConstant& c) {
    if (c.ResultType() != ResultType()) Assertion("folded type");
    CopyValue(c, *this);
    function_ = nullptr;
    hasCode_ = false;
    SetNodeName(c.ValueText());
}

std::string TExpression::ArgumentsText(bool) {
    std::string s;
    bool any = false;
    for (TConstant* a : args_) {
        if (!a) continue;
        // Marks an operator as lying inside another expression, so that it prints with its own
        // parentheses.
        if (auto* e = dynamic_cast<TExpression*>(a)) e->TopLevel = false;
        if (any) s += ", ";
        s += a->NodeText();
        any = true;
    }
    return s;
}

std::string TExpression::NodeText() {
    std::string s = Name();
    if (function_ && !args_.empty()) {
        int present = 0;
        TConstant* only = nullptr;
        for (TConstant* a : args_)
            if (a) { ++present; only = a; }
        if (present > 0) {
            auto* op = dynamic_cast<TOperator*>(only);
            // A binary operator as the one argument brings its own parentheses: the result is
            // Abs(A + B), not Abs((A + B)).
            bool bare = present == 1 && args_.size() == 1 && op && op->ArgumentCount() == 2;
            std::string inner = ArgumentsText(false);
            s += bare ? inner : "(" + inner + ")";
        }
    }
    return ReplaceNul(s);
}

std::string TExpression::FullNodeText() { return NodeText(); }

namespace {
// The node and the chain nodes down its left operands, in that order.
std::vector<TExpression*> ChainOf(TExpression* node) {
    // Unlike the chain in Evaluate, this one does not stop at nodes without code, because printing
    // and searching have to see them too.
    std::vector<TExpression*> chain{node};
    while (TExpression* l = chain.back()->ChainLeft()) {
        if (!l->IsChainNode()) break;
        chain.push_back(l);
    }
    return chain;
}
}  // namespace

void TExpression::ListTree(TStrings& lines, int depth) {
    // The chain's nodes one level deeper each, then the deepest left operand,
    // then the other operands from the deepest node up (the order of the tree).
    const std::vector<TExpression*> chain = ChainOf(this);
    for (size_t k = 0; k < chain.size(); ++k) {
        TExpression* n = chain[k];
        std::string line = std::string(size_t(std::max(depth + int(k), 0)), '\t') + n->Name();
        if (n->prototype_ != n->Name()) line += "  :: " + n->prototype_;
        line += "\t" + n->NodeText();
        lines.Add(line);
    }
    for (size_t k = chain.size(); k-- > 0;) {
        TExpression* n = chain[k];
        // Except in the deepest node, argument 0 is the next node of the chain and has been listed
        // above.
        for (size_t i = k + 1 < chain.size() ? 1 : 0; i < n->args_.size(); ++i)
            if (TConstant* a = n->args_[i]) a->ListTree(lines, depth + int(k) + 1);
    }
}

// Returns the variables below this node, sorted, each name once, with the variable as the object.
// The list belongs to the node and is refilled by the next call, so a caller that needs it longer
// has to copy it.
TStringList& TExpression::UsedVariables() {
    if (!usedVariables_) {
        usedVariables_ = std::make_unique<TStringList>();
        // Sorting is switched on because dupIgnore takes effect in sorted lists.
        usedVariables_->SetSorted(true);
        usedVariables_->Duplicates = dupIgnore;
    }
    usedVariables_->Clear();
    const std::vector<TExpression*> chain = ChainOf(this);
    for (size_t k = 0; k < chain.size(); ++k) {
        const std::vector<TConstant*>& args = chain[k]->args_;
        for (size_t i = k + 1 < chain.size() ? 1 : 0; i < args.size(); ++i) {
            TConstant* a = args[i];
            if (auto* e = dynamic_cast<TExpression*>(a)) {
                TStringList& sub = e->UsedVariables();
                for (int j = 0; j < sub.Count(); ++j) usedVariables_->AddObject(sub.Get(j), sub.Objects(j));
            } else if (IsVariable(a)) {
                usedVariables_->AddObject(a->NodeText(), a);
            }
        }
    }
    return *usedVariables_;
}

// Compares by pointer, not by name, and looks at the arguments at any depth but not at the node
// itself.
bool TExpression::DependsOn(TConstant* other) {
    if (!other) Assertion("DependsOn without a value");
    const std::vector<TExpression*> chain = ChainOf(this);
    for (size_t k = 0; k < chain.size(); ++k) {
        const std::vector<TConstant*>& args = chain[k]->args_;
        for (size_t i = 0; i < args.size(); ++i) {
            if (args[i] == other) return true;
            if (i == 0 && k + 1 < chain.size()) continue;   // the next node of the chain
            if (auto* e = dynamic_cast<TExpression*>(args[i]))
                if (e->DependsOn(other)) return true;
        }
    }
    return false;
}

std::string TOperator::NodeText() {
    // A folded operator has lost its function and prints its value.
    if (!function_) return ReplaceNul(ValueText());
    if (args_.size() == 1) {
        TConstant* a = args_[0];
        if (auto* e = dynamic_cast<TExpression*>(a)) e->TopLevel = false;
        // The blank keeps a word operator apart from its operand when the text is cut again.
        return ReplaceNul(Name() + " " + (a ? a->NodeText() : std::string()));
    }
    if (args_.size() == 2) {
        // A chain (A + B + C ...) is written in one pass down its left
        // operands: ((A + B) + C), every inner operator in parentheses.
        std::vector<TOperator*> chain{this};
        while (auto* l = dynamic_cast<TOperator*>(chain.back()->args_[0])) {
            if (!l->function_ || l->args_.size() != 2) break;
            chain.push_back(l);
        }
        for (TOperator* n : chain)
            for (TConstant* a : n->args_)
                if (auto* e = dynamic_cast<TExpression*>(a)) e->TopLevel = false;
        std::string s;
        if (!TopLevel) s += '(';
        // One parenthesis opens for each inner operator and closes after its right operand. For A
        // + B + C the chain has two nodes, so one opens: (A + B) + C, with an outer pair if this
        // node is itself an operand.
        s.append(chain.size() - 1, '(');
        if (TConstant* first = chain.back()->args_[0]) s += first->NodeText();
        for (size_t k = chain.size(); k-- > 0;) {
            TOperator* n = chain[k];
            s += ' ';
            s += n->Name();
            s += ' ';
            if (n->args_[1]) s += n->args_[1]->NodeText();
            if (k > 0) s += ')';
        }
        if (!TopLevel) s += ')';
        return ReplaceNul(std::move(s));
    }
    return TExpression::NodeText();
}

std::string TOperator::FullNodeText() { return NodeText(); }

void TAndExpression::EvaluateAfterLeft() {
    if (args_.size() != 2 || ResultType() != rdtBoolean || !args_[0] || !args_[1]) Assertion("and operands");
    // The left operand was evaluated before this call. If it is False it is the result and the
    // right one isn't evaluated: with N at 0, N <> 0 and 10 div N > 1 gives False without
    // dividing.
    CopyValue(*args_[0], *this);
    if (!AsBoolean()) return;
    if (auto* e = dynamic_cast<TExpression*>(args_[1])) e->Evaluate();
    CopyValue(*args_[1], *this);
}

void TOrExpression::EvaluateAfterLeft() {
    if (args_.size() != 2 || ResultType() != rdtBoolean || !args_[0] || !args_[1]) Assertion("or operands");
    // The mirror of AND: a left operand that is True settles the result, so N = 0 or 10 div N > 1
    // does not divide when N is 0.
    CopyValue(*args_[0], *this);
    if (AsBoolean()) return;
    if (auto* e = dynamic_cast<TExpression*>(args_[1])) e->Evaluate();
    CopyValue(*args_[1], *this);
}

// Evaluates the selector and then just the chosen result, so a division by zero in another branch
// does no harm at that moment.
void TSelectExpression::Evaluate() {
    if (!HasCode()) return;
    if (args_.size() < 3 || !args_[0] || (argTypes_[0] != rdtInteger && argTypes_[0] != rdtBoolean))
        Assertion("select arguments");
    if (auto* e = dynamic_cast<TExpression*>(args_[0])) e->Evaluate();
    // An integer selector is itself the argument position; a Boolean gives 1 for True and 2 for
    // False, the order of Iif.
    int position = args_[0]->ResultType() == rdtInteger ? args_[0]->AsInteger() : (args_[0]->AsBoolean() ? 1 : 2);
    if (position < 1)
        ParserError(Format("Error: Unable to evaluate %s function when the first argument evaluates to %d "
                           "because the first argument must always be positive.",
                           Name().c_str(), position));
    // Case(3, 'a', 'b') has three arguments at positions 0 to 2, so position 3 fails and the
    // message asks for at least 4.
    if (position >= int(args_.size()))
        ParserError(Format("Error: Unable to evaluate %s function when the first argument evaluates to %d "
                           "because the number of arguments supplied to the function was %d instead of at "
                           "least %d.",
                           Name().c_str(), position, int(args_.size()), position + 1));
    TConstant* chosen = args_[size_t(position)];
    if (!chosen || chosen->ResultType() != ResultType()) Assertion("select result type");
    if (auto* e = dynamic_cast<TExpression*>(chosen)) e->Evaluate();
    CopyValue(*chosen, *this);
}

void TIntToDoubleExpression::ListTree(TStrings& lines, int depth) { TExpression::ListTree(lines, depth); }

// Widening leaves no trace in the text: the operand prints as if it stood here itself, and
// TopLevel is handed down so that it gets parentheses where this node would need them.
std::string TIntToDoubleExpression::NodeText() {
    TConstant* a = args_.empty() ? nullptr : args_[0];
    if (!a) return ReplaceNul(ValueText());
    if (auto* e = dynamic_cast<TExpression*>(a)) e->TopLevel = TopLevel;
    return a->NodeText();
}

std::string TIntToDoubleExpression::FullNodeText() { return NodeText(); }

// Lets a formula that is nothing but a variable have an expression as its root. The variable is
// held as an argument that isn't owned, and the private function record is marked not foldable so
// that Fold keeps reading the variable.
TVariableExpression::TVariableExpression(TCustomValue* variable)
    : TExpression(variable ? variable->Name() : std::string(), variable ? variable->ResultType() : rdtDouble) {
    if (!variable) Assertion("variable expression without variable");
    ownFunction_ = std::make_unique<TFunctionClass>();
    ownFunction_->Record.Name = variable->Name();
    ownFunction_->Record.ReturnType = variable->ResultType();
    ownFunction_->Record.ArgumentTypes = {variable->ResultType()};
    ownFunction_->Record.Foldable = false;
    ownFunction_->Record.Signature = "Dummy";
    function_ = ownFunction_.get();
    argTypes_ = {variable->ResultType()};
    args_ = {variable};
    owned_ = {0};
}

void TVariableExpression::ListTree(TStrings& lines, int depth) {
    lines.Add(std::string(size_t(std::max(depth, 0)), '\t') + Name() + "\t" + NodeText());
}

std::string TVariableExpression::NodeText() { return args_[0] ? args_[0]->NodeText() : Name(); }
std::string TVariableExpression::FullNodeText() { return NodeText(); }

// Reads the variable afresh at each evaluation. Its type must still be the one it had at
// compilation.
void TVariableExpression::Evaluate() {
    TConstant* v = args_[0];
    if (!v || v->ResultType() != ResultType()) Assertion("variable type");
    CopyValue(*v, *this);
}

// ---------------------------------------------------------------------------
// Registries and the stack

namespace {
// Keeps the list in CompareText order, which the binary search in SortedFind depends on. A name
// already there, in whatever case, gets the new value in place of a second entry.
template <typename T>
void SortedAdd(std::vector<std::pair<std::string, T>>& items, const std::string& name, T value) {
    auto it = std::lower_bound(items.begin(), items.end(), name,
                               [](const auto& e, const std::string& n) { return CompareText(e.first, n) < 0; });
    if (it != items.end() && CompareText(it->first, name) == 0) it->second = value;
    else items.insert(it, {name, value});
}

// T has to be a pointer type, since a missing name is answered with null.
template <typename T>
T SortedFind(const std::vector<std::pair<std::string, T>>& items, const std::string& name) {
    auto it = std::lower_bound(items.begin(), items.end(), name,
                               [](const auto& e, const std::string& n) { return CompareText(e.first, n) < 0; });
    return it != items.end() && CompareText(it->first, name) == 0 ? it->second : nullptr;
}
}  // namespace

void TRegisteredFunctions::Add(const std::string& name, TFunctionClass* function) { SortedAdd(items_, name, function); }
TFunctionClass* TRegisteredFunctions::Find(const std::string& name) const { return SortedFind(items_, name); }
void TRegisteredVariables::Add(const std::string& name, TCustomValue* variable) { SortedAdd(items_, name, variable); }
TCustomValue* TRegisteredVariables::Find(const std::string& name) const { return SortedFind(items_, name); }
// Affects later compilations only; a tree already built holds its own pointer to the variable.
void TRegisteredVariables::Remove(const std::string& name) {
    items_.erase(std::remove_if(items_.begin(), items_.end(),
                                [&](const auto& e) { return CompareText(e.first, name) == 0; }),
                 items_.end());
}

int TIntegerStack::Pop() {
    if (items_.empty()) RangeError("Error: The Stack is empty.");
    int v = items_.back();
    items_.pop_back();
    return v;
}

// ---------------------------------------------------------------------------
// Token list and compilation

TTokenStringList::TTokenStringList() = default;
TTokenStringList::~TTokenStringList() = default;

// Tokens that are empty after trimming are not stored, and the result is then -1.
int TTokenStringList::Add(const std::string& s) {
    std::string t = NormalizeToken(s);
    if (t.empty()) return -1;
    return TStringList::Add(t);
}

void TTokenStringList::Insert(int index, const std::string& s) {
    std::string t = NormalizeToken(s);
    if (t.empty()) return;
    TStringList::Insert(index, t);
}

// The token list owns these lists for its whole life; tokens hold bare pointers to them. The
// values inside are not owned by the list.
TRbwValueList* TTokenStringList::NewList() {
    lists_.push_back(std::make_unique<TRbwValueList>());
    return lists_.back().get();
}

namespace {

// The values a token holds, in order: its value, or every value of its list.
void AppendValues(TObject* obj, std::vector<TObject*>& out) {
    // A token without a value, such as a comma or an empty group, contributes nothing.
    if (!obj) return;
    if (auto* l = dynamic_cast<TRbwValueList*>(obj)) out.insert(out.end(), l->Items.begin(), l->Items.end());
    else out.push_back(obj);
}

// With an open count one fewer than declared is enough, so Max needs 2 of its 3. With 3 declared
// and 1 optional, an implemented function needs 2, while a built-in needs all 3.
int RequiredArguments(const TFunctionClass* f, bool implemented) {
    int declared = f->DeclaredArgumentCount(), extra = f->ExtraArgumentCount();
    if (extra < 0) return declared - 1;
    return implemented ? declared - extra : declared;
}

// Positions beyond the declared ones repeat the last declared type, in step with SetArgumentCount.
TRbwDataType TypeAt(const TFunctionClass* f, size_t k) {
    const auto& t = f->Record.ArgumentTypes;
    if (k < t.size()) return t[k];
    return t.empty() ? f->ExtraArgumentType() : t.back();
}

}  // namespace

// Turns a function name and the values after it into one token holding the call. last comes back
// smaller by the tokens removed, so the next step works on the right range. Names without a
// fitting form are left alone and reported by ReduceGroup.
void TTokenStringList::BindCallsFrom(const std::vector<TFunctionClass*>& pool, bool implemented,
                                     TImplementorList* implementors, int first, int& last) {
    for (int i = first; i <= last && i < Count(); ++i) {
        if (Objects(i) || IsStructuralToken(Get(i))) continue;
        std::string name = Get(i);
        std::vector<TFunctionClass*> candidates;
        for (TFunctionClass* f : pool) {
            bool named = SameText(f->Name(), name);
            for (const std::string& other : f->OtherNames) named = named || SameText(other, name);
            if (named) candidates.push_back(f);
        }
        if (candidates.empty()) continue;

        struct Collected {
            TFunctionClass* f;
            std::vector<TObject*> values;
            int lastExamined;
        };
        std::vector<Collected> kept;
        for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
            TFunctionClass* f = *it;
            Collected c{f, {}, i};
            int declared = f->DeclaredArgumentCount();
            // A single value adds one entry, but a group such as (1, 2, 3, 4) adds its whole list
            // at once, so more values than declared can be gathered here.
            for (int j = i + 1; j <= last && int(c.values.size()) < declared && j < Count(); ++j) {
                // Only the commas between arguments are passed over: passing over
                // an operator would drop it (Max 1, -2, 3 would be Max(1, 2, 3)).
                if (!Objects(j) && Get(j) != ",") break;
                AppendValues(Objects(j), c.values);
                c.lastExamined = j;
            }
            if (int(c.values.size()) < RequiredArguments(f, implemented)) continue;
            bool typesOk = true;
            for (size_t k = 0; k < c.values.size() && typesOk; ++k) {
                auto* v = dynamic_cast<TConstant*>(c.values[k]);
                TRbwDataType want = TypeAt(f, k);
                // An Integer is accepted where a Double is wanted; SetArgument does the widening
                // later.
                typesOk = v && (v->ResultType() == want || (v->ResultType() == rdtInteger && want == rdtDouble));
            }
            if (typesOk) kept.push_back(std::move(c));
        }
        // Several forms can fit because integers also pass as reals. Abs(5) fits both forms, and
        // the Integer one wins as the exact match. If none is exact, kept becomes empty and the
        // name stays unbound.
        if (kept.size() > 1) {
            std::vector<Collected> exact;
            for (Collected& c : kept) {
                bool same = true;
                for (size_t k = 0; k < c.values.size() && same; ++k)
                    same = static_cast<TConstant*>(c.values[k])->ResultType() == TypeAt(c.f, k);
                if (same) exact.push_back(std::move(c));
            }
            if (exact.size() > 1)
                ParserError(Format("Error: the arguments for \"%s\" match more than one form of the function.",
                                   name.c_str()));
            kept = std::move(exact);
        }
        if (kept.size() != 1) continue;

        Collected& c = kept.front();
        TFunctionClass* f = c.f;
        int declared = f->DeclaredArgumentCount();
        int n = int(c.values.size());
        // The gathering loop can overshoot with a group, so Abs(1, 2) is caught here.
        if (f->ExtraArgumentCount() >= 0 && n > declared)
            ParserError(Format("Error: the %s function requires at most %d arguments but %d were supplied.",
                               f->Name().c_str(), declared, n));
        TExpression* e = TExpression::MakeNode(f, implementors);
        // The slots have to exist before the arguments are set.
        if (f->ExtraArgumentCount() < 0) e->SetArgumentCount(n);
        for (int k = 0; k < n; ++k) e->SetArgument(k, static_cast<TConstant*>(c.values[size_t(k)]));
        std::string text = Get(i);
        // The joined text serves later error messages, which name the whole call.
        for (int j = i + 1; j <= c.lastExamined; ++j) text += " " + Get(j);
        Put(i, text);
        SetObject(i, e);
        // Deletes from the end so that the remaining positions stay valid.
        for (int j = c.lastExamined; j > i; --j) Delete(j);
        last -= c.lastExamined - i;
    }
}

// Runs before BindCalls, so a caller's implementation takes precedence over a built-in of the same
// name and fitting arguments.
void TTokenStringList::BindImplementedCalls(TImplementorList* implementors, int first, int& last) {
    if (!implementors) return;
    std::vector<TFunctionClass*> pool;
    for (const ImplementationEntry& e : implementors->Entries)
        if (e.Function) pool.push_back(e.Function);
    BindCallsFrom(pool, true, implementors, first, last);
}

void TTokenStringList::BindCalls(TImplementorList* implementors, int first, int& last) {
    std::vector<TFunctionClass*> pool;
    for (const auto& f : BuiltInFunctions()) pool.push_back(f.get());
    BindCallsFrom(pool, false, implementors, first, last);
}

namespace {
TExpression* MakeOperatorNode(const OperatorForm& form, TImplementorList* implementors) {
    // An operator marked with NodeMaker 1 goes to MakeNode, which chooses the short-circuit class;
    // the others use the factory of their form.
    if (form.NodeMaker == 0 && form.ExpressionClass) return form.ExpressionClass(form.Function, implementors);
    return TExpression::MakeNode(form.Function, implementors);
}
}  // namespace

namespace {
using TokenVector = std::vector<std::pair<std::string, TObject*>>;
}  // namespace

// One pass per level, left to right: bound tokens go to a new list, so that a
// long chain of terms costs time in proportion to its length.
void TTokenStringList::BindOperators(TImplementorList* implementors, int first, int& last) {
    if (!OperatorTable) return;
    rangeFirst_ = first;
    // An entry whose Precedence lies outside 0 to 6 would not be bound, so the bounds have to
    // follow the operator table.
    for (int level = 0; level <= 6; ++level) {
        bool present = false;
        for (const OperatorEntry& op : *OperatorTable) present = present || op.Precedence == level;
        if (!present) continue;
        // The left operand is the last entry of out, which already holds the result of earlier
        // operators on this level. That makes them group from the left: 10 - 4 - 3 is (10 - 4) - 3
        // = 3.
        TokenVector out;
        out.reserve(size_t(last - first + 1));
        bool changed = false;
        for (int i = first; i <= last && i < Count(); ++i) {
            std::string name = Get(i);
            TObject* obj = Objects(i);
            const OperatorEntry* bound = nullptr;
            // Tokens with an object are finished values and pass straight through.
            if (!obj) {
                std::string upper = UpperCase(name);
                for (const OperatorEntry& op : *OperatorTable) {
                    if (op.Precedence != level || op.Name != upper) continue;
                    if (op.Arity == oaUnary) {
                        if (i + 1 > last || i + 1 >= Count())
                            ParserError(Format("Error in parsing \"%s\" operator.", name.c_str()));
                        if (op.SignOnly) {
                            auto* next = dynamic_cast<TConstant*>(Objects(i + 1));
                            // A sign stands before any number: a literal, a variable, a group or a call.
                            bool numeric = next && (next->ResultType() == rdtInteger || next->ResultType() == rdtDouble);
                            // Looks at what stands before the sign. In A * -5 it is the operator,
                            // without an object, so the minus is a sign; in A - 5 it is the value
                            // A.
                            TObject* before = !out.empty() ? out.back().second : (i > 0 ? Objects(i - 1) : nullptr);
                            // Not a sign here: the search goes on, and the token is kept for the
                            // binary entry on its own level.
                            if (!numeric || (i != 0 && before)) continue;
                        }
                        TObject* next = Objects(i + 1);
                        if (!next)
                            ParserError(Format("Error in parsing \"%s\" operator because %s is undefined.",
                                               name.c_str(), Get(i + 1).c_str()));
                        auto* operand = dynamic_cast<TConstant*>(next);
                        if (!operand)
                            ParserError(Format("Error in parsing \"%s\" operator because of an error in %s.",
                                               name.c_str(), Get(i + 1).c_str()));
                        if (op.Forms.empty())
                            ParserError(Format("The \"%s\" operator must have at least one argument.", name.c_str()));
                        const OperatorForm* form = nullptr;
                        // With one operand the left type alone decides.
                        for (const OperatorForm& f : op.Forms)
                            if (f.LeftType == operand->ResultType()) { form = &f; break; }
                        if (!form)
                            ParserError(Format("Error in parsing \"%s\" operator; It is not possible to apply the "
                                               "\"%s\" operator to %s.",
                                               name.c_str(), name.c_str(), DataTypeName(operand->ResultType()).c_str()));
                        TExpression* e = MakeOperatorNode(*form, implementors);
                        e->SetArgument(0, operand);
                        // Operand and operator become one entry, and the operand's token is
                        // skipped.
                        out.emplace_back(name + " " + Get(i + 1), e);
                        ++i;
                        bound = &op;
                        break;
                    }
                    if (out.empty() || i + 1 > last || i + 1 >= Count())
                        ParserError(Format("Error in parsing the \"%s\" operator.  Check to make sure that all the "
                                           "variables in the formula have been defined.",
                                           name.c_str()));
                    TObject* left = out.back().second;
                    TObject* right = Objects(i + 1);
                    // The left text grows along a chain: appended to, never copied.
                    const std::string& leftText = out.back().first;
                    const std::string rightText = Get(i + 1);
                    if (left && right) {
                        auto* l = dynamic_cast<TConstant*>(left);
                        // A group with several values, such as (1, 2), is a list and can't be an
                        // operand.
                        auto* r = dynamic_cast<TConstant*>(right);
                        if (!l || !r)
                            ParserError(Format("Error in parsing \"%s\" operator because of an error in %s.",
                                               name.c_str(), (l ? rightText : leftText).c_str()));
                        const OperatorForm* form = nullptr;
                        // Both types must match exactly; Integer with Double works because the
                        // table has forms for it.
                        for (const OperatorForm& f : op.Forms)
                            if (f.LeftType == l->ResultType() && f.RightType == r->ResultType()) { form = &f; break; }
                        if (!form)
                            ParserError(Format("Error in parsing \"%s\" operator; It is not possible to apply the \"%s\" "
                                               "operator to %s and %s.",
                                               name.c_str(), name.c_str(), DataTypeName(l->ResultType()).c_str(),
                                               DataTypeName(r->ResultType()).c_str()));
                        TExpression* e = MakeOperatorNode(*form, implementors);
                        // SetArgument checks the types against the function and widens an Integer
                        // where the form uses the Double function.
                        e->SetArgument(0, l);
                        e->SetArgument(1, r);
                        out.back().first += " " + name + " " + rightText;
                        // The result takes the place of the left operand, ready for the next
                        // operator on this level.
                        out.back().second = e;
                        ++i;
                        bound = &op;
                        break;
                    }
                    if (left || right)
                        ParserError(Format("Error in parsing \"%s\" operator because %s is undefined.  Check to make "
                                           "sure that all the variables in the formula have been defined.",
                                           name.c_str(), (left ? rightText : leftText).c_str()));
                    ParserError(Format("Error in parsing \"%s\" operator because %s and %s are undefined.  Check to "
                                       "make sure that all the variables in the formula have been defined.",
                                       name.c_str(), leftText.c_str(), rightText.c_str()));
                }
            }
            if (bound) {
                changed = true;
                continue;
            }
            out.emplace_back(std::move(name), obj);
        }
        // When nothing was bound the tokens are as before and needn't be written back.
        if (changed) ReplaceRange(first, last, out);
    }
}

// Writes the tokens over the start of the range and removes what is left over. There must not be
// more of them than the range held. Two tokens over positions 3 to 5 leave last at 4.
void TTokenStringList::ReplaceRange(int first, int& last, std::vector<std::pair<std::string, TObject*>>& tokens) {
    int n = int(tokens.size());
    for (int k = 0; k < n; ++k) {
        Put(first + k, tokens[size_t(k)].first);
        SetObject(first + k, tokens[size_t(k)].second);
    }
    // Deleting from the end: a range that ends the list shrinks it for free.
    for (int k = last; k >= first + n; --k) Delete(k);
    last = first + n - 1;
}

// Shrinks the range to the single token at first. Calls come before operators, so in Abs(X) + 1
// the plus finds a finished value on its left; without parentheses, the call takes the values next
// to its name.
void TTokenStringList::ReduceGroup(TImplementorList* implementors, int first, int last) {
    BindImplementedCalls(implementors, first, last);
    BindCalls(implementors, first, last);
    BindOperators(implementors, first, last);
    TRbwValueList* list = NewList();
    std::string text;
    for (int i = first; i <= last; ++i) {
        std::string s = Get(i);
        if (TObject* obj = Objects(i)) list->Items.push_back(obj);
        else if (!IsStructuralToken(s))
            ParserError(Format("Error: \"%s\" not recognized or the arguments for \"%s\" are not of the correct types.",
                               s.c_str(), s.c_str()));
        text += s;
        if (s == ",") text += " ";
    }
    Put(first, text);
    // () leaves no object, (5) the value itself and (1, 2) a list, which is how the caller tells
    // an argument list from a plain group.
    SetObject(first, list->Items.empty() ? nullptr : list->Items.size() == 1 ? list->Items.front() : list);
    for (int i = last; i > first; --i) Delete(i);
}

// Returns a tree the caller owns. The tokens are used up and hold no objects afterwards, whether
// the build succeeds or not. Errors derived from Exception arrive as ERbwParserError with their
// message kept.
TExpression* TTokenStringList::BuildTree(const TRegisteredFunctions& functions, const TRegisteredVariables& variables,
                                         TImplementorList* implementors) {
    std::vector<TConstant*> arena;
    std::vector<TExpression*> pendingCalls;   // registered functions still waiting for their group
    // A function's expression class may compile formulas of its own: the
    // outer arena comes back when this build ends, whatever happens.
    struct ArenaScope {
        std::vector<TConstant*>* outer = gBuildArena;
        ~ArenaScope() { gBuildArena = outer; }
    } scope;
    // Set after scope has saved the outer arena in its initialiser.
    gBuildArena = &arena;
    TConstant* root = nullptr;
    try {
        // 1. Values.
        for (int i = 0; i < Count(); ++i) {
            std::string s = Get(i);
            if (IsStructuralToken(s)) continue;
            bool b;
            int32_t n;
            double r;
            // The order decides ambiguous texts: literals come before names, and a variable hides
            // a registered function of the same name. Words matching nothing, such as operators
            // and built-ins, stay without an object for the later steps.
            if (IsQuotedText(s)) SetObject(i, TConstant::NewFromQuotedToken(s));
            else if (ParseBooleanLiteral(s, b)) SetObject(i, TConstant::NewBoolean(b));
            else if (ParseIntegerLiteral(s, n)) SetObject(i, TConstant::NewInteger(n));
            else if (ParseRealLiteral(s, r)) SetObject(i, TConstant::NewReal(r));
            else if (TCustomValue* v = variables.Find(s)) SetObject(i, v);
            else if (TFunctionClass* f = functions.Find(s)) {
                TExpression* e = TExpression::MakeNode(f, implementors);
                SetObject(i, e);
                // The node has no arguments yet; they are set when the group after it is closed.
                pendingCalls.push_back(e);
            }
        }

        // 2. Groups, innermost first. The tokens come back one by one, so the
        // group being closed always ends the list and shrinking it moves nothing.
        std::vector<std::pair<std::string, TObject*>> input;
        input.reserve(size_t(Count()));
        for (int k = 0; k < Count(); ++k) input.emplace_back(Get(k), Objects(k));
        Clear();
        TIntegerStack stack;
        for (auto& token : input) {
            TStringList::AddObject(token.first, token.second);
            const int i = Count() - 1;
            const std::string& s = token.first;
            if (token.second || (s != "(" && s != ")")) continue;
            if (s == "(") { stack.Push(i); continue; }
            // CutFormulaText has checked the balance, so the stack holds the matching parenthesis.
            int open = stack.Pop();
            ReduceGroup(implementors, open, i);
            TObject* group = Objects(open);
            // After the reduction the group is the last token, at open, and its name or operator
            // would be just before it.
            int before = open - 1;
            TObject* prior = before >= 0 ? Objects(before) : nullptr;
            auto pending = std::find(pendingCalls.begin(), pendingCalls.end(), prior);
            if (prior && pending != pendingCalls.end()) {
                auto* e = static_cast<TExpression*>(prior);
                // Taken off the list so that a second group after the same call, as in F(1)(2), is
                // refused as following something that is not a function.
                pendingCalls.erase(pending);
                TFunctionClass* f = e->Function();
                std::vector<TObject*> values;
                AppendValues(group, values);
                int declared = f->DeclaredArgumentCount(), extra = f->ExtraArgumentCount();
                int supplied = int(values.size());
                const char* fname = f->Name().c_str();
                if (supplied == 0) {
                    // The minimum follows from the sign of extra: declared 3 with extra -1
                    // requires 2, with extra 1 also 2, with extra 0 all 3.
                    int required = extra < 0 ? declared - 1 : declared - extra;
                    if (required > 0) {
                        if (extra > 0)
                            ParserError(Format("Error: the %s function requires between %d and %d arguments but "
                                               "none were supplied.",
                                               fname, declared - extra, declared));
                        if (extra == 0)
                            ParserError(Format("Error: the %s function requires %d arguments but none were supplied.",
                                               fname, declared));
                        ParserError(Format("Error: the %s function requires at least %d arguments but %d were "
                                           "supplied.",
                                           fname, required, supplied));
                    }
                    // Removes the declared slots, so that the call is made and printed with no
                    // arguments.
                    if (extra < 0) e->SetArgumentCount(0);
                } else if (extra < 0) {
                    if (supplied < declared - 1)
                        ParserError(Format("Error: the %s function requires at least %d arguments but %d were "
                                           "supplied.",
                                           fname, declared - 1, supplied));
                    e->SetArgumentCount(supplied);
                } else {
                    if (supplied > declared)
                        ParserError(Format("Error: the %s function requires at most %d arguments but %d were "
                                           "supplied.",
                                           fname, declared, supplied));
                    // Between declared - extra and declared arguments are accepted; slots that
                    // aren't supplied stay null.
                    if (supplied < declared - extra)
                        ParserError(Format("Error: the %s function requires at least %d arguments but %d were "
                                           "supplied.",
                                           fname, declared - extra, supplied));
                }
                for (int k = 0; k < supplied; ++k) {
                    try {
                        auto* v = dynamic_cast<TConstant*>(values[size_t(k)]);
                        if (!v)
                            ParserError(Format("Error: the values in %s can not be an argument.", Get(open).c_str()));
                        e->SetArgument(k, v);
                    } catch (const Exception& err) {
                        // Adds the position and the function to an error that on its own would
                        // speak only of types.
                        ParserError(Format("Error in argument number %d of %s %s; %s", k + 1, fname,
                                           Get(open).c_str(), err.Message.c_str()));
                    }
                }
                // The call's token takes the text of its group, and the group's token goes.
                Put(before, Get(before) + Get(open));
                Delete(open);
            } else if (prior) {
                ParserError(Format("Error: \"%s\" is not a function and can not be followed by %s.",
                                   Get(before).c_str(), Get(open).c_str()));
            } else if (dynamic_cast<TRbwValueList*>(group)) {
                if (before < 0 || IsStructuralToken(Get(before)))
                    ParserError(Format("Error: the values in %s follow no function name.", Get(open).c_str()));
                // A list has to be consumed by the name before it at once, so the two are reduced
                // on their own. A group with one value, as in Abs(5), is no list: it waits for the
                // enclosing group, where the name finds the value next to it.
                ReduceGroup(implementors, before, open);
                if (!dynamic_cast<TConstant*>(Objects(before)))
                    ParserError("Parsing Error; Check that no function or variable names have been misspelled.");
            }
        }

        // 3. The whole list.
        if (Count() > 0) ReduceGroup(implementors, 0, Count() - 1);
        // One token must remain, and it must hold a single value; an empty group or a list does
        // not count.
        if (Count() != 1 || !dynamic_cast<TConstant*>(Objects(0)))
            ParserError("Parsing Error; Check that no function or variable names have been misspelled.");
        // A registered function named without its group still needs its arguments.
        for (TExpression* e : pendingCalls) {
            TFunctionClass* f = e->Function();
            int extra = f->ExtraArgumentCount(), declared = f->DeclaredArgumentCount();
            // A function that can do without arguments may be written by its name alone.
            int required = extra < 0 ? declared - 1 : declared - extra;
            if (required > 0)
                ParserError(Format("Error: the %s function requires %d arguments but none were supplied.",
                                   f->Name().c_str(), required));
            if (extra < 0) e->SetArgumentCount(0);
        }
        root = static_cast<TConstant*>(Objects(0));
    } catch (const Exception& err) {
        // Cleared before anything is deleted: the destructors would otherwise erase entries from
        // the very vector being walked.
        gBuildArena = nullptr;
        // Unlinking all nodes comes first, so that each deletion below frees one node and nothing
        // under it.
        for (TConstant* c : arena)
            if (auto* e = dynamic_cast<TExpression*>(c)) e->DetachArguments();
        for (TConstant* c : arena) delete c;
        // The pointers in the tokens refer to freed nodes now.
        for (int k = 0; k < Count(); ++k) SetObject(k, nullptr);
        throw ERbwParserError(err.Message);
    } catch (...) {
        gBuildArena = nullptr;
        for (TConstant* c : arena)
            if (auto* e = dynamic_cast<TExpression*>(c)) e->DetachArguments();
        for (TConstant* c : arena) delete c;
        for (int k = 0; k < Count(); ++k) SetObject(k, nullptr);
        // Exceptions of other kinds go on unchanged once the nodes are freed.
        throw;
    }
    // From here on the tree's own links decide ownership, and nodes made while folding are not
    // noted in this arena.
    gBuildArena = nullptr;
    for (int k = 0; k < Count(); ++k) SetObject(k, nullptr);

    // 4. The result.
    if (auto* e = dynamic_cast<TExpression*>(root)) {
        try {
            e->Prepare();
            // Not null when the whole formula is constant. Otherwise constant parts may still have
            // been exchanged inside the tree, which is why it is prepared again.
            std::unique_ptr<TConstant> folded(e->Fold());
            if (folded) e->BecomeConstant(*folded);
            else e->Prepare();
        } catch (const Exception& err) {
            // The tree is complete at this point, so deleting the root frees the nodes it owns.
            delete e;
            throw ERbwParserError(err.Message);
        }
        return e;
    }
    // The root is the caller's variable and must not be handed out as an owned tree, so it is
    // wrapped.
    if (auto* v = dynamic_cast<TCustomValue*>(root)) return new TVariableExpression(v);
    // A formula that is a single literal gets an expression of the same type as its root.
    // BecomeConstant then replaces the provisional name by the value's text, and the literal
    // itself is freed.
    auto* dummy = new TExpression("Dummy", root->ResultType());
    CopyValue(*root, *dummy);
    dummy->BecomeConstant(*root);
    delete root;
    return dummy;
}
