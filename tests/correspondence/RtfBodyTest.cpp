// Message bodies written as RTF: the HTML an e-mail carries, its text read
// back by Python's html parser against unrtf's reading of the same RTF, and
// the pictures as JPEG files shown by content id (numbered from 1 for the
// body, from 100 for a page document) through a spool file written by an
// independent writer (Python struct, from the section layout).
#include <sys/stat.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QImage>

#include <fstream>

#include "tests/TestDirs.h"
#include "correspondence/RtfHtml.h"
#include "correspondence/ZQ7SPOOLF.h"
#include "core/ZQ7VGLOB.h"
#include "platform/rtl/SysUtils.h"
#include "tests/RunCommand.h"
#include "tests/correspondence/MailServerFixture.h"

namespace {

std::string Folder() {
  static std::string d = [] {
    char t[] = "/tmp/zq-rtfbody-XXXXXX";
    return std::string(mkdtemp(t));
  }();
  return d;
}

void NeedGui() {
  if (!QGuiApplication::instance()) {
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    new QGuiApplication(argc, argv);
  }
}

std::string Write(const std::string& Name, const std::string& Text) {
  const std::string p = Folder() + "/" + Name;
  std::ofstream(p, std::ios::binary) << Text;
  return p;
}

// The words of an HTML page as Python's html parser reads them.
std::string HtmlWords(const std::string& Html) {
  const std::string page = Write("page.html", Html);
  const std::string py = Write("words.py",
                               "import html.parser, sys\n"
                               "class P(html.parser.HTMLParser):\n"
                               "    def __init__(self):\n"
                               "        super().__init__(convert_charrefs=True); self.out=[]\n"
                               "    def handle_data(self, d): self.out.append(d)\n"
                               "p=P(); p.feed(open(sys.argv[1], encoding='cp1252').read())\n"
                               "print(' '.join(''.join(p.out).split()))\n");
  int st = -1;
  return Trim(RunCmd("/usr/bin/python3 " + py + " " + page, &st));
}

std::string UnrtfWords(const std::string& RtfPath) {
  int st = -1;
  // unrtf writes a header of comments and a rule before the text
  const std::string words = RunCmd(
      "unrtf --text '" + RtfPath + "' | /usr/bin/python3 -c \"import sys; print(' '.join(' '.join("
      "l for l in sys.stdin.read().splitlines() if not l.startswith('###') and '-----' not in l).split()))\"",
      &st);
  EXPECT_EQ(st, 0) << "unrtf is missing";
  return Trim(words);
}

}  // namespace

TEST(RtfBody, TextOfAPandocDocumentAsUnrtfReadsIt) {
  int st = -1;
  const std::string md = Write("doc.md", "# Informe\n\nHola **negrita** y *cursiva*, *a* < b & c.\n\nSegunda linea del mensaje.\n");
  const std::string rtf = Folder() + "/doc.rtf";
  RunCmd("pandoc -s -f markdown -t rtf '" + md + "' -o '" + rtf + "' 2>&1", &st);
  ASSERT_EQ(st, 0) << "pandoc is missing";
  const std::string html = RtfToHtml(ReadWholeFile(rtf));
  EXPECT_EQ(HtmlWords(html), UnrtfWords(rtf));
  EXPECT_NE(html.find("font-weight:bold;"), std::string::npos) << html;
  EXPECT_NE(html.find("font-style:italic;"), std::string::npos);
  EXPECT_NE(html.find("&lt; b &amp; c"), std::string::npos);
  EXPECT_EQ(html.find("Helvetica;"), std::string::npos) << "the font table is not text";
}

