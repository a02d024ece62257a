// The backup and duplicate runs over a payroll data folder D:\DATOS\: which
// sets the page's choices give, what each set holds, and what lands on the
// destination (drive, duplicate folder, cloud folder, e-mail).
#include "backup/ZQ7CSDPCopia.h"

#include <sstream>
#include <tuple>

#include "core/ZQ7VGLOB.h"
#include "tests/OtherProgramLock.h"
#include "tests/backup/BackupFixture.h"

namespace {

// Each test fills in R, the request, and runs it with D, the run's state and window callbacks.
// Company 01 comes from UsePayrollProgram, company 02 is added here, and drive E: is the
// destination unless a test chooses another.
class BackupRunTest : public BackupFixture {
protected:
  void SetUp() override {
    BackupFixture::SetUp();
    UsePayrollProgram();
    WriteTable("VLINI02", "I_EMPRESA:C:40:0,I_EJERCIC:C:4:0", {"Cal Pep SA|2025"});
    WriteTable("VLEMP02", "E_NUMERO:N:4:0,E_NOMBRE:C:30:0", {"7|Pep"});
    // Another company's table whose name is one longer stays out of company 01.
    WriteTable("VLEMPA01", "E_NUMERO:N:4:0", {"1"});
    ForceDirectories(root_ + "/D/DATOS/IMG");
    // The 001 in the name ties this picture to company 1, while the logo belongs to no company.
    // That difference decides which images set a file goes into.
    WriteData("IMG/VLFOT$Z001$$A.JPG", "jpeg of company 1");
    WriteData("IMG/VLLOGO.BMP", "the program's logo");
    for (const char* ext : {".DBF", ".FPT", ".CDX"}) std::ofstream(root_ + "/D/VLLRU" + ext) << "library" << ext;
    // Answers OK at once and keeps the text, so a run never waits for a user and a test can count
    // what was said.
    D.Finestra.ShowText = [this](const std::string& Text, uint8_t, uint16_t, uint16_t) {
      texts_.push_back(Text);
      return int(mrOk);
    };
    R.Desti = {TTipusDesti::Disc, "E:\\"};
  }
  void TearDown() override {
    // One test points this shared global at a folder of its own, so it is cleared for the tests
    // that follow.
    ZQ7GLOB->ProgramFolder.clear();
    BackupFixture::TearDown();
  }
  void WriteData(const std::string& Name, const std::string& Bytes) {
    std::ofstream(root_ + "/D/DATOS/" + Name, std::ios::binary) << Bytes;
  }
  std::string OnDisk(const std::string& Name) const { return ReadNative(root_ + "/E/" + Name); }
  std::string Data(const std::string& Name) const { return ReadNative(root_ + "/D/DATOS/" + Name); }

  // The set names the choices give, for set code 1A3.
  std::vector<std::string> SetNames() {
    // The list is built from R's current choices under this fixed name, which makes the results
    // predictable: company 01 gives VL1A301, and the images of company 1 give VL1A3IE001.
    D.NomGrup = "VL1A3";
    BuildBackupSetList(D, R);
    std::vector<std::string> out;
    for (const auto& e : D.Grups) {
      std::string n;
      SetNameOfEntry(D, e, n);
      out.push_back(n);
    }
    return out;
  }
  // The files a header lists, in order, and the content they add up to.
  struct Listed {
    std::vector<std::string> Names;
    std::string Content;
  };
  // Skips the 10 characters of the "Ficheros" line with its line end, then takes each name up to
  // the first blank, which also drops the size and the carriage return. Header must contain that
  // line. The content is read from the source folder at the time of the call, so the tables must
  // not have changed since the backup.
  static Listed HeaderFiles(const std::string& Header, const std::string& Folder) {
    Listed out;
    const size_t at = Header.find("Ficheros\r\n");
    std::istringstream lines(Header.substr(at + 10));
    std::string line;
    while (std::getline(lines, line)) {
      const std::string name = line.substr(0, line.find(' '));
      out.Names.push_back(name);
      out.Content += ReadNative(Folder + "/" + name);
    }
    return out;
  }
  // The one set on drive E: whose name matches Pattern.
  std::string SetOnDisk(const std::string& Pattern) {
    // The question marks in a pattern stand for the set code, which a test cannot know beforehand.
    // The result is the name without its four-character extension, or empty when no header
    // matches.
    for (const auto& n : DiskFiles(root_ + "/E"))
      if (MatchesMask(n, Pattern + ".DIR")) return n.substr(0, n.size() - 4);
    return "";
  }

