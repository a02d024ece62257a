/*
 * Checks which type a Variant takes from its constructor, how it converts to other types, how two
 * variants compare, and how Format uses them as typed arguments. Conversions follow one pattern: a
 * value that fits is converted, and one that does not raises EVariantError. Null and Empty are
 * kept strictly apart, since Empty reads as a neutral value while Null refuses the As conversions
 * tested here. Formatting is stricter than conversion, because an argument of the wrong type
 * raises EConvertError instead of being converted.
 */
#include <gtest/gtest.h>

#include "platform/rtl/Variant.h"
#include "tests/platform/rtl/CaseNames.h"

namespace {

// A string literal needs its own constructor: in C++ a char pointer converts to bool in preference
// to std::string, so Variant("x") could otherwise become varBoolean. For 7u only the value is
// checked, which leaves its stored type open.
TEST(VariantTypes, ConstructorsPickTheirType) {
    EXPECT_EQ(Variant().VarType(), varEmpty);
    EXPECT_EQ(Null().VarType(), varNull);
    EXPECT_EQ(Variant(true).VarType(), varBoolean);
    EXPECT_EQ(Variant(5).VarType(), varInteger);
    EXPECT_EQ(Variant(int64_t(5)).VarType(), varInt64);
    EXPECT_EQ(Variant(2.5).VarType(), varDouble);
    EXPECT_EQ(Variant(Currency::FromRaw(1)).VarType(), varCurrency);
    EXPECT_EQ(Variant("x").VarType(), varString);
    EXPECT_EQ(Variant(std::string("x")).VarType(), varString);
    EXPECT_EQ(Variant::Date(1).VarType(), varDate);
    EXPECT_EQ(Variant(size_t(7)).VarType(), varInt64);
    EXPECT_EQ(Variant(7LL).VarType(), varInt64);
    EXPECT_EQ(Variant(7u).AsInteger(), 7);
    EXPECT_EQ(Variant(1.5f).VarType(), varSingle);
    EXPECT_TRUE(VarIsNull(Null()));
    EXPECT_TRUE(VarIsEmpty(Unassigned()));
    EXPECT_TRUE(VarIsClear(Variant()));
}

// VarToStr is the lenient way to read a field that may be Null, whereas AsString raises like the
// numeric conversions.
TEST(VariantConversions, NullConvertsOnlyToTextThroughVarToStr) {
    Variant n = Null();
    EXPECT_EQ(VarToStr(n), "");
    try {
        n.AsInteger();
        FAIL();
    } catch (const EVariantError& e) {
        EXPECT_EQ(e.Message, "Could not convert variant of type (Null) into type (Integer)");
    }
    EXPECT_THROW(n.AsString(), EVariantError);
    EXPECT_THROW(n.AsDouble(), EVariantError);
    EXPECT_THROW(n.AsBoolean(), EVariantError);
    EXPECT_THROW(n.AsDate(), EVariantError);
    EXPECT_THROW(n.AsCurrency(), EVariantError);
}

TEST(VariantConversions, EmptyReadsAsZeroEmptyTextAndFalse) {
    Variant e;
    EXPECT_EQ(e.AsInteger(), 0);
    EXPECT_EQ(e.AsString(), "");
    EXPECT_FALSE(e.AsBoolean());
    EXPECT_EQ(e.AsDouble(), 0);
}

struct ToStringCase { Variant v; const char* text; };
void PrintTo(const ToStringCase& c, std::ostream* os) { PrintCaseName(os, c.text); }
class VariantToStringTest : public ::testing::TestWithParam<ToStringCase> {};

TEST_P(VariantToStringTest, WritesValuesWithTheSettings) {
    EXPECT_EQ(GetParam().v.AsString(), GetParam().text);
}
// Currency holds ten-thousandths, so raw 125000 is 12,5. A date without a fraction prints no time,
// while 36526.5 adds noon.
INSTANTIATE_TEST_SUITE_P(Variant, VariantToStringTest, ::testing::Values(
    ToStringCase{Variant(42), "42"}, ToStringCase{Variant(2.5), "2,5"},
    ToStringCase{Variant(true), "True"}, ToStringCase{Variant(false), "False"},
    ToStringCase{Variant(Currency::FromRaw(125000)), "12,5"},
    ToStringCase{Variant::Date(36526), "01/01/2000"},
    ToStringCase{Variant::Date(36526.5), "01/01/2000 12:00:00"},
    ToStringCase{Variant("t\xE9"), "t\xE9"}));

// Ties go to the even neighbour whatever the source type, so 2.5 as a double, as the text "2,5" or
// as currency gives 2, and 3.5 gives 4. True becomes -1, not 1, as an integer.
TEST(VariantConversions, NumbersFromTextAndRoundingToIntegers) {
    EXPECT_EQ(Variant("12").AsInteger(), 12);
    EXPECT_DOUBLE_EQ(Variant("1,25").AsDouble(), 1.25);
    EXPECT_EQ(Variant(2.5).AsInteger(), 2);     // half to even
    EXPECT_EQ(Variant(3.5).AsInteger(), 4);
    EXPECT_EQ(Variant(-2.5).AsInt64(), -2);
    EXPECT_EQ(Variant("2,5").AsInteger(), 2);
    EXPECT_EQ(Variant(Currency::FromRaw(25000)).AsInteger(), 2);
    EXPECT_EQ(Variant(true).AsInteger(), -1);
    EXPECT_EQ(Variant("1,5").AsCurrency().Raw, 15000);
    EXPECT_EQ(Variant(0.1).AsCurrency().Raw, 1000);
    EXPECT_TRUE(Variant("true").AsBoolean());
    EXPECT_FALSE(Variant("0").AsBoolean());
    EXPECT_DOUBLE_EQ(Variant("01/01/2000").AsDate(), 36526);
}

// The message names the source and target types, not the text. Numbers outside the target range
// raise too: 1 << 40 does not fit 32 bits and 1e300 does not fit 64.
TEST(VariantConversions, TextThatIsNoNumberRaisesWithBothTypeNames) {
    try {
        Variant("abc").AsInteger();
        FAIL();
    } catch (const EVariantError& e) {
        EXPECT_EQ(e.Message, "Could not convert variant of type (String) into type (Integer)");
    }
    EXPECT_THROW(Variant("abc").AsDouble(), EVariantError);
    EXPECT_THROW(Variant("maybe").AsBoolean(), EVariantError);
    EXPECT_THROW(Variant(int64_t(1) << 40).AsInteger(), EVariantError);
    EXPECT_THROW(Variant(1e300).AsInt64(), EVariantError);
}

struct EqualCase { Variant a; Variant b; bool equal; };
// VarToStr is needed here because AsString would raise on the Null cases.
void PrintTo(const EqualCase& c, std::ostream* os) { PrintCaseName(os, VarTypeAsText(c.a.VarType()) + "_" + VarToStr(c.a) + "_" + VarTypeAsText(c.b.VarType()) + "_" + VarToStr(c.b)); }
class VariantEqualityTest : public ::testing::TestWithParam<EqualCase> {};

// Each pair is compared in both orders, so equality must not depend on which side gets converted.
// Null equals only Null, not even Empty. A number against text that is no number is simply unequal
// and does not raise.
TEST_P(VariantEqualityTest, ComparesByValueAcrossTypes) {
    const auto& c = GetParam();
    EXPECT_EQ(c.a == c.b, c.equal);
    EXPECT_EQ(c.b == c.a, c.equal);
    EXPECT_EQ(c.a != c.b, !c.equal);
}
INSTANTIATE_TEST_SUITE_P(Variant, VariantEqualityTest, ::testing::Values(
    EqualCase{Null(), Null(), true}, EqualCase{Null(), Variant(0), false},
    EqualCase{Null(), Variant(""), false}, EqualCase{Null(), Variant(), false},
    EqualCase{Variant(), Variant(0), true}, EqualCase{Variant(), Variant(""), true},
    EqualCase{Variant(1), Variant(int64_t(1)), true}, EqualCase{Variant(1), Variant(1.0), true},
    EqualCase{Variant(1), Variant("1"), true}, EqualCase{Variant(1), Variant("x"), false},
    EqualCase{Variant("a"), Variant("A"), false}, EqualCase{Variant("a"), Variant("a"), true},
    EqualCase{Variant(Currency::FromRaw(15000)), Variant(1.5), true},
    EqualCase{Variant(true), Variant(-1), true}, EqualCase{Variant(2.5), Variant(2.6), false}));

}  // namespace

