// The PDF a message's printed pages travel in: pages recorded as drawing
// records keep their words as text in an embedded font, and an A4 page is an
// A4 PDF page; poppler reads both.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QGuiApplication>

#include <cstdlib>
#include <fstream>
#include <string>

#include "correspondence/ZQ7SPOOLF.h"
#include "platform/ui/EmfRecorder.h"
#include "platform/ui/Graphics.h"
#include "tests/RunCommand.h"
#include "tests/platform/sql/TestServers.h"

namespace {

TEST(PrintPagesPdf, RecordedPagesKeepTheirWordsOnA4Crosscheck) {
  if (std::system("command -v pdftotext >/dev/null && command -v pdfinfo >/dev/null && command -v pdffonts >/dev/null") != 0)
    SKIP_OR_FAIL_MISSING("poppler-utils are not installed (scripts/setup.sh)");
  if (!QGuiApplication::instance()) {
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    new QGuiApplication(argc, argv);
  }
  char t[] = "/tmp/zq-pagespdf-XXXXXX";
  const std::string dir = mkdtemp(t);
  // two A4 pages as the listing export records them (96 dots per inch)
  TMetafilePrinter pages(PaperDevice(2100, 2970, 96, 0), 21000, 29700);
  pages.BeginDoc();
  const char* const lines[] = {"LISTADO DE CLIENTES", "Segunda p\xE1gina del listado"};
  for (int n = 0; n < 2; ++n) {
    if (n) pages.NewPage();
    TCanvas& c = *pages.Canvas();
    c.Font.Size = 14;
    c.Font.Color = 0;
    c.TextOut(60, 60, lines[n]);
    c.Brush.Color = 0xC0C0C0;
    c.FillRect(Rect(60, 100, 700, 104));
  }
  pages.EndDoc();
  ASSERT_EQ(pages.Pages().size(), 2u);
  for (size_t i = 0; i < 2; ++i) std::ofstream(dir + "/P" + std::to_string(i + 1) + ".EMF", std::ios::binary) << pages.Pages()[i];
  // the spool file written apart: two print-page sections and a text
  const std::string writer = dir + "/pages.py";
  std::ofstream(writer) << R"PY(
import struct, sys
sections = [(3, open(p, 'rb').read()) for p in sys.argv[2:]] + [(0, b'Hola')]
out = bytearray(b'ZADERIZE2.0')
for i, (kind, data) in enumerate(sections):
    start = len(out)
    nxt = 0 if i == len(sections) - 1 else start + 5 + len(data)
    out += struct.pack('<iB', nxt, kind) + data
open(sys.argv[1], 'wb').write(out)
)PY";
  int st = -1;
  const std::string spool = dir + "/FX_0001.SPL";
  const std::string out = RunCmd("/usr/bin/python3 " + writer + " " + spool + " " + dir + "/P1.EMF " + dir + "/P2.EMF 2>&1", &st);
  ASSERT_EQ(st, 0) << out;
  TSpoolMessage m;
  ASSERT_TRUE(ReadSpoolMessage(spool, dir, m));
  ASSERT_EQ(m.Files.size(), 1u);
  const std::string info = RunCmd("pdfinfo '" + m.Files[0] + "' 2>&1", &st);
  EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
  EXPECT_NE(info.find("595 x 842 pts (A4)"), std::string::npos) << info;
  const std::string text = RunCmd("pdftotext '" + m.Files[0] + "' - 2>&1", &st);
  EXPECT_NE(text.find("LISTADO DE CLIENTES"), std::string::npos) << text;
  EXPECT_NE(text.find("Segunda p\xC3\xA1gina del listado"), std::string::npos) << text;
  const std::string fonts = RunCmd("pdffonts '" + m.Files[0] + "' 2>&1", &st);
  EXPECT_NE(fonts.find(" yes "), std::string::npos) << fonts;
  RunCmd("rm -rf '" + dir + "'", &st);
}

}  // namespace
