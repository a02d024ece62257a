// Mail reception: which subjects are listed, the names received files are
// saved under, and a message with a backup set fetched from Dovecot over
// IMAPS and POP3S: kept on the server until the deletion is confirmed, its
// files only inside their private folder.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "correspondence/ZQ7MAILR.h"
#include "tests/correspondence/MailServerFixture.h"

TEST(MailReception, SubjectsListedByModeAndProgram) {
  struct Case {
    const char* Subject;
    int Mode;
    const char* Program;
    bool Listed;
  } cases[] = {
      {"@@@KORVO copia 01", 0, "KORVO", true},   {"@@@OTRO copia", 0, "KORVO", false},
      {"@D@KORVO datos", 0, "KORVO", true},      {"@T@KORVO tablas", 0, "KORVO", true},
      {"@I@cualquiera", 0, "KORVO", true},       {"@E@OTRO x", 0, "KORVO", true},
      {"@C@KORVO x", 0, "KORVO", false},         {"@C@KORVO x", 1, "KORVO", true},
      {"@C@OTRO x", 1, "KORVO", false},          {"@@@KORVO x", 1, "KORVO", false},
      {"@@@FOLVIN copia", 0, "MUNDAR", true},    {"@@@PALOSKI copia", 0, "FOLVIN", true},
      {"@@@FOLVIN copia", 0, "KORVO", false},    {"Hola", 0, "KORVO", false},
  };
  for (const Case& c : cases) EXPECT_EQ(SubjectFitsMode(c.Subject, c.Mode, c.Program), c.Listed) << c.Subject << " " << c.Mode;
  EXPECT_EQ(ShownSubject("@I@Informe anual"), "Informe anual");
  EXPECT_EQ(ShownSubject("@@@KORVO  Copia del 16/12 "), "Copia del 16/12");
}

TEST(MailReception, SavedNamesStayInTheirFolder) {
  struct Case {
    const char* Name;
    const char* Saved;
  } cases[] = {
      {"copia.zip", "copia.zip"},
      {"../../etc/passwd", "passwd"},
      {"..\\..\\Windows\\evil.exe", "evil.exe"},
      {"C:evil.bat", "evil.bat"},
      {"..", "adjunto"},
      {"", "adjunto"},
      {".bashrc", "_bashrc"},
      {"a\nb\tc.txt", "a_b_c.txt"},
  };
  for (const Case& c : cases) EXPECT_EQ(SafeAttachmentName(c.Name), c.Saved) << c.Name;
}

