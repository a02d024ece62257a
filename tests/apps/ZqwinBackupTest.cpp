// A person at zqwin's backup window with real keys: company 01 (made by
// mkvldata) backed up onto the removable drive E: that the last-backup
// settings file names, the set read back by a reader written here from the
// set layout (header lines, one zlib stream over the joined volumes, cut by
// the header's sizes), then a table changed and the set restored from E:.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "tests/RunCommand.h"
#include "tests/apps/ZqwinSaid.h"
#include "tests/ZqwinSession.h"
#include "tests/SampleCompany.h"
#include "tests/platform/sql/TestServers.h"

namespace fs = std::filesystem;

namespace {

// The independent reader: prints "NAME SIZE SHA256" for every file of the
// set, from its header, its volumes and its end marker.
const char* const kSetReader = R"PY(
import sys, os, zlib, hashlib
folder, name = sys.argv[1], sys.argv[2]
header = open(os.path.join(folder, name + '.DIR'), 'rb').read().split(b'\0')[0].decode('cp1252')
lines = header.split('\r\n')
files = []
listing = False
for line in lines:
    if listing and line.strip():
        parts = line.split()
        files.append((parts[0], int(parts[1])))
    if line.strip().upper() == 'FICHEROS':
        listing = True
# A backup ends with its marker; a duplicate is one header and one volume.
if len(sys.argv) < 4:
    assert os.path.exists(os.path.join(folder, name + '.FIN')), 'no end marker'
volumes = sorted(f for f in os.listdir(folder) if f.startswith(name + '.') and f[len(name)+1:] not in ('DIR', 'FIN'))
data = b''.join(open(os.path.join(folder, v), 'rb').read() for v in volumes)
plain = zlib.decompress(data)
at = 0
for n, size in files:
    chunk = plain[at:at+size]
    assert len(chunk) == size, n
    at += size
    print(n, size, hashlib.sha256(chunk).hexdigest())
assert at == len(plain), 'bytes after the last file'
)PY";

