// The user's extra fields of the older payroll tables become columns of the
// newer table definitions before the tables are created.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "TRVLFixture.h"
#include "transfer/TRCampsExtra.h"
#include "transfer/TRVLTRAR.h"
#include "transfer/VLEsquema.h"

namespace {

using trvl::Field;

// One older field type and the numeric type code that its column must get.
struct TypeCase {
    TFieldType type;
    int code;
};
class ExtraFieldTypeTest : public ::testing::TestWithParam<TypeCase> {};

// The codes are 1 for the number types, 6 for dates, 5 for memos and 0 for the rest. ftBoolean and
// ftTime have no code of their own: both fall back to 0 like ftString, so a time is not treated as
// a date.
TEST_P(ExtraFieldTypeTest, OlderTypesMapToNumberDateBlobOrText) {
    EXPECT_EQ(OldFieldTypeToZQ8Type(GetParam().type), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(Types, ExtraFieldTypeTest,
                         ::testing::Values(TypeCase{ftSmallint, 1}, TypeCase{ftInteger, 1}, TypeCase{ftWord, 1},
                                           TypeCase{ftFloat, 1}, TypeCase{ftCurrency, 1}, TypeCase{ftBCD, 1},
                                           TypeCase{ftDate, 6}, TypeCase{ftDateTime, 6}, TypeCase{ftMemo, 5},
                                           TypeCase{ftString, 0}, TypeCase{ftBoolean, 0}, TypeCase{ftTime, 0}));

// googletest builds a new fixture object for each test, so columns added to defs_ by one test are
// not seen by the next.
class ExtraFieldsTest : public trvl::OldTablesTest {
protected:
    void SetUp() override {
        trvl::OldTablesTest::SetUp();
        BuildPayrollTableDefinitions(defs_, 0);
    }
    // The index is used unchecked, so name must be a table that BuildPayrollTableDefinitions has
    // put into defs_.
    tZQ8DefTaula& Def(const std::string& name) { return defs_[size_t(IndexOfTableDefinition(name, defs_))]; }
    // "NAME type length.decimals mark" of the columns from position From on.
    std::vector<std::string> Columns(const std::string& table, int from) {
        std::vector<std::string> out;
        tZQ8DefinicioCamps& f = *Def(table).Fields;
        for (int i = from; i < f.Count(); ++i) {
            const tZQ8DefinicioCamp& c = f.Items(i);
            // A numeric I_CUOTA of 8 digits with 2 decimals and mark 2 reads "I_CUOTA 1 8.2 2", so
            // one string comparison checks name, type, size and mark together.
            out.push_back(c.Name + " " + std::to_string(c.TypeCode) + " " + std::to_string(c.Length) + "." +
                          std::to_string(c.Decimals) + " " + std::to_string(c.Mark));
        }
        return out;
    }
    tZQ8DefTaules defs_;
};

TEST_F(ExtraFieldsTest, FieldsAfterTheAnchorAreAppendedWithTheirTypes) {
    // Taken before the call, this count is also the index of the first appended column, so the
    // check below sees the additions alone.
    const int before = Def("VLINI").Fields->Count();
    MakeOld("VLINI",
            {{"I_EMPRESA", 'C', 15}, {"I_VERDAT", 'C', 7}, {"I_ZONA", 'C', 12}, {"I_CUOTA", 'N', 8, 2},
             {"I_ALTA", 'D', 8}, {"I_NOTAS", 'M', 10}, {"I_ACTIVA", 'L', 1}},
            {});
    // The anchor is given in lower case while the table has I_VERDAT, so the match must ignore
    // case. I_EMPRESA and the anchor itself are not added; what counts is the field order in the
    // older table.
    AddOldExtraFields(Folder(), Company(), "VLINI", "i_verdat", Def("VLINI"));
    EXPECT_EQ(Columns("VLINI", before), (std::vector<std::string>{"I_ZONA 0 12.0 2", "I_CUOTA 1 8.2 2",
                                                                   "I_ALTA 6 8.0 2", "I_NOTAS 5 10.0 2",
                                                                   "I_ACTIVA 0 1.0 2"}));
}

TEST_F(ExtraFieldsTest, OlderFieldsTakeThePlaceOfTheColumnsAfterTheListPosition) {
    // VLEMP's list position is just after E_MESACUM: its COMENTARIO goes and
    // the older fields after E_MESACUM come in its place
    const int position = Def("VLEMP").Fields->ExtraFieldsStart;
    // The check at the end starts at position - 1, which would be negative if the position were 0.
    ASSERT_GT(position, 0);
    // COMENTARIO is in the older table too, so the name alone proves nothing: its mark of 2 shows
    // that it came from there.
    MakeOld("VLEMP", {{"E_NUMERO", 'N', 3}, {"E_MESACUM", 'C', 21}, {"COMENTARIO", 'M', 10}, {"E_SEDE", 'C', 20}},
            {});
    // VLINI has to exist as well, because a missing older table throws. With its anchor as the
    // last field it has no extras to give.
    MakeOld("VLINI", {{"I_VERDAT", 'C', 7}}, {});
    AddPayrollExtraFields(Folder(), Company(), defs_);
    // Starting one column early shows that E_MESACUM, just before the list position, stays with
    // its mark of 0.
    EXPECT_EQ(Columns("VLEMP", position - 1),
              (std::vector<std::string>{"E_MESACUM 0 21.0 0", "COMENTARIO 5 10.0 2", "E_SEDE 0 20.0 2"}));
}

// VLINI has the anchor with nothing after it, while VLEMP lacks E_MESACUM. The unchanged VLEMP
// count also means that without the anchor the columns after the list position are not simply
// dropped.
TEST_F(ExtraFieldsTest, TablesWithoutTheAnchorOrWithoutExtrasAddNothing) {
    const int ini = Def("VLINI").Fields->Count();
    const int emp = Def("VLEMP").Fields->Count();
    MakeOld("VLINI", {{"I_EMPRESA", 'C', 15}, {"I_VERDAT", 'C', 7}}, {});
    MakeOld("VLEMP", {{"E_NUMERO", 'N', 3}, {"E_NOMBRE", 'C', 30}}, {});
    AddPayrollExtraFields(Folder(), Company(), defs_);
    EXPECT_EQ(Def("VLINI").Fields->Count(), ini);
    EXPECT_EQ(Def("VLEMP").Fields->Count(), emp);
}

TEST_F(ExtraFieldsTest, AMissingOlderTableFailsTheCompany) {
    // No MakeOld call comes first, so there is no VLINI to open, and the error has to reach the
    // caller instead of counting as "no extras".
    EXPECT_ANY_THROW(AddOldExtraFields(Folder(), Company(), "VLINI", "I_VERDAT", Def("VLINI")));
}

// ---- the other products' rules ----------------------------------------------------------

struct ProductCase {
    const char* table;
    const char* anchor;
    const char* oldFields;            // python3-dbf notation
    // Names only; the test gives them all the same type, size and mark.
    std::vector<std::string> newColumns;   // the definition before
    int position;                     // its list position
    std::vector<std::string> expected;     // "NAME type length.decimals mark" after
};

class ProductExtraFields : public trvl::OldTablesTest, public ::testing::WithParamInterface<ProductCase> {
protected:
    void SetUp() override {
        // The older tables of these cases are written by a Python script, so nothing here can run
        // unless the dbf module can be imported.
        if (std::system("/usr/bin/python3 -c 'import dbf' >/dev/null 2>&1") != 0)
            SKIP_OR_FAIL_MISSING("python3-dbf missing");
        trvl::OldTablesTest::SetUp();
    }
};

TEST_P(ProductExtraFields, ColumnsFollowTheProductsRule) {
    const ProductCase& c = GetParam();
    // The agreements live in the data root, the rest in the company's folder.
    const bool root = std::string(c.table) == "YRICP";
    // With company 07, YRSBC becomes YRSBC07.DBF, while the agreements are plain YRICP.DBF.
    const std::string file = root_ + "/D/DATOS/" + c.table + (root ? "" : "07") + ".DBF";
    const std::string script = root_ + "/w.py";
    // The stream is a temporary that is destroyed at the end of this statement, which flushes and
    // closes the script before Python reads it.
    std::ofstream(script) << "import dbf\nt = dbf.Table('" << file << "', '" << c.oldFields
                          << "', dbf_type='vfp', codepage='cp1252')\nt.open(dbf.READ_WRITE)\nt.close()\n";
    // Stopping here, before the global data root is changed, leaves nothing to put back.
    ASSERT_EQ(std::system(("/usr/bin/python3 " + script).c_str()), 0);
    // ZQ7GLOB outlives this test, so its root is copied before being pointed at the test folder,
    // where the YRICP case has its table.
    const std::string savedRoot = ZQ7GLOB->DataRoot;
    ZQ7GLOB->SetDataRoot(Folder());
    tZQ8DefTaula def;
    def.Name = c.table;
    def.Fields = std::make_shared<tZQ8DefinicioCamps>();
    // Each starting column prints as "0 4.0 0", which tells it apart from the columns taken from
    // the older table.
    for (const std::string& n : c.newColumns) def.Fields->AddField(n, 0, 0, 4, 0);
    def.Fields->ExtraFieldsStart = c.position;
    AddOldExtraFields(Folder(), Company(), c.table, c.anchor, def);
    ZQ7GLOB->SetDataRoot(savedRoot);
    std::vector<std::string> out;
    for (int i = 0; i < def.Fields->Count(); ++i) {
        const tZQ8DefinicioCamp& f = def.Fields->Items(i);
        out.push_back(f.Name + " " + std::to_string(f.TypeCode) + " " + std::to_string(f.Length) + "." +
                      std::to_string(f.Decimals) + " " + std::to_string(f.Mark));
    }
    EXPECT_EQ(out, c.expected);
}

// In the YRSBC case S_CODIGO and S_MEMO stay as defined, S_NUEVA after the anchor goes, and S_ZONA
// is appended with mark 2. An older OBSERVAC arrives as OBSERVACIO: the memo gets length 4, the
// text field keeps its 20. The index in the test name is needed because BXSBC and BXINI appear
// more than once and googletest requires unique names.
INSTANTIATE_TEST_SUITE_P(
    Products, ProductExtraFields,
    ::testing::Values(
        // The anchor becomes a blob column; the extras follow it.
        ProductCase{"BXSBC", "S_MEMO", "S_CODIGO C(5); S_MEMO M; S_ZONA C(8); S_KM N(6,1)", {"S_CODIGO", "S_OTRA"}, 0,
                    {"S_CODIGO 0 4.0 0", "S_OTRA 0 4.0 0", "S_MEMO 5 10.0 0", "S_ZONA 0 8.0 2", "S_KM 1 6.1 2"}},
        ProductCase{"YRSBC", "S_MEMO", "S_CODIGO C(5); S_MEMO M; S_ZONA C(8)", {"S_CODIGO", "S_MEMO", "S_NUEVA"}, 0,
                    {"S_CODIGO 0 4.0 0", "S_MEMO 0 4.0 0", "S_ZONA 0 8.0 2"}},
        // Without its anchor BXSBC's extras follow S_SAL_N43.
        ProductCase{"BXSBC", "S_MEMO", "S_CODIGO C(5); S_SAL_N43 C(4); S_ZONA C(8)", {"S_CODIGO"}, 0,
                    {"S_CODIGO 0 4.0 0", "S_MEMO 5 10.0 0", "S_ZONA 0 8.0 2"}},
        // Without its anchor BXINI's extras follow I_NUM, in the anchor's place.
        ProductCase{"BXINI", "I_VERDAT", "I_EMPRESA C(9); I_NUM N(4,0); I_ZONA C(8)",
                    {"I_EMPRESA", "I_VERDAT", "I_NUEVA"}, 0,
                    {"I_EMPRESA 0 4.0 0", "I_VERDAT 0 4.0 0", "I_ZONA 0 8.0 2"}},
        ProductCase{"BXINI", "I_VERDAT", "I_EMPRESA C(9); I_ZONA C(8)", {"I_EMPRESA", "I_VERDAT"}, 0,
                    {"I_EMPRESA 0 4.0 0", "I_VERDAT 0 4.0 0"}},
        // YRCOP gains its observations after the cut; an older one is not doubled.
        ProductCase{"YRCOP", "C_NUM", "C_NUM N(4,0); C_ZONA C(8); OBSERVACIO M", {"C_NUM", "C_VIEJA"}, 1,
                    {"C_NUM 0 4.0 0", "OBSERVACIO 5 10.0 2", "C_ZONA 0 8.0 2"}},
        ProductCase{"UWAGE", "A_NUM", "A_NUM N(4,0); OBSERVAC M; A_ZONA C(8)", {"A_NUM"}, 0,
                    {"A_NUM 0 4.0 0", "OBSERVACIO 5 4.0 2", "A_ZONA 0 8.0 2"}},
        ProductCase{"UWCLI", "A_NUM", "A_NUM N(4,0); OBSERVAC C(20)", {"A_NUM"}, 0,
                    {"A_NUM 0 4.0 0", "OBSERVACIO 0 20.0 2"}},
        // The agreements are the data root's table.
        ProductCase{"YRICP", "I_NUMERO", "I_NUMERO N(5,0); I_ZONA C(8)", {"I_NUMERO"}, 0,
                    {"I_NUMERO 0 4.0 0", "I_ZONA 0 8.0 2"}}),
    [](const auto& info) { return std::string(info.param.table) + std::to_string(info.index); });

}  // namespace
