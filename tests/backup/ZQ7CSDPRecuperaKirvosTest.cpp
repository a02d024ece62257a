// Restoring a set of the KIRVOS product: the user's own file (user prefix +
// the header's file name) goes to the folder where the product keeps it, the
// company's other files to the data folder. The set is written here from the
// set layout (header lines, one zlib stream, the end marker).
#include <zlib.h>

#include "backup/ZQ7CSDPCopia.h"
#include "backup/ZQ7CSDPLlista.h"
#include "backup/ZQ7CSDPRecupera.h"
#include "core/ZQ7VGLOB.h"
#include "platform/rtl/WinPath.h"
#include "tests/PerlXBaseTable.h"
#include "tests/backup/BackupFixture.h"
#include "xbase/ZQ7FIDX.h"

namespace {

// Runs restores against folders under root_ that stand in for drives and compares the resulting
// files byte by byte. SetUp points the shared ZQ7GLOB at company 01 of KX and fills files_;
// TearDown puts back state that would outlast the test. Two tests call WriteSet and then Restore,
// so they know the set's exact contents, while the last one restores a set made by the backup code
// itself. KirvosVariantTable supplies the folder and name of the user's file, so a test assigns it
// before the restore, or leaves it null to see the restore throw.
class KirvosRestoreTest : public BackupFixture {
protected:
  void SetUp() override {
    BackupFixture::SetUp();
    auto& g = *ZQ7GLOB;
    g.ProgramCode = "KX";
    g.TablePrefix = "KX";
    g.ProgramName = "KIRVOS";
    g.CompanyNumber = "01";
    ForceDirectories(root_ + "/K/KIRVOS");
    SetDriveFolder('K', root_ + "/K");
    // The restored files are not checked again here: the product's own
    // tables have no definitions in this program.
    // The marker lies in a program folder of the test's own.
    ForceDirectories(root_ + "/C/PROGRAMA");
    // Saved before the next line overwrites it, because ZQ7GLOB is shared and TearDown has to put
    // the old folder back.
    programFolder_ = ZQ7GLOB->ProgramFolder;
    ZQ7GLOB->ProgramFolder = "C:\\PROGRAMA\\";
    std::ofstream(root_ + "/C/PROGRAMA/ZQ7NVERI.ZQ7") << "";
    // The explicit length 22 is 20 letters and spaces plus the bytes 0 and 1; without it the
    // string would stop at the zero byte. Those two bytes show whether binary content survives the
    // restore. The contents are plain text, not real tables, so they can only be compared as
    // bytes.
    files_ = {{"X_CLIENTES.DBF", std::string("clientes restaurados\0\1", 22)},
              {"X_CLIENTES.CDX", "indice de clientes"},
              {"KXDAT01.DBF", "datos de la empresa"}};
  }
  void TearDown() override {
    ZQ7GLOB->ProgramFolder = programFolder_;
    // The hook is a global holding a test's lambda. Left set, it would give the next test a
    // product folder, and the test that expects a throw depends on having none.
    KirvosVariantTable = nullptr;
    SetDriveFolder('K', "");
    BackupFixture::TearDown();
  }
  // The set KX1A301 on E:.
  void WriteSet() {
    std::string header = "Fichero    CLIENTES\r\nEmpresa    Fruites Roca\r\nFecha      17/12/26\r\n"
                         "Hora       05-20-00\r\nModo       Comprimido MEDIO\r\nSerie      2011\r\nFicheros\r\n";
    std::string plain;
    for (const auto& [name, bytes] : files_) {
      char line[64];
      // The name is padded to 20 columns and the size right-aligned in 12, so a line takes 34
      // characters with its CR LF and fits the buffer. X_CLIENTES.DBF gets the size 22.
      std::snprintf(line, sizeof line, "%-20s%12d\r\n", name.c_str(), static_cast<int>(bytes.size()));
      header += line;
      // Contents are joined with nothing between them, so the sizes in the header are the only way
      // to split them, and both must follow the same order. Here the files start at offsets 0, 22
      // and 40, of 59 bytes in all.
      plain += bytes;
    }
    uLongf size = compressBound(plain.size());
    std::string packed(size, '\0');
    // size goes in as the room available, the worst case from compressBound, and comes out as the
    // length really used. ASSERT_EQ returns from the function on failure, so WriteSet has to stay
    // void.
    ASSERT_EQ(compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(plain.data()),
                       plain.size()),
              Z_OK);
    // Cuts off the unused tail, so that the .001 file holds the zlib stream and nothing after it.
    packed.resize(size);
    std::ofstream(root_ + "/E/KX1A301.DIR", std::ios::binary) << header;
    std::ofstream(root_ + "/E/KX1A301.001", std::ios::binary) << packed;
    std::ofstream(root_ + "/E/KX1A301.FIN", std::ios::binary) << "";
  }
  void Restore() {
    D.Operacio = OperacioRecuperaCopia;
    D.CarpetaOrigen = "E:\\";
    D.NomGrup = "KX1A301";
    R.TipusGrup = TipusGrupEmpresa;
    // Together with the header's CLIENTES this gives X_CLIENTES, the name that marks the user's
    // own file within the set.
    R.PrefixUsuari = "X_";
    R.FilaDescripcio = "CLIENTES (Fruites Roca)";
    Recupera(D, R);
  }
  // Gives the first file in D: whose name contains TEAN.TXT, or an empty string if there is none.
  // An empty log fails the checks for expected text but would pass a check that some text is
  // absent.
  std::string Log() const {
    for (const auto& n : DiskFiles(root_ + "/D"))
      if (n.find("TEAN.TXT") != std::string::npos) return ReadNative(root_ + "/D/" + n);
    return "";
  }

