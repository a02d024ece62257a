// The data-file checker, its report layout and the record-count repair.
#include <cstring>
#include <vector>

#include "XbaseToolsFixture.h"
#include "xbase/ZQ7TEST.h"

namespace {

// Builds tables byte by byte, so that each defect sits at a known place, and feeds them to the
// record check, the whole-file check and the record-count repair. Descriptor and Table make the
// input, Entry spells out the expected report, and the tests compare whole files read back from
// disk. Record and file checks are table-driven: a case names the defect and the answer expected.
// The report file must exist before a check runs, because entries are appended to it. The last
// tests cover product names and the repair through the data server.
std::string Descriptor(const std::string& name, char type, int len, int dec) {
  std::string d(32, '\0');
  std::memcpy(&d[0], name.data(), name.size());
  d[11] = type;
  d[16] = static_cast<char>(len);
  d[17] = static_cast<char>(dec);
  return d;
}

// Gives the low bytes of v, lowest first: Le(4213, 4) is 75 10 00 00 in hex, since 4213 is 0x1075.
std::string Le(uint32_t v, int bytes) {
  std::string s;
  for (int i = 0; i < bytes; ++i) s += static_cast<char>(v >> (8 * i));
  return s;
}

// A table: header, descriptors, terminator, records, optional end byte.
std::string Table(const std::vector<std::string>& fields, int recLen, uint32_t count,
                  const std::vector<std::string>& records, bool eof = true) {
  std::string h(32, '\0');
  h[0] = 0x03;
  // Three fields give 32 + 96 + 1 = 129 bytes, the last being the terminator. The record length
  // and the record count are written as passed and are not checked against the records, which is
  // how a case gives a table a false header.
  const int headerLength = 32 + 32 * static_cast<int>(fields.size()) + 1;
  h.replace(4, 4, Le(count, 4));
  h.replace(8, 2, Le(static_cast<uint32_t>(headerLength), 2));
  h.replace(10, 2, Le(static_cast<uint32_t>(recLen), 2));
  for (auto& f : fields) h += f;
  h += '\r';
  for (auto& r : records) h += r;
  if (eof) h += '\x1A';
  return h;
}

// ---- record validation ------------------------------------------------------

struct RecordCase {
  const char* what;
  char type;
  int len, dec;
  std::string field;  // the field's bytes
  char flag;
  // 0 for a record without error, -1 for a bad deletion flag, otherwise the number of the failing
  // field counted from 1.
  int32_t expected;
};

class ValidateRecord : public ::testing::TestWithParam<RecordCase> {};

TEST_P(ValidateRecord, AnswersAsTheFieldTypeAllows) {
  const RecordCase& c = GetParam();
  // A sound character field first, so a failure of the tested one reads 2.
  std::string fields = Descriptor("CODI", 'C', 3, 0) + Descriptor("X", c.type, c.len, c.dec);
  std::string rec = std::string(1, c.flag) + "ABC" + c.field;
  // The call passes a field count but no record length, so the record must hold every byte that
  // the descriptors promise: the flag, three bytes for CODI and c.len for the tested field.
  EXPECT_EQ(ValidateDbfRecord(reinterpret_cast<const uint8_t*>(rec.data()),
                              reinterpret_cast<const uint8_t*>(fields.data()), 2),
            c.expected);
}

// In a number of width 8 with 2 decimals the point belongs at byte 8 - 2 - 1 = 5, counted from 0.
// "  -12.50" has it there; "  1.250 " has it at 3 and fails. Blanks may fill a number on either
// side, but a lone minus may not end it. Byte strings holding a zero are built with an explicit
// length, or they would end at it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ValidateRecord,
    ::testing::Values(
        RecordCase{"DeletedNeverReported", 'L', 1, 0, "?", '*', 0},
        RecordCase{"BadDeletionFlag", 'L', 1, 0, "T", 'X', -1},
        RecordCase{"CharNulPasses", 'C', 3, 0, std::string("a\0b", 3), ' ', 0},
        RecordCase{"CharTabFails", 'C', 3, 0, "a\tb", ' ', 2},
        RecordCase{"CharHighBytePasses", 'C', 3, 0, "\xA4\xE9z", ' ', 0},
        RecordCase{"NumNegativePasses", 'N', 8, 2, "  -12.50", ' ', 0},
        RecordCase{"NumTrailingBlankPasses", 'N', 8, 2, "   12.5 ", ' ', 0},
        RecordCase{"NumMinusLastFails", 'N', 8, 2, "       -", ' ', 2},
        RecordCase{"NumPointMisplacedFails", 'N', 8, 2, "  1.250 ", ' ', 2},
        RecordCase{"NumPointThenZeroFails", 'N', 8, 2, "  12.5 0", ' ', 2},
        RecordCase{"NumLetterFails", 'N', 4, 0, "  1A", ' ', 2},
        RecordCase{"NumBlankPasses", 'N', 4, 0, "    ", ' ', 0},
        RecordCase{"LogicalBlankFails", 'L', 1, 0, " ", ' ', 2},
        RecordCase{"LogicalQuestionFails", 'L', 1, 0, "?", ' ', 2},
        RecordCase{"LogicalFalsePasses", 'L', 1, 0, "F", ' ', 0},
        RecordCase{"DateDigitsPass", 'D', 8, 0, "20240131", ' ', 0},
        RecordCase{"DateLetterFails", 'D', 8, 0, "2024O131", ' ', 2},
        RecordCase{"MemoBlockBlankPasses", 'M', 10, 0, "        12", ' ', 0},
        RecordCase{"MemoControlFails", 'M', 10, 0, std::string("\x01         ", 10), ' ', 2},
        RecordCase{"OtherTypeNotChecked", 'I', 4, 0, std::string("\x01\x02\x00\x00", 4), ' ', 0}),
    [](const auto& info) { return std::string(info.param.what); });

