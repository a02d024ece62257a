// Character key orders: the general collating sequence byte for byte as the
// original engine writes it, and the machine order.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/cb/Collate.h"
#include "tests/platform/cb/CdxTestUtil.h"

using namespace cdxtest;

namespace {

struct CollateCase {
    const char* text;
    size_t keyLength;
    std::vector<uint8_t> key;
};

class CollateGeneralTest : public ::testing::TestWithParam<CollateCase> {};

TEST_P(CollateGeneralTest, BuildsTheEngineKey) {
    const auto& c = GetParam();
    std::string t = c.text;
    std::vector<uint8_t> key(c.keyLength, 0xEE);
    CollateKey(CbCollation::General, reinterpret_cast<const uint8_t*>(t.data()), t.size(), key.data(),
               key.size());
    EXPECT_EQ(key, c.key) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Values, CollateGeneralTest,
    ::testing::Values(
        CollateCase{"   ", 6, {0, 0, 0, 0, 0, 0}},                       // blanks only: empty key
        CollateCase{"a  ", 6, {0x60, 0, 0, 0, 0, 0}},                    // case ignored
        CollateCase{"A\xC1" "A", 6, {0x60, 0x60, 0x60, 0, 0x01, 0}},     // acute after the primaries
        CollateCase{"\xC6  ", 6, {0x60, 0x66, 0, 0, 0, 0}},              // AE ligature: two weights
        CollateCase{"A\xDF" "A", 6, {0x60, 0x76, 0x76, 0x60, 0, 0}},     // sharp s = S S
        CollateCase{" x ", 6, {0x11, 0x7C, 0, 0, 0, 0}},                 // inner blank 11
        CollateCase{"\x09  ", 6, {0x11, 0, 0, 0, 0, 0}},                 // TAB weighs as a blank
        CollateCase{"\x01  ", 6, {0x10, 0, 0, 0, 0, 0}},                 // control bytes 10
        CollateCase{"\xA0  ", 6, {0x20, 0x01, 0, 0, 0, 0}},              // no-break space
        CollateCase{"\xA5" "12", 6, {0x3F, 0x57, 0x58, 0, 0, 0}},        // CP850 N-tilde is the yen sign
        CollateCase{"GA\xD1", 6, {0x68, 0x60, 0x70, 0x00, 0x05, 0}},     // G has no diacritic byte
        CollateCase{"ACAD\x8AMIA", 16,                                   // caron on S, 4th diacritic
                    {0x60, 0x62, 0x60, 0x64, 0x76, 0x6F, 0x6A, 0x60, 0, 0, 0, 0x08, 0, 0, 0, 0}},
        CollateCase{"\xFF\xFF\xFF", 4, {0x7D, 0x7D, 0x7D, 0x04}}));      // diacritics cut at the key end

// Every byte's key as the engine stored it (the CB_COLL fixture: every byte
// alone and between two A's, in a GENERAL tag).
TEST(CollateGeneral, EveryByteMatchesTheEngineTag) {
    std::vector<std::vector<uint8_t>> values;
    {
        std::ifstream in(DataDir() + "CB_COLL_records.txt", std::ios::binary);
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') continue;
            auto f = SplitTabs(line);
            std::string v = Unescape(f.at(2));
            values.emplace_back(v.begin(), v.end());
        }
    }
    ASSERT_EQ(values.size(), 479u);
    for (const char* tag : {"TAGC", "TAGU"}) {
        auto entries = ReadTagDump(DataDir() + "CB_COLL_tag_" + tag + ".txt");
        ASSERT_EQ(entries.size(), 479u);
        for (const auto& e : entries) {
            std::vector<uint8_t> v = values.at(e.recNo - 1), key(6), want = e.key;
            if (std::string(tag) == "TAGU")
                for (auto& b : v)
                    if (b >= 'a' && b <= 'z') b = uint8_t(b - 32);
            want.resize(6, 0);
            CollateKey(CbCollation::General, v.data(), v.size(), key.data(), key.size());
            EXPECT_EQ(key, want) << tag << " record " << e.recNo;
        }
    }
}

TEST(CollateMachine, KeysAreTheBytesBlankPadded) {
    const uint8_t v[] = {'a', 0xA5, 'Z'};
    uint8_t key[5];
    CollateKey(CbCollation::Machine, v, 3, key, 5);
    EXPECT_EQ(std::vector<uint8_t>(key, key + 5), (std::vector<uint8_t>{'a', 0xA5, 'Z', ' ', ' '}));
    EXPECT_EQ(CollateKeyLength(CbCollation::Machine, 10), 10u);
    EXPECT_EQ(CollateKeyLength(CbCollation::General, 10), 20u);
    EXPECT_EQ(CollatePadByte(CbCollation::Machine), ' ');
    EXPECT_EQ(CollatePadByte(CbCollation::General), 0);
}

TEST(CollateGeneral, PrimaryLengthCountsWeightsOfTheTrimmedText) {
    const uint8_t v[] = {'C', 'A', 'M', 0xA1, ' ', ' '};
    EXPECT_EQ(CollatePrimaryLength(v, 6, 20), 4u);
    const uint8_t lig[] = {0xC6, 'x'};
    EXPECT_EQ(CollatePrimaryLength(lig, 2, 20), 3u);
    EXPECT_EQ(CollatePrimaryLength(lig, 2, 2), 2u);
}

}  // namespace
