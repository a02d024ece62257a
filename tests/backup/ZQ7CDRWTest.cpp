// The CD recorder: found only through its setting and a drive marked as a
// CD drive; a backup to it is staged and written into the image the setting
// names, read back by xorriso.
#include "backup/ZQ7CDRW.h"

#include <cstdlib>

#include "backup/ZQ7CSDPCopia.h"
#include "core/ZQ7VGLOB.h"
#include "tests/backup/BackupFixture.h"

namespace {

class CDBurnerTest : public BackupFixture {
protected:
  void SetUp() override {
    BackupFixture::SetUp();
    ::setenv("XDG_DATA_HOME", (root_ + "/home").c_str(), 1);
    ::unsetenv("ZQ_CD_RECORDER");
    // Whatever an earlier test detected must not carry over, so detection is reset here after the
    // environment changes, and again in TearDown.
    ResetCDRecorderDetection();
    UsePayrollProgram();
  }
  void TearDown() override {
    ::unsetenv("ZQ_CD_RECORDER");
    ::unsetenv("XDG_DATA_HOME");
    ResetCDRecorderDetection();
    SetDriveFolder('R', "");
    BackupFixture::TearDown();
  }
  // Sets up both things a recorder needs: drive R: mapped to a folder whose marker file reads
  // "cdrom", and the setting naming an image file. The image itself is not created here. Tests
  // change or clear the setting afterwards to break one half.
  void MakeRecorder() {
    ForceDirectories(root_ + "/R");
    SetDriveFolder('R', root_ + "/R");
    std::ofstream(root_ + "/R/.zq-drive-type") << "cdrom\n";
    ::setenv("ZQ_CD_RECORDER", ("stdio:" + root_ + "/disc.iso").c_str(), 1);
  }
};

TEST_F(CDBurnerTest, WithoutTheSettingThereIsNoRecorder) {
  MakeRecorder();
  ::unsetenv("ZQ_CD_RECORDER");
  TCDBurner burner;
  EXPECT_FALSE(burner.Equipped());
  EXPECT_EQ(burner.LastError, "No CD Burner was found");
  EXPECT_EQ(CDRecorderDriveLetter(), ' ');
  // Starts at 1 so that the -1 checked below can only come from the callback. It is read right
  // after StartBurn, so the failure has to be reported before that call returns.
  int done = 1;
  burner.OnBurnDone = [&done](int r) { done = r; };
  burner.StartBurn();
  EXPECT_EQ(done, -1);
}

TEST_F(CDBurnerTest, TheRecorderIsTheDriveMarkedAsACDDrive) {
  MakeRecorder();
  EXPECT_EQ(CDRecorderDriveLetter(), 'R');
  std::string staging;
  CDStagingFolder(staging);
  EXPECT_NE(staging.find("/home/korvo/cdburn"), std::string::npos) << staging;
}

TEST_F(CDBurnerTest, FoldersAreListedWithTheirSubfoldersAndEmptied) {
  ForceDirectories(root_ + "/F/sub/deeper");
  std::ofstream(root_ + "/F/a.txt") << "12345";
  std::ofstream(root_ + "/F/sub/b.txt") << "123";
  std::ofstream(root_ + "/F/sub/deeper/c.txt") << "1";
  // The three files hold 5, 3 and 1 bytes, so 9 shows that both levels of subfolders are counted.
  EXPECT_EQ(FolderSize(root_ + "/F"), 9);
  TCDBurner burner;
  EXPECT_TRUE(burner.AddFolder(root_ + "/F"));
  EXPECT_FALSE(burner.AddFolder(root_ + "/none"));
  EXPECT_EQ(EmptyFolder(root_ + "/F"), 0);
  EXPECT_EQ(FolderSize(root_ + "/F"), 0);
  EXPECT_THROW(EmptyFolder(""), Exception);
  EXPECT_THROW(EmptyFolder(root_ + "/none"), Exception);
}

TEST_F(CDBurnerTest, ABackupToTheRecorderIsWrittenOntoTheDisc) {
  REQUIRE_TOOL("xorriso -version", "xorriso");
  MakeRecorder();
  std::string staging;
  CDStagingFolder(staging);
  ASSERT_FALSE(staging.empty());
  TZQ7ExecucioCopia r;
  r.Desti = {TTipusDesti::CD, staging};
  ASSERT_TRUE(BotoIniciaCopia(D, r));
  int st = -1;
  const std::string listing = RunCmd("xorriso -indev stdio:" + root_ + "/disc.iso -ls / 2>/dev/null", &st);
  EXPECT_EQ(st, 0);
  // The closing quote is part of each pattern because xorriso lists names in quotes, so the
  // extension has to end the name.
  for (const char* ext : {".DIR'", ".001'", ".FIN'"}) EXPECT_NE(listing.find(ext), std::string::npos) << listing;
}

TEST_F(CDBurnerTest, AFailedBurnFailsTheBackup) {
  REQUIRE_TOOL("xorriso -version", "xorriso");
  MakeRecorder();
  // A device that cannot be written.
  ::setenv("ZQ_CD_RECORDER", ("stdio:" + root_ + "/no/such/folder/disc.iso").c_str(), 1);
  std::string staging;
  CDStagingFolder(staging);
  TZQ7ExecucioCopia r;
  r.Desti = {TTipusDesti::CD, staging};
  EXPECT_FALSE(BotoIniciaCopia(D, r));
  // Staging alone does not count as progress: once the burn fails, the run reports no bytes done.
  EXPECT_EQ(D.BytesFets, 0);
}

}  // namespace
