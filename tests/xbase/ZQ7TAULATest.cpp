// The framework table: location by file number, opening with retries and the
// damaged-header repair, key searches, ranges, temporary indexes, record
// locks and the condition words; over a company folder made by python3-dbf
// whose compound index our engine builds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tests/TestDirs.h"
#include "ZQ7TAULAFixture.h"
#include "core/ZQ7GlobalServices.h"
#include "core/Stdutils.h"
#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "platform/rtl/Exceptions.h"
#include "xbase/DataConnections.h"
#include "xbase/MaintenanceLog.h"
#include "xbase/ZQ7FIDX.h"
#include "xbase/ZQ7TAULA.h"

namespace {

using ZQ7TAULATest = ZQ7TAULAFixture;

// Opening by number needs nothing set on the table beforehand: folder, name, alias and order all
// come from entry 1, named VLNOM in SetUp. TAG1 exists because the fixture's BuildIndex made it,
// so a change there shows up here first.
TEST_F(ZQ7TAULATest, OpenTableByNumberReadsTheCompanyFileInTag1Order) {
  TZQ7Taula* t = NewTable();
  OpenTableByNumber(t, 1);
  EXPECT_EQ(t->Subdir(), "D:\\DATOS\\");
  EXPECT_EQ(t->TableName(), "VLNOM01.DBF");
  EXPECT_EQ(t->FileAlias, "VLNOM01");
  EXPECT_EQ(t->IndexName(), "TAG1");
  EXPECT_EQ(Codes(t), (std::vector<std::string>{"000010", "000020", "000030", "000040", "000050"}));
  // Text arrives as stored (OEM): the framework table turns transliteration off.
  t->First();
  // Three steps on from the first record lands on the fourth code, 000040. The byte A5 in the
  // expected name is the OEM code for Ñ, so a conversion to ANSI anywhere on the read path would
  // break the comparison.
  t->MoveBy(3);
  EXPECT_EQ(t->FieldByName("NOMBRE")->AsString(), std::string("MU\xA5OZ"));
}

// A subdir of "<year>" is a marker, not a folder: the test swaps it for ProgramYearFolder() at run
// time, because that path is not fixed when the cases are built.
struct LocationCase {
  int number;
  std::string subdir, table;
  bool serverSide, readOnly;
};
class ZQ7TAULALocation : public ZQ7TAULATest, public ::testing::WithParamInterface<LocationCase> {};

// The table gets a folder and name of its own first, so each case shows whether the number
// overrides them (1, 6, 8, 22, 24) or leaves them in place (500, 1001). Assigning a location must
// not open the table.
TEST_P(ZQ7TAULALocation, FileNumberGivesFolderNameAndSide) {
  const LocationCase& c = GetParam();
  TZQ7Taula* t = NewTable();
  t->SetSubdir("X:\\CALLER");
  t->SetTableName("OWN.DBF");
  AssignTableLocation(t, c.number);
  std::string year = ZQ7GLOB->ProgramYearFolder();
  EXPECT_EQ(t->Subdir(), c.subdir == "<year>" ? year : c.subdir);
  EXPECT_EQ(t->TableName(), c.table);
  EXPECT_EQ(t->ServerSide, c.serverSide);
  EXPECT_EQ(t->ReadOnly(), c.readOnly);
  EXPECT_FALSE(t->Active());
}

// VLTAB of entry 22 becomes VLTABNN.DBF, while VLSHARE of entry 24 becomes VLSHARE.D. The
// year-folder cases are the ones that come out read-only and off the server side. The kept folder
// still gains its closing backslash from SetSubdir.
INSTANTIATE_TEST_SUITE_P(
    Numbers, ZQ7TAULALocation,
    ::testing::Values(LocationCase{1, "D:\\DATOS\\", "VLNOM01.DBF", true, false},
                      LocationCase{6, "D:\\", "ZQ7CP.DBF", true, false},
                      LocationCase{8, "<year>", "ZQ7IAE.DBF", false, true},
                      LocationCase{22, "<year>", "VLTABNN.DBF", false, true},
                      LocationCase{24, "<year>", "VLSHARE.D", false, true},
                      LocationCase{1001, "X:\\CALLER\\", "OWN.DBF", true, false},
                      LocationCase{500, "X:\\CALLER\\", "OWN.DBF", true, false}));

struct ConnectionCase {
  bool clientServer, onServer, mainThread;
  int mode;
  std::string database;
};
// Derives from the plain gtest class because only the choice of a database name is tested: no
// folder or connection is set up. The mode variables and services are globals, so TearDown must
// put them back or later tests would inherit the last case.
class ZQ7TAULAConnection : public ::testing::TestWithParam<ConnectionCase> {
protected:
  void TearDown() override {
    ClientServerMode = false;
    ConnectionMode = 0;
    ZQ7TaulaServices = TZQ7TaulaServices();
  }
};

TEST_P(ZQ7TAULAConnection, SideThreadAndModeChooseTheDatabase) {
  const ConnectionCase& c = GetParam();
  ClientServerMode = c.clientServer;
  ConnectionMode = c.mode;
  // Copied to a local so that the hook captures a plain bool by value and holds no reference into
  // the test's parameters.
  bool main = c.mainThread;
  ZQ7TaulaServices.IsMainThread = [main] { return main; };
  TZQ7Taula t(nullptr);
  t.SelectConnection(c.onServer);
  EXPECT_EQ(t.DatabaseName(), c.database);
  EXPECT_EQ(t.ServerSide, c.onServer);
}

// Two choices make the name. KvDBSA is picked only with client/server mode on and the table off
// the server; otherwise it is KvDBCS. The suffix is 2 when the thread is not the main one or the
// mode is 2, else 1. So {true, false, true, 2} gives KvDBSA2, and {false, false, true, 1} gives
// KvDBCS1.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZQ7TAULAConnection,
    ::testing::Values(ConnectionCase{false, true, true, 1, "KvDBCS1"}, ConnectionCase{false, false, true, 1, "KvDBCS1"},
                      ConnectionCase{false, true, false, 1, "KvDBCS2"}, ConnectionCase{false, true, true, 2, "KvDBCS2"},
                      ConnectionCase{true, true, true, 1, "KvDBCS1"}, ConnectionCase{true, true, false, 1, "KvDBCS2"},
                      ConnectionCase{true, true, true, 2, "KvDBCS2"}, ConnectionCase{true, false, true, 1, "KvDBSA1"},
                      ConnectionCase{true, false, false, 1, "KvDBSA2"}, ConnectionCase{true, false, true, 2, "KvDBSA2"}));

