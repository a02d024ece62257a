// The outbox table: due times, states, opening, creation, the conversion of
// older outboxes and the rebuilding of their index.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SpoolFixture.h"
#include "correspondence/ZQ7SPOOL.h"
#include "platform/rtl/DateTime.h"
#include "xbase/ZQ7ESTRU.h"
#include "xbase/ZQ7TAULA.h"

namespace {

// ---- due times --------------------------------------------------------------------

struct AfterMinutesCase {
  // Local date and time that stand for the present moment; the test sets seconds and milliseconds
  // to zero.
  int year, month, day, hour, minute;
  int minutes;
  // The result as twelve digits, year, month, day, hour and minute, so that comparing two such
  // texts as strings also compares their times.
  const char* expected;
};
class SpoolTimeAfterMinutesTest : public ::testing::TestWithParam<AfterMinutesCase> {};

// Checks both overloads against the same expected text: one is given the present time, the other
// reads it from SpoolClock and writes into a string.
TEST_P(SpoolTimeAfterMinutesTest, CarriesOverHoursDaysAndYears) {
  const auto& c = GetParam();
  const TDateTime now = EncodeDateTime(c.year, c.month, c.day, c.hour, c.minute, 0, 0);
  EXPECT_EQ(SpoolTimeAfterMinutes(now, c.minutes), c.expected);
  // The lambda holds its own copy of now. This suite does not use SpoolFixture, whose TearDown
  // resets the clock, so the test has to clear SpoolClock itself or later tests would run with
  // this fixed time.
  SpoolClock = [now] { return now; };
  std::string text;
  SpoolTimeAfterMinutes(c.minutes, text);
  SpoolClock = nullptr;
  EXPECT_EQ(text, c.expected);
}
// Each case crosses one more boundary: 10:50 plus 130 minutes is 13:00, 23:50 plus 15 is 00:05 on
// the 17th, and one minute after 23:59 on 31 December is the first minute of 2027. 2028 is a leap
// year, so 28 February 23:45 plus 15 gives the 29th.
INSTANTIATE_TEST_SUITE_P(Cases, SpoolTimeAfterMinutesTest,
                         ::testing::Values(AfterMinutesCase{2026, 12, 16, 10, 50, 15, "202612161105"},
                                           AfterMinutesCase{2026, 12, 16, 8, 5, 0, "202612160805"},
                                           AfterMinutesCase{2026, 12, 16, 10, 50, 130, "202612161300"},
                                           AfterMinutesCase{2026, 12, 16, 23, 50, 15, "202612170005"},
                                           AfterMinutesCase{2026, 12, 31, 23, 59, 1, "202701010000"},
                                           AfterMinutesCase{2028, 2, 28, 23, 45, 15, "202802290000"}));

struct DueCase {
  int hour, minute;
  // With shared false the cases expect the current minute, whatever the other two values are. With
  // shared true, fax and tipo decide the time.
  bool shared, fax;
  // For a shared outbox "A" gives the all-zero time for fax and e-mail alike. The empty text gives
  // it for fax but the next even hour for e-mail, and "B" sends a fax at 20:15.
  const char* tipo;
  const char* expected;
};
class SpoolDueTimeTest : public ::testing::TestWithParam<DueCase> {};

// The date is the same in every case, so a wrong date in the result comes from the function and
// not from the parameters.
TEST_P(SpoolDueTimeTest, FollowsTheOutboxAndTheKindOfMessage) {
  const auto& c = GetParam();
  EXPECT_EQ(SpoolDueTime(EncodeDateTime(2026, 12, 16, c.hour, c.minute, 0, 0), c.shared, c.fax, c.tipo),
            c.expected);
}
// The even hour has to be later than the present one: 9:41 gives 10:00, but 10:00 exactly gives
// 12:00. From 22:00 on the next even hour is 24, written as 00 without moving the date, so the
// text sorts before the present time.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpoolDueTimeTest,
    ::testing::Values(DueCase{9, 41, false, false, "", "202612160941"},  // sent at once: now
                      DueCase{9, 41, false, true, "B", "202612160941"},
                      DueCase{9, 41, true, true, "B", "202612162015"},  // fax in the evening
                      DueCase{9, 41, true, true, "", "000000000000"},
                      DueCase{9, 41, true, true, "A", "000000000000"},
                      DueCase{9, 41, true, false, "A", "000000000000"},
                      DueCase{9, 41, true, false, "", "202612161000"},  // e-mail at the next even hour
                      DueCase{10, 0, true, false, "B", "202612161200"},
                      DueCase{0, 10, true, false, "", "202612160200"},
                      DueCase{21, 59, true, false, "", "202612162200"},
                      DueCase{22, 0, true, false, "", "202612160000"},  // the date stays: due at once
                      DueCase{23, 30, true, false, "", "202612160000"}));

