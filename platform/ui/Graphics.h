#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Colors.h"
#include "platform/rtl/Exceptions.h"

class QPainter;
class QPaintDevice;
class QImage;
class QFont;
class QColor;

// The plain 0x00BBGGRR value of a colour, system colours included.
TColor ColorToRGB(TColor color);
QColor ToQColor(TColor color);

struct TRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool operator==(const TRect&) const = default;
};
inline TRect Rect(int l, int t, int r, int b) { return TRect{l, t, r, b}; }
TRect InflateRect(TRect r, int dx, int dy);

struct TPoint {
    int X = 0, Y = 0;
    bool operator==(const TPoint&) const = default;
};

enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = unsigned;

struct TFont {
    std::string Name = "DejaVu Sans";
    int Size = 9;   // points
    TColor Color = 0x80000008;   // clWindowText
    TFontStyles Style = 0;
    bool operator==(const TFont&) const = default;
};
QFont ToQFont(const TFont& font);

struct TBrush { TColor Color = 0xFFFFFF; };
struct TPen { TColor Color = 0; int Width = 1; };

class TBitmap;

// A picture file whose contents cannot be read as a picture.
class EInvalidGraphic : public Exception { public: using Exception::Exception; };

// Drawing on a paint device (a widget being painted, an image). The operations
// are the class library's: brush fills, pen lines, texts at a point.
class TCanvas {
public:
    TCanvas();
    explicit TCanvas(QPaintDevice* device);
    ~TCanvas();
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    void Begin(QPaintDevice* device);
    void End();
    bool Active() const;
    QPainter* Painter() const { return painter_.get(); }

    TFont Font;
    TBrush Brush;
    TPen Pen;

    void FillRect(const TRect& r);                 // brush colour
    void FrameRect(const TRect& r);                // one-pixel frame in the brush colour
    void Rectangle(const TRect& r);                // pen frame, brush inside
    void MoveTo(int x, int y);
    void LineTo(int x, int y);                     // pen, end point excluded
    void TextOut(int x, int y, const std::string& text);   // top-left at x,y; transparent
    void TextRect(const TRect& r, int x, int y, const std::string& text);   // clipped to r
    int TextWidth(const std::string& text) const;
    int TextHeight(const std::string& text) const;
    void Draw(int x, int y, const TBitmap& bitmap);
    void Polygon(const std::vector<std::pair<int, int>>& points);   // pen and brush

private:
    std::unique_ptr<QPainter> painter_;
    int penX_ = 0, penY_ = 0;
    void applyFont() const;
};

// A picture held in memory (32-bit).
class TBitmap {
public:
    TBitmap();
    TBitmap(int width, int height);
    ~TBitmap();
    TBitmap(const TBitmap&);
    TBitmap& operator=(const TBitmap&);
    int Width() const;
    int Height() const;
    void SetSize(int width, int height);
    bool Empty() const;
    bool Transparent = false;   // drawn without the colour of its bottom-left pixel
    TColor Pixel(int x, int y) const;
    const QImage& Image() const { return *image_; }
    QImage& Image() { return *image_; }
    void LoadFromFile(const std::string& nativePath);
    void SaveToFile(const std::string& nativePath) const;   // PNG by the name's extension

private:
    std::unique_ptr<QImage> image_;
};
