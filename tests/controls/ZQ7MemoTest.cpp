/*
 * Drives the memo, check box, radio group and combo box with Qt key, mouse and wheel events, and
 * checks the text, focus, colours and messages that come out. Each form test gets a fresh form
 * with a button on it, and the memo and check box fixtures add their own control to that. A test
 * shows the form with a chosen control focused, sends input and lets the event queue run before it
 * looks at the result. Messages for the main window are caught by small TForm subclasses placed in
 * Application->MainForm, which is cleared again before those local windows go out of scope.
 */
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QWheelEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7Edit.h"
#include "controls/windows/ZQ7Memo.h"
#include "controls/windows/ZQ7PagCt.h"
#include "core/ZQ7VGLOB.h"
#include "platform/ui/windows/Forms.h"
#include "platform/ui/windows/QtBridge.h"

namespace {

// Base fixture. The button gives a test somewhere else to put the focus, so that it can tell
// whether the control under test took it.
class CompanionForm : public ::testing::Test {
protected:
    void SetUp() override {
        Application->Initialize();
        form = new TForm(nullptr);
        form->SetBounds(0, 0, 400, 300);
        before = new TZQ7BotoKv(form);
        before->SetParent(form);
    }
    // Only the form is deleted here; the controls are handed to it as their owner when they are
    // created.
    void TearDown() override { delete form; }
    // Qt gives the keyboard focus only inside the active window, so the form is activated by hand
    // rather than waiting for the window system. The event queue then runs, so the focus change
    // and what it sets off are done before the test goes on.
    void show(TWinControl* focus) {
        form->Show();
        QApplication::setActiveWindow(form->Handle());
        focus->SetFocus();
        Application->ProcessMessages();
    }
    // Sends a press and a release to the control's own widget, whichever control has the focus.
    // Running the queue afterwards delivers what the key posted, so a check may follow directly.
    void key(TControl* c, Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(c->Handle(), k, m);
        Application->ProcessMessages();
    }
    TForm* form = nullptr;
    TZQ7BotoKv* before = nullptr;
};

// ---- Memo ------------------------------------------------------------------------

class MemoForm : public CompanionForm {
protected:
    // The memo is created and placed between the two buttons. That gives it a known neighbour on
    // both sides: a key that leaves it forwards ends in "after", one that leaves it backwards in
    // "before".
    void SetUp() override {
        CompanionForm::SetUp();
        memo = new TZQ7Memo(form);
        memo->SetParent(form);
        memo->SetTop(40);
        after = new TZQ7BotoKv(form);
        after->SetParent(form);
        after->SetTop(140);
    }
    TZQ7Memo* memo = nullptr;
    TZQ7BotoKv* after = nullptr;
};

// Entry trims the 6 characters of "hola  " to 4 and selects them all. With everything selected
// Enter moves on to the next control; once another key has dropped the selection it inserts
// "\r\n".
TEST_F(MemoForm, EnterLeavesAFullySelectedMemoButBreaksTheLineAfterAnotherKey) {
    memo->SetText("hola  ");
    show(memo);
    EXPECT_EQ(memo->EntryText(), "hola");   // trailing blanks go on entry
    EXPECT_EQ(memo->SelLength(), 4);
    key(memo, Qt::Key_Return);
    EXPECT_TRUE(after->Focused());
    memo->SetFocus();
    Application->ProcessMessages();
    // Coming back on its own would leave Enter ready to move on again. Ctrl+End is the other key
    // that has to come between, and it puts the caret where the break is expected.
    key(memo, Qt::Key_End, Qt::ControlModifier);
    key(memo, Qt::Key_Return);
    EXPECT_TRUE(memo->Focused());
    EXPECT_EQ(memo->Text(), "hola\r\n");
}

// With no text, a selection of 0 characters also spans the whole text. This case pins down that
// Enter still breaks the line there instead of leaving.
TEST_F(MemoForm, AnEmptyMemoAlwaysTakesEnterAsALineBreak) {
    show(memo);
    key(memo, Qt::Key_Return);
    EXPECT_TRUE(memo->Focused());
    EXPECT_EQ(memo->Text(), "\r\n");
}

TEST_F(MemoForm, HomeAtTheStartRestoresTheEntryTextAndCtrlArrowsJumpToTheEnds) {
    memo->SetText("uno\r\ndos");
    show(memo);
    // A line break counts as two positions, so "uno\r\ndos" is 3 + 2 + 3 = 8 long and 8 is its
    // end. With the X added the end becomes 9.
    memo->SetSelStart(8);
    memo->Editor()->insertPlainText("X");
    EXPECT_EQ(memo->Text(), "uno\r\ndosX");
    key(memo, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(memo->SelStart(), 0);
    key(memo, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(memo->SelStart(), 9);
    key(memo, Qt::Key_Home);   // to the start of the whole text, not of the line
    EXPECT_EQ(memo->SelStart(), 0);
    // The caret is already at 0, so this second Home doesn't move it but brings back the text the
    // memo had on entry, and the X is gone.
    key(memo, Qt::Key_Home);
    EXPECT_EQ(memo->Text(), "uno\r\ndos");
}

// Disabling goes by two different states: IsEnabled tells whether the memo can be edited, Enabled
// whether its window takes input. Only the first turns false.
TEST_F(MemoForm, DisabledMemoIsReadOnlyInTheReadOnlyColourAndEnablingRestoresIt) {
    ZQ7GLOB->FieldBackColour = 0xFFFFFF;
    memo->SetEnabled(false);
    EXPECT_FALSE(memo->IsEnabled());
    EXPECT_TRUE(memo->ReadOnly());
    EXPECT_TRUE(memo->Enabled());   // the window still scrolls
    EXPECT_NE(memo->PaintColours().first, 0xFFFFFFu);
    memo->SetEnabled(true);
    EXPECT_FALSE(memo->ReadOnly());
    EXPECT_EQ(memo->PaintColours().first, 0xFFFFFFu);
}

TEST_F(MemoForm, DisabledMemoIsCoveredSoThatClicksNeitherFocusNorSelect) {
    memo->SetText("uno dos tres");
    // The focus starts on the button, so finding it there after the double click shows that the
    // memo didn't take it.
    show(before);
    memo->SetEnabled(false);
    QWidget* cover = memo->DisabledOverlay();
    ASSERT_NE(cover, nullptr);
    EXPECT_TRUE(cover->isVisible());
    EXPECT_EQ(cover->geometry(), memo->Editor()->viewport()->rect());
    // In an uncovered editor a double click selects the word under the mouse, so both the focus
    // and the selection length would show a click that got through.
    QTest::mouseDClick(memo->Editor()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 8));
    Application->ProcessMessages();
    EXPECT_TRUE(before->Focused());
    EXPECT_EQ(memo->SelLength(), 0);
    memo->SetEnabled(true);
    EXPECT_FALSE(cover->isVisible());
    // The same point as before takes the focus once the cover is hidden, which shows that it was
    // the cover that held the click back.
    QTest::mouseClick(memo->Editor()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 8));
    Application->ProcessMessages();
    EXPECT_TRUE(memo->Focused());
}

TEST_F(MemoForm, OwnColourSetAfterCreationIsPaintedUnlessTheMemoIsDisabled) {
    ZQ7GLOB->FieldBackColour = 0xFFFFFF;
    show(before);
    memo->UseOwnColor = true;
    memo->OwnColor = 0x00FF00;
    // The first grab is made for its paint alone and thrown away; the second shows the colours
    // that paint settled on. The memo has no text, so the pixel at 5, 5 is background.
    auto pixel = [this] {
        memo->Editor()->viewport()->grab();   // a paint looks at the colours again
        return memo->Editor()->viewport()->grab().toImage().pixelColor(5, 5);
    };
    EXPECT_EQ(pixel(), ToQColor(0x00FF00));
    memo->SetEnabled(false);
    EXPECT_EQ(pixel(), ToQColor(0xE1FFFF));
    memo->NoCaret = true;   // a read-only memo without caret keeps its own colour, a disabled one does not
    EXPECT_EQ(pixel(), ToQColor(0xE1FFFF));
}

// On entry the whole text is selected, and a plain editor would delete it on Backspace. Here the
// key leaves the memo instead: "abc" stays, and the selection is dropped on the way out.
TEST_F(MemoForm, BackspaceAtTheStartGoesBackToThePreviousControl) {
    memo->SetText("abc");
    show(memo);
    key(memo, Qt::Key_Backspace);   // whole text selected
    EXPECT_TRUE(before->Focused());
    EXPECT_EQ(memo->Text(), "abc");
    EXPECT_EQ(memo->SelLength(), 0);
}

// The main window as the spell checker sees it: the messages it gets.
struct SpellingMainWindow : TForm {
    using TForm::TForm;
    std::vector<std::string> got;
    // For a check the number itself is logged, as it tells which command was asked for. For
    // register and forget only whether WParam is non-zero goes into the log. Each message is then
    // passed on, so the window still behaves as a normal form.
    void WndProc(TMessage& m) override {
        if (m.Msg == kSpellingMessage) got.push_back("check " + std::to_string(m.WParam));
        if (m.Msg == kSpellRegisterMessage) got.push_back(std::string("register") + (m.WParam ? " memo" : ""));
        if (m.Msg == kSpellForgetMessage) got.push_back(std::string("forget") + (m.WParam ? " memo" : ""));
        TForm::WndProc(m);
    }
};

TEST_F(MemoForm, TheWindowsF2ButtonChecksSpellingWhileTheMemoHasTheFocus) {
    SpellingMainWindow main(nullptr);
    Application->MainForm = &main;
    auto* f2 = new TZQ7BotoF2(form);
    // Disabled beforehand, so that finding the button enabled after show() proves that the memo's
    // entry did it.
    f2->SetEnabled(false);
    int ownClicks = 0;
    f2->OnClick = [&](TObject*) { ++ownClicks; };
    show(memo);
    EXPECT_TRUE(f2->Enabled());
    EXPECT_EQ(f2->Tag, 12520);
    EXPECT_EQ(f2->Glyph(), tboto_F2_Corrector);
    key(memo, Qt::Key_F2);
    Application->ProcessMessages();
    EXPECT_EQ(main.got, (std::vector<std::string>{"check -3"}));
    // Leaving the memo gives the button back its disabled state and its own tag and click handler.
    after->SetFocus();
    Application->ProcessMessages();
    EXPECT_FALSE(f2->Enabled());
    EXPECT_EQ(f2->Tag, 159);
    // Called directly because the button is disabled again. The total of 1 also shows that F2 in
    // the memo went to the main window without running this handler.
    f2->OnClick(f2);
    Application->ProcessMessages();
    EXPECT_EQ(ownClicks, 1);
    EXPECT_EQ(main.got.size(), 1u);
    // The main window is a local variable, so the application has to let go of it before the test
    // returns.
    Application->MainForm = nullptr;
}

// In overwrite mode the caret covers the character it would replace, so its width depends on the
// position. In insert mode, or with no character to cover, it is 2 wide.
TEST_F(MemoForm, CaretTakesTheCharactersWidthInOverwriteModeAndKeysSkipOnKeyDown) {
    memo->SetText("WWW\r\nii");
    int keyDowns = 0;
    memo->OnKeyDown = [&](TObject*, uint16_t&, TShiftState) { ++keyDowns; };
    show(memo);                        // entry switches overwrite mode on
    ASSERT_TRUE(OverwriteMode);
    memo->SetSelStart(0);
    memo->RefreshCaret();
    EXPECT_GT(memo->CaretWidth(), 2);   // as wide as the "W" under it
    EXPECT_EQ(memo->Editor()->cursorWidth(), memo->CaretWidth());
    // Position 3 follows the last W, where there is no character on the line to cover, so the
    // width falls back to 2.
    memo->SetSelStart(3);               // before the line break
    EXPECT_EQ(memo->CaretWidth(), 2);
    key(memo, Qt::Key_Right);
    EXPECT_EQ(keyDowns, 0);
    key(memo, Qt::Key_Insert);          // back to insert mode
    EXPECT_FALSE(OverwriteMode);
    memo->SetSelStart(0);
    EXPECT_EQ(memo->CaretWidth(), 2);
    key(memo, Qt::Key_Right);
    // The count covers both the Insert press and this Right, so just one of the two reached the
    // handler.
    EXPECT_EQ(keyDowns, 1);
    memo->NoCaret = true;
    EXPECT_EQ(memo->CaretWidth(), 0);
}

TEST_F(MemoForm, EnterInTheEntryWindowsTurnsThePageOrEndsTheEntry) {
    // The form's name is what selects this behaviour; in the unnamed form of the first test the
    // same Enter moves to the next control.
    form->SetName("BXASMFF");
    auto* pages = new TZQ7Pagecontrol(form);
    pages->SetName("PageControl1");
    pages->AddPage("Uno");
    pages->AddPage("Dos");
    auto* fin = new TZQ7BotoFIN(form);
    int changes = 0, ends = 0;
    pages->OnChange = [&](TObject*) { ++changes; };
    fin->OnClick = [&](TObject*) { ++ends; };
    memo->SetText("nota");
    show(memo);
    key(memo, Qt::Key_Return);
    EXPECT_EQ(pages->ActivePageIndex(), 1);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(ends, 0);
    // Enter turns the page or ends the entry only while the whole text is selected, so the
    // selection is made again before the second press.
    memo->SelectAll();
    key(memo, Qt::Key_Return);   // on the last page: the entry ends
    EXPECT_EQ(ends, 1);
    // Neither Enter may replace the selected text with a line break.
    EXPECT_EQ(memo->Text(), "nota");
}

TEST_F(MemoForm, EnterInTheMailWindowsGoesToTheirKeyHandler) {
    form->SetName("WBCRMFF");
    std::string keys;
    // Adds a word per call, so comparing with "enter" also shows that the handler ran exactly
    // once.
    memo->OnKeyPress = [&](TObject*, char& k) { keys += k == '\r' ? "enter" : "other"; };
    memo->SetText("carta");
    show(memo);
    key(memo, Qt::Key_Return);
    EXPECT_EQ(keys, "enter");
    EXPECT_TRUE(memo->Focused());
    EXPECT_EQ(memo->Text(), "carta");
}

// The 40 lines are more than the memo can show, so there is something to scroll. The turn with Alt
// comes first, while the bar is still at 0; the plain one then proves that the same event does
// scroll.
TEST_F(MemoForm, WheelWithAltDoesNotScroll) {
    std::string text;
    for (int i = 0; i < 40; ++i) text += "linea " + std::to_string(i) + "\r\n";
    memo->SetText(text);
    show(memo);
    QWidget* area = memo->Editor()->viewport();
    auto wheel = [&](Qt::KeyboardModifiers mods) {
        // An angle of -120 is one notch of an ordinary wheel, turned towards the user, which
        // scrolls down.
        QWheelEvent e(QPointF(10, 10), area->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      mods, Qt::NoScrollPhase, false);
        QApplication::sendEvent(area, &e);
        Application->ProcessMessages();
        return memo->Editor()->verticalScrollBar()->value();
    };
    EXPECT_EQ(wheel(Qt::AltModifier), 0);
    EXPECT_GT(wheel(Qt::NoModifier), 0);
}

// The fixture's own memo got its parent before this main window was set, so it adds nothing to the
// log.
TEST_F(MemoForm, SpellCheckerLearnsOfAMemoAsItGetsAndLosesItsParent) {
    SpellingMainWindow main(nullptr);
    Application->MainForm = &main;
    auto* m = new TZQ7Memo(form);
    EXPECT_TRUE(main.got.empty());   // no parent yet: nothing to check
    m->SetParent(form);
    // Setting the same parent again must not register the memo twice: the five steps from the
    // first SetParent to the delete give four entries.
    m->SetParent(form);
    m->SetParent(nullptr);
    m->SetParent(form);
    delete m;
    // The queue isn't run before this check, so the messages have to arrive while SetParent and
    // the destructor are still at work.
    EXPECT_EQ(main.got, (std::vector<std::string>{"register memo", "forget memo", "register memo", "forget memo"}));
    Application->MainForm = nullptr;
    // Without a main window the memo simply has no spell checker.
    auto* alone = new TZQ7Memo(form);
    alone->SetParent(form);
    delete alone;
}

TEST_F(MemoForm, SpellingKeysGoToTheMainWindow) {
    SpellingMainWindow main(nullptr);
    Application->MainForm = &main;
    memo->SetText("abc");
    show(memo);
    key(memo, Qt::Key_P, Qt::ControlModifier);
    key(memo, Qt::Key_O, Qt::ControlModifier);
    // The queue has to run before MainForm is cleared, or a check still waiting there would have
    // no window to go to.
    Application->ProcessMessages();
    Application->MainForm = nullptr;
    EXPECT_EQ(main.got, (std::vector<std::string>{"check -1", "check -3"}));
    EXPECT_EQ(memo->Text(), "abc");
}

// ---- Check box -----------------------------------------------------------------------

class CheckForm : public CompanionForm {
protected:
    // Both handlers write to one log and read Checked() at the moment they run, so the log shows
    // the order of the events as well as the state each one saw.
    void SetUp() override {
        CompanionForm::SetUp();
        box = new TZQ7CheckBox(form);
        box->SetParent(form);
        box->SetTop(40);
        box->OnClick = [this](TObject*) { log.push_back(box->Checked() ? "click on" : "click off"); };
        box->OnCheckedChanged = [this](TObject*) { log.push_back(box->Checked() ? "changed on" : "changed off"); };
    }
    TZQ7CheckBox* box = nullptr;
    std::vector<std::string> log;
};

TEST_F(CheckForm, AltWithTheCaptionsAcceleratorFocusesTheBoxWithoutToggling) {
    box->SetCaption("&Recargo");
    auto* frame = new TZQ7Marc(form);
    frame->SetParent(form);
    frame->SetTop(80);
    frame->SetCaption("&Datos");
    auto* target = new TZQ7BotoKv(form);
    target->SetParent(frame);
    frame->SetFocusControl(target);
    show(before);
    // The key goes to another control, so the form has to look for the caption with that letter.
    // For a check box it moves the focus only: no click, no change event.
    key(before, Qt::Key_R, Qt::AltModifier);
    EXPECT_TRUE(box->Focused());
    EXPECT_FALSE(box->Checked());
    EXPECT_TRUE(log.empty());
    key(box, Qt::Key_D, Qt::AltModifier);   // a frame's accelerator reaches its control
    EXPECT_TRUE(target->Focused());
    key(target, Qt::Key_X, Qt::AltModifier);   // nobody's accelerator: nothing moves
    EXPECT_TRUE(target->Focused());
}

TEST_F(CheckForm, SpaceFiresClickOnPressAndTogglesOnRelease) {
    show(box);
    // Press and release are sent apart to look in between. OnClick already runs on the press,
    // while the box is still off, hence "click off"; the release toggles it and brings "changed
    // on".
    QTest::keyPress(box->Handle(), Qt::Key_Space);
    EXPECT_EQ(log, (std::vector<std::string>{"click off"}));
    EXPECT_TRUE(box->Pressed());
    QTest::keyRelease(box->Handle(), Qt::Key_Space);
    EXPECT_EQ(log, (std::vector<std::string>{"click off", "changed on"}));
    EXPECT_TRUE(box->Checked());
    EXPECT_EQ(box->State(), cbChecked);
    key(box, Qt::Key_Insert);   // Insert counts as Space
    EXPECT_FALSE(box->Checked());
}

// SetState changes the box silently, while SetChecked reports the change. Starting from a checked
// box makes SetChecked(false) a real change, and the log shows that it fires no click.
TEST_F(CheckForm, SettingStateNeverFiresTheChangeEventSettingCheckedDoes) {
    box->SetState(cbChecked);
    EXPECT_TRUE(box->Checked());
    EXPECT_TRUE(log.empty());
    box->SetChecked(false);
    EXPECT_EQ(log, (std::vector<std::string>{"changed off"}));
    EXPECT_EQ(box->State(), cbUnchecked);
}

TEST_F(CheckForm, AGrayedBoxIgnoresClicksAndKeys) {
    box->SetState(cbGrayed);
    // Setting the grayed state turns AllowGrayed on by itself; turning that off again below takes
    // a grayed box to unchecked.
    EXPECT_TRUE(box->AllowGrayed());
    show(box);
    QTest::mouseClick(box->Handle(), Qt::LeftButton, {}, QPoint(5, 8));
    key(box, Qt::Key_Space);
    EXPECT_FALSE(box->Checked());
    EXPECT_EQ(box->State(), cbGrayed);
    box->SetAllowGrayed(false);
    EXPECT_EQ(box->State(), cbUnchecked);
}

// The marks are drawn with lines that leave out their end point; x and y count
// from the box's top-left corner.
struct MarkPixel {
    // Also becomes the last part of the test's name, so it must be unique and hold only letters,
    // digits and underscores.
    const char* name;
    TZQ7CheckBoxType type;
    int x, y;
    bool marked;
};
// Joins the check box fixture with a table of pixels; each row runs as a test of its own on a new
// form.
class CheckMark : public CheckForm, public ::testing::WithParamInterface<MarkPixel> {};
TEST_P(CheckMark, MarksAreDrawnPixelByPixelInTheFieldTextColour) {
    const MarkPixel& c = GetParam();
    ZQ7GLOB->FieldBackColour = 0xFFFFFF;
    ZQ7GLOB->FieldFontColour = 0x000080;
    box->SetCheckBoxType(c.type);
    box->SetChecked(true);
    EXPECT_EQ(box->Font().Name, "KorvanaPR9");
    show(before);
    const QImage shot = box->Handle()->grab().toImage();
    // The box is a 13-pixel square, 1 pixel from the left and centred in the height. The division
    // rounds down: a height of 17 or 18 gives a top of 2.
    const int left = 1, top = (box->Height() - 13) / 2;
    const QColor got = shot.pixelColor(left + c.x, top + c.y);
    EXPECT_EQ(got, c.marked ? ToQColor(0x000080) : ToQColor(0xFFFFFF)) << got.name().toStdString();
}
// The rows pair pixels on a mark with pixels just off it, to catch a shift by one. The diamond's
// widest line runs from 3 to 10 without its end, so it covers 3 to 9, centred on column 6 of the
// box's 0 to 12.
INSTANTIATE_TEST_SUITE_P(
    Pixels, CheckMark,
    ::testing::Values(MarkPixel{"CrossStart", cbCross, 3, 3, true}, MarkPixel{"CrossMiddle", cbCross, 6, 6, true},
                      MarkPixel{"CrossEndLeftOut", cbCross, 10, 10, false},
                      MarkPixel{"CrossOtherEndLeftOut", cbCross, 2, 9, false},
                      MarkPixel{"TickStart", cbMark, 3, 5, true}, MarkPixel{"TickBottom", cbMark, 5, 9, true},
                      MarkPixel{"TickTopEndLeftOut", cbMark, 10, 4, false},
                      MarkPixel{"DiamondTop", cbDiamond, 6, 3, true},
                      MarkPixel{"DiamondBesideTop", cbDiamond, 5, 3, false},
                      MarkPixel{"DiamondWidest", cbDiamond, 3, 6, true},
                      MarkPixel{"DiamondWidestEndLeftOut", cbDiamond, 10, 6, false},
                      MarkPixel{"RectInside", cbRect, 6, 6, true}, MarkPixel{"RectBorder", cbRect, 3, 3, false}),
    [](const auto& info) { return std::string(info.param.name); });

// In a caption "&" marks the next character as the accelerator and "&&" stands for a plain
// ampersand. A single one at the end has nothing to mark, so it gets a blank; the other two forms
// stay as they are.
TEST(CheckBoxCaption, LoneTrailingAmpersandGetsABlank) {
    EXPECT_EQ(CheckBoxPaintCaption("Guardar &"), "Guardar & ");
    EXPECT_EQ(CheckBoxPaintCaption("Guardar &&"), "Guardar &&");
    EXPECT_EQ(CheckBoxPaintCaption("&Guardar"), "&Guardar");
}

// ---- Radio group -------------------------------------------------------------------------

struct NearestCase {
    std::vector<bool> enabled;
    // May be -1, for no selection; an expected value of -1 means that no item is enabled.
    int index;
    int expected;
};
class RadioNearest : public ::testing::TestWithParam<NearestCase> {};
TEST_P(RadioNearest, SelectionMovesToTheNearestEnabledItem) {
    EXPECT_EQ(NearestEnabledItem(GetParam().enabled, GetParam().index), GetParam().expected);
}
// In the first row item 2 is disabled while 1 and 3 are equally near, and the higher one wins.
// With 3 disabled too the choice falls to 1. An enabled item keeps the selection, and a start of
// -1 finds the first enabled item.
INSTANTIATE_TEST_SUITE_P(Items, RadioNearest,
                         ::testing::Values(NearestCase{{true, true, false, true}, 2, 3},
                                           NearestCase{{true, true, false, false}, 2, 1},
                                           NearestCase{{false, false, false, false}, 2, -1},
                                           NearestCase{{true, true, true, true}, 2, 2},
                                           NearestCase{{false, true, true, true}, -1, 1}));

TEST_F(CompanionForm, RadioGroupInsertWrapsAndDisabledItemsMoveTheSelection) {
    auto* g = new TZQ7RadioGroup(form);
    g->SetParent(form);
    g->SetBounds(0, 40, 200, 100);
    g->Items = {"a", "b", "c", "d"};
    g->SetItemIndex(3);
    show(g);
    // Insert moves to the next item, and from the last one, 3, it wraps to 0.
    key(g, Qt::Key_Insert);
    EXPECT_EQ(g->ItemIndex(), 0);
    g->SetItemIndex(2);
    // Items 1 and 3 are equally near, so the selection goes up to 3. When that is disabled as
    // well, 2 is skipped and 1 gets it.
    g->SetItemEnabled(2, false);
    EXPECT_EQ(g->ItemIndex(), 3);
    g->SetItemEnabled(3, false);
    EXPECT_EQ(g->ItemIndex(), 1);
    g->SetItemEnabled(9, false);   // no such item: nothing happens
    EXPECT_TRUE(g->ItemEnabled(9));
}

// ---- Combo box ----------------------------------------------------------------------------

TEST_F(CompanionForm, ComboInsertOpensTheListAndEndClicksTheFinButton) {
    auto* combo = new TZQ7ComboBox(form);
    combo->SetParent(form);
    combo->SetTop(40);
    combo->AddItem("uno");
    combo->AddItem("dos");
    auto* fin = new TZQ7BotoFIN(form);
    int clicks = 0;
    fin->OnClick = [&](TObject*) { ++clicks; };
    int keyDowns = 0;
    combo->OnKeyDown = [&](TObject*, uint16_t&, TShiftState) { ++keyDowns; };
    show(combo);
    uint16_t k = VK_INSERT;
    // KeyDown takes the key by reference and sets it to 0 when it has used it up, so k is filled
    // in again before each call.
    combo->KeyDown(k, 0);
    EXPECT_TRUE(combo->DroppedDown());
    k = VK_END;
    combo->KeyDown(k, 0);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(k, 0);
    // With the button disabled End no longer clicks it, so the count stays at 1. The combo's own
    // OnKeyDown still hears nothing of the key.
    fin->SetEnabled(false);
    k = VK_END;
    combo->KeyDown(k, 0);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(keyDowns, 0);
}

TEST_F(CompanionForm, ComboListOpenedAnyWayClosesTheHelpHintOnce) {
    std::vector<unsigned> got;
    // Only counts the messages and passes none on to TForm. A local struct can't use the test's
    // variables, so it reaches the vector through a pointer set below.
    struct HintWindow : TForm {
        using TForm::TForm;
        std::vector<unsigned>* got = nullptr;
        void WndProc(TMessage& m) override {
            if (m.Msg == kCloseHelpHintMessage) got->push_back(m.Msg);
        }
    } hints(nullptr);
    hints.got = &got;
    Application->MainForm = &hints;
    auto* combo = new TZQ7ComboBox(form);
    combo->SetParent(form);
    combo->AddItem("uno");
    int dropDowns = 0;
    combo->OnDropDown = [&](TObject*) { ++dropDowns; };
    show(combo);
    combo->DropDown();
    Application->ProcessMessages();
    // The list must be closed first so that the next call opens it anew. One opening comes from
    // the control's own method and one from Qt's, and each has to give one OnDropDown and one
    // message.
    combo->Combo()->hidePopup();
    combo->Combo()->showPopup();   // as a click on the arrow does
    Application->ProcessMessages();
    combo->Combo()->hidePopup();
    Application->MainForm = nullptr;
    EXPECT_EQ(dropDowns, 2);
    EXPECT_EQ(got.size(), 2u);
}

TEST_F(CompanionForm, ComboTakesTheFieldColoursAndTheReadOnlyOnesWhenDisabled) {
    auto* combo = new TZQ7ComboBox(form);
    combo->SetParent(form);
    EXPECT_EQ(combo->PaintColours().first, ZQ7GLOB->FieldBackColour);
    EXPECT_EQ(combo->Combo()->palette().color(QPalette::Base), ToQColor(ZQ7GLOB->FieldBackColour));
    combo->SetEnabled(false);
    EXPECT_EQ(combo->PaintColours().first, 0xE1FFFFu);
    // Qt paints a disabled widget from the palette's Disabled group, so the read-only colour has
    // to be set there too.
    EXPECT_EQ(combo->Combo()->palette().color(QPalette::Disabled, QPalette::Base), ToQColor(0xE1FFFF));
    combo->SetEnabled(true);
    EXPECT_EQ(combo->PaintColours().second, ZQ7GLOB->FieldFontColour);
}

}  // namespace
