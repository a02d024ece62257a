// TCB4Table over tables the older engine wrote: tag order, ranges, filters,
// key searches, master/detail, OEM text, memo bytes, field encodings, and
// writes read back by Perl's XBase.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/rtl/CodePage.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "tests/ClassicNumbers.h"
#include "xbase/CB4Tables.h"
#include "tests/platform/sql/TestServers.h"

namespace fs = std::filesystem;

namespace {

// The fallback path is relative, so without ZQ_TEST_DATA the tests must run from the directory
// that holds tests/data.
std::string DataDir() {
  const char* d = std::getenv("ZQ_TEST_DATA");
  return d ? d : "tests/data";
}

// Undoes the dumps' escapes (\\ and \xHH).
std::string Unescape(const std::string& s) {
  // Bytes that begin neither complete escape are copied as they stand, so a lone backslash at the
  // end of the text survives.
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // The doubled backslash is tested first so that an escaped backslash followed by the text x41
    // gives a backslash and x41, not the letter A.
    if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '\\') { out += '\\'; ++i; }
    else if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x') {
      // The two characters must start with a hex digit, since std::stoi throws otherwise.
      // Advancing by 3, plus the loop's own step, passes the four characters of the escape.
      out += static_cast<char>(std::stoi(s.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else out += s[i];
  }
  return out;
}

// Splits a tab-separated dump into rows of text, leaving the escapes for the caller to undo. A
// file that cannot be opened gives an empty result and no error, so a test that loops over the
// rows should first assert that there are some. An empty column at the end of a line is dropped by
// getline, while one in the middle is kept.
std::vector<std::vector<std::string>> ReadDump(const std::string& name) {
  std::ifstream in(DataDir() + "/codebase-written/" + name, std::ios::binary);
  std::vector<std::vector<std::string>> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> cols;
    std::stringstream ss(line);
    std::string c;
    while (std::getline(ss, c, '\t')) cols.push_back(c);
    rows.push_back(cols);
  }
  return rows;
}

// Strips trailing blanks and also control bytes, including zero. The cast matters where char is
// signed: an accented byte such as 0xF1 would count as negative, compare below the blank and be
// cut off.
std::string TrimRight(std::string s) {
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.pop_back();
  return s;
}

// Gives each test its own copy of CB_SMALL in a temporary folder, an open database bound to the
// engine, and the dump of the records to compare against. Tests get their tables from Table(), set
// index and options while these are closed, and then open them. The dump describes the table
// before any write of the test.
class CB4TableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The handler throws, so an engine that cannot be loaded fails SetUp with the loader's
    // message. It is installed just for the construction of the binding.
    SetEngineLoadFailure([](const std::string& m) { throw std::runtime_error(m); });
    binding = std::make_unique<TZQ1PtrCBDLL>(false);
    SetEngineLoadFailure(nullptr);
    // Process id and test name keep parallel runs apart. The name of a parameterised test holds a
    // slash, as in RecordsArriveInTagOrder/0, so the path can be one level deeper; this is why
    // create_directories is used below.
    dir = fs::temp_directory_path() / ("cb4table_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // fs::copy_file refuses an existing target, so remains of an earlier run with the same process
    // id must go first.
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const char* ext : {".DBF", ".CDX", ".FPT"})
      fs::copy_file(DataDir() + "/codebase-written/CB_SMALL" + ext, dir / (std::string("CB_SMALL") + ext));
    // The database gets the engine binding before it opens, and its name is the one Table() gives
    // to each table, which is how the two are connected.
    db = std::make_unique<TCB4Database>(nullptr);
    db->InitEngine(binding.get());
    db->SetDatabaseName("CB4TableTest");
    db->Open();
    records = ReadDump("CB_SMALL_records.txt");
  }
  // Tables go before the database they belong to, and the files after both, when no handle needs
  // them any more. The binding is destroyed later, with the fixture itself, so it outlives
  // everything that calls it.
  void TearDown() override {
    tables.clear();
    db.reset();
    fs::remove_all(dir);
  }
  // Returns a closed table so that the caller can still choose index, filter and mode. The
  // reference stays good when further tables are added: the vector may move its pointers, but not
  // the objects they own.
  TCB4Table& Table(const std::string& name = "CB_SMALL.DBF", uint8_t options = 4) {
    tables.push_back(std::make_unique<TCB4Table>(nullptr));
    TCB4Table& t = *tables.back();
    t.SetDatabaseName("CB4TableTest");
    t.SetTableName((dir / name).string());
    t.SetCB4Options(options);
    return t;
  }
  // Collects record numbers under whatever index, range, filter and direction the table has at
  // that moment. It leaves the cursor at the end, so a test that needs a position must set it
  // again afterwards.
  std::vector<long> Walk(TCB4Table& t) {
    std::vector<long> out;
    for (t.First(); !t.Eof(); t.Next()) out.push_back(t.RecNo());
    return out;
  }
  // Live records (not deleted) in the order of a tag dump.
  std::vector<long> TagOrder(const std::string& tag) {
    // In a tag dump column 1 is the record number and column 2 the deletion mark. Deleted records
    // are left out because a table hides them by default, and the lists are compared with Walk().
    std::vector<long> out;
    for (auto& r : ReadDump("CB_SMALL_tag_" + tag + ".txt"))
      if (r[2] == "0") out.push_back(std::stol(r[1]));
    return out;
  }
  // Record numbers start at 1 and the vector at 0, so Rec(3) is records[2]. This holds as long as
  // the dump lists every physical record, deleted ones included, in file order.
  const std::vector<std::string>& Rec(long recNo) { return records[static_cast<size_t>(recNo - 1)]; }

  // Declared before the database and the tables, so that it is destroyed after them.
  std::unique_ptr<TZQ1PtrCBDLL> binding;
  std::unique_ptr<TCB4Database> db;
  std::vector<std::unique_ptr<TCB4Table>> tables;
  // Columns as the tests use them: 0 record number, 1 deletion mark ("0" or "1"), 2 CODI, 3 NOM, 4
  // IMPORT, 5 QUANT, 6 DATA as yyyymmdd, 7 ACTIU ("T" for true), 8 a number above zero when the
  // record has a memo. Texts are still escaped, OEM and padded.
  std::vector<std::vector<std::string>> records;
  fs::path dir;
};

TEST_F(CB4TableTest, FieldKindsFollowTheEngineTypes) {
  TCB4Table& t = Table();
  t.Open();
  EXPECT_EQ(t.FieldByName("CODI")->DataType(), ftString);
  EXPECT_EQ(t.FieldByName("CODI")->Size, 10);
  EXPECT_EQ(t.FieldByName("IMPORT")->DataType(), ftFloat);
  // The limit lies between five and six digits: the numeric field SMALL of ENC.DBF, five wide and
  // without decimals, is an integer field, while its six-wide WIDE is a float like this one.
  EXPECT_EQ(t.FieldByName("QUANT")->DataType(), ftFloat);   // width 6
  EXPECT_EQ(t.FieldByName("DATA")->DataType(), ftDate);
  EXPECT_EQ(t.FieldByName("ACTIU")->DataType(), ftBoolean);
  EXPECT_EQ(t.FieldByName("NOTES")->DataType(), ftMemo);
  EXPECT_EQ(t.RecordSize(), 88);
}

TEST_F(CB4TableTest, NaturalOrderSkipsDeletedRecordsUnlessAskedFor) {
  TCB4Table& t = Table();
  t.Open();
  std::vector<long> live;
  for (auto& r : records)
    if (r[1] == "0") live.push_back(std::stol(r[0]));
  EXPECT_EQ(Walk(t), live);
  // The option is changed on the open table and must take effect at once. The second walk then
  // meets all 50 physical records, where the first met just those marked "0".
  t.SetCB4Options(4 | cb4ShowDeleted);
  EXPECT_EQ(Walk(t).size(), 50u);
}

// Runs the same walk once per tag, with the tag name as parameter; the expected order comes from
// the dump of that tag.
class TagOrderTest : public CB4TableTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(TagOrderTest, RecordsArriveInTagOrder) {
  TCB4Table& t = Table();
  t.SetIndexName(GetParam());
  t.Open();
  EXPECT_EQ(Walk(t), TagOrder(GetParam()));
  // Backwards gives the same records reversed.
  std::vector<long> back;
  // Walking back with Prior() takes another path through the cursor than Next(), and must neither
  // lose nor repeat a record at the ends.
  for (t.Last(); !t.Bof(); t.Prior()) back.push_back(t.RecNo());
  std::vector<long> want = TagOrder(GetParam());
  EXPECT_EQ(back, std::vector<long>(want.rbegin(), want.rend()));
}

// The tags differ in kind. The index definitions checked further down show a unique key on CODI,
// an expression over NOM and DATA, and a descending tag; TAG5 gives TAG1's order reduced to the
// records whose ACTIU is true.
INSTANTIATE_TEST_SUITE_P(Tags, TagOrderTest, ::testing::Values("TAG1", "TAG2", "TAG3", "TAG4", "TAG5"));

TEST_F(CB4TableTest, OemTextArrivesAsAnsiWhileTransliterating) {
  TCB4Table& t = Table();
  t.Open();
  t.First();
  long rec = t.RecNo();
  // The dump keeps the padding of the record, while the field returns its text without trailing
  // blanks, so the expected text is trimmed before it is compared.
  std::string oem = TrimRight(Unescape(Rec(rec)[3]));
  EXPECT_EQ(t.FieldByName("NOM")->AsString(), OemToAnsi(oem));
  EXPECT_NE(oem, OemToAnsi(oem));   // the record holds accented letters
  // The switch acts on the next read of the same record, without moving the cursor: the field now
  // gives the stored OEM bytes.
  t.FieldByName("NOM")->Transliterate = false;
  EXPECT_EQ(t.FieldByName("NOM")->AsString(), oem);
}

