// extrafields/ExtraFieldDesign.h: the geometry and bookkeeping of the
// extra-field page designer, apart from its window: where a selected
// control's handles sit, when a group move or a handle drag is allowed, how a
// memo's height snaps to whole lines, what a rubber band meets, what a moved
// control writes into its item, what a dropped row becomes, and a field's
// value list as the rows of its property dialog.
#pragma once

#include <string>
#include <vector>

#include "extrafields/ZQ7MANTX0.h"

// A control's bounds in its page's client area.
struct TDesignBounds {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    int Right() const { return Left + Width; }
    int Bottom() const { return Top + Height; }
    bool operator==(const TDesignBounds&) const = default;
};

// ---- handles -------------------------------------------------------------------

constexpr int kDesignHandleSize = 5;
constexpr int kLabelHandle = -1;

// The 5 x 5 square of handle Index (-1 a label's single handle, 0..7 the
// corners and edge middles clockwise from the top left) of a control.
TDesignBounds DesignHandleBounds(int Index, const TDesignBounds& Control);

// ---- moving and resizing ---------------------------------------------------------

// Whether every control of a selection may move by Dx, Dy: no new left below
// 0, no new right past ParentWidth, no new top below 0. There is no lower
// limit (the page scrolls).
bool SelectionMoveFits(const std::vector<TDesignBounds>& Controls, int ParentWidth, int Dx, int Dy);

// The bounds after dragging handle Index by Dx, Dy; false (Out untouched)
// when the result is refused: at most 40 pixels wide or high, a top above
// the page, a left at or before its edge, a right at or past BoxWidth.
bool ResizeByHandle(int Index, const TDesignBounds& Bounds, int Dx, int Dy, int BoxWidth, TDesignBounds& Out);

// A memo's height snapped to whole text lines of LineHeight plus 8: more
// than half a line rounds up, at most half a line rounds down, never below
// one line.
int SnapMemoHeight(int Height, int LineHeight);

// ---- rubber band -----------------------------------------------------------------

// The band from its origin with a signed width and height, as bounds with
// non-negative width and height.
TDesignBounds NormalizeBand(int Left, int Top, int Width, int Height);
// A non-empty intersection (a band of zero width or height meets nothing).
bool BoundsMeet(const TDesignBounds& A, const TDesignBounds& B);

// ---- storing positions -----------------------------------------------------------

// What the stored control is for its item.
enum class TDesignPart { Control, Label };

// Writes the bounds of a moved or resized control into its item; Scroll is
// the page's vertical scroll position. For a field's label, FieldBounds are
// the bounds of its field control (x and y are taken again from it); a moved
// field takes its label along when it has one (HasLabel), and a label place
// below 0 becomes 0. A frame also stores its caption.
void StoreItemBounds(TOldExtraItem& Item, TDesignPart Part, const TDesignBounds& Bounds, int Scroll,
                     const TDesignBounds& FieldBounds = {}, bool HasLabel = false,
                     const std::string& FrameCaption = {});

// ---- dropping --------------------------------------------------------------------

// A field's label text when dropped: its first character, then the rest in
// lower case (IMPORTE: Importe).
std::string DroppedFieldLabelText(const std::string& FieldName);
// The item of a free label or a frame dropped at P (box client coordinates)
// with scroll position Scroll. A frame is 65 x 65.
TOldExtraItem DroppedLabelItem(const std::string& Text, int X, int Y, int Scroll);
TOldExtraItem DroppedFrameItem(const std::string& Caption, int X, int Y, int Scroll);

// The box the drop lands on, as the dropped field's size needs it.
struct TDropBox {
    int Width = 0, Height = 0;  // the box's size
    int ClientWidth = 0;        // its client width
    int ScrollBarWidth = 17;    // a vertical scroll bar's width
};
// The item of a field dropped at X, Y: a memo (Type 'M') or an editor of
// Length characters, the label LabelText 88 pixels left of the control. An
// editor passing the box's client width is moved left by its overrun, its
// label with it.
TOldExtraItem DroppedFieldItem(const TAddedField& Field, const std::string& LabelText, int X, int Y, int Scroll,
                               const TDropBox& Box);
// The width of an editor of Length characters.
inline int EditorWidthForLength(int Length) { return Length * 8 + 7; }

// The first page holding an editor or memo of Field (exact name), -1 when
// the field is not placed.
int PlacedFieldPage(const TOldExtraDefinition& Definition, const std::string& Field);
// Whether Item is Field's editor or memo.
bool IsItemOfField(const TOldExtraItem& Item, const std::string& Field);

// ---- deleting --------------------------------------------------------------------

// One handle of the selection: the item it belongs to and whether to its label.
struct TDesignHandleRef {
    int Item = -1;
    TDesignPart Part = TDesignPart::Control;
};
// What a deletion does to one item.
enum class TDesignDeletion { Keep, RemoveItem, RemoveLabel };
// For each item of a page (in item order), what deleting the selection does:
// a selected label of a field whose control is not selected after it goes
// alone (the field stays without label); anything else selected goes whole.
std::vector<TDesignDeletion> PlanDeletion(const TOldExtraPage& Page, const std::vector<TDesignHandleRef>& Handles);
// Applies the plan: removed items go, removed labels leave their item with the
// label place -999, -999 and no text.
void ApplyDeletion(TOldExtraPage& Page, const std::vector<TDesignDeletion>& Plan);

// ---- the field's property dialog ------------------------------------------------

// The place of a label given back to a field that had none (its label x and y
// both 0 or both -999): 89 pixels left of the field, above it when that
// reaches past the left edge; an editor at 0, 0 gets its label below it.
void PlaceRestoredLabel(TOldExtraItem& Item);

struct TValueRow {
    std::string Value, Text;
    bool operator==(const TValueRow&) const = default;
};
// The rows a value list (#2 value #1 text #2 ...) shows in the dialog; a
// numeric field's blank value shows as 0. Always one row at least; a blank
// last row is dropped when more than two rows are left.
std::vector<TValueRow> ValueListRows(const std::string& List, bool Numeric);
// The value list of the rows: a numeric 0 counts as empty, an empty value is
// stored as one blank; one row without value and text gives no list.
std::string ValueListOfRows(const std::vector<TValueRow>& Rows, bool Numeric);

// The dialog's checks before OK; Row is 0-based into the rows, -1 when passed.
// More than one row with a blank value and a text: the last such row.
int BlankValueClash(const std::vector<TValueRow>& Rows);
// The first row with a value and no text.
int ValueWithoutText(const std::vector<TValueRow>& Rows);
// The later row of the first pair with equal texts.
int RepeatedText(const std::vector<TValueRow>& Rows);
// Whether Value (not blank) is already the value of another row than Row:
// numerically or as text for a numeric field, as text otherwise.
bool ValueRepeated(const std::vector<TValueRow>& Rows, int Row, const std::string& Value, bool Numeric);