// The hooks only record their calls, so the test sees the order and arguments without converting
// anything. They refer to the local vector and must not run once the test body has ended; the
// fixture's TearDown puts the default services back.
TEST_F(ZQ7TAULATest, OldFormatDeviceTableIsConvertedAndItsTagRebuilt) {
  std::vector<std::string> calls;
  ZQ7TaulaServices.ConvertTableToCdx = [&](const std::string& f) {
    calls.push_back("convert " + f);
    return true;
  };
  ZQ7TaulaServices.RebuildTableIndexes = [&](const std::string& base, bool, const ZQ7DefFitx& d, bool,
                                             const std::string& sub) {
    calls.push_back("rebuild " + base + " " + d.Tags + " " + sub);
    return true;
  };
  TZQ7Taula* t = NewTable();
  t->SetSubdir("D:\\DATOS");
  t->SetTableName("VLDSP.DBF");
  AssignTableLocation(t, 2000);
  // Number 2000 alone does not start a conversion; the NT1 file written next, beside the table, is
  // what triggers it.
  EXPECT_TRUE(calls.empty());
  WriteFile("D:\\DATOS\\VLDSP.NT1", "ntx");
  AssignTableLocation(t, 2000);
  // Conversion has to come before the rebuild, since the tags are built over the converted table.
  // The first hook gets the full path, the second the bare name, the tag list and the folder
  // separately.
  EXPECT_EQ(calls, (std::vector<std::string>{"convert D:\\DATOS\\VLDSP.DBF",
                                             "rebuild VLDSP D_CODIGO+D_DESCRIP D:\\DATOS\\"}));
}

// pumps_ counts the message pumping done while waiting. One pump means the open gave up at its
// first retry instead of spending the whole wait on a file that is not there.
TEST_F(ZQ7TAULATest, MissingTableFailsAtTheFirstRetry) {
  TZQ7Taula* t = NewTable();
  t->SetSubdir("D:\\DATOS");
  t->SetTableName("NONE01.DBF");
  EXPECT_THROW(t->OpenWithRetry(), Exception);
  EXPECT_EQ(pumps_, 1);
}

