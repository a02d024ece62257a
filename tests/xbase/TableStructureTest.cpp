// Creating tables from field lists and structures, and upgrading a company
// table to a grown structure: every record and memo kept, user-added fields
// kept, and the old files untouched when the new ones cannot be put in place.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "FolderStates.h"
#include "XbaseToolsFixture.h"
#include "platform/cb/CbCodes.h"
#include "platform/rtl/Exceptions.h"
#include "xbase/ZQ7ESTRU.h"
#include "xbase/ZQ7TAULA.h"
#include "tests/platform/sql/TestServers.h"

namespace {

class TableStructureTest : public XbaseToolsFixture {
protected:
  // The data drive and prefix are set before the connections open. Now moves on by 0.000004 days,
  // about a third of a second, at each call, so waits measured with it run out after a number of
  // calls and not in real time. pumps_ counts the message pumping done meanwhile, which is how
  // tests see that something was retried.
  void SetUp() override {
    XbaseToolsFixture::SetUp();
    UseDataDrive();
    ZQ7GLOB->TablePrefix = "VL";
    OpenDataConnections();
    b_ = KvDBCS1->Binding();
    ZQ7TaulaServices.Now = [this] { return clock_ += 0.000004; };
    ZQ7TaulaServices.ProcessMessages = [this] { ++pumps_; };
  }
  // The hooks go first because they capture locals of a test that has ended. The tables are
  // destroyed before the connections they use, and the services are reset after both, as their
  // lambdas capture this fixture.
  void TearDown() override {
    TableToolsRenameFile = nullptr;
    SwapStepHook = nullptr;
    tables_.clear();
    FreeDataConnections();
    ConnectionMode = 0;
    ZQ7TaulaServices = TZQ7TaulaServices();
    XbaseToolsFixture::TearDown();
  }
  // The vector owns the table. Its growth moves the unique_ptr and not the table, so pointers
  // handed out earlier stay good until TearDown clears the vector.
  TZQ7Taula* NewTable() {
    tables_.push_back(std::make_unique<TZQ7Taula>(nullptr));
    return tables_.back().get();
  }

  // The engine's own calls, with which tests build or inspect files without going through
  // TZQ7Taula.
  TZQ1PtrCBDLL* b_ = nullptr;
  double clock_ = 1000.0;
  int pumps_ = 0;
  std::vector<std::unique_ptr<TZQ7Taula>> tables_;
};

// ---- pending definitions and creation ------------------------------------------

TEST_F(TableStructureTest, FieldTypeLettersOutsideTheListAreIgnored) {
  TZQ7Taula* t = NewTable();
  t->AddFieldDefinition("UNKNOWN", "X", 5, 0);
  // The type letter is accepted in either case and stored as a capital; the name is cut to its
  // first 10 characters, the longest a DBF field name can be.
  t->AddFieldDefinition("A_VERY_LONG_NAME", "c", 5, 0);
  ASSERT_EQ(t->FieldDefinitions.size(), 1u);
  EXPECT_EQ(t->FieldDefinitions[0].Name, "A_VERY_LON");
  EXPECT_EQ(t->FieldDefinitions[0].Type, 'C');
  t->AddTagDefinition("TAG1", "CODI", "", true, false);
  // Clearing the fields drops the pending tags as well.
  t->ClearFieldDefinitions();
  EXPECT_TRUE(t->FieldDefinitions.empty());
  EXPECT_TRUE(t->TagDefinitions.empty());
}

// The exception must carry the full file name and the engine's code, which is why the message is
// compared whole.
TEST_F(TableStructureTest, CreateTableFailureNamesTheFileAndEngineCode) {
  TZQ7Taula* t = NewTable();
  t->SetSubdir("D:\\MISSING");
  t->SetTableName("VLX01.DBF");
  t->AddFieldDefinition("CODI", "C", 5, 0);
  try {
    t->CreateTable();
    FAIL() << "created in a missing folder";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message, t->GetFileName() + " could not be created (Code=" + IntToStr(cbErrCreate) + ")");
  }
  // It was tried again for a while, and the pending fields are gone.
  EXPECT_GT(pumps_, 0);
  EXPECT_TRUE(t->FieldDefinitions.empty());
  // Zero here means the failed creation left no error code standing in the connection's engine,
  // where it could disturb later calls.
  EXPECT_EQ(b_->code4errorCode(KvDBCS1->Engine(), -5), 0);
}

