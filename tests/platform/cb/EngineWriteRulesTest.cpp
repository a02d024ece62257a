// What a record write may and may not do: unique keys under each setting,
// tags that cannot key the record, memo blocks, and locks on file systems
// without open-file-description locks.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/cb/CbCodes.h"
#include "platform/cb/Engine.h"
#include "platform/cb/Lock.h"
#include "tests/platform/cb/CbTestUtil.h"

namespace {

namespace fs = std::filesystem;

struct Ctx {
  CbContext* c = code4initP();
  ~Ctx() { code4initUndo(c); }
};

std::string Bytes(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class WriteRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = cbtest::ScratchDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    path = (dir / "U.DBF").string();
  }
  void TearDown() override { fs::remove_all(dir); }

  // CODI unique (TAG1), NOM plain (TAG2); records A, B, C.
  CbTable* Create(Ctx& e, const char* tag2 = "NOM") {
    char n1[] = "CODI", n2[] = "NOM", n3[] = "NOTES";
    CbFieldInfo fields[] = {{n1, 'C', 4, 0, 0}, {n2, 'C', 8, 0, 0}, {n3, 'M', 10, 0, 0}, {}};
    char t1[] = "TAG1", t2[] = "TAG2";
    CbTagInfo tags[] = {{t1, "CODI", nullptr, 25, 0}, {t2, tag2, nullptr, 0, 0}, {}};
    CbTable* d = d4create(e.c, path.c_str(), fields, tags);
    if (!d) return nullptr;
    for (const char* k : {"A", "B", "C"}) {
      d4appendStart(d, 0);
      f4assign(d4field(d, "CODI"), k);
      f4assign(d4field(d, "NOM"), (std::string("n") + k).c_str());
      if (d4append(d) != 0) return nullptr;
    }
    return d;
  }
  std::string Walk(CbTable* d, const char* tag) {
    d4tagSelectP(d, d4tag(d, tag));
    std::string s;
    for (int rc = d4top(d); rc == 0; rc = d4skip(d, 1)) s += std::to_string(d4recNoLow(d));
    d4tagSelectP(d, nullptr);
    return s;
  }

  fs::path dir;
  std::string path;
};

TEST_F(WriteRulesTest, ANewContextWritesDuplicatesAndLeavesThemOutOfTheUniqueTag) {
  Ctx e;
  EXPECT_EQ(code4errDefaultUnique(e.c, -5), 25);
  CbTable* d = Create(e);
  ASSERT_NE(d, nullptr);
  d4appendStart(d, 0);
  f4assign(d4field(d, "CODI"), "B");
  EXPECT_EQ(d4append(d), 0);
  EXPECT_EQ(d4recCountDo(d), 4);
  EXPECT_EQ(Walk(d, "TAG1"), "123");
  d4close(d);
}

struct UniqueCase {
  int setting;
  int appendResult, editResult;
  long records;
  const char* tag1;    // TAG1 order after the append and the edit
  const char* codes;   // CODI of records 1.. after both
};

class UniqueSettingTest : public WriteRulesTest, public ::testing::WithParamInterface<UniqueCase> {};

// An edit that repeats a unique key is treated as an append of it would be.
TEST_P(UniqueSettingTest, EditsFollowTheAppendRule) {
  const UniqueCase& c = GetParam();
  Ctx e;
  CbTable* d = Create(e);
  ASSERT_NE(d, nullptr);
  code4errDefaultUnique(e.c, c.setting);
  d4appendStart(d, 0);
  f4assign(d4field(d, "CODI"), "A");
  EXPECT_EQ(d4append(d), c.appendResult);
  if (c.appendResult != 0) d4changed(d, 0);  // the refused record is dropped
  ASSERT_EQ(d4goLow(d, 3, 1), 0);
  f4assign(d4field(d, "CODI"), "B");
  std::string before = Bytes(path);
  EXPECT_EQ(d4writeLow(d, 3, 0, 1), c.editResult);
  if (c.editResult != 0) {
    EXPECT_EQ(Bytes(path), before) << "a refused edit changed the table";
    d4changed(d, 0);
  }
  EXPECT_EQ(d4recCountDo(d), c.records);
  EXPECT_EQ(Walk(d, "TAG1"), c.tag1);
  std::string codes;
  for (int rc = d4top(d); rc == 0; rc = d4skip(d, 1)) codes += f4str(d4field(d, "CODI"))[0];
  EXPECT_EQ(codes, c.codes);
  d4close(d);
}

