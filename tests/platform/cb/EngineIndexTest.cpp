// The engine's index side through its C functions: tag order, seeks, and keys
// that follow appends, edits and packs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "platform/cb/CbCodes.h"
#include "platform/cb/Cdx.h"
#include "platform/cb/Engine.h"
#include "tests/ClassicNumbers.h"
#include "tests/platform/cb/CbTestUtil.h"

namespace {

struct Ctx {
  CbContext* c = code4initP();
  Ctx() { code4collatingSequence(c, 1001); }
  ~Ctx() { code4initUndo(c); }
};

class TagWalkTest : public ::testing::TestWithParam<const char*> {};

TEST_P(TagWalkTest, TagOrderAndReverseAsDumped) {
  std::string base = cbtest::DataDir() + "/codebase-written/CB_SMALL";
  auto rows = cbtest::ReadDump(base + "_tag_" + GetParam() + ".txt");
  Ctx e;
  code4readOnly(e.c, 1);
  CbTable* d = d4open(e.c, (base + ".DBF").c_str());
  ASSERT_NE(d, nullptr) << code4errorCode(e.c, 0);
  CbTagH* t = d4tag(d, GetParam());
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(d4tagSelectP(d, t), 0);
  std::vector<long> got;
  for (int rc = d4top(d); rc == 0; rc = d4skip(d, 1)) got.push_back(d4recNoLow(d));
  std::vector<long> want;
  for (auto& r : rows) want.push_back(std::stol(r[1]));
  EXPECT_EQ(got, want);
  std::vector<long> back;
  for (int rc = d4bottom(d); rc == 0; rc = d4skip(d, -1)) back.push_back(d4recNoLow(d));
  std::reverse(back.begin(), back.end());
  EXPECT_EQ(back, want);
  d4close(d);
}

INSTANTIATE_TEST_SUITE_P(Small, TagWalkTest, ::testing::Values("TAG1", "TAG2", "TAG3", "TAG4", "TAG5"));

// Every seek the original engine dumped, through the functions the tables
// call, on its small and its edited table (TAG4 is descending).
class EngineSeekTest : public ::testing::TestWithParam<const char*> {};

TEST_P(EngineSeekTest, SeeksGiveTheDumpedResults) {
  std::string base = cbtest::DataDir() + "/codebase-written/" + GetParam();
  Ctx e;
  code4readOnly(e.c, 1);
  CbTable* d = d4open(e.c, (base + ".DBF").c_str());
  ASSERT_NE(d, nullptr);
  for (auto& s : cbtest::ReadDump(base + "_seeks.txt")) {
    ASSERT_EQ(d4tagSelectP(d, d4tag(d, s[0].c_str())), 0);
    int rc;
    if (s[1] == "str") {
      std::string key = cbtest::Unescape(s[2]);
      rc = d4seekN(d, key.data(), static_cast<short>(key.size()));
    } else {
      rc = d4seekDouble(d, TestNumber(s[2]));
    }
    EXPECT_EQ(rc, std::stoi(s[3])) << s[0] << " " << s[2];
    if (rc != cbR4Eof) {
      EXPECT_EQ(d4recNoLow(d), std::stol(s[4])) << s[0] << " " << s[2];
    }
    EXPECT_EQ(d4eof(d), std::stoi(s[5])) << s[0] << " " << s[2];
  }
  d4close(d);
}

INSTANTIATE_TEST_SUITE_P(Written, EngineSeekTest, ::testing::Values("CB_SMALL", "CB_EDIT"));

TEST(EngineIndex, KeysFollowAppendEditAndPack) {
  auto dir = cbtest::ScratchDir("engidx");
  std::string path = (dir / "K.DBF").string();
  Ctx e;
  char n1[] = "CODI", n2[] = "IMPORT";
  CbFieldInfo fields[] = {{n1, 'C', 6, 0, 0}, {n2, 'N', 8, 2, 0}, {}};
  char t1[] = "TAG1", t2[] = "TAG2";
  CbTagInfo tags[] = {{t1, "CODI", nullptr, 25, 0}, {t2, "IMPORT", nullptr, 0, 10}, {}};
  code4errDefaultUnique(e.c, 25);
  CbTable* d = d4create(e.c, path.c_str(), fields, tags);
  ASSERT_NE(d, nullptr) << code4errorCode(e.c, 0);
  const char* codes[] = {"D", "B", "A", "C", "B"};
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(d4appendStart(d, 0), 0);
    f4assign(d4field(d, "CODI"), codes[i]);
    f4assignDouble(d4field(d, "IMPORT"), i * 10.0);
    ASSERT_EQ(d4append(d), 0);
  }
  auto walk = [&](const char* tag) {
    d4tagSelectP(d, d4tag(d, tag));
    std::string s;
    for (int rc = d4top(d); rc == 0; rc = d4skip(d, 1)) s += std::to_string(d4recNoLow(d));
    return s;
  };
  EXPECT_EQ(walk("TAG1"), "3241");  // the second "B" stays out of the unique tag
  EXPECT_EQ(walk("TAG2"), "54321");
  d4tagSelectP(d, d4tag(d, "TAG1"));
  ASSERT_EQ(d4seek(d, "C"), 0);
  f4assign(d4field(d, "CODI"), "0");
  ASSERT_EQ(d4top(d), 0);  // the change is written on leaving the record
  EXPECT_EQ(d4recNoLow(d), 4);
  EXPECT_EQ(walk("TAG1"), "4321");
  ASSERT_EQ(d4goLow(d, 2, 1), 0);
  d4delete(d);
  EXPECT_EQ(d4pack(d), 0);
  // Packed: D, A, 0, B; the "B" that was left out now holds the key alone.
  EXPECT_EQ(walk("TAG1"), "3241");
  d4close(d);
  std::filesystem::remove_all(dir);
}

