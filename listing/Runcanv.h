// listing/Runcanv.h: conversions between the listing's twips, millimetres,
// centimetres and screen pixels. Horizontally the screen's own resolution
// applies; vertically a fixed 4 pixels per millimetre, so every vertical
// position in the designer is a whole number of millimetres.
#pragma once

#include <functional>
#include <string>

#include "listing/NOUCONTR.h"
#include "platform/ui/windows/Controls.h"
#include "platform/ui/windows/ExtCtrls.h"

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

// A panel that reports its moves.
class TNouPanel : public TPanel {
public:
    explicit TNouPanel(TComponent* AOwner) : TPanel(AOwner) {}
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
    TNotifyEvent OnPosChange;

protected:
    virtual void PositionChanged();
};

// The listing module's own texts (Spanish), for when no language file is
// given: 40002 and 45000..45003, 45032; empty for another number.
std::string ListingOwnText(int Number);
// Text Number of the language file, or the listing module's own.
std::string ListingText(const TFitxerDLL* Library, int Number);

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

// A control that keeps itself along one edge of its parent (Align), also
// when the parent changes size.
class TAlignedControl : public TCustomControl {
public:
    explicit TAlignedControl(TComponent* AOwner);
    ~TAlignedControl() override;
    TAlign Align() const { return align_; }
    void SetAlign(TAlign Value);
    void SetParent(TWinControl* AParent) override;
    // Places the control along its edge of the parent again.
    void Realign();
    bool InTabOrder() const override { return false; }

private:
    class Follower;
    TAlign align_ = alNone;
    Follower* follower_ = nullptr;
    bool realigning_ = false;
};

// The largest right and bottom edges of the visible children of Parent
// except Skip. A windowed child aligned along the resizing direction (top,
// bottom or client for a width; left, right or client for a height) counts
// with its own content extent, offset by its place, plus 1.
void ControlContentExtent(const TWinControl& Parent, const TControl* Skip, bool ForWidth, int& Right, int& Bottom);

enum TTipusRegla { rHoritzontal, rVertical };

// The ruler of the designer's canvas: centimetre numbers and millimetre
// marks (4 pixels a millimetre down, 96 pixels an inch across).
class TRegla : public TAlignedControl {
public:
    explicit TRegla(TComponent* AOwner);
    TTipusRegla Tipus() const { return tipus_; }
    // Ignored while locked and different; else unlocks, keeps the ruler's
    // thickness and repaints.
    void SetTipus(TTipusRegla Value);
    // A height above MaxDesignPixels is refused (the bounds stay).
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;

    // The designer's mark lists, and the lock of the kind.
    TStringList* Marks1() const { return marks1_.get(); }
    TStringList* Marks2() const { return marks2_.get(); }
    bool Locked = false;

    // The embedded designer: its offset (pixels) shifts the origin, its
    // ruler band hides the border lines, and its paper limits move the
    // vertical marks 20 pixels up.
    bool EmbeddedDesign = false;
    int OriginOffset = 0;
    bool DesignerRulerBand = false;
    bool PaperLimits = false;

    // Paints the ruler of kind Tipus on Canvas over a client area of
    // ClientWidth x ClientHeight pixels.
    static void PaintRuler(TCanvas& Canvas, TTipusRegla Tipus, int ClientWidth, int ClientHeight, TColor Colour,
                           bool Borders, int OriginPixels, int RowShift);

protected:
    void Paint() override;

private:
    TTipusRegla tipus_ = rVertical;
    std::unique_ptr<TStringList> marks1_, marks2_;
};

enum TTipusCambiaTamany { TCambiaHoritzontal, TCambiaVertical };

// The resize grip on a section: the vertical kind lies along the parent's
// bottom and drags its height, the horizontal kind along its right edge and
// drags its width; a black 2-pixel marker shows the new edge while dragging.
class TCambiaTamany : public TAlignedControl {
public:
    explicit TCambiaTamany(TComponent* AOwner);
    ~TCambiaTamany() override;

    TTipusCambiaTamany Tipus() const { return tipus_; }
    void SetTipus(TTipusCambiaTamany Value);
    int minWidth() const { return minWidth_; }
    int minHeight() const { return minHeight_; }
    // Below 4: Exception text 45001 (width) / 45000 (height). A parent
    // smaller than the new minimum grows to it.
    void SetminWidth(int Value);
    void SetminHeight(int Value);
    int Amplada() const { return amplada_; }
    int Altura() const { return altura_; }
    // Below 1: Exception text 45002 / 45003.
    void SetAmplada(int Value);
    void SetAltura(int Value);
    // The minimum size follows the parent's contents.
    bool Automatic = true;
    // Where the language file's texts come from (none: the module's own).
    const TFitxerDLL* FitxerIdioma = nullptr;

    bool Dragging() const { return dragging_; }
    // The marker while dragging (null otherwise).
    TPanel* Marker() const { return marker_; }
    int NewWidth() const { return newWidth_; }
    int NewHeight() const { return newHeight_; }

protected:
    void Paint() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseMove(TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;

private:
    void ApplyTipus();
    void PlaceMarker();
    TTipusCambiaTamany tipus_ = TCambiaVertical;
    int minWidth_ = 10, minHeight_ = 10;        // current (raised to the contents)
    int setMinWidth_ = 10, setMinHeight_ = 10;  // as set by the properties
    int amplada_ = 0, altura_ = 2;
    bool dragging_ = false;
    int startWidth_ = 0, startHeight_ = 0;
    TPoint startMouse_, parentScreen_;
    int newWidth_ = 0, newHeight_ = 0;
    int maxWidth_ = 0, maxHeight_ = 0;
    TPanel* marker_ = nullptr;
};
