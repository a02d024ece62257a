/*
 * Checks the dialog in which the user chooses a line of a field list. The list's first line is a
 * header that decides how the lines after it are described and how large the window is. The answer
 * is the number of the chosen line, counted from 1 without the header, or -1. Some tests only fill
 * a form and read its grid; the others go through Choose, which opens the dialog modally and runs
 * a script inside its event loop.
 */
#include "core/windows/ZQ7LSC.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QImage>
#include <QPoint>

#include <cstdlib>

#include <memory>

#include "controls/windows/ZQ7SGRID.h"
#include "core/windows/ZQ7VGLOBF.h"
#include "platform/rtl/StringList.h"
#include "tests/core/CoreWindowsFixture.h"

namespace {

class FieldChooser : public corewin::CoreWindowsTest {
protected:
    void SetUp() override {
        corewin::CoreWindowsTest::SetUp();
        // The literal "d\xED" "a" is split because a hex escape would take the following a as one
        // more digit. The part of a text before the bar is what the chooser shows.
        LoadTexts({{305, "Campos"}, {306, "Campo"}, {307, "Descripci\xF3n"}, {311, "Tipo"}, {330, "Tipos"},
                   {314, "Alfanum\xE9rico|texto libre"}, {315, "Num\xE9rico|cifras"}, {316, "Fecha|d\xED" "a"},
                   {317, "Memo|notas"}, {103, "Tercero|hint"}, {8, "Octavo|hint"}});
    }
    static std::unique_ptr<TStringList> Lines(std::initializer_list<std::string> lines) {
        auto l = std::make_unique<TStringList>();
        for (const std::string& s : lines) l->Add(s);
        return l;
    }
    static std::vector<std::string> Column(TZQ7LSCF& f, int col) {
        std::vector<std::string> out;
        for (int r = 1; r < f.Llista->RowCount(); ++r) out.push_back(f.Llista->Cells(col, r));
        return out;
    }
    // A row takes its height and one grid line, so row * pitch is the top of the row and 5 more
    // pixels fall inside it. This holds while the grid is not scrolled.
    static void ClickRow(TZQ7LSCF& f, int row) {
        const int pitch = f.Llista->DefaultRowHeight + f.Llista->GridLineWidth;
        QTest::mouseClick(f.Llista->Handle(), Qt::LeftButton, Qt::NoModifier, QPoint(10, row * pitch + 5));
        Application->ProcessMessages();
    }
    // Runs the chooser over List; Script runs once it is up.
    int Choose(const TStringList& list, std::function<void(TZQ7LSCF&)> script) {
        // Queued before the dialog opens, because ChooseFromFieldList returns only when the dialog
        // is closed; the timer fires in the dialog's own event loop.
        QTimer::singleShot(0, [script] {
            Application->ProcessMessages();
            // On a real X server keys reach the window only once it is active.
            if (QWidget* modal = QApplication::activeModalWidget()) {
                (void)QTest::qWaitForWindowExposed(modal, 2000);
                (void)QTest::qWaitForWindowActive(modal, 2000);
            }
            auto* f = dynamic_cast<TZQ7LSCF*>(ControlOfWidget(QApplication::activeModalWidget()));
            ASSERT_NE(f, nullptr);
            script(*f);
            Application->ProcessMessages();
            // If the script has not ended the dialog, 99 does, since the call below would
            // otherwise not return.
            if (f->ModalResult == mrNone && f->Showing()) f->ModalResult = 99;
        });
        return ChooseFromFieldList(list, 0x004080, 0xCAE4FF);
    }
};

TEST_F(FieldChooser, TheHeaderSaysHowTheLinesAreDescribed) {
    struct Case {
        std::vector<std::string> lines;
        std::vector<std::string> codes, descriptions;
        int height;
        const char* caption;
    };
    // Under header 314 the four lines get texts 314 to 317. Under 100 the unmarked third line gets
    // text 103, and lines whose texts are not loaded stay empty. A number after the \x02 mark
    // points to the text one higher, so 7 shows text 8, Octavo; 0 and words are shown as they
    // stand. With \x01 in the header even 7 is shown as it stands.
    const Case cases[] = {
        {{"314", "A", "N", "F", "M"},
         {"A", "N", "F", "M"},
         {"Alfanum\xE9rico", "Num\xE9rico", "Fecha", "Memo"},
         216,
         "Tipos"},
        {{"100", "E_CODIGO", "E_NOMBRE", "E_NIF", "E_CIF\x02" "7", "E_EXTRA\x02libre", "E_ZERO\x02" "0"},
         {"E_CODIGO", "E_NOMBRE", "E_NIF", "E_CIF", "E_EXTRA", "E_ZERO"},
         {"", "", "Tercero", "Octavo", "libre", "0"},
         336,
         "Campos"},
        {{"Lista\x01", "X\x02" "7", "Y\x02Una descripci\xF3n"}, {"X", "Y"}, {"7", "Una descripci\xF3n"}, 336, "Campos"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines[0]);
        TZQ7LSCF f(Application);
        TStringList list;
        for (const std::string& s : c.lines) list.Add(s);
        f.Fill(list, 0x004080, 0xCAE4FF);
        EXPECT_EQ(Column(f, 0), c.codes);
        EXPECT_EQ(Column(f, 1), c.descriptions);
        EXPECT_EQ(f.Height(), c.height);
        EXPECT_EQ(f.Caption(), c.caption);
    }
}

TEST_F(FieldChooser, KirvosShowsTheTextAfterTheMarkAsItIs) {
    ZQ7GLOB->ProgramName = "KIRVOS";
    TZQ7LSCF f(Application);
    f.Fill(*Lines({"100", "A\x02" "7"}), 0, 0);
    EXPECT_EQ(f.Llista->Cells(1, 1), "7");
}

TEST_F(FieldChooser, TheWindowKeepsItsWidthAndTheTypesListItsHeight) {
    struct Case {
        const char* header;
        int listWidth, minH, maxH;
    };
    for (const Case& c : {Case{"314", 200, 216, 216}, Case{"100", 360, 336, QWIDGETSIZE_MAX},
                          Case{"T\x01", 225, 336, QWIDGETSIZE_MAX}}) {
        SCOPED_TRACE(c.header);
        TZQ7LSCF f(Application);
        f.Fill(*Lines({c.header, "A"}), 0, 0);
        int minW, maxW, minH, maxH;
        f.TrackingSizes(minW, maxW, minH, maxH);
        // The width follows from the list: 200 gives 253 with themes and 255 without.
        const int width = c.listWidth + 53 + (ThemesEnabled() ? 0 : 2);
        EXPECT_EQ(f.Width(), width);
        EXPECT_EQ(minW, width);
        // Equal limits keep the width from being changed. The height is fixed only under 314,
        // where both limits are 216; the others may grow from 336 without an upper bound.
        EXPECT_EQ(maxW, width);
        EXPECT_EQ(minH, c.minH);
        EXPECT_EQ(maxH, c.maxH);
        // The list is 3 pixels plus whole steps of 20 high, so 103 would pass and 110 would not.
        EXPECT_EQ((f.Llista->Height() - 3) % 20, 0);
    }
}

TEST_F(FieldChooser, KeysChooseTheCurrentLineOrLeave) {
    const auto list = Lines({"100", "A", "B", "C"});
    EXPECT_EQ(Choose(*list, [](TZQ7LSCF&) {
                  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
                  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
                  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
              }),
              3);
    EXPECT_EQ(Choose(*list, [](TZQ7LSCF&) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); }), -1);
}

