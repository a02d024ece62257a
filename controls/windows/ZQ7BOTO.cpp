// controls/ZQ7BOTO.cpp
#include "platform/rtl/SysUtils.h"
#include "platform/ui/windows/HelpKey.h"
#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7MantBar.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <QWidget>

#include <algorithm>
#include <cctype>

#include "controls/windows/ZQ7Edit.h"
#include "controls/windows/ZQ7SGRID.h"
#include "core/ZQ7VGLOB.h"
#include "platform/ui/QtText.h"

// Paints the button controls, group frame and bevel, and routes function and navigation keys to
// the button that answers them. Pictures are drawn once into shared global tables indexed by
// tImatgeaPosar; the constructors fill the tables and the Paint methods read them. The base class
// handles the look and the pressed state, while descendants add focus behaviour, default pictures,
// auto-repeat or their own drawing. A key pressed on a button goes to DispatchButtonKey, which
// finds the window, asks its components in order which one answers, and clicks the button found.
// The edits reach the same routine through ZQ7EditServices.
TBitmap* ButtonImages[ButtonImageCount] = {};
// The index is the kind handed to gridMark: 0 magnifier, 1 up, 2 down, 3 and 4 the same triangles
// with a dot added.
TBitmap* GridTitleImages[5] = {};
// Entry 0 is the key at rest and entry 1 the key held down. The pair is made by the first
// tZQ4BotoTPV, not by EnsureButtonImages.
TBitmap* TouchKeyImages[2] = {};
// When false, tZQ4BotoTPV leaves its painting to the base class and looks like an ordinary button.
bool TouchKeyLook = true;
// TZQ7BotoF1 falls back on this hook when HelpKeyHook is empty. If both are empty, the help button
// does nothing beyond its normal click.
std::function<void(int Context)> HelpContextHook;

namespace {

// Indexed by the tImatgeaPosar value, so the order must match that enumeration entry by entry. The
// text matters too: drawImage reads the key label and the dimmed state out of it, and
// ButtonImageName builds resource names from it. A focused or disabled twin has to stand right
// after its plain entry, because the twin functions step by one.
const char* const kImageNames[ButtonImageCount] = {
    "tCap", "tBotoAnterior", "tBotoSiguiente", "tBoto_DEL", "tBoto_ESC_Salir", "tBoto_ESC_SalirEnfocat", "tBoto_F1",
    "tBoto_F2", "tBoto_F2_EMailFax", "tBoto_F2_SerieEMailFax", "tboto_F2_Ordre", "tboto_F2_Corrector", "tBoto_F3",
    "tBoto_F3_Desactivat", "tBoto_F4", "tBoto_F4_Exportar", "tBoto_F4_Fitxa", "tBoto_F4_Manteniment",
    "tBoto_F4_Proces", "tBOTO_F4_GrupoBusca", "tBOTO_F4_CancelaGrupoBusca", "tBOTO_FIN_Carta", "tBoto_FIN_eMail",
    "tBoto_FIN_Fax", "tBoto_FIN_Final", "tBoto_FIN_Gravar", "tBoto_FIN_PresentarAEAT", "tBoto_FIN_Impres",
    "tBoto_FIN_SerieFax", "tBoto_FIN_SerieEMail", "tBoto_FIN_Ultim", "tBoto_INI_Cancelar_Camp",
    "tBoto_INI_Cancelar", "tBoto_INI_Modificar", "tBoto_INI_Primer", "tBoto_INI_Rectificar", "tBoto_INS_Copiar",
    "tBoto_INS_Pegar", "tBoto_INS_Rectificar", "tBoto_INS_Referencia", "tBoto_INT_Aceptar",
    "tBoto_INT_AceptarEnfocat", "tBoto_INT_Envia", "tBoto_INT_EnviaEnfocat", "tBoto_INT_Gravar",
    "tBoto_INT_GravarEnfocat", "tBoto_INT_Imprimir", "tBoto_INT_ImprimirEnfocat", "tBoto_INT_Pantalla",
    "tBoto_INT_PantallaEnfocat", "tBotoLlarg_Imprimir", "tBotoLlarg_Reintentar", "tBotoLlarg_Cancelar",
    "tBotoLlarg_Aceptar", "tBotoPreview_Amplada", "tBotoPreview_Anterior", "tBotoPreview_Config",
    "tBotoPreview_FGran", "tBotoPreview_FPetit", "tBotoPreview_Plana", "tBotoPreview_Primer", "tBotoPreview_Real",
    "tBotoPreview_Seguent", "tBotoPreview_Ultim", "tBoto_Config", "tBoto_Redef_Doc", "tBoto_Redef_Txt",
    "tBoto_Redef_Grafic", "tBoto_Asterisc", "tBoto_CampsExtra", "tBoto_Filtre", "tBoto_Filtre_Desactivat",
    "tBotoSigneMes", "tBotoSigneMenys", "tBotoSubstituir", "tImatge_Buscar", "tImatge_Referencia",
    "tImatge_C_Afegits", "tImatge_AvPag", "tImatge_RePag", "tImatge_Espai", "tImatge_Asterisc", "tBoto_HLP_Busca",
    "tBoto_HLP_Busca_Desactivat", "tBoto_HLP_Cnt", "tBoto_HLP_Font", "tBoto_HLP_Impres", "tBoto_HLP_Dock_ON",
    "tBoto_HLP_Dock_OFF", "tTecla_F1", "tTecla_F1_Desactivat", "tTecla_F2", "tTecla_F2_Desactivat", "tTecla_F3",
    "tTecla_F3_Desactivat", "tTecla_F4", "tTecla_F4_Desactivat", "tTecla_F5", "tTecla_F6", "tTecla_F7",
    "tTecla_F8", "tTecla_F9", "tTecla_F10", "tTecla_F11", "tTecla_F12", "tTecla_INS", "tTecla_INS_Desactivat",
    "tTecla_SUP", "tTecla_SUP_Desactivat", "tTecla_INI", "tTecla_INI_Desactivat", "tTecla_FIN",
    "tTecla_FIN_Desactivat", "tTecla_INT", "tTecla_INT_Desactivat", "tTecla_ESC", "tTecla_ESC_Desactivat"};

bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// ---- The pictures, drawn anew: a key cap is a small labelled key; a button
// picture is one plain symbol in a colour that says what it does.

QImage keyCapImage(const std::string& label, bool disabled) {
    QImage img(24, 14, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(disabled ? 0xA0A0A0 : 0x505050));
    p.setBrush(QColor(disabled ? 0xF0F0F0 : 0xFAFAFA));
    p.drawRoundedRect(QRectF(0.5, 0.5, 23, 13), 2.5, 2.5);
    QFont f("DejaVu Sans");
    // Three-character labels such as "F10" or "INS" get a 7 pixel font so that they fit the 24
    // pixel cap; "F1" gets 8.
    f.setPixelSize(label.size() > 2 ? 7 : 8);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(disabled ? 0xA0A0A0 : 0x202020));
    p.drawText(QRect(0, 0, 24, 14), Qt::AlignCenter, QString::fromLatin1(label.c_str()));
    return img;
}

// The shapes symbolImage can draw; drawImage pairs each with the colour and the buttons it stands
// for.
enum Symbol { symLeft, symRight, symFirst, symLast, symCheck, symCross, symPlus, symMinus, symPrinter,
              symDisk, symScreen, symSearch, symStar };

// Draws one symbol on a transparent 24 x 24 square. Dimming replaces the colour before the pen is
// made, so every part that uses that colour turns grey, while white and other fixed fills stay as
// they are.
QImage symbolImage(Symbol sym, QColor colour, const std::string& text, bool dimmed) {
    QImage img(24, 24, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    if (dimmed) colour = QColor(0xA0A0A0);
    QPen pen(colour, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    switch (sym) {
    case symLeft: p.setBrush(colour); p.drawPolygon(QPolygonF({{16, 5}, {16, 19}, {7, 12}})); break;
    case symRight: p.setBrush(colour); p.drawPolygon(QPolygonF({{8, 5}, {8, 19}, {17, 12}})); break;
    case symFirst:
        p.setBrush(colour);
        p.drawPolygon(QPolygonF({{18, 5}, {18, 19}, {9, 12}}));
        p.drawLine(QPointF(6, 5), QPointF(6, 19));
        break;
    case symLast:
        p.setBrush(colour);
        p.drawPolygon(QPolygonF({{6, 5}, {6, 19}, {15, 12}}));
        p.drawLine(QPointF(18, 5), QPointF(18, 19));
        break;
    case symCheck: p.drawPolyline(QPolygonF({{5, 12.5}, {10, 17.5}, {19, 6.5}})); break;
    case symCross: p.drawLine(QPointF(6, 6), QPointF(18, 18)); p.drawLine(QPointF(18, 6), QPointF(6, 18)); break;
    case symPlus: p.drawLine(QPointF(12, 5), QPointF(12, 19)); p.drawLine(QPointF(5, 12), QPointF(19, 12)); break;
    case symMinus: p.drawLine(QPointF(5, 12), QPointF(19, 12)); break;
    case symPrinter:
        p.setPen(QPen(colour, 1.6));
        p.drawRect(QRectF(7, 3.5, 10, 6));
        p.setBrush(colour);
        p.drawRoundedRect(QRectF(3.5, 9.5, 17, 8), 1.5, 1.5);
        // The white sheet is drawn last so that it covers the lower part of the filled body and
        // looks as if it comes out of the printer.
        p.setBrush(Qt::white);
        p.drawRect(QRectF(7, 14.5, 10, 6));
        break;
    case symDisk:
        p.setPen(QPen(colour, 1.6));
        p.setBrush(colour);
        p.drawRoundedRect(QRectF(4, 4, 16, 16), 2, 2);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(7.5, 4.5, 9, 6));
        break;
    case symScreen:
        p.setPen(QPen(colour, 1.8));
        p.setBrush(QColor(0xE8F0FF));
        p.drawRoundedRect(QRectF(3.5, 4.5, 17, 12), 1.5, 1.5);
        p.drawLine(QPointF(12, 17), QPointF(12, 20));
        p.drawLine(QPointF(8, 20.5), QPointF(16, 20.5));
        break;
    case symSearch:
        p.drawEllipse(QPointF(10, 10), 5.5, 5.5);
        p.drawLine(QPointF(14.5, 14.5), QPointF(19.5, 19.5));
        break;
    case symStar: {
        QFont f("DejaVu Sans");
        f.setPixelSize(22);
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRect(0, 2, 24, 24), Qt::AlignCenter, "*");
        break;
    }
    }
    return img;
}


// ---- Small pictures of what a button does, drawn on a 24 x 24 square.

