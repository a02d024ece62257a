/*
 * Turns printer names, the users table's printer fields and the driver's device mode into the
 * program's own printer configuration, and back into a device mode. LoadUserPrinterSettings fills
 * the two slots of ZQ7GLOB->PrinterSettings and should run first, because
 * LoadPrinterConfigFromPrinter picks the printer by the slot's name and DevModeToPrinterConfig
 * copies one slot's settings into the configuration. The system is reached only through the
 * callbacks in PrinterServices. Printers are matched by base name, without port or session, so
 * that one printer is recognised under its different names.
 */
#include "core/ZQ7VGLOBPrinters.h"

#include <chrono>
#include <thread>

#include "core/ZQ7Funcions.h"
#include "platform/db/DB.h"
#include "platform/rtl/SysUtils.h"

TZQ7PrinterServices PrinterServices;

namespace {

std::string text(int n) { return ZQ7GLOB->Idioma ? ZQ7GLOB->Idioma->Text(n) : std::string(); }

std::string cutBeforeLast(const std::string& s, const std::string& part) {
    // Cuts at the last occurrence, so an earlier one inside the name itself survives.
    const size_t at = s.rfind(part);
    return at == std::string::npos ? s : s.substr(0, at);
}

// Both sides of a comparison are cut to the same length, so a long name still equals its stored,
// shortened form.
std::string deviceName(const std::string& Name) { return Name.substr(0, std::min(Name.size(), DeviceNameLength)); }

// The continuous-paper form of a size in tenths of a millimetre (0 none).
int ContinuousFormIndex(int Length, int Width) {
    // Only exact sizes match. The lengths are whole inches, from 3048 for 12 inches down to 762
    // for 3; the width of 2159 below is 8.5 inches.
    if (Width == 2100) {
        switch (Length) {
        case 3048: return 2;
        case 2794: return 3;
        case 2286: return 4;
        case 2032: return 5;
        case 1016: return 6;
        case 762: return 7;
        }
    }
    if (Width == 2159 && Length == 2794) return 3;
    return 0;
}

std::string fieldText(TDataSet& t, const std::string& name, bool& present) {
    TField* f = t.FindField(name);
    // Lets the caller tell a missing field from an empty one, as both give an empty text.
    present = f != nullptr;
    return f ? f->AsString() : std::string();
}

}  // namespace

std::string PrinterBaseName(const std::string& Name) {
    // The port is cut first, then the session: "Laser en la sesión 2 on Ne01:" becomes "Laser en
    // la sesión 2" and then "Laser". The byte F3 is "ó" in the Windows code page, so a name in
    // UTF-8 would not match the session part.
    return cutBeforeLast(cutBeforeLast(Name, " on "), " en la sesi\xF3n ");
}

std::string ResolvePrinterName(const std::string& Name) {
    if (!Name.empty()) return PrinterBaseName(Name);
    const std::string current = PrinterServices.CurrentPrinterName ? PrinterServices.CurrentPrinterName() : "";
    return current.empty() ? std::string() : PrinterBaseName(current);
}

std::string FontStyleCaption(const std::string& Code) {
    if (Code == "10") return " - " + text(11089);
    if (Code == "01") return " - " + text(11090);
    if (Code == "11") return " - " + text(11091);
    return "";
}

TZQ7FontStyle DecodeFontStyle(const std::string& Code) {
    TZQ7FontStyle s;
    // The first character is bold and the last italic, so a code of just "1" gives both and an
    // empty code neither.
    s.Bold = !Code.empty() && Code.front() == '1';
    s.Italic = !Code.empty() && Code.back() == '1';
    return s;
}

std::string EncodeFontStyle(TZQ7FontStyle Style) {
    return std::string(Style.Bold ? "1" : "0") + (Style.Italic ? "1" : "0");
}

