/*
 * Turns the program's own colours, fonts, rectangles and bitmaps into Qt calls. A canvas owns a
 * QPainter between Begin and End, and nothing is drawn while it has none. Font, Brush and Pen are
 * plain public fields, converted when a drawing call needs them, so a change takes effect at the
 * next call without any notification. Bitmaps own their QImage, copy its contents on assignment
 * and throw when a file cannot be loaded or saved.
 */
#include "platform/ui/Graphics.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPalette>
#include <QImage>
#include <QPainter>
#include <QPolygon>

#include "platform/rtl/Exceptions.h"
#include "platform/ui/QtText.h"

namespace {

// The classic Windows scheme: controls look the same on every desktop.
TColor SystemColour(unsigned index) {
    switch (index) {
    case 0: return 0xC8D0D4;     // scroll bar
    case 1: return 0x808000;     // desktop
    case 5: return 0xFFFFFF;     // window
    case 6: return 0x000000;     // window frame
    case 8: return 0x000000;     // window text
    case 12: {                   // the workspace behind documents: the desktop's own
        // The palette belongs to a GUI application; without one the fixed grey below is returned.
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            const QColor c = QGuiApplication::palette().color(QPalette::Dark);
            return static_cast<TColor>(c.red() | (c.green() << 8) | (c.blue() << 16));
        }
        return 0xABABAB;
    }
    case 13: return 0x6A240A;    // highlight
    case 14: return 0xFFFFFF;    // highlight text
    case 15: return 0xF0F0F0;    // button face
    case 16: return 0xA0A0A0;    // button shadow
    case 17: return 0x808080;    // grey text
    case 18: return 0x000000;    // button text
    case 20: return 0xFFFFFF;    // button highlight
    default: return 0x000000;
    }
}

}  // namespace

TColor ColorToRGB(TColor color) {
    // The top bit marks a system colour and the low byte is its index: 0x8000000F becomes index
    // 15, 0xF0F0F0. In a plain colour the top byte is dropped.
    if (color & 0x80000000u) return SystemColour(color & 0xFF);
    return color & 0xFFFFFF;
}

