// Rebuilding a defined file's index: the tags of the definition, kept extra
// tags, packing, and the old index surviving a refused rename.
#include <filesystem>
#include <vector>

#include "FolderStates.h"
#include "tests/KillAtWrite.h"
#include "XbaseToolsFixture.h"
#include "xbase/ZQ7ESTRU.h"
#include "xbase/ZQ7FIDX.h"
#include "xbase/MaintenanceLog.h"
#include "xbase/ZQ7TAULA.h"
#include "xbase/FileServices.h"

#include <stdexcept>

namespace {

class ZQ7ESTRUTest : public XbaseToolsFixture {
protected:
  void SetUp() override {
    XbaseToolsFixture::SetUp();
    UseDataDrive();
    OpenDataConnections();
    b_ = KvDBCS1->Binding();
    MakeTable();
  }
  void TearDown() override {
    TableToolsRenameFile = nullptr;
    SwapStepHook = nullptr;
    FreeDataConnections();
    ConnectionMode = 0;
    XbaseToolsFixture::TearDown();
  }
  // CODI C5, NOM C10; five records, the third (E) deleted, two sharing a name.
  // The engine walk shows deleted records; packing removes E.
  void MakeTable() {
    CbContext* c = b_->code4initP();
    char n1[] = "CODI", n2[] = "NOM";
    CbFieldInfo fi[] = {{n1, 'C', 5, 0, 0}, {n2, 'C', 10, 0, 0}, {nullptr, 0, 0, 0, 0}};
    CbTable* t = b_->d4create(c, MapPath("D:\\DATOS\\VLART01.DBF").c_str(), fi, nullptr);
    ASSERT_NE(t, nullptr);
    const char* rows[][2] = {{"C", "pera"}, {"A", "poma"}, {"E", "kiwi"}, {"B", "poma"}, {"D", "aranja"}};
    for (auto& r : rows) {
      b_->d4appendStart(t, 0);
      b_->f4assign(b_->d4fieldJ(t, 1), r[0]);
      b_->f4assign(b_->d4fieldJ(t, 2), r[1]);
      b_->d4append(t);
    }
    CbD4Go(b_, t, 3);
    b_->d4delete(t);
    b_->d4close(t);
    b_->code4initUndo(c);
  }
  // Tag names with their order of CODI values and their unique flags.
  std::vector<std::string> Tags() {
    std::vector<std::string> out;
    CbContext* c = b_->code4initP();
    CbTable* t = b_->d4open(c, MapPath("D:\\DATOS\\VLART01.DBF").c_str());
    if (!t) return {"open failed"};
    // The rebuilt file is attached by name, as the table opening does.
    b_->i4open(t, MapPath("D:\\DATOS\\VLART01.CDX").c_str());
    for (CbTagH* tag = b_->d4tagNext(t, nullptr); tag; tag = b_->d4tagNext(t, tag)) {
      std::string line = std::string(b_->t4alias(tag)) + (b_->t4unique(tag) ? "!" : "") + ":";
      b_->d4tagSelectP(t, tag);
      for (b_->d4top(t); !b_->d4eof(t); b_->d4skip(t, 1)) line += Trim(b_->f4str(b_->d4fieldJ(t, 1)));
      out.push_back(line);
    }
    b_->d4close(t);
    b_->code4initUndo(c);
    return out;
  }
  ZQ7DefFitx Def(const std::string& tags) {
    ZQ7DefFitx d;
    d.Name = "VLART";
    d.Tags = tags;
    return d;
  }
  TZQ1PtrCBDLL* b_ = nullptr;
};

TEST_F(ZQ7ESTRUTest, RebuildBuildsTheDefinitionsTagsWithUniqueMark) {
  ASSERT_TRUE(RebuildTableIndexes("VLART01", true, Def(std::string("CODI\0*NOM", 9)), false, "D:\\DATOS"));
  EXPECT_EQ(Tags(), (std::vector<std::string>{"TAG1:ABCDE", "TAG2!:DECA"}));
  EXPECT_EQ(DataFolderEntries(), (std::vector<std::string>{"VLART01.CDX", "VLART01.DBF"}));
}

TEST_F(ZQ7ESTRUTest, RebuildReplacesADamagedIndexAndPacksWhenAsked) {
  WriteFile("D:\\DATOS\\VLART01.CDX", std::string(1024, '\x55'));
  ASSERT_TRUE(RebuildTableIndexes("VLART01.DBF", true, Def("NOM+CODI"), true, "D:\\DATOS\\"));
  EXPECT_EQ(Tags(), (std::vector<std::string>{"TAG1:DCAB"}));
}

TEST_F(ZQ7ESTRUTest, RebuildKeepsTagsBeyondTheDefinition) {
  ASSERT_TRUE(RebuildTableIndexes("VLART01", true, Def(std::string("CODI\0NOM", 8)), false, "D:\\DATOS"));
  ASSERT_TRUE(RebuildTableIndexes("VLART01", true, Def("NOM"), false, "D:\\DATOS"));
  EXPECT_EQ(Tags(), (std::vector<std::string>{"TAG1:DECAB", "TAG2:DECAB"}));
}

// A refused rename leaves the old index file as it was and no leftovers.
class RebuildRefusedRename : public ZQ7ESTRUTest, public ::testing::WithParamInterface<int> {};

TEST_P(RebuildRefusedRename, OldIndexSurvives) {
  ASSERT_TRUE(RebuildTableIndexes("VLART01", true, Def("CODI"), false, "D:\\DATOS"));
  std::string before = ReadFile("D:\\DATOS\\VLART01.CDX");
  int calls = 0;
  TableToolsRenameFile = [&](const std::string& a, const std::string& b, bool s) {
    return ++calls == GetParam() ? false : ZQ1RenameFile(a, b, s);
  };
  EXPECT_FALSE(RebuildTableIndexes("VLART01", true, Def("NOM"), false, "D:\\DATOS"));
  EXPECT_TRUE(ReadFile("D:\\DATOS\\VLART01.CDX") == before);
  EXPECT_EQ(DataFolderEntries(), (std::vector<std::string>{"VLART01.CDX", "VLART01.DBF"}));
  EXPECT_EQ(Tags(), std::vector<std::string>{"TAG1:ABCDE"});
}

// 1: the old index moved aside, 2: the new one put in place, 3: the swap's
// journal marked done.
INSTANTIATE_TEST_SUITE_P(EachRename, RebuildRefusedRename, ::testing::Values(1, 2, 3));

// A rebuild killed at any step of putting its index in place: the next
// opening finds the old index or the new one and nothing aside, and every
// later rebuild succeeds.
TEST_F(ZQ7ESTRUTest, RebuildKilledAtAnyStepLeavesOneIndexAndLaterRebuildsSucceed) {
  ASSERT_TRUE(RebuildTableIndexes("VLART01", true, Def("CODI"), false, "D:\\DATOS"));
  const std::string folder = root_ + "/D/DATOS";
  const FolderState old = ReadFolderState(folder);
  const auto byCode = Tags();
  std::vector<FolderState> kills;
  SwapStepHook = [&] { kills.push_back(ReadFolderState(folder)); };
  ASSERT_TRUE(RebuildTableIndexes("VLART01", true, Def("NOM"), false, "D:\\DATOS"));
  SwapStepHook = nullptr;
  const FolderState rebuilt = ReadFolderState(folder);
  const auto byName = Tags();
  ASSERT_NE(byName, byCode);
  ASSERT_GE(kills.size(), 5u);
  for (size_t k = 0; k < kills.size(); ++k) {
    SCOPED_TRACE("killed before step " + std::to_string(k + 1));
    PutFolderState(folder, kills[k]);
    TZQ7Taula t(nullptr);
    t.SetSubdir("D:\\DATOS");
    t.SetTableName("VLART01.DBF");
    t.OpenWithRetry();
    EXPECT_TRUE(t.Active());
    t.Close();
    FolderState table = ReadFolderState(folder);
    // The new index under its building name is deleted by the next rebuild.
    table.erase("VLART01.TEM");
    EXPECT_TRUE(table == old || table == rebuilt) << table.size() << " files";
    ASSERT_TRUE(RebuildTableIndexes("VLART01", true, Def("NOM"), false, "D:\\DATOS"));
    EXPECT_EQ(Tags(), byName);
    EXPECT_EQ(DataFolderEntries(), (std::vector<std::string>{"VLART01.CDX", "VLART01.DBF"}));
  }
}

TEST_F(ZQ7ESTRUTest, ReindexDefinedCompanyFileRebuildsInTheDataFolder) {
  auto& g = *ZQ7GLOB;
  auto saved = g.Fitxers;
  for (auto& f : g.Fitxers) f.Name.clear();
  g.Fitxers[17].Name = "VLART";
  EXPECT_TRUE(ReindexDefinedFile(Def("NOM"), true));
  g.Fitxers = saved;
  EXPECT_EQ(Tags(), std::vector<std::string>{"TAG1:DCAB"});
}

TEST_F(ZQ7ESTRUTest, RebuildOfAMissingTableAnswersFalse) {
  EXPECT_FALSE(RebuildTableIndexes("VLNONE01", true, Def("CODI"), false, "D:\\DATOS"));
}

TEST_F(ZQ7ESTRUTest, IndexFilesDeletedAndAskedFor) {
  for (const char* e : {".CDX", ".NT1", ".NT9"}) WriteFile(std::string("D:\\DATOS\\VLART01") + e, "x");
  EXPECT_TRUE(CdxIndexExists("D:\\DATOS\\VLART01.DBF", true, 2));
  EXPECT_TRUE(DefinitionIndexExists(Def("CODI"), true));
  DeleteIndexFiles("D:\\DATOS\\VLART01", true);
  EXPECT_EQ(DataFolderEntries(), std::vector<std::string>{"VLART01.DBF"});
  EXPECT_FALSE(CdxIndexExists("D:\\DATOS\\VLART01", true, 1));
  EXPECT_TRUE(CdxIndexExists("D:\\DATOS\\VLART01", true, 0));
  EXPECT_FALSE(DefinitionIndexExists(Def("CODI"), true));
  EXPECT_TRUE(DefinitionIndexExists(Def(""), true));
}

// ---- the sweep of temporary files ---------------------------------------------

struct SweepCase {
  const char* what;
  const char* name;
  double hoursOld;
  bool outbox;
  bool deleted;
};

class SweepTemporaryFiles : public ZQ7ESTRUTest, public ::testing::WithParamInterface<SweepCase> {};

TEST_P(SweepTemporaryFiles, DeletesOnlyOldFrameworkTemporaries) {
  const auto& c = GetParam();
  std::string path = root_ + "/D/DATOS/" + c.name;
  std::ofstream(path) << "x";
  FileSetDate(path, DateTimeToFileDate(Now() - c.hoursOld / 24.0));
  if (c.outbox) std::ofstream(root_ + "/D/DATOS/TQSPOOL1.DBF") << "x";
  DeleteOldTemporaryFiles();
  EXPECT_EQ(FileExists(path), !c.deleted);
  EXPECT_TRUE(FileExists(root_ + "/D/DATOS/VLART01.DBF"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SweepTemporaryFiles,
    ::testing::Values(SweepCase{"TableOf25Hours", "KvTMP1234.DBF", 25, false, true},
                      SweepCase{"TableOf23HoursSurvives", "KvTMP1234.DBF", 23, false, false},
                      SweepCase{"IndexCopy", "KvTMP77.CDX", 30, false, true},
                      SweepCase{"MemoFile", "KvTMP77.FPT", 30, false, true},
                      SweepCase{"PlainTemporary", "KvTMP9.TMP", 48, false, true},
                      SweepCase{"OtherExtensionStays", "KvTMP9.TXT", 48, false, false},
                      SweepCase{"OtherPrefixStays", "VLTMP9.DBF", 48, false, false},
                      SweepCase{"OutboxKeepsEverything", "KvTMP1234.DBF", 48, true, false}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace

namespace {

// A company: settings VLEMP01 (with its name), VLART01, and a third file.
class ReindexCompany : public ZQ7ESTRUTest {
protected:
  void SetUp() override {
    ZQ7ESTRUTest::SetUp();
    auto& g = *ZQ7GLOB;
    saved_ = g.Fitxers;
    for (auto& f : g.Fitxers) f = ZQ7DefFitx();
    g.Fitxers[17].Name = "VLEMP";
    g.Fitxers[17].Tags = "I_EMPRESA";
    g.Fitxers[18].Name = "VLART";
    g.Fitxers[18].Tags = std::string("CODI\0NOM", 8);
    g.Fitxers[19].Name = "VLMIS";
    g.Fitxers[19].Tags = "CODI";
    g.TablePrefix = "VL";
    CbContext* c = b_->code4initP();
    char n1[] = "I_EMPRESA";
    CbFieldInfo fi[] = {{n1, 'C', 20, 0, 0}, {nullptr, 0, 0, 0, 0}};
    CbTable* t = b_->d4create(c, MapPath("D:\\DATOS\\VLEMP01.DBF").c_str(), fi, nullptr);
    b_->d4appendStart(t, 0);
    b_->f4assign(b_->d4fieldJ(t, 1), "  Fruites Roca ");
    b_->d4append(t);
    b_->d4close(t);
    b_->code4initUndo(c);
    ReindexServices.MessageBox = [this](const std::string& text, int, int, const std::string&) {
      messages_.push_back(text);
    };
  }
  void TearDown() override {
    ZQ7GLOB->Fitxers = saved_;
    ReindexServices = TReindexServices();
    ZQ7ESTRUTest::TearDown();
  }
  std::string Log() { return ReadFile("D:\\" + MaintenanceLogFileName()); }
  ZQ7Fitxers saved_;
  std::vector<std::string> messages_;
};

TEST_F(ReindexCompany, AllFilesRebuiltAndLogged) {
  ZQ7GLOB->Fitxers[19].Name = "";
  EXPECT_TRUE(ReindexCompanyFiles(ZQ7GLOB->Fitxers, 71, nullptr, false, false));
  EXPECT_TRUE(messages_.empty());
  EXPECT_TRUE(FileExists(root_ + "/D/DATOS/VLEMP01.CDX"));
  EXPECT_EQ(Tags(), (std::vector<std::string>{"TAG1:ABCDE", "TAG2:DECAB"}));
  std::string log = Log();
  EXPECT_NE(log.find("Empresa: 001 - Fruites Roca\r\nCarpeta: D:\\DATOS\\"), std::string::npos) << log;
}

TEST_F(ReindexCompany, RefusedVerificationTouchesNothing) {
  ReindexServices.VerifyCompanyFiles = [](ZQ7Fitxers&, int, const std::string&, TStrings&,
                                          const TReindexProgress&, const std::string& ext) {
    EXPECT_EQ(ext, "DBF");
    return false;
  };
  EXPECT_FALSE(ReindexCompanyFiles(ZQ7GLOB->Fitxers, 71, nullptr, true, false));
  EXPECT_EQ(DataFolderEntries(), (std::vector<std::string>{"VLART01.DBF", "VLEMP01.DBF"}));
  EXPECT_EQ(Log(), "");
}

TEST_F(ReindexCompany, FailureOnTheThirdFileKeepsTheFirstTwoAndLogsNothing) {
  EXPECT_FALSE(ReindexCompanyFiles(ZQ7GLOB->Fitxers, 71, nullptr, false, false));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].substr(messages_[0].size() - 5), "VLMIS");
  EXPECT_EQ(DataFolderEntries(), (std::vector<std::string>{"VLART01.CDX", "VLART01.DBF", "VLEMP01.CDX", "VLEMP01.DBF"}));
  EXPECT_EQ(Log(), "");
}

}  // namespace

namespace {

TEST_F(ReindexCompany, ExtraTagsFoundOnlyBeyondTheDefinitionsList) {
  auto& f = ZQ7GLOB->Fitxers;
  f[19].Name = "";
  ASSERT_TRUE(RebuildTableIndexes("VLART01", true, f[18], false, "D:\\DATOS"));
  EXPECT_FALSE(AnyCompanyFileHasExtraTags(f, 71));
  f[18].Tags = "CODI";
  EXPECT_TRUE(AnyCompanyFileHasExtraTags(f, 71));
  // Entry 17 is not looked at, and a file that will not open counts as none.
  f[18].Name = "VLNONE";
  EXPECT_FALSE(AnyCompanyFileHasExtraTags(f, 71));
}

}  // namespace

namespace {

// An index rebuild interrupted right after the old index moved aside: a day
// later the sweep of temporary files leaves the old index alone, and the
// next opening of the table puts it back.
TEST_F(ZQ7ESTRUTest, AnIndexMovedAsideOutlivesTheSweepAndComesBackOnOpening) {
  ASSERT_TRUE(RebuildTableIndexes("VLART01", true, Def("CODI"), false, "D:\\DATOS"));
  const std::string before = ReadFile("D:\\DATOS\\VLART01.CDX");
  std::vector<std::string> afterSweep;
  int calls = 0;
  TableToolsRenameFile = [&](const std::string& a, const std::string& b, bool s) {
    bool ok = ZQ1RenameFile(a, b, s);
    if (++calls == 1) {
      for (const auto& n : DataFolderEntries())
        FileSetDate(root_ + "/D/DATOS/" + n, DateTimeToFileDate(Now() - 2.0));
      DeleteOldTemporaryFiles();
      afterSweep = DataFolderEntries();
      throw std::runtime_error("the program stops here");
    }
    return ok;
  };
  EXPECT_FALSE(RebuildTableIndexes("VLART01", true, Def("NOM"), false, "D:\\DATOS"));
  TableToolsRenameFile = nullptr;
  EXPECT_EQ(afterSweep, (std::vector<std::string>{"VLART01.CD~", "VLART01.DBF", "VLART01.SW~", "VLART01.TEM"}));
  TZQ7Taula t(nullptr);
  t.SetSubdir("D:\\DATOS");
  t.SetTableName("VLART01.DBF");
  t.OpenWithRetry();
  EXPECT_TRUE(t.Active());
  t.Close();
  EXPECT_EQ(DataFolderEntries(), (std::vector<std::string>{"VLART01.CDX", "VLART01.DBF"}));
  EXPECT_TRUE(ReadFile("D:\\DATOS\\VLART01.CDX") == before);
}

struct SwapCase {
  const char* what;
  std::vector<std::string> present;  // in the data folder before the opening
  std::vector<std::string> after;
  std::vector<std::string> from;      // where each of "after" came from
};

class InterruptedSwapTest : public ZQ7ESTRUTest, public ::testing::WithParamInterface<SwapCase> {};

// Each file holds its own name, so that the test sees which one went where.
TEST_P(InterruptedSwapTest, TheOldFilesComeBackWholeOrStayAside) {
  const auto& c = GetParam();
  DeleteFile(root_ + "/D/DATOS/VLART01.DBF");
  for (const auto& n : c.present) WriteFile("D:\\DATOS\\" + n, n);
  RecoverInterruptedSwap("D:\\DATOS\\VLART01", true);
  EXPECT_EQ(DataFolderEntries(), c.after);
  for (size_t i = 0; i < c.after.size() && i < c.from.size(); ++i)
    EXPECT_EQ(ReadFile("D:\\DATOS\\" + c.after[i]), c.from[i]) << c.after[i];
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InterruptedSwapTest,
    ::testing::Values(
        SwapCase{"TableAside", {"VLART01.DB~", "VLART01.FPT"}, {"VLART01.DBF", "VLART01.FPT"},
                 {"VLART01.DB~", "VLART01.FPT"}},
        // The new table was in place, its memo not yet: the old pair returns.
        SwapCase{"NewTableWithoutItsMemo",
                 {"VLART01.DBF", "VLART01.DB~", "VLART01.FP~"},
                 {"VLART01.DBF", "VLART01.FPT"}, {"VLART01.DB~", "VLART01.FP~"}},
        SwapCase{"IndexAside", {"VLART01.DBF", "VLART01.CD~"}, {"VLART01.CDX", "VLART01.DBF"},
                 {"VLART01.CD~", "VLART01.DBF"}},
        // A rebuilt index in place beside the old one an earlier version
        // left: the old one goes, so that later rebuilds are not refused.
        SwapCase{"RebuiltIndexBesideTheOldOne", {"VLART01.CD~", "VLART01.CDX", "VLART01.DBF"},
                 {"VLART01.CDX", "VLART01.DBF"}, {"VLART01.CDX", "VLART01.DBF"}},
        // Everything in place: the old copies stay where they are, untouched.
        SwapCase{"SwapDoneButNotCleared", {"VLART01.DBF", "VLART01.DB~"}, {"VLART01.DBF", "VLART01.DB~"},
                 {"VLART01.DBF", "VLART01.DB~"}}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace

namespace {

// The reindexing after an abnormal end over a company whose VLART01 had an
// append killed at each of its writes (record, count, index): it ends well,
// and afterwards the table holds every whole record written, each under its
// key.
TEST_F(ReindexCompany, AfterAnAppendKilledAtEachWriteTakesInTheRecordAndKeysIt) {
  ZQ7GLOB->Fitxers[19].Name = "";
  ASSERT_TRUE(ReindexCompanyFiles(ZQ7GLOB->Fitxers, 71, nullptr, false, false));
  const std::string folder = root_ + "/D/DATOS";
  const std::string table = MapPath("D:\\DATOS\\VLART01.DBF");
  const FolderState pristine = ReadFolderState(folder);
  auto append = [&] {
    CbContext* c = b_->code4initP();
    CbTable* t = b_->d4open(c, table.c_str());
    if (!t) _exit(3);
    // the index attached by name, as the table opening does
    if (!b_->i4open(t, MapPath("D:\\DATOS\\VLART01.CDX").c_str())) _exit(5);
    b_->d4appendStart(t, 0);
    b_->f4assign(b_->d4fieldJ(t, 1), "F");
    b_->f4assign(b_->d4fieldJ(t, 2), "figa");
    if (b_->d4append(t) != 0) _exit(4);
    b_->d4close(t);
    b_->code4initUndo(c);
  };
  const TKillAtWriteResult whole = RunKilledAtWrite(append, folder, 0);
  ASSERT_TRUE(whole.Finished);
  ASSERT_GE(whole.Writes, 3);
  const std::vector<std::string> without = {"TAG1:ABCDE", "TAG2:DECAB"};
  const std::vector<std::string> with = {"TAG1:ABCDEF", "TAG2:DFECAB"};
  ASSERT_EQ(Tags(), with);
  int takenIn = 0;
  for (int k = 1; k <= whole.Writes; ++k) {
    SCOPED_TRACE("killed before write " + std::to_string(k) + " of " + std::to_string(whole.Writes));
    PutFolderState(folder, pristine);
    ASSERT_TRUE(RunKilledAtWrite(append, folder, k).Killed);
    const bool recordWritten = std::filesystem::file_size(table) > pristine.at("VLART01.DBF").size();
    messages_.clear();
    ASSERT_TRUE(ReindexCompanyFiles(ZQ7GLOB->Fitxers, 71, nullptr, false, false));
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(Tags(), recordWritten ? with : without);
    if (recordWritten) ++takenIn;
  }
  EXPECT_GT(takenIn, 0);
}

}  // namespace
