/*
 * Turns a rich text document into pages, as a PDF file or a print job, and draws the company
 * letterhead that heads them. Both outputs lay out a private copy of the body in points and call
 * PaintDocumentPage for one page at a time, so margins, header and body fall in the same place on
 * each. RTF sizes arrive in twips and are divided by 20 to give points. PrintRtfWithDialog runs
 * the installed dialog, turns the answer into passes and prints them. The letterhead path works
 * earlier, on the RTF document: a listing layout is printed to an image, its header cut out as a
 * PNG and set as a header.
 */
#include "richtext/windows/ZQ7WPOUT.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>

#include "core/ZQ7DLG.h"
#include "core/ZQ7VGLOB.h"
#include "expr/aliases.h"
#include "listing/CINFORME.h"
#include "listing/INFORME3.h"
#include "listing/PLANAD.h"
#include "platform/db/DB.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Metafiles.h"
#include "platform/ui/Printers.h"
#include "richtext/windows/FieldMarks.h"

namespace {

// The body is laid out in points: a device of 72 dots per inch.
QImage& PointDevice() {
    // 72 dots per inch is 2834.6 dots per metre, rounded to 2835. The image is static because a
    // document layout keeps only a pointer to its paint device, so the device must outlive the
    // documents laid out on it.
    static QImage img = [] {
        QImage i(1, 1, QImage::Format_RGB32);
        i.setDotsPerMeterX(2835);
        i.setDotsPerMeterY(2835);
        return i;
    }();
    return img;
}

// The body area of a page in points.
QSizeF BodySize(const TWPPageLayout& Page) {
    // An A4 width of 11906 twips with margins of 1134 on both sides gives (11906 - 2268) / 20 =
    // 481.9 points.
    return QSizeF((Page.PaperWidth - Page.Left - Page.Right) / 20.0, (Page.PaperHeight - Page.Top - Page.Bottom) / 20.0);
}

}  // namespace

// Works on a clone, so the caller's document keeps its own device and page size. The document
// margin is zero because the paper margins are added when a page is painted; leaving Qt's default
// margin would indent the text twice and change the page breaks.
std::unique_ptr<QTextDocument> LayOutDocument(const QTextDocument& Body, const TWPPageLayout& Page) {
    std::unique_ptr<QTextDocument> doc(Body.clone());
    doc->documentLayout()->setPaintDevice(&PointDevice());
    doc->setDocumentMargin(0);
    doc->setPageSize(BodySize(Page));
    return doc;
}

