// The generic dataset machinery over a small in-memory dataset: navigation,
// insert/edit/cancel/post, required fields, field conversions, data links.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/db/DB.h"

namespace {

// Records of two fields: NAME (string 10, required) and QTY (integer).
// Buffer: NAME[11] QTY-flag QTY(int32) recIndex(int32) flag(byte).
class TMemDataSet : public TDataSet {
 public:
  struct Row { std::string name; bool hasQty; int32_t qty; };
  std::vector<Row> rows;
  // Runs from -1, before the first row, to rows.size(), past the last one. Only values between
  // these ends name a row.
  int cur = -1;
  explicit TMemDataSet() : TDataSet(nullptr) { BookmarkSize = 4; }
  // Closes here because InternalClose of this class can no longer be reached by a virtual call
  // once the base destructor runs.
  ~TMemDataSet() override { Close(); }

  // False means null. An empty NAME counts as null, while QTY has its own flag in byte 11, so a
  // stored 0 differs from no value. Calculated fields read from their own buffer, and browsing
  // without a record gives null for both fields.
  bool GetFieldData(TField* f, void* buf) override {
    char* b = State() == dsCalcFields ? CalcBuffer() : ActiveBuffer();
    if (!b || (!HasRecord() && State() == dsBrowse)) return false;
    if (f->FieldNo == 1) { std::memcpy(buf, b, 11); return b[0] != 0; }
    if (!b[11]) return false;
    std::memcpy(buf, b + 12, 4);
    return true;
  }
  // A null buf clears the field. NAME is zeroed first and at most 10 characters are copied, so
  // byte 10 stays as terminator. The event comes last, when listeners can already read the new
  // value.
  void SetFieldData(TField* f, const void* buf) override {
    if (State() != dsEdit && State() != dsInsert) DatabaseError(DBMsg::NotEditing);
    char* b = ActiveBuffer();
    if (f->FieldNo == 1) { std::memset(b, 0, 11); if (buf) std::strncpy(b, static_cast<const char*>(buf), 10); }
    else { b[11] = buf != nullptr; if (buf) std::memcpy(b + 12, buf, 4); }
    DataEvent(deFieldChange, reinterpret_cast<intptr_t>(f));
  }

 protected:
  TRecordBuffer AllocRecordBuffer() override { return new char[24](); }
  void FreeRecordBuffer(TRecordBuffer& b) override { delete[] b; b = nullptr; }
  // Moves cur and then copies that row into the buffer. Running off an end parks cur outside the
  // rows, so the opposite move comes back to the end row: with 3 rows, gmNext from 2 sets cur to 3
  // and gives grEOF, and a following gmPrior reads row 2 again. Other modes read the row at cur
  // without moving and fail if there is none.
  TGetResult GetRecord(TRecordBuffer b, TGetMode mode, bool) override {
    int n = static_cast<int>(rows.size());
    if (mode == gmNext) { if (cur >= n - 1) { cur = n; return grEOF; } ++cur; }
    else if (mode == gmPrior) { if (cur <= 0) { cur = -1; return grBOF; } --cur; }
    else if (cur < 0 || cur >= n) return grError;
    std::memset(b, 0, 24);
    std::strncpy(b, rows[static_cast<size_t>(cur)].name.c_str(), 10);
    b[11] = rows[static_cast<size_t>(cur)].hasQty;
    std::memcpy(b + 12, &rows[static_cast<size_t>(cur)].qty, 4);
    // The row's index travels with the buffer, so InternalSetToRecord can bring cur back to the
    // row a buffer came from.
    std::memcpy(b + 16, &cur, 4);
    b[20] = bfCurrent;
    return grOK;
  }
  // Covers NAME, the QTY flag and QTY (11 + 1 + 4). The row index and bookmark flag behind them
  // are bookkeeping within the 24 bytes allocated.
  int GetRecordSize() override { return 16; }
  // The order matters: the definitions are filled before fields are created from them, and the
  // fields exist before they are bound. Starting at -1 makes the first gmNext read row 0.
  void InternalOpen() override {
    open_ = true;
    InternalInitFieldDefs();
    CreateFields();
    BindFields(true);
    cur = -1;
  }
  void InternalClose() override { DestroyFields(); open_ = false; }
  bool IsCursorOpen() override { return open_; }
  // Stands before the first row, not on it, as InternalLast stands past the last; the next gmNext
  // or gmPrior then lands on the end row.
  void InternalFirst() override { cur = -1; }
  void InternalLast() override { cur = static_cast<int>(rows.size()); }
  void InternalInitFieldDefs() override {
    FieldDefs().Clear();
    if (qtyFirst) FieldDefs().Add("QTY", ftInteger);
    FieldDefs().Add("NAME", ftString, 10, true);
    if (!qtyFirst) FieldDefs().Add("QTY", ftInteger);
  }
 public:
  bool qtyFirst = false;   // field order of the next opening
 protected:
  // Clears the values and the row index but leaves the bookmark flag in byte 20 as it was.
  void InternalInitRecord(TRecordBuffer b) override { std::memset(b, 0, 20); }
  // Needs cur on an existing row. The following row slides into the same index; after the last row
  // is deleted, cur equals rows.size() and a read in place gives grError.
  void InternalDelete() override { rows.erase(rows.begin() + cur); }
  void InternalAddRecord(TRecordBuffer, bool) override {}
  // The base runs first, so if it throws, rows is unchanged. A new row goes to the end wherever
  // the insert began, and cur moves to it; an edit overwrites the row at cur.
  void InternalPost() override {
    TDataSet::InternalPost();
    char* b = ActiveBuffer();
    int32_t q; std::memcpy(&q, b + 12, 4);
    Row r{std::string(b), b[11] != 0, q};
    if (State() == dsInsert) { rows.push_back(r); cur = static_cast<int>(rows.size()) - 1; }
    else rows[static_cast<size_t>(cur)] = r;
  }
  void InternalSetToRecord(TRecordBuffer b) override { std::memcpy(&cur, b + 16, 4); }
  void InternalGotoBookmark(const char* bm) override { std::memcpy(&cur, bm, 4); }
  // A bookmark is the 4-byte row index, matching the BookmarkSize set in the constructor. It
  // therefore names a position, and deleting an earlier row makes it point at another record.
  void GetBookmarkData(TRecordBuffer b, char* d) override { std::memcpy(d, b + 16, 4); }
  void SetBookmarkData(TRecordBuffer b, const char* d) override { std::memcpy(b + 16, d, 4); }
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer b) override { return static_cast<TBookmarkFlag>(b[20]); }
  void SetBookmarkFlag(TRecordBuffer b, TBookmarkFlag v) override { b[20] = static_cast<char>(v); }

