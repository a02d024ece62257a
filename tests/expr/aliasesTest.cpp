/*
 * Exercises alias lists that give data sets short names, and the evaluator that resolves formula
 * names through them. Small in-memory tables are opened on their first row and bound to aliases;
 * formulas then read the current row, either as alias and field or by field name alone. The
 * AliasFields tests share a fixture whose list mixes visible, hidden and tableless aliases, and
 * its order decides which table a bare name reads. Lists, definitions and evaluators only refer to
 * what they are given, so several tests destroy a table or list first and check that the reference
 * is gone.
 */
#include "expr/aliases.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/ZQ7VGLOB.h"
#include "expr/Avaluador.h"
#include "platform/rtl/Exceptions.h"
#include "tests/expr/RowsDataSet.h"

namespace {

// The table has no owner component, so the returned pointer alone decides its lifetime. Without
// rows there is no current record to read, which is enough for tests of names only.
std::unique_ptr<TRowsDataSet> Table(std::vector<TRowsDataSet::TColumn> cols,
                                    std::vector<std::vector<Variant>> rows = {}) {
    auto t = std::make_unique<TRowsDataSet>(nullptr, std::move(cols), std::move(rows));
    t->Open();
    t->First();
    return t;
}

TEST(Aliases, NamesStoredUpperCasedAndFoundExactly) {
    auto emp = Table({{"A", ftInteger}});
    auto tra = Table({{"B", ftInteger}});
    TLlistaAliases list;
    list.AddAlias("emp", emp.get(), true);
    TLlistaAliasItem& item = list.AddAlias("Tra", tra.get(), false);
    EXPECT_EQ(item.Name, "TRA");
    EXPECT_FALSE(item.Visible);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.FindTable("EMP"), emp.get());
    // Lookup does not convert its argument: the alias was added as "emp" but is stored as EMP, so
    // the lower-case text finds nothing.
    EXPECT_EQ(list.FindTable("emp"), nullptr);
    EXPECT_EQ(list.FindTable("XXX"), nullptr);
    list.GetItem(1).SetAlias("nom");
    EXPECT_EQ(list.FindTable("NOM"), tra.get());
    EXPECT_THROW(list.GetItem(2), EListError);
    EXPECT_THROW(list.GetItem(-1), EListError);
}

TEST(Aliases, GlobalListFirstAliasTakesTheFirstProgramCode) {
    InitZQ7GLOB();
    ASSERT_NE(ZQ7GLOB->Alias, nullptr) << "the module's alias list comes from this layer";
    ZQ7GLOB->Alias->AddAlias("EMP", nullptr, true);
    ZQ7GLOB->Alias->AddAlias("TRA", nullptr, true);
    ZQ7GLOB->SetProgramCode("VL");
    // The second code changes nothing: the first item stays VLEMP and gets no QF, and TRA is never
    // prefixed.
    ZQ7GLOB->SetProgramCode("QF");
    EXPECT_EQ(ZQ7GLOB->Alias->GetItem(0).Name, "VLEMP");
    EXPECT_EQ(ZQ7GLOB->Alias->GetItem(1).Name, "TRA");
    // The module is global and outlives the test, so it is initialised again instead of being left
    // with these aliases and codes.
    InitZQ7GLOB();
}

class AliasFields : public ::testing::Test {
protected:
    // The positions matter: CLI is 0, FAC 1, NADA 2 and ART 3. CLI and ART both have a NOMBRE
    // column, which the tests of ambiguous names depend on.
    void SetUp() override {
        cli = Table({{"CODIGO", ftInteger}, {"NOMBRE", ftString, 20}}, {{7, "ANA"}});
        fac = Table({{"NUMERO", ftInteger}, {"IMPORTE", ftFloat}}, {{1, 12.5}});
        art = Table({{"NOMBRE", ftString, 20}, {"PRECIO", ftFloat}}, {{"TORNILLO", 0.3}});
        aliases.AddAlias("cli", cli.get(), true);
        aliases.AddAlias("FAC", fac.get(), false);
        aliases.AddAlias("NADA", nullptr, true);
        aliases.AddAlias("ART", art.get(), true);
        eval.SetLlistaAliases(&aliases);
    }
    Variant Eval(const std::string& f) { return eval.EvaluateText(f); }

    // Members are destroyed in reverse order, so the evaluator goes before the list it reads and
    // the list before its tables.
    std::unique_ptr<TRowsDataSet> cli, fac, art;
    TLlistaAliases aliases;
    TAval3 eval;
};

TEST_F(AliasFields, FieldsFoundThroughTheirAliasOrByNameAlone) {
    // Starts as true so that the check below proves FindField clears it. The field is found in
    // lower case and in FAC, which is not visible: visibility does not limit lookup.
    bool ambiguous = true;
    ASSERT_NE(aliases.FindField("importe", "", ambiguous), nullptr);
    EXPECT_FALSE(ambiguous);
    EXPECT_EQ(Eval("CLI.NOMBRE").AsString(), "ANA");
    EXPECT_EQ(Eval("cli.nombre").AsString(), "ANA");
    EXPECT_EQ(Eval("ART.NOMBRE").AsString(), "TORNILLO");
    EXPECT_DOUBLE_EQ(Eval("IMPORTE * 2").AsDouble(), 25.0);
    EXPECT_EQ(Eval("CODIGO + NUMERO").AsInteger(), 8);
}

TEST_F(AliasFields, PlainNameInTwoTablesReadsTheLaterOne) {
    bool ambiguous = false;
    ASSERT_NE(aliases.FindField("NOMBRE", "", ambiguous), nullptr);
    // Ambiguity is reported along with a field, not instead of one. ART comes after CLI in the
    // list, so the formula reads TORNILLO and not ANA.
    EXPECT_TRUE(ambiguous);
    EXPECT_EQ(Eval("NOMBRE").AsString(), "TORNILLO");
}