// A character field longer than 255 keeps its high length in the decimals byte.
TEST(ValidateRecordWide, CharacterLengthUsesDecimalsByte) {
  // Length 4 and decimals 1 stand for 4 + 1 * 256 = 260 bytes, so the logical field starts at byte
  // 261 of the record, after the flag and the text. Its question mark is the error expected as
  // field 2.
  std::string fields = Descriptor("NOTA", 'C', 4, 1) + Descriptor("OK", 'L', 1, 0);
  std::string rec = " " + std::string(260, 'x') + "?";
  EXPECT_EQ(ValidateDbfRecord(reinterpret_cast<const uint8_t*>(rec.data()),
                              reinterpret_cast<const uint8_t*>(fields.data()), 2), 2);
}

// ---- the report --------------------------------------------------------------

class VerifyDbfFileTest : public XbaseToolsFixture {
protected:
  void SetUp() override {
    XbaseToolsFixture::SetUp();
    ForceDirectories(MapPath("C:\\KORVO\\DATOS"));
    // VerifyDbfFile does not create its report, so an empty one has to be there first.
    WriteFile(report_, "");
  }
  std::string report_ = "C:\\KORVO\\DATOS\\REPORT.TMP";
};

// The 69-byte entry written out field by field at its offsets.
std::string Entry(const std::string& file, int32_t rec, const std::string& text, int32_t code,
                  const std::string& field) {
  // The slots add up to 69: 1 + 8 for the name, 4 for the record number, 1 + 40 for the text, 4
  // for the code, 1 + 10 for the field. Unused bytes stay zero, and a longer text than its slot
  // must be cut by the caller.
  std::string e(69, '\0');
  e[0] = static_cast<char>(file.size());
  e.replace(1, file.size(), file);
  e.replace(9, 4, Le(static_cast<uint32_t>(rec), 4));
  e[13] = static_cast<char>(text.size());
  e.replace(14, text.size(), text);
  e.replace(54, 4, Le(static_cast<uint32_t>(code), 4));
  e[58] = static_cast<char>(field.size());
  e.replace(59, field.size(), field);
  return e;
}

