// A disabled control, or one inside a disabled panel, takes no mouse and no
// keys: a click, a double click or a key runs none of its handlers and
// changes nothing, as the same input on the enabled control does.
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7Edit.h"
#include "controls/windows/ZQ7Memo.h"
#include "core/ZQ7VGLOB.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/windows/ExtCtrls.h"
#include "platform/ui/windows/Forms.h"

namespace {

// What a control shows a person: its text, its mark, its list, its press.
using TLook = std::function<std::string(TWinControl*)>;

// One row of the control table. make builds a control owned by the given form, and look turns what
// a person would see into a string, so the state before and after the input compares by plain
// equality.
struct Kind {
    const char* name;
    std::function<TWinControl*(TComponent* Owner)> make;
    TLook look;
};

// The cast is unchecked: B must be the class that make really built, or a base of it that has
// Pressed().
template <class B>
TLook ButtonLook() {
    return [](TWinControl* c) { return std::string(static_cast<B*>(c)->Pressed() ? "pressed" : "up"); };
}

// Case::kind is an index into this table, so the order counts: a row added in the middle moves the
// later cases to other controls, and a row added at the end is tested only once its two cases are
// listed below.
const Kind kKinds[] = {
    {"Button", [](TComponent* o) -> TWinControl* { return new TZQ7BotoAceptar(o); }, ButtonLook<TZQ7BotoBase>()},
    {"Edit",
     [](TComponent* o) -> TWinControl* {
         auto* e = new TZQ7Edit(o);
         // Starting text, so that a letter typed or a selection replaced shows in the result of
         // look.
         e->SetText("ABC");
         return e;
     },
     [](TWinControl* c) { return static_cast<TZQ7Edit*>(c)->Text(); }},
    {"CheckBox",
     [](TComponent* o) -> TWinControl* {
         auto* b = new TZQ7CheckBox(o);
         b->SetCaption("Activo");
         return b;
     },
     [](TWinControl* c) {
         auto* b = static_cast<TZQ7CheckBox*>(c);
         return std::string(b->Checked() ? "checked" : "unchecked") + (b->Pressed() ? " pressed" : "");
     }},
    {"Combo",
     [](TComponent* o) -> TWinControl* {
         auto* b = new TZQ7ComboBox(o);
         b->AddItem("Uno");
         b->AddItem("Dos");
         // With two items and the first one chosen, a key that moves the choice turns "0" into
         // "1", and an opened list adds " open".
         b->SetItemIndex(0);
         return b;
     },
     [](TWinControl* c) {
         auto* b = static_cast<TZQ7ComboBox*>(c);
         return IntToStr(b->ItemIndex()) + (b->DroppedDown() ? " open" : "");
     }},
    {"SpeedButton", [](TComponent* o) -> TWinControl* { return new TZQ7BotoF3(o); }, ButtonLook<TZQ7BotoBase>()},
    {"RecordButton", [](TComponent* o) -> TWinControl* { return new TZQ7BotoSeguentReg(o); },
     [](TWinControl* c) {
         auto* b = static_cast<TZQ7BotoSeguentReg*>(c);
         // RepeatTimer() is non-null only while a held press is repeating, so a repeat left
         // running shows in the string.
         return std::string(b->Pressed() ? "pressed" : "up") + (b->RepeatTimer() ? " repeating" : "");
     }},
};

// throughParent tells what gets disabled: the panel around the control when true, the control
// itself when false.
struct Case {
    int kind;
    bool throughParent;
};

// Joins the row's name and the way of disabling: Case{4, true} becomes
// "SpeedButtonInDisabledPanel". The test framework needs these names to be unique.
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
    return std::string(kKinds[info.param.kind].name) + (info.param.throughParent ? "InDisabledPanel" : "Disabled");
}

