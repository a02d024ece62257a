// The user's extra fields of the older payroll tables become columns of the
// newer table definitions before the tables are created.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TRVLFixture.h"
#include "transfer/TRCampsExtra.h"
#include "transfer/TRVLTRAR.h"
#include "transfer/VLEsquema.h"

namespace {

using trvl::Field;

struct TypeCase {
    TFieldType type;
    int code;
};
class ExtraFieldTypeTest : public ::testing::TestWithParam<TypeCase> {};

TEST_P(ExtraFieldTypeTest, OlderTypesMapToNumberDateBlobOrText) {
    EXPECT_EQ(OldFieldTypeToZQ8Type(GetParam().type), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(Types, ExtraFieldTypeTest,
                         ::testing::Values(TypeCase{ftSmallint, 1}, TypeCase{ftInteger, 1}, TypeCase{ftWord, 1},
                                           TypeCase{ftFloat, 1}, TypeCase{ftCurrency, 1}, TypeCase{ftBCD, 1},
                                           TypeCase{ftDate, 6}, TypeCase{ftDateTime, 6}, TypeCase{ftMemo, 5},
                                           TypeCase{ftString, 0}, TypeCase{ftBoolean, 0}, TypeCase{ftTime, 0}));

class ExtraFieldsTest : public trvl::OldTablesTest {
protected:
    void SetUp() override {
        trvl::OldTablesTest::SetUp();
        BuildPayrollTableDefinitions(defs_, 0);
    }
    tZQ8DefTaula& Def(const std::string& name) { return defs_[size_t(IndexOfTableDefinition(name, defs_))]; }
    // "NAME type length.decimals mark" of the columns from position From on.
    std::vector<std::string> Columns(const std::string& table, int from) {
        std::vector<std::string> out;
        tZQ8DefinicioCamps& f = *Def(table).Fields;
        for (int i = from; i < f.Count(); ++i) {
            const tZQ8DefinicioCamp& c = f.Items(i);
            out.push_back(c.Name + " " + std::to_string(c.TypeCode) + " " + std::to_string(c.Length) + "." +
                          std::to_string(c.Decimals) + " " + std::to_string(c.Mark));
        }
        return out;
    }
    tZQ8DefTaules defs_;
};

TEST_F(ExtraFieldsTest, FieldsAfterTheAnchorAreAppendedWithTheirTypes) {
    const int before = Def("VLINI").Fields->Count();
    MakeOld("VLINI",
            {{"I_EMPRESA", 'C', 15}, {"I_VERDAT", 'C', 7}, {"I_ZONA", 'C', 12}, {"I_CUOTA", 'N', 8, 2},
             {"I_ALTA", 'D', 8}, {"I_NOTAS", 'M', 10}, {"I_ACTIVA", 'L', 1}},
            {});
    AddOldExtraFields(Folder(), Company(), "VLINI", "i_verdat", Def("VLINI"));
    EXPECT_EQ(Columns("VLINI", before), (std::vector<std::string>{"I_ZONA 0 12.0 2", "I_CUOTA 1 8.2 2",
                                                                   "I_ALTA 6 8.0 2", "I_NOTAS 5 10.0 2",
                                                                   "I_ACTIVA 0 1.0 2"}));
}

TEST_F(ExtraFieldsTest, OlderFieldsTakeThePlaceOfTheColumnsAfterTheListPosition) {
    // VLEMP's list position is just after E_MESACUM: its COMENTARIO goes and
    // the older fields after E_MESACUM come in its place
    const int position = Def("VLEMP").Fields->ExtraFieldsStart;
    ASSERT_GT(position, 0);
    MakeOld("VLEMP", {{"E_NUMERO", 'N', 3}, {"E_MESACUM", 'C', 21}, {"COMENTARIO", 'M', 10}, {"E_SEDE", 'C', 20}},
            {});
    MakeOld("VLINI", {{"I_VERDAT", 'C', 7}}, {});
    AddPayrollExtraFields(Folder(), Company(), defs_);
    EXPECT_EQ(Columns("VLEMP", position - 1),
              (std::vector<std::string>{"E_MESACUM 0 21.0 0", "COMENTARIO 5 10.0 2", "E_SEDE 0 20.0 2"}));
}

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
    EXPECT_ANY_THROW(AddOldExtraFields(Folder(), Company(), "VLINI", "I_VERDAT", Def("VLINI")));
}

}  // namespace
