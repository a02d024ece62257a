// Set codes and names, the header text, the protection prefix, the
// scrambler and the data stream of a backup set.
#include "tests/backup/BackupFixture.h"

#include <set>

#include "core/ZQ7Funcions.h"

namespace {

// ---- set codes and names ------------------------------------------------------

struct SetCodeCase {
  int Hour, Minute, Second;
  const char* Code;
};
void PrintTo(const SetCodeCase& c, std::ostream* os) { *os << c.Code; }
class SetCodeTest : public ::testing::TestWithParam<SetCodeCase> {};

// The expected codes are minute * 60 + second, written as three hexadecimal digits; the hour drops
// out. At 17:06:59 that is 6 * 60 + 59 = 419 = 1A3, and the largest value, 59:59, gives 3599 =
// E0F. Two sets begun at the same minute and second of different hours therefore share a code, as
// the two "000" cases show.
TEST_P(SetCodeTest, IsMinuteAndSecondInHexadecimal) {
  const auto& c = GetParam();
  EXPECT_EQ(BackupSetCode(EncodeDateTime(2026, 12, 16, c.Hour, c.Minute, c.Second, 0)), c.Code);
}
INSTANTIATE_TEST_SUITE_P(Backup, SetCodeTest,
                         ::testing::Values(SetCodeCase{10, 0, 0, "000"}, SetCodeCase{0, 0, 0, "000"},
                                           SetCodeCase{13, 59, 59, "E0F"}, SetCodeCase{23, 59, 59, "E0F"},
                                           SetCodeCase{8, 1, 5, "041"}, SetCodeCase{17, 6, 59, "1A3"}, SetCodeCase{17, 6, 43, "193"},
                                           SetCodeCase{9, 30, 0, "708"}));

struct SetNameCase {
  std::string Entry;
  const char* Name;
};
void PrintTo(const SetNameCase& c, std::ostream* os) { *os << c.Name; }
class SetNameTest : public ::testing::TestWithParam<SetNameCase> {};

// The name is built from the entry's first two letters in capitals, the three code characters of
// NomGrup, and an ending that depends on the form of the entry. The letters come from the entry
// and not from NomGrup: "LU" under VL1A3 becomes LU1A3FF.
TEST_P(SetNameTest, JoinsEntryAndSetCode) {
  TZQ7DUPDades d;
  d.NomGrup = "VL1A3";
  std::string name;
  SetNameOfEntry(d, GetParam().Entry, name);
  EXPECT_EQ(name, GetParam().Name);
}
// Numbered entries keep their digits as given, two or three of them, while a marked entry gets a
// two-letter kind. The IME literal is split after \x01 because a hexadecimal escape takes in every
// hexadecimal digit that follows, so "\x01007" would be read as one escape.
INSTANTIATE_TEST_SUITE_P(
    Backup, SetNameTest,
    ::testing::Values(SetNameCase{"VLINI001", "VL1A3001"}, SetNameCase{"VLINI01", "VL1A301"}, SetNameCase{"vlini012", "VL1A3012"},
                      SetNameCase{SetEntryMark("DOC") + "vl", "VL1A3LL"}, SetNameCase{SetEntryMark("TER") + "VL", "VL1A3TT"},
                      SetNameCase{SetEntryMark("IMG") + "VL", "VL1A3II"},
                      SetNameCase{SetEntryMark("IME") + "vl\x01" "007", "VL1A3IE007"},
                      SetNameCase{SetEntryMark("ICP") + "LU", "LU1A3FF"}));

TEST(SetNames, EntriesOfNoKnownFormAreRefusedSoNoPathReachesAFileName) {
  TZQ7DUPDades d;
  d.NomGrup = "VL1A3";
  std::string name = "kept";
  // The refused forms are a path inside an entry, a single digit, dots in place of the letters, an
  // empty text, an unknown mark, a path after a known mark, and an IME entry with a path for its
  // number or no number at all.
  for (const std::string& e :
       {std::string("VLINI0\\1"), std::string("VLINI1"), std::string("..INI001"), std::string(""),
        SetEntryMark("XYZ") + "VL", SetEntryMark("DOC") + "\\.", SetEntryMark("IME") + "VL\x01..\\",
        SetEntryMark("IME") + "VL"}) {
    EXPECT_THROW(SetNameOfEntry(d, e, name), Exception) << e;
  }
  // The output argument is left untouched by a refusal, so a caller that catches the exception
  // still holds its earlier name.
  EXPECT_EQ(name, "kept");
}

// A set whose sixth and seventh characters are digits, such as VL1A3001, has no kind and gives an
// empty text. So does a pair that is not on the list, LX for instance; starting with a known
// letter is not enough.
TEST(SetNames, KindIsCharactersSixAndSeven) {
  for (const char* k : {"LL", "TT", "II", "FF"}) EXPECT_EQ(SetKindOfName(std::string("VL1A3") + k), k);
  EXPECT_EQ(SetKindOfName("VL1A3IE007"), "IE");
  EXPECT_EQ(SetKindOfName("VL1A3001"), "");
  EXPECT_EQ(SetKindOfName("VL1A3LX"), "");
}

// The extension has at least three digits and grows when the number needs more: volume 0x1000 gets
// a fourth digit instead of wrapping round to 000. The end marker and the header share the
// volumes' base name and differ from them by extension alone.
TEST(SetNames, VolumesAreNumberedInHexadecimal) {
  TZQ7DUPDades d;
  d.CarpetaDesti = "E:\\";
  d.NomGrup = "VL1A3001";
  const std::vector<std::pair<unsigned, const char*>> cases = {
      {1, "E:\\VL1A3001.001"}, {9, "E:\\VL1A3001.009"},   {10, "E:\\VL1A3001.00A"},
      {16, "E:\\VL1A3001.010"}, {0xFFF, "E:\\VL1A3001.FFF"}, {0x1000, "E:\\VL1A3001.1000"}};
  for (const auto& [n, name] : cases) EXPECT_EQ(VolumeFileName(d, n), name) << n;
  EXPECT_EQ(EndMarkerFileName(d), "E:\\VL1A3001.FIN");
  EXPECT_EQ(HeaderFileName(d), "E:\\VL1A3001.DIR");
}

// Milliseconds are cut off and not rounded: 23:59:59.999 stays 23-59-59 and does not run over into
// the next day.
TEST(SetNames, HeaderTimeHasDashes) {
  EXPECT_EQ(HeaderTimeText(EncodeTime(9, 5, 7, 0)), "09-05-07");
  EXPECT_EQ(HeaderTimeText(EncodeTime(23, 59, 59, 999)), "23-59-59");
}

// ---- header --------------------------------------------------------------------

class HeaderTest : public BackupFixture {
protected:
  void SetUp() override {
    BackupFixture::SetUp();
    WriteOrigin("VLEMP01.DBF", std::string(1234, 'e'));
    WriteOrigin("VLTRA01.FPT", std::string(56, 't'));
    // The list holds a file that does not exist and one in lower case on purpose. The first must
    // vanish from the header and from the totals, and the second must be found and listed in
    // capitals.
    D.FitxersGrup = {"VLEMP01.DBF", "VLMISSING.DBF", "vltra01.fpt"};
  }
  // The files are listed afresh at each call, so a test may change D between two builds. Building
  // also writes to D, its totals and the company names among them, so two calls on the same record
  // need not give the same text.
  std::string Build(TDateTime Now) { return BuildHeaderText(D, ListSetFiles(D), Now); }
  const TDateTime now_ = EncodeDateTime(2026, 12, 16, 9, 5, 7, 0);
  const std::string date_ = DateToText(EncodeDateTime(2026, 12, 16, 0, 0, 0, 0));
};

TEST_F(HeaderTest, CompanySetNamesCompanyAndExerciseAndListsTheExistingFiles) {
  REQUIRE_TOOL("perl -MXBase -e 1", "Perl XBase");
  // The expected header spells the date out as day/month/year. This check stops the test at the
  // cause if DateToText gives another order, before the long comparison fails for the same reason.
  ASSERT_EQ(date_, "16/12/2026");
  WriteTable("VLINI01", "I_EMPRESA:C:40:0,I_EJERCIC:C:4:0", {"Fruites Roca SL|2026"});
  EXPECT_EQ(Build(now_),
            "Empresa    Fruites Roca SL\r\n"
            "Ejercicio  2026\r\n"
            "Fecha      16/12/2026\r\n"
            "Hora       09-05-07\r\n"
            "Modo       Comprimido MEDIO\r\n"
            "Serie      2011\r\n"
            "Ficheros\r\n"
            "VLEMP01.DBF                 1234\r\n"
            "VLTRA01.FPT                   56\r\n");
  // 1234 + 56 = 1290 bytes in two files: the missing name counts in neither total.
  EXPECT_EQ(D.TotalBytes, 1290);
  EXPECT_EQ(D.NumFitxers, 2);
  // The company name is also noted in the record, in the list from which sets of one company's
  // images take their names later.
  EXPECT_EQ(D.Finestra.EmpresesGrups, std::vector<std::string>{"Fruites Roca SL"});
}

// The second argument of CompanyTextOfSet picks the text: 0 for the company, 1 for its exercise.
// Without I_EJERCIC the exercise is the year of the start date, so 20250101 gives 2025; without
// either field it is empty, and the company is still found.
TEST_F(HeaderTest, ExerciseFallsBackToTheStartYearThenToNothing) {
  REQUIRE_TOOL("perl -MXBase -e 1", "Perl XBase");
  WriteTable("VLINI01", "I_EMPRESA:C:40:0,I_INI_EJER:D:8:0", {"Fruites Roca SL|20250101"});
  EXPECT_EQ(CompanyTextOfSet(D, 1), "2025");
  WriteTable("VLINI01", "I_EMPRESA:C:40:0", {"Fruites Roca SL"});
  EXPECT_EQ(CompanyTextOfSet(D, 1), "");
  EXPECT_EQ(CompanyTextOfSet(D, 0), "Fruites Roca SL");
  // "PD" sets read the "WB" table.
  WriteTable("WBINI02", "I_EMPRESA:C:40:0,I_EJERCIC:C:4:0", {"Web Vila|2024"});
  // The digits at the end of the set name choose the table: PD1A3002 leads to WBINI02.
  D.NomGrup = "PD1A3002";
  EXPECT_EQ(CompanyTextOfSet(D, 0), "Web Vila");
}

// With no table to read, the two labels stay in place with nothing after them and the header goes
// on to the date. The 30 characters compared are two lines of 13 each, line ends included, and the
// first four letters of the date line.
TEST_F(HeaderTest, AMissingSettingsTableGivesEmptyTexts) {
  const std::string text = Build(now_);
  EXPECT_EQ(text.substr(0, 30), "Empresa    \r\nEjercicio  \r\nFech");
}

// Each build takes the next recorded name, so the order of these three calls matters. Once both
// names are used, the third build reads table VLINI07, whose number comes from the end of IE007.
// The substring lengths are 11 for the padded label, then the name, then 2 for the line end: 11 +
// 7 + 2 = 20 for Primera.
TEST_F(HeaderTest, OneCompanyImagesTakeTheRecordedNamesInTurnThenTheTable) {
  REQUIRE_TOOL("perl -MXBase -e 1", "Perl XBase");
  WriteTable("VLINI07", "I_EMPRESA:C:40:0,I_EJERCIC:C:4:0", {"Setena SA|2026"});
  D.Finestra.EmpresesGrups = {"Primera", "Segona"};
  D.FitxersGrup.clear();
  D.NomGrup = "VL1A3IE007";
  EXPECT_EQ(Build(now_).substr(0, 20), "Empresa    Primera\r\n");
  EXPECT_EQ(Build(now_).substr(0, 19), "Empresa    Segona\r\n");
  EXPECT_EQ(Build(now_).substr(0, 22), "Empresa    Setena SA\r\n");
}

// Under this program name a file line comes first, with the blanks around the name trimmed, and
// the date follows the company directly: there is no exercise line, although the table has a value
// for it. The switch sits in the global object and not in D.
TEST_F(HeaderTest, KirvosCompanySetsNameTheirFileFirst) {
  REQUIRE_TOOL("perl -MXBase -e 1", "Perl XBase");
  WriteTable("VLINI01", "I_EMPRESA:C:40:0,I_EJERCIC:C:4:0", {"Fruites Roca SL|2026"});
  ZQ7GLOB->ProgramName = "KIRVOS";
  D.Finestra.NomEmpresaGrup = "  FITXER A  ";
  EXPECT_EQ(Build(now_).substr(0, 54), "Fichero    FITXER A\r\nEmpresa    Fruites Roca SL\r\nFecha");
}

struct HeaderLinesCase {
  const char* What;
  uint8_t Operacio;
  const char* Password;
  uint8_t Level;
  bool Substituir, Reconstruir;
  const char* Lines;  // from "Modo" to "Serie"
};
void PrintTo(const HeaderLinesCase& c, std::ostream* os) { *os << c.What; }
// HeaderTest already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface. TestWithParam would bring a second Test base and make the class ambiguous.
class HeaderLinesTest : public HeaderTest, public ::testing::WithParamInterface<HeaderLinesCase> {};

// Level 0 reads as uncompressed and level 2 as medium. The two flags add a bare line each when
// they are set. The security line needs a password that is not blank after trimming and an
// operation that is not a duplicate.
TEST_P(HeaderLinesTest, ModeFlagsAndSecurity) {
  const auto& c = GetParam();
  D.NomGrup = "VL1A3LL";
  D.Operacio = c.Operacio;
  D.Finestra.Contrasenya = c.Password;
  D.NivellCompressio = c.Level;
  D.SubstituirDocuments = c.Substituir;
  D.Reconstruccio = c.Reconstruir;
  const std::string text = Build(now_);
  const size_t from = text.find("Modo"), to = text.find("Serie");
  ASSERT_NE(from, std::string::npos);
  EXPECT_EQ(text.substr(from, to - from), c.Lines) << c.What;
  // A blank password is left out because searching for an empty text succeeds at position 0, which
  // would make the check fail without any leak.
  if (!Trim(c.Password).empty()) {
    EXPECT_EQ(text.find(Trim(c.Password)), std::string::npos) << "the password is never written in the clear";
  }
}
INSTANTIATE_TEST_SUITE_P(
    Backup, HeaderLinesTest,
    ::testing::Values(
        HeaderLinesCase{"plain", OperacioCopia, "", 2, false, false, "Modo       Comprimido MEDIO\r\n"},
        HeaderLinesCase{"stored", OperacioCopia, "", 0, false, false, "Modo       Sin comprimir\r\n"},
        HeaderLinesCase{"blank password", OperacioCopia, "   ", 2, false, false, "Modo       Comprimido MEDIO\r\n"},
        HeaderLinesCase{"password", OperacioCopia, " Clau9 ", 2, false, false,
                        "Modo       Comprimido MEDIO\r\nSeguridad  Cifrada\r\n"},
        HeaderLinesCase{"duplicate", OperacioDuplicat, "Clau9", 2, false, false, "Modo       Comprimido MEDIO\r\n"},
        HeaderLinesCase{"flags", OperacioCopia, "Clau9", 0, true, true,
                        "Modo       Sin comprimir\r\nSustituirDocumentos\r\nReconstruccion\r\nSeguridad  Cifrada\r\n"}));

// A file line is the name padded to 20 characters and the size set right in 12. A name of 20 with
// a size of 12 digits leaves no blank between them, and a name of 22 shifts its size two places,
// so nothing is cut. Two of the sizes do not fit in 32 bits, which the lines and the total must
// both withstand.
TEST_F(HeaderTest, LongNamesPushTheSizeRightAndLargeSizesStayWhole) {
  D.NomGrup = "VL1A3TT";
  const std::string text = BuildHeaderText(
      D, {{"ABCDEFGHIJKLMNOPQRST", 123456789012}, {"a.b", 5000000000}, {"ABCDEFGHIJKLMNOPQRSTUV", 7}}, now_);
  EXPECT_NE(text.find("\r\nABCDEFGHIJKLMNOPQRST123456789012\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\nA.B                   5000000000\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\nABCDEFGHIJKLMNOPQRSTUV           7\r\n"), std::string::npos) << text;
  EXPECT_EQ(D.TotalBytes, 123456789012 + 5000000000 + 7);
}

// Names with a parent folder, either kind of slash, a drive letter or a wildcard raise an
// exception, where a merely missing file is skipped. Each one is set as the whole list, so that it
// has to fail by itself.
TEST_F(HeaderTest, FileNamesThatAreNoPlainNamesAreRefused) {
  for (const char* bad : {"..\\VLINI01.DBF", "SUB/X.DBF", "C:X.DBF", "..", "*.DBF"}) {
    D.FitxersGrup = {bad};
    EXPECT_THROW(ListSetFiles(D), Exception) << bad;
  }
}

TEST_F(HeaderTest, SavedHeaderIsTheTextAndAFailureCancelsWithTheRightMessage) {
  D.NomGrup = "VL1A3LL";
  const auto files = MakeSetHeader(D, now_);
  EXPECT_FALSE(D.Cancelat);
  ASSERT_EQ(files.size(), 2u);
  // The saved file is compared with a text built from a second record, because D has already been
  // changed by its own build. The file list and the time are the same ones, so the two texts must
  // agree byte for byte.
  TZQ7DUPDades again;
  again.NomGrup = "VL1A3LL";
  EXPECT_EQ(ReadNative(root_ + "/E/VL1A3LL.DIR"), BuildHeaderText(again, files, now_));

  // A folder that is not there: the file cannot even be created.
  D.CarpetaDesti = "E:\\NOWHERE\\";
  // The failure does not come back as an exception: it shows in Cancelat and in one message,
  // number 594.
  MakeSetHeader(D, now_);
  EXPECT_TRUE(D.Cancelat);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].Number, 594);
}

