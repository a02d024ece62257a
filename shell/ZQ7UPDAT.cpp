#include "shell/ZQ7UPDAT.h"

#include <fstream>
#include <sstream>

#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinPath.h"

namespace {

std::string dateText(double Date) { return Date == 0 ? std::string(8, ' ') : DateToYYYYMMDD(Date); }

std::string programPrefix() {
    const TZQ7GLOB& g = *ZQ7GLOB;
    return g.TablePrefix + (g.IsYearEdition() ? IntToStr(g.EditionYear()) : std::string());
}

}  // namespace

std::string UpdateSearchText(const TZQ7UpdateSearch& Settings) {
    std::string days = std::to_string(std::max(0, std::min(999, Settings.Interval)));
    days.insert(0, 3 - days.size(), '0');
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
    text.resize(static_cast<size_t>(in.gcount()));
    const size_t crlf = text.find("\r\n");
    if (crlf == std::string::npos || Trim(text.substr(0, crlf)) != "Ver 1.0") return s;
    const std::string rest = text.substr(crlf + 2);
    if (rest.size() <= 10) return s;
    s.Enabled = rest[0] == '1';
    s.Interval = ValInt(rest.substr(1, 3));
    if (s.Interval == 0) s.Interval = 1;
    try {
        s.LastSearch = YYYYMMDDToDate(rest.substr(4, 8));
        s.LastSearchValid = true;
    } catch (...) {
        s.LastSearch = 0;
    }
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