// ---- the cut-off of the clean-up ------------------------------------------------------

struct ThresholdCase {
  int year, month, day;
  // Days to keep, counted back from the given date; each Sunday among them moves the cut-off back
  // one day more.
  int days;
  const char* expected;
};
class SpoolPurgeThresholdTest : public ::testing::TestWithParam<ThresholdCase> {};

// The time of day passed in is 10:30, yet the expected texts end in 0000: the cut-off is the start
// of its day.
TEST_P(SpoolPurgeThresholdTest, SundaysCountTwice) {
  const auto& c = GetParam();
  EXPECT_EQ(SpoolPurgeThreshold(EncodeDateTime(c.year, c.month, c.day, 10, 30, 0, 0), c.days), c.expected);
}
// For 31 days, 16 December goes back to 15 November. The Sundays on the way are 13 and 6 December
// and 29, 22 and 15 November, so five more days lead to 10 November. The last case does the same
// across the new year: 2 January less 7 days, less one for Sunday 27 December, is 25 December.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpoolPurgeThresholdTest,
    ::testing::Values(ThresholdCase{2026, 12, 16, 7, "202612080000"},   // Wednesday: one Sunday, 8 days
                      ThresholdCase{2026, 12, 16, 0, "202612160000"},
                      ThresholdCase{2026, 12, 14, 1, "202612120000"},   // Monday: yesterday a Sunday
                      ThresholdCase{2026, 12, 13, 1, "202612120000"},   // Sunday itself counts once
                      ThresholdCase{2026, 12, 16, 31, "202611100000"},  // five Sundays
                      ThresholdCase{2027, 1, 2, 7, "202612250000"}));

// ---- states ---------------------------------------------------------------------

struct StateCase {
  const char* state;
  // Tells sent entries apart: with state "S", "R" gives 1358, "E" gives 1359, and "N" or blank
  // gives 1362. The other states are expected to give their own text whatever stands here.
  const char* emailC;
  // Number of the text to show; 0 means that the state has none, as for "X" or an empty state.
  int text;
};
class SpoolStateTextTest : public ::testing::TestWithParam<StateCase> {};

TEST_P(SpoolStateTextTest, ShowsEachStateByItsText) {
  EXPECT_EQ(SpoolStateText(GetParam().state, GetParam().emailC), GetParam().text)
      << GetParam().state << GetParam().emailC;
}
INSTANTIATE_TEST_SUITE_P(Cases, SpoolStateTextTest,
                         ::testing::Values(StateCase{"A", "N", 1361}, StateCase{"@", "", 1360},
                                           StateCase{"M", "N", 1365}, StateCase{"N", "N", 1364},
                                           StateCase{"O", "E", 1366}, StateCase{"Z", "R", 1363},
                                           StateCase{"S", "R", 1358}, StateCase{"S", "E", 1359},
                                           StateCase{"S", "N", 1362}, StateCase{"S", "", 1362},
                                           StateCase{"X", "N", 0}, StateCase{"", "", 0}));

// Twelve zeros mark an entry without a due time. An empty string is not the same thing and gives
// 0, as a real time does.
TEST(SpoolTimeText, OnlyTheEmptyTimeHasAText) {
  EXPECT_EQ(SpoolTimeText("000000000000"), 1367);
  EXPECT_EQ(SpoolTimeText("202612161030"), 0);
  EXPECT_EQ(SpoolTimeText(""), 0);
}

// ---- spool file names ---------------------------------------------------------------

struct NameCase {
  const char* name;
  bool spoolFile;
};
class SpoolFileNameTest : public ::testing::TestWithParam<NameCase> {};

