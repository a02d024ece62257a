// Writing tables: create, append, edit, delete, pack, zap, memos, nulls and
// locks, each read back through a fresh open.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/cb/CbCodes.h"
#include "platform/cb/Engine.h"
#include "tests/platform/cb/CbTestUtil.h"

namespace {

// Drives the table engine through its C functions and checks the files it leaves behind. A context
// holds the settings and the last error, tables are created or opened inside it, and field handles
// assign into the current record's buffer. That buffer reaches the file on an append, an explicit
// write, a move to another record or a close, and the tests lean on each of these. A context is
// released when its block ends, so a nested block finishes the writing session before the table is
// opened again. Parameterized suites at the end cover dBASE memo files, number formatting and
// Julian dates.
struct Ctx {
  CbContext* c = code4initP();
  ~Ctx() { code4initUndo(c); }
};

// The closing 0 leaves the field without the null flag, which the refusal of f4assignNull on CODI
// depends on. The cast is there because CbFieldInfo takes a non-const name.
CbFieldInfo F(const char* name, char type, int len, int dec = 0) {
  return CbFieldInfo{const_cast<char*>(name), type, static_cast<uint16_t>(len),
                     static_cast<uint16_t>(dec), 0};
}

class TableWriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The directory is named after the running test, so tests of this fixture do not meet in one
    // T.DBF.
    dir = cbtest::ScratchDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    path = (dir / "T.DBF").string();
  }
  // Contexts are locals of the test body, so they are gone before the directory is removed.
  void TearDown() override { std::filesystem::remove_all(dir); }

  CbTable* Create(Ctx& e) {
    // No count is passed to d4create; the empty CbFieldInfo at the end closes the list. A record
    // takes 10+12+8+1+10 bytes plus one for the deletion mark, 42 in all.
    CbFieldInfo fields[] = {F("CODI", 'C', 10), F("IMPORT", 'N', 12, 2), F("DATA", 'D', 8),
                            F("ACTIU", 'L', 1), F("NOTES", 'M', 10), CbFieldInfo{}};
    return d4create(e.c, path.c_str(), fields, nullptr);
  }
  // Appends one complete record and leaves it current. A failed ASSERT here returns from this
  // helper only; the calling test carries on.
  void AddRow(CbTable* d, const char* codi, double import, const char* date, const std::string& memo) {
    ASSERT_EQ(d4appendStart(d, 0), 0);
    d4blank(d);
    f4assign(d4field(d, "CODI"), codi);
    f4assignDouble(d4field(d, "IMPORT"), import);
    f4assign(d4field(d, "DATA"), date);
    f4assign(d4field(d, "ACTIU"), "T");
    // The length is passed explicitly so that a memo holding zero bytes goes in whole.
    f4memoAssignN(d4field(d, "NOTES"), memo.data(), static_cast<unsigned>(memo.size()));
    ASSERT_EQ(d4append(d), 0);
  }

  std::filesystem::path dir;
  std::string path;
};

TEST_F(TableWriteTest, AppendedRecordsAndMemosReadBackAfterReopen) {
  // The memo carries bytes that could cut it short: a zero at the very start, 0x1A (the end mark
  // of dBASE memo text) in the middle and 0xFF as the last byte.
  std::string big(3000, 'x');
  big[0] = 0;
  big[1500] = 0x1A;
  big.back() = static_cast<char>(0xFF);
  {
    Ctx e;
    CbTable* d = Create(e);
    ASSERT_NE(d, nullptr) << code4errorCode(e.c, 0);
    AddRow(d, "A1", -12.345, "20240229", "short\r\nmemo");
    // 999999999.99 is exactly 12 characters and fills IMPORT to the brim; eight blanks make an
    // empty date.
    AddRow(d, "B2", 999999999.99, "        ", "");
    AddRow(d, "C3", 0.5, "19000101", big);
    EXPECT_EQ(d4recCountDo(d), 3);
    ASSERT_EQ(d4close(d), 0);
  }
  Ctx e;
  CbTable* d = d4open(e.c, path.c_str());
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d4recCountDo(d), 3);
  ASSERT_EQ(d4top(d), 0);
  EXPECT_EQ(std::string(f4str(d4field(d, "CODI"))), "A1        ");
  // -12.345 rounds to -12.35 at two decimals; its 6 characters are padded on the left with 6
  // blanks to the field's 12.
  EXPECT_EQ(std::string(f4str(d4field(d, "IMPORT"))), "      -12.35");
  EXPECT_EQ(std::string(f4memoStr(d4field(d, "NOTES"))), "short\r\nmemo");
  EXPECT_EQ(f4true(d4field(d, "ACTIU")), 1);
  ASSERT_EQ(d4skip(d, 1), 0);
  EXPECT_EQ(std::string(f4str(d4field(d, "IMPORT"))), "999999999.99");
  EXPECT_EQ(f4memoLen(d4field(d, "NOTES")), 0);
  // An empty memo leaves the pointer blank, as the older engine writes it.
  EXPECT_EQ(std::string(f4ptr(d4field(d, "NOTES")), 10), std::string(10, ' '));
  ASSERT_EQ(d4skip(d, 1), 0);
  ASSERT_EQ(f4memoLen(d4field(d, "NOTES")), 3000);
  // The length must be given: the memo's first byte is zero, so a string built from the pointer
  // alone would be empty.
  EXPECT_EQ(std::string(f4memoStr(d4field(d, "NOTES")), 3000), big);
  EXPECT_EQ(d4skip(d, 1), cbR4Eof);
  EXPECT_EQ(d4eof(d), 1);
  d4close(d);
}

