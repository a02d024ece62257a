/*
 * Prints a fixed text label, choosing among its texts by the report's language. Depending on the
 * output kind, the label becomes a JSON record, nothing at all, or text painted on the canvas. The
 * label owns its text list and font for its whole life.
 */
#include "reports/LlistatsMotorEtiqueta.h"

#include "reports/LlistatsMotorInforme.h"
#include "reports/LlistatsMotorLinea.h"
#include "reports/LlistatsMotorPintura.h"

tLLEtiqueta::tLLEtiqueta(TComponent* owner)
    : tLLfItem(owner), Textos(std::make_unique<TStringList>()), Fuente(std::make_unique<tLLFuente>()) {
    HeightCm = 0.5;
    WidthCm = 2.0;
}

tLLEtiqueta::~tLLEtiqueta() = default;

const TClassInfo* tLLEtiqueta::Class() {
    static const TClassInfo* info = [] {
        // Describes the font class first, so its description exists before the nested Fuente
        // property is registered.
        tLLFuente::Class();
        TClassInfo& c = DescribeClass<tLLEtiqueta>("tLLEtiqueta", tLLfItem::Class(), [](TPersistent* o) -> TPersistent* {
            return new tLLEtiqueta(dynamic_cast<TComponent*>(o));
        });
        if (c.Props.empty()) {
            AddItemCondicion(c);
            AddItemGeometry(c);
            AddItemRotacion(c);
            AddItemAnclajes(c);
            // The typed null means there is no setter: the list is reached through the getter and
            // its contents changed in place. Fuente works the same way.
            c.AddClass("Textos").Access(&tLLEtiqueta::GetTextos, static_cast<void (tLLEtiqueta::*)(TStringList*)>(nullptr));
            c.AddEnum("Alineacion", AlineacionNames(), tLLaIzquierda).Member(&tLLEtiqueta::Alineacion);
            c.AddClass("Fuente").Access(&tLLEtiqueta::GetFuente, static_cast<void (tLLEtiqueta::*)(tLLFuente*)>(nullptr));
            c.AddEnum("FuenteModoTexto", FuenteModoTextoNames(), tLL10cpi).Member(&tLLEtiqueta::FuenteModoTexto);
            c.AddEnum("RecortarTexto", RecortarTextoNames(), tLLRtSi).Member(&tLLEtiqueta::RecortarTexto);
        }
        return &c;
    }();
    return info;
}

std::string tLLEtiqueta::TextForLanguage(tLLInforme* report) const {
    int n = Textos->Count();
    if (n == 0) return "";
    int idioma = report ? report->Idioma : 1;
    // Languages count from 1, so with three texts language 2 picks index 1, while 0 or 5 falls
    // back to the first text. Without a report, language 1 is used.
    if (idioma <= 0 || idioma > n) return Textos->Get(0);
    return Textos->Get(idioma - 1);
}

std::string tLLEtiqueta::JsonRecord(int zoom, const tLLOrigen& origin) const {
    std::string text = Textos->Count() > 0 ? Textos->Get(0) : std::string();
    // The font height is scaled in whole numbers and truncated toward zero: a height of -11 at
    // zoom 150 gives -1650 / 100, so -16.
    return "{\"tipus\":\"etiqueta\"," + JsonGeometry(*this, origin) + "," + JsonPair("text", text) + "," +
           JsonPair("align", JsonAlign(Alineacion)) + "," + JsonPair("fontn", Fuente->Name) + "," +
           JsonPair("fonts", std::to_string(Fuente->Size())) + "," + JsonPair("fontStyle", JsonFontStyle(Fuente->Style)) +
           "," + JsonPair("fontc", JsonColor(Fuente->Color)) + "," +
           JsonPair("fonth", std::to_string(zoom * Fuente->Height / 100)) + "}";
}

void tLLEtiqueta::Imprimir(TComponent* reportComponent, TCanvas* canvas, bool design, int zoom, const tLLOrigen& origin) {
    tLLInforme* report = CheckReport(reportComponent);
    // Tested before the canvas, because a JSON record needs none.
    if (report->OutputKind == 10) {
        JsonWriteRecord(report, JsonRecord(zoom, origin));
        return;
    }
    if (report->OutputKind == 8 || report->OutputKind == 9) return;
    if (!canvas) return;
    LLPintaTexto(canvas, *this, TextWithItalicBlank(TextForLanguage(report), Alineacion, *Fuente), *Fuente, Fuente->Color,
                 Alineacion, RecortarTexto, design, false, zoom, origin);
}

std::string TextWithItalicBlank(const std::string& text, tLLAlineacion alineacion, const tLLFuente& fuente) {
    // Only right-aligned italic text gets the blank, which separates its slanted last letter from
    // the right edge. Empty text stays empty.
    if (alineacion == tLLaDerecha && (fuente.Style & tLLfsItalic) && !text.empty()) return text + " ";
    return text;
}
