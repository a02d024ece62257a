// controls/ZQ7Descr.cpp
#include "controls/windows/ZQ7Descr.h"

#include <QFontMetrics>
#include <QPainter>

#include "core/ZQ7VGLOB.h"
#include "controls/windows/ZQ7Edit.h"
#include "platform/ui/QtText.h"

// Draws one line of text in a framed box and offers the whole text as hint when it had to be cut.
// SetCaption, SetBounds and Paint each end in updateHint, which compares ShownText with the full
// caption, so the hint follows both the text and the width.
TZQ7Descripcio::TZQ7Descripcio(TComponent* Owner) : TCustomControl(Owner) {
    TCustomControl::SetBounds(0, 0, 121, 21);
    SetColor(0xF0F0F0);
    TabStop = false;
}

void TZQ7Descripcio::SetCaption(const std::string& Text) {
    caption_ = Text;
    updateHint();
    Invalidate();
}

void TZQ7Descripcio::SetFrameColor(TColor Colour) {
    ColorMarc = Colour;
    Invalidate();
}

void TZQ7Descripcio::SetBounds(int left, int top, int width, int height) {
    TCustomControl::SetBounds(left, top, width, height);
    updateHint();
}

std::string TZQ7Descripcio::ShownText() const {
    if (!AmbPunts) return caption_;
    QFontMetrics fm(ToQFont(Font()));
    // Two pixels stay free at each side, the same room Paint gives the text, so what is measured
    // here fits there.
    const int room = Width() - 4;
    return FromQString(fm.elidedText(ToQString(caption_), Qt::ElideRight, room));
}

void TZQ7Descripcio::updateHint() {
    if (ShownText() != caption_) {
        Hint = caption_;
        ShowHint = true;
    } else if (!ConservaHint) {
        ShowHint = false;
    }
}

void TZQ7Descripcio::Paint() {
    TCanvas& c = *Canvas();
    QPainter* p = c.Painter();
    c.Brush.Color = Color();
    c.FillRect(ClientRect());
    p->setPen(ToQColor(ColorsGlobals ? (VisualStylesActive ? 0xDBCDBF : 0x808080) : ColorMarc));
    p->setBrush(Qt::NoBrush);
    p->drawRect(0, 0, Width() - 1, Height() - 1);
    p->setFont(ToQFont(Font()));
    p->setPen(ToQColor(Font().Color));
    const int align = Alignment == daLeft ? Qt::AlignLeft : Alignment == daRight ? Qt::AlignRight : Qt::AlignHCenter;
    p->drawText(QRect(2, 0, Width() - 4, Height()), align | Qt::AlignVCenter | Qt::TextSingleLine,
                ToQString(ShownText()));
    // AmbPunts is a plain field and changing it calls nothing, so the hint catches up at the next
    // paint.
    updateHint();
}