void LoadUserPrinterSettings(int Slot, TDataSet& UsersTable) {
    // at() throws for a slot other than 0 or 1.
    TZQ7DefImpre& d = ZQ7GLOB->PrinterSettings.at(static_cast<size_t>(Slot));
    // Slot 1 reads "U_NOMIMP_2" where slot 0 reads "U_NOMIMP".
    const std::string sfx = Slot == 1 ? "_2" : "";
    bool present = false;
    auto get = [&](const char* field) { return fieldText(UsersTable, field + sfx, present); };
    auto flag = [&](const char* field, const char* yes, bool missing) {
        // get also sets present, so it must run before present is read in the next line.
        const std::string v = UpperCase(Trim(get(field)));
        return present ? v == yes : missing;
    };
    d.PrinterName = Trim(get("U_NOMIMP"));
    if (!d.PrinterName.empty()) {
        // A printer that is no longer installed is forgotten.
        bool found = false;
        try {
            // PrinterNames must be installed before this runs: without it no printer is found and
            // the stored name is cleared.
            if (PrinterServices.PrinterNames)
                for (const std::string& n : PrinterServices.PrinterNames())
                    if (PrinterBaseName(n) == d.PrinterName) found = true;
        } catch (const std::exception&) {
            found = true;   // the list could not be read: the name stays
        }
        if (!found) d.PrinterName.clear();
    }
    d.MarIz = ValInt(Trim(get("U_MARIZ")));
    d.MarDe = ValInt(Trim(get("U_MARDE")));
    d.MarSu = ValInt(Trim(get("U_MARSU")));
    d.MarIn = ValInt(Trim(get("U_MARIN")));
    d.TextMode = flag("U_TXGR", "T", false);
    d.Colour = flag("U_IM_COL", "S", false);
    d.ListingLanguage = ValInt(Trim(get("U_IDLIS")));
    if (d.ListingLanguage < 1) d.ListingLanguage = 1;
    // A table without this field counts as yes, while a field that is there but blank counts as
    // no. U_PAUTA below works the same way; the two flags above count as no when missing.
    d.Letterhead = flag("U_MEMBR", "S", true);
    d.TextFont = Trim(get("U_FONTXT"));
    d.RuledPaper = flag("U_PAUTA", "S", true);
}

void PrinterConfigToDevMode(const TZQ1ConfiguracioImpressora& Config, TZQ7DevMode& DevMode,
                            const std::string& DeviceName) {
    // Replaces only the low byte, the part that DevModeToPrinterConfig reads, and keeps the high
    // byte.
    DevMode.dmOrientation = static_cast<int16_t>((DevMode.dmOrientation & 0xFF00) | Config.Orientation);
    DevMode.dmPaperSize = static_cast<int16_t>(Config.PaperSize);
    DevMode.dmPaperLength = static_cast<int16_t>(Config.PaperLength);
    DevMode.dmPaperWidth = static_cast<int16_t>(Config.PaperWidth);
    DevMode.dmDefaultSource = static_cast<int16_t>(Config.PaperSource);
    // The casts keep the 16 bits in both directions: a quality of -4 is held as 65532 in the
    // configuration and becomes -4 again here.
    DevMode.dmPrintQuality = static_cast<int16_t>(Config.PrintQuality);
    DevMode.dmColor = static_cast<int16_t>(Config.Color);
    DevMode.dmYResolution = static_cast<int16_t>(Config.YResolution);
    DevMode.dmCopies = static_cast<int16_t>(Config.Copies);
    DevMode.dmCollate = static_cast<int16_t>(Config.Collate);
    // The driver's private bytes belong to one driver: only its own go back.
    if (deviceName(Config.DeviceName) == deviceName(DeviceName) && !Config.DevMode.empty() &&
        Config.DevMode.size() == DevMode.DriverExtra.size())
        DevMode.DriverExtra = Config.DevMode;
}

