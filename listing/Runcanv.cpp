// listing/Runcanv.cpp
#include "listing/Runcanv.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "listing/CINFORME.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace {

int screenPpi = 96;

// The graphics system's mapping: nearest pixel, halves away from zero.
int MapRound(int64_t num, int64_t den) {
    int64_t q = (std::llabs(num) * 2 + den) / (2 * den);
    return static_cast<int>(num < 0 ? -q : q);
}

// Rounds m to Decimals places, halves away from zero, after cutting the
// binary noise below 1e-9.
std::string MillimetresText(int Twips, int Decimals) {
    double m = Twips * 2.54 / 1440 * 10;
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
    if (Centimetres > 52) throw Exception("Conversión demasiado grande");
    return static_cast<int>(std::lround(Centimetres * 1440 / 2.54));
}

int MillimetresToTwips(double Millimetres) {
    if (Millimetres > 520) throw Exception("Conversión demasiado grande");
    return static_cast<int>(std::lround(Millimetres * 1440 / 25.4));
}

std::string TwipsToMillimetresText(int Twips) { return MillimetresText(Twips, 0); }
std::string TwipsToMillimetresEditText(int Twips, int Decimals) { return MillimetresText(Twips, Decimals); }

TListingPoint TwipsToScreen(TListingPoint Twips) {
    TListingPoint p;
    p.X = MapRound(int64_t(Twips.X) * screenPpi, kTwipsPerInch);
    int64_t a = (int64_t(Twips.Y) * 254 - 7200) / 14400;   // truncates toward zero
    p.Y = static_cast<int>(-4 * a);
    return p;
}

TListingPoint ScreenToTwips(TListingPoint Pixels) {
    TListingPoint p;
    p.X = MapRound(int64_t(Pixels.X) * kTwipsPerInch, screenPpi);
    int64_t m = (int64_t(Pixels.Y) + 2) / 4;
    p.Y = static_cast<int>(-((m * 14400 + 127) / 254));
    return p;
}

TListingPoint TwipsToDevice(TListingPoint Twips) {
    return TListingPoint{MapRound(int64_t(Twips.X) * screenPpi, kTwipsPerInch),
                         MapRound(-int64_t(Twips.Y) * screenPpi, kTwipsPerInch)};
}

int MaxDesignPixels() { return TwipsToScreen(TListingPoint{kMaxDesignTwips, 0}).X; }

TListingPoint DesignerTwipsToScreen(const TListingControl* Control, TListingPoint Twips) {
    if (IsEmbeddedDesign()) ListingNotBuilt("Placing controls in the embedded listing designer");
    return TwipsToScreen(Twips);
}

TRect IntersectRects(const TRect& A, const TRect& B) {
    return TRect{std::max(A.Left, B.Left), std::max(A.Top, B.Top), std::min(A.Right, B.Right),
                 std::min(A.Bottom, B.Bottom)};
}

int SnapTwipsToMillimetre(int Twips) {
    int v = (Twips * 254 + 720) / 1440;
    v = (v + 5) / 10;
    return (v * 14400 + 127) / 254;
}
