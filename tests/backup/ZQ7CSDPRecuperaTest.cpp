// Restoring sets that the backup run wrote over a payroll data folder: the
// old files stay untouched until every restored file is in place, and come
// back when one cannot take its place.
#include "backup/ZQ7CSDPRecupera.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "backup/ZQ7CSDPCopia.h"
#include "core/ZQ7VGLOB.h"
#include "tests/OtherProgramLock.h"
#include "tests/backup/RestoreFixture.h"

namespace {

TEST_F(RestoreTest, ACompanyComesBackAsItWasBackedUp) {
  const std::string set = BackUp();
  ASSERT_FALSE(set.empty());
  ChangeCompany();
  Restore(set);
  EXPECT_FALSE(D.Cancelat) << (messages_.empty() ? 0 : messages_.back().Number);
  EXPECT_TRUE(CompanyAsBackedUp());
  EXPECT_TRUE(RestoringLeft().empty());
  // The number of the company to open has two digits, although other numbers in these tests are
  // given as "5" or "1".
  EXPECT_EQ(R.EmpresaAObrir, "01");
  EXPECT_NE(ReadNative(root_ + "/D/VLTEAN.TXT").find("Ficheros Copia Seguridad: " + set + ".*"), std::string::npos);
}

// The company is not changed beforehand, so the last check shows that restoring into number 5 left
// the files of number 1 as they were.
TEST_F(RestoreTest, IntoAnotherCompanyNumberTheFilesTakeItsNumber) {
  const std::string set = BackUp();
  R.NumeroEmpresa = "5";
  Restore(set);
  ASSERT_FALSE(D.Cancelat);
  // original_ holds name and content in a fixed order: 0 is VLINI01.DBF, 1 is VLEMP01.DBF and 2 is
  // VLEMP01.CDX.
  EXPECT_EQ(Data("VLEMP05.DBF"), original_[1].second);
  EXPECT_EQ(Data("VLINI05.DBF"), original_[0].second);
  EXPECT_EQ(R.EmpresaAObrir, "05");
  EXPECT_TRUE(CompanyAsBackedUp());
}

// The target number takes two digits in the names of data files, even where the old one had three:
// VLTRA001.CDX for company 12 becomes VLTRA12.CDX. Image names keep three, so 7 gives $Z007$. An
// empty target, a documents set and a duplicate leave the name alone, the duplicate even when a
// target is given.
TEST_F(RestoreTest, MappedNames) {
  struct Case {
    int Operacio, Tipus;
    std::string Set, Target, Name, Mapped;
  };
  const std::vector<Case> cases = {
      {OperacioRecuperaCopia, TipusGrupEmpresa, "VL1A301", "5", "VLTRA01.DBF", "VLTRA05.DBF"},
      {OperacioRecuperaCopia, TipusGrupEmpresa, "VL1A3001", "12", "VLTRA001.CDX", "VLTRA12.CDX"},
      {OperacioRecuperaCopia, TipusGrupEmpresa, "VL1A301", "", "VLTRA01.DBF", "VLTRA01.DBF"},
      {OperacioRecuperaCopia, TipusGrupImatgesEmpresa, "VL1A3IE001", "7", "VLFOT$Z001$$A.JPG", "VLFOT$Z007$$A.JPG"},
      {OperacioRecuperaCopia, TipusGrupDocuments, "VL1A3LL", "7", "VLLRU.DBF", "VLLRU.DBF"},
      {OperacioRecuperaDuplicat, TipusGrupEmpresa, "VLDUP01", "5", "VLTRA01.DBF", "VLTRA01.DBF"},
  };
  for (const auto& c : cases) {
    TZQ7DUPDades d;
    d.Operacio = static_cast<uint8_t>(c.Operacio);
    d.NomGrup = c.Set;
    TZQ7Recuperacio r;
    r.TipusGrup = c.Tipus;
    r.NumeroEmpresa = c.Target;
    r.EmpresaOrigen = "01";
    EXPECT_EQ(MapRestoredFileName(d, r, c.Name), c.Mapped) << c.Set << " " << c.Name;
  }
}

TEST_F(RestoreTest, APasswordIsAskedBeforeAnythingIsWritten) {
  const std::string set = BackUp("Clau");
  ChangeCompany();
  const std::string changed = Data("VLEMP01.DBF");
  std::vector<std::string> answers = {"x", "y", "z"};
  D.Finestra.AskPassword = [&answers](std::string& P) {
    // Once the answers run out the question counts as cancelled, so a restore that asked too often
    // would end and not hang.
    if (answers.empty()) return false;
    P = answers.front();
    answers.erase(answers.begin());
    return true;
  };
  Restore(set);
  EXPECT_TRUE(R.ClauIncorrecta);
  EXPECT_EQ(Data("VLEMP01.DBF"), changed);
  EXPECT_TRUE(RestoringLeft().empty());
  // Two blanks mean that there is no company to open after this restore.
  EXPECT_EQ(R.EmpresaAObrir, "  ");
  size_t wrong = 0;
  // The comparison counts as 1 or 0, so the sum is the number of wrong password messages, one for
  // each of the three answers.
  for (const auto& m : messages_) wrong += m.Number == 588;
  EXPECT_EQ(wrong, 3u);
  // The right one, in other letters.
  answers = {"cLAU"};
  // Clears the result of the first try, in which ClauIncorrecta was set.
  R = {};
  Restore(set);
  EXPECT_FALSE(R.ClauIncorrecta);
  EXPECT_TRUE(CompanyAsBackedUp());
}

TEST_F(RestoreTest, AProtectedSetReceivedByEmailIsRestoredAndItsFilesGo) {
  // A set of one volume is what an e-mail carries: its header and ".001".
  const std::string set = BackUp("Clau");
  ForceDirectories(root_ + "/C/KORVO/REBUT");
  // The files are moved, not copied, so the restore cannot find them on E: and has to read the
  // received ones.
  for (const char* ext : {".DIR", ".001"})
    ASSERT_EQ(std::rename((root_ + "/E/" + set + ext).c_str(), (root_ + "/C/KORVO/REBUT/" + set + ext).c_str()), 0);
  ChangeCompany();
  int asked = 0;
  D.Finestra.AskPassword = [&asked](std::string& P) {
    // Wrong the first time and right the second, in capitals. The count of 2 below shows that one
    // wrong answer does not end the restore and that a right one is not asked for again.
    P = ++asked == 1 ? "otra" : "CLAU";
    return true;
  };
  D.Operacio = OperacioRecuperaCopia;
  D.CarpetaOrigen = "C:\\KORVO\\REBUT\\";
  D.NomGrup = set;
  D.PerCorreu = true;
  R.TipusGrup = TipusGrupEmpresa;
  Recupera(D, R);
  EXPECT_FALSE(D.Cancelat) << (messages_.empty() ? 0 : messages_.back().Number);
  EXPECT_EQ(asked, 2);
  EXPECT_TRUE(CompanyAsBackedUp());
  EXPECT_TRUE(RestoringLeft().empty());
  EXPECT_TRUE(DiskFiles(root_ + "/C/KORVO/REBUT").empty());
}

TEST_F(RestoreTest, AReceivedSetThatIsNotRestoredIsKeptInTheDataFolder) {
  const std::string set = BackUp("Clau");
  // Both files are kept in memory because the set is received twice, and because the kept copies
  // are compared with them byte for byte.
  const std::string header = ReadNative(root_ + "/E/" + set + ".DIR"), data = ReadNative(root_ + "/E/" + set + ".001");
  auto receive = [&] {
    ForceDirectories(root_ + "/C/KORVO/REBUT");
    // The letter after the dot tells the two apart: D is the header, and 0 is the volume.
    for (const char* ext : {".DIR", ".001"})
      std::ofstream(root_ + "/C/KORVO/REBUT/" + set + ext, std::ios::binary) << (ext[1] == 'D' ? header : data);
  };
  receive();
  ChangeCompany();
  const std::string changed = Data("VLEMP01.DBF");
  // Three wrong passwords: nothing restored, and the received files stay.
  D.Finestra.AskPassword = [](std::string& P) {
    P = "otra";
    return true;
  };
  D.Operacio = OperacioRecuperaCopia;
  D.CarpetaOrigen = "C:\\KORVO\\REBUT\\";
  D.NomGrup = set;
  D.PerCorreu = true;
  R.TipusGrup = TipusGrupEmpresa;
  Recupera(D, R);
  EXPECT_EQ(Data("VLEMP01.DBF"), changed);
  EXPECT_EQ(DiskFiles(root_ + "/C/KORVO/REBUT").size(), 2u);
  // Kept where the user finds it, byte for byte, no one's outside the
  // owner's group whatever the umask; a second one beside it.
  {
    // With this mask a new file would normally be readable by everybody (0666 becomes 0644).
    // Rights of 0 for others therefore have to come from the code that keeps the set, not from the
    // user's settings.
    ScopedUmask mask(022);
    EXPECT_EQ(KeepReceivedSet(D.CarpetaOrigen, set, "DIR", "D:\\DATOS\\RECIBIDAS\\"), "D:\\DATOS\\RECIBIDAS\\");
  }
  // The folder the set was received in goes too, not just its files.
  EXPECT_FALSE(std::filesystem::exists(root_ + "/C/KORVO/REBUT"));
  EXPECT_EQ(ReadNative(root_ + "/D/DATOS/RECIBIDAS/" + set + ".DIR"), header);
  EXPECT_EQ(ReadNative(root_ + "/D/DATOS/RECIBIDAS/" + set + ".001"), data);
  for (const char* ext : {".DIR", ".001"})
    EXPECT_EQ(OtherUsersRights(root_ + "/D/DATOS/RECIBIDAS/" + set + ext), 0) << ext;
  receive();
  // RECIBIDAS is taken by the first set, so the second goes to "RECIBIDAS 2". The result is the
  // folder really used, which may differ from the one asked for. The checks below show that
  // neither copy disturbed the other.
  EXPECT_EQ(KeepReceivedSet(D.CarpetaOrigen, set, "DIR", "D:\\DATOS\\RECIBIDAS\\"), "D:\\DATOS\\RECIBIDAS 2\\");
  EXPECT_EQ(ReadNative(root_ + "/D/DATOS/RECIBIDAS 2/" + set + ".001"), data);
  EXPECT_EQ(ReadNative(root_ + "/D/DATOS/RECIBIDAS/" + set + ".001"), data);
  // Nothing received: nothing kept, nothing said.
  EXPECT_EQ(KeepReceivedSet(D.CarpetaOrigen, set, "DIR", "D:\\DATOS\\RECIBIDAS\\"), "");
}

TEST_F(RestoreTest, AProtectedReceivedSetThatFailsIsKeptProtectedAndRestoresLater) {
  const std::string set = BackUp("Clau");
  const std::string header = ReadNative(root_ + "/E/" + set + ".DIR"), data = ReadNative(root_ + "/E/" + set + ".001");
  ForceDirectories(root_ + "/C/KORVO/REBUT");
  for (const char* ext : {".DIR", ".001"})
    ASSERT_EQ(std::rename((root_ + "/E/" + set + ext).c_str(), (root_ + "/C/KORVO/REBUT/" + set + ext).c_str()), 0);
  ChangeCompany();
  const std::string changed = Data("VLEMP01.DBF");
  // Counts over both restores: 1 after the failed one and 2 after the later one, so the password
  // is not remembered between them.
  int asked = 0;
  D.Finestra.AskPassword = [&asked](std::string& P) {
    ++asked;
    P = "clau";
    return true;
  };
  // R is made anew for each restore so that no result of the last one remains. D is kept, which is
  // why Cancelat is cleared by hand before the second try.
  auto restoreFrom = [&](const std::string& Folder) {
    D.Operacio = OperacioRecuperaCopia;
    D.CarpetaOrigen = Folder;
    D.NomGrup = set;
    D.PerCorreu = true;
    R = TZQ7Recuperacio();
    R.TipusGrup = TipusGrupEmpresa;
    Recupera(D, R);
  };
  {
    // The right password, but another program holds one of the tables.
    auto other = OtherProgramLock::Opened(root_ + "/D/DATOS/VLEMP01.DBF");
    // Without the lock the restore would succeed and the test would prove nothing. The lock ends
    // with this block, so the table is free again for the second try.
    ASSERT_TRUE(other.Held());
    restoreFrom("C:\\KORVO\\REBUT\\");
  }
  EXPECT_TRUE(D.Cancelat);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(Data("VLEMP01.DBF"), changed);
  // The bytes are those read from the protected set, so the failed restore did not leave an
  // unprotected volume in its place.
  EXPECT_EQ(ReadNative(root_ + "/C/KORVO/REBUT/" + set + ".001"), data);
  EXPECT_EQ(DiskFiles(root_ + "/C/KORVO/REBUT").size(), 2u);
  ASSERT_EQ(KeepReceivedSet("C:\\KORVO\\REBUT\\", set, "DIR", "D:\\DATOS\\RECIBIDAS\\"), "D:\\DATOS\\RECIBIDAS\\");
  EXPECT_EQ(ReadNative(root_ + "/D/DATOS/RECIBIDAS/" + set + ".DIR"), header);
  EXPECT_EQ(ReadNative(root_ + "/D/DATOS/RECIBIDAS/" + set + ".001"), data);
  // Later, from where it was kept: the password is asked again and it restores.
  D.Cancelat = false;
  messages_.clear();
  restoreFrom("D:\\DATOS\\RECIBIDAS\\");
  EXPECT_FALSE(D.Cancelat) << (messages_.empty() ? 0 : messages_.back().Number);
  EXPECT_EQ(asked, 2);
  EXPECT_TRUE(CompanyAsBackedUp());
  EXPECT_TRUE(RestoringLeft().empty());
}

TEST_F(RestoreTest, ACompanyInUseIsNotRestoredOverWhenTheUserCancels) {
  const std::string set = BackUp();
  ChangeCompany();
  const std::string changed = Data("VLEMP01.DBF");
  // The settings table is the one held, while the employees table is the one compared below: one
  // file in use keeps the whole company from being restored.
  auto other = OtherProgramLock::Opened(root_ + "/D/DATOS/VLINI01.DBF");
  ASSERT_TRUE(other.Held());
  Restore(set);
  EXPECT_TRUE(D.Cancelat);
  ASSERT_FALSE(messages_.empty());
  // The first message is the one checked, since others may follow once the user has cancelled.
  EXPECT_EQ(messages_.front().Number, 550);
  EXPECT_EQ(Data("VLEMP01.DBF"), changed);
  EXPECT_TRUE(RestoringLeft().empty());
}

TEST_F(RestoreTest, ASetThatLostItsTailLeavesTheOldFiles) {
  const std::string set = BackUp();
  const std::string volume = root_ + "/E/" + set + ".001";
  const std::string bytes = ReadNative(volume);
  // Half the volume remains and its header is untouched, so the header still names files and sizes
  // that the data can no longer fill.
  std::ofstream(volume, std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() / 2);
  ChangeCompany();
  const std::string changed = Data("VLEMP01.DBF");
  std::vector<std::string> texts;
  // Takes the place of the fixture's answer to keep the text, because the checks look for the set
  // and the file in its words and not for a message number.
  D.Finestra.ShowText = [&texts](const std::string& T, uint8_t, uint16_t, uint16_t) {
    texts.push_back(T);
    return int(dbOK);
  };
  Restore(set);
  EXPECT_TRUE(D.Cancelat);
  // Said plainly, naming the set and the file that could not be whole.
  EXPECT_EQ(R.Motiu, TMotiuRebuig::Incompleta);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find(set), std::string::npos) << texts[0];
  EXPECT_NE(texts[0].find(R.FitxerFallit), std::string::npos) << texts[0];
  EXPECT_EQ(Data("VLEMP01.DBF"), changed);
  EXPECT_TRUE(RestoringLeft().empty());
}

