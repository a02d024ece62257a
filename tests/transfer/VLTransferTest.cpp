// A whole payroll company through the per-company run, on both servers: the
// generator's clean company arrives without a warning and with its data mark,
// every row accounted for by the python checker; the faulted company gives
// exactly the warnings planted in it and its database is dropped. The
// generator's own tables are read back by python3-dbf, Perl's XBase and our
// engine first.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "platform/rtl/WinPath.h"
#include "platform/sql/FbServerPath.h"
#include "platform/sql/SqlConnection.h"
#include "sqldb/ZQ8BDDriver.h"
#include "sqldb/ZQ8DefsFuncions.h"
#include "tests/platform/sql/FbTestServer.h"
#include "tests/platform/sql/MyTestServer.h"
#include "tests/platform/sql/OwnTestServers.h"
#include "tests/sqldb/DriverTestServers.h"
#include "tests/transfer/vldata/VLDataGen.h"
#include "transfer/TRMAIN.h"
#include "transfer/TRResultat.h"
#include "transfer/TRTRAR.h"
#include "transfer/TRTRARF.h"
#include "xbase/DataConnections.h"
#include "xbase/ZQ1PtrCBDLL.h"

namespace {

namespace fs = std::filesystem;

std::string SourceDir() {
    const char* d = std::getenv("ZQ_TEST_DATA");
    return std::string(d ? d : "tests/data") + "/../..";
}

std::string RunCommand(const std::string& cmd, int* status = nullptr) {
    std::string out;
    FILE* p = popen((cmd + " 2>&1").c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int rc = pclose(p);
    if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

bool PythonDbfAvailable() {
    static int ok = -1;
    if (ok < 0) ok = std::system("/usr/bin/python3 -c 'import dbf' >/dev/null 2>&1") == 0;
    return ok == 1;
}

std::string TempFolder(const char* stem) {
    std::string t = std::string("/tmp/") + stem + "XXXXXX";
    std::vector<char> buf(t.begin(), t.end());
    buf.push_back('\0');
    return mkdtemp(buf.data());
}

// ---- the generator's tables through other readers ----------------------------------

class VLDataGenTables : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = TempFolder("zqvlgen");
        TVLDataOptions o;
        o.Folder = root_ + "/clean";
        o.Company = "07";
        clean_ = WriteVLDataFolder(o);
        o.Folder = root_ + "/faulted";
        o.Variant = TVLDataVariant::Faulted;
        faulted_ = WriteVLDataFolder(o);
    }
    void TearDown() override { fs::remove_all(root_); }

    // "NAME records" lines, one per table of the folder, from a reader.
    static std::map<std::string, int64_t> Counts(const std::string& out) {
        std::map<std::string, int64_t> m;
        std::istringstream in(out);
        std::string name;
        int64_t n;
        while (in >> name >> n) m[name] = n;
        return m;
    }
    static std::map<std::string, int64_t> Expected(const TVLDataSummary& s) {
        std::map<std::string, int64_t> m;
        for (const auto& [k, v] : s.Records) m[k + "07"] = v;
        return m;
    }

    std::string root_;
    TVLDataSummary clean_, faulted_;
};

TEST_F(VLDataGenTables, EveryTableTheStepsReadIsWritten) {
    for (const std::string& name : VLOldTableNames()) {
        EXPECT_TRUE(fs::exists(root_ + "/clean/" + name + "07.DBF")) << name;
        EXPECT_TRUE(fs::exists(root_ + "/clean/" + name + "07.CDX")) << name;
        EXPECT_GT(clean_.Records[name], 0) << name;
    }
    for (const char* memo : {"VLINI07.FPT", "VLCON07.FPT", "VLEMP07.FPT", "VLTRA07.FPT", "VLINT07.FPT"})
        EXPECT_TRUE(fs::exists(root_ + "/clean/" + memo)) << memo;
    EXPECT_TRUE(clean_.Warnings.empty());
}

TEST_F(VLDataGenTables, FaultedVariantPlantsEachWarningOnceExceptTheListFullNotice) {
    std::vector<int> texts;
    for (const auto& w : faulted_.Warnings) texts.push_back(w.Text);
    std::sort(texts.begin(), texts.end());
    std::vector<int> expected;
    for (int t = 20000; t <= 20016; ++t)
        if (t != 20006) expected.push_back(t);
    expected.push_back(20025);   // a number field holding no number
    EXPECT_EQ(texts, expected);
}

TEST_F(VLDataGenTables, RealisticSizesAreTheBenchmarksCompany) {
    TVLDataSizes r = TVLDataSizes::Realistic();
    EXPECT_EQ(r.Workers, 2000);
    EXPECT_EQ(r.SalaryRows, 30000);
    EXPECT_EQ(r.SettlementLines, 100000);
}

TEST_F(VLDataGenTables, PythonDbfCrosscheckReadsEveryRecordFieldAndMemo) {
    if (!PythonDbfAvailable()) SKIP_OR_FAIL_MISSING("python3-dbf missing");
    std::string script = root_ + "/read.py";
    std::ofstream(script) << "import dbf, glob, os, sys\n"
                             "for p in sorted(glob.glob(sys.argv[1] + '/*.DBF')):\n"
                             "    t = dbf.Table(p); t.open(dbf.READ_ONLY)\n"
                             "    print(os.path.basename(p)[:-4], len(t))\n"
                             "    t.close()\n"
                             "t = dbf.Table(sys.argv[1] + '/VLINI07.DBF'); t.open(dbf.READ_ONLY)\n"
                             "r = t[0]\n"
                             "print('VERDAT', repr(r.i_verdat.strip()), 'EJERCIC', r.i_ejercic,\n"
                             "      'AGENDA', repr(r.i_agenda.splitlines()[0]), 'EXTRA', r.i_xnota.strip())\n"
                             "t.close()\n"
                             "t = dbf.Table(sys.argv[1] + '/VLTRA07.DBF'); t.open(dbf.READ_ONLY)\n"
                             "print('DELETED', sum(1 for r in t if dbf.is_deleted(r)))\n"
                             "live = [r for r in t if not dbf.is_deleted(r)]\n"
                             "print('WORKER', live[0].t_numero, live[0].t_f_naci, live[0].t_f_baja, live[0].t_numcat)\n"
                             "t.close()\n";
    int rc = 0;
    std::string out = RunCommand("/usr/bin/python3 " + script + " " + root_ + "/clean", &rc);
    ASSERT_EQ(rc, 0) << out;
    std::map<std::string, int64_t> counts = Counts(out.substr(0, out.find("VERDAT")));
    EXPECT_EQ(counts, Expected(clean_));
    EXPECT_NE(out.find("VERDAT '18.E' EJERCIC 2018 AGENDA 'Agenda de la empresa' EXTRA NOTA EXTRA"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("DELETED 1"), std::string::npos) << out;
    EXPECT_NE(out.find("WORKER 1 1960-01-01 None N01"), std::string::npos) << out;
}

TEST_F(VLDataGenTables, PerlXBaseCrosscheckCountsRecordsAndReadsNumbersAndMemos) {
    if (std::system("perl -MXBase -e1 >/dev/null 2>&1") != 0) SKIP_OR_FAIL_MISSING("Perl XBase missing");
    std::string script = root_ + "/read.pl";
    std::ofstream(script)
        << "use XBase;\n"
           "my $dir = shift;\n"
           "for my $p (sort glob(\"$dir/*.DBF\")) {\n"
           "  my $t = XBase->new($p) or die XBase->errstr;\n"
           "  my ($n) = $p =~ m{([^/]+)\\.DBF$};\n"
           "  print \"$n \", $t->last_record + 1, \"\\n\";\n"
           "  $t->close;\n"
           "}\n"
           "my $t = XBase->new(\"$dir/VLSAL07.DBF\") or die;\n"
           "my (undef, $num, $var, $per, $fi) = $t->get_record(1, 'S_NUMERO', 'S_NUMVAR', 'S_PERIODO', 'S_BASECCFI');\n"
           "print \"SALARY $num $var [$per] $fi\\n\";\n"
           "$t = XBase->new(\"$dir/VLINT07.DBF\") or die;\n"
           "my (undef, $days) = $t->get_record(0, 'I_DIAS');\n"
           "print 'DAYS ', length($days), \"\\n\";\n";
    int rc = 0;
    std::string out = RunCommand("perl " + script + " " + root_ + "/faulted", &rc);
    ASSERT_EQ(rc, 0) << out;
    std::map<std::string, int64_t> counts = Counts(out.substr(0, out.find("SALARY")));
    std::map<std::string, int64_t> expected;
    for (const auto& [k, v] : faulted_.Records) expected[k + "07"] = v;
    EXPECT_EQ(counts, expected);
    // record 1 is the live twin of the deleted record 0: worker 1, period 01, amount -1
    EXPECT_NE(out.find("SALARY 1 0 [01] -1"), std::string::npos) << out;
    EXPECT_NE(out.find("DAYS 367"), std::string::npos) << out;
}

// Our engine opens every table with its tag and walks it in key order.
TEST_F(VLDataGenTables, OurEngineWalksEveryTableThroughItsTag) {
    TZQ1PtrCBDLL b(false);
    CbContext* c = b.code4initP();
    ASSERT_NE(c, nullptr);
    b.code4errOff(c, 1);
    b.code4collatingSequence(c, 1001);
    for (const std::string& name : VLOldTableNames()) {
        std::string path = root_ + "/clean/" + name + "07.DBF";
        CbTable* d = b.d4open(c, path.c_str());
        ASSERT_NE(d, nullptr) << name;
        CbTagH* tag = b.d4tag(d, "TAG1");
        ASSERT_NE(tag, nullptr) << name;
        b.d4tagSelectP(d, tag);
        int64_t n = 0;
        for (int rc = b.d4top(d); rc == 0 && !b.d4eof(d); rc = b.d4skip(d, 1)) ++n;
        EXPECT_EQ(n, clean_.Records[name]) << name;
        b.d4close(d);
    }
    b.code4initUndo(c);
}

// ---- whole companies on both servers ----------------------------------------------------

using namespace drivertest;

// Firebird databases of these tests under drive W; MariaDB ones with the
// prefix ZQY; exercise 2018 and two company numbers per process.
constexpr const char* kFbDrive = "W";

std::string ConnectionText(int code) {
    if (code == 0)
        return FbDriverConnectionText();
    return MyDriverConnectionText("ZQY");
}

std::string Drive(int code) { return code == 0 ? kFbDrive : "C"; }

// A quiet window that lets a test act between the steps' batches.
class HookedWindow : public TTRTRARQuietWindow {
public:
    std::function<void()> OnMessages;
    void ProcessMessages() override {
        if (OnMessages) OnMessages();
    }
};

// Every older file of a folder with its bytes.
std::map<std::string, std::string> FolderBytes(const std::string& folder) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) {
        std::ifstream f(e.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << f.rdbuf();
        out[e.path().filename().string()] = bytes.str();
    }
    return out;
}

class VLTransfer : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        if (!PythonDbfAvailable()) SKIP_OR_FAIL_MISSING("python3-dbf missing");
        if (!EngineReady(GetParam().Code)) SKIP_OR_FAIL_MISSING(std::string("no ") + GetParam().Name + " test server");
        code_ = GetParam().Code;
        InitZQ7GLOB();
        root_ = TempFolder("zqvltr");
        fs::create_directories(root_ + "/E/DATOS");
        SetDriveFolder('E', root_ + "/E");
        // The data root's common data moved with an earlier company.
        ZQ7GLOB->DataRoot = "E:\\";
        for (const char* t : {"VLUSUARIOS", "VLACCESOS", "VLMACROS", "VLCORRESPGES", "VLCONFIG", "VLDOCUMENTOS",
                              "CODPOST", "TEXTOS"})
            std::ofstream(root_ + "/E/" + t + ".ZQ8");
        ZQ7GLOB->HostProgramCode = "VL";
        ZQ7GLOB->Idioma->LoadLanguage("TR", false, 1);
        ZQ7GLOB->SetProgramCode("VL");
        ZQ7GLOB->TablePrefix = "VL";
        OpenDataConnections();
        InstallPayrollHooks();
        if (code_ == 0) fs::create_directories(FbEnv("ZQ_FB_DIR") + "/" + kFbDrive + "/ZQROW/DATOS/DUP");
        driver_ = CreateZQ8Driver(static_cast<uint8_t>(code_));
        text_ = ConnectionText(code_);
        clean_ = std::to_string(1000 + (getpid() % 4000) * 2);
        faulted_ = std::to_string(1001 + (getpid() % 4000) * 2);
        Drop(clean_);
        Drop(faulted_);
        TransferWarnings = std::make_unique<TStringList>();
        TransferWarningCount = 0;
    }
    void TearDown() override {
        if (!driver_) return;
        run_.reset();
        Drop(clean_);
        Drop(faulted_);
        driver_.reset();
        TransferWarnings.reset();
        FreeDataConnections();
        SetDriveFolder('E', "");
        fs::remove_all(root_);
        InitZQ7GLOB();
    }

    void Drop(const std::string& company) {
        driver_->DropCompanyDatabase(text_, "VL", "2018", company, Drive(code_));
    }
    TVLDataSummary Generate(const std::string& company, TVLDataVariant variant) {
        TVLDataOptions o;
        o.Folder = root_ + "/E/DATOS";
        o.Company = company;
        o.Variant = variant;
        return WriteVLDataFolder(o);
    }
    // The per-company run of the transfer window, without a screen.
    bool Transfer(const std::string& company) {
        if (!ProcedureTransferCallback) return false;
        run_ = std::make_unique<TTRTRARF>(window_);
        run_->ProductCode = "VL";
        run_->TablePrefix = "VL";
        run_->ProgramCode = "VL";
        run_->DataFolder = "E:\\DATOS\\";
        run_->Driver = driver_.get();
        run_->ConnectionText = text_;
        run_->DriveLetter = Drive(code_);
        return run_->TransferCompany("VL", "VL", "E:\\DATOS\\", company);
    }
    bool Connect(const std::string& company, TSqlConnection& c) {
        driver_->ConnectCompanyDatabase(text_, "VL", "2018", company, Drive(code_), c);
        return c.Connected();
    }
    std::string Scalar(TSqlConnection& c, const std::string& sql) {
        TSqlQuery q(c);
        q.SQL = sql;
        q.Open();
        return q.Eof() ? "<none>" : q.Field(0).AsString();
    }
    // The database as the command-line clients name it.
    std::string ClientDatabase(TSqlConnection& c) {
        std::string db = c.Params.Values("Database");
        return code_ == 0 ? FbServerPath(db, FbEnv("ZQ_FB_DIR")) : db;
    }
    // Language text n with its placeholders filled in order.
    static std::string WarningText(int n, const std::vector<std::string>& args) {
        std::string t = ZQ7GLOB->Idioma->Text(n), out;
        size_t a = 0;
        for (size_t i = 0; i < t.size(); ++i) {
            if (t[i] == '%' && i + 1 < t.size() && (t[i + 1] == 's' || t[i + 1] == 'd')) {
                out += a < args.size() ? args[a++] : std::string();
                ++i;
            } else {
                out += t[i];
            }
        }
        return out;
    }
    std::string Missing() const {
        return ProcedureTransferCallback ? std::string() : "the payroll driver is not installed by InstallPayrollHooks";
    }

    int code_ = 0;
    std::string text_;   // the server's connection text: the shared test server unless a test says
    std::string root_, clean_, faulted_;
    std::unique_ptr<tZQ8BD_Driver> driver_;
    // Ends, from the server's side, every other attachment to the company's database.
    void CutCompanyConnections(const std::string& company) {
        TSqlConnection admin;
        ASSERT_TRUE(Connect(company, admin));
        if (code_ == 0) {
            admin.ExecSQL("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND "
                          "MON$SYSTEM_FLAG = 0");
        } else {
            std::vector<std::string> ids;
            TSqlQuery q(admin);
            q.SQL = "SELECT ID FROM information_schema.PROCESSLIST WHERE DB = DATABASE() AND ID <> CONNECTION_ID()";
            q.Open();
            for (; !q.Eof(); q.Next()) ids.push_back(q.Field(0).AsString());
            q.Close();
            for (const auto& id : ids) admin.ExecSQL("KILL CONNECTION " + id);
        }
        admin.Close();
    }

    HookedWindow window_;
    std::unique_ptr<TTRTRARF> run_;
};

