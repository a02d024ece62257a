// A person at zqwin's merge on a private X server with real keys: the
// question asked once for the whole run answered in the question viewer, the
// letters of every recipient of a table written by python3-dbf exported to a
// PDF read by pdftotext.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/RunCommand.h"
#include "tests/WindowShot.h"
#include "tests/ZqwinSession.h"
#include "tests/platform/sql/TestServers.h"

namespace {

// Hands back what the command wrote to standard output and drops its exit status, so a command
// that fails shows up in the callers as missing text. The trailing newline stays, which is why the
// page count below is compared with "3\n".
std::string Shell(const std::string& Command) {
    int st = 0;
    return RunCmd(Command + " 2>/dev/null", &st);
}

// Gives each test its own folder tree that the program sees as its drives:
// root_/C/KORVO/TEXTOS/CARTA.RTF on disk is C:\KORVO\TEXTOS\CARTA.RTF in the session's arguments.
// The tests prepare and check files by the first form and name them to the program by the second.
class ZqwinMerge : public ::testing::Test {
protected:
    void SetUp() override {
        // The tools are checked before the folder is made, while root_ is still empty; TearDown
        // then has nothing to delete.
        if (std::system("/usr/bin/python3 -c 'import dbf' >/dev/null 2>&1") != 0)
            SKIP_OR_FAIL_MISSING("python3-dbf missing");
        if (std::system("command -v pdftotext >/dev/null && command -v pdfinfo >/dev/null") != 0)
            SKIP_OR_FAIL_MISSING("poppler-utils are not installed (scripts/setup.sh)");
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char tmpl[] = "/tmp/zqwmgXXXXXX";
        root_ = mkdtemp(tmpl);
        int st = 0;
        RunCmd("mkdir -p '" + root_ + "/C/KORVO/TEXTOS' '" + root_ + "/C/KORVO/DATOS'", &st);
        // With TMPDIR inside root_, temporary files go away with the tree, and the library test
        // can look there for a working copy left behind.
        env_ = {"ZQ_DRIVES=" + root_, "TMPDIR=" + root_};
        const std::string script = root_ + "/make.py";
        // The stream is a temporary, closed at the end of this statement, so the script is
        // complete on disk before python3 runs it. Its three rows and their order are what the
        // tests count on: 3 merged, 3 pages, names in this sequence.
        std::ofstream(script) << "import dbf\n"
                                 "t = dbf.Table('" << root_ << "/C/KORVO/DATOS/CLIENTES.DBF', "
                                 "'C_NUMERO N(6,0); C_NOMBRE C(40)', dbf_type='db3', codepage='cp1252')\n"
                                 "t.open(dbf.READ_WRITE)\n"
                                 "t.append((7, 'Ferreteria Soler'))\n"
                                 "t.append((12, 'Panaderia Alvarez'))\n"
                                 "t.append((31, 'Talleres Rius'))\n"
                                 "t.close()\n";
        ASSERT_EQ(std::system(("/usr/bin/python3 " + script).c_str()), 0) << "python3-dbf could not write the table";
        std::ofstream(root_ + "/C/KORVO/TEXTOS/CARTA.RTF", std::ios::binary)
            << "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\r\n\\pard Estimado "
               "{\\field{\\*\\fldinst MERGEFIELD 0030C_NOMBRE}{\\fldrslt C_NOMBRE XXXXXXXXXXXXXXXXXXXXX}}: "
               "su pedido llega el {\\field{\\*\\fldinst MERGEFIELD 0012FECHA??}{\\fldrslt FECHA XXXX??}}.\\par\r\n}";
    }
    // googletest calls this after a failed assertion too, so the tree is removed either way. The
    // status of rm is not looked at.
    void TearDown() override {
        int st = 0;
        if (!root_.empty()) RunCmd("rm -rf '" + root_ + "'", &st);
    }
    std::string root_;
    std::vector<std::string> env_;
};

// The "??" question is asked once; its answer reaches every recipient's page.
TEST_F(ZqwinMerge, QuestionAskedOnceAndEveryLetterExportedCrosscheck) {
    TZqwinSession zqwin({"ZQ7MERGE", "4", "C:\\KORVO\\TEXTOS\\CARTA.RTF", "C:\\KORVO\\DATOS\\CLIENTES.DBF",
                         "C:\\KORVO\\CARTAS.PDF"},
                        env_);
    // The keys go to whichever window has the focus, so the viewer has to be up before the answer
    // is typed. An empty id means it did not appear.
    const std::string viewer = zqwin.WaitWindow("^ Datos a Completar en el Documento$");
    ASSERT_NE(viewer, "") << zqwin.ErrorOutput();
    Photograph(viewer, "merge-question-viewer");
    zqwin.Type("lunes 3");
    // Return leaves the last field for OK, which accepts.
    zqwin.Key("Return Return");
    // The PDF is read after the program has ended, when nothing is writing to it any more.
    EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
    EXPECT_NE(zqwin.ErrorOutput().find("zqwin: merge done, 3 merged"), std::string::npos) << zqwin.ErrorOutput();
    const std::string pdf = root_ + "/C/KORVO/CARTAS.PDF";
    EXPECT_EQ(Shell("pdfinfo '" + pdf + "' | sed -n 's/^Pages: *//p'"), "3\n");
    const char* names[] = {"Ferreteria Soler", "Panaderia Alvarez", "Talleres Rius"};
    // Pages count from 1 and the array from 0: p = 2 extracts page 2 alone and expects names[1],
    // Panaderia Alvarez, the second row appended to the table.
    for (int p = 1; p <= 3; ++p) {
        const std::string text =
            Shell("pdftotext -f " + std::to_string(p) + " -l " + std::to_string(p) + " '" + pdf + "' -");
        EXPECT_NE(text.find(std::string("Estimado ") + names[p - 1] + ": su pedido llega el lunes 3."),
                  std::string::npos)
            << "page " << p << ":\n" << text;
    }
}

// Cancelling the viewer ends the run and writes nothing.
TEST_F(ZqwinMerge, CancelledQuestionsWriteNothing) {
    TZqwinSession zqwin({"ZQ7MERGE", "4", "C:\\KORVO\\TEXTOS\\CARTA.RTF", "C:\\KORVO\\DATOS\\CLIENTES.DBF",
                         "C:\\KORVO\\CARTAS.PDF"},
                        env_);
    ASSERT_NE(zqwin.WaitWindow("^ Datos a Completar en el Documento$"), "") << zqwin.ErrorOutput();
    zqwin.Key("Escape");
    // Cancelling also exits with 0, so the status cannot tell it from a finished run; the message
    // and the absent PDF do.
    EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
    EXPECT_NE(zqwin.ErrorOutput().find("zqwin: merge ended early, 0 merged"), std::string::npos) << zqwin.ErrorOutput();
    EXPECT_NE(access((root_ + "/C/KORVO/CARTAS.PDF").c_str(), F_OK), 0);
}

}  // namespace

