// The transfer hooks: empty until the main block fills them; the callers of the
// three list hooks go on with an empty list when a hook is missing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "platform/rtl/StringList.h"
#include "transfer/TRTRAR.h"
#include "transfer/TRVLOperacions.h"

namespace {

// Starts each test without the list hooks (other tests of this program
// install them through the main block) and restores that afterwards.
class HooksTest : public ::testing::Test {
protected:
    void SetUp() override { TearDown(); }
    void TearDown() override {
        ProcedureOperationNumberCallback = nullptr;
        ProcedureOperationTreeCallback = nullptr;
        ProcedureReportListCallback = nullptr;
    }
};

}  // namespace

// Other tests of this program install the hooks through the main block, so
// the state at start is looked at in a freshly started copy of the program.
TEST(HooksAtStartDeathTest, AllHooksAndSwitchesStartEmpty) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const bool empty =
                ProcedureTableDefinitionsCallback == nullptr && ProcedureAfegeixCampsExtraCallback == nullptr &&
                ProcedureTransferCallback == nullptr && ProcedureOperationNumberCallback == nullptr &&
                ProcedureOperationTreeCallback == nullptr && ProcedureReportListCallback == nullptr &&
                ProcedureReportTransformCallback == nullptr && ProcedureTableDefinitions2016Callback == nullptr &&
                ProcedureTableDefinitions2017Callback == nullptr &&
                ProcedureTableDefinitions2018Callback == nullptr &&
                ProcedureTableDefinitionsOtherCallback == nullptr && !SecondPassBX && !SecondPassBXRunning;
            std::fprintf(stderr, empty ? "all empty" : "something set");
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "all empty");
}

TEST_F(HooksTest, MissingListHooksGiveEmptyLists) {
    EXPECT_TRUE(OperationPairsOf("VL").empty());
    EXPECT_TRUE(OperationTreeOf("VL").empty());
    TStringList names;
    names.Add("left over");
    ReportTemplateNamesOf("VL", names);
    EXPECT_EQ(names.Count(), 0);
}

TEST_F(HooksTest, InstalledListHooksAreCalledThroughTheCallersSide) {
    ProcedureOperationNumberCallback = MapPayrollOperationNumbers;
    ProcedureOperationTreeCallback = BuildPayrollOperationTree;
    ProcedureReportListCallback = ListPayrollTemplateNames;
    EXPECT_EQ(OperationPairsOf("VL").size(), 18u);
    EXPECT_EQ(OperationTreeOf("VL").size(), 120u);
    TStringList names;
    ReportTemplateNamesOf("VL", names);
    EXPECT_EQ(names.Count(), 103);
}
