// mkvlmaster: writes the payroll master company into a folder: every older
// payroll table under the company "NN" ("VLEMPNN.DBF"), empty but for the
// settings table's one blank record, with the older layouts mkvldata writes.
//   mkvlmaster FOLDER
#include <cstdio>
#include <exception>
#include <string>

#include "tests/transfer/vldata/VLDataGen.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: mkvlmaster FOLDER\n", stderr);
        return 2;
    }
    try {
        TVLDataOptions o;
        o.Folder = argv[1];
        o.Company = "NN";
        o.AllTables = true;
        o.Empty = true;
        o.ExtraFields = false;
        // The new company takes the program's data version at its creation.
        o.DataVersion = "";
        WriteVLDataFolder(o);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mkvlmaster: %s\n", e.what());
        return 1;
    }
    return 0;
}