TEST_F(CB4TableTest, ValuesDecodeFromTheRecordImage) {
  TCB4Table& t = Table();
  t.Open();
  t.First();
  const auto& r = Rec(t.RecNo());
  EXPECT_DOUBLE_EQ(t.FieldByName("IMPORT")->AsFloat(), TestNumber(r[4]));
  EXPECT_DOUBLE_EQ(t.FieldByName("QUANT")->AsFloat(), TestNumber(r[5]));
  EXPECT_EQ(t.FieldByName("ACTIU")->AsBoolean(), r[7] == "T");
  EXPECT_EQ(FormatDateTime("yyyymmdd", t.FieldByName("DATA")->AsDateTime()), r[6]);
  // Record 3 has no date: null.
  ASSERT_TRUE(t.Locate("CODI", {Variant(TrimRight(Rec(3)[2]))}, 0));
  // Locate searched by the code of dump row 3; the record number confirms that the row and the
  // record are the same before the missing date is checked.
  EXPECT_EQ(t.RecNo(), 3);
  EXPECT_TRUE(t.FieldByName("DATA")->IsNull());
}

TEST_F(CB4TableTest, RangeOnTheFirstTagKeepsKeysBetweenTheBounds) {
  TCB4Table& t = Table();
  t.SetIndexName("TAG1");
  t.Open();
  t.SetRange({Variant("2")}, {Variant("5")});
  std::vector<long> want;
  for (long rec : TagOrder("TAG1")) {
    std::string k = Unescape(Rec(rec)[2]);
    // Character keys are padded to the field's ten characters, and both bounds belong to the
    // range. A code 2000000 is above "2" plus nine blanks and is kept; 5000000 is above "5" plus
    // nine blanks, since the digit 0 sorts after the blank, and falls outside.
    if (k >= std::string("2         ") && k <= std::string("5         ")) want.push_back(rec);
  }
  // Without this check an unreadable dump would make two empty lists agree.
  ASSERT_FALSE(want.empty());
  EXPECT_EQ(Walk(t), want);
  // Lifting the range must bring back the whole tag, not just what lies after the cursor.
  t.CancelRange();
  EXPECT_EQ(Walk(t), TagOrder("TAG1"));
}

// A range with a start and no end is not open upwards: it holds nothing. Code that wants
// everything from a key on has to set an end key too.
TEST_F(CB4TableTest, RangeWithoutEndKeyRejectsEveryRecord) {
  TCB4Table& t = Table();
  t.SetIndexName("TAG1");
  t.Open();
  t.SetRangeStart();
  t.FieldByName("CODI")->SetAsString("2");
  // Post here closes the range key opened by SetRangeStart, before ApplyRange puts it to use; it
  // does not store a record.
  t.Post();
  t.ApplyRange();
  EXPECT_TRUE(Walk(t).empty());
}

TEST_F(CB4TableTest, FilterExpressionKeepsMatchingRecords) {
  TCB4Table& t = Table();
  t.SetIndexName("TAG1");
  t.Open();
  // Setting the text does not filter yet; SetFiltered(true) does. The text is an xBase expression,
  // so a logical field is a whole condition by itself.
  t.SetFilterText("ACTIU");
  t.SetFiltered(true);
  // TAG5's dump serves as the expected list, because it holds the records with ACTIU true in the
  // order of CODI.
  EXPECT_EQ(Walk(t), TagOrder("TAG5"));
  t.SetFiltered(false);
  EXPECT_EQ(Walk(t), TagOrder("TAG1"));
}

TEST_F(CB4TableTest, FilterEventRefusesRecords) {
  TCB4Table& t = Table();
  t.Open();
  // The handler reads the fields of the record under test through the dataset it is given, and
  // refuses the record by setting accept to false. No index is set here, so the expected list
  // below follows file order.
  t.OnFilterRecord = [](TDataSet* ds, bool& accept) { accept = ds->FieldByName("ACTIU")->AsBoolean(); };
  t.SetFiltered(true);
  std::vector<long> got = Walk(t);
  std::vector<long> want;
  for (auto& r : records)
    if (r[1] == "0" && r[7] == "T") want.push_back(std::stol(r[0]));
  EXPECT_EQ(got, want);
}

TEST_F(CB4TableTest, FindKeyLandsOnTheRecordOfTheKey) {
  TCB4Table& t = Table();
  t.SetIndexName("TAG1");
  t.Open();
  // Any position inside the tag would do. TAG1 is unique on CODI, so the key leads to exactly one
  // record.
  long rec = TagOrder("TAG1")[10];
  EXPECT_TRUE(t.FindKey({Variant(TrimRight(Unescape(Rec(rec)[2])))}));
  EXPECT_EQ(t.RecNo(), rec);
  // Puts the cursor on a known record, so that the failed search below has a position to preserve.
  t.First();
  EXPECT_FALSE(t.FindKey({Variant("ZZZZZ")}));
  EXPECT_EQ(t.RecNo(), TagOrder("TAG1")[0]);   // not found: the cursor stays
}

TEST_F(CB4TableTest, LocateFindsAValueThatFillsTheWholeField) {
  TCB4Table& t = Table();
  t.Open();
  // CODI values are 7 characters; give one record a full-width code.
  t.First();
  long rec = t.RecNo();
  t.Edit();
  // Ten characters leave no trailing blank in the field. A search that relied on a blank to mark
  // the end of the value would miss this record.
  t.FieldByName("CODI")->SetAsString("ABCDEFGHIJ");
  t.Post();
  t.Last();
  EXPECT_TRUE(t.Locate("CODI", {Variant("ABCDEFGHIJ")}, 0));
  EXPECT_EQ(t.RecNo(), rec);
  // Nine of the ten characters are not enough without loPartialKey. With it, and with case
  // ignored, the same nine in lower case match on the next line.
  EXPECT_FALSE(t.Locate("CODI", {Variant("ABCDEFGHI")}, 0));
  EXPECT_TRUE(t.Locate("CODI", {Variant("abcdefghi")}, loPartialKey | loCaseInsensitive));
}

// A value to search in CODI, the search options, and the exact condition text expected for them.
struct LocateCase { const char* value; TLocateOptions options; const char* expr; };
class LocateExpressionTest : public CB4TableTest, public ::testing::WithParamInterface<LocateCase> {};

// Checks the condition as text and does not run it, so quoting and padding can be tested with
// values the table does not hold.
TEST_P(LocateExpressionTest, BuildsTheXBaseCondition) {
  TCB4Table& t = Table();
  t.Open();
  EXPECT_EQ(t.LocateExpression({t.FieldByName("CODI")}, {Variant(GetParam().value)}, GetParam().options),
            GetParam().expr);
}

// A value shorter than the field gets one blank, so that 'ABC ' does not match ABCD; ten
// characters fill CODI and get none. A value with an apostrophe goes into double quotes. With both
// kinds of quote it is cut into pieces: A'B is characters 1 to 3, the double quote, C and the
// added blank are characters 4 to 6, and RIGHT(CODI,4) demands that the remaining four of the ten
// are blank.
INSTANTIATE_TEST_SUITE_P(
    Cases, LocateExpressionTest,
    ::testing::Values(LocateCase{"ABC", 0, "CODI='ABC '"},
                      LocateCase{"O'NE", 0, "CODI=\"O'NE \""},
                      LocateCase{"ab", loCaseInsensitive, "UPPER(CODI)='AB '"},
                      LocateCase{"AB", loPartialKey, "LEFT(CODI,2)='AB'"},
                      LocateCase{"A'B\"C", 0,
                                 "SUBSTR(CODI,1,3)=\"A'B\" .AND. SUBSTR(CODI,4,3)='\"C ' .AND. RIGHT(CODI,4)=' '"},
                      LocateCase{"0123456789", 0, "CODI='0123456789'"}));

// Lookup has to visit another record to read QUANT and must then return. The record number shows
// that it did, and the Next() afterwards shows that the place within the tag was restored as well.
TEST_F(CB4TableTest, LookupLeavesTheCursorAlone) {
  TCB4Table& t = Table();
  t.SetIndexName("TAG1");
  t.Open();
  t.First();
  long first = t.RecNo();
  long rec = TagOrder("TAG1")[5];
  Variant v = t.Lookup("CODI", {Variant(TrimRight(Unescape(Rec(rec)[2])))}, "QUANT");
  EXPECT_DOUBLE_EQ(v.AsDouble(), TestNumber(Rec(rec)[5]));
  EXPECT_EQ(t.RecNo(), first);
  t.Next();
  EXPECT_EQ(t.RecNo(), TagOrder("TAG1")[1]);
}

