// Sending e-mail: the messages our MIME writer builds, sent to the project's
// SMTP server and read back from its Maildir by Python's email module; TLS
// by the port, log-in, refused certificates and unreachable servers.
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <fstream>

#include "correspondence/MailMime.h"
#include "correspondence/MailTransport.h"
#include "correspondence/ZQ7SMTP.h"
#include "tests/correspondence/MailServerFixture.h"

namespace {

// Made on the first call and shared by the tests of this file, so file names have to differ where
// two files are needed at once.
std::string TempDir() {
  static std::string dir = [] {
    char t[] = "/tmp/zq-mailtest-XXXXXX";
    return std::string(mkdtemp(t));
  }();
  return dir;
}

// Writing a name again replaces the earlier file. The temporary stream closes within its
// statement, so the data is on disk when the path is returned.
std::string WriteTempFile(const std::string& Name, const std::string& Data) {
  const std::string path = TempDir() + "/" + Name;
  std::ofstream(path, std::ios::binary) << Data;
  return path;
}

// md5sum prints the digest first and the file name after it; the first 32 characters are the hex
// digest. The input file is reused by each call, which is fine because it has been read before the
// call returns.
std::string Md5Of(const std::string& Data) {
  const std::string path = WriteTempFile("md5-input", Data);
  int st = 0;
  std::string out = RunCmd("md5sum '" + path + "'", &st);
  return out.substr(0, 32);
}

// Sends with a fixed sender and two recipients, so the tests vary server, log-in, content and
// password. The default password is read from the environment at each call, not once. Details
// stays null for a caller that doesn't want the log, and the interactive mode is turned off before
// sending.
bool Send(const std::string& Server, int LogIn, const std::string& Subject, const std::string& Body,
          const std::vector<std::string>& Files = {}, const std::vector<std::string>& Names = {},
          std::vector<std::string>* Details = nullptr, const std::string& Password = TestEnv("ZQ_MAIL_PASSWORD")) {
  EnvioInteractivo = false;
  return SendMailMessage(Server, LogIn, TestEnv("ZQ_MAIL_USER"), Password, "Oficina <oficina@korvo.test>",
                         "Ana Pérez <ana@cliente.test>; pedidos@cliente.test", Subject, Files, Names, Body, Details);
}

// One string with a line for each entry, so a test can search the whole log at once and print it
// when a check fails.
std::string Joined(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& x : v) s += x + "\n";
  return s;
}

}  // namespace

TEST(MailPortRule, TlsByThePortAndTestPortsByTheMap) {
  // The variable may already hold the map that the server tests connect through, so it is kept and
  // put back at the end.
  const std::string kept = TestEnv("ZQ_MAIL_PORT_MAP");
  setenv("ZQ_MAIL_PORT_MAP", "465=31465 587=31587", 1);
  // Port is what the server text names and ConnectPort is where the connection goes. TLS follows
  // the named port: 465 means implicit TLS even though the map leads to 31465. A port that is not
  // in the map, like 2525, is used as it is, and one that is not a number, like x5, falls back to
  // the default 25 passed below.
  struct Case {
    const char* Server;
    int Port, ConnectPort;
    MailTls Tls;
  } cases[] = {
      {"smtp.example.com:587", 587, 31587, MailTls::StartTls}, {"smtp.example.com:465", 465, 31465, MailTls::Implicit},
      {"smtp.example.com:2525", 2525, 2525, MailTls::None},    {"smtp.example.com:x5", 25, 25, MailTls::None},
      {"smtp.example.com", 25, 25, MailTls::None},             {"imap.example.com:993", 993, 993, MailTls::Implicit},
  };
  for (const Case& c : cases) {
    MailEndpoint e = ParseMailServer(c.Server, 25);
    // Without a colon find returns npos, and substr then gives the whole text, so a server without
    // a port is its own expected host.
    EXPECT_EQ(e.Host, std::string(c.Server).substr(0, std::string(c.Server).find(':'))) << c.Server;
    EXPECT_EQ(e.Port, c.Port) << c.Server;
    EXPECT_EQ(e.ConnectPort, c.ConnectPort) << c.Server;
    EXPECT_EQ(e.Tls, c.Tls) << c.Server;
  }
  // An empty value is treated as a variable that was not set, and is removed instead of being left
  // as an empty map.
  if (kept.empty())
    unsetenv("ZQ_MAIL_PORT_MAP");
  else
    setenv("ZQ_MAIL_PORT_MAP", kept.c_str(), 1);
}

