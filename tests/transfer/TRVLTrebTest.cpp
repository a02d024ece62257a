// The payroll steps of employers, workers, the worker-linked tables and the
// contribution settlements, run against a company database of their own on
// each test server, over older tables written by python3-dbf.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/ZQ7VGLOB.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/WinPath.h"
#include "platform/sql/SqlConnection.h"
#include "platform/sql/SqlScript.h"
#include "platform/win/TextLibrary.h"
#include "sqldb/ZQ8BDDriverFireBird.h"
#include "sqldb/ZQ8BDDriverMySQL.h"
#include "sqldb/ZQ8DefsFuncions.h"
#include "tests/ClassicNumbers.h"
#include "tests/platform/sql/FbTestServer.h"
#include "tests/platform/sql/MyTestServer.h"
#include "tests/sqldb/DriverTestServers.h"
#include "transfer/TRResultat.h"
#include "transfer/TRTRAR.h"
#include "transfer/TRVLPatro.h"
#include "transfer/TRVLTRAR.h"
#include "transfer/VLEsquema.h"
#include "xbase/DataConnections.h"

namespace fs = std::filesystem;

namespace {

// ---- the company database ----------------------------------------------------------

const char* const kExercise = "2026";
const char* const kDrive = "P";
// one company database per test process: ctest runs each case in its own
const std::string kCompanyDb = std::to_string(1000 + getpid() % 9000);
// the company code as the driver receives it: warnings carry it unchanged
const char* const kCompany = "1";

std::string FbConnectionText() {
    return FbDriverConnectionText();
}
// A name prefix of these tests' own, apart from the other suites' databases.
std::string MyConnectionText() {
    return MyDriverConnectionText("ZQW");
}

// These values are the test parameters themselves, and SetUp chooses the driver and connection
// text by them.
enum Engine { Firebird = 0, MariaDb = 1 };

// Googletest adds this to each case name, so it must be unique per parameter and made of plain
// letters, digits or underscores.
std::string EngineName(const ::testing::TestParamInfo<int>& Info) {
    return Info.param == Firebird ? "Firebird" : "MariaDB";
}

// ---- the window the steps report to ------------------------------------------------------

class TTestWindow : public TTRTRARView {
public:
    std::string StepCaption() const override { return caption_; }
    void SetStepCaption(const std::string& Caption) override {
        caption_ = Caption;
        Captions.push_back(Caption);
    }
    // Steps call this after a batch, so Pumps counts the pauses. With CancelAfter at 1 the first
    // pause sets the result to 2, the cancel that a step then reads through ModalResult. With 0
    // the window never cancels.
    void ProcessMessages() override {
        ++Pumps;
        if (CancelAfter > 0 && Pumps >= CancelAfter) result_ = 2;
    }
    int ModalResult() const override { return result_; }
    void SetWarningsRecorded(bool Value) override { warned_ = Value; }
    bool WarningsRecorded() const override { return warned_; }
    void ReportError(const std::string&) override {}

    int CancelAfter = 0;   // the user presses Cancel during this batch's pause
    int Pumps = 0;
    // Every caption is kept in order, repeats included, since several cases check the exact list
    // of percentages.
    std::vector<std::string> Captions;

private:
    std::string caption_;
    int result_ = 0;
    bool warned_ = false;
};

// ---- older tables -----------------------------------------------------------------------

// One older table: its python3-dbf field list and rows as Python source (a
// list of R(FIELD=value, ...)); D(y, m, d) is a date, None a blank value.
struct TOldTable {
    // The name has no company number or extension: WriteOldTables turns VLEMP into VLEMP01.DBF.
    std::string Name;
    std::string Fields;
    // This text is pasted unchanged into the script, so it may be a list comprehension as well as
    // a list. Large tables of a thousand rows or more are written that way.
    std::string Rows;
    std::string Deleted = "[]";   // physical positions marked deleted
};

// Keys are lowered because the rows are written with upper-case names while the library works with
// lower-case ones. Deletion comes after all appends and only marks a record, so the positions
// given in Deleted stay the physical ones.
const char* const kMakeTables = R"(import dbf, datetime, sys
D = datetime.date
T = datetime.timedelta
R = dict
def make(path, fields, rows, deleted):
    t = dbf.Table(path, fields, dbf_type='db3', codepage='cp850')
    t.open(dbf.READ_WRITE)
    for r in rows:
        t.append({k.lower(): v for k, v in r.items()})
    for i in deleted:
        dbf.delete(t[i])
    t.close()
)";

// Each piece starts with a separator, so the result can be added straight to an existing field
// list. T_ANYHIJ with C(4) gives "; T_ANYHIJ01 C(4)" up to "; T_ANYHIJ15 C(4)", with two digits in
// every name.
std::string Children(const std::string& Prefix, const std::string& Type) {
    std::string s;
    for (int i = 1; i <= 15; ++i) s += "; " + Prefix + (i < 10 ? "0" : "") + std::to_string(i) + " " + Type;
    return s;
}

// The last 45 fields are three groups of fifteen, one field per child in each group. The rows name
// only the fields they need, and the others stay blank, which the steps must take as missing
// values.
const std::string kWorkerFields = "T_NUMERO N(5,0); T_NUMVAR N(3,0); T_NOMBRE C(30); T_NUMEMP N(3,0); "
                                  "T_NUMCON N(3,0); T_NUMCAT C(3); T_CCC C(20); T_F_BAJA D; T_F_NACI D; "
                                  "T_CAUSABAJ N(2,0); T_CO_COTIZ C(1); T_OCUPACIO C(2); T_POR_REFI N(6,2); "
                                  "T_NTRA_SUB N(5,0); T_NASS C(12); T_VIEJO C(4)" +
                                  Children("T_ANYHIJ", "C(4)") + Children("T_DIVHIJ", "N(1,0)") +
                                  Children("T_MINHIJ", "N(1,0)");

// ---- reading the new database ---------------------------------------------------------------

std::string ValueText(const TSqlValue& v) {
    // A null gets a word of its own so that it cannot be mistaken for a blank text, which comes
    // out empty. Several corrections turn on just that difference.
    if (v.IsNull) return "null";
    switch (v.Type) {
    case TSqlDataType::Money:
    case TSqlDataType::Float: {
        // Two fixed decimals make both servers give the same text, so 100 is compared as 100.00
        // and 0.3 as 0.30.
        return TestFixed(v.AsFloat(), 2);
    }
    case TSqlDataType::Date:
    case TSqlDataType::DateTime: {
        int y, m, d;
        // Only the date part is kept, so a column that one server stores with a time still
        // compares equal.
        DecodeDate(TDateTime(v.AsDateTime()), y, m, d);
        char b[16];
        std::snprintf(b, sizeof b, "%04d-%02d-%02d", y, m, d);
        return b;
    }
    case TSqlDataType::Text:
    case TSqlDataType::Memo: {
        // the servers differ on trailing blanks of fixed-width columns
        std::string s = v.AsString();
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }
    default:
        return v.AsString();
    }
}

// Each row as its values joined by "|".
std::vector<std::string> Rows(TSqlConnection& c, const std::string& Sql) {
    std::vector<std::string> out;
    TSqlQuery q(c);
    q.SQL = Sql;
    q.Open();
    for (; !q.Eof(); q.Next()) {
        std::string row;
        // The separator goes before every field but the first, so a row always shows one value per
        // selected column, even when the last ones are empty.
        for (int i = 0; i < q.FieldCount(); ++i) row += (i ? "|" : "") + ValueText(q.Field(i));
        out.push_back(row);
    }
    return out;
}

int64_t Count(TSqlConnection& c, const std::string& Sql) {
    TSqlQuery q(c);
    q.SQL = Sql;
    q.Open();
    // The first row is read without asking whether there is one, so the statement must be an
    // aggregate such as COUNT or MAX, which gives a row even for an empty table.
    return q.Field(0).AsInt64();
}

// The list is taken by value, so the caller's order is untouched. It serves where the server
// decides the order of the warnings.
std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

using Lines = std::vector<std::string>;

// ---- the fixture ---------------------------------------------------------------------------------

class PayrollStepsTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        // This comes before anything is created. When SetUp ends here, created_ and ready_ are
        // both still false and TearDown has nothing to undo.
        if (std::system("/usr/bin/python3 -c 'import dbf' >/dev/null 2>&1") != 0) SKIP_OR_FAIL_MISSING("python3-dbf missing");
        if (GetParam() == Firebird) {
            REQUIRE_FB_SERVER();
            fs::create_directories(FbEnv("ZQ_FB_DIR") + "/" + kDrive + "/ZQROW/DATOS/DUP");
            driver_ = std::make_unique<tZQ8BD_DriverFireBird>();
            connectionText_ = FbConnectionText();
        } else {
            REQUIRE_MY_SERVER();
            driver_ = CreateZQ8Driver(1);
            connectionText_ = MyConnectionText();
            // Process numbers come round again, and 5 and 9005 both give database 1005, so one
            // left behind by an interrupted run is dropped before the new one is made.
            driver_->DropCompanyDatabase(connectionText_, "VL", kExercise, kCompanyDb, kDrive);
        }
        ASSERT_TRUE(driver_->CreateCompanyDatabase(connectionText_, "VL", kExercise, kCompanyDb, kDrive, conn_));
        // Set as soon as the database exists, ahead of the table scripts, so that a failure in
        // them still lets TearDown drop it.
        created_ = true;
        tZQ8DefTaules tables;
        BuildPayrollTableDefinitions(tables, 0);
        std::string errors;
        for (const auto& def : tables) {
            std::string s;
            driver_->BuildTableScript(def, 3, s);
            TSqlScript script(conn_);
            script.SetRoot(s);
            // Every statement is tried and the errors are gathered under their table's name, so
            // one failed run shows all the broken definitions at once.
            script.ContinueOnError = true;
            script.ExecuteAll();
            for (const auto& e : script.Errors) errors += def.Name + ": " + e + "\n";
        }
        ASSERT_EQ(errors, "");

        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/zq-vltreb-XXXXXX";
        root_ = mkdtemp(tmpl);
        fs::create_directories(root_ + "/D/DATOS");
        fs::create_directories(root_ + "/tmp");
        for (char d : {'C', 'G'}) {
            fs::create_directories(root_ + "/" + d + "/KORVO");
            SetDriveFolder(d, root_ + "/" + d);
        }
        SetDriveFolder('D', root_ + "/D");
        // The old directory is remembered before the change, because TearDown must go back to it
        // before it removes the temporary one.
        oldCwd_ = fs::current_path();
        fs::current_path(root_);
        InitZQ7GLOB();
        // The text library has to be on disk before LoadLanguage is called. The steps take their
        // captions and warning formats from it.
        std::ofstream(root_ + "/ZTQANG01.DLL", std::ios::binary) << TTextLibrary::Build(Texts());
        ZQ7GLOB->HostProgramCode = "QA";
        ZQ7GLOB->Idioma->LoadLanguage("ZT", false, 1);
        OpenDataConnections();
        // The steps add to these two globals, so every case starts with an empty list and a count
        // of zero.
        TransferWarnings = std::make_unique<TStringList>();
        TransferWarningCount = 0;
        // Set last, when the globals, drive folders and working directory have all been changed.
        // TearDown puts them back only when this is true.
        ready_ = true;
    }

    void TearDown() override {
        // The two flags are tested apart because SetUp can stop between them: the database may
        // exist while the globals and folders were never touched.
        if (ready_) {
            FreeDataConnections();
            TransferWarnings.reset();
            TransferWarningCount = 0;
            InitZQ7GLOB();
            // The process must leave the temporary directory before remove_all deletes it.
            fs::current_path(oldCwd_);
            for (char d : {'C', 'G', 'D'}) SetDriveFolder(d, "");
            fs::remove_all(root_);
        }
        if (created_) {
            // The connection is closed first so that this test does not itself keep the database
            // in use while it is dropped.
            conn_.Close();
            driver_->DropCompanyDatabase(connectionText_, "VL", kExercise, kCompanyDb, kDrive);
        }
    }

    // Each warning text is its own number followed by its values, so an expected line such as
    // W20005 1|3|9 checks at once which text was chosen and in what order its values were given.
    // The first value is the company code.
    static std::map<uint32_t, std::string> Texts() {
        return {{19039, "Traspasando"},     {19113, "Empresas"},           {19114, "Trabajadores"},
                {19115, "Salarios"},        {19117, "Calendario"},         {19119, "Liquidaciones"},
                {19121, "Variables"},       {19127, "Afiliacion"},         {19128, "Partes"},
                {19129, "Lineas"},          {19130, "Perceptores"},        {20000, "W20000 %s|%d|%d"},
                {20001, "W20001 %s|%s|%s|%s"}, {20002, "W20002 %s|%s|%s|%s"}, {20003, "W20003 %s|%s|%s|%s"},
                {20005, "W20005 %s|%s|%s"}, {20009, "W20009 %s|%s"},       {20010, "W20010 %s|%s|%s"},
                {20011, "W20011 %s|%s|%s|%s"}, {20012, "W20012 %s|%s|%s|%s"}, {20014, "W20014 %s|%s|%s"},
                {20015, "W20015 %s|%s|%s"}, {20016, "W20016 %s|%s|%s"}};
    }

    void Exec(const std::string& Sql) { conn_.ExecSQL(Sql); }
    void ExecAll(const std::vector<std::string>& Sql) {
        for (const auto& s : Sql) conn_.ExecSQL(s);
    }

    // Agreements 3 and 5, activity 0111, employers 1 (agreement 3) and 2 (agreement 5).
    void ReferenceRows() {
        ExecAll({"INSERT INTO VLCON (C_NUMERO) VALUES (3)", "INSERT INTO VLCON (C_NUMERO) VALUES (5)",
                 "INSERT INTO VLTCO (T_CL_CNAE, T_DES_CNAE) VALUES ('0111', 'Cereales')",
                 "INSERT INTO VLEMP (E_NUMERO, E_NUMCON, E_E_CNAE) VALUES (1, 3, '0111')",
                 "INSERT INTO VLEMP (E_NUMERO, E_NUMCON, E_E_CNAE) VALUES (2, 5, '0111')"});
    }
    // Workers are put straight into the new table, so the corrections of the workers step do not
    // touch them. The agreement is fixed at 3 whatever the employer, and no level is set.
    void Worker(int Number, int Variant, int Employer) {
        Exec("INSERT INTO VLTRA (T_NUMERO, T_NUMVAR, T_NUMEMP, T_NUMCON) VALUES (" + std::to_string(Number) + ", " +
             std::to_string(Variant) + ", " + std::to_string(Employer) + ", 3)");
    }

    void WriteOldTables(const std::vector<TOldTable>& Tables) {
        // One script writes all the tables of a call. A later call replaces the script but leaves
        // on disk the tables it does not name, so a case may rewrite just one of them.
        std::string script = kMakeTables;
        for (const auto& t : Tables)
            script += "make(r'" + root_ + "/D/DATOS/" + t.Name + "01.DBF', '" + t.Fields + "', " + t.Rows + ", " +
                      t.Deleted + ")\n";
        const std::string path = root_ + "/make.py";
        std::ofstream(path) << script;
        // ASSERT inside a helper ends only the helper, not the test that called it. The script is
        // printed because a mistake in the pasted rows shows up in Python alone.
        ASSERT_EQ(std::system(("/usr/bin/python3 " + path).c_str()), 0) << script;
    }

    using TStep = int (*)(const std::string&, const std::string&, const std::string&, TTRTRARView*,
                          TSqlConnection&);
    // The step's result is dropped, since these cases judge a step by its rows and warnings. A
    // null window is a valid argument and means a step without progress or cancel.
    void Run(TStep Step, TTRTRARView* Window = nullptr) { Step("VL", "D:\\DATOS\\", kCompany, Window, conn_); }

    Lines Warnings() const {
        Lines out;
        for (int i = 0; i < TransferWarnings->Count(); ++i) out.push_back((*TransferWarnings)[i]);
        return out;
    }

    std::unique_ptr<tZQ8BD_Driver> driver_;
    std::string connectionText_;
    TSqlConnection conn_;
    bool created_ = false, ready_ = false;
    std::string root_;
    fs::path oldCwd_;
};

// ---- employers ---------------------------------------------------------------------------------------

