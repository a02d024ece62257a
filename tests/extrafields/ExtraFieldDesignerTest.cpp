// The designer's window in the process: items bound to their design copies,
// a band drawn either way picking fields with their labels, deletion of a
// label alone, rows dropped on another page (a placed field moves), lining
// up, the pages by Ctrl+PgDn and scrolling by one pixel, and OK and SAL with
// the question before changes are dropped.
#include <QApplication>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7Edit.h"
#include "controls/windows/ZQ7Memo.h"
#include "controls/windows/ZQ7PagCt.h"
#include "controls/windows/ZQ7SGRID.h"
#include "core/ZQ7DLG.h"
#include "core/ZQ7VGLOB.h"
#include "extrafields/windows/ExtraFieldDesigner.h"
#include "platform/ui/windows/Forms.h"
#include "platform/ui/windows/QtBridge.h"
#include "platform/ui/windows/StdCtrls.h"
#include "xbase/CampoDefs.h"

namespace {

// Drives the layout designer by calling its mouse, key and command methods directly, then checks
// both sides of the result: the controls inside each page's scroll box and the items of the
// definition being edited. The fixture builds one file description and a three-page definition,
// opens the designer on that same definition object, and records each save and each message box.
// Because edits reach the fixture's own definition, a test can compare a control with its item
// straight after an action. Tests that open a modal dialog must arm a timer first, since the
// opening call returns only once the dialog has closed.
TOldExtraItem editor(const std::string& Field, int X, int Y, const std::string& Label) {
    TOldExtraItem i;
    i.Kind = TExtraItemKind::Edit;
    i.Field = Field;
    i.X = X;
    i.Y = Y;
    i.LabelX = 13;
    i.LabelY = Y + 2;
    i.LabelText = Label;
    return i;
}

// Each test gets a new designer on page 0 with items in a fixed order: 0 free text, 1 ZONA, 2
// CARGO, 3 NOTAS, 4 frame, 5 BORRADO. Calls such as EditFieldProperties(0, 1) rely on these
// positions, so a new item belongs at the end.
class ExtraFieldDesigner : public ::testing::Test {
protected:
    void SetUp() override {
        Application->Initialize();
        InitZQ7GLOB();
        auto& f = ZQ7GLOB->Fitxers[3];
        f.Name = "VLCLI";
        f.FieldDefs = std::make_shared<TCampoDefs>();
        f.FieldDefs->Add("CODIGO", 6, 0, tCaracter);
        f.FieldDefs->Add("ZONA", 2, 0, tCaracter);
        f.FieldDefs->Add("CARGO", 30, 0, tCaracter);
        f.FieldDefs->Add("NOTAS", 10, 0, ttMemo);
        // Only CODIGO counts as the file's own field; ZONA, CARGO and NOTAS after it are the added
        // ones that may get a design copy. BORRADO, placed on the page below, is deliberately
        // absent from this list.
        f.BaseFieldCount = 1;
        definition.FileName = "VLCLI";
        TOldExtraPage page;
        page.Caption = "Datos";
        TOldExtraItem free;
        free.X = 20;
        free.Y = 8;
        free.Text = "Cliente";
        TOldExtraItem notas = editor("NOTAS", 101, 120, "Notas");
        notas.Kind = TExtraItemKind::Memo;
        notas.Width = 300;
        // The bottom edge lies at 120 + 600 = 720, which gives page 0 the scrolling range that the
        // one-pixel key test needs.
        notas.Height = 600;  // reaches below the page: it scrolls
        TOldExtraItem frame;
        frame.Kind = TExtraItemKind::Frame;
        frame.X = 500;
        frame.Y = 10;
        frame.Width = 120;
        frame.Height = 80;
        frame.Text = "Otros";
        page.Items = {free, editor("ZONA", 101, 40, "Zona"), editor("CARGO", 101, 80, "Cargo"), notas, frame,
                      editor("BORRADO", 101, 300, "Borrado")};
        definition.Pages = {page, {}, {}};
        // The designer works on the fixture's definition itself, while the callback pushes a copy
        // into saved, so later edits can't alter what a test has recorded.
        designer = std::make_unique<TZQ7MANTXF>(nullptr, definition,
                                                [this](const TOldExtraDefinition& d) { saved.push_back(d); });
        // Every message is counted and gets the current answer, mrNo unless the test changes it
        // beforehand.
        MessageBoxHandler = [this](const std::string&, uint8_t, uint16_t, int, const std::string&) {
            ++questions;
            return answer;
        };
    }
    void TearDown() override {
        designer.reset();
        // The handler captures this fixture, so it must be gone before the fixture is destroyed or
        // a later message would call into a dead object.
        MessageBoxHandler = nullptr;
    }
    // Searches the direct children of one page only, so the same field name can be checked as
    // absent from one page and present on another. Fetch the control again after a deletion, a
    // move or a change of kind, because the old pointer may no longer be valid.
    TControl* named(int Page, const std::string& Name) {
        TScrollBox* box = designer->ScrollBox[Page];
        for (int i = 0; i < box->ControlCount(); ++i)
            if (box->Controls(i)->Name() == Name) return box->Controls(i);
        return nullptr;
    }
    // Labels are found by the caption shown, so a test that alters a caption must search for the
    // new text.
    TLabel* label(int Page, const std::string& Caption) {
        TScrollBox* box = designer->ScrollBox[Page];
        for (int i = 0; i < box->ControlCount(); ++i)
            if (auto* l = dynamic_cast<TLabel*>(box->Controls(i)); l && l->Caption() == Caption) return l;
        return nullptr;
    }
    // Returns a pointer into the page's Items vector; adding or erasing an item can invalidate it,
    // so tests look the item up again after such a step.
    TOldExtraItem* item(int Page, const std::string& Field) {
        for (auto& i : definition.Pages[Page].Items)
            if (i.Field == Field) return &i;
        return nullptr;
    }
    TOldExtraDefinition definition;
    std::unique_ptr<TZQ7MANTXF> designer;
    std::vector<TOldExtraDefinition> saved;
    int questions = 0;
    int answer = mrNo;
};

TEST_F(ExtraFieldDesigner, ItemsAreBoundToTheirDesignCopies) {
    TControl* zona = named(0, "CAMP_AFEGIT_ZONA");
    ASSERT_NE(zona, nullptr);
    EXPECT_EQ(designer->LabelOf(zona), label(0, "Zona"));
    EXPECT_EQ(designer->LabelOf(named(0, "CAMP_AFEGIT_NOTAS")), label(0, "Notas"));
    EXPECT_TRUE(dynamic_cast<TZQ7Edit*>(zona)->ReadOnly());
    // A field the file does not have gets no copy and is not written again.
    EXPECT_EQ(named(0, "CAMP_AFEGIT_BORRADO"), nullptr);
    // Creating the design copies sets this flag, and here it records that the item got none. The
    // item itself stays in the definition.
    EXPECT_FALSE(item(0, "BORRADO")->HasControl);
    EXPECT_FALSE(designer->Modified());
}

TEST_F(ExtraFieldDesigner, BandsEitherWayPickFieldsWithTheirLabels) {
    TScrollBox* box = designer->ScrollBox[0];
    // The order matters in the comparison: items in page order, each field directly followed by
    // its label.
    const std::vector<TControl*> expected = {named(0, "CAMP_AFEGIT_ZONA"), label(0, "Zona"),
                                             named(0, "CAMP_AFEGIT_CARGO"), label(0, "Cargo")};
    // All three bands cover x 5 to 150 and y 30 to 100, starting from different corners. ZONA at y
    // 40 and CARGO at y 80 fall inside with their labels at x 13; NOTAS starts at y 120 and stays
    // out.
    const struct {
        int x0, y0, x1, y1;
    } bands[] = {{5, 30, 150, 100}, {150, 100, 5, 30}, {150, 30, 5, 100}};
    for (const auto& b : bands) {
        designer->BoxMouseDown(box, mbLeft, 0, b.x0, b.y0);
        designer->BoxMouseMove(b.x1, b.y1);
        designer->BoxMouseUp(box, mbLeft);
        EXPECT_EQ(designer->SelectedControls(), expected) << b.x0 << "," << b.y0;
        // Four controls are selected, but these flags count just one kind, which leaves two.
        EXPECT_EQ(designer->SelectedControlCount(true, false), 2);
    }
    // A press on the free page clears the selection.
    designer->BoxMouseDown(box, mbLeft, 0, 700, 400);
    designer->BoxMouseUp(box, mbLeft);
    EXPECT_TRUE(designer->SelectedControls().empty());
}

TEST_F(ExtraFieldDesigner, DeletingALabelAloneKeepsItsField) {
    designer->SelectControl(label(0, "Zona"));
    designer->DeleteSelection();
    EXPECT_EQ(label(0, "Zona"), nullptr);
    ASSERT_NE(named(0, "CAMP_AFEGIT_ZONA"), nullptr);
    const TOldExtraItem* zona = item(0, "ZONA");
    ASSERT_NE(zona, nullptr);
    // -999 in both coordinates marks an item whose label was removed; the field keeps its own
    // place.
    EXPECT_EQ(std::vector<int>({zona->LabelX, zona->LabelY}), std::vector<int>({-999, -999}));
    // The field with its label goes whole.
    designer->SelectControl(named(0, "CAMP_AFEGIT_CARGO"));
    designer->SelectControl(label(0, "Cargo"));
    designer->DeleteSelection();
    EXPECT_EQ(named(0, "CAMP_AFEGIT_CARGO"), nullptr);
    EXPECT_EQ(label(0, "Cargo"), nullptr);
    EXPECT_EQ(item(0, "CARGO"), nullptr);
    EXPECT_TRUE(designer->SelectedControls().empty());
}

TEST_F(ExtraFieldDesigner, RowsDroppedOnAnotherPageMoveAPlacedField) {
    designer->ShowPage(1);
    // The three rows land on the same point, and each becomes an item of page 1 in the order
    // given.
    designer->DropRows(designer->ScrollBox[1], {{0, "Texto"}, {1, "Marco"}, {2, "ZONA"}}, {30, 50});
    const auto& items = definition.Pages[1].Items;
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(std::vector<int>({items[0].X, items[0].Y}), std::vector<int>({30, 50}));
    EXPECT_EQ(std::vector<int>({items[1].X, items[1].Y, items[1].Width, items[1].Height}),
              std::vector<int>({30, 50, 65, 65}));
    // For a field the drop point is the label's place: the edit goes 88 to the right and 2 up, so
    // (30, 50) gives (118, 48). These are the same distances the fixture's editors have, 101 - 13
    // and 2.
    EXPECT_EQ(std::vector<int>({items[2].X, items[2].Y, items[2].LabelX, items[2].LabelY}),
              std::vector<int>({118, 48, 30, 50}));
    EXPECT_EQ(items[2].LabelText, "Zona");
    // Page 1 lost the field and its copies.
    EXPECT_EQ(item(0, "ZONA"), nullptr);
    EXPECT_EQ(named(0, "CAMP_AFEGIT_ZONA"), nullptr);
    EXPECT_EQ(label(0, "Zona"), nullptr);
    TControl* zona = named(1, "CAMP_AFEGIT_ZONA");
    ASSERT_NE(zona, nullptr);
    // The width follows from ZONA's length of 2 characters: 2 * 8 + 7 = 23.
    EXPECT_EQ(std::vector<int>({zona->Left(), zona->Top(), zona->Width()}), std::vector<int>({118, 48, 23}));
    // The new field is selected, its label the reference.
    EXPECT_EQ(designer->SelectedControls(), (std::vector<TControl*>{designer->LabelOf(zona), zona}));
    EXPECT_TRUE(designer->Modified());
}

TEST_F(ExtraFieldDesigner, LiningUpFollowsTheFirstOfEachKind) {
    TControl* zona = named(0, "CAMP_AFEGIT_ZONA");
    TControl* cargo = named(0, "CAMP_AFEGIT_CARGO");
    cargo->SetLeft(150);
    label(0, "Cargo")->SetLeft(40);
    // The list type is spelled out because TControl* and TLabel* elements together give no common
    // type to deduce. Selection order decides the references: ZONA leads the edits and its label
    // leads the labels.
    for (TControl* c : std::initializer_list<TControl*>{zona, label(0, "Zona"), cargo, label(0, "Cargo")})
        designer->SelectControl(c);
    designer->AlignSelection(true);
    EXPECT_EQ(cargo->Left(), 101);
    EXPECT_EQ(label(0, "Cargo")->Left(), 13);
    EXPECT_EQ(item(0, "CARGO")->X, 101);
    EXPECT_EQ(item(0, "CARGO")->LabelX, 13);
    // false lines up the tops: CARGO moves from y 80 to ZONA's 40, and its label from 82 to 42.
    designer->AlignSelection(false);
    EXPECT_EQ(item(0, "CARGO")->Y, 40);
    EXPECT_EQ(item(0, "CARGO")->LabelY, 42);
}

TEST_F(ExtraFieldDesigner, PagesByKeysAndScrollingByOnePixel) {
    uint16_t key = VK_NEXT;
    // The key is passed by reference and comes back as 0 once handled, so it has to be loaded
    // again before each further press.
    designer->HostKeyDown(key, ssCtrl);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(designer->CurrentScrollBox(), designer->ScrollBox[1]);
    key = VK_NEXT;
    designer->HostKeyDown(key, ssCtrl);
    key = VK_NEXT;
    designer->HostKeyDown(key, ssCtrl);  // past the last: the disabled tab is passed
    EXPECT_EQ(designer->CurrentScrollBox(), designer->ScrollBox[0]);
    key = VK_DOWN;
    designer->HostKeyDown(key, 0);
    EXPECT_EQ(designer->ScrollBox[0]->VertPosition(), 1);
    // A stored place adds the scroll position.
    TControl* zona = named(0, "CAMP_AFEGIT_ZONA");
    EXPECT_EQ(zona->Top(), 39);
    // The control now sits at 39 with the page scrolled by 1, so 39 + 1 stores 40. Without the
    // addition, storing on a scrolled page would shift items upwards.
    designer->StoreControlBounds(zona);
    EXPECT_EQ(item(0, "ZONA")->Y, 40);
    key = 'A';
    designer->HostKeyDown(key, 0);
    EXPECT_EQ(key, 0);  // letters do nothing, and go no further
}

TEST_F(ExtraFieldDesigner, SalAsksBeforeDroppingChangesAndOkStores) {
    // -1 means that neither leaving nor storing has happened yet; 0 stands for leaving without
    // storing and 1 for stored.
    EXPECT_EQ(designer->Result(), -1);
    designer->ClickSAL();
    EXPECT_EQ(questions, 0);
    EXPECT_EQ(designer->Result(), 0);
    // Storing bounds marks the definition as changed even though the control hasn't moved, which
    // is enough to make SAL ask.
    designer->StoreControlBounds(named(0, "CAMP_AFEGIT_ZONA"));
    designer->ClickSAL();
    EXPECT_EQ(questions, 1);
    EXPECT_TRUE(saved.empty());
    EXPECT_EQ(designer->Result(), 0);
    answer = mrYes;
    designer->StoreControlBounds(named(0, "CAMP_AFEGIT_ZONA"));
    designer->ClickSAL();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(designer->Result(), 1);
    // All six items reach the callback, BORRADO included, although it has no control.
    EXPECT_EQ(saved[0].Pages[0].Items.size(), 6u);
}

}  // namespace

