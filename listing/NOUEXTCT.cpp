/*
 * Draws, stores and edits the figure and picture elements of a listing. Each element keeps its
 * place in twips with y upward, so heights are negative, and keeps a screen size in pixels beside
 * it. Class() describes the properties a stream carries, setters keep the dependent state in step
 * as they are read, and Loaded or DefineProperties complete what the properties alone can't give.
 * When printing, PrintOn first tests the element's condition, then maps twips to the device. An
 * image takes its picture from one of three sources, tried in the order variable field, metafile,
 * fixed bitmap, and all three end in DrawPicture, which turns and draws it.
 */
#include "listing/NOUEXTCT.h"
#include "listing/DeviceUnits.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

#include "core/Stdutils.h"
#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"
#include "expr/Avaluador.h"
#include "expr/Tipaval.h"
#include "platform/db/DB.h"
#include "xbase/CB4Tables.h"
#include "listing/CINFORME.h"
#include "listing/ListingDesign.h"
#include "listing/Runcanv.h"
#include "listing/TwipsCanvas.h"
#include "platform/rtl/ComponentStreams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Metafiles.h"
#include "platform/ui/PictureFormats.h"
#include "xbase/FileServices.h"

namespace {

// Restores the painter when the scope ends, on an early exit or an exception too. Without it the
// twips scale, pen and brush set for one shape would carry over to whatever is drawn next.
struct PainterGuard {
    QPainter* p;
    explicit PainterGuard(QPainter* painter) : p(painter) { p->save(); }
    ~PainterGuard() { p->restore(); }
};

// A condition whose value is not boolean counts as false, so the element doesn't print; a number
// such as 1 is not taken as true.
bool ConditionHolds(TNouElement& e) {
    Variant c = e.EvaluateCondition();
    return c.VarType() == varBoolean && c.AsBoolean();
}

// Puts the painter in twips mapping: 1440 logical units an inch, y upward.
void TwipsMapping(QPainter& p, TCanvas& canvas) {
    // The negative y factor turns the axis over, so a negative height runs down the page. On a 96
    // pixel per inch canvas 1440 twips become 96 pixels.
    p.scale(CanvasPixelsPerInchX(canvas) / 1440.0, -CanvasPixelsPerInchY(canvas) / 1440.0);
}

// bsClear has no case of its own: it falls to the default and, like an unknown value, gives no
// fill.
Qt::BrushStyle QtBrushStyle(int style) {
    switch (style) {
    case bsSolid: return Qt::SolidPattern;
    case bsHorizontal: return Qt::HorPattern;
    case bsVertical: return Qt::VerPattern;
    case bsFDiagonal: return Qt::FDiagPattern;
    case bsBDiagonal: return Qt::BDiagPattern;
    case bsCross: return Qt::CrossPattern;
    case bsDiagCross: return Qt::DiagCrossPattern;
    default: return Qt::NoBrush;
    }
}

// Styles without a Qt match here (psInsideFrame, psUserStyle, psAlternate) and unknown values draw
// as a solid line.
Qt::PenStyle QtPenStyle(int style) {
    switch (style) {
    case psDash: return Qt::DashLine;
    case psDot: return Qt::DotLine;
    case psDashDot: return Qt::DashDotLine;
    case psDashDotDot: return Qt::DashDotDotLine;
    case psClear: return Qt::NoPen;
    default: return Qt::SolidLine;
    }
}

// The names are matched to TMyShapeType by position, because the Shape property passes plain
// ordinals. A new shape must take the same place in both lists.
const char* const kShapeNames[] = {"mstHorzLine", "mstVertLine", "mstDiaLine", "mstDiaLine2", "mstRectangle",
                                   "mstRoundRect", "mstEllipse", "mstCircle", "mstSquare", "mstRoundSquare"};
// Same rule as the shape names: position i names the rotation with ordinal i, from re0 to re270.
const char* const kRotationNames[] = {"re0", "re90", "re180", "re270"};

std::vector<std::string> Names(const char* const* b, const char* const* e) { return std::vector<std::string>(b, e); }

// The BMP file of a picture, as the platform's bitmap saves it.
std::string BmpBytes(const TBitmap& picture) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.Image().save(&buffer, "BMP");
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// Rewinds first, so the whole stream is taken wherever its position stood. A zero or negative size
// leaves the string empty and reads nothing.
void ReadAllInto(TStream& s, std::string& out) {
    s.SetPosition(0);
    out.assign(static_cast<size_t>(std::max<int64_t>(0, s.Size())), '\0');
    if (!out.empty()) s.ReadBuffer(out.data(), static_cast<int64_t>(out.size()));
}

}  // namespace

// ---------------------------------------------------------------------------
// Pen and brush