// The layout is one tall column of body areas, and a page is painted by sliding that column up and
// clipping it. With a body 700 points high and a top margin of 72, Index 2 moves the origin to 72
// - 1400 = -1328, so the strip from 1400 to 2100 lands at 72 to 772 on the paper. Page must be the
// one the document was laid out with, or the strips will not match the page breaks.
void PaintDocumentPage(QPainter& p, QTextDocument& doc, const TWPPageLayout& Page, int Index,
                       const QTextCursor* Selection, bool FieldMarks) {
    const QSizeF body = BodySize(Page);
    // Index counts from 0, but headers are looked up by page number from 1. Pictures win over text
    // when a header has both.
    const TWPHeader& header = Page.HeaderOf(Index + 1);
    if (!header.Pictures.empty()) {
        // The letterhead from the paper's top, at the left margin.
        double y = 0;
        for (const TWPPicture& pic : header.Pictures) {
            const QRectF r(Page.Left / 20.0, y, pic.Width / 20.0, pic.Height / 20.0);
            if (pic.Format == "emf") {
                // drawn as the metafile's own records, so its text stays text
                DrawMetafile(p, r, pic.Bytes);
            } else {
                QImage img;
                // A picture that cannot be decoded is skipped without moving y, so the next one
                // takes its place.
                if (!img.loadFromData(reinterpret_cast<const uchar*>(pic.Bytes.data()), int(pic.Bytes.size()))) continue;
                p.drawImage(r, img);
            }
            y += r.height();
        }
    } else if (!header.Text.empty()) {
        // The letterhead's mark above the body, within the top margin.
        QFont f = p.font();
        f.setPointSizeF(11);
        p.setFont(f);
        p.drawText(QRectF(Page.Left / 20.0, 18, body.width(), std::max(1.0, Page.Top / 20.0 - 18)),
                   Qt::AlignHCenter | Qt::AlignTop, QString::fromUtf8(AnsiToUtf8(header.Text)));
    }
    p.save();
    p.translate(Page.Left / 20.0, Page.Top / 20.0 - Index * body.height());
    const QRectF clip(0, Index * body.height(), body.width(), body.height());
    // The painter's clip cuts off whatever the neighbouring pages would draw; the same rectangle
    // in the context lets the layout pass over blocks outside it.
    p.setClipRect(clip);
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.clip = clip;
    // Without this, unformatted text would take the application palette's colour, which can be
    // light under a dark theme.
    ctx.palette.setColor(QPalette::Text, Qt::black);
    if (Selection && Selection->hasSelection()) {
        QAbstractTextDocumentLayout::Selection sel;
        sel.cursor = *Selection;
        sel.format.setBackground(QColor(0, 120, 215));
        sel.format.setForeground(Qt::white);
        ctx.selections.push_back(sel);
    }
    doc.documentLayout()->draw(&p, ctx);
    if (FieldMarks) PaintFieldMarks(p, doc);
    p.restore();
}

// Adds the line's offset to its block's top, because a long block can run over several pages. A y
// of 1500 with a body height of 700 gives page 2, counted from 0. A position outside the document
// gives page 0.
int DocumentPageOf(QTextDocument& doc, const TWPPageLayout& Page, int Position) {
    const QTextBlock b = doc.findBlock(Position);
    if (!b.isValid()) return 0;
    double y = doc.documentLayout()->blockBoundingRect(b).top();
    if (const QTextLayout* l = b.layout()) {
        const QTextLine line = l->lineForTextPosition(Position - b.position());
        if (line.isValid()) y += line.y();
    }
    return std::max(0, int(y / BodySize(Page).height()));
}


int DocumentPageCount(const QTextDocument& Body, const TWPPageLayout& Page) {
    return LayOutDocument(Body, Page)->pageCount();
}

// The pages are drawn into a side file next to the target, and only a complete one is renamed to
// PdfPath. An existing PDF is therefore not touched while the pages are being drawn.
bool WriteDocumentPdfRange(const QTextDocument& Body, const TWPPageLayout& Page, int From, int To,
                           const std::string& PdfPath, std::string* Error) {
    const QString aside = QString::fromStdString(PdfPath + ".~nw");
    // 1 twip = 1/20 point.
    const QPageSize size(QSizeF(Page.PaperWidth / 20.0, Page.PaperHeight / 20.0), QPageSize::Point);
    bool ok = true;
    {
        // The writer lives in its own block so that it is destroyed, and its file closed, before
        // the rename below.
        QPdfWriter pdf(aside);
        // At 72 dots per inch one device unit is one point, so PaintDocumentPage's coordinates
        // need no scaling.
        pdf.setResolution(72);
        const std::string creator = ZQ7GLOB->ProgramName;
        pdf.setCreator(QString::fromStdString(creator.empty() ? "VELMORA" : creator));
        // The margins are zero because painting adds the document's own, and the orientation stays
        // portrait because the size already gives width and height as declared.
        ok = pdf.setPageLayout(QPageLayout(size, QPageLayout::Portrait, QMarginsF(), QPageLayout::Point));
        auto doc = LayOutDocument(Body, Page);
        QPainter p;
        ok = ok && p.begin(&pdf);
        if (ok) {
            // From 0 and To 9 on a document of three pages become 1 to 3.
            const int first = std::max(1, From), last = std::min(To, doc->pageCount());
            for (int i = first; i <= last; ++i) {
                // The writer begins with a page already open, so a new one is needed only between
                // pages.
                if (i > first) pdf.newPage();
                PaintDocumentPage(p, *doc, Page, i - 1);
            }
            ok = p.end();
        }
    }
    if (ok) ok = std::rename(aside.toStdString().c_str(), PdfPath.c_str()) == 0;
    if (!ok) {
        QFile::remove(aside);
        if (Error) *Error = "No se ha podido escribir el PDF " + PdfPath;
    }
    return ok;
}

