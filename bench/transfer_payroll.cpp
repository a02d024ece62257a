// A realistic payroll company (about 2,000 workers, 30,000 salary rows and
// 100,000 settlement lines, written by the test data generator) moved through
// the per-company run into each test server: rows per second of every payroll
// step, against the rate at which array DML alone inserts the same rows into
// the same table, and the peak memory of the process.
// Needs the servers' environment: eval "$(scripts/servers.sh start)".
//   bench_transfer_payroll [--small] [--scale N] [--runs N] [--fb-only|--my-only] [--keep] [--no-array]
// --runs N moves the company N times into each server (a new database each
// time, the servers taking turns) and ends with the median of every step's
// seconds, rates and ratio: on a shared machine single runs swing widely.
// Array DML is measured twice: into the emptied table, and into a new table
// of the same definition, keys and foreign keys included ("new table"). The
// transfer always fills new tables, and the first pages of a new table cost
// the server far more than refilling pages it already has: the second is the
// rate the transfer can reach. Both are printed, the emptied table's first.
// --scale N multiplies the workers, salary rows and settlement lines by N
// (peak memory must not grow with it).
// --keep leaves the data folder and the databases for tests/transfer/vl_check.py.
// After each large step, limit= is what the server itself can take: on
// MariaDB the rate of LOAD DATA LOCAL INFILE of the same rows into a new
// table of the same definition (the mariadb client, its start taken off);
// on Firebird the step's rate were the server busy all the time, with the
// server's busy share (its threads' CPU time over the step's time). Then, on
// Firebird: "busy=" the share of looks at the server (every 2 ms) that found
// one of its threads running, ready to run or waiting for its disk, of them
// those waiting for the disk, and those that found one of the requests'
// threads so (the one that reads them off the network, the one that ran
// most); "threads=" each server thread's CPU time over the step's time,
// largest first (the requests' thread, the network reader, the database's
// page writer); "waited=" the time its threads were ready to run but had no
// processor (other work on the machine); all in percent. CPU time alone
// leaves out the pages the requests' thread writes synchronously.
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchUsage.h"
#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "platform/rtl/Heap.h"
#include "platform/rtl/NumberText.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinPath.h"
#include "platform/sql/FbServerPath.h"
#include "platform/sql/SqlConnection.h"
#include "platform/sql/SqlScript.h"
#include "sqldb/ZQ8BDDriver.h"
#include "sqldb/ZQ8DefsFuncions.h"
#include "tests/transfer/vldata/VLDataGen.h"
#include "transfer/TRMAIN.h"
#include "transfer/TRResultat.h"
#include "transfer/TRTRAR.h"
#include "transfer/TRTRARF.h"
#include "transfer/TRVLTRAR.h"
#include "xbase/DataConnections.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string Env(const char* n) {
    const char* v = std::getenv(n);
    return v ? v : "";
}

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

long PeakKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// The caption of every step, in the driver's order, with the table it fills.
struct Step {
    int Text;
    const char* Table;
};
const Step kSteps[] = {{19110, "VLINI"}, {19118, "VLINI"}, {19120, "VLBAS"}, {19122, "VLCOT"}, {19123, "VLCTR"},
                       {19124, "VLOCU"}, {19125, "VLTCO"}, {19126, "VLIRP"}, {19112, "VLCON"}, {19116, "VLNIV"},
                       {19113, "VLEMP"}, {19131, "VLPEI"}, {19114, "VLTRA"}, {19127, "VLAFI"}, {19121, "VLVSL"},
                       {19115, "VLSAL"}, {19128, "VLABV"}, {19129, "VLLBC"}, {19119, "VLLCS"}, {19130, "VLPER"},
                       {19117, "VLINT"}};

// Seconds each thread of a process had run, and waited ready to run, by a
// moment; by thread id.
struct ThreadTime {
    double Run = 0, Wait = 0;
};
using ThreadTimes = std::map<std::string, ThreadTime>;

// The threads of Pid from schedstat: nanoseconds on a processor, then
// nanoseconds waiting on a run queue.
ThreadTimes ServerThreads(pid_t Pid) {
    ThreadTimes out;
    if (Pid <= 0) return out;
    const std::string dir = "/proc/" + IntToStr(Pid) + "/task";
    DIR* d = opendir(dir.c_str());
    if (!d) return out;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream in(dir + "/" + e->d_name + "/schedstat");
        std::string run, wait;
        if (in >> run >> wait) out[e->d_name] = {LeadingNumber(run) / 1e9, LeadingNumber(wait) / 1e9};
    }
    closedir(d);
    return out;
}

// What each thread ran and waited from Before to After; a thread that ended
// in between is lost with its time.
void AddThreadTimes(ThreadTimes& Sum, const ThreadTimes& Before, const ThreadTimes& After) {
    for (const auto& [tid, t] : After) {
        auto b = Before.find(tid);
        ThreadTime& s = Sum[tid];
        s.Run += t.Run - (b == Before.end() ? 0 : b->second.Run);
        s.Wait += t.Wait - (b == Before.end() ? 0 : b->second.Wait);
    }
}

