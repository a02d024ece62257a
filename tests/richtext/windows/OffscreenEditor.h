// What the editor's offscreen tests share: Qt's application without a
// screen, a file's bytes, and what an independent reader printed.
#pragma once

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/RunCommand.h"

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

}  // namespace offscreen_editor