TEST_F(VerifyDbfFileTest, DamagedFileReportMatchesEntryLayoutByteForByte) {
  std::vector<std::string> fields{Descriptor("NOM", 'C', 10, 0), Descriptor("IMPORT", 'N', 8, 2),
                                  Descriptor("ACTIU", 'L', 1, 0)};
  // Flag, NOM padded to 10, IMPORT as 8 bytes, ACTIU.
  auto rec = [](char flag, std::string nom, const std::string& num, char l) {
    // Resizing pads a short name and keeps the record at 1 + 10 + 8 + 1 = 20 bytes. A name of
    // another length would shift the fields behind it and make them fail too.
    nom.resize(10, ' ');
    return std::string(1, flag) + nom + num + l;
  };
  std::vector<std::string> recs{
      rec(' ', "Garcia", "   12.50", 'T'),
      rec(' ', "Pe\ta", "    1.00", 'F'),                       // tab in NOM
      rec('*', "\x01\x02garbage", "xxxxxxxx", '?'),              // deleted: never reported
      rec('X', "Font", "    2.00", 'T'),                         // bad deletion flag
      rec(' ', "Roca", "   1.250", 'T'),                         // point misplaced
      rec(' ', std::string("Vidal   \0x", 10), "    3.00", ' '),  // blank logical; text ends at the 0
  };
  // Counted 7, but the seventh record is cut after 6 bytes.
  std::string body = Table(fields, 20, 7, recs, false) + " Ultim";
  WriteFile("C:\\KORVO\\DATOS\\CLIEN01.DBF", body);

  VerifyDbfFile("C:\\KORVO\\DATOS\\CLIEN01.DBF", report_);

  // The entries come in record order with record 3 left out, being deleted. Their text is the
  // record without its flag byte, hence substr(1). A bad flag names no field, and the cut record
  // has code 4211 instead of 4213.
  std::string want = Entry("CLIEN01", 2, recs[1].substr(1), 4213, "NOM") +
                     Entry("CLIEN01", 4, recs[3].substr(1), 4213, "") +
                     Entry("CLIEN01", 5, recs[4].substr(1), 4213, "IMPORT") +
                     Entry("CLIEN01", 6, "Vidal   ", 4213, "ACTIU") +
                     Entry("CLIEN01", 7, "Ultim", 4211, "");
  std::string got = ReadFile(report_);
  ASSERT_EQ(got.size(), want.size());
  // Comparing in steps of 69 names the entry that differs rather than showing one long binary
  // string.
  for (size_t i = 0; i < want.size(); i += 69) EXPECT_EQ(got.substr(i, 69), want.substr(i, 69)) << "entry " << i / 69;
  // One entry spelled out: name slot, record number, text slot, code, field slot.
  std::string first = got.substr(0, 69);
  // The literal is split because C is a hex digit and would be read as part of the escape.
  EXPECT_EQ(first.substr(0, 8), "\x07" "CLIEN01");
  EXPECT_EQ(first.substr(9, 4), std::string("\x02\0\0\0", 4));
  EXPECT_EQ(first.substr(54, 4), std::string("\x75\x10\0\0", 4));
  EXPECT_EQ(first.substr(58, 4), "\x03NOM");
}

struct WholeFileCase {
  const char* what;
  std::string file;  // name to check
  std::string bytes; // "" = do not create
  // The entry that must be appended, or empty when the check has to stay silent.
  std::string reported;
};

class VerifyWholeFile : public VerifyDbfFileTest, public ::testing::WithParamInterface<WholeFileCase> {};

TEST_P(VerifyWholeFile, ReportsTheFileAsAWhole) {
  const auto& c = GetParam();
  if (!c.bytes.empty()) WriteFile("C:\\KORVO\\DATOS\\" + c.file, c.bytes);
  // Text already in the report shows that entries are added after it and that a silent check
  // leaves it as it was.
  WriteFile(report_, "previous");
  VerifyDbfFile("C:\\KORVO\\DATOS\\" + c.file, report_);
  EXPECT_EQ(ReadFile(report_), "previous" + c.reported);
}

const std::string kOneField = Descriptor("A", 'C', 2, 0);

