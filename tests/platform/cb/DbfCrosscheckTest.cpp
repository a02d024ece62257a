// Other xBase readers and writers judge our tables: python3-dbf writes tables
// that we read; Perl's XBase reads tables and memos that we wrote.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/cb/CbCodes.h"
#include "platform/cb/Engine.h"
#include "tests/ClassicNumbers.h"
#include "tests/RunCommand.h"
#include "tests/platform/cb/CbTestUtil.h"
#include "tests/platform/sql/TestServers.h"

namespace {

// Trades tables with python3-dbf and Perl's XBase and compares values, nulls, deletion flags and
// memo bytes. Have runs a probe command with its output discarded and takes exit status 0 to mean
// that the tool is there. Where Python writes, a generated script fills a scratch directory and
// the engine opens the result read-only. Where the engine writes, it closes the table and its
// context before the other program starts, and that program's printed output is checked. Removing
// the scratch directory is the last step, so a failed ASSERT leaves the files behind.
bool Have(const std::string& probe) {
  int st = 0;
  RunCmd(probe + " >/dev/null 2>&1", &st);
  return st == 0;
}

// Nulls in a Visual FoxPro table written by python3-dbf: NVL gives the
// alternative exactly where python3-dbf stored a null. The nullable fields come
// first, where python3-dbf's flag bits and Visual FoxPro's agree.
TEST(PythonWrittenNulls, NvlSeesTheNullsPythonDbfWrote) {
  if (!Have("/usr/bin/python3 -c 'import dbf'")) SKIP_OR_FAIL_MISSING("python3-dbf missing");
  auto dir = cbtest::ScratchDir("py_nulls");
  std::string script = (dir / "w.py").string();
  // The stream is a temporary, so the script is flushed and closed at the end of this statement,
  // before the interpreter runs it. Row 2 has a null in all three nullable fields, row 3 only in
  // the amount, row 4 in the name and the date.
  std::ofstream(script) << "import dbf, datetime, sys\n"
                           "tb = dbf.Table(sys.argv[1], 'NOM C(10) NULL; IMPORT N(8,2) NULL; DATA D NULL;"
                           " CIUTAT C(8)', dbf_type='vfp', codepage='cp1252')\n"
                           "tb.open(dbf.READ_WRITE)\n"
                           "N = dbf.Null\n"
                           "tb.append(('Anna', 1.5, datetime.date(2024,2,29), 'Vic'))\n"
                           "tb.append((N, N, N, 'Reus'))\n"
                           "tb.append(('Pere', N, datetime.date(1999,1,2), 'Olot'))\n"
                           "tb.append((N, 7, N, 'Tona'))\n"
                           "tb.close()\n";
  std::string table = (dir / "NULS").string();
  int st = 0;
  RunCmd("/usr/bin/python3 " + script + " " + table, &st);
  ASSERT_EQ(st, 0);
  CbContext* c = code4initP();
  code4readOnly(c, 1);
  code4autoOpen(c, 0);
  CbTable* d = d4open(c, (table + ".dbf").c_str());
  ASSERT_NE(d, nullptr) << code4errorCode(c, 0);
  // One string covers all four fields at fixed widths: 10 for NOM, 6 from STR, 8 from DTOS and 8
  // for CIUTAT, 32 characters in all. A null NOM must still fill 10 columns, so the '-' is
  // followed by nine blanks; a width taken from the alternative would shift the rest.
  CbExprH* x = expr4parseLow(d, "NVL(NOM,'-')+STR(NVL(IMPORT,-1),6,1)+DTOS(NVL(DATA,CTOD('12/31/2099')))+CIUTAT",
                             nullptr);
  ASSERT_NE(x, nullptr);
  const char* want[] = {"Anna         1.520240229Vic     ", "-           -1.020991231Reus    ",
                        "Pere        -1.019990102Olot    ", "-            7.020991231Tona    "};
  ASSERT_EQ(d4recCountDo(d), 4);
  for (long r = 1; r <= 4; ++r) {
    ASSERT_EQ(d4goLow(d, r, 0), 0);
    EXPECT_EQ(std::string(expr4str(x)), want[r - 1]) << "record " << r;
  }
  expr4freeCB(x);
  d4close(d);
  code4initUndo(c);
  std::filesystem::remove_all(dir);
}

class PythonWrittenTest : public ::testing::TestWithParam<const char*> {};

TEST_P(PythonWrittenTest, OurEngineReadsWhatPythonDbfWrote) {
  if (!Have("/usr/bin/python3 -c 'import dbf'")) SKIP_OR_FAIL_MISSING("python3-dbf missing");
  auto dir = cbtest::ScratchDir(std::string("py_") + GetParam());
  std::string script = (dir / "w.py").string();
  // The doubled backslashes leave \r\n for Python to interpret inside its own string literal.
  // Python counts records from 0, so tb[1] is B2, the second record, and it is only marked as
  // deleted.
  std::ofstream(script) << "import dbf, datetime, sys\n"
                           "tb = dbf.Table(sys.argv[1], 'CODI C(10); IMPORT N(12,2); DATA D; ACTIU L; NOTES M',"
                           " dbf_type=sys.argv[2], codepage='cp850')\n"
                           "tb.open(dbf.READ_WRITE)\n"
                           "tb.append(('A1', -12.5, datetime.date(2024,2,29), True, 'memo one\\r\\nline'))\n"
                           "tb.append(('B2', 0, None, False, ''))\n"
                           "tb.append(('C3', 999.99, datetime.date(1999,12,31), False, 'x'*2000))\n"
                           "dbf.delete(tb[1])\n"
                           "tb.close()\n";
  std::string table = (dir / "PY").string();
  int st = 0;
  RunCmd("/usr/bin/python3 " + script + " " + table + " " + GetParam(), &st);
  ASSERT_EQ(st, 0);
  CbContext* c = code4initP();
  code4readOnly(c, 1);
  code4autoOpen(c, 0);
  CbTable* d = d4open(c, (table + ".dbf").c_str());
  ASSERT_NE(d, nullptr) << code4errorCode(c, 0);
  ASSERT_EQ(d4recCountDo(d), 3);
  ASSERT_EQ(d4top(d), 0);
  EXPECT_EQ(std::string(f4str(d4field(d, "CODI"))), "A1        ");
  double v = 0;
  f4double2(d4field(d, "IMPORT"), &v);
  EXPECT_DOUBLE_EQ(v, -12.5);
  EXPECT_EQ(std::string(f4str(d4field(d, "DATA"))), "20240229");
  EXPECT_EQ(f4true(d4field(d, "ACTIU")), 1);
  EXPECT_EQ(std::string(f4memoStr(d4field(d, "NOTES"))), "memo one\r\nline");
  // Skipping still stops at a deleted record, so B2 is found here with its flag set and with an
  // empty memo of length 0.
  ASSERT_EQ(d4skip(d, 1), 0);
  EXPECT_EQ(d4deleted(d), 1);
  EXPECT_EQ(f4memoLen(d4field(d, "NOTES")), 0);
  ASSERT_EQ(d4skip(d, 1), 0);
  EXPECT_EQ(std::string(f4memoStr(d4field(d, "NOTES"))), std::string(2000, 'x'));
  EXPECT_EQ(d4skip(d, 1), cbR4Eof);
  d4close(d);
  code4initUndo(c);
  std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PythonWrittenTest, ::testing::Values("db3", "fp", "vfp"));

TEST(PythonCrosscheck, PythonDbfReadsOurVisualFoxProTable) {
  if (!Have("/usr/bin/python3 -c 'import dbf'")) SKIP_OR_FAIL_MISSING("python3-dbf missing");
  auto dir = cbtest::ScratchDir("pyvfp");
  std::string path = (dir / "VFP.DBF").string();
  CbContext* c = code4initP();
  // The nullable fields come first: python-dbf numbers null bits by field
  // position, Visual FoxPro by nullable field, and the two agree only then.
  char n1[] = "N", n2[] = "B", n3[] = "Y", n4[] = "M", n5[] = "C";
  // The fifth value marks N and C as nullable, and the empty entry ends the list. The array order
  // fixes the column order that Python prints: N, C, B, Y, M.
  CbFieldInfo fields[] = {{n1, 'I', 4, 0, 1}, {n5, 'C', 3, 0, 1}, {n2, 'B', 8, 2, 0},
                          {n3, 'Y', 8, 4, 0}, {n4, 'M', 4, 0, 0}, {}};
  CbTable* d = d4create(c, path.c_str(), fields, nullptr);
  ASSERT_NE(d, nullptr);
  d4appendStart(d, 0);
  f4assignNull(d4field(d, "N"));
  f4assignDouble(d4field(d, "B"), -2.5);
  f4assignDouble(d4field(d, "Y"), 12.5);
  f4memoAssign(d4field(d, "M"), "vfp memo");
  f4assign(d4field(d, "C"), "abc");
  ASSERT_EQ(d4append(d), 0);
  // B, Y and M are left unassigned in the second record, so it also shows what a fresh record
  // holds: 0.0, 0.0000 and an empty memo, not nulls.
  d4appendStart(d, 0);
  f4assignLong(d4field(d, "N"), 42);
  f4assignNull(d4field(d, "C"));
  ASSERT_EQ(d4append(d), 0);
  d4close(d);
  code4initUndo(c);
  int st = 0;
  // The \n here are real line breaks inside the shell's double quotes, because Python does not
  // accept a for loop after semicolons on the same line.
  std::string out = RunCmd("/usr/bin/python3 -c \"import dbf,sys\nt=dbf.Table(sys.argv[1]); t.open()\n"
                               "for r in t: print(list(r))\" " + path, &st);
  ASSERT_EQ(st, 0) << out;
  EXPECT_EQ(out, "[<null>, 'abc', -2.5, Decimal('12.5000'), 'vfp memo']\n"
                 "[42, <null>, 0.0, Decimal('0.0000'), '']\n");
  std::filesystem::remove_all(dir);
}

TEST(PerlCrosscheck, PerlXBaseReadsTheRecordsAndMemosWeWrote) {
  if (!Have("perl -MXBase -e 1")) SKIP_OR_FAIL_MISSING("libdbd-xbase-perl missing");
  auto dir = cbtest::ScratchDir("perl");
  std::string path = (dir / "OURS.DBF").string();
  CbContext* c = code4initP();
  char n1[] = "CODI", n2[] = "IMPORT", n3[] = "DATA", n4[] = "ACTIU", n5[] = "NOTES";
  CbFieldInfo fields[] = {{n1, 'C', 10, 0, 0}, {n2, 'N', 12, 2, 0}, {n3, 'D', 8, 0, 0},
                          {n4, 'L', 1, 0, 0},  {n5, 'M', 10, 0, 0}, {}};
  CbTable* d = d4create(c, path.c_str(), fields, nullptr);
  ASSERT_NE(d, nullptr);
  // With 512-byte blocks and an 8-byte header before each memo, 504 bytes fill one block exactly
  // (504 + 8 = 512) and 503 leave one byte free. The 1503-byte memo runs over several blocks, and
  // its different ending shows whether the tail is lost.
  std::string memos[] = {"first memo\r\nsecond line", "", std::string(1500, 'q') + "end",
                         std::string(503, 'b'), std::string(504, 'c')};
  for (int i = 0; i < 5; ++i) {
    d4appendStart(d, 0);
    f4assign(d4field(d, "CODI"), ("K" + std::to_string(i)).c_str());
    f4assignDouble(d4field(d, "IMPORT"), i * 1.25 - 2);
    f4assign(d4field(d, "DATA"), "20261214");
    f4assign(d4field(d, "ACTIU"), i % 2 ? "T" : "F");
    f4memoAssignN(d4field(d, "NOTES"), memos[i].data(), static_cast<unsigned>(memos[i].size()));
    ASSERT_EQ(d4append(d), 0);
  }
  // A memo rewritten longer moves to new blocks; the record points there.
  ASSERT_EQ(d4goLow(d, 1, 1), 0);
  // The expected text changes together with the stored one, because the loop below compares every
  // record with this array; record 1 is index 0.
  memos[0] = std::string(3000, 'z');
  f4memoAssign(d4field(d, "NOTES"), memos[0].c_str());
  d4delete(d);
  ASSERT_EQ(d4close(d), 0);
  code4initUndo(c);

  std::string script = (dir / "r.pl").string();
  // get_record returns the deletion flag ahead of the fields, which puts the memo at index 5. The
  // memo is printed as its length and as hex digits, because its own line breaks would otherwise
  // split the output line.
  std::ofstream(script) << "use XBase; my $t = XBase->new(shift) or die XBase->errstr;\n"
                           "for my $i (0 .. $t->last_record) { my @r = $t->get_record($i);\n"
                           "  my $m = defined $r[5] ? $r[5] : '';\n"
                           "  print join(\"\\t\", $r[0], $r[1], $r[2], $r[3], $r[4], length($m), unpack('H*', $m)), \"\\n\"; }\n";
  int st = 0;
  std::string out = RunCmd("perl " + script + " " + path, &st);
  ASSERT_EQ(st, 0) << out;
  std::istringstream lines(out);
  std::string line;
  int i = 0;
  for (; std::getline(lines, line); ++i) {
    ASSERT_LT(i, 5);
    std::vector<std::string> cols;
    std::istringstream ls(line);
    std::string col;
    while (std::getline(ls, col, '\t')) cols.push_back(col);
    // An empty memo leaves the line ending in a tab, and getline gives no column after a final
    // delimiter. Record K1 therefore yields six columns, and the missing empty one is added.
    if (cols.size() == 6) cols.push_back("");
    ASSERT_EQ(cols.size(), 7u) << line;
    EXPECT_EQ(cols[0], i == 0 ? "1" : "0");
    EXPECT_EQ(cols[1], "K" + std::to_string(i));
    EXPECT_DOUBLE_EQ(TestNumber(cols[2]), i * 1.25 - 2);
    EXPECT_EQ(cols[3], "20261214");
    EXPECT_EQ(cols[4], i % 2 ? "1" : "0");
    EXPECT_EQ(std::stoul(cols[5]), memos[i].size()) << i;
    std::string hex;
    for (unsigned char ch : memos[i]) {
      char b[3];
      std::snprintf(b, sizeof b, "%02x", ch);
      hex += b;
    }
    EXPECT_EQ(cols[6], hex) << i;
  }
  // The ASSERT in the loop only stops a sixth line; this catches output that ends early.
  EXPECT_EQ(i, 5);
  std::filesystem::remove_all(dir);
}

}  // namespace
