#include "platform/ui/Printers.h"

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/ui/QtText.h"

namespace {

// The CUPS client library, bound at run time (Qt's print support loads the
// same one): the document drawn through Qt goes to the server as a PDF job.
struct CupsOption {
    char* name;
    char* value;
};
struct CupsApi {
    int (*printFile)(const char*, const char*, const char*, int, CupsOption*) = nullptr;
    int (*addOption)(const char*, const char*, int, CupsOption**) = nullptr;
    void (*freeOptions)(int, CupsOption*) = nullptr;
    const char* (*lastErrorString)() = nullptr;
    bool ok = false;
};

const CupsApi& Cups() {
    static CupsApi api = [] {
        CupsApi a;
        void* h = dlopen("libcups.so.2", RTLD_NOW);
        if (!h) return a;
        a.printFile = reinterpret_cast<decltype(a.printFile)>(dlsym(h, "cupsPrintFile"));
        a.addOption = reinterpret_cast<decltype(a.addOption)>(dlsym(h, "cupsAddOption"));
        a.freeOptions = reinterpret_cast<decltype(a.freeOptions)>(dlsym(h, "cupsFreeOptions"));
        a.lastErrorString = reinterpret_cast<decltype(a.lastErrorString)>(dlsym(h, "cupsLastErrorString"));
        a.ok = a.printFile && a.addOption && a.freeOptions && a.lastErrorString;
        return a;
    }();
    return api;
}

// A private file for the document while it is drawn.
std::string NewSpoolFile() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zq-print-XXXXXX";
    int fd = mkstemp(pattern.data());
    if (fd < 0) throw EPrinter("The printer could not create its spool file");
    close(fd);
    return pattern;
}

QPageSize::PageSizeId PageSizeOf(int code) {
    switch (code) {
    case DMPAPER_LETTER: return QPageSize::Letter;
    case DMPAPER_LEGAL: return QPageSize::Legal;
    case DMPAPER_A3: return QPageSize::A3;
    case DMPAPER_A5: return QPageSize::A5;
    default: return QPageSize::A4;
    }
}

}  // namespace

std::vector<std::string> InstalledPrinters() {
    std::vector<std::string> names;
    for (const QString& n : QPrinterInfo::availablePrinterNames()) names.push_back(FromQString(n));
    return names;
}

std::string DefaultPrinterName() { return FromQString(QPrinterInfo::defaultPrinterName()); }

TPrinter::TPrinter() : printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)), canvas_(std::make_unique<TCanvas>()) {
    Refresh();
}

TPrinter::~TPrinter() {
    if (printing_) Abort();
}

std::string TPrinter::SpoolFileName() const { return spoolFile_; }

void TPrinter::Refresh() {
    const std::string current = index_ >= 0 ? PrinterName() : std::string();
    printers_ = InstalledPrinters();
    index_ = -1;
    for (size_t i = 0; i < printers_.size() && !current.empty(); ++i)
        if (printers_[i] == current) index_ = static_cast<int>(i);
}

void TPrinter::SetPrinterIndex(int Index) {
    if (printing_) throw EPrinter("Cannot change the printer while printing");
    if (Index < -1 || Index >= static_cast<int>(printers_.size())) throw EPrinter("Printer selected is not valid");
    index_ = Index;
    printer_->setPrinterName(ToQString(PrinterName()));
}

std::string TPrinter::PrinterName() const {
    if (index_ >= 0) return printers_[static_cast<size_t>(index_)];
    std::string def = DefaultPrinterName();
    if (!def.empty()) return def;
    return printers_.empty() ? std::string() : printers_.front();
}

TPrinterOrientation TPrinter::Orientation() const {
    return printer_->pageLayout().orientation() == QPageLayout::Landscape ? poLandscape : poPortrait;
}

