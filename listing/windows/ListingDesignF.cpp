// listing/ListingDesignF.cpp
#include "listing/windows/ListingDesignF.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QMimeData>
#include <QFontMetrics>
#include <QImage>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QMoveEvent>
#include <QPaintEvent>
#include <QPushButton>
#include <QTimer>
#include <QCursor>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "core/Stdutils.h"
#include "listing/CINFORME.h"
#include "listing/DeviceUnits.h"
#include "listing/EANCT.h"
#include "listing/INFOCONT.h"
#include "listing/ListingDesign.h"
#include "listing/NOUEXTCT.h"
#include "listing/NOUSTDCT.h"
#include "listing/PLANAD.h"
#include "listing/windows/RuncanvF.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Barcodes.h"
#include "platform/ui/Metafiles.h"
#include "platform/ui/PictureFormats.h"
#include "platform/ui/QtText.h"
#include "xbase/CB4Tables.h"
#include "xbase/FileServices.h"

namespace {

// The system colour of the workspace behind documents.
constexpr TColor kAppWorkSpace = 0x8000000C;

// The list of live designers, built on first use. The constructor adds this pointer and the
// destructor takes it out, so a search through it, as in Showing or ShowingReport, meets designers
// that still exist. With two designers on one report, the one built first is found.
std::vector<TListingDesigner*>& Designers() {
    static std::vector<TListingDesigner*> all;
    return all;
}

// The value passes through uint32_t so that a system colour with its top bit set, such as
// 0x8000000C, which is negative as an int, keeps its bit pattern and is not sign-extended on the
// way to TColor.
QColor ListingColor(int Color) { return ToQColor(static_cast<TColor>(static_cast<uint32_t>(Color))); }

QFont ListingQFont(const TListingFont& F) {
    QFont f(ToQString(F.Name));
    // Height may carry either sign and its size alone counts: -13 and 13 both give 13 pixels. Qt
    // takes no pixel size below 1, so a height of 0 becomes 1.
    f.setPixelSize(std::max(1, F.Height < 0 ? -F.Height : F.Height));
    f.setBold(F.Style & 1u);
    f.setItalic(F.Style & 2u);
    f.setUnderline(F.Style & 4u);
    f.setStrikeOut(F.Style & 8u);
    return f;
}

// Gives the horizontal part of the alignment only. The callers add the vertical part themselves:
// DrawElementText puts the text at the top, PlaceEditor centres it in the line edit.
int TextFlags(int Alineacio) {
    switch (Alineacio) {
    case taRightJustify: return Qt::AlignRight;
    case taCenter: return Qt::AlignHCenter;
    default: return Qt::AlignLeft;   // justified text edits left-aligned
    }
}

// Text in the rectangle (1, 1, Width - 2, Height - 2); a turned text starts
// at the corner its rotation and alignment give.
void DrawElementText(QPainter& P, const TNouCustomEdit& E, const std::string& Text, bool Wrap) {
    const int w = E.Width(), h = E.Height();
    P.save();
    P.setFont(ListingQFont(E.Font));
    P.setPen(ListingColor(E.Font.Color));
    // Turned text goes to DrawRotatedText, which gets the rectangle by its edges. This branch
    // returns early, so it has to restore the painter itself to balance the save above.
    if (E.RotacionEtiqueta() != re0) {
        DrawRotatedText(E.RotacionEtiqueta(), P, TRect{1, 1, w - 2, h - 2}, dtNoClip | dtNoPrefix | (Wrap ? dtWordBreak : 0),
                        E.Alineacio(), Text);
        P.restore();
        return;
    }
    // TextDontClip lets long text run past the rectangle, as the samples of 100 question marks
    // usually do. What cuts it off at the element's border is the clip that PaintSection sets
    // before painting.
    int flags = Qt::AlignTop | Qt::TextDontClip | (Wrap ? Qt::TextWordWrap : 0) | TextFlags(E.Alineacio());
    // QRect takes a width and a height where the turned branch gives edges: from 1 to w - 2 is a
    // width of w - 3. An element 100 wide gets text from 1 to 98, which is 97 pixels.
    P.drawText(QRect(1, 1, w - 3, h - 3), flags, ToQString(Text));
    P.restore();
}

void PaintTextFrame(QPainter& P, const TNouCustomEdit& E) {
    // The background is filled when TransParent is set. When it is not, what the section has
    // already painted, such as its colour, picture and grid, stays visible behind the text.
    if (E.TransParent) P.fillRect(QRect(0, 0, E.Width(), E.Height()), ListingColor(E.Color));
    P.setPen(QPen(Qt::black, 1));
    P.setBrush(Qt::NoBrush);
    // A one-pixel outline reaches one pixel past the size given to drawRect, hence the minus one.
    // A width of 100 draws its sides in columns 0 and 99, both inside the element's clip.
    P.drawRect(0, 0, E.Width() - 1, E.Height() - 1);
}

// A style without its own case draws as a solid line, so an unknown value still leaves something
// visible. BrushStyleOf falls the other way, to no filling at all.
Qt::PenStyle PenStyleOf(int Style) {
    switch (Style) {
    case psDash: return Qt::DashLine;
    case psDot: return Qt::DotLine;
    case psDashDot: return Qt::DashDotLine;
    case psDashDotDot: return Qt::DashDotDotLine;
    case psClear: return Qt::NoPen;
    default: return Qt::SolidLine;
    }
}

Qt::BrushStyle BrushStyleOf(int Style) {
    switch (Style) {
    case bsSolid: return Qt::SolidPattern;
    case bsHorizontal: return Qt::HorPattern;
    case bsVertical: return Qt::VerPattern;
    case bsFDiagonal: return Qt::BDiagPattern;   // "/" lines
    case bsBDiagonal: return Qt::FDiagPattern;   // "\" lines
    case bsCross: return Qt::CrossPattern;
    case bsDiagCross: return Qt::DiagCrossPattern;
    default: return Qt::NoBrush;
    }
}

void PaintShape(QPainter& P, const TNouShape& S) {
    // The pen is centred on the path it follows, so the figure is drawn in by half a pen width.
    // With a pen of 4 and a width of 100, it starts at 2 and w is 97, which keeps the stroke
    // within the element.
    const int p = S.ScreenPenWidth();
    int ox = p / 2, oy = p / 2, w = S.Width() - p + 1, h = S.Height() - p + 1;
    const TMyShapeType shape = S.Shape();
    // These shapes have equal sides, so they take the shorter side and sit in the middle of the
    // longer one. With w = 97 and h = 57, s is 57 and ox moves right by 20.
    if (shape == mstCircle || shape == mstSquare || shape == mstRoundSquare) {
        const int s = std::min(w, h);
        ox += (w - s) / 2;
        oy += (h - s) / 2;
        w = h = s;
    }
    // The width is kept at 1 or more because Qt treats a pen of width 0 as a special cosmetic pen.
    // Flat caps end the lines at their end points, so a thick line is not lengthened by its pen.
    QPen pen(ListingColor(S.Pen().Color), std::max(1, p), PenStyleOf(S.Pen().Style), Qt::FlatCap, Qt::MiterJoin);
    if (S.Pen().Style == psClear) pen = QPen(Qt::NoPen);
    P.setPen(pen);
    P.setBrush(QBrush(ListingColor(S.Brush().Color), BrushStyleOf(S.Brush().Style)));
    switch (shape) {
    case mstHorzLine: P.drawLine(ox, oy, ox + w, oy); break;
    case mstVertLine: P.drawLine(ox, oy, ox, oy + h); break;
    case mstDiaLine: P.drawLine(ox, oy, ox + w, oy + h); break;
    case mstDiaLine2: P.drawLine(ox + w, oy, ox, oy + h); break;
    case mstRoundRect:
    case mstRoundSquare: {
        // The corner radius is an eighth of the shorter side, so the rounding grows with the
        // shape: a shorter side of 40 gives a radius of 5.
        const int s = std::min(w, h);
        P.drawRoundedRect(QRect(ox, oy, w - 1, h - 2), s / 8.0, s / 8.0);
        break;
    }
    case mstEllipse:
    case mstCircle: P.drawEllipse(QRect(ox, oy, w - 1, h - 1)); break;
    default: P.drawRect(QRect(ox, oy, w - 1, h - 1)); break;
    }
}

void PaintImage(QPainter& P, TNouImage& I) {
    const int w = I.Width(), h = I.Height();
    const TBitmap& pic = I.Picture();
    const bool metafile = I.EsMetaFile && !I.MetaFileBytes.empty();
    // A metafile counts as a picture by its bytes and a bitmap by its size. The result also picks
    // the frame further down: solid round a picture, dashed round an empty element.
    const bool hasPicture = metafile || (!pic.Empty() && pic.Width() > 0);
    if (metafile) {
        // Painting runs inside the widget's paint event, where an exception must not escape into
        // Qt, so it is caught here and the method goes on to the frame.
        try {
            DrawMetafile(P, QRectF(0, 0, w, h), I.MetaFileBytes);
        } catch (const std::exception&) {
            // a damaged metafile shows its frame only
        }
    } else if (hasPicture && !I.EsMetaFile) {
        // The picture starts at its own size in the top left corner. Stretch wins over Center when
        // both are set. Centring a 60-pixel picture in 100 pixels puts it at 20; a larger picture
        // gets a negative offset and the element's clip cuts both sides.
        QRect target(0, 0, pic.Width(), pic.Height());
        if (I.Stretch()) target = QRect(0, 0, w, h);
        else if (I.Center()) target = QRect((w - pic.Width()) / 2, (h - pic.Height()) / 2, pic.Width(), pic.Height());
        // The rotation is made into a separate bitmap, so the element's own picture stays as it
        // was loaded and repeated painting does not add up turns.
        TBitmap turned;
        RotateBitmap(pic, turned, RotationAngle(I.RotacionIMA()));
        P.drawImage(target, turned.Image());
    }
    I.Hint = I.Camp();
    // An element with a non-blank Camp is hatched with crossed lines over whatever was drawn,
    // which tells it apart in the design from one that holds a fixed picture. Camp also becomes
    // the hint, renewed at each paint.
    if (!Trim(I.Camp()).empty()) {
        P.setPen(QPen(Qt::black, 1, Qt::SolidLine));
        P.setBrush(QBrush(Qt::black, Qt::DiagCrossPattern));
    } else {
        P.setPen(QPen(Qt::black, 1, hasPicture ? Qt::SolidLine : Qt::DashLine));
        P.setBrush(Qt::NoBrush);
    }
    P.drawRect(0, 0, w - 1, h - 1);
}

// The digits an EAN sample of the barcode font stands for.
std::string EanDigitsOfSample(const std::string& Sample) {
    // The character's distance from the start of its range is the digit: 'R' is 82, falls in the
    // range from 80 and gives '2'; '%' is 37, falls in the lowest range from 33 and gives '4'.
    // This holds for characters at most nine above their range's start. Spaces and bars carry no
    // digit and are skipped.
    std::string digits;
    for (unsigned char c : Sample) {
        if (c == ' ' || c == '|') continue;
        int base = c >= 112 ? 112 : c >= 96 ? 96 : c >= 80 ? 80 : c >= 64 ? 64 : c >= 48 ? 48 : 33;
        digits += static_cast<char>('0' + (c - base));
    }
    return digits;
}

void PaintBarcode(QPainter& P, TCodiBarresEAN& B) {
    const int w = B.Width(), h = B.Height();
    B.Hint = B.Expresion;
    const TTipCodBar kind = B.TipCodBar();
    P.fillRect(QRect(0, 0, w, h), ListingColor(B.Color));
    std::string sample = BarcodeSampleText(kind);
    double x = 0, y = 0, bw = w, bh = h;
    // The two EAN kinds get a hatched border 2 pixels wide: the whole rectangle is hatched first,
    // then the inside is filled again with the element's colour. The symbol is drawn in that
    // inside, so w and h each lose 4.
    if (kind == tcbEAN13 || kind == tcbEAN8) {
        P.setPen(QPen(Qt::black, 1));
        P.setBrush(QBrush(Qt::black, Qt::BDiagPattern));
        P.drawRect(0, 0, w - 1, h - 1);
        sample = EanDigitsOfSample(sample);
        x = y = 2;
        bw = w - 4;
        bh = h - 4;
        P.fillRect(QRectF(x, y, bw, bh), ListingColor(B.Color));
    } else if (kind == tcb_psPDF417) {
        // The sample is replaced by nine characters repeated 40 times, 360 in all, so that the
        // symbol in the design has a body of data to show.
        sample.clear();
        for (int i = 0; i < 40; ++i) sample += "MUESTRA01";
    }
    std::string error;
    // BarcodeDataOf gives either data or an error. With data, the error is replaced by the
    // drawing's own result, so the mark below appears when either step reports a problem, and the
    // paint goes on without an exception.
    const std::string data = BarcodeDataOf(kind, sample, error);
    if (!data.empty()) error = DrawBarcodeSymbol(P, x, y, bw, bh, BarcodeSymbolOf(kind, B.RotacionEAN()), data);
    if (!error.empty()) DrawBarcodeErrorMark(P, x, y, bw, bh, error);
}

}  // namespace

