// What the tests of zqwin's mail composer share: a fresh set of drives with
// the payroll company 01 written by mkvldata, python3-dbf to write the users'
// tables and read ours, the waits of a person at the screen and the
// photographs of the windows (with ZQ_SCREENSHOT_DIR set).
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/TestDirs.h"
#include "tests/WindowShot.h"
#include "tests/RunCommand.h"
#include "tests/SampleCompany.h"
#include "tests/platform/sql/TestServers.h"

namespace composer_test {

inline std::string BinDir() {
  const char* d = std::getenv("ZQ_BIN_DIR");
  return std::string(d && *d ? d : ZQ_BIN_DIR_DEFAULT);
}

inline void Pause(int Ms) { std::this_thread::sleep_for(std::chrono::milliseconds(Ms)); }

inline bool WaitText(const std::function<std::string()>& Read, const std::string& Text, int TimeoutMs = 30000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  while (Read().find(Text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > end) return false;
    Pause(100);
  }
  return true;
}

class ComposerFixture : public ::testing::Test {
protected:
  void SetUp() override {
    if (std::system("/usr/bin/python3 -c 'import dbf' >/dev/null 2>&1") != 0)
      FAIL() << "python3-dbf is missing: it writes the users' tables and reads ours";
    char tmpl[] = "/tmp/zqwin-composerXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    std::filesystem::create_directories(root_ + "/C/KORVO/DATOS");
    std::filesystem::create_directories(root_ + "/G/KORVO");
    ASSERT_TRUE(MakeSampleCompany(root_ + "/G/KORVO", "01"));
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  std::string Python(const std::string& Script) {
    std::ofstream(root_ + "/p.py") << Script;
    int st = -1;
    const std::string out = RunCmd("/usr/bin/python3 " + root_ + "/p.py 2>&1", &st);
    EXPECT_EQ(st, 0) << out;
    return out;
  }
  std::vector<std::string> Env() { return {"ZQ_DRIVES=" + root_}; }
  // With the project's CUPS server, for faxes and letters.
  std::vector<std::string> PrintingEnv() { return {"ZQ_DRIVES=" + root_, "CUPS_SERVER=" + TestEnv("CUPS_SERVER")}; }
  std::string root_;
};

}  // namespace composer_test
