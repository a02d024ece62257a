// The main window's logic: the layout for the screen, the restart's command
// line, the user's record at the end, the extra modules' tables (written by
// python3-dbf) and the developers' export lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>

#include "platform/rtl/DateTime.h"
#include "shell/ZQ7MAIN.h"
#include "tests/shell/ShellFixture.h"

namespace {

// Checks window logic mostly by passing plain values to free functions and comparing the returned
// struct, text or list, so no window is opened. The restart cases feed one parameterised test. The
// MainWindowFiles tests work on real files instead: a program path such as C:\KORVO\DATOS2 lies
// under root_ as C/KORVO/DATOS2. Where a DBF table is involved, Python or Perl prepares it or
// reads it back, independently of the code under test, and a missing module fails the test instead
// of skipping it.
struct RestartCase {
    const char* name;
    TRestartRequest request;
    std::vector<std::string> expected;
};

class RestartTest : public ::testing::TestWithParam<RestartCase> {};

// Lists compare element by element, so the order counts too: user letter, password switch, the
// switches carried over, then the action to do next.
TEST_P(RestartTest, WritesTheUserTheSwitchesAndWhatToDoNext) {
    EXPECT_EQ(RestartArguments(GetParam().request), GetParam().expected) << GetParam().name;
}

// The requests are filled by position, so a field added or moved in TRestartRequest shifts every
// case. The third case also shows that old switches are matched whatever their letter case:
// /ventana:9 and /qgg:x are both dropped, and the window 10232 gives way to the transform flag.
INSTANTIATE_TEST_SUITE_P(
    MainWindow, RestartTest,
    ::testing::Values(
        // The older password, the window and the exercise of the first start are not written again.
        RestartCase{"exercise",
                    {'X', "", {"X", "/QGG:old", "/1024", "/VENTANA:10100", "/CREAREJERCICIO:2012"}, 2013, false, 0},
                    {"X", "/1024", "/CREAREJERCICIO:2013"}},
        RestartCase{"window",
                    {'A', "/QGG:/tmp/zqpw1", {"A", "/RESAUTO", "/TRANSFORMAR1"}, 0, false, 10232},
                    {"A", "/QGG:/tmp/zqpw1", "/RESAUTO", "/VENTANA:10232"}},
        RestartCase{"transform wins over the window",
                    {'B', "", {"/ventana:9", "/qgg:x"}, 0, true, 10232},
                    {"B", "/TRANSFORMAR1"}}),
    [](const auto& Info) {
        // GoogleTest accepts only letters, digits and underscores in these names, and they must be
        // unique. "transform wins over the window" becomes transform_wins_over_the_window. The
        // cast matters because isalnum is undefined for negative char values.
        std::string n = Info.param.name;
        for (char& c : n)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return n;
    });

// Each layout starts from the input's defaults or from a copy of an earlier input, so only the
// fields assigned below differ. Changing the defaults, or small, therefore alters the later cases
// as well.
TEST(MainWindowLayout, WideScreensHaveTheSideBarAndSmallOnesTheKeysInTheHeader) {
    TMainLayoutInput wide;
    const TMainLayout w = ComputeMainLayout(wide);
    EXPECT_TRUE(w.SideBarVisible);
    EXPECT_FALSE(w.CompactHeader);
    EXPECT_FALSE(w.TwoRowHeader);
    EXPECT_EQ(w.CompanyNameWidth, 447);
    EXPECT_EQ(w.ToolbarHeight, 48);
    EXPECT_EQ(w.Keys[0].Left, 151);
    EXPECT_EQ(w.Keys[0].Top, 51);
    // The fifth key hangs on the side bar's tile 9, three pixels below its top: 266 + 3 = 269.
    EXPECT_EQ(w.Keys[4].Top, SideBarTileTop(9) + 3);
    EXPECT_EQ(SideBarTileTop(9), 266);
    EXPECT_EQ(SideBarTileTop(16), 622);

    TMainLayoutInput small;
    small.ClientWidth = 1024;
    small.MonitorHeight = 768;
    const TMainLayout s = ComputeMainLayout(small);
    EXPECT_FALSE(s.SideBarVisible);
    EXPECT_TRUE(s.KeysInHeader);
    EXPECT_TRUE(s.TwoRowHeader);
    EXPECT_EQ(s.ToolbarHeight, 39);
    // Within each group of four the keys step by 34, their own height. From the fourth to the
    // fifth the step is 48 (104 to 152), which leaves a gap of 14 between F8 and F9.
    const int lefts[8] = {2, 36, 70, 104, 152, 186, 220, 254};
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(s.Keys[static_cast<size_t>(k)].Left, lefts[k]) << "F" << k + 5;
        EXPECT_EQ(s.Keys[static_cast<size_t>(k)].Height, 34);
    }

