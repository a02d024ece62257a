/*
 * Drives a grid's in-place cell editor with real Qt key, focus and mouse events, then checks the
 * text shown, the text stored, who holds the focus and how often it beeped. The fixture builds a
 * form with a grid and a button. A test sets the column kinds and cell texts first, then calls
 * focus() to reach a cell, then sends keys through type() and key(). Keys land on whichever widget
 * has the focus, so the same string can open the editor, fill it and confirm it. OverwriteMode,
 * BeepHook and ZQ7SGridServices are globals that outlive a single test.
 */
#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7SGRID.h"
#include "core/ZQ7VGLOB.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/windows/Clipbrd.h"
#include "platform/ui/windows/Forms.h"

namespace {

// A grid of two data columns whose kinds the test sets, then a button.
class CellEditor : public ::testing::Test {
protected:
    void SetUp() override {
        Application->Initialize();
        ZQ7GLOB->ProgramName.clear();
        // Beeps are counted through a global hook that captures this fixture, so TearDown has to
        // clear it before the fixture goes away.
        BeepHook = [this](unsigned) { ++beeps; };
        form = new TForm(nullptr);
        form->SetBounds(0, 0, 420, 260);
        // The grid and the button get the form as their owner, and TearDown deletes only the form.
        grid = new TZQ7SGrid(form);
        grid->SetParent(form);
        grid->SetBounds(5, 5, 400, 200);
        grid->SetColCount(3);
        grid->SetRowCount(3);   // row 2 filled: entering does not open the editor by itself
        grid->SetCells(1, 2, "12");
        grid->SetCells(2, 2, "fill");
        grid->Escritura = true;
        // Dates typed without a year, or left empty, are completed from this one: "0503" becomes
        // 05/03/2026.
        grid->DefaultDate = EncodeDate(2026, 6, 10);
        // The handler reads the members each time it is called, so a test can still change kind1,
        // len1 or dec1 after SetUp. Column 2 takes only its kind from the test; its length stays
        // 10 and its decimals 0.
        grid->OnGetEditType = [this](TObject*, int c, int, TZQ7TipusEdit& t, uint16_t& l, uint16_t& d, bool&) {
            t = c == 1 ? kind1 : kind2;
            l = c == 1 ? len1 : 10;
            d = c == 1 ? dec1 : 0;
        };
        next = new TZQ7BotoKv(form);
        next->SetParent(form);
        // The grid ends at 205, so the button sits just below it and serves as the control that
        // receives the focus when the grid is left.
        next->SetTop(210);
    }
    void TearDown() override {
        delete form;
        BeepHook = nullptr;
    }
    // Shows and activates the form, gives the grid the focus if neither it nor its editor has it,
    // lets pending events run and only then moves to the cell.
    void focus(int col = 1, int row = 1) {
        form->Show();
        QApplication::setActiveWindow(form->Handle());
        // Entering an empty grid may already have put the focus in its editor.
        if (!grid->Focused() && !(grid->InplaceEditor() && grid->InplaceEditor()->Focused())) grid->SetFocus();
        Application->ProcessMessages();
        grid->MoveTo(col, row);
    }
    // Keys go where the focus is: the grid, or its cell editor when one is open.
    QWidget* target() const {
        // Looked up again for each key, because a key sent to the grid can open the editor and
        // move the focus there. With no focused widget the key goes to the grid.
        QWidget* w = QApplication::focusWidget();
        return w ? w : grid->Handle();
    }
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(target(), k, mods);
        // Lets work that the key has posted finish before the test looks at the result.
        Application->ProcessMessages();
    }
    // Return and Backspace are written as '\r' and '\b', so "n\r" types a letter and confirms it.
    // Events are processed once, after the last character.
    void type(const std::string& text) {
        for (char ch : text) {
            if (ch == '\r') QTest::keyClick(target(), Qt::Key_Return);
            else if (ch == '\b') QTest::keyClick(target(), Qt::Key_Backspace);
            else QTest::keyClicks(target(), QString(QChar(ch)));
        }
        Application->ProcessMessages();
    }
    // Opens the editor on the cell's present text without typing a character into it.
    void insertKey() { key(Qt::Key_Insert); }
    TZQ7TipusEdit kind1 = tCaracter, kind2 = tCaracter;
    uint16_t len1 = 10, dec1 = 0;
    TForm* form = nullptr;
    TZQ7SGrid* grid = nullptr;
    TZQ7BotoKv* next = nullptr;
    int beeps = 0;
};