// A table and a link written by pandoc: the HTML keeps the rows and cells
// and the link with its address, as Python's html parser reads them.
TEST(RtfBody, TablesAndLinksOfAPandocDocument) {
  int st = -1;
  const std::string md = Write("table.md",
                               "Precios en [nuestra web](https://korvo.test/precios?a=1&b=2).\n\n"
                               "| Articulo | Precio |\n|---|---|\n| Tornillo | 0,10 |\n| Tuerca | 0,05 |\n\n"
                               "Gracias.\n");
  const std::string rtf = Folder() + "/table.rtf";
  RunCmd("pandoc -s -f markdown -t rtf '" + md + "' -o '" + rtf + "' 2>&1", &st);
  ASSERT_EQ(st, 0) << "pandoc is missing";
  const std::string html = RtfToHtml(ReadWholeFile(rtf));
  const std::string page = Write("table.html", html);
  const std::string py = Write("cells.py",
                               "import html.parser, sys\n"
                               "class P(html.parser.HTMLParser):\n"
                               "    def __init__(self):\n"
                               "        super().__init__(convert_charrefs=True); self.rows=[]; self.cell=None; self.links=[]\n"
                               "    def handle_starttag(self, t, a):\n"
                               "        if t == 'tr': self.rows.append([])\n"
                               "        if t == 'td': self.cell = ''\n"
                               "        if t == 'a': self.links.append(dict(a)['href'])\n"
                               "    def handle_endtag(self, t):\n"
                               "        if t == 'td': self.rows[-1].append(' '.join(self.cell.split())); self.cell = None\n"
                               "    def handle_data(self, d):\n"
                               "        if self.cell is not None: self.cell += d\n"
                               "p=P(); p.feed(open(sys.argv[1], encoding='cp1252').read())\n"
                               "print(p.links); print(p.rows)\n");
  EXPECT_EQ(RunCmd("/usr/bin/python3 " + py + " " + page, &st),
            "['https://korvo.test/precios?a=1&b=2']\n"
            "[['Articulo', 'Precio'], ['Tornillo', '0,10'], ['Tuerca', '0,05']]\n")
      << html;
  // the words the markdown wrote (unrtf shows a link's address, not its text)
  EXPECT_EQ(HtmlWords(html), "Precios en nuestra web. Articulo Precio Tornillo 0,10 Tuerca 0,05 Gracias.");
  // the text after the table stands outside it
  EXPECT_NE(html.find("</table>"), std::string::npos);
  EXPECT_GT(html.find("Gracias."), html.find("</table>")) << html;
}

