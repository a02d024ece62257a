// What zqwin tells whoever started it while a person works a window with
// real keys: its pages ("zqwin: page N") and its messages ("zqwin: message
// TEXT"), waited for instead of fixed pauses, and a message answered once it
// has the keyboard.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "tests/RunCommand.h"
#include "tests/ZqwinSession.h"

inline bool WaitFor(const std::function<bool()>& Done, int TimeoutMs = 30000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    while (!Done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

inline std::string FocusedWindow() {
    int st = -1;
    std::string id = RunCmd("xdotool getwindowfocus 2>/dev/null", &st);
    id.erase(id.find_last_not_of(" \n") + 1);
    return id;
}

// What the window tells whoever started the program: its pages ("zqwin:
// page N") and its messages ("zqwin: message TEXT").
struct Said {
    TZqwinSession& Zqwin;
    size_t Seen = 0;
    // Waits for Text said after what was waited for last.
    bool Wait(const std::string& Text, int TimeoutMs = 60000) {
        size_t at = std::string::npos;
        const bool ok = WaitFor([&] {
            at = Zqwin.ErrorOutput().find(Text, Seen);
            return at != std::string::npos;
        }, TimeoutMs);
        if (ok) Seen = at + Text.size();
        return ok;
    }
    // A page shown, then the keys once the window has the focus.
    bool Page(int N, const std::string& Window) {
        if (!Wait("zqwin: page " + std::to_string(N) + "\n")) return false;
        return WaitFor([&] { return FocusedWindow() == Window; });
    }
    // A message box whose text starts with Text, answered with Keys once it
    // has the focus; its whole text.
    std::string Answer(const std::string& Text, const std::string& Window, const std::string& Keys) {
        if (!Wait("zqwin: message " + Text)) return "";
        const std::string out = Zqwin.ErrorOutput();
        const size_t end = out.find('\n', Seen);
        const std::string whole = Text + out.substr(Seen, end - Seen);
        if (!WaitFor([&] { const std::string f = FocusedWindow(); return !f.empty() && f != Window; })) return "";
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        Zqwin.Key(Keys);
        return whole;
    }
};

