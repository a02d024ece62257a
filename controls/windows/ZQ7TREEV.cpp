// controls/ZQ7TREEV.cpp
#include "controls/windows/ZQ7TREEV.h"

#include <QPainter>

#include <algorithm>

#include "controls/windows/ZQ7Edit.h"
#include "platform/ui/QtText.h"

namespace {
// Shows a flat list of nodes as an indented tree: the position in Items is the row, and Level sets
// only the indent. Keys and mouse move Selected and ask for a repaint, and Paint draws every row
// afresh in the font NodeFont picks. Painting and hit-testing share the row height and the 2 pixel
// top margin, so both must change together.
constexpr int kRowHeight = 18, kIndent = 16;
}

TZQ7TreeView2Font::TZQ7TreeView2Font(TComponent* Owner) : TCustomControl(Owner) {
    SetBounds(0, 0, 121, 97);
    segonFont_ = Font();
    segonFont_.Style = fsBold;
}

void TZQ7TreeView2Font::SetSegonFont(const TFont& Font) {
    segonFont_ = Font;
    // Counts font changes only; moving the selection does not add to it.
    ++repaints_;
    Invalidate();
}

const TFont& TZQ7TreeView2Font::NodeFont(int Index) const {
    return Index >= 0 && Index < static_cast<int>(Items.size()) && Items[Index].Data == 1 ? segonFont_ : Font();
}

void TZQ7TreeView2Font::KeyDown(uint16_t& Key, TShiftState Shift) {
    if ((Key == VK_UP || Key == VK_DOWN) && (Shift & ssAlt)) {
        Key = 0;   // swallowed
        return;
    }
    // The base class takes Key by reference, so a key it sets to 0 moves nothing below. From -1,
    // Down selects row 0.
    TCustomControl::KeyDown(Key, Shift);
    if (Key == VK_UP && Selected > 0) --Selected;
    else if (Key == VK_DOWN && Selected + 1 < static_cast<int>(Items.size())) ++Selected;
    else return;
    Invalidate();
}

void TZQ7TreeView2Font::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TCustomControl::MouseDown(Button, Shift, X, Y);
    // Y 40 gives 38 / 18 = row 2. A click below the last row keeps the old selection.
    const int i = (Y - 2) / kRowHeight;
    if (i >= 0 && i < static_cast<int>(Items.size())) Selected = i;
    if (CanFocus()) SetFocus();
    Invalidate();
}

void TZQ7TreeView2Font::Paint() {
    TCanvas& c = *Canvas();
    QPainter* p = c.Painter();
    c.Brush.Color = Color();
    c.FillRect(ClientRect());
    p->setPen(QColor(0x808080));
    p->drawRect(0, 0, Width() - 1, Height() - 1);
    for (int i = 0; i < static_cast<int>(Items.size()); ++i) {
        const TNode& n = Items[i];
        // Row 3 at level 2 starts at x 38, y 56, with its dotted line from 27 to 36.
        const int x = 6 + n.Level * kIndent, y = 2 + i * kRowHeight;
        if (n.Level > 0) {
            p->setPen(QPen(QColor(0xA0A0A0), 1, Qt::DotLine));
            p->drawLine(x - kIndent + 5, y + kRowHeight / 2, x - 2, y + kRowHeight / 2);
        }
        QFont f = ToQFont(NodeFont(i));
        p->setFont(f);
        QRect r(x, y, Width() - x - 4, kRowHeight);
        if (i == Selected) {
            QFontMetrics fm(f);
            QRect sel(x - 2, y + 1, fm.horizontalAdvance(ToQString(n.Text)) + 4, kRowHeight - 2);
            p->fillRect(sel, Focused() ? ToQColor(clHighlight) : QColor(0xD8D8D8));
            p->setPen(Focused() ? ToQColor(clHighlightText) : ToQColor(NodeFont(i).Color));
        } else {
            p->setPen(ToQColor(NodeFont(i).Color));
        }
        p->drawText(r, Qt::AlignVCenter | Qt::AlignLeft, ToQString(n.Text));
    }
}
