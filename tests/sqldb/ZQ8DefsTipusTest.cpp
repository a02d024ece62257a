/*
 * Exercises the in-memory list of column definitions and the small option list, without a
 * database. The tests fill a tZQ8DefinicioCamps by hand through AddField or with
 * DefineUsersTableFields, which sets up the users table of one product, and then look at names,
 * defaults, count and positions. Two suites are parameterised, one by type code and one by product
 * and column. A bad name or index raises an exception, while a lookup by name that finds nothing
 * answers with -1, empty text or false.
 */
#include <gtest/gtest.h>

#include "platform/rtl/Exceptions.h"
#include "sqldb/ZQ8DefsTipus.h"

TEST(ZQ8DefinicioCamps, IndexOfIgnoresCase) {
    tZQ8DefinicioCamps f;
    DefineUsersTableFields("VL", f);
    // Indexes start at 0, which leaves -1 free to mean that the name is not in the list.
    EXPECT_EQ(f.IndexOf("u_codigo"), 0);
    EXPECT_EQ(f.IndexOf("U_NOPE"), -1);
}

struct DefaultCase {
    uint8_t type;
    // When this is set, expected is not looked at: the test only asks that the default be null.
    bool isNull;
    Variant expected;
};
class AddFieldDefaultTest : public ::testing::TestWithParam<DefaultCase> {};

TEST_P(AddFieldDefaultTest, DefaultFollowsTypeCode) {
    tZQ8DefinicioCamps f;
    f.AddField("X", GetParam().type, 0, 10, 0);
    const Variant& d = f.Items(0).Default;
    EXPECT_EQ(d.IsNull(), GetParam().isNull) << int(GetParam().type);
    if (!GetParam().isNull) {
        // The type is compared apart from the value, so a default of 0 cannot stand in for the
        // false that code 9 expects, however the comparison operator treats the two.
        EXPECT_EQ(d.VarType(), GetParam().expected.VarType()) << int(GetParam().type);
        EXPECT_TRUE(d == GetParam().expected) << int(GetParam().type);
    }
}

INSTANTIATE_TEST_SUITE_P(Types, AddFieldDefaultTest,
                         ::testing::Values(DefaultCase{0, true, Variant()}, DefaultCase{1, false, Variant(0)},
                                           DefaultCase{2, false, Variant(0)}, DefaultCase{3, false, Variant(0)},
                                           DefaultCase{4, false, Variant(0)}, DefaultCase{5, false, Variant(1)},
                                           DefaultCase{6, true, Variant()}, DefaultCase{7, true, Variant()},
                                           DefaultCase{8, true, Variant()}, DefaultCase{9, false, Variant(false)}));

TEST(ZQ8DefinicioCamps, DuplicateNameRaisesAndLeavesListAlone) {
    tZQ8DefinicioCamps f;
    DefineUsersTableFields("VL", f);
    int n = f.Count();
    try {
        f.AddFieldWithDefault("u_nombre", 0, 0, 30, 0, 0, Variant::Null());
        FAIL();
    } catch (const Exception& e) {
        // The message repeats the name as the caller spelled it.
        EXPECT_EQ(e.Message, "Nombre de campo u_nombre duplicado");
    }
    try {
        f.AddField("", 0, 0, 30, 0);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, "No se ha indicado el nombre del campo");
    }
    // Both refused calls must leave the count alone, so a caller that catches the error can go on
    // using the list.
    EXPECT_EQ(f.Count(), n);
}

TEST(ZQ8DefinicioCamps, ItemsOutOfRangeRaisesListError) {
    tZQ8DefinicioCamps f;
    f.AddField("A", 0, 0, 1, 0);
    // With one field only index 0 is valid. Passing on the -1 of a failed IndexOf raises as well.
    EXPECT_THROW(f.Items(1), EListError);
    EXPECT_THROW(f.Items(-1), EListError);
    f.SetCount(0);
    EXPECT_EQ(f.Count(), 0);
}

// Positions (from 1) that the upgrade of an existing users table relies on.
struct PositionCase {
    const char* product;
    const char* column;
    int position;   // 0: absent
};
class UsersTableTest : public ::testing::TestWithParam<PositionCase> {};

TEST_P(UsersTableTest, ColumnStandsAtItsPosition) {
    tZQ8DefinicioCamps f;
    DefineUsersTableFields(GetParam().product, f);
    EXPECT_TRUE(f.Flag);
    // Adding 1 turns the index into a position from 1 and also the -1 of a missing column into the
    // 0 that marks absence.
    EXPECT_EQ(f.IndexOf(GetParam().column) + 1, GetParam().position)
        << GetParam().product << " " << GetParam().column;
}

INSTANTIATE_TEST_SUITE_P(
    Products, UsersTableTest,
    ::testing::Values(PositionCase{"VL", "U_CODIGO", 1}, PositionCase{"VL", "U_I_NOMBRE_2", 37},
                      PositionCase{"VL", "U_FMTRECR", 43}, PositionCase{"VL", "U_FCFLC_B", 51},
                      PositionCase{"VL", "U_IMAGEN", 52}, PositionCase{"VL", "U_A_ACTIVO", 53},
                      PositionCase{"VL", "U_ICONOS_M", 0}, PositionCase{"BX", "U_ICONOS_M", 13},
                      PositionCase{"RQ", "U_ICONOS_M", 13}, PositionCase{"QF", "U_LTF_COD", 121},
                      PositionCase{"QF", "U_LTF_CFG", 122}, PositionCase{"QF", "U_TPTDMH", 125},
                      PositionCase{"QF", "U_TPTDMV", 126}, PositionCase{"JX", "U_LTF_COD", 115},
                      PositionCase{"JX", "U_LTF_CFG", 116}, PositionCase{"UW", "U_DNI_COD", 91},
                      PositionCase{"UW", "U_LTF_COD", 0}, PositionCase{"PD", "U_FMTOTFX", 0}));

TEST(ZQ8Opcions, LookupIgnoresCaseAndMissingIsEmptyText) {
    tZQ8Opcions o;
    EXPECT_EQ(ValueOf(o, "X").AsString(), "");
    EXPECT_FALSE(Exists(o, "X"));
    o.Items.push_back({"Empresa", 0, Variant(7)});
    // Names that differ only in case can both be in the list. The lookup returns the first of
    // them, so 7 and not 8.
    o.Items.push_back({"EMPRESA", 0, Variant(8)});
    EXPECT_EQ(ValueOf(o, "empresa").AsInteger(), 7);
    EXPECT_TRUE(Exists(o, "eMpReSa"));
    Clear(o);
    EXPECT_TRUE(o.Items.empty());
}