void TPrinter::SetOrientation(TPrinterOrientation Value) {
    printer_->setPageOrientation(Value == poLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

int TPrinter::PaperLength() const { return paperLength_; }
int TPrinter::PaperWidth() const { return paperWidth_; }

void TPrinter::SetPaper(int PaperSize, int Length, int Width) {
    if (printing_) throw EPrinter("Cannot change the paper while printing");
    QPageSize size;
    if (PaperSize == DMPAPER_USER && Length > 0 && Width > 0) {
        size = QPageSize(QSizeF(Width / 10.0, Length / 10.0), QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
        paperSize_ = DMPAPER_USER;
    } else {
        size = QPageSize(PageSizeOf(PaperSize));
        paperSize_ = PageSizeOf(PaperSize) == QPageSize::A4 ? DMPAPER_A4 : PaperSize;
    }
    const QSizeF mm = size.size(QPageSize::Millimeter);
    paperWidth_ = static_cast<int>(mm.width() * 10 + 0.5);
    paperLength_ = static_cast<int>(mm.height() * 10 + 0.5);
    printer_->setPageSize(size);
}

int TPrinter::Copies() const { return printer_->copyCount(); }
void TPrinter::SetCopies(int Value) { printer_->setCopyCount(Value < 1 ? 1 : Value); }
bool TPrinter::Collate() const { return printer_->collateCopies(); }
void TPrinter::SetCollate(bool Value) { printer_->setCollateCopies(Value); }

int TPrinter::PageWidth() const { return printer_->pageRect(QPrinter::DevicePixel).toRect().width(); }
int TPrinter::PageHeight() const { return printer_->pageRect(QPrinter::DevicePixel).toRect().height(); }
int TPrinter::PhysicalWidth() const { return printer_->paperRect(QPrinter::DevicePixel).toRect().width(); }
int TPrinter::PhysicalHeight() const { return printer_->paperRect(QPrinter::DevicePixel).toRect().height(); }
int TPrinter::PixelsPerInchX() const { return printer_->logicalDpiX(); }
int TPrinter::PixelsPerInchY() const { return printer_->logicalDpiY(); }

TCanvas& TPrinter::Canvas() { return *canvas_; }

void TPrinter::applySettings() {
    // The pages are drawn into a PDF file first: an aborted document then
    // never reaches the printer (Qt's own CUPS output cannot be aborted).
    if (OutputFileName.empty()) {
        if (PrinterName().empty()) throw EPrinter("There is no default printer currently selected");
        if (!Cups().ok) throw EPrinter("The CUPS client library (libcups.so.2) is not installed");
        spoolFile_ = NewSpoolFile();
    }
    printer_->setOutputFormat(QPrinter::PdfFormat);
    printer_->setOutputFileName(QString::fromLocal8Bit((OutputFileName.empty() ? spoolFile_ : OutputFileName).c_str()));
    printer_->setDocName(ToQString(Title));
    printer_->setFullPage(false);
}

void TPrinter::submit() {
    const CupsApi& cups = Cups();
    CupsOption* options = nullptr;
    int n = 0;
    const std::string copies = std::to_string(Copies());
    n = cups.addOption("copies", copies.c_str(), n, &options);
    n = cups.addOption("multiple-document-handling",
                       Collate() ? "separate-documents-collated-copies" : "separate-documents-uncollated-copies", n,
                       &options);
    const std::string name = PrinterName();
    const int job = cups.printFile(name.c_str(), spoolFile_.c_str(), Title.empty() ? "Korvo" : Title.c_str(), n, options);
    cups.freeOptions(n, options);
    std::remove(spoolFile_.c_str());
    spoolFile_.clear();
    if (job == 0) throw EPrinter("The printer " + name + " did not take the document: " + cups.lastErrorString());
}

void TPrinter::BeginDoc() {
    if (printing_) throw EPrinter("Printing in progress");
    applySettings();
    aborted_ = false;
    canvas_->Begin(printer_.get());
    if (!canvas_->Active()) throw EPrinter("The printer " + PrinterName() + " could not start the document");
    printing_ = true;
    page_ = 1;
}

void TPrinter::NewPage() {
    if (!printing_) throw EPrinter("Printer is not currently printing");
    if (!printer_->newPage()) throw EPrinter("The printer " + PrinterName() + " could not start a new page");
    ++page_;
}

void TPrinter::EndDoc() {
    if (!printing_) throw EPrinter("Printer is not currently printing");
    printing_ = false;
    canvas_->End();
    if (printer_->printerState() == QPrinter::Error) {
        if (!spoolFile_.empty()) std::remove(spoolFile_.c_str());
        spoolFile_.clear();
        throw EPrinter("The printer " + PrinterName() + " could not write the document");
    }
    if (!spoolFile_.empty()) submit();
}

void TPrinter::Abort() {
    if (!printing_) return;
    printing_ = false;
    aborted_ = true;
    canvas_->End();
    // What was drawn is dropped, also a file that was asked for.
    std::remove((spoolFile_.empty() ? OutputFileName : spoolFile_).c_str());
    spoolFile_.clear();
}

TPrinter& Printer() {
    static TPrinter printer;
    return printer;
}
