// The up-down beside an edit: clicks on its arrows step the number the edit
// shows, from what the person typed there, never past the limits; a
// changing handler can refuse a step.
#include <QApplication>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/windows/ComCtrls.h"
#include "platform/ui/windows/Forms.h"
#include "platform/ui/windows/StdCtrls.h"

namespace {

// Clicks the arrows of an up-down with real mouse events and checks the number in its edit, the
// reported position and the click events. Arrows joins both controls on a form, with limits of -20
// and 20, and its handler stores each clicked button. Click handles pending Qt events before
// returning, so checks see the finished step. Each test and table row builds its own Arrows, so no
// position carries over.
struct Arrows {
    TForm form{nullptr};
    TCustomEdit* edit;
    TUpDown* upDown;
    std::vector<TUDBtnType> clicked;
    Arrows() {
        Application->Initialize();
        edit = new TCustomEdit(&form);
        edit->SetParent(&form);
        edit->SetBounds(20, 30, 40, 22);
        upDown = new TUpDown(&form);
        upDown->SetParent(&form);
        upDown->SetMin(-20);
        upDown->SetMax(20);
        upDown->SetAssociate(edit);
        upDown->OnClick = [this](TObject*, TUDBtnType B) { clicked.push_back(B); };
        form.SetBounds(0, 0, 200, 120);
        form.Show();
        QApplication::processEvents();
    }
    // A real mouse click on the upper (up) or lower (down) arrow.
    void Click(bool Up) {
        QWidget* w = upDown->Handle();
        // The height of y picks the arrow: in a control 22 high, 3 is up and 19 is down.
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(w->width() / 2, Up ? 3 : w->height() - 3));
        QApplication::processEvents();
    }
};

TEST(UpDown, SitsAtTheRightOfItsEditAndShowsItsPosition) {
    Arrows a;
    EXPECT_EQ(a.upDown->Left(), 60);
    EXPECT_EQ(a.upDown->Top(), 30);
    EXPECT_EQ(a.upDown->Height(), 22);
    EXPECT_EQ(a.edit->Text(), "0");
    a.upDown->SetPosition(35);
    EXPECT_EQ(a.upDown->Position(), 20);
    EXPECT_EQ(a.edit->Text(), "20");
    a.upDown->SetPosition(-7);
    EXPECT_EQ(a.edit->Text(), "-7");
}

TEST(UpDown, ClicksStepFromTheTypedNumberWithinTheLimits) {
    // Typed text is brought within the limits before the step: -25 counts as -20, so one click up
    // gives -19, and 30 counts as 20, so one down gives 19. Blanks around a number are ignored and
    // an empty edit counts as 0.
    const struct {
        const char* Typed;
        bool Up;
        int Clicks;
        int Position;
        const char* Shown;
    } cases[] = {
        {"7", true, 1, 8, "8"},       {"7", false, 3, 4, "4"},    {"19", true, 3, 20, "20"}, {"-18", false, 5, -20, "-20"},
        {"-25", true, 1, -19, "-19"}, {"30", false, 1, 19, "19"}, {" 5 ", true, 1, 6, "6"},  {"", true, 2, 2, "2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("typed '") + c.Typed + "'");
        Arrows a;
        a.edit->SetText(c.Typed);
        for (int i = 0; i < c.Clicks; ++i) a.Click(c.Up);
        EXPECT_EQ(a.edit->Text(), c.Shown);
        EXPECT_EQ(a.upDown->Position(), c.Position);
        // A click at the limit still raises OnClick: from 19, three clicks up stop at 20 but
        // report three events.
        ASSERT_EQ(a.clicked.size(), static_cast<size_t>(c.Clicks));
        EXPECT_EQ(a.clicked.back(), c.Up ? btNext : btPrev);
    }
}

TEST(UpDown, ATextThatIsNoNumberKeepsTheLastPosition) {
    Arrows a;
    a.upDown->SetPosition(4);
    a.edit->SetText("4x");
    EXPECT_EQ(a.upDown->Position(), 4);
    a.Click(true);
    EXPECT_EQ(a.edit->Text(), "5");
}

TEST(UpDown, ARefusedChangeOrADisabledUpDownLeavesTheNumber) {
    Arrows a;
    a.edit->SetText("3");
    a.upDown->OnChanging = [](TObject*, bool& Allow) { Allow = false; };
    a.Click(true);
    EXPECT_EQ(a.edit->Text(), "3");
    // A refused step raises no OnClick either.
    EXPECT_TRUE(a.clicked.empty());
    a.upDown->OnChanging = nullptr;
    a.upDown->SetEnabled(false);
    a.Click(false);
    EXPECT_EQ(a.edit->Text(), "3");
    a.upDown->SetEnabled(true);
    a.upDown->Increment = 5;
    a.Click(false);
    EXPECT_EQ(a.edit->Text(), "-2");
}

}  // namespace
