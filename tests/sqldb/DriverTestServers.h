#pragma once
// The drivers' connection texts for the project's private test servers:
// server, user and scrambled password, separated by byte 1.
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "sqldb/ZQ8DefsFuncions.h"
#include "tests/platform/sql/FbTestServer.h"
#include "tests/platform/sql/MyTestServer.h"

inline std::string FbDriverConnectionText() {
    return FbEnv("ZQ_FB_HOST") + "/" + FbEnv("ZQ_FB_PORT") + "\x01" + FbEnv("ZQ_FB_USER") + "\x01" +
           ZQ8Funcions::ScrambleText(FbEnv("ZQ_FB_PASSWORD"));
}

// The database-name prefix keeps one suite's databases apart from the others'.
inline std::string MyDriverConnectionText(const std::string& Prefix) {
    return Prefix + "#" + MyEnv("ZQ_MY_HOST") + ":" + MyEnv("ZQ_MY_PORT") + "\x01" + MyEnv("ZQ_MY_USER") + "\x01" +
           ZQ8Funcions::ScrambleText(MyEnv("ZQ_MY_PASSWORD"));
}

namespace drivertest {

// The server side of a test, by the drivers' engine code: 0 Firebird, 1 MariaDB.
struct Engine {
    int Code;
    const char* Name;
};
inline std::string EngineName(const ::testing::TestParamInfo<Engine>& i) { return i.param.Name; }
// Test lists show the engine's name instead of the struct's bytes.
inline void PrintTo(const Engine& e, std::ostream* os) { *os << e.Name; }

inline bool EngineReady(int code) {
    if (code == 0) return FbTestServerReady();
    return MyTestServerReady();
}

}  // namespace drivertest
