// What the tests of zqwin's document windows share: a fresh drive C with the
// letter's folder, the focus waits of a person at the keys (Xvfb has no
// window manager to hand the focus over), Python and the readers' output,
// and the screen's photographs (with ZQ_SCREENSHOTS set).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/TestDirs.h"
#include "tests/CommandsFound.h"
#include "tests/RunCommand.h"
#include "tests/ZqwinSession.h"
#include "tests/richtext/HtmlCells.h"
#include "tests/platform/sql/TestServers.h"

namespace editor_test {

inline std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

inline std::string DataDir() {
    const char* d = std::getenv("ZQ_TEST_DATA");
    return d && *d ? d : ZQ_TEST_DATA_DEFAULT;
}

// The screen, when ZQ_SCREENSHOTS names a folder for it.
inline void Screenshot(const std::string& Name) {
    const char* dir = std::getenv("ZQ_SCREENSHOTS");
    if (!dir || !*dir) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    int st = -1;
    RunCmd("import -window root '" + std::string(dir) + "/" + Name + "' 2>&1", &st);
}

// The title of the window that has the keyboard focus.
inline std::string FocusedTitle() {
    int st = -1;
    std::string t = RunCmd("xdotool getwindowfocus getwindowname 2>/dev/null", &st);
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
    return t;
}

inline bool WaitUntil(const std::function<bool()>& Done, int TimeoutMs = 20000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    while (!Done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

// Keys go only to a window that has the focus: the window shown, focused,
// and the focus seen there.
inline bool Focus(TZqwinSession& zqwin, const std::string& Title) {
    if (zqwin.WaitWindow(Title).empty()) return false;
    const std::regex title(Title);
    if (!WaitUntil([&] { return std::regex_search(FocusedTitle(), title); })) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return true;
}

// The cells of a document's tables as pandoc reads them: "[a][b]..." in
// the order of the rows.
inline std::string PandocCells(const std::string& file) {
    int st = 0;
    return HtmlTableCells(RunCmd("pandoc -f rtf -t html '" + file + "' 2>/dev/null", &st));
}

// The editor of the letter every test opens.
constexpr const char* kEditor = "^ Documento CARTA.RTF$";

// A fresh drive C with C:\KORVO\TEXTOS\CARTA.RTF to come; Tools are the
// commands the readers of the test need ("unrtf pandoc", say).
class EditorFixture : public ::testing::Test {
protected:
    explicit EditorFixture(std::string Tools) : tools_(std::move(Tools)) {}
    void SetUp() override {
        if (!CommandsFound(tools_))
            SKIP_OR_FAIL_MISSING(tools_ + ": not installed (scripts/setup.sh)");
        char tmpl[] = "/tmp/zqwedXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        int st = 0;
        RunCmd("mkdir -p '" + root_ + "/C/KORVO/TEXTOS'", &st);
        env_ = {"ZQ_DRIVES=" + root_, "TMPDIR=" + root_};
        file_ = root_ + "/C/KORVO/TEXTOS/CARTA.RTF";
    }
    void TearDown() override {
        int st = 0;
        if (!root_.empty()) RunCmd("rm -rf '" + root_ + "'", &st);
    }
    void Write(const std::string& rtf) { std::ofstream(file_, std::ios::binary) << rtf; }
    // A reader's output, its complaints left out.
    std::string Read(const std::string& command) {
        int st = 0;
        return RunCmd(command + " 2>/dev/null", &st);
    }
    std::string Python(const char* Script, const std::string& Args) {
        std::ofstream(root_ + "/s.py") << Script;
        int st = -1;
        const std::string out = RunCmd("/usr/bin/python3 " + root_ + "/s.py " + Args + " 2>&1", &st);
        EXPECT_EQ(st, 0) << out;
        return out;
    }
    // Escape asks; Return saves.
    static void CloseSaving(TZqwinSession& zqwin) {
        zqwin.Key("Escape");
        ASSERT_TRUE(Focus(zqwin, "^ Documento$")) << zqwin.ErrorOutput();
        zqwin.Key("Return");
        EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
    }
    std::string root_, file_;
    std::vector<std::string> env_;

private:
    std::string tools_;
};

}  // namespace editor_test
