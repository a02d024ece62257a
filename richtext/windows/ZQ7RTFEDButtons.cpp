// richtext/windows/ZQ7RTFEDButtons.cpp: the document editor's buttons for
// merge fields, pictures, export, zoom, line spacing and the default footer.
#include <QBuffer>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QStylePainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QUrl>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "core/ZQ7DLG.h"
#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "expr/Avaluador.h"
#include "listing/LlibreriaInformes.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinPath.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Metafiles.h"
#include "richtext/ZQ7WPFields.h"
#include "richtext/ZQ7WPPage.h"
#include "richtext/ZQ7WPTaula.h"
#include "richtext/windows/ZQ7RTFED.h"

namespace {

// The literals in this file hold accented letters as single bytes such as \xE1, so they pass
// through AnsiToUtf8 first; handed to QString::fromUtf8 as they are, those bytes would be invalid
// UTF-8.
QString Q(const std::string& ansi) { return QString::fromUtf8(AnsiToUtf8(ansi)); }

// The real point size of a run while the view is zoomed, and an image's real width.
constexpr int RealSizeProperty = RtfRealSizeProperty;
// These two hold an image's width and height in pixels at 100 %. ApplyZoom multiplies them and not
// the current size, so one zoom does not build on another.
constexpr int RealImageWidthProperty = 0x100111;
constexpr int RealImageHeightProperty = 0x100112;

// The folder of the editor's file dialogs, kept from one window to the next
// (empty at start: the dialogs open in the working folder).
std::string LastFolder;

// Twips for each item of the box, 240 being a single line: 300 is 1.25 lines, 360 is 1.5, 420 is
// 1.75 and 480 is 2. Item 0 stands for no \sl word. The order must match the texts added in
// AddDocumentButtons and the pictures of ImageListInterlineat, since only the index ties them
// together.
const int kLineSpacings[] = {0, 300, 360, 420, 480};

// Takes exact matches only: 360 gives item 2, while a spacing the box does not offer, such as 276
// or a negative one, gives item 0 just as no spacing does.
int ItemOfLineSpacing(int Twips) {
    for (int i = 1; i < 5; ++i)
        if (kLineSpacings[i] == Twips) return i;
    return 0;
}

// "\slN" of a paragraph's RTF words (0 without one).
int LineSpacingOfWords(const std::string& Words) {
    // A digit or a minus must follow \sl directly, so \slmult1 is not mistaken for a spacing.
    static const QRegularExpression sl(QStringLiteral("\\\\sl(-?\\d+)(?![a-z])"));
    const auto m = sl.match(QString::fromStdString(Words));
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// Takes out the old \sl and \slmult words and appends the new pair at the end:
// "\pard\sl360\slmult1\qj" with 480 becomes "\pard\qj\sl480\slmult1", and with 0 it becomes
// "\pard\qj".
std::string WithLineSpacing(const std::string& Words, int Twips) {
    static const QRegularExpression old(QStringLiteral("\\\\(sl|slmult)-?\\d+ ?"));
    std::string w = QString::fromStdString(Words).remove(old).toStdString();
    while (!w.empty() && w.back() == ' ') w.pop_back();
    // Words that held nothing but a spacing are empty by now; \pard takes their place, so the
    // result is never an empty string.
    if (w.empty()) w = "\\pard";
    if (Twips > 0) w += "\\sl" + IntToStr(Twips) + "\\slmult1";
    return w;
}

// Changes only what the editor shows, as a percentage of a single line: 360 twips give 360 * 100 /
// 240 = 150. The paragraph's RTF words are stored apart, and callers that change the spacing must
// update both.
void ShowLineHeight(QTextBlockFormat& F, int Twips) {
    if (Twips > 0) F.setLineHeight(Twips * 100.0 / 240, QTextBlockFormat::ProportionalHeight);
    else F.setLineHeight(100, QTextBlockFormat::SingleHeight);
}

// The line-spacing box's pictures, one an item: three lines of text further
// apart item by item, a navy bar with its ends marked beside them.
const std::vector<QImage>& ImageListInterlineat() {
    // Drawn once, on the first call, and then shared by every paint of the box and its list.
    static const std::vector<QImage> pictures = [] {
        std::vector<QImage> list;
        const QColor navy(0, 0, 160);
        for (int item = 0; item < 5; ++item) {
            QImage img(14, 15, QImage::Format_ARGB32);
            img.fill(Qt::transparent);
            // Item 0 has a gap of 2, a height of 7 and starts at row 4; item 4 has a gap of 6 and
            // a height of 15, which fills the picture from row 0. A sixth item would need 17 rows
            // and no longer fit.
            const int gap = 2 + item;
            const int height = 3 + 2 * gap;
            const int top = (img.height() - height) / 2;
            QPainter p(&img);
            // Each line lies gap + 1 rows below the one before, so the third falls on the bar's
            // last row: for item 0, rows 4, 7 and 10.
            for (int line = 0; line < 3; ++line) p.fillRect(5, top + line * (gap + 1), 9, 1, Qt::black);
            p.fillRect(2, top, 1, height, navy);
            p.fillRect(1, top, 3, 1, navy);
            p.fillRect(1, top + height - 1, 3, 1, navy);
            list.push_back(img);
        }
        return list;
    }();
    return pictures;
}

// One item of the line-spacing box: its picture 3 pixels from the left,
// centred in height, its text 20 pixels in; the field's colours.
void PaintLineSpacingItem(QPainter& P, const QRect& R, int Item, const QString& Text, bool Enabled, bool Selected,
                          const QPalette& Palette, const QFont& Font) {
    // Selection wins over the enabled state; the two field colours come into play only for an
    // unselected item.
    const QColor back = Selected ? Palette.color(QPalette::Highlight)
                                 : ToQColor(static_cast<TColor>(Enabled ? ZQ7GLOB->FieldBackColour
                                                                        : ZQ7GLOB->FocusedFieldColour));
    P.fillRect(R, back);
    const auto& pictures = ImageListInterlineat();
    // A combo box without a current item has index -1; the background and the text are then drawn
    // without a picture.
    if (Item >= 0 && Item < int(pictures.size())) {
        const QImage& pic = pictures[size_t(Item)];
        P.drawImage(R.left() + 3, R.top() + (R.height() - pic.height()) / 2, pic);
    }
    P.setFont(Font);
    P.setPen(Selected ? Palette.color(QPalette::HighlightedText) : ToQColor(static_cast<TColor>(ZQ7GLOB->FieldFontColour)));
    // The width is held at 0 or more for a field narrower than the 20 pixels kept for the picture.
    P.drawText(QRect(R.left() + 20, R.top(), std::max(0, R.width() - 20), R.height()), Qt::AlignLeft | Qt::AlignVCenter,
               Text);
}

// Draws the rows of the drop-down list with the same routine as the closed box, so that both look
// alike.
class TLineSpacingDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* P, const QStyleOptionViewItem& O, const QModelIndex& I) const override {
        // The row number is also the picture's index, so the items must not be sorted or filtered.
        PaintLineSpacingItem(*P, O.rect, I.row(), I.data().toString(), O.state & QStyle::State_Enabled,
                             O.state & QStyle::State_Selected, O.palette, O.font);
    }
    QSize sizeHint(const QStyleOptionViewItem& O, const QModelIndex& I) const override {
        const QFontMetrics m(O.font);
        // The 20 is the text's offset in PaintLineSpacingItem and must change along with it; 4
        // more pixels are left free on the right.
        return {20 + m.horizontalAdvance(I.data().toString()) + 4, m.height() + 3};
    }
};