TEST(RtfBody, FormattingTable) {
  struct Case {
    const char* Rtf;
    const char* Expected;
  } cases[] = {
      {"{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}\\cf1 rojo\\par}", "color:#ff0000;"},
      {"{\\rtf1{\\fonttbl{\\f1\\fmodern Courier New;}}\\f1 x\\par}", "font-family:'Courier New';"},
      {"{\\rtf1\\qc centrado\\par}", "text-align:center\">"},
      {"{\\rtf1\\qr derecha\\par}", "text-align:right\">"},
      {"{\\rtf1\\fs20 diez\\par}", "font-size:10pt;"},
      {"{\\rtf1\\ul sub\\ulnone rayado\\par}", "text-decoration:underline;"},
      {"{\\rtf1 caf\\'e9\\par}", "caf\xE9"},
      {"{\\rtf1 a\\line b\\par}", "a<br>\r\nb"},
      {"{\\rtf1 a\\tab b\\par}", "a&nbsp;&nbsp;&nbsp;&nbsp;b"},
      {"{\\rtf1\\uc1 \\u8364?uro\\par}", "&#8364;uro"},
      {"{\\rtf1{\\*\\generator Riched20;}{\\info{\\title T}}visible\\par}", ">visible<"},
      {"{\\rtf1{\\field{\\*\\fldinst MERGEFIELD X}{\\fldrslt resultado}}\\par}", ">resultado<"},
      {"{\\rtf1{\\field{\\*\\fldinst{HYPERLINK \"mailto:a@b.es\"}}{\\fldrslt{\\ul escr\\'edbanos}}}\\par}",
       "<a href=\"mailto:a@b.es\"><span style=\"text-decoration:underline;font-size:12pt;\">escr\xED" "banos</span></a>"},
      {"{\\rtf1{\\field{\\*\\fldinst HYPERLINK \"http://a.es/?x=1&y=<2>\"}{\\fldrslt t}}\\par}",
       "<a href=\"http://a.es/?x=1&amp;y=&lt;2&gt;\">"},
      {"{\\rtf1 \\trowd\\cellx1440\\cellx2880\\pard\\intbl uno\\cell\\cell\\row\\pard fin\\par}",
       "<tr><td valign=\"top\" width=\"96\"><p style=\"margin:0;text-align:left\"><span style=\"font-size:12pt;\">uno"
       "</span></p>\r\n</td><td valign=\"top\" width=\"96\">&nbsp;</td></tr>\r\n</table>"},
      // rows whose properties follow their cells, as Word writes them
      {"{\\rtf1 \\pard\\intbl a\\cell b\\cell{\\trowd\\cellx1440\\cellx2880\\row}"
       "\\pard\\intbl c\\cell d\\cell{\\trowd\\cellx1440\\cellx2880\\row}\\pard fin\\par}",
       "d</span></p>\r\n</td></tr>\r\n</table>\r\n<p style=\"margin:0;text-align:left\"><span style=\"font-size:12pt;\">fin"},
      {"{\\rtf1 \\pard\\intbl a\\cell b\\cell{\\trowd\\cellx1440\\cellx2880\\row}"
       "\\pard\\intbl c\\cell d\\cell{\\trowd\\cellx1440\\cellx2880\\row}\\pard fin\\par}",
       "b</span></p>\r\n</td></tr>\r\n<tr><td valign=\"top\"><p style=\"margin:0;text-align:left\"><span "
       "style=\"font-size:12pt;\">c</span>"},
      {"{\\rtf1 \\par\\par}", "&nbsp;</span></p>\r\n<p"},
  };
  for (const Case& c : cases) {
    const std::string html = RtfToHtml(c.Rtf);
    EXPECT_NE(html.find(c.Expected), std::string::npos) << c.Rtf << "\n" << html;
  }
  EXPECT_EQ(RtfToHtml("{\\rtf1{\\*\\generator Riched20;}{\\info{\\title T}}visible\\par}").find("Riched"),
            std::string::npos);
  EXPECT_THROW(RtfToHtml("Hola"), std::exception);
}