bool WriteDocumentPdf(const QTextDocument& Body, const TWPPageLayout& Page, const std::string& PdfPath,
                      std::string* Error) {
    return WriteDocumentPdfRange(Body, Page, 1, std::numeric_limits<int>::max(), PdfPath, Error);
}

// All passes go into one list of page numbers and one print job. Two passes of 1 to 2 print 1, 2,
// 1, 2, which is how collated copies are made; a pass of 3 to 9 on four pages gives 3, 4.
bool PrintDocument(const QTextDocument& Body, const TWPPageLayout& Page, TPrinter& Printer,
                   const std::vector<TRtfPrintPass>& Passes, std::string* Error) {
    auto doc = LayOutDocument(Body, Page);
    const int pages = doc->pageCount();
    std::vector<int> order;
    for (const TRtfPrintPass& pass : Passes)
        for (int n = std::max(1, pass.From); n <= std::min(pass.To, pages); ++n) order.push_back(n);
    // Checked before BeginDoc, so an empty choice opens no print job.
    if (order.empty()) {
        if (Error) *Error = "No hay ninguna p\xE1gina que imprimir en el intervalo elegido.";
        return false;
    }
    // The paper of the document, portrait sides and the orientation apart.
    const int w = std::min(Page.PaperWidth, Page.PaperHeight), h = std::max(Page.PaperWidth, Page.PaperHeight);
    // Twips to tenths of a millimetre, rounded: 567 twips are one centimetre, or 100 tenths. 11906
    // by 16838 twips gives 2100 by 2970.
    const int tw = int((w * 100LL + 283) / 567), th = int((h * 100LL + 283) / 567);
    // Both sides must fit. Letter paper, 2159 by 2794, lies within the width range but fails on
    // height, so it goes to the printer as a custom size.
    const bool a4 = tw >= 2095 && tw <= 2165 && th >= 2965 && th <= 2975;
    try {
        Printer.SetPaper(a4 ? DMPAPER_A4 : DMPAPER_USER, tw, th);
        Printer.SetOrientation(Page.PaperWidth > Page.PaperHeight || Page.Landscape ? poLandscape : poPortrait);
        Printer.BeginDoc();
        for (size_t i = 0; i < order.size(); ++i) {
            if (i > 0) Printer.NewPage();
            // The canvas is fetched again for each page and checked, since there is nothing to
            // paint on without its painter.
            TCanvas* canvas = Printer.Canvas();
            if (!canvas || !canvas->Painter()) throw EPrinter("The printer gives no page to draw on");
            QPainter& p = *canvas->Painter();
            const TPrinterDevice d = Printer.Device();
            p.save();
            // The canvas starts at the printable area; the page at the paper's corner.
            p.translate(-d.OffsetX, -d.OffsetY);
            // The offsets are in printer dots, so the move comes before the scaling to points. At
            // 600 dots per inch the factor is 8.33. The surrounding save and restore keep these
            // changes from adding up over the pages.
            p.scale(d.DpiX / 72.0, d.DpiY / 72.0);
            PaintDocumentPage(p, *doc, Page, order[i] - 1);
            p.restore();
        }
        Printer.EndDoc();
    } catch (const std::exception& e) {
        // An error can come before the job has begun, so only a running job is aborted.
        if (Printer.Printing()) Printer.Abort();
        if (Error) *Error = std::string("No se ha podido imprimir el documento: ") + e.what();
        return false;
    }
    return true;
}

