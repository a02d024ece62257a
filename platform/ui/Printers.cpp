#include "platform/ui/Printers.h"

#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <cstdio>
#include <utility>

TPrinter::~TPrinter() = default;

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
// TImagePrinter

TImagePrinter::~TImagePrinter() {
    if (canvas_) canvas_->End();
}

TPrinterDevice TImagePrinter::Device() const { return Turned(device_, orientation_); }

TCanvas* TImagePrinter::Canvas() { return printing_ ? canvas_.get() : nullptr; }

void TImagePrinter::startPage() {
    TPrinterDevice d = Device();
    page_ = std::make_unique<TBitmap>(d.PhysicalWidth, d.PhysicalHeight);
    page_->Image().fill(Qt::white);
    page_->Image().setDotsPerMeterX(static_cast<int>(d.DpiX / 0.0254 + 0.5));
    page_->Image().setDotsPerMeterY(static_cast<int>(d.DpiY / 0.0254 + 0.5));
    canvas_ = std::make_unique<TCanvas>(&page_->Image());
    ToPrintableOrigin(*canvas_, d);
    ++pageNumber_;
}

void TImagePrinter::finishPage() {
    if (!canvas_) return;
    canvas_->End();
    canvas_.reset();
    pages_.push_back(*page_);
    page_.reset();
}

void TImagePrinter::BeginDoc() {
    pages_.clear();
    pageNumber_ = 0;
    aborted_ = false;
    printing_ = true;
    startPage();
}

void TImagePrinter::NewPage() {
    finishPage();
    startPage();
}

void TImagePrinter::EndDoc() {
    finishPage();
    printing_ = false;
}

void TImagePrinter::Abort() {
    if (canvas_) canvas_->End();
    canvas_.reset();
    page_.reset();
    pages_.clear();
    printing_ = false;
    aborted_ = true;
}

// ---------------------------------------------------------------------------
// TPdfPrinter

TPdfPrinter::TPdfPrinter(const std::string& FileName, const TPrinterDevice& Device)
    : fileName_(FileName), device_(Device) {}

TPdfPrinter::~TPdfPrinter() {
    if (printing_) Abort();
}

TPrinterDevice TPdfPrinter::Device() const { return Turned(device_, orientation_); }

TCanvas* TPdfPrinter::Canvas() { return printing_ ? canvas_.get() : nullptr; }

void TPdfPrinter::BeginDoc() {
    TPrinterDevice d = Device();
    writer_ = std::make_unique<QPdfWriter>(QString::fromStdString(fileName_));
    writer_->setResolution(d.DpiX);
    writer_->setTitle(QString::fromStdString(Title));
    QSizeF mm(d.PhysicalWidth * 25.4 / d.DpiX, d.PhysicalHeight * 25.4 / d.DpiY);
    writer_->setPageSize(QPageSize(mm, QPageSize::Millimeter));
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
    canvas_->Painter()->resetTransform();
    ToPrintableOrigin(*canvas_, Device());
    ++pageNumber_;
}

void TPdfPrinter::EndDoc() {
    if (canvas_) canvas_->End();
    canvas_.reset();
    writer_.reset();
    printing_ = false;
}

void TPdfPrinter::Abort() {
    if (canvas_) canvas_->End();
    canvas_.reset();
    writer_.reset();
    std::remove(fileName_.c_str());
    printing_ = false;
    aborted_ = true;
}
