// listing/Runcanv.h: conversions between the listing's twips, millimetres,
// centimetres and screen pixels. Horizontally the screen's own resolution
// applies; vertically a fixed 4 pixels per millimetre, so every vertical
// position in the designer is a whole number of millimetres.
#pragma once

#include <functional>
#include <string>

#include "listing/NOUCONTR.h"

constexpr int kTwipsPerInch = 1440;
constexpr int kMaxDesignTwips = 32500;

// The screen's pixels per inch (96 unless the window layer sets another).
int ScreenPixelsPerInch();
void SetScreenPixelsPerInch(int Ppi);

double TwipsToCentimetres(int Twips);
double TwipsToMillimetres(int Twips);
// Above 52 cm / 520 mm: Exception "Conversión demasiado grande".
int CentimetresToTwips(double Centimetres);
int MillimetresToTwips(double Millimetres);
// Whole millimetres, halves away from zero, in the general float format.
std::string TwipsToMillimetresText(int Twips);
std::string TwipsToMillimetresEditText(int Twips, int Decimals);

// x by the screen's twips mapping; y in whole millimetres at 4 pixels each
// (y upward in twips, downward in pixels).
TListingPoint TwipsToScreen(TListingPoint Twips);
TListingPoint ScreenToTwips(TListingPoint Pixels);
// The screen's twips mapping on both axes (y upward in twips, downward in pixels).
TListingPoint TwipsToDevice(TListingPoint Twips);
int MaxDesignPixels();
// The designer's placement of a control; outside the embedded designer plain TwipsToScreen.
TListingPoint DesignerTwipsToScreen(const TListingControl* Control, TListingPoint Twips);
// Its way back: the twips of a control's pixel position in the designer.
TListingPoint DesignerScreenToTwips(const TListingControl* Control, TListingPoint Pixels);
TRect IntersectRects(const TRect& A, const TRect& B);
// Whole millimetres of a twips value (the designer's horizontal snap).
int SnapTwipsToMillimetre(int Twips);

class TPlanaDisseny;

// The top of a section in the designer, in twips (y upward): minus the
// report's top margin and the heights of the visible sections before it;
// 0 for a section whose report the designer does not show.
int SectionTopInDesigner(const TPlanaDisseny* Section);

// A plain window used as a coloured line.
class TControlColor : public TListingControl {
public:
    explicit TControlColor(TComponent* AOwner) : TListingControl(AOwner) {}
};

// The designer's drag outline: four one-pixel black lines on the control it
// is made for, and a 3 x 3 handle shown when placed at x >= 1.
class TCuadre : public TComponent {
public:
    TCuadre(TComponent* AOwner, TListingControl* AParent);
    ~TCuadre() override;
    void SetRect(int ALeft, int ATop, int AWidth, int AHeight, int HandleX, int HandleY);
    void MoveTo(int ATop);
    // Bits 1 top, 2 bottom, 4 left, 8 right; all four while the designer
    // has more than one element selected.
    void SetSides(int Flags);
    int Sides() const { return sides_; }

    TControlColor* TopLine() const { return lines_[0]; }
    TControlColor* RightLine() const { return lines_[1]; }
    TControlColor* BottomLine() const { return lines_[2]; }
    TControlColor* LeftLine() const { return lines_[3]; }
    TControlColor* Handle() const { return handle_; }
    TRect Rect() const { return TRect{left_, top_, left_ + width_, top_ + height_}; }

    // Serves the embedded designer window, whose four position markers along
    // the rulers follow the outline while it exists (PositionMarkers, given
    // by that window, shows them at the outline or hides them).
    bool EmbeddedWindow = false;
    std::function<void(bool Show, const TRect& Outline)> PositionMarkers;
    // The designer's count of selected elements (none: 0).
    std::function<int()> SelectedCount;
    // Scrolls the outline's pixel rectangle into view in the nearest scroll box.
    std::function<void(const TRect& Outline)> ScrollIntoView;
    // The designer page's bottom in the parent's pixels (-1: unknown); an
    // outline within 100 pixels of it is not scrolled to.
    int PageBottom = -1;

private:
    TListingControl* parent_;
    TControlColor* lines_[4];
    TControlColor* handle_;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0, handleX_ = 0, handleY_ = 0;
    int sides_ = 15;
};

// The listing module's own texts (Spanish), for when no language file is
// given: 40002 and 45000..45003, 45032; empty for another number.
std::string ListingOwnText(int Number);
// Text Number of the language file, or the listing module's own.
std::string ListingText(const TFitxerDLL* Library, int Number);
