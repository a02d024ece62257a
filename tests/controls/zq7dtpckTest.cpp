// The date picker: reading and writing its date, completing a partly typed
// date when the field is left, Enter and Backspace moving the focus, and the
// button dropping down the calendar, under real key and mouse events.
#include "controls/windows/zq7dtpck.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QImage>
#include <QWidget>
#include <cmath>
#include <cstdlib>

#include "controls/windows/ZQ7EDITC.h"
#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"
#include "platform/rtl/ComponentStreams.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/windows/ExtCtrls.h"
#include "platform/ui/windows/Forms.h"
#include "platform/ui/QtText.h"

namespace {

// Puts a date picker between two plain fields and checks how its text becomes a date and where the
// focus goes. Most tests focus the picker, which hands the focus to its inner Field(), type digits
// there, then leave or press a key and read the text or GetDate(). The short date format, the
// program date and the beep hook are global, so the fixture sets them before each test and puts
// them back afterwards. Two further tests stand apart: one places the picker inside a listing
// window, the other writes the form to a stream and reads it into a second form.
TDateTime D(int y, int m, int d) { return EncodeDate(y, m, d); }

// A form with a field, the picker and another field, in that tab order.
class Picker : public ::testing::Test {
protected:
    void SetUp() override {
        Application->Initialize();
        InstallDateCalendarPopup();
        savedFormat = FormatSettings.ShortDateFormat;
        // A four-digit year to start with, so that a test can see SetDate cut the global format
        // down to two digits.
        FormatSettings.ShortDateFormat = "dd/mm/yyyy";
        // Zero means no program date; a test that wants one as a source for missing parts sets it
        // itself.
        ZQ7GLOB->ProgramDate = 0;
        BeepHook = [this](unsigned t) { beeps.push_back(t); };
        form = new TForm(nullptr);
        form->SetBounds(0, 0, 320, 160);
        before = new TZQ7Edit(form);
        before->SetParent(form);
        before->SetBounds(10, 10, 100, 22);
        picker = new TZQ7DatePicker(form);
        picker->SetParent(form);
        picker->SetLeft(10);
        picker->SetTop(40);
        picker->SetTabStop(true);
        after = new TZQ7Edit(form);
        after->SetParent(form);
        after->SetBounds(10, 70, 100, 22);
        form->Show();
        // Focus changes and key events depend on the form being the active window, so it is
        // activated and the pending messages run before a test begins.
        QApplication::setActiveWindow(form->Handle());
        Application->ProcessMessages();
    }
    void TearDown() override {
        // An open calendar refers to the picker's field through EditOrigen, so it goes before the
        // form that owns the picker.
        if (auto* p = LastDateCalendarPopup()) delete p;
        Application->ProcessMessages();
        delete form;
        // The hook captured this fixture, which is about to be destroyed.
        BeepHook = nullptr;
        FormatSettings.ShortDateFormat = savedFormat;
        ZQ7GLOB->ProgramDate = 0;
    }
    // Takes digits only: '5' becomes Qt::Key_0 + 5, which is Qt::Key_5. The slashes are not typed;
    // "1503" ends up as 15/03 in the field.
    void type(const std::string& digits) {
        for (char ch : digits)
            QTest::sendKeyEvent(QTest::Click, picker->Field()->Handle(), static_cast<Qt::Key>(Qt::Key_0 + (ch - '0')),
                                ToQString(std::string(1, ch)), Qt::NoModifier);
        Application->ProcessMessages();
    }
    void press(TWinControl* c, Qt::Key key) {
        QTest::keyClick(c->Handle(), key);
        Application->ProcessMessages();
    }
    // A failed ASSERT here returns from this helper alone; the calling test goes on.
    void enterPicker() {
        picker->SetFocus();
        Application->ProcessMessages();
        ASSERT_TRUE(picker->Field()->Focused());
    }
    // Moving the focus to the next field is what triggers the completion of a partly typed date.
    void leavePicker() {
        after->SetFocus();
        Application->ProcessMessages();
    }
    std::string todayText() const { return FormatDateTime("dd/mm/yy", Date()); }

