/*
 * Checks how a grid's columns, widths, fixed columns, condition and flag are kept in a small
 * binary file per user and brought back. Writing is compared byte for byte with encodings spelled
 * out here, and reading is fed files made by a Python script, so that an error shared by writer
 * and reader can't hide. Saving is told the user, while loading takes the letter from
 * ZQ7GLOB->UserLetter, which the fixture sets to A. Each test starts from the fixture's fresh
 * folder and five columns. The remaining tests cover default columns, titles, number formats and
 * file names.
 */
#include <fstream>
#include <iterator>

#include "maintenance/windows/GridLayouts.h"
#include "tests/maintenance/GridFixture.h"
#include "xbase/FileServices.h"

namespace {

using GridLayout = GridFixture;

// Binary mode keeps each byte as it is. A missing file reads as an empty string, so the comparison
// fails instead of throwing.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The value encodings of a layout file, spelled out byte by byte.
std::string S(const std::string& t) { return std::string(1, '\x06') + static_cast<char>(t.size()) + t; }
// One signed byte, good for -128 to 127: a width of 100 becomes 02 64.
std::string I8(int v) { return std::string(1, '\x02') + static_cast<char>(v); }
// Low byte first: 300 is 0x012C and becomes 03 2C 01; 140 is over 127 and becomes 03 8C 00.
std::string I16(int v) { return std::string(1, '\x03') + static_cast<char>(v & 0xFF) + static_cast<char>((v >> 8) & 0xFF); }

// Puts what a layout restores into one comparable line, such as "NOM:80 CODI:80 fixed 0".
std::string Layout(const TZQ7DBGrid& g) {
    std::string out;
    for (int c = 0; c < g.ColumnCount(); ++c)
        out += (c ? " " : "") + g.Column(c).FieldName + ":" + std::to_string(g.Column(c).Width);
    return out + " fixed " + std::to_string(g.FixedCols());
}

TEST_F(GridLayout, IsWrittenPerUserAndReadBack) {
    grid->Column(1).Width = 140;
    grid->Column(4).Width = 300;   // beyond 127 and 255: two-byte integers
    grid->SetFixedCols(2);
    grid->ColumnesModificades = true;
    SaveGridLayout(*grid, kStaffFile, "A", true, "CIUTAT='Girona'", 0, false);
    // Saving also clears the mark of modified columns.
    EXPECT_FALSE(grid->ColumnesModificades);
    // The list runs from the 01 to the zero byte, as pairs of name and width after the version.
    // The two fixed columns are told only by their lower case names, codi and nom. The condition
    // follows, then 09 for a true flag.
    const std::string expected = "\x01" + S("VERSION") + I8(2) + S("codi") + I8(100) + S("nom") + I16(140) +
                                 S("CIUTAT") + I8(100) + S("IMPORT") + I8(100) + S("ALTA") + I16(300) +
                                 std::string(1, '\0') + S("CIUTAT='Girona'") + "\x09";
    EXPECT_EQ(ReadBytes(DataDir() + "/VLEMPA.CNG"), expected);
    // User B keeps a file of his own.
    grid->MoveColumn(4, 2);
    // The blanks around the letter are dropped, so this goes to VLEMPB.CNG. ALTA now stands third,
    // which tells B's layout from A's.
    SaveGridLayout(*grid, kStaffFile, " B ", false, "", 0, false);
    ASSERT_TRUE(ZQ1FileExists("D:\\DATOS\\VLEMPB.CNG", false));

    // A second grid without columns, so whatever it shows afterwards must come from the file. The
    // form owns it.
    TZQ7DBGrid* other = new TZQ7DBGrid(form);
    other->SetParent(form);
    other->SetBounds(4, 4, 600, 220);
    other->SetDataSource(source.get());
    bool flag = false;
    std::string condition;
    LoadGridLayout(*other, kStaffFile, table.get(), flag, condition, 0, false);
    EXPECT_EQ(Layout(*other), "CODI:100 NOM:140 CIUTAT:100 IMPORT:100 ALTA:300 fixed 2");
    EXPECT_TRUE(flag);
    EXPECT_EQ(condition, "CIUTAT='Girona'");
    ZQ7GLOB->UserLetter = 'B';
    // This grid already holds A's columns; they must be replaced, not added to, and the flag and
    // condition overwritten as well.
    LoadGridLayout(*other, kStaffFile, table.get(), flag, condition, 0, false);
    EXPECT_EQ(Layout(*other), "CODI:100 NOM:140 ALTA:300 CIUTAT:100 IMPORT:100 fixed 2");
    EXPECT_FALSE(flag);
    EXPECT_EQ(condition, "");
    EXPECT_TRUE(messages.empty());
}

TEST_F(GridLayout, NothingToKeepDeletesTheFile) {
    SaveGridLayout(*grid, kStaffFile, "A", false, "x", 0, false);
    ASSERT_TRUE(ZQ1FileExists("D:\\DATOS\\VLEMPA.CNG", false));
    // The sixth argument is the number of leading columns left out. With all of them left out, no
    // condition and a false flag, nothing remains to be written and the existing file goes.
    SaveGridLayout(*grid, kStaffFile, "A", false, "", grid->ColumnCount(), false);
    EXPECT_FALSE(ZQ1FileExists("D:\\DATOS\\VLEMPA.CNG", false));
}

TEST_F(GridLayout, AnAccentedConditionGoesAsUtf8AndComesBack) {
    // The literal is split after \xF1 because a hexadecimal escape takes in every hex digit that
    // follows, and the "a" is one.
    const std::string cond = "NOM='\xC0ngel Pe\xF1" "a'";   // Windows-1252
    // Four leading columns are left out, so only ALTA is saved; the last argument, true, selects
    // the extension CNB.
    SaveGridLayout(*grid, kStaffFile, "A", false, cond, 4, true);
    const std::string bytes = ReadBytes(DataDir() + "/VLEMPA.CNB");
    const std::string utf8 = "NOM='\xC3\x80ngel Pe\xC3\xB1" "a'";
    // Text beyond ASCII has its own marker, 0x14, and a four-byte length, low byte first. The 16
    // characters grow to 18 bytes, as the two accented letters take two each, so the length reads
    // 12 00 00 00. The 08 is the false flag.
    const std::string tail = std::string(1, '\x14') + static_cast<char>(utf8.size()) + std::string(3, '\0') + utf8 + "\x08";
    // Without this stop, a shorter file would make the subtraction below wrap round and substr
    // throw.
    ASSERT_GE(bytes.size(), tail.size());
    EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);
    bool flag = true;
    std::string condition;
    LoadGridLayout(*grid, kStaffFile, table.get(), flag, condition, 0, true);
    EXPECT_EQ(condition, cond);
    EXPECT_FALSE(flag);
    EXPECT_EQ(Layout(*grid), "ALTA:100 fixed 0");
}

