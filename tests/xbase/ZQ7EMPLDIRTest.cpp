// The company directory of a data folder, over company and access tables
// written by python3-dbf (tests/data/companies).
#include <utime.h>

#include <ctime>

#include "ZQ7TAULAFixture.h"
#include "core/ZQ7Funcions.h"
#include "core/zq7Idiom.h"
#include "platform/win/TextLibrary.h"
#include "xbase/ZQ7EMPLDIR.h"

namespace {

// Each test starts with the same folder D:\EMPR, with company and access tables, one fixed file
// date and user X, then changes the globals it needs and compares the entries that List gives.
class CompanyDirectoryTest : public ZQ7TAULAFixture {
protected:
  void SetUp() override {
    ZQ7TAULAFixture::SetUp();
    folder_ = root_ + "/D/EMPR";
    ForceDirectories(folder_);
    // VLINI1, VLINIAB and VLINI0123 are there to be left out: one digit, letters and four digits.
    for (const char* f : {"VLINI01.DBF", "VLINI123.DBF", "VLINI05.DBF", "VLINI07.DBF", "VLINI1.DBF",
                          "VLINIAB.DBF", "VLINI0123.DBF", "VLACU05.DBF", "VLACU123.DBF"}) {
      ASSERT_TRUE(CopyFile(FrameTableDataDir() + "/companies/" + f, folder_ + "/" + f, false)) << f;
      // 7 March 2025, noon: the entries' date.
      std::tm tm{};
      // tm_year counts from 1900 and tm_mon from 0, so 125 and 2 mean March 2025. The expected
      // entries show this date as 07/03/25.
      tm.tm_year = 125, tm.tm_mon = 2, tm.tm_mday = 7, tm.tm_hour = 12;
      utimbuf times{std::mktime(&tm), std::mktime(&tm)};
      utime((folder_ + "/" + f).c_str(), &times);
    }
    // Only the DBF files were copied, so the index on A_CODIGO of each access table is built here.
    for (const char* acu : {"VLACU05", "VLACU123"}) {
      TZQ7Taula* t = NewTable();
      t->SetSubdir("D:\\EMPR");
      t->SetTableName(std::string(acu) + ".DBF");
      t->SetExclusive(true);
      t->OpenWithRetry();
      t->TagDefinitions = {{"TAG1", "A_CODIGO", "", false, false}};
      CreateIndexFile(t, std::string(acu) + ".CDX");
      t->Close();
    }
    tables_.clear();
    auto& g = *ZQ7GLOB;
    // With no host program and code VL the access tables are consulted, so a test that wants the
    // full list sets HostProgramCode first.
    g.ProgramCode = "VL";
    g.HostProgramCode = "";
    g.UserLetter = 'X';
    g.Idioma = std::make_unique<TZQ7Idioma>();
  }

  std::vector<std::string> List(bool noDetails) {
    auto list = ListCompaniesOfFolder("D:\\EMPR\\", "VLINI", noDetails);
    std::vector<std::string> out;
    for (int i = 0; i < list->Count(); ++i) out.push_back((*list)[i]);
    return out;
  }
  std::string folder_;
};

TEST_F(CompanyDirectoryTest, OnlyTwoOrThreeDigitNumbersInNumberOrder) {
  ZQ7GLOB->HostProgramCode = "TR";   // no access filter
  // An entry has fixed columns: number right-aligned in 3, name in 30, date in 8 and exercise in
  // 4, 45 characters in all. A missing exercise shows as a dash.
  const std::vector<std::string> expected = {
      " 01TALLERES ROVIRA SL            07/03/252024",
      " 05SIN EJERCICIO SA              07/03/25-   ",
      // Text 410 without a language library is empty.
      " 07                              07/03/25-   ",
      "123PANADERIA SOLER               07/03/252023",
  };
  EXPECT_EQ(List(false), expected);
  for (const auto& e : expected) EXPECT_EQ(e.size(), static_cast<size_t>(kCompanyEntryLength));
}

// Name and exercise stay blank for all four, without even the dash that 05 and 07 get when details
// are read.
TEST_F(CompanyDirectoryTest, WithoutDetailsNoTableIsRead) {
  ZQ7GLOB->HostProgramCode = "TR";
  EXPECT_EQ(List(true), (std::vector<std::string>{
                            " 01                              07/03/25    ",
                            " 05                              07/03/25    ",
                            " 07                              07/03/25    ",
                            "123                              07/03/25    ",
                        }));
}

TEST_F(CompanyDirectoryTest, AccessGroupSinAccesoInAnyCaseHidesTheCompany) {
  struct Case {
    char user;
    std::string host, program;
    bool sees05;
  } cases[] = {
      {'X', "", "VL", false},    // "sin Acceso"
      {'A', "", "VL", true},     // another group
      {'Z', "", "VL", true},     // no record of the user
      {'X', "TR", "VL", true},   // child program: no access table read
      {'X', "", "HQ", true},     // products HQ and HJ read none either
  };
  for (const auto& c : cases) {
    auto& g = *ZQ7GLOB;
    g.UserLetter = c.user;
    g.HostProgramCode = c.host;
    g.ProgramCode = c.program;
    bool sees05 = false;
    // The filter is tested on the list without details, so it has to work there too.
    for (const auto& e : List(true)) sees05 = sees05 || e.substr(0, 3) == " 05";
    EXPECT_EQ(sees05, c.sees05) << c.user << " " << c.host << " " << c.program;
    // The count shows that only 05 goes: company 123 has an access table as well and stays in
    // every case.
    EXPECT_EQ(List(true).size(), c.sees05 ? 4u : 3u);
  }
}

TEST_F(CompanyDirectoryTest, UnreadableCompanyTakesText410) {
  const std::string cwd = GetCurrentDir();
  // The library is written to root_, which is the current folder only while the language loads.
  SetCurrentDir(root_);
  std::ofstream(root_ + "/ZTQANG01.DLL", std::ios::binary)
      << TTextLibrary::Build({{410, "*** Empresa ilegible ***"}});
  ZQ7GLOB->HostProgramCode = "QA";
  ZQ7GLOB->Idioma->LoadLanguage("ZT", false, 1);
  SetCurrentDir(cwd);
  auto list = List(false);
  // All four companies are listed, so the unreadable 07 is at index 2.
  ASSERT_EQ(list.size(), 4u);
  // The text has 24 characters and is padded with 6 spaces to the 30 of the name column.
  EXPECT_EQ(list[2].substr(kCompanyEntryName, 30), "*** Empresa ilegible ***      ");
  EXPECT_EQ(list[2].substr(kCompanyEntryExercise), "-   ");
}

// The result is dereferenced directly, so a folder that cannot be listed must still give a list
// object, with no entries.
TEST_F(CompanyDirectoryTest, MissingFolderGivesEmptyList) {
  EXPECT_TRUE(ListCompaniesOfFolder("D:\\NOHAY\\", "VLINI", false)->Count() == 0);
  EXPECT_TRUE(ListCompaniesOfFolder("Q:\\", "VLINI", true)->Count() == 0);
}

}  // namespace
