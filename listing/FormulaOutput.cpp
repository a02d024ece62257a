// listing/FormulaOutput.cpp: formula values through their masks onto a
// page, into text-mode lines; label texts likewise.
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

#include "core/Stdutils.h"
#include "core/ZQ7Funcions.h"
#include "expr/Avaluador.h"
#include "listing/CINFORME.h"
#include "listing/DeviceUnits.h"
#include "listing/INFOCONT.h"
#include "listing/PreviewHints.h"
#include "listing/Runcanv.h"
#include "listing/TwipsCanvas.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/QtText.h"
#include "platform/win/WinProcess.h"

namespace {

// Prints formulas and labels either onto a canvas or as columns of a text line. A formula's value
// passes the element's condition and the empty and repeated value tests, is turned into text
// through its mask, and is then drawn straight, turned or deferred, or placed at a character
// column. In a preview, prompted formulas record their texts in the report's lists, and a later
// run outside the preview takes its answers back from those lists in the same order. The last
// printed value is kept in the formula and shared by the canvas and text line paths.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string TrimRightBlanks(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}
std::string TrimLeftBlanks(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    return s.substr(i);
}

TFont ToPrintFont(const TListingFont& f) {
    TFont out;
    out.Name = f.Name;
    // A size below 1 is raised to 1.
    out.Size = std::max(1, f.Size());
    out.Color = static_cast<TColor>(f.Color);
    out.Style = f.Style;
    return out;
}

// Text mode: the printer font of the element's pitch (and of the report's
// text-mode face) takes the element font's place.
void TextModeFont(TNouCustomEdit& e, TInforme& report, TFont& font) {
    PickPrinterFont(font, report.PrinterFonts, e.Pas(), report.TextModeFont);
}

// A condition that gives something other than a boolean counts as not met, and the element is left
// out.
bool ElementConditionHolds(TNouElement& e) {
    Variant c = e.EvaluateCondition();
    return c.VarType() == varBoolean && c.AsBoolean();
}

// Justified text gets the left flag here; the drawing routines receive the alignment itself as a
// separate argument and do the spreading.
unsigned AlignFlags(int alignment) {
    switch (alignment) {
    case taRightJustify: return dtRight;
    case taCenter: return dtCenter;
    default: return dtLeft;
    }
}

// Draws an element's text in its box: deferred, turned or straight.
void DrawElementText(TNouCustomEdit& e, TCanvas& canvas, int X, int Y, std::string text, TFont font,
                     unsigned flags, bool numericMask, bool prompted, bool marker) {
    TInforme* report = e.Report();
    bool textMode = report && report->FuenteAlternativa;
    bool deferred = report && report->DeferredTextMode();
    QPainter* p = canvas.Painter();
    int dpiX = CanvasPixelsPerInchX(canvas), dpiY = CanvasPixelsPerInchY(canvas);
    // X, Y and the element's size are in twips, and box is the same area in device pixels. The
    // deferred branch below needs the twips, the others the pixels.
    TRect box = TwipsRectToDevice(X, Y, e.TWidth(), e.THeight(), dpiX, dpiY);
    bool opaque = e.TransParent && !textMode;
    // A number too wide for its clipped box is replaced by asterisks, because a cut-off number
    // could be read as a smaller one. The outer blanks that drawing would drop are left out of the
    // measurement, so padding from the mask does not count as overflow. Prompted, deferred and
    // turned texts skip the test.
    if (e.ClipTExt && numericMask && !prompted && !deferred && e.RotacionEtiqueta() == re0) {
        std::string t = TrimRightBlanks(text);
        if (e.Alineacio() == taRightJustify) t = TrimLeftBlanks(t);
        p->save();
        p->setFont(ToQFont(font));
        int w = QFontMetrics(p->font(), p->device()).horizontalAdvance(ToQString(t));
        p->restore();
        if (w > box.Width()) text = std::string(38, '*');
    }
    if (deferred) {
        AddDeferredText(font, text, TRect{X, Y, X + e.TWidth(), Y + e.THeight()}, static_cast<TColor>(e.Color),
                        opaque, flags);
        return;
    }
    p->save();
    p->setFont(ToQFont(font));
    p->setPen(ToQColor(font.Color));
    if (opaque) p->fillRect(QRect(box.Left, box.Top, box.Width(), box.Height()), ToQColor(static_cast<TColor>(e.Color)));
    if (e.RotacionEtiqueta() != re0) {
        DrawRotatedText(e.RotacionEtiqueta(), canvas, box, flags, e.Alineacio(), text);
        p->restore();
        return;
    }
    // Trailing blanks from the mask's width would push right-aligned text away from the edge.
    text = TrimRightBlanks(text);
    if (e.Alineacio() == taRightJustify) {
        text = TrimLeftBlanks(text);
        // The extra blank leaves room for the slant of the last italic letter. A text with a
        // prompt marker must end in its entry number, so it gets none.
        if ((font.Style & fsItalic) && !marker) text += ' ';
    }
    DrawTextJustified(canvas, text, box, flags, e.Alineacio(), 0);
    p->restore();
}

}  // namespace

