// The clean-up of the outbox: which entries go, which spool files go with
// them, what a serial run's shared spool file needs, names from the table
// that must never lead to a file, and the reindexing that runs it. The
// clock reads Wednesday 16/12/2026 10:30; with 7 days the cut-off is
// 08/12/2026 (one Sunday among the days counts twice).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "SpoolFixture.h"
#include "core/ZQ7VGLOB.h"
#include "correspondence/ZQ7SPOOL.h"
#include "xbase/ZQ7FIDX.h"
#include "xbase/ZQ7TAULA.h"

namespace {

class PurgeSpoolTest : public SpoolFixture {
protected:
  void Touch(const std::string& Name) { std::ofstream(Native(Name)) << "spool " << Name; }
  bool Has(const std::string& Name) const { return FileExists(Native(Name)); }
  // The record count in the table's header: deleted rows that a pack left count too.
  uint32_t HeaderRecordCount() const {
    // A DBF header keeps the record count in bytes 4 to 7, lowest byte first: 02 00 00 00 is 2.
    // Each byte goes through uint8_t because a plain char may be signed and would spread its sign
    // over the higher bits; the top byte is widened to 32 unsigned bits before its shift by 24. A
    // file too short for the count reads as 0.
    const std::string b = Bytes("TQSPOOL2.DBF");
    if (b.size() < 8) return 0;
    return static_cast<uint8_t>(b[4]) | static_cast<uint8_t>(b[5]) << 8 | static_cast<uint8_t>(b[6]) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[7])) << 24;
  }
  // The rows left, in physical order: "state time file".
  std::vector<std::string> Rows() {
    TZQ7Taula* t = Outbox();
    std::vector<std::string> out;
    // A table that does not open gives an empty list, the same as a table without rows.
    if (!t->Active()) return out;
    // Without an index the walk follows the record order, which the expected lists rely on.
    t->SetIndexName("");
    for (t->First(); !t->Eof(); t->Next())
      out.push_back(TrimRight(t->FieldByName("S_ESTADO")->AsString()) + " " +
                    TrimRight(t->FieldByName("S_DIAHORA")->AsString()) + " " +
                    TrimRight(t->FieldByName("S_FICH")->AsString()));
    t->Close();
    return out;
  }
  // No mark of the clean-up is left in the folder.
  void ExpectNoMarks() {
    for (const auto& e : Entries()) {
      // Names are compared in upper case so that a mark written in lower case is found too.
      const std::string u = UpperCase(e);
      EXPECT_FALSE(EndsWith(u, ".FSI") || EndsWith(u, ".FNO") || u.rfind("FXF", 0) == 0) << e;
    }
  }
  static bool EndsWith(const std::string& S, const std::string& Tail) {
    // The length test must come first: for a name shorter than the tail the unsigned subtraction
    // would wrap and compare would throw.
    return S.size() >= Tail.size() && S.compare(S.size() - Tail.size(), Tail.size(), Tail) == 0;
  }
};

// ---- single messages --------------------------------------------------------------

struct SingleCase {
  // The text becomes the test's name in GoogleTest, so it must be unique and hold only letters,
  // digits and underscores.
  const char* what;
  const char* state;
  const char* diahora;
  bool kept;
};
class PurgeSingleEntry : public PurgeSpoolTest, public ::testing::WithParamInterface<SingleCase> {};

