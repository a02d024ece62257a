// The outputs of a merge over a recipients table written by python3-dbf:
// RTF, text, HTML and PDF files read back by pandoc and pdftotext, the
// private CUPS PDF printer, and the pages of an interval put in the mail
// spool read by a reader of enhanced metafiles written in Python.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "core/ZQ7DLG.h"
#include "core/ZQ7DLGResults.h"
#include "core/ZQ7VGLOB.h"
#include "listing/CINFORME.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/WinPath.h"
#include "platform/ui/Printers.h"
#include "richtext/ZQ7MERGE.h"
#include "richtext/windows/ZQ7MERGEF.h"
#include "tests/RunCommand.h"
#include "tests/platform/sql/TestServers.h"
#include "xbase/DataConnections.h"
#include "xbase/ZQ7TAULA.h"

namespace {

namespace fs = std::filesystem;

// QApplication keeps references to the argument count and array it is given, so both live at
// namespace scope and outlast the function that creates it.
int Argc = 1;
char Arg0[] = "test_richtextwin";
char* Argv[] = {Arg0, nullptr};

// The field's old result is XXXX, so a field the merge failed to replace shows up as that word in
// the output, which the file test searches for.
std::string Field(const std::string& Name) {
    return "{\\field{\\*\\fldinst MERGEFIELD \"" + Name + "\" }{\\fldrslt XXXX}}";
}

// With the two fields filled in, the first record reads "Estimado cliente Ferreteria Soler de
// Girona:", which is where the strings in kNames come from. Changing the words between the fields
// means changing kNames too.
const std::string kLetter = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\paperw11906\\paperh16838\\margl1134"
                            "\\margr1134\\margt1417\\margb1134\r\n\\pard Estimado cliente " +
                            Field("0030C_NOMBRE") + " de " + Field("0030C_POBLA") +
                            ":\\par\r\n\\pard Le enviamos la factura.\\par\r\n}";

// The error stream is dropped and the exit status ignored, so a command that fails is noticed
// through the text it returns, which then lacks what the caller looks for.
std::string Shell(const std::string& Command) {
    int st = 0;
    return RunCmd(Command + " 2>/dev/null", &st);
}

// Each test gets a fresh temporary folder as drive D:, holding a three-record table and the letter
// CARTA.RTF. Tests run a merge, through Merge() or with a tRTFMerge of their own, and then read
// the files it left under root_ with outside programs. Questions the merge asks are answered by
// the handler from answer_ and kept in said_.
class MergeOutputs : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // One application object serves the whole process and is never deleted. The last argument
        // 0 of setenv keeps a platform already chosen in the environment.
        if (!QApplication::instance()) {
            setenv("QT_QPA_PLATFORM", "offscreen", 0);
            new QApplication(Argc, Argv);
        }
    }
    void SetUp() override {
        // These checks come before anything is created, so a test stopped here leaves root_ empty
        // and opened_ false, and TearDown has no folder or connections to release.
        if (std::system("/usr/bin/python3 -c 'import dbf' >/dev/null 2>&1") != 0)
            SKIP_OR_FAIL_MISSING("python3-dbf missing");
        if (std::system("command -v pandoc >/dev/null && command -v pdftotext >/dev/null && command -v pdfinfo "
                        ">/dev/null") != 0)
            SKIP_OR_FAIL_MISSING("pandoc and poppler-utils are not installed (scripts/setup.sh)");
        // mkdtemp writes the final name over the six X's, so this has to be a writable array and
        // not a string literal.
        char tmpl[] = "/tmp/zqmrgoXXXXXX";
        root_ = mkdtemp(tmpl);
        SetDriveFolder('D', root_);
        InitZQ7GLOB();
        ZQ7GLOB->SetProgramCode("VL");
        ZQ7GLOB->DataFolder = "D:\\";
        ZQ7GLOB->UserLetter = 'X';
        OpenDataConnections();
        // Set after the call returns, so TearDown does not free connections that were never
        // opened.
        opened_ = true;
        const std::string script = root_ + "/make.py";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the script before python3 runs it. The same holds for the other files written this way.
        std::ofstream(script) << "import dbf\n"
                                 "t = dbf.Table('" << root_ << "/CLIENTES.DBF', "
                                 "'C_NUMERO N(6,0); C_NOMBRE C(40); C_POBLA C(30)', dbf_type='db3', codepage='cp1252')\n"
                                 "t.open(dbf.READ_WRITE)\n"
                                 "t.append((7, 'Ferreteria Soler', 'Girona'))\n"
                                 "t.append((12, 'Panaderia Alvarez', 'Lleida'))\n"
                                 "t.append((31, 'Talleres Rius', 'Tarragona'))\n"
                                 "t.close()\n";
        ASSERT_EQ(std::system(("/usr/bin/python3 " + script).c_str()), 0) << "python3-dbf could not write the table";
        clients_ = std::make_unique<TZQ7Taula>(nullptr);
        clients_->SetSubdir("D:\\");
        clients_->SetTableName("CLIENTES.DBF");
        clients_->OpenWithRetry();
        std::ofstream(root_ + "/CARTA.RTF", std::ios::binary) << kLetter;
        // Emptying the hooks first drops whatever an earlier test put there, such as an
        // AskQuestions function, before the standard outputs are installed.
        RtfMergeOutputs = {};
        InstallRtfMergeOutputs();
        // The handler reads answer_ when a message arrives, so a test can change the reply between
        // two merges. It captures this fixture, so TearDown must remove it before the fixture is
        // destroyed.
        MessageBoxHandler = [this](const std::string& Message, uint8_t, uint16_t, int, const std::string&) {
            said_.push_back(Message);
            return ButtonResult(answer_);
        };
    }
    // gtest runs this even when SetUp stopped early, hence the tests on opened_ and root_. The
    // order matters: hooks first, then the table, then the connections it was opened through, and
    // the folder with the files last.
    void TearDown() override {
        MessageBoxHandler = nullptr;
        RtfMergeOutputs = {};
        MergeComposeMessageTo = nullptr;
        ListingMergeRangeDialog = nullptr;
        clients_.reset();
        if (opened_) FreeDataConnections();
        if (!root_.empty()) {
            SetDriveFolder('D', "");
            fs::remove_all(root_);
        }
    }
    // Merges CARTA.RTF over the clients table. The merge object dies on return, so its outcome is
    // copied to cancelled_ and merged_, which the next call overwrites. The tests use mode 4 with
    // a file name to write a file and mode 0 with an empty name to print.
    void Merge(uint8_t Mode, const std::string& Output) {
        tRTFMerge m;
        m.Datos = clients_.get();
        m.NombreDocumento = "D:\\CARTA.RTF";
        m.Modo = Mode;
        m.FicheroSalida = Output;
        m.Execute();
        cancelled_ = m.Cancelado;
        merged_ = m.Fusionados;
    }
    std::string root_;
    bool opened_ = false, cancelled_ = false;
    int merged_ = 0;
    int answer_ = dbOK;
    std::vector<std::string> said_;
    std::unique_ptr<TZQ7Taula> clients_;
};