TEST_P(PayrollStepsTest, EmployersStepWarnsSkipsAndRenamesAsItsTestsSay) {
    // Agreement 5 and activity 0111 are the only reference rows, so agreement 9 and activity 9999
    // count as missing. The first record of employer 3 lacks both and gets just the agreement
    // warning, employer 4 gets the activity one, and employer 0 is dropped without a word.
    ExecAll({"INSERT INTO VLCON (C_NUMERO) VALUES (5)",
             "INSERT INTO VLTCO (T_CL_CNAE, T_DES_CNAE) VALUES ('0111', 'Cereales')"});
    WriteOldTables({{"VLEMP",
                     "E_NUMERO N(3,0); E_NOMBRE C(30); E_NUMCON N(3,0); E_E_CNAE C(6); E_CLAVE110 C(1); "
                     "E_CCC C(34); E_MESACUM C(21); E_PROPIO C(5)",
                     "[R(E_NUMERO=7, E_NOMBRE='SIETE', E_NUMCON=5, E_E_CNAE='0111', E_CLAVE110='A', "
                     "E_CCC='ES12 0049 1500', E_PROPIO='X'),"
                     " R(E_NUMERO=3, E_NOMBRE='SIN CONVENIO', E_NUMCON=9, E_E_CNAE='9999'),"
                     " R(E_NUMERO=7, E_NOMBRE='REPETIDA', E_NUMCON=5, E_E_CNAE='0111'),"
                     " R(E_NUMERO=4, E_NOMBRE='SIN ACTIVIDAD', E_NUMCON=5, E_E_CNAE='9999'),"
                     " R(E_NUMERO=0, E_NOMBRE='CERO', E_NUMCON=5, E_E_CNAE='0111'),"
                     " R(E_NUMERO=3, E_NOMBRE='TRES', E_NUMCON=5, E_E_CNAE='0111', E_CLAVE110='B')]"}});
    TTestWindow window;
    Run(TransferVLEMP, &window);

    // a skipped record never becomes the previous number: the second 3 moves
    EXPECT_EQ(Warnings(), (Lines{"W20005 1|3|9", "W20014 1|4|9999", "W20009 1|7"}));
    // Warnings and rows follow the employer number, not the physical order. E_CLAVE110 arrives as
    // E_CLAVE111 and E_CCC as E_IBAN, and of the two records of employer 7 the first one, SIETE,
    // stays.
    EXPECT_EQ(Rows(conn_, "SELECT E_NUMERO, E_NOMBRE, E_NUMCON, E_CLAVE111, E_IBAN FROM VLEMP ORDER BY E_NUMERO"),
              (Lines{"3|TRES|5|B|", "7|SIETE|5|A|ES12 0049 1500"}));
    // the last record read was skipped: the rows before it were sent after
    // the loop, without a progress step
    EXPECT_TRUE(window.Captions.empty());
    EXPECT_EQ(window.Pumps, 0);
}

// ---- workers -------------------------------------------------------------------------------------------

TEST_P(PayrollStepsTest, WorkersStepGivesEachWarningWithItsValuesAndMovesWhatItShould) {
    ReferenceRows();
    // This is the one level that exists beforehand. Worker 10 uses it in agreement 5 and so causes
    // no new level, while B7 and C9 of agreement 3 have to be added by the step.
    Exec("INSERT INTO VLNIV (N_NUMCON, N_NIVCAT, N_LINEA, N_NOMNIV) VALUES (5, 'A1', 1, 'OFICIAL')");
    WriteOldTables(
        {{"VLTRA", kWorkerFields,
          "[R(T_NUMERO=10, T_NUMVAR=0, T_NOMBRE='DIEZ', T_NUMEMP=2, T_NUMCON=5, T_NUMCAT='A1', T_CCC='ES00 0001', "
          "T_F_NACI=D(1980,1,2), T_CO_COTIZ='Y', T_OCUPACIO='XY', T_POR_REFI=100, T_NASS='080012345678', "
          "T_VIEJO='ZZ'),"
          " R(T_NUMERO=11, T_NUMVAR=0, T_NUMEMP=9, T_NUMCON=99, T_F_NACI=D(1980,1,2)),"
          " R(T_NUMERO=10, T_NUMVAR=0, T_NOMBRE='DIEZ BIS', T_NUMEMP=2, T_NUMCON=5, T_F_NACI=D(1980,1,2)),"
          " R(T_NUMERO=12, T_NUMVAR=0, T_NUMEMP=1, T_NUMCON=99, T_NUMCAT='B7', T_F_NACI=D(1981,3,4)),"
          " R(T_NUMERO=13, T_NUMVAR=0, T_NUMEMP=1, T_NUMCON=3, T_NUMCAT='C9', T_F_BAJA=D(2017,6,30), "
          "T_CAUSABAJ=1, T_POR_REFI=0),"
          " R(T_NUMERO=14, T_NUMVAR=0, T_NUMEMP=1, T_NUMCON=3, T_NUMCAT='B7'),"
          " R(T_NUMERO=15, T_NUMVAR=0, T_NUMEMP=1, T_NUMCON=3, T_F_NACI=D(1970,1,1), T_ANYHIJ03='2010', "
          "T_DIVHIJ03=0),"
          " R(T_NUMERO=15, T_NUMVAR=1, T_NUMEMP=1, T_NUMCON=3, T_NUMCAT='B7', T_F_NACI=D(1970,1,1), "
          "T_ANYHIJ01='A', T_DIVHIJ01=1, T_ANYHIJ02='0', T_DIVHIJ02=0, T_MINHIJ02=1, T_POR_REFI=-1, "
          "T_NTRA_SUB=0, T_CO_COTIZ='J'),"
          " R(T_NUMERO=17, T_NUMVAR=0, T_NUMEMP=1, T_NUMCON=3, T_NUMCAT='B7', T_F_BAJA=D(2016,1,1), "
          "T_CAUSABAJ=2),"
          " R(T_NUMERO=0, T_NUMVAR=0, T_NUMEMP=1, T_NUMCON=3, T_F_NACI=D(1980,1,2))]"}});
    TTestWindow window;
    Run(TransferVLTRA, &window);

    Lines w = Warnings();
    // The size is asserted first because the iterators below reach six elements into the list.
    // Worker 11 lacks both its employer and its agreement, but only the employer is told. Workers
    // 13 and 17 also have no birth date, yet they have left, so they move without the warning that
    // worker 14 gets.
    ASSERT_EQ(w.size(), 8u) << ::testing::PrintToString(w);
    // the copy in index order; worker 0 goes without a word
    EXPECT_EQ(Lines(w.begin(), w.begin() + 6),
              (Lines{"W20000 1|10|0", "W20010 1|10|0", "W20003 1|11|0|9", "W20002 1|12|0|99", "W20015 1|14|0",
                     "W20016 1|15|0"}));
    // then the levels that active workers use and VLNIV lacked
    EXPECT_EQ(Sorted(Lines(w.begin() + 6, w.end())), (Lines{"W20011 1|B7|12|0", "W20011 1|B7|15|1"}));

    // Worker 12 had the unknown agreement 99 and takes agreement 3 from its employer. The codes
    // are rewritten on the way: Y becomes B, J becomes A, a percentage of -1 becomes 0 and one of
    // 0 becomes null. For worker 15-1 the child year A becomes 1900, while a year of 0 is blanked
    // and its two marks are set to 0.
    EXPECT_EQ(Rows(conn_,
                   "SELECT T_NUMERO, T_NUMVAR, T_NOMBRE, T_NUMEMP, T_NUMCON, T_NIVCAT, T_IBAN, T_CO_COTIZ, "
                   "T_OCUPACIO, T_POR_REFI, T_NTRA_SUB, T_ANYHIJ01, T_ANYHIJ02, T_DIVHIJ02, T_MINHIJ02, T_F_BAJA, "
                   "T_NASS FROM VLTRA ORDER BY T_NUMERO, T_NUMVAR"),
              (Lines{"10|0|DIEZ|2|5|A1|ES00 0001|B|X|100.00|null|||0|0|null|080012345678",
                     "12|0||1|3|B7||||null|null|||0|0|null|",
                     "13|0||1|3|C9||||null|null|||0|0|2017-06-30|",
                     "15|1||1|3|B7||A||0.00|null|1900||0|0|null|",
                     "17|0||1|3|B7||||null|null|||0|0|2016-01-01|"}));
    // one level per agreement and category, named by whether an active worker uses it
    EXPECT_EQ(Rows(conn_, "SELECT N_NUMCON, N_NIVCAT, N_LINEA, N_NOMNIV FROM VLNIV ORDER BY N_NUMCON, N_NIVCAT"),
              (Lines{"3|B7|0|ZQ7->ZQ8", "3|C9|0|ZQ7->ZQ8(B)", "5|A1|1|OFICIAL"}));
    // five of the ten records read were moved
    EXPECT_EQ(window.Captions, (Lines{"Traspasando Trabajadores 50%"}));
}