TEST_F(CB4TableTest, DetailFollowsItsMaster) {
  // The detail is a copy under another name, so each master record has exactly one partner, with
  // the same CODI and the same record number.
  fs::copy_file(dir / "CB_SMALL.DBF", dir / "DETAIL.DBF");
  fs::copy_file(dir / "CB_SMALL.CDX", dir / "DETAIL.CDX");
  fs::copy_file(dir / "CB_SMALL.FPT", dir / "DETAIL.FPT");
  TCB4Table& master = Table();
  master.SetIndexName("TAG1");
  master.Open();
  TDataSource src(nullptr);
  src.SetDataSet(&master);
  TCB4Table& detail = Table("DETAIL.DBF");
  detail.SetIndexName("TAG1");
  // The master's CODI is matched against the detail's current index, so TAG1, the tag on CODI, has
  // to be selected as well.
  detail.SetMasterFields("CODI");
  detail.SetMasterSource(&src);
  detail.Open();
  for (int i = 0; i < 3; ++i) {
    // Walk() begins with First() and so reads the detail for the record the master stands on now.
    // The single hit follows from CODI being unique.
    std::vector<long> got = Walk(detail);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], master.RecNo());
    master.Next();
  }
  // A new detail record starts with its master's key.
  detail.Append();
  EXPECT_EQ(detail.FieldByName("CODI")->AsString(), master.FieldByName("CODI")->AsString());
  detail.Cancel();
  // The data source is a local of this test, while the detail table lives until TearDown. The link
  // must be cut before the source is destroyed.
  detail.SetMasterSource(nullptr);
}

TEST_F(CB4TableTest, CircularMasterLinkIsRefused) {
  TCB4Table& a = Table();
  TDataSource src(nullptr);
  src.SetDataSet(&a);
  try {
    // The refusal comes when the link is set, before the table is opened. The message is searched
    // for a part of its text, so a prefix or suffix does not matter.
    a.SetMasterSource(&src);
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_NE(std::string(e.Message).find("Circular datalinks are not allowed"), std::string::npos);
  }
}

TEST_F(CB4TableTest, MemoBytesPassUntouchedWithTransliterationOff) {
  TCB4Table& t = Table();
  t.Open();
  auto memos = ReadDump("CB_SMALL_memos.txt");
  ASSERT_FALSE(memos.empty());
  // In the memo dump column 0 is the record number and column 3 the escaped memo bytes. The record
  // is reached through its CODI.
  long rec = std::stol(memos[0][0]);
  std::string want = Unescape(memos[0][3]);
  ASSERT_TRUE(t.Locate("CODI", {Variant(TrimRight(Rec(rec)[2]))}, 0));
  TField* f = t.FieldByName("NOTES");
  // Switched off before the stream is created, so the stream delivers the bytes as stored and they
  // can be compared with the dump one by one.
  f->Transliterate = false;
  std::unique_ptr<TStream> s(t.CreateBlobStream(f, bmRead));
  EXPECT_EQ(s->Size(), static_cast<int64_t>(want.size()));
  std::string got(static_cast<size_t>(s->Size()), '\0');
  s->ReadBuffer(got.data(), static_cast<int64_t>(got.size()));
  EXPECT_EQ(got, want);
}

// Runs through three states: writing while browsing is refused, writing to a read-only field is
// refused even in edit mode, and reading from a newly appended record gives an empty stream. The
// field is still read-only in the last step, which does not hinder reading.
TEST_F(CB4TableTest, BlobStreamModesAreChecked) {
  TCB4Table& t = Table();
  t.Open();
  TField* f = t.FieldByName("NOTES");
  try {
    std::unique_ptr<TStream> s(t.CreateBlobStream(f, bmWrite));
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message, "Dataset not in edit or insert mode");
  }
  t.Edit();
  f->ReadOnly = true;
  try {
    std::unique_ptr<TStream> s(t.CreateBlobStream(f, bmWrite));
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message, "Field 'NOTES' cannot be modified");
  }
  t.Cancel();
  t.Append();
  std::unique_ptr<TStream> s(t.CreateBlobStream(f, bmRead));
  EXPECT_EQ(s->Size(), 0);
  // The stream is released before Cancel throws away the record it was opened on.
  s.reset();
  t.Cancel();
}

// The escaping memo stream, watched at its raw level.
class RawKv : public TKvStream {
 public:
  using TKvStream::TKvStream;
  // Length of each raw write in the order of the calls, counted after escaping.
  std::vector<int64_t> blocks;
  // Notes the length and then passes the call on, so the memo is written as usual.
  int64_t RawWrite(const void* b, int64_t n) override {
    blocks.push_back(n);
    return TKvStream::RawWrite(b, n);
  }
};

// Bytes 26 and 236 are stored as pairs that start with 0xEC: 26 becomes EC 01 and 236 becomes EC
// 02, while 65 stays as it is. Three bytes therefore take five in the memo, and reading turns them
// back into three.
TEST_F(CB4TableTest, KvStreamEscapesAndRestoresBytes) {
  TCB4Table& t = Table();
  t.Open();
  t.First();
  TField* f = t.FieldByName("NOTES");
  t.Edit();
  {
    // The writer lives in a block of its own, so that it is gone before the same memo is opened
    // for reading.
    TKvStream s(f, bmWrite);
    const unsigned char bytes[] = {26, 236, 65};
    // The return value counts the caller's bytes, 3, and not the 5 that were stored.
    EXPECT_EQ(s.Write(bytes, 3), 3);
  }
  {
    // The plain blob stream knows nothing of the pairs and shows what is really in the memo.
    TCB4BlobStream raw(f, bmRead);
    std::string stored(static_cast<size_t>(raw.Size()), '\0');
    raw.ReadBuffer(stored.data(), raw.Size());
    // The literal is split before the A because a hex escape takes every hex digit that follows;
    // joined, the last byte and the letter would be read as one number.
    EXPECT_EQ(stored, std::string("\xEC\x01\xEC\x02" "A", 5));
  }
  {
    TKvStream s(f, bmRead);
    unsigned char back[8] = {};
    EXPECT_EQ(s.Read(back, 8), 3);
    EXPECT_EQ(back[0], 26);
    EXPECT_EQ(back[1], 236);
    EXPECT_EQ(back[2], 65);
  }
  t.Post();
  // With translation on, the stored 0xEC would be taken for an OEM character and changed, so the
  // check after Post reads the raw bytes.
  f->Transliterate = false;
  EXPECT_EQ(f->AsString(), std::string("\xEC\x01\xEC\x02" "A", 5));
}

// Memo bytes as stored and what TKvStream makes of them. The cases give explicit lengths because
// the bytes are data, not terminated text.
struct KvReadCase { std::string stored; std::string decoded; };
class KvReadTest : public CB4TableTest, public ::testing::WithParamInterface<KvReadCase> {};

// Puts the stored form into the field directly, with translation off so that the bytes stay the
// same, and reads it through TKvStream. This reaches pairs that the writing side does not produce.
TEST_P(KvReadTest, DecodesStoredPairs) {
  TCB4Table& t = Table();
  t.Open();
  t.First();
  TField* f = t.FieldByName("NOTES");
  f->Transliterate = false;
  t.Edit();
  f->SetAsString(GetParam().stored);
  TKvStream s(f, bmRead);
  // Four bytes more than are stored: decoding does not lengthen the data, so the read has to stop
  // by itself and report the true count.
  std::string got(GetParam().stored.size() + 4, '\0');
  got.resize(static_cast<size_t>(s.Read(got.data(), static_cast<int64_t>(got.size()))));
  EXPECT_EQ(got, GetParam().decoded);
  t.Cancel();
}

// EC 07 has no known second byte and gives 0xEC alone, the 07 being dropped. An 0xEC at the very
// end has no partner and is dropped, leaving AB. EC 01 gives byte 26 and the Z after it passes
// through.
INSTANTIATE_TEST_SUITE_P(Pairs, KvReadTest,
                         ::testing::Values(KvReadCase{std::string("\xEC\x07", 2), std::string("\xEC", 1)},
                                           KvReadCase{std::string("AB\xEC", 3), std::string("AB")},
                                           KvReadCase{std::string("\xEC\x01Z", 3), std::string("\x1AZ", 2)}));

TEST_F(CB4TableTest, KvStreamWritesInBlocksOfAboutSixtyThousandBytes) {
  TCB4Table& t = Table();
  t.Open();
  t.First();
  t.Edit();
  RawKv s(t.FieldByName("NOTES"), bmWrite);
  // The letter x needs no escape, so the raw lengths add up to the caller's 100,000 bytes: one
  // block of 59,999 and the remaining 40,001.
  std::string data(100000, 'x');
  EXPECT_EQ(s.Write(data.data(), 100000), 100000);
  ASSERT_EQ(s.blocks.size(), 2u);
  EXPECT_EQ(s.blocks[0], 59999);
  EXPECT_EQ(s.blocks[1], 100000 - 59999);
  t.Cancel();
}

// ---- field encodings over a table made for them --------------------------------

