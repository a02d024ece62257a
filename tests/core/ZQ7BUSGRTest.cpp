/*
 * Opens the search window on small lists and works it with real key strokes and mouse clicks. Run
 * does the common part: a set-up callback fills the grid, a timer starts the test's script once
 * the modal loop is running, and the chosen code and description come back through the fixture's
 * members. Keys go to whichever widget has the focus, so a script depends on the focus the window
 * gives itself. Message boxes are replaced by a counter, because a real one would stop the run.
 */
#include "core/windows/ZQ7BUSGR.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPoint>

#include <cstdlib>

#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7SGRID.h"
#include "core/ZQ7DLG.h"
#include "core/windows/ZQ7VGLOBF.h"
#include "tests/core/CoreWindowsFixture.h"

namespace {

struct Line {
    const char* code;
    const char* description;
};

// The department list of a small shop, as a set-up routine fills it.
const std::vector<Line> kDepartments = {
    {"3", "PERFUMERIA"}, {"1", "ALIMENTACION"}, {"7", "FERRETERIA"}, {"2", "BEBIDAS"},
    {"5", "DROGUERIA"},  {"4", "TEXTIL"},       {"9", "PAPELERIA"},
};

// The defaults open a plain list of departments sorted by code, with title sorting but without
// search edits, multiple selection, length limit or F2.
struct Options {
    std::vector<Line> lines = kDepartments;
    bool searchEdits = false;
    bool titleSorting = true;
    bool multi = false;
    int maximum = 0;
    uint16_t searchColumn = 0;
    bool f2 = false;
};

class SearchGrid : public corewin::CoreWindowsTest {
protected:
    void SetUp() override {
        corewin::CoreWindowsTest::SetUp();
        savedBox = MessageBoxHandler;
        MessageBoxHandler = [this](const std::string&, uint8_t kind, uint16_t, int, const std::string&) {
            // Just the warnings are counted; the returned 1 closes the box at once for the caller.
            warnings += kind == dkWarning;
            return 1;
        };
    }
    void TearDown() override {
        MessageBoxHandler = savedBox;
        corewin::CoreWindowsTest::TearDown();
    }

    // Shows the window filled from Opt; Script runs once it is up.
    int Run(const Options& opt, std::function<void(TZQ7BUSGRF&)> script) {
        // Cleared because the pointer of an earlier run refers to a window that has ended. It
        // stays null if the set-up never reaches phase 1, and the script is then skipped.
        form = nullptr;
        auto setUp = [&](TObject*, TZQ7BUSGRF* f, uint8_t phase) {
            // The callback is called with a phase number, and the window is filled in phase 1
            // alone.
            if (phase != 1) return;
            form = f;
            f->SearchEdits = opt.searchEdits;
            f->TitleSorting = opt.titleSorting;
            f->MultiSelection = opt.multi;
            f->MaximumLength = opt.maximum;
            f->SearchColumn = opt.searchColumn;
            f->ZQ7BotoF2->SetVisible(opt.f2);
            // Describes the columns to the grid: a positive number of one digit for the code and a
            // text of up to 30 characters for the description.
            f->EditType = [](TZQ7SGrid*, int col, int, bool& formatted, uint16_t& decimals, uint16_t& length,
                             TZQ7TipusEdit& type) {
                formatted = true;
                decimals = 0;
                length = col == 0 ? 1 : 30;
                type = col == 0 ? tNumericPositiu : tCaracter;
            };
            TZQ7SGrid* g = f->GridCerca;
            g->SetColCount(2);
            // Row 0 holds the titles, so the lines start at row 1 and an empty list still has one
            // row.
            g->SetRowCount(static_cast<int>(opt.lines.size()) + 1);
            g->SetCells(0, 0, "Num");
            g->SetCells(1, 0, "Departamento");
            for (size_t i = 0; i < opt.lines.size(); ++i) {
                g->SetCells(0, static_cast<int>(i) + 1, opt.lines[i].code);
                g->SetCells(1, static_cast<int>(i) + 1, opt.lines[i].description);
            }
        };
        // Queued before the window opens, since ShowSearchGridForm returns only after it closes.
        // The captured references stay valid because Run waits for that return.
        QTimer::singleShot(0, [&] {
            Application->ProcessMessages();
            // On a real X server keys reach the window only once it is active.
            if (QWidget* modal = QApplication::activeModalWidget()) {
                (void)QTest::qWaitForWindowExposed(modal, 2000);
                (void)QTest::qWaitForWindowActive(modal, 2000);
            }
            if (form) {
                script(*form);
                Application->ProcessMessages();
                // A script that leaves the window open would block the test forever, so an unused
                // result closes it. Callers see mrCancel in that case.
                if (form->ModalResult == mrNone && form->Showing()) form->ModalResult = 99;
            }
        });
        // Both texts go in as starting values and come out as the choice, so a test may set them
        // before calling Run.
        return ShowSearchGridForm(setUp, nullptr, code, description);
    }
    static void Keys(const std::string& text) {
        QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(text.c_str()));
        Application->ProcessMessages();
    }
    static void Key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        // The focus widget is looked up again for each key, because an earlier key may have moved
        // the focus.
        QTest::keyClick(QApplication::focusWidget(), k, m);
        Application->ProcessMessages();
    }
    static std::string Current(TZQ7BUSGRF& f, int col = 1) { return f.GridCerca->Cells(col, f.GridCerca->Row()); }
    static void ClickTitle(TZQ7BUSGRF& f, int col) {
        TZQ7SGrid* g = f.GridCerca;
        int x = 5;
        // Skips the columns to the left, each with its grid line, to land five pixels inside the
        // wanted title.
        for (int c = 0; c < col; ++c) x += g->ColWidths[c] + g->GridLineWidth;
        QTest::mouseClick(g->Handle(), Qt::LeftButton, Qt::NoModifier, QPoint(x, 5));
        Application->ProcessMessages();
    }

    TMessageBoxHandler savedBox;
    int warnings = 0;
    TZQ7BUSGRF* form = nullptr;
    std::string code, description;
};

