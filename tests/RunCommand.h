// Runs a shell command for a test (an independent writer or reader) and
// returns what it printed; the status as pclose gives it.
#pragma once

#include <cstdio>
#include <string>

inline std::string RunCmd(const std::string& cmd, int* status) {
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) {
        *status = -1;
        return out;
    }
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    *status = ::pclose(p);
    return out;
}