 private:
  bool open_ = false;
};

class DataSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ds.rows = {{"ANA", true, 1}, {"BEA", false, 0}, {"CARLES", true, 3}};
    ds.Open();
  }
  // Moves the dataset: after the loop it is at Eof, which the first test relies on.
  std::vector<std::string> Names() {
    std::vector<std::string> out;
    for (ds.First(); !ds.Eof(); ds.Next()) out.push_back(ds.FieldByName("NAME")->AsString());
    return out;
  }
  TMemDataSet ds;
};

TEST_F(DataSetTest, WalksForwardAndBackwardWithBofAndEof) {
  EXPECT_EQ(Names(), (std::vector<std::string>{"ANA", "BEA", "CARLES"}));
  EXPECT_TRUE(ds.Eof());
  EXPECT_EQ(ds.FieldByName("NAME")->AsString(), "CARLES");   // the last record stays current
  ds.Prior();
  EXPECT_EQ(ds.FieldByName("NAME")->AsString(), "BEA");
  ds.Last();
  // Only two records lie before CARLES, so the result is the distance really moved, not the one
  // asked for.
  EXPECT_EQ(ds.MoveBy(-5), -2);
  EXPECT_TRUE(ds.Bof());
  EXPECT_EQ(ds.FieldByName("NAME")->AsString(), "ANA");
}

TEST_F(DataSetTest, NullIntegerAndConversions) {
  ds.First();
  ds.Next();
  EXPECT_TRUE(ds.FieldByName("QTY")->IsNull());
  EXPECT_EQ(ds.FieldByName("QTY")->AsString(), "");
  EXPECT_TRUE(ds.FieldByName("QTY")->AsVariant().IsNull());
  ds.Next();
  EXPECT_EQ(ds.FieldByName("QTY")->AsInteger(), 3);
}

// Append leaves BEA for a new record at the end; Cancel has to undo that move as well as drop the
// typed name.
TEST_F(DataSetTest, CancelledInsertReturnsToTheRecordBefore) {
  ds.First();
  ds.Next();
  ds.Append();
  EXPECT_EQ(ds.State(), dsInsert);
  ds.FieldByName("NAME")->SetAsString("DIANA");
  ds.Cancel();
  EXPECT_EQ(ds.State(), dsBrowse);
  EXPECT_EQ(ds.FieldByName("NAME")->AsString(), "BEA");
  EXPECT_EQ(ds.rows.size(), 3u);
}

