// The common data of a data root: the conversions of the users, access levels
// and macros, and the whole common-data run on both servers with older tables
// written by python3-dbf and macro files written by the test itself.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/TestDirs.h"
#include "TRRunFixture.h"
#include "core/ZQ7Funcions.h"
#include "platform/sql/SqlConnection.h"
#include "sqldb/ZQ8DefsFuncions.h"
#include "reports/VLInformesTransformaZQ7.h"
#include "transfer/TRComu.h"
#include "transfer/TRResultat.h"
#include "transfer/TRTRAR.h"
#include "transfer/TRTRARF.h"

namespace {

using namespace trrun;

// ---- conversions ----------------------------------------------------------------------

TEST(UserConversions, IconListsMapTheirOperationCodes) {
    // The code 40 stands twice on purpose: the expected "01" for it shows that the first pair wins
    // and 9 is never used.
    const TOperationPairs pairs{{40, 1}, {41, 3}, {40, 9}};
    struct Case {
        std::string in, out;
        bool withPairs;
    };
    // A list is read in cells of two characters. "AB4041" splits into AB, 40 and 41; AB has no
    // pair and stays, 40 becomes 01 and 41 becomes 03. With no pairs at all the result is empty,
    // not the unchanged input.
    for (const Case& c : {Case{"AB4041", "AB0103", true}, Case{"AB4041", "", false}, Case{"A", "", true},
                          Case{"AB", "AB", true}, Case{"AB40417", "AB0103", true},   // a last single character goes
                          Case{"XY9940", "XY9901", true}}) {                         // codes without a pair stay
        SCOPED_TRACE(c.in);
        EXPECT_EQ(ConvertIconList(c.in, c.withPairs ? pairs : TOperationPairs()), c.out);
    }
}

TEST(UserConversions, ColoursKeepOnlyWhatDiffersFromTheDefault) {
    struct Case {
        std::string in;
        uint32_t def;
        std::string out;
    };
    // The eight characters are a hexadecimal number compared with the default as a whole. An equal
    // or blank value gives an empty text, any other its last six digits: 00FF8000 against FF000008
    // gives FF8000. The last case differs from its default by one unit and is still kept.
    for (const Case& c : {Case{"FF000008", 0xFF000008, ""}, Case{"00FF8000", 0xFF000008, "FF8000"},
                          Case{"        ", 0xFF000005, ""}, Case{"00E1FFFF", 0x00E1FFFF, ""},
                          Case{"00E1FFFE", 0x00E1FFFF, "E1FFFE"}}) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(ConvertUserColour(c.in, c.def), c.out);
    }
}

// Length alone does not decide: USB1 also has four characters and stays, while LPT1 and COM3 go.
// LPT10 stays because of its fifth character.
TEST(UserConversions, PortsOfFourCharactersAreDropped) {
    for (auto [in, out] : std::vector<std::pair<std::string, std::string>>{
             {"LPT1", ""}, {"COM3", ""}, {"LPT10", "LPT10"}, {"USB1", "USB1"}, {"\\\\SRV\\ETIQ", "\\\\SRV\\ETIQ"}})
        EXPECT_EQ(ConvertPrinterPort(in), out) << in;
}

// The older scramble of printable characters, as the older series documents it
// (a rotation by 47 within "!" .. "~"), written here on its own.
std::string Rot47(const std::string& s) {
    std::string r = s;
    // The range holds 94 characters and 47 is half of it, so a second pass restores the text. "S"
    // is 83: 83-33+47 is 97, modulo 94 is 3, plus 33 gives 36, "$"; from "$", 3+47+33 is 83 again.
    // Blanks and bytes outside the range are left as they are.
    for (char& c : r)
        if (c >= 33 && c <= 126) c = char(33 + (c - 33 + 47) % 94);
    return r;
}