class FieldEncodingTest : public CB4TableTest {
 protected:
  // Adds ENC.DBF with one blank record. After the deletion mark at offset 0 the fields lie at
  // SMALL 1, AMOUNT 6, WHEN 14, NAME 22 and WIDE 28; the tests use these offsets on the raw file,
  // so a change to the field list moves them.
  void SetUp() override {
    CB4TableTest::SetUp();
    char n1[] = "SMALL", n2[] = "AMOUNT", n3[] = "WHEN", n4[] = "NAME", n5[] = "WIDE";
    // Each entry gives name, type, width and decimals; the entry with the null name ends the list.
    CbFieldInfo fields[] = {{n1, 'N', 5, 0, 0}, {n2, 'N', 8, 2, 0}, {n3, 'D', 8, 0, 0},
                            {n4, 'C', 6, 0, 0}, {n5, 'N', 6, 0, 0}, {nullptr, 0, 0, 0, 0}};
    CbTable* h = binding->d4create(db->Engine(), (dir / "ENC.DBF").string().c_str(), fields, nullptr);
    ASSERT_NE(h, nullptr);
    // The engine wants this order: start the append, blank the record buffer, then write it. The
    // handle is closed afterwards, so the tests open the file through TCB4Table.
    binding->d4appendStart(h, 0);
    binding->d4blank(h);
    binding->d4append(h);
    binding->d4close(h);
  }
  // Reads a field of the first record straight from the file, so close the table first to have its
  // changes there. Offset 0 is the deletion mark.
  std::string RawField(int offset, int width) {
    std::ifstream in(dir / "ENC.DBF", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A DBF header stores its own length in bytes 8 and 9, low byte first, and the first record
    // starts right after the header.
    int header = static_cast<unsigned char>(all[8]) | (static_cast<unsigned char>(all[9]) << 8);
    return all.substr(static_cast<size_t>(header + offset), static_cast<size_t>(width));
  }
};

TEST_F(FieldEncodingTest, NumbersAreWrittenRightAlignedWithTheirDecimals) {
  TCB4Table& t = Table("ENC.DBF", 0);
  t.Open();
  EXPECT_EQ(t.FieldByName("SMALL")->DataType(), ftInteger);
  EXPECT_EQ(t.FieldByName("WIDE")->DataType(), ftFloat);
  t.Edit();
  t.FieldByName("SMALL")->SetAsInteger(5);
  t.FieldByName("AMOUNT")->SetAsFloat(12.5);
  t.Post();
  t.Close();
  EXPECT_EQ(RawField(1, 5), "    5");
  // 12.5 with two decimals is 12.50, five characters, and three blanks fill the width of eight.
  EXPECT_EQ(RawField(6, 8), "   12.50");
}

TEST_F(FieldEncodingTest, NumberTooWideForItsFieldIsRefused) {
  TCB4Table& t = Table("ENC.DBF", 0);
  t.Open();
  t.Edit();
  try {
    // Six digits do not fit a field five wide. The refusal comes at the assignment, not at Post,
    // so a shortened number does not reach the record.
    t.FieldByName("SMALL")->SetAsInteger(123456);
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message, "Invalid value for field 'SMALL'");
  }
  // With its two decimals this value needs nine characters, 123456.50, and the field has eight.
  EXPECT_THROW(t.FieldByName("AMOUNT")->SetAsFloat(123456.5), EDatabaseError);
  t.Cancel();
}

// A blank number reads as 0 and a blank text as empty, and neither counts as null; a blank date
// does. FieldIsEmptyByName is what tells a blank number from a stored zero.
TEST_F(FieldEncodingTest, BlankFieldsReadAsTheirKindAsks) {
  TCB4Table& t = Table("ENC.DBF", 0);
  t.Open();
  EXPECT_FALSE(t.FieldByName("SMALL")->IsNull());
  EXPECT_EQ(t.FieldByName("SMALL")->AsInteger(), 0);
  EXPECT_TRUE(TCB4Table::FieldIsEmptyByName(&t, "SMALL"));
  EXPECT_FALSE(t.FieldByName("NAME")->IsNull());
  EXPECT_EQ(t.FieldByName("NAME")->AsString(), "");
  EXPECT_TRUE(t.FieldByName("WHEN")->IsNull());
}

TEST_F(FieldEncodingTest, ZeroDateIsStoredBlankAndReadsNull) {
  TCB4Table& t = Table("ENC.DBF", 0);
  t.Open();
  t.Edit();
  t.FieldByName("WHEN")->SetAsDateTime(EncodeDate(2024, 2, 29));
  t.Post();
  // Reading the leap day back proves that a date was stored, so the null further down comes from
  // the clearing.
  EXPECT_EQ(FormatDateTime("yyyymmdd", t.FieldByName("WHEN")->AsDateTime()), "20240229");
  t.Edit();
  // A date value of 0 stands for no date: eight blanks are stored, as the raw read at offset 14
  // shows.
  t.FieldByName("WHEN")->SetAsDateTime(0);
  t.Post();
  EXPECT_TRUE(t.FieldByName("WHEN")->IsNull());
  t.Close();
  EXPECT_EQ(RawField(14, 8), "        ");
}

TEST_F(FieldEncodingTest, InvalidStoredDateReadsNull) {
  TCB4Table& t = Table("ENC.DBF", 0);
  t.Open();
  t.Edit();
  t.FieldByName("NAME")->SetAsString("x");
  t.Post();
  t.Close();
  {
    // The table is closed, so the file can be patched directly; the header length in bytes 8 and 9
    // gives the start of the record.
    std::fstream io(dir / "ENC.DBF", std::ios::in | std::ios::out | std::ios::binary);
    io.seekg(8);
    unsigned char hl[2];
    io.read(reinterpret_cast<char*>(hl), 2);
    io.seekp((hl[0] | (hl[1] << 8)) + 14);
    // 2018 was not a leap year, so 29 February does not exist although the eight digits look like
    // a date.
    io.write("20180229", 8);
    io.seekp((hl[0] | (hl[1] << 8)) + 22);
    // NAME gets a control byte followed by blanks. The field must cut the blanks and keep the
    // byte, unlike TrimRight above, which would drop both.
    io.write("\x1F     ", 6);
  }
  // The invalid date must read as null with and without cb4BadDateNull.
  for (uint8_t opt : {uint8_t(0), uint8_t(cb4BadDateNull)}) {
    TCB4Table& t2 = Table("ENC.DBF", opt);
    t2.Open();
    EXPECT_TRUE(t2.FieldByName("WHEN")->IsNull());
    EXPECT_EQ(t2.FieldByName("NAME")->AsString(), "\x1F");
    t2.Close();
  }
}

TEST_F(FieldEncodingTest, NoAutoLockEditsWithoutLocking) {
  TCB4Table& t = Table("ENC.DBF", cb4NoAutoLock);
  t.Open();
  t.Edit();
  t.FieldByName("NAME")->SetAsString("abc");
  // Cancel must bring back the stored blank name even though the edit took no lock.
  t.Cancel();
  EXPECT_EQ(t.FieldByName("NAME")->AsString(), "");
}

TEST_F(CB4TableTest, ClosingEmptiesIndexFiles) {
  TCB4Table& t = Table();
  t.IndexFiles().Add("CB_SMALL.CDX");
  t.Open();
  // Closing clears the list, so a caller that opens the table again has to add its index files
  // again.
  t.Close();
  EXPECT_EQ(t.IndexFiles().Count(), 0);
}

TEST_F(CB4TableTest, IndexDefsDecodeTagsIntoFieldLists) {
  TCB4Table& plain = Table();
  // The definitions are read from the CDX while the table is still closed.
  plain.UpdateIndexDefs();
  ASSERT_EQ(plain.IndexDefs().Count(), 5);
  EXPECT_EQ(plain.IndexDefs()[0].Fields, "CODI");
  EXPECT_TRUE(plain.IndexDefs()[0].Options & ixUnique);
  EXPECT_TRUE(plain.IndexDefs()[1].Options & ixExpression);
  EXPECT_TRUE(plain.IndexDefs()[3].Options & ixDescending);
  // With cb4CompositeIndex the tag that was reported as an expression above is taken apart into
  // its fields NOM and DATA, with NOM marked as compared without case.
  TCB4Table& composite = Table("CB_SMALL.DBF", 4 | cb4CompositeIndex);
  composite.UpdateIndexDefs();
  EXPECT_EQ(composite.IndexDefs()[1].Fields, "NOM;DATA");
  EXPECT_EQ(composite.IndexDefs()[1].CaseInsFields, "NOM");
  EXPECT_TRUE(composite.IndexDefs()[1].Options & ixCaseInsensitive);
}

TEST_F(CB4TableTest, ClearingIndexNameSelectsRecordOrder) {
  TCB4Table& t = Table();
  t.SetIndexName("TAG1");
  t.Open();
  // An empty name on an open table drops the tag, and record numbers then arrive in ascending
  // order. The unknown name below raises instead of falling back to file order.
  t.SetIndexName("");
  std::vector<long> got = Walk(t);
  EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
  EXPECT_THROW(t.SetIndexName("NOPE"), EDatabaseError);
}

// ---- writes read back by Perl's XBase -----------------------------------------

