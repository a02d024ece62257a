/*
 * Keeps the settings of the automatic update search in a small text file and starts the updater, a
 * separate program that gets its whole command line as one scrambled argument. For the program's
 * own update, the search date is stamped, the company file written, the line built from the
 * globals and the result handed to StartMakerTool. A module download only builds its line and
 * starts the tool. Loading puts defaults in place of what it cannot read.
 */
#include "shell/ZQ7UPDAT.h"

#include <cmath>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>

#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"
#include "platform/rtl/NumberText.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinPath.h"
#include "shell/ZQ7TOOLS.h"
#include "xbase/DataConnections.h"
#include "xbase/ZQ7TAULA.h"

namespace {

// A date of 0 becomes eight blanks, so the field after it keeps its column.
std::string dateText(double Date) { return Date == 0 ? std::string(8, ' ') : DateToYYYYMMDD(Date); }

// A year edition has its own settings file, since the year follows the table prefix in the file
// name.
std::string programPrefix() {
    const TZQ7GLOB& g = *ZQ7GLOB;
    return g.TablePrefix + (g.IsYearEdition() ? IntToStr(g.EditionYear()) : std::string());
}

}  // namespace

std::string UpdateSearchText(const TZQ7UpdateSearch& Settings) {
    // Held to 0..999 and padded to three digits so that the dates keep their columns: 7 gives
    // "007", 1500 gives "999".
    const std::string days = ZeroPaddedDigits(std::max(0, std::min(999, Settings.Interval)), 3);
    return "Ver 1.0\r\n" + std::string(Settings.Enabled ? "1" : "0") + days + dateText(Settings.LastSearch) +
           dateText(Settings.SecondDate);
}

TZQ7UpdateSearch LoadUpdateSearchSettings(const std::string& Folder, const std::string& Prefix) {
    TZQ7UpdateSearch s;
    s.Enabled = Prefix != "HJ";
    std::ifstream in(MapPath(Folder + Prefix + "NEVRKA.CNF"), std::ios::binary);
    if (!in) return s;
    std::string text(100, '\0');
    in.read(text.data(), 100);
    // A file shorter than 100 bytes puts the stream in a failed state, so the length is taken from
    // gcount and not from the state.
    text.resize(static_cast<size_t>(in.gcount()));
    const size_t crlf = text.find("\r\n");
    if (crlf == std::string::npos || Trim(text.substr(0, crlf)) != "Ver 1.0") return s;
    const std::string rest = text.substr(crlf + 2);
    // After the first line come the on/off digit at 0, the interval at 1..3, the last search at
    // 4..11 and the second date at 12..19. With fewer than eleven characters the defaults stand.
    if (rest.size() <= 10) return s;
    s.Enabled = rest[0] == '1';
    s.Interval = ValInt(rest.substr(1, 3));
    // An interval of 0 is taken as one day.
    if (s.Interval == 0) s.Interval = 1;
    try {
        s.LastSearch = YYYYMMDDToDate(rest.substr(4, 8));
        // Reached only when the conversion did not throw, so the flag stays false for an
        // unreadable date.
        s.LastSearchValid = true;
    } catch (...) {
        s.LastSearch = 0;
    }
    // The second date may be missing altogether; it is converted only from 17 characters on.
    if (rest.size() > 16) try {
            s.SecondDate = YYYYMMDDToDate(rest.substr(12, 8));
        } catch (...) {
            s.SecondDate = 0;
        }
    return s;
}

bool SaveUpdateSearchSettings(const std::string& Folder, const std::string& Prefix, const TZQ7UpdateSearch& Settings) {
    std::ofstream out(MapPath(Folder + Prefix + "NEVRKA.CNF"), std::ios::binary | std::ios::trunc);
    out << UpdateSearchText(Settings);
    return static_cast<bool>(out);
}

TZQ7UpdateSearch LoadProgramUpdateSettings() { return LoadUpdateSearchSettings(ZQ7GLOB->DataRoot, programPrefix()); }

bool SaveProgramUpdateSettings(const TZQ7UpdateSearch& Settings) {
    return SaveUpdateSearchSettings(ZQ7GLOB->DataRoot, programPrefix(), Settings);
}