void TListingBrush::Assign(const TPersistent* Source) {
    // Only colour and style are copied. The read marks stay those of the target, as they tell what
    // its own stream held, not what the source's did.
    if (auto* b = dynamic_cast<const TListingBrush*>(Source)) {
        Color = b->Color;
        Style = b->Style;
        return;
    }
    TPersistent::Assign(Source);
}

// The description is built once, on the first call, and the test for empty Props keeps the
// properties from being added twice. Both properties go through setters, not plain members,
// because the setters raise the read marks that TNouShape::Loaded looks at. The defaults given
// here must stay equal to those Loaded puts back.
const TClassInfo* TListingBrush::Class() {
    static const TClassInfo* info = [] {
        TClassInfo& c = DescribeClass<TListingBrush>("TBrush", PersistentClassInfo());
        if (c.Props.empty()) {
            c.AddInteger("Color", 0xFFFFFF, &ColorIdents).Access(&TListingBrush::GetColor, &TListingBrush::SetColor);
            c.AddEnum("Style", {"bsSolid", "bsClear", "bsHorizontal", "bsVertical", "bsFDiagonal", "bsBDiagonal",
                                "bsCross", "bsDiagCross"}, bsSolid)
                .Access(&TListingBrush::GetStyle, &TListingBrush::SetStyle);
        }
        return &c;
    }();
    return info;
}

// Copies all four fields, Width included; this is the screen width in pixels, so the twips width
// held by a shape doesn't follow it.
void TListingPen::Assign(const TPersistent* Source) {
    if (auto* p = dynamic_cast<const TListingPen*>(Source)) {
        Color = p->Color;
        Mode = p->Mode;
        Style = p->Style;
        Width = p->Width;
        return;
    }
    TPersistent::Assign(Source);
}

const TClassInfo* TListingPen::Class() {
    static const TClassInfo* info = [] {
        TClassInfo& c = DescribeClass<TListingPen>("TPen", PersistentClassInfo());
        if (c.Props.empty()) {
            c.AddInteger("Color", 0, &ColorIdents).Member(&TListingPen::Color);
            c.AddEnum("Mode", {"pmBlack", "pmWhite", "pmNop", "pmNot", "pmCopy", "pmNotCopy", "pmMergePenNot",
                               "pmMaskPenNot", "pmMergeNotPen", "pmMaskNotPen", "pmMerge", "pmNotMerge", "pmMask",
                               "pmNotMask", "pmXor", "pmNotXor"}, 4)
                .Member(&TListingPen::Mode);
            c.AddEnum("Style", {"psSolid", "psDash", "psDot", "psDashDot", "psDashDotDot", "psClear", "psInsideFrame",
                                "psUserStyle", "psAlternate"}, psSolid)
                .Member(&TListingPen::Style);
            c.AddInteger("Width", 1).Member(&TListingPen::Width);
        }
        return &c;
    }();
    return info;
}

// ---------------------------------------------------------------------------
// TNouShape

bool IsLineShape(TMyShapeType Shape) { return Shape <= mstDiaLine2; }

// Heights are negative, so -THeight is the real height. An element 1000 wide and -3000 high gives
// s = 1000, Left = X and Top = Y + (-3000 + 1000) / 2 = Y - 1000: the square sits in the middle of
// the height. Other shapes take the whole element.
TShapeBox ShapePrintBox(TMyShapeType Shape, int X, int Y, int TWidth, int THeight) {
    if (Shape == mstCircle || Shape == mstSquare || Shape == mstRoundSquare) {
        const int s = std::min(TWidth, -THeight);
        return TShapeBox{X + (TWidth - s) / 2, Y + (THeight + s) / 2, s, -s};
    }
    return TShapeBox{X, Y, TWidth, THeight};
}

TNouShape::TNouShape(TComponent* AOwner) : TNouCustomControl(AOwner) {
    brush_.Color = 0xEBEBEB;
    brush_.Style = bsClear;
    brush_.ColorRead = brush_.StyleRead = false;
    Transparent = true;
    StoreTwips(0, 0, ScreenToTwips({65, 0}).X, ScreenToTwips({0, 65}).Y);
    SetPenWidth(17);
    // Has to follow SetPenWidth, which writes a minimum width of its own.
    minWidth_ = minHeight_ = 7;
    SetBounds(0, 0, 65, 65);   // the line rule makes a new shape 5 pixels high
}

// Lines have no inside to fill, so they count as transparent whatever the brush; a closed figure
// does so only with bsClear.
void TNouShape::SetBrush(const TListingBrush& Value) {
    brush_.Assign(&Value);
    Transparent = IsLineShape(shape_) || brush_.Style == bsClear;
}