// In the order of the records in the table; the file test relies on that order, and on entry p - 1
// being the letter of page p.
const char* const kNames[] = {"Ferreteria Soler de Girona", "Panaderia Alvarez de Lleida", "Talleres Rius de Tarragona"};

// Each file kind holds every record's letter, in order, read by a reader of that kind.
TEST_F(MergeOutputs, FilesOfEveryKindReadBackCrosscheck) {
    struct Case {
        std::string Name, Reader;
    } cases[] = {
        {"CARTAS.RTF", "pandoc -f rtf -t plain --wrap=none"},
        {"CARTAS.TXT", "cat"},
        {"CARTAS.HTM", "pandoc -f html -t plain --wrap=none"},
        {"CARTAS.PDF", "pdftotext -layout"},
    };
    for (const Case& c : cases) {
        Merge(4, "D:\\" + c.Name);
        EXPECT_FALSE(cancelled_) << c.Name;
        EXPECT_EQ(merged_, 3) << c.Name;
        const std::string file = root_ + "/" + c.Name;
        // pdftotext writes to a file beside the PDF unless the output is named "-", so that
        // argument is added for this reader alone.
        const std::string text = Shell(c.Reader + " '" + file + "'" + (c.Reader.rfind("pdftotext", 0) == 0 ? " -" : ""));
        size_t at = 0;
        for (const char* n : kNames) {
            const size_t found = text.find(n, at);
            EXPECT_NE(found, std::string::npos) << c.Name << " lacks \"" << n << "\" in order:\n" << text;
            // The next search starts where this name was found, so a letter out of order is
            // reported as missing. After a miss the position stays, and the remaining names are
            // still checked.
            if (found != std::string::npos) at = found;
        }
        EXPECT_EQ(text.find("XXXX"), std::string::npos) << c.Name << ":\n" << text;
    }
    // The PDF: one page a record, each with its own letter.
    const std::string pdf = root_ + "/CARTAS.PDF";
    // sed strips the label and leaves the number with its line end, hence "3\n".
    EXPECT_EQ(Shell("pdfinfo '" + pdf + "' | sed -n 's/^Pages: *//p'"), "3\n");
    for (int p = 1; p <= 3; ++p)
        EXPECT_NE(Shell("pdftotext -f " + std::to_string(p) + " -l " + std::to_string(p) + " '" + pdf + "' -")
                      .find(kNames[p - 1]),
                  std::string::npos)
            << "page " << p;
    EXPECT_NE(Shell("pdffonts '" + pdf + "'").find(" yes "), std::string::npos) << "fonts embedded";
    // None of the four files existed beforehand, so no merge had a reason to ask anything.
    EXPECT_TRUE(said_.empty());
}

