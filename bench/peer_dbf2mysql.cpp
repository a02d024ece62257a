// One generated older table (the settlement lines of the payroll data
// generator) loaded into the same MariaDB server by dbf2mysql (Debian's
// package) and by our generic table copier, in one run: rows per second of
// each, their ratio, and both row counts checked against the table's own
// (records not marked deleted, counted from the file here).
// Needs the servers' environment: eval "$(scripts/servers.sh start)".
//   bench_peer_dbf2mysql [--scale N]
// --scale N multiplies the settlement lines (100,000 at 1) by N. dbf2mysql
// sends one INSERT per record, each committed on its own.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchUsage.h"
#include "core/ZQ7VGLOB.h"
#include "platform/rtl/WinPath.h"
#include "platform/sql/SqlConnection.h"
#include "tests/transfer/vldata/VLDataGen.h"
#include "transfer/TRTRAR.h"
#include "xbase/DataConnections.h"
#include "xbase/ZQ7TAULA.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// An unset variable gives an empty string, so no string is built from a null pointer; main uses
// this to detect a missing server.
std::string Env(const char* n) {
    const char* v = std::getenv(n);
    return v ? v : "";
}

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

struct DbfField {
    std::string Name;
    char Type = 'C';
    int Len = 0, Dec = 0;
};

// The file's own description, read here: fields, records, live records.
struct DbfFacts {
    std::vector<DbfField> Fields;
    int64_t Records = 0, Live = 0;
};

// Reads the 32-byte header, then one 32-byte descriptor per field up to the 0x0D mark, then walks
// the records. False means that the header or the descriptors were cut short; a file that ends
// early among its records still gives true, with Live counting only the records that were there.
bool ReadDbf(const std::string& path, DbfFacts& out) {
    std::ifstream f(path, std::ios::binary);
    unsigned char h[32];
    if (!f.read(reinterpret_cast<char*>(h), 32)) return false;
    // The count is little-endian: bytes A0 86 01 00 give 160 + 134 * 256 + 1 * 65536 = 100000. The
    // top byte is widened before its shift so that it cannot reach the sign bit of an int.
    out.Records = h[4] | (h[5] << 8) | (h[6] << 16) | (int64_t(h[7]) << 24);
    const int headLen = h[8] | (h[9] << 8), recLen = h[10] | (h[11] << 8);
    for (;;) {
        unsigned char d[32];
        // One byte is read first because the end mark is a single byte, not a full descriptor; the
        // other 31 follow only for a real field.
        if (!f.read(reinterpret_cast<char*>(d), 1)) return false;
        if (d[0] == 0x0D) break;
        if (!f.read(reinterpret_cast<char*>(d) + 1, 31)) return false;
        DbfField fd;
        // The name takes up to 11 bytes padded with zeros, and strnlen keeps within them when no
        // zero is found.
        fd.Name.assign(reinterpret_cast<char*>(d), strnlen(reinterpret_cast<char*>(d), 11));
        fd.Type = char(d[11]);
        fd.Len = d[16];
        fd.Dec = d[17];
        out.Fields.push_back(fd);
    }
    // Records start where the header says, which may be later than the byte after the end mark.
    f.seekg(headLen);
    std::vector<char> rec(size_t(recLen > 0 ? recLen : 1));
    // The first byte of a record is its deletion flag, with an asterisk for deleted. A short read
    // ends the count.
    for (int64_t i = 0; i < out.Records && f.read(rec.data(), recLen); ++i)
        if (rec[0] != '*') ++out.Live;
    return true;
}

// The table both loaders fill: types from the file's fields, every column
// nullable (a blank date travels as NULL).
std::string OurTableDdl(const std::string& name, const DbfFacts& facts) {
    std::string s = "CREATE TABLE " + name + " (";
    for (size_t i = 0; i < facts.Fields.size(); ++i) {
        const DbfField& f = facts.Fields[i];
        if (i) s += ", ";
        s += f.Name + " ";
        switch (f.Type) {
        case 'N': case 'F':
            // Nine digits fit a 32-bit INTEGER (999999999 is below 2147483647), but ten may not,
            // so width 10 and above becomes BIGINT. With decimals, a width of 12 and 2 decimals
            // gives DECIMAL(12,2).
            s += f.Dec == 0 ? (f.Len < 10 ? "INTEGER" : "BIGINT")
                            : "DECIMAL(" + std::to_string(f.Len) + "," + std::to_string(f.Dec) + ")";
            break;
        case 'D': s += "DATE"; break;
        case 'L': s += "CHAR(1)"; break;
        case 'M': s += "TEXT"; break;
        default: s += "VARCHAR(" + std::to_string(std::max(1, f.Len)) + ")"; break;
        }
    }
    return s + ")";
}

