/*
 * Covers the grid's editing rules from the keyboard: blank rows, appending, inserting and
 * deleting, entry order, selection, sorting and the text shown for numbers and dates. A typical
 * test fills rows from "a|b|c" strings, puts the focus on a cell, sends keys and compares the rows
 * read back, the current cell and the log of handler calls. Keys go to whichever widget has the
 * focus, so the same helpers work in the grid and in its cell editor. The sorting tests add cell
 * types, without which a column is not sorted.
 */
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7SGRID.h"
#include "core/ZQ7VGLOB.h"
#include "platform/ui/windows/Forms.h"

namespace {

// A form with an editable grid of three data columns (column 0 fixed) and
// one hidden column, and a button after it in tab order.
class GridForm : public ::testing::Test {
protected:
    // Column 0 is fixed, columns 1 to 3 are visible and the hidden one is column 4. The insert
    // handler logs each request and agrees to it, so an "insert" in the log means that the grid
    // asked for a new row.
    void SetUp() override {
        Application->Initialize();
        ZQ7GLOB->ProgramName.clear();
        form = new TForm(nullptr);
        form->SetBounds(0, 0, 420, 260);
        grid = new TZQ7SGrid(form);
        grid->SetParent(form);
        grid->SetBounds(5, 5, 400, 200);
        grid->SetColCount(4);
        grid->ColumnesNoVisibles = 1;
        grid->Escritura = true;
        grid->OnInserta = [this](TObject*) {
            log.push_back("insert");
            return true;
        };
        other = new TZQ7BotoKv(form);
        other->SetParent(form);
        other->SetBounds(5, 210, 34, 34);
    }
    void TearDown() override { delete form; }
    // Rows given as "a|b|c|hidden"; row 0 is the title row.
    void fill(const std::vector<std::string>& rows) {
        // One row more than the data, for the title in row 0. A row written "||" has three parts
        // and clears columns 1 to 3 only, so a test that fills twice keeps older text in hidden
        // column 4; "a|1||" has four and sets that one too.
        grid->SetRowCount(static_cast<int>(rows.size()) + 1);
        for (size_t r = 0; r < rows.size(); ++r) {
            std::string s = rows[r] + "|";
            int c = 1;
            for (size_t p = 0, q; (q = s.find('|', p)) != std::string::npos; p = q + 1)
                grid->SetCells(c++, static_cast<int>(r) + 1, s.substr(p, q - p));
        }
    }
    // Reads columns 1 to 4, the hidden one included, so an empty row comes back as "|||" however
    // it was written in fill.
    std::string row(int r) const {
        std::string s;
        for (int c = 1; c <= 4; ++c) s += (c > 1 ? "|" : "") + grid->Cells(c, r);
        return s;
    }
    std::vector<std::string> rows() const {
        std::vector<std::string> v;
        for (int r = 1; r < grid->RowCount(); ++r) v.push_back(row(r));
        return v;
    }
    // Shows the form, gives the grid the focus and only then moves. Entering the grid can add or
    // log things by itself, so the log is cleared last and a test starts with an empty one.
    void focusAt(int col, int r) {
        form->Show();
        QApplication::setActiveWindow(form->Handle());
        // Entering an empty grid may already have put the focus in its editor.
        if (!grid->Focused() && !(grid->InplaceEditor() && grid->InplaceEditor()->Focused())) grid->SetFocus();
        Application->ProcessMessages();
        grid->MoveTo(col, r);
        log.clear();
    }
    // Keys go where the focus is: the grid, or its cell editor when one is open.
    QWidget* target() const {
        // With nothing focused the grid's own window is used, so a key always has a receiver.
        QWidget* w = QApplication::focusWidget();
        return w ? w : grid->Handle();
    }
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(target(), k, mods);
        Application->ProcessMessages();
    }
    void type(const std::string& text) {
        // The target is looked up again for each character: the first one typed can open the cell
        // editor, and the rest must go there. A "\r" is sent as the Return key, so "42\r" types
        // and confirms.
        for (char ch : text) {
            if (ch == '\r') key(Qt::Key_Return);
            else QTest::keyClicks(target(), QString(QChar(ch)));
        }
        Application->ProcessMessages();
    }
    TForm* form = nullptr;
    TZQ7SGrid* grid = nullptr;
    TZQ7BotoKv* other = nullptr;
    std::vector<std::string> log;
};

// ---- Blank rows ---------------------------------------------------------------

TEST_F(GridForm, DownFromABlankMiddleRowRemovesIt) {
    fill({"a|1||h1", "||", "c|3||h3"});
    focusAt(1, 2);
    key(Qt::Key_Down);
    EXPECT_EQ(rows(), (std::vector<std::string>{"a|1||h1", "c|3||h3"}));
    // Row 3 has become row 2 after the removal, so the grid stands on "c", the row that Down was
    // aiming for.
    EXPECT_EQ(grid->Row(), 2);
}

