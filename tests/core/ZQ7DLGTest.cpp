/*
 * Checks the message box from its parts up to the running dialog: the parsing of marked texts,
 * their display in a rich edit, the icon and sound for a message kind, the entry functions, and
 * the dialog's keys, buttons, layout and drawing. ShowMessageBox does not return until the dialog
 * closes, so the dialog tests queue a key script or a zero timer beforehand. That code runs inside
 * the modal loop, reaches the dialog through the global ZQ7FDLG, copies what it needs into locals
 * and closes it. Tests that replace a global handler or hook save the old one and put it back.
 */
#include "core/ZQ7DLG.h"
#include "core/ZQ7DLGResults.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <algorithm>

#include "controls/windows/ZQ7BOTO.h"
#include "core/windows/ZQ7DLGF.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/windows/ComCtrls.h"
#include "platform/ui/windows/ExtCtrls.h"
#include "tests/core/CoreWindowsFixture.h"

namespace {

using corewin::CoreWindowsTest;
using corewin::ScriptKeys;

// ---- Marked texts ------------------------------------------------------------

struct MarkCase {
    const char* text;
    const char* shown;
    // Each span is a kind, a start and a length, counted in the shown text and not in the marked
    // one.
    std::vector<TMarkedSpan> spans;
};
class MarkedTextTest : public ::testing::TestWithParam<MarkCase> {};

TEST_P(MarkedTextTest, MarksBecomeSpansAndLeaveTheText) {
    std::vector<TMarkedSpan> spans;
    EXPECT_EQ(ParseMarkedText(GetParam().text, spans), GetParam().shown);
    EXPECT_EQ(spans, GetParam().spans);
}
// In "a {b}bold{n} word" the marks vanish and the span starts at 2 with length 4. The written
// characters \xd become a CR LF pair that counts as two, so "next" after "line" starts at 6. A
// lone CR also becomes a pair, while an existing CR LF stays one break.
INSTANTIATE_TEST_SUITE_P(
    Marks, MarkedTextTest,
    ::testing::Values(MarkCase{"plain", "plain", {}},
                      MarkCase{"a {b}bold{n} word", "a bold word", {{mkBold, 2, 4}}},
                      MarkCase{"{s}under{n} and {b}b{n}", "under and b", {{mkUnderline, 0, 5}, {mkBold, 10, 1}}},
                      // Marks do not nest: the inner one stays as written.
                      MarkCase{"{b}x{s}y{n}z", "x{s}yz", {{mkBold, 0, 5}}},
                      MarkCase{"one\\xdtwo", "one\r\ntwo", {}},
                      MarkCase{"a\r\r\nb", "a\r\n\r\nb", {}},
                      MarkCase{"line\\xd{b}next{n}", "line\r\nnext", {{mkBold, 6, 4}}}));

// The marks land on their own letters in the control, however many line
// breaks stand before them: read back from what the control shows.
class MarkedRichTextTest : public CoreWindowsTest, public ::testing::WithParamInterface<const char*> {};

// A round trip: the marked text goes in, is formatted, and is rebuilt from the styles and breaks
// the control shows. A span shifted by even one letter would give a different string.
TEST_P(MarkedRichTextTest, EachSpanIsOnItsOwnLetters) {
    TForm form(nullptr);
    TRichEdit edit(&form);
    edit.SetParent(&form);
    edit.SetText(GetParam());
    FormatMarkedRichText(edit, 323);
    EXPECT_EQ(MarkedTextShown(edit), GetParam());
}
// The first literal is split after \xF3 because a hex escape takes every hex digit that follows,
// and the d of "digo" is one. The last case has a line break inside a bold span.
INSTANTIATE_TEST_SUITE_P(
    Marks, MarkedRichTextTest,
    ::testing::Values("El programa no puede admitir el {b}C\xF3" "digo{n} y la {b}Clave{n} entrados.  \\xdIntroduzca "
                      "de nuevo la {b}Clave{n} correcta.",
                      "uno\\xddos\\xdtres {s}cuatro{n}\\xd\\xd{b}cinco{n}",
                      "{b}antes\\xddespu\xE9s{n} y {s}fin{n}"));

struct LookCase {
    uint8_t kind;
    uint16_t buttons;
    int icon;
    int sound;
};
class MessageLookTest : public ::testing::TestWithParam<LookCase> {};

TEST_P(MessageLookTest, KindChoosesIconAndSound) {
    TMessageLook look = MessageLook(GetParam().kind, GetParam().buttons);
    EXPECT_EQ(look.Icon, GetParam().icon);
    EXPECT_EQ(look.Sound, GetParam().sound);
}
// dkInformationOrWarning depends on the buttons: with OK alone it takes the information icon 3,
// with OK and Cancel the warning icon 1. A kind outside the known ones, here 9, gives neither icon
// nor sound.
INSTANTIATE_TEST_SUITE_P(Kinds, MessageLookTest,
                         ::testing::Values(LookCase{dkWarning, dbOK, 1, 48}, LookCase{dkError, dbOK, 2, 16},
                                           LookCase{dkInformation, dbYes | dbNo, 3, 48},
                                           LookCase{dkNoIcon, dbOK, 0, 0},
                                           LookCase{dkInformationOrWarning, dbOK, 3, 48},
                                           LookCase{dkInformationOrWarning, dbOK | dbCancel, 1, 48},
                                           LookCase{9, dbOK, 0, 0}));

// ---- The entry points --------------------------------------------------------

TEST(MessageBoxEntry, WithoutDialogRaisesInsteadOfAnswering) {
    // The handler is global, so it is put back at the end. EXPECT_THROW does not leave the test
    // when it fails, so the restoring line is still reached.
    TMessageBoxHandler saved = MessageBoxHandler;
    MessageBoxHandler = nullptr;
    EXPECT_THROW(ShowMessageBox("x", dkWarning, dbOK, 0, ""), Exception);
    MessageBoxHandler = saved;
}

class MessageByNumberTest : public CoreWindowsTest {};

TEST_F(MessageByNumberTest, TakesMessageAndCaptionFromTheLanguage) {
    LoadTexts({{500, "Borrar la empresa?"}, {501, "Aviso"}});
    TMessageBoxHandler saved = MessageBoxHandler;
    std::string got;
    // Joins the five arguments into one string so that a single comparison covers their values and
    // order. The 6 it returns must come back unchanged from ShowMessageByNumber.
    MessageBoxHandler = [&](const std::string& m, uint8_t k, uint16_t b, int h, const std::string& c) {
        got = m + "/" + std::to_string(k) + "/" + std::to_string(b) + "/" + std::to_string(h) + "/" + c;
        return 6;
    };
    EXPECT_EQ(ShowMessageByNumber(500, dkWarning, dbYes | dbNo, 7, 501), 6);
    EXPECT_EQ(got, "Borrar la empresa?/0/3/7/Aviso");
    MessageBoxHandler = saved;
}

// ---- The dialog: keys and buttons ---------------------------------------------

struct AnswerCase {
    // Becomes the suffix of the test's name, so it must be unique in the list and made of letters,
    // digits or underscores.
    const char* name;
    uint16_t buttons;
    std::vector<std::string> keys;
    int result;
};
class MessageDialogAnswers : public CoreWindowsTest, public ::testing::WithParamInterface<AnswerCase> {};

// 99 means no key closed the dialog (the script closed it afterwards).
TEST_P(MessageDialogAnswers, KeysGiveTheButtonsResult) {
    InstallMessageDialog();
    // Queued before the dialog exists, because the next call blocks until the dialog is closed.
    ScriptKeys(GetParam().keys);
    EXPECT_EQ(ShowMessageBox("Pregunta", dkWarning, GetParam().buttons, 0, "Aviso"), GetParam().result);
    // The global pointer must be null again once the answer is given, or later code would take a
    // closed dialog for a live one.
    EXPECT_EQ(ZQ7FDLG, nullptr);
}
// With OK and Retry, Enter alone answers Retry, so the focus starts there and not on OK. In these
// sets Esc goes to Cancel where there is one, otherwise to No or OK. dbRegresar answers mrRetry,
// the same value as dbRetry.
INSTANTIATE_TEST_SUITE_P(
    Keys, MessageDialogAnswers,
    ::testing::Values(AnswerCase{"YesNoEnterOnYes", dbYes | dbNo, {"Enter"}, mrYes},
                      AnswerCase{"YesNoEsc", dbYes | dbNo, {"Esc"}, mrNo},
                      AnswerCase{"YesNoEnd", dbYes | dbNo, {"End"}, mrNo},
                      AnswerCase{"YesNoRightEnter", dbYes | dbNo, {"Right", "Enter"}, mrNo},
                      AnswerCase{"YesNoCancelEsc", dbYes | dbNo | dbCancel, {"Esc"}, mrCancel},
                      AnswerCase{"YesNoCancelEnd", dbYes | dbNo | dbCancel, {"End"}, mrNo},
                      AnswerCase{"OkEsc", dbOK, {"Esc"}, mrOk},
                      AnswerCase{"OkEnter", dbOK, {"Enter"}, mrOk},
                      AnswerCase{"OkSpace", dbOK, {"Space"}, mrOk},
                      AnswerCase{"OkRetryEsc", dbOK | dbRetry, {"Esc"}, mrOk},
                      AnswerCase{"OkRetryHome", dbOK | dbRetry, {"Home"}, mrRetry},
                      AnswerCase{"OkRetryEnterOnRetry", dbOK | dbRetry, {"Enter"}, mrRetry},
                      AnswerCase{"RetryCancelEsc", dbRetry | dbCancel, {"Esc"}, mrCancel},
                      // Only Cancel: End looks for No (the first of that class) and does nothing.
                      AnswerCase{"CancelEndDoesNothing", dbCancel, {"End"}, 99},
                      AnswerCase{"CancelEndThenEsc", dbCancel, {"End", "Esc"}, mrCancel},
                      // Retry without OK or Cancel: Esc has no button to go to.
                      AnswerCase{"RetryEscDoesNothing", dbRetry, {"Esc"}, 99},
                      AnswerCase{"RegresarEnter", dbRegresar | dbCancel, {"Tab", "Enter"}, mrRetry},
                      AnswerCase{"OkCancelEsc", dbOK | dbCancel, {"Esc"}, mrCancel}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

// Every button of every set the callers ask for, clicked with the mouse,
// closes the dialog with the result ButtonResult names for it: the one the
// callers compare the answer with.
TEST_F(MessageDialogAnswers, EveryButtonClickedGivesItsNamedResult) {
    InstallMessageDialog();
    // Pairs each flag with the component name of its button; the one for dbRegresar is called
    // Ignore.
    const std::pair<uint16_t, const char*> names[] = {{dbOK, "Ok"},     {dbCancel, "Cancel"}, {dbYes, "Yes"},
                                                      {dbNo, "No"},     {dbRetry, "Retry"},   {dbRegresar, "Ignore"}};
    for (uint16_t set : {uint16_t(dbYes | dbNo | dbRegresar), uint16_t(dbOK | dbCancel | dbRegresar),
                         uint16_t(dbOK | dbRegresar), uint16_t(dbRetry | dbCancel), uint16_t(dbOK | dbCancel),
                         uint16_t(dbYes | dbNo), uint16_t(dbYes | dbNo | dbCancel), uint16_t(dbOK | dbRetry)})
        for (const auto& [flag, name] : names) {
            // A click closes the dialog, so every button of a set gets a dialog of its own.
            if (!(set & flag)) continue;
            SCOPED_TRACE(std::to_string(set) + " " + name);
            bool clicked = false;
            // The name is copied by an init capture because a structured binding cannot be
            // captured by reference in C++17.
            QTimer::singleShot(0, [&, name = std::string(name)] {
                Application->ProcessMessages();
                auto* b = dynamic_cast<TZQ7BotoKvLlarg*>(ZQ7FDLG->FindComponent(name));
                // A missing or hidden button closes the dialog with 99, so the test fails on the
                // result instead of waiting for ever.
                if (!b || !b->Visible()) {
                    ZQ7FDLG->ModalResult = 99;
                    return;
                }
                clicked = true;
                QTest::mouseClick(b->Handle(), Qt::LeftButton, {}, b->Handle()->rect().center());
            });
            EXPECT_EQ(ShowMessageBox("Pregunta", dkWarning, set, 0, "Aviso"), ButtonResult(flag));
            EXPECT_TRUE(clicked);
        }
}

struct LayoutCase {
    uint16_t buttons;
    std::vector<std::string> shown;   // names, left to right
};
class MessageDialogLayout : public CoreWindowsTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(MessageDialogLayout, RequestedButtonsTakeOneSlotEachEndingAtThePanelsRight) {
    InstallMessageDialog();
    std::vector<std::pair<int, std::string>> seen;
    int panelRight = 0;
    // Positions are read while the dialog is up, after pending events have been handled; ZQ7FDLG
    // is no longer usable once ShowMessageBox returns.
    QTimer::singleShot(0, [&] {
        Application->ProcessMessages();
        TZQ7FDLG& d = *ZQ7FDLG;
        panelRight = d.Panel1->Left() + d.Panel1->Width();
        for (int i = 0; i < d.ComponentCount(); ++i)
            if (auto* b = dynamic_cast<TZQ7BotoKvLlarg*>(d.Components(i)); b && b->Visible())
                seen.push_back({b->Left(), b == d.HelpButton ? "Help" : b->Name()});
        d.ModalResult = mrOk;
    });
    ShowMessageBox("x", dkWarning, GetParam().buttons, 0, "");
    // Sorting by the left edge gives the order on screen, which need not be the order of the
    // components.
    std::sort(seen.begin(), seen.end());
    std::vector<std::string> names;
    for (auto& s : seen) names.push_back(s.second);
    EXPECT_EQ(names, GetParam().shown);
    // Slots are 118 wide and counted back from one pixel inside the panel's right edge. With two
    // buttons the first starts at panelRight - 237 and the second at panelRight - 119.
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i].first, panelRight - 1 - (int(seen.size()) - int(i)) * 118);
}
// The order on screen is fixed by the dialog and not by how the flags are written: Cancel comes
// before Retry and Ignore. The bit 0x1000 belongs to no button and adds none.
INSTANTIATE_TEST_SUITE_P(Buttons, MessageDialogLayout,
                         ::testing::Values(LayoutCase{dbYes | dbNo, {"Yes", "No"}},
                                           LayoutCase{dbYes | dbNo | dbCancel, {"Yes", "No", "Cancel"}},
                                           LayoutCase{dbOK | dbHelp, {"Help", "Ok"}},
                                           LayoutCase{dbRetry | dbRegresar | dbCancel, {"Cancel", "Retry", "Ignore"}},
                                           LayoutCase{dbOK | 0x1000, {"Ok"}}));

TEST_F(MessageDialogLayout, HelpButtonAsksForTheContextAndDoesNotClose) {
    InstallMessageDialog();
    int asked = -1;
    auto saved = HelpContextHook;
    HelpContextHook = [&](int c) { asked = c; };
    QTimer::singleShot(0, [&] {
        Application->ProcessMessages();
        ZQ7FDLG->HelpButton->PerformClick();
        // Handles whatever the click may have queued, so that a close requested late would still
        // be seen by the next check.
        Application->ProcessMessages();
        EXPECT_EQ(ZQ7FDLG->ModalResult, mrNone);
        ZQ7FDLG->Ok->PerformClick();
    });
    EXPECT_EQ(ShowMessageBox("x", dkInformation, dbOK | dbHelp, 4711, ""), mrOk);
    EXPECT_EQ(asked, 4711);
    HelpContextHook = saved;
}

// The message is drawn in the window text's own colour, never as the pale
// text of a disabled control; the text still takes neither focus nor clicks.
TEST_F(MessageDialogLayout, TextIsDrawnInTheWindowTextColour) {
    InstallMessageDialog();
    // Starts at the sum for white, 765, and is lowered to the smallest red, green and blue sum
    // found in the picture.
    int darkest = 255 * 3;
    int expected = -1;
    // Both start at the failing value, so the test cannot pass if the timer never runs.
    bool focusable = true, enabled = false;
    QTimer::singleShot(0, [&] {
        Application->ProcessMessages();
        TZQ7FDLG& d = *ZQ7FDLG;
        QWidget* text = d.Texto->Handle();
        // The active group is asked for by name, so the reference is the normal ink even when the
        // window is not active.
        const QColor ink = text->palette().color(QPalette::Active, QPalette::Text);
        expected = ink.red() + ink.green() + ink.blue();
        const QImage shot = text->grab().toImage();
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                darkest = std::min(darkest, c.red() + c.green() + c.blue());
            }
        focusable = text->focusPolicy() != Qt::NoFocus;
        enabled = text->isEnabled();
        d.ModalResult = mrOk;
    });
    ShowMessageBox("MMMM WWWW", dkInformation, dbOK, 0, "");
    // The control must stay enabled to be drawn in full ink; it is kept out of the focus order by
    // its focus policy instead.
    EXPECT_TRUE(enabled);
    EXPECT_FALSE(focusable);
    // Anti-aliasing may leave a letter's darkest pixel a little lighter than its ink.
    EXPECT_LE(darkest, expected + 60) << "ink " << expected;
}

