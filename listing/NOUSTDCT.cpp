// listing/NOUSTDCT.cpp
#include "listing/NOUSTDCT.h"

#include <algorithm>

#include "listing/Runcanv.h"
#include "platform/rtl/Exceptions.h"

// Sizes the text elements of a listing and describes their properties for streaming. Font changes
// and the end of multi-line mode lead to AdjustHeight, which takes the height of the taller font
// from the installed measurer and applies it through SetBounds. SetBounds can hold the text
// dimension fixed against changes from outside, so placing_ and adjusting_ mark the changes an
// element makes itself. Loading skips the automatic height, which leaves the bounds that were read
// in force.
std::function<int(const TListingFont&)> ListingTextHeight;
std::function<int(const TListingFont&)> ListingFontAscent;

namespace {
// Typed null pointers fill the setter argument for list properties: the getter hands out the owned
// list, and no setter replaces it.
constexpr void (TNouElement::*kNoElementListSetter)(TStringList*) = nullptr;
constexpr void (TNouMemo::*kNoMemoListSetter)(TStringList*) = nullptr;
constexpr void (TNouCustomEdit::*kNoFontSetter)(TListingFont*) = nullptr;
constexpr int kCrHandPoint = -21;
}  // namespace

TNouCustomEdit::TNouCustomEdit(TComponent* AOwner) : TNouWinControl(AOwner) {
    Cursor = kCrHandPoint;
    Font2 = TListingFont("Roman 10cpi", 10);
    ParentColor = false;
    placing_ = true;
    // The qualified call goes straight to the base class, past the override that may hold the
    // size.
    TListingControl::SetBounds(0, 0, 121, 25);
    placing_ = false;
    // The pixel size is stored in twips as well. Each axis is converted on its own, 121 pixels for
    // the width and 25 for the height.
    StoreTwips(0, 0, ScreenToTwips({121, 0}).X, ScreenToTwips({0, 25}).Y);
}

void TNouCustomEdit::SetMultilinea(bool Value) {
    bool was = multilinea_;
    multilinea_ = Value;
    // Only the change from multi-line to single-line adjusts the height, because a multi-line
    // element may be taller than one line of text.
    if (was && !Value && !IsLoading()) AdjustHeight();
}

void TNouCustomEdit::SetText(const std::string& Value) {
    // An equal text returns here, so Changed runs for real changes only.
    if (Value == text_) return;
    text_ = Value;
    Changed();
}

int TNouCustomEdit::MinimumTextHeight() const {
    if (!ListingTextHeight) ListingNotBuilt("Measuring text on the screen (no measurer installed)");
    // Font heights are compared negated: -16 against -13 gives 16 > 13, so the -16 font is
    // measured. On a tie Font is used.
    const TListingFont& taller = -Font2.Height > -Font.Height ? Font2 : Font;
    return ListingTextHeight(taller) + 4;
}

void TNouCustomEdit::AdjustHeight() {
    if (IsLoading()) return;
    int h = MinimumTextHeight();
    // In a quarter-turned element the lines are stacked along the width, so the width is what has
    // to fit the text height.
    int current = QuarterTurned() ? Width() : Height();
    // With a minimum of 20, a multi-line element of 60 stays as it is and one of 12 grows to 20. A
    // single-line element is set to 20 in both cases.
    if (multilinea_ && current > h) return;
    // Lets the new size through SetBounds even where KeepsSize holds it. The flag is cleared on an
    // exception too, or later changes from outside would no longer be held.
    adjusting_ = true;
    try {
        if (QuarterTurned()) SetBounds(Left(), Top(), h, Height());
        else SetBounds(Left(), Top(), Width(), h);
    } catch (...) {
        adjusting_ = false;
        throw;
    }
    adjusting_ = false;
}

void TNouCustomEdit::SetFont(const TListingFont& Value) {
    Font.Assign(&Value);
    if (!IsLoading()) AdjustHeight();
}

void TNouCustomEdit::SetFont2(const TListingFont& Value) {
    Font2.Assign(&Value);
    if (!IsLoading()) AdjustHeight();
}

void TNouCustomEdit::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    // For an element of 100 by 20 that keeps its size, a request for 150 by 60 gives 150 by 20, or
    // 100 by 60 when quarter-turned. While loading, the requested bounds are taken whole.
    if (!IsLoading() && !adjusting_ && !placing_ && KeepsSize()) {
        if (QuarterTurned()) AWidth = Width();
        else AHeight = Height();
    }
    TNouWinControl::SetBounds(ALeft, ATop, AWidth, AHeight);
}

// The property dialog: listing/TextPropertyDialogs.cpp.

const TClassInfo* TNouCustomEdit::Class() {
    static const TClassInfo* info = [] {
        TClassInfo& c = DescribeClass<TNouCustomEdit>("TNouCustomEdit", TNouWinControl::Class());
        // The properties are added only to an empty description, so a description that is already
        // filled gets no duplicates.
        if (c.Props.empty()) {
            c.AddBoolean("TabStop", true).Member(&TNouCustomEdit::TabStop);
            // The position of a name is its stored value, so the order must stay that of
            // TNouAlignment.
            c.AddEnum("Alineacio", {"taLeftJustify", "taRightJustify", "taCenter", "taJustify"}, 0)
                .Access(&TNouCustomEdit::Alineacio, &TNouCustomEdit::SetAlineacio);
            c.AddBoolean("TransParent", false).Member(&TNouCustomEdit::TransParent);
            c.AddBoolean("ClipTExt", true).Member(&TNouCustomEdit::ClipTExt);
            c.AddClass("Font2").Member(&TNouElement::Font2);
            c.AddEnum("Pas", ListingPasNames(), cpi10).Access(&TNouCustomEdit::PasGet, &TNouCustomEdit::SetPasValue);
            c.AddBoolean("Multilinea", false).Access(&TNouCustomEdit::Multilinea, &TNouCustomEdit::SetMultilinea);
        }
        return &c;
    }();
    return info;
}

