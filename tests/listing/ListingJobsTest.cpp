// The job runner of listing requests over a listing library written by
// python3-dbf (the listing CLIENTES of the runner's tests): control variables
// as tables of cases, background print jobs queued one after another to the
// private CUPS PDF printer and read back by pdftotext, a waiting job
// discarded, and a job that fails saying so.
#include "listing/ListingJobs.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMarginsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "core/ZQ7DLG.h"
#include "core/ZQ7VGLOB.h"
#include "expr/aliases.h"
#include "listing/INFORME3.h"
#include "listing/LlibreriaInformes.h"
#include "listing/PrintEntry.h"
#include "platform/db/DB.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/Metafiles.h"
#include "platform/ui/Printers.h"
#include "printing/TaulesTemporals.h"
#include "tests/platform/sql/TestServers.h"
#include "tests/xbase/XbaseToolsFixture.h"
#include "xbase/DataConnections.h"
#include "xbase/ZQ7FIDX.h"
#include "xbase/ZQ7TAULA.h"

namespace {

namespace fs = std::filesystem;

// The fallback path is relative, so without ZQ_TEST_DATA the tests find their listings and tables
// only when started from the folder that holds tests/data.
std::string DataDir() {
    const char* d = std::getenv("ZQ_TEST_DATA");
    return std::string(d ? d : "tests/data");
}

// Runs cmd through the shell and returns its standard output; error output comes along only where
// cmd itself says 2>&1. status receives the raw value of pclose, so callers compare it with 0 and
// nothing else. When popen fails status is left untouched, which is why callers start it at -1: a
// tool that could not start then reads as failed.
std::string RunTool(const std::string& cmd, int& status) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    // fread may return less than a full buffer, so exactly n bytes are appended; output with zero
    // bytes in it survives too.
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    status = pclose(p);
    return out;
}

// Stores the listing file argv[1], compressed, in the memo of a one-record table VLLRD.DBF in
// folder argv[2]. Compressed data can hold any byte, so the escape comes after compression: 26
// (the end mark of DBF text) becomes EC 01, and EC itself becomes EC 02 to keep the coding
// reversible. The bytes 41 1A EC are stored as 41 EC 01 EC 02. cp437 gives each byte a character
// of its own, so decoding and writing back loses nothing.
const char* kWriter = R"PY(
import dbf, zlib, sys
def esc(b):
    out = bytearray()
    for c in b:
        if c == 26: out += b'\xec\x01'
        elif c == 236: out += b'\xec\x02'
        else: out.append(c)
    return bytes(out)
t = dbf.Table(sys.argv[2] + '/VLLRD.DBF', 'NOMBRE C(10); INFORME M', dbf_type='fp', codepage='cp437')
t.open(dbf.READ_WRITE)
t.append(('CLIENTES', esc(zlib.compress(open(sys.argv[1], 'rb').read())).decode('cp437')))
t.close()
)PY";

// QGuiApplication takes argc by reference and needs argc and argv for as long as it lives, so they
// are globals and not locals of SetUpTestSuite.
int Argc = 1;
char Arg0[] = "test_listing";
char* Argv[] = {Arg0, nullptr};

// The mark on both sides of a control variable's name; what follows the second mark is the value,
// so M + "COPIAS" + M + "3" is the name COPIAS with the value 3.
const std::string M = "\002";

