// platform/ui/EmfRecorder.h: a page drawn into an enhanced metafile as
// drawing records, so that a reader of the page finds its text as text (with
// its font, size and colour), its lines and fills as shapes and its pictures
// as bitmaps.
#pragma once

#include <QPaintDevice>

#include <memory>
#include <string>

#include "platform/ui/Printers.h"

class TEmfEngine;

// One page: a paint device of the device's physical page in pixels whose
// drawing becomes metafile records. PaperWidth and PaperHeight (hundredths of
// a millimetre, 0 for the page's own size) are the paper the frame names.
class TEmfPageDevice : public QPaintDevice {
public:
    TEmfPageDevice(const TPrinterDevice& Device, int PaperWidth = 0, int PaperHeight = 0);
    ~TEmfPageDevice() override;
    QPaintEngine* paintEngine() const override;
    // The whole metafile as drawn so far (header, records, end record).
    std::string Bytes() const;

protected:
    int metric(PaintDeviceMetric m) const override;

private:
    TPrinterDevice device_;
    int paperWidth_, paperHeight_;
    std::unique_ptr<TEmfEngine> engine_;
};

// Pages recorded into enhanced metafiles kept in memory.
class TMetafilePrinter : public TPagedPrinter {
public:
    explicit TMetafilePrinter(const TPrinterDevice& Device, int PaperWidth = 0, int PaperHeight = 0);
    ~TMetafilePrinter() override;
    std::string Name() const override { return "Metafiles"; }
    TPrinterDevice Device() const override;
    // The finished pages, each a whole enhanced metafile (empty after Abort).
    const std::vector<std::string>& Pages() const { return pages_; }

protected:
    std::unique_ptr<TCanvas> OpenPage() override;
    void KeepPage() override;
    void DropPages() override;

private:
    TPrinterDevice device_;
    int paperWidth_ = 0, paperHeight_ = 0;
    std::vector<std::string> pages_;
    std::unique_ptr<TEmfPageDevice> page_;
};
