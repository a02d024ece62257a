// Backup and restore in client/server mode: the data server compresses and
// expands the sets. The
// server here is a stand-in whose disks are the test's drives, its temporary
// files on S:, and whose expansion (zlib over the set's stream, cut by the
// sizes it is handed) records what the restore asked of it.
#include <zlib.h>

#include "backup/ZQ7CSDPCopia.h"
#include "backup/ZQ7CSDPLlista.h"
#include "backup/ZQ7CSDPRecupera.h"
#include "core/ZQ7VGLOB.h"
#include "platform/rtl/WinPath.h"
#include "tests/backup/BackupFixture.h"
#include "xbase/DataConnections.h"
#include "xbase/FileServices.h"

namespace {

// Holds the five arguments of one Decompress call as strings, in the order the service gets them.
// The braces in push_back rely on that order, so a new field goes where its argument stands.
struct ServerCall {
  std::string Source, Folder, Names, Suffix, Sizes;
};

// Each item ends in \1, the last one too: "A\1B\1" gives {"A", "B"}. Text after the last \1 is
// dropped, and an empty list gives no items.
std::vector<std::string> Split(const std::string& List) {
  std::vector<std::string> out;
  size_t at = 0;
  for (size_t end; (end = List.find('\1', at)) != std::string::npos; at = end + 1) out.push_back(List.substr(at, end - at));
  return out;
}

// SetUp only prepares the disks and the window's callbacks; the mode changes when a test calls
// UseServer. A test that wants a set made by the workstation backs up first and calls UseServer
// afterwards, and one that wants the server to compress calls it before the backup. The service
// functions then leave their traces in the fields at the end of the class, which the tests read
// once the run has returned.
class ServerRestoreTest : public BackupFixture {
protected:
  void SetUp() override {
    BackupFixture::SetUp();
    UsePayrollProgram();
    ForceDirectories(root_ + "/S/TMP");
    SetDriveFolder('S', root_ + "/S");
    // The restored company is not checked again here: the server's check
    // of tables is its own.
    // The marker lies in a program folder of the test's own.
    ForceDirectories(root_ + "/C/PROGRAMA");
    // The program folder belongs to a global object that outlives the test, so its value is kept
    // here for TearDown to put back.
    programFolder_ = ZQ7GLOB->ProgramFolder;
    ZQ7GLOB->ProgramFolder = "C:\\PROGRAMA\\";
    std::ofstream(root_ + "/C/PROGRAMA/ZQ7NVERI.ZQ7") << "";
    // The index is plain text, not a real one. The tests only compare its bytes before and after,
    // so any content that can be told from another will do.
    std::ofstream(root_ + "/D/DATOS/VLEMP01.CDX") << "index of VLEMP01";
    // Answers OK at once, so no run waits for a user, and keeps the text and its caption number
    // for the test to check.
    D.Finestra.ShowText = [this](const std::string& Text, uint8_t, uint16_t, uint16_t Caption) {
      texts_.push_back(Text);
      captions_.push_back(Caption);
      return int(mrOk);
    };
    // Besides the history of shows and hides, the last state stays in barShown_. Compress and
    // Decompress copy it while they run, which is how a test knows that the bar was up during the
    // work and not just before or after it.
    D.Finestra.ServerWorking = [this](bool Working) {
      working_.push_back(Working);
      barShown_ = Working;
    };
  }
  void TearDown() override {
    ZQ7GLOB->ProgramFolder = programFolder_;
    SetDriveFolder('S', "");
    BackupFixture::TearDown();
  }
  std::string Data(const std::string& Name) const { return ReadNative(root_ + "/D/DATOS/" + Name); }
  // Turns the client/server mode on and gives each service a function that works on the test's
  // mapped drives. Calling it again would also undo a service that a test has replaced, so
  // replacements come after it.
  void UseServer() {
    ClientServerMode = true;
    auto& s = ZQ1ServerFileServices;
    s.FileExists = [](const std::string& n) { return FileExists(n); };
    s.CopyCS = s.CopySS = [](const std::string& a, const std::string& b) { return CopyFile(a, b, false); };
    // This copy alone notes its source, because the tests ask which files were fetched from the
    // server and which stayed there.
    s.CopySC = [this](const std::string& a, const std::string& b) {
      fromServer_.push_back(a);
      return CopyFile(a, b, false);
    };
    s.DeleteFile = [](const std::string& n) { return DeleteFile(n); };
    s.RenameFile = [](const std::string& a, const std::string& b) { return RenameFile(a, b); };
    s.MkDir = [](const std::string& n) { return CreateDir(n); };
    s.RmDir = [](const std::string& n) { return RemoveDir(n); };
    // Reads version_ at each call, so a test can change the version between two cases without
    // setting the service again.
    s.ServerVersion = [this] { return version_; };
    // Gives S:\TMP\KvTMP1.TMP, then KvTMP2.TMP and so on, whatever the arguments. It hands out a
    // name and creates no file, so a temporary found on the disk later was written by somebody who
    // used the name.
    s.GetFileTemp = [this](const std::string&, const std::string&) {
      return "S:\\TMP\\KvTMP" + std::to_string(++temps_) + ".TMP";
    };
    // The call is recorded before the expansion, so it is in calls_ even when Expand returns -1.
    s.Decompress = [this](const std::string& Source, const std::string& Folder, const std::string& Names,
                          const std::string& Suffix, const std::string& Sizes) {
      calls_.push_back({Source, Folder, Names, Suffix, Sizes});
      barWhileServerWorked_.push_back(barShown_);
      return Expand(Source, Folder, Names, Sizes);
    };
    // Joins the files in list order with nothing between them and packs them as one zlib stream.
    // The borders are lost in the stream, so whoever expands it needs the sizes. The result is the
    // length before packing, or -1 on failure.
    s.Compress = [this](const std::string& Folder, const std::string& Files, const std::string& Target) {
      compressed_.push_back(Files);
      barWhileServerWorked_.push_back(barShown_);
      std::string plain;
      for (const auto& n : Split(Files)) plain += ReadNative(MapPath(Folder + n));
      // compressBound gives the largest length the packed data may need. compress then lowers size
      // to the real length, and the substr below leaves out the unused end of the buffer.
      uLongf size = compressBound(plain.size());
      std::string packed(size, '\0');
      if (compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(plain.data()),
                   plain.size()) != Z_OK)
        return -1;
      std::ofstream(MapPath(Target), std::ios::binary) << packed.substr(0, size);
      return static_cast<int>(plain.size());
    };
    // The search record lives on the heap and its address serves as the handle. When nothing is
    // found it is freed here and -1 returned; otherwise it lives until FindClose, so each
    // successful search has to be closed once.
    s.FindFirst = [](const std::string& Path, TSearchRec& Rec) -> intptr_t {
      auto* r = new TSearchRec;
      if (FindFirst(Path, faAnyFile, *r) != 0) {
        delete r;
        return -1;
      }
      Rec = *r;
      return reinterpret_cast<intptr_t>(r);
    };
    // At the end of the search it returns false, leaves Rec as it was and does not free the
    // record; that is left to FindClose.
    s.FindNext = [](intptr_t Handle, TSearchRec& Rec) {
      auto* r = reinterpret_cast<TSearchRec*>(Handle);
      if (FindNext(*r) != 0) return false;
      Rec = *r;
      return true;
    };
    s.FindClose = [](intptr_t Handle) {
      auto* r = reinterpret_cast<TSearchRec*>(Handle);
      FindClose(*r);
      delete r;
    };
  }
  // The stand-in's expansion: a list "*FILE\1" is read from that file.
  int Expand(const std::string& Source, const std::string& Folder, std::string Names, std::string Sizes) {
    // Taking 2 from the length drops the star in front and the \1 behind: "*S:\TMP\L\1" becomes
    // S:\TMP\L. The lists come by value, so the file's content can simply take the place of its
    // name.
    for (std::string* list : {&Names, &Sizes})
      if (!list->empty() && (*list)[0] == '*') *list = ReadNative(MapPath(list->substr(1, list->size() - 2)));
    // One MiB is the limit for the expanded set. With more data uncompress fails for want of room,
    // and the result is -1 as for a damaged stream.
    std::string plain(1 << 20, '\0');
    const std::string packed = ReadNative(MapPath(Source));
    uLongf length = plain.size();
    if (uncompress(reinterpret_cast<Bytef*>(plain.data()), &length, reinterpret_cast<const Bytef*>(packed.data()),
                   packed.size()) != Z_OK)
      return -1;
    // The two lists run side by side: sizes[i] is the length in bytes, written in decimal, of
    // names[i]. There must be a size for each name.
    const auto names = Split(Names), sizes = Split(Sizes);
    size_t at = 0;
    for (size_t i = 0; i < names.size(); ++i) {
      const size_t n = std::stoul(sizes[i]);
      const std::string& name = names[i];
      // The extension becomes RC and the last letter of the old one: VLEMP01.DBF is written as
      // VLEMP01.RCF and VLEMP01.CDX as VLEMP01.RCX. Table and index thus keep different names
      // beside each other.
      std::ofstream(MapPath(Folder + name.substr(0, name.rfind('.')) + ".RC" + name.back()), std::ios::binary)
          << plain.substr(at, n);
      at += n;
    }
    // The result is the sum of the sizes handed over, so sizes of 100 and 50 give 150.
    return static_cast<int>(at);
  }
  std::vector<std::string> ServerTemporaries() const { return DiskFiles(root_ + "/S/TMP"); }