// Fault injection: the server ends the company's connection in the middle of
// its steps. The company fails, its database is dropped, and the older files
// are byte for byte what they were.
TEST_P(VLTransfer, ConnectionEndedByTheServerMidCompanyFailsItAndLeavesTheOlderFiles) {
    if (!Missing().empty()) SKIP_OR_FAIL_MISSING(Missing());
    Generate(clean_, TVLDataVariant::Clean);
    const auto before = FolderBytes(root_ + "/E/DATOS");
    int looks = 0;
    bool cut = false;
    window_.OnMessages = [&] {
        if (++looks == 6 && !cut) {
            cut = true;
            CutCompanyConnections(clean_);
        }
    };
    EXPECT_FALSE(Transfer(clean_));
    window_.OnMessages = nullptr;
    EXPECT_TRUE(cut) << "the run ended before the cut";
    EXPECT_NE(run_->LastError, "");
    EXPECT_TRUE(run_->DatabaseDropped);
    TSqlConnection c;
    EXPECT_FALSE(Connect(clean_, c));
    EXPECT_TRUE(FolderBytes(root_ + "/E/DATOS") == before) << "an older file changed";
}

// Fault injection: the whole server ends (SIGKILL) in the middle of a company.
// A private server pair started for this test takes the blow. The company
// fails with the step's error and names its database left on the server,
// nothing is listed as moved, the older files are byte for byte what they
// were, and the run goes on: the next company moves on the shared server.
TEST_P(VLTransfer, WholeServerStoppedMidCompanyFailsItAndLeavesTheOlderFiles) {
    if (!Missing().empty()) SKIP_OR_FAIL_MISSING(Missing());
    owntest::OwnServers own;
    std::string error;
    if (!own.Start(error, code_ == 0 ? "firebird" : "mariadb")) SKIP_OR_FAIL_MISSING("private servers did not start: " + error);
    // the shared server's text and folder come back however the test ends
    struct Restore {
        std::string& text;
        std::string shared;
        std::string folder = FbEnv("ZQ_FB_DIR");
        ~Restore() {
            text = shared;
            setenv("ZQ_FB_DIR", folder.c_str(), 1);
        }
    } restore{text_, text_};
    if (code_ == 0) {
        // the private server's own folder holds its databases: the client names
        // their paths, and the server's function module drops them, there
        setenv("ZQ_FB_DIR", own.Value("ZQ_FB_DIR").c_str(), 1);
        fs::create_directories(own.Value("ZQ_FB_DIR") + "/" + kFbDrive + "/ZQROW/DATOS/DUP");
    }
    auto ownText = [&] {
        return code_ == 0 ? own.Value("ZQ_FB_HOST") + "/" + own.Value("ZQ_FB_PORT") + "\x01" + own.Value("ZQ_FB_USER") +
                                "\x01" + ZQ8Funcions::ScrambleText(own.Value("ZQ_FB_PASSWORD"))
                          : "ZQS#" + own.Value("ZQ_MY_HOST") + ":" + own.Value("ZQ_MY_PORT") + "\x01" +
                                own.Value("ZQ_MY_USER") + "\x01" + ZQ8Funcions::ScrambleText(own.Value("ZQ_MY_PASSWORD"));
    };
    text_ = ownText();
    Generate(clean_, TVLDataVariant::Clean);
    const auto before = FolderBytes(root_ + "/E/DATOS");
    int looks = 0;
    bool killed = false;
    window_.OnMessages = [&] {
        if (++looks == 6 && !killed) killed = code_ == 0 ? own.KillFirebird() : own.KillMariaDB();
    };
    EXPECT_FALSE(Transfer(clean_));
    window_.OnMessages = nullptr;
    EXPECT_TRUE(killed) << "the run ended before the server was stopped";
    const std::string location = driver_->CompanyDatabaseLocation(text_, "VL", "2018", clean_, Drive(code_));
    EXPECT_EQ(run_->LastError.rfind("Error ", 0), 0u) << run_->LastError;
    // In the user's language, naming the database, never called dropped, and
    // in the one box the single company shows.
    const std::string note = "La base de datos " + location + " no se ha podido borrar y sigue en el servidor";
    EXPECT_NE(run_->LastError.find(note), std::string::npos) << run_->LastError;
    EXPECT_FALSE(run_->DatabaseDropped);
    EXPECT_NE(window_.Messages.GetText().find(note), std::string::npos) << window_.Messages.GetText();
    EXPECT_EQ(run_->Moved.Count(), 0);
    EXPECT_TRUE(FolderBytes(root_ + "/E/DATOS") == before) << "an older file changed";

    // The server back, the next run finds the database the broken run left:
    // it says so, keeps it on No, and on Yes drops it and moves the company.
    ASSERT_TRUE(own.Start(error, code_ == 0 ? "firebird" : "mariadb")) << error;
    text_ = ownText();
    window_.YesAnswer = false;
    window_.Questions.Clear();
    EXPECT_FALSE(Transfer(clean_));
    ASSERT_EQ(window_.Questions.Count(), 1) << run_->LastError;
    EXPECT_NE(window_.Questions[0].find(location), std::string::npos) << window_.Questions[0];
    EXPECT_NE(run_->LastError.find("traspaso interrumpido"), std::string::npos) << run_->LastError;
    window_.YesAnswer = true;
    EXPECT_TRUE(Transfer(clean_)) << run_->LastError;
    EXPECT_EQ(window_.Questions.Count(), 2);
    window_.YesAnswer = false;

    text_ = restore.shared;
    setenv("ZQ_FB_DIR", restore.folder.c_str(), 1);
    Generate(faulted_, TVLDataVariant::Clean);
    EXPECT_TRUE(Transfer(faulted_)) << run_->LastError;
}