// The box shows the chosen item as its list draws it.
class TLineSpacingBox : public QComboBox {
public:
    explicit TLineSpacingBox(QWidget* Parent) : QComboBox(Parent) {
        setItemDelegate(new TLineSpacingDelegate(this));
        QPalette pal = palette();
        pal.setColor(QPalette::Base, Qt::white);
        setPalette(pal);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter p(this);
        QStyleOptionComboBox o;
        initStyleOption(&o);
        // The style is to draw just the frame and the arrow; text and picture come from
        // PaintLineSpacingItem below.
        o.currentText.clear();
        o.currentIcon = QIcon();
        p.drawComplexControl(QStyle::CC_ComboBox, o);
        const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &o, QStyle::SC_ComboBoxEditField, this);
        // Focus is passed as the selected state, so the box shows the highlight colours while it
        // has the keyboard.
        PaintLineSpacingItem(p, field, currentIndex(), currentText(), isEnabled(), hasFocus(), palette(), font());
    }
};

// A file's bytes; empty when it cannot be read.
std::string ReadBytes(const std::string& Path) {
    // An empty file and an unreadable one give the same result, and PictureOfFile refuses both.
    std::ifstream f(Path, std::ios::binary);
    return f ? std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()) : std::string();
}

// Written beside Path and put in place only when complete.
bool WriteWhole(const std::string& Path, const std::string& Bytes) {
    // The temporary file lies in the target's own folder, so the rename stays within one file
    // system, where it can replace the target in a single step.
    const std::string aside = Path + ".~nw";
    FILE* f = std::fopen(aside.c_str(), "wb");
    bool ok = f != nullptr;
    if (ok) {
        ok = std::fwrite(Bytes.data(), 1, Bytes.size(), f) == Bytes.size();
        // The call stands before "&& ok" so that it runs even after an earlier step failed; in the
        // same way fclose below releases the file whatever happened before.
        ok = std::fflush(f) == 0 && ok;
        // The bytes are forced to disk before the rename. Otherwise a crash could leave the final
        // name on a file whose contents never arrived.
        ok = fsync(fileno(f)) == 0 && ok;
        ok = std::fclose(f) == 0 && ok;
    }
    if (ok) ok = std::rename(aside.c_str(), Path.c_str()) == 0;
    // After a failure only the temporary file goes; whatever stood at Path before is still there.
    if (!ok) std::remove(aside.c_str());
    return ok;
}