TEST_F(TableWriteTest, RewritingACopiedMemoPointerLeavesTheOriginalIntact) {
  Ctx e;
  CbTable* d = Create(e);
  AddRow(d, "A", 1, "20000101", std::string(700, 'a'));
  // Takes the raw record, deletion mark and memo pointer included, so the second record will point
  // at the first one's memo.
  std::string image(d4recordLow(d), d4recWidthLow(d));
  // The program copies whole record images, memo pointers included.
  ASSERT_EQ(d4appendStart(d, 0), 0);
  std::memcpy(d4recordLow(d), image.data(), image.size());
  ASSERT_EQ(d4append(d), 0);
  // The new text is shorter than the 700 bytes it replaces, so writing it in place would fit, and
  // would damage the memo record 1 still points at. The move to the top below writes the change.
  f4memoAssign(d4field(d, "NOTES"), "short");
  ASSERT_EQ(d4top(d), 0);
  EXPECT_EQ(std::string(f4memoStr(d4field(d, "NOTES"))), std::string(700, 'a'));
  ASSERT_EQ(d4skip(d, 1), 0);
  EXPECT_EQ(std::string(f4memoStr(d4field(d, "NOTES"))), "short");
  d4close(d);
}

TEST_F(TableWriteTest, NumbersTooWideBecomeAsterisks) {
  Ctx e;
  CbTable* d = Create(e);
  // With two decimals this needs 14 characters, "12345678901.00", against a width of 12, so the
  // whole field is filled with asterisks.
  AddRow(d, "X", 12345678901.0, "20000101", "");
  EXPECT_EQ(std::string(f4str(d4field(d, "IMPORT"))), "************");
  d4close(d);
}

TEST_F(TableWriteTest, ChangedRecordIsWrittenWhenTheTableMoves) {
  Ctx e;
  CbTable* d = Create(e);
  AddRow(d, "A", 1, "20000101", "one");
  AddRow(d, "B", 2, "20000102", "two");
  ASSERT_EQ(d4top(d), 0);
  f4assign(d4field(d, "CODI"), "CHANGED");
  // The memo grows from 3 bytes to 2000. Record 2's memo is checked at the end because growth in
  // place could run over it.
  f4memoAssign(d4field(d, "NOTES"), std::string(2000, 'm').c_str());
  ASSERT_EQ(d4skip(d, 1), 0);
  ASSERT_EQ(d4top(d), 0);
  EXPECT_EQ(std::string(f4str(d4field(d, "CODI"))), "CHANGED   ");
  EXPECT_EQ(f4memoLen(d4field(d, "NOTES")), 2000);
  ASSERT_EQ(d4skip(d, 1), 0);
  EXPECT_EQ(std::string(f4memoStr(d4field(d, "NOTES"))), "two");
  d4close(d);
}