class ZqwinBackup : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("/usr/bin/python3 -c 'import dbf' >/dev/null 2>&1") != 0)
            SKIP_OR_FAIL_MISSING("python3-dbf is not installed");
        char tmpl[] = "/tmp/zqwbkXXXXXX";
        root_ = mkdtemp(tmpl);
        data_ = root_ + "/C/KORVO/DATOS";
        fs::create_directories(data_);
        fs::create_directories(root_ + "/E");
        std::ofstream(root_ + "/E/.zq-drive-type") << "removable\n";
        ASSERT_TRUE(MakeSampleCompany(data_, "01"));
        int st = 0;
        std::ofstream(root_ + "/u.py") << "import dbf\n"
            "t=dbf.Table('" << root_ << "/C/KORVO/VELMORA.DBF', 'U_CODIGO C(1); U_NOMBRE C(30); U_CLAVE C(10); "
            "U_FECHA D; U_CAM_FE C(1); U_EMPRESA C(4); U_SUBDAT C(60); U_VERSION N(1,0)', "
            "dbf_type='db3', codepage='cp1252')\n"
            "t.open(dbf.READ_WRITE)\n"
            "t.append({'u_codigo': 'X', 'u_nombre': 'Supervisor', 'u_empresa': '01', 'u_subdat': '\\\\KORVO\\\\DATOS\\\\'})\n"
            "t.close()\n";
        const std::string out = RunCmd("/usr/bin/python3 " + root_ + "/u.py 2>&1", &st);
        ASSERT_EQ(st, 0) << out;
        // The last backup of user X: this program's open company, its data
        // files, onto E:, the disk emptied first.
        std::ofstream(root_ + "/C/KORVO/ZQ7_CSCX.TXT", std::ios::binary) << "Ver 1.0\r\n" "010000E1\r\n00";
        std::ofstream(root_ + "/reader.py") << kSetReader;
        env_ = {"ZQ_DRIVES=" + root_, "TMPDIR=" + root_, "XDG_DATA_HOME=" + root_ + "/home"};
    }
    void TearDown() override {
        std::error_code ec;
        if (!root_.empty()) fs::remove_all(root_, ec);
    }
    // SHA-256 of every data file of company 01 (tables and memos).
    std::map<std::string, std::string> CompanyData() const {
        std::map<std::string, std::string> out;
        for (const auto& e : fs::directory_iterator(data_)) {
            const std::string name = e.path().filename().string();
            const std::string ext = e.path().extension().string();
            if (name.size() != 11 || name.substr(5, 2) != "01" || (ext != ".DBF" && ext != ".FPT")) continue;
            int st = 0;
            out[name] = RunCmd("sha256sum '" + e.path().string() + "' | cut -c1-64", &st);
        }
        return out;
    }
    // A record rewritten and one appended to the employees, by python3-dbf.
    void ChangeATable() {
        std::ofstream(root_ + "/c.py") << "import dbf\n"
            "t=dbf.Table('" << data_ << "/VLEMP01.DBF')\n"
            "t.open(dbf.READ_WRITE)\n"
            "r=t[0]\n"
            "with r: r[0]=r[0]\n"
            "t.append()\n"
            "t.close()\n";
        int st = 0;
        const std::string out = RunCmd("/usr/bin/python3 " + root_ + "/c.py 2>&1", &st);
        ASSERT_EQ(st, 0) << out;
    }
    using Work = std::function<void(TZqwinSession&, Said&, const std::string& Window)>;
    // zqwin's backup window started in Mode, its window (Title) on Page;
    // AtPage goes on from there.
    void OnPage(const char* Mode, const char* Title, int Page, const Work& AtPage) {
        TZqwinSession zqwin({"-uX", "-e01", "ZQ7CSDP", Mode}, env_);
        const std::string window = zqwin.WaitWindow(Title);
        ASSERT_NE(window, "") << zqwin.ErrorOutput();
        Said said{zqwin};
        ASSERT_TRUE(said.Page(Page, window)) << zqwin.ErrorOutput();
        AtPage(zqwin, said, window);
    }
    // OK on the page, the verification answered, then the closing message
    // that starts with Done taken (its whole text into Message); zqwin ends.
    void RunPage(const char* Mode, const char* Title, int Page, const std::string& Done,
                 std::string* Message = nullptr) {
        OnPage(Mode, Title, Page, [&](TZqwinSession& zqwin, Said& said, const std::string& window) {
            zqwin.Key("Return");
            EXPECT_TRUE(AnswerVerification(zqwin)) << zqwin.ErrorOutput();
            const std::string done = said.Answer(Done, window, "Return");
            ASSERT_NE(done, "") << zqwin.ErrorOutput();
            if (Message) *Message = done;
            EXPECT_EQ(zqwin.WaitExit(60000), 0) << zqwin.ErrorOutput();
        });
    }
    // The restore from E: walked to its target page (company 01 of the data
    // folder): the source page's E: and the set list's one set taken.
    void RestoreToTheTarget(const Work& AtTarget) {
        OnPage("2", "Recuperaci", 2, [&](TZqwinSession& zqwin, Said& said, const std::string& window) {
            zqwin.Key("Return");  // the source page: E:
            ASSERT_TRUE(said.Page(3, window)) << zqwin.ErrorOutput();
            zqwin.Key("Return");  // the set list: the one set
            ASSERT_TRUE(said.Page(4, window)) << zqwin.ErrorOutput();
            AtTarget(zqwin, said, window);
        });
    }
    // The set on Folder, found by its header, as the reader lists it.
    void ReadSet(const std::string& Folder, std::string& Listing, int& Status) {
        std::string set;
        for (const auto& e : fs::directory_iterator(Folder))
            if (e.path().extension() == ".DIR") set = e.path().stem().string();
        // Program code, the run's code and the company: "VL" + 3 + "01".
        ASSERT_EQ(set.size(), 7u) << "no set header on " << Folder;
        EXPECT_EQ(set.substr(0, 2), "VL");
        Listing = RunCmd("/usr/bin/python3 " + root_ + "/reader.py " + Folder + " " + set + " 2>&1", &Status);
    }
    std::string root_, data_;
    std::vector<std::string> env_;
};

