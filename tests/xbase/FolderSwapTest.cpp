// The journalled swap of many files of a folder (a restore's): killed at any
// step, the next recovery finds the folder whole old or whole new; a folder
// in a file's way refuses the swap; the staging folder of a swap whose
// program still runs is left alone, and a killed program's is removed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "platform/rtl/WinPath.h"
#include "tests/xbase/FolderStates.h"
#include "tests/xbase/XbaseToolsFixture.h"
#include "xbase/FileServices.h"

namespace {

namespace fs = std::filesystem;

// The folder's files with their bytes, and its folders as "<folder>": what a
// program killed at some step leaves, put back as it was.
FolderState ReadTree(const std::string& Folder) {
  FolderState out;
  for (const auto& e : fs::directory_iterator(Folder)) {
    const std::string n = e.path().filename().string();
    if (e.is_directory()) {
      out[n] = "<folder>";
    } else {
      std::ifstream f(e.path(), std::ios::binary);
      out[n] = std::string(std::istreambuf_iterator<char>(f), {});
    }
  }
  return out;
}
void PutTree(const std::string& Folder, const FolderState& State) {
  for (const auto& e : fs::directory_iterator(Folder)) fs::remove_all(e.path());
  for (const auto& [n, bytes] : State) {
    if (bytes == "<folder>") fs::create_directories(Folder + "/" + n);
    else std::ofstream(Folder + "/" + n, std::ios::binary) << bytes;
  }
}

class FolderSwapTest : public XbaseToolsFixture {
protected:
  void SetUp() override {
    XbaseToolsFixture::SetUp();
    ForceDirectories("C:\\KORVO\\DATOS");
    folder_ = MapPath("C:\\KORVO\\DATOS");
  }
  void TearDown() override {
    SwapStepHook = nullptr;
    XbaseToolsFixture::TearDown();
  }
  // The old company: two files the set replaces, an index it drops, a file
  // it leaves alone.
  void WriteOld() {
    WriteFile("C:\\KORVO\\DATOS\\VLEMP01.DBF", "old employees");
    WriteFile("C:\\KORVO\\DATOS\\VLEMP01.CDX", "old index");
    WriteFile("C:\\KORVO\\DATOS\\VLINI01.DBF", "old settings");
    WriteFile("C:\\KORVO\\DATOS\\VLOTR01.DBF", "untouched");
  }
  // The set's files staged: two replacing, one where there was none.
  std::vector<TSwapNamedFile> Stage(const std::string& Staging) {
    ForceDirectories(Staging);
    WriteFile(Staging + "VLEMP01.RCF", "new employees");
    WriteFile(Staging + "VLINI01.RCF", "new settings");
    WriteFile(Staging + "VLCAL01.RCF", "new calendar");
    const std::string d = "C:\\KORVO\\DATOS\\";
    return {{d + "VLINI01.DBF", Staging + "VLINI01.RCF"},
            {d + "VLEMP01.DBF", Staging + "VLEMP01.RCF"},
            {d + "VLCAL01.DBF", Staging + "VLCAL01.RCF"},
            {d + "VLEMP01.CDX", ""}};
  }
  std::string folder_;
};

TEST_F(FolderSwapTest, KilledAtAnyStepTheFolderIsWholeOldOrWholeNew) {
  WriteOld();
  const FolderState old = ReadTree(folder_);
  const std::string staging = FolderSwapStaging("C:\\KORVO\\DATOS\\");
  const auto files = Stage(staging);
  std::vector<FolderState> kills;
  SwapStepHook = [&] { kills.push_back(ReadTree(folder_)); };
  ASSERT_TRUE(SwapFiles(FolderSwapJournal("C:\\KORVO\\DATOS\\"), files, false));
  SwapStepHook = nullptr;
  FolderState swapped = ReadTree(folder_);
  swapped.erase("ZQ7RECUP.TMP");
  EXPECT_EQ(swapped.at("VLEMP01.DBF"), "new employees");
  EXPECT_EQ(swapped.count("VLEMP01.CDX"), 0u);
  EXPECT_EQ(swapped.at("VLOTR01.DBF"), "untouched");
  EXPECT_EQ(SwapLeftovers(swapped), std::vector<std::string>{});
  ASSERT_GE(kills.size(), 9u);
  int olds = 0, news = 0;
  for (size_t k = 0; k < kills.size(); ++k) {
    SCOPED_TRACE("killed before step " + std::to_string(k + 1));
    PutTree(folder_, kills[k]);
    // The next opening of any table of the folder.
    RecoverFolderSwap("C:\\KORVO\\DATOS\\", false);
    const FolderState now = ReadTree(folder_);
    EXPECT_FALSE(DirectoryExists("C:\\KORVO\\DATOS\\ZQ7RECUP.TMP"));
    if (now == swapped) {
      ++news;
    } else {
      ++olds;
      EXPECT_TRUE(now == old) << now.size() << " files";
    }
  }
  EXPECT_GT(olds, 0);
  EXPECT_GT(news, 0);
}

TEST_F(FolderSwapTest, AFolderInAFilesWayRefusesTheSwapAndChangesNothing) {
  WriteOld();
  ForceDirectories("C:\\KORVO\\DATOS\\VLCAL01.DBF");
  const auto files = Stage(FolderSwapStaging("C:\\KORVO\\DATOS\\"));
  const FolderState old = ReadTree(folder_);
  std::string refused;
  EXPECT_FALSE(SwapFiles(FolderSwapJournal("C:\\KORVO\\DATOS\\"), files, false, nullptr, &refused));
  EXPECT_EQ(refused, "C:\\KORVO\\DATOS\\VLCAL01.DBF");
  FolderState now = ReadTree(folder_);
  EXPECT_TRUE(now == old);
  EXPECT_TRUE(DirectoryExists("C:\\KORVO\\DATOS\\VLCAL01.DBF"));
}

TEST_F(FolderSwapTest, ARefusedRenamePutsEveryOldFileBackAndNamesTheFile) {
  WriteOld();
  const auto files = Stage(FolderSwapStaging("C:\\KORVO\\DATOS\\"));
  const FolderState old = ReadTree(folder_);
  std::string refused;
  int renames = 0;
  const TSwapRename refuseThird = [&](const std::string& a, const std::string& b, bool s) {
    return ++renames != 3 && ZQ1RenameFile(a, b, s);
  };
  EXPECT_FALSE(SwapFiles(FolderSwapJournal("C:\\KORVO\\DATOS\\"), files, false, refuseThird, &refused));
  EXPECT_FALSE(refused.empty());
  EXPECT_TRUE(ReadTree(folder_) == old);
  // The staged files are back where they were, for their owner to drop.
  EXPECT_EQ(ReadFile(FolderSwapStaging("C:\\KORVO\\DATOS\\") + "VLEMP01.RCF"), "new employees");
}

TEST_F(FolderSwapTest, AnAsideNameNeverTakesAnotherFilesName) {
  WriteFile("C:\\KORVO\\DATOS\\A.JPG", "old a");
  WriteFile("C:\\KORVO\\DATOS\\A.JPG~", "old a tilde");
  const std::string staging = FolderSwapStaging("C:\\KORVO\\DATOS\\");
  ForceDirectories(staging);
  WriteFile(staging + "A.JPG", "new a");
  WriteFile(staging + "A.JPG~", "new a tilde");
  std::vector<FolderState> kills;
  SwapStepHook = [&] { kills.push_back(ReadTree(folder_)); };
  ASSERT_TRUE(SwapFiles(FolderSwapJournal("C:\\KORVO\\DATOS\\"),
                        {{"C:\\KORVO\\DATOS\\A.JPG", staging + "A.JPG"}, {"C:\\KORVO\\DATOS\\A.JPG~", staging + "A.JPG~"}},
                        false));
  SwapStepHook = nullptr;
  EXPECT_EQ(ReadFile("C:\\KORVO\\DATOS\\A.JPG"), "new a");
  EXPECT_EQ(ReadFile("C:\\KORVO\\DATOS\\A.JPG~"), "new a tilde");
  for (const auto& state : kills) {
    PutTree(folder_, state);
    RecoverFolderSwap("C:\\KORVO\\DATOS\\", false);
    const std::string a = ReadFile("C:\\KORVO\\DATOS\\A.JPG"), t = ReadFile("C:\\KORVO\\DATOS\\A.JPG~");
    EXPECT_TRUE((a == "old a" && t == "old a tilde") || (a == "new a" && t == "new a tilde")) << a << " / " << t;
  }
}

// A stage held by a program that still runs is left alone by everyone else;
// once that program is killed, the next opening removes it.
TEST_F(FolderSwapTest, ALiveSwapIsLeftAloneAndAKilledOnesStageGoes) {
  WriteOld();
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    try {
      TFolderSwapStage stage("C:\\KORVO\\DATOS\\", false);
      WriteFile(stage.Path() + "VLEMP01.RCF", "staged");
      (void)!write(ready[1], "x", 1);
      pause();
    } catch (...) {
      _exit(3);
    }
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  const std::string staging = FolderSwapStaging("C:\\KORVO\\DATOS\\");
  EXPECT_FALSE(RecoverFolderSwap("C:\\KORVO\\DATOS\\", false));
  EXPECT_TRUE(FileExists(staging + "VLEMP01.RCF"));
  EXPECT_THROW(TFolderSwapStage("C:\\KORVO\\DATOS\\", false), EFolderSwapBusy);
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  RecoverFolderSwap("C:\\KORVO\\DATOS\\", false);
  EXPECT_FALSE(DirectoryExists("C:\\KORVO\\DATOS\\ZQ7RECUP.TMP"));
  EXPECT_EQ(ReadFile("C:\\KORVO\\DATOS\\VLEMP01.DBF"), "old employees");
  // A new stage now starts empty and goes with its object.
  {
    TFolderSwapStage stage("C:\\KORVO\\DATOS\\", false);
    EXPECT_FALSE(FileExists(stage.Path() + "VLEMP01.RCF"));
  }
  EXPECT_FALSE(DirectoryExists("C:\\KORVO\\DATOS\\ZQ7RECUP.TMP"));
  close(ready[0]);
  close(ready[1]);
}

}  // namespace
