/*
 * Gives the program its arguments and location, runs other programs, and supplies time, host and
 * user names. SetProgramArguments must fill the mutex-guarded list before ParamCount and ParamStr
 * can report arguments, though ParamStr(0) asks the system instead. A command line goes through
 * SplitCommandLine to the second RunProgramAndWait, which has LocateProgram find the native file,
 * then spawns it and waits. ProgramFolder, derived from the executable's path, is the first place
 * searched for a bare name.
 */
#include "platform/win/WinProcess.h"

#include "platform/rtl/WinPath.h"

#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

extern char** environ;

namespace {

std::mutex gArgsMutex;
std::vector<std::string> gArgs;

bool IsRegularExecutable(const std::string& native) {
    struct stat st;
    return ::stat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(native.c_str(), X_OK) == 0;
}

// Only s is raised to capitals, so tail must be given in capitals to match.
bool EndsWithNoCase(const std::string& s, const char* tail) {
    std::string t(tail);
    if (s.size() < t.size()) return false;
    for (size_t i = 0; i < t.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(s[s.size() - t.size() + i])) != t[i]) return false;
    return true;
}

// The native file to run for a program name of the system, or "".
std::string LocateProgram(const std::string& program) {
    std::vector<std::string> candidates{program};
    for (const char* ext : {".EXE", ".COM"})
        if (EndsWithNoCase(program, ext)) candidates.push_back(program.substr(0, program.size() - 4));
    bool bare = program.find_first_of("\\/:") == std::string::npos;
    // The name as given is tried in every place before the shortened one: "TOOL.EXE" is sought in
    // the program's folder and along PATH first, then "TOOL" in the same order.
    for (const auto& name : candidates) {
        if (bare) {
            std::string inFolder = MapPath(ProgramFolder() + name);
            if (IsRegularExecutable(inFolder)) return inFolder;
            const char* path = std::getenv("PATH");
            std::string dirs = path ? path : "/usr/bin:/bin";
            size_t start = 0;
            while (start <= dirs.size()) {
                size_t end = dirs.find(':', start);
                if (end == std::string::npos) end = dirs.size();
                std::string dir = dirs.substr(start, end - start);
                if (!dir.empty()) {
                    std::string native = dir + "/" + WinNameToNative(name);
                    if (IsRegularExecutable(native)) return native;
                }
                start = end + 1;
            }
        } else {
            std::string native = MapPath(name);
            if (!native.empty() && IsRegularExecutable(native)) return native;
        }
    }
    return "";
}

}  // namespace

void SetProgramArguments(int argc, char** argv) {
    std::lock_guard<std::mutex> lock(gArgsMutex);
    gArgs.clear();
    for (int i = 0; i < argc; ++i) gArgs.push_back(argv[i] ? argv[i] : "");
}

int ParamCount() {
    std::lock_guard<std::mutex> lock(gArgsMutex);
    // Entry 0 is the program's own name and is not counted: four stored entries give 3.
    return gArgs.empty() ? 0 : static_cast<int>(gArgs.size()) - 1;
}

std::string ParamStr(int index) {
    if (index == 0) return GetModuleFileName();
    std::lock_guard<std::mutex> lock(gArgsMutex);
    if (index < 0 || index >= static_cast<int>(gArgs.size())) return "";
    return NativeNameToWin(gArgs[index]);
}

std::string GetModuleFileName() {
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "";
    // readlink writes no terminating zero, so the length must come from n.
    return std::string(buf, static_cast<size_t>(n));
}

std::string ProgramFolder() {
    std::string exe = GetModuleFileName();
    auto slash = exe.find_last_of('/');
    return slash == std::string::npos ? std::string("./") : exe.substr(0, slash + 1);
}

std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
    std::vector<std::string> args;
    size_t i = 0, n = commandLine.size();
    while (i < n) {
        while (i < n && (commandLine[i] == ' ' || commandLine[i] == '\t')) ++i;
        // Trailing blanks end here without adding an empty argument, whereas a pair of quotes
        // standing alone does give one.
        if (i >= n) break;
        std::string arg;
        bool quoted = false;
        while (i < n && (quoted || (commandLine[i] != ' ' && commandLine[i] != '\t'))) {
            if (commandLine[i] == '\\') {
                size_t slashes = 0;
                while (i < n && commandLine[i] == '\\') { ++slashes; ++i; }
                if (i < n && commandLine[i] == '"') {
                    arg.append(slashes / 2, '\\');
                    if (slashes % 2) { arg += '"'; ++i; }
                } else {
                    arg.append(slashes, '\\');
                }
                continue;
            }
            if (commandLine[i] == '"') {
                // "" inside quotes is a literal quote.
                if (quoted && i + 1 < n && commandLine[i + 1] == '"') { arg += '"'; i += 2; continue; }
                quoted = !quoted;
                ++i;
                continue;
            }
            arg += commandLine[i++];
        }
        args.push_back(arg);
    }
    return args;
}

int RunProgramAndWait(const std::string& commandLine, const std::function<void()>& whileWaiting,
                      int intervalMs) {
    auto args = SplitCommandLine(commandLine);
    if (args.empty()) return -1;
    std::string program = args.front();
    args.erase(args.begin());
    return RunProgramAndWait(program, args, whileWaiting, intervalMs);
}

int RunProgramAndWait(const std::string& program, const std::vector<std::string>& arguments,
                      const std::function<void()>& whileWaiting, int intervalMs) {
    std::string native = LocateProgram(program);
    if (native.empty()) return -1;
    std::vector<std::string> argStore;
    argStore.push_back(native);
    for (const auto& a : arguments) argStore.push_back(WinNameToNative(a));
    std::vector<char*> argv;
    // The pointers are taken only once argStore is complete, because its growth could move the
    // strings and leave them dangling.
    for (auto& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (::posix_spawn(&pid, native.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    for (;;) {
        // With a callback the wait only polls, and r is 0 while the program still runs; without
        // one waitpid blocks, so the branch that calls whileWaiting is not reached.
        pid_t r = ::waitpid(pid, &status, whileWaiting ? WNOHANG : 0);
        if (r == pid) break;
        // An interrupted wait is tried again; any other error gives -1 although the program was
        // started.
        if (r < 0 && errno != EINTR) return -1;
        if (r == 0) {
            whileWaiting();
            // An intervalMs of zero or less becomes 1, which keeps the polling from spinning.
            std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs > 0 ? intervalMs : 1));
        }
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A program ended by signal 9, for instance, is reported as 137.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

void Sleep(uint32_t milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

uint64_t GetTickCount64() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// Keeps the low 32 bits and so returns to 0 after about 49.7 days; unsigned subtraction of two
// readings still gives the right span across one such wrap.
uint32_t GetTickCount() { return static_cast<uint32_t>(GetTickCount64()); }

std::string GetComputerName() {
    char buf[256] = {};
    if (::gethostname(buf, sizeof buf - 1) != 0) return "";
    std::string name(buf);
    auto dot = name.find('.');
    // Only the part before the first dot is kept, so "desk.local" ends up as "DESK".
    if (dot != std::string::npos) name.resize(dot);
    for (auto& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

std::string GetUserName() {
    if (struct passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name) return pw->pw_name;
    const char* user = std::getenv("USER");
    if (user && *user) return user;
    // A user without a name (containers) is still someone: its number.
    return std::to_string(::geteuid());
}