  // The moving bar: each show (true) and hide, and whether it was up while the server worked.
  std::vector<bool> working_, barWhileServerWorked_;
  bool barShown_ = false;
  // Later than both versions the table of cases below asks for, so a test that leaves it alone is
  // not turned away for an old server.
  std::string version_ = "20110101-11A";
  int temps_ = 0;
  std::vector<ServerCall> calls_;
  std::vector<std::string> compressed_, fromServer_;
  std::vector<std::string> texts_;
  std::vector<uint16_t> captions_;
  TZQ7Recuperacio R;
  std::string programFolder_;
};

TEST_F(ServerRestoreTest, TheServerExpandsTheJoinedSetIntoTheDataFolder) {
  const std::string before[] = {Data("VLINI01.DBF"), Data("VLEMP01.DBF"), Data("VLEMP01.CDX")};
  {
    TZQ7ExecucioCopia r;
    // With Ordre the index goes into the set as well: three names are expected below, while the
    // protected backup further down, made without it, sends just the two tables.
    r.Opcions.Ordre = true;
    ASSERT_TRUE(BackUpOntoE(r));
  }
  const std::string set = SetIn(root_ + "/E");
  ASSERT_FALSE(set.empty());
  // Both the table and its index are changed, so finding the old bytes afterwards proves that they
  // came out of the set.
  WriteTable("VLEMP01", "E_NUMERO:N:4:0,E_NOMBRE:C:30:0", {"9|Canviat"});
  std::ofstream(root_ + "/D/DATOS/VLEMP01.CDX") << "another index";
  UseServer();
  D.Operacio = OperacioRecuperaCopia;
  D.CarpetaOrigen = "E:\\";
  D.NomGrup = set;
  R.TipusGrup = TipusGrupEmpresa;
  Recupera(D, R);
  EXPECT_FALSE(D.Cancelat) << (messages_.empty() ? 0 : messages_.back().Number);
  ASSERT_EQ(calls_.size(), 1u);
  const ServerCall& c = calls_[0];
  // The joined stream went to the server's temporary folder; lists inline.
  EXPECT_EQ(c.Source.rfind("S:\\TMP\\", 0), 0u) << c.Source;
  // Into the data folder's staging folder, which is gone once the files are in place.
  EXPECT_EQ(c.Folder, "D:\\DATOS\\ZQ7RECUP.TMP\\");
  EXPECT_FALSE(DirectoryExists("D:\\DATOS\\ZQ7RECUP.TMP"));
  EXPECT_EQ(c.Suffix, "");
  const auto names = Split(c.Names), sizes = Split(c.Sizes);
  ASSERT_EQ(names.size(), 3u) << c.Names;
  ASSERT_EQ(sizes.size(), 3u);
  // The files are in place by now, so the sizes sent can be compared with the real lengths. Since
  // the expansion cuts the stream by these numbers, one wrong size would shift every file after
  // it.
  for (size_t i = 0; i < names.size(); ++i)
    EXPECT_EQ(sizes[i], std::to_string(Data(names[i]).size())) << names[i];
  EXPECT_EQ(Data("VLINI01.DBF"), before[0]);
  EXPECT_EQ(Data("VLEMP01.DBF"), before[1]);
  EXPECT_EQ(Data("VLEMP01.CDX"), before[2]);
  EXPECT_EQ(D.BytesFets, D.TotalBytes);
  EXPECT_EQ(working_, (std::vector<bool>{true, false}));
  EXPECT_EQ(barWhileServerWorked_, std::vector<bool>{true});
  EXPECT_TRUE(ServerTemporaries().empty());
  for (const auto& n : DiskFiles(root_ + "/D/DATOS")) EXPECT_EQ(n.find(".RC"), std::string::npos) << n;
}

