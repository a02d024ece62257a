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

// The cells of a table (the RTF of its rows, "\trowd ... \row"): their
// borders, spacing (paddings) and shading read into one set of values. Sides
// are those every cell has; a value the cells do not share is undefined
// (-1), a width the sides do not share is 0.
TWPBorders ReadCellBorders(const std::string& TableRtf);
// The rows with every cell's border, padding and shading words replaced by
// B's; an undefined value keeps each cell's own. The cells' text is kept.
std::string WithCellBorders(const std::string& TableRtf, const TWPBorders& B);
// A table of Rows x Columns empty cells, equal columns over Width twips,
// each cell with a thin border on every side.
std::string NewRtfTable(int Rows, int Columns, int Width);

// The document's colour table (its "{\colortbl ...}" in Prolog): the colour
// (0xRRGGBB) of an index, -1 for none or the automatic colour; and the index
// of a colour, added to the table (made when missing) when it is not there.
int RtfColourOf(const std::string& Prolog, int Index);
int RtfColourIndex(std::string& Prolog, int Rgb);
