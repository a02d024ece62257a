/*
 * Reads the borders, spacing and shading that RTF control words give a paragraph or the cells of a
 * table into a TWPBorders, and writes a changed TWPBorders back as control words. Paragraph words
 * are parsed into name and parameter and rebuilt; table text is cut into tokens that keep their
 * raw bytes, so that whatever is not a cell's border, padding or shading passes through unchanged.
 * The writers treat a width of 0 and a negative space, shading or colour as "keep the old value",
 * which is how the cell reader reports cells that differ. Colours are indexes into the document's
 * colour table, so an index must be obtained from RtfColourIndex before words using it are
 * written.
 */
#include "richtext/ZQ7WPBorder.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/rtl/SysUtils.h"

namespace {

struct Word {
    std::string Name;
    bool HasParam = false;
    int Param = 0;
};

// Collects the control words and drops everything else: plain text, braces, and symbols such as
// \'hh, whose name is empty because no letter follows the backslash. "\brdrw15 text" gives one
// word, brdrw with parameter 15.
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
        // A minus sign with no digit after it is not a parameter; the word then counts as having
        // none.
        if (d > e && !(d == e + 1 && s[e] == '-')) {
            w.HasParam = true;
            // A number too long for a word's parameter stops growing.
            long long v = 0;
            // The cap is the largest int, so the cast below holds for the negated value too.
            // Capping at each digit also keeps the long long itself from overflowing on a long run
            // of digits.
            for (size_t k = s[e] == '-' ? e + 1 : e; k < d; ++k) v = std::min(v * 10 + (s[k] - '0'), 2147483647LL);
            w.Param = int(s[e] == '-' ? -v : v);
        }
        // One blank after a word is its delimiter and belongs to the word, not to the text.
        if (d < s.size() && s[d] == ' ') ++d;
        if (!w.Name.empty()) out.push_back(w);
        i = std::max(d, i + 1);
    }
    return out;
}

// The words that WithParagraphBorders strips before it writes its own. A border word missing from
// this list would survive there and stand beside the new ones.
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
    // All four colours count, even those of sides that are not set, so two values that would write
    // the same words can still compare unequal.
    for (int i = 0; i < 4; ++i)
        if (Colour[i] != o.Colour[i]) return false;
    return Sides == o.Sides && Box == o.Box && Dotted == o.Dotted && Double == o.Double && Width == o.Width &&
           Space == o.Space && Shading == o.Shading && ShadingPercent == o.ShadingPercent;
}

// Works as a small state machine: a side word or \box selects what the following \brdrw, \brsp and
// \brdrcf describe, and those words are ignored before any side is selected.
// "\brdrl\brdrs\brdrw15\brsp20\brdrcf2" gives Sides 1, Width 15, Space 20 and Colour[0] 2.
TWPBorders ReadParagraphBorders(const std::string& ParaWords) {
    TWPBorders b;
    int side = -1;   // the side the following words describe (4: the box)
    // Slots 0 to 3 are left, top, right and bottom, matching the bits of Sides; slot 4 is the box.
    // -1 means that no such word was read.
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
        // A box value wins over those of the sides. Otherwise -2 marks that no set side has been
        // seen yet: left 15 and top 15 give 15, left 15 and top 30 give 0, and left 15 with a top
        // that names no width also gives 0.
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
    // A paragraph without shading reads as 0, not as a negative value, since negative means
    // "undefined" to the writers.
    if (b.Shading < 0) b.Shading = 0;
    if (b.ShadingPercent < 0) b.ShadingPercent = 0;
    return b;
}