TEST_F(SearchGrid, EnterOnTheGridChoosesTheCurrentLineSortedByTheSearchColumn) {
    std::vector<std::string> seen;
    int r = Run({}, [&](TZQ7BUSGRF& f) {
        // Sorted by the code column at opening; Down twice reaches the third code.
        Key(Qt::Key_Down);
        Key(Qt::Key_Down);
        seen.push_back(Current(f, 0));
        Key(Qt::Key_End);
        seen.push_back(Current(f, 0));
        // The sorted codes are 1, 2, 3, 4, 5, 7, 9. Home returns to 1, so a single Down before
        // Return chooses 2, BEBIDAS.
        Key(Qt::Key_Home);
        seen.push_back(Current(f, 0));
        Key(Qt::Key_Down);
        Key(Qt::Key_Return);
    });
    EXPECT_EQ(r, mrOk);
    EXPECT_EQ(seen, (std::vector<std::string>{"3", "9", "1"}));
    EXPECT_EQ(code, "2");
    EXPECT_EQ(description, "BEBIDAS");
}

TEST_F(SearchGrid, EscAndAnEmptyListAnswerTwo) {
    code = "5";
    EXPECT_EQ(Run({}, [](TZQ7BUSGRF&) { Key(Qt::Key_Escape); }), mrCancel);
    // Leaving with Esc must not touch the text that was passed in.
    EXPECT_EQ(code, "5");
    Options empty;
    empty.lines.clear();
    // Even an OK result becomes mrCancel when there is no line to choose.
    EXPECT_EQ(Run(empty, [](TZQ7BUSGRF& f) { f.ModalResult = mrOk; }), mrCancel);
}

TEST_F(SearchGrid, OneBlankLineAnswersTwoAndEmptiesTheTextsEvenOnOk) {
    Options blank;
    // A list whose sole line is blank counts as empty, but unlike Esc it also clears the texts
    // that were passed in.
    blank.lines = {{"", ""}};
    code = "X";
    description = "Y";
    EXPECT_EQ(Run(blank, [](TZQ7BUSGRF&) { Key(Qt::Key_Return); }), mrCancel);
    EXPECT_EQ(code, "");
    EXPECT_EQ(description, "");
}

