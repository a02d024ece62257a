// listing/Runcanv.cpp
#include "listing/Runcanv.h"

#include <algorithm>
#include <climits>
#include <map>
#include <cmath>
#include <cstdint>

#include "listing/CINFORME.h"
#include "listing/ListingDesign.h"
#include "listing/PLANAD.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "core/Stdutils.h"

namespace {

// Stays above zero, since the setter turns 0 or less into 96; ScreenToTwips divides by it.
int screenPpi = 96;

// The graphics system's mapping: nearest pixel, halves away from zero.
int MapRound(int64_t num, int64_t den) {
    // Doubling both sides keeps the half in whole numbers: -3 over 2 gives (6 + 2) / 4 = 2, hence
    // -2. den must be positive.
    int64_t q = (std::llabs(num) * 2 + den) / (2 * den);
    return static_cast<int>(num < 0 ? -q : q);
}

// Rounds m to Decimals places, halves away from zero, after cutting the
// binary noise below 1e-9.
std::string MillimetresText(int Twips, int Decimals) {
    double m = Twips * 2.54 / 1440 * 10;
    // Without this step a value that should be an exact half could sit a hair below it and round
    // down.
    m = std::floor(m * 1e9 + 0.5) / 1e9;
    double scale = std::pow(10.0, Decimals);
    double r = std::floor(std::fabs(m) * scale + 0.5) / scale;
    if (m < 0) r = -r;
    if (r == 0) r = 0;   // no "-0"
    return FloatToStr(r);
}

}  // namespace

int ScreenPixelsPerInch() { return screenPpi; }
void SetScreenPixelsPerInch(int Ppi) { screenPpi = Ppi > 0 ? Ppi : 96; }

double TwipsToCentimetres(int Twips) { return Twips * 2.54 / 1440; }
double TwipsToMillimetres(int Twips) { return Twips * 2.54 / 1440 * 10; }

int CentimetresToTwips(double Centimetres) {
    // Only the upper end is checked: 52 itself passes and gives 29480 twips, and negative lengths
    // are converted too.
    if (Centimetres > 52) throw Exception("Conversi\xF3n demasiado grande");
    return static_cast<int>(std::lround(Centimetres * 1440 / 2.54));
}

int MillimetresToTwips(double Millimetres) {
    if (Millimetres > 520) throw Exception("Conversi\xF3n demasiado grande");
    return static_cast<int>(std::lround(Millimetres * 1440 / 25.4));
}

std::string TwipsToMillimetresText(int Twips) { return MillimetresText(Twips, 0); }
std::string TwipsToMillimetresEditText(int Twips, int Decimals) { return MillimetresText(Twips, Decimals); }

// The axes follow different rules. X is scaled by the screen resolution; Y is rounded to whole
// millimetres and drawn at 4 pixels each, whatever the resolution. Twips run negative down the
// page and pixels positive, so Y = -1440 (25.4 mm) gives a = -25 and 100 pixels.
TListingPoint TwipsToScreen(TListingPoint Twips) {
    TListingPoint p;
    p.X = MapRound(int64_t(Twips.X) * screenPpi, kTwipsPerInch);
    // Taking off half a millimetre before the truncation rounds to the nearest one for Y of zero
    // or below, the downward side.
    int64_t a = (int64_t(Twips.Y) * 254 - 7200) / 14400;   // truncates toward zero
    p.Y = static_cast<int>(-4 * a);
    return p;
}

// Y comes back on the millimetre grid, not at its former twips: 100 pixels are 25 mm, hence -1417,
// even if they came from -1440. Mapping -1417 again gives 100, so repeated conversions do not
// drift.
TListingPoint ScreenToTwips(TListingPoint Pixels) {
    TListingPoint p;
    p.X = MapRound(int64_t(Pixels.X) * kTwipsPerInch, screenPpi);
    int64_t m = (int64_t(Pixels.Y) + 2) / 4;
    p.Y = static_cast<int>(-((m * 14400 + 127) / 254));
    return p;
}

// Unlike TwipsToScreen, both axes use the resolution and Y has no millimetre grid: -1440 gives 96
// pixels at 96 dots an inch, not 100.
TListingPoint TwipsToDevice(TListingPoint Twips) {
    return TListingPoint{MapRound(int64_t(Twips.X) * screenPpi, kTwipsPerInch),
                         MapRound(-int64_t(Twips.Y) * screenPpi, kTwipsPerInch)};
}

