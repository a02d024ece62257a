/*
 * Checks the window buttons from their picture tables to their clicks: which picture stands for
 * which state, which button a key reaches, and what a held press, focus or a handler does. The key
 * tests pass a key by reference to DispatchButtonKey and then read two results, the clicks
 * recorded by the handlers and the value left in the key, where zero means that the control gets
 * nothing more. Tests that need a window share a fixture whose form owns the buttons, so the order
 * of creation is also the order in which they are searched. Those that depend on focus or real
 * input show the form after adding the buttons and before sending anything.
 */
#include <QApplication>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7SGRID.h"
#include "core/ZQ7VGLOB.h"
#include "platform/ui/windows/Forms.h"

namespace {

// ---- Picture tables --------------------------------------------------------

struct NameCase {
    tImatgeaPosar image;
    const char* name;
};
class ButtonImageNames : public ::testing::TestWithParam<NameCase> {};

// The usual name is the enumerator without its leading t, in capitals: tImatge_AvPag gives
// IMATGE_AVPAG. The table mixes such names with the exceptions, among them the focused pictures
// that use the plain picture's name and tCap, which has none.
TEST_P(ButtonImageNames, ResourceNameFollowsEnumeratorOrException) {
    EXPECT_EQ(ButtonImageName(GetParam().image), GetParam().name);
}
INSTANTIATE_TEST_SUITE_P(
    Names, ButtonImageNames,
    ::testing::Values(NameCase{tCap, ""}, NameCase{tBoto_F2_EMailFax, "BOTO_F2_EMAILFAX"},
                      NameCase{tTecla_F1_Desactivat, "TECLA_F1_DESACTIVAT"}, NameCase{tImatge_AvPag, "IMATGE_AVPAG"},
                      NameCase{tBoto_ESC_SalirEnfocat, "BOTO_ESC_SALIR"},
                      NameCase{tBoto_F3_Desactivat, "BOTO_F3_DESACTIVAR"},
                      NameCase{tBoto_INI_Cancelar_Camp, "BOTO_INI_CANC_CAMP"},
                      NameCase{tBotoLlarg_Reintentar, "BOTO_LLARG_RETRY"},
                      NameCase{tBotoPreview_FGran, "BOTO_PREVIEW_FGRAN"},
                      NameCase{tBotoPreview_Ultim, "BOTO_PREVIEW_ULTIM"}, NameCase{tBotoSigneMes, "BOTO_SIGNE_+"},
                      NameCase{tBotoSigneMenys, "BOTO_SIGNE_-"}, NameCase{tBoto_Asterisc, "BOTO_ASTERISK"},
                      NameCase{tBOTO_F4_GrupoBusca, "BOTO_F4_GRUPOBUSCA"},
                      NameCase{tBoto_INT_EnviaEnfocat, "BOTO_INT_ENVIA"},
                      NameCase{tTecla_ESC_Desactivat, "TECLA_ESC_DESACTIVAT"}));

// The enumerators index the picture table, so one inserted in the middle shifts all that follow.
// The last value, 116 counted from 0, gives the number of entries, and the three inner values
// catch a shift that leaves the total unchanged.
TEST(ButtonImageTable, HoldsOneHundredSeventeenEntriesInOrder) {
    EXPECT_EQ(static_cast<int>(tTecla_ESC_Desactivat), 116);
    EXPECT_EQ(static_cast<int>(tBotoLlarg_Imprimir), 50);
    EXPECT_EQ(static_cast<int>(tBoto_Asterisc), 68);
    EXPECT_EQ(static_cast<int>(tBotoSubstituir), 74);
}

// An image and what the three lookups must return for it. An image without a counterpart comes
// back unchanged, as tTecla_F5 does from all three.
struct MapCase {
    tImatgeaPosar in, disabled, focused, unfocused;
};
class ImageCorrespondences : public ::testing::TestWithParam<MapCase> {};

TEST_P(ImageCorrespondences, DisabledCapAndFocusTwins) {
    const MapCase& c = GetParam();
    EXPECT_EQ(DisabledKeyCap(c.in), c.disabled);
    EXPECT_EQ(FocusedImage(c.in), c.focused);
    EXPECT_EQ(UnfocusedImage(c.in), c.unfocused);
}
INSTANTIATE_TEST_SUITE_P(
    Maps, ImageCorrespondences,
    ::testing::Values(MapCase{tTecla_F1, tTecla_F1_Desactivat, tTecla_F1, tTecla_F1},
                      MapCase{tTecla_SUP, tTecla_SUP_Desactivat, tTecla_SUP, tTecla_SUP},
                      MapCase{tTecla_ESC, tTecla_ESC_Desactivat, tTecla_ESC, tTecla_ESC},
                      MapCase{tTecla_F5, tTecla_F5, tTecla_F5, tTecla_F5},
                      MapCase{tBoto_ESC_Salir, tBoto_ESC_Salir, tBoto_ESC_SalirEnfocat, tBoto_ESC_Salir},
                      MapCase{tBoto_INT_PantallaEnfocat, tBoto_INT_PantallaEnfocat, tBoto_INT_PantallaEnfocat,
                              tBoto_INT_Pantalla},
                      // The send pair stays out of the focus correspondence.
                      MapCase{tBoto_INT_Envia, tBoto_INT_Envia, tBoto_INT_Envia, tBoto_INT_Envia},
                      MapCase{tBoto_INT_EnviaEnfocat, tBoto_INT_EnviaEnfocat, tBoto_INT_EnviaEnfocat,
                              tBoto_INT_EnviaEnfocat}));

class ButtonForm : public ::testing::Test {
protected:
    void SetUp() override {
        Application->Initialize();
        // The flags are global: sfColor16 left set by one test would hide the key caps in another,
        // so they are cleared both before and after.
        ZQ7GLOB->SwitchFlags = 0;
        form = new TForm(nullptr);
        form->SetBounds(0, 0, 400, 200);
    }
    void TearDown() override {
        delete form;
        ZQ7GLOB->SwitchFlags = 0;
    }
    // The form is both owner and parent, so buttons are freed with it and are searched in the
    // order of these calls. Only the left edge is set; the size stays the one the class gives
    // itself.
    template <class B>
    B* add(int left, int count_index = 0) {
        auto* b = new B(form);
        b->SetParent(form);
        b->SetLeft(left);
        (void)count_index;
        return b;
    }
    // Must come before SetFocus or simulated input: the form has to be visible and active for a
    // button on it to hold the keyboard focus.
    void show() {
        form->Show();
        QApplication::setActiveWindow(form->Handle());
        Application->ProcessMessages();
    }
    TForm* form = nullptr;
};

TEST_F(ButtonForm, PicturesAreDrawnAndFocusedTwinsEqualTheirEntry) {
    EnsureButtonImages();
    // Entry 0, tCap, stands for no picture and stays empty, which is why the loop below starts at
    // 1.
    EXPECT_TRUE(ButtonImages[tCap]->Empty());
    for (int i = 1; i < ButtonImageCount; ++i) EXPECT_FALSE(ButtonImages[i]->Empty()) << i;
    // A focused entry holds the same pixels as its plain one; for the exit button both entries
    // resolve to the one name BOTO_ESC_SALIR.
    EXPECT_EQ(ButtonImages[tBoto_INT_AceptarEnfocat]->Image(), ButtonImages[tBoto_INT_Aceptar]->Image());
    EXPECT_EQ(ButtonImages[tBoto_ESC_SalirEnfocat]->Image(), ButtonImages[tBoto_ESC_Salir]->Image());
    EXPECT_NE(ButtonImages[tTecla_F1]->Image(), ButtonImages[tTecla_F1_Desactivat]->Image());
    for (auto* g : GridTitleImages) EXPECT_FALSE(g->Empty());
}

// The cap is worked out at each call from the button's state and the global flags: the same button
// goes from tTecla_SUP to its disabled twin and then to tCap, with no repaint in between.
TEST_F(ButtonForm, DisabledButtonsShowTheDisabledKeyCapAndColor16ShowsNone) {
    auto* del = add<TZQ7BotoDEL>(0);
    auto* prn = add<TZQ7BotoImprimir>(40);
    auto* f2 = add<TZQ7BotoF2>(80);
    EXPECT_EQ(del->ShownKeyCap(), tTecla_SUP);
    del->SetEnabled(false);
    prn->SetEnabled(false);
    EXPECT_EQ(del->ShownKeyCap(), tTecla_SUP_Desactivat);
    EXPECT_EQ(prn->ShownKeyCap(), tTecla_FIN_Desactivat);
    ZQ7GLOB->SwitchFlags = sfColor16;
    EXPECT_EQ(del->ShownKeyCap(), tCap);
    EXPECT_EQ(f2->ShownKeyCap(), tCap);   // F2 draws its own cap instead
}

// Caption() is empty at run time while DesignLabel() still gives the word, so code that needs the
// text of such a button can't read it from the caption.
TEST_F(ButtonForm, RunTimeButtonsShowNoCaptionWhateverTheirTag) {
    auto* salir = add<TZQ7BotoSalir>(0);
    auto* ok = add<TZQ7BotoAceptar>(40);
    EXPECT_EQ(salir->Caption(), "");
    EXPECT_EQ(salir->DesignLabel(), "SAL");
    EXPECT_EQ(ok->DesignLabel(), "OK");
    EXPECT_EQ(salir->Tag, 166);
    EXPECT_EQ(salir->ModalResult, mrCancel);
    EXPECT_EQ(add<TZQ7BotoOkLlarg>(80)->Width(), 102);
}

// Either flag alone moves the cap one pixel to the right, from 6 to 7, and leaves its height at 5.
// For the touch keys, the 60 by 30 key gets a corner height of 15, half its own height, where the
// 60 by 60 key gets 20.
TEST(ButtonGeometry, KeyCapPlacementAndTouchKeyCorners) {
    EXPECT_EQ(KeyCapPosition(false, false), (TZQ7Point{6, 5}));
    EXPECT_EQ(KeyCapPosition(true, false), (TZQ7Point{7, 5}));
    EXPECT_EQ(KeyCapPosition(false, true), (TZQ7Point{7, 5}));
    EXPECT_EQ(TouchKeyCorner(30, 60, 40, 40).X, 7);   // narrow keys keep 7-pixel corners
    EXPECT_EQ(TouchKeyCorner(60, 60, 40, 40), (TZQ7Point{20, 20}));
    EXPECT_EQ(TouchKeyCorner(60, 30, 40, 40), (TZQ7Point{20, 15}));
}

// ---- Key routing ------------------------------------------------------------

struct RouteCase {
    const char* name;
    uint16_t key;
    TShiftState shift;
    const char* clicked;   // empty: none
    // True when the key must be zero afterwards. This is apart from the click: a disabled F4
    // button clears the key without being clicked.
    bool cleared;
};
// The parameter comes through WithParamInterface because ButtonForm is already a test class, and
// TestWithParam would bring in a second one.
class ButtonKeyRouting : public ButtonForm, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(ButtonKeyRouting, KeyClicksTheWindowButtonAndIsCleared) {
    std::vector<std::string> clicks;
    // The handler refers to the local list of clicks, which is gone when TearDown deletes the
    // form, so no click may be left to arrive after the test body.
    auto hook = [&](TZQ7BotoBase* b, const char* n) { b->OnClick = [&clicks, n](TObject*) { clicks.push_back(n); }; };
    hook(add<TZQ7BotoSalir>(0), "salir");
    hook(add<TZQ7BotoFIN>(40), "fin");
    hook(add<TZQ7BotoINI>(80), "ini");
    hook(add<TZQ7BotoINS>(120), "ins");
    hook(add<TZQ7BotoF3>(160), "f3");
    auto* off = add<TZQ7BotoF4>(200);
    hook(off, "f4");
    off->SetEnabled(false);
    // The control the key is pressed on. It has to be an accept button for the two Tab rows:
    // Shift+Tab is spent there, while plain Tab passes.
    auto* ok = add<TZQ7BotoAceptar>(240);
    uint16_t key = GetParam().key;
    DispatchButtonKey(ok, key, GetParam().shift);
    std::vector<std::string> want;
    // An empty name leaves the wanted list empty, so a click on any hooked button then fails the
    // comparison.
    if (*GetParam().clicked) want.push_back(GetParam().clicked);
    EXPECT_EQ(clicks, want);
    EXPECT_EQ(key == 0, GetParam().cleared);
}
INSTANTIATE_TEST_SUITE_P(
    Keys, ButtonKeyRouting,
    ::testing::Values(RouteCase{"Esc", VK_ESCAPE, 0, "salir", true}, RouteCase{"End", VK_END, 0, "fin", true},
                      RouteCase{"Home", VK_HOME, 0, "ini", true}, RouteCase{"Insert", VK_INSERT, 0, "ins", true},
                      RouteCase{"F3", VK_F3, 0, "f3", true},
                      // A disabled F4 button is not clicked, yet F4 never goes further.
                      RouteCase{"F4Disabled", VK_F4, 0, "", true},
                      // Nothing on the window answers F2: the key goes on to the control.
                      RouteCase{"F2None", VK_F2, 0, "", false},
                      // Shift lets only F4 through; Ctrl+Insert stays with the control.
                      RouteCase{"ShiftF3", VK_F3, ssShift, "", false},
                      RouteCase{"ShiftEsc", VK_ESCAPE, ssShift, "", false},
                      RouteCase{"CtrlInsert", VK_INSERT, ssCtrl, "", false}, RouteCase{"ShiftTabOnAccept", VK_TAB, ssShift, "", true},
                      RouteCase{"TabOnAccept", VK_TAB, 0, "", false}, RouteCase{"Letter", 'A', 0, "", false}),
    [](const auto& info) { return std::string(info.param.name); });

// A maintenance button bar answers every dispatch key with its own buttons.
class TZQ7MantBotons : public TComponent {
public:
    using TComponent::TComponent;
};

struct BarCase {
    const char* name;
    uint16_t key;
    // Tab depends on this: on the OK button the key is spent, on the F3 button it goes on.
    bool onOk;             // pressed on the OK button (else on the direct F3 button)
    const char* clicked;   // empty: none
    uint16_t left;         // the key afterwards
};
class ButtonBarRouting : public ButtonForm, public ::testing::WithParamInterface<BarCase> {};

// The form's components are searched in order and the bar is the first of them, so its answer is
// final even when it clicks nothing.
TEST_P(ButtonBarRouting, FirstOwnedComponentThatAnswersDecides) {
    std::vector<std::string> clicks;
    auto hook = [&](TZQ7BotoBase* b, const char* n) { b->OnClick = [&clicks, n](TObject*) { clicks.push_back(n); }; };
    auto* bar = new TZQ7MantBotons(form);
    // Owned by the bar but shown on the form: ownership, not the parent, makes it one of the bar's
    // buttons in the search.
    auto* barExit = new TZQ7BotoSalir(bar);
    barExit->SetParent(form);
    hook(barExit, "bar-salir");
    auto* barF3 = new TZQ7BotoF3(bar);
    barF3->SetParent(form);
    hook(barF3, "bar-f3");
    auto* barF4 = new TZQ7BotoF4(bar);
    barF4->SetParent(form);
    barF4->SetEnabled(false);
    hook(barF4, "bar-f4");
    // Buttons the form owns itself come after the bar and are never reached.
    hook(add<TZQ7BotoF3>(40), "f3");
    hook(add<TZQ7BotoF4>(80), "f4");
    hook(add<TZQ7BotoINS>(120), "ins");
    auto* ok = add<TZQ7BotoAceptar>(160);
    // Component 0 of the form is the bar and component 1 the F3 button added at 40, since the
    // bar's three buttons belong to the bar and don't count here. A component created earlier on
    // the form would shift this index.
    TWinControl* on = GetParam().onOk ? static_cast<TWinControl*>(ok) : static_cast<TWinControl*>(form->Components(1));
    uint16_t key = GetParam().key;
    DispatchButtonKey(on, key, 0);
    std::vector<std::string> want;
    if (*GetParam().clicked) want.push_back(GetParam().clicked);
    EXPECT_EQ(clicks, want);
    // Compares the exact value, not just zero, so a key that goes on must also be unchanged.
    EXPECT_EQ(key, GetParam().left);
}
INSTANTIATE_TEST_SUITE_P(
    Keys, ButtonBarRouting,
    ::testing::Values(BarCase{"EscClicksBarExit", VK_ESCAPE, true, "bar-salir", 0},
                      BarCase{"F3ClicksBarF3", VK_F3, false, "bar-f3", 0},
                      // The bar's disabled F4 stops the search: no click, the key is spent.
                      BarCase{"F4DisabledInBar", VK_F4, true, "", 0},
                      // The bar answers Insert without a button: Insert goes on.
                      BarCase{"InsertLeftAlone", VK_INSERT, true, "", VK_INSERT},
                      BarCase{"F2Swallowed", VK_F2, true, "", 0},
                      BarCase{"TabOnOkSwallowed", VK_TAB, true, "", 0},
                      BarCase{"TabElsewhereGoesOn", VK_TAB, false, "", VK_TAB}),
    [](const auto& info) { return std::string(info.param.name); });

// Escape is used up even though no button is clicked, so it can't reach the control by another
// way. The End key behaves differently, as a later test shows.
TEST_F(ButtonForm, DisabledExitButtonSpendsEscape) {
    auto* exit = add<TZQ7BotoSalir>(0);
    exit->SetEnabled(false);
    int clicks = 0;
    exit->OnClick = [&](TObject*) { ++clicks; };
    auto* ok = add<TZQ7BotoAceptar>(40);
    uint16_t key = VK_ESCAPE;
    DispatchButtonKey(ok, key, 0);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(clicks, 0);
}

// With neither owner nor parent there is no window to search. A dispatch key such as F3 is still
// spent, while an ordinary letter is left as it was.
TEST_F(ButtonForm, ControlOfNoWindowSpendsTheKey) {
    TZQ7BotoF3 loose(nullptr);
    uint16_t key = VK_F3;
    DispatchButtonKey(&loose, key, 0);
    EXPECT_EQ(key, 0);
    key = 'A';
    DispatchButtonKey(&loose, key, 0);
    EXPECT_EQ(key, 'A');
}

TEST_F(ButtonForm, DisabledEndButtonLeavesTheKeyForTheControl) {
    auto* fin = add<TZQ7BotoFIN>(0);
    fin->SetEnabled(false);
    // This button answers End too and is enabled. It comes second, so a search that passed over
    // disabled buttons would click it and clear the key.
    auto* prn = add<TZQ7BotoPRNLlarg>(40);
    int clicks = 0;
    prn->OnClick = [&](TObject*) { ++clicks; };
    uint16_t key = VK_END;
    DispatchButtonKey(prn, key, 0);
    EXPECT_EQ(key, VK_END);   // the first button found for End is the FIN one
    EXPECT_EQ(clicks, 0);
}

// The real key event is sent here instead of a direct call to the dispatcher. The exit button has
// no handler of its own, so the form's result can only come from the button's ModalResult,
// mrCancel.
TEST_F(ButtonForm, EscPressedOnFocusedButtonClosesThroughTheExitButton) {
    auto* ok = add<TZQ7BotoAceptar>(0);
    add<TZQ7BotoSalir>(40);
    show();
    ok->SetFocus();
    Application->ProcessMessages();
    QTest::keyClick(ok->Handle(), Qt::Key_Escape);
    Application->ProcessMessages();
    EXPECT_EQ(form->ModalResult, mrCancel);
}

// One click for each key: a key handled both on press and on release would make the count exceed
// 2.
TEST_F(ButtonForm, EnterAndSpaceClickTheFocusedButton) {
    auto* ok = add<TZQ7BotoAceptar>(0);
    int clicks = 0;
    ok->OnClick = [&](TObject*) { ++clicks; };
    show();
    ok->SetFocus();
    Application->ProcessMessages();
    QTest::keyClick(ok->Handle(), Qt::Key_Return);
    QTest::keyClick(ok->Handle(), Qt::Key_Space);
    Application->ProcessMessages();
    EXPECT_EQ(clicks, 2);
}

TEST_F(ButtonForm, AcceptButtonShowsItsFocusedPictureWhileFocused) {
    // The setting is global, so it is saved here and put back in the last line. The checks between
    // are EXPECTs, which don't leave the test early and skip that.
    const bool styles = VisualStylesActive;
    VisualStylesActive = false;
    auto* ok = add<TZQ7BotoAceptar>(0);
    auto* other = add<TZQ7BotoKv>(40);
    show();
    ok->SetFocus();
    Application->ProcessMessages();
    EXPECT_EQ(ok->Glyph(), tBoto_INT_AceptarEnfocat);
    other->SetFocus();
    Application->ProcessMessages();
    EXPECT_EQ(ok->Glyph(), tBoto_INT_Aceptar);
    VisualStylesActive = styles;
}

// ---- Clicks ----------------------------------------------------------------

TEST_F(ButtonForm, AutoRepeatStepsAfterTheFirstDelayThenEveryTick) {
    auto* next = add<TZQ7BotoSeguentReg>(0);
    // Keeps the sender of each click, because that is what tells a repeated step from the final
    // click.
    std::vector<TObject*> senders;
    next->OnClick = [&](TObject* s) { senders.push_back(s); };
    show();
    QTest::mousePress(next->Handle(), Qt::LeftButton, {}, QPoint(10, 10));
    // Stops the test here if the press started no timer, since the next line uses the pointer.
    ASSERT_NE(next->RepeatTimer(), nullptr);
    EXPECT_EQ(next->RepeatTimer()->Interval(), 500);
    // The ticks are called directly instead of waited for. With 500 ms before the first and 100 ms
    // between the rest they stand for 500, 600, 700, 800 and 900 ms; with the click of the release
    // that makes the six senders below.
    for (int i = 0; i < 5; ++i) next->RepeatTick();   // the ticks of one second held
    EXPECT_EQ(next->RepeatTimer()->Interval(), 100);
    QTest::mouseRelease(next->Handle(), Qt::LeftButton, {}, QPoint(10, 10));
    // The release drops the timer, so a null pointer is the sign that nothing repeats.
    EXPECT_EQ(next->RepeatTimer(), nullptr);
    ASSERT_EQ(senders.size(), 6u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(senders[i], form);   // repeats are the window's steps
    EXPECT_EQ(senders[5], next);                                 // the release is an ordinary click
}

TEST_F(ButtonForm, RightButtonNeverRepeatsAndADisablingStepStopsTheRepeat) {
    auto* prev = add<TZQ7BotoAnteriorReg>(0);
    int steps = 0;
    prev->OnClick = [&](TObject*) {
        // The second step disables the button from inside its own handler, as a step that reaches
        // the last record might, so the repeat has to stop while its tick is still running.
        if (++steps == 2) prev->SetEnabled(false);
    };
    show();
    QTest::mousePress(prev->Handle(), Qt::RightButton, {}, QPoint(10, 10));
    EXPECT_EQ(prev->RepeatTimer(), nullptr);
    QTest::mouseRelease(prev->Handle(), Qt::RightButton, {}, QPoint(10, 10));
    // The press alone makes no step. The first tick brings steps to 1 and the timer lives on; the
    // second brings it to 2, disables the button and ends the timer.
    QTest::mousePress(prev->Handle(), Qt::LeftButton, {}, QPoint(10, 10));
    prev->RepeatTick();
    EXPECT_NE(prev->RepeatTimer(), nullptr);
    prev->RepeatTick();
    EXPECT_EQ(prev->RepeatTimer(), nullptr);
    // A tick that comes after the timer has gone must do nothing: steps stays at 2.
    prev->RepeatTick();
    EXPECT_EQ(steps, 2);
}

TEST_F(ButtonForm, F2PreClickThatAnswersTrueStopsTheClick) {
    auto* f2 = add<TZQ7BotoF2>(0);
    int clicks = 0;
    bool answer = true;
    f2->OnClick = [&](TObject*) { ++clicks; };
    // The hook reads answer by reference, so changing the variable below changes its reply without
    // installing it again. True means the click has been dealt with, and OnClick is then skipped.
    f2->OnPreClick = [&](TObject*) { return answer; };
    f2->PerformClick();
    EXPECT_EQ(clicks, 0);
    answer = false;
    f2->PerformClick();
    EXPECT_EQ(clicks, 1);
}

// With no OnClick, what the button does depends on the focused control, so the grid must have the
// focus before the click. The editor then opens on the cell's present text, and the button turns
// disabled.
TEST_F(ButtonForm, InsButtonWithoutHandlerActsAsInsertInTheFocusedGrid) {
    auto* grid = new TZQ7SGrid(form);
    grid->SetParent(form);
    grid->SetBounds(0, 40, 300, 120);
    grid->Escritura = true;
    grid->SetCells(1, 1, "abc");
    auto* ins = add<TZQ7BotoINS>(0);
    show();
    grid->SetFocus();
    Application->ProcessMessages();
    ins->PerformClick();
    EXPECT_TRUE(grid->EditorVisible());
    EXPECT_EQ(grid->EditorText(), "abc");
    EXPECT_FALSE(ins->Enabled());
}

struct LetterCase {
    const char* in;
    const char* kept;
};
class BigLetterCaption : public ButtonForm, public ::testing::WithParamInterface<LetterCase> {};
// The first character is kept, and a second one only if it follows a hash and isn't blank: "XY#Z"
// gives "X#Z", while "A# " and "A#" give just "A". Without a hash the rest is dropped, and an
// empty caption stays empty.
TEST_P(BigLetterCaption, KeepsOneLetterOrLetterHashLetter) {
    auto* b = add<TZQ7Boto2Lin>(0);
    b->SetCaptionLlGran(GetParam().in);
    EXPECT_EQ(b->CaptionLlGran(), GetParam().kept);
}
INSTANTIATE_TEST_SUITE_P(Letters, BigLetterCaption,
                         ::testing::Values(LetterCase{"A#B", "A#B"}, LetterCase{"A# ", "A"}, LetterCase{"ABC", "A"},
                                           LetterCase{"A#", "A"}, LetterCase{"", ""}, LetterCase{"XY#Z", "X#Z"}));

TEST(CompactCaption, TextThatDoesNotFitIsCutAndEndsWithAPoint) {
    // Every character is 6 wide, so 30 holds five. "Alta" plus its blank is exactly 30 and stays
    // whole; "Abcde" would need 36 with the blank, so it is cut to four letters and the point. A
    // width of 3 has no room for a letter, yet the point remains.
    auto width = [](const std::string& t) { return static_cast<int>(t.size()) * 6; };
    EXPECT_EQ(CompactCaptionText("Alta", 30, width), "Alta");            // fits with its blank
    EXPECT_EQ(CompactCaptionText("Clientes", 30, width), "Clie.");       // 5 characters of room
    EXPECT_EQ(CompactCaptionText("Abcde", 30, width), "Abcd.");          // fits only without the blank
    EXPECT_EQ(CompactCaptionText("Largo", 3, width), ".");
}

TEST_F(ButtonForm, FrameAcceleratorFocusesItsControlOnlyWithAccelCharsShown) {
    auto* marc = new TZQ7Marc(form);
    marc->SetParent(form);
    marc->SetCaption("&Datos");
    auto* target = add<TZQ7BotoKv>(100);
    marc->SetFocusControl(target);
    show();
    EXPECT_FALSE(marc->DialogChar('x'));
    // The accelerator is the letter after the ampersand, and case doesn't matter: a small d
    // answers for "&Datos". The result tells whether the character was taken.
    EXPECT_TRUE(marc->DialogChar('d'));
    Application->ProcessMessages();
    EXPECT_TRUE(target->Focused());
    marc->SetShowAccelChar(false);
    EXPECT_FALSE(marc->DialogChar('D'));
    // The frame only refers to the target and doesn't own it, so it has to forget the pointer when
    // the target is destroyed; otherwise a later accelerator would focus a freed control.
    delete target;
    EXPECT_EQ(marc->FocusControl(), nullptr);
}

}  // namespace