std::string RunPerl(const std::string& script) {
  // The script stands between single quotes for the shell, so it must not contain one itself.
  // Error output is joined to the result, so a Perl failure shows up in the comparison.
  std::string cmd = "perl -MXBase -e '" + script + "' 2>&1";
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  // When the process cannot be started the result is empty text, which the callers' comparisons
  // then report.
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// Makes one change of each kind, a changed key, an appended record with memo and a deletion, and
// lets a second program walk TAG1 over the result. Both lists must agree in order and content.
TEST_F(CB4TableTest, CrosscheckPerlXBaseReadsWritesInTagOrder) {
  if (std::system("perl -MXBase -e 1 >/dev/null 2>&1") != 0) SKIP_OR_FAIL_MISSING("Perl XBase not installed");
  TCB4Table& t = Table();
  t.SetIndexName("TAG1");
  t.Open();
  t.First();
  t.Edit();
  t.FieldByName("CODI")->SetAsString("0000001");
  t.Post();
  t.Append();
  t.FieldByName("CODI")->SetAsString("9999999");
  t.FieldByName("NOM")->SetAsString("Nou registre");
  t.FieldByName("NOTES")->SetAsString("memo nou");
  t.Post();
  // Position 3 still has its original code, since just the first record of the tag was edited.
  // FindKey must reach it although the tag has changed meanwhile.
  ASSERT_TRUE(t.FindKey({Variant(TrimRight(Unescape(Rec(TagOrder("TAG1")[3])[2])))}));
  long deleted = t.RecNo();
  t.Delete();
  std::vector<std::string> ours;
  // Perl prints the stored bytes, so our side must not translate them either.
  t.FieldByName("CODI")->Transliterate = false;
  for (t.First(); !t.Eof(); t.Next()) ours.push_back(t.FieldByName("CODI")->AsString());
  // Perl opens the files itself, so the table is closed first to have its changes on disk.
  t.Close();
  std::string file = (dir / "CB_SMALL.DBF").string();
  // Asks for CODI and NOTES through TAG1 and prints one line per record. Bytes outside printable
  // ASCII in the memo become dots, so a line break in a memo cannot split a line.
  std::string out = RunPerl(
      "my $t = new XBase(name => \"" + file + "\") or die XBase->errstr;"
      "my $c = $t->prepare_select_with_index([\"" + (dir / "CB_SMALL.CDX").string() + "\", \"TAG1\"], \"CODI\", \"NOTES\") or die $t->errstr;"
      "while (my @r = $c->fetch) { my $m = $r[1] // \"\"; $m =~ s/[^ -~]/./g; print $r[0], \"|\", $m, \"\\n\"; }");
  std::vector<std::string> codes;
  std::stringstream ss(out);
  std::string line;
  bool appended = false;
  while (std::getline(ss, line)) {
    codes.push_back(TrimRight(line.substr(0, line.find('|'))));
    if (line == "9999999|memo nou") appended = true;
  }
  EXPECT_EQ(codes, ours) << out;
  EXPECT_TRUE(appended);
  EXPECT_NE(std::find(codes.begin(), codes.end(), "0000001"), codes.end());
  EXPECT_EQ(std::find(codes.begin(), codes.end(), TrimRight(Unescape(Rec(deleted)[2]))), codes.end());
}

}  // namespace

namespace {

// Visual FoxPro tables with the compound indexes FoxPro wrote: every tag
// walked through TCB4Table gives the order Perl's XBase reads from the CDX.
class FoxProTagTest : public CB4TableTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(FoxProTagTest, CrosscheckTagOrderMatchesPerlXBase) {
  if (std::system("perl -MXBase -e 1 >/dev/null 2>&1") != 0) SKIP_OR_FAIL_MISSING("Perl XBase not installed");
  std::string base = DataDir() + "/xbase-mit/foxprodb/" + GetParam();
  // Built by hand because Table() looks in the temporary folder. These sample files are opened
  // where they lie, and read-only, so that the test leaves them unchanged.
  tables.push_back(std::make_unique<TCB4Table>(nullptr));
  TCB4Table& t = *tables.back();
  t.SetDatabaseName("CB4TableTest");
  t.SetTableName(base + ".dbf");
  t.SetReadOnly(true);
  t.UpdateIndexDefs();
  ASSERT_GT(t.IndexDefs().Count(), 0);
  t.Open();
  // The first field identifies the record in both lists, whichever tag is walked.
  TField* id = t.Fields()[0];
  int compared = 0;
  for (int i = 0; i < t.IndexDefs().Count(); ++i) {
    std::string tag = t.IndexDefs()[i].Name;
    // Tags keyed on the database container's long field names cannot be
    // evaluated over the table alone.
    if (t.FindField(t.IndexDefs()[i].Fields) == nullptr && !(t.IndexDefs()[i].Options & ixExpression)) continue;
    // Expression tags are passed over too, which leaves the tags keyed on a field of this table.
    if (t.IndexDefs()[i].Options & ixExpression) continue;
    t.SetIndexName(tag);
    ++compared;
    std::vector<std::string> ours;
    for (t.First(); !t.Eof(); t.Next()) ours.push_back(id->AsString());
    std::string out = RunPerl("my $t = new XBase(name => \"" + base + ".dbf\") or die XBase->errstr;"
                              "my $c = $t->prepare_select_with_index([\"" + base + ".CDX\", \"" + tag + "\"], \"" +
                              id->FieldName + "\") or die $t->errstr;"
                              "while (my @r = $c->fetch) { print $r[0], \"\\n\"; }");
    std::vector<std::string> theirs;
    std::stringstream ss(out);
    std::string line;
    while (std::getline(ss, line)) theirs.push_back(TrimRight(line));
    EXPECT_EQ(ours, theirs) << "tag " << tag << "\n" << out;
  }
  // If each tag had been skipped, the loop would pass without comparing anything.
  EXPECT_GT(compared, 0);
}

INSTANTIATE_TEST_SUITE_P(Tables, FoxProTagTest, ::testing::Values("calls", "contacts", "setup"));

}  // namespace

namespace {

// A table made by CreateTable with a production index.
class CreatedTableTest : public CB4TableTest {
 protected:
  // Creates MADE.DBF with a tag on NAME and one on QTY and returns it closed. A second call in the
  // same test replaces the file with an empty one.
  TCB4Table& Created(uint8_t options = 4) {
    TCB4Table& t = Table("MADE.DBF", options);
    t.FieldDefs().Add("NAME", ftString, 10);
    t.FieldDefs().Add("QTY", ftInteger);
    t.FieldDefs().Add("WHEN", ftDate);
    t.IndexDefs().Add("BYNAME", "NAME", 0);
    t.IndexDefs().Add("BYQTY", "QTY", 0);
    t.CreateTable();
    return t;
  }
  // Record numbers follow the order of the rows, so a test picks rows out of sorted order to tell
  // file order from tag order.
  void Fill(TCB4Table& t, const std::vector<std::pair<std::string, int>>& rows) {
    for (auto& r : rows) {
      t.Append();
      t.FieldByName("NAME")->SetAsString(r.first);
      t.FieldByName("QTY")->SetAsInteger(r.second);
      t.Post();
    }
  }
  std::vector<std::string> Names(TCB4Table& t) {
    std::vector<std::string> out;
    for (t.First(); !t.Eof(); t.Next()) out.push_back(t.FieldByName("NAME")->AsString());
    return out;
  }
};

TEST_F(CreatedTableTest, CreateTableReplacesAnExistingTable) {
  TCB4Table& t = Created();
  t.Open();
  Fill(t, {{"B", 2}, {"A", 1}});
  t.Close();
  // The same definitions are used again; the two records written before must be gone.
  t.CreateTable();
  t.Open();
  EXPECT_TRUE(t.IsEmpty());
  EXPECT_EQ(t.RecordCount(), 0);
}

TEST_F(CreatedTableTest, NumericTagOrdersAndRangesByValue) {
  TCB4Table& t = Created();
  t.Open();
  Fill(t, {{"C", 30}, {"A", 100}, {"B", 5}, {"D", 12}});
  t.SetIndexName("BYQTY");
  // Compared as numbers the order is 5, 12, 30, 100; compared as text 100 would come first.
  EXPECT_EQ(Names(t), (std::vector<std::string>{"B", "D", "C", "A"}));
  // There is no key 6, so the range begins at the next one, 12. The bound 30 is a key and belongs
  // to the range.
  t.SetRange({Variant(6)}, {Variant(30)});
  EXPECT_EQ(Names(t), (std::vector<std::string>{"D", "C"}));
  // Last() must stop at the end of the range, C with 30, and not at the end of the tag, A with
  // 100.
  t.Last();
  EXPECT_EQ(t.FieldByName("NAME")->AsString(), "C");
}

TEST_F(CreatedTableTest, RangeBoundsIgnoreCaseAndAccents) {
  // The program's general collation puts accented and plain letters together.
  binding->code4collatingSequence(db->Engine(), 1001);
  TCB4Table& t = Created();
  t.Open();
  // Off, so that the names and the bounds keep the bytes given here.
  t.FieldByName("NAME")->Transliterate = false;
  Fill(t, {{"alba", 1}, {"Zoe", 2}, {"Alba", 3}, {"b", 4}, {"Albar", 5}});
  t.SetIndexName("BYNAME");
  // Start and end get the same accented key. Both spellings of alba fall between them, while
  // Albar, one letter longer, stays out.
  t.SetRangeStart();
  t.FieldByName("NAME")->SetAsString("\xC1lba");   // A with acute accent
  t.Post();
  t.SetRangeEnd();
  t.FieldByName("NAME")->SetAsString("\xC1lba");
  t.Post();
  t.ApplyRange();
  // The seek for the accented bound lands past the plain keys (the accent
  // sorts later); walking back from there the bounds test takes them in.
  std::vector<std::string> got;
  for (t.Last(); !t.Bof(); t.Prior()) got.push_back(t.FieldByName("NAME")->AsString());
  EXPECT_EQ(got, (std::vector<std::string>{"Alba", "alba"}));
}

TEST_F(CreatedTableTest, ChangingTheIndexKeepsTheCurrentRecord) {
  TCB4Table& t = Created();
  t.Open();
  Fill(t, {{"C", 1}, {"A", 3}, {"B", 2}});
  t.SetIndexName("BYNAME");
  ASSERT_TRUE(t.Locate("NAME", {Variant("B")}, 0));
  t.SetIndexName("BYQTY");
  EXPECT_EQ(t.FieldByName("NAME")->AsString(), "B");
  // By quantity the order is C, B, A, so A follows B; by name it would be C. The step shows that
  // the new tag is in use from the current record on.
  t.Next();
  EXPECT_EQ(t.FieldByName("NAME")->AsString(), "A");
}

TEST_F(CreatedTableTest, PositionalRecNoOfAnEmptyIndexedTableIsZero) {
  TCB4Table& t = Created(4 | cb4SequencedByPosition);
  t.SetIndexName("BYNAME");
  t.Open();
  // With cb4SequencedByPosition a record number is a position, and an empty table has none to
  // give.
  EXPECT_EQ(t.RecNo(), 0);
}

TEST_F(CreatedTableTest, CalculatedFieldsLiveInTheirOwnArea) {
  // Just the file is needed from this call. The table opened below is another object, which gets
  // its fields by hand.
  Created().FieldDefs().Clear();
  TCB4Table& t = Table("MADE.DBF");
  auto name = std::make_unique<TStringField>(nullptr);
  name->FieldName = "NAME";
  name->Size = 10;
  name->SetDataSet(&t);
  auto qty = std::make_unique<TIntegerField>(nullptr);
  qty->FieldName = "QTY";
  qty->SetDataSet(&t);
  auto twice = std::make_unique<TIntegerField>(nullptr);
  twice->FieldName = "TWICE";
  // A calculated field has no column in the table; its value comes from OnCalcFields for each
  // record, so it must change from 8 to 42 with the move.
  twice->FieldKind = fkCalculated;
  twice->SetDataSet(&t);
  t.OnCalcFields = [&](TDataSet*) { twice->SetAsInteger(qty->AsInteger() * 2); };
  t.Open();
  Fill(t, {{"A", 4}, {"B", 21}});
  t.First();
  EXPECT_EQ(twice->AsInteger(), 8);
  t.Next();
  EXPECT_EQ(twice->AsInteger(), 42);
  t.Close();
  // The fields belong to this test and end with it, while the table lives until TearDown, so they
  // are detached after the close.
  name->SetDataSet(nullptr);
  qty->SetDataSet(nullptr);
  twice->SetDataSet(nullptr);
}

}  // namespace

