// core/ZQ7ERR.cpp
#include "core/ZQ7ERR.h"

#include <sys/utsname.h>

#include <fstream>

#include "platform/win/WinEdition.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinPath.h"

// Builds the text of an error report and appends it to the maintenance log. ErrorReportLines turns
// a message and its call stack into detail lines, and ErrorReportText puts a header before such
// lines. AppendErrorReport writes the result to the file named by the installed hook. The prefix
// here is shared by the whole process and changes after the first error.
std::string ErrorReportPrefix;
std::function<std::string()> MaintenanceLogNameHook;

namespace {

const char* builtInLabel(int n) {
    switch (n) {
    case 809: return " del ";
    case 811: return "  Empresa : ";
    case 812: return "  Fecha/Hora del error : ";
    case 813: return " Ventana     : ";
    case 814: return " Control     : ";
    case 815: return " Descripci\xF3n : ";
    case 816: return "Complemento";
    case 817: return " Sistema     : ";
    default: return "";
    }
}

std::string maskOnce(const std::string& text) {
    size_t at = text.find("address");
    if (at == std::string::npos) return text;
    const std::string digits = text.substr(at + 8, 8);
    // An address of all F or all 0 stays readable, and since both passes stop at it, later
    // addresses in the message stay too.
    if (digits == "FFFFFFFF" || digits == "00000000") return text;
    std::string rest = at + 17 < text.size() ? text.substr(at + 17, 1000) : std::string();
    // "address 0040ABCD in module" becomes "Address ? in module": the character after the eight
    // digits is dropped, and at most 1000 characters follow.
    return text.substr(0, at) + "Address ? " + rest;
}

}  // namespace

// The first pass writes a capital "A", so the second finds the next address instead of the same
// one.
std::string MaskErrorAddresses(const std::string& Text) { return maskOnce(maskOnce(Text)); }

std::string SourceUnitName(const std::string& Name) {
    std::string n = Name;
    const size_t slash = n.find_last_of("/\\");
    if (slash != std::string::npos) n = n.substr(slash + 1);
    // "Main.pas" becomes "Main", while "Main.h" is kept because its dot is not fourth from the
    // end.
    if (n.size() > 4 && n[n.size() - 4] == '.') n = n.substr(0, n.size() - 4);
    return n.substr(0, 100);
}

std::string OperatingSystemName() { return WindowsEditionName(WindowsEditionCode()); }

std::string SystemDescription(bool ClientServer, bool NoFileLock) {
    std::string d = OperatingSystemName();
    if (ClientServer) d = "(C/S) " + d;
    if (NoFileLock) d = "(NoFileLock) " + d;
    return d;
}

std::string ReportLabel(int Number, HMODULE LanguageModule) {
    // A given library is the only source; the built-in texts do not fill its gaps.
    if (LanguageModule) {
        std::string text;
        LoadString(LanguageModule, static_cast<unsigned>(Number), text);
        return text;
    }
    return builtInLabel(Number);
}

void ErrorReportLines(const TZQ7ExceptionRecord& Record, TStrings& Lines) {
    Lines.Add(ErrorReportPrefix + "Error : " + MaskErrorAddresses(Record.Message));
    ErrorReportPrefix = "Multiple ";
    Lines.Add("");
    int shown = 0;
    for (const TZQ7StackEntry& e : Record.Stack) {
        // Only entries actually listed count towards the seven; those without a line number or
        // from unit DB do not.
        if (shown == 7) break;
        if (e.Line == 0) continue;
        const std::string unit = UpperCase(SourceUnitName(e.UnitName));
        if (unit == "DB") continue;
        const std::string routine = (e.ClassName.empty() ? "" : e.ClassName + ".") + e.RoutineName;
        // An entry reads like "TForm1.Click(12); MAIN", or without the class part for a plain
        // routine.
        Lines.Add("      " + routine + "(" + IntToStr(e.Line) + "); " + unit);
        ++shown;
    }
}

std::string ErrorReportText(const TZQ7ErrorReport& r) {
    const std::string crlf = "\r\n";
    auto label = [&](int n) { return ReportLabel(n, r.LanguageModule); };
    std::string t;
    if (!r.HostCode.empty()) {
        t += label(816) + " " + r.HostCode + " ";
    } else {
        const double when = r.When ? r.When : Now();
        t += crlf + crlf;
        t += std::string(1, r.UserLetter) + " " + r.ProgramName + label(809) + r.Version + label(811) + " " +
             r.Company + label(812) + DateToStr(when) + " " + TimeToStr(when) + crlf;
        if (!r.Short) {
            t += label(813) + r.WindowText + crlf;
            t += label(814) + r.ControlName + crlf;
            t += label(817) + SystemDescription(r.ClientServer, r.NoFileLock) + crlf;
        }
    }
    const int count = r.Lines ? r.Lines->Count() : 0;
    if (r.HostCode.empty()) {
        // The message is used only when there are no detail lines; those from ErrorReportLines
        // already carry it masked.
        if (count == 0) t += label(815) + MaskErrorAddresses(r.Message) + crlf;
        else if (!r.Short) t += crlf;
    }
    // The first seven lines of a full report repeat what the header says.
    const int from = r.Short || r.FromFirstLine ? 0 : 7;
    // With ten lines a full report prints the last three, and with seven or fewer none.
    for (int i = from; i < count; ++i) t += (*r.Lines)[i] + crlf;
    return t;
}

void AppendErrorReport(const TZQ7ErrorReport& Report) {
    if (!MaintenanceLogNameHook) throw Exception("AppendErrorReport: the maintenance log's name is not installed");
    // Folder is joined as it stands, so it must end with its separator.
    const std::string file = Report.Folder + MaintenanceLogNameHook();
    const std::string text = ErrorReportText(Report);
    const std::string native = MapPath(file);
    // Appending keeps earlier reports, and binary mode leaves the line ends as built.
    std::ofstream out(native, std::ios::binary | std::ios::app);
    if (!out) throw EFOpenError("Cannot open file \"" + file + "\".");
    out << text;
    // Flushing here brings a write failure to light; the stream's destructor would not report it.
    if (!out.flush()) throw EWriteError("Cannot write file \"" + file + "\".");
}
