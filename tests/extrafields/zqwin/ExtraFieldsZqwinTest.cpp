// A person at zqwin's extra-field configuration over mkvldata's company:
// defining an extra field rebuilds VLEMP01, which python3-dbf reads back with
// every old value in place; shrinking a field below a value it holds is
// refused on the user's word and leaves the file as it was.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/RunCommand.h"
#include "tests/SampleCompany.h"
#include "tests/ZqwinSession.h"
#include "tests/platform/sql/TestServers.h"

namespace {

// The structure, then each record: values trimmed and escaped (memos hold
// line breaks), dates ISO.
const char* const kReader =
    "import dbf, sys\n"
    "t = dbf.Table(sys.argv[1], codepage='cp1252')\n"
    "t.open(dbf.READ_ONLY)\n"
    "print(';'.join(s.split(' BINARY')[0] for s in t.structure()))\n"
    "for r in t:\n"
    "    print('|'.join('' if v is None else v.isoformat() if hasattr(v, 'isoformat') else str(v).strip().encode('unicode_escape').decode('ascii') for v in r))\n";

class ExtraFieldsZqwin : public ::testing::Test {
protected:
  void SetUp() override {
    int st = 0;
    const std::string out = RunCmd("/usr/bin/python3 -c 'import dbf' 2>&1", &st);
    if (st != 0) SKIP_OR_FAIL_MISSING("python3-dbf missing: " + out);
    char tmpl[] = "/tmp/zqxfzXXXXXX";
    root_ = mkdtemp(tmpl);
    data_ = root_ + "/C/KORVO/DATOS";
    RunCmd("mkdir -p " + data_, &st);
    ASSERT_TRUE(MakeSampleCompany(data_, ""));
  }
  void TearDown() override {
    int st = 0;
    if (!root_.empty()) RunCmd("rm -rf '" + root_ + "'", &st);
  }
  std::vector<std::string> Read() const {
    setenv("ZQ_PY", kReader, 1);
    int st = 0;
    const std::string out = RunCmd("/usr/bin/python3 -c \"$ZQ_PY\" " + data_ + "/VLEMP01.DBF 2>&1", &st);
    EXPECT_EQ(st, 0) << out;
    std::vector<std::string> lines;
    size_t p = 0;
    for (size_t n; (n = out.find('\n', p)) != std::string::npos; p = n + 1) lines.push_back(out.substr(p, n - p));
    return lines;
  }
  std::string Bytes(const std::string& Name) const {
    std::ifstream f(data_ + "/" + Name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  std::string Folder() const {
    int st = 0;
    return RunCmd("ls " + data_ + " | grep -v '^VL[A-Z][A-Z][A-Z]01\\.\\(DBF\\|CDX\\|FPT\\)$'", &st);
  }
  static void Pause(int Ms) { std::this_thread::sleep_for(std::chrono::milliseconds(Ms)); }
  // Keys one by one, as a person gives the window time to answer each; "t:"
  // types a text. The message boxes take the focus the window gave them.
  static void Press(TZqwinSession& S, const std::vector<std::string>& Keys) {
    for (const std::string& k : Keys) {
      if (k.rfind("t:", 0) == 0) S.Type(k.substr(2));
      else S.Key(k);
      Pause(250);
    }
  }

  std::string root_, data_;
};

TEST_F(ExtraFieldsZqwin, DefiningAFieldRebuildsTheFileKeepingEveryValueCrosscheck) {
  const std::vector<std::string> before = Read();
  ASSERT_GE(before.size(), 2u);
  TZqwinSession s({"ZQ7MANTC", "VLEMP"}, {"ZQ_DRIVES=" + root_});
  ASSERT_TRUE(s.Started());
  ASSERT_NE(s.WaitWindow("^ ?Fichero de"), "") << s.ErrorOutput();
  // Home edits the grid; the two rows of VLEMP's extra fields are passed with
  // Enter and the new field goes on the empty row below them. (Lower case:
  // the name is upper-cased, and Shift on an empty row drops it.)
  Press(s, {"Home", "Down", "Down", "Return", "Return", "t:cargo", "Return", "t:a", "Return", "t:20", "Return",
            "End", "Return"});
  Pause(500);
  Press(s, {"Return"});  // yes to the question
  ASSERT_EQ(s.WaitExit(), 0) << s.ErrorOutput();

  const std::vector<std::string> after = Read();
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(after[0], before[0] + ";cargo C(20)");
  for (size_t i = 1; i < before.size(); ++i) EXPECT_EQ(after[i], before[i] + "|") << i;
  EXPECT_EQ(Folder(), "");  // no temporary or aside file left
}

TEST_F(ExtraFieldsZqwin, ValueThatNoLongerFitsIsNamedAndTheFileStaysCrosscheck) {
  const std::string dbf = Bytes("VLEMP01.DBF"), fpt = Bytes("VLEMP01.FPT");
  TZqwinSession s({"ZQ7MANTC", "VLEMP"}, {"ZQ_DRIVES=" + root_});
  ASSERT_TRUE(s.Started());
  ASSERT_NE(s.WaitWindow("^ ?Fichero de"), "") << s.ErrorOutput();
  // E_XCODIGO (5 digits, values from 10000 on) shrunk to 2 digits.
  Press(s, {"Home", "Down", "Return", "Return", "t:2", "Return", "Return", "End", "Return"});
  Pause(500);
  Press(s, {"Return"});  // yes to the question
  Pause(1000);
  Press(s, {"Tab", "Return"});  // no to losing the values
  Pause(500);
  Press(s, {"Return"});  // the error that says the file was not changed
  Pause(300);
  Press(s, {"Escape"});
  ASSERT_EQ(s.WaitExit(), 0) << s.ErrorOutput();
  EXPECT_EQ(Bytes("VLEMP01.DBF"), dbf);
  EXPECT_EQ(Bytes("VLEMP01.FPT"), fpt);
  EXPECT_EQ(Folder(), "");

  // The same change taken on the user's word: the values named go.
  const std::vector<std::string> before = Read();
  TZqwinSession again({"ZQ7MANTC", "VLEMP"}, {"ZQ_DRIVES=" + root_});
  ASSERT_NE(again.WaitWindow("^ ?Fichero de"), "") << again.ErrorOutput();
  Press(again, {"Home", "Down", "Return", "Return", "t:2", "Return", "Return", "End", "Return"});
  Pause(500);
  Press(again, {"Return"});
  Pause(1000);
  Press(again, {"Return"});  // yes, without them
  ASSERT_EQ(again.WaitExit(), 0) << again.ErrorOutput();
  const std::vector<std::string> after = Read();
  ASSERT_EQ(after.size(), before.size());
  EXPECT_NE(after[0].find("e_xcodigo N(2,0)"), std::string::npos) << after[0];
  EXPECT_EQ(Folder(), "");
}

}  // namespace