// The holder's exclusive open keeps the file locked throughout, so each attempt fails for the same
// reason. Both tables belong to tables_, which keeps the holder open until TearDown.
TEST_F(ZQ7TAULATest, LockedTableIsRetriedForTheWholeWaitThenTheFirstFailureRaised) {
  TZQ7Taula* holder = Located(true);
  holder->OpenWithRetry();
  TZQ7Taula* t = Located(false);
  EXPECT_THROW(t->OpenWithRetry(), Exception);
  // 8.64 seconds at 0.864 per clock reading: about ten attempts, not one.
  EXPECT_GE(pumps_, 8);
  // A band rather than an exact count: the wait is 0.0001 of a day and the clock steps by 0.00001,
  // but adding that step to a double near 1000 rounds, so the tenth step may fall on either side
  // of the limit.
  EXPECT_LE(pumps_, 11);
}

// NoRetry survives a failed open, so a caller may try again under the same rule, and a successful
// open clears it. A caller that wants a single attempt must therefore set it again before the next
// open.
TEST_F(ZQ7TAULATest, NoRetryMakesTheFirstFailureFinalAndStaysSet) {
  TZQ7Taula* holder = Located(true);
  holder->OpenWithRetry();
  TZQ7Taula* t = Located(false);
  t->NoRetry = true;
  EXPECT_THROW(t->OpenWithRetry(), Exception);
  EXPECT_EQ(pumps_, 0);
  EXPECT_TRUE(t->NoRetry);
  holder->Close();
  t->OpenWithRetry();
  EXPECT_FALSE(t->NoRetry);
}

// The table is locked as in the whole-wait test, yet the wait ends after one pump: a DBT file with
// no FPT beside it makes further retries pointless.
TEST_F(ZQ7TAULATest, OldMemoFileWithoutItsFptFailsAtTheFirstRetry) {
  TZQ7Taula* holder = Located(true);
  holder->OpenWithRetry();
  WriteFile("D:\\DATOS\\VLNOM01.DBT", "old memo");
  TZQ7Taula* t = Located(false);
  EXPECT_THROW(t->OpenWithRetry(), Exception);
  EXPECT_EQ(pumps_, 1);
}

// The table's name comes from the entry, VLNOM, and not from the file name. Closing the shared
// tables leaves the object alive, which is why t can still be asked whether it is active.
TEST_F(ZQ7TAULATest, SharedFileTableOpensItsEntryThroughThisTable) {
  TZQ7Taula& t = SharedFileTable(1);
  EXPECT_TRUE(t.Active());
  EXPECT_EQ(t.Name(), "VLNOM");
  EXPECT_EQ(t.IndexName(), "TAG1");
  CloseSharedFileTables();
  EXPECT_FALSE(t.Active());
  // The entry owns this table, not tables_, so clearing that list would not free it. After the
  // reset the reference t must not be used.
  ZQ7GLOB->Fitxers[1].SharedTable.reset();
}

// DamageHeader writes a record count of 9 over a file that holds five. A shared open may not
// rewrite a header others could be using, so the bytes must stay identical and the log empty.
TEST_F(ZQ7TAULATest, SharedOpenOfADamagedHeaderFailsWithoutRepairOrLog) {
  DamageHeader();
  std::string before = ReadFile("D:\\DATOS\\VLNOM01.DBF");
  TZQ7Taula* t = Located(false);
  EXPECT_THROW(t->OpenWithRetry(), Exception);
  EXPECT_EQ(pumps_, 1);
  EXPECT_EQ(ReadFile("D:\\DATOS\\VLNOM01.DBF"), before);
  EXPECT_EQ(LogText(), "");
}

