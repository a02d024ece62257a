// The formula language end to end: tables of formulas with their values and
// errors, run under the C and the Spanish process locales (numbers in formulas
// are read with the program's own separators, never LC_NUMERIC).
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <memory>
#include <string>

#include "expr/Avaluador.h"
#include "expr/Funcions.h"
#include "expr/Tipaval.h"
#include "expr/aliases.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"
#include "tests/expr/RowsDataSet.h"

namespace {

// Each test gets its own evaluator and runs once per locale. Within a test the evaluator is shared
// by its formulas, so memory variables, aliases and the last error carry over from one to the
// next.
class Expression : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        // Copied into a string because the next setlocale call may overwrite the text behind the
        // returned pointer.
        saved = std::setlocale(LC_ALL, nullptr);
        // setlocale returns null and changes nothing when the locale is not installed. Without
        // this check the Spanish run would silently repeat the test under the old locale.
        ASSERT_NE(std::setlocale(LC_ALL, GetParam()), nullptr)
            << "locale " << GetParam() << " missing: scripts/setup.sh installs it";
    }
    // Locale is state of the whole process, so it has to be put back for the tests that follow.
    // GoogleTest calls this even after a fatal failure in SetUp, and saved is already filled by
    // then.
    void TearDown() override { std::setlocale(LC_ALL, saved.c_str()); }

    Variant Eval(const std::string& f) { return eval.EvaluateText(f); }
    // Type and text of a formula's value ("Boolean:True", "Double:3,5").
    std::string Typed(const std::string& f) {
        Variant v = Eval(f);
        return VarTypeAsText(v.VarType()) + ":" + v.AsString();
    }
    // Code and token of the formula's error; "no error" when it has a value.
    std::string Error(const std::string& f) {
        // Only the language's own errors become text, as in 1 / 0 giving "41006@" with an empty
        // token. Other exceptions pass through and fail the test, which keeps the two kinds apart.
        try {
            Eval(f);
        } catch (const TAvalException& e) {
            return std::to_string(e.Codi) + "@" + e.Token;
        }
        return "no error";
    }

    std::string saved;
    TAval3 eval;
};

// The names are built by hand because GoogleTest accepts only letters, digits and underscores in
// them, which the dot and hyphen of es_ES.UTF-8 would break.
INSTANTIATE_TEST_SUITE_P(Locales, Expression, ::testing::Values("C", "es_ES.UTF-8"),
                         [](const auto& info) { return std::string(info.param[0] == 'C' ? "C" : "es_ES"); });

// The value's type is part of the expectation: 4 / 2 must be "Double:2", not "Integer:2". Decimals
// show a comma although formulas write them with a point.
struct ValueCase {
    const char* formula;
    const char* typed;
};