// Gives each test a data folder of its own under root_ with one listing library and its customer
// table. Callbacks and message boxes may come from a job's thread, so they write events and
// messages under the mutex; the test bodies read both without it, and therefore only after
// WaitForPrintJobs or when no job was queued.
class ListingJobs : public XbaseToolsFixture {
protected:
    // Qt allows one application object per process, so an existing one is reused, and the one made
    // here is never deleted: later tests draw and print with it.
    static void SetUpTestSuite() {
        if (QGuiApplication::instance()) return;
        // The last argument 0 keeps a platform the caller has already chosen. It has to be set
        // before the application is constructed, because Qt picks its platform plugin there.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        new QGuiApplication(Argc, Argv);
    }
    // Leaving early with missing set does not stop the test body from running, so each test of
    // this fixture has to look at missing before it touches a listing. TearDown runs in that case
    // as well.
    void SetUp() override {
        XbaseToolsFixture::SetUp();
        int st = -1;
        // Exit status 0 means the module could be imported; a missing interpreter also ends up
        // here as a non-zero status from the shell.
        RunTool("/usr/bin/python3 -c 'import dbf' 2>&1", st);
        if (st != 0) {
            missing = true;
            return;
        }
        // The stream is a temporary that closes at the end of this statement, so the script is
        // complete on disk before the next command runs it.
        std::ofstream(root_ + "/w.py") << kWriter;
        const std::string out = RunTool("/usr/bin/python3 " + root_ + "/w.py " + DataDir() + "/listing/RUNNER.IFR " +
                                            root_ + "/G/KORVO 2>&1",
                                        st);
        // A fatal failure in SetUp makes googletest leave out the test body; the tool's output is
        // shown as the reason.
        ASSERT_EQ(st, 0) << out;
        CopyFile(DataDir() + "/listingrun/CLIENTES.DBF", root_ + "/G/KORVO/CLIENTES.DBF", false);
        RegisterListingClasses();
        auto& g = *ZQ7GLOB;
        // cups-pdf names its files after the job's title, which begins with the program's name
        g.ProgramName = "ZQJOBS" + std::to_string(getpid()) + "X" + std::to_string(++serial);
        g.SetProgramCode("VL");
        g.TablePrefix = "VL";
        g.ProgramFolder = "C:\\KORVO\\";
        g.DataRoot = "G:\\KORVO\\";
        g.DataFolder = "G:\\KORVO\\";
        // The e-mail tests spell out file names with this letter in them (VLEMLQ.C01,
        // VLEMLCQ.001), so a change here has to be made there too.
        g.UserLetter = 'Q';
        InstallTableTools();
        OpenDataConnections();
        OpenListingLibraries();
        // Answers at once in place of a window, so no test waits for a click. Text and caption are
        // kept as "caption: text"; tests therefore search for a part of the message and do not
        // compare it whole. The lock is needed because a background job can report its failure
        // from its own thread.
        MessageBoxHandler = [this](const std::string& Text, uint8_t, uint16_t, int, const std::string& Caption) {
            std::lock_guard<std::mutex> lock(mutex);
            messages.push_back(Caption + ": " + Text);
            return 1;
        };
    }
    // Waiting comes first: a job still running uses the tables and libraries closed below, and its
    // callbacks and the message handler point to this fixture.
    void TearDown() override {
        WaitForPrintJobs();
        MessageBoxHandler = nullptr;
        CloseListingLibraries();
        FreeDataConnections();
        // The table services are a global, so a default value is put back for the tests that
        // follow in the same process.
        ZQ7TaulaServices = TZQ7TaulaServices();
        XbaseToolsFixture::TearDown();
    }
    // The CUPS PDF printer as the user's printer, or why it cannot be.
    std::string NeedPrinter() {
        // Read from left to right: the output folder is looked at only once the server has
        // answered. Tests hand the returned sentence on as their reason for not running, so it
        // says what to start or install.
        if (!EnsureTestServers("CUPS_SERVER", "cups") || TestEnv("ZQ_PDF_OUT").empty())
            return "the project's CUPS server is not running (scripts/servers.sh start cups)";
        if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) return "pdftotext (poppler-utils) is not installed";
        Printer().Refresh();
        ZQ7GLOB->PrinterConfiguration.Settings.PrinterName = TestEnv("ZQ_PDF_PRINTER");
        // An empty answer means the printer can be used, and by now the user's settings name it.
        return "";
    }
    // The listing's table opens on the job's thread, as a request's data does.
    TListingJobCallback Before(int Index) {
        // Index is captured by value, so the callback stays valid when the loop variable that gave
        // it has moved on or gone; this must outlive the job, which the wait in TearDown sees to.
        return [this, Index](ListingJob& Job) {
            {
                // The lock ends with this inner block, before the table is opened. The mutex is
                // not recursive, so a message box raised by Open on this thread would otherwise
                // block on it in the handler for ever.
                std::lock_guard<std::mutex> lock(mutex);
                events.push_back("start " + std::to_string(Index));
            }
            if (TDataSet* t = Job.Runner->GetReport().MainTable(); t && !t->Active()) t->Open();
            // With false the run carries on and prints, as the PDFs the tests read back show.
            return false;
        };
    }
    // Only records that the job has ended. Paired with the "start" entry of Before it shows the
    // order of jobs: "start 0", "end 0", "start 1" means that job 1 did not begin inside job 0.
    TListingJobCallback After(int Index) {
        return [this, Index](ListingJob&) {
            std::lock_guard<std::mutex> lock(mutex);
            events.push_back("end " + std::to_string(Index));
            return false;
        };
    }
    // The complete PDFs of this test's jobs, once Count of them are there.
    std::vector<std::string> Pdfs(size_t Count) {
        std::vector<std::string> found;
        // Each round that finds too few ends in a pause of 100 ms, so the search gives up after a
        // little over 60 seconds. It then returns what it has, which may be fewer than Count;
        // callers check the size.
        for (int i = 0; i < 600; ++i) {
            // Each round starts from nothing; keeping the earlier finds would count the same PDF
            // twice.
            found.clear();
            std::error_code ec;
            // With the error code a folder that cannot be opened gives no entries, and the search
            // goes on, instead of an exception.
            for (const auto& e : fs::directory_iterator(TestEnv("ZQ_PDF_OUT"), ec)) {
                const std::string f = e.path().filename().string();
                // The program's name holds the process id and a serial number, so PDFs of other
                // tests and other runs in the same folder are passed over. The names are compared
                // with the current ProgramName: a test that changes it finds only the jobs printed
                // since.
                if (f.rfind(ZQ7GLOB->ProgramName, 0) != 0 || e.path().extension() != ".pdf") continue;
                // A PDF still being written shows itself by growing. It counts only when its size
                // is above 0 and the same 100 ms later; one that goes from 40000 to 52000 bytes in
                // between is left for the next round.
                auto size = fs::file_size(e.path(), ec);
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                if (!ec && size > 0 && size == fs::file_size(e.path(), ec)) found.push_back(e.path().string());
            }
            // The whole folder has been read by now, so more than Count files can come back. That
            // lets a test notice a PDF too many.
            if (found.size() >= Count) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return found;
    }
    // The "-" sends the text to standard output, and -layout keeps the columns of a row on one
    // line. The status is not looked at: a PDF that cannot be read gives an empty text, and the
    // searches in it then fail.
    static std::string PdfText(const std::string& pdf) {
        int st = -1;
        return RunTool("pdftotext -layout '" + pdf + "' - 2>/dev/null", st);
    }
    // The title and the closing line stand on either side of the customers' names, so a listing
    // that was cut short before its end does not pass.
    static void ExpectCompleteListing(const std::string& text) {
        EXPECT_NE(text.find("LISTADO DE CLIENTES"), std::string::npos) << text;
        EXPECT_NE(text.find("ANA Q"), std::string::npos) << text;
        EXPECT_NE(text.find("GLORIA Q"), std::string::npos) << text;
        EXPECT_NE(text.find("FIN DEL LISTADO"), std::string::npos) << text;
    }
    // Goes by the current ProgramName, like Pdfs, and so has to run before that name changes. A
    // file that cannot be removed is left without failing the test.
    void RemovePdfs() {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(TestEnv("ZQ_PDF_OUT"), ec))
            if (e.path().filename().string().rfind(ZQ7GLOB->ProgramName, 0) == 0) fs::remove(e.path(), ec);
    }
    // googletest makes a new fixture object for each test, so the counter is static: the process
    // id alone would give all tests of one process the same PDF names.
    static inline int serial = 0;
    // Set by SetUp when the dbf module cannot be imported; globals, tables and libraries are then
    // not prepared.
    bool missing = false;
    // Guards messages and events, the two lists that job threads and the test's thread share.
    std::mutex mutex;
    std::vector<std::string> messages, events;
};

// ---------------------------------------------------------------------------
// Control variables

TEST(ListingJobControlVariables, AreFoundByTheirMarkedNameOnly) {
    // The name has to stand complete between two marks: COPIAS3 has no mark, COPIA is too short
    // and COPIASX too long, so none of them is COPIAS. Of two entries with the same name the first
    // one gives the value, and a value of 1200 characters is cut to 1000.
    struct Case {
        std::vector<std::string> variables;
        const char* name;
        bool has;
        std::string value;
    } cases[] = {
        {{M + "COPIAS" + M + "3"}, "COPIAS", true, "3"},
        {{"COPIAS3", M + "COPIA" + M + "2"}, "COPIAS", false, ""},
        {{M + "COPIASX" + M + "2"}, "COPIAS", false, ""},
        {{"\001", M + "NO_THREAD" + M}, "NO_THREAD", true, ""},
        {{M + "FICHERO_A_EXPORTAR" + M + "a.pdf", M + "FICHERO_A_EXPORTAR" + M + "b.pdf"}, "FICHERO_A_EXPORTAR", true,
         "a.pdf"},
        {{M + "ASUNTO_EMAIL" + M + std::string(1200, 'x')}, "ASUNTO_EMAIL", true, std::string(1000, 'x')},
        {{}, "COPIAS", false, ""},
    };
    for (const Case& c : cases) {
        // Starting from "old" shows that GetControlVariable also empties the value when the name
        // is not found; a value left as it was would fail the comparison below.
        std::string value = "old";
        EXPECT_EQ(HasControlVariable(c.name, c.variables), c.has) << c.name;
        EXPECT_EQ(GetControlVariable(c.name, c.variables, value), c.has) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
    }
    // The variable sits in slot 3 and slots 0 to 2 are left as they were made, so the search must
    // not stop at the first unused slot.
    ListingJob job;
    job.Variables[3] = M + "NO_THREAD" + M;
    EXPECT_TRUE(HasJobControlVariable(job, "NO_THREAD"));
    EXPECT_FALSE(HasJobControlVariable(job, "COPIAS"));
}

