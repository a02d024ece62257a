// A person at `zqwin ZQ7FIMTH`: a listing of the company's library printed
// several times as background jobs to the private CUPS PDF printer while the
// print jobs window lists them; a waiting job removed with Down and Delete;
// no reachable printer answered with a message. Real key events on a private
// X server (tests/run_on_xvfb.sh); the PDFs read back by pdftotext.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "tests/TestDirs.h"
#include "tests/RunCommand.h"
#include "tests/SampleCompany.h"
#include "tests/ZqwinSession.h"
#include "tests/platform/sql/TestServers.h"

namespace {

namespace fs = std::filesystem;

std::string DataDir() {
    const char* d = std::getenv("ZQ_TEST_DATA");
    return std::string(d ? d : ZQ_TEST_DATA_DEFAULT);
}

// The program's listing library (zqwin runs as a hosted program, which reads
// its listings from there), written by python3-dbf from the description
// of its records (name, definition compressed by zlib, bytes 26 and 236
// escaped).
const char* kWriter = R"PY(
import dbf, zlib, sys
def esc(b):
    out = bytearray()
    for c in b:
        if c == 26: out += b'\xec\x01'
        elif c == 236: out += b'\xec\x02'
        else: out.append(c)
    return bytes(out)
t = dbf.Table(sys.argv[2] + '/' + sys.argv[3], 'NOMBRE C(10); INFORME M', dbf_type='fp', codepage='cp437')
t.open(dbf.READ_WRITE)
t.append(('CLIENTES', esc(zlib.compress(open(sys.argv[1], 'rb').read())).decode('cp437')))
t.close()
)PY";

