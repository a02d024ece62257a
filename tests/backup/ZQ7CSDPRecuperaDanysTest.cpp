// Damaged, incomplete and interrupted restores: a set with one byte changed,
// sizes that do not match its data, a missing volume, a garbled header or ten
// thousand names is refused with a message naming the set and the file, the
// company left byte for byte as it was; a restore killed at any step of its
// work leaves the company whole old or whole new at its next opening, which
// python3-dbf reads; a protected set holds neither its password nor its
// data, a wrong password writes nothing, a set of the earlier form still
// restores and a changed sealed volume is refused.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>

#include "backup/ZQ7CSDPXifra.h"
#include "tests/KillAtWrite.h"
#include "platform/rtl/WinPath.h"
#include "tests/backup/RestoreFixture.h"
#include "xbase/FileServices.h"
#include "core/ZQ7GlobalServices.h"
#include "xbase/ZQ7EMPLDIR.h"
#include "xbase/ZQ7TRCDX.h"
#include "xbase/ZQ7TAULA.h"

namespace fs = std::filesystem;

namespace {

// Every file under a folder with its bytes; folders as entries of their own.
std::map<std::string, std::string> Tree(const std::string& Folder) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(Folder, ec)) {
    const std::string rel = e.path().string().substr(Folder.size());
    if (e.is_directory()) {
      out[rel + "/"] = "";
    } else {
      std::ifstream f(e.path(), std::ios::binary);
      out[rel] = std::string(std::istreambuf_iterator<char>(f), {});
    }
  }
  return out;
}

class DamagedSetTest : public RestoreTest {
protected:
  void SetUp() override {
    RestoreTest::SetUp();
    D.Finestra.ShowText = [this](const std::string& T, uint8_t, uint16_t, uint16_t) {
      texts_.push_back(T);
      return int(dbOK);
    };
  }
  // The set's files moved from drive E: into C:\KORVO\COPIA\, a folder on a
  // fixed disk, as a person copies a set from its disks.
  void MoveSetToFolder(const std::string& Set) {
    ForceDirectories(root_ + "/C/KORVO/COPIA");
    std::vector<std::string> folders = disks_;
    folders.push_back(root_ + "/E");
    for (const auto& f : folders)
      for (const auto& n : DiskFiles(f))
        if (n.rfind(Set + ".", 0) == 0) fs::rename(f + "/" + n, root_ + "/C/KORVO/COPIA/" + n);
  }
  std::string Copy(const std::string& Name) const { return root_ + "/C/KORVO/COPIA/" + Name; }
  void RestoreFromFolder(const std::string& Set) {
    D.Operacio = OperacioRecuperaCopia;
    D.CarpetaOrigen = "C:\\KORVO\\COPIA\\";
    D.NomGrup = Set;
    R = TZQ7Recuperacio();
    R.TipusGrup = TipusGrupEmpresa;
    texts_.clear();
    messages_.clear();
    Recupera(D, R);
  }
  std::string Company() const { return root_ + "/D/DATOS"; }
  // The files in the temporary folder, at any depth.
  std::vector<std::string> TempFiles() const {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(root_ + "/tmp", ec))
      if (e.is_regular_file()) out.push_back(e.path().string());
    return out;
  }
  std::vector<std::string> texts_;
};

std::string Flip(std::string Bytes, size_t At) {
  Bytes[At % Bytes.size()] ^= 0x20;
  return Bytes;
}

void Put(const std::string& Path, const std::string& Bytes) {
  std::ofstream(Path, std::ios::binary | std::ios::trunc) << Bytes;
}

