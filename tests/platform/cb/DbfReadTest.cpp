// Reading tables written by other xBase programs: every record, field and memo
// as their own dumps list them.
#include <gtest/gtest.h>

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

struct Summary {
  long records = -1;
  std::vector<std::string> names;
  std::vector<std::string> types;
  std::vector<int> lens;
};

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
  for (size_t i = 0; i < sum.names.size(); ++i)
    if (sum.names[i] != "_NullFlags") names.push_back(sum.names[i]);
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
  EXPECT_DOUBLE_EQ(price, 18.0);
  EXPECT_EQ(f4null(d4field(d, "PRODUCTID")), 0);
  d4close(d);
}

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
    ASSERT_EQ(static_cast<int>(row.size()), nf + 2);
    for (int j = 1; j <= nf; ++j) {
      CbFieldH* f = d4fieldJ(d, j);
      if (f4type(f) == 'M') {
        long len = f4memoLen(f);
        ASSERT_EQ(len, std::stol(row[j + 1])) << "record " << rec;
        auto it = memoBytes.find(rec);
        if (len > 0) {
          ASSERT_NE(it, memoBytes.end());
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
  std::vector<uint8_t> rec(13);
  int checked = 0;
  for (const auto& row : records) {
    for (auto [f, col] : {std::pair<CbField*, size_t>{&imp, 4}, {&qty, 5}}) {
      std::string text = Unescape(row[col]);
      if (text.find_first_not_of(' ') == std::string::npos || text.find('*') != std::string::npos) continue;
      CbFormatNumber(*f, rec.data(), CbParseNumber(text.data(), text.size()));
      EXPECT_EQ(std::string(reinterpret_cast<char*>(rec.data()) + 1, f->len), text);
      ++checked;
    }
  }
  EXPECT_GT(checked, 0);
}

INSTANTIATE_TEST_SUITE_P(CodebaseWritten, EngineDumpTest,
                         ::testing::Values(DumpCase{"CB_SMALL", "FPT"}, DumpCase{"CB_EDIT", "FPT"},
                                           DumpCase{"CL_BIG", "DBT"}));

}  // namespace