TEST_F(TableWriteTest, DeletePackAndZap) {
  Ctx e;
  CbTable* d = Create(e);
  for (int i = 0; i < 5; ++i) AddRow(d, std::to_string(i).c_str(), i, "20000101", "m" + std::to_string(i));
  // Records count from 1 and codes from 0, so records 2 and 4 hold codes 1 and 3.
  for (long r : {2L, 4L}) {
    ASSERT_EQ(d4goLow(d, r, 1), 0);
    d4delete(d);
  }
  ASSERT_EQ(d4goLow(d, 2, 1), 0);
  EXPECT_EQ(d4deleted(d), 1);
  d4recall(d);
  ASSERT_EQ(d4goLow(d, 2, 1), 0);
  ASSERT_EQ(d4goLow(d, 2, 1), 0);
  EXPECT_EQ(d4deleted(d), 0);
  // This mark is still only in the buffer when d4pack is called. Pack has to take it into account,
  // or four records would remain instead of three.
  d4delete(d);
  ASSERT_EQ(d4pack(d), 0);
  ASSERT_EQ(d4recCountDo(d), 3);
  std::string codes, memos;
  for (int rc = d4top(d); rc == 0; rc = d4skip(d, 1)) {
    codes += f4str(d4field(d, "CODI"))[0];
    memos += f4memoStr(d4field(d, "NOTES"));
  }
  EXPECT_EQ(codes, "024");
  EXPECT_EQ(memos, "m0m2m4");
  // The range may reach far beyond the last record; the three that exist are removed.
  ASSERT_EQ(d4zap(d, 1, 1000000), 0);
  EXPECT_EQ(d4recCountDo(d), 0);
  EXPECT_EQ(d4top(d), cbR4Eof);
  d4close(d);
  // The empty table is a 32-byte header, five field descriptors of 32 bytes, the byte that ends
  // the header and the end-of-file mark: 194 bytes.
  EXPECT_EQ(std::filesystem::file_size(path), 32u * 6 + 1 + 1);
}

TEST_F(TableWriteTest, NullOnFieldWithoutNullFlagIsRefused) {
  Ctx e;
  CbTable* d = Create(e);
  AddRow(d, "A", 1, "20000101", "");
  EXPECT_EQ(f4assignNull(d4field(d, "CODI")), cbErrNull);
  EXPECT_EQ(code4errorCode(e.c, 0), cbErrNull);
  d4close(d);
}

TEST_F(TableWriteTest, ReadOnlyOpenRefusesWrites) {
  {
    Ctx e;
    CbTable* d = Create(e);
    AddRow(d, "A", 1, "20000101", "");
    d4close(d);
  }
  Ctx e;
  // Set before d4open, so that the table is opened under it.
  code4readOnly(e.c, 1);
  CbTable* d = d4open(e.c, path.c_str());
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d4top(d), 0);
  EXPECT_EQ(d4appendBlank(d), cbErrReadOnly);
  // Assigning alters only the buffer and reports nothing here; the refusal comes from the write.
  f4assign(d4field(d, "CODI"), "Z");
  EXPECT_EQ(d4writeLow(d, -1, 0, 1), cbErrReadOnly);
  d4close(d);
}

TEST_F(TableWriteTest, ExclusiveOpenKeepsOthersOut) {
  {
    Ctx e;
    d4close(Create(e));
  }
  Ctx a, b;
  // A single attempt makes the expected refusal come without retries.
  code4lockAttempts(b.c, 1);
  CbTable* shared = d4open(a.c, path.c_str());
  ASSERT_NE(shared, nullptr);
  code4accessMode(b.c, 1);
  // Exclusion works both ways: an exclusive open fails while a shared handle exists, and further
  // down a shared open fails while the exclusive one does.
  EXPECT_EQ(d4open(b.c, path.c_str()), nullptr);
  EXPECT_EQ(code4errorCode(b.c, 0), cbErrOpen);
  d4close(shared);
  CbTable* excl = d4open(b.c, path.c_str());
  ASSERT_NE(excl, nullptr);
  EXPECT_EQ(d4open(a.c, path.c_str()), nullptr);
  d4close(excl);
}