void TNouShape::SetShape(TMyShapeType Value) {
    const bool transparent = IsLineShape(Value) || brush_.Style == bsClear;
    // The transparency is compared too: the same shape must still go on when the brush has changed
    // what Transparent should be.
    if (Value == shape_ && transparent == Transparent) return;
    shape_ = Value;
    Transparent = transparent;
    if (Value != mstHorzLine && Value != mstVertLine) minWidth_ = minHeight_ = 10;
    // While a stream is read its twips decide the place: a screen minimum
    // must not rewrite them.
    if (!IsLoading()) SetBounds(Left(), Top(), Width(), Height());
}

// Takes twips and derives the pixel width for the screen from it. A width that converts to a
// negative pixel count sets both to 0. The element isn't resized here; a line takes its new
// thickness at the next SetBounds.
void TNouShape::SetPenWidth(int Value) {
    penWidth_ = Value;
    int screen = TwipsToScreen({Value, 0}).X;
    if (screen < 0) penWidth_ = screen = 0;
    pen_.Width = screen;
    minWidth_ = std::max(screen, 7);
}

// Fixes the thickness of a horizontal or vertical line and leaves its length as asked. With a pen
// 8 pixels wide a horizontal line gets height 8, with a pen of 1 it gets 5. Diagonal lines and
// closed figures are untouched.
void TNouShape::ApplyLineRule(int& AWidth, int& AHeight) {
    if (shape_ == mstHorzLine) {
        AHeight = std::max(pen_.Width, 5);
        minWidth_ = 10;
        minHeight_ = 5;
    } else if (shape_ == mstVertLine) {
        AWidth = std::max(pen_.Width, 5);
        minWidth_ = 5;
        minHeight_ = 10;
    }
}

void TNouShape::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    // The line rule comes before the two minimums because it changes them as well as the size. It
    // is skipped while loading, so the size read isn't replaced by the line thickness.
    if (!IsLoading()) ApplyLineRule(AWidth, AHeight);
    AWidth = std::max(AWidth, minWidth_);
    AHeight = std::max(AHeight, minHeight_);
    TNouCustomControl::SetBounds(ALeft, ATop, AWidth, AHeight);
}

void TNouShape::Loaded() {
    TNouCustomControl::Loaded();
    // An absent brush colour or style was the stored default (white, solid),
    // not the constructor's grey unfilled brush: a filled shape stays filled
    // across a save and a load, and is written back the same.
    if (!brush_.ColorRead) brush_.Color = 0xFFFFFF;
    if (!brush_.StyleRead) brush_.Style = bsSolid;
    if (pen_.Width < 1) pen_.Width = 1;
    // Worked out again only now, since the brush style may just have been put back to solid above.
    Transparent = IsLineShape(shape_) || brush_.Style == bsClear;
    // The screen keeps the shape's minimum size; the twips read stay as stored.
    if (Width() < minWidth_ || Height() < minHeight_)
        TListingControl::SetBounds(Left(), Top(), std::max(Width(), minWidth_), std::max(Height(), minHeight_));
}

void TNouShape::PrintOn(TCanvas* Canvas, int X, int Y, TRect&) {
    if (!Canvas || !Canvas->Active() || PrintMark == 0) return;
    if (PrintMark == 1) PrintMark = 0;   // a shape taller than its section prints once a page
    // Tested after the mark is used up: a shape marked to print once more spends that turn even
    // when its condition is false.
    if (!ConditionHolds(*this)) return;
    // With FuenteAlternativa set, the only shapes that print are horizontal lines up to 8503 twips
    // long, a little over 5.9 inches.
    if (TInforme* report = Report(); report && report->FuenteAlternativa && (shape_ != mstHorzLine || TWidth() > 8503))
        return;
    QPainter* p = Canvas->Painter();
    PainterGuard guard(p);
    TwipsMapping(*p, *Canvas);
    p->setRenderHint(QPainter::Antialiasing, false);
    QPen pen(ToQColor(static_cast<TColor>(pen_.Color)));
    pen.setStyle(QtPenStyle(pen_.Style));
    // The painter is already scaled, so this width is in twips and keeps its printed size at each
    // resolution. Qt draws a width of 0 as a line one device pixel wide, whatever the scale.
    pen.setWidth(penWidth_);
    // A flat cap ends the line exactly at its end point; Qt's default square cap would lengthen it
    // by half the pen width at both ends.
    pen.setCapStyle(Qt::FlatCap);
    p->setPen(pen);
    p->setBrush(QBrush(ToQColor(static_cast<TColor>(brush_.Color)), QtBrushStyle(brush_.Style)));
    const TShapeBox b = ShapePrintBox(shape_, X, Y, TWidth(), THeight());
    const int right = b.Left + b.Width, bottom = b.Top + b.Height;
    switch (shape_) {
    case mstHorzLine: p->drawLine(X, Y, X + TWidth(), Y); break;
    case mstVertLine: p->drawLine(X, Y, X, Y + THeight()); break;
    case mstDiaLine: p->drawLine(b.Left, b.Top, right, bottom); break;
    case mstDiaLine2: p->drawLine(right, b.Top, b.Left, bottom); break;
    case mstRoundRect:
    case mstRoundSquare: {
        // The corner radius is an eighth of the shorter side: a box 1000 by -2000 gives corner =
        // 250 and radii of 125. The rectangle is normalized because its height is negative.
        const double corner = std::min(std::abs(b.Width), std::abs(b.Height)) / 4.0;
        p->drawRoundedRect(QRectF(b.Left, b.Top, b.Width, b.Height).normalized(), corner / 2, corner / 2);
        break;
    }
    case mstEllipse:
    case mstCircle: p->drawEllipse(QRectF(b.Left, b.Top, b.Width, b.Height).normalized()); break;
    case mstRectangle:
    case mstSquare:
        // The fill goes first so that the outline drawn next stays on top of it.
        if (brush_.Style != bsClear)
            p->fillRect(QRectF(b.Left, b.Top, b.Width, b.Height).normalized(), p->brush());
        // the outline as four lines: top, right, bottom, left
        p->drawLine(b.Left, b.Top, right, b.Top);
        p->drawLine(right, b.Top, right, bottom);
        p->drawLine(right, bottom, b.Left, bottom);
        p->drawLine(b.Left, bottom, b.Left, b.Top);
        break;
    }
}

