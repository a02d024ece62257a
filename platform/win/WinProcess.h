#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The running program, other programs, time and names of the machine.

// The program's arguments. main() stores them once; ParamStr(0) is the running
// executable's full native path (not what argv[0] says), ParamStr(1..) the
// arguments as Windows-1252 text, "" past the end.
void SetProgramArguments(int argc, char** argv);
int ParamCount();
std::string ParamStr(int index);
// The executable's full native path (GetModuleFileName of the program).
std::string GetModuleFileName();
// Its folder with a trailing '/'.
std::string ProgramFolder();

// Splits a Windows command line into arguments: blanks separate, double quotes
// group, backslashes before a quote escape it (the usual Windows rules).
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

// Starts a program and waits until it ends; the result is its exit code, 128 +
// the signal number when a signal ended it, -1 when it could not be started.
// The command line is split into arguments, never handed to a shell. The
// program's path goes through MapPath; a name ending in ".EXE" that has no such
// file is also tried without the extension, and a bare name is looked for in
// the program's folder first, then on PATH. While waiting, `whileWaiting` (when
// given) runs every `intervalMs` milliseconds, so windows can keep painting.
int RunProgramAndWait(const std::string& commandLine,
                      const std::function<void()>& whileWaiting = nullptr, int intervalMs = 20);
int RunProgramAndWait(const std::string& program, const std::vector<std::string>& arguments,
                      const std::function<void()>& whileWaiting = nullptr, int intervalMs = 20);

void Sleep(uint32_t milliseconds);
uint32_t GetTickCount();     // milliseconds of a steady clock, wrapping like Windows
uint64_t GetTickCount64();

std::string GetComputerName();  // the host name in capitals
std::string GetUserName();      // the login name of the running user (its number when it has none)
