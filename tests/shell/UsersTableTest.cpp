// The users table brought to the program's structure (an older table written
// by python3-dbf, read back by it), the user's settings applied to the
// globals, and the conversion of the payroll list expressions.
#include <sys/stat.h>

#include "ShellFixture.h"
#include "shell/ZQ7CONVL.h"
#include "xbase/CampoDefs.h"

namespace {

// Tests here lay down a users table with python3-dbf, run Upgrade and read the result back with
// python3-dbf, so what the program writes is judged by an independent reader.
class UsersTableUpgrade : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        if (!HavePythonDbf()) SKIP_OR_FAIL_MISSING("python3-dbf is not installed");
    }
    // The field count of the program's own definition of table 0, the same number
    // OpenTableByNumber is given in Upgrade.
    int Defined() const { return ZQ7GLOB->Fitxers[0].FieldDefs->Count(); }
    // Opens table 0 in a fresh object and closes it before returning, so that python3-dbf can read
    // the result. The answer tells whether the table was rebuilt, which lets a second call prove
    // that the first left nothing to do.
    bool Upgrade() {
        TZQ7Taula t(nullptr);
        TZQ7Taula* p = &t;
        OpenTableByNumber(p, 0);
        const bool rebuilt = UpgradeUsersTable(t, Defined());
        t.Close();
        return rebuilt;
    }
    std::string Users() const { return Native("C/KORVO/VELMORA.DBF"); }
};

// An older payroll users table: narrower fields, one-digit languages, icons
// of the old numbering, a field the user added after U_VERSION.
TEST_F(UsersTableUpgrade, AnOlderTableKeepsEveryValue) {
    int st = 0;
    // The backslashes pass through two languages: C++ turns \\xcd into \xcd, which Python reads as
    // the cp1252 byte for the accented I. A and B hold the same icons but differ in U_VERSION, 0
    // against 1, and B leaves blank most fields that have a default.
    const std::string made = Python(
        "import dbf, datetime\n"
        "def rot47(s): return ''.join(chr(33+(ord(c)-33+47)%94) if 33<=ord(c)<=126 else c for c in s)\n"
        "t=dbf.Table('" + Users() + "', 'U_CODIGO C(1); U_NOMBRE C(30); U_CLAVE C(10); U_FECHA D; U_CAM_FE C(1); "
        "U_ICONOS C(18); U_CACOL_TX C(8); U_EMPRESA C(4); U_SUBDAT C(60); U_IDPROG N(1,0); U_IDLIS N(1,0); "
        "U_FMTRECR C(21); U_FMTCHEQ C(21); U_VERSION N(1,0); U_MIO C(5)', dbf_type='db3', codepage='cp1252')\n"
        "t.open(dbf.READ_WRITE)\n"
        "t.append(('X','Supervisor','',datetime.date(2023,1,2),'S','',  '', '01', '\\\\KORVO\\\\DATOS\\\\',1,1,"
        "'','',1,''))\n"
        "t.append(('A','ANA GARC\\xcdA',rot47('ABC'),datetime.date(2024,3,5),'N','010224252623000000','000000FF',"
        "'7','\\\\KORVO\\\\DATOS\\\\',2,1,'MRECR07','MRECC05',0,'keep!'))\n"
        "t.append(('B','BEA','',None,'','010224252623000000','','','',0,0,'','',1,'b'))\n"
        "t.close()\n",
        &st);
    ASSERT_EQ(st, 0) << made;
    ASSERT_TRUE(Upgrade());
    EXPECT_FALSE(FileExists(Native("C/KORVO/VELMORA.CDX"))) << "the index is built again at the next opening";
    const std::string out = Python(
        "import dbf\n"
        "t=dbf.Table('" + Users() + "', codepage='cp1252'); t.open()\n"
        "print(t.field_names[-2], t.field_names[-1])\n"
        "for r in t:\n"
        "  print('|'.join(str(v).strip() for v in (r.u_codigo, r.u_nombre, r.u_clave, r.u_fecha, r.u_cam_fe, "
        "r.u_iconos, r.u_cacol_tx, r.u_cacol_fo, r.u_empresa, r.u_idprog, r.u_idlis, r.u_fmtrecr, r.u_fmtrern, "
        "r.u_fmtchqn, r.u_version, r.u_mio)))\n");
    // A, at version 0, has its icons renumbered: 24, 25 and 26 become 40, 41 and 42, while 23
    // stays. B, already at version 1, keeps the same string untouched. One-digit languages gain a
    // zero, blank colours and formats take defaults, and the new U_FMTRERN follows U_FMTRECR, so
    // MRECR07 gives MRERN07. The literal is split after \x8D because a hex escape would otherwise
    // swallow the following A.
    EXPECT_EQ(out,
              "u_version u_mio\n"
              "X|Supervisor||2023-01-02|S||FF000008|FF000005|01|01|01|MRECR01|MRERN01|MRECN01|1|\n"
              "A|ANA GARC\xC3\x8D" "A|" + Rot47("ABC") +
                  "|2024-03-05|N|010240414223000000|000000FF|FF000005|7|02|01|MRECR07|MRERN07|MRECN05|1|keep!\n"
                  "B|BEA||None|S|010224252623000000|FF000008|FF000005||00|00|MRECR01|MRERN01|MRECN01|1|b\n")
        << out;
    // The upgraded table is the program's own: nothing more to do.
    EXPECT_FALSE(Upgrade());
}

