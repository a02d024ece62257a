// listing/NOUCONTR.h: the base classes of every object of a listing
// definition (sections, elements, the report root) and the element
// interface the run, the designer and the stored form walk them through.
//
// The objects are window-free: a listing control keeps its parent, its child
// controls in z-order and its screen bounds in pixels, as the stored form
// needs them; the windows that show them belong to the designer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/fonutils.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Colors.h"
#include "platform/rtl/ComponentStreams.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Variant.h"
#include "platform/ui/Graphics.h"   // TRect, TCanvas (declared only)

class TAvaluadorBasic;   // expr/Avaluador.h
class TFitxerDLL;        // core/Stdutils.h
class TInforme;          // listing/CINFORME.h
class TPlanaDisseny;     // listing/PLANAD.h
class TNouElement;

// A point in twips or pixels.
struct TListingPoint {
    int X = 0, Y = 0;
    bool operator==(const TListingPoint&) const = default;
};

// Printer pitch of text mode, characters per inch: TPasFont of core/fonutils.
// Characters per inch of each pitch (20, 17, 15, 12, 10, 6, 5).
int PasCharsPerInch(TPasFont Pas);
enum TAnclatge { taLeft, taRight };
enum TAnglesRotacionEtiqueta { re0, re90, re180, re270 };
enum TFontPitch { fpDefault, fpVariable, fpFixed };

// Colours as the stored form names them (system colours 0xFF000000 + index).
constexpr int kListingClWindow = static_cast<int>(0xFF000005);
constexpr int kListingClWindowText = static_cast<int>(0xFF000008);
constexpr int kDefaultCharset = 1;

// A font as listings store it. Height is negative: the character height in
// pixels at the resolution of the screen that saved the listing.
class TListingFont : public TPersistent {
public:
    TListingFont() = default;
    TListingFont(const std::string& AName, int ASize) : Name(AName) { SetSize(ASize); }
    int Charset = kDefaultCharset;
    int Color = kListingClWindowText;
    int Height = -13;
    std::string Name = "MS Sans Serif";
    int Orientation = 0;
    int Pitch = fpDefault;
    uint32_t Style = 0;   // bit 0 bold, 1 italic, 2 underline, 3 strike-out

    // Points at the screen's pixels per inch (Runcanv), and back.
    int Size() const;
    void SetSize(int Points);
    void Assign(const TPersistent* Source) override;
    bool operator==(const TListingFont& o) const {
        return Charset == o.Charset && Color == o.Color && Height == o.Height && Name == o.Name &&
               Orientation == o.Orientation && Pitch == o.Pitch && Style == o.Style;
    }
    static const TClassInfo* Class();
    const TClassInfo* ClassInfo() const override { return Class(); }
};

// The margins of the control base (stored when not 3).
class TListingMargins : public TPersistent {
public:
    int Left = 3, Top = 3, Right = 3, Bottom = 3;
    static const TClassInfo* Class();
    const TClassInfo* ClassInfo() const override { return Class(); }
};

// The control part of listing objects: parent, children in z-order (the
// first is at the back), screen bounds and the control properties that the
// stored form keeps (Tag through Margins).
class TListingControl : public TComponent {
public:
    explicit TListingControl(TComponent* AOwner);
    // Frees the child controls too.
    ~TListingControl() override;

    TListingControl* Parent() const { return parent_; }
    // Appends the control at the front of its new parent's z-order.
    void SetParent(TListingControl* AParent);
    int ControlCount() const { return static_cast<int>(controls_.size()); }
    TListingControl* Controls(int Index) const { return controls_.at(static_cast<size_t>(Index)); }
    int ZIndex() const;   // place among the parent's controls, -1 without parent
    void BringToFront();
    void SendToBack();

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    // The control's bounds-setting override point (pixels).
    virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
    void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
    void SetTop(int v) { SetBounds(left_, v, width_, height_); }
    void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
    void SetHeight(int v) { SetBounds(left_, top_, width_, v); }

