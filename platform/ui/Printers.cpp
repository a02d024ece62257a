/*
 * Prints to bitmaps, recorded metafiles, a PDF file, a raw byte file or a CUPS queue through the
 * same begin, new page, end and abort calls. For the bitmap, metafile and PDF printers, paper
 * sizes in tenths of a millimetre become pixels at the device's resolution and are then swapped
 * for landscape. The bitmap and metafile printers collect finished pages in memory, while the
 * system printer draws a PDF that goes to the queue only when the document ends. Added forms are
 * shared by printer name through one locked table.
 */
#include "platform/ui/Printers.h"
#include "platform/ui/EmfRecorder.h"

#include <QGuiApplication>
#include <QImage>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <utility>

#include "platform/ui/QtText.h"

TPrinter::~TPrinter() = default;

// The base class refuses raw bytes; a printer that can take them overrides this.
void TPrinter::WriteRaw(const std::string&) { throw EPrinter("Raw output to the printer " + Name() + " is not built"); }

// Sizes come back in tenths of a millimetre, rounded: Letter, 215.9 by 279.4 mm, gives 2159 and
// 2794. When the code is not a standard paper the result is false and Width and Length stay
// untouched, which TPrinter::SetPaper relies on.
bool StandardPaperSize(int Code, int& Width, int& Length) {
    if (Code <= 0 || Code >= DMPAPER_USER) return false;
    const QPageSize::PageSizeId id = QPageSize::id(Code);
    if (id == QPageSize::Custom) return false;
    const QSizeF mm = QPageSize::size(id, QPageSize::Millimeter);
    Width = static_cast<int>(mm.width() * 10 + 0.5);
    Length = static_cast<int>(mm.height() * 10 + 0.5);
    return true;
}

namespace {

// The forms added to each printer, by printer name.
std::mutex& FormsLock() {
    static std::mutex m;
    return m;
}
// The table lives as long as the process and is not stored, so forms must be added again in each
// session. Use it only with FormsLock held.
std::map<std::string, std::vector<TPaperSize>>& FormRegistry() {
    static std::map<std::string, std::vector<TPaperSize>> forms;
    return forms;
}

// The standard papers of the image, PDF and file printers.
const int kStandardPapers[] = {DMPAPER_LETTER, DMPAPER_LEGAL, DMPAPER_A3, DMPAPER_A4, DMPAPER_A5};

}  // namespace

// Returns a copy, so callers can walk the list without the lock. It looks up with find so that
// asking about a printer without forms adds no empty entry.
std::vector<TPaperSize> TPrinter::Forms() const {
    std::lock_guard<std::mutex> lock(FormsLock());
    auto it = FormRegistry().find(Name());
    return it == FormRegistry().end() ? std::vector<TPaperSize>() : it->second;
}

// Adding a name that the printer already has does nothing, even when the size differs: the first
// size stays.
void TPrinter::AddForm(const std::string& FormName, int Width, int Length) {
    if (Width <= 0 || Length <= 0) throw EPrinter("A form needs a width and a length");
    std::lock_guard<std::mutex> lock(FormsLock());
    std::vector<TPaperSize>& forms = FormRegistry()[Name()];
    for (const TPaperSize& f : forms)
        if (f.Name == FormName) return;
    // Codes follow the order of adding: the first form gets DMPAPER_USER + 1, the second
    // DMPAPER_USER + 2. Nothing removes a form, so the list size always yields an unused code;
    // removing entries would break that.
    forms.push_back({DMPAPER_USER + 1 + static_cast<int>(forms.size()), Width, Length, FormName});
}

std::vector<TPaperSize> TPrinter::Papers() const {
    std::vector<TPaperSize> papers;
    for (int code : kStandardPapers) {
        TPaperSize p;
        p.Code = code;
        StandardPaperSize(code, p.Width, p.Length);
        papers.push_back(p);
    }
    // Forms takes the lock itself, so this method must not hold it here.
    for (const TPaperSize& f : Forms()) papers.push_back(f);
    return papers;
}

// The passed size is stored first and then overwritten when the code is known, either as an added
// form or as a standard paper. For DMPAPER_USER itself, or an unknown code, the passed width and
// length remain.
void TPrinter::SetPaper(int Code, int Width, int Length) {
    paperCode_ = Code;
    paperWidth_ = Width;
    paperLength_ = Length;
    if (Code > DMPAPER_USER) {
        // A form this process has not added (stored settings of an earlier
        // session) keeps the size it came with.
        for (const TPaperSize& f : Forms())
            if (f.Code == Code) {
                paperWidth_ = f.Width;
                paperLength_ = f.Length;
            }
        return;
    }
    StandardPaperSize(Code, paperWidth_, paperLength_);
}

