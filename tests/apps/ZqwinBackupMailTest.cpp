// A person restoring a backup set that came by e-mail, at zqwin's backup
// window with real keys: the set (header and one zlib volume, written here in
// Python from the set layout, over company 01's files with one table changed
// by python3-dbf) travels as the attachments of a message that Python's email
// module writes into the private mail server's Maildir; the restore goes
// through the mail reception window, and the company's tables are read back
// with python3-dbf.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "tests/RunCommand.h"
#include "tests/apps/ZqwinSaid.h"
#include "tests/ZqwinSession.h"
#include "tests/SampleCompany.h"
#include "tests/correspondence/MailServerFixture.h"
#include "tests/platform/sql/TestServers.h"

namespace fs = std::filesystem;

namespace {

// The independent writer: copies company 01's tables and memos, appends an
// employee to the copy of VLEMP01.DBF (python3-dbf), writes the set
// VL1A301.DIR + VL1A301.001 (header lines, one zlib stream over the files
// joined in header order) and prints "NAME SHA256" for each file of the set.
const char* const kSetWriter = R"PY(
import sys, os, shutil, zlib, hashlib, dbf
data, work, out = sys.argv[1], sys.argv[2], sys.argv[3]
os.makedirs(work, exist_ok=True)
names = sorted(n for n in os.listdir(data)
               if len(n) == 11 and n[5:7] == '01' and n[-4:].upper() in ('.DBF', '.FPT'))
for n in names:
    shutil.copyfile(os.path.join(data, n), os.path.join(work, n))
t = dbf.Table(os.path.join(work, 'VLEMP01.DBF'))
t.open(dbf.READ_WRITE)
text = [f for f in t.field_names if t.field_info(f).py_type is str]
t.append({text[1]: 'LLEGADA POR CORREO'})
t.close()
# The settings table first, as a backup lists it.
names.sort(key=lambda n: (not n.upper().startswith('VLINI'), n))
lines = ['Empresa    EMPRESA DE PRUEBA', 'Ejercicio  2026', 'Fecha      17/12/26', 'Hora       05-10-00',
         'Modo       Comprimido MEDIO', 'Serie      2011', 'Ficheros']
blob = b''
for n in names:
    b = open(os.path.join(work, n), 'rb').read()
    lines.append('%-20s%12d' % (n.upper(), len(b)))
    blob += b
    print(n.upper(), hashlib.sha256(b).hexdigest())
open(os.path.join(out, 'VL1A301.DIR'), 'wb').write(('\r\n'.join(lines) + '\r\n').encode('cp1252'))
open(os.path.join(out, 'VL1A301.001'), 'wb').write(zlib.compress(blob))
)PY";

// The message, written by Python's email module straight into the Maildir.
const char* const kMailWriter = R"PY(
import sys, os, time
from email.message import EmailMessage
from email.utils import formatdate
maildir, subject, folder = sys.argv[1], sys.argv[2], sys.argv[3]
msg = EmailMessage()
msg['From'] = 'Oficina central <central@korvo.test>'
msg['To'] = 'zqmail@korvo.test'
msg['Subject'] = subject
msg['Date'] = formatdate(localtime=True)
msg.set_content('Copia de seguridad de la empresa 01')
for n in sys.argv[4:] or ('VL1A301.DIR', 'VL1A301.001'):
    msg.add_attachment(open(os.path.join(folder, n), 'rb').read(), maintype='application',
                       subtype='octet-stream', filename=n)
name = '%d.M%dP%d.zqtest' % (time.time(), time.time_ns() % 1000000, os.getpid())
tmp = os.path.join(maildir, 'tmp', name)
open(tmp, 'wb').write(msg.as_bytes().replace(b'\n', b'\r\n'))
os.rename(tmp, os.path.join(maildir, 'new', name))
)PY";

// What python3-dbf reads of the employees: the record count, then whether
// the appended employee is there.
const char* const kEmployeeReader = R"PY(
import sys, dbf
t = dbf.Table(sys.argv[1])
t.open(dbf.READ_ONLY)
text = [f for f in t.field_names if t.field_info(f).py_type is str]
print(len(t), any(r[text[1]].strip() == 'LLEGADA POR CORREO' for r in t))
t.close()
)PY";