TEST_F(HeaderTest, SaveHeaderFileWritesInBlocksAndTellsWhetherItCreatedTheFile) {
  TMemoryStream header;
  const std::string big(20000, 'h');  // three blocks of 8,192 bytes
  WriteHeaderText(D, header, big);
  // The flag lets a caller tell a file that could not be created from one that was created and
  // then failed. It is still true from the first save when the second begins, so the last check
  // also shows that a failed save sets it back to false.
  bool created = false;
  EXPECT_TRUE(SaveHeaderFile(D, "E:\\X.DIR", header, created));
  EXPECT_TRUE(created);
  EXPECT_EQ(ReadNative(root_ + "/E/X.DIR"), big);
  EXPECT_FALSE(SaveHeaderFile(D, "E:\\NOWHERE\\X.DIR", header, created));
  EXPECT_FALSE(created);
}

// ---- scrambler and prefix -----------------------------------------------------------

TZQ7DUPDades KeyedRecord(int Pos) {
  TZQ7DUPDades d;
  d.Protegida = true;
  const uint8_t key[5] = {0x00, 0xFF, 0x13, 0x80, 0x5A};
  std::memcpy(d.BytesClau, key, 5);
  d.PosClau = Pos;
  return d;
}

// Scrambling is its own inverse as long as both passes start at the same key position. The
// position moves on by the number of bytes, modulo 5: from 3, after 300 bytes, it is 303 % 5 = 3.
TEST(Scrambler, RunningTwiceRestoresTheBytesFromAnyPosition) {
  std::string plain;
  for (int i = 0; i < 300; ++i) plain += static_cast<char>(i * 7);
  for (int start = 0; start < 5; ++start) {
    TZQ7DUPDades d = KeyedRecord(start);
    std::string s = plain;
    ScrambleBackupBytes(d, s.data(), static_cast<int64_t>(s.size()));
    EXPECT_NE(s, plain);
    EXPECT_EQ(d.PosClau, (start + 300) % 5);
    // The second pass has to start where the first one did. With a length that is no multiple of 5
    // the position would have moved, and the bytes would not come back.
    d.PosClau = start;
    ScrambleBackupBytes(d, s.data(), static_cast<int64_t>(s.size()));
    EXPECT_EQ(s, plain) << start;
  }
}