// ---------------------------------------------------------------------------
// Element painting

std::string FormulaDesignSample(const TFormula& Formula) {
    // Reads the first format in the mask as a percent sign, an optional minus, a width, an
    // optional point with decimals, and a type letter. Text around it is ignored. A mask without a
    // percent sign gives 100 question marks, the same as a type letter that is not known.
    const std::string& mask = Formula.Formato();
    size_t at = mask.find('%');
    if (at == std::string::npos) return std::string(100, '?');
    size_t i = at + 1;
    if (i < mask.size() && mask[i] == '-') ++i;
    // -1 means that the mask does not give the value. It has to differ from 0, because an explicit
    // 0 for the decimals of a money format must not be replaced by the currency's default.
    int width = -1, decimals = -1;
    size_t start = i;
    while (i < mask.size() && std::isdigit(static_cast<unsigned char>(mask[i]))) ++i;
    if (i > start) width = std::stoi(mask.substr(start, i - start));
    if (i < mask.size() && mask[i] == '.') {
        ++i;
        start = i;
        while (i < mask.size() && std::isdigit(static_cast<unsigned char>(mask[i]))) ++i;
        if (i > start) decimals = std::stoi(mask.substr(start, i - start));
        else if (i < mask.size() && (mask[i] == 'i' || mask[i] == 'q')) {
            decimals = 0;   // the report's decimal counts start at 0
            ++i;
        }
    }
    // Without a width the sample is 200 characters, long enough to fill a usual element; the clip
    // cuts off the rest.
    if (width < 0) width = 200;
    // A mask that ends before its type letter gives the zero character here, which falls to the
    // default case, so the string is not read past its end.
    const char type = i < mask.size() ? mask[i] : '\0';
    switch (type) {
    case 'M':
    case 'm':
    case 'n':
    case 'f': {
        // Money formats without decimals take them from the currency: none for tmmPts, two for the
        // others. The types n and f without decimals stay at -1, which the next step turns into
        // none.
        if ((type == 'M' || type == 'm') && decimals == -1)
            decimals = Formula.TipusMonedaAMostrar == tmmPts ? 0 : 2;
        const int d = std::max(decimals, 0);
        // The width covers the decimals and their separator, and the nines before it fill the
        // rest. \"%8.2f\" leaves 8 - 2 - 1 = 5, so the sample is 99999, the decimal separator and
        // 99.
        const int nines = std::max(0, width - d - (d > 0 ? 1 : 0));
        std::string whole;
        for (int k = 0; k < nines; ++k) {
            // The number is built from right to left, so a separator goes in before the fourth,
            // seventh and later nines. Separators come on top of the width: \"%10.2n\" has seven
            // whole digits and shows as 9,999,999.99 with a comma and a point, 12 characters. The
            // types m and f have none.
            if (k > 0 && k % 3 == 0 && (type == 'M' || type == 'n')) whole.insert(whole.begin(), FormatSettings.ThousandSeparator);
            whole.insert(whole.begin(), '9');
        }
        if (d > 0) whole += FormatSettings.DecimalSeparator + std::string(static_cast<size_t>(d), '9');
        return whole;
    }
    case 'd': return std::string(static_cast<size_t>(width), '9');
    case 'e': return std::string(100, '9');
    case 'h': return "00:00";
    case 's': return std::string(static_cast<size_t>(width), 'X');
    case 'x': return "00/00/00";
    default: return std::string(100, '?');
    }
}

void PaintListingElement(QPainter& P, TNouElement* Element) {
    // The painter's origin must already be the element's top left corner, and its clip the
    // element's size; PaintSection sets both. The element's kind is found by casting, and one that
    // matches no branch draws nothing.
    P.save();
    if (auto* label = dynamic_cast<TETiqueta*>(Element)) {
        // The label counts as blank when its own text and all strings of Cadenes are blank. One
        // string with text is enough to leave the label unchanged.
        bool blank = Trim(label->Text()).empty();
        for (int i = 0; blank && i < label->Cadenes()->Count(); ++i)
            if (!Trim(label->Cadenes()->Get(i)).empty()) blank = false;
        // A label without any text shows (and from now on keeps) question marks.
        if (blank) label->SetText(std::string(100, '?'));
        PaintTextFrame(P, *label);
        DrawElementText(P, *label, label->Text(), false);
    } else if (auto* formula = dynamic_cast<TFormula*>(Element)) {
        const std::string sample = FormulaDesignSample(*formula);
        formula->Hint = sample;
        PaintTextFrame(P, *formula);
        // A request's listing shows its formulas' values on the request's
        // current record; one that cannot be worked out shows its sample.
        std::string shown = sample;
        // The real value needs three things: a designer embedded in a request, a report, and that
        // report's DesignValues. In other cases the sample made from the mask stays.
        const TInforme* report = formula->Report();
        if (IsEmbeddedDesign() && report && report->DesignValues) {
            // Evaluation may throw, for example on data it cannot work with, and this is inside a
            // paint event. The catch puts the sample back, so a formula that fails affects its own
            // text and not the rest of the page.
            try {
                formula->ClearEvaluated();
                formula->Evaluate();
                shown = formula->FormatText();
            } catch (const std::exception&) {
                shown = sample;
            }
        }
        DrawElementText(P, *formula, shown, false);
    } else if (auto* memo = dynamic_cast<TNouMemo*>(Element)) {
        PaintTextFrame(P, *memo);
        std::string text;
        // The line break goes between lines and not after the last, so a memo does not end in an
        // extra empty line. Unlike labels and formulas, a memo follows its own WordWrap.
        for (int i = 0; i < memo->Lines()->Count(); ++i) text += (i ? "\n" : "") + memo->Lines()->Get(i);
        DrawElementText(P, *memo, text, memo->WordWrap);
    } else if (auto* shape = dynamic_cast<TNouShape*>(Element)) {
        PaintShape(P, *shape);
    } else if (auto* image = dynamic_cast<TNouImage*>(Element)) {
        PaintImage(P, *image);
    } else if (auto* barcode = dynamic_cast<TCodiBarresEAN*>(Element)) {
        PaintBarcode(P, *barcode);
    }
    P.restore();
}

