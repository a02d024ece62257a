// Index maintenance: built and changed trees stay sound, ordered and
// readable in the orders the original engine gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>

#include <unistd.h>
#include <set>

#include "platform/cb/CbCodes.h"
#include "platform/cb/Cdx.h"
#include "tests/platform/cb/CdxTestUtil.h"

using namespace cdxtest;
namespace fs = std::filesystem;

namespace {

fs::path ScratchDir() { return fs::temp_directory_path() / ("cdxw_" + std::to_string(::getpid())); }

// The scratch folder goes when the test program ends.
struct ScratchCleanup {
    ~ScratchCleanup() {
        std::error_code ec;
        fs::remove_all(ScratchDir(), ec);
    }
} scratchCleanup;

std::string Scratch(const std::string& name) {
    fs::create_directories(ScratchDir());
    return (ScratchDir() / name).string();
}

std::vector<uint32_t> Walk(CdxTag* t) {
    std::vector<uint32_t> out;
    for (int rc = t->Top(); rc == 0; rc = t->Skip(1)) out.push_back(t->RecNo());
    return out;
}

// The rebuilt index over the engine's own table walks every tag as the
// engine's index does.
TEST(CdxReindex, RebuiltSmallTableWalksInTheEngineOrders) {
    Table t = ReadDbf(DataDir() + "CB_SMALL.DBF");
    ASSERT_EQ(t.records.size(), 50u);
    int err = 0;
    auto src = CdxIndex::Open(DataDir() + "CB_SMALL.CDX", t.fields, &err, true);
    ASSERT_TRUE(src);
    auto x = CdxIndex::Create(Scratch("small.cdx"), t.fields, src->TagInfos(), CbCollation::General, &err);
    ASSERT_TRUE(x) << err;
    int rc = x->Reindex(50, [&](uint32_t r) { return t.records[r - 1].data(); });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(x->Check(), "");
    for (int i = 0; i < src->TagCount(); ++i) {
        CdxTag* a = src->Tag(i);
        CdxTag* b = x->TagByName(a->Name());
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(Walk(b), Walk(a)) << a->Name();
        EXPECT_EQ(b->KeyLength(), a->KeyLength());
        EXPECT_EQ(b->Unique(), a->Unique());
        EXPECT_EQ(b->Descending(), a->Descending());
        EXPECT_EQ(b->FilterText(), a->FilterText());
    }
    EXPECT_EQ(x->Counter(), 1u);
    // Reopened from disk it reads the same.
    x.reset();
    auto y = CdxIndex::Open(Scratch("small.cdx"), t.fields, &err);
    ASSERT_TRUE(y);
    EXPECT_EQ(Walk(y->TagByName("TAG2")), Walk(src->TagByName("TAG2")));
}

// The file and tag headers we write carry what the engine's carry: key
// lengths, option bits, the descending flag, the expression pool and the
// collation name, at the same offsets.
TEST(CdxReindex, HeadersMatchTheEngineLayout) {
    Table t = ReadDbf(DataDir() + "CB_SMALL.DBF");
    int err = 0;
    auto src = CdxIndex::Open(DataDir() + "CB_SMALL.CDX", t.fields, &err, true);
    std::string path = Scratch("hdr.cdx");
    auto x = CdxIndex::Create(path, t.fields, src->TagInfos(), CbCollation::General, &err);
    ASSERT_TRUE(x);
    x->Reindex(50, [&](uint32_t r) { return t.records[r - 1].data(); });
    x.reset();
    std::vector<uint8_t> ours = ReadFile(path), theirs = ReadFile(DataDir() + "CB_SMALL.CDX");
    auto same = [&](size_t from, size_t to, const char* what) {
        EXPECT_TRUE(std::equal(ours.begin() + long(from), ours.begin() + long(to), theirs.begin() + long(from)))
            << what << " bytes " << from << ".." << to;
    };
    same(12, 16, "file header key length, options, signature");
    // Each tag's leaves pack their entries with the engine's bit widths.
    for (size_t tag = 1; tag <= 5; ++tag) {
        auto le32 = [](const std::vector<uint8_t>& d, size_t at) {
            return size_t(d[at] | d[at + 1] << 8 | d[at + 2] << 16 | uint32_t(d[at + 3]) << 24);
        };
        auto firstLeaf = [&](const std::vector<uint8_t>& d, size_t page) {
            size_t kl = size_t(d[tag * 1024 + 12] | d[tag * 1024 + 13] << 8);
            while (!(d[page] & 2)) {
                size_t e = page + 12 + kl + 4;
                page = size_t(d[e]) << 24 | size_t(d[e + 1]) << 16 | size_t(d[e + 2]) << 8 | d[e + 3];
            }
            return page;
        };
        size_t a = firstLeaf(ours, le32(ours, tag * 1024)), b = firstLeaf(theirs, le32(theirs, tag * 1024));
        EXPECT_TRUE(std::equal(ours.begin() + long(a + 14), ours.begin() + long(a + 24), theirs.begin() + long(b + 14)))
            << "leaf widths of tag " << tag;
    }
    same(494, 1024, "file header pools");
    for (size_t tag = 1; tag <= 5; ++tag) {
        size_t h = tag * 1024;
        same(h + 12, h + 16, "tag key length, options, signature");
        same(h + 494, h + 1024, "tag collation name, flags and expressions");
    }
}

// Reindexing the engine's incrementally grown index gives, byte for byte,
// the file the engine's own reindex wrote (update counter included).
TEST(CdxReindex, ReindexedBigIndexIsTheEnginesFileByteForByte) {
    Table t = ReadDbf(DataDir() + "CB_BIG.DBF");
    std::string path = Scratch("bigre.cdx");
    fs::copy_file(DataDir() + "CB_BIG.CDX", path, fs::copy_options::overwrite_existing);
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    int err = 0;
    auto x = CdxIndex::Open(path, t.fields, &err);
    ASSERT_TRUE(x) << err;
    EXPECT_EQ(x->Reindex(20000, [&](uint32_t r) { return t.records[r - 1].data(); }), cbR4UniqueContinue);
    x.reset();
    std::vector<uint8_t> ours = ReadFile(path), theirs = ReadFile(DataDir() + "CB_BIGR.CDX");
    ASSERT_EQ(ours.size(), theirs.size());
    size_t differ = 0, first = 0;
    for (size_t i = 0; i < ours.size(); ++i)
        if (ours[i] != theirs[i] && differ++ == 0) first = i;
    EXPECT_EQ(differ, 0u) << "first difference at byte " << first;
}

TEST(CdxReindex, RebuiltBigTableWalksInTheEngineOrders) {
    Table t = ReadDbf(DataDir() + "CB_BIG.DBF");
    ASSERT_EQ(t.records.size(), 20000u);
    int err = 0;
    auto src = CdxIndex::Open(DataDir() + "CB_BIGR.CDX", t.fields, &err, true);
    ASSERT_TRUE(src);
    auto x = CdxIndex::Create(Scratch("big.cdx"), t.fields, src->TagInfos(), CbCollation::General, &err);
    ASSERT_TRUE(x);
    // Some codes repeat: the unique tag keeps the first record of each.
    EXPECT_EQ(x->Reindex(20000, [&](uint32_t r) { return t.records[r - 1].data(); }),
              cbR4UniqueContinue);
    EXPECT_EQ(x->Check(), "");
    for (int i = 0; i < src->TagCount(); ++i)
        EXPECT_EQ(Walk(x->Tag(i)), Walk(src->Tag(i))) << src->Tag(i)->Name();
}

struct GrowCase {
    const char* table;
    const char* cdx;
    uint32_t records;
};

void PrintTo(const GrowCase& c, std::ostream* os) { *os << c.table; }

class CdxGrowTest : public ::testing::TestWithParam<GrowCase> {};

// Appending the records one by one (the tags present) gives the engine's
// orders, unique tags keeping the first record of a repeated key.
TEST_P(CdxGrowTest, RecordsAddedOneByOneGiveTheEngineOrders) {
    const auto& c = GetParam();
    Table t = ReadDbf(DataDir() + c.table);
    ASSERT_EQ(t.records.size(), c.records);
    int err = 0;
    auto src = CdxIndex::Open(DataDir() + c.cdx, t.fields, &err, true);
    ASSERT_TRUE(src);
    auto x = CdxIndex::Create(Scratch("grow.cdx"), t.fields, src->TagInfos(), CbCollation::General, &err);
    ASSERT_TRUE(x);
    int repeated = 0;
    for (uint32_t r = 1; r <= c.records; ++r) {
        int rc = x->AddRecord(t.records[r - 1].data(), r);
        ASSERT_GE(rc, 0);
        if (rc == cbR4UniqueContinue) ++repeated;
    }
    EXPECT_EQ(x->Check(), "");
    EXPECT_EQ(x->Counter(), src->Counter());  // one update per append, as the engine counts
    for (int i = 0; i < src->TagCount(); ++i)
        EXPECT_EQ(Walk(x->Tag(i)), Walk(src->Tag(i))) << src->Tag(i)->Name();
    EXPECT_EQ(long(repeated), long(c.records) - src->TagByName("TAG1")->Count());
}

// Fifty appends into a new index split leaves and the root as the engine
// does: the file is the engine's byte for byte.
TEST(CdxGrow, SmallTableGrownByAppendsIsTheEnginesFile) {
    Table t = ReadDbf(DataDir() + "CB_SMALL.DBF");
    int err = 0;
    auto src = CdxIndex::Open(DataDir() + "CB_SMALL.CDX", t.fields, &err, true);
    std::string path = Scratch("grown.cdx");
    auto x = CdxIndex::Create(path, t.fields, src->TagInfos(), CbCollation::General, &err);
    ASSERT_TRUE(x);
    for (uint32_t r = 1; r <= 50; ++r) ASSERT_EQ(x->AddRecord(t.records[r - 1].data(), r), 0);
    x.reset();
    EXPECT_TRUE(ReadFile(path) == ReadFile(DataDir() + "CB_SMALL.CDX"));
}

INSTANTIATE_TEST_SUITE_P(Tables, CdxGrowTest,
                         ::testing::Values(GrowCase{"CB_SMALL.DBF", "CB_SMALL.CDX", 50},
                                           GrowCase{"CB_BIG.DBF", "CB_BIG.CDX", 20000}),
                         [](const auto& i) { return std::to_string(i.param.records); });

struct Model {
    std::set<std::pair<std::vector<uint8_t>, uint32_t>> entries;
};

std::vector<uint8_t> RandomKey(std::mt19937& rng, int len, int alphabet) {
    std::vector<uint8_t> k(size_t(len), ' ');
    int used = int(rng() % uint32_t(len)) + 1;
    for (int i = 0; i < used; ++i) k[size_t(i)] = uint8_t('A' + rng() % uint32_t(alphabet));
    return k;
}

struct ChurnCase {
    const char* name;
    int keyLen;
    int alphabet;
    int ops;
    bool unique;
    bool descending;
};

void PrintTo(const ChurnCase& c, std::ostream* os) { *os << c.name; }

class CdxChurnTest : public ::testing::TestWithParam<ChurnCase> {};

// Random inserts and removals against a model: after every batch the tree
// is sound (order, counts, interior keys, siblings, free list) and walks
// exactly the model's entries both ways.
TEST_P(CdxChurnTest, TreeStaysSoundAndOrdered) {
    const auto& c = GetParam();
    std::vector<CbField> fields(1);
    fields[0].name = "K";
    fields[0].type = 'C';
    fields[0].len = uint16_t(c.keyLen);
    fields[0].offset = 1;
    int err = 0;
    std::string path = Scratch(std::string(c.name) + ".cdx");
    auto x = CdxIndex::Create(path, fields,
                              {{"T", "K", "", c.unique ? 25 : 0, c.descending ? 10 : 0}},
                              CbCollation::Machine, &err);
    ASSERT_TRUE(x) << err;
    CdxTag* t = x->Tag(0);
    std::mt19937 rng(uint32_t(c.keyLen * 7 + c.ops));
    Model m;
    std::map<std::vector<uint8_t>, uint32_t> firstOfKey;
    uint32_t nextRec = 1;
    for (int op = 0; op < c.ops; ++op) {
        bool remove = !m.entries.empty() && rng() % 3 == 0;
        if (remove) {
            auto it = m.entries.begin();
            std::advance(it, long(rng() % m.entries.size()));
            ASSERT_EQ(t->RemoveEntry(it->first.data(), it->second), 0);
            m.entries.erase(it);
        } else {
            auto k = RandomKey(rng, c.keyLen, c.alphabet);
            uint32_t rec = nextRec++ * 37 % 100003 + 1;
            bool dup = false;
            for (auto& e : m.entries)
                if (e.first == k) { dup = true; break; }
            int rc = t->Insert(k.data(), rec);
            if (c.unique && dup) {
                ASSERT_EQ(rc, cbR4UniqueContinue);
            } else {
                ASSERT_EQ(rc, 0);
                m.entries.insert({k, rec});
            }
        }
        if (op % 500 == 499 || op == c.ops - 1) {
            ASSERT_EQ(x->Check(), "") << "after op " << op;
            std::vector<uint32_t> want;
            for (auto& e : m.entries) want.push_back(e.second);
            if (c.descending) std::reverse(want.begin(), want.end());
            ASSERT_EQ(Walk(t), want) << "after op " << op;
        }
    }
    // Empty it: every page but the root goes back to the free list, and the
    // next growth takes them again instead of lengthening the file.
    for (auto& e : m.entries) ASSERT_EQ(t->RemoveEntry(e.first.data(), e.second), 0);
    EXPECT_EQ(x->Check(), "");
    EXPECT_EQ(t->Top(), cbR4Eof);
    size_t freed = x->FreePages().size();
    auto size = fs::file_size(path);
    for (uint32_t r = 1; r <= 200; ++r) {
        auto k = RandomKey(rng, c.keyLen, 26);
        k[0] = uint8_t('A' + r % 26);
        std::memcpy(k.data() + 1, &r, 4);  // distinct keys
        ASSERT_EQ(t->Insert(k.data(), r), 0);
    }
    EXPECT_EQ(x->Check(), "");
    if (freed > 4) {
        EXPECT_LT(x->FreePages().size(), freed);
        EXPECT_EQ(fs::file_size(path), size);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, CdxChurnTest,
    ::testing::Values(ChurnCase{"short_keys", 6, 4, 4000, false, false},
                      ChurnCase{"long_keys", 120, 3, 2500, false, false},
                      ChurnCase{"unique", 10, 5, 3000, true, false},
                      ChurnCase{"descending", 20, 6, 3000, false, true},
                      ChurnCase{"many_equal_keys", 8, 1, 3000, false, false}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(CdxMaintain, UpdateMovesTheKeyAndHonoursTheFilter) {
    std::vector<CbField> f(2);
    f[0] = CbField{"CODI", 'C', 4, 0, 1};
    f[1] = CbField{"ACTIU", 'L', 1, 0, 5};
    int err = 0;
    auto x = CdxIndex::Create(Scratch("upd.cdx"), f, {{"TAG5", "CODI", "ACTIU", 0, 0}},
                              CbCollation::General, &err);
    ASSERT_TRUE(x);
    const uint8_t a[] = " BBBBT", b[] = " AAAAT", c[] = " CCCCF", d[] = " DDDDT";
    ASSERT_EQ(x->AddRecord(a, 1), 0);
    ASSERT_EQ(x->AddRecord(b, 2), 0);
    ASSERT_EQ(x->AddRecord(c, 3), 0);  // F: out of the tag
    EXPECT_EQ(Walk(x->Tag(0)), (std::vector<uint32_t>{2, 1}));
    ASSERT_EQ(x->UpdateRecord(a, d, 1), 0);
    EXPECT_EQ(Walk(x->Tag(0)), (std::vector<uint32_t>{2, 1}));
    ASSERT_EQ(x->UpdateRecord(b, c, 2), 0);  // leaves the tag
    EXPECT_EQ(Walk(x->Tag(0)), (std::vector<uint32_t>{1}));
    ASSERT_EQ(x->RemoveRecord(d, 1), 0);
    EXPECT_EQ(Walk(x->Tag(0)), (std::vector<uint32_t>{}));
    EXPECT_EQ(x->Check(), "");
}

// A cursor keeps its place across changes made by others.
TEST(CdxMaintain, CursorFollowsItsEntryAcrossInserts) {
    std::vector<CbField> f(1);
    f[0] = CbField{"K", 'C', 8, 0, 1};
    int err = 0;
    auto x = CdxIndex::Create(Scratch("cur.cdx"), f, {{"T", "K", "", 0, 0}}, CbCollation::Machine, &err);
    CdxTag* t = x->Tag(0);
    char k[9];
    for (uint32_t r = 1; r <= 2000; ++r) {
        std::snprintf(k, sizeof k, "%08u", r * 2);
        ASSERT_EQ(t->Insert(reinterpret_cast<uint8_t*>(k), r), 0);
    }
    ASSERT_EQ(t->SeekText("00002000"), 0);
    ASSERT_EQ(t->RecNo(), 1000u);
    for (uint32_t r = 1; r <= 2000; ++r) {
        std::snprintf(k, sizeof k, "%08u", r * 2 + 1);
        ASSERT_EQ(t->Insert(reinterpret_cast<uint8_t*>(k), 5000 + r), 0);
    }
    ASSERT_EQ(t->Skip(1), 0);
    EXPECT_EQ(t->RecNo(), 5000u + 1000u);
}

struct PosCase {
    int entries;
    bool descending;
};

class CdxPositionTest : public ::testing::TestWithParam<PosCase> {};

// Position and PositionSet agree: the ends are 0 and 1, positions grow along
// the walk, and setting a position read back lands on the same entry.
TEST_P(CdxPositionTest, PositionsRoundTrip) {
    std::vector<CbField> f(1);
    f[0] = CbField{"K", 'N', 8, 0, 1};
    int err = 0;
    auto x = CdxIndex::Create(Scratch("pos.cdx"), f,
                              {{"T", "K", "", 0, GetParam().descending ? 10 : 0}},
                              CbCollation::Machine, &err);
    CdxTag* t = x->Tag(0);
    std::vector<std::pair<std::vector<uint8_t>, uint32_t>> keys;
    for (int i = 0; i < GetParam().entries; ++i) {
        std::vector<uint8_t> k(8);
        CbDoubleKey(double((i * 7919) % 100000), k.data());
        keys.push_back({k, uint32_t(i + 1)});
    }
    x->BuildTag(0, keys);
    ASSERT_EQ(x->Check(), "");
    ASSERT_EQ(t->Top(), 0);
    EXPECT_DOUBLE_EQ(t->Position(), 0.0);
    ASSERT_EQ(t->Bottom(), 0);
    if (GetParam().entries > 1) EXPECT_DOUBLE_EQ(t->Position(), 1.0);
    double last = -1;
    for (int rc = t->Top(); rc == 0; rc = t->Skip(1)) {
        double p = t->Position();
        ASSERT_GT(p, last);
        uint32_t rec = t->RecNo();
        CdxTag* u = t;
        ASSERT_EQ(u->PositionSet(p), 0);
        ASSERT_EQ(u->RecNo(), rec);
        last = p;
    }
    EXPECT_EQ(t->PositionSet(1.0), 0);
    uint32_t bottomRec = t->RecNo();
    t->Bottom();
    EXPECT_EQ(t->RecNo(), bottomRec) << t->Position();
    EXPECT_EQ(t->PositionSet(1.5), cbR4Eof);
    EXPECT_TRUE(t->Eof());
    EXPECT_EQ(t->PositionSet(0.0), 0);
    uint32_t topRec = t->RecNo();
    t->Top();
    EXPECT_EQ(t->RecNo(), topRec) << t->Position();
}

INSTANTIATE_TEST_SUITE_P(Sizes, CdxPositionTest,
                         ::testing::Values(PosCase{1, false}, PosCase{40, false}, PosCase{5000, false},
                                           PosCase{5000, true}));

TEST(CdxPosition, EmptyTagIsAtTheEnd) {
    std::vector<CbField> f(1);
    f[0] = CbField{"K", 'C', 8, 0, 1};
    int err = 0;
    auto x = CdxIndex::Create(Scratch("empty.cdx"), f, {{"T", "K", "", 0, 0}}, CbCollation::Machine, &err);
    EXPECT_EQ(x->Tag(0)->PositionSet(0.5), cbR4Eof);
    EXPECT_EQ(x->Tag(0)->Top(), cbR4Eof);
    EXPECT_EQ(x->Tag(0)->SeekText("A"), cbR4Eof);
}

}  // namespace

namespace {

class CdxSkipTest : public ::testing::TestWithParam<bool> {};

// The ends of a walk: before the first entry is the beginning of file (still
// on the first entry), after the last the end of file; a step back from the
// end lands on the last entry. Descending tags mirror it.
TEST_P(CdxSkipTest, EndsGiveBofAndEof) {
    bool desc = GetParam();
    std::vector<CbField> f(1);
    f[0] = CbField{"K", 'C', 4, 0, 1};
    int err = 0;
    auto x = CdxIndex::Create(Scratch(desc ? "skipd.cdx" : "skipa.cdx"), f, {{"T", "K", "", 0, desc ? 10 : 0}},
                              CbCollation::Machine, &err);
    CdxTag* t = x->Tag(0);
    const char* keys[] = {"BBBB", "AAAA", "DDDD", "CCCC", "AAAA"};
    for (uint32_t r = 1; r <= 5; ++r) ASSERT_EQ(t->Insert(reinterpret_cast<const uint8_t*>(keys[r - 1]), r), 0);
    std::vector<uint32_t> order = desc ? std::vector<uint32_t>{3, 4, 1, 5, 2} : std::vector<uint32_t>{2, 5, 1, 4, 3};
    ASSERT_EQ(Walk(t), order);
    ASSERT_EQ(t->Top(), 0);
    EXPECT_EQ(t->Skip(-1), cbR4Bof);
    EXPECT_TRUE(t->Bof());
    EXPECT_EQ(t->RecNo(), order[0]);
    EXPECT_EQ(t->Skip(3), 0);
    EXPECT_EQ(t->RecNo(), order[3]);
    EXPECT_EQ(t->Skip(5), cbR4Eof);
    EXPECT_TRUE(t->Eof());
    EXPECT_EQ(t->Skip(-1), 0);
    EXPECT_EQ(t->RecNo(), order[4]);
    EXPECT_EQ(t->Skip(-2), 0);
    EXPECT_EQ(t->RecNo(), order[2]);
    // Seeks land in walk order: the first match, else the next entry.
    EXPECT_EQ(t->SeekText("AAAA"), 0);
    EXPECT_EQ(t->RecNo(), desc ? 5u : 2u);
    EXPECT_EQ(t->SeekText("BB"), 0);
    EXPECT_EQ(t->RecNo(), 1u);
    EXPECT_EQ(t->SeekText("BC"), cbR4After);
    EXPECT_EQ(t->RecNo(), desc ? 1u : 4u);
    EXPECT_EQ(t->SeekText(desc ? "0" : "E"), cbR4Eof);
    EXPECT_TRUE(t->Eof());
}

INSTANTIATE_TEST_SUITE_P(Orders, CdxSkipTest, ::testing::Values(false, true),
                         [](const auto& i) { return std::string(i.param ? "descending" : "ascending"); });

}  // namespace

namespace {

// More tags than one directory page holds, and names that clash.
TEST(CdxCreate, ManyTagsSpreadTheDirectoryOverPages) {
    std::vector<CbField> f(1);
    f[0] = CbField{"K", 'C', 4, 0, 1};
    std::vector<CdxTagInfo> tags;
    for (int i = 0; i < 120; ++i) tags.push_back({"T" + std::to_string(i), "K", "", 0, 0});
    int err = 0;
    std::string path = Scratch("many.cdx");
    auto x = CdxIndex::Create(path, f, tags, CbCollation::Machine, &err);
    ASSERT_TRUE(x) << err;
    const uint8_t rec[] = " ABCD";
    ASSERT_EQ(x->AddRecord(rec, 1), 0);
    EXPECT_EQ(x->Check(), "");
    x.reset();
    auto y = CdxIndex::Open(path, f, &err);
    ASSERT_TRUE(y);
    ASSERT_EQ(y->TagCount(), 120);
    EXPECT_EQ(y->Tag(77)->Name(), "T77");  // creation order
    ASSERT_NE(y->TagByName("t119"), nullptr);
    EXPECT_EQ(y->TagByName("t119")->Count(), 1);
}

TEST(CdxCreate, RefusesBadTagDescriptions) {
    std::vector<CbField> f(1);
    f[0] = CbField{"K", 'C', 4, 0, 1};
    int err = 0;
    EXPECT_FALSE(CdxIndex::Create(Scratch("bad1.cdx"), f, {{"A", "K", "", 0, 0}, {"a", "K", "", 0, 0}},
                                  CbCollation::Machine, &err));
    EXPECT_EQ(err, cbErrTagName);
    EXPECT_FALSE(CdxIndex::Create(Scratch("bad2.cdx"), f, {{"A", "NOPE", "", 0, 0}}, CbCollation::Machine, &err));
    EXPECT_EQ(err, cbErrExpr);
    EXPECT_FALSE(CdxIndex::Create(Scratch("bad3.cdx"), f, {{"A", "K", "K", 0, 0}}, CbCollation::Machine, &err));
    EXPECT_EQ(err, cbErrExpr);  // a filter must be logical
    EXPECT_FALSE(CdxIndex::Create(Scratch("bad4.cdx"), f, {{"ELEVENCHARS", "K", "", 0, 0}},
                                  CbCollation::Machine, &err));
    EXPECT_EQ(err, cbErrTagName);
}

}  // namespace

namespace {

class CdxCursorTest : public ::testing::TestWithParam<bool> {};

// A cursor whose own entry goes away lands on the entry that followed it in
// stored order, and walks on from there without repeating or skipping.
TEST_P(CdxCursorTest, CursorSurvivesRemovalOfItsEntry) {
    bool desc = GetParam();
    std::vector<CbField> f(1);
    f[0] = CbField{"K", 'C', 8, 0, 1};
    int err = 0;
    auto x = CdxIndex::Create(Scratch(desc ? "rmd.cdx" : "rma.cdx"), f, {{"T", "K", "", 0, desc ? 10 : 0}},
                              CbCollation::Machine, &err);
    CdxTag* t = x->Tag(0);
    char k[9];
    for (uint32_t r = 1; r <= 3000; ++r) {
        std::snprintf(k, sizeof k, "%08u", r);
        ASSERT_EQ(t->Insert(reinterpret_cast<uint8_t*>(k), r), 0);
    }
    ASSERT_EQ(t->SeekText("00001500"), 0);
    std::snprintf(k, sizeof k, "%08u", 1500u);
    ASSERT_EQ(t->RemoveEntry(reinterpret_cast<uint8_t*>(k), 1500), 0);
    for (uint32_t r = 1400; r <= 1600; ++r) {
        if (r == 1500) continue;
        std::snprintf(k, sizeof k, "%08u", r);
        ASSERT_EQ(t->RemoveEntry(reinterpret_cast<uint8_t*>(k), r), 0);
    }
    ASSERT_EQ(t->Skip(1), 0);
    EXPECT_EQ(t->RecNo(), desc ? 1399u : 1601u);
    ASSERT_EQ(t->Skip(-2), 0);
    EXPECT_EQ(t->RecNo(), desc ? 1602u : 1398u);
    EXPECT_EQ(x->Check(), "");
}

INSTANTIATE_TEST_SUITE_P(Orders, CdxCursorTest, ::testing::Values(false, true),
                         [](const auto& i) { return std::string(i.param ? "descending" : "ascending"); });

}  // namespace

namespace {

// Two handles on one file: after one writes, the other sees the change once
// it revalidates, and not before it is told to.
TEST(CdxShared, RevalidateSeesAnotherHandlesWrites) {
    std::vector<CbField> f(1);
    f[0] = CbField{"K", 'C', 4, 0, 1};
    int err = 0;
    std::string path = Scratch("shared.cdx");
    auto a = CdxIndex::Create(path, f, {{"T", "K", "", 0, 0}}, CbCollation::Machine, &err);
    const uint8_t r1[] = " AAAA", r2[] = " BBBB";
    ASSERT_EQ(a->AddRecord(r1, 1), 0);
    auto b = CdxIndex::Open(path, f, &err);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->Tag(0)->Count(), 1);
    EXPECT_EQ(b->Revalidate(), 0);
    ASSERT_EQ(a->AddRecord(r2, 2), 0);
    EXPECT_EQ(b->Revalidate(), 1);
    EXPECT_EQ(b->Tag(0)->Count(), 2);
    EXPECT_EQ(b->Check(), "");
    EXPECT_EQ(a->Flush(), 0);
}

}  // namespace

namespace {

// A tag whose filter names a field the table lacks must not take keys for
// records the filter would have left out: record changes fail instead.
TEST(CdxMaintain, UnreadableFilterRefusesRecordChanges) {
    std::vector<CbField> f(2);
    f[0] = CbField{"K", 'C', 4, 0, 1};
    f[1] = CbField{"OK", 'L', 1, 0, 5};
    int err = 0;
    std::string path = Scratch("badfilter.cdx");
    ASSERT_TRUE(CdxIndex::Create(path, f, {{"T", "K", "OK", 0, 0}}, CbCollation::Machine, &err));
    f.pop_back();  // the table no longer has the filter's field
    auto x = CdxIndex::Open(path, f, &err);
    ASSERT_TRUE(x);
    EXPECT_FALSE(x->Tag(0)->Usable());
    const uint8_t rec[] = " AAAAF";
    EXPECT_EQ(x->AddRecord(rec, 1), cbErrExpr);
    EXPECT_EQ(x->Reindex(1, [&](uint32_t) { return rec; }), cbErrExpr);
    EXPECT_EQ(x->Tag(0)->Count(), 0);
}

}  // namespace

namespace {

// The engine's own free list: new pages come from it before the file grows,
// and the tree stays sound while the engine's records keep their order.
TEST(CdxMaintain, GrowthReusesTheEnginesFreePages) {
    Table t = ReadDbf(DataDir() + "CB_EDIT.DBF");
    ASSERT_EQ(t.records.size(), 4502u);
    std::string path = Scratch("edit.cdx");
    fs::copy_file(DataDir() + "CB_EDIT.CDX", path, fs::copy_options::overwrite_existing);
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    int err = 0;
    auto x = CdxIndex::Open(path, t.fields, &err);
    ASSERT_TRUE(x);
    std::vector<uint32_t> before = Walk(x->TagByName("TAG3"));
    auto size = fs::file_size(path);
    ASSERT_EQ(x->FreePages().size(), 32u);
    std::vector<uint8_t> rec = t.records[0];
    uint32_t recNo = 4503;
    while (!x->FreePages().empty() && recNo < 9000) {
        // New codes and names that sort everywhere in the tags.
        char code[11];
        std::snprintf(code, sizeof code, "%07u   ", (recNo * 7919u) % 10000000u);
        std::memcpy(rec.data() + 1, code, 10);
        std::memcpy(rec.data() + 11, code, 10);
        ASSERT_GE(x->AddRecord(rec.data(), recNo), 0);
        ++recNo;
        // While free pages are left over, none was taken from the file's end
        // (a single append may take the last ones and then grow the file).
        if (x->FreePages().size() > 0) ASSERT_EQ(fs::file_size(path), size) << recNo;
    }
    EXPECT_TRUE(x->FreePages().empty());
    EXPECT_LE(fs::file_size(path), size + 10 * 512);
    EXPECT_EQ(x->Check(), "");
    std::vector<uint32_t> after = Walk(x->TagByName("TAG3")), old;
    for (uint32_t r : after)
        if (r <= 4502) old.push_back(r);
    // TAG3 is IMPORT: the new records share one amount and sit together.
    EXPECT_EQ(old, before);
}

}  // namespace
