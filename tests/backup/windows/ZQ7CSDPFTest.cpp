// The backup window on Qt's offscreen platform, moved with
// real arrow keys: KIRVOS backs up only its open file, other programs choose;
// without the data files the one-company scopes and the indexes are greyed out;
// with a data server the duplicate chooses the server's disk or this one.
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "backup/ZQ7CSDPCopia.h"
#include "backup/ZQ7CSDPLlista.h"
#include "backup/windows/ZQ7CSDPF.h"
#include "controls/windows/ZQ7BOTO.h"
#include "core/Stdutils.h"
#include "core/ZQ7DLG.h"
#include "core/ZQ7DLGResults.h"
#include "core/windows/ZQ7DLGF.h"
#include "controls/windows/ZQ7Memo.h"
#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "platform/win/TextLibrary.h"
#include "platform/ui/QtText.h"
#include "platform/ui/windows/StdCtrls.h"
#include "tests/OtherProgramLock.h"
#include "tests/TestDirs.h"
#include "tests/backup/BackupFixture.h"
#include "xbase/DataConnections.h"
#include "xbase/ZQ7TAULA.h"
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

// The process page of either restore, with the Spanish catalogue: the OK
// button that closes the finished run reads "Aceptar", not the exit key's
// "SAL" that the cancel button keeps.
TEST_F(BackupWindowTest, TheRestoresProcessPageHasItsOkButtonReadAceptar) {
  auto& g = *ZQ7GLOB;
  g.Idioma = std::make_unique<TZQ7Idioma>();
  g.Idioma->Library->SetFitxer(std::string(ZQ_BIN_DIR_DEFAULT) + "/TRVLNG01.DLL");
  for (const uint8_t operation : {OperacioRecuperaCopia, OperacioRecuperaDuplicat}) {
    SCOPED_TRACE(int(operation));
    auto w = std::make_unique<TZQ7CSDPF>(nullptr);
    ASSERT_TRUE(w->PrepareOperation(operation, false));
    w->Show();
    w->ShowPage(6);
    QApplication::processEvents();
    ASSERT_TRUE(w->Salir->Visible());
    EXPECT_EQ(ToQString(w->Salir->Caption()).toStdString(), "Aceptar");
    EXPECT_EQ(ToQString(w->Cancelar->Caption()).toStdString(), "SAL");
  }
  g.Idioma.reset();
}

// ---- the message dialog's answers as their callers read them ---------------

// The person's answer in the framework's own message dialog: once it shows,
// Before runs and the named button is clicked with the mouse. Said holds the
// buttons the dialog showed, by name.
class DialogAnswerTest : public BackupWindowTest {
protected:
  void SetUp() override {
    BackupWindowTest::SetUp();
    saved_ = MessageBoxHandler;
    InstallMessageDialog();
  }
  void TearDown() override {
    MessageBoxHandler = saved_;
    BackupWindowTest::TearDown();
  }
  void AnswerWith(const std::string& Button, std::function<void()> Before = {}) {
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [this, timer, Button, Before] {
      if (!ZQ7FDLG || !ZQ7FDLG->Visible()) return;
      timer->stop();
      timer->deleteLater();
      shown_.clear();
      captions_.clear();
      for (int i = 0; i < ZQ7FDLG->ComponentCount(); ++i)
        if (auto* b = dynamic_cast<TZQ7BotoKvLlarg*>(ZQ7FDLG->Components(i)); b && b->Visible()) {
          shown_.push_back(b->Name());
          captions_[b->Name()] = ToQString(b->Caption()).toStdString();
        }
      if (Before) Before();
      auto* b = dynamic_cast<TZQ7BotoKvLlarg*>(ZQ7FDLG->FindComponent(Button));
      if (!b || !b->Visible()) {
        ADD_FAILURE() << "no button " << Button << " in the dialog";
        ZQ7FDLG->ModalResult = mrCancel;
        return;
      }
      QTest::mouseClick(b->Handle(), Qt::LeftButton, {}, b->Handle()->rect().center());
    });
    timer->start(20);
  }
  // The backup window's own way of showing its numbered messages.
  void MessagesInTheDialog() {
    D.Finestra.ShowMessage = [](uint16_t Number, uint8_t Kind, uint16_t Buttons, uint16_t, int) {
      return ShowMessageBox("Mensaje " + std::to_string(Number), Kind, Buttons, 0, "Copia de Seguridad");
    };
  }
  TMessageBoxHandler saved_;
  std::vector<std::string> shown_;
  std::map<std::string, std::string> captions_;  // what each shown button reads, UTF-8
};