  std::vector<std::pair<std::string, std::string>> files_;
  TZQ7Recuperacio R;
  std::string programFolder_;
};

TEST_F(KirvosRestoreTest, TheUsersFileGoesWhereTheProductKeepsIt) {
  // The old file, a table the restore holds while it works.
  int st = 0;
  WritePerlXBaseTable(root_, root_ + "/K/KIRVOS/X_CLIENTES", "C_NOMBRE:C:30:0", {"Antiguo"}, &st);
  ASSERT_EQ(st, 0);
  // The name carries no extension, as both the .DBF and the .CDX of the set are expected under it.
  KirvosVariantTable = [](std::string& Folder, std::string& Name) {
    Folder = "K:\\KIRVOS\\";
    Name = "X_CLIENTES";
  };
  WriteSet();
  Restore();
  // On failure this prints the number of the last message shown, or 0 if there was none, since
  // back() on an empty vector is undefined.
  EXPECT_FALSE(D.Cancelat) << (messages_.empty() ? 0 : messages_.back().Number);
  EXPECT_EQ(ReadNative(root_ + "/K/KIRVOS/X_CLIENTES.DBF"), files_[0].second);
  EXPECT_EQ(ReadNative(root_ + "/K/KIRVOS/X_CLIENTES.CDX"), files_[1].second);
  EXPECT_EQ(ReadNative(root_ + "/D/DATOS/KXDAT01.DBF"), files_[2].second);
  for (const auto& n : DiskFiles(root_ + "/D/DATOS")) {
    EXPECT_EQ(n.find("X_CLIENTES"), std::string::npos) << n;
    EXPECT_EQ(n.find(".RC"), std::string::npos) << n;
  }
  // The exact list also proves that no working or saved copy of the old table stays behind in the
  // product's folder.
  EXPECT_EQ(DiskFiles(root_ + "/K/KIRVOS"), (std::vector<std::string>{"X_CLIENTES.CDX", "X_CLIENTES.DBF"}));
  const std::string log = Log();
  EXPECT_NE(log.find("Fichero: X_CLIENTES"), std::string::npos) << log;
  EXPECT_NE(log.find("Fichero Destino: CLIENTES"), std::string::npos) << log;
  EXPECT_NE(log.find("Empresa Destino: 001 - Fruites Roca"), std::string::npos) << log;
  EXPECT_EQ(log.find("Empresa Copia Seguridad"), std::string::npos) << log;
}

