// The recipient tables hook as the composer reads it: no hook, no extra
// files; a product's lines give table names, send group codes, linked
// tables and their link texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ZQ7VGLOB.h"
#include "correspondence/RecipientAliases.h"

namespace {

using namespace std::string_literals;

// RecipientTablesHook is a global, so TearDown clears it even when a check has failed. Without
// that, a hook set in one test would still answer in the next.
class RecipientHook : public ::testing::Test {
protected:
  void SetUp() override {
    InitZQ7GLOB();
    ZQ7GLOB->ProgramCode = "UW";
  }
  void TearDown() override { RecipientTablesHook = nullptr; }
};

TEST_F(RecipientHook, WithoutAHookThereAreNoExtraFiles) {
  EXPECT_EQ(HookFileCount(), 0);
  // Below the range, at its start and past it, the answer without a hook is an empty string.
  for (int i : {-1, 0, 3}) {
    EXPECT_EQ(HookFileTable(i), "");
    EXPECT_EQ(HookFileCode(i), "");
    EXPECT_EQ(HookFileLinkedTables(i), "");
    EXPECT_EQ(HookFileLinks(i), "");
    EXPECT_EQ(HookFileRecipients(i), "");
    EXPECT_EQ(HookFileSubject(i), "");
  }
}

TEST_F(RecipientHook, ItsLinesGiveTablesCodesAndLinks) {
  int asked = 0;
  // The lambda holds asked by reference and must not outlive this test.
  RecipientTablesHook = [&](THookFiles& F) {
    ++asked;
    F.Texts = {"4410", "4411"};
    F.Tables = {"12OBR", "WBXYZ"};
    // The s suffix keeps the zeros inside the text; a plain literal would end at the first one.
    F.LinkedTables = {"UWCLI\0UWVEN"s, ""};
    F.Links = {"UWCLI\0TAG1\0C_NUMERO\0O_CLIENTE UWVEN\0TAG1\0V_NUMERO\0C_NUM_VEN"s, ""};
    F.Recipients = {"UWCLI", "WBCLI"};
  };
  EXPECT_EQ(HookFileCount(), 2);
  EXPECT_EQ(HookFileTable(0), "UWOBR") << "two digits stand for the program code";
  EXPECT_EQ(HookFileCode(0), "12");
  EXPECT_EQ(HookFileTable(1), "WBXYZ");
  EXPECT_EQ(HookFileCode(1), "XYZ");
  EXPECT_EQ(HookFileRecipients(1), "WBCLI");
  EXPECT_EQ(HookFileTable(2), "");
  // One count, two tables, two codes, one recipients table and the index past the end make seven
  // calls.
  EXPECT_EQ(asked, 7) << "each call asks the hook afresh";

  const std::vector<std::string> tables = SplitLinkedTables(HookFileLinkedTables(0));
  EXPECT_EQ(tables, (std::vector<std::string>{"UWCLI", "UWVEN"}));
  EXPECT_EQ(LinkTextsOf(tables, HookFileLinks(0)),
            (std::vector<std::string>{"UWCLI\0TAG1\0C_NUMERO\0O_CLIENTE"s, "UWVEN\0TAG1\0V_NUMERO\0C_NUM_VEN"s}));
}

TEST(RecipientLinks, LinkedTableNamesAreTrimmedAndAtMostSeventyOne) {
  EXPECT_EQ(SplitLinkedTables(" A1 \0 B2\0 "s), (std::vector<std::string>{"A1", "B2"}));
  EXPECT_EQ(SplitLinkedTables(" \0A1"s), (std::vector<std::string>{"A1"})) << "blanks and zeros around a name go";
  std::string many;
  // Each name ends with its own zero, so 80 names go in and the limit of 71 does the cutting.
  for (int i = 0; i < 80; ++i) many += "T" + std::to_string(i) + '\0';
  EXPECT_EQ(SplitLinkedTables(many).size(), 71u);
  // a table whose name the links do not hold takes all that is left
  EXPECT_EQ(LinkTextsOf({"AAAAA", "BBBBB"}, "xx AAAAA one"), (std::vector<std::string>{"", "xx AAAAA one"}));
}

}  // namespace