// Files as the older program wrote them, made by an independent writer.
struct ReadCase {
    const char* name;
    const char* python;        // the bytes, as a Python expression over s(), u(), i(), L, E
    const char* layout;        // the columns read ("default": the default columns)
    const char* condition;
    bool flag;
    bool told;                 // the user was told that the file could not be read
};
// GridFixture is already a test class, so the parameter comes in through the interface alone; each
// case gets a grid and folder of its own.
class GridLayoutRead : public GridFixture, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(GridLayoutRead, ReadsWhatItCanAndFallsBackToTheDefaultColumns) {
    const ReadCase& c = GetParam();
    // The helper i() takes the smallest integer size that fits, as the real writer does in the
    // test above: 70 takes one byte, 300 two.
    std::ofstream(DataDir() + "/l.py")
        << "import sys\n"
           "def s(t): b = t.encode('ascii'); return bytes([6, len(b)]) + b\n"
           "def u(t): b = t.encode('utf-8'); return bytes([0x14]) + len(b).to_bytes(4, 'little') + b\n"
           "def i(n):\n"
           "    if -128 <= n <= 127: return bytes([2]) + n.to_bytes(1, 'little', signed=True)\n"
           "    if -32768 <= n <= 32767: return bytes([3]) + n.to_bytes(2, 'little', signed=True)\n"
           "    return bytes([4]) + n.to_bytes(4, 'little', signed=True)\n"
           "L = bytes([1]); E = bytes([0]); T = bytes([9]); F = bytes([8])\n"
           "open(sys.argv[1], 'wb').write("
        << c.python << ")\n";
    int st = -1;
    const std::string out = RunCmd("/usr/bin/python3 " + DataDir() + "/l.py " + DataDir() + "/VLEMPA.CNG 2>&1", &st);
    ASSERT_EQ(st, 0) << out;
    // Both start with values that differ from the expected ones, so a load that leaves them
    // untouched is noticed, even when it falls back to the default columns.
    bool flag = !c.flag;
    std::string condition = "old";
    grid->ColumnesModificades = true;
    LoadGridLayout(*grid, kStaffFile, table.get(), flag, condition, 0, false);
    std::string layout = Layout(*grid);
    // Default widths depend on the font, so only the names, their order and the absence of fixed
    // columns are compared.
    if (std::string(c.layout) == "default") {
        std::string names;
        for (int i = 0; i < grid->ColumnCount(); ++i) names += (i ? " " : "") + grid->Column(i).FieldName;
        EXPECT_EQ(names, "CODI NOM CIUTAT IMPORT ALTA") << c.name;
        EXPECT_EQ(grid->FixedCols(), 0) << c.name;
    } else {
        EXPECT_EQ(layout, c.layout) << c.name;
    }
    EXPECT_EQ(condition, c.condition) << c.name;
    EXPECT_EQ(flag, c.flag) << c.name;
    EXPECT_EQ(messages.size(), c.told ? 1u : 0u) << c.name;
    // The message must name the file, so that the user knows which one could not be read.
    if (c.told && !messages.empty()) EXPECT_NE(messages[0].find("VLEMPA.CNG"), std::string::npos) << messages[0];
    EXPECT_FALSE(grid->ColumnesModificades) << c.name;
}