TEST_F(TableWriteTest, RecordLockHeldByOneHandleRefusesTheOther) {
  {
    Ctx e;
    CbTable* d = Create(e);
    AddRow(d, "A", 1, "20000101", "");
    AddRow(d, "B", 2, "20000101", "");
    d4close(d);
  }
  Ctx a, b;
  code4lockAttempts(b.c, 2);
  code4lockDelay(b.c, 1);
  CbTable* da = d4open(a.c, path.c_str());
  CbTable* db = d4open(b.c, path.c_str());
  ASSERT_NE(da, nullptr);
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(d4lockInternal(da, 1, 1, 1), 0);
  EXPECT_EQ(d4lockInternal(db, 1, 1, 1), cbR4Locked);
  // The lock covers one record, so record 2 stays free for the second handle.
  EXPECT_EQ(d4lockInternal(db, 2, 1, 1), 0);
  // An edit of the locked record is refused, not written, and not lost: the
  // move that would write it stops with the lock code.
  ASSERT_EQ(d4goLow(db, 1, 1), 0);
  f4assign(d4field(db, "CODI"), "Z");
  EXPECT_EQ(d4writeLow(db, 1, 0, 1), cbR4Locked);
  EXPECT_EQ(d4skip(db, 1), cbR4Locked);
  EXPECT_EQ(d4recNoLow(db), 1);
  EXPECT_EQ(d4changed(db, -1), 1);
  d4unlock(da);
  // The same skip that was refused now succeeds, and writes the "Z" kept in the buffer since the
  // refusal.
  ASSERT_EQ(d4skip(db, 1), 0);
  ASSERT_EQ(d4goLow(da, 1, 0), 0);
  EXPECT_EQ(f4str(d4field(da, "CODI"))[0], 'Z');
  d4unlock(db);
  EXPECT_EQ(d4lockInternal(db, 1, 1, 1), 0);
  // Records appended by one handle are seen by the other.
  ASSERT_EQ(d4appendBlank(da), 0);
  // Two records were there and the other handle appended a third; the count is right without
  // reopening.
  EXPECT_EQ(d4recCountDo(db), 3);
  d4close(da);
  d4close(db);
}

TEST_F(TableWriteTest, VisualFoxProBinaryAndNullFieldsRoundTrip) {
  {
    Ctx e;
    char n1[] = "N", n2[] = "B", n3[] = "Y", n4[] = "M", n5[] = "C";
    // The last value of each entry is the null flag: N and C may be null, the others may not.
    CbFieldInfo fields[] = {{n1, 'I', 4, 0, 1}, {n2, 'B', 8, 2, 0}, {n3, 'Y', 8, 4, 0},
                            {n4, 'M', 4, 0, 0}, {n5, 'C', 3, 0, 1}, {}};
    CbTable* d = d4create(e.c, path.c_str(), fields, nullptr);
    ASSERT_NE(d, nullptr) << code4errorCode(e.c, 0);
    ASSERT_EQ(d4appendStart(d, 0), 0);
    EXPECT_EQ(f4assignNull(d4field(d, "N")), 0);
    // The refusal must not block later work: the assignments and the append that follow still have
    // to succeed.
    EXPECT_EQ(f4assignNull(d4field(d, "B")), cbErrNull);
    f4assignDouble(d4field(d, "B"), -2.5);
    f4assignDouble(d4field(d, "Y"), 1234.56789);
    f4memoAssign(d4field(d, "M"), "vfp memo");
    f4assign(d4field(d, "C"), "abc");
    ASSERT_EQ(d4append(d), 0);
    ASSERT_EQ(d4appendStart(d, 0), 0);
    f4assignLong(d4field(d, "N"), -7);
    // The null moves from N in the first record to C in the second, so a null bit tied to the
    // wrong field or record would show.
    EXPECT_EQ(f4assignNull(d4field(d, "C")), 0);
    ASSERT_EQ(d4append(d), 0);
    d4close(d);
  }
  Ctx e;
  CbTable* d = d4open(e.c, path.c_str());
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d4numFields(d), 5);  // _NullFlags stays hidden
  ASSERT_EQ(d4top(d), 0);
  EXPECT_EQ(f4null(d4field(d, "N")), 1);
  EXPECT_EQ(f4null(d4field(d, "C")), 0);
  double v = 0;
  f4double2(d4field(d, "B"), &v);
  EXPECT_DOUBLE_EQ(v, -2.5);
  f4double2(d4field(d, "Y"), &v);
  // The currency type keeps four decimals, so 1234.56789 comes back as 1234.5679.
  EXPECT_DOUBLE_EQ(v, 1234.5679);
  EXPECT_STREQ(f4memoStr(d4field(d, "M")), "vfp memo");
  ASSERT_EQ(d4skip(d, 1), 0);
  EXPECT_EQ(f4null(d4field(d, "N")), 0);
  EXPECT_EQ(f4long(d4field(d, "N")), -7);
  EXPECT_EQ(f4null(d4field(d, "C")), 1);
  EXPECT_EQ(f4memoLen(d4field(d, "M")), 0);
  d4close(d);
}