int MaxDesignPixels() { return TwipsToScreen(TListingPoint{kMaxDesignTwips, 0}).X; }

TListingPoint DesignerTwipsToScreen(const TListingControl* Control, TListingPoint Twips) {
    // A null control, or one whose owner is no report, gets the plain mapping.
    const TInforme* report = IsEmbeddedDesign() && Control ? dynamic_cast<const TInforme*>(Control->Owner()) : nullptr;
    if (!report || !ListingReportInDesigner || !ListingReportInDesigner(report)) return TwipsToScreen(Twips);
    // The embedded designer shows the paper: the left margin is part of the page.
    if (!ListingEmbeddedDesignerShift)
        ListingNotBuilt("Placing controls in the embedded listing designer (no window offsets installed)");
    // The margin is in twips and is added before the mapping; the shift is in pixels and comes off
    // after it. DesignerScreenToTwips undoes the two in reverse order, and both must change
    // together.
    TListingPoint p = TwipsToScreen({Twips.X + report->MarIz, Twips.Y});
    p.X -= ListingEmbeddedDesignerShift(*report);
    return p;
}

TListingPoint DesignerScreenToTwips(const TListingControl* Control, TListingPoint Pixels) {
    const TInforme* report = IsEmbeddedDesign() && Control ? dynamic_cast<const TInforme*>(Control->Owner()) : nullptr;
    if (!report || !ListingReportInDesigner || !ListingReportInDesigner(report)) return ScreenToTwips(Pixels);
    if (!ListingEmbeddedDesignerShift)
        ListingNotBuilt("Placing controls in the embedded listing designer (no window offsets installed)");
    TListingPoint t = ScreenToTwips({Pixels.X + ListingEmbeddedDesignerShift(*report), Pixels.Y});
    t.X -= report->MarIz;
    return t;
}

// Rectangles that do not meet give an inverted result, not an empty one at zero: 0 to 10 with 20
// to 30 yields Left 20 and Right 10, so callers must compare the sides.
TRect IntersectRects(const TRect& A, const TRect& B) {
    return TRect{std::max(A.Left, B.Left), std::max(A.Top, B.Top), std::min(A.Right, B.Right),
                 std::min(A.Bottom, B.Bottom)};
}

int SnapTwipsToMillimetre(int Twips) {
    // First tenths of a millimetre, then whole ones, then back to twips: 1000 gives 176, then 18,
    // then 1020. The added halves round to the nearest for zero and positive lengths.
    int v = (Twips * 254 + 720) / 1440;
    v = (v + 5) / 10;
    return (v * 14400 + 127) / 254;
}

int SectionTopInDesigner(const TPlanaDisseny* Section) {
    TInforme* report = Section ? dynamic_cast<TInforme*>(Section->Parent()) : nullptr;
    if (!report || !ListingReportInDesigner || !ListingReportInDesigner(report)) return 0;
    // Positions go negative downwards: with a top margin of 500 and a visible first section of
    // height -700, the second starts at -1200.
    int top = -report->MarSu;
    for (int i = 0; i < report->SectionCount(); ++i) {
        const TPlanaDisseny* s = report->Section(i);
        // Tested before visibility, so a hidden section has a position too, though it takes no
        // room from those after it.
        if (s == Section) return top;
        if (s && s->Visible) top += s->THeight();   // heights are negative
    }
    return 0;   // not one of the report's sections
}

TCuadre::TCuadre(TComponent* AOwner, TListingControl* AParent) : TComponent(AOwner), parent_(AParent) {
    // The index fixes the side for SetRect and SetSides: 0 top, 1 right, 2 bottom, 3 left.
    for (auto*& line : lines_) {
        line = new TControlColor(this);
        line->Color = 0;   // black
        line->SetBounds(0, 0, 1, 1);
        line->SetParent(parent_);
    }
    handle_ = new TControlColor(this);
    handle_->Color = 0;
    handle_->SetBounds(0, 0, 3, 3);
    handle_->Visible = false;
}

