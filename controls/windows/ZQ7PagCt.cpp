// controls/ZQ7PagCt.cpp
#include "controls/windows/ZQ7PagCt.h"

#include <QFont>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "controls/windows/ZQ7Edit.h"
#include "platform/ui/QtText.h"

// Keeps an ordered list of pages, draws a row of tabs for them and shows one page body at a time.
// The order of pages_ is the tab order, active_ is an index into it, and layout() turns both into
// page positions and visibility, so a change to either has to end there. Page indexes count hidden
// pages too, while tab numbers skip pages whose TabVisible is off; PageOfVisibleTab converts a tab
// number to a page index for painting and hit testing. Painting takes one of two routes by
// VisualStylesActive: DrawTab, or PaintStyled with DrawStyledCaption. A mouse press runs through
// TabAt and SetActivePageIndex, then raises OnChange.
std::function<bool()> PageControlXPLookActive;

TColor StyledTabCaptionColour(bool PageEnabled, bool XPLook, TColor FontColour) {
    if (PageEnabled) return FontColour;
    return XPLook ? clGray : clSilver;
}

TColor DarkenedTabColour(TColor Colour) {
    // System colours such as clBtnFace are not plain RGB values, so the colour is resolved before
    // its channels are taken apart.
    const TColor rgb = ColorToRGB(Colour);
    auto part = [&](int shift) -> TColor {
        const int v = static_cast<int>((rgb >> shift) & 0xFF);
        // The floor at 0 keeps a dark channel from wrapping round and spilling into its
        // neighbours: 0xF0 becomes 0xD0, while 0x10 becomes 0.
        return static_cast<TColor>(v <= 32 ? 0 : v - 32) << shift;
    };
    return part(0) | part(8) | part(16);
}

// The page control is owner as well as parent, so pages_ can hold plain pointers.
TZQ7TabSheet::TZQ7TabSheet(TZQ7Pagecontrol* Control) : TCustomControl(Control) {
    SetParent(Control);
    SetColor(clBtnFace);
    TabStop = false;
}

TZQ7Pagecontrol::TZQ7Pagecontrol(TComponent* Owner) : TCustomControl(Owner) {
    TFont f = Font();
    f.Name = "KorvanaPR9";
    f.Size = 9;
    SetFont(f);
    SetColor(clBtnFace);
    SetBounds(0, 0, 289, 193);
}

TZQ7TabSheet* TZQ7Pagecontrol::AddPage(const std::string& Caption) {
    auto* page = new TZQ7TabSheet(this);
    page->Caption = Caption;
    pages_.push_back(page);
    // The first page becomes the active one, so active_ is -1 only while there are no pages.
    if (active_ < 0) active_ = 0;
    layout();
    return page;
}

void TZQ7Pagecontrol::MovePage(TZQ7TabSheet* Page, int Index) {
    auto at = std::find(pages_.begin(), pages_.end(), Page);
    if (at == pages_.end()) return;
    // The active page is remembered by pointer because its index may change. With pages A, B, C
    // and A active, moving A to 2 gives B, C, A and active_ becomes 2.
    TZQ7TabSheet* active = active_ >= 0 ? pages_[active_] : nullptr;
    pages_.erase(at);
    // Index counts places after the page was taken out, so the highest value, the new PageCount(),
    // puts the page last.
    Index = std::clamp(Index, 0, PageCount());
    pages_.insert(pages_.begin() + Index, Page);
    if (active) active_ = static_cast<int>(std::find(pages_.begin(), pages_.end(), active) - pages_.begin());
    layout();
}

void TZQ7Pagecontrol::SetBounds(int left, int top, int width, int height) {
    TCustomControl::SetBounds(left, top, width, height);
    layout();
}

void TZQ7Pagecontrol::layout() {
    // With styles the pages lie one pixel up and to the left of where the system puts them.
    const int d = VisualStylesActive ? 1 : 0;
    for (int i = 0; i < PageCount(); ++i) {
        // At the default 289 by 193 with TabHeight 20 and no styles, a page lies at 2, 22 and
        // measures 285 by 169. The max keeps a very small control from giving negative sizes.
        pages_[i]->SetBounds(2 - d, TabHeight + 2 - d, std::max(0, Width() - 4), std::max(0, Height() - TabHeight - 4));
        if (VisualStylesActive) pages_[i]->SetColor(clWindow);
        pages_[i]->SetVisible(i == active_);
    }
    Invalidate();
}