void pageShape(QPainter& p, const QRectF& r, const QColor& c) {
    // A sheet with its top right corner folded.
    const qreal f = 4;
    // The corner is cut by f on both sides, and the polyline below then draws the fold inside the
    // cut. The white fill hides whatever was painted beneath, which is what lets sheets overlap.
    QPolygonF sheet({r.topLeft(), {r.right() - f, r.top()}, {r.right(), r.top() + f}, r.bottomRight(), r.bottomLeft()});
    p.setPen(QPen(c, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::white);
    p.drawPolygon(sheet);
    p.drawPolyline(QPolygonF({{r.right() - f, r.top()}, {r.right() - f, r.top() + f}, {r.right(), r.top() + f}}));
}

// Draws n lines, step apart, to suggest writing. The last one is cut to 60 percent like the end of
// a paragraph: with w = 10 the earlier lines are 10 long and the last 6. A single line counts as
// the last and is shortened as well.
void textLines(QPainter& p, qreal x, qreal y, qreal w, int n, const QColor& c, qreal step = 3) {
    p.setPen(QPen(c, 1.2, Qt::SolidLine, Qt::FlatCap));
    for (int i = 0; i < n; ++i) p.drawLine(QPointF(x, y + i * step), QPointF(x + (i == n - 1 ? w * 0.6 : w), y + i * step));
}

void envelopeShape(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(QPen(c, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::white);
    p.drawRect(r);
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({r.topLeft(), {r.center().x(), r.center().y() + 1}, r.topRight()}));
}

void pencilShape(QPainter& p, QPointF tip, QPointF end, const QColor& c) {
    // A pencil from its tip to its top, drawn as a slanted body and a point.
    const QPointF d = end - tip;
    // The length is a divisor on the next line, so tip and end must be different points.
    const qreal len = std::hypot(d.x(), d.y());
    // u points from the tip to the top and n is perpendicular to it, so the same shape comes out
    // at any slant.
    const QPointF u = d / len, n(-u.y(), u.x());
    const qreal w = 2.2;
    // The point takes the first 4 units and the body starts at a. With w = 2.2 to each side the
    // pencil is 4.4 units thick.
    const QPointF a = tip + u * 4;
    QPolygonF body({a + n * w, end + n * w, end - n * w, a - n * w});
    p.setPen(QPen(c, 1.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(0xF2B441));
    p.drawPolygon(body);
    p.setBrush(QColor(0xF5DEB3));
    p.drawPolygon(QPolygonF({tip, a + n * w, a - n * w}));
    p.setBrush(c);
    p.drawEllipse(tip + u * 0.8, 0.8, 0.8);
}

// Walks round the circle in 16 steps of 22.5 degrees, even steps at the full radius and odd ones
// at 72 percent, which gives 8 teeth. With r = 9.5 the teeth reach 9.5 and the gaps 6.84.
void gearShape(QPainter& p, QPointF c, qreal r, const QColor& col) {
    QPainterPath path;
    const int teeth = 8;
    for (int i = 0; i < teeth * 2; ++i) {
        const qreal a0 = (i - 0.5) * M_PI / teeth, a1 = (i + 0.5) * M_PI / teeth;
        const qreal rr = i % 2 == 0 ? r : r * 0.72;
        const QPointF p0 = c + QPointF(std::cos(a0) * rr, std::sin(a0) * rr);
        const QPointF p1 = c + QPointF(std::cos(a1) * rr, std::sin(a1) * rr);
        if (i == 0) path.moveTo(p0);
        else path.lineTo(p0);
        path.lineTo(p1);
    }
    path.closeSubpath();
    path.addEllipse(c, r * 0.32, r * 0.32);
    // With the odd-even rule the inner ellipse becomes a hole through the gear; a winding fill
    // could paint it solid, depending on the direction of the outlines.
    path.setFillRule(Qt::OddEvenFill);
    p.setPen(QPen(col.darker(120), 0.8));
    p.setBrush(col);
    p.drawPath(path);
}

// Draws a filled triangle pointing from "from" to "to". Its point lies 1.5 units past "to" and its
// base "size" units behind it, with a half-width of 0.8 times size: 3.6 for the default 4.5. The
// two points must differ, since their distance is a divisor. The pen is left switched off, so a
// caller that draws lines afterwards must set its own.
void arrowHead(QPainter& p, QPointF from, QPointF to, const QColor& c, qreal size = 4.5) {
    const QPointF d = to - from;
    const qreal len = std::hypot(d.x(), d.y());
    const QPointF u = d / len, n(-u.y(), u.x());
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(QPolygonF({to + u * 1.5, to - u * size + n * size * 0.8, to - u * size - n * size * 0.8}));
}

void arrowLine(QPainter& p, QPointF from, QPointF to, const QColor& c, qreal width = 2) {
    const QPointF d = to - from;
    const QPointF u = d / std::hypot(d.x(), d.y());
    p.setPen(QPen(c, width, Qt::SolidLine, Qt::RoundCap));
    // The shaft stops 3 units short of the end so that its round cap stays hidden under the head.
    // The two ends must differ here too.
    p.drawLine(from, to - u * 3);
    arrowHead(p, from, to, c);
}

void faxShape(QPainter& p, qreal dx, qreal dy, const QColor& c) {
    // A machine with a sheet coming out of its top and a small keypad.
    pageShape(p, QRectF(7 + dx, 2.5 + dy, 9, 9), c);
    p.setPen(QPen(c, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(0xDCE3EC));
    p.drawRoundedRect(QRectF(3.5 + dx, 10.5 + dy, 17, 10), 1.5, 1.5);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j) p.drawRect(QRectF(12.5 + dx + i * 2.5, 13 + dy + j * 3, 1.6, 1.6));
    p.drawRect(QRectF(6 + dx, 13 + dy, 4.5, 1.5));
}

// A positive sign draws a plus in the lens, a negative one a minus, and zero leaves it empty: the
// horizontal bar belongs to both signs, the vertical one to plus alone.
void magnifierShape(QPainter& p, int sign, const QColor& c) {
    p.setPen(QPen(c, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(QColor(0xEAF2FF));
    p.drawEllipse(QPointF(10, 10), 6, 6);
    p.drawLine(QPointF(14.5, 14.5), QPointF(20, 20));
    p.setPen(QPen(c, 1.8, Qt::SolidLine, Qt::RoundCap));
    if (sign != 0) p.drawLine(QPointF(7, 10), QPointF(13, 10));
    if (sign > 0) p.drawLine(QPointF(10, 7), QPointF(10, 13));
}

void circularArrow(QPainter& p, const QColor& c) {
    p.setPen(QPen(c, 2.4, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    const QRectF r(5, 5, 14, 14);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The arc
    // runs from 60 to 340 degrees and leaves a gap of 80 for the arrow head.
    p.drawArc(r, 60 * 16, 280 * 16);
    // The point of the circle at 60 degrees, where the arc starts. The sine is subtracted because
    // y grows downwards: the result is about (15.5, 5.9).
    const QPointF end(12 + 7 * std::cos(60 * M_PI / 180), 12 - 7 * std::sin(60 * M_PI / 180));
    arrowHead(p, end + QPointF(-4, -2.5), end + QPointF(1, 0.5), c, 4.5);
}

void fieldRows(QPainter& p, const QColor& c) {
    p.setPen(QPen(c, 1.3));
    p.setBrush(Qt::white);
    for (int i = 0; i < 3; ++i) {
        p.drawRect(QRectF(3.5, 4.5 + i * 5.5, 4, 3.5));
        p.drawRect(QRectF(9.5, 4.5 + i * 5.5, 9, 3.5));
    }
}

// A filled disc with a white plus, drawn after the picture it marks so that it covers the corner
// beneath it.
void plusBadge(QPainter& p, QPointF c, const QColor& col) {
    p.setPen(Qt::NoPen);
    p.setBrush(col);
    p.drawEllipse(c, 4.6, 4.6);
    p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(c + QPointF(-2.6, 0), c + QPointF(2.6, 0));
    p.drawLine(c + QPointF(0, -2.6), c + QPointF(0, 2.6));
}

void tagShape(QPainter& p, const QColor& c) {
    QPolygonF tag({{4, 5}, {12, 5}, {20, 13}, {13, 20}, {4, 12}});
    p.setPen(QPen(c, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(0xFFF1C7));
    p.drawPolygon(tag);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(8, 9), 1.6, 1.6);
}

void letterA(QPainter& p, QRectF r, const QColor& c, qreal w) {
    p.setPen(QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({r.bottomLeft(), {r.center().x(), r.top()}, r.bottomRight()}));
    const qreal y = r.top() + r.height() * 0.62;
    p.drawLine(QPointF(r.left() + r.width() * 0.22, y), QPointF(r.right() - r.width() * 0.22, y));
}

// Draws the pictures that are more than one plain symbol. The palette is chosen first and turns
// grey as a whole when dimmed, so the cases mostly need no dimmed branch of their own. An index
// without a case gives a null image, which leaves that entry of the table without a picture.
QImage pictureImage(int index, bool dimmed) {
    QImage img(24, 24, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor blue = dimmed ? QColor(0xA0A0A0) : QColor(0x1F5FAF);
    const QColor dark = dimmed ? QColor(0xA0A0A0) : QColor(0x404040);
    const QColor green = dimmed ? QColor(0xA0A0A0) : QColor(0x1E8A3C);
    const QColor amber = dimmed ? QColor(0xA0A0A0) : QColor(0xB86E00);
    switch (index) {
    case tBoto_F2: case tBoto_INI_Modificar:
        // A pencil over a line of writing.
        textLines(p, 3, 20.5, 9, 1, dark);
        pencilShape(p, QPointF(4, 19), QPointF(19.5, 3.5), dark);
        break;
    case tboto_F2_Ordre:
        // Lines getting shorter beside an arrow pointing down.
        p.setPen(QPen(blue, 2, Qt::SolidLine, Qt::RoundCap));
        for (int i = 0; i < 4; ++i) p.drawLine(QPointF(3, 5 + i * 4.5), QPointF(13 - i * 2.5, 5 + i * 4.5));
        arrowLine(p, QPointF(18, 4), QPointF(18, 20), dark);
        break;
    case tboto_F2_Corrector:
        // A written page that a check mark has gone over.
        pageShape(p, QRectF(3.5, 2.5, 13, 17), dark);
        textLines(p, 6, 7, 7, 3, dark);
        p.setPen(QPen(green, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({{10, 15}, {14, 19.5}, {21, 10}}));
        break;
    case tBoto_F4:
        // A list: bullets and their lines.
        for (int i = 0; i < 4; ++i) {
            p.setPen(Qt::NoPen);
            p.setBrush(blue);
            p.drawEllipse(QPointF(5, 5 + i * 4.7), 1.7, 1.7);
            p.setPen(QPen(dark, 1.8, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(9, 5 + i * 4.7), QPointF(20, 5 + i * 4.7));
        }
        break;
    case tBoto_F4_Exportar:
        // A page with an arrow leaving it to the right.
        pageShape(p, QRectF(3.5, 2.5, 12, 18), dark);
        textLines(p, 6, 7, 6, 3, dark);
        arrowLine(p, QPointF(10, 15), QPointF(22, 15), green, 2.2);
        break;
    case tBoto_F4_Fitxa:
        // An index card: a title band and its lines.
        p.setPen(QPen(dark, 1.4));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(2.5, 5.5, 19, 13), 1.5, 1.5);
        p.setPen(Qt::NoPen);
        p.setBrush(blue);
        p.drawRect(QRectF(3.2, 6.2, 17.6, 3.2));
        p.setBrush(QColor(dimmed ? 0xD0D0D0 : 0xBFD3EE));
        p.drawRect(QRectF(5, 11.5, 4, 5));
        textLines(p, 11, 12.5, 8, 2, dark);
        break;
    case tBoto_F4_Manteniment: {
        // A wrench.
        p.setPen(Qt::NoPen);
        p.setBrush(dark);
        QPainterPath path;
        path.addEllipse(QPointF(16, 8), 5.5, 5.5);
        QPainterPath jaw;
        jaw.addRect(QRectF(14.5, 1.5, 4.5, 6));
        // Cutting a rectangle out of the circle leaves the open jaw of the wrench; the thick
        // round-ended line that follows is its handle.
        path = path.subtracted(jaw);
        p.save();
        p.translate(0, 0);
        p.drawPath(path);
        p.restore();
        p.setPen(QPen(dark, 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(13, 11), QPointF(4.5, 19.5));
        break;
    }
    case tBoto_F4_Proces:
        // A run: a play mark in a ring.
        p.setPen(QPen(green, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.setPen(Qt::NoPen);
        p.setBrush(green);
        p.drawPolygon(QPolygonF({{9.5, 7}, {9.5, 17}, {17.5, 12}}));
        break;
    case tBOTO_FIN_Carta:
        // A letter: a written sheet.
        pageShape(p, QRectF(4.5, 2.5, 15, 19), blue);
        textLines(p, 7.5, 8, 9, 4, dark);
        break;
    case tBoto_FIN_Fax: faxShape(p, 0, 0, dark); break;
    case tBoto_FIN_SerieFax:
        pageShape(p, QRectF(10, 1.5, 9, 8), dark);
        faxShape(p, -1.5, 1, dark);
        break;
    case tBoto_FIN_PresentarAEAT:
        // A form going up to its office.
        pageShape(p, QRectF(3.5, 6.5, 13, 15), dark);
        textLines(p, 6, 12, 7, 3, dark);
        arrowLine(p, QPointF(18, 20), QPointF(18, 2.5), green, 2.4);
        break;
    case tBoto_INI_Rectificar: case tBoto_INS_Rectificar:
        // Going back over what was done: a curved arrow to the left.
        p.setPen(QPen(amber, 2.4, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        {
            QPainterPath path(QPointF(8, 8));
            path.cubicTo(QPointF(20, 6), QPointF(23, 19), QPointF(9, 19));
            p.drawPath(path);
        }
        arrowHead(p, QPointF(13, 8.2), QPointF(4, 8.6), amber, 5);
        break;
    case tBoto_INS_Copiar:
        // Two sheets, one over the other.
        pageShape(p, QRectF(3.5, 2.5, 11, 14), dark);
        pageShape(p, QRectF(9.5, 7.5, 11, 14), blue);
        textLines(p, 12, 13, 5, 3, dark);
        break;
    case tBoto_INS_Pegar:
        // A clipboard with its clip and a sheet on it.
        p.setPen(QPen(dark, 1.4));
        p.setBrush(QColor(dimmed ? 0xD0D0D0 : 0xC89B5C));
        p.drawRoundedRect(QRectF(3.5, 4.5, 15, 17), 1.5, 1.5);
        p.setBrush(dark);
        p.drawRoundedRect(QRectF(7.5, 2.5, 7, 4), 1, 1);
        pageShape(p, QRectF(10.5, 9.5, 10, 12), blue);
        break;
    case tBoto_INS_Referencia: case tImatge_Referencia: tagShape(p, amber); break;
    case tBoto_INT_Envia:
        // A paper plane.
        p.setPen(QPen(blue, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(QColor(0xEAF2FF));
        p.drawPolygon(QPolygonF({{2.5, 11}, {21.5, 3}, {14, 21}, {11, 14}}));
        p.drawLine(QPointF(11, 14), QPointF(21.5, 3));
        break;
    case tBotoPreview_Amplada:
        // The page's width: a double arrow between two edges.
        p.setPen(QPen(dark, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(3, 5), QPointF(3, 19));
        p.drawLine(QPointF(21, 5), QPointF(21, 19));
        arrowLine(p, QPointF(12, 12), QPointF(19.5, 12), blue);
        arrowLine(p, QPointF(12, 12), QPointF(4.5, 12), blue);
        break;
    case tBotoPreview_Config: case tBoto_Config: gearShape(p, QPointF(12, 12), 9.5, dark); break;
    case tBotoPreview_FGran: magnifierShape(p, 1, blue); break;
    case tBotoPreview_FPetit: magnifierShape(p, -1, blue); break;
    case tBotoPreview_Plana:
        // The whole page in view.
        pageShape(p, QRectF(5.5, 2.5, 13, 19), blue);
        textLines(p, 8, 7, 8, 4, dark);
        break;
    case tBotoPreview_Real:
        // Real size: the four corners of the page's own frame.
        p.setPen(QPen(blue, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({{3, 9}, {3, 3}, {9, 3}}));
        p.drawPolyline(QPolygonF({{15, 3}, {21, 3}, {21, 9}}));
        p.drawPolyline(QPolygonF({{21, 15}, {21, 21}, {15, 21}}));
        p.drawPolyline(QPolygonF({{9, 21}, {3, 21}, {3, 15}}));
        p.setPen(Qt::NoPen);
        p.setBrush(dark);
        p.drawRect(QRectF(8, 8, 8, 8));
        break;
    case tBoto_Redef_Doc:
        pageShape(p, QRectF(3.5, 2.5, 13, 18), dark);
        textLines(p, 6, 7, 7, 3, dark);
        pencilShape(p, QPointF(11, 21), QPointF(21.5, 9), amber);
        break;
    case tBoto_Redef_Txt:
        // A letter being redrawn.
        letterA(p, QRectF(3, 4, 12, 14), dark, 2.4);
        pencilShape(p, QPointF(12, 21), QPointF(21.5, 10), amber);
        break;
    case tBoto_Redef_Grafic:
        // A bar chart.
        p.setPen(QPen(dark, 1.4));
        p.drawLine(QPointF(3, 20.5), QPointF(21, 20.5));
        p.setPen(Qt::NoPen);
        p.setBrush(blue);
        p.drawRect(QRectF(5, 12, 3.5, 8));
        p.setBrush(green);
        p.drawRect(QRectF(10.5, 6, 3.5, 14));
        p.setBrush(amber);
        p.drawRect(QRectF(16, 9, 3.5, 11));
        break;
    case tBoto_CampsExtra: case tImatge_C_Afegits:
        fieldRows(p, dark);
        plusBadge(p, QPointF(18, 18), green);
        break;
    case tBoto_Filtre: case tBoto_Filtre_Desactivat:
        // A funnel.
        p.setPen(QPen(blue.darker(130), 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(dimmed ? QColor(0xD8D8D8) : QColor(0x7FA7DC));
        p.drawPolygon(QPolygonF({{3, 4}, {21, 4}, {14, 12.5}, {14, 19}, {10, 21}, {10, 12.5}}));
        break;
    case tBotoSubstituir:
        // One thing put in place of another: two arrows the opposite way.
        arrowLine(p, QPointF(3, 8), QPointF(21, 8), blue);
        arrowLine(p, QPointF(21, 16), QPointF(3, 16), amber);
        break;
    case tImatge_AvPag: case tImatge_RePag: {
        // Two chevrons: a page down or up.
        const bool down = index == tImatge_AvPag;
        p.setPen(QPen(dark, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        for (int i = 0; i < 2; ++i) {
            // Down puts the chevrons at y 6 and 13 with their points 5 lower, at 11 and 18. Up
            // starts from the bottom, at 18 and 11, with the points 5 higher, at 13 and 6.
            const qreal y = down ? 6 + i * 7 : 18 - i * 7;
            const qreal tip = down ? y + 5 : y - 5;
            p.drawPolyline(QPolygonF({{5, y}, {12, tip}, {19, y}}));
        }
        break;
    }
    case tImatge_Espai:
        // The space bar's mark.
        p.setPen(QPen(dark, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({{3, 11}, {3, 17}, {21, 17}, {21, 11}}));
        break;
    case tBoto_HLP_Cnt:
        // An open book.
        p.setPen(QPen(blue, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF({{12, 7}, {3, 4.5}, {3, 18.5}, {12, 21}}));
        p.drawPolygon(QPolygonF({{12, 7}, {21, 4.5}, {21, 18.5}, {12, 21}}));
        textLines(p, 5, 9, 5, 3, dark);
        textLines(p, 14, 9, 5, 3, dark);
        break;
    case tBoto_HLP_Font:
        // A large and a small letter.
        letterA(p, QRectF(2.5, 3, 13, 17), dark, 2.4);
        letterA(p, QRectF(15, 11, 7, 9), blue, 1.8);
        break;
    case tBoto_HLP_Dock_ON: case tBoto_HLP_Dock_OFF: {
        // A window with a pane held at its side, or let go of it.
        const bool on = index == tBoto_HLP_Dock_ON;
        p.setPen(QPen(dark, 1.4));
        p.setBrush(Qt::white);
        // Docked, the window is 19 wide and ends at x 21.5, exactly where its pane ends. Undocked
        // it ends at 16.5, so the pane, which runs from 12.5 to 21.5, sticks out over its edge.
        p.drawRect(QRectF(2.5, 4.5, on ? 19 : 14, 15));
        p.setPen(Qt::NoPen);
        p.setBrush(blue);
        p.drawRect(QRectF(3, 5, on ? 18 : 13, 2.5));
        p.setPen(QPen(dark, 1.4));
        p.setBrush(QColor(0xBFD3EE));
        if (on) p.drawRect(QRectF(14.5, 7.5, 7, 12));
        else p.drawRect(QRectF(12.5, 10.5, 9, 11));
        break;
    }
    case tBotoLlarg_Reintentar: circularArrow(p, amber); break;
    case tBoto_F1:
        // Help: a question mark in a ring.
        p.setPen(QPen(blue, 2));
        p.setBrush(QColor(0xEAF2FF));
        p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
        p.setPen(QPen(blue, 2.4, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // The arc starts 40 degrees below three o'clock and runs 220 degrees anticlockwise to nine
        // o'clock, forming the hook of the question mark. The short line and the dot finish it.
        p.drawArc(QRectF(8.5, 5.5, 7, 7), -40 * 16, 220 * 16);
        p.drawLine(QPointF(13.8, 11.2), QPointF(12, 13.5));
        p.setPen(Qt::NoPen);
        p.setBrush(blue);
        p.drawEllipse(QPointF(12, 17.5), 1.5, 1.5);
        break;
    case tBoto_FIN_eMail: case tBoto_F2_EMailFax: envelopeShape(p, QRectF(2.5, 5.5, 19, 13), blue); break;
    case tBoto_FIN_SerieEMail: case tBoto_F2_SerieEMailFax:
        envelopeShape(p, QRectF(6.5, 2.5, 15, 11), blue);
        envelopeShape(p, QRectF(2.5, 9.5, 15, 11), blue);
        break;
    default:
        return QImage();
    }
    return img;
}

// Chooses the picture for a table entry from its name and its index. Names beginning with tTecla_
// become key caps, the plain symbols come from the switch, and the rest goes to pictureImage. The
// index must lie inside kImageNames.
QImage drawImage(int index) {
    const std::string name = kImageNames[index];
    const std::string u = UpperCase(name);
    const bool dimmed = contains(u, "DESACTIV");
    if (u.rfind("TTECLA_", 0) == 0) {
        std::string label = u.substr(7);
        // Drops the state suffix: "TTECLA_F1_DESACTIVAT" loses its 7 character prefix and then
        // everything from the underscore on, which leaves "F1". Without an underscore find gives
        // npos and the label stays whole.
        label = label.substr(0, label.find('_'));
        // The cap shows a different label from the one in the table name, so the change has to
        // come after the name has been cut.
        if (label == "INT") label = "ENT";
        return keyCapImage(label, dimmed);
    }
    const QColor green(0x1E8A3C), red(0xC62828), blue(0x1F5FAF), dark(0x404040), amber(0xB86E00);
    switch (index) {
    case tBotoAnterior: case tBotoPreview_Anterior: return symbolImage(symLeft, blue, "", false);
    case tBotoSiguiente: case tBotoPreview_Seguent: return symbolImage(symRight, blue, "", false);
    case tBotoPreview_Primer: case tBoto_INI_Primer: return symbolImage(symFirst, blue, "", false);
    case tBotoPreview_Ultim: case tBoto_FIN_Ultim: case tBoto_FIN_Final: return symbolImage(symLast, blue, "", false);
    case tBoto_INT_Aceptar: case tBoto_INT_AceptarEnfocat: case tBotoLlarg_Aceptar:
        return symbolImage(symCheck, green, "", false);
    case tBoto_ESC_Salir: case tBoto_ESC_SalirEnfocat: case tBotoLlarg_Cancelar: case tBoto_INI_Cancelar:
    case tBoto_INI_Cancelar_Camp: case tBOTO_F4_CancelaGrupoBusca: case tBoto_DEL:
        return symbolImage(symCross, red, "", false);
    case tBotoSigneMes: return symbolImage(symPlus, dark, "", false);
    case tBotoSigneMenys: return symbolImage(symMinus, dark, "", false);
    case tBoto_INT_Imprimir: case tBoto_INT_ImprimirEnfocat: case tBotoLlarg_Imprimir: case tBoto_FIN_Impres:
    case tBoto_HLP_Impres: return symbolImage(symPrinter, dark, "", false);
    case tBoto_INT_Gravar: case tBoto_INT_GravarEnfocat: case tBoto_FIN_Gravar:
        return symbolImage(symDisk, blue, "", false);
    case tBoto_INT_Pantalla: case tBoto_INT_PantallaEnfocat: return symbolImage(symScreen, blue, "", false);
    case tBoto_F3: case tBoto_F3_Desactivat: case tImatge_Buscar: case tBoto_HLP_Busca:
    case tBoto_HLP_Busca_Desactivat: case tBOTO_F4_GrupoBusca:
        // One picture serves the enabled and the disabled entries of this group; the name decides
        // which of them is dimmed.
        return symbolImage(symSearch, dark, "", dimmed);
    case tBoto_Asterisc: case tImatge_Asterisc: return symbolImage(symStar, dark, "", false);
    default: break;
    }
    // Every other button has its own small picture (null for none).
    return pictureImage(index, dimmed);
}

QImage gridMark(int kind) {
    QImage img(11, 11, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QColor c(0x404040);
    p.setPen(QPen(c, 1.4));
    p.setBrush(c);
    // Kinds 3 and 4 combine both marks: the triangle of kind 1 or 2, plus a dot in the top right
    // corner in place of the magnifier.
    bool search = kind == 0 || kind >= 3;
    bool up = kind == 1 || kind == 3, down = kind == 2 || kind == 4;
    if (search && !up && !down) {
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(4.5, 4.5), 3, 3);
        p.drawLine(QPointF(7, 7), QPointF(10, 10));
    } else {
        if (up) p.drawPolygon(QPolygonF({{1, 8}, {9, 8}, {5, 2}}));
        if (down) p.drawPolygon(QPolygonF({{1, 3}, {9, 3}, {5, 9}}));
        if (search) p.drawPoint(QPointF(10, 1));
    }
    return img;
}

// The pressed key has a darker gradient and the same outline. tZQ4BotoTPV stretches the picture in
// slices, so the rounded corners, of radius 6, must stay inside the corner pieces that
// TouchKeyCorner picks.
QImage touchKeyImage(bool down) {
    QImage img(40, 40, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, 40);
    g.setColorAt(0, down ? QColor(0xC8C8C8) : QColor(0xFDFDFD));
    g.setColorAt(1, down ? QColor(0xE0E0E0) : QColor(0xD8D8D8));
    p.setPen(QColor(0x707070));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(0.5, 0.5, 39, 39), 6, 6);
    return img;
}

}  // namespace

// Fills the shared tables once. Each button constructor calls it, so the first button pays for the
// drawing and later calls return at once. FreeButtonImages sets the entries back to null, after
// which the next button builds them anew.
void EnsureButtonImages() {
    if (ButtonImages[1]) return;
    for (int i = 0; i < ButtonImageCount; ++i) {
        ButtonImages[i] = new TBitmap();
        // The tCap entry stays an empty bitmap: tCap means no picture, and the painting code tests
        // for it before using the table.
        if (i == tCap) continue;
        // Focused twins hold the same picture as their unfocused entry.
        int source = UnfocusedImage(static_cast<tImatgeaPosar>(i));
        // UnfocusedImage has no rule for this twin, and pictureImage has no case for it either, so
        // without this line its picture would be null.
        if (i == tBoto_INT_EnviaEnfocat) source = tBoto_INT_Envia;
        ButtonImages[i]->Image() = drawImage(source);
    }
    for (int i = 0; i < 5; ++i) {
        GridTitleImages[i] = new TBitmap();
        GridTitleImages[i]->Image() = gridMark(i);
        GridTitleImages[i]->Transparent = true;
    }
}

// Deletes the shared pictures and clears the pointers, so a second call does no harm. Call it once
// no button will paint again: PaintKeyCap and the touch keys use their entries without a null
// test, and only a new button's constructor refills them.
void FreeButtonImages() {
    for (auto*& b : ButtonImages) { delete b; b = nullptr; }
    for (auto*& b : GridTitleImages) { delete b; b = nullptr; }
    for (auto*& b : TouchKeyImages) { delete b; b = nullptr; }
}

// Gives the resource name for a picture. The switch lists the names that don't follow from the
// table, among them the focused twins, which share the name of their plain entry. The rest are
// derived below.
std::string ButtonImageName(tImatgeaPosar Image) {
    switch (Image) {
    case tCap: return "";
    case tBoto_ESC_SalirEnfocat: return "BOTO_ESC_SALIR";
    case tBoto_F3_Desactivat: return "BOTO_F3_DESACTIVAR";
    case tBoto_FIN_PresentarAEAT: return "BOTO_FIN_PRESENTAR";
    case tBoto_INI_Cancelar_Camp: return "BOTO_INI_CANC_CAMP";
    case tBoto_INT_AceptarEnfocat: return "BOTO_INT_ACEPTAR";
    case tBoto_INT_EnviaEnfocat: return "BOTO_INT_ENVIA";
    case tBoto_INT_GravarEnfocat: return "BOTO_INT_GRAVAR";
    case tBoto_INT_ImprimirEnfocat: return "BOTO_INT_IMPRIMIR";
    case tBoto_INT_PantallaEnfocat: return "BOTO_INT_PANTALLA";
    case tBotoLlarg_Imprimir: return "BOTO_LLARG_PRN";
    case tBotoLlarg_Reintentar: return "BOTO_LLARG_RETRY";
    case tBotoLlarg_Cancelar: return "BOTO_LLARG_CANCEL";
    case tBotoLlarg_Aceptar: return "BOTO_LLARG_OK";
    case tBoto_Asterisc: return "BOTO_ASTERISK";
    case tBoto_CampsExtra: return "BOTO_CAMPS_EXTRA";
    case tBotoSigneMes: return "BOTO_SIGNE_+";
    case tBotoSigneMenys: return "BOTO_SIGNE_-";
    case tBotoSubstituir: return "BOTO_SUBSTITUIR";
    default: break;
    }
    std::string n = kImageNames[Image];
    // The preview entries must stay next to each other for this range test. "tBotoPreview_Amplada"
    // keeps what follows its underscore and becomes "BOTO_PREVIEW_AMPLADA".
    if (Image >= tBotoPreview_Amplada && Image <= tBotoPreview_Ultim)
        return "BOTO_PREVIEW_" + UpperCase(n.substr(n.find('_') + 1));
    // Drops the leading t and turns the rest into capitals: "tBoto_F4_Fitxa" becomes
    // "BOTO_F4_FITXA".
    return UpperCase(n.substr(1));
}

// Steps to the disabled twin, which stands right after its key in the enumeration: tTecla_F1 gives
// tTecla_F1_Desactivat. Keys without a twin, such as tTecla_F5, come back unchanged, as adding one
// there would show a different key.
tImatgeaPosar DisabledKeyCap(tImatgeaPosar Image) {
    switch (Image) {
    case tTecla_F1: case tTecla_F2: case tTecla_F3: case tTecla_F4: case tTecla_INS: case tTecla_SUP:
    case tTecla_INI: case tTecla_FIN: case tTecla_INT: case tTecla_ESC:
        return static_cast<tImatgeaPosar>(Image + 1);
    default: return Image;
    }
}

// Steps to the focused twin that follows the plain picture. Pictures without a case come back
// unchanged, so the result can be shown directly. UnfocusedImage is the exact reverse for the same
// five pairs.
tImatgeaPosar FocusedImage(tImatgeaPosar Image) {
    switch (Image) {
    case tBoto_ESC_Salir: case tBoto_INT_Aceptar: case tBoto_INT_Gravar: case tBoto_INT_Imprimir:
    case tBoto_INT_Pantalla:
        return static_cast<tImatgeaPosar>(Image + 1);
    default: return Image;
    }
}

tImatgeaPosar UnfocusedImage(tImatgeaPosar Image) {
    switch (Image) {
    case tBoto_ESC_SalirEnfocat: case tBoto_INT_AceptarEnfocat: case tBoto_INT_GravarEnfocat:
    case tBoto_INT_ImprimirEnfocat: case tBoto_INT_PantallaEnfocat:
        return static_cast<tImatgeaPosar>(Image - 1);
    default: return Image;
    }
}

bool ButtonsColor16() { return (ZQ7GLOB->SwitchFlags & sfColor16) != 0; }

// Gives the cap's left edge and a base height: x is 7 with visual styles and 6 without, one more
// while pressed. PaintKeyCap takes 3 off the height, so the cap is drawn at y 2.
TZQ7Point KeyCapPosition(bool VisualStyles, bool Pressed) {
    return TZQ7Point{(VisualStyles ? 7 : 6) + (Pressed ? 1 : 0), 5};
}

// Sizes the corner pieces that are not stretched, at most half the button and half the picture, so
// opposite corners never overlap. A 60 x 60 button with a 40 x 40 picture gets 20 x 20. A button
// narrower than 40 uses a fixed 7 pixels across, while its height still follows the halves.
TZQ7Point TouchKeyCorner(int ButtonWidth, int ButtonHeight, int PictureWidth, int PictureHeight) {
    int w = ButtonWidth < 40 ? 7 : std::min(ButtonWidth / 2, PictureWidth / 2);
    int h = std::min(ButtonHeight / 2, PictureHeight / 2);
    return TZQ7Point{w, h};
}

bool ActiveControlIsTextEdit() {
    TWinControl* c = FocusedControl();
    if (!c) return false;
    static const char* const kinds[] = {"TZQ7EDIT",  "TZQ7DEDIT",    "TZQ7DBINPLACEEDIT", "TZQ7SINPLACEEDIT", "TZQ7DCOMBO",
                                        "TZQ7COMBOBOX", "TZQ7DMEMO", "TZQ7MEMO",          "TZQ7MASKEDIT"};
    // Compares the exact class name, so a class derived from one of these counts only if its own
    // name is in the list too.
    const std::string name = UpperCase(c->ClassName());
    for (const char* k : kinds)
        if (name == k) return true;
    return false;
}

namespace {

// The first component Owner owns whose class name (upper case) is Name.
TComponent* ownedOfClass(TComponent* Owner, const char* Name) {
    for (int i = 0; i < Owner->ComponentCount(); ++i)
        if (UpperCase(Owner->Components(i)->ClassName()) == Name) return Owner->Components(i);
    return nullptr;
}

// The button a window component answers Key with: Matched tells whether the
// component answers the key at all (a bar may answer without a button).
TComponent* buttonForKey(TComponent* C, uint16_t Key, bool& Matched) {
    const std::string cls = UpperCase(C->ClassName());
    Matched = false;
    // Looks Key up in the rows of a bar. A row with a null name claims the key without naming a
    // button, and a named button the bar doesn't own also gives null with Matched set. The caller
    // tells both cases apart from a key the bar doesn't know.
    auto pick = [&](std::initializer_list<std::pair<uint16_t, const char*>> Rows) -> TComponent* {
        for (const auto& [k, name] : Rows)
            if (k == Key) {
                Matched = true;
                return name ? ownedOfClass(C, name) : nullptr;
            }
        return nullptr;
    };
    if (cls == "TZQ7BOTONSIMPRIMIR")
        return pick({{VK_ESCAPE, "TZQ7BOTOSALIR"}, {VK_END, "TZQ7BOTOIMPRIMIR"}, {VK_HOME, "TZQ7BOTOINI"},
                     {VK_F2, "TZQ7BOTOF2"}});
    if (cls == "TZQ7MANTBOTONS")
        return pick({{VK_ESCAPE, "TZQ7BOTOSALIR"}, {VK_HOME, "TZQ7BOTOINI"}, {VK_F2, "TZQ7BOTOF2"},
                     {VK_F3, "TZQ7BOTOF3"}, {VK_F4, "TZQ7BOTOF4"}, {VK_TAB, nullptr}, {VK_END, nullptr},
                     {VK_INSERT, nullptr}});
    if (cls == "TZQ7BOTOEDGLO") return pick({{VK_ESCAPE, "TZQ7BOTOSALIR"}});
    // Buttons standing directly on the window answer for themselves, each with one key. Several
    // classes share End or Home, so the order of the window's components settles which of them
    // gets it.
    static const std::pair<const char*, uint16_t> itself[] = {
        {"TZQ7BOTOSALIR", VK_ESCAPE}, {"TZQ7BOTOCANCELLLARG", VK_END}, {"TZQ7BOTOINI", VK_HOME},
        {"TZQ7BOTORETRYLLARG", VK_HOME}, {"TZQ7BOTOINS", VK_INSERT},   {"TZQ7BOTOFIN", VK_END},
        {"TZQ7BOTOPRNLLARG", VK_END},    {"TZQ7BOTOF2", VK_F2},        {"TZQ7BOTOF3", VK_F3},
        {"TZQ7BOTOF4", VK_F4}};
    for (const auto& [name, k] : itself)
        if (cls == name && k == Key) {
            Matched = true;
            return C;
        }
    return nullptr;
}

}  // namespace

// Sends a key pressed on Control to the button of its window that answers it. Setting Key to 0
// tells the caller the key is used up; returning with Key unchanged leaves it to the control. The
// filters come first, then the search for the window, then the search for the button, and only an
// enabled button is clicked.
void DispatchButtonKey(TWinControl* Control, uint16_t& Key, TShiftState Shift) {
    if (!Control || Key == 0) return;
    const bool okButton = Control->ClassName() == "TZQ7BotoAceptar";
    // Shift+Tab on this button is swallowed before the general rule for Shift below, which would
    // otherwise let it through to move the focus.
    if (Key == VK_TAB && (Shift & ssShift) && okButton) {
        Key = 0;
        return;
    }
    switch (Key) {
    case VK_TAB: case VK_ESCAPE: case VK_END: case VK_HOME: case VK_INSERT: case VK_F2: case VK_F3: case VK_F4:
        break;
    default: return;
    }
    // With Shift held, F4 is the one key that goes on. While a text edit has the focus it goes on
    // only if the active form is the preview; otherwise the edit keeps it.
    if (Shift & ssShift) {
        if (Key != VK_F4) return;
        if (ActiveControlIsTextEdit()) {
            TCustomForm* active = ActiveForm();
            if (!active || UpperCase(active->ClassName()) != "TFPREVIEW") return;
        }
    }
    // Ctrl+Insert is the usual copy shortcut, so it must not set off the insert button.
    if (Key == VK_INSERT && (Shift & ssCtrl)) return;
    // The window is the first form among the owners; a control of no form
    // belongs to the application, where the key goes no further.
    TComponent* window = Control->Owner();
    while (window && !dynamic_cast<TCustomForm*>(window)) window = window->Owner();
    if (!window) {
        Key = 0;
        return;
    }
    // The extra-field designer over a window takes that window's keys itself:
    // its buttons never reach the window's bar.
    for (TComponent* o = Control->Owner(); o && o != window; o = o->Owner())
        if (UpperCase(o->ClassName()) == "TZQ7MANTXF") return;
    // This window keeps End, Home and F3 for the control that has the focus.
    if (UpperCase(window->ClassName()) == "TQFTPTF" && (Key == VK_END || Key == VK_HOME || Key == VK_F3)) return;
    TComponent* matchedBy = nullptr;
    TComponent* found = nullptr;
    // The first component that answers the key ends the search, even if its button is missing or
    // disabled. A second button for the same key further on in the component list is not tried.
    for (int i = 0; i < window->ComponentCount() && !matchedBy; ++i) {
        bool matched = false;
        TComponent* b = buttonForKey(window->Components(i), Key, matched);
        if (matched) {
            matchedBy = window->Components(i);
            found = b;
        }
    }
    if (!matchedBy) return;
    // The cast also takes a null found, which is what a bar gives when it claims a key without a
    // button; button is then null and the rules below apply.
    auto* button = dynamic_cast<TZQ7BotoBase*>(found);
    const bool isExit = UpperCase(matchedBy->ClassName()) == "TZQ7BOTOSALIR";
    if (isExit && Key == VK_ESCAPE && button && !button->Enabled()) {
        Key = 0;
        return;
    }
    if (button && button->Enabled()) {
        // The key is cleared before the click, so it already counts as used while the click
        // handler runs.
        Key = 0;
        button->PerformClick();
        return;
    }
    // A bar claimed Tab but has no button for it, so on this button the key stops here and the
    // focus doesn't move.
    if (Key == VK_TAB && okButton && !button) {
        Key = 0;
        return;
    }
    // Escape and the function keys are used up once a component has claimed them, even if nothing
    // was clicked. Tab, End, Home and Insert stay alive, since they still have a use inside the
    // control.
    if (Key != VK_TAB && Key != VK_END && Key != VK_HOME && Key != VK_INSERT) Key = 0;
}

// Sets the first insert button that has FollowFocus and leaves others alone. A null Owner or a
// window without such a button is accepted and changes nothing.
void EnableFollowingInsButton(TComponent* Owner, bool Enable) {
    if (!Owner) return;
    for (int i = 0; i < Owner->ComponentCount(); ++i)
        if (auto* b = dynamic_cast<TZQ7BotoINS*>(Owner->Components(i)); b && b->FollowFocus) {
            b->SetEnabled(Enable);
            return;
        }
}

// Connects the edits to the button code through function slots. Only empty slots are filled, so it
// can run from each button constructor, and a handler installed earlier is kept.
void RegisterZQ7BotoServices() {
    if (!ZQ7EditServices.DispatchButtonKey)
        ZQ7EditServices.DispatchButtonKey = [](TWinControl* s, uint16_t& k, TShiftState sh) {
            DispatchButtonKey(s, k, sh);
        };
    if (!ZQ7EditServices.ButtonBar)
        ZQ7EditServices.ButtonBar = [](TComponent* form, TZQ7BarOperation op, bool value) {
            // The insert buttons owned directly by the form are handled here, and the same
            // operation then goes on to the bars. Disabling both insert and end ignores the value
            // passed for the insert button.
            if (op == boEnableIns) EnableFollowingInsButton(form, value);
            else if (op == boDisableInsFin) EnableFollowingInsButton(form, false);
            ApplyBarOperation(form, op, value);
        };
}

// ---------------------------------------------------------------------------

TZQ7BotoBase::TZQ7BotoBase(TComponent* Owner, tImatgeaPosar Image, tImatgeaPosar KeyCap, int Width, int Height)
    : TCustomControl(Owner), glyph_(Image), keyCap_(KeyCap) {
    // The pictures must exist before the first Paint, and the services before an edit sends its
    // first key, so both are set up here for every kind of button.
    EnsureButtonImages();
    RegisterZQ7BotoServices();
    SetBounds(0, 0, Width, Height);
    SetColor(clBtnFace);
    ShowHint = true;
}

void TZQ7BotoBase::SetCaption(const std::string& Text) {
    caption_ = Text;
    Invalidate();
}

void TZQ7BotoBase::SetGlyph(tImatgeaPosar Image) {
    glyph_ = Image;
    Invalidate();
}

void TZQ7BotoBase::SetKeyCap(tImatgeaPosar KeyCap) {
    keyCap_ = KeyCap;
    Invalidate();
}

void TZQ7BotoBase::SetEnabled(bool Value) {
    TCustomControl::SetEnabled(Value);
    // Disabled while held: its release never comes here.
    if (!Value) pressed_ = false;
    Invalidate();
}

// Decides which cap to show: none in 16-colour mode or when none was set, otherwise the plain or
// the disabled one. Paint also uses the answer to place the picture, so the layout and the cap
// always agree.
tImatgeaPosar TZQ7BotoBase::ShownKeyCap() const {
    if (ButtonsColor16() || keyCap_ == tCap) return tCap;
    return Enabled() ? keyCap_ : DisabledKeyCap(keyCap_);
}

// The pressed state is set before the base call, so handlers run from there already find the
// button down. Only the left button counts.
void TZQ7BotoBase::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (Button == mbLeft) {
        pressed_ = true;
        Invalidate();
    }
    TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TZQ7BotoBase::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (Button == mbLeft) {
        pressed_ = false;
        Invalidate();
    }
    TCustomControl::MouseUp(Button, Shift, X, Y);
}

// Keeps the button sunk without the mouse. It is held apart from pressed_, so releasing the mouse
// doesn't raise a button that was set down.
void TZQ7BotoBase::SetDown(bool Value) {
    if (down_ == Value) return;
    down_ = Value;
    Invalidate();
}

// Paints in layers: background and frame, picture, caption, and last the key cap, which may lie
// over the picture. Sunk means held by the mouse or set down, and moves an enabled picture and the
// caption by one pixel.
void TZQ7BotoBase::Paint() {
    TCanvas& c = *Canvas();
    QPainter* p = c.Painter();
    const bool sunk = pressed_ || down_;
    p->setRenderHint(QPainter::Antialiasing);
    QRectF r(0.5, 0.5, Width() - 1, Height() - 1);
    QLinearGradient g(0, 0, 0, Height());
    g.setColorAt(0, sunk ? QColor(0xDADADA) : QColor(0xFBFBFB));
    g.setColorAt(1, sunk ? QColor(0xEAEAEA) : QColor(0xE4E4E4));
    p->setBrush(g);
    if (Focused() && Enabled() && !VisualStylesActive) {
        // The classic focused look: a three-line bevel and two accent frames.
        p->setRenderHint(QPainter::Antialiasing, false);
        // This look replaces the gradient, so the whole area is filled afresh. Antialiasing is off
        // to keep the one-pixel bevel lines sharp.
        p->fillRect(QRect(0, 0, Width(), Height()), ToQColor(clBtnFace));
        const int w = Width(), h = Height();
        auto line = [&](QColor c, int x1, int y1, int x2, int y2) {
            p->setPen(c);
            p->drawLine(x1, y1, x2, y2);
        };
        const QColor dark(0x404040), white(0xFFFFFF), gray(0x808080);
        if (!sunk) {
            line(dark, w - 1, 0, w - 1, h - 1), line(dark, 0, h - 1, w - 1, h - 1);
            line(white, 1, 1, w - 2, 1), line(white, 1, 1, 1, h - 2);
            line(gray, w - 2, 1, w - 2, h - 2), line(gray, 1, h - 2, w - 2, h - 2);
        } else {
            line(white, w - 1, 0, w - 1, h - 1), line(white, 0, h - 1, w - 1, h - 1);
            line(dark, 0, 0, w - 1, 0), line(dark, 0, 0, 0, h - 1);
            line(gray, 1, 1, w - 2, 1), line(gray, 1, 1, 1, h - 2);
        }
        p->setBrush(Qt::NoBrush);
        p->setPen(ToQColor(AccentColor()));
        // A one-pixel pen makes drawRect cover one pixel more than the size given. On a 34 pixel
        // button this frame runs from 1 to 31 and the next one from 2 to 30.
        p->drawRect(1, 1, w - 4, h - 4);
        p->drawRect(2, 2, w - 6, h - 6);
    } else {
        p->setPen(QColor(Focused() ? 0xD08000 : 0x9A9A9A));
        p->drawRoundedRect(r, 3, 3);
        if (Focused()) {
            p->setBrush(Qt::NoBrush);
            p->setPen(QPen(ToQColor(AccentColor()), 2));
            p->drawRoundedRect(r.adjusted(1, 1, -1, -1), 2, 2);
        }
    }
    const int shift = sunk ? 1 : 0;
    const bool hasCap = ShownKeyCap() != tCap;
    int textLeft = 0;
    // A picture given to this one button takes precedence over the shared one, even when glyph_ is
    // tCap.
    const bool own = !OwnGlyph.Empty();
    if (own || (glyph_ != tCap && ButtonImages[glyph_])) {
        const QImage& img = own ? OwnGlyph.Image() : ButtonImages[glyph_]->Image();
        int gx, gy;
        if (longButton_) {
            // Long buttons put the picture at the left and the text in what remains: a 24 pixel
            // picture starts at 8, so the text area starts at 37.
            gx = 8;
            gy = (Height() - img.height()) / 2;
            textLeft = gx + img.width() + 5;
        } else {
            gx = (Width() - img.width()) / 2;
            // With a key cap the picture moves down to make room: on a 34 pixel button a 24 pixel
            // picture sits at y 8 in place of 5. PaintKeyCap then draws over the overlap.
            gy = hasCap ? Height() - img.height() - 2 : (Height() - img.height()) / 2;
        }
        if (Enabled()) {
            p->drawImage(gx + shift, gy + shift, img);
        } else {
            // Embossed: the picture's shape in highlight one pixel down-right, then in shadow.
            QImage mask(img.size(), QImage::Format_ARGB32);
            // The highlight copy has to come first, so that the shadow copy covers all of it but a
            // rim at the lower right.
            for (const auto& [colour, off] : {std::pair{clBtnHighlight, 1}, std::pair{clBtnShadow, 0}}) {
                mask.fill(ToQColor(colour));
                QPainter mp(&mask);
                // This mode keeps the flat colour only where the picture is opaque and scales it
                // by the picture's alpha, which turns the picture into a silhouette.
                mp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
                mp.drawImage(0, 0, img);
                // The painter is closed before the mask is drawn and, on the next round, filled
                // again.
                mp.end();
                p->drawImage(gx + off, gy + off, mask);
            }
        }
    }
    if (!caption_.empty()) {
        p->setPen(ToQColor(Enabled() ? clBtnText : clGrayText));
        p->setFont(ToQFont(Font()));
        QRect tr(textLeft + shift, shift, Width() - textLeft, Height());
        p->drawText(tr, Qt::AlignCenter, ToQString(caption_));
    }
    PaintKeyCap();
}

// Runs at the end of Paint, and TZQ7BotoF2 replaces it to place its cap differently. Only the
// mouse press moves the cap; a button held by SetDown keeps it in place.
void TZQ7BotoBase::PaintKeyCap() {
    tImatgeaPosar cap = ShownKeyCap();
    if (cap == tCap) return;
    TZQ7Point at = KeyCapPosition(VisualStylesActive, pressed_);
    Canvas()->Painter()->drawImage(at.X, at.Y - 3, ButtonImages[cap]->Image());
}

// ---------------------------------------------------------------------------

TZQ7BotoKv::TZQ7BotoKv(TComponent* Owner, tImatgeaPosar Image, tImatgeaPosar KeyCap, const char* Label)
    : TZQ7BotoBase(Owner, Image, KeyCap, 34, 34), tableImage_(Image), designLabel_(Label) {
    // The design label is only the designer's caption; at run time the button
    // shows its picture and key cap only.
    if (HasState(csDesigning)) caption_ = designLabel_;
}

// Claims the keys that would otherwise be taken for moving the focus or for a default button.
// Return and Space must arrive here because KeyDown and KeyPress turn them into clicks; the arrows
// are claimed only with WantArrows.
bool TZQ7BotoKv::WantsKey(uint16_t Key, TShiftState Shift) const {
    if (WantArrows && (Key == VK_LEFT || Key == VK_RIGHT || Key == VK_UP || Key == VK_DOWN)) return true;
    if (Key == VK_RETURN || Key == VK_SPACE) return true;
    return TZQ7BotoBase::WantsKey(Key, Shift);
}

// Offers the key to the window's buttons first. A key of 0 afterwards means it was used, so true
// stops any further handling.
bool TZQ7BotoKv::CommandKey(uint16_t& Key, TShiftState Shift) {
    DispatchButtonKey(this, Key, Shift);
    if (Key == 0) return true;
    return TZQ7BotoBase::CommandKey(Key, Shift);
}

// The base runs first, so a handler there can clear the key and prevent the click. Return clicks
// only without modifiers, and is cleared before the click so that nothing handles it twice.
void TZQ7BotoKv::KeyDown(uint16_t& Key, TShiftState Shift) {
    TZQ7BotoBase::KeyDown(Key, Shift);
    if (Key == VK_RETURN && Shift == 0) {
        Key = 0;
        PerformClick();
    }
}

void TZQ7BotoKv::KeyPress(char& Key) {
    TZQ7BotoBase::KeyPress(Key);
    if (Key == ' ') {
        Key = 0;
        PerformClick();
    }
}

// The form's result is set before the base click, so a click handler finds it there and can still
// change it. With mrNone the form is left as it is.
void TZQ7BotoKv::Click() {
    if (ModalResult != mrNone)
        if (TCustomForm* f = GetParentForm(this)) f->ModalResult = ModalResult;
    TZQ7BotoBase::Click();
}

// FocusImage is where each kind of button chooses its picture; entering and leaving differ only in
// the flag handed to it.
void TZQ7BotoKv::DoEnter() {
    FocusImage(true);
    Invalidate();
    TZQ7BotoBase::DoEnter();
}

void TZQ7BotoKv::DoExit() {
    FocusImage(false);
    Invalidate();
    TZQ7BotoBase::DoExit();
}

void TZQ7BotoKv::Paint() { TZQ7BotoBase::Paint(); }

// Stores the picture for the focused state, and shows it at once only if the button has the focus.
// tCap means no choice, which brings back the picture given to the constructor. With visual styles
// the plain twin is shown, as the frame already marks the focus.
void TZQ7BotoKv::SetDibuixEnfocat(tImatgeaPosar Image) {
    if (Image == focusedImg_) return;
    focusedImg_ = Image;
    if (!Focused()) return;
    if (VisualStylesActive) SetGlyph(Image != tCap ? UnfocusedImage(Image) : tableImage_);
    else SetGlyph(Image != tCap ? Image : FocusedImage(tableImage_));
}

// The counterpart for the unfocused state: a focused button only remembers the picture, and
// FocusImage shows it on leaving in the classes that use the field.
void TZQ7BotoKv::SetDibuixDesEnfocat(tImatgeaPosar Image) {
    if (Image == unfocusedImg_) return;
    unfocusedImg_ = Image;
    if (!Focused()) SetGlyph(Image != tCap ? Image : tableImage_);
}

// A click closes a modal window as cancelled through ModalResult, which Click copies to the form.
// Cancel marks it as the button for Escape.
TZQ7BotoSalir::TZQ7BotoSalir(TComponent* Owner) : TZQ7BotoKv(Owner, tBoto_ESC_Salir, tTecla_ESC, "SAL") {
    Tag = 166;
    Cancel = true;
    ModalResult = mrCancel;
}
void TZQ7BotoSalir::FocusImage(bool Focused) {
    // With visual styles the picture never changes, since the frame alone shows the focus.
    if (!VisualStylesActive) SetGlyph(Focused ? tBoto_ESC_SalirEnfocat : tBoto_ESC_Salir);
}

TZQ7BotoAceptar::TZQ7BotoAceptar(TComponent* Owner) : TZQ7BotoKv(Owner, tBoto_INT_Aceptar, tTecla_INT, "OK") {}
// A picture set by the program comes before the built-in one in both states. With visual styles
// the focused state falls back to the plain twin.
void TZQ7BotoAceptar::FocusImage(bool Focused) {
    if (Focused) {
        if (focusedImg_ != tCap) SetGlyph(VisualStylesActive ? UnfocusedImage(focusedImg_) : focusedImg_);
        else SetGlyph(VisualStylesActive ? tBoto_INT_Aceptar : tBoto_INT_AceptarEnfocat);
    } else {
        SetGlyph(unfocusedImg_ != tCap ? unfocusedImg_ : tBoto_INT_Aceptar);
    }
}

TZQ7BotoPantalla::TZQ7BotoPantalla(TComponent* Owner) : TZQ7BotoKv(Owner, tBoto_INT_Aceptar, tTecla_INT, "PAN") {
    Tag = 105;
}
void TZQ7BotoPantalla::FocusImage(bool Focused) {
    if (Focused) SetGlyph(VisualStylesActive ? UnfocusedImage(dibuixEnfocat_) : dibuixEnfocat_);
    else SetGlyph(dibuixDesEnfocat_);
}

TZQ7BotoAnterior::TZQ7BotoAnterior(TComponent* Owner) : TZQ7BotoKv(Owner, tBotoAnterior, tCap, "ANT") {
    Tag = 160;
}

// The base constructor makes a 34 x 34 button, so the size is set again here, keeping the
// position. longButton_ then makes Paint put the picture at the left and the caption beside it.
TZQ7BotoKvLlarg::TZQ7BotoKvLlarg(TComponent* Owner, tImatgeaPosar Image, int tag)
    : TZQ7BotoKv(Owner, Image, tCap, "") {
    SetBounds(Left(), Top(), 102, 34);
    WantArrows = true;
    longButton_ = true;
    Tag = tag;
}
TZQ7BotoOkLlarg::TZQ7BotoOkLlarg(TComponent* Owner) : TZQ7BotoKvLlarg(Owner, tBotoLlarg_Aceptar, 241) {}
TZQ7BotoCancelLlarg::TZQ7BotoCancelLlarg(TComponent* Owner) : TZQ7BotoKvLlarg(Owner, tBotoLlarg_Cancelar, 242) {}
TZQ7BotoRetryLlarg::TZQ7BotoRetryLlarg(TComponent* Owner) : TZQ7BotoKvLlarg(Owner, tBotoLlarg_Reintentar, 112) {}
TZQ7BotoPRNLlarg::TZQ7BotoPRNLlarg(TComponent* Owner) : TZQ7BotoKvLlarg(Owner, tBotoLlarg_Imprimir, 104) {}

// ---------------------------------------------------------------------------

TZQ7SpeedBotoKv::TZQ7SpeedBotoKv(TComponent* Owner, tImatgeaPosar Image, tImatgeaPosar KeyCap, int tag)
    : TZQ7BotoBase(Owner, Image, KeyCap, 34, 34) {
    Tag = tag;
    TabStop = false;
    // Without a focus policy a click leaves the focus in the field being edited. TZQ7BotoF1 and
    // TZQ7BotoINS depend on that, because they act on the control that has the focus.
    Handle()->setFocusPolicy(Qt::NoFocus);
}

void TZQ7SpeedBotoKv::NotifyKeyDown(uint16_t& Key, TShiftState Shift) { DispatchButtonKey(this, Key, Shift); }

TZQ7BotoConfig::TZQ7BotoConfig(TComponent* Owner) : TZQ7SpeedBotoKv(Owner, tBoto_Config, tCap, 165) {}

TZQ7BotoF1::TZQ7BotoF1(TComponent* Owner) : TZQ7SpeedBotoKv(Owner, tBoto_F1, tTecla_F1, 157) {}
void TZQ7BotoF1::Click() {
    TZQ7SpeedBotoKv::Click();
    // The same request as the F1 key, about the control that has the focus.
    if (HelpKeyHook) {
        TCustomForm* form = GetParentForm(this);
        // Asks about the form's active control, then about the form itself. On a button without a
        // form there is nothing to ask about, and the click ends there.
        TWinControl* about = form ? form->ActiveControl() : nullptr;
        if (!about) about = form;
        if (about) HelpKeyHook(about);
        return;
    }
    // Without the window's help request the topic is the program's default.
    if (HelpContextHook) HelpContextHook(1);
}

TZQ7BotoF2::TZQ7BotoF2(TComponent* Owner) : TZQ7SpeedBotoKv(Owner, tBoto_F2_EMailFax, tTecla_F2, 159) {}
// OnPreClick can take the click over by returning true. Otherwise the base click runs only if a
// handler is set.
void TZQ7BotoF2::Click() {
    if (OnPreClick && OnPreClick(this)) return;
    if (OnClick) TZQ7SpeedBotoKv::Click();
}
void TZQ7BotoF2::PaintKeyCap() {
    // Its own cap, drawn centred, also under "/COLOR16".
    const QImage& cap = ButtonImages[Enabled() ? tTecla_F2 : tTecla_F2_Desactivat]->Image();
    int x = (Width() - cap.width()) / 2 + (pressed_ ? 1 : 0);
    Canvas()->Painter()->drawImage(x, 2 + (pressed_ ? 1 : 0), cap);
}
TZQ7BotoF3::TZQ7BotoF3(TComponent* Owner) : TZQ7SpeedBotoKv(Owner, tBoto_F3, tTecla_F3, 162) {}
TZQ7BotoF4::TZQ7BotoF4(TComponent* Owner) : TZQ7SpeedBotoKv(Owner, tBoto_F4, tTecla_F4, 151) {}

// Starts repeating half a second after the press, so that a short click isn't taken for a held
// button. The timer exists only while the button is held.
void TZQ7BotoRepeat::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TZQ7SpeedBotoKv::MouseDown(Button, Shift, X, Y);
    if (Button == mbLeft && AutoRepeat) {
        timer_ = std::make_unique<TTimer>(nullptr);
        timer_->SetInterval(500);
        timer_->OnTimer = [this](TObject*) { RepeatTick(); };
        timer_->SetEnabled(true);
    }
}

void TZQ7BotoRepeat::Click() {
    if (Enabled()) TZQ7SpeedBotoKv::Click();
}

// Each tick calls OnClick directly, not through Click. The first one comes after 500 ms and
// shortens the interval to 100 ms, giving about ten calls a second. If the button is disabled,
// possibly by the handler just called, the timer is dropped.
void TZQ7BotoRepeat::RepeatTick() {
    if (!timer_) return;
    timer_->SetInterval(100);
    if (Enabled() && OnClick) OnClick(Owner());
    if (!Enabled()) timer_.reset();
}

// The timer goes before the base handles the release, so no tick can follow the end of the press.
void TZQ7BotoRepeat::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (Enabled() && AutoRepeat && timer_) timer_.reset();
    TZQ7SpeedBotoKv::MouseUp(Button, Shift, X, Y);
}

TZQ7BotoAnteriorReg::TZQ7BotoAnteriorReg(TComponent* Owner) : TZQ7BotoRepeat(Owner, tBotoAnterior, 160) {}
TZQ7BotoSeguentReg::TZQ7BotoSeguentReg(TComponent* Owner) : TZQ7BotoRepeat(Owner, tBotoSiguiente, 161) {}

TZQ7BotoINS::TZQ7BotoINS(TComponent* Owner) : TZQ7SpeedBotoKv(Owner, tBoto_INS_Rectificar, tTecla_INS, 164) {}
// A handler replaces the built-in action. Without one, the click acts on the focused edit or grid,
// and with any other control it does nothing.
void TZQ7BotoINS::Click() {
    if (OnClick) {
        TZQ7SpeedBotoKv::Click();
        return;
    }
    TWinControl* active = FocusedControl();
    if (auto* edit = dynamic_cast<TZQ7Edit*>(active)) {
        edit->SetSelStart(0);
        // Disabled before the message is sent, so if handling the message enables the button
        // again, that stays. In the grid branch the order is reversed, and disabling has the last
        // word.
        SetEnabled(false);
        edit->Perform(WM_USER + 2024);
    } else if (auto* grid = dynamic_cast<TZQ7SGrid*>(active)) {
        // KeyDown takes the key by reference and may change it, so it needs a variable of its own.
        uint16_t key = VK_INSERT;
        grid->KeyDown(key, 0);
        SetEnabled(false);
    }
}

TZQ7BotoDEL::TZQ7BotoDEL(TComponent* Owner) : TZQ7SpeedBotoKv(Owner, tBoto_DEL, tTecla_SUP, 163) {}
TZQ7BotoINI::TZQ7BotoINI(TComponent* Owner) : TZQ7SpeedBotoKv(Owner, tBoto_INI_Rectificar, tTecla_INI, 169) {}
TZQ7BotoFIN::TZQ7BotoFIN(TComponent* Owner) : TZQ7SpeedBotoKv(Owner, tBoto_FIN_Final, tTecla_FIN, 132) {}
TZQ7BotoImprimir::TZQ7BotoImprimir(TComponent* Owner)
    : TZQ7SpeedBotoKv(Owner, tBoto_FIN_Impres, tTecla_FIN, 104) {}

TZQ7BotoFn::TZQ7BotoFn(TComponent* Owner) : TZQ7BotoBase(Owner, tCap, tCap, 34, 34) {
    TabStop = false;
    Handle()->setFocusPolicy(Qt::NoFocus);
}
void TZQ7BotoFn::SetImatge(tImatgeaPosar Image) { SetGlyph(Image); }

// ---------------------------------------------------------------------------

TZQ7Boto2Lin::TZQ7Boto2Lin(TComponent* Owner) : TZQ7BotoBase(Owner, tCap, tCap, 102, 34), LetterColor(AccentColor()) {
    TabStop = false;
    Handle()->setFocusPolicy(Qt::NoFocus);
}

std::string CompactCaptionText(const std::string& Text, int Room,
                               const std::function<int(const std::string&)>& TextWidth) {
    // Room for one extra space is asked for, so a text that would just touch the edge is shortened
    // too.
    if (TextWidth(Text + " ") <= Room) return Text;
    std::string t = Text;
    while (!t.empty() && TextWidth(t + ".") > Room) t.pop_back();
    // Characters are dropped from the end until the rest fits with a full stop. At 10 pixels a
    // character and a Room of 50, "Guardar" becomes "Guar.". If not even one character fits, the
    // result is a lone full stop.
    return t + ".";
}

void TZQ7Boto2Lin::SetCaption2Lin(const std::string& Text) { caption2Lin_ = Text; Invalidate(); }

// Keeps one letter, or two joined by '#': "Alta#Baja" becomes "A#B", "Alta" becomes "A", and an
// empty text stays empty. A '#' at the end or before a space adds no second letter. Paint
// recognises the two-letter form by its length of 3.
void TZQ7Boto2Lin::SetCaptionLlGran(const std::string& Text) {
    std::string v = Text.empty() ? "" : Text.substr(0, 1);
    size_t hash = Text.find('#');
    if (hash != std::string::npos && hash + 1 < Text.size() && Text[hash + 1] != ' ' && !v.empty())
        v += std::string("#") + Text[hash + 1];
    captionLlGran_ = v;
    Invalidate();
}

void TZQ7Boto2Lin::SetTresPuntsSotaCaptionLlGran(bool Value) { tresPunts_ = Value; Invalidate(); }
void TZQ7Boto2Lin::SetMostraNoAccessible(bool Value) { noAccessible_ = Value; Invalidate(); }

void TZQ7Boto2Lin::SetGlyphEspecial(tZQ2Boto2LinGlyphEspecial Value) {
    if (Value == glyphEspecial_) return;
    glyphEspecial_ = Value;
    // Indexed by the property's value, so the order must follow that enumeration and a new value
    // needs an entry here. In the designer the glyph is left alone.
    static const tImatgeaPosar images[] = {tCap, tImatge_RePag, tImatge_AvPag, tImatge_Espai, tImatge_Asterisc};
    if (!HasState(csDesigning)) SetGlyph(images[Value]);
    Invalidate();
}

void TZQ7Boto2Lin::Paint() {
    if (CustomPaint) {
        CustomPaint(this);
        return;
    }
    const bool saved = true;
    (void)saved;
    std::string keep = caption_;
    // The base would draw caption_ in one centred line, so it is emptied while the base paints the
    // frame and picture, then put back. The text proper comes from caption2Lin_ below.
    caption_.clear();
    TZQ7BotoBase::Paint();
    caption_ = keep;
    QPainter* p = Canvas()->Painter();
    const int shift = pressed_ ? 1 : 0;
    int left = Margin;
    if (glyph_ != tCap) left += ButtonImages[glyph_]->Width() + Spacing + 1;
    const TColor purple = 0x800080;
    if (!CompactCaption && !captionLlGran_.empty()) {
        const bool two = captionLlGran_.size() == 3;
        QFont f("DejaVu Sans");
        f.setBold(true);
        f.setPointSize(two ? 9 : 15);
        p->setFont(f);
        // One letter gets an 18 x 28 box at 15 points. Two letters get 13 x 14 boxes at 9 points,
        // the second placed 14 pixels lower, so both layouts take up the same height.
        QRect box(left + shift, (two ? 1 : 4) + shift, two ? 13 : 18, two ? 14 : 28);
        auto letter = [&](const QRect& r, const std::string& s) {
            if (Enabled()) p->setPen(ToQColor(LetterColor));
            else p->setPen(ToQColor(noAccessible_ ? purple : clBtnShadow));
            p->drawText(r, Qt::AlignCenter, ToQString(s));
        };
        letter(box, captionLlGran_.substr(0, 1));
        if (two) letter(box.translated(0, 14), captionLlGran_.substr(2, 1));
        // The dots take the colour of the letter just drawn, because the pen is still set from
        // there.
        if (tresPunts_) p->drawText(box.translated(0, 4), Qt::AlignHCenter | Qt::AlignBottom, "...");
    }
    // The text moves right past the letter only when the letter is really drawn, which compact
    // mode never does.
    int textLeft = left + (captionLlGran_.empty() || CompactCaption ? 0 : Spacing + 14);
    QRect tr(textLeft + shift, 1 + shift, Width() - Margin - textLeft, Height() - 5);
    QFont f = ToQFont(Font());
    f.setPointSize(9);
    p->setFont(f);
    p->setPen(ToQColor(!Enabled() ? clBtnShadow : noAccessible_ ? purple : clWindowText));
    std::string text = caption2Lin_;
    // Shortening comes before the split at '#', so the text is measured as one line, and a cut
    // early enough also removes the '#' and the second line.
    if (CompactCaption) {
        QFontMetrics fm(f);
        text = CompactCaptionText(text, tr.width(),
                                  [&](const std::string& t) { return fm.horizontalAdvance(ToQString(t)); });
    }
    // The first '#' breaks the text into two lines, each centred in its half of the area. Any
    // later '#' stays in the second line as text.
    size_t hash = text.find('#');
    if (hash != std::string::npos) {
        p->drawText(QRect(tr.left(), tr.top(), tr.width(), tr.height() / 2), Qt::AlignCenter,
                    ToQString(text.substr(0, hash)));
        p->drawText(QRect(tr.left(), tr.top() + tr.height() / 2, tr.width(), tr.height() / 2), Qt::AlignCenter,
                    ToQString(text.substr(hash + 1)));
    } else {
        p->drawText(tr, Qt::AlignCenter, ToQString(text));
    }
}

// ---------------------------------------------------------------------------

tZQ4BotoTPV::tZQ4BotoTPV(TComponent* Owner) : TZQ7BotoBase(Owner, tCap, tCap, 60, 60) {
    // The first touch key draws both pictures for all of them. Testing entry 0 is enough because
    // the two are made and freed together.
    if (!TouchKeyImages[0]) {
        TouchKeyImages[0] = new TBitmap();
        TouchKeyImages[0]->Image() = touchKeyImage(false);
        TouchKeyImages[1] = new TBitmap();
        TouchKeyImages[1]->Image() = touchKeyImage(true);
    }
    TFont f = Font();
    f.Name = "Tahoma";
    f.Size = 22;
    SetFont(f);
    TabStop = false;
    Handle()->setFocusPolicy(Qt::NoFocus);
}

void tZQ4BotoTPV::Paint() {
    if (!TouchKeyLook) {
        TZQ7BotoBase::Paint();
        return;
    }
    QPainter* p = Canvas()->Painter();
    const QImage& pic = TouchKeyImages[pressed_ ? 1 : 0]->Image();
    TZQ7Point k = TouchKeyCorner(Width(), Height(), pic.width(), pic.height());
    const int W = Width(), H = Height(), pw = pic.width(), ph = pic.height();
    const int cx = k.X, cy = k.Y;
    // Nine slices: corners kept, the edges between them stretched from the last corner row or column.
    const int xs[4] = {0, cx, W - cx, W}, ys[4] = {0, cy, H - cy, H};
    // On a 60 x 60 key with the 40 x 40 picture the corners are 20, so the key is cut at 0, 20,
    // 40, 60 and the picture at 0, 20, 20, 40. The middle of the picture is then empty, which is
    // why a width of at least 1 is forced below.
    const int sx[4] = {0, cx, pw - cx, pw}, sy[4] = {0, cy, ph - cy, ph};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            QRect dst(xs[i], ys[j], xs[i + 1] - xs[i], ys[j + 1] - ys[j]);
            QRect src(sx[i], sy[j], std::max(1, sx[i + 1] - sx[i]), std::max(1, sy[j + 1] - sy[j]));
            // The middle column is stretched from the last column of the left corner, number 19 in
            // that example; rows work the same way. The gradient runs from top to bottom, so
            // repeating one column keeps it intact.
            if (i == 1) src = QRect(cx - 1, src.top(), 1, src.height());
            if (j == 1) src = QRect(src.left(), cy - 1, src.width(), 1);
            // A key exactly as wide as its two corners has no middle, and those slices are
            // skipped.
            if (dst.width() > 0 && dst.height() > 0) p->drawImage(dst, pic, src);
        }
    p->setFont(ToQFont(Font()));
    p->setPen(ToQColor(Enabled() ? clBlack : clGrayText));
    // The caption sits 2 pixels high at rest and drops to the centre while pressed, so it seems to
    // move with the key.
    p->drawText(QRect(0, pressed_ ? 0 : -2, W, H), Qt::AlignCenter, ToQString(caption_));
}

// ---------------------------------------------------------------------------

TZQ7Marc::TZQ7Marc(TComponent* Owner) : TCustomControl(Owner) {
    SetBounds(0, 0, 65, 65);
    TabStop = false;
    Handle()->setFocusPolicy(Qt::NoFocus);
    SetColor(clBtnFace);
}

// Takes back the request made in SetFocusControl, so the control won't later notify a frame that
// is gone.
TZQ7Marc::~TZQ7Marc() {
    if (focusControl_) focusControl_->RemoveFreeNotification(this);
}

void TZQ7Marc::SetCaption(const std::string& Text) { caption_ = Text; Invalidate(); }

// Leaves the old control before joining the new one, which also makes setting the same control
// twice harmless. Null simply ends the link.
void TZQ7Marc::SetFocusControl(TWinControl* Control) {
    if (focusControl_) focusControl_->RemoveFreeNotification(this);
    focusControl_ = Control;
    if (Control) Control->FreeNotification(this);
}

void TZQ7Marc::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomControl::Notification(AComponent, Operation);
    // The control is being destroyed, so the pointer is dropped here; DialogChar and the
    // destructor would otherwise use it.
    if (Operation == opRemove && AComponent == focusControl_) focusControl_ = nullptr;
}

void TZQ7Marc::SetShowAccelChar(bool Value) {
    if (Value == showAccelChar_) return;
    showAccelChar_ = Value;
    Invalidate();
}

void TZQ7Marc::SetFrameColor(TColor Color) { frameColor_ = Color; Invalidate(); }
void TZQ7Marc::SetFrameHighlightColor(TColor Color) { frameHighlight_ = Color; Invalidate(); }

// Moves the focus to the linked control when Key is the letter marked with '&' in the caption.
// True means the key was used; false lets others try it.
bool TZQ7Marc::DialogChar(char Key) {
    if (!focusControl_ || !Enabled() || !showAccelChar_) return false;
    size_t amp = caption_.find('&');
    // A double '&' stands for a plain one and is skipped as a pair. In "A&&B&C" the search goes
    // from position 1 to 4 and finds C as the letter.
    while (amp != std::string::npos && amp + 1 < caption_.size() && caption_[amp + 1] == '&')
        amp = caption_.find('&', amp + 2);
    if (amp == std::string::npos || amp + 1 >= caption_.size()) return false;
    // Case doesn't matter. The casts are needed because toupper is undefined for negative values,
    // which accented letters have where char is signed.
    if (std::toupper(static_cast<unsigned char>(caption_[amp + 1])) != std::toupper(static_cast<unsigned char>(Key)))
        return false;
    if (!focusControl_->CanFocus()) return false;
    focusControl_->SetFocus();
    return true;
}

void TZQ7Marc::Paint() {
    TCanvas& c = *Canvas();
    TFont f = Font();
    f.Color = frameColor_;
    f.Style |= fsBold;
    c.Font = f;
    // The frame's top edge lies at half the text height, so the caption sits across the line: a
    // height of 14 puts the edge at 7.
    const int h = c.TextHeight("0"), top = h / 2;
    QPainter* p = c.Painter();
    p->setRenderHint(QPainter::Antialiasing, VisualStylesActive);
    p->setBrush(Qt::NoBrush);
    auto frame = [&](int l, int t, int r, int b, TColor col) {
        p->setPen(ToQColor(col));
        if (VisualStylesActive) p->drawRoundedRect(QRectF(l + 0.5, t + 0.5, r - l - 1, b - t - 1), 3, 3);
        else p->drawRect(QRect(l, t, r - l - 1, b - t - 1));
    };
    // The highlight rectangles go first, and the coloured frame drawn over them leaves the
    // highlight showing as an engraved edge.
    frame(0, top, Width(), Height(), frameHighlight_);
    frame(1, top + 1, Width() - 1, Height() - 1, frameHighlight_);
    frame(0, top, Width() - 1, Height() - 1, frameColor_);
    if (!caption_.empty()) {
        std::string text;
        for (size_t i = 0; i < caption_.size(); ++i) {
            // Drops each marker and keeps the character after it, so "A&&B&C" is shown as "A&BC".
            // An '&' at the very end has nothing to mark and is kept.
            if (caption_[i] == '&' && i + 1 < caption_.size()) ++i;
            text += caption_[i];
        }
        text = " " + text + " ";
        c.Brush.Color = Color();
        // Filling with the control's own colour wipes out the frame behind the caption, so it must
        // come after the frame and before the text. The added spaces leave a small gap on both
        // sides.
        c.FillRect(Rect(12, 0, 12 + c.TextWidth(text), h));
        c.TextOut(12, 0, text);
    }
}

TZQ7Bevel::TZQ7Bevel(TComponent* Owner) : TCustomControl(Owner) {
    SetBounds(0, 0, 65, 65);
    TabStop = false;
    Handle()->setFocusPolicy(Qt::NoFocus);
}

// The order of the frames makes the relief, as each covers part of the one before. Black remains
// only along the right and bottom edges, white mainly along the top and left, and grey lies one
// pixel further in on all four sides. The last light line runs inside the grey, up the left side
// and along the top.
void TZQ7Bevel::Paint() {
    TCanvas& c = *Canvas();
    const int w = Width(), h = Height();
    c.Brush.Color = clBlack;
    c.FrameRect(Rect(0, 0, w, h));
    c.Brush.Color = clWhite;
    c.FrameRect(Rect(0, 0, w - 1, h - 1));
    c.Brush.Color = clGray;
    c.FrameRect(Rect(1, 1, w - 1, h - 1));
    c.Pen.Color = 0xDDDDDD;
    c.MoveTo(2, h - 3);
    c.LineTo(2, 2);
    c.LineTo(w - 2, 2);
}
