// Whether the commands a test needs (its independent readers and writers)
// are installed.
#pragma once

#include <cstdlib>
#include <sstream>
#include <string>

// Whether each of the blank-separated commands Names is on the PATH.
inline bool CommandsFound(const std::string& Names) {
    std::string check;
    std::istringstream names(Names);
    for (std::string name; names >> name;)
        check += (check.empty() ? "command -v " : " && command -v ") + name + " >/dev/null";
    return check.empty() || std::system(check.c_str()) == 0;
}