INSTANTIATE_TEST_SUITE_P(Settings, UniqueSettingTest,
                         ::testing::Values(UniqueCase{25, 0, 0, 4, "12", "ABBA"},
                                           UniqueCase{20, cbR4Unique, cbR4Unique, 3, "123", "ABC"},
                                           UniqueCase{cbErrUnique, cbErrUnique, cbErrUnique, 3, "123",
                                                      "ABC"}));

// A tag whose expression this engine cannot evaluate: the table reads, and a
// write is refused before the table, its memo or any tag changes.
TEST_F(WriteRulesTest, ATagThatCannotKeyTheRecordRefusesTheWholeWrite) {
  {
    Ctx e;
    CbTable* d = Create(e, "UPPER(NOM)");
    ASSERT_NE(d, nullptr);
    d4close(d);
  }
  std::string cdxPath = (dir / "U.CDX").string();
  std::string cdx = Bytes(cdxPath);
  size_t at = cdx.find("UPPER(NOM)");
  ASSERT_NE(at, std::string::npos);
  cdx.replace(at, 10, "XUPPR(NOM)");
  { std::ofstream(cdxPath, std::ios::binary | std::ios::trunc) << cdx; }
  Ctx e;
  CbTable* d = d4open(e.c, path.c_str());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(Walk(d, "TAG1"), "123");
  std::string dbfBefore = Bytes(path), cdxBefore = Bytes(cdxPath), fptBefore = Bytes((dir / "U.FPT").string());
  ASSERT_EQ(d4goLow(d, 2, 1), 0);
  f4assign(d4field(d, "CODI"), "Z");
  f4memoAssign(d4field(d, "NOTES"), "a memo that must not be written");
  EXPECT_EQ(d4writeLow(d, 2, 0, 1), cbErrExpr);
  d4changed(d, 0);
  d4appendStart(d, 0);
  f4assign(d4field(d, "CODI"), "Y");
  EXPECT_EQ(d4append(d), cbErrExpr);
  d4close(d);
  EXPECT_EQ(Bytes(path), dbfBefore);
  EXPECT_EQ(Bytes(cdxPath), cdxBefore);
  EXPECT_EQ(Bytes((dir / "U.FPT").string()), fptBefore);
}

TEST_F(WriteRulesTest, AMemoThatFitsKeepsItsBlocksAndCompressingShrinksTheFile) {
  Ctx e;
  CbTable* d = Create(e);
  ASSERT_NE(d, nullptr);
  CbFieldH* notes = d4field(d, "NOTES");
  for (long r = 1; r <= 3; ++r) {
    ASSERT_EQ(d4goLow(d, r, 1), 0);
    f4memoAssign(notes, std::string(1500, static_cast<char>('a' + r)).c_str());
    ASSERT_EQ(d4writeLow(d, r, 0, 1), 0);
  }
  d4flush(d);
  std::string fpt = (dir / "U.FPT").string();
  auto size = fs::file_size(fpt);
  // Shorter texts fit the blocks each record already has.
  for (int round = 0; round < 5; ++round)
    for (long r = 1; r <= 3; ++r) {
      ASSERT_EQ(d4goLow(d, r, 1), 0);
      f4memoAssign(notes, std::string(1000 - round * 100, static_cast<char>('k' + r)).c_str());
      ASSERT_EQ(d4writeLow(d, r, 0, 1), 0);
    }
  EXPECT_EQ(fs::file_size(fpt), size);
  // Longer ones take new blocks, leaving the old ones unused.
  for (long r = 1; r <= 3; ++r) {
    ASSERT_EQ(d4goLow(d, r, 1), 0);
    f4memoAssign(notes, std::string(3000, static_cast<char>('p' + r)).c_str());
    ASSERT_EQ(d4writeLow(d, r, 0, 1), 0);
  }
  auto grown = fs::file_size(fpt);
  EXPECT_GT(grown, size);
  ASSERT_EQ(d4memoCompress(d), 0);
  EXPECT_EQ(fs::file_size(fpt), 512u + 3u * 3072u);  // the header and three 3000-byte memos
  d4close(d);
  Ctx e2;
  d = d4open(e2.c, path.c_str());
  ASSERT_NE(d, nullptr);
  for (long r = 1; r <= 3; ++r) {
    ASSERT_EQ(d4goLow(d, r, 1), 0);
    EXPECT_EQ(std::string(f4memoStr(d4field(d, "NOTES"))), std::string(3000, static_cast<char>('p' + r)));
  }
  d4close(d);
}

