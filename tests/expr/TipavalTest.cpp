// Operators on the language's values by kind pair, the emptiness and
// equality tests of listings, display texts and picture formatting.
#include "expr/Tipaval.h"

#include <gtest/gtest.h>

#include <clocale>
#include <functional>

#include "platform/rtl/DateTime.h"

namespace {

// Null and empty are told apart before the type is asked for, as they have no value to show and
// the tests treat them differently.
std::string Typed(const Variant& v) {
    if (v.IsNull()) return "Null";
    if (v.IsEmpty()) return "Empty";
    return VarTypeAsText(v.VarType()) + ":" + v.AsString();
}

Variant Curr(double d) { return Variant(Currency::FromDouble(d)); }
Variant Day(int y, int m, int d) { return Variant::Date(EncodeDate(y, m, d)); }

using Op = std::function<Variant(const Variant&, const Variant&)>;

// An empty value gives way to the other operand, while Null makes the whole result Null. Two texts
// are joined by + but turned into numbers by -.
TEST(Values, ArithmeticByOperandClass) {
    struct Case { const char* what; Op op; Variant l, r; const char* typed; };
    // Results that overflow widen instead of wrapping: 65536 x 65536 is 4294967296 as a Double.
    // Currency keeps four decimals, so 10 / 3 is 3,3333, and stays Currency when it is the
    // dividend; 5 divided by a Currency is a Double. Dates count in days, so 7 January + 30 is 6
    // February and the difference of two dates is a plain number.
    const Case cases[] = {
        {"empty + 1", AddValues, Variant(), 1, "Integer:1"},
        {"empty + empty", AddValues, Variant(), Variant(), "Empty"},
        {"null + 1", AddValues, Null(), 1, "Null"},
        {"1 - null", SubtractValues, 1, Null(), "Null"},
        {"'5' + '3'", AddValues, "5", "3", "String:53"},
        {"'5' - '3'", SubtractValues, "5", "3", "Double:2"},
        {"int overflow", MultiplyValues, 65536, 65536, "Double:4294967296"},
        {"int64 + int", AddValues, int64_t(5000000000), 1, "Int64:5000000001"},
        {"int64 overflow", AddValues, int64_t(INT64_MAX), int64_t(1), "Double:9,22337203685478E18"},
        {"currency + currency", AddValues, Curr(1.25), Curr(0.0001), "Currency:1,2501"},
        {"currency * currency", MultiplyValues, Curr(1.5), Curr(2), "Currency:3"},
        {"currency * number", MultiplyValues, Curr(0.3333), 3, "Currency:0,9999"},
        {"currency / number", DivideValues, Curr(10), 3, "Currency:3,3333"},
        {"number / currency", DivideValues, 5, Curr(2), "Double:2,5"},
        {"date + 30", AddValues, Day(2024, 1, 7), 30, "Date:06/02/2024"},
        {"date - 7", SubtractValues, Day(2024, 1, 7), 7, "Date:31/12/2023"},
        {"date - date", SubtractValues, Day(2024, 1, 7), Day(2024, 1, 1), "Double:6"},
        {"true + true", AddValues, true, true, "Double:-2"},
        {"7 / 2", DivideValues, 7, 2, "Double:3,5"},
    };
    for (const Case& c : cases) EXPECT_EQ(Typed(c.op(c.l, c.r)), c.typed) << c.what;
}

// A nonzero number divided by zero raises EZeroDivide, zero by zero EInvalidOp. Two empty values
// are the exception: they raise EZeroDivide.
TEST(Values, DivisionByZero) {
    EXPECT_THROW(DivideValues(1, 0), EZeroDivide);
    EXPECT_THROW(DivideValues(1.5, 0.0), EZeroDivide);
    EXPECT_THROW(DivideValues(Curr(1), Curr(0)), EZeroDivide);
    EXPECT_THROW(DivideValues(Variant(), Variant()), EZeroDivide);
    EXPECT_THROW(DivideValues(0, 0), EInvalidOp);
    EXPECT_THROW(DivideValues(0.0, 0.0), EInvalidOp);
    EXPECT_THROW(AddValues(1, "abc"), EVariantError);
}

// Null means unknown here, so the result is Null unless the other side settles it: false decides
// AND and true decides OR, whichever side they are on.
TEST(Values, LogicWithBooleansNullsAndIntegers) {
    struct Case { const char* what; Op op; Variant l, r; const char* typed; };
    const Case cases[] = {
        {"null and false", AndValues, Null(), false, "Boolean:False"},
        {"false and null", AndValues, false, Null(), "Boolean:False"},
        {"null and true", AndValues, Null(), true, "Null"},
        {"null and null", AndValues, Null(), Null(), "Null"},
        {"null or true", OrValues, Null(), true, "Boolean:True"},
        {"null or false", OrValues, Null(), false, "Null"},
        {"true and 'False'", AndValues, true, "False", "Boolean:False"},
        {"true or empty", OrValues, true, Variant(), "Boolean:True"},
        {"empty and empty", AndValues, Variant(), Variant(), "Empty"},
        {"6 and 3", AndValues, 6, 3, "Integer:2"},
        {"int64 or int", OrValues, int64_t(4), 1, "Int64:5"},
    };
    for (const Case& c : cases) EXPECT_EQ(Typed(c.op(c.l, c.r)), c.typed) << c.what;
    EXPECT_EQ(Typed(NotValue(true)), "Boolean:False");
    // On numbers NOT flips the bits, which turns 0 into -1 and 5 into -6. Texts are converted
    // first, to a Boolean for "True" and to a number for "5".
    EXPECT_EQ(Typed(NotValue(0)), "Integer:-1");
    EXPECT_EQ(Typed(NotValue("5")), "Integer:-6");
    EXPECT_EQ(Typed(NotValue("True")), "Boolean:False");
    EXPECT_EQ(Typed(NegateValue("2,5")), "Double:-2,5");
    EXPECT_EQ(Typed(NegateValue(Curr(1.5))), "Currency:-1,5");
}

TEST(Values, ComparisonsCoerceDatesAndOrderNullFirst) {
    EXPECT_TRUE(CompareEqual(Day(2024, 1, 7), "07/01/2024"));
    EXPECT_TRUE(CompareLess("06/01/2024", Day(2024, 1, 7)));
    // Day 0 is 30 December 1899, so 1 January 1900 is day 2.
    EXPECT_TRUE(CompareEqual(Day(1900, 1, 1), 2));   // a number is a day count
    EXPECT_TRUE(CompareEqual(Null(), Null()));
    // Null sorts before every other value tried here, even a negative number or an empty text, and
    // equals itself.
    EXPECT_TRUE(CompareLess(Null(), -1000));
    EXPECT_TRUE(CompareGreater("", Null()));
    EXPECT_TRUE(CompareEqual(Variant(), Variant()));
    // An empty value takes the form of the other side: it equals both 0 and the empty text.
    EXPECT_TRUE(CompareEqual(Variant(), 0));
    EXPECT_TRUE(CompareEqual(Variant(), ""));
    EXPECT_TRUE(CompareLess("Z", "a"));   // code values, case-sensitive
    EXPECT_TRUE(CompareGreater("\xE1", "z"));
    EXPECT_TRUE(CompareLessOrEqual(Curr(1.5), 1.5));
    EXPECT_TRUE(CompareNotEqual(int64_t(3), 2.5));
    // An ordering against a text that is no date raises, whereas the two equality functions of the
    // next test just answer false.
    EXPECT_THROW(CompareLess(Day(2024, 1, 7), "no date"), EVariantError);
}

// The prefix form asks whether the left text begins with the right one, so swapping ABCDEF and ABC
// changes the answer. An empty right side matches only an empty left one. For values that are not
// texts both functions agree.
TEST(Values, PrefixAndExactEquality) {
    struct Case { Variant l, r; bool prefix, exact; };
    const Case cases[] = {
        {"ABCDEF", "ABC", true, false},
        {"ABC", "ABCDEF", false, false},
        {"", "", true, true},
        {"ABC", "", false, false},
        {"abc", "ABC", false, false},
        {"ABC", "ABC", true, true},
        {3, 3.0, true, true},
        {Day(2024, 1, 7), "07/01/2024", true, true},
        {Day(2024, 1, 7), "no date", false, false},
        {Null(), 1, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ValuesEqualPrefix(c.l, c.r), c.prefix) << Typed(c.l) << " = " << Typed(c.r);
        EXPECT_EQ(ValuesEqualExact(c.l, c.r), c.exact) << Typed(c.l) << " == " << Typed(c.r);
    }
}

TEST(Values, EmptinessAndDisplayText) {
    // The zero of each kind counts as empty, and so does Null.
    for (const Variant& v : {Variant(0), Variant(0.0), Variant(false), Variant(""), Variant::Date(0), Curr(0),
                             Variant(int64_t(0)), Null()})
        EXPECT_TRUE(IsEmptyValue(v)) << Typed(v);
    // An unassigned Variant does not count as empty, unlike Null, and neither does a text of one
    // blank.
    for (const Variant& v : {Variant(), Variant(1), Variant(true), Variant(" "), Day(2024, 1, 7)})
        EXPECT_FALSE(IsEmptyValue(v)) << Typed(v);
    EXPECT_TRUE(IsTextValue(""));
    EXPECT_FALSE(IsTextValue(1));
    EXPECT_EQ(ValueToDisplayText(Day(2024, 1, 7)), "07/01/24");
    EXPECT_EQ(ValueToDisplayText(2.5), "2,5");
    EXPECT_EQ(ValueToDisplayText(Null()), "");
}

// The last argument tells how to read the picture: true for digit or date pictures such as
// #,##0.00 and yyyy-mm-dd, false for those that start with a percent sign.
TEST(Values, FormatWithPictures) {
    TDateTime d = EncodeDate(2024, 1, 7);
    // A date's whole part is the day and its fraction the time, so dt - d leaves only 9:05 in the
    // table below.
    TDateTime dt = d + EncodeTime(9, 5, 0, 0);
    struct Case { const char* picture; Variant v; bool floats; const char* text; };
    // Numbers use a point for thousands and a comma for decimals: 1234 under %10n is 1.234,00 with
    // two blanks before it to fill ten columns. %d takes 7.0 because it is whole. With %s a date
    // shows its time only when it has one, and the zero date shows nothing.
    const Case cases[] = {
        {"%10n", 1234, false, "  1.234,00"},
        {"%10.0n", 1234, false, "     1.234"},
        {"%d", 42, false, "42"},
        {"%5d", 7.0, false, "    7"},
        {"%8f", 2.5, false, "    2,50"},
        {"%8.1f", Curr(2.25), false, "     2,3"},
        {"#,##0.00", 1234, true, "1.234,00"},
        {"%s", Variant::Date(0), false, ""},
        {"%xl", Variant::Date(d), false, "domingo, 7 de enero de 2024"},
        {"%s", Variant::Date(d), false, "07/01/24"},
        {"%s", Variant::Date(dt), false, "07/01/24 9:05"},
        {"%s", Variant::Date(dt - d), false, "09:05"},
        {"yyyy-mm-dd", Variant::Date(d), true, "2024-01-07"},
        {"%s", true, false, "Cierto"},
        {"%s", false, false, "Falso"},
        {"S/N", true, true, "S/N"},
        {"%hh", "0930", false, "09:30"},
        {"%-6s|", "AB", false, "AB    |"},
        {"%s", "", false, ""},
        {"%s", Null(), false, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatValue(c.picture, c.v, c.floats), c.text) << c.picture;
    EXPECT_THROW(FormatValue("%d", 2.5, false), EConvertError);
    // The safe form turns the failure just seen into an empty text.
    EXPECT_EQ(FormatValueSafe("%d", 2.5, false), "");
}

TEST(Identifiers, AssignmentRefusedExceptToVariables) {
    // Declared first, so it is destroyed after the identifiers that were given it as owner.
    TComponent owner(nullptr);
    TIdenVariable var(&owner);
    var.SetValue(5);
    EXPECT_EQ(var.GetValue().AsInteger(), 5);
    EXPECT_EQ(var.Tipus, 1);
    TIdenVerdader yes(&owner);
    TIdenFals no(&owner);
    EXPECT_EQ(yes.NomIden, "Cierto");
    EXPECT_EQ(no.NomIden, "Falso");
    EXPECT_TRUE(yes.GetValue().AsBoolean());
    EXPECT_FALSE(no.GetValue().AsBoolean());
    TIdenCamp field(&owner, "NOMBRE");
    // A field identifier that has been given no value reads as Null instead of failing.
    EXPECT_TRUE(field.GetValue().IsNull());
    struct Case { TIdentificador* ident; int code; };
    // The code tells what was refused: 41015 for a constant and 41016 for a table field.
    for (const Case& c : {Case{&yes, 41015}, Case{&field, 41016}}) {
        try {
            c.ident->SetValue(1);
            FAIL() << c.code;
        } catch (const TMathException& e) {
            EXPECT_EQ(e.Codi, c.code);
            // The error carries the identifier's name, so that the message can say which one
            // refused the value.
            EXPECT_EQ(e.NomIden, c.ident->NomIden);
        }
    }
}

}  // namespace