std::string Hex(const std::string& Bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(Bytes.size() * 2 + Bytes.size() / 64 * 2);
    for (size_t i = 0; i < Bytes.size(); ++i) {
        // The break also comes before the first byte, and it must: the hex digits follow directly
        // on \pichgoal's number, and without a separator they would be read as part of it.
        if (i % 64 == 0) out += "\r\n";
        // Without the unsigned cast a byte above 0x7F could be negative, and so would the index
        // into digits.
        const auto b = static_cast<unsigned char>(Bytes[i]);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Reads four bytes with the lowest first, so 01 02 00 00 gives 0x0201 = 513. A read past the end
// gives 0, which lets callers test header fields without a length check for each.
uint32_t Le32(const std::string& B, size_t At) {
    if (At + 4 > B.size()) return 0;
    return uint32_t(uint8_t(B[At])) | uint32_t(uint8_t(B[At + 1])) << 8 | uint32_t(uint8_t(B[At + 2])) << 16 |
           uint32_t(uint8_t(B[At + 3])) << 24;
}


// A picture file as a \pict group with its size in twips and pixels, and
// what the editor shows of it. False when the file is no picture.
bool PictureOfFile(const std::string& Path, std::string& Rtf, QImage& Shown, int& WidthTwips, int& HeightTwips) {
    const std::string bytes = ReadBytes(Path);
    if (bytes.empty()) return false;
    const std::string ext = UpperCase(ExtractFileExt(Path));
    std::string blip, data;
    int pw = 0, ph = 0;
    // A metafile is known by its contents, not by its extension. Any other file goes to Qt's image
    // readers below.
    if (bytes.size() > 44 && Le32(bytes, 0) == 1 && Le32(bytes, 40) == 0x464D4520) {
        // An enhanced metafile: its frame in hundredths of a millimetre.
        const int32_t l = int32_t(Le32(bytes, 24)), t = int32_t(Le32(bytes, 28)), r = int32_t(Le32(bytes, 32)),
                      b = int32_t(Le32(bytes, 36));
        // An inch is 2540 hundredths of a millimetre and 1440 twips: a frame 5080 wide gives 2880
        // twips, and at 15 twips a pixel (96 dots per inch) 192 pixels.
        WidthTwips = int(std::lround((r - l) * 1440.0 / 2540));
        HeightTwips = int(std::lround((b - t) * 1440.0 / 2540));
        // An empty or inverted frame is refused. The size has already been written to the outputs
        // by then, so callers must go by the return value.
        if (WidthTwips <= 0 || HeightTwips <= 0) return false;
        pw = WidthTwips / 15;
        ph = HeightTwips / 15;
        // The picture shown is only a rendering; the group keeps the metafile's original bytes.
        Shown = EmfImage(bytes, pw, ph);
        blip = "\\emfblip";
        data = bytes;
    } else {
        QImage img;
        // The extension decides whether the file's own bytes are embedded as they are, which saves
        // a second lossy compression, or the decoded picture is stored again as PNG.
        const bool jpeg = ext == ".JPG" || ext == ".JPEG";
        if (!img.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), int(bytes.size()), jpeg ? "JPEG" : nullptr))
            return false;
        pw = img.width();
        ph = img.height();
        // The picture's own resolution, else 96 dots per inch.
        const double dpmX = img.dotsPerMeterX() > 0 ? img.dotsPerMeterX() : 96 / 0.0254;
        const double dpmY = img.dotsPerMeterY() > 0 ? img.dotsPerMeterY() : 96 / 0.0254;
        // Pixels over dots per metre give metres, then inches, then twips: 300 pixels at 11811
        // dots per metre (300 per inch) are one inch, 1440 twips.
        WidthTwips = int(std::lround(pw / dpmX / 0.0254 * 1440));
        HeightTwips = int(std::lround(ph / dpmY / 0.0254 * 1440));
        if (jpeg) {
            blip = "\\jpegblip";
            data = bytes;
        } else {
            // The PNG is made in memory. It stands in for formats such as BMP, so the group holds
            // \jpegblip, \pngblip or \emfblip data and nothing else.
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            if (!img.save(&buffer, "PNG")) return false;
            blip = "\\pngblip";
            data = png.toStdString();
        }
        Shown = img;
    }
    Rtf = "{\\pict" + blip + "\\picw" + IntToStr(pw) + "\\pich" + IntToStr(ph) + "\\picwgoal" +
          IntToStr(WidthTwips) + "\\pichgoal" + IntToStr(HeightTwips) + Hex(data) + "\r\n}";
    return true;
}

// The first \pict group of an RTF fragment.
const TRtfNode* FindPict(const TRtfNode& Node) {
    // Searches depth first. The pointer returned leads into the parsed tree, so it is good only
    // while the document that owns the tree lives.
    if (Node.Type != TRtfNode::Group) return nullptr;
    if (Node.Destination() == "pict") return &Node;
    // A \nonshppict group repeats a picture for readers that do not know \shppict; skipping it
    // keeps that copy from being taken for the picture itself.
    if (Node.Destination() == "nonshppict") return nullptr;
    for (const auto& c : Node.Children)
        if (const TRtfNode* p = FindPict(*c)) return p;
    return nullptr;
}

// Registers the picture in Doc under a new name and returns the format that shows it. Island is
// the picture's number in state_.Islands, counted from 1, and ties the image to the RTF kept for
// it.
QTextImageFormat ImageFormat(QTextDocument& Doc, const QImage& Image, int WidthTwips, int HeightTwips, int Island,
                             double Dpi) {
    // The counter is shared by all documents, so a new picture does not take over the resource
    // name of an earlier one.
    static int serial = 0;
    const QUrl name(QStringLiteral("zqpict:%1").arg(++serial));
    Doc.addResource(QTextDocument::ImageResource, name, QVariant(Image));
    QTextImageFormat f;
    f.setName(name.toString());
    // Twips to pixels: 2880 twips at 96 dots per inch are 192 pixels.
    f.setWidth(WidthTwips * Dpi / 1440);
    f.setHeight(HeightTwips * Dpi / 1440);
    f.setProperty(RealImageWidthProperty, f.width());
    f.setProperty(RealImageHeightProperty, f.height());
    f.setProperty(RtfIslandProperty, Island);
    return f;
}

}  // namespace

// A hook that is empty until some other code sets it; the fields button tests it before the call
// and shows a message when it is not set. The string returned is what InsertPickedField takes
// apart.
std::function<std::string(TAvaluadorBasic&, bool, const std::vector<std::string>&, QWidget*, const QPoint&)>
    MergeFieldPicker;
// Used in place of MergeFieldPicker when the source table is a counter table. While it is empty,
// such a table falls back to MergeFieldPicker.
std::function<std::string(TAvaluadorBasic&, QWidget*, const QPoint&)> DocumentFieldPicker;

QImage EmfImage(const std::string& Bytes, int Width, int Height) {
    // The limits keep a size of 0 paintable and hold the memory to 4000 * 4000 * 4 bytes, 64 MB,
    // for a metafile with a huge frame.
    QImage shown(std::clamp(Width, 1, 4000), std::clamp(Height, 1, 4000), QImage::Format_RGB32);
    // The format has no transparency, so whatever the metafile leaves unpainted must be given a
    // colour first.
    shown.fill(Qt::white);
    try {
        QPainter p(&shown);
        DrawMetafile(p, QRectF(0, 0, shown.width(), shown.height()), Bytes);
        return shown;
    } catch (const std::exception&) {
    }
    // Reached only when DrawMetafile has thrown. The fill covers any half-drawn part, and the grey
    // frame marks where the picture stands. The first painter ended with the try block, which
    // matters because a QImage can have only one active painter.
    shown.fill(QColor(0xF0, 0xF0, 0xF0));
    QPainter p(&shown);
    p.setPen(Qt::gray);
    p.drawRect(0, 0, shown.width() - 1, shown.height() - 1);
    p.drawText(shown.rect(), Qt::AlignCenter, QStringLiteral("EMF"));
    return shown;
}