    TMainLayoutInput low = small;
    low.ClientWidth = 1280;
    low.MonitorHeight = 720;
    low.Switch1024 = true;
    const TMainLayout l = ComputeMainLayout(low);
    EXPECT_TRUE(l.CompactHeader);
    EXPECT_FALSE(l.TwoRowHeader);
    EXPECT_EQ(l.CompanyNameWidth, 327);

    // Even with the default width, docked help together with a height of 720 moves the keys into
    // the header, and there they are 30 high instead of 34.
    TMainLayoutInput docked = wide;
    docked.HelpDocked = true;
    docked.MonitorHeight = 720;
    const TMainLayout d = ComputeMainLayout(docked);
    EXPECT_TRUE(d.KeysInHeader);
    EXPECT_EQ(d.Keys[0].Height, 30);

    TMainLayoutInput hq = small;
    hq.HQHJ = true;
    EXPECT_FALSE(ComputeMainLayout(hq).SideBarVisible);
    EXPECT_FALSE(ComputeMainLayout(hq).CompactHeader);
}

// A true first argument refuses the keys even at a height of 2000. Otherwise the limit lies
// somewhere between 700 and 850; its exact value is not pinned here.
TEST(MainWindowLayout, TheLastFourKeysNeedRoomBelowThem) {
    EXPECT_TRUE(BottomKeysFit(false, 850, 0));
    EXPECT_FALSE(BottomKeysFit(false, 700, 0));
    EXPECT_FALSE(BottomKeysFit(true, 2000, 0));
}

// The limits are what four characters can hold: 9999 upwards, but only -999 downwards because the
// sign takes one place.
TEST(MainWindowClose, HelpCoordinatesStayWithinTheFieldsRange) {
    EXPECT_EQ(ClampHelpCoordinate(12000), 9999);
    EXPECT_EQ(ClampHelpCoordinate(-5000), -999);
    EXPECT_EQ(ClampHelpCoordinate(320), 320);
}

// The numeric codes choose the words: type 0 gives tCaracter, 1 tNumeric and 9 tMoneda, while the
// last argument gives d_No, d_Lectura or d_Total for 0, 1 and 2. A decimals value of 98 is written
// as 0. The key line keeps the field's prefix, so E_COD yields E_ID.
TEST(MainWindowExports, StructureLinesAsTheNewerSeriesDeclaresThem) {
    EXPECT_EQ(StructureFieldLine("E_NOMBRE", 0, 120, 0, 2), "    Add('E_NOMBRE',    tCaracter,  tCNormal,    120,0,d_Total);");
    EXPECT_EQ(StructureFieldLine("E_COD", 0, 8, 0, 0), "    Add('E_COD',       tCaracter,  tCNormal,   8,0,d_No);");
    EXPECT_EQ(StructureFieldLine("E_IMPORTE", 9, 12, 2, 1),
              "    Add('E_IMPORTE',   tMoneda,    tCNormal,  12,2,d_Lectura);");
    EXPECT_EQ(StructureFieldLine("E_NUM", 1, 5, 98, 2), "    Add('E_NUM',       tNumeric,   tCNormal,   5,0,d_Total);");
    EXPECT_EQ(StructureKeyLine("E_COD"), "    Add('E_ID',        tNumeric,  tcPrimarykeyGenerator,  16,0,d_No);");
    std::string bad;
    EXPECT_EQ(ContentExportLine(53000, {"01", "Ana"}, bad), "53000,\"01|Ana\"\r\n");
    EXPECT_EQ(bad, "");
    // The values go out unchanged even when they hold the quote or the bar that the line itself
    // uses; bad tells the caller which of those characters turned up.
    EXPECT_EQ(ContentExportLine(53001, {"a\"b", "c|d"}, bad), "53001,\"a\"b|c|d\"\r\n");
    EXPECT_EQ(bad, "\"|");
}

