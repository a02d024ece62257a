// mktextlib SOURCE.txt OUTPUT.DLL
// Compiles a catalogue of numbered texts into a text library file.
#include "platform/win/TextLibrary.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

// Reads the whole catalogue into memory, parses it into a map from number to text, and writes the
// library built from that map to a temporary file, which then takes the output's name. Wrong
// arguments give exit code 2; a failed read, parse, write or rename gives 1.
int main(int argc, char** argv) {
    const char* usage = "usage: mktextlib SOURCE.txt OUTPUT.DLL\n"
                        "Compiles a catalogue of numbered texts into a text library file.\n";
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (argc != 3) {
        std::fputs(usage, stderr);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "mktextlib: cannot read %s\n", argv[1]);
        return 1;
    }
    // The extra parentheses round the first iterator keep this from being read as a function
    // declaration.
    std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::map<uint32_t, std::string> texts;
    std::string error;
    if (!ParseTextCatalogue(source, texts, error)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    // Written beside and renamed, so a failed run never leaves half a library.
    std::string tmp = std::string(argv[2]) + ".part";
    {
        // The enclosing block closes the stream before the rename.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        std::string bytes = TTextLibrary::Build(texts);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Flushing here brings out a write error, such as a full disk, while the old output is
        // still untouched.
        if (!out.flush()) {
            std::fprintf(stderr, "mktextlib: cannot write %s\n", tmp.c_str());
            std::remove(tmp.c_str());
            return 1;
        }
    }
    if (std::rename(tmp.c_str(), argv[2]) != 0) {
        std::fprintf(stderr, "mktextlib: cannot write %s\n", argv[2]);
        std::remove(tmp.c_str());
        return 1;
    }
    return 0;
}
