/*
 * Evaluates the formula of a barcode item and hands the resulting text to the painting code, which
 * draws the bars. An item without a report, canvas or evaluator draws nothing.
 */
#include "reports/LlistatsMotorCodigoBarras.h"

#include "reports/LlistatsMotorAvaluador.h"
#include "reports/LlistatsMotorInforme.h"
#include "reports/LlistatsMotorPintura.h"

tLLCodigoBarras::tLLCodigoBarras(TComponent* owner) : tLLfItem(owner) {
    // The size fields belong to the base class, so their defaults are assigned in the body.
    HeightCm = 2.5;
    WidthCm = 4.0;
}

const TClassInfo* tLLCodigoBarras::Class() {
    static const TClassInfo* info = [] {
        TClassInfo& c = DescribeClass<tLLCodigoBarras>("tLLCodigoBarras", tLLfItem::Class(),
                                                       [](TPersistent* o) -> TPersistent* {
                                                           return new tLLCodigoBarras(dynamic_cast<TComponent*>(o));
                                                       });
        if (c.Props.empty()) {
            AddItemCondicion(c);
            c.AddString("Formula").Member(&tLLCodigoBarras::Formula);
            c.AddEnum("TipoCodigoBarras", TipoCodigoBarrasNames(), tLLtcbEAN13).Member(&tLLCodigoBarras::TipoCodigoBarras);
            c.AddBoolean("MostrarTextoCodigo", true).Member(&tLLCodigoBarras::MostrarTextoCodigo);
            AddItemGeometry(c);
            AddItemRotacion(c);
            AddItemAnclajes(c);
        }
        return &c;
    }();
    return info;
}

void tLLCodigoBarras::Imprimir(TComponent* reportComponent, TCanvas* canvas, bool, int zoom, const tLLOrigen& origin) {
    // Exports get nothing from a barcode; a canvas gets the bars of the
    // formula's value when the report has an evaluator.
    auto* report = dynamic_cast<tLLInforme*>(reportComponent);
    if (!report || !canvas || !report->Avaluador) return;
    // The range includes kind 10, for which a band still calls its items.
    if (report->OutputKind >= 4 && report->OutputKind <= 10) return;
    std::string value;
    try {
        // The number returned by the compile step identifies the formula in the next two calls, so
        // the order must stay compile, evaluate, read.
        int n = report->Avaluador->Compila(report->PrepareFormulaText(Formula));
        report->Avaluador->Avalua(n);
        value = VarToStr(report->Avaluador->Resultat(n));
    } catch (...) {
        // A formula that throws leaves this one barcode out, and the exception does not reach the
        // band's loop, so the remaining items still print.
        return;
    }
    LLPintaCodigoBarras(canvas, *this, value, zoom, origin);
}
