#pragma once
// The project's private database servers for tests. CI exports their ZQ_*
// lines before the tests run; a developer running one test gets them started
// here, once per process, in $ZQ_SERVER_DIR or the default folder. Servers a
// test process started are stopped when the last test process using that
// folder's servers ends: each holds a shared lock on the folder's
// ".test-users" file while it lives, and the one that can take it alone at
// its end stops the servers that ".tests-started-NAME" files name.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <set>
#include <string>

namespace testservers {

struct Users {
    int Lock = -1;
    pid_t Owner = 0;
    std::string Folder, Script;
};

inline Users& UsersOfThisProcess() {
    static Users u;
    return u;
}

inline std::string ServerFolder() {
    const char* d = std::getenv("ZQ_SERVER_DIR");
    return d && *d ? d : "/tmp/zq-servers";
}

// At the end of the process (never in a child it forked): the last user
// stops what tests started.
inline void StopWhatTestsStarted() {
    Users& u = UsersOfThisProcess();
    if (u.Lock < 0 || u.Owner != getpid()) return;
    if (flock(u.Lock, LOCK_EX | LOCK_NB) == 0) {
        for (const char* name : {"firebird", "mariadb", "cups", "mail"}) {
            const std::string marker = u.Folder + "/.tests-started-" + name;
            if (access(marker.c_str(), F_OK) != 0) continue;
            const std::string cmd = "ZQ_SERVER_DIR='" + u.Folder + "' " + u.Script + " stop " + name + " >/dev/null 2>&1";
            if (std::system(cmd.c_str()) == 0) std::remove(marker.c_str());
        }
    }
    close(u.Lock);
    u.Lock = -1;
}

// Registers this process as a user of the folder's servers; waits while the
// last user of an earlier run stops them.
inline void BecomeUser(const std::string& Script) {
    Users& u = UsersOfThisProcess();
    if (u.Lock >= 0) return;
    u.Folder = ServerFolder();
    u.Script = Script;
    std::system(("mkdir -p '" + u.Folder + "'").c_str());
    // Never inherited: a server started from here would hold the lock on.
    u.Lock = open((u.Folder + "/.test-users").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (u.Lock < 0) return;
    flock(u.Lock, LOCK_SH);
    u.Owner = getpid();
    std::atexit(StopWhatTestsStarted);
}

// Tests that create and drop the servers' shared databases (a company's
// transfer target has a fixed name) work on them one process at a time. A
// test program built with ZQ_TESTS_SHARE_DATABASES takes the lock when a
// test first asks for a server and keeps it to its end: its tests that need
// no server run beside anything.
inline void HoldSharedDatabases() {
#ifdef ZQ_TESTS_SHARE_DATABASES
    static const int lock = [] {
        // A test left behind by a killed runner would hold the lock for good.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        const std::string folder = ServerFolder();
        std::system(("mkdir -p '" + folder + "'").c_str());
        const int fd = open((folder + "/.shared-databases").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
        // (said, so that a test that runs out of time while waiting shows why)
        const time_t start = time(nullptr);
        flock(fd, LOCK_EX);
        std::fprintf(stderr, "waited %ld s for the shared databases\n", static_cast<long>(time(nullptr) - start));
        return fd;
    }();
    (void)lock;
#endif
}

}  // namespace testservers

// True when the environment names the server whose variable is readyVar,
// after starting the servers when it did not.
// Which: "" for the database servers, "cups" for the print server, "mail"
// for the mail servers (or
// "firebird", "mariadb" for one of them).
inline bool EnsureTestServers(const char* readyVar, const char* which = "") {
    if (std::getenv(readyVar)) return true;
    static std::set<std::string> tried;
    if (!tried.insert(which).second) return false;
    const char* data = std::getenv("ZQ_TEST_DATA");
    std::string script = std::string(data ? data : "tests/data") + "/../../scripts/servers.sh";
    testservers::BecomeUser(script);
    // the Firebird server loads the function module of this build
    const char* bin = std::getenv("ZQ_BIN_DIR");
    std::string cmd = (bin ? "ZQ_UDF_DIR='" + std::string(bin) + "' " : std::string()) + script + " start " + which + " 2>/dev/null";
    // test processes started side by side may race on the first start: try again
    for (int attempt = 0; attempt < 3 && !std::getenv(readyVar); ++attempt) {
        FILE* p = popen(cmd.c_str(), "r");
        if (!p) return false;
        char line[1024];
        while (std::fgets(line, sizeof line, p)) {
            std::string s = line;
            while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
            if (s.rfind("# started ", 0) == 0) {
                const std::string marker = testservers::ServerFolder() + "/.tests-started-" + s.substr(10);
                if (FILE* m = std::fopen(marker.c_str(), "w")) std::fclose(m);
                continue;
            }
            if (s.rfind("export ", 0) != 0) continue;
            size_t eq = s.find('=');
            if (eq == std::string::npos) continue;
            setenv(s.substr(7, eq - 7).c_str(), s.substr(eq + 1).c_str(), 1);
        }
        pclose(p);
    }
    // The CUPS client keeps the server it found at its first use in the
    // process (an earlier test's printer list, before the server was
    // named here): it is told to take the one named now.
    if (std::string(which) == "cups" && std::getenv(readyVar))
        if (void* cups = dlopen("libcups.so.2", RTLD_NOW | RTLD_NOLOAD)) {
            if (auto set = reinterpret_cast<void (*)(const char*)>(dlsym(cups, "cupsSetServer"))) set(nullptr);
            dlclose(cups);
        }
    return std::getenv(readyVar) != nullptr;
}

// Under CI, or once the project's scripts started the test servers, a missing
// server or independent reader is a failure: a skip would pass unnoticed.
inline bool TestToolsRequired() {
    // CI runners set CI, not always to "true".
    const char* ci = std::getenv("CI");
    return (ci && *ci && std::string(ci) != "false") || std::getenv("ZQ_FB_HOST") || std::getenv("ZQ_MY_HOST") ||
           std::getenv("ZQ_SERVER_DIR");
}

// Skips the test for a missing server or reader, or fails it where they are required.
#define SKIP_OR_FAIL_MISSING(message)                  \
    do {                                               \
        if (TestToolsRequired()) FAIL() << (message);  \
        GTEST_SKIP() << (message);                     \
    } while (0)

inline std::string TestEnv(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Runs a database client on a statement file: command gets the file's path
// and returns the shell command. Returns what the client printed.
template <class BuildCommand>
std::string RunClientOnScript(const std::string& sql, const char* tag, BuildCommand command) {
    std::string in = std::string("/tmp/zq-") + tag + "-" + std::to_string(getpid()) + ".sql";
    FILE* f = std::fopen(in.c_str(), "w");
    std::fputs(sql.c_str(), f);
    std::fclose(f);
    std::string out;
    FILE* p = popen((command(in) + " 2>&1").c_str(), "r");
    char buf[4096];
    size_t n;
    while (p && (n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    if (p) pclose(p);
    std::remove(in.c_str());
    return out;
}