TEST(UserConversions, PasswordsAreLowerCasedAndScrambledTheNewerWay) {
    for (const std::string plain : {"Secreto1", "ABC", "", "x y"}) {
        SCOPED_TRACE(plain);
        // The three blanks imitate the padding of a fixed-width field. They have to go in the
        // conversion, otherwise the unscrambled text would end in blanks and differ from the plain
        // one. The blank inside "x y" has to survive.
        const std::string converted = ConvertUserPassword(Rot47(plain) + "   ");
        EXPECT_EQ(ZQ8Funcions::UnscrambleText(converted), AnsiLowerCase(plain));
    }
}

TEST(UserConversions, UsersTableOfTheProduct) {
    EXPECT_EQ(ProductDisplayName("VL"), "VELMORA");
    EXPECT_EQ(ProductDisplayName("vlx"), "VELMORA");
    EXPECT_EQ(ProductDisplayName("HJ"), "TASKOREP");
    EXPECT_EQ(ProductDisplayName("ZZ"), "");
}

TEST(AccessRights, LettersOfThePermissionDigits) {
    // The digits 0, 1, 2 and again 3, 4, 5 give N, L, T, while 6 and 7 both give S. What lies
    // outside 0 to 7, here 8 and a blank, falls back to N.
    const std::map<char, std::string> letters{{'0', "N"}, {'1', "L"}, {'2', "T"}, {'3', "N"}, {'4', "L"},
                                              {'5', "T"}, {'6', "S"}, {'7', "S"}, {'8', "N"}, {' ', "N"}};
    for (auto [digit, letter] : letters) EXPECT_EQ(AccessLevelLetter(digit), letter) << digit;
}

TEST(AccessRights, GroupsBecomeLinesOverTheOperationTree) {
    // The third value of a node is the operation, matched by the three digits of a group plus
    // 10000: group 305 finds 10305. Two nodes carry 10305, and the expected texts name only the
    // first, 1017; no line for 1099 may appear.
    const TOperationTree tree{{1000, 1017, 10305}, {1000, 1018, 10306}, {1017, 1099, 10305}};
    struct Case {
        std::string in, out;
    };
    // Each group is three digits of operation and one of permission. "3053" finds node 1017, its 3
    // gives the letter N, and it also adds the line "1000=,1017" under the node's first value. In
    // "30623057" the 2 gives only "1018=T", the 7 gives "1017=S" and again the extra line, which
    // comes after the lines of the nodes.
    for (const Case& c : {Case{"3051", "1017=L\r\n"}, Case{"3053", "1017=N\r\n1000=,1017\r\n"},
                          Case{"305 ", "1017=N\r\n"},                 // a blank permission reads as 0
                          Case{"9991", ""},                           // an operation the tree lacks goes
                          Case{"30623057", "1018=T\r\n1017=S\r\n1000=,1017\r\n"}, Case{"", ""}}) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(ConvertAccessRights(c.in, tree), c.out);
    }
}

// ---- macros ----------------------------------------------------------------------------

// A macro file of the older series: 20-byte records, four little-endian
// 32-bit values and four unread bytes.
std::string MacroRecord(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    std::string r;
    // The lowest byte goes first, so 65 is written as 41 00 00 00. Sixteen bytes of values and the
    // four of filler make the 20 of a record; a reader that advanced by 16 would take the filler
    // as the next first value, 2139062143.
    for (uint32_t v : {a, b, c, d})
        for (int i = 0; i < 4; ++i) r += char((v >> (8 * i)) & 0xFF);
    return r + std::string("\x7F\x7F\x7F\x7F", 4);
}

TEST(Macros, NamesGiveIdentifierAndUser) {
    struct Case {
        std::string file, ident, user;
    };
    // After VLMV the rest of the name follows an F: 01 gives F01, and F12 gives FF12, with no
    // user. After VLFMT the last character is the user and what precedes it follows a B: REC1A
    // gives BREC1 for user A. With nothing before the user, as in VLFMTB, the identifier is the
    // bare B.
    for (const Case& c : {Case{"VLMV01.MCR", "F01", ""}, Case{"VLFMTREC1A.MCR", "BREC1", "A"},
                          Case{"VLMVF12.MCR", "FF12", ""}, Case{"VLFMTB.MCR", "B", "B"}}) {
        SCOPED_TRACE(c.file);
        const TMacroName m = MacroNameOf(c.file);
        EXPECT_EQ(m.Ident, c.ident);
        EXPECT_EQ(m.User, c.user);
    }
}

