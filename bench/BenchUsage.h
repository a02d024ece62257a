// bench/BenchUsage.h: the one way every benchmark answers --help and refuses
// a switch it does not know, before it writes or measures anything.
#pragma once

#include <cstdio>
#include <cstring>
#include <initializer_list>

// Usage is the text printed for --help (it begins "usage: bench_NAME").
// Switches lists the switches the program takes, each with the number of
// values after it. Returns -1 to go on, else the exit code to end with.
struct TBenchSwitch {
    const char* Name;
    int Values;
};

inline int BenchCheckArguments(int argc, char** argv, const char* Usage, std::initializer_list<TBenchSwitch> Switches,
                               int MaxPlain) {
    int plain = 0;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) {
            std::fputs(Usage, stdout);
            return 0;
        }
        bool known = false;
        for (const TBenchSwitch& s : Switches)
            if (!std::strcmp(a, s.Name)) {
                if (i + s.Values >= argc) {
                    std::fprintf(stderr, "%s needs a value\n%s", a, Usage);
                    return 2;
                }
                i += s.Values;
                known = true;
                break;
            }
        if (known) continue;
        // A plain value where the program takes one; anything else is a
        // mistyped switch, never a folder or a count.
        if (a[0] == '-' || ++plain > MaxPlain) {
            std::fprintf(stderr, "unknown argument %s\n%s", a, Usage);
            return 2;
        }
    }
    return -1;
}
