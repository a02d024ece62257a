/*
 * Draws a chart record with Qt Charts and carries the result to paper, a file, the mail or the
 * preview. OutputChartDocument is the way in for each mode: BuildChartPage first turns the panel
 * into a page, held both as RTF text and as a QTextDocument with one picture, and the mode then
 * picks who consumes it. Painting goes through PaintChart, which builds a fresh chart from the
 * record each time, so outputs follow the record and not the chart on the screen. Printing and
 * preview need SelectUserPrinter to succeed first. Failures while writing or printing end as a
 * message box and a modal result, while misuse, such as a request without a chart, raises an
 * exception.
 */
#include "richtext/windows/ZQ7GRAFRTFF.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QHorizontalBarSeries>
#include <QImage>
#include <QLineSeries>
#include <QMimeData>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPieSeries>
#include <QProcess>
#include <QScreen>
#include <QStyle>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QValueAxis>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "core/ZQ7DLG.h"
#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "listing/CINFORME.h"
#include "listing/ListingJobs.h"
#include "listing/PrintEntry.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinPath.h"
#include "platform/ui/EmfRecorder.h"
#include "platform/ui/Printers.h"
#include "printing/ZQ7PRNDL.h"
#include "richtext/windows/ZQ7RTFPW.h"
#include "richtext/windows/ZQ7WPOUT.h"

// Starts empty, so it must be tested before it is called; SendChart does so and reports that mail
// is not available.
std::function<bool(const std::string& PdfFile, const std::string& Title)> ChartComposeMessageTo;

namespace {

QString Q(const std::string& ansi) { return QString::fromUtf8(AnsiToUtf8(ansi)); }
// A path that starts with a slash is already a system path and passes unchanged; others, the empty
// one included, go through MapPath.
std::string Native(const std::string& Path) { return !Path.empty() && Path[0] == '/' ? Path : MapPath(Path); }

// Red sits in the lowest byte and blue in the third: 0xFF8000 gives red 0, green 128, blue 255.
// QColor takes red first, hence the order of the shifts.
QColor Colour(int Bgr) { return QColor(Bgr & 0xFF, (Bgr >> 8) & 0xFF, (Bgr >> 16) & 0xFF); }

// The chart's own colours for series without one.
const QColor kSeriesColours[] = {QColor(0x1F, 0x4E, 0x9C), QColor(0xD9, 0x5F, 0x0E), QColor(0x3A, 0x92, 0x3A),
                                 QColor(0xB8, 0x2E, 0x2E), QColor(0x7B, 0x4F, 0xA3), QColor(0x8C, 0x6D, 0x31)};
// A negative colour in the record means none was chosen. The palette then repeats by index: with
// six colours, series 6 gets the colour of series 0. An index beyond the record's series also
// falls to the palette, which the pie relies on.
QColor SeriesColour(const TChartRecord& R, size_t i) {
    if (i < R.Series.size() && R.Series[i].Colour >= 0) return Colour(R.Series[i].Colour);
    return kSeriesColours[i % (sizeof kSeriesColours / sizeof kSeriesColours[0])];
}

// The search starts from 0, so negative values don't count. Without a positive value the answer is
// 1, which keeps the axis built from it from having an empty range.
double MaxValue(const TChartRecord& R) {
    double m = 0;
    for (const auto& s : R.Series)
        for (double v : s.Values) m = std::max(m, v);
    return m > 0 ? m : 1;
}

// A screen's pixels per twip across: the text width in screen pixels.
int ScreenTextWidth(const TWPPageLayout& Page) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int screenWidth = screen ? screen->geometry().width() : 1024;
    const int bar = QApplication::style() ? QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 16;
    // Scales the text width as if the paper filled the screen less a scroll bar. With 9000 twips
    // of text on 12000 of paper, a 1024 pixel screen and a bar of 16, that is 9000 * 1008 / 12000
    // = 756 pixels. PaperWidth must not be zero; the floor of 16 keeps a usable width for the
    // divisions in BuildChartPage.
    return std::max(16, ChartTextWidth(Page) * (screenWidth - bar) / Page.PaperWidth);
}