namespace {

// Fills the field dialog's value grid once it shows, then presses a button.
void AnswerFieldDialog(const std::vector<std::pair<std::string, std::string>>& Rows, const std::string& Button,
                       std::vector<std::string>* Messages = nullptr) {
    // The lambda copies the rows and the button name, because this function has returned long
    // before the timer fires inside the dialog's own event loop.
    QTimer::singleShot(50, [=] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* form = dynamic_cast<TCustomForm*>(ControlOfWidget(w));
            if (!form || !form->Visible()) continue;
            // The value grid identifies the dialog, so other visible forms are passed over.
            auto* grid = dynamic_cast<TZQ7SGrid*>(form->FindComponent("Valors"));
            if (!grid) continue;
            // One row more than the data, since row 0 is the heading; column 0 takes the stored
            // value and column 1 the text shown.
            grid->SetRowCount(static_cast<int>(Rows.size()) + 1);
            for (size_t r = 0; r < Rows.size(); ++r) {
                grid->SetCells(0, static_cast<int>(r) + 1, Rows[r].first);
                grid->SetCells(1, static_cast<int>(r) + 1, Rows[r].second);
            }
            dynamic_cast<TZQ7BotoKv*>(form->FindComponent(Button))->PerformClick();
            // A refused OK leaves the dialog open: SAL then.
            if (form->ModalResult == mrNone)
                dynamic_cast<TZQ7BotoKv*>(form->FindComponent("Cancelar"))->PerformClick();
            return;
        }
    });
}

}  // namespace