// Looks at the state of the server's threads every 2 ms: the server is busy
// at a look when one of its threads runs or is ready to (R) or waits for its
// disk (D). Firebird writes pages synchronously, on the thread that serves
// the requests too (a commit, a full cache): summed CPU time leaves that
// out, and counts twice the threads that run side by side.
class ServerStates {
public:
    // Looks by the threads they found busy ("tid R tid D ", empty: none).
    using Counts = std::map<std::string, uint64_t>;
    explicit ServerStates(pid_t Pid) : pid_(Pid) {
        if (Pid > 0) thread_ = std::thread([this] { Run(); });
    }
    ~ServerStates() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    Counts Now() const {
        std::lock_guard<std::mutex> l(lock_);
        return counts_;
    }

private:
    void Run() {
        const std::string dir = "/proc/" + IntToStr(pid_) + "/task";
        char buf[512];
        while (!stop_) {
            std::vector<std::pair<long, char>> busy;
            if (DIR* d = opendir(dir.c_str())) {
                while (dirent* e = readdir(d)) {
                    if (e->d_name[0] == '.') continue;
                    const int fd = open((dir + "/" + e->d_name + "/stat").c_str(), O_RDONLY);
                    if (fd < 0) continue;
                    const ssize_t n = read(fd, buf, sizeof buf - 1);
                    close(fd);
                    if (n <= 0) continue;
                    buf[n] = 0;
                    // "tid (name) S ...": the name may hold blanks and parentheses
                    const char* name = std::strrchr(buf, ')');
                    if (!name || name[1] != ' ') continue;
                    if (name[2] == 'R' || name[2] == 'D') busy.emplace_back(std::atol(e->d_name), name[2]);
                }
                closedir(d);
            }
            std::sort(busy.begin(), busy.end());
            std::string key;
            for (const auto& [tid, state] : busy) key += IntToStr(tid) + " " + state + " ";
            {
                std::lock_guard<std::mutex> l(lock_);
                ++counts_[key];
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    pid_t pid_;
    std::atomic<bool> stop_{false};
    mutable std::mutex lock_;
    Counts counts_;
    std::thread thread_;
};

// A window without a screen that notes when each step's caption first shows.
class TimingWindow : public TTRTRARQuietWindow {
public:
    struct Mark {
        std::string Caption;
        Clock::time_point At;
        long PeakKb;   // the process's peak when the step began
        double ServerCpu;   // seconds the server had run on a processor by then (-1: unknown)
        ThreadTimes Threads;   // the server's threads by then
        ServerStates::Counts States;   // the looks at the server's threads by then
    };
    std::unique_ptr<ServerStates> States;   // while the server is watched
    std::vector<Mark> Marks;
    pid_t ServerPid = 0;   // the server whose CPU time each mark notes
    void SetStepCaption(const std::string& Text) override {
        TTRTRARQuietWindow::SetStepCaption(Text);
        std::string base = Text.substr(0, Text.find('%'));
        while (!base.empty() && (std::isdigit(static_cast<unsigned char>(base.back())) || base.back() == ' '))
            base.pop_back();
        if (Marks.empty() || Marks.back().Caption != base)
            Marks.push_back({base, Clock::now(), PeakKb(), ServerCpu(), ServerThreads(ServerPid),
                             States ? States->Now() : ServerStates::Counts{}});
    }
    double ServerCpu() const { return ProcessCpuSeconds(ServerPid); }
    // The CPU time of every thread of Pid, in nanoseconds from schedstat.
    static double ProcessCpuSeconds(pid_t Pid) {
        if (Pid <= 0) return -1;
        const std::string dir = "/proc/" + std::to_string(Pid) + "/task";
        DIR* d = opendir(dir.c_str());
        if (!d) return -1;
        double ns = 0;
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.') continue;
            std::ifstream in(dir + "/" + e->d_name + "/schedstat");
            std::string first;
            if (in >> first) ns += LeadingNumber(first);
        }
        closedir(d);
        return ns / 1e9;
    }
};

// The Firebird server's process, from the pid file the test servers' script
// writes beside the data folder.
pid_t FirebirdServerPid() {
    const std::string dir = Env("ZQ_FB_DIR");
    if (dir.empty()) return 0;
    std::ifstream in(fs::path(dir).parent_path() / "firebird.pid");
    long pid = 0;
    return (in >> pid) ? static_cast<pid_t>(pid) : 0;
}

struct Server {
    int Code;
    const char* Name;
    std::string Text;
    std::string Drive;
};

std::vector<std::string> Columns(TSqlConnection& c, const std::string& table) {
    TSqlQuery q(c);
    q.SQL = "SELECT * FROM " + table + " WHERE 1=0";
    q.Open();
    std::vector<std::string> out;
    for (int i = 0; i < q.FieldCount(); ++i) {
        std::string n = q.FieldName(i);
        if (n.size() > 3 && n.compare(n.size() - 3, 3, "_ID") == 0) continue;   // generated keys
        out.push_back(n);
    }
    return out;
}

int64_t Count(TSqlConnection& c, const std::string& table) {
    TSqlQuery q(c);
    q.SQL = "SELECT COUNT(*) FROM " + table;
    q.Open();
    return q.Eof() ? 0 : q.Field(0).AsInt64();
}

// Creates FreshName with the columns, keys, foreign keys and generated key
// of Table as the transfer made it (Firebird: the driver's script of its
// definition; MariaDB: the server's own CREATE TABLE of it, renamed, its
// constraints' names suffixed; LIKE would leave the foreign keys out, and
// with them the server's checks on every row).
void CreateFreshTable(TSqlConnection& c, tZQ8BD_Driver& driver, const std::string& dataFolder,
                      const std::string& company, const std::string& table, const std::string& freshName,
                      bool firebird) {
    if (!firebird) {
        TSqlQuery q(c);
        q.SQL = "SHOW CREATE TABLE " + table;
        q.Open();
        std::string text = q.Eof() ? std::string() : q.Field(1).AsString();
        q.Close();
        const std::string head = "CREATE TABLE `" + table + "`";
        if (text.compare(0, head.size(), head) != 0) throw std::runtime_error("no definition of " + table);
        text = "CREATE TABLE `" + freshName + "`" + text.substr(head.size());
        for (size_t at = text.find("CONSTRAINT `"); at != std::string::npos; at = text.find("CONSTRAINT `", at + 1)) {
            const size_t end = text.find('`', at + 12);
            if (end == std::string::npos) break;
            text.insert(end, "_F");
        }
        c.ExecSQL(text);
        return;
    }
    if (!ProcedureTableDefinitionsCallback || !ProcedureAfegeixCampsExtraCallback)
        throw std::runtime_error("no table definitions installed");
    tZQ8DefTaules definitions;
    ProcedureTableDefinitionsCallback(definitions, 0);
    ProcedureAfegeixCampsExtraCallback(dataFolder, company, definitions);
    for (const tZQ8DefTaula& d : definitions) {
        if (d.Name != table) continue;
        tZQ8DefTaula fresh = d;
        fresh.Name = freshName;
        std::string text;
        driver.BuildTableScript(fresh, 3, text);
        TSqlScript script(c);
        script.ContinueOnError = false;
        script.SetRoot(text);
        script.ExecuteAll();
        if (script.TotalErrors > 0) throw std::runtime_error("the script of " + freshName + " failed");
        return;
    }
    throw std::runtime_error("no definition of " + table);
}

// A day count from 30 Dec 1899 as "YYYY-MM-DD".
std::string CivilDate(int64_t Days) {
    int64_t z = Days - 25569 + 719468;   // days from 1 Mar 0000
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    const int64_t y = yoe + era * 400 + (m <= 2);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld", (long long)y, (long long)m, (long long)d);
    return buf;
}

std::string ClockTime(double Fraction) {
    int64_t sec = static_cast<int64_t>(Fraction * 86400.0 + 0.5);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", (long long)(sec / 3600), (long long)(sec / 60 % 60),
                  (long long)(sec % 60));
    return buf;
}

// One value as LOAD DATA reads it by default: tab-separated fields,
// backslash escapes, \N for NULL.
void AppendLoadValue(std::string& Out, const TSqlValue& V) {
    if (V.IsNull) {
        Out += "\\N";
        return;
    }
    switch (V.Type) {
        case TSqlDataType::Integer:
        case TSqlDataType::Int64:
        case TSqlDataType::Boolean: Out += std::to_string(V.Int); break;
        case TSqlDataType::Money: {
            const int64_t a = V.Int < 0 ? -V.Int : V.Int;
            char buf[32];
            std::snprintf(buf, sizeof buf, "%s%lld.%04lld", V.Int < 0 ? "-" : "", (long long)(a / 10000),
                          (long long)(a % 10000));
            Out += buf;
            break;
        }
        case TSqlDataType::Float: Out += NumberToShortest(V.Float); break;
        case TSqlDataType::Date: Out += CivilDate(static_cast<int64_t>(std::floor(V.Float))); break;
        case TSqlDataType::DateTime: {
            const double day = std::floor(V.Float);
            Out += CivilDate(static_cast<int64_t>(day)) + " " + ClockTime(V.Float - day);
            break;
        }
        case TSqlDataType::Time: Out += ClockTime(V.Float - std::floor(V.Float)); break;
        default:
            for (char ch : V.Text) {
                switch (ch) {
                    case '\\': Out += "\\\\"; break;
                    case '\t': Out += "\\t"; break;
                    case '\n': Out += "\\n"; break;
                    case '\r': Out += "\\r"; break;
                    case '\0': Out += "\\0"; break;
                    default: Out += ch;
                }
            }
    }
}

// Seconds the mariadb client takes for Statement on the company's database.
double MariaDbClientSeconds(const std::string& Database, const std::string& Statement) {
    std::vector<std::string> args = {"mariadb", "--local-infile=1", "--protocol=TCP", "-h", Env("ZQ_MY_HOST"),
                                     "-P", Env("ZQ_MY_PORT"), "-u", Env("ZQ_MY_USER"), Database, "-e", Statement};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The password goes by the environment, never on a command line.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("MYSQL_PWD=", 0) != 0) env.emplace_back(*e);
    env.push_back("MYSQL_PWD=" + Env("ZQ_MY_PASSWORD"));
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const auto t0 = Clock::now();
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "mariadb", &quiet, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return Seconds(t0, Clock::now());
}