// Calls DecompressOnServer directly with a single long name, so that nothing but the length and
// the version differs. The cases lie on both sides of each limit: 1999 passes with no version at
// all, 2000 wants 20050101-05A, and 30000 wants 20070604-07I and sends the sizes as a file.
TEST_F(ServerRestoreTest, TheListsLengthDecidesTheServerVersionNeededAndHowTheyTravel) {
  UseServer();
  // The set may be empty, as the Decompress used here does not open it. It also has to be the one
  // file left in the folder after each case.
  std::ofstream(root_ + "/S/TMP/SET") << "";
  struct Case {
    size_t Names;  // the names list's length with its separator
    std::string Version;
    // 7 means that the server did its work: it is the byte count that Decompress returns here, and
    // DecompressOnServer turns it into RecuperaCorrecte.
    int Code;
    bool AsFile;
  };
  const std::vector<Case> cases = {
      {1999, "", 7, false},
      {2000, "20041231-04Z", RecuperaServidorAntic, false},
      {2000, "20050101-05A", 7, false},
      {30000, "20070603-07Z", RecuperaServidorAntic, false},
      {30000, "20070604-07I", 7, true},
  };
  for (const auto& t : cases) {
    version_ = t.Version;
    calls_.clear();
    texts_.clear();
    // D is shared by all the cases, and a refused one leaves Cancelat set for the next.
    D.Cancelat = false;
    D.Operacio = OperacioRecuperaCopia;
    D.CarpetaDesti = "D:\\DATOS\\";
    // The length counts the separator, so the name is one letter shorter: 1999 letters and the \1
    // make 2000.
    D.FitxersGrup = {std::string(t.Names - 1, 'A')};
    R.Mides = {7};
    ZQ1ServerFileServices.Decompress = [this](const std::string& S, const std::string& F, const std::string& N,
                                              const std::string& X, const std::string& Z) {
      calls_.push_back({S, F, N, X, Z});
      // A list file has to be read during the call, since it is deleted as soon as the server is
      // done. Sizes stays as it was passed, so that its first character still tells how it
      // travelled.
      if (N[0] == '*') calls_.back().Names = ReadNative(MapPath(N.substr(1, N.size() - 2)));
      return 7;
    };
    const int code = DecompressOnServer(D, R, "S:\\TMP\\SET");
    EXPECT_EQ(code, t.Code == 7 ? RecuperaCorrecte : t.Code) << t.Names << " " << t.Version;
    // A server that is too old is refused before it is called: one text is shown, and there is no
    // call to look at.
    if (t.Code == RecuperaServidorAntic) {
      EXPECT_TRUE(D.Cancelat);
      EXPECT_TRUE(calls_.empty());
      ASSERT_EQ(texts_.size(), 1u);
      EXPECT_EQ(captions_.back(), 170);
      continue;
    }
    ASSERT_EQ(calls_.size(), 1u) << t.Names;
    EXPECT_EQ(calls_[0].Names, D.FitxersGrup[0] + '\1');
    // The sizes list holds one short number in every case, so it is the length of the names that
    // sends it as a file.
    EXPECT_EQ(calls_[0].Sizes[0] == '*', t.AsFile) << calls_[0].Sizes;
    EXPECT_EQ(D.BytesFets, 7);
    // The list files go once the server is done.
    EXPECT_EQ(ServerTemporaries(), std::vector<std::string>{"SET"});
  }
}