// Data reaches the scrambler in pieces, so where the calls are split must not show in the result.
// From position 2 the first 4 bytes leave the second record at 6 % 5 = 1, and the other 19 go on
// from there.
TEST(Scrambler, PositionCarriesOverBetweenCalls) {
  std::string whole(23, 'x'), parts = whole;
  TZQ7DUPDades a = KeyedRecord(2), b = KeyedRecord(2);
  ScrambleBackupBytes(a, whole.data(), 23);
  ScrambleBackupBytes(b, parts.data(), 4);
  ScrambleBackupBytes(b, parts.data() + 4, 19);
  EXPECT_EQ(whole, parts);
  // Equal bytes do not give equal bytes: the key and position both count.
  EXPECT_NE(whole.substr(0, 5), whole.substr(1, 5));
}

// From position 0 the fourth byte is the first one to meet key byte 3. One changed bit there
// leaves the three bytes before it alike and makes the fourth differ.
TEST(Scrambler, DependsOnTheKeyBytes) {
  std::string a(10, 'q'), b = a;
  TZQ7DUPDades d1 = KeyedRecord(0), d2 = KeyedRecord(0);
  d2.BytesClau[3] ^= 1;
  ScrambleBackupBytes(d1, a.data(), 10);
  ScrambleBackupBytes(d2, b.data(), 10);
  EXPECT_EQ(a.substr(0, 3), b.substr(0, 3));
  EXPECT_NE(a[3], b[3]);
}