class ZqwinPrintJobs : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/zqwin-jobsXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        fs::create_directories(root_ + "/C/KORVO/DATOS");
        fs::create_directories(root_ + "/G/KORVO");
        int st = -1;
        ASSERT_TRUE(MakeSampleCompany(root_ + "/G/KORVO", "01"));
        RunCmd("/usr/bin/python3 -c 'import dbf' 2>&1", &st);
        if (st != 0) {
            missing_ = "python3-dbf is not installed";
            return;
        }
        std::ofstream(root_ + "/w.py") << kWriter;
        const std::string out = RunCmd("/usr/bin/python3 " + root_ + "/w.py " + DataDir() + "/listing/RUNNER.IFR '" +
                                           root_ + "/C/KORVO' VLLRM.DBF 2>&1",
                                       &st);
        ASSERT_EQ(st, 0) << out;
        // The users X and Z, in an older users table the start upgrades; the
        // listing prints the user's letter, which tells this test's pages apart.
        // A ready drive G holds the data root, so the users table too.
        std::ofstream(root_ + "/u.py") << "import dbf\n"
            "t=dbf.Table('" << root_ << "/G/KORVO/VELMORA.DBF', 'U_CODIGO C(1); U_NOMBRE C(30); U_CLAVE C(10); "
            "U_FECHA D; U_CAM_FE C(1); U_ICONOS C(18); U_CACOL_TX C(8); U_EMPRESA C(4); U_SUBDAT C(60); "
            "U_IDPROG N(1,0); U_IDLIS N(1,0); U_FMTRECR C(21); U_FMTCHEQ C(21); U_VERSION N(1,0); U_MIO C(5)', "
            "dbf_type='db3', codepage='cp1252')\n"
            "t.open(dbf.READ_WRITE)\n"
            "t.append({'u_codigo': 'X', 'u_nombre': 'Supervisor', 'u_empresa': '01'})\n"
            "t.append({'u_codigo': 'Z', 'u_nombre': 'Zoe', 'u_empresa': '01'})\n"
            "t.close()\n";
        const std::string users = RunCmd("/usr/bin/python3 " + root_ + "/u.py 2>&1", &st);
        ASSERT_EQ(st, 0) << users;
        // the listing reads G:\KORVO\CLIENTES.DBF
        fs::copy_file(DataDir() + "/listingrun/CLIENTES.DBF", root_ + "/G/KORVO/CLIENTES.DBF");
        if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) missing_ = "pdftotext is not installed";
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    std::string NeedPrinter() {
        if (!missing_.empty()) return missing_;
        if (!EnsureTestServers("CUPS_SERVER", "cups") || TestEnv("ZQ_PDF_OUT").empty())
            return "the project's CUPS server is not running (scripts/servers.sh start cups)";
        return "";
    }
    // The PDFs of the printer that are not in Before and hold this test's
    // listing (user letter Z), once Count of them are complete.
    std::vector<std::string> NewListings(const std::set<std::string>& Before, size_t Count, int TimeoutMs) {
        std::vector<std::string> found;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
        std::set<std::string> seen;
        do {
            std::error_code ec;
            for (const auto& e : fs::directory_iterator(TestEnv("ZQ_PDF_OUT"), ec)) {
                const std::string p = e.path().string();
                if (Before.count(p) || seen.count(p) || e.path().extension() != ".pdf") continue;
                auto size = fs::file_size(e.path(), ec);
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
                if (ec || size == 0 || size != fs::file_size(e.path(), ec)) continue;
                int st = -1;
                const std::string text = RunCmd("pdftotext -layout '" + p + "' - 2>/dev/null", &st);
                if (text.find("ANA Z") == std::string::npos) continue;
                seen.insert(p);
                found.push_back(text);
            }
            if (found.size() >= Count) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        } while (std::chrono::steady_clock::now() < end);
        return found;
    }
    std::set<std::string> PdfsNow() {
        std::set<std::string> s;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(TestEnv("ZQ_PDF_OUT"), ec)) s.insert(e.path().string());
        return s;
    }
    void RemoveNew(const std::set<std::string>& Before) {
        for (const std::string& p : PdfsNow())
            if (!Before.count(p)) {
                int st = -1;
                if (RunCmd("pdftotext '" + p + "' - 2>/dev/null", &st).find("ANA Z") != std::string::npos) fs::remove(p);
            }
    }
    std::vector<std::string> Env() { return {"ZQ_DRIVES=" + root_}; }
    // True once the program's error output holds Text.
    static bool WaitOutput(const TZqwinSession& Session, const std::string& Text, int TimeoutMs = 60000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
        while (Session.ErrorOutput().find(Text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return true;
    }
    std::string root_, missing_;
};

TEST_F(ZqwinPrintJobs, ThreePrintsInARowGiveThreeCompletePdfsCrosscheck) {
    if (const std::string why = NeedPrinter(); !why.empty()) SKIP_OR_FAIL_MISSING(why);
    const std::set<std::string> before = PdfsNow();
    TZqwinSession zqwin({"-uZ", "ZQ7FIMTH", "CLIENTES", "3"}, Env());
    ASSERT_TRUE(zqwin.Started());
    ASSERT_NE(zqwin.WaitWindow("^ Listados en Curso$"), "") << zqwin.ErrorOutput();
    const std::vector<std::string> texts = NewListings(before, 3, 60000);
    ASSERT_EQ(texts.size(), 3u) << zqwin.ErrorOutput();
    for (const std::string& t : texts) {
        EXPECT_NE(t.find("LISTADO DE CLIENTES"), std::string::npos) << t;
        EXPECT_NE(t.find("GLORIA Z"), std::string::npos) << t;
        EXPECT_NE(t.find("FIN DEL LISTADO"), std::string::npos) << t;
    }
    // Enter closes the window; nothing is left to print, so the program ends
    zqwin.Key("Return");
    EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
    RemoveNew(before);
}

// The first job is held (it waits for a file this test writes), so the other
// two wait in the queue while the keys arrive; zqwin says on its error output
// how many jobs are left at each change of the queue.
TEST_F(ZqwinPrintJobs, DownAndDeleteRemoveAWaitingJobThatNeverPrintsCrosscheck) {
    if (const std::string why = NeedPrinter(); !why.empty()) SKIP_OR_FAIL_MISSING(why);
    const std::set<std::string> before = PdfsNow();
    const std::string hold = root_ + "/hold";
    TZqwinSession zqwin({"-uZ", "ZQ7FIMTH", "CLIENTES", "3", hold}, Env());
    ASSERT_NE(zqwin.WaitWindow("^ Listados en Curso$"), "") << zqwin.ErrorOutput();
    ASSERT_TRUE(WaitOutput(zqwin, "zqwin: 3 print jobs\n")) << zqwin.ErrorOutput();
    // row 1 is the running job: Delete there does nothing; row 3 waits
    zqwin.Key("Delete Down Down Delete");
    ASSERT_TRUE(WaitOutput(zqwin, "zqwin: 3 print jobs\nzqwin: 2 print jobs\n")) << zqwin.ErrorOutput();
    std::ofstream(hold) << "go\n";
    const std::vector<std::string> texts = NewListings(before, 2, 120000);
    ASSERT_EQ(texts.size(), 2u) << zqwin.ErrorOutput();
    for (const std::string& t : texts) EXPECT_NE(t.find("FIN DEL LISTADO"), std::string::npos);
    // the queue is empty: Enter closes and the program ends; the removed job never comes
    ASSERT_TRUE(WaitOutput(zqwin, "zqwin: 0 print jobs\n")) << zqwin.ErrorOutput();
    const std::string queue = zqwin.ErrorOutput();
    EXPECT_EQ(queue.find("zqwin: 3 print jobs\nzqwin: 2 print jobs\nzqwin: 1 print jobs\nzqwin: 0 print jobs\n"),
              queue.find("zqwin: 3 print jobs\n"))
        << queue;
    zqwin.Key("Return");
    EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
    EXPECT_EQ(NewListings(before, 3, 8000).size(), 2u);
    RemoveNew(before);
}

TEST_F(ZqwinPrintJobs, NoReachablePrinterGivesAMessageNotASilentNothing) {
    if (!missing_.empty()) SKIP_OR_FAIL_MISSING(missing_);
    // a print server that is not there
    std::vector<std::string> env = Env();
    env.push_back("CUPS_SERVER=127.0.0.1:9");
    // (the session's value takes the place of the test's own server)
    TZqwinSession zqwin({"-uZ", "ZQ7FIMTH", "CLIENTES", "1"}, env);
    ASSERT_NE(zqwin.WaitWindow("^Listados en Curso$"), "") << "no message; " << zqwin.ErrorOutput();
    // the message box takes keys once it has settled
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    zqwin.Key("Return");
    // then the jobs window, empty
    ASSERT_NE(zqwin.WaitWindow("^ Listados en Curso$"), "") << zqwin.ErrorOutput();
    zqwin.Key("Return");
    EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
}

}  // namespace