// Codes the server may or may not find equal (another case, an amount near
// the tested one) are left to the server's own comparison, for those rows
// only: a row corrected before it was sent is never corrected twice (-1
// became 0 and stays 0, it does not go on to NULL).
TEST_P(PayrollStepsTest, WorkersWithUncertainCodesAreCorrectedByTheServerAndTheOthersOnce) {
    // Workers 20 and 21 differ in the case of their codes: y and a cannot be settled by an exact
    // match, while Y and 0 can. Worker 22 has 0.3, which lies near a tested amount without being
    // one, and must come through unchanged.
    ReferenceRows();
    WriteOldTables(
        {{"VLTRA", kWorkerFields,
          "[R(T_NUMERO=20, T_NUMVAR=0, T_NUMEMP=1, T_NUMCON=3, T_F_NACI=D(1980,1,2), T_CO_COTIZ='y', "
          "T_POR_REFI=-1, T_ANYHIJ01='a', T_DIVHIJ01=1, T_MINHIJ01=1),"
          " R(T_NUMERO=21, T_NUMVAR=0, T_NUMEMP=1, T_NUMCON=3, T_F_NACI=D(1980,1,2), T_CO_COTIZ='Y', "
          "T_POR_REFI=-1, T_ANYHIJ01='0', T_DIVHIJ01=1, T_MINHIJ01=1),"
          " R(T_NUMERO=22, T_NUMVAR=0, T_NUMEMP=1, T_NUMCON=3, T_F_NACI=D(1980,1,2), T_CO_COTIZ='J', "
          "T_POR_REFI=0.3, T_NTRA_SUB=0, T_ANYHIJ01='A', T_DIVHIJ01=1)]"}});
    Run(TransferVLTRA, nullptr);
    // both servers' collations here compare without regard to case
    EXPECT_EQ(Rows(conn_,
                   "SELECT T_NUMERO, T_CO_COTIZ, T_POR_REFI, T_NTRA_SUB, T_ANYHIJ01, T_DIVHIJ01, T_MINHIJ01 "
                   "FROM VLTRA ORDER BY T_NUMERO"),
              (Lines{"20|B|0.00|null|1900|1|1", "21|B|0.00|null||0|0", "22|A|0.30|null|1900|1|0"}));
}

// A cancel is looked at after a batch: the batch is kept, the step ends its
// loop and still corrects the moved workers and completes their levels.
TEST_P(PayrollStepsTest, WorkersStepCancelledMidTableStillRunsItsStatements) {
    ReferenceRows();
    WriteOldTables({{"VLTRA", kWorkerFields,
                     "[R(T_NUMERO=n, T_NUMVAR=0, T_NUMEMP=1, T_NUMCON=3, T_NUMCAT='K1', T_F_NACI=D(1990,1,1), "
                     "T_CO_COTIZ='Z', T_ANYHIJ01='A', T_DIVHIJ01=1) for n in range(1, 1501)]"}});
    TTestWindow window;
    // The first pause comes after the first batch of 1,000 workers, so the cancel is seen with 500
    // records still unread.
    window.CancelAfter = 1;
    Run(TransferVLTRA, &window);

    EXPECT_EQ(Count(conn_, "SELECT COUNT(*) FROM VLTRA"), 1000);
    EXPECT_EQ(Count(conn_, "SELECT MAX(T_NUMERO) FROM VLTRA"), 1000);
    // Z becomes B and the year A becomes 1900 in all thousand rows, which shows that the
    // corrections are not skipped when the loop ends early.
    EXPECT_EQ(Count(conn_, "SELECT COUNT(*) FROM VLTRA WHERE T_CO_COTIZ = 'B' AND T_ANYHIJ01 = '1900'"), 1000);
    EXPECT_EQ(Rows(conn_, "SELECT N_NUMCON, N_NIVCAT, N_NOMNIV FROM VLNIV"), (Lines{"3|K1|ZQ7->ZQ8"}));
    EXPECT_EQ(window.Pumps, 1);
    // The percentage is cut off, not rounded: 1,000 of 1,500 is 66.67 and shows as 66.
    EXPECT_EQ(window.Captions, (Lines{"Traspasando Trabajadores 66%"}));
    EXPECT_EQ(TransferWarningCount, 1000);   // one 20011 per active worker of the new level
}

// The step's rows, corrections and levels go in one transaction: a step that
// fails after its rows went in leaves none of them.
TEST_P(PayrollStepsTest, WorkersStepThatFailsAfterItsRowsLeavesNoneOfThem) {
    ReferenceRows();
    // With 1,200 workers a full batch of 1,000 has already gone to the server when the step fails,
    // so an empty table afterwards proves a rollback and not just unsent rows.
    WriteOldTables({{"VLTRA", kWorkerFields,
                     "[R(T_NUMERO=n, T_NUMVAR=0, T_NUMEMP=1, T_NUMCON=3, T_NUMCAT='K1', T_F_NACI=D(1990,1,1)) "
                     "for n in range(1, 1201)]"}});
    Exec("DROP TABLE VLNIV");   // the levels are looked for after the rows
    EXPECT_ANY_THROW(Run(TransferVLTRA));
    // The step has to end its own transaction when it throws. One left open would take in whatever
    // the next user of this connection does.
    EXPECT_FALSE(conn_.InTransaction());
    EXPECT_EQ(Count(conn_, "SELECT COUNT(*) FROM VLTRA"), 0);
}

// ---- worker-linked tables ----------------------------------------------------------------------------

// Employers 1 and 2; workers 1-0 and 2-0 of employer 1, 2-1 of employer 2.
#define LINKED_OWNERS()        \
    do {                       \
        ReferenceRows();       \
        Worker(1, 0, 1);       \
        Worker(2, 0, 1);       \
        Worker(2, 1, 2);       \
    } while (0)

// Two cases share this list, and one of them adds a further field to it, so the text has to end
// without a separator.
const char* const kAffiliationFields =
    "F_NUMEMP N(3,0); F_NUMTRA N(5,0); F_NUMVAR N(3,0); F_OPERACIO C(1); F_FECHA D; F_CAUSABAJ N(2,0)";

// While kept, the key lists are read from the server once (a worker added
// meanwhile is not seen); a second keeper keeps nothing and ends nothing.
TEST_P(PayrollStepsTest, KeptKeyListsAreReadOnceWhileKept) {
    LINKED_OWNERS();
    {
        TVLKeptKeys kept(conn_);
        // A worker key is the number in five digits followed by the variant in three, so worker
        // 2-1 is 00002001. The fixed widths keep different pairs from giving the same key.
        EXPECT_EQ(ReadWorkerKeys(conn_).Keys(), (Lines{"00001000", "00002000", "00002001"}));
        EXPECT_EQ(ReadEmployerKeys(conn_).Count(), 2);
        // The new worker and employer are in the tables from here on, so the counts of 3 and 2
        // further down can come only from the kept lists.
        Worker(3, 0, 1);
        Exec("INSERT INTO VLEMP (E_NUMERO, E_NUMCON, E_E_CNAE) VALUES (3, 3, '0111')");
        {
            // The second keeper ends with this inner block, before the next reads. Had its end
            // cleared the lists, worker 3 would show up in them.
            TVLKeptKeys second(conn_);
        }
        std::vector<TVLWorker> workers;
        // Asking for the workers as well must not cause a new read. The vector comes back in the
        // order of the keys, so position 2 is worker 2-1.
        EXPECT_EQ(ReadWorkerKeys(conn_, &workers).Count(), 3);
        ASSERT_EQ(workers.size(), 3u);
        EXPECT_EQ(workers[2].Number, 2);
        EXPECT_EQ(workers[2].Variant, 1);
        EXPECT_EQ(workers[2].Key, "00002001");
        EXPECT_EQ(ReadEmployerKeys(conn_).Count(), 2);
        // made from the workers kept, not read anew
        EXPECT_EQ(ReadWorkerNumberKeys(conn_).Keys(), (Lines{"1", "2"}));
    }
    // With the keeper gone each call reads the server again, and the worker and employer added
    // meanwhile appear.
    EXPECT_EQ(ReadWorkerNumberKeys(conn_).Keys(), (Lines{"1", "2", "3"}));
    EXPECT_EQ(ReadWorkerKeys(conn_).Count(), 4);
    EXPECT_EQ(ReadEmployerKeys(conn_).Count(), 3);
}

