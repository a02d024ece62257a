#pragma once
// The drivers' connection texts for the project's private test servers:
// server, user and scrambled password, separated by byte 1.
#include <string>

#include "sqldb/ZQ8DefsFuncions.h"
#include "tests/platform/sql/FbTestServer.h"
#include "tests/platform/sql/MyTestServer.h"

inline std::string FbDriverConnectionText() {
    return FbEnv("ZQ_FB_HOST") + "\x01" + FbEnv("ZQ_FB_USER") + "\x01" +
           ZQ8Funcions::ScrambleText(FbEnv("ZQ_FB_PASSWORD"));
}

// The database-name prefix keeps one suite's databases apart from the others'.
inline std::string MyDriverConnectionText(const std::string& Prefix) {
    return Prefix + "#" + MyEnv("ZQ_MY_HOST") + ":" + MyEnv("ZQ_MY_PORT") + "\x01" + MyEnv("ZQ_MY_USER") + "\x01" +
           ZQ8Funcions::ScrambleText(MyEnv("ZQ_MY_PASSWORD"));
}
