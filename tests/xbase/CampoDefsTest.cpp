/*
 * Checks an ordered list of field definitions that is reached by position or by name. The fixture
 * fills four definitions, and the tests look them up, add to them, cut the list and lengthen it.
 * Names are unique without regard to case, and a refused addition leaves the list as it was.
 */
#include <gtest/gtest.h>

#include "platform/rtl/Exceptions.h"
#include "xbase/CampoDefs.h"

namespace {

class CampoDefsTest : public ::testing::Test {
protected:
    void SetUp() override {
        defs.Add("CODIGO", 5, 0, 0);
        // The last five numbers go to Detail and Value1 to Value4; the other definitions leave
        // them out.
        defs.Add("NOMBRE", 40, 0, 0, 1, 10, 20, 30, 40);
        defs.Add("IMPORTE", 12, 2, 7);
        defs.Add("A\xD1O", 4, 0, 1);  // AÑO
    }
    TCampoDefs defs;
};

// An index of -1 stands for a name that is not found, which includes a shortened name, an empty
// one and one with a trailing blank.
struct LookupCase { const char* name; int index; };
class CampoDefsLookupTest : public CampoDefsTest, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(CampoDefsLookupTest, FindsNamesWithoutRegardToCase) {
    EXPECT_EQ(defs.IndexOf(GetParam().name), GetParam().index) << GetParam().name;
}
INSTANTIATE_TEST_SUITE_P(FieldDefinitions, CampoDefsLookupTest, ::testing::Values(
    LookupCase{"nombre", 1}, LookupCase{"NOMBRE", 1}, LookupCase{"Codigo", 0},
    LookupCase{"a\xF1o", 3},   // año: accented letters fold too
    LookupCase{"NOMBR", -1}, LookupCase{"", -1}, LookupCase{"NOMBRE ", -1}));

TEST_F(CampoDefsTest, KeepsEveryValueInOrder) {
    ASSERT_EQ(defs.Count(), 4);
    const TCampoDef& d = defs.FieldByName("nombre");
    EXPECT_EQ(d.Name, "NOMBRE");
    EXPECT_EQ(d.Size, 40);
    EXPECT_EQ(d.Detail, 1);
    EXPECT_EQ(d.Value1, 10);
    EXPECT_EQ(d.Value4, 40);
    EXPECT_EQ(defs.GetItem(2).Decimals, 2);
    EXPECT_EQ(defs.GetItem(2).EditType, 7);
}

TEST_F(CampoDefsTest, DuplicateNameRaisesAndLeavesOneDefinition) {
    try {
        defs.Add("NOMBRE", 10, 0, 0);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, "Nombre de campo NOMBRE duplicado");
    }
    try {
        // The spelling differs from the stored one but still collides, and the message quotes the
        // name as passed in. The stored size stays 40, not 10.
        defs.Add("nombre", 10, 0, 0);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, "Nombre de campo nombre duplicado");
    }
    EXPECT_EQ(defs.Count(), 4);
    EXPECT_EQ(defs.FieldByName("NOMBRE").Size, 40);
}

TEST_F(CampoDefsTest, MissingNamesRaise) {
    try {
        defs.Add("", 1, 0, 0);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, "Falta nombre de campo");
    }
    try {
        defs.FieldByName("X");
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, "Campo X no encontrado");
    }
    // Four definitions give the valid positions 0 to 3, so 4 is the first one past the end.
    EXPECT_THROW(defs.GetItem(4), EListError);
    EXPECT_THROW(defs.GetItem(-1), EListError);
}

TEST_F(CampoDefsTest, SetCountCutsAndLengthensWithEmptyDefinitions) {
    // Positions 0 and 1 survive, so the next addition lands at 2.
    defs.SetCount(2);
    EXPECT_EQ(defs.Count(), 2);
    EXPECT_EQ(defs.IndexOf("IMPORTE"), -1);
    defs.Add("IMPORTE", 9, 2, 7);  // a cut name can be added again
    EXPECT_EQ(defs.IndexOf("IMPORTE"), 2);
    // Positions 3 and 4 are filled with blank definitions, although Add refuses an empty name.
    defs.SetCount(5);
    EXPECT_EQ(defs.Count(), 5);
    EXPECT_EQ(defs.GetItem(4).Name, "");
    EXPECT_EQ(defs.GetItem(4).Size, 0);
    EXPECT_EQ(defs.IndexOf("IMPORTE"), 2);  // empty entries are skipped safely
    EXPECT_THROW(defs.SetCount(-1), EListError);
    defs.Clear();
    EXPECT_EQ(defs.Count(), 0);
}

}  // namespace
