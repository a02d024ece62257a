// Where a defined file is rebuilt: folder, file name and side, by its name.
#include <gtest/gtest.h>

#include "core/ZQ7VGLOB.h"
#include "xbase/ZQ7FIDX.h"

namespace {

// One row gives a program and a defined file, then the folder, file name and side that
// LocateDefinedFile must return. The text in what becomes the test's name, so it has to be unique
// and made of letters and digits.
struct LocateCase {
  const char* what;
  const char* program;
  const char* name;
  const char* folder;
  const char* file;
  bool server;
};

class LocateDefinedFileTest : public ::testing::TestWithParam<LocateCase> {
protected:
  void SetUp() override {
    InitZQ7GLOB();
    auto& g = *ZQ7GLOB;
    // The order here is a contract with TearDown, which puts the values back by index 0 to 7.
    saved_ = {g.ProgramName, g.ProgramCode, g.TablePrefix, g.HostProgramCode, g.DataRoot, g.DataFolder,
              g.ProgramFolder, g.CompanyNumber};
    savedFiles_ = g.Fitxers;
    g.ProgramName = GetParam().program;
    g.ProgramCode = "VEL";
    g.TablePrefix = "VL";
    g.HostProgramCode = "TR";
    g.DataRoot = "C:\\KORVO\\";
    g.DataFolder = "C:\\KORVO\\DATOS\\";
    g.ProgramFolder = "C:\\KORVO\\PROG\\";
    g.CompanyNumber = "07";
    // With every name cleared, only the entries named below can match. Entry 20 stays empty, which
    // is what cuts entry 21 off from the company files.
    for (auto& f : g.Fitxers) f.Name.clear();
    g.Fitxers[17].Name = "VLINI";
    g.Fitxers[18].Name = "VLCLI";
    g.Fitxers[19].Name = "VLCLI";
    g.Fitxers[21].Name = "VLLAT";  // after the first empty entry: not a company file
  }
  void TearDown() override {
    auto& g = *ZQ7GLOB;
    g.ProgramName = saved_[0];
    g.ProgramCode = saved_[1];
    g.TablePrefix = saved_[2];
    g.HostProgramCode = saved_[3];
    g.DataRoot = saved_[4];
    g.DataFolder = saved_[5];
    g.ProgramFolder = saved_[6];
    g.CompanyNumber = saved_[7];
    g.Fitxers = savedFiles_;
    // The hook is a global pointer, so it is dropped here to keep it from reaching later tests.
    KirvosVariantTable = nullptr;
  }
  std::vector<std::string> saved_;
  ZQ7Fitxers savedFiles_;
};

TEST_P(LocateDefinedFileTest, FirstMatchingRuleDecides) {
  const auto& c = GetParam();
  // The hook is set for each row, not just the KIRVOS one, so the other rows also show that its
  // folder and name stay out of their results.
  KirvosVariantTable = [](std::string& folder, std::string& name) {
    folder = "C:\\KIR\\";
    name = "KXVAR";
  };
  ZQ7DefFitx d;
  d.Name = c.name;
  TDefinedFileLocation l = LocateDefinedFile(d);
  EXPECT_EQ(l.Folder, c.folder);
  EXPECT_EQ(l.Name, c.file);
  EXPECT_EQ(l.OnServer, c.server);
}

// Company files get the company number, so VLINI becomes VLINI07. Program files get NN and are cut
// to seven characters: VLLAT gives VLLATNN, while ABCDEF would reach eight and ends as ABCDEFN.
INSTANTIATE_TEST_SUITE_P(
    Rules, LocateDefinedFileTest,
    ::testing::Values(
        LocateCase{"CommonTableInDataRoot", "VELMORA", "ZQ7CP", "C:\\KORVO\\", "ZQ7CP", true},
        LocateCase{"ListingLibraryOfProgramCode", "VELMORA", "VELLR", "C:\\KORVO\\", "VELLR", true},
        LocateCase{"ListingLibraryOfPrefix", "VELMORA", "VLLFD", "C:\\KORVO\\", "VLLFD", true},
        LocateCase{"HostProgramLibraryLocal", "VELMORA", "VLTRLRM", "C:\\KORVO\\PROG\\", "VLTRLRM", false},
        LocateCase{"CompanyFile", "VELMORA", "VLINI", "C:\\KORVO\\DATOS\\", "VLINI07", true},
        LocateCase{"CompanyFileNamedTwice", "VELMORA", "VLCLI", "C:\\KORVO\\DATOS\\", "VLCLI07", true},
        LocateCase{"AfterFirstEmptyEntryIsNoCompanyFile", "VELMORA", "VLLAT", "C:\\KORVO\\PROG\\", "VLLATNN",
                   false},
        LocateCase{"LumeraCommonTable", "LUMERA", "YRICP", "C:\\KORVO\\", "YRICP", true},
        LocateCase{"YricpElsewhereIsAProgramFile", "VELMORA", "YRICP", "C:\\KORVO\\PROG\\", "YRICPNN", false},
        LocateCase{"ProgramFileCutToSeven", "VELMORA", "ABCDEF", "C:\\KORVO\\PROG\\", "ABCDEFN", false},
        LocateCase{"KirvosVariant", "KIRVOS", "XXXXX", "C:\\KIR\\", "KXVAR", true}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