// Division gives a Double even when exact, and an Integer sum that overflows becomes one. Cierto
// counts as -1, so 5 + Cierto is 4 and 1 < 2 < 3 compares -1 with 3, while 3 > 2 > 1 asks whether
// -1 > 1 and is false. Between integers AND and OR work on bits: 6 AND 3 is 2.
TEST_P(Expression, OperatorsPromoteAndBindAsTheLanguageSays) {
    // Some rows exist for precedence. AND binds tighter than OR, NOT tighter than =, and the
    // semicolon tighter than AND: Falso AND Cierto ; Cierto is false, where a looser semicolon
    // would return its last value, true. A single = between texts accepts a right side that begins
    // the left one, except an empty one against a text; == wants them identical.
    const ValueCase cases[] = {
        {"", "Boolean:True"},
        {"   ", "Boolean:True"},
        {"1 + 2 * 3", "Integer:7"},
        {"(1 + 2) * 3", "Integer:9"},
        {"7 / 2", "Double:3,5"},
        {"4 / 2", "Double:2"},
        {"10 - 2 - 3", "Integer:5"},
        {"100 / 10 / 2", "Double:5"},
        {"2 * -3", "Integer:-6"},
        {"- 2 + 5", "Integer:3"},
        {"-(ROUND(2.5))", "Double:-3"},
        {"2147483647 + 1", "Double:2147483648"},
        {"5 + Cierto", "Integer:4"},
        {"'5' + '3'", "String:53"},
        {"'5' * '3'", "Double:15"},
        {"5 + '3'", "Double:8"},
        {"1.5 + 1", "Double:2,5"},
        {"1.5E2", "Double:150"},
        {"2e-1", "Double:0,2"},
        {"$1F", "Integer:31"},
        {"'ABCDEF' = 'ABC'", "Boolean:True"},
        {"'ABC' = 'ABCDEF'", "Boolean:False"},
        {"'' = ''", "Boolean:True"},
        {"'ABC' = ''", "Boolean:False"},
        {"'abc' = 'ABC'", "Boolean:False"},
        {"'ABCDEF' == 'ABC'", "Boolean:False"},
        {"'ABC' == 'ABC'", "Boolean:True"},
        {"'ABC' >< 'ABD'", "Boolean:True"},
        {"'ABC' <> 'ABC'", "Boolean:False"},
        {"'B' > 'A'", "Boolean:True"},
        {"'\xE9' > 'z'", "Boolean:True"},
        {"2 <= 2.0", "Boolean:True"},
        {"NOT 1 = -2", "Boolean:True"},
        {"1 = 1 OR 1 = 2 AND 1 = 3", "Boolean:True"},
        {"1 = 1 O 1 = 2 Y 1 = 3", "Boolean:True"},
        {"Falso AND Cierto ; Cierto", "Boolean:False"},
        {"1 ; 2 ; 3", "Integer:3"},
        {"1 < 2 < 3", "Boolean:True"},
        {"3 > 2 > 1", "Boolean:False"},
        {"NO Falso", "Boolean:True"},
        {"6 AND 3", "Integer:2"},
        {"6 I 3", "Integer:2"},
        {"4 OR 1", "Integer:5"},
        {"'It''s'", "String:It's"},
        {"\"say 'hi'\"", "String:say 'hi'"},
        {"'AB'#13#10'CD'", "String:AB\r\nCD"},
        {"#65", "String:A"},
        {"#65#66", "String:AB"},
        {"'AB'#0'CD'", "String:AB"},
        {"IIF(1 = 1, 'a', 'b')", "String:a"},
        {"IIF(Falso, 1, 2)", "Integer:2"},
        {"iif(cierto, IIF(1, 2, 3), 4)", "Integer:2"},
        {"IIF(Falso, 1, IIF(0, 2, 3))", "Integer:3"},
        {"cierto and CIERTO", "Boolean:True"},
        {"Hoy - Hoy", "Double:0"},
    };
    for (const ValueCase& c : cases) {
        // Adds the formula to any failure message, since all rows share one assertion.
        SCOPED_TRACE(c.formula);
        EXPECT_EQ(Typed(c.formula), c.typed);
    }
}

struct ErrorCase {
    const char* formula;
    const char* error;   // code "@" token
};

// By the rows below, 41005 is a misplaced or missing piece, 41006 a division by zero, 41007 an
// argument of the wrong kind or range, 41010 an unknown name and 41012 a missing parenthesis.
TEST_P(Expression, SyntaxAndValueErrorsCarryTheirCodeAndToken) {
    // Tokens are compared exactly, blanks included: "41012@ ( a" and "41012@(+" differ in spacing.
    // The last row shows that an unknown name is an error even in the branch of IIF that is not
    // taken, so names are checked whether or not their value is needed.
    const ErrorCase cases[] = {
        {"1 +", "41005@"},
        {"1 2", "41005@2"},
        {"'abc", "41005@abc"},
        {"FOO + 1", "41010@FOO"},
        {"1 / 0", "41006@"},
        {"IIF(1, 2, 3)", "41007@IIF"},
        {"IIF(Cierto 2, 3)", "41005@IIF"},
        {"IIF(Cierto, 2 3)", "41005@IIF"},
        {"IIF Cierto", "41012@("},
        {"IIF(Cierto, 2, 3", "41012@)"},
        {"(1 + 2", "41012@"},
        {"PAD('A')", "41005@)"},
        {"1 != 2", "41005@!"},
        {"Hoy := 1", "41005@:="},
        {"Cierto := 1", "41005@:="},
        {"Hoy()", "41005@("},
        {"RECNO()", "41005@("},
        {"-ROUND(2.5, 0)", "41005@ROUND"},
        {"LEN 'a'", "41012@ ( a"},
        {"LEN + 1", "41012@(+"},
        {"LEN('a' 1", "41012@ ) 1"},
        {"PAD('A', 0)", "41007@"},
        {"IIF(Cierto, 1, NOEXISTE)", "41010@NOEXISTE"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.formula);
        EXPECT_EQ(Error(c.formula), c.error);
    }
}

