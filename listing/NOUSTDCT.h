// listing/NOUSTDCT.h: the text elements of listings: the single-line edit
// base of formulas and labels, and the memo.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "listing/NOUCONTR.h"

enum TNouAlignment { taLeftJustify, taRightJustify, taCenter, taJustify };

class TNouCustomEdit : public TNouWinControl {
public:
    explicit TNouCustomEdit(TComponent* AOwner);

    bool TabStop = true;
    int Alineacio() const { return alineacio_; }
    void SetAlineacio(int Value) { alineacio_ = Value; }
    bool TransParent = false;
    bool ClipTExt = true;
    bool Multilinea() const { return multilinea_; }
    void SetMultilinea(bool Value);
    bool Modified = false;

    // The element's text (the expression of a formula, the current language's
    // text of a label).
    const std::string& Text() const { return text_; }
    void SetText(const std::string& Value);
    // Called on every change of the text.
    virtual void Changed() {}

    // The automatic height: the taller of Font and Font2 plus the borders;
    // a multi-line element already taller keeps its size; quarter-turned
    // elements take it as their width.
    void AdjustHeight();
    int MinimumTextHeight() const;   // pixels
    // Fonts set through these adjust the height (not while loading).
    void SetFont(const TListingFont& Value);
    void SetFont2(const TListingFont& Value);
    // Screen bounds from outside keep the height (width when quarter-turned)
    // where the element keeps it.
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;

    TListingFont* Font2Ptr() { return &Font2; }
    TListingFont* FontPtr() { return &Font; }
    int PasGet() const { return Pas(); }
    void SetPasValue(int v) { SetPas(static_cast<TPasFont>(v)); }
    bool IsColorStored() const { return !ParentColor; }
    int ColorGet() const { return Color; }
    void SetColorValue(int v) { Color = v; }
    void FillPositionDialog(TObject* Dialog) override;
    void ApplyPositionDialog(TObject* Dialog) override;
    void ShowProperties(TObject* Sender) override;

    static const TClassInfo* Class();
    const TClassInfo* ClassInfo() const override { return Class(); }

protected:
    // A text element keeps its height (its width when quarter-turned) when
    // the bounds change from outside.
    virtual bool KeepsSize() const { return false; }
    bool adjusting_ = false;
    std::string text_;
    int alineacio_ = taLeftJustify;
    bool multilinea_ = false;
};

// The memo element: lines with the usual memo settings.
class TNouMemo : public TNouCustomEdit {
public:
    explicit TNouMemo(TComponent* AOwner);
    int Alignment = taLeftJustify;
    int BorderStyle = 1;   // bsSingle
    bool Ctl3D = false;
    int DragCursor = -12;
    int DragMode = 0;
    bool Enabled = true;
    bool HideSelection = true;
    TStringList* Lines() const { return lines_.get(); }
    int MaxLength = 0;
    bool OEMConvert = false;
    bool ParentCtl3D = false;
    bool ParentShowHint = true;
    bool ReadOnly = false;
    int ScrollBars = 0;
    bool ShowHint = false;
    bool ShowHintStored = false;   // written only when it does not follow the parent
    bool GetShowHint() const { return ShowHint; }
    void SetShowHint(bool v) { ShowHint = v; ShowHintStored = true; }
    int TabOrder = -1;
    bool WantReturns = true;
    bool WantTabs = false;
    bool WordWrap = false;

    // Inserting after an empty last line does nothing; after a non-empty
    // one appends (the memo's line rule).
    void InsertLine(int Index, const std::string& Line);
    void Loaded() override;

    static const TClassInfo* Class();
    const TClassInfo* ClassInfo() const override { return Class(); }

private:
    std::unique_ptr<TStringList> lines_;
};

// The text height in pixels of a font on the screen; the window layer
// installs the measurer (AdjustHeight raises without one).
extern std::function<int(const TListingFont&)> ListingTextHeight;
// The font's ascent in pixels on the screen (the text baseline alignment).
extern std::function<int(const TListingFont&)> ListingFontAscent;

// Pitch names in stream order.
const std::vector<std::string>& ListingPasNames();
