/*
 * Prints an expression's value as a barcode for each record of a listing. Evaluate must run before
 * PrintOn: it leaves the value in ValueText or a message in ErrorText. PrintOn passes the value
 * through BarcodeDataOf, which checks and completes it for the kind, and hands the result with the
 * settings of BarcodeSymbolOf to the barcode drawing, or draws an error mark. Apart from printing,
 * the EAN kinds keep a barcode font whose size Refit adjusts whenever the kind, the bounds or the
 * rotation change.
 */
#include "listing/EANCT.h"

#include <zint.h>

#include <QColor>
#include <QPainter>

#include "expr/Avaluador.h"
#include "expr/aliases.h"
#include "listing/CINFORME.h"
#include "listing/Runcanv.h"
#include "listing/TwipsCanvas.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Indexed by the TTipCodBar ordinal, as is kSamples below, so the entries of both must stay in the
// order of the enumeration.
const char* const kTipCodBarNames[] = {
    "tcbEAN13", "tcbEAN8", "tcb_bcCodeEAN128A", "tcb_bcCodeEAN128B", "tcb_bcCodeEAN128C", "tcb_tcbbcCode39",
    "tcb_bcCode39Extended", "tcb_bcCode93", "tcb_bcCode93Extended", "tcb_bcCode128A", "tcb_bcCode128B",
    "tcb_bcCode128C", "tcb_bcCode_2_5_interleaved", "tcb_bcCode_2_5_industrial", "tcb_bcCode_2_5_matrix",
    "tcb_bcCodeCodabar", "tcb_bcCodeUPC_A", "tcb_bcCodeUPC_E0", "tcb_bcCodeUPC_E1", "tcb_bcCodeUPC_Supp2",
    "tcb_bcCodeUPC_Supp5", "tcb_bcCodeMSI", "tcb_bcCodePostNet", "tcb_psPDF417"};

// The two EAN samples are written in the barcode font's own characters.
const char* const kSamples[] = {
    ")dA2CD3|QRSTRq", " 4012|STUU ", "1234567890123", "1234567890123", "1234567890123", "CODE39", "CODE39EX",
    "CODE93", "CODE93EX", "CODE128", "CODE128", "1234567", "1234567890", "1234567890", "1234567890", "ABCD",
    "12345678901", "02345673", "02345673", "12", "12345", "1234567890", "1234567890", "PDF417"};

// Empty text answers false, so callers need no separate test for it.
bool AllDigits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The letters A to D, in either case, are the start and stop characters of Codabar.
bool IsCodabarEnd(char c) { return (c >= 'A' && c <= 'D') || (c >= 'a' && c <= 'd'); }

// Restores the painter however the drawing ends.
struct PainterGuard {
    // Borrowed, not owned: the painter must outlive the guard.
    QPainter* p;
    explicit PainterGuard(QPainter* painter) : p(painter) { p->save(); }
    ~PainterGuard() { p->restore(); }
};

}  // namespace

const std::vector<std::string>& TipCodBarNames() {
    static const std::vector<std::string> names(std::begin(kTipCodBarNames), std::end(kTipCodBarNames));
    return names;
}

