// The outbox spool file: sections written in their order and read back by
// an independent reader (Python's struct, from the file's published layout),
// the readers of its sections, its text helpers, and an e-mail sent from it.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "correspondence/ZQ7SMTP.h"
#include "correspondence/ZQ7SPOOLF.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "tests/correspondence/MailServerFixture.h"

namespace {

// Each test gets a new folder of its own. The member base is a path prefix to which part endings
// such as ".C01" are added; no file bears that bare name.
class SpoolFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array.
    char t[] = "/tmp/zq-spooltest-XXXXXX";
    dir = mkdtemp(t);
    base = dir + "/KVEMLX";
  }
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
  std::string Write(const std::string& Name, const std::string& Data) {
    // A name that starts with a slash is taken as a full path, which lets the tests pass base plus
    // an ending.
    const std::string path = Name[0] == '/' ? Name : dir + "/" + Name;
    // The unnamed stream is closed at the end of this statement, so the data is on disk before the
    // path is returned.
    std::ofstream(path, std::ios::binary) << Data;
    return path;
  }
  // The sections as the Python reader sees them, "KIND|LENGTH|NAME" each.
  std::vector<std::string> Sections(const std::string& Spool) {
    int st = 0;
    const std::string out = RunCmd("/usr/bin/python3 '" + MailTestScript("read_spool.py") + "' '" + Spool + "'", &st);
    EXPECT_EQ(st, 0) << out;
    EXPECT_NE(out.find("signature=ZADERIZE2.0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nok\n"), std::string::npos) << "a section's next points elsewhere\n" << out;
    std::vector<std::string> s;
    std::istringstream in(out);
    std::string line;
    // Only the section lines are kept, without the eight characters of "section=".
    while (std::getline(in, line))
      if (line.rfind("section=", 0) == 0) s.push_back(line.substr(8));
    return s;
  }
  std::string dir, base;
};

}  // namespace

// In Adjuntos, \3 parts one attachment from the next and \2 parts a path from the name to show.
// The lengths follow from the data: "{\\rtf1 hola}" is 12 bytes, a part file holding "page" is 4.
// Print pages are taken until a number is missing, so .001 and .003 give one section. The PDF's
// name has "/" turned into "-" and "?" dropped, while the attachment keeps its name as given and
// gains the ending of its file.
TEST_F(SpoolFileTest, SectionOrderCrosscheck) {
  struct Case {
    const char* Name;
    uint8_t Medio;
    std::string Texto, NomPDF;
    std::vector<std::string> Parts;  // part files made under the base name
    std::string Adjuntos;            // with "@" for the folder
    std::vector<std::string> Expected;
  } cases[] = {
      {"nothing", 0, "", "", {}, "", {}},
      {"e-mail with letterhead, RTF document and two print pages", 0, "{\\rtf1 hola}", "", {".C01", ".RTF", ".001", ".002"}, "",
       {"6|12|", "2|4|", "2|4|", "7|0|KVEMLX.PDF", "4|4|", "4|4|"}},
      {"fax with two cover pages and two print pages", 1, "{\\rtf1 hola}", "Informe ", {".C01", ".C02", ".001", ".002"}, "",
       {"6|12|", "2|4|", "2|4|", "7|0|Informe .PDF", "3|4|", "3|4|"}},
      {"the only attachment an HTML page", 0, "texto plano", "", {".C01"}, "@/pagina.HTML",
       {"0|11|", "5|11|pagina.HTML"}},
      {"an HTML page and a second attachment", 0, "{\\rtf1 x}", "", {}, "@/pagina.html\3@/report.pdf\2Annual report",
       {"6|9|", "5|11|pagina.html", "5|10|Annual report.pdf"}},
      {"no text: the HTML page, and print pages out of the PDF", 0, "", "", {".HTM", ".001"}, "@/notes\2Notes",
       {"1|4|", "7|0|Notes.PDF", "4|4|", "5|5|Notes"}},
      {"the document's name from the first attachment", 0, "", "", {".001", ".003"}, "@/report.pdf\2Cuentas 2026/27?",
       {"7|0|Cuentas 2026-27.PDF", "3|4|", "5|10|Cuentas 2026/27?.pdf"}},
      {"a listing's pages, named by the spool base item, which is no file", 0, "", "", {".001", ".002"},
       "@/KVEMLX\2Ventas de enero", {"7|0|Ventas de enero.PDF", "3|4|", "3|4|"}},
      {"the spool base beside a real attachment", 0, "{\\rtf1 x}", "", {".001"}, "@/KVEMLX\2Ventas\3@/report.pdf",
       {"6|9|", "7|0|Ventas.PDF", "3|4|", "5|10|report.pdf"}},
  };
  Write("pagina.html", "<p>page</p>");
  Write("pagina.HTML", "<p>page</p>");
  Write("report.pdf", "%PDF-1.4\nx");
  Write("notes", "notes");
  for (const Case& c : cases) {
    // All cases share one base name, so parts left by an earlier case would turn up as sections of
    // the next.
    for (const char* ext : {".C01", ".C02", ".RTF", ".HTM", ".001", ".002", ".003"}) std::remove((base + ext).c_str());
    for (const std::string& p : c.Parts) Write(base + p, "page");
    TSpoolContent content;
    content.Medio = c.Medio;
    content.Texto = c.Texto;
    content.NomPDF = c.NomPDF;
    content.BaseName = base;
    // The folder's name is known only at run time, so the cases write "@" in its place.
    content.Adjuntos = StringReplace(c.Adjuntos, "@", dir, rfReplaceAll);
    const std::string spool = dir + "/FX_0001.TMP";
    WriteSpoolSections(spool, content);
    EXPECT_EQ(Sections(spool), c.Expected) << c.Name;
    if (c.Expected.empty()) {
      struct stat st;
      stat(spool.c_str(), &st);
      // With nothing to store, the file is just its signature, the 11 characters of "ZADERIZE2.0".
      EXPECT_EQ(st.st_size, 11) << c.Name;
    }
  }
}