// The position stays at 0 as well, so calls made for an unprotected set leave no trace in the
// record.
TEST(Scrambler, DoesNothingForAnUnprotectedSet) {
  TZQ7DUPDades d = KeyedRecord(0);
  d.Protegida = false;
  std::string s = "dades";
  ScrambleBackupBytes(d, s.data(), 5);
  EXPECT_EQ(s, "dades");
  EXPECT_EQ(d.PosClau, 0);
}

// A protected set is sealed: its stream starts with the preamble (form,
// derivation cost, salt, check, stream header), never with a key that opens it.
class ProtectionPrefix : public ::testing::Test {
protected:
  void SetUp() override {
    // The cost of deriving a key is a global setting. TearDown puts the saved value back, as
    // otherwise the tests that run later in the same program would derive their keys at this one.
    cost_ = BackupKeyCost;
    BackupKeyCost = {1, 8192};
  }
  void TearDown() override { BackupKeyCost = cost_; }
  TZQ7CostClau cost_{};
};

TEST_F(ProtectionPrefix, APreambleOfTheSealedFormWithThePasswordNowhere) {
  TZQ7DUPDades d;
  d.Finestra.Contrasenya = "  aBc ";
  TStringStream s;
  // The last argument describes the set's files: a name, a byte 1, the size, a byte 1. An octal
  // escape ends after three digits, so "\0013" is byte 1 followed by the character 3.
  auto seal = WriteProtectionPrefix(d, s, "X.DBF\0013\001");
  ASSERT_TRUE(seal);
  EXPECT_TRUE(d.Protegida);
  const std::string bytes = s.DataString();
  ASSERT_EQ(bytes.size(), SealedPreambleSize());
  // The length is given so that exactly the eight leading bytes are compared, the closing byte 1
  // among them.
  EXPECT_EQ(bytes.substr(0, 8), std::string("ZQ7XIFR\x01", 8));
  EXPECT_EQ(bytes[8], 2) << "Argon2id";
  for (const char* p : {"aBc", "ABC", "abc"}) EXPECT_EQ(bytes.find(p), std::string::npos) << p;
  // The password opens it, in any case; another does not.
  TZQ7Obridor o;
  // The preamble has to be taken before a password is tried, since it carries the salt and the
  // cost. The wrong password goes first to show that a failed try does not spoil the next. ABC
  // then opens a set sealed with "  aBc ": blanks around it and case do not count.
  ASSERT_TRUE(o.TakePreamble(bytes.data(), bytes.size()));
  EXPECT_FALSE(o.TryPassword("abd"));
  EXPECT_TRUE(o.TryPassword("ABC"));
}