// A name has to be FX_, four hexadecimal digits and .TMP, in either case. This matters because a
// name that passes may be deleted, so nothing that leads to another folder or drive may match.
TEST_P(SpoolFileNameTest, OnlyBareSpoolFileNamesAreFilesToDelete) {
  EXPECT_EQ(IsSpoolFileName(GetParam().name), GetParam().spoolFile) << GetParam().name;
}
// Some wrong names have the right length of eleven characters, such as ..\FX_1.TMP and
// FX_/A2B.TMP, so a check of length and extension alone would let them through.
INSTANTIATE_TEST_SUITE_P(Cases, SpoolFileNameTest,
                         ::testing::Values(NameCase{"FX_1A2B.TMP", true}, NameCase{"fx_00ab.tmp", true},
                                           NameCase{"FX_0000.TMP", true}, NameCase{"", false},
                                           NameCase{"FX_1A2G.TMP", false}, NameCase{"FX_1A2.TMP", false},
                                           NameCase{"FX_1A2B.DBF", false}, NameCase{"TQSPOOL2.DBF", false},
                                           NameCase{"..\\FX_1.TMP", false}, NameCase{"C:FX_1A2.TMP", false},
                                           NameCase{"FX_1A2B\\.TMP", false}, NameCase{"FX_/A2B.TMP", false}));

// ---- the table ------------------------------------------------------------------------

using SpoolTableTest = SpoolFixture;

// The folder starts empty, so opening the outbox has to create both the table and its index.
TEST_F(SpoolTableTest, CreatesTheTableWithItsFieldsAndTags) {
  TZQ7Taula* t = Outbox();
  ASSERT_TRUE(t->Active());
  struct Field {
    const char* name;
    const char* type;
    int width;
  };
  // The order counts as well as the contents, because the loop below compares by position. A field
  // added or moved here also has to change in kSpoolFields and SpoolTableStructure.
  const Field fields[] = {{"S_ESTADO", "C", 1},   {"S_DIAHORA", "C", 12}, {"S_GRUPO", "C", 1},
                          {"S_REINT", "N", 1},    {"S_FICH", "C", 12},    {"S_EMPENV", "C", 30},
                          {"S_USUENV", "C", 1},   {"S_USUENVL", "C", 25}, {"S_USUREC", "C", 30},
                          {"S_TELFAX", "C", 60},  {"S_EMPRESA", "C", 30}, {"S_ORIGEN", "C", 60},
                          {"S_ASUNTO", "C", 60},  {"S_FECHACS", "C", 10}, {"S_HORACS", "C", 6},
                          {"S_EMAILC", "C", 1},   {"S_EMAILD", "C", 60}};
  ASSERT_EQ(t->FieldCount(), 17);
  for (int i = 0; i < 17; ++i) {
    const Field& f = fields[i];
    EXPECT_EQ(t->Fields()[i]->FieldName, f.name) << i;
    EXPECT_EQ(t->EngineFieldType(f.name), f.type) << f.name;
    EXPECT_EQ(t->FieldWidth(f.name), f.width) << f.name;
    EXPECT_EQ(t->FieldDecimals(f.name), 0) << f.name;
  }
  EXPECT_EQ(TagNames(*t), (std::vector<std::string>{"TAG1", "TAG2", "TAG3"}));
  EXPECT_EQ(t->IndexName(), "TAG1");
  EXPECT_EQ(t->RecordCount(), 0);
  // The structure the program rebuilds old tables from is the same.
  ASSERT_EQ(SpoolTableStructure.size(), 17u);
  for (int i = 0; i < 17; ++i) EXPECT_EQ(SpoolTableStructure[static_cast<size_t>(i)].Name, fields[i].name);
}

// The table's own Subdir must show the replacement folder, and the files are looked for one level
// above the fixture's SPOOLER folder.
TEST_F(SpoolTableTest, EmptyFolderNameUsesTheKorvoFolder) {
  TZQ7Taula* t = NewTable();
  ASSERT_TRUE(OpenSpoolTable(*t, "", false, false));
  EXPECT_TRUE(t->Active());
  EXPECT_EQ(t->Subdir(), "C:\\KORVO\\");
  EXPECT_TRUE(FileExists(root_ + "/C/KORVO/TQSPOOL2.DBF"));
  EXPECT_TRUE(FileExists(root_ + "/C/KORVO/TQSPOOL2.CDX"));
}