TEST_F(ServerRestoreTest, AFailedExpansionLeavesTheOldFiles) {
  ASSERT_TRUE(BackUpOntoE());
  const std::string set = SetIn(root_ + "/E");
  WriteTable("VLEMP01", "E_NUMERO:N:4:0,E_NOMBRE:C:30:0", {"9|Canviat"});
  // The table as changed after the backup is what must survive. Comparing with the backed up one
  // would not tell a restore that had half worked.
  const std::string changed = Data("VLEMP01.DBF");
  UseServer();
  ZQ1ServerFileServices.Decompress = [](const std::string&, const std::string&, const std::string&,
                                        const std::string&, const std::string&) { return -1; };
  D.Operacio = OperacioRecuperaCopia;
  D.CarpetaOrigen = "E:\\";
  D.NomGrup = set;
  R.TipusGrup = TipusGrupEmpresa;
  Recupera(D, R);
  EXPECT_TRUE(D.Cancelat);
  EXPECT_EQ(R.Codi, RecuperaIllegible);
  ASSERT_FALSE(messages_.empty());
  EXPECT_EQ(messages_.back().Number, 568);
  EXPECT_EQ(Data("VLEMP01.DBF"), changed);
  EXPECT_TRUE(ServerTemporaries().empty());
}

TEST_F(ServerRestoreTest, TheServerCompressesAProtectedBackupThatTheWorkstationCutsIntoVolumes) {
  const std::string settings = Data("VLINI01.DBF"), employees = Data("VLEMP01.DBF");
  UseServer();
  const std::string password = "Clau";
  TZQ7ExecucioCopia r;
  ASSERT_TRUE(BackUpOntoE(r, &password)) << (messages_.empty() ? 0 : messages_.back().Number);
  ASSERT_EQ(compressed_.size(), 1u);
  // Names in the order their contents are joined, each closed by its \1. The content read back
  // below must be the two tables in this same order.
  EXPECT_EQ(compressed_[0], std::string("VLINI01.DBF\1VLEMP01.DBF\1"));
  const std::string set = SetIn(root_ + "/E");
  ASSERT_FALSE(set.empty());
  EXPECT_TRUE(FileExists(root_ + "/E/" + set + ".FIN"));
  const ReadBackSet back = ReadSetData(JoinedVolumes(set), true, "Clau", ReadNative(root_ + "/E/" + set + ".DIR"));
  EXPECT_TRUE(back.Opened);
  EXPECT_EQ(back.Content, settings + employees);
  // The password itself must not stand readable in the volumes.
  EXPECT_EQ(JoinedVolumes(set).find("Clau"), std::string::npos);
  EXPECT_EQ(working_, (std::vector<bool>{true, false}));
  EXPECT_EQ(barWhileServerWorked_, std::vector<bool>{true});
  // Nothing stays on the server nor in the data folder.
  EXPECT_TRUE(ServerTemporaries().empty());
  for (const auto& n : DiskFiles(root_ + "/D/DATOS")) EXPECT_EQ(n.find(set), std::string::npos) << n;
}

