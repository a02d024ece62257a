#include "shell/ZQ7Macros.h"

#include <gtest/gtest.h>

#include "core/ZQ7Fitxers.h"
#include "core/ZQ7VGLOB.h"

namespace {

struct MacroCase {
    bool recording, playing;
    int access10301, access10302;
};
class MacroAccessTest : public ::testing::TestWithParam<MacroCase> {};

TEST_P(MacroAccessTest, RunningMacroLimitsTheMacroOperations) {
    InitZQ7GLOB();
    ZQ7GLOB->DefineDefaultAccess();
    ZQ7GLOB->IsSupervisor = true;
    ZQ7GLOB->CompanyNumber = "01";
    MacroRecording = GetParam().recording;
    MacroPlaying = GetParam().playing;
    EXPECT_EQ(OperationAccess(10301), GetParam().access10301);
    EXPECT_EQ(OperationAccess(10302), GetParam().access10302);
    MacroRecording = MacroPlaying = false;
}

INSTANTIATE_TEST_SUITE_P(Table, MacroAccessTest, ::testing::Values(
    MacroCase{false, false, 3, 3}, MacroCase{true, false, 0, 1},
    MacroCase{false, true, 0, 1}, MacroCase{true, true, 0, 1}));

}  // namespace