struct MemoKindCase {
  const char* dbf;
  const char* memo;
  const char* field;
};

class DbaseMemoWriteTest : public ::testing::TestWithParam<MemoKindCase> {};

// dBASE III and IV memo files take new memos and keep the old ones readable.
TEST_P(DbaseMemoWriteTest, AppendedAndRewrittenMemosReadBack) {
  auto dir = cbtest::ScratchDir("dbtwrite");
  // Works on copies, since the test alters both the table and its memo file.
  std::string dbf = cbtest::CopyFixture(GetParam().dbf, dir);
  cbtest::CopyFixture(GetParam().memo, dir);
  std::string text = "new memo\r\n" + std::string(1200, 'n');
  long count = 0;
  std::string firstMemo;
  {
    Ctx e;
    code4autoOpen(e.c, 0);
    CbTable* d = d4open(e.c, dbf.c_str());
    ASSERT_NE(d, nullptr) << code4errorCode(e.c, 0);
    CbFieldH* m = d4field(d, GetParam().field);
    ASSERT_NE(m, nullptr);
    count = d4recCountDo(d);
    ASSERT_EQ(d4top(d), 0);
    firstMemo.assign(f4memoStr(m), static_cast<size_t>(f4memoLen(m)));
    ASSERT_EQ(d4appendBlank(d), 0);
    ASSERT_EQ(f4memoAssignN(m, text.data(), static_cast<unsigned>(text.size())), 0);
    // Leaving the appended record writes it. The fixture needs at least two records of its own, or
    // this would land on the new one and overwrite its memo.
    ASSERT_EQ(d4goLow(d, 2, 1), 0);
    ASSERT_EQ(f4memoAssign(m, "rewritten"), 0);
    // The rewritten memo has not been written by any move, so the close has to do it.
    ASSERT_EQ(d4close(d), 0);
  }
  Ctx e;
  code4autoOpen(e.c, 0);
  CbTable* d = d4open(e.c, dbf.c_str());
  ASSERT_NE(d, nullptr);
  CbFieldH* m = d4field(d, GetParam().field);
  ASSERT_EQ(d4recCountDo(d), count + 1);
  ASSERT_EQ(d4top(d), 0);
  EXPECT_EQ(std::string(f4memoStr(m), static_cast<size_t>(f4memoLen(m))), firstMemo);
  ASSERT_EQ(d4goLow(d, 2, 1), 0);
  EXPECT_STREQ(f4memoStr(m), "rewritten");
  ASSERT_EQ(d4bottom(d), 0);
  EXPECT_EQ(std::string(f4memoStr(m), static_cast<size_t>(f4memoLen(m))), text);
  d4close(d);
  std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DbaseMemoWriteTest,
                         ::testing::Values(MemoKindCase{"codebase-written/CL_BIG.DBF", "codebase-written/CL_BIG.DBT", "NOTES"},
                                           MemoKindCase{"xbase-mit/dbase_8b.dbf", "xbase-mit/dbase_8b.dbt", "MEMO"},
                                           MemoKindCase{"xbase-mit/dbase_83.dbf", "xbase-mit/dbase_83.dbt", "DESC"}));

struct NumberCase {
  double value;
  int len, dec;
  const char* text;
};
class NumberFormatTest : public ::testing::TestWithParam<NumberCase> {};

// Numbers are written right-aligned with exactly the field's decimals,
// rounded as their decimal form reads, asterisks when they do not fit.
TEST_P(NumberFormatTest, WritesTheFieldText) {
  auto dir = cbtest::ScratchDir("numfmt");
  Ctx e;
  CbFieldInfo fields[] = {F("N", 'N', GetParam().len, GetParam().dec), CbFieldInfo{}};
  CbTable* d = d4create(e.c, (dir / "N.DBF").string().c_str(), fields, nullptr);
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d4appendStart(d, 0), 0);
  // The text is formatted on assignment, so it can be read from the buffer without appending the
  // record.
  f4assignDouble(d4field(d, "N"), GetParam().value);
  EXPECT_EQ(std::string(f4str(d4field(d, "N"))), GetParam().text) << GetParam().value;
  d4close(d);
  std::filesystem::remove_all(dir);
}