namespace {

std::string Dir() {
  static std::string d = [] {
    char t[] = "/tmp/zq-mailrtest-XXXXXX";
    return std::string(mkdtemp(t));
  }();
  return d;
}

const RegMiss* Find(const std::vector<RegMiss>& List, const std::string& Marker) {
  for (const RegMiss& r : List)
    if (r.Subject.find(Marker) != std::string::npos) return &r;
  return nullptr;
}

void ReceiveCrosscheck(const std::string& Server) {
  REQUIRE_MAIL_SERVERS();
  const std::string marker = MailMarker("rx");
  const std::string subject = "@@@KORVO Copia " + marker;
  const std::string evil = "/tmp/zq-evil-" + std::to_string(getpid()) + ".txt";
  std::remove(evil.c_str());
  const std::string set = Dir() + "/set.bin";
  std::ofstream(set, std::ios::binary) << std::string("PK\3\4 backup set \0\1\2", 20);
  int st = 0;
  const std::string out = RunCmd("/usr/bin/python3 '" + MailTestScript("send_mail.py") + "' " + TestEnv("ZQ_SMTP_PORT") +
                                     " '" + subject + "' 'Copia de seguridad' 'copia 01.zip=" + set +
                                     "' '../../../../../.." + evil + "=" + set + "' '..\\x\\notes.txt=" + set + "' 2>&1",
                                 &st);
  ASSERT_EQ(st, 0) << out;

  // Cancel: the files go, the message stays
  {
    TMailbox box(Server, TestEnv("ZQ_MAIL_USER"), TestEnv("ZQ_MAIL_PASSWORD"));
    const RegMiss* m = nullptr;
    std::vector<RegMiss> list;
    ASSERT_NO_THROW(list = box.List()) << box.LastError;
    m = Find(list, marker);
    ASSERT_NE(m, nullptr) << Server;
    EXPECT_EQ(m->From, "otra@korvo.test");
    EXPECT_TRUE(SubjectFitsMode(m->Subject, 0, "KORVO"));
    TReceivedMessage r = box.Retrieve(*m);
    EXPECT_NE(r.Text.find("Copia de seguridad"), std::string::npos) << r.Text;
    ASSERT_EQ(r.Files.size(), 3u);
    struct stat folder;
    ASSERT_EQ(stat(box.Folder().c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    std::vector<std::string> names;
    for (const std::string& f : r.Files) {
      EXPECT_EQ(f.substr(0, f.rfind('/')), box.Folder());
      names.push_back(f.substr(f.rfind('/') + 1));
      EXPECT_EQ(ReadWholeFile(f), ReadWholeFile(set)) << f;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"copia 01.zip", evil.substr(5), "notes.txt"}));
    EXPECT_NE(access(evil.c_str(), F_OK), 0) << "a file was written outside the private folder";
    const std::string folderPath = box.Folder();
    box.DiscardReceived();
    for (const std::string& f : r.Files) EXPECT_NE(access(f.c_str(), F_OK), 0) << f;
    EXPECT_NE(access(folderPath.c_str(), F_OK), 0);
  }
  // OK twice: fetched, then deleted on the server
  {
    TMailbox box(Server, TestEnv("ZQ_MAIL_USER"), TestEnv("ZQ_MAIL_PASSWORD"));
    const std::vector<RegMiss> list = box.List();
    const RegMiss* m = Find(list, marker);
    ASSERT_NE(m, nullptr) << "the cancelled message is no longer on the server";
    TReceivedMessage r = box.Retrieve(*m);
    EXPECT_EQ(r.Files.size(), 3u);
    EXPECT_NE(Find(box.List(), marker), nullptr) << "deleted before the confirmation";
    ASSERT_NO_THROW(box.Delete(*m)) << box.LastError;
    EXPECT_EQ(access(r.Files[0].c_str(), F_OK), 0) << "the confirmed files are the caller's";
    std::system(("rm -rf '" + box.Folder() + "'").c_str());
  }
  TMailbox after(Server, TestEnv("ZQ_MAIL_USER"), TestEnv("ZQ_MAIL_PASSWORD"));
  EXPECT_EQ(Find(after.List(), marker), nullptr) << "the confirmed message is still on the server";
}

}  // namespace

TEST(MailReceptionCrosscheck, OverImaps) { ReceiveCrosscheck("imap.localhost:993"); }
TEST(MailReceptionCrosscheck, OverPop3s) { ReceiveCrosscheck("pop3.localhost:995"); }
TEST(MailReceptionCrosscheck, OverImapWithStartTls) { ReceiveCrosscheck("imap.localhost:143"); }

TEST(MailReception, ARefusedCertificateReadsNothing) {
  REQUIRE_MAIL_SERVERS();
  const std::string ca = TestEnv("ZQ_MAIL_CA_FILE");
  unsetenv("ZQ_MAIL_CA_FILE");
  TMailbox box("imap.localhost:993", TestEnv("ZQ_MAIL_USER"), TestEnv("ZQ_MAIL_PASSWORD"));
  EXPECT_THROW(box.List(), std::exception);
  setenv("ZQ_MAIL_CA_FILE", ca.c_str(), 1);
  EXPECT_NE(box.LastError.find("certificate"), std::string::npos) << box.LastError;
}