// Both tables get the same tag definition. VLA01 also names an index in its own folder and gets a
// .CDX; VLB01 names none, and its tag is passed over without an error.
TEST_F(TableStructureTest, ProductionIndexOnlyWhenIndexNameIsInTheTablesFolder) {
  for (bool withIndexName : {false, true}) {
    TZQ7Taula* t = NewTable();
    t->SetSubdir("D:\\DATOS");
    t->SetTableName(withIndexName ? "VLA01.DBF" : "VLB01.DBF");
    if (withIndexName) t->SetIndexName("D:\\DATOS\\VLA01.CDX");
    t->AddFieldDefinition("CODI", "C", 5, 0);
    t->AddTagDefinition("TAG1", "CODI", "", false, false);
    t->CreateTable();
  }
  EXPECT_EQ(DataFolderEntries(), (std::vector<std::string>{"VLA01.CDX", "VLA01.DBF", "VLB01.DBF"}));
}

TEST_F(TableStructureTest, TemporaryTableFromStructureLeavesNothingBehind) {
  TZQ7Taula* t = NewTable();
  // A blank name ends this list: NEVER, which comes after it, is not created, and the table has
  // two fields.
  std::vector<ZQ7EstrucCamp> s{{"CODI", 1, 5, 0}, {"NOTES", 16, 10, 0}, {"  ", 1, 3, 0}, {"NEVER", 1, 3, 0}};
  std::string temp;
  t->CreateTableFromStructure(s, temp, 1);
  EXPECT_NE(temp.find("KvTMP"), std::string::npos);
  ASSERT_TRUE(t->Active());
  ASSERT_EQ(t->Fields().Count(), 2);
  t->Append();
  t->FieldByName("CODI")->SetAsString("A1");
  t->FieldByName("NOTES")->SetAsString("nota");
  t->Post();
  EXPECT_EQ(TempFileCount(), 3);  // the name's own file, the .DBF and the .FPT
  t->DeleteTableFiles();
  EXPECT_EQ(TempFileCount(), 0);
}

TEST_F(TableStructureTest, CreateTableFromFieldsOpensTheNewTable) {
  TZQ7Taula* t = NewTable();
  t->SetSubdir("D:\\DATOS");
  t->SetTableName("VLF01.DBF");
  // Here an empty name is skipped and does not end the list: IMPORT and DATA after it are still
  // created.
  t->CreateTableFromFields({{"CODI", 1, 5, 0}, {"", 1, 3, 0}, {"IMPORT", 6, 12, 2}, {"DATA", 9, 8, 0}});
  ASSERT_TRUE(t->Active());
  EXPECT_EQ(t->EngineFieldType("IMPORT"), "N");
  EXPECT_EQ(t->FieldDecimals("IMPORT"), 2);
  EXPECT_EQ(t->EngineFieldType("DATA"), "D");
}

// ---- index files ------------------------------------------------------------------

class IndexFileTest : public TableStructureTest {
protected:
  // The table is returned closed. The sharing mode is set after creation, so it governs the
  // opening that the test or CreateIndexFile does next.
  TZQ7Taula* Created(bool exclusive) {
    TZQ7Taula* t = NewTable();
    t->SetSubdir("D:\\DATOS");
    t->SetTableName("VLP01.DBF");
    t->AddFieldDefinition("CODI", "C", 5, 0);
    t->CreateTable();
    t->SetExclusive(exclusive);
    return t;
  }
  // Reads the codes in the order of the selected index, leaving the cursor at the end.
  static std::vector<std::string> Codes(TZQ7Taula* t) {
    std::vector<std::string> out;
    for (t->First(); !t->Eof(); t->Next()) out.push_back(TrimRight(t->FieldByName("CODI")->AsString()));
    return out;
  }
};

