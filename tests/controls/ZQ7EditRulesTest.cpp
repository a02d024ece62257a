/*
 * Checks the text rules of the typed edit field without creating a control: they run as plain
 * functions on strings, or on a TZQ7EditBuffer that holds a text, a caret and a selection. Tables
 * of cases feed parameterised tests, so a new rule is usually a new row. The subaccount test also
 * depends on the shared ZQ7GLOB->ProgramName, which it sets before the call and clears afterwards.
 */
#include <gtest/gtest.h>

#include "controls/windows/ZQ7Edit.h"

namespace {

// Rows with group and pad both true ask for the display form, rows with both false for the stored
// form. A maxLength of 0 means no width limit.
struct NumCase { TZQ7TipusEdit kind; const char* text; int maxLength; int decimals; bool group; bool pad; const char* expected; };
class FormatNumericTextTest : public ::testing::TestWithParam<NumCase> {};

TEST_P(FormatNumericTextTest, GivesDisplayAndStoredForms) {
    const NumCase& c = GetParam();
    EXPECT_EQ(FormatNumericText(c.kind, c.text, c.maxLength, c.decimals, c.group, c.pad), c.expected) << c.text;
}
// With width 8 and 2 decimals, the comma and decimals take 3 places and leave 5 for the whole
// part. "123456" comes back without padding, since "123456,00" would need 9. Zero loses its minus
// sign, and text that is no number, such as "abc", comes back unchanged.
INSTANTIATE_TEST_SUITE_P(Numbers, FormatNumericTextTest, ::testing::Values(
    NumCase{tNumericFormatat, "1234,5", 12, 2, true, true, "1.234,50"},
    NumCase{tNumericFormatat, "1.234,50", 12, 2, false, false, "1234,50"},
    NumCase{tNumericFormatat, "1234,5", 12, 2, false, false, "1234,5"},
    NumCase{tNumeric, "-0,00", 12, 2, true, true, "0,00"},
    NumCase{tNumeric, "-0", 12, 2, true, true, "0,00"},
    NumCase{tNumeric, "007", 12, 2, true, true, "7,00"},
    NumCase{tNumeric, "1234,5", 12, 2, true, true, "1234,50"},           // no grouping outside kinds 5-12
    // A whole part too long for the field keeps its value, never 99999,99.
    NumCase{tNumeric, "123456", 8, 2, false, false, "123456"},
    NumCase{tNumeric, "-123456", 8, 2, false, false, "-123456"},
    NumCase{tNumeric, "123456", 8, 2, true, true, "123456"},
    NumCase{tNumeric, "12345", 8, 2, false, false, "12345"},
    NumCase{tNumeric, "123456,5", 8, 2, false, false, "123456,5"},      // typed decimals keep the number
    NumCase{tNumeric, "123456,5", 8, 2, true, true, "123456,5"},
    NumCase{tMoneda, "-1234567,891", 15, 2, true, true, "-1.234.567,89"},
    NumCase{tMoneda, "-1234567,891", 0, 2, true, true, "-1234567,891"},   // no width: typed decimals
    NumCase{tNumeric, "0042", 0, 0, true, true, "42"},
    NumCase{tCaracter, "0042", 0, 0, true, true, "0042"},
    NumCase{tNumeric, "abc", 0, 0, true, true, "abc"}));

struct SubCase { const char* program; const char* code; const char* expected; };
class ExpandSubaccountTest : public ::testing::TestWithParam<SubCase> {};

TEST_P(ExpandSubaccountTest, WidensAtTheDot) {
    // The program name decides the account length, so it is set before the call: 6 digits for
    // "LUMERA", 8 for an empty name.
    ZQ7GLOB->ProgramName = GetParam().program;
    EXPECT_EQ(ExpandSubaccountCode(GetParam().code), GetParam().expected) << GetParam().code;
    ZQ7GLOB->ProgramName.clear();
}
// The dot marks where the zeros go in: "43.1" becomes "43", five zeros and "1". Without a dot,
// "43" is filled at the end, but the 7-digit "4300001" gets its zero inside, so that the 1 stays
// last. A code that is already longer is left alone.
INSTANTIATE_TEST_SUITE_P(Accounts, ExpandSubaccountTest, ::testing::Values(
    SubCase{"", "43.1", "43000001"}, SubCase{"", "430.12", "43000012"}, SubCase{"", "43", "43000000"},
    SubCase{"", "4300001", "43000001"}, SubCase{"", "0", ""}, SubCase{"", "430000012", "430000012"},
    SubCase{"LUMERA", "43.1", "430001"}, SubCase{"LUMERA", "4300", "430000"}));

// defaultTime is a fraction of a day, so 0.5 is 12:00 and 0.75 is 18:00. With 0 there is no
// default, and a bad text gives an empty result, not 00:00.
struct TimeCase { const char* text; double defaultTime; const char* expected; };
class NormaliseTimeTest : public ::testing::TestWithParam<TimeCase> {};

TEST_P(NormaliseTimeTest, CompletesOrFallsBack) {
    EXPECT_EQ(NormaliseTimeText(GetParam().text, GetParam().defaultTime), GetParam().expected) << GetParam().text;
}
INSTANTIATE_TEST_SUITE_P(Times, NormaliseTimeTest, ::testing::Values(
    TimeCase{"7:5", 0, "07:05"}, TimeCase{"1234", 0, "12:34"}, TimeCase{"7", 0, "07:00"},
    TimeCase{"25:00", 0, ""}, TimeCase{"", 0, ""}, TimeCase{"25:00", 0.5, "12:00"},
    TimeCase{"10:75", 0.75, "18:00"}, TimeCase{" 9 : 3", 0, "09:03"}));

struct DateCase { const char* text; const char* normalised; };
class NormaliseDateTest : public ::testing::TestWithParam<DateCase> {};

TEST_P(NormaliseDateTest, BringsToEightCharacters) {
    std::string t = GetParam().text;
    NormaliseShortDate(t);
    EXPECT_EQ(t, GetParam().normalised) << GetParam().text;
}
// Missing parts stay blank, and CompleteShortDate can fill such blanks from a default. A
// four-digit year keeps its last two digits.
INSTANTIATE_TEST_SUITE_P(Dates, NormaliseDateTest, ::testing::Values(
    DateCase{"", "  /  /  "}, DateCase{"5/", "05/  /  "}, DateCase{"5/3", "05/03/  "},
    DateCase{"12/03/2026", "12/03/26"}));

TEST(CompleteShortDate, TakesMissingPartsFromTheDefault) {
    EXPECT_EQ(TZQ7Edit::CompleteShortDate("5/", "12/03/26"), "05/03/26");
    EXPECT_EQ(TZQ7Edit::CompleteShortDate("  /04/  ", "12/03/26"), "12/04/26");
    EXPECT_EQ(TZQ7Edit::CompleteShortDate("01/02/99", "12/03/26"), "01/02/99");
}

// Typing a sequence of characters into an empty date or time template.
struct TypingCase { bool date; int maxLength; const char* keys; const char* text; int caret; };
class TemplateTypingTest : public ::testing::TestWithParam<TypingCase> {};

TEST_P(TemplateTypingTest, EditsTheTemplateInPlace) {
    const TypingCase& c = GetParam();
    TZQ7EditBuffer b;
    for (const char* k = c.keys; *k; ++k) {
        // A '<' in the key string stands for Backspace, code 8. The copy is needed because the
        // handlers set the key they are given to 0.
        char key = *k == '<' ? 8 : *k;
        if (c.date) DateKeyPress(b, key, c.maxLength);
        else TimeKeyPress(b, key);
        EXPECT_EQ(key, 0) << "the character itself never reaches the control";
    }
    EXPECT_EQ(b.Text, c.text) << c.keys;
    EXPECT_EQ(b.SelStart, c.caret) << c.keys;
}
// A separator completes a one-digit part: the day gets a space in front, the month or hour a zero.
// With maxLength 5 the date ends after the month.
INSTANTIATE_TEST_SUITE_P(Templates, TemplateTypingTest, ::testing::Values(
    TypingCase{true, 8, "120326", "12/03/26", 8},
    TypingCase{true, 8, "5/", " 5/", 3},
    TypingCase{true, 8, "5/3/26", " 5/03/26", 8},
    TypingCase{true, 8, "125 ", "12/05/", 6},
    TypingCase{true, 8, "120326<<", "12/03/", 6},
    TypingCase{true, 8, "1203<", "12/0", 4},
    TypingCase{true, 8, "12x3", "12/3", 4},
    TypingCase{true, 5, "120326", "12/03", 5},
    TypingCase{false, 5, "0730", "07:30", 5},
    TypingCase{false, 5, "7:", "07:", 3},
    TypingCase{false, 5, "0730<<", "07:", 3},
    TypingCase{false, 5, "07a", "07:", 3}));

struct DeleteCase { bool date; const char* text; int caret; const char* result; };
class TemplateDeleteTest : public ::testing::TestWithParam<DeleteCase> {};

TEST_P(TemplateDeleteTest, BlanksOrShiftsWithinThePart) {
    TZQ7EditBuffer b{GetParam().text, GetParam().caret, 0};
    DeleteKeyInTemplate(b, GetParam().date);
    EXPECT_EQ(b.Text, GetParam().result);
    EXPECT_EQ(b.SelStart, GetParam().caret);
}
// The digit behind the caret moves left and a space fills the part, which keeps the separators in
// place. In the last part the text gets shorter instead, and on a separator nothing happens.
INSTANTIATE_TEST_SUITE_P(Templates, TemplateDeleteTest, ::testing::Values(
    DeleteCase{true, "12/03/26", 0, "2 /03/26"}, DeleteCase{true, "12/03/26", 1, "1 /03/26"},
    DeleteCase{true, "12/03/26", 2, "12/03/26"}, DeleteCase{true, "12/03/26", 7, "12/03/2"},
    DeleteCase{false, "12:34", 3, "12:4"}, DeleteCase{false, "12:34", 2, "12:34"}));

TEST(TemplateSelection, BlankingKeepsSeparatorsAndCutsEmptyTail) {
    // Five characters from index 3 cover "03/26". Blanking the digits leaves only spaces and a
    // slash behind "12/", and that empty tail is cut off.
    TZQ7EditBuffer b{"12/03/26", 3, 5};
    BlankSelection(b, true);
    EXPECT_EQ(b.Text, "12/");
    EXPECT_EQ(b.SelStart, 3);
    TZQ7EditBuffer whole{"12/03/26", 0, 8};
    char k = '7';
    DateKeyPress(whole, k, 8);
    EXPECT_EQ(whole.Text, "7");
}

struct StepCase { const char* text; int caret; bool up; const char* result; };
class StepTimeTest : public ::testing::TestWithParam<StepCase> {};

TEST_P(StepTimeTest, ArrowsStepHourOrMinuteWithoutCarry) {
    TZQ7EditBuffer b{GetParam().text, GetParam().caret, 0};
    EXPECT_TRUE(StepTime(b, GetParam().up));
    EXPECT_EQ(b.Text, GetParam().result);
}
// Carets 0 and 1 pick the hour, 3 and 4 the minute. Each part wraps on its own: 10:59 up gives
// 10:00, not 11:00.
INSTANTIATE_TEST_SUITE_P(Times, StepTimeTest, ::testing::Values(
    StepCase{"23:10", 0, true, "00:10"}, StepCase{"10:59", 3, true, "10:00"},
    StepCase{"00:00", 0, false, "23:00"}, StepCase{"10:00", 4, false, "10:59"},
    StepCase{"10:00", 1, false, "09:00"}));

struct SearchCase { TZQ7TipusEdit kind; const char* text; const char* condition; const char* prefix; const char* match; const char* rest; };
class SearchPaintTest : public ::testing::TestWithParam<SearchCase> {};

TEST_P(SearchPaintTest, SplitsAroundTheMatch) {
    const SearchCase& c = GetParam();
    TZQ7SearchPaint p = SplitSearchCondition(c.kind, c.text, c.condition, 0, 0);
    EXPECT_EQ(p.Prefix, c.prefix);
    EXPECT_EQ(p.Match, c.match);
    EXPECT_EQ(p.Rest, c.rest);
}
// A condition matches at the start of the text unless it begins with a star. Case and accents do
// not count, yet Match keeps the text's own spelling. The literal is split after \xED because the
// following a would be read as another hex digit.
INSTANTIATE_TEST_SUITE_P(Painting, SearchPaintTest, ::testing::Values(
    SearchCase{tCaracter, "GARCIA LOPEZ", "GAR", "", "GAR", "CIA LOPEZ"},
    SearchCase{tCaracter, "GARCIA LOPEZ", "*LOP", "GARCIA ", "LOP", "EZ"},
    SearchCase{tCaracter, "GARCIA LOPEZ", "XYZ", "", "", "GARCIA LOPEZ"},
    SearchCase{tCaracter, "GARCIA LOPEZ", "*XYZ", "", "", "GARCIA LOPEZ"},
    SearchCase{tCaracter, "Garc\xED" "a", "GARCIA", "", "Garc\xED" "a", ""},
    SearchCase{tCaracter, "GARCIA", "G?R", "", "GAR", "CIA"}));

}  // namespace