// The workers step hands every worker it leaves to the one waiting for them,
// from its levels query: the levels and warnings are those it finds without
// one, the workers are those a read gives, in its order, and the key lists
// kept next start from them (a worker added after the step is not seen). So
// with the employers it read at its start.
TEST_P(PayrollStepsTest, WorkersLeftByTheWorkersStepStartTheListsKeptAfterIt) {
    ReferenceRows();
    Exec("INSERT INTO VLNIV (N_NUMCON, N_NIVCAT, N_LINEA, N_NOMNIV) VALUES (3, 'A1', 1, 'OFICIAL')");
    // Worker 9-0 has left, so its level C9 is added without a warning, while A1 exists already.
    // Worker 9 has two variants, and the physical order is not the key order, so a list handed
    // over in the order of the file would not match.
    WriteOldTables({{"VLTRA", kWorkerFields,
                     "[R(T_NUMERO=100, T_NUMVAR=0, T_NUMEMP=1, T_NUMCON=3, T_NUMCAT='A1', T_F_NACI=D(1980,1,2)),"
                     " R(T_NUMERO=9, T_NUMVAR=1, T_NUMEMP=1, T_NUMCON=3, T_NUMCAT='B7', T_F_NACI=D(1980,1,2)),"
                     " R(T_NUMERO=9, T_NUMVAR=0, T_NUMEMP=1, T_NUMCON=3, T_NUMCAT='C9', T_F_NACI=D(1980,1,2), "
                     "T_F_BAJA=D(2017,6,30), T_CAUSABAJ=1),"
                     " R(T_NUMERO=12, T_NUMVAR=0, T_NUMEMP=1, T_NUMCON=3, T_NUMCAT='B7', T_F_NACI=D(1981,3,4))]"}});
    // It must exist before the step runs, because the step finds it by the connection through For.
    TVLWorkersLeft left(conn_);
    {
        TVLWorkersLeft second(conn_);   // waits for nothing while the first does
        EXPECT_EQ(TVLWorkersLeft::For(conn_), &left);
        Run(TransferVLTRA);
    }
    EXPECT_EQ(Sorted(Warnings()), (Lines{"W20011 1|B7|12|0", "W20011 1|B7|9|1"}));
    EXPECT_EQ(Rows(conn_, "SELECT N_NUMCON, N_NIVCAT, N_NOMNIV FROM VLNIV ORDER BY N_NUMCON, N_NIVCAT"),
              (Lines{"3|A1|OFICIAL", "3|B7|ZQ7->ZQ8", "3|C9|ZQ7->ZQ8(B)"}));

    std::vector<TVLWorker> read;
    // No lists are being kept yet, so these are true reads of the server. They are taken before
    // worker 50 and employer 77 are added, to serve as the measure for what was handed over.
    const Lines keys = ReadWorkerKeys(conn_, &read).Keys();
    ASSERT_EQ(read.size(), 4u);
    const Lines employers = ReadEmployerKeys(conn_).Keys();
    EXPECT_EQ(employers, (Lines{"1", "2"}));
    Worker(50, 0, 1);
    Exec("INSERT INTO VLEMP (E_NUMERO, E_NUMCON, E_E_CNAE) VALUES (77, 3, '0111')");
    // The keeper is given the workers left by the step, so its lists start from them and not from
    // a query. Neither of the two rows just added may appear.
    TVLKeptKeys kept(conn_, &left);
    EXPECT_EQ(ReadEmployerKeys(conn_).Keys(), employers);
    std::vector<TVLWorker> handed;
    EXPECT_EQ(ReadWorkerKeys(conn_, &handed).Keys(), keys);
    ASSERT_EQ(handed.size(), read.size());
    for (size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(handed[i].Number, read[i].Number);
        EXPECT_EQ(handed[i].Variant, read[i].Variant);
        EXPECT_EQ(handed[i].Key, read[i].Key);
    }
    // Number keys are texts and sort as such, so 100 comes before 12 and 12 before 9. Worker 9
    // gives one key for its two variants.
    EXPECT_EQ(ReadWorkerNumberKeys(conn_).Keys(), (Lines{"100", "12", "9"}));
}

// While kept, the columns of every table come from one query and match each
// table's own; a table the query did not list (made meanwhile) is still read
// on its own, a second keeper keeps nothing, and afterwards a changed table
// shows its new column.
TEST_P(PayrollStepsTest, KeptTableColumnsMatchEachTablesOwnQuery) {
    const std::vector<std::string> tables = {"VLAFI", "VLTRA", "VLEMP", "VLINT", "VLLBC", "VLSAL"};
    std::vector<std::vector<std::string>> own;
    // The columns are read table by table before anything is kept, which gives an independent list
    // to compare with.
    for (const std::string& t : tables) own.push_back(TNewTableColumns(conn_, t).Names());
    {
        TKeptTableColumns kept(conn_);
        for (size_t i = 0; i < tables.size(); ++i) {
            SCOPED_TRACE(tables[i]);
            const TNewTableColumns columns(conn_, tables[i]);
            EXPECT_EQ(columns.Names(), own[i]);
            // Two empty lists would also be equal, so a least size guards against a query that
            // finds nothing for either.
            EXPECT_GE(columns.Names().size(), 3u);
        }
        Exec("CREATE TABLE ZQNEW (A INTEGER, B_LONG_NAME INTEGER)");
        EXPECT_EQ(TNewTableColumns(conn_, "ZQNEW").Names(), (Lines{"A", "B_LONG_NAME"}));
        {
            TKeptTableColumns second(conn_);
        }
        // The table was made after the kept query and is not stored when it is first read, so a
        // column added now must be seen at once.
        Exec("ALTER TABLE ZQNEW ADD C INTEGER");
        EXPECT_EQ(TNewTableColumns(conn_, "ZQNEW").Names(), (Lines{"A", "B_LONG_NAME", "C"}));
        EXPECT_EQ(TNewTableColumns(conn_, "VLAFI").Names(), own[0]);
    }
    // A table that does not exist is an error and not an empty list of columns.
    EXPECT_THROW(TNewTableColumns(conn_, "ZQMISSING"), std::exception);
    Exec("ALTER TABLE VLAFI ADD ZQ_EXTRA INTEGER");
    // The name is asked for in lower case although it was created in upper case, so Has must not
    // depend on case. The column is visible because the keeper ended with the block.
    EXPECT_TRUE(TNewTableColumns(conn_, "VLAFI").Has("zq_extra"));
}

TEST_P(PayrollStepsTest, AffiliationSendsBatchesOfAThousandAndNumbersLinesOverTheTable) {
    LINKED_OWNERS();
    // Each record has a date of its own. Records of one worker with equal dates would be dropped
    // as repeats and the counts would no longer hold.
    const std::string rows = "[R(F_NUMEMP=1, F_NUMTRA=1, F_NUMVAR=0, F_OPERACIO='A', F_FECHA=D(2000,1,1)+T(days=n)) "
                             "for n in range(%d)]";
    char text[256];
    // The row text serves as the format and the number of records fills its %d, so any other
    // percent sign in it would have to be doubled.
    std::snprintf(text, sizeof text, rows.c_str(), 1001);
    WriteOldTables({{"VLAFI", kAffiliationFields, text}});
    TTestWindow window;
    Run(TransferVLAFI, &window);
    // There is one caption per batch. 1,000 of 1,001 is 99.9, cut to 99, and the second batch with
    // a single row brings it to 100.
    EXPECT_EQ(window.Captions, (Lines{"Traspasando Afiliacion 99%", "Traspasando Afiliacion 100%"}));
    EXPECT_EQ(Count(conn_, "SELECT COUNT(*) FROM VLAFI"), 1001);
    EXPECT_EQ(Count(conn_, "SELECT MIN(F_LINEA) FROM VLAFI"), 1);
    EXPECT_EQ(Count(conn_, "SELECT MAX(F_LINEA) FROM VLAFI"), 1001);
    EXPECT_EQ(Rows(conn_, "SELECT F_FECHA FROM VLAFI WHERE F_LINEA = 1001"), (Lines{"2002-09-27"}));

    // exactly a thousand: one batch, no empty second one
    Exec("DELETE FROM VLAFI");
    std::snprintf(text, sizeof text, rows.c_str(), 1000);
    WriteOldTables({{"VLAFI", kAffiliationFields, text}});
    TTestWindow again;
    Run(TransferVLAFI, &again);
    EXPECT_EQ(again.Pumps, 1);
    EXPECT_EQ(again.Captions, (Lines{"Traspasando Afiliacion 100%"}));
    EXPECT_EQ(Count(conn_, "SELECT COUNT(*) FROM VLAFI"), 1000);
}