// U_EMPRESA four wide is the sole difference in structure, so the rebuild must narrow it without
// filling blanks, unlike the older table above, whose blank colours took defaults.
TEST_F(UsersTableUpgrade, OnlyTheCompanyWidthRebuildsWithoutDefaults) {
    EnsureUsersTable();
    AddUser("A", "Ana", "x", "07");
    // The same structure with U_EMPRESA four wide and an empty colour, by python3-dbf.
    int st = 0;
    // The rows are copied into tuples and the source closed before its files are removed and the
    // table is created anew. The blank after u_empresa in the prefix test keeps a longer field
    // name from matching. Record t[1] is the second one, A, as Python counts from zero.
    const std::string made = Python(
        "import dbf\n"
        "src=dbf.Table('" + Users() + "'); src.open()\n"
        "spec='; '.join(('U_EMPRESA C(4)' if f.startswith('u_empresa ') else f) for f in src.structure())\n"
        "rows=[tuple(r) for r in src]; src.close()\n"
        "import os\n"
        "for e in ('.DBF','.CDX','.FPT'):\n"
        "  p='" + Native("C/KORVO/VELMORA") + "'+e\n"
        "  os.path.exists(p) and os.remove(p)\n"
        "t=dbf.Table('" + Users() + "', spec, dbf_type='db3'); t.open(dbf.READ_WRITE)\n"
        "for r in rows: t.append(r)\n"
        "with t[1] as r: r.u_cacol_fo=''\n"
        "t.close()\n",
        &st);
    ASSERT_EQ(st, 0) << made;
    ASSERT_TRUE(Upgrade());
    const std::string out = Python("import dbf\nt=dbf.Table('" + Users() + "'); t.open()\n"
                                   "print([(r.u_codigo, r.u_empresa, r.u_cacol_fo.strip()) for r in t])\n");
    // U_EMPRESA is printed unstripped on purpose: the two blanks of X show that the field is two
    // wide again. The colour emptied for A must still be empty.
    EXPECT_EQ(out, "[('X', '  ', 'FF000005'), ('A', '07', '')]\n");
}