// The engine's failure reaches the person in the interface's language, with
// the file named as the program names it, not in the engine's English.
TEST_F(ZQ7TAULATest, ADamagedTableIsToldInTheUsersLanguageNamingTheFile) {
  DamageHeader();
  const char* bin = std::getenv("ZQ_BIN_DIR");
  // The global language object is set aside here and moved back at the end, so the tests that
  // follow keep the interface they started with.
  std::unique_ptr<TZQ7Idioma> kept = std::move(ZQ7GLOB->Idioma);
  struct {
    const char* Library;
    // The expected texts are in ANSI codes, unlike the OEM data in the tables. Some literals are
    // split after an escape because the next letter is a hex digit: \xF1 followed directly by
    // "ada" would be read as one longer escape.
    const char* Says;
  } const cases[] = {
      {"TRVLNG01.DLL", "Fichero D:\\DATOS\\VLNOM01.DBF: La cabecera del fichero de datos est\xE1 da\xF1" "ada"},
      {"TRVLNG02.DLL", "Fitxer D:\\DATOS\\VLNOM01.DBF: La cap\xE7" "alera del fitxer de dades est\xE0 malmesa"},
  };
  for (const auto& c : cases) {
    ZQ7GLOB->Idioma = std::make_unique<TZQ7Idioma>();
    ZQ7GLOB->Idioma->Library = std::make_unique<TFitxerDLL>();
    ZQ7GLOB->Idioma->Library->SetFitxer(std::string(bin && *bin ? bin : ZQ_BIN_DIR_DEFAULT) + "/" + c.Library);
    // Opened shared on purpose: an exclusive open would repair the header in the first round and
    // leave no failure for the second language to report.
    TZQ7Taula* t = Located(false);
    std::string said;
    try {
      t->OpenWithRetry();
    } catch (const Exception& e) {
      said = e.Message;
    }
    // rfind with position 0 looks only at the start, so this asks whether the message begins with
    // the expected text. The engine's number may follow, but none of its English wording.
    EXPECT_EQ(said.rfind(c.Says, 0), 0u) << said;
    EXPECT_NE(said.find("(-200)"), std::string::npos) << said;
    EXPECT_EQ(said.find("CodeBase"), std::string::npos) << said;
    EXPECT_EQ(said.find("record count"), std::string::npos) << said;
  }
  ZQ7GLOB->Idioma.reset();
  ZQ7GLOB->Idioma = std::move(kept);
}

TEST_F(ZQ7TAULATest, ExclusiveOpenRepairsADamagedHeaderAndLogsIt) {
  DamageHeader();
  TZQ7Taula* t = Located(true);
  t->OpenWithRetry();
  ASSERT_TRUE(t->Active());
  // The damaged count of 9 is back to the five records actually in the file.
  EXPECT_EQ(t->RecordCount(), 5);
  std::string log = LogText();
  EXPECT_NE(log.find("###ARREGLANDO DBF DE ERROR-200 : "), std::string::npos);
  EXPECT_NE(log.find("Fichero : D:\\DATOS\\VLNOM01.DBF"), std::string::npos);
  // First and last occurrence coincide, so the repair was logged exactly once even though the open
  // was tried again after it.
  EXPECT_EQ(log.find("###ARREGLANDO"), log.rfind("###ARREGLANDO"));
}