std::function<bool(TRtfPrintRequest&)> RtfPrintDialog;

TRtfPrintResult PrintRtfWithDialog(const QTextDocument& Body, const TWPPageLayout& Page, int CurrentPage,
                                   int PageCount, bool AllowPages) {
    TRtfPrintResult result;
    result.LastPage = PageCount;
    if (!RtfPrintDialog) throw Exception("The print dialog of documents is not installed");
    TRtfPrintRequest q;
    q.PageCount = PageCount;
    // Both ends of the range start at the caret's page, or at page 1 when there is none (-1).
    q.FromPage = q.ToPage = CurrentPage < 0 ? 1 : CurrentPage;
    q.AllowPages = AllowPages;
    q.Copies = std::max(1, Printer().Copies);
    // On cancel the result carries only the page count set above, and the printer's settings are
    // left alone.
    if (!RtfPrintDialog(q)) return result;
    const auto passes = RtfPrintPasses(AllowPages && q.PagesChosen, q.FromPage, q.ToPage, q.Copies, q.Collate, result);
    TSystemPrinter& printer = Printer();
    // Collated copies are our passes; otherwise the printer makes them.
    printer.Copies = q.Collate ? 1 : std::max(1, q.Copies);
    printer.Collate = false;
    if (printer.Title.empty()) printer.Title = "Documento";
    std::string error;
    // A failed print is raised as an exception, so the caller has to catch it rather than look for
    // it in the result.
    if (!PrintDocument(Body, Page, printer, passes, &error)) {
        result.Printed = false;
        throw Exception(error);
    }
    return result;
}

// ---- Letterheads ----------------------------------------------------------

namespace {

// Used both for the page image and for the cut measured on it; the two must agree or the cut would
// miss the header's edges.
const int LetterheadDpi = 200;

// Section 1 of the layout drawn as a PNG of the section's size.
std::string DrawLayoutHeader(const std::string& LayoutName, int& WidthTwips, int& HeightTwips) {
    TInforme3 runner(nullptr);
    runner.SetLListaAliases(new TLlistaAliases(&runner));
    LoadListingByName(runner, LayoutName);
    TInforme& report = runner.GetReport();
    // Sections count from 0, so section 1 needs at least two.
    if (report.SectionCount() < 2 || !report.Section(1))
        throw Exception("the layout " + LayoutName + " has no page header");
    TPlanaDisseny* section = report.Section(1);
    WidthTwips = section->TWidth();
    // The height is expected to be negative, so it is turned round here; a zero or positive one
    // ends up refused below.
    HeightTwips = -section->THeight();
    if (WidthTwips <= 0 || HeightTwips <= 0) throw Exception("the page header of " + LayoutName + " is empty");
    // The letterhead's data (the company's record) open as a run needs it.
    if (TDataSet* t = report.MainTable(); t && !t->Active()) t->Open();
    // With no margins the section starts at the image's top-left corner, which is where the cut is
    // taken.
    report.MarSu = 0;
    report.MarIz = 0;
    report.ShowPrintDialog = false;
    report.ShowProgressWindow = false;
    report.FirstPage = 1;
    report.LastPage = 1;
    // Page 1 drawn on A4; the header is cut from its top.
    auto* pages = new TImagePrinter(PaperDevice(2100, 2970, LetterheadDpi, 0));
    // The report now owns the image printer, and pages is only a view of it. The report's earlier
    // printer waits in own, and Restore hands it back on each way out, exceptions included, so
    // pages must not be used after this function ends.
    std::unique_ptr<TPrinter> own = report.SetPrinter(std::unique_ptr<TPrinter>(pages));
    struct Restore {
        TInforme& r;
        std::unique_ptr<TPrinter>& p;
        ~Restore() { r.SetPrinter(std::move(p)); }
    } restore{report, own};
    try {
        report.Print(true);
    } catch (const EListingRun& e) {
        // The run's own reason says more than "error printing".
        throw Exception(report.LastRunError.empty() ? std::string(e.what()) : report.LastRunError);
    }
    if (pages->Pages().empty()) throw Exception("the layout " + LayoutName + " drew no page");
    const QImage& page = pages->Pages().front().Image();
    // Twips to pixels, rounded: 1440 twips make 200 pixels, and a width of 11906 gives 1654. The
    // limit keeps a section larger than A4 from reaching past the image.
    const int wpx = std::min(page.width(), int((WidthTwips * LetterheadDpi + 720) / 1440));
    const int hpx = std::min(page.height(), int((HeightTwips * LetterheadDpi + 720) / 1440));
    const QImage cut = page.copy(0, 0, wpx, hpx);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    if (!cut.save(&buf, "PNG")) throw Exception("the letterhead " + LayoutName + " could not be kept as a picture");
    return png.toStdString();
}

// Writes each byte as two digits, high half first, so 0x89 becomes "89", and breaks the line after
// 64 bytes. The cast to unsigned matters: a negative char would index before the digit table.
std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2 + bytes.size() / 64);
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        out += digits[b >> 4];
        out += digits[b & 15];
        if (i % 64 == 63) out += "\r\n";
    }
    return out;
}

