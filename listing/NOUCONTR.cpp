// listing/NOUCONTR.cpp
#include "listing/NOUCONTR.h"

#include <algorithm>
#include <cmath>

#include "expr/Avaluador.h"
#include "core/Stdutils.h"
#include "listing/CINFORME.h"
#include "listing/ListingDesign.h"
#include "listing/PLANAD.h"
#include "listing/Runcanv.h"
#include "platform/rtl/ComponentStreams.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace {
// String lists are read into the object the getter gives, never assigned.
constexpr void (TNouElement::*kNoListSetter)(TStringList*) = nullptr;
}  // namespace

// PositionDialogClosed recognises these errors by the ending " is not built". Changing the wording
// here makes it treat them as refused input.
void ListingNotBuilt(const std::string& What) { throw Exception(What + " is not built"); }

int PasCharsPerInch(TPasFont Pas) {
    // The index is the ordinal of TPasFont, so the order must match the enum and kPasNames:
    // ordinal 3 gives 12. A value outside the table counts as 10.
    static const int cpi[] = {20, 17, 15, 12, 10, 6, 5};
    int i = static_cast<int>(Pas);
    return i >= 0 && i < 7 ? cpi[i] : 10;
}

// ---------------------------------------------------------------------------
// Fonts and margins

int TListingFont::Size() const {
    int ppi = ScreenPixelsPerInch();
    // Height is the character height in pixels with a negative sign. At 96 pixels per inch, -12
    // gives 12 * 72 / 96 = 9 points.
    return static_cast<int>(std::lround(-Height * 72.0 / ppi));
}

void TListingFont::SetSize(int Points) {
    // Rounding to whole pixels can lose a fraction: 10 points at 96 pixels per inch are 13.33,
    // stored as -13, which Size reads as 9.75 and rounds back to 10.
    Height = -static_cast<int>(std::lround(Points * double(ScreenPixelsPerInch()) / 72.0));
}

void TListingFont::Assign(const TPersistent* Source) {
    // A source of another class, or null, fails this cast and goes to the base class.
    if (auto* f = dynamic_cast<const TListingFont*>(Source)) {
        Charset = f->Charset;
        Color = f->Color;
        Height = f->Height;
        Name = f->Name;
        Orientation = f->Orientation;
        Pitch = f->Pitch;
        Style = f->Style;
        return;
    }
    TPersistent::Assign(Source);
}