// A header whose length does not end at its descriptors: the count cannot be
// repaired from it, so the file is left as it is and nothing is logged.
TEST_F(ZQ7TAULATest, AHeaderTheRepairCannotMendIsLeftAloneAndNotLogged) {
  std::string p = root_ + "/D/DATOS/VLNOM01.DBF";
  std::string bytes = ReadFile("D:\\DATOS\\VLNOM01.DBF");
  ASSERT_GT(bytes.size(), 64u);
  // Header length and record width are 16-bit values stored low byte first, at offsets 8 and 10.
  // The casts to unsigned char stop bytes above 7F from being sign-extended.
  unsigned hlen = static_cast<unsigned char>(bytes[8]) | (static_cast<unsigned char>(bytes[9]) << 8);
  unsigned width = static_cast<unsigned char>(bytes[10]) | (static_cast<unsigned char>(bytes[11]) << 8);
  hlen += width;  // every record would be read one record on
  bytes[8] = static_cast<char>(hlen & 0xFF);
  bytes[9] = static_cast<char>(hlen >> 8);
  // One record fewer balances the header that grew by one record: H + 5W equals (H + W) + 4W. The
  // file size therefore still agrees with the count, and only the position of the descriptors' end
  // gives the damage away.
  bytes[4] = static_cast<char>(bytes[4] - 1);
  {
    FILE* f = fopen(p.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
  TZQ7Taula* t = Located(true);
  EXPECT_THROW(t->OpenWithRetry(), Exception);
  EXPECT_EQ(ReadFile("D:\\DATOS\\VLNOM01.DBF"), bytes);
  EXPECT_EQ(LogText(), "");
  // Called directly as well, to show that the refusal comes from the repair routine itself and not
  // just from the open that calls it.
  EXPECT_FALSE(RepairDbfRecordCountLocal(p));
}

TEST(ZQ7TAULARepair, RecordCountRepairKeepsCompleteRecordsOnly) {
  std::string p = ::testing::TempDir() + "/repair.dbf";
  // 32 bytes of fixed header, one 32-byte descriptor and the terminator make 65, the length
  // written at offset 8. The record width of 10 is the deletion mark plus the 9 characters of
  // NAME.
  std::string head(32 + 33, '\0');
  head[8] = 65;          // header length
  head[10] = 10;         // record width
  head[4] = 100;         // damaged count
  head.replace(32, 4, "NAME");
  head[32 + 11] = 'C';   // one descriptor: NAME C(9)
  head[32 + 16] = 9;
  head[64] = 0x0D;       // the descriptors' terminator
  std::string body = std::string(10 * 3, 'x') + "yyyy";  // three records and a torn one, no EOF byte
  FILE* f = fopen(p.c_str(), "wb");
  fwrite((head + body).data(), 1, head.size() + body.size(), f);
  fclose(f);
  // The body is 34 bytes, and 34 / 10 gives 3 whole records with 4 bytes over, so the count goes
  // from 100 to 3. The result tells whether the file was changed, hence false on the second call.
  ASSERT_TRUE(RepairDbfRecordCountLocal(p));
  EXPECT_FALSE(RepairDbfRecordCountLocal(p));  // nothing left to change
  f = fopen(p.c_str(), "rb");
  unsigned char c[8];
  ASSERT_EQ(fread(c, 1, 8, f), 8u);
  fclose(f);
  EXPECT_EQ(c[4] | (c[5] << 8), 3);
}

TEST_F(ZQ7TAULATest, KeySearchByPrefixFindsTheFirstMatchingName) {
  TZQ7Taula* t = NewTable();
  OpenTableByNumber(t, 1);
  // The blanks around GAR are trimmed before the search; kept, they would match no name. The
  // search also leaves TAG2 selected, and the FindKeyText below relies on that.
  EXPECT_TRUE(FindRecordByKey(t, "TAG2", {"NOMBRE"}, {"  GAR "}));
  EXPECT_EQ(t->FieldByName("NOMBRE")->AsString(), "GARBANZO");
  EXPECT_TRUE(t->FindKeyText("GARC"));
  EXPECT_EQ(t->FieldByName("CODIGO")->AsString(), "000030");
  // A failed exact search leaves the table at Eof, so callers must test the result before reading
  // fields. The nearest search instead stops at the next higher key: 000035 gives 000040.
  EXPECT_FALSE(FindRecordByKey(t, "TAG2", {"NOMBRE"}, {"GAT"}));
  EXPECT_TRUE(t->Eof());
  FindNearestByKey(t, "TAG1", {"CODIGO"}, {"000035"});
  EXPECT_EQ(t->FieldByName("CODIGO")->AsString(), "000040");
}

TEST_F(ZQ7TAULATest, NumericKeyMatchesByValue) {
  TZQ7Taula* t = NewTable();
  OpenTableByNumber(t, 1);
  CreateTempIndex(t, "IMPORTE");
  t->DropTempIndexOnClose = true;
  // The index key is a number, so the text is converted first, with the comma as decimal mark, and
  // compared by value. A prefix match as on names would make no sense here: 8 has no equal and the
  // nearest search moves on to the next higher amount.
  EXPECT_TRUE(t->FindKeyText("7,25"));
  EXPECT_EQ(t->FieldByName("CODIGO")->AsString(), "000020");
  EXPECT_FALSE(t->FindKeyText("8"));
  EXPECT_TRUE(t->FindNearestText("8"));
  EXPECT_EQ(t->FieldByName("CODIGO")->AsString(), "000030");
}

TEST_F(ZQ7TAULATest, RangeLimitsTheWalkAndSearchesOutsideIt) {
  TZQ7Taula* t = NewTable();
  OpenTableByNumber(t, 1);
  SetRangeValues(t, {"CODIGO"}, {"000020"}, {"CODIGO"}, {"000040"});
  EXPECT_EQ(Codes(t), (std::vector<std::string>{"000020", "000030", "000040"}));
  EXPECT_FALSE(t->FindKeyText("000050"));
  // Past the upper end the nearest search reports false but still leaves the table on the last
  // record of the range, not at Eof. Below the lower end it succeeds on the first record, 000020.
  EXPECT_FALSE(t->FindNearestText("000090"));
  EXPECT_EQ(t->FieldByName("CODIGO")->AsString(), "000040");
  EXPECT_TRUE(t->FindNearestText("000001"));
  EXPECT_EQ(t->FieldByName("CODIGO")->AsString(), "000020");
  CancelRange(t);
  EXPECT_EQ(Codes(t).size(), 5u);
}

TEST_F(ZQ7TAULATest, TemporaryIndexSortsAndIsRemovedOnClose) {
  TZQ7Taula* t = NewTable();
  OpenTableByNumber(t, 1);
  CreateTempIndex(t, "IMPORTE");
  t->DropTempIndexOnClose = true;
  EXPECT_EQ(t->IndexName(), TempIndexTagName(t));
  // The order follows the amounts, not the codes: 000050 holds the lowest one.
  EXPECT_EQ(Codes(t), (std::vector<std::string>{"000050", "000010", "000020", "000030", "000040"}));
  // The name is copied now because Close empties TempIndexFile, and the checks after it still need
  // to know which files should be gone.
  std::string tmp = t->TempIndexFile;
  ASSERT_EQ(tmp.substr(0, 5), "KvTMP");
  EXPECT_TRUE(FileExists(MapPath("D:\\DATOS\\" + FileBaseName(tmp) + ".CDX")));
  t->Close();
  EXPECT_TRUE(t->TempIndexFile.empty());
  EXPECT_FALSE(FileExists(MapPath("D:\\DATOS\\" + FileBaseName(tmp) + ".CDX")));
  EXPECT_FALSE(FileExists(MapPath("D:\\DATOS\\" + tmp)));
}

TEST_F(ZQ7TAULATest, LockRecordWaitGivesUpOnAHeldRecordAndSucceedsExclusive) {
  TZQ7Taula* holder = NewTable();
  OpenTableByNumber(holder, 1);
  ASSERT_TRUE(holder->LockAndEdit());
  TZQ7Taula* t = NewTable();
  OpenTableByNumber(t, 1);
  EXPECT_FALSE(t->LockRecordWait());
  EXPECT_EQ(t->State(), dsBrowse);
  // 0.00012 of a day is about 10.4 seconds, or some twelve clock readings. The difference is taken
  // from the fixture's starting value, so it includes readings made while the tables were opened.
  EXPECT_GE(clock_ - 1000.0, 0.00012);
  // Cancel ends the holder's edit and frees its record lock; without it the second wait would fail
  // like the first.
  holder->Cancel();
  EXPECT_TRUE(t->LockRecordWait());
  EXPECT_EQ(t->State(), dsEdit);
  t->Cancel();
}

TEST_F(ZQ7TAULATest, ExclusiveTableLocksAtOnceAndPacks) {
  TZQ7Taula* t = Located(true);
  // Number 1001 keeps the folder, name and exclusive setting given by Located, which a plain file
  // number would replace as far as folder and name go.
  OpenTableByNumber(t, 1001);
  double before = clock_;
  EXPECT_TRUE(t->LockRecordWait());
  EXPECT_EQ(t->State(), dsEdit);
  // Time for about two clock readings at most: nobody else can hold a record of an exclusive
  // table, so there is nothing to wait for.
  EXPECT_LE(clock_ - before, 0.00002);
  t->Cancel();
  t->First();
  // Delete only marks the record; PackTable removes it for good and brings the count from 5 to 4.
  t->Delete();
  t->PackTable();
  EXPECT_EQ(t->RecordCount(), 4);
  TZQ7Taula* shared = Located(false);
  shared->SetTableName("VLNOM01.DBF");
  // The exclusive table has to be closed first, or the shared open would spend its wait and fail
  // before the pack is reached.
  t->Close();
  shared->OpenWithRetry();
  try {
    shared->PackTable();
    ADD_FAILURE() << "pack of a shared table";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message, "VLNOM01.DBF must be opened exclusively to pack it.");
  }
}

TEST_F(ZQ7TAULATest, AppendBlankRecordLeavesTheNewRecordInEdit) {
  TZQ7Taula* t = NewTable();
  OpenTableByNumber(t, 1);
  // The new record is already in the file as number 6 while it is being edited. Once posted, its
  // code 000005 sorts ahead of 000010, so First must land on it although it was added last.
  ASSERT_TRUE(t->AppendBlankRecord());
  EXPECT_EQ(t->State(), dsEdit);
  EXPECT_EQ(t->RecordBufferRecNo(), 6);
  t->FieldByName("CODIGO")->SetAsString("000005");
  t->Post();
  t->First();
  EXPECT_EQ(t->FieldByName("CODIGO")->AsString(), "000005");
}

// ---- plain routines ------------------------------------------------------------

struct WordCase {
  std::string user, engine;
};
class ConditionWords : public ::testing::TestWithParam<WordCase> {};
TEST_P(ConditionWords, UserWordsBecomeOperators) {
  EXPECT_EQ(ConvertConditionWords(GetParam().user), GetParam().engine);
}
// A word counts as an operator at the start of the text or beside a parenthesis too, and missing
// blanks are added around it. The case typed is kept, so AND becomes .AND. and y becomes .and.;
// square brackets quote text just as both kinds of quotation marks do.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConditionWords,
    ::testing::Values(WordCase{"NOMBRE y CODIGO = 1", "NOMBRE .and. CODIGO = 1"},
                      WordCase{"(A=1)y(B=2)", "(A=1) .and. (B=2)"},
                      WordCase{"(A=1) or(B=2)", "(A=1) .or. (B=2)"},
                      WordCase{"y B", ".and. B"},
                      WordCase{"A = 1 AND not B", "A = 1 .AND. .not. B"},
                      // Quoted text is data: its words stay as typed.
                      WordCase{"NOMBRE = 'PAN y VINO' o X", "NOMBRE = 'PAN y VINO' .or. X"},
                      WordCase{"N = \"A or B\" and [C y D] = E", "N = \"A or B\" .and. [C y D] = E"}));