const TClassInfo* TNouShape::Class() {
    static const TClassInfo* info = [] {
        TClassInfo& c = DescribeClass<TNouShape>("TNouShape", TNouCustomControl::Class(), [](TPersistent* o) -> TPersistent* {
            return new TNouShape(dynamic_cast<TComponent*>(o));
        });
        if (c.Props.empty()) {
            c.AddClass("Brush").Member(&TNouShape::brush_);
            c.AddInteger("DragCursor", -12, &CursorIdents).Member(&TNouShape::DragCursor);
            c.AddEnum("DragMode", {"dmManual", "dmAutomatic"}, 0).Member(&TNouShape::DragMode);
            c.AddBoolean("Enabled", true).Member(&TNouShape::Enabled);
            c.AddBoolean("ParentShowHint", true).Member(&TNouShape::ParentShowHint);
            c.AddClass("Pen").Member(&TNouShape::pen_);
            c.AddEnum("Shape", Names(std::begin(kShapeNames), std::end(kShapeNames)), mstHorzLine)
                .Access(&TNouShape::ShapeOrd, &TNouShape::SetShapeOrd);
            // Read through the setter so that the screen pen and the minimum width follow. The
            // default must match the constructor's 17, as a stream that leaves the property out
            // keeps the constructed value.
            c.AddInteger("PenWidth", 17).Access(&TNouShape::PenWidth, &TNouShape::SetPenWidth);
        }
        return &c;
    }();
    return info;
}

// ---------------------------------------------------------------------------
// Pictures

TShapeBox FitPictureBox(int X, int Y, int TWidth, int THeight, int W, int H) {
    // Guards the divisions below; a picture without size gets an all-zero box.
    if (W <= 0 || H <= 0) return {};
    // The scale is in thousandths of a twip per pixel, and the smaller of the two makes both sides
    // fit. For an element 3000 by -3000 and a picture 200 by 100, c = min(15000, 30000) = 15000,
    // so the picture prints 3000 by -1500 with its top at Y - 750. The products are 64-bit because
    // twips times 1000 can pass the range of int.
    const long long c = std::min(static_cast<long long>(TWidth) * 1000 / W, -static_cast<long long>(THeight) * 1000 / H);
    const int width = static_cast<int>(c * W / 1000), height = -static_cast<int>(c * H / 1000);
    return TShapeBox{X + (TWidth - width) / 2, Y + (THeight - height) / 2, width, height};
}

double RotationAngle(TAnglesRotacionEtiqueta Rotation) {
    static const float angles[] = {0.0f, 1.5707964f, 3.1415927f, 4.712389f};
    // A value outside the four rotations, as a stream may hold, uses the first angle instead of
    // reading past the table.
    return angles[Rotation >= re0 && Rotation <= re270 ? Rotation : 0];
}