// Walking a table in record order, the record in hand is read where the
// block read ahead holds it. What reads that block again (a reindex reads
// every record), and any change to the record, must leave the record in
// hand as it was: its fields, and the fields a change does not touch.
TEST(EngineIndex, RecordInHandStaysItselfWhileTheTableIsReadAgain) {
  auto dir = cbtest::ScratchDir("enginhand");
  std::string path = (dir / "H.DBF").string();
  const int records = 20000;   // several blocks read ahead
  auto code = [](int i) { return "C" + std::to_string(i); };
  {
    Ctx e;
    char n1[] = "CODI", n2[] = "IMPORT", n3[] = "NOM";
    CbFieldInfo fields[] = {{n1, 'C', 6, 0, 0}, {n2, 'N', 8, 2, 0}, {n3, 'C', 10, 0, 0}, {}};
    char t1[] = "TAG1";
    CbTagInfo tags[] = {{t1, "CODI", nullptr, 0, 0}, {}};
    CbTable* d = d4create(e.c, path.c_str(), fields, tags);
    ASSERT_NE(d, nullptr) << code4errorCode(e.c, 0);
    for (int i = 1; i <= records; ++i) {
      ASSERT_EQ(d4appendStart(d, 0), 0);
      f4assign(d4field(d, "CODI"), code(i).c_str());
      f4assignDouble(d4field(d, "IMPORT"), i / 100.0);
      f4assign(d4field(d, "NOM"), ("N" + std::to_string(i)).c_str());
      ASSERT_EQ(d4append(d), 0);
    }
    d4close(d);
  }
  Ctx e;
  code4accessMode(e.c, 1);   // exclusive: the table is read ahead in blocks
  CbTable* d = d4open(e.c, path.c_str());
  ASSERT_NE(d, nullptr) << code4errorCode(e.c, 0);
  auto text = [&](const char* name) {
    std::string s = f4str(d4field(d, name));
    return s.substr(0, s.find_last_not_of(' ') + 1);
  };
  ASSERT_EQ(d4top(d), 0);
  for (int i = 1; i < 7; ++i) ASSERT_EQ(d4skip(d, 1), 0);
  ASSERT_EQ(d4recNoLow(d), 7);
  ASSERT_EQ(d4reindex(d), 0);   // reads every block again, the last one last
  EXPECT_EQ(text("CODI"), code(7));
  EXPECT_EQ(text("NOM"), "N7");
  // A change to one field of a record read from a block keeps the others.
  ASSERT_EQ(d4goLow(d, 9000, 1), 0);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(d4skip(d, 1), 0);
  ASSERT_EQ(d4recNoLow(d), 9003);
  f4assignDouble(d4field(d, "IMPORT"), 1.25);
  d4delete(d);
  ASSERT_EQ(d4skip(d, 1), 0);   // written on leaving the record
  EXPECT_EQ(text("CODI"), code(9004));
  EXPECT_EQ(d4deleted(d), 0);
  ASSERT_EQ(d4goLow(d, 9003, 1), 0);
  EXPECT_EQ(text("CODI"), code(9003));
  EXPECT_EQ(text("NOM"), "N9003");
  double v = 0;
  f4double2(d4field(d, "IMPORT"), &v);
  EXPECT_EQ(v, 1.25);
  EXPECT_EQ(d4deleted(d), 1);
  // A caller that holds the record's address sees every record there.
  const char* held = d4recordLow(d);
  ASSERT_EQ(d4top(d), 0);
  for (int i = 1; i < 5; ++i) ASSERT_EQ(d4skip(d, 1), 0);
  EXPECT_EQ(std::string(held + 1, 2), "C5");
  EXPECT_EQ(std::string(held + 15, 3), "N5 ");
  d4close(d);
  std::filesystem::remove_all(dir);
}