TEST_F(ProtectionPrefix, NoneForABlankPasswordOrADuplicate) {
  for (const auto& [op, pw] : std::vector<std::pair<uint8_t, std::string>>{
           {OperacioCopia, ""}, {OperacioCopia, "   "}, {OperacioDuplicat, "clau"}}) {
    TZQ7DUPDades d;
    d.Operacio = op;
    d.Finestra.Contrasenya = pw;
    // Protegida starts as true so that the test sees it cleared. A value left over from an earlier
    // set would otherwise have the data treated as protected with no preamble in front of it.
    d.Protegida = true;
    TStringStream s;
    EXPECT_FALSE(WriteProtectionPrefix(d, s, ""));
    EXPECT_FALSE(d.Protegida) << pw;
    EXPECT_EQ(s.Size(), 0) << pw;
  }
}

TEST_F(ProtectionPrefix, APasswordTheRestoreCannotTakeIsRefusedWithoutShowingIt) {
  TZQ7DUPDades d;
  d.Finestra.Contrasenya = std::string(34, 'k');
  TStringStream ok;
  EXPECT_NO_THROW(WriteProtectionPrefix(d, ok, ""));
  EXPECT_EQ(ok.Size(), static_cast<int64_t>(SealedPreambleSize()));
  d.Finestra.Contrasenya = std::string(35, 'k');
  // The first call left its key in the record, and a run keeps using that key. Dropping it makes
  // the second call look at the new password.
  d.Clau.reset();
  TStringStream s;
  try {
    WriteProtectionPrefix(d, s, "");
    ADD_FAILURE() << "a 35-character password was taken";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()).find("kkk"), std::string::npos);
  }
  // The refusal comes before the first byte is written, so no half preamble is left in the stream.
  EXPECT_EQ(s.Size(), 0);
}

