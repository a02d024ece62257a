// Formula text: cutting into tokens, literals, parentheses and the comparison
// of formula texts.
#include <gtest/gtest.h>

#include "platform/rtl/SysUtils.h"
#include "reports/LlistatsMotorAvaluador.h"

namespace {

// Checks the text level of the report formulas, before any tree is built: how a formula is cut
// into tokens, which tokens are literals and of what kind, and when two formula texts count as the
// same. Cut creates an evaluator just for its lists of word and symbol operators, passes them to
// CutFormulaText and joins the tokens with "|", so a case can state its expected tokens as one
// string. Errors of the cutter pass through Cut to the caller. Most checks are tables of cases run
// by one parameterised test each.
std::string Cut(const std::string& formula) {
    tLLAvaluador ev;
    auto tokens = CutFormulaText(formula, ev.WordOperatorTexts, ev.SymbolOperatorTexts);
    std::string joined;
    for (int i = 0; i < tokens->Count(); ++i) joined += (i ? "|" : "") + tokens->Get(i);
    return joined;
}

// The expected tokens are joined by "|", which none of the formulas contains, so the joined text
// is unambiguous.
struct CutCase {
    const char* formula;
    const char* tokens;
};

class CutFormulaTextTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutFormulaTextTest, CutsIntoTokens) {
    EXPECT_EQ(Cut(GetParam().formula), GetParam().tokens) << GetParam().formula;
}

// In 1.5E-3 the sign follows an E that ends a number and stays in the token; in E-3 nothing
// precedes the E, so it is a name and the minus an operator. Were "<" matched before "<=", a<=b
// would give "<" and "=" apart. BAND and ORX show that a word operator inside a longer name is
// left alone.
INSTANTIATE_TEST_SUITE_P(
    Formulas, CutFormulaTextTest,
    ::testing::Values(CutCase{"'a' + 'b'", "'a'|+|'b'"},
                      CutCase{"'it''s'", "'it'|'s'"},                       // no escape for a quote
                      CutCase{"iif(x,1,2)", "IIF|(|X|,|1|,|2|)"},           // outside quotes upper case
                      CutCase{"  'Abc' ", "'Abc'"},                          // quoted text keeps its case
                      CutCase{"x+'a b'+y", "X|+|'a b'|+|Y"},
                      CutCase{"1.5E-3", "1.5E-3"},                           // exponent sign stays
                      CutCase{"1.5e+3*2", "1.5E+3|*|2"},
                      CutCase{"2*1E-3", "2|*|1E-3"},
                      CutCase{"X-3", "X|-|3"},
                      CutCase{"E-3", "E|-|3"},
                      CutCase{"a<>b", "A|<>|B"},                             // longer symbols first
                      CutCase{"a<=b>=c<d>e", "A|<=|B|>=|C|<|D|>|E"},
                      CutCase{"x and y", "X|AND|Y"},
                      CutCase{"band or orx", "BAND|OR|ORX"},                 // words stand alone
                      CutCase{"not(x)", "NOT|(|X|)"},
                      CutCase{"(a)and(b)", "(|A|)|AND|(|B|)"},
                      CutCase{"a,and b", "A|,|AND|B"},
                      CutCase{"x\tdiv\r\n2", "X|DIV|2"},
                      CutCase{"+5", "+|5"},
                      CutCase{"max(1,2.5)", "MAX|(|1|,|2.5|)"}));

struct CutErrorCase {
    const char* formula;
    const char* message;
};

class CutFormulaTextErrorTest : public ::testing::TestWithParam<CutErrorCase> {};

TEST_P(CutFormulaTextErrorTest, RaisesParserError) {
    // FAIL returns from the test and throws nothing, so the handler below cannot swallow it. An
    // exception of another type is not caught and fails the test.
    try {
        Cut(GetParam().formula);
        FAIL() << "no error for " << GetParam().formula;
    } catch (const ERbwParserError& e) {
        EXPECT_EQ(e.Message, GetParam().message) << GetParam().formula;
    }
}

// ")(" has as many opening as closing parentheses and is still refused, so their order matters,
// not just their number. In "abc'" the final quote opens a text that nothing closes.
INSTANTIATE_TEST_SUITE_P(Formulas, CutFormulaTextErrorTest,
                         ::testing::Values(CutErrorCase{"", "empty formula"},
                                           CutErrorCase{" \t  ", "empty formula"},
                                           CutErrorCase{"'abc", "Error: Unterminated string"},
                                           CutErrorCase{"abc'", "Error: Unterminated string"},
                                           CutErrorCase{"'a' + 'b", "Error: Unterminated string"},
                                           CutErrorCase{")(", "Error: Unmatched parentheses"},
                                           CutErrorCase{"((a)", "Error: Unmatched parentheses"},
                                           CutErrorCase{"(a))", "Error: Unmatched parentheses"}));

TEST(CutFormulaText, ParenthesesInsideStringsAreNotCounted) {
    // Both parentheses stay inside their quoted tokens; in not(x) above they become tokens of
    // their own.
    EXPECT_EQ(Cut("'(' + ')'"), "'('|+|')'");
}

// ---- literals --------------------------------------------------------------

enum LiteralKind { kNone, kBool, kInt, kReal };

// Booleans are given as 1 and 0 so that one double can hold the value of any kind. For kNone the
// value is not compared.
struct LiteralCase {
    const char* text;
    LiteralKind kind;
    double value;
};