// ---------------------------------------------------------------------------
// Turned text

TPoint RotatedTextOrigin(int Rotation, const TRect& Rect, int TextWidth, int Alignment) {
    const bool right = Alignment == taRightJustify, centre = Alignment == taCenter;
    // The origin is the corner where the turned text begins, so its width is measured along the
    // reading direction. For rotation 1 in a box from 100 to 300 with a text 80 long, y is 300 for
    // left, 180 for right and 240 for centre; the centred text then runs from 240 up to 160,
    // around the middle at 200.
    switch (Rotation) {
    case 1: {   // reads upward, its top to the left
        int y = right ? Rect.Top + TextWidth : centre ? (Rect.Top + Rect.Bottom + TextWidth) / 2 : Rect.Bottom;
        return TPoint{Rect.Left, y};
    }
    case 2: {   // upside down, reads leftward
        int x = right ? Rect.Left + TextWidth : centre ? (Rect.Left + Rect.Right + TextWidth) / 2 : Rect.Right;
        return TPoint{x, Rect.Bottom};
    }
    case 3: {   // reads downward, its top to the right
        int y = right ? Rect.Bottom - TextWidth : centre ? (Rect.Top + Rect.Bottom - TextWidth) / 2 : Rect.Top;
        return TPoint{Rect.Right, y};
    }
    default: {
        int x = right ? Rect.Right - TextWidth : centre ? (Rect.Left + Rect.Right - TextWidth) / 2 : Rect.Left;
        return TPoint{x, Rect.Top};
    }
    }
}

// Moves the painter's zero point to Origin and turns the axes, so the caller draws at 0,0 and must
// save and restore the painter around the call. The result is in tenths of a degree, 900 for
// rotation 1; the angle is negated because QPainter turns clockwise for positive angles. Other
// rotations only move the origin.
int SetFontEscapement(QPainter& Painter, int Rotation, const TPoint& Origin) {
    const int escapement = (Rotation >= 1 && Rotation <= 3) ? Rotation * 900 : 0;
    Painter.translate(Origin.X, Origin.Y);
    Painter.rotate(-escapement / 10.0);
    return escapement;
}

