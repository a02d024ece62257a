// listing/ListingDesign.cpp: the report's layout of sections and title bars
// in the designer, the title-bar drag, and the group dialog's values.
#include "listing/ListingDesign.h"

#include <algorithm>

#include "core/Stdutils.h"
#include "listing/CINFORME.h"
#include "listing/INFOCONT.h"
#include "listing/Runcanv.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

// Places a report's sections on the design surface and turns what the user drags or enters there
// into section sizes and group settings. Sizes are kept in twips and pixel bounds are derived from
// them: ArrangeSections reads the heights and fills barTops_, the drag methods measure against
// barTops_, and DropTitleBar stores a new height and arranges again, so an arrangement has to come
// before a drag. The embedded designer has its own arrangement, fitted to a page. The hooks
// declared here connect the code to the windows.
std::function<int(const std::string&, const std::string&, int)> ListingDesignerQuestion;
std::function<void(const std::string&, const std::string&)> ListingDesignerWarning;
std::function<int(const std::string&, const std::vector<std::string>&)> ListingChooseFromList;
std::function<void(TNouElement*)> ListingClickSelect;
std::function<bool(const TInforme*)> ListingReportInDesigner;
std::function<int(const TInforme&)> ListingEmbeddedDesignerShift;
std::function<int(const TInforme&)> ListingEmbeddedPageBottom;
std::function<void(const TInforme&, const std::vector<TListingRulerMark>&)> ListingEmbeddedRulerMarks;

int SectionTitleHeight() { return IsEmbeddedDesign() ? 0 : 18; }

int AskDesignerQuestion(const std::string& Caption, const std::string& Message, int Buttons) {
    // Tested first because calling an empty std::function would throw std::bad_function_call,
    // which does not say which window is lacking.
    if (!ListingDesignerQuestion) ListingNotBuilt("The designer's question box (no window installed)");
    return ListingDesignerQuestion(Caption, Message, Buttons);
}

void ShowDesignerWarning(const std::string& Caption, const std::string& Message) {
    if (!ListingDesignerWarning) ListingNotBuilt("The designer's warning box (no window installed)");
    ListingDesignerWarning(Caption, Message);
}

int ChooseFromList(const std::string& Title, const std::vector<std::string>& Items) {
    if (!ListingChooseFromList) ListingNotBuilt("The list dialog (no window installed)");
    return ListingChooseFromList(Title, Items);
}

// ---------------------------------------------------------------------------
// Sections and title bars

int TInforme::TitleBarTop(int Index) const {
    // Index n_ is the closing bar under the last section, so the upper bound itself is allowed.
    // The test is against the capacity, not n_: an index above n_ passes, but ArrangeSections does
    // not update its entry.
    if (Index < 0 || Index > kMaxSections) throw ERangeError("Range check error");
    return barTops_[static_cast<size_t>(Index)];
}

int TInforme::TitleBarHeight(int Index) const {
    if (Index == n_) return IsEmbeddedDesign() ? 1 : kClosingTitleHeight;
    return SectionTitleHeight();
}

// Dragging a bar resizes the section above it, which is why bar 0 is refused and the closing bar,
// n_, is accepted.
bool TInforme::TitleBarDraggable(int Index) const {
    if (Index <= 0 || Index > n_) return false;
    // General headers keep their size: the bar under them does not drag.
    if (TeCapInformeGeneral && Index - 1 == CapInformeGeneral) return false;
    if (TeCapPlanaGeneral && Index - 1 == CapPlanaGeneral) return false;
    return true;
}