TEST_P(Expression, ErrorsTellWhereTheyHappenedAndKeepThePreviousResult) {
    // Leaves a known result behind, so that the failure below can be shown not to replace it.
    EXPECT_EQ(Eval("41").AsInteger(), 41);
    try {
        Eval("1 +\n  FOO");
        FAIL() << "FOO is unknown";
    } catch (const TAvalException& e) {
        // Positions count from 0 over the whole formula, line break included: 1, blank, +, the
        // break and two blanks fill 0 to 5, so FOO starts at 6. Lines count from 1.
        EXPECT_EQ(e.Posicio, 6);
        EXPECT_EQ(e.Linia, 2);
        EXPECT_EQ(e.Message, ExprOwnText(41010) + "FOO");
    }
    // The evaluator keeps the same code, position and line as the exception, for callers that look
    // after the failure.
    EXPECT_EQ(eval.UltimCodi, 41010);
    EXPECT_EQ(eval.UltimaPosicio, 6);
    EXPECT_EQ(eval.UltimaLinia, 2);
    EXPECT_EQ(eval.Resultat.AsInteger(), 41);
    try {
        Eval("PAD('A', 0)");
        FAIL();
    } catch (const TAvalException& e) {
        // The token of this error is empty, as the error table shows, so the function's name
        // reaches the user through the message.
        EXPECT_EQ(e.Message, ExprOwnText(41007) + " 'PAD'");
    }
    // Failures of other kinds pass unchanged and are recorded as 41005.
    EXPECT_THROW(Eval("1 + [NOMBRE"), Exception);
    EXPECT_EQ(eval.UltimCodi, 41005);
    // Zero by zero is not reported as 41006, unlike 1 / 0: it raises EInvalidOp. Mod works on
    // integers and raises EDivByZero for a zero divisor.
    EXPECT_THROW(Eval("0 / 0"), EInvalidOp);
    EXPECT_THROW(Eval("Mod(7, 0)"), EDivByZero);
}

TEST_P(Expression, MemoryVariablesTakeAssignmentsAndShareNestedEvaluations) {
    DefineMemVariable(eval, "total", 1);
    EXPECT_EQ(Eval("M.TOTAL := M.TOTAL + 1").AsInteger(), 2);
    // The prefix M. is optional, and the variable's own name is matched without regard to case.
    EXPECT_EQ(Eval("total := total + 1").AsInteger(), 3);
    EXPECT_EQ(Eval("M.total").AsInteger(), 3);
    EXPECT_EQ(Error("m.total"), "41010@m.total");   // only a capital M names memory variables
    // TOTAL is already taken by total, because names that differ only in case are the same
    // variable.
    EXPECT_THROW(DefineMemVariable(eval, "TOTAL", 0), Exception);
    DefineMemVariable(eval, "A", 0);
    DefineMemVariable(eval, "B", 0);
    // An assignment has the assigned value as its result and groups from the right: B gets 5, then
    // A gets that 5, which makes the sum 10.
    EXPECT_EQ(Eval("M.A := M.B := 5").AsInteger(), 5);
    EXPECT_EQ(Eval("M.A + M.B").AsInteger(), 10);
    // Only the branch taken is computed.
    DefineMemVariable(eval, "X", 0);
    // Computing both branches would divide by zero here, since X is 0.
    EXPECT_EQ(Eval("IIF(M.X = 0, 0, 10 / M.X)").AsInteger(), 0);
    EXPECT_EQ(Eval("IIF(Cierto, 1, M.A := 99)").AsInteger(), 1);
    EXPECT_EQ(Eval("IIF(Falso, M.B := 99, 2)").AsInteger(), 2);
    // Still 5 + 5: a single 99 stored by either skipped branch would make it 104.
    EXPECT_EQ(Eval("M.A + M.B").AsInteger(), 10);
}

// Evaluates its text argument in the same evaluator while it is busy.
class TIdenOtra : public TIdenFuncio {
public:
    explicit TIdenOtra(TAval3* owner) : TIdenFuncio(owner), eval_(owner) {
        NomIden = "OTRA";
        MaxParams = 1;
    }
    TValor GetValue() override {
        // A formula cannot be replaced while it is being computed, yet the nested EvaluateText
        // that follows is allowed.
        EXPECT_THROW(eval_->SetFormula("1"), Exception);
        return eval_->EvaluateText(Params[0].AsString());
    }

private:
    // Not owned: it is the same evaluator that was passed as owner.
    TAval3* eval_;
};

TEST_P(Expression, AFormulaMayEvaluateAnotherWhileItRuns) {
    eval.AddIdentifier("OTRA", new TIdenOtra(&eval));
    DefineMemVariable(eval, "N", 20);
    // The inner formula sees the same memory variables: 20 + 1 = 21, and the outer one then
    // doubles it to 42.
    EXPECT_EQ(Eval("OTRA('M.N + 1') * 2").AsInteger(), 42);
    // Operands are computed from left to right. The inner formula sets N to 5 and returns 5, then
    // M.N is read as 5; reading it first would give 25.
    EXPECT_EQ(Eval("OTRA('M.N := 5') + M.N").AsInteger(), 10);
    // After the nested evaluation, Formula holds the outer text again, not the inner one.
    EXPECT_EQ(eval.Formula, "OTRA('M.N := 5') + M.N");
}