TPrinterDevice TPrinter::OnPaper(const TPrinterDevice& Device) const {
    // For plain A4 the device's own figures are kept as they are, instead of being recomputed with
    // possible rounding differences.
    if (paperCode_ == DMPAPER_A4 && paperWidth_ == 2100 && paperLength_ == 2970) return Device;
    if (paperWidth_ <= 0 || paperLength_ <= 0) return Device;
    TPrinterDevice d = Device;
    // Tenths of a millimetre to pixels, with 254 tenths to the inch and 127 added to round to
    // nearest: 2100 at 600 dpi gives 1260127 / 254 = 4961. The product is formed in 64 bits so
    // that large sizes cannot overflow an int.
    auto px = [](int tenths, int dpi) { return static_cast<int>((static_cast<long long>(tenths) * dpi + 127) / 254); };
    d.PhysicalWidth = px(paperWidth_, d.DpiX);
    d.PhysicalHeight = px(paperLength_, d.DpiY);
    // The printable area keeps its offsets on every side.
    d.HorzSizeMm = std::max(0, (paperWidth_ - 2 * (d.OffsetX * 254 / std::max(1, d.DpiX))) / 10);
    // The offset is taken off at both ends: 100 pixels at 600 dpi are 42 tenths, so a length of
    // 2970 leaves 2886 tenths, or 288 mm. Offsets larger than the paper give 0, not a negative
    // size.
    d.VertSizeMm = std::max(0, (paperLength_ - 2 * (d.OffsetY * 254 / std::max(1, d.DpiY))) / 10);
    return d;
}

// The whole sheet counts as printable, since the margin is 0.
TPrinterDevice TFilePrinter::Device() const { return PaperDevice(paperWidth_, paperLength_, 600, 0); }

// Only the state changes here; the file is first touched by WriteRaw, which does not ask whether a
// document is open.
void TFilePrinter::BeginDoc() {
    if (printing_) throw EPrinter("Printing in progress");
    printing_ = true;
    aborted_ = false;
    pageNumber_ = 1;
}

void TFilePrinter::Abort() {
    printing_ = false;
    aborted_ = true;
}

void TFilePrinter::WriteRaw(const std::string& Bytes) {
    // Opened for appending, so successive calls build up one file and existing content is kept.
    std::ofstream out(FileName, std::ios::binary | std::ios::app);
    out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
    // Closing flushes the buffer, so the check after it also catches a write that fails only at
    // that point, such as on a full disk.
    out.close();
    if (!out) throw EPrinter("The file " + FileName + " could not be written");
}

// Gives a usable resolution even without a printer, so code that divides by the dpi still works;
// starting a document is what raises the error.
TPrinterDevice TNoPrinter::Device() const {
    TPrinterDevice d;
    d.DpiX = d.DpiY = 600;
    return d;
}

void TNoPrinter::BeginDoc() { throw EPrinter("There is no printer installed"); }
void TNoPrinter::NewPage() { throw EPrinter("Printer is not currently printing"); }
void TNoPrinter::EndDoc() { throw EPrinter("Printer is not currently printing"); }
void TNoPrinter::WriteRaw(const std::string&) { throw EPrinter("There is no printer installed"); }

// Width, Height and Margin are in tenths of a millimetre, and the margin applies to all four
// sides. For 2100 by 2970 with a margin of 50 at 600 dpi, the offsets are 118 pixels and the
// printable area is 200 by 287 mm.
TPrinterDevice PaperDevice(int Width, int Height, int Dpi, int Margin) {
    auto px = [Dpi](int tenths) { return static_cast<int>((static_cast<long long>(tenths) * Dpi + 127) / 254); };
    TPrinterDevice d;
    d.DpiX = d.DpiY = Dpi;
    d.PhysicalWidth = px(Width);
    d.PhysicalHeight = px(Height);
    d.OffsetX = d.OffsetY = px(Margin);
    d.HorzSizeMm = (Width - 2 * Margin) / 10;
    d.VertSizeMm = (Height - 2 * Margin) / 10;
    return d;
}

