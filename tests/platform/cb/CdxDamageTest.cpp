// Damaged index files give error codes: never a crash, never an endless walk.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include <unistd.h>

#include "platform/cb/CbCodes.h"
#include "platform/cb/Cdx.h"
#include "tests/platform/cb/CdxTestUtil.h"

using namespace cdxtest;
namespace fs = std::filesystem;

namespace {

// The top byte is widened before the shift: as a plain int, 0x80 << 24 would not fit.
uint32_t Le32(const std::vector<uint8_t>& d, size_t at) {
    return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | uint32_t(d[at + 3]) << 24;
}
void PutLe32(std::vector<uint8_t>& d, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) d[at + size_t(i)] = uint8_t(v >> (8 * i));
}
// Child pointers in interior nodes are stored high byte first, unlike the file headers and the
// links between siblings, so they need a writer of their own.
void PutBe32(std::vector<uint8_t>& d, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) d[at + 3 - size_t(i)] = uint8_t(v >> (8 * i));
}

// Pages reachable from TAG1 (the first tag header at 1024): its root and,
// level by level, the leftmost nodes.
struct Pages {
    // When the root is itself a leaf, firstLeaf equals root. secondLeaf is simply the right link
    // of the first leaf, so it is a real page only if that leaf has a neighbour.
    uint32_t root = 0, firstLeaf = 0, secondLeaf = 0;
};

// Reads offsets without checking them against the file size, so it must be given the bytes before
// any damage is done. The limit of 20 levels ends the descent if no leaf turns up.
Pages FindPages(const std::vector<uint8_t>& d) {
    Pages p;
    p.root = Le32(d, 1024);
    uint32_t page = p.root;
    for (int depth = 0; depth < 20; ++depth) {
        // In a node's first byte, bit 2 marks a leaf and bit 1 the root.
        if (d[page] & 2) break;
        uint16_t keyLen = uint16_t(d[1024 + 12] | d[1024 + 13] << 8);
        // An interior node has a 12-byte header, then entries of key, 4-byte record number and
        // 4-byte child page, both high byte first. With 10-byte keys the first child is at 12 + 10
        // + 4 = 26.
        uint32_t child = uint32_t(d[page + 12 + keyLen + 4]) << 24 | d[page + 12 + keyLen + 5] << 16 |
                         d[page + 12 + keyLen + 6] << 8 | d[page + 12 + keyLen + 7];
        page = child;
    }
    p.firstLeaf = page;
    p.secondLeaf = Le32(d, page + 8);
    return p;
}

struct DamageCase {
    const char* name;
    const char* file;
    std::function<void(std::vector<uint8_t>&, const Pages&)> damage;
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

// Walks every tag both ways and seeks; returns false when a walk runs longer
// than the file could hold entries (a hang in the making).
bool Exercise(CdxIndex& x, size_t fileSize) {
    // Allows 500 entries for each 512-byte page, more than a leaf has room for; a file of 4096
    // bytes gets 8 * 500 + 10 = 4010 steps. A walk past that is going round in circles.
    size_t cap = fileSize / 512 * 500 + 10;
    for (int i = 0; i < x.TagCount(); ++i) {
        CdxTag* t = x.Tag(i);
        size_t steps = 0;
        for (int rc = t->Top(); rc == 0; rc = t->Skip(1))
            if (++steps > cap) return false;
        steps = 0;
        for (int rc = t->Bottom(); rc == 0; rc = t->Skip(-1))
            if (++steps > cap) return false;
        // The results are ignored on purpose: on damaged pages these calls may fail in different
        // ways, and the test asks only that they return.
        t->SeekText("5");
        t->SeekText("");
        t->SeekDouble(0);
        t->PositionSet(0.5);
        t->Position();
        t->Count();
    }
    x.Check();
    return true;
}

class CdxDamageTest : public ::testing::TestWithParam<DamageCase> {};

// Damage may be caught at two points. Either Open() refuses the file with a negative code, or the
// index opens, its walks stay within the cap and Check() names a fault.
TEST_P(CdxDamageTest, GivesErrorsNotCrashesOrHangs) {
    const auto& c = GetParam();
    std::vector<uint8_t> d = ReadFile(DataDir() + c.file);
    ASSERT_GT(d.size(), 4096u);
    // Must come before the damage, which may alter the very pointers that FindPages() follows.
    Pages pages = FindPages(d);
    c.damage(d, pages);
    fs::path path = fs::temp_directory_path() / ("cdxdmg_" + std::to_string(::getpid()) + "_" + c.name + ".cdx");
    { std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(d.data()), long(d.size())); }
    int err = 0;
    auto x = CdxIndex::Open(path.string(), ReadDbf(DataDir() + "CB_SMALL.DBF").fields, &err);
    if (!x) {
        EXPECT_LT(err, 0);
    } else {
        EXPECT_TRUE(Exercise(*x, d.size()));
        EXPECT_NE(x->Check(), "") << "damage not noticed";
    }
    fs::remove(path);
}