// Also serves BarcodeDataOf as the validity test for EAN values. Each digit becomes a character
// whose offset selects one of the font's bar patterns: 1234567890128 gives "b3D5FG|XYPQRx with the
// quote mark as its first character.
std::string EncodeEanText(TTipCodBar Kind, const std::string& Value) {
    const std::string v = Trim(Value);
    const size_t n = Kind == tcbEAN13 ? 13 : Kind == tcbEAN8 ? 8 : 0;
    if (n == 0 || v.size() != n || !AllDigits(v)) return {};
    int d[13];
    for (size_t i = 0; i < n; ++i) d[i] = v[i] - '0';
    int sum = 0;
    // Weights alternate 3 and 1 leftwards from the digit before the check digit, which suits both
    // lengths. For 123456789012 the sum is 92, so the check digit must be 8.
    for (size_t pos = 1; pos < n; ++pos) sum += d[pos - 1] * ((n - pos) % 2 == 1 ? 3 : 1);
    // The outer remainder turns 10 into 0 when the sum is a multiple of ten.
    if (d[n - 1] != (10 - sum % 10) % 10) return {};
    std::string out;
    if (Kind == tcbEAN13) {
        static const char* const parity[] = {"AAAAA", "ABABB", "ABBAB", "ABBBA", "BAABB",
                                             "BBAAB", "BBBAA", "BABAB", "BABBA", "BBABA"};
        out += char(33 + d[0]);
        out += char(96 + d[1]);
        // The first digit has no bars of its own in an EAN-13; it picks the parity row for digits
        // three to seven. A first digit of 1 picks ABABB, so 34567 is written 3D5FG.
        for (int i = 2; i <= 6; ++i) out += char((parity[d[0]][i - 2] == 'A' ? 48 : 64) + d[i]);
        out += '|';
        for (int i = 7; i <= 11; ++i) out += char(80 + d[i]);
        out += char(112 + d[12]);
    } else {
        out += ' ';
        for (int i = 0; i < 4; ++i) out += char(48 + d[i]);
        out += '|';
        for (int i = 4; i < 8; ++i) out += char(80 + d[i]);
        out += ' ';
    }
    return out;
}

std::string BarcodeSampleText(int Kind) {
    // Kind is a plain int, so both ends are tested before it indexes the table.
    if (Kind < 0 || Kind >= static_cast<int>(std::size(kSamples))) return {};
    return kSamples[Kind];
}

// Several kinds share one symbology, so what tells them apart, such as the UPC-E number system,
// has to be put into the data by BarcodeDataOf.
TBarcodeSymbol BarcodeSymbolOf(TTipCodBar Kind, TAnglesRotacionEtiqueta Rotation) {
    TBarcodeSymbol s;
    s.InputMode = DATA_MODE;   // the value's bytes as they stand (Windows-1252)
    s.ShowText = false;        // the linear packs printed bars only
    switch (Kind) {
    case tcbEAN13:
    case tcbEAN8:
        s.Symbology = BARCODE_EANX_CHK;   // the value carries its check digit
        s.ShowText = true;     // the barcode font carries the digits under the bars
        break;
    case tcb_bcCodeEAN128A:
    case tcb_bcCodeEAN128B:
    case tcb_bcCodeEAN128C:
        s.Symbology = BARCODE_GS1_128;
        // GS1 mode reads the application identifiers from square brackets, the form BarcodeDataOf
        // produces; the second flag turns off the library's check of their contents.
        s.InputMode = GS1_MODE | GS1NOCHECK_MODE;
        break;
    case tcb_tcbbcCode39: s.Symbology = BARCODE_CODE39; break;
    case tcb_bcCode39Extended: s.Symbology = BARCODE_EXCODE39; break;
    case tcb_bcCode93:
    case tcb_bcCode93Extended: s.Symbology = BARCODE_CODE93; break;
    case tcb_bcCode128B: s.Symbology = BARCODE_CODE128B; break;
    // Kinds A and C leave the choice of code sets to the library.
    case tcb_bcCode128A:
    case tcb_bcCode128C: s.Symbology = BARCODE_CODE128; break;
    case tcb_bcCode_2_5_interleaved: s.Symbology = BARCODE_C25INTER; break;
    case tcb_bcCode_2_5_industrial: s.Symbology = BARCODE_C25IND; break;
    case tcb_bcCode_2_5_matrix: s.Symbology = BARCODE_C25STANDARD; break;
    case tcb_bcCodeCodabar: s.Symbology = BARCODE_CODABAR; break;
    case tcb_bcCodeUPC_A: s.Symbology = BARCODE_UPCA; break;
    case tcb_bcCodeUPC_E0:
    case tcb_bcCodeUPC_E1: s.Symbology = BARCODE_UPCE; break;
    case tcb_bcCodeUPC_Supp2:
    case tcb_bcCodeUPC_Supp5: s.Symbology = BARCODE_EANX; break;   // two or five digits: the add-on alone
    case tcb_bcCodeMSI: s.Symbology = BARCODE_MSI_PLESSEY; break;
    case tcb_bcCodePostNet: s.Symbology = BARCODE_POSTNET; break;
    case tcb_psPDF417:
        s.Symbology = BARCODE_PDF417;
        s.Option2 = 14;        // data columns
        s.KeepAspect = true;
        break;
    }
    // Our rotations turn counter-clockwise, the library's clockwise.
    static const int degrees[] = {0, 270, 180, 90};
    // A rotation outside the enumeration counts as upright, which keeps the index within the
    // table. A quarter turn re90 becomes 270.
    s.Rotation = degrees[Rotation >= re0 && Rotation <= re270 ? Rotation : 0];
    return s;
}

