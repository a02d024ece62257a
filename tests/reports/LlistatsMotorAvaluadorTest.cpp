// The report evaluator: compiling formulas into trees, their display text,
// evaluation, the built-in operators and functions, and their messages.
#include <gtest/gtest.h>

#include <memory>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"
#include "reports/LlistatsMotorAvaluador.h"

namespace {

// An evaluator with the variables X, Y, A, N (integers), R (real), S (text)
// and F, T (Booleans), and a function COUNTED() that counts its calls.
class Evaluator {
public:
    // The variables are registered by address and stay members of this object, so a test can
    // change one after compiling and see the new value at the next evaluation. Y is 0 so that
    // formulas can divide by zero at evaluation time, not while constants are folded.
    Evaluator() {
        for (auto* v : {&X, &Y, &A, &N, &R, &S, &F, &T}) ev.RegisterVariable(v);
        X.SetInteger(5);
        Y.SetInteger(0);
        A.SetInteger(3);
        N.SetInteger(2);
        R.SetReal(2.5);
        S.SetString("abc");
        F.SetBoolean(false);
        T.SetBoolean(true);
        auto counted = std::make_unique<TFunctionClass>();
        counted->SetName("COUNTED");
        // COUNTED() has no arguments that vary; if it could be folded, it might run at compile
        // time and the call counts would say nothing about evaluation.
        counted->SetFoldable(false);
        // The lambda keeps this, so an Evaluator must stay where it was built: a copy would still
        // count in the original.
        counted->SetBooleanCode([this](const TRbwArgs&) { ++calls; return true; });
        ev.RegisterFunction(std::move(counted));
    }

    // "type value" of the formula after one evaluation, with its display text.
    std::string Run(const std::string& formula, std::string* display = nullptr) {
        // Compile takes its text by reference and replaces it with the display text, hence the
        // copy. For "7 / 2" the copy holds "3.5" afterwards.
        std::string text = formula;
        int n = ev.Compile(text);
        if (display) *display = text;
        ev.Avalua(n);
        TExpression* e = ev.Expressions(n);
        // DataTypeName brings its own article, "a Real" or "an Integer". ValueText puts quotes
        // around texts and a point in reals, so 3 and 3. can be told apart in the expected
        // results.
        return DataTypeName(e->ResultType()) + " " + e->ValueText();
    }