// Without a leading VERSION the widths count as version 1: 70 * 8 / 7 = 80 and 105 * 8 / 7 = 120.
// A VERSION found after NOM is taken for an unknown column and skipped with its 2, so 70 still
// becomes 80. Unknown names alone are no error while one known column remains. A file may end
// right after the list, leaving an empty condition and a false flag, but a list cut before a width
// is given up whole, with the user told.
INSTANTIATE_TEST_SUITE_P(
    Files, GridLayoutRead,
    ::testing::Values(
        ReadCase{"version 1 widths grow by 8/7",
                 "L + s('CODI') + i(70) + s('NOM') + i(105) + E + s('') + F", "CODI:80 NOM:120 fixed 0", "", false,
                 false},
        ReadCase{"lower case names are fixed while they fit the grid",
                 "L + s('VERSION') + i(2) + s('codi') + i(300) + s('nom') + i(260) + s('ciutat') + i(20) + "
                 "s('IMPORT') + i(50) + E + s('') + F",
                 "CODI:300 NOM:260 CIUTAT:20 IMPORT:50 fixed 2", "", false, false},
        ReadCase{"names no longer known are skipped with their widths",
                 "L + s('VERSION') + i(2) + s('GONE') + i(70) + s('ALTA') + i(9000) + E + u('ALTA>DATE()') + T",
                 "ALTA:9000 fixed 0", "ALTA>DATE()", true, false},
        ReadCase{"the version marker counts only before the first column",
                 "L + s('NOM') + i(70) + s('VERSION') + i(2) + s('CODI') + i(70) + E", "NOM:80 CODI:80 fixed 0", "",
                 false, false},
        ReadCase{"a file that ends after the list", "L + s('VERSION') + i(2) + s('NOM') + i(70) + E",
                 "NOM:70 fixed 0", "", false, false},
        ReadCase{"an empty list", "L + E + s('x') + T", "default", "", false, true},
        ReadCase{"only unknown names", "L + s('VERSION') + i(2) + s('XX') + i(5) + E", "default", "", false, true},
        ReadCase{"cut inside a column", "L + s('VERSION') + i(2) + s('NOM')", "default", "", false, true},
        ReadCase{"not a layout at all", "b'<?xml version=\"1.0\"?>'", "default", "", false, true}));