// Character 2 separates FECHPROG from its text. The date is read at the time of the call, so a
// list kept for later does not follow a change of ProgramDate.
std::vector<std::string> CorrespondenceFieldVariables() {
    return {"FECHPROG\x02" + FormatDateTime("dd/mm/yy", ZQ7GLOB->ProgramDate)};
}

// Made at the first request and then kept by the window, so both pickers work on the same
// evaluator.
TAvaluadorBasic& TZQ7RTFEDF::FieldEvaluator() {
    if (!evaluator_) evaluator_ = std::make_unique<TAvaluadorBasic>(nullptr);
    return *evaluator_;
}

void TZQ7RTFEDF::HandOnLastFolder() { LastFolder = lastFolder_; }

// edit_ must exist before this runs, because its cursor signal is connected at the end; the new
// row finds its place only if the window's layout is a QBoxLayout.
void TZQ7RTFEDF::AddDocumentButtons(QHBoxLayout* Actions) {
    // Fields, pictures, zoom and spacing on a row of their own above the
    // window's actions; export and the default footer among the actions.
    auto* Row = new QHBoxLayout;
    if (auto* box = qobject_cast<QBoxLayout*>(layout())) box->addLayout(Row);
    lastFolder_ = LastFolder;
    // OK and Cancel end the window without a close event.
    connect(this, &QDialog::finished, this, [this] { HandOnLastFolder(); });
    auto button = [this](QHBoxLayout* In, const char* text, const char* name) {
        auto* b = new QPushButton(Q(text), this);
        b->setObjectName(name);
        // Otherwise Enter in the dialog could press one of these buttons, as push buttons in a
        // QDialog are auto-default.
        b->setAutoDefault(false);
        // A click must not take the focus from the text, where the commands act on the cursor and
        // the selection.
        b->setFocusPolicy(Qt::NoFocus);
        In->addWidget(b);
        return b;
    };
    connect(button(Row, "Camp&os", "BotoCAMPOS"), &QPushButton::clicked, this, [this] {
        if (edit_->isReadOnly()) return;
        // The e-mail footer offers the evaluator's fields only.
        if (sourceTable_ && IsCounterTable(*sourceTable_) && DocumentFieldPicker) {
            InsertPickedField(DocumentFieldPicker(FieldEvaluator(), this, FieldPickerPosition()));
            edit_->setFocus();
            return;
        }
        if (!MergeFieldPicker) {
            ShowMessageBox("The merge-field picker is not installed in this program.", dkWarning, dbOK, 0,
                           CaptionTextOr(1300, " Correspondencia"));
            return;
        }
        InsertPickedField(MergeFieldPicker(FieldEvaluator(), PickerMode == 1, Variables, this, FieldPickerPosition()));
        edit_->setFocus();
    });
    connect(button(Row, "Image&n", "BotoGRAFICO"), &QPushButton::clicked, this, [this] {
        if (edit_->isReadOnly()) return;
        const QString file = QFileDialog::getOpenFileName(
            this, Q(" Insertar Imagen"), QString::fromStdString(ZQ7GLOB->LastPictureFolder),
            Q("Mapa de Bits (*.bmp *.BMP);;Formato JPEG (*.jpg *.JPG *.jpeg *.JPEG);;Metafiles (*.emf *.EMF);;"
              "Todas las im\xE1genes (*.bmp *.BMP *.jpg *.JPG *.jpeg *.JPEG *.png *.PNG *.emf *.EMF)"),
            nullptr, QFileDialog::DontUseNativeDialog);
        if (file.isEmpty()) return;
        // Remembered before the file is read, so the folder is kept even when the file turns out
        // to be no picture; a cancelled dialog leaves it alone.
        ZQ7GLOB->LastPictureFolder = ExtractFilePath(file.toStdString());
        InsertPictureFile(file.toStdString());
        edit_->setFocus();
    });
    connect(button(Actions, "E&xportar", "BotoEXPORTAR"), &QPushButton::clicked, this, [this] {
        // A filter's place in this list is the format number ExportTo expects: 0 RTF, 1 HTML, 2
        // plain text.
        const QStringList filters = {Q("Documento RTF (*.rtf *.RTF)"), Q("Documento HTML (*.htm *.html *.HTM *.HTML)"),
                                     Q("Documento de Texto (*.txt *.TXT)")};
        QFileDialog dlg(this, Q(" Exportar"), QString::fromStdString(LastFolder));
        dlg.setOption(QFileDialog::DontUseNativeDialog);
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setNameFilters(filters);
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return;
        const std::string file = dlg.selectedFiles().first().toStdString();
        LastFolder = ExtractFilePath(file);
        // indexOf gives -1 for a filter it does not find; max turns that into 0, RTF.
        ExportTo(file, std::max<int>(0, int(filters.indexOf(dlg.selectedNameFilter()))));
        edit_->setFocus();
    });
    connect(button(Actions, "Pie por &defecto", "BotoDefectoPIE"), &QPushButton::clicked, this,
            [this] { LoadDefaultFooter(); });
    Row->addSpacing(16);
    // This button and the zoom-in one are kept as members so that UpdateZoomButtons can disable
    // them at the ends of the range.
    zoomOut_ = button(Row, "Ale&jar", "BotoZOOMOUT");
    connect(zoomOut_, &QPushButton::clicked, this, [this] { Zoom(ZoomOutCmd); });
    zoomIn_ = button(Row, "Acer&car", "BotoZOOMIN");
    connect(zoomIn_, &QPushButton::clicked, this, [this] { Zoom(ZoomInCmd); });
    connect(button(Row, "P\xE1gina ent&era", "BotoSENCER"), &QPushButton::clicked, this, [this] { Zoom(FitHeightCmd); });
    connect(button(Row, "Anc&ho", "BotoLINIA"), &QPushButton::clicked, this, [this] { Zoom(FitWidthCmd); });
    connect(button(Row, "Real", "BotoREAL"), &QPushButton::clicked, this, [this] { Zoom(FitWidthCmd); });
    Row->addSpacing(16);
    auto* label = new QLabel(Q("Interline&ado"), this);
    Row->addWidget(label);
    lineSpacing_ = new TLineSpacingBox(this);
    lineSpacing_->setObjectName("Interlineat");
    lineSpacing_->addItems({"1", "1,25", "1,5", "1,75", "2"});
    lineSpacing_->setFixedWidth(76);
    lineSpacing_->setToolTip(Q(CaptionTextOr(4389, "Interlineado")));
    label->setBuddy(lineSpacing_);
    Row->addWidget(lineSpacing_);
    Row->addStretch();
    // The activated signal comes only from the user's choice. When ShowCursorLineSpacing sets the
    // index, the paragraph is therefore not formatted again.
    connect(lineSpacing_, &QComboBox::activated, this, [this](int item) {
        SetLineSpacing(item);
        edit_->setFocus();
    });
    connect(edit_, &QTextEdit::cursorPositionChanged, this, [this] { ShowCursorLineSpacing(); });
}