// The mail windows ask for the encrypted connections' module only for a
// server given with its port.
TEST(MailPortRule, OnlyAServerWithAPortNeedsTheEncryptionModule) {
  // The port decides and not the host: localhost with a port needs the module, while a full server
  // name without one does not.
  const std::pair<const char*, bool> cases[] = {
      {"smtp.korvana.es:465", true}, {"localhost:587", true}, {"smtp.korvana.es", false}, {"", false}};
  for (const auto& [server, needed] : cases) EXPECT_EQ(SecureMailModuleNeeded(server), needed) << server;
}

TEST(MailBody, LongLinesBreakAfterTheLastBlankOrSemicolonWithin500) {
  // The blank or semicolon stays at the end of the first piece: 479 letters and a blank make 480,
  // and 300 letters and a semicolon make 301. A line without either is cut at 500, so 1200 gives
  // 500, 500 and 200. A line of exactly 500 is left whole.
  struct Case {
    std::string Line;
    std::vector<size_t> Lengths;
  } cases[] = {
      {std::string(479, 'a') + " " + std::string(120, 'b'), {480, 120}},
      {std::string(600, 'c'), {500, 100}},
      {std::string(300, 'd') + ";" + std::string(400, 'e'), {301, 400}},
      {std::string(1200, 'f'), {500, 500, 200}},
      {std::string(500, 'g'), {500}},
  };
  for (const Case& c : cases) {
    std::string out = BreakLongBodyLines(c.Line);
    std::vector<size_t> lengths;
    size_t start = 0;
    // Measures the pieces between line breaks without counting the breaks. The last piece has none
    // after it, so its length is added before the loop ends.
    for (;;) {
      size_t e = out.find("\r\n", start);
      lengths.push_back((e == std::string::npos ? out.size() : e) - start);
      if (e == std::string::npos) break;
      start = e + 2;
    }
    EXPECT_EQ(lengths, c.Lengths) << c.Line.substr(0, 5);
  }
}