void TZQ7Pagecontrol::SetActivePageIndex(int Index) {
    // Nothing happens for an index out of range or already active. OnChange is not raised here;
    // MouseDown raises it after its own call.
    if (Index < 0 || Index >= PageCount() || Index == active_) return;
    active_ = Index;
    layout();
}

int TZQ7Pagecontrol::PageOfVisibleTab(int Tab) const {
    if (Tab < 0) return -1;
    // Tab is counted down on visible pages only, because the test for TabVisible comes first. With
    // page 1 of three hidden, tab 1 gives page 2.
    for (int i = 0; i < PageCount(); ++i)
        if (pages_[i]->TabVisible && Tab-- == 0) return i;
    return -1;
}

std::string TZQ7Pagecontrol::caption(int page) const {
    const TZQ7TabSheet* p = pages_[page];
    if (p->Tag != 0 && TabText) return TabText(p->Tag);
    return p->Caption;
}

TRect TZQ7Pagecontrol::TabRect(int Tab) const {
    QFont f = ToQFont(Font());
    // Widths are measured in bold for every tab, since DrawTab writes the selected caption in
    // bold; otherwise tabs would shift when another one is selected.
    f.setBold(true);
    QFontMetrics fm(f);
    int x = 2;
    for (int t = 0;; ++t) {
        const int page = PageOfVisibleTab(t);
        if (page < 0) return TRect{};
        // Captions 40 and 30 pixels wide give tabs from 2 to 58 and from 58 to 104.
        const int w = fm.horizontalAdvance(ToQString(caption(page))) + 16;
        if (t == Tab) return Rect(x, 0, x + w, TabHeight);
        x += w;
    }
}

int TZQ7Pagecontrol::TabAt(int X, int Y) const {
    if (Y < 0 || Y >= TabHeight) return -1;
    for (int t = 0; PageOfVisibleTab(t) >= 0; ++t) {
        TRect r = TabRect(t);
        // The right edge is exclusive, so a point on the border of two tabs belongs to the right
        // one.
        if (X >= r.Left && X < r.Right) return t;
    }
    return -1;
}

void TZQ7Pagecontrol::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TCustomControl::MouseDown(Button, Shift, X, Y);
    // A click outside the tabs gives tab -1, which PageOfVisibleTab passes on as page -1.
    const int page = PageOfVisibleTab(TabAt(X, Y));
    // A click on the tab of a disabled page is ignored.
    if (Button != mbLeft || page < 0 || !pages_[page]->Enabled() || page == active_) return;
    SetActivePageIndex(page);
    if (OnChange) OnChange(this);
}

void TZQ7Pagecontrol::DrawTab(int Tab, const TRect& R, bool Selected) {
    QPainter* p = Canvas()->Painter();
    const int page = PageOfVisibleTab(Tab);
    QFont f = ToQFont(Font());
    QRect r(R.Left, R.Top, R.Width(), R.Height());
    if (Selected) {
        f.setBold(true);
        // The fill reaches two pixels below the tab and wipes out the body's top border there, so
        // that tab and page look joined.
        p->fillRect(r.adjusted(0, 0, 0, 2), ToQColor(clBtnFace));
    } else {
        p->fillRect(r.adjusted(0, 2, 0, 0), ToQColor(DarkenedTabColour(clBtnFace)));
    }
    p->setPen(QColor(0x808080));
    p->drawLine(r.left(), r.bottom(), r.left(), r.top() + (Selected ? 0 : 2));
    p->drawLine(r.left(), r.top() + (Selected ? 0 : 2), r.right(), r.top() + (Selected ? 0 : 2));
    p->drawLine(r.right(), r.top() + (Selected ? 0 : 2), r.right(), r.bottom());
    p->setFont(f);
    QRect tr = r.adjusted(0, 3, 0, 0);
    const QString text = ToQString(caption(page));
    if (!pages_[page]->Enabled()) {
        // Engraved: highlight one pixel right and down, then the shadow.
        p->setPen(ToQColor(clBtnHighlight));
        p->drawText(tr.translated(1, 1), Qt::AlignHCenter | Qt::AlignVCenter, text);
        p->setPen(ToQColor(clBtnShadow));
    } else {
        p->setPen(ToQColor(Font().Color));
    }
    p->drawText(tr, Qt::AlignHCenter | Qt::AlignVCenter, text);
}

