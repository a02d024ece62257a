#include "apps/zqwin/ZqwinStart.h"

#include "apps/zqwin/PayrollFiles.h"
#include "maintenance/GlobalEditFields.h"

#include <cctype>
#include <filesystem>
#include <memory>

#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinPath.h"
#include "platform/win/WinFiles.h"
#include "platform/win/WinProcess.h"
#include "xbase/FileServices.h"
#include "shell/ZQ7ACCLV.h"
#include "shell/ZQ7EMPCO.h"
#include "shell/ZQ7EMPSE.h"
#include "shell/ZQ7IDENT.h"
#include "shell/ZQ7IODEV.h"
#include "shell/ZQ7USUAR.h"
#include "xbase/DataConnections.h"
#include "xbase/ZQ7FIDX.h"
#include "xbase/ZQ7TAULA.h"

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
                s.DriveGiven = true;
                break;
            case 'e':
                if (value.size() != 2 || !std::isdigit(static_cast<unsigned char>(value[0])) ||
                    !std::isdigit(static_cast<unsigned char>(value[1])))
                    throw Exception("-e takes a company number of two digits: " + a);
                s.Company = value;
                s.CompanyGiven = true;
                break;
            case 'u':
                if (value.size() != 1 || !IsLetter(value[0])) throw Exception("-u takes a user letter: " + a);
                s.UserLetter = static_cast<char>(std::toupper(static_cast<unsigned char>(value[0])));
                s.UserGiven = true;
                break;
            case 'i':
                if (value == "cat") s.Language = 2;
                else if (value == "esp" || value == "cas") s.Language = 1;
                else throw Exception("unknown language: " + a);
                s.LanguageGiven = true;
                break;
            default:
                throw Exception("unknown switch: " + a);
        }
    }
    // The program a person runs: a one-letter user (as a restart writes it)
    // and the framework's switches, then no unit.
    if (i < Arguments.size() && Arguments[i].size() == 1 && IsLetter(Arguments[i][0])) {
        s.UserLetter = static_cast<char>(std::toupper(static_cast<unsigned char>(Arguments[i][0])));
        s.UserGiven = true;
        ++i;
    }
    while (i < Arguments.size() && !Arguments[i].empty() && Arguments[i][0] == '/') {
        const std::string u = UpperCase(Arguments[i]);
        if (u.rfind("/VENTANA:", 0) == 0) s.Window = ValInt(u.substr(9));
        ++i;
    }
    if (i == Arguments.size()) return s;
    s.Unit = UpperCase(Arguments[i]);
    s.Args.assign(Arguments.begin() + static_cast<long>(i) + 1, Arguments.end());
    return s;
}