TEST(Macros, UsedRecordsAreWrittenAsUnsignedLists) {
    // A record counts as used only when its first value is not zero, so the second one is left out
    // although its other values are set.
    EXPECT_EQ(MacroDataText(MacroRecord(65, 0, 1, 2) + MacroRecord(0, 5, 5, 5)), "[65,0,1,2]");
    // The highest 32-bit value must not come out as -1, which a signed conversion would give.
    EXPECT_EQ(MacroDataText(MacroRecord(4294967295u, 1, 2, 3)), "[4294967295,1,2,3]");
    // One whole record and a rest of 10 bytes: the incomplete record is ignored, not read past its
    // end.
    EXPECT_EQ(MacroDataText(MacroRecord(7, 8, 9, 10) + std::string(10, 'z')), "[7,8,9,10]");   // 30 bytes
    EXPECT_EQ(MacroDataText(MacroRecord(1, 2, 3, 4) + MacroRecord(5, 6, 7, 8)), "[1,2,3,4],[5,6,7,8]");
    EXPECT_EQ(MacroDataText(""), "");
    EXPECT_EQ(MacroDataText(MacroRecord(0, 1, 1, 1)), "");
}

// ---- the common-data run on both servers -------------------------------------------------

void TestOperationPairs(const std::string&, TOperationPairs& List) {
    // The list is emptied first, so that filling the same list twice does not double its pairs.
    List.clear();
    AddOperationPair(List, 40, 1);
    AddOperationPair(List, 41, 3);
}
void TestOperationTree(const std::string&, TOperationTree& List) {
    List.clear();
    // This single node is all the access-level step has in these tests: operation 305 converts,
    // and the 999 in the older data finds nothing.
    AddOperationTreeNode(List, 1000, 1017, 10305);
}

// Cancels as soon as a step shows its progress.
class CancellingWindow : public TTRTRARQuietWindow {
public:
    // Off by default, so the tests that let the run finish use the same window.
    bool CancelOnProgress = false;
    void ProcessMessages() override {
        // The percent sign in the caption is taken as the proof that a step has begun its records.
        // The cancel therefore arrives with a table already being refilled, not before the run
        // starts.
        if (CancelOnProgress && Caption.find('%') != std::string::npos) Result = trmrCancel;
    }
};

