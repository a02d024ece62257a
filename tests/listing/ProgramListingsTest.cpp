// The program's own listings, read from their text form as written in the
// sources: every section and element lies within the printable width of an
// A4 sheet less the listing's own margins.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>
#include "tests/TestDirs.h"

namespace {

// Reads each .txt listing under the resources folder line by line, keeping a stack of the objects
// still open. The outermost object supplies the margins, paper and width limit; the nested ones
// supply a left edge and a width. Once a file is read, each closed object that gave a width must
// end within the sheet less both margins. An environment variable, when set, replaces the built-in
// data folder.
std::string ListingsDir() {
    const char* env = std::getenv("ZQ_TEST_DATA");
    return std::string(env ? env : ZQ_TEST_DATA_DEFAULT) + "/../../resources/listings";
}

struct TObject {
    std::string Name, Class;
    // A Width of -1 marks an object whose text gives no TWidth; it is skipped later.
    long Left = 0, Width = -1;
};

TEST(ProgramListings, EveryPartFitsThePrintableWidthOfAnA4Sheet) {
    constexpr long kA4Twips = 11906;  // 210 mm
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(ListingsDir()))
        if (e.path().extension() == ".txt") files.push_back(e.path());
    // Keeps a wrong or empty folder from passing without a single listing checked.
    ASSERT_GE(files.size(), 10u) << ListingsDir();
    const std::regex object(R"(^\s*object (\w+): (\w+)\s*$)"), value(R"(^\s*(\w+) = (-?\d+)\s*$)");
    for (const auto& file : files) {
        SCOPED_TRACE(file.filename().string());
        std::ifstream in(file);
        std::vector<TObject> open, done;
        long left = 0, right = 0, paper = -1, orientation = 2;
        for (std::string line; std::getline(in, line);) {
            std::smatch m;
            const size_t first = line.find_first_not_of(' ');
            const std::string word = first == std::string::npos ? std::string() : line.substr(first);
            if (std::regex_match(line, m, object)) {
                open.push_back({m[1], m[2]});
            } else if (word == "item") {
                // Without this entry the item's end would close the object that holds the
                // collection.
                open.push_back({"item", "item"});  // a collection's item closes with its own end
            } else if (word == "end" || word == "end>") {
                ASSERT_FALSE(open.empty());
                done.push_back(open.back());
                open.pop_back();
            } else if (std::regex_match(line, m, value) && !open.empty()) {
                const long v = std::stol(m[2]);
                TObject& o = open.back();
                // At depth one the lines belong to the listing itself, so its margins never mix
                // with an element's values.
                if (open.size() == 1) {
                    if (m[1] == "MarIz") left = v;
                    if (m[1] == "MarDe") right = v;
                    if (m[1] == "Papel") paper = v;
                } else if (m[1] == "TLeft") {
                    o.Left = v;
                } else if (m[1] == "TWidth") {
                    o.Width = v;
                }
            } else if (line.find("Orientacion = toForzarApaisada") != std::string::npos) {
                orientation = 1;
            }
        }
        ASSERT_TRUE(paper == -1 || paper == 9) << "a paper other than A4";
        ASSERT_NE(orientation, 1) << "landscape";
        // With margins of 567 twips each, 11906 - 1134 leaves 10772.
        const long printable = kA4Twips - left - right;
        for (const TObject& o : done) {
            if (o.Width < 0) continue;
            EXPECT_LE(o.Left + o.Width, printable) << o.Name << ": " << o.Class;
        }
    }
}

}  // namespace