void DrawRotatedText(int Rotation, QPainter& Painter, const TRect& Rect, unsigned Flags, int Alignment,
                     const std::string& Text) {
    const std::string text = TrimBoth(Text);
    QFontMetrics m(Painter.font(), Painter.device());
    const int width = m.horizontalAdvance(ToQString(text));
    const bool quarter = Rotation == 1 || Rotation == 3;
    const int extent = quarter ? Rect.Height() : Rect.Width();
    const int thickness = quarter ? Rect.Width() : Rect.Height();
    const bool wrap = (Flags & dtWordBreak) != 0;
    // Broken lines keep their alignment inside the turned box from its corner.
    const int originAlignment = Alignment == taJustify || wrap ? taLeftJustify : Alignment;
    Painter.save();
    SetFontEscapement(Painter, Rotation, RotatedTextOrigin(Rotation, Rect, width, originAlignment));
    // Both branches work in the turned axes, where the box starts at 0,0. QPainter takes the
    // baseline for a single line, so the ascent is added to keep the top of the text on the
    // origin.
    if (Alignment == taJustify || wrap)
        DrawTextJustified(Painter, text, TRect{0, 0, extent, thickness}, Flags, Alignment, 0);
    else
        Painter.drawText(QPointF(0, m.ascent()), ToQString(text));
    Painter.restore();
}

void DrawRotatedText(int Rotation, TCanvas& Canvas, const TRect& Rect, unsigned Flags, int Alignment,
                     const std::string& Text) {
    // Without a painter nothing is drawn.
    if (QPainter* p = Canvas.Painter()) DrawRotatedText(Rotation, *p, Rect, Flags, Alignment, Text);
}

// ---------------------------------------------------------------------------
// Masks

void ParseFormatMask(const std::string& Mask, TFormatMaskInfo& Info) {
    // Reads a percent sign, an optional minus, a width, a point with digits or i or q, and a type
    // letter. For example %-12.2n gives Left 1, Width 12, Decimals 2, Kind 2 and Thousands 1. An
    // empty mask leaves the default Info, and a text that does not fit the pattern gives Kind 8
    // with nothing else kept.
    Info = TFormatMaskInfo{};
    if (Mask.empty()) return;
    auto notMask = [&Info] {
        Info = TFormatMaskInfo{};
        Info.Kind = 8;
    };
    if (Mask[0] != '%' || Mask.size() < 2) return notMask();
    size_t i = 1;
    uint8_t left = 0;
    if (Mask[i] == '-') {
        left = 1;
        ++i;
    }
    size_t w0 = i;
    while (i < Mask.size() && IsDigit(Mask[i])) ++i;
    // 255 means not given, 254 stands for .i and 253 for .q. Numbers read from the mask are held
    // to 252 so that they can't be taken for one of these marks.
    uint8_t width = 255, decimals = 255;
    if (i > w0) width = static_cast<uint8_t>(std::min(ValInt(Mask.substr(w0, i - w0)), 252));
    if (i < Mask.size() && Mask[i] == '.') {
        ++i;
        if (i < Mask.size() && Mask[i] == 'i') {
            decimals = 254;
            ++i;
        } else if (i < Mask.size() && Mask[i] == 'q') {
            decimals = 253;
            ++i;
        } else {
            size_t d0 = i;
            while (i < Mask.size() && IsDigit(Mask[i])) ++i;
            if (i > d0) decimals = static_cast<uint8_t>(std::min(ValInt(Mask.substr(d0, i - d0)), 252));
        }
    }
    if (i >= Mask.size()) return notMask();
    char type = Mask[i++];
    uint8_t kind, thousands = 0;
    switch (type) {
    case 's': kind = 0; break;
    // A d mask is stored as kind 2 with no decimals, whatever decimals were written, so users of
    // Info see it as an ordinary number.
    case 'd': kind = 2; decimals = 0; break;
    case 'f': kind = 2; break;
    case 'n': kind = 2; thousands = 1; break;
    case 'm': kind = 3; break;
    case 'M': kind = 3; thousands = 1; break;
    case 'x': kind = 4; break;
    case 'h': kind = 5; break;
    case 'e': kind = 7; break;
    default: return notMask();
    }
    if (type == 'x' && i < Mask.size() && Mask[i] == 'l') {
        left = 1;
        ++i;
    }
    // Only an h mask may carry more text after its letter; with the others, leftovers mean that
    // the text is no mask.
    if (type != 'h' && i < Mask.size()) return notMask();
    Info.Kind = kind;
    Info.Left = left;
    Info.Thousands = thousands;
    Info.Width = width;
    Info.Decimals = decimals;
}