TEST_P(VLTransfer, CleanCompanyMovesWithoutWarningsAndGetsItsDataMark) {
    if (!Missing().empty()) SKIP_OR_FAIL_MISSING(Missing());
    Generate(clean_, TVLDataVariant::Clean);
    EXPECT_TRUE(Transfer(clean_)) << run_->LastError << "\n" << TransferWarnings->GetText();
    EXPECT_EQ(run_->LastError, "");
    EXPECT_EQ(TransferWarningCount, 0) << TransferWarnings->GetText();
    EXPECT_FALSE(run_->DatabaseDropped);
    TSqlConnection c;
    ASSERT_TRUE(Connect(clean_, c));
    EXPECT_EQ(Scalar(c, "SELECT I_VERDAT FROM VLINI"), "18.E000");
    EXPECT_EQ(Scalar(c, "SELECT COUNT(*) FROM VLOCU"), "7");
    EXPECT_EQ(Scalar(c, "SELECT COUNT(*) FROM VLCOT"), "1");
}

TEST_P(VLTransfer, CleanCompanyCrosscheckEveryRowAccountedForByThePythonChecker) {
    if (!Missing().empty()) SKIP_OR_FAIL_MISSING(Missing());
    Generate(clean_, TVLDataVariant::Clean);
    ASSERT_TRUE(Transfer(clean_)) << run_->LastError << "\n" << TransferWarnings->GetText();
    TSqlConnection c;
    ASSERT_TRUE(Connect(clean_, c));
    int rc = -1;
    std::string out = RunCommand("/usr/bin/python3 " + SourceDir() + "/tests/transfer/vl_check.py --folder " + root_ +
                              "/E/DATOS --company " + clean_ + " --engine " + (code_ == 0 ? "fb" : "my") +
                              " --database '" + ClientDatabase(c) + "'",
                          &rc);
    EXPECT_EQ(rc, 0) << out;
    // Older fields without a column are named, never passed over in silence.
    EXPECT_NE(out.find("VLINI: older field I_LOC_IMP -> I_LOCALID left out by design"), std::string::npos) << out;
}

