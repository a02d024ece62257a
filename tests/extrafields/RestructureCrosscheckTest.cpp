// Rebuilding a data file for new extra fields: a table of changes (added,
// removed, resized, renamed by position or by name, a value that no longer
// fits), each read back by python3-dbf; the tag walked in the order of the
// values; a refused swap and a run killed at every step leave the old files
// whole. The user's file is written by python3-dbf.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/ZQ7VGLOB.h"
#include "extrafields/ExtraFieldRestructure.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinPath.h"
#include "tests/KillAtWrite.h"
#include "tests/RunCommand.h"
#include "tests/platform/sql/TestServers.h"
#include "tests/xbase/XbaseToolsFixture.h"
#include "xbase/CampoDefs.h"
#include "xbase/DataConnections.h"
#include "xbase/FileServices.h"
#include "xbase/ZQ7ESTRU.h"
#include "xbase/ZQ7TAULA.h"

namespace {

// VLEMP01: two own fields, four extra ones; N more generated records.
const char* const kWriter =
    "import dbf, sys, datetime\n"
    "t = dbf.Table(sys.argv[1] + '/VLEMP01.DBF', 'CODIGO C(6); NOMBRE C(30); TELEFONO C(15); "
    "IMPORTE N(10,2); ALTA D; NOTAS M', dbf_type='fp', codepage='cp1252')\n"
    "t.open(dbf.READ_WRITE)\n"
    "t.append(('E003', 'MARIA LOPEZ', '93123', 0, datetime.date(1999, 12, 31), 'nota de Mar\\xeda'))\n"
    "t.append(('E001', 'ANA GARCIA', '600111222', 1234.56, datetime.date(2020, 1, 15), 'primera nota'))\n"
    "t.append(('E002', 'JOSEP PUIG', '', 10, None, ''))\n"
    "for i in range(int(sys.argv[2])):\n"
    "    t.append(('X%04d' % i, 'EXTRA', '', i, None, ''))\n"
    "t.close()\n";

// The structure, then one line per record: values trimmed, numbers as
// python prints them, dates ISO, memos as text.
const char* const kReader =
    "import dbf, sys\n"
    "t = dbf.Table(sys.argv[1], codepage='cp1252')\n"
    "t.open(dbf.READ_ONLY)\n"
    "print(';'.join(s.split(' BINARY')[0].split(' ', 1)[0].upper() + ' ' + s.split(' BINARY')[0].split(' ', 1)[1] for s in t.structure()))\n"
    "for r in t:\n"
    "    out = []\n"
    "    for v in r:\n"
    "        if v is None: v = ''\n"
    "        elif hasattr(v, 'isoformat'): v = v.isoformat()\n"
    "        elif isinstance(v, float) and v == int(v): v = int(v)\n"
    "        out.append(str(v).strip())\n"
    "    print('|'.join(out))\n";

// Runs python with Script (handed over in the environment: no quoting).
std::string Python(const char* Script, const std::string& Args, int* Status) {
  setenv("ZQ_PY", Script, 1);
  return RunCmd("/usr/bin/python3 -c \"$ZQ_PY\" " + Args + " 2>&1", Status);
}

const char* const kOld = "CODIGO C(6);NOMBRE C(30);TELEFONO C(15);IMPORTE N(10,2);ALTA D;NOTAS M";

class Restructure : public XbaseToolsFixture {
protected:
  void SetUp() override {
    XbaseToolsFixture::SetUp();
    int st = 0;
    const std::string out = RunCmd("/usr/bin/python3 -c 'import dbf' 2>&1", &st);
    if (st != 0) SKIP_OR_FAIL_MISSING("python3-dbf missing: " + out);
    UseDataDrive();
    auto& g = *ZQ7GLOB;
    g.TablePrefix = "VL";
    g.ProgramName = "VL";
    auto& e = g.Fitxers[18];
    e.Name = "VLEMP";
    e.Tags = MakeTagList({"*CODIGO", "NOMBRE"});
    e.FieldDefs = std::make_shared<TCampoDefs>();
    e.FieldDefs->Add("CODIGO", 6, 0, 0, 2);
    e.FieldDefs->Add("NOMBRE", 30, 0, 0, 2);
    e.FieldDefs->Add("TELEFONO", 15, 0, 0, 2);
    e.BaseFieldCount = 2;
    OpenDataConnections();
  }
  void TearDown() override {
    TableToolsRenameFile = nullptr;
    SwapStepHook = nullptr;
    FreeDataConnections();
    ConnectionMode = 0;
    XbaseToolsFixture::TearDown();
  }
  std::string Data() const { return root_ + "/D/DATOS"; }
  void Write(int more = 0) {
    int st = 0;
    const std::string out = Python(kWriter, Data() + " " + std::to_string(more), &st);
    ASSERT_EQ(st, 0) << out;
  }
  // The structure line and the records as python3-dbf reads them.
  std::vector<std::string> Read() const {
    int st = 0;
    const std::string out = Python(kReader, Data() + "/VLEMP01.DBF", &st);
    EXPECT_EQ(st, 0) << out;
    std::vector<std::string> lines;
    size_t p = 0;
    for (size_t n; (n = out.find('\n', p)) != std::string::npos; p = n + 1) lines.push_back(out.substr(p, n - p));
    return lines;
  }
  static std::string Bytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  // The codes in the order of tag Tag, by our engine.
  std::vector<std::string> Walk(const std::string& Tag) {
    TZQ7Taula t(nullptr);
    t.SetSubdir("D:\\DATOS");
    t.SetTableName("VLEMP01.DBF");
    t.OpenWithRetry();
    SetupIndexes(&t);
    t.SetIndexName(Tag);
    std::vector<std::string> out;
    for (t.First(); !t.Eof(); t.Next()) out.push_back(TrimRight(t.FieldByName("CODIGO")->AsString()));
    t.Close();
    return out;
  }
  long Run(const std::vector<TExtraFieldRow>& Rows, bool ByPosition, const TRestructureCalls& Calls = {}) {
    return RestructureTable("VLEMP", "D:\\DATOS\\", "VL", 2, Rows, ByPosition, 18, Calls);
  }
};

const std::vector<TExtraFieldRow> kSame{
    {"TELEFONO", 'A', 15, 0}, {"IMPORTE", 'N', 10, 2}, {"ALTA", 'D', 8, 0}, {"NOTAS", 'M', 10, 0}};

struct TCase {
  const char* What;
  std::vector<TExtraFieldRow> Rows;
  bool ByPosition;
  const char* Structure;
  std::vector<const char*> Records;
};

TEST_F(Restructure, ChangesKeepEveryValueTheNewFieldsHold) {
  const std::vector<TCase> cases{
      {"unchanged",
       kSame,
       false,
       kOld,
       {"E003|MARIA LOPEZ|93123|0|1999-12-31|nota de Mar\xc3\xad" "a", "E001|ANA GARCIA|600111222|1234.56|2020-01-15|primera nota",
        "E002|JOSEP PUIG||10||"}},
      {"two fields added",
       {{"TELEFONO", 'A', 15, 0}, {"IMPORTE", 'N', 10, 2}, {"ALTA", 'D', 8, 0}, {"NOTAS", 'M', 10, 0},
        {"CARGO", 'A', 20, 0}, {"HIJOS", 'N', 2, 0}},
       false,
       "CODIGO C(6);NOMBRE C(30);TELEFONO C(15);IMPORTE N(10,2);ALTA D;NOTAS M;CARGO C(20);HIJOS N(2,0)",
       {"E003|MARIA LOPEZ|93123|0|1999-12-31|nota de Mar\xc3\xad" "a||", "E001|ANA GARCIA|600111222|1234.56|2020-01-15|primera nota||",
        "E002|JOSEP PUIG||10||||"}},
      {"memo and date removed: the memo file goes",
       {{"TELEFONO", 'A', 15, 0}, {"IMPORTE", 'N', 10, 2}},
       false,
       "CODIGO C(6);NOMBRE C(30);TELEFONO C(15);IMPORTE N(10,2)",
       {"E003|MARIA LOPEZ|93123|0", "E001|ANA GARCIA|600111222|1234.56", "E002|JOSEP PUIG||10"}},
      {"resized and moved: values follow their names",
       {{"NOTAS", 'M', 10, 0}, {"IMPORTE", 'N', 12, 3}, {"TELEFONO", 'A', 9, 0}},
       false,
       "CODIGO C(6);NOMBRE C(30);NOTAS M;IMPORTE N(12,3);TELEFONO C(9)",
       {"E003|MARIA LOPEZ|nota de Mar\xc3\xad" "a|0|93123", "E001|ANA GARCIA|primera nota|1234.56|600111222",
        "E002|JOSEP PUIG||10|"}},
      {"renamed by position keeps the values",
       {{"MOVIL", 'A', 15, 0}, {"IMPORTE", 'N', 10, 2}, {"ALTA", 'D', 8, 0}, {"NOTAS", 'M', 10, 0}},
       true,
       "CODIGO C(6);NOMBRE C(30);MOVIL C(15);IMPORTE N(10,2);ALTA D;NOTAS M",
       {"E003|MARIA LOPEZ|93123|0|1999-12-31|nota de Mar\xc3\xad" "a", "E001|ANA GARCIA|600111222|1234.56|2020-01-15|primera nota",
        "E002|JOSEP PUIG||10||"}},
      {"renamed by name starts empty",
       {{"MOVIL", 'A', 15, 0}, {"IMPORTE", 'N', 10, 2}, {"ALTA", 'D', 8, 0}, {"NOTAS", 'M', 10, 0}},
       false,
       "CODIGO C(6);NOMBRE C(30);MOVIL C(15);IMPORTE N(10,2);ALTA D;NOTAS M",
       {"E003|MARIA LOPEZ||0|1999-12-31|nota de Mar\xc3\xad" "a", "E001|ANA GARCIA||1234.56|2020-01-15|primera nota",
        "E002|JOSEP PUIG||10||"}},
      {"every extra field removed",
       {},
       false,
       "CODIGO C(6);NOMBRE C(30)",
       {"E003|MARIA LOPEZ", "E001|ANA GARCIA", "E002|JOSEP PUIG"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    for (const char* f : {"VLEMP01.DBF", "VLEMP01.FPT", "VLEMP01.CDX"}) DeleteFile(Data() + "/" + f);
    Write();
    EXPECT_EQ(Run(c.Rows, c.ByPosition), 3);
    std::vector<std::string> want{c.Structure};
    want.insert(want.end(), c.Records.begin(), c.Records.end());
    EXPECT_EQ(Read(), want);
    const bool memo = std::string(c.Structure).find(" M") != std::string::npos;
    EXPECT_EQ(FileExists(Data() + "/VLEMP01.FPT"), memo);
    // The new index walks the new values; nothing temporary stays.
    EXPECT_EQ(Walk("TAG1"), (std::vector<std::string>{"E001", "E002", "E003"}));
    EXPECT_EQ(Walk("TAG2"), (std::vector<std::string>{"E001", "E002", "E003"}));
    for (const std::string& f : DataFolderEntries()) EXPECT_EQ(f.rfind("VLEMP01.", 0), 0u) << f;
    EXPECT_EQ(TempFileCount(), 0);
  }
}

// The table the older series wrote with its index carries the header's
// production-index flag (byte 28); after a restructure the new table still
// carries it, so the engine and the older series open its index with it.
// python3-dbf reads the header, Perl's XBase walks the index.
TEST_F(Restructure, RestructuredTableKeepsItsProductionIndex) {
  const char* const flagReader =
      "import dbf, sys\n"
      "t = dbf.Table(sys.argv[1], codepage='cp1252')\n"
      "t.open(dbf.READ_ONLY)\n"
      "print(t._meta.header.data[28] & 1, len(t), ';'.join(t.field_names))\n"
      "t.close()\n";
  const char* const flagWriter =
      "import sys\n"
      "with open(sys.argv[1], 'r+b') as f:\n"
      "    f.seek(28); f.write(bytes([1]))\n";
  const std::string walker =
      "use strict; use XBase;\n"
      "my $t = XBase->new($ARGV[0]) or die XBase->errstr;\n"
      "my $c = $t->prepare_select_with_index([$ARGV[1], $ARGV[2]], 'CODIGO') or die $t->errstr;\n"
      "while (my @r = $c->fetch) { print $r[0], \"\\n\"; }\n";
  std::ofstream(Data() + "/../walk.pl") << walker;
  struct {
    const char* What;
    std::vector<TExtraFieldRow> Rows;
    const char* Fields;
  } const cases[]{
      {"a field added", {{"TELEFONO", 'A', 15, 0}, {"IMPORTE", 'N', 10, 2}, {"ALTA", 'D', 8, 0}, {"NOTAS", 'M', 10, 0},
                         {"CARGO", 'A', 20, 0}},
       "codigo;nombre;telefono;importe;alta;notas;cargo"},
      {"the memo removed", {{"TELEFONO", 'A', 15, 0}}, "codigo;nombre;telefono"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    for (const char* f : {"VLEMP01.DBF", "VLEMP01.FPT", "VLEMP01.CDX"}) DeleteFile(Data() + "/" + f);
    Write();
    // the user's table as the older series leaves it: its index and the flag
    ASSERT_TRUE(RebuildTableIndexes("VLEMP01", true, ZQ7GLOB->Fitxers[18], false, "D:\\DATOS\\"));
    int st = 0;
    std::string out = Python(flagWriter, Data() + "/VLEMP01.DBF", &st);
    ASSERT_EQ(st, 0) << out;
    ASSERT_EQ(Python(flagReader, Data() + "/VLEMP01.DBF", &st), "1 3 codigo;nombre;telefono;importe;alta;notas\n");

    EXPECT_EQ(Run(c.Rows, false), 3);
    out = Python(flagReader, Data() + "/VLEMP01.DBF", &st);
    EXPECT_EQ(st, 0) << out;
    EXPECT_EQ(out, std::string("1 3 ") + c.Fields + "\n");
    for (const char* tag : {"TAG1", "TAG2"}) {
      out = RunCmd("perl " + Data() + "/../walk.pl " + Data() + "/VLEMP01.DBF " + Data() + "/VLEMP01.CDX " + tag +
                       " 2>&1",
                   &st);
      EXPECT_EQ(st, 0) << out;
      EXPECT_EQ(out, "E001\nE002\nE003\n") << tag;
    }
  }
}

// A value the new structure cannot hold: refused with the old files whole,
// or, on the user's word, left out and named.
TEST_F(Restructure, ValueThatNoLongerFitsIsReportedNotEmptied) {
  struct {
    const char* What;
    std::vector<TExtraFieldRow> Rows;
    const char* Field;
    const char* Value;
    size_t Count;
  } const cases[]{
      {"text shortened", {{"TELEFONO", 'A', 5, 0}}, "TELEFONO", "600111222", 1},
      {"number narrowed", {{"TELEFONO", 'A', 15, 0}, {"IMPORTE", 'N', 4, 0}}, "IMPORTE", "1234.56", 1},
      {"decimals dropped", {{"TELEFONO", 'A', 15, 0}, {"IMPORTE", 'N', 10, 0}}, "IMPORTE", "1234.56", 1},
      {"text to date", {{"TELEFONO", 'D', 8, 0}}, "TELEFONO", "600111222", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    for (const char* f : {"VLEMP01.DBF", "VLEMP01.FPT", "VLEMP01.CDX"}) DeleteFile(Data() + "/" + f);
    Write();
    const std::string dbf = Bytes(Data() + "/VLEMP01.DBF"), fpt = Bytes(Data() + "/VLEMP01.FPT");
    try {
      Run(c.Rows, false);
      ADD_FAILURE() << "a value was dropped without a word";
    } catch (const Exception& e) {
      EXPECT_NE(e.Message.find("was not changed"), std::string::npos) << e.Message;
      EXPECT_NE(e.Message.find(c.Field), std::string::npos) << e.Message;
    }
    EXPECT_EQ(Bytes(Data() + "/VLEMP01.DBF"), dbf);
    EXPECT_EQ(Bytes(Data() + "/VLEMP01.FPT"), fpt);
    EXPECT_EQ(DataFolderEntries(), (std::vector<std::string>{"VLEMP01.DBF", "VLEMP01.FPT"}));

    std::vector<TRestructureLoss> told;
    TRestructureCalls calls;
    calls.AcceptLosses = [&](const std::vector<TRestructureLoss>& l) {
      told = l;
      return true;
    };
    EXPECT_EQ(Run(c.Rows, false, calls), 3);
    ASSERT_EQ(told.size(), c.Count);
    const TRestructureLoss& l = told.back();
    EXPECT_EQ(l.Record, 2);
    EXPECT_EQ(l.Field, c.Field);
    EXPECT_EQ(l.Value, c.Value);
  }
}

TEST_F(Restructure, ProgressOnlyForMoreThanAHundredRecords) {
  for (int more : {97, 98}) {
    for (const char* f : {"VLEMP01.DBF", "VLEMP01.FPT", "VLEMP01.CDX"}) DeleteFile(Data() + "/" + f);
    Write(more);
    std::vector<int> seen;
    TRestructureCalls calls;
    calls.Progress = [&](int p) { seen.push_back(p); };
    EXPECT_EQ(Run(kSame, false, calls), 3 + more);
    if (more == 97) {
      EXPECT_TRUE(seen.empty());
    } else {
      ASSERT_FALSE(seen.empty());
      EXPECT_EQ(seen.back(), 100);
      EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    }
  }
}

// A refused rename in the swap: the error says so and the old files are all
// there as they were, with nothing left beside them.
TEST_F(Restructure, RefusedSwapLeavesTheOldFilesWhole) {
  Write();
  ASSERT_TRUE(RebuildTableIndexes("VLEMP01", true, ZQ7GLOB->Fitxers[18], false, "D:\\DATOS\\"));
  const std::string dbf = Bytes(Data() + "/VLEMP01.DBF"), fpt = Bytes(Data() + "/VLEMP01.FPT"),
                    cdx = Bytes(Data() + "/VLEMP01.CDX");
  for (int refuse = 1; refuse <= 4; ++refuse) {
    SCOPED_TRACE(refuse);
    int n = 0;
    TableToolsRenameFile = [&](const std::string& Old, const std::string& New, bool OnServer) {
      return ++n != refuse && ZQ1RenameFile(Old, New, OnServer);
    };
    EXPECT_THROW(Run({{"CARGO", 'A', 20, 0}}, false), Exception);
    EXPECT_EQ(Bytes(Data() + "/VLEMP01.DBF"), dbf);
    EXPECT_EQ(Bytes(Data() + "/VLEMP01.FPT"), fpt);
    EXPECT_EQ(Bytes(Data() + "/VLEMP01.CDX"), cdx);
    EXPECT_EQ(DataFolderEntries(), (std::vector<std::string>{"VLEMP01.CDX", "VLEMP01.DBF", "VLEMP01.FPT"}));
    EXPECT_EQ(TempFileCount(), 0);
  }
}

// The program killed at every step of the copy and the swap: after the
// recovery the next opening runs, the file is wholly the old one or wholly
// the new one, every record there.
TEST_F(Restructure, RunKilledAtAnyStepLeavesOneWholeFile) {
  Write(150);
  const std::vector<std::string> before = Read();
  const std::vector<TExtraFieldRow> rows{{"TELEFONO", 'A', 15, 0}, {"CARGO", 'A', 20, 0}};
  bool finished = false;
  int olds = 0, news = 0;
  for (int step = 1; !finished && step < 40; ++step) {
    SCOPED_TRACE(step);
    for (const char* f : {"VLEMP01.DBF", "VLEMP01.FPT", "VLEMP01.CDX"}) DeleteFile(Data() + "/" + f);
    Write(150);
    const int status = RunKilledAtStep(step, [&](const std::function<void()>& die) {
      SwapStepHook = die;
      TRestructureCalls calls;
      // Step 1 is halfway through the copy, the others the swap's.
      bool halfway = false;
      calls.Progress = [&](int p) {
        if (p < 50 || halfway) return;
        halfway = true;
        die();
      };
      calls.AcceptLosses = [](const std::vector<TRestructureLoss>&) { return true; };
      RestructureTable("VLEMP", "D:\\DATOS\\", "VL", 2, rows, false, 18, calls);
      return 0;
    });
    ASSERT_NE(status, -1);
    finished = WIFEXITED(status);
    if (finished) EXPECT_EQ(WEXITSTATUS(status), 0);
    RecoverInterruptedSwap("D:\\DATOS\\VLEMP01", true);
    const std::vector<std::string> after = Read();
    ASSERT_EQ(after.size(), before.size());
    if (after == before) {
      ++olds;
      continue;
    }
    ++news;
    EXPECT_EQ(after[0], "CODIGO C(6);NOMBRE C(30);TELEFONO C(15);CARGO C(20)");
    EXPECT_EQ(after[2], "E001|ANA GARCIA|600111222|");
    EXPECT_FALSE(FileExists(Data() + "/VLEMP01.FPT"));
  }
  EXPECT_TRUE(finished);
  EXPECT_GE(olds, 2);  // killed in the copy, and in the swap before its journal
  EXPECT_GE(news, 2);  // killed once the journal said done, and finished
}

}  // namespace