TEST_F(ServerRestoreTest, AFailedCompressionLeavesNoSet) {
  UseServer();
  ZQ1ServerFileServices.Compress = [](const std::string&, const std::string&, const std::string&) { return -1; };
  TZQ7DUPDades b;
  // This run has its own data but borrows the window's callbacks, so its texts are answered and
  // its bar is noted as in the other tests.
  b.Finestra = D.Finestra;
  TZQ7ExecucioCopia r;
  r.Desti = {TTipusDesti::Disc, "E:\\"};
  EXPECT_FALSE(BotoIniciaCopia(b, r));
  EXPECT_TRUE(b.Cancelat);
  for (const auto& n : DiskFiles(root_ + "/E")) EXPECT_EQ(n.find(".DIR"), std::string::npos) << n;
  EXPECT_TRUE(ServerTemporaries().empty());
}

TEST_F(ServerRestoreTest, ADuplicateOntoTheServersDiskIsWrittenThereByTheServer) {
  ForceDirectories(root_ + "/S/DUP");
  const std::string employees = Data("VLEMP01.DBF");
  UseServer();
  std::vector<std::string> targets;
  // The function is copied before the service is replaced, so the new one can note the target and
  // still let the old one compress.
  auto compress = ZQ1ServerFileServices.Compress;
  ZQ1ServerFileServices.Compress = [&](const std::string& Folder, const std::string& Files, const std::string& Target) {
    targets.push_back(Target);
    return compress(Folder, Files, Target);
  };
  // Made to be run twice, each time with fresh data: once to succeed, and once with a server that
  // fails.
  auto duplicate = [&] {
    TZQ7DUPDades b;
    b.Operacio = OperacioDuplicat;
    b.Finestra = D.Finestra;
    TZQ7ExecucioCopia r;
    r.Desti = {TTipusDesti::Duplicat, "S:\\DUP\\", true};
    return BotoIniciaCopia(b, r);
  };
  ASSERT_TRUE(duplicate()) << (messages_.empty() ? 0 : messages_.back().Number);
  // The server compressed straight into the duplicate; nothing came back here.
  EXPECT_EQ(targets, std::vector<std::string>{"S:\\DUP\\VLDUP01.001"});
  EXPECT_TRUE(fromServer_.empty());
  EXPECT_EQ(DiskFiles(root_ + "/S/DUP"), (std::vector<std::string>{"VLDUP01.001", "VLDUP01.DIR"}));
  EXPECT_TRUE(ServerTemporaries().empty());
  EXPECT_EQ(working_, (std::vector<bool>{true, false}));
  // Its restore brings the data back.
  WriteTable("VLEMP01", "E_NUMERO:N:4:0,E_NOMBRE:C:30:0", {"9|Canviat"});
  D.Operacio = OperacioRecuperaDuplicat;
  D.CarpetaOrigen = "S:\\DUP\\";
  R.EmpresaDuplicat = "1";
  R.OrigenClient = false;
  Recupera(D, R);
  EXPECT_FALSE(D.Cancelat) << (messages_.empty() ? 0 : messages_.back().Number);
  EXPECT_EQ(Data("VLEMP01.DBF"), employees);
  // A failed compression leaves no duplicate there.
  DeleteSetFiles("S:\\DUP\\", "VLDUP01", true);
  ZQ7GLOB->CompanyNumber = "01";  // the restore left no company open
  // Leaves half a file at the target before failing, so the empty folder checked below means that
  // the run removed what the server had begun.
  ZQ1ServerFileServices.Compress = [](const std::string&, const std::string&, const std::string& Target) {
    std::ofstream(MapPath(Target)) << "half";
    return -1;
  };
  EXPECT_FALSE(duplicate());
  EXPECT_TRUE(DiskFiles(root_ + "/S/DUP").empty());
}