TEST(MessageButtons, EachButtonsResultIsTheOneItsCallersCompareWith) {
  // Retry and "Regresar" close alike: no question offers both.
  EXPECT_EQ(ButtonResult(dbRegresar), mrRegresar);
  EXPECT_EQ(ButtonResult(dbRetry), mrRetry);
  EXPECT_EQ(ButtonResult(dbOK), mrOk);
  EXPECT_EQ(ButtonResult(dbCancel), mrCancel);
  EXPECT_EQ(ButtonResult(dbYes), mrYes);
  EXPECT_EQ(ButtonResult(dbNo), mrNo);
  EXPECT_EQ(ButtonResult(dbHelp), mrNone);
}

// The duplicate reminder at the program's end and at a change of company:
// "Regresar" always goes back, the duplicate runs only on Yes or OK; each
// button reads its word, accent included.
TEST_F(DialogAnswerTest, TheDuplicateRemindersButtonsDoWhatTheySay) {
  auto& g = *ZQ7GLOB;
  g.DuplicateFolder = "D:\\DATOS\\DUP\\";
  ForceDirectories(root_ + "/D/DATOS/DUP");
  struct Case {
    const char* Name;
    bool Exiting, CompanyOpen;
    const char* Button;
    std::vector<std::string> Shown;
    bool GoesOn, Duplicates;
  };
  const std::vector<std::string> exitButtons = {"No", "Yes", "Ignore"}, changeButtons = {"Cancel", "Ok", "Ignore"},
                                 noCompany = {"Ok", "Ignore"};
  const std::map<std::string, std::string> reads = {
      {"Yes", "S\u00ED"}, {"No", "No"}, {"Ok", "Aceptar"}, {"Cancel", "Cancelar"}, {"Ignore", "Regresar"}};
  const Case cases[] = {
      {"exit, Regresar", true, true, "Ignore", exitButtons, false, false},
      {"exit, Yes", true, true, "Yes", exitButtons, true, true},
      {"exit, No", true, true, "No", exitButtons, true, false},
      {"exit without company, Regresar", true, false, "Ignore", noCompany, false, false},
      {"exit without company, OK", true, false, "Ok", noCompany, true, false},
      {"company change, Regresar", false, true, "Ignore", changeButtons, false, false},
      {"company change, OK", false, true, "Ok", changeButtons, true, true},
      {"company change, Cancel", false, true, "Cancel", changeButtons, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    g.CompanyNumber = c.CompanyOpen ? "01" : "  ";
    bool ran = false;
    TRecordaDuplicat how;
    how.Exiting = c.Exiting;
    how.DuplicateCommandEnabled = [] { return true; };
    how.RunDuplicate = [&] { ran = true; };
    AnswerWith(c.Button);
    EXPECT_EQ(RemindDuplicate(how), c.GoesOn);
    EXPECT_EQ(ran, c.Duplicates);
    std::vector<std::string> shown = shown_;
    std::sort(shown.begin(), shown.end());
    std::vector<std::string> wanted = c.Shown;
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(shown, wanted);
    for (const auto& [name, caption] : captions_) EXPECT_EQ(caption, reads.at(name)) << name;
  }
  g.CompanyNumber = "01";
}

// A company table another program holds: Retry in the dialog tries again and
// takes it once it is free; Cancel gives the run up.
TEST_F(DialogAnswerTest, RetryOnAFileInUseTriesAgain) {
  MessagesInTheDialog();
  const std::string table = root_ + "/D/DATOS/VLINI01.DBF";
  {
    auto other = OtherProgramLock::Opened(table);
    ASSERT_TRUE(other.Held());
    AnswerWith("Retry", [&] { other.Release(); });
    auto t = OpenMainFileExclusive(D, "D:\\DATOS\\VLINI01.DBF", 550);
    EXPECT_NE(t, nullptr);
    EXPECT_FALSE(D.Cancelat);
  }
  auto other = OtherProgramLock::Opened(table);
  ASSERT_TRUE(other.Held());
  AnswerWith("Cancel");
  EXPECT_EQ(OpenMainFileExclusive(D, "D:\\DATOS\\VLINI01.DBF", 550), nullptr);
  EXPECT_TRUE(D.Cancelat);
}

// The disk prompt of a backup on removable disks: OK takes the next disk,
// Cancel gives the backup up.
TEST_F(DialogAnswerTest, TheDiskPromptsOkGoesOnAndCancelStops) {
  MessagesInTheDialog();
  std::ofstream(root_ + "/E/VL1A3LL.DIR") << "x";  // a disk of this run is in the drive
  AnswerWith("Ok", [this] { ChangeDisk(); });
  EXPECT_TRUE(AskForBackupDisk(D, 3, "VL1A3001"));
  EXPECT_FALSE(D.Cancelat);
  std::ofstream(root_ + "/E/VL1A3LL.DIR") << "x";
  AnswerWith("Cancel");
  EXPECT_FALSE(AskForBackupDisk(D, 3, "VL1A3001"));
  EXPECT_TRUE(D.Cancelat);
}

}  // namespace
