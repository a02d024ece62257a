// controls/ZQ7CALE4.cpp
#include "controls/ZQ7CALE4.h"

#include <QImage>
#include <QPainter>

#include "platform/ui/QtText.h"

// Works on a converted copy of the image, so Bitmap keeps its own pixels; with no painter or an
// empty bitmap nothing is drawn.
void DrawTransparentBitmap(TCanvas& Canvas, const TBitmap& Bitmap, const TRect& Rect, int Stretch,
                           TColor TransparentColor) {
    QPainter* p = Canvas.Painter();
    if (!p || Bitmap.Empty()) return;
    // The mask: every pixel of the transparent colour becomes see-through.
    QImage picture = Bitmap.Image().convertToFormat(QImage::Format_ARGB32);
    // The mask drops the alpha byte here and in the loop, so a pixel matches on red, green and
    // blue alone, whatever its alpha.
    const QRgb key = ToQColor(TransparentColor).rgb() & 0xFFFFFF;
    for (int y = 0; y < picture.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            if ((line[x] & 0xFFFFFF) == key) line[x] = 0;
    }
    p->save();
    // Smoothing while stretching would blend cleared pixels with their neighbours and leave
    // half-transparent fringes around the shape.
    p->setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (Stretch == 1)
        p->drawImage(QRect(Rect.Left, Rect.Top, Rect.Width(), Rect.Height()), picture);
    else
        p->drawImage(Rect.Left, Rect.Top, picture);
    p->restore();
}

void DrawDisabledText(TCanvas& Canvas, const std::string& Text, int Length, unsigned Format, const TRect& Rect) {
    QPainter* p = Canvas.Painter();
    if (!p) return;
    // For "Save", Length 2 gives "Sa", while -1 or 9 gives the whole text.
    const std::string shown = Length < 0 || static_cast<size_t>(Length) >= Text.size() ? Text : Text.substr(0, Length);
    // Centre wins over right, and left is the fallback: Format 0x25 centres both ways without
    // wrapping.
    int flags = (Format & dtCenter) ? Qt::AlignHCenter : (Format & dtRight) ? Qt::AlignRight : Qt::AlignLeft;
    flags |= (Format & dtVCenter) ? Qt::AlignVCenter : (Format & dtBottom) ? Qt::AlignBottom : Qt::AlignTop;
    if (!(Format & dtSingleLine)) flags |= Qt::TextWordWrap;
    // Keeps the font, pen and background mode set below from reaching later drawing on this
    // painter.
    p->save();
    p->setFont(ToQFont(Canvas.Font));
    p->setPen(ToQColor(clSilver));
    p->setBackgroundMode(Qt::TransparentMode);
    p->drawText(QRect(Rect.Left, Rect.Top, Rect.Width(), Rect.Height()), flags, ToQString(shown));
    p->restore();
}
