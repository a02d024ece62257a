/*
 * Moves print settings between the user's configuration, a device mode record and a system
 * printer, and finds printers by name. GetPrinterDevMode and SetPrinterFromDevMode are the two
 * directions, and ApplyPrinterConfig chains them with the configuration laid over the printer's
 * present values in between. NewUserPrinter uses FindPrinterIndex to pick the printer for a
 * listing and then fills its font list through the font source defined here.
 * InstallPrinterServices hands the same reading of settings to the core as callbacks.
 */
#include "printing/ZQ7PRNDL.h"

#include <QPrinter>

#include <climits>
#include <cmath>

#include "platform/ui/Printers.h"
#include "platform/ui/QtText.h"

namespace {

TZQ1ConfiguracioImpressora& config() { return ZQ7GLOB->PrinterConfiguration; }

// Matches the full name exactly, unlike FindPrinterIndex, which compares names without their port;
// -1 when there is none.
int selectByName(TSystemPrinter& Printer, const std::string& Name) {
    for (size_t i = 0; i < Printer.Printers().size(); ++i)
        if (Printer.Printers()[i] == Name) return static_cast<int>(i);
    return -1;
}

}  // namespace

// On false neither output has been touched. The name is cut to DeviceNameLength, so a longer one
// comes back shortened in both outputs.
bool GetPrinterDevMode(TSystemPrinter& Printer, TZQ7DevMode& DevMode, std::string& DeviceName) {
    if (!Printer.HasPrinter()) return false;
    DeviceName = Printer.Name().substr(0, DeviceNameLength);
    DevMode.dmDeviceName = DeviceName;
    DevMode.dmOrientation = Printer.Orientation() == poLandscape ? 2 : 1;
    DevMode.dmPaperSize = static_cast<int16_t>(Printer.PaperCode());
    DevMode.dmPaperLength = static_cast<int16_t>(Printer.PaperLength());
    DevMode.dmPaperWidth = static_cast<int16_t>(Printer.PaperWidth());
    DevMode.dmCopies = static_cast<int16_t>(Printer.Copies);
    DevMode.dmCollate = Printer.Collate ? 1 : 0;
    DevMode.dmDefaultSource = static_cast<int16_t>(Printer.Bin);
    DevMode.dmPrintQuality = static_cast<int16_t>(Printer.PixelsPerInchX());
    DevMode.dmYResolution = static_cast<int16_t>(Printer.PixelsPerInchY());
    DevMode.DriverExtra.clear();   // CUPS keeps no private block
    return true;
}

void SetPrinterFromDevMode(TSystemPrinter& Printer, const TZQ7DevMode& DevMode) {
    // A paper size of 0 counts as a custom paper, described by the width and length that follow.
    Printer.SetPaper(DevMode.dmPaperSize == 0 ? DMPAPER_USER : DevMode.dmPaperSize, DevMode.dmPaperWidth,
                     DevMode.dmPaperLength);
    // Only the low byte decides: 0x0102 gives 2 and so landscape, and a value other than 2 gives
    // portrait.
    Printer.SetOrientation((DevMode.dmOrientation & 0xFF) == 2 ? poLandscape : poPortrait);
    Printer.Copies = DevMode.dmCopies < 1 ? 1 : DevMode.dmCopies;
    Printer.Collate = DevMode.dmCollate != 0;
    // Settings written on another system may name a bin this queue lacks:
    // the queue's own choice then stands.
    const int bin = DevMode.dmDefaultSource;
    // Bins are numbered from 1. With three bins, 3 is kept while 4 or a negative number becomes 0.
    Printer.Bin = bin > 0 && bin <= static_cast<int>(Printer.Bins().size()) ? bin : 0;
}