// ---------------------------------------------------------------------------
// TNouMemo

TNouMemo::TNouMemo(TComponent* AOwner) : TNouCustomEdit(AOwner), lines_(std::make_unique<TStringList>()) {
    // Replaces the smaller size that the base constructor has just set, again without the size
    // rule of SetBounds.
    placing_ = true;
    TListingControl::SetBounds(0, 0, 185, 89);
    placing_ = false;
    StoreTwips(0, 0, ScreenToTwips({185, 0}).X, ScreenToTwips({0, 89}).Y);
}

void TNouMemo::InsertLine(int Index, const std::string& Line) {
    if (Index < 0) return;
    // An index inside the list shifts the later lines down. Any index from the count upward means
    // the end: with one line "a", index 7 appends as the second line.
    if (Index < lines_->Count()) {
        lines_->Insert(Index, Line);
        return;
    }
    if (lines_->Count() > 0 && lines_->Get(lines_->Count() - 1).empty()) return;
    lines_->Add(Line);
}

void TNouMemo::Loaded() {
    TNouCustomEdit::Loaded();
    // Runs after the inherited step, so a memo that was just read starts as unmodified whatever
    // loading did to the flag.
    Modified = false;
}

const TClassInfo* TNouMemo::Class() {
    static const TClassInfo* info = [] {
        TClassInfo& c = DescribeClass<TNouMemo>("TNouMemo", TNouCustomEdit::Class(), [](TPersistent* o) -> TPersistent* {
            // An owner that is not a component becomes null here, and the memo is then created
            // without one.
            return new TNouMemo(dynamic_cast<TComponent*>(o));
        });
        if (c.Props.empty()) {
            const std::vector<std::string> alignments = {"taLeftJustify", "taRightJustify", "taCenter", "taJustify"};
            c.AddEnum("Align", {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient", "alCustom"}, 0)
                .Member(&TListingControl::Align);
            c.AddEnum("Alignment", alignments, 0).Member(&TNouMemo::Alignment);
            c.AddEnum("BorderStyle", {"bsNone", "bsSingle"}, 1).Member(&TNouMemo::BorderStyle);
            // The colour is stored only while ParentColor is false, which is how the constructor
            // leaves it.
            c.AddInteger("Color", kListingClWindow, &ColorIdents)
                .Access(&TNouCustomEdit::ColorGet, &TNouCustomEdit::SetColorValue)
                .StoredBy(&TNouCustomEdit::IsColorStored);
            c.AddBoolean("Ctl3D", false).Member(&TNouMemo::Ctl3D);
            c.AddInteger("DragCursor", -12, &CursorIdents).Member(&TNouMemo::DragCursor);
            c.AddEnum("DragMode", {"dmManual", "dmAutomatic"}, 0).Member(&TNouMemo::DragMode);
            c.AddBoolean("Enabled", true).Member(&TNouMemo::Enabled);
            c.AddClass("Font").Member(&TListingControl::Font);
            c.AddBoolean("HideSelection", true).Member(&TNouMemo::HideSelection);
            c.AddClass("Lines").Access(&TNouMemo::Lines, kNoMemoListSetter);
            c.AddInteger("MaxLength", 0).Member(&TNouMemo::MaxLength);
            c.AddBoolean("OEMConvert", false).Member(&TNouMemo::OEMConvert);
            c.AddBoolean("ParentColor", false).Member(&TListingControl::ParentColor);
            c.AddBoolean("ParentCtl3D", false).Member(&TNouMemo::ParentCtl3D);
            c.AddBoolean("ParentShowHint", true).Member(&TNouMemo::ParentShowHint);
            c.AddClass("PopupMenu");   // the element's own menu has no name: never written
            c.AddBoolean("ReadOnly", false).Member(&TNouMemo::ReadOnly);
            c.AddEnum("ScrollBars", {"ssNone", "ssHorizontal", "ssVertical", "ssBoth"}, 0).Member(&TNouMemo::ScrollBars);
            // SetShowHint raises ShowHintStored even when it sets false, so an explicit false is
            // kept apart from a value that was never set.
            c.AddBoolean("ShowHint", false).Access(&TNouMemo::GetShowHint, &TNouMemo::SetShowHint).NoDefault().Stored =
                [](const TPersistent& o) { return static_cast<const TNouMemo&>(o).ShowHintStored; };
            c.AddInteger("TabOrder", -1).Member(&TNouMemo::TabOrder);
            c.AddBoolean("Visible", true).Member(&TListingControl::Visible);
            c.AddBoolean("WantReturns", true).Member(&TNouMemo::WantReturns);
            c.AddBoolean("WantTabs", false).Member(&TNouMemo::WantTabs);
            c.AddBoolean("WordWrap", false).Member(&TNouMemo::WordWrap);
        }
        return &c;
    }();
    return info;
}
