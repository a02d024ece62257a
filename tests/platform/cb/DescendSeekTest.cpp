// A seek by value in a tag whose key holds DESCEND() parts: the value sought
// goes through DESCEND() as the records' values did, part by part, so it
// lands where the records stand in the tag's backwards order. The table is
// written by python3-dbf; the tags are built by the engine.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/cb/CbCodes.h"
#include "platform/cb/Engine.h"
#include "tests/platform/cb/CbTestUtil.h"

namespace {

std::string Run(const std::string& Command, int& Status) {
  std::string out;
  FILE* p = ::popen(Command.c_str(), "r");
  if (!p) {
    Status = -1;
    return out;
  }
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  Status = pclose(p);
  return out;
}

// Six records: CODI, ESTAT, NOM, DIAHORA (cp1252; "\xC8lia" begins with E grave).
void WriteTable(const std::filesystem::path& Dir) {
  const std::string script = (Dir / "w.py").string();
  std::ofstream(script) << "import dbf, sys\n"
                           "tb = dbf.Table(sys.argv[1], 'CODI C(4); ESTAT C(1); NOM C(12); DIAHORA C(12)',"
                           " dbf_type='db3', codepage='cp1252')\n"
                           "tb.open(dbf.READ_WRITE)\n"
                           "for r in [('0001', 'S', 'Anna', '202401051000'), ('0001', 'S', 'Berta', '202403011200'),\n"
                           "          ('0001', 'P', 'Carles', '202402011100'), ('0002', 'S', '\\xc8lia', '202402291500'),\n"
                           "          ('0001', 'S', 'David', '202401201000'), ('0002', 'P', 'Berta', '202312311800')]:\n"
                           "    tb.append(r)\n"
                           "tb.close()\n";
  int st = -1;
  const std::string out = Run("/usr/bin/python3 " + script + " " + (Dir / "FITXA").string() + " 2>&1", st);
  ASSERT_EQ(st, 0) << "python3-dbf is needed to write the table: " << out;
}

struct SeekCase {
  const char* tag;
  const char* value;
  int rc;           // 0 found, 2 on the next entry, 3 end of file
  long machineRec;  // record landed on (-1 at the end) under each collation
  long generalRec;
};

// Orders, both collations alike but for "Zoe":
//   T_NOM   DESCEND(NOM): Elia 4, David 5, Carles 3, Berta 2, Berta 6, Anna 1
//   T_CN    CODI+DESCEND(NOM): 0001 David 5, Carles 3, Berta 2, Anna 1; 0002 Elia 4, Berta 6
//   T_SPOOL CODI+ESTAT+IIF(ESTAT="S",DESCEND(DIAHORA),DIAHORA): 0001P 3; 0001S newest first 2, 5, 1;
//           0002P 6; 0002S 4
const SeekCase kCases[] = {
    {"T_NOM", "Carles", 0, 3, 3},
    {"T_NOM", "Berta", 0, 2, 2},
    {"T_NOM", "C", 0, 3, 3},
    {"T_NOM", "Bz", 2, 2, 2},
    {"T_NOM", "Aaron", 3, -1, -1},
    // Machine order puts E grave after Z; the general one takes it as an E.
    {"T_NOM", "Zoe", 2, 5, 4},
    {"T_CN", "0001Berta", 0, 2, 2},
    {"T_CN", "0001Berta       ", 0, 2, 2},
    {"T_CN", "0002", 0, 4, 4},
    {"T_CN", "0002B", 0, 6, 6},
    {"T_CN", "0001Bz", 2, 2, 2},
    {"T_CN", "0001Aaron", 2, 4, 4},
    {"T_CN", "0003", 3, -1, -1},
    {"T_SPOOL", "0001S", 0, 2, 2},
    {"T_SPOOL", "0001S202401", 0, 5, 5},
    {"T_SPOOL", "0001S202402", 2, 5, 5},
    {"T_SPOOL", "0001S202401051000", 0, 1, 1},
    {"T_SPOOL", "0001S209912", 2, 2, 2},
    {"T_SPOOL", "0001P202402011100", 0, 3, 3},
    {"T_SPOOL", "0002P", 0, 6, 6},
    {"T_SPOOL", "0002S", 0, 4, 4},
};

class DescendSeekTest : public ::testing::TestWithParam<bool> {};

TEST_P(DescendSeekTest, ASeekByValueLandsWhereTheValueStandsBackwards) {
  const bool general = GetParam();
  auto dir = cbtest::ScratchDir(general ? "descseekg" : "descseekm");
  WriteTable(dir);
  if (HasFatalFailure()) return;
  CbContext* c = code4initP();
  if (general) code4collatingSequence(c, 1001);
  code4autoOpen(c, 0);
  CbTable* d = d4open(c, (dir / "FITXA.dbf").string().c_str());
  ASSERT_NE(d, nullptr) << code4errorCode(c, 0);
  char n1[] = "T_NOM", n2[] = "T_CN", n3[] = "T_SPOOL";
  CbTagInfo tags[] = {{n1, "DESCEND(NOM)", nullptr, 0, 0},
                      {n2, "CODI+DESCEND(NOM)", nullptr, 0, 0},
                      {n3, "CODI+ESTAT+IIF(ESTAT=\"S\",DESCEND(DIAHORA),DIAHORA)", nullptr, 0, 0},
                      {}};
  ASSERT_NE(i4create(d, (dir / "FITXA.CDX").string().c_str(), tags), nullptr) << code4errorCode(c, 0);
  // The orders the cases count on.
  const std::pair<const char*, const char*> orders[] = {
      {"T_NOM", "453261"}, {"T_CN", "532146"}, {"T_SPOOL", "325164"}};
  for (const auto& [tag, order] : orders) {
    ASSERT_EQ(d4tagSelectP(d, d4tag(d, tag)), 0);
    std::string walked;
    for (int rc = d4top(d); rc == 0; rc = d4skip(d, 1)) walked += std::to_string(d4recNoLow(d));
    EXPECT_EQ(walked, order) << tag;
  }
  for (const SeekCase& s : kCases) {
    SCOPED_TRACE(std::string(s.tag) + " [" + s.value + "]");
    ASSERT_EQ(d4tagSelectP(d, d4tag(d, s.tag)), 0);
    const int rc = d4seek(d, s.value);
    EXPECT_EQ(rc, s.rc);
    EXPECT_EQ(d4eof(d) ? -1L : long(d4recNoLow(d)), general ? s.generalRec : s.machineRec);
  }
  d4close(d);
  code4initUndo(c);
  std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Collations, DescendSeekTest, ::testing::Values(false, true),
                         [](const auto& Info) { return std::string(Info.param ? "General" : "Machine"); });

}  // namespace
