#include "apps/zqwin/ZqwinStart.h"

#include "apps/zqwin/PayrollFiles.h"

#include <cctype>

#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinPath.h"
#include "platform/win/WinFiles.h"
#include "xbase/DataConnections.h"

namespace {

bool IsLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

}  // namespace

TZqwinStart ParseZqwinArguments(const std::vector<std::string>& Arguments) {
    TZqwinStart s;
    size_t i = 0;
    for (; i < Arguments.size(); ++i) {
        const std::string& a = Arguments[i];
        if (a.size() < 2 || a[0] != '-') break;
        const std::string value = a.substr(2);
        switch (a[1]) {
            case 'd':
                if (value.size() != 1 || !IsLetter(value[0])) throw Exception("-d takes a drive letter: " + a);
                s.Drive = static_cast<char>(std::toupper(static_cast<unsigned char>(value[0])));
                break;
            case 'e':
                if (value.size() != 2 || !std::isdigit(static_cast<unsigned char>(value[0])) ||
                    !std::isdigit(static_cast<unsigned char>(value[1])))
                    throw Exception("-e takes a company number of two digits: " + a);
                s.Company = value;
                break;
            case 'u':
                if (value.size() != 1 || !IsLetter(value[0])) throw Exception("-u takes a user letter: " + a);
                s.UserLetter = static_cast<char>(std::toupper(static_cast<unsigned char>(value[0])));
                break;
            case 'i':
                if (value == "cat") s.Language = 2;
                else if (value == "esp" || value == "cas") s.Language = 1;
                else throw Exception("unknown language: " + a);
                break;
            default:
                throw Exception("unknown switch: " + a);
        }
    }
    if (i == Arguments.size()) throw Exception("no unit given (zqwin --help lists them)");
    s.Unit = UpperCase(Arguments[i]);
    s.Args.assign(Arguments.begin() + static_cast<long>(i) + 1, Arguments.end());
    return s;
}

std::string ZqwinUsage() {
    std::string u =
        "usage: zqwin [-dDRIVE] [-eNN] [-uLETTER] [-icat] UNIT [ARG...]\n"
        "Opens the window of UNIT over company NN (default 01) of DRIVE:\\KORVO\\DATOS\n"
        "(default C) as the payroll product VL, user LETTER (default X); ends when the\n"
        "window closes (exit 0), or says why it cannot open it (exit 1).\n"
        "  -icat   Catalan texts instead of Spanish\n"
        "  --help  this text\n"
        "Drive letters map to folders: C:\\KORVO\\ is $ZQ_DRIVES/C/KORVO (default\n"
        "~/.local/share/korvo/drives).\n"
        "Units:\n";
    for (const TZqwinUnit& unit : ZqwinUnits()) {
        std::string head = "  " + unit.Name + (unit.Usage.empty() ? "" : " " + unit.Usage);
        if (head.size() < 26) head.resize(26, ' ');
        else head += "  ";
        u += head + unit.What + "\n";
    }
    if (ZqwinUnits().empty()) u += "  (none yet)\n";
    return u;
}

void OpenZqwinCompany(const TZqwinStart& Start) {
    TZQ7GLOB& g = *ZQ7GLOB;
    g.SetProgramCode("VL");
    g.TablePrefix = "VL";
    g.HostProgramCode = "VL";
    g.LanguageNumber = static_cast<uint8_t>(Start.Language);
    try {
        if (g.Idioma) g.Idioma->LoadLanguage("TR", false, Start.Language);
    } catch (...) {
        // Without its library the program runs on with empty texts.
    }
    SetProgramFolder();
    const std::string root = std::string(1, Start.Drive) + ":\\KORVO\\";
    g.SetDataRoot(root);
    g.DataFolder = root + "DATOS\\";
    if (!DirectoryExists(g.DataFolder))
        throw Exception("the data folder " + g.DataFolder + " (" + MapPath(g.DataFolder) + ") is not there");
    g.CompanyNumber = Start.Company;
    g.UserLetter = Start.UserLetter;
    OpenDataConnections();
    DefinePayrollFiles();
}