TEST_F(RestoreTest, AHeaderNamingAnotherFolderIsRefusedBeforeWriting) {
  const std::string set = BackUp();
  // Three ways of leaving the data folder: up to its parent, by a drive letter without a
  // backslash, and down into a subfolder. Each has to be refused by its name alone.
  for (const std::string& name : {std::string("..\\VLEMP01.DBF"), std::string("C:VLEMP01.DBF"), std::string("X\\VLEMP01.DBF")}) {
    // A header written by hand: company, series, the line Ficheros, then a name with its size. The
    // true volume stays beside it, so the refusal comes from the name.
    std::ofstream(root_ + "/E/" + set + ".DIR", std::ios::binary | std::ios::trunc)
        << "Empresa    x\r\nSerie      2011\r\nFicheros\r\n" << name << "   10\r\n";
    messages_.clear();
    R = {};
    Restore(set);
    EXPECT_TRUE(D.Cancelat) << name;
    ASSERT_FALSE(messages_.empty());
    EXPECT_EQ(messages_.back().Number, 554);
    EXPECT_TRUE(RestoringLeft().empty());
  }
  EXPECT_TRUE(CompanyAsBackedUp());
}

// Calls ReplaceRestoredFiles directly with three files, of which the second fails. The first has
// then already been replaced and must be put back, and the third must still be the old one.
TEST_F(RestoreTest, ARenameThatFailsPutsEveryOldFileBack) {
  // Restored files beside the old ones, as the decompression leaves them.
  WriteData("VLINI01.RCF", "restored settings");
  WriteData("VLEMP01.RCF", "restored employees");
  WriteData("VLEMP01.RCX", "restored index");
  D.Operacio = OperacioRecuperaCopia;
  D.NomGrup = "VL1A301";
  D.CarpetaDesti = "D:\\DATOS\\";
  D.FitxersGrup = {"VLINI01.DBF", "VLEMP01.DBF", "VLEMP01.CDX"};
  R.EmpresaOrigen = "01";
  R.TeIndexos = true;
  // VLEMP01.DBF cannot take its place: a folder of that name is in the way.
  ASSERT_EQ(std::rename((root_ + "/D/DATOS/VLEMP01.DBF").c_str(), (root_ + "/D/emp").c_str()), 0);
  // A file cannot be renamed onto a folder. The folder x inside keeps it from being empty, so it
  // cannot simply be removed to make room either.
  ForceDirectories(root_ + "/D/DATOS/VLEMP01.DBF/x");
  EXPECT_FALSE(ReplaceRestoredFiles(D, R));
  EXPECT_TRUE(D.Cancelat);
  EXPECT_EQ(Data("VLINI01.DBF"), original_[0].second);
  EXPECT_EQ(Data("VLEMP01.CDX"), original_[2].second);
  // The restored file is back under its .RCF name, so undoing the exchange loses neither the old
  // content nor the new.
  EXPECT_EQ(Data("VLINI01.RCF"), "restored settings");
}