  TZQ7ExecucioCopia R;
  std::vector<std::string> texts_;
};

TEST_F(BackupRunTest, ChoicesGiveTheirSets) {
  struct Case {
    const char* What;
    TZQ7OpcionsCopia Opcions;
    std::vector<std::string> Names;
  };
  // Each variable starts from the default choices, which back up the data of the open company
  // only, and changes just what its case needs. That is why the cases without data have to switch
  // Dades off.
  TZQ7OpcionsCopia open, all, images, docs, none;
  all.Abast = 1;
  images.Abast = 1;
  images.Dades = false;
  images.ImatgesEmpresa = true;
  images.ImatgesTotes = true;
  docs.Dades = false;
  docs.DissenyDocuments = true;
  docs.Terminals = true;
  none.Dades = false;
  const std::vector<Case> cases = {
      {"the open company", open, {"VL1A301"}},
      {"every company of the program", all, {"VL1A301", "VL1A302"}},
      {"images of one company and of all", images, {"VL1A3IE001", "VL1A3II"}},
      {"designs and terminals", docs, {"VL1A3LL", "VL1A3TT"}},
      {"nothing", none, {}},
  };
  for (const auto& c : cases) {
    R.Opcions = c.Opcions;
    EXPECT_EQ(SetNames(), c.Names) << c.What;
  }
}

TEST_F(BackupRunTest, EveryProgramListsDesignsOnlyWhereALibraryIsComplete) {
  // QF gets all three library files on purpose: its absence from the result then comes from the
  // program itself and not from an incomplete library.
  for (const char* ext : {".DBF", ".FPT", ".CDX"}) std::ofstream(root_ + "/D/QFLRU" + ext) << "x";
  for (const char* ext : {".DBF", ".FPT"}) std::ofstream(root_ + "/D/BXLRD" + ext) << "x";
  for (const char* ext : {".DBF", ".FPT", ".CDX"}) std::ofstream(root_ + "/D/YRLFD" + ext) << "x";
  R.Opcions.Abast = 3;
  R.Opcions.Dades = false;
  R.Opcions.DissenyDocuments = true;
  // QF never; BX has no index for its library; VL and YR are complete.
  EXPECT_EQ(SetNames(), (std::vector<std::string>{"VL1A3LL", "YR1A3LL"}));
}

TEST_F(BackupRunTest, CompanySetHoldsItsOwnTablesAndIndexesWhenAsked) {
  // Only the file list is built in this test and no set is written, so a placeholder text can
  // serve as the index.
  std::ofstream(root_ + "/D/DATOS/VLEMP01.CDX") << "index";
  R.Opcions.Ordre = false;
  D.NomGrup = "VL1A3";
  BuildBackupSetList(D, R);
  // Stops here if the list is empty, because BuildSetFileList is then called for entry 0.
  ASSERT_EQ(D.Grups.size(), 1u);
  BuildSetFileList(D, R, 0);
  // VLEMPA01.DBF also ends in 01 but is left out, so a table's name must be exactly one company
  // number longer than its base name.
  EXPECT_EQ(D.FitxersGrup, (std::vector<std::string>{"VLINI01.DBF", "VLEMP01.DBF"}));
  R.Opcions.Ordre = true;
  BuildSetFileList(D, R, 0);
  EXPECT_EQ(D.FitxersGrup, (std::vector<std::string>{"VLINI01.DBF", "VLEMP01.DBF", "VLEMP01.CDX"}));
  EXPECT_EQ(D.CarpetaOrigen, "D:\\DATOS\\");
}

TEST_F(BackupRunTest, BackupToADriveWritesEverySetWholeAndLogsIt) {
  R.Opcions.Abast = 1;
  R.Opcions.ImatgesTotes = true;
  D.Finestra.Contrasenya = "clau secreta";
  ASSERT_TRUE(BotoIniciaCopia(D, R)) << (messages_.empty() ? 0 : messages_.front().Number);
  EXPECT_EQ(D.BytesFets, D.TotalBytes);
  for (const char* pattern : {"VL???01", "VL???02", "VL???II"}) {
    const std::string set = SetOnDisk(pattern);
    ASSERT_FALSE(set.empty()) << pattern;
    const std::string header = OnDisk(set + ".DIR");
    EXPECT_NE(header.find("Seguridad  Cifrada\r\n"), std::string::npos);
    // The set of general images is compared with the files in the IMG subfolder, the two company
    // sets with those in the data folder itself.
    const std::string folder = std::string(pattern) == "VL???II" ? "/D/DATOS/IMG" : "/D/DATOS";
    const Listed files = HeaderFiles(header, root_ + folder);
    // The volumes are joined, opened with the password and inflated. The result must equal the
    // source files placed one after another in the header's order, so a wrong order fails as
    // surely as a wrong byte.
    const ReadBackSet back = ReadSetData(JoinedVolumes(set), true, "clau secreta", header);
    EXPECT_TRUE(back.Opened) << set;
    EXPECT_TRUE(back.Inflated) << set;
    EXPECT_EQ(back.Content, files.Content) << set;
    // Neither the password nor its bytes in any case is in the set.
    for (const char* secret : {"clau secreta", "CLAU SECRETA"})
      EXPECT_EQ(JoinedVolumes(set).find(secret), std::string::npos) << set;
    EXPECT_FALSE(ReadSetData(JoinedVolumes(set), true, "otra", header).Opened);
    EXPECT_TRUE(NativeExists(root_ + "/E/" + set + ".FIN")) << set;
    // The work file of the volumes is gone from the data folder.
    EXPECT_FALSE(NativeExists(root_ + "/D/DATOS/" + set + ".001"));
  }
  EXPECT_EQ(HeaderFiles(OnDisk(SetOnDisk("VL???01") + ".DIR"), root_ + "/D/DATOS").Names,
            (std::vector<std::string>{"VLINI01.DBF", "VLEMP01.DBF"}));
  // VLFOT$Z001$$A.JPG lies in the same folder but belongs to company 1, so only the logo is in
  // this set.
  EXPECT_EQ(HeaderFiles(OnDisk(SetOnDisk("VL???II") + ".DIR"), root_ + "/D/DATOS/IMG").Names,
            (std::vector<std::string>{"VLLOGO.BMP"}));
  const std::string log = ReadNative(root_ + "/D/VLTEAN.TXT");
  EXPECT_NE(log.find("Empresa: 001 - Fruites Roca SL"), std::string::npos) << log;
  EXPECT_NE(log.find("Empresa: 002 - Cal Pep SA"), std::string::npos) << log;
  EXPECT_NE(log.find("Unidad Destino: E:\\"), std::string::npos);
  EXPECT_EQ(log.find("clau secreta"), std::string::npos);
}

// A set holds the whole company's data, a terminals set every password:
// whatever the umask, every file a run writes is no one's outside the
// owner's group, wherever it goes.
TEST_F(BackupRunTest, EveryFileOfTheSetsIsKeptFromOtherUsers) {
  for (const char* ext : {".DBF", ".CDX"}) std::ofstream(root_ + "/D/VELMORA" + ext) << "users" << ext;
  ForceDirectories(root_ + "/D/DATOS/DUP");
  ForceDirectories(root_ + "/C/TMP");
  struct Case {
    const char* What;
    uint8_t Operacio;
    TZQ7Desti Desti;
    std::string Folder;
    size_t Files;
  };
  // The counts follow from the sets and the files of each. The drive takes two sets of three
  // files, 6 in all. E-mail has no end marker, so two sets give 4. The duplicate holds only the
  // company's header and volume, 2, although terminals are chosen as well.
  const std::vector<Case> cases = {
      // Header, volume and end marker of company 01 and of the terminals.
      {"a drive", OperacioCopia, {TTipusDesti::Disc, "E:\\"}, "/E", 6},
      {"the duplicate", OperacioDuplicat, {TTipusDesti::Duplicat, "D:\\DATOS\\DUP\\"}, "/D/DATOS/DUP", 2},
      {"e-mail", OperacioCopia, {TTipusDesti::Correu, "C:\\TMP\\"}, "/C/TMP", 4},
  };
  R.Opcions.Terminals = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // A fresh state for each case keeps the sets and counts of one run out of the next. The window
    // callbacks are copied from D, and the mail window is replaced by one that accepts everything.
    TZQ7DUPDades d;
    d.Finestra = D.Finestra;
    d.Finestra.SendSetByMail = [](const std::string&, int, const std::vector<std::string>&, std::string&) {
      return true;
    };
    d.Operacio = c.Operacio;
    R.Desti = c.Desti;
    {
      // With this umask a file created in the ordinary way would be readable by everyone (0666
      // becomes 0644). Finding no rights for others therefore shows that the run restricts its
      // files itself.
      ScopedUmask mask(022);
      ASSERT_TRUE(BotoIniciaCopia(d, R)) << (messages_.empty() ? 0 : messages_.back().Number);
    }
    const std::vector<std::string> files = DiskFiles(root_ + c.Folder);
    EXPECT_EQ(files.size(), c.Files);
    for (const auto& n : files) EXPECT_EQ(OtherUsersRights(root_ + c.Folder + "/" + n), 0) << n;
  }
}