const TClassInfo* TListingFont::Class() {
    static const TClassInfo* info = [] {
        TClassInfo& c = DescribeClass<TListingFont>("TFont", PersistentClassInfo());
        // The properties are added only to an empty description, so an already described class
        // does not get them twice. The static above makes the block run once per process.
        if (c.Props.empty()) {
            c.AddIntegerNoDefault("Charset", &CharsetIdents).Member(&TListingFont::Charset);
            c.AddIntegerNoDefault("Color", &ColorIdents).Member(&TListingFont::Color);
            c.AddIntegerNoDefault("Height").Member(&TListingFont::Height);
            c.AddString("Name").Member(&TListingFont::Name);
            c.AddInteger("Orientation", 0).Member(&TListingFont::Orientation);
            c.AddEnum("Pitch", {"fpDefault", "fpVariable", "fpFixed"}, 0).Member(&TListingFont::Pitch);
            c.AddSet("Style", {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"}, 0)
                .Member(&TListingFont::Style)
                .NoDefault();
        }
        return &c;
    }();
    return info;
}

const TClassInfo* TListingMargins::Class() {
    static const TClassInfo* info = [] {
        TClassInfo& c = DescribeClass<TListingMargins>("TMargins", PersistentClassInfo());
        if (c.Props.empty()) {
            // By the streaming convention a value equal to its default is left out of the stream,
            // so a new object has to start with the same 3.
            c.AddInteger("Left", 3).Member(&TListingMargins::Left);
            c.AddInteger("Top", 3).Member(&TListingMargins::Top);
            c.AddInteger("Right", 3).Member(&TListingMargins::Right);
            c.AddInteger("Bottom", 3).Member(&TListingMargins::Bottom);
        }
        return &c;
    }();
    return info;
}

// ---------------------------------------------------------------------------
// TListingControl

TListingControl::TListingControl(TComponent* AOwner) : TComponent(AOwner) {}

// A control takes its child controls with it, whoever owns them.
TListingControl::~TListingControl() {
    while (!controls_.empty()) delete controls_.back();
    // This takes the control out of its parent's list. The loop above depends on it: each deleted
    // child removes itself from controls_, and without that the loop would delete the same pointer
    // again.
    SetParent(nullptr);
}

void TListingControl::SetParent(TListingControl* AParent) {
    // Setting the same parent again returns early and so keeps the place in the z-order. A new
    // parent puts the control last, which is the front.
    if (AParent == parent_) return;
    if (parent_) {
        auto& v = parent_->controls_;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
    parent_ = AParent;
    if (parent_) parent_->controls_.push_back(this);
}

// The place in the parent's list is the z-order: 0 is the back, the last index the front, and -1
// means no parent.
int TListingControl::ZIndex() const {
    if (!parent_) return -1;
    auto& v = parent_->controls_;
    auto it = std::find(v.begin(), v.end(), this);
    return it == v.end() ? -1 : static_cast<int>(it - v.begin());
}

void TListingControl::BringToFront() {
    if (!parent_) return;
    auto& v = parent_->controls_;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
    v.push_back(this);
}

void TListingControl::SendToBack() {
    if (!parent_) return;
    auto& v = parent_->controls_;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
    v.insert(v.begin(), this);
}

void TListingControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    // The base version only stores the pixels. TNouElement::SetBounds adds the conversion to twips
    // and the notification.
    left_ = ALeft;
    top_ = ATop;
    width_ = AWidth;
    height_ = AHeight;
}

TComponent* TListingControl::GetParentComponent() const { return parent_; }

void TListingControl::SetParentComponent(TComponent* AParent) {
    // A parent that is not a listing control is ignored and the present parent stays.
    if (auto* p = dynamic_cast<TListingControl*>(AParent)) SetParent(p);
}

void TListingControl::GetChildren(const TGetChildProc& Proc, TComponent* Root) {
    // The loop walks a copy, so Proc may change the control list. Children that Root does not own
    // are not reported.
    for (TListingControl* c : std::vector<TListingControl*>(controls_))
        if (c->Owner() == Root) Proc(c);
}

void TListingControl::DefineProperties(TFiler& Filer) {
    TComponent::DefineProperties(Filer);
    auto ignoreInt = [](TReader& r) { r.SkipValue(); };
    // These names are accepted in a stream and their values skipped. There is no writer and the
    // data flag is false, so they are not written.
    for (const char* name : {"IsControl", "ExplicitLeft", "ExplicitTop", "ExplicitWidth", "ExplicitHeight",
                             "DesignSize"})
        Filer.DefineProperty(name, ignoreInt, nullptr, false);
}

const TClassInfo* TListingControl::Class() {
    static const TClassInfo* info = [] {
        TClassInfo& c = DescribeClass<TListingControl>("TListingControl", ComponentClassInfo());
        if (c.Props.empty()) {
            c.AddBoolean("AlignWithMargins", false).Member(&TListingControl::AlignWithMargins);
            c.AddIntegerNoDefault("Left").Access(&TListingControl::Left, &TListingControl::SetLeft);
            c.AddIntegerNoDefault("Top").Access(&TListingControl::Top, &TListingControl::SetTop);
            c.AddIntegerNoDefault("Width").Access(&TListingControl::Width, &TListingControl::SetWidth);
            c.AddIntegerNoDefault("Height").Access(&TListingControl::Height, &TListingControl::SetHeight);
            c.AddInteger("Cursor", 0, &CursorIdents).Member(&TListingControl::Cursor);
            c.AddString("Hint").Member(&TListingControl::Hint);
            // The default 1 is the ordinal of htContext in this list, so the order of the names
            // matters.
            c.AddEnum("HelpType", {"htKeyword", "htContext"}, 1).Member(&TListingControl::HelpType);
            c.AddString("HelpKeyword").Member(&TListingControl::HelpKeyword);
            c.AddInteger("HelpContext", 0).Member(&TListingControl::HelpContext);
            c.AddClass("Margins").Member(&TListingControl::Margins);
        }
        return &c;
    }();
    return info;
}

// ---------------------------------------------------------------------------
// TNouElement

TNouElement::TNouElement(TComponent* AOwner)
    : TListingControl(AOwner), condicion_(std::make_unique<TStringList>()) {
    ParentFont = false;
}

TNouElement::~TNouElement() = default;

// The result is a fresh list of the direct children that are elements. The callers that pass a
// setting down reach deeper levels because each child repeats the call for its own children.
std::vector<TNouElement*> TNouElement::ElementChildren() const {
    std::vector<TNouElement*> out;
    for (int i = 0; i < ControlCount(); ++i)
        if (auto* e = dynamic_cast<TNouElement*>(Controls(i))) out.push_back(e);
    return out;
}

void TNouElement::DeleteElement(TObject*) {
    if (AskDesignerQuestion(DllText(fitxerIdioma_, 40002), DllText(fitxerIdioma_, 42003), kAskOk | kAskCancel) !=
        kMrOk)
        return;
    // The element no longer exists after this, so neither this method nor its caller may touch it
    // again. Its destructor also deletes its child controls.
    delete this;
}

void TNouElement::SetAvaluador(TAvaluadorBasic* Evaluator) {
    avaluador_ = Evaluator;
    for (TNouElement* e : ElementChildren()) e->SetAvaluador(Evaluator);
    // Value goes back to 1 whenever an evaluator is set, also when it is the same one or null.
    Value = Variant(1);
}

void TNouElement::SetFitxerIdioma(TFitxerDLL* Library) {
    fitxerIdioma_ = Library;
    for (TNouElement* e : ElementChildren()) e->SetFitxerIdioma(Library);
}

void TNouElement::SetSelectionList(TStringList* List) {
    selectionList_ = List;
    for (TNouElement* e : ElementChildren()) e->SetSelectionList(List);
}

void TNouElement::BuildPopupMenu() {
    // Clearing first keeps a second call from doubling the entries. The actions capture this, so
    // they must not be run after the element is gone.
    PopupMenu.clear();
    PopupMenu.push_back({42000, true, true, [this] { DeleteElement(nullptr); }});
    PopupMenu.push_back({42001, true, true, [this] { BringElementToFront(); }});
    PopupMenu.push_back({42002, true, true, [this] { SendElementToBack(); }});
    PopupMenu.push_back({0, true, true, nullptr});
    PopupMenu.push_back({40532, true, true, [this] { ShowProperties(nullptr); }});
}

void TNouElement::ClickSelect() {
    // The designer window installs this hook. Without one the call raises instead of doing
    // nothing.
    if (!ListingClickSelect) ListingNotBuilt("Selecting an element with the mouse (no designer window)");
    ListingClickSelect(this);
}

namespace {

TPositionDialog& AsPositionDialog(TObject* Dialog) {
    auto* d = dynamic_cast<TPositionDialog*>(Dialog);
    // ListingNotBuilt throws, so the dereference below is reached only with a real position
    // dialog.
    if (!d) ListingNotBuilt("The position dialog of this window");
    return *d;
}

std::string JoinedCondition(const TStringList& Lines) {
    // A single line comes back unchanged, several are joined with one blank, and an empty list
    // gives an empty text. ApplyPositionDialog stores the joined text as one line, so a condition
    // of several lines becomes one.
    if (Lines.Count() == 1) return Lines.Get(0);
    std::string text;
    for (int i = 0; i < Lines.Count(); ++i) text += (i ? " " : "") + Lines.Get(i);
    return text;
}

}  // namespace

void TNouElement::FillPositionDialog(TObject* Dialog) {
    TPositionDialog& d = AsPositionDialog(Dialog);
    TInforme* report = Report();
    // The report itself and elements outside a section have no place on a page, so their offset
    // stays 0.
    const bool onSection = report && Section() && report != this;
    int offset = 0;
    if (onSection) {
        d.Report = report;
        d.Element = this;
        d.Avaluador = report->Avaluador();
        offset = SectionOffsetInPage();
    }
    const int marIz = report && report != this ? report->MarIz : 0;
    // Vertical twips are negative downwards, and the dialog shows positive distances from the top
    // of the page. With tTop_ -567 and offset -1134 the edit shows 567 + 1134 = 1701 twips in
    // millimetres.
    d.EVertical.Text = TwipsToMillimetresEditText(-tTop_ - offset, d.EVertical.Decimals);
    d.EHorizontal.Text = TwipsToMillimetresEditText(tLeft_ + marIz, d.EHorizontal.Decimals);
    d.EWidth.Text = TwipsToMillimetresEditText(tWidth_, d.EWidth.Decimals);
    d.EHeight.Text = TwipsToMillimetresEditText(-tHeight_, d.EHeight.Decimals);
    if (auto* text = dynamic_cast<TNouWinControl*>(this)) {
        d.Anclatge = text->Anclatge;
        d.Rotacion = text->RotacionEtiqueta();
    }
    d.ECondicion = JoinedCondition(*condicion_);
}

void TNouElement::ApplyPositionDialog(TObject* Dialog) {
    TPositionDialog& d = AsPositionDialog(Dialog);
    if (d.ModalResult == TPositionDialog::mrCancel) return;
    auto* textBase = dynamic_cast<TNouWinControl*>(this);
    if (textBase) textBase->Anclatge = d.Anclatge;
    TInforme* report = Report();
    const bool onSection = report && Section() && report != this;
    const int offset = onSection ? SectionOffsetInPage() : 0;
    const int marIz = report && report != this ? report->MarIz : 0;
    // The new bounds are collected in locals and stored together at the end, so a refused edit
    // leaves the element's bounds as they were.
    int left = tLeft_, top = tTop_, width = tWidth_, height = tHeight_;
    bool changed = false;

    // Reads an edit whose text is not what Shown would give; false when the
    // edit is left alone.
    auto refuse = [&](const TPositionEdit& Edit, const std::string& Message) {
        // The warning is shown first, then the edit to focus is noted, then the exception leaves
        // ApplyPositionDialog. Code after a call of refuse is therefore not reached.
        ShowDesignerWarning(ListingText(fitxerIdioma_, 40002), Message);
        d.FocusedEdit = &Edit;
        throw Exception(ListingText(fitxerIdioma_, 45000));
    };
    auto read = [&](const TPositionEdit& Edit, int Shown, int& Twips, const std::string& Message) {
        // The text is compared, not the number. The edit shows a rounded value, and reading an
        // untouched one back would shift the element by the rounding.
        if (!Edit.Enabled || Edit.Text == TwipsToMillimetresEditText(Shown, Edit.Decimals)) return false;
        double mm = 0;
        if (!TryStrToFloat(Trim(Edit.Text), mm)) refuse(Edit, Message);
        try {
            Twips = MillimetresToTwips(mm);   // above 520 mm counts as unreadable
        } catch (const Exception&) {
            refuse(Edit, Message);
        }
        return true;
    };
    const std::string invalid = ListingText(fitxerIdioma_, 45000);
    int v = 0;
    std::string verticalMessage = invalid;
    // Elements that are not text controls get a message naming the permitted range, which starts
    // where their section starts on the page.
    if (!textBase)
        verticalMessage = FormatWithArgs(ListingText(fitxerIdioma_, 45032),
                                         {Variant(TwipsToMillimetresText(-offset)), Variant(std::string("500"))});
    if (read(d.EVertical, -tTop_ - offset, v, verticalMessage)) {
        // This reverses the sum in FillPositionDialog: 1701 with offset -1134 gives -1701 + 1134 =
        // -567. A result above 0 would lie over the section's top and is refused.
        if (-v - offset < -kMaxDesignTwips || -v - offset > 0) refuse(d.EVertical, verticalMessage);
        top = -v - offset;
        changed = true;
    }
    if (read(d.EHorizontal, tLeft_ + marIz, v, invalid)) {
        // The edit includes the report's left margin, so a position inside the margin comes out
        // negative here and is refused.
        if (v - marIz < 0 || v - marIz > kMaxDesignTwips) refuse(d.EHorizontal, invalid);
        left = v - marIz;
        changed = true;
    }
    if (read(d.EHeight, -tHeight_, v, invalid)) {
        if (-v < -kMaxDesignTwips || -v > 0) refuse(d.EHeight, invalid);
        height = -v;
        changed = true;
    }
    // For other elements the width is read only when the dialog shows that edit.
    if ((textBase || d.EWidth.Visible) && read(d.EWidth, tWidth_, v, invalid)) {
        if (v < 0 || v > kMaxDesignTwips) refuse(d.EWidth, invalid);
        width = v;
        changed = true;
    }
    if (changed || (textBase && d.ModalResult == TPositionDialog::mrApplyChanges))
        SetTwipsBounds(left, top, width, height);
    // The list is replaced as a whole. A blank text leaves it empty, which EvaluateCondition takes
    // as true.
    condicion_->Clear();
    if (!Trim(d.ECondicion).empty()) condicion_->Add(d.ECondicion);
}

void TNouElement::PositionDialogClosed(TObject* Dialog, bool& CanClose) {
    TPositionDialog& d = AsPositionDialog(Dialog);
    try {
        ApplyPositionDialog(Dialog);
    } catch (const Exception& e) {
        // What is missing is said, not taken for a refused value.
        const std::string& m = e.Message;
        // The 13 characters are the length of " is not built", the ending ListingNotBuilt adds.
        // Such an error goes on to the caller, while any other Exception only keeps the dialog
        // open.
        if (m.size() >= 13 && m.compare(m.size() - 13, 13, " is not built") == 0) throw;
        CanClose = false;
        return;
    }
    if (d.ModalResult != TPositionDialog::mrOk && d.ModalResult != TPositionDialog::mrApplyChanges) return;
    // The edits are filled again from the stored twips, so they show what was really taken over
    // after rounding.
    FillPositionDialog(Dialog);
    if (d.HasTextWidth) d.TextWidth = TwipsToMillimetresText(tWidth_);
    // Applying keeps the dialog open; mrOk lets it close.
    if (d.ModalResult == TPositionDialog::mrApplyChanges) CanClose = false;
}

void TNouElement::SetPas(TPasFont Value) { pas_ = Value; }

bool ShowsPaperLimits(const TInforme& Report) {
    // The top margin is negative like all vertical twips, so both tests ask for a margin of more
    // than 396 twips. -400 passes and -396 does not.
    return IsEmbeddedDesign() && Report.MarIz > 396 && Report.MarSu < -396;
}

int TNouElement::SectionOffsetInPage() const {
    TInforme* report = Report();
    if (!report) return 0;
    int index = -1;
    for (int i = 0; i < report->SectionCount(); ++i)
        if (report->Section(i) == Parent()) index = i;
    // An element whose parent is not one of the report's sections gets offset 0.
    if (index < 0) return 0;
    // Sections up to the detail are stacked from the top margin down. With MarSu -400 and earlier
    // sections of -600 and -300 the offset is -1300. The general page header takes no room in this
    // sum.
    if (report->Detall >= index) {
        int offset = report->MarSu;
        for (int i = 0; i < index; ++i)
            if (!(report->TeCapPlanaGeneral && i == report->CapPlanaGeneral)) offset += report->Section(i)->THeight();
        return offset;
    }
    // A footer: from the page's bottom up.
    int pixels = 0;
    if (const TListingControl* holder = report->Parent(); holder && holder->Parent())
        pixels = holder->Parent()->Height();
    if (ShowsPaperLimits(*report)) pixels += 20;
    int offset = ScreenToTwips({0, pixels}).Y - report->MarIn;
    // Heights are negative, so subtracting them climbs from the bottom. From -15000, two footers
    // of -500 and -300 put the upper one at -14200. The section's own height is included, which
    // gives its top edge.
    for (int i = report->SectionCount() - 1; i >= index; --i) offset -= report->Section(i)->THeight();
    if (report->CapiPeuInforme() && report->CapiPeuPlana()) {
        // The page footer prints below the report footer.
        if (index == report->PeuInforme) offset -= report->Section(report->PeuPlana)->THeight();
        // The loop has already counted the report footer for the page footer, so its height is
        // taken off again. Both corrections rely on PeuPlana coming before PeuInforme in the
        // section order.
        if (index == report->PeuPlana) offset += report->Section(report->PeuInforme)->THeight();
    }
    return offset;
}

void TNouElement::NotifyRunEvent(uint8_t Kind, const std::string& GroupName) {
    for (TNouElement* e : ElementChildren()) e->NotifyRunEvent(Kind, GroupName);
}

void TNouElement::ShowProperties(TObject*) { ListingNotBuilt("The element's property dialog"); }

void TNouElement::Evaluate() {
    for (TNouElement* e : ElementChildren()) e->Evaluate();
}

void TNouElement::PrintOn(TCanvas* Canvas, int X, int Y, TRect& Area) {
    // A child's twips are relative to its parent, so the parent's position is added at each level.
    for (TNouElement* e : ElementChildren()) e->PrintOn(Canvas, X + e->TLeft(), Y + e->TTop(), Area);
}

void TNouElement::PlaceOnScreen() {
    TListingPoint origin, size;
    if (IsEmbeddedDesign()) {
        origin = DesignerTwipsToScreen(this, {tLeft_, tTop_});
        // The far corner is converted and the size taken as the difference, so elements that touch
        // in twips also share a pixel edge; rounding the size by itself could leave a gap.
        TListingPoint end = DesignerTwipsToScreen(this, {tLeft_ + tWidth_, tTop_ + tHeight_});
        size = {end.X - origin.X, end.Y - origin.Y};
    } else {
        origin = TwipsToScreen({tLeft_, tTop_});
        size = TwipsToScreen({tWidth_, tHeight_});
    }
    placing_ = true;
    // The qualified call skips the element's own SetBounds: the twips are not derived again and
    // OnPositionChanged does not fire. The minimum size applies to the pixels only, and the twips
    // keep the true size.
    TListingControl::SetBounds(origin.X, origin.Y, std::max(size.X, MinScreenSize()),
                               std::max(size.Y, MinScreenSize()));
    placing_ = false;
}

void TNouElement::SetTwipsBounds(int ATLeft, int ATTop, int ATWidth, int ATHeight) {
    StoreTwips(ATLeft, ATTop, ATWidth, ATHeight);
    PlaceOnScreen();
}

void TNouElement::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    AWidth = std::max(AWidth, MinScreenSize());
    AHeight = std::max(AHeight, MinScreenSize());
    // Pixels change the twips only outside the embedded designer, outside a placement, and when
    // ScreenBoundsToTwips allows it. Otherwise only the pixel bounds are stored.
    if (!placing_ && !IsEmbeddedDesign() && ScreenBoundsToTwips()) {
        TListingPoint o = TwipsToScreen({tLeft_, tTop_});
        TListingPoint s = TwipsToScreen({tWidth_, tHeight_});
        // Only a coordinate that differs from the pixels of the stored twips is converted.
        // Converting an unchanged one would replace its exact twips with a value rounded to a
        // pixel.
        if (ALeft != o.X) tLeft_ = ScreenToTwips({ALeft, 0}).X;
        if (ATop != o.Y) tTop_ = ScreenToTwips({0, ATop}).Y;
        if (AHeight != s.Y) tHeight_ = ScreenToTwips({0, AHeight}).Y;
        if (AWidth != s.X) tWidth_ = ScreenToTwips({AWidth, 0}).X;
    }
    TListingControl::SetBounds(ALeft, ATop, AWidth, AHeight);
    if (OnPositionChanged) OnPositionChanged(this);
}

void TNouElement::SetBoundsFromScreen(int ALeft, int ATop, int AWidth, int AHeight) {
    AWidth = std::max(AWidth, MinScreenSize());
    AHeight = std::max(AHeight, MinScreenSize());
    // As in SetBounds, the present pixels are worked out first so that unchanged sides keep their
    // exact twips. Here left and width are also brought to whole millimetres, while top and height
    // are converted without that step.
    TListingPoint o = TwipsToScreen({tLeft_, tTop_});
    TListingPoint s = TwipsToScreen({tWidth_, tHeight_});
    if (IsEmbeddedDesign()) {
        // The embedded designer places controls with the paper's left margin:
        // compare and convert back the way PlaceOnScreen placed them.
        o = DesignerTwipsToScreen(this, {tLeft_, tTop_});
        const TListingPoint end = DesignerTwipsToScreen(this, {tLeft_ + tWidth_, tTop_ + tHeight_});
        s = {end.X - o.X, end.Y - o.Y};
        if (ALeft != o.X) tLeft_ = SnapTwipsToMillimetre(DesignerScreenToTwips(this, {ALeft, 0}).X);
    } else if (ALeft != o.X) {
        tLeft_ = SnapTwipsToMillimetre(ScreenToTwips({ALeft, 0}).X);
    }
    if (ATop != o.Y) tTop_ = ScreenToTwips({0, ATop}).Y;
    if (AHeight != s.Y) tHeight_ = ScreenToTwips({0, AHeight}).Y;
    if (AWidth != s.X) tWidth_ = SnapTwipsToMillimetre(ScreenToTwips({AWidth, 0}).X);
    placing_ = true;
    TListingControl::SetBounds(ALeft, ATop, AWidth, AHeight);
    placing_ = false;
}

void TNouElement::SetCondicion(const TStrings* Value) {
    // A null Value just empties the condition. Value must not be the element's own list, which is
    // cleared before the copy starts.
    condicion_->Clear();
    if (Value)
        for (int i = 0; i < Value->Count(); ++i) condicion_->Add(Value->Get(i));
}

Variant TNouElement::EvaluateCondition() {
    std::string text = condicion_->Count() == 0 ? "" : condicion_->GetText();
    // No condition means true, but a condition without an evaluator means false.
    if (Trim(text).empty()) return Variant(true);
    if (!avaluador_) return Variant(false);
    try {
        // A TAval3 evaluates the text directly. Any other evaluator goes through its Formula and
        // Resultat, so its previous formula is overwritten.
        auto* aval = dynamic_cast<TAval3*>(avaluador_);
        TValor v;
        if (aval) {
            v = aval->EvaluateText(text);
        } else {
            avaluador_->Formula = text;
            avaluador_->Evaluate();
            v = avaluador_->Resultat;
        }
        // A result that is not boolean counts as false, as does any exception, so a faulty
        // condition does not stop the run.
        if (v.VarType() != varBoolean) return Variant(false);
        return v;
    } catch (...) {
        return Variant(false);
    }
}

void TNouElement::ClearEvaluated() {
    evaluated_ = 0;
    for (TNouElement* e : ElementChildren()) e->ClearEvaluated();
}

void TNouElement::SetTextModePrepared(bool Flag) {
    textModePrepared_ = Flag ? 1 : 0;
    for (TNouElement* e : ElementChildren()) e->SetTextModePrepared(Flag);
}

void TNouElement::BringElementToFront() { BringToFront(); }
void TNouElement::SendElementToBack() { SendToBack(); }

TPlanaDisseny* TNouElement::Section() const { return dynamic_cast<TPlanaDisseny*>(Parent()); }

TInforme* TNouElement::Report() const {
    // The search starts with the element itself, so a report returns itself; this is why callers
    // test report != this. The owner is asked only when the parent chain holds no report.
    for (const TListingControl* c = this; c; c = c->Parent())
        if (auto* r = dynamic_cast<const TInforme*>(c)) return const_cast<TInforme*>(r);
    if (auto* r = dynamic_cast<TInforme*>(Owner())) return r;
    return nullptr;
}

// ---------------------------------------------------------------------------
// TNouCustomControl

TNouCustomControl::TNouCustomControl(TComponent* AOwner) : TNouElement(AOwner) {
    Font2 = TListingFont("Roman 10cpi", 10);
}

void TNouCustomControl::SetAvaluador(TAvaluadorBasic* Evaluator) {
    avaluador_ = Evaluator;
    for (TNouElement* e : ElementChildren()) {
        // Each child is set to null first and then to the evaluator, so it sees a change even when
        // the same evaluator is given again.
        e->SetAvaluador(nullptr);
        e->SetAvaluador(Evaluator);
    }
    Value = Variant(1);
}

// These names are stored in listings and follow the ordinals of TPasFont, in the same order as the
// table in PasCharsPerInch.
static const char* const kPasNames[] = {"cpi20", "cpi17", "cpi15", "cpi12", "cpi10", "cpi6", "cpi5"};

const TClassInfo* TNouCustomControl::Class() {
    static const TClassInfo* info = [] {
        // The parent description is TListingControl's, so the twips properties and Condicion are
        // listed here and again in TNouWinControl::Class. A new common property has to go into
        // both.
        TClassInfo& c = DescribeClass<TNouCustomControl>("TNouCustomControl", TListingControl::Class());
        if (c.Props.empty()) {
            c.AddInteger("TLeft", 0).Access(&TNouElement::TLeft, &TNouElement::SetTLeft);
            c.AddInteger("TTop", 0).Access(&TNouElement::TTop, &TNouElement::SetTTop);
            c.AddInteger("TWidth", 0).Access(&TNouElement::TWidth, &TNouElement::SetTWidth);
            c.AddInteger("THeight", 0).Access(&TNouElement::THeight, &TNouElement::SetTHeight);
            c.AddBoolean("ParentFont", false).Member(&TListingControl::ParentFont);
            c.AddClass("Condicion").Access(&TNouElement::Condicion, kNoListSetter);
        }
        return &c;
    }();
    return info;
}

// ---------------------------------------------------------------------------
// TNouWinControl

TNouWinControl::TNouWinControl(TComponent* AOwner) : TNouElement(AOwner) {}

void TNouWinControl::AddTextModeLine(int, std::string&, TPasFont) {}

void TNouWinControl::SetRotacionEtiqueta(TAnglesRotacionEtiqueta Value) {
    bool wasQuarter = QuarterTurned();
    bool willQuarter = Value == re90 || Value == re270;
    rotacion_ = Value;
    // The sides are exchanged only when the text changes between lying and standing; 0 to 180
    // leaves them alone. While loading nothing is exchanged, because the stored bounds already
    // belong to the stored rotation.
    if (wasQuarter != willQuarter && !IsLoading()) {
        swapping_ = true;
        int w = TWidth(), h = THeight();
        // Widths are positive and heights negative, so the exchange also turns the signs: 1000 by
        // -300 becomes 300 by -1000.
        SetTwipsBounds(TLeft(), TTop(), -h, -w);
        swapping_ = false;
    }
}

const TClassInfo* TNouWinControl::Class() {
    static const TClassInfo* info = [] {
        TClassInfo& c = DescribeClass<TNouWinControl>("TNouWinControl", TListingControl::Class());
        if (c.Props.empty()) {
            c.AddInteger("TLeft", 0).Access(&TNouElement::TLeft, &TNouElement::SetTLeft);
            c.AddInteger("TTop", 0).Access(&TNouElement::TTop, &TNouElement::SetTTop);
            c.AddInteger("TWidth", 0).Access(&TNouElement::TWidth, &TNouElement::SetTWidth);
            c.AddInteger("THeight", 0).Access(&TNouElement::THeight, &TNouElement::SetTHeight);
            // The names stand for ordinals 0 and 1, so their order must stay that of the values
            // AnclatgeOrd gives.
            c.AddEnum("Anclatge", {"taLeft", "taRight"}, 0)
                .Access(&TNouWinControl::AnclatgeOrd, &TNouWinControl::SetAnclatgeOrd);
            c.AddBoolean("ParentFont", false).Member(&TListingControl::ParentFont);
            c.AddClass("Condicion").Access(&TNouElement::Condicion, kNoListSetter);
            c.AddEnum("RotacionEtiqueta", {"re0", "re90", "re180", "re270"}, 0)
                .Access(&TNouWinControl::RotacionOrd, &TNouWinControl::SetRotacionOrd);
        }
        return &c;
    }();
    return info;
}

// Pitch names shared by the classes that store Pas.
const std::vector<std::string>& ListingPasNames() {
    static const std::vector<std::string> names(std::begin(kPasNames), std::end(kPasNames));
    return names;
}

bool IsRedColour(int Colour) {
    const auto c = static_cast<uint32_t>(Colour);
    // The low byte is red, followed by green and blue. Pure red 0x0000FF passes, 0x0001FF fails
    // because of its green, and 0x000019 fails because 25 is not above 25. The top byte is not
    // looked at.
    return (c & 0xFFFF00u) == 0 && (c & 0xFFu) > 25;
}