TEST_P(PayrollStepsTest, AffiliationSalaryVariablesAndLeaveReportsKeepRecordsOfMovedOwners) {
    LINKED_OWNERS();
    // worker 1 variant 20 is no worker, though "1" + "20" reads like "12" + "0"
    Worker(12, 0, 1);
    // The records are out of order on purpose, since lines are numbered by key. Worker 1 has two
    // records for 1 January 2020 with different operations, and the later one is dropped. F_OTRO
    // has no column waiting for it and must not disturb the others.
    WriteOldTables(
        {{"VLAFI", kAffiliationFields + std::string("; F_OTRO C(3)"),
          "[R(F_NUMEMP=2, F_NUMTRA=2, F_NUMVAR=1, F_OPERACIO='C', F_FECHA=D(2020,3,1)),"
          " R(F_NUMEMP=1, F_NUMTRA=1, F_NUMVAR=0, F_OPERACIO='A', F_FECHA=D(2020,1,1), F_OTRO='X'),"
          " R(F_NUMEMP=1, F_NUMTRA=1, F_NUMVAR=0, F_OPERACIO='B', F_FECHA=D(2020,1,1)),"
          " R(F_NUMEMP=9, F_NUMTRA=1, F_NUMVAR=0, F_OPERACIO='D', F_FECHA=D(2020,1,2)),"
          " R(F_NUMEMP=1, F_NUMTRA=3, F_NUMVAR=0, F_OPERACIO='E', F_FECHA=D(2020,1,3)),"
          " R(F_NUMEMP=1, F_NUMTRA=1, F_NUMVAR=20, F_OPERACIO='F', F_FECHA=D(2020,1,4))]"},
         {"VLVSL",
          "V_NUMEMP N(3,0); V_NUMTRA N(5,0); V_CONCEPTO N(2,0); V_VUNIT N(12,4); V_CANT N(7,2); V_IMPORTE N(11,2); "
          "V_TIP_PER C(2); V_FECH_INI D; V_FECH_FIN D; V_COMENTAR C(40)",
          "[R(V_NUMEMP=1, V_NUMTRA=0, V_CONCEPTO=1, V_IMPORTE=5),"
          " R(V_NUMEMP=1, V_NUMTRA=0, V_CONCEPTO=31, V_IMPORTE=5),"
          " R(V_NUMEMP=1, V_NUMTRA=2, V_CONCEPTO=30, V_CANT=2, V_TIP_PER='AN', V_FECH_INI=D(2020,1,1)),"
          " R(V_NUMEMP=1, V_NUMTRA=0, V_CONCEPTO=2, V_VUNIT=1.5, V_IMPORTE=10, V_TIP_PER='M', "
          "V_FECH_INI=D(2020,1,1), V_FECH_FIN=D(2020,12,31), V_COMENTAR='EMPRESA'),"
          " R(V_NUMEMP=1, V_NUMTRA=7, V_CONCEPTO=5, V_IMPORTE=5),"
          " R(V_NUMEMP=9, V_NUMTRA=0, V_CONCEPTO=5, V_IMPORTE=5)]"},
         {"VLABV",
          "A_NUMEMP N(3,0); A_NUMTRA N(5,0); A_NUMVAR N(3,0); A_OPERACIO C(1); A_FECHA_B D; A_FECHA D; A_CIAS C(11)",
          "[R(A_NUMEMP=1, A_NUMTRA=2, A_NUMVAR=0, A_OPERACIO='B', A_FECHA_B=D(2021,5,5), A_FECHA=D(2021,5,1)),"
          " R(A_NUMEMP=1, A_NUMTRA=1, A_NUMVAR=0, A_OPERACIO='A', A_FECHA=D(2020,1,1)),"
          " R(A_NUMEMP=1, A_NUMTRA=1, A_NUMVAR=0, A_OPERACIO='A', A_FECHA=D(2020,6,1)),"
          " R(A_NUMEMP=1, A_NUMTRA=5, A_NUMVAR=0, A_OPERACIO='A', A_FECHA=D(2020,6,1)),"
          " R(A_NUMEMP=1, A_NUMTRA=1, A_NUMVAR=20, A_OPERACIO='A', A_FECHA=D(2020,6,2))]"}});
    Run(TransferVLAFI);
    Run(TransferVLVSL);
    Run(TransferVLABV);

    // Records of unknown employers or workers, and repeats of a date, are left out by these three
    // steps without a word, unlike those of the employers and workers steps.
    EXPECT_TRUE(Warnings().empty()) << ::testing::PrintToString(Warnings());
    // one record per worker and date, the first in physical order
    EXPECT_EQ(Rows(conn_, "SELECT F_LINEA, F_NUMEMP, F_NUMTRA, F_NUMVAR, F_OPERACIO, F_FECHA FROM VLAFI "
                          "ORDER BY F_LINEA"),
              (Lines{"1|1|1|0|A|2020-01-01", "2|2|2|1|C|2020-03-01"}));
    // concepts 1 and 31 are never read; worker 0 is no worker; empty amounts stay empty
    EXPECT_EQ(Rows(conn_, "SELECT V_NUMTRA, V_NUMEMP, V_CONCEPTO, V_VUNIT, V_CANT, V_IMPORTE, V_TIP_PER, V_FECH_FIN, "
                          "V_COMENTAR FROM VLVSL ORDER BY V_CONCEPTO"),
              (Lines{"null|1|2|1.50|null|10.00| M|2020-12-31|EMPRESA", "2|1|30|null|2.00|null|AN|null|"}));
    EXPECT_EQ(Rows(conn_, "SELECT A_LINEA, A_NUMEMP, A_NUMTRA, A_NUMVAR, A_FECHA_B, A_FECHA FROM VLABV "
                          "ORDER BY A_LINEA"),
              (Lines{"1|1|1|0|null|2020-01-01", "2|1|1|0|null|2020-06-01", "3|1|2|0|2021-05-05|2021-05-01"}));
}