TEST_F(BackupRunTest, CompanyOfTheOldMemoKindIsSkippedWithItsMessage) {
  WriteTable("VLINI03", "I_EMPRESA:C:40:0", {"Antiga"});
  // The .DBT file beside the table is what marks the company as the old memo kind. The run leaves
  // that company out with one text and still succeeds for the other two.
  WriteData("VLINI03.DBT", std::string(512, '\0'));
  R.Opcions.Abast = 1;
  ASSERT_TRUE(BotoIniciaCopia(D, R));
  EXPECT_EQ(texts_.size(), 1u);
  EXPECT_TRUE(SetOnDisk("VL???03").empty());
  EXPECT_FALSE(SetOnDisk("VL???01").empty());
  EXPECT_FALSE(SetOnDisk("VL???02").empty());
}

TEST_F(BackupRunTest, ACompanyAnotherProgramHasOpenWaitsForTheUsersWord) {
  // The verification's own question is another's; switched off here.
  ForceDirectories(root_ + "/C/KORVO/PROG");
  std::ofstream(root_ + "/C/KORVO/PROG/ZQ7NVERI.ZQ7") << "";
  ZQ7GLOB->ProgramFolder = "C:\\KORVO\\PROG\\";
  auto other = OtherProgramLock::Opened(root_ + "/D/DATOS/VLINI01.DBF");
  // Without the lock really held, the run would have nothing to ask about and the checks below
  // would prove nothing.
  ASSERT_TRUE(other.Held());
  // Cancel: the run stops and leaves no header of that company behind.
  EXPECT_FALSE(BotoIniciaCopia(D, R));
  ASSERT_FALSE(messages_.empty());
  EXPECT_EQ(messages_.back().Number, 550);
  EXPECT_TRUE(SetOnDisk("VL???01").empty());
  // Retry once the other program has closed it: the set is written.
  messages_.clear();
  D.Finestra.ShowMessage = [&](uint16_t Number, uint8_t, uint16_t, uint16_t, int Argument) {
    messages_.push_back({Number, Argument});
    // The lock is released inside the callback, before the answer is returned, so the retry finds
    // the table free. Exactly one message afterwards shows that the question was not repeated.
    other.Release();
    return int(mrRetry);
  };
  ASSERT_TRUE(BotoIniciaCopia(D, R));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].Number, 550);
  EXPECT_FALSE(SetOnDisk("VL???01").empty());
}

