// Reading tables written by other xBase programs: every record, field and memo
// as their own dumps list them.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/cb/CbCodes.h"
#include "platform/cb/Dbf.h"
#include "platform/cb/Engine.h"
#include "tests/platform/cb/CbTestUtil.h"

using cbtest::DataDir;
using cbtest::ReadDump;
using cbtest::Unescape;

namespace {

// Opens tables written by other programs and compares them with text listings kept beside them.
// ReadSummary turns such a listing into the expected record count and columns, while the dump
// tests compare whole records and memo bytes. An Engine object owns the context for one scope, and
// a test that runs through closes its tables first. The null test reads a value from a copy,
// closes everything, patches one flag byte on disk and opens the copy again. The last tests use no
// table and hand text straight to CbParseNumber.
struct Summary {
  long records = -1;
  std::vector<std::string> names;
  std::vector<std::string> types;
  std::vector<int> lens;
};

// Field lines count only after the row of dashes, which is itself skipped. Blank or short lines
// fail the three-part read and are passed over, and anything after the length is ignored. If the
// file is missing, records stays -1 and the caller's ASSERT_GE stops the test.
Summary ReadSummary(const std::string& path) {
  Summary s;
  std::ifstream in(path);
  std::string line;
  bool fields = false;
  while (std::getline(in, line)) {
    if (line.rfind("Records:", 0) == 0) s.records = std::stol(line.substr(8));
    if (line.rfind("------", 0) == 0) { fields = true; continue; }
    if (fields) {
      std::istringstream ls(line);
      std::string name, type;
      int len = 0;
      if (ls >> name >> type >> len) {
        s.names.push_back(name);
        s.types.push_back(type);
        s.lens.push_back(len);
      }
    }
  }
  return s;
}

// The destructor also runs when an ASSERT returns early, so a failed test still releases its
// context.
struct Engine {
  CbContext* c = code4initP();
  ~Engine() { code4initUndo(c); }
};

class ForeignTableTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ForeignTableTest, ReadsEveryRecordAndMemoTheSummaryLists) {
  std::string base = DataDir() + "/xbase-mit/" + GetParam();
  Summary sum = ReadSummary(base + "_summary.txt");
  ASSERT_GE(sum.records, 0);
  Engine e;
  code4readOnly(e.c, 1);
  code4autoOpen(e.c, 0);  // their .CDX files are not part of the fixtures
  CbTable* d = d4open(e.c, (base + ".dbf").c_str());
  ASSERT_NE(d, nullptr) << code4errorCode(e.c, 0);
  EXPECT_EQ(d4recCountDo(d), sum.records);
  std::vector<std::string> names;
  // A summary may list the hidden _NullFlags column, but the engine does not count it among its
  // fields. Without this filter the field counts would differ for such a table.
  for (size_t i = 0; i < sum.names.size(); ++i)
    if (sum.names[i] != "_NullFlags") names.push_back(sum.names[i]);
  // This has to be an ASSERT: the loop below indexes the summary's vectors with j - 1, and a
  // larger field count would read past their end. Only names is filtered, so types and lens line
  // up with it as long as _NullFlags comes after the real columns.
  ASSERT_EQ(d4numFields(d), static_cast<int>(names.size()));
  for (int j = 1; j <= d4numFields(d); ++j) {
    CbFieldH* f = d4fieldJ(d, j);
    EXPECT_EQ(std::string(f4name(f)), names[j - 1]);
    EXPECT_EQ(static_cast<char>(f4type(f)), sum.types[j - 1][0]) << names[j - 1];
    EXPECT_EQ(static_cast<int>(f4len(f)), sum.lens[j - 1]) << names[j - 1];
  }
  long seen = 0;
  for (int rc = d4top(d); rc == 0; rc = d4skip(d, 1)) {
    ++seen;
    EXPECT_EQ(d4recNoLow(d), seen);
    for (int j = 1; j <= d4numFields(d); ++j) {
      CbFieldH* f = d4fieldJ(d, j);
      char t = static_cast<char>(f4type(f));
      if (t == 'M' || t == 'G')
        EXPECT_GE(f4memoLen(f), 0) << "record " << seen << " field " << f4name(f);
    }
  }
  EXPECT_EQ(seen, sum.records);
  EXPECT_TRUE(d4eof(d));
  EXPECT_EQ(d4close(d), 0);
}