void RotateBitmap(const TBitmap& Source, TBitmap& Result, double Angle) {
    // Copied first, so that the early returns below still give a usable result: the picture
    // unturned.
    Result = Source;
    const int w = Source.Width(), h = Source.Height();
    if (w <= 0 || h <= 0) return;
    const double s = std::sin(Angle), c = std::cos(Angle);
    // Size of the upright box that holds the turned picture. A picture 200 by 100 turned a quarter
    // gives nw = 100 + 0 and nh = 200 + 0.
    const int nw = std::abs(static_cast<int>(std::lround(h * s))) + std::abs(static_cast<int>(std::lround(w * c)));
    const int nh = std::abs(static_cast<int>(std::lround(w * s))) + std::abs(static_cast<int>(std::lround(h * c)));
    // An angle this small moves even the farthest pixel by no more than about one, so the plain
    // copy is kept.
    if (std::abs(Angle) * std::max(w, h) <= 1) return;
    const QImage src = Source.Image().convertToFormat(QImage::Format_ARGB32);
    QImage out(nw, nh, QImage::Format_ARGB32);
    const QRgb outside = src.pixel(0, h - 1);   // the first pixel of the last row
    for (int y = 0; y < nh; ++y)
        for (int x = 0; x < nw; ++x) {
            // Works backwards, from each result pixel to its source pixel, so no holes are left.
            // Distances from the centre are doubled to stay whole numbers when a side is even. For
            // the quarter turn of 200 by 100, result pixel (0, 0) has dx = -99 and dy = -199,
            // which gives col = (199 + 199) / 2 = 199 and row = (-99 + 99) / 2 = 0.
            const int dx = 2 * x - nw + 1, dy = 2 * y - nh + 1;
            // division truncating toward zero, as the original's div
            const long col = (std::lround(dx * c - dy * s) + w - 1) / 2;
            const long row = (std::lround(dx * s + dy * c) + h - 1) / 2;
            out.setPixel(x, y, col >= 0 && col < w && row >= 0 && row < h ? src.pixel(int(col), int(row)) : outside);
        }
    Result.Image() = out;
}

// The company number is trimmed and filled with zeros to three digits, and the table name is cut
// to five characters. Company "7", table "ABCDEFG" and escaped text "X1" give "IMG\ABCDE$Z007$$X1"
// under the data folder, with "IMG\ABCDEX1" as the older form. A longer company number is not cut.
std::vector<std::string> VariableImageCandidates(const std::string& DataFolder, const std::string& TableName,
                                                 const std::string& CompanyNumber, const std::string& FieldText) {
    std::string company = Trim(CompanyNumber);
    while (company.size() < 3) company.insert(company.begin(), '0');
    const std::string escaped = EscapeFileName(FieldText);
    const std::string table = TableName.substr(0, 5);
    const std::string named = DataFolder + "IMG\\" + table + "$Z" + company + "$$" + escaped;
    const std::string older = DataFolder + "IMG\\" + table + escaped;
    return {named + ".JPG", named + ".BMP", older + ".JPG", older + ".BMP"};
}

// ---------------------------------------------------------------------------
// TNouImage

TNouImage::TNouImage(TComponent* AOwner) : TNouCustomControl(AOwner) {
    placing_ = true;
    TListingControl::SetBounds(0, 0, 105, 105);
    placing_ = false;
    // The twips are stored from the same 105 pixels as the screen size, so both describe one
    // square from the start.
    StoreTwips(0, 0, ScreenToTwips({105, 0}).X, ScreenToTwips({0, 105}).Y);
}

// A field name and a fixed picture exclude each other. AssignPicture clears camp_ only when given
// a picture, so the null passed here keeps the name just set.
void TNouImage::SetCamp(const std::string& Value) {
    camp_ = Value;
    if (!Value.empty()) AssignPicture(nullptr);
}

// Also sets autoSize_ to the opposite, while SetAutoSize leaves stretch_ alone. The one called
// last therefore decides autoSize_; only SetAutoSize resizes at once.
void TNouImage::SetStretch(bool Value) {
    stretch_ = Value;
    autoSize_ = !Value;
}

void TNouImage::SetAutoSize(bool Value) {
    autoSize_ = Value;
    PictureChanged();
}

void TNouImage::AssignPicture(const TBitmap* Graphic) {
    picture_ = Graphic ? *Graphic : TBitmap();
    // The stored bytes belong to the old picture. Left in place, WritePicture would write them out
    // instead of the new one.
    pictureBytes_.clear();
    if (Graphic) camp_.clear();
    PictureChanged();
}

// With automatic size the element takes the picture's pixels as its screen size; an empty picture
// leaves the size as it was.
void TNouImage::PictureChanged() {
    if (autoSize_ && picture_.Width() > 0 && picture_.Height() > 0)
        SetBounds(Left(), Top(), picture_.Width(), picture_.Height());
}

