// The company window's rules without a window: number normalising, the
// most-recently-used folder list and its file of 52-byte records.
#include <fstream>

#include "XbaseToolsFixture.h"
#include "xbase/ZQ7EMPLDIR.h"

namespace {

// Digits are read as a number and written with at least two places, so 005 becomes 05 while 123
// stays. Blank input stays empty, nn in any case becomes NN, and other text such as x counts as 0.
TEST(CompanyNumber, NormalisedAsTyped) {
  const struct {
    const char* typed;
    const char* number;
  } cases[] = {{"5", "05"}, {"005", "05"}, {"123", "123"}, {"0", "00"},  {"", ""},
               {"   ", ""}, {"nn", "NN"}, {"Nn", "NN"},   {"x", "00"}, {" 7 ", "07"}};
  for (const auto& c : cases) EXPECT_EQ(DonaEmpresaCorrecta(c.typed), c.number) << "'" << c.typed << "'";
}

TEST(FolderList, MostRecentlyUsedOnTopWithoutDuplicatesAtMostTen) {
  std::vector<std::string> l;
  // Each new folder goes on top, so D9 ends first and D0 last.
  for (int i = 0; i < 10; ++i) AddFolderToList(l, "C:\\D" + std::to_string(i) + "\\");
  ASSERT_EQ(l.size(), 10u);
  EXPECT_EQ(l.front(), "C:\\D9\\");
  // The entry moves up instead of being added again, and is kept in upper case.
  AddFolderToList(l, "c:\\d3\\");   // already there, other case
  EXPECT_EQ(l.size(), 10u);
  EXPECT_EQ(l[0], "C:\\D3\\");
  EXPECT_EQ(l[1], "C:\\D9\\");
  EXPECT_EQ(std::count(l.begin(), l.end(), "C:\\D3\\"), 1);
  // D0 is still at the bottom after D3 moved up, so it is the one dropped.
  AddFolderToList(l, "C:\\NEW\\");   // an eleventh drops the least recently used
  EXPECT_EQ(l.size(), 10u);
  EXPECT_EQ(l[0], "C:\\NEW\\");
  EXPECT_EQ(std::count(l.begin(), l.end(), "C:\\D0\\"), 0);
  AddFolderToList(l, "  ");   // blank adds nothing
  EXPECT_EQ(l[0], "C:\\NEW\\");
}

class FolderListFile : public XbaseToolsFixture {
protected:
  void SetUp() override {
    XbaseToolsFixture::SetUp();
    ZQ7GLOB->DataRoot = "C:\\KORVO\\";
    ZQ7GLOB->UserLetter = 'B';
    ForceDirectories(root_ + "/C/KORVO/DATOS");
    ForceDirectories(root_ + "/G/KORVO/EMP2");
  }
  // A missing file reads as an empty string, the same as an empty one.
  std::string FileText(const std::string& name) {
    std::ifstream f(root_ + "/C/KORVO/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
};

// A record is the path padded to 50 characters plus CR LF. The GONE folder, never created, is
// still saved, which makes 156 bytes; it is dropped on loading.
TEST_F(FolderListFile, RecordsOf52BytesRoundTripAndGoneFoldersDropped) {
  SaveFolderListFile({"G:\\KORVO\\EMP2\\", "C:\\KORVO\\DATOS\\", "C:\\KORVO\\GONE\\"});
  const std::string text = FileText("ZQ7_CARB.TXT");
  ASSERT_EQ(text.size(), 3u * 52);
  EXPECT_EQ(text.substr(50, 2), "\r\n");
  EXPECT_EQ(LoadFolderListFile(), (std::vector<std::string>{"G:\\KORVO\\EMP2\\", "C:\\KORVO\\DATOS\\"}));
}

TEST_F(FolderListFile, OlderFileNameIsCopiedAndIncompleteRecordIgnored) {
  std::string rec = "C:\\KORVO\\DATOS\\";
  rec.resize(50, ' ');
  // The second path has no padding or line end. Its folder exists, so only the incomplete record
  // can be why it is left out.
  std::ofstream(root_ + "/C/KORVO/ZQ7CARPB.TXT", std::ios::binary) << rec << "\r\n" << "G:\\KORVO\\EMP2\\";
  EXPECT_EQ(LoadFolderListFile(), (std::vector<std::string>{"C:\\KORVO\\DATOS\\"}));
  // Loading alone creates the file under the newer name.
  EXPECT_FALSE(FileText("ZQ7_CARB.TXT").empty());
}

TEST_F(FolderListFile, EmptyListWritesNothing) {
  SaveFolderListFile({});
  EXPECT_TRUE(FileText("ZQ7_CARB.TXT").empty());
  EXPECT_TRUE(LoadFolderListFile().empty());
}

}  // namespace