// Looks at the first two letters of LANG, so "ca_ES.UTF-8" counts; an unset variable gives false.
// ExportChart picks the wording of its file filter with it.
bool Catalan() {
    const char* lang = std::getenv("LANG");
    return lang && std::string(lang).rfind("ca", 0) == 0;
}

std::string PrintTitle(const std::string& Title) {
    const std::string program = ZQ7GLOB->ProgramName.empty() ? "VELMORA" : ZQ7GLOB->ProgramName;
    return ChartPrintTitle(program, Title);
}

// The console gets UTF-8, while the message box gets the text in the program's own ANSI encoding,
// as the callers write it.
void Say(const std::string& Text, const std::string& Caption) {
    std::fprintf(stderr, "%s\n", AnsiToUtf8(Text).c_str());
    ShowMessageBox(Text, dkWarning, dbOK, 0, Caption);
}

// The printer of the user's configuration, given that configuration.
bool SelectUserPrinter(std::string& Why) {
    // Works on the shared printer object, so the choice made here is the one PrintChart later
    // prints with. Why is filled just when the result is false.
    TSystemPrinter& printer = Printer();
    const TZQ1ConfiguracioImpressora& config = ZQ7GLOB->PrinterConfiguration;
    // A configuration never taken from a printer leaves the current one as it is.
    if (Trim(config.DeviceName).empty()) {
        if (printer.Printers().empty()) {
            Why = "No hay ninguna impresora instalada.";
            return false;
        }
        // A printer that is already current is kept. With none current, one is looked up by an
        // empty name, and failing that the output stops here.
        if (printer.PrinterIndex() < 0) {
            const int current = FindPrinterIndex(printer, "");
            if (current < 0) {
                Why = "No hay ninguna impresora seleccionada.";
                return false;
            }
            printer.SetPrinterIndex(current);
        }
        return true;
    }
    const int index = FindPrinterIndex(printer, config.DeviceName);
    if (index < 0) {
        Why = "No hay ninguna impresora instalada.";
        return false;
    }
    // The printer is made current before the configuration is applied, because ApplyPrinterConfig
    // acts on the printer object as it then stands.
    printer.SetPrinterIndex(index);
    if (!ApplyPrinterConfig(config, printer)) {
        Why = "La impresora " + printer.Name() + " no acepta la configuraci\xF3n del usuario.";
        return false;
    }
    return true;
}

// The values' axis of bar and line charts: whole steps from 0 above the
// largest value. Qt writes its labels itself (its own formatter, not the C
// library's), and whole numbers carry no decimal separator.
QValueAxis* ValuesAxis(const TChartRecord& R) {
    auto* axis = new QValueAxis;
    // The extra tenth leaves room above the tallest bar or point: a maximum of 200 asks for 0 to
    // 220. applyNiceNumbers rounds the range already set, so it has to come after this line.
    axis->setRange(0, MaxValue(R) * 1.1);
    axis->setLabelFormat("%.0f");
    axis->applyNiceNumbers();
    return axis;
}

}  // namespace