class DisabledControls : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        Application->Initialize();
        form = new TForm(nullptr);
        form->SetBounds(0, 0, 400, 200);
        panel = new TPanel(form);
        panel->SetParent(form);
        panel->SetBounds(10, 10, 300, 100);
        // The form owns the control while the panel is its parent. Disabling the panel therefore
        // reaches it, and deleting the form in TearDown frees it.
        control = kKinds[GetParam().kind].make(form);
        control->SetParent(panel);
        control->SetBounds(20, 20, 120, 34);
        // All six handlers append to one string, so an empty string later proves that none of them
        // ran, and a failure prints which did and in what order.
        control->OnClick = [this](TObject*) { handlers += "click "; };
        control->OnDblClick = [this](TObject*) { handlers += "dblclick "; };
        control->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) { handlers += "down "; };
        control->OnMouseUp = [this](TObject*, TMouseButton, TShiftState, int, int) { handlers += "up "; };
        control->OnKeyDown = [this](TObject*, uint16_t&, TShiftState) { handlers += "key "; };
        control->OnKeyPress = [this](TObject*, char&) { handlers += "char "; };
        form->Show();
        QApplication::setActiveWindow(form->Handle());
        Application->ProcessMessages();
    }
    void TearDown() override {
        // A combo's list may still be open as a popup; it is closed before the form that holds the
        // combo goes away.
        QWidget* popup = QApplication::activePopupWidget();
        if (popup) popup->close();
        delete form;
    }
    std::string Look() const { return kKinds[GetParam().kind].look(control); }
    void Press() {
        QTest::mouseClick(control->Handle(), Qt::LeftButton, {}, QPoint(8, 8));
        Application->ProcessMessages();
    }
    // The keys are sent while the mouse button is held and the release comes last. Alt+Down is
    // there for the combo, where it is the usual key to open the list.
    void Input() {
        QWidget* w = control->Handle();
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(8, 8));
        QTest::mouseDClick(w, Qt::LeftButton, {}, QPoint(8, 8));
        QTest::mousePress(w, Qt::LeftButton, {}, QPoint(8, 8));
        QTest::keyClick(w, Qt::Key_Space);
        QTest::keyClick(w, Qt::Key_X);
        QTest::keyClick(w, Qt::Key_Down, Qt::AltModifier);
        QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(8, 8));
        Application->ProcessMessages();
    }
    TForm* form = nullptr;
    TPanel* panel = nullptr;
    TWinControl* control = nullptr;
    std::string handlers;
};

TEST_P(DisabledControls, InputRunsNoHandlerAndChangesNothing) {
    // The same press reaches the enabled control.
    Press();
    // Without this check the test could pass with handlers that never run at all; it proves that
    // the same click does arrive while the control is enabled.
    ASSERT_NE(handlers.find("down"), std::string::npos) << handlers;
    if (GetParam().throughParent) panel->SetEnabled(false);
    else control->SetEnabled(false);
    // Qt reports a widget as disabled when its parent is, so this one check holds for both ways of
    // disabling.
    ASSERT_FALSE(control->Handle()->isEnabled());
    handlers.clear();
    // The first press may have opened the combo's list, which would otherwise count in the look
    // taken below.
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    Application->ProcessMessages();
    // Taken after the first press and the disabling, since that press may itself have changed the
    // control, such as ticking the check box.
    const std::string before = Look();
    Input();
    EXPECT_EQ(handlers, "");
    EXPECT_EQ(Look(), before);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DisabledControls,
                         ::testing::Values(Case{0, false}, Case{0, true}, Case{1, false}, Case{1, true},
                                           Case{2, false}, Case{2, true}, Case{3, false}, Case{3, true},
                                           Case{4, false}, Case{4, true}, Case{5, false}, Case{5, true}),
                         CaseName);

// Disabled while held down: the button is not left drawn pressed.
TEST(DisabledButton, DisabledWhileHeldIsNotLeftPressed) {
    Application->Initialize();
    TForm form(nullptr);
    form.SetBounds(0, 0, 200, 100);
    auto* ok = new TZQ7BotoAceptar(&form);
    ok->SetParent(&form);
    int clicks = 0;
    ok->OnClick = [&](TObject*) { ++clicks; };
    form.Show();
    Application->ProcessMessages();
    QTest::mousePress(ok->Handle(), Qt::LeftButton, {}, QPoint(8, 8));
    ASSERT_TRUE(ok->Pressed());
    // The disabling falls between press and release, so the release comes to a button that no
    // longer takes input and must neither click nor leave it pressed.
    ok->SetEnabled(false);
    QTest::mouseRelease(ok->Handle(), Qt::LeftButton, {}, QPoint(8, 8));
    EXPECT_FALSE(ok->Pressed());
    EXPECT_EQ(clicks, 0);
    // Enabling must not bring the old press back either, as it would if the state had only been
    // hidden.
    ok->SetEnabled(true);
    EXPECT_FALSE(ok->Pressed());
}

}  // namespace
