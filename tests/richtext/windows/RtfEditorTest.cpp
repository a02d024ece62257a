// The document editor's control over letters written by hand in RTF and by
// pandoc: what Qt does not show (letterhead header, page margins, tables,
// fields) comes back as it was; typed text is read back by unrtf and pandoc.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QTextBlock>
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

#include "tests/TestDirs.h"
#include "core/ZQ7DLG.h"
#include "core/ZQ7VGLOB.h"
#include "richtext/DocumentLinks.h"
#include "richtext/ZQ7WP.h"
#include "richtext/windows/RtfTextDocument.h"
#include "richtext/windows/ZQ7RTFED.h"
#include "tests/platform/sql/TestServers.h"
#include "tests/richtext/HtmlCells.h"
#include "tests/richtext/windows/OffscreenEditor.h"

namespace {

namespace fs = std::filesystem;

using namespace offscreen_editor;

std::string Fixture(const std::string& name) {
    const char* env = std::getenv("ZQ_TEST_DATA");
    return std::string(env ? env : ZQ_TEST_DATA_DEFAULT) + "/richtext/" + name;
}

// unrtf's text without its banner lines, and pandoc's plain text (UTF-8).
std::string Unrtf(const fs::path& file) {
    std::string out;
    std::istringstream in(Reader("unrtf --text '" + file.string() + "' 2>/dev/null | iconv -f cp1252 -t utf-8"));
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("###", 0) != 0 && line != "-----------------") out += line + "\n";
    return out;
}
// The words a reader gives, one blank between them: layout differs between
// equal documents (unrtf indents a paragraph that follows a table row).
std::string Words(const std::string& text) {
    std::istringstream in(text);
    std::string w, out;
    while (in >> w) out += (out.empty() ? "" : " ") + w;
    return out;
}
std::string Pandoc(const fs::path& file) { return Reader("pandoc -f rtf -t plain '" + file.string() + "' 2>/dev/null"); }

class RtfEditor : public FolderTest {
protected:
    RtfEditor() : FolderTest("unrtf pandoc") {}
    fs::path Copy(const std::string& name) {
        fs::copy_file(Fixture(name), dir_ / name);
        return dir_ / name;
    }
};

TEST_F(RtfEditor, HandWrittenLetterComesBackWithHeaderMarginsTableAndFieldCrosscheck) {
    const fs::path file = Copy("carta_mano.rtf");
    const std::string before = ReadFile(file);
    TZQ7RTFEDF w(file.string());
    const QString shown = w.Editor()->toPlainText();
    EXPECT_TRUE(shown.startsWith("Estimado cliente NOMBRE:")) << shown.toStdString();
    // The table's cells, one a line.
    EXPECT_TRUE(shown.contains("Tornillos\n12,50")) << shown.toStdString();
    EXPECT_FALSE(shown.contains("MEMBRETE"));   // the header is the page's, not the body's

    ASSERT_TRUE(w.Save());
    const std::string after = ReadFile(file);
    TRtfDocument doc;
    ASSERT_TRUE(doc.Parse(after));
    EXPECT_TRUE(RtfHasHeader(doc));
    EXPECT_NE(after.find("{\\header \\pard\\qc\\f0\\fs28\\b MEMBRETE\\b0\\par}"), std::string::npos) << after;
    EXPECT_NE(after.find("\\paperw11906\\paperh16838\\margl1134\\margr1134\\margt1417\\margb1134"), std::string::npos);
    auto fields = RtfMergeFields(doc.Root());
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0].Name(), "0006NOMBRE");
    EXPECT_EQ(fields[0].Placeholder(), "NOMBRE");
    // The readers see the same letter.
    fs::path original = dir_ / "original.rtf";
    std::ofstream(original, std::ios::binary) << before;
    EXPECT_EQ(Words(Unrtf(file)), Words(Unrtf(original)));
    EXPECT_EQ(Pandoc(file), Pandoc(original));
}