// The pending entry FX_00FF.TMP is the control: it and its file must survive in every case, which
// also shows that the purge does not simply empty the table.
TEST_P(PurgeSingleEntry, GoesWithItsSpoolFileOnlyWhenCancelledOrSentBeforeTheCutOff) {
  REQUIRE_PERL_XBASE();
  const auto& c = GetParam();
  WriteTable("TQSPOOL2", kSpoolFields,
             {Row("A", "000000000000", "0", "FX_00FF.TMP"), Row(c.state, c.diahora, "0", "FX_0001.TMP")});
  Touch("FX_00FF.TMP");
  Touch("FX_0001.TMP");
  PurgeSpool(7, folder_);
  std::vector<std::string> expected = {"A 000000000000 FX_00FF.TMP"};
  if (c.kept) expected.push_back(std::string(c.state) + " " + c.diahora + " FX_0001.TMP");
  EXPECT_EQ(Rows(), expected);
  // The header counts rows that are only flagged as deleted, so this fails if the row was deleted
  // but the table not packed.
  EXPECT_EQ(HeaderRecordCount(), expected.size());  // packed
  EXPECT_EQ(Has("FX_0001.TMP"), c.kept);
  EXPECT_TRUE(Has("FX_00FF.TMP"));
  ExpectNoMarks();
}
// The cut-off is 16 less 7 days, so the 9th, less one more for Sunday the 13th: the 8th at 00:00.
// An entry sent at that very minute stays and one from the 7th goes. A cancelled entry goes
// whatever its age, and a sent one with a time of zeros counts as old. States A, M, N and O stay
// however old they are.
INSTANTIATE_TEST_SUITE_P(Cases, PurgeSingleEntry,
                         ::testing::Values(SingleCase{"CancelledToday", "Z", "202612161000", false},
                                           SingleCase{"SentBeforeTheCutOff", "S", "202612071159", false},
                                           SingleCase{"SentAtTheCutOff", "S", "202612080000", true},
                                           SingleCase{"SentYesterday", "S", "202612151200", true},
                                           SingleCase{"SentWithoutTime", "S", "000000000000", false},
                                           SingleCase{"PendingLongAgo", "A", "202501010000", true},
                                           SingleCase{"BusyLongAgo", "M", "202501010000", true},
                                           SingleCase{"NoAnswerLongAgo", "N", "202501010000", true},
                                           SingleCase{"ErrorLongAgo", "O", "202501010000", true}),
                         [](const auto& info) { return std::string(info.param.what); });

// The new time is counted from the clock, 10:30 plus 15 minutes, and not from the entry's own
// time: one from January and one from this morning, single or in a series, both get 10:45.
TEST_F(PurgeSpoolTest, AnInterruptedSendGoesBackToTheQueueDueInFifteenMinutes) {
  REQUIRE_PERL_XBASE();
  WriteTable("TQSPOOL2", kSpoolFields,
             {Row("@", "202601010000", "0", "FX_0001.TMP"), Row("@", "202612161000", "1", "FX_0002.TMP")});
  Touch("FX_0001.TMP");
  Touch("FX_0002.TMP");
  PurgeSpool(7, folder_);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"A 202612161045 FX_0001.TMP", "A 202612161045 FX_0002.TMP"}));
  EXPECT_TRUE(Has("FX_0001.TMP"));
  EXPECT_TRUE(Has("FX_0002.TMP"));
  ExpectNoMarks();
}

// ---- serial runs sharing one spool file -------------------------------------------------

struct RunCase {
  // Entry i of the run takes states[i] and times[i]; left counts only the run's own rows that
  // remain, without the extra row the test adds.
  const char* what;
  const char* file;
  const char* states[3];
  const char* times[3];
  int left;
  bool fileKept;
};
class PurgeSerialRun : public PurgeSpoolTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(PurgeSerialRun, TheSharedSpoolFileStaysWhileAnyEntryNeedsIt) {
  REQUIRE_PERL_XBASE();
  const auto& c = GetParam();
  std::vector<std::string> rows;
  // All three rows name the same file and are in group 1, which is what makes them one run.
  for (int i = 0; i < 3; ++i) rows.push_back(Row(c.states[i], c.times[i], "1", c.file));
  // Another run's entry whose file is kept either way.
  rows.push_back(Row("A", "000000000000", "1", "FX_0E0E.TMP"));
  WriteTable("TQSPOOL2", kSpoolFields, rows);
  Touch(c.file);
  Touch("FX_0E0E.TMP");
  PurgeSpool(7, folder_);
  const std::vector<std::string> left = Rows();
  // One more than the run's own rows, for the pending entry of the other run. It was written last,
  // so it must also be the last row.
  EXPECT_EQ(static_cast<int>(left.size()), c.left + 1);
  EXPECT_EQ(left.back(), "A 000000000000 FX_0E0E.TMP");
  EXPECT_EQ(Has(c.file), c.fileKept);
  EXPECT_TRUE(Has("FX_0E0E.TMP"));
  ExpectNoMarks();
}
// The pending entry is tried both last and first, so that the result cannot depend on which row is
// met first. AllOld mixes the ways an entry can go: sent before the cut-off, cancelled today and
// sent without a time. In the recent case the two old rows go but the one from the 15th holds the
// file.
INSTANTIATE_TEST_SUITE_P(
    Cases, PurgeSerialRun,
    ::testing::Values(
        RunCase{"TwoOldOnePending", "FX_1A2B.TMP", {"S", "S", "A"}, {"202612010900", "202612010900", "000000000000"}, 1, true},
        RunCase{"PendingFirst", "FX_1A2B.TMP", {"A", "S", "S"}, {"000000000000", "202612010900", "202612010900"}, 1, true},
        RunCase{"OneSentRecently", "FX_1A2B.TMP", {"S", "S", "S"}, {"202612010900", "202612151000", "202612010900"}, 1, true},
        RunCase{"AllOld", "FX_1A2B.TMP", {"S", "Z", "S"}, {"202612010900", "202612160900", "000000000000"}, 0, false},
        RunCase{"AllOldLowerCaseName", "fx_00ab.tmp", {"Z", "Z", "S"}, {"202612160900", "202612160900", "202611010000"}, 0, false}),
    [](const auto& info) { return std::string(info.param.what); });