// A literal of 300 characters keeps its first 255 and raises no error.
TEST_P(Expression, LiteralsLongerThanATokenAreCut) {
    std::string f = "'" + std::string(300, 'x') + "'";
    EXPECT_EQ(Eval(f).AsString().size(), 255u);
}

// Positions in texts count from 1, and AT returns 0 when nothing is found. Days of the week run
// from Sunday as 1 to Saturday as 7. Mod takes the sign of the dividend, dates are read day first,
// and UPPER also drops accents.
TEST_P(Expression, BuiltInFunctionsComputeFromTheirArguments) {
    // The Round rows match adding a half and cutting the rest: 2.5 + 0.5 gives 3, -2.5 + 0.5 gives
    // -2, and -2.6 + 0.5 = -2.1 also gives -2. Str pads on the left up to its width and keeps the
    // first characters of a longer number, so 12345 in 3 columns is 123.
    const ValueCase cases[] = {
        {"PAD('AB', 5)", "String:AB   "},
        {"PADL('AB', 5, '0')", "String:000AB"},
        {"PAD('ABCDEF', 3)", "String:ABC"},
        {"PAD('A', 4, 'xy')", "String:Axyxy"},
        {"Round(2.346, 2)", "Double:2,35"},
        {"Round(2.5)", "Double:3"},
        {"Round(-2.5)", "Double:-2"},
        {"Round(-2.6)", "Double:-2"},
        {"Round(1.005, 2)", "Double:1"},
        {"Round(2.25, '1')", "Double:2,3"},
        {"Mod(7, 3)", "Integer:1"},
        {"Mod(-7, 3)", "Integer:-1"},
        {"Mod(7.0, 2)", "Integer:1"},
        {"Left('ABCDEF', 2.9)", "String:AB"},
        {"Left('ABC', 0)", "String:"},
        {"Right('ABC', 5)", "String:ABC"},
        {"Right('ABCDE', 2)", "String:DE"},
        {"Substr('ABCDEF', 2, 3)", "String:BCD"},
        {"Substr('ABC', 5, 1)", "String:"},
        {"Substr('ABCDEF', 3)", "String:CDEF"},
        {"AT('B', 'ABCB')", "Integer:2"},
        {"RAT('B', 'ABCB')", "Integer:4"},
        {"AT('', 'ABC')", "Integer:0"},
        {"RAT('', 'ABC')", "Integer:4"},
        {"AT('b', 'ABC')", "Integer:0"},
        {"DTOS(CTOD('07/01/2024'))", "String:20240107"},
        {"DTOS(0)", "String:"},
        {"DTOC(CTOD('7/1/24'))", "String:07/01/24"},
        {"DTOC(0)", "String:"},
        {"DTOS(CTOD(''))", "String:"},
        {"DTOS(CTOD(' / / '))", "String:"},
        {"DAYOFWEEK('20240107')", "Integer:1"},
        {"DAYOFWEEK('20240113')", "Integer:7"},
        {"Str(5)", "String:5"},
        {"Str(5, 4)", "String:   5"},
        {"Str(12345, 3)", "String:123"},
        {"Str(1.5)", "String:1,5"},
        {"CHR(65)", "String:A"},
        {"CHR(300)", "String:"},
        {"Val('1,5')", "Double:1,5"},
        {"Val('x')", "Double:0"},
        {"LEN('abc')", "Integer:3"},
        {"TRIM('  a  ')", "String:  a"},
        {"LTRIM('  a  ')", "String:a  "},
        {"ALLTRIM('  a  ')", "String:a"},
        {"STRTRAN('a-b-c', '-', '+')", "String:a+b+c"},
        {"Month(CTOD('07/01/2024'))", "Integer:1"},
        {"Year(CTOD('07/01/2024'))", "Integer:2024"},
        {"Day(CTOD('07/01/2024'))", "Integer:7"},
        {"Mes(CTOD('07/01/2024'))", "String:enero"},
        {"DIA_SEMANA(CTOD('07/01/2024'))", "String:domingo"},
        {"UPPER('canci\xF3n')", "String:CANCION"},
        {"UPPER(5)", "String:5"},
        {"LOWER('ABC')", "String:abc"},
        {"Int(2.7)", "Double:2"},
        {"Int(-2.7)", "Double:-2"},
        {"ABS(-3)", "Double:3"},
        {"Sqrt(9)", "Double:3"},
        {"Sqrt(2.25)", "Double:1,5"},
        {"Year(Hoy) > 2000", "Boolean:True"},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.formula);
        EXPECT_EQ(Typed(c.formula), c.typed);
    }
    // An argument of the wrong type, out of range or with decimals where a whole number is needed
    // gives 41007 with an empty token. The last row is the counterexample: a function's value is a
    // valid argument for another.
    const ErrorCase errors[] = {
        {"PAD('A', 0)", "41007@"},
        {"Round(2.3, 1.5)", "41007@"},
        {"Mod(7.5, 2)", "41007@"},
        {"Right('ABC', 0)", "41007@"},
        {"Substr('ABC', 0, 2)", "41007@"},
        {"DTOS('2020')", "41007@"},
        {"DTOS(5)", "41007@"},
        {"Str('5')", "41007@"},
        {"CHR('A')", "41007@"},
        {"Month('x')", "41007@"},
        {"LEN(5)", "41007@"},
        {"Sqrt(Round(1))", "no error"},
    };
    for (const ErrorCase& c : errors) {
        SCOPED_TRACE(c.formula);
        EXPECT_EQ(Error(c.formula), c.error);
    }
    // Eight digits have the right form for a date, but month 13 does not exist, so the conversion
    // itself fails with its own exception instead of 41007.
    EXPECT_THROW(Eval("DAYOFWEEK('20241345')"), EConvertError);
    EXPECT_THROW(Eval("CANT_LETRAS(1, 1)"), Exception);
    // A text that is no date reads as now.
    double now = Now();
    // The clock is read just before the formula runs, so the two moments differ slightly; 1/1440
    // of a day allows one minute.
    EXPECT_NEAR(Eval("CTOD('mañana')").AsDouble(), now, 1.0 / 1440);
    EXPECT_EQ(Eval("Hoy").AsDouble(), Date());
}