// Each test runs once for each server with its own scratch data root, older files and an open
// connection to the common database. The run works through globals (the active window, the
// callbacks, the warnings), so SetUp fills them and TearDown has to put them back for the next
// test.
class CommonData : public ::testing::TestWithParam<Engine>, public ScratchFixture {
protected:
    void SetUp() override {
        // FAIL and GTEST_SKIP both return from SetUp, so nothing below is created when a
        // requirement is missing. TearDown relies on that and looks only at run_.
        if (!PythonDbfAvailable()) {
            if (ServersRequired()) FAIL() << "python3-dbf missing";
            GTEST_SKIP() << "python3-dbf missing";
        }
        if (!EngineReady(GetParam().Code)) {
            if (ServersRequired()) FAIL() << "no " << GetParam().Name << " test server";
            GTEST_SKIP() << "no " << GetParam().Name << " test server";
        }
        SetUpScratch();
        // Drive D is the folder "D" of the scratch root, the place where WriteFile and WriteTable
        // put their files. Paths given to the program are Windows ones, those used by the test
        // itself are real ones.
        ZQ7GLOB->DataRoot = "D:\\";
        ZQ7GLOB->DataFolder = "D:\\DATOS\\";
        ZQ7GLOB->ProgramFolder = "D:\\PROG\\";
        fs::create_directories(root_ + "/D/PROG");
        code_ = GetParam().Code;
        driver_ = CreateZQ8Driver(static_cast<uint8_t>(code_));
        text_ = code_ == 0 ? FbDriverConnectionText() : MyDriverConnectionText("ZQC");
        run_ = std::make_unique<TTRTRARF>(window_);
        run_->Driver = driver_.get();
        run_->ConnectionText = text_;
        ActiveTransferWindow = run_.get();
        ProcedureOperationNumberCallback = TestOperationPairs;
        ProcedureOperationTreeCallback = TestOperationTree;
        TransferWarnings = std::make_unique<TStringList>();
        TransferWarningCount = 0;
        ASSERT_TRUE(Open(common_));
        // The database outlives a test, so rows of an earlier one must go before the exact
        // comparisons. DOCUMENTOS and CONFIG are not in this list; the tests that compare them
        // empty them themselves.
        for (const char* t : {"CORRESPGES", "MACROS", "ACCESOS", "USUARIOS"}) common_.ExecSQL(std::string("DELETE FROM ") + t);
        // An ASSERT inside the helper only leaves the helper, but a fatal failure during SetUp
        // also keeps googletest from running the test body.
        WriteOlderData();
    }
    void TearDown() override {
        // TearDown also runs after a skip. Without run_ the scratch folder was never set up and
        // there is nothing to undo.
        if (!run_) return;
        if (common_.Connected()) common_.Close();
        ActiveTransferWindow = nullptr;
        ProcedureOperationNumberCallback = nullptr;
        ProcedureOperationTreeCallback = nullptr;
        TransferServer = TTransferServer{};
        TransferWarnings.reset();
        // The run holds a plain pointer to the driver, so it goes first; the connection opened
        // through the driver was closed above.
        run_.reset();
        driver_.reset();
        TearDownScratch();
    }
    static bool ServersRequired() {
        // Turns a missing server from a skip into a failure. CI must be exactly "true";
        // ZQ_SERVER_DIR counts as soon as it is set, whatever its value.
        const char* ci = std::getenv("CI");
        // CI, or the project's scripts started this developer's servers.
        return (ci && std::string(ci) == "true") || std::getenv("ZQ_SERVER_DIR");
    }
    bool Open(TSqlConnection& c) {
        bool login = true;
        driver_->OpenUsersDatabase(text_, "VL", c, login, true);
        return c.Connected();
    }
    // An older table of the data root written by python3-dbf.
    void WriteTable(const std::string& file, const std::string& fields, const std::string& records) {
        // The fields and records are pasted into Python source, so the records are Python tuples
        // and backslashes are escaped for both languages: four in the C++ text are two in the
        // script and one in the table. A scrambled password must hold no quote or backslash; a
        // "V", for example, scrambles to a single quote and would end the Python string.
        const std::string script = root_ + "/w.py";
        // The temporary stream is closed at the end of this statement, so the script is complete
        // on disk before Python starts.
        std::ofstream(script) << "import dbf, datetime\n"
                              << "t = dbf.Table('" << root_ << "/D/" << file << "', '" << fields
                              << "', dbf_type='db3', codepage='cp1252')\n"
                              << "t.open(dbf.READ_WRITE)\n"
                              << "for r in [" << records << "]:\n    t.append(r)\n"
                              << "t.close()\n";
        ASSERT_EQ(std::system(("/usr/bin/python3 " + script).c_str()), 0) << file;
    }
    void WriteFile(const std::string& path, const std::string& bytes) {
        std::ofstream(root_ + "/D/" + path, std::ios::binary) << bytes;
    }
    void WriteOlderData() {
        // The users: "a" and "A" are one user (the first wins), "X" the supervisor,
        // "B" has a last company whose settings are missing, the marker record goes.
        WriteTable("VELMORA.DBF",
                   "U_CODIGO C(10); U_NOMBRE C(30); U_CLAVE C(30); U_FECHA D; U_ICONOS C(18); U_CACOL_TX C(8); "
                   "U_CACOL_FO C(8); U_EMPRESA C(4); U_SUBDAT C(60); U_IDPROG N(2,0); U_FMTRECR C(21)",
                   "('a', 'PRIMERA', '" + Rot47("Secreto1") + "', datetime.date(2024, 3, 5), 'AB4041', "
                   "'FF000008', '00FF8000', '1', '\\\\DATOS\\\\', 2, 'XXX'), "
                   "('A', 'DUPLICADA', '" + Rot47("otra") + "', None, '', '', '', '', '', 1, ''), "
                   "('X', 'SUPERVISOR', '" + Rot47("Clave") + "', None, '', '', '', '', '', 1, ''), "
                   "('\\xc7', 'MARCA', '', None, '', '', '', '', '', 0, ''), "
                   "('B', 'SEGUNDA', '', None, 'CD41', '', '', '7', '\\\\DATOS\\\\', 3, '')");
        // The settings of company 1 give user A the last year 2024. User B names company 7, for
        // which no such table is written, and so ends with 0 for both company and year.
        fs::create_directories(root_ + "/D/DATOS");
        const std::string script = root_ + "/ini.py";
        std::ofstream(script) << "import dbf\n"
                              << "t = dbf.Table('" << root_ << "/D/DATOS/VLINI01.DBF', 'I_EMPRESA C(40); I_EJERCIC N(4,0)', "
                              << "dbf_type='db3', codepage='cp1252')\n"
                              << "t.open(dbf.READ_WRITE)\nt.append(('EMPRESA 1', 2024))\nt.close()\n";
        ASSERT_EQ(std::system(("/usr/bin/python3 " + script).c_str()), 0);
        // The second level holds a group the tree knows, 3053, and one it lacks, 9991.
        WriteTable("VLACC.DBF", "A_NOMBRE C(30); A_ACCESO C(40)", "('LECTURA', '3051'), ('OTRO', '30539991')");
        // Q and Z are not among the users, so only the groups of A and B may arrive.
        WriteTable("VLGEF.DBF", "G_USUARIO C(10); G_GRUPO N(2,0); G_NOMBRE C(30)",
                   "('A', 1, 'GRUPO DE A'), ('Q', 2, 'DE NADIE'), ('B', 3, 'GRUPO DE B'), ('Z', 4, 'TAMPOCO')");
        // Macro files lie in the data root and in the program folder, and both places have to be
        // searched.
        WriteFile("VLMV01.MCR", MacroRecord(65, 0, 1, 2) + MacroRecord(0, 9, 9, 9));
        WriteFile("PROG/VLFMTREC1A.MCR", MacroRecord(4294967295u, 1, 2, 3));
        WriteFile("PROG/VLFMTREC1Q.MCR", MacroRecord(1, 1, 1, 1));   // no user Q
    }
    // A step that went through leaves an empty-handed sign of it, a file NAME.ZQ8 in the data
    // root; a later run skips the steps whose file exists.
    bool Marker(const std::string& name) { return fs::exists(root_ + "/D/" + name + ".ZQ8"); }
    // Joins the fields of a row with "|" and writes NULL as "<null>", so that an empty text and a
    // missing value stay apart. Trailing blanks are cut, which makes padded columns compare equal
    // on both servers.
    std::vector<std::string> Rows(const std::string& sql) {
        std::vector<std::string> out;
        TSqlQuery q(common_);
        q.SQL = sql;
        q.Open();
        for (; !q.Eof(); q.Next()) {
            std::string row;
            for (int i = 0; i < q.FieldCount(); ++i) {
                if (i) row += "|";
                row += q.Field(i).IsNull ? "<null>" : TrimRight(q.Field(i).AsString());
            }
            out.push_back(row);
        }
        return out;
    }
    void Run() {
        // A connection that is never opened stands in for the company's database, since these
        // checks concern only the common one.
        TSqlConnection unused;
        TransferCommonData(*run_, "VL", "VL", "D:\\DATOS\\", "1", "2024", unused);
    }

