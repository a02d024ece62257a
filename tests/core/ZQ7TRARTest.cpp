/*
 * Checks a base dialog with a button row and typed fields: how keys move through it and where its
 * parts are placed. TwoFieldDialog adds two fields and then calls the base's set-up, so its
 * constructor leaves a finished dialog. The key tests run it modally and press the keys from a
 * timer inside its event loop; the layout tests do not show it and compare positions with visual
 * styles switched off. The last test checks another window base, which takes its operation from a
 * global and keeps windows clear of a panel.
 */
#include "core/windows/ZQ7TRAR.h"

#include <gtest/gtest.h>

#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7Edit.h"
#include "core/windows/ZQ7MANTG.h"
#include "core/windows/ZQ7VGLOBF.h"
#include "platform/ui/windows/ExtCtrls.h"
#include "tests/core/CoreWindowsFixture.h"

namespace {

using corewin::ScriptKeys;

// A dialog of two typed fields, as descendants build theirs.
class TwoFieldDialog : public TTZQ7TRAR {
public:
    explicit TwoFieldDialog(TComponent* Owner) : TTZQ7TRAR(Owner) {
        First = new TZQ7Edit(this);
        First->SetName("First");
        First->SetParent(Panell);
        First->SetBounds(20, 50, 100, 21);
        Second = new TZQ7Edit(this);
        Second->SetName("Second");
        Second->SetParent(Panell);
        Second->SetBounds(20, 80, 100, 21);
        // These two calls come last, when both fields exist on Panell. A test below finds
        // ManualIntroRetro set on both fields, which this constructor does not do itself.
        FormCreate();
        ArrangeDialog();
    }
    TZQ7Edit* First;
    TZQ7Edit* Second;
};

struct DialogKeyCase {
    const char* name;
    const char* first;
    const char* second;
    bool startInSecond;
    int caret;   // caret position in the starting field; -1: end
    std::vector<std::string> keys;
    const char* focusAfter;   // name of the focused control after the keys
    const char* firstAfter;
    const char* secondAfter;
};
class DialogKeys : public corewin::CoreWindowsTest, public ::testing::WithParamInterface<DialogKeyCase> {};

TEST_P(DialogKeys, EnterBackspaceAndEscWorkLikeTheTextScreens) {
    const DialogKeyCase& c = GetParam();
    TwoFieldDialog d(Application);
    d.First->SetText(c.first);
    d.Second->SetText(c.second);
    std::vector<unsigned> beeps;
    auto savedBeep = BeepHook;
    BeepHook = [&](unsigned t) { beeps.push_back(t); };
    std::string focused;
    QTimer::singleShot(0, [&] {
        Application->ProcessMessages();
        TZQ7Edit* start = c.startInSecond ? d.Second : d.First;
        start->SetFocus();
        Application->ProcessMessages();
        start->SetSelStart(c.caret < 0 ? static_cast<int>(start->Text().size()) : c.caret);
        for (const std::string& k : c.keys) {
            // The key goes to the control that has the focus at that moment, so it follows a move
            // made by the key before.
            QTest::keyClick(QApplication::focusWidget(), corewin::KeyOf(k));
            Application->ProcessMessages();
        }
        TWinControl* f = FocusedControl();
        focused = f ? f->Name() : "";
        if (d.ModalResult == mrNone) d.ModalResult = 99;
    });
    TModalResult r = d.ShowModal();
    BeepHook = savedBeep;
    EXPECT_EQ(focused, c.focusAfter);
    EXPECT_EQ(d.First->Text(), c.firstAfter);
    EXPECT_EQ(d.Second->Text(), c.secondAfter);
    // The value 99 means that the keys left the dialog open: Enter on the last field goes to
    // Aceptar and does not accept yet.
    EXPECT_EQ(r, std::string(c.keys.back()) == "Esc" ? mrCancel : 99);
    EXPECT_TRUE(beeps.empty());
}
// Backspace erases only with something before the caret: at position 2 in abcd it takes the b and
// leaves acd. At position 0 of the second field it goes back to the first, and neither text
// changes; in the empty first field it stays.
INSTANTIATE_TEST_SUITE_P(
    Keys, DialogKeys,
    ::testing::Values(
        DialogKeyCase{"BackInEmptyFirstStays", "", "", false, 0, {"Back"}, "First", "", ""},
        DialogKeyCase{"BackInEmptySecondGoesBackErasingNothing", "abc", "", true, 0, {"Back"}, "First", "abc", ""},
        DialogKeyCase{"BackAtStartOfSecondGoesBack", "abc", "xy", true, 0, {"Back"}, "First", "abc", "xy"},
        DialogKeyCase{"BackInTheMiddleErases", "abcd", "", false, 2, {"Back"}, "First", "acd", ""},
        DialogKeyCase{"EnterGoesToTheNextField", "a", "", false, -1, {"Enter"}, "Second", "a", ""},
        DialogKeyCase{"EnterOnTheLastFieldLeavesIt", "a", "b", true, -1, {"Enter"}, "Aceptar", "a", "b"},
        DialogKeyCase{"EscLeaves", "a", "b", true, -1, {"Esc"}, "Second", "a", "b"}),
    [](const ::testing::TestParamInfo<DialogKeyCase>& i) { return std::string(i.param.name); });

// Laid out without visual styles, so that the positions are the plain ones.
class DialogLayout : public corewin::CoreWindowsTest {
protected:
    void SetUp() override {
        CoreWindowsTest::SetUp();
        saved_ = VisualStylesActive;
        VisualStylesActive = false;
    }
    void TearDown() override {
        VisualStylesActive = saved_;
        CoreWindowsTest::TearDown();
    }
    bool saved_ = false;
};

TEST_F(DialogLayout, StandardRowIsSalOkGapF3F1FromTheRight) {
    TwoFieldDialog d(Application);
    // Buttons are 34 wide and the gap is 16. With right at 400 the left edges are 366 for
    // Cancelar, 332 for Aceptar, 282 for F3 and 248 for F1.
    const int right = d.ClientWidth() - (8 - FormFrameWidth(&d));
    EXPECT_EQ(d.Cancelar->Left(), right - 34);
    EXPECT_EQ(d.Aceptar->Left(), right - 68);
    EXPECT_EQ(d.ZQ7BotoF3->Left(), right - 68 - 16 - 34);
    EXPECT_EQ(d.ZQ7BotoF1->Left(), right - 68 - 16 - 68);
    EXPECT_TRUE(d.Requadre->Visible());
    EXPECT_EQ(d.Requadre->Width(), d.Panell->Width() + 8);
    EXPECT_EQ(d.ClientHeight(), d.Requadre->Height() + d.Cancelar->Height() + 7);
    for (TControl* b : std::initializer_list<TControl*>{d.Cancelar, d.Aceptar, d.ZQ7BotoF3, d.ZQ7BotoF1})
        EXPECT_EQ(b->Top(), d.ClientHeight() - 34 - 5 + FormFrameHeight(&d));
}

TEST_F(DialogLayout, FourKeyRowLeavesGapsAndConfigButtonsGoLeft) {
    TForm f(Application);
    f.BorderStyle = bsSingle;
    f.SetBounds(0, 0, 400, 200);
    auto* ok = new TZQ7BotoAceptar(&f);
    auto* exit = new TZQ7BotoSalir(&f);
    auto* f4 = new TZQ7BotoF4(&f);
    auto* c1 = new TZQ7BotoConfig(&f);
    auto* c2 = new TZQ7BotoConfig(&f);
    for (TControl* b : std::initializer_list<TControl*>{ok, exit, f4, c1, c2}) b->SetParent(&f);
    // The list runs from right to left, and a null leaves one more gap of 16. With right at 395,
    // ok is at 361, exit at 327 and f4 at 261. The config buttons start from the left edge, the
    // last one outermost: c2 at 5, c1 at 55.
    ArrangeButtonRow({ok, exit, nullptr, f4, c1, c2});
    const int right = 400 - 5;
    EXPECT_EQ(ok->Left(), right - 34);
    EXPECT_EQ(exit->Left(), right - 68);
    EXPECT_EQ(f4->Left(), right - 68 - 16 - 16 - 34);
    EXPECT_EQ(c2->Left(), 5);
    EXPECT_EQ(c1->Left(), 5 + 34 + 16);
}

TEST_F(DialogLayout, TitleAndCaptionComeFromTheTexts) {
    // Loaded before the dialog is built, because its texts are fetched during construction. Of
    // text 100 the part after the bar becomes the hint.
    LoadTexts({{641, "Configuraci\xF3n"}, {100, "Aceptar|Acepta los datos"}});
    TwoFieldDialog d(Application);
    EXPECT_EQ(d.Caption(), "Configuraci\xF3n");
    EXPECT_EQ(d.Aceptar->Hint, "Acepta los datos");
    EXPECT_TRUE(d.First->ManualIntroRetro);
    EXPECT_TRUE(d.Second->ManualIntroRetro);
}

TEST_F(DialogLayout, MaintenanceBaseRemembersTheOperation) {
    // Must be set before the window is built, which keeps the number that is current at that
    // moment.
    ZQ7GLOB->CurrentOperation = 10123;
    TZQ7MantGF w(Application);
    EXPECT_EQ(w.OperationNumber, 10123u);
    EXPECT_EQ(w.ExtraTopBand, 0);
    EXPECT_EQ(w.Font().Name, "KorvanaPR9");
    int left = 100, right = 900;
    // The left edge 100 lies short of 191, so both edges move by 91 and the width stays 800. A
    // window that starts at 300 is already clear and keeps its left edge.
    TZQ7MantGF::KeepClearOfPanel(left, right, 191);
    EXPECT_EQ(left, 191);
    EXPECT_EQ(right, 991);
    left = 300;
    right = 1000;
    TZQ7MantGF::KeepClearOfPanel(left, right, 191);
    EXPECT_EQ(left, 300);
}

}  // namespace