namespace {

// The editor's preview goes through the merge: the "?" question is asked in
// the viewer, the preview shows the answer; an export from the preview is no
// print: the editor stays, and closes unasked as nothing was changed.
TEST_F(ZqwinMerge, EditorPreviewAsksTheQuestionsCrosscheck) {
    const std::string file = root_ + "/C/KORVO/TEXTOS/PEDIDO.RTF";
    const std::string letter =
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\r\n\\pard Estimado "
        "{\\field{\\*\\fldinst MERGEFIELD 0010NOMBRE?}{\\fldrslt NOMBRE XX?}}: su pedido ha salido hoy.\\par\r\n}";
    std::ofstream(file, std::ios::binary) << letter;
    TZqwinSession zqwin({"ZQ7RTFED", "C:\\KORVO\\TEXTOS\\PEDIDO.RTF"}, env_);
    ASSERT_NE(zqwin.WaitWindow("^ Documento PEDIDO.RTF$"), "") << zqwin.ErrorOutput();
    // Alt+R asks for the preview, but the question viewer comes first and the preview's window
    // appears once it is accepted.
    zqwin.Key("alt+r");
    ASSERT_NE(zqwin.WaitWindow("^ Datos a Completar en el Documento$"), "") << zqwin.ErrorOutput();
    zqwin.Type("Marta");
    zqwin.Key("Return Return");
    const std::string preview = zqwin.WaitWindow("^ Vista Preliminar PEDIDO.RTF$");
    ASSERT_NE(preview, "") << zqwin.ErrorOutput();
    // Leaves the page time to be drawn before the photo.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    Photograph(preview, "merge-preview");
    // The preview's PDF holds the answer where the question stood.
    const std::string pdf = root_ + "/PEDIDO.PDF";
    zqwin.Key("F4");
    ASSERT_NE(zqwin.WaitWindow("^ Exportar$"), "") << zqwin.ErrorOutput();
    // Selects what the name box already holds, so the typed path replaces it instead of being
    // added to it.
    zqwin.Key("ctrl+a");
    zqwin.Type(pdf);
    zqwin.Key("Return");
    ASSERT_NE(zqwin.WaitWindow("^ Vista Preliminar PEDIDO.RTF$"), "") << zqwin.ErrorOutput();
    // One Escape closes the preview and the next the editor. No key here answers a save question,
    // so an editor that took the letter for changed would not reach the exit below.
    zqwin.Key("Escape");
    ASSERT_NE(zqwin.WaitWindow("^ Documento PEDIDO.RTF$"), "") << zqwin.ErrorOutput();
    zqwin.Key("Escape");
    EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
    EXPECT_NE(Shell("pdftotext '" + pdf + "' -").find("Estimado Marta: su pedido ha salido hoy."), std::string::npos)
        << Shell("pdftotext '" + pdf + "' -");
    // Saved as the template it was: the question field, not the answer.
    std::ifstream f(file, std::ios::binary);
    // The braces matter: with parentheses this line could be parsed as the declaration of a
    // function.
    const std::string kept{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    EXPECT_NE(kept.find("0010NOMBRE?"), std::string::npos) << kept;
    EXPECT_NE(kept.find("su pedido ha salido hoy."), std::string::npos) << kept;
    EXPECT_EQ(kept.find("Marta"), std::string::npos) << kept;
}

}  // namespace

namespace {

// Mode 5 opens the template itself in the editor: a file, changed and saved
// in place; a document kept in a library record, changed in a working copy
// and written back into its record (read back by python3-dbf and zlib), the
// other records untouched and no working copy left behind; left without
// saving, the record stays as it was.
TEST_F(ZqwinMerge, TemplateOpenedInTheEditorFileAndLibraryRecord) {
    {
        TZqwinSession zqwin({"ZQ7MERGE", "5", "C:\\KORVO\\TEXTOS\\CARTA.RTF"}, env_);
        const std::string id = zqwin.WaitWindow("^ Documento CARTA.RTF$");
        ASSERT_NE(id, "") << zqwin.ErrorOutput();
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        zqwin.Key("ctrl+End");
        zqwin.Type(" Firmado hoy.");
        // Saving first lets Escape leave without the save question that the last session of this
        // test has to answer.
        zqwin.Key("ctrl+s Escape");
        EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
        const std::string text = Shell("pandoc -f rtf -t plain '" + root_ + "/C/KORVO/TEXTOS/CARTA.RTF'");
        EXPECT_NE(text.find("Firmado hoy."), std::string::npos) << text;
        EXPECT_NE(text.find("su pedido llega"), std::string::npos) << text;
    }
    // the library as another program writes it: NOMBRE and the zlib-compressed, memo-escaped RTF
    std::ofstream(root_ + "/lib.py")
        << "import dbf, sys, zlib\n"
           "def memo(raw):\n"
           "    z = zlib.compress(raw)\n"
           "    return z.replace(b'\\xec', b'\\xec\\x02').replace(b'\\x1a', b'\\xec\\x01')\n"
           "t = dbf.Table(sys.argv[1], 'NOMBRE C(30); INFORME M BINARY', dbf_type='vfp', codepage='cp1252')\n"
           "t.open(dbf.READ_WRITE)\n"
           "t.append(('OFERTA', memo(b'{\\\\rtf1\\\\ansi\\\\deff0{\\\\fonttbl{\\\\f0 Arial;}}\\\\pard Oferta de enero.\\\\par}')))\n"
           "t.append(('CARTA1', memo(b'{\\\\rtf1\\\\ansi\\\\deff0{\\\\fonttbl{\\\\f0 Arial;}}\\\\pard Estimado cliente:\\\\par}')))\n"
           "t.close()\n";
    const std::string library = root_ + "/C/KORVO/TEXTOS/LIBRERIA.DBF";
    int st = -1;
    // RunCmd is used directly, with the error output joined in, so a Python traceback ends up in
    // the failure message.
    const std::string made = RunCmd("/usr/bin/python3 " + root_ + "/lib.py '" + library + "' 2>&1", &st);
    ASSERT_EQ(st, 0) << made;
    // Prints one line per record, the name, a space and the text, with line breaks taken out so
    // that a newline ends a record. The order of the two replacements undoes the writer's: bytes
    // EC 01 are stored as EC 02 01, which holds no EC 01, and come back as EC 01. Swapped, the
    // first step would yield EC 01 and the second would turn it into 1A.
    std::ofstream(root_ + "/read.py")
        << "import dbf, sys, zlib\n"
           "t = dbf.Table(sys.argv[1], codepage='cp1252')\n"
           "t.open()\n"
           "for r in t:\n"
           "    raw = bytes(r.informe).replace(b'\\xec\\x01', b'\\x1a').replace(b'\\xec\\x02', b'\\xec')\n"
           "    print(r.nombre.strip(), zlib.decompress(raw).decode('cp1252').replace('\\r', '').replace('\\n', ' '))\n";
    // Uses EXPECT because googletest's ASSERT macros return without a value, which a lambda that
    // returns a string does not allow.
    auto records = [&] {
        int rc = -1;
        const std::string out = RunCmd("/usr/bin/python3 " + root_ + "/read.py '" + library + "' 2>&1", &rc);
        EXPECT_EQ(rc, 0) << out;
        return out;
    };
    const std::string before = records();
    {
        // The path goes on past the DBF file with the value of NOMBRE, which picks the record and
        // also becomes the window's title.
        TZqwinSession zqwin({"ZQ7MERGE", "5", "C:\\KORVO\\TEXTOS\\LIBRERIA.DBF\\CARTA1"}, env_);
        const std::string id = zqwin.WaitWindow("^ Documento CARTA1$");
        ASSERT_NE(id, "") << zqwin.ErrorOutput();
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        zqwin.Key("ctrl+End");
        zqwin.Type(" Le escribimos por su pedido.");
        Photograph(id, "merge-library-template-editor");
        zqwin.Key("ctrl+s Escape");
        EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
        EXPECT_NE(zqwin.ErrorOutput().find("zqwin: merge done"), std::string::npos) << zqwin.ErrorOutput();
    }
    const std::string after = records();
    // OFERTA was appended first, so the text up to the first newline is its whole record.
    EXPECT_EQ(after.substr(0, after.find('\n')), before.substr(0, before.find('\n'))) << "another record changed";
    // Starts at the C of CARTA1, one past the newline found. Were the record missing, npos + 1
    // would wrap to 0 and carta would be the whole output, where OFERTA has neither of the phrases
    // looked for next.
    const std::string carta = after.substr(after.find("\nCARTA1 ") + 1);
    EXPECT_NE(carta.find("Estimado cliente:"), std::string::npos) << after;
    EXPECT_NE(carta.find("Le escribimos por su pedido."), std::string::npos) << after;
    // Lists the top of root_, which is TMPDIR, and does not descend, so CARTA.RTF under
    // C/KORVO/TEXTOS is not counted.
    EXPECT_EQ(Shell("ls '" + root_ + "' | grep -i '\\.rtf$'"), "") << "a working copy was left behind";
    {
        TZqwinSession zqwin({"ZQ7MERGE", "5", "C:\\KORVO\\TEXTOS\\LIBRERIA.DBF\\CARTA1"}, env_);
        ASSERT_NE(zqwin.WaitWindow("^ Documento CARTA1$"), "") << zqwin.ErrorOutput();
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        zqwin.Type("Borrador");
        zqwin.Key("Escape");
        // The save question's title is the bare word; the $ keeps the pattern from matching the
        // editor's own " Documento CARTA1".
        ASSERT_NE(zqwin.WaitWindow("^ Documento$"), "") << zqwin.ErrorOutput();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // Answers no to the question, which drops the typed text and lets the program end.
        zqwin.Key("alt+n");
        EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
    }
    // Compared with after and not before, since the record already carries the sentence saved by
    // the previous session.
    EXPECT_EQ(records(), after) << "a document left without saving changed its record";
}

}  // namespace