// Stacks title bar and section in turn. With 18-pixel bars and sections 100 and 50 high, the bars
// stand at 0 and 118 and the closing bar at 186.
void TInforme::ArrangeSections() {
    if (IsEmbeddedDesign()) return ArrangeEmbeddedSections();
    const int title = SectionTitleHeight();
    int top = 0;
    for (int i = 0; i < n_; ++i) {
        TPlanaDisseny* s = sections_[static_cast<size_t>(i)];
        barTops_[static_cast<size_t>(i)] = top;
        // A missing section still gets a bar position, the same as that of the next one, but takes
        // no room.
        if (!s) continue;
        s->Tag = i;
        const int height = TwipsToScreen({0, s->THeight()}).Y;
        s->SetBounds(0, top + title, s->Width(), height);
        // Under a hidden section the next bar follows its title directly, so it costs the height
        // of its bar alone.
        top = s->Visible ? s->Top() + s->Height() : s->Top();
    }
    barTops_[static_cast<size_t>(n_)] = top;
    FitHeightToSections();
}

// The embedded designer shows the page: the sections down to the detail from
// the top, the rest from the page's bottom up (the page footer lowest), the
// detail stretched between them.
void TInforme::ArrangeEmbeddedSections() {
    if (!ListingEmbeddedPageBottom)
        ListingNotBuilt("Arranging sections in the embedded listing designer (no designer page installed)");
    const int pageBottom = ListingEmbeddedPageBottom(*this);
    auto section = [this](int i) -> TPlanaDisseny* {
        return i >= 0 && i < n_ ? sections_[static_cast<size_t>(i)] : nullptr;
    };
    for (int i = 0; i < n_; ++i)
        if (TPlanaDisseny* s = section(i)) s->Tag = i;
    TPlanaDisseny* detail = section(Detall);
    // The general report header takes the detail's width and G settings and keeps its own place
    // and height. Both the twips and the pixel width are set, as the two are stored apart.
    if (TPlanaDisseny* g = TeCapInformeGeneral ? section(CapInformeGeneral) : nullptr; g && detail && g != detail) {
        g->SetTwipsBounds(g->TLeft(), g->TTop(), detail->TWidth(), g->THeight());
        g->SetBounds(g->Left(), g->Top(), detail->Width(), g->Height());
        g->SetGSizeX(detail->GSizeX());
        g->SetGSizeY(detail->GSizeY());
        g->GCSizeX = detail->GCSizeX;
        g->GCSizeY = detail->GCSizeY;
        g->GRatlles = detail->GRatlles;
        g->GEnabled = detail->GEnabled;
        g->GColor = detail->GColor;
        g->SetGVisible(detail->GVisible());
    }
    // Hidden before the heights are read, so that the page header counts as 0 in the stacking
    // below.
    if (TeCapInformeGeneral && TeCapPlanaGeneral)
        if (TPlanaDisseny* p = section(CapPlanaGeneral)) p->Visible = false;
    auto height = [](TPlanaDisseny* s) { return s->Visible ? TwipsToScreen({0, s->THeight()}).Y : 0; };
    int top = 0;
    for (int i = 0; i <= Detall && i < n_; ++i) {
        barTops_[static_cast<size_t>(i)] = top;
        if (TPlanaDisseny* s = section(i)) {
            s->SetBounds(0, top, s->Width(), height(s));
            top += s->Height();
        }
    }
    // Upward from the page's bottom, the last section lowest, the page
    // footer below the report footer.
    std::vector<int> lower;
    for (int i = Detall + 1; i < n_; ++i) lower.push_back(i);
    auto pf = std::find(lower.begin(), lower.end(), PeuPlana), rf = std::find(lower.begin(), lower.end(), PeuInforme);
    // Exchanges the two in the stacking order alone; bars and bounds are still stored under each
    // section's own index.
    if (pf != lower.end() && rf != lower.end()) std::iter_swap(pf, rf);
    int bottom = pageBottom;
    // Runs from the last entry upward. With the page bottom at 1000, a lowest section 40 high
    // lands at 960 and one 60 high above it at 900.
    for (auto it = lower.rbegin(); it != lower.rend(); ++it) {
        TPlanaDisseny* s = section(*it);
        const int h = s ? height(s) : 0;
        bottom -= h;
        barTops_[static_cast<size_t>(*it)] = bottom;
        if (s) s->SetBounds(0, bottom, s->Width(), h);
    }
    // The detail reaches the first lower section; the closing bar marks its
    // design height.
    if (detail && detail->Visible) detail->SetBounds(0, detail->Top(), detail->Width(), std::max(0, bottom - detail->Top()));
    // The stretching above touched the pixel bounds alone, so the design height comes from the
    // twips; a DesignHeight of -1 means none is set and THeight serves.
    const int designHeight = detail ? TwipsToScreen({0, detail->DesignHeight != -1 ? detail->DesignHeight : detail->THeight()}).Y : 0;
    barTops_[static_cast<size_t>(n_)] = (detail ? detail->Top() : top) + designHeight;
    const int margin = TwipsToScreen({0, MarSu}).Y;
    std::vector<TListingRulerMark> marks;
    for (int i = 0; i < n_; ++i) {
        TPlanaDisseny* s = section(i);
        if (!s) continue;
        s->Enabled = !s->Externa();
        // The first case that applies decides the colour, so the general headers take precedence
        // over the other roles a section may have.
        int colour = 0xD2FFFF;
        if ((TeCapInformeGeneral && i == CapInformeGeneral) || (capiPeuInforme_ && i == CapInforme)) colour = 0x9595FF;
        else if (TeCapPlanaGeneral && i == CapPlanaGeneral) colour = 0x0000FF;
        else if (capiPeuPlana_ && i == CapPlana) colour = 0xFAC6AF;
        else if (capiPeuPlana_ && i == PeuPlana) colour = 0xBBFFA4;
        marks.push_back({s->Top() + margin, colour});
    }
    // Optional, unlike the page bottom hook: without it the sections are arranged just the same.
    if (ListingEmbeddedRulerMarks) ListingEmbeddedRulerMarks(*this, marks);
}