// Deletes the messages of the Maildir whose text holds Marker.
void RemoveFromMaildir(const std::string& Marker) {
    std::error_code ec;
    for (const char* sub : {"/new", "/cur"})
        for (const auto& e : fs::directory_iterator(TestEnv("ZQ_MAIL_DIR") + sub, ec))
            if (ReadWholeFile(e.path().string()).find(Marker) != std::string::npos) fs::remove(e.path(), ec);
}

class ZqwinBackupMail : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("/usr/bin/python3 -c 'import dbf' >/dev/null 2>&1") != 0) FAIL() << "python3-dbf is not installed";
        if (!EnsureTestServers("ZQ_MAIL_PORT_MAP", "mail") || TestEnv("ZQ_MAIL_DIR").empty())
            FAIL() << "no mail test servers: run scripts/servers.sh start mail and export its lines";
        char tmpl[] = "/tmp/zqwbkmXXXXXX";
        root_ = mkdtemp(tmpl);
        data_ = root_ + "/C/KORVO/DATOS";
        fs::create_directories(data_);
        ASSERT_TRUE(MakeSampleCompany(data_, "01"));
        // User X with the mailbox of the private server (passwords scrambled:
        // printable characters turned by 47 places among the 94).
        std::ofstream(root_ + "/u.py")
            << "import dbf, sys\n"
               "def scramble(s):\n"
               "    return ''.join(chr(33 + (ord(c) - 33 + 47) % 94) if 33 <= ord(c) <= 126 else c for c in s)\n"
               "t=dbf.Table(sys.argv[1], 'U_CODIGO C(1); U_NOMBRE C(30); U_CLAVE C(10); U_FECHA D; U_CAM_FE C(1); "
               "U_EMPRESA C(4); U_SUBDAT C(60); U_VERSION N(1,0); U_E_MAIL C(60); U_S_SMTP C(60); U_U_SMTP C(60); "
               "U_CL_SMTP C(60); U_S_POP3 C(60); U_U_POP3 C(60); U_CL_POP3 C(60)', dbf_type='db3', codepage='cp1252')\n"
               "t.open(dbf.READ_WRITE)\n"
               "t.append({'u_codigo': 'X', 'u_nombre': 'Supervisor', 'u_empresa': '01', "
               "'u_subdat': '\\\\KORVO\\\\DATOS\\\\', 'u_e_mail': 'zoe@korvo.test', 'u_s_pop3': sys.argv[2], "
               "'u_u_pop3': sys.argv[3], 'u_cl_pop3': scramble(sys.argv[4])})\n"
               "t.close()\n";
        std::ofstream(root_ + "/writer.py") << kSetWriter;
        std::ofstream(root_ + "/mail.py") << kMailWriter;
        std::ofstream(root_ + "/employees.py") << kEmployeeReader;
        // the program's temporary folders in one of the test's own
        fs::create_directories(root_ + "/tmp");
        env_ = {"ZQ_DRIVES=" + root_, "XDG_DATA_HOME=" + root_ + "/home", "TMPDIR=" + root_ + "/tmp"};
    }
    void TearDown() override {
        std::error_code ec;
        if (!root_.empty()) fs::remove_all(root_, ec);
    }
    void WriteUsers(const std::string& Server) {
        int st = 0;
        const std::string out = RunCmd("/usr/bin/python3 " + root_ + "/u.py '" + root_ + "/C/KORVO/VELMORA.DBF' '" +
                                           Server + "' '" + TestEnv("ZQ_MAIL_USER") + "' '" +
                                           TestEnv("ZQ_MAIL_PASSWORD") + "' 2>&1",
                                       &st);
        ASSERT_EQ(st, 0) << out;
    }
    static void Pause(int Ms) { std::this_thread::sleep_for(std::chrono::milliseconds(Ms)); }
    std::string Sha(const std::string& Path) const {
        int st = 0;
        return RunCmd("sha256sum '" + Path + "' | cut -c1-64", &st);
    }
    // GoBack: the user goes back from the target page and leaves instead.
    void RestoreFromMail(const std::string& Server, bool GoBack = false);
    std::string root_, data_;
    std::vector<std::string> env_;
};