// The chart is returned without a parent. Whoever calls must give it to an owner: PaintChart adds
// it to a scene, and TChartPanel hands it to its view.
QChart* MakeChart(const TChartRecord& R) {
    auto* chart = new QChart;
    // PaintChart renders right after building, so an animated chart would be caught in the middle
    // of its movement.
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setTheme(QChart::ChartThemeLight);
    chart->setBackgroundBrush(Qt::white);
    chart->setBackgroundRoundness(0);
    chart->setTitle(Q(R.Title));
    QFont title = chart->titleFont();
    title.setPointSizeF(13);
    title.setBold(true);
    chart->setTitleFont(title);
    QStringList categories;
    for (const auto& c : R.Categories) categories << Q(c);
    switch (R.Kind) {
        case TChartKind::Pie: {
            auto* pie = new QPieSeries;
            // Stands in for a record without series, so the loop below makes no slices. It is
            // declared here because the reference that follows must not outlive it.
            const TChartSeries empty;
            const TChartSeries& s = R.Series.empty() ? empty : R.Series.front();
            // A pie shows the first series alone and stops at the shorter list: five values with
            // three categories give three slices.
            for (size_t i = 0; i < s.Values.size() && i < R.Categories.size(); ++i) {
                QPieSlice* slice = pie->append(Q(R.Categories[i]), s.Values[i]);
                // The empty record makes SeriesColour use the palette by slice number. A series
                // has one colour of its own, which would paint all the slices alike.
                slice->setColor(SeriesColour(TChartRecord{}, i));
                slice->setLabelVisible(true);
            }
            chart->addSeries(pie);
            break;
        }
        case TChartKind::Lines: {
            auto* x = new QBarCategoryAxis;
            x->append(categories);
            QValueAxis* y = ValuesAxis(R);
            // The category axis supplies the labels and is not attached to the lines. Their points
            // have numeric positions and follow the hidden axis made below.
            chart->addAxis(x, Qt::AlignBottom);
            chart->addAxis(y, Qt::AlignLeft);
            for (size_t i = 0; i < R.Series.size(); ++i) {
                auto* line = new QLineSeries;
                line->setName(Q(R.Series[i].Name));
                for (size_t j = 0; j < R.Series[i].Values.size(); ++j) line->append(double(j), R.Series[i].Values[j]);
                QPen pen(SeriesColour(R, i));
                pen.setWidthF(2.5);
                line->setPen(pen);
                // Qt attaches an axis to a series once both belong to the chart, so the series is
                // added before the attachAxis calls.
                chart->addSeries(line);
                // Points at the categories' middles.
                line->attachAxis(y);
                // Point j has x = j, and the range runs half a unit beyond both ends. With four
                // categories it is -0.5 to 3.5, four bands of width 1 with points 0 to 3 at their
                // centres, under the labels of the category axis. With no categories the upper end
                // stays at 0.5, so the range is still valid.
                auto* hidden = new QValueAxis;
                hidden->setRange(-0.5, std::max<double>(0.5, double(categories.size()) - 0.5));
                hidden->setVisible(false);
                chart->addAxis(hidden, Qt::AlignBottom);
                line->attachAxis(hidden);
            }
            break;
        }
        default: {
            // Both kinds of bars share this branch. Lying bars change the series class and swap
            // the sides of the two axes; the data is filled in the same way.
            const bool across = R.Kind == TChartKind::HorizontalBars;
            QAbstractBarSeries* bars = across ? static_cast<QAbstractBarSeries*>(new QHorizontalBarSeries)
                                              : static_cast<QAbstractBarSeries*>(new QBarSeries);
            for (size_t i = 0; i < R.Series.size(); ++i) {
                auto* set = new QBarSet(Q(R.Series[i].Name));
                for (double v : R.Series[i].Values) *set << v;
                set->setColor(SeriesColour(R, i));
                set->setBorderColor(SeriesColour(R, i).darker(130));
                bars->append(set);
            }
            chart->addSeries(bars);
            auto* c = new QBarCategoryAxis;
            c->append(categories);
            QValueAxis* v = ValuesAxis(R);
            chart->addAxis(c, across ? Qt::AlignLeft : Qt::AlignBottom);
            chart->addAxis(v, across ? Qt::AlignBottom : Qt::AlignLeft);
            bars->attachAxis(c);
            bars->attachAxis(v);
            break;
        }
    }
    // A lone series without a name would give a legend with an empty entry, so it is hidden. A pie
    // keeps its legend because its entries are the categories.
    chart->legend()->setVisible(R.Kind == TChartKind::Pie || R.Series.size() > 1 ||
                                (R.Series.size() == 1 && !R.Series[0].Name.empty()));
    chart->legend()->setAlignment(Qt::AlignBottom);
    return chart;
}