// ---- names that are no spool file ------------------------------------------------------

TEST_F(PurgeSpoolTest, NamesThatAreNoSpoolFileNeverLeadToAFile) {
  REQUIRE_PERL_XBASE();
  WriteFile("C:\\KORVO\\KEEP.TMP", "outside the outbox");
  Touch("NOTES.TXT");
  // The names try a path that climbs out of the folder, both single and in a series, the outbox's
  // own table, a file in the folder that is not named like a spool file, and no name at all.
  WriteTable("TQSPOOL2", kSpoolFields,
             {Row("Z", "202612161000", "0", "..\\KEEP.TMP"), Row("Z", "202612161000", "0", "TQSPOOL2.DBF"),
              Row("S", "202601010000", "0", "NOTES.TXT"), Row("Z", "202612161000", "0", ""),
              Row("Z", "202612161000", "1", "..\\KEEP.TMP"), Row("A", "000000000000", "0", "FX_0001.TMP")});
  Touch("FX_0001.TMP");
  PurgeSpool(7, folder_);
  // The rows with such names still go, being cancelled or old; it is their files that must stay.
  EXPECT_EQ(Rows(), std::vector<std::string>{"A 000000000000 FX_0001.TMP"});
  EXPECT_TRUE(FileExists(root_ + "/C/KORVO/KEEP.TMP"));
  EXPECT_TRUE(Has("NOTES.TXT"));
  EXPECT_TRUE(Has("TQSPOOL2.DBF"));
  // A mark carries the spool file's name with another extension, so none may appear next to the
  // outside file either.
  EXPECT_FALSE(FileExists(root_ + "/C/KORVO/KEEP.FNO"));
  ExpectNoMarks();
}

// Marks an interrupted clean-up left are not taken for this one's.
TEST_F(PurgeSpoolTest, LeftoverMarksOfAnEarlierRunDeleteNothing) {
  REQUIRE_PERL_XBASE();
  // Only FX_0009.TMP has an entry, and it is pending; FX_0007.TMP has none. Both spool files must
  // outlive the .FNO marks lying beside them, while the marks themselves are cleared away.
  WriteTable("TQSPOOL2", kSpoolFields, {Row("A", "000000000000", "1", "FX_0009.TMP")});
  Touch("FX_0009.TMP");
  Touch("FX_0009.FNO");
  Touch("FX_0007.TMP");
  Touch("FX_0007.FNO");
  PurgeSpool(7, folder_);
  EXPECT_TRUE(Has("FX_0009.TMP"));
  EXPECT_TRUE(Has("FX_0007.TMP"));
  ExpectNoMarks();
}

TEST_F(PurgeSpoolTest, AnOutboxThatCannotBeOpenedIsLeftAlone) {
  // A plain file stands where the parent folder should be, so the outbox folder cannot be made or
  // opened. The purge must return without replacing that file.
  WriteFile("C:\\KORVO\\BLOCKED", "a file where the folder would go");
  PurgeSpool(7, "C:\\KORVO\\BLOCKED\\SPOOL");
  EXPECT_TRUE(FileExists(root_ + "/C/KORVO/BLOCKED"));
  EXPECT_FALSE(DirectoryExists(root_ + "/C/KORVO/BLOCKED/SPOOL"));
}

