// controls/ZQ7BOTO.cpp
#include "controls/ZQ7BOTO.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <algorithm>
#include <cctype>

#include "controls/ZQ7Edit.h"
#include "controls/ZQ7SGRID.h"
#include "core/ZQ7VGLOB.h"
#include "platform/ui/QtText.h"

// Draws the program's buttons and frames, and turns function keys into button clicks. The pictures
// are painted once into shared tables when the first button is built; a button keeps only table
// indices and looks its pictures up whenever it paints, so the tables must outlive the buttons. A
// key reaches DispatchButtonKey from a focused button or through ZQ7EditServices; it picks the
// target by class among the components of the window, clicks it, and reports the key as used by
// setting it to zero. Focus changes swap picture indices, while the pressed state moves the
// drawing by a pixel.
TBitmap* ButtonImages[ButtonImageCount] = {};
// Indexed by the kind that gridMark takes: 0 lens, 1 up, 2 down, 3 and 4 the same arrows with a
// dot added.
TBitmap* GridTitleImages[5] = {};
// Entry 0 is the raised key and entry 1 the pressed one. The first tZQ4BotoTPV fills both, not
// EnsureButtonImages.
TBitmap* TouchKeyImages[2] = {};
// When false, tZQ4BotoTPV paints itself as an ordinary button and leaves the touch pictures
// unused.
bool TouchKeyLook = true;
// May stay empty: TZQ7BotoF1 tests it before calling.
std::function<void(int Context)> HelpContextHook;

namespace {

// The order must match tImatgeaPosar, since the enum value is the index here. The spelling matters
// too: drawImage reads the prefix, the last word and the "Desactiv" part to choose a picture, and
// ButtonImageName derives its result from the same text. A list shorter than ButtonImageCount
// would leave null pointers, from which no std::string can be built.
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

std::string upper(std::string s) {
    // The step through unsigned char is required: toupper is undefined for negative values, which
    // accented characters have where char is signed.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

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
    // The half-pixel offset puts the one-pixel outline on whole pixels: it runs from 0.5 to 23.5
    // across and from 0.5 to 13.5 down, which fills the 24 by 14 image exactly.
    p.drawRoundedRect(QRectF(0.5, 0.5, 23, 13), 2.5, 2.5);
    QFont f("DejaVu Sans");
    // Three-character labels such as INS or F10 need the smaller size to fit the 24 pixels; F1
    // gets 8.
    f.setPixelSize(label.size() > 2 ? 7 : 8);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(disabled ? 0xA0A0A0 : 0x202020));
    p.drawText(QRect(0, 0, 24, 14), Qt::AlignCenter, QString::fromLatin1(label.c_str()));
    return img;
}

enum Symbol { symText, symLeft, symRight, symFirst, symLast, symCheck, symCross, symPlus, symMinus, symPrinter,
              symDisk, symScreen, symSearch, symStar };

// Paints one symbol on a transparent 24 by 24 canvas, whose coordinates are fixed numbers in the
// cases below. The text is used by symText alone, and dimmed replaces whatever colour was passed
// with grey. The brush starts empty, so a case that wants a filled shape must set it itself.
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
        // The white sheet comes after the filled body so that it covers the lower part of it.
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
    case symText: {
        QFont f("DejaVu Sans");
        // One character is drawn at 14 pixels, two at 10 and three at 8; drawImage passes no more
        // than three.
        f.setPixelSize(text.size() > 2 ? 8 : (text.size() > 1 ? 10 : 14));
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRect(0, 0, 24, 24), Qt::AlignCenter, QString::fromLatin1(text.c_str()));
        break;
    }
    }
    return img;
}

// Chooses the picture in three steps: names that begin with "tTecla_" become key caps, the listed
// indices get a fixed symbol, and the rest get a short word cut from their name. The index must
// lie within the name table, as it isn't checked.
QImage drawImage(int index) {
    const std::string name = kImageNames[index];
    const std::string u = upper(name);
    const bool dimmed = contains(u, "DESACTIV");
    if (u.rfind("TTECLA_", 0) == 0) {
        // Seven is the length of "TTECLA_". For "TTECLA_F1_DESACTIVAT" this leaves
        // "F1_DESACTIVAT", and the cut at the underscore gives "F1". A name with no further
        // underscore is kept whole, because find then returns npos.
        std::string label = u.substr(7);
        label = label.substr(0, label.find('_'));
        // Only the label on the cap changes; the table name keeps INT.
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
    // The enabled and disabled entries share this case, so the name decides the colour: tBoto_F3
    // comes out dark and tBoto_F3_Desactivat grey.
    case tBoto_F3: case tBoto_F3_Desactivat: case tImatge_Buscar: case tBoto_HLP_Busca:
    case tBoto_HLP_Busca_Desactivat: case tBOTO_F4_GrupoBusca:
        return symbolImage(symSearch, dark, "", dimmed);
    case tBoto_Asterisc: case tImatge_Asterisc: return symbolImage(symStar, dark, "", false);
    case tBotoLlarg_Reintentar: return symbolImage(symText, amber, "R", false);
    case tBoto_F1: return symbolImage(symText, blue, "?", false);
    case tBoto_F2_EMailFax: case tBoto_F2_SerieEMailFax: case tBoto_FIN_eMail: case tBoto_FIN_SerieEMail:
        return symbolImage(symText, blue, "@", false);
    default: break;
    }
    // Everything else: a short word of what the button does.
    std::string word = u.substr(u.rfind('_') + 1);
    // A last word that names a state says nothing of the action, so the word before it is taken.
    // "TBOTO_FILTRE_DESACTIVAT" gives "FILTRE", which ends up as a grey "Fil".
    if (word == "DESACTIVAT" || word == "ENFOCAT" || word == "ON" || word == "OFF") {
        std::string rest = u.substr(0, u.rfind('_'));
        std::string w2 = rest.substr(rest.rfind('_') + 1);
        word = w2 + (word == "ON" ? "+" : word == "OFF" ? "-" : "");
    }
    // "EXPORTAR" becomes "EXP" here and "Exp" below, while "F4" is short enough to stay as it is.
    // A name without an underscore arrives whole, since npos + 1 wraps round to 0.
    if (word.size() > 3) word = word.substr(0, 3);
    if (!word.empty()) word = word.substr(0, 1) + [&] {
        std::string r = word.substr(1);
        for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return r;
    }();
    // The colour depends on table order: entries before the preview group are blue, those from it
    // onwards dark. Moving an entry across that border changes its colour.
    return symbolImage(symText, index < tBotoPreview_Amplada ? blue : dark, word, dimmed);
}

