// The set list: headers written here as the backup writes them (the layout
// of a set header), read into list entries; the latest of each group; who
// may restore what; the sort keys; the duplicate reminder's questions.
#include <fstream>

#include "backup/ZQ7CSDPLlista.h"
#include "core/ZQ7DLGResults.h"
#include "core/ZQ7VGLOB.h"
#include "tests/backup/BackupFixture.h"

namespace {

class SetListTest : public BackupFixture {
protected:
  void SetUp() override {
    BackupFixture::SetUp();
    auto& g = *ZQ7GLOB;
    g.ProgramCode = "VL";
    g.TablePrefix = "VL";
    g.ProgramName = "VELMORA";
    g.UserLetter = 'X';
    D.CarpetaOrigen = "E:\\";
  }
  void WriteHeader(const std::string& Name, const std::string& Items, const std::string& Files) {
    std::ofstream(root_ + "/E/" + Name, std::ios::binary) << Items << "Ficheros\r\n" << Files;
  }
  static std::string Items(const std::string& Company, const std::string& Exercise, const std::string& Date,
                           const std::string& Time) {
    return "Empresa    " + Company + "\r\nEjercicio  " + Exercise + "\r\nFecha      " + Date + "\r\nHora       " +
           Time + "\r\n";
  }
};

TEST_F(SetListTest, AHeaderBecomesAListEntry) {
  WriteHeader("VL1A3001.DIR", Items("Fruites Roca SL", "2026", "05/03/2009", "10-15-30"),
              "VLEMP001.DBF 1000\r\nVLINI001.DBF 24\r\nBAD.DBF x12\r\n");
  TGrupDades e;
  ASSERT_TRUE(ReadSetHeader(D, "VL1A3001.DIR", e));
  EXPECT_EQ(e.Tipus, 0);
  EXPECT_EQ(e.Empresa, "001");
  EXPECT_EQ(e.NomEmpresa, "Fruites Roca SL");
  EXPECT_EQ(e.Ejercicio, "2026");
  EXPECT_EQ(e.Fecha, "05/03/09");
  EXPECT_EQ(e.Hora, "10:15:30");
  EXPECT_EQ(e.Descripcio, "001 Fruites Roca SL");
  EXPECT_EQ(e.Programa, "VELMORA");
  // A size that is no number counts nothing; 1,024 bytes make "1 KB".
  EXPECT_EQ(e.Bytes, 1024);
  EXPECT_EQ(e.Mida, "   1 KB");

  // Kinds from the set name; an images set of one company takes the last
  // three characters as its company; a short set cuts its size text to 7.
  const std::vector<std::tuple<std::string, int, std::string, std::string>> cases = {
      {"VL1A3II.DIR", 1, "", "Im\xE1genes"},
      {"VL1A3IE7.DIR", 2, "IE7", ""},
      {"VL1A3LL.DIR", 3, "", "Dise\xF1os de Documentos"},
      {"VL1A3TT.DIR", 4, "", "Configuraci\xF3n de Terminales"},
      {"VL1A3FF.DIR", 6, "", "Incidencias LUMERA"},
  };
  for (const auto& [name, kind, company, description] : cases) {
    WriteHeader(name, Items("", "", "01/01/2026", "09-00-00"), "A.DBF 512\r\n");
    TGrupDades k;
    ASSERT_TRUE(ReadSetHeader(D, name, k)) << name;
    EXPECT_EQ(k.Tipus, kind) << name;
    if (!company.empty()) EXPECT_EQ(k.Empresa, company) << name;
    if (!description.empty()) EXPECT_EQ(k.Descripcio, description) << name;
    EXPECT_EQ(k.Mida, "512  by") << name;
  }
  TGrupDades missing = e;
  EXPECT_FALSE(ReadSetHeader(D, "VLNONE.DIR", missing));
  EXPECT_EQ(missing.NomEmpresa, "Fruites Roca SL");
}

TEST_F(SetListTest, FileListsBeyondOneBlockAndBigSizesCountWhole) {
  std::string files;
  int64_t expected = 0;
  for (int i = 0; i < 4000; ++i) {
    files += "VLFILE" + std::to_string(i) + ".DBF 1000\r\n";
    expected += 1000;
  }
  files += "HUGE.DBF 5000000000";  // the last line without its line end
  expected += 5000000000LL;
  WriteHeader("VL1A3001.DIR", Items("X", "2026", "05/03/09", "10-15-30"), files);
  TGrupDades e;
  ASSERT_TRUE(ReadSetHeader(D, "VL1A3001.DIR", e));
  EXPECT_EQ(e.Bytes, expected);
  EXPECT_EQ(e.Mida, "4,66 GB");
}

TEST_F(SetListTest, TheLatestOfAGroupComparesDateTextsAsStored) {
  auto entry = [](const std::string& Date, const std::string& Time, const std::string& Company = "001") {
    TGrupDades e;
    e.Empresa = Company;
    e.Programa = "VELMORA";
    e.Ejercicio = "2009";
    e.Fecha = Date;
    e.Hora = Time;
    return e;
  };
  // "20/02/09" is greater than "05/03/09" character by character.
  const std::vector<TGrupDades> sets = {entry("05/03/09", "10:00:00"), entry("20/02/09", "09:00:00"),
                                        entry("20/02/09", "11:00:00"), entry("01/01/09", "08:00:00", "002")};
  EXPECT_EQ(LatestOfGroups(sets), (std::vector<bool>{false, false, true, true}));
}

TEST_F(SetListTest, WhoMayRestoreWhat) {
  auto& g = *ZQ7GLOB;
  const std::vector<std::tuple<std::string, int, std::string, std::string, bool>> cases = {
      {"VELMORA", 0, "VL1A3001.DIR", "", true},
      {"VELMORA", 0, "KT1A3001.DIR", "", false},
      {"VELMORA", 3, "VL1A3LL.DIR", "", true},
      {"VELMORA", 4, "VL1A3TT.DIR", "", true},
      {"VELMORA", 6, "VL1A3FF.DIR", "", false},
      {"LUMERA", 6, "YR1A3FF.DIR", "", true},
      // KIRVOS keeps a user who is no supervisor to his own files.
      {"KIRVOS", 0, "VL1A3001.DIR", "Y_", false},
      {"KIRVOS", 0, "VL1A3001.DIR", "X_", true},
      {"KIRVOS", 0, "VL1A3001.DIR", "", true},
  };
  for (const auto& [program, kind, name, prefix, ok] : cases) {
    g.ProgramName = program;
    EXPECT_EQ(SetRowRestorable(kind, name, prefix), ok) << program << " " << kind << " " << name << " " << prefix;
  }
}

TEST_F(SetListTest, DuplicateNamesAndDeletingASet) {
  const std::vector<std::pair<std::string, bool>> names = {
      {"VLDUP01.DIR", true}, {"VLDUP123.DIR", true}, {"VLDUP1A.DIR", false}, {"VLDUP1234.DIR", false},
      {"VLDUP1.DIR", false}, {"VL1A3001.DIR", false}};
  for (const auto& [name, ok] : names) EXPECT_EQ(IsDuplicateHeaderName(name), ok) << name;

  for (const char* n : {"VL1A3001.DIR", "VL1A3001.001", "VL1A3001.FIN", "VL1A3002.DIR"})
    std::ofstream(root_ + "/E/" + n) << "x";
  EXPECT_TRUE(DeleteSetFiles("E:\\", "VL1A3001").empty());
  EXPECT_EQ(DiskFiles(root_ + "/E"), (std::vector<std::string>{"VL1A3002.DIR"}));
  EXPECT_EQ(ListHeaderFiles("E:\\", "*.DIR"), (std::vector<std::string>{"VL1A3002.DIR"}));
}

TEST_F(SetListTest, SortKeysPutEqualDatesInTimeOrder) {
  const std::vector<std::string> a = {"VELMORA", "001 Roca", "2009", "20/02/09", "11:00", "  1 KB"};
  const std::vector<std::string> b = {"VELMORA", "001 Roca", "2009", "20/02/09", "09:00", "  1 KB"};
  const std::vector<std::string> c = {"DRAVONE", "002 Vidal", "2009", "05/03/09", "08:00", "  2 KB"};
  // By date: as dates, not as texts; then by time.
  EXPECT_LT(SetListSortKey(b, 3, false), SetListSortKey(a, 3, false));
  EXPECT_LT(SetListSortKey(a, 3, false), SetListSortKey(c, 3, false));
  // By program first.
  EXPECT_LT(SetListSortKey(c, 0, false), SetListSortKey(a, 0, false));
  // The duplicate list sorts companies by their right-aligned number.
  EXPECT_LT(SetListSortKey({" 12", "B"}, 0, true), SetListSortKey({"123", "A"}, 0, true));
}

TEST_F(SetListTest, TheDuplicateReminderAsksOnlyWhenTheDuplicateIsOlder) {
  UsePayrollProgram();
  auto& g = *ZQ7GLOB;
  g.DuplicateFolder = "D:\\DATOS\\DUP\\";
  ForceDirectories(root_ + "/D/DATOS/DUP");
  std::vector<std::string> asked;
  int answer = mrRegresar;
  MessageBoxHandler = [&](const std::string& Message, uint8_t, uint16_t, int, const std::string&) {
    asked.push_back(Message);
    return answer;
  };
  bool ran = false;
  TRecordaDuplicat how;
  how.DuplicateCommandEnabled = [] { return true; };
  how.RunDuplicate = [&] { ran = true; };

  // No duplicate at all: asked; "Regresar" goes back.
  EXPECT_FALSE(RemindDuplicate(how));
  ASSERT_EQ(asked.size(), 1u);
  // Yes runs the duplicate and goes on.
  answer = mrYes;
  how.Exiting = true;
  EXPECT_TRUE(RemindDuplicate(how));
  EXPECT_TRUE(ran);
  // A narrow screen or no duplicate command: no question.
  asked.clear();
  how.ScreenWidth = 639;
  EXPECT_TRUE(RemindDuplicate(how));
  how.ScreenWidth = 1024;
  how.DuplicateCommandEnabled = [] { return false; };
  EXPECT_TRUE(RemindDuplicate(how));
  EXPECT_TRUE(asked.empty());
  MessageBoxHandler = nullptr;
}

}  // namespace