TEST_F(BackupRunTest, NothingChosenSaysSoAndWritesNothing) {
  // Data is the only choice on by default, so switching it off leaves an empty set list. The run
  // then fails with message 574 and creates no file on the drive.
  R.Opcions.Dades = false;
  EXPECT_FALSE(BotoIniciaCopia(D, R));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].Number, 574);
  EXPECT_TRUE(DiskFiles(root_ + "/E").empty());
}

TEST_F(BackupRunTest, DuplicateReplacesTheCompanysPreviousOne) {
  ForceDirectories(root_ + "/D/DATOS/DUP");
  D.Operacio = OperacioDuplicat;
  R.Desti = {TTipusDesti::Duplicat, "D:\\DATOS\\DUP\\"};
  ASSERT_TRUE(BotoIniciaCopia(D, R));
  // A duplicate is named after the program and company, without a set code, so a later run writes
  // over the same two files. It has no end marker.
  EXPECT_EQ(DiskFiles(root_ + "/D/DATOS/DUP"), (std::vector<std::string>{"VLDUP01.001", "VLDUP01.DIR"}));
  // The added third row makes the second duplicate differ from the first, so the content check at
  // the end can tell a replaced volume from one left over.
  WriteTable("VLEMP01", "E_NUMERO:N:4:0,E_NOMBRE:C:30:0", {"1|Roca", "2|Vidal", "3|Nova"});
  ASSERT_TRUE(BotoIniciaCopia(D, R));
  EXPECT_EQ(DiskFiles(root_ + "/D/DATOS/DUP"), (std::vector<std::string>{"VLDUP01.001", "VLDUP01.DIR"}));
  const std::string header = ReadNative(root_ + "/D/DATOS/DUP/VLDUP01.DIR");
  EXPECT_EQ(header.find("Seguridad"), std::string::npos);
  const ReadBackSet back = ReadSetData(ReadNative(root_ + "/D/DATOS/DUP/VLDUP01.001"), false);
  EXPECT_TRUE(back.Inflated);
  EXPECT_EQ(back.Content, Data("VLINI01.DBF") + Data("VLEMP01.DBF"));
}

