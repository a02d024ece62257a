/*
 * Records drawing calls into an enhanced metafile on disk through libEMF. The constructor opens
 * the file's device context and sets a mapping that lets callers draw in picture pixels. The pen
 * and brush set last stay selected and apply to the shapes drawn after them, while text brings its
 * own font and colour with each call. Close finishes the file and tells whether that worked; the
 * destructor finishes it when Close was not called. Drawing belongs between construction and
 * Close, since the context is gone afterwards.
 */
#include "richtext/windows/EmfGdi.h"

#include <libEMF/emf.h>

#include "platform/rtl/Exceptions.h"

namespace {
// Colours come as 0xRRGGBB, but a COLORREF has red in its lowest byte: 0xFF8000 becomes 0x0080FF.
COLORREF Ref(uint32_t Rgb) { return RGB((Rgb >> 16) & 0xFF, (Rgb >> 8) & 0xFF, Rgb & 0xFF); }
HDC Dc(uint64_t p) { return static_cast<HDC>(p); }
HGDIOBJ Obj(uint64_t p) { return static_cast<HGDIOBJ>(p); }
}  // namespace

TEmfGdi::TEmfGdi(const std::string& Path, int Width, int Height) {
    // The frame in hundredths of a millimetre at 96 dots per inch.
    RECT frame{0, 0, Width * 2540 / 96, Height * 2540 / 96};
    // The description is two strings, the program's name and an empty title, closed by an extra
    // null. A width of 960 pixels gives a frame of 25400 hundredths, that is 254 mm.
    dc_ = CreateEnhMetaFileA(0, Path.c_str(), &frame, "Chart\0\0");
    if (!dc_) throw Exception("The metafile " + Path + " cannot be written");
    // One logical unit is one pixel of the picture on a device of the frame's size.
    SetMapMode(Dc(dc_), MM_ANISOTROPIC);
    SetWindowOrgEx(Dc(dc_), 0, 0, nullptr);
    SetWindowExtEx(Dc(dc_), Width, Height, nullptr);
    const int hres = GetDeviceCaps(Dc(dc_), HORZRES), vres = GetDeviceCaps(Dc(dc_), VERTRES);
    const int hmm = GetDeviceCaps(Dc(dc_), HORZSIZE), vmm = GetDeviceCaps(Dc(dc_), VERTSIZE);
    // Converts the frame to pixels of the reference device. With 1024 pixels over 320 mm, a frame
    // of 25400 is 25400 * 1024 / 32000 = 812 pixels. The 64-bit product keeps large pictures from
    // overflowing, and a device that reports no size falls back to the picture's own.
    const int vpw = hmm > 0 ? int(int64_t(frame.right) * hres / (hmm * 100)) : Width;
    const int vph = vmm > 0 ? int(int64_t(frame.bottom) * vres / (vmm * 100)) : Height;
    SetViewportOrgEx(Dc(dc_), 0, 0, nullptr);
    // A tiny picture can round down to 0, and a zero extent would leave no usable mapping.
    SetViewportExtEx(Dc(dc_), vpw > 0 ? vpw : Width, vph > 0 ? vph : Height, nullptr);
    SetBkMode(Dc(dc_), TRANSPARENT);
    // The Y given for a text is its baseline, not its top.
    SetTextAlign(Dc(dc_), TA_BASELINE | TA_LEFT | TA_NOUPDATECP);
}

TEmfGdi::~TEmfGdi() {
    if (dc_) {
        HENHMETAFILE m = CloseEnhMetaFile(Dc(dc_));
        // This frees only the handle; the file on disk remains.
        if (m) DeleteEnhMetaFile(m);
    }
}

void TEmfGdi::SetPen(uint32_t Rgb, int Width, bool None) {
    // The key for "no pen" lies outside the 24-bit colours, so it cannot match a real one. The
    // width is compared only for a visible pen.
    const uint32_t key = None ? 0xFF000000u : (Rgb & 0xFFFFFF);
    if (key == penKey_ && (None || Width == penWidth_)) return;
    HGDIOBJ pen = CreatePen(None ? PS_NULL : PS_SOLID, None ? 0 : Width, Ref(Rgb));
    // The new pen is selected first because an object still selected in a context must not be
    // deleted.
    SelectObject(Dc(dc_), pen);
    if (pen_) DeleteObject(Obj(pen_));
    pen_ = pen;
    penKey_ = key;
    penWidth_ = Width;
}

