// The headers and text parts our MIME writer makes, read back by Python's
// email module: subjects with accents, the euro sign and doubled blanks,
// subjects long enough to fold, names with commas and accents, pages whose
// own charset declaration must agree with their part's.
#include <cstdio>
#include <fstream>

#include "correspondence/MailMime.h"
#include "tests/correspondence/MailServerFixture.h"

namespace {

// The folder is made on the first call and reused afterwards, so two messages given the same Name
// would overwrite each other; hence the counters in the tests below. The stream is a temporary
// that closes at the end of its statement, so the file is complete before its path reaches the
// Python reader.
std::string WriteMessage(const MailMessageParts& M, const std::string& Name) {
  static const std::string dir = [] {
    char t[] = "/tmp/zq-mimecheck-XXXXXX";
    return std::string(mkdtemp(t));
  }();
  const std::string path = dir + "/" + Name;
  std::ofstream(path, std::ios::binary) << BuildMailMessage(M);
  return path;
}

// A plain starting message; the tests replace the fields they are about. Date and Boundary are set
// here to fixed values instead of being taken from the clock or made up for each message.
MailMessageParts Message(const std::string& Subject) {
  MailMessageParts m;
  m.From = "Oficina <oficina@korvo.test>";
  m.To = "ana@cliente.test";
  m.Subject = Subject;
  m.Body = "<html><body>Hola</body></html>";
  m.ProgramName = "VELMORA";
  m.Date = "Mon, 3 Dec 2018 10:00:00 +0000";
  m.Boundary = "=_ZQtest";
  return m;
}

}  // namespace

TEST(MailMimeCrosscheck, SubjectsReadBackAsWritten) {
  // The literal is split before its last letter because a hex escape swallows the hex digits after
  // it: \xF1a would be read as one value too large for a char.
  const std::string longLatin =
      "Liquidaci\xF3n de n\xF3minas del a\xF1o 2018: pagas extraordinarias de junio y diciembre, atrasos del "
      "convenio, retenciones del IRPF, cotizaciones a la Seguridad Social y \xFAltimos ajustes de la campa\xF1" "a";
  const std::string longAscii(30, 'x');
  // \x80 is the euro sign in Windows-1252 and has no such meaning in ISO-8859-1. The "Resumen"
  // subject is 8 + 4 * 30 + 3 + 6 = 137 characters, so it must fold although it is pure ASCII. The
  // "Nota" one looks like an encoded word already: written as it stands, the reader would decode
  // it to "A".
  const std::string subjects[] = {
      "Prueba de n\xF3mina: a\xF1o 2018",
      "Factura de 100 \x80 (a\xF1o 2018)",
      "\xBFRecibi\xF3 la n\xF3mina?  S\xED, gracias",
      "Dos  blancos y \xE1rbol",
      longLatin,
      "Resumen " + longAscii + " " + longAscii + " " + longAscii + " " + longAscii + " final",
      "Nota =?iso-8859-1?B?QQ==?= literal",
      "Sin acentos",
  };
  int n = 0;
  for (const std::string& subject : subjects) {
    ReadMail r = ReadMailWithPython(WriteMessage(Message(subject), "subject" + std::to_string(n++)));
    EXPECT_EQ(r["subject"], subject);
    // An empty value would make stoi throw and end the test, so it is replaced by 999, which fails
    // the limit and lets the remaining subjects run.
    EXPECT_LE(std::stoi(r["longest-header-line"].empty() ? "999" : r["longest-header-line"]), 78) << subject;
  }
}

