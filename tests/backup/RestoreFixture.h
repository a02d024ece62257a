// Restores of sets that the backup run wrote over a payroll data folder
// (company 01 of D:\DATOS\ with its settings and employees tables, written
// by Perl's XBase, and an index): the company as backed up, changed, and the
// set restored again.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "backup/ZQ7CSDPCopia.h"
#include "backup/ZQ7CSDPRecupera.h"
#include "core/ZQ7VGLOB.h"
#include "tests/backup/BackupFixture.h"

class RestoreTest : public BackupFixture {
protected:
  void SetUp() override {
    BackupFixture::SetUp();
    UsePayrollProgram();
    original_ = {{"VLINI01.DBF", Data("VLINI01.DBF")}, {"VLEMP01.DBF", Data("VLEMP01.DBF")}};
    // The indexes go into the set, so the restore has nothing to rebuild.
    std::ofstream(root_ + "/D/DATOS/VLEMP01.CDX") << "index of VLEMP01";
    original_.push_back({"VLEMP01.CDX", Data("VLEMP01.CDX")});
  }
  std::string Data(const std::string& Name) const { return ReadNative(root_ + "/D/DATOS/" + Name); }
  void WriteData(const std::string& Name, const std::string& Bytes) {
    std::ofstream(root_ + "/D/DATOS/" + Name, std::ios::binary) << Bytes;
  }
  // Backs company 01 up onto drive E: and returns the set's name.
  std::string BackUp(const std::string& Password = "") {
    TZQ7ExecucioCopia r;
    r.Opcions.Ordre = true;
    EXPECT_TRUE(BackUpOntoE(r, &Password));
    return SetIn(root_ + "/E");
  }
  // The company's files changed after the backup.
  void ChangeCompany() {
    WriteTable("VLEMP01", "E_NUMERO:N:4:0,E_NOMBRE:C:30:0", {"9|Canviat"});
    WriteData("VLEMP01.CDX", "another index");
  }
  void Restore(const std::string& Set) {
    D.Operacio = OperacioRecuperaCopia;
    D.CarpetaOrigen = "E:\\";
    D.NomGrup = Set;
    R.TipusGrup = TipusGrupEmpresa;
    Recupera(D, R);
  }
  bool CompanyAsBackedUp() const {
    for (const auto& [name, bytes] : original_)
      if (Data(name) != bytes) return false;
    return true;
  }
  // What a restore may leave only while it runs: files under restoring or
  // aside names, its journal and staging folder.
  std::vector<std::string> RestoringLeft() const {
    std::vector<std::string> out;
    for (const auto& n : DiskFiles(root_ + "/D/DATOS"))
      if (n.find(".RC") != std::string::npos || n.find(".ZQANT") != std::string::npos || n.back() == '~' ||
          n.find("ZQ7RECUP") != std::string::npos)
        out.push_back(n);
    if (std::ifstream(root_ + "/D/DATOS/ZQ7RECUP.TMP").good() || DirectoryExists("D:\\DATOS\\ZQ7RECUP.TMP"))
      out.push_back("ZQ7RECUP.TMP");
    return out;
  }

  TZQ7Recuperacio R;
  std::vector<std::pair<std::string, std::string>> original_;
};