// The scene is local and owns the chart, so both are gone on return. Size decides the layout of
// texts and lines, Target how large the result comes out.
void PaintChart(const TChartRecord& Record, QPainter& Painter, const QRectF& Target, const QSizeF& Size) {
    QGraphicsScene scene;
    QChart* chart = MakeChart(Record);
    scene.addItem(chart);
    chart->setGeometry(QRectF(QPointF(0, 0), Size));
    // A chart that was never shown has not been laid out. The layout is activated once for the
    // geometry just set, and again after the pending events, which may have changed it. Without
    // this the series could be drawn in the wrong place or not at all.
    if (chart->layout()) chart->layout()->activate();
    // The series lay themselves out on the scene's next turn.
    QCoreApplication::sendPostedEvents();
    // The call before this one delivers the posted events of the whole application, not just those
    // of this chart. Code that paints a chart must therefore be ready for other objects to react
    // meanwhile.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (chart->layout()) chart->layout()->activate();
    scene.setSceneRect(QRectF(QPointF(0, 0), Size));
    Painter.save();
    Painter.setRenderHint(QPainter::Antialiasing);
    Painter.setRenderHint(QPainter::TextAntialiasing);
    // The scene is scaled to fit Target with its proportions kept, so a Target of another shape
    // leaves a strip unpainted. The callers here pass matching shapes.
    scene.render(&Painter, Target, QRectF(QPointF(0, 0), Size));
    Painter.restore();
}

// The panel keeps a reference to the record, which must outlive it. The chart on view is built
// once here; later changes to the record reach the outputs but not this chart.
TChartPanel::TChartPanel(TChartRecord& Record, QWidget* parent) : QChartView(parent), record_(Record) {
    setObjectName("ChartPanel");
    setChart(MakeChart(Record));
    setRenderHint(QPainter::Antialiasing);
    resize(640, 400);
}