TEST_F(IndexFileTest, NameWithoutFolderOrExtensionLandsBesideTheTableAndOpens) {
  TZQ7Taula* t = Created(true);
  t->OpenWithRetry();
  // Entered as B, C, A, the records match neither the ascending nor the descending order, so the
  // final check can pass only through the index.
  for (const char* c : {"B", "C", "A"}) {
    t->Append();
    t->FieldByName("CODI")->SetAsString(c);
    t->Post();
  }
  t->AddTagDefinition("DESC", "CODI", "", false, true);
  // The bare name must become D:\DATOS\VLPX.CDX. The index is attached to the open table too: DESC
  // can be selected without reopening.
  CreateIndexFile(t, "VLPX");
  EXPECT_TRUE(t->TagDefinitions.empty());
  EXPECT_EQ(DataFolderEntries(), (std::vector<std::string>{"VLP01.DBF", "VLPX.CDX"}));
  t->SetIndexName("DESC");
  EXPECT_EQ(Codes(t), (std::vector<std::string>{"C", "B", "A"}));
}

TEST_F(IndexFileTest, FailuresRaiseTheirOwnTextsAndDropThePendingTags) {
  TZQ7Taula* t = Created(false);
  t->OpenWithRetry();
  // The expression names an unknown field and ends in an operator, so the engine cannot build the
  // tag.
  t->AddTagDefinition("BAD", "NOSUCHFIELD+", "", false, false);
  try {
    CreateIndexFile(t, "VLPX.CDX");
    FAIL() << "an index on a bad expression";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message, "Could not create index: D:\\DATOS\\VLPX.CDX");
  }
  EXPECT_TRUE(t->TagDefinitions.empty());
  t->Close();
  // The table's own index needs the table alone.
  t->SetIndexName("D:\\DATOS\\VLP01.CDX");
  t->AddTagDefinition("TAG1", "CODI", "", false, false);
  try {
    CreateIndexFile(t, "D:\\DATOS\\VLP01.CDX");
    FAIL() << "a primary index on a shared table";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message, "D:\\DATOS\\VLP01.CDX must be opened exclusively to create the primary index.");
  }
}

// The file does not exist. The attempt is repeated before it raises, and the name must not stay
// among the index files, so that the table can be closed and opened again.
TEST_F(IndexFileTest, RefusedIndexFileIsRetriedAndLeavesNoEntry) {
  TZQ7Taula* t = Created(false);
  t->OpenWithRetry();
  EXPECT_ANY_THROW(t->AddIndexFile(MapPath("D:\\DATOS\\NONE.CDX")));
  EXPECT_GT(pumps_, 0);
  EXPECT_EQ(t->IndexFiles().Count(), 0);
  t->Close();
  EXPECT_NO_THROW(t->OpenWithRetry());
}

// The test never opens the table: CreateIndexFile has to leave it open with the new index
// attached.
TEST_F(IndexFileTest, PrimaryIndexIsBuiltOnTheClosedTableAndAttached) {
  TZQ7Taula* t = Created(true);
  t->SetIndexName("D:\\DATOS\\VLP01.CDX");
  t->AddTagDefinition("TAG1", "CODI", "", true, false);
  CreateIndexFile(t, "D:\\DATOS\\VLP01.CDX");
  EXPECT_TRUE(t->Active());
  EXPECT_EQ(t->IndexFiles().Count(), 1);
  EXPECT_EQ(DataFolderEntries(), (std::vector<std::string>{"VLP01.CDX", "VLP01.DBF"}));
}

// ---- structure upgrade -------------------------------------------------------------