void TNouImage::SetFichero(const std::string& Value) {
    fichero_ = Value;
    const std::string ext = UpperCase(ExtractFileExt(Value));
    if (ext != ".PCX" && ext != ".JPG" && ext != ".JPEG" && ext != ".BMP") {
        fichero_.clear();
        return;
    }
    try {
        TMemoryStream bytes;
        if (!ZQ1LoadFromFile(Value, bytes)) throw EFOpenError("Cannot open file \"" + Value + "\".");
        // Decoded into a local bitmap, so a failed read leaves the former picture as it was.
        TBitmap picture;
        ReadPictureStream(ext == ".JPEG" ? "JPG" : ext.substr(1), bytes, picture);
        picture_ = picture;
        pictureBytes_.clear();
        PictureChanged();
    } catch (...) {
        fichero_.clear();
        throw;
    }
    // Only after a successful read does the file take the place of a variable field.
    if (!fichero_.empty()) camp_.clear();
}

TListingPictureClipboard ListingPictureClipboard;
std::function<std::string()> ListingChoosePictureFile;

void TNouImage::ChoosePicture() {
    if (!ListingChoosePictureFile) ListingNotBuilt("The picture file dialog (no window installed)");
    const std::string file = ListingChoosePictureFile();
    if (!Trim(file).empty()) {
        const std::string ext = UpperCase(ExtractFileExt(file));
        EsMetaFile = ext == ".EMF" || ext == ".WMF";
        try {
            TMemoryStream bytes;
            if (!ZQ1LoadFromFile(file, bytes)) throw EFOpenError("Cannot open file \"" + file + "\".");
            if (EsMetaFile) {
                // The data is checked before it replaces MetaFileBytes, so bytes that fail the
                // check with an exception don't displace the old ones.
                std::string data;
                bytes.SetPosition(0);
                ReadAllInto(bytes, data);
                CheckMetafile(data);
                MetaFileBytes = data;
                // The bitmap is emptied because a metafile is drawn from its bytes. As a result
                // copy and cut find nothing to put on the clipboard.
                picture_ = TBitmap();
                pictureBytes_.clear();
            } else {
                TBitmap picture;
                bytes.SetPosition(0);
                ReadPictureStream(ext == ".JPG" || ext == ".JPEG" ? "JPG" : ext == ".PCX" ? "PCX" : "BMP", bytes, picture);
                picture_ = picture;
                pictureBytes_.clear();
                MetaFileBytes.clear();
            }
            // The chosen picture is the element's own: a linked file would
            // replace it when the listing is read again.
            fichero_.clear();
            PictureChanged();
        } catch (const std::exception& e) {
            std::string message = DllText(fitxerIdioma_, 45009);
            // Used when the language file gives no text for 45009, so the warning is never without
            // an explanation.
            if (Trim(message).empty()) message = "No se ha podido leer la imagen.";
            ShowDesignerWarning(DllText(fitxerIdioma_, 40002), message + "\n" + file + "\n" + e.what());
        }
    }
    camp_.clear();
}

namespace {
// The three functions are required together; one missing is enough to report the clipboard as not
// installed.
const TListingPictureClipboard& PictureClipboard() {
    if (!ListingPictureClipboard.HasBitmap || !ListingPictureClipboard.Put || !ListingPictureClipboard.Take)
        ListingNotBuilt("The clipboard of pictures (no window installed)");
    return ListingPictureClipboard;
}
}  // namespace

void TNouImage::CopyPicture() {
    if (picture_.Empty()) return;
    PictureClipboard().Put(picture_);
}

void TNouImage::CutPicture() {
    if (picture_.Empty()) return;
    // Put comes before the picture is emptied, so the element keeps it if the clipboard raises an
    // error.
    PictureClipboard().Put(picture_);
    AssignPicture(nullptr);
}

void TNouImage::PastePicture() {
    TBitmap picture;
    if (PictureClipboard().Take(picture)) {
        // The other sources are dropped first: a metafile mark would win over the bitmap in
        // PrintOn, and a file name would keep the pasted picture out of the stream.
        EsMetaFile = false;
        MetaFileBytes.clear();
        fichero_.clear();
        AssignPicture(&picture);
    }
    camp_.clear();
}

// ClickSelect reaches these entries by index, so their order is fixed: the separator has to land
// at index 5, right after five base items, and an item added before them shifts the rest.
void TNouImage::BuildPopupMenu() {
    TNouCustomControl::BuildPopupMenu();
    PopupMenu.push_back({0, true, true, nullptr});
    PopupMenu.push_back({40236, true, true, [this] { CutPicture(); }});
    PopupMenu.push_back({40235, true, true, [this] { CopyPicture(); }});
    PopupMenu.push_back({40234, true, true, [this] { PastePicture(); }});
    PopupMenu.push_back({40237, true, true, [this] { ChoosePicture(); }});
}

void TNouImage::ClickSelect() {
    TNouCustomControl::ClickSelect();
    // With fewer than ten entries the indices below would run past the end of the menu.
    if (PopupMenu.size() < 10) return;
    for (size_t i = 6; i <= 9; ++i) PopupMenu[i].Visible = !EsImatgeVariable;
    PopupMenu[8].Enabled = ListingPictureClipboard.HasBitmap && ListingPictureClipboard.HasBitmap();
}

