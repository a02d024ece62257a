/*
 * Supplies the base of the printable items: the print condition, the report check, the shared
 * property descriptions, and the geometry, colour and JSON helpers that item classes draw on. A
 * condition is compiled by the report's evaluator on first use and its handle is kept in the item.
 * Positions are held in centimetres relative to an origin, and go either to JSON as text or
 * through ItemLogicalRect to scaled twips. Export text is converted from Windows-1252 to UTF-8 as
 * it is escaped.
 */
#include "reports/LlistatsMotorItem.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/SysUtils.h"
#include "reports/LlistatsMotorAvaluador.h"
#include "reports/LlistatsMotorInforme.h"
#include "reports/LlistatsMotorPintura.h"

tLLfItem::tLLfItem(TComponent* owner) : TComponent(owner) {}

const TClassInfo* tLLfItem::Class() {
    // No creator function is passed here, unlike in the concrete item classes.
    static const TClassInfo* info = &DescribeClass<tLLfItem>("tLLfItem", ComponentClassInfo());
    return info;
}

tLLInforme* tLLfItem::CheckReport(TComponent* report) const {
    auto* r = dynamic_cast<tLLInforme*>(report);
    if (!r) throw Exception(ClassName() + ".Imprimir sin TLLInforme");
    return r;
}

void tLLfItem::Imprimir(TComponent* report, TCanvas* canvas, bool, int zoom, const tLLOrigen& origin) {
    // Called for its exception only: a component that is not a report stops the printing before
    // anything is painted.
    CheckReport(report);
    LLPintaFondo(canvas, *this, zoom, origin);
}

bool tLLfItem::ShouldPrint(tLLfItem* item, tLLInforme* report) {
    if (Trim(item->FormulaCondicionImpresion).empty()) return true;
    try {
        // Without a report or evaluator the condition cannot be tested, and the item prints.
        if (!report || !report->Avaluador) return true;
        // A handle of 0 or more is reused, so code that changes the formula text must set
        // CondicionCompilada back to -1. When Compila throws, the handle stays negative and the
        // next call compiles again; AvisaErrorFormula keeps the repeated failure from being told
        // twice.
        if (item->CondicionCompilada < 0)
            item->CondicionCompilada =
                report->Avaluador->Compila(report->PrepareFormulaText(item->FormulaCondicionImpresion));
        report->Avaluador->Avalua(item->CondicionCompilada);
        return report->Avaluador->Resultat(item->CondicionCompilada).AsBoolean();
    } catch (const Exception& e) {
        // A condition that cannot be worked out is never taken as true.
        report->AvisaErrorFormula(item->FormulaCondicionImpresion, e.Message);
    } catch (const std::exception& e) {
        report->AvisaErrorFormula(item->FormulaCondicionImpresion, e.what());
    }
    // Reached only after an exception: the item is left out.
    return false;
}

std::string JsonEscape(const std::string& value) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(value.size());
    // Iterating as unsigned char keeps bytes from 0x80 up positive, which the range tests and the
    // index into hex depend on.
    for (unsigned char c : value) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 15];
            } else if (c >= 0x80) {
                // JSON is UTF-8; our texts are Windows-1252.
                out += AnsiToUtf8(std::string(1, static_cast<char>(c)));
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out;
}

// Only the value is escaped, so key must be plain text without quotes or backslashes.
std::string JsonPair(const std::string& key, const std::string& value) {
    return "\"" + key + "\":\"" + JsonEscape(value) + "\"";
}

std::string JsonFloat(double value) { return FloatToStr(value); }

std::string JsonFontStyle(uint32_t style) {
    // The whole value is compared, not single bits: a value other than exactly one of these four
    // gives an empty text.
    switch (style) {
    case tLLfsBold: return "B";
    case tLLfsItalic: return "I";
    case tLLfsUnderline: return "U";
    case tLLfsStrikeOut: return "S";
    default: return "";
    }
}

std::string JsonAlign(tLLAlineacion a) {
    switch (a) {
    case tLLaDerecha: return "D";
    case tLLaCentrado: return "C";
    case tLLaJustificado: return "J";
    default: return "I";
    }
}

void JsonWriteRecord(tLLInforme* report, const std::string& record) {
    if (!report || !report->ExportStream) return;
    // The comma comes first, so the record continues a list whose opening element is already in
    // the stream.
    std::string s = ",\r\n" + record + "\r\n";
    report->ExportStream->WriteBuffer(s.data(), static_cast<int64_t>(s.size()));
}

std::string JsonGeometry(const tLLfItem& item, const tLLOrigen& origin) {
    // Only left and top are shifted by the origin. The numbers are written as quoted texts,
    // because JsonPair quotes its value.
    return JsonPair("left", JsonFloat(origin.Left + item.LeftCm)) + "," +
           JsonPair("top", JsonFloat(origin.Top + item.TopCm)) + "," + JsonPair("width", JsonFloat(item.WidthCm)) +
           "," + JsonPair("height", JsonFloat(item.HeightCm));
}

void AddItemCondicion(TClassInfo& c) {
    c.AddString("FormulaCondicionImpresion").Member(&tLLfItem::FormulaCondicionImpresion);
}

