// The verification of a company's files: what the error table lists, what
// each choice does, deleting exactly the erroneous records, and the
// reindexing running the verification first.
#include <cstring>
#include <fstream>
#include <vector>

#include "XbaseToolsFixture.h"
#include "xbase/MaintenanceLog.h"
#include "xbase/ZQ7FIDX.h"
#include "xbase/ZQ7TAULA.h"
#include "xbase/ZQ7TEST.h"
#include "xbase/ZQ7TESTE.h"

namespace {

// Builds a small company on disk, verifies it and compares what came back. SetUp fills the global
// file table, opens the data connections and creates sound tables; a test then overwrites bytes in
// them, sets the answer of the choice hook and calls the verification. The hook gathers the error
// rows while the error table is open, and the tables are reopened afterwards to read their
// deletion flags. File table, hooks and connections are global state, so TearDown puts them back.
// A test must install its hook before verifying, and damage a table after MakeTable has closed it.
class VerifyCompanyTest : public XbaseToolsFixture {
protected:
  // The order matters: the file entries are set before the connections open, and b_ comes from the
  // open connection, so MakeTable can run only after that. Entry 20 stays unnamed, which ends the
  // list of company files before entry 21.
  void SetUp() override {
    XbaseToolsFixture::SetUp();
    UseDataDrive();
    auto& g = *ZQ7GLOB;
    g.ProgramFolder = "C:\\KORVO\\";
    g.TablePrefix = "VL";
    g.ProgramCode = "VL";
    g.UserLetter = 'A';
    saved_ = g.Fitxers;
    for (auto& f : g.Fitxers) f = ZQ7DefFitx();
    g.Fitxers[17].Name = "VLEMP";
    g.Fitxers[18].Name = "VLART";
    g.Fitxers[18].Tags = "CODI";
    g.Fitxers[19].Name = "VLMIS";
    g.Fitxers[21].Name = "VLNOT";  // after the first unnamed entry: no company file
    OpenDataConnections();
    b_ = KvDBCS1->Binding();
    MakeTable("VLEMP01", 1, "I_EMPRESA");
    MakeTable("VLART01", 6);
    MakeTable("VLMIS01", 2);
    MakeTable("VLNOT01", 2);
    // The button set of each question is recorded so that tests can check whether Retry was
    // offered. The default answer is Cancel, so a table that cannot be opened ends the
    // verification instead of being tried again and again.
    DataConnectionHooks.MessageBox = [this](const std::string& text, int, int buttons, const std::string&) {
      asked_.push_back(buttons);
      (void)text;
      return answer_;
    };
  }
  // The error table is freed first because it works through a connection that FreeDataConnections
  // takes away. Hooks that captured this fixture are replaced before the fixture itself goes.
  void TearDown() override {
    FreeVerificationErrorTable();
    VerificationHooks = TVerificationHooks();
    DataConnectionHooks = TDataConnectionHooks();
    ReindexServices = TReindexServices();
    ZQ7GLOB->Fitxers = saved_;
    FreeDataConnections();
    ConnectionMode = 0;
    XbaseToolsFixture::TearDown();
  }
  // CODI C5 ("R1", "R2" ...), QTY N5, ACTIU L.
  void MakeTable(const std::string& name, int rows, std::string first = "CODI") {
    // Each table is made in a context of its own and closed again, so its bytes are on disk before
    // Damage writes to the file directly. A record is 12 bytes: flag at 0, the first field at 1 to
    // 5, QTY at 6 to 10, ACTIU at 11. A failed creation ends this helper but not the calling test.
    CbContext* c = b_->code4initP();
    char n2[] = "QTY", n3[] = "ACTIU";
    CbFieldInfo fi[] = {{first.data(), 'C', 5, 0, 0}, {n2, 'N', 5, 0, 0}, {n3, 'L', 1, 0, 0}, {nullptr, 0, 0, 0, 0}};
    CbTable* t = b_->d4create(c, MapPath("D:\\DATOS\\" + name + ".DBF").c_str(), fi, nullptr);
    ASSERT_NE(t, nullptr);
    for (int i = 1; i <= rows; ++i) {
      b_->d4appendStart(t, 0);
      b_->f4assign(b_->d4fieldJ(t, 1), ("R" + IntToStr(i)).c_str());
      b_->f4assignLong(b_->d4fieldJ(t, 2), i);
      b_->f4assign(b_->d4fieldJ(t, 3), "T");
      b_->d4append(t);
    }
    b_->d4close(t);
    b_->code4initUndo(c);
  }
  // Overwrites bytes of record RecNo from Offset (0 is the deletion flag).
  void Damage(const std::string& name, int recNo, int offset, const std::string& bytes) {
    std::string path = root_ + "/D/DATOS/" + name + ".DBF";
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    unsigned char h[12];
    f.read(reinterpret_cast<char*>(h), 12);
    // Header length and record width are stored low byte first at 8 and 10. Record 2 with offset 6
    // and width 12 gives (2 - 1) * 12 + 6 = 18 bytes past the header, the start of its QTY field.
    const int headerLength = h[8] | h[9] << 8, width = h[10] | h[11] << 8;
    f.seekp(headerLength + (recNo - 1) * width + offset);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  void DamageCompany() {
    Damage("VLART01", 2, 6, "1A");   // QTY
    Damage("VLART01", 4, 2, "\t");   // CODI
    Damage("VLMIS01", 1, 11, " ");   // ACTIU
  }
  // Deleted flags of a table's records, "." sound and "*" deleted.
  std::string Flags(const std::string& name) {
    // The table is walked in a fresh context, one character per record, so position n of the
    // string is record n. A table that will not open gives a text that matches no expected flags
    // and shows up in the failure message.
    std::string out;
    CbContext* c = b_->code4initP();
    CbTable* t = b_->d4open(c, MapPath("D:\\DATOS\\" + name + ".DBF").c_str());
    if (!t) return "open failed";
    for (b_->d4top(t); !b_->d4eof(t); b_->d4skip(t, 1)) out += b_->d4deleted(t) ? '*' : '.';
    b_->d4close(t);
    b_->code4initUndo(c);
    return out;
  }
  struct Row {
    std::string file;
    int record;
    std::string error;
    bool operator==(const Row& o) const { return file == o.file && record == o.record && error == o.error; }
  };
  // Answers with Choice and keeps what the error table showed.
  void Choose(int choice) {
    // The choice is captured by value because the hook runs long after Choose has returned. The
    // rows are copied here, while the error table still exists; the names are trimmed since
    // character fields come back padded with blanks. Calling Choose again replaces the answer but
    // keeps the rows and the count gathered so far.
    VerificationHooks.ChooseAction = [this, choice](TZQ7Taula& t) {
      ++shown_;
      for (t.First(); !t.Eof(); t.Next())
        rows_.push_back({TrimRight(t.FieldByName("FICHERO")->AsString()), static_cast<int>(t.FieldByName("REGISTRO")->AsInteger()),
                         TrimRight(t.FieldByName("ERROR")->AsString())});
      return choice;
    };
  }
  std::vector<std::string> Lines(const TStringList& l) {
    std::vector<std::string> out;
    for (int i = 0; i < l.Count(); ++i) out.push_back(l[i]);
    return out;
  }
  // Runs the verification over the global file table for company 01. The extension selects the
  // data files themselves (DBF) or a backup's copies (RCF).
  bool Verify(TStringList& messages, const std::string& ext = "DBF") {
    return VerifyCompanyFiles(ZQ7GLOB->Fitxers, 71, "01", messages, NoProgress, ext);
  }

  // Borrowed from KvDBCS1, so it is valid only until FreeDataConnections.
  TZQ1PtrCBDLL* b_ = nullptr;
  ZQ7Fitxers saved_;
  std::vector<int> asked_;
  int answer_ = mrCancel;
  int shown_ = 0;
  std::vector<Row> rows_;
};

TEST_F(VerifyCompanyTest, DamagedFilesListedAndExactlyTheirBadRecordsDeleted) {
  DamageCompany();
  Choose(VerifyChoiceDelete);
  TStringList messages;
  EXPECT_TRUE(Verify(messages));
  // The files from the last one down; the error names the failing field.
  EXPECT_EQ(rows_, (std::vector<Row>{{"VLMIS01", 1, "ACTIU"}, {"VLART01", 2, "QTY"}, {"VLART01", 4, "CODI"}}));
  EXPECT_EQ(Flags("VLART01"), ".*.*..");
  EXPECT_EQ(Flags("VLMIS01"), "*.");
  EXPECT_EQ(Flags("VLEMP01"), ".");
  // One line for each file that lost records, with its count; the heading stands on the first line
  // and the following one is indented beneath it.
  EXPECT_EQ(Lines(messages), (std::vector<std::string>{"Registros Err\xF3neos: BORRADOS DE VLMIS01: 1",
                                                       "                    BORRADOS DE VLART01: 2"}));
  EXPECT_EQ(VerificationErrorTable(), nullptr);
  EXPECT_EQ(TempFileCount(), 0);
}

// No ChooseAction hook is set here. The verification still answers true, replaces the old message
// by its own note and leaves all six records of VLART01 undeleted.
TEST_F(VerifyCompanyTest, WithoutAWindowErrorsAreNotedAndNothingDeleted) {
  DamageCompany();
  TStringList messages;
  messages.Add("old line");
  EXPECT_TRUE(Verify(messages));
  EXPECT_EQ(Lines(messages), std::vector<std::string>{"Registros Err\xF3neos: SI"});
  EXPECT_EQ(Flags("VLART01"), "......");
  EXPECT_EQ(TempFileCount(), 0);
}

TEST_F(VerifyCompanyTest, LeavingTheChoiceAnswersFalse) {
  DamageCompany();
  Choose(0);
  TStringList messages;
  EXPECT_FALSE(Verify(messages));
  EXPECT_EQ(shown_, 1);
  EXPECT_EQ(Flags("VLART01"), "......");
  EXPECT_EQ(VerificationErrorTable(), nullptr);
}

// The old line must go even when no error is found, so a caller can read an empty list as a sound
// company.
TEST_F(VerifyCompanyTest, SoundCompanyOffersNoChoice) {
  Choose(0);
  TStringList messages;
  messages.Add("old line");
  EXPECT_TRUE(Verify(messages));
  EXPECT_EQ(shown_, 0);
  EXPECT_EQ(messages.Count(), 0);
  EXPECT_TRUE(asked_.empty());
}

TEST_F(VerifyCompanyTest, MarkerFileSwitchesTheCheckOffForDataFilesOnly) {
  DamageCompany();
  WriteFile("C:\\KORVO\\ZQ7NVERI.ZQ7", "");
  Choose(0);
  TStringList messages;
  EXPECT_TRUE(Verify(messages));
  EXPECT_EQ(shown_, 0);
  // A backup's copies are checked all the same (entries 18 and 19 are not).
  for (const char* n : {"VLEMP01", "VLMIS01"})
    CopyFile(root_ + "/D/DATOS/" + n + ".DBF", root_ + "/D/DATOS/" + n + ".RCF", false);
  // Offset 11 is the logical field, where a question mark is an error. The damaged table replaces
  // the sound copy made just above; the damaged VLMIS01 copy stays in the folder and must still
  // not be listed.
  Damage("VLEMP01", 1, 11, "?");
  CopyFile(root_ + "/D/DATOS/VLEMP01.DBF", root_ + "/D/DATOS/VLEMP01.RCF", false);
  EXPECT_FALSE(Verify(messages, "RCF"));
  EXPECT_EQ(rows_, (std::vector<Row>{{"VLEMP01", 1, "ACTIU"}}));
}

// A backup's copy is repaired under a working name and goes back under its
// own; the company's working file is not touched.
TEST_F(VerifyCompanyTest, BackupCopyRecordsDeletedUnderAWorkingName) {
  // Leaves two files with the same base name: a sound DBF, whose bytes are kept in working, and an
  // RCF that differs from it in one byte of record 2. A repair that touched the wrong one would
  // change the DBF.
  DeleteFile(root_ + "/D/DATOS/VLEMP01.DBF");
  MakeTable("VLEMP01", 3, "I_EMPRESA");
  const std::string working = ReadFile("D:\\DATOS\\VLEMP01.DBF");
  Damage("VLEMP01", 2, 11, "?");
  std::rename((root_ + "/D/DATOS/VLEMP01.DBF").c_str(), (root_ + "/D/DATOS/VLEMP01.RCF").c_str());
  WriteFile("D:\\DATOS\\VLEMP01.DBF", working);
  Choose(VerifyChoiceDelete);
  TStringList messages;
  EXPECT_TRUE(Verify(messages, "RCF"));
  EXPECT_EQ(rows_, (std::vector<Row>{{"VLEMP01", 2, "ACTIU"}}));
  EXPECT_EQ(Lines(messages), std::vector<std::string>{"Registros Err\xF3neos: BORRADOS DE VLEMP01: 1"});
  EXPECT_TRUE(ReadFile("D:\\DATOS\\VLEMP01.DBF") == working);
  // Flags opens DBF names only, so the repaired copy is renamed before its records are read.
  std::rename((root_ + "/D/DATOS/VLEMP01.RCF").c_str(), (root_ + "/D/DATOS/VLCOPY.DBF").c_str());
  EXPECT_EQ(Flags("VLCOPY"), ".*.");
  EXPECT_FALSE(FileExists(root_ + "/D/DATOS/VL___A.DBF"));
}

TEST_F(VerifyCompanyTest, BackupCopyThatWillNotOpenGoesBackUnderItsName) {
  // These are 43 bytes: enough for a 32-byte header to be read, but one made of zeros. The file
  // gives one error row, yet there is no record to delete, so no message is written and the bytes
  // must come back unchanged.
  const std::string junk = std::string(32, '\0') + "not a table";
  WriteFile("D:\\DATOS\\VLEMP01.RCF", junk);
  Choose(VerifyChoiceDelete);
  TStringList messages;
  EXPECT_TRUE(Verify(messages, "RCF"));
  EXPECT_EQ(rows_.size(), 1u);
  EXPECT_EQ(messages.Count(), 0);
  EXPECT_TRUE(ReadFile("D:\\DATOS\\VLEMP01.RCF") == junk);
  EXPECT_FALSE(FileExists(root_ + "/D/DATOS/VL___A.DBF"));
}

TEST_F(VerifyCompanyTest, FirstFileThatWillNotOpenAsksAndStops) {
  DeleteFile(root_ + "/D/DATOS/VLEMP01.DBF");
  TStringList messages;
  EXPECT_FALSE(Verify(messages));
  EXPECT_EQ(asked_, std::vector<int>{mbCancel | mbRetry});
  // A memo file of the old kind gets its own message, without retry.
  asked_.clear();
  WriteFile("D:\\DATOS\\VLEMP01.DBT", "");
  EXPECT_FALSE(Verify(messages));
  EXPECT_EQ(asked_, std::vector<int>{mbCancel});
}

// Errors of a whole file and records beyond the table name nothing to delete:
// the current record is never taken in their place.
TEST_F(VerifyCompanyTest, RowsWithoutAReachableRecordDeleteNothing) {
  // Writes one report entry by hand: name length at 0 and name from 1, record number at 9, code at
  // 54, field length at 58 and field from 59. The text slot from 13 on stays zero.
  auto entry = [](const std::string& file, int32_t rec, int32_t code, const std::string& field) {
    std::string e(VerifyReportEntrySize, '\0');
    e[0] = static_cast<char>(file.size());
    std::memcpy(&e[1], file.data(), file.size());
    std::memcpy(&e[9], &rec, 4);
    std::memcpy(&e[54], &code, 4);
    e[58] = static_cast<char>(field.size());
    std::memcpy(&e[59], field.data(), field.size());
    return e;
  };
  std::string report = entry("VLART01", 0, VerifyBadHeader, "") + entry("VLART01", 99, VerifyFileShort, "") +
                       entry("VLART01", 3, VerifyBadRecord, "QTY");
  // A length byte beyond its slot is cut to the slot.
  std::string wild = entry("VLMIS01", 0, VerifyCannotOpen, "");
  // A length of 255 in a name slot of 8 bytes must be read as 8, so the name comes back with one
  // byte after VLMIS01; the check below compares the first 7. The four bytes "torn" are less than
  // an entry and add no row, which leaves four.
  wild[0] = '\xFF';
  WriteFile("D:\\REPORT.TMP", report + wild + "torn");
  LoadVerificationReport("D:\\REPORT.TMP");
  TZQ7Taula* t = VerificationErrorTable();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->RecordCount(), 4);
  t->Last();
  EXPECT_EQ(t->FieldByName("FICHERO")->AsString().substr(0, 7), "VLMIS01");
  TStringList messages;
  DeleteErroneousRecords(t, "DBF", messages);
  EXPECT_EQ(Flags("VLART01"), "..*...");
  EXPECT_EQ(Lines(messages), std::vector<std::string>{"Registros Err\xF3neos: BORRADOS DE VLART01: 1"});
}

// In client/server mode the data server checks the files (drive S is the
// server's disk, holding the same folder as D), and every company file must
// first open exclusively: a file held by someone else is asked about, and
// Retry starts that pass again.
TEST_F(VerifyCompanyTest, ServerChecksTheFilesAfterEveryFileOpensExclusively) {
  DamageCompany();
  SetDriveFolder('S', root_ + "/D");
  UseFakeServer();
  int serverChecks = 0;
  auto& s = ZQ1ServerFileServices;
  // The report is created through S but handed out under its D name. Both drives show the same
  // folder, so the server side and the client side reach the same file.
  s.GetFileTemp = [](const std::string& prefix, const std::string&) {
    std::string n;
    GetTempFileName("S:\\", prefix, 0, n);
    return "D" + n.substr(1);
  };
  s.VerifyDbf = [&](const std::string& name, const std::string& report) {
    ++serverChecks;
    VerifyDbfFile(OnS(name), OnS(report));
    return 1;
  };
  // With a single attempt the blocked table leads to the question without repeated tries.
  KvDBCS1->SetLockAttempts(1);
  // The local engine's connection, which the error table takes.
  auto local = std::make_unique<TCB4Database>(nullptr);
  local->InitEngine(LocalBinding);
  local->SetDatabaseName("KvDBSA1");
  double clock = 1000.0;
  // Time moves on by 0.00002 at each reading, so a wait measured with this clock passes without a
  // real delay.
  ZQ7TaulaServices.Now = [&clock] { return clock += 0.00002; };
  auto blocker = std::make_unique<TZQ7Taula>(nullptr);
  blocker->SetSubdir("D:\\DATOS");
  blocker->SetTableName("VLMIS01.DBF");
  blocker->SetExclusive(true);
  blocker->OpenWithRetry();
  DataConnectionHooks.MessageBox = [&](const std::string&, int, int buttons, const std::string&) {
    asked_.push_back(buttons);
    // Closing the blocker before answering Retry lets the next pass open every file; otherwise the
    // question would come back.
    blocker->Close();
    return mrRetry;
  };
  Choose(VerifyChoiceContinue);
  TStringList messages;
  EXPECT_TRUE(Verify(messages));
  // The clock is a local variable captured by reference, so the service must be reset before this
  // function returns.
  ZQ7TaulaServices = TZQ7TaulaServices();
  EXPECT_EQ(asked_, std::vector<int>{mbCancel | mbRetry});
  // One check for each of the three company files: the pass that was started again did not repeat
  // any.
  EXPECT_EQ(serverChecks, 3);
  EXPECT_EQ(rows_, (std::vector<Row>{{"VLMIS01", 1, "ACTIU"}, {"VLART01", 2, "QTY"}, {"VLART01", 4, "CODI"}}));
  EXPECT_EQ(Lines(messages), std::vector<std::string>{"Registros Err\xF3neos: SI"});
  TSearchRec r;
  EXPECT_NE(FindFirst(root_ + "/D/KvTMP*", faAnyFile, r), 0) << "report left on the server";
  FindClose(r);
  SetDriveFolder('S', "");
}

// Leaving the choice stops the reindexing before an index is made. Continuing builds the index in
// spite of the damage and notes the errors in the maintenance log.
TEST_F(VerifyCompanyTest, ReindexingVerifiesFirst) {
  DamageCompany();
  Choose(0);
  EXPECT_FALSE(ReindexCompanyFiles(ZQ7GLOB->Fitxers, 71, nullptr, true, false));
  EXPECT_FALSE(FileExists(root_ + "/D/DATOS/VLART01.CDX"));
  Choose(VerifyChoiceContinue);
  EXPECT_TRUE(ReindexCompanyFiles(ZQ7GLOB->Fitxers, 71, nullptr, true, false));
  EXPECT_TRUE(FileExists(root_ + "/D/DATOS/VLART01.CDX"));
  std::string log = ReadFile("D:\\" + MaintenanceLogFileName());
  EXPECT_NE(log.find("Registros Err\xF3neos: SI"), std::string::npos) << log;
}

}  // namespace