// Only the settings have a restored file; VLEMP01.RCF does not exist. The settings come first in
// the list, so replacing them before finding the gap would show in the final comparison unless it
// were undone.
TEST_F(RestoreTest, AMissingRestoredFileReplacesNothing) {
  WriteData("VLINI01.RCF", "restored settings");
  D.Operacio = OperacioRecuperaCopia;
  D.NomGrup = "VL1A301";
  D.CarpetaDesti = "D:\\DATOS\\";
  D.FitxersGrup = {"VLINI01.DBF", "VLEMP01.DBF"};
  R.EmpresaOrigen = "01";
  R.TeIndexos = true;
  EXPECT_FALSE(ReplaceRestoredFiles(D, R));
  EXPECT_TRUE(CompanyAsBackedUp());
}

TEST_F(RestoreTest, TheDuplicateComesBack) {
  ForceDirectories(root_ + "/D/DATOS/DUP");
  {
    TZQ7DUPDades b;
    b.Operacio = OperacioDuplicat;
    TZQ7ExecucioCopia r;
    r.Desti = {TTipusDesti::Duplicat, "D:\\DATOS\\DUP\\"};
    ASSERT_TRUE(BotoIniciaCopia(b, r));
  }
  ChangeCompany();
  D.Operacio = OperacioRecuperaDuplicat;
  D.CarpetaOrigen = "D:\\DATOS\\DUP\\";
  // Company 1 stands for the duplicate named VLDUP01, so no set name has to be given.
  R.EmpresaDuplicat = "1";
  Recupera(D, R);
  EXPECT_FALSE(D.Cancelat) << (messages_.empty() ? 0 : messages_.back().Number);
  EXPECT_TRUE(CompanyAsBackedUp());
  EXPECT_EQ(R.EmpresaAObrir, "01");
}

