// The backup window on Qt's offscreen platform, moved with
// real arrow keys: KIRVOS backs up only its open file, other programs choose;
// with a data server the duplicate chooses the server's disk or this one.
#include <QApplication>
#include <QTest>
#include <QWidget>

#include <cstdlib>
#include <memory>

#include "backup/windows/ZQ7CSDPF.h"
#include "controls/windows/ZQ7Memo.h"
#include "core/ZQ7VGLOB.h"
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
  struct Case {
    const char* Program;
    int AfterThreeDowns;
    bool OthersEnabled;
  };
  for (const Case& c : {Case{"KIRVOS", 0, false}, Case{"VELMORA", 3, true}}) {
    SCOPED_TRACE(c.Program);
    ZQ7GLOB->ProgramName = c.Program;
    auto w = std::make_unique<TZQ7CSDPF>(nullptr);
    w->PrepareBackup(0);
    w->Show();
    QApplication::processEvents();
    EXPECT_EQ(w->RadioGrupCopia->ItemIndex(), 0);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(w->RadioGrupCopia->ItemEnabled(i), c.OthersEnabled) << i;
    EXPECT_EQ(w->LRutaDadesPrg->Enabled(), c.OthersEnabled);
    w->RadioGrupCopia->SetFocus();
    QApplication::processEvents();
    for (int i = 0; i < 3; ++i) QTest::keyClick(w->RadioGrupCopia->Handle(), Qt::Key_Down);
    QApplication::processEvents();
    EXPECT_EQ(w->RadioGrupCopia->ItemIndex(), c.AfterThreeDowns);
  }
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

}  // namespace