// An older product's table, open to every user, with a memo the user added:
// the rebuilt table and its memo hold the passwords and are no one's outside
// the owner's group, whatever the umask.
TEST_F(UsersTableUpgrade, TheRebuiltTableIsKeptFromOtherUsers) {
    int st = 0;
    const std::string made = Python(
        "import dbf, os\n"
        "t=dbf.Table('" + Users() + "', 'U_CODIGO C(1); U_CLAVE C(10); U_VERSION N(1,0); U_NOTA M', "
        "dbf_type='fp', codepage='cp1252')\n"
        "t.open(dbf.READ_WRITE)\n"
        "t.append(('X','secret',1,'a note'))\n"
        "t.close()\n"
        "for e in ('.DBF','.FPT'): os.chmod('" + Native("C/KORVO/VELMORA") + "'+e, 0o644)\n",
        &st);
    ASSERT_EQ(st, 0) << made;
    // A umask of 022 takes away only the write bits of group and others, so a file created with
    // the usual 0666 would end as 0644, readable by everyone. The rebuild therefore has to
    // restrict the mode itself to pass.
    const mode_t old = ::umask(022);
    const bool rebuilt = Upgrade();
    ::umask(old);
    // Checked only after the umask is restored: it belongs to the whole process, and a failed
    // ASSERT leaves the test at once.
    ASSERT_TRUE(rebuilt);
    for (const char* file : {"C/KORVO/VELMORA.DBF", "C/KORVO/VELMORA.FPT"}) {
        struct stat info {};
        ASSERT_EQ(::stat(Native(file).c_str(), &info), 0) << file;
        // Only the bits of other users must be clear; the group's are left unchecked. The next
        // check makes sure the owner can still read and write.
        EXPECT_EQ(info.st_mode & 07, 0u) << file;
        EXPECT_EQ(info.st_mode & 0600, 0600u) << file;
    }
    const std::string out = Python("import dbf\nt=dbf.Table('" + Users() + "'); t.open()\n"
                                   "print([(r.u_codigo, r.u_nota) for r in t])\n");
    EXPECT_EQ(out, "[('X', 'a note')]\n");
}

// ---- the user's settings -----------------------------------------------------------

struct PreferenceCase {
    const char* name;
    // Field names and texts written into the user's record before the settings are applied; fields
    // not listed keep what the new table holds.
    std::vector<std::pair<const char*, std::string>> fields;
    int monitors;
    uint8_t language;
    // Two help windows of five numbers each: monitor, X, Y, width and height, first from U_HELPM
    // to U_HELPH, then from the fields ending in G.
    std::array<int32_t, 10> help;
    std::string company;
};

class UserPreferences : public ShellFixture, public ::testing::WithParamInterface<PreferenceCase> {};

TEST_P(UserPreferences, ComeFromTheUsersRecord) {
    const PreferenceCase& c = GetParam();
    EnsureUsersTable();
    TZQ7Taula t(nullptr);
    TZQ7Taula* p = &t;
    OpenTableByNumber(p, 0);
    // Edits the record the table stands on after opening, which is the single one a new users
    // table has.
    t.Edit();
    for (const auto& [field, value] : c.fields) t.FieldByName(field)->SetAsString(value);
    t.Post();
    // Must be set before ApplyUserPreferences, since the expected help placement depends on how
    // many monitors there are.
    SessionHooks.MonitorCount = [&] { return c.monitors; };
    ZQ7GLOB->UserLetter = 'X';
    ApplyUserPreferences(t);
    auto& g = *ZQ7GLOB;
    EXPECT_EQ(g.LanguageNumber, c.language);
    EXPECT_EQ(g.HelpWindowPlacement, c.help);
    // The company number always comes out two characters wide: "7" gives "07" and an empty field
    // gives two blanks.
    EXPECT_EQ(UserCompanyNumber(t.FieldByName("U_EMPRESA")->AsString()), c.company);
    EXPECT_EQ(g.SpoolFolder, "C:\\KORVO\\SPOOLER\\");
    EXPECT_TRUE(DirectoryExists(Native("C/KORVO/SPOOLER")));
    t.Close();
}

