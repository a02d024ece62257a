/*
 * Checks the grid's search matching, mouse handling, scrolling, drag object, row height and
 * painting. Most tests fill a small grid with known column widths and row height, so that the
 * pixel of a cell or picture can be worked out and real Qt mouse events sent there. Handlers and
 * stubbed services write to a shared log, which tells what ran and in which order. The fixture
 * also changes the current directory, the language library and global services, and undoes these
 * on the way out. The painting tests reuse the same grid and count pixels of a colour in a grabbed
 * image.
 */
#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "controls/windows/ZQ7SGRID.h"
#include "core/Stdutils.h"
#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "platform/ui/windows/Forms.h"
#include "platform/win/TextLibrary.h"

namespace fs = std::filesystem;

namespace {

// ---- Search pattern ------------------------------------------------------------

struct SearchCase {
    const char* pattern;
    const char* text;
    bool matches;
    size_t at, length;   // the part drawn again in the search colour
};
class SearchPatternTest : public ::testing::TestWithParam<SearchCase> {};

TEST_P(SearchPatternTest, MatchesAndMarksThePartFound) {
    const SearchCase& c = GetParam();
    // Starts from 99, which no case expects, so a match that fails to set its results is noticed.
    // When nothing matches, the two values are not checked at all.
    size_t at = 99, length = 99;
    EXPECT_EQ(SGridSearchMatch(c.pattern, c.text, at, length), c.matches);
    if (c.matches) {
        EXPECT_EQ(at, c.at);
        EXPECT_EQ(length, c.length);
    }
}

// In "Garcia Lopez" the L stands at offset 7, after six letters and a space, so "*lop" gives 7 and
// 3: the star itself is not counted in the length. For "_" the match has length 0, so no part is
// marked.
INSTANTIATE_TEST_SUITE_P(
    Rules, SearchPatternTest,
    ::testing::Values(SearchCase{"gar", "Garcia Lopez", true, 0, 3},   // prefix, case folded
                      SearchCase{"lop", "Garcia Lopez", false, 0, 0},  // not a prefix
                      SearchCase{"*lop", "Garcia Lopez", true, 7, 3},  // "*": anywhere
                      SearchCase{"*", "*x", true, 0, 1},               // a lone "*" is a plain prefix
                      SearchCase{"_", "   ", true, 0, 0},              // "_": blank text
                      SearchCase{"_", "a", false, 0, 0},
                      SearchCase{"g?r", "GORDO", true, 0, 3},          // "?": any character
                      SearchCase{"g?r", "GO", false, 0, 0},
                      SearchCase{"  gar  ", "garaje", true, 0, 3}));   // the pattern is trimmed

// ---- Mouse ---------------------------------------------------------------------

// An editable grid (title row, column 0 fixed, three data columns) on a form,
// with a language library whose text 40 is "Ver ficha|Abre la ficha".
class GridMouse : public ::testing::Test {
protected:
    // The order matters: the library is written and the directory changed before the language is
    // loaded, and the grid gets its sizes before a test uses cellCentre.
    void SetUp() override {
        Application->Initialize();
        ZQ7GLOB->ProgramName.clear();
        // The process number in the name keeps test programs that run at the same time out of each
        // other's directory.
        dir_ = fs::temp_directory_path() / ("zq-sgrid-mouse-" + std::to_string(getpid()));
        fs::create_directories(dir_);
        // Has to be read before the directory changes, as TearDown goes back to it.
        oldCwd_ = fs::current_path();
        fs::current_path(dir_);
        std::ofstream(dir_ / "ZTQANG01.DLL", std::ios::binary)
            << TTextLibrary::Build({{40, "Ver ficha|Abre la ficha"}, {41, "Sin hint"}, {109, "Un momento"}});
        ZQ7GLOB->HostProgramCode = "QA";
        ZQ7GLOB->Idioma->LoadLanguage("ZT", false, 1);
        form = new TForm(nullptr);
        form->SetName("FPROVA");
        form->SetBounds(0, 0, 420, 260);
        grid = new TZQ7SGrid(form);
        grid->SetParent(form);
        grid->KeepRowHeight = true;
        // A row of 19 pixels and its one-pixel line make the step of 20 that cellCentre, cellArea
        // and the fixed points in the tests count on.
        grid->DefaultRowHeight = 19;
        grid->SetBounds(0, 0, 400, 200);
        grid->SetColCount(4);
        // With one pixel of line each, column 1 starts at 21, column 2 at 21 + 101 = 122 and
        // column 3 at 223.
        grid->ColWidths = {20, 100, 100, 100};
        grid->Escritura = true;
        picture.SetSize(8, 8);
    }
    void TearDown() override {
        delete form;
        // The stubs capture the test object or its local variables, so they must not outlive the
        // test.
        ZQ7SGridServices = {};
        ZQ7GLOB->Idioma->Library->SetFitxer("");
        // The current directory is left before it is removed; some systems refuse to delete a
        // directory in use.
        fs::current_path(oldCwd_);
        fs::remove_all(dir_);
    }
    // Splits each row at "|" and puts the parts in columns 1 onwards, from grid row 1, as row 0 is
    // the title. The extra "|" closes the last part, so "a|1|x" fills three cells. Columns for
    // which a row gives no part keep the text they had.
    void fill(const std::vector<std::string>& rows) {
        grid->SetRowCount(static_cast<int>(rows.size()) + 1);
        for (size_t r = 0; r < rows.size(); ++r) {
            std::string s = rows[r] + "|";
            int c = 1;
            for (size_t p = 0, q; (q = s.find('|', p)) != std::string::npos; p = q + 1)
                grid->SetCells(c++, static_cast<int>(r) + 1, s.substr(p, q - p));
        }
    }
    // The window is made active before the focus is set, since Qt focuses only widgets of an
    // active window. Handlers may already run here, which is why some tests clear the log
    // afterwards.
    void show() {
        form->Show();
        QApplication::setActiveWindow(form->Handle());
        grid->SetFocus();
        Application->ProcessMessages();
    }
    // Centre of a cell (all columns and rows on screen).
    QPoint cellCentre(int col, int row) const {
        // Adds up the columns to the left with their lines: for cell (2, 1) that is 21 + 101 + 50
        // = 172 across and 20 + 10 = 30 down. Scrolling is not taken into account.
        int x = 0;
        for (int c = 0; c < col; ++c) x += grid->ColWidths[c] + 1;
        return QPoint(x + grid->ColWidths[col] / 2, row * 20 + 10);
    }
    void click(int col, int row, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::mouseClick(grid->Handle(), Qt::LeftButton, mods, cellCentre(col, row));
        // Lets work that the grid has left for the message loop finish before the caller looks at
        // the result.
        Application->ProcessMessages();
    }
    // Cell (2, 1) has a picture 4 pixels in from the cell's left and 2 down.
    void pictureInCell(int tag, bool withCallback) {
        grid->OnCellGetInfoImatge = [this, tag, withCallback](TObject*, int c, int r, TBitmap*& image, TRect& rect,
                                                              int& t, TCursor& cursor, TNotifyEvent& cb) {
            if (c != 2 || r != 1) return;
            image = &picture;
            // Only the left and top are given; the size comes from the bitmap, 8 by 8.
            rect = TRect{4, 2, 0, 0};
            t = tag;
            cursor = crHandPoint;
            if (withCallback) cb = [this](TObject*) { log.push_back("picture"); };
        };
    }
    fs::path dir_, oldCwd_;
    TForm* form = nullptr;
    TZQ7SGrid* grid = nullptr;
    TBitmap picture;
    std::vector<std::string> log;
};

TEST_F(GridMouse, PicturePlaceCountsColumnsAndRowsFromTheFirst) {
    fill({"a|1|x", "b|2|y"});
    pictureInCell(40, true);
    TRect r;
    ASSERT_TRUE(grid->CellImageRect(2, 1, r));
    // Column 2 starts at 122 and row 1 at 20, so the 8-pixel picture runs from 126 to 134 and from
    // 22 to 30.
    EXPECT_EQ(r, (TRect{21 + 101 + 4, 20 + 2, 21 + 101 + 4 + 8, 20 + 2 + 8}));
    // A negative left puts the picture against the cell's right edge.
    grid->OnCellGetInfoImatge = [this](TObject*, int, int, TBitmap*& image, TRect& rect, int&, TCursor&,
                                       TNotifyEvent&) {
        image = &picture;
        rect = TRect{-1, 0, 0, 0};
    };
    ASSERT_TRUE(grid->CellImageRect(2, 1, r));
    // The column's line counts as part of the edge: 223 - 8 = 215.
    EXPECT_EQ(r.Left, 21 + 101 + 101 - 8);
}

TEST_F(GridMouse, ClickOnAPictureRunsItsActionBehindTheWaitWindowAndNothingElse) {
    fill({"a|1|x", "b|2|y"});
    pictureInCell(40, true);
    // Stands in for the wait window. It has to call proc, because the picture's action runs inside
    // it; the log then shows the window first and the action second.
    ZQ7SGridServices.RunWithProgressText = [this](const std::string& caption, const std::string& message,
                                                  bool cancelable, const std::function<void()>& proc) {
        log.push_back("wait " + caption + "/" + message + (cancelable ? " cancel" : ""));
        proc();
    };
    show();
    // The grid starts on row 2 while the picture is in row 1, so a click wrongly taken as a move
    // would show.
    grid->MoveTo(1, 2);
    // The point (128, 24) is inside the picture, which covers 126 to 134 and 22 to 30.
    QTest::mouseClick(grid->Handle(), Qt::LeftButton, Qt::NoModifier, QPoint(21 + 101 + 6, 20 + 4));
    Application->ProcessMessages();
    // Text 40 gives the caption from the part before its "|", and text 109 the message. No "
    // cancel" follows, so the action cannot be cancelled.
    EXPECT_EQ(log, (std::vector<std::string>{"wait Ver ficha/Un momento", "picture"}));
    EXPECT_EQ(grid->Row(), 2);   // the click did not move the grid
    // Elsewhere in the same cell the click is an ordinary one.
    log.clear();
    QTest::mouseClick(grid->Handle(), Qt::LeftButton, Qt::NoModifier, QPoint(21 + 101 + 60, 20 + 10));
    Application->ProcessMessages();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(grid->Row(), 1);
    EXPECT_EQ(grid->Col(), 2);
}

TEST_F(GridMouse, PictureWithoutHintTextIsNoButton) {
    fill({"a|1|x", "b|2|y"});
    // Text 41 has no "|" and so no hint part. The callback is offered all the same, but the click
    // is treated as an ordinary one and moves to row 1.
    pictureInCell(41, true);
    show();
    grid->MoveTo(1, 2);
    QTest::mouseClick(grid->Handle(), Qt::LeftButton, Qt::NoModifier, QPoint(21 + 101 + 6, 20 + 4));
    Application->ProcessMessages();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(grid->Row(), 1);
}

TEST_F(GridMouse, MovingOverAPictureShowsItsHintAndPointer) {
    fill({"a|1|x", "b|2|y"});
    pictureInCell(40, true);
    show();
    QTest::mouseMove(grid->Handle(), QPoint(21 + 101 + 6, 20 + 4));
    Application->ProcessMessages();
    // The part of text 40 after the "|". Moving off the picture, though still in the same cell,
    // must clear it and bring the default pointer back.
    EXPECT_EQ(grid->Hint, "Abre la ficha");
    EXPECT_TRUE(grid->ShowHint);
    EXPECT_EQ(grid->Cursor(), crHandPoint);
    QTest::mouseMove(grid->Handle(), QPoint(21 + 101 + 60, 20 + 10));
    Application->ProcessMessages();
    EXPECT_EQ(grid->Hint, "");
    EXPECT_EQ(grid->Cursor(), crDefault);
}

TEST_F(GridMouse, TitleRowShowsTheSortPointerOfItsColumn) {
    fill({"a|1|x"});
    // Column 1 reports an ascending order and the others none. Over the title row both answers
    // bring up a special pointer; the default one returns over the data rows.
    grid->OnInformaSiColumnaOrdenada = [](int c) { return c == 1 ? tosg_Ascendent : tosg_Cap; };
    show();
    ASSERT_TRUE(CursorRegistered(crTitolOrdenatAscendent));
    ASSERT_TRUE(CursorRegistered(crTitolOrdenatDescendent));
    QTest::mouseMove(grid->Handle(), cellCentre(1, 0));
    EXPECT_EQ(grid->Cursor(), crTitolOrdenatAscendent);
    QTest::mouseMove(grid->Handle(), cellCentre(2, 0));
    EXPECT_EQ(grid->Cursor(), crTitolOrdenatDescendent);
    QTest::mouseMove(grid->Handle(), cellCentre(2, 1));
    EXPECT_EQ(grid->Cursor(), crDefault);
}

TEST_F(GridMouse, ClickingAnotherRowRemovesTheBlankRowLeftBehind) {
    fill({"a|1|x", "||", "c|3|z"});
    show();
    grid->MoveTo(1, 2);
    click(1, 3);
    // The click aims at row 3, but removing blank row 2 moves "c" up, so the grid must end on row
    // 2 to stay on the data that was clicked.
    EXPECT_EQ(grid->RowCount(), 3);
    EXPECT_EQ(grid->Cells(1, 2), "c");
    EXPECT_EQ(grid->Row(), 2);
}

TEST_F(GridMouse, LeavingARowByClickValidatesItOnceWhenTheButtonIsUp) {
    fill({"a|1|x", "b|2|y", "c|3|z"});
    bool refuse = true;
    // Names column 3 through its reference argument whether it accepts or refuses; a refusal sends
    // the grid there.
    grid->OnValidaLinea = [&](TObject*, uint16_t& column, bool) {
        log.push_back("valida");
        column = 3;
        return !refuse;
    };
    show();
    grid->MoveTo(1, 1);
    // Drops what showing the grid and the first move may have logged, so that "valida" below comes
    // from the click alone.
    log.clear();
    // Press and release are sent separately to see at which of them the row is validated.
    QTest::mousePress(grid->Handle(), Qt::LeftButton, Qt::NoModifier, cellCentre(1, 3));
    EXPECT_TRUE(log.empty());   // nothing is asked while the button is down
    QTest::mouseRelease(grid->Handle(), Qt::LeftButton, Qt::NoModifier, cellCentre(1, 3));
    Application->ProcessMessages();
    EXPECT_EQ(log, (std::vector<std::string>{"valida"}));
    EXPECT_EQ(grid->Row(), 1);   // refused: back on the old row, at the column named
    EXPECT_EQ(grid->Col(), 3);
    refuse = false;
    log.clear();
    click(1, 3);
    EXPECT_EQ(log, (std::vector<std::string>{"valida"}));
    EXPECT_EQ(grid->Row(), 3);
}

TEST_F(GridMouse, SearchWindowsValidateTheRowAsTheButtonGoesDown) {
    // The grid decides by the name of its form: under this one it validates on the press, not
    // after the release.
    form->SetName("ZQ7BUSGRF");
    fill({"a|1|x", "b|2|y"});
    grid->OnValidaLinea = [&](TObject*, uint16_t&, bool) {
        log.push_back("valida");
        return true;
    };
    show();
    grid->MoveTo(1, 1);
    log.clear();
    QTest::mousePress(grid->Handle(), Qt::LeftButton, Qt::NoModifier, cellCentre(1, 2));
    EXPECT_EQ(log, (std::vector<std::string>{"valida"}));
    QTest::mouseRelease(grid->Handle(), Qt::LeftButton, Qt::NoModifier, cellCentre(1, 2));
    // Still one entry: the release must not validate the row a second time.
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(grid->Row(), 2);
}

TEST_F(GridMouse, ChangingCellClosesTheHelpHint) {
    fill({"a|1|x", "b|2|y"});
    int closed = 0;
    ZQ7SGridServices.FreeHelpHint = [&] { ++closed; };
    show();
    grid->MoveTo(1, 1);
    // The first move may have closed the hint as well, so counting starts here. One change of
    // column and one of row must then give 2.
    closed = 0;
    grid->MoveTo(2, 1);
    grid->MoveTo(2, 2);
    EXPECT_EQ(closed, 2);
}

TEST_F(GridMouse, TitleClickReportsItsColumn) {
    fill({"a|1|x"});
    int column = -1;
    grid->OnTitolClick = [&](int c) { column = c; };
    show();
    click(2, 0);
    EXPECT_EQ(column, 2);
}

// ---- Scroll bar ------------------------------------------------------------------

TEST_F(GridMouse, ScrollingIsBlockedByACellThatDoesNotValidate) {
    // Thirty rows of 20 pixels and a title row are far more than the 200 pixels of the grid, so
    // there is something to scroll.
    std::vector<std::string> rows;
    for (int i = 0; i < 30; ++i) rows.push_back(std::to_string(i) + "|x|y");
    fill(rows);
    grid->OnValida = [](TObject*, std::string& text) { return text != "bad"; };
    show();
    grid->MoveTo(1, 1);
    grid->OpenEditor();
    grid->SetEditorText("bad");
    // Scrolling first has to store the cell being edited. The refused text makes ScrollTo return
    // false and the top row stays; once the text is accepted, it scrolls and the editor remains
    // open.
    EXPECT_FALSE(grid->ScrollTo(10));
    EXPECT_EQ(grid->TopRow(), 1);
    grid->SetEditorText("good");
    EXPECT_TRUE(grid->ScrollTo(10));
    EXPECT_EQ(grid->TopRow(), 10);
    EXPECT_TRUE(grid->EditorVisible());
}

TEST_F(GridMouse, ScrollBarFollowsTheRowsAndScrollsTheGrid) {
    std::vector<std::string> rows;
    for (int i = 0; i < 30; ++i) rows.push_back(std::to_string(i) + "|x|y");
    fill(rows);
    show();
    auto* bar = grid->Handle()->findChild<QScrollBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    // If the bar could take the focus, using it would count as leaving the grid.
    EXPECT_EQ(bar->focusPolicy(), Qt::NoFocus);
    bar->setValue(5);
    EXPECT_EQ(grid->TopRow(), 5);
    grid->MoveTo(1, 30);
    EXPECT_EQ(bar->value(), grid->TopRow());
    // Three rows take about 60 pixels and fit, so the bar has to disappear.
    grid->SetRowCount(3);
    EXPECT_FALSE(bar->isVisible());
}

TEST_F(GridMouse, DisabledLookScrollsButNeverTakesTheFocus) {
    std::vector<std::string> rows;
    for (int i = 0; i < 30; ++i) rows.push_back(std::to_string(i) + "|x|y");
    fill(rows);
    // A second grid holds the focus, so the test can tell whether the disabled one takes it.
    auto* other = new TZQ7SGrid(form);
    other->SetParent(form);
    other->SetBounds(0, 205, 400, 50);
    show();
    other->SetFocus();
    grid->SetEnabled(false);
    EXPECT_FALSE(grid->CanFocus());
    QTest::mouseClick(grid->Handle(), Qt::LeftButton, Qt::NoModifier, cellCentre(1, 3));
    auto* bar = grid->Handle()->findChild<QScrollBar*>();
    // The bar of a disabled grid still scrolls it, while the click above has moved neither the
    // focus nor the current row.
    bar->setValue(8);
    Application->ProcessMessages();
    EXPECT_EQ(grid->TopRow(), 8);
    EXPECT_TRUE(other->Focused());
    EXPECT_EQ(grid->Row(), 1);
}

TEST_F(GridMouse, WideGridsScrollSidewaysToTheCurrentColumnAndClicksFollow) {
    grid->SetColCount(8);
    // The columns need 21 + 7 * 101 = 728 pixels and the grid has 400, so the last ones are out of
    // view at first.
    grid->ColWidths = {20, 100, 100, 100, 100, 100, 100, 100};
    fill({"a|b|c|d|e|f|g"});
    show();
    // The grid can have two bars, so the horizontal one is picked by its orientation.
    auto* bar = [&]() -> QScrollBar* {
        for (auto* b : grid->Handle()->findChildren<QScrollBar*>())
            if (b->orientation() == Qt::Horizontal) return b;
        return nullptr;
    }();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(grid->LeftCol(), 1);
    grid->MoveTo(7, 1);   // the last column comes into view
    EXPECT_GT(grid->LeftCol(), 1);
    EXPECT_EQ(bar->value(), grid->LeftCol());
    const int left = grid->LeftCol();
    // Right of the fixed column lies the first scrolled column.
    QTest::mouseClick(grid->Handle(), Qt::LeftButton, Qt::NoModifier, QPoint(21 + 50, 30));
    Application->ProcessMessages();
    // The first column beside the fixed one is LeftCol, not column 1, once the grid has scrolled;
    // a click has to be converted with that shift.
    EXPECT_EQ(grid->Col(), left);
    bar->setValue(1);
    EXPECT_EQ(grid->LeftCol(), 1);
    // A cell being edited that does not validate keeps the grid where it is.
    grid->OnValida = [](TObject*, std::string& text) { return text != "bad"; };
    grid->MoveTo(1, 1);
    grid->OpenEditor();
    grid->SetEditorText("bad");
    EXPECT_FALSE(grid->ScrollToColumn(3));
    EXPECT_EQ(grid->LeftCol(), 1);
}

// ---- Drag object -------------------------------------------------------------------

TEST_F(GridMouse, DragObjectLetsTheTargetScrollAboveItsRowsAndBelowIt) {
    fill({"a|1|x", "b|2|y", "c|3|z"});
    auto* target = new TZQ7SGrid(form);
    target->SetParent(form);
    target->SetBounds(0, 100, 400, 100);
    target->DefaultRowHeight = 19;
    std::vector<std::string> calls;
    // Logs the position in the target's own coordinates and marks who sent the call, what is being
    // dragged and the state, so one string checks all the arguments.
    target->OnDragOver = [&](TObject* sender, TObject* source, int x, int y, TDragState state, bool&) {
        calls.push_back(std::to_string(x) + "," + std::to_string(y) + (sender == target ? " target" : "") +
                        (dynamic_cast<TZQ7SGridDragObject*>(source) ? " drag" : "") +
                        (state == dsDragMove ? " move" : ""));
    };
    show();
    grid->RowSelect = true;
    grid->MoveTo(1, 2);
    TZQ7SGridDragObject drag(grid, target);
    EXPECT_EQ(drag.SourceSelection().Top, 2);
    EXPECT_EQ(drag.SourceSelection().Bottom, 2);
    const TPoint origin = target->ClientToScreen(TPoint{0, 0});
    // Over the target's data rows: the timer stops.
    drag.GetDragCursor(true, origin.X + 50, origin.Y + 60);
    EXPECT_FALSE(drag.TimerEnabled());
    EXPECT_TRUE(calls.empty());
    // Over its title row: the target is told, and the timer runs.
    drag.GetDragCursor(true, origin.X + 50, origin.Y + 5);
    EXPECT_TRUE(drag.TimerEnabled());
    EXPECT_EQ(calls, (std::vector<std::string>{"50,5 target drag move"}));
    // Below the target it keeps going; beside it, it stops.
    drag.GetDragCursor(true, origin.X + 50, origin.Y + 130);
    EXPECT_TRUE(drag.TimerEnabled());
    drag.GetDragCursor(true, origin.X + 450, origin.Y + 5);
    EXPECT_FALSE(drag.TimerEnabled());
    calls.clear();
    // Calls the timer's step directly with a pointer position, so the test does not have to wait
    // for the timer.
    drag.Tick(TPoint{origin.X + 7, origin.Y + 3});
    EXPECT_EQ(calls, (std::vector<std::string>{"7,3 target drag move"}));
}

// ---- Creation ---------------------------------------------------------------------

TEST_F(GridMouse, NewWindowRaisesALowRowHeightUnlessKept) {
    auto* g = new TZQ7SGrid(form);
    // The height is set before the parent, because a low value is raised when the grid gets its
    // window. KeepRowHeight has to be set before that moment too, as for the third grid below.
    g->DefaultRowHeight = 12;
    g->SetParent(form);
    EXPECT_GE(g->DefaultRowHeight, 17);
    auto* high = new TZQ7SGrid(form);
    high->DefaultRowHeight = 30;
    high->SetParent(form);
    EXPECT_EQ(high->DefaultRowHeight, 30);
    auto* kept = new TZQ7SGrid(form);
    kept->KeepRowHeight = true;
    kept->DefaultRowHeight = 12;
    kept->SetParent(form);
    EXPECT_EQ(kept->DefaultRowHeight, 12);
}

// ---- Painting ----------------------------------------------------------------------

class GridPaint : public GridMouse {
protected:
    QImage shot() {
        show();
        return grid->Handle()->grab().toImage();
    }
    static int count(const QImage& img, const QRect& area, const std::function<bool(QColor)>& test) {
        // The right and bottom of a QRect are inclusive, unlike those of a TRect, hence the <= in
        // both loops.
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (test(img.pixelColor(x, y))) ++n;
        return n;
    }
    QRect cellArea(int col, int row) const {
        int x = 0;
        for (int c = 0; c < col; ++c) x += grid->ColWidths[c] + 1;
        // Starts where the column starts and takes 19 of the 20 pixels, so grid lines are not
        // counted as part of the cell.
        return QRect(x, row * 20, grid->ColWidths[col], 19);
    }
};

TEST_F(GridPaint, SearchHighlightRedrawsTheMatchedPart) {
    fill({"Garcia|1|x", "Lopez|2|y"});
    grid->SearchColumn = 1;
    grid->SearchText = "gar";
    // The current cell is moved away from column 1, so that its own colours do not mix with the
    // search colour being counted.
    grid->MoveTo(3, 2);
    const QImage img = shot();
    auto orange = [](QColor c) { return c.red() > 200 && c.green() > 30 && c.green() < 140 && c.blue() < 80; };
    EXPECT_GT(count(img, cellArea(1, 1), orange), 5);
    EXPECT_EQ(count(img, cellArea(1, 2), orange), 0);
}

TEST_F(GridPaint, OwnerDrawnCellSkipsTheGridsDrawing) {
    fill({"XXXXXXXX|1|x"});
    grid->OnDrawCell = [this](TObject*, int c, int r, const TRect&, unsigned) {
        // Assigned on every call, so the flag is false again for each cell other than (1, 1) and
        // those are drawn as usual.
        grid->DrawCellHandled = c == 1 && r == 1;
    };
    grid->SetColor(clWhite);
    grid->MoveTo(3, 1);
    const QImage img = shot();
    auto dark = [](QColor c) { return c.lightness() < 100; };
    // Left unpainted by the grid: only the background fill shows.
    EXPECT_EQ(count(img, cellArea(1, 1).adjusted(2, 2, -2, -2), dark), 0);
}

TEST_F(GridPaint, NegativeNumbersShowInRedAndCanvasStyleHasTheLastWord) {
    fill({"a|-5|x", "b|5|y"});
    grid->OnGetEditType = [](TObject*, int c, int, TZQ7TipusEdit& t, uint16_t& l, uint16_t& d, bool&) {
        if (c == 2) {
            t = tNumeric;
            l = 8;
            d = 0;
        }
    };
    grid->MoveTo(3, 2);
    auto red = [](QColor c) { return c.red() > 180 && c.green() < 90 && c.blue() < 90; };
    QImage img = shot();
    EXPECT_GT(count(img, cellArea(2, 1), red), 3);
    EXPECT_EQ(count(img, cellArea(2, 2), red), 0);
    // Changes only the background of cell (2, 2). A filled background gives far more red than
    // digits would, hence the limit of 100 here against 3 for the number above.
    grid->OnObteEstilCanvas = [](int c, int r, TCanvas* cv) {
        if (c == 2 && r == 2) cv->Brush.Color = clRed;
    };
    img = grid->Handle()->grab().toImage();
    EXPECT_GT(count(img, cellArea(2, 2), red), 100);
}

}  // namespace