// In screen coordinates, as frameGeometry is for a window: 100 pixels in from the right edge and
// 68 below the top. A frame at (200, 100) and 800 wide gives (900, 168).
QPoint TZQ7RTFEDF::FieldPickerPosition() const {
    const QRect frame = frameGeometry();
    return {frame.x() + frame.width() - 100, frame.y() + 68};
}

// Stores the field's RTF as an island and puts its visible text at the cursor, marked with the
// island's number. False when the picked text yields no field, and then nothing has changed.
bool TZQ7RTFEDF::InsertPickedField(const std::string& Text) {
    const TPickedMergeField field = MergeFieldOfPickedText(Text, ZQ7GLOB->ProgramName == "VASTILON");
    if (field.Empty()) return false;
    state_.Islands.push_back({MergeFieldRtf(field.Name, field.Shown), true, false, true});
    QTextCharFormat f = edit_->currentCharFormat();
    // Numbers start at 1, so the size after push_back is the new island's number; 0 is what a run
    // without the property reads as.
    f.setProperty(RtfIslandProperty, int(state_.Islands.size()));
    f.setBackground(QColor(255, 255, 225));
    QTextCursor c = edit_->textCursor();
    // The selected text stays: the field goes in at the cursor's end of the selection and does not
    // replace it.
    c.clearSelection();
    loading_ = true;
    c.beginEditBlock();
    // An empty paragraph has length 1, its separator. In the middle of "abcd" the text is split,
    // the field stands alone between "ab" and "cd", and the cursor ends before "cd"; at a
    // paragraph's start no break is needed in front.
    if (field.Block) {
        // A block stands on a paragraph of its own; the cursor goes after it.
        if (c.block().length() > 1 && !c.atBlockStart()) c.insertBlock();
        c.insertText(Q(field.Shown), f);
        c.insertBlock();
    } else {
        c.insertText(Q(field.Shown), f);
    }
    // Text typed after the field must not carry its island number or its cream background, or it
    // would count as part of the field.
    QTextCharFormat plain = f;
    plain.clearProperty(RtfIslandProperty);
    plain.clearBackground();
    c.setCharFormat(plain);
    c.endEditBlock();
    loading_ = false;
    edit_->setTextCursor(c);
    // Set after setTextCursor because the current format belongs to the cursor the editor holds at
    // that moment.
    edit_->setCurrentCharFormat(plain);
    edit_->document()->setModified(true);
    return true;
}

bool TZQ7RTFEDF::InsertPictureFile(const std::string& FileName) {
    std::string rtf;
    QImage shown;
    int w = 0, h = 0;
    // A file that is no picture inserts nothing.
    if (!PictureOfFile(FileName, rtf, shown, w, h)) return false;
    // Stored before ImageFormat is called, since the list's new size is the island number the
    // image gets: with two islands present, the picture becomes number 3.
    state_.Islands.push_back({rtf, true, false, false});
    const double dpi = edit_->logicalDpiX() > 0 ? edit_->logicalDpiX() : 96;
    QTextImageFormat f = ImageFormat(*edit_->document(), shown, w, h, int(state_.Islands.size()), dpi);
    QTextCursor c = edit_->textCursor();
    // As with fields, the picture is put in at the cursor and selected text is kept.
    c.clearSelection();
    loading_ = true;
    c.insertImage(f);
    loading_ = false;
    edit_->setTextCursor(c);
    edit_->document()->setModified(true);
    return true;
}

