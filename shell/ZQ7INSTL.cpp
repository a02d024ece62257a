/*
 * Compares the running program's date stamp with the one at the head of the maintenance log and
 * asks for an update when the program is the older one. WorkstationVersionCheck is the entry; it
 * runs checkVersionStamp, which moves the log's stamp forward or offers RunInstaller or
 * StartUpdater. The installation folders are brought level by bringInstallFolder in three passes
 * over the same tree: compare, clear, copy. Both directions share walkLevel, where the action
 * number decides which side is read and which is changed. File calls carry a flag that tells
 * whether the server or the workstation resolves the path.
 */
#include "shell/ZQ7INSTL.h"
#include "shell/ZQ7TOOLS.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "core/ZQ7DLG.h"
#include "core/ZQ7Funcions.h"
#include "core/ZQ7GlobalServices.h"
#include "core/ZQ7OENPR.h"
#include "core/ZQ7VGLOB.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinPath.h"
#include "platform/win/WinFiles.h"
#include "platform/win/WinProcess.h"
#include "xbase/DataConnections.h"
#include "xbase/FileServices.h"
#include "xbase/MaintenanceLog.h"

namespace {

// A hook that is not set and a hook that returns an empty title both fall back to ProgramName.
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
    // A root shorter than two characters gives C without being indexed. A root such as "g:\data\"
    // gives "G:\KORVO\", and any other drive gives "C:\KORVO\".
    return std::string(1, root.size() > 1 && root[1] == ':' && root[0] == 'G' ? 'G' : 'C') + ":\\KORVO\\";
}

}  // namespace

std::string ProgramVersionStamp(const std::string& VersionDate) {
    const std::string d = Trim(VersionDate);
    if (d.size() != 8 || d[2] != '/' || d[5] != '/') return "";
    const std::string day = d.substr(0, 2), month = d.substr(3, 2), year = d.substr(6, 2);
    if (!digits(day) || !digits(month) || !digits(year)) return "";
    // Year, month, day order makes plain text comparison a date comparison: "05/03/24" gives
    // "20240305", which sorts before "20240410". The two-digit years compare as text too, so "91"
    // becomes 1991 and "90" becomes 2090.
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
    // This second path is returned without a test, so a caller that needs the installer to exist
    // must check it, as ServerInstallerNewerThan does.
    return base + "INSTAL_" + Name + "\\DISK1\\SETUP.EXE";
}

double FileDate(const std::string& FileName, bool OnServer) {
    // On the server the date comes from its own directory search.
    TZQ1SearchRec rec;
    if (ZQ1FindFirst(FileName, faAnyFile & ~faDirectory, rec, OnServer) != 0) return 0;
    // The time is kept first so that the search can be closed on both outcomes; a time of 0 then
    // counts as no date.
    const int time = rec.Time;
    ZQ1FindClose(rec, OnServer);
    return time == 0 ? 0 : FileDateToDateTime(time);
}

bool ServerInstallerNewerThan(const std::string& Name, double Date) {
    const std::string setup = InstallerPath(true, Name);
    if (!ZQ1FileExists(setup, true)) return false;
    // Nine is the length of "SETUP.EXE", so this names "_SETUP.1" in the same folder, be it the
    // installation folder or its DISK1. If that file is missing its date is 0, which is not newer
    // than any real date.
    return FileDate(setup.substr(0, setup.size() - 9) + "_SETUP.1", true) > Date;
}

bool ModuleTestDue() {
    const TZQ7GLOB& g = *ZQ7GLOB;
    return !FileExists(g.ProgramFolder + g.TablePrefix + "MODTST.TXT") && !(g.SwitchFlags & sfNoTestModulos);
}