void StampUpdateSearch() {
    // Loaded first so that the switch, the interval and the second date go back to the file
    // unchanged.
    TZQ7UpdateSearch s = LoadProgramUpdateSettings();
    s.LastSearch = std::trunc(Date());
    s.LastSearchValid = true;
    SaveProgramUpdateSettings(s);
}

std::string ScrambleUpdaterText(const std::string& Text) {
    static const char* hex = "0123456789ABCDEF";
    std::random_device device;
    const unsigned key = device() & 0xFF;
    std::string out;
    auto put = [&out](unsigned b) {
        out += hex[(b >> 4) & 15];
        out += hex[b & 15];
    };
    put(key);
    // With key 0x10, "AB" gives the pairs 10, 51 (0x41 + 0x10) and 55 (0x42 + 0x10 + 3), that is
    // "105155".
    for (size_t i = 0; i < Text.size(); ++i)
        put((static_cast<unsigned char>(Text[i]) + key + 3 * static_cast<unsigned>(i)) & 0xFF);
    return out;
}

std::string UnscrambleUpdaterText(const std::string& Scrambled) {
    // The key's pair must be there and every byte needs two digits. A lone pair gives "" as well,
    // being a key without text.
    if (Scrambled.size() < 2 || Scrambled.size() % 2 != 0) return "";
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string bytes;
    for (size_t i = 0; i < Scrambled.size(); i += 2) {
        const int hi = digit(Scrambled[i]), lo = digit(Scrambled[i + 1]);
        if (hi < 0 || lo < 0) return "";
        bytes += static_cast<char>(hi * 16 + lo);
    }
    const unsigned key = static_cast<unsigned char>(bytes[0]);
    std::string out;
    // The key and the position term are at most 255 each, so adding 512 keeps the difference above
    // zero before the mask.
    for (size_t i = 1; i < bytes.size(); ++i)
        out += static_cast<char>((static_cast<unsigned char>(bytes[i]) + 512 - key - 3 * static_cast<unsigned>(i - 1) % 256) & 0xFF);
    return out;
}

std::string UpdaterCommandLine(bool Silent, int Year) {
    const TZQ7GLOB& g = *ZQ7GLOB;
    std::string title = g.LanguageNumber == 2 ? g.UpdaterTitleCA : g.UpdaterTitleES;
    const std::string silent = Silent ? "-s " : "";
    std::string location;
    const std::string root = UpperCase(g.DataRoot);
    // Only a root of the form "X:\KORVO\..." adds this switch: "C:\KORVO\" gives "-yC ", or "-y# "
    // in client/server mode.
    if (root.size() >= 9 && root.substr(1, 8) == ":\\KORVO\\")
        location = ClientServerMode ? std::string("-y# ") : "-y" + root.substr(0, 1) + " ";
    const std::string lang = IntToStr(g.LanguageNumber);
    const int edition = g.IsYearEdition() ? g.EditionYear() : 0;
    std::string line;
    // An edition two or more years behind has its own installer: with Year 2024, edition 2022 goes
    // this way with 2022 in the title and file names, while 2023 takes the other branch.
    if (edition != 0 && edition < Year - 1) {
        const std::string y = IntToStr(edition);
        title = (g.LanguageNumber == 2 ? "Declaracions " : "Declaraciones ") + y;
        if (edition < 2010) title += g.LanguageNumber == 2 ? " (i anteriors)" : " (y anteriores)";
        line = " -oE " + silent + "-d" + ReplaceAll(title, " ", "_") + " -x" + g.ProgramName + y + ".EXE -i" +
               ChangeFileExt(g.UpdaterFileName, "") + y + ".EXE -l" + lang + " -h1 " + location + "-z" + g.TablePrefix;
    } else {
        line = " -oF " + silent + "-d" + ReplaceAll(title, " ", "_") + " -x" + g.ProgramName + ".EXE -i" +
               g.UpdaterFileName + " -l" + lang + " " + location + "-z" + g.TablePrefix;
    }
    return line;
}

