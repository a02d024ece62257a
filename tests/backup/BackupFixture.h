// A backup of the folder C:\KORVO\ORIGEN\ to drive E:, a removable drive
// whose disks a test changes in the disk prompt: the disk taken out keeps its
// files in a folder of its own, and a fresh empty disk goes in. The room on
// a disk is a number the test sets, so volumes are cut where it says.
// Company settings tables that stand for a user's files are written by
// Perl's XBase from the fields as the system is known to hold them.
#pragma once

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backup/ZQ7CSDPCopia.h"
#include "backup/ZQ7CSDPRecupera.h"
#include "backup/ZQ7CSDPSet.h"
#include "backup/ZQ7CSDPXifra.h"
#include "core/ZQ7DLG.h"
#include "tests/PerlXBaseTable.h"
#include "tests/RunCommand.h"
#include "tests/platform/sql/TestServers.h"
#include "tests/xbase/XbaseToolsFixture.h"

// A missing writer or reader fails the test where the tools are required.
#define REQUIRE_TOOL(check, name)                                                     \
  do {                                                                                \
    if (std::system(check " >/dev/null 2>&1") != 0) SKIP_OR_FAIL_MISSING(name " missing"); \
  } while (0)

// What the restore would do first: join, open (a sealed set, with Password
// and the file list of its Header) or descramble (the earlier form) and
// inflate a set's data.
struct ReadBackSet {
  bool Inflated = false;
  bool Opened = false;      // a sealed set opened with the password given
  std::string Password;     // the earlier form's stored password
  std::string Content;
};
inline ReadBackSet ReadSetData(std::string Data, bool Protected, const std::string& Password = "",
                               const std::string& Header = "") {
  ReadBackSet out;
  if (Protected && Data.compare(0, 8, std::string("ZQ7XIFR\x01", 8)) == 0) {
    TZQ7DUPDades d;
    TZQ7Recuperacio r;
    if (!Header.empty() && !ParseRestoreHeader(d, r, Header)) return out;
    TZQ7Obridor o;
    const size_t pre = SealedPreambleSize();
    if (Data.size() < pre || !o.TakePreamble(Data.data(), pre) || !o.TryPassword(Password) ||
        !o.Start(BoundFileList(d.FitxersGrup, r.Mides)))
      return out;
    std::string plain;
    if (!o.Feed(Data.data() + pre, Data.size() - pre, plain) || !o.Finish(plain)) return out;
    out.Opened = true;
    Data = plain;
  } else if (Protected) {
    if (Data.size() < 6) return out;
    TZQ7DUPDades r;
    r.Protegida = true;
    std::memcpy(r.BytesClau, Data.data(), 5);
    r.PosClau = 0;
    Data.erase(0, 5);
    ScrambleBackupBytes(r, Data.data(), static_cast<int64_t>(Data.size()));
    const size_t n = static_cast<unsigned char>(Data[0]);
    out.Password = Data.substr(1, n);
    Data.erase(0, 1 + n);
  }
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return out;
  z.next_in = reinterpret_cast<Bytef*>(Data.data());
  z.avail_in = static_cast<uInt>(Data.size());
  char buf[65536];
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    rc = inflate(&z, Z_NO_FLUSH);
    out.Content.append(buf, sizeof buf - z.avail_out);
  }
  // The whole input and nothing after the stream's end.
  out.Inflated = rc == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  return out;
}