TEST_F(ZqwinBackup, CompanyBackedUpOntoARemovableDiskAndRestoredFromIt) {
    // The backup ends saying where the set went and how much it holds.
    std::string done;
    ASSERT_NO_FATAL_FAILURE(RunPage("0", "Copia de Seguridad", 0, "Se ha hecho la copia de seguridad en E:\\", &done));
    EXPECT_NE(done.find("1 copias con"), std::string::npos) << done;
    // The company as the backup found it (its opening makes the tables a
    // company lacks, such as the counters, before the backup starts).
    const auto before = CompanyData();
    ASSERT_GT(before.size(), 5u);
    // The set on E:: its header, volumes and end marker, each listed file
    // byte for byte the company's.
    int st = 0;
    std::string listing;
    ASSERT_NO_FATAL_FAILURE(ReadSet(root_ + "/E", listing, st));
    ASSERT_EQ(st, 0) << listing;
    int compared = 0;
    std::istringstream lines(listing);
    std::string name, size, sum;
    while (lines >> name >> size >> sum) {
        std::string upper = name;
        std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
        const auto it = before.find(upper);
        if (it == before.end()) continue;
        EXPECT_EQ(it->second, sum + "\n") << name;
        ++compared;
    }
    EXPECT_EQ(compared, static_cast<int>(before.size())) << listing;

    // A table changed afterwards comes back as it was.
    ChangeATable();
    ASSERT_NE(CompanyData(), before);
    ASSERT_NO_FATAL_FAILURE(RestoreToTheTarget([](TZqwinSession& zqwin, Said& said, const std::string& window) {
        zqwin.Key("Return");  // the target page: company 01 of the data folder
        // The company is confirmed as the files will carry it, then said restored.
        const std::string asked = said.Answer("Se recuperar", window, "Return");
        EXPECT_NE(asked.find("empresa 01 de la carpeta C:\\KORVO\\DATOS\\, cuyos ficheros"), std::string::npos)
            << asked;
        EXPECT_TRUE(AnswerVerification(zqwin)) << zqwin.ErrorOutput();
        const std::string done = said.Answer("Se ha recuperado la empresa 01", window, "Return");
        EXPECT_NE(done, "") << zqwin.ErrorOutput();
        EXPECT_EQ(zqwin.WaitExit(60000), 0) << zqwin.ErrorOutput();
    }));
    EXPECT_EQ(CompanyData(), before);
    // No file is left under its restoring name (".RC" and the extension's
    // last letter), aside, nor the restore's staging folder or journal.
    for (const auto& e : fs::directory_iterator(data_)) {
        const std::string name = e.path().filename().string();
        EXPECT_NE(e.path().extension().string().substr(0, 3), ".RC") << e.path();
        EXPECT_NE(name.back(), '~') << name;
        EXPECT_EQ(name.find("ZQ7RECUP"), std::string::npos) << name;
    }
    // The set held no indexes: every table has its index again, those of the
    // tables no definition names too (the calendar, the epigraphs) ...
    for (const char* index : {"VLEMP01.CDX", "VLCAL01.CDX", "VLEPI01.CDX"})
        EXPECT_TRUE(fs::exists(data_ + "/" + index)) << index;
    // ... so the next start opens the company without asking to rebuild them.
    OnPage("2", "Recuperaci", 2, [](TZqwinSession& zqwin, Said&, const std::string&) {
        zqwin.Key("Escape");
        EXPECT_EQ(zqwin.WaitExit(60000), 0) << zqwin.ErrorOutput();
        EXPECT_EQ(zqwin.ErrorOutput().find("regenerar los"), std::string::npos) << zqwin.ErrorOutput();
    });
}

