// Typing in a document's tables: Tab and Shift+Tab go from cell to cell, Tab
// in the last cell adds a row written like the last one (its widths,
// borders and cell paragraphs), read back by pandoc and unrtf.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextTable>
#include <QtTest/QTest>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "richtext/ZQ7WP.h"
#include "richtext/windows/RtfTextDocument.h"
#include "richtext/windows/ZQ7RTFED.h"
#include "tests/richtext/HtmlCells.h"

#include "tests/richtext/windows/OffscreenEditor.h"

namespace {

namespace fs = std::filesystem;

using namespace offscreen_editor;

// pandoc's cells, "[a][b]" row after row, and its rows counted.
std::string PandocCells(const fs::path& file, int* Rows = nullptr) {
    const std::string html = Reader("pandoc -f rtf -t html '" + file.string() + "' 2>/dev/null");
    const std::string cells = HtmlTableCells(html);
    if (Rows) {
        *Rows = 0;
        for (size_t at = html.find("<tr"); at != std::string::npos; at = html.find("<tr", at + 1)) ++*Rows;
    }
    return cells;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class TableTyping : public FolderTest {
protected:
    TableTyping() : FolderTest("unrtf pandoc") {}
};

// The caret put at the start of the cell that shows Text.
void CaretInCell(QTextEdit* e, const QString& Text) {
    QTextCursor c = e->document()->find(Text);
    ASSERT_FALSE(c.isNull()) << Text.toStdString();
    ASSERT_NE(c.currentTable(), nullptr);
    c.setPosition(c.selectionStart());
    e->setTextCursor(c);
    e->setFocus();
}

const char* const kBordered =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\r\n"
    "{\\colortbl;\\red0\\green0\\blue0;\\red200\\green0\\blue0;}\r\n"
    "\\pard\\plain\\f0\\fs22 Pedido:\\par\r\n"
    "\\trowd\\trgaph70\\trleft0\\clbrdrt\\brdrs\\brdrw15\\brdrcf2\\clbrdrb\\brdrs\\brdrw15\\cellx2500"
    "\\clbrdrt\\brdrs\\brdrw15\\brdrcf2\\clbrdrb\\brdrs\\brdrw15\\cellx5000"
    "\\clbrdrt\\brdrs\\brdrw15\\brdrcf2\\clbrdrb\\brdrs\\brdrw15\\cellx9000\r\n"
    "\\pard\\intbl Pieza\\cell Cantidad\\cell Precio\\cell\\row\r\n"
    "\\trowd\\trgaph70\\trleft0\\clbrdrl\\brdrdb\\brdrw10\\cellx2500\\clbrdrl\\brdrdb\\brdrw10\\cellx5000"
    "\\clbrdrl\\brdrdb\\brdrw10\\cellx9000\r\n"
    "\\pard\\intbl\\qr Tuerca\\cell 4\\cell 0,30\\cell\\row\r\n"
    "\\pard\\plain\\f0\\fs22 Gracias.\\par\r\n}";
const char* const kLastRowDefinition =
    "\\trowd\\trgaph70\\trleft0\\clbrdrl\\brdrdb\\brdrw10\\cellx2500\\clbrdrl\\brdrdb\\brdrw10\\cellx5000"
    "\\clbrdrl\\brdrdb\\brdrw10\\cellx9000";

// Tab from the last row's first cell walks its cells, then adds a row like
// it; the typed texts land in the new cells. Four ways of writing a table:
// rows at the top level, rows in groups, cells and row end in a group, and
// pandoc's own.
TEST_F(TableTyping, TabInTheLastCellAddsARowLikeTheLastCrosscheck) {
    const std::string pandoc =
        Reader("printf '| Pieza | Cantidad | Precio |\\n|---|---|---|\\n| Tuerca | 4 | 0,30 |\\n' | "
               "pandoc -f markdown -t rtf -s");
    ASSERT_NE(pandoc.find("\\trowd"), std::string::npos) << pandoc;
    std::string grouped = kBordered;
    for (const char* row : {"\\trowd\\trgaph70\\trleft0\\clbrdrt", "\\trowd\\trgaph70\\trleft0\\clbrdrl"})
        grouped.insert(grouped.find(row), "{");
    for (size_t at = grouped.find("\\row\r\n"); at != std::string::npos; at = grouped.find("\\row\r\n", at + 6))
        grouped.insert(at + 4, "}");
    // A row whose cells and end stand in a group of their own: the row
    // cannot be cut out whole, its definition words are copied.
    std::string cut = kBordered;
    for (const char* row : {"\\trowd\\trgaph70\\trleft0\\clbrdrt", "\\trowd\\trgaph70\\trleft0\\clbrdrl"})
        cut.insert(cut.find(row), "{");
    for (size_t at = cut.find("\\pard\\intbl"); at != std::string::npos; at = cut.find("\\pard\\intbl", at + 1))
        cut.insert(at + 11, " {");
    for (size_t at = cut.find("\\row\r\n"); at != std::string::npos; at = cut.find("\\row\r\n", at + 6))
        cut.insert(at + 4, "}}");
    struct Case {
        std::string Name, Rtf, Definition;
    };
    const Case cases[] = {
        {"rows", kBordered, kLastRowDefinition},
        {"groups", grouped, kLastRowDefinition},
        {"cut", cut, kLastRowDefinition},
        {"pandoc", pandoc, "\\cellx2880\\cellx5760\\cellx8640"},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.Name);
        ASSERT_EQ(Count(t.Rtf, "\\row"), 2u);
        const fs::path file = dir_ / (t.Name + ".rtf");
        std::ofstream(file, std::ios::binary) << t.Rtf;
        {
            TZQ7RTFEDF w(file.string());
            w.show();
            QTextEdit* e = w.Editor();
            CaretInCell(e, "Tuerca");
            QTest::keyClick(e, Qt::Key_Tab);
            QTest::keyClick(e, Qt::Key_Tab);
            QTest::keyClicks(e, "0,35");   // the selected "0,30" typed over
            QTest::keyClick(e, Qt::Key_Tab);
            ASSERT_NE(e->textCursor().currentTable(), nullptr);
            EXPECT_EQ(e->textCursor().currentTable()->rows(), 3);
            QTest::keyClicks(e, "Arandela");
            QTest::keyClick(e, Qt::Key_Tab);
            QTest::keyClicks(e, "10");
            QTest::keyClick(e, Qt::Key_Tab);
            QTest::keyClicks(e, "0,05");
            ASSERT_TRUE(w.Save());
        }
        const std::string rtf = ReadFile(file);
        int rows = 0;
        EXPECT_EQ(PandocCells(file, &rows),
                  "[Pieza][Cantidad][Precio][Tuerca][4][0,35][Arandela][10][0,05]") << rtf;
        EXPECT_EQ(rows, 3) << rtf;
        const std::string words = UnrtfWords(file);
        EXPECT_NE(words.find("Pieza Cantidad Precio Tuerca 4 0,35 Arandela 10 0,05"), std::string::npos) << words;
        // The new row has the widths and borders of the row it was copied from.
        EXPECT_EQ(Count(rtf, "\\row"), 3u) << rtf;
        EXPECT_EQ(Count(rtf, t.Definition), 2u) << rtf;
        // Opened again: one table of three rows.
        TZQ7RTFEDF again(file.string());
        QTextCursor c = again.Editor()->document()->find("Arandela");
        ASSERT_FALSE(c.isNull());
        ASSERT_NE(c.currentTable(), nullptr);
        EXPECT_EQ(c.currentTable()->rows(), 3);
        EXPECT_EQ(c.currentTable()->cellAt(c).row(), 2);
    }
}

// A merge field in the last row is not copied into the added row; the
// new row's cells keep the last row's cell paragraphs (right aligned).
TEST_F(TableTyping, AddedRowTakesNoFieldOfTheRowAboveCrosscheck) {
    const fs::path file = dir_ / "campo.rtf";
    std::ofstream(file, std::ios::binary)
        << "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\r\n\\pard Pedido:\\par\r\n"
           "\\trowd\\trgaph70\\cellx3000\\cellx6000\r\n\\pard\\intbl\\qr Cliente\\cell "
           "{\\field{\\*\\fldinst MERGEFIELD 0008NOMBRE}{\\fldrslt NOMBRE X}}\\cell\\row\r\n\\pard Fin.\\par\r\n}";
    {
        TZQ7RTFEDF w(file.string());
        w.show();
        QTextEdit* e = w.Editor();
        CaretInCell(e, "Cliente");
        QTest::keyClick(e, Qt::Key_Tab);
        QTest::keyClick(e, Qt::Key_Tab);
        QTest::keyClicks(e, "Contacto");
        QTest::keyClick(e, Qt::Key_Tab);
        QTest::keyClicks(e, "Sra. Vidal");
        ASSERT_TRUE(w.Save());
    }
    const std::string rtf = ReadFile(file);
    TRtfDocument doc;
    ASSERT_TRUE(doc.Parse(rtf));
    EXPECT_EQ(RtfMergeFields(doc.Root()).size(), 1u) << rtf;
    // pandoc leaves the field's placeholder out; unrtf shows it.
    int rows = 0;
    const std::string cells = PandocCells(file, &rows);
    EXPECT_EQ(rows, 2) << rtf;
    EXPECT_EQ(cells.substr(cells.find("]") + 1), "[][Contacto][Sra. Vidal]") << rtf;
    EXPECT_EQ(Count(rtf, "\\pard\\intbl\\qr "), 2u) << rtf;
    EXPECT_NE(UnrtfWords(file).find("Cliente NOMBRE X Contacto Sra. Vidal Fin."), std::string::npos)
        << UnrtfWords(file);
}

// Rows of fewer cells than others: Tab never enters a cell the row does not
// have (text typed there would be lost), and a row added below a short last
// row is as short; what is typed is read back by pandoc.
TEST_F(TableTyping, RowsOfFewerCellsTakeTypingOnlyInTheirOwnCellsCrosscheck) {
    const fs::path file = dir_ / "corta.rtf";
    std::ofstream(file, std::ios::binary)
        << "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\r\n\\pard Pedido:\\par\r\n"
           "\\trowd\\trgaph70\\cellx9000\r\n\\pard\\intbl Titulo\\cell\\row\r\n"
           "\\trowd\\trgaph70\\cellx3000\\cellx6000\\cellx9000\r\n\\pard\\intbl A\\cell B\\cell C\\cell\\row\r\n"
           "\\trowd\\trgaph70\\cellx9000\r\n\\pard\\intbl Total\\cell\\row\r\n\\pard Fin.\\par\r\n}";
    {
        TZQ7RTFEDF w(file.string());
        w.show();
        QTextEdit* e = w.Editor();
        CaretInCell(e, "Titulo");
        QTest::keyClick(e, Qt::Key_Tab);
        EXPECT_EQ(e->textCursor().selectedText(), QString("A"));
        CaretInCell(e, "Total");
        QTextCursor c = e->textCursor();
        c.movePosition(QTextCursor::EndOfBlock);
        e->setTextCursor(c);
        QTest::keyClicks(e, " 12");
        QTest::keyClick(e, Qt::Key_Tab);
        QTest::keyClicks(e, "Portes incluidos");
        QTest::keyClick(e, Qt::Key_Tab);   // the new row's only cell is its last: one more row
        QTest::keyClicks(e, "IVA aparte");
        ASSERT_TRUE(w.Save());
    }
    const std::string rtf = ReadFile(file);
    int rows = 0;
    // pandoc fills the short rows up with empty cells of its own.
    std::string cells = PandocCells(file, &rows);
    for (size_t at = cells.find("[]"); at != std::string::npos; at = cells.find("[]")) cells.erase(at, 2);
    EXPECT_EQ(cells, "[Titulo][A][B][C][Total 12][Portes incluidos][IVA aparte]") << rtf;
    EXPECT_EQ(rows, 5) << rtf;
    EXPECT_EQ(Count(rtf, "\\trowd\\trgaph70\\cellx9000"), 4u) << rtf;
    EXPECT_NE(UnrtfWords(file).find("Total 12 Portes incluidos IVA aparte Fin."), std::string::npos)
        << UnrtfWords(file);
}

// Shift+Tab goes back a cell (to the row above from a row's first cell) and
// stays in the first cell; Ctrl+Tab types a tab in a cell; outside a table
// Tab types a tab. Nothing is added by going back.
TEST_F(TableTyping, ShiftTabGoesBackCtrlTabAndTabOutsideTypeATab) {
    const fs::path file = dir_ / "atras.rtf";
    std::ofstream(file, std::ios::binary) << kBordered;
    TZQ7RTFEDF w(file.string());
    w.show();
    QTextEdit* e = w.Editor();
    CaretInCell(e, "Tuerca");
    QTest::keyClick(e, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(e->textCursor().selectedText(), QString("Precio"));
    for (int k = 0; k < 4; ++k) QTest::keyClick(e, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(e->textCursor().selectedText(), QString("Pieza"));
    QTest::keyClick(e, Qt::Key_Tab);
    EXPECT_EQ(e->textCursor().selectedText(), QString("Cantidad"));
    QTextCursor c = e->textCursor();
    c.setPosition(c.selectionEnd());
    e->setTextCursor(c);
    QTest::keyClick(e, Qt::Key_Tab, Qt::ControlModifier);
    QTest::keyClicks(e, "ud.");
    EXPECT_EQ(e->textCursor().currentTable()->rows(), 2);
    QTextCursor out = e->document()->find("Gracias.");
    ASSERT_FALSE(out.isNull());
    out.setPosition(out.selectionEnd());
    e->setTextCursor(out);
    QTest::keyClick(e, Qt::Key_Tab);
    QTest::keyClicks(e, "Fin");
    ASSERT_TRUE(w.Save());
    const std::string rtf = ReadFile(file);
    EXPECT_EQ(Count(rtf, "\\row"), 2u) << rtf;
    EXPECT_NE(rtf.find("Cantidad\\tab ud."), std::string::npos) << rtf;
    EXPECT_EQ(PandocCells(file), "[Pieza][Cantidad ud.][Precio][Tuerca][4][0,30]") << rtf;   // pandoc: a tab is a blank
    EXPECT_NE(UnrtfWords(file).find("Gracias. Fin"), std::string::npos) << UnrtfWords(file);
}

}  // namespace