namespace {

// A table python3-dbf wrote in code page 850: OEM text arrives as
// Windows-1252 through the fields, memo bytes pass as stored with
// transliteration off.
TEST_F(CB4TableTest, CrosscheckPythonDbfTableReadsAsAnsi) {
  if (std::system("/usr/bin/python3 -c 'import dbf' >/dev/null 2>&1") != 0) SKIP_OR_FAIL_MISSING("python3-dbf missing");
  std::string script = (dir / "w.py").string();
  // The stream is a temporary and is closed at the end of the statement, so the script is complete
  // before Python runs it.
  std::ofstream(script) << "import dbf, datetime, sys\n"
                           "tb = dbf.Table(sys.argv[1], 'CODI C(10); NOM C(20); IMPORT N(12,2); DATA D; NOTES M',"
                           " dbf_type='db3', codepage='cp850')\n"
                           "tb.open(dbf.READ_WRITE)\n"
                           "tb.append(('A1', 'Pa\\u00f1al \\u00c0ngel', -12.5, datetime.date(2024,2,29), 'Caf\\u00e9'))\n"
                           "tb.append(('B2', 'Zoe', 0, None, ''))\n"
                           "tb.append(('C3', 'Ni\\u00f1o', 999.99, datetime.date(1999,12,31), 'x'*2000))\n"
                           "dbf.delete(tb[1])\n"
                           "tb.close()\n";
  std::string table = (dir / "PY").string();
  ASSERT_EQ(std::system(("/usr/bin/python3 " + script + " " + table).c_str()), 0);
  TCB4Table& t = Table("PY.dbf", 0);
  t.Open();
  std::vector<std::string> names;
  for (t.First(); !t.Eof(); t.Next()) names.push_back(t.FieldByName("NOM")->AsString());
  // The second row was deleted by the script and does not appear. The literals are split where the
  // next letter would be read as part of the hex escape.
  EXPECT_EQ(names, (std::vector<std::string>{"Pa\xF1" "al \xC0" "ngel", "Ni\xF1o"}));
  // The search value is ANSI and the stored text OEM, so the value has to be translated for the
  // search as well.
  ASSERT_TRUE(t.Locate("NOM", {Variant("Ni\xF1o")}, 0));
  EXPECT_DOUBLE_EQ(t.FieldByName("IMPORT")->AsFloat(), 999.99);
  // This memo spans several 512-byte blocks of the memo file and must come back whole.
  EXPECT_EQ(t.FieldByName("NOTES")->AsString(), std::string(2000, 'x'));
  t.First();
  EXPECT_EQ(FormatDateTime("yyyymmdd", t.FieldByName("DATA")->AsDateTime()), "20240229");
  EXPECT_EQ(t.FieldByName("NOTES")->AsString(), "Caf\xE9");   // translated memo
  t.FieldByName("NOTES")->Transliterate = false;
  t.First();   // the buffer's memo cache is filled afresh
  EXPECT_EQ(t.FieldByName("NOTES")->AsString(), "Caf\x82");   // the stored OEM byte
  t.SetFilterText("IMPORT > 0");
  t.SetFiltered(true);
  // The cursor stood on A1, whose amount is -12.5. Switching the filter on must move it to a
  // record that passes, without a call to First().
  EXPECT_EQ(t.FieldByName("CODI")->AsString(), "C3");
}

// What TCB4Table writes in ANSI is stored in OEM, as python3-dbf reads it.
TEST_F(CB4TableTest, CrosscheckWrittenTextIsOemForPythonDbf) {
  if (std::system("/usr/bin/python3 -c 'import dbf' >/dev/null 2>&1") != 0) SKIP_OR_FAIL_MISSING("python3-dbf missing");
  TCB4Table& t = Table();
  t.Open();
  t.Append();
  t.FieldByName("CODI")->SetAsString("NEW1");
  t.FieldByName("NOM")->SetAsString("Espa\xF1" "a \xC0");
  t.FieldByName("NOTES")->SetAsString("M\xE9mo");
  t.Post();
  // Python reads the file by itself, so the table is closed first.
  t.Close();
  std::string out;
  {
    // Row -1 is the last physical record, the one just appended. Text goes out as UTF-8, so the
    // expected bytes do not depend on the console's code page.
    std::string cmd = "/usr/bin/python3 -c \"import dbf,sys\nt=dbf.Table(sys.argv[1], codepage='cp850'); t.open()\n"
                      "r=t[-1]\nsys.stdout.buffer.write((r.nom.rstrip()+'|'+r.notes).encode('utf-8'))\" " +
                      (dir / "CB_SMALL.DBF").string();
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  EXPECT_EQ(out, "Espa\xC3\xB1" "a \xC3\x80|M\xC3\xA9mo");
}

}  // namespace

namespace {

TEST_F(CB4TableTest, BookmarksAreRecordNumbersValidWhileTheRecordPasses) {
  TCB4Table& t = Table();
  t.SetIndexName("TAG1");
  t.Open();
  t.First();
  t.Next();
  TBookmark second = t.GetBookmark();
  t.Last();
  TBookmark last = t.GetBookmark();
  EXPECT_TRUE(t.BookmarkValid(second));
  t.GotoBookmark(second);
  EXPECT_EQ(t.RecNo(), TagOrder("TAG1")[1]);
  EXPECT_EQ(t.CompareBookmarks(second, second), 0);
  // Bookmarks compare by record number and not by place in the tag, so the expected sign is worked
  // out from the two numbers.
  EXPECT_EQ(t.CompareBookmarks(second, last), TagOrder("TAG1")[1] < TagOrder("TAG1").back() ? -1 : 1);
  // A deleted record's number is no valid bookmark.
  long deleted = 0;
  for (auto& r : records)
    if (r[1] == "1") deleted = std::stol(r[0]);
  // A bookmark is a 32-bit record number in four bytes, which allows one to be built for a record
  // the cursor cannot reach.
  TBookmark bad(4, '\0');
  int32_t d32 = static_cast<int32_t>(deleted);
  std::memcpy(bad.data(), &d32, 4);
  EXPECT_FALSE(t.BookmarkValid(bad));
  // Beyond the 50 records of the table.
  int32_t far = 999;
  std::memcpy(bad.data(), &far, 4);
  EXPECT_FALSE(t.BookmarkValid(bad));
}

TEST_F(CB4TableTest, IndexFieldNamesSelectTheTagOfThoseFields) {
  TCB4Table& t = Table();
  t.Open();
  t.SetIndexFieldNames("CODI");
  EXPECT_EQ(t.IndexFieldNames(), "CODI");
  // Choosing by fields and choosing by name exclude each other, so the name reads empty although
  // TAG1 is the tag in use.
  EXPECT_EQ(t.IndexName(), "");
  EXPECT_EQ(Walk(t), TagOrder("TAG1"));
  EXPECT_EQ(t.IndexFieldCount(), 1);
  EXPECT_EQ(t.IndexField(0)->FieldName, "CODI");
  EXPECT_THROW(t.IndexField(1), EDatabaseError);
  try {
    // NOM takes part in a tag, but as an expression together with DATA, and that is not an index
    // on NOM.
    t.SetIndexFieldNames("NOM");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message, "Index does not exist. Index: NOM");
  }
}

TEST_F(CB4TableTest, NearestKeyLandsOnTheNextGreaterKey) {
  TCB4Table& t = Table();
  t.SetIndexName("TAG1");
  t.Open();
  std::vector<long> order = TagOrder("TAG1");
  std::string key = TrimRight(Unescape(Rec(order[7])[2]));
  // Lowering the last character by one, a 7 to a 6 for example, works as long as the result is not
  // itself a key; otherwise the search would stop there.
  key.back() = static_cast<char>(key.back() - 1);   // just below the eighth key
  t.FindNearest({Variant(key)});
  EXPECT_EQ(t.RecNo(), order[7]);
}

TEST_F(CB4TableTest, NonIndexFieldCannotBeSetAsKey) {
  TCB4Table& t = Table();
  t.SetIndexName("TAG1");
  t.Open();
  // While a key is being set just the fields of the current index can be assigned. Cancel then
  // leads back to browsing without a search.
  t.SetKey();
  try {
    t.FieldByName("NOM")->SetAsString("x");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message, "Field 'NOM' is not indexed and cannot be modified");
  }
  t.Cancel();
  EXPECT_EQ(t.State(), dsBrowse);
}

