// The composer's check box that records a message in the correspondence log:
// shown only by the programs that keep the log (MUNDAR and NORBELA, and
// PALOSKI installed beside MUNDAR), and only for a message the user writes,
// not for one another part of the program produced; the serial sending's
// button in the catalogue's words. The users table of each program is
// written by python3-dbf.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>

#include <filesystem>
#include <fstream>

#include "../SpoolFixture.h"
#include "core/Stdutils.h"
#include "core/ZQ7DLG.h"
#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "correspondence/windows/ZQ7MAILTF.h"
#include "tests/TestDirs.h"

namespace {

int Argc = 1;
char Arg0[] = "test_correspondencewin";
char* Argv[] = {Arg0, nullptr};

class ComposerLogBox : public SpoolFixture {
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
    g.SetProgramCode("WB");
    g.TablePrefix = "WB";
    g.ProgramFolder = "C:\\KORVO\\";
    g.DataRoot = "C:\\KORVO\\";
    g.DataFolder = "C:\\KORVO\\DATOS\\";
    g.CompanyNumber = "";
    g.UserLetter = 'Z';
    g.SpoolFolder = "C:\\KORVO\\SPOOLER\\";
    g.OwnSpoolFolder = false;
    g.Fitxers[0].Name = "ZQ7US";
    MessageBoxHandler = [this](const std::string& Text, uint8_t, uint16_t, int, const std::string&) {
      said_.push_back(Text);
      return 1;
    };
  }
  void TearDown() override {
    MessageBoxHandler = nullptr;
    SpoolFixture::TearDown();
  }
  // The users table of Program, as that program names it.
  void WriteUsers(const std::string& Program) {
    std::ofstream(root_ + "/u.py") << "import dbf\n"
                                      "t=dbf.Table('" + root_ + "/C/KORVO/" + Program +
                                      ".DBF', 'U_CODIGO C(1); U_NOMBRE C(30); U_E_MAIL C(60)', "
                                      "dbf_type='db3', codepage='cp1252')\n"
                                      "t.open(dbf.READ_WRITE)\n"
                                      "t.append({'u_codigo': 'Z', 'u_nombre': 'Zoe', 'u_e_mail': 'zoe@korvo.test'})\n"
                                      "t.close()\n";
    int st = -1;
    const std::string out = RunCmd("/usr/bin/python3 " + root_ + "/u.py 2>&1", &st);
    ASSERT_EQ(st, 0) << "python3-dbf writes the users table: " << out;
  }
  std::vector<std::string> said_;
};

TEST_F(ComposerLogBox, ShownByTheProgramsThatKeepTheLogForAMessageTheUserWrites) {
  const struct {
    const char* Program;
    bool MundarBeside;  // MUNDAR.EXE in the program folder
    int Source;         // 0 written, 1 prefilled, 2 to 10 produced
    bool Shown;
  } cases[] = {
      {"MUNDAR", false, 0, true},   {"NORBELA", false, 0, true}, {"PALOSKI", true, 0, true},
      {"PALOSKI", false, 0, false}, {"VELMORA", false, 0, false}, {"VELMORA", true, 0, false},
      {"MUNDAR", false, 1, true},   {"MUNDAR", false, 3, false}, {"NORBELA", false, 8, false},
      {"MUNDAR", false, 11, true},
  };
  const std::string beside = root_ + "/C/KORVO/MUNDAR.EXE";
  for (const auto& c : cases) {
    ZQ7GLOB->ProgramName = c.Program;
    WriteUsers(c.Program);
    std::error_code ec;
    std::filesystem::remove(beside, ec);
    if (c.MundarBeside) std::ofstream(beside) << "MZ";
    TZQ7MAILTF composer;
    composer.SetSourceKind(c.Source);
    EXPECT_EQ(composer.CheckGravar_a_CRM->isVisibleTo(&composer), c.Shown)
        << c.Program << (c.MundarBeside ? " beside MUNDAR" : "") << ", source " << c.Source;
    // without a company there is no log to write in: never ticked, never to be ticked
    EXPECT_FALSE(composer.CheckGravar_a_CRM->isChecked()) << c.Program;
    EXPECT_FALSE(composer.CheckGravar_a_CRM->isEnabled()) << c.Program;
  }
  EXPECT_TRUE(said_.empty()) << said_.front();
}

// With the Spanish catalogue the serial sending's button reads its words,
// accent included, as the composer opens and once back from a serial sending.
TEST_F(ComposerLogBox, TheSerialButtonReadsTheCataloguesWords) {
  ZQ7GLOB->ProgramName = "VELMORA";
  WriteUsers("VELMORA");
  ZQ7GLOB->Idioma->Library->SetFitxer(std::string(ZQ_BIN_DIR_DEFAULT) + "/TRVLNG01.DLL");
  {
    TZQ7MAILTF composer;
    const std::string single = "S  Env\u00EDos en Serie";
    EXPECT_EQ(composer.EnviosSerie->text().toStdString(), single);
    // The mode switched as the button's click switches it.
    for (const bool serial : {true, false}) {
      composer.SetSerialMode(serial);
      composer.SetMedium(composer.Medio);
      EXPECT_EQ(composer.EnviosSerie->text().toStdString(), serial ? "I  Env\u00EDo Individual" : single);
    }
  }
  ZQ7GLOB->Idioma->Library->SetFitxer("");
}

}  // namespace