TEST_F(FieldChooser, ASecondClickOnTheSelectedLineChoosesIt) {
    const auto list = Lines({"100", "A", "B", "C"});
    int afterFirst = 0;
    bool openAfterFirst = false;
    int r = Choose(*list, [&](TZQ7LSCF& f) {
        ClickRow(f, 2);   // another line: only selected
        afterFirst = f.Llista->Row();
        openAfterFirst = f.ModalResult == mrNone;
        ClickRow(f, 2);
    });
    EXPECT_EQ(afterFirst, 2);
    EXPECT_TRUE(openAfterFirst);
    EXPECT_EQ(r, 2);
    // A click on the line current since the window opened chooses it at once.
    EXPECT_EQ(Choose(*list, [](TZQ7LSCF& f) { ClickRow(f, 1); }), 1);
}

TEST_F(FieldChooser, TheCloseBoxAnswersMinusOne) {
    const auto list = Lines({"100", "A", "B"});
    bool closed = false;
    EXPECT_EQ(Choose(*list,
                     [&](TZQ7LSCF& f) {
                         f.ChosenRow = 2;   // whatever was chosen before, the close box leaves
                         f.Handle()->close();
                         Application->ProcessMessages();
                         // The cancel result must win over ChosenRow, or the answer would be 2.
                         closed = f.ModalResult == mrCancel;
                     }),
              -1);
    EXPECT_TRUE(closed);
}

// The list of extra-field types. ZQ_SCREENSHOT_DIR keeps the picture.
TEST_F(FieldChooser, PaintsTheList) {
    const auto list = Lines({"314", "A", "N", "F", "M"});
    QImage shot;
    // The script does not close the dialog; Choose does it with 99, and the answer is of no
    // interest here.
    Choose(*list, [&](TZQ7LSCF& f) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        Application->ProcessMessages();
        shot = f.Handle()->grab().toImage();
    });
    EXPECT_EQ(shot.height(), 216);
    if (const char* out = std::getenv("ZQ_SCREENSHOT_DIR")) shot.save(QString(out) + "/field-chooser.png");
}

}  // namespace
