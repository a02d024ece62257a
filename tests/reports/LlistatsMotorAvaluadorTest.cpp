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
        counted->SetFoldable(false);
        counted->SetBooleanCode([this](const TRbwArgs&) { ++calls; return true; });
        ev.RegisterFunction(std::move(counted));
    }

    // "type value" of the formula after one evaluation, with its display text.
    std::string Run(const std::string& formula, std::string* display = nullptr) {
        std::string text = formula;
        int n = ev.Compile(text);
        if (display) *display = text;
        ev.Avalua(n);
        TExpression* e = ev.Expressions(n);
        return DataTypeName(e->ResultType()) + " " + e->ValueText();
    }

    tLLAvaluador ev;
    TCustomValue X{"X", rdtInteger}, Y{"Y", rdtInteger}, A{"A", rdtInteger}, N{"N", rdtInteger};
    TCustomValue R{"R", rdtDouble}, S{"S", rdtString}, F{"F", rdtBoolean}, T{"T", rdtBoolean};
    int calls = 0;
};

struct FormulaCase {
    const char* formula;
    const char* display;
    const char* result;   // DataTypeName and ValueText
};

class FormulaTest : public ::testing::TestWithParam<FormulaCase> {};

TEST_P(FormulaTest, CompilesDisplaysAndEvaluates) {
    Evaluator e;
    std::string display;
    EXPECT_EQ(e.Run(GetParam().formula, &display), GetParam().result) << GetParam().formula;
    EXPECT_EQ(display, GetParam().display) << GetParam().formula;
}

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
        FormulaCase{"X * 1.5", "X * 1.5", "a Real 7.5"},
        FormulaCase{"R + 1", "R + 1.", "a Real 3.5"},
        FormulaCase{"X = 5 AND S = 'abc'", "(X = 5) and (S = 'abc')", "a Boolean True"},
        FormulaCase{"X <> 5 OR Y <= 0", "(X <> 5) or (Y <= 0)", "a Boolean True"},
        FormulaCase{"X >= 6 or not T", "(X >= 6) or not T", "a Boolean False"}));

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

struct ErrorCase {
    const char* formula;
    const char* message;
};

class CompileErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(CompileErrorTest, RaisesTheMessageAndStoresNothing) {
    Evaluator e;
    std::string text = GetParam().formula;
    try {
        e.ev.Compile(text);
        FAIL() << "no error for " << GetParam().formula;
    } catch (const ERbwParserError& err) {
        EXPECT_EQ(err.Message, GetParam().message) << GetParam().formula;
    }
    EXPECT_EQ(e.ev.ExpressionCount(), 0);
}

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
        ErrorCase{"-X", "Error in parsing the \"-\" operator.  Check to make sure that all the variables in the "
                        "formula have been defined."},
        ErrorCase{"X (1)", "Error: \"X\" is not a function and can not be followed by (1)."},
        ErrorCase{"(1, 2)", "Error: the values in (1, 2) follow no function name."},
        ErrorCase{"X Y", "Parsing Error; Check that no function or variable names have been misspelled."},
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
    int n = e.ev.Compile(text);
    try {
        e.ev.Avalua(n);
        FAIL() << "no error for " << GetParam().formula;
    } catch (const Exception& err) {
        EXPECT_EQ(err.Message, GetParam().message) << GetParam().formula;
    }
}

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

// ---- evaluation order ------------------------------------------------------

TEST(Evaluation, IifNeverEvaluatesTheBranchNotTaken) {
    Evaluator e;
    EXPECT_EQ(e.Run("Iif(X > 0, 1, 1 div Y)"), "an Integer 1");
    e.X.SetInteger(-1);
    EXPECT_THROW(e.Run("Iif(X > 0, 1, 1 div Y)"), EDivByZero);
}

TEST(Evaluation, AndOrStopAtTheFirstDecidingOperand) {
    Evaluator e;
    e.Run("F and COUNTED()");
    e.Run("T or COUNTED()");
    EXPECT_EQ(e.calls, 0);
    EXPECT_EQ(e.Run("T and COUNTED()"), "a Boolean True");
    EXPECT_EQ(e.Run("F or COUNTED()"), "a Boolean True");
    EXPECT_EQ(e.calls, 2);
}

TEST(Evaluation, VariablesAreReadAtEveryEvaluation) {
    Evaluator e;
    std::string text = "S + '!'";
    int n = e.ev.Compile(text);
    e.ev.Avalua(n);
    EXPECT_EQ(e.ev.Resultat(n).AsString(), "abc!");
    e.S.SetString("a much longer text than before");
    e.ev.Avalua(n);
    EXPECT_EQ(e.ev.Resultat(n).AsString(), "a much longer text than before!");
}

TEST(Evaluation, AFailedEvaluationKeepsThePreviousValue) {
    Evaluator e;
    std::string text = "X div Y";
    int n = e.ev.Compile(text);
    e.Y.SetInteger(2);
    e.ev.Avalua(n);
    e.Y.SetInteger(0);
    EXPECT_THROW(e.ev.Avalua(n), EDivByZero);
    EXPECT_EQ(e.ev.Resultat(n).AsInteger(), 2);
}