// Uses the overload that returns the table instead of filling one in. The folder is given without
// a closing backslash, and more than one level of it is missing.
TEST_F(SpoolTableTest, CreatesMissingFolders) {
  auto t = OpenSpoolTable("C:\\KORVO\\USERS\\B\\SPOOL", false, false);
  ASSERT_TRUE(t);
  EXPECT_TRUE(t->Active());
  EXPECT_TRUE(FileExists(root_ + "/C/KORVO/USERS/B/SPOOL/TQSPOOL2.DBF"));
}

// A plain file already has the name of the parent folder, so the folder cannot be created. One
// overload reports this with a null result, the other with false and a table left closed.
TEST_F(SpoolTableTest, FolderThatCannotBeMadeGivesNoTable) {
  WriteFile("C:\\KORVO\\BLOCKED", "a file where the folder would go");
  EXPECT_EQ(OpenSpoolTable("C:\\KORVO\\BLOCKED\\SPOOL", false, false), nullptr);
  TZQ7Taula mine(nullptr);
  EXPECT_FALSE(OpenSpoolTable(mine, "C:\\KORVO\\BLOCKED\\SPOOL", false, false));
  EXPECT_FALSE(mine.Active());
}

// TAG1 sorts by S_GRUPO, then S_ESTADO, then time, with the time reversed for state "S". In group
// 0 the "A" entries come first by rising time (0005, 0002), then "O" (0006), then "S" from newest
// to oldest (0004, 0001). Group 1 follows with 0003.
TEST_F(SpoolTableTest, TagOneListsByRunAndStateWithSentEntriesNewestFirst) {
  REQUIRE_PERL_XBASE();
  WriteTable("TQSPOOL2", kSpoolFields,
             {Row("S", "202612010800", "0", "FX_0001.TMP"), Row("A", "202612010900", "0", "FX_0002.TMP"),
              Row("A", "202612011000", "1", "FX_0003.TMP"), Row("S", "202612020800", "0", "FX_0004.TMP"),
              Row("A", "000000000000", "0", "FX_0005.TMP"), Row("O", "202611300000", "0", "FX_0006.TMP")});
  TZQ7Taula* t = Outbox();
  ASSERT_TRUE(t->Active());
  EXPECT_EQ(t->IndexName(), "TAG1");
  EXPECT_EQ(Column(*t, "S_FICH"), (std::vector<std::string>{"FX_0005.TMP", "FX_0002.TMP", "FX_0006.TMP",
                                                            "FX_0004.TMP", "FX_0001.TMP", "FX_0003.TMP"}));
}

// The old table has another name, TQSPOOL, and 15 fields. Its live rows are copied into a new
// TQSPOOL2, while the row marked "*" as deleted is dropped.
TEST_F(SpoolTableTest, AnOlderOutboxIsCopiedAndLeftInPlace) {
  REQUIRE_PERL_XBASE();
  WriteTable("TQSPOOL", kSpoolFieldsFirstVersion,
             {Row("A", "000000000000", "0", "FX_0001.TMP", 15), "*" + Row("Z", "202612010000", "0", "FX_0002.TMP", 15),
              Row("S", "202612150930", "1", "FX_0003.TMP", 15)});
  const std::string old = Bytes("TQSPOOL.DBF");
  TZQ7Taula* t = Outbox();
  ASSERT_TRUE(t->Active());
  ASSERT_EQ(t->FieldCount(), 17);
  // Without an index the rows come in the order they were written, which the lists below rely on.
  t->SetIndexName("");
  EXPECT_EQ(Column(*t, "S_FICH"), (std::vector<std::string>{"FX_0001.TMP", "FX_0003.TMP"}));
  EXPECT_EQ(Column(*t, "S_ESTADO"), (std::vector<std::string>{"A", "S"}));
  EXPECT_EQ(Column(*t, "S_DIAHORA"), (std::vector<std::string>{"000000000000", "202612150930"}));
  EXPECT_EQ(Column(*t, "S_ASUNTO"), (std::vector<std::string>{"Comanda FX_0001.TMP", "Comanda FX_0003.TMP"}));
  EXPECT_EQ(Column(*t, "S_REINT"), (std::vector<std::string>{"3", "3"}));
  // The two fields that the old table lacks get set values: "N" for S_EMAILC and blank for
  // S_EMAILD.
  EXPECT_EQ(Column(*t, "S_EMAILC"), (std::vector<std::string>{"N", "N"}));
  EXPECT_EQ(Column(*t, "S_EMAILD"), (std::vector<std::string>{"", ""}));
  EXPECT_EQ(TagNames(*t), (std::vector<std::string>{"TAG1", "TAG2", "TAG3"}));
  EXPECT_EQ(Bytes("TQSPOOL.DBF"), old);
}