// Deleting the marker makes the module test due again; otherwise an empty marker file is created.
// Errors are swallowed, so a caller cannot tell whether the marker really changed.
void SetModuleTestMarker(bool Delete) {
    const TZQ7GLOB& g = *ZQ7GLOB;
    const std::string marker = g.ProgramFolder + g.TablePrefix + "MODTST.TXT";
    try {
        if (Delete) DeleteFile(marker);
        else std::ofstream(MapPath(marker), std::ios::binary);
    } catch (...) {
    }
}

void RunInstaller(const std::string& Name, bool Run) {
    (void)Run;
    // The folder is brought over before the message is built, because InstallerPath looks for
    // SETUP.EXE on the workstation at that moment. Run has no influence on any of this.
    DownloadInstallFiles(Name);
    ShowMessageBox("El instalador de " + Name + " (" + InstallerPath(false, Name) +
                       ") es un programa de Windows y no puede ejecutarse en este sistema: inst\xE1lelo con el sistema "
                       "de paquetes.",
                   dkInformation, dbOK, 0, " Programa " + programTitle());
}

namespace {

struct TFolderEntry {
    std::string Name;
    bool Folder = false;
    int Time = 0;
};

// A folder that cannot be searched gives the same empty list as an empty folder. The search is
// finished and closed before the caller acts, so walkLevel does not delete files in the middle of
// a running search.
std::vector<TFolderEntry> listFolder(const std::string& Folder, bool OnServer) {
    std::vector<TFolderEntry> out;
    TZQ1SearchRec rec;
    if (ZQ1FindFirst(Folder + "\\*.*", faAnyFile, rec, OnServer) != 0) return out;
    do {
        // In this loop continue jumps to the condition, which fetches the next entry, so skipping
        // a name still moves on.
        if (rec.Name == "." || rec.Name == "..") continue;
        out.push_back({rec.Name, (rec.Attr & faDirectory) != 0, rec.Time});
    } while (ZQ1FindNext(rec, OnServer) == 0);
    ZQ1FindClose(rec, OnServer);
    return out;
}

// The server's or the workstation's file of that name in a listing.
const TFolderEntry* findEntry(const std::vector<TFolderEntry>& Entries, const std::string& Name) {
    // The result points into Entries and is valid as long as that vector is neither changed nor
    // destroyed.
    for (const TFolderEntry& e : Entries)
        if (!e.Folder && SameText(e.Name, Name)) return &e;
    return nullptr;
}

bool keptOnClearing(const std::string& Name) {
    const std::string ext = UpperCase(ExtractFileExt(Name));
    return ext == ".DBF" || ext == ".FPT" || ext == ".DBT";
}

// One level of the walk; Depth 0 is the installation folder itself.
bool walkLevel(const std::string& Local, const std::string& Server, int Action, int Depth) {
    // Actions 0, 2 and 5 read the workstation's side, 1, 3 and 4 the server's. For the clearing
    // actions the source is the side being emptied: 4 deletes on the server, 5 on the workstation.
    const bool fromLocal = Action == 0 || Action == 2 || Action == 5;
    const std::string source = fromLocal ? Local : Server, target = fromLocal ? Server : Local;
    const bool sourceOnServer = !fromLocal;
    // The target folder is made at both levels, so a subfolder is requested before its files are
    // copied into it.
    if (Action == 2 || Action == 3) ZQ1MkDir(target, !sourceOnServer);
    const std::vector<TFolderEntry> entries = listFolder(source, sourceOnServer);
    std::vector<TFolderEntry> other;
    // Only a comparison needs the target's listing. Files that exist on the target alone are not a
    // difference, since the loop goes over the source.
    if (Action <= 1) other = listFolder(target, !sourceOnServer);
    for (const TFolderEntry& e : entries) {
        const std::string from = source + "\\" + e.Name, to = target + "\\" + e.Name;
        if (e.Folder) {
            if (Depth > 0) continue;  // deeper folders are not visited
            if (Action >= 4) {
                // The arguments stay in the order workstation, server whichever side is the
                // source, because the inner call chooses its source from Action again. The
                // subfolder is removed after its files, and the result of the removal is not
                // looked at.
                walkLevel(fromLocal ? from : Local + "\\" + e.Name, fromLocal ? Server + "\\" + e.Name : from, Action, 1);
                ZQ1RmDir(from, sourceOnServer);
            } else if (walkLevel(fromLocal ? from : to, fromLocal ? to : from, Action, 1)) {
                // One difference settles the question, so the rest of the tree is not read.
                return true;
            }
            continue;
        }
        switch (Action) {
            case 0:
            case 1: {
                const TFolderEntry* match = findEntry(other, e.Name);
                // A source file of 10:00 against a target file of 09:00 is a difference; an equal
                // or later target file is not.
                if (!match || FileDateToDateTime(match->Time) < FileDateToDateTime(e.Time)) return true;
                break;
            }
            case 2:
            case 3:
                // The copy takes over the source's time. With the time of copying instead, the
                // copied side would look newer and the opposite comparison would report a
                // difference.
                if (ZQ1CopyFile(from, sourceOnServer, to, !sourceOnServer) && e.Time != 0)
                    ZQ1FileSetDate(to, 3, !sourceOnServer, FileDateToDateTime(e.Time));
                break;
            default:
                if (!keptOnClearing(e.Name)) ZQ1DeleteFile(from, sourceOnServer);
                break;
        }
    }
    return false;
}

void bringInstallFolder(const std::string& Name, int Compare, int Clear, int Copy) {
    if (!ClientServerMode) return;
    std::string name = Name;
    // "DRAVONE2024" becomes "DRAVONEH2024", the form InstallationName builds for a year edition. A
    // name that already has the H does not match these nine characters and passes unchanged.
    if (name.substr(0, 9) == "DRAVONE20") name = "DRAVONEH20" + name.substr(9, 2);
    RunWithProgressText(name, "Copiando ficheros instalaci\xF3n...", false, [&](TZQ7WaitState&) {
        // Nothing is cleared unless the target is behind. Clearing goes before copying so that
        // files the source no longer has do not stay on the target, its tables excepted.
        if (CompareOrCopyInstallFolder(name, Compare)) {
            CompareOrCopyInstallFolder(name, Clear);
            CompareOrCopyInstallFolder(name, Copy);
        }
    });
}

}  // namespace