// Keeps the paragraph's other control words in their order and puts the border and shading words
// after them. Since the input goes through Words, plain text or braces in it would be lost; it
// must hold control words alone.
std::string WithParagraphBorders(const std::string& ParaWords, const TWPBorders& B) {
    const TWPBorders old = ReadParagraphBorders(ParaWords);
    std::string out;
    for (const Word& w : Words(ParaWords)) {
        if (IsBorderWord(w.Name)) continue;
        // No blank is needed between words, because the backslash of the next one ends the word
        // before it.
        out += "\\" + w.Name + (w.HasParam ? IntToStr(w.Param) : std::string());
    }
    // A border without a width of its own is the thinnest visible one.
    const int width = B.Width > 0 ? B.Width : old.Width > 0 ? old.Width : 15;
    // Unlike the width, 0 is a real request here: it leaves \brsp out and so removes the spacing.
    // A negative value keeps the spacing read from the old words.
    const int space = B.Space >= 0 ? B.Space : old.Space;
    // Double takes precedence when both flags are set; with neither the line is single.
    const std::string kind = B.Double ? "\\brdrdb" : B.Dotted ? "\\brdrdot" : "\\brdrs";
    auto side = [&](const char* name, int colour) {
        out += std::string("\\") + name + kind + "\\brdrw" + IntToStr(width);
        if (space > 0) out += "\\brsp" + IntToStr(space);
        if (colour >= 0) out += "\\brdrcf" + IntToStr(colour);
    };
    // A box is written as one border with the colour of slot 0, and Sides is not looked at.
    if (B.Box) {
        side("box", B.Colour[0]);
    } else {
        static const char* const names[] = {"brdrl", "brdrt", "brdrr", "brdrb"};
        for (int s = 0; s < 4; ++s)
            if (B.Sides & (1 << s)) side(names[s], B.Colour[s]);
    }
    // Shading 0 removes the shading along with its percentage, while a negative value keeps the
    // old one. The word counts in hundredths of a percent, so 25 is written as \shading2500 and
    // read back by dividing by 100.
    const int shading = B.Shading >= 0 ? B.Shading : old.Shading;
    if (shading > 0) {
        const int percent = B.ShadingPercent >= 0 ? B.ShadingPercent : old.ShadingPercent;
        out += "\\cbpat" + IntToStr(shading);
        if (percent > 0) out += "\\shading" + IntToStr(percent * 100);
    }
    // The closing blank delimits the last word, so that letters or digits of the text that follows
    // are not read as part of it.
    if (!out.empty()) out += ' ';
    return out;
}

// ---- table cells ----