TEST_F(BackupRunTest, DuplicateWithoutAFolderDoesNothing) {
  D.Operacio = OperacioDuplicat;
  R.Desti = {TTipusDesti::Duplicat, ""};
  EXPECT_FALSE(BotoIniciaCopia(D, R));
  // An empty folder name ends the run as failed without showing a numbered message.
  EXPECT_TRUE(messages_.empty());
}

TEST_F(BackupRunTest, DuplicateWithNoCompanyToCopyIsRefused) {
  ForceDirectories(root_ + "/D/DATOS/DUP");
  const std::string open = ZQ7GLOB->CompanyNumber;
  struct Case {
    const char* Company;
    const char* Says;
  };
  // Two blanks stand for no open company, and 07 is a number that has no tables here. Each has its
  // own wording, and neither may leave a file in the duplicate folder.
  for (const Case& c : {Case{"  ", "ninguna empresa abierta"}, Case{"07", "empresa 07"}}) {
    SCOPED_TRACE(c.Company);
    texts_.clear();
    ZQ7GLOB->CompanyNumber = c.Company;
    D.Operacio = OperacioDuplicat;
    R.Desti = {TTipusDesti::Duplicat, "D:\\DATOS\\DUP\\"};
    EXPECT_FALSE(BotoIniciaCopia(D, R));
    ASSERT_EQ(texts_.size(), 1u);
    EXPECT_NE(texts_[0].find(c.Says), std::string::npos) << texts_[0];
    EXPECT_TRUE(DiskFiles(root_ + "/D/DATOS/DUP").empty());
  }
  ZQ7GLOB->CompanyNumber = open;
}