// ---------------------------------------------------------------------------
// Rulers

namespace {

// The canvas's ruler control draws the marks; the page shows its picture.
void PaintRegla(QPainter& P, TTipusRegla Kind, int Width, int Height) {
    // An image without width or height is a null image that cannot be painted on, so an empty
    // ruler stops here.
    if (Width <= 0 || Height <= 0) return;
    QImage picture(Width, Height, QImage::Format_RGB32);
    {
        // The inner block ends the canvas before the picture is used, so nothing is still painting
        // on the image when it is copied to the page.
        TCanvas canvas(&picture);
        TRegla::PaintRuler(canvas, Kind, Width, Height, clWhite, true, 0, 0);
    }
    P.drawImage(0, 0, picture);
}

}  // namespace

void PaintVerticalRuler(QPainter& P, int Length) { PaintRegla(P, rVertical, TListingDesigner::kRulerSize, Length); }

void PaintHorizontalRuler(QPainter& P, int Length) {
    PaintRegla(P, rHoritzontal, Length, TListingDesigner::kRulerSize);
}

// ---------------------------------------------------------------------------
// The boxes the model asks for

namespace {

int AskQuestion(const std::string& Caption, const std::string& Message, int Buttons) {
    QMessageBox box(QMessageBox::Information, ToQString(Caption), ToQString(Message), QMessageBox::NoButton,
                    QApplication::activeWindow());
    // Qt tells which button was clicked but knows nothing of the model's result codes, so each
    // button is stored with the code it stands for.
    std::map<QAbstractButton*, int> results;
    auto add = [&](const char* text, QMessageBox::ButtonRole role, int result) {
        QPushButton* b = box.addButton(QString::fromUtf8(text), role);
        results[b] = result;
        return b;
    };
    QAbstractButton* escape = nullptr;
    if (Buttons & kAskYes) add("Si", QMessageBox::YesRole, kMrYes);
    // With a No button, Escape answers No, and a Cancel button is not added even if it was asked
    // for. A request for Yes, No and Cancel therefore shows \"Si\" and \"No\".
    if (Buttons & kAskNo) escape = add("No", QMessageBox::NoRole, kMrNo);
    if (Buttons & kAskOk) add("Aceptar", QMessageBox::AcceptRole, kMrOk);
    if ((Buttons & kAskCancel) && !(Buttons & kAskNo)) escape = add("Cancelar", QMessageBox::RejectRole, kMrCancel);
    if (escape) box.setEscapeButton(escape);
    QApplication::beep();
    box.exec();
    // exec only says that the box has closed; the answer comes from the clicked button. A box left
    // without one of the stored buttons gives cancel, so callers must be ready for that code even
    // when they did not ask for a Cancel button.
    auto it = results.find(box.clickedButton());
    // The window's close box answers cancel.
    return it == results.end() || box.clickedButton() == nullptr ? kMrCancel : it->second;
}

void WarnBox(const std::string& Caption, const std::string& Message) {
    QMessageBox box(QMessageBox::Warning, ToQString(Caption), ToQString(Message), QMessageBox::NoButton,
                    QApplication::activeWindow());
    box.addButton(QStringLiteral("Aceptar"), QMessageBox::AcceptRole);
    QApplication::beep();
    box.exec();
}

// The picture file dialog of a fixed image: an existing JPEG, bitmap or
// metafile; "" when left.
std::string ChoosePictureFile() {
    QFileDialog d(QApplication::activeWindow(), QString::fromUtf8("Abrir imagen"));
    d.setObjectName("PictureFileDialog");
    d.setOption(QFileDialog::DontUseNativeDialog, true);
    d.setFileMode(QFileDialog::ExistingFile);
    d.setAcceptMode(QFileDialog::AcceptOpen);
    d.setDefaultSuffix(QStringLiteral("bmp"));
    // Files keep the case they were copied with: both are offered.
    d.setNameFilters({QStringLiteral("Formato JPEG (*.jpg *.JPG *.jpeg *.JPEG)"),
                      QStringLiteral("Mapa de Bits (*.bmp *.BMP)"),
                      QStringLiteral("Metafiles (*.emf *.wmf *.EMF *.WMF)")});
    // Both leaving the dialog and an empty selection give the empty string, so a caller has a
    // single case to test for.
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return {};
    return FromQString(d.selectedFiles().front());
}

void SelectByClick(TNouElement* Element) {
    // Selects by sending the designer a press and a release at the middle of the element, so the
    // choice takes the same path as a real click, including the selection of the section. The
    // element must belong to a report that a designer shows, otherwise this throws.
    TListingDesigner* d = TListingDesigner::Showing(Element);
    if (!d) throw Exception("The element is not shown in a listing designer");
    const QPoint at = d->ElementRect(Element).center();
    // The state of Shift is read from the keyboard at this moment, as there is no mouse event to
    // ask. With Shift held, the click adds the element to the selection or takes it out.
    const Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
    const QPointF global = d->mapToGlobal(QPointF(at));
    // sendEvent delivers at once, so the selection has changed when this function returns. The
    // release must follow the press: it clears the pending move that the press sets up.
    QMouseEvent down(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton, Qt::LeftButton, mods);
    QCoreApplication::sendEvent(d, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton, Qt::NoButton, mods);
    QCoreApplication::sendEvent(d, &up);
}

}  // namespace

#include "listing/windows/DiaGrupF.h"
#include "listing/windows/DiaExporting.h"
#include "listing/windows/DiaPrinting.h"
#include "listing/windows/PropTexteF.h"
#include "listing/windows/ElementPropF.h"
#include "listing/windows/FInforme.h"
#include "listing/ListingJobs.h"
#include "listing/windows/ZQ7EXPDL.h"

// Fills the model's function hooks with the Qt versions, which lets the model measure text, ask
// questions and open dialogs without knowing the windows. Each designer's constructor calls this;
// a repeat assigns the same functions again.
void InstallListingWindows() {
    ListingTextHeight = [](const TListingFont& F) { return QFontMetrics(ListingQFont(F)).height(); };
    ListingFontAscent = [](const TListingFont& F) { return QFontMetrics(ListingQFont(F)).ascent(); };
    // A numeric field's length and decimals as its xBase table declares them.
    ListingFieldLength = [](TField* Field, int& Length, int& Decimals) {
        // A null field, a data set that is not a TCB4Table or a negative width all answer false
        // and leave Length and Decimals untouched, so the caller may read them only after true.
        auto* table = Field ? dynamic_cast<TCB4Table*>(Field->DataSet()) : nullptr;
        if (!table) return false;
        const int width = table->RecordFieldWidth(Field);
        if (width < 0) return false;
        Length = width;
        Decimals = table->RecordFieldDecimals(Field);
        return true;
    };
    ListingPictureClipboard.HasBitmap = [] {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        return data && data->hasImage();
    };
    ListingPictureClipboard.Put = [](const TBitmap& Picture) { QGuiApplication::clipboard()->setImage(Picture.Image()); };
    ListingPictureClipboard.Take = [](TBitmap& Picture) {
        // The clipboard may have changed since HasBitmap was asked, so the image is tested again.
        // On false the caller's picture is left as it was.
        const QImage image = QGuiApplication::clipboard()->image();
        if (image.isNull()) return false;
        Picture.Image() = image;
        return true;
    };
    ListingChoosePictureFile = ChoosePictureFile;
    ListingDesignerQuestion = AskQuestion;
    ListingDesignerWarning = WarnBox;
    ListingChooseFromList = ChooseListItem;
    ListingClickSelect = SelectByClick;
    ListingTextPropertyDialog = RunTextPropertyDialog;
    ListingElementPropertyDialog = RunElementPropertyDialog;
    // The preview's define button and a request's destination 3.
    ListingJobWindowHooks.DefineListing = [](const std::string& Name, TInforme3& Runner) {
        return RedefineRequestListing(Name, &Runner);
    };
    ListingPrintingWindow = RunInPrintingWindow;
    ListingPrintDialog = [](TInforme& Report, TListingPrintRequest& Request) {
        return RunListingPrintDialog(Report, Request);
    };
    ListingExportingWindow = RunInExportingWindow;
    ListingExportDialog = RunListingExportDialog;
    ListingMergeRangeDialog = RunListingMergeRangeDialog;
    ListingShellOpenDocument = [](const std::string& File) {
        ShellOpenDocument(ExtractFilePath(File), ExtractFileName(File), true);
    };
    // Compares pointers with the reports of the live designers and does not read the report
    // itself.
    ListingReportInDesigner = [](const TInforme* Report) {
        for (TListingDesigner* d : Designers())
            if (d->Report() == Report) return true;
        return false;
    };
}

// ---------------------------------------------------------------------------
// TListingDesigner

TListingDesigner::TListingDesigner(TInforme* Report, QWidget* Parent) : QWidget(Parent), report_(Report) {
    // The hooks are set before Relayout, which already has the model arrange its sections.
    InstallListingWindows();
    Designers().push_back(this);
    // The report holds this hook while the designer lives and the destructor clears it. The report
    // is used through a plain pointer, so it has to outlive the designer.
    report_->GroupDialog = ShowGroupDialog;
    setMouseTracking(true);   // the title-bar drag follows plain moves too
    // paintEvent fills its whole area itself, so Qt need not paint a background first.
    setAutoFillBackground(false);
    Relayout();
}

TListingDesigner::~TListingDesigner() {
    auto& all = Designers();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
    if (report_) report_->GroupDialog = nullptr;
}

TListingDesigner* TListingDesigner::Showing(const TNouElement* Element) {
    // A null element gives a null report. No designer holds one, because the constructor already
    // uses its report, so the answer is then null.
    TInforme* r = Element ? Element->Report() : nullptr;
    for (TListingDesigner* d : Designers())
        if (d->report_ == r) return d;
    return nullptr;
}