TEST_F(ExtraFieldDesigner, AValueListTurnsTheFieldIntoADropDown) {
    // This must come before EditFieldProperties, which blocks until the armed timer has closed the
    // dialog.
    AnswerFieldDialog({{"A", "Alta"}, {"B", "Baja"}}, "Aceptar");
    designer->EditFieldProperties(0, 1);  // ZONA
    // Each pair is value, \x01, text, with \x02 before, between and after the pairs. The literals
    // are split because a hex escape takes in every hex digit that follows: "\x02A" would be the
    // single character 0x2A.
    const std::string list = "\x02" "A\x01" "Alta\x02" "B\x01" "Baja\x02";
    EXPECT_EQ(item(0, "ZONA")->Values, list);
    auto* combo = dynamic_cast<TZQ7ComboBox*>(named(0, "CAMP_AFEGIT_ZONA"));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->Items(), (std::vector<std::string>{"Alta", "Baja"}));
    // Scroll bar width, plus 8 for each character of the longest text (4 in both Alta and Baja),
    // plus 10.
    EXPECT_EQ(combo->Width(), QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 8 * 4 + 10);
    EXPECT_EQ(std::vector<int>({combo->Left(), combo->Top()}), std::vector<int>({101, 40}));
    // The field's control was replaced by one of another class, so the label has to point at the
    // new one.
    EXPECT_EQ(designer->LabelOf(combo)->FocusControl, combo);
    EXPECT_TRUE(designer->Modified());
    // An emptied list gives the plain edit back.
    AnswerFieldDialog({{"", ""}}, "Aceptar");
    designer->EditFieldProperties(0, 1);
    EXPECT_EQ(item(0, "ZONA")->Values, "");
    EXPECT_NE(dynamic_cast<TZQ7Edit*>(named(0, "CAMP_AFEGIT_ZONA")), nullptr);
}

