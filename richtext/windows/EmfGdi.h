// richtext/windows/EmfGdi.h: an enhanced metafile written record by record
// through libEMF: pens, brushes, polygons, lines, text and bitmaps, in
// pixels of 96 dots per inch from the picture's top-left corner.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class TEmfGdi {
public:
    using TPoints = std::vector<std::pair<int, int>>;
    // Raises when the file cannot be started.
    TEmfGdi(const std::string& Path, int Width, int Height);
    ~TEmfGdi();
    TEmfGdi(const TEmfGdi&) = delete;
    TEmfGdi& operator=(const TEmfGdi&) = delete;
    // Colours 0xRRGGBB; None draws no outline / no fill.
    void SetPen(uint32_t Rgb, int Width, bool None);
    void SetBrush(uint32_t Rgb, bool None);
    void Polygons(const std::vector<TPoints>& Polys, bool Winding);
    void Polyline(const TPoints& Points);
    // Text from its baseline's left end.
    void Text(int X, int Y, const std::u16string& Text, const std::u16string& Face, int PixelHeight, int Weight,
              bool Italic, uint32_t Rgb);
    // 24-bit rows, bottom row first, each padded to 4 bytes, blue first.
    void Bitmap(int X, int Y, int W, int H, int BitmapWidth, int BitmapHeight, const std::vector<uint8_t>& Bits);
    // Writes the file; false when it could not be written.
    bool Close();

private:
    // libEMF's handles are numbers.
    uint64_t dc_ = 0, pen_ = 0, brush_ = 0;
    uint32_t penKey_ = 0xFFFFFFFF, brushKey_ = 0xFFFFFFFF;
    int penWidth_ = -1;
};
