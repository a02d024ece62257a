// mklistlib: writes a program listing library (NOMBRE, INFORME memo) from the
// text form of its listings, each stored under its file's name.
//   mklistlib LIBRARY.DBF LISTING.txt[=NAME] ...
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>

#include "core/ZQ7VGLOB.h"
#include "listing/LlibreriaInformes.h"
#include "platform/rtl/ComponentStreams.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "xbase/DataConnections.h"
#include "xbase/ZQ7TAULA.h"

// Builds the library anew on each run: removes the old table with its memo and index files,
// creates the table, reopens it for exclusive use, indexes it by name and appends one record per
// listing. Each text is turned into binary form in memory and passed as a stream to
// WriteListingDefinition after Append has started the record. An exception ends the work with code
// 1, but the connections and globals are still closed.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: mklistlib LIBRARY.DBF LISTING.txt[=NAME] ...\n", stderr);
        return 2;
    }
    InitZQ7GLOB();
    int code = 0;
    try {
        OpenDataConnections();
        const std::string library = argv[1];
        const size_t slash = library.find_last_of('/');
        const std::string folder = slash == std::string::npos ? "./" : library.substr(0, slash + 1);
        const std::string file = slash == std::string::npos ? library : library.substr(slash + 1);
        std::remove(library.c_str());
        // The last four characters are taken as the extension, so data/LIB.DBF gives data/LIB.
        // Removing a file that does not exist merely fails, and the result is ignored.
        const std::string base = folder + file.substr(0, file.size() - 4);
        std::remove((base + ".FPT").c_str());
        std::remove((base + ".CDX").c_str());
        TZQ7Taula t(nullptr);
        t.SetSubdir(folder);
        t.SetTableName(file);
        t.AddFieldDefinition("NOMBRE", "C", 50, 0);
        t.AddFieldDefinition("INFORME", "M", 10, 0);
        t.CreateTable();
        t.Close();
        // Exclusive use is asked for while the table is closed, so that it applies to the opening
        // that follows.
        t.SetExclusive(true);
        t.OpenWithRetry();
        // The listings are sought by name.
        t.TagDefinitions = {{"TAG1", "NOMBRE", "", false, false}};
        CreateIndexFile(&t, file.substr(0, file.size() - 4) + ".CDX");
        for (int i = 2; i < argc; ++i) {
            std::string path = argv[i], name;
            // a/INV.txt=STOCK reads a/INV.txt and stores it as STOCK; a/INV.txt alone is stored as
            // INV, less its four-character extension.
            if (const size_t eq = path.find('='); eq != std::string::npos) {
                name = path.substr(eq + 1);
                path.resize(eq);
            } else {
                const size_t s = path.find_last_of('/');
                name = path.substr(s == std::string::npos ? 0 : s + 1);
                name.resize(name.size() - 4);
            }
            std::ifstream in(path, std::ios::binary);
            if (!in) throw std::runtime_error("cannot read " + path);
            const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            const std::string binary = ObjectTextToBinary(text);
            TMemoryStream ifr;
            ifr.Write(binary.data(), static_cast<int64_t>(binary.size()));
            // Writing leaves the position at the end, so the stream is rewound for its reader.
            ifr.SetPosition(0);
            t.Append();
            t.FieldByName("NOMBRE")->SetAsString(UpperCase(name));
            WriteListingDefinition(&t, ifr);
        }
        t.Close();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mklistlib: %s\n", e.what());
        code = 1;
    }
    DoneDataConnections();
    DoneZQ7GLOB();
    return code;
}