void TZQ7Pagecontrol::DrawStyledCaption(int Tab, const TRect& R, bool Active) {
    QPainter* p = Canvas()->Painter();
    const int page = PageOfVisibleTab(Tab);
    const bool xp = PageControlXPLookActive && PageControlXPLookActive();
    p->setFont(ToQFont(Font()));
    p->setPen(ToQColor(StyledTabCaptionColour(pages_[page]->Enabled(), xp, Font().Color)));
    p->setBrush(Qt::NoBrush);
    // Centred, two pixels higher on the active tab, plus one.
    QRect r(R.Left, R.Top + 1 - (Active ? 2 : 0), R.Width(), R.Height());
    p->drawText(r, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, ToQString(caption(page)));
}

void TZQ7Pagecontrol::PaintStyled() {
    TCanvas& c = *Canvas();
    QPainter* p = c.Painter();
    p->setRenderHint(QPainter::Antialiasing, false);
    c.Brush.Color = Parent() ? Parent()->Color() : Color();
    c.FillRect(ClientRect());
    const QColor border(0x91, 0x9B, 0x9C);
    // The page body, white as the themed tab sheet.
    p->setPen(border);
    p->setBrush(ToQColor(clWindow));
    p->drawRect(0, TabHeight, Width() - 2, Height() - TabHeight - 2);
    p->setPen(QColor(0xD0, 0xD0, 0xBF));
    p->drawLine(Width() - 1, TabHeight + 1, Width() - 1, Height() - 1);
    p->drawLine(1, Height() - 1, Width() - 1, Height() - 1);
    auto tab = [&](int t, bool active) {
        TRect R = TabRect(t);
        QRect r(R.Left, R.Top + (active ? 0 : 2), R.Width(), R.Height() - (active ? 0 : 2));
        // The active tab is widened by two pixels on both sides and overlaps its neighbours.
        if (active) r.adjust(-2, 0, 2, 1);
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, QColor(0xFF, 0xFF, 0xFF));
        g.setColorAt(1, active ? QColor(0xFC, 0xFC, 0xFE) : QColor(0xEC, 0xEB, 0xE6));
        QPainterPath path;
        path.moveTo(r.left(), r.bottom() + 1);
        path.lineTo(r.left(), r.top() + 2);
        path.quadTo(r.left(), r.top(), r.left() + 2, r.top());
        path.lineTo(r.right() - 2, r.top());
        path.quadTo(r.right(), r.top(), r.right(), r.top() + 2);
        // The path stays open at the bottom: the fill closes it, but no border line is drawn
        // between tab and page.
        path.lineTo(r.right(), r.bottom() + 1);
        p->setRenderHint(QPainter::Antialiasing, true);
        p->setPen(border);
        p->setBrush(g);
        p->drawPath(path);
        // Smoothing serves the rounded corners only; the straight lines that follow would blur
        // with it.
        p->setRenderHint(QPainter::Antialiasing, false);
        if (active) {
            // The themed hot line along the active tab's top.
            p->setPen(QColor(0xFF, 0xC8, 0x3C));
            p->drawLine(r.left() + 2, r.top() + 1, r.right() - 2, r.top() + 1);
            p->setPen(QColor(0xE6, 0x8B, 0x2C));
            p->drawLine(r.left() + 1, r.top() + 2, r.right() - 1, r.top() + 2);
            p->setPen(QColor(0xFC, 0xFC, 0xFE));
            p->drawLine(r.left() + 1, r.bottom() + 1, r.right() - 1, r.bottom() + 1);
        }
        DrawStyledCaption(t, R, active);
    };
    for (int t = 0; PageOfVisibleTab(t) >= 0; ++t)
        if (PageOfVisibleTab(t) != active_) tab(t, false);
    // The active tab comes last, since it has to cover the edges of its neighbours.
    for (int t = 0; PageOfVisibleTab(t) >= 0; ++t)
        if (PageOfVisibleTab(t) == active_) tab(t, true);
}

void TZQ7Pagecontrol::Paint() {
    if (VisualStylesActive) {
        PaintStyled();
        return;
    }
    TCanvas& c = *Canvas();
    c.Brush.Color = Color();
    c.FillRect(ClientRect());
    QPainter* p = c.Painter();
    p->setPen(QColor(0x808080));
    p->drawRect(0, TabHeight, Width() - 1, Height() - TabHeight - 1);
    for (int t = 0; PageOfVisibleTab(t) >= 0; ++t)
        if (PageOfVisibleTab(t) != active_) DrawTab(t, TabRect(t), false);
    // As in the styled look, the selected tab is drawn after the others and after the body's
    // border, part of which it covers.
    for (int t = 0; PageOfVisibleTab(t) >= 0; ++t)
        if (PageOfVisibleTab(t) == active_) DrawTab(t, TabRect(t), true);
}
