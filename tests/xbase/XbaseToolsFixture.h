// Drives C, G and S (the data server's disk) in a fresh temporary folder,
// the system's temporary folder inside it, and a data server whose file
// services act on drive S: a server path "C:\X" is "S:\X" here.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/ZQ7VGLOB.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinPath.h"
#include "platform/win/WinFiles.h"
#include "xbase/DataConnections.h"
#include "xbase/FileServices.h"

class XbaseToolsFixture : public ::testing::Test {
protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zqxbtXXXXXX";
    root_ = mkdtemp(tmpl);
    for (char d : {'C', 'G', 'S'}) {
      std::string f = root_ + "/" + d;
      ForceDirectories(f + "/KORVO");
      SetDriveFolder(d, f);
    }
    ForceDirectories(root_ + "/tmp");
    const char* old = std::getenv("TMPDIR");
    oldTmp_ = old ? old : "";
    hadTmp_ = old != nullptr;
    setenv("TMPDIR", (root_ + "/tmp").c_str(), 1);
    InitZQ7GLOB();
  }
  void TearDown() override {
    ClientServerMode = false;
    ZQ1ServerFileServices = TZQ1ServerFileServices();
    if (hadTmp_) setenv("TMPDIR", oldTmp_.c_str(), 1);
    else unsetenv("TMPDIR");
    for (char d : {'C', 'D', 'G', 'S'}) SetDriveFolder(d, "");
    std::string cmd = "rm -rf '" + root_ + "'";
    (void)std::system(cmd.c_str());
  }

  // Server paths "C:\..." live on drive S.
  static std::string OnS(const std::string& serverPath) { return "S" + serverPath.substr(1); }
  void UseFakeServer() {
    ClientServerMode = true;
    auto& s = ZQ1ServerFileServices;
    s.FileExists = [](const std::string& n) { return FileExists(OnS(n)); };
    s.CopyCS = [](const std::string& a, const std::string& b) { return CopyFile(a, OnS(b), false); };
    s.CopySC = [](const std::string& a, const std::string& b) { return CopyFile(OnS(a), b, false); };
    s.CopySS = [](const std::string& a, const std::string& b) { return CopyFile(OnS(a), OnS(b), false); };
    s.DeleteFile = [](const std::string& n) { return DeleteFile(OnS(n)); };
  }

  // Drive D holding company 01's data folder D:\DATOS\.
  void UseDataDrive() {
    ForceDirectories(root_ + "/D/DATOS");
    SetDriveFolder('D', root_ + "/D");
    auto& g = *ZQ7GLOB;
    g.DataRoot = "D:\\";
    g.DataFolder = "D:\\DATOS\\";
    g.CompanyNumber = "01";
  }
  // What the data folder holds, sorted.
  std::vector<std::string> DataFolderEntries() const {
    std::vector<std::string> out;
    TSearchRec r;
    for (int rc = FindFirst(root_ + "/D/DATOS/*", faAnyFile, r); rc == 0; rc = FindNext(r))
      if (r.Name != "." && r.Name != "..") out.push_back(r.Name);
    FindClose(r);
    std::sort(out.begin(), out.end());
    return out;
  }

  static void WriteFile(const std::string& winPath, const std::string& bytes) {
    std::ofstream(MapPath(winPath), std::ios::binary) << bytes;
  }
  static std::string ReadFile(const std::string& winPath) {
    std::ifstream f(MapPath(winPath), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  // Files in the system's temporary folder (our private folder in root_/tmp).
  int TempFileCount() const {
    TSearchRec r;
    int n = 0;
    for (int rc = FindFirst(GetTempPath() + "*.*", faAnyFile, r); rc == 0; rc = FindNext(r)) ++n;
    FindClose(r);
    return n;
  }

  std::string root_;
  std::string oldTmp_;
  bool hadTmp_ = false;
};