// A spool file of an RTF body with a JPEG and a PNG picture and a page
// document with one more picture: files, names and content ids as the
// sender needs them.
TEST(RtfBody, PicturesOfABodyAndAPageDocumentThroughTheSpoolFile) {
  NeedGui();
  int st = -1;
  const std::string jpg = Folder() + "/p.jpg", png = Folder() + "/p.png";
  RunCmd("convert -size 8x6 xc:red '" + jpg + "' && convert -size 5x5 xc:blue '" + png + "' 2>&1", &st);
  ASSERT_EQ(st, 0) << "ImageMagick's convert is missing";
  const std::string writer = Write("spool.py", R"PY(
import struct, sys, binascii
jpg = open(sys.argv[2], 'rb').read(); png = open(sys.argv[3], 'rb').read()
def pict(kind, data):
    return '{\\pict\\' + kind + '\\picwgoal300\\pichgoal150 ' + binascii.hexlify(data).decode() + '}'
body = ('{\\rtf1\\ansi Foto {\\*\\shppict' + pict('jpegblip', jpg) + '}{\\nonshppict' + pict('wmetafile8', b'xx') +
        '} y ' + pict('pngblip', png) + ' fin\\par}').encode('cp1252')
page = ('{\\rtf1 Pagina ' + pict('pngblip', png) + '\\par}').encode('cp1252')
sections = [(6, body), (2, page)]
out = bytearray(b'ZADERIZE2.0')
for i, (kind, data) in enumerate(sections):
    start = len(out)
    nxt = 0 if i == len(sections) - 1 else start + 5 + len(data)
    out += struct.pack('<iB', nxt, kind) + data
open(sys.argv[1], 'wb').write(out)
)PY");
  const std::string spool = Folder() + "/M.SPL";
  const std::string out = RunCmd("/usr/bin/python3 " + writer + " " + spool + " " + jpg + " " + png + " 2>&1", &st);
  ASSERT_EQ(st, 0) << out;
  ZQ7GLOB->ProgramCode = "VL";
  ZQ7GLOB->UserLetter = 'Z';
  TSpoolMessage m;
  ASSERT_TRUE(ReadSpoolMessage(spool, Folder(), m));
  ASSERT_EQ(m.Files.size(), 3u);
  EXPECT_EQ(m.Names, (std::vector<std::string>{"<Imagen1@Kv>\2Imagen1.jpg", "<Imagen2@Kv>\2Imagen2.jpeg",
                                                "<Imagen100@Kv>\2Imagen100.jpeg"}));
  EXPECT_EQ(m.Files[0], Folder() + "/VLIMGZ1.jpg");
  EXPECT_EQ(ReadWholeFile(m.Files[0]), ReadWholeFile(jpg)) << "a JPEG goes as it is";
  for (size_t i = 1; i < 3; ++i) {
    const std::string head = ReadWholeFile(m.Files[i]).substr(0, 3);
    EXPECT_EQ(head, "\xFF\xD8\xFF") << "a PNG goes as a JPEG: " << m.Files[i];
  }
  for (const char* id : {"cid:Imagen1@Kv", "cid:Imagen2@Kv", "cid:Imagen100@Kv"})
    EXPECT_NE(m.Body.find(id), std::string::npos) << id << "\n" << m.Body;
  // the page document inside the body, the body in one column 80 characters wide
  EXPECT_LT(m.Body.find("fin"), m.Body.find("Pagina"));
  EXPECT_NE(m.Body.find("<body style=\"width:728px\"><table"), std::string::npos) << m.Body;
  EXPECT_NE(m.Body.find("</td></tr></table></body>"), std::string::npos);
  EXPECT_EQ(m.Body.find("xx"), std::string::npos) << "the picture's other form is left out";
  for (const std::string& f : m.Files) std::remove(f.c_str());
}

