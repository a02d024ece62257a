// The date fields' calendar pop-up: opening date and position, acceptance,
// excluded dates, the year view, closing; a field text that is no date is
// refused with a message instead of opening on another date.
#include "controls/ZQ7EDITC.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QWidget>
#include <cstdlib>

#include "controls/ZQ7Edit.h"
#include "core/ZQ7DLG.h"
#include "core/ZQ7Funcions.h"
#include "platform/ui/Forms.h"

namespace {

TDateTime D(int y, int m, int d) { return EncodeDate(y, m, d); }

class DatePopup : public ::testing::Test {
protected:
    void SetUp() override {
        Application->Initialize();
        InstallDateCalendarPopup();
        form = new TForm(nullptr);
        form->SetBounds(100, 100, 320, 120);
        field = new TZQ7Edit(form);
        field->SetParent(form);
        field->SetBounds(200, 10, 90, 22);
        field->SetEditTipus(tData);
        field->SetMaxLength(10);
        field->Recreate();
        form->Show();
        MessageBoxHandler = [this](const std::string& m, uint8_t, uint16_t, int, const std::string&) {
            messages.push_back(m);
            return 1;
        };
    }
    void TearDown() override {
        if (auto* p = LastDateCalendarPopup()) delete p;
        Application->ProcessMessages();
        delete form;
        MessageBoxHandler = nullptr;
    }
    tZQ7EditcF* Open(const std::string& text) {
        field->SetValue(text);
        field->CalendarOpen = true;
        ShowDateCalendarPopup(*field);
        return LastDateCalendarPopup();
    }
    void Key(tZQ7EditcF* p, uint16_t k) { p->KeyDown(k, 0); }

    TForm* form;
    TZQ7Edit* field;
    std::vector<std::string> messages;
};

TEST_F(DatePopup, TextThatIsNoDateIsRefusedWithAMessage) {
    for (const char* text : {"32/13/2024", "31/02/2023", "1x/01/2024"}) {
        messages.clear();
        EXPECT_EQ(Open(text), nullptr) << text;
        ASSERT_EQ(messages.size(), 1u) << text;
        EXPECT_NE(messages[0].find("no es v"), std::string::npos);
        EXPECT_FALSE(field->CalendarOpen);
    }
    messages.clear();
    tZQ7EditcF* p = Open("");
    ASSERT_NE(p, nullptr) << "an empty field opens on today";
    EXPECT_EQ(p->DataActual, std::floor(Now()));
    EXPECT_TRUE(messages.empty());
}

TEST_F(DatePopup, OpensOnTheFieldsDateAndAcceptsIntoTheField) {
    tZQ7EditcF* p = Open(DateToText(D(2024, 3, 12)));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->DataActual, D(2024, 3, 12));
    EXPECT_EQ(p->TitleText(), "marzo de 2024");
    EXPECT_EQ(p->Calendari->Date(), D(2024, 3, 12));
    uint16_t k = VK_LEFT;
    p->Calendari->KeyDown(k, 0);   // the focused calendar moves the date
    p->ShowDate(p->Calendari->Date());
    EXPECT_EQ(p->DataActual, D(2024, 3, 11));
    p->ShowDate(D(2024, 3, 5));
    Key(p, VK_RETURN);
    EXPECT_EQ(field->GetValue(), DateToText(D(2024, 3, 5)));
    EXPECT_EQ(field->GetValue(), "05/03/2024");
    EXPECT_FALSE(field->CalendarOpen);
    EXPECT_EQ(LastDateCalendarPopup(), nullptr);
}

TEST_F(DatePopup, OwnerLimitsValidAndExcludedDates) {
    std::vector<std::unique_ptr<tDateObject>> march;
    TStringList excluded;
    excluded.Add(DateToYYYYMMDD(std::floor(Now())));
    excluded.Add(DateToYYYYMMDD(D(2024, 3, 20)));
    field->OnPreparaCalendari = [&](TObject* s) {
        auto* p = static_cast<tZQ7EditcF*>(s);
        for (int d = 1; d <= 31; ++d) {
            march.push_back(std::make_unique<tDateObject>(D(2024, 3, d)));
            p->Calendari->AddValidDate(march.back().get());
        }
        p->Calendari->OnlyValidDates = true;
        p->DatesExcloses = &excluded;
        p->DataMinima = D(2024, 3, 1);
        p->DataMaxima = D(2024, 3, 31);
    };
    tZQ7EditcF* p = Open(DateToText(D(2024, 4, 15)));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->DataActual, D(2024, 3, 31)) << "after the last valid date";
    EXPECT_EQ(p->Calendari->MarkedDates, std::vector<int>{static_cast<int>(D(2024, 3, 20))});
    Key(p, 'H');
    EXPECT_EQ(LastDateCalendarPopup(), p) << "today is outside the range";
    p->ShowDate(D(2024, 3, 20));
    Key(p, VK_RETURN);
    EXPECT_EQ(LastDateCalendarPopup(), p) << "an excluded date is refused";
    EXPECT_EQ(field->GetValue(), DateToText(D(2024, 4, 15)));
}

