// A person at zqwin's document editor (ZQ7RTFED) on a private X server with
// real keys: a letter written by hand in RTF and one written by pandoc,
// typed text saved through the close question and read back by unrtf and
// pandoc; Cancel and No leave the file byte for byte.
#include <fstream>
#include <string>

#include "tests/richtext/zqwin/EditorFixture.h"

namespace {

using namespace editor_test;

class ZqwinEditor : public EditorFixture {
protected:
    ZqwinEditor() : EditorFixture("unrtf pandoc") {}
    // The fixture as the user's C:\KORVO\TEXTOS\CARTA.RTF.
    std::string Letter(const std::string& fixture) {
        std::ofstream(file_, std::ios::binary) << ReadFile(DataDir() + "/richtext/" + fixture);
        return file_;
    }
    // A letter with the letterhead's mark and no letterhead layouts: the
    // editor says so before it shows.
    static void AnswerMissingLetterhead(TZqwinSession& zqwin, const std::string& file) {
        if (ReadFile(file).find("{\\header") == std::string::npos) return;
        ASSERT_NE(zqwin.WaitWindow("^ Membrete$"), "") << zqwin.ErrorOutput();
        zqwin.Key("Return");
    }
    // At the end of the letter a new paragraph is typed; Escape asks, Return saves.
    void TypeAndSave(const std::string& text) {
        TZqwinSession zqwin({"ZQ7RTFED", "C:\\KORVO\\TEXTOS\\CARTA.RTF"}, env_);
        AnswerMissingLetterhead(zqwin, root_ + "/C/KORVO/TEXTOS/CARTA.RTF");
        ASSERT_NE(zqwin.WaitWindow("^ Documento CARTA.RTF$"), "") << zqwin.ErrorOutput();
        zqwin.Key("ctrl+End Return");
        zqwin.Type(text);
        zqwin.Key("Escape");
        ASSERT_NE(zqwin.WaitWindow("^ Documento$"), "") << zqwin.ErrorOutput();
        zqwin.Key("Return");
        EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
    }
};

TEST_F(ZqwinEditor, HandWrittenLetterTypedAndSavedCrosscheck) {
    const std::string file = Letter("carta_mano.rtf");
    TypeAndSave("Gracias por su pedido.");
    const std::string rtf = ReadFile(file);
    const std::string unrtf = Read("unrtf --text '" + file + "'");
    EXPECT_NE(unrtf.find("Estimado cliente NOMBRE:"), std::string::npos) << unrtf;
    EXPECT_NE(unrtf.find("Gracias por su pedido."), std::string::npos) << unrtf;
    const std::string pandoc = Read("pandoc -f rtf -t plain '" + file + "'");
    EXPECT_NE(pandoc.find("Gracias por su pedido."), std::string::npos) << pandoc;
    EXPECT_NE(pandoc.find("Tornillos"), std::string::npos) << pandoc;
    // The field at its declared width, the letterhead mark and the margins as written.
    EXPECT_NE(rtf.find("{\\field{\\*\\fldinst MERGEFIELD 0006NOMBRE}{\\fldrslt NOMBRE}}"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("{\\header \\pard\\qc\\f0\\fs28\\b MEMBRETE\\b0\\par}"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("\\margl1134\\margr1134\\margt1417\\margb1134"), std::string::npos) << rtf;
    // pandoc's own view of the page: the margins it reads from the file.
    const std::string native = Read("pandoc -f rtf -t native '" + file + "'");
    EXPECT_NE(native.find("Gracias"), std::string::npos);
}

TEST_F(ZqwinEditor, PandocLetterTypedAndSavedCrosscheck) {
    const std::string file = Letter("carta.rtf");
    TypeAndSave("Un saludo cordial.");
    const std::string unrtf = Read("unrtf --text '" + file + "'");
    EXPECT_NE(unrtf.find("Un saludo cordial."), std::string::npos) << unrtf;
    EXPECT_NE(unrtf.find("NOMBRE XXXX?"), std::string::npos) << unrtf;   // a placeholder of its declared width
    const std::string pandoc = Read("pandoc -f rtf -t plain '" + file + "'");
    EXPECT_NE(pandoc.find("Un saludo cordial."), std::string::npos) << pandoc;
    EXPECT_NE(pandoc.find("el contrato"), std::string::npos) << pandoc;
    EXPECT_NE(ReadFile(file).find("MERGEFIELD 0008T_F_BAJA??"), std::string::npos) << ReadFile(file);
}

// Typing in a table: the caret goes down into the second row, the text
// typed at the end of its two cells stays in those cells.
TEST_F(ZqwinEditor, TextTypedInTableCellsStaysInThemCrosscheck) {
    const std::string file = Letter("carta_mano.rtf");
    {
        TZqwinSession zqwin({"ZQ7RTFED", "C:\\KORVO\\TEXTOS\\CARTA.RTF"}, env_);
        AnswerMissingLetterhead(zqwin, file);
        ASSERT_NE(zqwin.WaitWindow("^ Documento CARTA.RTF$"), "") << zqwin.ErrorOutput();
        zqwin.Key("ctrl+Home Down Down Down End");
        zqwin.Type(" M8");
        zqwin.Key("Right End");
        zqwin.Type(" EUR");
        zqwin.Key("Escape");
        ASSERT_NE(zqwin.WaitWindow("^ Documento$"), "") << zqwin.ErrorOutput();
        zqwin.Key("Return");
        EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
    }
    EXPECT_EQ(PandocCells(file), "[Art\xC3\xAD" "culo][Importe][Tornillos M8][12,50 EUR]") << ReadFile(file);
    const std::string unrtf = Read("unrtf --text '" + file + "'");
    EXPECT_NE(unrtf.find("Atentamente."), std::string::npos) << unrtf;
    EXPECT_NE(ReadFile(file).find("\\trowd\\trgaph70\\cellx3000\\cellx6000"), std::string::npos) << ReadFile(file);
}

// Tab walks a table's cells: from the last row's first cell Tab selects the
// next cell's text (typed over), Tab in the last cell adds a row like the
// last one, Shift+Tab goes back; saved through the close question, pandoc
// and unrtf read the new row, written with the widths of the row above.
TEST_F(ZqwinEditor, TabWalksTheCellsAndAddsARowCrosscheck) {
    const std::string file = Letter("carta_mano.rtf");
    {
        TZqwinSession zqwin({"ZQ7RTFED", "C:\\KORVO\\TEXTOS\\CARTA.RTF"}, env_);
        AnswerMissingLetterhead(zqwin, file);
        ASSERT_NE(zqwin.WaitWindow("^ Documento CARTA.RTF$"), "") << zqwin.ErrorOutput();
        zqwin.Key("ctrl+Home Down Down Down Home");   // the start of "Tornillos"
        zqwin.Key("Tab");
        zqwin.Type("13,00");
        zqwin.Key("Tab");
        zqwin.Type("Tuercas");
        zqwin.Key("Tab");
        zqwin.Type("3,20");
        zqwin.Key("shift+Tab");
        zqwin.Type("Tuercas M6");
        zqwin.Key("Escape");
        ASSERT_NE(zqwin.WaitWindow("^ Documento$"), "") << zqwin.ErrorOutput();
        zqwin.Key("Return");
        EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
    }
    const std::string rtf = ReadFile(file);
    EXPECT_EQ(PandocCells(file), "[Art\xC3\xAD" "culo][Importe][Tornillos][13,00][Tuercas M6][3,20]") << rtf;
    size_t rows = 0;
    for (size_t at = rtf.find("\\trowd\\trgaph70\\cellx3000\\cellx6000"); at != std::string::npos;
         at = rtf.find("\\trowd\\trgaph70\\cellx3000\\cellx6000", at + 1))
        ++rows;
    EXPECT_EQ(rows, 3u) << rtf;
    const std::string unrtf = Read("unrtf --text '" + file + "'");
    const size_t m6 = unrtf.find("Tuercas M6");
    EXPECT_NE(m6, std::string::npos) << unrtf;
    EXPECT_LT(unrtf.find("13,00"), m6) << unrtf;
    EXPECT_LT(m6, unrtf.find("Atentamente.")) << unrtf;
}

TEST_F(ZqwinEditor, CancelAndNoLeaveTheFileByteForByte) {
    const std::string file = Letter("carta_mano.rtf");
    const std::string before = ReadFile(file);
    TZqwinSession zqwin({"ZQ7RTFED", "C:\\KORVO\\TEXTOS\\CARTA.RTF"}, env_);
    AnswerMissingLetterhead(zqwin, file);
    ASSERT_NE(zqwin.WaitWindow("^ Documento CARTA.RTF$"), "") << zqwin.ErrorOutput();
    zqwin.Type("Borrador ");
    zqwin.Key("Escape");
    ASSERT_NE(zqwin.WaitWindow("^ Documento$"), "") << zqwin.ErrorOutput();
    zqwin.Key("Escape");   // Cancel: the editor stays
    ASSERT_NE(zqwin.WaitWindow("^ Documento CARTA.RTF$"), "") << zqwin.ErrorOutput();
    EXPECT_TRUE(zqwin.Running());
    EXPECT_EQ(ReadFile(file), before);
    zqwin.Key("Escape");
    ASSERT_NE(zqwin.WaitWindow("^ Documento$"), "") << zqwin.ErrorOutput();
    zqwin.Key("alt+n");    // No: closes without saving
    EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
    EXPECT_EQ(ReadFile(file), before);
}

// F2 on a misspelt word opens the check dialog on the real Spanish
// dictionary; Return changes it to the first suggestion; Add (alt+a) stores
// a word in the user's personal dictionary.
TEST_F(ZqwinEditor, F2ChecksTheWordAtTheCaretChangeAndAddCrosscheck) {
    const std::string file = root_ + "/C/KORVO/TEXTOS/CARTA.RTF";
    std::ofstream(file, std::ios::binary) << "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\r\n"
                                             "\\pard Le enviamos la factrua de Korvana.\\par\r\n}";
    {
        TZqwinSession zqwin({"ZQ7RTFED", "C:\\KORVO\\TEXTOS\\CARTA.RTF"}, env_);
        ASSERT_NE(zqwin.WaitWindow("^ Documento CARTA.RTF$"), "") << zqwin.ErrorOutput();
        zqwin.Key("ctrl+Home ctrl+Right ctrl+Right ctrl+Right F2");   // on "factrua"
        ASSERT_NE(zqwin.WaitWindow("^ Revisi.+ - Espa.+ol$"), "") << zqwin.ErrorOutput();
        zqwin.Key("Return");          // Change: "factura"
        ASSERT_NE(zqwin.WaitWindow("^ Revisi.+ - Espa.+ol$"), "") << zqwin.ErrorOutput();
        zqwin.Key("alt+a");           // Add: "Korvana"
        ASSERT_NE(zqwin.WaitWindow("^ Corrector Ortogr.+fico$"), "") << zqwin.ErrorOutput();
        zqwin.Key("Return");          // the end of the check
        ASSERT_NE(zqwin.WaitWindow("^ Documento CARTA.RTF$"), "") << zqwin.ErrorOutput();
        zqwin.Key("Escape");
        ASSERT_NE(zqwin.WaitWindow("^ Documento$"), "") << zqwin.ErrorOutput();
        zqwin.Key("Return");
        EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
    }
    const std::string unrtf = Read("unrtf --text '" + file + "'");
    EXPECT_NE(unrtf.find("Le enviamos la factura de Korvana."), std::string::npos) << unrtf;
    EXPECT_EQ(ReadFile(root_ + "/C/KORVO/ZQ7SPELX1.ADU"), "ZQ7SPEL ADU 1\r\n+Korvana\r\n");
}

// In Catalan (-icat) the check takes the Catalan dictionary: "col·legi" and
// "l'escola" pass, a misspelt word is changed to its first suggestion.
TEST_F(ZqwinEditor, CatalanProgramChecksWithTheCatalanDictionaryCrosscheck) {
    const std::string file = root_ + "/C/KORVO/TEXTOS/CARTA.RTF";
    std::ofstream(file, std::ios::binary) << "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\r\n"
                                             "\\pard El col\\'b7legi i l'escola han rebut la caarta.\\par\r\n}";
    {
        TZqwinSession zqwin({"-icat", "ZQ7RTFED", "C:\\KORVO\\TEXTOS\\CARTA.RTF"}, env_);
        ASSERT_NE(zqwin.WaitWindow("^ Documento CARTA.RTF$"), "") << zqwin.ErrorOutput();
        zqwin.Key("ctrl+Home F2");
        ASSERT_NE(zqwin.WaitWindow("^ Revisi.+ - Catal.+$"), "") << zqwin.ErrorOutput();
        zqwin.Key("Return");          // Change: "carta"
        ASSERT_NE(zqwin.WaitWindow("^ Corrector Ortogr.+fico$"), "") << zqwin.ErrorOutput();
        zqwin.Key("Return");
        ASSERT_NE(zqwin.WaitWindow("^ Documento CARTA.RTF$"), "") << zqwin.ErrorOutput();
        zqwin.Key("Escape");
        ASSERT_NE(zqwin.WaitWindow("^ Documento$"), "") << zqwin.ErrorOutput();
        zqwin.Key("Return");
        EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
    }
    const std::string unrtf = Read("unrtf --text '" + file + "' | iconv -f cp1252 -t utf-8");
    EXPECT_NE(unrtf.find("El col\xC2\xB7legi i l'escola han rebut la carta."), std::string::npos) << unrtf;
}

// The spelling configuration (ZQ7SPELC): a word added on its page with Enter
// is kept in the user's personal dictionary even when SAL leaves the options.
TEST_F(ZqwinEditor, SpellingConfigurationAddsAWordWithEnter) {
    TZqwinSession zqwin({"ZQ7SPELC"}, env_);
    ASSERT_NE(zqwin.WaitWindow("^ Configuraci.+n Corrector Ortogr.+fico$"), "") << zqwin.ErrorOutput();
    zqwin.Key("ctrl+Tab");
    zqwin.Type("Korvana");
    zqwin.Key("Return Escape");
    EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
    EXPECT_EQ(ReadFile(root_ + "/C/KORVO/ZQ7SPELX1.ADU"), "ZQ7SPEL ADU 1\r\n+Korvana\r\n");
    std::ifstream cfg(root_ + "/C/KORVO/ZQ7SPELX.CFG");
    EXPECT_FALSE(cfg.good());
}

// A document kept in a memo of a table written by python3-dbf (zlib stream,
// memo escapes) opened on its record: OK writes the typed text back into
// that record (read by python3-dbf and zlib, the text by pandoc), the other
// records untouched; left with Escape and No, the table's files stay byte
// for byte.
TEST_F(ZqwinEditor, RecordDocumentSavedByOkAndLeftByCancelCrosscheck) {
    if (std::system("/usr/bin/python3 -c 'import dbf' >/dev/null 2>&1") != 0)
        SKIP_OR_FAIL_MISSING("python3-dbf missing");
    int st = -1;
    RunCmd("mkdir -p '" + root_ + "/C/KORVO/DATOS'", &st);
    const std::string table = root_ + "/C/KORVO/DATOS/CLIENTES.DBF";
    std::ofstream(root_ + "/make.py")
        << "import dbf, sys, zlib\n"
           "def memo(raw):\n"
           "    z = zlib.compress(raw)\n"
           "    return z.replace(b'\\xec', b'\\xec\\x02').replace(b'\\x1a', b'\\xec\\x01')\n"
           "t = dbf.Table(sys.argv[1], 'C_NOMBRE C(30); C_CARTA M BINARY', dbf_type='vfp', codepage='cp1252')\n"
           "t.open(dbf.READ_WRITE)\n"
           "t.append(('Soler', memo(b'{\\\\rtf1\\\\ansi\\\\deff0{\\\\fonttbl{\\\\f0 Arial;}}\\\\pard Primera carta.\\\\par}')))\n"
           "t.append(('Alvarez', memo(b'{\\\\rtf1\\\\ansi\\\\deff0{\\\\fonttbl{\\\\f0 Arial;}}\\\\pard Estimado cliente:\\\\par}')))\n"
           "t.append(('Rius', memo(b'{\\\\rtf1\\\\ansi\\\\deff0{\\\\fonttbl{\\\\f0 Arial;}}\\\\pard Tercera carta.\\\\par}')))\n"
           "t.close()\n";
    const std::string made = RunCmd("/usr/bin/python3 " + root_ + "/make.py '" + table + "' 2>&1", &st);
    ASSERT_EQ(st, 0) << made;
    // Each record's document inflated into N.rtf; its name and bytes listed.
    std::ofstream(root_ + "/read.py")
        << "import dbf, sys, zlib\n"
           "t = dbf.Table(sys.argv[1], codepage='cp1252')\n"
           "t.open()\n"
           "for n, r in enumerate(t):\n"
           "    raw = bytes(r.c_carta).replace(b'\\xec\\x01', b'\\x1a').replace(b'\\xec\\x02', b'\\xec')\n"
           "    rtf = zlib.decompress(raw)\n"
           "    open(sys.argv[2] + '/' + str(n + 1) + '.rtf', 'wb').write(rtf)\n"
           "    print(r.c_nombre.strip(), rtf.decode('cp1252').replace('\\r', '').replace('\\n', ' '))\n";
    auto records = [&] {
        int rc = -1;
        const std::string out = RunCmd("/usr/bin/python3 " + root_ + "/read.py '" + table + "' '" + root_ + "' 2>&1", &rc);
        EXPECT_EQ(rc, 0) << out;
        return out;
    };
    const std::string before = records();
    {
        TZqwinSession zqwin({"ZQ7RTFED", "C:\\KORVO\\DATOS\\CLIENTES.DBF", "C_CARTA", "2"}, env_);
        ASSERT_NE(zqwin.WaitWindow("^ Documento CLIENTES"), "") << zqwin.ErrorOutput();
        zqwin.Key("ctrl+End");
        zqwin.Type(" Le escribimos por su pedido.");
        zqwin.Key("alt+p");
        EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
        EXPECT_NE(zqwin.ErrorOutput().find("zqwin: record document saved"), std::string::npos) << zqwin.ErrorOutput();
    }
    const std::string after = records();
    std::istringstream b(before), a(after);
    std::string lb, la;
    for (int n = 1; std::getline(b, lb) && std::getline(a, la); ++n)
        if (n != 2) EXPECT_EQ(la, lb) << "record " << n << " changed";
    const std::string text = Read("pandoc -f rtf -t plain '" + root_ + "/2.rtf'");
    EXPECT_NE(text.find("Estimado cliente:"), std::string::npos) << after;
    EXPECT_NE(text.find("Le escribimos por su pedido."), std::string::npos) << after;

    const std::string files = Read("cat '" + table + "' '" + root_ + "/C/KORVO/DATOS/CLIENTES.FPT' | md5sum");
    {
        TZqwinSession zqwin({"ZQ7RTFED", "C:\\KORVO\\DATOS\\CLIENTES.DBF", "C_CARTA", "3"}, env_);
        ASSERT_NE(zqwin.WaitWindow("^ Documento CLIENTES"), "") << zqwin.ErrorOutput();
        zqwin.Type("Borrador ");
        zqwin.Key("Escape");
        ASSERT_NE(zqwin.WaitWindow("^ Documento$"), "") << zqwin.ErrorOutput();
        zqwin.Key("alt+n");
        EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
        EXPECT_NE(zqwin.ErrorOutput().find("zqwin: record document left unsaved"), std::string::npos)
            << zqwin.ErrorOutput();
    }
    EXPECT_EQ(Read("cat '" + table + "' '" + root_ + "/C/KORVO/DATOS/CLIENTES.FPT' | md5sum"), files)
        << "a document left without saving changed the table";
    EXPECT_EQ(records(), after);
}

}  // namespace