TEST_F(ListingJobs, ControlVariablesSetTheReportAndTheRequestSettings) {
    if (missing) SKIP_OR_FAIL_MISSING("python3-dbf is not installed");
    // Each case carries its own check, because the variables reach different fields: some of the
    // report, some of the request's settings. A check takes both and looks at the ones its case is
    // about.
    struct Case {
        std::vector<std::string> variables;
        std::function<void(TInforme&, const TListingRequestSettings&)> check;
    } cases[] = {
        {{M + "COPIAS" + M + "3"}, [](TInforme& r, auto&) { EXPECT_EQ(r.NumCopias, 3); }},
        // two entries add up: 1 + 2 + 2
        {{M + "COPIAS" + M + "3", M + "COPIAS" + M + "3"}, [](TInforme& r, auto&) { EXPECT_EQ(r.NumCopias, 5); }},
        {{M + "PRIMERAETIQUETA" + M + "2" + M + "3"},
         [](TInforme& r, auto&) {
             // The value names the first label to print as column and row counted from 1, while
             // the report keeps how many to skip: column 2, row 3 skips 1 column and 2 rows.
             EXPECT_EQ(r.SkipLabelColumns, 1);
             EXPECT_EQ(r.SkipLabelRows, 2);
         }},
        {{M + "IGNORA_MEDIDA_PAPEL" + M}, [](TInforme& r, auto&) { EXPECT_EQ(r.Papel, -1); }},
        {{M + "IMPRIMERAPIDO" + M}, [](TInforme& r, auto&) { EXPECT_TRUE(r.FastPrint); }},
        {{M + "PREVIEWSINCONFIG" + M},
         [](TInforme&, auto& s) {
             // One variable switches off two buttons; the button for sending has to stay as it
             // was.
             EXPECT_FALSE(s.ConfigButtonEnabled);
             EXPECT_FALSE(s.DefineButtonEnabled);
             EXPECT_TRUE(s.SendButtonEnabled);
         }},
        {{M + "PREVIEWBOTONFIN:1EMAIL" + M}, [](TInforme&, auto& s) { EXPECT_EQ(s.PreviewKind, 2); }},
        {{M + "PREVIEWBOTONFIN:NFAX" + M}, [](TInforme&, auto& s) { EXPECT_EQ(s.PreviewKind, 5); }},
        {{M + "PREVIEWTITULO:Resumen anual" + M}, [](TInforme&, auto& s) { EXPECT_EQ(s.PreviewCaption, "Resumen anual"); }},
        // these two match only an entry with nothing after the mark
        {{M + "PREVIEWSNOEXPORT" + M + "x", M + "PREVIEWSNOEMAILFAX" + M},
         [](TInforme&, auto& s) {
             EXPECT_TRUE(s.ExportButtonEnabled);
             EXPECT_FALSE(s.SendButtonEnabled);
         }},
        {{M + "BUSQUEDA_EMAIL" + M + "  42 ", M + "CODI_EMAIL" + M + "C1"},
         [](TInforme&, auto& s) {
             // Blanks around the number are dropped: "  42 " arrives as "42".
             EXPECT_EQ(s.EmailSearch, "42");
             EXPECT_EQ(s.EmailCode, "C1");
         }},
        {{"\001", "ordinary variable"}, [](TInforme& r, auto& s) {
             // Entries that are not control variables leave the number of copies and the kind of
             // preview at their starting values.
             EXPECT_EQ(r.NumCopias, 1);
             EXPECT_EQ(s.PreviewKind, 0);
         }},
    };
    // Runner and settings are made anew for each case, so nothing set by one case can satisfy the
    // check of another.
    for (const Case& c : cases) {
        TInforme3 runner(nullptr);
        LoadListingByName(runner, "CLIENTES");
        // COPIAS adds its value less one to the count already there, so the result depends on the
        // starting value. From 1, a value of 3 gives 1 + 2 = 3; with the count stored in the
        // listing the expected numbers would not be known here.
        runner.GetReport().NumCopias = 1;
        TListingRequestSettings settings;
        ApplyControlVariables(runner, c.variables, settings);
        // The trace takes the first variable as the case's name, so a case added to the table
        // needs at least one.
        SCOPED_TRACE(c.variables.front());
        c.check(runner.GetReport(), settings);
    }
    // The preview window reads its caption and buttons from the runner.
    struct Preview {
        // The four flags are the state expected of the runner afterwards. PREVIEWSINCONFIG takes
        // away config and define, PREVIEWSINMODIF define alone, and PREVIEWSINEXPORTNIEMAIL both
        // sending and exporting. A PREVIEWTITULO: with nothing behind the colon gives an empty
        // caption.
        std::vector<std::string> variables;
        std::string caption;
        bool config, define, send, exports;
    } previews[] = {
        {{M + "PREVIEWTITULO:Resumen anual" + M}, "Resumen anual", true, true, true, true},
        {{M + "PREVIEWSINCONFIG" + M, M + "PREVIEWTITULO:" + M}, "", false, false, true, true},
        {{M + "PREVIEWSINMODIF" + M, M + "PREVIEWSNOEXPORT" + M}, "", true, false, true, false},
        {{M + "PREVIEWSINEXPORTNIEMAIL" + M}, "", true, true, false, false},
        {{M + "PREVIEWSNOEMAILFAX" + M}, "", true, true, false, true},
    };
    for (const Preview& p : previews) {
        TInforme3 runner(nullptr);
        LoadListingByName(runner, "CLIENTES");
        // Set beforehand so that a false after ApplyControlVariables can come only from the
        // control variable.
        runner.SendButtonEnabled = true;
        TListingRequestSettings settings;
        ApplyControlVariables(runner, p.variables, settings);
        SCOPED_TRACE(p.variables.front());
        EXPECT_EQ(runner.PreviewCaption, p.caption);
        EXPECT_EQ(runner.ConfigButtonEnabled, p.config);
        EXPECT_EQ(runner.DefineButtonEnabled, p.define);
        EXPECT_EQ(runner.SendButtonEnabled, p.send);
        EXPECT_EQ(runner.ExportButtonEnabled, p.exports);
    }
}

// A listing alias named TQSPOOL... reads the user's outbox: the missing alias
// gets the spool folder's TQSPOOL2 table (made there when missing, as
// python3-dbf then reads it); a folder that cannot hold it stops the run
// naming the table instead of leaving the alias out in silence.
TEST_F(ListingJobs, ASpoolAliasOpensTheUsersOutboxCrosscheck) {
    if (missing) SKIP_OR_FAIL_MISSING("python3-dbf is not installed");
    auto& g = *ZQ7GLOB;
    const std::string spool = g.SpoolFolder;
    // Puts the global folder back on each way out of the test, also when an ASSERT returns in the
    // middle.
    struct Restore {
        std::string& folder;
        std::string saved;
        ~Restore() { folder = saved; }
    } restore{g.SpoolFolder, spool};
    // Gives the loaded listing a definition for the alias TQSPOOL2 while the alias list holds no
    // table of that name, which is the state AddMissingAliases has to resolve.
    auto withSpoolAlias = [](TInforme3& Runner, TLlistaAliases& Aliases) {
        Runner.SetLListaAliases(&Aliases);
        LoadListingByName(Runner, "CLIENTES");
        auto* def = new TAliasDef(&Runner.GetReport());
        def->Alias = "TQSPOOL2";
        Runner.GetReport().AddAliasDef(def);
    };
    g.SpoolFolder = "G:\\KORVO\\SPOOL\\";
    {
        // The list is declared before the runner that points to it, so it is destroyed after the
        // runner; the pointer is also taken out before the block ends.
        TLlistaAliases aliases(nullptr);
        TInforme3 runner(nullptr);
        withSpoolAlias(runner, aliases);
        AddMissingAliases(runner);
        TDataSet* outbox = aliases.FindTable("TQSPOOL2");
        ASSERT_NE(outbox, nullptr);
        EXPECT_TRUE(outbox->Active());
        // A field of the outbox shows that the opened table has the right structure and is not
        // just any table under that name.
        EXPECT_NE(outbox->FindField("S_ESTADO"), nullptr);
        runner.SetLListaAliases(nullptr);
    }
    int st = -1;
    // A second reader looks at the file on disk, after the block above has let go of its runner
    // and alias list. The names are made upper case so that the comparison does not depend on how
    // the reader spells them.
    const std::string fields = RunTool("/usr/bin/python3 -c \"import dbf,sys; t=dbf.Table(sys.argv[1]); "
                                       "print(' '.join(f.upper() for f in t.field_names))\" " + root_ +
                                           "/G/KORVO/SPOOL/TQSPOOL2.DBF 2>&1",
                                       st);
    EXPECT_EQ(st, 0) << fields;
    // rfind with position 0 can match only at the very start, so this asks whether the list of
    // fields begins with these three; fields after them are free to change.
    EXPECT_EQ(fields.rfind("S_ESTADO S_DIAHORA S_GRUPO", 0), 0u) << fields;
    // A drive that is not there.
    g.SpoolFolder = "Q:\\NOHAY\\";
    TLlistaAliases aliases(nullptr);
    TInforme3 runner(nullptr);
    withSpoolAlias(runner, aliases);
    try {
        AddMissingAliases(runner);
        // Reached only when no exception came, so a run that silently goes on without the alias
        // fails here.
        ADD_FAILURE() << "the outbox alias was left out in silence";
    } catch (const Exception& e) {
        EXPECT_NE(e.Message.find("TQSPOOL2.DBF"), std::string::npos) << e.Message;
    }
    // The failed attempt must leave no entry behind in the list, or a later search would find an
    // alias without a usable table.
    EXPECT_EQ(aliases.FindTable("TQSPOOL2"), nullptr);
    runner.SetLListaAliases(nullptr);
}