TEST_F(RtfEditor, TypedTextIsSavedBesideTheFieldNotInItCrosscheck) {
    const fs::path file = Copy("carta_mano.rtf");
    TZQ7RTFEDF w(file.string());
    w.show();
    QTextEdit* e = w.Editor();
    e->setFocus();
    // Right after the field's placeholder, then at the end of the letter.
    QTextCursor c = e->document()->find("NOMBRE");
    ASSERT_FALSE(c.isNull());
    c.clearSelection();
    e->setTextCursor(c);
    QTest::keyClicks(e, " Garcia");
    QTextCursor end = e->document()->find("Atentamente.");
    end.clearSelection();
    e->setTextCursor(end);
    QTest::keyClick(e, Qt::Key_Return);
    QTest::keyClicks(e, "Gracias por su confianza.");
    ASSERT_TRUE(w.Save());

    const std::string unrtf = Unrtf(file);
    EXPECT_NE(unrtf.find("Estimado cliente NOMBRE Garcia:"), std::string::npos) << unrtf;
    EXPECT_NE(unrtf.find("Gracias por su confianza."), std::string::npos) << unrtf;
    const std::string pandoc = Pandoc(file);
    EXPECT_NE(pandoc.find("Gracias por su confianza."), std::string::npos) << pandoc;
    EXPECT_NE(pandoc.find("Tornillos"), std::string::npos) << pandoc;
    TRtfDocument doc;
    ASSERT_TRUE(doc.Parse(ReadFile(file)));
    auto fields = RtfMergeFields(doc.Root());
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0].Placeholder(), "NOMBRE");   // its declared width, the typed text beside it
    EXPECT_TRUE(RtfHasHeader(doc));
}

// Text typed into table cells goes into those cells only; the cells not
// typed in and the rows' definitions stay as written. pandoc reads the
// cells back, for a table written by hand and one written by pandoc.
TEST_F(RtfEditor, TextTypedInTableCellsIsSavedInThoseCellsCrosscheck) {
    const std::string pandocTable =
        Reader("printf '| Pieza | Precio |\\n|---|---|\\n| Tuerca | 3 |\\n' | pandoc -f markdown -t rtf -s");
    ASSERT_NE(pandocTable.find("\\trowd"), std::string::npos) << pandocTable;
    struct Case {
        std::string Name, Rtf, Cell;
        int Row, Column;
        std::vector<std::string> Cells;
    };
    const Case cases[] = {
        {"hand", ReadFile(Fixture("carta_mano.rtf")), "Tornillos", 1, 0,
         {"Art\xC3\xAD" "culo", "Importe", "Tornillos M8", "12,50"}},
        {"pandoc", pandocTable, "Tuerca", 1, 0, {"Pieza", "Precio", "Tuerca M8", "3"}},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.Name);
        const fs::path file = dir_ / (t.Name + ".rtf");
        std::ofstream(file, std::ios::binary) << t.Rtf;
        TZQ7RTFEDF w(file.string());
        w.show();
        QTextEdit* e = w.Editor();
        e->setFocus();
        QTextCursor c = e->document()->find(QString::fromStdString(t.Cell));
        ASSERT_FALSE(c.isNull());
        ASSERT_NE(c.currentTable(), nullptr);
        EXPECT_EQ(c.currentTable()->cellAt(c).row(), t.Row);
        // No empty paragraph stands between the table and the text before it.
        QTextCursor before(e->document());
        before.setPosition(c.currentTable()->firstPosition() - 1);
        if (before.block().previous().isValid())
            EXPECT_NE(before.block().length(), 1) << "an empty paragraph before the table";
        c.clearSelection();
        e->setTextCursor(c);
        QTest::keyClicks(e, " M8");
        ASSERT_TRUE(w.Save());
        // Nor is one written there when the table opens the document.
        EXPECT_EQ(ReadFile(file).find("{\\pard\\par}"), std::string::npos) << ReadFile(file);
        const std::string html = Reader("pandoc -f rtf -t html '" + file.string() + "'");
        std::string wanted;
        for (const std::string& cell : t.Cells) wanted += "[" + cell + "]";
        EXPECT_EQ(HtmlTableCells(html), wanted) << html;
        // Opened again, the cell shows what was typed and nothing else moved.
        TZQ7RTFEDF again(file.string());
        QTextCursor d = again.Editor()->document()->find(QString::fromStdString(t.Cell + " M8"));
        ASSERT_FALSE(d.isNull());
        ASSERT_NE(d.currentTable(), nullptr);
        EXPECT_EQ(d.currentTable()->cellAt(d).column(), t.Column);
    }
}

