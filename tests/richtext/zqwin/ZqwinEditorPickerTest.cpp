// A person at zqwin's document editor (ZQ7RTFED) on a private X server: the
// field picker of the merge-field button (Alt+O) places itself right-aligned
// in the editor at the screen's top, wherever the editor stands. The windows'
// places are read by xdotool from the X server.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/RunCommand.h"
#include "tests/ZqwinSession.h"

namespace {

std::string FocusedTitle() {
    int st = -1;
    std::string t = RunCmd("xdotool getwindowfocus getwindowname 2>/dev/null", &st);
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
    return t;
}

bool WaitUntil(const std::function<bool()>& Done, int TimeoutMs = 20000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    while (!Done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

// The window shown and focused: its id ("" when it did not come).
std::string Focus(TZqwinSession& zqwin, const std::string& Title) {
    const std::string id = zqwin.WaitWindow(Title);
    if (id.empty()) return "";
    const std::regex title(Title);
    if (!WaitUntil([&] { return std::regex_search(FocusedTitle(), title); })) return "";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return id;
}

struct TPlace {
    int X = -1, Y = -1, Width = 0, Height = 0;
};

// Where the X server has the window, as xdotool reads it.
TPlace PlaceOf(const std::string& Id) {
    int st = -1;
    const std::string out = RunCmd("xdotool getwindowgeometry " + Id + " 2>&1", &st);
    TPlace p;
    const size_t at = out.find("Position:"), size = out.find("Geometry:");
    EXPECT_NE(at, std::string::npos) << out;
    EXPECT_NE(size, std::string::npos) << out;
    if (at == std::string::npos || size == std::string::npos) return p;
    std::sscanf(out.c_str() + at, "Position: %d,%d", &p.X, &p.Y);
    std::sscanf(out.c_str() + size, "Geometry: %dx%d", &p.Width, &p.Height);
    return p;
}

// The test runs on a screen of this size (ZQ_XVFB_SCREEN in the test's definition).
constexpr int kScreenWidth = 1920, kScreenHeight = 1200;

class ZqwinEditorPicker : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/zqwepkXXXXXX";
        root_ = mkdtemp(tmpl);
        int st = 0;
        RunCmd("mkdir -p '" + root_ + "/C/KORVO/TEXTOS'", &st);
        env_ = {"ZQ_DRIVES=" + root_, "TMPDIR=" + root_};
        std::ofstream(root_ + "/C/KORVO/TEXTOS/CARTA.RTF", std::ios::binary)
            << "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\r\n{\\pard Estimado cliente:\\par}\r\n}";
    }
    void TearDown() override {
        int st = 0;
        if (!root_.empty()) RunCmd("rm -rf '" + root_ + "'", &st);
    }
    std::string root_;
    std::vector<std::string> env_;
};

TEST_F(ZqwinEditorPicker, PickerOpensBesideTheEditorsRightEdge) {
    int st = -1;
    const std::string screen = RunCmd("xdotool getdisplaygeometry 2>&1", &st);
    ASSERT_EQ(screen.rfind(std::to_string(kScreenWidth) + " " + std::to_string(kScreenHeight), 0), 0u) << screen;
    TZqwinSession zqwin({"ZQ7RTFED", "C:\\KORVO\\TEXTOS\\CARTA.RTF"}, env_);
    const std::string editor = Focus(zqwin, "^ Documento CARTA.RTF$");
    ASSERT_FALSE(editor.empty()) << zqwin.ErrorOutput();
    const int width = PlaceOf(editor).Width;
    ASSERT_GT(width, 300);
    struct TCase {
        int Left, Top;
        bool AtTheScreensEdge;
    };
    // Well inside the screen, and with the editor's right edge at the screen's.
    for (const TCase c : {TCase{100, 40, false}, TCase{kScreenWidth - width, 300, true}}) {
        RunCmd("xdotool windowmove --sync " + editor + " " + std::to_string(c.Left) + " " + std::to_string(c.Top) +
                   " 2>&1",
               &st);
        ASSERT_TRUE(WaitUntil([&] {
            const TPlace p = PlaceOf(editor);
            return p.X == c.Left && p.Y == c.Top;
        })) << "the editor did not move to " << c.Left << "," << c.Top;
        ASSERT_FALSE(Focus(zqwin, "^ Documento CARTA.RTF$").empty()) << zqwin.ErrorOutput();
        zqwin.Key("alt+o");
        const std::string picker = Focus(zqwin, "Campos y variables");
        ASSERT_FALSE(picker.empty()) << zqwin.ErrorOutput();
        const TPlace e = PlaceOf(editor), p = PlaceOf(picker);
        // The picker places itself: its right edge on the editor's, at the
        // screen's top, whatever corner the editor proposes.
        EXPECT_EQ(p.Y, 0) << "case at " << c.Left;
        EXPECT_EQ(p.X + p.Width, e.X + e.Width) << "case at " << c.Left;
        if (c.AtTheScreensEdge) EXPECT_EQ(p.X + p.Width, kScreenWidth);
        zqwin.Key("Escape");
        ASSERT_FALSE(Focus(zqwin, "^ Documento CARTA.RTF$").empty()) << zqwin.ErrorOutput();
    }
    zqwin.Key("Escape");
    EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
}

}  // namespace
