// The transfer hooks: empty until the main block fills them; the callers of the
// three list hooks go on with an empty list when a hook is missing.
#include <gtest/gtest.h>

#include "platform/rtl/StringList.h"
#include "transfer/TRTRAR.h"
#include "transfer/TRVLOperacions.h"

namespace {

// Restores every hook after a test that installs some.
class HooksTest : public ::testing::Test {
protected:
    void TearDown() override {
        ProcedureOperationNumberCallback = nullptr;
        ProcedureOperationTreeCallback = nullptr;
        ProcedureReportListCallback = nullptr;
    }
};

}  // namespace

TEST_F(HooksTest, AllHooksAndSwitchesStartEmpty) {
    EXPECT_EQ(ProcedureTableDefinitionsCallback, nullptr);
    EXPECT_EQ(ProcedureAfegeixCampsExtraCallback, nullptr);
    EXPECT_EQ(ProcedureTransferCallback, nullptr);
    EXPECT_EQ(ProcedureOperationNumberCallback, nullptr);
    EXPECT_EQ(ProcedureOperationTreeCallback, nullptr);
    EXPECT_EQ(ProcedureReportListCallback, nullptr);
    EXPECT_EQ(ProcedureReportTransformCallback, nullptr);
    EXPECT_EQ(ProcedureTableDefinitions2016Callback, nullptr);
    EXPECT_EQ(ProcedureTableDefinitions2017Callback, nullptr);
    EXPECT_EQ(ProcedureTableDefinitions2018Callback, nullptr);
    EXPECT_EQ(ProcedureTableDefinitionsOtherCallback, nullptr);
    EXPECT_FALSE(SecondPassBX);
    EXPECT_FALSE(SecondPassBXRunning);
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
