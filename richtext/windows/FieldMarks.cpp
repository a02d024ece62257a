/*
 * Finds each run of merge-field text in a document and paints a mark at both its ends.
 * PaintFieldMarks walks the fragments, joining touching ones of the same island into one field,
 * and PaintMark turns a document position into a line and an x for PaintFieldMark to draw.
 */
#include "richtext/windows/FieldMarks.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

#include "richtext/windows/RtfTextDocument.h"

namespace {

// A mark beside the character boundary Position of Block: before it (Start)
// or after it, the height of its line.
void PaintMark(QPainter& p, const QTextDocument& doc, const QTextBlock& b, int Position, bool Start) {
    const QTextLayout* l = b.layout();
    if (!l) return;
    // Layout positions count from the block's start: position 105 in a block at 100 is 5.
    const int rel = Position - b.position();
    const QTextLine line = l->lineForTextPosition(rel);
    if (!line.isValid()) return;
    const QPointF origin = doc.documentLayout()->blockBoundingRect(b).topLeft();
    PaintFieldMark(p, QRectF(origin.x(), origin.y() + line.y(), line.width(), line.height()),
                   origin.x() + line.cursorToX(rel), Start);
}

}  // namespace

void PaintFieldMark(QPainter& p, const QRectF& Line, double X, bool Start) {
    const qreal h = Line.height();
    const qreal w = std::max<qreal>(2.0, h * 0.25);
    const QRectF r(Start ? X - w : X, Line.top(), w, h);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(r, FieldMarkBackground());
    p.setPen(QPen(Qt::white, std::max<qreal>(0.5, w / 3)));
    p.drawLine(QPointF(r.center().x(), r.top() + h * 0.2), QPointF(r.center().x(), r.bottom() - h * 0.2));
    p.restore();
}

void PaintFieldMarks(QPainter& Painter, const QTextDocument& Doc) {
    Painter.save();
    Painter.setRenderHint(QPainter::Antialiasing, false);
    // A field's text runs on over fragments of other formats: one pair of marks for it.
    QTextBlock startBlock;
    int start = -1, island = 0;
    QTextBlock lastBlock;
    int end = -1;
    auto close = [&] {
        if (start < 0) return;
        PaintMark(Painter, Doc, startBlock, start, true);
        PaintMark(Painter, Doc, lastBlock, end, false);
        start = -1;
        island = 0;
    };
    for (QTextBlock b = Doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QTextCharFormat cf = f.charFormat();
            const bool field = cf.property(RtfFieldProperty).toBool();
            const int id = cf.property(RtfIslandProperty).toInt();
            // A new paragraph also closes the field, as its first position lies one past end.
            // Fragments 10 to 14 and 14 to 20 of one island stay one field, with marks at 10 and
            // 20.
            if (!field || id != island || f.position() != end) close();
            if (!field) continue;
            if (start < 0) {
                startBlock = b;
                start = f.position();
                island = id;
            }
            lastBlock = b;
            end = f.position() + f.length();
        }
    // A field that ends the document has no later fragment to close it.
    close();
    Painter.restore();
}