INSTANTIATE_TEST_SUITE_P(XbaseMit, ForeignTableTest,
                         ::testing::Values("dbase_02", "dbase_03", "dbase_03_cyrillic", "dbase_30",
                                           "dbase_31", "dbase_32", "dbase_83", "dbase_8b", "dbase_f5",
                                           "cp1251"));

TEST(ForeignTable, VisualFoxProTablesBesideTheirDatabaseOpen) {
  Engine e;
  code4readOnly(e.c, 1);
  code4autoOpen(e.c, 0);
  for (const char* name : {"calls.dbf", "contacts.dbf", "setup.dbf", "types.dbf"}) {
    CbTable* d = d4open(e.c, (DataDir() + "/xbase-mit/foxprodb/" + name).c_str());
    ASSERT_NE(d, nullptr) << name;
    for (int rc = d4top(d); rc == 0; rc = d4skip(d, 1))
      for (int j = 1; j <= d4numFields(d); ++j)
        if (f4type(d4fieldJ(d, j)) == 'M') EXPECT_GE(f4memoLen(d4fieldJ(d, j)), 0) << name;
    d4close(d);
  }
}

TEST(ForeignTable, MissingMemoFileRefusesTheOpen) {
  Engine e;
  code4readOnly(e.c, 1);
  CbTable* d = d4open(e.c, (DataDir() + "/xbase-mit/dbase_83_missing_memo.dbf").c_str());
  EXPECT_EQ(d, nullptr);
  EXPECT_EQ(code4errorCode(e.c, 0), cbErrOpen);
}

TEST(ForeignTable, VisualFoxProBinaryFieldsDecode) {
  // dbase_31: PRODUCTID I, UNITPRICE Y(8,4); the first product of the sample
  // is 1 at 18.00.
  Engine e;
  code4readOnly(e.c, 1);
  code4autoOpen(e.c, 0);
  CbTable* d = d4open(e.c, (DataDir() + "/xbase-mit/dbase_31.dbf").c_str());
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d4top(d), 0);
  EXPECT_EQ(f4long(d4field(d, "PRODUCTID")), 1);
  double price = 0;
  f4double2(d4field(d, "UNITPRICE"), &price);
  // A Y field holds an integer scaled by 10,000, so 18.00 is stored as 180000 and has to be
  // divided on reading.
  EXPECT_DOUBLE_EQ(price, 18.0);
  EXPECT_EQ(f4null(d4field(d, "PRODUCTID")), 0);
  d4close(d);
}

// dbase_31 was written by Visual FoxPro with seven nullable fields and a
// one-byte _NullFlags at record offset 94: the bits count nullable fields only
// (SUPPLIERID 0, CATEGORYID 1, QUANTITYPE 2, UNITPRICE 3, UNITSINSTO 4,
// UNITSONORD 5, REORDERLEV 6). Flags set by hand in a copy make those fields
// null; NVL then gives its alternative and the other fields keep their values.
struct NvlCase {
  long record;
  uint8_t flags;
  const char* expr;
  double alternative;  // what NVL must give when the field is null
  bool null;
};
void PrintTo(const NvlCase& c, std::ostream* os) { *os << c.record << " " << int(c.flags) << " " << c.expr; }

class VfpNullTest : public ::testing::TestWithParam<NvlCase> {};

TEST_P(VfpNullTest, NvlReadsTheNullFlags) {
  const auto& c = GetParam();
  auto dir = cbtest::ScratchDir("vfpnull");
  std::string path = cbtest::CopyFixture("xbase-mit/dbase_31.dbf", dir);
  // The name starts after the four characters of "NVL(" and ends before the comma. In
  // NVL(REORDERLEV,-1) the comma is at 14, so 14 - 4 = 10 characters are taken.
  std::string field = std::string(c.expr).substr(4, std::string(c.expr).find(',') - 4);
  double stored = 0;
  {
    // This scope ends the first context before the file is patched, so no open handle or buffered
    // record stands between the patch and the second open.
    Engine e;
    code4autoOpen(e.c, 0);
    CbTable* d = d4open(e.c, path.c_str());
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d4goLow(d, c.record, 0), 0);
    f4double2(d4field(d, field.c_str()), &stored);
    d4close(d);
  }
  {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    unsigned char h[12];
    f.read(reinterpret_cast<char*>(h), 12);
    // Bytes 8 and 9 give the header length and bytes 10 and 11 the record width, low byte first.
    // For record 2 the flag byte is at header + 1 * width + 94. The seek is also what lets the
    // stream change from reading to writing.
    long header = h[8] | (h[9] << 8), width = h[10] | (h[11] << 8);
    f.seekp(header + (c.record - 1) * width + 94);
    f.put(static_cast<char>(c.flags));
  }
  Engine e;
  code4autoOpen(e.c, 0);
  code4readOnly(e.c, 1);
  CbTable* d = d4open(e.c, path.c_str());
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d4goLow(d, c.record, 0), 0);
  EXPECT_EQ(f4null(d4field(d, field.c_str())), c.null ? 1 : 0);
  CbExprH* x = expr4parseLow(d, c.expr, nullptr);
  ASSERT_NE(x, nullptr) << c.expr;
  double v = -99;
  ASSERT_EQ(expr4double2(x, &v), 0);
  EXPECT_DOUBLE_EQ(v, c.null ? c.alternative : stored) << c.expr;
  expr4freeCB(x);
  d4close(d);
  std::filesystem::remove_all(dir);
}