TEST_F(DataSetTest, PostRefusesAMissingRequiredField) {
  ds.Append();
  ds.FieldByName("QTY")->SetAsInteger(7);
  try {
    ds.Post();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message, "Field 'NAME' must have a value");
  }
  // A refused Post keeps the insert open with its values. The 7 typed earlier is still there when
  // the name is supplied and the second Post succeeds.
  EXPECT_EQ(ds.State(), dsInsert);
  ds.FieldByName("NAME")->SetAsString("DIANA");
  ds.Post();
  EXPECT_EQ(ds.rows.back().name, "DIANA");
  EXPECT_EQ(ds.FieldByName("QTY")->AsInteger(), 7);
}

TEST_F(DataSetTest, WritingOutsideEditIsRefused) {
  ds.First();
  try {
    ds.FieldByName("NAME")->SetAsString("X");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message, "Dataset not in edit or insert mode");
  }
}

// The value is compared only when ok is true; in the refused cases its 0 is a filler.
struct FieldTextCase { const char* text; bool ok; int64_t value; };
class IntegerTextTest : public DataSetTest, public ::testing::WithParamInterface<FieldTextCase> {};

// Blanks around a number are accepted, but "4x" is refused as a whole instead of giving 4.
// 99999999999 is all digits yet exceeds 2147483647, the largest 32-bit integer, so it must throw
// and not wrap.
TEST_P(IntegerTextTest, TextIntoIntegerField) {
  ds.First();
  ds.Edit();
  TField* f = ds.FieldByName("QTY");
  if (GetParam().ok) {
    f->SetAsString(GetParam().text);
    EXPECT_EQ(f->AsInteger(), GetParam().value);
  } else {
    EXPECT_THROW(f->SetAsString(GetParam().text), EDatabaseError);
  }
  ds.Cancel();
}

INSTANTIATE_TEST_SUITE_P(Texts, IntegerTextTest,
                         ::testing::Values(FieldTextCase{"42", true, 42}, FieldTextCase{" -7 ", true, -7},
                                           FieldTextCase{"4x", false, 0},
                                           FieldTextCase{"99999999999", false, 0}));

// Deleting ANA makes BEA current. CARLES has no record after it, so deleting it falls back to BEA,
// and deleting that one empties the dataset.
TEST_F(DataSetTest, DeleteLeavesTheNextRecordCurrent) {
  ds.First();
  ds.Delete();
  EXPECT_EQ(ds.FieldByName("NAME")->AsString(), "BEA");
  ds.Last();
  ds.Delete();
  EXPECT_EQ(ds.FieldByName("NAME")->AsString(), "BEA");
  ds.Delete();
  EXPECT_TRUE(ds.IsEmpty());
}

TEST_F(DataSetTest, DataLinksHearScrollsAndStateChanges) {
  struct Link : TDataLink {
    int scrolls = 0, active = 0, editing = 0;
    void DataSetScrolled(int) override { ++scrolls; }
    void ActiveChanged() override { ++active; }
    void EditingChanged() override { ++editing; }
  } link;
  TDataSource src(nullptr);
  src.SetDataSet(&ds);
  link.SetDataSource(&src);
  EXPECT_TRUE(link.Active());
  ds.First();
  ds.Next();
  ds.Next();
  // First does not count, as the dataset already stood on the first record after opening; the two
  // Next calls give the 2.
  EXPECT_EQ(link.scrolls, 2);
  ds.Edit();
  EXPECT_TRUE(link.Editing());
  ds.Cancel();
  EXPECT_FALSE(link.Editing());
  ds.Close();
  EXPECT_FALSE(link.Active());
  // The source was declared after the link and so is destroyed before it; detaching here happens
  // while both still exist.
  link.SetDataSource(nullptr);
}

TEST_F(DataSetTest, MasterLinkFollowsTheMasterRecord) {
  TDataSource src(nullptr);
  src.SetDataSet(&ds);
  TMemDataSet detail;
  TMasterDataLink link(&detail);
  std::vector<std::string> seen;
  // Reads the master's field inside the callback, so the link must already stand on the new record
  // when it fires. Fields()[0] is NAME, the only name given to the link.
  link.OnMasterChange = [&](TObject*) { seen.push_back(link.Fields()[0]->AsString()); };
  link.SetFieldNames("NAME");
  link.SetDataSource(&src);
  ds.First();
  ds.Next();
  // The exact number of calls is left open, since attaching the source may fire some too; what
  // counts is that the last one saw BEA.
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen.back(), "BEA");
  link.SetDataSource(nullptr);
}

TEST_F(DataSetTest, BookmarksReturnToTheirRecord) {
  ds.First();
  ds.Next();
  TBookmark b = ds.GetBookmark();
  ds.Last();
  ds.GotoBookmark(b);
  EXPECT_EQ(ds.FieldByName("NAME")->AsString(), "BEA");
}

}  // namespace

