// An append killed at each of its writes (memo, record, count, index), the
// way a power cut or a killed program stops it: the table still opens, in
// every mode, with every record it had; python3-dbf reads what we read; the
// records the append had written whole are taken in when the table is held
// alone, with their memos and their keys.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cb/CbCodes.h"
#include "platform/cb/Engine.h"
#include "tests/KillAtWrite.h"
#include "tests/RunCommand.h"
#include "tests/platform/cb/CbTestUtil.h"
#include "tests/platform/sql/TestServers.h"

namespace {

namespace fs = std::filesystem;

constexpr int kOld = 20;

std::string Code(int n) { return (n <= kOld ? "R" : "N") + std::to_string(100 + n); }
std::string Note(int n) { return std::string(150 + 37 * n, static_cast<char>('a' + n % 26)); }

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void Spill(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes; }

// What a reader sees: the codes in record order, each with its memo's length.
struct TSeen {
  int Status = 0;   // 0 when the table opened
  std::vector<std::string> Rows;
};

TSeen ReadWithEngine(const std::string& table, bool exclusive, bool index) {
  TSeen s;
  CbContext* c = code4initP();
  code4readOnly(c, exclusive ? 0 : 1);
  code4accessMode(c, exclusive ? 1 : 0);
  code4autoOpen(c, index ? 1 : 0);
  CbTable* d = d4open(c, table.c_str());
  if (!d) {
    s.Status = code4errorCode(c, 0);
    if (s.Status == 0) s.Status = -1;
    code4initUndo(c);
    return s;
  }
  for (int rc = d4top(d); rc == 0; rc = d4skip(d, 1)) {
    std::string code = f4str(d4field(d, "CODI"));
    code = code.substr(0, code.find(' '));
    s.Rows.push_back(code + " " + std::to_string(f4memoLen(d4field(d, "NOTA"))));
  }
  if (index) {
    // Every record found by its key, in key order.
    d4tagSelectP(d, d4tag(d, "TAG1"));
    for (const std::string& row : s.Rows) {
      const std::string code = row.substr(0, row.find(' '));
      if (d4seek(d, code.c_str()) != 0) s.Rows.push_back("unkeyed " + code);
    }
  }
  d4close(d);
  code4initUndo(c);
  return s;
}

TSeen ReadWithPython(const std::string& table) {
  TSeen s;
  const std::string script = "import dbf,sys\n"
                             "t=dbf.Table(sys.argv[1]); t.open(dbf.READ_ONLY)\n"
                             "for r in t: print(r.codi.strip(), len(r.nota or ''))\n";
  const std::string out = RunCmd("/usr/bin/python3 -c \"" + script + "\" " + table + " 2>&1", &s.Status);
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) s.Rows.push_back(line);
  return s;
}

// The production index made again, as the reindexing does.
int Reindex(const std::string& table) {
  CbContext* c = code4initP();
  code4accessMode(c, 1);
  code4autoOpen(c, 0);
  CbTable* d = d4open(c, table.c_str());
  int rc = d ? 0 : code4errorCode(c, 0);
  if (d) {
    char t1[] = "TAG1";
    CbTagInfo tags[] = {{t1, "CODI", nullptr, 0, 0}, {}};
    if (!i4create(d, nullptr, tags)) rc = code4errorCode(c, 0);
    d4close(d);
  }
  code4initUndo(c);
  return rc;
}

std::vector<std::string> Expected(int records) {
  std::vector<std::string> rows;
  for (int n = 1; n <= records; ++n) rows.push_back(Code(n) + " " + std::to_string(Note(n).size()));
  return rows;
}

struct TAppendCase {
  const char* Name;
  bool Exclusive;
  int Appends;
};

class AppendKilled : public ::testing::TestWithParam<TAppendCase> {};