// A company whose older tables python3-dbf wrote from the older layouts alone
// (accented texts filling their fields, blank and far dates, numbers at full
// width and negative, large memos, logical fields holding T, F, Y, ? and
// blank, the user's extra fields) moves without a warning, and the checker
// accounts for every older field on both servers.
TEST_P(VLTransfer, OlderLayoutsWrittenByPythonMoveWholeCrosscheck) {
    if (!Missing().empty()) SKIP_OR_FAIL_MISSING(Missing());
    int rc = -1;
    std::string out = RunCommand("/usr/bin/python3 " + SourceDir() + "/tests/transfer/vl_older_tables.py " + root_ +
                                     "/E/DATOS " + clean_,
                                 &rc);
    ASSERT_EQ(rc, 0) << out;
    const auto before = FolderBytes(root_ + "/E/DATOS");
    ASSERT_TRUE(Transfer(clean_)) << run_->LastError << "\n" << TransferWarnings->GetText();
    EXPECT_EQ(TransferWarningCount, 0) << TransferWarnings->GetText();
    EXPECT_TRUE(FolderBytes(root_ + "/E/DATOS") == before) << "an older file changed";
    TSqlConnection c;
    ASSERT_TRUE(Connect(clean_, c));
    EXPECT_EQ(Scalar(c, "SELECT I_VERDAT FROM VLINI"), "18.E000");
    // logical fields keep their stored letter; a blank one is empty text, not NULL
    std::string letters;
    for (const char* col : {"I_BLOQ_0", "I_BLOQ_1", "I_BLOQ_2", "I_BLOQ_3", "I_BLOQ_4", "I_BLOQ_A"})
        letters += Scalar(c, std::string("SELECT COALESCE(") + col + ", 'NULL') FROM VLINI") + "|";
    EXPECT_EQ(letters, "T|F||?|Y|T|");
    EXPECT_EQ(Scalar(c, "SELECT COUNT(*) FROM VLEMP WHERE E_XACTIVO = ''"), "1");
    out = RunCommand("/usr/bin/python3 " + SourceDir() + "/tests/transfer/vl_check.py --folder " + root_ +
                         "/E/DATOS --company " + clean_ + " --engine " + (code_ == 0 ? "fb" : "my") + " --database '" +
                         ClientDatabase(c) + "'",
                     &rc);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("VLINI: older field I_LOC_IMP -> I_LOCALID left out by design"), std::string::npos) << out;
}

