#pragma once
// Where the test Firebird server listens. CI exports ZQ_FB_*; a developer
// running one test gets the project's private servers started here.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "platform/sql/SqlConnection.h"
#include "platform/sql/SqlScript.h"
#include "tests/platform/sql/TestServers.h"

inline bool FbTestServerReady() {
    const bool ready = EnsureTestServers("ZQ_FB_DIR") && std::getenv("ZQ_FB_HOST");
    if (ready) testservers::HoldSharedDatabases();
    return ready;
}

#define REQUIRE_FB_SERVER()                                                                \
    do {                                                                                 \
        if (!FbTestServerReady())                                                        \
            SKIP_OR_FAIL_MISSING("no Firebird test server: run scripts/servers.sh start and " \
                                 "export its lines");                                    \
    } while (0)

inline std::string FbEnv(const char* name) { return TestEnv(name); }

// Parameters for a database file given as a native path under ZQ_FB_DIR.
inline void FbTestParams(TSqlConnection& c, const std::string& database) {
    c.Params.Clear();
    c.Params.Add("DriverID=FB");
    c.Params.Add("Server=" + FbEnv("ZQ_FB_HOST") + "/" + FbEnv("ZQ_FB_PORT"));
    c.Params.Add("Database=" + database);
    c.Params.Add("User_Name=" + FbEnv("ZQ_FB_USER"));
    c.Params.Add("Password=" + FbEnv("ZQ_FB_PASSWORD"));
    c.Params.Add("CharacterSet=ISO8859_1");
}

// Creates the database file path (a native path under ZQ_FB_DIR, an old one
// replaced) and leaves c attached to it; false when that failed.
inline bool FbCreateTestDatabase(TSqlConnection& c, const std::string& path) {
    std::filesystem::remove(path);
    FbTestParams(c, path);
    TSqlScript s(c);
    s.SetRoot("CREATE DATABASE '" + path + "' USER '" + FbEnv("ZQ_FB_USER") + "' PASSWORD '" +
              FbEnv("ZQ_FB_PASSWORD") + "' PAGE_SIZE 4096;");
    return s.ExecuteAll() && c.Connected();
}

// isql-fb on a database of the test server; returns what it printed.
inline std::string FbIsql(const std::string& database, const std::string& sql) {
    // The login goes through the environment the client inherits: a command
    // line is readable by every user of the machine.
    setenv("ISC_USER", FbEnv("ZQ_FB_USER").c_str(), 1);
    setenv("ISC_PASSWORD", FbEnv("ZQ_FB_PASSWORD").c_str(), 1);
    return RunClientOnScript(sql, "isql", [&](const std::string& in) {
        return "isql-fb -q -ch ISO8859_1 '" + FbEnv("ZQ_FB_HOST") + "/" + FbEnv("ZQ_FB_PORT") + ":" + database +
               "' -i " + in;
    });
}
