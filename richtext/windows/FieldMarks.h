// richtext/windows/FieldMarks.h: the marks at the start and the end of a
// document's merge fields, drawn white on a pale blue where a window shows
// them (they take no room in the text).
#pragma once

#include <QColor>

class QPainter;
class QRectF;
class QTextDocument;

// The colour behind a field's marks.
inline QColor FieldMarkBackground() { return QColor(183, 191, 242); }

// Draws the marks of Doc's merge fields (the text that RtfFieldProperty
// marks) with Painter set to the document's own coordinates.
void PaintFieldMarks(QPainter& Painter, const QTextDocument& Doc);

// One mark on Line (the rectangle of a line of text) at X: ending there
// (Start, before a field) or beginning there (after it).
void PaintFieldMark(QPainter& Painter, const QRectF& Line, double X, bool Start);