// A program whose windows register the alias classes (the framework's core
// windows do) still loads a listing with its own table bound.
TEST_F(ListingJobs, AListingKeepsItsTableWhereTheAliasClassesAreRegistered) {
    if (missing) SKIP_OR_FAIL_MISSING("python3-dbf is not installed");
    // the real classes in place of the listing's records, as in zqwin
    std::vector<const TClassInfo*> records;
    // GetClass gives null for a name that is not registered, so only the classes really taken out
    // are noted and put back at the end.
    for (const char* n : {"TAliasDef", "TLlistaAliases"})
        if (const TClassInfo* c = GetClass(n)) records.push_back(c);
    // The old entries go before the real classes are registered, because both use the same names.
    for (const TClassInfo* c : records) UnRegisterClass(c);
    RegisterClasses({TAliasDef::Class(), TLlistaAliases::Class()});
    // The class registry belongs to the whole process: without this, listings loaded by later
    // tests would get the swapped classes. The runner is declared after this guard and so is
    // destroyed first, while the classes it was loaded with are still registered.
    struct Restore {
        std::vector<const TClassInfo*>& records;
        ~Restore() {
            UnRegisterClasses({TAliasDef::Class(), TLlistaAliases::Class()});
            for (const TClassInfo* c : records) RegisterClass(c);
        }
    } restore{records};
    TInforme3 runner(nullptr);
    LoadListingByName(runner, "CLIENTES");
    ASSERT_NE(runner.GetReport().MainTable(), nullptr);
    EXPECT_FALSE(runner.GetReport().LiveAliasDefs().empty());
}

// A printer with a given number of bins.
class TBinPrinter : public TImagePrinter {
public:
    // Only the number of bins varies; the paper device is the same for all the tests that use this
    // printer.
    explicit TBinPrinter(int Count) : TImagePrinter(PaperDevice(2100, 2970, 96, 50)), count_(Count) {}
    // Bins are numbered from 1, so position and number agree: a printer with 3 bins offers {1,
    // "T1", "Tray 1"} up to {3, "T3", "Tray 3"}.
    std::vector<TPaperBin> Bins() const override {
        std::vector<TPaperBin> bins;
        for (int i = 1; i <= count_; ++i) bins.push_back({i, "T" + std::to_string(i), "Tray " + std::to_string(i)});
        return bins;
    }

private:
    int count_;
};