QImage gridMark(int kind) {
    QImage img(11, 11, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QColor c(0x404040);
    p.setPen(QPen(c, 1.4));
    p.setBrush(c);
    // Kinds 0, 3 and 4 count as search marks, but only kind 0 shows the lens. Kinds 3 and 4 show
    // their arrow, with the search part reduced to a dot in the upper right corner.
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

QImage touchKeyImage(bool down) {
    QImage img(40, 40, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, 40);
    // The raised key runs from light at the top to darker at the bottom; the pressed key is
    // darkest at the top, which makes it look sunken.
    g.setColorAt(0, down ? QColor(0xC8C8C8) : QColor(0xFDFDFD));
    g.setColorAt(1, down ? QColor(0xE0E0E0) : QColor(0xD8D8D8));
    p.setPen(QColor(0x707070));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(0.5, 0.5, 39, 39), 6, 6);
    return img;
}

// Finds the component whose children are searched for buttons. The parent form comes first;
// failing that, the chain of owners is climbed to the nearest form, and with no form there the
// direct owner is used. The result can be null, which findButton and DispatchButtonKey both
// accept.
TComponent* ownerWindow(TControl* control) {
    if (TCustomForm* f = GetParentForm(control)) return f;
    TComponent* c = control;
    while (c && c->Owner()) {
        c = c->Owner();
        if (dynamic_cast<TCustomForm*>(c)) return c;
    }
    return control ? control->Owner() : nullptr;
}

// The first component of the window (button bars included) the test accepts.
template <class Pred>
TZQ7BotoBase* findButton(TComponent* window, Pred pred) {
    if (!window) return nullptr;
    // The window's own components are all tried before any nested one, so a button owned directly
    // by the window wins over one inside a bar, even if the bar was created earlier.
    for (int i = 0; i < window->ComponentCount(); ++i) {
        TComponent* c = window->Components(i);
        if (auto* b = dynamic_cast<TZQ7BotoBase*>(c); b && pred(b)) return b;
    }
    for (int i = 0; i < window->ComponentCount(); ++i) {
        TComponent* c = window->Components(i);
        // A form owned by this window is a window of its own; without this test its buttons would
        // answer keys pressed here.
        if (dynamic_cast<TCustomForm*>(c)) continue;
        if (c->ComponentCount() > 0)
            if (TZQ7BotoBase* b = findButton(c, pred)) return b;
    }
    return nullptr;
}

template <class... T>
TZQ7BotoBase* findOfKinds(TComponent* window) {
    // The kinds are tried from left to right, and each is sought through the whole window before
    // the next. The order of the template arguments is therefore the order of preference, wherever
    // the buttons stand.
    TZQ7BotoBase* found = nullptr;
    ((found = found ? found : findButton(window, [](TZQ7BotoBase* b) { return dynamic_cast<T*>(b) != nullptr; })),
     ...);
    return found;
}

}  // namespace

void EnsureButtonImages() {
    // Entry 1 serves as the mark that the tables are filled. FreeButtonImages sets it back to
    // null, so a button built after that has everything drawn again.
    if (ButtonImages[1]) return;
    for (int i = 0; i < ButtonImageCount; ++i) {
        ButtonImages[i] = new TBitmap();
        // tCap stands for "no picture": its bitmap exists, but nothing is drawn in it.
        if (i == tCap) continue;
        // Focused twins hold the same picture as their unfocused entry.
        int source = UnfocusedImage(static_cast<tImatgeaPosar>(i));
        // UnfocusedImage does not cover this pair, so it is mapped here.
        if (i == tBoto_INT_EnviaEnfocat) source = tBoto_INT_Envia;
        ButtonImages[i]->Image() = drawImage(source);
    }
    for (int i = 0; i < 5; ++i) {
        GridTitleImages[i] = new TBitmap();
        GridTitleImages[i]->Image() = gridMark(i);
        GridTitleImages[i]->Transparent = true;
    }
}

// Call this once no button will paint any more, because PaintKeyCap reads its table entry without
// a null test. The pointers are reset as well as deleted: both EnsureButtonImages and the
// tZQ4BotoTPV constructor take a non-null entry to mean that the pictures exist.
void FreeButtonImages() {
    for (auto*& b : ButtonImages) { delete b; b = nullptr; }
    for (auto*& b : GridTitleImages) { delete b; b = nullptr; }
    for (auto*& b : TouchKeyImages) { delete b; b = nullptr; }
}

