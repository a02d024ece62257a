// A user's terminal settings in the users table: colour codes both ways, the
// defaults a new user receives (read back by python3-dbf), the page restores
// that write only what the person could change, and the fonts and colours
// that reach the running program for the logged-in user only.
#include "ShellFixture.h"
#include "shell/ZQ7TERM.h"

#include <set>

namespace {

// Checks the terminal settings kept in a user's record and the choices made from them at login.
// Pure functions (colour codes, product icons, login layout) are run from tables of cases. The
// TerminalSettings tests work on a real users table in the temporary drive: a user is appended
// with defaults, changed through the table class or Python, and then read back from the file or
// applied to the globals. Records have to be posted and the table closed before Python reads the
// file.
struct ColourCase {
    const char* text;
    uint32_t fallback;
    uint32_t expected;
};
class ReadColourCodeTest : public ::testing::TestWithParam<ColourCase> {};

TEST_P(ReadColourCodeTest, ReadsHexOrFallsBack) {
    EXPECT_EQ(ReadColourCode(GetParam().text, GetParam().fallback), GetParam().expected) << GetParam().text;
}

// Fewer than eight digits are accepted ("12345" gives 0x12345) and so is lower case; blanks, a
// letter beyond F or a ninth digit give the fallback. The fallbacks differ from the colours in the
// valid rows, so a wrongly refused text cannot pass.
INSTANTIATE_TEST_SUITE_P(Table, ReadColourCodeTest, ::testing::Values(
    ColourCase{"FF000008", 1, 0xFF000008}, ColourCase{"00E1FFFF", 1, 0xE1FFFF}, ColourCase{"12345", 1, 0x12345},
    ColourCase{"  ", 7, 7}, ColourCase{"00GG0000", 5, 5}, ColourCase{"123456789", 9, 9}, ColourCase{"00ffffff", 1, 0xFFFFFF}));

// The reverse direction pads with zeros to eight digits, so 0xE1FFFF becomes "00E1FFFF" and zero
// is written in full.
TEST(ColourCode, IsEightUpperCaseDigits) {
    EXPECT_EQ(ColourCode(0xFF000008), "FF000008");
    EXPECT_EQ(ColourCode(0xE1FFFF), "00E1FFFF");
    EXPECT_EQ(ColourCode(0xFFFFFF), "00FFFFFF");
    EXPECT_EQ(ColourCode(0), "00000000");
}

class TerminalSettings : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        // The table is made in the data root, which the base SetUp has to prepare first.
        EnsureUsersTable();
    }
    // A user appended with the defaults of a new user, as the users window makes him.
    void NewUser(const std::string& Letter, const std::string& SmtpPassword) {
        TZQ7Taula t(nullptr);
        TZQ7Taula* p = &t;
        OpenTableByNumber(p, 0);
        t.Append();
        t.FieldByName("U_CODIGO")->SetAsString(Letter);
        t.FieldByName("U_NOMBRE")->SetAsString("Nuevo");
        // Set before the defaults are applied, so that the test can see whether they overwrite a
        // password already given.
        t.FieldByName("U_CL_SMTP")->SetAsString(SmtpPassword);
        SetNewUserDefaults(t);
        t.Post();
        t.Close();
    }
    // Joins the stripped fields with "|" in the order asked for, and print adds the line end. An
    // unknown letter gives an empty text, and a Python error appears in the result, since error
    // output is captured too.
    std::string Read(const std::string& Letter, const std::string& Fields) {
        return Python("import dbf\n"
                      "t=dbf.Table('" + Native("C/KORVO/VELMORA.DBF") + "'); t.open()\n"
                      "for r in t:\n"
                      "  if r.u_codigo=='" + Letter + "': print('|'.join(str(r[f]).strip() for f in '" + Fields +
                      "'.split()))\n");
    }
};

TEST_F(TerminalSettings, ANewVelmoraUserGetsTheProductsDefaults) {
    if (!HavePythonDbf()) SKIP_OR_FAIL_MISSING("python3-dbf is not installed");
    NewUser("N", "  ");
    NewUser("M", "clave");
    // The closing "|" before the line end is the blank mail password, which stays blank; the "S"
    // before it belongs to u_cam_fe.
    EXPECT_EQ(Read("N", "u_iconos u_fmttrpa u_ftrpa_i u_cacol_tx u_cacol_fo u_cicol_tx u_cicol_fo u_fin_nomb u_fin_esti "
                        "u_fin_tama u_fic_nomb u_fic_tama u_fie_nomb u_fie_tama u_marin u_marde u_marin_2 u_marde_2 "
                        "u_txgr_2 u_membr u_pauta u_idprog u_cam_fe u_cl_smtp"),
              "040102030410050612|MTRPA01|1|FF000008|FF000005|FF000008|00E1FFFF|Arial|00|9|AbadiMT|10|"
              "Arial Narrow|7|15|7|15|7|G|S|N|01|S|\n");
    // A mail password already given is kept.
    EXPECT_EQ(Read("M", "u_cl_smtp"), "clave\n");
}