void ZqwinBackupMail::RestoreFromMail(const std::string& Server, bool GoBack) {
    WriteUsers(Server);
    // The set and its message.
    fs::create_directories(root_ + "/set");
    int st = 0;
    const std::string listed =
        RunCmd("/usr/bin/python3 " + root_ + "/writer.py '" + data_ + "' '" + root_ + "/work' '" + root_ + "/set' 2>&1", &st);
    ASSERT_EQ(st, 0) << listed;
    std::map<std::string, std::string> set;
    std::istringstream lines(listed);
    for (std::string name, sum; lines >> name >> sum;) set[name] = sum;
    ASSERT_GT(set.size(), 5u) << listed;
    ASSERT_NE(Sha(data_ + "/VLEMP01.DBF"), set["VLEMP01.DBF"] + "\n") << "the set's employees are the company's";
    const std::string marker = MailMarker("bkmail");
    const std::string out = RunCmd("/usr/bin/python3 " + root_ + "/mail.py '" + TestEnv("ZQ_MAIL_DIR") +
                                       "' '@@@VELMORA 001 EMPRESA DE PRUEBA " + marker + "' '" + root_ + "/set' 2>&1",
                                   &st);
    ASSERT_EQ(st, 0) << out;
    // However the test ends, its message leaves the mailbox.
    struct Leave {
        std::string Marker;
        ~Leave() { RemoveFromMaildir(Marker); }
    } leave{marker};
    ASSERT_EQ(ReceivedMessages(marker).size(), 1u);
    // The user's last restore came from the e-mail entry.
    std::ofstream(root_ + "/C/KORVO/ZQ7_CSRX.TXT", std::ios::binary) << "Ver 1.0\r\n@";
    {
        TZqwinSession zqwin({"-uX", "-e01", "ZQ7CSDP", "2"}, env_);
        ASSERT_NE(zqwin.WaitWindow("Recuperaci", 60000), "") << zqwin.ErrorOutput();
        Pause(800);
        zqwin.Key("Return");  // the source page: e-mail
        const std::string mail = zqwin.WaitWindow("Correo Electr");
        ASSERT_NE(mail, "") << zqwin.ErrorOutput();
        Pause(2500);
        // The newest message is the last row; Enter moves to OK, Enter there
        // downloads it, Enter again confirms and deletes it on the server.
        zqwin.Key("ctrl+End");
        Pause(300);
        zqwin.Key("Return Return");
        Pause(2500);
        zqwin.Key("Return");
        ASSERT_NE(zqwin.WaitWindow("Recuperaci", 60000), "") << zqwin.ErrorOutput();
        Pause(1000);
        if (GoBack) {
            zqwin.Key("shift+Tab");
            Pause(300);
            zqwin.Key("Return");  // back: the set is kept and the user told where
            Pause(1500);
            zqwin.Key("Return");
            Pause(800);
            zqwin.Key("Escape");
        } else {
            const std::string window = FocusedWindow();
            zqwin.Key("Return");  // the target page: company 01 of the data folder
            // Company 01 confirmed, the bad records answered, then the restore said done.
            Said said{zqwin};
            EXPECT_NE(said.Answer("Se recuperar", window, "Return"), "") << zqwin.ErrorOutput();
            EXPECT_TRUE(AnswerVerification(zqwin)) << zqwin.ErrorOutput();
            EXPECT_NE(said.Answer("Se ha recuperado la empresa 01", window, "Return"), "") << zqwin.ErrorOutput();
        }
        EXPECT_EQ(zqwin.WaitExit(60000), 0) << zqwin.ErrorOutput();
    }
    if (GoBack) {
        // Nothing restored; the received set, byte for byte, in the data
        // folder's RECIBIDAS, and nothing left in the private folder.
        EXPECT_NE(Sha(data_ + "/VLEMP01.DBF"), set["VLEMP01.DBF"] + "\n");
        for (const char* n : {"VL1A301.DIR", "VL1A301.001"})
            EXPECT_EQ(Sha(data_ + "/RECIBIDAS/" + n), Sha(root_ + "/set/" + n)) << n;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(root_ + "/tmp", ec)) {
            if (e.path().filename().string().rfind("zq-mailr-", 0) == 0) {
                EXPECT_FALSE(fs::exists(e.path() / "VL1A301.DIR")) << e.path();
            }
        }
        return;
    }
    // Every file of the set took its place byte for byte.
    for (const auto& [name, sum] : set) EXPECT_EQ(Sha(data_ + "/" + name), sum + "\n") << name;
    const std::string employees = RunCmd("/usr/bin/python3 " + root_ + "/employees.py '" + data_ + "/VLEMP01.DBF' 2>&1", &st);
    EXPECT_EQ(st, 0) << employees;
    EXPECT_NE(employees.find(" True"), std::string::npos) << employees;
    for (const auto& e : fs::directory_iterator(data_))
        EXPECT_NE(e.path().extension().string().substr(0, 3), ".RC") << e.path();
    // The received set is gone with its private folder, and so is the message.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(root_ + "/tmp", ec)) {
        const std::string n = e.path().filename().string();
        if (n.rfind("zq-mailr-", 0) == 0) {
            EXPECT_FALSE(fs::exists(e.path() / "VL1A301.DIR")) << e.path();
        }
    }
    std::vector<std::string> left;
    for (int i = 0; i < 30; ++i) {
        for (const std::string& f : left) std::remove(f.c_str());
        left = ScanMaildir(marker);
        if (left.empty()) break;
        Pause(100);
    }
    for (const std::string& f : left) std::remove(f.c_str());
    EXPECT_TRUE(left.empty()) << "the confirmed message is still on the server";
}

