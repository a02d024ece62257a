// richtext/ZQ7WPBorder.h: a paragraph's borders and shading as its RTF
// paragraph words give them (\brdrt, \brdrl, \brdrb, \brdrr, \box with their
// kind, width, spacing and colour; \shading and \cbpat), read into one set
// of values and written back.
#pragma once

#include <string>

// A value of -1 is undefined: not written back.
struct TWPBorders {
    int Sides = 0;            // bit 0 left, 1 top, 2 right, 3 bottom
    bool Box = false;         // a box around the paragraph
    bool Dotted = false, Double = false;
    int Width = -1;           // twips
    int Space = -1;           // twips between the border and the text
    int Colour[4] = {-1, -1, -1, -1};   // left, top, right, bottom: colour table indexes
    int Shading = -1;         // colour index of the background, 0 none
    int ShadingPercent = -1;  // 0..100
    bool operator==(const TWPBorders& o) const;
};

TWPBorders ReadParagraphBorders(const std::string& ParaWords);
// The paragraph words with their border and shading words replaced by B's.
std::string WithParagraphBorders(const std::string& ParaWords, const TWPBorders& B);