// Run after RtfToTextDocument: it turns the RTF words and islands kept in the document's
// properties into visible spacing, indents, pictures and field colours. state_ must already belong
// to this document.
void TZQ7RTFEDF::ShowLoadedDocument() {
    QTextDocument* doc = edit_->document();
    // The formatting below marks the document as modified although the user changed nothing, so
    // the flag is saved here and put back at the end.
    const bool modified = doc->isModified();
    // The earlier value is restored, not simply false, so a caller that is itself loading does not
    // lose the flag halfway.
    const bool was = loading_;
    loading_ = true;
    const double dpi = edit_->logicalDpiX() > 0 ? edit_->logicalDpiX() : 96;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        // The paragraphs' line spacing as it prints.
        const std::string paraWords = b.blockFormat().property(RtfParaRawProperty).toByteArray().toStdString();
        const int sl = LineSpacingOfWords(paraWords);
        // A negative \sl, an exact line height in RTF, and a missing one leave the paragraph's
        // height as it is.
        if (sl > 0) {
            QTextCursor c(b);
            QTextBlockFormat bf = b.blockFormat();
            ShowLineHeight(bf, sl);
            c.setBlockFormat(bf);
        }
        // The paragraph's own indents, outside lists (which show their own).
        static const QRegularExpression li(QStringLiteral("\\\\li(-?\\d+)(?![a-z])"));
        static const QRegularExpression fi(QStringLiteral("\\\\fi(-?\\d+)(?![a-z])"));
        const auto liMatch = li.match(QString::fromStdString(paraWords));
        const auto fiMatch = fi.match(QString::fromStdString(paraWords));
        if (!b.textList() && (liMatch.hasMatch() || fiMatch.hasMatch())) {
            QTextCursor c(b);
            QTextBlockFormat bf = b.blockFormat();
            // A negative left indent is shown as 0, while the first line may be negative:
            // \li720\fi-360 gives a hanging first line.
            if (liMatch.hasMatch()) bf.setLeftMargin(std::max(0, liMatch.captured(1).toInt()) * TwipPixels());
            if (fiMatch.hasMatch()) bf.setTextIndent(fiMatch.captured(1).toInt() * TwipPixels());
            c.setBlockFormat(bf);
        }
        // The document's pictures shown where they stand; the fields' contents
        // on the editor's cream.
        std::vector<std::pair<int, QTextImageFormat>> pictures;
        // Positions are gathered first and formatted after the loop, because a change of character
        // format can split or join the fragments the iterator is walking through.
        std::vector<std::pair<int, int>> fields;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment fr = it.fragment();
            if (fr.charFormat().property(RtfFieldProperty).toBool()) fields.push_back({fr.position(), fr.length()});
            const int id = fr.charFormat().property(RtfIslandProperty).toInt();
            // Passes over runs without an island, numbers beyond the list, and images already in
            // place, so pictures are not replaced when this runs again.
            if (id <= 0 || size_t(id) > state_.Islands.size() || fr.charFormat().isImageFormat()) continue;
            const std::string& raw = state_.Islands[size_t(id - 1)].Raw;
            // A plain text search spares parsing the islands that hold no picture.
            if (raw.find("\\pict") == std::string::npos) continue;
            TRtfDocument d;
            // The island is only a fragment; the \rtf1 group round it makes it a document the
            // parser can take.
            if (!d.Parse("{\\rtf1 " + raw + "}") || d.Root().Children.empty()) continue;
            const TRtfNode* pict = FindPict(*d.Root().Children[0]);
            if (!pict) continue;
            const TWPPicture p = RtfPicture(*pict);
            QImage img;
            if (p.Width <= 0 || p.Height <= 0) continue;
            // Enhanced metafiles are drawn at the size they are shown in. The format may be
            // missing, in which case \emfblip in the raw text decides, and the bytes themselves
            // must agree too.
            if ((p.Format == "emf" || (p.Format.empty() && raw.find("\\emfblip") != std::string::npos)) &&
                MetafileKind(p.Bytes) == mkEnhanced)
                img = EmfImage(p.Bytes, int(std::lround(p.Width * dpi / 1440)), int(std::lround(p.Height * dpi / 1440)));
            else if (p.Format.empty() ||
                     !img.loadFromData(reinterpret_cast<const uchar*>(p.Bytes.data()), int(p.Bytes.size()),
                                       p.Format == "png" ? "PNG" : "JPEG"))
                continue;
            pictures.push_back({fr.position(), ImageFormat(*doc, img, p.Width, p.Height, id, dpi)});
        }
        QTextCharFormat cream;
        cream.setBackground(QColor(255, 255, 225));
        for (const auto& [at, length] : fields) {
            QTextCursor c(doc);
            c.setPosition(at);
            c.setPosition(at + length, QTextCursor::KeepAnchor);
            // Merged, so that the run keeps its font, its island number and its field mark.
            c.mergeCharFormat(cream);
        }
        for (const auto& [at, f] : pictures) {
            QTextCursor c(doc);
            c.setPosition(at);
            // An image takes up one character in a QTextDocument, so the range is one long,
            // whatever the fragment's length.
            c.setPosition(at + 1, QTextCursor::KeepAnchor);
            // Replaces the whole format instead of merging; the island number survives because
            // ImageFormat has put it in f.
            c.setCharFormat(f);
        }
    }
    loading_ = was;
    doc->setModified(modified);
    ShowParagraphIndents();
    ShowCursorLineSpacing();
}

