/*
 * Draws a chart item from its own data, text and font settings. Class() describes the properties
 * and the constructor sets the starting size and background; Imprimir then loads the data and
 * hands the item to LLPintaGrafico, for the output kinds that are drawn.
 */
#include "reports/LlistatsMotorGrafico.h"

#include "reports/LlistatsMotorInforme.h"
#include "reports/LlistatsMotorPintura.h"

tLLGrafico::tLLGrafico(TComponent* owner)
    : tLLfItem(owner), Textos(std::make_unique<TStringList>()), Fuente(std::make_unique<tLLFuente>()) {
    HeightCm = 4.0;
    WidthCm = 5.0;
    ColorFondo = 0xFFFFFF;
}

tLLGrafico::~tLLGrafico() = default;

const TClassInfo* tLLGrafico::Class() {
    static const TClassInfo* info = [] {
        tLLFuente::Class();
        TClassInfo& c = DescribeClass<tLLGrafico>("tLLGrafico", tLLfItem::Class(), [](TPersistent* o) -> TPersistent* {
            return new tLLGrafico(dynamic_cast<TComponent*>(o));
        });
        if (c.Props.empty()) {
            AddItemCondicion(c);
            AddItemGeometry(c);
            AddItemRotacion(c);
            AddItemAnclajes(c);
            c.AddString("SQL").Member(&tLLGrafico::SQL);
            // Textos and Fuente are owned by the chart and have no setter, so the property offers
            // no way to replace either object.
            c.AddClass("Textos").Access(&tLLGrafico::GetTextos, static_cast<void (tLLGrafico::*)(TStringList*)>(nullptr));
            c.AddEnum("Alineacion", AlineacionNames(), tLLaIzquierda).Member(&tLLGrafico::Alineacion);
            c.AddClass("Fuente").Access(&tLLGrafico::GetFuente, static_cast<void (tLLGrafico::*)(tLLFuente*)>(nullptr));
            c.AddEnum("FuenteModoTexto", FuenteModoTextoNames(), tLL10cpi).Member(&tLLGrafico::FuenteModoTexto);
            c.AddInteger("ColorFondo", 0xFFFFFF, &ColorIdents).Member(&tLLfItem::ColorFondo);
            c.AddEnum("TipoGrafico", TipusGraficoNames(), tLLtg_Histograma).Member(&tLLGrafico::TipoGrafico);
        }
        return &c;
    }();
    return info;
}

// Takes the first line whatever the report's language, or an empty string when there are no lines.
std::string tLLGrafico::Texto() const { return Textos->Count() > 0 ? Textos->Get(0) : std::string(); }

void tLLGrafico::Imprimir(TComponent* reportComponent, TCanvas* canvas, bool, int zoom, const tLLOrigen& origin) {
    tLLInforme* report = CheckReport(reportComponent);
    // Leaves before LoadChartData, so text and JSON outputs do not spend time on data they would
    // not show.
    if (report->OutputKind >= 8 && report->OutputKind <= 10) return;
    // The data is loaded again at each print and must be in place before the painter gets the
    // item.
    LoadChartData();
    LLPintaGrafico(canvas, *this, zoom, origin);
}