TEST_F(BackupRunTest, EmailBackupHandsEachSetToTheMailWindow) {
  ForceDirectories(root_ + "/C/TMP");
  R.Desti = {TTipusDesti::Correu, "C:\\TMP\\"};
  R.Opcions.Abast = 1;
  struct Sent {
    std::string Subject;
    int Kind;
    std::vector<std::string> Files;
    std::string Address;
  };
  std::vector<Sent> sent;
  D.Finestra.SendSetByMail = [&sent](const std::string& Subject, int Kind, const std::vector<std::string>& Files,
                                     std::string& Address) {
    // The address is recorded before it is changed, so each entry shows what the run passed in:
    // empty for the first set, then the address given in answer to the first, offered again for
    // the second.
    sent.push_back({Subject, Kind, Files, Address});
    Address = "gestoria@example.com";
    return true;
  };
  ASSERT_TRUE(BotoIniciaCopia(D, R));
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].Kind, 2);
  EXPECT_NE(sent[0].Subject.find("VELMORA 001 Fruites Roca SL"), std::string::npos) << sent[0].Subject;
  EXPECT_EQ(sent[0].Address, "");
  EXPECT_EQ(sent[1].Address, "gestoria@example.com");
  for (const auto& s : sent) {
    ASSERT_EQ(s.Files.size(), 2u);
    EXPECT_TRUE(FileExists(s.Files[0])) << s.Files[0];
    EXPECT_TRUE(FileExists(s.Files[1])) << s.Files[1];
  }
  // The end marker is not written for e-mail, where each set consists of just the two files handed
  // to the mail window.
  for (const auto& n : DiskFiles(root_ + "/C/TMP")) EXPECT_EQ(n.find(".FIN"), std::string::npos) << n;
}

TEST_F(BackupRunTest, EmailBackupWithoutAMailWindowIsRefusedBeforeWriting) {
  ForceDirectories(root_ + "/C/TMP");
  R.Desti = {TTipusDesti::Correu, "C:\\TMP\\"};
  // The fixture sets no SendSetByMail callback, and the run has to notice this before it creates
  // any file in the temporary folder.
  EXPECT_THROW(BotoIniciaCopia(D, R), Exception);
  EXPECT_TRUE(DiskFiles(root_ + "/C/TMP").empty());
}

TEST_F(BackupRunTest, CloudBackupGoesIntoItsOwnSubfolder) {
  ForceDirectories(root_ + "/C/Dropbox");
  // The folder is given without a closing backslash, and the subfolder does not exist yet: the run
  // has to add the one and create the other.
  R.Desti = {TTipusDesti::Nuvol, "C:\\Dropbox"};
  ASSERT_TRUE(BotoIniciaCopia(D, R));
  const auto files = DiskFiles(root_ + "/C/Dropbox/Copia Seguridad Datos KORVO");
  // The header, the one volume and the end marker of company 01.
  EXPECT_EQ(files.size(), 3u);
}

