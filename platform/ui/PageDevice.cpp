/*
 * Answers Qt's questions about a printer page from the stored device figures, so a painter lays
 * out in the printer's pixels and resolution.
 */
#include "platform/ui/PageDevice.h"

#include <algorithm>

int TPrinterPageDevice::metric(PaintDeviceMetric m) const {
    switch (m) {
        case PdmWidth: return device_.PhysicalWidth;
        case PdmHeight: return device_.PhysicalHeight;
        case PdmWidthMM:
            // Known paper wins; otherwise pixels are converted and truncated: 4960 pixels at 600
            // dpi give 2099 tenths, so 209 mm.
            return paperWidth_ > 0 ? paperWidth_ / 100 : device_.PhysicalWidth * 254 / std::max(1, device_.DpiX) / 10;
        case PdmHeightMM:
            return paperHeight_ > 0 ? paperHeight_ / 100 : device_.PhysicalHeight * 254 / std::max(1, device_.DpiY) / 10;
        case PdmNumColors: return 0x7fffffff;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmPhysicalDpiX: return device_.DpiX;
        case PdmDpiY:
        case PdmPhysicalDpiY: return device_.DpiY;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
        default: return QPaintDevice::metric(m);
    }
}