// The same older layouts with a record behind each warning of the payroll
// steps: exactly the warnings the writer planted, and no database kept.
TEST_P(VLTransfer, OlderLayoutsWrittenByPythonWithFaultsGiveExactlyThePlantedWarnings) {
    if (!Missing().empty()) SKIP_OR_FAIL_MISSING(Missing());
    int rc = -1;
    std::string out = RunCommand("/usr/bin/python3 " + SourceDir() + "/tests/transfer/vl_older_tables.py " + root_ +
                                     "/E/DATOS " + faulted_ + " --faulted",
                                 &rc);
    ASSERT_EQ(rc, 0) << out;
    std::vector<std::string> expected, found;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("WARN ", 0) != 0) continue;
        std::vector<std::string> args{faulted_};
        std::istringstream fields(line.substr(5));
        std::string text;
        std::getline(fields, text, '\t');
        for (std::string a; std::getline(fields, a, '\t');) args.push_back(a);
        expected.push_back(WarningText(std::stoi(text), args));
    }
    ASSERT_EQ(expected.size(), 16u) << out;
    EXPECT_FALSE(Transfer(faulted_));
    EXPECT_EQ(run_->LastError, "");
    EXPECT_TRUE(run_->DatabaseDropped);
    EXPECT_EQ(TransferWarningCount, 16) << TransferWarnings->GetText();
    for (int i = 0; i < TransferWarnings->Count(); ++i) found.push_back((*TransferWarnings)[i]);
    std::sort(expected.begin(), expected.end());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, expected);
}