namespace {

// A token of RTF text: a control word (Name set) or anything else kept as is.
struct Token {
    std::string Raw, Name;
    bool HasParam = false;
    int Param = 0;
};

// Splits the text without losing a byte: joining the Raw of all tokens gives the input again,
// which WithCellBorders relies on. Anything that is not a control word or an escape becomes a
// token of one character.
std::vector<Token> Tokens(const std::string& s) {
    std::vector<Token> out;
    size_t i = 0;
    while (i < s.size()) {
        Token t;
        if (s[i] == '\\' && i + 1 < s.size() && std::isalpha(static_cast<unsigned char>(s[i + 1]))) {
            size_t e = i + 1;
            while (e < s.size() && std::isalpha(static_cast<unsigned char>(s[e]))) ++e;
            t.Name = s.substr(i + 1, e - i - 1);
            size_t d = e;
            if (d < s.size() && s[d] == '-') ++d;
            const size_t digits = d;
            while (d < s.size() && std::isdigit(static_cast<unsigned char>(s[d]))) ++d;
            if (d > digits) {
                t.HasParam = true;
                long long v = 0;
                for (size_t k = digits; k < d; ++k) v = std::min(v * 10 + (s[k] - '0'), 2147483647LL);
                t.Param = int(s[e] == '-' ? -v : v);
            } else {
                // A minus without digits is handed back and becomes a token of its own, so it is
                // not lost from the output.
                d = e;
            }
            if (d < s.size() && s[d] == ' ') ++d;
            t.Raw = s.substr(i, d - i);
            i = d;
        } else if (s[i] == '\\' && i + 1 < s.size()) {
            // An escape is taken whole, four characters for \'hh and two for the others. Otherwise
            // the second backslash of an escaped backslash could be taken for the start of a
            // control word.
            const size_t n = s[i + 1] == '\'' ? 4 : 2;
            t.Raw = s.substr(i, n);
            i += n;
        } else {
            t.Raw = s.substr(i, 1);
            ++i;
        }
        out.push_back(std::move(t));
    }
    return out;
}

bool StartsWith(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

// Words that belong to a row's definition (before the cells' text).
bool RowDefinitionWord(const std::string& n) {
    // Matching by prefix lets cell and row words pass that are not handled by name. A word outside
    // this set, such as \pard or \intbl, ends the definition.
    return n == "cellx" || StartsWith(n, "cl") || StartsWith(n, "tr") || StartsWith(n, "brdr") || n == "brsp" ||
           n == "rtlrow" || n == "ltrrow" || n == "irow" || n == "irowband" || n == "lastrow";
}

// One cell's definition as read: its own border, padding and shading.
struct Cell {
    int Sides = 0;
    bool Dotted = false, Double = false;
    // Indexes run left, top, right, bottom, as SideOf and PadSideOf number them, and bit 1 <<
    // index of Sides stands for the same side. -1 means the cell does not state the value.
    int Width[4] = {-1, -1, -1, -1}, Colour[4] = {-1, -1, -1, -1};
    int Pad[4] = {-1, -1, -1, -1};
    int Shading = 0, Percent = 0;
    std::string Other;   // the cell's other words, kept
};

int SideOf(const std::string& n) {
    // This order must match the name tables in WithCellBorders, which turn the index back into
    // words.
    if (n == "clbrdrl") return 0;
    if (n == "clbrdrt") return 1;
    if (n == "clbrdrr") return 2;
    if (n == "clbrdrb") return 3;
    return -1;
}

int PadSideOf(const std::string& n) {
    if (n == "clpadl") return 0;
    if (n == "clpadt") return 1;
    if (n == "clpadr") return 2;
    if (n == "clpadb") return 3;
    return -1;
}

// Walks the table's tokens; Each gets every cell definition ended by its
// \cellx (the index of that token) and what was read of it.
template <typename F>
void EachCell(const std::vector<Token>& t, F Each) {
    // True from \trowd up to the first text, brace or foreign word. A \cellx met outside that
    // stretch is not reported.
    bool def = false;
    Cell c;
    int side = -1;
    for (size_t k = 0; k < t.size(); ++k) {
        const Token& w = t[k];
        if (w.Name == "trowd") {
            def = true;
            c = Cell{};
            side = -1;
            continue;
        }
        if (!def) continue;
        if (w.Name.empty()) {
            // Line ends and blanks between the definition words do not end the definition.
            if (w.Raw == "\r" || w.Raw == "\n" || w.Raw == " ") continue;
            def = false;
            continue;
        }
        if (!RowDefinitionWord(w.Name)) {
            def = false;
            continue;
        }
        if (w.Name == "cellx") {
            Each(k, c);
            // Each definition stands alone: nothing read for one cell carries over to the next.
            c = Cell{};
            side = -1;
            continue;
        }
        if (SideOf(w.Name) >= 0) {
            side = SideOf(w.Name);
            c.Sides |= 1 << side;
        } else if (StartsWith(w.Name, "brdr") || w.Name == "brsp") {
            // \trbrdrt and its kin leave side at -1, so the line words after them are not counted
            // as a cell's.
            if (side < 0) continue;   // a row's own border words
            if (w.Name == "brdrdot") c.Dotted = true;
            else if (w.Name == "brdrdb") c.Double = true;
            else if (w.Name == "brdrw") c.Width[side] = w.Param;
            else if (w.Name == "brdrcf") c.Colour[side] = w.Param;
            else if (w.Name == "brdrnone" || w.Name == "brdrnil") c.Sides &= ~(1 << side);
        } else if (PadSideOf(w.Name) >= 0) {
            c.Pad[PadSideOf(w.Name)] = w.Param;
        } else if (w.Name == "clcbpat") {
            c.Shading = w.Param;
        } else if (w.Name == "clshdng") {
            c.Percent = w.Param / 100;
        } else if (!StartsWith(w.Name, "clpadf") && !StartsWith(w.Name, "tr")) {
            side = -1;
            c.Other += w.Raw;
        } else {
            side = -1;
        }
    }
}

// A cell's definition words: the border, padding and shading words are
// those of the cell (when a shared value is undefined) or B's.
bool CellWord(const std::string& n) {
    return SideOf(n) >= 0 || StartsWith(n, "brdr") || n == "brsp" || PadSideOf(n) >= 0 || StartsWith(n, "clpadf") ||
           n == "clcbpat" || n == "clshdng";
}

}  // namespace

TWPBorders ReadCellBorders(const std::string& TableRtf) {
    TWPBorders b;
    std::vector<Cell> cells;
    EachCell(Tokens(TableRtf), [&](size_t, const Cell& c) { cells.push_back(c); });
    if (cells.empty()) return b;
    // Starts with all four bits set and keeps those that every cell has. With two cells of Sides
    // 15 and 7 the result is 7: the bottom line is missing in one of them.
    b.Sides = 15;
    for (const Cell& c : cells) b.Sides &= c.Sides;
    b.Dotted = std::all_of(cells.begin(), cells.end(), [](const Cell& c) { return c.Dotted; });
    b.Double = std::all_of(cells.begin(), cells.end(), [](const Cell& c) { return c.Double; });
    // One width when every bordered side of every cell has it.
    int width = -2;
    for (const Cell& c : cells)
        for (int s = 0; s < 4; ++s) {
            if (!(c.Sides & (1 << s))) continue;
            if (width == -2) width = c.Width[s];
            else if (width != c.Width[s]) width = 0;
        }
    // Sides of 15 and 30 give 0, as do sides that name no width. WithCellBorders then falls back
    // on the width each cell has itself.
    b.Width = width < 0 ? 0 : width;
    for (int s = 0; s < 4; ++s) {
        int colour = cells[0].Colour[s];
        for (const Cell& c : cells)
            if (c.Colour[s] != colour) colour = -1;
        b.Colour[s] = (b.Sides & (1 << s)) ? colour : -1;
    }
    // Padding is compared over all sides of all cells, and -2 marks a difference. Different
    // paddings are reported as -1, meaning undefined, whereas no padding anywhere gives 0.
    int pad = cells[0].Pad[0];
    for (const Cell& c : cells)
        for (int s = 0; s < 4; ++s)
            if (c.Pad[s] != pad) pad = -2;
    b.Space = pad == -2 ? -1 : std::max(0, pad);
    b.Shading = cells[0].Shading;
    b.ShadingPercent = cells[0].Percent;
    // Once a difference has set a value to -1 it stays there, because a later cell either differs
    // again or holds -1 itself.
    for (const Cell& c : cells) {
        if (c.Shading != b.Shading) b.Shading = -1;
        if (c.Percent != b.ShadingPercent) b.ShadingPercent = -1;
    }
    return b;
}

// Works in two passes over the same tokens: the first builds the new words for each cell from B
// and the cell's old values, the second copies the text and swaps them in. The token index of
// \cellx links the two, so both passes must agree on where a row definition begins and ends.
std::string WithCellBorders(const std::string& TableRtf, const TWPBorders& B) {
    const std::vector<Token> t = Tokens(TableRtf);
    std::vector<std::string> words(t.size());   // the new definition before each \cellx
    EachCell(t, [&](size_t at, const Cell& c) {
        std::string w;
        const std::string kind = B.Double ? "\\brdrdb" : B.Dotted ? "\\brdrdot" : "\\brdrs";
        static const char* const names[] = {"clbrdrl", "clbrdrt", "clbrdrr", "clbrdrb"};
        for (int s = 0; s < 4; ++s) {
            if (!(B.Sides & (1 << s))) continue;
            // For a B.Width of 0, a side that was 30 wide stays 30, and a side without a width
            // gets 15.
            const int width = B.Width > 0 ? B.Width : c.Width[s] > 0 ? c.Width[s] : 15;
            const int colour = B.Colour[s] >= 0 ? B.Colour[s] : c.Colour[s];
            w += std::string("\\") + names[s] + kind + "\\brdrw" + IntToStr(width);
            if (colour >= 0) w += "\\brdrcf" + IntToStr(colour);
        }
        static const char* const pads[] = {"l", "t", "r", "b"};
        // With Space -1 a cell padded by 108 gets its 108 written back; with Space 0 it gets an
        // explicit 0; with Space 50 it gets 50 on all four sides.
        for (int s = 0; s < 4; ++s) {
            // No spacing asked where the cell has none: nothing written.
            const int pad = B.Space > 0 || (B.Space == 0 && c.Pad[s] >= 0) ? B.Space : c.Pad[s];
            if (pad >= 0) w += std::string("\\clpad") + pads[s] + IntToStr(pad) + "\\clpadf" + pads[s] + "3";
        }
        const int shading = B.Shading >= 0 ? B.Shading : c.Shading;
        const int percent = B.ShadingPercent >= 0 ? B.ShadingPercent : c.Percent;
        if (shading > 0) {
            w += "\\clcbpat" + IntToStr(shading);
            if (percent > 0) w += "\\clshdng" + IntToStr(percent * 100);
        }
        words[at] = w;
    });
    // The old words of each cell are left out; the new ones stand before its \cellx.
    std::string out;
    // cellBorder tells whose line words are being passed: true after a \clbrdr side word, false
    // again at the next word that is not a line word.
    bool def = false, cellBorder = false;
    for (size_t k = 0; k < t.size(); ++k) {
        const Token& w = t[k];
        if (w.Name == "trowd") def = true;
        else if (def && ((w.Name.empty() && w.Raw != "\r" && w.Raw != "\n" && w.Raw != " ") ||
                         (!w.Name.empty() && !RowDefinitionWord(w.Name))))
            def = false;
        // A border's words follow its side word; a row's own borders stay.
        const bool borderWord = StartsWith(w.Name, "brdr") || w.Name == "brsp";
        if (SideOf(w.Name) >= 0) cellBorder = true;
        else if (!borderWord && !w.Name.empty()) cellBorder = false;
        // In "\trbrdrt\brdrs\brdrw10" all three words stay, while in "\clbrdrt\brdrs\brdrw10" all
        // three go. Line ends inside the definition have no name and are copied.
        if (def && (borderWord ? cellBorder : CellWord(w.Name))) continue;
        if (def && w.Name == "cellx") out += words[k];
        out += w.Raw;
    }
    return out;
}

std::string NewRtfTable(int Rows, int Columns, int Width) {
    // Counts below 1 are raised to 1, which also keeps Columns from being a zero divisor below.
    Rows = std::max(1, Rows);
    Columns = std::max(1, Columns);
    std::string row = "\\trowd\\trgaph108\\trleft0";
    // \cellx takes the right edge of the cell, not its width. Multiplying before dividing keeps
    // rounding from adding up: a width of 1000 in 3 columns gives 333, 666 and 1000, so the last
    // edge meets the full width.
    for (int c = 1; c <= Columns; ++c)
        row += "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrs\\brdrw10"
               "\\cellx" + IntToStr(std::max(1, Width) * c / Columns);
    row += "\r\n\\pard\\intbl";
    // One \cell for each \cellx of the definition, all of them empty.
    for (int c = 0; c < Columns; ++c) row += "\\cell";
    row += "\\row\r\n";
    std::string out;
    for (int r = 0; r < Rows; ++r) out += row;
    return out;
}

// ---- the colour table ----

namespace {

// Sets From just past the ten characters of the opening "{\colortbl" and To at the closing brace.
// Both are left as they were when there is no complete table.
bool ColourTable(const std::string& Prolog, size_t& From, size_t& To) {
    const size_t a = Prolog.find("{\\colortbl");
    if (a == std::string::npos) return false;
    const size_t b = Prolog.find('}', a);
    if (b == std::string::npos) return false;
    From = a + 10;
    To = b;
    return true;
}

// Gives one value per semicolon, so a value's position is its RTF colour index.
// ";\red255\green0\blue0;" gives -1 for the automatic entry and then 16711680 (FF0000 in hex).
std::vector<int> Colours(const std::string& Prolog) {
    std::vector<int> out;
    size_t a = 0, b = 0;
    if (!ColourTable(Prolog, a, b)) return out;
    std::string entry;
    for (size_t i = a; i < b; ++i) {
        if (Prolog[i] != ';') {
            entry += Prolog[i];
            continue;
        }
        int r = -1, g = -1, bl = -1;
        for (const Token& t : Tokens(entry)) {
            if (t.Name == "red") r = t.Param;
            else if (t.Name == "green") g = t.Param;
            else if (t.Name == "blue") bl = t.Param;
        }
        // An entry that names at least one component has the missing ones taken as 0; an entry
        // with none is -1.
        out.push_back(r < 0 && g < 0 && bl < 0 ? -1 : (std::max(0, r) << 16) | (std::max(0, g) << 8) | std::max(0, bl));
        entry.clear();
    }
    return out;
}

}  // namespace

int RtfColourOf(const std::string& Prolog, int Index) {
    const std::vector<int> c = Colours(Prolog);
    // -1 stands both for an index outside the table and for an entry without a colour of its own.
    return Index >= 0 && size_t(Index) < c.size() ? c[size_t(Index)] : -1;
}

// Returns the index of a colour given as red, green, blue from the high byte down, adding it to
// the prolog when it is not there yet. An insertion lengthens Prolog, so positions kept from
// before may no longer fit.
int RtfColourIndex(std::string& Prolog, int Rgb) {
    const std::vector<int> c = Colours(Prolog);
    // The search skips entry 0, the place of the automatic colour, so the result is 1 or more.
    for (size_t i = 1; i < c.size(); ++i)
        if (c[i] == Rgb) return int(i);
    const std::string entry = "\\red" + IntToStr((Rgb >> 16) & 255) + "\\green" + IntToStr((Rgb >> 8) & 255) +
                              "\\blue" + IntToStr(Rgb & 255) + ";";
    size_t a = 0, b = 0;
    if (ColourTable(Prolog, a, b)) {
        // An empty table gets its automatic entry first.
        const std::string add = c.empty() ? ";" + entry : entry;
        // The new entry goes right before the closing brace, so existing indexes keep their
        // meaning and its own index is the old count: a table of 3 entries returns 3.
        Prolog.insert(b, add);
        return c.empty() ? 1 : int(c.size());
    }
    // After the font table, where readers look for it.
    size_t at = std::string::npos;
    const size_t f = Prolog.find("{\\fonttbl");
    if (f != std::string::npos) {
        int depth = 0;
        for (size_t i = f; i < Prolog.size(); ++i) {
            // The character after a backslash is skipped, so that an escaped brace in a font name
            // does not upset the depth. In "{\fonttbl{\f0 Arial;}}" the depth runs 1, 2, 1, 0, and
            // the table goes behind the last brace.
            if (Prolog[i] == '\\') {
                ++i;
                continue;
            }
            if (Prolog[i] == '{') ++depth;
            else if (Prolog[i] == '}' && --depth == 0) {
                at = i + 1;
                break;
            }
        }
    }
    // Reached with no position when there is no font table or its group is not closed; the colour
    // table then goes at the end of the prolog.
    if (at == std::string::npos) at = Prolog.size();
    // The leading semicolon is the automatic entry 0, which makes the new colour number 1.
    Prolog.insert(at, "{\\colortbl;" + entry + "}");
    return 1;
}