// There are three outcomes: data to draw, empty with an empty Error for a blank value, and empty
// with a message for a value that is refused. PrintOn relies on the difference to print nothing or
// an error mark.
std::string BarcodeDataOf(TTipCodBar Kind, const std::string& Value, std::string& Error) {
    Error.clear();
    std::string v = Trim(Value);
    if (v.empty()) return {};
    switch (Kind) {
    case tcbEAN13:
    case tcbEAN8:
        // The font text is used here only as a test; the library gets the plain digits.
        if (EncodeEanText(Kind, v).empty()) {
            Error = std::string("Invalid ") + (Kind == tcbEAN13 ? "EAN-13" : "EAN-8") +
                    " code (length, digits or check digit): " + v;
            return {};
        }
        return v;
    case tcb_bcCodeEAN128A:
    case tcb_bcCodeEAN128B:
    case tcb_bcCodeEAN128C:
        // The code starts with FNC1: application identifiers in brackets or
        // parentheses, or digits whose first two stand for the identifier.
        if (v[0] == '(') {
            // (01)123 becomes [01]123.
            for (char& c : v) c = c == '(' ? '[' : c == ')' ? ']' : c;
            return v;
        }
        if (v[0] == '[') return v;
        // 01123 becomes [01]123. Two digits alone are refused, as no data would follow the
        // identifier.
        if (v.size() > 2 && AllDigits(v.substr(0, 2))) return "[" + v.substr(0, 2) + "]" + v.substr(2);
        Error = "An EAN-128 code starts with its application identifier: " + v;
        return {};
    case tcb_bcCodeUPC_E0:
    case tcb_bcCodeUPC_E1:
        // Six digits take the kind's number system in front.
        if (v.size() == 6 && AllDigits(v)) return (Kind == tcb_bcCodeUPC_E1 ? "1" : "0") + v;
        return v;
    case tcb_bcCodeUPC_Supp2:
    case tcb_bcCodeUPC_Supp5: {
        const size_t n = Kind == tcb_bcCodeUPC_Supp2 ? 2 : 5;
        if (v.size() != n || !AllDigits(v)) {
            Error = "A UPC supplement holds exactly " + std::to_string(n) + " digits: " + v;
            return {};
        }
        return v;
    }
    case tcb_bcCodeCodabar:
        // Unless both ends are already start or stop letters, a pair of A is put around the whole
        // value: 1234 becomes A1234A.
        if (v.size() < 2 || !IsCodabarEnd(v.front()) || !IsCodabarEnd(v.back())) return "A" + v + "A";
        return v;
    default: return v;
    }
}

std::function<int(const TListingFont&, const std::string&)> ListingTextWidth;

// Expects a width that does not shrink as the size grows. With a width of 10 x size + 4 and a
// Length of 100, size 10 is the first too wide (104), so the answer is 9. Size 1 is the floor even
// when it does not fit.
int FitBarcodeFontSize(int Length, const std::function<int(int Size)>& TextWidth) {
    int size = 1;
    if (TextWidth(size) < Length) {
        while (size < 1000 && TextWidth(size) <= Length) ++size;
        --size;
    } else {
        while (size > 1 && TextWidth(size) > Length) --size;
    }
    return std::max(size, 1);
}