TEST_F(DatePopup, YearViewCarriesTheDateAcrossMonths) {
    tZQ7EditcF* p = Open(DateToText(D(2024, 2, 1)));
    ASSERT_NE(p, nullptr);
    const int monthLeft = p->Left(), monthTop = p->Top();
    Key(p, VK_ADD);
    EXPECT_TRUE(p->VistaAny());
    EXPECT_EQ(p->Width(), 748);
    EXPECT_EQ(p->Height(), 597);
    EXPECT_EQ(p->TitleText(), "2024");
    Key(p, VK_LEFT);
    EXPECT_EQ(p->DataActual, D(2024, 1, 31));
    EXPECT_EQ(p->ActiveControl(), p->Calendaris[0]);
    EXPECT_EQ(p->Calendaris[1]->Date(), D(2024, 2, 1));
    Key(p, VK_NEXT);
    EXPECT_EQ(p->DataActual, D(2024, 2, 29));
    p->PeriodePujaClick();
    EXPECT_EQ(p->DataActual, D(2025, 2, 28));
    Key(p, VK_SUBTRACT);
    EXPECT_FALSE(p->VistaAny());
    EXPECT_EQ(p->Left(), monthLeft);
    EXPECT_EQ(p->Top(), monthTop);
    EXPECT_EQ(p->Calendari->Date(), D(2025, 2, 28));
}

TEST_F(DatePopup, PlacedBelowOrAboveTheField) {
    tZQ7EditcF* p = Open(DateToText(D(2024, 3, 12)));
    ASSERT_NE(p, nullptr);
    const TPoint at = field->ClientToScreen(TPoint{0, 0});
    EXPECT_EQ(p->Top(), at.Y + field->Height() - 2);
    EXPECT_EQ(p->Left() + p->Width(), at.X + field->Width() - 2);
    Key(p, VK_ESCAPE);
    Application->ProcessMessages();
    form->SetBounds(0, 600, 320, 120);
    p = Open(DateToText(D(2024, 3, 12)));
    ASSERT_NE(p, nullptr);
    const TPoint low = field->ClientToScreen(TPoint{0, 0});
    EXPECT_EQ(p->Top(), low.Y - p->Height() - 2);
}

TEST_F(DatePopup, ClosesOnEscapeAndOnDeactivationWithoutChange) {
    tZQ7EditcF* p = Open(DateToText(D(2024, 3, 12)));
    ASSERT_NE(p, nullptr);
    p->ShowDate(D(2024, 3, 1));
    Key(p, VK_ESCAPE);
    EXPECT_EQ(LastDateCalendarPopup(), nullptr);
    EXPECT_FALSE(field->CalendarOpen);
    EXPECT_EQ(field->GetValue(), DateToText(D(2024, 3, 12)));
    Application->ProcessMessages();
    p = Open(DateToText(D(2024, 3, 12)));
    ASSERT_NE(p, nullptr);
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(p->Handle(), &deactivate);
    EXPECT_EQ(LastDateCalendarPopup(), nullptr);
    EXPECT_EQ(field->GetValue(), DateToText(D(2024, 3, 12)));
}

TEST_F(DatePopup, FieldPlusKeyOpensThePopup) {
    field->SetValue(DateToText(D(2024, 3, 12)));
    field->SetFocus();
    Application->ProcessMessages();
    field->ProcessKey(VK_ADD, 0, '+', [] {});
    ASSERT_NE(LastDateCalendarPopup(), nullptr);
    EXPECT_EQ(LastDateCalendarPopup()->EditOrigen, field);
    EXPECT_TRUE(field->CalendarOpen);
}

}  // namespace

namespace {

// Title band, the month's calendar and the buttons; the year view's twelve
// months. ZQ_SCREENSHOT_DIR keeps the pictures.
TEST_F(DatePopup, PaintsMonthAndYearViews) {
    tZQ7EditcF* p = Open(DateToText(D(2024, 3, 12)));
    ASSERT_NE(p, nullptr);
    Application->ProcessMessages();
    QImage month = p->Handle()->grab().toImage();
    EXPECT_EQ(month.width(), 203);
    EXPECT_EQ(month.pixelColor(100, 3), QColor(0, 0, 0x80)) << "title band";
    const char* out = std::getenv("ZQ_SCREENSHOT_DIR");
    if (out) month.save(QString(out) + "/date-popup-month.png");
    uint16_t k = VK_ADD;
    p->KeyDown(k, 0);
    Application->ProcessMessages();
    QImage year = p->Handle()->grab().toImage();
    EXPECT_EQ(year.width(), 748);
    if (out) year.save(QString(out) + "/date-popup-year.png");
}

}  // namespace
