// A person at zqwin's correspondence windows on a private X server, with real
// keys: mail reception over IMAPS and POP3S against the project's Dovecot
// (messages written and sent by Python's email module), an e-mail sent from
// the user's account with its progress window, and the attachment list.
// With ZQ_SCREENSHOT_DIR set, each window is also photographed there.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/TestDirs.h"
#include "tests/RunCommand.h"
#include "tests/SampleCompany.h"
#include "tests/WindowShot.h"
#include "tests/ZqwinSession.h"
#include "tests/correspondence/MailServerFixture.h"
#include "tests/platform/sql/TestServers.h"

namespace {

namespace fs = std::filesystem;

std::string Script(const char* Name) { return std::string(ZQ_TEST_DATA_DEFAULT) + "/../correspondence/" + Name; }

bool WaitText(const std::function<std::string()>& Read, const std::string& Text, int TimeoutMs = 30000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  while (Read().find(Text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

// Where window Id lies on the screen and how high it is.
bool WindowBox(const std::string& Id, int& X, int& Y, int& Height) {
  int st = -1;
  const std::string out = RunCmd("xdotool getwindowgeometry --shell " + Id + " 2>/dev/null", &st);
  const size_t x = out.find("X="), y = out.find("Y="), h = out.find("HEIGHT=");
  if (st != 0 || x == std::string::npos || y == std::string::npos || h == std::string::npos) return false;
  X = std::atoi(out.c_str() + x + 2);
  Y = std::atoi(out.c_str() + y + 2);
  Height = std::atoi(out.c_str() + h + 7);
  return true;
}

// The private folders of received files in Dir that hold a file called Name.
std::vector<std::string> ReceivedFolders(const std::string& Dir, const std::string& Name) {
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(Dir, ec)) {
    const std::string n = e.path().filename().string();
    if (n.rfind("zq-mailr-", 0) == 0 && fs::exists(e.path() / Name, ec)) found.push_back(e.path().string());
  }
  return found;
}

class ZqwinMail : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zqwin-mailXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    fs::create_directories(root_ + "/C/KORVO/DATOS");
    fs::create_directories(root_ + "/G/KORVO");
    fs::create_directories(root_ + "/tmp");
    ASSERT_TRUE(MakeSampleCompany(root_ + "/G/KORVO", "01"));
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  // The user Z with the mail account: the POP3 or IMAP server Pop3 and the SMTP
  // server Smtp, the passwords stored scrambled (printable characters turned by
  // 47 places among the 94), in an older users table the start upgrades.
  void WriteUsers(const std::string& Pop3, const std::string& Smtp) {
    std::ofstream(root_ + "/u.py")
        << "import dbf, sys\n"
           "def scramble(s):\n"
           "    return ''.join(chr(33 + (ord(c) - 33 + 47) % 94) if 33 <= ord(c) <= 126 else c for c in s)\n"
           "t=dbf.Table(sys.argv[1], 'U_CODIGO C(1); U_NOMBRE C(30); U_CLAVE C(10); U_FECHA D; U_EMPRESA C(4); "
           "U_SUBDAT C(60); U_IDPROG N(1,0); U_VERSION N(1,0); U_E_MAIL C(60); U_S_SMTP C(60); U_U_SMTP C(60); "
           "U_CL_SMTP C(60); U_S_POP3 C(60); U_U_POP3 C(60); U_CL_POP3 C(60)', dbf_type='db3', codepage='cp1252')\n"
           "t.open(dbf.READ_WRITE)\n"
           "t.append({'u_codigo': 'X', 'u_nombre': 'Supervisor', 'u_empresa': '01'})\n"
           "t.append({'u_codigo': 'Z', 'u_nombre': 'Zoe', 'u_empresa': '01', 'u_e_mail': 'zoe@korvo.test',\n"
           "          'u_s_smtp': sys.argv[3], 'u_u_smtp': sys.argv[4], 'u_cl_smtp': scramble(sys.argv[5]),\n"
           "          'u_s_pop3': sys.argv[2], 'u_u_pop3': sys.argv[4], 'u_cl_pop3': scramble(sys.argv[5])})\n"
           "t.close()\n"
           // Backup sets received by mail belong to the restore, a supervisor's:
           // Z has that level in company 01.
           "a=dbf.Table(sys.argv[1][:-11] + 'VLACU01.DBF'); a.open(dbf.READ_WRITE)\n"
           "a.append({'a_codigo': 'Z', 'a_grupo': 'Supervisor'})\n"
           "a.close()\n";
    int st = -1;
    const std::string out = RunCmd("/usr/bin/python3 " + root_ + "/u.py '" + root_ + "/G/KORVO/VELMORA.DBF' '" + Pop3 +
                                       "' '" + Smtp + "' '" + TestEnv("ZQ_MAIL_USER") + "' '" +
                                       TestEnv("ZQ_MAIL_PASSWORD") + "' 2>&1",
                                   &st);
    ASSERT_EQ(st, 0) << out;
  }
  // The program's temporary folders in a folder of the test's own: what
  // another run left in /tmp is not taken for this one's.
  std::vector<std::string> Env() { return {"ZQ_DRIVES=" + root_, "TMPDIR=" + root_ + "/tmp"}; }
  // The row of the listed message whose subject holds Marker, from what zqwin
  // says it listed; -1 when it is not listed.
  static int RowOf(const std::string& Said, const std::string& Marker) {
    std::istringstream in(Said);
    std::string line;
    int row = 0;
    while (std::getline(in, line)) {
      if (line.rfind("zqwin: listed ", 0) != 0) continue;
      if (line.find(Marker) != std::string::npos) return row;
      ++row;
    }
    return -1;
  }
  void Receive(const std::string& Server, const std::string& Shot);
  std::string root_;
};

void ZqwinMail::Receive(const std::string& Server, const std::string& Shot) {
  REQUIRE_MAIL_SERVERS();
  WriteUsers(Server, "");
  const std::string marker = MailMarker("win");
  const std::string evil = "zq-evil-" + std::to_string(getpid()) + ".txt";
  std::remove(("/tmp/" + evil).c_str());
  const std::string set = root_ + "/set.bin";
  std::ofstream(set, std::ios::binary) << std::string("PK\3\4 backup set \0\1\2", 20);
  int st = -1;
  for (const std::string& subject : {"@@@VELMORA Copia " + marker, "@C@VELMORA Documento " + marker,
                                    "@@@OTROPROG Copia " + marker}) {
    const std::string out = RunCmd("/usr/bin/python3 '" + Script("send_mail.py") + "' " + TestEnv("ZQ_SMTP_PORT") +
                                       " '" + subject + "' 'Copia de seguridad de la empresa 01' 'copia 01.zip=" + set +
                                       "' '../../../../../../tmp/" + evil + "=" + set + "' 2>&1",
                                   &st);
    ASSERT_EQ(st, 0) << out;
  }
  ASSERT_EQ(ReceivedMessages(marker).size(), 3u);

  // Cancel after the download: the files go, the message stays
  int row = -1;
  {
    TZqwinSession zqwin({"-uZ", "ZQ7MAILR", "0"}, Env());
    ASSERT_TRUE(zqwin.Started());
    const std::string id = zqwin.WaitWindow("Correo Electr");
    ASSERT_NE(id, "") << zqwin.ErrorOutput();
    ASSERT_TRUE(WaitText([&] { return zqwin.ErrorOutput(); }, " listed\n")) << zqwin.ErrorOutput();
    const std::string said = zqwin.ErrorOutput();
    row = RowOf(said, marker);
    ASSERT_GE(row, 0) << said;
    EXPECT_NE(said.find("zqwin: listed @@@VELMORA Copia " + marker), std::string::npos) << said;
    EXPECT_EQ(said.find("Documento " + marker), std::string::npos) << "a document listed among backup sets";
    EXPECT_EQ(said.find("OTROPROG Copia " + marker), std::string::npos) << "another program's set listed";
    zqwin.WaitWindow("Correo Electr");
    for (int i = 0; i < row; ++i) zqwin.Key("Down");
    // Enter moves to OK, Enter there downloads
    zqwin.Key("Return Return");
    std::vector<std::string> folders;
    for (int i = 0; i < 100 && folders.empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      folders = ReceivedFolders(root_ + "/tmp", evil);
    }
    ASSERT_EQ(folders.size(), 1u) << zqwin.ErrorOutput();
    struct stat folder;
    ASSERT_EQ(stat(folders[0].c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_TRUE(fs::exists(folders[0] + "/copia 01.zip"));
    EXPECT_FALSE(fs::exists(root_ + "/tmp/" + evil)) << "a file was written outside the private folder";
    EXPECT_FALSE(fs::exists("/tmp/" + evil)) << "a file was written outside the private folder";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Photograph(id, Shot);
    // a click on the message's text shows it on A4 pages in the document preview
    int x = 0, y = 0, h = 0;
    ASSERT_TRUE(WindowBox(id, x, y, h));
    zqwin.Click(x + 200, y + h - 60);
    // the preview's own window, not the wait window beneath it
    const std::string preview = zqwin.WaitWindow("Vista Preliminar MENSAJE");
    EXPECT_NE(preview, "") << zqwin.ErrorOutput();
    if (!preview.empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      Photograph(preview, Shot + "-text");
      zqwin.Key("Escape");
    }
    ASSERT_NE(zqwin.WaitWindow("Correo Electr"), "");
    zqwin.Key("Escape");
    EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
    EXPECT_EQ(zqwin.StandardOutput(), "") << "cancelled files handed on";
    EXPECT_FALSE(fs::exists(folders[0])) << "the cancelled files stay behind";
    EXPECT_EQ(ReceivedMessages(marker).size(), 3u) << "the cancelled message left the server";
  }
  // OK twice: deleted on the server only after the second
  {
    TZqwinSession zqwin({"-uZ", "ZQ7MAILR", "0"}, Env());
    ASSERT_NE(zqwin.WaitWindow("Correo Electr"), "") << zqwin.ErrorOutput();
    ASSERT_TRUE(WaitText([&] { return zqwin.ErrorOutput(); }, " listed\n")) << zqwin.ErrorOutput();
    ASSERT_EQ(RowOf(zqwin.ErrorOutput(), marker), row);
    zqwin.WaitWindow("Correo Electr");
    for (int i = 0; i < row; ++i) zqwin.Key("Down");
    zqwin.Key("Return Return");
    std::vector<std::string> folders;
    for (int i = 0; i < 100 && folders.empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      folders = ReceivedFolders(root_ + "/tmp", evil);
    }
    ASSERT_EQ(folders.size(), 1u) << zqwin.ErrorOutput();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(ReceivedMessages(marker).size(), 3u) << "deleted before the confirmation";
    zqwin.Key("Return");
    EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
    EXPECT_EQ(zqwin.StandardOutput(), folders[0] + "/copia 01.zip\n" + folders[0] + "/" + evil + "\n");
    EXPECT_EQ(ReadWholeFile(folders[0] + "/copia 01.zip"), ReadWholeFile(set));
    EXPECT_FALSE(fs::exists("/tmp/" + evil));
    fs::remove_all(folders[0]);
  }
  std::vector<std::string> left;
  for (int i = 0; i < 30; ++i) {
    left = ScanMaildir(marker);
    if (left.size() == 2) break;
    for (const std::string& f : left) std::remove(f.c_str());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(left.size(), 2u) << "the confirmed message is still on the server";
  bool confirmedGone = true;
  for (const std::string& f : left) {
    if (ReadWholeFile(f).find("@@@VELMORA Copia " + marker) != std::string::npos) confirmedGone = false;
    std::remove(f.c_str());
  }
  EXPECT_TRUE(confirmedGone);
  // the other two go with a DEL and Yes each: the document is not listed in
  // this mode, so they are removed here by IMAP's own client in Python
  RunCmd("/usr/bin/python3 -c \"import imaplib,ssl,sys; c=ssl.create_default_context(cafile='" + TestEnv("ZQ_MAIL_CA_FILE") +
             "'); m=imaplib.IMAP4_SSL('localhost'," + TestEnv("ZQ_IMAPS_PORT") + ",ssl_context=c); m.login('" +
             TestEnv("ZQ_MAIL_USER") + "','" + TestEnv("ZQ_MAIL_PASSWORD") + "'); m.select('INBOX'); t,d=m.search(None,"
             "'SUBJECT','" + marker + "'); [m.store(n,'+FLAGS','\\\\Deleted') for n in d[0].split()]; m.expunge()\" 2>&1",
         &st);
}

}  // namespace

// A mail server that takes the connection and never answers (a wrong port
// that some other service holds): the reception window's Cancel and Esc stay
// in reach and end the wait at once, without a message in English.
TEST_F(ZqwinMail, ReceptionFromAServerThatNeverAnswersCanBeCancelled) {
  const std::string portFile = root_ + "/silent.port";
  const std::string script = root_ + "/silent.py";
  std::ofstream(script) << "import socket, sys, time\n"
                           "s = socket.socket(); s.bind(('127.0.0.1', 0)); s.listen(5)\n"
                           "open(sys.argv[1], 'w').write(str(s.getsockname()[1]))\n"
                           "held = []\n"
                           "while True:\n"
                           "    c, _ = s.accept(); held.append(c)\n";
  int st = -1;
  RunCmd("/usr/bin/python3 " + script + " " + portFile + " >/dev/null 2>&1 & echo $! > " + root_ + "/silent.pid",
         &st);
  std::string port;
  for (int i = 0; i < 50 && port.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    port = ReadWholeFile(portFile);
  }
  ASSERT_FALSE(port.empty());
  WriteUsers("localhost:" + port, "");
  {
    TZqwinSession zqwin({"-uZ", "ZQ7MAILR", "0"}, Env());
    ASSERT_TRUE(zqwin.Started());
    ASSERT_NE(zqwin.WaitWindow("Correo Electr"), "") << zqwin.ErrorOutput();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));   // connected, waiting for the greeting
    const auto asked = std::chrono::steady_clock::now();
    zqwin.Key("Escape");
    EXPECT_EQ(zqwin.WaitExit(8000), 0) << zqwin.ErrorOutput();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(5));
    EXPECT_EQ(zqwin.ErrorOutput().find("timed out"), std::string::npos) << zqwin.ErrorOutput();
  }
  RunCmd("kill $(cat " + root_ + "/silent.pid) 2>/dev/null", &st);
}

TEST_F(ZqwinMail, ReceptionOverImaps) { Receive("imap.localhost:993", "mail-reception"); }
TEST_F(ZqwinMail, ReceptionOverPop3s) { Receive("pop3.localhost:995", "mail-reception-pop3"); }

// A message the MIME reader cannot make anything of, put into the mailbox as
// the delivery would: the window says it could not be read, lists it all the
// same, and DEL with Yes deletes it on the server.
TEST_F(ZqwinMail, AnUnreadableMessageIsListedSaidAndCanBeDeleted) {
  REQUIRE_MAIL_SERVERS();
  WriteUsers("imap.localhost:993", "");
  const std::string marker = MailMarker("garbage");
  const std::string garbage = std::string("\x01\x02\x03 \xff\xfe\x00 ", 8) + marker;
  std::ofstream(TestEnv("ZQ_MAIL_DIR") + "/new/" + marker + ".eml", std::ios::binary) << garbage;
  // whether the message is in the mailbox, wherever the server keeps it
  auto there = [&] {
    std::error_code ec;
    for (const char* sub : {"/new", "/cur"})
      for (const auto& e : fs::directory_iterator(TestEnv("ZQ_MAIL_DIR") + sub, ec))
        if (ReadWholeFile(e.path().string()) == garbage) return true;
    return false;
  };
  TZqwinSession zqwin({"-uZ", "ZQ7MAILR", "0"}, Env());
  ASSERT_NE(zqwin.WaitWindow("Correo Electr"), "") << zqwin.ErrorOutput();
  // the message box (the window's own caption, a second window of that
  // name) comes before the listing is told; Enter answers it
  int windows = 0;
  for (int i = 0; i < 300 && windows < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    int st = -1;
    const std::string ids = RunCmd("xdotool search --onlyvisible --pid " + std::to_string(zqwin.Pid()) +
                                       " --name 'Correo Electr' 2>/dev/null",
                                   &st);
    windows = static_cast<int>(std::count(ids.begin(), ids.end(), '\n'));
  }
  ASSERT_EQ(windows, 2) << "no message said the message is unreadable\n" << zqwin.ErrorOutput();
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  zqwin.Key("Return");
  ASSERT_TRUE(WaitText([&] { return zqwin.ErrorOutput(); }, " listed\n")) << zqwin.ErrorOutput();
  const std::string said = zqwin.ErrorOutput();
  const int row = RowOf(said, "(unreadable ");
  ASSERT_GE(row, 0) << said;
  zqwin.WaitWindow("Correo Electr");
  for (int i = 0; i < row; ++i) zqwin.Key("Down");
  zqwin.Key("Delete");
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  zqwin.Key("Return");   // Yes
  bool gone = false;
  for (int i = 0; i < 50 && !gone; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    gone = !there();
  }
  EXPECT_TRUE(gone) << zqwin.ErrorOutput();
  zqwin.Key("Escape");
  EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
}

TEST_F(ZqwinMail, AnEmailSentWithItsProgressWindow) {
  REQUIRE_MAIL_SERVERS();
  WriteUsers("", "localhost:587");
  const std::string marker = MailMarker("smtpwin");
  const std::string file = root_ + "/informe.txt";
  std::ofstream(file) << "Informe mensual\n";
  TZqwinSession zqwin({"-uZ", "ZQ7SMTP", "ana@korvo.test", "Informe " + marker, "Adjunto el informe.", file}, Env());
  const std::string id = zqwin.WaitWindow("de Correo Electr");
  ASSERT_NE(id, "") << zqwin.ErrorOutput();
  for (int i = 0; i < 200 && ScanMaildir(marker).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  // the details: Shift+Tab from OK to the details button, Space shows them
  zqwin.Key("shift+Tab space");
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  Photograph(id, "smtp-progress");
  zqwin.Key("Return");
  EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
  EXPECT_EQ(zqwin.StandardOutput(), "sent\n");
  const ReadMail m = ReceivedMessage(marker);
  ASSERT_EQ(m.Files.size(), 1u);
  EXPECT_EQ(m.Files[0].substr(0, m.Files[0].find('|')), "informe.txt");
}

TEST_F(ZqwinMail, TheAttachmentListTakesTheArrowKeys) {
  WriteUsers("", "");
  TZqwinSession zqwin({"-uZ", "ZQ7ADJ", "informe anual.pdf", "copia 01.zip", "foto.jpg", "notas.txt"}, Env());
  const std::string id = zqwin.WaitWindow("Documentos Adjuntos");
  ASSERT_NE(id, "") << zqwin.ErrorOutput();
  ASSERT_TRUE(WaitText([&] { return zqwin.ErrorOutput(); }, "zqwin: selected informe anual.pdf\n"))
      << "entering selects the first: " << zqwin.ErrorOutput();
  zqwin.Key("Right Right");
  ASSERT_TRUE(WaitText([&] { return zqwin.ErrorOutput(); }, "zqwin: selected foto.jpg\n")) << zqwin.ErrorOutput();
  zqwin.Key("Right Right Right");
  ASSERT_TRUE(WaitText([&] { return zqwin.ErrorOutput(); }, "zqwin: selected notas.txt\n")) << zqwin.ErrorOutput();
  zqwin.Key("Left");
  const std::string last = "zqwin: selected foto.jpg\n";
  auto endsWithLast = [&] {
    const std::string said = zqwin.ErrorOutput();
    return said.size() >= last.size() && said.compare(said.size() - last.size(), last.size(), last) == 0;
  };
  for (int i = 0; i < 50 && !endsWithLast(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(endsWithLast()) << zqwin.ErrorOutput();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Photograph(id, "attachment-list");
  zqwin.Key("Escape");
  EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
}