void TCuadre::SetRect(int ALeft, int ATop, int AWidth, int AHeight, int HandleX, int HandleY) {
    // An unchanged rectangle ends here, so the markers are not told and nothing scrolls.
    if (ALeft == left_ && ATop == top_ && AWidth == width_ && AHeight == height_) return;
    if (EmbeddedWindow && !PositionMarkers)
        ListingNotBuilt("The position markers of the embedded listing designer (no window installed)");
    left_ = ALeft, top_ = ATop, width_ = AWidth, height_ = AHeight;
    lines_[0]->SetBounds(ALeft, ATop, AWidth, 1);
    // The far lines lie on the last pixel inside the frame: left 10 and width 50 put this one at
    // 59.
    lines_[1]->SetBounds(ALeft + AWidth - 1, ATop, 1, AHeight);
    lines_[2]->SetBounds(ALeft, ATop + AHeight - 1, AWidth, 1);
    lines_[3]->SetBounds(ALeft, ATop, 1, AHeight);
    handleX_ = HandleX, handleY_ = HandleY;
    handle_->SetBounds(HandleX, HandleY, handle_->Width(), handle_->Height());
    if (HandleX >= 1) {
        handle_->SetParent(parent_);
        handle_->Visible = true;
    }
    if (EmbeddedWindow) PositionMarkers(true, Rect());
    // A negative PageBottom means no limit. With 1000, a frame ending at 910 is past 900 and is
    // not scrolled to.
    const bool nearPageBottom = PageBottom >= 0 && ATop + AHeight > PageBottom - 100;
    if (ScrollIntoView && !nearPageBottom) ScrollIntoView(Rect());
}

TCuadre::~TCuadre() {
    if (!EmbeddedWindow || !PositionMarkers) return;
    // An exception leaving a destructor would normally end the program.
    try {
        PositionMarkers(false, Rect());
    } catch (...) {
        // the window going away takes its markers with it
    }
}

// Goes through SetRect, so markers and scrolling follow the move, and the same top does nothing.
void TCuadre::MoveTo(int ATop) { SetRect(left_, ATop, width_, height_, handleX_, handleY_); }

void TCuadre::SetSides(int Flags) {
    // With several controls selected the frame shows all four sides, and sides_ keeps 15 instead
    // of the flags asked for.
    if (SelectedCount && SelectedCount() > 1) Flags = 15;
    sides_ = Flags;
    // The bits do not follow the line order: 1 top, 2 bottom, 4 left, 8 right, so 5 shows top and
    // left.
    lines_[0]->Visible = (Flags & 1) != 0;
    lines_[2]->Visible = (Flags & 2) != 0;
    lines_[3]->Visible = (Flags & 4) != 0;
    lines_[1]->Visible = (Flags & 8) != 0;
}

// ---------------------------------------------------------------------------
// Texts

std::string ListingOwnText(int Number) {
    // Windows-1252, as the language files give them.
    static const std::map<int, std::string> texts = {
        {40002, "Atenci\xF3n"},
        {40442, "No se pueden a\xF1" "adir m\xE1s de 40 grupos"},
        {40445, "La expresi\xF3n no es correcta."},
        {40533, "El tama\xF1o de la secci\xF3n debe estar entre 0 y 573,3 mm."},
        {40534, "La secci\xF3n sobrepasa el \xE1rea de dise\xF1o. \xBF" "Continuar?"},
        {40535, "La secci\xF3n es menor que sus elementos. \xBF" "Continuar?"},
        {45000, "Valor incorrecto."},
        {45001, "La anchura m\xEDnima no puede ser inferior a 4."},
        {45002, "La anchura del control no puede ser inferior a 1."},
        {45003, "La altura del control no puede ser inferior a 1."},
        {45032, "La posici\xF3n vertical debe estar entre %s y %s mm."},
    };
    // Some literals above are split after an escape because the next letter is a hex digit: "\xF1"
    // joined to "adir" would be read as one longer escape.
    auto it = texts.find(Number);
    return it == texts.end() ? std::string() : it->second;
}

std::string ListingText(const TFitxerDLL* Library, int Number) {
    // An empty library text counts as missing and falls back to the built-in one; a number unknown
    // to both gives "".
    if (Library) {
        std::string text = DllText(Library, static_cast<uint16_t>(Number));
        if (!text.empty()) return text;
    }
    return ListingOwnText(Number);
}