// Numeric fields whose bytes are no number (a comma and a point, asterisks, a
// letter for a digit) never move as an empty value or 0 in silence: each is a
// warning naming the table, the record and the field, and no database is kept.
TEST_P(VLTransfer, DamagedNumbersAreWarningsNamingTableRecordAndField) {
    if (!Missing().empty()) SKIP_OR_FAIL_MISSING(Missing());
    int rc = -1;
    std::string out = RunCommand("/usr/bin/python3 " + SourceDir() + "/tests/transfer/vl_older_tables.py " + root_ +
                                     "/E/DATOS " + clean_ + " --damaged-numbers",
                                 &rc);
    ASSERT_EQ(rc, 0) << out;
    std::vector<std::string> expected, found;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("DAMAGED ", 0) != 0) continue;
        std::istringstream fields(line.substr(8));
        std::string table, record, field, bytes;
        std::getline(fields, table, '\t');
        std::getline(fields, record, '\t');
        std::getline(fields, field, '\t');
        std::getline(fields, bytes, '\t');
        expected.push_back(WarningText(20025, {clean_, field, record, table + ".DBF", bytes}));
    }
    ASSERT_EQ(expected.size(), 5u) << out;
    EXPECT_FALSE(Transfer(clean_));
    EXPECT_EQ(run_->LastError, "");
    EXPECT_TRUE(run_->DatabaseDropped);
    EXPECT_EQ(TransferWarningCount, 5) << TransferWarnings->GetText();
    for (int i = 0; i < TransferWarnings->Count(); ++i) found.push_back((*TransferWarnings)[i]);
    std::sort(expected.begin(), expected.end());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, expected);
}