    bool Visible = true;
    // Whether the designer lets the user work on it.
    bool Enabled = true;
    int Color = kListingClWindow;
    bool ParentColor = false;
    int Cursor = 0;
    std::string Hint;
    int HelpType = 1;   // htKeyword 0, htContext 1
    std::string HelpKeyword;
    int HelpContext = 0;
    bool AlignWithMargins = false;
    TListingMargins Margins;
    int Align = 0;      // alNone
    bool ParentFont = false;
    TListingFont Font;
    // The tags its caption and text were read in: saved back unchanged as they came.
    TStringForms ReadStringForms;

    // Streams: records nested in a section become its child controls.
    bool HasParent() const override { return parent_ != nullptr; }
    TComponent* GetParentComponent() const override;
    void SetParentComponent(TComponent* AParent) override;
    // The child controls that Root owns, in z-order.
    void GetChildren(const TGetChildProc& Proc, TComponent* Root) override;
    // Accepts and drops the platform's design-time extras (IsControl,
    // Explicit*, DesignSize).
    void DefineProperties(TFiler& Filer) override;
    bool IsLoading() const { return HasState(csLoading) || HasState(csReading); }

    static const TClassInfo* Class();
    const TClassInfo* ClassInfo() const override { return Class(); }

private:
    TListingControl* parent_ = nullptr;
    std::vector<TListingControl*> controls_;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
};

// An edit of the position dialog, as the elements fill and read it.
struct TPositionEdit {
    std::string Text;
    bool Enabled = true;
    bool Visible = true;
    int Decimals = 0;   // of the millimetres shown
};

// The position dialog as the elements see it: vertical and horizontal
// position, height and width in millimetres, the print condition, the anchor
// and rotation of text elements, and how the dialog ended. The window that
// shows it belongs to the designer's property dialogs.
class TPositionDialog : public TObject {
public:
    static constexpr int mrOk = 1, mrCancel = 2, mrApplyChanges = 4;

    TPositionEdit EVertical, EHorizontal, EHeight, EWidth;
    std::string ECondicion;
    TAnclatge Anclatge = taLeft;
    TAnglesRotacionEtiqueta Rotacion = re0;
    int ModalResult = 0;

    // Given when the element lies on a report's section (the condition is
    // checked with that evaluator).
    TInforme* Report = nullptr;
    TNouElement* Element = nullptr;
    TAvaluadorBasic* Avaluador = nullptr;
    // The edit holding a refused value gets the focus.
    const TPositionEdit* FocusedEdit = nullptr;
    // The width field of the formula and label property dialogs, refreshed
    // after the dialog applied (HasTextWidth: the dialog has one).
    bool HasTextWidth = false;
    std::string TextWidth;
};

// One item of an element's popup menu: the language file's text that names
// it (0 for a separator), whether it shows and can be chosen, what it does.
struct TListingMenuItem {
    uint16_t Text = 0;
    bool Visible = true;
    bool Enabled = true;
    std::function<void()> Run;
};

// The element interface shared by both element bases: geometry in twips
// (y upward, heights negative), print condition, pitch, the references the
// report hands down, and the operations a run and the designer call.
class TNouElement : public TListingControl {
public:
    explicit TNouElement(TComponent* AOwner);
    ~TNouElement() override;