TEST_F(ExtraFieldDesigner, FieldDialogRefusesBlankValuesTwice) {
    // Both rows have a text but no value. OK is refused, the helper then presses Cancelar, and the
    // field must come out untouched.
    AnswerFieldDialog({{"", "Uno"}, {"", "Dos"}}, "Aceptar");
    designer->EditFieldProperties(0, 1);
    EXPECT_EQ(questions, 1);  // message 396, and the dialog stayed open
    EXPECT_EQ(item(0, "ZONA")->Values, "");
    EXPECT_FALSE(designer->Modified());
    EXPECT_NE(dynamic_cast<TZQ7Edit*>(named(0, "CAMP_AFEGIT_ZONA")), nullptr);
}

TEST_F(ExtraFieldDesigner, MemoResizedSnapsToItsFontsLines) {
    auto* memo = dynamic_cast<TZQ7Memo*>(named(0, "CAMP_AFEGIT_NOTAS"));
    ASSERT_NE(memo, nullptr);
    // Measured from the editor's actual font, since the line height differs between systems.
    const int line = QFontMetrics(memo->Editor()->font()).height();
    // Heights are given in tenths of a line: 2.6 lines round to 3 and 2.4 to 2, while 0.3 is
    // raised to the minimum of 1.
    const struct {
        int tenths, lines;
    } cases[] = {{26, 3}, {24, 2}, {20, 2}, {3, 1}};
    for (const auto& k : cases) {
        // The 8 is the part of the height outside the text lines. With a line of 15, 26 tenths
        // give 8 + 39 = 47, which snaps to 8 + 45 = 53.
        memo->SetHeight(8 + line * k.tenths / 10);
        designer->SnapMemoHeight(memo);
        EXPECT_EQ(memo->Height(), 8 + line * k.lines) << k.tenths;
    }
}