struct ProductCase {
    const char* program;
    const char* edition;
    const char* icons;
};
class ProductIconTest : public ::testing::TestWithParam<ProductCase> {};

TEST_P(ProductIconTest, FollowsProgramAndEdition) {
    // This suite does not use ShellFixture, so the globals must be made before the names are set
    // in them.
    InitZQ7GLOB();
    ZQ7GLOB->ProgramName = GetParam().program;
    ZQ7GLOB->EditionLetter = GetParam().edition;
    EXPECT_EQ(ProductIconString(), GetParam().icons);
}

// The edition matters for MUNDAR, where E and D share one string and A has another; a program that
// is not known gets an empty string.
INSTANTIATE_TEST_SUITE_P(Table, ProductIconTest, ::testing::Values(
    ProductCase{"MUNDAR", "A", "050103040507121344"}, ProductCase{"MUNDAR", "E", "050103050708131444"},
    ProductCase{"MUNDAR", "D", "050103050708131444"}, ProductCase{"VELMORA", " ", "040102030410050612"},
    ProductCase{"KIRVOS", " ", "000102030405060744"}, ProductCase{"OTRO", " ", ""}));

TEST_F(TerminalSettings, RestoresWriteOnlyWhatThePersonCouldChange) {
    if (!HavePythonDbf()) SKIP_OR_FAIL_MISSING("python3-dbf is not installed");
    NewUser("N", "");
    // The script changes all records, not just N, and closes the table before the program opens it
    // again.
    Python("import dbf\n"
           "t=dbf.Table('" + Native("C/KORVO/VELMORA.DBF") + "'); t.open(dbf.READ_WRITE)\n"
           "for r in t:\n"
           "  with r: r.u_tecpro2='hola'; r.u_tecpro3='adios'; r.u_cacol_fo='0000FF00'; r.u_idprog='02';"
           " r.u_nomimp='HP'; r.u_nomimp_2='Epson'; r.u_txgr='T'; r.u_fontxt='Courier'; r.u_txgr_2='G';"
           " r.u_fontxt_2='Roman'; r.u_marsu_2=5; r.u_idlis_2='02'\n"
           "t.close()\n");
    // Slot 2's controls are off, and so are the second programmable key and the language.
    const std::set<std::string> off{"NomImp2", "MEsqImp2", "MSupImp2", "ModoImp2", "IdiomaLlistesImp2",
                                    "CheckMembret2", "CheckPautado2", "CheckColorImp2", "TeclaF3", "Idioma"};
    // Stands in for the window: given a control's name, it says whether the person could have
    // changed it.
    const auto editable = [&](const std::string& C) { return off.count(C) == 0; };
    TZQ7Taula t(nullptr);
    TZQ7Taula* p = &t;
    OpenTableByNumber(p, 0);
    // The restores write into the current record, so N has to be found and put in edit mode first,
    // and Post then stores both restores at once.
    ASSERT_TRUE(SeekUser(t, "N"));
    t.Edit();
    RestoreIdentificationDefaults(t, editable);
    RestorePrintingDefaults(t, editable);
    t.Post();
    t.Close();
    // Compare with the values written above: u_tecpro2 is emptied and u_cacol_fo returns to
    // FF000005, while "adios", language 02, "Epson" and margin 5 survive because their controls
    // are off. u_fontxt_2 is emptied all the same, although it belongs to slot 2.
    EXPECT_EQ(Read("N", "u_tecpro2 u_tecpro3 u_cacol_fo u_idprog u_nomimp u_txgr u_fontxt u_nomimp_2 u_txgr_2 "
                        "u_fontxt_2 u_marsu_2 u_idlis_2"),
              "|adios|FF000005|02||G||Epson|G||5|02\n");
}