// A few bytes of RTF may declare a picture of any size (once 17.5 GB to draw,
// and sizes whose arithmetic wrapped): each is drawn within MaxPictureSide
// pixels a side, its proportions kept, and shown at that size.
TEST(RtfBody, PicturesDeclaringHugeSizesAreDrawnWithinTheBound) {
  NeedGui();
  const struct {
    const char* Name;
    std::string Rtf;
    int Width, Height;  // as shown
  } cases[] = {
      {"MetafileOfLargestGoals", "{\\rtf1{\\pict\\wmetafile8\\picwgoal2147483647\\pichgoal2147483647 0100}}",
       MaxPictureSide, MaxPictureSide},
      {"GoalsBeyondAnInt", "{\\rtf1{\\pict\\emfblip\\picwgoal99999999999999\\pichgoal7200 0100}}",
       MaxPictureSide, 1},
      {"WideScaledUp", "{\\rtf1{\\pict\\wmetafile8\\picwgoal28800\\pichgoal14400\\picscalex100000"
                       "\\picscaley100000 0100}}",
       MaxPictureSide, MaxPictureSide / 2},
      {"HundredthsOfMillimetres", "{\\rtf1{\\pict\\wmetafile8\\picw2000000000\\pich1000000000 0100}}",
       MaxPictureSide, MaxPictureSide / 2},
      {"NegativeScale", "{\\rtf1{\\pict\\wmetafile8\\picwgoal1440\\pichgoal720\\picscalex-5 0100}}", 96, 48},
      {"UnreadablePicture", "{\\rtf1{\\pict\\pngblip\\picwgoal2147483647\\pichgoal1440 0100}}", MaxPictureSide, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::string> files, names;
    const std::string html = RtfToHtml(c.Rtf, Folder(), "BIG", 0, files, names);
    ASSERT_EQ(files.size(), 1u);
    const std::string shown = "width=\"" + std::to_string(c.Width) + "\" height=\"" + std::to_string(c.Height) + "\"";
    EXPECT_NE(html.find(shown), std::string::npos) << html;
    const QImage drawn(QString::fromStdString(files[0]));
    ASSERT_FALSE(drawn.isNull());
    EXPECT_LE(drawn.width(), MaxPictureSide);
    EXPECT_LE(drawn.height(), MaxPictureSide);
    std::remove(files[0].c_str());
  }
}

// Table cells as wide as a document may claim (the widths' arithmetic once
// overflowed): shown between one pixel and the widest cell.
TEST(RtfBody, TableCellsOfAnyWidthAreShownWithinTheBound) {
  const std::string html = RtfToHtml("{\\rtf1\\trowd\\cellx-2147483648\\cellx2147483647\\cellx2147483647"
                                     "\\intbl a\\cell b\\cell c\\cell\\row}");
  EXPECT_NE(html.find("<td valign=\"top\" width=\"1\">"), std::string::npos) << html;
  EXPECT_NE(html.find("<td valign=\"top\" width=\"8000\">"), std::string::npos) << html;
  EXPECT_EQ(html.find("width=\"-"), std::string::npos) << html;
}

// Printed pages (enhanced metafiles written by the metafile tests' own
// writer) become one PDF attachment of that many pages, each of its
// picture's size, named by the spool file's PDF name; pdfinfo reads it.
TEST(RtfBody, PrintedPagesBecomeOnePdf) {
  NeedGui();
  int st = -1;
  const std::string made = RunCmd("/usr/bin/python3 '" + std::string(ZQ_TEST_DATA_DEFAULT) +
                                      "/metafiles/make_metafiles.py' '" + Folder() + "' 2>&1",
                                  &st);
  ASSERT_EQ(st, 0) << made;
  const std::string writer = Write("pages.py", R"PY(
import struct, sys
emf = open(sys.argv[2], 'rb').read()
sections = [(3, emf), (3, emf), (7, b'Factura 12.PDF\0'), (0, b'Hola')]
out = bytearray(b'ZADERIZE2.0')
for i, (kind, data) in enumerate(sections):
    start = len(out)
    nxt = 0 if i == len(sections) - 1 else start + 5 + len(data)
    out += struct.pack('<iB', nxt, kind) + data
open(sys.argv[1], 'wb').write(out)
)PY");
  const std::string spool = Folder() + "/P.SPL";
  const std::string out = RunCmd("/usr/bin/python3 " + writer + " " + spool + " " + Folder() + "/RECT.EMF 2>&1", &st);
  ASSERT_EQ(st, 0) << out;
  TSpoolMessage m;
  ASSERT_TRUE(ReadSpoolMessage(spool, Folder(), m));
  ASSERT_EQ(m.Files.size(), 1u);
  EXPECT_EQ(m.Names, std::vector<std::string>{"Factura 12.PDF"});
  const std::string info = RunCmd("pdfinfo '" + m.Files[0] + "' 2>&1", &st);
  ASSERT_EQ(st, 0) << "pdfinfo is missing or the PDF is damaged: " << info;
  auto number = [&](const std::string& Label) {
    const size_t at = info.find(Label);
    return at == std::string::npos ? -1.0 : std::atof(info.c_str() + at + Label.size());
  };
  EXPECT_EQ(number("Pages:"), 2) << info;
  // 200 by 100 pixels at 96 an inch
  EXPECT_NEAR(number("Page size:"), 150, 1.5) << info;
  EXPECT_NEAR(std::atof(info.c_str() + info.find(" x ", info.find("Page size:")) + 3), 75, 1.5) << info;
  EXPECT_NE(m.Body.find("Hola"), std::string::npos);
  std::remove(m.Files[0].c_str());
}