    // ---- the element interface, in slot order ----
    virtual void DeleteElement(TObject* Sender);
    virtual void SetAvaluador(TAvaluadorBasic* Evaluator);
    virtual void SetFitxerIdioma(TFitxerDLL* Library);
    virtual void SetSelectionList(TStringList* List);
    // Fills PopupMenu: delete, bring to front, send to back, a separator,
    // properties (items 0 to 4); elements add their own after them.
    virtual void BuildPopupMenu();
    // Selects the element as a click does; the popup menu's on-popup step,
    // which also shows and enables the element's own items.
    virtual void ClickSelect();
    // Position, size (millimetres) and condition into a TPositionDialog,
    // and back with range checks: a refused value warns (texts 40002, 45000),
    // focuses its edit and raises Exception text 45000; the geometry stays.
    virtual void FillPositionDialog(TObject* Dialog);
    virtual void ApplyPositionDialog(TObject* Dialog);
    // The dialogs' close handler: applies; an error keeps the dialog open
    // (CanClose false), as does apply changes after refilling it.
    void PositionDialogClosed(TObject* Dialog, bool& CanClose);
    // Where the element's section starts on the design page, in twips (y
    // upward), for the position dialog; 0 outside a report's section.
    int SectionOffsetInPage() const;
    virtual void SetPas(TPasFont Value);
    // 1 start of the report, 2 new page, 3 start of a group, 0 a detail record.
    virtual void NotifyRunEvent(uint8_t Kind, const std::string& GroupName);
    virtual void ShowProperties(TObject* Sender);
    virtual void Evaluate();
    // Prints the children at (X + TLeft, Y + TTop); Area is the page's
    // printable rectangle in twips.
    virtual void PrintOn(TCanvas* Canvas, int X, int Y, TRect& Area);
    virtual void SetTwipsBounds(int ATLeft, int ATTop, int ATWidth, int ATHeight);
    virtual void SetBoundsFromScreen(int ALeft, int ATop, int AWidth, int AHeight);

    // ---- geometry, twips ----
    int TLeft() const { return tLeft_; }
    int TTop() const { return tTop_; }
    int TWidth() const { return tWidth_; }
    int THeight() const { return tHeight_; }
    void SetTLeft(int v) { SetTwipsBounds(v, tTop_, tWidth_, tHeight_); }
    void SetTTop(int v) { SetTwipsBounds(tLeft_, v, tWidth_, tHeight_); }
    void SetTWidth(int v) { SetTwipsBounds(tLeft_, tTop_, v, tHeight_); }
    void SetTHeight(int v) { SetTwipsBounds(tLeft_, tTop_, tWidth_, v); }
    // (TWidth, THeight).
    TListingPoint GetTwipsSize() const { return TListingPoint{tWidth_, tHeight_}; }

    TPasFont Pas() const { return pas_; }
    int PasOrd() const { return pas_; }
    void SetPasOrd(int v) { SetPas(static_cast<TPasFont>(v)); }

    TStringList* Condicion() const { return condicion_.get(); }
    void SetCondicion(const TStrings* Value);
    // The condition's text through the evaluator; false when it is not a
    // Boolean or fails. An empty condition is true.
    Variant EvaluateCondition();

    void ClearEvaluated();
    void SetTextModePrepared(bool Flag);
    bool Evaluated() const { return evaluated_ != 0; }
    void SetEvaluated(bool v) { evaluated_ = v ? 1 : 0; }
    bool TextModePrepared() const { return textModePrepared_ != 0; }

    void BringElementToFront();
    void SendElementToBack();

    TAvaluadorBasic* Avaluador() const { return avaluador_; }
    TFitxerDLL* FitxerIdioma() const { return fitxerIdioma_; }
    TStringList* SelectionList() const { return selectionList_; }
    Variant Value;   // the element's current value
    // The popup menu BuildPopupMenu made; the designer shows it.
    std::vector<TListingMenuItem> PopupMenu;

    // The section holding the element, the report holding that section (or
    // the element itself when it is one); null outside.
    TPlanaDisseny* Section() const;
    TInforme* Report() const;

    // Called when the control receives a move.
    std::function<void(TObject*)> OnPositionChanged;

    // Raises the bounds to the 10 x 10 minimum and converts the screen
    // rectangle back to twips where it changed (the screen bounds override).
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;