    int code_ = 0;
    std::string text_;
    std::unique_ptr<tZQ8BD_Driver> driver_;
    // Declared before run_, which is built on it: members are destroyed in reverse order, so the
    // window outlives the run.
    CancellingWindow window_;
    std::unique_ptr<TTRTRARF> run_;
    TSqlConnection common_;
};

using Strings = std::vector<std::string>;

TEST_P(CommonData, FirstCompanyMovesEveryCommonTableSecondSkipsThem) {
    WriteFile("VLDOCUMENTOS.ZQ8", "");   // the documents are another step's
    Run();
    EXPECT_EQ(TransferWarningCount, 0) << TransferWarnings->GetText();
    // For A the text colour equals the default and is empty, the background is kept as FF8000, and
    // the name is PRIMERA because the duplicate came later. Only X gets the supervisor mark, and
    // the marker record is missing.
    EXPECT_EQ(Rows("SELECT U_CODIGO, U_NOMBRE, U_SUPER, U_U_EMPRESA, U_U_EJERCICIO, U_IDIOMA, U_ICONOS, "
                   "U_CACOL_TX, U_CACOL_FO, U_DISCEMP FROM USUARIOS ORDER BY U_CODIGO"),
              (Strings{"A|PRIMERA|<null>|1|2024|2|AB0103||FF8000|C", "B|SEGUNDA|<null>|0|0|3|CD03|||C",
                       "X|SUPERVISOR|S|0|0|1||||C"}));
    // The passwords in the newer scramble, lower-cased.
    EXPECT_EQ(Rows("SELECT U_CLAVE FROM USUARIOS WHERE U_CODIGO='A'"), Strings{Rot47("secreto1")});
    EXPECT_EQ(Rows("SELECT U_CLAVE FROM USUARIOS WHERE U_CODIGO='X'"), Strings{Rot47("clave")});
    // Rows cuts the end of the text, so the line break that closes each converted level does not
    // show here.
    EXPECT_EQ(Rows("SELECT A_NOMBRE, A_ACCESO FROM ACCESOS ORDER BY A_NOMBRE"),
              (Strings{"LECTURA|1017=L", "OTRO|1017=N\r\n1000=,1017"}));
    EXPECT_EQ(Rows("SELECT M_IDENT, M_USUARIO, M_DATOS FROM MACROS ORDER BY M_IDENT"),
              (Strings{"BREC1|A|[4294967295,1,2,3]", "F01||[65,0,1,2]"}));
    EXPECT_EQ(Rows("SELECT G_USUARIO, G_NOMBRE FROM CORRESPGES ORDER BY G_GRUPO"),
              (Strings{"A|GRUPO DE A", "B|GRUPO DE B"}));
    for (const char* m : {"VLUSUARIOS", "VLACCESOS", "VLMACROS", "VLCORRESPGES", "VLCONFIG"})
        EXPECT_TRUE(Marker(m)) << m;
    EXPECT_FALSE(Marker("VLCONFIGIMPORT"));   // not a table of this product

    // The second company of the data root touches none of them.
    common_.ExecSQL("DELETE FROM MACROS");
    // With MACROS emptied and a third row in ACCESOS a repeated step would show: it would bring
    // the two macros back and leave only the two levels of the older table.
    common_.ExecSQL("INSERT INTO ACCESOS (A_NOMBRE, A_ACCESO) VALUES ('PUESTO A MANO', '')");
    Run();
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM MACROS"), Strings{"0"});
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM ACCESOS"), Strings{"3"});
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM USUARIOS"), Strings{"3"});
}