TEST_F(ServerRestoreTest, ADuplicateOnTheServersDiskIsListedAndExpandedThere) {
  ForceDirectories(root_ + "/D/DATOS/DUP");
  {
    // Made before UseServer, so the workstation writes this duplicate. The server takes part from
    // the listing onwards.
    TZQ7DUPDades b;
    b.Operacio = OperacioDuplicat;
    TZQ7ExecucioCopia r;
    r.Desti = {TTipusDesti::Duplicat, "D:\\DATOS\\DUP\\"};
    ASSERT_TRUE(BotoIniciaCopia(b, r));
  }
  const std::string employees = Data("VLEMP01.DBF");
  WriteTable("VLEMP01", "E_NUMERO:N:4:0,E_NOMBRE:C:30:0", {"9|Canviat"});
  UseServer();
  // The duplicate page's list, from the server's disk.
  D.CarpetaOrigen = "D:\\DATOS\\DUP\\";
  EXPECT_EQ(ListHeaderFiles(D.CarpetaOrigen, "VLDUP*.DIR", true), std::vector<std::string>{"VLDUP01.DIR"});
  TGrupDades row;
  ASSERT_TRUE(ReadSetHeader(D, "VLDUP01.DIR", row, true));
  EXPECT_EQ(row.Empresa, "001");
  EXPECT_EQ(row.NomEmpresa, "Fruites Roca SL");
  // Listing and reading the header fetched one file, the header; the volume was not copied to show
  // a row.
  EXPECT_EQ(fromServer_, std::vector<std::string>{"D:\\DATOS\\DUP\\VLDUP01.DIR"});
  // Its restore reads the header through a copy and hands the server its own volume.
  D.Operacio = OperacioRecuperaDuplicat;
  R.EmpresaDuplicat = "1";
  R.OrigenClient = false;
  Recupera(D, R);
  EXPECT_FALSE(D.Cancelat) << (messages_.empty() ? 0 : messages_.back().Number);
  ASSERT_EQ(calls_.size(), 1u);
  // The server reads the volume where it lies. In the first test the set came from E: and had to
  // be joined into S:\TMP before the server could expand it.
  EXPECT_EQ(calls_[0].Source, "D:\\DATOS\\DUP\\VLDUP01.001");
  EXPECT_EQ(Data("VLEMP01.DBF"), employees);
  EXPECT_TRUE(ServerTemporaries().empty());
  // Deleting it there.
  EXPECT_TRUE(DeleteSetFiles(D.CarpetaOrigen, "VLDUP01", true).empty());
  EXPECT_TRUE(DiskFiles(root_ + "/D/DATOS/DUP").empty());
}

}  // namespace