// Clearing Clau stands for the start of a new run. Two runs of four sets must give 2 different
// salts and 8 different stream headers: the key is derived once and kept, while the header is made
// anew for each set. The salt is the 16 bytes from offset 25, the stream header the last 24 of the
// preamble.
TEST_F(ProtectionPrefix, OneKeyARunAndAFreshStreamHeaderASet) {
  TZQ7DUPDades d;
  d.Finestra.Contrasenya = "x";
  std::set<std::string> salts, headers;
  for (int run = 0; run < 2; ++run) {
    d.Clau.reset();
    for (int i = 0; i < 4; ++i) {
      TStringStream s;
      WriteProtectionPrefix(d, s, "");
      const std::string b = s.DataString();
      salts.insert(b.substr(25, 16));
      headers.insert(b.substr(SealedPreambleSize() - 24));
    }
  }
  EXPECT_EQ(salts.size(), 2u) << "a salt for each run";
  EXPECT_EQ(headers.size(), 8u) << "a stream header for each set";
}

// ---- data stream --------------------------------------------------------------------

class DataStreamTest : public BackupFixture {
protected:
  // The list names the files in another order than they were written, with an empty one in the
  // middle. The expected content is therefore b + a, 220,000 bytes: it follows the list, and the
  // empty file adds nothing.
  void SetUp() override {
    BackupFixture::SetUp();
    std::string a, b;
    for (int i = 0; i < 150000; ++i) a += static_cast<char>((i * 31) ^ (i >> 7));
    for (int i = 0; i < 70000; ++i) b += static_cast<char>("abcdefgh"[i % 8]);
    WriteOrigin("VLEMP01.DBF", a);
    WriteOrigin("VLEMP01.CDX", "");
    WriteOrigin("VLTRA01.DBF", b);
    D.FitxersGrup = {"VLTRA01.DBF", "VLEMP01.CDX", "VLEMP01.DBF"};
    expected_ = b + a;
  }
  std::string expected_;
};

