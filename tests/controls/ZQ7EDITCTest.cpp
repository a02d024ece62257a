// The date fields' calendar pop-up: opening date and position, acceptance,
// excluded dates, the year view, closing; a field text that is no date is
// refused with a message instead of opening on another date.
#include "controls/windows/ZQ7EDITC.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QGuiApplication>
#include <QPoint>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7Edit.h"
#include "core/ZQ7DLG.h"
#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "platform/ui/windows/Forms.h"
#include "platform/ui/windows/StdCtrls.h"
#include "platform/win/TextLibrary.h"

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
        p->Calendari->SetOnlyValidDates(true);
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

// The pop-up follows the monitor its field is on, not a 1024 x 768 screen:
// below the field in the upper half of that monitor and above it in the
// lower half, never left of the monitor; the year view centred on it. Opened
// and switched with the keypad's + as the user does.
class DatePopupPlacement : public DatePopup {
protected:
    // The field's top on the screen at Y (the form moved there, X its left).
    void PlaceField(int X, int Y) {
        const int offset = field->ClientToScreen(TPoint{0, 0}).Y - form->Top();
        form->SetBounds(X, Y - offset, form->Width(), form->Height());
        Application->ProcessMessages();
        ASSERT_EQ(field->ClientToScreen(TPoint{0, 0}).Y, Y);
    }
    tZQ7EditcF* OpenByKey() {
        field->SetValue(DateToText(D(2024, 3, 12)));
        field->SetFocus();
        Application->ProcessMessages();
        QTest::keyClick(field->Handle(), Qt::Key_Plus, Qt::KeypadModifier);
        Application->ProcessMessages();
        return LastDateCalendarPopup();
    }
    void YearView(tZQ7EditcF* p) {
        QTest::keyClick(p->Handle(), Qt::Key_Plus, Qt::KeypadModifier);
        Application->ProcessMessages();
        ASSERT_TRUE(p->VistaAny());
    }
    // The monitor's middle line lies either side of the 1024 x 768 one (384):
    // a field between the two tells which the pop-up followed.
    void ChecksAgainstTheMonitor(const QRect& m, int Left) {
        const int middle = m.top() + m.height() / 2;
        if (middle == 384) GTEST_SKIP() << "a monitor 768 lines high tells nothing";
        PlaceField(Left, (middle + 384) / 2);
        tZQ7EditcF* p = OpenByKey();
        ASSERT_NE(p, nullptr);
        const TPoint at = field->ClientToScreen(TPoint{0, 0});
        if (at.Y < middle) EXPECT_EQ(p->Top(), at.Y + field->Height() - 2);
        else EXPECT_EQ(p->Top(), at.Y - p->Height() - 2);
        EXPECT_EQ(p->Left(), std::max(m.left(), at.X + field->Width() - p->Width() - 2));
        YearView(p);
        EXPECT_EQ(p->Left(), m.left() + (m.width() - 748) / 2);
        EXPECT_EQ(p->Top(), m.top() + (m.height() - 597) / 2);
    }
};

TEST_F(DatePopupPlacement, FollowsTheMonitorOfTheField) {
    QScreen* screen = QGuiApplication::screenAt(QPoint(100, 100));
    ASSERT_NE(screen, nullptr);
    ChecksAgainstTheMonitor(screen->geometry(), 100);
}

// Run with the two monitors of tests/controls/two-screens.json (the test
// ControlsOnTwoScreens): a field at the left edge of the second monitor.
TEST_F(DatePopupPlacement, OnTwoScreensFollowsTheSecondMonitor) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.size() < 2) {
        if (std::getenv("ZQ_TWO_SCREENS")) FAIL() << "the two monitors of two-screens.json are not there";
        GTEST_SKIP() << "one monitor: the test ControlsOnTwoScreens runs this with two";
    }
    QRect second;
    for (QScreen* s : screens)
        if (s->geometry().left() > second.left()) second = s->geometry();
    ASSERT_GT(second.left(), 0);
    field->SetBounds(4, 10, 90, 22);
    ChecksAgainstTheMonitor(second, second.left());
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