TEST_P(PayrollStepsTest, SalariesTaxRecipientsAndCalendarsFollowTheirOwnRules) {
    LINKED_OWNERS();
    // The two salary records of employer 9 are equal, yet neither counts as a repeat, because the
    // employer is unknown and nothing was moved before the second. Period 01 of worker 1-0 was
    // moved, so its second record does give the warning.
    WriteOldTables(
        {{"VLSAL",
          "S_NUMEMP N(3,0); S_NUMERO N(5,0); S_NUMVAR N(3,0); S_PERIODO C(2); S_BASECCFI N(10,2); "
          "S_DEVENGFI N(11,2); S_LIQUIDO N(11,2)",
          "[R(S_NUMEMP=1, S_NUMERO=1, S_NUMVAR=0, S_PERIODO='01', S_BASECCFI=-1, S_DEVENGFI=0, S_LIQUIDO=900),"
          " R(S_NUMEMP=9, S_NUMERO=2, S_NUMVAR=0, S_PERIODO='02'),"
          " R(S_NUMEMP=1, S_NUMERO=1, S_NUMVAR=0, S_PERIODO='01', S_LIQUIDO=1),"
          " R(S_NUMEMP=1, S_NUMERO=1, S_NUMVAR=0, S_PERIODO=' A', S_BASECCFI=1234.5),"
          " R(S_NUMEMP=9, S_NUMERO=2, S_NUMVAR=0, S_PERIODO='02'),"
          " R(S_NUMEMP=1, S_NUMERO=4, S_NUMVAR=0, S_PERIODO='02')]"},
         {"VLPER", "P_NUMERO N(5,0); P_NOMBRE C(30); P_NUMEMP N(3,0); P_CLV_IRPF C(1); P_SUBCLAVE C(2); P_NIF C(9)",
          "[R(P_NUMERO=1, P_NOMBRE='UNO', P_NUMEMP=1, P_CLV_IRPF='J', P_SUBCLAVE=' 2'),"
          " R(P_NUMERO=2, P_NUMEMP=1, P_CLV_IRPF='E', P_SUBCLAVE='5'),"
          " R(P_NUMERO=3, P_NUMEMP=1, P_CLV_IRPF='E', P_SUBCLAVE='4'),"
          " R(P_NUMERO=4, P_NUMEMP=1, P_CLV_IRPF='J', P_SUBCLAVE=''),"
          " R(P_NUMERO=5, P_NUMEMP=1, P_CLV_IRPF='A', P_SUBCLAVE='3'),"
          " R(P_NUMERO=6, P_NUMEMP=9, P_CLV_IRPF='K', P_SUBCLAVE='3'),"
          " R(P_NUMERO=1, P_NOMBRE='UNO BIS', P_NUMEMP=1, P_CLV_IRPF='E', P_SUBCLAVE='1'),"
          " R(P_NUMERO=7, P_NUMEMP=2, P_CLV_IRPF=' F', P_SUBCLAVE=' 1')]"},
         {"VLINT", "I_NUMTRAB N(5,0); I_NUMVAR N(3,0); I_DIAS C(10)",
          "[R(I_NUMTRAB=1, I_NUMVAR=0, I_DIAS='VACACIONES'), R(I_NUMTRAB=1, I_NUMVAR=0, I_DIAS='OTRA'),"
          " R(I_NUMTRAB=8, I_NUMVAR=0, I_DIAS='X')]"}});
    Run(TransferVLSAL);
    TTestWindow window;
    Run(TransferVLPER, &window);
    Run(TransferVLINT);

    // a repeat is told before the employer test; only a moved record is the previous one
    EXPECT_EQ(Warnings(), (Lines{"W20012 1|01|1|0", "W20001 1|5|1|A.3"}));
    // Blanks and zeros are handled per column: a base of -1 becomes 0.00, an S_DEVENGFI of 0 or
    // blank becomes null, and a blank S_LIQUIDO becomes 0.00. The period " A" loses its leading
    // blank and the worker without a match is left out silently.
    EXPECT_EQ(Rows(conn_, "SELECT S_NUMTRA, S_NUMVAR, S_PERIODO, S_NUMEMP, S_BASECCFI, S_DEVENGFI, S_LIQUIDO "
                          "FROM VLSAL ORDER BY S_PERIODO"),
              (Lines{"1|0|01|1|0.00|null|900.00", "1|0|A|1|1234.50|null|0.00"}));
    // The subkey depends on the key: under J both " 2" and a blank become 0, and under E a 5
    // becomes 1 while a 4 stays. Recipient 5, with key A and subkey 3, is told in a warning and
    // not moved. Of the two records of recipient 1 the first is kept.
    EXPECT_EQ(Rows(conn_, "SELECT P_NUMERO, P_NUMEMP, P_CLV_IRPF, P_SUBCLAVE, P_NOMBRE FROM VLPER ORDER BY P_NUMERO"),
              (Lines{"1|1|J|0|UNO", "2|1|E|1|", "3|1|E|4|", "4|1|J|0|", "7|2|F|1|"}));
    // six of the eight records belong to a known employer
    EXPECT_EQ(window.Captions, (Lines{"Traspasando Perceptores 75%"}));
    // a worker's own calendar is kept; the others get an empty one
    EXPECT_EQ(Rows(conn_, "SELECT I_NUMTRA, I_NUMVAR, I_DIAS FROM VLINT ORDER BY I_NUMTRA, I_NUMVAR"),
              (Lines{"1|0|VACACIONES", "2|0|", "2|1|"}));
    // Rows trims trailing blanks, so the width of an empty calendar can be seen only by asking the
    // server. Workers 2-0 and 2-1 must each have 367 characters.
    if (GetParam() == MariaDb) {
        EXPECT_EQ(Count(conn_, "SELECT COUNT(*) FROM VLINT WHERE CHAR_LENGTH(I_DIAS) = 367"), 2);
    }
}

// Empty calendars of the workers without one go in batches after the moved
// ones, the first of them in one batch with the last moved rows, and the
// progress stays at 100 % while they go; a cancel leaves them to the
// statement, which gives one to every worker still without.
TEST_P(PayrollStepsTest, EmptyCalendarsFollowTheMovedOnesInBatchesAndAfterACancel) {
    // The first round runs to its end and the second is cancelled at the first pause. Both use the
    // same 2,100 workers and 1,050 older calendars, so the results can be compared number by
    // number.
    for (const int cancelAfter : {0, 1}) {
        SCOPED_TRACE(cancelAfter);
        // The database lasts for the whole case, so what the first round wrote is removed before
        // the same keys are inserted again.
        if (cancelAfter) ExecAll({"DELETE FROM VLINT", "DELETE FROM VLTRA", "DELETE FROM VLEMP", "DELETE FROM VLTCO",
                                  "DELETE FROM VLCON"});
        ReferenceRows();
        {
            // The workers go in through one statement with parameters, sent in groups, because
            // 2,100 single inserts would be slow. Flush sends the last rows, which would otherwise
            // still be waiting.
            TSqlArrayDML workers(conn_, "INSERT INTO VLTRA (T_NUMERO, T_NUMVAR, T_NUMEMP, T_NUMCON) VALUES (?, ?, 1, 3)");
            for (int n = 1; n <= 2100; ++n) workers.AddRow({TSqlValue::FromInteger(n), TSqlValue::FromInteger(0)});
            workers.Flush();
        }
        WriteOldTables({{"VLINT", "I_NUMTRAB N(5,0); I_NUMVAR N(3,0); I_DIAS C(10)",
                         "[R(I_NUMTRAB=n, I_NUMVAR=0, I_DIAS='D%d' % n) for n in range(1, 1051)]"}});
        TTestWindow window;
        window.CancelAfter = cancelAfter;
        Run(TransferVLINT, &window);
        // The total is the same with and without the cancel: every worker ends with exactly one
        // calendar.
        EXPECT_EQ(Count(conn_, "SELECT COUNT(*) FROM VLINT"), 2100);
        // 1,000 moved; 50 moved and 950 empty; 100 empty
        if (!cancelAfter) {
            // The percentage counts older records, not rows written: 1,000 of 1,050 is 95.2 and
            // shows as 95. The other two batches are both at 100.
            EXPECT_EQ(window.Captions, (Lines{"Traspasando Calendario 95%", "Traspasando Calendario 100%",
                                              "Traspasando Calendario 100%"}));
        }
        EXPECT_EQ(Count(conn_, "SELECT COUNT(*) FROM VLINT WHERE I_DIAS LIKE 'D%'"), cancelAfter ? 1000 : 1050);
        EXPECT_EQ(Count(conn_, "SELECT COUNT(*) FROM VLINT WHERE TRIM(I_DIAS) = ''"), cancelAfter ? 1100 : 1050);
        // Worker 1050 tells the rounds apart. Its own calendar lies in the second batch, so after
        // a cancel it is never read and the worker gets an empty one, as 1051 does in both rounds.
        EXPECT_EQ(Rows(conn_, "SELECT I_NUMTRA, I_NUMVAR, I_DIAS FROM VLINT WHERE I_NUMTRA IN (1, 1050, 1051, 2100) "
                              "ORDER BY I_NUMTRA"),
                  (Lines{"1|0|D1", cancelAfter ? "1050|0|" : "1050|0|D1050", "1051|0|", "2100|0|"}));
    }
}

// ---- contribution settlements ---------------------------------------------------------------------