TEST_F(SearchGrid, APatternFindsContainedLettersAndDownGoesToTheNextMatch) {
    Options opt;
    opt.searchEdits = true;
    // Searching by description also sorts by it and puts the focus in ConcepteBusca, which the
    // typed text relies on.
    opt.searchColumn = 1;
    std::vector<std::string> seen;
    int r = Run(opt, [&](TZQ7BUSGRF& f) {
        EXPECT_TRUE(f.ConcepteBusca->Focused());
        // The star asks for the letters anywhere in the text; without it the text has to match
        // from the start.
        Keys("*ER");   // FERRETERIA, PERFUMERIA, DROGUERIA, PAPELERIA contain "ER"
        seen.push_back(Current(f));
        Key(Qt::Key_Down);
        seen.push_back(Current(f));
        Key(Qt::Key_Down);
        seen.push_back(Current(f));
        Key(Qt::Key_Up);
        seen.push_back(Current(f));
        Key(Qt::Key_Return);
    });
    EXPECT_EQ(r, mrOk);
    // Sorted by description: ALIMENTACION BEBIDAS DROGUERIA FERRETERIA PAPELERIA PERFUMERIA TEXTIL.
    EXPECT_EQ(seen, (std::vector<std::string>{"DROGUERIA", "FERRETERIA", "PAPELERIA", "FERRETERIA"}));
    // Down twice and Up once end at FERRETERIA, whose code is 7.
    EXPECT_EQ(code, "7");
}

TEST_F(SearchGrid, TypedTextGoesToAnEqualStartOrTheFirstLineSortingAfterIt) {
    struct Case {
        const char* typed;
        const char* current;
    };
    // Nothing found leaves the line that was current (the first one given).
    const Case cases[] = {{"fer", "FERRETERIA"}, {"CAS", "DROGUERIA"}, {"be", "BEBIDAS"}, {"ZZZ", "PERFUMERIA"},
                          {"pap", "PAPELERIA"}};
    // "CAS" starts no line and falls between BEBIDAS and DROGUERIA, so the latter is taken. "ZZZ"
    // sorts after TEXTIL, and the selection stays on PERFUMERIA, which the sort has moved away
    // from the top. Lower case finds the same lines as upper case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Options opt;
        opt.searchEdits = true;
        opt.searchColumn = 1;
        std::string seen;
        Run(opt, [&](TZQ7BUSGRF& f) {
            Keys(c.typed);
            seen = Current(f);
        });
        EXPECT_EQ(seen, c.current);
    }
}

TEST_F(SearchGrid, StartingTextsSearchAndBackspaceInAnEmptyEditMovesToTheOther) {
    Options opt;
    opt.searchEdits = true;
    opt.searchColumn = 1;
    // The starting description is searched on opening, as if it had been typed, and finds TEXTIL.
    description = "TEX";
    std::string start, focusAfterBack;
    int r = Run(opt, [&](TZQ7BUSGRF& f) {
        start = Current(f);
        f.CodiBusca->SetFocus();   // entering the code edit empties the other one
        Application->ProcessMessages();
        Key(Qt::Key_Backspace);
        focusAfterBack = f.ConcepteBusca->Focused() ? "ConcepteBusca" : "other";
        // The edit was emptied when the focus left it, so the pattern does not follow the old
        // "TEX". FERRETERIA is the one line containing "TER".
        Keys("*TER");
        Key(Qt::Key_Return);
    });
    EXPECT_EQ(start, "TEXTIL");
    EXPECT_EQ(focusAfterBack, "ConcepteBusca");
    EXPECT_EQ(r, mrOk);
    EXPECT_EQ(description, "FERRETERIA");
}

TEST_F(SearchGrid, ClickingOneTitleTwiceSortsAscendingThenDescending) {
    std::vector<std::string> firsts;
    Run({}, [&](TZQ7BUSGRF& f) {
        ClickTitle(f, 1);
        firsts.push_back(f.GridCerca->Cells(1, 1));
        ClickTitle(f, 1);
        firsts.push_back(f.GridCerca->Cells(1, 1));
        // A title other than the last one clicked starts ascending again, whatever the previous
        // direction was.
        ClickTitle(f, 0);
        firsts.push_back(f.GridCerca->Cells(0, 1));
    });
    EXPECT_EQ(firsts, (std::vector<std::string>{"ALIMENTACION", "TEXTIL", "1"}));
}