TEST_F(BackupRunTest, EstimateCountsTheCompressedSetsAndShowsDisksOrSize) {
  R.Opcions.Abast = 1;
  const int64_t size = EstimateBackupSize(D, R);
  // Two companies are counted, so the estimate must lie above 4096 and below 8192 bytes.
  EXPECT_GT(size, 2 * 2048);
  EXPECT_LT(size, 2 * 2048 + 4096);
  // Floppy drives show a number of disks: 100 bytes need one, while exactly 1474560 already need
  // two. Other drives show a size, cut to whole KB or MB, so 1048575 bytes are 1023 KB and 5.5 MB
  // is shown as 5 MB. Gigabytes keep up to two decimals with a comma: 5000000000 / 1073741824
  // gives 4,66. E-mail shows a size even for A:.
  const std::vector<std::tuple<TTipusDesti, std::string, int64_t, std::string>> cases = {
      {TTipusDesti::Disc, "A:\\", 100, "1 de 1,44Mb"},
      {TTipusDesti::Disc, "B:\\", 1474560, "2 de 1,44Mb"},
      {TTipusDesti::Disc, "E:\\", 1536, "1 KB"},
      {TTipusDesti::Disc, "E:\\", 5 * 1024 * 1024 + 512 * 1024, "5 MB"},
      {TTipusDesti::Correu, "A:\\", 100, "100  bytes"},
      {TTipusDesti::Disc, "E:\\", 1023, "1023  bytes"},
      {TTipusDesti::Disc, "E:\\", 1024, "1 KB"},
      {TTipusDesti::Disc, "E:\\", 1048575, "1023 KB"},
      {TTipusDesti::Disc, "E:\\", 1048576, "1 MB"},
      {TTipusDesti::Disc, "E:\\", 1073741824, "1 GB"},
      {TTipusDesti::Disc, "E:\\", 1610612736, "1,5 GB"},
      {TTipusDesti::Disc, "E:\\", 5000000000LL, "4,66 GB"},
  };
  for (const auto& [kind, folder, bytes, text] : cases) EXPECT_EQ(DiskCountText({kind, folder}, bytes), text);
}

TEST_F(BackupRunTest, TheDuplicateIsOutOfDateByWholeDays) {
  ForceDirectories(root_ + "/D/DATOS/DUP");
  ZQ7GLOB->DuplicateFolder = "D:\\DATOS\\DUP\\";
  const std::string dup = root_ + "/D/DATOS/DUP/VLDUP01.DIR";
  auto at = [](const std::string& File, const char* When) {
    int st = -1;
    RunCmd("touch -d '" + std::string(When) + "' '" + File + "'", &st);
    ASSERT_EQ(st, 0);
  };
  // All tables start with the same early date, so in the cases below only the date given to
  // VLEMP01.DBF can make the data newer.
  for (const char* f : {"VLINI01.DBF", "VLEMP01.DBF", "VLEMPA01.DBF"}) at(root_ + "/D/DATOS/" + f, "2026-12-10 08:00");
  // No duplicate yet.
  EXPECT_TRUE(DuplicateOlderThanData());
  // Any content will do for the header, since only its file date is compared.
  std::ofstream(dup) << "x";
  struct Case {
    const char* Data;
    const char* Duplicate;
    bool Older;
  };
  // Only the calendar day matters. Data of the 16th at 10:00 is newer than a duplicate of the 15th
  // at 23:59, but not than one made on the 16th at 09:00, an hour earlier.
  for (const auto& c : {Case{"2026-12-16 10:00", "2026-12-15 23:59", true}, Case{"2026-12-16 10:00", "2026-12-16 09:00", false},
                        Case{"2026-12-15 10:00", "2026-12-16 09:00", false}}) {
    at(root_ + "/D/DATOS/VLEMP01.DBF", c.Data);
    at(dup, c.Duplicate);
    EXPECT_EQ(DuplicateOlderThanData(), c.Older) << c.Data << " / " << c.Duplicate;
  }
  // The settings table's own changes do not count.
  at(root_ + "/D/DATOS/VLINI01.DBF", "2026-12-20 10:00");
  // The last case left VLEMP01.DBF on the 15th and the duplicate on the 16th, so only the settings
  // table, now dated the 20th, could make this true.
  EXPECT_FALSE(DuplicateOlderThanData());
  ZQ7GLOB->DuplicateFolder.clear();
}

}  // namespace
