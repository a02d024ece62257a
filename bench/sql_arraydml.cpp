// Array DML against one execute per row, on the test Firebird and MariaDB servers.
// Needs the servers' environment: eval "$(scripts/servers.sh start)".
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchUsage.h"
#include "platform/sql/SqlConnection.h"
#include "platform/sql/SqlScript.h"

namespace {

// Times bulk inserts of one generated wide row set and prints rows per second, with the gain over
// single-row executes. main picks the servers from environment variables and sets kCols, which
// TableDdl, InsertSql and Row all read, so it must be fixed before the first table is made.
// RunFirebird and RunMariaDB each set up a scratch database, call Run once per insert method with
// a table name of its own, print the rates and drop the database. An unset variable reads as empty
// text here, which main takes as a server that is not there.
std::string Env(const char* n) {
    const char* v = std::getenv(n);
    return v ? v : "";
}

// A wide row: 30 columns of integers, texts, money and dates.
int kCols = 30;

// The type follows from c % 4, and Row picks its values by the same rule, so the two switches must
// change together. With 30 columns, ID is followed by 8 texts (C1, C5 to C29) and 7 each of money,
// date and integer.
std::string TableDdl(const std::string& name) {
    std::string s = "CREATE TABLE " + name + " (ID INTEGER NOT NULL PRIMARY KEY";
    for (int c = 1; c < kCols; ++c) {
        switch (c % 4) {
        case 0: s += ", C" + std::to_string(c) + " INTEGER"; break;
        case 1: s += ", C" + std::to_string(c) + " VARCHAR(40)"; break;
        case 2: s += ", C" + std::to_string(c) + " NUMERIC(12,2)"; break;
        default: s += ", C" + std::to_string(c) + " DATE"; break;
        }
    }
    return s + ")";
}

// One mark per column in the order Row fills them: three columns give (ID,C1,C2) VALUES (?,?,?).
std::string InsertSql(const std::string& name) {
    std::string cols = "ID", marks = "?";
    for (int c = 1; c < kCols; ++c) {
        cols += ",C" + std::to_string(c);
        marks += ",?";
    }
    return "INSERT INTO " + name + " (" + cols + ") VALUES (" + marks + ")";
}

std::vector<TSqlValue> Row(int i) {
    std::vector<TSqlValue> r{TSqlValue::FromInteger(i)};
    for (int c = 1; c < kCols; ++c) {
        switch (c % 4) {
        case 0: r.push_back(TSqlValue::FromInteger(i * c)); break;
        case 1: r.push_back(TSqlValue::FromText("text " + std::to_string(i) + " col " + std::to_string(c))); break;
        // Widened before multiplying, as the product passes the int range from row 1740263 on.
        // Money counts ten-thousandths, so row 100 holds 123400, which is 12.34.
        case 2: r.push_back(TSqlValue::FromMoney(int64_t(i) * 1234)); break;
        // Day counts from 30 Dec 1899, cycling through 500 days from 22 Sep 2017 (43000) to 3 Feb
        // 2019 (43499).
        default: r.push_back(TSqlValue::FromDate(43000 + i % 500)); break;
        }
    }
    return r;
}

// Creates the table before the clock starts, then times the transaction from its start through the
// commit. Building the values in Row falls inside the time too, equally for all methods, which
// pulls the printed ratios somewhat towards 1. A batch of 1 is the row-by-row case.
double Run(TSqlConnection& conn, const std::string& table, int rows, int batch) {
    conn.ExecSQL(TableDdl(table));
    auto t0 = std::chrono::steady_clock::now();
    conn.StartTransaction();
    TSqlArrayDML a(conn, InsertSql(table));
    a.BatchSize = batch;
    for (int i = 0; i < rows; ++i) a.AddRow(Row(i));
    // Must come before the commit, so that a last batch that is not full, such as 500 of 2500
    // rows, joins the same transaction and is counted below.
    a.Flush();
    conn.Commit();
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // A short count is reported but does not stop the bench; the rate still divides the rows asked
    // for.
    if (a.RowsInserted() != rows) std::fprintf(stderr, "%s: %lld rows inserted of %d\n", table.c_str(), (long long)a.RowsInserted(), rows);
    return rows / secs;
}

int RunFirebird(int rows) {
    std::string path = Env("ZQ_FB_DIR") + "/bench_arraydml.fdb";
    // A file left by an earlier run would make CREATE DATABASE fail; a missing one is no error.
    std::filesystem::remove(path);
    TSqlConnection conn;
    conn.Params.Add("DriverID=FB");
    conn.Params.Add("Server=" + Env("ZQ_FB_HOST") + "/" + Env("ZQ_FB_PORT"));
    conn.Params.Add("Database=" + path);
    conn.Params.Add("User_Name=" + Env("ZQ_FB_USER"));
    conn.Params.Add("Password=" + Env("ZQ_FB_PASSWORD"));
    conn.Params.Add("CharacterSet=ISO8859_1");
    TSqlScript s(conn);
    s.SetRoot("CREATE DATABASE '" + path + "' USER '" + Env("ZQ_FB_USER") + "' PASSWORD '" + Env("ZQ_FB_PASSWORD") +
              "' PAGE_SIZE 8192");
    s.ExecuteAll();
    double single = Run(conn, "ROWWISE", rows, 1);
    double array = Run(conn, "ARRAYDML", rows, 1000);
    std::printf("Firebird, %d columns, %d rows, loopback TCP\n", kCols, rows);
    std::printf("  one execute per row : %10.0f rows/s\n", single);
    std::printf("  array DML (1000/batch, EXECUTE BLOCK chunks): %10.0f rows/s  (x%.1f)\n", array, array / single);
    conn.DropDatabase();
    return 0;
}

void MyParams(TSqlConnection& c, const std::string& db, bool valuesForm) {
    c.Params.Clear();
    c.Params.Add("DriverID=MySQL");
    c.Params.Add("Server=" + Env("ZQ_MY_HOST"));
    c.Params.Add("Port=" + Env("ZQ_MY_PORT"));
    // Left out for the connection that has yet to create the database.
    if (!db.empty()) c.Params.Add("Database=" + db);
    c.Params.Add("User_Name=" + Env("ZQ_MY_USER"));
    c.Params.Add("Password=" + Env("ZQ_MY_PASSWORD"));
    if (valuesForm) c.Params.Add("ArrayDML=Values");
}

// The same rows on MariaDB: one execute per row, array binding, and the
// multi-row VALUES form that servers without bulk support get.
int RunMariaDB(int rows) {
    const std::string db = "ZQ_BENCH_ARRAYDML";
    TSqlConnection server;
    MyParams(server, "", false);
    server.Open();
    server.ExecSQL("DROP DATABASE IF EXISTS " + db);
    server.ExecSQL("CREATE DATABASE " + db + " DEFAULT CHARACTER SET utf8 COLLATE utf8_spanish_ci");
    TSqlConnection bound, values;
    MyParams(bound, db, false);
    MyParams(values, db, true);
    // Opened after CREATE DATABASE, because both connections name the new database.
    bound.Open();
    values.Open();
    double single = Run(bound, "ROWWISE", rows, 1);
    double array = Run(bound, "ARRAYDML", rows, 1000);
    double multi = Run(values, "VALUESDML", rows, 1000);
    std::printf("MariaDB, %d columns, %d rows, loopback TCP\n", kCols, rows);
    std::printf("  one execute per row : %10.0f rows/s\n", single);
    std::printf("  array binding (1000/batch): %10.0f rows/s  (x%.1f)\n", array, array / single);
    std::printf("  multi-row VALUES (1000/batch): %10.0f rows/s  (x%.1f)\n", multi, multi / single);
    server.ExecSQL("DROP DATABASE " + db);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // A negative result means the arguments are fine and the bench goes on; otherwise it is the
    // exit code.
    if (int rc = BenchCheckArguments(argc, argv,
                                     "usage: bench_sql_arraydml [ROWS] [COLUMNS]\n"
                                     "Array DML against one execute per row on the test servers, ROWS rows\n"
                                     "(default 20000) of COLUMNS columns; needs eval \"$(scripts/servers.sh start)\".\n",
                                     {}, 2);
        rc >= 0)
        return rc;
    bool fb = !Env("ZQ_FB_HOST").empty() && !Env("ZQ_FB_DIR").empty();
    bool my = !Env("ZQ_MY_HOST").empty();
    if (!fb && !my) {
        std::fprintf(stderr, "no database server: run eval \"$(scripts/servers.sh start)\" first\n");
        return 2;
    }
    int rows = argc > 1 ? std::atoi(argv[1]) : 20000;
    // At least 2, so that there is a column C1 beside the key.
    if (argc > 2) kCols = std::max(2, std::atoi(argv[2]));
    int rc = 0;
    if (fb) rc |= RunFirebird(rows);
    if (my) rc |= RunMariaDB(rows);
    return rc;
}