namespace {

// Name lookups are remembered; a dataset reopened with its fields in another
// order, or a renamed field, must still give the field of that name.
TEST(DataSetFieldLookup, FollowsFieldsThatMovedOrWereRenamed) {
  // The lookup of "qty" before closing matters: it gives the dataset a position, 2, to remember
  // that is wrong after the reopening.
  TMemDataSet ds;
  ds.Open();
  ASSERT_EQ(ds.FieldByName("qty")->FieldNo, 2);
  ds.Close();
  // Set while closed, because the field definitions are built from it during Open.
  ds.qtyFirst = true;
  ds.Open();
  TField* qty = ds.FieldByName("QTY");
  EXPECT_EQ(qty->FieldName, "QTY");
  EXPECT_EQ(qty->FieldNo, 1);
  EXPECT_EQ(ds.FieldByName("Name")->FieldNo, 2);
  // Renames the field directly, without a call on the dataset. The old name must stop matching
  // although it was looked up before, and the new one must lead to the same object.
  qty->FieldName = "AMOUNT";
  EXPECT_EQ(ds.FindField("QTY"), nullptr);
  EXPECT_EQ(ds.FindField("amount"), qty);
}

}  // namespace

// ---- the row window of grids -------------------------------------------------

struct RowWindowCase {
  const char* what;
  int moveBy;          // from the first record; -1: the last record
  char edit;           // ' ' browse, 'I' insert, 'A' append
  int before;
  const char* rows;    // names of the window's rows, "*" the new record
  int current;
};
// Each case asks for 3 rows, with the wanted number of them above the current record. Near an end
// the window is filled from the other side: on E with 0 above, nothing follows, so C and D come in
// and the current row is 2, not 0.
class RowWindowTest : public ::testing::TestWithParam<RowWindowCase> {};

TEST_P(RowWindowTest, ShowsTheRecordsAroundTheCurrentOneAndLeavesTheCursor) {
  const RowWindowCase& c = GetParam();
  TMemDataSet ds;
  ds.rows = {{"A", true, 1}, {"B", true, 2}, {"C", true, 3}, {"D", true, 4}, {"E", true, 5}};
  ds.Open();
  if (c.moveBy < 0) ds.Last(); else ds.MoveBy(c.moveBy);
  // Taken before Insert or Append, since Cancel has to lead back to this record.
  const std::string here = ds.FieldByName("NAME")->AsString();
  if (c.edit == 'I') ds.Insert();
  if (c.edit == 'A') ds.Append();
  if (c.edit != ' ') ds.FieldByName("NAME")->SetAsString("*");
  // The result is the current record's place in the window: for C with one row before, the window
  // is B, C, D and the result 1.
  EXPECT_EQ(ds.ReadRowWindow(c.before, 3), c.current) << c.what;
  std::string seen;
  for (int r = 0; r < ds.RowWindowCount(); ++r) {
    ds.SelectWindowRow(r);
    seen += ds.FieldByName("NAME")->AsString();
  }
  // Ends the reading of window rows; from here fields give the active record again, which is the
  // unposted "*" during an insert.
  ds.SelectWindowRow(-1);
  EXPECT_EQ(seen, c.rows) << c.what;
  if (c.edit != ' ') {
    EXPECT_EQ(ds.FieldByName("NAME")->AsString(), "*") << c.what;
    ds.Cancel();
  }
  // The dataset goes on from where it was.
  EXPECT_EQ(ds.FieldByName("NAME")->AsString(), here) << c.what;
  // Reading the window moves cur through the rows. A cursor left elsewhere would not show in the
  // buffered record, only in the next step: from C it must reach D. E has no next record to try.
  if (here != "E") {
    ds.Next();
    EXPECT_EQ(ds.FieldByName("NAME")->AsString(), std::string(1, static_cast<char>(here[0] + 1))) << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(Grids, RowWindowTest, ::testing::Values(
    RowWindowCase{"first record", 0, ' ', 1, "ABC", 0},
    RowWindowCase{"middle", 2, ' ', 1, "BCD", 1},
    RowWindowCase{"middle, two ahead", 2, ' ', 2, "ABC", 2},
    RowWindowCase{"last fills from above", -1, ' ', 0, "CDE", 2},
    RowWindowCase{"second, two ahead wanted", 1, ' ', 2, "ABC", 1},
    RowWindowCase{"insert before C", 2, 'I', 1, "B*C", 1},
    RowWindowCase{"append at the end", 1, 'A', 1, "DE*", 2}));