namespace {

// The pop-up with the texts of an interface language: the today label and
// its mark, the year-view button and the hints.
class DatePopupTexts : public DatePopup {
protected:
    void SetUp() override {
        DatePopup::SetUp();
        dir = std::filesystem::temp_directory_path() / ("zq7editc-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        oldCwd = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        std::ofstream(dir / "ZTQANG01.DLL", std::ios::binary)
            << TTextLibrary::Build({{237, "&Hoy : "}, {1153, "Hoy|Elige el d\xED" "a de hoy"},
                                    {1154, "Anterior|Periodo anterior"}, {1155, "Siguiente|Periodo siguiente"},
                                    {1156, "A\xF1o|Ver el a\xF1o entero"}, {1157, "Mes|Ver un mes"},
                                    {100, "OK|Aceptar la fecha"}, {166, "SAL|Salir sin cambiar"}});
        ZQ7GLOB->HostProgramCode = "QA";
        ZQ7GLOB->Idioma->LoadLanguage("ZT", false, 1);
    }
    void TearDown() override {
        DatePopup::TearDown();
        InitZQ7GLOB();
        std::filesystem::current_path(oldCwd);
        std::filesystem::remove_all(dir);
    }
    static void Press(TControl* c) {
        QTest::mouseClick(c->Handle(), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
        Application->ProcessMessages();
    }
    std::filesystem::path dir, oldCwd;
};

TEST_F(DatePopupTexts, TodayLabelAndItsMarkChooseTodayUnlessItIsExcluded) {
    const TDateTime today = std::floor(Now());
    tZQ7EditcF* p = Open(DateToText(D(2024, 3, 12)));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->LHoy->Caption(), "&Hoy : " + DateToText(today));
    Press(p->LHoy);
    EXPECT_EQ(field->GetValue(), DateToText(today));
    EXPECT_FALSE(field->CalendarOpen);
    Application->ProcessMessages();

    TStringList excluded;
    excluded.Add(DateToYYYYMMDD(today));
    field->OnPreparaCalendari = [&](TObject* s) { static_cast<tZQ7EditcF*>(s)->DatesExcloses = &excluded; };
    p = Open(DateToText(D(2024, 3, 12)));
    ASSERT_NE(p, nullptr);
    Press(p->LHoy);
    Press(p->Shape2);
    EXPECT_EQ(LastDateCalendarPopup(), p) << "an excluded today leaves the window open";
    EXPECT_EQ(field->GetValue(), DateToText(D(2024, 3, 12)));
    EXPECT_EQ(p->DataActual, D(2024, 3, 12));
    field->OnPreparaCalendari = nullptr;
    p->ZQ7BotoSalirClick();
    Application->ProcessMessages();

    p = Open(DateToText(D(2024, 3, 12)));
    Press(p->Shape2);
    EXPECT_EQ(field->GetValue(), DateToText(today));
}

TEST_F(DatePopupTexts, TheFunctionButtonSwitchesTheYearViewWithItsPictureAndHints) {
    tZQ7EditcF* p = Open(DateToText(D(2024, 3, 12)));
    ASSERT_NE(p, nullptr);
    struct View {
        bool year;
        tImatgeaPosar picture;
        const char* hint;
        int width;
    };
    for (const View& v : {View{false, tBotoSigneMes, "Ver el a\xF1o entero", 203}, View{true, tBotoSigneMenys, "Ver un mes", 748},
                          View{false, tBotoSigneMes, "Ver el a\xF1o entero", 203}}) {
        SCOPED_TRACE(v.year);
        if (v.year != p->VistaAny()) Press(p->ZQ7BotoFn1);
        EXPECT_EQ(p->VistaAny(), v.year);
        EXPECT_EQ(p->Width(), v.width);
        EXPECT_EQ(p->ZQ7BotoFn1->Glyph(), v.picture);
        EXPECT_EQ(p->ZQ7BotoFn1->Hint, v.hint);
        EXPECT_EQ(p->PeriodeBaixa->Hint, "Periodo anterior");
        EXPECT_EQ(p->PeriodePuja->Hint, "Periodo siguiente");
        EXPECT_EQ(p->Shape2->Hint, "Elige el d\xED" "a de hoy");
        EXPECT_EQ(p->ZQ7BotoAceptar->Hint, "Aceptar la fecha");
        EXPECT_EQ(p->ZQ7BotoSalir->Hint, "Salir sin cambiar");
        // The frame, the today line and the buttons follow the window's size.
        const int bevelBottom = p->ZQ7Bevel1->Top() + p->ZQ7Bevel1->Height();
        EXPECT_EQ(p->ZQ7Bevel1->Width(), p->Width() - 8);
        EXPECT_EQ(p->ZQ7Bevel1->Height(), p->Height() - 47);
        EXPECT_EQ(p->Shape2->Top(), bevelBottom - 20);
        EXPECT_EQ(p->LHoy->Top(), p->Shape2->Top() + 1);
        EXPECT_EQ(p->ZQ7BotoSalir->Top(), p->ZQ7Bevel1->Height() + 8);
        EXPECT_EQ(p->ZQ7BotoSalir->Left(), p->ZQ7Bevel1->Width() - 30);
        EXPECT_EQ(p->ZQ7BotoAceptar->Left() + p->ZQ7BotoAceptar->Width(), p->ZQ7BotoSalir->Left());
        EXPECT_EQ(p->ZQ7BotoFn1->Top(), p->ZQ7BotoSalir->Top());
        EXPECT_EQ(p->PeriodePuja->Left(), p->Width() - 22);
    }
    // The period buttons: a month back and forth in the month view, a year in the year view.
    Press(p->PeriodeBaixa);
    EXPECT_EQ(p->DataActual, D(2024, 2, 12));
    Press(p->ZQ7BotoFn1);
    Press(p->PeriodePuja);
    EXPECT_EQ(p->DataActual, D(2025, 2, 12));
    Application->ProcessMessages();
    if (const char* out = std::getenv("ZQ_SCREENSHOT_DIR")) {
        Press(p->ZQ7BotoFn1);
        Application->ProcessMessages();
        p->Handle()->grab().toImage().save(QString(out) + "/date-popup-today.png");
    }
}

}  // namespace
