// mkvldata: writes one company's older payroll tables into a folder, for
// manual runs of the transfer.
//   mkvldata FOLDER [COMPANY] [--realistic] [--faulted] [--exercise=YYYY] [--no-extra]
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "core/ZQ7Funcions.h"
#include "tests/transfer/vldata/VLDataGen.h"

namespace {
// Turns the command line into a TVLDataOptions, has WriteVLDataFolder write the tables, and prints
// the summary it returns: a record count per table, the total, then the warnings with their
// arguments. Switches and plain words may be mixed; the first plain word is the folder and the
// second the company. Bad usage gives exit code 2 and an exception gives 1.
const char* const kUsage =
    "usage: mkvldata FOLDER [COMPANY] [--realistic] [--faulted] [--exercise=YYYY] [--no-extra]\n"
    "Writes one company's older payroll tables (default company 01) into FOLDER.\n"
    "  --realistic      realistic sizes instead of a few rows per table\n"
    "  --faulted        plants each transfer warning once\n"
    "  --exercise=YYYY  the company's exercise\n"
    "  --no-extra       no extra fields\n";
}  // namespace

int main(int argc, char** argv) {
    TVLDataOptions o;
    // A company the framework programs open: every payroll table there.
    o.AllTables = true;
    // Counts the plain words taken so far; a third or later one is passed over.
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (a == "--realistic") o.Sizes = TVLDataSizes::Realistic();
        else if (a == "--faulted") o.Variant = TVLDataVariant::Faulted;
        else if (a == "--no-extra") o.ExtraFields = false;
        else if (a.rfind("--exercise=", 0) == 0) o.Exercise = std::atoi(a.c_str() + 11);
        else if (a.rfind("--", 0) == 0) {
            std::fprintf(stderr, "unknown option %s\n", a.c_str());
            return 2;
        } else if (positional == 0) { o.Folder = a; ++positional; }
        else if (positional == 1) { o.Company = a; ++positional; }
    }
    if (o.Folder.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    try {
        TVLDataSummary s = WriteVLDataFolder(o);
        // The summary's table names lack the company code, so it is added for printing: VLEMP and
        // 01 give VLEMP01.
        const std::string code = NormalizeTwoDigitCode(o.Company);
        for (const auto& [name, n] : s.Records) std::printf("%s%s\t%lld\n", name.c_str(), code.c_str(), (long long)n);
        std::printf("total\t%lld\n", (long long)s.TotalRecords);
        for (const auto& w : s.Warnings) {
            std::printf("warning %d", w.Text);
            for (const auto& a : w.Args) std::printf(" [%s]", a.c_str());
            std::printf("\n");
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mkvldata: %s\n", e.what());
        return 1;
    }
    return 0;
}