// Here the old table already has the name TQSPOOL2, so it has to be replaced by the converted one.
// Two rows share the file FX_0002.TMP, which shows that rows are not merged by file name.
TEST_F(SpoolTableTest, ATableWithoutEmailDGetsItWithEveryRow) {
  REQUIRE_PERL_XBASE();
  WriteTable("TQSPOOL2", kSpoolFieldsWithoutEmailD,
             {Row("S", "202612150930", "0", "FX_0001.TMP", 16, "E"), Row("S", "202612141200", "1", "FX_0002.TMP", 16, "R"),
              Row("A", "000000000000", "1", "FX_0002.TMP", 16, "N")});
  // The index the older version kept for it.
  {
    TZQ7Taula* old = NewTable();
    old->SetSubdir(folder_);
    old->SetTableName("TQSPOOL2.DBF");
    // The table is opened exclusively to build the index, and closed again before the outbox is
    // opened, since a table that is open elsewhere is not upgraded.
    old->SetExclusive(true);
    old->OpenWithRetry();
    old->TagDefinitions = {{"TAG1", SpoolTag1Expression, "", false, false},
                           {"TAG2", SpoolTag2Expression, "", false, false}};
    CreateIndexFile(old, "TQSPOOL2.CDX");
    old->Close();
  }
  TZQ7Taula* t = Outbox();
  ASSERT_TRUE(t->Active());
  ASSERT_TRUE(t->FindField("S_EMAILD"));
  // The old index had two tags, so finding TAG3 proves that it was rebuilt after the conversion
  // and not reused.
  EXPECT_EQ(TagNames(*t), (std::vector<std::string>{"TAG1", "TAG2", "TAG3"}));
  t->SetIndexName("");
  EXPECT_EQ(Column(*t, "S_DIAHORA"), (std::vector<std::string>{"202612150930", "202612141200", "000000000000"}));
  EXPECT_EQ(Column(*t, "S_GRUPO"), (std::vector<std::string>{"0", "1", "1"}));
  EXPECT_EQ(Column(*t, "S_USUREC"), (std::vector<std::string>{"Pere Vila", "Pere Vila", "Pere Vila"}));
  // The rows were written with "E", "R" and "N", but the conversion sets S_EMAILC to "N" in each
  // of them.
  EXPECT_EQ(Column(*t, "S_EMAILC"), (std::vector<std::string>{"N", "N", "N"}));
  // Nothing of the conversion is left behind.
  EXPECT_EQ(Entries(), (std::vector<std::string>{"TQSPOOL2.CDX", "TQSPOOL2.DBF"}));
  EXPECT_EQ(TempFileCount(), 0);
}

// The first half calls the upgrade directly with every rename refused; the second opens the outbox
// normally while the table still cannot be replaced.
TEST_F(SpoolTableTest, AnUpgradeThatCannotPutItsFileInPlaceKeepsTheOldTable) {
  REQUIRE_PERL_XBASE();
  WriteTable("TQSPOOL2", kSpoolFieldsWithoutEmailD,
             {Row("A", "000000000000", "0", "FX_0001.TMP", 16), Row("S", "202612141200", "0", "FX_0002.TMP", 16)});
  const std::string old = Bytes("TQSPOOL2.DBF");
  int refused = 0;
  TableToolsRenameFile = [&](const std::string&, const std::string&, bool) {
    ++refused;
    return false;
  };
  TZQ7Taula* t = NewTable();
  t->SetSubdir(folder_);
  t->SetTableName("TQSPOOL2.DBF");
  // hasEmailD starts as true, the opposite of what is expected, so the check below fails if the
  // upgrade leaves it unset.
  bool hasEmailD = true, rebuild = false;
  UpgradeSpoolTable(*t, hasEmailD, rebuild);
  // Proves that the upgrade got as far as the rename; otherwise the unchanged table would say
  // nothing about a failed replacement.
  EXPECT_GT(refused, 0);
  EXPECT_FALSE(hasEmailD);
  EXPECT_FALSE(rebuild);
  // After a failure the table is handed back closed and no longer exclusive, so the caller can
  // open it in the ordinary shared way.
  EXPECT_FALSE(t->Active());
  EXPECT_FALSE(t->Exclusive());
  EXPECT_EQ(Bytes("TQSPOOL2.DBF"), old);
  EXPECT_EQ(Entries(), std::vector<std::string>{"TQSPOOL2.DBF"});
  EXPECT_EQ(TempFileCount(), 0);

  // Opened all the same, the outbox is the old one with its index for two tags.
  TableToolsRenameFile = [](const std::string& a, const std::string& b, bool s) {
    return UpperCase(ExtractFileExt(b)) != ".DBF" && ZQ1RenameFile(a, b, s);
  };
  TZQ7Taula* o = Outbox();
  ASSERT_TRUE(o->Active());
  EXPECT_FALSE(o->FindField("S_EMAILD"));
  // TAG3 is built on S_EMAILD, which this table does not have, so the index stops at two tags.
  EXPECT_EQ(TagNames(*o), (std::vector<std::string>{"TAG1", "TAG2"}));
  o->SetIndexName("");
  EXPECT_EQ(Column(*o, "S_FICH"), (std::vector<std::string>{"FX_0001.TMP", "FX_0002.TMP"}));
}