// Reads the table's rows, empties it and inserts them again through array DML
// alone; rows per second of the insert. With freshRate, the same rows then go
// through array DML alone into a new table of the same definition too.
double ArrayDmlRate(TSqlConnection& c, const std::string& table, int64_t& rows, bool firebird,
                    double* freshRate = nullptr, tZQ8BD_Driver* driver = nullptr, const std::string& dataFolder = "",
                    const std::string& company = "", double* loadRate = nullptr) {
    std::vector<std::string> cols = Columns(c, table);
    std::string list, marks;
    for (const std::string& n : cols) {
        list += (list.empty() ? "" : ",") + n;
        marks += marks.empty() ? "?" : ",?";
    }
    std::vector<std::vector<TSqlValue>> data;
    {
        TSqlQuery q(c);
        q.SQL = "SELECT " + list + " FROM " + table;
        for (q.Open(); !q.Eof(); q.Next()) {
            std::vector<TSqlValue> r;
            for (int i = 0; i < q.FieldCount(); ++i) r.push_back(q.Field(i));
            data.push_back(std::move(r));
        }
    }
    c.ExecSQL("DELETE FROM " + table);
    // Firebird removes the deleted rows' versions on a thread of its own
    // while later statements run; a count visits every one and removes them
    // first, so that the inserts measured below do not share the server with
    // that cleaning.
    if (firebird) Count(c, table);
    rows = static_cast<int64_t>(data.size());
    auto insert = [&](const std::string& target, std::vector<std::vector<TSqlValue>> rowsToSend) {
        auto t0 = Clock::now();
        {
            TSqlArrayDML dml(c, "INSERT INTO " + target + " (" + list + ") VALUES (" + marks + ")");
            dml.BatchSize = 1000;
            for (auto& r : rowsToSend) dml.AddRow(std::move(r));
            dml.Flush();
        }
        const double s = Seconds(t0, Clock::now());
        return s > 0 ? rows / s : 0;
    };
    // A new table of the same columns and keys, as the
    // transfer finds its tables, besides the emptied one, whose pages are
    // already there. Created before either insert is timed.
    // Firebird: a short name, so that the foreign keys' names, cut at 31
    // characters, stay apart as the table's own do.
    // The rows as LOAD DATA reads them, written before anything is timed.
    const std::string loadFile = "/tmp/zqload_" + table + "_" + std::to_string(getpid()) + ".txt";
    if (loadRate && !firebird) {
        std::string text;
        for (const auto& r : data) {
            for (size_t i = 0; i < r.size(); ++i) {
                if (i) text += '\t';
                AppendLoadValue(text, r[i]);
            }
            text += '\n';
        }
        std::ofstream(loadFile, std::ios::binary) << text;
    }
    const std::string fresh = table + (firebird ? "N" : "_FRESH");
    if (freshRate) CreateFreshTable(c, *driver, dataFolder, company, table, fresh, firebird);
    const double rate = insert(table, freshRate ? data : std::move(data));
    if (freshRate) {
        *freshRate = insert(fresh, std::move(data));
        // Firebird keeps the new table in use by this connection's
        // statements: it goes with the company's database.
        if (!firebird) c.ExecSQL("DROP TABLE " + fresh);
    }
    if (loadRate && !firebird) {
        // The server's own bulk load of the same rows into another new table
        // of the same definition; the client's start and login taken off.
        const std::string loaded = table + "_LOAD";
        CreateFreshTable(c, *driver, dataFolder, company, table, loaded, firebird);
        const std::string db = c.Params.Values("Database");
        const double start = MariaDbClientSeconds(db, "SELECT 1");
        const double s = MariaDbClientSeconds(db, "LOAD DATA LOCAL INFILE '" + loadFile + "' INTO TABLE " + loaded +
                                                      " CHARACTER SET latin1 (" + list + ")");
        if (start >= 0 && s > start && Count(c, loaded) == rows) *loadRate = rows / (s - start);
        c.ExecSQL("DROP TABLE " + loaded);
        fs::remove(loadFile);
    }
    return rate;
}