    // Declared first and therefore destroyed last: when the compiled trees are freed, the
    // variables they refer to are already gone. Tree.FormulasOutliveTheirVariablesSafely checks
    // that this order works.
    tLLAvaluador ev;
    TCustomValue X{"X", rdtInteger}, Y{"Y", rdtInteger}, A{"A", rdtInteger}, N{"N", rdtInteger};
    TCustomValue R{"R", rdtDouble}, S{"S", rdtString}, F{"F", rdtBoolean}, T{"T", rdtBoolean};
    int calls = 0;
};

// The display is the text Compile leaves behind. A formula made of constants alone is folded, so
// its display is its value.
struct FormulaCase {
    const char* formula;
    const char* display;
    const char* result;   // DataTypeName and ValueText
};

class FormulaTest : public ::testing::TestWithParam<FormulaCase> {};

// A new evaluator for each case keeps one case's formulas and variable values out of the next.
TEST_P(FormulaTest, CompilesDisplaysAndEvaluates) {
    Evaluator e;
    std::string display;
    EXPECT_EQ(e.Run(GetParam().formula, &display), GetParam().result) << GetParam().formula;
    EXPECT_EQ(display, GetParam().display) << GetParam().formula;
}

// div cuts towards zero, so -7 div 2 is -3, and mod takes the sign of the dividend, so -7 mod 2 is
// -1; (X - 12) mod 2 reaches the same -7 at evaluation, not by folding. 65536 * 65536 is 2 to the
// 32nd, whose low 32 bits are 0. In -R * 2 the integer 2 is widened to match R and shown as "2.".
// A sign binds tighter than a binary operator: -Abs(X) + 1 is -5 + 1 = -4.
INSTANTIATE_TEST_SUITE_P(
    Operators, FormulaTest,
    ::testing::Values(
        FormulaCase{"7 / 2", "3.5", "a Real 3.5"},
        FormulaCase{"7 div 2", "3", "an Integer 3"},
        FormulaCase{"-7 mod 2", "-1", "an Integer -1"},
        FormulaCase{"(X - 12) mod 2", "(X - 12) mod 2", "an Integer -1"},
        FormulaCase{"-7 div 2", "-3", "an Integer -3"},
        FormulaCase{"'abc' < 'abd'", "True", "a Boolean True"},
        FormulaCase{"'a' = 'A'", "False", "a Boolean False"},
        FormulaCase{"'a' <> 'A'", "True", "a Boolean True"},
        FormulaCase{"not true", "False", "a Boolean False"},
        FormulaCase{"true xor true", "False", "a Boolean False"},
        FormulaCase{"true xor false", "True", "a Boolean True"},
        FormulaCase{"false < true", "True", "a Boolean True"},
        FormulaCase{"2147483647 + 1", "-2147483648", "an Integer -2147483648"},   // wraps at 32 bits
        FormulaCase{"65536 * 65536", "0", "an Integer 0"},
        FormulaCase{"'a' + 'b'", "'ab'", "a String 'ab'"},
        FormulaCase{"1 + 2 * 3", "7", "an Integer 7"},
        FormulaCase{"X + Y * A", "X + (Y * A)", "an Integer 5"},
        FormulaCase{"(X + Y) * A", "(X + Y) * A", "an Integer 15"},
        FormulaCase{"X - 1 - 1", "(X - 1) - 1", "an Integer 3"},
        FormulaCase{"X * -2", "X * -2", "an Integer -10"},
        // A sign stands before variables, groups and calls as before literals.
        FormulaCase{"-X", "- X", "an Integer -5"},
        FormulaCase{"-(X + A)", "- (X + A)", "an Integer -8"},
        FormulaCase{"2 * -X", "2 * - X", "an Integer -10"},
        FormulaCase{"-R * 2", "- R * 2.", "a Real -5."},
        FormulaCase{"X - -A", "X - - A", "an Integer 8"},
        FormulaCase{"-Abs(X) + 1", "- Abs(X) + 1", "an Integer -4"},
        FormulaCase{"Max(-X, -A)", "Max(- X, - A)", "an Integer -3"},
        FormulaCase{"+X", "+ X", "an Integer 5"},
        FormulaCase{"X * 1.5", "X * 1.5", "a Real 7.5"},
        FormulaCase{"R + 1", "R + 1.", "a Real 3.5"},
        FormulaCase{"X = 5 AND S = 'abc'", "(X = 5) and (S = 'abc')", "a Boolean True"},
        FormulaCase{"X <> 5 OR Y <= 0", "(X <> 5) or (Y <= 0)", "a Boolean True"},
        FormulaCase{"X >= 6 or not T", "(X >= 6) or not T", "a Boolean False"}));

// One real argument makes the whole call real: Max(3, 2.5) gives 3. and not 3, and Iif widens its
// 1 to match 2.5. Case counts its choices from 1, so 2 picks 'y'. Without parentheses a call takes
// its arguments up to the next operator: Abs X + 1 is 5 + 1 = 6. The lowest 32-bit integer has no
// positive counterpart, so Abs returns it unchanged.
INSTANTIATE_TEST_SUITE_P(
    Functions, FormulaTest,
    ::testing::Values(
        FormulaCase{"Max(1, 5, 3)", "5", "an Integer 5"},
        FormulaCase{"Max(1, 2.5)", "2.5", "a Real 2.5"},
        FormulaCase{"Max(3, 2.5)", "3.", "a Real 3."},
        FormulaCase{"Max(A, 2.5)", "Max(A, 2.5)", "a Real 3."},
        FormulaCase{"Min(X, A, 4)", "Min(X, A, 4)", "an Integer 3"},
        FormulaCase{"Abs(-2)", "2", "an Integer 2"},
        FormulaCase{"Abs(-2.5)", "2.5", "a Real 2.5"},
        FormulaCase{"Abs(-2147483647 - 1)", "-2147483648", "an Integer -2147483648"},
        FormulaCase{"Sqr(X)", "Sqr(X)", "an Integer 25"},
        FormulaCase{"Sqr(1.5)", "2.25", "a Real 2.25"},
        FormulaCase{"Case(2, 'x', 'y', 'z')", "'y'", "a String 'y'"},
        FormulaCase{"Case(N, 'x', 'y', 'z')", "Case(N, 'x', 'y', 'z')", "a String 'y'"},
        FormulaCase{"Iif(false, 1, 2)", "2", "an Integer 2"},
        FormulaCase{"iif(x > 0, 1, 2.5)", "Iif((X > 0), 1., 2.5)", "a Real 1."},
        FormulaCase{"Abs X + 1", "Abs(X) + 1", "an Integer 6"},
        FormulaCase{"Max 1, X, 3", "Max(1, X, 3)", "an Integer 5"},
        FormulaCase{"Max(1, -2, 3) + Max(-1, -2)", "2", "an Integer 2"},
        FormulaCase{"Abs(X + 1)", "Abs(X + 1)", "an Integer 6"},
        FormulaCase{"(X)", "X", "an Integer 5"},
        FormulaCase{"X", "X", "an Integer 5"},
        FormulaCase{"x", "X", "an Integer 5"},
        FormulaCase{"'it'", "'it'", "a String 'it'"},
        FormulaCase{"12.0", "12.", "a Real 12."},
        FormulaCase{"4294967296", "4294967296.", "a Real 4294967296."},
        FormulaCase{"1.5E-3", "0.0015", "a Real 0.0015"},
        FormulaCase{"0x1F", "31", "an Integer 31"},
        FormulaCase{"cierto", "True", "a Boolean True"},
        FormulaCase{"'TRUE'", "'TRUE'", "a String 'TRUE'"}));

// Used for two moments of failure: CompileErrorTest expects the message from Compile,
// EvaluationErrorTest from Avalua.
struct ErrorCase {
    const char* formula;
    const char* message;
};

class CompileErrorTest : public ::testing::TestWithParam<ErrorCase> {};

// Just ERbwParserError is caught. A division by zero met while folding constants must arrive as
// that type too, though the same division raises EDivByZero when it happens during evaluation.
TEST_P(CompileErrorTest, RaisesTheMessageAndStoresNothing) {
    Evaluator e;
    std::string text = GetParam().formula;
    try {
        e.ev.Compile(text);
        FAIL() << "no error for " << GetParam().formula;
    } catch (const ERbwParserError& err) {
        EXPECT_EQ(err.Message, GetParam().message) << GetParam().formula;
    }
    // A formula that fails must not take a number in the list.
    EXPECT_EQ(e.ev.ExpressionCount(), 0);
}

// Names in the messages are in upper case because the cutter raises unquoted text; the Abs in
// "requires at most 1 arguments" is the function's registered name. Max and Min need two
// arguments, so a single one matches no form of them. The Case with a 0 fails here because its
// arguments are constants and it is folded; with Y in place of the 0 it fails at evaluation
// instead.
INSTANTIATE_TEST_SUITE_P(
    Formulas, CompileErrorTest,
    ::testing::Values(
        ErrorCase{"   ", "empty formula"},
        ErrorCase{"Qwz", "Error: \"QWZ\" not recognized or the arguments for \"QWZ\" are not of the correct types."},
        ErrorCase{"Max(A)", "Error: \"MAX\" not recognized or the arguments for \"MAX\" are not of the correct types."},
        ErrorCase{"Min(2)", "Error: \"MIN\" not recognized or the arguments for \"MIN\" are not of the correct types."},
        ErrorCase{"Abs('x')", "Error: \"ABS\" not recognized or the arguments for \"ABS\" are not of the correct types."},
        ErrorCase{"Abs(1, 2)", "Error: the Abs function requires at most 1 arguments but 2 were supplied."},
        ErrorCase{"S + 1", "Error in parsing \"+\" operator; It is not possible to apply the \"+\" operator to a String "
                           "and an Integer."},
        ErrorCase{"not 1", "Error in parsing \"NOT\" operator; It is not possible to apply the \"NOT\" operator to an "
                           "Integer."},
        ErrorCase{"not", "Error in parsing \"NOT\" operator."},
        ErrorCase{"X +", "Error in parsing \"+\" operator."},   // the sign form is tried first
        ErrorCase{"X *", "Error in parsing the \"*\" operator.  Check to make sure that all the variables in the "
                         "formula have been defined."},
        ErrorCase{"X + Qwz", "Error in parsing \"+\" operator because QWZ is undefined.  Check to make sure that all "
                             "the variables in the formula have been defined."},
        ErrorCase{"Foo + Bar", "Error in parsing \"+\" operator because FOO and BAR are undefined.  Check to make sure "
                               "that all the variables in the formula have been defined."},
        ErrorCase{"not Qwz", "Error in parsing \"NOT\" operator because QWZ is undefined."},
        ErrorCase{"- 'a'", "Error in parsing the \"-\" operator.  Check to make sure that all the variables in the "
                           "formula have been defined."},
        ErrorCase{"X (1)", "Error: \"X\" is not a function and can not be followed by (1)."},
        ErrorCase{"(1, 2)", "Error: the values in (1, 2) follow no function name."},
        ErrorCase{"X Y", "Parsing Error; Check that no function or variable names have been misspelled."},
        // A call written without parentheses never swallows an operator.
        ErrorCase{"Abs - X", "Error: \"ABS\" not recognized or the arguments for \"ABS\" are not of the correct "
                             "types."},
        ErrorCase{"Max 1, -2, 3", "Error: \"MAX\" not recognized or the arguments for \"MAX\" are not of the correct "
                                  "types."},
        ErrorCase{"1 div 0", "Division by zero"},   // folded at compile time
        ErrorCase{"1 mod 0", "Division by zero"},
        ErrorCase{"1 / 0", "Floating point division by zero"},
        ErrorCase{"0 / 0", "Invalid floating point operation"},
        ErrorCase{"Case(0, 'a', 'b')", "Error: Unable to evaluate Case function when the first argument evaluates to 0 "
                                       "because the first argument must always be positive."},
        ErrorCase{"'abc", "Error: Unterminated string"},
        ErrorCase{"((X)", "Error: Unmatched parentheses"}));

class EvaluationErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(EvaluationErrorTest, CompilesButRaisesWhenEvaluated) {
    Evaluator e;
    std::string text = GetParam().formula;
    // Compiling stands outside the try block, so an error raised this early fails the test and is
    // not mistaken for the expected one.
    int n = e.ev.Compile(text);
    try {
        e.ev.Avalua(n);
        FAIL() << "no error for " << GetParam().formula;
    } catch (const Exception& err) {
        EXPECT_EQ(err.Message, GetParam().message) << GetParam().formula;
    }
}

// A variable in each formula keeps it from being folded. The fourth divides -2147483648 by 0 - 1;
// the quotient 2147483648 does not fit 32 bits, and here that is an error, whereas addition wraps.
// In Case(X - 2, 'a', 'b') the selector is 5 - 2 = 3, and a third choice would need four
// arguments: the selector and three choices.
INSTANTIATE_TEST_SUITE_P(
    Formulas, EvaluationErrorTest,
    ::testing::Values(
        ErrorCase{"X div Y", "Division by zero"},
        ErrorCase{"X mod Y", "Division by zero"},
        ErrorCase{"R / Y", "Floating point division by zero"},
        ErrorCase{"(-2147483647 - 1) div (Y - 1)", "Integer overflow"},
        ErrorCase{"Case(X - 2, 'a', 'b')",
                  "Error: Unable to evaluate Case function when the first argument evaluates to 3 because the number of "
                  "arguments supplied to the function was 3 instead of at least 4."},
        ErrorCase{"Case(Y, 'a', 'b')", "Error: Unable to evaluate Case function when the first argument evaluates to 0 "
                                       "because the first argument must always be positive."}));

// Every report's evaluator knows chr, in whatever case a converted layout
// writes it; a code outside a character is refused.
TEST(Evaluation, ChrGivesTheCharacterOfItsCode) {
    struct Case {
        const char* formula;
        const char* value;
    };
    // Code 39 is the single quote, which has no escape inside a quoted text. X + 61 is 66, the
    // letter B after the A of 65, and Y + 255 is the highest code accepted.
    for (const Case& c : {Case{"'O'+chr(39)+'Brien'", "O'Brien"}, Case{"CHR(65) + Chr(X + 61)", "AB"},
                          Case{"chr(Y + 255)", "\xFF"}}) {
        Evaluator e;
        std::string text = c.formula;
        const int n = e.ev.Compile(text);
        e.ev.Avalua(n);
        // AsString gives the bare text, without the quotes that ValueText adds.
        EXPECT_EQ(e.ev.Resultat(n).AsString(), c.value) << c.formula;
    }
    Evaluator e;
    // Y is 0, so the code is 256, one past the last accepted. Using a variable puts the error in
    // Avalua, the call inside the try block; Compile has to succeed.
    std::string text = "chr(Y + 256)";
    const int n = e.ev.Compile(text);
    try {
        e.ev.Avalua(n);
        FAIL() << "chr(256) gave a character";
    } catch (const Exception& err) {
        EXPECT_EQ(err.Message, "chr: 256 is out of range.");
    }
}

// ---- evaluation order ------------------------------------------------------

TEST(Evaluation, IifNeverEvaluatesTheBranchNotTaken) {
    Evaluator e;
    // Y is 0, so the second branch would raise if it were computed. X is 5, and the first branch
    // gives the result.
    EXPECT_EQ(e.Run("Iif(X > 0, 1, 1 div Y)"), "an Integer 1");
    // With X negative the other branch is taken. The formula's text and number are the same, and
    // the error now raised shows that the division really is in the tree.
    e.X.SetInteger(-1);
    EXPECT_THROW(e.Run("Iif(X > 0, 1, 1 div Y)"), EDivByZero);
}

TEST(Evaluation, AndOrStopAtTheFirstDecidingOperand) {
    Evaluator e;
    // The results of these two runs are not looked at; what matters is that the left operand
    // already decides them and COUNTED() is not reached.
    e.Run("F and COUNTED()");
    e.Run("T or COUNTED()");
    EXPECT_EQ(e.calls, 0);
    EXPECT_EQ(e.Run("T and COUNTED()"), "a Boolean True");
    EXPECT_EQ(e.Run("F or COUNTED()"), "a Boolean True");
    // One call from each of the last two formulas, where the left operand leaves the result open.
    EXPECT_EQ(e.calls, 2);
}

TEST(Evaluation, VariablesAreReadAtEveryEvaluation) {
    Evaluator e;
    std::string text = "S + '!'";
    int n = e.ev.Compile(text);
    e.ev.Avalua(n);
    EXPECT_EQ(e.ev.Resultat(n).AsString(), "abc!");
    // The second text is longer than the first, so a result buffer sized at compile time or at the
    // first evaluation would be too short for it.
    e.S.SetString("a much longer text than before");
    e.ev.Avalua(n);
    EXPECT_EQ(e.ev.Resultat(n).AsString(), "a much longer text than before!");
}

TEST(Evaluation, AFailedEvaluationKeepsThePreviousValue) {
    Evaluator e;
    std::string text = "X div Y";
    int n = e.ev.Compile(text);
    // Set after compiling: 5 div 2 stores 2, which the failing evaluation below must leave in
    // place.
    e.Y.SetInteger(2);
    e.ev.Avalua(n);
    e.Y.SetInteger(0);
    EXPECT_THROW(e.ev.Avalua(n), EDivByZero);
    // Resultat still answers after the error and gives the 2 of the last evaluation that
    // succeeded.
    EXPECT_EQ(e.ev.Resultat(n).AsInteger(), 2);
}

TEST(Evaluation, UnfoldableFunctionIsCalledAtEveryEvaluation) {
    Evaluator e;
    std::string text = "COUNTED()";
    int n = e.ev.Compile(text);
    e.ev.Avalua(n);
    e.ev.Avalua(n);
    // Two evaluations, two calls: compiling makes none, and the second Avalua does not reuse the
    // first result.
    EXPECT_EQ(e.calls, 2);
}

// ---- the numbered list of formulas -----------------------------------------

TEST(CompiledFormulas, SameTextSameNumber) {
    Evaluator e;
    std::string a = "IIF(X > 0,1,2)";
    std::string b = "iif(x > 0,1,2)";
    int na = e.ev.Compile(a);
    // The variable names and the function name differ in case, yet the stored formula is found and
    // its number returned.
    EXPECT_EQ(e.ev.Compile(b), na);
    // A new string is needed because the first Compile has already turned a into its display text.
    std::string again = "IIF(X > 0,1,2)";
    EXPECT_EQ(e.ev.Compile(again), na);
    EXPECT_EQ(again, "Iif((X > 0), 1, 2)");   // operators inside calls keep their parentheses
    EXPECT_EQ(e.ev.ExpressionCount(), 1);
}

TEST(CompiledFormulas, CaseOfNamesAndRedundantParenthesesDoNotMakeNewFormulas) {
    Evaluator e;
    std::string a = "IIF(T,1,2)", b = "iif(t,1,2)", c = "X", d = "(X)";
    // Compile changes its argument, so the four texts are separate variables. T and t name the
    // same registered variable; X and (X) build the same tree once the parentheses are dropped.
    EXPECT_EQ(e.ev.Compile(a), e.ev.Compile(b));
    EXPECT_EQ(e.ev.Compile(c), e.ev.Compile(d));
    EXPECT_EQ(e.ev.ExpressionCount(), 2);
}

TEST(CompiledFormulas, QuotedCaseMakesDifferentFormulas) {
    Evaluator e;
    std::string a = "'a'", b = "'A'";
    // Case inside quotes is part of the value, so these are two constants with two numbers.
    EXPECT_NE(e.ev.Compile(a), e.ev.Compile(b));
    EXPECT_EQ(e.ev.ExpressionCount(), 2);
}

TEST(CompiledFormulas, FoldedFormulaIsStoredUnderItsValue) {
    Evaluator e;
    std::string a = "1 + 2", b = "3";
    int n = e.ev.Compile(a);
    // The sum is worked out while compiling, and the text handed back is the value. A later "3"
    // therefore finds this entry instead of adding one.
    EXPECT_EQ(a, "3");
    EXPECT_EQ(e.ev.Compile(b), n);
    // What is left is a plain constant with nothing to run at evaluation.
    EXPECT_FALSE(e.ev.Expressions(n)->HasCode());
}

// Both spellings are displayed with parentheses, as Max X, 2, 3 is turned into Max(X, 2, 3), and
// so they share one number.
TEST(CompiledFormulas, MaxWithAndWithoutParenthesesIsOneFormula) {
    Evaluator e;
    std::string a = "Max(X, 2, 3)", b = "Max X, 2, 3";
    EXPECT_EQ(e.ev.Compile(a), e.ev.Compile(b));
}

TEST(CompiledFormulas, FailureLeavesTheListUnchanged) {
    Evaluator e;
    // The second text fails on its types, an integer plus a string, after the first has already
    // been stored; the count must stay at 1.
    std::string ok = "X + 1", bad = "X + 'a'";
    e.ev.Compile(ok);
    EXPECT_THROW(e.ev.Compile(bad), ERbwParserError);
    EXPECT_EQ(e.ev.ExpressionCount(), 1);
}

TEST(CompiledFormulas, WrongNumbersRaiseTheEvaluatorsTexts) {
    Evaluator e;
    std::string t = "X";
    // One formula is stored, so 0 is its number and -1 and 1 are the nearest wrong ones on either
    // side.
    e.ev.Compile(t);
    // Both returns must have the same type for the lambda's return type to be deduced, which is
    // why "no error" is built as a std::string.
    auto message = [](auto&& call) {
        try { call(); } catch (const Exception& err) { return err.Message; }
        return std::string("no error");
    };
    // The literal is split after \xBA because a hex escape takes in each hex digit that follows,
    // and the E of the next word is one. The bytes are single-byte characters, not UTF-8.
    EXPECT_EQ(message([&] { e.ev.Avalua(-1); }), "tLLAvaluador.Avalua N\xBA" "Expresi\xF3n incorrecta : -1");
    EXPECT_EQ(message([&] { e.ev.Avalua(1); }), "tLLAvaluador.Avalua N\xBA" "Expresi\xF3n incorrecta : 1");
    EXPECT_EQ(message([&] { e.ev.Resultat(1); }), "tLLAvaluador.Resultat N\xBA" "Expresi\xF3n incorrecta : 1");
}

// The variant's type follows the type of the formula's result, not that of its variables: X > 1
// compares integers and gives a Boolean.
TEST(CompiledFormulas, ResultatGivesTheVariantOfTheType) {
    Evaluator e;
    std::vector<std::pair<std::string, TVarType>> cases = {
        {"R * 2", varDouble}, {"X + 1", varInteger}, {"X > 1", varBoolean}, {"S + 'x'", varString}};
    for (auto& [formula, type] : cases) {
        std::string t = formula;
        int n = e.ev.Compile(t);
        e.ev.Avalua(n);
        EXPECT_EQ(e.ev.Resultat(n).VarType(), type) << formula;
    }
}

TEST(CompiledFormulas, RegisteredFunctionArgumentsAreChecked) {
    Evaluator e;
    auto f = std::make_unique<TFunctionClass>();
    f->SetName("IMPORTE");
    // Two arguments are declared and one of them is extra, so one is required and the second may
    // be left out. The messages below count the same way: between 1 and 2, at most 2.
    f->Record.ArgumentTypes = {rdtString, rdtDouble};
    f->SetExtraArgumentCount(1);
    f->SetFoldable(false);
    f->SetStringCode([](const TRbwArgs& a) {
        // An argument left out arrives as a null pointer, so the code must test a[1] before
        // reading it.
        return a[0]->AsString() + (a[1] ? "/" + FloatToPointText(a[1]->AsReal()) : std::string());
    });
    // The evaluator takes ownership here, and f is empty afterwards.
    e.ev.RegisterFunction(std::move(f));
    // X is an integer where a real is declared; it is widened, and FloatToPointText writes 5
    // without the trailing point that ValueText would show.
    EXPECT_EQ(e.Run("IMPORTE('x', X)"), "a String 'x/5'");
    EXPECT_EQ(e.Run("IMPORTE('x')"), "a String 'x'");
    auto message = [&](const std::string& formula) {
        std::string t = formula;
        try { e.ev.Compile(t); } catch (const ERbwParserError& err) { return err.Message; }
        return std::string("no error");
    };
    EXPECT_EQ(message("IMPORTE('x', 1, 2)"), "Error: the IMPORTE function requires at most 2 arguments but 3 were supplied.");
    // Empty parentheses and a bare name are told apart: the bare IMPORTE further down gets a
    // message that gives only the required count.
    EXPECT_EQ(message("IMPORTE()"), "Error: the IMPORTE function requires between 1 and 2 arguments but none were supplied.");
    EXPECT_EQ(message("IMPORTE(1)"), "Error in argument number 1 of IMPORTE (1); Error: an Integer can not be assigned "
                                     "to a String variable.");
    EXPECT_EQ(message("IMPORTE"), "Error: the IMPORTE function requires 1 arguments but none were supplied.");
}

TEST(Tree, UsedVariablesAndDependsOn) {
    Evaluator e;
    // The comparison binds last, so the tree is (X + Max(A, X, 2.5)) > R. X occurs twice, in the
    // sum and inside the call.
    std::string t = "x + Max(A, x, 2.5) > R";
    int n = e.ev.Compile(t);
    TStringList& used = e.ev.Expressions(n)->UsedVariables();
    // Each variable is listed once, in alphabetical order and in its registered spelling; the
    // constant 2.5 is not listed.
    EXPECT_EQ(used.CommaText(), "A,R,X");
    // The question is asked with the variable object itself, not with its name.
    EXPECT_TRUE(e.ev.Expressions(n)->DependsOn(&e.A));
    EXPECT_FALSE(e.ev.Expressions(n)->DependsOn(&e.Y));
}

}  // namespace