// Writes a mask from its parts; a kind without a letter leaves Mask empty. The spelling may differ
// from the one parsed: %5d is held as kind 2 with 0 decimals, so it is written with .0 and the
// letter f.
void BuildFormatMask(const TFormatMaskInfo& Info, std::string& Mask) {
    Mask.clear();
    const char* letter;
    switch (Info.Kind) {
    case 0: letter = "s"; break;
    case 1: letter = "d"; break;
    case 2: letter = Info.Thousands ? "n" : "f"; break;
    case 3: letter = Info.Thousands ? "M" : "m"; break;
    case 4: letter = "x"; break;
    case 5: letter = "h"; break;
    case 7: letter = "e"; break;
    default: return;
    }
    Mask = "%";
    int align = Info.Left;
    if (Info.Kind == 4 || Info.Kind == 5 || align == 0 || align == 3) Mask += "-";
    if (Info.Width != 255) Mask += std::to_string(Info.Width);
    auto decimals = [&Mask](int d) {
        if (d <= 252) Mask += "." + std::to_string(d);
        else if (d == 254) Mask += ".i";
        else if (d == 253) Mask += ".q";
    };
    // Numbers and money write their decimals, where 255 adds nothing. Kinds 4 and 5 repeat the
    // width after the point, so a width of 8 is written 8.8.
    if (Info.Kind == 2 || Info.Kind == 3) decimals(Info.Decimals);
    else if (Info.Kind == 7 && Info.Decimals != 0) decimals(Info.Decimals);
    else if ((Info.Kind == 4 || Info.Kind == 5) && Info.Width != 0 && Info.Width != 255) decimals(Info.Width);
    Mask += letter;
}

bool IsLongDateMask(const std::string& Mask) {
    TFormatMaskInfo info;
    ParseFormatMask(Mask, info);
    // Parsing comes first so that a plain text which merely ends in xl is not taken for a date
    // mask.
    return info.Kind == 4 && Mask.size() >= 2 && Mask.compare(Mask.size() - 2, 2, "xl") == 0;
}

void ExportNumberText(const std::string& Text, const std::string& Mask, std::string& Out) {
    Out.clear();
    for (char c : Text) {
        if (c == FormatSettings.ThousandSeparator) continue;
        Out += c == FormatSettings.DecimalSeparator ? '.' : c;
    }
    // Padding is needed only when separators were dropped, to bring the text back to the mask's
    // width. With a point for thousands and a comma for decimals, 1.234,50 padded to 11 under
    // %11.2n shrinks to 10 characters and gets one blank back on its left.
    if (Out.size() < Text.size() && Mask.size() > 1 && Mask[0] == '%') {
        size_t i = 1;
        bool left = Mask[i] == '-';
        if (left) ++i;
        size_t w0 = i;
        while (i < Mask.size() && IsDigit(Mask[i])) ++i;
        if (i > w0) {
            size_t w = static_cast<size_t>(ValInt(Mask.substr(w0, i - w0)));
            if (Out.size() < w) Out = left ? Out + std::string(w - Out.size(), ' ') : std::string(w - Out.size(), ' ') + Out;
        }
    }
}

