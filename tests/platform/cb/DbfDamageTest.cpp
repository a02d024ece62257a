// Damaged files: every mutation of a header, a pointer or a length gives an
// error code, never a crash, a hang or a read past the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/cb/CbCodes.h"
#include "platform/cb/Engine.h"
#include "tests/platform/cb/CbTestUtil.h"

namespace {

std::vector<uint8_t> Load(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
void Save(const std::string& p, const std::vector<uint8_t>& b) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Opens and reads everything; returns the first error met (0 none).
int ReadAll(const std::string& path) {
  CbContext* c = code4initP();
  code4autoOpen(c, 0);
  code4readOnly(c, 1);
  int first = 0;
  CbTable* d = d4open(c, path.c_str());
  if (!d) {
    first = code4errorCode(c, 0);
    code4initUndo(c);
    return first ? first : -1;
  }
  long guard = 0;
  for (int rc = d4top(d); rc == 0 && guard < 1000000; rc = d4skip(d, 1), ++guard) {
    for (int j = 1; j <= d4numFields(d); ++j) {
      CbFieldH* f = d4fieldJ(d, j);
      f4str(f);
      if (f4type(f) == 'M' && f4memoLen(f) < 0 && first == 0) first = code4errorCode(c, 0);
    }
  }
  d4close(d);
  code4initUndo(c);
  return first;
}

enum class Mutation { TruncateRecords, HugeCount, HeaderLengthPastEnd, ZeroWidth, MemoPastEnd,
                      MemoLengthPastEnd, MemoFileTruncated, ShortHeader, WidthBelowFields,
                      CountTooSmall, CountTooSmallAndAPiece, HeaderLongerByARecord,
                      HeaderEndsInsideDescriptors };

struct DamageCase {
  Mutation m;
  int expected;
};

class DamagedFileTest : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedFileTest, GivesAnErrorCode) {
  auto dir = cbtest::ScratchDir("damage");
  std::string dbf = cbtest::CopyFixture("codebase-written/CB_SMALL.DBF", dir);
  std::string fpt = cbtest::CopyFixture("codebase-written/CB_SMALL.FPT", dir);
  auto b = Load(dbf);
  auto m = Load(fpt);
  uint16_t hlen = static_cast<uint16_t>(b[8] | (b[9] << 8));
  uint16_t width = static_cast<uint16_t>(b[10] | (b[11] << 8));
  // Record 2 has an 11274-byte memo (see the records dump).
  size_t rec2 = hlen + width;
  size_t notes = rec2 + 1 + 10 + 40 + 12 + 6 + 8 + 1;
  switch (GetParam().m) {
    case Mutation::TruncateRecords: b.resize(hlen + width * 10 + 5); break;
    case Mutation::HugeCount: b[4] = b[5] = b[6] = 0xFF; b[7] = 0x7F; break;
    case Mutation::HeaderLengthPastEnd: b[8] = 0xFF; b[9] = 0xFF; break;
    case Mutation::ZeroWidth: b[10] = b[11] = 0; break;
    case Mutation::MemoPastEnd: std::memcpy(&b[notes], "  99999999", 10); break;
    case Mutation::MemoLengthPastEnd: {
      std::string ptr(reinterpret_cast<char*>(&b[notes]), 10);
      size_t off = std::stoul(ptr) * 512 + 4;
      m[off] = 0x7F;
      break;
    }
    case Mutation::MemoFileTruncated: m.resize(2000); break;
    case Mutation::ShortHeader: b.resize(20); break;
    case Mutation::WidthBelowFields: b[10] = 20; b[11] = 0; break;
    // What an append killed before its count leaves: the table opens and
    // the record past the count waits for whoever holds the table alone.
    case Mutation::CountTooSmall: b[4] = static_cast<uint8_t>(b[4] - 1); break;
    // No append leaves a record and a piece of another.
    case Mutation::CountTooSmallAndAPiece:
      b[4] = static_cast<uint8_t>(b[4] - 1);
      b.insert(b.end() - 1, {' ', 'x', 'y'});
      break;
    case Mutation::HeaderLongerByARecord: {
      // With one record fewer the file size still agrees: only the header
      // length shows that every record would be read shifted.
      uint16_t h = static_cast<uint16_t>(hlen + width);
      b[8] = static_cast<uint8_t>(h & 0xFF);
      b[9] = static_cast<uint8_t>(h >> 8);
      b[4] = static_cast<uint8_t>(b[4] - 1);
      break;
    }
    case Mutation::HeaderEndsInsideDescriptors: {
      uint16_t h = static_cast<uint16_t>(hlen - 32);
      b[8] = static_cast<uint8_t>(h & 0xFF);
      b[9] = static_cast<uint8_t>(h >> 8);
      break;
    }
  }
  Save(dbf, b);
  Save(fpt, m);
  EXPECT_EQ(ReadAll(dbf), GetParam().expected);
  std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedFileTest,
    ::testing::Values(DamageCase{Mutation::TruncateRecords, cbErrData}, DamageCase{Mutation::HugeCount, cbErrData},
                      DamageCase{Mutation::HeaderLengthPastEnd, cbErrData},
                      DamageCase{Mutation::ZeroWidth, cbErrData}, DamageCase{Mutation::MemoPastEnd, cbErrMemo},
                      DamageCase{Mutation::MemoLengthPastEnd, cbErrMemo},
                      DamageCase{Mutation::MemoFileTruncated, cbErrMemo},
                      DamageCase{Mutation::ShortHeader, cbErrData},
                      DamageCase{Mutation::WidthBelowFields, cbErrData},
                      DamageCase{Mutation::CountTooSmall, 0},
                      DamageCase{Mutation::CountTooSmallAndAPiece, cbErrData},
                      DamageCase{Mutation::HeaderLongerByARecord, cbErrData},
                      DamageCase{Mutation::HeaderEndsInsideDescriptors, cbErrData}));

TEST(DamagedFile, EveryTruncationOfATableEndsCleanly) {
  auto dir = cbtest::ScratchDir("trunc");
  std::string dbf = cbtest::CopyFixture("codebase-written/CB_SMALL.DBF", dir);
  cbtest::CopyFixture("codebase-written/CB_SMALL.FPT", dir);
  auto b = Load(dbf);
  for (size_t len = 0; len < b.size(); len += 37) {
    Save(dbf, std::vector<uint8_t>(b.begin(), b.begin() + static_cast<long>(len)));
    EXPECT_NE(ReadAll(dbf), 0) << len;
  }
  std::filesystem::remove_all(dir);
}

// A table cut short while it is read in record order: the read of the next
// block fails with an error code, and the record in hand stays itself.
TEST(DamagedFile, AFailedReadLeavesTheRecordInHandAsItWas) {
  auto dir = cbtest::ScratchDir("cutwhileread");
  const std::string path = (dir / "C.DBF").string();
  const int records = 20000;   // several blocks read ahead
  {
    CbContext* c = code4initP();
    char n1[] = "CODI", n2[] = "NOM";
    CbFieldInfo fields[] = {{n1, 'C', 6, 0, 0}, {n2, 'C', 10, 0, 0}, {}};
    CbTable* d = d4create(c, path.c_str(), fields, nullptr);
    ASSERT_NE(d, nullptr) << code4errorCode(c, 0);
    for (int i = 1; i <= records; ++i) {
      ASSERT_EQ(d4appendStart(d, 0), 0);
      f4assign(d4field(d, "CODI"), ("C" + std::to_string(i)).c_str());
      f4assign(d4field(d, "NOM"), ("N" + std::to_string(i)).c_str());
      ASSERT_EQ(d4append(d), 0);
    }
    d4close(d);
    code4initUndo(c);
  }
  CbContext* c = code4initP();
  code4readOnly(c, 1);   // read ahead in blocks
  CbTable* d = d4open(c, path.c_str());
  ASSERT_NE(d, nullptr) << code4errorCode(c, 0);
  ASSERT_EQ(d4top(d), 0);
  ASSERT_EQ(d4skip(d, 1), 0);
  // Cut in the second block: everything from there on is gone.
  std::filesystem::resize_file(path, 70000);
  long last = d4recNoLow(d);
  int rc = 0;
  while ((rc = d4skip(d, 1)) == 0) last = d4recNoLow(d);
  EXPECT_LT(rc, 0);
  EXPECT_LT(last, records);
  EXPECT_EQ(d4recNoLow(d), last);
  const std::string code = f4str(d4field(d, "CODI"));
  const std::string name = f4str(d4field(d, "NOM"));
  EXPECT_EQ(code.substr(0, code.find(' ')), "C" + std::to_string(last));
  EXPECT_EQ(name.substr(0, name.find(' ')), "N" + std::to_string(last));
  d4close(d);
  code4initUndo(c);
  std::filesystem::remove_all(dir);
}

// The production index opened with the table: damage in it fails the open
// or the walk with an error code.
TEST(DamagedFile, DamagedProductionIndexGivesAnErrorCode) {
  auto dir = cbtest::ScratchDir("cdxdamage");
  std::string dbf = cbtest::CopyFixture("codebase-written/CB_SMALL.DBF", dir);
  cbtest::CopyFixture("codebase-written/CB_SMALL.FPT", dir);
  std::string cdx = cbtest::CopyFixture("codebase-written/CB_SMALL.CDX", dir);
  auto c0 = Load(cdx);
  uint32_t x = 99;
  auto next = [&x]() {
    x ^= x << 13; x ^= x >> 17; x ^= x << 5;
    return x;
  };
  int failures = 0;
  for (int round = 0; round < 40; ++round) {
    auto c = c0;
    if (round == 0) {
      c[0] = c[1] = c[2] = 0xFF;  // root page far past the end
    } else {
      for (int k = 0; k < 8; ++k) c[next() % c.size()] = static_cast<uint8_t>(next());
    }
    Save(cdx, c);
    CbContext* ctx = code4initP();
    code4readOnly(ctx, 1);
    CbTable* d = d4open(ctx, dbf.c_str());
    int rc = 0;
    if (!d) {
      rc = code4errorCode(ctx, 0);
      EXPECT_LT(rc, 0) << round;
    } else {
      for (CbTagH* t = d4tagNext(d, nullptr); t; t = d4tagNext(d, t)) {
        d4tagSelectP(d, t);
        long guard = 0;
        for (rc = d4top(d); rc == 0 && guard < 1000; rc = d4skip(d, 1), ++guard) {
        }
        if (rc < 0) break;
      }
      d4close(d);
    }
    if (rc < 0) ++failures;
    code4initUndo(ctx);
  }
  EXPECT_GT(failures, 0);
  std::filesystem::remove_all(dir);
}

struct FuzzCase {
  const char* table;
  const char* memo;
};

class RandomDamageTest : public ::testing::TestWithParam<FuzzCase> {};

// Deterministic byte flips in the header, the first records and the memo
// file's header and first blocks: whatever comes out, reading ends.
TEST_P(RandomDamageTest, MutatedFilesNeverCrashOrHang) {
  auto dir = cbtest::ScratchDir("fuzz");
  std::string dbf = cbtest::CopyFixture(GetParam().table, dir);
  std::string memo = cbtest::CopyFixture(GetParam().memo, dir);
  auto b0 = Load(dbf);
  auto m0 = Load(memo);
  uint32_t x = 12345;
  auto next = [&x]() {
    x ^= x << 13; x ^= x >> 17; x ^= x << 5;
    return x;
  };
  for (int round = 0; round < 60; ++round) {
    auto b = b0;
    auto m = m0;
    int flips = 1 + static_cast<int>(next() % 4);
    for (int k = 0; k < flips; ++k) {
      size_t at = next() % std::min<size_t>(b.size(), 700);
      b[at] = static_cast<uint8_t>(next());
      size_t mt = next() % std::min<size_t>(m.size(), 2048);
      m[mt] = static_cast<uint8_t>(next());
    }
    Save(dbf, b);
    Save(memo, m);
    ReadAll(dbf);  // any result; the point is that it returns
  }
  std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Fuzz, RandomDamageTest,
    ::testing::Values(FuzzCase{"codebase-written/CB_SMALL.DBF", "codebase-written/CB_SMALL.FPT"},
                      FuzzCase{"xbase-mit/dbase_8b.dbf", "xbase-mit/dbase_8b.dbt"},
                      FuzzCase{"xbase-mit/dbase_83.dbf", "xbase-mit/dbase_83.dbt"},
                      FuzzCase{"xbase-mit/dbase_30.dbf", "xbase-mit/dbase_30.fpt"}));

}  // namespace
