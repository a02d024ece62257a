// The PDF of a message's printed pages is encrypted when its spool file is
// named without capitals: qpdf reads the encryption and its rights, pdftotext
// reads the page without a password; a name with capitals gives a plain PDF.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QGuiApplication>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/TestDirs.h"
#include "correspondence/ZQ7SPOOLF.h"
#include "tests/RunCommand.h"
#include "tests/platform/sql/TestServers.h"

namespace {

// Creates the process's one QGuiApplication unless it already exists. It is not deleted and lasts
// until the process ends.
void NeedGui() {
  if (!QGuiApplication::instance()) {
    // Qt keeps a reference to argc and uses argv for as long as the application lives, so these
    // must outlive the function.
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    // The final 0 keeps a platform already set in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    new QGuiApplication(argc, argv);
  }
}

TEST(EncryptedPdf, ByTheSpoolFilesNameCrosscheck) {
  if (std::system("command -v qpdf >/dev/null && command -v pdfinfo >/dev/null") != 0)
    SKIP_OR_FAIL_MISSING("qpdf and poppler-utils are not installed (scripts/setup.sh)");
  NeedGui();
  // The generated suffix may contain capitals, so the expected results hold only if the file's own
  // name decides and not its folder.
  char t[] = "/tmp/zq-encpdf-XXXXXX";
  const std::string dir = mkdtemp(t);
  int st = -1;
  const std::string made =
      RunCmd("/usr/bin/python3 '" + std::string(ZQ_TEST_DATA_DEFAULT) + "/metafiles/make_metafiles.py' '" + dir + "' 2>&1", &st);
  ASSERT_EQ(st, 0) << made;
  const std::string writer = dir + "/pages.py";
  // Each section has a 5-byte head, a 4-byte little-endian offset of the next section and a kind
  // byte, followed by its data. Offsets count from the start of the file: the first section is at
  // 11, after the signature, and points to 16 plus the metafile's length. The last one has offset
  // 0.
  std::ofstream(writer) << R"PY(
import struct, sys
emf = open(sys.argv[2], 'rb').read()
sections = [(3, emf), (0, b'Hola')]
out = bytearray(b'ZADERIZE2.0')
for i, (kind, data) in enumerate(sections):
    start = len(out)
    nxt = 0 if i == len(sections) - 1 else start + 5 + len(data)
    out += struct.pack('<iB', nxt, kind) + data
open(sys.argv[1], 'wb').write(out)
)PY";
  // The third name shows that one capital, even in the extension, is enough for a plain PDF.
  struct Case {
    const char* Name;
    bool Encrypted;
  } cases[] = {{"fx_0001.spl", true}, {"FX_0002.SPL", false}, {"fx_0003.Spl", false}};
  for (const Case& c : cases) {
    const std::string spool = dir + "/" + c.Name;
    const std::string out = RunCmd("/usr/bin/python3 " + writer + " " + spool + " " + dir + "/RECT.EMF 2>&1", &st);
    ASSERT_EQ(st, 0) << out;
    TSpoolMessage m;
    ASSERT_TRUE(ReadSpoolMessage(spool, dir, m)) << c.Name;
    ASSERT_EQ(m.Files.size(), 1u) << c.Name;
    // qpdf answers through its exit status, 0 for an encrypted file, so the printed output is not
    // needed.
    RunCmd("qpdf --is-encrypted '" + m.Files[0] + "'", &st);
    EXPECT_EQ(st == 0, c.Encrypted) << c.Name;
    const std::string info = RunCmd("pdfinfo '" + m.Files[0] + "' 2>&1", &st);
    EXPECT_EQ(st, 0) << "opens without a password: " << info;
    // Only the metafile section makes a page; the text section adds none.
    EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;
    if (c.Encrypted) {
      const std::string rights = RunCmd("qpdf --show-encryption '" + m.Files[0] + "' 2>&1", &st);
      // An empty user password is what lets the encrypted file open without asking, while the
      // rights still forbid changes.
      EXPECT_NE(rights.find("User password = \n"), std::string::npos) << rights;
      EXPECT_NE(rights.find("extract for any purpose: allowed"), std::string::npos) << rights;
      EXPECT_NE(rights.find("print high resolution: allowed"), std::string::npos) << rights;
      EXPECT_NE(rights.find("modify other: not allowed"), std::string::npos) << rights;
    }
    std::remove(m.Files[0].c_str());
  }
  RunCmd("rm -rf '" + dir + "'", &st);
}

}  // namespace