// 2.675 is stored as a double slightly below that value, yet must give 2.68. The tie 0.125 goes up
// to 0.13, -0.004 loses its minus sign, and 99.995 becomes 100.00, six characters in a width of
// five, hence asterisks.
INSTANTIATE_TEST_SUITE_P(
    Numbers, NumberFormatTest,
    ::testing::Values(NumberCase{2.675, 8, 2, "    2.68"}, NumberCase{-2.675, 8, 2, "   -2.68"},
                      NumberCase{0.125, 6, 2, "  0.13"}, NumberCase{-0.004, 6, 2, "  0.00"},
                      NumberCase{999999999.99, 12, 2, "999999999.99"}, NumberCase{-99999999.99, 12, 2, "-99999999.99"},
                      NumberCase{99.995, 5, 2, "*****"}, NumberCase{123456, 6, 0, "123456"},
                      NumberCase{1234567, 6, 0, "******"}, NumberCase{0.5, 3, 0, "  1"},
                      NumberCase{1e20, 12, 2, "************"}));

// Two handles rewriting memos of different records in turns never hand out
// the same memo block twice.
TEST_F(TableWriteTest, TwoSharedWritersNeverShareAMemoBlock) {
  {
    Ctx e;
    CbTable* d = Create(e);
    for (int i = 0; i < 20; ++i) AddRow(d, std::to_string(i).c_str(), i, "20000101", "m");
    d4close(d);
  }
  Ctx a, b;
  CbTable* da = d4open(a.c, path.c_str());
  CbTable* db = d4open(b.c, path.c_str());
  ASSERT_NE(da, nullptr);
  ASSERT_NE(db, nullptr);
  for (int round = 0; round < 3; ++round)
    for (long r = 1; r <= 20; ++r) {
      // Odd records go through one handle and even ones through the other, so the two alternate at
      // every step.
      CbTable* d = r % 2 ? da : db;
      ASSERT_EQ(d4goLow(d, r, 1), 0);
      // Each record has its own length and letter, 601 times 'b' for record 1 up to 620 times 'u'
      // for record 20, so a block given out twice shows as wrong text.
      std::string text(600 + static_cast<size_t>(r), static_cast<char>('a' + r));
      f4memoAssign(d4field(d, "NOTES"), text.c_str());
      ASSERT_EQ(d4writeLow(d, r, 1, 1), 0);
    }
  d4close(da);
  d4close(db);
  Ctx e;
  CbTable* d = d4open(e.c, path.c_str());
  for (long r = 1; r <= 20; ++r) {
    ASSERT_EQ(d4goLow(d, r, 0), 0);
    EXPECT_EQ(std::string(f4memoStr(d4field(d, "NOTES"))), std::string(600 + static_cast<size_t>(r), static_cast<char>('a' + r)))
        << r;
  }
  d4close(d);
}

// A blank date counts as 0 and an invalid one as -1; only positive numbers are turned back into
// text.
struct DateCase {
  const char* text;
  long julian;
};
class DateTest : public ::testing::TestWithParam<DateCase> {};
TEST_P(DateTest, JulianDayNumbersBothWays) {
  EXPECT_EQ(date4long(GetParam().text), GetParam().julian) << GetParam().text;
  if (GetParam().julian > 0) {
    // Eight digits and a terminating zero, which the initializer supplies.
    char out[9] = {};
    date4assignLow(out, GetParam().julian, 0);
    EXPECT_STREQ(out, GetParam().text);
  }
}
// 20230229 is invalid because 2023 is no leap year, while 20240229 exists. 18991230 and 19000101
// lie two days apart, 2415019 and 2415021.
INSTANTIATE_TEST_SUITE_P(Dates, DateTest,
                         ::testing::Values(DateCase{"20000101", 2451545}, DateCase{"18991230", 2415019},
                                           DateCase{"20240229", 2460370}, DateCase{"        ", 0},
                                           DateCase{"20230229", -1}, DateCase{"2023AB01", -1},
                                           DateCase{"19000101", 2415021}));

}  // namespace
