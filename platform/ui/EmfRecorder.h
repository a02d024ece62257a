// platform/ui/EmfRecorder.h: a page drawn into an enhanced metafile as
// drawing records, so that a reader of the page finds its text as text (with
// its font, size and colour), its lines and fills as shapes and its pictures
// as bitmaps.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/PageDevice.h"
#include "platform/ui/Printers.h"

class QPainter;
class TEmfEngine;

// One page: a paint device of the device's physical page in pixels whose
// drawing becomes metafile records. PaperWidth and PaperHeight (hundredths of
// a millimetre, 0 for the page's own size) are the paper the frame names.
class TEmfPageDevice : public TPrinterPageDevice {
public:
    TEmfPageDevice(const TPrinterDevice& Device, int PaperWidth = 0, int PaperHeight = 0);
    ~TEmfPageDevice() override;
    QPaintEngine* paintEngine() const override;
    // The whole metafile as drawn so far (header, records, end record).
    std::string Bytes() const;

private:
    std::unique_ptr<TEmfEngine> engine_;
};

// Paint draws a picture of Width x Height pixels (96 dots per inch) that is
// kept as a metafile file: written aside, it takes Path's place when
// complete. False with the reason when it could not be written (an old file
// then stays).
bool WriteEnhancedMetafile(const std::string& Path, int Width, int Height, const std::function<void(QPainter&)>& Paint,
                           std::string* Error = nullptr);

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
