// listing/ListingDesign.h: what the listing model asks of the designer's
// windows (question and warning boxes, the choice from a list, selecting an
// element with the mouse), installed by the window layer (ListingDesignF).
#pragma once

#include <functional>
#include <string>
#include <vector>

class TNouElement;
class TInforme;

// The height of a section's title bar in the designer (0 in the embedded designer).
int SectionTitleHeight();
constexpr int kClosingTitleHeight = 5;

// Buttons of the designer's question box, and the modal results it returns.
enum : int { kAskYes = 1, kAskNo = 2, kAskOk = 4, kAskCancel = 8 };
enum : int { kMrOk = 1, kMrCancel = 2, kMrYes = 6, kMrNo = 7 };

// The designer's question box; returns the modal result (the close box: cancel).
extern std::function<int(const std::string& Caption, const std::string& Message, int Buttons)> ListingDesignerQuestion;
// The designer's warning box (OK only).
extern std::function<void(const std::string& Caption, const std::string& Message)> ListingDesignerWarning;
// A list dialog titled Title: the chosen item's index, -1 when cancelled.
extern std::function<int(const std::string& Title, const std::vector<std::string>& Items)> ListingChooseFromList;
// Selects the element as a left click on it does (Shift held adds to the selection).
extern std::function<void(TNouElement* Element)> ListingClickSelect;

// Whether a designer window shows the report (none installed: false).
extern std::function<bool(const TInforme* Report)> ListingReportInDesigner;
// In embedded design, the pixels the designer window showing Report shifts
// its controls left by: its ruler's width while it shows the paper limits,
// plus its horizontal scroll position (installed by that window).
extern std::function<int(const TInforme& Report)> ListingEmbeddedDesignerShift;
// In embedded design, the bottom of the designer's page in pixels (installed
// by the designer window), and its ruler marks: each section's top in pixels
// (top margin included) with the colour of its kind.
extern std::function<int(const TInforme& Report)> ListingEmbeddedPageBottom;
struct TListingRulerMark {
    int Top;
    int Colour;
};
extern std::function<void(const TInforme& Report, const std::vector<TListingRulerMark>& Marks)> ListingEmbeddedRulerMarks;

// Each raises "... is not built" while its window is not installed.
int AskDesignerQuestion(const std::string& Caption, const std::string& Message, int Buttons);
void ShowDesignerWarning(const std::string& Caption, const std::string& Message);
int ChooseFromList(const std::string& Title, const std::vector<std::string>& Items);

class TListingControl;
class TPlanaDisseny;

// The largest right and bottom edges (pixels) of a control's visible children.
void ContentExtent(const TListingControl& Parent, int& Right, int& Bottom);
// The section resize grip's drop: the section takes the new pixel width, no
// narrower than its elements need (nor than 5 pixels) and no wider than the
// report right of it, and keeps it in twips so that the listing stores it.
void DropSectionWidth(TPlanaDisseny& Section, int NewWidth);

// The sheet of paper the embedded designer draws around a request's listing
// and the printable area inside it, in pixels: the report's paper (A4 when
// not forced), turned when forced landscape, less the margins. ShiftLeft and
// ShiftTop (pixels) are taken off while the paper's limits show.
struct TEmbeddedPageFrame {
    int SheetWidth = 0, SheetHeight = 0;
    int Left = 0, Top = 0, Width = 0, Height = 0;
    int PrintableMillimetres = 0;   // the printable width
};
TEmbeddedPageFrame EmbeddedPageFrame(const TInforme& Report, int ShiftLeft, int ShiftTop);
// After a change of paper or margins in the embedded designer: with one
// record per line every section takes the printable width.
void FitSectionsToPrintableWidth(TInforme& Report, const TEmbeddedPageFrame& Frame);
