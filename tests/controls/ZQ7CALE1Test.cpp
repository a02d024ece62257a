// The month calendar: cells of a month, week numbers, weekend days, key and
// arrow steps, month menu choice, day clicks and dragged intervals, valid dates.
#include "tests/TestDirs.h"
#include "controls/windows/ZQ7CALE1.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QRegion>
#include <QWidget>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <functional>
#include <tuple>

#include "platform/rtl/ComponentStreams.h"
#include "platform/rtl/Streams.h"
#include "platform/ui/windows/Forms.h"
#include "platform/ui/Graphics.h"

namespace {

// Gives a whole day number with no time-of-day fraction, so the tests can compare dates with ==,
// subtract them and cast them to int for MarkedDates without rounding.
TDateTime D(int y, int m, int d) { return EncodeDate(y, m, d); }

// Dates are compared as text where a failure should show a readable day instead of a day number.
std::string Text(TDateTime d) { return FormatDateTime("dd/mm/yyyy", d); }

// Fixture for the tests that need a live calendar. It logs the calendar's events as strings in the
// order they fire, so one comparison checks which events came, with what arguments and in what
// sequence. Mouse and key input goes straight to the handlers, so the logic tests run without
// showing the window; the painting tests show the form and read pixels from a grabbed picture.
class Calendar : public ::testing::Test {
protected:
    void SetUp() override {
        // The application object is a function static: the first test that finds no Application
        // builds it, and it stays alive for the tests after it. The widgets below need it to exist
        // first.
        if (!Application) {
            static TApplication app;
            app.Initialize();
        }
        form = std::make_unique<TForm>(nullptr);
        // The form is passed as owner as well as parent, so cal is a plain pointer that nothing
        // here deletes; it is usable for as long as form lives.
        cal = new TZQ7BmCalendar(form.get());
        cal->SetParent(form.get());
        // The text is built from Date() at the moment the event fires, so a "change" entry also
        // proves that the new date is already in place when the owner is told.
        cal->OnDateChange = [this](TObject*) { events.push_back("change " + Text(cal->Date())); };
        cal->OnDateClick = [this](TObject*, int i) { events.push_back("click " + std::to_string(i)); };
        cal->OnDateMouseDown = [this](TObject*, int i) { events.push_back("down " + std::to_string(i)); };
        cal->OnDateMouseUp = [this](TObject*, int a, int b) {
            events.push_back("interval " + std::to_string(a) + "-" + std::to_string(b));
        };
    }
    // The middle of a cell keeps the simulated mouse clear of cell borders, where one pixel could
    // decide which cell is hit.
    TPoint Center(int cell) {
        TRect r = cal->CellRect(cell);
        return TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
    }
    // Press, Move and Release form one gesture and are called in that order. A drag is pending
    // between Press and Release, and several tests query the calendar in that state.
    void Press(int cell) { auto p = Center(cell); cal->MouseDown(mbLeft, 0, p.X, p.Y); }
    void Move(int cell) { auto p = Center(cell); cal->MouseMove(0, p.X, p.Y); }
    void Release(int cell) { auto p = Center(cell); cal->MouseUp(mbLeft, 0, p.X, p.Y); }
    // k is taken by value, so KeyDown works on a local copy and the constant passed by the caller
    // is unaffected.
    void Key(uint16_t k, TShiftState s = 0) { cal->KeyDown(k, s); }