// Code 4210 stands for a file that cannot be opened, 4211 for one that ends too early, 4212 for a
// header that makes no sense. The header with two descriptors needs 32 + 64 + 1 = 97 bytes and is
// cut to 70. A missing RCF is silent where a missing DBF is reported. The sound file includes a
// deleted record with control bytes, which must not be reported.
INSTANTIATE_TEST_SUITE_P(
    Cases, VerifyWholeFile,
    ::testing::Values(
        WholeFileCase{"Missing", "NOEXISTE.DBF", "", Entry("NOEXISTE", 0, "", 4210, "")},
        WholeFileCase{"MissingBackupCopyIsQuiet", "CLIEN01.RCF", "", ""},
        WholeFileCase{"ShortHeader", "CORT.DBF", std::string(20, '\x03'), Entry("CORT", 0, "", 4211, "")},
        WholeFileCase{"NoDescriptor", "BUIT.DBF", Table({}, 3, 0, {}), Entry("BUIT", 0, "", 4212, "")},
        WholeFileCase{"RecordTooLong", "LLARG.DBF", Table({kOneField}, 32001, 0, {}),
                      Entry("LLARG", 0, "", 4212, "")},
        WholeFileCase{"DescriptorsCut", "TALL.DBF", Table({kOneField, kOneField}, 5, 0, {}).substr(0, 70),
                      Entry("TALL", 0, "", 4211, "")},
        WholeFileCase{"LongNameCutToEight", "CLIENTES01.DBF", "", Entry("CLIENTES", 0, "", 4210, "")},
        WholeFileCase{"SoundFile", "BO.DBF", Table({kOneField}, 3, 2, {" ab", "*\x01\x02"}), ""}),
    [](const auto& info) { return std::string(info.param.what); });

// The exception must come from the missing report, and the failed call must not leave one behind.
TEST_F(VerifyDbfFileTest, ReportFileThatDoesNotExistRaises) {
  EXPECT_ANY_THROW(VerifyDbfFile("C:\\KORVO\\DATOS\\X.DBF", "C:\\KORVO\\DATOS\\NONE.TMP"));
  EXPECT_FALSE(FileExists(MapPath("C:\\KORVO\\DATOS\\NONE.TMP")));
}

// ---- record-count repair -------------------------------------------------------

struct RepairCase {
  const char* what;
  uint32_t headerCount;
  int records;       // complete records present
  std::string tail;  // bytes after them
  // Complete records in the file, whatever the header says; equal to headerCount when nothing has
  // to be changed.
  uint32_t wantCount;
};

class RepairRecordCount : public VerifyDbfFileTest, public ::testing::WithParamInterface<RepairCase> {};

TEST_P(RepairRecordCount, CountsCompleteRecordsAndCutsNone) {
  const auto& c = GetParam();
  std::vector<std::string> recs;
  // The modulo keeps every record at 3 bytes: the eleventh is "r0", not "r10".
  for (int i = 0; i < c.records; ++i) recs.push_back(" r" + std::to_string(i % 10));
  std::string bytes = Table({Descriptor("A", 'C', 2, 0)}, 3, c.headerCount, recs, false) + c.tail;
  WriteFile("C:\\KORVO\\DATOS\\T.DBF", bytes);
  bool changed = RepairDbfRecordCount("C:\\KORVO\\DATOS\\T.DBF", true);
  std::string after = ReadFile("C:\\KORVO\\DATOS\\T.DBF");
  std::string want = bytes;
  // Only the four count bytes may change. The end byte, or the piece of a cut record, must still
  // be there after the repair.
  want.replace(4, 4, Le(c.wantCount, 4));
  EXPECT_EQ(after, want);
  EXPECT_EQ(changed, c.wantCount != c.headerCount);
}

