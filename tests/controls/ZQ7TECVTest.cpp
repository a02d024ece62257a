// The on-screen keyboard: captions of the shift states and pocket pages, typing
// into the focused typed field or into the search line, Enter and Esc events,
// modes and bounds.
#include "controls/windows/ZQ7TECV.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QPoint>
#include <QTest>
#include <QWidget>
#include <cstdlib>

#include "controls/windows/ZQ7Edit.h"
#include "core/ZQ7VGLOB.h"

namespace {

// Types on the on-screen keyboard and checks where the keys go and what they show. SetUp makes a
// form with one field, shows the keyboard in mode 1 and points its Target at the form; a clicked
// key then reaches the form's active control, the search line or an event, depending on the key
// and the mode. The keyboard outlives hiding, so a test that wants other dock bounds deletes it,
// shows it again and takes the pointer afresh from OnScreenKeyboard(). Shift starts on, so the
// first letters come out as capitals.
class Keyboard : public ::testing::Test {
protected:
    void SetUp() override {
        Application->Initialize();
        form = new TForm(nullptr);
        form->SetBounds(50, 50, 800, 500);
        field = new TZQ7Edit(form);
        field->SetParent(form);
        field->SetBounds(10, 10, 200, 22);
        field->SetMaxLength(20);
        field->Recreate();
        form->Show();
        field->SetFocus();
        // Keys land in the active control of the Target form, so the field needs this as well as
        // the focus; tests that set it to nullptr see the field stay empty.
        form->SetActiveControl(field);
        Application->ProcessMessages();
        ShowOnScreenKeyboard(1);
        kb = OnScreenKeyboard();
        kb->Target = form;
    }
    void TearDown() override {
        // The keyboard goes first, while the form its Target points at still exists.
        delete OnScreenKeyboard();
        delete form;
        // The terminal type is global and decides whether mode 3 is granted, so a "P" left here
        // would change the tests that follow.
        ZQ7GLOB->TerminalType.clear();
    }
    void Click(const std::string& key) { kb->KeyClick(key); }