void TInforme::ResetDesignHeight() { SetBounds(Left(), Top(), Width(), 20000); }

void TInforme::FitHeightToSections() {
    // Leaves 2000 pixels free under the closing bar: with that bar at 186 the report becomes 2186
    // high.
    SetBounds(Left(), Top(), Width(), barTops_[static_cast<size_t>(n_)] + 2000);
}

// The bar may not rise above the lowest edge of the visible controls in the section above. With
// that section's bar at 100 and an 18-pixel title, a control at 30 that is 20 high gives a MinTop
// of 168; hidden controls do not count.
void TInforme::TitleDragLimits(int Index, int& MinTop, int& MaxTop) const {
    if (!TitleBarDraggable(Index)) throw ERangeError("Range check error");
    TPlanaDisseny* above = sections_[static_cast<size_t>(Index - 1)];
    const int sectionTop = barTops_[static_cast<size_t>(Index - 1)] + SectionTitleHeight();
    MinTop = sectionTop;
    if (above)
        for (int c = 0; c < above->ControlCount(); ++c) {
            TListingControl* e = above->Controls(c);
            if (e->Visible) MinTop = std::max(MinTop, sectionTop + e->Top() + e->Height());
        }
    MaxTop = sectionTop + TwipsToScreen({0, -kMaxDesignTwips}).Y;
}

void TInforme::DropTitleBar(int Index, int NewTop) {
    int lo = 0, hi = 0;
    TitleDragLimits(Index, lo, hi);
    NewTop = std::clamp(NewTop, lo, hi);
    TPlanaDisseny* above = sections_[static_cast<size_t>(Index - 1)];
    if (!above) return;
    // The height is what lies between the title of the section above and the dropped bar: from a
    // bar at 100 with an 18-pixel title to 218 makes 100 pixels.
    const int height = NewTop - (barTops_[static_cast<size_t>(Index - 1)] + SectionTitleHeight());
    // Stored in twips before arranging, because ArrangeSections works the pixel height out of
    // THeight again and moves what lies below.
    above->SetTwipsBounds(above->TLeft(), above->TTop(), above->TWidth(), ScreenToTwips({0, height}).Y);
    ArrangeSections();
}

// ---------------------------------------------------------------------------
// Groups

std::vector<std::string> TInforme::GroupNamesOutermostFirst() const {
    std::vector<std::string> names;
    // Groups are numbered from the detail outward, so the highest number is the outermost: three
    // groups come out as 3, 2, 1.
    for (int g = NumeroGrups; g >= 1; --g) names.push_back(GroupName(g));
    return names;
}

