// Joining and parting table cells in the document editor: the joined cells
// are written with the join words word processors use, each cell keeping its
// width, so that readers without joins keep every text in its column.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QPushButton>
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

#include "richtext/windows/ZQ7RTFED.h"
#include "tests/richtext/HtmlCells.h"

#include "tests/richtext/windows/OffscreenEditor.h"

namespace {

namespace fs = std::filesystem;

using namespace offscreen_editor;

std::string PandocCells(const fs::path& file) {
    return HtmlTableCells(Reader("pandoc -f rtf -t html '" + file.string() + "' 2>/dev/null"));
}

// The rows of the document's table, as written (the editor writes the
// paragraphs around it in its own way).
std::string TableRows(const std::string& Rtf) {
    const size_t from = Rtf.find("\\trowd"), to = Rtf.rfind("\\row");
    return from == std::string::npos || to == std::string::npos ? std::string() : Rtf.substr(from, to + 4 - from);
}

class TableMerge : public FolderTest {
protected:
    TableMerge() : FolderTest("unrtf pandoc") {}
};

// The cell that shows Text.
QTextTableCell CellOf(QTextEdit* e, const QString& Text, QTextTable** Table = nullptr) {
    QTextCursor c = e->document()->find(Text);
    if (c.isNull() || !c.currentTable()) return QTextTableCell();
    if (Table) *Table = c.currentTable();
    return c.currentTable()->cellAt(c);
}

void Click(TZQ7RTFEDF& w, const char* Name) {
    auto* b = w.findChild<QPushButton*>(QString::fromLatin1(Name));
    ASSERT_NE(b, nullptr) << Name;
    ASSERT_TRUE(b->isEnabled()) << Name;
    EXPECT_EQ(b->toolTip().indexOf("no disponible"), -1) << b->toolTip().toStdString();
    b->click();
}

const char* const kProlog = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\r\n"
                            "\\pard\\plain\\f0\\fs22 Pedido:\\par\r\n";
const char* const kFirstRowCells =
    "\\clbrdrt\\brdrs\\brdrw15\\clbrdrb\\brdrs\\brdrw15\\cellx2500"
    "\\clbrdrt\\brdrs\\brdrw15\\clbrdrb\\brdrs\\brdrw15\\cellx5000"
    "\\clbrdrt\\brdrs\\brdrw15\\clbrdrb\\brdrs\\brdrw15\\cellx9000\r\n";
const char* const kSecondRow =
    "\\trowd\\trgaph70\\trleft0\\clbrdrl\\brdrdb\\brdrw10\\cellx2500\\clbrdrl\\brdrdb\\brdrw10\\cellx5000"
    "\\clbrdrl\\brdrdb\\brdrw10\\cellx9000\r\n"
    "\\pard\\intbl\\qr Tuerca\\cell 4\\cell 0,30\\cell\\row\r\n";
const char* const kEnd = "\\pard\\plain\\f0\\fs22 Gracias.\\par\r\n}";

// Two cells of a row selected and joined: the file gets \clmgf and \clmrg
// before their own \cellx; the other row, the borders and the paragraphs
// stay as they were. pandoc (which knows no joins) keeps the columns, our
// reader shows the cells joined again; parting them writes the row as before.
TEST_F(TableMerge, JoinedCellsAreWrittenWithJoinWordsAndPartedBackCrosscheck) {
    const std::string original = std::string(kProlog) + "\\trowd\\trgaph70\\trleft0" + kFirstRowCells +
                                 "\\pard\\intbl Pieza\\cell Cantidad\\cell \\cell\\row\r\n" + kSecondRow + kEnd;
    const fs::path file = dir_ / "unir.rtf";
    std::ofstream(file, std::ios::binary) << original;
    {
        TZQ7RTFEDF w(file.string());
        w.show();
        QTextEdit* e = w.Editor();
        QTextTable* table = nullptr;
        const QTextTableCell from = CellOf(e, "Cantidad", &table);
        ASSERT_TRUE(from.isValid());
        QTextCursor c = from.firstCursorPosition();
        c.setPosition(table->cellAt(0, 2).firstCursorPosition().position(), QTextCursor::KeepAnchor);
        ASSERT_TRUE(c.hasComplexSelection());
        e->setTextCursor(c);
        Click(w, "BotoUNIR");
        EXPECT_EQ(table->cellAt(0, 1).columnSpan(), 2);
        EXPECT_EQ(table->cellAt(0, 2).column(), 1);
        EXPECT_EQ(table->cellAt(1, 1).columnSpan(), 1);
        ASSERT_TRUE(w.Save());
    }
    const std::string joined = ReadFile(file);
    std::string definition = kFirstRowCells;
    definition.insert(definition.find("\\cellx9000"), "\\clmrg");
    definition.insert(definition.find("\\cellx5000"), "\\clmgf");
    EXPECT_EQ(TableRows(joined), TableRows("\\trowd\\trgaph70\\trleft0" + definition +
                                          "\\pard\\intbl Pieza\\cell Cantidad\\cell \\cell\\row\r\n" + kSecondRow));
    // pandoc shows the joined cell's text in its first column and nothing under it.
    EXPECT_EQ(PandocCells(file), "[Pieza][Cantidad][][Tuerca][4][0,30]") << joined;
    EXPECT_NE(UnrtfWords(file).find("Pedido: Pieza Cantidad Tuerca 4 0,30 Gracias."), std::string::npos)
        << UnrtfWords(file);
    {
        TZQ7RTFEDF w(file.string());
        w.show();
        QTextEdit* e = w.Editor();
        QTextTable* table = nullptr;
        const QTextTableCell cell = CellOf(e, "Cantidad", &table);
        ASSERT_TRUE(cell.isValid());
        EXPECT_EQ(cell.column(), 1);
        EXPECT_EQ(cell.columnSpan(), 2);
        e->setTextCursor(cell.firstCursorPosition());
        Click(w, "BotoPARTIR");
        EXPECT_EQ(table->cellAt(0, 1).columnSpan(), 1);
        EXPECT_EQ(table->cellAt(0, 2).column(), 2);
        ASSERT_TRUE(w.Save());
    }
    EXPECT_EQ(TableRows(ReadFile(file)), TableRows(original));
}

// Joined cells with text in both: the texts go to the first as paragraphs,
// the cell under it is written empty, and every other row and cell stays as
// it was. Undo gives the cells back.
TEST_F(TableMerge, JoiningCellsWithTextKeepsBothTextsInTheFirstCrosscheck) {
    const std::string original = std::string(kProlog) + "\\trowd\\trgaph70\\trleft0" + kFirstRowCells +
                                 "\\pard\\intbl Pieza\\cell Cantidad\\cell Precio\\cell\\row\r\n" + kSecondRow + kEnd;
    const fs::path file = dir_ / "textos.rtf";
    std::ofstream(file, std::ios::binary) << original;
    {
        TZQ7RTFEDF w(file.string());
        w.show();
        QTextEdit* e = w.Editor();
        QTextTable* table = nullptr;
        const QTextTableCell from = CellOf(e, "Pieza", &table);
        ASSERT_TRUE(from.isValid());
        QTextCursor c = from.firstCursorPosition();
        c.setPosition(table->cellAt(0, 1).firstCursorPosition().position(), QTextCursor::KeepAnchor);
        e->setTextCursor(c);
        Click(w, "BotoUNIR");
        EXPECT_EQ(table->cellAt(0, 0).columnSpan(), 2);
        // Undone in one step: the cells and their texts as before.
        Click(w, "BotoUNDO");
        EXPECT_EQ(table->cellAt(0, 0).columnSpan(), 1);
        EXPECT_EQ(table->cellAt(0, 1).firstCursorPosition().block().text(), QString("Cantidad"));
        EXPECT_EQ(table->cellAt(0, 0).lastCursorPosition().block().text(), QString("Pieza"));
        e->redo();
        EXPECT_EQ(table->cellAt(0, 0).columnSpan(), 2);
        ASSERT_TRUE(w.Save());
    }
    const std::string joined = ReadFile(file);
    std::string definition = kFirstRowCells;
    definition.insert(definition.find("\\cellx5000"), "\\clmrg");
    definition.insert(definition.find("\\cellx2500"), "\\clmgf");
    const std::string rows = TableRows(joined);
    EXPECT_EQ(rows.rfind("\\trowd\\trgaph70\\trleft0" + definition + "\\pard\\intbl ", 0), 0u) << rows;
    EXPECT_NE(rows.find("\\cell \\cell Precio\\cell\\row\r\n" + TableRows(kSecondRow)), std::string::npos) << rows;
    const std::string cells = PandocCells(file);
    EXPECT_EQ(cells.substr(cells.find("][]") ), "][][Precio][Tuerca][4][0,30]") << joined;
    EXPECT_NE(cells.find("Pieza"), std::string::npos) << cells;
    EXPECT_NE(cells.find("Cantidad"), std::string::npos) << cells;
    EXPECT_NE(UnrtfWords(file).find("Pieza Cantidad Precio Tuerca"), std::string::npos) << UnrtfWords(file);
    TZQ7RTFEDF again(file.string());
    QTextTable* table = nullptr;
    const QTextTableCell cell = CellOf(again.Editor(), "Pieza", &table);
    ASSERT_TRUE(cell.isValid());
    EXPECT_EQ(cell.columnSpan(), 2);
    EXPECT_EQ(CellOf(again.Editor(), "Cantidad").column(), 0);
}

// A table written by hand with joined cells (the words in another order
// among the cell's own, a row defined before and after its cells) opens
// with the cells joined; typing into the joined cell keeps the joins.
TEST_F(TableMerge, FileWithJoinedCellsOpensJoined) {
    const std::string rtf = std::string(kProlog) +
                            "\\trowd\\trgaph70\\clmgf\\clbrdrt\\brdrs\\cellx3000\\clbrdrt\\brdrs\\clmrg\\cellx6000"
                            "\\clmrg \\cellx9000\r\n\\pard\\intbl Total\\cell \\cell \\cell "
                            "{\\trowd\\trgaph70\\clmgf\\clbrdrt\\brdrs\\cellx3000\\clbrdrt\\brdrs\\clmrg\\cellx6000"
                            "\\clmrg \\cellx9000\\row}\r\n"
                            "\\trowd\\trgaph70\\cellx3000\\cellx6000\\cellx9000\r\n\\pard\\intbl a\\cell b\\cell c\\cell\\row\r\n" +
                            kEnd;
    const fs::path file = dir_ / "hecho.rtf";
    std::ofstream(file, std::ios::binary) << rtf;
    {
        TZQ7RTFEDF w(file.string());
        QTextTable* table = nullptr;
        const QTextTableCell cell = CellOf(w.Editor(), "Total", &table);
        ASSERT_TRUE(cell.isValid());
        EXPECT_EQ(cell.columnSpan(), 3);
        EXPECT_EQ(table->columns(), 3);
        EXPECT_EQ(table->cellAt(1, 1).columnSpan(), 1);
        QTextCursor c = cell.lastCursorPosition();
        c.insertText(" 12");
        ASSERT_TRUE(w.Save());
    }
    std::string expected = rtf;
    expected.replace(expected.find("Total"), 5, "Total 12");
    const std::string saved = ReadFile(file);
    ASSERT_NE(saved.find("Total 12"), std::string::npos) << saved;
    // Only the cell's text changed (written with its own words).
    EXPECT_NE(saved.find("\\cell \\cell \\cell {\\trowd\\trgaph70\\clmgf"), std::string::npos) << saved;
    const std::string rows = TableRows(saved), rowsBefore = TableRows(expected);
    EXPECT_EQ(rows.substr(rows.find("\\cell \\cell \\cell {")), rowsBefore.substr(rowsBefore.find("\\cell \\cell \\cell {")));
    EXPECT_EQ(rows.substr(0, rows.find("\\pard")), rowsBefore.substr(0, rowsBefore.find("\\pard")));
    // Parted: every definition loses its joins.
    {
        TZQ7RTFEDF w(file.string());
        const QTextTableCell cell = CellOf(w.Editor(), "Total", nullptr);
        ASSERT_TRUE(cell.isValid());
        w.Editor()->setTextCursor(cell.firstCursorPosition());
        Click(w, "BotoPARTIR");
        ASSERT_TRUE(w.Save());
    }
    const std::string parted = ReadFile(file);
    EXPECT_EQ(parted.find("\\clm"), std::string::npos) << parted;
    EXPECT_NE(parted.find("\\trowd\\trgaph70\\clbrdrt\\brdrs\\cellx3000\\clbrdrt\\brdrs\\cellx6000\\cellx9000"),
              std::string::npos) << parted;
}

// Tab past a joined last row adds a row joined like it: the definition is
// copied with its joins and the texts land in the row's own cells.
TEST_F(TableMerge, RowAddedBelowAJoinedRowIsJoinedLikeItCrosscheck) {
    const std::string row = "\\trowd\\trgaph70\\clmgf\\cellx3000\\clmrg\\cellx6000\\cellx9000\r\n";
    const fs::path file = dir_ / "fila.rtf";
    std::ofstream(file, std::ios::binary) << kProlog << row << "\\pard\\intbl Total\\cell \\cell 9\\cell\\row\r\n" << kEnd;
    {
        TZQ7RTFEDF w(file.string());
        w.show();
        QTextEdit* e = w.Editor();
        QTextTable* table = nullptr;
        const QTextTableCell nine = CellOf(e, "9", &table);
        ASSERT_TRUE(nine.isValid());
        e->setTextCursor(nine.firstCursorPosition());
        e->setFocus();
        QTest::keyClick(e, Qt::Key_Tab);
        ASSERT_EQ(table->rows(), 2);
        QTest::keyClicks(e, "Portes");
        QTest::keyClick(e, Qt::Key_Tab);
        QTest::keyClicks(e, "5");
        ASSERT_TRUE(w.Save());
    }
    const std::string saved = ReadFile(file);
    size_t copies = 0;
    for (size_t at = saved.find(row); at != std::string::npos; at = saved.find(row, at + 1)) ++copies;
    EXPECT_EQ(copies, 2u) << saved;
    EXPECT_EQ(PandocCells(file), "[Total][][9][Portes][][5]") << saved;
    EXPECT_NE(UnrtfWords(file).find("Total 9 Portes 5"), std::string::npos) << UnrtfWords(file);
    TZQ7RTFEDF again(file.string());
    const QTextTableCell cell = CellOf(again.Editor(), "Portes");
    ASSERT_TRUE(cell.isValid());
    EXPECT_EQ(cell.row(), 1);
    EXPECT_EQ(cell.columnSpan(), 2);
}

// A merge field in a cell joined to another goes with its text into the
// joined cell and is written there as the field it was.
TEST_F(TableMerge, AMergeFieldGoesIntoTheJoinedCellAsAField) {
    const fs::path file = dir_ / "campo.rtf";
    const std::string rtf = std::string(kProlog) +
                            "\\trowd\\trgaph70\\cellx3000\\cellx6000\r\n\\pard\\intbl Cliente\\cell "
                            "{\\field{\\*\\fldinst MERGEFIELD 0008NOMBRE}{\\fldrslt NOMBRE X}}\\cell\\row\r\n" + kEnd;
    std::ofstream(file, std::ios::binary) << rtf;
    {
        TZQ7RTFEDF w(file.string());
        w.show();
        QTextEdit* e = w.Editor();
        QTextTable* table = nullptr;
        const QTextTableCell from = CellOf(e, "Cliente", &table);
        ASSERT_TRUE(from.isValid());
        QTextCursor c = from.firstCursorPosition();
        c.setPosition(table->cellAt(0, 1).lastCursorPosition().position(), QTextCursor::KeepAnchor);
        e->setTextCursor(c);
        Click(w, "BotoUNIR");
        EXPECT_EQ(table->cellAt(0, 0).columnSpan(), 2);
        ASSERT_TRUE(w.Save());
    }
    const std::string saved = ReadFile(file);
    const std::string rows = TableRows(saved);
    EXPECT_NE(rows.find("\\clmgf\\cellx3000\\clmrg\\cellx6000"), std::string::npos) << rows;
    const size_t field = rows.find("{\\field{\\*\\fldinst MERGEFIELD 0008NOMBRE}{\\fldrslt NOMBRE X}}");
    ASSERT_NE(field, std::string::npos) << rows;
    EXPECT_LT(field, rows.find("\\cell ")) << "the field is in the first cell: " << rows;
    EXPECT_LT(rows.find("Cliente"), field) << rows;
    EXPECT_NE(UnrtfWords(file).find("Cliente NOMBRE X"), std::string::npos) << UnrtfWords(file);
}

// Cells selected over two rows and two columns are joined into one: the file
// gets the join words across (\clmgf, \clmrg) and down (\clvmgf, \clvmrg)
// before each \cellx, the texts go to the first cell, and the file opens
// with the one cell again. Parting it writes the rows as before.
TEST_F(TableMerge, CellsOverSeveralRowsAreJoinedDownAndAcrossCrosscheck) {
    const std::string original = std::string(kProlog) + "\\trowd\\trgaph70\\trleft0" + kFirstRowCells +
                                 "\\pard\\intbl Pieza\\cell Cantidad\\cell Precio\\cell\\row\r\n" + kSecondRow + kEnd;
    const fs::path file = dir_ / "bloque.rtf";
    std::ofstream(file, std::ios::binary) << original;
    {
        TZQ7RTFEDF w(file.string());
        w.show();
        QTextEdit* e = w.Editor();
        QTextTable* table = nullptr;
        const QTextTableCell from = CellOf(e, "Cantidad", &table);
        ASSERT_TRUE(from.isValid());
        QTextCursor c = from.firstCursorPosition();
        c.setPosition(table->cellAt(1, 2).lastCursorPosition().position(), QTextCursor::KeepAnchor);
        e->setTextCursor(c);
        Click(w, "BotoUNIR");
        const QTextTableCell joined = table->cellAt(0, 1);
        EXPECT_EQ(joined.rowSpan(), 2);
        EXPECT_EQ(joined.columnSpan(), 2);
        EXPECT_EQ(table->cellAt(1, 0).columnSpan(), 1);
        ASSERT_TRUE(w.Save());
    }
    const std::string joined = ReadFile(file);
    const std::string rows = TableRows(joined);
    EXPECT_NE(rows.find("\\clbrdrb\\brdrs\\brdrw15\\clmgf\\clvmgf\\cellx5000"), std::string::npos) << rows;
    EXPECT_NE(rows.find("\\clbrdrb\\brdrs\\brdrw15\\clmrg\\clvmgf\\cellx9000"), std::string::npos) << rows;
    EXPECT_NE(rows.find("\\clbrdrl\\brdrdb\\brdrw10\\clmgf\\clvmrg\\cellx5000"), std::string::npos) << rows;
    EXPECT_NE(rows.find("\\clbrdrl\\brdrdb\\brdrw10\\clmrg\\clvmrg\\cellx9000"), std::string::npos) << rows;
    // The first cell of the block holds every text, the others are written empty.
    EXPECT_NE(rows.find("Tuerca\\cell \\cell \\cell\\row"), std::string::npos) << rows;
    const std::string cells = PandocCells(file);
    EXPECT_EQ(cells.rfind("[Pieza][Cantidad", 0), 0u) << cells;
    for (const char* text : {"Precio", "4", "0,30"}) EXPECT_NE(cells.find(text), std::string::npos) << cells;
    EXPECT_NE(UnrtfWords(file).find("Pieza Cantidad Precio 4 0,30 Tuerca"), std::string::npos) << UnrtfWords(file);
    {
        TZQ7RTFEDF w(file.string());
        QTextTable* table = nullptr;
        const QTextTableCell cell = CellOf(w.Editor(), "Cantidad", &table);
        ASSERT_TRUE(cell.isValid());
        EXPECT_EQ(cell.rowSpan(), 2);
        EXPECT_EQ(cell.columnSpan(), 2);
        EXPECT_EQ(CellOf(w.Editor(), "Tuerca").row(), 1);
        w.Editor()->setTextCursor(cell.firstCursorPosition());
        Click(w, "BotoPARTIR");
        EXPECT_EQ(table->cellAt(0, 1).rowSpan(), 1);
        EXPECT_EQ(table->cellAt(0, 2).column(), 2);
        ASSERT_TRUE(w.Save());
    }
    EXPECT_EQ(ReadFile(file).find("\\clvm"), std::string::npos) << ReadFile(file);
    EXPECT_EQ(ReadFile(file).find("\\clm"), std::string::npos) << ReadFile(file);
}

// A cell of its own is cut in two side by side: its row gets a cell more,
// half as wide, with the cell's own borders; the text stays in the first
// half, the caret goes to the second; the other rows keep their cells and
// the file opens with the columns lined up. Undo gives the cell back.
TEST_F(TableMerge, ACellOfItsOwnIsCutInTwoCrosscheck) {
    const std::string original = std::string(kProlog) + "\\trowd\\trgaph70\\trleft0" + kFirstRowCells +
                                 "\\pard\\intbl Pieza\\cell Cantidad\\cell Precio\\cell\\row\r\n" + kSecondRow + kEnd;
    const fs::path file = dir_ / "partir.rtf";
    std::ofstream(file, std::ios::binary) << original;
    {
        TZQ7RTFEDF w(file.string());
        w.show();
        QTextEdit* e = w.Editor();
        const QTextTableCell cell = CellOf(e, "Tuerca");
        ASSERT_TRUE(cell.isValid());
        e->setTextCursor(cell.firstCursorPosition());
        Click(w, "BotoPARTIR");
        QTextTable* table = e->textCursor().currentTable();
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->columns(), 4);
        EXPECT_EQ(table->cellAt(e->textCursor()).row(), 1);
        EXPECT_EQ(table->cellAt(e->textCursor()).column(), 1);
        EXPECT_EQ(table->cellAt(0, 0).columnSpan(), 2);   // the row above keeps its one cell
        QTest::keyClicks(e, "M8");
        // Undone in one step, and done again.
        Click(w, "BotoUNDO");
        Click(w, "BotoUNDO");
        ASSERT_TRUE(CellOf(e, "Tuerca", &table).isValid());
        EXPECT_EQ(table->columns(), 3);
        e->setTextCursor(CellOf(e, "Tuerca").firstCursorPosition());
        Click(w, "BotoPARTIR");
        QTest::keyClicks(e, "M8");
        ASSERT_TRUE(w.Save());
    }
    const std::string saved = ReadFile(file);
    const std::string rows = TableRows(saved);
    // The first row as it was; the second with its first cell cut at 1250.
    EXPECT_EQ(rows.rfind("\\trowd\\trgaph70\\trleft0" + std::string(kFirstRowCells) +
                             "\\pard\\intbl Pieza\\cell Cantidad\\cell Precio\\cell\\row\r\n",
                         0),
              0u)
        << rows;
    EXPECT_NE(rows.find("\\trowd\\trgaph70\\trleft0\\clbrdrl\\brdrdb\\brdrw10\\cellx1250\\clbrdrl\\brdrdb\\brdrw10"
                        "\\cellx2500\\clbrdrl"),
              std::string::npos)
        << rows;
    EXPECT_NE(rows.find("Tuerca\\cell {M8}\\cell 4\\cell 0,30\\cell\\row"), std::string::npos) << rows;
    EXPECT_EQ(PandocCells(file).substr(PandocCells(file).find("[Tuerca]")), "[Tuerca][M8][4][0,30]") << saved;
    EXPECT_NE(UnrtfWords(file).find("Tuerca M8 4 0,30 Gracias."), std::string::npos) << UnrtfWords(file);
    EXPECT_NE(saved.find("Pedido:"), std::string::npos);
    TZQ7RTFEDF again(file.string());
    QTextTable* table = nullptr;
    const QTextTableCell m8 = CellOf(again.Editor(), "M8", &table);
    ASSERT_TRUE(m8.isValid());
    EXPECT_EQ(table->columns(), 4);
    EXPECT_EQ(m8.column(), 1);
    EXPECT_EQ(CellOf(again.Editor(), "Pieza").columnSpan(), 2);
    EXPECT_EQ(CellOf(again.Editor(), "Cantidad").column(), 2);
}