    TForm* form;
    TZQ7Edit* field;
    TZQ7TECVF* kb;
};

TEST_F(Keyboard, CaptionsFollowTheShiftState) {
    // first is the caption with the shift state true, second with it false. Accented letters are
    // single bytes, not UTF-8, and ESC and RETRO read the same in both states.
    struct Case { const char* key; const char* first; const char* second; };
    for (const Case& c : {Case{"SpeedButtonA", "A", "a"}, Case{"SpeedButton2", "2", "\""},
                          Case{"SpeedButton0", "0", "="}, Case{"SpeedButtonENYE", "\xD1", "\xF1"},
                          Case{"SpeedButtonMES", "[", "+"}, Case{"SpeedButtonMENYS", "-", "_"},
                          Case{"SpeedButtonAOPETITES", "\xBA", "\xAA"}, Case{"SpeedButtonESC", "ESC", "ESC"},
                          Case{"SpeedButtonRETRO", "", ""}}) {
        kb->SetShiftState(true);
        EXPECT_EQ(kb->KeyCaption(c.key), c.first) << c.key;
        kb->SetShiftState(false);
        EXPECT_EQ(kb->KeyCaption(c.key), c.second) << c.key;
    }
}

TEST_F(Keyboard, KeysTypeIntoTheFocusedField) {
    Click("SpeedButtonH");
    Click("SpeedButtonMAYUS1");
    Click("SpeedButtonO");
    Click("SpeedButtonL");
    Click("SpeedButtonA");
    Click("SpeedButtonESPAI");
    // Digits belong to the shifted state (the 2 key gives a quote without it), so shift has to
    // come back on before the 1 is clicked.
    Click("SpeedButtonMAYUS2");
    Click("SpeedButton1");
    EXPECT_EQ(field->Text(), "Hola 1");
    Click("SpeedButtonRETRO");
    EXPECT_EQ(field->Text(), "Hola ");
}

TEST_F(Keyboard, EnterAndEscapeGoToTheirEvents) {
    int enters = 0, escapes = 0;
    kb->OnEnterKey = [&](TObject*) { ++enters; };
    kb->OnEscKey = [&](TObject*) { ++escapes; };
    Click("SpeedButtonINTRO");
    Click("SpeedButtonESC");
    EXPECT_EQ(enters, 1);
    EXPECT_EQ(escapes, 1);
    EXPECT_EQ(field->Text(), "");
    // Hiding keeps the keyboard object, so kb can still be read, but drops its handlers; they have
    // to be set again for the next showing.
    ShowOnScreenKeyboard(0);
    EXPECT_FALSE(kb->OnEnterKey) << "hiding clears the events";
}

TEST_F(Keyboard, SearchLineTakesTheKeysInModeTwo) {
    form->SetActiveControl(nullptr);
    ShowOnScreenKeyboard(2);
    kb->Target = form;
    // Erasing in an empty search line must do nothing. After that P, I, erase, A leaves "PA".
    Click("SpeedButtonRETRO");
    EXPECT_EQ(kb->SearchText(), "");
    Click("SpeedButtonP");
    Click("SpeedButtonI");
    Click("SpeedButtonRETRO");
    Click("SpeedButtonA");
    EXPECT_EQ(kb->SearchText(), "PA");
    EXPECT_EQ(field->Text(), "");
}

TEST_F(Keyboard, KeysWithoutATypedFieldAreIgnoredOutsideModeTwo) {
    form->SetActiveControl(nullptr);
    Click("SpeedButtonA");
    EXPECT_EQ(field->Text(), "");
}

TEST_F(Keyboard, PocketPages) {
    ShowOnScreenKeyboard(5);
    EXPECT_EQ(kb->KeyCaption("SB00"), "Q");
    EXPECT_EQ(kb->KeyCaption("SB27"), "\xD1");
    EXPECT_EQ(kb->KeyCaption("SB31"), "123");
    // On the letters page (0) SB30 is the shift key; on the numbers page (2) the same key leads to
    // the symbols page (1). SB31 goes from 0 to 2, from 1 to 2 and from 2 back to 0.
    Click("SB30");
    EXPECT_EQ(kb->KeyCaption("SB00"), "q") << "shift on the letters page";
    Click("SB31");
    EXPECT_EQ(kb->PocketPage(), 2);
    EXPECT_EQ(kb->KeyCaption("SB16"), "\x80");
    EXPECT_EQ(kb->KeyCaption("SB30"), "#+=");
    Click("SB30");
    EXPECT_EQ(kb->PocketPage(), 1);
    EXPECT_EQ(kb->KeyCaption("SB00"), "[");
    Click("SB31");
    EXPECT_EQ(kb->PocketPage(), 2) << "from the symbols page to the numbers page";
    Click("SB31");
    EXPECT_EQ(kb->PocketPage(), 0) << "and from there to the letters";
    // A small y, because the shift switched off earlier survives the trip through the other pages.
    Click("SB05");
    EXPECT_EQ(field->Text(), "y");
}

TEST_F(Keyboard, ModesKeepTheFirstBounds) {
    const int w = kb->Width(), h = kb->Height(), top = kb->Top();
    EXPECT_EQ(h, 270);
    EXPECT_EQ(kb->Mode(), 1);
    ShowOnScreenKeyboard(0);
    ShowOnScreenKeyboard(4);
    EXPECT_EQ(kb->Mode(), 4);
    EXPECT_EQ(kb->Width(), w);
    EXPECT_EQ(kb->Top(), top);
    // Mode 3 is a request: without the "P" terminal type Mode() still answers 4, and with it the
    // same call gives 3.
    ShowOnScreenKeyboard(3);
    EXPECT_EQ(kb->Mode(), 4) << "a desktop gets the scaled keys";
    ZQ7GLOB->TerminalType = "P";
    ShowOnScreenKeyboard(3);
    EXPECT_EQ(kb->Mode(), 3) << "a small terminal keeps the flat keys";
}

// Flat keys on 15 columns and 5 rows of the docked rectangle (750 x 250:
// columns of 50, rows of 50), staggered by half a column a row.
TEST_F(Keyboard, FlatKeysOfSmallTerminals) {
    // An existing keyboard keeps its first bounds, so it is deleted, and the terminal type and
    // dock rectangle are set before the next showing creates a new one.
    delete OnScreenKeyboard();
    ZQ7GLOB->TerminalType = "P";
    KeyboardDockRect = {0, 0, 749, 249};
    ShowOnScreenKeyboard(3);
    kb = OnScreenKeyboard();
    kb->Target = form;
    ASSERT_EQ(kb->Mode(), 3);
    ASSERT_EQ(kb->Width(), 750);
    struct Case {
        const char* key;
        int left, top, width, height;
    };
    // Keys are 50 wide but step by 49, so neighbours share a pixel: row tops are 2, 51, 100, 149
    // and 198, and the key at 590 is 2 + 12 * 49. Q starts 25 further right than the key above it.
    // The wide keys at the right start at 648 and end at 748, and Enter covers two rows.
    const Case cases[] = {
        {"SpeedButtonAOPETITES", 2, 2, 50, 50},   {"SpeedButton1", 51, 2, 50, 50},
        {"SpeedButtonADMIRACIOCT", 590, 2, 50, 50}, {"SpeedButtonRETRO", 648, 2, 100, 50},
        {"SpeedButtonQ", 27, 51, 50, 50},        {"SpeedButtonINTRO", 648, 51, 100, 100},
        {"SpeedButtonA", 51, 100, 50, 50},       {"SpeedButtonZ", 76, 149, 50, 50},
        {"SpeedButtonESC", 648, 149, 100, 50},   {"SpeedButtonMAYUS1", 100, 198, 100, 50},
        {"SpeedButtonESPAI", 198, 198, 250, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const TRect r = kb->KeyRect(c.key);
        EXPECT_EQ(r.Left, c.left);
        EXPECT_EQ(r.Top, c.top);
        EXPECT_EQ(r.Right - r.Left, c.width);
        EXPECT_EQ(r.Bottom - r.Top, c.height);
    }
    // A held key turns black until released; Enter never does.
    QWidget* keys = kb->Handle()->childAt(60, 60);
    ASSERT_NE(keys, nullptr);
    QImage before = kb->Handle()->grab().toImage();
    // The point (60, 60) falls in Q, which spans 27 to 77 across and 51 to 101 down. The colour is
    // read at (30, 55), near the key's corner, to stay off the caption.
    QTest::mousePress(keys, Qt::LeftButton, Qt::NoModifier, QPoint(60, 60));
    EXPECT_EQ(kb->PressedKey(), "SpeedButtonQ");
    Application->ProcessMessages();
    EXPECT_EQ(QColor(kb->Handle()->grab().toImage().pixel(30, 55)), QColor(Qt::black));
    QTest::mouseRelease(keys, Qt::LeftButton, Qt::NoModifier, QPoint(60, 60));
    EXPECT_EQ(kb->PressedKey(), "");
    EXPECT_EQ(QColor(before.pixel(30, 55)), QColor(Qt::white));
    EXPECT_EQ(field->Text(), "Q");
    Click("SpeedButtonMAYUS1");
    EXPECT_EQ(kb->KeyCaption("SpeedButtonW"), "w");
    // This point is inside Enter, which spans 648 to 748 across and 51 to 151 down.
    QTest::mousePress(keys, Qt::LeftButton, Qt::NoModifier, QPoint(700, 100));
    EXPECT_EQ(kb->PressedKey(), "");
    QTest::mouseRelease(keys, Qt::LeftButton, Qt::NoModifier, QPoint(700, 100));
    Application->ProcessMessages();
    if (const char* out = std::getenv("ZQ_SCREENSHOT_DIR"))
        kb->Handle()->grab().toImage().save(QString(out) + "/on-screen-keyboard-flat.png");
}

TEST_F(Keyboard, PaintsTheKeys) {
    Application->ProcessMessages();
    QImage shot = kb->Handle()->grab().toImage();
    EXPECT_EQ(shot.width(), 704);
    if (const char* out = std::getenv("ZQ_SCREENSHOT_DIR")) shot.save(QString(out) + "/on-screen-keyboard.png");
    ShowOnScreenKeyboard(0);
    delete OnScreenKeyboard();
    KeyboardDockRect = {0, 0, 319, 199};
    ShowOnScreenKeyboard(5);
    kb = OnScreenKeyboard();
    Application->ProcessMessages();
    QImage pocket = kb->Handle()->grab().toImage();
    // Here the width is right minus left, 319 - 0, while the flat keys count the right edge too
    // and get 750 from 749.
    EXPECT_EQ(pocket.width(), 319);
    if (const char* out = std::getenv("ZQ_SCREENSHOT_DIR")) pocket.save(QString(out) + "/on-screen-keyboard-pocket.png");
}

}  // namespace