    std::unique_ptr<TForm> form;
    TZQ7BmCalendar* cal;
    std::vector<std::string> events;
};

// Cells count from 1, seven to a row, and day d sits in cell FirstCell() + d - 1. With the week
// starting on Monday, a Sunday the 1st falls in cell 7, so the 30th is in cell 36 and the 15th,
// the anchor, in 21. Cells outside the month hold two spaces, not an empty string.
TEST_F(Calendar, FirstDayCellFollowsTheFirstWeekday) {
    cal->SetDate(D(2024, 9, 15));   // 1 September 2024 is a Sunday
    EXPECT_EQ(cal->FirstCell(), 7);
    EXPECT_EQ(cal->CellText(6), "  ");
    EXPECT_EQ(cal->CellText(7), "1");
    EXPECT_EQ(cal->CellText(36), "30");
    EXPECT_EQ(cal->CellText(37), "  ");
    EXPECT_EQ(cal->Anchor(), 21);
    // Starting the week on day 7, Sunday, moves the 1st to cell 1 and the anchor from 21 to 15
    // although the date is unchanged. Cell numbers taken before such a change no longer fit.
    cal->SetStartOfWeek(7);
    EXPECT_EQ(cal->FirstCell(), 1);
    EXPECT_EQ(cal->CellText(1), "1");
    EXPECT_EQ(cal->Anchor(), 15);
}

// ISO weeks start on Monday and belong to the year that holds their Thursday. So 1 January 2021, a
// Friday, still counts in week 53 of 2020, while 31 December 2024, a Tuesday, is already in week 1
// of 2025. A free function does the work, so no calendar is built.
TEST(CalendarWeeks, IsoWeekNumbers) {
    struct Case { int y, m, d, week; };
    for (const Case& c : {Case{2021, 1, 1, 53}, Case{2015, 1, 1, 1}, Case{2024, 12, 31, 1}, Case{2024, 1, 1, 1},
                          Case{2020, 12, 31, 53}, Case{2023, 1, 1, 52}, Case{2024, 6, 15, 24}, Case{2026, 12, 31, 53}})
        EXPECT_EQ(CalendarWeekNumber(D(c.y, c.m, c.d)), c.week) << c.y << "-" << c.m << "-" << c.d;
}

// Weekdays are numbered from Monday = 1 to Sunday = 7. A two-day weekend starting at 7 must go on
// with day 1, Monday, instead of running to a day 8 that does not exist.
TEST_F(Calendar, WeekendDaysWrapAfterSunday) {
    cal->SetStartOfWeekEnd(7);
    cal->SetWeekEndDays(2);
    EXPECT_TRUE(cal->IsWeekEnd(D(2024, 9, 15)));    // Sunday
    EXPECT_TRUE(cal->IsWeekEnd(D(2024, 9, 16)));    // Monday
    EXPECT_FALSE(cal->IsWeekEnd(D(2024, 9, 14)));   // Saturday
}

// Month keys keep the day and cut it to the length of the target month: 31 March goes back to 29
// February in 2024 but to the 28th in 2023. VK_END adds 365 days, not a calendar year, so 10 June
// 2023 lands on 9 June 2024 because a 29 February lies between.
TEST_F(Calendar, KeysMoveTheDate) {
    // cross is the value given to CrossMonths. Without it a week step stops at the month's edge,
    // as 5 September minus 7 gives the 1st, while a month key does nothing at all. With it the
    // same week step reaches 29 August.
    struct Case { TDateTime from; uint16_t key; TShiftState shift; bool cross; TDateTime to; };
    const Case cases[] = {
        {D(2024, 3, 31), VK_PRIOR, 0, true, D(2024, 2, 29)},
        {D(2023, 3, 31), VK_PRIOR, 0, true, D(2023, 2, 28)},
        {D(2024, 3, 15), VK_PRIOR, 0, true, D(2024, 2, 15)},
        {D(2024, 1, 31), VK_NEXT, 0, true, D(2024, 2, 29)},
        {D(2024, 1, 15), VK_NEXT, 0, true, D(2024, 2, 15)},
        {D(2024, 12, 31), VK_NEXT, 0, true, D(2025, 1, 31)},
        {D(2023, 6, 10), VK_END, 0, true, D(2024, 6, 9)},
        {D(2024, 9, 1), VK_LEFT, 0, false, D(2024, 9, 1)},
        {D(2024, 9, 1), VK_LEFT, 0, true, D(2024, 8, 31)},
        {D(2024, 9, 30), VK_RIGHT, 0, false, D(2024, 9, 30)},
        {D(2024, 9, 5), VK_UP, 0, false, D(2024, 9, 1)},
        {D(2024, 9, 5), VK_UP, 0, true, D(2024, 8, 29)},
        {D(2024, 9, 5), VK_UP, ssAlt, true, D(2024, 9, 5)},
        {D(2024, 9, 27), VK_DOWN, 0, false, D(2024, 9, 30)},
        {D(2024, 9, 27), VK_DOWN, 0, true, D(2024, 10, 4)},
        {D(2024, 3, 31), VK_PRIOR, 0, false, D(2024, 3, 31)},
        {D(2024, 3, 31), VK_RETURN, 0, true, D(2024, 3, 31)},
    };
    for (const Case& c : cases) {
        cal->CrossMonths = c.cross;
        // Each case sets its own start date, so the result of one key does not carry over into the
        // next case.
        cal->SetDate(c.from);
        Key(c.key, c.shift);
        EXPECT_EQ(Text(cal->Date()), Text(c.to)) << Text(c.from) << " key " << c.key;
    }
    cal->CrossMonths = true;
    cal->SetDate(D(2020, 1, 1));
    Key(VK_SPACE);
    // Now() carries the time of day; floor leaves the whole day, which is what the space key is
    // expected to choose.
    EXPECT_EQ(cal->Date(), std::floor(Now()));
}

// SetDate counts as the program's own action: the month hook runs when another month has to be
// built, but the user-facing change event stays silent. Owners may therefore call SetDate from
// their handlers without a change event coming back.
TEST_F(Calendar, SettingTheDateFiresNoChangeAndZeroKeepsTheMonth) {
    int months = 0;
    // Both ends belong to the month, so the difference is one less than its length: 30 September
    // minus 1 September is 29.
    cal->BeforeNewMonth = [&](TObject*, TDateTime from, TDateTime till) {
        ++months;
        EXPECT_EQ(till - from, 29) << "September has 30 days";
    };
    cal->SetDate(D(2024, 9, 15));
    EXPECT_EQ(months, 1);
    cal->SetDate(D(2024, 9, 15));
    cal->SetDate(D(2024, 9, 16));
    EXPECT_EQ(months, 1) << "same month: no rebuild";
    // Date 0 means that no day is chosen. The cells go on showing the last month, so cell 7 still
    // holds 1 September.
    cal->SetDate(0);
    EXPECT_EQ(cal->Date(), 0);
    EXPECT_EQ(cal->CellText(7), "1");
    EXPECT_TRUE(events.empty());
}

// The day is cut to the new month's length and the cut day becomes the date. The 31st is not
// remembered: January 31 becomes February 29, and the step to May then gives the 29th, not the
// 31st.
TEST_F(Calendar, MonthMenuChoiceKeepsTheDayWithinTheMonth) {
    cal->SetDate(D(2024, 1, 31));
    cal->ChooseMonth(2);
    EXPECT_EQ(Text(cal->Date()), "29/02/2024");
    cal->ChooseMonth(5);
    EXPECT_EQ(Text(cal->Date()), "29/05/2024");
    EXPECT_TRUE(events.empty()) << "no OnDateChange";
}

// Press moves the date and reports the cell, Move just shifts the drag end without an event, and
// Release settles the result. After a drag the interval is reported before the date changes to its
// last day, and the click comes last.
TEST_F(Calendar, DraggedIntervalAndPlainClick) {
    cal->SetDate(D(2024, 9, 15));
    // September 2024 has day d in cell 6 + d, so these are cells 16 and 20. Both stay valid
    // through the gesture because the month does not change.
    const int c10 = cal->CellOfDay(10), c14 = cal->CellOfDay(14);
    Press(c10);
    Move(c14);
    EXPECT_EQ(cal->DragEnd(), c14);
    Release(c14);
    // In numbers: change to the 10th, down 16, interval 16-20, change to the 14th, click 20. An
    // owner handling the interval event thus gets it while the date is still the day the drag
    // began on.
    EXPECT_EQ(events, (std::vector<std::string>{"change 10/09/2024", "down " + std::to_string(c10),
                                                "interval " + std::to_string(c10) + "-" + std::to_string(c14),
                                                "change 14/09/2024", "click " + std::to_string(c14)}));
    events.clear();
    Press(c10);
    Release(c10);
    // The first gesture left the date on the 14th, so this press reports a change again. The
    // release on the pressed cell adds neither an interval nor a second change.
    EXPECT_EQ(events, (std::vector<std::string>{"change 10/09/2024", "down " + std::to_string(c10),
                                                "click " + std::to_string(c10)}));
    events.clear();
    // This is cell 6. The press is ignored as a whole: no event and no drag, so a later move or
    // release has nothing to continue.
    Press(cal->CellOfDay(1) - 1);   // a cell before the month holds no day
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(cal->Dragging());
}

// In this mode the list of valid dates replaces the plain calendar: clicks on other days are
// refused, left and right go from entry to entry, and a drag end slides back to a valid day.
TEST_F(Calendar, OnlyValidDatesLimitChoicesAndSteps) {
    cal->SetDate(D(2024, 9, 10));
    // The mode is on while the list is still empty, which makes every day invalid. The press and
    // release on the 12th must leave no trace.
    cal->SetOnlyValidDates(true);
    Press(cal->CellOfDay(12));
    Release(cal->CellOfDay(12));
    EXPECT_TRUE(events.empty()) << "no valid date: nothing can be chosen";
    // Two dates in September and one in October, so stepping right has to skip days and also leave
    // the month: 10 to 20 September, then 2 October.
    tDateObject a(D(2024, 9, 10)), b(D(2024, 9, 20)), c(D(2024, 10, 2));
    for (tDateObject* o : {&a, &b, &c}) cal->AddValidDate(o);
    Key(VK_RIGHT);
    EXPECT_EQ(Text(cal->Date()), "20/09/2024");
    Key(VK_RIGHT);
    EXPECT_EQ(Text(cal->Date()), "02/10/2024");
    Key(VK_RIGHT);
    EXPECT_EQ(Text(cal->Date()), "02/10/2024") << "the last entry";
    // VK_DOWN still means seven days. 2 October plus 7 is 9 October, which is not in the list, so
    // the date stays instead of jumping to some other entry.
    Key(VK_DOWN);
    EXPECT_EQ(Text(cal->Date()), "02/10/2024") << "a week later is not valid";
    // Besides checking the step back, this brings September into view again. The CellOfDay calls
    // below refer to the month shown and would point to October's cells without it.
    Key(VK_LEFT);
    EXPECT_EQ(Text(cal->Date()), "20/09/2024");
    events.clear();
    Press(cal->CellOfDay(10));
    Move(cal->CellOfDay(15));
    // From the 15th the drag end goes down day by day until it meets a valid one, here the 10th,
    // which is the anchor itself.
    EXPECT_EQ(cal->DragEnd(), cal->CellOfDay(10)) << "stepping down from an invalid day to a valid one";
    Release(cal->CellOfDay(15));
    EXPECT_EQ(Text(cal->Date()), "10/09/2024") << "back on the anchor: no interval";
    events.clear();
    Press(cal->CellOfDay(10));
    Move(cal->CellOfDay(20));
    Move(cal->CellOfDay(22));
    // The pointer is on the 22nd, but the nearest valid day at or before it is the 20th, so the
    // drag end does not follow the last move.
    EXPECT_EQ(cal->DragEnd(), cal->CellOfDay(20));
    Release(cal->CellOfDay(22));
    EXPECT_EQ(Text(cal->Date()), "20/09/2024");
    // The click names the cell the drag end settled on, 26 for the 20th, not cell 28 where the
    // button was released.
    EXPECT_EQ(events.back(), "click " + std::to_string(cal->CellOfDay(20)));
}

// A press on an arrow steps once at once and then arms the timer for further steps. No event loop
// runs here, so the timer cannot fire and the date shows just the first step.
TEST_F(Calendar, ArrowsRepeatWhileHeld) {
    cal->SetDate(D(2024, 1, 31));
    // Arrows are numbered 0 year back, 1 month back, 2 month forward, 3 year forward.
    const TRect r = cal->ArrowRect(2);
    cal->MouseDown(mbLeft, 0, r.Left + 2, r.Top + 2);
    EXPECT_EQ(Text(cal->Date()), "29/02/2024");
    EXPECT_EQ(cal->AutoRepeat(), 3);
    EXPECT_TRUE(cal->RepeatTimer().Enabled());
    // 200 is the initial KeyRepeat, which is thus the timer's interval in milliseconds.
    EXPECT_EQ(cal->RepeatTimer().Interval(), 200);
    // The release is at 0,0, not on the arrow: letting go stops the repeat wherever the pointer
    // is, otherwise the calendar would go on stepping after the user slid off the arrow.
    cal->MouseUp(mbLeft, 0, 0, 0);
    EXPECT_FALSE(cal->RepeatTimer().Enabled());
    const TRect y = cal->ArrowRect(0);
    cal->MouseDown(mbLeft, 0, y.Left + 2, y.Top + 2);
    cal->MouseUp(mbLeft, 0, 0, 0);
    // A year step cuts the day like a month step does: 29 February 2024 has no counterpart in 2023
    // and becomes the 28th.
    EXPECT_EQ(Text(cal->Date()), "28/02/2023");
}

TEST_F(Calendar, PaintsMonthTitleDaysAndMarks) {
    cal->SetDate(D(2024, 9, 15));
    cal->SetShowNumWeek(true);
    // MarkedDates holds whole day numbers, hence the cast from TDateTime.
    cal->MarkedDates.push_back(static_cast<int>(D(2024, 9, 11)));
    // The owner is asked per day and answers through the references: shape and colour of the upper
    // band, then of the lower. Days it leaves alone keep the values they came in with.
    cal->OnObteColorFons = [](TObject*, int day, TZQ7TipusTramat& sup, TZQ7TipusTramat& inf, TColor& cs, TColor& ci) {
        if (day >= 2 && day <= 6) {
            sup = tZQ3ttCale_Segueix;
            // TColor keeps red in the lowest byte, so 0xFFC080 below is a light blue. This green
            // reads the same both ways.
            cs = 0x80FF80;
        }
        if (day == 24) {
            inf = tZQ3ttCale_1EleSol;
            ci = 0xFFC080;
        }
    };
    cal->SetColor(clWhite);
    // The form is made a little larger than the calendar so that its edges are not cut off in the
    // picture.
    form->SetBounds(0, 0, cal->Width() + 10, cal->Height() + 10);
    form->Show();
    // Showing only queues the first layout and paint events; they have to run before the picture
    // is taken.
    QApplication::processEvents();
    QImage shot = cal->Handle()->grab().toImage();
    const TRect band = cal->CellRect(cal->CellOfDay(3));
    // The 3rd lies inside the run, and a continuing band fills its rectangle up to the corners. So
    // a pixel 2 to the right and 3 down is already coloured.
    EXPECT_EQ(shot.pixelColor(band.Left + 2, band.Top + 3), QColor(0x80, 0xFF, 0x80)) << "upper band of the 3rd";
    if (const char* out = std::getenv("ZQ_SCREENSHOT_DIR")) shot.save(QString(out) + "/month-calendar.png");
    form->Hide();
}

}  // namespace