// A group's sections lie at equal distance on both sides of the detail: with Detall at 5, group 2
// has its header at 3 and its footer at 7. The settings are read from the header, apart from the
// footer's presence, and a height of 0 stands for an absent section.
TInforme::TGroupSettings TInforme::GroupSettings(int Group) const {
    if (Group < 1 || Group > NumeroGrups) throw ERangeError("Range check error");
    TPlanaDisseny* head = Section(Detall - Group);
    TPlanaDisseny* foot = Section(Detall + Group);
    TGroupSettings g;
    g.Name = GroupName(Group);
    for (int i = 0; head && i < head->Formula()->Count(); ++i) g.Expression += head->Formula()->Get(i);
    g.Header = head && head->THeight() != 0;
    g.Footer = foot && foot->THeight() != 0;
    g.PageBreak = head && head->SaltPlanaAbans;
    g.RestartNumbering = head && head->IniNumPlana;
    g.Repeat = head && head->Repetir;
    g.ReplacesPageHeader = SustituirPerCap == Group;
    g.ReplacesPageFooter = SustituirPerPeu == Group;
    g.BooleanChange = head && head->CambioBooleano;
    return g;
}

// The comparison is exact, case included, and leaves out the group itself so that it can keep its
// name.
bool TInforme::GroupNameFree(int Group, const std::string& Name) const {
    for (int g = 1; g <= NumeroGrups; ++g)
        if (g != Group && GroupName(g) == Name) return false;
    return true;
}

void TInforme::ApplyGroupSettings(int Group, const TGroupSettings& Settings) {
    if (Group < 1 || Group > NumeroGrups) throw ERangeError("Range check error");
    TPlanaDisseny* head = Section(Detall - Group);
    TPlanaDisseny* foot = Section(Detall + Group);
    // Header and footer receive the same values, although GroupSettings reads them back from the
    // header.
    for (TPlanaDisseny* s : {head, foot}) {
        if (!s) continue;
        s->Caption = Settings.Name;
        s->Formula()->Clear();
        if (!Trim(Settings.Expression).empty()) s->Formula()->Add(Settings.Expression);
        s->SaltPlanaAbans = Settings.PageBreak;
        s->IniNumPlana = Settings.RestartNumbering;
        s->Repetir = Settings.Repeat;
        s->CambioBooleano = Settings.BooleanChange;
    }
    // Height 0 is what GroupSettings reads as absent. Switching a section on changes no height
    // here.
    if (head && !Settings.Header) head->SetTHeight(0);
    if (foot && !Settings.Footer) foot->SetTHeight(0);
    // One group at a time can replace the page header. Clearing the choice touches it only when
    // this group held it; 0 means none, as groups count from 1.
    if (Settings.ReplacesPageHeader) SustituirPerCap = Group;
    else if (SustituirPerCap == Group) SustituirPerCap = 0;
    if (Settings.ReplacesPageFooter) SustituirPerPeu = Group;
    else if (SustituirPerPeu == Group) SustituirPerPeu = 0;
    if (!IsEmbeddedDesign()) ArrangeSections();
}

// ---------------------------------------------------------------------------
// The section resize grip

void ContentExtent(const TListingControl& Parent, int& Right, int& Bottom) {
    // A parent without visible controls yields 0 for both.
    Right = Bottom = 0;
    for (int c = 0; c < Parent.ControlCount(); ++c) {
        const TListingControl* e = Parent.Controls(c);
        if (!e->Visible) continue;
        Right = std::max(Right, e->Left() + e->Width());
        Bottom = std::max(Bottom, e->Top() + e->Height());
    }
}

