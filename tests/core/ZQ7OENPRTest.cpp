/*
 * Checks the window shown while a long operation runs. RunWithProgressText and RunWithProgress
 * open the window, call the operation with it, close it again and return true unless the user
 * cancelled. Nested calls pile up in ProgressWindows, and hiding and showing act on the top one.
 * The operation runs inside the call, so the tests read the window's state in the lambda and
 * mostly check the copies afterwards. Beeps and time come through global hooks, which the fixture
 * replaces by a list and a clock that the tests move by hand.
 */
#include "core/ZQ7OENPR.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "controls/windows/ZQ7BOTO.h"
#include "core/ZQ7DLG.h"
#include "core/windows/ZQ7OENPRF.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/windows/StdCtrls.h"
#include "tests/core/CoreWindowsFixture.h"

namespace {

class WaitWindowTest : public corewin::CoreWindowsTest {
protected:
    void SetUp() override {
        CoreWindowsTest::SetUp();
        InstallProgressWindow();
        savedBeep_ = SoundBeepHandler;
        SoundBeepHandler = [this](int code) { beeps_.push_back(code); };
        clock_ = 0.5;
        // The clock counts in days and stands still until a test moves it, so no test has to wait.
        ProgressClock = [this] { return clock_; };
    }
    void TearDown() override {
        // Both hooks refer to this fixture, so they are taken back before it is destroyed.
        SoundBeepHandler = savedBeep_;
        ProgressClock = nullptr;
        CoreWindowsTest::TearDown();
    }
    // A key pressed on the wait window while the operation runs.
    static void press(TZQ7OENPRF& w, Qt::Key key) {
        QWidget* target = w.Cancelar->Visible() ? w.Cancelar->Handle() : w.Handle();
        QTest::keyClick(target, key);
        Application->ProcessMessages();
    }
    std::function<void(int)> savedBeep_;
    std::vector<int> beeps_;
    double clock_ = 0;
};

TEST_F(WaitWindowTest, OperationThatReturnsAtOnceClosesTheWindowWithTrue) {
    int runs = 0;
    TZQ7WaitState* seen = nullptr;
    EXPECT_TRUE(RunWithProgressText("Copia", "Copiando", false, [&](TZQ7WaitState& w) {
        ++runs;
        seen = &w;
        EXPECT_EQ(CurrentProgressWindow(), dynamic_cast<TZQ7OENPRF*>(&w));
    }));
    EXPECT_EQ(runs, 1);
    EXPECT_NE(seen, nullptr);
    EXPECT_TRUE(ProgressWindows.empty());
    EXPECT_TRUE(beeps_.empty());
}

struct EscCase {
    const char* name;
    bool cancelable;
    bool cancelByEscape;
    bool useClick;
    bool result;
};
class WaitWindowCancel : public WaitWindowTest, public ::testing::WithParamInterface<EscCase> {};

TEST_P(WaitWindowCancel, EscOrCancelSetsCancelledOnlyWhenAllowed) {
    const EscCase& c = GetParam();
    bool cancelledInside = false, buttonEnabled = true;
    bool result = RunWithProgressText("", "", c.cancelable, [&](TZQ7WaitState& state) {
        auto& w = dynamic_cast<TZQ7OENPRF&>(state);
        // Lets Esc cancel even when the call said not cancelable. It is set here because the
        // window exists only during the call.
        w.CancelByEscape = c.cancelByEscape;
        if (c.useClick) w.Cancelar->PerformClick();
        else press(w, Qt::Key_Escape);
        cancelledInside = w.Cancelled;
        buttonEnabled = w.Cancelar->Enabled();
    });
    // The three values go together: after a cancel the result is false, Cancelled is true and the
    // button is disabled, so it cannot be pressed twice. Cancelling does not break off the
    // operation: the lambda runs on to its end.
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(cancelledInside, !c.result);
    EXPECT_EQ(buttonEnabled, c.result);
}
INSTANTIATE_TEST_SUITE_P(Keys, WaitWindowCancel,
                         ::testing::Values(EscCase{"EscNotCancelable", false, false, false, true},
                                           EscCase{"EscCancelable", true, false, false, false},
                                           EscCase{"EscByEscapeFlag", false, true, false, false},
                                           EscCase{"ClickCancel", true, false, true, false},
                                           EscCase{"EnterDoesNotCancel", false, false, false, true}),
                         [](const ::testing::TestParamInfo<EscCase>& i) { return std::string(i.param.name); });

TEST_F(WaitWindowTest, TextsByNumberAndCancelButtonOnlyWhenCancelable) {
    LoadTexts({{300, "Traspaso"}, {301, "Traspasando datos"}, {242, "Cancelar"}});
    std::string caption, message, button;
    bool visible = false;
    int height = 0;
    RunWithProgress(300, 301, true, [&](TZQ7WaitState& s) {
        auto& w = dynamic_cast<TZQ7OENPRF&>(s);
        caption = w.Caption();
        message = w.Texto->Caption();
        button = w.Cancelar->Caption();
        visible = w.Cancelar->Visible();
        height = w.Height();
    });
    EXPECT_EQ(caption, "Traspaso");
    EXPECT_EQ(message, "Traspasando datos");
    EXPECT_EQ(button, "Cancelar");
    EXPECT_TRUE(visible);
    EXPECT_EQ(height, 135);
    RunWithProgress(300, 301, false, [&](TZQ7WaitState& s) {
        auto& w = dynamic_cast<TZQ7OENPRF&>(s);
        visible = w.Cancelar->Visible();
        height = w.Height();
    });
    EXPECT_FALSE(visible);
    EXPECT_LT(height, 135);   // the button row is cut off
}

TEST_F(WaitWindowTest, NestedCallsStackTheirWindows) {
    TZQ7OENPRF *outer = nullptr, *inner = nullptr, *afterInner = nullptr;
    bool innerResult = false;
    RunWithProgressText("", "outer", true, [&](TZQ7WaitState&) {
        outer = CurrentProgressWindow();
        innerResult = RunWithProgressText("", "inner", true, [&](TZQ7WaitState&) {
            inner = CurrentProgressWindow();
            // Hiding moves the window up to -10000 rather than closing it, so the operation goes
            // on and the window can be brought back. Only the inner, topmost window moves there.
            HideProgressWindow();
            EXPECT_EQ(inner->Top(), -10000);
            EXPECT_NE(outer->Top(), -10000);
            ShowProgressWindow();
            EXPECT_NE(inner->Top(), -10000);
        });
        // The inner window has left the stack by now, so the outer one is current again.
        afterInner = CurrentProgressWindow();
    });
    EXPECT_TRUE(innerResult);
    EXPECT_NE(outer, nullptr);
    EXPECT_NE(inner, outer);
    EXPECT_EQ(afterInner, outer);
    EXPECT_TRUE(ProgressWindows.empty());
}

TEST_F(WaitWindowTest, HideAndShowWithoutWindowDoNothing) {
    HideProgressWindow();
    ShowProgressWindow();
    EXPECT_TRUE(beeps_.empty());
}

TEST_F(WaitWindowTest, ShowPutsTheWindowBackCentredVertically) {
    int top = 0, height = 0;
    RunWithProgressText("", "", false, [&](TZQ7WaitState&) {
        HideProgressWindow();
        ShowProgressWindow();
        top = CurrentProgressWindow()->Top();
        height = CurrentProgressWindow()->Height();
    });
    QScreen* s = QGuiApplication::primaryScreen();
    // Integer division drops the half pixel: a screen of 1080 and a window of 135 give 472.
    EXPECT_EQ(top, (s->geometry().height() - height) / 2);
}

struct BeepCase {
    const char* name;
    double hideAfter;   // days into the operation; < 0: never hidden
    double length;      // days
    std::vector<int> beeps;
};
class WaitWindowBeep : public WaitWindowTest, public ::testing::WithParamInterface<BeepCase> {};

TEST_P(WaitWindowBeep, LongOperationBeepsOnceWhereTheUserSeesIt) {
    const BeepCase& c = GetParam();
    RunWithProgressText("", "", false, [&](TZQ7WaitState&) {
        if (c.hideAfter >= 0) {
            // In HiddenAfterTwenty the clock moves 20 seconds, the window is hidden, and 5 more
            // seconds pass; the single beep shows that it is not repeated at the end. In
            // HiddenEarlyLongAfter the window is hidden after 1 second, and the long time that
            // passes unseen makes no beep.
            clock_ += c.hideAfter;
            HideProgressWindow();
            clock_ += c.length - c.hideAfter;
        } else {
            clock_ += c.length;
        }
    });
    EXPECT_EQ(beeps_, c.beeps);
}
constexpr double kSecond = 1.0 / 86400;
// The limit lies above 10 seconds and at most at 20, for the first case is silent and the second
// beeps once.
INSTANTIATE_TEST_SUITE_P(
    Times, WaitWindowBeep,
    ::testing::Values(BeepCase{"Short", -1, 10 * kSecond, {}}, BeepCase{"TwentySeconds", -1, 20 * kSecond, {64}},
                      BeepCase{"HiddenAfterTwenty", 20 * kSecond, 25 * kSecond, {64}},
                      BeepCase{"HiddenEarlyLongAfter", 1 * kSecond, 25 * kSecond, {}}),
    [](const ::testing::TestParamInfo<BeepCase>& i) { return std::string(i.param.name); });

TEST_F(WaitWindowTest, FailureOfTheOperationReachesTheCallerAfterCleanUp) {
    bool idleCalled = false;
    // Set before the call to show that the application's own idle handler is in place after a
    // failure.
    Application->OnIdle = [&](TObject*, bool&) { idleCalled = true; };
    EXPECT_THROW(RunWithProgressText("", "", true, [](TZQ7WaitState&) { throw EDatabaseError("fallo"); }),
                 EDatabaseError);
    EXPECT_TRUE(ProgressWindows.empty());
    ASSERT_TRUE(static_cast<bool>(Application->OnIdle));
    bool done = true;
    Application->OnIdle(nullptr, done);
    EXPECT_TRUE(idleCalled);
    // The handler refers to the local idleCalled and must not outlive the test.
    Application->OnIdle = nullptr;
}

TEST(WaitWindowEntry, WithoutWindowRaisesInsteadOfRunning) {
    TZQ7ProgressHandlers saved = ProgressHandlers;
    // Empty handlers stand for a program without a wait window. The call then raises before it
    // runs the operation, so ran stays false.
    ProgressHandlers = {};
    bool ran = false;
    EXPECT_THROW(RunWithProgress(1, 2, false, [&](TZQ7WaitState&) { ran = true; }), Exception);
    EXPECT_FALSE(ran);
    HideProgressWindow();   // no window: nothing
    // The handlers are global, so they are put back for the tests that follow.
    ProgressHandlers = saved;
}

}  // namespace