    std::string savedFormat;
    std::vector<unsigned> beeps;
    TForm* form = nullptr;
    TZQ7Edit* before = nullptr;
    TZQ7DatePicker* picker = nullptr;
    TZQ7Edit* after = nullptr;
};

TEST_F(Picker, SizeAndChildren) {
    EXPECT_EQ(picker->Width(), 97);
    EXPECT_EQ(picker->Height(), 21);
    EXPECT_EQ(picker->Field()->EditTipus(), tData);
    // SetUp called SetTabStop(true), yet the plain TabStop member stays false; ask GetTabStop()
    // whether the picker is a stop.
    EXPECT_FALSE(picker->TabStop) << "the picker itself stays out of the tab order";
    EXPECT_FALSE(picker->Host()->TabStop);
    // The host ends 5 short of the picker's width of 97, at 92, and the field is as wide as the
    // space to the host's left.
    EXPECT_EQ(picker->Host()->Left() + picker->Host()->Width(), 97 - 5);
    EXPECT_EQ(picker->Field()->Width(), picker->Host()->Left());
    picker->SetEnabled(false);
    EXPECT_FALSE(picker->Field()->Enabled());
    EXPECT_FALSE(picker->Button()->Enabled());
    EXPECT_FALSE(picker->GetEnabled());
}

TEST_F(Picker, WritingTheDateShortensTheProgramsYearsAndReadsBack) {
    picker->SetDate(D(2024, 3, 5));
    EXPECT_EQ(FormatSettings.ShortDateFormat, "dd/mm/yy");
    EXPECT_EQ(picker->Field()->Text(), "05/03/24");
    EXPECT_EQ(picker->GetDate(), D(2024, 3, 5));
    // A zero date stands for an empty field and reads back as zero.
    picker->SetDate(0);
    EXPECT_EQ(picker->GetDate(), 0);
    // Reading fills missing parts from the default: "15/06/  " takes the year 2020, and "  /06/99"
    // takes day 1 and reads 99 as 1999. A wholly blank text gives 0 even when there is a default,
    // unlike leaving the field, which writes the default in.
    struct Case { const char* text; TDateTime def; TDateTime expected; };
    const Case cases[] = {
        {"  /  /  ", D(2020, 1, 1), 0},
        {"", 0, 0},
        {"15/06/  ", D(2020, 1, 1), D(2020, 6, 15)},
        {"  /06/99", D(2020, 1, 1), D(1999, 6, 1)},
        {"31/02/21", D(2020, 1, 1), D(2020, 1, 1)},   // impossible: the default
        {"07/08/00", 0, D(2000, 8, 7)},
    };
    for (const Case& c : cases) {
        picker->SetDataDefecte(c.def);
        picker->Field()->SetText(c.text);
        EXPECT_EQ(picker->GetDate(), c.expected) << c.text;
    }
}

TEST_F(Picker, LeavingCompletesFromTheDefaultDate) {
    // The default date wins over the rest: with it set, a blank field is filled even when
    // deixaBuida is true. Without one, missing parts come from the program date, so "0907" becomes
    // 09/07/19. An impossible date is emptied, and then stays empty if deixaBuida is true or
    // becomes today's date, not the program date, if it is false.
    struct Case { const char* typed; TDateTime def; bool deixaBuida; TDateTime programDate; std::string expected; };
    const Case cases[] = {
        {"1503", D(2020, 1, 1), false, 0, "15/03/20"},
        {"3102", D(2020, 1, 1), false, 0, "01/01/20"},   // no such day: the default
        {"", D(2020, 1, 1), true, 0, "01/01/20"},
        {"0907", 0, false, D(2019, 5, 4), "09/07/19"},   // from the program date
        {"3102", 0, true, D(2019, 5, 4), ""},            // impossible: emptied
        {"", 0, true, D(2019, 5, 4), ""},
        {"", 0, false, D(2019, 5, 4), "04/05/19"},
        {"3102", 0, false, D(2019, 5, 4), todayText()},  // emptied, then today
    };
    FormatSettings.ShortDateFormat = "dd/mm/yy";
    for (const Case& c : cases) {
        // Clears what the previous case left; the default, the switch and the program date must
        // all be in place before the field is left.
        picker->SetDate(0);
        picker->SetDataDefecte(c.def);
        picker->DeixaBuida = c.deixaBuida;
        ZQ7GLOB->ProgramDate = c.programDate;
        enterPicker();
        type(c.typed);
        leavePicker();
        EXPECT_EQ(picker->Field()->Text(), c.expected) << c.typed;
    }
}

TEST_F(Picker, EnterAndBackspaceMoveTheFocus) {
    std::vector<uint16_t> seen;
    picker->OnkeyApretat = [&](uint16_t& k) { seen.push_back(k); };
    enterPicker();
    type("050324");
    press(picker->Field(), Qt::Key_Return);
    EXPECT_TRUE(after->Focused());
    // Looks at the last key alone, so keys reported while the digits were typed do not matter.
    EXPECT_EQ(seen.back(), VK_RETURN);
    enterPicker();
    // With the caret at the start Backspace has nothing to delete, so it moves to the previous
    // control and the date must stay whole.
    picker->Field()->SetSelStart(0);
    press(picker->Field(), Qt::Key_Backspace);
    EXPECT_TRUE(before->Focused());
    EXPECT_EQ(picker->Field()->Text(), "05/03/24");
    // Enter from the field before reaches the picker's typing field.
    press(before, Qt::Key_Return);
    EXPECT_TRUE(picker->Field()->Focused());
    EXPECT_EQ(picker->Field()->Text(), "05/03/24");
    // The whole text selected: Backspace leaves too, without deleting it.
    picker->Field()->SetSelStart(0);
    picker->Field()->SetSelLength(static_cast<int>(picker->Field()->Text().size()));
    press(picker->Field(), Qt::Key_Backspace);
    EXPECT_TRUE(before->Focused());
    EXPECT_EQ(picker->Field()->Text(), "05/03/24");
}

TEST_F(Picker, BackspaceNeverWrapsToTheLastControl) {
    // The order becomes picker, after, before. Going back from the first place would wrap round to
    // before, so the focus has to stay put.
    before->SetTabOrder(2);   // now the picker comes first
    enterPicker();
    picker->Field()->SetSelStart(0);
    press(picker->Field(), Qt::Key_Backspace);
    EXPECT_TRUE(picker->Field()->Focused());
}

TEST_F(Picker, EnterOnAnImpossibleDateBeepsAndKeepsTheFocus) {
    enterPicker();
    // A full date, 31/02/26, that does not exist. Enter refuses it with a beep, whereas moving the
    // focus away replaces it.
    type("310226");
    press(picker->Field(), Qt::Key_Return);
    EXPECT_EQ(beeps, (std::vector<unsigned>{48}));
    EXPECT_TRUE(picker->Field()->Focused());
}

TEST_F(Picker, KeyHandlerMayChangeTheKey) {
    // The handler gets the key by reference and runs before the picker acts on it: once Enter has
    // become F12, the focus no longer moves on.
    picker->OnkeyApretat = [](uint16_t& k) {
        if (k == VK_RETURN) k = VK_F12;
    };
    enterPicker();
    type("050324");
    press(picker->Field(), Qt::Key_Return);
    EXPECT_TRUE(picker->Field()->Focused());
}

TEST_F(Picker, ButtonClickDropsDownTheCalendarOnTheFieldsDate) {
    picker->SetDate(D(2024, 3, 12));
    QTest::mouseClick(picker->Button()->Handle(), Qt::LeftButton, {}, QPoint(5, 5));
    Application->ProcessMessages();
    tZQ7EditcF* p = LastDateCalendarPopup();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->DataActual, D(2024, 3, 12));
    EXPECT_TRUE(picker->Field()->Focused() || p->EditOrigen == picker->Field());
    // Moves the calendar to another day, so that the date read at the end can only have come from
    // the choice made here.
    p->ShowDate(D(2024, 3, 5));
    uint16_t k = VK_RETURN;
    // Enter accepts the day and ends the popup, so p is not used after this call.
    p->KeyDown(k, 0);
    EXPECT_EQ(LastDateCalendarPopup(), nullptr);
    EXPECT_EQ(picker->GetDate(), D(2024, 3, 5));
}

