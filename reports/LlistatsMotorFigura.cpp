/*
 * Gives the report a drawn shape: the constructor sets the starting size and background, Class()
 * describes the properties, and Imprimir routes the shape by the report's output kind. Kind 10
 * gets the record built by JsonRecord, kinds 8 and 9 get nothing, and the other kinds are painted
 * on the canvas by LLPintaFigura.
 */
#include "reports/LlistatsMotorFigura.h"

#include "reports/LlistatsMotorInforme.h"
#include "reports/LlistatsMotorLinea.h"
#include "reports/LlistatsMotorPintura.h"
#include "sqldb/ZQ8DefsFuncions.h"

tLLFigura::tLLFigura(TComponent* owner) : tLLfItem(owner) {
    HeightCm = 2.0;
    WidthCm = 2.0;
    ColorFondo = 0xFFFFFF;
}

const TClassInfo* tLLFigura::Class() {
    static const TClassInfo* info = [] {
        TClassInfo& c = DescribeClass<tLLFigura>("tLLFigura", tLLfItem::Class(), [](TPersistent* o) -> TPersistent* {
            return new tLLFigura(dynamic_cast<TComponent*>(o));
        });
        // Properties are added only to an empty description, so one that is already filled does
        // not get them twice.
        if (c.Props.empty()) {
            AddItemCondicion(c);
            AddItemGeometry(c);
            AddItemAnclajes(c);
            c.AddInteger("GrosorLineaMm1000", 300).Member(&tLLFigura::GrosorLineaMm1000);
            c.AddInteger("ColorLinea", 0, &ColorIdents).Member(&tLLFigura::ColorLinea);
            c.AddInteger("ColorFondo", 0xFFFFFF, &ColorIdents).Member(&tLLfItem::ColorFondo);
            c.AddEnum("EstiloLinea", EstiloLineaNames(), tLLelSolido).Member(&tLLFigura::EstiloLinea);
            c.AddEnum("Forma", FiguraFormaNames(), tLLfrcRectangulo).Member(&tLLFigura::Forma);
            c.AddEnum("Relleno", FiguraRellenoNames(), tLLrrcTransparente).Member(&tLLFigura::Relleno).NoDefault();
        }
        return &c;
    }();
    return info;
}

std::string tLLFigura::JsonRecord(const tLLOrigen& origin) const {
    static const char* const forma[] = {"rectangle", "rectangleArrodonit", "cercle"};
    // A Forma beyond tLLfrcCirculo falls back to entry 0, "rectangle", so the lookup does not run
    // past the end of the table.
    return "{\"tipus\":\"figura\"," + JsonPair("forma", forma[Forma <= tLLfrcCirculo ? Forma : 0]) + "," +
           JsonGeometry(*this, origin) + "," + JsonPair("thick", std::to_string(GrosorLineaMm1000)) + "," +
           JsonPair("linec", JsonColor(ColorLinea)) + "," + JsonPair("style", JsonLineStyle(EstiloLinea)) + "," +
           JsonPair("backgc", ZQ8Funcions::ColorToRGBHex(static_cast<uint32_t>(ResolveColor(ColorFondo)))) + "}";
}

void tLLFigura::Imprimir(TComponent* reportComponent, TCanvas* canvas, bool, int zoom, const tLLOrigen& origin) {
    tLLInforme* report = CheckReport(reportComponent);
    if (report->OutputKind == 10) {
        JsonWriteRecord(report, JsonRecord(origin));
        return;
    }
    // Kinds 8 and 9 are written as lines of text fields, and a shape has no field to add to them.
    if (report->OutputKind == 8 || report->OutputKind == 9) return;
    LLPintaFigura(canvas, *this, zoom, origin);
}