// The company table VLART01 before the upgrade: NOTES is a memo of the old
// structure; USR1, QTY and OBS were added by the user (QTY and OBS carry names
// the new structure uses too).
class UpgradeTest : public TableStructureTest {
protected:
  // Builds the old table with the engine alone, in a context of its own that is released before
  // the test starts, so nothing holds the files when the upgrade wants them.
  void SetUp() override {
    TableStructureTest::SetUp();
    CbContext* c = b_->code4initP();
    char n[8][8] = {"CODI", "NOM", "IMPORT", "NUMS", "NOTES", "USR1", "QTY", "OBS"};
    // The entry with a null name ends the list. d4fieldJ counts from 1, so n[0] is field 1 in the
    // loop that follows.
    CbFieldInfo fi[] = {{n[0], 'C', 5, 0, 0},  {n[1], 'C', 20, 0, 0}, {n[2], 'N', 10, 2, 0},
                        {n[3], 'C', 6, 0, 0},  {n[4], 'M', 10, 0, 0}, {n[5], 'C', 10, 0, 0},
                        {n[6], 'N', 5, 0, 0},  {n[7], 'M', 10, 0, 0}, {nullptr, 0, 0, 0, 0}};
    CbTable* t = b_->d4create(c, MapPath("D:\\DATOS\\VLART01.DBF").c_str(), fi, nullptr);
    ASSERT_NE(t, nullptr);
    for (int i = 0; i < kRows; ++i) {
      b_->d4appendStart(t, 0);
      b_->f4assign(b_->d4fieldJ(t, 1), Code(i).c_str());
      b_->f4assign(b_->d4fieldJ(t, 2), ("Nom " + IntToStr(i)).c_str());
      b_->f4assignDouble(b_->d4fieldJ(t, 3), 10.25 * i);
      b_->f4assign(b_->d4fieldJ(t, 4), "123");
      std::string memo = Memo(i);
      b_->f4memoAssignN(b_->d4fieldJ(t, 5), memo.data(), static_cast<unsigned>(memo.size()));
      b_->f4assign(b_->d4fieldJ(t, 6), ("usr" + IntToStr(i)).c_str());
      b_->f4assignLong(b_->d4fieldJ(t, 7), 7 * i);
      std::string obs = "obs " + IntToStr(i);
      b_->f4memoAssignN(b_->d4fieldJ(t, 8), obs.data(), static_cast<unsigned>(obs.size()));
      b_->d4append(t);
    }
    b_->d4close(t);
    b_->code4initUndo(c);
    // These bytes are not an index at all, so an upgrade that tried to read the old .CDX could not
    // get through; it has to be replaced or removed.
    WriteFile("D:\\DATOS\\VLART01.CDX", "stale index");
  }
  // Codes run from C100 to C106 and rise with i, so the CODI index gives the records back in the
  // order they were added.
  static std::string Code(int i) { return "C" + IntToStr(100 + i); }
  // Some memos span several blocks and hold every byte value.
  static std::string Memo(int i) {
    // Rows 1 and 4 have no memo and rows 0, 3 and 6 a short one. Rows 2 and 5 add 700 * 2 = 1400
    // bytes, five full rounds of the 256 values and 120 more, zero bytes included; hence the
    // writes by length.
    if (i % 3 == 1) return "";
    std::string m = "memo " + IntToStr(i) + ":";
    for (int k = 0; k < 700 * (i % 3); ++k) m += static_cast<char>(k % 256);
    return m;
  }
  // Against the old table, NOM grows from 20 to 30, IMPORT turns from number to text, NUMS from
  // text to number, and DATA is new. QTY and OBS meet user fields of the same name.
  static std::vector<ZQ7EstrucCamp> NewStructure() {
    return {{"CODI", 1, 5, 0}, {"NOM", 1, 30, 0}, {"IMPORT", 1, 12, 0}, {"NUMS", 3, 6, 0},
            {"DATA", 9, 8, 0}, {"NOTES", 16, 10, 0}, {"QTY", 3, 8, 0},  {"OBS", 16, 10, 0}};
  }
  // ReadFile gives an empty string for a file that is not there, so a lost file shows up as a
  // difference too.
  std::string Snapshot() {
    return ReadFile("D:\\DATOS\\VLART01.DBF") + "|" + ReadFile("D:\\DATOS\\VLART01.FPT") + "|" +
           ReadFile("D:\\DATOS\\VLART01.CDX");
  }
  static constexpr int kRows = 7;
};