TEST_F(SpoolFileTest, AMissingAttachmentStopsTheWritingNamingIt) {
  TSpoolContent content;
  content.Texto = "{\\rtf1 x}";
  content.BaseName = base;
  content.Adjuntos = dir + "/missing-invoice.pdf";
  try {
    WriteSpoolSections(dir + "/FX_0002.TMP", content);
    // FAIL records the failure and returns, so a writing that raises nothing cannot pass
    // unnoticed.
    FAIL() << "a spool file was written without its attachment";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("missing-invoice.pdf"), std::string::npos) << e.what();
  }
}

TEST_F(SpoolFileTest, ReadersOfTheSections) {
  Write("a.bin", "AAAA");
  TSpoolContent content;
  content.BaseName = base;
  Write(base + ".HTM", "<p>x</p>");
  content.Adjuntos = dir + "/a.bin\2Dato ../../../etc/Evil.BIN";
  const std::string spool = dir + "/FX_0003.TMP";
  WriteSpoolSections(spool, content);
  TFileStream s(spool, fmOpenRead);
  TSpoolHeader h;
  // Sections are numbered from 0, and each call that finds one fills h with its header. The page
  // "<p>x</p>" is 8 bytes.
  EXPECT_EQ(SpoolSectionSize(s, 0, h), 8);
  EXPECT_EQ(h.Kind, SpoolHtmlPage);
  // An attachment's size includes its stored name and the zero after it: 26 + 1 + 4 bytes here.
  // The name already ends in .BIN, so the file's .bin is not added.
  EXPECT_EQ(SpoolSectionSize(s, 1, h), std::string("Dato ../../../etc/Evil.BIN").size() + 1 + 4);
  // A next position of 0 marks the last section.
  EXPECT_EQ(h.Next, 0);
  EXPECT_EQ(SpoolSectionSize(s, 2, h), -1);
  EXPECT_EQ(FindSpoolHtmlPage(s), 0);
  // A signature with nothing after it is still a spool file, only one without sections.
  const std::string bare = Write("FX_0004.TMP", "ZADERIZE2.0");
  TFileStream b(bare, fmOpenRead);
  EXPECT_EQ(SpoolSectionSize(b, 0, h), -1);
  EXPECT_TRUE(SpoolHasSignature(b));
  // a stored name with folders in it stays inside the folder made for it
  std::string out;
  EXPECT_FALSE(ExtractSpoolAttachment(spool, "other", out));
  // The stored name is found whatever its case, but the file written takes only what follows the
  // last slash.
  EXPECT_TRUE(ExtractSpoolAttachment(spool, "dato ../../../ETC/evil.bin", out));
  EXPECT_EQ(out.substr(out.rfind('/') + 1), "Evil.BIN");
  // Searching backwards from position 0 can match only there, which makes this a test of how the
  // path begins.
  EXPECT_EQ(out.rfind("/tmp/zq-spool-", 0), 0u) << out;
  std::ifstream f(out, std::ios::binary);
  // The extra parentheses keep this from being read as the declaration of a function.
  std::string got((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got, "AAAA");
  // The extracted file lies in a folder outside dir, which TearDown does not remove.
  std::system(("rm -rf '" + out.substr(0, out.rfind('/')) + "'").c_str());
}

// A line ends at a CR, at a blank or after 80 characters. The CR is consumed but its LF stays at
// the head of the rest. With 86 characters, the third case breaks at the blanks and loses them; as
// HTML it also gains its break. An empty line comes back as one blank.
TEST(SpoolText, TakeTextLineListItemsAndDocumentNames) {
  struct Case {
    std::string Text;
    bool Html;
    std::string Line, Rest;
  } cases[] = {
      {std::string(100, 'x'), false, std::string(80, 'x'), std::string(20, 'x')},
      {"abc\r\ndef", false, "abc", "\ndef"},
      {"abc   " + std::string(80, 'y'), true, "abc<br>\r\n", std::string(80, 'y')},
      {"\r\nx", false, " ", "\nx"},
      {"hola mundo", false, "hola mundo", ""},
  };
  for (const Case& c : cases) {
    std::string text = c.Text, line;
    // The line taken is removed from text itself, so calling again goes on with the rest.
    TakeTextLine(text, c.Html, line);
    EXPECT_EQ(line, c.Line) << c.Text.substr(0, 10);
    EXPECT_EQ(text, c.Rest) << c.Text.substr(0, 10);
  }
  // Items count from 1, and one past the last is empty.
  EXPECT_EQ(SpoolListItem("a\3b", 1), "a");
  EXPECT_EQ(SpoolListItem("a\3b", 2), "b");
  EXPECT_EQ(SpoolListItem("a\3b", 3), "");
  EXPECT_EQ(CleanDocumentName("\xBFQu\xE9? a/b\\c<d>e:f*"), "Qu\xE9 a-b-c-d-e-f");
}

TEST(SpoolText, PlainTextAsHtml) {
  // The 200 letters are cut into 80, 80 and 40, each with its own break.
  const std::string html = PlainTextToHtml(std::string(200, 'z') + "\r\nuno  dos <tres>\n");
  EXPECT_NE(html.find("<body>" + std::string(80, 'z') + "<br>\r\n" + std::string(80, 'z') + "<br>\r\n" +
                      std::string(40, 'z') + "<br>\r\nuno&nbsp;&nbsp;dos &lt;tres&gt;<br>\r\n\r\n</body>"),
            std::string::npos)
      << html;
  EXPECT_EQ(html.rfind("<html><head>\r\n<basefont face=\"Courier New\" SIZE=\"2\" COLOR=\"#000000\">\r\n</head>", 0), 0u);
  // The link's 100 letters stay in one piece, beyond the 80 at which the plain text above is cut.
  const std::string link = PlainTextToHtml("<a href=\"http://x.es\">" + std::string(100, 'l') + "</a>\r\nfin");
  EXPECT_NE(link.find(std::string(100, 'l') + "</a><br>\rfin"), std::string::npos) << link;
}

// A page of 200,000 bytes leaves whole, with its attachment.
TEST_F(SpoolFileTest, SendCrosscheckOfALongPageAndItsAttachment) {
  REQUIRE_MAIL_SERVERS();
  std::string page = "<html><body>";
  while (page.size() < 200000) page += "Linea de la p\xE1gina con texto; ";
  page += "FINAL</body></html>";
  Write(base + ".HTM", page);
  Write("factura.pdf", "%PDF-1.4 factura");
  TSpoolContent content;
  content.BaseName = base;
  content.Adjuntos = dir + "/factura.pdf\2Factura 12";
  const std::string spool = dir + "/FX_0005.TMP";
  WriteSpoolSections(spool, content);
  // The marker travels with the message and is what finds it again among those received.
  const std::string marker = MailMarker("spool");
  std::vector<std::string> details;
  EnvioInteractivo = false;
  EXPECT_EQ(SendSpoolMessage("localhost:465", 1, TestEnv("ZQ_MAIL_USER"), TestEnv("ZQ_MAIL_PASSWORD"), "o@korvo.test",
                             "ana@cliente.test", marker, spool, &details),
            'S');
  ReadMail r = ReceivedMessage(marker);
  // The page is accompanied by a plain text form of itself, and the attachment stands beside the
  // pair.
  EXPECT_EQ(r["tree"], "multipart/mixed[multipart/alternative[text/plain,text/html],application/pdf]");
  std::string html = r["html"];
  // The page was built without line breaks, so those found were added on the way and must go
  // before the sizes are compared.
  for (char c : {'\r', '\n'}) html.erase(std::remove(html.begin(), html.end(), c), html.end());
  const std::string& expected = page;
  EXPECT_EQ(html.size(), expected.size());
  EXPECT_NE(html.find("FINAL</body></html>"), std::string::npos);
  ASSERT_EQ(r.Files.size(), 1u);
  EXPECT_EQ(r.Files[0].substr(0, r.Files[0].find('|')), "Factura 12.pdf");
  // nothing of the sending is left behind
  int st = 0;
  // grep -c prints 0 but exits with 1 when nothing matches; "|| true" keeps that from counting as
  // a failed command.
  EXPECT_EQ(RunCmd("ls /tmp | grep -c zq-fxtm- || true", &st).substr(0, 1), "0");
}

// WriteSpoolSections gets the RTF itself, and the body is HTML once ReadSpoolMessage has read it
// back. There are no pictures in it, so no files come out.
TEST_F(SpoolFileTest, AnRtfTextGoesAsItsHtml) {
  TSpoolContent content;
  content.Texto = "{\\rtf1 hola {\\b mundo}\\par}";
  content.BaseName = base;
  const std::string spool = dir + "/FX_0006.TMP";
  WriteSpoolSections(spool, content);
  TSpoolMessage m;
  ASSERT_TRUE(ReadSpoolMessage(spool, dir, m));
  EXPECT_NE(m.Body.find("hola <"), std::string::npos) << m.Body;
  EXPECT_NE(m.Body.find("font-weight:bold;font-size:12pt;\">mundo</span>"), std::string::npos) << m.Body;
  EXPECT_TRUE(m.Files.empty());
}

// A spool file of 20,000 sections, written by an independent writer (Python
// struct, from the published layout): every section is read, the page
// documents join the body in their order, the attachment after them all is
// there whole. The chain is walked once, not once a section.
TEST_F(SpoolFileTest, AFileOfManySectionsIsReadWhole) {
  const std::string spool = dir + "/FX_0007.TMP";
  // Each section has a header of 5 bytes, the next position in four and the kind in one. Between
  // the first text and the attachment, odd numbers are page documents and even ones are sections
  // of kind 9, which makes 1 + 19998 + 1 sections.
  const std::string writer = Write("many.py", R"PY(
import struct, sys
sections = [(6, b'{\\rtf1 cuerpo\\par}')]
for i in range(1, 19999):
    sections.append((2, b'{\\rtf1 p%d.\\par}' % i) if i % 2 else (9, b'x'))
sections.append((5, b'datos.bin\0' + bytes(range(256)) * 40))
out = bytearray(b'ZADERIZE2.0')
for i, (kind, data) in enumerate(sections):
    nxt = 0 if i == len(sections) - 1 else len(out) + 5 + len(data)
    out += struct.pack('<iB', nxt, kind) + data
open(sys.argv[1], 'wb').write(out)
)PY");
  int st = -1;
  const std::string made = RunCmd("/usr/bin/python3 '" + writer + "' '" + spool + "' 2>&1", &st);
  ASSERT_EQ(st, 0) << made;
  TFileStream s(spool, fmOpenRead);
  const std::vector<TSpoolSection> sections = SpoolSections(s);
  // ASSERT stops here on a wrong count, since back() on an empty vector is undefined.
  ASSERT_EQ(sections.size(), 20000u);
  EXPECT_EQ(sections.back().Header.Kind, SpoolAttachment);
  // "datos.bin" and its zero take 10 bytes ahead of the data.
  EXPECT_EQ(sections.back().Size, 10 + 256 * 40);
  TSpoolMessage m;
  ASSERT_TRUE(ReadSpoolMessage(spool, dir, m));
  size_t at = m.Body.find("cuerpo");
  ASSERT_NE(at, std::string::npos);
  // Each search starts at the previous hit, so pages out of order would not be found. The period
  // after the number keeps p1 from matching p11.
  for (int i = 1; i < 19999; i += 2) {
    const size_t next = m.Body.find(">p" + std::to_string(i) + ".<", at);
    ASSERT_NE(next, std::string::npos) << "page " << i;
    at = next;
  }
  ASSERT_EQ(m.Names, std::vector<std::string>{"datos.bin"});
  std::ifstream f(m.Files[0], std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  ASSERT_EQ(data.size(), 256u * 40);
  // Without the cast, bytes from 128 up would be negative where char is signed.
  for (size_t i = 0; i < data.size(); ++i) ASSERT_EQ(static_cast<unsigned char>(data[i]), i % 256) << i;
  std::string out = dir + "/datos.bin";
  EXPECT_TRUE(ExtractSpoolAttachment(spool, "DATOS.BIN", out));
  std::ifstream g(out, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(g)), std::istreambuf_iterator<char>()), data);
}