// A given RTF name is overwritten as it stands; a given PDF name is asked
// about, and refusing keeps the old file.
TEST_F(MergeOutputs, ExistingFiles) {
    std::ofstream(root_ + "/OLD.RTF") << "viejo";
    Merge(4, "D:\\OLD.RTF");
    EXPECT_TRUE(said_.empty());
    EXPECT_NE(Shell("pandoc -f rtf -t plain '" + root_ + "/OLD.RTF'").find("Talleres Rius"), std::string::npos);
    std::ofstream(root_ + "/OLD.PDF") << "viejo";
    answer_ = dbCancel;
    Merge(4, "D:\\OLD.PDF");
    EXPECT_TRUE(cancelled_);
    // One message over both merges so far: the RTF was overwritten silently and the PDF was asked
    // about once.
    ASSERT_EQ(said_.size(), 1u);
    EXPECT_NE(said_[0].find("OLD.PDF"), std::string::npos) << said_[0];
    std::ifstream f(root_ + "/OLD.PDF");
    std::string kept;
    std::getline(f, kept);
    EXPECT_EQ(kept, "viejo");
    answer_ = dbOK;
    Merge(4, "D:\\OLD.PDF");
    EXPECT_FALSE(cancelled_);
    EXPECT_NE(Shell("pdftotext '" + root_ + "/OLD.PDF' -").find("Ferreteria Soler"), std::string::npos);
}