// ---- option references -----------------------------------------------------

namespace {

// The options that the texts below refer to. Nested holds a reference to another option and Self
// one to itself. Cliente, Trampa and Cierra contain single quotes, and the last two would change
// the meaning of a formula if they were pasted between quotes as they are.
tZQ8Opcions Options() {
    tZQ8Opcions o;
    o.Items.push_back({"EMPRESA", 0, Variant("ABC")});
    o.Items.push_back({"Fecha_Inicial", 0, Variant::Date(EncodeDate(2024, 3, 5))});
    o.Items.push_back({"Importe", 0, Variant(2.5)});
    o.Items.push_back({"Numero", 0, Variant(7)});
    o.Items.push_back({"Nested", 0, Variant("[Numero]")});
    o.Items.push_back({"Self", 0, Variant("[Self]")});
    o.Items.push_back({"Cliente", 0, Variant("O'Neil")});
    o.Items.push_back({"Trampa", 0, Variant("x' + 'y")});
    o.Items.push_back({"Cierra", 0, Variant("x') or ('1' = '1")});
    return o;
}

struct OptionCase {
    const char* text;
    const char* expected;
};

class SubstitueixOpcionsTest : public ::testing::TestWithParam<OptionCase> {};

TEST_P(SubstitueixOpcionsTest, ReplacesReferencesByOptionValues) {
    EXPECT_EQ(tLLAvaluador::SubstitueixOpcions(GetParam().text, Options()), GetParam().expected) << GetParam().text;
}

// Texts are put in quotes and numbers are not. Nested first becomes '[Numero]', and scanning that
// again puts the bare 7 inside the existing quotes. Trampa, x' + 'y, is split at its two quotes
// into three texts joined by chr(39), and the parentheses make the sum a single operand, so the
// comparison after it applies to the whole value.
INSTANTIATE_TEST_SUITE_P(
    Texts, SubstitueixOpcionsTest,
    ::testing::Values(OptionCase{"[EMPRESA] = 1", "'ABC' = 1"},
                      OptionCase{"[empresa] = 1", "'ABC' = 1"},               // names without regard to case
                      OptionCase{"[NOEXISTE] = 1", " = 1"},                   // unknown references vanish
                      OptionCase{"A[B", "AB"},                                // a lone "[" vanishes
                      OptionCase{"F >= [Fecha_Inicial]", "F >= '20240305'"},  // dates as yyyymmdd texts
                      OptionCase{"X * [Importe]", "X * 2.5"},                 // point whatever the settings
                      OptionCase{"[Numero]+[Numero]", "7+7"},
                      OptionCase{"[Nested]", "'7'"},                          // values are scanned again
                      // A quote in a value cannot end its text early: it is joined in.
                      OptionCase{"[Cliente]", "('O'+chr(39)+'Neil')"},
                      OptionCase{"[Trampa] = S", "('x'+chr(39)+' + '+chr(39)+'y') = S"},
                      OptionCase{"no references", "no references"}));

// The value of Self brings its own reference back at each new scan, so the replacing needs a
// limit. The test asks that the call returns and that no bracket is left.
TEST(SubstitueixOpcions, AValueNamingItselfEnds) {
    std::string r = tLLAvaluador::SubstitueixOpcions("[Self]", Options());
    EXPECT_EQ(r.find('['), std::string::npos);
}

// A value with quotes evaluates to itself, quotes and all, in a report's
// own evaluator: it knows chr, as the converted layouts' formulas need.
TEST(SubstitueixOpcions, AQuoteInAValueKeepsTheFormulasShapeAndItsText) {
    struct Case {
        const char* text;
        const char* value;
    };
    // The Cierra case would turn into a comparison joined by or if its quotes ended the text. Here
    // it must come out as plain characters between < and >.
    for (const Case& c : {Case{"[Cliente]", "O'Neil"}, Case{"[Trampa]", "x' + 'y"},
                          Case{"'<' + [Cierra] + '>'", "<x') or ('1' = '1>"},
                          Case{"Iif([Cliente] <> '', [Cliente], 'none')", "O'Neil"}}) {
        // A plain evaluator with nothing registered by the test, so chr has to be among the
        // functions it brings along.
        tLLAvaluador ev;
        // The references are replaced first, as Compile would not find these names among its
        // variables.
        std::string text = tLLAvaluador::SubstitueixOpcions(c.text, Options());
        int n = ev.Compile(text);
        ev.Avalua(n);
        EXPECT_EQ(ev.Resultat(n).AsString(), c.value) << c.text;
    }
}

TEST(SubstitueixOpcions, TextAfterABracketIsCutAtTenThousandCharacters) {
    std::string r = tLLAvaluador::SubstitueixOpcions("X[" + std::string(20000, 'a'), Options());
    // The X, then 10000 of the 20000 letters; the bracket itself vanishes, as in the A[B case.
    EXPECT_EQ(r.size(), 10001u);
}

// ---- field references of the report's query ---------------------------------

class FakeQuery : public tLLConsulta {
public:
    // origin is the table a column comes from. It may carry a schema, as in dbo.vlsal, and need
    // not match the query's upper or lower case.
    struct Column {
        std::string name, origin;
    };
    std::string sql;
    std::vector<Column> columns;
    std::string SQLText() const override { return sql; }
    int FieldCount() const override { return int(columns.size()); }
    // The index is not checked, so it has to lie between 0 and FieldCount() - 1. The same goes for
    // FieldOriginTabName.
    std::string FieldName(int i) const override { return columns[size_t(i)].name; }
    std::string FieldOriginTabName(int i) const override { return columns[size_t(i)].origin; }
    bool FieldIsNull(int) const override { return false; }
};

struct RewriteCase {
    const char* sql;
    const char* formula;
    const char* expected;
};

class ReescriuCampsSQLTest : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(ReescriuCampsSQLTest, RewritesAliasReferencesIntoColumnNames) {
    FakeQuery q;
    q.sql = GetParam().sql;
    // The order matters: VLTRA has two columns whose names differ only in case, Codigo before
    // CODIGO, and the case that joins the table to itself tells them apart by position. E_Nombre
    // and its origin vlemp are in mixed case to show that matching ignores case while the result
    // keeps the column's own spelling.
    q.columns = {{"T_CODIGO", "VLTRA"}, {"E_CODIGO", "VLEMP"}, {"E_Nombre", "vlemp"},
                 {"Codigo", "vltra"},   {"CODIGO", "VLTRA"},  {"X_SUELDO", "dbo.vlsal"}};
    tLLAvaluador ev;
    // The evaluator is given the address of the query. q is declared first and so outlives ev.
    ev.Consulta = &q;
    EXPECT_EQ(ev.ReescriuCampsSQL(GetParam().formula), GetParam().expected) << GetParam().formula;
}

// e.E_NOMBRE is resolved in two steps: the alias e leads to vlemp, and the column of that origin
// with that name gives E_Nombre. A table's own name works as a prefix too, so vltra.CODIGO finds
// Codigo, the first match. When vltra is joined to itself, a is its first occurrence and takes
// Codigo, b its second and takes CODIGO. A prefix or field that cannot be resolved leaves the
// reference as written.
INSTANTIATE_TEST_SUITE_P(
    Queries, ReescriuCampsSQLTest,
    ::testing::Values(
        RewriteCase{"select * from vltra as t left join vlemp as e on (e_codigo = t_codigo)", "e.E_NOMBRE", "E_Nombre"},
        RewriteCase{"SELECT *\r\nFROM VLTRA AS T\r\nLEFT JOIN VLEMP AS E ON (E_CODIGO = T_CODIGO)",
                    "e.e_nombre + '-' + t.t_codigo", "E_Nombre + '-' + T_CODIGO"},
        RewriteCase{"select * from vltra t", "t.CODIGO", "t.CODIGO"},          // alias without "as" not read
        RewriteCase{"select * from vltra t", "vltra.CODIGO", "Codigo"},
        RewriteCase{"select * from vltra as a join vltra as b on (a.x = b.y)", "b.codigo = a.codigo",
                    "CODIGO = Codigo"},                                        // second occurrence, second column
        RewriteCase{"select * from vltra as t, vlsal as s", "s.x_sueldo * 2", "X_SUELDO * 2"},   // schema dropped
        RewriteCase{"select * from vltra as t", "t.NOHAY + 1", "t.NOHAY + 1"},  // no column: unchanged
        RewriteCase{"select * from (select * from vltra) as t", "t.CODIGO", "t.CODIGO"}));   // subquery passed over

TEST(ReescriuCampsSQL, WithoutAQueryTheTextIsUnchanged) {
    // Consulta has not been set, so there is no query to look the alias up in.
    tLLAvaluador ev;
    EXPECT_EQ(ev.ReescriuCampsSQL("t.X"), "t.X");
}

TEST(ReescriuCampsSQL, CompilaCompilesTheRewrittenText) {
    FakeQuery q;
    q.sql = "select * from vltra as t left join vlemp as e on (e_codigo = t_codigo)";
    q.columns = {{"E_NOMBRE", "vlemp"}};
    tLLAvaluador ev;
    // Registered under the column's name, because that is what the formula contains once the alias
    // has been replaced.
    TCustomValue name("E_NOMBRE", rdtString);
    name.SetString("Ana");
    ev.RegisterVariable(&name);
    ev.Consulta = &q;
    // Compila does not write to its argument, so a const text will do; the rewritten formula is
    // read back through ExpressionText.
    const std::string formula = "e.E_NOMBRE + '!'";
    int n = ev.Compila(formula);
    ev.Avalua(n);
    EXPECT_EQ(ev.Resultat(n).AsString(), "Ana!");
    EXPECT_EQ(ev.ExpressionText(n), "E_NOMBRE + '!'");
}

}  // namespace