TEST_F(KirvosRestoreTest, WithoutTheProductsFolderNothingIsWritten) {
  WriteSet();
  // KirvosVariantTable is null here. The K: folder does exist, so the missing hook is the only
  // difference in setup that matters. The checks below make sure that the company's file was not
  // written before the throw either.
  EXPECT_THROW(Restore(), std::exception);
  EXPECT_TRUE(DiskFiles(root_ + "/K/KIRVOS").empty());
  for (const auto& n : DiskFiles(root_ + "/D/DATOS")) EXPECT_EQ(n.find("KXDAT01"), std::string::npos) << n;
}

TEST_F(KirvosRestoreTest, TheUsersFileIsBackedUpFromItsFolderAndComesBackThere) {
  int st = 0;
  WritePerlXBaseTable(root_, root_ + "/K/KIRVOS/X_CLIENTES", "C_NOMBRE:C:30:0", {"Roca", "Vidal"}, &st);
  ASSERT_EQ(st, 0);
  std::ofstream(root_ + "/K/KIRVOS/X_CLIENTES.CND", std::ios::binary) << "condiciones";
  // With its index the set needs no reindexing afterwards.
  std::ofstream(root_ + "/K/KIRVOS/X_CLIENTES.CDX", std::ios::binary) << "indice";
  WriteTable("KXINI01", "I_EMPRESA:C:40:0", {"Fruites Roca SL"});
  KirvosVariantTable = [](std::string& Folder, std::string& Name) {
    Folder = "K:\\KIRVOS\\";
    Name = "X_CLIENTES";
  };
  // Taken before the backup and before the table is overwritten, as the reference for the bytes
  // that must come back.
  const std::string table = ReadNative(root_ + "/K/KIRVOS/X_CLIENTES.DBF");
  {
    TZQ7ExecucioCopia r;
    r.Opcions.Ordre = true;
    r.Opcions.Abast = 3;  // KIRVOS keeps to the open company and the user's file
    ASSERT_TRUE(BackUpOntoE(r));
  }
  const std::string set = SetIn(root_ + "/E");
  // The name has the same length as KX1A301; an empty result, meaning no set was found, stops the
  // test here.
  ASSERT_EQ(set.size(), 7u);
  const std::string header = ReadNative(root_ + "/E/" + set + ".DIR");
  // rfind with position 0 can only match at the start, so these must be the header's first two
  // lines. The company name is the one written to KXINI01 above.
  EXPECT_EQ(header.rfind("Fichero    CLIENTES\r\nEmpresa    Fruites Roca SL\r\n", 0), 0u) << header;
  for (const char* f : {"X_CLIENTES.DBF", "X_CLIENTES.CND", "X_CLIENTES.CDX", "KXINI01.DBF"})
    EXPECT_NE(header.find(f), std::string::npos) << f << "\n" << header;
  // The list row gives the user's prefix.
  D.CarpetaOrigen = "E:\\";
  TGrupDades row;
  ASSERT_TRUE(ReadSetHeader(D, set + ".DIR", row));
  EXPECT_EQ(row.PrefixUsuari, "X_");

  // Both files now differ from the set, so finding the old contents later proves that the restore
  // wrote them and did not merely leave them alone.
  WritePerlXBaseTable(root_, root_ + "/K/KIRVOS/X_CLIENTES", "C_NOMBRE:C:30:0", {"Otro"}, &st);
  std::ofstream(root_ + "/K/KIRVOS/X_CLIENTES.CND", std::ios::binary) << "cambiadas";
  D.Operacio = OperacioRecuperaCopia;
  D.NomGrup = set;
  R.TipusGrup = TipusGrupEmpresa;
  // The prefix comes from the header just read, not from a literal, so the backup's header has to
  // carry enough to bring the file back to its folder.
  R.PrefixUsuari = row.PrefixUsuari;
  Recupera(D, R);
  EXPECT_FALSE(D.Cancelat) << (messages_.empty() ? 0 : messages_.back().Number);
  EXPECT_EQ(ReadNative(root_ + "/K/KIRVOS/X_CLIENTES.DBF"), table);
  EXPECT_EQ(ReadNative(root_ + "/K/KIRVOS/X_CLIENTES.CND"), "condiciones");
  for (const auto& n : DiskFiles(root_ + "/D/DATOS")) EXPECT_EQ(n.find("X_CLIENTES"), std::string::npos) << n;
}

}  // namespace