TEST_F(ZqwinBackupMail, AMessageWithoutASetRestoresNothing) {
    WriteUsers("imap.localhost:993");
    fs::create_directories(root_ + "/set");
    std::ofstream(root_ + "/set/VL1A301.DIR") << "Informe mensual\r\n";
    int st = 0;
    std::map<std::string, std::string> before;
    for (const auto& e : fs::directory_iterator(data_)) before[e.path().filename().string()] = Sha(e.path().string());
    // A header without its volume: the message's second attachment is another file.
    std::ofstream(root_ + "/set/NOTAS.TXT") << "notas";
    const std::string marker = MailMarker("bknoset");
    const std::string out = RunCmd("/usr/bin/python3 " + root_ + "/mail.py '" + TestEnv("ZQ_MAIL_DIR") +
                                       "' '@@@VELMORA 001 EMPRESA DE PRUEBA " + marker + "' '" + root_ +
                                       "/set' VL1A301.DIR NOTAS.TXT 2>&1",
                                   &st);
    ASSERT_EQ(st, 0) << out;
    ASSERT_EQ(ReceivedMessages(marker).size(), 1u);
    std::ofstream(root_ + "/C/KORVO/ZQ7_CSRX.TXT", std::ios::binary) << "Ver 1.0\r\n@";
    {
        TZqwinSession zqwin({"-uX", "-e01", "ZQ7CSDP", "2"}, env_);
        ASSERT_NE(zqwin.WaitWindow("Recuperaci", 60000), "") << zqwin.ErrorOutput();
        Pause(800);
        zqwin.Key("Return");
        ASSERT_NE(zqwin.WaitWindow("Correo Electr"), "") << zqwin.ErrorOutput();
        Pause(2500);
        zqwin.Key("ctrl+End");
        Pause(300);
        zqwin.Key("Return Return");
        Pause(2500);
        zqwin.Key("Return");  // confirmed: the message leaves the server
        Pause(1500);
        zqwin.Key("Return");  // the message that no set came
        Pause(800);
        zqwin.Key("Escape");
        EXPECT_EQ(zqwin.WaitExit(30000), 0) << zqwin.ErrorOutput();
    }
    std::map<std::string, std::string> after;
    for (const auto& e : fs::directory_iterator(data_)) after[e.path().filename().string()] = Sha(e.path().string());
    // The company's files as they were (opening the company may add the
    // tables and indexes it lacked).
    for (const auto& [name, sum] : before) EXPECT_EQ(after[name], sum) << name;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(root_ + "/tmp", ec)) {
        const std::string n = e.path().filename().string();
        if (n.rfind("zq-mailr-", 0) == 0) {
            EXPECT_FALSE(fs::exists(e.path() / "NOTAS.TXT")) << e.path();
        }
    }
    RemoveFromMaildir(marker);
    for (const std::string& f : ScanMaildir(marker)) std::remove(f.c_str());
}

TEST_F(ZqwinBackupMail, ASetReceivedOverImapsIsRestored) { RestoreFromMail("imap.localhost:993"); }
TEST_F(ZqwinBackupMail, ASetReceivedOverPop3sIsRestored) { RestoreFromMail("pop3.localhost:995"); }
TEST_F(ZqwinBackupMail, GoingBackKeepsTheReceivedSetInTheDataFolder) { RestoreFromMail("imap.localhost:993", true); }

}  // namespace