TEST_F(GridLayout, WithoutAFileTheGlobalEditGridShowsTheDefaultColumnsWithTwoFixed) {
    bool flag = true;
    std::string condition = "x";
    ZQ7GLOB->Fitxers[kStaffFile].FieldCount = 0;   // no titled fields: titles are the names
    // Drops the fixture's columns, so the five counted below are those the load made.
    grid->ClearColumns();
    LoadGridLayout(*grid, kStaffFile, table.get(), flag, condition, 0, false);
    ASSERT_EQ(grid->ColumnCount(), 5);
    // Two fixed columns belong to a missing file with EsEdiGlo set; a file that can't be read
    // gives the same columns with none fixed.
    EXPECT_EQ(grid->FixedCols(), 2);
    EXPECT_FALSE(flag);
    EXPECT_EQ(condition, "");
    // Numbers take widths from their definitions' lengths (a key column leaves
    // room for its marker); text keeps the grid's default width.
    const QFontMetrics fm(ToQFont(grid->Font()));
    // The width is one B more than the larger of ten Bs, for the length of IMPORT, and the title
    // with 16 pixels for the marker. With a B of 8 pixels and a title of 45 that is 8 + max(80,
    // 61) = 88.
    const int b = fm.horizontalAdvance('B');
    EXPECT_EQ(grid->Column(3).Width, b + std::max(10 * b, fm.horizontalAdvance("IMPORT") + 16));
    // IMPORT is no longer a key column, so the 16 pixels disappear from the expected width.
    grid->Tag3Camp.clear();
    grid->ClearColumns();
    LoadGridLayout(*grid, kStaffFile, table.get(), flag, condition, 0, false);
    EXPECT_EQ(grid->Column(3).Width, b + std::max(10 * b, fm.horizontalAdvance("IMPORT")));
    EXPECT_EQ(grid->Column(2).Width, grid->DefaultColumnWidth(2));
    // A grid whose saved columns follow key columns keeps its own.
    grid->ClearColumns();
    // One leading column is declared as not belonging to the layout and no CNB file exists, so the
    // load must add no default columns after it.
    grid->AddColumn("CODI");
    LoadGridLayout(*grid, kStaffFile, table.get(), flag, condition, 1, true);
    EXPECT_EQ(grid->ColumnCount(), 1);
}

TEST_F(GridLayout, RestoringSetsTitlesAndNumberFormats) {
    // Differs from the 2 that SetUp gave, which is what turns the column's colour to
    // FieldBackColour below.
    ZQ7GLOB->Fitxers[kStaffFile].FieldDefs->GetItem(2).Detail = 1;   // CIUTAT shown read-only
    SaveGridLayout(*grid, kStaffFile, "A", false, "", 0, false);
    bool flag;
    std::string condition;
    RestoreGridLayout(*grid, kStaffFile, table.get(), flag, condition, 0, false);
    EXPECT_EQ(grid->Column(3).Title, "IMPORT");
    EXPECT_EQ(grid->Column(3).TitleAlignment, taRightJustify);
    EXPECT_EQ(grid->Column(1).TitleAlignment, taLeftJustify);
    EXPECT_EQ(grid->Column(2).Color, static_cast<TColor>(ZQ7GLOB->FieldBackColour));
    auto* import = dynamic_cast<TFloatField*>(table->FieldByName("IMPORT"));
    ASSERT_NE(import, nullptr);
    // Follows from the definition of IMPORT in the fixture, edit type 5 with 2 decimals.
    EXPECT_EQ(import->DisplayFormat, "###,###,###,###0.##;;#");
    // In TAG1 order row 0 is 001 and row 1 is 002, whose 99.99 appears with a decimal comma.
    table->First();
    EXPECT_EQ(grid->CellText(3, 1), "99,99");   // 002
}

