/*
 * Tests how a report band orders its items, how printing a band changes state held on the report,
 * and what the band writes for several output kinds. Items join a band by being constructed with
 * it as owner, and the order of construction fixes the indices that the reading order returns.
 * Printing takes the report as an argument, so a test sets flags on the report, calls Imprimir and
 * then reads back the report, the band or the export stream. State carries over between successive
 * Imprimir calls in a test, so their order matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/Streams.h"
#include "reports/LlistatsMotorAvaluador.h"
#include "reports/LlistatsMotorBanda.h"
#include "reports/LlistatsMotorDocument.h"
#include "reports/LlistatsMotorEtiqueta.h"
#include "reports/LlistatsMotorFormula.h"
#include "reports/LlistatsMotorInforme.h"
#include "reports/LlistatsMotorLinea.h"

namespace {

// One layout and the order expected from it; order holds indices into items, not positions.
struct OrderCase {
    // Becomes the suffix of the generated test name, so it must be unique and hold only letters,
    // digits or underscores.
    const char* name;
    std::vector<std::pair<double, double>> items;   // top, left
    std::vector<int> order;
};

class ReadingOrderTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(ReadingOrderTest, RowsOfHalfACentimetreThenLeftToRight) {
    tLLBanda band(nullptr);
    for (auto [top, left] : GetParam().items) {
        auto* l = new tLLLinea(&band);
        l->TopCm = top;
        l->LeftCm = left;
    }
    EXPECT_EQ(band.ReadingOrder(), GetParam().order);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadingOrderTest,
    ::testing::Values(OrderCase{"SameRowByLeft", {{0.1, 5}, {0.2, 1}, {0.8, 0}}, {1, 0, 2}},
                      OrderCase{"QuarterRoundsToEvenRow", {{0.25, 9}, {0, 3}}, {1, 0}},            // row 0.5 -> 0
                      OrderCase{"ThreeQuartersRoundsUp", {{0.75, 5}, {1.0, 0}}, {1, 0}},   // 1.5 -> 2, 2
                      OrderCase{"TiesKeepOwnershipOrder", {{0, 1}, {0, 1}, {0, 0}}, {2, 0, 1}}),
    [](const ::testing::TestParamInfo<OrderCase>& i) { return std::string(i.param.name); });

TEST(Band, ComponentsThatAreNoItemsHaveNoPlaceInTheReadingOrder) {
    tLLBanda band(nullptr);
    new TComponent(&band);
    new tLLLinea(&band);
    // The plain component still occupies index 0, so the line is reported as 1.
    EXPECT_EQ(band.ReadingOrder(), std::vector<int>{1});
}

TEST(Band, PendingImageHeightShrinksByDetailBandsAndStopsAtZero) {
    tLLInforme r(nullptr);
    tLLBanda* detail = r.Bandas->GetBanda(0);
    detail->HeightCm = 1.5;
    r.AlturaImagenPendienteCm = 1.0;
    detail->Imprimir(&r, nullptr, false, 100, tLLOrigen{});
    // 1.0 less the band height of 1.5 would be negative, hence the stop at zero; below, 4.0 leaves
    // 2.5.
    EXPECT_EQ(r.AlturaImagenPendienteCm, 0.0);
    r.AlturaImagenPendienteCm = 4.0;
    detail->Imprimir(&r, nullptr, false, 100, tLLOrigen{});
    EXPECT_EQ(r.AlturaImagenPendienteCm, 2.5);
    tLLBanda* footer = r.AddBand(tLLTB_PiePagina);
    footer->Imprimir(&r, nullptr, false, 100, tLLOrigen{});
    EXPECT_EQ(r.AlturaImagenPendienteCm, 2.5);
}

TEST(Band, ZebraStripesEverySecondGroupOrDetailBand) {
    tLLInforme r(nullptr);
    r.Cebra = true;
    r.CebraAlterna = true;
    r.CebraAnchoCm = 19.0;
    tLLBanda* detail = r.Bandas->GetBanda(0);
    tLLBanda* page = r.AddBand(tLLTB_CabeceraPagina);
    detail->Imprimir(&r, nullptr, false, 100, tLLOrigen{});
    // The toggle was true on entry, so this band gets the stripe colour and the stripe width, and
    // then flips the toggle for the next one.
    EXPECT_EQ(detail->ColorFondo, 0xF0F0F0);
    EXPECT_EQ(detail->WidthCm, 19.0);
    EXPECT_FALSE(r.CebraAlterna);
    page->Imprimir(&r, nullptr, false, 100, tLLOrigen{});   // page headers leave the toggle alone
    EXPECT_FALSE(r.CebraAlterna);
    // Has no owner; it reaches the zebra state only through the report passed to Imprimir.
    tLLBanda second(nullptr);
    second.TipoBanda = tLLTB_Detalle;
    second.Imprimir(&r, nullptr, false, 100, tLLOrigen{});
    EXPECT_EQ(second.ColorFondo, 0);
    EXPECT_TRUE(r.CebraAlterna);
}

TEST(Band, PrintingForAnOwnerThatIsNoReportRaises) {
    tLLBanda band(nullptr);
    tLLDocument doc;
    try {
        band.Imprimir(&doc, nullptr, false, 100, tLLOrigen{});
        // Returns from the test instead of throwing, so the handler below cannot swallow the
        // failure.
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, "tLLBanda.Imprimir sin TLLInforme");
    }
}

class ExportBand : public ::testing::Test {
protected:
    // Needs doc to be declared before report, since members are initialised in declaration order.
    ExportBand() : report(new tLLInforme(&doc)) {
        report->Avaluador = &ev;
        report->ExportStream = &out;
        band = report->Bandas->GetBanda(0);
    }
    // Calls add items in sequence, which sets their ownership index; an empty condition leaves the
    // item printing.
    tLLFormula* Field(const char* formula, double top, double left, const char* condition = "") {
        auto* f = new tLLFormula(band);
        f->Formula = formula;
        f->TopCm = top;
        f->LeftCm = left;
        f->AnchuraAlExportar = 5;
        f->FormulaCondicionImpresion = condition;
        return f;
    }
    tLLDocument doc;
    tLLInforme* report;
    tLLAvaluador ev;
    TStringStream out;
    tLLBanda* band;
};

TEST_F(ExportBand, SeparatedValuesFollowTheReadingOrder) {
    // Created in reverse of the expected output, so ownership order alone would fail.
    Field("'C'", 0.8, 0);
    Field("'B'", 0.2, 4);
    Field("'A'", 0.1, 1);
    report->OutputKind = 8;
    band->Imprimir(report, nullptr, false, 100, tLLOrigen{});
    EXPECT_EQ(out.DataString(), "\"A\",\"B\",\"C\"");
}

TEST_F(ExportBand, ATableCellOfAnItemThatDoesNotPrintStaysEmpty) {
    Field("'A'", 0, 0);
    Field("'B'", 0, 1, "1 = 2");
    Field("'C'", 0, 2);
    report->OutputKind = 4;
    band->Imprimir(report, nullptr, false, 100, tLLOrigen{});
    ASSERT_EQ(report->TablaExport.Rows.size(), 1u);
    const auto& row = report->TablaExport.Rows[0];
    ASSERT_EQ(row.size(), 3u);
    EXPECT_EQ(row[0].AsString(), "A");
    // The skipped item keeps its column, so C stays in the third cell and does not slide under B.
    EXPECT_TRUE(row[1].IsEmpty());
    EXPECT_EQ(row[2].AsString(), "C");
    EXPECT_EQ(report->TablaExport.MaxColumna, 3);
}

TEST_F(ExportBand, SuppressedLetterheadBandPrintsNothing) {
    tLLBanda* head = report->AddBand(tLLTB_MembretePagina);
    new tLLEtiqueta(head);
    report->OutputKind = 10;
    report->SuprimirMembretes = true;
    head->Imprimir(report, nullptr, false, 100, tLLOrigen{});
    EXPECT_EQ(out.DataString(), "");
    // Printing the same band again with the flag cleared shows that the flag, not an empty band,
    // caused the silence.
    report->SuprimirMembretes = false;
    head->Imprimir(report, nullptr, false, 100, tLLOrigen{});
    EXPECT_NE(out.DataString().find("\"tipus\":\"etiqueta\""), std::string::npos);
}

TEST_F(ExportBand, BackgroundPassesSplitItemsByWhetherTheyHaveACondition) {
    // Each item has its own left value, which serves as its marker in the exported text.
    auto* plain = new tLLLinea(report->Fondo);
    plain->LeftCm = 1;
    auto* conditional = new tLLLinea(report->Fondo);
    conditional->LeftCm = 2;
    conditional->FormulaCondicionImpresion = "1 = 1";
    auto* never = new tLLLinea(report->Fondo);
    never->LeftCm = 3;
    never->FormulaCondicionImpresion = "1 = 2";
    report->OutputKind = 10;
    // This pass takes only items without a condition; the other takes those with one, and still
    // drops an item whose condition is false.
    report->Fondo->PasadaSinCondicion = true;
    report->Fondo->Imprimir(report, nullptr, false, 100, tLLOrigen{});
    std::string first = out.DataString();
    EXPECT_NE(first.find("\"left\":\"1\""), std::string::npos);
    EXPECT_EQ(first.find("\"left\":\"2\""), std::string::npos);
    report->Fondo->PasadaSinCondicion = false;
    report->Fondo->Imprimir(report, nullptr, false, 100, tLLOrigen{});
    // The stream accumulates, so this text also contains the first pass.
    std::string both = out.DataString();
    EXPECT_NE(both.find("\"left\":\"2\""), std::string::npos);
    EXPECT_EQ(both.find("\"left\":\"3\""), std::string::npos);
}

}  // namespace