// The users table a terminals set brings back holds every password:
// whatever the umask, it is no one's outside the owner's group, neither in
// its place nor in the staging folder while it comes in, nor is the joined
// set there.
TEST_F(RestoreTest, TheUsersTableOfATerminalsSetIsKeptFromOtherUsers) {
  // Writes the password into the table, the index and the memo file, so that each of the three
  // differs between "scrambled" and "changed". The last two are plain text, as only their bytes
  // are compared.
  auto writeUsers = [this](const std::string& Password) {
    // Starts at a failing value, so the assertion holds only if the script's status was really
    // stored.
    int st = -1;
    const std::string out =
        WritePerlXBaseTable(root_, root_ + "/D/VELMORA", "U_CODIGO:C:1:0,U_CLAVE:C:20:0", {"X|" + Password}, &st);
    ASSERT_EQ(st, 0) << out;
    for (const char* ext : {".CDX", ".FPT"})
      std::ofstream(root_ + "/D/VELMORA" + ext, std::ios::trunc) << Password << ext;
  };
  writeUsers("scrambled");
  const std::vector<std::string> files = {"VELMORA.DBF", "VELMORA.CDX", "VELMORA.FPT"};
  std::vector<std::string> backedUp;
  for (const auto& f : files) backedUp.push_back(ReadNative(root_ + "/D/" + f));
  {
    TZQ7ExecucioCopia r;
    // Company data is on unless switched off, so it is turned off here to have a set with the
    // terminals alone.
    r.Opcions.Dades = false;
    r.Opcions.Terminals = true;
    ASSERT_TRUE(BackUpOntoE(r));
  }
  std::string set;
  // The run chooses the set's name, so it is found by its header. The length test makes sure that
  // something stands before TT.DIR, and taking off the last 4 characters leaves the name without
  // .DIR.
  for (const auto& n : DiskFiles(root_ + "/E"))
    if (n.size() > 6 && n.substr(n.size() - 6) == "TT.DIR") set = n.substr(0, n.size() - 4);
  ASSERT_FALSE(set.empty());
  writeUsers("changed");
  // What the staging folder holds each time a file of the set is whole.
  std::set<std::string> staged, open;
  // The restore calls this while it works, the one moment when the staging folder can be seen.
  // Each call notes the names there and those that other users have rights to.
  D.Finestra.ShowFileCount = [&](int32_t) {
    for (const auto& n : DiskFiles(root_ + "/D/ZQ7RECUP.TMP")) {
      staged.insert(n);
      if (OtherUsersRights(root_ + "/D/ZQ7RECUP.TMP/" + n) != 0) open.insert(n);
    }
  };
  D.Operacio = OperacioRecuperaCopia;
  D.CarpetaOrigen = "E:\\";
  D.NomGrup = set;
  R.TipusGrup = TipusGrupTerminals;
  {
    // The mask would let other users read new files, so rights of 0 must be set by the restore
    // itself.
    ScopedUmask mask(022);
    Recupera(D, R);
  }
  EXPECT_FALSE(D.Cancelat) << (messages_.empty() ? 0 : messages_.back().Number);
  // Here the staged files already bear their final names, and the joined set lies among them as
  // ZQ7RECUP.JOI. Its rights were therefore checked with the others.
  EXPECT_EQ(staged, (std::set<std::string>{"VELMORA.CDX", "VELMORA.DBF", "VELMORA.FPT", "ZQ7RECUP.JOI"}));
  // The name is read only when the check fails, that is when there is at least one; begin() of an
  // empty set is not touched.
  EXPECT_TRUE(open.empty()) << *open.begin();
  for (size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(ReadNative(root_ + "/D/" + files[i]), backedUp[i]) << files[i];
    EXPECT_EQ(OtherUsersRights(root_ + "/D/" + files[i]), 0) << files[i];
  }
}