// The way back is not an exact inverse: a condition typed with "and" returns with "y". Upper case
// is carried over, and operators inside quotes are left alone.
TEST(ConditionUserWords, OperatorsGoBackToTheFirstUserWord) {
  EXPECT_EQ(ConditionToUserWords("A .and. B .or. C"), "A y B o C");
  EXPECT_EQ(ConditionToUserWords("A .AND. B"), "A Y B");
  EXPECT_EQ(ConditionToUserWords("N = ' .and. ' .and. B"), "N = ' .and. ' y B");
}

TEST(ZQ7TAULANames, FileNamesAndNulItems) {
  // The dot belongs to the folder, so there is no extension to strip.
  EXPECT_EQ(StripExtension("A.B\\FILE"), "A.B\\FILE");
  EXPECT_EQ(StripExtension("FILE.DBF"), "FILE");
  EXPECT_EQ(IndexFileName("VLNOM01.DBF"), "VLNOM01.CDX");
  EXPECT_EQ(FileBaseName("C:\\X.Y\\VLNOM01.DBF"), "VLNOM01");
  EXPECT_EQ(FieldTypeLetter(1), "C");
  // The high bit is a flag beside the type and is masked off, so 0x86 reads as type 6, a numeric
  // field. A type with no letter gives a blank.
  EXPECT_EQ(FieldTypeLetter(0x80 | 6), "N");
  EXPECT_EQ(FieldTypeLetter(11), "D");
  EXPECT_EQ(FieldTypeLetter(16), "M");
  EXPECT_EQ(FieldTypeLetter(5), " ");
  // The length is given because the text contains NULs; without it the string would end at the
  // first one.
  std::string abc("A\0B\0C", 5);
  EXPECT_EQ(CountNulItems(""), 0);
  EXPECT_EQ(CountNulItems("A"), 1);
  EXPECT_EQ(CountNulItems(abc), 3);
  // A closing NUL starts another, empty item, so this counts 2, while an empty string counts 0.
  EXPECT_EQ(CountNulItems(std::string("A\0", 2)), 2);
  // Items are numbered from 1, and a number past the end gives the last item: abc has three, so 5
  // returns C.
  EXPECT_EQ(NulItem(abc, 5), "C");
  std::string marked("*CODIGO\0NOMBRE", 14);
  EXPECT_EQ(NulItem(marked, 1), "CODIGO");
  // A negative number asks for the item's leading mark instead of its text. Item 1 carries a star,
  // which the positive number leaves out; item 2 has none, so the answer is empty.
  EXPECT_EQ(NulItem(marked, -1), "*");
  EXPECT_EQ(NulItem(marked, -2), "");
  EXPECT_EQ(NulItem(marked, 2), "NOMBRE");
}