TEST(Evaluation, UnfoldableFunctionIsCalledAtEveryEvaluation) {
    Evaluator e;
    std::string text = "COUNTED()";
    int n = e.ev.Compile(text);
    e.ev.Avalua(n);
    e.ev.Avalua(n);
    EXPECT_EQ(e.calls, 2);
}

// ---- the numbered list of formulas -----------------------------------------

TEST(CompiledFormulas, SameTextSameNumber) {
    Evaluator e;
    std::string a = "IIF(X > 0,1,2)";
    std::string b = "iif(x > 0,1,2)";
    int na = e.ev.Compile(a);
    EXPECT_EQ(e.ev.Compile(b), na);
    std::string again = "IIF(X > 0,1,2)";
    EXPECT_EQ(e.ev.Compile(again), na);
    EXPECT_EQ(again, "Iif((X > 0), 1, 2)");   // operators inside calls keep their parentheses
    EXPECT_EQ(e.ev.ExpressionCount(), 1);
}

TEST(CompiledFormulas, QuotedCaseMakesDifferentFormulas) {
    Evaluator e;
    std::string a = "'a'", b = "'A'";
    EXPECT_NE(e.ev.Compile(a), e.ev.Compile(b));
    EXPECT_EQ(e.ev.ExpressionCount(), 2);
}

TEST(CompiledFormulas, FoldedFormulaIsStoredUnderItsValue) {
    Evaluator e;
    std::string a = "1 + 2", b = "3";
    int n = e.ev.Compile(a);
    EXPECT_EQ(a, "3");
    EXPECT_EQ(e.ev.Compile(b), n);
    EXPECT_FALSE(e.ev.Expressions(n)->HasCode());
}

TEST(CompiledFormulas, MaxWithAndWithoutParenthesesIsOneFormula) {
    Evaluator e;
    std::string a = "Max(X, 2, 3)", b = "Max X, 2, 3";
    EXPECT_EQ(e.ev.Compile(a), e.ev.Compile(b));
}

TEST(CompiledFormulas, FailureLeavesTheListUnchanged) {
    Evaluator e;
    std::string ok = "X + 1", bad = "X + 'a'";
    e.ev.Compile(ok);
    EXPECT_THROW(e.ev.Compile(bad), ERbwParserError);
    EXPECT_EQ(e.ev.ExpressionCount(), 1);
}

TEST(CompiledFormulas, WrongNumbersRaiseTheEvaluatorsTexts) {
    Evaluator e;
    std::string t = "X";
    e.ev.Compile(t);
    auto message = [](auto&& call) {
        try { call(); } catch (const Exception& err) { return err.Message; }
        return std::string("no error");
    };
    EXPECT_EQ(message([&] { e.ev.Avalua(-1); }), "tLLAvaluador.Avalua N\xBA" "Expresi\xF3n incorrecta : -1");
    EXPECT_EQ(message([&] { e.ev.Avalua(1); }), "tLLAvaluador.Avalua N\xBA" "Expresi\xF3n incorrecta : 1");
    EXPECT_EQ(message([&] { e.ev.Resultat(1); }), "tLLAvaluador.Resultat N\xBA" "Expresi\xF3n incorrecta : 1");
}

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
    f->Record.ArgumentTypes = {rdtString, rdtDouble};
    f->SetExtraArgumentCount(1);
    f->SetFoldable(false);
    f->SetStringCode([](const TRbwArgs& a) {
        return a[0]->AsString() + (a[1] ? "/" + FloatToPointText(a[1]->AsReal()) : std::string());
    });
    e.ev.RegisterFunction(std::move(f));
    EXPECT_EQ(e.Run("IMPORTE('x', X)"), "a String 'x/5'");
    EXPECT_EQ(e.Run("IMPORTE('x')"), "a String 'x'");
    auto message = [&](const std::string& formula) {
        std::string t = formula;
        try { e.ev.Compile(t); } catch (const ERbwParserError& err) { return err.Message; }
        return std::string("no error");
    };
    EXPECT_EQ(message("IMPORTE('x', 1, 2)"), "Error: the IMPORTE function requires at most 2 arguments but 3 were supplied.");
    EXPECT_EQ(message("IMPORTE()"), "Error: the IMPORTE function requires between 1 and 2 arguments but none were supplied.");
    EXPECT_EQ(message("IMPORTE(1)"), "Error in argument number 1 of IMPORTE (1); Error: an Integer can not be assigned "
                                     "to a String variable.");
    EXPECT_EQ(message("IMPORTE"), "Error: the IMPORTE function requires 1 arguments but none were supplied.");
}

TEST(Tree, UsedVariablesAndDependsOn) {
    Evaluator e;
    std::string t = "x + Max(A, x, 2.5) > R";
    int n = e.ev.Compile(t);
    TStringList& used = e.ev.Expressions(n)->UsedVariables();
    EXPECT_EQ(used.CommaText(), "A,R,X");
    EXPECT_TRUE(e.ev.Expressions(n)->DependsOn(&e.A));
    EXPECT_FALSE(e.ev.Expressions(n)->DependsOn(&e.Y));
}

}  // namespace