std::string ZqwinUsage() {
    std::string u =
        "usage: zqwin [-dDRIVE] [-eNN] [-uLETTER] [-icat] [LETTER] [/SWITCH...] [UNIT [ARG...]]\n"
        "Without UNIT, the program a person runs: the login, then the main window,\n"
        "whose menus open every window; LETTER is the user, /VENTANA:N opens the\n"
        "window of menu operation N once the company is open.\n"
        "Starts as the framework's programs do: the user is identified against the\n"
        "users table of C:\\KORVO\\ (made, with the supervisor X, when missing; the\n"
        "login window shows when the table asks for it), the user's settings apply,\n"
        "then company NN (else the user's last one, else 01) opens and the window of UNIT\n"
        "shows; ends when the window closes (exit 0), or says why it cannot open it\n"
        "(exit 1).\n"
        "  -dDRIVE  the data folder DRIVE:\\KORVO\\DATOS instead of the user's\n"
        "  -uLETTER the user (the login window still asks for a password)\n"
        "  -icat    Catalan texts instead of the user's language\n"
        "  --help   this text\n"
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

namespace {

void LoadLanguage(int Language) {
    TZQ7GLOB& g = *ZQ7GLOB;
    g.LanguageNumber = static_cast<uint8_t>(Language);
    try {
        if (g.Idioma) g.Idioma->LoadLanguage("TR", false, Language);
    } catch (...) {
        // Without its library the program runs on with empty texts.
    }
}

// The setup of the running product once a company is open: the one place
// where a product's own definitions and hooks go.
void SetUpProductForCompany() {
    DefinePayrollFiles();
    RefreshAddedFieldDefinitions();
}

}  // namespace

void StartZqwinProgram(const TZqwinStart& Start) {
    TZQ7GLOB& g = *ZQ7GLOB;
    g.SetProgramCode("VL");
    g.TablePrefix = "VL";
    g.HostProgramCode = "VL";
    g.ProgramName = "VELMORA";
    // The updater's name for the payroll program and the titles it shows.
    g.UpdaterFileName = "INSTVL.EXE";
    g.UpdaterTitleES = "Velmora N\xF3minas";
    g.UpdaterTitleCA = "Velmora N\xF2mines";
    LoadLanguage(Start.Language);
    SetProgramFolder();
    // The payroll data version the program writes and accepts.
    g.DataVersion = "18.E";
    g.VersionText1 = g.DataVersion;
    // The date of this version: a data folder stamped by a newer one stops it.
    g.VersionDate = "01/12/26";
    InstallMasterCompany();
    CompanySessionHooks.DefineCompanyFiles = SetUpProductForCompany;
    CompanySessionHooks.RefreshAddedFields = RefreshAddedFieldDefinitions;
    g.SetDataRoot(MakerFolder());
    OpenDataConnections();
    InstallTableTools();
    DefineUsersFile();
    InstallUserSessionServices();
    g.DefineDefaultAccess();
    // The company of the command line wins over the user's last one; the
    // company opens below, after the identification.
    SessionHooks.OpenCompany = nullptr;
    SessionHooks.ReindexAfterAbnormalEnd = [](const std::string& Company) {
        TZQ7GLOB& gl = *ZQ7GLOB;
        gl.CompanyNumber = Company;
        try {
            // No company is open yet: its files must be defined, or the
            // reindexing looks for a company without tables and gives up.
            SetUpProductForCompany();
            return ReindexCompanyFiles(gl.Fitxers, ZQ7FitxersLookupLast, nullptr, false, false);
        } catch (...) {
            return false;
        }
    };
    // zqwin is the payroll product's program, but its user signs in as at a
    // program a person started, not as at a child of the product.
    g.HostProgramCode.clear();
    // A restarted program gets its password through a private file: the
    // right one spares the login.
    bool passwordKnown = false;
    if (Start.UserGiven) {
        std::vector<std::string> arguments;
        for (int a = 1; a <= ParamCount(); ++a) arguments.push_back(ParamStr(a));
        const std::string handed = PasswordFromParent(arguments);
        if (!handed.empty()) {
            try {
                auto owner = std::make_unique<TZQ7Taula>(nullptr);
                TZQ7Taula* users = owner.get();
                OpenTableByNumber(users, 0);
                passwordKnown = SeekUser(*users, std::string(1, Start.UserLetter)) && PasswordMatches(*users, handed);
                users->Close();
            } catch (...) {
                passwordKnown = false;
            }
        }
    }
    const bool identified =
        IdentifyUser(Start.UserGiven ? std::string(1, Start.UserLetter) : std::string(), !passwordKnown);
    g.HostProgramCode = "VL";
    if (!identified) throw Exception("no user is logged in: the login was given up, or the users table would not open");
    // The language of the command line wins over the user's.
    if (Start.LanguageGiven || g.Idioma == nullptr || !g.Idioma->HasLibrary()) LoadLanguage(Start.Language);
    if (Start.DriveGiven) g.DataFolder = std::string(1, Start.Drive) + ":\\KORVO\\DATOS\\";
    // The product's files are known before any company opens: the company
    // windows find the companies of a folder by the company table's name.
    DefinePayrollFiles(false);
    const std::string company = Start.CompanyGiven ? Start.Company : Trim(g.CompanyNumber);
    const TZqwinUnit* unit = FindZqwinUnit(Start.Unit);
    if (Start.Unit.empty()) {
        // The program a person runs is nobody's child: it has its main window.
        g.HostProgramCode.clear();
        // The main window works without a company too: its menu opens one.
        if (company.empty()) {
            g.CompanyNumber = "  ";
            SetUserGroup(true);
            return;
        }
        OpenZqwinCompany(company);
        return;
    }
    if (company.empty() && unit && !unit->NeedsCompany) {
        g.CompanyNumber = "  ";
        SetUserGroup(true);
        return;
    }
    // A user who never opened one starts on the first company, as before users existed.
    OpenZqwinCompany(company.empty() ? std::string("01") : company);
}

void OpenZqwinCompany(const std::string& Company) {
    TZQ7GLOB& g = *ZQ7GLOB;
    if (!DirectoryExists(g.DataFolder))
        throw Exception("the data folder " + g.DataFolder + " (" + MapPath(g.DataFolder) + ") is not there");
    // The company opens as at a program a person started, not at a child of the product.
    const std::string host = g.HostProgramCode;
    g.HostProgramCode.clear();
    try {
        OpenCompanyByNumber(Company, true);
        if (CompanyIsOpen() && !SwitchCompanySession(0, true)) g.CompanyNumber = "  ";
    } catch (...) {
        g.HostProgramCode = host;
        throw;
    }
    g.HostProgramCode = host;
    if (!CompanyIsOpen()) throw Exception("company " + Company + " of " + g.DataFolder + " could not be opened");
}

void InstallMasterCompany() {
    TZQ7GLOB& g = *ZQ7GLOB;
    if (ZQ1FileExists(g.ProgramFolder + g.TablePrefix + "ININN.DBF", false)) return;
    // Built beside the programs; the program folder takes a copy the first time.
    namespace fs = std::filesystem;
    const fs::path built = fs::path(GetModuleFileName()).parent_path();
    const fs::path target = MapPath(g.ProgramFolder);
    std::error_code ec;
    fs::create_directories(target, ec);
    for (const fs::directory_entry& e : fs::directory_iterator(built, ec)) {
        const std::string name = e.path().filename().string();
        if (name.size() == 11 && name.rfind(g.TablePrefix, 0) == 0 && name.substr(5, 2) == "NN")
            fs::copy_file(e.path(), target / name, fs::copy_options::skip_existing, ec);
    }
}

void EndZqwinProgram() {
    EndUserSession();
    // The device readers stop before their ports close.
    ShutdownDevices();
}
