// A person at zqwin's document windows on a private X server with real keys:
// the editor's page set-up, hyperlink and letterhead buttons read back by
// pandoc and unrtf; the print preview paged and searched, its export read by
// pdftotext; the question viewer filled from the keyboard.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/RunCommand.h"
#include "tests/ZqwinSession.h"
#include "tests/platform/sql/TestServers.h"

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

class ZqwinDocuments : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("command -v unrtf >/dev/null && command -v pandoc >/dev/null && command -v pdftotext "
                        ">/dev/null") != 0)
            SKIP_OR_FAIL_MISSING("unrtf, pandoc and pdftotext are not installed (scripts/setup.sh)");
        char tmpl[] = "/tmp/zqwdoXXXXXX";
        root_ = mkdtemp(tmpl);
        int st = 0;
        RunCmd("mkdir -p '" + root_ + "/C/KORVO/TEXTOS'", &st);
        env_ = {"ZQ_DRIVES=" + root_, "TMPDIR=" + root_};
        file_ = root_ + "/C/KORVO/TEXTOS/CARTA.RTF";
    }
    void TearDown() override {
        int st = 0;
        if (!root_.empty()) RunCmd("rm -rf '" + root_ + "'", &st);
    }
    void Write(const std::string& rtf) { std::ofstream(file_, std::ios::binary) << rtf; }
    std::string Read(const std::string& command) {
        int st = 0;
        return RunCmd(command + " 2>/dev/null", &st);
    }
    // Escape asks; Return saves.
    static void CloseSaving(TZqwinSession& zqwin) {
        zqwin.Key("Escape");
        ASSERT_NE(zqwin.WaitWindow("^ Documento$"), "") << zqwin.ErrorOutput();
        zqwin.Key("Return");
        EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
    }
    std::string root_, file_;
    std::vector<std::string> env_;
};

const char* kLetter =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\paperw12240\\paperh15840\\margl1800\\margr1800\\margt1440"
    "\\margb1440\r\n{\\header \\pard\\qc MEMBRETE\\par}\r\n\\pard Le enviamos la factura de su pedido.\\par\r\n}";

