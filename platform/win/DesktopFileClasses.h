#pragma once
#include <string>
#include <vector>

// The desktop's file classes read as the program reads its file-class keys:
// ".ext" answers the file kind (MIME type) the shared MIME database gives
// the extension; "<kind>\shell\open\command" answers the command line of the
// desktop's default program for that kind (from its .desktop entry), quoted
// argument by argument with "%1" standing for the file. Any other key, or a
// kind without a program, is missing (false). Programs asked are run with an
// argument list, never through a shell.
bool ReadDesktopFileClassKey(const std::string& Key, std::string& DefaultValue, std::vector<std::string>& Values);

// The arguments of a .desktop entry's Exec value, with its field codes for a
// file or URL (%f %F %u %U) replaced by File and the others dropped.
std::vector<std::string> DesktopExecArguments(const std::string& Exec, const std::string& File);
