// The chooser of the preview's hint fields, in process: what it offers and
// shows (the user's list, else the defaults), adding at the current row,
// the end row that neither goes nor moves, and what OK leaves on disk (read
// back as the XML text it is).
#include "printing/windows/ZQ7PRWHCF.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7SGRID.h"
#include "core/ZQ7DLG.h"
#include "core/ZQ7VGLOB.h"
#include "platform/ui/windows/Forms.h"
#include "platform/ui/windows/StdCtrls.h"
#include "tests/xbase/XbaseToolsFixture.h"
#include "xbase/CampoDefs.h"

namespace {

using Names = std::vector<std::string>;

class HintFieldChooser : public XbaseToolsFixture {
protected:
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        XbaseToolsFixture::SetUp();
        Application->Initialize();
        UseDataDrive();
        auto& e = ZQ7GLOB->Fitxers[30];
        e.Name = "VLHNT";
        e.FieldDefs = std::make_shared<TCampoDefs>();
        // name, size, decimals, edit type, global-edit mark (1, 2 offered)
        e.FieldDefs->Add("CODIGO", 6, 0, 0, 1);
        e.FieldDefs->Add("NOMBRE", 20, 0, 0, 2);
        e.FieldDefs->Add("OCULTO", 8, 0, 0, 0);
        e.FieldDefs->Add("NIF", 10, 0, 0, 2);
        e.FieldDefs->Add("NOTAS", 10, 0, 16, 1);
        e.BaseFieldCount = 0;   // labelled by their names
        e.GridColour = 0x112233;
        e.GridFixedColour = 0xFFEAD5;
        beeps_ = 0;
        SoundBeepHandler = [this](int) { ++beeps_; };
        file_ = root_ + "/D/DATOS/VLHNT1X.CNH";
    }
    void TearDown() override {
        SoundBeepHandler = nullptr;
        auto& e = ZQ7GLOB->Fitxers[30];
        e = ZQ7DefFitx();
        XbaseToolsFixture::TearDown();
    }
    // A window as the preview opens it, prepared.
    std::unique_ptr<TZQ7PRWHCF> Open() {
        auto w = std::make_unique<TZQ7PRWHCF>(nullptr);
        w->FileNumber = 30;
        w->ListFileName = "D:\\DATOS\\VLHNT1X.CNH";
        w->DefaultList = "NOMBRE;NIF";
        w->HintColour = 0xFFEAD5;
        w->Prepare();
        w->Show();   // the focus decides what keys do
        QApplication::processEvents();
        return w;
    }
    static Names Available(const TZQ7PRWHCF& W) {
        Names n;
        for (int r = 1; r < W.Disponibles->RowCount(); ++r) n.push_back(W.Disponibles->Cells(1, r));
        return n;
    }
    std::string Saved() const {
        std::ifstream in(file_);
        if (!in) return "(none)";
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void Key(TZQ7PRWHCF& W, uint16_t K) { W.KeyDown(K, TShiftState()); }
    int beeps_ = 0;
    std::string file_;
};

TEST_F(HintFieldChooser, OffersTheFilesFieldsAndShowsTheUsersListElseTheDefaults) {
    struct Case {
        const char* name;
        std::string file;   // "" none
        Names shown;
    } cases[] = {
        {"no file", "", {"NOMBRE", "NIF"}},
        {"the user's list, a field that is gone dropped",
         "<?xml version=\"1.0\"?><HINT_A_PREVIEW><VERSION>000001</VERSION><CAMPOS>NIF;BORRADO;CODIGO</CAMPOS>"
         "</HINT_A_PREVIEW>",
         {"NIF", "CODIGO"}},
        {"another version", "<HINT_A_PREVIEW><VERSION>000002</VERSION><CAMPOS>CODIGO</CAMPOS></HINT_A_PREVIEW>",
         {"NOMBRE", "NIF"}},
    };
    for (const Case& c : cases) {
        std::remove(file_.c_str());
        if (!c.file.empty()) std::ofstream(file_) << c.file;
        auto w = Open();
        EXPECT_EQ(Available(*w), (Names{"CODIGO", "NOMBRE", "NIF", "NOTAS"})) << c.name;
        EXPECT_EQ(w->ShownNames(), c.shown) << c.name;
        // the end row closes the list
        const int end = w->Presentados->RowCount() - 1;
        EXPECT_EQ(w->Presentados->Cells(0, end), "(Fin de la lista)") << c.name;
        EXPECT_EQ(w->Presentados->Cells(1, end), "") << c.name;
    }
    // titles in the text colour of the file whose background is the hint's
    auto w = Open();
    EXPECT_EQ(w->Colour(), static_cast<TColor>(0x112233));
    EXPECT_EQ(w->Caption(), "Fichero de VLHNT");
}

TEST_F(HintFieldChooser, InsertAddsTheChosenFieldAtTheRowAndTheEndRowStays) {
    auto w = Open();
    // INS opens a row before NIF; Enter on NOTAS in the available list fills it
    w->Presentados->SetFocus();
    w->Presentados->SetRow(2);
    Key(*w, VK_INSERT);
    EXPECT_TRUE(w->InsertMode());
    w->Disponibles->SetRow(4);
    Key(*w, VK_RETURN);
    EXPECT_FALSE(w->InsertMode());
    EXPECT_EQ(w->ShownNames(), (Names{"NOMBRE", "NOTAS", "NIF"}));
    // Delete on the end row: a beep, the row stays; on NOMBRE it goes
    const int end = w->Presentados->RowCount() - 1;
    w->Presentados->SetFocus();
    w->Presentados->SetRow(end);
    w->BotoDELClick();
    EXPECT_EQ(beeps_, 1);
    EXPECT_EQ(w->Presentados->RowCount() - 1, end);
    w->Presentados->SetRow(1);
    Key(*w, VK_DELETE);
    EXPECT_EQ(w->ShownNames(), (Names{"NOTAS", "NIF"}));
    EXPECT_EQ(w->Presentados->Cells(0, w->Presentados->RowCount() - 1), "(Fin de la lista)");
    // I: the defaults again
    char i = 'i';
    w->KeyPress(i);
    EXPECT_EQ(w->ShownNames(), (Names{"NOMBRE", "NIF"}));
    EXPECT_EQ(w->ButtonState(), 2);
}

TEST_F(HintFieldChooser, OkWritesAListThatIsNotTheDefaultAndEscLeavesTheFile) {
    struct Case {
        const char* name;
        std::vector<int> deleteRows;   // rows of the shown list deleted, in order
        bool cancel;
        std::string saved;
    } cases[] = {
        {"one field less", {1}, false,
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<HINT_A_PREVIEW>\n        <VERSION>000001</VERSION>\n"
         "        <CAMPOS>NIF</CAMPOS>\n</HINT_A_PREVIEW>\n"},
        {"the defaults unchanged: no file", {}, false, "(none)"},
        {"nothing shown: no file", {1, 1}, false, "(none)"},
        {"Esc keeps the old file", {1}, true, "old"},
    };
    for (const Case& c : cases) {
        std::ofstream(file_) << "old";
        auto w = Open();
        w->Presentados->SetFocus();
        for (int r : c.deleteRows) {
            w->Presentados->SetRow(r);
            w->BotoDELClick();
        }
        if (c.cancel) {
            Key(*w, VK_ESCAPE);
            EXPECT_EQ(w->ModalResult, mrCancel) << c.name;
        } else {
            w->BotoOKClick();
            EXPECT_EQ(w->ModalResult, mrOk) << c.name;
        }
        EXPECT_EQ(Saved(), c.saved) << c.name;
    }
}

}  // namespace