// With a width of 300 the first help window keeps monitor 1 but its position and size become 0,
// while the second, 600 wide, is taken whole. Monitor 3 of only 2 becomes 0 and the 800 by 600
// size stays. A language that is not a number falls back to 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, UserPreferences,
    ::testing::Values(
        PreferenceCase{"CatalanUser", {{"U_IDPROG", "02"}}, 1, 2, {}, "  "},
        PreferenceCase{"InvalidLanguageIsSpanish", {{"U_IDPROG", "x"}}, 1, 1, {}, "  "},
        PreferenceCase{"HelpNarrowerThan500Cleared",
                       {{"U_HELPT", "D"}, {"U_HELPM", "1"}, {"U_HELPX", "100"}, {"U_HELPY", "100"},
                        {"U_HELPW", "300"}, {"U_HELPH", "600"}, {"U_HELPMG", "1"}, {"U_HELPXG", "10"},
                        {"U_HELPYG", "20"}, {"U_HELPWG", "600"}, {"U_HELPHG", "700"}},
                       2, 1, {1, 0, 0, 0, 0, 1, 10, 20, 600, 700}, "  "},
        PreferenceCase{"HelpOnAMissingMonitor",
                       {{"U_HELPT", "D"}, {"U_HELPM", "3"}, {"U_HELPX", "0"}, {"U_HELPY", "0"}, {"U_HELPW", "800"},
                        {"U_HELPH", "600"}},
                       2, 1, {0, 0, 0, 800, 600, 0, 0, 0, 0, 0}, "  "},
        PreferenceCase{"OneDigitCompany", {{"U_EMPRESA", "7"}}, 1, 1, {}, "07"}),
    [](const auto& Info) { return std::string(Info.param.name); });

// ---- payroll list expressions ----------------------------------------------------------

struct ExpressionCase {
    std::string in, out;
};
// Needs no ShellFixture, as the conversion is given a text and returns a text.
class PayrollExpression : public ::testing::TestWithParam<ExpressionCase> {};

TEST_P(PayrollExpression, MovesToThePayrollSheet) {
    EXPECT_EQ(ConvertPayrollExpression(GetParam().in), GetParam().out);
}

// Some inputs are replaced whole, such as the IIF, which becomes a plain comparison; in others
// only the field changes and the rest, like +1 or *2, is kept. Lower case is recognised in
// a_tipo_rae+A_RETRAE, yet a_mesnorm without its table prefix comes back as it was.
INSTANTIATE_TEST_SUITE_P(
    Cases, PayrollExpression,
    ::testing::Values(ExpressionCase{"VLTRX.A_MESNORM", "VLSAL.S_PERIODO"},
                      ExpressionCase{"VLTRX.A_RETCC+1", "RETCC+1"},
                      ExpressionCase{"IIF(A_RETRAE>0,1,0)", "RETCC <> 0"},
                      ExpressionCase{"a_tipo_rae+A_RETRAE", "(S_TIPO_CC<>0 AND RETCC<>0)"},
                      ExpressionCase{"T_EXC_DSMP*A_RETRAE", "RETCC"},
                      ExpressionCase{"T_EXC_DSMP*A_TIPO_RAE", "S_TIPO_CC"},
                      ExpressionCase{"VLTRX.A_TIPO_HE*2", "S_TIPO_HE*2"},
                      ExpressionCase{"a_mesnorm", "a_mesnorm"}));

// Each line is joined with a blank before it, so "A_LIQFIJO+" and "2" become " A_LIQFIJO+ 2" with
// the field then renamed; hence the leading blank expected. Lines holding only blanks leave an
// empty list, not one blank line.
TEST(PayrollExpressionLines, SeveralLinesBecomeOne) {
    std::vector<std::string> lines{"A_LIQFIJO+", "2"};
    ConvertPayrollExpressionLines(lines);
    EXPECT_EQ(lines, (std::vector<std::string>{" S_LIQUIDFI+ 2"}));
    std::vector<std::string> blank{"  "};
    ConvertPayrollExpressionLines(blank);
    EXPECT_TRUE(blank.empty());
}

}  // namespace
