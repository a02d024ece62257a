// The month calendar: cells of a month, week numbers, weekend days, key and
// arrow steps, month menu choice, day clicks and dragged intervals, valid dates.
#include "controls/ZQ7CALE1.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <cstdlib>

#include "platform/ui/Forms.h"

namespace {

TDateTime D(int y, int m, int d) { return EncodeDate(y, m, d); }

std::string Text(TDateTime d) { return FormatDateTime("dd/mm/yyyy", d); }

class Calendar : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Application) {
            static TApplication app;
            app.Initialize();
        }
        form = std::make_unique<TForm>(nullptr);
        cal = new TZQ7BmCalendar(form.get());
        cal->SetParent(form.get());
        cal->OnDateChange = [this](TObject*) { events.push_back("change " + Text(cal->Date())); };
        cal->OnDateClick = [this](TObject*, int i) { events.push_back("click " + std::to_string(i)); };
        cal->OnDateMouseDown = [this](TObject*, int i) { events.push_back("down " + std::to_string(i)); };
        cal->OnDateMouseUp = [this](TObject*, int a, int b) {
            events.push_back("interval " + std::to_string(a) + "-" + std::to_string(b));
        };
    }
    TPoint Center(int cell) {
        TRect r = cal->CellRect(cell);
        return TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
    }
    void Press(int cell) { auto p = Center(cell); cal->MouseDown(mbLeft, 0, p.X, p.Y); }
    void Move(int cell) { auto p = Center(cell); cal->MouseMove(0, p.X, p.Y); }
    void Release(int cell) { auto p = Center(cell); cal->MouseUp(mbLeft, 0, p.X, p.Y); }
    void Key(uint16_t k, TShiftState s = 0) { cal->KeyDown(k, s); }

    std::unique_ptr<TForm> form;
    TZQ7BmCalendar* cal;
    std::vector<std::string> events;
};

TEST_F(Calendar, FirstDayCellFollowsTheFirstWeekday) {
    cal->SetDate(D(2024, 9, 15));   // 1 September 2024 is a Sunday
    EXPECT_EQ(cal->FirstCell(), 7);
    EXPECT_EQ(cal->CellText(6), "  ");
    EXPECT_EQ(cal->CellText(7), "1");
    EXPECT_EQ(cal->CellText(36), "30");
    EXPECT_EQ(cal->CellText(37), "  ");
    EXPECT_EQ(cal->Anchor(), 21);
    cal->SetStartOfWeek(7);
    EXPECT_EQ(cal->FirstCell(), 1);
    EXPECT_EQ(cal->CellText(1), "1");
    EXPECT_EQ(cal->Anchor(), 15);
}

TEST(CalendarWeeks, IsoWeekNumbers) {
    struct Case { int y, m, d, week; };
    for (const Case& c : {Case{2021, 1, 1, 53}, Case{2015, 1, 1, 1}, Case{2024, 12, 31, 1}, Case{2024, 1, 1, 1},
                          Case{2020, 12, 31, 53}, Case{2023, 1, 1, 52}, Case{2024, 6, 15, 24}, Case{2026, 12, 31, 53}})
        EXPECT_EQ(CalendarWeekNumber(D(c.y, c.m, c.d)), c.week) << c.y << "-" << c.m << "-" << c.d;
}

TEST_F(Calendar, WeekendDaysWrapAfterSunday) {
    cal->StartOfWeekEnd = 7;
    cal->WeekEndDays = 2;
    EXPECT_TRUE(cal->IsWeekEnd(D(2024, 9, 15)));    // Sunday
    EXPECT_TRUE(cal->IsWeekEnd(D(2024, 9, 16)));    // Monday
    EXPECT_FALSE(cal->IsWeekEnd(D(2024, 9, 14)));   // Saturday
}

TEST_F(Calendar, KeysMoveTheDate) {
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
        cal->SetDate(c.from);
        Key(c.key, c.shift);
        EXPECT_EQ(Text(cal->Date()), Text(c.to)) << Text(c.from) << " key " << c.key;
    }
    cal->CrossMonths = true;
    cal->SetDate(D(2020, 1, 1));
    Key(VK_SPACE);
    EXPECT_EQ(cal->Date(), std::floor(Now()));
}

TEST_F(Calendar, SettingTheDateFiresNoChangeAndZeroKeepsTheMonth) {
    int months = 0;
    cal->BeforeNewMonth = [&](TObject*, TDateTime from, TDateTime till) {
        ++months;
        EXPECT_EQ(till - from, 29) << "September has 30 days";
    };
    cal->SetDate(D(2024, 9, 15));
    EXPECT_EQ(months, 1);
    cal->SetDate(D(2024, 9, 15));
    cal->SetDate(D(2024, 9, 16));
    EXPECT_EQ(months, 1) << "same month: no rebuild";
    cal->SetDate(0);
    EXPECT_EQ(cal->Date(), 0);
    EXPECT_EQ(cal->CellText(7), "1");
    EXPECT_TRUE(events.empty());
}

TEST_F(Calendar, MonthMenuChoiceKeepsTheDayWithinTheMonth) {
    cal->SetDate(D(2024, 1, 31));
    cal->ChooseMonth(2);
    EXPECT_EQ(Text(cal->Date()), "29/02/2024");
    cal->ChooseMonth(5);
    EXPECT_EQ(Text(cal->Date()), "29/05/2024");
    EXPECT_TRUE(events.empty()) << "no OnDateChange";
}