namespace {

// Dragging with the mouse: available fields go in before the row under the
// mouse, keeping their order; visible ones dragged out leave the list; the
// end row never travels.
TEST_F(HintFieldChooser, DraggingMovesFieldsBetweenTheLists) {
    auto w = Open();
    TZQ7SGrid* from = w->Disponibles;
    TZQ7SGrid* to = w->Presentados;
    auto rowPoint = [](TZQ7SGrid* g, int Row) {
        const int pitch = g->DefaultRowHeight + 1;
        TPoint p{20, (Row - g->TopRow() + 1) * pitch + pitch / 2};
        int c = -1, r = -1;
        g->MouseToCell(p.X, p.Y, c, r);
        EXPECT_EQ(r, Row);
        return p;
    };
    // a point of Target's row in the client coordinates of the grid pressed
    auto over = [](TZQ7SGrid* Pressed, TZQ7SGrid* Target, TPoint P) {
        return Pressed->ScreenToClient(Target->ClientToScreen(P));
    };
    ASSERT_EQ(w->ShownNames(), (Names{"NOMBRE", "NIF"}));
    // CODIGO before NIF
    from->MoveTo(0, 1);
    const TPoint press = rowPoint(from, 1);
    w->DragPress(from, press.X, press.Y);
    const TPoint target = over(from, to, rowPoint(to, 2));
    w->DragMove(press.X, press.Y + 2);   // not far enough yet
    EXPECT_FALSE(w->Dragging());
    w->DragMove(target.X, target.Y);
    EXPECT_TRUE(w->Dragging());
    EXPECT_EQ(w->DropRow(), 2);
    w->DragRelease(target.X, target.Y);
    EXPECT_EQ(w->ShownNames(), (Names{"NOMBRE", "CODIGO", "NIF"}));
    EXPECT_FALSE(w->Dragging());
    // a drop outside both lists changes nothing
    w->DragPress(from, press.X, press.Y);
    w->DragMove(press.X + 400, press.Y + 400);
    w->DragRelease(press.X + 400, press.Y + 400);
    EXPECT_EQ(w->ShownNames(), (Names{"NOMBRE", "CODIGO", "NIF"}));
    // NOMBRE dragged out of the visible list
    const TPoint shown = rowPoint(to, 1);
    w->DragPress(to, shown.X, shown.Y);
    const TPoint out = over(to, from, rowPoint(from, 3));
    w->DragMove(out.X, out.Y);
    w->DragRelease(out.X, out.Y);
    EXPECT_EQ(w->ShownNames(), (Names{"CODIGO", "NIF"}));
    EXPECT_EQ(beeps_, 0);
    // the end row stays where it is
    const int end = to->RowCount() - 1;
    const TPoint endPoint = rowPoint(to, end);
    w->DragPress(to, endPoint.X, endPoint.Y);
    w->DragMove(out.X, out.Y);
    EXPECT_FALSE(w->Dragging());
    w->DragRelease(out.X, out.Y);
    EXPECT_EQ(w->ShownNames(), (Names{"CODIGO", "NIF"}));
    EXPECT_EQ(to->Cells(0, to->RowCount() - 1), "(Fin de la lista)");
}

}  // namespace