// ---- values, texts and the parts of the tree ---------------------------------

namespace {

TEST(Values, ValueTextMarksRealsAndQuotesTexts) {
    // The New functions return raw pointers that belong to the caller, hence the unique_ptr around
    // each.
    std::unique_ptr<TConstant> two(TConstant::NewReal(2.0)), big(TConstant::NewReal(1e20)),
        half(TConstant::NewReal(-0.5)), text(TConstant::NewString("it's")), yes(TConstant::NewBoolean(true)),
        quoted(TConstant::NewFromQuotedToken("'abc'"));
    // The final point keeps the real 2 apart from the integer 2. 1E20 needs none, since the
    // exponent already marks it as a real.
    EXPECT_EQ(two->ValueText(), "2.");
    EXPECT_EQ(big->ValueText(), "1E20");
    EXPECT_EQ(half->ValueText(), "-0.5");
    // The inner quote is shown as it is, neither doubled nor escaped.
    EXPECT_EQ(text->ValueText(), "'it's'");
    EXPECT_EQ(yes->ValueText(), "True");
    EXPECT_EQ(quoted->AsString(), "abc");
}

// An empty message means that the reading is allowed for this type.
struct AccessCase {
    TRbwDataType type;
    const char* asReal;
    const char* asInteger;
    const char* asBoolean;
    const char* asString;
};

class WrongUseTest : public ::testing::TestWithParam<AccessCase> {};

TEST_P(WrongUseTest, NamesTheTypeInTheMessage) {
    // The constant is given no value: the checks look at which readings raise, not at what they
    // return.
    TConstant c(GetParam().type);
    auto message = [](auto&& call) {
        try { call(); } catch (const ERbwParserError& e) { return e.Message; }
        return std::string();
    };
    EXPECT_EQ(message([&] { c.AsReal(); }), GetParam().asReal);
    EXPECT_EQ(message([&] { c.AsInteger(); }), GetParam().asInteger);
    EXPECT_EQ(message([&] { c.AsBoolean(); }), GetParam().asBoolean);
    EXPECT_EQ(message([&] { c.AsString(); }), GetParam().asString);
}

// The single crossing allowed is an integer read as a real. A real is not read as an integer, and
// Booleans and strings are read as their own type alone.
INSTANTIATE_TEST_SUITE_P(
    Types, WrongUseTest,
    ::testing::Values(AccessCase{rdtDouble, "", "Error: attempt to use a Real as an Integer.",
                                 "Error: attempt to use a Real as a Boolean.", "Error: attempt to use a Real as a String."},
                      AccessCase{rdtInteger, "", "", "Error: attempt to use an Integer as a Boolean.",
                                 "Error: attempt to use an Integer as a String."},
                      AccessCase{rdtBoolean, "Error: attempt to use a Boolean as a Real.",
                                 "Error: attempt to use a Boolean as an Integer.", "",
                                 "Error: attempt to use a Boolean as a String."},
                      AccessCase{rdtString, "Error: attempt to use a String as a Real.",
                                 "Error: attempt to use a String as an Integer.",
                                 "Error: attempt to use a String as a Boolean.", ""}));

TEST(Values, TextOrderFollowsTheLanguageAndEqualityTheBytes) {
    Evaluator e;
    // By bytes the capital B, 66, would come before the small a, 97, and the answer would be
    // False.
    EXPECT_EQ(e.Run("'a' < 'B'"), "a Boolean True");          // not byte order
    EXPECT_EQ(e.Run("'\xE1' < 'b'"), "a Boolean True");       // an accented a sorts with a
    // Sorting beside the plain letter does not make the accented one equal to it, as equality
    // compares the bytes.
    EXPECT_EQ(e.Run("'\xE1' = 'a'"), "a Boolean False");
}

TEST(Tree, ListTreeShowsOneLinePerNode) {
    Evaluator e;
    std::string t = "Abs(X) + 1";
    int n = e.ev.Compile(t);
    TStringList lines;
    e.ev.Expressions(n)->ListTree(lines, 0);
    EXPECT_EQ(lines.Count(), 4);
    // A line is made of one tab per level, the node, another tab and the display text of its
    // subtree. The sum has two children at the first level, the call and the 1, and the X below
    // the call stands at the second.
    EXPECT_EQ(lines[0], "+\tAbs(X) + 1");
    EXPECT_EQ(lines[1], "\tAbs  :: Abs(Value)\tAbs(X)");
    EXPECT_EQ(lines[2], "\t\tX\tX");
    EXPECT_EQ(lines[3], "\t1\t1");
}

TEST(Tree, SetArgumentWidensIntegersOnlyToReals) {
    // The function is declared before the expression that points to it, so it is still there when
    // the expression is destroyed.
    TFunctionClass f;
    f.SetName("F");
    f.Record.ArgumentTypes = {rdtDouble, rdtString};
    f.SetRealCode([](const TRbwArgs& a) { return a[0]->AsReal(); });
    TExpression e(&f, nullptr);
    e.SetArgument(0, TConstant::NewInteger(3));
    // The integer is not converted on the spot: a widening node is put around it, and that node
    // becomes the argument.
    EXPECT_NE(dynamic_cast<TIntToDoubleExpression*>(e.Argument(0)), nullptr);
    TConstant* wrong = TConstant::NewInteger(3);
    try {
        e.SetArgument(1, wrong);
        FAIL();
    } catch (const ERbwParserError& err) {
        EXPECT_EQ(err.Message, "Error: an Integer can not be assigned to a String variable.");
    }
    // A refused argument stays with the caller, so it is freed here. The accepted argument 0 now
    // belongs to the expression and must not be deleted.
    delete wrong;
    // Prepare comes between setting the arguments and evaluating. Argument 1 is still unset, which
    // does no harm because the function's code reads just a[0].
    e.Prepare();
    e.Evaluate();
    EXPECT_EQ(e.AsReal(), 3.0);
}

TEST(Functions, DeclaredArgumentTypeOutsideTheDeclaredOnesIsARangeError) {
    TFunctionClass f;
    // Two declared arguments make 0 and 1 the valid indexes. Reading index 2 and writing index -1
    // both raise, so neither grows the list.
    f.SetDeclaredArgumentCount(2);
    f.SetDeclaredArgumentType(1, rdtString);
    EXPECT_EQ(f.DeclaredArgumentType(1), rdtString);
    try {
        f.DeclaredArgumentType(2);
        FAIL();
    } catch (const ERangeError& err) {
        EXPECT_EQ(err.Message, "2 is out of range.");
    }
    EXPECT_THROW(f.SetDeclaredArgumentType(-1, rdtDouble), ERangeError);
}

// The entries are looked up by position here, so adding or moving a built-in function means
// changing these indexes and the two sizes as well.
TEST(Functions, BuiltInSetsHoldTheirEntriesInOrder) {
    EXPECT_EQ(IntToDoubleFunction().Name(), "IntToDouble");
    EXPECT_EQ(OperatorFunctions().size(), 43u);   // 19 operator entries plus 24 comparisons
    EXPECT_EQ(BuiltInFunctions().size(), 16u);
    EXPECT_EQ(BuiltInFunctions()[0]->Record.Signature, "Math|Abs(Value)");
    EXPECT_EQ(BuiltInFunctions()[8]->Name(), "Case");
    EXPECT_EQ(BuiltInFunctions()[8]->ExtraArgumentCount(), -1);
    EXPECT_EQ(BuiltInFunctions()[12]->Name(), "Iif");
}

TEST(IntegerStack, PopOfAnEmptyStackIsARangeError) {
    TIntegerStack s;
    s.Push(4);
    // Takes the pushed value off again, so that the next Pop meets an empty stack.
    EXPECT_EQ(s.Pop(), 4);
    try {
        s.Pop();
        FAIL();
    } catch (const ERangeError& err) {
        EXPECT_EQ(err.Message, "Error: The Stack is empty.");
    }
}

// The variables of the fixture above are freed before their evaluator: trees
// must not look at them when they are freed.
TEST(Tree, FormulasOutliveTheirVariablesSafely) {
    // Held by pointer so that the test decides when the evaluator is destroyed, which is after the
    // block below has ended the variable's life.
    auto ev = std::make_unique<tLLAvaluador>();
    {
        TCustomValue v("V", rdtInteger);
        ev->RegisterVariable(&v);
        std::string t = "V + 1";
        ev->Compile(t);
    }
    // Frees the tree of V + 1 while its reference to V points at an object that no longer exists.
    // Getting past this line is what the test checks.
    ev.reset();
    SUCCEED();
}

}  // namespace