void TListingDesigner::Relayout() {
    // The sections are arranged first because the positions read below come from that. There is
    // one title bar more than there are sections: bar n closes the page, and its lower edge gives
    // the height.
    report_->ArrangeSections();
    const int n = report_->SectionCount();
    const int bottom = report_->TitleBarTop(n) + report_->TitleBarHeight(n);
    int right = 0;
    for (int i = 0; i < n; ++i)
        if (TPlanaDisseny* s = report_->Section(i)) right = std::max(right, s->Left() + s->Width());
    const QPoint o = Origin();
    // The page is as large as the sections or the sheet of paper, whichever reaches further, plus
    // 40 pixels of free space to the right and below. The size is fixed, so a surrounding scroll
    // area scrolls rather than squeezes it.
    setFixedSize(std::max(o.x() + right, kRulerSize + sheet_.width()) + 40,
                 std::max(o.y() + bottom, kRulerSize + sheet_.height()) + 40);
    // The background pictures are stored under the section's address. An entry for a section that
    // has gone must be dropped, or a new section created at the same address could find it.
    std::erase_if(fondos_, [&](const auto& entry) {
        for (int i = 0; i < n; ++i)
            if (report_->Section(i) == entry.first) return false;
        return true;
    });
    PruneSelection();
    update();
}

// Gives the section in widget coordinates. A hidden section keeps its place but has height 0,
// which makes the rectangle empty, so the hit tests and the painting pass over it.
QRect TListingDesigner::SectionRect(int Index) const {
    TPlanaDisseny* s = report_->Section(Index);
    if (!s) return {};
    const QPoint o = Origin();
    return QRect(o.x() + s->Left(), o.y() + s->Top(), s->Width(), s->Visible ? s->Height() : 0);
}

QRect TListingDesigner::TitleBarRect(int Index) const {
    const QPoint o = Origin();
    // On the sheet the bar spans the printable width; without it the bar goes to the widget's
    // right edge, so its length follows the size set by Relayout.
    const int right = ShowsSheet() ? printable_.width() : width() - kRulerSize;
    return QRect(o.x(), o.y() + report_->TitleBarTop(Index), right, report_->TitleBarHeight(Index));
}

QRect TListingDesigner::ElementRect(const TNouElement* Element) const {
    // The section's Tag serves as its index in the report, here and in the handle code. Whoever
    // adds or reorders sections must keep the two equal, or elements would be looked for in
    // another section.
    TPlanaDisseny* s = Element ? Element->Section() : nullptr;
    if (!s) return {};
    QRect sr = SectionRect(s->Tag);
    return QRect(sr.left() + Element->Left(), sr.top() + Element->Top(), Element->Width(), Element->Height());
}

int TListingDesigner::SectionAt(QPoint Pos) const {
    for (int i = 0; i < report_->SectionCount(); ++i)
        if (SectionRect(i).contains(Pos)) return i;
    return -1;
}

int TListingDesigner::TitleBarAt(QPoint Pos) const {
    // The loop includes the count itself, because the closing bar below the last section can be
    // hit too. Callers must check the index before they ask for a section with it.
    for (int i = 0; i <= report_->SectionCount(); ++i)
        if (TitleBarRect(i).contains(Pos)) return i;
    return -1;
}

int TListingDesigner::WidthGripAt(QPoint Pos) const {
    for (int i = 0; i < report_->SectionCount(); ++i) {
        // The grip is four pixels wide across the right edge. For a section that starts at 20 and
        // is 700 wide, QRect's right() is 719 and the grip covers 718 to 721: two pixels inside
        // and two outside.
        const QRect r = SectionRect(i);
        if (!r.isEmpty() && Pos.y() >= r.top() && Pos.y() <= r.bottom() && Pos.x() >= r.right() - 1 &&
            Pos.x() <= r.right() + 2)
            return i;
    }
    return -1;
}

TNouElement* TListingDesigner::ElementAt(QPoint Pos) const {
    // The section is found first, so a part of an element that lies outside its section cannot be
    // hit, just as it is not painted.
    int i = SectionAt(Pos);
    if (i < 0) return nullptr;
    TPlanaDisseny* s = report_->Section(i);
    // The front element wins: the last in z-order.
    for (int c = s->ControlCount() - 1; c >= 0; --c)
        if (auto* e = dynamic_cast<TNouElement*>(s->Controls(c)))
            if (e->Visible && ElementRect(e).contains(Pos)) return e;
    return nullptr;
}

void TListingDesigner::Select(TNouElement* Element, bool Add) {
    // With Add the call is a switch: a selected element leaves the selection, another goes to its
    // end. The order matters, since the front element is the one marked red when several are
    // selected.
    auto it = std::find(selection_.begin(), selection_.end(), Element);
    if (Add) {
        if (it != selection_.end()) selection_.erase(it);
        else selection_.push_back(Element);
    } else {
        selection_.assign(1, Element);
    }
    PlaceEditor();
    update();
}

void TListingDesigner::ClearSelection() {
    selection_.clear();
    PlaceEditor();
    update();
}

// Keeps the line edit in step with the selection. It shows for exactly one selected text element,
// and not while a title bar is dragged. Changes of selection and layout end here, so it must cope
// with being called often.
void TListingDesigner::PlaceEditor() {
    TNouCustomEdit* target = nullptr;
    if (selection_.size() == 1 && dragBar_ < 0) {
        target = dynamic_cast<TNouCustomEdit*>(selection_.front());
        // Formulas are read-only in the designer of the programs' listings;
        // memos keep their lines.
        if (dynamic_cast<TNouMemo*>(target) || (dynamic_cast<TFormula*>(target) && DesignerKind == 0))
            target = nullptr;
    }
    if (!target) {
        edited_ = nullptr;
        if (editor_) editor_->hide();
        return;
    }
    if (!editor_) {
        editor_ = new QLineEdit(this);
        editor_->setObjectName("ElementEditor");
        editor_->setFrame(false);
        // textEdited comes from the user's typing and not from setText, so loading an element's
        // text further down does not write it back. The text goes through Run, so an error is
        // reported and the page is laid out again after each change.
        QObject::connect(editor_, &QLineEdit::textEdited, this, [this](const QString& Text) {
            if (!edited_) return;
            TNouCustomEdit* e = edited_;
            Run([&] {
                e->SetText(FromQString(Text));
                // The text lays the element out again.
                e->SetBounds(e->Left(), e->Top(), e->Width(), e->Height());
            });
        });
    }
    // Typing leads back here through Run and Relayout. For the same element only the geometry is
    // renewed; setting the text again would move the cursor to the end at each key.
    const bool same = edited_ == target && editor_->isVisible();
    edited_ = target;
    // The edit is one pixel smaller on each side, so that the frame drawn by PaintTextFrame stays
    // visible round it.
    editor_->setGeometry(ElementRect(target).adjusted(1, 1, -1, -1));
    if (same) return;
    editor_->setFont(ListingQFont(target->Font));
    editor_->setAlignment(Qt::Alignment(TextFlags(target->Alineacio())) | Qt::AlignVCenter);
    editor_->setText(ToQString(target->Text()));
    editor_->show();
    editor_->setFocus();
}

void TListingDesigner::PruneSelection() {
    // A command may have deleted elements, so the stored pointers are compared with those now in
    // the sections and not followed. This has to happen before PlaceEditor, which does use the
    // selected element.
    std::set<const TNouElement*> live;
    for (int i = 0; i < report_->SectionCount(); ++i)
        if (TPlanaDisseny* s = report_->Section(i))
            for (int c = 0; c < s->ControlCount(); ++c) live.insert(dynamic_cast<TNouElement*>(s->Controls(c)));
    std::erase_if(selection_, [&](TNouElement* e) { return !live.count(e); });
    if (edited_ && !live.count(edited_)) edited_ = nullptr;
    PlaceEditor();
}

// Carries out a change to the model and brings the view up to date. Exceptions derived from
// std::exception stop here and go to OnError, or to a warning box if there is none. A command that
// fails may have done half its work, so the steps after it run in that case too.
void TListingDesigner::Run(const std::function<void()>& Command) {
    try {
        Command();
    } catch (const std::exception& e) {
        if (OnError) OnError(e.what());
        else WarnBox("Error", e.what());
    }
    // Elements that have gone are dropped before anything else is done with the selection.
    // Relayout prunes once more at its end, and that pass puts the editor at the new positions.
    PruneSelection();
    Relayout();
}

// ---- painting ----

void TListingDesigner::PaintTitleBar(QPainter& P, int Index) {
    const QRect r = TitleBarRect(Index);
    if (r.height() <= 0) return;   // the sheet's sections have no title bars
    P.fillRect(r, ToQColor(0x8000000F));   // the face brush, with a black pen
    P.setPen(Qt::black);
    P.setBrush(Qt::NoBrush);
    P.drawRect(r.adjusted(0, 0, -1, -1));
    // The closing bar has no section behind it and so no caption; asking the report for one would
    // use an index past the last section.
    if (Index < report_->SectionCount()) {
        QFont f("DejaVu Sans");
        f.setPixelSize(11);
        P.setFont(f);
        P.drawText(r.left() + 10, r.top() + 1, r.width() - 12, r.height() - 1, Qt::AlignLeft | Qt::AlignTop,
                   ToQString(report_->SectionTitleCaption(Index)));
    }
}