std::string ReadAll(const std::string& Path) {
  std::ifstream f(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// The first size of the list made 0: every file after it shifts.
std::string FirstSizeZero(const std::string& Header) {
  const size_t list = Header.find("Ficheros\r\n") + 10;
  const size_t end = Header.find("\r\n", list);
  std::string line = Header.substr(list, end - list);
  const size_t digits = line.find_last_of(' ') + 1;
  line = line.substr(0, digits) + std::string(line.size() - digits - 1, ' ') + "0";
  return Header.substr(0, list) + line + Header.substr(end);
}

// Each damage, done to a set lying in C:\KORVO\COPIA\, and why it is refused.
struct Damage {
  const char* What;
  bool Stored;  // the set written uncompressed
  std::function<void(const std::string& Set, const std::function<std::string(const std::string&)>& Path)> Do;
  TMotiuRebuig Why;   // Cap: any refusal
  const char* Names;  // what the message names besides the set ("" nothing more)
};

// The set's file of extension Ext (".DIR", ".001") rewritten by Change.
std::function<void(const std::string&, const std::function<std::string(const std::string&)>&)> Rewritten(
    const std::string& Ext, const std::function<std::string(std::string)>& Change) {
  return [Ext, Change](const std::string& S, const std::function<std::string(const std::string&)>& P) {
    Put(P(S + Ext), Change(ReadAll(P(S + Ext))));
  };
}

// Bytes added at the end of the set's file of extension Ext.
std::function<void(const std::string&, const std::function<std::string(const std::string&)>&)> Appended(
    const std::string& Ext, const std::string& Bytes) {
  return Rewritten(Ext, [Bytes](std::string Old) { return Old + Bytes; });
}

// A byte changed in the middle.
std::string FlipMiddle(std::string Bytes) {
  const size_t at = Bytes.size() / 2;
  return Flip(std::move(Bytes), at);
}

class EachDamage : public DamagedSetTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(EachDamage, IsRefusedNamingTheSetAndTheCompanyStaysAsItWas) {
  const Damage& c = GetParam();
  TZQ7ExecucioCopia r;
  r.Opcions.Ordre = true;
  r.Opcions.Compressio = !c.Stored;
  ASSERT_TRUE(BackUpOntoE(r));
  const std::string set = SetIn(root_ + "/E");
  ASSERT_FALSE(set.empty());
  MoveSetToFolder(set);
  c.Do(set, [this](const std::string& N) { return Copy(N); });
  ChangeCompany();
  const auto before = Tree(Company());
  RestoreFromFolder(set);
  EXPECT_TRUE(D.Cancelat) << c.What;
  if (c.Why != TMotiuRebuig::Cap) {
    EXPECT_EQ(static_cast<int>(R.Motiu), static_cast<int>(c.Why)) << c.What;
  }
  ASSERT_FALSE(texts_.empty() && messages_.empty()) << c.What;
  if (!texts_.empty()) {
    EXPECT_NE(texts_.back().find(set), std::string::npos) << texts_.back();
    if (*c.Names) {
      EXPECT_NE(texts_.back().find(c.Names), std::string::npos) << texts_.back();
    }
  }
  EXPECT_TRUE(Tree(Company()) == before) << c.What;
  EXPECT_EQ(R.EmpresaAObrir, "  ");
  // Nothing of the set is left in the temporary folder either.
  EXPECT_TRUE(TempFiles().empty()) << c.What;
}

INSTANTIATE_TEST_SUITE_P(
    Restore, EachDamage,
    ::testing::Values(
        Damage{"a byte changed in the middle of a volume", false, Rewritten(".001", FlipMiddle), TMotiuRebuig::Cap, ""},
        Damage{"a byte changed in an uncompressed volume", true, Rewritten(".001", FlipMiddle),
               TMotiuRebuig::Malmesa, ""},
        Damage{"a first size of 0 in the header", false, Rewritten(".DIR", FirstSizeZero), TMotiuRebuig::Sobrant, ""},
        Damage{"a name beyond what the set holds", false, Appended(".DIR", "VLTRA01.DBF          5000\r\n"),
               TMotiuRebuig::Incompleta, "VLTRA01.DBF"},
        Damage{"bytes after the stream", false, Appended(".001", "more"), TMotiuRebuig::Sobrant, ""},
        Damage{"an empty header", false, [](const std::string& S, auto P) { Put(P(S + ".DIR"), ""); },
               TMotiuRebuig::Capcalera, ""},
        Damage{"a garbled header", false,
               [](const std::string& S, auto P) { Put(P(S + ".DIR"), std::string("\x89PNG\r\n\x1A\n\x07\xFF garbage", 18)); },
               TMotiuRebuig::Capcalera, ""},
        Damage{"the only volume missing", false, [](const std::string& S, auto P) { fs::remove(P(S + ".001")); },
               TMotiuRebuig::VolumFalta, ".001"},
        Damage{"sizes whose sum overflows", false,
               Rewritten(".DIR",
                         [](std::string h) {
                           for (int i = 0; i < 10; ++i) h += "X" + std::to_string(i) + ".DBF 999999999999999999\r\n";
                           return h;
                         }),
               TMotiuRebuig::Capcalera, ""},
        Damage{"a name listed twice", false, Appended(".DIR", "VLINI01.DBF 10\r\n"), TMotiuRebuig::Capcalera, ""},
        Damage{"the restore's own journal as a name", false, Appended(".DIR", "ZQ7RECUP.SW~ 0\r\n"),
               TMotiuRebuig::Capcalera, ""},
        Damage{"a protection of no known form", false,
               Rewritten(".DIR", [](std::string h) { return h.insert(h.find("Serie"), "Seguridad  Otra\r\n"); }),
               TMotiuRebuig::Capcalera, ""}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST_F(DamagedSetTest, VolumesCopiedFromTheirDisksIntoOneFolderRestoreAndAMissingOneIsSaid) {
  room_ = 1500;
  swaps_ = 100;
  // Room for little: the set takes several disks.
  std::vector<std::string> rows;
  uint32_t seed = 12345;
  for (int i = 0; i < 60; ++i) {
    std::string row;
    for (int k = 0; k < 190; ++k) {
      seed = seed * 1103515245u + 12345u;
      row += static_cast<char>('A' + (seed >> 16) % 26);
    }
    rows.push_back(row);
  }
  WriteTable("VLTRA01", "T_TEXTO:C:200:0", rows);
  original_.push_back({"VLTRA01.DBF", Data("VLTRA01.DBF")});
  BackUp();
  ASSERT_GT(disks_.size(), 2u);
  // The header lies on the first disk.
  const std::string set = SetIn(disks_[0]);
  ASSERT_FALSE(set.empty());
  MoveSetToFolder(set);
  ChangeCompany();
  RestoreFromFolder(set);
  EXPECT_FALSE(D.Cancelat) << (texts_.empty() ? "" : texts_.back());
  EXPECT_TRUE(CompanyAsBackedUp());
  EXPECT_TRUE(RestoringLeft().empty());
  // The second volume lost: the set is incomplete, and says which volume.
  ChangeCompany();
  const auto before = Tree(Company());
  fs::remove(Copy(set + ".002"));
  RestoreFromFolder(set);
  EXPECT_TRUE(D.Cancelat);
  EXPECT_EQ(R.Motiu, TMotiuRebuig::VolumFalta);
  ASSERT_FALSE(texts_.empty());
  EXPECT_NE(texts_.back().find(set + ".002"), std::string::npos) << texts_.back();
  // Said, not asked for as a disk.
  for (const auto& m : messages_) EXPECT_NE(m.Number, 552);
  EXPECT_TRUE(Tree(Company()) == before);
}

TEST_F(DamagedSetTest, TenThousandNamesAreRefusedWithoutWritingAFile) {
  const std::string set = BackUp();
  MoveSetToFolder(set);
  std::string header = ReadAll(Copy(set + ".DIR"));
  for (int i = 0; i < 10000; ++i) header += "F" + std::to_string(100000 + i) + ".DBF 4096\r\n";
  Put(Copy(set + ".DIR"), header);
  ChangeCompany();
  const auto before = Tree(Company());
  int created = 0;
  D.Finestra.ShowFileCount = [&created](int32_t) { ++created; };
  RestoreFromFolder(set);
  EXPECT_TRUE(D.Cancelat);
  EXPECT_EQ(R.Motiu, TMotiuRebuig::Incompleta);
  // Refused from the sizes alone, before any file was inflated.
  EXPECT_LE(created, 1);
  EXPECT_TRUE(Tree(Company()) == before);
}

// python3-dbf reads every table of the restored company, record for record,
// as it read them when they were backed up; the same set restored into
// another company number gives the same records under that number.
TEST_F(DamagedSetTest, RestoredTablesCrosscheckWithPython3Dbf) {
  REQUIRE_TOOL("/usr/bin/python3 -c 'import dbf'", "python3-dbf");
  WriteTable("VLTRA01", "T_CODIGO:N:6:0,T_TEXTO:C:40:0,T_FECHA:D:8:0",
             {"1|Contrato \xE0 temps parcial|20260105", "2|Indefinido|20251231", "3||20260301"});
  const char* dumper = R"PY(
import sys, os, dbf
folder, company = sys.argv[1], sys.argv[2]
for n in sorted(os.listdir(folder)):
    if not n.upper().endswith(company + '.DBF'):
        continue
    t = dbf.Table(os.path.join(folder, n), codepage='cp1252')
    t.open()
    print(n.upper().replace(company + '.DBF', ''), len(t), t.field_names)
    for r in t:
        print([r[f] for f in t.field_names], dbf.is_deleted(r))
    t.close()
)PY";
  Put(root_ + "/dump.py", dumper);
  auto dump = [&](const std::string& Number) {
    int st = -1;
    const std::string out = RunCmd("/usr/bin/python3 " + root_ + "/dump.py " + Company() + " " + Number + " 2>&1", &st);
    EXPECT_EQ(st, 0) << out;
    return out;
  };
  const std::string before = dump("01");
  ASSERT_NE(before.find("Indefinido"), std::string::npos) << before;
  const std::string set = BackUp();
  ChangeCompany();
  WriteTable("VLTRA01", "T_CODIGO:N:6:0,T_TEXTO:C:40:0,T_FECHA:D:8:0", {"9|Otro|20260101"});
  ASSERT_NE(dump("01"), before);
  Restore(set);
  ASSERT_FALSE(D.Cancelat) << (texts_.empty() ? "" : texts_.back());
  EXPECT_EQ(dump("01"), before);
  // Into company 5: the same records, the files named with its number.
  R = TZQ7Recuperacio();
  R.NumeroEmpresa = "5";
  Restore(set);
  ASSERT_FALSE(D.Cancelat) << (texts_.empty() ? "" : texts_.back());
  EXPECT_EQ(dump("05"), before);
  EXPECT_EQ(R.EmpresaAObrir, "05");
  // What was done is said: the company, the set and how many files.
  EXPECT_NE(R.Resum.find("05"), std::string::npos) << R.Resum;
  EXPECT_NE(R.Resum.find(set), std::string::npos) << R.Resum;
  EXPECT_NE(R.Resum.find("4 ficheros"), std::string::npos) << R.Resum;
}

// A set without indexes: the tables no file definition names (the older
// payroll's calendar) keep indexes of the tags they had, rebuilt over the
// restored records, also in a company the set creates; without them every
// later start would ask for the company alone to rebuild them.
TEST_F(DamagedSetTest, TablesNoDefinitionNamesGetTheirIndexesBackFromASetWithout) {
  REQUIRE_TOOL("perl -MXBase -e 1", "Perl XBase");
  UndefinedCompanyTables = {"VLCAL"};
  // The program's table converter, for the settings table without its memo.
  GlobalServiceHooks.ConvertTableToCdx = [](const std::string& FileName) { ConvertTableToCdx(FileName); };
  auto calendar = [&](const std::vector<std::string>& Rows) {
    WriteTable("VLCAL01", "C_CODI:C:6:0,C_NOMBRE:C:20:0", Rows);
    {
      TZQ7Taula t(nullptr);
      t.SetSubdir("D:\\DATOS\\");
      t.SetTableName("VLCAL01.DBF");
      t.SetExclusive(true);
      t.OpenWithRetry();
      t.TagDefinitions = {{"TAG1", "C_CODI", "", false, false}};
      CreateIndexFile(&t, "VLCAL01.CDX");
      t.Close();
    }
  };
  // Perl's XBase reads the table in the order of the index's TAG1.
  Put(root_ + "/order.pl",
      "use XBase; my $t = XBase->new($ARGV[0]) or die XBase->errstr;\n"
      "my $c = $t->prepare_select_with_index([$ARGV[1], 'TAG1']) or die $t->errstr;\n"
      "while (my @r = $c->fetch) { print \"$r[0]\\n\"; }\n");
  auto inIndexOrder = [&](const std::string& Table) {
    int st = -1;
    const std::string base = root_ + "/D/DATOS/" + Table;
    // Only the keys go to the output: a failed read cannot give them in order.
    return RunCmd("perl " + root_ + "/order.pl " + base + ".DBF " + base + ".CDX 2>/dev/null", &st);
  };
  calendar({"B00002|Nadal", "A00001|Reis", "C00003|Sant Joan"});
  ASSERT_EQ(inIndexOrder("VLCAL01"), "A00001\nB00002\nC00003\n");
  ASSERT_TRUE(BackUpOntoE());
  const std::string set = SetIn(root_ + "/E");
  ASSERT_EQ(ReadNative(root_ + "/E/" + set + ".DIR").find("VLCAL01.CDX"), std::string::npos) << "a set without indexes";
  calendar({"Z00009|Canviat"});
  ASSERT_EQ(inIndexOrder("VLCAL01"), "Z00009\n");
  for (const std::string& target : {std::string(""), std::string("7")}) {
    SCOPED_TRACE("into company " + target);
    D.Operacio = OperacioRecuperaCopia;
    D.CarpetaOrigen = "E:\\";
    D.NomGrup = set;
    R = TZQ7Recuperacio();
    R.TipusGrup = TipusGrupEmpresa;
    R.NumeroEmpresa = target;
    Recupera(D, R);
    ASSERT_FALSE(D.Cancelat) << (texts_.empty() ? "" : texts_.back());
    const std::string table = target.empty() ? "VLCAL01" : "VLCAL07";
    ASSERT_TRUE(NativeExists(root_ + "/D/DATOS/" + table + ".CDX"));
    EXPECT_EQ(inIndexOrder(table), "A00001\nB00002\nC00003\n");
  }
  UndefinedCompanyTables.clear();
  GlobalServiceHooks.ConvertTableToCdx = nullptr;
}

// ---- killed restores ----------------------------------------------------------------------

class KilledRestoreTest : public DamagedSetTest {
protected:
  // Opens every table of the company as the program's next start does;
  // false when one will not open.
  bool OpenCompany() {
    for (const char* t : {"VLINI01.DBF", "VLEMP01.DBF"}) {
      TZQ7Taula table(nullptr);
      table.NoRetry = true;
      table.SetSubdir("D:\\DATOS\\");
      table.SetTableName(t);
      try {
        table.OpenWithRetry();
        table.Close();
      } catch (const std::exception&) {
        return false;
      }
    }
    return true;
  }
  // python3-dbf's count of the employees and their first name.
  std::string Employees() const {
    int st = -1;
    const std::string out = RunCmd("/usr/bin/python3 -c \"import dbf; t=dbf.Table('" + root_ +
                                       "/D/DATOS/VLEMP01.DBF'); t.open(); print(len(t), t[0].e_nombre.strip())\" 2>&1",
                                   &st);
    return st == 0 ? out : "unreadable: " + out;
  }
};

// Killed (SIGKILL, in a child process) at each write of its work: while the
// set is inflated into the staging folder and at every step of the swap.
TEST_F(KilledRestoreTest, AtEveryStepTheNextOpeningFindsTheCompanyWholeOldOrWholeNew) {
  REQUIRE_TOOL("/usr/bin/python3 -c 'import dbf'", "python3-dbf");
  const std::string set = BackUp();
  ASSERT_FALSE(set.empty());
  const auto backedUp = Tree(Company());
  const std::string restoredEmployees = Employees();
  ChangeCompany();
  const auto changed = Tree(Company());
  const std::string changedEmployees = Employees();
  ASSERT_NE(restoredEmployees, changedEmployees);
  bool finished = false;
  int olds = 0, news = 0;
  for (int step = 1; !finished && step < 60; ++step) {
    SCOPED_TRACE("killed at step " + std::to_string(step));
    const int status = RunKilledAtStep(step, [&](const std::function<void()>& die) {
      SwapStepHook = die;
      // Each block joined or inflated, each file staged.
      D.Finestra.ShowFileCount = [&](int32_t) { die(); };
      D.Finestra.ShowProgress = [&](bool) { die(); };
      Restore(set);
      return D.Cancelat ? 3 : 0;
    });
    ASSERT_NE(status, -1);
    finished = WIFEXITED(status);
    if (finished) {
      EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    // The next start opens the company: never unopenable, never mixed.
    ASSERT_TRUE(OpenCompany());
    auto now = Tree(Company());
    if (now == backedUp) {
      ++news;
      EXPECT_EQ(Employees(), restoredEmployees);
    } else {
      ++olds;
      ASSERT_TRUE(now == changed) << now.size() << " entries";
      EXPECT_EQ(Employees(), changedEmployees);
    }
    EXPECT_TRUE(RestoringLeft().empty());
    EXPECT_TRUE(TempFiles().empty());
    // The next try starts from the changed company again.
    for (const auto& [name, bytes] : changed)
      if (name.back() != '/') Put(Company() + name, bytes);
  }
  EXPECT_TRUE(finished);
  EXPECT_GT(olds, 3);
  EXPECT_GT(news, 0);
  // And a restore after a killed one brings the set back whole.
  Restore(set);
  EXPECT_FALSE(D.Cancelat);
  EXPECT_TRUE(CompanyAsBackedUp());
}

// A backup killed at any step leaves at most a set the restore refuses: a
// set restored is always the company whole as it was backed up.
TEST_F(KilledRestoreTest, ABackupKilledAtAnyStepIsNeverRestoredHalfWritten) {
  // Several volumes: the set is cut while it is written.
  room_ = 700;
  swaps_ = 100;
  const auto backedUp = Tree(Company());
  bool finished = false;
  int refused = 0, restored = 0;
  for (int step = 1; !finished && step < 80; ++step) {
    SCOPED_TRACE("backup killed at step " + std::to_string(step));
    for (const auto& e : fs::directory_iterator(root_))
      if (e.path().filename().string().rfind("disk", 0) == 0) fs::remove_all(e.path());
    disks_.clear();
    for (const auto& n : DiskFiles(root_ + "/E")) fs::remove(root_ + "/E/" + n);
    const int status = RunKilledAtStep(step, [&](const std::function<void()>& die) {
      TZQ7DUPDades b;
      b.Finestra = D.Finestra;
      b.Finestra.Contrasenya = "Clau";
      b.Finestra.ShowProgress = [&](bool) { die(); };
      b.Finestra.ShowFileCount = [&](int32_t) { die(); };
      TZQ7ExecucioCopia r;
      r.Opcions.Ordre = true;
      r.Desti = {TTipusDesti::Disc, "E:\\"};
      return BotoIniciaCopia(b, r) ? 0 : 3;
    });
    ASSERT_NE(status, -1);
    finished = WIFEXITED(status);
    if (finished) {
      EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    // The disks the run took (the child changed them), as a person copies
    // them into one folder.
    for (int i = 1; fs::exists(root_ + "/disk" + std::to_string(i)); ++i) disks_.push_back(root_ + "/disk" + std::to_string(i));
    std::vector<std::string> folders = disks_;
    folders.push_back(root_ + "/E");
    std::string set;
    for (const auto& f : folders)
      if (const std::string found = SetIn(f); !found.empty()) set = found;
    if (set.empty()) continue;
    MoveSetToFolder(set);
    ChangeCompany();
    const auto changed = Tree(Company());
    D.Finestra.AskPassword = [](std::string& P) {
      P = "clau";
      return true;
    };
    RestoreFromFolder(set);
    if (D.Cancelat) {
      ++refused;
      EXPECT_TRUE(Tree(Company()) == changed);
    } else {
      ++restored;
      // A backup killed while it cut its volumes leaves its work file (the
      // set's name + ".001") in the data folder: no file of the company.
      auto now = Tree(Company());
      for (auto it = now.begin(); it != now.end();)
        it = it->first.size() > 4 && it->first.substr(it->first.size() - 4) == ".001" ? now.erase(it) : std::next(it);
      for (const auto& [name, bytes] : now)
        EXPECT_TRUE(backedUp.count(name) && backedUp.at(name) == bytes) << name;
      for (const auto& [name, bytes] : backedUp) EXPECT_TRUE(now.count(name)) << name;
    }
    fs::remove_all(root_ + "/C/KORVO/COPIA");
    for (const auto& [name, bytes] : backedUp)
      if (name.back() != '/') Put(Company() + name, bytes);
  }
  EXPECT_TRUE(finished);
  EXPECT_GT(refused, 0);
  EXPECT_GT(restored, 0);
}

// ---- protected sets -----------------------------------------------------------------------

class ProtectedSetTest : public DamagedSetTest {
protected:
  std::string BackUpStored(const std::string& Password) {
    TZQ7ExecucioCopia r;
    r.Opcions.Ordre = true;
    r.Opcions.Compressio = false;
    EXPECT_TRUE(BackUpOntoE(r, &Password));
    for (const auto& n : DiskFiles(root_ + "/E"))
      if (n.size() > 4 && n.substr(n.size() - 4) == ".DIR") return n.substr(0, n.size() - 4);
    return "";
  }
  void Answer(std::vector<std::string> Answers) {
    answers_ = std::move(Answers);
    D.Finestra.AskPassword = [this](std::string& P) {
      if (answers_.empty()) return false;
      P = answers_.front();
      answers_.erase(answers_.begin());
      return true;
    };
  }
  std::vector<std::string> answers_;
};

TEST_F(ProtectedSetTest, TheSetHoldsNeitherItsPasswordNorTheDataItProtects) {
  // Uncompressed, an unprotected set shows its records as they are.
  const std::string plainSet = BackUpStored("");
  ASSERT_NE(ReadAll(root_ + "/E/" + plainSet + ".001").find("Vidal"), std::string::npos);
  for (const auto& n : DiskFiles(root_ + "/E")) fs::remove(root_ + "/E/" + n);
  const std::string set = BackUpStored("Secret0");
  // The header names the company and its files, as the set list shows them
  // before any password; the password is in neither file, the data only in
  // the volume, sealed.
  const std::string header = ReadAll(root_ + "/E/" + set + ".DIR"), volume = ReadAll(root_ + "/E/" + set + ".001");
  for (const char* s : {"Secret0", "SECRET0", "secret0"}) {
    EXPECT_EQ(header.find(s), std::string::npos) << s;
    EXPECT_EQ(volume.find(s), std::string::npos) << s;
  }
  for (const char* s : {"Vidal", "Roca", "Fruites", "E_NOMBRE", "I_EMPRESA"}) EXPECT_EQ(volume.find(s), std::string::npos) << s;
  // With its password, in any case, it comes back whole.
  ChangeCompany();
  Answer({"SECRET0"});
  Restore(set);
  EXPECT_FALSE(D.Cancelat) << (texts_.empty() ? "" : texts_.back());
  EXPECT_TRUE(CompanyAsBackedUp());
}

TEST_F(ProtectedSetTest, AWrongPasswordWritesNothing) {
  const std::string set = BackUp("Clau");
  ChangeCompany();
  const auto before = Tree(Company());
  Answer({"x", "y", "z"});
  Restore(set);
  EXPECT_TRUE(R.ClauIncorrecta);
  EXPECT_TRUE(Tree(Company()) == before);
  EXPECT_TRUE(TempFiles().empty());
  int wrong = 0;
  for (const auto& m : messages_) wrong += m.Number == 588;
  EXPECT_EQ(wrong, 3);
}

TEST_F(ProtectedSetTest, AChangedSealedVolumeOrHeaderIsRefused) {
  const std::string set = BackUp("Clau");
  MoveSetToFolder(set);
  const std::string volume = ReadAll(Copy(set + ".001")), header = ReadAll(Copy(set + ".DIR"));
  ChangeCompany();
  const auto before = Tree(Company());
  const std::vector<std::pair<std::string, std::function<void()>>> changes = {
      {"a byte of the data", [&] { Put(Copy(set + ".001"), Flip(volume, volume.size() - 20)); }},
      {"the last bytes cut", [&] { Put(Copy(set + ".001"), volume.substr(0, volume.size() - 10)); }},
      {"bytes added", [&] { Put(Copy(set + ".001"), volume + std::string(40, 'x')); }},
      {"a size of the header", [&] {
         std::string h = header;
         const size_t at = h.find_last_of("0123456789", h.size() - 3);
         h[at] = h[at] == '9' ? '8' : static_cast<char>(h[at] + 1);
         Put(Copy(set + ".DIR"), h);
       }},
  };
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    Put(Copy(set + ".001"), volume);
    Put(Copy(set + ".DIR"), header);
    change();
    Answer({"clau"});
    RestoreFromFolder(set);
    EXPECT_TRUE(D.Cancelat);
    EXPECT_NE(R.Motiu, TMotiuRebuig::Cap);
    EXPECT_TRUE(Tree(Company()) == before);
  }
}

// A set of the earlier form, written here by Python from its layout (five
// key bytes, then length, password and the zlib stream, each byte XORed with
// the key byte and the position's mask), still restores with its password.
TEST_F(ProtectedSetTest, ASetOfTheEarlierFormStillRestores) {
  const char* writer = R"PY(
import sys, zlib
data, out = sys.argv[1], sys.argv[2]
names = ['VLINI01.DBF', 'VLEMP01.DBF', 'VLEMP01.CDX']
blobs = [open(data + '/' + n, 'rb').read() for n in names]
key = bytes([0x3C, 0x00, 0xFF, 0x81, 0x42])
body = bytes([5]) + b'Vella' + zlib.compress(b''.join(blobs))
enc = bytearray(key)
for i, b in enumerate(body):
    p = i % 5
    enc.append(b ^ key[p] ^ ((0xA5 + 0x3B * p) & 0xFF))
head = ['Empresa    Fruites Roca SL', 'Ejercicio  2026', 'Fecha      17/12/26', 'Hora       05-10-00',
        'Modo       Comprimido MEDIO', 'Seguridad  Clave', 'Serie      2011', 'Ficheros']
head += ['%-20s%12d' % (n, len(b)) for n, b in zip(names, blobs)]
open(out + '/VL1A301.DIR', 'wb').write(('\r\n'.join(head) + '\r\n').encode('cp1252'))
open(out + '/VL1A301.001', 'wb').write(bytes(enc))
open(out + '/VL1A301.FIN', 'wb').write(b'A')
)PY";
  ForceDirectories(root_ + "/C/KORVO/COPIA");
  Put(root_ + "/writer.py", writer);
  int st = -1;
  const std::string out =
      RunCmd("/usr/bin/python3 " + root_ + "/writer.py " + Company() + " " + root_ + "/C/KORVO/COPIA 2>&1", &st);
  ASSERT_EQ(st, 0) << out;
  ChangeCompany();
  Answer({"otra", "VELLA"});
  RestoreFromFolder("VL1A301");
  EXPECT_FALSE(D.Cancelat) << (texts_.empty() ? "" : texts_.back());
  EXPECT_FALSE(R.ClauIncorrecta);
  EXPECT_TRUE(CompanyAsBackedUp());
  EXPECT_TRUE(RestoringLeft().empty());
}

// PyNaCl, from the sealed form's description (preamble, Argon2id key,
// XChaCha20-Poly1305 secret stream bound to the header's list), opens the
// set the backup wrote, and finds the company's files in it.
TEST_F(ProtectedSetTest, SealedSetCrosscheckWithPyNaCl) {
  REQUIRE_TOOL("/usr/bin/python3 -c 'import nacl.bindings, nacl.pwhash'", "python3-nacl");
  const std::string set = BackUp("Clau Segura");
  const char* reader = R"PY(
import sys, struct, zlib, hashlib
from nacl import bindings as b, pwhash
folder, name, password = sys.argv[1], sys.argv[2], sys.argv[3].encode('cp1252')
header = open(folder + '/' + name + '.DIR', 'rb').read().decode('cp1252').split('\r\n')
assert 'Seguridad  Cifrada' in header
files = [(l.split()[0], int(l.split()[1])) for l in header[header.index('Ficheros') + 1:] if l.strip()]
data = open(folder + '/' + name + '.001', 'rb').read()
assert data[:8] == b'ZQ7XIFR\x01' and data[8] == 2
ops, mem, chunk = struct.unpack('<I', data[9:13])[0], struct.unpack('<Q', data[13:21])[0], struct.unpack('<I', data[21:25])[0]
salt, check, head = data[25:41], data[41:73], data[73:97]
derived = pwhash.argon2id.kdf(64, password.upper(), salt, opslimit=ops, memlimit=mem)
assert derived[32:] == check, 'check'
state = b.crypto_secretstream_xchacha20poly1305_state()
b.crypto_secretstream_xchacha20poly1305_init_pull(state, head, derived[:32])
bound = b''.join(n.upper().encode('cp1252') + b'\1' + str(s).encode() + b'\1' for n, s in files)
rest, plain, first = data[97:], b'', True
while rest:
    piece, rest = rest[:chunk + 17], rest[chunk + 17:]
    m, tag = b.crypto_secretstream_xchacha20poly1305_pull(state, piece, bound if first else None)
    first = False
    plain += m
    assert (tag == b.crypto_secretstream_xchacha20poly1305_TAG_FINAL) == (not rest)
content = zlib.decompress(plain)
at = 0
for n, s in files:
    print(n, hashlib.sha256(content[at:at + s]).hexdigest())
    at += s
assert at == len(content)
)PY";
  Put(root_ + "/reader.py", reader);
  int st = -1;
  const std::string out = RunCmd("/usr/bin/python3 " + root_ + "/reader.py " + root_ + "/E " + set + " 'Clau Segura' 2>&1", &st);
  ASSERT_EQ(st, 0) << out;
  for (const auto& [name, bytes] : original_) {
    const std::string sum = RunCmd("sha256sum '" + root_ + "/D/DATOS/" + name + "' | cut -c1-64", &st);
    EXPECT_NE(out.find(name + " " + sum.substr(0, 64)), std::string::npos) << name << "\n" << out;
  }
  // Another password does not pass the check.
  EXPECT_NE(RunCmd("/usr/bin/python3 " + root_ + "/reader.py " + root_ + "/E " + set + " 'clau segurA' 2>&1", &st), "");
  EXPECT_EQ(st, 0) << "the password is taken in any case";
  RunCmd("/usr/bin/python3 " + root_ + "/reader.py " + root_ + "/E " + set + " 'Clau Segur' 2>&1", &st);
  EXPECT_NE(st, 0);
}

}  // namespace