// The new structure's fields come first, in their order, then the user's. The user's OBS memo
// carries on in the new OBS, while the user's QTY moves to ADICIO_1 and the new QTY starts empty.
TEST_F(UpgradeTest, KeepsEveryRecordMemoAndUserField) {
  ASSERT_TRUE(UpgradeTableStructure("VLART", -1, 5, "CODI", nullptr, NewStructure()));
  EXPECT_EQ(DataFolderEntries(), (std::vector<std::string>{"VLART01.CDX", "VLART01.DBF", "VLART01.FPT"}));
  EXPECT_EQ(TempFileCount(), 0);
  TZQ7Taula* t = NewTable();
  t->SetSubdir("D:\\DATOS");
  t->SetTableName("VLART01.DBF");
  t->OpenWithRetry();
  SetupIndexes(t);
  std::vector<std::string> names;
  for (int i = 0; i < t->Fields().Count(); ++i) names.push_back(t->Fields()[i]->FieldName);
  EXPECT_EQ(names, (std::vector<std::string>{"CODI", "NOM", "IMPORT", "NUMS", "DATA", "NOTES", "QTY", "OBS", "USR1",
                                             "ADICIO_1"}));
  EXPECT_EQ(t->FieldWidth("NOM"), 30);
  // TAG1 is the index built from the CODI expression. Reading through it proves the new .CDX
  // usable and still gives row i at step i.
  t->SetIndexName("TAG1");
  int i = 0;
  for (t->First(); !t->Eof(); t->Next(), ++i) {
    EXPECT_EQ(TrimRight(t->FieldByName("CODI")->AsString()), Code(i));
    EXPECT_EQ(TrimRight(t->FieldByName("NOM")->AsString()), "Nom " + IntToStr(i));
    // A number whose field became text is kept as text; a text whose field
    // became a number is not.
    EXPECT_DOUBLE_EQ(StrToFloat(Trim(t->FieldByName("IMPORT")->AsString())), 10.25 * i);
    EXPECT_TRUE(t->FieldByName("NUMS")->IsNull() || t->FieldByName("NUMS")->AsInteger() == 0);
    EXPECT_EQ(t->FieldByName("NOTES")->AsString(), Memo(i)) << i;
    EXPECT_EQ(t->FieldByName("OBS")->AsString(), "obs " + IntToStr(i));
    EXPECT_EQ(TrimRight(t->FieldByName("USR1")->AsString()), "usr" + IntToStr(i));
    EXPECT_EQ(t->FieldByName("ADICIO_1")->AsInteger(), 7 * i);
    EXPECT_TRUE(t->FieldByName("QTY")->IsNull() || t->FieldByName("QTY")->AsInteger() == 0);
  }
  EXPECT_EQ(i, kRows);
}

// The hook runs once for each record, with the old one first and the new one already filled in, as
// the equal codes show. Calls go from 0 to 6, giving dates from 1 to 7 January.
TEST_F(UpgradeTest, RecordHookSeesEveryPairOfRecords) {
  int calls = 0;
  auto hook = [&](TZQ7Taula* o, TZQ7Taula* n) {
    n->FieldByName("DATA")->SetAsDateTime(EncodeDate(2026, 1, 1 + calls));
    EXPECT_EQ(o->FieldByName("CODI")->AsString(), n->FieldByName("CODI")->AsString());
    ++calls;
  };
  ASSERT_TRUE(UpgradeTableStructure("VLART", -1, 5, "", hook, NewStructure()));
  EXPECT_EQ(calls, kRows);
  // Without tag expressions no index is rebuilt, and the stale one is gone.
  EXPECT_EQ(DataFolderEntries(), (std::vector<std::string>{"VLART01.DBF", "VLART01.FPT"}));
}

