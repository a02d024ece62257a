// listing/Modi.h: the designer's selection handles and what the mouse does
// with them, window-free: where the eight handles of a selected element lie,
// the bounds a handle drag gives (clamped to the section, snapped to the
// grid), the move of a selection into another section, the rubber band, and
// the insertion of a new element with a palette tool. The design page
// (windows/ListingDesignF) feeds it pixel points and paints the result.
#pragma once

#include <string>
#include <vector>

#include "listing/NOUCONTR.h"
#include "listing/NOUEXTCT.h"

class TPlanaDisseny;


// The handles, in the order the handle set builds them.
enum TModiHandle : int {
    mhNone = -1,
    mhMain,          // top-left: moves
    mhTopRight,
    mhBottomRight,
    mhBottomLeft,
    mhTop,           // edge middles
    mhRight,
    mhBottom,
    mhLeft,
};
constexpr int kModiHandleCount = 8;

// Cursor kinds of the handles.
enum TModiCursor : int { mcDefault, mcSizeNESW, mcSizeNWSE, mcSizeNS, mcSizeWE };

// A pixel rectangle as left, top, width, height.
struct TPixelBounds {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    bool operator==(const TPixelBounds&) const = default;
};

// The selection-handle set of one selected element.
class TModiTot {
public:
    TModiTot(TNouElement* Pare, bool Habilitat) : pare_(Pare), habilitat_(Habilitat) {}

    TNouElement* Pare() const { return pare_; }
    // True for a single selection (eight black handles), false for the sets
    // of a multiple selection (the grey main handle only).
    bool Habilitat() const { return habilitat_; }
    void SetHabilitat(bool Value) { habilitat_ = Value; }

    // The handle's rectangle in the section's pixels.
    TPixelBounds HandleRect(TModiHandle Handle) const;
    // Lines show only the handles at their ends; a disabled set only its main handle.
    bool HandleShown(TModiHandle Handle) const;
    TModiCursor HandleCursor(TModiHandle Handle) const;
    // The shown handle at a section point (the resize handles first), mhNone when none.
    TModiHandle HandleAt(int X, int Y) const;

private:
    TNouElement* pare_;
    bool habilitat_;
};

// Handle rectangle of an element at (L, T, W, H).
TPixelBounds ModiHandleRect(TModiHandle Handle, const TPixelBounds& Element);

// The bounds a handle drag by (Dx, Dy) gives to an element that had Start at
// the press, on a section SW x SH pixels; Element (may be null) straightens lines.
TPixelBounds ComputeNewBounds(TModiHandle Handle, const TPixelBounds& Start, int Dx, int Dy, int SW, int SH,
                              const TNouElement* Element);

// The grid: a section pixel point to its snapped twips and screen points.
// Origin is where the page's ruler starts left of the section's x 0.
struct TSnappedPoint {
    TListingPoint Twips, Screen;
};
TSnappedPoint SnapPoint(const TPlanaDisseny& Section, TListingPoint Pixels, int Origin);
// The new bounds of a handle drag through the grid of Section (when its
// GEnabled is set); bounds that would pass its right or bottom edge stay unsnapped.
TPixelBounds SnapNewBounds(TModiHandle Handle, const TPixelBounds& Bounds, const TPlanaDisseny& Section,
                           int Origin);

// The smallest rectangle holding every element, in pixels (empty list: zeros).
TPixelBounds SelectionBounds(const std::vector<TNouElement*>& Selection);

// Moves Element into Section (its owner follows: the section itself when
// external, else the section's owner), keeping its pixel place.
void MoveElementToSection(TNouElement* Element, TPlanaDisseny* Section);
// The release of a handle drag with the outline at Outline (pixels of the
// target section): one element takes the outline (height down to whole
// millimetres); several move by the outline's displacement from the
// selection bounds at the press, each kept inside its section. A target
// other than the elements' section takes them first, unless it is external
// (then nothing moves and false is returned).
bool ApplyHandleDrag(const std::vector<TNouElement*>& Selection, TModiHandle Handle, TPlanaDisseny* Target,
                     const TPixelBounds& Outline, const TPixelBounds& StartBounds);

// The rubber band from the drag start to the pointer (right and bottom
// exclusive), and whether it selects an element whose pixel rectangle is
// given (an edge line alone does not).
TPixelBounds RubberBand(TListingPoint Start, TListingPoint Pointer);
bool RubberBandSelects(const TPixelBounds& Band, const TPixelBounds& Element);

// The element palette's tools: -1 the pointer, 0 label, 1 formula, 2 line,
// 3 rectangle, 4 fixed image, 7 variable image, 5 barcode, 6 circle.
struct TPaletteTool {
    int Tool;
    const char* Glyph;
    const char* ClassName;   // null for the pointer
    int Hint;                // language text number
};
const std::vector<TPaletteTool>& PaletteTools();
class TLlistaAliases;
// Whether the palette's variable-image tool serves the listing's data: a
// table of the aliases has a string field named by the first letter of its
// first field and "_IMAGEN". An alias that cannot tell (no table, a closed
// one) ends the search with what the aliases before it gave.
bool VariableImageFieldAvailable(const TLlistaAliases* Aliases);
// The line a drag with the line tool draws (start point, drag rectangle X1..Y2).
TMyShapeType LineShapeOfDrag(TListingPoint Start, int X1, int Y1, int X2, int Y2);
// Creates the element of Tool at the drag rectangle's corner with the
// section's evaluator, language and selection list and the report's font
// and pitch; the section grows to hold it. Unknown class:
// "GESTOR:Componente no registrado". The caller opens its properties.
TNouElement* InsertElementFromPalette(TPlanaDisseny& Section, int Tool, TListingPoint Start, int X1, int Y1, int X2,
                                      int Y2);
// A formula for a field-list name dropped at a section point: snapped, the
// name between "[" and "]" when it holds a blank.
TNouElement* DropFieldOnSection(TPlanaDisseny& Section, const std::string& Name, int X, int Y, int Origin);