TEST_F(AliasFields, AliasWhoseTableLacksTheFieldIsAnUnknownName) {
    try {
        Eval("FAC.NOMBRE");
        FAIL() << "FAC has no NOMBRE";
    } catch (const TAvalException& e) {
        EXPECT_EQ(e.Codi, 41010);
        // The error carries the whole qualified name. CLI and ART do have a NOMBRE, but a name
        // with an alias does not fall back to other tables.
        EXPECT_EQ(e.Token, "FAC.NOMBRE");
    }
    EXPECT_THROW(Eval("NADA.NOMBRE"), TAvalException);
    EXPECT_THROW(Eval("XX.NOMBRE"), TAvalException);
}

TEST_F(AliasFields, FieldListSkipsInvisibleAliasesAndAliasesWithoutTable) {
    TStringList names;
    // An entry left from before shows that the list is cleared first. Names then follow alias
    // order and, within a table, column order.
    names.Add("old");
    aliases.ListFieldNames(names);
    std::vector<std::string> got;
    for (int i = 0; i < names.Count(); ++i) got.push_back(names.Get(i));
    EXPECT_EQ(got, (std::vector<std::string>{"CLI.CODIGO", "CLI.NOMBRE", "ART.NOMBRE", "ART.PRECIO"}));
}

TEST_F(AliasFields, DestroyedTableLeavesItsAliasWithoutTable) {
    EXPECT_EQ(Eval("ART.PRECIO").AsDouble(), 0.3);   // the shared field points into ART
    art.reset();
    EXPECT_EQ(aliases.FindTable("ART"), nullptr);
    // The item keeps its place at index 3 and loses only its table, so the positions of the others
    // do not shift.
    EXPECT_EQ(aliases.GetItem(3).DataSet, nullptr);
    EXPECT_THROW(Eval("ART.PRECIO"), TAvalException);
    EXPECT_EQ(Eval("NOMBRE").AsString(), "ANA");   // now only CLI has NOMBRE
}

TEST_F(AliasFields, DestroyedAliasListIsForgottenByTheEvaluator) {
    auto own = std::make_unique<TLlistaAliases>();
    own->AddAlias("CLI", cli.get(), true);
    eval.SetLlistaAliases(own.get());
    EXPECT_EQ(Eval("CLI.CODIGO").AsInteger(), 7);
    own.reset();
    EXPECT_EQ(eval.LlistaAliases, nullptr);
    // The fixture's own list also has a CLI, so the exception shows that the evaluator does not
    // return to the list it had before.
    EXPECT_THROW(Eval("CLI.CODIGO"), TAvalException);
}

TEST_F(AliasFields, FieldAtTheEndOfItsTableReadsAsTheEmptyValueOfItsKind) {
    auto t = Table({{"T", ftString, 5}, {"I", ftInteger}, {"F", ftFloat}, {"B", ftBoolean}, {"D", ftDate}},
                   {{"X", 3, 1.5, true, 45000.0}});
    TLlistaAliases list;
    list.AddAlias("T1", t.get(), true);
    TAval3 e;
    e.SetLlistaAliases(&list);
    EXPECT_EQ(e.EvaluateText("T1.I").AsInteger(), 3);
    t->Next();
    ASSERT_TRUE(t->Eof());
    struct Case { const char* formula; TVarType type; const char* text; };
    // The float field yields an integer 0 at the end of the table, not a floating one; the date
    // below keeps its date type with value 0.
    for (const Case& c : {Case{"T1.T", varString, ""}, Case{"T1.I", varInteger, "0"},
                          Case{"T1.F", varInteger, "0"}, Case{"T1.B", varBoolean, "False"}}) {
        Variant v = e.EvaluateText(c.formula);
        EXPECT_EQ(v.VarType(), c.type) << c.formula;
        EXPECT_EQ(v.AsString(), c.text) << c.formula;
    }
    Variant d = e.EvaluateText("T1.D");
    EXPECT_EQ(d.VarType(), varDate);
    EXPECT_EQ(d.AsDouble(), 0.0);
}

TEST_F(AliasFields, TextSwitchReadsTheFieldsEditText) {
    // The handler tells the two texts apart: edit text turns 7 into C-7, display text would give
    // "display". With the switch off the handler has no effect on the result, and NOMBRE, which
    // has none, reads the same either way.
    cli->FieldByName("CODIGO")->OnGetText = [](TField*, std::string& text, bool display) {
        text = display ? "display" : "C-" + text;
    };
    EXPECT_EQ(Eval("CLI.CODIGO").AsInteger(), 7);
    aliases.UsaTextCamp = true;
    EXPECT_EQ(Eval("CLI.CODIGO").AsString(), "C-7");
    EXPECT_EQ(Eval("CLI.NOMBRE").AsString(), "ANA");
}

TEST(AliasDef, InitialAndFinalValuesAreViewsOfTheirLists) {
    TAliasDef def;
    def.SetValorInicial("01\r\nA");
    ASSERT_EQ(def.ValorIni2.Count(), 2);
    EXPECT_EQ(def.ValorIni2.Get(1), "A");
    EXPECT_EQ(def.GetValorInicial(), "01\r\nA");
    def.ValorFi2.Add("99");
    // A single entry joins without a trailing line break.
    EXPECT_EQ(def.GetValorFinal(), "99");
    auto t = Table({{"A", ftInteger}});
    def.SetTaula(t.get());
    EXPECT_EQ(def.Taula(), t.get());
    t.reset();
    EXPECT_EQ(def.Taula(), nullptr);
}

}  // namespace