// Printed on the private CUPS PDF printer: one job a record.
TEST_F(MergeOutputs, PrintedOnTheCupsPrinterCrosscheck) {
    if (!EnsureTestServers("CUPS_SERVER", "cups") || TestEnv("ZQ_PDF_OUT").empty())
        SKIP_OR_FAIL_MISSING("the project's CUPS server is not running (scripts/servers.sh start cups)");
    TSystemPrinter& printer = Printer();
    const std::string queue = TestEnv("ZQ_PDF_PRINTER");
    // Stays -1 when the queue is not among the printers, and the assertion below then stops the
    // test before another printer is selected.
    int index = -1;
    for (size_t i = 0; i < printer.Printers().size(); ++i)
        if (printer.Printers()[i] == queue) index = int(i);
    ASSERT_GE(index, 0) << "the printer " << queue << " is not listed";
    printer.SetPrinterIndex(index);
    // The process number sets this run's PDFs apart from others in the shared output folder. Both
    // the wait loop and the final clean-up pick files by this prefix.
    const std::string title = "MERGE" + std::to_string(getpid());
    printer.Title = title;
    Merge(0, "");
    EXPECT_FALSE(cancelled_);
    EXPECT_EQ(merged_, 3);
    std::vector<std::string> texts;
    // Printing goes on after Merge returns, so the folder is polled. Each of the up to 900 rounds
    // that falls short waits at least 100 ms, giving the printer 90 seconds or more.
    for (int i = 0; i < 900 && texts.size() < 3; ++i) {
        // Every round counts afresh; otherwise a PDF seen in two rounds would be counted twice.
        texts.clear();
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(TestEnv("ZQ_PDF_OUT"), ec)) {
            if (e.path().filename().string().rfind(title, 0) != 0 || e.path().extension() != ".pdf") continue;
            const auto size = fs::file_size(e.path(), ec);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            // A PDF is read once its size is above zero and unchanged after 100 ms. One still
            // growing is left for a later round.
            if (!ec && size > 0 && size == fs::file_size(e.path(), ec))
                texts.push_back(Shell("pdftotext '" + e.path().string() + "' -"));
        }
        if (texts.size() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_EQ(texts.size(), 3u) << "the printer wrote " << texts.size() << " PDFs into " << TestEnv("ZQ_PDF_OUT");
    for (const char* n : kNames) {
        // The folder lists files in no fixed order, so each name is looked for in all three texts
        // and must be in exactly one.
        int found = 0;
        for (const std::string& t : texts) found += t.find(n) != std::string::npos;
        EXPECT_EQ(found, 1) << n;
    }
    // The output folder is not under root_, so TearDown would leave these PDFs behind.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(TestEnv("ZQ_PDF_OUT"), ec))
        if (e.path().filename().string().rfind(title, 0) == 0) fs::remove(e.path(), ec);
}

// A five-page document sent by correspondence from its page 4 with the interval 2 to 3:
// the dialog opens on page 4, the spool holds pages 2 and 3 as its pages 001 and 002,
// and the name says the interval.
TEST_F(MergeOutputs, IntervalOfPagesToTheMailSpoolCrosscheck) {
    std::string body;
    // Page p has 3 * p lines, so page 2 has six and page 3 has nine, and the line count alone
    // tells which page was spooled. The break goes before each page but the first, so no blank
    // page is added.
    for (int p = 1; p <= 5; ++p) {
        if (p > 1) body += "\\page\r\n";
        for (int l = 1; l <= 3 * p; ++l) body += "\\pard Pagina " + std::to_string(p) + " linea " + std::to_string(l) + "\\par\r\n";
    }
    std::ofstream(root_ + "/CINCO.RTF", std::ios::binary)
        << "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\paperw11906\\paperh16838\\margl1134\\margr1134\\margt1417"
           "\\margb1134\r\n" + body + "}";
    TListingMergeRange asked;
    ListingMergeRangeDialog = [&asked](TListingMergeRange& R) {
        // The copy is taken before the answers are filled in, so the checks on asked see the
        // values the dialog opened with.
        asked = R;
        R.Pages = true;
        R.FromPage = "2";
        R.ToPage = "3";
        return true;
    };
    std::string composed;
    MergeComposeMessageTo = [&composed](tRTFMerge& M) { composed = M.NombreDocumento; };
    // A request for one merge: set before Execute and expected to be false again afterwards.
    MergePageIntervalRequest = true;
    tRTFMerge m;
    m.NombreDocumento = "D:\\CINCO.RTF";
    m.Modo = 6;
    m.NumPaginas = 5;
    m.PaginaActual = 4;  // the preview shows page 4
    m.Execute();
    EXPECT_FALSE(m.Cancelado);
    EXPECT_FALSE(MergePageIntervalRequest);
    EXPECT_TRUE(asked.CorrespondenceMode);
    EXPECT_EQ(asked.PageCount, 5);
    EXPECT_FALSE(asked.Pages) << "the dialog opens on all pages";
    EXPECT_EQ(asked.FromPage + "-" + asked.ToPage, "4-4") << "the dialog opens on the page shown";
    // \xE1 is the single-byte a with acute accent of Windows-1252. The escape ends there because
    // the next letter, g, is not a hexadecimal digit.
    EXPECT_EQ(composed, "CINCO.RTF (P\xE1ginas: 2 - 3)");
    // The spool name starts with the program code VL and ends with the user letter X, both set in
    // SetUp; changing either there changes this name.
    const std::string base = root_ + "/VLEMLX";
    ASSERT_TRUE(fs::exists(base + ".001"));
    ASSERT_TRUE(fs::exists(base + ".002"));
    EXPECT_FALSE(fs::exists(base + ".003"));
    // The text lines of each page, counted in the metafile's text records
    // (one base line each), and the page's size from its header.
    const std::string reader = root_ + "/emf.py";
    // Every metafile record starts with its type and its size, so the script steps from record to
    // record by size. The header's bounds include both edges, hence the + 1. Baselines are kept in
    // a set, so several text records on one line count once, and blank texts are skipped. The
    // script must not contain a closing parenthesis followed by a double quote, which would end
    // the raw string.
    std::ofstream(reader) << R"(import struct, sys
def lines(path):
    b = open(path, 'rb').read()
    t, size = struct.unpack_from('<II', b, 0)
    assert t == 1 and b[40:44] == b' EMF', 'not an enhanced metafile'
    l, top, r, bottom = struct.unpack_from('<iiii', b, 8)
    at, baselines, words = size, set(), []
    while at < len(b):
        t, size = struct.unpack_from('<II', b, at)
        if t == 84:  # EMR_EXTTEXTOUTW
            x, y, n, off = struct.unpack_from('<iiII', b, at + 36)
            text = b[at + off: at + off + 2 * n].decode('utf-16-le')
            if text.strip():
                baselines.add(y)
                words.append(text)
        at += size
    return r - l + 1, bottom - top + 1, len(baselines), words[0], words[-1]
for p in sys.argv[1:]:
    print('%d %d %d %s..%s' % lines(p))
)";
    const std::string out = Shell("/usr/bin/python3 '" + reader + "' '" + base + ".001' '" + base + ".002'");
    // A4 at 96 dots per inch: 793 x 1122; six and nine lines of text, each
    // page's own and none of the next page's.
    EXPECT_EQ(out, "793 1122 6 Pagina 2 linea 1..Pagina 2 linea 6\n793 1122 9 Pagina 3 linea 1..Pagina 3 linea 9\n");
}

}  // namespace

