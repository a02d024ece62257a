#pragma once
// A pair of private servers (Firebird and MariaDB) of one test, started by the
// project's script in a folder of their own on ports the system had free, so
// that a test may stop them the hard way or start one with other settings
// while the shared test servers go on serving the other tests.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

namespace owntest {

// A loopback port nobody listens on now.
inline int FreePort() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t n = sizeof a;
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) == 0)
        port = ntohs(a.sin_port);
    close(s);
    return port;
}

inline bool PortOpen(int port) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    bool open = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    return open;
}

// The project's script and the folder of this build's programs.
inline std::string ServersScript() {
    const char* data = std::getenv("ZQ_TEST_DATA");
    return std::string(data ? data : "tests/data") + "/../../scripts/servers.sh";
}

// Runs the script with its settings; Output receives what it prints (both
// streams), Exports the values of its export lines. The exit status.
inline int RunServersScript(const std::string& Folder, int FbPort, int MyPort, const std::string& Command,
                            std::string* Output = nullptr, std::map<std::string, std::string>* Exports = nullptr,
                            const std::string& MyOptions = std::string()) {
    const char* bin = std::getenv("ZQ_BIN_DIR");
    std::string cmd = "ZQ_MY_OPTIONS='" + MyOptions + "' ZQ_SERVER_DIR='" + Folder + "' ZQ_FB_PORT=" + std::to_string(FbPort) +
                      " ZQ_MY_PORT=" + std::to_string(MyPort) + " " +
                      (bin ? "ZQ_UDF_DIR='" + std::string(bin) + "' " : std::string()) + ServersScript() + " " +
                      Command + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    char line[1024];
    while (std::fgets(line, sizeof line, p)) {
        std::string s = line;
        if (Output) *Output += s;
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        size_t eq = s.find('=');
        if (Exports && s.rfind("export ", 0) == 0 && eq != std::string::npos)
            (*Exports)[s.substr(7, eq - 7)] = s.substr(eq + 1);
    }
    int rc = pclose(p);
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

class OwnServers {
public:
    OwnServers() {
        char tmpl[] = "/tmp/zqownXXXXXX";
        const char* d = mkdtemp(tmpl);
        folder_ = d ? d : "";
        fbPort_ = FreePort();
        for (int i = 0; i < 10 && (!myPort_ || myPort_ == fbPort_); ++i) myPort_ = FreePort();
    }
    ~OwnServers() {
        Stop();
        std::error_code ec;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
    }
    OwnServers(const OwnServers&) = delete;
    OwnServers& operator=(const OwnServers&) = delete;

    // Starts what is not running ("firebird", "mariadb" or both when
    // empty), the MariaDB server with MyOptions on its command line; false
    // with the script's words in Error.
    bool Start(std::string& Error, const std::string& Which = std::string(),
               const std::string& MyOptions = std::string()) {
        exports_.clear();
        if (folder_.empty() || !fbPort_ || !myPort_) {
            Error = "no folder or port for private servers";
            return false;
        }
        // The ports were free when chosen, yet another test running at the
        // same time may take one before the server binds it: a server that
        // did not start is tried again on a port chosen anew.
        for (int attempt = 0;; ++attempt) {
            std::string out;
            exports_.clear();
            if (RunServersScript(folder_, fbPort_, myPort_, "start " + Which, &out, &exports_, MyOptions) == 0 &&
                !exports_.empty())
                return true;
            Error += out;
            if (attempt == 2) return false;
            if (out.find("Firebird") != std::string::npos && !PortOpen(fbPort_)) fbPort_ = OtherFreePort(myPort_);
            if (out.find("MariaDB") != std::string::npos && !PortOpen(myPort_)) myPort_ = OtherFreePort(fbPort_);
        }
    }
    void Stop() {
        if (!folder_.empty()) RunServersScript(folder_, fbPort_, myPort_, "stop");
    }
    // Ends a server at once, as a crash or a pulled plug would (SIGKILL), and
    // waits until its port no longer answers.
    bool KillFirebird() { return Kill(folder_ + "/firebird/firebird.pid", fbPort_); }
    bool KillMariaDB() { return Kill(folder_ + "/mariadb/mysqld.pid", myPort_); }

    std::string Value(const std::string& Name) const {
        auto it = exports_.find(Name);
        return it == exports_.end() ? std::string() : it->second;
    }
    const std::string& Folder() const { return folder_; }
    int FbPort() const { return fbPort_; }
    int MyPort() const { return myPort_; }

private:
    static int OtherFreePort(int Taken) {
        int port = 0;
        for (int i = 0; i < 10 && (!port || port == Taken); ++i) port = FreePort();
        return port;
    }
    bool Kill(const std::string& PidFile, int Port) {
        std::ifstream f(PidFile);
        long pid = 0;
        if (!(f >> pid) || pid <= 1) return false;
        if (kill(static_cast<pid_t>(pid), SIGKILL) != 0) return false;
        for (int i = 0; i < 200 && PortOpen(Port); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return !PortOpen(Port);
    }

    std::string folder_;
    int fbPort_ = 0, myPort_ = 0;
    std::map<std::string, std::string> exports_;
};

}  // namespace owntest
