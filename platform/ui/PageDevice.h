// platform/ui/PageDevice.h: a paint device standing for a printer's page, so
// that what is drawn on it is laid out as on the printer itself.
#pragma once

#include <QPaintDevice>

#include "platform/ui/Printers.h"

// The device's physical page in pixels at its resolution. PaperWidth and
// PaperHeight (hundredths of a millimetre, 0 for the page's own size) give
// the size in millimetres when the paper is known apart from the pixels.
class TPrinterPageDevice : public QPaintDevice {
public:
    explicit TPrinterPageDevice(const TPrinterDevice& Device, int PaperWidth = 0, int PaperHeight = 0)
        : device_(Device), paperWidth_(PaperWidth), paperHeight_(PaperHeight) {}
    const TPrinterDevice& Device() const { return device_; }
    int PaperWidth() const { return paperWidth_; }
    int PaperHeight() const { return paperHeight_; }

protected:
    int metric(PaintDeviceMetric m) const override;

private:
    TPrinterDevice device_;
    int paperWidth_, paperHeight_;
};