// Perl writes the .DBF alone, so the table has all its fields but no index beside it.
TEST_F(SpoolTableTest, AMissingIndexIsBuilt) {
  REQUIRE_PERL_XBASE();
  WriteTable("TQSPOOL2", kSpoolFields, {Row("A", "000000000000", "0", "FX_0001.TMP")});
  TZQ7Taula* t = Outbox();
  ASSERT_TRUE(t->Active());
  EXPECT_TRUE(FileExists(Native("TQSPOOL2.CDX")));
  EXPECT_EQ(TagNames(*t), (std::vector<std::string>{"TAG1", "TAG2", "TAG3"}));
}

// An index written by an older version with 7 tags is rebuilt with the
// outbox's tags; one with 2 or 3 tags is used as it is.
struct TagCountCase {
  // Becomes the last part of the test's name, so it may hold only letters, digits and underscores.
  const char* what;
  // How many of the expressions below, taken from the first, go into the prepared index.
  int tags;
  bool rebuilt;
};
// The fixture supplies the folder and tables, and WithParamInterface adds the parameter to a
// fixture that has none of its own.
class SpoolIndexLayoutTest : public SpoolFixture, public ::testing::WithParamInterface<TagCountCase> {};

TEST_P(SpoolIndexLayoutTest, OnlyTheOlderSevenTagLayoutIsRebuilt) {
  REQUIRE_PERL_XBASE();
  const auto& c = GetParam();
  WriteTable("TQSPOOL2", kSpoolFields,
             {Row("A", "000000000000", "0", "FX_0001.TMP"), Row("S", "202612141200", "0", "FX_0002.TMP")});
  // None of these is the outbox's own expression for its tag, so the definitions show whether the
  // index was rebuilt or kept.
  const char* expressions[] = {"S_ESTADO+S_DIAHORA", "S_USUENV+S_DIAHORA", "S_FICH", "S_USUREC",
                               "S_EMPRESA", "S_TELFAX", "S_ASUNTO"};
  {
    TZQ7Taula* old = NewTable();
    old->SetSubdir(folder_);
    old->SetTableName("TQSPOOL2.DBF");
    old->SetExclusive(true);
    old->OpenWithRetry();
    for (int i = 0; i < c.tags; ++i)
      old->TagDefinitions.push_back({"TAG" + std::to_string(i + 1), expressions[i], "", false, false});
    CreateIndexFile(old, "TQSPOOL2.CDX");
    old->Close();
  }
  const std::string before = Bytes("TQSPOOL2.CDX");
  TZQ7Taula* t = Outbox();
  ASSERT_TRUE(t->Active());
  EXPECT_EQ(t->IndexName(), "TAG1");
  // The number of tags decides, not their expressions: even with foreign expressions, an index of
  // two or three tags is kept.
  if (c.rebuilt) {
    EXPECT_EQ(TagNames(*t), (std::vector<std::string>{"TAG1", "TAG2", "TAG3"}));
    EXPECT_EQ(UpperCase(t->IndexDefs()[0].Expression), UpperCase(SpoolTag1Expression));
  } else {
    EXPECT_EQ(t->IndexDefs().Count(), c.tags);
    // Closed first, so that the bytes compared are those of the file after the table has finished
    // with it.
    t->Close();
    EXPECT_EQ(Bytes("TQSPOOL2.CDX"), before);
  }
}
INSTANTIATE_TEST_SUITE_P(Cases, SpoolIndexLayoutTest,
                         ::testing::Values(TagCountCase{"SevenTags", 7, true}, TagCountCase{"ThreeTags", 3, false},
                                           TagCountCase{"TwoTags", 2, false}),
                         [](const auto& info) { return std::string(info.param.what); });