QColor ToQColor(TColor color) {
    TColor c = ColorToRGB(color);
    // Red sits in the lowest byte, the reverse of Qt's order: 0x6A240A gives red 10, green 36,
    // blue 106.
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

TRect InflateRect(TRect r, int dx, int dy) {
    return TRect{r.Left - dx, r.Top - dy, r.Right + dx, r.Bottom + dy};
}

QFont ToQFont(const TFont& font) {
    QFont f(ToQString(font.Name));
    f.setPointSize(font.Size > 0 ? font.Size : 9);
    f.setBold(font.Style & fsBold);
    f.setItalic(font.Style & fsItalic);
    f.setUnderline(font.Style & fsUnderline);
    f.setStrikeOut(font.Style & fsStrikeOut);
    return f;
}

TCanvas::TCanvas() = default;
TCanvas::TCanvas(QPaintDevice* device) { Begin(device); }
TCanvas::~TCanvas() { End(); }

void TCanvas::Begin(QPaintDevice* device) {
    // Ends a painter still at work first, so that the old device is released before the new one is
    // opened.
    End();
    painter_ = std::make_unique<QPainter>(device);
}

void TCanvas::End() {
    if (painter_) painter_->end();
    painter_.reset();
}

bool TCanvas::Active() const { return painter_ && painter_->isActive(); }

void TCanvas::applyFont() const {
    painter_->setFont(ToQFont(Font));
    // Qt draws text in the pen's colour, so this replaces the painter's pen. LineTo and Polygon
    // set theirs again before drawing.
    painter_->setPen(ToQColor(Font.Color));
}

void TCanvas::FillRect(const TRect& r) {
    if (!painter_) return;
    painter_->fillRect(QRect(r.Left, r.Top, r.Width(), r.Height()), ToQColor(Brush.Color));
}

void TCanvas::FrameRect(const TRect& r) {
    if (!painter_ || r.Width() <= 0 || r.Height() <= 0) return;
    QColor c = ToQColor(Brush.Color);
    painter_->fillRect(QRect(r.Left, r.Top, r.Width(), 1), c);
    // Right and Bottom lie just outside the rectangle: with Top 0 and Bottom 10 the frame fills
    // rows 0 and 9.
    painter_->fillRect(QRect(r.Left, r.Bottom - 1, r.Width(), 1), c);
    painter_->fillRect(QRect(r.Left, r.Top, 1, r.Height()), c);
    painter_->fillRect(QRect(r.Right - 1, r.Top, 1, r.Height()), c);
}

void TCanvas::Rectangle(const TRect& r) {
    if (!painter_) return;
    FillRect(r);
    // FrameRect paints in the brush colour, so the brush borrows the pen's colour for the frame
    // and is put back afterwards. The frame stays one pixel wide whatever Pen.Width says.
    TBrush keep = Brush;
    Brush.Color = Pen.Color;
    FrameRect(r);
    Brush = keep;
}

void TCanvas::MoveTo(int x, int y) { penX_ = x; penY_ = y; }

void TCanvas::LineTo(int x, int y) {
    if (painter_) {
        painter_->setPen(QPen(ToQColor(Pen.Color), Pen.Width));
        painter_->drawLine(penX_, penY_, x, y);
    }
    // The position moves on even without a painter, so the next line starts here.
    penX_ = x;
    penY_ = y;
}

void TCanvas::TextOut(int x, int y, const std::string& text) {
    if (!painter_) return;
    applyFont();
    QFontMetrics fm(painter_->font());
    // Qt places text by its base line; adding the ascent makes y the top of the text.
    painter_->drawText(x, y + fm.ascent(), ToQString(text));
}

void TCanvas::TextRect(const TRect& r, int x, int y, const std::string& text) {
    if (!painter_) return;
    // Saving and restoring confines the clip to this one text, and also undoes the font and pen
    // that TextOut sets.
    painter_->save();
    painter_->setClipRect(QRect(r.Left, r.Top, r.Width(), r.Height()));
    TextOut(x, y, text);
    painter_->restore();
}

// Measured on the device drawn on: a printer has many more dots per inch
// than the screen.
int TCanvas::TextWidth(const std::string& text) const {
    if (painter_ && painter_->device())
        return QFontMetrics(ToQFont(Font), painter_->device()).horizontalAdvance(ToQString(text));
    return QFontMetrics(ToQFont(Font)).horizontalAdvance(ToQString(text));
}

int TCanvas::TextHeight(const std::string&) const {
    if (painter_ && painter_->device()) return QFontMetrics(ToQFont(Font), painter_->device()).height();
    return QFontMetrics(ToQFont(Font)).height();
}

void TCanvas::Draw(int x, int y, const TBitmap& bitmap) {
    if (!painter_ || bitmap.Empty()) return;
    if (!bitmap.Transparent) {
        painter_->drawImage(x, y, bitmap.Image());
        return;
    }
    // Works on a converted copy, which leaves the caller's bitmap unchanged and gives the pixels
    // an alpha channel. Pixels equal to the bottom-left one become 0, which is fully transparent.
    QImage img = bitmap.Image().convertToFormat(QImage::Format_ARGB32);
    QRgb key = img.pixel(0, img.height() - 1);
    for (int j = 0; j < img.height(); ++j)
        for (int i = 0; i < img.width(); ++i)
            if (img.pixel(i, j) == key) img.setPixel(i, j, 0);
    painter_->drawImage(x, y, img);
}

void TCanvas::Polygon(const std::vector<std::pair<int, int>>& points) {
    if (!painter_) return;
    QPolygon poly;
    for (auto& p : points) poly << QPoint(p.first, p.second);
    painter_->setPen(QPen(ToQColor(Pen.Color), Pen.Width));
    painter_->setBrush(ToQColor(Brush.Color));
    painter_->drawPolygon(poly);
    // FillRect is given its colour directly, so no later call here relies on the brush; clearing
    // it keeps outlines drawn through Painter() from being filled.
    painter_->setBrush(Qt::NoBrush);
}

TBitmap::TBitmap() : image_(std::make_unique<QImage>()) {}
TBitmap::TBitmap(int width, int height)
    : image_(std::make_unique<QImage>(width, height, QImage::Format_RGB32)) {
    image_->fill(Qt::white);
}
TBitmap::~TBitmap() = default;
TBitmap::TBitmap(const TBitmap& o) : Transparent(o.Transparent), image_(std::make_unique<QImage>(*o.image_)) {}
TBitmap& TBitmap::operator=(const TBitmap& o) {
    *image_ = *o.image_;
    Transparent = o.Transparent;
    return *this;
}
int TBitmap::Width() const { return image_->width(); }
int TBitmap::Height() const { return image_->height(); }
// The old picture is discarded, not scaled or cropped; the new one starts white.
void TBitmap::SetSize(int width, int height) {
    *image_ = QImage(width, height, QImage::Format_RGB32);
    image_->fill(Qt::white);
}
bool TBitmap::Empty() const { return image_->isNull(); }
// Repacks Qt's pixel, which has red above blue, into the red-lowest order of TColor. The
// coordinates must lie inside the picture.
TColor TBitmap::Pixel(int x, int y) const {
    QRgb p = image_->pixel(x, y);
    return static_cast<TColor>(qRed(p) | (qGreen(p) << 8) | (qBlue(p) << 16));
}
void TBitmap::LoadFromFile(const std::string& nativePath) {
    if (!image_->load(QString::fromStdString(nativePath)))
        throw EFOpenError("Cannot open file \"" + nativePath + "\".");
}
void TBitmap::SaveToFile(const std::string& nativePath) const {
    if (!image_->save(QString::fromStdString(nativePath)))
        throw EFCreateError("Cannot create file \"" + nativePath + "\".");
}
