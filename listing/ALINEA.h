// listing/ALINEA.h: the designer's alignment commands on the selected
// elements (the first selected is the reference) and the snap grid's
// settings for every section. Window-free.
#pragma once

#include <vector>

class TInforme;
class TNouElement;

enum TAlignCommand {
    acLeft,           // left edges equal
    acRight,          // right edges equal
    acSameWidth,
    acTop,            // top edges equal
    acBottom,         // bottom edges equal
    acSameHeight,
    acSpreadHorizontally,   // equal gaps between the first and the last by right edge
    acFormat,         // the first text element's font, transparency and colour
    acTextBaseline,
};

// Runs Command over Selection (nothing without elements; the spread needs
// two). Positions change through the twips setters.
void AlignElements(TAlignCommand Command, const std::vector<TNouElement*>& Selection);

// The snap grid of every section: on or off, shown or not, its colour.
void ApplyGridSettings(TInforme& Report, bool Enabled, bool Visible, int Color);