void TNouImage::SetRotacionIMA(TAnglesRotacionEtiqueta Value) {
    const bool wasQuarter = rotacion_ == re90 || rotacion_ == re270;
    const bool willQuarter = Value == re90 || Value == re270;
    rotacion_ = Value;
    // A change between upright and quarter turn swaps the sides, with the signs turned because
    // heights are negative: 3000 by -1000 becomes 1000 by -3000. From re0 to re180 nothing
    // changes. While loading, the twips read already belong to the stored rotation and must not be
    // swapped again.
    if (wasQuarter != willQuarter && !IsLoading()) SetTwipsBounds(TLeft(), TTop(), -THeight(), -TWidth());
}

// Relies on Camp and EsMetaFile having been read before the binary data. The bytes are kept beside
// the decoded image so that an unchanged picture is written back exactly as read; no bytes give an
// empty picture.
void TNouImage::ReadPicture(TStream& S) {
    if (!camp_.empty()) return;   // a variable image keeps no picture
    if (EsMetaFile) return;
    ReadAllInto(S, pictureBytes_);
    QImage image;
    if (!pictureBytes_.empty() &&
        !image.loadFromData(reinterpret_cast<const uchar*>(pictureBytes_.data()), static_cast<int>(pictureBytes_.size()), "BMP"))
        throw EInvalidGraphic("Bitmap image is not valid");
    picture_.Image() = image;
}

void TNouImage::WritePicture(TStream& S) {
    if (EsMetaFile || picture_.Empty()) return;   // zero bytes
    // Encoded only when the picture has changed since it was read or last written; the result is
    // kept for the next write.
    if (pictureBytes_.empty()) pictureBytes_ = BmpBytes(picture_);
    S.WriteBuffer(pictureBytes_.data(), static_cast<int64_t>(pictureBytes_.size()));
}

void TNouImage::ReadMetaFile(TStream& S) {
    if (!camp_.empty()) return;
    ReadAllInto(S, MetaFileBytes);
}

void TNouImage::WriteMetaFile(TStream& S) {
    if (!MetaFileBytes.empty()) S.WriteBuffer(MetaFileBytes.data(), static_cast<int64_t>(MetaFileBytes.size()));
}

void TNouImage::DefineProperties(TFiler& Filer) {
    TNouCustomControl::DefineProperties(Filer);
    // A variable image gives up any fixed picture here, so that none is stored with it.
    if (!camp_.empty()) AssignPicture(nullptr);
    // With a linked file the picture isn't stored, because SetFichero reads it again from that
    // file.
    Filer.DefineBinaryProperty(
        "Picture", [this](TStream& s) { ReadPicture(s); }, [this](TStream& s) { WritePicture(s); }, fichero_.empty());
    if (EsMetaFile)
        Filer.DefineBinaryProperty(
            "IFRMetaFile", [this](TStream& s) { ReadMetaFile(s); }, [this](TStream& s) { WriteMetaFile(s); },
            fichero_.empty());
}

// The picture is turned first and then fitted to the box, so the box given must already be that of
// the turned picture.
void TNouImage::DrawPicture(TCanvas& Canvas, const TBitmap& Picture, int Left, int Top, int Width, int Height) {
    TBitmap turned;
    RotateBitmap(Picture, turned, RotationAngle(rotacion_));
    if (turned.Empty()) return;
    TInforme* report = Report();
    DrawBitmapSafe(report, turned, TTwipsBox{Left, Top, Width, Height}, report ? report->JobPrinter() : nullptr, Canvas);
}

void TNouImage::PrintOn(TCanvas* Canvas, int X, int Y, TRect&) {
    if (!Canvas || !Canvas->Active() || !ConditionHolds(*this)) return;
    if (!camp_.empty()) {
        PrintVariableImage(*Canvas, X, Y);
        return;
    }
    if (EsMetaFile) {
        PrintMetafile(*Canvas, X, Y);
        return;
    }
    if (picture_.Width() <= 0 || picture_.Height() <= 0) return;
    int width = TWidth(), height = THeight();
    if (autoSize_) {
        // A pixel counts as 1/96 inch, or 15 twips: a picture 200 pixels wide prints 3000 twips
        // wide.
        width = picture_.Width() * 1440 / 96;
        height = -(picture_.Height() * 1440 / 96);
    }
    DrawPicture(*Canvas, picture_, X, Y, width, height);
}