TEST_F(RestoreTest, ImagesOfOneCompanyGoToTheTargetCompany) {
  ForceDirectories(root_ + "/D/DATOS/IMG");
  // The company's number stands inside the image's name as $Z001$, and this is the part that has
  // to become $Z007$.
  WriteData("IMG/VLFOT$Z001$$A.JPG", "jpeg of company 1");
  TZQ7DUPDades b;
  TZQ7ExecucioCopia r;
  r.Opcions.Dades = false;
  r.Opcions.ImatgesEmpresa = true;
  r.Desti = {TTipusDesti::Disc, "E:\\"};
  ASSERT_TRUE(BotoIniciaCopia(b, r));
  std::string set;
  // The set is found by the end of its header's name, where IE is followed by the company's number
  // in three digits.
  for (const auto& n : DiskFiles(root_ + "/E"))
    if (n.find("IE001.DIR") != std::string::npos) set = n.substr(0, n.size() - 4);
  ASSERT_FALSE(set.empty());
  D.Operacio = OperacioRecuperaCopia;
  D.CarpetaOrigen = "E:\\";
  D.NomGrup = set;
  R.TipusGrup = TipusGrupImatgesEmpresa;
  R.NumeroEmpresa = "7";
  Recupera(D, R);
  EXPECT_FALSE(D.Cancelat);
  EXPECT_EQ(Data("IMG/VLFOT$Z007$$A.JPG"), "jpeg of company 1");
  // Restoring images leaves no company to open, unlike a restore of the company's data.
  EXPECT_EQ(R.EmpresaAObrir, "  ");
}

}  // namespace
