// The servers script and the MariaDB session against servers of the test's
// own: the script refuses a port that another server holds; a session keeps
// its own sql_mode whatever the server's; with SSL and a CA file the server's
// certificate is verified (a self-signed CA made here with openssl).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/sql/SqlConnection.h"
#include "tests/platform/sql/MyTestServer.h"
#include "tests/platform/sql/OwnTestServers.h"

namespace {

using owntest::OwnServers;

// Another program listening on a loopback port, for as long as it lives.
class PortHolder {
public:
    PortHolder() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        socklen_t n = sizeof a;
        if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd_, 4) == 0 &&
            getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n) == 0)
            port_ = ntohs(a.sin_port);
    }
    ~PortHolder() {
        if (fd_ >= 0) close(fd_);
    }
    int Port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

struct HeldPortCase {
    const char* server;    // what the script is asked to start
    const char* message;   // what it must say
};

class ServersScriptHeldPort : public ::testing::TestWithParam<HeldPortCase> {};

// A port held by a program that is not the folder's own server is an error,
// never a success that hands the tests someone else's server.
TEST_P(ServersScriptHeldPort, StartFailsAndStartsNothing) {
    const HeldPortCase& c = GetParam();
    PortHolder held;
    ASSERT_NE(held.Port(), 0);
    OwnServers own;
    const bool firebird = std::string(c.server) == "firebird";
    const int fb = firebird ? held.Port() : own.FbPort(), my = firebird ? own.MyPort() : held.Port();
    std::string out;
    std::map<std::string, std::string> exports;
    int rc = owntest::RunServersScript(own.Folder(), fb, my, std::string("start ") + c.server, &out, &exports);
    EXPECT_NE(rc, 0) << out;
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_TRUE(exports.empty()) << out;
    EXPECT_FALSE(owntest::PortOpen(firebird ? my : fb)) << "the other server was started";
    owntest::RunServersScript(own.Folder(), fb, my, "stop");
}

INSTANTIATE_TEST_SUITE_P(
    Servers, ServersScriptHeldPort,
    ::testing::Values(HeldPortCase{"firebird", "is held by a server that is not this folder's Firebird"},
                      HeldPortCase{"mariadb", "is held by a server that is not this folder's MariaDB"}),
    [](const auto& i) { return std::string(i.param.server); });

// Stopping a test's own servers while the shared print server runs on the
// port the environment names leaves that server's PDF printer settings in
// place: they were once removed, and every later print went elsewhere.
TEST(ServersScript, StoppingAnotherFolderKeepsTheRunningPrintServersSettings) {
    if (!EnsureTestServers("CUPS_SERVER", "cups") || TestEnv("ZQ_CUPS_PORT").empty())
        SKIP_OR_FAIL_MISSING("the project's CUPS server is not running (scripts/servers.sh start cups)");
    const std::string conf = "/etc/cups/cups-pdf-zq" + TestEnv("ZQ_CUPS_PORT") + ".conf";
    ASSERT_TRUE(std::filesystem::exists(conf)) << conf;
    OwnServers own;
    owntest::RunServersScript(own.Folder(), own.FbPort(), own.MyPort(), "stop");
    EXPECT_TRUE(std::filesystem::exists(conf)) << conf << " was removed by another folder's stop";
}

// The test command's servers take their ports from servers a test run by
// hand left in the default folder: the folder's own servers on the ports
// given give way; a port held by another program is left alone, and the
// start then refuses it.
TEST(ServersScript, FreePortsStopsOnlyTheFoldersOwnServersOnThosePorts) {
    OwnServers a, b;
    std::string error;
    ASSERT_TRUE(a.Start(error, "firebird")) << error;
    std::string out;
    EXPECT_EQ(owntest::RunServersScript(b.Folder(), a.FbPort(), b.MyPort(), "free-ports", &out), 0) << out;
    EXPECT_TRUE(owntest::PortOpen(a.FbPort())) << "another folder's free-ports stopped it";
    EXPECT_EQ(owntest::RunServersScript(a.Folder(), b.FbPort(), a.MyPort(), "free-ports", &out), 0) << out;
    EXPECT_TRUE(owntest::PortOpen(a.FbPort())) << "stopped for a port it does not hold";
    EXPECT_EQ(owntest::RunServersScript(a.Folder(), a.FbPort(), a.MyPort(), "free-ports", &out), 0) << out;
    EXPECT_FALSE(owntest::PortOpen(a.FbPort()));
    std::map<std::string, std::string> exports;
    EXPECT_EQ(owntest::RunServersScript(b.Folder(), a.FbPort(), b.MyPort(), "start firebird", &out, &exports), 0)
        << out;
    EXPECT_EQ(exports["ZQ_FB_PORT"], std::to_string(a.FbPort()));
    owntest::RunServersScript(b.Folder(), a.FbPort(), b.MyPort(), "stop");

    PortHolder held;
    ASSERT_NE(held.Port(), 0);
    EXPECT_EQ(owntest::RunServersScript(a.Folder(), held.Port(), a.MyPort(), "free-ports", &out), 0) << out;
    EXPECT_TRUE(owntest::PortOpen(held.Port()));
    out.clear();
    EXPECT_NE(owntest::RunServersScript(a.Folder(), held.Port(), a.MyPort(), "start firebird", &out), 0) << out;
    EXPECT_NE(out.find("is held by a server that is not this folder's Firebird"), std::string::npos) << out;
}