TEST_F(DataStreamTest, UnprotectedSetIsOneZlibStreamOfTheFilesInHeaderOrder) {
  for (uint8_t level : {uint8_t(2), uint8_t(0)}) {
    D.NivellCompressio = level;
    // The count of bytes done adds up over calls, so it is cleared for each level. At the end it
    // must equal the size of the files, not that of the compressed data.
    D.BytesFets = 0;
    TStringStream s;
    ASSERT_TRUE(WriteSetDataStream(D, s, ListSetFiles(D)));
    const std::string data = s.DataString();
    ASSERT_GE(data.size(), 2u);
    EXPECT_EQ(static_cast<uint8_t>(data[0]), 0x78);
    EXPECT_EQ(static_cast<uint8_t>(data[1]), level ? 0x9C : 0x01) << "zlib's default level, or stored";
    // The repeating file makes the compressed stream shorter than its input. A stored stream is
    // longer, because zlib still adds its header, its block heads and its checksum.
    if (level) EXPECT_LT(data.size(), expected_.size());
    else EXPECT_GT(data.size(), expected_.size());
    const ReadBackSet r = ReadSetData(data, false);
    EXPECT_TRUE(r.Inflated);
    EXPECT_EQ(r.Content, expected_);
    EXPECT_EQ(D.BytesFets, static_cast<int64_t>(expected_.size()));
  }
}