struct PositionCase {
  const char* tag;  // nullptr: record-number order
};
class EnginePositionTest : public ::testing::TestWithParam<PositionCase> {};

// A relative position set is the position read back, and the ends are 0 and 1.
TEST_P(EnginePositionTest, SetPositionReadsBack) {
  std::string base = cbtest::DataDir() + "/codebase-written/CB_SMALL";
  Ctx e;
  code4readOnly(e.c, 1);
  CbTable* d = d4open(e.c, (base + ".DBF").c_str());
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d4tagSelectP(d, GetParam().tag ? d4tag(d, GetParam().tag) : nullptr), 0);
  double v = -1;
  ASSERT_EQ(d4top(d), 0);
  ASSERT_EQ(d4position2(d, &v), 0);
  EXPECT_DOUBLE_EQ(v, 0.0);
  ASSERT_EQ(d4bottom(d), 0);
  ASSERT_EQ(d4position2(d, &v), 0);
  EXPECT_DOUBLE_EQ(v, 1.0);
  for (double p : {0.0, 0.25, 0.5, 0.75, 1.0}) {
    ASSERT_EQ(d4positionSet(d, p), 0) << p;
    long rec = d4recNoLow(d);
    ASSERT_EQ(d4position2(d, &v), 0);
    EXPECT_NEAR(v, p, 0.02) << p;
    // Skipping away (perhaps to the end of file) and back keeps the place.
    d4skip(d, 1);
    ASSERT_EQ(d4skip(d, -1), 0);
    EXPECT_EQ(d4recNoLow(d), rec) << p;
  }
  EXPECT_EQ(d4positionSet(d, 1.5), cbR4Eof);
  d4close(d);
}

INSTANTIATE_TEST_SUITE_P(Orders, EnginePositionTest,
                         ::testing::Values(PositionCase{nullptr}, PositionCase{"TAG1"}, PositionCase{"TAG2"},
                                           PositionCase{"TAG4"}));

// A table of one character field CODI with one tag on it, closed again.
void CreateCodeTable(const std::string& path, int width) {
  char n1[] = "CODI";
  CbFieldInfo fields[] = {{n1, 'C', width, 0, 0}, {}};
  char t1[] = "TAG1";
  CbTagInfo tags[] = {{t1, "CODI", nullptr, 0, 0}, {}};
  Ctx e;
  CbTable* d = d4create(e.c, path.c_str(), fields, tags);
  ASSERT_NE(d, nullptr);
  d4close(d);
}

// The index of that table is sound on disk.
void ExpectSoundCodeIndex(const std::filesystem::path& dir, int width) {
  int err = 0;
  auto cdx = CdxIndex::Open((dir / "S.CDX").string(), {CbField{"CODI", 'C', width, 0, 1, 0, -1, -1}}, &err, true);
  ASSERT_NE(cdx, nullptr);
  EXPECT_EQ(cdx->Check(), "");
}

// Two handles writing one shared table and its index in turns: each sees the
// other's keys and the tree stays sound.
TEST(EngineIndex, TwoSharedWritersKeepOneSoundIndex) {
  auto dir = cbtest::ScratchDir("twowriters");
  std::string path = (dir / "S.DBF").string();
  ASSERT_NO_FATAL_FAILURE(CreateCodeTable(path, 8));
  Ctx a, b;
  CbTable* da = d4open(a.c, path.c_str());
  CbTable* db = d4open(b.c, path.c_str());
  ASSERT_NE(da, nullptr);
  ASSERT_NE(db, nullptr);
  d4tagSelectP(da, d4tag(da, "TAG1"));
  d4tagSelectP(db, d4tag(db, "TAG1"));
  uint32_t x = 7;
  for (int i = 0; i < 400; ++i) {
    CbTable* d = (i % 3 == 0) ? db : da;
    x ^= x << 13; x ^= x >> 17; x ^= x << 5;
    char key[16];
    std::snprintf(key, sizeof key, "%08u", x % 100000000u);
    ASSERT_EQ(d4appendStart(d, 0), 0);
    f4assign(d4field(d, "CODI"), key);
    ASSERT_EQ(d4append(d), 0);
    if (i % 7 == 0) {
      // The other handle changes a key of a record it did not write.
      CbTable* o = d == da ? db : da;
      ASSERT_EQ(d4seek(o, key), 0);
      f4assign(d4field(o, "CODI"), ("Z" + std::string(key + 1)).c_str());
      ASSERT_EQ(d4writeLow(o, -1, 1, 1), 0);
    }
  }
  std::string last;
  long n = 0;
  for (int rc = d4top(db); rc == 0; rc = d4skip(db, 1), ++n) {
    std::string k = f4str(d4field(db, "CODI"));
    EXPECT_LE(last, k);
    last = k;
  }
  EXPECT_EQ(n, 400);
  d4close(da);
  d4close(db);
  ExpectSoundCodeIndex(dir, 8);
  std::filesystem::remove_all(dir);
}