std::string ModuleDownloadCommandLine(const std::string& ModuleName, const std::string& Description,
                                      const std::string& Installer) {
    std::string installer = Installer;
    // The first 12 characters give way to "INSTQXV": "INSTDRAVONEH20A.EXE" becomes
    // "INSTQXV20A.EXE".
    if (installer.substr(0, 14) == "INSTDRAVONEH20") installer = "INSTQXV" + installer.substr(12);
    std::string line = "-oE -s -x" + ReplaceAll(ModuleName, " ", "_") + " -d" + ReplaceAll(Description, " ", "_") +
                       " -l" + IntToStr(ZQ7GLOB->LanguageNumber) + " -i" + installer;
    if (UpperCase(ModuleName.substr(0, 9)) == "DRAVONE20") line += " -h1";
    return line;
}

void WriteCompanyIdentification() {
    const TZQ7GLOB& g = *ZQ7GLOB;
    if (Trim(g.CompanyNumber).empty()) return;
    static const char* const fields[20][2] = {
        {"E", "I_EMPRESA"},  {"E", "I_NOM_PRES"}, {"I", "I_TITULAR"},  {"I", "I_PERS_CON"}, {"I", "I_ADMINI"},
        {"D", "I_DOMICIL"},  {"D", "I_DOM_IMP"},  {"D", "I_DOM_PRES"}, {"D", "I_DOM_ADMI"}, {"L", "I_LOCALID"},
        {"L", "I_LOC_IMP"},  {"L", "I_LOC_PRES"}, {"L", "I_LOC_ADMI"}, {"T", "I_TELEFONO"}, {"T", "I_TEL_CONT"},
        {"T", "I_TEL_ADMI"}, {"F", "I_TELEFAX"},  {"F", "I_FAX_EMP"},  {"F", "I_FAX_ADMI"}, {"@", "I_E_MAIL"}};
    try {
        auto owner = std::make_unique<TZQ7Taula>(nullptr);
        TZQ7Taula* company = owner.get();
        OpenTableByNumber(company, 17);
        if (g.ProgramCode == "HJ") {
            // For this product the table is opened again under its name with "WB" in place of the
            // first two characters; the min keeps substr in range for a shorter name.
            const std::string name = g.Fitxers[17].Name;
            company->Close();
            company->SetTableName("WB" + name.substr(std::min<size_t>(2, name.size())));
            company->Open();
        }
        company->First();
        std::random_device device;
        // After one random character each field found adds a bar, its group letter and its value,
        // such as "|LGirona". A bar inside a value becomes "!", so that bars only separate.
        std::string text(1, static_cast<char>(device() & 0xFF));
        for (const auto& f : fields)
            if (TField* field = company->FindField(f[1])) text += std::string("|") + f[0] + ReplaceAll(field->AsString(), "|", "!");
        company->Close();
        const std::string scrambled = ScrambleUpdaterText(text);
        std::ofstream out(MapPath("C:\\KORVO\\ZQ7ACTINFO.DAT"), std::ios::binary | std::ios::trunc);
        out << scrambled;
    } catch (...) {
        // The updater goes on without the company's data.
    }
}

namespace {
std::string updaterCaption() {
    const TZQ7GLOB& g = *ZQ7GLOB;
    return " " + (g.LanguageNumber == 2 ? g.UpdaterTitleCA : g.UpdaterTitleES);
}
}  // namespace

bool StartUpdater(bool Silent) {
    const TZQ7GLOB& g = *ZQ7GLOB;
    if (g.UpdaterFileName.empty()) return false;
    // No search is recorded for an updater that cannot start here.
    if (MakerToolProgram(TMakerTool::Updater).empty())
        return StartMakerTool(TMakerTool::Updater, {}, updaterCaption());
    // Both steps come before the start because the updater is not waited for and the company file
    // has to be there by then.
    StampUpdateSearch();
    WriteCompanyIdentification();
    const std::string line = UpdaterCommandLine(Silent, YearOfDate(Date()));
    return StartMakerTool(TMakerTool::Updater, {ScrambleUpdaterText(line)}, updaterCaption());
}

// Unlike StartUpdater, this neither stamps the search date nor writes the company file.
bool LaunchModuleDownload(const std::string& ModuleName, const std::string& Description, const std::string& Installer) {
    return StartMakerTool(TMakerTool::Updater,
                          {ScrambleUpdaterText(ModuleDownloadCommandLine(ModuleName, Description, Installer))},
                          updaterCaption());
}