TEST_P(PayrollStepsTest, SettlementLinesAreNumberedWithinTheirSettlement) {
    // A settlement is set by its period, employer and the fields after them, and its lines start
    // again at 1. The records are written out of order and include an unknown employer, a variant
    // that was not moved and lines without a worker, which belong to the employer.
    LINKED_OWNERS();
    WriteOldTables(
        {{"VLLBC",
          "C_PER_LIQ C(2); C_EMP N(3,0); C_CCC_SS C(11); C_TIP_LIQ C(3); C_ANO_COT N(4,0); C_MES_COT N(2,0); "
          "C_NASS N(12,0); C_TRAB N(5,0); C_NUMVAR N(3,0); C_DIA_INI N(2,0); C_TIP_DATO C(1); C_CODIGO N(3,0); "
          "C_FEC_CTL D; C_VALOR C(11)",
          "[R(C_PER_LIQ='02', C_EMP=1, C_CCC_SS='08123456789', C_TIP_LIQ='L00', C_ANO_COT=2020, C_MES_COT=2, "
          "C_NASS=12345678901, C_TRAB=2, C_NUMVAR=0, C_CODIGO=1),"
          " R(C_PER_LIQ='01', C_EMP=1, C_CCC_SS='08123456789', C_TIP_LIQ='L00', C_ANO_COT=2020, C_MES_COT=1, "
          "C_NASS=12345678901, C_TRAB=1, C_NUMVAR=0, C_CODIGO=1, C_FEC_CTL=D(2020,2,1)),"
          " R(C_PER_LIQ='01', C_EMP=1, C_CCC_SS='08123456789', C_TIP_LIQ='L00', C_ANO_COT=2020, C_MES_COT=1, "
          "C_NASS=None, C_TRAB=0, C_NUMVAR=0, C_CODIGO=5, C_VALOR='EMPRESA'),"
          " R(C_PER_LIQ='01', C_EMP=1, C_CCC_SS='08123456789', C_TIP_LIQ='L00', C_ANO_COT=2020, C_MES_COT=1, "
          "C_NASS=12345678901, C_TRAB=1, C_NUMVAR=5, C_CODIGO=1),"
          " R(C_PER_LIQ='01', C_EMP=1, C_CCC_SS='08123456789', C_TIP_LIQ='L00', C_ANO_COT=2020, C_MES_COT=1, "
          "C_NASS=999999999999, C_TRAB=2, C_NUMVAR=1, C_CODIGO=1),"
          " R(C_PER_LIQ='01', C_EMP=9, C_CCC_SS='08123456789', C_TIP_LIQ='L00', C_ANO_COT=2020, C_MES_COT=1, "
          "C_TRAB=0, C_CODIGO=1),"
          " R(C_PER_LIQ='02', C_EMP=1, C_CCC_SS='08123456789', C_TIP_LIQ='L00', C_ANO_COT=2020, C_MES_COT=2, "
          "C_NASS=12345678901, C_TRAB=1, C_NUMVAR=0, C_CODIGO=1),"
          " R(C_PER_LIQ=' A', C_EMP=1, C_CCC_SS='08123456789', C_TIP_LIQ='L00', C_ANO_COT=2020, C_MES_COT=1, "
          "C_TRAB=0, C_CODIGO=1)]"}});
    TTestWindow window;
    Run(TransferVLLBC, &window);

    EXPECT_TRUE(Warnings().empty()) << ::testing::PrintToString(Warnings());
    // the line of worker 1-5 (not moved) takes no number
    EXPECT_EQ(Rows(conn_, "SELECT C_PERIODO, C_NUMEMP, C_LINEA, C_NUMTRA, C_NUMVAR, C_NASS, C_FEC_CTL, C_VALOR "
                          "FROM VLLBC ORDER BY C_PERIODO, C_LINEA"),
              (Lines{"01|1|1|null|null||null|EMPRESA", "01|1|2|1|0|012345678901|2020-02-01|",
                     "01|1|3|2|1|999999999999|null|", "02|1|1|1|0|012345678901|null|",
                     "02|1|2|2|0|012345678901|null|", "A|1|1|null|null||null|"}));
    // Eight records are read and six moved, which gives 75. The two left out are those of employer
    // 9 and worker 1-5.
    EXPECT_EQ(window.Captions, (Lines{"Traspasando Lineas 75%"}));
}

TEST_P(PayrollStepsTest, SettlementRecordsOfEarlierYearsAreLeftOutOnlyInThe2018Exercise) {
    LINKED_OWNERS();
    // L_BASE numbers the records from 1 to 12 and serves as their name in the results. Records 8,
    // 10 and 11 cannot move in any exercise: their origin is X, their worker 7 is unknown, or
    // their employer 9 is unknown.
    const TOldTable settlements{
        "VLLCS",
        "L_ORIGEN C(1); L_PER_LIQ C(2); L_EMP N(3,0); L_CCC_SS C(11); L_TIP_LIQ C(3); L_ANO_COT N(4,0); "
        "L_MES_COT N(2,0); L_NASS C(12); L_TRAB N(5,0); L_NUMVAR N(3,0); L_BASE N(11,2)",
        "[R(L_BASE=b, L_ORIGEN=o, L_TIP_LIQ=k, L_ANO_COT=y, L_MES_COT=m, L_PER_LIQ=p, L_EMP=e, L_TRAB=w, "
        "L_NUMVAR=v, L_NASS=s, L_CCC_SS='08123456789') for (b, o, k, y, m, p, e, w, v, s) in ["
        "(1, 'I', 'L00', 2017, 1, '01', 1, 1, 0, ''), (2, 'C', 'L13', 2017, 1, '01', 1, 1, 0, ''),"
        "(3, 'I', 'L03', 2017, 1, ' A', 1, 1, 0, ''), (4, 'I', 'L03', 2017, 1, 'AA', 1, 1, 0, ''),"
        "(5, 'I', 'L03', 2016, 1, 'AA', 1, 1, 0, ''), (6, 'I', 'L13', 2018, 1, '12', 1, 1, 0, ''),"
        "(7, 'I', 'L13', 2018, 2, '12', 1, 1, 0, ''), (8, 'X', 'L00', 2019, 1, '01', 1, 1, 0, ''),"
        "(9, 'I', 'L00', 2018, 1, '01', 1, 0, 0, ' 12345678901'), (10, 'I', 'L00', 2019, 1, '01', 1, 7, 0, ''),"
        "(11, 'C', 'L00', 2019, 1, '01', 9, 0, 0, ''), (12, 'I', 'L00', 2019, 1, '01', 2, 2, 1, '')]]"};
    const std::string query = "SELECT L_BASE, L_PERIODO, L_NUMEMP, L_NUMTRA, L_NUMVAR, L_NASS FROM VLLCS ORDER BY L_BASE";
    // The step takes the exercise from the older settings table, not from an argument, so that
    // table has to be written beside the settlements.
    WriteOldTables({settlements, {"VLINI", "I_EJERCIC N(4,0); I_EMPRESA C(15)", "[R(I_EJERCIC=2018)]"}});
    Run(TransferVLLCS);
    // a blank before the number does not survive: every step trims it alike
    EXPECT_EQ(Rows(conn_, query), (Lines{"4.00|AA|1|1|0|", "7.00|12|1|1|0|", "9.00|01|1|null|null|012345678901",
                                         "12.00|01|2|2|1|"}));

    Exec("DELETE FROM VLLCS");
    // Only the settings are written again. The settlements file from the first run is still in the
    // folder, so the exercise is the one thing that differs.
    WriteOldTables({{"VLINI", "I_EJERCIC N(4,0); I_EMPRESA C(15)", "[R(I_EJERCIC=2019)]"}});
    Run(TransferVLLCS);
    // Nine of the twelve records move now: those that the year rule held back in 2018, numbers 1,
    // 2, 3, 5 and 6, join the four from before.
    EXPECT_EQ(Rows(conn_, query),
              (Lines{"1.00|01|1|1|0|", "2.00|01|1|1|0|", "3.00|A|1|1|0|", "4.00|AA|1|1|0|", "5.00|AA|1|1|0|",
                     "6.00|12|1|1|0|", "7.00|12|1|1|0|", "9.00|01|1|null|null|012345678901", "12.00|01|2|2|1|"}));
    EXPECT_TRUE(Warnings().empty()) << ::testing::PrintToString(Warnings());
}

// The enumerators are turned into int because the fixture takes its parameter as an int. Every
// case runs once on each of the two servers.
INSTANTIATE_TEST_SUITE_P(Servers, PayrollStepsTest, ::testing::Values(int(Firebird), int(MariaDb)), EngineName);

}  // namespace