TEST_P(Expression, TableFunctionsAndBracketedNames) {
    // The column names are chosen for trouble: one contains a blank and needs brackets, and
    // another, NO, is also the language's word for negation.
    TRowsDataSet cli(nullptr, {{"NOMBRE CLIENTE", ftString, 20}, {"NIF", ftString, 9}, {"NO", ftInteger}},
                     {{"ANA", "", 4}, {"BEA", "123", 5}});
    cli.Open();
    TLlistaAliases aliases;
    aliases.AddAlias("CLI", &cli, true);
    aliases.AddAlias("VACIA", nullptr, true);
    eval.SetLlistaAliases(&aliases);
    EXPECT_EQ(Eval("[NOMBRE CLIENTE]").AsString(), "ANA");
    // Without a listing run, RECNO is the record number of the aliased table.
    EXPECT_EQ(Eval("RECNO").AsInteger(), 1);
    // An empty text counts as null here, though the stored value is not Null.
    EXPECT_EQ(Typed("ES_NULO('NIF')"), "Boolean:True");
    EXPECT_EQ(Typed("ES_NULO('CLI.NIF')"), "Boolean:True");
    // An unknown alias makes ES_NULO false but EOF true; EOF is true as well for an alias that has
    // no dataset.
    EXPECT_EQ(Typed("ES_NULO('OTRA.NIF')"), "Boolean:False");
    EXPECT_EQ(Typed("EOF('cli')"), "Boolean:False");
    EXPECT_EQ(Typed("EOF('VACIA')"), "Boolean:True");
    EXPECT_EQ(Typed("EOF('NINGUNA')"), "Boolean:True");
    EXPECT_EQ(Eval("CLI.NO").AsInteger(), 4);   // a field named like a keyword needs its alias
    EXPECT_NE(Error("NO"), "no error");
    cli.Next();
    EXPECT_EQ(Eval("RECNO").AsInteger(), 2);
    EXPECT_EQ(Typed("ES_NULO('NIF')"), "Boolean:False");
    // The second step goes past the last of the two rows, which is what sets the end of the table.
    cli.Next();
    EXPECT_EQ(Typed("EOF('CLI')"), "Boolean:True");
    EXPECT_THROW(Eval("[NOMBRE"), Exception);
    // From here on names with a dot are refused, so fields can no longer be qualified by alias.
    // The bracketed name at the end has no dot and still evaluates.
    eval.NoAcceptaPunt = true;
    try {
        Eval("CLI.NIF");
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, "En esta expresi\xF3n no se acepta el caracter \".\"");
    }
    EXPECT_EQ(Eval("[NOMBRE CLIENTE]").AsString(), "");   // at the end of the table
}

}  // namespace