bool gKeep = false;
int gResultFd = -1;   // where a run's child hands its step results to the parent
bool gNoArray = false;   // --no-array: the steps only, no array-DML rates

void RunServer(const Server& sv, const std::string& dataRoot, const std::string& company) {
    ReserveHeap(kTransferHeapReserve);   // as the transfer program does at its start
    std::unique_ptr<tZQ8BD_Driver> driver = CreateZQ8Driver(static_cast<uint8_t>(sv.Code));
    driver->DropCompanyDatabase(sv.Text, "VL", "2018", company, sv.Drive);
    TimingWindow window;
    if (sv.Code == 0) {
        window.ServerPid = FirebirdServerPid();
        window.States = std::make_unique<ServerStates>(window.ServerPid);
    }
    TTRTRARF run(window);
    run.ProductCode = "VL";
    run.TablePrefix = "VL";
    run.ProgramCode = "VL";
    run.DataFolder = "E:\\DATOS\\";
    run.Driver = driver.get();
    run.ConnectionText = sv.Text;
    run.DriveLetter = sv.Drive;
    TransferWarnings = std::make_unique<TStringList>();
    TransferWarningCount = 0;
    auto t0 = Clock::now();
    bool ok = run.TransferCompany("VL", "VL", "E:\\DATOS\\", company);
    auto t1 = Clock::now();
    const ServerStates::Counts endStates = window.States ? window.States->Now() : ServerStates::Counts{};
    window.States.reset();
    const long runPeak = PeakKb();
    std::printf("\n%s: company %s %s in %.2f s (warnings %d, peak memory after the run %ld KB)%s%s\n", sv.Name,
                company.c_str(), ok ? "moved" : "NOT moved", Seconds(t0, t1), TransferWarningCount, PeakKb(),
                run.LastError.empty() ? "" : ", error: ", run.LastError.c_str());
    for (int i = 0; TransferWarnings && i < TransferWarnings->Count() && i < 10; ++i)
        std::printf("  warning: %s\n", (*TransferWarnings)[i].c_str());
    if (!ok) return;
    std::map<std::string, int> byCaption;
    for (const Step& s : kSteps) byCaption[TransferStepCaption(s.Text)] = s.Text;
    TSqlConnection c;
    driver->ConnectCompanyDatabase(sv.Text, "VL", "2018", company, sv.Drive, c);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::printf("  %-6s %9s %9s %12s %9s %12s %7s\n", "step", "rows", "seconds", "rows/s", "peak KB", "array rows/s",
                "ratio");
    // Step times in the driver's order; VLPEI shows two captions, the
    // letterhead step shares the settings caption (its time joins VLINI's).
    std::vector<std::pair<std::string, double>> steps;
    std::vector<long> stepPeak;   // KB, at the end of each step
    std::vector<double> stepCpu;   // the server's CPU seconds in each step (negative: unknown)
    std::vector<ThreadTimes> stepThreads;   // the server's threads' times in each step
    std::vector<ServerStates::Counts> stepStates;   // the looks at the server in each step
    const double endCpu = window.ServerCpu();
    const ThreadTimes endThreads = ServerThreads(window.ServerPid);
    bool employersDone = false;
    for (size_t i = 0; i < window.Marks.size(); ++i) {
        auto it = byCaption.find(window.Marks[i].Caption);
        if (it == byCaption.end()) continue;
        std::string table;
        for (const Step& s : kSteps)
            if (s.Text == it->second) table = s.Table;
        if (it->second == 19113) employersDone = true;
        else if (it->second == 19112 && employersDone) table = "VLPEI";
        Clock::time_point end = i + 1 < window.Marks.size() ? window.Marks[i + 1].At : t1;
        long peak = i + 1 < window.Marks.size() ? window.Marks[i + 1].PeakKb : runPeak;
        double s = Seconds(window.Marks[i].At, end);
        const double cpuEnd = i + 1 < window.Marks.size() ? window.Marks[i + 1].ServerCpu : endCpu;
        const double cpu = window.Marks[i].ServerCpu >= 0 && cpuEnd >= 0 ? cpuEnd - window.Marks[i].ServerCpu : -1;
        ThreadTimes threads;
        AddThreadTimes(threads, window.Marks[i].Threads, i + 1 < window.Marks.size() ? window.Marks[i + 1].Threads : endThreads);
        const ServerStates::Counts& statesEnd = i + 1 < window.Marks.size() ? window.Marks[i + 1].States : endStates;
        ServerStates::Counts states = statesEnd;
        for (const auto& [key, n] : window.Marks[i].States) states[key] -= n;
        if (!steps.empty() && steps.back().first == table) {
            steps.back().second += s;
            stepPeak.back() = peak;
            stepCpu.back() = stepCpu.back() >= 0 && cpu >= 0 ? stepCpu.back() + cpu : -1;
            for (const auto& [tid, t] : threads) {
                stepThreads.back()[tid].Run += t.Run;
                stepThreads.back()[tid].Wait += t.Wait;
            }
            for (const auto& [key, n] : states) stepStates.back()[key] += n;
        } else {
            steps.emplace_back(table, s);
            stepPeak.push_back(peak);
            stepCpu.push_back(cpu);
            stepThreads.push_back(threads);
            stepStates.push_back(states);
        }
    }
    if (gKeep) {
        std::string db = c.Params.Values("Database");
        if (sv.Code == 0) db = FbServerPath(db, Env("ZQ_FB_DIR"));
        std::printf("  kept: --folder %s/E/DATOS --company %s --engine %s --database '%s'\n", dataRoot.c_str(),
                    company.c_str(), sv.Code == 0 ? "fb" : "my", db.c_str());
        return;
    }
    // Counts first: re-inserting a table empties it first, and emptying VLTRA
    // or VLEMP takes the rows of the tables that refer to them along; so the
    // array-DML rates are measured from the last table back to the first.
    std::vector<int64_t> rows;
    for (const auto& st : steps) rows.push_back(Count(c, st.first));
    std::vector<double> arrayRate(steps.size(), 0.0), freshRate(steps.size(), 0.0), limitRate(steps.size(), 0.0);
    std::map<std::string, bool> measured;
    for (size_t i = steps.size(); i-- > 0;) {
        if (gNoArray || rows[i] < 1000 || measured[steps[i].first]) continue;
        measured[steps[i].first] = true;
        int64_t again = 0;
        arrayRate[i] = ArrayDmlRate(c, steps[i].first, again, sv.Code == 0, &freshRate[i],
                                    driver.get(), "E:\\DATOS\\", company, &limitRate[i]);
    }
    // Firebird: the step's rate were the server busy all of the step.
    for (size_t i = 0; i < steps.size(); ++i)
        if (sv.Code == 0 && rows[i] >= 1000 && stepCpu[i] > 0 && steps[i].second > 0)
            limitRate[i] = rows[i] / stepCpu[i];
    int64_t totalRows = 0;
    double totalSeconds = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
        const std::string& table = steps[i].first;
        double s = steps[i].second;
        totalRows += rows[i];
        totalSeconds += s;
        std::printf("  %-6s %9lld %9.3f %12.0f %9ld", table.c_str(), (long long)rows[i], s, s > 0 ? rows[i] / s : 0.0,
                    stepPeak[i]);
        // Firebird: each thread's share of the step, largest first, and the threads' wait for a processor
        std::vector<double> shares;
        double waited = 0, busy = 0, disk = 0, requests = 0;
        if (sv.Code == 0 && limitRate[i] > 0 && s > 0) {
            // The threads of the requests: the one that reads them off the
            // network (the server's first) and the one that ran most.
            std::string busiest;
            double most = -1;
            for (const auto& [tid, t] : stepThreads[i])
                if (t.Run > most) {
                    most = t.Run;
                    busiest = tid;
                }
            const std::string listener = IntToStr(window.ServerPid);
            uint64_t looks = 0, busyLooks = 0, diskLooks = 0, requestLooks = 0;
            for (const auto& [key, n] : stepStates[i]) {
                looks += n;
                if (key.empty()) continue;
                busyLooks += n;
                const std::string spaced = " " + key;
                if (spaced.find(" D ") != std::string::npos) diskLooks += n;
                if (spaced.find(" " + busiest + " ") != std::string::npos ||
                    spaced.find(" " + listener + " ") != std::string::npos)
                    requestLooks += n;
            }
            if (looks > 0) {
                busy = 100.0 * double(busyLooks) / double(looks);
                disk = 100.0 * double(diskLooks) / double(looks);
                requests = 100.0 * double(requestLooks) / double(looks);
            }
            for (const auto& [tid, t] : stepThreads[i]) {
                if (t.Run >= 0.005 * s) shares.push_back(100.0 * t.Run / s);
                waited += 100.0 * t.Wait / s;
            }
            std::sort(shares.rbegin(), shares.rend());
        }
        if (gResultFd >= 0) {
            const std::string line = table + " " + std::to_string(rows[i]) + " " + NumberToFixed(s, 6) + " " +
                                     NumberToFixed(arrayRate[i], 3) + " " + std::to_string(stepPeak[i]) + " " +
                                     NumberToFixed(freshRate[i], 3) + " " + NumberToFixed(limitRate[i], 3) + " " +
                                     NumberToFixed(shares.empty() ? 0.0 : shares[0], 3) + " " +
                                     NumberToFixed(waited, 3) + " " + NumberToFixed(busy, 3) + " " +
                                     NumberToFixed(disk, 3) + " " + NumberToFixed(requests, 3) + "\n";
            if (write(gResultFd, line.data(), line.size()) != ssize_t(line.size()))
                std::printf(" (result not handed over)");
        }
        if (arrayRate[i] > 0)
            std::printf(" %12.0f %6.0f%%", arrayRate[i], s > 0 ? 100.0 * (rows[i] / s) / arrayRate[i] : 0.0);
        if (freshRate[i] > 0)
            std::printf("  new table %12.0f %6.0f%%", freshRate[i], s > 0 ? 100.0 * (rows[i] / s) / freshRate[i] : 0.0);
        if (limitRate[i] > 0)
            std::printf("  limit=%.0f (%.0f%%)", limitRate[i], s > 0 ? 100.0 * (rows[i] / s) / limitRate[i] : 0.0);
        if (!shares.empty()) {
            if (busy > 0) std::printf("  busy=%.0f%% (disk %.0f%%, requests' threads %.0f%%)", busy, disk, requests);
            std::printf("  threads=");
            for (size_t k = 0; k < shares.size(); ++k) std::printf("%s%.0f", k ? "+" : "", shares[k]);
            std::printf("%%  waited=%.0f%%", waited);
        }
        std::printf("\n");
    }
    std::printf("  %-6s %9lld %9.3f %12.0f  (whole run %.2f s)\n", "steps", (long long)totalRows, totalSeconds,
                totalSeconds > 0 ? totalRows / totalSeconds : 0.0, Seconds(t0, t1));
    c.Close();
    driver->DropCompanyDatabase(sv.Text, "VL", "2018", company, sv.Drive);
    std::printf("  peak memory after the array-DML measurements: %ld KB\n", PeakKb());
}