// A merge field in a cell stays a field when text is typed beside it there.
TEST_F(RtfEditor, AFieldInACellStaysAFieldWhenTypedBesideCrosscheck) {
    const fs::path file = dir_ / "campo.rtf";
    std::ofstream(file, std::ios::binary)
        << "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\r\n\\pard Pedido:\\par\r\n"
           "\\trowd\\trgaph70\\cellx3000\\cellx6000\r\n\\pard\\intbl Cliente\\cell "
           "{\\field{\\*\\fldinst MERGEFIELD 0008NOMBRE}{\\fldrslt NOMBRE X}}\\cell\\row\r\n\\pard Fin.\\par\r\n}";
    {
        TZQ7RTFEDF w(file.string());
        w.show();
        QTextCursor c = w.Editor()->document()->find("NOMBRE X");
        ASSERT_FALSE(c.isNull());
        ASSERT_NE(c.currentTable(), nullptr);
        c.clearSelection();
        w.Editor()->setTextCursor(c);
        w.Editor()->setFocus();
        QTest::keyClicks(w.Editor(), " Sr.");
        c.movePosition(QTextCursor::StartOfBlock);
        w.Editor()->setTextCursor(c);
        QTest::keyClicks(w.Editor(), "Para ");
        ASSERT_TRUE(w.Save());
    }
    TRtfDocument doc;
    ASSERT_TRUE(doc.Parse(ReadFile(file)));
    auto fields = RtfMergeFields(doc.Root());
    ASSERT_EQ(fields.size(), 1u) << ReadFile(file);
    EXPECT_EQ(fields[0].Name(), "0008NOMBRE");
    const std::string text = Words(Unrtf(file));
    EXPECT_NE(text.find("Cliente Para NOMBRE X Sr."), std::string::npos) << text;
    EXPECT_NE(Reader("pandoc -f rtf -t html '" + file.string() + "'").find("Sr."), std::string::npos);
}