void DropSectionWidth(TPlanaDisseny& Section, int NewWidth) {
    int right = 0, bottom = 0;
    ContentExtent(Section, right, bottom);
    // The section cannot become narrower than its visible controls or 5 pixels, but the report's
    // right edge is applied afterwards and wins: a drop at 50 with controls reaching 120 gives
    // 120, or 100 in a report 100 wide with the section at 0.
    int width = std::max({NewWidth, right, 5});
    if (TListingControl* report = Section.Parent()) width = std::min(width, report->Width() - Section.Left());
    // The report's pixel width rounds up from the largest design extent.
    const int twips = std::min(ScreenToTwips({width, 0}).X, kMaxDesignTwips - Section.TLeft());
    Section.SetTwipsBounds(Section.TLeft(), Section.TTop(), twips, Section.THeight());
}

// ---------------------------------------------------------------------------
// The embedded designer's sheet of paper

TEmbeddedPageFrame EmbeddedPageFrame(const TInforme& R, int ShiftLeft, int ShiftTop) {
    // Papel -1 falls back to paper 9, and 0 means a custom size, held in tenths of a millimetre.
    const int paper = R.Papel == -1 ? 9 : R.Papel;
    int widthTwips = 0, heightMm = 0;
    // Forced landscape exchanges width and height for custom and standard papers alike; other
    // orientations take the sizes as they come.
    if (R.Orientacion == toForzarApaisada) {
        if (paper == 0) {
            widthTwips = MillimetresToTwips(R.AltoPapel / 10.0);
            heightMm = R.AnchoPapel / 10;
        } else {
            const auto size = GetStandardPaperSizeTwips(paper);
            widthTwips = size.second;
            // 14400 twips are 254 mm, and the division drops the fraction: 16838 twips give 297
            // mm.
            heightMm = size.first * 254 / 14400;
        }
    } else if (paper == 0) {
        widthTwips = MillimetresToTwips(R.AnchoPapel / 10.0);
        heightMm = R.AltoPapel / 10;
    } else {
        const auto size = GetStandardPaperSizeTwips(paper);
        widthTwips = size.first;
        heightMm = size.second * 254 / 14400;
    }
    // The 720 adds 0.05 mm before the fraction is dropped, so a width just short of a whole
    // millimetre still reaches it: 11905 twips give 210. It is taken before the shift, which
    // therefore does not alter the printable width.
    const int widthMm = (widthTwips * 254 + 720) / 14400;
    int shiftTwips = 0;
    if (ShowsPaperLimits(R)) {
        shiftTwips = ScreenToTwips({ShiftLeft, 0}).X;
        widthTwips -= shiftTwips;
        // Vertically the sheet is drawn at 4 pixels to the millimetre: a ShiftTop of 40 takes 10
        // mm off, and 297 mm become 287, or 1148 pixels.
        heightMm -= ShiftTop / 4;
    }
    TEmbeddedPageFrame f;
    f.SheetWidth = TwipsToScreen({widthTwips, 0}).X;
    f.SheetHeight = 4 * heightMm;
    f.Left = TwipsToScreen({R.MarIz - shiftTwips, 0}).X;
    auto wholeMm = [](int Twips) { return (Twips * 254 + 720) / 14400; };
    f.PrintableMillimetres = widthMm - wholeMm(R.MarIz) - wholeMm(R.MarDe);
    // Adding half the divisor rounds to the nearest twip: 190 mm give 10772.
    f.Width = TwipsToScreen({(f.PrintableMillimetres * 14400 + 127) / 254, 0}).X;
    f.Top = TwipsToScreen({0, R.MarSu}).Y - (ShowsPaperLimits(R) ? ShiftTop : 0);
    f.Height = f.SheetHeight - f.Top - TwipsToScreen({0, R.MarIn}).Y;
    return f;
}

void FitSectionsToPrintableWidth(TInforme& R, const TEmbeddedPageFrame& Frame) {
    if (R.RegHoritzontals != 1) return;
    // Uses the frame's whole millimetres, not its pixels, so the sections do not pick up a
    // rounding error from the screen.
    const int twips = MillimetresToTwips(Frame.PrintableMillimetres);
    for (int i = 0; i < R.SectionCount(); ++i)
        if (TPlanaDisseny* s = R.Section(i)) s->SetTWidth(twips);
}