// The metafile is drawn at the device's resolution into a picture of the
// element's size (upright), which then turns and prints as a bitmap would.
void TNouImage::PrintMetafile(TCanvas& Canvas, int X, int Y) {
    if (MetaFileBytes.empty()) return;
    int width = TWidth(), height = THeight();
    const TMetafileSize natural = MetafileSize(MetaFileBytes);
    if (autoSize_) {
        width = natural.Width * 1440 / 96;
        height = -(natural.Height * 1440 / 96);
    }
    const TRect r = TwipsRectToDevice(X, Y, width, height, CanvasPixelsPerInchX(Canvas), CanvasPixelsPerInchY(Canvas));
    const bool quarter = rotacion_ == re90 || rotacion_ == re270;
    // A quarter turn exchanges the sides later, so the upright picture is made with them exchanged
    // now. For a device box of 300 by 100 it is drawn 100 by 300 and comes back to 300 by 100 once
    // turned.
    const int w = quarter ? r.Height() : r.Width(), h = quarter ? r.Width() : r.Height();
    if (w <= 0 || h <= 0) return;
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is handed on.
        QPainter p(&image);
        DrawMetafile(p, QRectF(0, 0, w, h), MetaFileBytes);
    }
    TBitmap picture;
    picture.Image() = image;
    DrawPicture(Canvas, picture, X, Y, width, height);
}

void TNouImage::PrintVariableImage(TCanvas& Canvas, int X, int Y) {
    if (camp_ == "MAPA_CAMPKV" || !avaluador_) return;
    // Builds the error from a text of the language file followed by the field name, so the message
    // tells which field is at fault.
    auto failure = [this](uint16_t text) { return Exception(DllText(fitxerIdioma_, text) + camp_); };
    TIdentificador* id = avaluador_->FindIdentifier(camp_);
    if (!id) throw failure(45013);
    auto* camp = dynamic_cast<TIdenCamp*>(id);
    if (!camp || !camp->Camp) throw failure(45014);
    TField* field = camp->Camp;
    if (!dynamic_cast<TStringField*>(field)) throw failure(45010);
    TDataSet* table = field->DataSet();
    // Past the last record there is no current value to name a picture, so nothing prints and no
    // error is raised.
    if (!table || table->Eof()) return;
    const std::string text = field->AsString();
    if (TrimBoth(text).empty()) return;
    auto* cb4 = dynamic_cast<TCB4Table*>(table);
    const std::string tableName = cb4 ? cb4->TableName() : table->Name();
    TBitmap picture;
    // The first file that exists settles it. If it can't be loaded or decoded, the later names are
    // not tried.
    for (const std::string& name : VariableImageCandidates(ZQ7GLOB->DataFolder, tableName, ZQ7GLOB->CompanyNumber, text)) {
        if (!ZQ1FileExists(name, true)) continue;
        try {
            TMemoryStream bytes;
            if (!ZQ1LoadFromFile(name, bytes)) return;
            ReadPictureStream(ExtractFileExt(name).substr(1), bytes, picture);
        } catch (const std::exception&) {
            return;   // an unreadable picture prints nothing
        }
        break;
    }
    // Also reached when none of the names exists: a missing picture leaves the space blank without
    // an error.
    if (picture.Width() <= 0 || picture.Height() <= 0) return;
    const TShapeBox box = FitPictureBox(X, Y, TWidth(), THeight(), picture.Width(), picture.Height());
    DrawPicture(Canvas, picture, box.Left, box.Top, box.Width, box.Height);
}

// The defaults repeat the values a new image starts with, because a property absent from the
// stream leaves the constructed value. Changing one means changing the other.
const TClassInfo* TNouImage::Class() {
    static const TClassInfo* info = [] {
        TClassInfo& c = DescribeClass<TNouImage>("TNouImage", TNouCustomControl::Class(), [](TPersistent* o) -> TPersistent* {
            return new TNouImage(dynamic_cast<TComponent*>(o));
        });
        if (c.Props.empty()) {
            c.AddBoolean("AutoSize", false).Access(&TNouImage::AutoSize, &TNouImage::SetAutoSize);
            c.AddBoolean("Center", false).Access(&TNouImage::Center, &TNouImage::SetCenter);
            c.AddBoolean("Stretch", true).Access(&TNouImage::Stretch, &TNouImage::SetStretch);
            c.AddString("Camp").Access(&TNouImage::Camp, &TNouImage::SetCamp);
            c.AddString("Fichero").Access(&TNouImage::Fichero, &TNouImage::SetFichero);
            c.AddBoolean("EsMetaFile", false).Member(&TNouImage::EsMetaFile);
            c.AddBoolean("EsImatgeVariable", false).Member(&TNouImage::EsImatgeVariable);
            c.AddEnum("RotacionIMA", Names(std::begin(kRotationNames), std::end(kRotationNames)), re0)
                .Access(&TNouImage::RotacionOrd, &TNouImage::SetRotacionOrd);
        }
        return &c;
    }();
    return info;
}
