// A message printed as pages: the cover sheet of a fax or letter with its
// text page after page, an outbox message (its text lines, rich-text body,
// page images and attachment lines) and the mail spool's page copies, to the
// private CUPS PDF printer and read back by pdftotext and pdfinfo. The spool
// files printed here are written by a Python writer of the spool layout; the
// fax's spool file written by the composer is read by the layout's Python
// reader.
#include <gtest/gtest.h>

#include <QApplication>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/TestDirs.h"
#include "../SpoolFixture.h"
#include "core/ZQ7DLG.h"
#include "core/ZQ7VGLOB.h"
#include "correspondence/ZQ7MAILI.h"
#include "correspondence/ZQ7MAILT.h"
#include "correspondence/windows/OutboxEntryPreview.h"
#include "correspondence/windows/ZQ7MAILIF.h"
#include "listing/LlibreriaInformes.h"
#include "listing/ListingJobs.h"
#include "platform/ui/Printers.h"
#include "richtext/windows/MergeAttachments.h"
#include "richtext/windows/PagedRtf.h"
#include "richtext/windows/ZQ7MERGEF.h"
#include "xbase/FileServices.h"

namespace {

namespace fs = std::filesystem;

int Argc = 1;
char Arg0[] = "test_correspondencewin";
char* Argv[] = {Arg0, nullptr};

class PagedText : public TMessageTextPages {
 public:
  PagedText(const std::string& Rtf, int W, int F, int O) : pages_(Rtf, W, F, O) {}
  int PageCount() const override { return pages_.PageCount(); }
  void PaintPage(QPainter& P, int I, double L, double T, double X, double Y) const override {
    pages_.PaintPage(P, I, L, T, X, Y);
  }
  int TextHeightTwips() const override { return pages_.TextHeightTwips(); }
  int PageHeightTwips(int Index) const override { return pages_.PageHeightTwips(Index); }

 private:
  TPagedRtf pages_;
};

// An RTF text of Count numbered lines.
std::string Lines(int Count, const std::string& Word = "Linea") {
  std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Courier New;}}\\f0\\fs22 ";
  for (int i = 1; i <= Count; ++i) rtf += Word + " " + std::to_string(i) + "\\par\r\n";
  return rtf + "}";
}

// Writes a spool file from the published layout: signature, then per section
// an int32 `next` (0 in the last) and a kind byte.
const char* kSpoolWriter = R"PY(
import struct, sys, json
out, sections = sys.argv[1], json.load(open(sys.argv[2]))
data = bytearray(b"ZADERIZE2.0")
for i, (kind, body) in enumerate(sections):
    body = body.encode("latin-1")
    start = len(data)
    nxt = 0 if i == len(sections) - 1 else start + 5 + len(body)
    data += struct.pack("<iB", nxt, kind) + body
open(out, "wb").write(bytes(data))
)PY";