TEST(ListingJobBins, APositionGivesTheBinOfThePrintersListOrNone) {
    struct Case {
        // Positions count from 1, and 0 as the result means no bin. With 3 bins the positions 0,
        // -2 and 4 fall outside and give 0. A list of 99 bins still works up to its last one,
        // while with 100 bins even position 1 gives none.
        int bins, position, number;
    } cases[] = {
        {3, 1, 1}, {3, 3, 3}, {3, 4, 0}, {3, 0, 0}, {3, -2, 0}, {0, 1, 0}, {99, 99, 99}, {100, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PrinterBinNumber(TBinPrinter(c.bins), c.position), c.number)
            << c.bins << " bins, position " << c.position;
}

TEST_F(ListingJobs, AForcedPaperBinIsTheReportsAndTheUsersSettings) {
    if (missing) SKIP_OR_FAIL_MISSING("python3-dbf is not installed");
    struct Case {
        // The value is text as it stands in the variable: blanks around it are allowed, and with
        // three bins both "7" and "0" lead to bin 0.
        std::string value;
        int bin;
    } cases[] = {{"2", 2}, {" 3 ", 3}, {"7", 0}, {"0", 0}};
    for (const Case& c : cases) {
        TInforme3 runner(nullptr);
        LoadListingByName(runner, "CLIENTES");
        // The bin is looked up in the report's own printer, so that printer has to be in place
        // before the control variables are applied.
        runner.GetReport().SetPrinter(std::make_unique<TBinPrinter>(3));
        // No case expects 9, so the check below sees that the setting was really written, also
        // where the result is 0.
        ZQ7GLOB->PrinterConfiguration.PaperSource = 9;
        TListingRequestSettings settings;
        ApplyControlVariables(runner, {M + "OBLIGABANDEJA" + M + c.value}, settings);
        // The bin counts as forced even when the position does not exist and the number is 0.
        EXPECT_TRUE(runner.GetReport().ForcedBin) << c.value;
        EXPECT_EQ(runner.GetReport().BinNumber, c.bin) << c.value;
        EXPECT_EQ(ZQ7GLOB->PrinterConfiguration.PaperSource, c.bin) << c.value;
    }
}

// A queue of the private CUPS server whose PPD offers three bins: the forced
// bin reaches the job as its InputSlot, a print without one names none.
TEST_F(ListingJobs, AForcedPaperBinReachesTheCupsJobCrosscheck) {
    if (missing) SKIP_OR_FAIL_MISSING("python3-dbf is not installed");
    if (const std::string why = NeedPrinter(); !why.empty()) SKIP_OR_FAIL_MISSING(why);
    // The process id in the queue's name keeps two test runs on the same server apart.
    const std::string queue = "ZQ-BINS-" + std::to_string(getpid());
    const std::string ppd = root_ + "/bins.ppd";
    {
        // The inner block closes both files at its end, so lpadmin below reads a complete PPD.
        std::ifstream base("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd");
        ASSERT_TRUE(base) << "the cups-pdf PPD is not installed";
        std::ofstream out(ppd);
        // Adds a choice of three bins to the stock PPD. Their order decides the position: 1 is
        // Upper, 2 is Lower, 3 is Manual. Upper is also the default, which is why the cases below
        // ask for 2 and 3: neither can be mistaken for the printer's own choice.
        out << base.rdbuf()
            << "*OpenUI *InputSlot/Media Source: PickOne\n*OrderDependency: 20 AnySetup *InputSlot\n"
               "*DefaultInputSlot: Upper\n*InputSlot Upper/Upper Tray: \"\"\n*InputSlot Lower/Lower Tray: \"\"\n"
               "*InputSlot Manual/Manual Feed: \"\"\n*CloseUI: *InputSlot\n";
    }
    int st = -1;
    const std::string added = RunTool("lpadmin -p " + queue + " -E -v cups-pdf:/zq" + TestEnv("ZQ_CUPS_PORT") +
                                          " -P " + ppd + " 2>&1",
                                      st);
    ASSERT_EQ(st, 0) << added;
    // Takes the queue off the server on each way out from here on, so a failed ASSERT does not
    // leave it behind.
    struct Remove {
        std::string queue;
        ~Remove() { std::system(("lpadmin -x " + queue + " 2>/dev/null").c_str()); }
    } remove{queue};
    Printer().Refresh();
    ZQ7GLOB->PrinterConfiguration.Settings.PrinterName = queue;
    // Runs the print directly where the window layer would show its progress window. The hook is a
    // global, so the guard after it clears it again.
    ListingPrintingWindow = [](TInforme&, const std::function<void()>& Job) { Job(); };
    struct NoWindow {
        ~NoWindow() { ListingPrintingWindow = nullptr; }
    } noWindow;
    // The job's attributes as the server keeps them (its control files).
    const fs::path spool = fs::path(TestEnv("ZQ_PDF_OUT")).parent_path() / "spool";
    // Returns the raw bytes of the control file in which Title occurs. The file may appear a
    // little late, so up to 100 rounds with pauses of 100 ms are made, about 10 seconds; an empty
    // string means that none was found.
    auto jobAttributes = [&](const std::string& Title) {
        for (int i = 0; i < 100; ++i) {
            std::error_code ec;
            for (const auto& e : fs::directory_iterator(spool, ec)) {
                // CUPS keeps a job's attributes in files whose names begin with c and the data to
                // print in files beginning with d; only the former are wanted.
                if (e.path().filename().string().rfind("c", 0) != 0) continue;
                std::ifstream in(e.path(), std::ios::binary);
                const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                if (bytes.find(Title) != std::string::npos) return bytes;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return std::string();
    };
    struct Case {
        std::vector<std::string> variables;
        const char* slot;   // the job's InputSlot; "" none
    } cases[] = {{{M + "OBLIGABANDEJA" + M + "2"}, "Lower"}, {{M + "OBLIGABANDEJA" + M + "3"}, "Manual"}, {{}, ""}};
    int n = 0;
    for (const Case& c : cases) {
        // A new name for each case makes its job recognisable by title, because the control files
        // of the earlier cases may still be in the spool folder.
        ZQ7GLOB->ProgramName = "ZQBINS" + std::to_string(getpid()) + "N" + std::to_string(++n);
        messages.clear();
        EXPECT_EQ(RunListing(false, ldPrinter, "CLIENTES", 0, {}, {}, c.variables, Before(n)), 0);
        EXPECT_TRUE(messages.empty()) << messages.front();
        const std::string job = jobAttributes(ZQ7GLOB->ProgramName);
        ASSERT_FALSE(job.empty()) << "no job of " << ZQ7GLOB->ProgramName << " in " << spool;
        const size_t at = job.find("InputSlot");
        // An empty slot name marks the case without a forced bin, where the attribute must be
        // absent altogether and not merely hold the default.
        if (*c.slot) {
            ASSERT_NE(at, std::string::npos) << c.slot;
            // The search starts at the attribute's name, so a slot name that occurs earlier in the
            // file does not count.
            EXPECT_NE(job.find(c.slot, at), std::string::npos) << c.slot;
        } else {
            EXPECT_EQ(at, std::string::npos);
        }
    }
    // ProgramName is by now that of the last case, so this waits for the last job's PDF before the
    // files are removed. RemovePdfs would match that one name only; the loop below uses the
    // beginning that all three cases share.
    Pdfs(1);
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(TestEnv("ZQ_PDF_OUT"), ec))
        if (e.path().filename().string().rfind("ZQBINS" + std::to_string(getpid()), 0) == 0) fs::remove(e.path(), ec);
}

TEST_F(ListingJobs, FileAndAliasListsOfDifferentLengthsAreRefused) {
    if (missing) SKIP_OR_FAIL_MISSING("python3-dbf is not installed");
    // File numbers can be addresses of open tables, as a later test passes them, and 1 and 2 are
    // not. The lengths therefore have to be compared before any number is used as a table.
    EXPECT_THROW(RunListing(false, ldPrinter, "CLIENTES", 0, {1, 2}, {"A"}, {}), Exception);
    EXPECT_TRUE(PrintJobQueue.empty());
}

// ---------------------------------------------------------------------------
// Background print jobs

TEST_F(ListingJobs, ThreePrintsInARowRunOneAfterAnotherInTheBackgroundCrosscheck) {
    if (missing) SKIP_OR_FAIL_MISSING("python3-dbf is not installed");
    if (const std::string why = NeedPrinter(); !why.empty()) SKIP_OR_FAIL_MISSING(why);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(RunListing(true, ldPrinter, "CLIENTES", 0, {}, {}, {"\001"}, Before(i), After(i)), 0);
    // the first runs, the other two wait
    ASSERT_EQ(PrintJobQueue.size(), 3u);
    // Looked at before WaitForPrintJobs, while the queue still holds all three jobs: the first is
    // started when it is queued and the others wait for their turn.
    EXPECT_TRUE(PrintJobQueue[0]->Started());
    EXPECT_FALSE(PrintJobQueue[1]->Started());
    EXPECT_FALSE(PrintJobQueue[2]->Started());
    EXPECT_EQ(ConnectionMode, 1);
    WaitForPrintJobs();
    // Strict alternation is the proof that no two jobs overlap; two running together would show a
    // second "start" before the first "end".
    const std::vector<std::string> expected{"start 0", "end 0", "start 1", "end 1", "start 2", "end 2"};
    EXPECT_EQ(events, expected);
    EXPECT_TRUE(messages.empty()) << messages.front();
    const std::vector<std::string> pdfs = Pdfs(3);
    ASSERT_EQ(pdfs.size(), 3u) << "PDFs of the printer in " << TestEnv("ZQ_PDF_OUT");
    for (const std::string& pdf : pdfs) ExpectCompleteListing(PdfText(pdf));
    RemovePdfs();
}

// Where a request runs: in the background only when asked and nothing forbids it.
TEST_F(ListingJobs, NoThreadOrTheSwitchKeepsThePrintInTheForegroundCrosscheck) {
    if (missing) SKIP_OR_FAIL_MISSING("python3-dbf is not installed");
    if (const std::string why = NeedPrinter(); !why.empty()) SKIP_OR_FAIL_MISSING(why);
    // One row for each reason to stay in the foreground: not asked for, the program's switch, the
    // job's own variable. The first row has none of them and is the only one queued.
    struct Case {
        bool background, noThreadsSwitch;
        std::vector<std::string> variables;
        bool queued;
    } cases[] = {
        {true, false, {"\001"}, true},
        {false, false, {"\001"}, false},
        {true, true, {"\001"}, false},
        {true, false, {M + "NO_THREAD" + M}, false},
    };
    // the foreground print's progress window, as the window layer gives it
    ListingPrintingWindow = [](TInforme&, const std::function<void()>& Job) { Job(); };
    // Each case prints once whether queued or not, so four cases must give four PDFs in the end.
    int printed = 0;
    for (const Case& c : cases) {
        ZQ7GLOB->SwitchFlags = c.noThreadsSwitch ? sfNoThreads : 0;
        events.clear();
        EXPECT_EQ(RunListing(c.background, ldPrinter, "CLIENTES", 0, {}, {}, c.variables, Before(0), After(0)), 0);
        // Checked before the wait below, while a queued job still has its place in the queue.
        EXPECT_EQ(PrintJobQueue.size(), c.queued ? 1u : 0u);
        // a foreground run has ended when RunListing returns
        if (!c.queued) {
            EXPECT_EQ(events, (std::vector<std::string>{"start 0", "end 0"}));
        }
        WaitForPrintJobs();
        ++printed;
    }
    ZQ7GLOB->SwitchFlags = 0;
    ListingPrintingWindow = nullptr;
    EXPECT_TRUE(messages.empty()) << messages.front();
    const std::vector<std::string> pdfs = Pdfs(static_cast<size_t>(printed));
    EXPECT_EQ(pdfs.size(), static_cast<size_t>(printed));
    RemovePdfs();
}

TEST_F(ListingJobs, AWaitingJobIsDiscardedAndNeverPrintsTheRunningOneStaysCrosscheck) {
    if (missing) SKIP_OR_FAIL_MISSING("python3-dbf is not installed");
    if (const std::string why = NeedPrinter(); !why.empty()) SKIP_OR_FAIL_MISSING(why);
    for (int i = 0; i < 3; ++i) RunListing(true, ldPrinter, "CLIENTES", 0, {}, {}, {}, Before(i), After(i));
    ASSERT_EQ(PrintJobQueue.size(), 3u);
    // The rows run in order on one queue, so left follows from the rows before. Position 0 is the
    // running job and cannot be discarded; 3 and -1 lie outside the three entries; 2 is the last
    // waiting job and leaves two.
    struct Case {
        int position;
        bool discarded;
        size_t left;
    } cases[] = {{0, false, 3}, {3, false, 3}, {-1, false, 3}, {2, true, 2}};
    for (const Case& c : cases) {
        EXPECT_EQ(DiscardPrintJob(c.position), c.discarded) << c.position;
        EXPECT_EQ(PrintJobQueue.size(), c.left) << c.position;
    }
    WaitForPrintJobs();
    EXPECT_EQ(events, (std::vector<std::string>{"start 0", "end 0", "start 1", "end 1"}));
    EXPECT_EQ(Pdfs(2).size(), 2u);
    // The first search returns as soon as two PDFs are there. A third one, if the discarded job
    // had printed after all, could arrive later, so the folder is read again after half a second.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(Pdfs(2).size(), 2u);
    RemovePdfs();
}

TEST_F(ListingJobs, AJobThatFailsSaysSoAndTheNextStillPrintsCrosscheck) {
    if (missing) SKIP_OR_FAIL_MISSING("python3-dbf is not installed");
    if (const std::string why = NeedPrinter(); !why.empty()) SKIP_OR_FAIL_MISSING(why);
    // The return type is spelled out because the body only throws: without it the lambda would
    // return void and not fit the callback. It stands in for BeforeRun, so the failure comes
    // before anything is printed.
    auto failing = [](ListingJob&) -> bool { throw Exception("disco lleno"); };
    RunListing(true, ldPrinter, "CLIENTES", 0, {}, {}, {}, failing, After(0));
    RunListing(true, ldPrinter, "CLIENTES", 0, {}, {}, {}, Before(1), After(1));
    WaitForPrintJobs();
    // Exactly one message: the failed job reports once, and the job after it reports nothing.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("disco lleno"), std::string::npos) << messages[0];
    // the failed job's AfterRun still ran (its tables are released), the next job printed
    EXPECT_EQ(events, (std::vector<std::string>{"end 0", "start 1", "end 1"}));
    EXPECT_EQ(Pdfs(1).size(), 1u);
    RemovePdfs();
    // in the foreground the same failure is the run's result, not a silent nothing
    messages.clear();
    // The same callback without a queue: the caller now gets a result it can test, and the message
    // still appears once.
    EXPECT_EQ(RunListing(false, ldPrinter, "CLIENTES", 0, {}, {}, {}, failing), ListingRunFailed);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("disco lleno"), std::string::npos);
}

// A program that installs no job runner still prints a request: in the
// foreground, through the runner's steps. The caller's temporary table under
// "*EXTRA" is shared for the run, never taken: it stays open, its file and
// its reference count as they were.
TEST_F(ListingJobs, ARequestWithoutTheJobRunnerPrintsHereAndKeepsTheCallersTemporaryTableCrosscheck) {
    if (missing) SKIP_OR_FAIL_MISSING("python3-dbf is not installed");
    if (const std::string why = NeedPrinter(); !why.empty()) SKIP_OR_FAIL_MISSING(why);
    // The precondition of this test: were a job runner installed, the request would take that way
    // and could be queued.
    ASSERT_FALSE(RunListingHook);
    ListingPrintingWindow = [](TInforme&, const std::function<void()>& Job) { Job(); };
    TLlistaAliases own;
    TZQ7TaulaAmbTemporal* temporary = nullptr;
    // The table is entered in own, the caller's list, which stays responsible for it and releases
    // it at the end of the test.
    ASSERT_TRUE(CreateExclusiveTemporaryTable(temporary, "", &own, {{"CODIGO", 1, 6, 0}}));
    // Created exclusively, the table would keep the run from opening it a second time; it is
    // reopened as shared before the request is made.
    ReopenTableShared(temporary);
    // File name and reference count are noted before the run, as the values to compare with
    // afterwards.
    const std::string file = temporary->Subdir() + temporary->TableName();
    const int references = temporary->FileCounter->Count;
    TListingRequest request;
    request.Background = true;   // no queue without the job runner
    request.ListingName = "CLIENTES";
    // The number carries the table's address. The cast to TZQ7Taula* comes first, since the
    // address of a base can differ from that of the derived object and the number no longer tells
    // which type it was made from.
    request.FileNumbers = {reinterpret_cast<intptr_t>(static_cast<TZQ7Taula*>(temporary))};
    request.AliasNames = {"*EXTRA"};
    request.Variables = FillListingSlots({}, TSlotChoices());
    bool shared = false;
    // Captures by reference, which holds because the request runs to its end inside
    // RunListingRequest.
    request.BeforeRun = [&](TInforme3& Runner) {
        TDataSet* extra = Runner.LListaAliases()->FindTable("EXTRA");
        // The run finds the table as EXTRA, without the asterisk, and as an object of its own:
        // were it the caller's object, closing it after the run would close the caller's table.
        shared = extra && extra != temporary && extra->Active();
        if (TDataSet* t = Runner.GetReport().MainTable(); t && !t->Active()) t->Open();
        return false;
    };
    EXPECT_EQ(RunListingRequest(request), 0);
    ListingPrintingWindow = nullptr;
    EXPECT_TRUE(PrintJobQueue.empty());
    EXPECT_TRUE(shared);
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_TRUE(temporary->Active());
    EXPECT_TRUE(FileExists(file));
    EXPECT_EQ(temporary->FileCounter->Count, references);
    const std::vector<std::string> pdfs = Pdfs(1);
    ASSERT_EQ(pdfs.size(), 1u);
    ExpectCompleteListing(PdfText(pdfs[0]));
    RemovePdfs();
    // The file goes only now, when the caller's own list lets go of it, which also shows that the
    // run had not already removed it.
    ReleaseJobTemporaryTables(own);
    EXPECT_FALSE(FileExists(file));
}

// A kept job printed again (the preview's print of a job it kept): queued in
// the background, or on this thread when the job's variables say NO_THREAD;
// each time the complete listing, its routines around the run.
TEST_F(ListingJobs, RerunListingJobPrintsTheKeptJobAgainCrosscheck) {
    if (missing) SKIP_OR_FAIL_MISSING("python3-dbf is not installed");
    if (const std::string why = NeedPrinter(); !why.empty()) SKIP_OR_FAIL_MISSING(why);
    ListingPrintingWindow = [](TInforme&, const std::function<void()>& Job) { Job(); };
    struct Case {
        bool noThread, queued;
    } cases[] = {{false, true}, {true, false}};
    for (const Case& c : cases) {
        // The kept job is put together by hand with just what a rerun needs: the listing, a title,
        // the callbacks and, in the second case, the variable.
        ListingJob kept;
        kept.ListingName = "CLIENTES";
        kept.Title = "CLIENTES";
        if (c.noThread) kept.Variables[0] = M + "NO_THREAD" + M;
        kept.BeforeRun = Before(0);
        kept.AfterRun = After(0);
        events.clear();
        RerunListingJob(kept, 0, "", false);
        EXPECT_EQ(PrintJobQueue.size(), c.queued ? 1u : 0u) << c.noThread;
        // Ends the queued case before kept leaves its scope and before events is compared; in the
        // foreground case there is nothing to wait for.
        WaitForPrintJobs();
        EXPECT_EQ(events, (std::vector<std::string>{"start 0", "end 0"})) << c.noThread;
    }
    ListingPrintingWindow = nullptr;
    EXPECT_TRUE(messages.empty()) << messages.front();
    const std::vector<std::string> pdfs = Pdfs(2);
    ASSERT_EQ(pdfs.size(), 2u);
    for (const std::string& pdf : pdfs) ExpectCompleteListing(PdfText(pdf));
    RemovePdfs();
}

// Destinations 4 to 7 write the listing as text to device slots 0 to 3, in
// the foreground or as a background job; without the devices unit they say so.
TEST_F(ListingJobs, DeviceDestinationsWriteTheListingToTheirSlotCrosscheck) {
    if (missing) SKIP_OR_FAIL_MISSING("python3-dbf is not installed");
    if (const std::string why = NeedPrinter(); !why.empty()) SKIP_OR_FAIL_MISSING(why);
    std::vector<int> slotsAsked;
    // Notes which slot was asked for and gives a printer that writes to a file named after it, so
    // output sent to the wrong slot ends up in the wrong file.
    PointOfSaleDevices.SlotPrinter = [&](int Slot) {
        slotsAsked.push_back(Slot);
        return std::make_unique<TFilePrinter>(root_ + "/slot" + std::to_string(Slot) + ".txt");
    };
    PointOfSaleDevices.Sequence = [](int Slot, int N) { return "<" + std::to_string(Slot) + ":" + std::to_string(N) + ">"; };
    // The devices are a global with callbacks that refer to locals of this test, so they are taken
    // out again however the test ends.
    struct Uninstall {
        ~Uninstall() { PointOfSaleDevices = TPointOfSaleDevices(); }
    } uninstall;
    // The slot is the destination less 4: destination 5 writes to slot 1. The rows take turns
    // between foreground and background.
    struct Case {
        uint8_t destination;
        bool background;
        int slot;
    } cases[] = {{4, false, 0}, {5, true, 1}, {6, false, 2}, {7, true, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.destination));
        slotsAsked.clear();
        messages.clear();
        EXPECT_EQ(RunListing(c.background, c.destination, "CLIENTES", 0, {}, {}, {"\001"}, Before(0)), 0);
        EXPECT_EQ(PrintJobQueue.size(), c.background ? 1u : 0u);
        WaitForPrintJobs();
        EXPECT_TRUE(messages.empty()) << messages.front();
        // Comparing the whole list shows that the printer was asked for once only, and for this
        // slot.
        EXPECT_EQ(slotsAsked, std::vector<int>{c.slot});
        std::ifstream in(root_ + "/slot" + std::to_string(c.slot) + ".txt", std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find("ANA Q"), std::string::npos) << text;
        EXPECT_NE(text.find("GLORIA Q"), std::string::npos) << text;
        // The file was opened as binary, so the line ends are seen just as the printer wrote them.
        EXPECT_NE(text.find("\r\n"), std::string::npos);
    }
    // no devices unit: the request says what is missing, foreground or background
    PointOfSaleDevices = TPointOfSaleDevices();
    for (bool background : {false, true}) {
        messages.clear();
        // The background request fails at once as well: the device is checked before anything is
        // queued, so the caller gets the result and not a job that fails later.
        EXPECT_EQ(RunListing(background, 5, "CLIENTES", 0, {}, {}, {}), ListingRunFailed);
        EXPECT_TRUE(PrintJobQueue.empty());
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find("device slot 1 (the point-of-sale devices) is not built"), std::string::npos)
            << messages[0];
    }
}

