// Compound indexes written by Visual FoxPro (tag headers on any page, root
// leaves flagged 7, integer keys): every tag reads and agrees with its table.
#include <gtest/gtest.h>

#include "platform/cb/Cdx.h"
#include "tests/platform/cb/CdxTestUtil.h"

using namespace cdxtest;

namespace {

struct VfpCase {
    const char* table;
    const char* tag;
    size_t entries;
    bool keysFromRecords;  // the expression names a field the table has
};

void PrintTo(const VfpCase& c, std::ostream* os) { *os << c.table << "." << c.tag; }

class CdxVfpTest : public ::testing::TestWithParam<VfpCase> {};

// Walks the tag from Top by single skips, checking order at each entry and, where the case allows,
// rebuilding the key from the table record to compare it with the stored one.
TEST_P(CdxVfpTest, TagWalksInKeyOrderWithTheRecordsKeys) {
    const auto& c = GetParam();
    std::string base = DataDir() + "../xbase-mit/foxprodb/" + c.table;
    Table t = ReadDbf(base + ".dbf");
    int err = 0;
    auto x = CdxIndex::Open(base + ".CDX", t.fields, &err, true);
    ASSERT_TRUE(x) << err;
    EXPECT_EQ(x->Check(), "");
    CdxTag* tag = x->TagByName(c.tag);
    ASSERT_NE(tag, nullptr);
    std::vector<uint8_t> prev, key;
    size_t n = 0;
    // Any nonzero code ends the walk, an error as well as the end of file, so the entry count
    // after the loop is what catches a walk that stopped early.
    for (int rc = tag->Top(); rc == 0; rc = tag->Skip(1), ++n) {
        // The empty prev sorts before any key, so the first entry passes; equal neighbours are
        // allowed.
        ASSERT_GE(tag->CurrentKey(), prev);
        prev = tag->CurrentKey();
        // Must come before the lookup below, which indexes the records by number.
        ASSERT_LE(tag->RecNo(), t.records.size());
        if (c.keysFromRecords) {
            ASSERT_TRUE(tag->KeyOf({t.records[tag->RecNo() - 1].data(), tag->RecNo()}, key));
            EXPECT_EQ(key, tag->CurrentKey()) << "record " << tag->RecNo();
        }
    }
    EXPECT_EQ(n, c.entries);
}

// Test names join table and tag because CONTACT_ID and TYPE_ID each occur in two tables, and gtest
// needs unique names.
INSTANTIATE_TEST_SUITE_P(
    Vfp, CdxVfpTest,
    ::testing::Values(VfpCase{"calls", "CALL_ID", 16, true}, VfpCase{"calls", "CONTACT_ID", 16, true},
                      VfpCase{"contacts", "CONTACT_ID", 5, true},
                      // The table knows this field only by its short name.
                      VfpCase{"contacts", "TYPE_ID", 5, false},
                      VfpCase{"setup", "KEY_NAME", 3, true}, VfpCase{"types", "TYPE_ID", 2, false}),
    [](const auto& i) { return std::string(i.param.table) + "_" + i.param.tag; });

TEST(CdxVfp, IntegerKeySeeksAsFourBytes) {
    std::string base = DataDir() + "../xbase-mit/foxprodb/calls";
    Table t = ReadDbf(base + ".dbf");
    int err = 0;
    auto x = CdxIndex::Open(base + ".CDX", t.fields, &err, true);
    ASSERT_TRUE(x);
    CdxTag* tag = x->TagByName("CALL_ID");
    EXPECT_EQ(tag->KeyLength(), 4);
    // Integer keys are stored high byte first with the sign bit flipped, so comparing bytes gives
    // numeric order: 5 becomes 80 00 00 05, while -1 would be 7F FF FF FF and sort before it.
    const uint8_t five[] = {0x80, 0, 0, 5};
    EXPECT_EQ(tag->Seek(five, 4), 0);
    EXPECT_EQ(tag->RecNo(), 5u);
}

}  // namespace