// A company number typed as "015" is the company 15 of the files: the
// restore says so and asks before anything is written, and writes company
// 15's files, which python3-dbf reads as company 01's.
TEST_F(ZqwinBackup, ACompanyNumberTypedWithALeadingZeroIsConfirmedAsTheCompanyTheFilesTake) {
    ASSERT_NO_FATAL_FAILURE(RunPage("0", "Copia de Seguridad", 0, "Se ha hecho la copia de seguridad"));
    const auto before = CompanyData();
    ASSERT_NO_FATAL_FAILURE(RestoreToTheTarget([this](TZqwinSession& zqwin, Said& said, const std::string& window) {
        // Back to the company number, typed anew.
        zqwin.Key("shift+Tab shift+Tab ctrl+a BackSpace");
        zqwin.Type("015");
        zqwin.Key("Tab Tab Return");
        // No: nothing is written, and the page waits.
        const std::string asked = said.Answer("Se recuperar", window, "Tab Return");
        EXPECT_NE(asked.find("empresa 15 de la carpeta C:\\KORVO\\DATOS\\, que no existe"), std::string::npos)
            << asked;
        ASSERT_TRUE(WaitFor([&] { return FocusedWindow() == window; }));
        for (const auto& e : fs::directory_iterator(data_))
            EXPECT_EQ(e.path().filename().string().find("15."), std::string::npos);
        // The number waits, selected, to be typed again; then Yes: company 15.
        zqwin.Type("015");
        zqwin.Key("Tab Tab Return");
        ASSERT_NE(said.Answer("Se recuperar", window, "Return"), "") << zqwin.ErrorOutput();
        EXPECT_TRUE(AnswerVerification(zqwin)) << zqwin.ErrorOutput();
        const std::string done = said.Answer("Se ha recuperado la empresa 15", window, "Return");
        EXPECT_NE(done, "") << zqwin.ErrorOutput();
        EXPECT_EQ(zqwin.WaitExit(60000), 0) << zqwin.ErrorOutput();
    }));
    int tables = 0;
    for (const auto& [name, sum] : before) {
        std::string other = name;
        other.replace(5, 2, "15");
        int st = 0;
        EXPECT_EQ(RunCmd("sha256sum '" + data_ + "/" + other + "' | cut -c1-64", &st), sum) << other;
        ++tables;
    }
    EXPECT_GT(tables, 5);
    int st = 0;
    const std::string py = "import dbf\n"
                           "a=dbf.Table('" + data_ + "/VLEMP01.DBF'); a.open()\n"
                           "b=dbf.Table('" + data_ + "/VLEMP15.DBF'); b.open()\n"
                           "print(len(a) == len(b) and all(tuple(x) == tuple(y) for x, y in zip(a, b)))\n";
    std::ofstream(root_ + "/cmp.py") << py;
    EXPECT_EQ(RunCmd("/usr/bin/python3 " + root_ + "/cmp.py 2>&1", &st), "True\n");
}

// With no removable disk, the backup window offers the drives the user can
// write to: the last backup's drive D:, a folder, takes the set.
TEST_F(ZqwinBackup, TheBackupGoesToAFolderDriveTheUserCanWriteTo) {
    fs::remove_all(root_ + "/E");
    fs::create_directories(root_ + "/D");
    std::ofstream(root_ + "/C/KORVO/ZQ7_CSCX.TXT", std::ios::binary | std::ios::trunc) << "Ver 1.0\r\n" "010000D1\r\n00";
    ASSERT_NO_FATAL_FAILURE(RunPage("0", "Copia de Seguridad", 0, "Se ha hecho la copia de seguridad en D:\\"));
    int st = 0;
    std::string listing;
    ASSERT_NO_FATAL_FAILURE(ReadSet(root_ + "/D", listing, st));
    EXPECT_EQ(st, 0) << listing;
}

TEST_F(ZqwinBackup, TheDuplicateIsWrittenAndBringsTheDataBack) {
    ASSERT_NO_FATAL_FAILURE(RunPage("1", "Duplicaci", 1, "Se ha duplicado la empresa 01"));
    const auto before = CompanyData();
    EXPECT_TRUE(fs::exists(data_ + "/DUP/VLDUP01.DIR"));
    EXPECT_TRUE(fs::exists(data_ + "/DUP/VLDUP01.001"));
    int st = 0;
    const std::string listing = RunCmd("/usr/bin/python3 " + root_ + "/reader.py " + data_ + "/DUP VLDUP01 duplicate 2>&1", &st);
    ASSERT_EQ(st, 0) << listing;

    ChangeATable();
    ASSERT_NE(CompanyData(), before);
    // The company's duplicate in the list.
    ASSERT_NO_FATAL_FAILURE(RunPage("3", "Recuperaci", 5, "Se ha recuperado la empresa 01"));
    EXPECT_EQ(CompanyData(), before);
}

}  // namespace
