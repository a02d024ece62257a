#include "shell/ZQ7INSTL.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "core/ZQ7DLG.h"
#include "core/ZQ7Funcions.h"
#include "core/ZQ7GlobalServices.h"
#include "core/ZQ7VGLOB.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinPath.h"
#include "platform/win/WinFiles.h"
#include "platform/win/WinProcess.h"
#include "xbase/DataConnections.h"
#include "xbase/FileServices.h"
#include "xbase/MaintenanceLog.h"

namespace {

std::string programTitle() {
    const std::string t = GlobalServiceHooks.ApplicationTitle ? GlobalServiceHooks.ApplicationTitle() : std::string();
    return t.empty() ? ZQ7GLOB->ProgramName : t;
}

bool digits(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// The drive of the data root locally: G or C.
std::string localMakerFolder() {
    const std::string root = UpperCase(ZQ7GLOB->DataRoot);
    return std::string(1, root.size() > 1 && root[1] == ':' && root[0] == 'G' ? 'G' : 'C') + ":\\KORVO\\";
}

}  // namespace

std::string ProgramVersionStamp(const std::string& VersionDate) {
    const std::string d = Trim(VersionDate);
    if (d.size() != 8 || d[2] != '/' || d[5] != '/') return "";
    const std::string day = d.substr(0, 2), month = d.substr(3, 2), year = d.substr(6, 2);
    if (!digits(day) || !digits(month) || !digits(year)) return "";
    return (year > "90" ? "19" : "20") + year + month + day;
}

std::string InstallationName() {
    const TZQ7GLOB& g = *ZQ7GLOB;
    if (g.IsYearEdition()) return g.ProgramName + "H" + IntToStr(g.EditionYear());
    return g.ProgramName;
}

std::string InstallerPath(bool OnServer, const std::string& Name) {
    const std::string base = OnServer ? ZQ7GLOB->DataRoot : localMakerFolder();
    const std::string first = base + "INSTAL_" + Name + "\\SETUP.EXE";
    if (ZQ1FileExists(first, OnServer)) return first;
    return base + "INSTAL_" + Name + "\\DISK1\\SETUP.EXE";
}

double FileDate(const std::string& FileName, bool OnServer) {
    (void)OnServer;
    const int age = FileAge(FileName);
    return age == -1 ? 0 : FileDateToDateTime(age);
}

bool ServerInstallerNewerThan(const std::string& Name, double Date) {
    const std::string setup = InstallerPath(true, Name);
    if (!ZQ1FileExists(setup, true)) return false;
    return FileDate(setup.substr(0, setup.size() - 9) + "_SETUP.1", true) > Date;
}

bool ModuleTestDue() {
    const TZQ7GLOB& g = *ZQ7GLOB;
    return !FileExists(g.ProgramFolder + g.TablePrefix + "MODTST.TXT") && !(g.SwitchFlags & sfNoTestModulos);
}

void SetModuleTestMarker(bool Delete) {
    const TZQ7GLOB& g = *ZQ7GLOB;
    const std::string marker = g.ProgramFolder + g.TablePrefix + "MODTST.TXT";
    try {
        if (Delete) DeleteFile(marker);
        else std::ofstream(MapPath(marker), std::ios::binary);
    } catch (...) {
    }
}

void StartUpdater(bool Silent) {
    (void)Silent;
    ShowMessageBox("La actualizaci\xF3n autom\xE1tica del programa no est\xE1 disponible en este sistema: "
                   "inst\xE1lela con el sistema de paquetes.",
                   dkInformation, dbOK, 0, " Programa " + programTitle());
}

void RunInstaller(const std::string& Name, bool Run) {
    (void)Run;
    ShowMessageBox("El instalador de " + Name + " (" + InstallerPath(false, Name) +
                       ") no puede ejecutarse en este sistema: inst\xE1lelo con el sistema de paquetes.",
                   dkInformation, dbOK, 0, " Programa " + programTitle());
}

bool WorkstationVersionCheck() {
    TZQ7GLOB& g = *ZQ7GLOB;
    if (!g.HostProgramCode.empty()) return false;
    const std::string stamp = ProgramVersionStamp(g.VersionDate);
    // A program that carries no version date has nothing to compare.
    if (stamp.empty()) return false;
    const std::string log = g.DataRoot + MaintenanceLogFileName();
    const std::string native = MapPath(log);
    const int fd = native.empty() ? -1 : ::open(native.c_str(), O_RDWR | O_CREAT, 0666);
    if (fd < 0) {
        const std::string message = UpperCase(log.substr(0, 2)) == "G:"
                                        ? std::string("El programa no puede escribir en el disco G:")
                                        : "El programa no puede escribir en el archivo : \r" + log;
        ShowMessageBox(message, dkError, dbOK, 0, " Programa " + programTitle());
        TerminateSelf();
    }
    char head[10] = {};
    const ssize_t got = ::pread(fd, head, sizeof head, 0);
    const std::string file(head, got > 0 ? static_cast<size_t>(got) : 0);
    const std::string line = stamp + "\r\n";
    auto writeStamp = [&](bool Insert) {
        std::string rest;
        if (Insert) {
            // A log that does not begin with a stamp keeps every line it has.
            char buffer[65536];
            off_t at = 0;
            for (ssize_t n; (n = ::pread(fd, buffer, sizeof buffer, at)) > 0; at += n) rest.append(buffer, static_cast<size_t>(n));
        }
        const std::string text = line + rest;
        if (::pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
            // The log stays as it was as far as it could be written.
        }
    };
    if (file.size() < 10 || !digits(file.substr(0, 8))) {
        writeStamp(true);
    } else if (stamp < file.substr(0, 8)) {
        if (SharedVersionMarkerMissing()) {
            ::close(fd);
            SetModuleTestMarker(true);
            std::string title = programTitle();
            if (g.ProgramName == "DRAVONE") title += " " + ChangeFileExt(ExtractFileName(log), "").substr(6, 4);
            const double built = FileDate(GetModuleFileName(), false);
            const std::string caption = " Programa " + title;
            if (ServerInstallerNewerThan(InstallationName(), built)) {
                if (ShowMessageBox("El programa DEBE actualizarse en este ordenador.\r\n\r\nPulse el bot\xF3n {b}Aceptar{n} "
                                   "para realizar la actualizaci\xF3n.",
                                   dkError, dbOK | dbCancel, 0, caption) == mrOk)
                    RunInstaller(InstallationName(), true);
            } else if (ShowMessageBox("El programa DEBE actualizarse en este ordenador.\r\nPulse el bot\xF3n {b}Aceptar{n} "
                                      "para descargar la actualizaci\xF3n de Internet e instalarla. ",
                                      dkError, dbOK | dbCancel, 0, caption) == mrOk) {
                StartUpdater(true);
            }
            ProgramTerminating = true;
            return true;
        }
    } else if (stamp > file.substr(0, 8)) {
        (void)!::pwrite(fd, line.data(), line.size(), 0);
        SetModuleTestMarker(true);
    }
    ::close(fd);
    return false;
}