TEST(ZQ7TAULAProperties, SubdirDeletedModeAndType) {
  TZQ7Taula t(nullptr);
  t.SetSubdir("C:\\DATA");
  EXPECT_EQ(t.Subdir(), "C:\\DATA\\");
  EXPECT_EQ(t.DataBaseName(), "C:\\DATA\\");
  t.SetSubdir("");
  EXPECT_EQ(t.Subdir(), "");
  // With no options set the deleted-records mode already reads as 1, so 0 options and mode 1
  // describe the same default.
  EXPECT_EQ(t.CB4Options(), 0);
  EXPECT_EQ(t.DeletedRecordsMode(), 1);
  t.SetDeletedRecordsMode(2);
  EXPECT_EQ(t.DeletedRecordsMode(), 2);
  t.SetDeletedRecordsMode(0);
  EXPECT_EQ(t.CB4Options(), 0);
  EXPECT_EQ(t.OpenMode, omReadWrite);
  t.SetReadOnly(true);
  EXPECT_EQ(t.OpenMode, omReadOnly);
  EXPECT_EQ(t.TableType(), ttDBase);
  t.SetFilterText("A = 1 y B = 2");
  EXPECT_EQ(t.Filter(), "A = 1 .and. B = 2");
}

// The marker file is looked for once and the answer is kept. Deleting the marker changes nothing
// until the kept answer is reset, so locking cannot switch over halfway through a run.
TEST(ZQ7TAULAFileLocking, MarkerAtTheFirstCallSwitchesLockingOffForTheRun) {
  char tmpl[] = "/tmp/zqnoflXXXXXX";
  std::string root = mkdtemp(tmpl);
  ForceDirectories(root + "/C/KORVO");
  SetDriveFolder('C', root + "/C");
  std::string marker = root + "/C/KORVO/NOFLOCK.ZQ7";
  FILE* f = fopen(marker.c_str(), "wb");
  fclose(f);
  ResetFileLockingEnabled();
  EXPECT_FALSE(FileLockingEnabled());
  DeleteFile(marker);
  EXPECT_FALSE(FileLockingEnabled());
  // Also needed for the tests that follow: it drops the kept "off" answer, and the next call finds
  // no marker and turns locking on again.
  ResetFileLockingEnabled();
  EXPECT_TRUE(FileLockingEnabled());
  SetDriveFolder('C', "");
  (void)std::system(("rm -rf '" + root + "'").c_str());
}

}  // namespace