struct OpenCase {
    const char* name;
    TZQ7TipusEdit kind;
    int length, decimals;
    char key;
    bool opens;
    // Compared only when opens is true; the rows that expect no editor leave it empty.
    const char* text;
};
class OpeningKey : public CellEditor, public ::testing::WithParamInterface<OpenCase> {};
TEST_P(OpeningKey, TheFirstKeyDecidesWhetherAndHowTheEditorOpens) {
    const OpenCase& c = GetParam();
    kind1 = c.kind;
    len1 = static_cast<uint16_t>(c.length);
    dec1 = static_cast<uint16_t>(c.decimals);
    focus();
    type(std::string(1, c.key));
    EXPECT_EQ(grid->EditorVisible(), c.opens);
    if (c.opens) EXPECT_EQ(grid->EditorText(), c.text);
}
// The kind decides as much as the key: '-' opens tMoneda but not tMonedaPositiu. A letter in a
// date does open the editor, but shows a single blank in place of the letter.
INSTANTIATE_TEST_SUITE_P(
    Keys, OpeningKey,
    ::testing::Values(OpenCase{"NumberWithoutLength", tNumeric, 0, 0, '5', false, ""},
                      OpenCase{"MinusInPositiveMoney", tMonedaPositiu, 10, 2, '-', false, ""},
                      OpenCase{"MinusInMoney", tMoneda, 10, 2, '-', true, "-"},
                      OpenCase{"LetterInNumber", tNumeric, 10, 0, 'x', false, ""},
                      OpenCase{"LetterInDate", tData, 10, 0, 'x', true, " "},
                      OpenCase{"DigitInDate", tData, 10, 0, '3', true, "3"},
                      OpenCase{"LetterInText", tCaracter, 10, 0, 'q', true, "q"}),
    [](const auto& info) { return std::string(info.param.name); });

// An underscore inside the text becomes a blank and turns overwriting on: "12_34" shows "12 34".
// One at the end is dropped and turns it off: "12_" shows "12".
TEST_F(CellEditor, FirstUnderscoreMarksTheCaretAndSetsOverwrite) {
    grid->SetCells(1, 1, "12_34");
    focus();
    insertKey();
    EXPECT_EQ(grid->EditorText(), "12 34");
    EXPECT_TRUE(OverwriteMode);
    grid->CloseEditor();
    grid->SetCells(1, 1, "12_");
    insertKey();
    EXPECT_EQ(grid->EditorText(), "12");
    EXPECT_FALSE(OverwriteMode);
}