TEST_F(DataStreamTest, ProtectedSetIsSealedAndOpensOnlyWithItsPasswordAndFileList) {
  const auto cost = BackupKeyCost;
  BackupKeyCost = {1, 8192};
  D.Finestra.Contrasenya = "Pa5";
  TStringStream s;
  const auto files = ListSetFiles(D);
  ASSERT_TRUE(WriteSetDataStream(D, s, files));
  // Opening needs no matching global setting, because the cost used for sealing is written in the
  // preamble. Putting the old value back before the set is read shows this.
  BackupKeyCost = cost;
  const std::string data = s.DataString();
  // Neither the password nor a recognisable piece of the files is in it.
  EXPECT_EQ(data.find("Pa5"), std::string::npos);
  EXPECT_EQ(data.find("abcdefgh"), std::string::npos);
  EXPECT_NE(data.substr(SealedPreambleSize(), 2), "\x78\x9C") << "no zlib stream in the clear";
  // The file list is part of what the password opens. Names and sizes separated by one blank are
  // enough here, though the real header pads its columns, so the values count and not their
  // layout. Adding 1 to the sizes further down is enough to keep the right password from opening
  // the set.
  std::string header = "Ficheros\r\n";
  for (const auto& f : files) header += f.Nom + " " + std::to_string(f.Mida) + "\r\n";
  const ReadBackSet r = ReadSetData(data, true, "pA5", header);
  EXPECT_TRUE(r.Opened);
  EXPECT_TRUE(r.Inflated);
  EXPECT_EQ(r.Content, expected_);
  EXPECT_FALSE(ReadSetData(data, true, "Pa6", header).Opened);
  // A header whose sizes were changed does not open it either.
  std::string changed = "Ficheros\r\n";
  for (const auto& f : files) changed += f.Nom + " " + std::to_string(f.Mida + 1) + "\r\n";
  EXPECT_FALSE(ReadSetData(data, true, "Pa5", changed).Opened);
  // Read as an unprotected set, the same bytes do not inflate.
  EXPECT_EQ(ReadSetData(data, false).Inflated, false);
}

TEST_F(DataStreamTest, AFileGoneAfterTheHeaderCancelsTheRun) {
  // The list is taken while the file still exists, as in a run where it goes away between the
  // header and the data. By then the header already promises its size, so the run is cancelled
  // with message 556 and the file is not skipped.
  const auto files = ListSetFiles(D);
  std::remove((root_ + "/C/KORVO/ORIGEN/VLEMP01.DBF").c_str());
  TStringStream s;
  EXPECT_FALSE(WriteSetDataStream(D, s, files));
  EXPECT_TRUE(D.Cancelat);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].Number, 556);
}

// VLEMP01.CDX is listed with 0 bytes and then grows to 5. Those five must stay out: the header's
// sizes tell where one file ends and the next begins, and extra bytes would shift all that
// follows.
TEST_F(DataStreamTest, AFileThatGrewIsTakenAtItsListedSize) {
  const auto files = ListSetFiles(D);
  WriteOrigin("VLEMP01.CDX", "grown");
  TStringStream s;
  ASSERT_TRUE(WriteSetDataStream(D, s, files));
  EXPECT_EQ(ReadSetData(s.DataString(), false).Content, expected_);
}

// The stream has to report each write as complete, since a smaller count would look like a failed
// write to its caller. The size is the sum, 3 + 2 = 5.
TEST(StreamNul, MeasuresAndReportsTheFullCount) {
  TZQ7StreamNul s;
  EXPECT_EQ(s.Write("abc", 3), 3);
  EXPECT_EQ(s.Write("de", 2), 2);
  EXPECT_EQ(s.Size(), 5);
}

}  // namespace