bool CompareOrCopyInstallFolder(const std::string& Name, int Action) {
    // walkLevel would handle an unknown number in its clearing branch, so it is stopped here
    // before files could be deleted.
    if (Action < 0 || Action > 5) return false;
    const std::string local = localMakerFolder() + "INSTAL_" + Name;
    const std::string server = "C:\\KORVO\\INSTAL_" + Name;
    // For a comparison the false after an exception reads as "no difference", and
    // bringInstallFolder then neither clears nor copies.
    try {
        return walkLevel(local, server, Action, 0);
    } catch (...) {
        // Errors of single files or folders leave the rest as it is.
        return false;
    }
}

// The three numbers must all name the same target: 0 asks whether the server is behind, 4 empties
// the server's copy and 2 fills it. The download uses 1, 5 and 3 for the workstation.
void UploadInstallFiles(const std::string& Name) { bringInstallFolder(Name, 0, 4, 2); }

void DownloadInstallFiles(const std::string& Name) { bringInstallFolder(Name, 1, 5, 3); }

namespace {

// The stamp compared and moved forward; true when the program must end.
bool checkVersionStamp() {
    TZQ7GLOB& g = *ZQ7GLOB;
    const std::string stamp = ProgramVersionStamp(g.VersionDate);
    // A program that carries no version date has nothing to compare.
    if (stamp.empty()) return false;
    const std::string log = g.DataRoot + MaintenanceLogFileName();
    // In client/server mode the log lives on the data server: the check works
    // on a local copy that goes back when it changed.
    const bool remote = ClientServerMode;
    std::string work = log;
    if (remote) {
        work = ZQ1GetTempFileName("", false);
        if (!work.empty() && ZQ1FileExists(log, true)) ZQ1CopyFile(log, true, work, false);
    }
    const std::string native = work.empty() ? std::string() : MapPath(work);
    // O_CREAT lets the first run begin a log of its own. A temporary name that could not be had is
    // handled like a failed open.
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
    // The line has ten bytes, such as "20240305" with CR and LF, so a later stamp can overwrite an
    // earlier one at offset 0 without moving the lines behind it.
    const std::string line = stamp + "\r\n";
    bool changed = false;
    auto writeStamp = [&](bool Insert) {
        std::string rest;
        if (Insert) {
            // A log that does not begin with a stamp keeps every line it has.
            char buffer[65536];
            off_t at = 0;
            for (ssize_t n; (n = ::pread(fd, buffer, sizeof buffer, at)) > 0; at += n) rest.append(buffer, static_cast<size_t>(n));
        }
        const std::string text = line + rest;
        // A partial write leaves changed false, so an incomplete log is not copied back to the
        // server.
        changed = ::pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
    };
    auto dropWork = [&] {
        if (remote) ZQ1DeleteFile(work, false);
    };
    if (file.size() < 10 || !digits(file.substr(0, 8))) {
        writeStamp(true);
    } else if (stamp < file.substr(0, 8)) {
        // The log has seen a later program, for example "20240410" against this one's "20240305".
        // When the marker is not missing, the older program goes on and the log keeps its stamp.
        if (SharedVersionMarkerMissing()) {
            ::close(fd);
            // This branch returns early and does not reach the common clean-up below, so it closes
            // and drops the work file itself before the dialogs open.
            dropWork();
            SetModuleTestMarker(true);
            std::string title = programTitle();
            // This appends characters seven to ten of the log's base name. The base name must have
            // at least six characters, because substr throws when it starts beyond the end.
            if (g.ProgramName == "DRAVONE") title += " " + ChangeFileExt(ExtractFileName(log), "").substr(6, 4);
            // The date of the running executable decides the offer: a newer installer on the
            // server is used, otherwise the update comes from the Internet.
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
                // A program without an installer name has no updater to start:
                // the user is told rather than left without an answer.
                if (g.UpdaterFileName.empty() || MakerToolProgram(TMakerTool::Updater).empty())
                    ShowMessageBox(MakerToolDescription(TMakerTool::Updater) + " no est\xE1 disponible para " +
                                       g.ProgramName + ": inst\xE1lelo con el sistema de paquetes.",
                                   dkInformation, dbOK, 0, caption);
                else
                    StartUpdater(true);
            }
            // This is set whatever the user answered: Cancel skips the update but the program
            // still ends.
            ProgramTerminating = true;
            return true;
        }
    } else if (stamp > file.substr(0, 8)) {
        // The ten new bytes cover exactly the old stamp line. Equal stamps reach neither branch
        // and write nothing.
        changed = ::pwrite(fd, line.data(), line.size(), 0) == static_cast<ssize_t>(line.size());
        SetModuleTestMarker(true);
    }
    ::close(fd);
    if (changed && remote) {
        // Both copies read the work file, so it is dropped after them. Without client/server mode
        // the log itself was written and there is nothing to bring back.
        ZQ1CopyFile(work, false, log, true);
        ZQ1CopyFile(work, false, "C:\\KORVO\\" + ExtractFileName(log), false);
        UploadInstallFiles(InstallationName());
    }
    dropWork();
    return false;
}

}  // namespace

bool WorkstationVersionCheck() {
    // With a HostProgramCode the result stays false and the log is not opened.
    bool ending = false;
    // A child program leaves the check to the program that started it.
    if (ZQ7GLOB->HostProgramCode.empty()) {
        ending = checkVersionStamp();
        TraceLine("CONF EQUIPO");
    }
    TraceLine("CONF EQUIPO OK");
    return ending;
}