// A leading dot, after any blanks, marks the agenda as protected. The dot is not text itself, so "
// . " stays closed even with the flag set.
TEST(MainWindowAgenda, OpensByItselfOnlyWithText) {
    EXPECT_FALSE(AgendaShowsAtOpening("   ", false));
    EXPECT_FALSE(AgendaShowsAtOpening(" . ", true));
    EXPECT_TRUE(AgendaShowsAtOpening(".Solo el supervisor", true));
    EXPECT_TRUE(AgendaShowsAtOpening("Llamar al banco", false));
    EXPECT_TRUE(AgendaIsProtected("  .x"));
    EXPECT_FALSE(AgendaIsProtected("x."));
}

TEST(MainWindowAgenda, PrintLinesKeepEveryCharacterOfALongLine) {
    const struct {
        const char* name;
        std::string agenda;
        std::vector<std::string> lines;
    } cases[] = {
        {"lines of the memo, its closing break dropped", "uno\r\ndos\r\n", {"uno", "dos"}},
        {"an empty line in between stays", "uno\r\n\r\ntres", {"uno", "", "tres"}},
        {"a line of 85 goes on in the next record", std::string(80, 'a') + "bbbbb", {std::string(80, 'a'), "bbbbb"}},
        {"exactly the field's length is one record", std::string(80, 'c'), {std::string(80, 'c')}},
        {"nothing prints nothing", "", {}},
    };
    // Long lines are cut at 80 characters: 85 give records of 80 and 5, and exactly 80 must not
    // add an empty one.
    for (const auto& c : cases) EXPECT_EQ(AgendaPrintLines(c.agenda), c.lines) << c.name;
}

class MainWindowFiles : public ShellFixture {
protected:
    // Error output is merged into the result so that a failure shows the command's own message. A
    // command whose output is compared must therefore print no warnings.
    std::string Run(const std::string& Command) {
        int st = -1;
        std::string out = RunCmd(Command + " 2>&1", &st);
        EXPECT_EQ(st, 0) << Command << "\n" << out;
        return out;
    }
};

TEST_F(MainWindowFiles, TheEndStoresTheWorkingDateUnlessTheUserKeepsItDaily) {
    if (std::system("perl -MXBase -e1 >/dev/null 2>&1") != 0) FAIL() << "Perl's XBase (libdbd-xbase-perl) is missing";
    EnsureUsersTable();
    TZQ7GLOB& g = *ZQ7GLOB;
    g.UserLetter = 'X';
    const std::string users = MapPath(UsersFileName());
    TUserCloseState state;
    // The 0.75 is a time of day, 18:00. The table must receive the date alone, 20260314.
    state.WorkingDate = EncodeDate(2026, 3, 14) + 0.75;
    // A new user's date changes daily; this one keeps the date worked with.
    const std::string setDaily = "/usr/bin/python3 -c \"import dbf; t=dbf.Table('" + users +
                                 "'); t.open(dbf.READ_WRITE)\nfor r in t:\n  dbf.write(r, u_cam_fe='%s')\nt.close()\"";
    // The text built above serves as the format here, so its only percent sign may be the %s that
    // takes the flag. The flag is written to every record.
    auto daily = [&](const char* Flag) {
        char line[600];
        std::snprintf(line, sizeof line, setDaily.c_str(), Flag);
        Run(line);
    };
    daily("N");
    StoreUserAtClose('X', state);
    // Every record is printed, so a second user in the table would also break the comparison.
    const std::string read =
        "perl -MXBase -e 'my $t = XBase->new(shift) or die XBase->errstr; for my $i (0 .. $t->last_record) {"
        " my $r = $t->get_record_as_hash($i); print $r->{U_CODIGO}, \"=\", $r->{U_FECHA}, \"\\n\" }' '" + users + "'";
    EXPECT_EQ(Run(read), "X=20260314\n");
    // A user whose date changes daily keeps the stored one.
    daily("S");
    // The date must differ from the stored one, or an unwanted write would go unnoticed.
    state.WorkingDate = EncodeDate(2026, 4, 1);
    StoreUserAtClose('X', state);
    EXPECT_EQ(Run(read), "X=20260314\n");
}