// Works on a copy of the mask, replacing the report-dependent .i and .q and the money letters
// before the value is formatted. Any failure on the way reaches the caller as one Exception with a
// text from the language file, so callers that must go on printing catch it.
std::string TFormula::FormatText() {
    try {
        if (formato_.empty()) return ValueToDisplayText(Value);
        TInforme* r = Report();
        bool dataEuros = r && r->DataInEuros, showEuros = r && r->ShowInEuros;
        std::string m = formato_;
        int n = -1;
        // n holds the decimals that .q or .i stand for, and stays -1 when the mask has neither.
        // Without a report they count as 0.
        if (m.find(".q") != std::string::npos) n = r ? r->DecimalsQ : 0;
        else if (m.find(".i") != std::string::npos)
            n = (r ? r->DecimalsI : 0) + (TipusMonedaAMostrar == tmmEuro && !currency_ && !dataEuros ? 2 : 0);
        // For money, .i or .q is taken out and the decimals are written anew, two more when the
        // amount is shown in euros. With DecimalsI at 0, %12.iM becomes %12M and then %12.2n in
        // euros or %12.0n in pesetas. Decimals given as digits in the mask stay as they are.
        if (currency_) {
            if (n < 0) {
                n = 0;
            } else {
                for (const char* k : {".i", ".q"})
                    if (size_t at = m.find(k); at != std::string::npos) m.erase(at, 2);
            }
            size_t at = m.find_first_of("Mm");
            if (at != std::string::npos) {
                m[at] = m[at] == 'm' ? 'f' : 'n';
                bool euros = TipusMonedaAMostrar == tmmEuro || (TipusMonedaAMostrar == tmmDefProg && showEuros);
                if (m.find('.') == std::string::npos) m.insert(at, "." + std::to_string(n + (euros ? 2 : 0)));
            }
            Currency amount = Value.AsCurrency();
            // The amount is converted only when the currency of the data differs from the one
            // shown. The default case shows euros, and tmmDefProg follows the report's own
            // setting.
            switch (TipusMonedaAMostrar) {
            case tmmDefProg:
                if (showEuros && !dataEuros) amount = PesetasToEuros(amount);
                else if (dataEuros && !showEuros) amount = EurosToPesetas(amount);
                break;
            case tmmPts:
                if (dataEuros) amount = EurosToPesetas(amount);
                break;
            default:
                if (!dataEuros) amount = PesetasToEuros(amount);
                break;
            }
            return FormatValueSafe(m, TValor(amount), Manual);
        }
        if (n < 0) {
            // An n or f mask without decimals is given .0, so %8n is formatted as %8.0n.
            char last = m.empty() ? 0 : m.back();
            if ((last == 'n' || last == 'f') && m.find('.') == std::string::npos) m.insert(m.size() - 1, ".0");
        } else {
            for (const char* k : {".i", ".q"})
                if (size_t at = m.find(k); at != std::string::npos) m.replace(at, 2, "." + std::to_string(n));
        }
        return FormatValueSafe(m, Value, Manual);
    } catch (...) {
        throw Exception(DllText(fitxerIdioma_, 45016));
    }
}

// ---------------------------------------------------------------------------
// Output