void TListingDesigner::PaintSection(QPainter& P, int Index, const QRect& Clip) {
    TPlanaDisseny* s = report_->Section(Index);
    const QRect r = SectionRect(Index);
    if (!s || r.isEmpty()) return;
    P.save();
    // The clip is set in widget coordinates, before the translation. From there on, positions
    // count from the section's corner, and local is the part to repaint in those coordinates.
    P.setClipRect(r.intersected(Clip));
    P.translate(r.topLeft());
    const QRect local = r.intersected(Clip).translated(-r.topLeft());
    P.fillRect(local, ListingColor(s->Color));
    // A negative DesignLimit means none. Otherwise the part of the section from that row down is
    // shaded; the rectangle is taller than needed and the clip ends it at the section's edge.
    if (s->DesignLimit >= 0) P.fillRect(QRect(0, s->DesignLimit, r.width(), r.height()), QColor(0xEF, 0xEF, 0xEF));
    if (!s->Fondo().empty()) {
        // The picture is read once per name; a failed read is reported once.
        auto& entry = fondos_[s];
        if (!entry.second || entry.first != s->Fondo()) {
            // The entry gets its name and an empty picture before the file is read. If reading
            // fails, the name already matches at the next paint, so the file is not tried and the
            // error not shown again until the name changes.
            entry = {s->Fondo(), std::make_shared<TBitmap>()};
            std::string folder = ListingFolder;
            // With no folder set, the name is used as it stands; otherwise a separator is added if
            // the folder does not end in one.
            if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
            const std::string ext = UpperCase(ExtractFileExt(s->Fondo()));
            try {
                TMemoryStream bytes;
                if (!ZQ1LoadFromFile(folder + s->Fondo(), bytes))
                    throw EFOpenError("Cannot open file \"" + folder + s->Fondo() + "\".");
                // The extension picks the reader, without regard to case. A name that is neither
                // PCX nor JPEG is read as a bitmap.
                ReadPictureStream(ext == ".PCX" ? "PCX" : (ext == ".JPG" || ext == ".JPEG") ? "JPG" : "BMP", bytes,
                                  *entry.second);
            } catch (const std::exception& e) {
                std::string message = e.what();
                // The message waits until the event loop runs again. A modal box opened in the
                // middle of painting would run its own loop and could ask for another paint.
                // Passing this as the context drops the message if the designer is destroyed
                // first. The text is copied, as the exception is gone by then.
                QTimer::singleShot(0, this, [this, message] {
                    if (OnError) OnError(message);
                    else WarnBox("Error", message);
                });
            }
        }
        const TBitmap& picture = *entry.second;
        if (!picture.Empty()) {
            const int ppi = ScreenPixelsPerInch();
            // The picture's pixels count as 96 per inch and are scaled to the screen: at 120
            // pixels per inch, 200 become 250.
            P.drawImage(QRect(0, 0, picture.Width() * ppi / 96, picture.Height() * ppi / 96), picture.Image());
        }
    }
    if (s->GVisible()) {
        P.setPen(ListingColor(s->GColor));
        // Starts at the last multiple of 8 at or above the area to repaint: 13 gives 8. The second
        // remainder keeps the result right for a negative top. Rows tied to the section and not to
        // the clip make partial repaints meet without a seam.
        int y = local.top() - ((local.top() % 8) + 8) % 8;
        // If the section's top lies 4 past a multiple of 8, its rows move up by 4, for example
        // from 8 to 4 when Top is 12. Starting higher still covers the area, and rows above 0 are
        // skipped.
        if (((s->Top() - 4) % 8 + 8) % 8 == 0) y -= 4;
        for (; y < local.bottom() + 1; y += 8) {
            if (y < 0) continue;
            for (int m = 0;; m += 2) {
                // Columns stand every 2 millimetres at 96 pixels per inch, rounded: 2 mm gives
                // 2047 / 254 = 8 and 10 mm gives 9727 / 254 = 38. Each is worked out from m and
                // not from the column before, so rounding errors do not add up.
                const int x = (m * 960 + 127) / 254;
                if (x >= r.width()) break;
                P.drawPoint(x, y);
            }
        }
    }
    // Controls are drawn in list order, so a later one covers an earlier one. ElementAt searches
    // from the end of the same list, which makes a click hit the element seen in front.
    for (int c = 0; c < s->ControlCount(); ++c) {
        auto* e = dynamic_cast<TNouElement*>(s->Controls(c));
        if (!e || !e->Visible) continue;
        P.save();
        P.translate(e->Left(), e->Top());
        // Each element draws within its own window.
        P.setClipRect(QRect(0, 0, e->Width(), e->Height()), Qt::IntersectClip);
        PaintListingElement(P, e);
        P.restore();
    }
    // The handles of the selected elements on this section.
    for (size_t k = 0; k < selection_.size(); ++k) {
        TNouElement* e = selection_[k];
        if (e->Section() != s) continue;
        // The handles are drawn after the elements so that neighbours do not cover them. TModiTot
        // is told whether the element is selected alone, and HandleAt builds it the same way, so
        // the handles shown are the ones that can be caught.
        TModiTot set(e, selection_.size() == 1);
        for (int h = 0; h < kModiHandleCount; ++h) {
            const auto handle = static_cast<TModiHandle>(h);
            if (!set.HandleShown(handle)) continue;
            const TPixelBounds b = set.HandleRect(handle);
            // The first of several is red; the others grey.
            QColor c = set.Habilitat() ? Qt::black : Qt::gray;
            if (k == 0 && selection_.size() > 1 && handle == mhMain) c = Qt::red;
            P.fillRect(QRect(b.Left, b.Top, b.Width, b.Height), c);
        }
    }
    // The outline is drawn by the section under the pointer, which need not be the one that holds
    // the element. outlineBounds_ is kept in that target section's coordinates.
    if (handleDrag_ && handleMoved_ && targetSection_ == Index) {
        P.setPen(QPen(Qt::black, 1));
        P.setBrush(Qt::NoBrush);
        P.drawRect(outlineBounds_.Left, outlineBounds_.Top, outlineBounds_.Width - 1, outlineBounds_.Height - 1);
    }
    if (bandSection_ == Index && bandPointer_ != bandStart_) {
        const TPixelBounds b = RubberBand({bandStart_.x(), bandStart_.y()}, {bandPointer_.x(), bandPointer_.y()});
        P.setPen(QPen(Qt::black, 1, Qt::DotLine));
        P.setBrush(Qt::NoBrush);
        P.drawRect(b.Left, b.Top, b.Width - 1, b.Height - 1);
    }
    P.restore();
}

void TListingDesigner::paintEvent(QPaintEvent* Event) {
    QPainter P(this);
    // Painting goes from back to front: background, sheet, sections, closing bar, then the width
    // marker. The rulers come after the sections because they stay at the edges of the view and
    // must cover what scrolls beneath them. The cursor marks lie on the rulers, and the outline of
    // a dragged bar comes last.
    const QRect clip = Event->rect();
    // The workspace grey round the sheet of paper, clBtnFace otherwise.
    P.fillRect(clip, ToQColor(ShowsSheet() ? kAppWorkSpace : clBtnFace));
    if (ShowsSheet()) PaintSheet(P);
    const int n = report_->SectionCount();
    for (int i = 0; i < n; ++i) {
        if (!report_->Section(i)) continue;
        PaintTitleBar(P, i);
        PaintSection(P, i, clip);
    }
    PaintTitleBar(P, n);
    if (gripSection_ >= 0) {   // the marker: a 2-pixel line over the section's height
        const QRect r = SectionRect(gripSection_);
        // The line straddles the new right edge: for a section at 20 with a width of 700 it covers
        // columns 719 and 720.
        P.fillRect(QRect(r.left() + gripWidth_ - 1, r.top(), 2, r.height()), Qt::black);
    }
    PaintRulers(P);
    PaintCursorFollowers(P);
    if (outline_) {   // the drag outline's lines
        for (int i = 0; i < outlineHost_->ControlCount(); ++i) {
            const TListingControl* c = outlineHost_->Controls(i);
            if (c->Visible) P.fillRect(QRect(c->Left(), c->Top(), c->Width(), c->Height()), Qt::black);
        }
    }
}

// ---- the sheet of paper ----

QPoint TListingDesigner::Origin() const {
    // The widget position of the sections' (0, 0). It lies just inside the rulers, and on the
    // sheet it moves further in by the paper's margins. Painting and hit tests share it, so both
    // follow a change of page frame.
    if (!ShowsSheet()) return QPoint(kRulerSize, kRulerSize);
    return QPoint(kRulerSize + printable_.left(), kRulerSize + printable_.top());
}

TListingDesigner* TListingDesigner::ShowingReport(const TInforme* Report) {
    for (TListingDesigner* d : Designers())
        if (d->report_ == Report) return d;
    return nullptr;
}

void TListingDesigner::SetPageFrame(QSize Sheet, QRect Printable) {
    sheet_ = Sheet;
    // An empty sheet size also clears the printable area, so no margins from an earlier sheet are
    // left to shift the sections.
    printable_ = Sheet.isEmpty() ? QRect() : Printable;
    if (ShowsSheet()) {
        // The followers run only while the sheet shows.
        if (!followerTimer_) {
            followerTimer_ = new QTimer(this);
            followerTimer_->setInterval(10);
            QObject::connect(followerTimer_, &QTimer::timeout, this, [this] { TrackCursor(); });
        }
        followerTimer_->start();
    } else {
        if (followerTimer_) followerTimer_->stop();
        // -1 in a coordinate means that its ruler has no mark. The marks and bands belong to the
        // sheet, so they go when it goes.
        followers_ = QPoint(-1, -1);
        rulerMarks_.clear();
    }
    Relayout();
}