TEST_F(MainWindowFiles, ACompanyIsInAFolderWhenItsCompanyTableIs) {
    // The table looked for is this name plus the company in two digits, so "7" and "07" both lead
    // to VLINI07.DBF. Its content is just "x": being there is enough.
    ZQ7GLOB->Fitxers[17].Name = "VLINI";
    ForceDirectories(root_ + "/C/KORVO/DATOS2");
    std::ofstream(root_ + "/C/KORVO/DATOS2/VLINI07.DBF") << "x";
    EXPECT_TRUE(CompanyExistsInFolder("C:\\KORVO\\DATOS2\\", "7"));
    EXPECT_TRUE(CompanyExistsInFolder("C:\\KORVO\\DATOS2", "07"));
    EXPECT_FALSE(CompanyExistsInFolder("C:\\KORVO\\DATOS2\\", "08"));
    EXPECT_FALSE(CompanyExistsInFolder("C:\\KORVO\\DATOS\\", "07"));
}

TEST_F(MainWindowFiles, ExtraModulesComeFromTheProgramsModuleTablesTenAtMost) {
    if (std::system("/usr/bin/python3 -c 'import dbf' >/dev/null 2>&1") != 0) FAIL() << "python3-dbf is missing";
    const std::string folder = root_ + "/C/KORVO/VELMORA";
    ForceDirectories(folder);
    // Two tables: the first with seven modules, Catalan texts and the
    // exclusive mark; the second without DESCRI_2 and with five more.
    Run("/usr/bin/python3 -c \"import dbf\n"
        "t=dbf.Table('" + folder + "/VL01_CMP.DBF', 'DESCRI_1 C(40); DESCRI_2 C(40); MODULO C(60); EXCLUSIVO C(1)',"
        " dbf_type='db3'); t.open(dbf.READ_WRITE)\n"
        "for i in range(7): t.append(('Modulo %d' % i, 'Modul %d' % i, '*MOD%d.EXE' % i, 's' if i == 1 else 'N'))\n"
        "t.close()\n"
        "u=dbf.Table('" + folder + "/VL02_CMP.DBF', 'DESCRI_1 C(40); MODULO C(60)', dbf_type='db3');"
        " u.open(dbf.READ_WRITE)\n"
        "for i in range(5): u.append(('Extra %d' % i, 'EXT%d.EXE' % i))\n"
        "u.close()\"");
    const std::vector<TExtraModule> m = ReadExtraModules("C:\\KORVO\\VELMORA\\", "VL", 2);
    // Seven and five modules make twelve, so the last two of the second table are cut off and
    // entries 7 to 9 are Extra 0 to Extra 2.
    ASSERT_EQ(m.size(), 10u);
    EXPECT_EQ(m[0].Caption, "Modul 0");
    // Tags run on from 10240 by position across both tables, which makes the tenth 10249.
    EXPECT_EQ(m[0].Tag, 10240);
    // The mark was written as a lowercase s, so its case must not matter.
    EXPECT_TRUE(m[1].Exclusive);
    EXPECT_FALSE(m[2].Exclusive);
    EXPECT_EQ(m[7].Caption, "Extra 0");   // the Spanish text where the table has no Catalan one
    EXPECT_EQ(m[9].Tag, 10249);
    // The asterisk stored before MOD1.EXE is not part of the file name and has to go.
    EXPECT_EQ(ExtraModuleProgram("C:\\KORVO\\VELMORA\\", m[1].ModuleFile), "C:\\KORVO\\VELMORA\\MOD1.EXE");
    EXPECT_EQ(ExtraModuleHandOver(4242), "4242                ");
    TModuleStart s;
    s.UserLetter = 'A';
    s.Company = "01";
    // Zero is a real position: it must still appear as /LEFT:0 and not be left out as unset.
    s.Left = 0;
    s.Top = 22;
    s.ClientWidth = 1089;
    s.ClientHeight = 900;
    EXPECT_EQ(ExtraModuleArguments(s), (std::vector<std::string>{"A", "01", "/LEFT:0", "/TOP:22", "/CLIENTWIDTH:1089",
                                                                  "/CLIENTHEIGHT:900"}));
}

}  // namespace
