/*
 * Tests focus order, key delivery, posted messages, modal closing, timers, idle and beep hooks,
 * the clipboard and drawing in a form library laid over Qt. Most tests use a fixture whose form is
 * already shown and active, drive it with synthetic key events or SetFocus, and compare a log with
 * the exact sequence expected. Effects often travel through the event queue, so ProcessMessages
 * usually stands between an action and its check. Handlers put on the global Application or
 * BeepHook refer to a test's locals and are reset before the test returns. The last test exits its
 * process and so runs in a child.
 */
#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPalette>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/windows/Clipbrd.h"
#include "platform/ui/windows/ExtCtrls.h"
#include "platform/ui/windows/Forms.h"
#include "platform/ui/QtText.h"
#include "platform/ui/windows/StdCtrls.h"
#include "platform/rtl/Exceptions.h"

namespace {

// A form with three edits in tab order; every enter and exit is logged.
class FocusForm : public ::testing::Test {
protected:
    void SetUp() override {
        Application->Initialize();
        form = new TForm(nullptr);
        for (int i = 0; i < 3; ++i) {
            auto* e = new TCustomEdit(form);
            e->SetName("E" + std::to_string(i));
            e->SetParent(form);
            e->SetBounds(10, 10 + 30 * i, 100, 22);
            // Each handler takes its own copy of the name, since n ends with the loop pass while
            // the handlers run much later.
            std::string n = e->Name();
            e->OnEnter = [this, n](TObject*) { log.push_back("enter " + n); };
            e->OnExit = [this, n](TObject*) { log.push_back("exit " + n); };
            edits.push_back(e);
        }
        form->Show();
        // Qt gives keyboard focus to the active window, so showing the form is not enough. Once
        // the queue is drained the log already holds "enter E0", which is why most tests clear it
        // before they act.
        QApplication::setActiveWindow(form->Handle());
        Application->ProcessMessages();
    }
    // The edits were created with the form as owner, so no test needs to delete them. The log
    // outlives the form, so a handler that runs during destruction can still write to it.
    void TearDown() override { delete form; }
    // Sends the key to the control given, not to whichever has the focus: the caller names the
    // control it expects the keys to go to.
    void press(TWinControl* c, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(c->Handle(), key, mods);
        Application->ProcessMessages();
    }
    TForm* form = nullptr;
    std::vector<TCustomEdit*> edits;
    std::vector<std::string> log;
};

// Looks at what SetUp left behind, so the log must not be cleared here.
TEST_F(FocusForm, ShowingEntersFirstControlInTabOrder) {
    ASSERT_EQ(log, (std::vector<std::string>{"enter E0"}));
    EXPECT_EQ(FocusedControl(), edits[0]);
    EXPECT_EQ(form->ActiveControl(), edits[0]);
}

TEST_F(FocusForm, TabFollowsTabOrderAndFiresExitOncePerExit) {
    edits[2]->SetTabOrder(0);   // order now E2, E0, E1
    log.clear();
    // From E0 the focus goes to E1, the last in the new order, and the next Tab wraps to E2, the
    // first. Shift+Tab from E2 then wraps back to E1.
    press(edits[0], Qt::Key_Tab);
    press(edits[1], Qt::Key_Tab);
    EXPECT_EQ(log, (std::vector<std::string>{"exit E0", "enter E1", "exit E1", "enter E2"}));
    press(edits[2], Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(FocusedControl(), edits[1]);
}

// The exit handler of E0 calls SetFocus on E0 itself while the focus is on its way to E1. The
// single log entry shows that the exit is not reported twice and that neither edit gets an enter.
TEST_F(FocusForm, RefusedExitTakesFocusBackWithoutEnteringTheOther) {
    edits[0]->OnExit = [this](TObject*) {
        log.push_back("exit E0 refused");
        edits[0]->SetFocus();
    };
    log.clear();
    edits[1]->SetFocus();
    Application->ProcessMessages();
    EXPECT_EQ(log, (std::vector<std::string>{"exit E0 refused"}));
    EXPECT_EQ(FocusedControl(), edits[0]);
    EXPECT_TRUE(edits[0]->Focused());
}

TEST_F(FocusForm, DisabledAndHiddenControlsAreSkipped) {
    edits[1]->SetEnabled(false);
    EXPECT_EQ(form->FindNextControl(edits[0], true, true), edits[2]);
    edits[2]->SetVisible(false);
    // With E1 disabled and E2 hidden, the search goes all the way round and returns the control it
    // started from.
    EXPECT_EQ(form->FindNextControl(edits[0], true, true), edits[0]);
    edits[1]->SetEnabled(true);
    edits[1]->TabStop = false;
    EXPECT_EQ(form->FindNextControl(edits[0], true, true), edits[0]);
    // The last argument says whether TabStop counts. With false, E1 is found although its TabStop
    // is off; E2 is still hidden.
    EXPECT_EQ(form->FindNextControl(edits[0], true, false), edits[1]);
}

TEST_F(FocusForm, KeyPreviewLetsTheFormSeeKeysFirst) {
    std::vector<std::string> order;
    form->KeyPreview = true;
    form->OnKeyDown = [&](TObject*, uint16_t& key, TShiftState) {
        order.push_back("form down " + std::to_string(key));
        // Setting the key to 0 consumes it: "form down 116" has no "edit down 116" after it.
        if (key == VK_F5) key = 0;
    };
    form->OnKeyPress = [&](TObject*, char& c) { order.push_back(std::string("form press ") + c); };
    edits[0]->OnKeyDown = [&](TObject*, uint16_t& key, TShiftState) { order.push_back("edit down " + std::to_string(key)); };
    edits[0]->OnKeyPress = [&](TObject*, char& c) {
        order.push_back(std::string("edit press ") + c);
        // The character is passed by reference, so what the handler leaves in it is what gets
        // typed: b was pressed, and the text becomes "B". Key-down reports the key code 66
        // instead, which is the same for either case.
        if (c == 'b') c = 'B';
    };
    press(edits[0], Qt::Key_B);
    press(edits[0], Qt::Key_F5);
    EXPECT_EQ(order, (std::vector<std::string>{"form down 66", "edit down 66", "form press b", "edit press b", "form down 116"}));
    EXPECT_EQ(edits[0]->Text(), "B");
}

TEST_F(FocusForm, DroppedKeyDownStillDeliversTheCharacter) {
    // As with the keyboard translation: the character was made before key-down ran.
    edits[0]->OnKeyDown = [](TObject*, uint16_t& key, TShiftState) { key = 0; };
    press(edits[0], Qt::Key_7);
    EXPECT_EQ(edits[0]->Text(), "7");
    // Clearing the character, unlike clearing the key, does stop the typing, so the 8 is not
    // added.
    edits[0]->OnKeyPress = [](TObject*, char& c) { c = 0; };
    press(edits[0], Qt::Key_8);
    EXPECT_EQ(edits[0]->Text(), "7");
}

TEST_F(FocusForm, NonAsciiCharactersArriveAsWindows1252) {
    char seen = 0;
    edits[0]->OnKeyPress = [&](TObject*, char& c) { seen = c; };
    // The key code is unknown, so the character can come from the event's text alone. It is two
    // bytes in UTF-8 and must arrive as the one byte 0xF1.
    QTest::sendKeyEvent(QTest::KeyAction::Click, edits[0]->Handle(), Qt::Key_unknown, QString::fromUtf8("ñ"), Qt::NoModifier);
    // Where char is signed, 0xF1 reads as -15 and would not equal 241 without the cast.
    EXPECT_EQ(static_cast<unsigned char>(seen), 0xF1);
    EXPECT_EQ(edits[0]->Text(), "\xF1");
}

TEST_F(FocusForm, PostedMessagesArriveLaterAndNeverAtADeadControl) {
    struct Receiver : TCustomEdit {
        using TCustomEdit::TCustomEdit;
        std::vector<unsigned> got;
        // Records the message without passing it to the inherited WndProc, so the list holds the
        // numbers in order of arrival.
        void WndProc(TMessage& m) override { got.push_back(m.Msg); }
    };
    auto* r = new Receiver(form);
    PostMessage(r, 2024);
    PostMessage(r, 2025);
    EXPECT_TRUE(r->got.empty());
    Application->ProcessMessages();
    EXPECT_EQ(r->got, (std::vector<unsigned>{2024, 2025}));
    // This message is still in the queue when its receiver is deleted on the next line.
    PostMessage(r, 2024);
    delete r;
    Application->ProcessMessages();   // must not touch the freed control
}

TEST_F(FocusForm, ModalResultEndsShowModalOnlyWhenCloseQueryAgrees) {
    TForm dialog(nullptr);
    int asked = 0;
    dialog.OnCloseQuery = [&](TObject*, bool& can) {
        // The first result, mrOk, is refused because 1 > 1 is false. The refusal queues mrYes, the
        // second query gives 2 > 1, and ShowModal returns mrYes. Without a new result after the
        // refusal the dialog would stay open.
        can = ++asked > 1;
        if (!can) QTimer::singleShot(0, [&] { dialog.ModalResult = mrYes; });
    };
    // ShowModal blocks, so the first result has to come from a timer that fires inside its loop.
    QTimer::singleShot(0, [&] { dialog.ModalResult = mrOk; });
    EXPECT_EQ(dialog.ShowModal(), mrYes);
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(dialog.Visible());
}

TEST_F(FocusForm, AnotherWindowTakingTheFocusIsNoExit) {
    TForm other(nullptr);
    auto* e = new TCustomEdit(&other);
    e->SetParent(&other);
    log.clear();
    other.Show();
    QApplication::setActiveWindow(other.Handle());
    Application->ProcessMessages();
    QApplication::setActiveWindow(form->Handle());
    Application->ProcessMessages();
    EXPECT_EQ(log, std::vector<std::string>{});
    EXPECT_EQ(form->ActiveControl(), edits[0]);
    // The switch of windows left E0 as the entered control, so its one exit comes now, with the
    // Tab.
    press(edits[0], Qt::Key_Tab);
    EXPECT_EQ(log, (std::vector<std::string>{"exit E0", "enter E1"}));
}

// A control the program focuses while its window is not active (just shown,
// or left for another window) is entered at once, the control entered before
// it exited; the window becoming active later enters nothing more.
TEST_F(FocusForm, AControlFocusedInAnInactiveWindowIsEnteredAtOnceAndOnlyOnce) {
    TForm other(nullptr);
    std::vector<std::string> otherLog;
    std::vector<TCustomEdit*> others;
    for (int i = 0; i < 2; ++i) {
        auto* e = new TCustomEdit(&other);
        e->SetName("O" + std::to_string(i));
        e->SetParent(&other);
        e->SetBounds(10, 10 + 30 * i, 100, 22);
        e->OnEnter = [&otherLog, i](TObject*) { otherLog.push_back("enter O" + std::to_string(i)); };
        others.push_back(e);
    }
    other.Show();
    // If Show had already activated the window, the checks below would not test the inactive case.
    ASSERT_FALSE(other.Handle()->isActiveWindow()) << "the window is made active later";
    others[1]->SetFocus();
    EXPECT_EQ(other.ActiveControl(), others[1]);
    EXPECT_EQ(otherLog, std::vector<std::string>{"enter O1"});
    QApplication::setActiveWindow(other.Handle());
    Application->ProcessMessages();
    EXPECT_TRUE(others[1]->Focused());
    EXPECT_EQ(otherLog, std::vector<std::string>{"enter O1"});
    // Back to the first window, whose E0 was entered when it was shown.
    log.clear();
    // The other window is active at this point. The log is compared with no ProcessMessages
    // between, which proves that exit and enter run within SetFocus.
    edits[2]->SetFocus();
    EXPECT_EQ(log, (std::vector<std::string>{"exit E0", "enter E2"}));
    QApplication::setActiveWindow(form->Handle());
    Application->ProcessMessages();
    EXPECT_TRUE(edits[2]->Focused());
    // Coming back once more enters nothing either.
    QApplication::setActiveWindow(other.Handle());
    Application->ProcessMessages();
    QApplication::setActiveWindow(form->Handle());
    Application->ProcessMessages();
    EXPECT_EQ(log, (std::vector<std::string>{"exit E0", "enter E2"}));
    EXPECT_EQ(otherLog, std::vector<std::string>{"enter O1"});
}

// A window shown again gets its keys before it is made active: its key
// handlers find the control the keys go to by HoldsFocus, not by Focused.
TEST_F(FocusForm, TheControlTheKeysGoToHoldsTheFocusOfAnInactiveWindow) {
    TForm other(nullptr);
    auto* e = new TCustomEdit(&other);
    e->SetParent(&other);
    other.Show();
    QApplication::setActiveWindow(other.Handle());
    Application->ProcessMessages();
    edits[1]->SetFocus();
    Application->ProcessMessages();
    std::vector<std::string> keys;
    // All three edits listen, so a key that reached the wrong one would show up by its name.
    for (TCustomEdit* edit : edits)
        edit->OnKeyDown = [&keys, edit](TObject*, uint16_t& Key, TShiftState) {
            if (Key == VK_F5) keys.push_back(edit->Name());
        };
    struct Case {
        TWinControl* control;
        bool holds;
    } cases[] = {{edits[0], false}, {edits[1], true}, {edits[2], false}, {e, true}};
    for (const Case& c : cases) {
        // The form's own edits must not report Focused while their window is inactive, not even
        // E1, which holds the focus there. The control e is exempt, as its window is the active
        // one.
        EXPECT_FALSE(c.control->Focused() && c.control != e) << c.control->Name();
        EXPECT_EQ(c.control->HoldsFocus(), c.holds) << c.control->Name();
    }
    // The key sent to the inactive window reaches the control that holds it.
    QTest::keyClick(form->Handle()->windowHandle(), Qt::Key_F5);
    Application->ProcessMessages();
    EXPECT_EQ(keys, std::vector<std::string>{"E1"});
    // Active again, the two agree.
    QApplication::setActiveWindow(form->Handle());
    Application->ProcessMessages();
    for (TCustomEdit* edit : edits) EXPECT_EQ(edit->HoldsFocus(), edit->Focused()) << edit->Name();
    EXPECT_TRUE(edits[1]->Focused());
}

TEST_F(FocusForm, PaintedControlDrawsOnItsCanvas) {
    struct Swatch : TCustomControl {
        using TCustomControl::TCustomControl;
        void Paint() override {
            Canvas()->Brush.Color = clRed;
            Canvas()->FillRect(ClientRect());
        }
    };
    auto* s = new Swatch(form);
    s->SetParent(form);
    s->SetBounds(200, 10, 30, 30);
    QImage shot = form->Handle()->grab().toImage();
    // The middle of the swatch: 200 + 15 across and 10 + 15 down.
    EXPECT_EQ(shot.pixelColor(215, 25), QColor(255, 0, 0));
}

TEST(Timer, FiresWhileEnabledOnly) {
    Application->Initialize();
    TTimer timer(nullptr);
    int ticks = 0;
    timer.OnTimer = [&](TObject*) { ++ticks; };
    timer.SetInterval(1);
    // The count bounds the wait, so a timer that does not fire leads to a failed check after 1000
    // rounds.
    for (int i = 0; i < 1000 && ticks == 0; ++i) Application->HandleMessage();
    EXPECT_GT(ticks, 0);
    timer.SetEnabled(false);
    ticks = 0;
    // Gives the loop an event due in 5 ms, several times the timer's interval of 1 ms, so a timer
    // still running would have time to tick.
    QTimer::singleShot(5, [] {});
    Application->HandleMessage();
    Application->ProcessMessages();
    EXPECT_EQ(ticks, 0);
}

TEST_F(FocusForm, ExceptionInAHandlerGoesToTheApplication) {
    std::vector<std::string> reported;
    Application->OnException = [&](TObject*, const std::exception& e) { reported.push_back(e.what()); };
    edits[0]->OnKeyPress = [](TObject*, char&) { throw EConvertError("'x' is not a valid integer value"); };
    press(edits[0], Qt::Key_X);
    // The handler refers to the local list, and Application outlives this test.
    Application->OnException = nullptr;
    EXPECT_EQ(reported, std::vector<std::string>{"'x' is not a valid integer value"});
    // The handler threw before the character was entered, so the x is lost.
    EXPECT_EQ(edits[0]->Text(), "");
}

TEST_F(FocusForm, DestroyedFocusedControlIsForgotten) {
    delete edits[0];
    // Removing the freed pointer shifts the others down, so edits[1] below is E2, not E1.
    edits.erase(edits.begin());
    Application->ProcessMessages();
    EXPECT_EQ(form->ActiveControl(), nullptr);
    log.clear();
    edits[1]->SetFocus();
    Application->ProcessMessages();
    EXPECT_EQ(log, std::vector<std::string>{"enter E2"});   // no exit of the freed control
}

TEST(Application, IdleHandlerCanBeSwapped) {
    Application->Initialize();
    int first = 0, second = 0;
    Application->OnIdle = [&](TObject*, bool& done) { ++first; done = true; };
    // Queues an event so that HandleMessage has something to handle. How often the idle handler
    // runs is not fixed, hence the checks for at least one call.
    QTimer::singleShot(0, [] {});
    Application->HandleMessage();
    Application->OnIdle = [&](TObject*, bool& done) { ++second; done = true; };
    QTimer::singleShot(0, [] {});
    Application->HandleMessage();
    Application->OnIdle = nullptr;
    EXPECT_GE(first, 1);
    EXPECT_GE(second, 1);
}

TEST(Application, BeepGoesToTheHook) {
    std::vector<unsigned> beeps;
    BeepHook = [&](unsigned t) { beeps.push_back(t); };
    MessageBeep(48);
    BeepHook = nullptr;
    EXPECT_EQ(beeps, (std::vector<unsigned>{48}));
}

TEST(Clipboard, TextTravelsAsWindows1252) {
    Application->Initialize();
    // Byte 0x80 is the euro sign in Windows-1252 but a control character in Latin-1, so it tells
    // the two encodings apart, which 0xF1 does not.
    Clipboard().SetAsText("Pa\xF1" "o 12\x80");
    EXPECT_EQ(Clipboard().AsText(), "Pa\xF1" "o 12\x80");
    EXPECT_EQ(ToQString("\x80"), QString::fromUtf8("€"));
    EXPECT_EQ(FromQString(QString::fromUtf8("ç€")), "\xE7\x80");
}

TEST(Canvas, FillsFramesAndWritesText) {
    Application->Initialize();
    TBitmap bmp(40, 20);
    {
        // The canvas has a scope of its own, so it is gone before the pixels are read.
        TCanvas c(&bmp.Image());
        c.Brush.Color = clRed;
        c.FillRect(Rect(0, 0, 40, 20));
        c.Brush.Color = clBlue;
        // The frame takes the colour of the brush and is one pixel wide: row 19 is blue, while row
        // 18 keeps the red fill.
        c.FrameRect(Rect(0, 0, 40, 20));
        c.Font.Color = 0;
        c.TextOut(4, 2, "X");
        EXPECT_GT(c.TextWidth("MMMM"), c.TextWidth("M"));
    }
    EXPECT_EQ(bmp.Pixel(0, 0), clBlue);
    EXPECT_EQ(bmp.Pixel(39, 19), clBlue);
    EXPECT_EQ(bmp.Pixel(20, 18), clRed);
    EXPECT_EQ(ColorToRGB(clWindowFrame), 0u);
}

TEST(Canvas, WorkspaceColourIsTheDesktopsNotBlack) {
    Application->Initialize();
    const QColor dark = QGuiApplication::palette().color(QPalette::Dark);
    // A TColor holds red in its lowest byte and blue in its third: red 1, green 2, blue 3 gives
    // 0x030201.
    const TColor expected = static_cast<TColor>(dark.red() | (dark.green() << 8) | (dark.blue() << 16));
    // Both spellings of the system colour (stored forms keep the 0xFF one).
    for (TColor c : {TColor{0x8000000C}, TColor{0xFF00000C}}) {
        EXPECT_EQ(ColorToRGB(c), expected);
        EXPECT_NE(ColorToRGB(c), 0u);
        EXPECT_EQ(ToQColor(c).rgb(), dark.rgb());
    }
}

}  // namespace

// Forms the application owns are freed by the application object at exit,
// after the program's other statics: that must end the process cleanly.
TEST(ApplicationExit, FormsOwnedByTheApplicationGoCleanlyAtExit) {
    // In this style the child starts the test program afresh and runs just this test, so it does
    // not inherit windows or an application object from earlier ones.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The form is left undeleted on purpose, since std::exit runs the destructors of statics and
    // those must free it. A crash there would end the child by a signal instead of with code 0.
    EXPECT_EXIT(
        {
            Application->Initialize();
            auto* form = new TForm(Application);
            auto* edit = new TCustomEdit(form);
            edit->SetParent(form);
            form->Show();
            form->SetActiveControl(edit);
            Application->ProcessMessages();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