void TListingDesigner::SetRulerMarks(std::vector<std::pair<int, int>> Marks) {
    // Each pair holds the row where a band starts and its colour. A band ends where the next
    // begins, so the pairs must come in rising order; PaintRulers skips one whose end is not below
    // its start.
    rulerMarks_ = std::move(Marks);
    update(QRect(0, 0, kRulerSize, height()));
}

void TListingDesigner::TrackCursor() {
    // Asks for the cursor's position on a timer rather than waiting for mouse events, so the marks
    // also follow while the pointer is over a child such as the text editor, which takes its own
    // mouse moves.
    QPoint f(-1, -1);
    if (ShowsSheet() && isVisible()) {
        const QPoint p = mapFromGlobal(QCursor::pos());
        // Only over the part of the page in view; the top ruler's mark
        // keeps clear of the corner above the page ruler.
        if (visibleRegion().boundingRect().contains(p)) {
            f.setY(p.y());
            if (p.x() > ScrollOffset().x() + kRulerSize - 3) f.setX(p.x());
        }
    }
    // The timer runs every 10 milliseconds, so an unmoved cursor must cost no repaint. After a
    // move, only thin strips at the old and the new place are renewed: the old ones to wipe the
    // mark, the new ones to draw it.
    if (f == followers_) return;
    const QPoint old = followers_;
    followers_ = f;
    const QPoint o = ScrollOffset();
    for (const QPoint& q : {old, f}) {
        if (q.x() >= 0) update(QRect(q.x() - 1, o.y(), 3, kRulerSize));
        if (q.y() >= 0) update(QRect(o.x(), q.y() - 1, kRulerSize, 3));
    }
}

void TListingDesigner::PaintSheet(QPainter& P) {
    const QRect sheet(kRulerSize, kRulerSize, sheet_.width(), sheet_.height());
    // A shadow under the paper, the paper, then the margins a shade darker
    // than the printable area they frame.
    P.fillRect(sheet.translated(4, 4), QColor(0x80, 0x80, 0x80));
    P.fillRect(sheet, QColor(0xF2, 0xF2, 0xF2));
    const QRect area = printable_.translated(kRulerSize, kRulerSize);
    // The white area is cut to the paper, so a printable rectangle larger than the sheet does not
    // paint over the workspace.
    P.fillRect(area.intersected(sheet), Qt::white);
    P.save();
    P.setBrush(Qt::NoBrush);
    P.setPen(QPen(Qt::black, 1));
    // drawRect's lines fall at the left edge and at left plus width. Moving the top left corner
    // out by one puts them just outside the paper, so the frame covers none of its pixels.
    P.drawRect(sheet.adjusted(-1, -1, 0, 0));
    // The printable area's dotted frame, one pixel wider and higher.
    P.setPen(QPen(Qt::black, 1, Qt::DotLine));
    P.drawRect(area.adjusted(-1, -1, 0, 0));
    P.restore();
}

int TListingDesigner::GridOrigin(int Section) const {
    // SnapPoint gets this as the distance from the grid's zero to the section's left edge. It must
    // agree with where PaintRulers puts the top ruler's 0, or elements would snap beside the
    // marks.
    if (!ShowsSheet()) return kRulerSize;
    // On the sheet the grid keeps to the top ruler's millimetres: from the
    // ruler's 0 (the paper's edge) to the section's x 0, margin included.
    return SectionRect(Section).left() - (kRulerSize - PaperShift().x());
}

QPoint TListingDesigner::PaperShift() const {
    if (!ShowsSheet() || !ShowsPaperLimits(*report_)) return {};
    return QPoint(kRulerSize, kRulerSize);
}

QPoint TListingDesigner::ScrollOffset() const {
    // The scroll area moves the page up and left under its view.
    return QPoint(std::max(0, -x()), std::max(0, -y()));
}

void TListingDesigner::moveEvent(QMoveEvent* Event) {
    QWidget::moveEvent(Event);
    update();   // the rulers stay at the view's edges, not where the scroll put them
}

void TListingDesigner::PaintRulers(QPainter& P) {
    const QPoint o = ScrollOffset();
    const QPoint shift = PaperShift();
    // The top ruler: at the view's top, its marks with the page's columns,
    // 0 at the paper's left edge.
    P.save();
    // The ruler follows the view downwards but keeps its columns with the page. With the paper
    // shift it starts further left and is lengthened by the same amount, so its right end stays in
    // place.
    P.translate(kRulerSize - shift.x(), o.y());
    PaintHorizontalRuler(P, width() - kRulerSize + shift.x());
    P.restore();
    // The left column: at the view's left edge, its marks with the page's rows.
    P.save();
    P.translate(o.x(), 0);
    P.fillRect(QRect(0, o.y() + kRulerSize, kRulerSize, height()), ToQColor(ShowsSheet() ? kAppWorkSpace : clBtnFace));
    if (ShowsSheet()) {
        // The page ruler down the sheet, 0 at the paper's top, and the band
        // of each section's kind along its edge.
        // With the paper's limits shown its first rows lie under the top ruler.
        P.translate(0, kRulerSize - shift.y());
        // In ruler coordinates the paper's visible rows begin at shift.y(). The clip stops the
        // ruler from running above the corner or past the lower edge of the paper.
        P.setClipRect(QRect(0, shift.y(), kRulerSize, sheet_.height()));
        PaintVerticalRuler(P, sheet_.height() + shift.y());
        for (size_t i = 0; i < rulerMarks_.size(); ++i) {
            const int top = rulerMarks_[i].first;
            // A band runs to the start of the next one, and the last to the end of the printable
            // area. QRect's bottom() is the last row inside, hence the plus one.
            const int bottom =
                i + 1 < rulerMarks_.size() ? rulerMarks_[i + 1].first : printable_.bottom() + 1 + shift.y();
            if (bottom > top)
                P.fillRect(QRect(0, top, 3, bottom - top), ToQColor(static_cast<TColor>(rulerMarks_[i].second)));
        }
    } else {
        // Each section's ruler starts a pixel above it.
        for (int i = 0; i < report_->SectionCount(); ++i) {
            TPlanaDisseny* s = report_->Section(i);
            if (!s || !s->Visible) continue;
            const QRect r = SectionRect(i);
            P.save();
            P.translate(0, r.top() - 1);
            // The ruler is two pixels longer than the section, one above and one below. The clip
            // keeps its drawing out of the neighbouring title bars.
            P.setClipRect(QRect(0, 0, kRulerSize, r.height() + 2));
            PaintVerticalRuler(P, r.height() + 2);
            P.restore();
        }
    }
    P.restore();
    // The corner where the two rulers meet.
    P.fillRect(QRect(o.x(), o.y(), kRulerSize, kRulerSize), Qt::white);
}

void TListingDesigner::PaintCursorFollowers(QPainter& P) {
    const QPoint o = ScrollOffset();
    if (followers_.x() >= 0) P.fillRect(QRect(followers_.x(), o.y(), 1, kRulerSize), Qt::red);
    if (followers_.y() >= 0) P.fillRect(QRect(o.x(), followers_.y(), kRulerSize - 2, 1), Qt::red);
}

// ---- mouse ----

void TListingDesigner::PlaceOutline() {
    // The host is made once and kept, while the outline is made anew for each drag with the host
    // as its parent. paintEvent draws the host's controls, so the outline needs no widget of its
    // own. dragBar_ and dragTop_ must be set before this call.
    if (!outlineHost_) outlineHost_ = std::make_unique<TListingControl>(nullptr);
    outline_ = std::make_unique<TCuadre>(nullptr, outlineHost_.get());
    const QRect bar = TitleBarRect(dragBar_);
    outline_->SetRect(bar.left(), Origin().y() + dragTop_, bar.width(), bar.height(), 0, 0);
}

void TListingDesigner::EndDrag() {
    // The bar's index is copied and the drag state cleared before Run. PlaceEditor, which Run
    // reaches, keeps the editor hidden while dragBar_ is set, and a repaint must not find an
    // outline that is finished.
    const int bar = dragBar_;
    dragBar_ = -1;
    outline_.reset();
    Run([&] { report_->DropTitleBar(bar, dragTop_); });
}