struct FormatCase {
    int type, decimals;
    bool money;
    const char* format;
};
// The function depends on its arguments alone, so these cases need neither table nor grid.
class NumericFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(NumericFormat, FollowsTheEditTypeAndDecimals) {
    const FormatCase& c = GetParam();
    EXPECT_EQ(NumericDisplayFormat(c.type, c.decimals, c.money), c.format);
}

// Decimals become as many # after the point, 3 giving ".###", but type 9 shows them as zeros,
// ".00". The two cases with money false lack the ending ";;#", and type 10 keeps two places
// although 4 are asked for. Type 14 gets no format.
INSTANTIATE_TEST_SUITE_P(
    Types, NumericFormat,
    ::testing::Values(FormatCase{1, 0, true, "#############"}, FormatCase{3, 3, true, "#############0.###;;#"},
                      FormatCase{7, 1, true, "###,###,###,###0.#;;#"}, FormatCase{9, 2, true, "###,###,###,###0.00;;#"},
                      FormatCase{10, 4, false, "###,###,###,###0.##"}, FormatCase{11, 2, false, "###,###,###,###"},
                      FormatCase{14, 2, true, ""}));

TEST_F(GridLayout, FileNamesFollowTheProduct) {
    EXPECT_EQ(GridLayoutFileName(*grid, kStaffFile, "A", false, true), "D:\\DATOS\\VLEMPA.CNG");
    // A blank user adds no letter, and the fourth argument, true, turns CNG into CNB.
    EXPECT_EQ(GridLayoutFileName(*grid, kStaffFile, " ", true, false), "D:\\DATOS\\VLEMP.CNB");
    // File number 0 has no table name to use, so the program's name takes its place.
    EXPECT_EQ(GridLayoutFileName(*grid, 0, "C", false, true), "D:\\DATOS\\TRANSVLC.CNG");
    ZQ7GLOB->ProgramCode = "BX";
    ZQ7GLOB->Fitxers[kStaffFile].Name = "BXVEN";
    // With program code BX the file BXVEN doesn't give its own name: the layout goes under BXCBM
    // plus the user's letter.
    EXPECT_EQ(GridLayoutFileName(*grid, kStaffFile, "A", false, true), "D:\\DATOS\\BXCBMA.CNG");
    // The payments grid filters its (closed here) table on the paid records.
    auto payments = NewTable();
    // The filter text alone makes the difference between BXCBM and BXPAM, so the table is never
    // opened.
    payments->SetFilterText("(V_PAGOS=1)");
    TDataSource paid(nullptr);
    paid.SetDataSet(payments.get());
    grid->SetDataSource(&paid);
    EXPECT_EQ(GridLayoutFileName(*grid, kStaffFile, "A", false, true), "D:\\DATOS\\BXPAMA.CNG");
    // The source is a local that is destroyed before TearDown deletes the grid, so the grid must
    // let go of it here.
    grid->SetDataSource(nullptr);
    // With the last argument false the name comes from the form, FGRID, instead of the table.
    EXPECT_EQ(GridLayoutFileName(*grid, kStaffFile, "A", false, false), "D:\\DATOS\\FGRIDA.CNG");
}

}  // namespace