namespace {

// The users table of the data root (file 0) as python3-dbf wrote it, read
// through the global services the way the listings' NOMBRE_USUARIO does.
class UsersTableReader : public ZQ7TAULAFixture {
protected:
  void SetUp() override {
    ZQ7TAULAFixture::SetUp();
    CopyFile(FrameTableDataDir() + "/frametable/BRISEL.DBF", root_ + "/D/BRISEL.DBF", false);
    ZQ7GLOB->ProgramName = "BRISEL";
    ZQ7GLOB->UserLetter = 'C';
    ZQ7GLOB->UserName = "CARMEN";
    InstallTableTools();
  }
  // The hook is cleared before the base class frees the connections, so no later user lookup can
  // go through it to a table that can no longer be opened.
  void TearDown() override {
    GlobalServiceHooks.UserRecordField = nullptr;
    ZQ7TAULAFixture::TearDown();
  }
  // Run once without an index and once with TAG1, since both must give the same answers. An
  // unknown letter gives an empty name; a missing field or user returns false and leaves the
  // caller's value untouched, which the text "kept" proves.
  void Expect(const char* context) {
    struct Case {
      char letter;
      std::string name;
    };
    // The literal is split after \xA5 because E is a hex digit and would be taken into the escape.
    for (const Case& c : std::vector<Case>{{'A', "ANTONIO"}, {'N', "NU\xA5" "EZ"}, {'C', "CARMEN"}, {'Z', ""}})
      EXPECT_EQ(UserNameOf(c.letter), c.name) << context << " letter " << c.letter;
    std::string value = "kept";
    EXPECT_FALSE(ReadUserRecordField('A', "U_MISSING", value)) << context;
    EXPECT_FALSE(ReadUserRecordField('Q', "U_NOMBRE", value)) << context;
    EXPECT_EQ(value, "kept") << context;
    ASSERT_TRUE(ReadUserRecordField('A', "U_CLAVE", value)) << context;
    EXPECT_EQ(value, "y") << context;
  }
};

TEST_F(UsersTableReader, AnyUsersNameComesFromTheUsersTable) {
  Expect("without index");
  TZQ7Taula* t = NewTable();
  t->SetSubdir("D:\\");
  t->SetTableName("BRISEL.DBF");
  t->SetExclusive(true);
  t->OpenWithRetry();
  t->TagDefinitions = {{"TAG1", "U_CODIGO", "", false, false}};
  CreateIndexFile(t, "BRISEL.CDX");
  // The exclusive open must end before the second round, or the lookups could not open the users
  // table.
  t->Close();
  Expect("under TAG1");
}

}  // namespace