TEST_F(CB4TableTest, RecordCountFollowsTheEngine) {
  TCB4Table& t = Table();
  t.Open();
  // The count includes deleted records: it is the same 50 that the walk with cb4ShowDeleted meets.
  EXPECT_EQ(t.RecordCount(), 50);
  EXPECT_TRUE(t.IsSequenced());
  t.SetIndexName("TAG1");
  EXPECT_FALSE(t.IsSequenced());
}

}  // namespace

namespace {

TEST_F(CB4TableTest, ReverseWalksTheTagBackwards) {
  TCB4Table& t = Table();
  t.SetIndexName("TAG3");
  t.Open();
  // Reverse turns the meaning of First() and Next() round, so the same Walk() starts at the tag's
  // last record.
  t.Reverse = true;
  std::vector<long> want = TagOrder("TAG3");
  EXPECT_EQ(Walk(t), std::vector<long>(want.rbegin(), want.rend()));
}

TEST_F(CB4TableTest, EmptyMemoHasNoValue) {
  TCB4Table& t = Table();
  t.Open();
  t.First();
  bool hasMemo = std::stol(Rec(t.RecNo())[8]) > 0;
  EXPECT_EQ(t.FieldByName("NOTES")->IsNull(), !hasMemo);
}

}  // namespace

namespace {

TEST_F(CB4TableTest, DefaultFieldsFollowTheTableAfterReopening) {
  TCB4Table& t = Table();
  t.Open();
  EXPECT_NE(t.FindField("NOTES"), nullptr);
  t.Close();
  // The path is set before the file exists, which is fine while the table is closed. The default
  // fields must be built anew at the second open, or NOTES would still be there.
  t.SetTableName((dir / "OTHER.DBF").string());
  char n1[] = "ONLY";
  CbFieldInfo fields[] = {{n1, 'C', 4, 0, 0}, {nullptr, 0, 0, 0, 0}};
  CbTable* h = binding->d4create(db->Engine(), (dir / "OTHER.DBF").string().c_str(), fields, nullptr);
  ASSERT_NE(h, nullptr);
  binding->d4close(h);
  t.SetCB4Options(0);
  t.Open();
  EXPECT_EQ(t.FieldCount(), 1);
  EXPECT_EQ(t.FindField("NOTES"), nullptr);
  EXPECT_TRUE(t.IsEmpty());
}

}  // namespace

namespace {

// Two handles of one table: editing locks the record against the other
// handle unless automatic locking is off; cancelling releases the lock.
TEST_F(CB4TableTest, EditLocksTheRecordUntilCancel) {
  db->Close();
  // Set while the database is closed. With one attempt a refused lock is reported at once instead
  // of being tried again.
  db->SetLockAttempts(1);
  db->Open();
  TCB4Table& a = Table();
  TCB4Table& b = Table();
  a.Open();
  b.Open();
  a.Edit();
  // Both handles opened on the same first record. The refused edit must leave b browsing, and
  // after a cancels the same call succeeds.
  EXPECT_THROW(b.Edit(), EDatabaseError);
  EXPECT_EQ(b.LastCB4Error(), 50);   // held by someone else
  EXPECT_EQ(b.State(), dsBrowse);
  a.Cancel();
  b.Edit();
  EXPECT_EQ(b.State(), dsEdit);
  b.Cancel();
}

TEST_F(CB4TableTest, NoAutoLockTakesNoLock) {
  db->Close();
  db->SetLockAttempts(1);
  db->Open();
  TCB4Table& a = Table("CB_SMALL.DBF", 4 | cb4NoAutoLock);
  TCB4Table& b = Table();
  a.Open();
  b.Open();
  a.Edit();
  // b does take locks; it succeeds because a, although editing the same record, holds none.
  b.Edit();
  EXPECT_EQ(b.State(), dsEdit);
  b.Cancel();
  a.Cancel();
}

}  // namespace

namespace {

TEST_F(CB4TableTest, RefreshShowsWhatAnotherHandleWrote) {
  TCB4Table& a = Table();
  TCB4Table& b = Table();
  a.Open();
  b.Open();
  a.Edit();
  a.FieldByName("NOM")->SetAsString("Canviat");
  a.Post();
  // Neither handle has been moved, so both stand on the record that was changed.
  EXPECT_EQ(b.RecNo(), a.RecNo());
  b.Refresh();
  EXPECT_EQ(b.FieldByName("NOM")->AsString(), "Canviat");
}

}  // namespace

#include "core/ZQ7Funcions.h"

namespace {

// A record held by another handle: RetryEdit keeps trying until its time is
// up and leaves the dataset browsing; once the record is free it edits.
TEST_F(CB4TableTest, RetryEditWaitsForTheLockAndGivesUpQuietly) {
  db->Close();
  db->SetLockAttempts(1);
  db->Open();
  TCB4Table& a = Table();
  TCB4Table& b = Table();
  a.Open();
  b.Open();
  a.Edit();
  // Start placed so that only a fraction of a second of the wait is left.
  RetryEdit(b, Now() - 0.00012 + 0.3 / 86400.0);
  // 0.00012 of a day is about 10.4 seconds, so the start handed in lay about 10.1 seconds back.
  // The call returns without raising, and the dataset is not in edit mode; callers have to check
  // the state.
  EXPECT_EQ(b.State(), dsBrowse);
  a.Cancel();
  RetryEdit(b, Now());
  EXPECT_EQ(b.State(), dsEdit);
  b.Cancel();
}

}  // namespace

namespace {

// Setting 20: a record a unique tag refuses is not written, and the flush
// says so instead of passing for done.
TEST_F(CreatedTableTest, FlushRecordRaisesWhenAUniqueTagRefusesTheRecord) {
  TCB4Table& t = Table("UNI.DBF");
  t.FieldDefs().Add("NAME", ftString, 10);
  t.IndexDefs().Add("BYNAME", "NAME", ixUnique);
  t.CreateTable();
  // The table is opened for this handle alone, since the steps below work on the engine handle
  // itself.
  t.SetExclusive(true);
  t.Open();
  for (const char* n : {"A", "B"}) {
    t.Append();
    t.FieldByName("NAME")->SetAsString(n);
    t.Post();
  }
  binding->code4errDefaultUnique(db->Engine(), 20);
  CbTable* h = t.Handle();
  // Goes to record 2 and changes it below TCB4Table, directly in the engine's buffer, so that B
  // becomes a second A and no Post comes between.
  ASSERT_EQ(binding->d4goLow(h, 2, 1), 0);
  binding->f4assign(binding->d4field(h, "NAME"), "A");
  EXPECT_THROW(t.FlushRecord(), Exception);
  // Clears the changed mark first, so that the refused value is not written when the record is
  // read again. The reread must show B padded to ten characters, which proves that the file was
  // not touched.
  binding->d4changed(h, 0);
  ASSERT_EQ(binding->d4refreshRecord(h), 0);
  EXPECT_EQ(std::string(binding->f4str(binding->d4field(h, "NAME"))), "B         ");
}

TEST_F(CreatedTableTest, ReopeningAfterTheEndWithAnIndexSelectedWorks) {
  TCB4Table& t = Created();
  t.Open();
  Fill(t, {{"B", 2}, {"A", 1}});
  t.SetIndexName("BYNAME");
  t.Last();
  t.Next();
  ASSERT_TRUE(t.Eof());
  t.Close();
  t.Open();
  EXPECT_EQ(Names(t), (std::vector<std::string>{"A", "B"}));
  // The same on a table that keeps its engine handle between the opens.
  TCB4Table& u = Table("CB_SMALL.DBF", 4 | cb4SequencedByPosition);
  u.SetIndexName("TAG1");
  u.Open();
  u.Last();
  u.Next();
  ASSERT_TRUE(u.Eof());
  u.Close();
  u.Open();
  // A second round through the end, so that the state left by one reopening is tested by the next.
  u.Last();
  u.Next();
  u.Close();
  u.Open();
  u.First();
  EXPECT_FALSE(u.Eof());
}

TEST_F(CB4TableTest, ATableOnTheDefaultDatabaseWithoutAnEngineGivesAnError) {
  // A local table without SetDatabaseName, so the fixture's database and its engine are not used.
  // The failed open must also leave the table inactive.
  TCB4Table t(nullptr);
  t.SetTableName((dir / "CB_SMALL.DBF").string());
  EXPECT_THROW(t.Open(), Exception);
  EXPECT_FALSE(t.Active());
}

// A Visual FoxPro time field python3-dbf wrote: a whole second is stored as
// that second, not a millisecond before it.
TEST_F(CB4TableTest, TimeFieldsKeepTheirMilliseconds) {
  if (std::system("/usr/bin/python3 -c 'import dbf' >/dev/null 2>&1") != 0) {
    // With CI set, a missing module is a failure, so the check cannot be skipped there unnoticed.
    if (std::getenv("CI")) FAIL() << "python3-dbf missing";
    GTEST_SKIP() << "python3-dbf missing";
  }
  std::string script = (dir / "t.py").string();
  std::ofstream(script) << "import dbf, datetime, sys\n"
                           "tb = dbf.Table(sys.argv[1], 'NAME C(10); WHEN T', dbf_type='vfp')\n"
                           "tb.open(dbf.READ_WRITE)\n"
                           "tb.append(('ONE', datetime.datetime(2024,6,7,8,30,15)))\n"
                           "tb.close()\n";
  ASSERT_EQ(std::system(("/usr/bin/python3 " + script + " " + (dir / "VT").string()).c_str()), 0);
  TCB4Table& t = Table("VT.dbf", 0);
  t.Open();
  t.First();
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", t.FieldByName("WHEN")->AsDateTime()),
            "2024-06-07 08:30:15.000");
  // 10/24 and 23/24 of a day have no exact binary form, so a conversion that cut instead of
  // rounding could lose a millisecond. Midnight comes last and is the value Python reads back
  // below.
  for (int hour : {10, 23, 0}) {
    TDateTime when = EncodeDate(2024, 6, 8) + EncodeTime(static_cast<uint16_t>(hour), 0, 0, 0);
    t.Edit();
    t.FieldByName("WHEN")->SetAsDateTime(when);
    t.Post();
    // Closed and opened again, so the time is read from the file and not from the buffer.
    t.Close();
    t.Open();
    t.First();
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", t.FieldByName("WHEN")->AsDateTime()),
              FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", when));
  }
  t.Close();
  // What python3-dbf reads back.
  std::string out = (dir / "out.txt").string();
  std::ofstream(script) << "import dbf, sys\n"
                           "tb = dbf.Table(sys.argv[1]); tb.open()\n"
                           "open(sys.argv[2], 'w').write(str(tb[0].when))\n"
                           "tb.close()\n";
  ASSERT_EQ(std::system(("/usr/bin/python3 " + script + " " + (dir / "VT.dbf").string() + " " + out).c_str()), 0);
  std::ifstream in(out);
  std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got, "2024-06-08 00:00:00");
}

}  // namespace

