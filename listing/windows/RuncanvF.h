// listing/windows/RuncanvF.h: the designer's controls of the unit Runcanv: the
// panel that reports its moves, controls aligned along an edge of their
// parent, the rulers and the resize grip of a section.
#pragma once

#include <memory>

#include "listing/Runcanv.h"
#include "platform/ui/windows/Controls.h"
#include "platform/ui/windows/ExtCtrls.h"

// A panel that reports its moves.
class TNouPanel : public TPanel {
public:
    explicit TNouPanel(TComponent* AOwner) : TPanel(AOwner) {}
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
    TNotifyEvent OnPosChange;

protected:
    virtual void PositionChanged();
};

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