namespace {

// With the letterhead off the writer still finds an empty ".C01"; an empty
// document's RTF reads as no text.
TEST_F(MergeOutputs, EmptyLetterheadCopyAndEmptyDocumentCrosscheck) {
    ZQ7GLOB->PrinterConfiguration.Settings.Letterhead = false;
    // Old content is put there first, so a size of zero proves that the file was emptied, not
    // merely left alone.
    std::ofstream(root_ + "/VLEMLX.C01") << "anterior";
    PrepareLetterheadCopy(false);
    EXPECT_EQ(fs::file_size(root_ + "/VLEMLX.C01"), 0u);
    const std::string empty = EmptyRtfText();
    TRtfDocument d;
    EXPECT_TRUE(d.Parse(empty)) << empty;
    std::ofstream(root_ + "/EMPTY.RTF", std::ios::binary) << empty;
    // RunCmd is called directly because the exit status matters here: a pandoc that failed would
    // also give no text.
    int st = -1;
    const std::string text = RunCmd("pandoc -f rtf -t plain '" + root_ + "/EMPTY.RTF'", &st);
    EXPECT_EQ(st, 0) << empty;
    EXPECT_EQ(text.find_first_not_of(" \r\n"), std::string::npos) << text;
}

}  // namespace

namespace {

// Serial sending: which recipients get an e-mail, a fax or a letter, by the
// medium and its option; "-" before an address means none.
TEST_F(MergeOutputs, SerialRecipientsByMediumTable) {
    const std::string script = root_ + "/dest.py";
    // Each row lacks something different: 1 has everything, 2 has no e-mail, 3 has neither e-mail
    // nor fax, 4 has "-" as its postal address, and 5 has "-" as its fax and an empty postal
    // address.
    std::ofstream(script) << "import dbf\n"
                             "t = dbf.Table('" << root_ << "/DESTINOS.DBF', "
                             "'NUM N(4,0); NOMBRE C(30); EMAIL C(40); FAX C(20); DOMIC C(30)', dbf_type='db3')\n"
                             "t.open(dbf.READ_WRITE)\n"
                             "t.append((1, 'Uno', 'uno@example.com', '111', 'Calle 1'))\n"
                             "t.append((2, 'Dos', '', '222', 'Calle 2'))\n"
                             "t.append((3, 'Tres', '-', '', 'Calle 3'))\n"
                             "t.append((4, 'Cuatro', '', '', '-'))\n"
                             "t.append((5, 'Cinco', '', '-', ''))\n"
                             "t.close()\n";
    ASSERT_EQ(std::system(("/usr/bin/python3 " + script).c_str()), 0);
    TZQ7Taula dest(nullptr);
    dest.SetSubdir("D:\\");
    dest.SetTableName("DESTINOS.DBF");
    dest.OpenWithRetry();
    // The meaning of a name lies in its position: the first two reach the send hook as Numero and
    // Empresa. Positions with no field in this table stay empty.
    MergeRecipientFieldNames = [](const std::string&) {
        return std::vector<std::string>{"NUM", "NOMBRE", "", "EMAIL", "FAX", "DOMIC", "", "", ""};
    };
    std::vector<std::string> sent;
    // Stands in for the real sending and notes who would have received something, as "1:Uno".
    MergeSendCorrespondence = [&sent](tRTFMerge& M, const TMergeDispatch&) {
        sent.push_back(M.Numero + ":" + M.Empresa);
        return true;
    };
    // Medium 0 is e-mail, 1 fax and 2 letter. Option 0 takes everyone reachable by the medium, 1
    // leaves out those with an e-mail, and 2 also those with a fax. For letters, row 4 drops out
    // because of its "-", while row 5 with an empty address stays; option 1 then removes row 1,
    // and option 2 removes row 2, leaving 3 and 5.
    struct Case {
        uint8_t Medium, Option;
        std::vector<std::string> Want;
    } cases[] = {
        {0, 0, {"1:Uno"}},
        {1, 0, {"1:Uno", "2:Dos"}},
        {1, 1, {"2:Dos"}},
        {2, 0, {"1:Uno", "2:Dos", "3:Tres", "5:Cinco"}},
        {2, 1, {"2:Dos", "3:Tres", "5:Cinco"}},
        {2, 2, {"3:Tres", "5:Cinco"}},
    };
    for (const Case& c : cases) {
        sent.clear();
        tRTFMerge m;
        m.Datos = &dest;
        m.NombreDocumento = "D:\\CARTA.RTF";
        m.Correspondencia = true;
        m.EnvioSerie = true;
        m.Modo = 0;
        m.Medio = c.Medium;
        m.OpcionMedio = c.Option;
        m.Execute();
        EXPECT_EQ(sent, c.Want) << int(c.Medium) << "/" << int(c.Option);
        EXPECT_EQ(m.Fusionados, int(c.Want.size()));
    }
    // TearDown does not reset these two hooks, and the second refers to the local list sent, so
    // they must be cleared before the test ends.
    MergeRecipientFieldNames = nullptr;
    MergeSendCorrespondence = nullptr;
    dest.Close();
}

}  // namespace