bool ApplyPrinterConfig(const TZQ1ConfiguracioImpressora& Config, TSystemPrinter& Printer) {
    TZQ7DevMode dm;
    std::string name;
    if (!GetPrinterDevMode(Printer, dm, name)) return false;
    PrinterConfigToDevMode(Config, dm, name);
    SetPrinterFromDevMode(Printer, dm);
    return true;
}

// The result can still be -1, when the printer has no index and its own name is not in the list
// either.
int FindPrinterIndex(TSystemPrinter& Printer, const std::string& Name) {
    auto current = [&] {
        if (Printer.PrinterIndex() >= 0) return Printer.PrinterIndex();
        return selectByName(Printer, Printer.Name());
    };
    if (Name.empty()) return current();
    const std::string base = PrinterBaseName(Name);
    for (size_t i = 0; i < Printer.Printers().size(); ++i)
        if (PrinterBaseName(Printer.Printers()[i]) == base) return static_cast<int>(i);
    return current();
}

namespace {

// Holds a reference to the printer, so the printer must outlive this object. The map mode is only
// remembered here and does not reach the printer.
class TPrinterFontSource : public TFontPrinter {
public:
    explicit TPrinterFontSource(TPrinter& Printer) : printer_(Printer) {}
    intptr_t Handle() const override { return reinterpret_cast<intptr_t>(&printer_); }
    int MapMode() const override { return mapMode_; }
    void SetMapMode(int Mode) override { mapMode_ = Mode; }
    std::vector<TPrinterFontInfo> EnumerateFonts() override {
        // Printers reached through CUPS offer no fonts of their own.
        if (!printer_.HasDeviceFonts())
            return {};
        throw EPrinter("The device fonts of the printer " + printer_.Name() + " are not built");
    }

private:
    TPrinter& printer_;
    int mapMode_ = 1;
};

}  // namespace

std::unique_ptr<TFontPrinter> PrinterFontSource(TPrinter& Printer) {
    return std::make_unique<TPrinterFontSource>(Printer);
}

std::unique_ptr<TPrinter> NewUserPrinter(TPrinterFontList& Fonts) {
    Fonts.clear();
    std::unique_ptr<TPrinter> result;
    if (SystemPrintingAvailable() && !InstalledPrinters().empty()) {
        auto p = std::make_unique<TSystemPrinter>();
        if (p->HasPrinter()) {
            const TZQ1ConfiguracioImpressora& c = config();
            p->SetPrinterIndex(FindPrinterIndex(*p, c.Settings.PrinterName));
            TZQ7DevMode dm;
            std::string name;
            // The stored orientation is applied only when it is 1 or 2 and the printer yields a
            // device mode.
            if (GetPrinterDevMode(*p, dm, name) && (c.Orientation == 1 || c.Orientation == 2))
                p->SetOrientation(c.Orientation == 2 ? poLandscape : poPortrait);
            result = std::move(p);
        }
    }
    // Reached with no result when printing is unavailable, no printer is installed or the system
    // printer object has none; the caller thus gets an object in each case.
    if (!result) result = std::make_unique<TNoPrinter>();
    try {
        LoadPrinterFonts(*PrinterFontSource(*result), Fonts);
    } catch (...) {
        Fonts.clear();   // a printer without a font list still prints
    }
    return result;
}

void InstallPrinterServices() {
    PrinterServices.PrinterNames = [] { return InstalledPrinters(); };
    PrinterServices.CurrentPrinterName = [] { return Printer().HasPrinter() ? Printer().Name() : ""; };
    PrinterServices.ReadDevMode = [](const std::string& Name, TZQ7DevMode& DevMode) {
        // A printer object of its own is used, so reading another printer's settings does not
        // change the selection of the shared Printer(). A name that is not found leaves this
        // object on the printer it started with.
        TSystemPrinter p;
        if (!Name.empty()) {
            const int i = selectByName(p, Name);
            if (i >= 0) p.SetPrinterIndex(i);
        }
        std::string device;
        return GetPrinterDevMode(p, DevMode, device);
    };
}