TEST_F(Picker, NextTabStopCountsPickersByTheirTypingField) {
    // from may be the picker's inner field, but the answer is the picker itself, never that field.
    // With pickerStop false the search passes over it, from before straight to after.
    struct Case { TControl* from; bool forward; bool pickerStop; TWinControl* expected; };
    const std::vector<Case> cases = {
        {before, true, true, picker},
        {before, true, false, after},
        {after, true, true, before},      // wraps round
        {after, false, true, picker},
        {picker->Field(), true, true, after},
        {picker->Field(), false, true, before},
        {nullptr, true, true, before},    // absent: starts from the end
        {nullptr, false, true, after},    // absent: starts from the beginning
    };
    for (const Case& c : cases) {
        picker->SetTabStop(c.pickerStop);
        EXPECT_EQ(FindNextPickerTabStop(form, c.from, c.forward), c.expected);
    }
}

// The button: an arrow on the button face with the white inner edge; greyed
// when the picker is disabled. ZQ_SCREENSHOT_DIR keeps the picture.
TEST_F(Picker, PaintsTheDropDownButton) {
    picker->SetDate(D(2024, 3, 5));
    Application->ProcessMessages();
    // Samples the centre of the button, where the arrow is drawn, and checks the white edge on
    // each call, so both the enabled and the disabled picture are covered.
    auto arrowColour = [&]() {
        QImage shot = picker->Button()->Handle()->grab().toImage();
        EXPECT_EQ(shot.pixelColor(1, 5), QColor(Qt::white)) << "inner edge";
        return shot.pixelColor(shot.width() / 2, shot.height() / 2);
    };
    const QColor enabled = arrowColour();
    // Lightness runs from 0 to 255, so below 60 is a dark arrow; the disabled one is compared with
    // it instead of with a fixed grey.
    EXPECT_LT(enabled.lightness(), 60);
    if (const char* out = std::getenv("ZQ_SCREENSHOT_DIR"))
        picker->Handle()->grab().toImage().save(QString(out) + "/date-picker.png");
    picker->SetEnabled(false);
    Application->ProcessMessages();
    EXPECT_GT(arrowColour().lightness(), enabled.lightness());
}