TEST_F(GridForm, BlankRowsStayWhenTheGridAllowsThem) {
    // Set before the rows are filled. The count of 4 below is the title and three data rows, the
    // blank one among them.
    grid->PermetEnBlanc = true;
    fill({"a|1||", "||", "c|3||"});
    focusAt(1, 2);
    key(Qt::Key_Down);
    EXPECT_EQ(grid->RowCount(), 4);
    EXPECT_EQ(grid->Row(), 3);
}

TEST_F(GridForm, LeavingTheGridWithABlankCurrentRowDeletesIt) {
    fill({"a|1||", "b|2||", "||"});
    focusAt(1, 3);
    other->SetFocus();
    Application->ProcessMessages();
    EXPECT_EQ(rows(), (std::vector<std::string>{"a|1||", "b|2||"}));
}

// Shift on a blank last row: a key that moves leaves the row behind and it
// goes; a capital letter or a shifted sign is typed into it.
TEST_F(GridForm, ShiftOnABlankLastRowTypesCharactersAndDropsTheRowOnMoves) {
    struct Case {
        char ch;              // typed with Shift; 0: Shift+Up
        int rows;             // data rows left
        const char* editor;   // the cell editor's text, nullptr: no editor open
    };
    const Case cases[] = {{'A', 3, "A"}, {'Z', 3, "Z"}, {0, 2, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ch);
        // The rows are filled again in each round, because the round with Shift+Up removes the
        // blank one.
        fill({"a|1||", "b|2||", "||"});
        focusAt(1, 3);
        if (c.ch) {
            QTest::keyClick(target(), c.ch, Qt::ShiftModifier);
            Application->ProcessMessages();
        } else {
            key(Qt::Key_Up, Qt::ShiftModifier);
        }
        EXPECT_EQ(grid->RowCount() - 1, c.rows);
        auto* editor = grid->InplaceEditor();
        if (c.editor) {
            // Stops the test here when there is no editor, since the next lines use the pointer.
            ASSERT_TRUE(editor && editor->Visible());
            EXPECT_EQ(editor->Text(), c.editor);
            EXPECT_EQ(grid->Row(), 3);
            // Closes the editor, so that the next round starts from the grid again.
            key(Qt::Key_Escape);
        } else {
            EXPECT_TRUE(!editor || !editor->Visible());
        }
    }
}

TEST_F(GridForm, ClickingAnotherRowRemovesTheBlankRowLeftBehind) {
    fill({"a|1||", "||", "c|3||"});
    focusAt(1, 2);
    ASSERT_TRUE(grid->MoveTo(1, 3));
    EXPECT_EQ(rows(), (std::vector<std::string>{"a|1||", "c|3||"}));
    // The row asked for was 3, but the current one is now 2; checking its contents shows that the
    // move followed the data and not the number.
    EXPECT_EQ(row(grid->Row()), "c|3||");
}

TEST_F(GridForm, RowIsBlankOnlyWhenEveryVisibleCellAndTheEditorAreEmpty) {
    // Spaces alone count as empty, and the text in column 4 is ignored because that column is
    // hidden.
    fill({"  | ||hidden only"});
    EXPECT_TRUE(grid->IsRowBlank(1));   // hidden columns do not count
    focusAt(2, 1);
    type("7");
    EXPECT_TRUE(grid->EditorVisible());
    EXPECT_FALSE(grid->IsRowBlank(1));   // what is being typed counts
}

// ---- Appending on Down --------------------------------------------------------

TEST_F(GridForm, DownOnAFilledLastRowAppendsARowAndOpensTheEditor) {
    fill({"a|1||", "b|2||"});
    // Starts in the last visible column to show that the new row is entered at column 1, not in
    // the column left behind.
    focusAt(3, 2);
    key(Qt::Key_Down);
    EXPECT_EQ(grid->RowCount(), 4);
    EXPECT_EQ(grid->Row(), 3);
    EXPECT_EQ(grid->Col(), 1);
    EXPECT_TRUE(grid->EditorVisible());
    EXPECT_EQ(log, (std::vector<std::string>{"insert"}));
}