TEST_F(UpgradeTest, DefinedFileIsReindexedWithTheGivenTags) {
  ZQ7GLOB->Fitxers[17].Name = "VLART";
  ZQ7GLOB->Fitxers[17].Tags = "NOM";
  // The length 9 is needed because the list holds a zero byte between its expressions: 5
  // characters, the zero, then 3. The star asks for a unique tag, and tags are named by position,
  // so the result is a unique TAG1 on CODI and a plain TAG2 on NOM.
  ASSERT_TRUE(UpgradeTableStructure("VLART", 17, 5, std::string("*CODI\0NOM", 9), nullptr, NewStructure()));
  // The result is read in a separate engine context, straight from the files and not through the
  // table class. In the list below, "!" marks a unique tag.
  CbContext* c = b_->code4initP();
  CbTable* t = b_->d4open(c, MapPath("D:\\DATOS\\VLART01.DBF").c_str());
  ASSERT_NE(t, nullptr);
  ASSERT_NE(b_->i4open(t, MapPath("D:\\DATOS\\VLART01.CDX").c_str()), nullptr);
  std::vector<std::string> tags;
  for (CbTagH* tag = b_->d4tagNext(t, nullptr); tag; tag = b_->d4tagNext(t, tag))
    tags.push_back(std::string(b_->t4alias(tag)) + (b_->t4unique(tag) ? "!" : ""));
  b_->d4close(t);
  b_->code4initUndo(c);
  EXPECT_EQ(tags, (std::vector<std::string>{"TAG1!", "TAG2"}));
}

// A table that does not exist is answered with false, not an exception, and no temporary files are
// left.
TEST_F(UpgradeTest, MissingTableAnswersFalse) {
  EXPECT_FALSE(UpgradeTableStructure("VLNONE", -1, 5, "CODI", nullptr, NewStructure()));
  EXPECT_EQ(TempFileCount(), 0);
}

// A refused rename at any step leaves the old files as they were, no
// temporary files anywhere, and answers false.
class UpgradeRefusedRename : public UpgradeTest, public ::testing::WithParamInterface<int> {};

// One rename, the one whose number is the parameter, is refused. Those after it go through, so the
// upgrade can move the old files back.
TEST_P(UpgradeRefusedRename, OldFilesSurvive) {
  const std::string before = Snapshot();
  const auto entries = DataFolderEntries();
  int calls = 0;
  TableToolsRenameFile = [&](const std::string& a, const std::string& b, bool s) {
    return ++calls == GetParam() ? false : ZQ1RenameFile(a, b, s);
  };
  EXPECT_FALSE(UpgradeTableStructure("VLART", -1, 5, "CODI", nullptr, NewStructure()));
  // Proves the refused step was reached; otherwise a parameter beyond the last rename would pass
  // without testing anything.
  EXPECT_GE(calls, GetParam());
  EXPECT_TRUE(Snapshot() == before);
  EXPECT_EQ(DataFolderEntries(), entries);
  EXPECT_EQ(TempFileCount(), 0);
}

// 1 old .DBF aside, 2 old .FPT aside, 3 new .DBF in place, 4 new .FPT in
// place, 5 the swap's journal marked done.
INSTANTIATE_TEST_SUITE_P(EachRename, UpgradeRefusedRename, ::testing::Values(1, 2, 3, 4, 5));