TEST_P(VLTransfer, FaultedCompanyGivesExactlyThePlantedWarningsAndIsDropped) {
    if (!Missing().empty()) SKIP_OR_FAIL_MISSING(Missing());
    TVLDataSummary s = Generate(faulted_, TVLDataVariant::Faulted);
    EXPECT_FALSE(Transfer(faulted_));
    EXPECT_EQ(run_->LastError, "");
    EXPECT_TRUE(run_->DatabaseDropped);
    TSqlConnection c;
    EXPECT_FALSE(Connect(faulted_, c));
    EXPECT_EQ(TransferWarningCount, static_cast<int>(s.Warnings.size()));
    std::vector<std::string> expected, found;
    for (const TVLPlantedWarning& w : s.Warnings) {
        std::vector<std::string> args{faulted_};
        args.insert(args.end(), w.Args.begin(), w.Args.end());
        expected.push_back(WarningText(w.Text, args));
    }
    for (int i = 0; i < TransferWarnings->Count(); ++i) found.push_back((*TransferWarnings)[i]);
    std::sort(expected.begin(), expected.end());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, expected);
}

// Data of another data version fails the company before any table moves:
// text 19050 for an older version, 19051 for a newer one, and no database kept.
TEST_P(VLTransfer, OtherDataVersionFailsTheCompanyAndDropsItsDatabase) {
    if (!Missing().empty()) SKIP_OR_FAIL_MISSING(Missing());
    for (auto [version, text] : {std::pair<const char*, int>{"18.D", 19050}, {"18.F", 19051}}) {
        SCOPED_TRACE(version);
        TVLDataOptions o;
        o.Folder = root_ + "/E/DATOS";
        o.Company = clean_;
        o.DataVersion = version;
        WriteVLDataFolder(o);
        window_.Messages.Clear();
        EXPECT_FALSE(Transfer(clean_));
        EXPECT_NE(run_->LastError, "");
        EXPECT_NE(window_.Messages.GetText().find(ZQ7GLOB->Idioma->Text(text)), std::string::npos)
            << window_.Messages.GetText();
        TSqlConnection c;
        EXPECT_FALSE(Connect(clean_, c));
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, VLTransfer, ::testing::Values(Engine{0, "Firebird"}, Engine{1, "MariaDB"}),
                         [](const ::testing::TestParamInfo<Engine>& i) { return std::string(i.param.Name); });

}  // namespace
