/*
 * Turns twips into device pixels through one rounding helper, so rectangles and single lengths
 * round alike.
 */
#include "listing/TwipsCanvas.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>

namespace {

// The product is taken in 64 bits, and a negative one rounds on its magnitude: at 72 dpi 10 twips
// give 1, -10 give -1.
int MulDivRound(int value, int num, int den) {
    long long p = static_cast<long long>(value) * num;
    long long q = p >= 0 ? (p + den / 2) / den : -((-p + den / 2) / den);
    return static_cast<int>(q);
}

}  // namespace

int CanvasPixelsPerInchX(TCanvas& Canvas) {
    QPainter* p = Canvas.Painter();
    return p && p->device() ? p->device()->logicalDpiX() : 96;
}

int CanvasPixelsPerInchY(TCanvas& Canvas) {
    QPainter* p = Canvas.Painter();
    return p && p->device() ? p->device()->logicalDpiY() : 96;
}

TRect TwipsRectToDevice(int X, int Y, int Width, int Height, int DpiX, int DpiY) {
    int l = MulDivRound(X, DpiX, 1440), r = MulDivRound(X + Width, DpiX, 1440);
    // The negated dpi turns the upward axis over: at 96 dpi Y 1440 with Height -720 gives -96 and
    // -48.
    int t = MulDivRound(Y, -DpiY, 1440), b = MulDivRound(Y + Height, -DpiY, 1440);
    return TRect{std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
}

int TwipsToDevicePixels(int Twips, int Dpi) {
    int v = MulDivRound(Twips, Dpi, 1440);
    return Twips > 0 ? std::max(1, v) : v;
}