void AddItemGeometry(TClassInfo& c) {
    c.AddFloat("LeftCm").Member(&tLLfItem::LeftCm).NoDefault();
    c.AddFloat("TopCm").Member(&tLLfItem::TopCm).NoDefault();
    c.AddFloat("HeightCm").Member(&tLLfItem::HeightCm).NoDefault();
    c.AddFloat("WidthCm").Member(&tLLfItem::WidthCm).NoDefault();
}

void AddItemRotacion(TClassInfo& c) { c.AddEnum("Rotacion", RotacionNames(), tLLr0).Member(&tLLfItem::Rotacion); }

void AddItemAnclajes(TClassInfo& c) {
    c.AddBoolean("AnclajeT", true).Member(&tLLfItem::AnclajeT);
    c.AddBoolean("AnclajeL", true).Member(&tLLfItem::AnclajeL);
    c.AddBoolean("AnclajeB", false).Member(&tLLfItem::AnclajeB);
    c.AddBoolean("AnclajeR", false).Member(&tLLfItem::AnclajeR);
}

// A high byte of 0xFF or 0x80 marks a system colour, whose index is the low byte: 0x80000005 gives
// 0xFFFFFF. Any other value just loses its high byte, so 0x02123456 gives 0x123456.
int ResolveColor(int color) {
    auto u = static_cast<uint32_t>(color);
    if ((u & 0xFF000000u) == 0xFF000000u || (u & 0xFF000000u) == 0x80000000u) {
        switch (u & 0xFF) {
        case 5: return 0xFFFFFF;    // window
        case 15: return 0xF0F0F0;   // button face
        case 16: return 0xA0A0A0;   // button shadow
        case 20: return 0xFFFFFF;   // button highlight
        default: return 0;          // texts and frames
        }
    }
    return static_cast<int>(u & 0xFFFFFF);
}

tLLRect ItemLogicalRect(const tLLfItem& item, const tLLOrigen& origin, int zoom) {
    tLLRect r;
    // The multiplication comes before the division so that integer truncation costs less than one
    // unit: 1440 twips at zoom 50 give 720.
    r.Left = zoom * CmToTwips(origin.Left + item.LeftCm) / 100;
    r.Top = -(zoom * CmToTwips(origin.Top + item.TopCm)) / 100;
    // Right and Bottom are built from the already truncated corner plus the scaled size, so an
    // item's width and height do not vary with its position.
    r.Right = r.Left + zoom * CmToTwips(item.WidthCm) / 100;
    r.Bottom = r.Top - zoom * CmToTwips(item.HeightCm) / 100;
    return r;
}

tLLRect PlaceRotatedText(tLLRect r, tLLRotacion rotacion, tLLAlineacion alineacion, int w) {
    const int h = r.Bottom - r.Top;
    const int W = r.Right - r.Left;
    // Every case reads the untouched copy, since some assign r.Top or r.Left before the opposite
    // edge is needed.
    const tLLRect old = r;
    switch (rotacion) {
    case tLLr90:
        switch (alineacion) {
        case tLLaIzquierda: r.Top = old.Bottom; break;
        case tLLaDerecha: r.Top = old.Top + w; break;
        // At 90 degrees text runs upward from its reference point. With Top 0, Bottom 200 and w 40
        // this gives 0 + 40 + 80 = 120, so the text covers 120 to 80, centred on 100.
        case tLLaCentrado: r.Top = old.Top + w + (h - w) / 2; break;
        case tLLaJustificado: r.Top = old.Bottom; r.Bottom = old.Top; break;
        }
        break;
    case tLLr180:
        r.Top = old.Bottom;
        switch (alineacion) {
        case tLLaIzquierda: r.Left = old.Right; break;
        case tLLaDerecha: r.Left = old.Left + w; break;
        // Upside-down text runs to the left, so the start lies w beyond the left margin: a width
        // of 100 and w 40 give 70, and the text covers 70 to 30.
        case tLLaCentrado: r.Left = old.Left + w + (W - w) / 2; break;
        case tLLaJustificado: r.Left = old.Right; r.Right = old.Left; r.Bottom = old.Top; break;
        }
        break;
    case tLLr270:
        r.Left = old.Right;
        switch (alineacion) {
        case tLLaIzquierda: break;
        case tLLaDerecha: r.Top = old.Bottom - w; break;
        // At 270 degrees text runs downward, so w is not added: a height of 200 and w 40 start it
        // at 80 and end it at 120.
        case tLLaCentrado: r.Top = old.Top + (h - w) / 2; break;
        case tLLaJustificado: r.Right = old.Left; break;
        }
        break;
    default:
        break;
    }
    return r;
}

// Shrinking ends at 6 at the latest, even if the text is still too wide, because 7 is the last
// size that is reduced. A size already below 7 comes back unchanged, and text exactly as wide as
// the rectangle counts as not fitting.
int FitFontSize(int size, int rectWidth, const std::function<int(int size)>& measure) {
    while (measure(size) + 1 >= rectWidth + 1 && size >= 7) --size;
    return size;
}

int RotationEscapement(tLLRotacion rotacion) {
    switch (rotacion) {
    case tLLr90: return 900;
    case tLLr180: return 1800;
    case tLLr270: return 2700;
    default: return 0;
    }
}