// Cases come in pairs: one sets the field's own bit, the other leaves it clear. 0x40 is bit 6, so
// REORDERLEV is null while UNITSONORD at bit 5 keeps its value; 0x08 is bit 3 and makes UNITPRICE
// null, but 0x04 is bit 2 and does not.
INSTANTIATE_TEST_SUITE_P(
    ForeignTable, VfpNullTest,
    ::testing::Values(NvlCase{1, 0x40, "NVL(REORDERLEV,-1)", -1, true},
                      NvlCase{1, 0x40, "NVL(UNITSONORD,-1)", -1, false},
                      NvlCase{1, 0x01, "NVL(SUPPLIERID,-5)", -5, true},
                      NvlCase{1, 0x01, "NVL(CATEGORYID,-5)", -5, false},
                      NvlCase{2, 0x08, "NVL(UNITPRICE,0.5)", 0.5, true},
                      NvlCase{2, 0x04, "NVL(UNITPRICE,0.5)", 0.5, false},
                      NvlCase{3, 0x7F, "NVL(UNITSINSTO,7)", 7, true},
                      NvlCase{3, 0x00, "NVL(UNITSINSTO,7)", 7, false}),
    [](const auto& i) { return "case" + std::to_string(i.index); });

// Tables written by the engine the older product used, against that
// engine's own dumps.
struct DumpCase {
  const char* table;
  const char* memoExt;
};

class EngineDumpTest : public ::testing::TestWithParam<DumpCase> {};

TEST_P(EngineDumpTest, EveryRecordAndMemoAsDumped) {
  std::string base = DataDir() + "/codebase-written/" + GetParam().table;
  auto records = ReadDump(base + "_records.txt");
  auto memos = ReadDump(base + "_memos.txt");
  ASSERT_FALSE(records.empty());
  Engine e;
  code4readOnly(e.c, 1);
  code4autoOpen(e.c, 0);
  CbTable* d = d4open(e.c, (base + ".DBF").c_str());
  ASSERT_NE(d, nullptr) << code4errorCode(e.c, 0);
  ASSERT_EQ(d4recCountDo(d), static_cast<long>(records.size()));
  int nf = d4numFields(d);
  std::map<long, std::string> memoBytes;
  for (auto& m : memos) memoBytes[std::stol(m[0])] = Unescape(m[3]);
  for (const auto& row : records) {
    long rec = std::stol(row[0]);
    ASSERT_EQ(d4goLow(d, rec, 0), 0);
    EXPECT_EQ(d4deleted(d), row[1] == "1" ? 1 : 0) << rec;
    // A row holds the record number, the deletion flag and then the fields, hence nf + 2 columns
    // and field j at row[j + 1].
    ASSERT_EQ(static_cast<int>(row.size()), nf + 2);
    for (int j = 1; j <= nf; ++j) {
      CbFieldH* f = d4fieldJ(d, j);
      if (f4type(f) == 'M') {
        long len = f4memoLen(f);
        ASSERT_EQ(len, std::stol(row[j + 1])) << "record " << rec;
        auto it = memoBytes.find(rec);
        if (len > 0) {
          ASSERT_NE(it, memoBytes.end());
          // The length is passed so that zero bytes inside a memo are compared too.
          EXPECT_EQ(std::string(f4memoStr(f), static_cast<size_t>(len)), it->second) << rec;
        }
      } else {
        EXPECT_EQ(std::string(f4str(f)), Unescape(row[j + 1])) << "record " << rec << " " << f4name(f);
      }
    }
  }
  d4close(d);
}