class MessagePrinting : public SpoolFixture {
 protected:
  static void SetUpTestSuite() {
    if (!QApplication::instance()) {
      setenv("QT_QPA_PLATFORM", "offscreen", 0);
      new QApplication(Argc, Argv);
    }
  }
  void SetUp() override {
    SpoolFixture::SetUp();
    auto& g = *ZQ7GLOB;
    g.ProgramName = "ZQMSGP" + std::to_string(getpid()) + "X" + std::to_string(++serial_);
    g.SetProgramCode("VL");
    g.TablePrefix = "VL";
    g.ProgramFolder = "C:\\KORVO\\";
    g.DataRoot = "C:\\KORVO\\";
    g.DataFolder = "C:\\KORVO\\DATOS\\";
    g.CompanyNumber = "01";
    g.UserLetter = 'Z';
    g.UserName = "Zoe";
    g.SpoolFolder = "C:\\KORVO\\SPOOLER\\";
    g.OwnSpoolFolder = true;
    g.Fitxers[0].Name = "ZQ7US";
    ForceDirectories(root_ + "/C/KORVO/DATOS");
    // the program's own listings, as the build writes them beside the programs
    const std::string bin = ZQ_BIN_DIR_DEFAULT;
    for (const char* f : {"VLLRM.DBF", "VLLRM.FPT", "VLLRM.CDX"}) {
      std::error_code ec;
      fs::copy_file(bin + "/" + f, root_ + "/C/KORVO/" + f, fs::copy_options::overwrite_existing, ec);
      ASSERT_FALSE(ec) << "the program listing library " << f << " was not built: " << ec.message();
    }
    ASSERT_EQ(std::system("/usr/bin/python3 -c 'import dbf' >/dev/null 2>&1"), 0)
        << "python3-dbf is missing: it writes the users table";
    WriteUsers();
    RegisterListingClasses();
    OpenListingLibraries();
    MessageTextPagesMaker = [](const std::string& Rtf, int W, int F, int O) {
      return std::unique_ptr<TMessageTextPages>(new PagedText(Rtf, W, F, O));
    };
    InstallMessagePrinting();
    ForgetSpoolReportHeights();
    // prints run at once, without their progress window
    ListingPrintingWindow = [](TInforme&, const std::function<void()>& Job) { Job(); };
    MessageBoxHandler = [this](const std::string& Text, uint8_t, uint16_t, int, const std::string& Caption) {
      messages_.push_back(Caption + ": " + Text);
      return 1;
    };
  }
  void TearDown() override {
    MessageBoxHandler = nullptr;
    MessageTextPagesMaker = nullptr;
    MessagePrintHooks = {};
    ListingPrintingWindow = nullptr;
    CloseListingLibraries();
    SpoolFixture::TearDown();
  }
  void WriteUsers() {
    std::ofstream(root_ + "/u.py") << "import dbf\n"
                                      "t=dbf.Table('" + root_ + "/C/KORVO/" + ZQ7GLOB->ProgramName +
                                      ".DBF', 'U_CODIGO C(1); U_NOMBRE C(30); "
                                      "U_E_MAIL C(60)', dbf_type='db3', codepage='cp1252')\n"
                                      "t.open(dbf.READ_WRITE)\n"
                                      "t.append({'u_codigo': 'Z', 'u_nombre': 'Zoe', 'u_e_mail': 'zoe@korvo.test'})\n"
                                      "t.close()\n";
    int st = -1;
    const std::string out = RunCmd("/usr/bin/python3 " + root_ + "/u.py 2>&1", &st);
    ASSERT_EQ(st, 0) << out;
  }
  // The private CUPS PDF printer as the user's printer.
  void NeedPrinter() {
    ASSERT_TRUE(EnsureTestServers("CUPS_SERVER", "cups") && !TestEnv("ZQ_PDF_OUT").empty())
        << "the project's CUPS server is not running (scripts/servers.sh start cups)";
    ASSERT_EQ(std::system("command -v pdftotext >/dev/null && command -v pdfinfo >/dev/null"), 0)
        << "pdftotext and pdfinfo (poppler-utils) are not installed";
    Printer().Refresh();
    ZQ7GLOB->PrinterConfiguration.Settings.PrinterName = TestEnv("ZQ_PDF_PRINTER");
  }
  // The PDF of this test's print job, once complete.
  std::string Pdf() {
    for (int i = 0; i < 300; ++i) {
      std::error_code ec;
      for (const auto& e : fs::directory_iterator(TestEnv("ZQ_PDF_OUT"), ec)) {
        const std::string f = e.path().filename().string();
        if (f.rfind(ZQ7GLOB->ProgramName, 0) != 0 || e.path().extension() != ".pdf") continue;
        const auto size = fs::file_size(e.path(), ec);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // A size that stands still on a crowded machine is not yet a whole
        // PDF: the reader must take it too.
        int st = -1;
        if (!ec && size > 0 && size == fs::file_size(e.path(), ec) &&
            RunCmd("pdfinfo '" + e.path().string() + "' 2>/dev/null", &st).find("Pages:") != std::string::npos &&
            st == 0) {
          const std::string kept = root_ + "/" + f;
          fs::rename(e.path(), kept, ec);
          if (!ec) return kept;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return "";
  }
  static std::string PdfText(const std::string& Pdf) {
    int st = -1;
    return RunCmd("pdftotext -layout '" + Pdf + "' - 2>/dev/null", &st);
  }
  static int PdfPages(const std::string& Pdf) {
    int st = -1;
    const std::string info = RunCmd("pdfinfo '" + Pdf + "' 2>/dev/null", &st);
    const size_t at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
  }
  std::string Spool(const std::string& Name) const { return root_ + "/C/KORVO/DATOS/" + Name; }
  // A spool file written by the Python writer: (kind, Latin-1 text) sections.
  std::string WriteSpool(const std::string& Name, const std::vector<std::pair<int, std::string>>& Sections) {
    std::ofstream(root_ + "/w.py") << kSpoolWriter;
    std::string json = "[";
    for (size_t i = 0; i < Sections.size(); ++i) {
      json += (i ? "," : "") + std::string("[") + std::to_string(Sections[i].first) + ",\"";
      for (unsigned char c : Sections[i].second) {
        char esc[8];
        if (c < 32 || c == '"' || c == '\\' || c > 126) {
          std::snprintf(esc, sizeof esc, "\\u%04x", c);
          json += esc;
        } else {
          json += static_cast<char>(c);
        }
      }
      json += "\"]";
    }
    std::ofstream(root_ + "/s.json") << json << "]";
    int st = -1;
    const std::string out = RunCmd("/usr/bin/python3 " + root_ + "/w.py '" + Spool(Name) + "' " + root_ + "/s.json 2>&1", &st);
    EXPECT_EQ(st, 0) << out;
    return Spool(Name);
  }
  std::string Base() const { return root_ + "/C/KORVO/DATOS/VLEMLZ"; }
  int PageFiles(const std::string& Pattern) const {
    int n = 0;
    while (fs::exists(Base() + Pattern.substr(0, Pattern.size() - 2) +
                      (n + 1 < 10 ? "0" : "") + std::to_string(n + 1)))
      ++n;
    return n;
  }
  static tZQ7EnvDadesSpooler Message(int Medio, const std::string& Text) {
    tZQ7EnvDadesSpooler m;
    m.Medio = static_cast<uint8_t>(Medio);
    m.Empresa = "Vila i Fills";
    m.Persona = "Pere Vila";
    m.Fax = "972203040";
    m.Referencia = "REF-7";
    m.Asunto = "Comanda 7";
    m.Texto = Text;
    m.Domicilio = "Carrer Major 3";
    m.Localidad = "17001 Girona";
    m.Pais = "Catalunya";
    m.FechaHora = EncodeDate(2026, 12, 16) + EncodeTime(10, 30, 0, 0);
    return m;
  }
  static inline int serial_ = 0;
  std::vector<std::string> messages_;
};

// The layouts are the program's own: the outbox message's heights come from it.
TEST_F(MessagePrinting, TheMessageListingGivesThePageHeights) {
  const TSpoolReportHeights& h = SpoolReportHeights();
  // the heading stands on the first page only, above the message
  EXPECT_EQ(h.Header, 0);
  EXPECT_EQ(h.Footer, 10);
  EXPECT_EQ(h.Heading, 15);
  EXPECT_EQ(h.FaxLetterhead, 0);
  // 297 - 15 - 10 mm
  EXPECT_EQ(MessagePageHeightTwips(PageKindText, true, h), 15420);
}

// A text of three pages gives three cover pages, an empty one still its first.
TEST_F(MessagePrinting, TheCoverSheetWritesOnePageFilePerTextPage) {
  NeedPrinter();
  struct Case {
    int Medio;
    int LinesOfText;
    int Pages;
  } cases[] = {{1, 130, 3}, {2, 130, 3}, {1, 0, 1}, {2, 5, 1}};
  for (const Case& c : cases) {
    for (int i = 1; i <= 9; ++i) fs::remove(Base() + ".C0" + std::to_string(i));
    messages_.clear();
    PrintCoverSheet(Message(c.Medio, Lines(c.LinesOfText)));
    EXPECT_TRUE(messages_.empty()) << messages_.front();
    int pages = 0;
    while (fs::exists(Base() + ".C0" + std::to_string(pages + 1))) {
      std::ifstream in(Base() + ".C0" + std::to_string(pages + 1), std::ios::binary);
      std::string head(44, '\0');
      in.read(head.data(), 44);
      // an enhanced metafile: record type 1, " EMF" at 40
      EXPECT_EQ(head.substr(40, 4), " EMF") << c.Medio << " page " << pages + 1;
      ++pages;
    }
    EXPECT_EQ(pages, c.Pages) << "medium " << c.Medio << ", " << c.LinesOfText << " lines";
  }
}

// The cover's variables as the printer gets them: a fax counts its pages, a
// letter names the address; the text follows page after page.
TEST_F(MessagePrinting, TheCoverSheetPrintsItsVariablesAndTheTextOnPaper) {
  NeedPrinter();
  struct Case {
    int Medio;
    std::vector<std::string> Present, Absent;
  } cases[] = {
      {1, {"FAX", "Para: Vila i Fills", "Atn.: Pere Vila", "Hojas (incluida esta):", "Fecha: 16/12/26",
           "Ref.: REF-7", "Asunto: Comanda 7", "De: Zoe", "Linea 1", "Linea 130"},
       {"Carrer Major", "CARTA"}},
      {2, {"CARTA", "Carrer Major 3", "17001 Girona", "Catalunya", "Linea 1", "Linea 130"}, {"Hojas", "FAX"}},
  };
  for (const Case& c : cases) {
    messages_.clear();
    EXPECT_EQ(RunCoverSheet(Message(c.Medio, Lines(130)), ldPrinter), 0);
    EXPECT_TRUE(messages_.empty()) << messages_.front();
    const std::string pdf = Pdf();
    ASSERT_FALSE(pdf.empty()) << "no PDF from the CUPS printer";
    const std::string text = PdfText(pdf);
    for (const std::string& p : c.Present) EXPECT_NE(text.find(p), std::string::npos) << p << "\n" << text;
    for (const std::string& a : c.Absent) EXPECT_EQ(text.find(a), std::string::npos) << a;
    EXPECT_EQ(PdfPages(pdf), 3);
    // every line once: none lost or printed twice between the pages
    for (int i = 1; i <= 130; ++i) {
      const std::string line = "Linea " + std::to_string(i) + "\n";
      const size_t at = text.find(line);
      EXPECT_NE(at, std::string::npos) << line;
      if (at != std::string::npos) {
        EXPECT_EQ(text.find(line, at + 1), std::string::npos) << line;
      }
    }
    if (c.Medio == 1) {
      // the page count stands after its label
      const size_t label = text.find("Hojas (incluida esta):");
      ASSERT_NE(label, std::string::npos);
      const size_t digit = text.find_first_not_of(' ', label + 22);
      EXPECT_EQ(text.substr(digit, 1), "3") << text.substr(label, 60);
    }
  }
}

// An e-mail's text section prints its first 32,000 bytes as lines of at most
// 80 characters, then a blank line and one line per attachment.
TEST_F(MessagePrinting, AnEMailPrintsItsTextLinesAndItsAttachments) {
  NeedPrinter();
  std::string text = "Bon dia,\r\nus envio la comanda.\r\n";
  for (int i = 0; text.size() < 100000; ++i) text += "Paragraf " + std::to_string(i) + " de la comanda.\r\n";
  const std::string file = WriteSpool("FX_0001.TMP", {{0, text},
                                                      {5, std::string("comanda.pdf") + '\0' + "%PDF-1.4"},
                                                      {5, std::string("albara.txt") + '\0' + "albara"}});
  TSpoolPrintRequest q;
  q.SpoolFile = file;
  q.Destination = ldPrinter;
  q.Medium = 0;
  q.Subject = "Comanda 7";
  messages_.clear();
  EXPECT_EQ(PrintSpoolDocument(q), 0);
  EXPECT_TRUE(messages_.empty()) << messages_.front();
  const std::string pdf = Pdf();
  ASSERT_FALSE(pdf.empty());
  const std::string out = PdfText(pdf);
  EXPECT_NE(out.find("Bon dia,"), std::string::npos);
  EXPECT_NE(out.find("Paragraf 0 de la comanda."), std::string::npos);
  // every paragraph within the first 32,000 bytes, none after
  int last = -1;
  for (int i = 0; i < 5000; ++i) {
    const size_t at = text.find("Paragraf " + std::to_string(i) + " ");
    if (at != std::string::npos && at + 30 < 32000) last = i;
  }
  ASSERT_GT(last, 1000);
  for (int i = 0; i < last; ++i)
    ASSERT_NE(out.find("Paragraf " + std::to_string(i) + " de la comanda."), std::string::npos) << i;
  EXPECT_EQ(out.find("Paragraf " + std::to_string(last + 2) + " de la comanda."), std::string::npos);
  const size_t a = out.find("Fichero adjunto : comanda.pdf"), b = out.find("Fichero adjunto : albara.txt");
  EXPECT_NE(a, std::string::npos) << out.substr(out.size() > 600 ? out.size() - 600 : 0);
  EXPECT_NE(b, std::string::npos);
  EXPECT_LT(a, b);
}

// An entry of the correspondence log, written whole by python3-dbf (the
// detail deflated by Python's zlib), shown in the outbox entry panel: page 1
// of the message it holds with its attachment line as a link, the attachment
// taken out of the entry, and the entry printed on paper.
TEST_F(MessagePrinting, ALogEntryShowsAndPrintsTheMessageItHolds) {
  NeedPrinter();
  const std::string spool = WriteSpool("LOG.SPL", {{0, "Bon dia,\r\nus envio la comanda.\r\n"},
                                                  {5, std::string("comanda.pdf") + '\0' + "%PDF-1.4 comanda"}});
  std::ofstream(root_ + "/crm.py")
      << "import dbf, zlib, datetime, sys\n"
         "t = dbf.Table(sys.argv[1], 'X_NUMERO N(8,0); X_FECHA_I D; X_HORA_I C(4); X_USUARIO C(1); "
         "X_ASUNTO C(60); X_DETALLE M BINARY', dbf_type='vfp', codepage='cp1252')\n"
         "t.open(dbf.READ_WRITE)\n"
         "head = (r'<DefDatSpl1.0><EmpresaDst>Vila i Fills<\\EmpresaDst><PersonaDst>Pere Vila<\\PersonaDst>'\n"
         "        r'<MedioEnvio>eMail<\\MedioEnvio><eMailFax>pere@vila.test<\\eMailFax><\\DefDatSpl1.0>').encode()\n"
         "d = zlib.compress(head + open(sys.argv[2], 'rb').read())\n"
         "d = d.replace(b'\\xec', b'\\xec\\x02').replace(b'\\x1a', b'\\xec\\x01')\n"
         "for n in (1000001, 1000002):\n"
         "    t.append({'x_numero': n, 'x_fecha_i': datetime.date(2026, 12, 15), 'x_hora_i': '0930',"
         " 'x_usuario': 'Z', 'x_asunto': 'Comanda %d' % n, 'x_detalle': d if n == 1000001 else b''})\n"
         "t.close()\n";
  int st = -1;
  const std::string made =
      RunCmd("/usr/bin/python3 " + root_ + "/crm.py '" + Spool("WBCRM01.DBF") + "' '" + spool + "' 2>&1", &st);
  ASSERT_EQ(st, 0) << made;
  TZQ7Taula log(nullptr);
  log.SetSubdir("C:\\KORVO\\DATOS\\");
  log.SetTableName("WBCRM01.DBF");
  log.OpenWithRetry();
  log.First();
  TZQ4PreviewCorrespondencia panel;
  panel.show();
  auto drawn = [&](long Record) {
    for (int i = 0; i < 200 && panel.DrawnRecord() != Record; ++i) {
      QApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return panel.DrawnRecord() == Record;
  };
  messages_.clear();
  panel.ShowEntry(&log);
  ASSERT_TRUE(panel.IsCorrespondenceLog());
  ASSERT_TRUE(drawn(log.RecNo()));
  ASSERT_EQ(panel.LinkTexts.size(), 1u);
  EXPECT_NE(panel.LinkTexts[0].find("Fichero adjunto : comanda.pdf"), std::string::npos) << panel.LinkTexts[0];
  const std::string attached = panel.ExtractEntryAttachment("comanda.pdf");
  ASSERT_FALSE(attached.empty());
  std::ifstream in(attached, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "%PDF-1.4 comanda");
  EXPECT_FALSE(fs::exists(Base() + ".PW"));

  panel.RenderCurrentEntry(&log, ldPrinter);
  EXPECT_TRUE(messages_.empty()) << messages_.front();
  const std::string pdf = Pdf();
  ASSERT_FALSE(pdf.empty());
  const std::string out = PdfText(pdf);
  EXPECT_NE(out.find("us envio la comanda."), std::string::npos) << out;
  EXPECT_NE(out.find("Fichero adjunto : comanda.pdf"), std::string::npos) << out;

  // an entry without its message shows no page and no link
  log.Next();
  panel.ShowEntry(&log);
  ASSERT_TRUE(drawn(log.RecNo()));
  EXPECT_TRUE(panel.LinkTexts.empty());
  EXPECT_TRUE(panel.ExtractEntryAttachment("comanda.pdf").empty());
}

// A rich-text body prints as its laid-out pages; a missing file stops the run.
TEST_F(MessagePrinting, ARichTextBodyPrintsItsPagesAndAMissingFileIsSaid) {
  NeedPrinter();
  const std::string file = WriteSpool("FX_0002.TMP", {{6, Lines(100, "Fila")}});
  TSpoolPrintRequest q;
  q.SpoolFile = file;
  q.Destination = ldPrinter;
  EXPECT_EQ(PrintSpoolDocument(q), 0);
  const std::string pdf = Pdf();
  ASSERT_FALSE(pdf.empty());
  const std::string out = PdfText(pdf);
  EXPECT_NE(out.find("Fila 1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Fila 100\n"), std::string::npos) << out;
  EXPECT_EQ(PdfPages(pdf), 2);
  q.SpoolFile = Spool("NOHAY.TMP");
  EXPECT_THROW(PrintSpoolDocument(q), std::exception);
}

// An e-mail's letterhead document (its first page file after the first
// section) prints once, below the message and its attachment lines, as its
// signature; its RTF document and an HTML page are no text of the print.
TEST_F(MessagePrinting, AnEMailPrintsItsSignatureBelowTheMessageOnce) {
  NeedPrinter();
  const std::string signature =
      "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs22 Firmado Zoe Vidal\\par Korvo Sistemas\\par}";
  const std::string document = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs22 Documento aparte\\par}";
  const std::string attachment = std::string("nota.txt") + '\0' + "nota";
  struct Case {
    const char* Name;
    std::vector<std::pair<int, std::string>> Sections;
    std::vector<std::string> InOrder, Absent;
  } cases[] = {
      {"text", {{0, "Bon dia,\r\nus envio la nota.\r\n"}, {2, signature}, {2, document}, {5, attachment}},
       {"Bon dia,", "Fichero adjunto : nota.txt", "Firmado Zoe Vidal", "Korvo Sistemas"}, {"Documento aparte"}},
      {"rich text", {{6, Lines(3, "Fila")}, {2, signature}},
       {"Fila 1", "Fila 3", "Firmado Zoe Vidal"}, {}},
      {"no text", {{2, signature}, {5, attachment}},
       {"Fichero adjunto : nota.txt"}, {"Firmado Zoe Vidal"}},
      {"HTML page", {{1, "<html><body><p>Pagina HTML</p></body></html>"}, {5, attachment}},
       {"Fichero adjunto : nota.txt"}, {"Pagina HTML", "html"}},
  };
  for (const Case& c : cases) {
    TSpoolPrintRequest q;
    q.SpoolFile = WriteSpool("FX_0003.TMP", c.Sections);
    q.Destination = ldPrinter;
    q.Medium = 0;
    messages_.clear();
    EXPECT_EQ(PrintSpoolDocument(q), 0) << c.Name;
    EXPECT_TRUE(messages_.empty()) << messages_.front();
    const std::string pdf = Pdf();
    ASSERT_FALSE(pdf.empty()) << c.Name;
    const std::string out = PdfText(pdf);
    size_t at = 0;
    for (const std::string& t : c.InOrder) {
      const size_t found = out.find(t, at);
      EXPECT_NE(found, std::string::npos) << c.Name << ": " << t << " (in order)\n" << out;
      if (found == std::string::npos) break;
      EXPECT_EQ(out.find(t, found + t.size()), std::string::npos) << c.Name << ": " << t << " twice";
      at = found + t.size();
    }
    for (const std::string& t : c.Absent) EXPECT_EQ(out.find(t), std::string::npos) << c.Name << ": " << t << "\n" << out;
  }
}

// A fax queued by the composer carries its cover pages, and prints as them.
TEST_F(MessagePrinting, AFaxIsQueuedWithItsCoverPagesAndPrintsThem) {
  NeedPrinter();
  TCorrespondence c;
  c.Medio = 1;
  c.Fax = "972 20 30 40";
  c.Company = "Vila i Fills";
  c.Person = "Pere Vila";
  c.Subject = "Comanda 7";
  c.Body = Lines(130);
  std::string why;
  ASSERT_TRUE(SendCorrespondence(c, &why)) << why;
  ASSERT_FALSE(c.SpoolName.empty()) << why;
  const std::string spool = Native(UpperCase(c.SpoolName));
  int st = -1;
  const std::string sections =
      RunCmd("/usr/bin/python3 " + std::string(ZQ_TEST_DATA_DEFAULT) + "/../correspondence/read_spool.py '" + spool +
                 "' 2>&1",
             &st);
  ASSERT_EQ(st, 0) << sections;
  std::vector<std::string> kinds;
  std::istringstream in(sections);
  for (std::string l; std::getline(in, l);)
    if (l.rfind("section=", 0) == 0) kinds.push_back(l.substr(8, l.find('|') - 8));
  EXPECT_EQ(kinds, (std::vector<std::string>{"6", "2", "2", "2"})) << sections;
  EXPECT_NE(sections.find("\nok"), std::string::npos) << sections;
  TSpoolPrintRequest q;
  q.SpoolFile = spool;
  q.Destination = ldPrinter;
  q.Medium = 1;
  EXPECT_EQ(PrintSpoolDocument(q), 0);
  const std::string pdf = Pdf();
  ASSERT_FALSE(pdf.empty());
  EXPECT_EQ(PdfPages(pdf), 3);
}

// A letter prints its cover and page copies; the copies print in order.
TEST_F(MessagePrinting, ALetterPrintsItsCoverPagesThenItsPrintPages) {
  NeedPrinter();
  PrintCoverSheet(Message(2, Lines(130)));
  // two print pages after the cover's three
  fs::copy_file(Base() + ".C01", Base() + ".001");
  fs::copy_file(Base() + ".C02", Base() + ".002");
  EXPECT_TRUE(PrintMailCopies(ldPrinter, 0));
  const std::string pdf = Pdf();
  ASSERT_FALSE(pdf.empty());
  EXPECT_EQ(PdfPages(pdf), 5);
}

}  // namespace

namespace {

// A letter template among the attachments goes as the recipient's own PDF;
// other entries stay, and a template that is not there is left for the
// sending to name.
TEST_F(MessagePrinting, ALetterTemplateAttachedGoesAsTheRecipientsPdf) {
  std::ofstream(root_ + "/c.py") << "import dbf\n"
                                    "t = dbf.Table('" + root_ + "/C/KORVO/DATOS/CLIENTES.DBF', "
                                    "'C_NUMERO N(6,0); C_NOMBRE C(40)', dbf_type='db3', codepage='cp1252')\n"
                                    "t.open(dbf.READ_WRITE)\n"
                                    "t.append((12, 'Panaderia Alvarez'))\n"
                                    "t.close()\n";
  int st = -1;
  const std::string out = RunCmd("/usr/bin/python3 " + root_ + "/c.py 2>&1", &st);
  ASSERT_EQ(st, 0) << out;
  std::ofstream(root_ + "/C/KORVO/DATOS/OFERTA.RTF", std::ios::binary)
      << "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\pard Oferta para "
         "{\\field{\\*\\fldinst MERGEFIELD \"0040C_NOMBRE\" }{\\fldrslt XXXX}}\\par\r\n}";
  TZQ7Taula clients(nullptr);
  clients.SetSubdir("C:\\KORVO\\DATOS\\");
  clients.SetTableName("CLIENTES.DBF");
  clients.OpenWithRetry();
  clients.First();
  InstallRtfMergeOutputs();
  std::vector<std::string> entries = {"C:\\KORVO\\DATOS\\NOTA.TXT\2nota.txt", "\7C:\\KORVO\\DATOS\\OFERTA.RTF\7",
                                      "\7C:\\KORVO\\DATOS\\NOHAY.RTF\7"};
  std::vector<std::string> pdfs = {"stale"};
  ConvertRtfAttachmentsToPdf(entries, pdfs, &clients, "12");
  ASSERT_EQ(pdfs.size(), 1u);
  EXPECT_EQ(entries[0], "C:\\KORVO\\DATOS\\NOTA.TXT\2nota.txt");
  EXPECT_EQ(entries[1], pdfs[0] + "\2OFERTA.PDF");
  EXPECT_EQ(entries[2], "\7C:\\KORVO\\DATOS\\NOHAY.RTF\7");
  ASSERT_EQ(std::system("command -v pdftotext >/dev/null"), 0) << "pdftotext (poppler-utils) is not installed";
  const std::string pdf = pdfs[0][0] == '/' ? pdfs[0] : MapPath(pdfs[0]);
  const std::string text = RunCmd("pdftotext '" + pdf + "' - 2>/dev/null", &st);
  EXPECT_NE(text.find("Oferta para Panaderia Alvarez"), std::string::npos) << text;
  ZQ1DeleteFile(pdfs[0], false);
  clients.Close();
}

}  // namespace