// A reader that asked for buffered reads trusts its index pages between
// locks; a record or file lock, and any write of its own, reads what
// another handle changed meanwhile, and the index stays sound.
TEST(EngineIndex, BufferedReaderSeesOthersKeysOnceItLocks) {
  auto dir = cbtest::ScratchDir("bufferedreader");
  std::string path = (dir / "S.DBF").string();
  ASSERT_NO_FATAL_FAILURE(CreateCodeTable(path, 4));
  Ctx a, b;
  CbTable* writer = d4open(a.c, path.c_str());
  ASSERT_NE(writer, nullptr);
  auto append = [&](const char* key) {
    ASSERT_EQ(d4appendStart(writer, 0), 0);
    f4assign(d4field(writer, "CODI"), key);
    ASSERT_EQ(d4append(writer), 0);
  };
  for (const char* k : {"B", "D", "F"}) append(k);
  CbTable* reader = d4open(b.c, path.c_str());
  ASSERT_NE(reader, nullptr);
  ASSERT_EQ(d4optimize(reader, 1), 0);
  d4tagSelectP(writer, d4tag(writer, "TAG1"));
  d4tagSelectP(reader, d4tag(reader, "TAG1"));
  auto walk = [&] {
    std::string keys;
    for (int rc = d4top(reader); rc == 0; rc = d4skip(reader, 1))
      keys += std::string(f4str(d4field(reader, "CODI"))).substr(0, 1);
    return keys;
  };
  EXPECT_EQ(walk(), "BDF");
  append("C");
  ASSERT_EQ(d4lockFile(reader), 0);
  EXPECT_EQ(walk(), "BCDF");
  ASSERT_EQ(d4unlock(reader), 0);
  append("E");
  ASSERT_EQ(d4lockInternal(reader, 1, 1, 1), 0);
  EXPECT_EQ(walk(), "BCDEF");
  ASSERT_EQ(d4unlock(reader), 0);
  // a write of the reader's own after another handle's append
  append("G");
  ASSERT_EQ(d4seek(reader, "F"), 0);
  f4assign(d4field(reader, "CODI"), "A");
  ASSERT_EQ(d4writeLow(reader, -1, 1, 1), 0);
  EXPECT_EQ(walk(), "ABCDEG");
  d4close(reader);
  d4close(writer);
  ExpectSoundCodeIndex(dir, 4);
  std::filesystem::remove_all(dir);
}

// A record outside a FOR filter still has its place in the tag's order:
// skipping from it lands on its neighbours there.
TEST(EngineIndex, SkipFromARecordOutsideTheFilterLandsOnItsNeighbours) {
  std::string base = cbtest::DataDir() + "/codebase-written/CB_SMALL";
  auto rows = cbtest::ReadDump(base + "_tag_TAG5.txt");
  auto all = cbtest::ReadDump(base + "_tag_TAG1.txt");
  Ctx e;
  code4readOnly(e.c, 1);
  CbTable* d = d4open(e.c, (base + ".DBF").c_str());
  ASSERT_NE(d, nullptr);
  std::vector<long> in5;
  for (auto& r : rows) in5.push_back(std::stol(r[1]));
  // A record that TAG5 (CODI FOR ACTIU) leaves out.
  long outside = 0;
  for (auto& r : all)
    if (std::find(in5.begin(), in5.end(), std::stol(r[1])) == in5.end()) {
      outside = std::stol(r[1]);
      break;
    }
  ASSERT_GT(outside, 0);
  ASSERT_EQ(d4tagSelectP(d, d4tag(d, "TAG5")), 0);
  ASSERT_EQ(d4goLow(d, outside, 0), 0);
  int up = d4skip(d, 1);
  long next = up == 0 ? d4recNoLow(d) : -1;
  ASSERT_EQ(d4goLow(d, outside, 0), 0);
  int down = d4skip(d, -1);
  long prev = down == 0 ? d4recNoLow(d) : -1;
  // Both neighbours are entries of the tag, one step apart.
  auto where = [&in5](long rec, long none) {
    auto it = std::find(in5.begin(), in5.end(), rec);
    return rec > 0 && it != in5.end() ? static_cast<long>(it - in5.begin()) : none;
  };
  long ni = where(next, static_cast<long>(in5.size()));
  long pi = where(prev, -1);
  EXPECT_EQ(ni - pi, 1) << "outside " << outside << " prev " << prev << " next " << next;
  d4close(d);
}

}  // namespace
