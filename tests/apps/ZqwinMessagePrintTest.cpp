// A person at zqwin's preview of one outbox message on a private X server,
// with real keys: an e-mail's spool file, written by a writer of the spool
// layout in Python, shows its text lines, attachment lines and signature as
// pages; Escape closes it. The composer lays its text out on the message's
// pages as it is typed. With ZQ_SCREENSHOT_DIR set, the windows are
// photographed.
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "tests/TestDirs.h"
#include "tests/RunCommand.h"
#include "tests/SampleCompany.h"
#include "tests/WindowShot.h"
#include "tests/ZqwinSession.h"
#include "tests/platform/sql/TestServers.h"

namespace {

namespace fs = std::filesystem;

std::string BinDir() {
  const char* d = std::getenv("ZQ_BIN_DIR");
  return std::string(d && *d ? d : ZQ_BIN_DIR_DEFAULT);
}

const char* kSpoolWriter = R"PY(
import struct, sys
sections = [(0, "Bon dia,\r\nus envio la comanda 7 i l'albara.\r\nSalutacions,\r\nZoe\r\n"),
            (2, "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs22 Zoe Vidal\\par Korvo Sistemas\\par}"),
            (5, "comanda.pdf\0%PDF-1.4 ..."), (5, "albara.txt\0albara")]
data = bytearray(b"ZADERIZE2.0")
for i, (kind, body) in enumerate(sections):
    body = body.encode("latin-1")
    nxt = 0 if i == len(sections) - 1 else len(data) + 5 + len(body)
    data += struct.pack("<iB", nxt, kind) + body
open(sys.argv[1], "wb").write(bytes(data))
)PY";

TEST(ZqwinMessagePrint, AnEMailsSpoolFileIsPreviewedAsPages) {
  char tmpl[] = "/tmp/zqwin-msgpXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string root = tmpl;
  fs::create_directories(root + "/G/KORVO/DATOS");
  fs::create_directories(root + "/C/KORVO");
  // the program's own listings beside the program; the preview needs a printer
  for (const char* f : {"VLLRM.DBF", "VLLRM.CDX", "VLLRM.FPT"}) fs::copy_file(BinDir() + "/" + f, root + "/C/KORVO/" + f);
  ASSERT_TRUE(EnsureTestServers("CUPS_SERVER", "cups")) << "the project's CUPS server is not running";
  const std::vector<std::string> env = {"ZQ_DRIVES=" + root, "CUPS_SERVER=" + TestEnv("CUPS_SERVER")};
  int st = -1;
  ASSERT_TRUE(MakeSampleCompany(root + "/G/KORVO/DATOS", "01"));
  std::ofstream(root + "/w.py") << kSpoolWriter;
  const std::string spool = root + "/FX_00A1.TMP";
  const std::string wrote = RunCmd("/usr/bin/python3 " + root + "/w.py '" + spool + "' 2>&1", &st);
  ASSERT_EQ(st, 0) << wrote;
  {
    TZqwinSession zqwin({"ZQ7MAILI", spool, "0", "1"}, env);
    ASSERT_TRUE(zqwin.Started());
    // the preview takes the title the program gives it
    const std::string preview = zqwin.WaitWindow("Mensaje FX_00A1.TMP");
    ASSERT_NE(preview, "") << zqwin.ErrorOutput();
    Photograph(preview, "outbox-message-preview", 600);
    zqwin.Key("Escape");
    EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
    const std::string out = zqwin.StandardOutput();
    EXPECT_FALSE(out.empty()) << zqwin.ErrorOutput();
    EXPECT_EQ(out.find("65535"), std::string::npos) << "the run failed: " << zqwin.ErrorOutput();
  }
  // a file that is not a spool file is said, and nothing is shown
  std::ofstream(root + "/OTRO.TMP") << "not a message";
  {
    TZqwinSession zqwin({"ZQ7MAILI", root + "/OTRO.TMP"}, env);
    ASSERT_TRUE(zqwin.Started());
    EXPECT_NE(zqwin.WaitExit(), 0);
    EXPECT_NE(zqwin.ErrorOutput().find("No se puede leer el fichero del mensaje"), std::string::npos)
        << zqwin.ErrorOutput();
  }
  std::error_code ec;
  fs::remove_all(root, ec);
}