TEST(MailBody, PlainAlternativeOfAPage) {
  // The title is not part of the text. A br and the border between two paragraphs each give one
  // line break, with none left at the end; entities become single Windows-1252 bytes; and runs of
  // blanks and line breaks shrink to one blank, except at the ends, where they go.
  struct Case {
    const char* Html;
    const char* Plain;
  } cases[] = {
      {"<html><head><title>t</title></head><body>Hola<br>mundo</body></html>", "Hola\r\nmundo"},
      {"<p>Uno &amp; dos</p><p>Pe&ntilde;a &#241; &lt;x&gt;</p>", "Uno & dos\r\nPe\xF1" "a \xF1 <x>"},
      {"<body>  muchos\r\n   blancos  </body>", "muchos blancos"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(HtmlToPlainText(c.Html), c.Plain) << c.Html;
}

TEST(MailBody, AMissingAttachmentStopsTheMessageNamingIt) {
  MailMessageParts m;
  m.Body = "<html><body>x</body></html>";
  m.Files = {TempDir() + "/no-such-file.pdf"};
  m.Names = {"Factura.pdf"};
  try {
    BuildMailMessage(m);
    FAIL() << "a message without its attachment was written";
  } catch (const MissingAttachmentError& e) {
    // The error has to name the file on disk, since Factura.pdf is just the name the recipient
    // would have seen.
    EXPECT_NE(std::string(e.what()).find("no-such-file.pdf"), std::string::npos) << e.what();
  }
}

// The three trees, and the HTML file that is the page itself.
TEST(MailSendCrosscheck, MimeTreesAsPythonReadsThem) {
  REQUIRE_MAIL_SERVERS();
  const std::string picture = WriteTempFile("Imagen1.jpeg", std::string("\xFF\xD8\xFF\xE0 picture bytes", 18));
  // The file on disk ends in .TMP, so the application/pdf expected below cannot come from its
  // extension.
  const std::string pdf = WriteTempFile("FX1.TMP", "%PDF-1.4 not really\n\x01\x02\x03");
  const std::string page = WriteTempFile("pagina.html", "<html><body><b>La p\xE1gina</b></body></html>");
  // Content id, mark and file name joined in one string make this an inline picture. The page
  // refers to the same id without the angle brackets, as cid:Imagen1@Kv.
  const std::string pictureName = std::string("<Imagen1@Kv>") + InlinePictureMark + "Imagen1.jpeg";
  const std::string alternative = "multipart/alternative[text/plain,text/html]";
  // Tree writes a container with its parts in brackets, so "both" reads as mixed around related
  // around alternative. A file line holds name, content id, disposition, type and MD5 of the
  // contents, with Python's None where a header is absent: a picture has an id and no disposition,
  // an attachment the reverse.
  struct Case {
    const char* Name;
    std::vector<std::string> Files, Names;
    std::string Tree;
    std::vector<std::string> FileLines;
  } cases[] = {
      {"none", {}, {}, alternative, {}},
      {"picture", {picture}, {pictureName}, "multipart/related(multipart/alternative)[" + alternative + ",image/jpeg]",
       {"Imagen1.jpeg|<Imagen1@Kv>|None|image/jpeg|" + Md5Of(ReadWholeFile(picture))}},
      {"attachment", {pdf}, {"Factura Nº 7.pdf"}, "multipart/mixed[" + alternative + ",application/pdf]",
       {"Factura N\xBA 7.pdf|None|attachment|application/pdf|" + Md5Of(ReadWholeFile(pdf))}},
      {"both", {picture, pdf}, {pictureName, "Factura.pdf"},
       "multipart/mixed[multipart/related(multipart/alternative)[" + alternative + ",image/jpeg],application/pdf]",
       {"Imagen1.jpeg|<Imagen1@Kv>|None|image/jpeg|" + Md5Of(ReadWholeFile(picture)),
        "Factura.pdf|None|attachment|application/pdf|" + Md5Of(ReadWholeFile(pdf))}},
      {"htmlfile", {page}, {"pagina.html"}, "multipart/alternative[text/plain,text/html]", {}},
  };
  // the display name is Windows-1252 text
  cases[2].Names[0] = "Factura N\xBA 7.pdf";
  for (const Case& c : cases) {
    const std::string marker = MailMarker(c.Name);
    // For the page sent as a file the body is plain text, which becomes the plain part while the
    // file becomes the HTML part. In the other cases the body is the page and its plain text is
    // made from it.
    const std::string body = std::string(c.Name) == "htmlfile" ? "El texto plano" : "<html><body>Hola <img src=\"cid:Imagen1@Kv\"></body></html>";
    std::vector<std::string> details;
    ASSERT_TRUE(Send("localhost:25", 0, marker, body, c.Files, c.Names, &details)) << c.Name << "\n" << Joined(details);
    ReadMail r = ReceivedMessage(marker);
    EXPECT_EQ(r["tree"], c.Tree) << c.Name;
    // For "htmlfile" the list is empty: the page must not turn up a second time as an attachment.
    EXPECT_EQ(r.Files, c.FileLines) << c.Name;
    EXPECT_EQ(r["subject"], marker);
    if (std::string(c.Name) == "htmlfile") {
      EXPECT_EQ(r["plain"], "El texto plano\n");
      EXPECT_NE(r["html"].find("La p\xE1gina"), std::string::npos) << r["html"];
    } else {
      EXPECT_NE(r["html"].find("cid:Imagen1@Kv"), std::string::npos) << r["html"];
      // The picture leaves no trace in the plain text, and the blank before it goes as well.
      EXPECT_EQ(r["plain"], "Hola\n");
    }
  }
}

TEST(MailSendCrosscheck, LongLinesAndLatinTextArriveAsWritten) {
  REQUIRE_MAIL_SERVERS();
  const std::string marker = MailMarker("lines");
  // The letter after \xF1 is written as \x61 because a plain a would be taken as one more digit of
  // the escape.
  const std::string body = "<html><body>\r\n" + std::string(479, 'a') + " " + std::string(120, 'b') + "\r\n" +
                           std::string(600, 'c') + "\r\nCami\xF3n de Pe\xF1\x61 y Ca\xF1\x61mares</body></html>";
  std::vector<std::string> details;
  ASSERT_TRUE(Send("localhost:25", 0, marker + " \xE1rbol", body, {}, {}, &details)) << Joined(details);
  ReadMail r = ReceivedMessage(marker);
  EXPECT_EQ(r["subject"], marker + " \xE1rbol");
  EXPECT_EQ(r["htmlcharset"], "iso-8859-1");
  EXPECT_EQ(r["plaincharset"], "iso-8859-1");
  EXPECT_EQ(r["x-mailer"], r["organization"]);
  // getline leaves the carriage return at the end of a line, so it is subtracted and the lengths
  // count text alone.
  std::vector<size_t> lengths;
  std::istringstream in(r["html"]);
  std::string line;
  while (std::getline(in, line)) lengths.push_back(line.size() - (!line.empty() && line.back() == '\r'));
  // The first line is the 12 characters of the two opening tags. The 600 characters with a blank
  // at 480 give 480 and 120, the unbroken 600 give 500 and 100, and the last line with its closing
  // tags has 40.
  EXPECT_EQ(lengths, (std::vector<size_t>{12, 480, 120, 500, 100, 40}));
  EXPECT_NE(r["html"].find("Cami\xF3n de Pe\xF1" "a"), std::string::npos);
}

TEST(MailSendCrosscheck, TlsAndLogInByThePort) {
  REQUIRE_MAIL_SERVERS();
  // DetailHas is text the log must contain; the empty string is found in every log, so the
  // successful cases ask nothing of it. 535 and 530 are the SMTP server's own reply codes.
  struct Case {
    const char* Server;
    int LogIn;
    bool GoodPassword, TrustTestCa, Sent;
    const char* DetailHas;
  } cases[] = {
      {"localhost:25", 0, true, true, true, ""},        // plain port, STARTTLS taken as offered
      {"localhost:25", 1, true, true, true, ""},        // log-in after STARTTLS
      {"localhost:587", 1, true, true, true, ""},       // STARTTLS required
      {"localhost:465", 1, true, true, true, ""},       // implicit TLS
      {"localhost:465", 1, false, true, false, "535"},  // refused log-in
      {"localhost:587", 0, true, true, false, "530"},   // the submission port wants a log-in
      {"localhost:465", 1, true, false, false, "certificado"},
      {"localhost:587", 1, true, false, false, "certificado"},
  };
  const std::string ca = TestEnv("ZQ_MAIL_CA_FILE");
  for (const Case& c : cases) {
    const std::string marker = MailMarker("tls");
    if (!c.TrustTestCa) unsetenv("ZQ_MAIL_CA_FILE");
    std::vector<std::string> details;
    const bool sent = Send(c.Server, c.LogIn, marker, "<html><body>x</body></html>", {}, {}, &details,
                           c.GoodPassword ? TestEnv("ZQ_MAIL_PASSWORD") : "wrong");
    // Put back straight after sending and before the checks, so the next case and the later tests
    // trust the test certificate again.
    setenv("ZQ_MAIL_CA_FILE", ca.c_str(), 1);
    const std::string label = std::string(c.Server) + " login " + std::to_string(c.LogIn);
    EXPECT_EQ(sent, c.Sent) << label << "\n" << Joined(details);
    const auto received = ReceivedMessages(marker);
    // Send names two recipients, yet one file is expected in the Maildir. After a failure there
    // must be none, which shows that nothing was delivered before the error.
    EXPECT_EQ(received.size(), c.Sent ? 1u : 0u) << label;
    for (const std::string& f : received) std::remove(f.c_str());
    EXPECT_NE(Joined(details).find(c.DetailHas), std::string::npos) << label << "\n" << Joined(details);
    // the password never shows
    EXPECT_EQ(Joined(details).find(TestEnv("ZQ_MAIL_PASSWORD")), std::string::npos) << label;
  }
}

// A server that offers no STARTTLS never sees the password.
TEST(MailSend, NoPasswordOverAConnectionWithoutTls) {
  REQUIRE_MAIL_SERVERS();
  const int port = std::atoi(TestEnv("ZQ_SMTP_PORT").c_str()) + 1;
  const std::string log = TempDir() + "/plain-smtp.log";
  // The server runs in the background and its debug output goes to the log that the last check
  // reads. The echo leaves the process number as the command's output, so that it can be stopped
  // later.
  std::string cmd = "/usr/bin/python3 -m aiosmtpd -n -d -c aiosmtpd.handlers.Sink -l 127.0.0.1:" +
                    std::to_string(port) + " >" + log + " 2>&1 & echo $!";
  int st = 0;
  const std::string pid = RunCmd(cmd, &st);
  ASSERT_FALSE(pid.empty());
  bool up = false;
  // The server needs a moment before it listens, so the port is tried up to 100 times with a tenth
  // of a second between tries. The /dev/tcp path is a feature of bash, which is why bash is called
  // by name.
  for (int i = 0; i < 100 && !up; ++i) {
    up = std::system(("bash -c '(exec 3<>/dev/tcp/127.0.0.1/" + std::to_string(port) + ") 2>/dev/null'").c_str()) == 0;
    if (!up) usleep(100000);
  }
  std::vector<std::string> details;
  const bool withLogIn = up && Send("127.0.0.1:" + std::to_string(port), 1, MailMarker("notls"), "<p>x</p>", {}, {}, &details);
  std::vector<std::string> details2;
  const bool without = up && Send("127.0.0.1:" + std::to_string(port), 0, MailMarker("notls"), "<p>x</p>", {}, {}, &details2);
  // Stopped before the assertions that can leave the test, so the server does not outlive a failed
  // run. Both sends are skipped if it never came up.
  std::system(("kill " + pid).c_str());
  ASSERT_TRUE(up) << ReadWholeFile(log);
  EXPECT_FALSE(withLogIn);
  // The refusal has to give its reason, the absent STARTTLS. The same server takes the message
  // when no log-in is asked for, so it is the password that calls for encryption here, not the
  // mail.
  EXPECT_NE(Joined(details).find("STARTTLS"), std::string::npos) << Joined(details);
  EXPECT_TRUE(without) << Joined(details2);
  // The server logs the commands it receives in this form, so an AUTH line would mean that
  // credentials had been offered.
  EXPECT_EQ(ReadWholeFile(log).find(">> b'AUTH"), std::string::npos) << ReadWholeFile(log);
}

TEST(MailSend, AClosedPortIsTriedThreeTimes) {
  // a port of the test range that nothing listens on
  const int port = std::atoi(TestEnv("ZQ_SMTP_PORT").empty() ? "28025" : TestEnv("ZQ_SMTP_PORT").c_str()) + 74;
  std::vector<std::string> details;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(Send("127.0.0.1:" + std::to_string(port), 0, "closed", "<p>x</p>", {}, {}, &details));
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
  // Bounds the three attempts together with whatever waiting lies between them.
  EXPECT_LE(seconds, 60);
  int attempts = 0;
  // rfind with position 0 tests for a beginning, so an entry that starts with these words adds one
  // and the others add zero.
  for (const auto& d : details) attempts += d.rfind("Conectando con", 0) == 0;
  EXPECT_EQ(attempts, 3) << Joined(details);
}

TEST(MailSend, AMissingAttachmentSendsNothingAndSaysWhich) {
  std::vector<std::string> details;
  EXPECT_FALSE(Send("127.0.0.1:1", 0, "missing", "<p>x</p>", {TempDir() + "/gone.pdf"}, {"gone.pdf"}, &details));
  // A single entry means that the message was built before any connection was tried; otherwise
  // "Conectando con" lines for port 1 would be here too.
  ASSERT_EQ(details.size(), 1u) << Joined(details);
  EXPECT_NE(details[0].find("gone.pdf"), std::string::npos);
}

// Which address of a list carries a control character, shown as a mailto
// link writes it; quoted names may hold the separators.
TEST(MailAddressCheck, AnAddressWithAControlCharacterIsNamed) {
  struct Case {
    const char* List;
    const char* Named;
  } cases[] = {
      {"ana@cliente.test", ""},
      {"Ana P\xE9rez <ana@cliente.test>; pedidos@cliente.test", ""},
      {"a@x.test\r\nRCPT TO:<b@y.test>", "a@x.test%0D%0ARCPT TO:<b@y.test>"},
      {"ana@cliente.test; a@x.test\nDATA", "a@x.test%0ADATA"},
      {"\"Gil; Mas\" <gil@x.test>, b@y\x7F.test", "b@y%7F.test"},
      {"c@z.test\t", "c@z.test%09"},
  };
  for (const Case& c : cases) EXPECT_EQ(AddressWithControlCharacters(c.List), c.Named) << c.List;
}

// A line break in a recipient would end the RCPT command and give the server
// commands of its own (the message then reached only the smuggled address):
// nothing is sent, and the details name the address. A line break in the
// subject would start a header of its own: it reaches the reader as blanks.
TEST(MailSendCrosscheck, ControlCharactersNeverReachTheServerAsCommandsOrHeaders) {
  REQUIRE_MAIL_SERVERS();
  struct Case {
    const char* Name;
    std::string From, To;
    const char* Named;
  } cases[] = {
      {"rcpt", "Oficina <oficina@korvo.test>", "a@korvo.test\r\nRCPT TO:<espia@korvo.test>",
       "a@korvo.test%0D%0ARCPT TO:<espia@korvo.test>"},
      {"data", "Oficina <oficina@korvo.test>", "ana@cliente.test; b@korvo.test\nDATA", "b@korvo.test%0ADATA"},
      {"from", "oficina@korvo.test\r\nRCPT TO:<espia@korvo.test>", "ana@cliente.test",
       "oficina@korvo.test%0D%0ARCPT TO:<espia@korvo.test>"},
  };
  // These cases call SendMailMessage directly because sender and recipients vary, so they set the
  // flag that Send would have set.
  EnvioInteractivo = false;
  for (const Case& c : cases) {
    const std::string marker = MailMarker(c.Name);
    std::vector<std::string> details;
    EXPECT_FALSE(SendMailMessage("localhost:25", 0, "", "", c.From, c.To, marker, {}, {}, "<p>x</p>", &details))
        << c.Name;
    // One entry and no "Conectando" show that the addresses are checked before the server is
    // contacted. The sender is checked like the recipients, as the "from" case shows.
    ASSERT_EQ(details.size(), 1u) << c.Name << "\n" << Joined(details);
    // \xAB and \xBB are the opening and closing guillemets in Windows-1252, so the address must
    // stand between them complete and with its control characters escaped.
    EXPECT_NE(details[0].find(std::string("\xAB") + c.Named + "\xBB"), std::string::npos) << details[0];
    EXPECT_EQ(details[0].find("Conectando"), std::string::npos) << details[0];
    EXPECT_TRUE(ReceivedMessages(marker).empty()) << c.Name << ": the message reached the server";
  }
  const std::string marker = MailMarker("subject");
  std::vector<std::string> details;
  ASSERT_TRUE(Send("localhost:25", 0, marker + "\r\nBcc: espia@korvo.test", "<p>x</p>", {}, {}, &details))
      << Joined(details);
  const auto received = ReceivedMessages(marker);
  ASSERT_EQ(received.size(), 1u);
  const std::string text = ReadWholeFile(received[0]);
  // The headers end at the first empty line. The search is for Bcc: at the start of a line, since
  // the same word rightly remains inside the subject.
  const std::string head = text.substr(0, text.find("\r\n\r\n"));
  EXPECT_EQ(head.find("\nBcc:"), std::string::npos) << head;
  // Carriage return and line feed become one blank each, hence the two before Bcc.
  EXPECT_EQ(ReadMailWithPython(received[0])["subject"], marker + "  Bcc: espia@korvo.test");
  for (const std::string& f : received) std::remove(f.c_str());
}