// Gives the outside name of a picture. The listed cases are those the two rules at the end would
// get wrong; the focused twins among them return the name of their unfocused picture. The last
// rule drops the leading "t" and raises the case, so "tBoto_F4_Fitxa" gives "BOTO_F4_FITXA".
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
    // The test relies on the preview entries being contiguous in the enum. "tBotoPreview_FGran"
    // gives "BOTO_PREVIEW_FGRAN", with the underscore that the table name lacks.
    if (Image >= tBotoPreview_Amplada && Image <= tBotoPreview_Ultim)
        return "BOTO_PREVIEW_" + upper(n.substr(n.find('_') + 1));
    return upper(n.substr(1));
}

// Relies on each disabled cap coming right after its enabled one in the enum. F5 to F12 have no
// disabled cap and come back unchanged, as does a cap that is already the disabled one.
tImatgeaPosar DisabledKeyCap(tImatgeaPosar Image) {
    switch (Image) {
    case tTecla_F1: case tTecla_F2: case tTecla_F3: case tTecla_F4: case tTecla_INS: case tTecla_SUP:
    case tTecla_INI: case tTecla_FIN: case tTecla_INT: case tTecla_ESC:
        return static_cast<tImatgeaPosar>(Image + 1);
    default: return Image;
    }
}

// The focused picture must directly follow its plain one in the enum. Add a pair here and in
// UnfocusedImage together, since each undoes the other.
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

// ZQ7GLOB is read without a test, so it must be set before a button works out its key cap in
// painting.
bool ButtonsColor16() { return (ZQ7GLOB->SwitchFlags & sfColor16) != 0; }

// Pressing moves the cap one pixel to the right but not down: with visual styles it goes from (7,
// 5) to (8, 5). PaintKeyCap lowers the Y value by 3 before drawing.
TZQ7Point KeyCapPosition(bool VisualStyles, bool Pressed) {
    return TZQ7Point{(VisualStyles ? 7 : 6) + (Pressed ? 1 : 0), 5};
}

// Gives the size of the corner that tZQ4BotoTPV::Paint copies unstretched, at most half the button
// and half the picture. A 60 by 60 button with a 40 by 40 picture gives (20, 20). Buttons narrower
// than 40 use a fixed width of 7, so a 30 by 30 one gives (7, 15).
TZQ7Point TouchKeyCorner(int ButtonWidth, int ButtonHeight, int PictureWidth, int PictureHeight) {
    int w = ButtonWidth < 40 ? 7 : std::min(ButtonWidth / 2, PictureWidth / 2);
    int h = std::min(ButtonHeight / 2, PictureHeight / 2);
    return TZQ7Point{w, h};
}

// A key of zero means "already used", both on entry and on return. Callers must look at Key
// afterwards, as TZQ7BotoKv::CommandKey does.
void DispatchButtonKey(TWinControl* Control, uint16_t& Key, TShiftState Shift) {
    if (!Control || Key == 0) return;
    if (Key == VK_TAB) {
        // Shift+Tab is swallowed on the accept button, so focus does not move backwards from it;
        // Tab in other cases passes through untouched.
        if ((Shift & ssShift) && dynamic_cast<TZQ7BotoAceptar*>(Control)) Key = 0;
        return;
    }
    TComponent* window = ownerWindow(Control);
    TZQ7BotoBase* button = nullptr;
    switch (Key) {
    case VK_ESCAPE: button = findOfKinds<TZQ7BotoSalir>(window); break;
    // A TZQ7BotoFIN anywhere in the window is preferred; the long print and cancel buttons take
    // End only when there is none.
    case VK_END: button = findOfKinds<TZQ7BotoFIN, TZQ7BotoPRNLlarg, TZQ7BotoCancelLlarg>(window); break;
    case VK_HOME: button = findOfKinds<TZQ7BotoINI, TZQ7BotoRetryLlarg>(window); break;
    case VK_INSERT: button = findOfKinds<TZQ7BotoINS>(window); break;
    case VK_F2: button = findOfKinds<TZQ7BotoF2>(window); break;
    case VK_F3: button = findOfKinds<TZQ7BotoF3>(window); break;
    case VK_F4: button = findOfKinds<TZQ7BotoF4>(window); break;
    default: return;
    }
    // Key may be cleared before the last test, so the code that was pressed is kept apart.
    const uint16_t pressed = Key;
    // Only the first match counts: if it is disabled, nothing is clicked and no second button of
    // the kind is tried.
    if (button && button->Enabled()) {
        Key = 0;
        button->PerformClick();
    }
    // Escape, F2, F3 and F4 are used up even when no button answered. End, Home and Insert go on
    // to the control if nothing was clicked, since they have an editing use there, such as moving
    // the caret.
    if (window && (pressed == VK_ESCAPE || pressed == VK_F2 || pressed == VK_F3 || pressed == VK_F4)) Key = 0;
}

// Unlike findButton, this looks only at the direct components of Owner, and it stops at the first
// insert button that has FollowFocus set.
void EnableFollowingInsButton(TComponent* Owner, bool Enable) {
    if (!Owner) return;
    for (int i = 0; i < Owner->ComponentCount(); ++i)
        if (auto* b = dynamic_cast<TZQ7BotoINS*>(Owner->Components(i)); b && b->FollowFocus) {
            b->SetEnabled(Enable);
            return;
        }
}