// An upgrade killed at any step of putting its files in place: the next
// opening finds the old table whole (and upgrading it again succeeds) or the
// new one whole; nothing of the swap is left.
TEST_F(UpgradeTest, KilledAtAnyStepTheNextOpeningFindsTheOldOrTheNewTableWhole) {
  const std::string folder = root_ + "/D/DATOS";
  const FolderState old = FilesOf(ReadFolderState(folder), "VLART01");
  std::vector<FolderState> kills;
  // Copies the whole folder before each step and lets the upgrade go on. One successful run thus
  // yields the disk as a kill at each of those points would leave it.
  SwapStepHook = [&] { kills.push_back(ReadFolderState(folder)); };
  ASSERT_TRUE(UpgradeTableStructure("VLART", -1, 5, "", nullptr, NewStructure()));
  SwapStepHook = nullptr;
  const FolderState upgraded = FilesOf(ReadFolderState(folder), "VLART01");
  // With no tag expressions the .CDX is not rebuilt, which leaves the .DBF and the .FPT.
  ASSERT_EQ(upgraded.size(), 2u);
  ASSERT_GE(kills.size(), 10u);
  int undone = 0, completed = 0;
  for (size_t k = 0; k < kills.size(); ++k) {
    SCOPED_TRACE("killed before step " + std::to_string(k + 1));
    PutFolderState(folder, kills[k]);
    TZQ7Taula* t = NewTable();
    t->SetSubdir("D:\\DATOS");
    t->SetTableName("VLART01.DBF");
    // Opening the table is the sole action between putting the folder back and checking it, so any
    // repair has to happen here.
    t->OpenWithRetry();
    EXPECT_TRUE(t->Active());
    t->Close();
    const FolderState table = FilesOf(ReadFolderState(folder), "VLART01");
    EXPECT_EQ(SwapLeftovers(table), std::vector<std::string>{});
    // A finished swap must match the upgraded files byte for byte. Anything else must equal the
    // old table, and upgrading that again must give the same bytes as the uninterrupted run.
    if (table == upgraded) {
      ++completed;
      continue;
    }
    ++undone;
    ASSERT_TRUE(table == old) << table.size() << " files";
    ASSERT_TRUE(UpgradeTableStructure("VLART", -1, 5, "", nullptr, NewStructure()));
    EXPECT_TRUE(FilesOf(ReadFolderState(folder), "VLART01") == upgraded);
  }
  // Both outcomes must occur, or the recorded steps would not cover both sides of the point where
  // the swap counts as done.
  EXPECT_GT(undone, 0);
  EXPECT_GT(completed, 0);
}

// Boils a memo down to its length and byte sum, so raw bytes never enter the line-based output: an
// empty memo gives "0:0" and "memo 0:" gives "7:568". Bytes are added as unsigned, as Python does;
// signed ones above 127 would lower the sum.
std::string MemoSum(const std::string& m) {
  long sum = 0;
  for (unsigned char c : m) sum += c;
  return IntToStr(static_cast<int>(m.size())) + ":" + IntToStr(static_cast<int>(sum));
}

// python3-dbf reads the upgraded table with the same rows and memos.
TEST_F(UpgradeTest, CrosscheckUpgradedTableReadByPythonDbf) {
  if (std::system("/usr/bin/python3 -c 'import dbf' >/dev/null 2>&1") != 0) SKIP_OR_FAIL_MISSING("python3-dbf missing");
  ASSERT_TRUE(UpgradeTableStructure("VLART", -1, 5, "CODI", nullptr, NewStructure()));
  const std::string script = root_ + "/read.py";
  std::FILE* f = std::fopen(script.c_str(), "w");
  // Memos are decoded as cp850 and encoded back the same way. That code page maps each of the 256
  // byte values to its own character, so the length and sum are those of the stored bytes. An
  // absent memo counts as empty.
  std::fputs("import dbf, sys\n"
             "t = dbf.Table(sys.argv[1], codepage='cp850')\n"
             "t.open()\n"
             "print('|'.join(t.field_names))\n"
             "for r in t:\n"
             "    n = (r['notes'] or '').encode('cp850')\n"
             "    print('%s|%s|%s|%s|%d:%d|%s' % (r['codi'].strip(), r['import'].strip(), r['usr1'].strip(),\n"
             "          r['adicio_1'], len(n), sum(n), r['obs']))\n",
             f);
  std::fclose(f);
  // Error output is joined to the normal output, so a Python failure appears in the comparison.
  std::string cmd = "/usr/bin/python3 " + script + " " + root_ + "/D/DATOS/VLART01.DBF 2>&1";
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  std::string expected = "codi|nom|import|nums|data|notes|qty|obs|usr1|adicio_1\n";
  for (int i = 0; i < kRows; ++i)
    expected += Code(i) + "|" + Trim(FloatToStr(10.25 * i)) + "|usr" + IntToStr(i) + "|" + IntToStr(7 * i) + "|" +
                MemoSum(Memo(i)) + "|obs " + IntToStr(i) + "\n";
  EXPECT_EQ(out, expected);
}

}  // namespace