// A row of one cell laid over the whole table: cutting its cell gives two
// cells on a column edge the other rows have.
TEST_F(TableMerge, AWideCellIsCutOnTheColumnsOfTheOtherRowsCrosscheck) {
    const std::string original = std::string(kProlog) +
                                 "\\trowd\\trgaph70\\cellx3000\\cellx6000\\cellx9000\r\n\\pard\\intbl a\\cell b\\cell c\\cell\\row\r\n"
                                 "\\trowd\\trgaph70\\cellx9000\r\n\\pard\\intbl Total\\cell\\row\r\n" +
                                 kEnd;
    const fs::path file = dir_ / "ancha.rtf";
    std::ofstream(file, std::ios::binary) << original;
    {
        TZQ7RTFEDF w(file.string());
        w.show();
        QTextEdit* e = w.Editor();
        QTextTable* table = nullptr;
        const QTextTableCell total = CellOf(e, "Total", &table);
        ASSERT_TRUE(total.isValid());
        EXPECT_EQ(total.columnSpan(), 3);
        e->setTextCursor(total.firstCursorPosition());
        Click(w, "BotoPARTIR");
        ASSERT_TRUE(w.Save());
    }
    const std::string saved = ReadFile(file);
    // Halfway would be 4500: the edge of the row above nearest to it, 3000 or 6000.
    const std::string rows = TableRows(saved);
    EXPECT_TRUE(rows.find("\\trowd\\trgaph70\\cellx3000\\cellx9000") != std::string::npos ||
                rows.find("\\trowd\\trgaph70\\cellx6000\\cellx9000") != std::string::npos)
        << rows;
    EXPECT_NE(rows.find("Total\\cell \\cell \\row"), std::string::npos) << rows;
    EXPECT_EQ(PandocCells(file).rfind("[a][b][c][Total][]", 0), 0u) << saved;
}
}   // namespace