void TEmfGdi::SetBrush(uint32_t Rgb, bool None) {
    const uint32_t key = None ? 0xFF000000u : (Rgb & 0xFFFFFF);
    // An unchanged brush is not created again, which also keeps repeated records out of the
    // metafile.
    if (key == brushKey_) return;
    LOGBRUSH lb{};
    lb.lbStyle = None ? BS_NULL : BS_SOLID;
    lb.lbColor = Ref(Rgb);
    HGDIOBJ brush = CreateBrushIndirect(&lb);
    SelectObject(Dc(dc_), brush);
    if (brush_) DeleteObject(Obj(brush_));
    brush_ = brush;
    brushKey_ = key;
}

void TEmfGdi::Polygons(const std::vector<TPoints>& Polys, bool Winding) {
    std::vector<POINT> pts;
    std::vector<INT> counts;
    for (const TPoints& p : Polys) {
        // Fewer than three points enclose no area. Skipping them before both lists are filled
        // keeps counts in step with the points.
        if (p.size() < 3) continue;
        for (const auto& [x, y] : p) pts.push_back(POINT{x, y});
        counts.push_back(INT(p.size()));
    }
    if (counts.empty()) return;
    // Several outlines go out in one call so that the fill mode works across them: with ALTERNATE,
    // a ring inside another becomes a hole.
    SetPolyFillMode(Dc(dc_), Winding ? WINDING : ALTERNATE);
    if (counts.size() == 1) Polygon(Dc(dc_), pts.data(), counts[0]);
    else PolyPolygon(Dc(dc_), pts.data(), counts.data(), INT(counts.size()));
}

void TEmfGdi::Polyline(const TPoints& Points) {
    if (Points.size() < 2) return;
    std::vector<POINT> pts;
    for (const auto& [x, y] : Points) pts.push_back(POINT{x, y});
    ::Polyline(Dc(dc_), pts.data(), INT(pts.size()));
}

void TEmfGdi::Text(int X, int Y, const std::u16string& Text, const std::u16string& Face, int PixelHeight, int Weight,
                   bool Italic, uint32_t Rgb) {
    if (Text.empty()) return;
    // A GDI face name has room for 32 characters including the closing null.
    std::u16string face = Face.substr(0, 31);
    // The negative height asks for the height of the characters themselves, without the internal
    // leading a positive one would include.
    HFONT font = CreateFontW(-PixelHeight, 0, 0, 0, Weight, Italic, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS,
                             reinterpret_cast<LPCWSTR>(face.c_str()));
    HGDIOBJ old = SelectObject(Dc(dc_), font);
    SetTextColor(Dc(dc_), Ref(Rgb));
    ExtTextOutW(Dc(dc_), X, Y, 0, nullptr, reinterpret_cast<LPCWSTR>(Text.data()), UINT(Text.size()), nullptr);
    // The earlier font goes back in before this one is deleted, so no text font stays selected
    // between calls.
    SelectObject(Dc(dc_), old);
    DeleteObject(font);
}

void TEmfGdi::Bitmap(int X, int Y, int W, int H, int BitmapWidth, int BitmapHeight, const std::vector<uint8_t>& Bits) {
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = BitmapWidth;
    // A positive height means the rows run from the bottom up. Bits must hold blue, green, red
    // triples with each row padded to a multiple of 4 bytes: 5 pixels take 15 bytes, stored as 16.
    bmi.bmiHeader.biHeight = BitmapHeight;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 24;
    bmi.bmiHeader.biCompression = BI_RGB;
    bmi.bmiHeader.biSizeImage = DWORD(Bits.size());
    StretchDIBits(Dc(dc_), X, Y, W, H, 0, 0, BitmapWidth, BitmapHeight, Bits.data(), &bmi, DIB_RGB_COLORS, SRCCOPY);
}

bool TEmfGdi::Close() {
    // A second call finds no context and returns false, even if the first one succeeded.
    if (!dc_) return false;
    if (pen_) {
        // A stock pen takes the place of ours so that ours is free to be deleted; the brush below
        // is handled alike.
        SelectObject(Dc(dc_), GetStockObject(BLACK_PEN));
        DeleteObject(Obj(pen_));
        pen_ = 0;
    }
    if (brush_) {
        SelectObject(Dc(dc_), GetStockObject(WHITE_BRUSH));
        DeleteObject(Obj(brush_));
        brush_ = 0;
    }
    HENHMETAFILE m = CloseEnhMetaFile(Dc(dc_));
    // Cleared even when closing failed, so the destructor does not close the same context again.
    dc_ = 0;
    if (!m) return false;
    DeleteEnhMetaFile(m);
    return true;
}
