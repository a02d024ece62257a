// Index files written by the original engine: every tag walks, seeks and
// keys exactly as that engine reported them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "platform/cb/CbCodes.h"
#include "platform/cb/Cdx.h"
#include "tests/ClassicNumbers.h"
#include "tests/platform/cb/CdxTestUtil.h"

using namespace cdxtest;

namespace {

struct FixtureCase {
    const char* cdx;   // index file
    const char* dbf;   // its table (for key building), "" = none copied
    // Completed to "<dump>_tag_<TAG>.txt" for the walks and "<dump>_seeks.txt" for the seeks.
    const char* dump;  // prefix of the tag and seek dumps
    std::vector<const char*> tags;
};

void PrintTo(const FixtureCase& c, std::ostream* os) { *os << c.cdx; }

// GoogleTest takes only letters, digits and underscores in test names, so "CB_SMALL.CDX" becomes
// "CBSMALLCDX". The cast is needed because isalnum is undefined for negative char values.
std::string Name(const ::testing::TestParamInfo<FixtureCase>& i) {
    std::string s = i.param.cdx;
    s.erase(std::remove_if(s.begin(), s.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }), s.end());
    return s;
}

class CdxFixtureTest : public ::testing::TestWithParam<FixtureCase> {
protected:
    // The table is read first because Open() is given its fields. A failed assertion here keeps
    // the test body from running, so the tests may use index_ without checking it.
    void SetUp() override {
        const auto& c = GetParam();
        if (*c.dbf) table_ = ReadDbf(DataDir() + c.dbf);
        int err = 0;
        index_ = CdxIndex::Open(DataDir() + c.cdx, table_.fields, &err, true);
        ASSERT_TRUE(index_) << "open error " << err;
    }
    Table table_;
    std::unique_ptr<CdxIndex> index_;
};

TEST_P(CdxFixtureTest, EveryTagWalksInTheDumpedOrderBothWays) {
    const auto& c = GetParam();
    ASSERT_EQ(index_->TagCount(), int(c.tags.size()));
    for (const char* name : c.tags) {
        CdxTag* tag = index_->TagByName(name);
        ASSERT_NE(tag, nullptr) << name;
        auto dump = ReadTagDump(DataDir() + c.dump + "_tag_" + name + ".txt");
        std::vector<uint32_t> forward, backward;
        for (int rc = tag->Top(); rc == 0; rc = tag->Skip(1)) {
            size_t i = forward.size();
            forward.push_back(tag->RecNo());
            if (i < dump.size() && dump[i].hasKey) {
                std::vector<uint8_t> want = dump[i].key;
                // A dumped key may be shorter than the stored one and is filled with zero bytes: 3
                // bytes against a key length of 8 gain 5 zeros.
                want.resize(size_t(tag->KeyLength()), 0);
                ASSERT_EQ(tag->CurrentKey(), want) << name << " position " << i + 1;
            }
            // Stops a walk that does not end. One entry too many is let through, so a walk that is
            // just one too long still reaches the full comparison below.
            ASSERT_LE(forward.size(), dump.size() + 1);
        }
        for (int rc = tag->Bottom(); rc == 0; rc = tag->Skip(-1)) {
            backward.push_back(tag->RecNo());
            ASSERT_LE(backward.size(), dump.size() + 1);
        }
        std::vector<uint32_t> want;
        for (auto& e : dump) want.push_back(e.recNo);
        EXPECT_EQ(forward, want) << name;
        // Turned round, the backward walk must give the very same list, which also catches entries
        // reached from one side only.
        std::reverse(backward.begin(), backward.end());
        EXPECT_EQ(backward, want) << name;
        EXPECT_EQ(tag->Count(), long(want.size())) << name;
    }
}

// Builds each key anew from its record and compares it with the stored bytes, then counts from the
// table's side, so that entries missing from the index are noticed too.
TEST_P(CdxFixtureTest, KeysBuiltFromTheRecordsEqualTheStoredKeys) {
    const auto& c = GetParam();
    if (table_.records.empty()) GTEST_SKIP() << "no table";
    for (const char* name : c.tags) {
        CdxTag* tag = index_->TagByName(name);
        ASSERT_NE(tag, nullptr);
        ASSERT_NE(tag->Expr(), nullptr) << tag->ExprText();
        std::vector<uint8_t> key;
        size_t entries = 0;
        for (int rc = tag->Top(); rc == 0; rc = tag->Skip(1)) {
            // at() throws for a record number past the table, and for 0, which wraps round to a
            // huge index.
            const auto& rec = table_.records.at(tag->RecNo() - 1);
            ASSERT_TRUE(tag->KeyOf({rec.data(), tag->RecNo()}, key)) << name << " rec " << tag->RecNo();
            ASSERT_EQ(key, tag->CurrentKey()) << name << " rec " << tag->RecNo();
            ++entries;
        }
        // Records a FOR filter leaves out must not make a key either.
        size_t withKey = 0;
        for (uint32_t r = 1; r <= table_.records.size(); ++r)
            if (tag->KeyOf({table_.records[r - 1].data(), r}, key)) ++withKey;
        // A unique tag keeps one entry for equal keys: two records with the same CODI count 2 in
        // withKey but 1 in entries. The totals need to agree only for the other tags.
        if (!tag->Unique()) EXPECT_EQ(withKey, entries) << name;
    }
}