// The process's umask for one scope, given back however the scope ends.
class ScopedUmask {
public:
  explicit ScopedUmask(mode_t Mask) : old_(::umask(Mask)) {}
  ~ScopedUmask() { ::umask(old_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
  mode_t old_;
};

// The rights a file gives users outside its group; -1 when it is not there.
inline int OtherUsersRights(const std::string& Path) {
  struct stat st {};
  return ::stat(Path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & S_IRWXO) : -1;
}

class BackupFixture : public XbaseToolsFixture {
protected:
  void SetUp() override {
    XbaseToolsFixture::SetUp();
    // A protected set's key at the least cost: the tests measure no Argon2.
    keyCost_ = BackupKeyCost;
    BackupKeyCost = {1, 8192};
    UseDataDrive();
    OpenDataConnections();
    ForceDirectories(root_ + "/C/KORVO/ORIGEN");
    ForceDirectories(root_ + "/E");
    SetDriveFolder('E', root_ + "/E");
    std::ofstream(root_ + "/E/.zq-drive-type") << "removable\n";
    D.CarpetaOrigen = "C:\\KORVO\\ORIGEN\\";
    D.CarpetaDesti = "E:\\";
    D.NomGrup = "VL1A3001";
    D.Finestra.DiskFree = [this](int Drive) -> int64_t {
      if (Drive != 5) return DiskFreeBytes(Drive);
      return room_ < 0 ? -1 : room_ - UsedOnDisk();
    };
    D.Finestra.ShowMessage = [this](uint16_t Number, uint8_t, uint16_t, uint16_t, int Argument) {
      messages_.push_back({Number, Argument});
      if (Number == 552 && swaps_ > 0) {
        --swaps_;
        ChangeDisk();
        return int(mrOk);
      }
      return Number == 556 || Number == 594 ? int(mrOk) : int(mrCancel);
    };
  }
  void TearDown() override {
    BackupKeyCost = keyCost_;
    ZQ7GLOB->ProgramCode.clear();
    ZQ7GLOB->TablePrefix.clear();
    FreeDataConnections();
    SetDriveFolder('E', "");
    ZQ7GLOB->ProgramName.clear();
    XbaseToolsFixture::TearDown();
  }

  // The payroll program over company 01 of D:\DATOS\, with its settings
  // table and one employees table.
  void UsePayrollProgram() {
    auto& g = *ZQ7GLOB;
    g.ProgramCode = "VL";
    g.TablePrefix = "VL";
    g.ProgramName = "VELMORA";
    g.CompanyNumber = "01";
    WriteTable("VLINI01", "I_EMPRESA:C:40:0,I_EJERCIC:C:4:0", {"Fruites Roca SL|2026"});
    WriteTable("VLEMP01", "E_NUMERO:N:4:0,E_NOMBRE:C:30:0", {"1|Roca", "2|Vidal"});
  }

  std::string Native(const std::string& Folder, const std::string& Name) const { return root_ + Folder + Name; }
  void WriteOrigin(const std::string& Name, const std::string& Bytes) {
    std::ofstream(root_ + "/C/KORVO/ORIGEN/" + Name, std::ios::binary) << Bytes;
  }
  static std::string ReadNative(const std::string& Path) {
    std::ifstream f(Path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  static bool NativeExists(const std::string& Path) { return std::ifstream(Path).good(); }
  // Bytes written on the disk in the drive.
  int64_t UsedOnDisk() const {
    int64_t used = 0;
    for (const auto& n : DiskFiles(root_ + "/E")) used += static_cast<int64_t>(ReadNative(root_ + "/E/" + n).size());
    return used;
  }
  static std::vector<std::string> DiskFiles(const std::string& Folder) {
    std::vector<std::string> out;
    TSearchRec r;
    for (int rc = FindFirst(Folder + "/*", 0, r); rc == 0; rc = FindNext(r)) out.push_back(r.Name);
    FindClose(r);
    std::sort(out.begin(), out.end());
    return out;
  }
  // The set whose header (NAME.DIR) lies in Folder, the first by name; ""
  // when there is none.
  static std::string SetIn(const std::string& Folder) {
    for (const auto& n : DiskFiles(Folder))
      if (n.size() > 4 && n.substr(n.size() - 4) == ".DIR") return n.substr(0, n.size() - 4);
    return "";
  }
  // The backup run as the window starts it, with the window's choices in
  // Run, onto drive E:; Password, when given, protects the set.
  bool BackUpOntoE(TZQ7ExecucioCopia& Run, const std::string* Password = nullptr) {
    TZQ7DUPDades b;
    b.Finestra = D.Finestra;
    if (Password) b.Finestra.Contrasenya = *Password;
    Run.Desti = {TTipusDesti::Disc, "E:\\"};
    return BotoIniciaCopia(b, Run);
  }
  bool BackUpOntoE() {
    TZQ7ExecucioCopia r;
    return BackUpOntoE(r);
  }
  // Takes the disk out (its files kept apart) and puts in an empty one.
  void ChangeDisk() {
    const std::string kept = root_ + "/disk" + std::to_string(disks_.size() + 1);
    ForceDirectories(kept);
    for (const auto& n : DiskFiles(root_ + "/E")) std::rename((root_ + "/E/" + n).c_str(), (kept + "/" + n).c_str());
    disks_.push_back(kept);
  }
  // Every disk's files, the one in the drive last.
  std::vector<std::vector<std::string>> AllDisks() const {
    std::vector<std::vector<std::string>> out;
    for (const auto& d : disks_) out.push_back(DiskFiles(d));
    out.push_back(DiskFiles(root_ + "/E"));
    return out;
  }
  // The volumes of set Name joined in volume order, from all disks.
  std::string JoinedVolumes(const std::string& Name) const {
    std::vector<std::pair<long, std::string>> parts;
    std::vector<std::string> folders = disks_;
    folders.push_back(root_ + "/E");
    for (const auto& f : folders)
      for (const auto& n : DiskFiles(f)) {
        if (n.rfind(Name + ".", 0) != 0) continue;
        const std::string ext = n.substr(Name.size() + 1);
        if (ext == "DIR" || ext == "FIN") continue;
        parts.push_back({std::strtol(ext.c_str(), nullptr, 16), f + "/" + n});
      }
    std::sort(parts.begin(), parts.end());
    std::string out;
    for (const auto& p : parts) out += ReadNative(p.second);
    return out;
  }

  // Writes Name (".DBF" added) in the data folder D:\DATOS\ with Perl's XBase.
  void WriteTable(const std::string& Name, const std::string& Fields, const std::vector<std::string>& Rows) {
    int st = -1;
    const std::string out = WritePerlXBaseTable(root_, root_ + "/D/DATOS/" + Name, Fields, Rows, &st);
    ASSERT_EQ(st, 0) << out;
  }

  struct Shown {
    uint16_t Number;
    int Argument;
  };
  TZQ7DUPDades D;
  TZQ7CostClau keyCost_{};
  int64_t room_ = 1 << 30;  // room on each disk; -1: the drive cannot be read
  int swaps_ = 0;           // disks the user has at hand
  std::vector<Shown> messages_;
  std::vector<std::string> disks_;
};