// Run only as a child of the test below, without the servers' variables of
// the run: starts the folder's Firebird as a test run by hand does.
TEST(TestServersChild, DISABLED_StartsFirebird) {
    ASSERT_TRUE(EnsureTestServers("ZQ_FB_HOST", "firebird"));
    EXPECT_TRUE(owntest::PortOpen(std::atoi(TestEnv("ZQ_FB_PORT").c_str())));
}

// The child above in a process of its own on Folder's servers; true when it passed.
bool RunStartingChild(const OwnServers& own) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string cmd = "env -u ZQ_FB_HOST -u ZQ_MY_HOST -u ZQ_FB_PASSWORD -u ZQ_MY_PASSWORD ZQ_SERVER_DIR='" +
                            own.Folder() + "' ZQ_FB_PORT=" + std::to_string(own.FbPort()) +
                            " ZQ_MY_PORT=" + std::to_string(own.MyPort()) + " '" + self +
                            "' --gtest_also_run_disabled_tests --gtest_filter=TestServersChild.DISABLED_StartsFirebird"
                            " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// Servers a test process started for itself stop when the last process
// using that folder's servers ends; servers started otherwise keep running.
TEST(TestServers, ThoseATestProcessStartedStopWhenTheLastUserEnds) {
    OwnServers own;
    const std::string marker = own.Folder() + "/.tests-started-firebird";
    ASSERT_TRUE(RunStartingChild(own));
    EXPECT_FALSE(owntest::PortOpen(own.FbPort())) << "left running by the process that started it";
    EXPECT_FALSE(std::filesystem::exists(marker));

    // Another test process still uses them (its lock is held here).
    const int user = open((own.Folder() + "/.test-users").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(user, 0);
    ASSERT_EQ(flock(user, LOCK_SH), 0);
    ASSERT_TRUE(RunStartingChild(own));
    EXPECT_TRUE(owntest::PortOpen(own.FbPort())) << "stopped under another user";
    close(user);
    // The next process that ends alone stops what a test started.
    ASSERT_TRUE(RunStartingChild(own));
    EXPECT_FALSE(owntest::PortOpen(own.FbPort()));

    std::string error;
    ASSERT_TRUE(own.Start(error, "firebird")) << error;
    ASSERT_TRUE(RunStartingChild(own));
    EXPECT_TRUE(owntest::PortOpen(own.FbPort())) << "a server the script started by hand was stopped";
}

// ---- a MariaDB server of the test's own, with SSL and a hostile sql_mode ----------------

bool Shell(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

class MyOwnServer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        own_ = new OwnServers;
        const std::string d = own_->Folder() + "/tls";
        // a CA, a server certificate it signs for 127.0.0.1, and a CA that signed nothing
        made_ = Shell("mkdir -p " + d) &&
                Shell("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=ZQ-test-CA -keyout " + d +
                    "/ca.key -out " + d + "/ca.pem") &&
                Shell("openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout " + d + "/server.key -out " + d +
                    "/server.csr") &&
                Shell("printf 'subjectAltName=IP:127.0.0.1\\n' > " + d + "/san.ext") &&
                Shell("openssl x509 -req -days 2 -in " + d + "/server.csr -CA " + d + "/ca.pem -CAkey " + d +
                    "/ca.key -CAcreateserial -extfile " + d + "/san.ext -out " + d + "/server.pem") &&
                Shell("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=ZQ-other-CA -keyout " + d +
                    "/other.key -out " + d + "/other.pem");
        if (!made_) return;
        // escaping and quoting as a careless server's settings would have them
        started_ = own_->Start(error_, "mariadb",
                               "--ssl-ca=" + d + "/ca.pem --ssl-cert=" + d + "/server.pem --ssl-key=" + d +
                                   "/server.key --sql-mode=NO_BACKSLASH_ESCAPES,ANSI_QUOTES,PIPES_AS_CONCAT");
    }
    static void TearDownTestSuite() {
        delete own_;
        own_ = nullptr;
    }
    void SetUp() override {
        if (!made_) SKIP_OR_FAIL_MISSING("openssl could not make the test certificates");
        if (!started_) SKIP_OR_FAIL_MISSING("the test's own MariaDB server did not start: " + error_);
    }
    static void Params(TSqlConnection& c) {
        c.Params.Clear();
        c.Params.Add("DriverID=MySQL");
        c.Params.Add("Server=" + own_->Value("ZQ_MY_HOST"));
        c.Params.Add("Port=" + own_->Value("ZQ_MY_PORT"));
        c.Params.Add("User_Name=" + own_->Value("ZQ_MY_USER"));
        c.Params.Add("Password=" + own_->Value("ZQ_MY_PASSWORD"));
        c.Params.Add("LoginTimeOut=5");
    }
    static std::string Scalar(TSqlConnection& c, const std::string& sql) {
        TSqlQuery q(c);
        q.SQL = sql;
        q.Open();
        return q.Eof() ? "<none>" : q.Field(0).AsString();
    }
    static std::string Tls(const std::string& file) { return own_->Folder() + "/tls/" + file; }

    static OwnServers* own_;
    static bool made_, started_;
    static std::string error_;
};

