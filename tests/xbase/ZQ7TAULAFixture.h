// A company folder on drive D made by python3-dbf ("VLNOM01.DBF", company
// file 1 of company 01) with TAG1 on the code and TAG2 on the name built by
// our engine, the data connections open, and a clock that moves 0.864
// seconds at every reading, so the table's waits run at once.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "XbaseToolsFixture.h"
#include "core/ZQ7VGLOB.h"
#include "xbase/DataConnections.h"
#include "xbase/ZQ7TAULA.h"
#include "tests/CompanyGlobals.h"

inline std::string FrameTableDataDir() {
  const char* d = std::getenv("ZQ_TEST_DATA");
  return d ? d : "tests/data";
}

class ZQ7TAULAFixture : public XbaseToolsFixture {
protected:
  void SetUp() override {
    XbaseToolsFixture::SetUp();
    ForceDirectories(root_ + "/D/DATOS");
    SetDriveFolder('D', root_ + "/D");
    CopyFile(FrameTableDataDir() + "/frametable/VLNOM01.DBF", root_ + "/D/DATOS/VLNOM01.DBF", false);
    SetCompanyOnDriveD();
    auto& g = *ZQ7GLOB;
    g.Fitxers[1].Name = "VLNOM";
    g.Fitxers[21].Name = "";
    g.Fitxers[22].Name = "VLTAB";
    g.Fitxers[23].Name = "";
    g.Fitxers[24].Name = "VLSHARE";
    OpenDataConnections();
    // One engine lock attempt: the waits under test are the table's own.
    KvDBCS1->SetLockAttempts(1);
    KvDBCS2->SetLockAttempts(1);
    ZQ7TaulaServices.Now = [this] { return clock_ += 0.00001; };
    ZQ7TaulaServices.ProcessMessages = [this] { ++pumps_; };
    BuildIndex();
  }
  void TearDown() override {
    tables_.clear();
    FreeDataConnections();
    ConnectionMode = 0;
    ZQ7TaulaServices = TZQ7TaulaServices();
    BuildKeyText = DefaultBuildKeyText;
    SetDriveFolder('D', "");
    XbaseToolsFixture::TearDown();
  }

  TZQ7Taula* NewTable() {
    tables_.push_back(std::make_unique<TZQ7Taula>(nullptr));
    return tables_.back().get();
  }
  TZQ7Taula* Located(bool exclusive = false) {
    TZQ7Taula* t = NewTable();
    t->SetSubdir("D:\\DATOS");
    t->SetTableName("VLNOM01.DBF");
    t->SetExclusive(exclusive);
    return t;
  }
  // TAG1 on the code, TAG2 on the name, built by the engine.
  void BuildIndex() {
    TZQ7Taula* t = Located(true);
    t->OpenWithRetry();
    t->TagDefinitions = {{"TAG1", "CODIGO", "", false, false}, {"TAG2", "NOMBRE", "", false, false}};
    CreateIndexFile(t, "VLNOM01.CDX");
    t->Close();
    tables_.clear();
  }
  static std::vector<std::string> Codes(TZQ7Taula* t) {
    std::vector<std::string> out;
    for (t->First(); !t->Eof(); t->Next()) out.push_back(t->FieldByName("CODIGO")->AsString());
    return out;
  }
  void DamageHeader() {
    std::string p = root_ + "/D/DATOS/VLNOM01.DBF";
    FILE* f = fopen(p.c_str(), "r+b");
    fseek(f, 4, SEEK_SET);
    unsigned char c[4] = {9, 0, 0, 0};
    fwrite(c, 1, 4, f);
    fclose(f);
  }
  std::string LogText() { return ReadFile("D:\\VLTEAN.TXT"); }

  double clock_ = 1000.0;
  int pumps_ = 0;
  std::vector<std::unique_ptr<TZQ7Taula>> tables_;
};

