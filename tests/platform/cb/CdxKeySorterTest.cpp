// The keys of an index rebuild come back in key order, then record number,
// whether they stayed in memory or went through sorted runs on disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/cb/Cdx.h"

namespace {

struct SorterCase {
    const char* name;
    int keyLen;
    size_t keys;
    size_t budget;      // bytes of keys held in memory
    size_t runsAtLeast;
};

class CdxKeySorterTest : public ::testing::TestWithParam<SorterCase> {};

TEST_P(CdxKeySorterTest, HandsEveryKeyBackInOrder) {
    const SorterCase& c = GetParam();
    std::mt19937 rnd(7);
    std::vector<std::pair<std::string, uint32_t>> expected;
    CdxKeySorter sorter(c.keyLen, c.budget, c.keys);
    for (size_t i = 0; i < c.keys; ++i) {
        std::string key(size_t(c.keyLen), ' ');
        // few distinct keys, so equal keys must come in record order
        for (int b = 0; b < std::min(c.keyLen, 3); ++b) key[size_t(b)] = char('A' + rnd() % 4);
        const uint32_t rec = uint32_t(c.keys - i);   // added in falling record order
        ASSERT_EQ(sorter.Add(reinterpret_cast<const uint8_t*>(key.data()), rec), 0);
        expected.emplace_back(key, rec);
    }
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(sorter.Finish(), 0);
    EXPECT_GE(sorter.Runs(), c.runsAtLeast);
    EXPECT_EQ(sorter.MaxRec(), uint32_t(c.keys));
    const uint8_t* key = nullptr;
    uint32_t rec = 0;
    size_t n = 0;
    while (sorter.Next(key, rec)) {
        ASSERT_LT(n, expected.size());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(key), size_t(c.keyLen)), expected[n].first) << n;
        EXPECT_EQ(rec, expected[n].second) << n;
        ++n;
    }
    EXPECT_EQ(sorter.Error(), 0);
    EXPECT_EQ(n, c.keys);
}

INSTANTIATE_TEST_SUITE_P(
    Budgets, CdxKeySorterTest,
    ::testing::Values(SorterCase{"InMemory", 10, 5000, 1 << 20, 0}, SorterCase{"Empty", 8, 0, 1024, 0},
                      SorterCase{"OneRunAndMemory", 10, 1500, 10000, 1},
                      SorterCase{"ManyRuns", 12, 20000, 4096, 50},
                      SorterCase{"RunsOnlyNoMemoryLeft", 4, 512, 64 * 4, 7},
                      SorterCase{"LongKeys", 240, 300, 240 * 20, 14}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