struct AppendCase {
    // Also becomes the last part of the test's name.
    const char* name;
    // Each case breaks one rule and leaves the others met, so a failure points to the rule that
    // was ignored.
    bool creixer, escritura, blankLast, lineValid;
};
class DownOnLastRow : public GridForm, public ::testing::WithParamInterface<AppendCase> {};
TEST_P(DownOnLastRow, AppendsNothingWhenARuleForbidsIt) {
    const AppendCase& c = GetParam();
    grid->PermetCreixer = c.creixer;
    grid->Escritura = c.escritura;
    grid->PermetEnBlanc = c.blankLast;   // keeps the blank last row of the fixture
    grid->OnValidaLinea = [&](TObject*, uint16_t&, bool) { return c.lineValid; };
    fill({"a|1||", c.blankLast ? "||" : "b|2||"});
    // Blank rows are allowed only while the grid is being filled; the rule under test needs them
    // forbidden again before Down is pressed.
    if (c.blankLast) grid->PermetEnBlanc = false;
    focusAt(1, 2);
    key(Qt::Key_Down);
    EXPECT_EQ(grid->RowCount(), 3);
    EXPECT_TRUE(log.empty());
}
INSTANTIATE_TEST_SUITE_P(Rules, DownOnLastRow,
                         ::testing::Values(AppendCase{"NotGrowing", false, true, false, true},
                                           AppendCase{"ReadOnly", true, false, false, true},
                                           AppendCase{"BlankLastRow", true, true, true, true},
                                           AppendCase{"LineRefused", true, true, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GridForm, WheelStepDownOnTheLastRowAppendsLikeDown) {
    fill({"a|1||", "b|2||"});
    focusAt(1, 1);
    // The first step only moves from row 1 to row 2; the second finds no row below and appends
    // one, as the Down key does.
    grid->WheelStep(false, 0);
    EXPECT_EQ(grid->Row(), 2);
    grid->WheelStep(false, 0);
    EXPECT_EQ(grid->RowCount(), 4);
    EXPECT_EQ(log, (std::vector<std::string>{"insert"}));
    // The appended row opened its editor, which is closed here so that the Alt step is tried on
    // the grid itself.
    grid->CloseEditor();
    grid->WheelStep(true, ssAlt);   // Alt: the wheel does nothing
    EXPECT_EQ(grid->Row(), 3);
}

TEST_F(GridForm, ExitFiresOncePerExitEvenWhenItRemovesABlankRow) {
    int exits = 0;
    // Deleting the blank row happens during the exit and must not fire it a second time. Coming
    // back and leaving again brings the total to 2, so the event is not lost afterwards either.
    grid->OnExit = [&](TObject*) { ++exits; };
    fill({"a|1||", "||"});
    focusAt(1, 2);
    other->SetFocus();
    Application->ProcessMessages();
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(grid->RowCount(), 2);
    grid->SetFocus();
    Application->ProcessMessages();
    other->SetFocus();
    Application->ProcessMessages();
    EXPECT_EQ(exits, 2);
}

TEST_F(GridForm, EscClosesTheEditorFirstAndThenTheWindow) {
    fill({"a|1||"});
    focusAt(2, 1);
    type("9");
    key(Qt::Key_Escape);
    EXPECT_FALSE(grid->EditorVisible());
    EXPECT_EQ(grid->Cells(2, 1), "9");   // the editor's value is kept
    EXPECT_TRUE(form->Visible());
    // The form closes only with the second Esc, when no editor is open to take the key.
    key(Qt::Key_Escape);
    EXPECT_FALSE(form->Visible());
}

// ---- Insertion and deletion ------------------------------------------------------

TEST_F(GridForm, CtrlInsertPutsABlankRowAtTheCurrentRowWithItsHiddenColumnsMoving) {
    // The new row gets "0" in this column, while the marks of the other rows move down with them:
    // "b" keeps its 0 and "c" its 1.
    grid->MarkColumn = 4;
    fill({"a|1||1", "b|2||0", "c|3||1"});
    focusAt(2, 2);
    key(Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(rows(), (std::vector<std::string>{"a|1||1", "|||0", "b|2||0", "c|3||1"}));
    EXPECT_EQ(grid->Row(), 2);
    EXPECT_EQ(grid->Col(), 1);
    EXPECT_TRUE(grid->EditorVisible());
    EXPECT_EQ(log, (std::vector<std::string>{"insert"}));
}

TEST_F(GridForm, CtrlInsertInAGridThatMayNotGrowKeepsItsRowCount) {
    grid->PermetCreixer = false;
    fill({"a|1||", "b|2||", "c|3||"});
    focusAt(1, 2);
    key(Qt::Key_Insert, Qt::ControlModifier);
    // The row count is kept by dropping the last row, so "c" is lost when the blank one goes in at
    // row 2.
    EXPECT_EQ(rows(), (std::vector<std::string>{"a|1||", "|||", "b|2||"}));
}

TEST_F(GridForm, CtrlInsertOnABlankRowInsertsNothing) {
    fill({"a|1||", "||"});
    focusAt(1, 2);
    key(Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(grid->RowCount(), 3);
}

TEST_F(GridForm, CtrlDeleteRemovesTheCurrentRowAndItsHiddenCells) {
    std::vector<int> asked;
    grid->OnEsborra = [&](TObject*) {
        // The handler gets no row number: it reads the current row, so the grid has to stand on
        // the row it asks about.
        asked.push_back(grid->Row());
        return true;
    };
    int after = 0;
    // Counts the calls and returns true each time, as the counter is already above 0 when it is
    // compared.
    grid->OnDEspresEsborra = [&](TObject*) { return ++after > 0; };
    fill({"a|1||h1", "b|2||h2", "c|3||h3"});
    focusAt(2, 2);
    key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(rows(), (std::vector<std::string>{"a|1||h1", "c|3||h3"}));
    EXPECT_EQ(asked, (std::vector<int>{2}));
    EXPECT_EQ(after, 1);
    EXPECT_EQ(grid->Col(), 1);
}

TEST_F(GridForm, RefusingOneOfThreeSelectedRowsDeletesNoneAfterAskingEach) {
    grid->SelectionColumn = 4;
    fill({"a|1||0", "b|2||0", "c|3||0", "d|4||0"});
    // Marks rows 1 to 3 in column 4, where a selected row holds "1" and an unselected one "0".
    for (int r = 1; r <= 3; ++r) grid->SetRowSelected(r, true, false);
    std::vector<int> asked;
    grid->OnEsborra = [&](TObject*) {
        asked.push_back(grid->Row());
        return grid->Row() != 2;
    };
    focusAt(1, 1);
    grid->RowSelect = true;
    key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(grid->RowCount(), 5);
    // The refusal of row 2 does not stop the questions: row 3 is asked as well, and only then is
    // the deletion given up. Row 2 still ends in "1" below, so the selection survives too.
    EXPECT_EQ(asked, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(row(2), "b|2||1");
}

TEST_F(GridForm, CtrlDeleteInAGridThatMayNotGrowKeepsItsRowCount) {
    grid->PermetCreixer = false;
    fill({"a|1||", "b|2||", "c|3||"});
    focusAt(1, 1);
    key(Qt::Key_Delete, Qt::ControlModifier);
    // Deleting makes up the count with a blank row at the end, the reverse of inserting, which
    // drops the last row.
    EXPECT_EQ(rows(), (std::vector<std::string>{"b|2||", "c|3||", "|||"}));
}

TEST_F(GridForm, PlainDeleteOpensTheEditorEmptyAndLeavesTheRows) {
    fill({"a|1||", "b|2||"});
    focusAt(2, 1);
    key(Qt::Key_Delete);
    EXPECT_TRUE(grid->EditorVisible());
    // Delete clears the text in the editor, not the cell; the cell becomes empty only when Return
    // stores the value.
    EXPECT_EQ(grid->EditorText(), "");
    EXPECT_EQ(grid->RowCount(), 3);
    key(Qt::Key_Return);
    EXPECT_EQ(row(1), "a|||");
}

TEST_F(GridForm, DeleteRowsNeverGoesBelowOneDataRow) {
    fill({"a|1||x"});
    // The only data row is emptied, hidden column included, instead of removed, and the call still
    // reports success.
    EXPECT_TRUE(grid->DeleteRows(1, 1));
    EXPECT_EQ(grid->RowCount(), 2);
    EXPECT_EQ(row(1), "|||");
}

// ---- Typing and automatic movement -------------------------------------------------

// ---- Refreshing the current column ------------------------------------------------

// The column steps aside and back after a cell is written: the owner sees the
// cell become current again (OnEntraLinea), as on any cell change.
struct WriteBackCase {
    const char* name;
    int col;
    bool byEnter;   // else the focus goes to another control
    // The cells made current after the value is written, in order, as "column,row".
    std::vector<std::string> entered;
};
class WriteBack : public GridForm, public ::testing::WithParamInterface<WriteBackCase> {};
TEST_P(WriteBack, WritingTheCellRunsTheCellRulesOnANeighbourAndBack) {
    const WriteBackCase& c = GetParam();
    // Without automatic movement the cell stays current after Enter, so the moves logged are just
    // the step aside and back.
    grid->AutoPos = apNo;
    fill({"a|1|x|", "b|2|y|"});
    focusAt(c.col, 1);
    // Set after focusAt, so that entering the grid is not logged along with the write.
    grid->OnEntraLinea = [this](TObject*, int col, int r) {
        log.push_back(std::to_string(col) + "," + std::to_string(r));
    };
    type("42");
    if (c.byEnter) key(Qt::Key_Return);
    else {
        other->SetFocus();
        Application->ProcessMessages();
    }
    EXPECT_EQ(grid->Cells(c.col, 1), "42");
    EXPECT_FALSE(grid->EditorVisible());
    EXPECT_EQ(log, c.entered);
    EXPECT_EQ(grid->Col(), c.col);
    EXPECT_EQ(grid->Row(), 1);
}
// The step goes to the column on the right, except from column 3, which has no visible one to its
// right and steps left to 2.
INSTANTIATE_TEST_SUITE_P(
    Cells, WriteBack,
    ::testing::Values(WriteBackCase{"EnterStepsRight", 1, true, {"2,1", "1,1"}},
                      WriteBackCase{"LeavingStepsRight", 2, false, {"3,1", "2,1"}},
                      WriteBackCase{"LastColumnStepsLeft", 3, true, {"2,1", "3,1"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GridForm, DeletionAndUpOnTheFirstRowRefreshTheCurrentColumn) {
    fill({"a|1||", "b|2||", "c|3||"});
    focusAt(3, 2);
    grid->OnEntraLinea = [this](TObject*, int col, int r) {
        log.push_back(std::to_string(col) + "," + std::to_string(r));
    };
    key(Qt::Key_Delete, Qt::ControlModifier);
    // Deletion ends in column 1, and the grid reaches it by way of column 2, so that both cells
    // are reported even if the grid was in column 1 already.
    EXPECT_EQ(log, (std::vector<std::string>{"2,2", "1,2"}));
    EXPECT_EQ(grid->Col(), 1);
    grid->MoveTo(1, 1);
    log.clear();
    // There is no data row above, so Up leaves the position alone but still refreshes the cell by
    // the same step to the side.
    key(Qt::Key_Up);
    EXPECT_EQ(log, (std::vector<std::string>{"2,1", "1,1"}));
    EXPECT_EQ(grid->Row(), 1);
}

TEST_F(GridForm, EnterInAGridWithoutPreValidationStoresAndStays) {
    fill({"a|1||"});
    focusAt(2, 1);
    type("42\r");
    EXPECT_EQ(grid->Cells(2, 1), "42");
    EXPECT_EQ(grid->Col(), 2);
}

TEST_F(GridForm, ContinuingEntryMovesOnAndAppendsAfterTheLastCell) {
    // With a pre-validation handler that accepts every cell, Enter moves on by itself; in the test
    // before, without a handler, it stayed where it was.
    grid->OnPreValida = [](TObject*) { return true; };
    fill({"||"});
    focusAt(1, 1);
    type("x\r");
    EXPECT_EQ(grid->Col(), 2);
    type("5\r");
    type("z\r");
    EXPECT_EQ(row(1), "x|5|z|");
    EXPECT_EQ(grid->RowCount(), 3);
    // Enter in column 3 of the last row finds no further cell, so a row is asked for, added and
    // opened at column 1.
    EXPECT_EQ(grid->Row(), 2);
    EXPECT_EQ(grid->Col(), 1);
    EXPECT_TRUE(grid->EditorVisible());
    EXPECT_EQ(log, (std::vector<std::string>{"insert"}));
}

TEST_F(GridForm, RefusedCellsAreSkippedWhenMovingOn) {
    // Asked with the grid standing on the candidate cell. Refusing column 2 sends the entry from
    // column 1 straight to column 3.
    grid->OnPreValida = [this](TObject*) { return grid->Col() != 2; };
    fill({"||"});
    focusAt(1, 1);
    type("x\r");
    EXPECT_EQ(grid->Col(), 3);
}

TEST_F(GridForm, GuidedEntryVisitsOnlyTheCellsWaitingForAValue) {
    grid->AutoPos = apSgGuio;
    grid->OnPreValida = [](TObject*) { return true; };
    std::vector<bool> guided;
    grid->OnValidaLinea = [&](TObject*, uint16_t&, bool g) {
        guided.push_back(g);
        return true;
    };
    // A cell holding "_" waits for a value. The entry goes from (1, 1) to (3, 1) and then to (2,
    // 2), passing over "b", "c" and "d", which are already filled.
    fill({"_|b|_|", "c|_|d|"});
    focusAt(1, 1);
    type("1\r");
    EXPECT_EQ(grid->Row(), 1);
    EXPECT_EQ(grid->Col(), 3);
    type("3\r");
    EXPECT_EQ(grid->Row(), 2);
    EXPECT_EQ(grid->Col(), 2);
    type("2\r");
    // Nothing waits any more: plain entry again on a new row.
    EXPECT_EQ(grid->AutoPos, apContinuaAlFinal);
    EXPECT_EQ(rows(), (std::vector<std::string>{"1|b|3|", "c|2|d|", "|||"}));
    EXPECT_EQ(grid->Row(), 3);
    EXPECT_EQ(grid->Col(), 1);
    ASSERT_FALSE(guided.empty());
    // The last argument of OnValidaLinea tells the owner that the row is left during guided entry.
    EXPECT_TRUE(guided.front());
}

TEST_F(GridForm, GuidedEntryStopsWhereTheLineIsRefused) {
    grid->AutoPos = apSgGuio;
    grid->OnPreValida = [](TObject*) { return true; };
    grid->OnValidaLinea = [](TObject*, uint16_t&, bool) { return false; };
    fill({"_|b|c|", "_|e|f|"});
    focusAt(1, 1);
    type("1\r");
    // Row 1 has nothing left to fill, yet its refusal keeps the grid from going on to the "_" in
    // row 2, and the guided mode stays on for another try.
    EXPECT_EQ(grid->Row(), 1);
    EXPECT_EQ(grid->AutoPos, apSgGuio);
}

// ---- Read-only list with a selection column ---------------------------------------

TEST_F(GridForm, ReadOnlyListSelectsWithShiftAndUnselectsWithCtrlSpace) {
    grid->Escritura = false;
    grid->SelectionColumn = 4;
    fill({"a||", "b||", "c||", "d||"});
    focusAt(1, 1);
    key(Qt::Key_Down);
    // Shift+Down selects both the row it leaves and the one it reaches, 2 and 3. Row 1 was left
    // with a plain Down and stays unselected.
    key(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_FALSE(grid->IsRowSelected(1));
    EXPECT_TRUE(grid->IsRowSelected(2));
    EXPECT_TRUE(grid->IsRowSelected(3));
    EXPECT_EQ(grid->Row(), 3);
    key(Qt::Key_Space, Qt::ControlModifier);
    EXPECT_FALSE(grid->IsRowSelected(3));
    // Ctrl+Space also steps back up one row after unselecting, to row 2, whose selection is left
    // as it was.
    EXPECT_EQ(grid->Row(), 2);
    EXPECT_TRUE(grid->IsRowSelected(2));
}

// ---- Sorting -------------------------------------------------------------------------

class SortGrid : public GridForm {
protected:
    void SetUp() override {
        GridForm::SetUp();
        // Gives columns 1 to 3 the types text, number and date. Sorting compares by these types,
        // and tests that need others replace the handler.
        grid->OnGetEditType = [](TObject*, int col, int, TZQ7TipusEdit& t, uint16_t& len, uint16_t& dec, bool&) {
            if (col == 2) { t = tNumeric; len = 10; dec = 2; }
            if (col == 3) { t = tData; len = 10; }
            if (col == 1) { t = tCaracter; len = 10; }
        };
    }
};

TEST_F(SortGrid, NumbersSortByValueNegativesIncluded) {
    fill({"a|10||h1", "b|-5||h2", "c|2,5||h3", "d|-20||h4", "e|||h5", "f|100||h6"});
    focusAt(1, 3);   // on "c"
    grid->SortByColumn(2, false);
    // The order is by value, with a decimal comma in "2,5"; compared as text, "100" would come
    // before "2,5". The empty cell of "e" sorts before even the negatives, and the hidden cells
    // move with their rows.
    EXPECT_EQ(rows(), (std::vector<std::string>{"e|||h5", "d|-20||h4", "b|-5||h2", "c|2,5||h3", "a|10||h1",
                                                "f|100||h6"}));
    EXPECT_EQ(row(grid->Row()), "c|2,5||h3");   // the current row stays on its data
    grid->SortByColumn(2, true);
    EXPECT_EQ(row(1), "f|100||h6");
    EXPECT_EQ(row(6), "e|||h5");
}

TEST_F(SortGrid, DatesSortByDayWithEmptyDatesFirst) {
    fill({"a||15/03/2024|", "b||01/12/2023|", "c|||", "d||02/01/2025|"});
    grid->SortByColumn(3, false);
    // Compared as text, 02/01/2025 would come before 15/03/2024; year, month and day have to count
    // in that order.
    EXPECT_EQ(rows(), (std::vector<std::string>{"c|||", "b||01/12/2023|", "a||15/03/2024|", "d||02/01/2025|"}));
}

TEST_F(SortGrid, TextsSortWithoutRegardToCaseOrAccents) {
    // The byte E9 is an accented e in the Windows Western character set. It sorts as a plain e, so
    // this name goes between "Beta" and "eva"; by byte value it would come last, and "Beta" first.
    fill({"\xE9rica||", "adan||", "Beta||", "eva||"});
    grid->SortByColumn(1, false);
    EXPECT_EQ(rows(), (std::vector<std::string>{"adan|||", "Beta|||", "\xE9rica|||", "eva|||"}));
}

// Sub-account keys are right-aligned as numbers are: a shorter code sorts
// before a longer one whatever its first digits.
TEST_F(SortGrid, SubaccountsSortRightAligned) {
    grid->OnGetEditType = [](TObject*, int col, int, TZQ7TipusEdit& t, uint16_t& len, uint16_t& dec, bool&) {
        t = col == 1 ? tSubcompte : tCaracter;
        len = 10;
        dec = 0;
    };
    fill({"9000001||", "43000001||", "572000001||", "43000000||", "||"});
    grid->SortByColumn(1, false);
    // The codes have 7, 8 and 9 digits, so "9000001" goes before "43000000" although 9 is greater
    // than 4. The empty code comes first.
    EXPECT_EQ(rows(), (std::vector<std::string>{"|||", "9000001|||", "43000000|||", "43000001|||", "572000001|||"}));
    grid->SortByColumn(1, true);
    EXPECT_EQ(row(1), "572000001|||");
}

TEST_F(SortGrid, OwnerBuiltLinesDecideTheOrderAndTheRowToKeep) {
    fill({"a|1||h1", "b|2||h2", "c|3||h3"});
    focusAt(1, 1);
    int askedColumn = -1, askedRow = -1;
    // The owner adds the finished lines to the grid's list and copies into keep the line of the
    // row that should stay current.
    grid->OnOrdenaGrid = [&](TObject*, int col, int keepRow, std::string& keep, TStringList*& lines) {
        askedColumn = col;
        askedRow = keepRow;
        // Keys that put the rows in reverse order; every cell after its key.
        for (int r = 1; r < grid->RowCount(); ++r) {
            // Rows 1, 2 and 3 get the keys 8, 7 and 6, so an ascending sort turns them round. The
            // keys have one digit each and so compare properly as text.
            std::string line = std::to_string(9 - r);
            // Five cells, from fixed column 0 to hidden column 4, each after a \x02 separator: the
            // rows are rebuilt from these lines, so a cell left out would be lost.
            for (int c = 0; c < 5; ++c) line += '\x02' + grid->Cells(c, r);
            lines->Add(line);
            if (r == keepRow) keep = line;
        }
    };
    grid->SortByColumn(2, false);
    EXPECT_EQ(askedColumn, 2);
    EXPECT_EQ(askedRow, 1);
    EXPECT_EQ(rows(), (std::vector<std::string>{"c|3||h3", "b|2||h2", "a|1||h1"}));
    EXPECT_EQ(row(grid->Row()), "a|1||h1");
}

TEST_F(SortGrid, NothingIsSortedWithoutCellTypes) {
    grid->OnGetEditType = nullptr;
    fill({"b||", "a||"});
    grid->SortByColumn(1, false);
    EXPECT_EQ(row(1), "b|||");
}

// ---- Display of numeric cells ---------------------------------------------------------

struct DisplayCase {
    const char* name;
    TZQ7TipusEdit kind;
    const char* cell;
    // The thousands carry a display flag and the rest is the real length: 3012 is flag 3 with
    // length 12.
    int length;
    int decimals;
    const char* shown;
};
class NumericCellDisplay : public ::testing::TestWithParam<DisplayCase> {};
TEST_P(NumericCellDisplay, LengthFlagsDecideTheShownText) {
    const DisplayCase& c = GetParam();
    EXPECT_EQ(SGridDisplayText(c.kind, c.cell, c.length, c.decimals), c.shown);
}
// For numbers, flag 1 leaves a zero blank, flag 3 shows decimals only when there is a fraction,
// and flag 4 shows nothing at all. The mark "_" passes through unchanged, so a waiting cell stays
// recognisable. For a date the length picks the form: 10 gives a two-digit year and 5 only day and
// month.
INSTANTIATE_TEST_SUITE_P(
    Flags, NumericCellDisplay,
    ::testing::Values(DisplayCase{"ZeroBlank", tNumeric, "0", 1010, 2, ""},
                      DisplayCase{"ZeroShown", tNumeric, "0", 10, 2, "0,00"},
                      DisplayCase{"WholeWithoutDecimals", tNumeric, "5", 3012, 2, "5"},
                      DisplayCase{"FractionWithDecimals", tNumeric, "5,5", 3012, 2, "5,50"},
                      DisplayCase{"AlwaysBlank", tNumeric, "7", 4000, 0, ""},
                      DisplayCase{"RoundedToDecimals", tNumeric, "1,236", 10, 2, "1,24"},
                      DisplayCase{"Negative", tNumeric, "-3", 10, 0, "-3"},
                      DisplayCase{"PendingMarkUntouched", tNumeric, "_", 10, 2, "_"},
                      DisplayCase{"ShortDate", tData, "05/06/2024", 10, 0, "05/06/24"},
                      DisplayCase{"DayMonth", tData, "05/06/2024", 5, 0, "05/06"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NumericCellLength, ThousandsAreDisplayFlags) {
    EXPECT_EQ(SGridBaseLength(2008), 8);
    EXPECT_EQ(SGridBaseLength(3012), 12);
    EXPECT_EQ(SGridBaseLength(12), 12);
}

// ---- Disabled look ----------------------------------------------------------------------

TEST_F(GridForm, DisabledLookRefusesFocusAndKeysButStaysAWorkingWindow) {
    fill({"a|1||", "b|2||"});
    grid->SetEnabled(false);
    // GetEnabled reports the grid's own disabled look, while Enabled speaks for the window
    // underneath, which stays enabled.
    EXPECT_FALSE(grid->GetEnabled());
    EXPECT_FALSE(grid->CanFocus());
    EXPECT_TRUE(grid->Enabled());   // the window itself: its scroll bars keep working
    uint16_t k = VK_DOWN;
    // Called directly, as a grid that refuses the focus would get no keys from Qt.
    grid->KeyDown(k, 0);
    EXPECT_EQ(grid->Row(), 1);
}

TEST_F(GridForm, FocusingAnEmptyGridOpensTheEditorOnItsFirstCell) {
    fill({"||"});
    auto* ins = new TZQ7BotoINS(form);
    ins->SetEnabled(false);
    focusAt(1, 1);
    EXPECT_TRUE(grid->EditorVisible());
    EXPECT_EQ(grid->Col(), 1);
}

TEST_F(GridForm, EnteringTheGridEnablesItsInsButtonAndLeavingDisablesIt) {
    fill({"a|1||"});
    // Nothing links the button to the grid except that both belong to the same form. It starts
    // disabled, so the change on entry can be seen.
    auto* ins = new TZQ7BotoINS(form);
    ins->SetEnabled(false);
    focusAt(1, 1);
    EXPECT_TRUE(ins->Enabled());
    other->SetFocus();
    Application->ProcessMessages();
    EXPECT_FALSE(ins->Enabled());
}

TEST_F(GridForm, AnarAlFinalAppendsOnceOnTheNextEntry) {
    grid->AnarAlFinal = true;
    fill({"a|1||"});
    // Row 2 does not exist yet when the rows are filled. Entering the grid adds it before focusAt
    // moves there, and the flag then clears itself so that the next entry adds nothing.
    focusAt(1, 2);
    EXPECT_EQ(grid->RowCount(), 3);
    EXPECT_EQ(grid->Row(), 2);
    EXPECT_FALSE(grid->AnarAlFinal);
}

}  // namespace

namespace {

TEST_F(GridForm, CtrlDeleteInTheEditorDropsWhatWasTypedAndDeletesTheRow) {
    fill({"a|1||", "b|2||", "c|3||"});
    focusAt(2, 2);
    type("9");
    ASSERT_TRUE(grid->EditorVisible());
    key(Qt::Key_Delete, Qt::ControlModifier);
    // The editor must be closed without storing its text: a "9" written after the deletion would
    // land in "c", which has taken over row 2.
    EXPECT_FALSE(grid->EditorVisible());
    EXPECT_EQ(rows(), (std::vector<std::string>{"a|1||", "c|3||"}));
}

TEST_F(GridForm, CtrlInsertInTheEditorStoresTheValueAndOpensOnANewRow) {
    fill({"a|1||", "b|2||"});
    focusAt(2, 2);
    type("7");
    key(Qt::Key_Insert, Qt::ControlModifier);
    // The 7 is stored before the blank row goes in at row 2, so it moves down with "b" and does
    // not end up in the new row.
    EXPECT_EQ(rows(), (std::vector<std::string>{"a|1||", "|||", "b|7||"}));
    EXPECT_EQ(grid->Row(), 2);
    EXPECT_EQ(grid->Col(), 1);
    EXPECT_TRUE(grid->EditorVisible());
}

TEST_F(GridForm, UpAndDownInTheEditorStoreTheValueAndMove) {
    fill({"a|1||", "b|2||"});
    focusAt(2, 1);
    type("5");
    key(Qt::Key_Down);
    EXPECT_EQ(grid->Cells(2, 1), "5");
    EXPECT_EQ(grid->Row(), 2);
    EXPECT_FALSE(grid->EditorVisible());
    // The focus has to return from the closed editor to the grid, so that the "6" typed next opens
    // an editor on row 2, in the same column.
    EXPECT_TRUE(grid->Focused());
    type("6");
    key(Qt::Key_Up);
    EXPECT_EQ(grid->Cells(2, 2), "6");
    EXPECT_EQ(grid->Row(), 1);
}

}  // namespace