// The composer's text is laid out on the message's page while it is typed:
// X turns the e-mail into a letter, laid out again under the letter's
// letterhead (none here), and back; then 70 typed lines take two pages of the
// e-mail, whose first page is shorter by the listing's heading.
TEST(ZqwinMessagePrint, TheComposersTextIsLaidOutOnTheMessagePages) {
  ASSERT_EQ(std::system("/usr/bin/python3 -c 'import dbf' >/dev/null 2>&1"), 0) << "python3-dbf is missing";
  char tmpl[] = "/tmp/zqwin-pagesXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string root = tmpl;
  fs::create_directories(root + "/C/KORVO/DATOS");
  fs::create_directories(root + "/G/KORVO");
  for (const char* f : {"VLLRM.DBF", "VLLRM.CDX", "VLLRM.FPT"}) fs::copy_file(BinDir() + "/" + f, root + "/C/KORVO/" + f);
  int st = -1;
  ASSERT_TRUE(MakeSampleCompany(root + "/G/KORVO", "01"));
  std::ofstream(root + "/u.py") << "import dbf\n"
                                   "t=dbf.Table('" + root + "/G/KORVO/VELMORA.DBF', 'U_CODIGO C(1); U_NOMBRE C(30); "
                                   "U_CLAVE C(10); U_FECHA D; U_EMPRESA C(4); U_SUBDAT C(60); U_IDPROG N(1,0); "
                                   "U_VERSION N(1,0); U_E_MAIL C(60)', dbf_type='db3', codepage='cp1252')\n"
                                   "t.open(dbf.READ_WRITE)\n"
                                   "t.append({'u_codigo': 'Z', 'u_nombre': 'Zoe', 'u_empresa': '01', "
                                   "'u_e_mail': 'zoe@korvo.test'})\n"
                                   "t.close()\n";
  const std::string users = RunCmd("/usr/bin/python3 " + root + "/u.py 2>&1", &st);
  ASSERT_EQ(st, 0) << users;
  // A4 less what the page carries, in pixels of a 96 dpi screen (twips / 15)
  auto px = [](int Millimetres) { return static_cast<int>(std::lround(Millimetres / 10.0 * 566.929)) / 15; };
  const std::string email = "kind 0, ", letter = "kind 2, ";
  const std::string heights = "first " + std::to_string(px(297 - 15 - 10)) + " px, others " +
                              std::to_string(px(297 - 10)) + " px";
  const std::string letterHeights = "first " + std::to_string(px(297 - 10)) + " px, others " +
                                    std::to_string(px(297 - 10)) + " px";
  {
    TZqwinSession zqwin({"-uZ", "ZQ7MAILT"}, {"ZQ_DRIVES=" + root});
    ASSERT_TRUE(zqwin.Started());
    const std::string id = zqwin.WaitWindow("Correo Electr");
    ASSERT_NE(id, "") << zqwin.ErrorOutput();
    auto said = [&] { return zqwin.ErrorOutput(); };
    auto waitSaid = [&](const std::string& Text) {
      for (int i = 0; i < 200 && said().find(Text) == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      return said().find(Text) != std::string::npos;
    };
    ASSERT_TRUE(waitSaid(email)) << said();
    // the width of 80 characters of an 11 point fixed font and 8 pixels
    const size_t w = said().find(email) + email.size();
    const int width = std::atoi(said().c_str() + w);
    EXPECT_GT(width, 600);
    EXPECT_LT(width, 800);
    const std::string wide = std::to_string(width) + " px wide, ";
    EXPECT_TRUE(waitSaid(email + wide + heights + ": 1 pages")) << said();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    // X makes it a letter, laid out again under the letter's letterhead (none
    // here), and X once more an e-mail again
    zqwin.Key("x");
    EXPECT_TRUE(waitSaid(letter + wide + letterHeights + ": 1 pages")) << said();
    zqwin.Key("x");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const size_t before = said().size();
    // from the number to the subject, then to the text
    zqwin.Key("Return Return Return Return");
    zqwin.Type("Pedido de diciembre");
    zqwin.Key("Return Return");
    for (int i = 1; i <= 70; ++i) {
      zqwin.Type("Linea " + std::to_string(i));
      zqwin.Key("Return");
    }
    EXPECT_TRUE(waitSaid(email + wide + heights + ": 2 pages")) << said();
    EXPECT_NE(said().find(email + wide + heights + ": 2 pages", before), std::string::npos) << said();
    zqwin.Key("ctrl+Home");
    for (int i = 0; i < 52; ++i) zqwin.Key("Down");
    Photograph(id, "composer-message-pages", 600);
    zqwin.Key("Escape");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (zqwin.Running()) zqwin.Key("Escape");
    zqwin.WaitExit();
  }
  std::error_code ec;
  fs::remove_all(root, ec);
}

}  // namespace
