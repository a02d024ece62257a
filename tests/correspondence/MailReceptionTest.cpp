// Mail reception: which subjects are listed, the names received files are
// saved under, and a message with a backup set fetched from Dovecot over
// IMAPS and POP3S: kept on the server until the deletion is confirmed, its
// files only inside their private folder.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "correspondence/MailTransport.h"
#include "correspondence/ZQ7MAILR.h"
#include "tests/correspondence/MailServerFixture.h"

TEST(MailReception, SubjectsListedByModeAndProgram) {
  // The mark between the at signs and the mode are weighed together with the program. In mode 0 an
  // @@@ subject needs a fitting program name, while @I@ and @E@ are listed even with another name;
  // @C@ is listed in mode 1 and then for its own program. Some programs also accept another's
  // copies: FOLVIN's are listed for MUNDAR but not for KORVO.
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
  // Behind @@@ the program name goes as well as the mark, and the blanks at both ends are trimmed;
  // behind @I@ above, the whole text is kept.
  EXPECT_EQ(ShownSubject("@@@KORVO  Copia del 16/12 "), "Copia del 16/12");
}

TEST(MailReception, SavedNamesStayInTheirFolder) {
  // What follows the last slash, backslash or drive colon is kept. If that leaves nothing usable,
  // as with ".." or an empty name, the file is called "adjunto". A leading dot becomes an
  // underscore, so that no hidden file is made, and so does each control character.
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

// A message written by Python's email package with 20,000 attachments of one
// name and one whose name no disk takes (300 characters): each of the first
// is saved under a name of its own, in one pass; the last is not passed on
// as received but named as not saved.
TEST(MailReception, ManyAttachmentsOfOneNameAndOneThatCannotBeWritten) {
  char t[] = "/tmp/zq-mailrmany-XXXXXX";
  const std::string dir = mkdtemp(t);
  const std::string raw = dir + "/many.eml";
  // Starting at -1 keeps a status that was not filled in from passing for success.
  int st = -1;
  // The shell takes the script between double quotes, so the Python inside uses single quotes
  // only. Each attachment holds its own index as text, which later shows whether contents and
  // names stayed paired. Python's error output is joined to out for the assertion's message.
  const std::string out = RunCmd("/usr/bin/python3 -c \"import sys\n"
                                 "from email.mime.multipart import MIMEMultipart\n"
                                 "from email.mime.application import MIMEApplication\n"
                                 "from email.mime.text import MIMEText\n"
                                 "m = MIMEMultipart(); m['Subject'] = 'muchos'; m.attach(MIMEText('texto'))\n"
                                 "def add(data, name):\n"
                                 "    a = MIMEApplication(data)\n"
                                 "    a.add_header('Content-Disposition', 'attachment', filename=name)\n"
                                 "    m.attach(a)\n"
                                 "for i in range(20000): add(b'%d' % i, 'copia.zip')\n"
                                 "add(b'long', 'x' * 300 + '.txt')\n"
                                 "open(sys.argv[1], 'wb').write(m.as_bytes())\" '" + raw + "' 2>&1",
                                 &st);
  ASSERT_EQ(st, 0) << out;
  const std::string folder = dir + "/in";
  mkdir(folder.c_str(), 0700);
  const TReceivedMessage r = ParseReceivedMessage(ReadWholeFile(raw), folder);
  // The text part and the attachment with the overlong name are not counted among the files. This
  // has to stop the test on failure, since the next line reads Files[0].
  ASSERT_EQ(r.Files.size(), 20000u);
  EXPECT_EQ(r.Files[0], folder + "/copia.zip");
  // The first file keeps the plain name and the later ones carry their position counted from one:
  // index 1 is 2_copia.zip and index 19999 is 20000_copia.zip.
  for (size_t i = 1; i < r.Files.size(); ++i)
    ASSERT_EQ(r.Files[i], folder + "/" + std::to_string(i + 1) + "_copia.zip") << i;
  // A sample of 21 files, from index 0 to 19940, is enough to show that the order was kept,
  // without reading all of them back.
  for (size_t i = 0; i < r.Files.size(); i += 997) EXPECT_EQ(ReadWholeFile(r.Files[i]), std::to_string(i));
  // The name is reported in full, 304 characters with its extension, so the person can be told
  // exactly which file is absent.
  EXPECT_EQ(r.Unsaved, std::vector<std::string>{std::string(300, 'x') + ".txt"});
  EXPECT_NE(r.Text.find("texto"), std::string::npos);
  std::system(("rm -rf '" + dir + "'").c_str());
}

namespace {

std::string Dir() {
  static std::string d = [] {
    char t[] = "/tmp/zq-mailrtest-XXXXXX";
    return std::string(mkdtemp(t));
  }();
  return d;
}

// The result points into List, so it is good only while that list lives and is not changed; null
// means that no subject holds the marker.
const RegMiss* Find(const std::vector<RegMiss>& List, const std::string& Marker) {
  for (const RegMiss& r : List)
    if (r.Subject.find(Marker) != std::string::npos) return &r;
  return nullptr;
}

// Sends one message and then opens three sessions in turn: one that fetches and discards, one that
// fetches and deletes, and one that looks whether the message is gone. The first two boxes have a
// block of their own so that their session is over before the next begins.
void ReceiveCrosscheck(const std::string& Server) {
  REQUIRE_MAIL_SERVERS();
  const std::string marker = MailMarker("rx");
  const std::string subject = "@@@KORVO Copia " + marker;
  const std::string evil = "/tmp/zq-evil-" + std::to_string(getpid()) + ".txt";
  // A file left by an earlier process with the same number would look like an escape from the
  // private folder, so it is removed first.
  std::remove(evil.c_str());
  const std::string set = Dir() + "/set.bin";
  // The length is given because the data holds a zero byte, where a plain C string would end. The
  // 20 bytes are the 19 written out and the literal's own terminator.
  std::ofstream(set, std::ios::binary) << std::string("PK\3\4 backup set \0\1\2", 20);
  int st = 0;
  // The same file is attached three times as name=path: under a plain name, under one that climbs
  // to the root and down into /tmp, and under one with Windows separators.
  const std::string out = RunCmd("/usr/bin/python3 '" + MailTestScript("send_mail.py") + "' " + TestEnv("ZQ_SMTP_PORT") +
                                     " '" + subject + "' 'Copia de seguridad' 'copia 01.zip=" + set +
                                     "' '../../../../../.." + evil + "=" + set + "' '..\\x\\notes.txt=" + set + "' 2>&1",
                                 &st);
  ASSERT_EQ(st, 0) << out;

  // Cancel: the files go, the message stays
  {
    TMailbox box(Server, TestEnv("ZQ_MAIL_USER"), TestEnv("ZQ_MAIL_PASSWORD"));
    const RegMiss* m = nullptr;
    // The list stands outside the assertion because m points into it and is used until the end of
    // the block.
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
    // The mask keeps the permission bits and drops the file type. 0700 means that other users can
    // neither list nor open the received files.
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    std::vector<std::string> names;
    for (const std::string& f : r.Files) {
      EXPECT_EQ(f.substr(0, f.rfind('/')), box.Folder());
      names.push_back(f.substr(f.rfind('/') + 1));
      EXPECT_EQ(ReadWholeFile(f), ReadWholeFile(set)) << f;
    }
    // substr(5) takes "/tmp/" off the path, leaving the bare name that the climbing attachment
    // should be saved under. The names are also expected in the order sent.
    EXPECT_EQ(names, (std::vector<std::string>{"copia 01.zip", evil.substr(5), "notes.txt"}));
    EXPECT_NE(access(evil.c_str(), F_OK), 0) << "a file was written outside the private folder";
    // The path is copied before the discard, so the check below asks for the folder that existed,
    // whatever Folder() returns afterwards.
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
    // Fetching alone must leave the message in place. The list is a temporary, so the pointer is
    // compared with null within this statement and not kept.
    EXPECT_NE(Find(box.List(), marker), nullptr) << "deleted before the confirmation";
    ASSERT_NO_THROW(box.Delete(*m)) << box.LastError;
    EXPECT_EQ(access(r.Files[0].c_str(), F_OK), 0) << "the confirmed files are the caller's";
    // Delete leaves the fetched files on disk, so the test clears the folder itself, while box
    // still knows its path.
    std::system(("rm -rf '" + box.Folder() + "'").c_str());
  }
  // A new log-in, after the deleting session has closed: POP3 carries out its deletions when the
  // connection ends, so asking earlier could still show the message.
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
  // Without this variable the test servers' certificate authority is unknown, so the certificate
  // cannot be verified. The checks use EXPECT, not ASSERT, so that the variable is put back even
  // when List() does not throw and the later tests can still connect.
  unsetenv("ZQ_MAIL_CA_FILE");
  TMailbox box("imap.localhost:993", TestEnv("ZQ_MAIL_USER"), TestEnv("ZQ_MAIL_PASSWORD"));
  EXPECT_THROW(box.List(), std::exception);
  setenv("ZQ_MAIL_CA_FILE", ca.c_str(), 1);
  // said in the person's language
  EXPECT_NE(box.LastError.find("certificado"), std::string::npos) << box.LastError;
}

// What libcurl reports in English reaches the person in the interface's
// language; a server's own reply (its code and words) follows.
TEST(MailReception, FailuresAreSaidInThePersonsWordsWithTheServersReply) {
  // Code is libcurl's result number. For a known code its English detail is dropped, unless it
  // carries a server reply: "Recv failure: 530 5.7.0 ..." keeps the part from 530 on, in
  // parentheses. A code without a sentence of its own, like 3 here, gets a general one followed by
  // the whole detail.
  struct Case {
    int Code;
    const char* Detail;
    const char* Said;
  } const cases[] = {
      {28, "Connection timed out after 20001 milliseconds",
       "El servidor de correo no responde: se ha agotado el tiempo de espera."},
      {7, "Failed to connect to localhost port 9 after 0 ms: Couldn't connect to server",
       "No se puede conectar con el servidor de correo: no responde en ese puerto."},
      {67, "Login denied", "El servidor de correo ha rechazado el usuario o la contrase\xF1" "a."},
      {56, "Recv failure: 530 5.7.0 Authentication required",
       "Se ha perdido la conexi\xF3n con el servidor de correo. (530 5.7.0 Authentication required)"},
      {42, "Callback aborted", "Conexi\xF3n cancelada por el usuario."},
      {3, "URL rejected: Malformed input", "Error de comunicaci\xF3n con el servidor de correo: URL rejected: Malformed input"},
  };
  for (const Case& c : cases) EXPECT_EQ(MailFailureText(c.Code, c.Detail), c.Said) << c.Code;
}

namespace {

// A message the MIME reader cannot make anything of, put into the mailbox
// as the delivery would: it is listed, marked unreadable, never left out, and
// it can be deleted.
void UnreadableListed(const std::string& Server) {
  REQUIRE_MAIL_SERVERS();
  const std::string name = TestEnv("ZQ_MAIL_DIR") + "/new/" + MailMarker("unreadable") + ".garbage";
  // As above, the explicit length carries the data past its zero byte.
  std::ofstream(name, std::ios::binary) << std::string("\x01\x02\x03 \xff\xfe\x00 zz", 11);
  {
    TMailbox box(Server, TestEnv("ZQ_MAIL_USER"), TestEnv("ZQ_MAIL_PASSWORD"));
    std::vector<RegMiss> list;
    ASSERT_NO_THROW(list = box.List()) << box.LastError;
    // With no readable subject there is no marker to search for, so the messages are told by their
    // flag, and those left by earlier runs are collected and deleted too.
    std::vector<RegMiss> unreadable;
    for (const RegMiss& r : list)
      if (r.Unreadable) unreadable.push_back(r);
    ASSERT_FALSE(unreadable.empty()) << Server;
    EXPECT_TRUE(unreadable[0].Subject.empty());
    // Number is what remains to tell such a message from the others when the subject is empty.
    EXPECT_FALSE(unreadable[0].Number.empty());
    for (const RegMiss& r : unreadable) ASSERT_NO_THROW(box.Delete(r)) << box.LastError;
  }
  // POP3 deletes when the connection ends
  TMailbox after(Server, TestEnv("ZQ_MAIL_USER"), TestEnv("ZQ_MAIL_PASSWORD"));
  for (const RegMiss& r : after.List()) EXPECT_FALSE(r.Unreadable) << r.Number;
}

}  // namespace

TEST(MailReceptionCrosscheck, AnUnreadableMessageIsListedOverImaps) { UnreadableListed("imap.localhost:993"); }
TEST(MailReceptionCrosscheck, AnUnreadableMessageIsListedOverPop3s) { UnreadableListed("pop3.localhost:995"); }