TEST_P(CommonData, CancelInTheUsersStepLeavesTheLaterTablesUntouchedAndUnmarked) {
    WriteFile("VLDOCUMENTOS.ZQ8", "");
    // ACCESOS comes after the users, so this row survives only if the cancel stops the whole run
    // and not just the current step.
    common_.ExecSQL("INSERT INTO ACCESOS (A_NOMBRE, A_ACCESO) VALUES ('ANTERIOR', '')");
    window_.CancelOnProgress = true;
    Run();
    EXPECT_EQ(window_.Result, trmrCancel);
    EXPECT_EQ(Rows("SELECT A_NOMBRE FROM ACCESOS"), Strings{"ANTERIOR"});
    for (const char* m : {"VLUSUARIOS", "VLACCESOS", "VLMACROS", "VLCORRESPGES", "VLCONFIG"})
        EXPECT_FALSE(Marker(m)) << m;
}

// A cancel inside a step puts its table back as it was: the emptied and half
// refilled users table is never committed.
TEST_P(CommonData, CancelInsideTheUsersStepKeepsTheEarlierUsers) {
    WriteFile("VLDOCUMENTOS.ZQ8", "");
    common_.ExecSQL("INSERT INTO USUARIOS (U_CODIGO, U_NOMBRE) VALUES ('ANTES', 'ANTERIOR')");
    window_.CancelOnProgress = true;
    Run();
    EXPECT_EQ(window_.Result, trmrCancel);
    // ANTES is not in the older table, so it can only be here if the deletion was undone.
    EXPECT_EQ(Rows("SELECT U_CODIGO FROM USUARIOS"), Strings{"ANTES"});
    EXPECT_FALSE(Marker("VLUSUARIOS"));
}