TEST_F(TerminalSettings, FontsAndColoursReachTheProgramForTheLoggedInUserOnly) {
    NewUser("N", "");
    TZQ7Taula t(nullptr);
    TZQ7Taula* p = &t;
    OpenTableByNumber(p, 0);
    ASSERT_TRUE(SeekUser(t, "N"));
    t.Edit();
    t.FieldByName("U_CACOL_FO")->SetAsString("00FFFFFF");
    // Not a hex number, so applying the record has to fall back to the default text colour.
    t.FieldByName("U_CICOL_TX")->SetAsString("XYZ");
    t.FieldByName("U_FIN_NOMB")->SetAsString("Arial");
    t.FieldByName("U_FIN_ESTI")->SetAsString("11");
    t.FieldByName("U_FIN_TAMA")->SetAsInteger(10);
    t.Post();
    TZQ7GLOB& g = *ZQ7GLOB;
    // The record belongs to N, so with X logged in the marker colour 0x123456 must still be there
    // after the call.
    g.UserLetter = 'X';
    g.FieldBackColour = 0x123456;
    ApplyFontsAndColours(t);
    EXPECT_EQ(g.FieldBackColour, 0x123456u) << "another user's record changes nothing";
    // The same record now belongs to the logged-in user, and its values replace the globals.
    g.UserLetter = 'N';
    ApplyFontsAndColours(t);
    EXPECT_EQ(g.FieldBackColour, 0xFFFFFFu);
    EXPECT_EQ(g.FocusedFieldFontColour, DefaultInactiveText);
    EXPECT_EQ(g.FocusedFieldColour, DefaultInactiveBack);
    EXPECT_EQ(g.UserFontFIN.Name, "Arial");
    EXPECT_EQ(g.UserFontFIN.Style, "11");
    EXPECT_EQ(g.UserFontFIN.Size, 10);
    // This font was not changed above, so it shows the name a new user receives by default.
    EXPECT_EQ(g.UserFontFIC.Name, "AbadiMT");
    t.Close();
}

}  // namespace

namespace {

// One screen situation and the layout expected for it; the name also becomes the name of the test.
struct LayoutCase {
    const char* name;
    const char* prefix;
    int width;
    bool pda, scaled, scaledLocal, remote;
    TLoginLayout expected;
};
class LoginLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LoginLayoutTest, TheFirstLayoutThatAppliesIsTaken) {
    const LayoutCase& c = GetParam();
    EXPECT_EQ(ChooseLoginLayout(c.prefix, c.width, c.pda, c.scaled, c.scaledLocal, c.remote), c.expected);
}

// Several rows meet more than one condition and so fix the order of the choice. JX at 480 is
// Wide480, but with scaling and a remote session it becomes RemoteScaled; the same two flags under
// VL at 800 give Ordinary. A PDA counts as hand-held at 640 but not at 800.
INSTANTIATE_TEST_SUITE_P(Table, LoginLayoutTest, ::testing::Values(
    LayoutCase{"HandHeld240", "QF", 240, false, false, false, false, TLoginLayout::HandHeld},
    LayoutCase{"PdaUpTo640", "VL", 640, true, false, false, false, TLoginLayout::HandHeld},
    LayoutCase{"PdaWiderIsNotHandHeld", "VL", 800, true, false, false, false, TLoginLayout::Ordinary},
    LayoutCase{"Wide480", "JX", 480, false, false, false, false, TLoginLayout::Wide480},
    LayoutCase{"Scaled480IsNotWide", "JX", 480, false, true, false, true, TLoginLayout::RemoteScaled},
    LayoutCase{"RemoteScaledOnlyPointOfSale", "VL", 800, false, true, false, true, TLoginLayout::Ordinary},
    LayoutCase{"ScaledLocal", "VL", 1024, false, true, true, false, TLoginLayout::Scaled320},
    LayoutCase{"Remote320", "VL", 320, false, false, false, true, TLoginLayout::Scaled320},
    LayoutCase{"Desktop", "QF", 1280, false, false, false, false, TLoginLayout::Ordinary}),
    [](const auto& Info) { return std::string(Info.param.name); });

TEST_F(TerminalSettings, ThePointOfSaleTerminalTypeComesFromTheFirstUser) {
    {
        // The block ends the table object's life, so the value is posted and the table closed
        // before the terminal type is asked for.
        TZQ7Taula t(nullptr);
        TZQ7Taula* p = &t;
        OpenTableByNumber(p, 0);
        // No letter is sought: the setting is taken from the table's first record, whoever is
        // logged in.
        t.First();
        t.Edit();
        t.FieldByName("U_TIPTPV")->SetAsString("SB");
        t.Post();
        t.Close();
    }
    // "SB" is already stored here, so the "N" comes from the prefix VL and not from an empty
    // field.
    EXPECT_EQ(LoginTerminalType(), "N") << "a program that is not a point of sale";
    ZQ7GLOB->TablePrefix = "QF";
    EXPECT_EQ(LoginTerminalType(), "SB");
    // The fixture's own prefix is put back before TearDown ends the user session.
    ZQ7GLOB->TablePrefix = "VL";
}

}  // namespace