TEST_F(SearchGrid, MultiSelectionJoinsTheChosenLinesWithinTheMaximumLength) {
    Options opt;
    opt.multi = true;
    // Each chosen line costs its ten characters and one separator, so three lines need 33 and even
    // two need 22.
    opt.maximum = 20;
    opt.lines = {{"1", "AAAAAAAAAA"}, {"2", "BBBBBBBBBB"}, {"3", "CCCCCCCCCC"}, {"4", "DDDDDDDDDD"}};
    bool stillOpen = false;
    int r = Run(opt, [&](TZQ7BUSGRF& f) {
        // Three lines of ten characters: over twenty with their separators.
        Key(Qt::Key_Down, Qt::ShiftModifier);
        Key(Qt::Key_Down, Qt::ShiftModifier);
        Key(Qt::Key_Return);
        // Going over the limit warns and keeps the window open; Run then closes it, which explains
        // the mrCancel below.
        stillOpen = f.ModalResult == mrNone && f.Showing();
    });
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(warnings, 1);
    EXPECT_EQ(r, mrCancel);
    opt.maximum = 22;   // two lines with their separators fit exactly
    r = Run(opt, [&](TZQ7BUSGRF& f) {
        // A click chooses the second line alone, a Shift click adds the third.
        const int line = f.GridCerca->DefaultRowHeight + f.GridCerca->GridLineWidth;
        // The title row comes first, so the second line begins two row heights down, each
        // including its grid line.
        QTest::mouseClick(f.GridCerca->Handle(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 2 * line + 5));
        QTest::mouseClick(f.GridCerca->Handle(), Qt::LeftButton, Qt::ShiftModifier, QPoint(20, 3 * line + 5));
        Application->ProcessMessages();
        Key(Qt::Key_Return);
    });
    // The counter runs on across both calls of Run, so an unchanged 1 means the second choice
    // raised no warning.
    EXPECT_EQ(warnings, 1);
    EXPECT_EQ(r, mrOk);
    // A separator follows each line, the last one included. The literals are split because the
    // escape would otherwise absorb the 3 here, and the C below, as hex digits.
    EXPECT_EQ(code, "2\x02" "3\x02");
    EXPECT_EQ(description, "BBBBBBBBBB\x02" "CCCCCCCCCC\x02");
}

TEST_F(SearchGrid, F2EndsWithYesOnlyWhileItIsShown) {
    Options opt;
    opt.f2 = true;
    EXPECT_EQ(Run(opt, [](TZQ7BUSGRF& f) { f.ZQ7BotoF2->PerformClick(); }), mrYes);
    // Yes returns the current line just as OK does, here the first one in code order.
    EXPECT_EQ(code, "1");
    EXPECT_EQ(Run({}, [](TZQ7BUSGRF& f) {
                  // Calling the handler directly goes round the hidden button, so the handler
                  // itself has to check whether F2 is shown.
                  f.ZQ7BotoF2Click();
                  EXPECT_EQ(f.ModalResult, mrNone);
              }),
              mrCancel);
}

TEST_F(SearchGrid, TheWindowKeepsItsWidthAndAHeightRange) {
    struct Case {
        bool edits;
        int minH, maxH;
    };
    // The search edits add four pixels to both limits. Without visual styles seven come off, so
    // the range with edits is 393 to 693.
    for (const Case& c : {Case{true, 400, 700}, Case{false, 396, 696}}) {
        Options opt;
        opt.searchEdits = c.edits;
        int minW = 0, maxW = 0, minH = 0, maxH = 0, width = 0, gridTop = 0;
        Run(opt, [&](TZQ7BUSGRF& f) {
            f.TrackingSizes(minW, maxW, minH, maxH);
            width = f.Width();
            gridTop = f.GridCerca->Top();
            // The grid's height is kept at a multiple of 20 plus 3, for example 203 or 223,
            // whether or not the edits are shown.
            EXPECT_EQ((f.GridCerca->Height() - 3) % 20, 0);
        });
        const int b = ThemesEnabled() ? 0 : 7;   // one less with visual styles, eight without
        // Equal minimum and maximum widths are what prevents resizing sideways.
        EXPECT_EQ(minW, width);
        EXPECT_EQ(maxW, width);
        EXPECT_EQ(minH, c.minH - b);
        EXPECT_EQ(maxH, c.maxH - b);
        EXPECT_EQ(gridTop, c.edits ? 41 : 16);
    }
}

// The window with its search edits and a pattern found. ZQ_SCREENSHOT_DIR keeps the picture.
TEST_F(SearchGrid, PaintsTheListAndItsSearchEdits) {
    Options opt;
    opt.searchEdits = true;
    opt.searchColumn = 1;
    QImage shot;
    int width = 0;
    Run(opt, [&](TZQ7BUSGRF& f) {
        Keys("*ER");
        Key(Qt::Key_Down);
        Application->ProcessMessages();
        // The picture is taken inside the script, because the window has already ended when Run
        // returns.
        shot = f.Handle()->grab().toImage();
        width = f.Width();
    });
    EXPECT_EQ(shot.width(), width);
    // The picture is written only on request and is not compared; the test itself checks just its
    // width.
    if (const char* out = std::getenv("ZQ_SCREENSHOT_DIR")) shot.save(QString(out) + "/search-grid.png");
}

}  // namespace