void DevModeToPrinterConfig(const TZQ7DevMode& DevMode, const std::string& DeviceName,
                            TZQ1ConfiguracioImpressora& Config) {
    Config.Orientation = static_cast<uint8_t>(DevMode.dmOrientation & 0xFF);
    Config.PaperSize = static_cast<uint16_t>(DevMode.dmPaperSize);
    Config.PaperLength = static_cast<uint16_t>(DevMode.dmPaperLength);
    Config.PaperWidth = static_cast<uint16_t>(DevMode.dmPaperWidth);
    Config.PaperSource = static_cast<uint16_t>(DevMode.dmDefaultSource);
    Config.PrintQuality = static_cast<uint16_t>(DevMode.dmPrintQuality);
    Config.Color = static_cast<uint16_t>(DevMode.dmColor);
    Config.YResolution = static_cast<uint16_t>(DevMode.dmYResolution);
    Config.Copies = static_cast<uint16_t>(DevMode.dmCopies);
    Config.Collate = static_cast<uint16_t>(DevMode.dmCollate);
    Config.DevMode = DevMode.DriverExtra;
    const std::string name = deviceName(DeviceName);
    // Compared before DeviceName is overwritten. Reading the same printer again keeps
    // Config.Settings, including changes made to it since.
    const bool changed = deviceName(Config.DeviceName) != name;
    Config.DeviceName = name;
    if (changed) {
        const TZQ7GLOB& g = *ZQ7GLOB;
        const std::string second = ResolvePrinterName(g.PrinterSettings[1].PrinterName);
        const std::string main = ResolvePrinterName(g.PrinterSettings[0].PrinterName);
        const std::string base = PrinterBaseName(name);
        // The second slot is used only when its printer matches and the main one's does not. With
        // the same printer in both slots, or in neither, the main slot's settings apply.
        Config.Settings = (base == second && base != main) ? g.PrinterSettings[1] : g.PrinterSettings[0];
    }
}

void AssignPrinterConfig(TZQ1ConfiguracioImpressora& Target, const TZQ1ConfiguracioImpressora& Source) {
    Target = Source;
}

void LoadPrinterConfigFromPrinter(TZQ1ConfiguracioImpressora& Config, int Slot) {
    // Config stays as it was when a service is missing, no printer is installed or ReadDevMode
    // answers false.
    if (!PrinterServices.PrinterNames || !PrinterServices.ReadDevMode) return;
    const std::string wanted = ZQ7GLOB->PrinterSettings.at(static_cast<size_t>(Slot)).PrinterName;
    std::string chosen;
    try {
        const std::vector<std::string> names = PrinterServices.PrinterNames();
        if (names.empty()) return;
        // With no name in the slot, or after a failed listing, chosen is empty and ReadDevMode
        // gets an empty name.
        if (!wanted.empty()) {
            // the search ends on the last printer when no other matches
            for (const std::string& n : names) {
                chosen = n;
                if (PrinterBaseName(n) == wanted) break;
            }
        }
    } catch (const std::exception&) {
        chosen.clear();
    }
    // Only an exception during the conversion is retried, every 100 milliseconds for about ten
    // seconds, and the calling thread is blocked meanwhile. After that the function returns
    // without an error, and Config may be partly filled.
    const auto first = std::chrono::steady_clock::now();
    for (;;) {
        TZQ7DevMode dm;
        if (!PrinterServices.ReadDevMode(chosen, dm)) return;
        try {
            DevModeToPrinterConfig(dm, dm.dmDeviceName, Config);
            return;
        } catch (const std::exception&) {
            if (std::chrono::steady_clock::now() - first > std::chrono::seconds(10)) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
}

TZQ1InfoPrinter GetPrinterConfigInfo(const TZQ1ConfiguracioImpressora& Config) {
    TZQ1InfoPrinter info;
    info.PrinterName = PrinterBaseName(Config.DeviceName);
    // Without a device name the other texts stay as TZQ1InfoPrinter creates them.
    if (info.PrinterName.empty()) return info;
    info.Orientation = text(Config.Orientation == 1 ? 646 : 647);
    if (Config.PaperSize == 256 || Config.PaperSize > 67) {
        const int form = ContinuousFormIndex(Config.PaperLength, Config.PaperWidth);
        // A length of 2794 with width 2100 is form 3 and gives text 40316; a size that is no known
        // form gives the general text 40313. Paper sizes up to 67 have their own texts: size 9
        // gives 40329.
        info.Paper = text(form >= 2 && form <= 7 ? 40313 + form : 40313);
    } else {
        info.Paper = text(40320 + Config.PaperSize);
    }
    const int16_t q = static_cast<int16_t>(Config.PrintQuality);
    // A negative quality is a named level: -1 gives text 661 and -4 gives 664. Other values are
    // shown as a number followed by text 665.
    info.Quality = q < 0 ? text(660 - q) : std::to_string(q) + text(665);
    return info;
}