namespace {

// Expects the figures of the upright page and swaps each horizontal value with its vertical one:
// A4 at 600 dpi goes from 4961 by 7016 to 7016 by 4961. Applying it twice would undo the turn.
TPrinterDevice Turned(TPrinterDevice d, TPrinterOrientation o) {
    if (o == poLandscape) {
        std::swap(d.DpiX, d.DpiY);
        std::swap(d.PhysicalWidth, d.PhysicalHeight);
        std::swap(d.OffsetX, d.OffsetY);
        std::swap(d.HorzSizeMm, d.VertSizeMm);
    }
    return d;
}

// The canvas origin is the printable area's top-left corner.
void ToPrintableOrigin(TCanvas& c, const TPrinterDevice& d) { c.Painter()->translate(d.OffsetX, d.OffsetY); }

}  // namespace

// ---------------------------------------------------------------------------
// TPagedPrinter

TPagedPrinter::~TPagedPrinter() = default;

// Painting has to end before the page beneath the canvas is read or destroyed. Calling this with
// no canvas open does nothing, so it can be repeated.
void TPagedPrinter::CloseCanvas() {
    if (canvas_) canvas_->End();
    canvas_.reset();
}

TCanvas* TPagedPrinter::Canvas() { return printing_ ? canvas_.get() : nullptr; }

void TPagedPrinter::startPage() {
    // The derived printer creates the page and the canvas on it; the shift to the printable corner
    // is needed again for each page because each gets a new canvas.
    canvas_ = OpenPage();
    ToPrintableOrigin(*canvas_, Device());
    ++pageNumber_;
}

void TPagedPrinter::finishPage() {
    if (!canvas_) return;
    // The canvas is closed before KeepPage stores the page, so that everything drawn has reached
    // it.
    CloseCanvas();
    KeepPage();
}

void TPagedPrinter::BeginDoc() {
    // Pages of the previous document stay available after EndDoc and are dropped only here or by
    // Abort.
    DropPages();
    // startPage raises this to 1 for the first page.
    pageNumber_ = 0;
    aborted_ = false;
    printing_ = true;
    startPage();
}

void TPagedPrinter::NewPage() {
    finishPage();
    startPage();
}

void TPagedPrinter::EndDoc() {
    finishPage();
    printing_ = false;
}

void TPagedPrinter::Abort() {
    // The canvas goes first because DropPages destroys the page it is painting on.
    CloseCanvas();
    DropPages();
    printing_ = false;
    aborted_ = true;
}

// ---------------------------------------------------------------------------
// TImagePrinter

TImagePrinter::~TImagePrinter() { CloseCanvas(); }

// The paper is applied to the upright device before turning; the other way round, OnPaper would
// overwrite the swapped size with the upright one.
TPrinterDevice TImagePrinter::Device() const { return Turned(OnPaper(device_), orientation_); }

std::unique_ptr<TCanvas> TImagePrinter::OpenPage() {
    const TPrinterDevice d = Device();
    page_ = std::make_unique<TBitmap>(d.PhysicalWidth, d.PhysicalHeight);
    page_->Image().fill(Qt::white);
    // Dots per metre, rounded: 600 dpi gives 23622. This is set before the canvas is made because
    // Qt takes the image's resolution when it sizes fonts given in points.
    page_->Image().setDotsPerMeterX(static_cast<int>(d.DpiX / 0.0254 + 0.5));
    page_->Image().setDotsPerMeterY(static_cast<int>(d.DpiY / 0.0254 + 0.5));
    return std::make_unique<TCanvas>(&page_->Image());
}

void TImagePrinter::KeepPage() {
    // The finished bitmap is added to the list before page_ is released, ready for the next
    // OpenPage.
    pages_.push_back(*page_);
    page_.reset();
}

void TImagePrinter::DropPages() {
    page_.reset();
    pages_.clear();
}

// ---------------------------------------------------------------------------
// TMetafilePrinter

TMetafilePrinter::TMetafilePrinter(const TPrinterDevice& Device, int PaperWidth, int PaperHeight)
    : device_(Device), paperWidth_(PaperWidth), paperHeight_(PaperHeight) {}

// As with the bitmap printer, the canvas must end while the page device it paints on still exists.
TMetafilePrinter::~TMetafilePrinter() { CloseCanvas(); }

TPrinterDevice TMetafilePrinter::Device() const { return Turned(OnPaper(device_), orientation_); }

std::unique_ptr<TCanvas> TMetafilePrinter::OpenPage() {
    const TPrinterDevice d = Device();
    const bool turned = orientation_ == poLandscape;
    // The paper's sides are exchanged in landscape to match the pixel sizes in d, which Device has
    // already turned.
    page_ = std::make_unique<TEmfPageDevice>(d, turned ? paperHeight_ : paperWidth_, turned ? paperWidth_ : paperHeight_);
    return std::make_unique<TCanvas>(page_.get());
}