void TFormula::PrintOn(TCanvas* Canvas, int X, int Y, TRect& Area) {
    // The order below matters: a prompt answer must replace Value before the export, empty and
    // repeat tests look at it, and the preview must record its entry before the text is drawn with
    // that entry's number.
    TNouCustomEdit::PrintOn(Canvas, X, Y, Area);
    TInforme* report = Report();
    if (report && report->FastPrint) Evaluate();
    bool preview = report && report->ScreenRun && !report->Exporting();
    int entry = -1;
    if (PromptId != 0) {
        std::string id = std::to_string(PromptId);
        if (!preview && report) {
            // Outside the preview, the nth printing of this formula takes the nth answer recorded
            // under its id. With the ids 3, 5, 3 the second printing of prompt 3 has c = 1, passes
            // over entry 0 and uses entry 2. The formulas must therefore print in the order in
            // which the entries were made; if no entry matches, Value stays as it was.
            int c = PromptUses++;
            for (int i = 0, seen = 0; i < report->PromptIds.Count(); ++i)
                if (report->PromptIds.Get(i) == id && seen++ == c) {
                    std::string answer = report->PromptAnswers.Get(i);
                    std::string upper = AnsiUpperCase(formato_);
                    // The answer is text, and the mask's letters decide what it becomes: an
                    // amount, with thousand separators removed first, a date, or the text itself.
                    // A blank date answer becomes 0 instead of going through the date reader.
                    if (upper.find_first_of("NFMD") != std::string::npos) {
                        std::string plain;
                        for (char ch : answer)
                            if (ch != FormatSettings.ThousandSeparator) plain += ch;
                        Value = TValor(ValCurrency(plain));
                    } else if (upper.find('X') != std::string::npos) {
                        Value = Trim(answer).empty() ? TValor(0) : TValor::Date(TextToDateOrNow(answer));
                    } else {
                        Value = TValor(answer);
                    }
                    break;
                }
        } else if (preview) {
            // The preview records the text now shown as the starting answer, blank when formatting
            // fails or the value would not be printed. Both lists grow together, so entry is valid
            // as an index into either of them.
            std::string t;
            try {
                t = Trim(FormatText());
            } catch (...) {
                t.clear();
            }
            if (!ImpNuls && IsEmptyValue(Value)) t.clear();
            if (!ImpREpetits && !FirstPrint && ValuesEqualExact(Value, LastPrinted)) t.clear();
            report->PromptIds.Add(id);
            report->PromptAnswers.Add(t);
            entry = report->PromptIds.Count() - 1;
        }
    }
    // This exit comes before the condition, empty and repeat tests, so an export also receives
    // values that would not be drawn. The writer is tried first, and only for formulas with an
    // export coordinate.
    if (!Canvas || !Canvas->Active()) {   // data exports write their own fields
        if (report && report->ExportWriter && CoordenadaExport != 0) report->ExportWriter->FormulaField(*this);
        else if (report && report->Exporting()) report->ExportField(*this);
        return;
    }
    if (!ElementConditionHolds(*this)) return;
    if (!ImpNuls) {
        std::string empty;
        // Only the hook's answer counts here and its text is thrown away: true lets an empty value
        // through. A prompt entry in the preview gets through as well.
        bool hooked = report && report->FormulaTextHook && report->FormulaTextHook(*this, empty);
        if (!hooked && entry < 0 && IsEmptyValue(Value)) return;
    }
    // Prompted formulas skip this test, so each of their entries can be drawn even when the value
    // repeats.
    if (!ImpREpetits && PromptId == 0) {
        if (FirstPrint) {
            LastPrinted = Value;
            FirstPrint = false;
        } else if (ValuesEqualExact(Value, LastPrinted)) {
            return;
        } else {
            LastPrinted = Value;
        }
    }
    std::string text;
    // A value that can't be formatted prints as an empty text instead of stopping the page, and
    // the hook still gets its turn below.
    try {
        text = FormatText();
    } catch (...) {
        text.clear();
    }
    if (report && report->FormulaTextHook) report->FormulaTextHook(*this, text);
    TFont font = ToPrintFont(Font);
    if (report && report->FuenteAlternativa) TextModeFont(*this, *report, font);
    else if (preview && font.Name.rfind("KV#", 0) != 0) font.Name = "KV#" + font.Name;
    // Red is used only where the font is black, so a colour chosen for the element is kept, and
    // not on a device with one bit per pixel.
    bool red = currency_ && !IsTextValue(Value) && report && report->RedNegatives &&
               (ColorToRGB(font.Color) == 0) && Canvas->Painter()->device()->depth() >= 2;
    if (red) {
        try {
            red = Value.AsDouble() < 0;
        } catch (...) {
            red = false;
        }
    }
    if (red) {
        // TColor keeps red in its lowest byte.
        font.Color = 0x0000FF;
        RefitOnFontChange = false;
    }
    TFormatMaskInfo info;
    ParseFormatMask(formato_, info);
    // A text with a prompt marker is aligned left whatever the element's own alignment.
    unsigned flags = (entry >= 0 ? dtLeft : AlignFlags(alineacio_)) | dtNoPrefix;
    flags |= multilinea_ ? dtWordBreak : dtSingleLine;
    if (!ClipTExt || (report && report->FuenteAlternativa)) flags |= dtNoClip;
    bool marker = entry >= 0;
    // Kept without the marker, for the preview hint.
    const std::string shown = text;
    if (marker) text += std::string(kPromptMarker) + std::to_string(entry);
    DrawElementText(*this, *Canvas, X, Y, text, font, flags, info.Kind == 2 || info.Kind == 3, entry >= 0, marker);
    // Hints are for plain preview formulas: not prompted, not accumulated, not turned and not
    // blank. Once one has failed, LinkFailed stops further attempts for this formula.
    if (preview && !marker && HintRecordHook && !LinkFailed && TipusAcum == Acumno && RotacionEtiqueta() == re0 &&
        !Trim(shown).empty())
        registerPreviewHint(*Canvas, X, Y, shown);
}