// A listing request window that remembers the messages it is sent.
class FakeListingWindow : public TForm {
public:
    using TForm::TForm;
    // This name sets the window apart from the plain form of the other tests, where Enter moves
    // the focus to the next field.
    std::string ClassName() const override { return "TZQ7LLISTF"; }
    void WndProc(TMessage& m) override {
        // Counts the message and still passes it on, so the form's normal handling is unchanged.
        if (m.Msg == WM_PICKER_ENTER) ++enters;
        TForm::WndProc(m);
    }
    int enters = 0;
};

TEST(PickerInListing, EnterIsSentToTheListingWindow) {
    Application->Initialize();
    FakeListingWindow listing(nullptr);
    // Two nested panels keep the window from being the picker's direct parent, so the message has
    // to find its way up through both.
    auto* outer = new TPanel(&listing);
    outer->SetParent(&listing);
    auto* inner = new TPanel(&listing);
    inner->SetParent(outer);
    auto* picker = new TZQ7DatePicker(inner);
    picker->SetParent(inner);
    picker->SetTabStop(true);
    listing.Show();
    QApplication::setActiveWindow(listing.Handle());
    picker->SetFocus();
    Application->ProcessMessages();
    // A valid date, since Enter on an impossible one is refused.
    picker->SetDate(D(2024, 3, 5));
    QTest::keyClick(picker->Field()->Handle(), Qt::Key_Return);
    Application->ProcessMessages();
    EXPECT_EQ(listing.enters, 1);
    EXPECT_TRUE(picker->Field()->Focused());
}

}  // namespace

namespace {

// A window holding the picker is written and read back: its place, dates,
// switches and tab order travel, its size never does.
TEST_F(Picker, TravelsInComponentStreamsWithoutItsSize) {
    // The reader creates components from the class names in the stream, so the classes of the
    // fields and the picker are registered before anything is read back.
    RegisterUiClasses();
    RegisterZQ7EditClasses();   // the fields around the picker
    RegisterDatePickerClasses();
    // The name is how the picker is found again, both in the text form and by FindComponent in the
    // copy.
    picker->SetName("Fecha");
    form->SetName("Ventana");
    picker->SetDate(D(2024, 3, 5));
    picker->SetDataDefecte(D(2024, 1, 1));
    // The odd size of 140 x 30 would show up in the stream if sizes were written; the copy must
    // come back as 97 x 21.
    picker->SetBounds(12, 44, 140, 30);
    picker->MostraCondicions = false;
    TMemoryStream s;
    WriteComponentToStream(s, form);
    const std::string bytes(static_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
    const std::string text = ObjectBinaryToText(bytes);
    const size_t at = text.find("object Fecha: TZQ7DatePicker\n");
    ASSERT_NE(at, std::string::npos) << text;
    // Cuts out the picker's own block, up to the first "end" after its header, so that the Width
    // and Height of the form and the other fields cannot match.
    const std::string own = text.substr(at, text.find("end", at) - at);
    EXPECT_EQ(own.find("Width"), std::string::npos) << own;
    EXPECT_EQ(own.find("Height"), std::string::npos) << own;
    size_t pos = 0;
    for (const char* name : {"Left = 12", "Top = 44", "DataDefecte = ", "Date = ", "DeixaBuida = False",
                             "MostraCondicions = False", "TabOrder = ", "TabStop = True"}) {
        // Each search starts where the last one matched, so the properties must appear in this
        // order as well as be present.
        pos = own.find(name, pos);
        EXPECT_NE(pos, std::string::npos) << name << "\n" << own;
        // Once a name is missing there is no position to go on from, and the rest would fail for
        // the same reason.
        if (pos == std::string::npos) break;
    }
    EXPECT_EQ(own.find("Enabled"), std::string::npos) << "enabled is the default";

    TForm copy(nullptr);
    TStringStream in(bytes);
    in.SetPosition(0);
    TReader r(in);
    r.ReadRootComponent(&copy);
    auto* read = dynamic_cast<TZQ7DatePicker*>(copy.FindComponent("Fecha"));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetDate(), D(2024, 3, 5));
    EXPECT_EQ(read->DataDefecte(), D(2024, 1, 1));
    EXPECT_FALSE(read->MostraCondicions);
    // The stop set in SetUp has travelled too.
    EXPECT_TRUE(read->GetTabStop());
    EXPECT_EQ(read->Left(), 12);
    EXPECT_EQ(read->Width(), 97);
    EXPECT_EQ(read->Height(), 21);
}

}  // namespace