namespace {

struct PercentCase { const char* format; std::vector<Variant> args; const char* expected; };
void PrintTo(const PercentCase& c, std::ostream* os) { PrintCaseName(os, c.format); }
class PercentFormatTest : public ::testing::TestWithParam<PercentCase> {};

TEST_P(PercentFormatTest, FormatsTypedArguments) {
    const auto& c = GetParam();
    EXPECT_EQ(Format(std::string(c.format), c.args), c.expected) << c.format;
}
INSTANTIATE_TEST_SUITE_P(Variant, PercentFormatTest, ::testing::Values(
    PercentCase{"%d de %s", {Variant(3), Variant("diez")}, "3 de diez"},
    PercentCase{"[%5d|%-5d|%.3d]", {Variant(42), Variant(42), Variant(-7)}, "[   42|42   |-007]"},
    PercentCase{"%x %.4X %p", {Variant(255), Variant(10), Variant(-1)}, "FF 000A FFFFFFFF"},
    PercentCase{"%f %.0f %.3f", {Variant(2.5), Variant(2.5), Variant(-0.0004)}, "2,50 3 0,000"},
    PercentCase{"%n", {Variant(1234567.891)}, "1.234.567,89"},
    PercentCase{"%m", {Variant(-1234.5)}, "-1.234,50 \x80"},
    PercentCase{"%.1m", {Variant(Currency::FromRaw(12345))}, "1,2 \x80"},
    PercentCase{"%e", {Variant(1234.5)}, "1,23450000000000E+003"},
    PercentCase{"%g|%g", {Variant(0.5), Variant(1e20)}, "0,5|1E20"},
    PercentCase{"%.3s|%8s|%-4s|", {Variant("abcdef"), Variant("x"), Variant("y")}, "abc|       x|y   |"},
    PercentCase{"%*d|%-*.*f", {Variant(4), Variant(7), Variant(6), Variant(1), Variant(1.25)}, "   7|1,3   "},
    PercentCase{"%1:s %0:s %s", {Variant("a"), Variant("b")}, "b a b"},
    PercentCase{"100%%", {}, "100%"}));

struct BadPercentCase { const char* format; std::vector<Variant> args; };
// The argument types go into the name because "%d" and "%s" each occur twice with the same format
// text.
void PrintTo(const BadPercentCase& c, std::ostream* os) {
    std::string name = c.format;
    for (const Variant& a : c.args) name += "_" + VarTypeAsText(a.VarType());
    PrintCaseName(os, name);
}
class BadPercentFormatTest : public ::testing::TestWithParam<BadPercentCase> {};

// The message quotes the whole format, not just the failing part. A missing argument, a wrong
// type, an unknown letter and a lone % at the end are all reported alike. Even an integer for %s
// is refused, although AsString could convert it.
TEST_P(BadPercentFormatTest, MismatchedOrMissingArgumentsRaise) {
    const auto& c = GetParam();
    try {
        Format(std::string(c.format), c.args);
        FAIL() << c.format;
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message, std::string("Format '") + c.format + "' invalid or incompatible with argument");
    }
}
INSTANTIATE_TEST_SUITE_P(Variant, BadPercentFormatTest, ::testing::Values(
    BadPercentCase{"%d", {Variant(2.5)}}, BadPercentCase{"%d", {}},
    BadPercentCase{"%f", {Variant("x")}}, BadPercentCase{"%s", {Variant(1)}},
    BadPercentCase{"%s", {Null()}}, BadPercentCase{"%q", {Variant(1)}},
    BadPercentCase{"abc %", {Variant(1)}}));

}  // namespace
