/*
 * Holds the straight line item of a report: its properties, its JSON form and its painting. Class
 * describes the properties once, on its first call, and hands out that same description
 * afterwards. Imprimir picks the path by the report's OutputKind: kind 10 writes the text of
 * JsonRecord, which draws on the two Json helpers below, kinds 8 and 9 put out nothing, and other
 * kinds paint on the canvas.
 */
#include "reports/LlistatsMotorLinea.h"

#include <cmath>

#include "reports/LlistatsMotorInforme.h"
#include "reports/LlistatsMotorPintura.h"
#include "sqldb/ZQ8DefsFuncions.h"

tLLLinea::tLLLinea(TComponent* owner) : tLLfItem(owner) {
    HeightCm = 0.3;
    WidthCm = 2.0;
}

const TClassInfo* tLLLinea::Class() {
    static const TClassInfo* info = [] {
        TClassInfo& c = DescribeClass<tLLLinea>("tLLLinea", tLLfItem::Class(), [](TPersistent* o) -> TPersistent* {
            return new tLLLinea(dynamic_cast<TComponent*>(o));
        });
        // Filled only while empty, so that a description which already has its properties does not
        // get them twice.
        if (c.Props.empty()) {
            AddItemCondicion(c);
            AddItemGeometry(c);
            AddItemAnclajes(c);
            c.AddEnum("OrientacionLinea", OrientacionLineaNames(), tLLolHorizontal)
                .Member(&tLLLinea::OrientacionLinea)
                .NoDefault();
            c.AddEnum("EstiloLinea", EstiloLineaNames(), tLLelSolido).Member(&tLLLinea::EstiloLinea);
            c.AddInteger("GrosorLineaMm1000", 300).Member(&tLLLinea::GrosorLineaMm1000);
            c.AddInteger("ColorLinea", 0, &ColorIdents).Member(&tLLLinea::ColorLinea);
        }
        return &c;
    }();
    return info;
}

int LineaPenWidthTwips(int grosor) {
    if (grosor >= 250 && grosor <= 350) return 0;
    // A thickness of 1000, which is 1 mm, comes to about 56.7 twips and gives 57.
    return static_cast<int>(std::nearbyint(CmToTwips(grosor) / 10.0 / 1000.0));
}

std::string JsonLineStyle(tLLEstiloLinea estilo) {
    switch (estilo) {
    case tLLelTrazos: return "dash";
    case tLLelPuntos: return "dot";
    case tLLelTrazoPunto: return "dashDot";
    case tLLelTrazoPuntoPunto: return "dashDotDot";
    default: return "solid";
    }
}

std::string JsonColor(int color) { return "#" + ZQ8Funcions::ColorToRGBHex(static_cast<uint32_t>(ResolveColor(color))); }

std::string tLLLinea::JsonRecord(const tLLOrigen& origin) const {
    static const char* const orie[] = {"H", "V", "D", "C"};
    // The mask keeps the index within the four letters, whatever number the property holds.
    return "{\"tipus\":\"linia\"," + JsonGeometry(*this, origin) + "," +
           JsonPair("thick", std::to_string(GrosorLineaMm1000)) + "," + JsonPair("linec", JsonColor(ColorLinea)) + "," +
           JsonPair("style", JsonLineStyle(EstiloLinea)) + "," + JsonPair("orie", orie[OrientacionLinea & 3]) + "}";
}

void tLLLinea::Imprimir(TComponent* reportComponent, TCanvas* canvas, bool, int zoom, const tLLOrigen& origin) {
    tLLInforme* report = CheckReport(reportComponent);
    if (report->OutputKind == 10) {
        JsonWriteRecord(report, JsonRecord(origin));
        return;
    }
    if (report->OutputKind == 8 || report->OutputKind == 9) return;
    LLPintaLinea(canvas, *this, zoom, origin);
}