// Offers the hook an expression and its value, and records the drawn area when the hook accepts.
// Without a hint expression the formula's own text and the value as shown are offered. It relies
// on the caller having checked the report and HintRecordHook.
void TFormula::registerPreviewHint(TCanvas& Canvas, int X, int Y, const std::string& Shown) {
    TInforme* report = Report();
    TAval3* evaluator = report->Evaluator();
    const std::string hintExpression = Trim(HintAPreviewExpressio);
    try {
        std::string value = Shown;
        if (!hintExpression.empty() && evaluator) {
            // the hint expression's value, the evaluator's own formula kept
            const std::string saved = evaluator->GetFormula();
            // The destructor puts the formula back at the end of this block, also when Evaluate
            // throws, so the hook below already finds the evaluator with its own formula.
            struct Restore {
                TAval3* e;
                const std::string& f;
                ~Restore() { e->SetFormula(f); }
            } restore{evaluator, saved};
            evaluator->SetFormula(hintExpression);
            evaluator->Evaluate();
            value = evaluator->Resultat.AsString();
        }
        std::string hint;
        // The id goes in from the last accepted hint and is stored again only when the hook
        // accepts.
        int id = LinkId;
        if (!HintRecordHook(hintExpression.empty() ? TextGet() : hintExpression, value, evaluator, hint, id)) return;
        LinkId = id;
        const TRect box = TwipsRectToDevice(X, Y, TWidth(), THeight(), CanvasPixelsPerInchX(Canvas),
                                            CanvasPixelsPerInchY(Canvas));
        // The painter may be moved or scaled, so the box goes through its transform to give the
        // area in the coordinates of the device.
        const QRect r = Canvas.Painter()->transform().mapRect(QRect(box.Left, box.Top, box.Width(), box.Height()));
        report->ProducedHints.push_back({r.left(), r.top(), r.right(), r.bottom(), id, hint});
    } catch (...) {
        LinkFailed = true;   // no more hints from this formula
    }
}