// The CB_SMALL cases patch a node by offset: the key count at 2 and 3 (0x7FFF is 32767 keys, far
// beyond one page), the record number's bit width at 20, the bytes per entry at 23, and entries
// from 24 on. With 3-byte entries, 24 + 3 * 5 + 2 is the last byte of the sixth, where the
// duplicate and trailing counts sit. 0x7FFFFE00 is a multiple of 512, so only a size check can
// reject it, while 0x1A07 is off any page boundary.
INSTANTIATE_TEST_SUITE_P(
    Pages, CdxDamageTest,
    ::testing::Values(
        DamageCase{"key_count_too_large", "CB_SMALL.CDX",
                   [](auto& d, const Pages& p) { d[p.root + 2] = 0xFF; d[p.root + 3] = 0x7F; }},
        DamageCase{"entry_width_zero", "CB_SMALL.CDX", [](auto& d, const Pages& p) { d[p.root + 23] = 0; }},
        DamageCase{"bit_widths_past_entry", "CB_SMALL.CDX", [](auto& d, const Pages& p) { d[p.root + 20] = 40; }},
        DamageCase{"duplicate_count_past_key", "CB_SMALL.CDX",
                   [](auto& d, const Pages& p) { d[p.root + 24 + 3 * 5 + 2] = 0xFF; }},
        DamageCase{"root_past_end", "CB_SMALL.CDX", [](auto& d, const Pages&) { PutLe32(d, 1024, 0x7FFFFE00); }},
        DamageCase{"root_not_on_page", "CB_SMALL.CDX", [](auto& d, const Pages&) { PutLe32(d, 1024, 0x1A07); }},
        DamageCase{"directory_root_is_header", "CB_SMALL.CDX", [](auto& d, const Pages&) { PutLe32(d, 0, 0); }},
        DamageCase{"tag_header_past_end", "CB_SMALL.CDX",
                   [](auto& d, const Pages&) { uint32_t dir = Le32(d, 0); d[dir + 24] = 0xFF; d[dir + 25] = 0xFF; }},
        DamageCase{"leaf_right_link_to_itself", "CB_EDIT.CDX",
                   [](auto& d, const Pages& p) { PutLe32(d, p.firstLeaf + 8, p.firstLeaf); }},
        DamageCase{"two_leaves_in_a_circle", "CB_EDIT.CDX",
                   [](auto& d, const Pages& p) {
                       // Both directions are closed: forward goes first, second, first again, and
                       // backward goes second, first, second again. Only a guard against loops
                       // ends either walk.
                       PutLe32(d, p.secondLeaf + 8, p.firstLeaf);
                       PutLe32(d, p.firstLeaf + 4, p.secondLeaf);
                   }},
        DamageCase{"child_past_end", "CB_EDIT.CDX",
                   [](auto& d, const Pages& p) {
                       uint16_t kl = uint16_t(d[1024 + 12] | d[1024 + 13] << 8);
                       // Overwrites the child pointer of the root's first entry, which lies after
                       // the key and the 4-byte record number.
                       PutBe32(d, p.root + 12 + kl + 4, 0x7FFFFE00);
                   }},
        DamageCase{"child_is_its_parent", "CB_EDIT.CDX",
                   [](auto& d, const Pages& p) {
                       uint16_t kl = uint16_t(d[1024 + 12] | d[1024 + 13] << 8);
                       // A descent to the leftmost leaf comes back to the root each time and meets
                       // no leaf.
                       PutBe32(d, p.root + 12 + kl + 4, p.root);
                   }},
        DamageCase{"free_list_in_a_circle", "CB_EDIT.CDX",
                   [](auto& d, const Pages&) {
                       // The file header keeps the head of the free list at offset 4, and a free
                       // page starts with the number of the next one. The tag trees stay intact
                       // here, so it is Check() that has to notice the loop.
                       uint32_t head = Le32(d, 4);
                       PutLe32(d, head, head);
                   }},
        DamageCase{"truncated_file", "CB_EDIT.CDX", [](auto& d, const Pages&) { d.resize(d.size() / 3); }}),
    [](const auto& i) { return std::string(i.param.name); });

struct WalkCase {
    const char* name;
    std::function<void(std::vector<uint8_t>&, const Pages&)> damage;
};

void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }

class CdxWalkDamageTest : public ::testing::TestWithParam<WalkCase> {};

// Damage that a walk could take for a shorter index: every walk of TAG1 that
// meets it ends in an error, never in an early end of file.
TEST_P(CdxWalkDamageTest, WalksReportTheDamageInsteadOfEndingEarly) {
    std::vector<uint8_t> d = ReadFile(DataDir() + "CB_EDIT.CDX");
    Pages pages = FindPages(d);
    // With a leaf as root, firstLeaf would equal root and the first case would change nothing.
    ASSERT_FALSE(d[pages.root] & 2) << "the fixture's TAG1 needs interior nodes";
    GetParam().damage(d, pages);
    fs::path path = fs::temp_directory_path() / ("cdxwalk_" + std::to_string(::getpid()) + ".cdx");
    { std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(d.data()), long(d.size())); }
    int err = 0;
    auto x = CdxIndex::Open(path.string(), ReadDbf(DataDir() + "CB_EDIT.DBF").fields, &err);
    // Unlike in the tests above, a refused open is a failure here, since it would leave the walks
    // untested.
    ASSERT_TRUE(x) << err;
    CdxTag* t = x->Tag(0);
    // A walk goes on while the code is 0, and only a negative code passes as a report of damage.
    // There is no step cap, so the walk itself has to come to an end.
    int rc = t->Top();
    while (rc == 0) rc = t->Skip(1);
    EXPECT_LT(rc, 0) << "forward walk";
    rc = t->Bottom();
    while (rc == 0) rc = t->Skip(-1);
    EXPECT_LT(rc, 0) << "backward walk";
    fs::remove(path);
}

// With the root pointer moved to the first leaf, Bottom() would land there as well and a backward
// walk would see one page of the whole index. In the second case only the root bit is cleared; the
// node is otherwise intact.
INSTANTIATE_TEST_SUITE_P(
    Walks, CdxWalkDamageTest,
    ::testing::Values(
        WalkCase{"root_pointer_to_a_leaf",
                 [](auto& d, const Pages& p) { PutLe32(d, 1024, p.firstLeaf); }},
        WalkCase{"root_flag_missing", [](auto& d, const Pages& p) { d[p.root] &= uint8_t(~1u); }},
        WalkCase{"leaf_chain_cut_after_the_first_leaf",
                 [](auto& d, const Pages& p) {
                     // 0xFFFFFFFF stands for no neighbour. Both sides of the cut agree, so
                     // comparing the two links finds nothing; only the interior nodes still show
                     // that more leaves follow.
                     PutLe32(d, p.firstLeaf + 8, 0xFFFFFFFFu);
                     PutLe32(d, p.secondLeaf + 4, 0xFFFFFFFFu);
                 }},
        WalkCase{"sibling_is_an_interior_node",
                 [](auto& d, const Pages& p) {
                     // The root is a valid page inside the file, so checks of range and alignment
                     // let it through; the walk must see that a leaf's neighbour is not a leaf.
                     PutLe32(d, p.firstLeaf + 8, p.root);
                     PutLe32(d, p.secondLeaf + 4, p.root);
                 }}),
    [](const auto& i) { return std::string(i.param.name); });

// Random byte damage over the pages of a multi-level index.
TEST(CdxDamage, RandomBytesNeverCrashOrHang) {
    std::vector<uint8_t> base = ReadFile(DataDir() + "CB_EDIT.CDX");
    auto fields = ReadDbf(DataDir() + "CB_SMALL.DBF").fields;
    fs::path path = fs::temp_directory_path() / ("cdxrand_" + std::to_string(::getpid()) + ".cdx");
    // The fixed seed gives the same damage on each run, so a failing round can be repeated by its
    // number.
    std::mt19937 rng(12345);
    for (int round = 0; round < 60; ++round) {
        std::vector<uint8_t> d = base;
        // The division drops a partial last page, so page + 511 is still inside the file.
        uint32_t page = uint32_t(rng() % (d.size() / 512)) * 512;
        // Eight of the nine hits go to the first 64 bytes, where the node header and the first
        // entries lie; the ninth may fall anywhere in the page.
        for (int k = 0; k < 8; ++k) d[page + rng() % 64] = uint8_t(rng());
        d[page + rng() % 512] = uint8_t(rng());
        { std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(d.data()), long(d.size())); }
        int err = 0;
        auto x = CdxIndex::Open(path.string(), fields, &err);
        // A refused open is fine too. Check() is not required to complain, because a random byte
        // may land in unused space or repeat the old value.
        if (x) EXPECT_TRUE(Exercise(*x, d.size())) << "round " << round;
    }
    fs::remove(path);
}

}  // namespace