// The count is the whole records that fit after the header. Eight records and a piece of 2 bytes
// make 26 bytes, and 26 / 3 gives 8; twelve records and the end byte make 37, which gives 12. A
// lone end byte gives 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, RepairRecordCount,
    ::testing::Values(RepairCase{"AgreeingWithEofByte", 10, 10, "\x1A", 10},
                      RepairCase{"AgreeingWithoutEofByte", 10, 10, "", 10},
                      RepairCase{"CountTooHighLoweredToCompleteRecords", 10, 8, "\x1A", 8},
                      RepairCase{"CountTooHighWithCutRecordNoEof", 10, 8, " r", 8},
                      RepairCase{"CountTooLowRaisedNothingCut", 10, 12, "\x1A", 12},
                      RepairCase{"CountTooLowWithoutEofByte", 10, 12, "", 12},
                      RepairCase{"EmptyTableWithCount", 3, 0, "\x1A", 0}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(VerifyDbfFileTest, RepairLeavesMissingAndHeaderlessFilesAlone) {
  EXPECT_FALSE(RepairDbfRecordCount("C:\\KORVO\\DATOS\\NONE.DBF", false));
  // With a record length of 0 the file gives no way to count records, so the repair must answer
  // false and leave the count of 5 alone.
  std::string odd = Table({Descriptor("A", 'C', 2, 0)}, 0, 5, {});  // record length 0
  WriteFile("C:\\KORVO\\DATOS\\Z.DBF", odd);
  EXPECT_FALSE(RepairDbfRecordCount("C:\\KORVO\\DATOS\\Z.DBF", false));
  EXPECT_EQ(ReadFile("C:\\KORVO\\DATOS\\Z.DBF"), odd);
}

// ---- product names ---------------------------------------------------------------

struct ProductCase {
  const char* table;
  const char* program;
  const char* product;
};

class ProductName : public ::testing::TestWithParam<ProductCase> {};

TEST_P(ProductName, FollowsPrefixAndRunningProgram) {
  // The program name lives in the shared globals, so they must exist before it is set, and it is
  // emptied afterwards for the tests that follow.
  InitZQ7GLOB();
  ZQ7GLOB->ProgramName = GetParam().program;
  EXPECT_EQ(ProductNameOfTable(GetParam().table), GetParam().product);
  ZQ7GLOB->ProgramName = "";
}

// The same WB table gives a different answer under a different program, so the prefix alone does
// not decide. Lower case is accepted, the TT inside a name changes the result, and an unknown
// prefix gives an empty name.
INSTANTIATE_TEST_SUITE_P(Cases, ProductName,
                         ::testing::Values(ProductCase{"VLCLI01", "PALOSKI", "VELMORA"},
                                           ProductCase{"WBCLI01", "PALOSKI", "PALOSKI"},
                                           ProductCase{"wbcliTT01", "PALOSKI", "MUNDAR"},
                                           ProductCase{"WBCLI01", "VELMORA", "MUNDAR"},
                                           ProductCase{"UWART01", "ROSTEL", "ROSTEL"},
                                           ProductCase{"HJART01", "", "TASKORE"},
                                           ProductCase{"ZZART01", "", ""}));

}  // namespace

namespace {

// On the data server the repair works on a local copy and sends it back only
// when something changed; the local copy is gone afterwards.
TEST_F(VerifyDbfFileTest, RepairThroughServerCopiesBackOnlyAChangedFile) {
  UseFakeServer();
  int copiedBack = 0;
  auto toServer = ZQ1ServerFileServices.CopyCS;
  // Counts the calls and passes each one on to the fake server's own copy function, so the file
  // still travels.
  ZQ1ServerFileServices.CopyCS = [&](const std::string& a, const std::string& b) {
    ++copiedBack;
    return toServer(a, b);
  };
  ForceDirectories(MapPath("S:\\KORVO\\DATOS"));
  std::vector<std::string> recs{" r1", " r2"};
  std::string sound = Table({Descriptor("A", 'C', 2, 0)}, 3, 2, recs);
  WriteFile("S:\\KORVO\\DATOS\\T.DBF", sound);
  // The repair is given the C name while the table lies under S. Two records with a count of 2
  // need no change, so nothing may be copied back.
  EXPECT_FALSE(RepairDbfRecordCount("C:\\KORVO\\DATOS\\T.DBF", true));
  EXPECT_EQ(copiedBack, 0);
  std::string damaged = Table({Descriptor("A", 'C', 2, 0)}, 3, 5, recs);
  WriteFile("S:\\KORVO\\DATOS\\T.DBF", damaged);
  EXPECT_TRUE(RepairDbfRecordCount("C:\\KORVO\\DATOS\\T.DBF", true));
  EXPECT_EQ(copiedBack, 1);
  // Lowering the count from 5 to 2 must give exactly the bytes of the sound table.
  EXPECT_EQ(ReadFile("S:\\KORVO\\DATOS\\T.DBF"), sound);
  EXPECT_EQ(TempFileCount(), 0);
}

}  // namespace