void RegisterZQ7BotoServices() {
    // A hook that is already set stays in place, so the program can install its own before the
    // first button is built. It also makes the repeated calls from the button constructors
    // harmless.
    if (!ZQ7EditServices.DispatchButtonKey)
        ZQ7EditServices.DispatchButtonKey = [](TWinControl* s, uint16_t& k, TShiftState sh) {
            DispatchButtonKey(s, k, sh);
        };
    if (!ZQ7EditServices.ButtonBar)
        ZQ7EditServices.ButtonBar = [](TComponent* form, TZQ7BarOperation op, bool value) {
            // boDisableInsFin ignores the value and always disables; operations other than these
            // two are ignored.
            if (op == boEnableIns) EnableFollowingInsButton(form, value);
            else if (op == boDisableInsFin) EnableFollowingInsButton(form, false);
        };
}

// ---------------------------------------------------------------------------

TZQ7BotoBase::TZQ7BotoBase(TComponent* Owner, tImatgeaPosar Image, tImatgeaPosar KeyCap, int Width, int Height)
    : TCustomControl(Owner), glyph_(Image), keyCap_(KeyCap) {
    // The pictures have to exist before the first Paint. Drawing them uses fonts, so Qt's
    // application object must exist before the first button is constructed.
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

// The repaint is needed because the picture, the key cap and the text colour all depend on the
// enabled state.
void TZQ7BotoBase::SetEnabled(bool Value) {
    TCustomControl::SetEnabled(Value);
    Invalidate();
}

// Returns tCap when no cap is to be drawn, either because the button has none or because the
// 16-colour switch hides them. Paint uses the same answer to decide how high the picture sits.
tImatgeaPosar TZQ7BotoBase::ShownKeyCap() const {
    if (ButtonsColor16() || keyCap_ == tCap) return tCap;
    return Enabled() ? keyCap_ : DisabledKeyCap(keyCap_);
}

void TZQ7BotoBase::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (Button == mbLeft) {
        // Set before the base class handles the event, so code that it runs already finds the
        // button pressed. MouseUp clears the flag in the same order.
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

void TZQ7BotoBase::Paint() {
    TCanvas& c = *Canvas();
    QPainter* p = c.Painter();
    p->setRenderHint(QPainter::Antialiasing);
    QRectF r(0.5, 0.5, Width() - 1, Height() - 1);
    QLinearGradient g(0, 0, 0, Height());
    g.setColorAt(0, pressed_ ? QColor(0xDADADA) : QColor(0xFBFBFB));
    g.setColorAt(1, pressed_ ? QColor(0xEAEAEA) : QColor(0xE4E4E4));
    p->setBrush(g);
    // The classic look needs focus, an enabled button and no visual styles. The other cases share
    // the rounded frame, where focus shows as a second, two-pixel line inside the first.
    if (Focused() && Enabled() && !VisualStylesActive) {
        // The classic focused look: a three-line bevel and two accent frames.
        p->setRenderHint(QPainter::Antialiasing, false);
        p->fillRect(QRect(0, 0, Width(), Height()), ToQColor(clBtnFace));
        const int w = Width(), h = Height();
        auto line = [&](QColor c, int x1, int y1, int x2, int y2) {
            p->setPen(c);
            p->drawLine(x1, y1, x2, y2);
        };
        const QColor dark(0x404040), white(0xFFFFFF), gray(0x808080);
        if (!pressed_) {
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
        // Qt draws a one-pixel outline up to x plus width. On a button 34 wide this frame covers
        // columns 1 to 31 and the next one 2 to 30, inside the bevel.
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
    const int shift = pressed_ ? 1 : 0;
    const bool hasCap = ShownKeyCap() != tCap;
    int textLeft = 0;
    if (glyph_ != tCap && ButtonImages[glyph_]) {
        const QImage& img = ButtonImages[glyph_]->Image();
        int gx, gy;
        // A long button has its picture on the left and its caption in the space that remains: a
        // 24-pixel picture puts the start of the text at 8 + 24 + 5 = 37.
        if (longButton_) {
            gx = 8;
            gy = (Height() - img.height()) / 2;
            textLeft = gx + img.width() + 5;
        } else {
            gx = (Width() - img.width()) / 2;
            // With a cap the picture moves down to make room: on a height of 34 a 24-pixel picture
            // starts at 8 instead of 5.
            gy = hasCap ? Height() - img.height() - 2 : (Height() - img.height()) / 2;
        }
        if (Enabled()) {
            p->drawImage(gx + shift, gy + shift, img);
        } else {
            // Embossed: the picture's shape in highlight one pixel down-right, then in shadow.
            QImage mask(img.size(), QImage::Format_ARGB32);
            for (const auto& [colour, off] : {std::pair{clBtnHighlight, 1}, std::pair{clBtnShadow, 0}}) {
                mask.fill(ToQColor(colour));
                QPainter mp(&mask);
                // DestinationIn keeps the flat colour only where the picture is opaque, which
                // turns the mask into a one-colour silhouette.
                mp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
                mp.drawImage(0, 0, img);
                // The mask's painter is closed before the mask is drawn on the button and filled
                // again in the next round.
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

void TZQ7BotoBase::PaintKeyCap() {
    tImatgeaPosar cap = ShownKeyCap();
    if (cap == tCap) return;
    TZQ7Point at = KeyCapPosition(VisualStylesActive, pressed_);
    // The cap is drawn after the picture and caption, with its top at 5 - 3 = 2.
    Canvas()->Painter()->drawImage(at.X, at.Y - 3, ButtonImages[cap]->Image());
}

// ---------------------------------------------------------------------------

TZQ7BotoKv::TZQ7BotoKv(TComponent* Owner, tImatgeaPosar Image, tImatgeaPosar KeyCap, const char* Label)
    : TZQ7BotoBase(Owner, Image, KeyCap, 34, 34), tableImage_(Image), designLabel_(Label) {
    // The design label is only the designer's caption; at run time the button
    // shows its picture and key cap only.
    if (HasState(csDesigning)) caption_ = designLabel_;
}

// Return and Space are claimed because KeyDown and KeyPress turn them into clicks. The arrows are
// claimed only with WantArrows set, as on the long buttons.
bool TZQ7BotoKv::WantsKey(uint16_t Key, TShiftState Shift) const {
    if (WantArrows && (Key == VK_LEFT || Key == VK_RIGHT || Key == VK_UP || Key == VK_DOWN)) return true;
    if (Key == VK_RETURN || Key == VK_SPACE) return true;
    return TZQ7BotoBase::WantsKey(Key, Shift);
}

bool TZQ7BotoKv::CommandKey(uint16_t& Key, TShiftState Shift) {
    // The keys that belong to the whole window come first. Once the key has been used the base
    // class must not see it, as the click may already have acted on it.
    DispatchButtonKey(this, Key, Shift);
    if (Key == 0) return true;
    return TZQ7BotoBase::CommandKey(Key, Shift);
}

void TZQ7BotoKv::KeyDown(uint16_t& Key, TShiftState Shift) {
    TZQ7BotoBase::KeyDown(Key, Shift);
    // The test follows the base call, so it applies to whatever that call left in Key. Shift must
    // be zero: Return with a modifier does not click.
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

void TZQ7BotoKv::Click() {
    // The form gets its result before the base class runs the click, so code called from there can
    // still change it, for example to keep a dialog open.
    if (ModalResult != mrNone)
        if (TCustomForm* f = GetParentForm(this)) f->ModalResult = ModalResult;
    TZQ7BotoBase::Click();
}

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

// tCap means "no picture of its own" and falls back to the one given at construction. The new
// picture shows at once only if the button has focus; otherwise it waits for the next FocusImage.
// With visual styles the unfocused version is shown, because the painted frame already marks the
// focus.
void TZQ7BotoKv::SetDibuixEnfocat(tImatgeaPosar Image) {
    if (Image == focusedImg_) return;
    focusedImg_ = Image;
    if (!Focused()) return;
    if (VisualStylesActive) SetGlyph(Image != tCap ? UnfocusedImage(Image) : tableImage_);
    else SetGlyph(Image != tCap ? Image : FocusedImage(tableImage_));
}

void TZQ7BotoKv::SetDibuixDesEnfocat(tImatgeaPosar Image) {
    if (Image == unfocusedImg_) return;
    unfocusedImg_ = Image;
    // The mirror case: a focused button keeps its present picture and takes this one when it loses
    // focus.
    if (!Focused()) SetGlyph(Image != tCap ? Image : tableImage_);
}

TZQ7BotoSalir::TZQ7BotoSalir(TComponent* Owner) : TZQ7BotoKv(Owner, tBoto_ESC_Salir, tTecla_ESC, "SAL") {
    Tag = 166;
    Cancel = true;
    // TZQ7BotoKv::Click copies this to the parent form, so a modal dialog ends as cancelled
    // without any handler.
    ModalResult = mrCancel;
}
void TZQ7BotoSalir::FocusImage(bool Focused) {
    if (!VisualStylesActive) SetGlyph(Focused ? tBoto_ESC_SalirEnfocat : tBoto_ESC_Salir);
}

TZQ7BotoAceptar::TZQ7BotoAceptar(TComponent* Owner) : TZQ7BotoKv(Owner, tBoto_INT_Aceptar, tTecla_INT, "OK") {}
// Pictures set through SetDibuixEnfocat and SetDibuixDesEnfocat win over the standard pair. tCap
// in either field means that none was set.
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
// Takes its pictures from dibuixEnfocat_ and dibuixDesEnfocat_, not from the fields
// TZQ7BotoAceptar reads. The accept picture passed at construction gives way to them at the first
// change of focus.
void TZQ7BotoPantalla::FocusImage(bool Focused) {
    if (Focused) SetGlyph(VisualStylesActive ? UnfocusedImage(dibuixEnfocat_) : dibuixEnfocat_);
    else SetGlyph(dibuixDesEnfocat_);
}

TZQ7BotoAnterior::TZQ7BotoAnterior(TComponent* Owner) : TZQ7BotoKv(Owner, tBotoAnterior, tCap, "ANT") {
    Tag = 160;
}

TZQ7BotoKvLlarg::TZQ7BotoKvLlarg(TComponent* Owner, tImatgeaPosar Image, int tag)
    : TZQ7BotoKv(Owner, Image, tCap, "") {
    // Replaces the 34 by 34 size set by the base constructor; the position is kept.
    SetBounds(Left(), Top(), 102, 34);
    WantArrows = true;
    longButton_ = true;
    Tag = tag;
}
// The four long buttons differ in picture and tag, but their class matters too, since
// DispatchButtonKey searches by it: Home can reach the retry button, End the print or cancel
// button, while no key there looks for this one.
TZQ7BotoOkLlarg::TZQ7BotoOkLlarg(TComponent* Owner) : TZQ7BotoKvLlarg(Owner, tBotoLlarg_Aceptar, 241) {}
TZQ7BotoCancelLlarg::TZQ7BotoCancelLlarg(TComponent* Owner) : TZQ7BotoKvLlarg(Owner, tBotoLlarg_Cancelar, 242) {}
TZQ7BotoRetryLlarg::TZQ7BotoRetryLlarg(TComponent* Owner) : TZQ7BotoKvLlarg(Owner, tBotoLlarg_Reintentar, 112) {}
TZQ7BotoPRNLlarg::TZQ7BotoPRNLlarg(TComponent* Owner) : TZQ7BotoKvLlarg(Owner, tBotoLlarg_Imprimir, 104) {}

// ---------------------------------------------------------------------------

TZQ7SpeedBotoKv::TZQ7SpeedBotoKv(TComponent* Owner, tImatgeaPosar Image, tImatgeaPosar KeyCap, int tag)
    : TZQ7BotoBase(Owner, Image, KeyCap, 34, 34) {
    Tag = tag;
    // These buttons must not take the focus, by Tab or by mouse. TZQ7BotoINS::Click depends on it,
    // as it acts on the control that is focused at the moment of the click.
    TabStop = false;
    Handle()->setFocusPolicy(Qt::NoFocus);
}

void TZQ7SpeedBotoKv::NotifyKeyDown(uint16_t& Key, TShiftState Shift) { DispatchButtonKey(this, Key, Shift); }

TZQ7BotoConfig::TZQ7BotoConfig(TComponent* Owner) : TZQ7SpeedBotoKv(Owner, tBoto_Config, tCap, 165) {}

TZQ7BotoF1::TZQ7BotoF1(TComponent* Owner) : TZQ7SpeedBotoKv(Owner, tBoto_F1, tTecla_F1, 157) {}
void TZQ7BotoF1::Click() {
    TZQ7SpeedBotoKv::Click();
    // Controls carry no help context of their own here: the topic is the program's default.
    if (HelpContextHook) HelpContextHook(1);
}

TZQ7BotoF2::TZQ7BotoF2(TComponent* Owner) : TZQ7SpeedBotoKv(Owner, tBoto_F2_EMailFax, tTecla_F2, 159) {}
void TZQ7BotoF2::Click() {
    // A handler that returns true stops the click here, before OnClick.
    if (OnPreClick && OnPreClick(this)) return;
    if (OnClick) TZQ7SpeedBotoKv::Click();
}
void TZQ7BotoF2::PaintKeyCap() {
    // Its own cap, drawn centred, also under "/COLOR16".
    const QImage& cap = ButtonImages[Enabled() ? tTecla_F2 : tTecla_F2_Desactivat]->Image();
    // On a button 34 wide the 24-pixel cap starts at 5, or at 6 while pressed. Unlike the common
    // cap, this one also moves down when pressed.
    int x = (Width() - cap.width()) / 2 + (pressed_ ? 1 : 0);
    Canvas()->Painter()->drawImage(x, 2 + (pressed_ ? 1 : 0), cap);
}
TZQ7BotoF3::TZQ7BotoF3(TComponent* Owner) : TZQ7SpeedBotoKv(Owner, tBoto_F3, tTecla_F3, 162) {}
TZQ7BotoF4::TZQ7BotoF4(TComponent* Owner) : TZQ7SpeedBotoKv(Owner, tBoto_F4, tTecla_F4, 151) {}

void TZQ7BotoRepeat::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TZQ7SpeedBotoKv::MouseDown(Button, Shift, X, Y);
    if (Button == mbLeft && AutoRepeat) {
        // The timer has no owner component, so timer_ alone decides its life. It goes with the
        // button, and the callback cannot run on a destroyed one.
        timer_ = std::make_unique<TTimer>(nullptr);
        // The first repeat comes after half a second and RepeatTick then shortens the interval to
        // 100 ms: a button held for 800 ms repeats at about 500, 600, 700 and 800.
        timer_->SetInterval(500);
        timer_->OnTimer = [this](TObject*) { RepeatTick(); };
        timer_->SetEnabled(true);
    }
}

void TZQ7BotoRepeat::RepeatTick() {
    if (!timer_) return;
    timer_->SetInterval(100);
    // During repeats the handler receives the button's owner as sender, not the button, so it must
    // not cast the sender to a button.
    if (Enabled() && OnClick) OnClick(Owner());
    if (!Enabled()) timer_.reset();
}

void TZQ7BotoRepeat::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    // If the button was disabled while held down, the timer is left here and the next RepeatTick
    // drops it.
    if (Enabled() && AutoRepeat && timer_) timer_.reset();
    TZQ7SpeedBotoKv::MouseUp(Button, Shift, X, Y);
}

TZQ7BotoAnteriorReg::TZQ7BotoAnteriorReg(TComponent* Owner) : TZQ7BotoRepeat(Owner, tBotoAnterior, 160) {}
TZQ7BotoSeguentReg::TZQ7BotoSeguentReg(TComponent* Owner) : TZQ7BotoRepeat(Owner, tBotoSiguiente, 161) {}

TZQ7BotoINS::TZQ7BotoINS(TComponent* Owner) : TZQ7SpeedBotoKv(Owner, tBoto_INS_Rectificar, tTecla_INS, 164) {}
void TZQ7BotoINS::Click() {
    // A handler set by the program replaces the built-in action below altogether.
    if (OnClick) {
        TZQ7SpeedBotoKv::Click();
        return;
    }
    TWinControl* active = FocusedControl();
    if (auto* edit = dynamic_cast<TZQ7Edit*>(active)) {
        edit->SetSelStart(0);
        // Disabled before the message goes out, so a state set while the edit handles the message
        // is the one that stands. For a grid the button is disabled after the key has been
        // handled.
        SetEnabled(false);
        edit->Perform(WM_USER + 2024);
    } else if (auto* grid = dynamic_cast<TZQ7SGrid*>(active)) {
        // KeyDown takes the key by reference and may clear it, so it needs a variable.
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

// Shortens Text until it fits Room with a final full stop. If each character were one unit wide,
// "Factura" in a room of 6 would become "Factu.". The first test adds a space as margin, so a text
// exactly as wide as Room is shortened too. If nothing fits, the result is a lone full stop.
std::string CompactCaptionText(const std::string& Text, int Room,
                               const std::function<int(const std::string&)>& TextWidth) {
    if (TextWidth(Text + " ") <= Room) return Text;
    std::string t = Text;
    while (!t.empty() && TextWidth(t + ".") > Room) t.pop_back();
    return t + ".";
}

void TZQ7Boto2Lin::SetCaption2Lin(const std::string& Text) { caption2Lin_ = Text; Invalidate(); }

// Reduces the text to one letter, or to two with "#" between them: "Alta#Baja" becomes "A#B",
// while "Alta# Baja" gives just "A". Paint recognises the two-letter form by its length of 3.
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
    // Indexed by the enum value, so the order must follow tZQ2Boto2LinGlyphEspecial.
    static const tImatgeaPosar images[] = {tCap, tImatge_RePag, tImatge_AvPag, tImatge_Espai, tImatge_Asterisc};
    if (!HasState(csDesigning)) SetGlyph(images[Value]);
    Invalidate();
}

void TZQ7Boto2Lin::Paint() {
    // A custom painter takes over completely: neither the frame nor the picture is drawn before it
    // runs.
    if (CustomPaint) {
        CustomPaint(this);
        return;
    }
    const bool saved = true;
    (void)saved;
    std::string keep = caption_;
    // The base class would draw the caption centred over the whole button, so it is emptied for
    // that call and put back afterwards.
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
        // A single letter gets a box 18 by 28. Two letters get boxes of 13 by 14, one above the
        // other, starting at 1 and 15.
        QRect box(left + shift, (two ? 1 : 4) + shift, two ? 13 : 18, two ? 14 : 28);
        auto letter = [&](const QRect& r, const std::string& s) {
            if (Enabled()) p->setPen(ToQColor(LetterColor));
            else p->setPen(ToQColor(noAccessible_ ? purple : clBtnShadow));
            p->drawText(r, Qt::AlignCenter, ToQString(s));
        };
        letter(box, captionLlGran_.substr(0, 1));
        if (two) letter(box.translated(0, 14), captionLlGran_.substr(2, 1));
        if (tresPunts_) p->drawText(box.translated(0, 4), Qt::AlignHCenter | Qt::AlignBottom, "...");
    }
    // The text moves right only when the large letter is really drawn, so this condition must
    // match the one above.
    int textLeft = left + (captionLlGran_.empty() || CompactCaption ? 0 : Spacing + 14);
    QRect tr(textLeft + shift, 1 + shift, Width() - Margin - textLeft, Height() - 5);
    QFont f = ToQFont(Font());
    f.setPointSize(9);
    p->setFont(f);
    p->setPen(ToQColor(!Enabled() ? clBtnShadow : noAccessible_ ? purple : clWindowText));
    std::string text = caption2Lin_;
    if (CompactCaption) {
        // The text is measured with the font it will be drawn in; another size would make the
        // shortened text miss the width.
        QFontMetrics fm(f);
        text = CompactCaptionText(text, tr.width(),
                                  [&](const std::string& t) { return fm.horizontalAdvance(ToQString(t)); });
    }
    // The first "#" separates the two lines. On a button 34 high the text area is 29, so each line
    // gets 14 pixels, starting at 1 and 15. Any later "#" is printed as it is.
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
    // Both pictures are created together and freed together, so testing the first is enough.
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
    // For a button of 100 by 60 and a 40 by 40 picture the corner is (20, 20). The button is then
    // cut at 0, 20, 80 and 100 across, and the picture at 0, 20, 20 and 40.
    TZQ7Point k = TouchKeyCorner(Width(), Height(), pic.width(), pic.height());
    const int W = Width(), H = Height(), pw = pic.width(), ph = pic.height();
    const int cx = k.X, cy = k.Y;
    // Nine slices: corners kept, the edges between them stretched from the last corner row or column.
    const int xs[4] = {0, cx, W - cx, W}, ys[4] = {0, cy, H - cy, H};
    const int sx[4] = {0, cx, pw - cx, pw}, sy[4] = {0, cy, ph - cy, ph};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            QRect dst(xs[i], ys[j], xs[i + 1] - xs[i], ys[j + 1] - ys[j]);
            // The middle part of the picture is empty when the corners take up all of it, as in
            // that example; the minimum of 1 keeps the source rectangle valid.
            QRect src(sx[i], sy[j], std::max(1, sx[i + 1] - sx[i]), std::max(1, sy[j + 1] - sy[j]));
            // The middle column is stretched from a single pixel column, the last of the left
            // corner (19 in the example). The next line does the same for the middle row.
            if (i == 1) src = QRect(cx - 1, src.top(), 1, src.height());
            if (j == 1) src = QRect(src.left(), cy - 1, src.width(), 1);
            // A button no larger than its two corners has no middle part, so those slices are
            // skipped.
            if (dst.width() > 0 && dst.height() > 0) p->drawImage(dst, pic, src);
        }
    p->setFont(ToQFont(Font()));
    p->setPen(ToQColor(Enabled() ? clBlack : clGrayText));
    // The raised key has its text two pixels higher, so the text sinks as the key goes down.
    p->drawText(QRect(0, pressed_ ? 0 : -2, W, H), Qt::AlignCenter, ToQString(caption_));
}

// ---------------------------------------------------------------------------

TZQ7Marc::TZQ7Marc(TComponent* Owner) : TCustomControl(Owner) {
    SetBounds(0, 0, 65, 65);
    TabStop = false;
    Handle()->setFocusPolicy(Qt::NoFocus);
    SetColor(clBtnFace);
}

TZQ7Marc::~TZQ7Marc() {
    // Without this the control would later notify a frame that no longer exists.
    if (focusControl_) focusControl_->RemoveFreeNotification(this);
}

void TZQ7Marc::SetCaption(const std::string& Text) { caption_ = Text; Invalidate(); }

void TZQ7Marc::SetFocusControl(TWinControl* Control) {
    // The old control is released before the new one is registered, so at most one registration is
    // open. Null is allowed and leaves the frame without a target.
    if (focusControl_) focusControl_->RemoveFreeNotification(this);
    focusControl_ = Control;
    if (Control) Control->FreeNotification(this);
}

void TZQ7Marc::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomControl::Notification(AComponent, Operation);
    // The control is being destroyed, so the pointer is dropped; DialogChar and the destructor
    // would otherwise use it.
    if (Operation == opRemove && AComponent == focusControl_) focusControl_ = nullptr;
}

void TZQ7Marc::SetShowAccelChar(bool Value) {
    if (Value == showAccelChar_) return;
    showAccelChar_ = Value;
    Invalidate();
}

void TZQ7Marc::SetFrameColor(TColor Color) { frameColor_ = Color; Invalidate(); }
void TZQ7Marc::SetFrameHighlightColor(TColor Color) { frameHighlight_ = Color; Invalidate(); }

// Moves the focus to the linked control when Key matches the letter after "&" in the caption. True
// means the key was used; false leaves it for others, also when the control cannot take the focus
// now.
bool TZQ7Marc::DialogChar(char Key) {
    if (!focusControl_ || !Enabled() || !showAccelChar_) return false;
    size_t amp = caption_.find('&');
    // A doubled "&" is a literal one and is skipped as a pair. In "A&&B &Total" the search passes
    // positions 1 and 2, finds the mark at 5 and takes "T" as the letter.
    while (amp != std::string::npos && amp + 1 < caption_.size() && caption_[amp + 1] == '&')
        amp = caption_.find('&', amp + 2);
    if (amp == std::string::npos || amp + 1 >= caption_.size()) return false;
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
    // The bold font must be set on the canvas before the measurements below, since the frame's top
    // edge depends on the text height.
    c.Font = f;
    // The top edge runs through the middle of the caption's line.
    const int h = c.TextHeight("0"), top = h / 2;
    QPainter* p = c.Painter();
    p->setRenderHint(QPainter::Antialiasing, VisualStylesActive);
    p->setBrush(Qt::NoBrush);
    // The right and bottom limits are exclusive, as in the rectangles of the canvas: a right limit
    // of 65 draws its line in column 64.
    auto frame = [&](int l, int t, int r, int b, TColor col) {
        p->setPen(ToQColor(col));
        if (VisualStylesActive) p->drawRoundedRect(QRectF(l + 0.5, t + 0.5, r - l - 1, b - t - 1), 3, 3);
        else p->drawRect(QRect(l, t, r - l - 1, b - t - 1));
    };
    frame(0, top, Width(), Height(), frameHighlight_);
    frame(1, top + 1, Width() - 1, Height() - 1, frameHighlight_);
    // Drawn last so that it covers the left and top of the first frame and the right and bottom of
    // the second. The highlight stays visible just inside and just outside it, which gives the
    // engraved look.
    frame(0, top, Width() - 1, Height() - 1, frameColor_);
    if (!caption_.empty()) {
        std::string text;
        for (size_t i = 0; i < caption_.size(); ++i) {
            // Skips a single "&" and turns a doubled one into one character: "A&&B &Total" is
            // shown as "A&B Total". A final "&" stays.
            if (caption_[i] == '&' && i + 1 < caption_.size()) ++i;
            text += caption_[i];
        }
        text = " " + text + " ";
        c.Brush.Color = Color();
        // Erases the frame behind the caption, so it has to follow the frames. The spaces added on
        // both sides leave a small gap in the line.
        c.FillRect(Rect(12, 0, 12 + c.TextWidth(text), h));
        c.TextOut(12, 0, text);
    }
}

TZQ7Bevel::TZQ7Bevel(TComponent* Owner) : TCustomControl(Owner) {
    SetBounds(0, 0, 65, 65);
    TabStop = false;
    Handle()->setFocusPolicy(Qt::NoFocus);
}

void TZQ7Bevel::Paint() {
    TCanvas& c = *Canvas();
    const int w = Width(), h = Height();
    c.Brush.Color = clBlack;
    // Each frame partly covers the one before, so the order makes the relief. Black remains at the
    // right and bottom edges, white at the left and top, and grey lies just inside them.
    c.FrameRect(Rect(0, 0, w, h));
    c.Brush.Color = clWhite;
    c.FrameRect(Rect(0, 0, w - 1, h - 1));
    c.Brush.Color = clGray;
    c.FrameRect(Rect(1, 1, w - 1, h - 1));
    c.Pen.Color = 0xDDDDDD;
    // The pale line starts at the lower left, goes up and then right, so it lights only the inner
    // left and top sides.
    c.MoveTo(2, h - 3);
    c.LineTo(2, 2);
    c.LineTo(w - 2, 2);
}