// The integer parser is asked before the real one, which also takes plain digits: 2147483648 comes
// out as a real. With the order swapped, 12 would lose its integer kind. When no parser accepts
// the text, value keeps what the caller put there.
LiteralKind Classify(const std::string& text, double& value) {
    bool b;
    int32_t i;
    double r;
    if (ParseBooleanLiteral(text, b)) { value = b; return kBool; }
    if (ParseIntegerLiteral(text, i)) { value = i; return kInt; }
    if (ParseRealLiteral(text, r)) { value = r; return kReal; }
    return kNone;
}

class LiteralTest : public ::testing::TestWithParam<LiteralCase> {};

TEST_P(LiteralTest, RecognisesLiteralKindAndValue) {
    double v = 0;
    EXPECT_EQ(Classify(GetParam().text, v), GetParam().kind) << GetParam().text;
    if (GetParam().kind != kNone) {
        EXPECT_DOUBLE_EQ(v, GetParam().value) << GetParam().text;
    }
}

// 0x1F is 16 + 15 = 31, while 0x without digits is no literal. 2147483647 and -2147483648 are the
// ends of the 32-bit range; one more makes a real. A decimal comma, an unfinished exponent and a
// leading blank are refused, so blanks must be removed beforehand.
INSTANTIATE_TEST_SUITE_P(
    Tokens, LiteralTest,
    ::testing::Values(LiteralCase{"cierto", kBool, 1}, LiteralCase{"Falso", kBool, 0}, LiteralCase{"TRUE", kBool, 1},
                      LiteralCase{"false", kBool, 0}, LiteralCase{"12", kInt, 12}, LiteralCase{"-12", kInt, -12},
                      LiteralCase{"+7", kInt, 7}, LiteralCase{"0x1F", kInt, 31}, LiteralCase{"0X1f", kInt, 31},
                      LiteralCase{"2147483647", kInt, 2147483647.0}, LiteralCase{"-2147483648", kInt, -2147483648.0},
                      LiteralCase{"2147483648", kReal, 2147483648.0},   // beyond 32 bits: a real
                      LiteralCase{"4294967296", kReal, 4294967296.0}, LiteralCase{"12.0", kReal, 12.0},
                      LiteralCase{"1.5E-3", kReal, 0.0015}, LiteralCase{"1.5E3", kReal, 1500},
                      LiteralCase{".5", kReal, 0.5}, LiteralCase{"5.", kReal, 5}, LiteralCase{"1,5", kNone, 0},
                      LiteralCase{"1E", kNone, 0}, LiteralCase{"$1F", kNone, 0}, LiteralCase{" 12", kNone, 0},
                      LiteralCase{"X1", kNone, 0}, LiteralCase{"'TRUE'", kNone, 0}, LiteralCase{"0x", kNone, 0}));

// Text that is no literal, such as 1E, makes these parsers answer false; empty text breaks their
// precondition and throws instead.
TEST(Literals, EmptyTextIsAnInternalError) {
    int32_t i;
    double r;
    EXPECT_THROW(ParseIntegerLiteral("", i), ERbwAssertion);
    EXPECT_THROW(ParseRealLiteral("", r), ERbwAssertion);
}

// Blanks go first, then the plus of "+5". A plus standing alone is kept, as dropping it would lose
// the operator. Blank text becomes empty, which the integer and real parsers refuse by throwing.
TEST(Literals, NormalizeTokenDropsLeadingPlusOfLongerTokens) {
    EXPECT_EQ(NormalizeToken("  +5 "), "5");
    EXPECT_EQ(NormalizeToken("+"), "+");
    EXPECT_EQ(NormalizeToken(" \t "), "");
}

TEST(Literals, PointTextIgnoresTheUsersDecimalSeparator) {
    // A precondition of the test: with a point as the user's separator the checks below would pass
    // without proving anything.
    ASSERT_EQ(FormatSettings.DecimalSeparator, ',');
    EXPECT_EQ(FloatToPointText(2.5), "2.5");
    EXPECT_DOUBLE_EQ(FloatFromPointText("2.5"), 2.5);
    // The failing conversion is here for the check after it: an exception must not leave a changed
    // separator behind in the global settings.
    EXPECT_THROW(FloatFromPointText("x"), EConvertError);
    EXPECT_EQ(FormatSettings.DecimalSeparator, ',');   // restored after a failure too
}

struct SameTextCase {
    const char* a;
    const char* b;
    bool same;
};

class SameFormulaTextTest : public ::testing::TestWithParam<SameTextCase> {};

TEST_P(SameFormulaTextTest, IgnoresCaseOutsideQuotesOnly) {
    EXPECT_EQ(SameFormulaText(GetParam().a, GetParam().b), GetParam().same) << GetParam().a << " / " << GetParam().b;
}

// The third and fourth pairs have a name between two quoted texts: b may differ in case, the C
// after it may not, so the comparison has to notice where each quote opens and closes. The last
// pair differs in length only, and a common beginning is not enough.
INSTANTIATE_TEST_SUITE_P(Texts, SameFormulaTextTest,
                         ::testing::Values(SameTextCase{"a + 'X'", "A + 'X'", true},
                                           SameTextCase{"a + 'X'", "a + 'x'", false},
                                           SameTextCase{"'a' + b + 'C'", "'a' + B + 'c'", false},
                                           SameTextCase{"'a' + b + 'C'", "'a' + B + 'C'", true},
                                           SameTextCase{"abc", "abcd", false}));

}  // namespace
