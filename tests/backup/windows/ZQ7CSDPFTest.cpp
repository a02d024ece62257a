// The backup window on Qt's offscreen platform, moved with
// real arrow keys: KIRVOS backs up only its open file, other programs choose;
// without the data files the one-company scopes and the indexes are greyed out;
// with a data server the duplicate chooses the server's disk or this one.
#include <QApplication>
#include <QTest>
#include <QWidget>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "backup/windows/ZQ7CSDPF.h"
#include "controls/windows/ZQ7Memo.h"
#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "platform/win/TextLibrary.h"
#include "platform/ui/windows/StdCtrls.h"
#include "tests/backup/BackupFixture.h"
#include "xbase/DataConnections.h"
#include "xbase/windows/ZQ7CMDSK.h"

namespace {

const int offscreen = [] { return setenv("QT_QPA_PLATFORM", "offscreen", 0); }();

class BackupWindowTest : public BackupFixture {
protected:
  void SetUp() override {
    BackupFixture::SetUp();
    Application->Initialize(0, nullptr);
    UsePayrollProgram();
    programName_ = ZQ7GLOB->ProgramName;
  }
  void TearDown() override {
    ZQ7GLOB->ProgramName = programName_;
    BackupFixture::TearDown();
  }
  std::string programName_;
};

TEST_F(BackupWindowTest, KirvosKeepsItsOpenFileAndOthersChoose) {
  // A text library whose scope texts are recognisable.
  auto& g = *ZQ7GLOB;
  const std::string cwd = GetCurrentDir();
  SetCurrentDir(root_);
  std::ofstream(root_ + "/ZTQANG01.DLL", std::ios::binary)
      << TTextLibrary::Build({{525, "-t525"}, {526, "-t526"}, {527, "t527"}, {528, "t528"},
                              {530, "-t530"}, {531, "-t531"}, {533, "t533"}, {534, "t534"}});
  g.HostProgramCode = "QA";
  g.Idioma = std::make_unique<TZQ7Idioma>();
  g.Idioma->LoadLanguage("ZT", false, 1);
  SetCurrentDir(cwd);
  g.HostProgramCode.clear();

  struct Case {
    const char* Program;
    int AfterThreeDowns;
    bool OthersEnabled;
    std::vector<std::string> Items;
  };
  const std::vector<Case> cases = {
      {"KIRVOS", 0, false, {"KIRVOS-t530", "KIRVOS-t531", "t534", "t533"}},
      {"VELMORA", 3, true, {"VELMORA-t525", "VELMORA-t526", "t527", "t528"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Program);
    g.ProgramName = c.Program;
    auto w = std::make_unique<TZQ7CSDPF>(nullptr);
    w->PrepareBackup(0);
    w->Show();
    QApplication::processEvents();
    EXPECT_EQ(w->RadioGrupCopia->Items, c.Items);
    EXPECT_EQ(w->RadioGrupCopia->ItemIndex(), 0);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(w->RadioGrupCopia->ItemEnabled(i), c.OthersEnabled) << i;
    EXPECT_EQ(w->LRutaDadesPrg->Enabled(), c.OthersEnabled);
    w->RadioGrupCopia->SetFocus();
    QApplication::processEvents();
    for (int i = 0; i < 3; ++i) QTest::keyClick(w->RadioGrupCopia->Handle(), Qt::Key_Down);
    QApplication::processEvents();
    EXPECT_EQ(w->RadioGrupCopia->ItemIndex(), c.AfterThreeDowns);

    // Indexes ticked, then the data files unticked with the space bar.
    EXPECT_TRUE(w->CheckDatos->Checked());
    EXPECT_TRUE(w->Orden->Enabled());
    w->Orden->SetFocus();
    QApplication::processEvents();
    QTest::keyClick(w->Orden->Handle(), Qt::Key_Space);
    QApplication::processEvents();
    EXPECT_TRUE(w->Orden->Checked());
    w->CheckDatos->SetFocus();
    QApplication::processEvents();
    QTest::keyClick(w->CheckDatos->Handle(), Qt::Key_Space);
    QApplication::processEvents();
    EXPECT_FALSE(w->CheckDatos->Checked());
    EXPECT_FALSE(w->Orden->Enabled());
    EXPECT_FALSE(w->Orden->Checked());
    EXPECT_EQ(w->RadioGrupCopia->ItemEnabled(0), !c.OthersEnabled);
    EXPECT_FALSE(w->RadioGrupCopia->ItemEnabled(2));
    EXPECT_EQ(w->RadioGrupCopia->ItemEnabled(1), c.OthersEnabled);
    EXPECT_EQ(w->RadioGrupCopia->ItemEnabled(3), c.OthersEnabled);
    // Ticked again: the scopes come back, the indexes may be chosen again.
    QTest::keyClick(w->CheckDatos->Handle(), Qt::Key_Space);
    QApplication::processEvents();
    EXPECT_TRUE(w->CheckDatos->Checked());
    EXPECT_TRUE(w->Orden->Enabled());
    EXPECT_FALSE(w->Orden->Checked());
    EXPECT_EQ(w->RadioGrupCopia->ItemEnabled(2), c.OthersEnabled);
  }
  g.Idioma.reset();
}

TEST_F(BackupWindowTest, WithADataServerTheDuplicateOffersTheServersDiskFirst) {
  ForceDirectories(root_ + "/D/DATOS/DUP");
  for (const bool server : {false, true}) {
    SCOPED_TRACE(server);
    ClientServerMode = server;
    auto w = std::make_unique<TZQ7CSDPF>(nullptr);
    w->PrepareBackup(1);
    w->Show();
    QApplication::processEvents();
    EXPECT_EQ(w->ClienteoServidorD->Visible(), server);
    EXPECT_EQ(w->TreeViewDuplicatServidor->Visible(), server);
    EXPECT_EQ(w->TreeViewDuplicat->Visible(), !server);
    EXPECT_EQ(w->SourceOnClientDisk(), !server);
    if (server) {
      // Up on the side chooser: the workstation's disk and its tree.
      w->ClienteoServidorD->SetFocus();
      QApplication::processEvents();
      QTest::keyClick(w->ClienteoServidorD->Handle(), Qt::Key_Up);
      QApplication::processEvents();
      EXPECT_TRUE(w->SourceOnClientDisk());
      EXPECT_TRUE(w->TreeViewDuplicat->Visible());
      EXPECT_FALSE(w->TreeViewDuplicatServidor->Visible());
    }
  }
  ClientServerMode = false;
}

// One width unit per character: the leftmost names after the drive give way first.
TEST(DataPathLabel, LeftmostFoldersGiveWayToDotsUntilItFits) {
  const auto chars = [](const std::string& T) { return static_cast<int>(T.size()); };
  struct Case {
    int MaxWidth;
    const char* Expected;
  };
  const std::vector<Case> cases = {{100, "(de C:\\AAAA\\BBBB\\CCCC\\ )"},
                                   {23, "(de C:\\...\\BBBB\\CCCC\\ )"},
                                   {22, "(de C:\\...\\...\\CCCC\\ )"},
                                   {16, "(de C:\\...\\...\\...\\ )"},
                                   {5, "(de C:\\...\\...\\...\\ )"}};
  for (const Case& c : cases) EXPECT_EQ(ShortenDataPath("C:\\AAAA\\BBBB\\CCCC\\", c.MaxWidth, chars), c.Expected) << c.MaxWidth;
}

TEST_F(BackupWindowTest, BothDataPathLabelsShowTheShortenedFolder) {
  auto w = std::make_unique<TZQ7CSDPF>(nullptr);
  EXPECT_FALSE(w->LRutaDadesPrg->Caption().empty());
  EXPECT_EQ(w->LRutaDadesPrg->Caption(), w->LRutaDadesTots->Caption());
  EXPECT_EQ(w->LRutaDadesPrg->Caption().rfind("(de ", 0), 0u);
}

}  // namespace