struct DateCase {
    const char* name;
    int length;
    const char* cell;
    // An empty string means that nothing is typed: the editor is opened with Insert and the shown
    // date is confirmed as it stands.
    const char* typed;
    const char* stored;
};
class DateEntry : public CellEditor, public ::testing::WithParamInterface<DateCase> {};
TEST_P(DateEntry, DatesAreCompletedAndStored) {
    kind1 = tData;
    len1 = static_cast<uint16_t>(GetParam().length);
    grid->SetCells(1, 1, GetParam().cell);
    focus();
    if (*GetParam().typed) type(GetParam().typed);
    else insertKey();
    type("\r");
    EXPECT_FALSE(grid->EditorVisible());
    EXPECT_EQ(grid->Cells(1, 1), GetParam().stored);
    EXPECT_EQ(beeps, 0);
}
// With a default date in 2026, "0503" gets the year 2026, while the typed years 90 and 20 become
// 1990 and 2020. A length of 5 stores the year with two digits, hence "05/03/26".
INSTANTIATE_TEST_SUITE_P(
    Dates, DateEntry,
    ::testing::Values(DateCase{"DayMonthTakeTheDefaultYear", 10, "", "0503", "05/03/2026"},
                      DateCase{"TwoDigitYearByThePivot", 10, "", "050390", "05/03/1990"},
                      DateCase{"TwoDigitYearAfter2000", 10, "", "050320", "05/03/2020"},
                      // Shown as "05/03/26" and read back: the date keeps its own century.
                      DateCase{"ShownDateKeepsItsCentury", 10, "05/03/1926", "", "05/03/1926"},
                      DateCase{"ShortDateGetsTheDefaultYear", 5, "", "0503", "05/03/26"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CellEditor, AnImpossibleOrRefusedDateKeepsTheEditorOpenAndBeeps) {
    kind1 = tData;
    grid->SetCells(2, 1, "x");   // the row is not blank
    focus();
    // 31 February does not exist, so Enter beeps once and leaves the editor open.
    type("3102\r");
    EXPECT_TRUE(grid->EditorVisible());
    EXPECT_EQ(beeps, 1);
    grid->OnValidaEspecialData = [](TObject*, int, int, std::string&) { return false; };
    // Home takes the caret back to the start, so that "0102" replaces the "31/02" still in the
    // editor. This date is possible, and it is the handler's false that refuses it.
    key(Qt::Key_Home);
    type("0102\r");
    EXPECT_EQ(grid->EditorText().substr(0, 5), "01/02");
    EXPECT_TRUE(grid->EditorVisible());
    EXPECT_EQ(beeps, 2);
}

TEST_F(CellEditor, NumbersAreNormalisedThroughTheirValue) {
    kind1 = tNumeric;
    dec1 = 2;
    focus();
    // The cell stores the number's value written anew, not the typed characters: the leading zeros
    // and the last decimal zero disappear.
    type("007,50\r");
    EXPECT_EQ(grid->Cells(1, 1), "7,5");
}

TEST_F(CellEditor, EnterOnTheLastCellOfAFullGridMovesToTheNextControl) {
    // Without leave to grow, Enter on the last cell adds no row, so the focus has to go on to the
    // button. Both data rows hold text before the key is sent.
    grid->PermetCreixer = false;
    grid->OnPreValida = [](TObject*) { return true; };
    grid->SetCells(1, 1, "x");
    focus(2, 2);
    type("z\r");
    EXPECT_EQ(grid->Cells(2, 2), "z");
    EXPECT_TRUE(next->Focused());
    EXPECT_EQ(grid->RowCount(), 3);
}

TEST_F(CellEditor, BackspaceOnAnUntouchedCellMovesBackAndReopens) {
    // The next test leaves these three settings alone, and there the same Backspace stays in
    // column 2.
    grid->OnPreValida = [](TObject*) { return true; };
    grid->AutoRetro = apContinuaAlFinal;
    grid->KeepEditing = true;
    grid->SetCells(1, 1, "ab");
    grid->SetCells(2, 1, "cd");
    focus(2);
    insertKey();
    // The caret is at the start and nothing was typed, so Backspace has nothing to delete and goes
    // back a column instead. The text "cd" stays as it was.
    type("\b");
    EXPECT_EQ(grid->Col(), 1);
    EXPECT_TRUE(grid->EditorVisible());
    EXPECT_EQ(grid->EditorText(), "ab");
    EXPECT_EQ(grid->Cells(2, 1), "cd");
}

TEST_F(CellEditor, BackspaceWithoutPreValidationReopensTheSameCellWithItsStoredText) {
    grid->SetCells(1, 1, "ab");
    grid->SetCells(2, 1, "cd");
    focus(2);
    insertKey();   // caret at the start, nothing selected
    type("\b");
    EXPECT_EQ(grid->Col(), 2);
    EXPECT_TRUE(grid->EditorVisible());
    EXPECT_EQ(grid->EditorText(), "cd");
    // Insert had opened the cell with no selection; reopening selects the whole of "cd", two
    // characters.
    EXPECT_EQ(grid->InplaceEditor()->SelLength(), 2);
}

TEST_F(CellEditor, TypingOverAnUntouchedCellReplacesItsText) {
    grid->SetCells(1, 1, "old");
    focus();
    grid->OpenEditor();   // the whole text selected
    type("n\r");
    EXPECT_EQ(grid->Cells(1, 1), "n");
}

TEST_F(CellEditor, InsertOpensWithTheCaretAtTheStartAndTheCaretKeysMoveIt) {
    grid->SetCells(1, 1, "old");
    focus();
    insertKey();
    EXPECT_EQ(grid->EditorCaret(), 0);
    // OverwriteMode is global and is set when the editor takes the focus, so a test that wants
    // inserting must turn it off after opening.
    OverwriteMode = false;   // the editor took the focus in overwrite mode
    type("n");
    EXPECT_EQ(grid->EditorText(), "nold");
    key(Qt::Key_End);
    type("s");
    EXPECT_EQ(grid->EditorText(), "nolds");
    // Two steps left of the end of "nolds" put the caret before the d. Delete removes the d,
    // giving "nols", and Backspace removes the l, giving "nos".
    key(Qt::Key_Left);
    key(Qt::Key_Left);
    key(Qt::Key_Delete);
    EXPECT_EQ(grid->EditorText(), "nols");
    type("\b");
    EXPECT_EQ(grid->EditorText(), "nos");
    // Backspace moves to another cell only from an untouched start; here the caret stood inside
    // changed text.
    EXPECT_EQ(grid->Col(), 1);   // still editing the same cell
    OverwriteMode = true;
    key(Qt::Key_Home);
    type("N");
    EXPECT_EQ(grid->EditorText(), "Nos");
    type("\r");
    EXPECT_EQ(grid->Cells(1, 1), "Nos");
}

}  // namespace

namespace {

TEST_F(CellEditor, DateLeftEmptyWithEnterKeepsTheRowBlank) {
    kind1 = tData;
    grid->SetRowCount(2);   // one new row
    focus();
    insertKey();
    key(Qt::Key_Return);
    Application->ProcessMessages();
    EXPECT_EQ(grid->Cells(1, 1), "10/06/2026");   // the default date went in
    grid->CloseEditor();
    grid->MoveTo(1, 1);
    // IsRowBlank depends on the current column: a default date filled in by Enter does not count
    // while the grid stands on that date's column.
    EXPECT_TRUE(grid->IsRowBlank(1));   // still nothing typed on the row
    // On another column the date counts as data.
    grid->MoveTo(2, 1);
    EXPECT_FALSE(grid->IsRowBlank(1));
}

TEST_F(CellEditor, TypedDateMakesTheRowHoldData) {
    kind1 = tData;
    grid->SetRowCount(2);
    focus();
    // Same column and same kind of content as in the test above, but the date was typed, so the
    // row counts as filled even from column 1.
    type("0506\r");
    grid->CloseEditor();
    grid->MoveTo(1, 1);
    EXPECT_EQ(grid->Cells(1, 1), "05/06/2026");
    EXPECT_FALSE(grid->IsRowBlank(1));
}

TEST_F(CellEditor, DatesAndTimesTakeTheirSeparatorsAsDigitsAreTyped) {
    kind1 = tData;
    kind2 = tHora;
    focus();
    type("120326");
    EXPECT_EQ(grid->EditorText(), "12/03/26");
    // In overwrite mode the caret stays on the last place: a ninth digit replaces the eighth.
    type("9");
    EXPECT_EQ(grid->EditorText(), "12/03/29");
    type("\r");
    // The stored year has four digits: 29 becomes 2029.
    EXPECT_EQ(grid->Cells(1, 1), "12/03/2029");
    grid->CloseEditor();
    grid->MoveTo(2, 1);
    type("0930");
    EXPECT_EQ(grid->EditorText(), "09:30");
}

TEST_F(CellEditor, SubaccountsAndTimesAreStoredAsTheTypedFieldStoresThem) {
    kind1 = tSubcompte;
    kind2 = tHora;
    focus();
    // The point is filled out with zeros to eight digits: 43, five zeros, then 1. The column's
    // length of 10 plays no part in that width.
    type("43.1\r");
    EXPECT_EQ(grid->Cells(1, 1), "43000001");
    grid->CloseEditor();
    grid->MoveTo(2, 1);
    type("7\r");
    EXPECT_EQ(grid->Cells(2, 1), "07:00");
}

TEST_F(CellEditor, NumbersTakeOnlyWhatTheirKindAllows) {
    kind1 = tMoneda;
    dec1 = 2;
    focus();
    const std::string sep(1, FormatSettings.DecimalSeparator);
    type("1");
    OverwriteMode = false;   // the editor took the focus in overwrite mode
    // After the 1, the minus is refused because it is not at the start, then 2 is taken and x
    // refused. The first separator and the 3 go in, the second separator does not, 4 fills the
    // second decimal and 5 and 6 are refused.
    type("-2x" + sep + "3" + sep + "456");
    EXPECT_EQ(grid->EditorText(), "12" + sep + "34");   // one separator, two decimals, no letters
    key(Qt::Key_Home);
    type("-");
    EXPECT_EQ(grid->EditorText(), "-12" + sep + "34");  // the sign only at the start
    key(Qt::Key_End);
    type("-");
    EXPECT_EQ(grid->EditorText(), "-12" + sep + "34");
}

// The cell editor pastes through the typing filter too, with either key.
TEST_F(CellEditor, PastingGoesThroughTheTypingFilterWithEitherKey) {
    for (bool shiftInsert : {false, true}) {
        kind1 = tNumeric;
        len1 = 8;
        dec1 = 2;
        // The second pass needs a closed editor and an empty cell again, or it would start from
        // the first pass's text.
        grid->CloseEditor();
        grid->SetCells(1, 1, "");
        focus();
        type("1");
        OverwriteMode = false;
        beeps = 0;
        // The x is dropped and 2, 3, 4 and 5 follow the 1. Five whole digits are what a length of
        // 8 leaves beside two decimals and their separator, so 6 and 7 are refused, with one beep
        // for the whole paste.
        Clipboard().SetAsText("2x34567");
        if (shiftInsert) key(Qt::Key_Insert, Qt::ShiftModifier);
        else key(Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(grid->EditorText(), "12345") << (shiftInsert ? "Shift+Insert" : "Ctrl+V");
        EXPECT_EQ(beeps, 1) << "the digits past the field's length are refused";
        EXPECT_EQ(Clipboard().AsText(), "2x34567");
        EXPECT_EQ(grid->RowCount(), 3) << "Shift+Insert inserts no row";
        EXPECT_FALSE(OverwriteMode);
    }
}

TEST_F(CellEditor, CtrlFInTheEditorLooksTheTextUp) {
    focus();
    type("ab");
    // The handler receives the editor's text by reference, and what it leaves there is shown in
    // the editor, which stays open.
    grid->OnBusca = [](TObject*, std::string& text) { text = "found " + text; };
    key(Qt::Key_F, Qt::ControlModifier);
    Application->ProcessMessages();
    EXPECT_TRUE(grid->EditorVisible());
    EXPECT_EQ(grid->EditorText(), "found ab");
}

}  // namespace

namespace {

TEST_F(CellEditor, TheEditorIsATypedFieldLaidOverTheCellWithTheFocus) {
    grid->SetCells(1, 1, "abc");
    focus();
    insertKey();
    TZQ7SInplaceEdit* ed = grid->InplaceEditor();
    ASSERT_NE(ed, nullptr);
    EXPECT_TRUE(ed->Visible());
    EXPECT_TRUE(ed->Focused());
    EXPECT_EQ(FocusedControl(), ed);
    EXPECT_EQ(ed->Text(), "abc");
    EXPECT_EQ(ed->EditTipus(), tCaracter);
    // One pixel outside the cell on every side: a 19-pixel row gives a 21-pixel editor.
    EXPECT_EQ(ed->Height(), grid->DefaultRowHeight + 2);
    EXPECT_EQ(ed->Width(), grid->DefaultColWidth + 2);
    // Row 1 begins below row 0 and its grid line; the editor starts one pixel higher.
    EXPECT_EQ(ed->Top(), (grid->DefaultRowHeight + grid->GridLineWidth) * 1 - 1);
    key(Qt::Key_Escape);
    EXPECT_FALSE(ed->Visible());
    EXPECT_TRUE(grid->Focused());
}

TEST_F(CellEditor, NumericCellsUseTheirOwnEditor) {
    kind1 = tNumeric;
    dec1 = 2;
    focus();
    type("5");
    // Kept in a variable because InplaceEditor() returns another object once a text cell is
    // opened. The grid has one editor for numbers and one for the other kind tested here.
    TZQ7SInplaceEdit* numeric = grid->InplaceEditor();
    EXPECT_EQ(numeric, grid->InplaceEditorFor(true));
    EXPECT_EQ(numeric->EditTipus(), tNumeric);
    type("\r");
    grid->MoveTo(2, 1);
    type("x");
    EXPECT_EQ(grid->InplaceEditor(), grid->InplaceEditorFor(false));
    EXPECT_FALSE(numeric->Visible());
}

TEST_F(CellEditor, TheGridIsNeitherExitedNorEnteredWhileItsEditorHoldsTheFocus) {
    std::vector<std::string> events;
    grid->OnEnter = [&](TObject*) { events.push_back("grid enter"); };
    grid->OnExit = [&](TObject*) { events.push_back("grid exit"); };
    focus();
    // Drops the events of entering the form, so that only the moves between grid and editor are
    // recorded.
    events.clear();
    type("a");   // the editor takes the focus from the grid
    grid->InplaceEditor()->OnExit = [&](TObject*) { events.push_back("editor exit"); };
    type("\r");   // and gives it back
    EXPECT_EQ(events, (std::vector<std::string>{"editor exit"}));
    events.clear();
    // Enter left the grid on the same cell, so this opens the same editor again, with its OnExit
    // handler still attached, and "b" replaces "a".
    type("b");
    EXPECT_TRUE(grid->EditorVisible());
    next->SetFocus();
    Application->ProcessMessages();
    // Leaving for another control: the editor first, then the grid, once each.
    EXPECT_EQ(events, (std::vector<std::string>{"editor exit", "grid exit"}));
    EXPECT_EQ(grid->Cells(1, 1), "b");
    EXPECT_FALSE(grid->EditorVisible());
}

TEST_F(CellEditor, AnInvalidValueKeepsTheFocusWhenAnotherControlIsClicked) {
    kind1 = tData;
    grid->SetCells(2, 1, "x");
    focus();
    type("3102");
    next->SetFocus();
    // Events run twice so that work posted during the first round is also done before the checks.
    // The focus must be back in the editor by then, and the impossible date must not reach the
    // cell.
    Application->ProcessMessages();
    Application->ProcessMessages();
    EXPECT_TRUE(grid->EditorVisible());
    EXPECT_EQ(FocusedControl(), grid->InplaceEditor());
    EXPECT_GE(beeps, 1);
    EXPECT_EQ(grid->Cells(1, 1), "");
}

TEST_F(CellEditor, UpperCaseInputFoldsTheOpeningKeyAndWhatFollows) {
    // Set before the editor opens, because the first key goes to the grid and has to be folded as
    // well.
    grid->InplaceEditorFor(false)->UpperCaseInput = true;
    focus();
    // Accented letters reach the widget as text of their own keys.
    auto accented = [this](Qt::Key k, char c) {
        // The cast keeps a signed char from turning negative, so '\xE9' arrives as the character
        // U+00E9.
        QTest::sendKeyEvent(QTest::Click, target(), k, QString(QChar(static_cast<unsigned char>(c))), Qt::NoModifier);
        Application->ProcessMessages();
    };
    accented(Qt::Key_Eacute, '\xE9');
    EXPECT_EQ(grid->EditorText(), "E");
    type("a");
    accented(Qt::Key_Ntilde, '\xF1');
    // Folding takes the accent off é, giving a plain E, but keeps the tilde of ñ, which becomes
    // the single byte D1.
    EXPECT_EQ(grid->EditorText(), "EA\xD1");
}

TEST_F(CellEditor, TheXPLookOpensWithoutSelectingOnEntry) {
    grid->SetCells(1, 1, "abc");
    focus();
    grid->OpenEditor();
    EXPECT_TRUE(grid->InplaceEditor()->AutoSelect);
    // AutoSelect is decided when the editor opens, so it must be closed and opened again for the
    // option to show.
    grid->CloseEditor();
    ZQ7SGridServices.XPLookOption = [] { return true; };
    grid->OpenEditor();
    EXPECT_FALSE(grid->InplaceEditor()->AutoSelect);
    // The service hook is global; left in place, it would change how the editor opens in later
    // tests.
    ZQ7SGridServices.XPLookOption = nullptr;
}

TEST_F(CellEditor, ReleasingTheMouseGivesBackARowThatWentFromUnderTheEditor) {
    std::vector<std::string> log;
    grid->OnInserta = [&](TObject*) {
        log.push_back("insert");
        return true;
    };
    grid->SetCells(1, 1, "a");
    focus(1, 2);
    type("z");
    ASSERT_TRUE(grid->EditorVisible());
    ASSERT_EQ(grid->InplaceEditor()->EditRow, 2);
    // The editor stays tied to row 2 while the grid shrinks to rows 0 and 1.
    grid->DeleteRows(2, 2);   // the editor's row is gone
    ASSERT_EQ(grid->RowCount(), 2);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(90, 30), grid->Handle()->mapToGlobal(QPointF(90, 30)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(grid->Handle(), &release);
    Application->ProcessMessages();
    // Releasing the button adds the row again and returns to the editor's cell, calling OnInserta
    // exactly once.
    EXPECT_EQ(grid->RowCount(), 3);
    EXPECT_EQ(grid->Row(), 2);
    EXPECT_EQ(grid->Col(), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"insert"}));
}

}  // namespace
