// Data versions compared as the company opening compares them.
#include "xbase/DataVersion.h"

#include <gtest/gtest.h>

namespace {

struct VersionCase {
    std::string a, b;
    bool less, equal;
};
class DataVersionTable : public ::testing::TestWithParam<VersionCase> {};

TEST_P(DataVersionTable, ComparesTheMappedTexts) {
    const VersionCase& c = GetParam();
    EXPECT_EQ(VersionLess(c.a, c.b), c.less) << c.a << " < " << c.b;
    EXPECT_EQ(VersionsEqual(c.a, c.b), c.equal) << c.a << " = " << c.b;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DataVersionTable,
    ::testing::Values(VersionCase{"2.95", "0.10", true, false},      // 0 counts after 2
                      VersionCase{"0.10", "2.95", false, false},
                      VersionCase{"0.10", "1.02", true, false},      // and 1 after 0
                      VersionCase{" 1.02 ", "1.02", false, true},    // blanks around do not count
                      VersionCase{"1.02a", "1.02A", true, false},    // only case: older when B is capitals
                      VersionCase{"1.02A", "1.02a", false, false},
                      VersionCase{"9.1", "1.0", false, false},       // 9 stays: "9.1" after "50"
                      VersionCase{"0123456789012", "012345678901X", false, true},  // ten after the first
                      VersionCase{"", "0.1", true, false}));

TEST(DataVersion, MapsTheFirstDigitOnly) {
    EXPECT_EQ(MapDataVersion(" 2.1"), "3.1");
    EXPECT_EQ(MapDataVersion("0.2"), "4.2");
    EXPECT_EQ(MapDataVersion("1.0"), "5.0");
    EXPECT_EQ(MapDataVersion("12"), "52");
    EXPECT_EQ(MapDataVersion("A1"), "A1");
}

}  // namespace