bool TZQ7RTFEDF::ExportTo(const std::string& FileName, int Filter) {
    std::string file = FileName;
    // A known extension wins over the chosen filter: "carta.txt" is written as text even under the
    // RTF filter. Any other name gets the filter's extension added, so "notes.v2" with filter 0
    // becomes "notes.v2.rtf".
    const std::string ext = UpperCase(ExtractFileExt(file));
    int format = Filter;
    if (ext == ".RTF") format = 0;
    else if (ext == ".HTM" || ext == ".HTML") format = 1;
    else if (ext == ".TXT") format = 2;
    else file += format == 1 ? ".htm" : format == 2 ? ".txt" : ".rtf";
    std::string bytes;
    if (format == 0) {
        bytes = DocumentText();
    } else {
        // What the document holds at its real size, whatever the zoom.
        std::unique_ptr<QTextDocument> copy(edit_->document()->clone());
        copy->setDefaultFont(edit_->document()->defaultFont());
        // The font sizes are put back on the clone, so the editor's view does not flicker or move.
        if (zoomed_) {
            QFont base = copy->defaultFont();
            base.setPointSizeF(baseFontSize_);
            copy->setDefaultFont(base);
            for (QTextBlock b = copy->begin(); b.isValid(); b = b.next())
                for (auto it = b.begin(); !it.atEnd(); ++it) {
                    const QTextFragment fr = it.fragment();
                    const double real = fr.charFormat().property(RealSizeProperty).toDouble();
                    // Without a stored size the run follows the default font, which has just been
                    // reset.
                    if (real <= 0) continue;
                    QTextCursor c(copy.get());
                    c.setPosition(fr.position());
                    c.setPosition(fr.position() + fr.length(), QTextCursor::KeepAnchor);
                    QTextCharFormat m;
                    m.setFontPointSize(real);
                    c.mergeCharFormat(m);
                }
        }
        if (format == 1) {
            // The pictures go inside the page: the editor's names mean nothing to a browser.
            QString html = copy->toHtml();
            // The pictures are fetched from the editor's own document, where ImageFormat
            // registered them; the clone's HTML refers to them by the same names.
            for (QTextBlock b = edit_->document()->begin(); b.isValid(); b = b.next())
                for (auto it = b.begin(); !it.atEnd(); ++it) {
                    const QTextCharFormat cf = it.fragment().charFormat();
                    if (!cf.isImageFormat()) continue;
                    const QString name = cf.toImageFormat().name();
                    const QImage img =
                        edit_->document()->resource(QTextDocument::ImageResource, QUrl(name)).value<QImage>();
                    QByteArray png;
                    QBuffer buffer(&png);
                    buffer.open(QIODevice::WriteOnly);
                    // A picture that cannot be fetched or encoded keeps its original src and does
                    // not stop the export.
                    if (img.isNull() || !img.save(&buffer, "PNG")) continue;
                    html.replace("src=\"" + name + "\"", "src=\"data:image/png;base64," + QString::fromLatin1(png.toBase64()) + "\"");
                }
            bytes = html.toStdString();
        } else {
            QString text = copy->toPlainText();
            // In plain text a picture is just this placeholder character, which means nothing in a
            // text file.
            text.remove(QChar::ObjectReplacementCharacter);
            text.replace(QChar::LineSeparator, QChar('\n'));
            text.replace(QChar::Nbsp, QChar(' '));
            // Every line ends in CR LF, the last one too: "a\nb" becomes "a\r\nb\r\n", and an
            // empty document gives a single line break.
            for (const QString& line : text.split(QChar('\n'))) bytes += Utf8ToAnsi(line.toStdString()) + "\r\n";
        }
    }
    // A path starting with "/" is used as it stands; any other goes through MapPath first.
    const std::string native = !file.empty() && file[0] == '/' ? file : MapPath(file);
    if (!WriteWhole(native, bytes)) {
        ShowMessageBox(CaptionTextOr(1444, "No se ha podido exportar el documento a " + file + "."), dkWarning, dbOK, 0,
                       CaptionTextOr(1300, " Correspondencia"));
        return false;
    }
    return true;
}

void TZQ7RTFEDF::Zoom(TZoomCommand Command) {
    switch (Command) {
    case ZoomOutCmd: zoom_ = ZoomOut(zoom_); break;
    case ZoomInCmd: zoom_ = ZoomIn(zoom_); break;
    // The percentage is carried along, but ApplyZoom works out the factor from the window in this
    // mode and in PageWidth.
    case FitHeightCmd: zoom_ = {TPreviewZoomMode::WholePage, zoom_.Percent}; break;
    case FitWidthCmd: zoom_ = {TPreviewZoomMode::PageWidth, zoom_.Percent}; break;
    }
    ApplyZoom();
    UpdateZoomButtons();
}

// Before the first zoom there is nothing to refit, and in Percent mode the window's size does not
// enter the factor.
void TZQ7RTFEDF::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    // The page's width or whole page follows the window.
    if (zoomed_ && zoom_.Mode != TPreviewZoomMode::Percent) ApplyZoom();
}

// Both pointers are tested because this may run before AddDocumentButtons has made the buttons.
void TZQ7RTFEDF::UpdateZoomButtons() {
    if (zoomOut_) zoomOut_->setEnabled(CanZoomOut(zoom_));
    if (zoomIn_) zoomIn_->setEnabled(CanZoomIn(zoom_));
}