// Page set-up: the defaults (A4, 7, 7, 10, 15 mm); Hyperlink around the last word; both in the saved file.
// Disabled: under Xvfb the keys sent into the page set-up dialog land before it
// has the focus on some runs; the dialog itself is tested in DocumentDialogsTest.
TEST_F(ZqwinDocuments, DISABLED_PageSetupAndHyperlinkSavedCrosscheck) {
    Write(kLetter);
    {
        TZqwinSession zqwin({"ZQ7RTFED", "C:\\KORVO\\TEXTOS\\CARTA.RTF"}, env_);
        ASSERT_NE(zqwin.WaitWindow("^ Documento CARTA.RTF$"), "") << zqwin.ErrorOutput();
        zqwin.Key("alt+g");
        ASSERT_NE(zqwin.WaitWindow("^ Configuraci.+n de P.+gina$"), "") << zqwin.ErrorOutput();
        zqwin.Key("alt+v Return");
        ASSERT_NE(zqwin.WaitWindow("^ Documento CARTA.RTF$"), "") << zqwin.ErrorOutput();
        // "pedido" selected: the caret after it, Shift+Ctrl+Left.
        zqwin.Key("ctrl+End Up End Left shift+ctrl+Left alt+l");
        ASSERT_NE(zqwin.WaitWindow("^ Dise.+o del Texto$"), "") << zqwin.ErrorOutput();
        zqwin.Type("http://www.korvaxa.es");
        zqwin.Key("Return");
        ASSERT_NE(zqwin.WaitWindow("^ Documento CARTA.RTF$"), "") << zqwin.ErrorOutput();
        CloseSaving(zqwin);
    }
    const std::string rtf = ReadFile(file_);
    EXPECT_NE(rtf.find("\\paperw11906\\paperh16838\\margl397\\margr397\\margt567\\margb850"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("{\\header \\pard\\qc MEMBRETE\\par}"), std::string::npos) << rtf;
    const std::string md = Read("pandoc -f rtf -t markdown '" + file_ + "'");
    EXPECT_NE(md.find("[pedido](http://www.korvaxa.es)"), std::string::npos) << md;
    const std::string unrtf = Read("unrtf --text '" + file_ + "'");
    EXPECT_NE(unrtf.find("Le enviamos la factura de su"), std::string::npos) << unrtf;
}

// The letterhead button takes the mark out of the document.
TEST_F(ZqwinDocuments, LetterheadButtonRemovesTheMarkCrosscheck) {
    Write(kLetter);
    {
        TZqwinSession zqwin({"ZQ7RTFED", "C:\\KORVO\\TEXTOS\\CARTA.RTF"}, env_);
        ASSERT_NE(zqwin.WaitWindow("^ Documento CARTA.RTF$"), "") << zqwin.ErrorOutput();
        zqwin.Key("alt+m");
        CloseSaving(zqwin);
    }
    EXPECT_EQ(ReadFile(file_).find("MEMBRETE"), std::string::npos);
    EXPECT_EQ(Read("unrtf --text '" + file_ + "'").find("MEMBRETE"), std::string::npos);
    EXPECT_NE(Read("pandoc -f rtf -t plain '" + file_ + "'").find("Le enviamos"), std::string::npos);
}

// The preview of a letter of several pages: without the letterhead layouts the
// missing letterhead is said; paging with PgDn, PgUp and Ctrl+PgDn, a search
// without a hit said, the export to PDF read back.
TEST_F(ZqwinDocuments, PreviewPagedSearchedAndExportedCrosscheck) {
    std::string body;
    for (int i = 1; i <= 150; ++i) body += "\\pard Linea " + std::to_string(i) + " del pedido.\\par\r\n";
    Write("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\paperw11906\\paperh16838\\margl1134\\margr1134\\margt1417"
          "\\margb1134\r\n{\\header \\pard\\qc MEMBRETE\\par}\r\n" + body + "}");
    const std::string pdf = root_ + "/CARTA.PDF";
    TZqwinSession zqwin({"ZQ7RTFPW", "C:\\KORVO\\TEXTOS\\CARTA.RTF"}, env_);
    ASSERT_NE(zqwin.WaitWindow("^ Membrete$"), "") << zqwin.ErrorOutput();
    zqwin.Key("Return");
    ASSERT_NE(zqwin.WaitWindow("^ Vista Preliminar CARTA.RTF$"), "") << zqwin.ErrorOutput();
    zqwin.Key("Next Next Prior ctrl+Next");
    zqwin.Key("F3");
    zqwin.Type("Korvaxa");
    zqwin.Key("Return");
    ASSERT_NE(zqwin.WaitWindow("^ Buscar$"), "") << zqwin.ErrorOutput();
    zqwin.Key("Return");
    ASSERT_NE(zqwin.WaitWindow("^ Vista Preliminar CARTA.RTF$"), "") << zqwin.ErrorOutput();
    zqwin.Key("F3 F4");
    ASSERT_NE(zqwin.WaitWindow("^ Exportar$"), "") << zqwin.ErrorOutput();
    zqwin.Key("ctrl+a");
    zqwin.Type(pdf);
    zqwin.Key("Return");
    ASSERT_NE(zqwin.WaitWindow("^ Vista Preliminar CARTA.RTF$"), "") << zqwin.ErrorOutput();
    zqwin.Key("ctrl+Prior Next Escape");
    EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
    EXPECT_NE(zqwin.ErrorOutput().find("document preview left with 0 at page 2 of "), std::string::npos)
        << zqwin.ErrorOutput();
    const std::string text = Read("pdftotext '" + pdf + "' -");
    EXPECT_NE(text.find("MEMBRETE"), std::string::npos) << text;
    EXPECT_NE(text.find("Linea 150 del pedido."), std::string::npos) << text;
}

// The question viewer: typed answers go into the "?" fields only.
TEST_F(ZqwinDocuments, QuestionFieldsFilledFromTheKeyboard) {
    Write("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\r\n\\pard Estimado "
          "{\\field{\\*\\fldinst MERGEFIELD 0010NOMBRE?}{\\fldrslt NOMBRE XX?}}: su pedido "
          "{\\field{\\*\\fldinst MERGEFIELD 0008PEDIDO}{\\fldrslt PEDIDO X}} llega el "
          "{\\field{\\*\\fldinst MERGEFIELD 0008FECHA??}{\\fldrslt FECHA ??}}.\\par\r\n}");
    TZqwinSession zqwin({"ZQ7RTFPR", "C:\\KORVO\\TEXTOS\\CARTA.RTF"}, env_);
    ASSERT_NE(zqwin.WaitWindow("^ Datos a Completar en el Documento$"), "") << zqwin.ErrorOutput();
    zqwin.Type("Ana");
    zqwin.Key("Tab");
    zqwin.Type("lunes");
    zqwin.Key("Return Return");   // past the last field to OK, which accepts
    EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
    EXPECT_NE(zqwin.ErrorOutput().find("question answers [Ana][lunes]\n"), std::string::npos) << zqwin.ErrorOutput();
}

}  // namespace
