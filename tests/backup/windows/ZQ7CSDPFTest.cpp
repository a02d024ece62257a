// The backup page's scope choices on Qt's offscreen platform, moved with
// real arrow keys: KIRVOS backs up only its open file, other programs choose.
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

namespace {

const int offscreen = [] { return setenv("QT_QPA_PLATFORM", "offscreen", 0); }();

class BackupScopeTest : public BackupFixture {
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

TEST_F(BackupScopeTest, KirvosKeepsItsOpenFileAndOthersChoose) {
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

}  // namespace