// Places Text in Line at the character column that matches X, with X and Width in twips, 1440 to
// the inch. F divided by E is the number of characters per inch for a pitch, held as a fraction
// because 2040/119 is not whole. At 10 per inch a width of 2880 gives 20 characters.
void PutTextModeColumn(int X, std::string& Line, TPasFont Pitch, int Alignment, const std::string& Text, int Width) {
    static const int F[] = {20, 2040, 15, 12, 10, 15, 5};
    static const int E[] = {1, 119, 1, 1, 1, 2, 1};
    int k = std::clamp(static_cast<int>(Pitch), 0, 6);
    long long f = F[k], e = E[k];
    // The program's own file name picks the rounding. At 10 characters per inch an X of 1430 gives
    // column 10 in the first form, which rounds to the nearest, and column 9 in the second, which
    // mostly cuts off.
    long long start = UpperCase(ChangeFileExt(ExtractFileName(ParamStr(0)), "")) == "VELMORA"
                          ? (X * f / e + 720) / 1440
                          : f * (X + f / (2 * e)) / e / 1440;
    if (start < 0) start = 0;
    long long chars = static_cast<long long>(Width) * f / e / 1440;
    size_t width = chars > 0 ? static_cast<size_t>(chars) : 0;
    // The line must reach the start column, since the replace at the end throws when its position
    // lies beyond the text.
    if (Line.size() < static_cast<size_t>(start)) Line.append(static_cast<size_t>(start) - Line.size(), ' ');
    std::string t = TrimBoth(Text);
    switch (Alignment) {
    // The padding blanks out the element's full width. A longer text is not cut and runs on over
    // the columns that follow.
    case taLeftJustify:
        if (t.size() < width) t += std::string(width - t.size(), ' ');
        break;
    case taRightJustify:
        if (t.size() < width) t = std::string(width - t.size(), ' ') + t;
        if (Pitch == cpi6) t = " " + t;
        break;
    case taCenter:
        if (t.size() < width) {
            // An odd blank goes to the right: 7 letters in a width of 10 get 1 before and 2 after.
            size_t pad = width - t.size();
            t = std::string(pad / 2, ' ') + t + std::string(pad - pad / 2, ' ');
        }
        break;
    default: break;
    }
    size_t at = static_cast<size_t>(start);
    // The text overwrites instead of being inserted, so columns already placed further right stay
    // where they are.
    if (Line.size() < at + t.size()) Line.resize(at + t.size(), ' ');
    Line.replace(at, t.size(), t);
}

// Applies the tests of PrintOn to a text line, but compares repeats with ValuesEqualPrefix,
// handles no prompts and lets a formatting failure go on to the caller. LastPrinted and FirstPrint
// are the same fields that PrintOn uses, so a value printed by one path counts as a repeat in the
// other.
void TFormula::AddTextModeLine(int X, std::string& Line, TPasFont Pitch) {
    TInforme* report = Report();
    if (report && report->FastPrint) Evaluate();
    if (!ElementConditionHolds(*this)) return;
    if (!ImpNuls) {
        std::string empty;
        bool hooked = report && report->FormulaTextHook && report->FormulaTextHook(*this, empty);
        if (!hooked && IsEmptyValue(Value)) return;
    }
    if (!ImpREpetits) {
        if (FirstPrint) {
            LastPrinted = Value;
            FirstPrint = false;
        } else if (ValuesEqualPrefix(Value, LastPrinted)) {
            return;
        } else {
            LastPrinted = Value;
        }
    }
    std::string text = FormatText();
    if (report && report->FormulaTextHook) report->FormulaTextHook(*this, text);
    PutTextModeColumn(X, Line, Pitch, alineacio_, text, TWidth());
}

// A label has no value, so there are no empty or repeat tests, and with numericMask false a text
// that is too wide is never turned into asterisks.
void TETiqueta::PrintOn(TCanvas* Canvas, int X, int Y, TRect& Area) {
    TNouCustomEdit::PrintOn(Canvas, X, Y, Area);
    if (!Canvas || !Canvas->Active() || !ElementConditionHolds(*this)) return;
    TInforme* report = Report();
    unsigned flags = AlignFlags(alineacio_) | dtNoPrefix | (multilinea_ ? dtWordBreak : dtSingleLine);
    if (!ClipTExt || (report && report->FuenteAlternativa)) flags |= dtNoClip;
    TFont font = ToPrintFont(Font);
    if (report && report->FuenteAlternativa) TextModeFont(*this, *report, font);
    DrawElementText(*this, *Canvas, X, Y, text_, font, flags, false, false, false);
}

void TETiqueta::AddTextModeLine(int X, std::string& Line, TPasFont Pitch) {
    if (!ElementConditionHolds(*this)) return;
    PutTextModeColumn(X, Line, Pitch, alineacio_, text_, TWidth());
}