// Without the product's operation tree no right can be converted: ACCESOS
// keeps its rows, stays unmarked and a warning says why; the other steps go on.
TEST_P(CommonData, WithoutAnOperationTreeTheAccessLevelsKeepTheirRowsAndSayWhy) {
    WriteFile("VLDOCUMENTOS.ZQ8", "");
    ProcedureOperationTreeCallback = nullptr;
    common_.ExecSQL("INSERT INTO ACCESOS (A_NOMBRE, A_ACCESO) VALUES ('ANTERIOR', '')");
    Run();
    EXPECT_EQ(Rows("SELECT A_NOMBRE FROM ACCESOS"), Strings{"ANTERIOR"});
    EXPECT_FALSE(Marker("VLACCESOS"));
    // One warning in total, so the missing tree must not disturb the other steps, and its text has
    // to name the table.
    EXPECT_EQ(TransferWarningCount, 1) << TransferWarnings->GetText();
    EXPECT_NE(TransferWarnings->GetText().find("VLACC"), std::string::npos) << TransferWarnings->GetText();
    EXPECT_TRUE(Marker("VLUSUARIOS"));
    EXPECT_TRUE(Marker("VLMACROS"));
}

TEST_P(CommonData, DocumentsAreConvertedAndALayoutLeftOutKeepsTheStepUnmarked) {
    common_.ExecSQL("DELETE FROM DOCUMENTOS");
    // This row has to disappear: the documents step empties the table and keeps the layout it
    // could convert, even though the other one leaves the step unmarked.
    common_.ExecSQL("INSERT INTO DOCUMENTOS (D_GRUPO, D_NOMBRE, D_ACCESO, D_USUARIO) VALUES ('G', 'ANTES', '', '')");
    // The listing library: one layout written by fpc's classes unit, one the reader refuses.
    const char* env = std::getenv("ZQ_TEST_DATA");
    const std::string layouts = std::string(env ? env : ZQ_TEST_DATA_DEFAULT) + "/reports/oldlayouts/";
    const std::string script = root_ + "/lrd.py";
    // The byte EC introduces an escape and has to be replaced first. In the other order the EC
    // written for a 1A would be escaped again, and 1A would become EC 02 01 instead of EC 01.
    std::ofstream(script) << "import dbf, zlib\n"
                             "def memo(p):\n"
                             "    z = zlib.compress(open(p, 'rb').read())\n"
                             "    return z.replace(b'\\xec', b'\\xec\\x02').replace(b'\\x1a', b'\\xec\\x01')\n"
                             "t = dbf.Table('"
                          << root_ << "/D/VLLRD.DBF', 'NOMBRE C(10); INFORME M BINARY', dbf_type='vfp')\n"
                          << "t.open(dbf.READ_WRITE)\n"
                          << "t.append(('VLTEST01', memo('" << layouts << "VLTEST01.IFR')))\n"
                          << "t.append(('VLMEMO01', memo('" << layouts << "VLMEMO01.IFR')))\n"
                          << "t.close()\n";
    ASSERT_EQ(std::system(("/usr/bin/python3 " + script).c_str()), 0);
    ProcedureReportTransformCallback = TransformPayrollReport;
    Run();
    // TearDown does not clear this callback, so it is cleared here, before the checks.
    ProcedureReportTransformCallback = nullptr;
    EXPECT_EQ(Rows("SELECT D_NOMBRE FROM DOCUMENTOS"), Strings{"VLTEST01"});
    EXPECT_EQ(TransferWarningCount, 1) << TransferWarnings->GetText();
    EXPECT_NE(TransferWarnings->GetText().find("VLMEMO01"), std::string::npos) << TransferWarnings->GetText();
    EXPECT_TRUE(Marker("VLUSUARIOS"));
    EXPECT_FALSE(Marker("VLDOCUMENTOS"));
}