// Scales the view from stored real sizes: the default font, each run, the images and the wrap
// width. It can be repeated with any factor, and the modified flag ends as it was found.
void TZQ7RTFEDF::ApplyZoom() {
    QTextDocument* doc = edit_->document();
    const TWPPageLayout page = [this] {
        TRtfDocument d;
        // The prolog is an RTF group left open, so a brace is added to close it before parsing.
        d.Parse(state_.Prolog + "}");
        return DocumentPageLayout(d);
    }();
    const double dpi = edit_->logicalDpiX() > 0 ? edit_->logicalDpiX() : 96;
    // At least one inch, so margins wider than the paper cannot make the divisor below zero or
    // negative. A4 with margins of 397 leaves 11906 - 794 = 11112 twips, 740.8 pixels at 96 dots
    // per inch.
    const double textWidth = std::max(1440, page.PaperWidth - page.Left - page.Right) * dpi / 1440;
    const double paperHeight = std::max(1440, page.PaperHeight) * dpi / 1440;
    double factor = zoom_.Percent / 100.0;
    // With a viewport 800 wide and a document margin of 4, (800 - 8) / 740.8 is about 1.07.
    if (zoom_.Mode == TPreviewZoomMode::PageWidth)
        factor = (edit_->viewport()->width() - 2 * doc->documentMargin()) / textWidth;
    else if (zoom_.Mode == TPreviewZoomMode::WholePage)
        factor = edit_->viewport()->height() / paperHeight;
    // Also catches the zero or negative factor that a tiny viewport would give.
    factor = std::clamp(factor, 0.1, 8.0);
    zoomFactor_ = factor;
    if (!zoomed_) {
        // Read only at the first zoom, since afterwards the default font is already scaled. A font
        // set in pixels has a point size of -1, and 10 is used instead.
        baseFontSize_ = doc->defaultFont().pointSizeF() > 0 ? doc->defaultFont().pointSizeF() : 10;
        zoomed_ = true;
    }
    const bool modified = doc->isModified();
    const bool was = loading_;
    loading_ = true;
    QFont base = doc->defaultFont();
    base.setPointSizeF(baseFontSize_ * factor);
    doc->setDefaultFont(base);
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment fr = it.fragment();
            const QTextCharFormat cf = fr.charFormat();
            QTextCursor c(doc);
            c.setPosition(fr.position());
            c.setPosition(fr.position() + fr.length(), QTextCursor::KeepAnchor);
            if (cf.isImageFormat()) {
                QTextImageFormat f = cf.toImageFormat();
                f.setWidth(cf.property(RealImageWidthProperty).toDouble() * factor);
                f.setHeight(cf.property(RealImageHeightProperty).toDouble() * factor);
                c.setCharFormat(f);
                continue;
            }
            // The first zoom takes the run's own size and stores it as the real one; later zooms
            // start from that. A 12 point run shows 18 at 150 %, then 24 at 200 %, not 36.
            double real = cf.property(RealSizeProperty).toDouble();
            if (real <= 0) real = cf.hasProperty(QTextFormat::FontPointSize) ? cf.fontPointSize() : 0;
            // Runs without a size of their own follow the default font scaled above.
            if (real <= 0) continue;
            QTextCharFormat m;
            m.setFontPointSize(real * factor);
            m.setProperty(RealSizeProperty, real);
            c.mergeCharFormat(m);
        }
    loading_ = was;
    doc->setModified(modified);
    // Lines break where the page's text width ends.
    edit_->setLineWrapMode(QTextEdit::FixedPixelWidth);
    // For the 740.8 pixels of the A4 example, 150 % gives 1111.
    edit_->setLineWrapColumnOrWidth(int(textWidth * factor));
    // The margins, the indents and the rulers follow the zoomed text.
    ShowParagraphIndents();
    ShowLetterhead();
}

// Changes each paragraph the selection touches, as a whole, or the cursor's paragraph when nothing
// is selected.
void TZQ7RTFEDF::SetLineSpacing(int Item) {
    if (Item < 0 || Item > 4 || edit_->isReadOnly()) return;
    const int twips = kLineSpacings[Item];
    QTextCursor c = edit_->textCursor();
    QTextDocument* doc = edit_->document();
    QTextBlock b = doc->findBlock(c.selectionStart());
    const QTextBlock last = doc->findBlock(c.selectionEnd());
    loading_ = true;
    // The edit block makes the change to all the paragraphs a single undo step.
    c.beginEditBlock();
    for (;; b = b.next()) {
        QTextCursor bc(b);
        QTextBlockFormat bf = b.blockFormat();
        const std::string words = bf.property(RtfParaRawProperty).toByteArray().toStdString();
        // The words and the displayed height are changed together; ShowCursorLineSpacing reads the
        // words, so the box would show the old spacing if only the height changed.
        bf.setProperty(RtfParaRawProperty, QByteArray::fromStdString(WithLineSpacing(words, twips)));
        ShowLineHeight(bf, twips);
        bc.setBlockFormat(bf);
        // Tested at the end of the pass, so the last paragraph is changed too and a selection
        // inside one paragraph gets exactly one pass.
        if (b == last || !b.isValid()) break;
    }
    c.endEditBlock();
    loading_ = false;
    doc->setModified(true);
    ShowCursorLineSpacing();
}

int TZQ7RTFEDF::LineSpacingShown() const { return lineSpacing_ ? lineSpacing_->currentIndex() : 0; }

void TZQ7RTFEDF::ShowCursorLineSpacing() {
    if (!lineSpacing_) return;
    const std::string words =
        edit_->textCursor().blockFormat().property(RtfParaRawProperty).toByteArray().toStdString();
    // Keeps the box from sending currentIndexChanged while it merely follows the cursor.
    const QSignalBlocker quiet(lineSpacing_);
    lineSpacing_->setCurrentIndex(ItemOfLineSpacing(LineSpacingOfWords(words)));
}

void TZQ7RTFEDF::LoadDefaultFooter() {
    if (edit_->isReadOnly()) return;
    std::string rtf;
    // Any failure leaves rtf empty, which leads to the built-in blank document below, so the
    // button still gives a usable page.
    try {
        OpenProgramListingLibrary();
        rtf = DefaultFooterRtf();
    } catch (const std::exception&) {
        // No program listing library: the empty document below.
    }
    TRtfDocument doc;
    if (rtf.empty() || !doc.Parse(rtf)) {
        // An A4 page without text: margins of 397 twips (7 mm) at the sides, 567 (10 mm) at the
        // top and 850 (15 mm) at the bottom.
        doc.Parse("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\paperw11906\\paperh16838\\margl397\\margr397"
                  "\\margt567\\margb850\r\n}");
    }
    loading_ = true;
    RtfToTextDocument(doc, *edit_->document(), state_);
    loading_ = false;
    ShowLoadedDocument();
    // The document has just been filled at its real sizes, so a zoom already in use must be
    // applied again.
    if (zoomed_) ApplyZoom();
    // ShowLoadedDocument and ApplyZoom only put back the flag they found, so the replaced contents
    // are marked as a change here.
    edit_->document()->setModified(true);
    ShowLetterhead();
    edit_->moveCursor(QTextCursor::Start);
    edit_->setFocus();
}