namespace {

// Accented text is found without regard to case whether the table stores it
// in OEM (translated) or in Windows-1252.
TEST_F(CreatedTableTest, CaseInsensitiveSearchesFoldAccentedTextAsStored) {
  // Runs with the text stored in OEM and then in Windows-1252; Created() replaces the table of the
  // first pass.
  for (bool oem : {true, false}) {
    TCB4Table& t = Created();
    t.Open();
    // Set before the rows are written, so that writing and searching use the same form.
    t.FieldByName("NAME")->Transliterate = oem;
    Fill(t, {{"zeta", 1}, {"\xE9" "cole", 2}, {"\xC9" "COLE B", 3}, {"caf\xE9", 4}});
    t.First();
    EXPECT_TRUE(t.Locate("NAME", {Variant("\xC9" "COLE")}, loCaseInsensitive)) << oem;
    // The whole value has to match, so the search stops at record 2 and does not take the longer
    // name in record 3. For the same reason the shortened word below is not found without
    // loPartialKey.
    EXPECT_EQ(t.FieldByName("QTY")->AsInteger(), 2) << oem;
    EXPECT_TRUE(t.Locate("NAME", {Variant("\xE9" "cole b")}, loCaseInsensitive)) << oem;
    EXPECT_EQ(t.FieldByName("QTY")->AsInteger(), 3) << oem;
    EXPECT_TRUE(t.Locate("NAME", {Variant("CAF\xC9")}, loCaseInsensitive | loPartialKey)) << oem;
    EXPECT_EQ(t.FieldByName("QTY")->AsInteger(), 4) << oem;
    EXPECT_FALSE(t.Locate("NAME", {Variant("\xC9" "COL")}, loCaseInsensitive)) << oem;
    t.Close();
  }
}

}  // namespace

namespace {

// Reaching the end in every way a screen does, then closing and opening the
// table again, must leave a table that walks in the tag's order.
struct ReopenCase {
  // Also becomes the test's name, so it must be unique and made of letters, digits or underscores.
  const char* label;
  // Mode of the first open; the second open uses the opposite one.
  bool exclusive;
  const char* tag;     // "" physical order
  const char* filter;  // "" none
  int reachEnd;        // 0 Last+Next, 1 Next past the end, 2 MoveBy far, 3 FindKey past, 4 range
  // Deletes the last record of the current order before the end is reached.
  bool deleteLast;
  bool reverse;
  bool changeWhileClosed;  // index and filter changed before the second open
};
// Googletest finds this by the argument's type, so it has to stay in the same namespace as the
// struct; failure messages then show the label.
void PrintTo(const ReopenCase& c, std::ostream* os) { *os << c.label; }

class ReopenAfterEndTest : public CreatedTableTest, public ::testing::WithParamInterface<ReopenCase> {};

TEST_P(ReopenAfterEndTest, ReopensAndWalksInOrder) {
  const auto& c = GetParam();
  TCB4Table& t = Created();
  t.SetExclusive(c.exclusive);
  t.Open();
  // Names and quantities rise together, so both tags give A to E, while file order is D, B, E, A,
  // C.
  Fill(t, {{"D", 4}, {"B", 2}, {"E", 5}, {"A", 1}, {"C", 3}});
  t.Close();
  t.SetIndexName(c.tag);
  if (*c.filter) {
    t.SetFilterText(c.filter);
    t.SetFiltered(true);
  }
  t.Open();
  // Set after the open. The list expected after reopening runs forward in the reversed cases too,
  // so the setting does not outlast Close.
  t.Reverse = c.reverse;
  if (c.deleteLast) {
    t.Last();
    t.Delete();
  }
  switch (c.reachEnd) {
    case 0: t.Last(); t.Next(); break;
    // The extra Next() at the end must do no harm and leave Eof true.
    case 1: for (t.First(); !t.Eof(); t.Next()) {} t.Next(); break;
    case 2: t.First(); t.MoveBy(100); break;
    case 3: if (*c.tag) t.FindNearest({Variant(std::string("ZZZ"))}); t.Next(); break;
    case 4:
      if (*c.tag) {
        // The range covers B and C and ends with Close: after reopening, all five names are
        // expected.
        t.SetRange({Variant(std::string("B"))}, {Variant(std::string("C"))});
        t.Last();
        t.Next();
      }
      break;
  }
  // Each way must really have reached the end, or the reopening would test nothing.
  ASSERT_TRUE(t.Eof());
  t.Close();
  if (c.changeWhileClosed) {
    // Changes to the other kind of order: from a tag to file order, or from file order to BYQTY.
    t.SetIndexName(*c.tag ? "" : "BYQTY");
    t.SetFiltered(false);
  }
  t.SetExclusive(!c.exclusive);
  t.Open();
  std::vector<std::string> names = Names(t);
  // Deleted records stay hidden: the last one of the tag's order is E, of the
  // physical order C.
  std::vector<std::string> want;
  for (const char* n : {"A", "B", "C", "D", "E"})
    if (!c.deleteLast || n != std::string(*c.tag ? "E" : "C")) want.push_back(n);
  // QTY < 4 keeps A, B and C, because the quantities of A to E are 1 to 5. The filter counts only
  // if it was not switched off while the table was closed.
  if (!c.changeWhileClosed && *c.filter) want.erase(std::remove_if(want.begin(), want.end(),
                                                                   [](const std::string& n) { return n > "C"; }),
                                                    want.end());
  // The order is compared exactly when the tag is still selected. In the other cases the names are
  // sorted first, so just the set of records is checked.
  if (!c.changeWhileClosed && *c.tag) {
    EXPECT_EQ(names, want);
  } else {
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, want);
  }
  t.Last();
  t.Next();
  EXPECT_TRUE(t.Eof());
  t.Close();
  t.Open();
  t.First();
  // After First() the table may be at its end only if the walk found no names.
  EXPECT_EQ(t.Eof(), names.empty());
}

INSTANTIATE_TEST_SUITE_P(
    CB4Table, ReopenAfterEndTest,
    ::testing::Values(
        ReopenCase{"TagLastNext", false, "BYNAME", "", 0, false, false, false},
        ReopenCase{"TagLastNextExclusive", true, "BYNAME", "", 0, false, false, false},
        ReopenCase{"TagWalkPastEnd", false, "BYNAME", "", 1, false, false, false},
        ReopenCase{"TagMoveByFar", false, "BYQTY", "", 2, false, false, false},
        ReopenCase{"TagFindPastEnd", false, "BYNAME", "", 3, false, false, false},
        ReopenCase{"TagRangeEnd", false, "BYNAME", "", 4, false, false, false},
        ReopenCase{"TagFilter", false, "BYNAME", "QTY < 4", 0, false, false, false},
        ReopenCase{"TagFilterExclusive", true, "BYNAME", "QTY < 4", 1, false, false, false},
        ReopenCase{"TagDeletedLast", false, "BYNAME", "", 0, true, false, false},
        ReopenCase{"TagDeletedLastExclusive", true, "BYQTY", "", 1, true, false, false},
        ReopenCase{"TagReverse", false, "BYNAME", "", 0, false, true, false},
        ReopenCase{"TagReverseFilter", true, "BYQTY", "QTY < 4", 1, false, true, false},
        ReopenCase{"TagChangedWhileClosed", false, "BYNAME", "QTY < 4", 0, false, false, true},
        ReopenCase{"NoTagChangedWhileClosed", true, "", "", 1, true, false, true},
        ReopenCase{"NoTag", false, "", "QTY < 4", 2, false, false, false}),
    [](const ::testing::TestParamInfo<ReopenCase>& i) { return std::string(i.param.label); });

}  // namespace