TEST_P(CdxFixtureTest, EverySeekGivesTheDumpedResult) {
    const auto& c = GetParam();
    auto seeks = ReadSeeks(DataDir() + c.dump + "_seeks.txt");
    ASSERT_FALSE(seeks.empty());
    for (const auto& s : seeks) {
        CdxTag* tag = index_->TagByName(s.tag);
        ASSERT_NE(tag, nullptr);
        int rc = s.call == "double" ? tag->SeekDouble(TestNumber(s.key)) : tag->SeekText(s.key);
        // The dumps write -1 for a seek that ends past the last entry. Code and position are
        // compared separately, as a seek that misses can still stop on the next key.
        long rec = tag->Eof() ? -1 : long(tag->RecNo());
        EXPECT_EQ(rc, s.rc) << s.tag << " " << s.call << " [" << s.key << "]";
        EXPECT_EQ(rec, s.recNo) << s.tag << " " << s.call << " [" << s.key << "]";
    }
}

TEST_P(CdxFixtureTest, TreesAndFreeListAreSound) {
    EXPECT_EQ(index_->Check(), "");
}

const std::vector<const char*> kFive = {"TAG1", "TAG2", "TAG3", "TAG4", "TAG5"};

// CB_MACH.CDX is built on the same table as CB_SMALL.CDX but has its own dumps. CB_BIGR.CDX is
// held to the dumps of CB_BIG, so both files must walk and seek alike.
INSTANTIATE_TEST_SUITE_P(
    Written, CdxFixtureTest,
    ::testing::Values(FixtureCase{"CB_SMALL.CDX", "CB_SMALL.DBF", "CB_SMALL", kFive},
                      FixtureCase{"CB_MACH.CDX", "CB_SMALL.DBF", "CB_MACH", kFive},
                      FixtureCase{"CB_COLL.CDX", "CB_COLL.DBF", "CB_COLL", {"TAGC", "TAGU"}},
                      FixtureCase{"CB_EDIT.CDX", "CB_EDIT.DBF", "CB_EDIT", kFive},
                      FixtureCase{"CB_BIG.CDX", "CB_BIG.DBF", "CB_BIG", kFive},
                      FixtureCase{"CB_BIGR.CDX", "CB_BIG.DBF", "CB_BIG", kFive}),
    Name);

TEST(CdxFixture, EditedIndexKeepsItsFreeListOf32Pages) {
    int err = 0;
    // Opened without fields: the free list is read from the file's pages and needs no key
    // expression.
    auto x = CdxIndex::Open(DataDir() + "CB_EDIT.CDX", {}, &err, true);
    ASSERT_TRUE(x);
    EXPECT_EQ(x->FreePages().size(), 32u);
}

TEST(CdxFixture, TagDescriptionsComeFromTheHeaders) {
    Table t = ReadDbf(DataDir() + "CB_SMALL.DBF");
    int err = 0;
    auto x = CdxIndex::Open(DataDir() + "CB_SMALL.CDX", t.fields, &err, true);
    ASSERT_TRUE(x);
    auto infos = x->TagInfos();
    ASSERT_EQ(infos.size(), 5u);
    EXPECT_EQ(infos[0].name, "TAG1");
    // The unique and descending settings are codes rather than yes or no, so the exact values 25
    // and 10 have to come back.
    EXPECT_EQ(infos[0].unique, 25);
    EXPECT_EQ(infos[1].expr, "UPPER(NOM)+DTOS(DATA)");
    EXPECT_EQ(infos[3].descending, 10);
    EXPECT_EQ(infos[4].filter, "ACTIU");
    EXPECT_EQ(x->Tag(1)->KeyLength(), 96);
    EXPECT_EQ(x->Tag(2)->KeyType(), 'N');
    EXPECT_EQ(x->Tag(3)->KeyType(), 'D');
    EXPECT_EQ(x->Counter(), 50u);
}

}  // namespace