// Every number the older engine wrote, read and written again by us, comes
// out byte for byte the same.
TEST_P(EngineDumpTest, NumbersWeWriteMatchTheOlderEngines) {
  std::string base = DataDir() + "/codebase-written/" + GetParam().table;
  auto records = ReadDump(base + "_records.txt");
  CbField imp{"IMPORT", 'N', 12, 2, 1, 0, -1, -1};
  CbField qty{"QUANT", 'N', 6, 0, 1, 0, -1, -1};
  // One leading byte and 12 for the wider field. Both fields sit at offset 1, so they take turns
  // in the same buffer.
  std::vector<uint8_t> rec(13);
  int checked = 0;
  for (const auto& row : records) {
    for (auto [f, col] : {std::pair<CbField*, size_t>{&imp, 4}, {&qty, 5}}) {
      std::string text = Unescape(row[col]);
      // Blank text holds no value and asterisks stand for a number that did not fit, so neither
      // can be read and written back.
      if (text.find_first_not_of(' ') == std::string::npos || text.find('*') != std::string::npos) continue;
      CbFormatNumber(*f, rec.data(), CbParseNumber(text.data(), text.size()));
      EXPECT_EQ(std::string(reinterpret_cast<char*>(rec.data()) + 1, f->len), text);
      ++checked;
    }
  }
  // Guards against a pass in which every value was skipped.
  EXPECT_GT(checked, 0);
}

INSTANTIATE_TEST_SUITE_P(CodebaseWritten, EngineDumpTest,
                         ::testing::Values(DumpCase{"CB_SMALL", "FPT"}, DumpCase{"CB_EDIT", "FPT"},
                                           DumpCase{"CL_BIG", "DBT"}));

}  // namespace

// Numeric fields as other programs leave them: a decimal comma, zero bytes
// after or instead of the digits, blanks.
TEST(NumericFieldText, ReadsWhatTheFieldHolds) {
  // The explicit length 5 keeps the zero bytes in the strings, which would otherwise end there. In
  // 12\0,5 the zero byte stops the reading at 12. A comma is a decimal point, not a thousands
  // mark: 1,000.5 is 1.000 up to the second point, so it reads as 1.
  const struct {
    std::string text;
    double value;
  } cases[] = {
      {"      12.50", 12.5},  {"      12,50", 12.5},  {"      -3,25", -3.25}, {",5", 0.5},
      {std::string("12\0,5", 5), 12}, {std::string("\0\0  7", 5), 0}, {"           ", 0},
      {"1 2", 1},            {"  0000000.01", 0.01}, {"    1,000.5", 1},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(CbParseNumber(c.text.data(), c.text.size()), c.value) << '"' << c.text << '"';
}

// Every form a number field may hold reads as the nearest double to its
// digits, bit for bit (the compiler's own reading of the same digits), the
// usual right-aligned form and every other alike: signs, leading zeros,
// zeros after the point, 15 and 16 significant digits, an exponent, trailing
// blanks, a point alone.
TEST(NumericFieldText, ReadsTheNearestDoubleInEveryForm) {
  // 9007199254740993 is 2^53 + 1 and has no double of its own; the expected literal rounds to
  // 9007199254740992. A second point ends the number, so 1.2.3 is 1.2, and a lone minus gives
  // plain zero although -0.00 keeps its sign.
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"   -1234.56", -1234.56},
      {"21474836.47", 21474836.47},
      {"      -0.00", -0.0},
      {"  000123.450", 123.45},
      {"0.000000001", 0.000000001},
      {"     -0.075", -0.075},
      {"123456789012.345", 123456789012.345},
      {"1234567890123.456", 1234567890123.456},
      {"9007199254740993", 9007199254740993.0},
      {"  +5.25", 5.25},
      {"1.5e3", 1500.0},
      {"     5.", 5.0},
      {"     -.5", -0.5},
      {"   12.5   ", 12.5},
      {"      .", 0.0},
      {"      -", 0.0},
      {"1.2.3", 1.2},
  };
  for (const auto& c : cases) {
    const std::string text = c.text;
    const double got = CbParseNumber(text.data(), text.size());
    // Comparing bytes tells -0.0 from 0.0, which == treats as equal, and allows no rounding slack.
    EXPECT_EQ(std::memcmp(&got, &c.value, sizeof got), 0) << '"' << text << "\" read as " << got;
  }
}