TEST(MailMimeCrosscheck, AddressesWithCommasAndAccentsKeepTheirNames) {
  struct Case {
    std::string From, To, FromRead, ToRead;
  } cases[] = {
      {"Oficina <oficina@korvo.test>", "Ana P\xE9rez <ana@cliente.test>; pedidos@cliente.test",
       "Oficina|oficina@korvo.test", "Ana P\xE9rez|ana@cliente.test;;|pedidos@cliente.test"},
      {"P\xE9rez, Ana <ana@korvo.test>", "Construcciones Garc\xED" "a, S.L. <info@garcia.test>",
       "P\xE9rez, Ana|ana@korvo.test", "Construcciones Garc\xED" "a, S.L.|info@garcia.test"},
      {"\"Lopez, Juan\" <juan@korvo.test>", "Talleres Ruiz, S.A. <ruiz@t.test>, Luis <luis@t.test>",
       "Lopez, Juan|juan@korvo.test", "Talleres Ruiz, S.A.|ruiz@t.test;;Luis|luis@t.test"},
      {"oficina@korvo.test", "a@t.test; b@t.test; c@t.test", "|oficina@korvo.test",
       "|a@t.test;;|b@t.test;;|c@t.test"},
  };
  int n = 0;
  for (const Case& c : cases) {
    MailMessageParts m = Message("Direcciones");
    m.From = c.From;
    m.To = c.To;
    ReadMail r = ReadMailWithPython(WriteMessage(m, "address" + std::to_string(n++)));
    EXPECT_EQ(r["from-addresses"], c.FromRead) << c.From;
    EXPECT_EQ(r["to-addresses"], c.ToRead) << c.To;
  }
}

// A page holding the euro sign is Windows-1252 in its part and in its own
// declaration; a page of its own in UTF-8 stays UTF-8.
TEST(MailMimeCrosscheck, PagesDeclareTheCharsetTheirBytesAreIn) {
  // The page says iso-8859-1 yet holds \x80, so the writer has to label the part windows-1252 and
  // change the page's own meta to match. The other page has no such byte and keeps its
  // declaration.
  const std::string meta1252 =
      "<html><head>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">\r\n</head>\r\n"
      "<body>\r\nTotal: 1.250 \x80 en n\xF3mina</body></html>\r\n";
  const std::string metaLatin =
      "<html><head><meta charset=\"iso-8859-1\"></head><body>Cami\xF3n</body></html>";
  struct Case {
    const char* Name;
    std::string Body;
    const char *Charset, *Meta, *Has;
  } cases[] = {
      {"euro", meta1252, "windows-1252", "windows-1252", "1.250 \x80 en n\xF3mina"},
      {"latin", metaLatin, "iso-8859-1", "iso-8859-1", "Cami\xF3n"},
  };
  for (const Case& c : cases) {
    MailMessageParts m = Message(c.Name);
    m.Body = c.Body;
    ReadMail r = ReadMailWithPython(WriteMessage(m, c.Name));
    EXPECT_EQ(r["htmlcharset"], c.Charset) << c.Name;
    EXPECT_EQ(r["htmlmeta"], c.Meta) << c.Name;
    EXPECT_NE(r["html"].find(c.Has), std::string::npos) << c.Name << ": " << r["html"];
  }
  // the page file of its own, written in UTF-8 and saying so
  const std::string page = "/tmp/zq-mimecheck-page-" + std::to_string(getpid()) + ".html";
  std::ofstream(page, std::ios::binary)
      << "<html><head><meta charset=\"utf-8\"></head><body>Total: 3 \xE2\x82\xAC, cami\xC3\xB3n</body></html>";
  MailMessageParts m = Message("pagina");
  // The body is plain text, so the attached page can become the HTML part of the message.
  m.Body = "Texto plano";
  m.Files = {page};
  m.Names = {"pagina.html"};
  ReadMail r = ReadMailWithPython(WriteMessage(m, "utf8page"));
  // The page can go now, because its contents were copied into the message when WriteMessage built
  // it.
  std::remove(page.c_str());
  EXPECT_EQ(r["htmlcharset"], "utf-8");
  // The reader hands text back in Windows-1252 whatever the part's charset: the three bytes E2 82
  // AC come back as \x80, and C3 B3 as \xF3.
  EXPECT_NE(r["html"].find("Total: 3 \x80, cami\xF3n"), std::string::npos) << r["html"];
}
