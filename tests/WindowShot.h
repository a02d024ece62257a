// A window's pixels as the X server shows them (ImageMagick's import), for
// the Xvfb tests that find what they click or check on the screen instead of
// at fixed offsets that move whenever a window's bars change.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include "tests/RunCommand.h"

struct TShot {
    int Width = 0, Height = 0;
    std::string Rgb;   // three bytes a pixel, row after row
    bool Is(int X, int Y, int R, int G, int B) const {
        const size_t at = (size_t(Y) * size_t(Width) + size_t(X)) * 3;
        return uint8_t(Rgb[at]) == R && uint8_t(Rgb[at + 1]) == G && uint8_t(Rgb[at + 2]) == B;
    }
    bool White(int X, int Y) const {
        const size_t at = (size_t(Y) * size_t(Width) + size_t(X)) * 3;
        return uint8_t(Rgb[at]) > 235 && uint8_t(Rgb[at + 1]) > 235 && uint8_t(Rgb[at + 2]) > 235;
    }
    int Count(int R, int G, int B) const {
        int n = 0;
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x) n += Is(x, y, R, G, B);
        return n;
    }
};

// An empty shot (Width 0) when import could not read the window.
inline TShot Shot(const std::string& WindowId) {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    int st = -1;
    const std::string ppm = RunCmd("import -window " + WindowId + " -depth 8 ppm:- 2>/dev/null", &st);
    TShot s;
    std::istringstream in(ppm);
    std::string magic;
    int max = 0;
    if (!(in >> magic >> s.Width >> s.Height >> max) || magic != "P6" || max != 255) return {};
    in.get();
    s.Rgb.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (s.Rgb.size() < size_t(s.Width) * size_t(s.Height) * 3) return {};
    return s;
}

// Window Id photographed as Name.png in the folder ZQ_SCREENSHOT_DIR names,
// when it names one, SettleMs after the window was last touched.
inline void Photograph(const std::string& Id, const std::string& Name, int SettleMs = 0) {
    const char* where = std::getenv("ZQ_SCREENSHOT_DIR");
    if (!where || !*where) return;
    if (SettleMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(SettleMs));
    int st = -1;
    RunCmd("import -window " + Id + " " + std::string(where) + "/" + Name + ".png 2>&1", &st);
}

// Where the document's white area begins below the editor's tool bars: the
// first of twenty white rows near the window's right edge.
inline int TextAreaTop(const TShot& S) {
    const int x = S.Width - 30;
    for (int y = 0; y + 20 < S.Height; ++y) {
        bool white = true;
        for (int k = 0; k < 20 && white; ++k) white = S.White(x, y + k);
        if (white) return y;
    }
    return 0;
}

// The first pixel of exactly the colour (R, G, B) at or below row FromY,
// row after row: where a link's blue text begins, say.
inline bool FirstOfColour(const TShot& S, int R, int G, int B, int FromY, int& X, int& Y) {
    for (Y = FromY < 0 ? 0 : FromY; Y < S.Height; ++Y)
        for (X = 0; X < S.Width; ++X)
            if (S.Is(X, Y, R, G, B)) return true;
    X = Y = -1;
    return false;
}