void TMetafilePrinter::KeepPage() {
    // The recording is complete only once the canvas has ended, which finishPage sees to before
    // calling this.
    pages_.push_back(page_->Bytes());
    page_.reset();
}

void TMetafilePrinter::DropPages() {
    page_.reset();
    pages_.clear();
}

// ---------------------------------------------------------------------------
// TPdfPrinter

TPdfPrinter::TPdfPrinter(const std::string& FileName, const TPrinterDevice& Device)
    : fileName_(FileName), device_(Device) {}

TPdfPrinter::~TPdfPrinter() {
    // A document left open counts as aborted, so its partial file is deleted.
    if (printing_) Abort();
}

TPrinterDevice TPdfPrinter::Device() const { return Turned(OnPaper(device_), orientation_); }

TCanvas* TPdfPrinter::Canvas() { return printing_ ? canvas_.get() : nullptr; }

void TPdfPrinter::BeginDoc() {
    TPrinterDevice d = Device();
    writer_ = std::make_unique<QPdfWriter>(QString::fromStdString(fileName_));
    // Title, resolution and page size are set before the canvas is opened on the writer, so they
    // hold from the first page. With the device's resolution, one canvas unit is one device pixel.
    writer_->setResolution(d.DpiX);
    writer_->setTitle(QString::fromStdString(Title));
    // The page size is worked back from the turned pixels, so landscape needs no separate setting:
    // 5100 pixels at 600 dpi are 215.9 mm.
    QSizeF mm(d.PhysicalWidth * 25.4 / d.DpiX, d.PhysicalHeight * 25.4 / d.DpiY);
    writer_->setPageSize(QPageSize(mm, QPageSize::Millimeter));
    // The writer gets no margins of its own, because the shift to the printable corner already
    // accounts for them; both together would move the drawing twice.
    writer_->setPageMargins(QMarginsF(0, 0, 0, 0));
    canvas_ = std::make_unique<TCanvas>(writer_.get());
    ToPrintableOrigin(*canvas_, d);
    pageNumber_ = 1;
    aborted_ = false;
    printing_ = true;
}

void TPdfPrinter::NewPage() {
    if (!printing_) return;
    writer_->newPage();
    // The same painter carries on across pages and keeps its transform. Without this reset the
    // printable offset would be added again on each page, and a transform left by the caller would
    // leak into the next one.
    canvas_->Painter()->resetTransform();
    ToPrintableOrigin(*canvas_, Device());
    ++pageNumber_;
}

void TPdfPrinter::EndDoc() {
    // The painter must end before the writer it draws on is destroyed. With no document open, both
    // steps find nothing to do.
    if (canvas_) canvas_->End();
    canvas_.reset();
    writer_.reset();
    printing_ = false;
}

void TPdfPrinter::Abort() {
    if (canvas_) canvas_->End();
    canvas_.reset();
    writer_.reset();
    // Removed only after the writer is gone, so nothing is still writing to the file.
    std::remove(fileName_.c_str());
    printing_ = false;
    aborted_ = true;
}

// ---------------------------------------------------------------------------
// TSystemPrinter