void MyParams(TSqlConnection& c, const std::string& db) {
    c.Params.Clear();
    c.Params.Add("DriverID=MySQL");
    c.Params.Add("Server=" + Env("ZQ_MY_HOST"));
    c.Params.Add("Port=" + Env("ZQ_MY_PORT"));
    // Left out for the server connection, which is opened before the benchmark's database exists.
    if (!db.empty()) c.Params.Add("Database=" + db);
    c.Params.Add("User_Name=" + Env("ZQ_MY_USER"));
    c.Params.Add("Password=" + Env("ZQ_MY_PASSWORD"));
}

int64_t Count(TSqlConnection& c, const std::string& table) {
    TSqlQuery q(c);
    q.SQL = "SELECT COUNT(*) FROM " + table;
    q.Open();
    return q.Eof() ? 0 : q.Field(0).AsInt64();
}

// Runs dbf2mysql with the server's port in its environment and the
// arguments given straight to the program (no shell); its exit status.
int RunDbf2Mysql(const std::vector<std::string>& args) {
    pid_t p = fork();
    if (p == 0) {
        // Set in the child, so the parent's own environment stays as it was.
        setenv("MYSQL_TCP_PORT", Env("ZQ_MY_PORT").c_str(), 1);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // execvp returns only when it fails. Status 127 follows the shell's convention for a
        // command not found, and main reads it as dbf2mysql not being installed.
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    // A failed fork, a failed wait and a program killed by a signal all give -1, which cannot be
    // confused with an exit status.
    if (p < 0 || waitpid(p, &status, 0) != p) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (int rc = BenchCheckArguments(argc, argv,
                                     "usage: bench_peer_dbf2mysql [--scale N]\n"
                                     "Loads one generated table into MariaDB by dbf2mysql and by the generic\n"
                                     "copier; needs eval \"$(scripts/servers.sh start)\".\n",
                                     {{"--scale", 1}}, 0);
        rc >= 0)
        return rc;
    int scale = 1;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--scale" && i + 1 < argc) scale = std::max(1, std::atoi(argv[++i]));
    }
    if (Env("ZQ_MY_HOST").empty()) {
        std::printf("no MariaDB server in the environment: eval \"$(scripts/servers.sh start)\"\n");
        return 1;
    }
    InitZQ7GLOB();
    char tmpl[] = "/tmp/zqpeerbenchXXXXXX";
    const std::string root = mkdtemp(tmpl);
    fs::create_directories(root + "/E/DATOS");
    SetDriveFolder('E', root + "/E");
    TVLDataOptions o;
    o.Folder = root + "/E/DATOS";
    o.Company = "01";
    o.Sizes = TVLDataSizes::Realistic();
    // The three sizes grow together, so the number of settlement lines per worker stays about the
    // same at any scale.
    o.Sizes.Workers *= scale;
    o.Sizes.SalaryRows *= scale;
    o.Sizes.SettlementLines *= scale;
    WriteVLDataFolder(o);
    std::string dbfPath;
    for (const auto& e : fs::directory_iterator(o.Folder)) {
        std::string n = e.path().filename().string();
        std::string u = n;
        // The name is compared in upper case, but the path is kept as found, because file names on
        // Linux are case-sensitive.
        for (char& ch : u) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        if (u.rfind("VLLBC", 0) == 0 && u.size() > 4 && u.substr(u.size() - 4) == ".DBF") dbfPath = e.path().string();
    }
    DbfFacts facts;
    if (dbfPath.empty() || !ReadDbf(dbfPath, facts)) {
        std::printf("the generated settlement table could not be read\n");
        return 1;
    }
    std::printf("table %s: %lld records, %lld not deleted, %zu fields\n", fs::path(dbfPath).filename().c_str(),
                (long long)facts.Records, (long long)facts.Live, facts.Fields.size());

    // The process id keeps two runs at the same time in separate databases. The DROP below clears
    // one left behind under the same id.
    const std::string db = "zqpeer_" + std::to_string(getpid());
    // This connection selects no database and outlives the one used for loading, so it can drop
    // the database at the end even after an exception.
    TSqlConnection server;
    MyParams(server, "");
    server.Open();
    server.ExecSQL("DROP DATABASE IF EXISTS " + db);
    server.ExecSQL("CREATE DATABASE " + db + " DEFAULT CHARACTER SET utf8 COLLATE utf8_spanish_ci");
    // Stays 1 if an exception cuts the run short; otherwise it becomes 0 when both counts match
    // and 2 when either differs.
    int rc = 1;
    try {
        // Both load into tables of one definition made here: the one
        // dbf2mysql would make (-c) takes a 12-digit number as a 32-bit
        // integer and loses every row whose value does not fit.
        TSqlConnection c;
        MyParams(c, db);
        c.Open();
        c.ExecSQL(OurTableDdl("peer_dbf2mysql", facts));
        c.ExecSQL(OurTableDdl("peer_ours", facts));
        std::vector<std::string> args = {"dbf2mysql", "-h", Env("ZQ_MY_HOST"), "-d", db, "-t", "peer_dbf2mysql",
                                         "-U", Env("ZQ_MY_USER"), "-P", Env("ZQ_MY_PASSWORD")};
        args.push_back(dbfPath);
        // This time covers the whole life of the program, with its start and its connection to the
        // server.
        auto t0 = Clock::now();
        const int status = RunDbf2Mysql(args);
        const double theirs = Seconds(t0, Clock::now());

        ZQ7GLOB->DataRoot = "E:\\";
        OpenDataConnections();
        double ours = 0;
        {
            TZQ7Taula old(nullptr);
            old.SetSubdir("E:\\DATOS\\");
            old.SetTableName(fs::path(dbfPath).filename().string());
            old.OpenWithRetry();
            old.First();
            auto t1 = Clock::now();
            // All rows go in one transaction, and the clock stops only after the commit, so its
            // cost is counted.
            c.StartTransaction();
            CopyOldTable(old, c, "peer_ours");
            c.Commit();
            ours = Seconds(t1, Clock::now());
            old.Close();
        }
        FreeDataConnections();
        // A failed run counts as -1, which can never equal the live records, so it shows as DIFFER
        // with a rate of 0.
        const int64_t theirRows = status == 0 ? Count(c, "peer_dbf2mysql") : -1;
        const int64_t ourRows = Count(c, "peer_ours");
        if (status == 127) std::printf("dbf2mysql is not installed (scripts/setup.sh installs it)\n");
        else if (status != 0) std::printf("dbf2mysql ended with status %d\n", status);
        std::printf("  %-14s %10s %9s %12s  %s\n", "loader", "rows", "seconds", "rows/s", "rows against the table");
        auto line = [&](const char* name, int64_t rows, double s) {
            std::printf("  %-14s %10lld %9.3f %12.0f  %s\n", name, (long long)rows, s, s > 0 && rows > 0 ? rows / s : 0.0,
                        rows == facts.Live ? "match" : "DIFFER");
        };
        line("dbf2mysql", theirRows, theirs);
        line("generic copier", ourRows, ours);
        // Compares rates, not times: 50000 rows/s against 2000 rows/s would print 25.00.
        if (theirRows > 0 && ourRows > 0 && theirs > 0 && ours > 0)
            std::printf("  generic copier / dbf2mysql: %.2f times the rate\n", (ourRows / ours) / (theirRows / theirs));
        rc = theirRows == facts.Live && ourRows == facts.Live ? 0 : 2;
        c.Close();
    } catch (const std::exception& e) {
        std::printf("error: %s\n", e.what());
    }
    // Reached after success and after a caught exception alike, so the database, the drive mapping
    // and the folder are cleared in both cases.
    server.ExecSQL("DROP DATABASE IF EXISTS " + db);
    server.Close();
    SetDriveFolder('E', "");
    fs::remove_all(root);
    return rc;
}