namespace {

// Without data a question's answer is the letter's text; the paragraphs are
// groups of their own, as the document editor writes them.
// The check boxes the question viewer left ticked go into the merged letter:
// on paper as ticked and unticked boxes (read back by pdftotext), and in an
// RTF letter as the form fields' results.
TEST_F(MergeOutputs, CheckBoxesTickedWhenAskedGoIntoTheLettersCrosscheck) {
    // The template has the first box unticked and the second ticked, the opposite of what the hook
    // sets below, so the expected result cannot come from the template itself.
    const std::string tpl =
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 DejaVu Sans;}}\r\n{\\pard Para "
        "{\\field{\\*\\fldinst MERGEFIELD 0010NOMBRE?}{\\fldrslt NOMBRE XX?}}: urgente "
        "{\\field{\\*\\fldinst {FORMCHECKBOX {\\*\\formfield{\\fftype1\\ffres0}}}}{\\fldrslt }} pagado "
        "{\\field{\\*\\fldinst {FORMCHECKBOX {\\*\\formfield{\\fftype1\\ffres1}}}}{\\fldrslt }}.\\par}\r\n}";
    std::ofstream(root_ + "/AVISO.RTF", std::ios::binary) << tpl;
    RtfMergeOutputs.AskQuestions = [](tRTFMerge& M, const TRtfDocument&, std::vector<std::string>& A) {
        // The first character of each entry is kept and the rest replaced by the answer. An empty
        // entry is no problem, as substr(0, 1) then gives an empty string.
        for (std::string& a : A) a = a.substr(0, 1) + "Marta";
        // One value per check box, in the order the boxes stand in the document.
        M.CasillasMarcadas = {true, false};
        return true;
    };
    // The same letter and mode are run twice, and the output name decides between PDF and RTF.
    // Without a table there are no records, so each run counts one letter.
    for (const char* out : {"AVISO.PDF", "AVISO2.RTF"}) {
        tRTFMerge m;
        m.NombreDocumento = "D:\\AVISO.RTF";
        m.Modo = 4;
        m.FicheroSalida = std::string("D:\\") + out;
        m.Execute();
        EXPECT_EQ(m.Fusionados, 1);
    }
    const std::string text = Shell("pdftotext '" + root_ + "/AVISO.PDF' -");
    // The bytes are UTF-8 for the crossed box U+2612 and the empty box U+2610.
    EXPECT_NE(text.find("Para Marta: urgente \xE2\x98\x92 pagado \xE2\x98\x90."), std::string::npos) << text;
    std::ifstream in(root_ + "/AVISO2.RTF", std::ios::binary);
    const std::string rtf{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const size_t first = rtf.find("FORMCHECKBOX"), second = rtf.find("FORMCHECKBOX", first + 1);
    // This covers both searches: if the first finds nothing, its npos plus 1 wraps to 0, and the
    // second search runs from the start and finds nothing either.
    ASSERT_NE(second, std::string::npos) << rtf;
    // The text between the two keywords holds the first box's result, and the text from the second
    // keyword on holds the second's, so swapped values would be caught.
    EXPECT_NE(rtf.substr(first, second - first).find("\\ffres1"), std::string::npos) << rtf;
    EXPECT_NE(rtf.substr(second).find("\\ffres0"), std::string::npos) << rtf;
}

// Datos is left unset, so the only source for the field is the answer the hook gives, and the
// merge produces a single letter.
TEST_F(MergeOutputs, QuestionWithoutDataToPdfCrosscheck) {
    std::ofstream(root_ + "/PEDIDO.RTF", std::ios::binary)
        << "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\r\n{\\pard Estimado "
           "{\\field{\\*\\fldinst MERGEFIELD 0010NOMBRE?}{\\fldrslt NOMBRE XX?}}: su pedido ha salido hoy.\\par}\r\n}";
    RtfMergeOutputs.AskQuestions = [](tRTFMerge&, const TRtfDocument&, std::vector<std::string>& A) {
        for (std::string& a : A) a = a.substr(0, 1) + "Marta";
        return true;
    };
    tRTFMerge m;
    m.NombreDocumento = "D:\\PEDIDO.RTF";
    m.Modo = 4;
    m.FicheroSalida = "D:\\PEDIDO.PDF";
    m.Execute();
    EXPECT_EQ(m.Fusionados, 1);
    // The whole sentence is compared so that the answer must sit exactly in the field's place,
    // with the colon right after it and nothing left of the old result.
    EXPECT_NE(Shell("pdftotext '" + root_ + "/PEDIDO.PDF' -").find("Estimado Marta: su pedido ha salido hoy."),
              std::string::npos)
        << Shell("pdftotext '" + root_ + "/PEDIDO.PDF' -");
}

}  // namespace