namespace {

// The CUPS client library, bound at run time (Qt's print support loads the
// same one): the document drawn through Qt goes to the server as a PDF job.
struct CupsOption {
    // The two fields must keep the order and types of the CUPS library's own option structure,
    // because its functions read and fill this array directly.
    char* name;
    char* value;
};
struct CupsApi {
    int (*printFile)(const char*, const char*, const char*, int, CupsOption*) = nullptr;
    int (*addOption)(const char*, const char*, int, CupsOption**) = nullptr;
    void (*freeOptions)(int, CupsOption*) = nullptr;
    const char* (*lastErrorString)() = nullptr;
    const char* (*getPpd)(const char*) = nullptr;
    bool ok = false;
};

// The library is loaded once, on the first call, and never unloaded, so the function pointers stay
// valid. If it cannot be opened, ok stays false and callers must check that before using any
// pointer.
const CupsApi& Cups() {
    static CupsApi api = [] {
        CupsApi a;
        void* h = dlopen("libcups.so.2", RTLD_NOW);
        if (!h) return a;
        a.printFile = reinterpret_cast<decltype(a.printFile)>(dlsym(h, "cupsPrintFile"));
        a.addOption = reinterpret_cast<decltype(a.addOption)>(dlsym(h, "cupsAddOption"));
        a.freeOptions = reinterpret_cast<decltype(a.freeOptions)>(dlsym(h, "cupsFreeOptions"));
        a.lastErrorString = reinterpret_cast<decltype(a.lastErrorString)>(dlsym(h, "cupsLastErrorString"));
        a.getPpd = reinterpret_cast<decltype(a.getPpd)>(dlsym(h, "cupsGetPPD"));
        // getPpd is left out of the test: printing works without it, and Bins checks it
        // separately.
        a.ok = a.printFile && a.addOption && a.freeOptions && a.lastErrorString;
        return a;
    }();
    return api;
}

// A private file for the document while it is drawn.
std::string NewSpoolFile() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zq-print-XXXXXX";
    // mkstemp replaces the X characters in place and creates the file, so the name is unique and
    // already taken. The descriptor is closed because the writers reopen the file by name, and the
    // caller has to delete it.
    int fd = mkstemp(pattern.data());
    if (fd < 0) throw EPrinter("The printer could not create its spool file");
    close(fd);
    return pattern;
}

}  // namespace

// False both when there is no application object and when it is a console-only QCoreApplication.
bool SystemPrintingAvailable() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

std::vector<std::string> InstalledPrinters() {
    std::vector<std::string> names;
    for (const QString& n : QPrinterInfo::availablePrinterNames()) names.push_back(FromQString(n));
    return names;
}

std::string DefaultPrinterName() { return FromQString(QPrinterInfo::defaultPrinterName()); }

TSystemPrinter::TSystemPrinter() : printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)), canvas_(std::make_unique<TCanvas>()) {
    Refresh();
}

TSystemPrinter::~TSystemPrinter() {
    if (printing_) Abort();
}

void TSystemPrinter::Refresh() {
    // The selected name is read before the list is replaced, since index_ refers to the old list.
    // The selection is then found again by name, as its position may have changed; if the printer
    // is gone, index_ stays -1.
    const std::string current = index_ >= 0 ? Name() : std::string();
    printers_ = InstalledPrinters();
    index_ = -1;
    for (size_t i = 0; i < printers_.size() && !current.empty(); ++i)
        if (printers_[i] == current) index_ = static_cast<int>(i);
}

void TSystemPrinter::SetPrinterIndex(int Index) {
    if (printing_) throw EPrinter("Cannot change the printer while printing");
    // An index of -1 is allowed and means no explicit choice, in which case Name falls back to the
    // default printer.
    if (Index < -1 || Index >= static_cast<int>(printers_.size())) throw EPrinter("Printer selected is not valid");
    index_ = Index;
    printer_->setPrinterName(ToQString(Name()));
}

// Tries the selected printer, then the system default, then the first installed one; an empty
// result means there is no printer at all, which applySettings reports.
std::string TSystemPrinter::Name() const {
    if (index_ >= 0) return printers_[static_cast<size_t>(index_)];
    std::string def = DefaultPrinterName();
    if (!def.empty()) return def;
    return printers_.empty() ? std::string() : printers_.front();
}

TPrinterOrientation TSystemPrinter::Orientation() const {
    return printer_->pageLayout().orientation() == QPageLayout::Landscape ? poLandscape : poPortrait;
}

