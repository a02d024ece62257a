// Renamed formats, labels and listings: every rule of each map, its tail and
// the texts that must come back untouched.
#include <gtest/gtest.h>

#include <string>

#include "transfer/TRNomsFormats.h"

// One row of the tables below: a mapping function, its input and the wanted result. Seven
// functions share this signature, so a single test body serves them all.
struct MapCase {
    std::string (*map)(const std::string&);
    // Printed on failure, because a function pointer would not tell which map went wrong.
    const char* label;
    std::string text;
    std::string expected;
};
class FormatMapTest : public ::testing::TestWithParam<MapCase> {};

TEST_P(FormatMapTest, MapsOrKeepsTheText) {
    const MapCase& c = GetParam();
    EXPECT_EQ(c.map(c.text), c.expected) << c.label << " " << c.text;
}

// These macros tie each function to its label. A comma inside an argument is harmless only within
// parentheses, as in std::string(30, '9').
#define LABEL(t, e) MapCase{MapLabelFormat, "label", t, e}
#define PRINTER(t, e) MapCase{MapLabelPrinterFormat, "printer", t, e}
#define RECEIPT(t, e) MapCase{MapReceiptFormat, "receipt", t, e}
#define PARTSX(t, e) MapCase{MapPartsFormatX, "partsX", t, e}
#define PARTSP(t, e) MapCase{MapPartsFormatP, "partsP", t, e}
#define WB(t, e) MapCase{MapDocumentNameWB, "WB", t, e}
#define ACCESS(t, e) MapCase{MapListingAccess, "access", t, e}

// XVEAG12 keeps its first character, turns VEAG into VTCA and keeps the tail 12. Several old codes
// may end in one new code: TCXK and TCXG both give TPVX. XVETK12 already has its new code and
// stays as it is.
INSTANTIATE_TEST_SUITE_P(LabelFormat, FormatMapTest, ::testing::Values(
    LABEL("XVEAG12", "XVTCA12"), LABEL("XVETK12", "XVETK12"), LABEL("AVETG", "AVETK"),
    LABEL("AVEAT01", "AVTCA01"), LABEL("AVEFG01", "AVTCF01"), LABEL("AVEFT01", "AVTCF01"),
    LABEL("ATPMG01", "ATPMC01"), LABEL("ATCXK01", "ATPVX01"), LABEL("ATCXG01", "ATPVX01"),
    LABEL("ATCZK01", "ATPVZ01"), LABEL("ATCZG01", "ATPVZ01"),
    // the code must stand at characters 2 to 5, in capitals
    LABEL("VEAG12", "VEAG12"), LABEL("Xveag12", "Xveag12"), LABEL("XVEA", "XVEA"), LABEL("", ""),
    // at most 21 characters after the code on a match; none cut otherwise
    LABEL("XVEAG" + std::string(30, '9'), "XVTCA" + std::string(21, '9')),
    LABEL("XVETK" + std::string(30, '9'), "XVETK" + std::string(30, '9')),
    LABEL("XVEAG" + std::string(21, '9'), "XVTCA" + std::string(21, '9'))));

// The character after VET picks the result: C or D gives ELA1, A or B gives ELA2, 3 or 4 gives
// ELA3. Others stay, so 1VETG9 is kept here although the label map changes VETG. The tail limit is
// 100 characters: 120 are cut to 100, while 60 pass whole.
INSTANTIATE_TEST_SUITE_P(LabelPrinterFormat, FormatMapTest, ::testing::Values(
    PRINTER("1VETC", "1ELA1"), PRINTER("1VETD9", "1ELA19"), PRINTER("1VETB9", "1ELA29"),
    PRINTER("1VETA9", "1ELA29"), PRINTER("1VET39", "1ELA39"), PRINTER("1VET49", "1ELA39"),
    PRINTER("1VET59", "1VET59"), PRINTER("1VETG9", "1VETG9"),
    PRINTER("1VETC" + std::string(120, 'z'), "1ELA1" + std::string(100, 'z')),
    PRINTER("1VETC" + std::string(60, 'z'), "1ELA1" + std::string(60, 'z'))));

// Matches capitals after the first character and keeps at most 21 characters of tail, so 25 sevens
// become 21. 0RECR01 is already a result and must not change again.
INSTANTIATE_TEST_SUITE_P(ReceiptFormat, FormatMapTest, ::testing::Values(
    RECEIPT("0RERN01", "0RECR01"), RECEIPT("0RECN01", "0RECC01"), RECEIPT("0FLCO01", "0CFLC01"),
    RECEIPT("0RECR01", "0RECR01"), RECEIPT("0rern01", "0rern01"),
    RECEIPT("0RERN" + std::string(25, '7'), "0RECR" + std::string(21, '7'))));

// The whole text has to match, so MPACC011 is kept although it begins with MPACC01. Each function
// changes one number and leaves the other's alone.
INSTANTIATE_TEST_SUITE_P(PartsFormat, FormatMapTest, ::testing::Values(
    PARTSX("MPACC01", "MPARX01"), PARTSX("MPACC02", "MPACC02"), PARTSX("MPACC011", "MPACC011"),
    PARTSP("MPACC02", "MPARP01"), PARTSP("MPACC01", "MPACC01"), PARTSP("mpacc02", "mpacc02")));