// ---------------------------------------------------------------------------
// TCodiBarresEAN

TCodiBarresEAN::TCodiBarresEAN(TComponent* AOwner) : TNouCustomControl(AOwner) {
    Transparent = false;
    // SetBounds leaves out the font fit while this is set.
    placing_ = true;
    TListingControl::SetBounds(0, 0, 100, 40);
    placing_ = false;
    StoreTwips(0, 0, ScreenToTwips({100, 0}).X, ScreenToTwips({0, 40}).Y);
    // A new barcode of a listing over the article table codes the article.
    if (auto* report = dynamic_cast<TInforme*>(AOwner)) {
        // Without an evaluator, an alias list or a WBART alias the expression stays empty, and
        // Evaluate then leaves the value empty.
        TAval3* ev = report->Evaluator();
        if (report->Aliases() && ev && ev->LlistaAliases)
            for (int i = 0; i < ev->LlistaAliases->Count(); ++i)
                if (ev->LlistaAliases->GetItem(i).Name == "WBART") {
                    Expresion = "WBART.A_CODIGO";
                    break;
                }
    }
}

void TCodiBarresEAN::SetTipCodBar(TTipCodBar Value) {
    if (Value == tipCodBar_) return;
    tipCodBar_ = Value;
    Refit();
}

// The font is fitted on the element's own length, without the pixel there
// and back that would round its twips away.
void TCodiBarresEAN::Refit() {
    // The other kinds do not use the barcode font's size, so theirs is left alone.
    if (IsLoading() || (tipCodBar_ != tcbEAN13 && tipCodBar_ != tcbEAN8)) return;
    const bool quarter = rotacion_ == re90 || rotacion_ == re270;
    // On a quarter turn the bars run along the height, which is negative in twips. Multiplying
    // before dividing keeps the precision: 1500 twips give 100 pixels.
    FitBarcodeFont((quarter ? std::abs(THeight()) : TWidth()) * 96 / 1440);
}

void TCodiBarresEAN::FitBarcodeFont(int LengthPixels) {
    // Without a screen to measure on, the font keeps its size.
    if (!ListingTextWidth) return;
    const std::string sample = SampleText();
    // The search changes the size of this copy; BarcodeFont gets only the final size.
    TListingFont font = BarcodeFont;
    // The text is measured with 4 border heights of the system added.
    int size = FitBarcodeFontSize(LengthPixels, [&](int Size) {
        font.SetSize(Size);
        return ListingTextWidth(font, sample) + 4;
    });
    BarcodeFont.SetSize(size);
}

// Fitted on the size just set.
void TCodiBarresEAN::SetTwipsBounds(int ATLeft, int ATTop, int ATWidth, int ATHeight) {
    TNouCustomControl::SetTwipsBounds(ATLeft, ATTop, ATWidth, ATHeight);
    Refit();
}

void TCodiBarresEAN::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    TNouCustomControl::SetBounds(ALeft, ATop, AWidth, AHeight);
    // SetTwipsBounds fits by itself after its base call, so nothing is lost by skipping the fit
    // here.
    if (!placing_) Refit();
}

void TCodiBarresEAN::SetRotacionEAN(TAnglesRotacionEtiqueta Value) {
    const bool wasQuarter = rotacion_ == re90 || rotacion_ == re270;
    const bool willQuarter = Value == re90 || Value == re270;
    // Set before the bounds change, because SetTwipsBounds calls Refit, which reads the rotation
    // to choose the side to measure.
    rotacion_ = Value;
    // The signs change with the swap, since widths are positive and heights negative: 1500 by -600
    // becomes 600 by -1500. A half turn keeps the box.
    if (wasQuarter != willQuarter && !IsLoading()) SetTwipsBounds(TLeft(), TTop(), -THeight(), -TWidth());
    if (!IsLoading()) Refit();
}