OwnServers* MyOwnServer::own_ = nullptr;
bool MyOwnServer::made_ = false;
bool MyOwnServer::started_ = false;
std::string MyOwnServer::error_;

// The server's sql_mode would read a backslash as a plain character, double
// quotes as names and || as a join; the session sets its own, so texts are
// escaped and read back as they were.
TEST_F(MyOwnServer, SessionSetsItsOwnSqlModeWhateverTheServers) {
    TSqlConnection c;
    Params(c);
    c.Open();
    EXPECT_NE(Scalar(c, "SELECT @@GLOBAL.sql_mode").find("NO_BACKSLASH_ESCAPES"), std::string::npos)
        << "the server did not take the hostile mode";
    const std::string mode = Scalar(c, "SELECT @@SESSION.sql_mode");
    for (const char* unwanted : {"NO_BACKSLASH_ESCAPES", "ANSI_QUOTES", "PIPES_AS_CONCAT"})
        EXPECT_EQ(mode.find(unwanted), std::string::npos) << mode;
    c.ExecSQL("CREATE DATABASE IF NOT EXISTS zqmode");
    c.ExecSQL("CREATE TABLE IF NOT EXISTS zqmode.T (V VARCHAR(40))");
    const std::string text = "a\\b'c\"d";
    TSqlQuery q(c);
    q.SQL = "INSERT INTO zqmode.T (V) VALUES (?)";
    q.Params = {TSqlValue::FromText(text)};
    q.ExecSQL();
    EXPECT_EQ(Scalar(c, "SELECT V FROM zqmode.T"), text);
    TSqlQuery found(c);
    found.SQL = "SELECT COUNT(*) FROM zqmode.T WHERE V = ? OR V = ?";
    found.Params = {TSqlValue::FromText(text), TSqlValue::FromText("x' OR '1'='1")};
    found.Open();
    EXPECT_EQ(found.Field(0).AsString(), "1");
    c.ExecSQL("DROP DATABASE zqmode");
}

// With a CA file the server's certificate must be signed by it (and name the
// host); without one the link is encrypted all the same.
TEST_F(MyOwnServer, CaFileDecidesWhetherTheServerIsTrusted) {
    struct CaCase {
        const char* ca;   // file of the CA given to the session, "" for none
        bool connects;
    };
    for (const CaCase& k : {CaCase{"ca.pem", true}, CaCase{"other.pem", false}, CaCase{"", true}}) {
        SCOPED_TRACE(*k.ca ? k.ca : "no CA");
        TSqlConnection c;
        Params(c);
        c.Params.Add("UseSSL=true");
        if (*k.ca) c.Params.Add("SSL_ca=" + Tls(k.ca));
        bool connected = false;
        std::string error;
        try {
            c.Open();
            connected = c.Connected();
        } catch (const std::exception& e) {
            error = e.what();
        }
        EXPECT_EQ(connected, k.connects) << error;
        if (connected) {
            EXPECT_NE(Scalar(c, "SELECT VARIABLE_VALUE FROM information_schema.SESSION_STATUS WHERE "
                                "VARIABLE_NAME = 'SSL_CIPHER'"),
                      "");
        }
    }
}

}  // namespace