TEST_F(Calendar, DraggedIntervalAndPlainClick) {
    cal->SetDate(D(2024, 9, 15));
    const int c10 = cal->CellOfDay(10), c14 = cal->CellOfDay(14);
    Press(c10);
    Move(c14);
    EXPECT_EQ(cal->DragEnd(), c14);
    Release(c14);
    EXPECT_EQ(events, (std::vector<std::string>{"change 10/09/2024", "down " + std::to_string(c10),
                                                "interval " + std::to_string(c10) + "-" + std::to_string(c14),
                                                "change 14/09/2024", "click " + std::to_string(c14)}));
    events.clear();
    Press(c10);
    Release(c10);
    EXPECT_EQ(events, (std::vector<std::string>{"change 10/09/2024", "down " + std::to_string(c10),
                                                "click " + std::to_string(c10)}));
    events.clear();
    Press(cal->CellOfDay(1) - 1);   // a cell before the month holds no day
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(cal->Dragging());
}

TEST_F(Calendar, OnlyValidDatesLimitChoicesAndSteps) {
    cal->SetDate(D(2024, 9, 10));
    cal->OnlyValidDates = true;
    Press(cal->CellOfDay(12));
    Release(cal->CellOfDay(12));
    EXPECT_TRUE(events.empty()) << "no valid date: nothing can be chosen";
    tDateObject a(D(2024, 9, 10)), b(D(2024, 9, 20)), c(D(2024, 10, 2));
    for (tDateObject* o : {&a, &b, &c}) cal->AddValidDate(o);
    Key(VK_RIGHT);
    EXPECT_EQ(Text(cal->Date()), "20/09/2024");
    Key(VK_RIGHT);
    EXPECT_EQ(Text(cal->Date()), "02/10/2024");
    Key(VK_RIGHT);
    EXPECT_EQ(Text(cal->Date()), "02/10/2024") << "the last entry";
    Key(VK_DOWN);
    EXPECT_EQ(Text(cal->Date()), "02/10/2024") << "a week later is not valid";
    Key(VK_LEFT);
    EXPECT_EQ(Text(cal->Date()), "20/09/2024");
    events.clear();
    Press(cal->CellOfDay(10));
    Move(cal->CellOfDay(15));
    EXPECT_EQ(cal->DragEnd(), cal->CellOfDay(10)) << "stepping down from an invalid day to a valid one";
    Release(cal->CellOfDay(15));
    EXPECT_EQ(Text(cal->Date()), "10/09/2024") << "back on the anchor: no interval";
    events.clear();
    Press(cal->CellOfDay(10));
    Move(cal->CellOfDay(20));
    Move(cal->CellOfDay(22));
    EXPECT_EQ(cal->DragEnd(), cal->CellOfDay(20));
    Release(cal->CellOfDay(22));
    EXPECT_EQ(Text(cal->Date()), "20/09/2024");
    EXPECT_EQ(events.back(), "click " + std::to_string(cal->CellOfDay(20)));
}

TEST_F(Calendar, ArrowsRepeatWhileHeld) {
    cal->SetDate(D(2024, 1, 31));
    const TRect r = cal->ArrowRect(2);
    cal->MouseDown(mbLeft, 0, r.Left + 2, r.Top + 2);
    EXPECT_EQ(Text(cal->Date()), "29/02/2024");
    EXPECT_EQ(cal->AutoRepeat(), 3);
    EXPECT_TRUE(cal->RepeatTimer().Enabled());
    EXPECT_EQ(cal->RepeatTimer().Interval(), 200);
    cal->MouseUp(mbLeft, 0, 0, 0);
    EXPECT_FALSE(cal->RepeatTimer().Enabled());
    const TRect y = cal->ArrowRect(0);
    cal->MouseDown(mbLeft, 0, y.Left + 2, y.Top + 2);
    cal->MouseUp(mbLeft, 0, 0, 0);
    EXPECT_EQ(Text(cal->Date()), "28/02/2023");
}

TEST_F(Calendar, PaintsMonthTitleDaysAndMarks) {
    cal->SetDate(D(2024, 9, 15));
    cal->SetShowNumWeek(true);
    cal->MarkedDates.push_back(static_cast<int>(D(2024, 9, 11)));
    cal->OnObteColorFons = [](TObject*, int day, TZQ7TipusTramat& sup, TZQ7TipusTramat& inf, TColor& cs, TColor& ci) {
        if (day >= 2 && day <= 6) {
            sup = tZQ3ttCale_Segueix;
            cs = 0x80FF80;
        }
        if (day == 24) {
            inf = tZQ3ttCale_1EleSol;
            ci = 0xFFC080;
        }
    };
    cal->SetColor(clWhite);
    form->SetBounds(0, 0, cal->Width() + 10, cal->Height() + 10);
    form->Show();
    QApplication::processEvents();
    QImage shot = cal->Handle()->grab().toImage();
    const TRect band = cal->CellRect(cal->CellOfDay(3));
    EXPECT_EQ(shot.pixelColor(band.Left + 2, band.Top + 3), QColor(0x80, 0xFF, 0x80)) << "upper band of the 3rd";
    if (const char* out = std::getenv("ZQ_SCREENSHOT_DIR")) shot.save(QString(out) + "/month-calendar.png");
    form->Hide();
}

}  // namespace