// Fax and e-mail: the run's pages are written beside the mail-spool name and
// the composer is opened on them with the request's addressee.
TEST_F(ListingJobs, FaxAndEmailHandTheListingsPagesToTheComposer) {
    if (missing) SKIP_OR_FAIL_MISSING("python3-dbf is not installed");
    if (const std::string why = NeedPrinter(); !why.empty()) SKIP_OR_FAIL_MISSING(why);
    const auto saved = ListingJobWindowHooks.ComposePages;
    std::vector<std::string> calls;
    std::string pages;
    // Notes what the composer is given and reads the first page (.001) right here, during the
    // call, so the test does not depend on how long the file stays after the run.
    ListingJobWindowHooks.ComposePages = [&](const TListingRequestSettings& S, const std::string& Subject,
                                             const std::string& Base) {
        calls.push_back(S.EmailAddress + "|" + Subject + "|" + Base);
        std::ifstream in(MapPath(Base + ".001"), std::ios::binary);
        pages.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    messages.clear();
    const int result = RunListing(false, ldFaxEmail, "CLIENTES", 0, {}, {}, {"\002ADRECA_EMAIL\002pere@vila.cat"}, Before(0));
    // Put back before the first check, because the hook refers to locals of this test.
    ListingJobWindowHooks.ComposePages = saved;
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(messages.empty()) << messages.front();
    ASSERT_EQ(calls.size(), 1u);
    // The parts are cut at the first and at the last bar, so a bar inside the subject would do no
    // harm.
    EXPECT_EQ(calls[0].substr(0, calls[0].find('|')), "pere@vila.cat") << calls[0];
    EXPECT_EQ(calls[0].substr(calls[0].rfind('|') + 1), MailSpoolBaseName()) << calls[0];
    EXPECT_GT(pages.size(), 100u) << "no pages beside the mail-spool name";
    // the page keeps its words as text and is the listing's A4 paper plus 100
    // twips each way: drawn into a PDF of its own size, as the mail's PDF is
    // made, poppler reads both
    const TMetafileSize size = MetafileSize(pages);
    const std::string pdf = root_ + "/page.pdf";
    {
        QPdfWriter writer(QString::fromStdString(pdf));
        // At 96 dots per inch one unit of the painter is one pixel of the metafile, so the page is
        // drawn at its own size. The page size is given in points, hence the factor 72 / 96: 800
        // pixels are 600 points.
        writer.setResolution(96);
        writer.setPageSize(QPageSize(QSizeF(size.Width * 72.0 / 96, size.Height * 72.0 / 96), QPageSize::Point));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        // Declared after the writer and so destroyed before it; the PDF is complete once the block
        // has ended, and only then may pdftotext read it.
        QPainter painter(&writer);
        DrawMetafile(painter, QRectF(0, 0, size.Width, size.Height), pages);
    }
    const std::string text = PdfText(pdf);
    EXPECT_NE(text.find("LISTADO DE CLIENTES"), std::string::npos) << text;
    EXPECT_NE(text.find("ANA Q"), std::string::npos) << text;
    int st = -1;
    const std::string info = RunTool("pdfinfo '" + pdf + "' 2>&1", st);
    // 100 twips are 5 points, which takes A4 from 595 x 841 whole points to 600 x 846. The blanks
    // are those of pdfinfo's own output.
    EXPECT_NE(info.find("Page size:       600 x 846 pts"), std::string::npos) << info;
    const std::string fonts = RunTool("pdffonts '" + pdf + "' 2>&1", st);
    EXPECT_NE(fonts.find(" yes "), std::string::npos) << "no embedded font:\n" << fonts;
}

// E-mail page copies: the run's pages become the copies .C01, .C02 ... of
// the mail-spool name, an older copy of the same number replaced.
TEST_F(ListingJobs, EmailPageCopiesTakeTheMailSpoolNamesCrosscheck) {
    if (missing) SKIP_OR_FAIL_MISSING("python3-dbf is not installed");
    if (const std::string why = NeedPrinter(); !why.empty()) SKIP_OR_FAIL_MISSING(why);
    const std::string folder = root_ + "/G/KORVO/";
    // An older copy under the name the first page will take: the run has to replace it, and the
    // content tells old from new.
    std::ofstream(folder + "VLEMLQ.C01") << "old";
    // A page left over from a longer run. The new listing does not reach page 7, so this file
    // would stay if only the pages just written were moved away.
    std::ofstream(folder + "VLEMLCQ.007") << "stale page";
    messages.clear();
    EXPECT_EQ(RunListing(false, ldEmailPages, "CLIENTES", 0, {}, {}, {}, Before(0)), 0);
    EXPECT_TRUE(messages.empty()) << messages.front();
    std::ifstream in(folder + "VLEMLQ.C01", std::ios::binary);
    const std::string copy((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_GT(copy.size(), 100u);
    EXPECT_NE(copy, "old");
    // Neither the page just written nor the leftover remains under the page names; what is left
    // are the copies.
    EXPECT_FALSE(fs::exists(folder + "VLEMLCQ.001"));
    EXPECT_FALSE(fs::exists(folder + "VLEMLCQ.007"));
}

// A job the preview keeps replaces the one kept before it (a listing
// previewed from inside the preview) only after that one is let go: its
// closing routine runs then, not never; freeing the kept job runs its own.
TEST_F(ListingJobs, AKeptPreviewJobReplacedByAnotherIsReleased) {
    if (missing) SKIP_OR_FAIL_MISSING("python3-dbf is not installed");
    if (const std::string why = NeedPrinter(); !why.empty()) SKIP_OR_FAIL_MISSING(why);
    const auto saved = ListingJobWindowHooks.Preview;
    // The hook goes back first, because its lambda refers to locals declared further down, which
    // are already destroyed when this runs. Then the kept job is freed, since its callbacks point
    // to the fixture.
    struct Restore {
        decltype(ListingJobWindowHooks.Preview) hook;
        ~Restore() {
            ListingJobWindowHooks.Preview = hook;
            FreeBackgroundListing();
        }
    } restore{saved};
    int depth = 0;
    std::vector<TInforme3*> previewed;
    ListingJobWindowHooks.Preview = [&](TInforme3& Runner, ListingJob&) {
        previewed.push_back(&Runner);
        // depth is raised before the inner run starts, so the preview of that run sees 1 and
        // returns at once; without this the previews would nest without end.
        if (depth++ == 0) EXPECT_EQ(RunListing(false, ldScreen, "CLIENTES", 0, {}, {}, {}, Before(2), After(2)), 8);
        return 8;
    };
    events.clear();
    EXPECT_EQ(RunListing(false, ldScreen, "CLIENTES", 0, {}, {}, {}, Before(1), After(1)), 8);
    EXPECT_TRUE(messages.empty()) << messages.front();
    ASSERT_EQ(previewed.size(), 2u);
    ASSERT_TRUE(LastListingJob);
    // The inner run ends first and is kept first; the outer one then takes its place, so the job
    // left at the end is the one previewed first.
    EXPECT_EQ(LastListingJob->Job.Runner.get(), previewed[0]);
    // "end 2" is there because job 2 was released when it was replaced; "end 1" is still missing
    // because job 1 is the one being kept.
    EXPECT_EQ(events, (std::vector<std::string>{"start 1", "start 2", "end 2"}));
    FreeBackgroundListing();
    EXPECT_FALSE(LastListingJob);
    EXPECT_EQ(events, (std::vector<std::string>{"start 1", "start 2", "end 2", "end 1"}));
}

// The kept listing shown again may run another listing to the screen from
// its preview: the one shown is let go only when its preview closes (never
// under it), and the new one stays kept.
TEST_F(ListingJobs, AKeptListingShownAgainOutlivesItsPreview) {
    if (missing) SKIP_OR_FAIL_MISSING("python3-dbf is not installed");
    if (const std::string why = NeedPrinter(); !why.empty()) SKIP_OR_FAIL_MISSING(why);
    const auto saved = ListingJobWindowHooks.Preview;
    struct Restore {
        decltype(ListingJobWindowHooks.Preview) hook;
        ~Restore() {
            ListingJobWindowHooks.Preview = hook;
            FreeBackgroundListing();
        }
    } restore{saved};
    // This first preview only closes again with 8, the result with which the job stays kept for
    // ShowLastListing.
    ListingJobWindowHooks.Preview = [](TInforme3&, ListingJob&) { return 8; };
    events.clear();
    ASSERT_EQ(RunListing(false, ldScreen, "CLIENTES", 0, {}, {}, {}, Before(1), After(1)), 8);
    ASSERT_TRUE(LastListingJob);
    // Only the address is noted, to recognise the runner when it is shown again; after
    // ShowLastListing the object is gone.
    TInforme3* first = LastListingJob->Job.Runner.get();
    std::vector<std::string> atOuterClose;
    TInforme3* second = nullptr;
    int depth = 0;
    ListingJobWindowHooks.Preview = [&](TInforme3& Runner, ListingJob&) {
        // The second call comes from the listing run inside the first preview; it notes its runner
        // and closes, without starting a further one.
        if (depth++ > 0) {
            second = &Runner;
            return 8;
        }
        EXPECT_EQ(&Runner, first);
        EXPECT_EQ(RunListing(false, ldScreen, "CLIENTES", 0, {}, {}, {}, Before(2), After(2)), 8);
        // A copy of the events while the outer preview is still open. "end 1" must not be in it:
        // job 1 has been replaced as the kept job, but its runner is still in use by this preview.
        atOuterClose = events;
        return 0;
    };
    ShowLastListing();
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(atOuterClose, (std::vector<std::string>{"start 1", "start 2"}));
    EXPECT_EQ(events, (std::vector<std::string>{"start 1", "start 2", "end 1"}));
    ASSERT_TRUE(LastListingJob);
    // The preview closed with 0 and its job was released, yet that must not take the newly kept
    // one with it.
    EXPECT_EQ(LastListingJob->Job.Runner.get(), second);
    FreeBackgroundListing();
    EXPECT_EQ(events, (std::vector<std::string>{"start 1", "start 2", "end 1", "end 2"}));
}

TEST_F(ListingJobs, DestinationsNotBuiltSayWhatIsMissing) {
    if (missing) SKIP_OR_FAIL_MISSING("python3-dbf is not installed");
    if (const std::string why = NeedPrinter(); !why.empty()) SKIP_OR_FAIL_MISSING(why);
    // fax and e-mail go to the correspondence composer, which a program without windows lacks
    const auto saved = ListingJobWindowHooks.ComposePages;
    // An empty hook stands for a program without a composer window.
    ListingJobWindowHooks.ComposePages = nullptr;
    messages.clear();
    EXPECT_EQ(RunListing(false, ldFaxEmail, "CLIENTES", 0, {}, {}, {}, Before(0)), ListingRunFailed);
    // Restored before the ASSERT below, which could otherwise leave the test with the hook still
    // empty.
    ListingJobWindowHooks.ComposePages = saved;
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("(the correspondence composer) is not built"), std::string::npos) << messages[0];
    // above 10 nothing runs, the callbacks still do
    events.clear();
    // The result is 0 although nothing is printed, so a caller cannot tell this from a run that
    // printed; both callbacks are still called, and in order.
    EXPECT_EQ(RunListing(false, 11, "CLIENTES", 0, {}, {}, {}, Before(0), After(0)), 0);
    EXPECT_EQ(events, (std::vector<std::string>{"start 0", "end 0"}));
}

}  // namespace