TEST_F(MessageDialogLayout, ShowsMarkedTextTranslatedButtonsIconAndSound) {
    InstallMessageDialog();
    // Texts 243 and 244 are the captions of Yes and No, so the dialog must show these in place of
    // its own.
    LoadTexts({{243, "S\xED"}, {244, "No"}});
    std::vector<unsigned> beeps;
    auto savedBeep = BeepHook;
    BeepHook = [&](unsigned t) { beeps.push_back(t); };
    std::string text, yesCaption, caption;
    TFontStyles boldWord = 0, plainWord = 0;
    TSystemIcon icon = siNone;
    int height = 0, textHeight = 0;
    QTimer::singleShot(0, [&] {
        TZQ7FDLG& d = *ZQ7FDLG;
        text = d.Texto->Text();
        boldWord = d.Texto->StyleAt(8);
        plainWord = d.Texto->StyleAt(0);
        yesCaption = d.Yes->Caption();
        caption = d.Caption();
        icon = d.ImageIcona->Icon();
        height = d.Height();
        textHeight = d.Texto->Height();
        d.ModalResult = mrNo;
    });
    EXPECT_EQ(ShowMessageBox("Borrar {b}todo{n}?", dkError, dbYes | dbNo, 0, "Cuidado"), mrNo);
    BeepHook = savedBeep;
    EXPECT_EQ(text, "Borrar todo?");
    EXPECT_EQ(boldWord, fsBold);
    EXPECT_EQ(plainWord, 0u);
    EXPECT_EQ(yesCaption, "S\xED");
    EXPECT_EQ(caption, "Cuidado");
    EXPECT_EQ(icon, siError);
    // One message gives one beep; a second call of the hook would mean that the sound is asked for
    // twice.
    EXPECT_EQ(beeps.size(), 1u);
    // One line: text (1 + 1) x 16, panel text + D(-3) + 44, window panel + 91.
    EXPECT_EQ(textHeight, 32);
    EXPECT_EQ(height, 32 - 3 + 44 + 91);
}

}  // namespace