    static constexpr int kMinScreenSize = 10;
    // The work font of text-mode output and the second font (Font2).
    TListingFont Font2{"Roman 10cpi", 10};
    TListingFont WorkFont;

protected:
    // Children of the interface: listing objects among the child controls.
    std::vector<TNouElement*> ElementChildren() const;
    // Stores the geometry without placing the control.
    void StoreTwips(int l, int t, int w, int h) { tLeft_ = l; tTop_ = t; tWidth_ = w; tHeight_ = h; }
    // Places the control on screen from the stored twips (step 2-4 of SetTwipsBounds).
    void PlaceOnScreen();
    void SetScreenBoundsDirect(int l, int t, int w, int h) { TListingControl::SetBounds(l, t, w, h); }
    // Whether a screen rectangle set from outside converts back to twips.
    virtual bool ScreenBoundsToTwips() const { return true; }
    // Sections have no minimum size.
    virtual int MinScreenSize() const { return kMinScreenSize; }

    TAvaluadorBasic* avaluador_ = nullptr;
    TFitxerDLL* fitxerIdioma_ = nullptr;
    TStringList* selectionList_ = nullptr;
    TPasFont pas_ = cpi10;
    bool placing_ = false;

private:
    int tLeft_ = 0, tTop_ = 0, tWidth_ = 0, tHeight_ = 0;
    std::unique_ptr<TStringList> condicion_;
    uint8_t evaluated_ = 0;
    uint8_t textModePrepared_ = 0;
};

// Base of the non-text elements (shape, image, barcode), of the section and
// of the report root. Stored: TLeft, TTop, TWidth, THeight, ParentFont,
// Condicion after the control properties.
class TNouCustomControl : public TNouElement {
public:
    explicit TNouCustomControl(TComponent* AOwner);
    void SetAvaluador(TAvaluadorBasic* Evaluator) override;
    bool Transparent = true;   // the report root clears it

    static const TClassInfo* Class();
    const TClassInfo* ClassInfo() const override { return Class(); }
};

// Base of the text elements: adds the anchor, the rotation and the
// text-mode line hook (slot 16).
class TNouWinControl : public TNouElement {
public:
    explicit TNouWinControl(TComponent* AOwner);

    // Adds the element's text to the text-mode line at column X (twips).
    virtual void AddTextModeLine(int X, std::string& Line, TPasFont Pitch);

    TAnclatge Anclatge = taLeft;
    int AnclatgeOrd() const { return Anclatge; }
    void SetAnclatgeOrd(int v) { Anclatge = static_cast<TAnclatge>(v); }
    TAnglesRotacionEtiqueta RotacionEtiqueta() const { return rotacion_; }
    // Swaps width and height between upright and quarter turns (not while read).
    void SetRotacionEtiqueta(TAnglesRotacionEtiqueta Value);
    int RotacionOrd() const { return rotacion_; }
    void SetRotacionOrd(int v) { SetRotacionEtiqueta(static_cast<TAnglesRotacionEtiqueta>(v)); }
    bool QuarterTurned() const { return rotacion_ == re90 || rotacion_ == re270; }

    // The pending text-mode line kept while several records print across.
    std::string PendingLine;
    int PendingY = 0;
    TPasFont PendingPas = cpi10;
    bool HasPendingLine = false;

    static const TClassInfo* Class();
    const TClassInfo* ClassInfo() const override { return Class(); }

protected:
    TAnglesRotacionEtiqueta rotacion_ = re0;
    bool swapping_ = false;
};

// Raised by an operation whose window or run half does not exist yet.
[[noreturn]] void ListingNotBuilt(const std::string& What);
class TInforme;
// The designer shows the paper's limits (20 more pixels of page) for a
// listing request's report with real left and top margins.
bool ShowsPaperLimits(const TInforme& Report);
// A font colour that counts as red for text mode and the text dialog:
// green and blue bytes 0, red byte above 25.
bool IsRedColour(int Colour);
