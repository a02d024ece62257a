/*
 * Checks how a report keeps its bands and groups in order, and the unit conversion its layout
 * rests on. AddBand places a band by its type and ties a group band to a group by name. Groups are
 * found by that name, so renaming one has to carry into the bands that use it. Tests build a small
 * report, change it and read the structure back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reports/LlistatsMotorBanda.h"
#include "reports/LlistatsMotorDocument.h"
#include "reports/LlistatsMotorGrup.h"
#include "reports/LlistatsMotorInforme.h"

namespace {

std::vector<tLLTipoBanda> Types(const tLLInforme& r) {
    std::vector<tLLTipoBanda> out;
    for (int i = 0; i < r.Bandas->ComponentCount(); ++i) out.push_back(r.Bandas->GetBanda(i)->TipoBanda);
    return out;
}

TEST(Report, NewReportHasOneDetailBandAnEmptyBackgroundAndNoGroup) {
    tLLDocument doc;
    auto* r = new tLLInforme(&doc);
    ASSERT_EQ(r->Bandas->ComponentCount(), 1);
    EXPECT_EQ(r->Bandas->GetBanda(0)->TipoBanda, tLLTB_Detalle);
    EXPECT_EQ(r->Bandas->GetBanda(0)->HeightCm, 2.0);
    EXPECT_EQ(r->Fondo->ComponentCount(), 0);
    EXPECT_EQ(r->Grupos->Count(), 0);
    EXPECT_TRUE(r->ImprimirMembretes);
    EXPECT_EQ(r->Idioma, 1);
    EXPECT_EQ(r->OutputKind, 0);
    EXPECT_EQ(r->Papel->Tipo, tLLTP_NoForzado);
    EXPECT_EQ(doc.Copias, 0);
    // Null means the document has no setting, which differs from a setting of 0 decimals.
    EXPECT_TRUE(doc.Decimales1.IsNull());
    EXPECT_TRUE(doc.Decimales2.IsNull());
}

struct AddBandCase {
    const char* name;
    std::vector<tLLTipoBanda> start;   // bands added (in this order) to a report whose only band is a detail
    tLLTipoBanda added;
    int expectedIndex;                 // where the added band lands
};

class AddBandTest : public ::testing::TestWithParam<AddBandCase> {};

TEST_P(AddBandTest, NewBandFollowsTheLastBandOfTheSameOrALowerType) {
    tLLInforme r(nullptr);
    // Placement relies on the numeric order of the band types, and equal types keep their order of
    // arrival. In GroupFooterBetween the bands stand as InicioInforme, Detalle, PiePagina, so
    // PieGrupo goes in after Detalle, at index 2.
    for (tLLTipoBanda t : GetParam().start) r.AddBand(t);
    tLLBanda* b = r.AddBand(GetParam().added);
    EXPECT_EQ(b->ComponentIndex(), GetParam().expectedIndex);
    EXPECT_EQ(b->HeightCm, 2.0);
    std::vector<tLLTipoBanda> types = Types(r);
    for (std::size_t i = 1; i < types.size(); ++i) EXPECT_LE(types[i - 1], types[i]) << "band " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AddBandTest,
    ::testing::Values(AddBandCase{"LetterheadGoesFirst", {}, tLLTB_MembretePagina, 0},
                      AddBandCase{"PageFooterGoesLast", {}, tLLTB_PiePagina, 1},
                      AddBandCase{"PageHeaderBeforeDetail", {tLLTB_PiePagina}, tLLTB_CabeceraPagina, 0},
                      AddBandCase{"SecondDetailAfterFirst", {tLLTB_PiePagina}, tLLTB_Detalle, 1},
                      AddBandCase{"SecondLetterheadAfterFirst", {tLLTB_MembretePagina}, tLLTB_MembretePagina, 1},
                      AddBandCase{"GroupFooterBetween", {tLLTB_InicioInforme, tLLTB_PiePagina}, tLLTB_PieGrupo, 2}),
    [](const ::testing::TestParamInfo<AddBandCase>& i) { return std::string(i.param.name); });

TEST(Report, GroupBandsNameTheirGroup) {
    tLLInforme r(nullptr);
    // A group band needs a group to name, so the first header creates Grupo 1 in a report that has
    // none. The later footer takes the last group and makes no new one. Lookup by name ignores
    // case and gives -1 for a name not found.
    tLLBanda* header = r.AddBand(tLLTB_CabeceraGrupo);
    ASSERT_EQ(r.Grupos->Count(), 1);
    EXPECT_EQ(r.Grupos->Item(0)->NombreGrupo, "Grupo 1");
    EXPECT_EQ(header->NombreGrupo, "Grupo 1");
    EXPECT_EQ(r.AddGroup()->NombreGrupo, "Grupo 2");
    EXPECT_EQ(r.AddGroup()->NombreGrupo, "Grupo 3");
    // A footer names the last group.
    EXPECT_EQ(r.AddBand(tLLTB_PieGrupo)->NombreGrupo, "Grupo 3");
    EXPECT_EQ(r.Grupos->IndexOfName("GRUPO 2"), 1);
    EXPECT_EQ(r.Grupos->IndexOfName("Grupo 9"), -1);
}

TEST(Report, AddingAGroupLeavesBandsWithoutAGroupNameAlone) {
    tLLInforme r(nullptr);
    tLLBanda* header = r.AddBand(tLLTB_CabeceraGrupo);
    header->NombreGrupo = "";
    r.AddGroup();
    EXPECT_EQ(header->NombreGrupo, "");
}

TEST(Report, RenamingAGroupToATakenNameNumbersItAndCarriesItIntoItsBands) {
    tLLInforme r(nullptr);
    tLLGrupo* ventas = r.Grupos->NewGroup();
    ventas->NombreGrupo = "Ventas";
    tLLGrupo* clientes = r.Grupos->NewGroup();
    clientes->NombreGrupo = "Clientes";
    tLLBanda* header = r.AddBand(tLLTB_CabeceraGrupo);
    header->NombreGrupo = "clientes";
    tLLBanda* footer = r.AddBand(tLLTB_PieGrupo);
    footer->NombreGrupo = "CLIENTES";
    // Index 1, since the group header sorts before the detail band and the footer after it.
    tLLBanda* detail = r.Bandas->GetBanda(1);
    ASSERT_EQ(detail->TipoBanda, tLLTB_Detalle);
    detail->NombreGrupo = "Clientes";

    std::string name = "Ventas";
    // The name goes in and out: Ventas belongs to another group, so it comes back as Ventas 1. The
    // bands held clientes and CLIENTES, so the old name is matched without regard to case.
    r.MakeGroupNameUnique(clientes, name);
    EXPECT_EQ(name, "Ventas 1");
    EXPECT_EQ(clientes->NombreGrupo, "Ventas 1");
    EXPECT_EQ(ventas->NombreGrupo, "Ventas");
    EXPECT_EQ(header->NombreGrupo, "Ventas 1");
    EXPECT_EQ(footer->NombreGrupo, "Ventas 1");
    EXPECT_EQ(detail->NombreGrupo, "Clientes");   // only group headers and footers follow

    // Keeping its own name is no clash.
    std::string same = "Ventas 1";
    r.MakeGroupNameUnique(clientes, same);
    EXPECT_EQ(same, "Ventas 1");
}

TEST(Report, ProposedNamesLoseTheirTrailingDigitsBeforeNumbering) {
    tLLInforme r(nullptr);
    r.AddGroup();                       // Grupo 1
    r.Grupos->NewGroup()->NombreGrupo = "Grupo 2";
    std::string name = "Grupo 1";
    // With no group passed, nothing is renamed and both existing names count as taken. Grupo 1
    // loses its digit but keeps the blank; 1 and 2 are in use, which leaves Grupo 3.
    r.MakeGroupNameUnique(nullptr, name);
    EXPECT_EQ(name, "Grupo 3");
    EXPECT_EQ(StripTrailingDigits("Grupo 12"), "Grupo ");
    EXPECT_EQ(StripTrailingDigits("123"), "");
}

TEST(Report, FormulaTextsTakeTheReportsOptionValues) {
    tLLInforme r(nullptr);
    r.Opciones.Items.push_back(tZQ8Opcio{"EMPRESA", 0, Variant(std::string("01"))});
    // The option's value goes in as a quoted literal, so 01 stays text and keeps its leading zero.
    EXPECT_EQ(r.PrepareFormulaText("CODIGO = [EMPRESA]"), "CODIGO = '01'");
}

struct TwipsCase {
    double cm;
    int twips;
};

class CmToTwipsTest : public ::testing::TestWithParam<TwipsCase> {};

TEST_P(CmToTwipsTest, RoundsToTheNearestTwip) { EXPECT_EQ(CmToTwips(GetParam().cm), GetParam().twips); }

// An inch is 2.54 cm or 1440 twips. So 1 cm is 566.93 and gives 567, 0.5 cm is 283.46 and gives
// 283, and 21 cm is 11905.51 and gives 11906.
INSTANTIATE_TEST_SUITE_P(Values, CmToTwipsTest,
                         ::testing::Values(TwipsCase{0, 0}, TwipsCase{2.54, 1440}, TwipsCase{1, 567},
                                           TwipsCase{0.5, 283}, TwipsCase{21, 11906}, TwipsCase{-1, -567}));

TEST(Units, TwipsToCmIsTheInverse) {
    EXPECT_DOUBLE_EQ(TwipsToCm(1440), 2.54);
    // The way back does not undo the rounding: 1 cm became 567 twips, which is 1.000125 cm.
    EXPECT_DOUBLE_EQ(TwipsToCm(567), 567 * 2.54 / 1440);
}

}  // namespace
