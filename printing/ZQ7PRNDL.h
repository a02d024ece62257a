// The user's printer configuration joined to the printer: its device mode
// filled from the configuration and back, and printers chosen by name. The
// print and printer set-up dialogs, which write the user's choice back into
// the configuration of the global data module, are in
// printing/windows/ZQ7PRNDLF.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/ZQ7VGLOBPrinters.h"
#include "core/fonutils.h"
#include "platform/rtl/Classes.h"

class TPrinter;
class TSystemPrinter;

// The printer's current settings as a device mode (false without a printer).
bool GetPrinterDevMode(TSystemPrinter& Printer, TZQ7DevMode& DevMode, std::string& DeviceName);
// Gives the printer the settings of a device mode.
void SetPrinterFromDevMode(TSystemPrinter& Printer, const TZQ7DevMode& DevMode);
// The configuration's settings put on the printer; false when the printer
// gives no device mode (the printer is left as it was).
bool ApplyPrinterConfig(const TZQ1ConfiguracioImpressora& Config, TSystemPrinter& Printer);
// The index of the first installed printer whose name without its port is
// that of Name; the current printer's index for an empty or unknown name.
int FindPrinterIndex(TSystemPrinter& Printer, const std::string& Name);
// A printer object of its own for a listing: the system printer named in the
// user's printer settings (the current one when they name none or one that is
// not installed), turned to the user's stored orientation (1 portrait, 2
// landscape; another value leaves the printer's), its device fonts listed into
// Fonts (a failure to list them leaves Fonts empty). Without a reachable
// system printer, the stand-in printer that cannot print.
std::unique_ptr<TPrinter> NewUserPrinter(TPrinterFontList& Fonts);
// The font enumeration of a printer as the font choice sees it (handle: the
// printer object's address).
std::unique_ptr<TFontPrinter> PrinterFontSource(TPrinter& Printer);

// Makes the core's printer services use the program's printer list.
void InstallPrinterServices();
