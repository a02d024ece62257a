// The user's printer settings and printer configuration of the global data
// module: printer names without their port, the users table's printer
// fields, the device-mode copy that a configuration carries and the display
// texts of a configuration. The printers themselves belong to the window
// layer, which installs PrinterServices.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/ZQ7VGLOB.h"

class TDataSet;

// A printer's device mode: the public settings and the driver's private bytes
// (DEVMODE's field names).
struct TZQ7DevMode {
    std::string dmDeviceName;
    int16_t dmOrientation = 1;
    int16_t dmPaperSize = 9;
    int16_t dmPaperLength = 0;
    int16_t dmPaperWidth = 0;
    int16_t dmDefaultSource = 0;
    int16_t dmPrintQuality = 0;
    int16_t dmColor = 1;
    int16_t dmYResolution = 0;
    int16_t dmCopies = 1;
    int16_t dmCollate = 0;
    uint32_t dmFields = 0;
    std::vector<uint8_t> DriverExtra;   // dmDriverExtra bytes
};

// What the window layer gives the core about the system's printers.
struct TZQ7PrinterServices {
    std::function<std::vector<std::string>()> PrinterNames;
    std::function<std::string()> CurrentPrinterName;   // "" when the system has none
    // The device mode of the named printer ("" for the current); false when
    // the printer has none.
    std::function<bool(const std::string& Name, TZQ7DevMode& DevMode)> ReadDevMode;
};
extern TZQ7PrinterServices PrinterServices;

constexpr size_t DeviceNameLength = 132;

// Name cut before its last " on " (the port), then before its last
// " en la sesión " (the terminal session).
std::string PrinterBaseName(const std::string& Name);
// PrinterBaseName of Name, or of the current printer when Name is empty;
// empty when the system has no printer.
std::string ResolvePrinterName(const std::string& Name);

// "00", "10" bold, "01" italic, "11" both.
std::string FontStyleCaption(const std::string& Code);
struct TZQ7FontStyle {
    bool Bold = false;
    bool Italic = false;
    bool operator==(const TZQ7FontStyle&) const = default;
};
TZQ7FontStyle DecodeFontStyle(const std::string& Code);
std::string EncodeFontStyle(TZQ7FontStyle Style);

// Reads the user's settings of one printer (Slot 0 main, 1 second: fields with
// "_2") from the users table positioned on the user's record.
void LoadUserPrinterSettings(int Slot, TDataSet& UsersTable);

// The configuration's fields to and from a device mode. The driver's private
// bytes go into the block only for the same device name and the same size.
void PrinterConfigToDevMode(const TZQ1ConfiguracioImpressora& Config, TZQ7DevMode& DevMode,
                            const std::string& DeviceName);
// A device name that changed brings the settings of the user's printer it
// names (the second printer's, else the main printer's).
void DevModeToPrinterConfig(const TZQ7DevMode& DevMode, const std::string& DeviceName,
                            TZQ1ConfiguracioImpressora& Config);

// Whole copy: settings, orientation, the nine values, device name and the
// device-mode copy.
void AssignPrinterConfig(TZQ1ConfiguracioImpressora& Target, const TZQ1ConfiguracioImpressora& Source);
// Reads the device mode of the user's printer of Slot into the configuration.
void LoadPrinterConfigFromPrinter(TZQ1ConfiguracioImpressora& Config, int Slot);

struct TZQ1InfoPrinter {
    std::string PrinterName, Quality, Paper, Orientation;
};
TZQ1InfoPrinter GetPrinterConfigInfo(const TZQ1ConfiguracioImpressora& Config);