// Runs the steps in order, each on its own, so a layout that fails does not stop the next. The
// failures are gathered into a single message.
std::vector<std::string> Letterheads(TRtfDocument& Doc, const std::vector<std::pair<bool, std::string>>& Steps,
                                     bool Say = true) {
    std::vector<std::string> left;
    std::string why;
    for (const auto& [first, name] : Steps) {
        try {
            InsertLayoutAsHeader(Doc, first, name);
        } catch (const std::exception& e) {
            left.push_back(name);
            why += "\r\n" + name + ": " + e.what();
        }
    }
    if (!left.empty() && Say) {
        try {
            ShowMessageBox("No se ha podido poner el membrete en el documento:" + why, dkWarning, dbOK, 0,
                           " Membrete");
        } catch (...) {
            // Without a message window the caller still gets the names.
        }
    }
    return left;
}

}  // namespace

// Wraps the PNG in a small RTF text so that it enters through the ordinary parser. The goal sizes
// are in twips and give the picture the section's real size, whatever its pixels. Doc is touched
// only by the last call, so a layout that cannot be drawn leaves it as it was.
void InsertLayoutAsHeader(TRtfDocument& Doc, bool FirstPage, const std::string& LayoutName) {
    int w = 0, h = 0;
    const std::string png = DrawLayoutHeader(LayoutName, w, h);
    const std::string rtf = "{\\rtf1\\ansi{\\pict\\pngblip\\picwgoal" + IntToStr(w) + "\\pichgoal" + IntToStr(h) +
                            "\r\n" + Hex(png) + "}\\par}";
    TRtfDocument letterhead;
    if (!letterhead.Parse(rtf)) throw Exception("the letterhead " + LayoutName + " is not rich text");
    SetHeaderFromLetterhead(Doc, letterhead, FirstPage ? 1 : 0);
}

std::vector<std::string> AddLetterheadHeaders(TRtfDocument& Doc, bool Say) {
    return Letterheads(Doc, {{false, "ZQ7RTFM2"}, {true, "ZQ7RTFM"}}, Say);
}

std::vector<std::string> AddLetterheadHeader(TRtfDocument& Doc, bool UseSecond, bool AlsoOtherPages) {
    std::vector<std::pair<bool, std::string>> steps;
    if (AlsoOtherPages) steps.push_back({false, "ZQ7RTFM2"});
    steps.push_back({true, UseSecond ? "ZQ7RTFM2" : "ZQ7RTFM"});
    return Letterheads(Doc, steps);
}