void TListingDesigner::mousePressEvent(QMouseEvent* Event) {
    const QPoint pos = Event->position().toPoint();
    // The order of the tests decides what a press means: a drag in progress comes first, then the
    // width grip, title bars, a chosen tool, handles, elements, and last the empty section. Moving
    // a test changes which of two overlapping targets wins.
    if (dragBar_ >= 0) {   // another button ends the drag as a release
        EndDrag();
        return;
    }
    if (gripSection_ >= 0) return;
    const bool shift = Event->modifiers() & Qt::ShiftModifier;
    if (Event->button() == Qt::LeftButton && WidthGripAt(pos) >= 0) {
        gripSection_ = WidthGripAt(pos);
        gripWidth_ = report_->Section(gripSection_)->Width();
        dragStartY_ = pos.x();   // the grip drags sideways
        PlaceEditor();
        update();
        return;
    }
    if (Event->button() == Qt::LeftButton) {
        const int bar = TitleBarAt(pos);
        if (bar >= 0) {
            if (report_->TitleBarDraggable(bar)) {
                // The design height is reset before the limits and the bar's top are read, so that
                // both describe the same layout for the whole drag.
                report_->ResetDesignHeight();
                report_->TitleDragLimits(bar, dragMin_, dragMax_);
                dragBar_ = bar;
                dragStartY_ = pos.y();
                dragTop_ = report_->TitleBarTop(bar);
                PlaceOutline();
                update();
            }
            return;
        }
        const int section = SectionAt(pos);
        if (section >= 0) report_->SelectSection(section);
        // A chosen tool draws a new element, over the existing ones too.
        if (tool_ >= 0 && section >= 0) {
            bandSection_ = section;
            const QRect sr = SectionRect(section);
            // The band is kept in the section's coordinates. For a new element its start goes to
            // the grid at once, so the corner under the press is already snapped.
            TListingPoint p{pos.x() - sr.left(), pos.y() - sr.top()};
            p = SnapPoint(*report_->Section(section), p, GridOrigin(section)).Screen;
            bandStart_ = bandPointer_ = QPoint(p.X, p.Y);
            return;
        }
        TNouElement* handleOwner = nullptr;
        // Handles are tested before elements because they can lie over a neighbour. With Shift
        // they are passed over, so a Shift-click on a selected element reaches Select and takes it
        // out of the selection.
        const TModiHandle handle = HandleAt(pos, &handleOwner);
        if (handle != mhNone && !shift) {
            StartHandleDrag(handleOwner, handle, pos);
            return;
        }
        if (TNouElement* e = ElementAt(pos)) {
            Select(e, shift);
            // A press only prepares the move, and only if the element is now the sole selection.
            // Several selected elements are moved by their handles.
            if (selection_.size() == 1 && selection_.front() == e) {
                dragPending_ = true;
                dragElement_ = e;
                pressPos_ = pos;
            }
        } else if (section >= 0) {
            bandSection_ = section;
            const QRect sr = SectionRect(section);
            // Without a tool the band selects elements, and its start is not snapped, so it can
            // begin at any pixel.
            bandStart_ = bandPointer_ = pos - sr.topLeft();
        } else if (!shift) {
            ClearSelection();
        }
        return;
    }
    if (Event->button() == Qt::RightButton) {
        const QPoint global = Event->globalPosition().toPoint();
        if (TNouElement* e = ElementAt(pos)) {
            ShowElementMenu(e, global);
            return;
        }
        int s = SectionAt(pos);
        if (s < 0) {
            int bar = TitleBarAt(pos);
            if (bar >= 0 && bar < report_->SectionCount()) s = bar;   // the bar shows its section's menu
        }
        if (s >= 0) ShowSectionMenu(report_->Section(s), global);
    }
}

void TListingDesigner::mouseMoveEvent(QMouseEvent* Event) {
    const QPoint pos = Event->position().toPoint();
    if (gripSection_ < 0 && dragBar_ < 0)
        setCursor(WidthGripAt(pos) >= 0 ? Qt::SizeHorCursor
                  : (TitleBarAt(pos) >= 0 && report_->TitleBarDraggable(TitleBarAt(pos))) ? Qt::SplitVCursor
                                                                                         : Qt::ArrowCursor);
    if (gripSection_ >= 0) {
        TPlanaDisseny* s = report_->Section(gripSection_);
        int right = 0, bottom = 0;
        // The new width starts from the section's present one, which does not change during the
        // drag: from 700, moving 30 pixels left gives 670. A width below the elements' right edge,
        // or below 10, is ignored, so the marker stays at the last width taken.
        ContentExtent(*s, right, bottom);
        const int width = s->Width() + (pos.x() - dragStartY_);
        // Narrower than the elements is not taken; wider than the report neither.
        if (width >= std::max(right, 10)) gripWidth_ = std::min(width, report_->Width() - s->Left());
        update();
        return;
    }
    const bool shift = Event->modifiers() & Qt::ShiftModifier;
    if (dragPending_ && (Event->buttons() & Qt::LeftButton)) {
        // The pointer has to leave the press by at least 4 pixels in one direction, so a slightly
        // shaky click does not move the element. The drag then starts from the press point, so
        // these first pixels count.
        if (std::abs(pos.x() - pressPos_.x()) > 3 || std::abs(pos.y() - pressPos_.y()) > 3) {
            dragPending_ = false;
            // The move goes to the element's main handle.
            const QPoint press = pressPos_;
            StartHandleDrag(dragElement_, mhMain, press);
            MoveHandleDrag(pos, shift);
        }
        return;
    }
    if (handleDrag_) {
        MoveHandleDrag(pos, shift);
        return;
    }
    if (bandSection_ >= 0 && (Event->buttons() & Qt::LeftButton)) {
        TPlanaDisseny* s = report_->Section(bandSection_);
        const QRect sr = SectionRect(bandSection_);
        QPoint p = pos - sr.topLeft();
        // The pointer may leave the section while the button is down. Clamping keeps the band, and
        // an element drawn with it, within the section.
        p.setX(std::clamp(p.x(), 0, s->Width()));
        p.setY(std::clamp(p.y(), 0, s->Height()));
        if (s->GEnabled && tool_ >= 0) {
            const TListingPoint snapped = SnapPoint(*s, {p.x(), p.y()}, GridOrigin(bandSection_)).Screen;
            p = QPoint(snapped.X, snapped.Y);
        }
        bandPointer_ = p;
        update();
        return;
    }
    if (tool_ >= 0 && gripSection_ < 0 && dragBar_ < 0 && SectionAt(pos) >= 0) setCursor(Qt::CrossCursor);
    if (dragBar_ < 0) return;
    const int y = Event->position().toPoint().y();
    // The bar moves by the distance from the press, within the limits read when the drag began.
    // The report itself changes only when EndDrag drops the bar.
    dragTop_ = std::clamp(report_->TitleBarTop(dragBar_) + (y - dragStartY_), dragMin_, dragMax_);
    if (outline_) outline_->MoveTo(Origin().y() + dragTop_);
    update();
}

void TListingDesigner::mouseReleaseEvent(QMouseEvent* Event) {
    if (gripSection_ >= 0 && Event->button() == Qt::LeftButton) {
        TPlanaDisseny* s = report_->Section(gripSection_);
        // The grip state is cleared before the command runs, as Run repaints and may show a
        // message box; neither should find the drag still active.
        gripSection_ = -1;
        Run([&] { DropSectionWidth(*s, gripWidth_); });
        return;
    }
    if (dragBar_ >= 0 && Event->button() == Qt::LeftButton) EndDrag();
    if (Event->button() != Qt::LeftButton) return;
    const QPoint pos = Event->position().toPoint();
    const bool shift = Event->modifiers() & Qt::ShiftModifier;
    // A press that did not become a drag ends here as a plain click.
    dragPending_ = false;
    if (handleDrag_) EndHandleDrag(pos, shift);
    else if (bandSection_ >= 0) EndBand(pos, shift);
}

