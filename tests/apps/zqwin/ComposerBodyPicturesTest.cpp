// A message body that arrives as an RTF document with a picture, written by
// pandoc: the composer on a page of the correspondence window reads the
// picture with the text; the composer on its own reads the text only (it
// cannot insert pictures either), and what it sends holds no picture.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>

#include <fstream>
#include <iterator>
#include <string>

#include "apps/zqwin/ComposerMergeHooks.h"
#include "core/ZQ7DLG.h"
#include "core/ZQ7VGLOB.h"
#include "correspondence/windows/ZQ7MAILTF.h"
#include "tests/correspondence/SpoolFixture.h"

namespace {

// Runs one pandoc-written body through two composers that differ only in the constructor's hosted
// flag, and checks the RTF each gives back. SetUp fills the program's globals, installs the
// composer's hooks, writes the input files with Python and pandoc, and keeps the finished document
// in rtf_; the test hands those bytes to FillComposer and searches what BodyRtf returns. The hooks
// and the message box handler are global, so TearDown clears them before the base fixture is taken
// down.
int Argc = 1;
char Arg0[] = "test_zqwin_composer_body";
char* Argv[] = {Arg0, nullptr};

class ComposerBodyPictures : public SpoolFixture {
 protected:
  static void SetUpTestSuite() {
    if (!QApplication::instance()) {
      // The platform is chosen while QApplication is built, so this comes first; the final 0 keeps
      // a value already set in the environment.
      setenv("QT_QPA_PLATFORM", "offscreen", 0);
      // QApplication holds Argc by reference, which is why it and Argv live outside the function;
      // the object stays until the program ends.
      new QApplication(Argc, Argv);
    }
  }
  void SetUp() override {
    SpoolFixture::SetUp();
    auto& g = *ZQ7GLOB;
    g.ProgramName = "VELMORA";
    g.ProgramCode = "WB";
    g.TablePrefix = "VL";
    g.DataRoot = "C:\\KORVO\\";
    g.DataFolder = "C:\\KORVO\\DATOS\\";
    g.CompanyNumber = "";
    g.UserLetter = 'Z';
    g.SpoolFolder = "C:\\KORVO\\SPOOLER\\";
    g.OwnSpoolFolder = false;
    g.Fitxers[0].Name = "ZQ7US";
    MessageBoxHandler = [](const std::string&, uint8_t, uint16_t, int, const std::string&) { return 1; };
    InstallComposerWindowHooks();
    // a 4 by 3 red PNG between two paragraphs, as pandoc writes it in RTF
    std::ofstream(root_ + "/p.py") << "import struct, zlib\n"
                                     "w, h = 4, 3\n"
                                     "raw = b''.join(b'\\x00' + b'\\xff\\x00\\x00' * w for _ in range(h))\n"
                                     "def ch(t, d): return struct.pack('>I', len(d)) + t + d + "
                                     "struct.pack('>I', zlib.crc32(t + d))\n"
                                     "open('" + root_ + "/p.png', 'wb').write(b'\\x89PNG\\r\\n\\x1a\\n' + "
                                     "ch(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0)) + "
                                     "ch(b'IDAT', zlib.compress(raw)) + ch(b'IEND', b''))\n";
    // The one user has code Z, matching UserLetter above.
    std::ofstream(root_ + "/u.py") << "import dbf\n"
                                     "t=dbf.Table('" + root_ + "/C/KORVO/VELMORA.DBF', 'U_CODIGO C(1); "
                                     "U_NOMBRE C(30); U_E_MAIL C(60); U_S_SMTP C(60)', dbf_type='db3', "
                                     "codepage='cp1252')\n"
                                     "t.open(dbf.READ_WRITE)\n"
                                     "t.append({'u_codigo': 'Z', 'u_nombre': 'Zoe', 'u_e_mail': 'zoe@korvo.test'})\n"
                                     "t.close()\n";
    std::ofstream(root_ + "/b.md") << "Hola Marta\n\n![](p.png)\n\nAdios\n";
    int st = -1;
    // The cd lets pandoc find p.png by its bare name, and p.py has to run before pandoc reads it.
    // The && chain stops at the first failure, whose status then reaches st.
    const std::string out = RunCmd("cd " + root_ + " && /usr/bin/python3 p.py 2>&1 && /usr/bin/python3 u.py 2>&1 && "
                                   "pandoc -s b.md -o b.rtf 2>&1",
                                   &st);
    ASSERT_EQ(st, 0) << "python3-dbf writes the users and pandoc the body document: " << out;
    std::ifstream f(root_ + "/b.rtf", std::ios::binary);
    rtf_.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    // Without a picture in the input, the composer on its own would pass for the wrong reason.
    ASSERT_NE(rtf_.find("\\pict"), std::string::npos) << rtf_;
  }
  void TearDown() override {
    ComposerBodyDocument = nullptr;
    ComposerRecipientLookup = nullptr;
    ComposerSpellingCheck = nullptr;
    MessageBoxHandler = nullptr;
    SpoolFixture::TearDown();
  }
  std::string rtf_;
};

TEST_F(ComposerBodyPictures, OnlyTheHostedComposerReadsTheBodysPictures) {
  struct Case {
    bool Hosted;
    bool Picture;
  };
  for (const Case c : {Case{true, true}, Case{false, false}}) {
    SCOPED_TRACE(c.Hosted ? "hosted" : "on its own");
    // Built anew for each case, so no text or picture carries over from the one before.
    TZQ7MAILTF composer(nullptr, c.Hosted);
    composer.FillComposer("", "", "Marta", "marta@korvo.test", "", "", "", "", "Saludo", "", rtf_, 0);
    const std::string body = composer.BodyRtf();
    EXPECT_NE(body.find("Hola Marta"), std::string::npos) << body;
    EXPECT_NE(body.find("Adios"), std::string::npos) << body;
    // the picture's own bytes: the PNG signature in hexadecimal
    EXPECT_EQ(body.find("\\pngblip") != std::string::npos, c.Picture) << body;
    // The eight signature bytes make these 16 digits. The search is case-sensitive, so the hosted
    // composer has to write them in lower case.
    EXPECT_EQ(body.find("89504e470d0a1a0a") != std::string::npos, c.Picture) << body;
    EXPECT_EQ(composer.BotoGRAFICO->isEnabled(), c.Hosted);
  }
}

}  // namespace