void TSystemPrinter::SetOrientation(TPrinterOrientation Value) {
    printer_->setPageOrientation(Value == poLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

// Picks the first case that fits: a form added in this session, a custom size given by the caller,
// a standard paper, and otherwise A4. So an unknown code raises no error but changes the paper to
// A4.
void TSystemPrinter::SetPaper(int Code, int Width, int Length) {
    if (printing_) throw EPrinter("Cannot change the paper while printing");
    QPageSize size;
    int w = 0, l = 0;
    std::string formName;
    if (Code > DMPAPER_USER) {
        for (const TPaperSize& f : Forms())
            if (f.Code == Code) {
                w = f.Width;
                l = f.Length;
                formName = f.Name;
            }
    }
    if (!formName.empty()) {
        // ExactMatch keeps Qt from replacing the form with a standard paper of nearly the same
        // size.
        size = QPageSize(QSizeF(w / 10.0, l / 10.0), QPageSize::Millimeter, ToQString(formName), QPageSize::ExactMatch);
        paperCode_ = Code;
    } else if ((Code == DMPAPER_USER || Code == 0 || Code > DMPAPER_USER) && Length > 0 && Width > 0) {
        // A form of an earlier session that this one has not added keeps its size.
        size = QPageSize(QSizeF(Width / 10.0, Length / 10.0), QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
        // The caller's form code is not kept, because no form in this session carries it;
        // MediaName then describes the paper by its size.
        paperCode_ = DMPAPER_USER;
    } else if (StandardPaperSize(Code, w, l)) {
        size = QPageSize(QPageSize::id(Code));
        paperCode_ = Code;
    } else {
        size = QPageSize(QPageSize::A4);
        paperCode_ = DMPAPER_A4;
    }
    // The stored size is read back from the page size actually chosen, so it agrees with what Qt
    // is given in each of the cases above.
    const QSizeF mm = size.size(QPageSize::Millimeter);
    paperWidth_ = static_cast<int>(mm.width() * 10 + 0.5);
    paperLength_ = static_cast<int>(mm.height() * 10 + 0.5);
    printer_->setPageSize(size);
}

std::vector<TPaperSize> TSystemPrinter::Papers() const {
    std::vector<TPaperSize> papers;
    const QPrinterInfo info = QPrinterInfo::printerInfo(ToQString(Name()));
    for (const QPageSize& ps : info.supportedPageSizes()) {
        const int code = ps.windowsId();
        // Sizes without a standard code are skipped: SetPaper could not find them by code, and
        // codes above DMPAPER_USER belong to the added forms.
        if (code <= 0 || code >= DMPAPER_USER) continue;
        const QSizeF mm = ps.size(QPageSize::Millimeter);
        papers.push_back({code, static_cast<int>(mm.width() * 10 + 0.5), static_cast<int>(mm.height() * 10 + 0.5),
                          FromQString(ps.name())});
    }
    for (const TPaperSize& f : Forms()) papers.push_back(f);
    return papers;
}

// Names the paper for the CUPS media option: a standard paper by its key, such as A4, and anything
// else by size. A form of 1000 by 1505 tenths becomes "Custom.100x150.5mm", with the decimal
// written only when it is not zero.
std::string TSystemPrinter::MediaName() const {
    int w = 0, l = 0;
    if (paperCode_ < DMPAPER_USER && StandardPaperSize(paperCode_, w, l))
        return FromQString(QPageSize::key(QPageSize::id(paperCode_)));
    auto mm = [](int tenths) {
        std::string s = std::to_string(tenths / 10);
        if (tenths % 10) s += "." + std::to_string(tenths % 10);
        return s;
    };
    return "Custom." + mm(paperWidth_) + "x" + mm(paperLength_) + "mm";
}

// Scans the text line by line and collects the choices between the opening and closing lines of
// the InputSlot group, in file order. Without such a group the list is empty.
std::vector<TPaperBin> PpdInputSlots(const std::string& PpdText) {
    std::vector<TPaperBin> bins;
    bool inside = false;
    size_t pos = 0;
    while (pos < PpdText.size()) {
        size_t end = PpdText.find('\n', pos);
        // A last line without a newline is still read.
        if (end == std::string::npos) end = PpdText.size();
        std::string line = PpdText.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The prefix is 18 characters long; checking the one after it keeps out longer keywords
        // that merely begin with InputSlot.
        if (line.rfind("*OpenUI *InputSlot", 0) == 0 && (line.size() == 18 || line[18] == '/' || line[18] == ':')) {
            inside = true;
            continue;
        }
        if (!inside) continue;
        if (line.rfind("*CloseUI", 0) == 0) break;
        // "*InputSlot Keyword/Name: code"; the name is optional.
        if (line.rfind("*InputSlot ", 0) != 0) continue;
        const size_t colon = line.find(':', 11);
        if (colon == std::string::npos) continue;
        // The choice starts after the 11 characters of "*InputSlot ". From "Tray1/Upper Tray:"
        // come the keyword "Tray1" and the name "Upper Tray"; with no slash the keyword serves as
        // both.
        std::string choice = line.substr(11, colon - 11);
        while (!choice.empty() && choice.back() == ' ') choice.pop_back();
        if (choice.empty()) continue;
        const size_t slash = choice.find('/');
        TPaperBin bin;
        bin.Keyword = choice.substr(0, slash);
        bin.Name = slash == std::string::npos ? bin.Keyword : choice.substr(slash + 1);
        // Numbers start at 1 because a Bin of 0 means that no bin was chosen; submit subtracts 1
        // to index the list.
        bin.Number = static_cast<int>(bins.size()) + 1;
        bins.push_back(bin);
    }
    return bins;
}

std::vector<TPaperBin> TSystemPrinter::Bins() const {
    const CupsApi& cups = Cups();
    const std::string name = Name();
    if (!cups.ok || !cups.getPpd || name.empty()) return {};
    // CUPS gives a private copy of the queue's PPD; a queue without one has no bins.
    const char* file = cups.getPpd(name.c_str());
    if (!file) return {};
    // The returned name sits in storage that CUPS reuses, so it is copied at once. The file is
    // temporary and the caller's to delete, which happens as soon as it has been read.
    const std::string path = file;
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    return PpdInputSlots(text);
}

// Paper and page rectangles come from Qt with the orientation already applied, so Turned is not
// used here. The offsets are the distance from the paper's corner to that of the printable area.
TPrinterDevice TSystemPrinter::Device() const {
    TPrinterDevice d;
    d.DpiX = PixelsPerInchX();
    d.DpiY = PixelsPerInchY();
    const QRect paper = printer_->paperRect(QPrinter::DevicePixel).toRect();
    const QRect page = printer_->pageRect(QPrinter::DevicePixel).toRect();
    const QRectF pageMm = printer_->pageRect(QPrinter::Millimeter);
    d.PhysicalWidth = paper.width();
    d.PhysicalHeight = paper.height();
    d.OffsetX = page.left() - paper.left();
    d.OffsetY = page.top() - paper.top();
    d.HorzSizeMm = static_cast<int>(pageMm.width());
    d.VertSizeMm = static_cast<int>(pageMm.height());
    return d;
}

int TSystemPrinter::PageWidth() const { return printer_->pageRect(QPrinter::DevicePixel).toRect().width(); }
int TSystemPrinter::PageHeight() const { return printer_->pageRect(QPrinter::DevicePixel).toRect().height(); }
int TSystemPrinter::PhysicalWidth() const { return printer_->paperRect(QPrinter::DevicePixel).toRect().width(); }
int TSystemPrinter::PhysicalHeight() const { return printer_->paperRect(QPrinter::DevicePixel).toRect().height(); }
int TSystemPrinter::PixelsPerInchX() const { return printer_->logicalDpiX(); }
int TSystemPrinter::PixelsPerInchY() const { return printer_->logicalDpiY(); }

TCanvas* TSystemPrinter::Canvas() { return printing_ ? canvas_.get() : nullptr; }

void TSystemPrinter::applySettings() {
    // The pages are drawn into a PDF file first: an aborted document then
    // never reaches the printer (Qt's own CUPS output cannot be aborted).
    if (OutputFileName.empty()) {
        // Printer and library are checked before the spool file is made, so a failure here leaves
        // no file behind. With an output file name neither is needed, and spoolFile_ stays empty.
        if (Name().empty()) throw EPrinter("There is no default printer currently selected");
        if (!Cups().ok) throw EPrinter("The CUPS client library (libcups.so.2) is not installed");
        spoolFile_ = NewSpoolFile();
    }
    printer_->setOutputFormat(QPrinter::PdfFormat);
    printer_->setOutputFileName(QString::fromLocal8Bit((OutputFileName.empty() ? spoolFile_ : OutputFileName).c_str()));
    printer_->setDocName(ToQString(Title));
    // With full page off, Qt puts the painter's origin at the printable corner itself, so this
    // printer needs no ToPrintableOrigin.
    printer_->setFullPage(false);
}

void TSystemPrinter::submit() {
    const CupsApi& cups = Cups();
    CupsOption* options = nullptr;
    int n = 0;
    const std::string copies = std::to_string(Copies < 1 ? 1 : Copies);
    // addOption may move the array and returns the new count, so both n and options must be
    // carried from call to call and released with freeOptions on every way out.
    n = cups.addOption("copies", copies.c_str(), n, &options);
    const std::string media = MediaName();
    n = cups.addOption("media", media.c_str(), n, &options);
    n = cups.addOption("multiple-document-handling",
                       Collate ? "separate-documents-collated-copies" : "separate-documents-uncollated-copies", n,
                       &options);
    const std::string name = Name();
    if (Bin > 0) {
        const std::vector<TPaperBin> bins = Bins();
        // Checked against the queue's current list before anything is sent. The options and the
        // spool file are released before the throw, as no later step would do it.
        if (Bin > static_cast<int>(bins.size())) {
            cups.freeOptions(n, options);
            std::remove(spoolFile_.c_str());
            spoolFile_.clear();
            throw EPrinter("The printer " + name + " has no paper bin " + std::to_string(Bin));
        }
        n = cups.addOption("InputSlot", bins[static_cast<size_t>(Bin - 1)].Keyword.c_str(), n, &options);
    }
    const int job = cups.printFile(name.c_str(), spoolFile_.c_str(), Title.empty() ? "Korvo" : Title.c_str(), n, options);
    cups.freeOptions(n, options);
    // The spool file is removed whether or not the job was accepted, since printFile has finished
    // with it by then. A job number of 0 means failure.
    std::remove(spoolFile_.c_str());
    spoolFile_.clear();
    if (job == 0) throw EPrinter("The printer " + name + " did not take the document: " + cups.lastErrorString());
}

void TSystemPrinter::BeginDoc() {
    if (printing_) throw EPrinter("Printing in progress");
    applySettings();
    aborted_ = false;
    canvas_->Begin(printer_.get());
    if (!canvas_->Active()) throw EPrinter("The printer " + Name() + " could not start the document");
    // Set only once the canvas is active, so after a failed start Canvas still returns null and
    // NewPage still refuses.
    printing_ = true;
    pageNumber_ = 1;
}

void TSystemPrinter::NewPage() {
    if (!printing_) throw EPrinter("Printer is not currently printing");
    if (!printer_->newPage()) throw EPrinter("The printer " + Name() + " could not start a new page");
    ++pageNumber_;
}

void TSystemPrinter::EndDoc() {
    if (!printing_) throw EPrinter("Printer is not currently printing");
    // Cleared first, so that an error while finishing or submitting still leaves the printer ready
    // for another BeginDoc.
    printing_ = false;
    // Ending the painter makes Qt complete the PDF, so the error state is meaningful only after
    // this.
    canvas_->End();
    if (printer_->printerState() == QPrinter::Error) {
        if (!spoolFile_.empty()) std::remove(spoolFile_.c_str());
        spoolFile_.clear();
        throw EPrinter("The printer " + Name() + " could not write the document");
    }
    // An empty spool name means the document went to the file that was asked for, and no job is
    // sent.
    if (!spoolFile_.empty()) submit();
}

// Does nothing when no document is open, so a finished output file is not deleted by a late call.
void TSystemPrinter::Abort() {
    if (!printing_) return;
    printing_ = false;
    aborted_ = true;
    canvas_->End();
    // What was drawn is dropped, also a file that was asked for.
    std::remove((spoolFile_.empty() ? OutputFileName : spoolFile_).c_str());
    spoolFile_.clear();
}

void TSystemPrinter::WriteRaw(const std::string& Bytes) {
    if (!OutputFileName.empty()) {
        // Raw bytes are appended to the output file, so several calls add up there, whereas each
        // call without a file name sends its own job.
        TFilePrinter(OutputFileName).WriteRaw(Bytes);
        return;
    }
    SendRawPrintJob(Name(), Title, Bytes, Copies);
}

void SendRawPrintJob(const std::string& Queue, const std::string& Title, const std::string& Bytes, int Copies) {
    const CupsApi& cups = Cups();
    if (!cups.ok) throw EPrinter("The CUPS client library (libcups.so.2) is not installed");
    const std::string file = NewSpoolFile();
    // Deletes the spool file on every exit, including the throws below. It holds only a reference,
    // so file must be declared before it in order to outlive it.
    struct Drop {
        const std::string& f;
        ~Drop() { std::remove(f.c_str()); }
    } drop{file};
    TFilePrinter(file).WriteRaw(Bytes);
    CupsOption* options = nullptr;
    // The raw option makes CUPS pass the bytes to the printer without converting them.
    int n = cups.addOption("raw", "true", 0, &options);
    const std::string copies = std::to_string(Copies < 1 ? 1 : Copies);
    n = cups.addOption("copies", copies.c_str(), n, &options);
    const int job = cups.printFile(Queue.c_str(), file.c_str(), Title.empty() ? "Korvo" : Title.c_str(), n, options);
    cups.freeOptions(n, options);
    if (job == 0) throw EPrinter("The printer " + Queue + " did not take the document: " + cups.lastErrorString());
}

// Created on the first call and shared from then on, so its paper, orientation and selected
// printer are common to all callers. The Qt application object must exist before that first call,
// because a QPrinter is constructed here.
TSystemPrinter& Printer() {
    static TSystemPrinter printer;
    return printer;
}