// HTML pages written by hand, read in their declared charset (or UTF-8, else
// Windows-1252), become RTF that pandoc reads with the same text and marks.
TEST_F(RtfEditor, HtmlPagesBecomeRtfThatPandocReadsCrosscheck) {
    struct Case {
        const char* Name;
        std::string Html, Markdown;
    } cases[] = {
        {"utf-8 declared", "<html><head><meta charset=\"utf-8\"></head><body><p>A\xC3\xB1o <b>nuevo</b></p></body></html>",
         "A\xC3\xB1o **nuevo**"},
        {"windows-1252 declared",
         "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\"></head>"
         "<body><p>A\xF1o <i>nuevo</i> \x80</p></body></html>",
         "A\xC3\xB1o *nuevo* \xE2\x82\xAC"},
        {"none, UTF-8", "<p>Caf\xC3\xA9 <u>solo</u></p>", "Caf\xC3\xA9 [solo]{.underline}"},
        {"none, Windows-1252", "<p>Caf\xE9 con <a href=\"mailto:info@korvaxa.es\">leche</a></p>",
         "Caf\xC3\xA9 con [leche](mailto:info@korvaxa.es)"},
        {"text outside the code page", "<p>\xCE\xA9 ohmios</p>", "\xCE\xA9 ohmios"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const fs::path file = dir_ / "page.rtf";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << HtmlToRtf(c.Html);
        const std::string md = Reader("pandoc --wrap=none -f rtf -t markdown '" + file.string() + "' 2>/dev/null");
        EXPECT_NE(md.find(c.Markdown), std::string::npos) << md << ReadFile(file);
        // The editor reads it back with the same text.
        TZQ7RTFEDF w(file.string());
        EXPECT_NE(w.Editor()->toPlainText().toStdString().find(c.Markdown.substr(0, 5)), std::string::npos)
            << w.Editor()->toPlainText().toStdString();
    }
    // A centred paragraph is written centred and shown centred.
    const fs::path file = dir_ / "centred.rtf";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << HtmlToRtf("<p>Izquierda</p><p align=\"center\">Centro</p>");
    EXPECT_NE(Reader("unrtf --html '" + file.string() + "' 2>/dev/null").find("center"), std::string::npos);
    TZQ7RTFEDF w(file.string());
    EXPECT_EQ(w.Editor()->document()->find("Centro").blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(w.Editor()->document()->find("Izquierda").blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
}

TEST_F(RtfEditor, PandocLetterKeepsItsFieldsAndBoldCrosscheck) {
    const fs::path file = Copy("carta.rtf");
    TZQ7RTFEDF w(file.string());
    ASSERT_TRUE(w.Save());
    TRtfDocument doc;
    ASSERT_TRUE(doc.Parse(ReadFile(file)));
    std::vector<std::string> names;
    for (auto& f : RtfMergeFields(doc.Root())) names.push_back(f.Name());
    EXPECT_EQ(names, (std::vector<std::string>{"0015T_APELLID1", "0012NOMBRE?", "0008T_F_BAJA??", "0030E_DOM_FIS",
                                                "0030E_DOMICILI"}));
    // The bold words are shown in the editor and come back bold.
    EXPECT_TRUE(w.Editor()->toPlainText().contains("Le comunicamos que el contrato de")) << w.Editor()->toPlainText().toStdString();
    EXPECT_NE(Reader("pandoc -f rtf -t markdown '" + file.string() + "'").find("**el contrato**"), std::string::npos)
        << ReadFile(file);
    // The letter's paragraphs (groups of their own) are shown and written
    // back; its \\u escapes come back as the characters they stand for; its
    // fields with placeholders of their declared width.
    EXPECT_EQ(Words(Unrtf(file)), "Estimado se\xC3\xB1or T_APELLID1 XXXX: Le comunicamos que el contrato de NOMBRE XXXX? "
                                  "vence el d\xC3\xAD" "a T_F_BA??. Atentamente, E_DOM_FIS XXXXXXXXXXXXXXXXXXXX y "
                                  "E_DOMICILI XXXXXXXXXXXXXXXXXXX");
    EXPECT_EQ(Pandoc(file), "Estimado se\xC3\xB1or :\n\nLe comunicamos que el contrato de vence el d\xC3\xAD"
                            "a .\n\nAtentamente, y\n");
}

TEST_F(RtfEditor, AFailedSaveKeepsTheOldFileAndTheEditedDocument) {
    const fs::path file = Copy("carta_mano.rtf");
    const std::string before = ReadFile(file);
    TZQ7RTFEDF w(file.string());
    QTextCursor c(w.Editor()->document());
    c.insertText("Nuevo ");
    fs::create_directories(dir_ / "carta_mano.rtf.~nw" / "x");   // the aside file cannot be made
    std::string error;
    EXPECT_FALSE(w.Save(&error));
    EXPECT_NE(error.find("se conserva"), std::string::npos);
    EXPECT_EQ(ReadFile(file), before);
    EXPECT_TRUE(w.Editor()->document()->isModified());
    fs::remove_all(dir_ / "carta_mano.rtf.~nw");
    EXPECT_TRUE(w.Save());
    EXPECT_NE(Unrtf(file).find("Nuevo Estimado"), std::string::npos);
}

// Showing the letterhead (missing here: said) and taking it away and back
// makes room above the text; the fields and the mark stay as they were.
TEST_F(RtfEditor, LetterheadShownAndToggledKeepsTheFieldsCrosscheck) {
    const fs::path file = Copy("carta_mano.rtf");
    std::vector<std::string> said;
    MessageBoxHandler = [&](const std::string& Text, uint8_t, uint16_t, int, const std::string&) {
        said.push_back(Text);
        return 1;
    };
    TZQ7RTFEDF w(file.string());
    w.ShowLetterhead();
    EXPECT_EQ(said.size(), 1u);
    w.ToggleLetterhead();
    w.ToggleLetterhead();
    MessageBoxHandler = nullptr;
    ASSERT_TRUE(w.Save());
    TRtfDocument doc;
    ASSERT_TRUE(doc.Parse(ReadFile(file)));
    std::vector<std::string> names;
    for (auto& f : RtfMergeFields(doc.Root())) names.push_back(f.Name());
    EXPECT_EQ(names, (std::vector<std::string>{"0006NOMBRE"}));
    EXPECT_NE(ReadFile(file).find("MEMBRETE"), std::string::npos);
    EXPECT_NE(Unrtf(file).find("Tornillos"), std::string::npos);
}

// Import: a letter of pandoc replaces the document; a text file comes in a
// paragraph a line; another user's private file is refused and said.
TEST_F(RtfEditor, ImportReplacesTheDocumentOwnPrivateFilesOnlyCrosscheck) {
    const fs::path file = Copy("carta_mano.rtf");
    const fs::path pandoc = Copy("carta.rtf");
    std::vector<std::string> said;
    MessageBoxHandler = [&](const std::string& Text, uint8_t, uint16_t, int, const std::string&) {
        said.push_back(Text);
        return 1;
    };
    const char letter = ZQ7GLOB->UserLetter;
    ZQ7GLOB->UserLetter = 'A';
    std::ofstream(dir_ / "B_NOTA.TXT", std::ios::binary) << "Secreto\r\n";
    std::ofstream(dir_ / "A_NOTA.TXT", std::ios::binary) << "Primera l\xEDnea\r\nSegunda\r\n";
    TZQ7RTFEDF w(file.string());
    EXPECT_FALSE(w.ImportFile((dir_ / "B_NOTA.TXT").string()));
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(w.DocumentText().find("Tornillos"), std::string::npos);
    EXPECT_FALSE(w.ImportFile((dir_ / "NO_HAY.RTF").string()));
    EXPECT_EQ(said.size(), 2u);
    EXPECT_TRUE(w.ImportFile((dir_ / "A_NOTA.TXT").string()));
    ASSERT_TRUE(w.Save());
    EXPECT_EQ(Words(Unrtf(file)), "Primera l\xC3\xADnea Segunda");
    EXPECT_TRUE(w.ImportFile(pandoc.string()));
    ASSERT_TRUE(w.Save());
    EXPECT_NE(Pandoc(file).find("Le comunicamos que el contrato"), std::string::npos) << Pandoc(file);
    EXPECT_NE(ReadFile(file).find("MERGEFIELD 0008T_F_BAJA??"), std::string::npos);
    ZQ7GLOB->UserLetter = letter;
    MessageBoxHandler = nullptr;
}

// An imported document's fields get placeholders of their declared width;
// VASTILON shows a blank in each.
TEST_F(RtfEditor, ImportedFieldsGetTheirPlaceholders) {
    std::ofstream(dir_ / "CAMPOS.RTF", std::ios::binary)
        << "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\pard Hola "
           "{\\field{\\*\\fldinst MERGEFIELD 0012NOMBRE}{\\fldrslt N}}.\\par}";
    const std::string program = ZQ7GLOB->ProgramName;
    for (const auto& [name, placeholder] : {std::pair<std::string, std::string>{"VELMORA", "NOMBRE XXXXX"},
                                            std::pair<std::string, std::string>{"VASTILON", " "}}) {
        SCOPED_TRACE(name);
        ZQ7GLOB->ProgramName = name;
        const fs::path file = Copy("carta_mano.rtf");
        {
            TZQ7RTFEDF w(file.string());
            ASSERT_TRUE(w.ImportFile((dir_ / "CAMPOS.RTF").string()));
            ASSERT_TRUE(w.Save());
        }
        TRtfDocument doc;
        ASSERT_TRUE(doc.Parse(ReadFile(file)));
        auto fields = RtfMergeFields(doc.Root());
        ASSERT_EQ(fields.size(), 1u);
        EXPECT_EQ(fields[0].Placeholder(), placeholder);
        fs::remove(file);
    }
    ZQ7GLOB->ProgramName = program;
}

// Opening a letter gives each field a placeholder of its declared width; a
// letter whose fields already have theirs comes back byte for byte; a field
// narrower than its question marks refuses the letter.
TEST_F(RtfEditor, OpenedFieldsGetTheirPlaceholdersCrosscheck) {
    struct Case {
        const char* field;
        const char* stored;   // the placeholder the file holds
        const char* shown;    // what the editor shows and saves ("" when refused)
    };
    const Case cases[] = {
        {"0012NOMBRE", "N", "NOMBRE XXXXX"},
        {"0012NOMBRE??", "NOMBRE", "NOMBRE XXX??"},
        {"0004NOMBRE", "NOMBRE", "NOMB"},
        {"0006NOMBRE", "NOMBRE", "NOMBRE"},
        {"0000NOMBRE?", "X", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        const fs::path file = dir_ / "CARTA.RTF";
        const std::string written = std::string("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\r\n{\\pard Hola ") +
                                    "{\\field{\\*\\fldinst MERGEFIELD " + c.field + "}{\\fldrslt " + c.stored +
                                    "}}.\\par}\r\n}";
        std::ofstream(file, std::ios::binary) << written;
        if (!*c.shown) {
            EXPECT_ANY_THROW(TZQ7RTFEDF w(file.string()));
            continue;
        }
        {
            TZQ7RTFEDF w(file.string());
            EXPECT_EQ(w.Editor()->toPlainText().trimmed().toStdString(), std::string("Hola ") + c.shown + ".");
            EXPECT_FALSE(w.Editor()->document()->isModified());
            // The field's contents on the editor's cream, the text around it on none.
            std::string backgrounds;
            for (auto it = w.Editor()->document()->begin().begin(); !it.atEnd(); ++it) {
                const QBrush brush = it.fragment().charFormat().background();
                backgrounds += it.fragment().text().toStdString() + "=" +
                               (brush.style() == Qt::NoBrush ? "none" : brush.color().name().toStdString()) + " ";
            }
            EXPECT_EQ(backgrounds, std::string("Hola =none ") + c.shown + "=#ffffe1 .=none ");
            ASSERT_TRUE(w.Save());
        }
        if (std::string(c.stored) == c.shown) EXPECT_EQ(ReadFile(file), written);
        EXPECT_NE(Unrtf(file).find(std::string("Hola ") + c.shown + "."), std::string::npos) << Unrtf(file);
    }
}

// A click opens a link only on its text: one in the page's margin above it,
// or on the white right of its line, moves the caret and opens nothing.
TEST_F(RtfEditor, AClickOpensALinkOnlyOnItsText) {
    const fs::path file = dir_ / "enlace.rtf";
    std::ofstream(file, std::ios::binary)
        << "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\pard\\f0\\fs28 "
           "{\\field{\\*\\fldinst{HYPERLINK \"mailto:pere@vila.cat\"}}{\\fldrslt{\\ul Escribir a Pere}}}"
           "\\par Resto de la carta.\\par}";
    std::vector<std::string> opened;
    RtfMailtoLinkHandler = [&](const std::string& Address) { opened.push_back(Address); };
    TZQ7RTFEDF w(file.string());
    w.ShowLetterhead();
    w.resize(800, 640);
    w.show();
    QApplication::processEvents();
    QTextEdit* e = w.Editor();
    const QString text = e->toPlainText();
    ASSERT_TRUE(text.startsWith("Escribir a Pere")) << text.toStdString();
    auto caret = [&](int Position) {
        QTextCursor c(e->document());
        c.setPosition(Position);
        return e->cursorRect(c);
    };
    const QRect first = caret(0), second = caret(1), end = caret(15);
    ASSERT_GT(first.top(), 8) << "the page's top margin is above the link";
    ASSERT_LT(end.right() + 120, e->viewport()->width());
    const struct {
        const char* Where;
        QPoint At;
        size_t Opened;
    } clicks[] = {
        {"in the margin above the link", QPoint(second.x(), first.top() / 2), 0},
        {"right of the link's line", QPoint(end.right() + 100, end.center().y()), 0},
        {"on the link's text", QPoint((first.x() + second.x()) / 2, first.center().y()), 1},
    };
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.Where);
        QTest::mouseClick(e->viewport(), Qt::LeftButton, {}, c.At);
        EXPECT_EQ(opened.size(), c.Opened);
    }
    if (!opened.empty()) {
        EXPECT_EQ(opened[0], "pere@vila.cat");
    }
    RtfMailtoLinkHandler = nullptr;
}

TEST_F(RtfEditor, NotRtfIsRefused) {
    std::ofstream(dir_ / "X.RTF", std::ios::binary) << "plain text";
    EXPECT_ANY_THROW(TZQ7RTFEDF w((dir_ / "X.RTF").string()));
}

}  // namespace