TEST_P(AppendKilled, AtEveryWriteLeavesATableThatOpensAndTakesInWholeRecords) {
  if (std::system("/usr/bin/python3 -c 'import dbf' >/dev/null 2>&1") != 0) SKIP_OR_FAIL_MISSING("python3-dbf missing");
  const TAppendCase& p = GetParam();
  const fs::path dir = fs::canonical(cbtest::ScratchDir(std::string("appendkill_") + p.Name));
  const std::string table = (dir / "T.DBF").string();
  {
    CbContext* c = code4initP();
    char n1[] = "CODI", n2[] = "NOM", n3[] = "NOTA", t1[] = "TAG1";
    CbFieldInfo fields[] = {{n1, 'C', 6, 0, 0}, {n2, 'C', 20, 0, 0}, {n3, 'M', 10, 0, 0}, {}};
    CbTagInfo tags[] = {{t1, "CODI", nullptr, 0, 0}, {}};
    CbTable* d = d4create(c, table.c_str(), fields, tags);
    ASSERT_NE(d, nullptr) << code4errorCode(c, 0);
    for (int n = 1; n <= kOld; ++n) {
      ASSERT_EQ(d4appendStart(d, 0), 0);
      f4assign(d4field(d, "CODI"), Code(n).c_str());
      f4assign(d4field(d, "NOM"), ("Nom " + std::to_string(n)).c_str());
      f4memoAssign(d4field(d, "NOTA"), Note(n).c_str());
      ASSERT_EQ(d4append(d), 0);
    }
    d4close(d);
    code4initUndo(c);
  }
  const std::vector<std::string> files = {"T.DBF", "T.FPT", "T.CDX"};
  std::vector<std::string> pristine;
  for (const auto& f : files) pristine.push_back(Slurp(dir / f));
  auto restore = [&] {
    for (size_t i = 0; i < files.size(); ++i) Spill(dir / files[i], pristine[i]);
  };
  auto work = [&] {
    CbContext* c = code4initP();
    code4accessMode(c, p.Exclusive ? 1 : 0);
    CbTable* d = d4open(c, table.c_str());
    if (!d) _exit(3);
    for (int n = kOld + 1; n <= kOld + p.Appends; ++n) {
      d4appendStart(d, 0);
      f4assign(d4field(d, "CODI"), Code(n).c_str());
      f4assign(d4field(d, "NOM"), ("Nom " + std::to_string(n)).c_str());
      f4memoAssign(d4field(d, "NOTA"), Note(n).c_str());
      if (d4append(d) != 0) _exit(4);
    }
    d4close(d);
    code4initUndo(c);
  };

  const TKillAtWriteResult whole = RunKilledAtWrite(work, dir.string(), 0);
  ASSERT_TRUE(whole.Finished);
  ASSERT_GE(whole.Writes, 3 * p.Appends);
  EXPECT_EQ(ReadWithEngine(table, true, true).Rows, Expected(kOld + p.Appends));

  int adoptedSomewhere = 0, staleIndexes = 0;
  for (int k = 1; k <= whole.Writes; ++k) {
    SCOPED_TRACE("killed before write " + std::to_string(k) + " of " + std::to_string(whole.Writes));
    restore();
    const TKillAtWriteResult r = RunKilledAtWrite(work, dir.string(), k);
    ASSERT_TRUE(r.Killed);
    // Shared and read-only readers go by the count, as python3-dbf does.
    const TSeen python = ReadWithPython(table);
    ASSERT_EQ(python.Status, 0) << (python.Rows.empty() ? "" : python.Rows.back());
    const TSeen shared = ReadWithEngine(table, false, false);
    ASSERT_EQ(shared.Status, 0);
    EXPECT_EQ(shared.Rows, python.Rows);
    const int counted = static_cast<int>(python.Rows.size());
    ASSERT_GE(counted, kOld);
    ASSERT_LE(counted, kOld + p.Appends);
    EXPECT_EQ(python.Rows, Expected(counted));
    // Held alone, the table takes in every whole record past the count with
    // its memo, keys them, and writes the count that python3-dbf then reads.
    const TSeen alone = ReadWithEngine(table, true, false);
    ASSERT_EQ(alone.Status, 0);
    const int whole = static_cast<int>(alone.Rows.size());
    ASSERT_GE(whole, counted);
    EXPECT_EQ(alone.Rows, Expected(whole));
    if (whole > counted) ++adoptedSomewhere;
    EXPECT_EQ(ReadWithPython(table).Rows, alone.Rows);
    // Records taken in are keyed at once. Killed after the count, before or
    // amid the index's own writes, the index lacks the record: that is what
    // the reindexing after an abnormal end makes again, from the records.
    TSeen keyed = ReadWithEngine(table, true, true);
    if (whole > counted) EXPECT_EQ(keyed.Rows, Expected(whole));
    if (keyed.Status != 0 || keyed.Rows != Expected(whole)) {
      ++staleIndexes;
      ASSERT_EQ(Reindex(table), 0);
      keyed = ReadWithEngine(table, true, true);
    }
    ASSERT_EQ(keyed.Status, 0);
    EXPECT_EQ(keyed.Rows, Expected(whole));
  }
  std::printf("%s: %d kills, %d taken in past the count, %d left the index to reindex\n", p.Name, whole.Writes,
              adoptedSomewhere, staleIndexes);
  // Some kill fell between a record and its count.
  EXPECT_GT(adoptedSomewhere, 0);
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Engine, AppendKilled,
                         ::testing::Values(TAppendCase{"Shared", false, 1}, TAppendCase{"Exclusive", true, 3}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// What a killed append cannot leave stays refused: a record and a piece of
// another past the count, or a "record" that starts with no deletion flag.
TEST(AppendKilled, LengthsThatFitNoRecordAreStillRefused) {
  const fs::path dir = cbtest::ScratchDir("appendkill_refused");
  const std::string table = (dir / "T.DBF").string();
  {
    CbContext* c = code4initP();
    char n1[] = "CODI";
    CbFieldInfo fields[] = {{n1, 'C', 6, 0, 0}, {}};
    CbTable* d = d4create(c, table.c_str(), fields, nullptr);
    ASSERT_NE(d, nullptr);
    for (int n = 0; n < 3; ++n) {
      d4appendStart(d, 0);
      f4assign(d4field(d, "CODI"), "ABC");
      ASSERT_EQ(d4append(d), 0);
    }
    d4close(d);
    code4initUndo(c);
  }
  const std::string good = Slurp(table);  // header, 3 records of 7 bytes, EOF byte
  const struct {
    const char* Name;
    std::string Tail;  // in place of the EOF byte
    int Expected;      // open shared / read-only
    int Taken;         // records held alone
  } cases[] = {
      {"RecordAndEof", " XYZ   \x1A", 0, 4},
      {"TwoRecordsNoEof", " XYZ   *UVW   ", 0, 5},
      {"RecordAndPiece", " XYZ   \x1A" "ab", cbErrData, 0},
      {"RecordAndPieceNoEof", " XYZ    ab", cbErrData, 0},
      {"NoDeletionFlag", "XXYZ   \x1A", cbErrData, 0},
      {"TornRecordOnly", " XY", 0, 3},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.Name);
    Spill(table, good.substr(0, good.size() - 1) + k.Tail);
    for (bool exclusive : {false, true}) {
      CbContext* c = code4initP();
      code4readOnly(c, exclusive ? 0 : 1);
      code4accessMode(c, exclusive ? 1 : 0);
      CbTable* d = d4open(c, table.c_str());
      if (k.Expected != 0) {
        EXPECT_EQ(d, nullptr);
        EXPECT_EQ(code4errorCode(c, 0), k.Expected);
      } else {
        ASSERT_NE(d, nullptr) << code4errorCode(c, 0);
        EXPECT_EQ(d4recCountDo(d), exclusive ? k.Taken : 3);
        d4close(d);
      }
      code4initUndo(c);
    }
  }
  fs::remove_all(dir);
}

}  // namespace
