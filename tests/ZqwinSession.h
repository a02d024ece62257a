#pragma once
// A person at zqwin: the program started as its own process on the X server
// the test runs under (tests/run_on_xvfb.sh), driven with real key events
// (XTEST, by xdotool) into whatever window has the keyboard focus, as a
// person's keyboard would.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/TestDirs.h"
#include "tests/RunCommand.h"

extern char** environ;

class TZqwinSession {
public:
    // Starts bin/zqwin with Args; Env holds NAME=VALUE lines added to the
    // test's environment (ZQ_DRIVES, say); a name the test's environment
    // has already takes Env's value (the C library reads the first one).
    explicit TZqwinSession(const std::vector<std::string>& Args, const std::vector<std::string>& Env = {}) {
        const char* bin = std::getenv("ZQ_BIN_DIR");
        const std::string program = std::string(bin && *bin ? bin : ZQ_BIN_DIR_DEFAULT) + "/zqwin";
        char tmpl[] = "/tmp/zqwin-errXXXXXX";
        const int fd = mkstemp(tmpl);
        errorFile_ = tmpl;
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), Args.begin(), Args.end());
        std::vector<char*> a;
        for (std::string& s : argv) a.push_back(s.data());
        a.push_back(nullptr);
        std::vector<std::string> env;
        auto nameOf = [](const std::string& Line) { return Line.substr(0, Line.find('=') + 1); };
        for (char** e = environ; *e; ++e) {
            const std::string line = *e;
            bool replaced = false;
            for (const std::string& x : Env) replaced = replaced || nameOf(x) == nameOf(line);
            if (!replaced) env.push_back(line);
        }
        env.insert(env.end(), Env.begin(), Env.end());
        std::vector<char*> e;
        for (std::string& s : env) e.push_back(s.data());
        e.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fd, 2);
        char outTmpl[] = "/tmp/zqwin-outXXXXXX";
        const int outFd = mkstemp(outTmpl);
        outputFile_ = outTmpl;
        posix_spawn_file_actions_adddup2(&actions, outFd, 1);
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, a.data(), e.data()) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fd);
        ::close(outFd);
    }
    ~TZqwinSession() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::unlink(errorFile_.c_str());
        ::unlink(outputFile_.c_str());
    }
    TZqwinSession(const TZqwinSession&) = delete;
    TZqwinSession& operator=(const TZqwinSession&) = delete;

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }

    // Waits until a shown window of this process whose title matches the
    // regular expression Title (xdotool's) is there, gives it the keyboard
    // focus and answers its id; "" when none came within TimeoutMs.
    std::string WaitWindow(const std::string& Title, int TimeoutMs = 20000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            int st = -1;
            // --all: the process's windows with that title (xdotool's default is either).
            // An empty Title takes any shown window of the process (a window
            // whose title X keeps in a property xdotool's --name does not read).
            const std::string query = Title.empty()
                                          ? "xdotool search --onlyvisible --pid " + std::to_string(pid_)
                                          : "xdotool search --all --onlyvisible --pid " + std::to_string(pid_) +
                                                " --name " + Quote(Title);
            std::string out = RunCmd(query + " 2>/dev/null", &st);
            std::istringstream lines(out);
            std::string id;
            if (std::getline(lines, id) && !id.empty()) {
                RunCmd("xdotool windowfocus --sync " + id + " 2>/dev/null", &st);
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
                return id;
            }
            if (!Running()) return "";
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return "";
    }

    // Keys as xdotool names them ("F3", "ctrl+F3", "Return", "shift+Tab"),
    // separated by blanks, pressed one after the other.
    void Key(const std::string& Keys) { Xdotool("key --delay 40 " + Keys); }
    // Text typed key by key (UTF-8).
    void Type(const std::string& Text) { Xdotool("type --delay 20 " + Quote(Text)); }

    // The same as WaitWindow, which requires both the process and the title.
    std::string WaitOwnWindow(const std::string& Title, int TimeoutMs = 20000) { return WaitWindow(Title, TimeoutMs); }

    // The mouse as a person moves it: the pointer to screen point (X, Y), a
    // button (1 left) pressed and released there.
    void MouseMove(int X, int Y) { Xdotool("mousemove --sync " + std::to_string(X) + " " + std::to_string(Y)); }
    void MouseDown(int Button = 1) { Xdotool("mousedown " + std::to_string(Button)); }
    void MouseUp(int Button = 1) { Xdotool("mouseup " + std::to_string(Button)); }
    void Click(int X, int Y, int Button = 1) {
        MouseMove(X, Y);
        MouseDown(Button);
        MouseUp(Button);
    }
    // A left-button drag from (X1, Y1) to (X2, Y2) through Steps moves.
    void Drag(int X1, int Y1, int X2, int Y2, int Steps = 4) {
        MouseMove(X1, Y1);
        MouseDown(1);
        for (int i = 1; i <= Steps; ++i) MouseMove(X1 + (X2 - X1) * i / Steps, Y1 + (Y2 - Y1) * i / Steps);
        MouseUp(1);
    }
    // Where window Id lies on the screen; false when xdotool cannot say.
    bool WindowPosition(const std::string& Id, int& X, int& Y) {
        int st = -1;
        const std::string out = RunCmd("xdotool getwindowgeometry --shell " + Id + " 2>/dev/null", &st);
        const size_t x = out.find("X="), y = out.find("Y=");
        if (st != 0 || x == std::string::npos || y == std::string::npos) return false;
        X = std::atoi(out.c_str() + x + 2);
        Y = std::atoi(out.c_str() + y + 2);
        return true;
    }

    // The exit code once the program ended; -1 when it still runs after TimeoutMs.
    int WaitExit(int TimeoutMs = 20000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
        while (pid_ > 0) {
            int st = 0;
            const pid_t r = ::waitpid(pid_, &st, WNOHANG);
            if (r == pid_) {
                pid_ = 0;
                exitCode_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
                break;
            }
            if (std::chrono::steady_clock::now() >= end) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return exitCode_;
    }

    bool Running() {
        if (pid_ <= 0) return false;
        int st = 0;
        if (::waitpid(pid_, &st, WNOHANG) != pid_) return true;
        pid_ = 0;
        exitCode_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        return false;
    }

    // What the program wrote to its error output so far.
    std::string ErrorOutput() const {
        std::ifstream in(errorFile_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // What the program wrote to its standard output so far.
    std::string StandardOutput() const {
        std::ifstream in(outputFile_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    static std::string Quote(const std::string& S) {
        std::string q = "'";
        for (char c : S) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return q + "'";
    }
    static void Xdotool(const std::string& Args) {
        int st = -1;
        RunCmd("xdotool " + Args + " 2>&1", &st);
        // Let the program take the events in before the next step looks.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }

    pid_t pid_ = 0;
    int exitCode_ = -1;
    std::string errorFile_, outputFile_;
};

// The window of the data files' verification, which the indexing, the backup
// and the restore show when a company's tables hold erroneous records (the
// sample companies keep one on purpose: a worker's date that is no date):
// the person goes on without deleting them (Enter to the print bar, Tab to
// OK, Enter), or first takes Borrar (Backspace to it, Space). False when the
// window did not come within TimeoutMs.
inline bool AnswerVerification(TZqwinSession& Zqwin, bool Delete = false, int TimeoutMs = 60000) {
    if (Zqwin.WaitWindow("Verificaci", TimeoutMs).empty()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    if (Delete) Zqwin.Key("BackSpace space");
    Zqwin.Key("Return Tab Return");
    return true;
}
