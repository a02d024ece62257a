// What the editor's offscreen tests share: Qt's application without a
// screen, a fresh folder for a test's letters, a file's bytes, and what an
// independent reader printed.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "tests/CommandsFound.h"
#include "tests/RunCommand.h"
#include "tests/platform/sql/TestServers.h"

namespace offscreen_editor {

inline void EnsureApplication() {
    static int argc = 1;
    static char arg0[] = "test_richtextwin";
    static char* argv[] = {arg0, nullptr};
    if (!QApplication::instance()) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        new QApplication(argc, argv);
    }
}

inline std::string ReadFile(const std::filesystem::path& Path) {
    std::ifstream f(Path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

inline std::string Reader(const std::string& Command) {
    int status = 0;
    return RunCmd(Command, &status);
}

// unrtf's words without its banner lines, one blank between them (UTF-8).
inline std::string UnrtfWords(const std::filesystem::path& File) {
    std::istringstream in(Reader("unrtf --text '" + File.string() + "' 2>/dev/null | iconv -f cp1252 -t utf-8"));
    std::string line, out;
    while (std::getline(in, line)) {
        if (line.rfind("###", 0) == 0 || line == "-----------------") continue;
        std::istringstream words(line);
        std::string w;
        while (words >> w) out += (out.empty() ? "" : " ") + w;
    }
    return out;
}

// A fresh folder dir_ for each test, removed after it, with Qt's
// application. Tools are the commands of the readers the test needs
// ("unrtf pandoc", say): without one the test is skipped (failed under CI).
// A fixture that does more in its SetUp goes on only when this one did not
// stop (see Ready()).
class FolderTest : public ::testing::Test {
protected:
    explicit FolderTest(std::string Tools = "") : tools_(std::move(Tools)) {}
    static void SetUpTestSuite() { EnsureApplication(); }
    void SetUp() override {
        if (!CommandsFound(tools_))
            SKIP_OR_FAIL_MISSING(tools_ + ": not installed (scripts/setup.sh)");
        std::string tmpl = (std::filesystem::temp_directory_path() / "zq_rtfXXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr) << tmpl;
        dir_ = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }
    bool Ready() const { return !dir_.empty() && !IsSkipped() && !HasFatalFailure(); }
    std::filesystem::path dir_;

private:
    std::string tools_;
};

}  // namespace offscreen_editor