// ---- nesting and length ----------------------------------------------------

namespace {

// With n at 0 the result is empty. A negative n is not allowed, because the cast to size_t would
// turn it into a huge reservation.
std::string Repeat(const std::string& s, int n) {
    std::string r;
    r.reserve(s.size() * size_t(n));
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

// Chain("X", "+", 3) gives "X + X + X": terms counts the operands, so there is one operator fewer.
// It must be at least 1.
std::string Chain(const std::string& term, const std::string& op, int terms) {
    return term + Repeat(" " + op + " " + term, terms - 1);
}

}  // namespace

// formula is a plain function pointer, so the lambdas below may not capture anything. The long
// texts are built when a case runs, not when the list of cases is set up.
struct DepthCase {
    const char* name;
    std::string (*formula)();
};

class TooDeepTest : public ::testing::TestWithParam<DepthCase> {};

// Deeper than the bound is refused when compiled, never a stack overflow.
TEST_P(TooDeepTest, IsACompileError) {
    Evaluator e;
    std::string text = GetParam().formula();
    try {
        e.ev.Compile(text);
        FAIL() << GetParam().name << " compiled";
    } catch (const ERbwParserError& err) {
        EXPECT_EQ(err.Message, "Error: the formula is nested too deeply.") << GetParam().name;
    }
    // The refusal comes before anything is stored, as with other compile errors.
    EXPECT_EQ(e.ev.ExpressionCount(), 0);
}

// The Parentheses case goes one level past the bound and would add nothing to the tree, so the
// depth of the text is bounded as well. In the last case a flat chain sits inside too many calls:
// being a chain, it adds little depth, but it does not excuse the calls around it.
INSTANTIATE_TEST_SUITE_P(
    Formulas, TooDeepTest,
    ::testing::Values(
        DepthCase{"Calls", [] { return Repeat("Abs(", 100000) + "X" + Repeat(")", 100000); }},
        DepthCase{"Signs", [] { return Repeat("-(", 100000) + "X" + Repeat(")", 100000); }},
        DepthCase{"Parentheses", [] { return Repeat("(", kMaxFormulaDepth + 1) + "X" + Repeat(")", kMaxFormulaDepth + 1); }},
        DepthCase{"Groups", [] { return Repeat("(X + ", 3000) + "X" + Repeat(")", 3000); }},
        DepthCase{"CallsAroundAChain", [] {
            return Repeat("Abs(", kMaxFormulaDepth + 1) + Chain("X", "+", 50) + Repeat(")", kMaxFormulaDepth + 1);
        }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FormulaLength, AChainAtTheBoundCompilesAndEvaluates) {
    // The first chain subtracts 1000 fives from the first 5 and gives -4995. The second formula
    // uses the bound up exactly: one level fewer in calls, and the sign before X as the last
    // level.
    Evaluator e;
    // 1001 terms: 1000 operators, one level each.
    EXPECT_EQ(e.Run(Chain("X", "-", kMaxFormulaDepth + 1)), "an Integer " + std::to_string(5 - 5 * kMaxFormulaDepth));
    EXPECT_EQ(e.Run(Repeat("Abs(", kMaxFormulaDepth - 1) + "-X" + Repeat(")", kMaxFormulaDepth - 1)), "an Integer 5");
}

// A flat sum is a chain, not nesting: its terms build the tree down their
// left operands, which no walk of the tree follows by recursion. However
// long, it compiles, evaluates, shows its text and is freed; so do chains of
// every operator level, inside real nesting too.
TEST(FormulaLength, AFlatChainOfTwentyThousandTermsIsNoNesting) {
    const int n = 20000;
    {
        // The block ends this evaluator's life before the other chains start, so freeing the long
        // tree is part of the test.
        Evaluator e;
        std::string display;
        // The chain has n - 1 operators, and the n - 2 inner ones are shown in parentheses. With n
        // = 4 the text opens with two parentheses, has " + X)" once after the innermost pair and
        // ends in " + X".
        EXPECT_EQ(e.Run(Chain("X", "+", n), &display), "an Integer " + std::to_string(5 * n));
        // ((X + X) + X) + X ...: every inner operator in parentheses.
        EXPECT_EQ(display, Repeat("(", n - 2) + "X + X)" + Repeat(" + X)", n - 3) + " + X");
        // 20000 uses of X, but one name in the list.
        EXPECT_EQ(e.ev.Expressions(0)->UsedVariables().Count(), 1);
        EXPECT_TRUE(e.ev.Expressions(0)->DependsOn(&e.X));
        // Y is nowhere in the formula, so this answer requires a walk through the whole chain; the
        // search for X may stop early.
        EXPECT_FALSE(e.ev.Expressions(0)->DependsOn(&e.Y));
    }
    // Longer than the nesting bound is enough for the other chains.
    const int m = 3 * kMaxFormulaDepth;
    struct Case {
        std::string formula;
        std::string result;
    };
    // With a bound of 1000, m is 3000. X - 1 + X - 1 ... adds 4 per term: 12000. R less 3000
    // halves is 2.5 - 1500 = -1497.5, which the expected text builds from m / 2 - 3 and ".5". The
    // long or is true only through its last operand, so it has to be followed to the end. The
    // products give 10 - 10 * 2999 = -29980. The chain of signs sums to -15000, and the calls
    // around it make that 15000.
    const Case cases[] = {
        {Chain("X - 1", "+", m), "an Integer " + std::to_string(4 * m)},
        {"R" + Repeat(" - 0.5", m), "a Real -" + std::to_string(m / 2 - 3) + ".5"},
        {Chain("X = 5", "and", m), "a Boolean True"},
        {Chain("F", "or", m) + " or T", "a Boolean True"},
        {Chain("2 * X", "-", m), "an Integer " + std::to_string(10 - 10 * (m - 1))},
        {Chain("1", "+", n), "an Integer " + std::to_string(n)},   // folded when compiled
        // A chain two levels deep (its right operands are signs) under the
        // deepest nesting left.
        {Repeat("Abs(", kMaxFormulaDepth - 2) + Chain("-X", "+", m) + Repeat(")", kMaxFormulaDepth - 2),
         "an Integer " + std::to_string(5 * m)},
        {"Max(" + Chain("X", "+", m) + ", 1)", "an Integer " + std::to_string(5 * m)},
    };
    for (const Case& c : cases) {
        // Made anew for each case, so each long tree is also freed within the loop.
        Evaluator e;
        // The failure message shows just the first 60 characters, as the formulas run to
        // thousands.
        EXPECT_EQ(e.Run(c.formula), c.result) << c.formula.substr(0, 60);
    }
}

// Many terms side by side (a wide formula, not a deep one) compile in one
// pass per operator level: this one took minutes when every bound operator
// moved the rest of the list.
TEST(FormulaLength, AWideFormulaOfManyTermsCompiles) {
    Evaluator e;
    const int n = 40000;
    // Chain is used here with a comma as its operator, which makes 40000 arguments. Each is 5 * 2
    // + 3 = 13 and just two operators deep, so the nesting bound does not come into play.
    EXPECT_EQ(e.Run("Max(" + Chain("X * 2 + A", ",", n) + ")"), "an Integer 13");
    // The same width with a parenthesised group in each argument: 5 - 3 = 2.
    EXPECT_EQ(e.Run("Min(" + Chain("(X - A)", ",", n) + ")"), "an Integer 2");
}