// The layout stays that of the panel and just the pixels grow: a 640 by 400 panel at scale 3 gives
// 1920 by 1200 with the same arrangement. A new QImage holds undefined pixels, hence the white
// fill before painting.
QImage TChartPanel::Picture(double Scale) const {
    const QSize size = this->size();
    QImage img(QSize(int(size.width() * Scale), int(size.height() * Scale)), QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    PaintChart(record_, p, QRectF(QPointF(0, 0), QSizeF(img.size())), QSizeF(size));
    return img;
}

bool TChartPanel::SaveBitmap(const std::string& Path, std::string* Error) const {
    const QString aside = QString::fromStdString(Path + ".~nw");
    // The format is named because the temporary file's ending tells Qt nothing. The picture goes
    // to Path with ".~nw" added and takes the final name once complete, so a failed write leaves
    // an existing file untouched.
    bool ok = Picture().convertToFormat(QImage::Format_RGB888).save(aside, "BMP");
    if (ok) ok = std::rename(aside.toStdString().c_str(), Path.c_str()) == 0;
    if (!ok) {
        QFile::remove(aside);
        if (Error) *Error = "No se ha podido escribir el mapa de bits " + Path;
    }
    return ok;
}

bool TChartPanel::SaveMetafile(const std::string& Path, std::string* Error) const {
    const QSize size = this->size();
    return WriteEnhancedMetafile(
        Path, size.width(), size.height(),
        [this, size](QPainter& p) { PaintChart(record_, p, QRectF(QPointF(0, 0), QSizeF(size)), QSizeF(size)); },
        Error);
}

void TChartPanel::CopyToClipboard() const {
    QApplication::clipboard()->setImage(Picture());
}

// Changes the panel: it stays at the page's size after the call.
TChartPage BuildChartPage(TChartPanel& Chart) {
    TChartPage out;
    out.Page = ChartPageLayout(Chart.Record());
    // The panel at the text's width on the screen, its height in proportion.
    const int w = ScreenTextWidth(out.Page);
    const QSize was = Chart.size();
    // Keeps the panel's shape: 640 by 400 at a new width of 756 gives 756 * 400 / 640 = 472. A
    // panel without width gets 5/8, the shape of a newly made one.
    const int h = was.width() > 0 ? std::max(16, w * was.height() / was.width()) : w * 5 / 8;
    Chart.resize(w, h);
    // Drawn three times finer than the screen: the page is printed too.
    const QImage picture = Chart.Picture(3);
    if (picture.isNull()) throw Exception("The chart could not be drawn");
    QByteArray png;
    {
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        if (!picture.save(&buf, "PNG")) throw Exception("The chart could not be kept as a picture");
    }
    const int widthTwips = ChartTextWidth(out.Page);
    // The product is taken in 64 bits since twips times pixels may pass the range of an int. With
    // the 756 by 472 panel and 9000 twips of text the height is 5619 twips.
    const int heightTwips = int(int64_t(widthTwips) * h / w);
    out.Rtf = ChartPageRtf(out.Page, png.toStdString(), picture.width(), picture.height(), widthTwips, heightTwips);
    if (Chart.Record().Letterhead) {
        // The letterhead is added to the parsed RTF, and the text is written out again so that an
        // exported file carries it too. Only the header fields are then copied into the page,
        // leaving its other measures as ChartPageLayout gave them.
        TRtfDocument rtf;
        if (!rtf.Parse(out.Rtf)) throw Exception("The chart's page is not rich text");
        AddLetterheadHeaders(rtf);
        out.Rtf = rtf.Text();
        const TWPPageLayout withHeaders = DocumentPageLayout(rtf);
        out.Page.AllPages = withHeaders.AllPages;
        out.Page.FirstPage = withHeaders.FirstPage;
        out.Page.TitlePage = withHeaders.TitlePage;
        out.Page.Header = withHeaders.Header;
        // The letterhead is drawn from the paper's top: the chart starts below it.
        for (const TWPHeader* h : {&out.Page.AllPages, &out.Page.FirstPage}) {
            int height = 0;
            for (const TWPPicture& pic : h->Pictures) height += pic.Height;
            // The top margin can grow but not shrink: pictures of 600 and 900 move a top of 1000
            // down to 1500. Both headers are measured, so one top suits the first page and the
            // rest.
            out.Page.Top = std::max(out.Page.Top, height);
        }
    }
    out.Body = std::make_unique<QTextDocument>();
    // The picture is stored in the document under this name, and the image format below must use
    // the same one to find it.
    out.Body->addResource(QTextDocument::ImageResource, QUrl("chart:page"), picture);
    QTextImageFormat f;
    f.setName("chart:page");
    // Qt sizes pictures in pixels of 96 per inch whatever the page's device.
    f.setWidth(widthTwips / 15.0);
    // An inch has 1440 twips and 96 of these pixels, so 15 twips make a pixel: 9000 twips become
    // 600.
    f.setHeight(heightTwips / 15.0);
    QTextCursor(out.Body.get()).insertImage(f);
    return out;
}

bool WriteChartPdf(const TChartPage& Page, const std::string& Title, const std::string& Path, std::string* Error) {
    const QString aside = QString::fromStdString(Path + ".~nw");
    const TWPPageLayout& page = Page.Page;
    bool ok = true;
    {
        QPdfWriter pdf(aside);
        // At 72 dots per inch one device unit is a point, matching the page size below, which
        // turns twips into points by dividing by 20. Margins are zero so that the painter's origin
        // is the corner of the paper.
        pdf.setResolution(72);
        pdf.setTitle(Q(Title));
        pdf.setCreator(Q(ZQ7GLOB->ProgramName.empty() ? "VELMORA" : ZQ7GLOB->ProgramName));
        ok = pdf.setPageLayout(QPageLayout(QPageSize(QSizeF(page.PaperWidth / 20.0, page.PaperHeight / 20.0),
                                                     QPageSize::Point),
                                           QPageLayout::Portrait, QMarginsF(), QPageLayout::Point));
        auto doc = LayOutDocument(*Page.Body, page);
        QPainter p;
        ok = ok && p.begin(&pdf);
        if (ok) {
            for (int i = 0; i < doc->pageCount(); ++i) {
                // Starting the painter already opens the first page, so a new one is asked for
                // from the second on.
                if (i > 0) pdf.newPage();
                PaintDocumentPage(p, *doc, page, i);
            }
            ok = p.end();
        }
    }
    // The block above has ended by now, which destroys the painter and the writer and closes the
    // file before it is renamed.
    if (ok) ok = std::rename(aside.toStdString().c_str(), Path.c_str()) == 0;
    if (!ok) {
        QFile::remove(aside);
        if (Error) *Error = "No se ha podido escribir el PDF " + Path;
    }
    return ok;
}

int PrintChartDocument(uint8_t Mode, const std::string& Title, TChartPanel& Chart, uint8_t) {
    // The printer slot is the caller's: the chart goes to the user's configured printer.
    TGraficRTF request;
    request.Mode = Mode;
    request.Title = Title;
    request.Chart = &Chart;
    return OutputChartDocument(request);
}

namespace {

int PrintChart(TGraficRTF& R, const TChartPage& Page) {
    TSystemPrinter& printer = Printer();
    printer.Title = PrintTitle(R.Title);
    if (AskPrintDialog) {
        // The request for a dialog holds for one print: it is cleared before the dialog opens.
        // Cancelling there still counts as done, since nothing failed.
        AskPrintDialog = false;
        const TRtfPrintResult r = PrintRtfWithDialog(*Page.Body, Page.Page, -1, DocumentPageCount(*Page.Body, Page.Page),
                                                     false);
        std::fprintf(stderr, "chart print %s\n", r.Printed ? "printed" : "cancelled");
        return mrChartDone;
    }
    std::string error;
    if (!PrintDocument(*Page.Body, Page.Page, printer, {TRtfPrintPass{}}, &error)) {
        Say(error, " Imprimir");
        return mrChartFailed;
    }
    std::fprintf(stderr, "chart printed on %s as \"%s\"\n", printer.Name().c_str(), printer.Title.c_str());
    return mrChartDone;
}

int ExportChart(TGraficRTF& R, const TChartPage& Page) {
    TListingExportChoice c;
    c.Filter = ChartExportFilter(Catalan());
    // Preselects the fourth filter, the PDF. The numbers follow the switch below: 1 RTF, 2 bitmap,
    // 3 metafile.
    c.FilterIndex = 4;
    c.PdfFilterIndex = 0;
    c.FileName = Trim(R.Title).empty() ? "GRAFICO" : Trim(R.Title);
    c.InitialDir = ListingLastExportFolder;
    c.Title = " Exportar";
    if (!ListingExportDialog) throw Exception("The export file dialog is not built (no window installed)");
    if (!ListingExportDialog(c)) return mrChartDone;
    // The folder is remembered as soon as a file is chosen, even if the write then fails.
    ListingLastExportFolder = ExtractFilePath(c.FileName);
    const std::string ext = ChartExportExtension(c.FilterIndex);
    if (ext.empty()) throw Exception("Unknown export format " + IntToStr(c.FilterIndex));
    // The chosen format decides the extension, replacing one the user typed. From here name is the
    // path as the user knows it, for messages, and path is the one for the system's file calls.
    const std::string name = ReplaceExtension(c.FileName, ext);
    const std::string path = Native(name);
    std::string error;
    bool ok = false;
    switch (c.FilterIndex) {
        case 1: {
            // Written aside: a failed write keeps the old file.
            const std::string aside = path + ".~nw";
            FILE* f = std::fopen(aside.c_str(), "wb");
            ok = f && std::fwrite(Page.Rtf.data(), 1, Page.Rtf.size(), f) == Page.Rtf.size();
            // Closing flushes the buffered bytes, so its result counts as part of the write.
            // fclose stands first in the condition so that the file is closed even after a failed
            // write.
            if (f) ok = std::fclose(f) == 0 && ok;
            ok = ok && std::rename(aside.c_str(), path.c_str()) == 0;
            if (!ok) {
                std::remove(aside.c_str());
                error = "No se ha podido escribir el documento " + name;
            }
            break;
        }
        case 2: ok = R.Chart->SaveBitmap(path, &error); break;
        case 3: ok = R.Chart->SaveMetafile(path, &error); break;
        default: ok = WriteChartPdf(Page, PrintTitle(R.Title), path, &error); break;
    }
    if (!ok) {
        Say(error, " Exportar");
        return mrChartFailed;
    }
    std::fprintf(stderr, "chart exported to %s\n", path.c_str());
    if (OpenExportedFile) {
        OpenExportedFile = false;
        // The installed hook gets the name as chosen; xdg-open, used without a hook, needs the
        // system path.
        if (ListingShellOpenDocument) ListingShellOpenDocument(name);
        else QProcess::startDetached("xdg-open", {QString::fromStdString(path)});
    }
    return mrChartDone;
}

int SendChart(TGraficRTF& R, const TChartPage& Page) {
    // Old spool files are cleared before the new PDF is written; afterwards this call could remove
    // the file about to be sent.
    DeleteMailSpoolFiles();
    const std::string pdf = Native(MailSpoolBaseName()) + ".PDF";
    std::string error;
    if (!WriteChartPdf(Page, PrintTitle(R.Title), pdf, &error)) {
        Say(error, " Enviar");
        return mrChartFailed;
    }
    if (!ChartComposeMessageTo) {
        // The literal is split after \xE1 because the f that follows is a hexadecimal digit and
        // would be read as part of the escape. The PDF is left in place, and the message says
        // where it is.
        Say("El env\xEDo por correo no est\xE1 disponible en este programa: el gr\xE1" "fico est\xE1 en " + pdf, " Enviar");
        return mrChartFailed;
    }
    return ChartComposeMessageTo(pdf, R.Title) ? mrChartDone : mrChartCancel;
}

}  // namespace

int OutputChartDocument(TGraficRTF& R) {
    if (!R.Chart) throw Exception("A chart output needs its chart");
    TChartPage page;
    // Exceptions from building the page become a message here. Those raised later, such as for a
    // missing export dialog, reach the caller.
    try {
        page = BuildChartPage(*R.Chart);
    } catch (const std::exception& e) {
        Say(std::string("No se ha podido preparar la p\xE1gina del gr\xE1" "fico: ") + e.what(), " Gr\xE1" "fico");
        return mrChartFailed;
    }
    // The preview needs a printer as well as printing does; export and mail work without one.
    if (R.Mode == cmPrint || R.Mode == cmPreview) {
        std::string why;
        if (!SelectUserPrinter(why)) {
            Say(why, R.Mode == cmPrint ? " Imprimir" : " Vista Preliminar");
            return mrChartFailed;
        }
    }
    switch (R.Mode) {
        case cmPrint: return PrintChart(R, page);
        case cmPreview: return RunChartPreview(R, *page.Body, page.Page);
        case cmExport: return ExportChart(R, page);
        case cmSend: return SendChart(R, page);
        // Nothing is output: the result sends the caller back to define the chart. The page has
        // been built by then, so the panel has been resized in this mode too.
        case cmEdit: return mrChartRetry;
        default: throw Exception("Chart output mode " + IntToStr(R.Mode) + " is not an output");
    }
}