void TListingDesigner::mouseDoubleClickEvent(QMouseEvent* Event) {
    const QPoint pos = Event->position().toPoint();
    TNouElement* e = ElementAt(pos);
    if (!e || Event->button() != Qt::LeftButton) return;
    Run([&] { e->ShowProperties(nullptr); });
    // The element gets a click afterwards, as after any double click.
    if (Showing(e) == this) {
        QMouseEvent down(QEvent::MouseButtonPress, QPointF(pos), Event->globalPosition(), Qt::LeftButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(this, &down);
        QMouseEvent up(QEvent::MouseButtonRelease, QPointF(pos), Event->globalPosition(), Qt::LeftButton,
                       Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(this, &up);
    }
}

// ---- handles ----

void TListingDesigner::SetTool(int Tool) {
    // An unchanged tool is not reported, so a listener that calls SetTool from OnToolChanged with
    // the same value does not loop. A negative value stands for the pointer.
    if (tool_ == Tool) return;
    tool_ = Tool;
    if (OnToolChanged) OnToolChanged(tool_);
}

QRect TListingDesigner::HandleRect(const TNouElement* Element, TModiHandle Handle) const {
    const TPlanaDisseny* s = Element ? Element->Section() : nullptr;
    if (!s) return {};
    const TPixelBounds b = ModiHandleRect(Handle, {Element->Left(), Element->Top(), Element->Width(), Element->Height()});
    return QRect(b.Left, b.Top, b.Width, b.Height).translated(SectionRect(s->Tag).topLeft());
}

TModiHandle TListingDesigner::HandleAt(QPoint Pos, TNouElement** Element) const {
    // With several elements selected, the first in selection order whose handle lies under the
    // point wins. The owner is written only on a hit, so the caller may read it only if the result
    // is not mhNone.
    for (TNouElement* e : selection_) {
        TPlanaDisseny* s = e->Section();
        if (!s) continue;
        const QPoint local = Pos - SectionRect(s->Tag).topLeft();
        const TModiHandle h = TModiTot(e, selection_.size() == 1).HandleAt(local.x(), local.y());
        if (h != mhNone) {
            if (Element) *Element = e;
            return h;
        }
    }
    return mhNone;
}

QRect TListingDesigner::DragOutline() const {
    if (!handleDrag_) return {};
    return QRect(outlineBounds_.Left, outlineBounds_.Top, outlineBounds_.Width, outlineBounds_.Height);
}

void TListingDesigner::StartHandleDrag(TNouElement* Element, TModiHandle Handle, QPoint Pos) {
    handleDrag_ = true;
    handleMoved_ = false;
    dragHandle_ = Handle;
    dragElement_ = Element;
    pressPos_ = Pos;
    dragSection_ = targetSection_ = Element->Section()->Tag;
    // With several elements selected, the drag works on the bounds of them all. These bounds stay
    // fixed, and each move is worked out from them anew, so snapping does not build up errors.
    startBounds_ = selection_.size() > 1 ? SelectionBounds(selection_)
                                         : TPixelBounds{Element->Left(), Element->Top(), Element->Width(), Element->Height()};
    outlineBounds_ = startBounds_;
    // The editor is only hidden, since it would stay behind at the old place. EndHandleDrag brings
    // it back through PlaceEditor, either directly or by way of Run.
    if (edited_ && editor_) editor_->hide();
    setCursor(Handle == mhMain ? Qt::DragMoveCursor : cursor());
}

void TListingDesigner::MoveHandleDrag(QPoint Pos, bool Shift) {
    // Only a move carries the selection into another section.
    if (dragHandle_ == mhMain) {
        // Over a title bar or outside the page there is no section, and the last one stays the
        // target.
        const int under = SectionAt(Pos);
        if (under >= 0) targetSection_ = under;
    }
    TPlanaDisseny* target = report_->Section(targetSection_);
    // Turns positions in the starting section into positions in the target: with the start's top
    // at 300 and the target's at 100, an element at row 10 becomes row 210. It stays at the same
    // place on the page.
    const QPoint shift = SectionRect(dragSection_).topLeft() - SectionRect(targetSection_).topLeft();
    TPixelBounds start = startBounds_;
    start.Left += shift.x();
    start.Top += shift.y();
    const QPoint d = Pos - pressPos_;
    TPixelBounds b = ComputeNewBounds(dragHandle_, start, d.x(), d.y(), target->Width(), target->Height(),
                                      selection_.size() > 1 ? nullptr : dragElement_);
    b = SnapNewBounds(dragHandle_, b, *target, GridOrigin(targetSection_));
    // A picture keeps its proportions when a corner is Shift-dragged.
    auto* image = dynamic_cast<TNouImage*>(dragElement_);
    const bool corner = dragHandle_ == mhTopRight || dragHandle_ == mhBottomRight || dragHandle_ == mhBottomLeft;
    if (image && Shift && corner && selection_.size() == 1 && !image->EsImatgeVariable && !image->AutoSize() &&
        (b.Width != start.Width || b.Height != start.Height)) {
        const int pw = image->Picture().Width(), ph = image->Picture().Height();
        // The side nearer to the picture's own size is worked out from the other. For a picture of
        // 200 by 100 dragged to 190 by 150, the differences are 10 and 50, so the width becomes
        // 200 * 150 / 100 = 300. A picture without width or height leaves the side as it is, which
        // avoids a division by zero.
        if (std::abs(b.Width - pw) < std::abs(b.Height - ph)) b.Width = ph ? pw * b.Height / ph : b.Width;
        else b.Height = pw ? ph * b.Width / pw : b.Height;
    }
    outlineBounds_ = b;
    // Once moved stays moved, even if the pointer comes back to the press point, so the outline
    // does not vanish in the middle of the drag.
    handleMoved_ = handleMoved_ || d != QPoint(0, 0);
    update();
}

void TListingDesigner::EndHandleDrag(QPoint Pos, bool Shift) {
    MoveHandleDrag(Pos, Shift);
    handleDrag_ = false;
    unsetCursor();
    const bool moved = handleMoved_;
    handleMoved_ = false;
    // A press and release on a handle without movement changes nothing in the report; only the
    // editor that the press hid has to come back.
    if (!moved) {
        PlaceEditor();
        update();
        return;
    }
    TPlanaDisseny* target = report_->Section(targetSection_);
    const QPoint shift = SectionRect(dragSection_).topLeft() - SectionRect(targetSection_).topLeft();
    TPixelBounds start = startBounds_;
    start.Left += shift.x();
    start.Top += shift.y();
    // The elements and the outline are copied for the command, so it works on a fixed set whatever
    // happens to the selection or the drag state meanwhile.
    std::vector<TNouElement*> moving = selection_.size() > 1 ? selection_ : std::vector<TNouElement*>{dragElement_};
    const TPixelBounds outline = outlineBounds_;
    Run([&] {
        // Elements are not handed over to an external section. In the other cases they change
        // section first and are shifted to match, because the outline and start used below are
        // already in the target's coordinates.
        if (target != dragElement_->Section() && !target->Externa()) {
            // The elements keep their place on the page while they change section.
            for (TNouElement* e : moving) {
                MoveElementToSection(e, target);
                e->SetBoundsFromScreen(e->Left() + shift.x(), e->Top() + shift.y(), e->Width(), e->Height());
            }
        }
        ApplyHandleDrag(moving, dragHandle_, target, outline, start);
    });
}

void TListingDesigner::EndBand(QPoint Pos, bool Shift) {
    const int index = bandSection_;
    bandSection_ = -1;
    TPlanaDisseny* s = report_->Section(index);
    (void)Pos;
    const TPixelBounds b = RubberBand({bandStart_.x(), bandStart_.y()}, {bandPointer_.x(), bandPointer_.y()});
    if (tool_ < 0) {
        // Without Shift the band replaces the selection. With Shift it adds to it, and the search
        // below keeps an element that is already selected from being entered twice.
        if (!Shift) selection_.clear();
        for (int c = 0; c < s->ControlCount(); ++c) {
            auto* e = dynamic_cast<TNouElement*>(s->Controls(c));
            if (!e || !e->Visible) continue;
            if (RubberBandSelects(b, {e->Left(), e->Top(), e->Width(), e->Height()}) &&
                std::find(selection_.begin(), selection_.end(), e) == selection_.end())
                selection_.push_back(e);
        }
        PlaceEditor();
        update();
        return;
    }
    const int tool = tool_;
    SetTool(-1);   // each insertion returns to the pointer
    // Stays null if the insertion throws, since Run catches the exception and reports it. The
    // steps after it are then left out.
    TNouElement* created = nullptr;
    Run([&] {
        created = InsertElementFromPalette(*s, tool, {bandStart_.x(), bandStart_.y()}, b.Left, b.Top, b.Left + b.Width,
                                           b.Top + b.Height);
    });
    if (!created) return;
    // The new element is selected before its dialog opens, in a separate Run, so that it is
    // already laid out and marked while the user fills it in.
    selection_.assign(1, created);
    PlaceEditor();
    // A fixed picture opens the picture file dialog instead of the properties.
    Run([&] {
        if (auto* image = dynamic_cast<TNouImage*>(created); image && tool == 4) image->ChoosePicture();
        else created->ShowProperties(nullptr);
    });
}

// ---- popup menus ----

void TListingDesigner::ShowElementMenu(TNouElement* Element, QPoint GlobalPos) {
    // The earlier menu is deleted later and not at once, because this call may come while that
    // menu is still handling an event.
    if (menu_) menu_->deleteLater();
    menu_ = new QMenu(this);
    menu_->setObjectName("ElementMenu");
    TFitxerDLL* lib = Element->FitxerIdioma();
    Element->BuildPopupMenu();
    std::vector<QAction*> actions;
    for (size_t i = 0; i < Element->PopupMenu.size(); ++i) {
        const TListingMenuItem& item = Element->PopupMenu[i];
        // A text number of 0 makes a separator. It is stored among the actions as well, so that an
        // action's index stays the same as its item's in PopupMenu.
        if (item.Text == 0) {
            actions.push_back(menu_->addSeparator());
            continue;
        }
        QAction* a = menu_->addAction(ToQString(DllText(lib, item.Text)));
        a->setObjectName(QStringLiteral("Item%1").arg(i));
        // The item's step is copied out first: deleting the element frees its menu.
        QObject::connect(a, &QAction::triggered, this, [this, Element, i] {
            // The element's menu may have been built again since this one was shown, so the index
            // is checked before use. The step then goes through Run, which reports errors and
            // refreshes the page.
            if (i >= Element->PopupMenu.size()) return;
            const std::function<void()> step = Element->PopupMenu[i].Run;
            if (step) Run(step);
        });
        actions.push_back(a);
    }
    // Popping up selects the element first, which also says which items show.
    QObject::connect(menu_, &QMenu::aboutToShow, this, [this, Element, actions] {
        // The selection runs while the menu is about to show, and the flags are read after it, as
        // they may depend on what is selected. If the element is no longer shown in this designer,
        // its items are not read.
        Run([&] { Element->ClickSelect(); });
        if (Showing(Element) != this) return;
        for (size_t i = 0; i < actions.size() && i < Element->PopupMenu.size(); ++i) {
            actions[i]->setVisible(Element->PopupMenu[i].Visible);
            actions[i]->setEnabled(Element->PopupMenu[i].Enabled);
        }
    });
    menu_->popup(GlobalPos);
}

void TListingDesigner::ShowSectionMenu(TPlanaDisseny* Section, QPoint GlobalPos) {
    if (menu_) menu_->deleteLater();
    menu_ = new QMenu(this);
    TFitxerDLL* lib = Section->FitxerIdioma();
    auto text = [lib](uint16_t id) { return ToQString(DllText(lib, id)); };
    // Reloading and storing make sense only for an external section, and are offered only when
    // DesignerKind is not 0. The two actions are still created and just hidden, so the menu has
    // the same entries in either case.
    const bool external = Section->Externa() && DesignerKind != 0;
    QAction* reload = menu_->addAction(text(40530));
    reload->setVisible(external);
    QObject::connect(reload, &QAction::triggered, this, [this, Section] { Run([&] { Section->ReloadExternal(nullptr); }); });
    QAction* store = menu_->addAction(text(40531));
    store->setVisible(external);
    QObject::connect(store, &QAction::triggered, this, [this, Section] { Run([&] { Section->StoreExternal(); }); });
    QObject::connect(menu_->addAction(text(40532)), &QAction::triggered, this,
                     [this, Section] { Run([&] { Section->ShowProperties(nullptr); }); });
    QObject::connect(menu_->addAction(text(40536)), &QAction::triggered, this,
                     [this, Section] { Run([&] { Section->ResetFormulaExportColumns(nullptr); }); });
    // Selects the section as the menu opens, so that the user sees which one the commands will act
    // on.
    QObject::connect(menu_, &QMenu::aboutToShow, this, [Section] { Section->ClickSelect(); });
    menu_->popup(GlobalPos);
}