namespace {

// The owner's bands of September 2024 (cell of day d: 6 + d).
const TColor kYellow = 0x80FFFF, kGreen = 0x80FF80, kBlue = 0xFFC080, kRed = 0x8080FF;
// Each day in the table serves a case below: 3 stands alone, 6 and 10 share the anchor's yellow,
// 13 to 15 form a green run, 20 is hatched and 24 outlined. Days in the default branch keep the
// values the calendar passed in, which is how marked days get their own band.
void SeptemberBands(TObject*, int day, TZQ7TipusTramat& ts, TZQ7TipusTramat& ti, TColor& cs, TColor& ci) {
    // With lowerToo false the lower band keeps what it had, so the green run from 13 to 15 has an
    // upper band of its own and nothing set below.
    auto set = [&](TZQ7TipusTramat s, TColor c, bool lowerToo) {
        ts = s;
        cs = c;
        if (lowerToo) {
            ti = s;
            ci = c;
        }
    };
    switch (day) {
        case 3: case 6: case 10: set(tZQ3ttCale_1EleSol, kYellow, true); break;
        case 13: set(tZQ3ttCale_Inici, kGreen, false); break;
        case 14: set(tZQ3ttCale_Segueix, kGreen, false); break;
        case 15: set(tZQ3ttCale_Fi, kGreen, false); break;
        case 20: set(tZQ3ttCale_1EleSol_Ratllat, kBlue, true); break;
        case 24: set(tZQ3ttCale_1EleSol_Voltant, kRed, true); break;
        default: break;
    }
}

// One drag and the shapes expected while it is still held.
struct BandCase {
    const char* what;
    int anchor, dragEnd;   // days; dragEnd 0: no drag
    // Shapes are compared as numbers: 0 none, 1 start, 2 continue, 3 end, 4 alone. The hatched
    // start, continue and end are 5, 6 and 7, the outlined ones 9, 10 and 11. Reordering the
    // enumeration would break these tables.
    std::vector<std::pair<int, int>> upper;   // day, expected upper shape
};

// Deriving from Calendar gives the parameterised cases the same form, event log and Press and Move
// helpers as the plain tests.
class CalendarBands : public Calendar, public ::testing::WithParamInterface<BandCase> {};

// Asks DayBands for the shapes directly, without painting, so a wrong join shows up as a shape
// number and not as a pixel.
TEST_P(CalendarBands, DraggedIntervalsJoinTheOwnersBands) {
    const BandCase& c = GetParam();
    cal->SetColor(clWhite);
    cal->SetDate(D(2024, 9, c.anchor));
    cal->MarkedDates.push_back(static_cast<int>(D(2024, 9, 27)));
    cal->OnObteColorFons = SeptemberBands;
    if (c.dragEnd) {
        Press(cal->CellOfDay(c.anchor));
        Move(cal->CellOfDay(c.dragEnd));
        // Without a running drag the rows below would compare the owner's plain bands, so the case
        // ends here.
        ASSERT_TRUE(cal->Dragging());
    }
    for (auto [day, shape] : c.upper) {
        SCOPED_TRACE(day);
        TZQ7TipusTramat ts, ti;
        TColor cs, ci;
        // DayBands has to fill all four values for each day, including days without a band; the
        // variables start out unset.
        cal->DayBands(cal->CellOfDay(day), ts, cs, ti, ci);
        EXPECT_EQ(ts, shape);
    }
}

// Trace of 10 to 13: the anchor was a lone band (4) and becomes a start (1), 11 and 12 continue
// (2), 13 ends (3). Day 13 was also the start of the green run, so 14 can no longer continue it
// and becomes a start. Backward from 10 to 7, day 6 has the anchor's colour, so the join begins
// there: 6 is the start, 7 a continue, 10 the end, and day 5 stays empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, CalendarBands,
    ::testing::Values(
        BandCase{"no drag: the owner's and the marked days", 1, 0, {{3, 4}, {5, 0}, {13, 1}, {27, 2}}},
        BandCase{"forward: start, continue, end; the cut run after it starts again",
                 10, 13, {{9, 0}, {10, 1}, {11, 2}, {12, 2}, {13, 3}, {14, 1}, {15, 3}}},
        BandCase{"backward next to a day of the anchor's colour: joined", 10, 7, {{5, 0}, {6, 1}, {7, 2}, {8, 2}, {10, 3}, {11, 0}}},
        BandCase{"a hatched anchor draws a hatched interval", 20, 22, {{20, 5}, {21, 6}, {22, 7}}},
        BandCase{"an outlined anchor draws an outlined interval", 24, 26, {{24, 9}, {25, 10}, {26, 11}}},
        BandCase{"into its own run the anchor's colour continues", 13, 14, {{13, 1}, {14, 2}, {15, 3}}},
        BandCase{"a press without a move keeps the anchor's shape", 10, 10, {{10, 4}, {11, 0}}}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// Checks all four values of a band together, where the parameterised cases look at the upper shape
// alone.
TEST_F(Calendar, BandsTakeTheOwnersColoursAndMarkedDaysSilver) {
    cal->SetColor(clWhite);
    cal->SetDate(D(2024, 9, 1));
    TZQ7TipusTramat ts, ti;
    TColor cs, ci;
    cal->DayBands(cal->CellOfDay(10), ts, cs, ti, ci);
    // The event is the switch for the whole band display. A day without bands still gets the
    // calendar's background as its colour.
    EXPECT_EQ(ts, tZQ3ttCale_Cap) << "without the owner's event no day has bands";
    EXPECT_EQ(cs, clWhite);
    cal->MarkedDates.push_back(static_cast<int>(D(2024, 9, 27)));
    cal->OnObteColorFons = SeptemberBands;
    cal->DayBands(cal->CellOfDay(27), ts, cs, ti, ci);
    // The owner's table says nothing about the 27th, so the marked day supplies both bands:
    // continuing shape, silver, above and below.
    EXPECT_EQ(std::make_tuple(ts, cs, ti, ci), std::make_tuple(tZQ3ttCale_Segueix, clSilver, tZQ3ttCale_Segueix, clSilver));
    // Dragged from 10 to 13 the interval takes the anchor's colours, below too.
    Press(cal->CellOfDay(10));
    // From here on the drag stays open; the 12th has no band of its own and takes shape and yellow
    // from being inside the interval.
    Move(cal->CellOfDay(13));
    cal->DayBands(cal->CellOfDay(12), ts, cs, ti, ci);
    EXPECT_EQ(std::make_tuple(ts, cs, ti, ci), std::make_tuple(tZQ3ttCale_Segueix, kYellow, tZQ3ttCale_Segueix, kYellow));
    cal->SetOnlyMonth(true);
    cal->DayBands(cal->CellOfDay(27), ts, cs, ti, ci);
    // The 27th is outside the dragged interval, so the difference from the silver seen above comes
    // from the month-only mode alone.
    EXPECT_EQ(cs, static_cast<TColor>(0xE1FFFF)) << "in month-only mode marked days are filled instead";
}

// Pixels of single cells: 30 x 20 (no lowering, split 17 pixels down).
struct ShapeCase {
    const char* what;
    TZQ7TipusTramat ts, ti;
    int x, y;
    QColor expected;
};
// Needs neither form nor calendar: DrawCalendarBands is given a canvas and a rectangle, so each
// case stands on a fresh white picture.
class CalendarShapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(CalendarShapes, DrawsPlainHatchedAndOutlinedShapes) {
    const ShapeCase& c = GetParam();
    QImage img(30, 20, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        // The canvas lives in a block of its own so that it is gone before the pixels are read
        // from the image it draws on.
        TCanvas canvas(&img);
        // Both bands get the same green on white, so a probe can answer just two things: painted
        // or left out.
        DrawCalendarBands(canvas, TRect{0, 0, 30, 20}, clWhite, c.ts, kGreen, c.ti, kGreen);
    }
    EXPECT_EQ(img.pixelColor(c.x, c.y), c.expected) << c.what;
}

// Equal red and blue parts make this the same colour in TColor's byte order and in QColor's.
const QColor kGreenQ(0x80, 0xFF, 0x80), kWhiteQ(Qt::white);
// Probes come in pairs that tell the shapes apart. At 1,3 a continuing band is green, while a
// start or a lone one leaves the rounded corner white. For the hatch, 5,5 is white and its
// neighbour 6,5 coloured, which a solid fill would fail. For the outline, rows 2 and 18 carry the
// lines and row 9 between them stays white.
INSTANTIATE_TEST_SUITE_P(
    Cases, CalendarShapes,
    ::testing::Values(
        ShapeCase{"continue fills the whole upper rectangle", tZQ3ttCale_Segueix, tZQ3ttCale_Segueix, 1, 3, kGreenQ},
        ShapeCase{"alone leaves the corner", tZQ3ttCale_1EleSol, tZQ3ttCale_1EleSol, 1, 3, kWhiteQ},
        ShapeCase{"alone fills the middle", tZQ3ttCale_1EleSol, tZQ3ttCale_1EleSol, 15, 8, kGreenQ},
        ShapeCase{"start leaves its left corner", tZQ3ttCale_Inici, tZQ3ttCale_Inici, 1, 3, kWhiteQ},
        ShapeCase{"start fills its right half", tZQ3ttCale_Inici, tZQ3ttCale_Inici, 28, 3, kGreenQ},
        ShapeCase{"end fills its left half", tZQ3ttCale_Fi, tZQ3ttCale_Fi, 1, 8, kGreenQ},
        ShapeCase{"end leaves its right corner", tZQ3ttCale_Fi, tZQ3ttCale_Fi, 28, 3, kWhiteQ},
        ShapeCase{"hatched: a white pixel on the diagonal", tZQ3ttCale_Segueix_Ratllat, tZQ3ttCale_Segueix_Ratllat, 5, 5, kWhiteQ},
        ShapeCase{"hatched: colour beside it", tZQ3ttCale_Segueix_Ratllat, tZQ3ttCale_Segueix_Ratllat, 6, 5, kGreenQ},
        ShapeCase{"outlined: the upper edge line", tZQ3ttCale_Segueix_Voltant, tZQ3ttCale_Segueix_Voltant, 10, 2, kGreenQ},
        ShapeCase{"outlined: an empty inside", tZQ3ttCale_Segueix_Voltant, tZQ3ttCale_Segueix_Voltant, 10, 9, kWhiteQ},
        ShapeCase{"outlined: the lower edge line", tZQ3ttCale_Segueix_Voltant, tZQ3ttCale_Segueix_Voltant, 10, 18, kGreenQ}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

}  // namespace

namespace {

// Joined, hatched and outlined bands while an interval is dragged.
// ZQ_SCREENSHOT_DIR keeps the picture.
TEST_F(Calendar, PaintsJoinedHatchedAndOutlinedBands) {
    cal->SetColor(clWhite);
    cal->SetDate(D(2024, 9, 10));
    cal->MarkedDates.push_back(static_cast<int>(D(2024, 9, 27)));
    cal->OnObteColorFons = SeptemberBands;
    TFont f = cal->Font();
    f.Size = 14;
    cal->SetFont(f);
    // Width and Height are read after the font was set, so the form fits the calendar as it is
    // with the larger font.
    form->SetBounds(0, 0, cal->Width() + 10, cal->Height() + 10);
    form->Show();
    Press(cal->CellOfDay(10));
    // The button is deliberately not released before the picture is taken: the joined interval
    // exists just while the drag is on.
    Move(cal->CellOfDay(13));
    QApplication::processEvents();
    QImage shot = cal->Handle()->grab().toImage();
    const TRect joined = cal->CellRect(cal->CellOfDay(11));
    // kYellow, 0x80FFFF as a TColor, is FF, FF, 80 in red, green, blue order. The 11th has no band
    // from the owner, so this colour can come from the interval alone.
    EXPECT_EQ(shot.pixelColor(joined.Left + 1, joined.Top + 4), QColor(0xFF, 0xFF, 0x80)) << "the interval in the anchor's colour";
    const TRect hatched = cal->CellRect(cal->CellOfDay(20));
    // Where the hatch lines fall depends on the cell's position, so the test does not name a
    // pixel. It counts both colours over eight pixels of the middle row; a solid band would give
    // no white and a missing one no blue.
    int white = 0, blue = 0;
    for (int x = hatched.Left + 6; x < hatched.Left + 14; ++x) {
        const QColor c = shot.pixelColor(x, (hatched.Top + hatched.Bottom) / 2);
        white += c == QColor(Qt::white);
        blue += c == QColor(0x80, 0xC0, 0xFF);
    }
    EXPECT_GT(white, 0) << "hatched: white lines";
    EXPECT_GT(blue, 0) << "hatched: the band's colour between them";
    if (const char* out = std::getenv("ZQ_SCREENSHOT_DIR")) shot.save(QString(out) + "/month-calendar-bands.png");
    // Ends the drag begun above before the form is hidden.
    cal->MouseUp(mbLeft, 0, 0, 0);
    form->Hide();
}

}  // namespace

namespace {

// Arrow squares edged like buttons with their triangles, the title and the
// day-name row on button face with the engraved line under it.
TEST_F(Calendar, PaintsArrowsTitleAndDayNameRow) {
    cal->SetDate(D(2024, 9, 15));
    cal->SetColor(clWhite);
    // The colours are fetched as a set, two are changed and the set is handed back, so the others
    // keep their values.
    TZQ7CalendarColors colours = cal->Colors();
    colours.ColorArrow = 0x0000C0;   // dark red
    colours.ColorTitle = 0x800000;   // navy
    cal->SetColors(colours);
    form->SetBounds(0, 0, cal->Width() + 10, cal->Height() + 10);
    form->Show();
    QApplication::processEvents();
    const QImage shot = cal->Handle()->grab().toImage();
    const QColor arrow(0xC0, 0, 0), navy(0, 0, 0x80), white(Qt::white);
    const QColor light = ToQColor(clBtnHighlight), shadow = ToQColor(clBtnShadow), face = ToQColor(clBtnFace);
    // Probe points are expressed in fractions of the arrow square, so they still hit the triangles
    // if the square's size changes.
    const int a = cal->ArrowRect(0).Width(), q = a / 4, half = a / 2;
    const int m = cal->ArrowRect(0).Top, h = cal->TitleRect().Bottom;
    struct Case {
        const char* what;
        int x, y;
        QColor expected;
    };
    // A negative offset counts back from the right or bottom side. These sides are exclusive, so
    // -1 is the last pixel inside the square.
    auto at = [&](int which, int dx, int dy) {
        const TRect r = cal->ArrowRect(which);
        return std::make_pair(dx >= 0 ? r.Left + dx : r.Right + dx, dy >= 0 ? r.Top + dy : r.Bottom + dy);
    };
    std::vector<Case> cases;
    auto add = [&](const char* what, std::pair<int, int> p, QColor c) { cases.push_back({what, p.first, p.second, c}); };
    // The four squares have the same button edge: light on the left and top, shadow on the right
    // and bottom.
    for (int k = 0; k < 4; ++k) {
        add("left edge highlighted", at(k, 0, half), light);
        add("top edge highlighted", at(k, half, 0), light);
        add("right edge shadowed", at(k, -1, half), shadow);
        add("bottom edge shadowed", at(k, half, -1), shadow);
    }
    // Each triangle is probed inside its tip, beside the tip and at its base, which fixes the
    // direction it points in. With a square of 20, q is 5: 10,7 is inside the tip of the upward
    // one, 6,6 beside it is background, and 6,13 is in its base.
    add("month back points up: near its apex", at(1, half, q + 2), arrow);
    add("month back points up: beside its apex", at(1, q + 1, q + 1), white);
    add("month back points up: its base", at(1, q + 1, -q - 2), arrow);
    add("month forward points down: near its apex", at(2, half, -q - 3), arrow);
    add("month forward points down: its base", at(2, q + 1, q), arrow);
    add("month forward points down: beside its apex", at(2, q + 1, -q - 2), white);
    // A year arrow is made of two triangles side by side, so the probes check the base of one and
    // the gap next to the tip of the other.
    add("year back: its first triangle's base", at(0, -q - 1, half), arrow);
    add("year back: left of its second apex", at(0, q - 3, half), white);
    add("year forward: its second triangle's base", at(3, q, half), arrow);
    add("year forward: right of its first apex", at(3, -q + 2, half), white);
    const int lineY = m + 2 * h - 3, right = cal->ClientRect().Right;
    cases.push_back({"day-name row on button face", right - m - 2, m + h + 1, face});
    cases.push_back({"the line under the day names", m + 5, lineY, navy});
    // A dark line with a white one directly below gives the engraved look, so both rows are
    // checked.
    cases.push_back({"its white line below", m + 5, lineY + 1, white});
    cases.push_back({"title on button face", cal->TitleRect().Left + 1, m + 1, face});
    for (const Case& c : cases)
        EXPECT_EQ(shot.pixelColor(c.x, c.y), c.expected) << c.what << " at " << c.x << "," << c.y;
    form->Hide();
}

}  // namespace

namespace {

// The panel's bevels: raised, lowered or flat, two pixels further in with a
// single border; the current day drawn by its owner.
TEST_F(Calendar, PaintsItsBevelsAndTheOwnersMark) {
    cal->SetDate(D(2024, 9, 15));
    form->SetBounds(0, 0, cal->Width() + 10, cal->Height() + 10);
    // Records each call of the owner's drawing handler with its rectangle and flag, for the checks
    // after the pictures.
    std::vector<std::pair<TRect, bool>> drawn;
    cal->TrackStyle = tsOwnerDraw;
    cal->OnDrawTrack = [&](TObject*, TCanvas& c, const TRect& r, bool up) {
        drawn.push_back({r, up});
        c.Brush.Color = 0x00FF00;
        c.FillRect(r);
    };
    const QColor light = ToQColor(clBtnHighlight), shadow = ToQColor(clBtnShadow), face = ToQColor(clBtnFace);
    // The right-edge probes count back from this width, taken from the layout, and not from the
    // control's own Width.
    const int width = cal->ArrowRect(3).Right + 2 * cal->ArrowRect(0).Top;   // the layout's width
    // A row of pixels through the day cells, well below the arrow squares, so that the panel's
    // left and right edges are met undisturbed.
    const int y = cal->CellRect(22).Top + 2;
    struct Case {
        TCalendarBevelCut inner, outer;
        bool single;
        int x;
        QColor expected;
        const char* what;
    };
    // The left edges stay at 0 and 1 in both settings. A single border moves the right ones two
    // pixels inwards: outer from width - 1 to width - 3, inner from width - 2 to width - 4.
    const Case cases[] = {
        {bvNone, bvRaised, false, 0, light, "raised outer: left edge"},
        {bvNone, bvRaised, false, width - 1, shadow, "raised outer: right edge"},
        {bvNone, bvRaised, false, 1, face, "no inner bevel: button face"},
        {bvNone, bvRaised, false, width - 2, face, "no inner bevel: right"},
        {bvRaised, bvLowered, true, 0, shadow, "lowered outer: left edge"},
        {bvRaised, bvLowered, true, width - 3, light, "lowered outer with a single border: right edge"},
        {bvRaised, bvLowered, true, 1, light, "raised inner: left edge"},
        {bvRaised, bvLowered, true, width - 4, shadow, "raised inner with a single border: right edge"},
    };
    for (const Case& c : cases) {
        cal->BevelInner = c.inner;
        cal->BevelOuter = c.outer;
        cal->BorderSingle = c.single;
        form->Show();
        // The bevel settings are plain fields, so assigning them repaints nothing; without this
        // the grab could not be relied on to show the new case.
        cal->Invalidate();
        QApplication::processEvents();
        const QImage shot = cal->Handle()->grab().toImage();
        EXPECT_EQ(shot.pixelColor(c.x, y), c.expected) << c.what;
    }
    // back() below needs at least one recorded call.
    ASSERT_FALSE(drawn.empty());
    const TRect mark = cal->CellRect(cal->CellOfDay(15));
    EXPECT_EQ(drawn.back().first.Left, mark.Left);
    EXPECT_EQ(drawn.back().first.Top, mark.Top);
    EXPECT_FALSE(drawn.back().second);
    const QImage shot = cal->Handle()->grab().toImage();
    // The pixel lies near the cell's lower left corner, away from the day number, so it tells
    // whether later painting covers what the owner drew.
    EXPECT_EQ(shot.pixelColor(mark.Left + 1, mark.Bottom - 2), QColor(0, 0xFF, 0)) << "the owner's drawing stays";
    form->Hide();
}

}  // namespace

namespace {

// The today button: edged like a button, its picture drawn 2 pixels inside
// with the picture's top-left colour let through; only the background when off.
TEST_F(Calendar, PaintsTheTodayButtonWithItsPicture) {
    cal->SetDate(D(2024, 9, 15));
    cal->SetColor(clWhite);
    form->SetBounds(0, 0, cal->Width() + 10, cal->Height() + 10);
    form->Show();
    const TBitmap& picture = TodayBitmap();
    // The search loops and the probe offsets below rely on this size, so a different picture stops
    // the test here.
    ASSERT_EQ(picture.Width(), 22);
    ASSERT_EQ(picture.Height(), 12);
    // A pixel of the picture that is not its ground.
    int px = -1, py = -1;
    // The top-left colour is the one let through, so the first pixel that differs from it is sure
    // to be drawn. Both loops stop as soon as px is set.
    for (int y = 0; y < 12 && px < 0; ++y)
        for (int x = 0; x < 22 && px < 0; ++x)
            if (picture.Pixel(x, y) != picture.Pixel(0, 0)) px = x, py = y;
    ASSERT_GE(px, 0);
    const TColor ink = picture.Pixel(px, py);
    // Takes the TColor apart from its lowest byte upwards: red, green, blue.
    const QColor inkQ(ink & 0xFF, (ink >> 8) & 0xFF, (ink >> 16) & 0xFF);
    const TRect r = cal->TodayRect();
    struct Case {
        bool shown;
        int x, y;
        QColor expected;
        const char* what;
    };
    // The picture starts 2 pixels inside the button, so its pixel px,py is expected at Left + 2 +
    // px, Top + 2 + py. The same two places are probed again with the button off, where the white
    // background must be back.
    const Case cases[] = {
        {true, r.Left, r.Top + 3, ToQColor(clBtnHighlight), "left edge"},
        {true, r.Left + 5, r.Top, ToQColor(clBtnHighlight), "top edge"},
        {true, r.Right - 1, r.Top + 3, ToQColor(clBtnShadow), "right edge"},
        {true, r.Left + 5, r.Bottom - 1, ToQColor(clBtnShadow), "bottom edge"},
        {true, r.Left + 2, r.Top + 2, QColor(Qt::white), "the picture's ground lets the background through"},
        {true, r.Left + 2 + px, r.Top + 2 + py, inkQ, "the picture 2 pixels inside"},
        {false, r.Left, r.Top + 3, QColor(Qt::white), "off: no edge"},
        {false, r.Left + 2 + px, r.Top + 2 + py, QColor(Qt::white), "off: no picture"},
    };
    for (const Case& c : cases) {
        cal->SetShowToday(c.shown);
        // Setting the value the button already has repaints nothing, so the repaint is asked for
        // explicitly in each case.
        cal->Invalidate();
        QApplication::processEvents();
        const QImage shot = cal->Handle()->grab().toImage();
        EXPECT_EQ(shot.pixelColor(c.x, c.y), c.expected) << c.what;
    }
    form->Hide();
}

}  // namespace

namespace {

// Which areas each repaint part takes: the current and previously marked day
// always, the cells with the today button, the title and the day-name row.
TEST_F(Calendar, RepaintPartsTakeTheirAreas) {
    cal->SetDate(D(2024, 9, 15));
    cal->SetShowNumWeek(true);
    form->SetBounds(0, 0, cal->Width() + 10, cal->Height() + 10);
    form->Show();
    uint16_t right = VK_RIGHT;
    // Moving the mark by key gives the calendar a previous marked day that differs from the
    // current one; the table below needs both to tell whether the old mark is cleared too.
    cal->KeyDown(right, 0);   // the mark moves from the 15th to the 16th
    ASSERT_EQ(cal->Date(), D(2024, 9, 16));
    auto centre = [](const TRect& r) { return TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2}; };
    const TRect nameRow = cal->TitleRect();
    const TPoint title = centre(cal->TitleRect());
    // The day-name row lies directly under the title, so half a title height below the title's
    // bottom falls inside it.
    const TPoint names{title.X, nameRow.Bottom + nameRow.Bottom / 2};
    const TPoint today = centre(cal->TodayRect()), now = centre(cal->CellRect(cal->CellOfDay(16)));
    // The 3rd stands for the ordinary cells: it is neither the current nor the previously marked
    // day, so a part that covers it takes the cells as a whole.
    const TPoint before = centre(cal->CellRect(cal->CellOfDay(15))), other = centre(cal->CellRect(cal->CellOfDay(3)));
    const TPoint week{cal->ArrowRect(0).Left, centre(cal->CellRect(cal->CellOfDay(3))).Y};   // week-number column
    struct Case {
        int part;
        bool title, names, cells, today, marks;
    };
    // Part 1 is the smallest, with the marks alone. Part 2 adds the cells and the today button, 3
    // the title as well, 4 the day names instead of the title; 0 and 5 reach everything probed
    // here.
    const Case cases[] = {
        {0, true, true, true, true, true},     {1, false, false, false, false, true},
        {2, false, false, true, true, true},   {3, true, false, true, true, true},
        {4, false, true, true, true, true},    {5, true, true, true, true, true},
    };
    for (const Case& c : cases) {
        const std::vector<TRect> rects = cal->RepaintRects(c.part);
        // A point counts as covered if any of the rectangles holds it. Right and bottom are
        // exclusive, as in the other rectangles of this test.
        auto covered = [&](TPoint p) {
            for (const TRect& r : rects)
                if (p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom) return true;
            return false;
        };
        SCOPED_TRACE("part " + std::to_string(c.part));
        EXPECT_EQ(covered(title), c.title);
        EXPECT_EQ(covered(names), c.names);
        EXPECT_EQ(covered(other), c.cells);
        EXPECT_EQ(covered(week), c.cells);
        EXPECT_EQ(covered(today), c.today);
        EXPECT_EQ(covered(now), c.marks);
        EXPECT_EQ(covered(before), c.marks);
    }
    form->Hide();
}

}  // namespace

namespace {

// Week numbers: each row holding a day gets its number area in the
// background colour and its ISO week number centred in it; rows without a
// day get none. February 2021 fills rows 1 to 4 (weeks 5 to 8).
TEST_F(Calendar, WeekNumbersAreCentredOnTheBackground) {
    cal->SetDate(D(2021, 2, 10));
    cal->SetShowNumWeek(true);
    const TColor back = 0xE0F0FF;
    cal->SetColor(back);
    form->SetBounds(0, 0, cal->Width() + 10, cal->Height() + 10);
    form->Show();
    QApplication::processEvents();
    const QImage shot = cal->Handle()->grab().toImage();
    const auto& l = cal->Layout();
    const QColor backQ = ToQColor(back);
    const int left = l.m, right = l.m + 3 * l.w;   // the number area, right edge excluded
    struct Case {
        int row;
        bool numbered;
    };
    for (const Case& c : {Case{1, true}, Case{2, true}, Case{4, true}, Case{5, false}, Case{6, false}}) {
        SCOPED_TRACE("row " + std::to_string(c.row));
        // The first cell of a row gives its vertical range: row 4 starts at cell 7 * 3 + 1 = 22.
        const TRect r = cal->CellRect(7 * (c.row - 1) + 1);
        // The start values lie outside what the scan can find, so inkRight still being -1
        // afterwards means that the area is blank.
        int inkLeft = right, inkRight = -1;
        // Any pixel that is not exactly the background counts as ink, so the soft edges of
        // smoothed digits belong to the measured width.
        for (int y = r.Top; y < r.Bottom; ++y)
            for (int x = left; x < right; ++x)
                if (shot.pixelColor(x, y) != backQ) {
                    inkLeft = std::min(inkLeft, x);
                    inkRight = std::max(inkRight, x);
                }
        if (!c.numbered) {
            EXPECT_EQ(inkRight, -1) << "no number in a row without days";
            continue;
        }
        ASSERT_GE(inkRight, 0) << "the week number is written";
        // Compares doubled centres to avoid halves. For an area from 4 to 34 and ink from 14 to
        // 23, 14 + 23 + 1 and 4 + 34 are both 38. The limit of 4 therefore allows the number to be
        // 2 pixels off centre.
        EXPECT_LE(std::abs((inkLeft + inkRight + 1) - (left + right)), 4)
            << "centred: ink " << inkLeft << ".." << inkRight << " in " << left << ".." << right - 1;
        // Together with the next check this demands at least two clear pixels on each side.
        EXPECT_GT(inkLeft, left + 1) << "the ink keeps off the area's left edge";
        EXPECT_LT(inkRight, right - 2) << "the ink keeps off the area's right edge";
    }
    form->Hide();
}

// Settings that change which days are weekend, valid or how the today button
// shows repaint the cells and the button; setting the same value repaints nothing.
class PaintRecorder : public QObject {
public:
    // Collects the areas of the paint events until it is reset, since one change may be painted in
    // several pieces.
    QRegion painted;
    // Returning false lets the event go on to the calendar, so watching does not alter the
    // painting.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(e)->region();
        return false;
    }
};

TEST_F(Calendar, DaySettingsRepaintTheCellsAndTodayButton) {
    cal->SetDate(D(2024, 9, 15));
    form->SetBounds(0, 0, cal->Width() + 10, cal->Height() + 10);
    form->Show();
    QApplication::processEvents();
    PaintRecorder rec;
    cal->Handle()->installEventFilter(&rec);
    struct Case {
        const char* what;
        std::function<void()> change;
        bool repaints;
    };
    // The order matters: each "unchanged" case repeats the value that the case before it has just
    // set.
    const Case cases[] = {
        {"OnlyValidDates on", [&] { cal->SetOnlyValidDates(true); }, true},
        {"OnlyValidDates unchanged", [&] { cal->SetOnlyValidDates(true); }, false},
        {"StartOfWeekEnd", [&] { cal->SetStartOfWeekEnd(5); }, true},
        {"StartOfWeekEnd unchanged", [&] { cal->SetStartOfWeekEnd(5); }, false},
        {"WeekEndDays", [&] { cal->SetWeekEndDays(3); }, true},
        {"WeekEndDays unchanged", [&] { cal->SetWeekEndDays(3); }, false},
        {"ShowToday off", [&] { cal->SetShowToday(false); }, true},
        {"ShowToday unchanged", [&] { cal->SetShowToday(false); }, false},
    };
    const TRect cell = cal->CellRect(cal->CellOfDay(3)), today = cal->TodayRect();
    const QPoint cellQ((cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2);
    const QPoint todayQ((today.Left + today.Right) / 2, (today.Top + today.Bottom) / 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Paints still queued from the previous step are delivered before the record is cleared,
        // so they are not blamed on the next change.
        QApplication::processEvents();
        rec.painted = QRegion();
        c.change();
        // A repaint request is merely queued; the record stays empty until the events are
        // processed.
        QApplication::processEvents();
        EXPECT_EQ(rec.painted.contains(cellQ), c.repaints) << "a day cell";
        EXPECT_EQ(rec.painted.contains(todayQ), c.repaints) << "the today button";
    }
    cal->Handle()->removeEventFilter(&rec);
    EXPECT_EQ(cal->StartOfWeekEnd(), 5);
    EXPECT_EQ(cal->WeekEndDays(), 3);
    // A weekend from day 5 over 3 days is Friday to Sunday, and 13 September 2024 is a Friday.
    EXPECT_TRUE(cal->IsWeekEnd(D(2024, 9, 13))) << "Friday starts the weekend";
    form->Hide();
}

}  // namespace

namespace {

// A window holding the calendar is written and read back: bevels, border and
// switches travel; defaults stay out except KeyRepeat (its initial value is
// not its default) and Correccio (always written).
TEST_F(Calendar, TravelsInComponentStreams) {
    // The reader creates objects from the class names in the stream, so the classes must be
    // registered before anything is read back.
    RegisterUiClasses();
    RegisterCalendarClasses();
    form->SetName("Ventana");
    struct Case {
        TCalendarBevelCut inner, outer;
        bool single;
        std::vector<std::string> written, absent;
    };
    // The first case has the default bevels, so their names must be absent, while a changed value
    // must appear with its text.
    const Case cases[] = {
        {bvNone, bvRaised, false, {"KeyRepeat = 200", "Correccio = 0"}, {"BevelInner", "BevelOuter", "BorderStyle"}},
        {bvLowered, bvNone, true, {"BevelInner = bvLowered", "BevelOuter = bvNone", "BorderStyle = bsSingle"}, {}},
        {bvRaised, bvLowered, false, {"BevelInner = bvRaised", "BevelOuter = bvLowered"}, {"BorderStyle"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        // A new name per case, Cal1 to Cal3, ties the text search and the later FindComponent to
        // this round's calendar.
        cal->SetName("Cal" + std::to_string(++n));
        cal->BevelInner = c.inner;
        cal->BevelOuter = c.outer;
        cal->BorderSingle = c.single;
        // The single flag also drives ShowToday, so both of its states are written and read
        // without further cases.
        cal->SetShowToday(c.single);
        TMemoryStream s;
        WriteComponentToStream(s, form.get());
        // The stream is binary and may hold zero bytes, so the string is built with an explicit
        // length.
        const std::string bytes(static_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
        const std::string text = ObjectBinaryToText(bytes);
        const std::string header = "object Cal" + std::to_string(n) + ": TZQ7BmCalendar\n";
        const size_t at = text.find(header);
        ASSERT_NE(at, std::string::npos) << text;
        // Cuts out the calendar's own block, from its header to the next "end". Otherwise a
        // property of the surrounding form could satisfy or spoil the searches below.
        const std::string own = text.substr(at, text.find("end\n", at + header.size()) - at);
        for (const std::string& w : c.written) EXPECT_NE(own.find(w), std::string::npos) << w << "\n" << own;
        for (const std::string& a : c.absent) EXPECT_EQ(own.find(a), std::string::npos) << a << "\n" << own;
        EXPECT_EQ(own.find("ShowToday = False") != std::string::npos, !c.single) << own;

        // The root is not created by the reader: an existing empty form is filled, and the
        // calendar is made inside it as its component.
        TForm copy(nullptr);
        TStringStream in(bytes);
        in.SetPosition(0);
        TReader r(in);
        r.ReadRootComponent(&copy);
        auto* read = dynamic_cast<TZQ7BmCalendar*>(copy.FindComponent("Cal" + std::to_string(n)));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->BevelInner, c.inner);
        EXPECT_EQ(read->BevelOuter, c.outer);
        EXPECT_EQ(read->BorderSingle, c.single);
        EXPECT_EQ(read->ShowToday(), c.single);
        EXPECT_EQ(read->KeyRepeat(), 200);
    }
}

}  // namespace

namespace {

// The menu a stored calendar refers to, as a component of the window.
class StoredPopupMenu : public TComponent {
public:
    explicit StoredPopupMenu(TComponent* Owner) : TComponent(Owner) {}
    std::string ClassName() const override { return "TPopupMenu"; }
    // The description is built at the first call and shared afterwards. Its lambda is what the
    // reader uses to make an instance; it gets the owner as a TPersistent and casts it back to a
    // component.
    static const TClassInfo* Class() {
        static const TClassInfo* info = &DescribeClass<StoredPopupMenu>(
            "TPopupMenu", ComponentClassInfo(),
            [](TPersistent* o) -> TPersistent* { return new StoredPopupMenu(dynamic_cast<TComponent*>(o)); });
        return info;
    }
    const TClassInfo* ClassInfo() const override { return Class(); }
};

// Serialises a component tree to raw bytes; the explicit length keeps zero bytes, which both the
// byte comparison and the text conversion need.
std::string StreamBytes(TComponent* root) {
    TMemoryStream s;
    WriteComponentToStream(s, root);
    return std::string(static_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
}

// A window fpc's classes unit wrote from its text form (tests/data/controls)
// is read, and written back byte for byte: font, hint, menu, colours, names
// and every event.
TEST_F(Calendar, AnFpcWrittenWindowRoundTripsByteForByte) {
    RegisterUiClasses();
    RegisterCalendarClasses();
    // The stored window also holds a menu, whose class is registered by this test itself, as the
    // reader could not create it otherwise.
    RegisterClass(StoredPopupMenu::Class());
    // The environment variable overrides the data folder compiled in as the default.
    const char* env = std::getenv("ZQ_TEST_DATA");
    // Binary mode keeps the bytes as they are; translated line ends would break the byte-for-byte
    // comparison.
    std::ifstream f(std::string(env ? env : ZQ_TEST_DATA_DEFAULT) + "/controls/CALENDAR.DFM", std::ios::binary);
    const std::string fixture((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // A file that cannot be opened yields an empty string, so a wrong data folder is reported here
    // and not as a reading error.
    ASSERT_FALSE(fixture.empty());
    TForm copy(nullptr);
    TStringStream in(fixture);
    in.SetPosition(0);
    TReader r(in);
    r.ReadRootComponent(&copy);
    auto* read = dynamic_cast<TZQ7BmCalendar*>(copy.FindComponent("Cal1"));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->Font().Name, "Arial");
    EXPECT_EQ(read->Font().Size, 11);
    EXPECT_EQ(read->Font().Style, unsigned(fsBold | fsItalic));
    EXPECT_FALSE(read->ParentFont);
    EXPECT_EQ(read->Hint, "Tria el dia");
    EXPECT_TRUE(read->ShowHint);
    EXPECT_FALSE(read->ParentShowHint);
    // The stream stores the menu as a name; after reading, it must point to the very component of
    // this window that has that name.
    EXPECT_EQ(read->PopupMenu, copy.FindComponent("Menu1"));
    EXPECT_EQ(read->Colors().ColorArrow, clGreen);
    EXPECT_EQ(read->Colors().ColorWeekEnd, clBlack);
    EXPECT_EQ(read->Colors().ColorTitle, TColor(0x800080));   // clPurple
    EXPECT_EQ(read->Colors().ColorValid, clLime);
    EXPECT_EQ(read->DayNames[0], "dl");
    EXPECT_EQ(read->DayNames[6], "dg");
    // One byte, 0xE7, is the Latin-1 form of the last letter. Names pass through in that
    // single-byte form, which the identical rewrite depends on.
    EXPECT_EQ(read->MonthNames[2], "mar\xE7");
    EXPECT_EQ(read->GetMonthNameList()[11], "desembre");
    EXPECT_EQ(read->KeyRepeat(), 350);
    // Handlers are kept as method names by event name, so they can be written back although this
    // test form has no such methods. The count comes ahead of the [] lookups, which on a standard
    // map would add a missing key.
    EXPECT_EQ(read->EventMethods.size(), 18u);
    EXPECT_EQ(read->EventMethods["OnObteFontDia"], "CalObteFontDia");
    EXPECT_EQ(read->EventMethods["OnEnter"], "CalEnter");
    EXPECT_EQ(read->Correccio(), 2);
    // A calendar read without a window holds no date yet, so none is written.
    read->SetDate(0);
    EXPECT_EQ(StreamBytes(&copy), fixture) << ObjectBinaryToText(StreamBytes(&copy));
}

// What a calendar leaves out: the font while it takes its parent's, the
// hint switch while it takes its parent's, the maroon valid-date colour
// (its default, which a new calendar never has).
TEST_F(Calendar, StoredPartsFollowTheirParentSwitches) {
    RegisterUiClasses();
    RegisterCalendarClasses();
    form->SetName("Ventana");
    cal->SetName("Cal1");
    // Writes the form afresh at each call, so the second text shows the state after the changes
    // below.
    auto text = [this] { return ObjectBinaryToText(StreamBytes(form.get())); };
    std::string t = text();
    EXPECT_EQ(t.find("Font."), std::string::npos) << t;
    // The search also matches inside "ParentShowHint", so neither of the two switches may be
    // written while the parent's setting is in use.
    EXPECT_EQ(t.find("ShowHint"), std::string::npos) << t;
    // Blue is what a new calendar starts with, but the stored default is maroon, so the initial
    // colour has to be written to survive reading.
    EXPECT_NE(t.find("Colors.ColorValid = clBlue"), std::string::npos) << t;
    EXPECT_EQ(t.find("Colors.ColorWeekEnd"), std::string::npos) << t;
    EXPECT_NE(t.find("DayNames.Sunday = "), std::string::npos) << t;
    TZQ7CalendarColors c = cal->Colors();
    c.ColorValid = clMaroon;
    cal->SetColors(c);
    // Setting the hint switch directly also ends following the parent, even though the value is
    // false; both facts then belong in the stream.
    cal->SetShowHint(false);
    t = text();
    // Now the colour equals the stored default and is left out.
    EXPECT_EQ(t.find("ColorValid"), std::string::npos) << t;
    EXPECT_NE(t.find("ParentShowHint = False"), std::string::npos) << t;
    EXPECT_NE(t.find("ShowHint = False"), std::string::npos) << t;
}

}  // namespace
