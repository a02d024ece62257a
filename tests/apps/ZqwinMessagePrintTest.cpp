// A person at zqwin's preview of one outbox message on a private X server,
// with real keys: an e-mail's spool file, written by a writer of the spool
// layout in Python, shows its text lines and attachment lines as pages;
// Escape closes it. With ZQ_SCREENSHOT_DIR set, the preview is photographed.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "tests/RunCommand.h"
#include "tests/ZqwinSession.h"
#include "tests/platform/sql/TestServers.h"

namespace {

namespace fs = std::filesystem;

std::string BinDir() {
  const char* d = std::getenv("ZQ_BIN_DIR");
  return std::string(d && *d ? d : ZQ_BIN_DIR_DEFAULT);
}

void Photograph(const std::string& Id, const std::string& Name) {
  const char* where = std::getenv("ZQ_SCREENSHOT_DIR");
  if (!where || !*where) return;
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  int st = -1;
  RunCmd("import -window " + Id + " " + std::string(where) + "/" + Name + ".png 2>&1", &st);
}

const char* kSpoolWriter = R"PY(
import struct, sys
sections = [(0, "Bon dia,\r\nus envio la comanda 7 i l'albara.\r\nSalutacions,\r\nZoe\r\n"),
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
  const std::string made = RunCmd(BinDir() + "/mkvldata '" + root + "/G/KORVO/DATOS' 01 2>&1", &st);
  ASSERT_EQ(st, 0) << made;
  std::ofstream(root + "/w.py") << kSpoolWriter;
  const std::string spool = root + "/FX_00A1.TMP";
  const std::string wrote = RunCmd("/usr/bin/python3 " + root + "/w.py '" + spool + "' 2>&1", &st);
  ASSERT_EQ(st, 0) << wrote;
  {
    TZqwinSession zqwin({"ZQ7MAILI", spool, "0", "1"}, env);
    ASSERT_TRUE(zqwin.Started());
    const std::string preview = zqwin.WaitWindow("Presentaci");
    ASSERT_NE(preview, "") << zqwin.ErrorOutput();
    Photograph(preview, "outbox-message-preview");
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

}  // namespace
