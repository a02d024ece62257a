// The document editor's formatting tool bar on Qt's offscreen platform: each
// command on a small letter written by hand, the RTF words saved, and what
// pandoc and unrtf read back; the buttons follow the caret; the rest of the
// letter (letterhead mark, merge field, table) is kept; search and replace.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextList>
#include <QMessageBox>
#include <QTimer>
#include <QtTest/QTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "controls/windows/ZQ7BOTO.h"
#include "core/ZQ7VGLOB.h"
#include "platform/rtl/WinPath.h"
#include "xbase/DataConnections.h"
#include "xbase/ZQ7TAULA.h"
#include "richtext/ZQ7WP.h"
#include "richtext/windows/ZQ7RTFED.h"
#include "tests/platform/sql/TestServers.h"

#include "tests/richtext/windows/OffscreenEditor.h"

namespace {

namespace fs = std::filesystem;

using namespace offscreen_editor;



std::string PandocNative(const fs::path& file) {
    return Reader("pandoc -f rtf -t native '" + file.string() + "' 2>/dev/null");
}
std::string UnrtfHtml(const fs::path& file) {
    return Reader("unrtf --html '" + file.string() + "' 2>/dev/null | iconv -f cp1252 -t utf-8");
}

// A letter as a person writes it: the letterhead mark in the header, a
// merge field, a paragraph "Hola mundo" and a small table.
const char kLetter[] =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\r\n"
    "\\paperw11906\\paperh16838\\margl1134\\margr1134\\margt1417\\margb1134\r\n"
    "{\\header \\pard\\qc\\f0\\fs28\\b MEMBRETE\\b0\\par}\r\n"
    "{\\pard Estimado {\\field{\\*\\fldinst{ MERGEFIELD 0006NOMBRE }}{\\fldrslt{NOMBRE}}}:\\par}\r\n"
    "{\\pard Hola mundo\\par}\r\n"
    "\\trowd\\trgaph108\\cellx3000\\cellx6000\\pard\\intbl Pieza\\cell Precio\\cell\\row\r\n"
    "{\\pard Adios\\par}\r\n"
    "}";

class EditorToolBar : public FolderTest {
protected:
    EditorToolBar() : FolderTest("unrtf pandoc") {}
    void SetUp() override {
        FolderTest::SetUp();
        if (!Ready()) return;
        file_ = dir_ / "CARTA.RTF";
        std::ofstream(file_, std::ios::binary) << kLetter;
    }
    static QPushButton* Button(TZQ7RTFEDF& w, const char* name) {
        auto* b = w.findChild<QPushButton*>(QString::fromLatin1(name));
        EXPECT_NE(b, nullptr) << name;
        return b;
    }
    // The word "Hola" selected.
    static void SelectHola(TZQ7RTFEDF& w) {
        QTextCursor c = w.Editor()->document()->find("Hola");
        ASSERT_FALSE(c.isNull());
        w.Editor()->setTextCursor(c);
    }
    fs::path file_;
};

struct TToolCase {
    const char* Name;
    std::function<void(TZQ7RTFEDF&)> Command;
    const char* Rtf;      // what the saved file holds
    const char* Pandoc;   // in pandoc's native reading ("" none)
    const char* Unrtf;    // in unrtf's HTML ("" none)
};

const TToolCase kCases[] = {
    {"bold", [](TZQ7RTFEDF& w) { w.findChild<QPushButton*>("BotoNEGRETA")->click(); }, "{\\b Hola}",
     "Strong [ Str \"Hola\" ]", "<b>Hola</b>"},
    {"italic", [](TZQ7RTFEDF& w) { w.findChild<QPushButton*>("BotoCURSIVA")->click(); }, "{\\i Hola}",
     "Emph [ Str \"Hola\" ]", "<i>Hola</i>"},
    {"underline", [](TZQ7RTFEDF& w) { w.findChild<QPushButton*>("BotoSUBRATLLAT")->click(); }, "{\\ul Hola}",
     "Underline [ Str \"Hola\" ]", "<u>Hola</u>"},
    {"strike-out", [](TZQ7RTFEDF& w) { w.findChild<QPushButton*>("BotoTATXAT")->click(); }, "{\\strike Hola}",
     "Strikeout [ Str \"Hola\" ]", "<s>Hola</s>"},
    {"superscript", [](TZQ7RTFEDF& w) { w.findChild<QPushButton*>("BotoSUPERINDEX")->click(); }, "{\\super Hola}",
     "Superscript [ Str \"Hola\" ]", "<sup>Hola</sup>"},
    {"subscript", [](TZQ7RTFEDF& w) { w.findChild<QPushButton*>("BotoSUBINDEX")->click(); }, "{\\sub Hola}",
     "Subscript [ Str \"Hola\" ]", "<sub>Hola</sub>"},
    {"size", [](TZQ7RTFEDF& w) { w.SetFontSize(20); }, "{\\fs40 Hola}", "", "font-size:20pt\">Hola"},
    {"font", [](TZQ7RTFEDF& w) { w.SetFontName("Courier New"); }, "{\\f1 Hola}", "", "<font face=\"Courier New\">Hola"},
    {"centre", [](TZQ7RTFEDF& w) { w.findChild<QPushButton*>("BotoCENTRE")->click(); }, "{\\pard\\qc Hola", "",
     "<center>Hola"},
    {"justify", [](TZQ7RTFEDF& w) { w.findChild<QPushButton*>("BotoJUSTIFICAR")->click(); }, "{\\pard\\qj Hola", "",
     "<div align=\"justify\">\nHola"},
    {"right", [](TZQ7RTFEDF& w) { w.findChild<QPushButton*>("BotoDRETA")->click(); }, "{\\pard\\qr Hola", "",
     "<div align=\"right\">\nHola"},
    {"bullets", [](TZQ7RTFEDF& w) { w.findChild<QPushButton*>("BotoPUNTS")->click(); },
     "{\\pard\\fi-360\\li720 {\\pntext\\'95\\tab}", "Str \"\\8226\" , Space , Str \"Hola\"", ""},
    {"numbers", [](TZQ7RTFEDF& w) { w.findChild<QPushButton*>("BotoNUMEROS")->click(); },
     "{\\pard\\fi-360\\li720 {\\pntext 1.\\tab}", "Str \"1.\" , Space , Str \"Hola\"", ""},
    {"indent", [](TZQ7RTFEDF& w) { w.findChild<QPushButton*>("BotoIDENTAR")->click(); }, "{\\pard\\li720 Hola", "", ""},
    {"indent and outdent",
     [](TZQ7RTFEDF& w) {
         w.findChild<QPushButton*>("BotoIDENTAR")->click();
         w.findChild<QPushButton*>("BotoIDENTAR")->click();
         w.findChild<QPushButton*>("BotoNOIDENTAR")->click();
     },
     "{\\pard\\li720 Hola", "", ""},
};

// Each command on the selected word or its paragraph: the words written, the
// readers' view of it, and the rest of the letter as it was.
TEST_F(EditorToolBar, EachCommandIsWrittenAndReadBackCrosscheck) {
    for (const TToolCase& c : kCases) {
        std::ofstream(file_, std::ios::binary | std::ios::trunc) << kLetter;
        {
            TZQ7RTFEDF w(file_.string());
            SelectHola(w);
            c.Command(w);
            EXPECT_TRUE(w.Editor()->document()->isModified()) << c.Name;
            ASSERT_TRUE(w.Save()) << c.Name;
        }
        const std::string saved = ReadFile(file_);
        EXPECT_NE(saved.find(c.Rtf), std::string::npos) << c.Name << "\n" << saved;
        // Only the word changed: "mundo" stays plain, the rest as written.
        EXPECT_NE(saved.find("mundo"), std::string::npos) << c.Name;
        EXPECT_NE(saved.find("{\\header \\pard\\qc\\f0\\fs28\\b MEMBRETE\\b0\\par}"), std::string::npos) << c.Name;
        EXPECT_NE(saved.find("{\\field{\\*\\fldinst{ MERGEFIELD 0006NOMBRE }}{\\fldrslt{NOMBRE}}}"), std::string::npos)
            << c.Name;
        EXPECT_NE(saved.find("\\trowd\\trgaph108\\cellx3000\\cellx6000\\pard\\intbl Pieza\\cell Precio\\cell\\row"),
                  std::string::npos)
            << c.Name;
        EXPECT_NE(saved.find("{\\pard Adios\\par}"), std::string::npos) << c.Name;
        if (*c.Pandoc) {
            const std::string native = PandocNative(file_);
            EXPECT_NE(native.find(c.Pandoc), std::string::npos) << c.Name << "\n" << native;
        }
        if (*c.Unrtf) {
            const std::string html = UnrtfHtml(file_);
            EXPECT_NE(html.find(c.Unrtf), std::string::npos) << c.Name << "\n" << html;
        }
    }
}

// A look put on a merge field's text (bold, italic, a size, a font) is
// kept in the field's result: unrtf shows the placeholder so, the editor
// opens it so and saves it again unchanged, and a merge puts the record's
// value in it in that look.
TEST_F(EditorToolBar, AMergeFieldKeepsTheLookPutOnItsTextCrosscheck) {
    const struct {
        const char* Name;
        std::function<void(TZQ7RTFEDF&)> Command;
        const char* Result;   // the field's result as written
        const char* Unrtf;    // unrtf's HTML of the merged value
    } cases[] = {
        {"bold", [](TZQ7RTFEDF& w) { w.findChild<QPushButton*>("BotoNEGRETA")->click(); }, "{\\fldrslt\\b NOMBRE}",
         "<b>Pere</b>"},
        {"italic", [](TZQ7RTFEDF& w) { w.findChild<QPushButton*>("BotoCURSIVA")->click(); }, "{\\fldrslt\\i NOMBRE}",
         "<i>Pere</i>"},
        {"size", [](TZQ7RTFEDF& w) { w.SetFontSize(20); }, "{\\fldrslt\\fs40 NOMBRE}", "font-size:20pt\">Pere"},
        {"font", [](TZQ7RTFEDF& w) { w.SetFontName("Courier New"); }, "{\\fldrslt\\f1 NOMBRE}",
         "<font face=\"Courier New\">Pere"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::ofstream(file_, std::ios::binary | std::ios::trunc) << kLetter;
        {
            TZQ7RTFEDF w(file_.string());
            QTextCursor field = w.Editor()->document()->find("NOMBRE");
            ASSERT_FALSE(field.isNull());
            w.Editor()->setTextCursor(field);
            c.Command(w);
            ASSERT_TRUE(w.Save());
        }
        const std::string saved = ReadFile(file_);
        EXPECT_NE(saved.find(std::string("{\\field{\\*\\fldinst{ MERGEFIELD 0006NOMBRE }}") + c.Result + "}"),
                  std::string::npos)
            << saved;
        // The text around it as it was.
        EXPECT_NE(saved.find("{\\pard Estimado "), std::string::npos) << saved;
        EXPECT_NE(saved.find("{\\pard Hola mundo\\par}"), std::string::npos) << saved;
        {
            // Opened again it shows so, and is saved again as it stands.
            TZQ7RTFEDF w(file_.string());
            QTextCursor field = w.Editor()->document()->find("NOMBRE");
            ASSERT_FALSE(field.isNull());
            if (std::string(c.Name) == "bold") EXPECT_GE(field.charFormat().fontWeight(), QFont::Bold);
            w.Editor()->document()->setModified(true);
            ASSERT_TRUE(w.Save());
        }
        EXPECT_EQ(ReadFile(file_), saved);
        // Merged: the value takes the field's place in its look.
        TRtfDocument d;
        ASSERT_TRUE(d.Parse(saved));
        for (TRtfMergeField& f : RtfMergeFields(d.Root())) f.SetPlaceholder("Pere");
        const fs::path merged = dir_ / "MERGED.RTF";
        std::ofstream(merged, std::ios::binary | std::ios::trunc) << d.Text();
        const std::string html = UnrtfHtml(merged);
        EXPECT_NE(html.find(c.Unrtf), std::string::npos) << html;
    }
}

// The buttons show the caret's text: bold pressed on bold text, the
// paragraph's alignment, its list, the font size box the real size.
TEST_F(EditorToolBar, ButtonsFollowTheCaret) {
    std::ofstream(file_, std::ios::binary | std::ios::trunc)
        << "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\fmodern Courier New;}}\r\n"
           "{\\pard\\qc {\\b\\fs36 Negrita} normal\\par}\r\n"
           "{\\pard\\fi-360\\li720{\\pntext\\'95\\tab}{\\*\\pn\\pnlvlblt\\pnindent360{\\pntxtb\\'95}}{\\f1 Uno}\\par}\r\n"
           "{\\pard\\fi-360\\li720{\\pntext\\'95\\tab}{\\*\\pn\\pnlvlblt\\pnindent360{\\pntxtb\\'95}}Dos\\par}\r\n"
           "\\trowd\\cellx3000\\cellx6000\\pard\\intbl Celda\\cell Otra\\cell\\row\r\n"
           "}";
    TZQ7RTFEDF w(file_.string());
    QTextEdit* e = w.Editor();
    auto caretIn = [e](const char* word) {
        QTextCursor c = e->document()->find(word);
        ASSERT_FALSE(c.isNull()) << word;
        c.setPosition(c.selectionStart() + 2);
        e->setTextCursor(c);
    };
    auto* size = w.findChild<QComboBox*>("Tamano");
    auto* font = w.findChild<QComboBox*>("Fuente");
    ASSERT_NE(size, nullptr);
    ASSERT_NE(font, nullptr);
    caretIn("Negrita");
    EXPECT_TRUE(Button(w, "BotoNEGRETA")->isChecked());
    EXPECT_TRUE(Button(w, "BotoCENTRE")->isChecked());
    EXPECT_FALSE(Button(w, "BotoESQUERRA")->isChecked());
    EXPECT_EQ(size->currentText(), "18");
    caretIn("normal");
    EXPECT_FALSE(Button(w, "BotoNEGRETA")->isChecked());
    EXPECT_EQ(size->currentText(), "12");
    EXPECT_EQ(font->currentText(), "Arial");   // the document's default font
    // The list read back is the editor's list: both items in one.
    caretIn("Uno");
    EXPECT_TRUE(Button(w, "BotoPUNTS")->isChecked());
    EXPECT_FALSE(Button(w, "BotoCENTRE")->isChecked());
    EXPECT_TRUE(Button(w, "BotoESQUERRA")->isChecked());
    EXPECT_EQ(font->currentText(), "Courier New");
    ASSERT_NE(e->textCursor().currentList(), nullptr);
    EXPECT_EQ(e->textCursor().currentList()->count(), 2);
    // In a table's cell the paragraph buttons are off; out of it, on again.
    const char* paragraphButtons[] = {"BotoESQUERRA", "BotoCENTRE", "BotoJUSTIFICAR", "BotoDRETA",
                                      "BotoPUNTS",    "BotoNUMEROS", "BotoIDENTAR",   "BotoNOIDENTAR"};
    caretIn("Celda");
    for (const char* name : paragraphButtons) EXPECT_FALSE(Button(w, name)->isEnabled()) << name;
    EXPECT_TRUE(Button(w, "BotoNEGRETA")->isEnabled());
    caretIn("normal");
    for (const char* name : paragraphButtons) EXPECT_TRUE(Button(w, name)->isEnabled()) << name;
    // Saved untouched, the list stays one list of two items.
    ASSERT_TRUE(w.Save());
    const std::string saved = ReadFile(file_);
    size_t items = 0;
    for (size_t at = saved.find("{\\pntext"); at != std::string::npos; at = saved.find("{\\pntext", at + 1)) ++items;
    EXPECT_EQ(items, 2u) << saved;
    const std::string native = PandocNative(file_);
    EXPECT_NE(native.find("Strong [ Str \"Negrita\" ]"), std::string::npos) << native;
}

// The size chosen is the printed one whatever the zoom; bold taken off bold
// text is written as such.
TEST_F(EditorToolBar, SizeIsTheRealOneWhileZoomedAndBoldComesOff) {
    std::ofstream(file_, std::ios::binary | std::ios::trunc)
        << "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\r\n{\\pard {\\b Hola} mundo\\par}\r\n}";
    {
        TZQ7RTFEDF w(file_.string());
        w.show();
        w.Zoom(TZQ7RTFEDF::ZoomInCmd);
        w.Zoom(TZQ7RTFEDF::ZoomInCmd);
        QTextCursor c = w.Editor()->document()->find("mundo");
        w.Editor()->setTextCursor(c);
        w.SetFontSize(16);
        EXPECT_EQ(w.findChild<QComboBox*>("Tamano")->currentText(), "16");
        SelectHola(w);
        ASSERT_TRUE(Button(w, "BotoNEGRETA")->isChecked());
        Button(w, "BotoNEGRETA")->click();
        ASSERT_TRUE(w.Save());
    }
    const std::string saved = ReadFile(file_);
    EXPECT_NE(saved.find("{\\fs32 mundo}"), std::string::npos) << saved;
    EXPECT_NE(saved.find("{\\b\\b0 Hola}"), std::string::npos) << saved;
    const std::string native = PandocNative(file_);
    EXPECT_EQ(native.find("Strong"), std::string::npos) << native;
    EXPECT_NE(UnrtfHtml(file_).find("font-size:16pt\">mundo"), std::string::npos);
}

// Search, previous and next, replace and replace all; the clipboard and undo.
TEST_F(EditorToolBar, SearchReplaceClipboardAndUndo) {
    std::ofstream(file_, std::ios::binary | std::ios::trunc)
        << "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\r\n{\\pard uno dos uno tres uno\\par}\r\n}";
    TZQ7RTFEDF w(file_.string());
    QTextEdit* e = w.Editor();
    e->moveCursor(QTextCursor::Start);
    ASSERT_TRUE(w.FindNext("uno"));
    EXPECT_EQ(e->textCursor().selectionStart(), 0);
    Button(w, "BotoSEGUENT")->click();
    EXPECT_EQ(e->textCursor().selectionStart(), 8);
    Button(w, "BotoSEGUENT")->click();
    EXPECT_EQ(e->textCursor().selectionStart(), 17);
    EXPECT_FALSE(w.FindNext("uno"));   // no more after the last
    Button(w, "BotoANTERIOR")->click();
    EXPECT_EQ(e->textCursor().selectionStart(), 8);
    // Replace: the selected hit, then the caret goes to the next.
    ASSERT_TRUE(w.ReplaceNext("uno", "UNO"));
    EXPECT_EQ(e->toPlainText().trimmed(), "uno dos UNO tres uno");
    EXPECT_EQ(e->textCursor().selectedText(), "uno");
    EXPECT_EQ(w.ReplaceAll("uno", "1"), 3);
    EXPECT_EQ(e->toPlainText().trimmed(), "1 dos 1 tres 1");
    // Cut and paste back, then undo the paste.
    QTextCursor c = e->document()->find("dos ");
    e->setTextCursor(c);
    Button(w, "BotoCORTAR")->click();
    EXPECT_EQ(e->toPlainText().trimmed(), "1 1 tres 1");
    e->moveCursor(QTextCursor::Start);
    e->moveCursor(QTextCursor::EndOfBlock);
    Button(w, "BotoPEGAR")->click();
    EXPECT_EQ(e->toPlainText().trimmed(), "1 1 tres 1dos");
    Button(w, "BotoUNDO")->click();
    EXPECT_EQ(e->toPlainText().trimmed(), "1 1 tres 1");
    c = e->document()->find("tres");
    e->setTextCursor(c);
    Button(w, "BotoCOPIAR")->click();
    e->moveCursor(QTextCursor::Start);
    e->moveCursor(QTextCursor::EndOfBlock);
    Button(w, "BotoPEGAR")->click();
    EXPECT_EQ(e->toPlainText().trimmed(), "1 1 tres 1tres");
    ASSERT_TRUE(w.Save());
    EXPECT_NE(Reader("unrtf --text '" + file_.string() + "' 2>/dev/null").find("1 1 tres 1tres"), std::string::npos);
}

// The cell buttons and the others carry the catalogue's hints.
TEST_F(EditorToolBar, ButtonsCarryTheCataloguesHints) {
    ZQ7GLOB->SetProgramCode("VL");
    ZQ7GLOB->HostProgramCode = "VL";
    ZQ7GLOB->Idioma->LoadLanguage("TR", false, 1);
    ASSERT_TRUE(ZQ7GLOB->Idioma->HasLibrary());
    TZQ7RTFEDF w(file_.string());
    for (const char* name : {"BotoUNIR", "BotoPARTIR"}) {
        EXPECT_TRUE(Button(w, name)->isEnabled()) << name;
        EXPECT_EQ(Button(w, name)->toolTip().indexOf("no disponible"), -1) << name;
    }
    EXPECT_TRUE(Button(w, "BotoUNIR")->toolTip().startsWith("Unir las celdas"));
    const std::pair<const char*, const char*> hints[] = {
        {"BotoNEGRETA", "Negrita"},       {"BotoSUPERINDEX", "Superíndice"}, {"BotoBUSCAR", "Buscar un texto"},
        {"BotoSUBSTITUIR", "Reemplazar un texto"}, {"BotoSEGUENT", "Siguiente"}, {"BotoANTERIOR", "Anterior"},
        {"BotoPUNTS", "Viñetas"},         {"BotoNOIDENTAR", "Reducir la sangría"}, {"BotoAJUDA", "Ayuda"},
        {"BotoF2", "Corrector ortográfico"},
    };
    for (const auto& [name, hint] : hints) EXPECT_EQ(Button(w, name)->toolTip().toStdString(), hint) << name;
    // The default footer is offered only for the e-mail footer; the help
    // button asks the window's help, 169 while that button is shown.
    std::vector<int> asked;
    HelpContextHook = [&asked](int Context) { asked.push_back(Context); };
    EXPECT_FALSE(Button(w, "BotoDefectoPIE")->isVisibleTo(&w));
    EXPECT_EQ(w.HelpContext(), 0);
    Button(w, "BotoAJUDA")->click();
    w.ShowDefaultFooterButton(true);
    EXPECT_TRUE(Button(w, "BotoDefectoPIE")->isVisibleTo(&w));
    EXPECT_EQ(w.HelpContext(), 169);
    Button(w, "BotoAJUDA")->click();
    EXPECT_EQ(asked, (std::vector<int>{1, 169}));
    HelpContextHook = nullptr;
    InitZQ7GLOB();
}

}  // namespace

namespace {

// Alt+F reaches the font box and Tab the size box after it; a size typed
// there and Return go to the text typed next.
TEST_F(EditorToolBar, FontBoxesTakeTheKeys) {
    TZQ7RTFEDF w(file_.string());
    w.show();
    QApplication::setActiveWindow(&w);
    w.Editor()->setFocus();
    w.Editor()->moveCursor(QTextCursor::End);
    QTest::keyClick(w.Editor(), Qt::Key_F, Qt::AltModifier);
    ASSERT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(w.findChild<QComboBox*>("Fuente")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    auto* size = w.findChild<QComboBox*>("Tamano");
    ASSERT_TRUE(QApplication::focusWidget() == size ||
                QApplication::focusWidget() == static_cast<QWidget*>(size->lineEdit()));
    size->lineEdit()->selectAll();
    QTest::keyClicks(size->lineEdit(), "18");
    QTest::keyClick(size->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(w.Editor()));
    QTest::keyClicks(w.Editor(), "Grande");
    ASSERT_TRUE(w.Save());
    EXPECT_NE(ReadFile(file_).find("{\\fs36 Grande}"), std::string::npos) << ReadFile(file_);
}

}  // namespace

namespace {

// The default-footer button is shown for the company's e-mail footer only
// (the counter table's document) and puts the program's default footer (the
// library record written by python3-dbf) in place of the document.
TEST_F(EditorToolBar, DefaultFooterButtonOnlyForTheEmailFooterCrosscheck) {
    if (std::system("/usr/bin/python3 -c 'import dbf' >/dev/null 2>&1") != 0)
        SKIP_OR_FAIL_MISSING("python3-dbf missing");
    std::ofstream(dir_ / "w.py") << R"PY(
import dbf, zlib, sys
def esc(b):
    return zlib.compress(b).replace(b'\xec', b'\xec\x02').replace(b'\x1a', b'\xec\x01')
footer = b'{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\margl567\\margr567{\\pard\\qc Korvaxa S.L. - Calle Mayor 1\\par}}'
t = dbf.Table(sys.argv[1] + '/VLLRM.DBF', 'NOMBRE C(10); INFORME M BINARY', dbf_type='vfp', codepage='cp1252')
t.open(dbf.READ_WRITE)
t.append(('ZQ7PIE', esc(footer)))
t.close()
for name in ('VLINC', 'CLIENTES'):
    t = dbf.Table(sys.argv[1] + '/' + name + '.DBF', 'C_NOMBRE C(10); I_PPEMAIL M BINARY', dbf_type='vfp', codepage='cp1252')
    t.open(dbf.READ_WRITE)
    t.append(('E', esc(b'{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Pie propio\\par}')))
    t.close()
)PY";
    ASSERT_EQ(std::system(("/usr/bin/python3 '" + (dir_ / "w.py").string() + "' '" + dir_.string() + "'").c_str()), 0);
    SetDriveFolder('D', dir_.string());
    InitZQ7GLOB();
    ZQ7GLOB->SetProgramCode("VL");
    ZQ7GLOB->ProgramFolder = "D:\\";
    ZQ7GLOB->Fitxers[18].Name = "VLINC";
    OpenDataConnections();
    for (const auto& [table, footer] : {std::pair<const char*, bool>{"VLINC.DBF", true}, {"CLIENTES.DBF", false}}) {
        TZQ7Taula t(nullptr);
        t.SetSubdir("D:\\");
        t.SetTableName(table);
        t.OpenWithRetry();
        t.First();
        {
            TZQ7RTFEDF w(t, "I_PPEMAIL");
            EXPECT_EQ(Button(w, "BotoDefectoPIE")->isVisibleTo(&w), footer) << table;
            EXPECT_EQ(w.HelpContext(), footer ? 169 : 0) << table;
            if (footer) {
                Button(w, "BotoDefectoPIE")->click();
                EXPECT_EQ(w.Editor()->toPlainText().trimmed().toStdString(), "Korvaxa S.L. - Calle Mayor 1");
                const std::string text = w.DocumentText();
                EXPECT_NE(text.find("\\margl567\\margr567"), std::string::npos) << text;
                std::ofstream(file_, std::ios::binary | std::ios::trunc) << text;
                EXPECT_NE(UnrtfHtml(file_).find("<center>Korvaxa S.L. - Calle Mayor 1"), std::string::npos)
                    << UnrtfHtml(file_);
            }
            w.Editor()->document()->setModified(false);
        }
        t.Close();
    }
    FreeDataConnections();
    SetDriveFolder('D', "");
    InitZQ7GLOB();
}

}  // namespace

namespace {

// The replace button's dialog: the text to find and its replacement typed,
// "Reemplazar todo" says how many and the document has them.
TEST_F(EditorToolBar, ReplaceDialogReplacesEveryHit) {
    std::ofstream(file_, std::ios::binary | std::ios::trunc)
        << "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\r\n{\\pard gato y gato\\par}\r\n}";
    TZQ7RTFEDF w(file_.string());
    w.show();
    std::string said;
    int step = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            said = box->text().toStdString();
            box->accept();
        } else if (modal->objectName() == "BuscarDlg" && step == 0) {
            step = 1;
            modal->findChild<QLineEdit*>("Buscar")->setText("gato");
            modal->findChild<QLineEdit*>("Reemplazar")->setText("perro");
            // Clicked after this tick: its message box waits for the next ones.
            QTimer::singleShot(0, modal->findChild<QPushButton*>("ReemplazarTodo"), &QPushButton::click);
        } else if (modal->objectName() == "BuscarDlg" && !said.empty()) {
            QTimer::singleShot(0, modal->findChild<QPushButton*>("Cerrar"), &QPushButton::click);
        }
    });
    timer.start(50);
    Button(w, "BotoSUBSTITUIR")->click();
    timer.stop();
    EXPECT_EQ(said, "Reemplazados: 2");
    EXPECT_EQ(w.Editor()->toPlainText().trimmed().toStdString(), "perro y perro");
    ASSERT_TRUE(w.Save());
    EXPECT_NE(Reader("unrtf --text '" + file_.string() + "' 2>/dev/null").find("perro y perro"), std::string::npos);
}

}  // namespace
