// The last backup's choices and the last restore's source, kept per user.
#include "backup/ZQ7CSDPUltima.h"

#include <sys/stat.h>

#include <cstdlib>

#include "core/ZQ7VGLOB.h"
#include "tests/backup/BackupFixture.h"

namespace {

// The user's private data folder is the test's own.
class LastSettingsTest : public BackupFixture {
protected:
  // The key that protects stored passwords lives under this folder. Pointing it into the test's
  // root keeps the tests away from the key of whoever runs them.
  void SetUp() override {
    BackupFixture::SetUp();
    ::setenv("XDG_DATA_HOME", (root_ + "/home").c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("XDG_DATA_HOME");
    BackupFixture::TearDown();
  }
};

// After the version line come eight characters: the scope digit, five flags, the drive letter and
// the flag for emptying the disk. The two later flags stand on the last line. Dades is set to
// false in the second record so that parsing has to change it.
TEST_F(LastSettingsTest, ChoicesAreStoredCharacterByCharacter) {
  TZQ7UltimaCopia s;
  s.Abast = 1;
  s.Dades = true;
  s.Ordre = true;
  s.ImatgesTotes = false;
  s.DissenyDocuments = true;
  s.Terminals = false;
  s.Desti = 'E';
  s.BorrarPrevi = true;
  s.Incidencies = false;
  s.ImatgesEmpresa = true;
  EXPECT_EQ(BackupSettingsText(s), "Ver 1.0\r\n11101" "0E1\r\n01");
  TZQ7UltimaCopia back;
  back.Dades = false;
  ASSERT_TRUE(ParseBackupSettingsText(BackupSettingsText(s), back));
  EXPECT_EQ(BackupSettingsText(back), BackupSettingsText(s));
}

TEST_F(LastSettingsTest, ForeignOrOutOfRangeTextsApplyNothing) {
  // The texts are another version, a first digit of 4, a version line with nothing after it, and
  // an empty text. The record must come out with its defaults, so no value is applied before the
  // text is accepted.
  for (const std::string& text : {std::string("Ver 2.0\r\n1111110E1\r\n01"), std::string("Ver 1.0\r\n4111110E1\r\n01"),
                                  std::string("Ver 1.0\r\n"), std::string("")}) {
    TZQ7UltimaCopia s;
    EXPECT_FALSE(ParseBackupSettingsText(text, s)) << text;
    EXPECT_EQ(BackupSettingsText(s), BackupSettingsText(TZQ7UltimaCopia{}));
  }
}

TEST_F(LastSettingsTest, APasswordComesBackOnlyWhenItsCheckHolds) {
  TZQ7UltimaCopia s;
  s.Contrasenya = "  Clau de l'Empresa ";
  const std::string text = BackupSettingsText(s);
  EXPECT_EQ(text.find("Clau"), std::string::npos);
  TZQ7UltimaCopia back;
  ASSERT_TRUE(ParseBackupSettingsText(text, back));
  EXPECT_EQ(back.Contrasenya, "Clau de l'Empresa");
  // A changed check value, and a digit that is no hexadecimal one.
  std::string wrong = text;
  // The new character is still a valid digit, so the check itself has to fail. Either damage costs
  // the password alone: parsing succeeds and the record keeps the one it had.
  wrong[20] = wrong[20] == '0' ? '1' : '0';
  std::string invalid = text;
  invalid[24] = 'G';
  for (const auto& t : {wrong, invalid}) {
    TZQ7UltimaCopia b;
    b.Contrasenya = "kept";
    ASSERT_TRUE(ParseBackupSettingsText(t, b));
    EXPECT_EQ(b.Contrasenya, "kept");
  }
}

TEST_F(LastSettingsTest, FlagsBeyondTheFirstHundredBytesKeepTheirDefaults) {
  TZQ7UltimaCopia s;
  // A password of this length pushes the last two flags past the hundredth byte. They are true
  // when saved and come back false, while the password itself is still whole.
  s.Contrasenya = std::string(38, 'x');
  s.Incidencies = true;
  s.ImatgesEmpresa = true;
  TZQ7UltimaCopia back;
  ASSERT_TRUE(ParseBackupSettingsText(BackupSettingsText(s), back));
  EXPECT_EQ(back.Contrasenya, s.Contrasenya);
  EXPECT_FALSE(back.Incidencies);
  EXPECT_FALSE(back.ImatgesEmpresa);
}

TEST_F(LastSettingsTest, EachUserHasHisFileAndTheKeyIsHisAlone) {
  UseDataDrive();
  TZQ7UltimaCopia x;
  x.Desti = 'F';
  x.Contrasenya = "secret";
  // The user's letter ends up in the file name, ZQ7_CSCX.TXT for X, so user Z finds nothing. The
  // restore source is saved after the choices, and both must still load.
  SaveBackupSettings('X', x);
  SaveRestoreSource('X', '1');
  TZQ7UltimaCopia read;
  ASSERT_TRUE(LoadBackupSettings('X', read));
  EXPECT_EQ(read.Desti, 'F');
  EXPECT_EQ(read.Contrasenya, "secret");
  TZQ7UltimaCopia other;
  EXPECT_FALSE(LoadBackupSettings('Z', other));
  char source = ' ';
  ASSERT_TRUE(LoadRestoreSource('X', source));
  EXPECT_EQ(source, '1');
  EXPECT_NE(ReadNative(root_ + "/D/ZQ7_CSCX.TXT").find("Ver 1.0"), std::string::npos);
  const std::string key = root_ + "/home/korvo/backup-settings.key";
  struct stat st {};
  ASSERT_EQ(::stat(key.c_str(), &st), 0) << key;
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