void TCodiBarresEAN::Evaluate() {
    // Cleared before any return, so a record without a value cannot print the previous record's
    // code or error.
    ValueText.clear();
    ErrorText.clear();
    if (Trim(Expresion).empty() || !avaluador_) return;
    try {
        Variant v;
        // A TAval3 takes the expression as an argument; other evaluators get it through Formula
        // and leave the answer in Resultat.
        if (auto* aval = dynamic_cast<TAval3*>(avaluador_)) {
            v = aval->EvaluateText(Expresion);
        } else {
            avaluador_->Formula = Expresion;
            avaluador_->Evaluate();
            v = avaluador_->Resultat;
        }
        ValueText = VarToStr(v);
    } catch (const std::exception& e) {
        // The run goes on; the element shows what went wrong in its place.
        ValueText.clear();
        ErrorText = e.what();
    }
}

void TCodiBarresEAN::PrintOn(TCanvas* Canvas, int X, int Y, TRect&) {
    if (!Canvas || !Canvas->Active()) return;
    Variant condition = EvaluateCondition();
    // Only a Boolean true prints; a condition that gives another type hides the element.
    if (condition.VarType() != varBoolean || !condition.AsBoolean()) return;
    QPainter* p = Canvas->Painter();
    PainterGuard guard(p);
    const TRect r = TwipsRectToDevice(X, Y, TWidth(), THeight(), CanvasPixelsPerInchX(*Canvas),
                                      CanvasPixelsPerInchY(*Canvas));
    std::string error;
    const std::string data = BarcodeDataOf(tipCodBar_, ValueText, error);
    // An error left by Evaluate comes with an empty value, so it must be tested too or its mark
    // would never be drawn.
    if (data.empty() && error.empty() && ErrorText.empty()) return;   // nothing to code
    p->fillRect(QRect(r.Left, r.Top, r.Width(), r.Height()),
                tipCodBar_ == tcb_psPDF417 ? QColor(Qt::white) : ToQColor(static_cast<TColor>(Color)));
    if (!data.empty()) {
        try {
            error = DrawBarcodeSymbol(*p, r.Left, r.Top, r.Width(), r.Height(), BarcodeSymbolOf(tipCodBar_, rotacion_),
                                      data);
        } catch (const std::exception& e) {
            error = std::string("The barcode library failed: ") + e.what();
        }
        // Also clears ErrorText when the drawing succeeded.
        ErrorText = error;
    } else if (!error.empty()) {
        ErrorText = error;
    }
    if (!ErrorText.empty()) DrawBarcodeErrorMark(*p, r.Left, r.Top, r.Width(), r.Height(), ErrorText);
}

const TClassInfo* TCodiBarresEAN::Class() {
    static const TClassInfo* info = [] {
        TClassInfo& c = DescribeClass<TCodiBarresEAN>("TCodiBarresEAN", TNouCustomControl::Class(),
                                                      [](TPersistent* o) -> TPersistent* {
                                                          return new TCodiBarresEAN(dynamic_cast<TComponent*>(o));
                                                      });
        // Registers the properties once. Kind and rotation go through their setters, so setting
        // them also refits the font or swaps the box under the setters' own loading rules.
        if (c.Props.empty()) {
            c.AddString("Expresion").Member(&TCodiBarresEAN::Expresion);
            c.AddEnum("TipCodBar", TipCodBarNames(), tcbEAN13)
                .Access(&TCodiBarresEAN::TipCodBarOrd, &TCodiBarresEAN::SetTipCodBarOrd);
            c.AddEnum("RotacionEAN", {"re0", "re90", "re180", "re270"}, 0)
                .Access(&TCodiBarresEAN::RotacionOrd, &TCodiBarresEAN::SetRotacionOrd);
        }
        return &c;
    }();
    return info;
}