TEST_P(CommonData, AStepWithWarningsIsNotMarkedAndMovesAgain) {
    WriteFile("VLDOCUMENTOS.ZQ8", "");
    // Without its older table the step can only warn. The missing marker is what lets a later run
    // take it up again, while the steps after it still run and are marked.
    fs::remove(root_ + "/D/VLACC.DBF");
    Run();
    EXPECT_EQ(TransferWarningCount, 1) << TransferWarnings->GetText();
    EXPECT_FALSE(Marker("VLACCESOS"));
    EXPECT_TRUE(Marker("VLMACROS"));
}

TEST_P(CommonData, ConfigurationTablesKeepTheirRowsAndAreMarkedOnce) {
    WriteFile("VLDOCUMENTOS.ZQ8", "");
    common_.ExecSQL("DELETE FROM CONFIG");
    // No older configuration table is written by the fixture; the row must stay and the step must
    // still count as done.
    common_.ExecSQL("INSERT INTO CONFIG (C_IDENT, C_USUARIO) VALUES ('PROPIA', 'A')");
    Run();
    EXPECT_TRUE(Marker("VLCONFIG"));
    EXPECT_EQ(Rows("SELECT C_IDENT FROM CONFIG"), Strings{"PROPIA"});
}

TEST_P(CommonData, TerminalDevicesAreRefilledWithoutTheMarkerRecord) {
    WriteTable("WBDSP.DBF", "D_CODIGO C(1); D_DESCRIP C(41); D_ACCESO C(40); D_ADIC_1 C(200)",
               "('1', 'CAJA', 'COM1', 'extra'), ('I', 'MARCA', '', ''), ('2', 'VISOR', 'LPT1', '')");
    TSqlConnection qf;
    bool login = true;
    driver_->OpenUsersDatabase(text_, "QF", qf, login, true);
    ASSERT_TRUE(qf.Connected());
    qf.ExecSQL("DELETE FROM CFGDSP");
    // Code 9 is not in the older table, so its absence below shows that the table is emptied
    // before it is filled.
    qf.ExecSQL("INSERT INTO CFGDSP (D_CODIGO, D_DESCRIP) VALUES ('9', 'ANTERIOR')");
    TransferTerminalDevices("QF", qf);
    TSqlQuery q(qf);
    q.SQL = "SELECT D_CODIGO, D_DESCRIP, D_ACCESO, D_ADIC_1, D_CORTE FROM CFGDSP ORDER BY D_CODIGO";
    q.Open();
    Strings rows;
    for (; !q.Eof(); q.Next()) {
        std::string row;
        for (int i = 0; i < 5; ++i) row += (i ? "|" : "") + TrimRight(q.Field(i).AsString());
        rows.push_back(row);
    }
    // The last column, D_CORTE, has no counterpart in the older table and reads as empty.
    EXPECT_EQ(rows, (Strings{"1|CAJA|COM1|extra|", "2|VISOR|LPT1||"}));
}

// The codes are the ones CreateZQ8Driver receives. The names become part of the test names, where
// googletest accepts only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Servers, CommonData, ::testing::Values(Engine{0, "Firebird"}, Engine{1, "MariaDB"}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