struct StepResult {
    std::string Table;
    long long Rows = 0;
    double Seconds = 0, ArrayRate = 0, FreshRate = 0, LimitRate = 0;
    // Firebird, in percent of the step: the busiest server thread's CPU time,
    // the threads' wait for a processor, the looks that found the server
    // busy and those that found it waiting for its disk
    double Busiest = 0, Waited = 0, Busy = 0, Disk = 0, Requests = 0;
    long PeakKb = 0;
};

std::vector<StepResult> ParseResults(const std::string& Text) {
    std::vector<StepResult> out;
    size_t at = 0;
    while (at < Text.size()) {
        size_t e = Text.find('\n', at);
        if (e == std::string::npos) e = Text.size();
        StepResult r;
        std::vector<std::string> f;
        const std::string line = Text.substr(at, e - at);
        for (size_t b = 0; b < line.size();) {
            size_t sp = line.find(' ', b);
            if (sp == std::string::npos) sp = line.size();
            if (sp > b) f.push_back(line.substr(b, sp - b));
            b = sp + 1;
        }
        if (f.size() == 12) {
            r.Table = f[0];
            r.Rows = std::atoll(f[1].c_str());
            r.Seconds = LeadingNumber(f[2]);
            r.ArrayRate = LeadingNumber(f[3]);
            r.PeakKb = std::atol(f[4].c_str());
            r.FreshRate = LeadingNumber(f[5]);
            r.LimitRate = LeadingNumber(f[6]);
            r.Busiest = LeadingNumber(f[7]);
            r.Waited = LeadingNumber(f[8]);
            r.Busy = LeadingNumber(f[9]);
            r.Disk = LeadingNumber(f[10]);
            r.Requests = LeadingNumber(f[11]);
            out.push_back(r);
        } else if (!f.empty()) {
            std::fprintf(stderr, "a step's results did not come whole: %s\n", line.c_str());
        }
        at = e + 1;
    }
    return out;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Per step over the runs that moved the company: the median seconds, the
// median array rate and the median of the runs' own ratios (each run's step
// against that run's array DML, so a slow moment of the machine counts in both).
void PrintMedians(const char* Server, const std::vector<std::vector<StepResult>>& Runs) {
    std::vector<const std::vector<StepResult>*> moved;
    for (const auto& r : Runs)
        if (!r.empty()) moved.push_back(&r);
    std::printf("\n%s: medians of %zu runs\n", Server, moved.size());
    if (moved.empty()) return;
    std::printf("  %-6s %9s %9s %12s %12s %7s %7s %7s %9s %12s %7s %s\n", "step", "rows", "seconds", "rows/s",
                "array rows/s", "ratio", "min", "max", "peak KB", "new rows/s", "ratio", "limit");
    double total = 0;
    for (size_t i = 0; i < moved[0]->size(); ++i) {
        std::vector<double> secs, arrays, ratios, peaks, freshes, freshRatios, limits, limitRatios, busiest, waited, busy, disk, requests;
        const StepResult& first = (*moved[0])[i];
        for (const auto* r : moved) {
            if (i >= r->size() || (*r)[i].Table != first.Table) continue;
            const StepResult& s = (*r)[i];
            secs.push_back(s.Seconds);
            peaks.push_back(double(s.PeakKb));
            if (s.ArrayRate > 0 && s.Seconds > 0) {
                arrays.push_back(s.ArrayRate);
                ratios.push_back(100.0 * (double(s.Rows) / s.Seconds) / s.ArrayRate);
            }
            if (s.FreshRate > 0 && s.Seconds > 0) {
                freshes.push_back(s.FreshRate);
                freshRatios.push_back(100.0 * (double(s.Rows) / s.Seconds) / s.FreshRate);
            }
            if (s.LimitRate > 0 && s.Seconds > 0) {
                limits.push_back(s.LimitRate);
                limitRatios.push_back(100.0 * (double(s.Rows) / s.Seconds) / s.LimitRate);
            }
            if (s.Busiest > 0) {
                busiest.push_back(s.Busiest);
                waited.push_back(s.Waited);
            }
            if (s.Busy > 0) {
                busy.push_back(s.Busy);
                disk.push_back(s.Disk);
                requests.push_back(s.Requests);
            }
        }
        const double sec = Median(secs);
        total += sec;
        std::printf("  %-6s %9lld %9.3f %12.0f", first.Table.c_str(), first.Rows, sec, sec > 0 ? first.Rows / sec : 0.0);
        if (!ratios.empty())
            std::printf(" %12.0f %6.0f%% %6.0f%% %6.0f%%", Median(arrays), Median(ratios),
                        *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));
        else
            std::printf(" %12s %7s %7s %7s", "", "", "", "");
        std::printf(" %9.0f", Median(peaks));
        if (!freshRatios.empty()) std::printf(" %12.0f %6.0f%%", Median(freshes), Median(freshRatios));
        if (!limitRatios.empty()) std::printf("  limit=%.0f (%.0f%%)", Median(limits), Median(limitRatios));
        if (!busy.empty())
            std::printf("  busy=%.0f%% (disk %.0f%%, requests' threads %.0f%%)", Median(busy), Median(disk),
                        Median(requests));
        if (!busiest.empty()) std::printf("  busiest thread=%.0f%%  waited=%.0f%%", Median(busiest), Median(waited));
        std::printf("\n");
    }
    std::printf("  %-6s %9s %9.3f\n", "steps", "", total);
}

}  // namespace

