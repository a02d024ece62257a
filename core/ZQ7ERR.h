// core/ZQ7ERR.h
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/StringList.h"
#include "platform/win/WinModules.h"

// The error report: what the error dialog shows and what it appends to the
// maintenance log of the data root.

// One entry of a call stack as the crash handler gathers it.
struct TZQ7StackEntry {
    std::string UnitName;   // source file, possibly with folder and extension
    std::string ClassName;
    std::string RoutineName;
    int Line = 0;           // 0: no line number known
};
// What the handler knows of one error.
struct TZQ7ExceptionRecord {
    std::string Message;
    std::vector<TZQ7StackEntry> Stack;
};

// "Multiple " once an error of this run has been reported.
extern std::string ErrorReportPrefix;

// Masks the program addresses the message carries (twice over, as the
// reports always did), so that reports of one fault look alike.
std::string MaskErrorAddresses(const std::string& Text);
// The unit name without folder and without a four-character source extension
// (".pas", ".cpp"), at most 100 characters.
std::string SourceUnitName(const std::string& Name);
// The running system, preceded by "(C/S) " in client/server mode and then by
// "(NoFileLock) " when file locking is off.
std::string SystemDescription(bool ClientServer, bool NoFileLock);
// The edition name of the running system.
std::string OperatingSystemName();
// Label Number of the report: text Number of the language library when one is
// given, else the built-in Spanish texts.
std::string ReportLabel(int Number, HMODULE LanguageModule);
// Appends the detail lines of one error to Lines (and makes the next error of
// the run a "Multiple " one).
void ErrorReportLines(const TZQ7ExceptionRecord& Record, TStrings& Lines);

struct TZQ7ErrorReport {
    TStrings* Lines = nullptr;
    std::string ControlName, Message;
    bool Short = false;
    std::string Company, Folder, ProgramName, HostCode;
    char UserLetter = ' ';
    std::string Version;
    HMODULE LanguageModule = nullptr;
    bool FromFirstLine = false;
    bool ClientServer = false, NoFileLock = false;
    double When = 0;   // date and time of the error; 0: now
    std::string WindowText;   // the active window's trimmed caption or the program name
};
// The report text as it goes to the log.
std::string ErrorReportText(const TZQ7ErrorReport& Report);
// Appends the report to Folder + the maintenance log's name.
void AppendErrorReport(const TZQ7ErrorReport& Report);
// The maintenance log's file name (the data layer's rule, installed by the
// program); the report raises without it.
extern std::function<std::string()> MaintenanceLogNameHook;