// Joins the label and printer codes under the WB_FMT_ prefix, but compares the full name: a
// trailing 1, small letters or a QF prefix leave the text untouched.
INSTANTIATE_TEST_SUITE_P(DocumentGroupWB, FormatMapTest, ::testing::Values(
    WB("WB_FMT_VETK", "WB_FMT_VETK"), WB("WB_FMT_VETG", "WB_FMT_VETK"), WB("WB_FMT_VEAT", "WB_FMT_VTCA"),
    WB("WB_FMT_VEAG", "WB_FMT_VTCA"), WB("WB_FMT_VEFT", "WB_FMT_VTCF"), WB("WB_FMT_VEFG", "WB_FMT_VTCF"),
    WB("WB_FMT_TPMC", "WB_FMT_TPMC"), WB("WB_FMT_TPMG", "WB_FMT_TPMC"), WB("WB_FMT_TCXK", "WB_FMT_TPVX"),
    WB("WB_FMT_TCXG", "WB_FMT_TPVX"), WB("WB_FMT_TCZK", "WB_FMT_TPVZ"), WB("WB_FMT_TCZG", "WB_FMT_TPVZ"),
    WB("WB_FMT_VETD", "WB_FMT_ELA1"), WB("WB_FMT_VETC", "WB_FMT_ELA1"), WB("WB_FMT_VETB", "WB_FMT_ELA2"),
    WB("WB_FMT_VETA", "WB_FMT_ELA2"), WB("WB_FMT_VET4", "WB_FMT_ELA3"), WB("WB_FMT_VET3", "WB_FMT_ELA3"),
    WB("WB_FMT_VETG1", "WB_FMT_VETG1"), WB("wb_fmt_vetg", "wb_fmt_vetg"), WB("QF_FMT_VETG", "QF_FMT_VETG")));

// Only the exact texts 2 and 1 have their own letter. Every other input tried, empty and blank
// included, falls to U, and 12 shows that the first character alone does not decide.
INSTANTIATE_TEST_SUITE_P(ListingAccess, FormatMapTest, ::testing::Values(
    ACCESS("2", "V"), ACCESS("1", "R"), ACCESS("0", "U"), ACCESS(" ", "U"), ACCESS("", "U"),
    ACCESS("3", "U"), ACCESS("12", "U")));

// A group and name before the call, and both as they must be after it.
struct DocumentCase {
    const char* group;
    const char* name;
    const char* newGroup;
    const char* newName;
};
class DocumentNameVLTest : public ::testing::TestWithParam<DocumentCase> {};

TEST_P(DocumentNameVLTest, RenamesGroupAndName) {
    const DocumentCase& c = GetParam();
    // MapDocumentNameVL rewrites both arguments in place, so it gets copies. It takes the name
    // first, the reverse of the order in DocumentCase.
    std::string group = c.group, name = c.name;
    MapDocumentNameVL(name, group);
    EXPECT_EQ(group, c.newGroup) << c.group << " " << c.name;
    EXPECT_EQ(name, c.newName) << c.group << " " << c.name;
}

// In vlssnn01 the code SSNN is found in small letters and written back as SASN, giving vlSASN01.
// VLRLTN01RLTN has both occurrences replaced. For letter templates the name decides, whatever the
// group: VLC_AVLE_B under group X loses both VLC_ and VLE_, which leaves AB under VLTRCR. Small
// letters do not match there, so vle_f001 stays.
INSTANTIATE_TEST_SUITE_P(Payroll, DocumentNameVLTest, ::testing::Values(
    // formats: the group only
    DocumentCase{"VL_FMT_RERN", "VLE_X", "VL_FMT_RECR", "VLE_X"},
    DocumentCase{"VL_FMT_RECN", "RECN01", "VL_FMT_RECC", "RECN01"},
    DocumentCase{"VL_FMT_FLCO", "A", "VL_FMT_CFLC", "A"},
    // listing groups: the code in group and name, found without regard to case
    DocumentCase{"VLSACN", "VLSACN03", "VLSACA", "VLSACA03"},
    DocumentCase{"VLSSNN", "vlssnn01", "VLSASN", "vlSASN01"},
    DocumentCase{"VLSCSN", "VLSCSN01", "VLSACS", "VLSACS01"},
    DocumentCase{"VLRERN", "VLRERN02", "VLRECR", "VLRECR02"},
    DocumentCase{"VLRTPN", "VLRTPN01", "VLRETP", "VLRETP01"},
    DocumentCase{"VLRLRN", "VLRLRN01", "VLRELR", "VLRELR01"},
    DocumentCase{"VLRECN", "VLRECN01", "VLRECC", "VLRECC01"},
    DocumentCase{"VLRLTN", "VLRLTN01RLTN", "VLRELT", "VLRELT01RELT"},
    DocumentCase{"VLSACN", "OTRO", "VLSACA", "OTRO"},
    // the group is compared as it stands
    DocumentCase{"vlsacn", "VLSACN03", "vlsacn", "VLSACN03"},
    // letter templates by their name
    DocumentCase{"VLEP_CD", "VLEP_CDI", "VLTRIR", "VLTRIR01"},
    DocumentCase{"VLCP_CD", "VLCP_CDI", "VLTRIR", "VLTRIR01"},
    DocumentCase{"VLET_PA", "VLET_PAT", "VLCPAT", "VLCPAT01"},
    DocumentCase{"VLE_F", "VLE_F001", "VLTRCR", "F001"},
    DocumentCase{"VLC_", "VLC_191", "VLTRCR", "191"},
    DocumentCase{"VLE_", "VLE_VLC_X", "VLTRCR", "X"},
    DocumentCase{"X", "VLC_AVLE_B", "VLTRCR", "AB"},
    DocumentCase{"VLE_F", "vle_f001", "VLE_F", "vle_f001"},
    DocumentCase{"VLXX", "VLXX01", "VLXX", "VLXX01"},
    DocumentCase{"", "", "", ""}));