// Perl's XBase reads the packed table and the rebuilt index.
TEST_F(PurgeSpoolTest, CrosscheckPurgedTableHoldsOnlyTheRemainingRows) {
  REQUIRE_PERL_XBASE();
  // The leading * writes FX_0003.TMP as a row already deleted, which the pack must drop along with
  // the cancelled row and the one sent on the 2nd.
  WriteTable("TQSPOOL2", kSpoolFields,
             {Row("Z", "202612161000", "0", "FX_0001.TMP"), Row("A", "000000000000", "0", "FX_0002.TMP"),
              "*" + Row("A", "000000000000", "0", "FX_0003.TMP"), Row("S", "202612020000", "0", "FX_0004.TMP"),
              Row("S", "202612151000", "0", "FX_0005.TMP")});
  PurgeSpool(7, folder_);
  const std::vector<std::string> lines = ReadWithPerl("TQSPOOL2", true);
  // One line that is not a record, the two rows left and one line for each of the three tags,
  // which the second argument of ReadWithPerl asks for.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[1].substr(0, 31), "A|000000000000|0|3|FX_0002.TMP|");
  EXPECT_EQ(lines[2].substr(0, 31), "S|202612151000|0|3|FX_0005.TMP|");
  EXPECT_EQ(lines[3].substr(0, 5), "TAG1=");
  EXPECT_EQ(lines[4].substr(0, 5), "TAG2=");
  EXPECT_EQ(lines[5], "TAG3=LEFT(S_EMAILD,30)");
}

// ---- the reindexing ---------------------------------------------------------------------

class ReindexPurgesTheOutbox : public PurgeSpoolTest, public ::testing::WithParamInterface<bool> {
protected:
  // The base SetUp runs first because the drive folders are made under its root_. The global table
  // list is saved and every slot cleared, so that slot 17, the one the test reindexes, is the only
  // one defined. Its table is created as VLEMP01.DBF, the slot's name followed by the company
  // number.
  void SetUp() override {
    PurgeSpoolTest::SetUp();
    ForceDirectories(root_ + "/D/DATOS");
    SetDriveFolder('D', root_ + "/D");
    auto& g = *ZQ7GLOB;
    saved_ = g.Fitxers;
    for (auto& f : g.Fitxers) f = ZQ7DefFitx();
    g.DataRoot = "D:\\";
    g.DataFolder = "D:\\DATOS\\";
    g.CompanyNumber = "01";
    g.TablePrefix = "VL";
    g.Fitxers[17].Name = "VLEMP";
    g.Fitxers[17].Tags = "I_EMPRESA";
    TZQ7Taula company(nullptr);
    company.SetSubdir("D:\\DATOS");
    company.SetTableName("VLEMP01.DBF");
    company.ClearFieldDefinitions();
    company.AddFieldDefinition("I_EMPRESA", "C", 20, 0);
    company.CreateTable();
    // Connects the purge to the reindexing; without this call the reindexing in the test would
    // have no purge to run.
    InstallSpoolPurge();
  }
  // The services and the table list are global, so they are put back here or the installed purge
  // would also run in later tests; the base fixture is taken down last.
  void TearDown() override {
    ReindexServices = TReindexServices();
    ZQ7GLOB->Fitxers = saved_;
    PurgeSpoolTest::TearDown();
  }
  ZQ7Fitxers saved_;
};

// The parameter is OwnSpoolFolder. When false, the reindexing purges the folder: the cancelled
// entry and its file go and one row is left. When true, the file and both rows stay.
TEST_P(ReindexPurgesTheOutbox, PackingPurgesTheSharedSpoolFolder) {
  REQUIRE_PERL_XBASE();
  const bool own = GetParam();
  WriteTable("TQSPOOL2", kSpoolFields,
             {Row("Z", "202612161000", "0", "FX_0001.TMP"), Row("A", "000000000000", "0", "FX_0002.TMP")});
  Touch("FX_0001.TMP");
  auto& g = *ZQ7GLOB;
  g.SpoolFolder = folder_;
  g.OwnSpoolFolder = own;
  // Slot 17 is the company table, not the outbox: the purge comes as a side effect of the
  // reindexing, and the result must still be true.
  ASSERT_TRUE(ReindexCompanyFiles(g.Fitxers, 17, nullptr, false, true));
  EXPECT_EQ(Has("FX_0001.TMP"), own);
  EXPECT_EQ(Rows().size(), own ? 2u : 1u);
}
INSTANTIATE_TEST_SUITE_P(Cases, ReindexPurgesTheOutbox, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "OwnSpoolFolder" : "Shared"); });

}  // namespace
