/*
 * Checks the date and time routines on TDateTime, a double whose whole part counts days from 30
 * December 1899 and whose fraction is the time of day. Tables of cases drive encoding, month
 * steps, formatting and date parsing, while plain tests cover the edges: days before the epoch,
 * rounding up to midnight, two-digit years and Unix seconds. Calls made without settings use the
 * global FormatSettings, expected here to hold day/month/year order with slashes and colons, so
 * the test that changes it has to put it back.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/rtl/DateTime.h"
#include "tests/platform/rtl/CaseNames.h"

namespace {

struct DayCase { int y, m, d; double days; int dayOfWeek; };
// GoogleTest finds this overload by argument lookup, so it has to stay in the namespace of
// DayCase; without it a case would be shown as raw bytes.
void PrintTo(const DayCase& c, std::ostream* os) { PrintCaseName(os, Format("%04d%02d%02d", c.y, c.m, c.d)); }
class DayCountTest : public ::testing::TestWithParam<DayCase> {};

TEST_P(DayCountTest, EncodesAndDecodesDayCountsFrom30December1899) {
    const auto& c = GetParam();
    EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.days);
    int y, m, d;
    DecodeDate(c.days, y, m, d);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(m, c.m);
    EXPECT_EQ(d, c.d);
    // Days run from Sunday as 1 to Saturday as 7. Day 0 was a Saturday and gives 7, day 1 gives 1,
    // and a count below zero must still land in that range: day -1 is a Friday, 6.
    EXPECT_EQ(DayOfWeek(c.days), c.dayOfWeek);
}
// 1 March 1900 is day 61 because 1900 had no 29 February: 1 January is day 2, and 31 + 28 days
// follow. The counts -693593 and 2958465 are the first and last days of the years 1 to 9999.
INSTANTIATE_TEST_SUITE_P(DateTime, DayCountTest, ::testing::Values(
    DayCase{1899, 12, 30, 0, 7}, DayCase{1899, 12, 31, 1, 1}, DayCase{1900, 1, 1, 2, 2},
    DayCase{1900, 3, 1, 61, 5}, DayCase{1970, 1, 1, 25569, 5}, DayCase{2000, 1, 1, 36526, 7},
    DayCase{2000, 2, 29, 36585, 3}, DayCase{2024, 12, 31, 45657, 3}, DayCase{1, 1, 1, -693593, 2},
    DayCase{9999, 12, 31, 2958465, 6}, DayCase{1899, 12, 29, -1, 6}));

struct BadDate { int y, m, d; };
void PrintTo(const BadDate& c, std::ostream* os) { PrintCaseName(os, Format("%d_%d_%d", c.y, c.m, c.d)); }
class BadDateTest : public ::testing::TestWithParam<BadDate> {};

TEST_P(BadDateTest, EncodeDateRaisesOnImpossibleDates) {
    const auto& c = GetParam();
    EXPECT_THROW(EncodeDate(c.y, c.m, c.d), EConvertError);
    // A marker value: the last check shows that a failed TryEncodeDate leaves the caller's
    // variable as it was.
    TDateTime dt = 123;
    EXPECT_FALSE(TryEncodeDate(c.y, c.m, c.d, dt));
    EXPECT_EQ(dt, 123);
}
// Years 0 and 10000 lie just outside the range. 29 February 1900 is refused because a century year
// is a leap year only when 400 divides it.
INSTANTIATE_TEST_SUITE_P(DateTime, BadDateTest, ::testing::Values(
    BadDate{2018, 2, 30}, BadDate{2019, 2, 29}, BadDate{1900, 2, 29}, BadDate{2000, 13, 1},
    BadDate{2000, 0, 1}, BadDate{2000, 1, 0}, BadDate{0, 1, 1}, BadDate{10000, 1, 1}));

TEST(DateTimeCalendar, DayCountsOutsideTheCalendarDecodeToZeros) {
    // The first two values lie one day beyond either end of the calendar. 1e300 fits no integer,
    // so the range has to be tested before any conversion, and NaN fails every ordered comparison,
    // so a test for "too small or too large" alone would let it through.
    for (double dt : {-693594.0, 2958466.0, 1e300, std::nan("")}) {
        int y = -1, m = -1, d = -1;
        DecodeDate(dt, y, m, d);
        EXPECT_EQ(y + m + d, 0) << dt;
    }
}

TEST(DateTimeCalendar, LeapYearsAndMonthLengths) {
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_TRUE(IsLeapYear(2024));
    EXPECT_EQ(DaysInMonth(2024, 2), 29);
    EXPECT_EQ(DaysInMonth(2023, 2), 28);
    EXPECT_EQ(DaysInMonth(2023, 4), 30);
}

TEST(DateTimeTimes, EncodeTimeIsAFractionOfTheDayAndDecodesBackToTheMillisecond) {
    EXPECT_DOUBLE_EQ(EncodeTime(12, 0, 0, 0), 0.5);
    EXPECT_DOUBLE_EQ(EncodeTime(6, 0, 0, 0), 0.25);
    // The count is split into clock fields: 86399999 becomes 23:59:59.999. Next to a day number
    // near 44,000 the fraction is not exact, so decoding has to round to the millisecond, yet
    // without pushing that last one into the 18th.
    for (int ms : {0, 1, 999, 43200000, 86399999}) {
        TDateTime t = EncodeDateTime(2020, 5, 17, ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
        int h, n, s, z, y, m, d;
        DecodeTime(t, h, n, s, z);
        DecodeDate(t, y, m, d);
        EXPECT_EQ(((h * 60 + n) * 60 + s) * 1000 + z, ms);
        EXPECT_EQ(d, 17) << ms;
    }
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
    EXPECT_THROW(EncodeTime(0, 60, 0, 0), EConvertError);
}

TEST(DateTimeTimes, DatesBefore1899KeepTheTimeAsAPositiveFraction) {
    TDateTime dt = EncodeDateTime(1899, 12, 29, 6, 0, 0, 0);
    // Before the epoch the time is subtracted from the whole day: day -1 at 06:00 is -1 - 0.25.
    // The day is therefore found by cutting towards zero; a floor would give -2, the 28th.
    EXPECT_DOUBLE_EQ(dt, -1.25);
    int y, m, d, h, n, s, z;
    DecodeDate(dt, y, m, d);
    DecodeTime(dt, h, n, s, z);
    EXPECT_EQ(d, 29);
    EXPECT_EQ(h, 6);
}

TEST(DateTimeTimes, AFractionJustUnderMidnightIsTheNextDay) {
    // Less than a microsecond short of midnight, this rounds to a full 24 hours. The date has to
    // take the carry as well as the time, or the pair would read as the start of 1 January instead
    // of 2 January.
    TDateTime almost = 36526.0 + 0.99999999999;
    int y, m, d, h, n, s, z;
    DecodeDate(almost, y, m, d);
    DecodeTime(almost, h, n, s, z);
    EXPECT_EQ(d, 2);
    EXPECT_EQ(h + n + s + z, 0);
}

struct IncMonthCase { int y, m, d, months, ey, em, ed; };
void PrintTo(const IncMonthCase& c, std::ostream* os) { PrintCaseName(os, Format("%04d%02d%02d_%+d", c.y, c.m, c.d, c.months)); }
class IncMonthTest : public ::testing::TestWithParam<IncMonthCase> {};

TEST_P(IncMonthTest, MovesByMonthsClampingTheDay) {
    const auto& c = GetParam();
    // The added half day shows that the time of day survives the month step.
    TDateTime r = IncMonth(EncodeDate(c.y, c.m, c.d) + 0.5, c.months);
    EXPECT_EQ(r, EncodeDate(c.ey, c.em, c.ed) + 0.5);
}
// Stepping back 13 months from January 2024 crosses two year ends to December 2022. A step of 0
// keeps the 31st.
INSTANTIATE_TEST_SUITE_P(DateTime, IncMonthTest, ::testing::Values(
    IncMonthCase{2024, 1, 31, 1, 2024, 2, 29}, IncMonthCase{2023, 1, 31, 1, 2023, 2, 28},
    IncMonthCase{2024, 3, 31, -1, 2024, 2, 29}, IncMonthCase{2024, 12, 15, 1, 2025, 1, 15},
    IncMonthCase{2024, 1, 15, -13, 2022, 12, 15}, IncMonthCase{2024, 5, 31, 0, 2024, 5, 31}));

struct FormatCase { const char* format; const char* expected; };
void PrintTo(const FormatCase& c, std::ostream* os) { PrintCaseName(os, c.format); }
class FormatDateTimeTest : public ::testing::TestWithParam<FormatCase> {};

// Wednesday 5 March 2025, 14:07:09.045
TEST_P(FormatDateTimeTest, FormatsDelphiLetters) {
    TDateTime dt = EncodeDateTime(2025, 3, 5, 14, 7, 9, 45);
    EXPECT_EQ(FormatDateTime(GetParam().format, dt), GetParam().expected) << GetParam().format;
}
// The letters mm mean the month, except after an hour, where they mean minutes: "hh:mm" gives
// 14:07. An am/pm or a/p mark anywhere in the format turns h into a 12-hour clock, and quoted text
// is copied as it stands. The Spanish names hold é as the single byte E9.
INSTANTIATE_TEST_SUITE_P(DateTime, FormatDateTimeTest, ::testing::Values(
    FormatCase{"dd/mm/yyyy", "05/03/2025"}, FormatCase{"d/m/yy", "5/3/25"},
    FormatCase{"dd/MM/yy", "05/03/25"}, FormatCase{"yyyymmdd", "20250305"},
    FormatCase{"hh:nn:ss", "14:07:09"}, FormatCase{"hh:mm", "14:07"}, FormatCase{"h:n:s.zzz", "14:7:9.045"},
    FormatCase{"ddd dddd", "mi\xE9 mi\xE9rcoles"}, FormatCase{"mmm mmmm", "mar marzo"},
    FormatCase{"hh:nn am/pm", "02:07 pm"}, FormatCase{"h AM/PM", "2 PM"}, FormatCase{"h a/p", "2 p"},
    FormatCase{"'dd' dd \"mm\"", "dd 05 mm"}, FormatCase{"ddddd", "05/03/2025"},
    FormatCase{"c", "05/03/2025 14:07:09"}, FormatCase{"tt", "14:07:09"}, FormatCase{"t", "14:07"}));

TEST(DateTimeFormat, SeparatorsComeFromTheSettings) {
    TFormatSettings fs;
    // The slash and colon in a format stand for these settings and are not copied literally.
    fs.DateSeparator = '-';
    fs.TimeSeparator = '.';
    EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn", EncodeDateTime(2025, 3, 5, 14, 7, 0, 0), fs),
              "05-03-2025 14.07");
}

TEST(DateTimeFormat, DateTimeToStrLeavesOutMidnight) {
    EXPECT_EQ(DateTimeToStr(EncodeDate(2000, 1, 1)), "01/01/2000");
    EXPECT_EQ(DateToStr(EncodeDate(2000, 1, 1) + 0.75), "01/01/2000");
    EXPECT_EQ(TimeToStr(0.75), "18:00:00");
}

struct ParseDateCase { const char* text; bool ok; int y, m, d; };
void PrintTo(const ParseDateCase& c, std::ostream* os) { PrintCaseName(os, c.text); }
class StrToDateTest : public ::testing::TestWithParam<ParseDateCase> {};

TEST_P(StrToDateTest, ReadsDayMonthYearWithTheSettingsSeparator) {
    const auto& c = GetParam();
    TDateTime dt = -7;
    EXPECT_EQ(TryStrToDate(c.text, dt), c.ok) << c.text;
    if (c.ok) {
        EXPECT_EQ(dt, EncodeDate(c.y, c.m, c.d)) << c.text;
    } else {
        try {
            StrToDate(c.text);
            FAIL() << c.text;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message, std::string("'") + c.text + "' is not a valid date");
        }
    }
}
// 29/02/2023 has the right shape but is not in the calendar. Blanks around a date are accepted,
// other trailing text is not.
INSTANTIATE_TEST_SUITE_P(DateTime, StrToDateTest, ::testing::Values(
    ParseDateCase{"05/03/2025", true, 2025, 3, 5}, ParseDateCase{"5/3/2025", true, 2025, 3, 5},
    ParseDateCase{" 31/12/1999 ", true, 1999, 12, 31}, ParseDateCase{"29/02/2024", true, 2024, 2, 29},
    ParseDateCase{"29/02/2023", false, 0, 0, 0}, ParseDateCase{"2025-03-05", false, 0, 0, 0},
    ParseDateCase{"05/03/2025x", false, 0, 0, 0}, ParseDateCase{"", false, 0, 0, 0},
    ParseDateCase{"32/01/2020", false, 0, 0, 0}));

TEST(DateTimeParse, TwoDigitYearsFallInAWindowAroundTheCurrentYear) {
    int y, m, d;
    DecodeDate(Date(), y, m, d);
    TDateTime dt;
    // The hundred years from y - 50 to y + 49 hold each two-digit ending once, so there is one
    // reading for it. With 2025 as the current year, 74 means 2074 and 75 means 1975.
    for (int year : {y, y + 49, y - 50, y - 1}) {
        ASSERT_TRUE(TryStrToDate(Format("01/01/%02d", year % 100), dt));
        EXPECT_EQ(dt, EncodeDate(year, 1, 1)) << year;
    }
}

TEST(DateTimeParse, OrderFollowsShortDateFormat) {
    TFormatSettings saved = FormatSettings;
    FormatSettings.ShortDateFormat = "yyyy-mm-dd";
    FormatSettings.DateSeparator = '-';
    TDateTime dt = 0;
    // EXPECT rather than ASSERT, so that a failure still reaches the line that restores the global
    // settings.
    EXPECT_TRUE(TryStrToDate("2025-03-05", dt));
    FormatSettings = saved;
    EXPECT_EQ(dt, EncodeDate(2025, 3, 5));
}

TEST(DateTimeParse, TimesAndDateTimesReadBack) {
    EXPECT_DOUBLE_EQ(StrToTime("18:00"), 0.75);
    EXPECT_DOUBLE_EQ(StrToTime("6:00:00 PM"), 0.75);
    EXPECT_THROW(StrToTime("25:00"), EConvertError);
    EXPECT_EQ(StrToDateTime("01/01/2000 12:00:00"), 36526.5);
    EXPECT_EQ(StrToDateTime("01/01/2000"), 36526.0);
    EXPECT_THROW(StrToDateTime("01/01/2000 x"), EConvertError);
}

TEST(DateTimeUnix, ConvertsSecondsSince1970BothWays) {
    EXPECT_EQ(DateTimeToUnix(EncodeDate(1970, 1, 1)), 0);
    EXPECT_EQ(DateTimeToUnix(EncodeDateTime(2000, 1, 1, 0, 0, 1, 0)), 946684801);
    EXPECT_DOUBLE_EQ(UnixToDateTime(946684800 + 43200), 36526.5);
    // -2209161600 is -25569 days of 86,400 seconds, the epoch of TDateTime. One day earlier at
    // 06:00 has to come out as -1.25, not -0.75, by the rule for negative days.
    EXPECT_EQ(DateTimeToUnix(UnixToDateTime(-2209161600LL + 6 * 3600)), -2209161600LL + 6 * 3600);
    EXPECT_DOUBLE_EQ(UnixToDateTime(-2209161600LL - 86400 + 6 * 3600), -1.25);
}

TEST(DateTimeClock, NowIsTodayPlusTime) {
    TDateTime now = Now();
    EXPECT_GT(now, EncodeDate(2020, 1, 1));
    EXPECT_EQ(std::floor(now), Date());
    EXPECT_LT(Time(), 1.0);
}

}  // namespace