// An appended copy of a record gets its own copy of the memos, so that
// reusing a block in place never changes another record's memo.
TEST_F(WriteRulesTest, AnAppendedCopyNeverSharesAMemoBlock) {
  Ctx e;
  CbTable* d = Create(e);
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d4goLow(d, 1, 1), 0);
  f4memoAssign(d4field(d, "NOTES"), std::string(900, 'o').c_str());
  ASSERT_EQ(d4writeLow(d, 1, 0, 1), 0);
  std::string image(d4recordLow(d), d4recWidthLow(d));
  ASSERT_EQ(d4appendStart(d, 0), 0);
  std::memcpy(d4recordLow(d), image.data(), image.size());
  f4assign(d4field(d, "CODI"), "D");
  ASSERT_EQ(d4append(d), 0);
  f4memoAssign(d4field(d, "NOTES"), "changed copy");
  ASSERT_EQ(d4writeLow(d, 4, 0, 1), 0);
  ASSERT_EQ(d4goLow(d, 1, 1), 0);
  EXPECT_EQ(std::string(f4memoStr(d4field(d, "NOTES"))), std::string(900, 'o'));
  ASSERT_EQ(d4goLow(d, 4, 1), 0);
  EXPECT_EQ(std::string(f4memoStr(d4field(d, "NOTES"))), "changed copy");
  d4close(d);
}

// A file system without open-file-description locks (NFS answers EINVAL).
int NoOfdLocks(int fd, int cmd, struct flock* fl) {
  if (cmd == F_OFD_SETLK || cmd == F_OFD_SETLKW || cmd == F_OFD_GETLK) {
    errno = EINVAL;
    return -1;
  }
  return fcntl(fd, cmd, fl);
}

TEST_F(WriteRulesTest, WithoutOpenFileDescriptionLocksClassicLocksAreUsed) {
  {
    Ctx e;
    CbTable* d = Create(e);
    ASSERT_NE(d, nullptr);
    d4close(d);
  }
  auto saved = CbLockFcntl;
  CbLockFcntl = NoOfdLocks;
  Ctx e;
  CbTable* d = d4open(e.c, path.c_str());
  EXPECT_NE(d, nullptr) << code4errorCode(e.c, 0);
  if (d) {
    EXPECT_EQ(d4lockInternal(d, 2, 0, 1), 0);
    ASSERT_EQ(d4goLow(d, 2, 1), 0);
    f4assign(d4field(d, "NOM"), "locked");
    EXPECT_EQ(d4writeLow(d, 2, 1, 1), 0);
    d4close(d);
  }
  CbLockFcntl = saved;
}

// A memo file whose header points its free blocks far past the end: new
// memos still go at the end instead of gigabytes out.
TEST_F(WriteRulesTest, ADamagedFreeBlockPointerNeverGrowsTheMemoFileFarOut) {
  {
    Ctx e;
    CbTable* d = Create(e);
    ASSERT_NE(d, nullptr);
    d4close(d);
  }
  std::string fpt = (dir / "U.FPT").string();
  {
    std::fstream f(fpt, std::ios::in | std::ios::out | std::ios::binary);
    const char far[4] = {'\x00', '\xFF', '\xFF', '\xFF'};  // big-endian block 16777215
    f.write(far, 4);
  }
  Ctx e;
  CbTable* d = d4open(e.c, path.c_str());
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d4goLow(d, 1, 1), 0);
  f4memoAssign(d4field(d, "NOTES"), "after the damage");
  EXPECT_EQ(d4writeLow(d, 1, 0, 1), 0);
  d4close(d);
  EXPECT_LT(fs::file_size(fpt), 4096u);
}

// A symbolic link planted where a table is to be created: the creation is
// refused and the file it points at stays as it was.
TEST_F(WriteRulesTest, CreationNeverFollowsASymbolicLink) {
  std::string victim = (dir / "victim.txt").string();
  { std::ofstream(victim) << "precious"; }
  char n1[] = "CODI", n2[] = "NOTES";
  CbFieldInfo fields[] = {{n1, 'C', 4, 0, 0}, {n2, 'M', 10, 0, 0}, {}};
  char t1[] = "TAG1";
  CbTagInfo tags[] = {{t1, "CODI", nullptr, 0, 0}, {}};
  for (const char* ext : {".DBF", ".FPT", ".CDX"}) {
    for (const char* e : {".DBF", ".FPT", ".CDX"}) fs::remove(dir / (std::string("L") + e));
    fs::create_symlink(victim, dir / (std::string("L") + ext));
    for (int safety : {0, 1}) {
      Ctx e;
      code4safety(e.c, safety);
      CbTable* d = d4create(e.c, (dir / "L.DBF").string().c_str(), fields, tags);
      EXPECT_EQ(d, nullptr) << ext << " safety " << safety;
      if (d) d4close(d);
      EXPECT_EQ(Bytes(victim), "precious") << ext << " safety " << safety;
    }
  }
}

}  // namespace
