#include "richtext/ZQ7WPBorder.h"

#include <algorithm>
#include <vector>

#include "platform/rtl/SysUtils.h"

namespace {

struct Word {
    std::string Name;
    bool HasParam = false;
    int Param = 0;
};

std::vector<Word> Words(const std::string& s) {
    std::vector<Word> out;
    size_t i = 0;
    while (i < s.size()) {
        if (s[i] != '\\') {
            ++i;
            continue;
        }
        size_t e = i + 1;
        while (e < s.size() && ((s[e] >= 'a' && s[e] <= 'z') || (s[e] >= 'A' && s[e] <= 'Z'))) ++e;
        Word w;
        w.Name = s.substr(i + 1, e - i - 1);
        size_t d = e;
        if (d < s.size() && s[d] == '-') ++d;
        while (d < s.size() && s[d] >= '0' && s[d] <= '9') ++d;
        if (d > e && !(d == e + 1 && s[e] == '-')) {
            w.HasParam = true;
            // A number too long for a word's parameter stops growing.
            long long v = 0;
            for (size_t k = s[e] == '-' ? e + 1 : e; k < d; ++k) v = std::min(v * 10 + (s[k] - '0'), 2147483647LL);
            w.Param = int(s[e] == '-' ? -v : v);
        }
        if (d < s.size() && s[d] == ' ') ++d;
        if (!w.Name.empty()) out.push_back(w);
        i = std::max(d, i + 1);
    }
    return out;
}

bool IsBorderWord(const std::string& n) {
    static const char* const names[] = {"brdrt", "brdrl", "brdrb", "brdrr", "box", "brdrs", "brdrdb", "brdrdot",
                                        "brdrth", "brdrsh", "brdrdash", "brdrw", "brsp", "brdrcf", "shading",
                                        "cbpat", "cfpat"};
    for (const char* x : names)
        if (n == x) return true;
    return false;
}

}  // namespace

bool TWPBorders::operator==(const TWPBorders& o) const {
    for (int i = 0; i < 4; ++i)
        if (Colour[i] != o.Colour[i]) return false;
    return Sides == o.Sides && Box == o.Box && Dotted == o.Dotted && Double == o.Double && Width == o.Width &&
           Space == o.Space && Shading == o.Shading && ShadingPercent == o.ShadingPercent;
}

TWPBorders ReadParagraphBorders(const std::string& ParaWords) {
    TWPBorders b;
    int side = -1;   // the side the following words describe (4: the box)
    int widths[5] = {-1, -1, -1, -1, -1}, spaces[5] = {-1, -1, -1, -1, -1};
    for (const Word& w : Words(ParaWords)) {
        if (w.Name == "brdrl") side = 0;
        else if (w.Name == "brdrt") side = 1;
        else if (w.Name == "brdrr") side = 2;
        else if (w.Name == "brdrb") side = 3;
        else if (w.Name == "box") side = 4, b.Box = true;
        else if (w.Name == "brdrdot") b.Dotted = true;
        else if (w.Name == "brdrdb") b.Double = true;
        else if (w.Name == "brdrw" && side >= 0) widths[side] = w.Param;
        else if (w.Name == "brsp" && side >= 0) spaces[side] = w.Param;
        else if (w.Name == "brdrcf" && side >= 0 && side < 4) b.Colour[side] = w.Param;
        else if (w.Name == "brdrcf" && side == 4) for (int& c : b.Colour) c = w.Param;
        else if (w.Name == "shading") b.ShadingPercent = w.Param / 100;
        else if (w.Name == "cbpat") b.Shading = w.Param;
        if (side >= 0 && side < 4 && (w.Name == "brdrl" || w.Name == "brdrt" || w.Name == "brdrr" || w.Name == "brdrb"))
            b.Sides |= 1 << side;
    }
    // One width and spacing when the sides agree (the box's when it has one).
    auto common = [&](const int* v) {
        if (v[4] >= 0) return v[4];
        int value = -2;
        for (int s = 0; s < 4; ++s) {
            if (!(b.Sides & (1 << s))) continue;
            if (value == -2) value = v[s];
            else if (value != v[s]) return 0;
        }
        return value < 0 ? 0 : value;
    };
    b.Width = common(widths);
    b.Space = common(spaces);
    if (b.Shading < 0) b.Shading = 0;
    if (b.ShadingPercent < 0) b.ShadingPercent = 0;
    return b;
}

std::string WithParagraphBorders(const std::string& ParaWords, const TWPBorders& B) {
    const TWPBorders old = ReadParagraphBorders(ParaWords);
    std::string out;
    for (const Word& w : Words(ParaWords)) {
        if (IsBorderWord(w.Name)) continue;
        out += "\\" + w.Name + (w.HasParam ? IntToStr(w.Param) : std::string());
    }
    // A border without a width of its own is the thinnest visible one.
    const int width = B.Width > 0 ? B.Width : old.Width > 0 ? old.Width : 15;
    const int space = B.Space >= 0 ? B.Space : old.Space;
    const std::string kind = B.Double ? "\\brdrdb" : B.Dotted ? "\\brdrdot" : "\\brdrs";
    auto side = [&](const char* name, int colour) {
        out += std::string("\\") + name + kind + "\\brdrw" + IntToStr(width);
        if (space > 0) out += "\\brsp" + IntToStr(space);
        if (colour >= 0) out += "\\brdrcf" + IntToStr(colour);
    };
    if (B.Box) {
        side("box", B.Colour[0]);
    } else {
        static const char* const names[] = {"brdrl", "brdrt", "brdrr", "brdrb"};
        for (int s = 0; s < 4; ++s)
            if (B.Sides & (1 << s)) side(names[s], B.Colour[s]);
    }
    const int shading = B.Shading >= 0 ? B.Shading : old.Shading;
    if (shading > 0) {
        const int percent = B.ShadingPercent >= 0 ? B.ShadingPercent : old.ShadingPercent;
        out += "\\cbpat" + IntToStr(shading);
        if (percent > 0) out += "\\shading" + IntToStr(percent * 100);
    }
    if (!out.empty()) out += ' ';
    return out;
}