// Perl's XBase reads the table and the index the outbox was created with.
TEST_F(SpoolTableTest, CrosscheckCreatedTableAndTagsReadByPerlXBase) {
  REQUIRE_PERL_XBASE();
  TZQ7Taula* t = Outbox();
  ASSERT_TRUE(t->Active());
  // Fills six fields and leaves the rest blank, so the reader also shows how untouched fields are
  // stored.
  t->Append();
  t->FieldByName("S_ESTADO")->SetAsString("A");
  t->FieldByName("S_DIAHORA")->SetAsString("000000000000");
  t->FieldByName("S_GRUPO")->SetAsString("0");
  t->FieldByName("S_REINT")->SetAsInteger(3);
  t->FieldByName("S_FICH")->SetAsString("FX_00AB.TMP");
  t->FieldByName("S_EMAILC")->SetAsString("N");
  t->Post();
  // The row has to be on disk and the files released before another program reads them.
  t->Close();
  const std::vector<std::string> lines = ReadWithPerl("TQSPOOL2", true);
  // One line of fields, one record and three tags. In the record, eleven separators lie between
  // field 5 and field 16, and the last "|" stands before the blank S_EMAILD.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], kSpoolFields);
  // Fields 6 to 15 stayed blank.
  EXPECT_EQ(lines[1], "A|000000000000|0|3|FX_00AB.TMP" + std::string(11, '|') + "N|");
  // The expressions are spelled out here instead of using the constants, so a change to a constant
  // that would alter the index on disk makes the test fail.
  EXPECT_EQ(lines[2], std::string("TAG1=") + "S_GRUPO+S_ESTADO+IIF(S_ESTADO=\"S\",DESCEND(S_DIAHORA),S_DIAHORA)");
  EXPECT_EQ(lines[3],
            std::string("TAG2=") + "S_GRUPO+S_USUENV+S_ESTADO+IIF(S_ESTADO=\"S\",DESCEND(S_DIAHORA),S_DIAHORA)");
  EXPECT_EQ(lines[4], "TAG3=LEFT(S_EMAILD,30)");
}

}  // namespace

namespace {

// Another workstation has the older table open: it stays as it is and is
// tried again at the next opening.
TEST_F(SpoolTableTest, AnOlderTableOpenElsewhereIsLeftForTheNextOpening) {
  REQUIRE_PERL_XBASE();
  WriteTable("TQSPOOL2", kSpoolFieldsWithoutEmailD, {Row("A", "000000000000", "0", "FX_0001.TMP", 16)});
  const std::string old = Bytes("TQSPOOL2.DBF");
  TZQ7Taula* other = NewTable();
  other->SetSubdir(folder_);
  other->SetTableName("TQSPOOL2.DBF");
  // Opened without asking for exclusive use, as a normal workstation would; that is enough to hold
  // the upgrade back.
  other->OpenWithRetry();
  TZQ7Taula* t = NewTable();
  t->SetSubdir(folder_);
  t->SetTableName("TQSPOOL2.DBF");
  bool hasEmailD = true, rebuild = false;
  UpgradeSpoolTable(*t, hasEmailD, rebuild);
  // Being refused counts as "not upgraded" and not as an error: both flags are false and the table
  // is no longer set to exclusive, so it can still be used in its old form.
  EXPECT_FALSE(hasEmailD);
  EXPECT_FALSE(rebuild);
  EXPECT_FALSE(t->Exclusive());
  EXPECT_EQ(Bytes("TQSPOOL2.DBF"), old);
  other->Close();
  // The same table object is used again, so the first attempt must have left nothing in it that
  // prevents a second. This time the field is added, and rebuild tells the caller that the index
  // has to be made anew.
  UpgradeSpoolTable(*t, hasEmailD, rebuild);
  EXPECT_TRUE(hasEmailD);
  EXPECT_TRUE(rebuild);
}

}  // namespace
