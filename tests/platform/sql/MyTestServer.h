#pragma once
// Where the test MariaDB server listens. CI exports ZQ_MY_*; a developer
// running one test gets the project's private servers started here.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <unistd.h>

#include "platform/sql/SqlConnection.h"
#include "tests/platform/sql/TestServers.h"

inline bool MyTestServerReady() {
    const bool ready = EnsureTestServers("ZQ_MY_HOST") && std::getenv("ZQ_MY_PORT");
    if (ready) testservers::HoldSharedDatabases();
    return ready;
}

#define REQUIRE_MY_SERVER()                                                                \
    do {                                                                                 \
        if (!MyTestServerReady())                                                        \
            SKIP_OR_FAIL_MISSING("no MariaDB test server: run scripts/servers.sh start and " \
                                 "export its lines");                                    \
    } while (0)

inline std::string MyEnv(const char* name) { return TestEnv(name); }

// Parameters for a database of the test server ("" for none).
inline void MyTestParams(TSqlConnection& c, const std::string& database) {
    c.Params.Clear();
    c.Params.Add("DriverID=MySQL");
    c.Params.Add("Server=" + MyEnv("ZQ_MY_HOST"));
    c.Params.Add("Port=" + MyEnv("ZQ_MY_PORT"));
    if (!database.empty()) c.Params.Add("Database=" + database);
    c.Params.Add("User_Name=" + MyEnv("ZQ_MY_USER"));
    c.Params.Add("Password=" + MyEnv("ZQ_MY_PASSWORD"));
}

// Database names of one test process: ctest runs test cases side by side.
inline std::string MyTestPrefix(const char* base) { return base + std::to_string(getpid()); }

// Statements on a server connection without a database (quicker than the
// client for setting up and clearing test databases).
inline void MyServerExec(const std::vector<std::string>& statements) {
    TSqlConnection c;
    MyTestParams(c, "");
    c.Open();
    for (const auto& s : statements) c.ExecSQL(s);
}

// A fresh database db (an old one dropped) in the product's character set,
// with c open on it.
inline void MyCreateTestDatabase(TSqlConnection& c, const std::string& db) {
    MyServerExec({"DROP DATABASE IF EXISTS " + db,
                  "CREATE DATABASE " + db + " DEFAULT CHARACTER SET utf8 COLLATE utf8_spanish_ci"});
    MyTestParams(c, db);
    c.Open();
}

// Drops the databases whose names begin with prefix.
inline void MyDropDatabases(const std::string& prefix) {
    TSqlConnection c;
    MyTestParams(c, "");
    c.Open();
    std::vector<std::string> names;
    {
        TSqlQuery q(c);
        q.SQL = "SHOW DATABASES";
        q.Open();
        for (; !q.Eof(); q.Next()) {
            std::string n = q.Field(0).AsString();
            if (n.compare(0, prefix.size(), prefix) == 0) names.push_back(n);
        }
    }
    for (const auto& n : names) c.ExecSQL("DROP DATABASE `" + n + "`");
}

// The mariadb client on the test server's socket; returns what it printed
// (tab-separated, no headers). The statements go through a file.
inline std::string MyClient(const std::string& sql, const std::string& database = "") {
    // The password goes through the environment the client inherits, never
    // on a command line.
    setenv("MYSQL_PWD", MyEnv("ZQ_MY_PASSWORD").c_str(), 1);
    return RunClientOnScript(sql, "mariadb", [&](const std::string& in) {
        // UTF-8 whatever the locale: the client would take latin1 from a C locale.
        return "mariadb --no-defaults --default-character-set=utf8mb4 -N -B -h " + MyEnv("ZQ_MY_HOST") +
               " -P " + MyEnv("ZQ_MY_PORT") + " -u " + MyEnv("ZQ_MY_USER") +
               (database.empty() ? std::string() : " -D " + database) + " < " + in;
    });
}