int main(int argc, char** argv) {
    if (int rc = BenchCheckArguments(
            argc, argv,
            "usage: bench_transfer_payroll [--small] [--scale N] [--runs N] [--fb-only|--my-only] [--keep] "
            "[--no-array]\n"
            "Moves a generated payroll company into each test server and prints each step's rate against\n"
            "array DML alone; needs eval \"$(scripts/servers.sh start)\".\n",
            {{"--small", 0}, {"--scale", 1}, {"--runs", 1}, {"--fb-only", 0}, {"--my-only", 0}, {"--keep", 0},
             {"--no-array", 0}},
            0);
        rc >= 0)
        return rc;
    bool small = false, fb = true, my = true;
    int scale = 1, runs = 1;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--small") small = true;
        else if (a == "--scale" && i + 1 < argc) scale = std::max(1, std::atoi(argv[++i]));
        else if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--fb-only") my = false;
        else if (a == "--my-only") fb = false;
        else if (a == "--keep") gKeep = true;
        else if (a == "--no-array") gNoArray = true;
    }
    InitZQ7GLOB();
    char tmpl[] = "/tmp/zqvlbenchXXXXXX";
    std::string root = mkdtemp(tmpl);
    fs::create_directories(root + "/E/DATOS");
    SetDriveFolder('E', root + "/E");
    const std::string company = std::to_string(1000 + getpid() % 9000);
    TVLDataOptions o;
    o.Folder = root + "/E/DATOS";
    o.Company = company;
    o.Sizes = small ? TVLDataSizes::Small() : TVLDataSizes::Realistic();
    o.Sizes.Workers *= scale;
    o.Sizes.SalaryRows *= scale;
    o.Sizes.SettlementLines *= scale;
    // The data are written by a child process, so the peak memory measured
    // here is the transfer's own, not the generator's.
    std::fflush(stdout);
    pid_t child = fork();
    if (child == 0) {
        auto g0 = Clock::now();
        TVLDataSummary s = WriteVLDataFolder(o);
        double gs = Seconds(g0, Clock::now());
        std::printf("scale %d: generated %lld older records in %.2f s (%.0f records/s): VLTRA %lld, VLSAL %lld, "
                    "VLLBC %lld\n",
                    scale, (long long)s.TotalRecords, gs, s.TotalRecords / gs, (long long)s.Records["VLTRA"],
                    (long long)s.Records["VLSAL"], (long long)s.Records["VLLBC"]);
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::printf("the test data could not be written\n");
        return 1;
    }

    // The data root's common data moved with an earlier company: only the
    // company's own tables are measured.
    ZQ7GLOB->DataRoot = "E:\\";
    for (const char* t : {"VLUSUARIOS", "VLACCESOS", "VLMACROS", "VLCORRESPGES", "VLCONFIG", "VLDOCUMENTOS",
                          "CODPOST", "TEXTOS"})
        std::fclose(std::fopen((root + "/E/" + t + ".ZQ8").c_str(), "w"));
    ZQ7GLOB->HostProgramCode = "VL";
    ZQ7GLOB->Idioma->LoadLanguage("TR", false, 1);
    ZQ7GLOB->SetProgramCode("VL");
    ZQ7GLOB->TablePrefix = "VL";
    OpenDataConnections();
    InstallPayrollHooks();
    if (!ProcedureTransferCallback) {
        // a build whose start-up does not install the driver yet
        std::printf("(InstallPayrollHooks left the payroll driver out: installed here)\n");
        ProcedureTransferCallback = TransferPayrollCompany;
        ProcedureAfegeixCampsExtraCallback = AddPayrollExtraFields;
    }
    std::vector<Server> servers;
    if (fb && !Env("ZQ_FB_HOST").empty()) {
        fs::create_directories(Env("ZQ_FB_DIR") + "/W/ZQROW/DATOS/DUP");
        servers.push_back({0, "Firebird",
                           Env("ZQ_FB_HOST") + "/" + Env("ZQ_FB_PORT") + "\x01" + Env("ZQ_FB_USER") + "\x01" +
                               ZQ8Funcions::ScrambleText(Env("ZQ_FB_PASSWORD")),
                           "W"});
    }
    if (my && !Env("ZQ_MY_HOST").empty())
        servers.push_back({1, "MariaDB",
                           "ZQY#" + Env("ZQ_MY_HOST") + ":" + Env("ZQ_MY_PORT") + "\x01" + Env("ZQ_MY_USER") +
                               "\x01" + ZQ8Funcions::ScrambleText(Env("ZQ_MY_PASSWORD")),
                           "C"});
    if (servers.empty()) std::printf("no server in the environment: eval \"$(scripts/servers.sh start)\"\n");
    // Each server's run in a process of its own: its peak memory is its own.
    // results[server][run]: the step lines its child handed over
    std::vector<std::vector<std::vector<StepResult>>> results(servers.size());
    for (int r = 0; r < runs; ++r) {
        for (size_t k = 0; k < servers.size(); ++k) {
            if (runs > 1) std::printf("\n--- run %d of %d\n", r + 1, runs);
            std::fflush(stdout);
            int fds[2];
            if (pipe(fds) != 0) return 1;
            pid_t run = fork();
            if (run == 0) {
                close(fds[0]);
                gResultFd = fds[1];
                RunServer(servers[k], root, company);
                std::fflush(stdout);
                _exit(0);
            }
            close(fds[1]);
            std::string text;
            char buf[4096];
            // a signal may cut a read short: only the end of the pipe ends the results
            for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) != 0;) {
                if (n > 0) text.append(buf, size_t(n));
                else if (errno != EINTR) break;
            }
            close(fds[0]);
            if (run > 0) waitpid(run, &status, 0);
            results[k].push_back(ParseResults(text));
        }
    }
    if (runs > 1)
        for (size_t k = 0; k < servers.size(); ++k) PrintMedians(servers[k].Name, results[k]);
    std::printf("\npeak memory outside the runs: %ld KB\n", PeakKb());
    FreeDataConnections();
    SetDriveFolder('E', "");
    if (!gKeep) fs::remove_all(root);
    return 0;
}