namespace {

// INI and FIN of a property dialog: entering the text turns INI into its
// cancel face (FIN on); INI gives back the text it had on entering; FIN ends
// the editing (FIN off) and OK takes the focus; outside the text INI goes
// back into it.
TEST_F(ExtraFieldDesigner, PropertyDialogIniAndFinFollowTheTextsEditing) {
    // Every default is the opposite of the expected value, so the checks fail if the timer never
    // finds the dialog. Results are gathered here and checked after the dialog has closed.
    struct Seen {
        bool finWhileEditing = false;
        std::string afterIni;
        bool finAfterFin = true, okFocused = false, textFocusedAfterIni = false;
    } seen;
    QTimer::singleShot(50, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* form = dynamic_cast<TCustomForm*>(ControlOfWidget(w));
            if (!form || !form->Visible()) continue;
            auto* texto = dynamic_cast<TZQ7Edit*>(form->FindComponent("Texto"));
            auto* ini = dynamic_cast<TZQ7BotoBase*>(form->FindComponent("ZQ7BotoINI"));
            auto* fin = dynamic_cast<TZQ7BotoBase*>(form->FindComponent("ZQ7BotoFIN"));
            auto* ok = dynamic_cast<TZQ7BotoKv*>(form->FindComponent("Aceptar"));
            if (!texto || !ini || !fin || !ok) continue;
            // Focus reaches a control only in the active window, and the editing state follows the
            // focus.
            QApplication::setActiveWindow(w);
            texto->SetFocus();
            // Lets pending focus events run before the buttons' states are read.
            Application->ProcessMessages();
            seen.finWhileEditing = fin->Enabled();
            texto->SetText("Otra cosa");
            ini->PerformClick();
            seen.afterIni = texto->Text();
            texto->SetText("Cargo nuevo");
            fin->PerformClick();
            Application->ProcessMessages();
            seen.finAfterFin = fin->Enabled();
            seen.okFocused = ok->Focused();
            ini->PerformClick();
            Application->ProcessMessages();
            seen.textFocusedAfterIni = texto->Focused();
            // Comes last, as OK closes the dialog and lets EditFieldProperties return.
            ok->PerformClick();
            return;
        }
    });
    designer->EditFieldProperties(0, 2);  // CARGO
    EXPECT_TRUE(seen.finWhileEditing);
    EXPECT_EQ(seen.afterIni, "Cargo");
    EXPECT_FALSE(seen.finAfterFin);
    EXPECT_TRUE(seen.okFocused);
    EXPECT_TRUE(seen.textFocusedAfterIni);
    // The text confirmed with FIN survives going back in through INI and reaches the item as its
    // label.
    EXPECT_EQ(item(0, "CARGO")->LabelText, "Cargo nuevo");
}

}  // namespace
