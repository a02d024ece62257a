// The transfer window's run of the chosen companies: what it refuses, what it
// drops and what it reports, against both test servers, with a product driver
// and table definitions of the tests' own.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/sql/SqlScript.h"
#include "sqldb/ZQ8BDDriverFireBird.h"
#include "sqldb/ZQ8BDDriverMySQL.h"
#include "tests/transfer/TRRunFixture.h"
#include "transfer/TRResultat.h"
#include "transfer/TRTRARF.h"

using namespace trrun;

namespace {

// ---- the product's side, as the tests play it ---------------------------------------

// One small table: the run creates it and the product's driver fills it.
void OneTableDefinitions(tZQ8DefTaules& Definitions, int) {
    tZQ8DefTaula t;
    t.Name = "TRPRUEBA";
    // Every call allocates a new field list, so two definitions of TRPRUEBA share nothing. The
    // push_back below copies the definition, and the copy keeps pointing at this same list.
    t.Fields = std::make_shared<tZQ8DefinicioCamps>();
    t.Fields->AddField("CODIGO", 4, 2, 0, 0);
    t.Fields->AddField("NOMBRE", 0, 0, 20, 0);
    Definitions.push_back(t);
}

// The same table twice: the second script fails on the server.
void DuplicateTableDefinitions(tZQ8DefTaules& Definitions, int Variant) {
    // The helper appends instead of replacing, so two calls leave two definitions named TRPRUEBA.
    // The first CREATE TABLE succeeds and the second meets an existing table, so the run fails
    // with a database that already has something in it.
    OneTableDefinitions(Definitions, Variant);
    OneTableDefinitions(Definitions, Variant);
}

// A column named by a reserved word: Firebird answers with a token error.
void ReservedWordDefinitions(tZQ8DefTaules& Definitions, int) {
    tZQ8DefTaula t;
    // The name is not TRPRUEBA on purpose: with these definitions the INSERT of FakeTransfer finds
    // no table. ReservedWordColumnIsQuotedAndItsTableScriptRuns counts on that later failure to
    // tell a script that ran from one that was refused.
    t.Name = "VLBAD";
    t.Fields = std::make_shared<tZQ8DefinicioCamps>();
    t.Fields->AddField("CODIGO", 4, 2, 0, 0);
    t.Fields->AddField("SELECT", 0, 0, 20, 0);
    Definitions.push_back(t);
}

// Leaves the definitions as they are, so a database holds just the tables that the definitions
// hook of the test asked for.
void NoExtraFields(const std::string&, const std::string&, tZQ8DefTaules&) {}
void FailingExtraFields(const std::string&, const std::string&, tZQ8DefTaules&) {
    throw Exception("VLEMP01.DBF ilegible");
}

// What the product's driver does in a test, after storing one row.
struct DriverScript {
    // Holds one entry per call of the driver, not per company: the two passes of product BX put
    // the same number in twice.
    std::vector<std::string> Companies;   // in the order the driver ran for them
    // Runs last in FakeTransfer and may throw, set a caption, press Cancel or record warnings. An
    // empty function means that the driver simply succeeds.
    std::function<void(TTRTRARView&, const std::string& Company)> Then;
};
// The driver hook is a free function with a fixed signature and cannot carry the state of a test,
// so the state lives here. It is reset before and after a test, because Then often captures the
// fixture or locals of the test body, which are gone afterwards.
DriverScript gDriver;

void FakeTransfer(TTRTRARView& Window, TSqlConnection& Connection, const std::string&, const std::string&,
                  const std::string& Company) {
    // Noted before the INSERT, so a company counts as started even if its table does not exist.
    // Tests that expect an empty list therefore prove that the driver was not reached at all.
    gDriver.Companies.push_back(Company);
    // The order of INSERT and caption matters. If the INSERT throws, the caption is still that of
    // the earlier step, and the error reads "Error Creando base de datos: ...". A failure in Then
    // comes after the new caption and reads "Error Traspasando Trabajadores: ...".
    Connection.ExecSQL("INSERT INTO TRPRUEBA (CODIGO, NOMBRE) VALUES (1, 'uno')");
    Window.SetStepCaption("Traspasando Trabajadores");
    if (gDriver.Then) gDriver.Then(Window, Company);
}

// A window whose message loop may press Cancel, and that keeps what the
// results window was given.
class TestWindow : public TTRTRARQuietWindow {
public:
    // Once set, it fires at each later ProcessMessages of this window too, not just at the next
    // one. Tests set it from inside the driver, so that Cancel is not pressed while the run is
    // still preparing the company.
    std::function<void()> OnMessages;
    // Copies taken when the results are shown. The warnings list no longer exists once
    // TransferIdle returns, so a test could not read it from the run afterwards.
    TStringList ShownMoved, ShownErrors, ShownWarnings, ShownNotes;
    void ProcessMessages() override {
        if (OnMessages) OnMessages();
    }
    void ShowTransferResults(const std::string& p, const TStringList& m, const TStringList& e, const TStringList& w,
                             const TStringList& n) override {
        // The base class is called as well because the tests also read ResultsShown, which this
        // override does not count itself.
        TTRTRARQuietWindow::ShowTransferResults(p, m, e, w, n);
        ShownMoved.Assign(m);
        ShownErrors.Assign(e);
        ShownWarnings.Assign(w);
        ShownNotes.Assign(n);
    }
};

// A driver that passes everything to the real one, except that it may hide
// an existing database from the connection test, and counts the drops.
class WatchedDriver : public tZQ8BD_Driver {
public:
    // The real driver is borrowed, not owned, and must outlive this object. A test that hands this
    // object to run_ must also not start another run after it has gone out of scope.
    explicit WatchedDriver(tZQ8BD_Driver& d) : d_(d) {}
    // Makes the connection test answer Missing without asking the server, although the database is
    // there. Creation still goes to the real driver and so meets the existing database.
    bool HideExisting = false;
    bool RefuseLogin = false;   // the company database is there but refuses the connection
    // Makes DropCompanyDatabase report failure without calling the real driver, so the database
    // really stays on the server.
    bool FailDrops = false;
    int Drops = 0;

    int TestConnection(const std::string& a, const std::string& b) override { return d_.TestConnection(a, b); }
    void OpenUsersDatabase(const std::string& a, const std::string& b, TSqlConnection& c, bool& l, bool m) override {
        d_.OpenUsersDatabase(a, b, c, l, m);
    }
    void OpenInstallDatabase(const std::string& a, const std::string& b, const std::string& s,
                             TSqlConnection& c) override {
        d_.OpenInstallDatabase(a, b, s, c);
    }
    void OpenDocumentsDatabase(const std::string& a, TSqlConnection& c) override { d_.OpenDocumentsDatabase(a, c); }
    void OpenCorrespondenceDatabase(const std::string& a, TSqlConnection& c) override {
        d_.OpenCorrespondenceDatabase(a, c);
    }
    void ConnectCompanyDatabase(const std::string& a, const std::string& p, const std::string& e, const std::string& c,
                                const std::string& d, TSqlConnection& k) override {
        // All three result fields are written on every call, starting from Missing with no reason,
        // so the outcome of an earlier call cannot leak into this one. With HideExisting this
        // starting state is also the final answer.
        CompanyDatabaseMissing = true;
        CompanyDatabaseState = TCompanyDatabaseState::Missing;
        FailureReason.clear();
        // Checked before HideExisting, so a refusal wins if both switches are set. Refused differs
        // from Missing: the run may create a database after Missing, but after Refused it must
        // leave everything alone.
        if (RefuseLogin) {
            CompanyDatabaseMissing = false;
            CompanyDatabaseState = TCompanyDatabaseState::Refused;
            FailureReason = "lock time-out on the database file";
            return;
        }
        if (!HideExisting) {
            d_.ConnectCompanyDatabase(a, p, e, c, d, k);
            // The run reads the outcome from the driver object it was given, which is this one.
            // Without these three copies it would see Missing even when the real driver had found
            // a database.
            CompanyDatabaseMissing = d_.CompanyDatabaseMissing;
            CompanyDatabaseState = d_.CompanyDatabaseState;
            FailureReason = d_.FailureReason;
        }
    }
    std::string CompanyDatabaseLocation(const std::string& a, const std::string& p, const std::string& e,
                                        const std::string& c, const std::string& d) override {
        return d_.CompanyDatabaseLocation(a, p, e, c, d);
    }
    bool CreateCompanyDatabase(const std::string& a, const std::string& p, const std::string& e, const std::string& c,
                               const std::string& d, TSqlConnection& k) override {
        return d_.CreateCompanyDatabase(a, p, e, c, d, k);
    }
    bool DropCompanyDatabase(const std::string& a, const std::string& p, const std::string& e, const std::string& c,
                             const std::string& d) override {
        // Counted before FailDrops is looked at, so an attempt that fails counts too. A count of 0
        // thus means that the run did not even try to drop.
        ++Drops;
        if (FailDrops) {
            FailureReason = "connection lost to the server";
            return false;
        }
        bool dropped = d_.DropCompanyDatabase(a, p, e, c, d);
        // As with the connection test, the reason has to be copied over, because the run asks this
        // object for it and not the wrapped driver.
        FailureReason = d_.FailureReason;
        return dropped;
    }
    bool ServerCheckF4(TSqlConnection& c, const std::string& t) override { return d_.ServerCheckF4(c, t); }
    int ServerValueF5(TSqlConnection& c, const std::string& t) override { return d_.ServerValueF5(c, t); }
    int CountDatabaseUsers(TSqlConnection& k, const std::string& p, const std::string& a, const std::string& e,
                           const std::string& c, const std::string& d) override {
        return d_.CountDatabaseUsers(k, p, a, e, c, d);
    }
    int RenameDatabase(const std::string& a, const std::string& p, const std::string& e, const std::string& c,
                       const std::string& np, const std::string& nc, const std::string& d) override {
        return d_.RenameDatabase(a, p, e, c, np, nc, d);
    }
    void BuildTableScript(const tZQ8DefTaula& t, int f, std::string& s) override { d_.BuildTableScript(t, f, s); }
    std::unique_ptr<TStringList> ListExercises(const std::string& a, const std::string& p, const std::string& d,
                                               TSqlConnection& k, const std::string& c) override {
        return d_.ListExercises(a, p, d, k, c);
    }
    std::unique_ptr<TStringList> ListCompanies(const std::string& a, const std::string& p, const std::string& d,
                                               TSqlConnection& k, const std::string& e) override {
        return d_.ListCompanies(a, p, d, k, e);
    }
    void ListCompanyNames(const std::string& a, const std::string& p, const std::string& d, TSqlConnection& k,
                          TStringList& l) override {
        d_.ListCompanyNames(a, p, d, k, l);
    }
    std::unique_ptr<TStringList> ListDuplicates(const std::string& a, const std::string& p, const std::string& d,
                                                TSqlConnection& k) override {
        return d_.ListDuplicates(a, p, d, k);
    }
    void QuoteValue(const Variant& v, std::string& t) override { d_.QuoteValue(v, t); }
    void ColumnType(const std::string& n, uint8_t t, uint8_t k, uint16_t l, uint8_t d, const Variant& v, int f,
                    std::string& s) override {
        d_.ColumnType(n, t, k, l, d, v, f, s);
    }

private:
    tZQ8BD_Driver& d_;
};

// The hooks are globals shared by the whole test program. A test may replace one after this call;
// ClearHooks then undoes the change along with the rest.
void InstallTestHooks() {
    ProcedureTableDefinitionsCallback = OneTableDefinitions;
    ProcedureAfegeixCampsExtraCallback = NoExtraFields;
    ProcedureTransferCallback = FakeTransfer;
    gDriver = DriverScript();
}

// Besides the hooks it clears the state a run keeps in globals: the warnings list, its count and
// the active window. A test that stops halfway would otherwise pass these on to the next one.
void ClearHooks() {
    ProcedureTableDefinitionsCallback = nullptr;
    ProcedureAfegeixCampsExtraCallback = nullptr;
    ProcedureTransferCallback = nullptr;
    gDriver = DriverScript();
    TransferWarnings.reset();
    TransferWarningCount = 0;
    ActiveTransferWindow = nullptr;
}

// ---- runs without a server --------------------------------------------------------------

class RunWithoutServer : public ::testing::Test, public ScratchFixture {
protected:
    void SetUp() override {
        // TearDown runs even when SetUp ends early here, so run_ may still be null there;
        // resetting an empty pointer does no harm.
        if (!PythonDbfAvailable()) SKIP_OR_FAIL_MISSING("python3-dbf missing");
        SetUpScratch();
        InstallTestHooks();
        run_ = std::make_unique<TTRTRARF>(window_);
        run_->ProductCode = "VL";
        run_->TablePrefix = "VL";
        run_->DataFolder = "D:\\DATOS\\";
        run_->ConnectionText = "localhost";
        // Lies in the scratch folder of this test, so a file found there can only come from the
        // run under test.
        run_->ResultFile = root_ + "/RESULT.TXT";
    }
    void TearDown() override {
        // The run goes first, while the window, the hooks and the scratch folder it was set up
        // with still exist.
        run_.reset();
        ClearHooks();
        TearDownScratch();
    }
    TestWindow window_;
    std::unique_ptr<TTRTRARF> run_;
};

TEST_F(RunWithoutServer, UnreadableSettingsRefuseTheCompanyAtOnceAndWriteNoResultFile) {
    // No VLINI07 table is made, so reading the settings is the step that fails. The product's
    // driver has not run at that point, and that is why no result file is expected, not even one
    // with empty values.
    run_->Companies.Add("07");
    run_->Exercises.Add("2026");
    bool done = false;
    run_->TransferIdle(done);
    EXPECT_TRUE(done);
    EXPECT_EQ(run_->LastError, "No se puede leer la empresa 07 en D:\\DATOS\\");
    ASSERT_EQ(window_.Messages.Count(), 1);   // a single company shows it at once
    EXPECT_EQ(window_.Messages[0], run_->LastError);
    EXPECT_EQ(window_.Result, trmrRetry);
    EXPECT_EQ(run_->Errors.GetText(), "07 No se puede leer la empresa 07 en D:\\DATOS\\\r\n");
    EXPECT_EQ(run_->Moved.Count(), 0);
    EXPECT_FALSE(fs::exists(root_ + "/RESULT.TXT"));
    EXPECT_TRUE(gDriver.Companies.empty());
    EXPECT_EQ(ActiveTransferWindow, nullptr);
}

TEST_F(RunWithoutServer, SettingsWithoutExerciseAreRefusedWithTheirOwnText) {
    // The record has neither I_INI_EJER nor I_EJERCIC, so the exercise comes back empty while the
    // name is read normally. The name and the destination are already on the panels when the
    // company is refused.
    MakeOldTable("VLINI07", "I_EMPRESA C(40); I_OTRO C(4)", "('SIN EJERCICIO', 'X')");
    EXPECT_FALSE(run_->TransferCompany("VL", "VL", "D:\\DATOS\\", "07"));
    EXPECT_EQ(run_->LastError, "La empresa 07 de D:\\DATOS\\ no tiene ejercicio");
    EXPECT_EQ(window_.Panels[int(TTRPanel::NomEmpresa)], "SIN EJERCICIO");
    EXPECT_EQ(window_.Panels[int(TTRPanel::Desti)], "Servidor local");
}

// Several companies go on after a refused one; a single one goes back to the choice.
TEST_F(RunWithoutServer, PayrollExercisesBefore2018AreRefusedBeforeAnythingIsRead) {
    // Companies and Exercises run in parallel: the entry at one index of each makes up a choice.
    // No settings tables exist here, so if the run read anything before checking the year, the
    // error would be "No se puede leer la empresa ..." instead.
    run_->Companies.Add("07");
    run_->Exercises.Add("2017");
    run_->Companies.Add("08");
    run_->Exercises.Add("2016");
    bool done = false;
    run_->TransferIdle(done);
    EXPECT_EQ(run_->Errors.GetText(), "07 Ejercicio anterior a 2018\r\n08 Ejercicio anterior a 2018\r\n");
    EXPECT_EQ(window_.Result, trmrOk);
    EXPECT_EQ(window_.ResultsShown, 1);
    EXPECT_EQ(window_.ShownErrors.Count(), 2);

    // A second window and run, so that the message and result counts of the first run do not mix
    // in. Just the product code and the choice are set: the refusal has to come before the folder,
    // the driver or the connection is needed.
    TestWindow single;
    TTRTRARF one(single);
    one.ProductCode = "VL";
    one.Companies.Add("07");
    one.Exercises.Add("2017");
    one.TransferIdle(done);
    EXPECT_EQ(single.Result, trmrRetry);
    EXPECT_TRUE(single.Hidden);
    ASSERT_EQ(single.Messages.Count(), 1);
    EXPECT_EQ(single.Messages[0], "Ejercicio anterior a 2018");
    EXPECT_EQ(single.ResultsShown, 0);
}

// The three bodies are empty because the test compares addresses and does not call for any tables.
// They must stay three separate functions.
void KT2016(tZQ8DefTaules&, int) {}
void KT2017(tZQ8DefTaules&, int) {}
void KTOther(tZQ8DefTaules&, int) {}

// Product KT takes the table definitions of the exercise in its settings.
TEST_F(RunWithoutServer, ProductKTPicksTheDefinitionsOfItsExercise) {
    ProcedureTableDefinitions2016Callback = KT2016;
    ProcedureTableDefinitions2017Callback = KT2017;
    ProcedureTableDefinitionsOtherCallback = KTOther;
    // I_EJERCIC is numeric here, unlike in the CompanySettings cases, where it is text. 2017 has
    // definitions of its own and must select KT2017; 2021 is neither 2016 nor 2017 and must fall
    // to KTOther.
    MakeOldTable("KTINI07", "I_EMPRESA C(40); I_EJERCIC N(4,0)", "('KT', 2017)");
    MakeOldTable("KTINI08", "I_EMPRESA C(40); I_EJERCIC N(4,0)", "('KT', 2021)");
    run_->Driver = nullptr;   // the run stops at the creation: only the choice matters here
    EXPECT_FALSE(run_->TransferOneCompany("KT", "KT", "D:\\DATOS\\", "07"));
    // The run itself overwrites the general definitions hook that InstallTestHooks had set, so the
    // choice can be read from that global after the call, even though the company failed.
    EXPECT_EQ(ProcedureTableDefinitionsCallback, &KT2017);
    EXPECT_FALSE(run_->TransferOneCompany("KT", "KT", "D:\\DATOS\\", "08"));
    EXPECT_EQ(ProcedureTableDefinitionsCallback, &KTOther);
    // ClearHooks does not touch these three, so the test puts them back itself. The checks above
    // are EXPECTs and do not leave the test, so a failed one still lets it reach this point.
    ProcedureTableDefinitions2016Callback = nullptr;
    ProcedureTableDefinitions2017Callback = nullptr;
    ProcedureTableDefinitionsOtherCallback = nullptr;
}

// ---- the settings table ---------------------------------------------------------------

struct SettingsCase {
    // Becomes part of the test's name, where googletest accepts letters, digits and underscores,
    // so it must not hold blanks.
    const char* Name;
    const char* Fields;
    // A Python tuple with its values in the order of Fields, which is why dates are written as
    // datetime.date(...).
    const char* Record;
    const char* Exercise;
};

class CompanySettings : public ::testing::TestWithParam<SettingsCase>, public ScratchFixture {
protected:
    void SetUp() override {
        if (!PythonDbfAvailable()) SKIP_OR_FAIL_MISSING("python3-dbf missing");
        SetUpScratch();
    }
    void TearDown() override { TearDownScratch(); }
};

TEST_P(CompanySettings, GiveTheNameAndAFourCharacterExercise) {
    const SettingsCase& c = GetParam();
    MakeOldTable("VLINI05", c.Fields, c.Record);
    // Both start as "x", so the checks also prove that the function writes its outputs. The last
    // case expects an empty exercise, which an untouched empty string would have passed by
    // accident.
    std::string name = "x", exercise = "x";
    // The company is given as "5" but the table is VLINI05: the number is padded to two digits to
    // form the table's name.
    ReadCompanyInfo("VL", "D:\\DATOS\\", "5", name, exercise);
    EXPECT_EQ(name, "ACME");
    EXPECT_EQ(exercise, c.Exercise);
}

// The exercise is brought to four characters from the right-hand side: "18" becomes "1800", not
// "2018", and "202699" loses its last two characters. A first day in I_INI_EJER makes the year
// field irrelevant, so 2025 beats '1999'.
INSTANTIATE_TEST_SUITE_P(
    Fields, CompanySettings,
    ::testing::Values(SettingsCase{"FirstDayGivesItsYear", "I_EMPRESA C(40); I_INI_EJER D",
                                   "('ACME', datetime.date(2026, 4, 1))", "2026"},
                      SettingsCase{"FirstDayWinsOverTheYearField", "I_EMPRESA C(40); I_EJERCIC C(4); I_INI_EJER D",
                                   "('ACME', '1999', datetime.date(2025, 1, 1))", "2025"},
                      SettingsCase{"TwoCharacterYearIsPaddedWithZeros", "I_EMPRESA C(40); I_EJERCIC C(2)",
                                   "('ACME', '18')", "1800"},
                      SettingsCase{"LongerYearIsCut", "I_EMPRESA C(40); I_EJERCIC C(6)", "('ACME', '202699')",
                                   "2026"},
                      SettingsCase{"NoYearFieldGivesNoExercise", "I_EMPRESA C(40); I_OTRO C(2)", "('ACME', '18')",
                                   ""}),
    [](const auto& i) { return std::string(i.param.Name); });

TEST(CompanySettingsMissing, AMissingTableRaises) {
    // This test has no fixture, so it calls InitZQ7GLOB itself before the read. The type of the
    // exception is left open; what matters is that a missing table does not pass as an empty
    // company.
    InitZQ7GLOB();
    std::string name, exercise;
    EXPECT_ANY_THROW(ReadCompanyInfo("VL", "/nonexistent/zq-trrun/", "01", name, exercise));
}

// ---- texts of the run -----------------------------------------------------------------------

class RunTexts : public ::testing::Test, public ScratchFixture {
protected:
    void SetUp() override { SetUpScratch(); }
    void TearDown() override { TearDownScratch(); }
};

TEST_F(RunTexts, DestinationShowsOnlyTheServerNeverUserOrPassword) {
    // The local wording depends on the whole text being a local name, in upper or lower case. As
    // soon as a login follows, the server is shown as written, so "localhost" with a user gives
    // "Servidor localhost" and not "Servidor local".
    EXPECT_EQ(TransferDestinationText("localhost"), "Servidor local");
    EXPECT_EQ(TransferDestinationText("LocalHost"), "Servidor local");
    EXPECT_EQ(TransferDestinationText("127.0.0.1"), "Servidor local");
    EXPECT_EQ(TransferDestinationText("db.example"), "Servidor db.example");
    // A connection text is server, user and scrambled password with \x01 between them. The literal
    // is split after \x01 because a hex escape takes every hex digit that follows, and the "a" of
    // "ana" would become part of it.
    std::string withLogin = "localhost\x01" "ana\x01" + ZQ8Funcions::ScrambleText("secreta");
    std::string shown = TransferDestinationText(withLogin);
    EXPECT_EQ(shown, "Servidor localhost");
    EXPECT_EQ(shown.find("ana"), std::string::npos);
    EXPECT_EQ(TransferDestinationText("127.0.0.1\x01" "ana\x01x"), "Servidor 127.0.0.1");
}

TEST_F(RunTexts, StepCaptionIsText19039ABlankAndTheStepsText) {
    EXPECT_EQ(TransferStepCaption(19032), "Traspasando Leyendo empresa");
}

struct CaptionCase {
    const char* Caption;
    const char* Reported;
};
class FailedStep : public ::testing::TestWithParam<CaptionCase> {};

TEST_P(FailedStep, IsCutBeforeThePercentWithoutItsDigits) {
    // Only digits directly before the percent sign go with it. "Paso 12 de 30%" loses "30%" and
    // stops at the blank, so the 12 stays, and so does the blank. Without a percent sign nothing
    // is cut, so the year in "Traspasando 2018" survives.
    EXPECT_EQ(FailedStepCaption(GetParam().Caption), GetParam().Reported);
}

INSTANTIATE_TEST_SUITE_P(Captions, FailedStep,
                         ::testing::Values(CaptionCase{"Traspasando Trabajadores 45%", "Traspasando Trabajadores "},
                                           CaptionCase{"Traspasando 2018 100%", "Traspasando 2018 "},
                                           CaptionCase{"Paso 12 de 30%", "Paso 12 de "},
                                           CaptionCase{"Traspasando 2018", "Traspasando 2018"},
                                           CaptionCase{"45%", ""}, CaptionCase{"", ""}));

TEST(LastPosition, CountsFromOneAndFindsTheLastOccurrence) {
    // The characters count a=1, CR=2, LF=3, b=4, CR=5, so the second line end is at 5. A result of
    // 0 means not found, and an empty search text also gives 0.
    EXPECT_EQ(LastPos("\r\n", "a\r\nb\r\nc"), 5);
    EXPECT_EQ(LastPos("\r\n", "abc"), 0);
    EXPECT_EQ(LastPos("ab", "ab"), 1);
    EXPECT_EQ(LastPos("", "abc"), 0);
}

TEST_F(RunTexts, TokenErrorOfTheServerNamesTheDetailAndTheTable) {
    TestWindow window;
    TTRTRARF run(window);
    run.SingleCompany = false;
    // Not connected to anything: ScriptError works on the text of the script and of the message,
    // so this test needs no server.
    TSqlConnection none;
    TSqlScript script(none);
    // The table's name in the error comes from this script text, since the server's message does
    // not contain it. The leading blanks check that the name is found even if the script does not
    // start at its first character.
    script.SetRoot("  CREATE TABLE VLTRA (T_NUMERO INTEGER NOT NULL)");
    // Code -104 selects the detailed text. The detail is the last line of the message without its
    // surrounding blanks, so "  NOT  " is reported as NOT.
    run.ScriptError(script,
                    "Dynamic SQL Error\r\nSQL error code = -104\r\nToken unknown - line 1, column 33\r\n  NOT  ");
    EXPECT_EQ(run.LastError, "Error SQL NOT en la tabla VLTRA");
    EXPECT_EQ(window.Messages.Count(), 0);   // several companies: nothing shown

    // our Firebird client joins the server's lines with LF alone
    run.ScriptError(script, "Dynamic SQL Error\nSQL error code = -104\nToken unknown - line 1, column 33\nNOT");
    EXPECT_EQ(run.LastError, "Error SQL NOT en la tabla VLTRA");

    // A detail of 150 characters is cut to 100, while the table's name after it is kept whole.
    run.ScriptError(script, "SQL error code = -104\r\n" + std::string(150, 'x'));
    EXPECT_EQ(run.LastError, "Error SQL " + std::string(100, 'x') + " en la tabla VLTRA");

    // Without -104 in the message the general text is used and no detail is given. With a single
    // company the error is also shown in a box; a count of 1 proves that the three calls before
    // added none.
    run.SingleCompany = true;
    run.ScriptError(script, "violation of PRIMARY or UNIQUE KEY constraint");
    EXPECT_EQ(run.LastError, "Error al crear las tablas");
    ASSERT_EQ(window.Messages.Count(), 1);
}

struct ResultFileCase {
    const char* Name;
    bool Done;
    const char* Company;
    const char* Expected;
};
class ResultFile : public ::testing::TestWithParam<ResultFileCase> {};

TEST_P(ResultFile, HoldsTwoKeysEndedByCrLfAndReplacesAnOldFile) {
    // The process number keeps test processes that run at the same time from writing to each
    // other's file.
    std::string path = "/tmp/zq-trresult-" + std::to_string(getpid()) + ".txt";
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the function writes. It has 38 characters and the longest expected text 28, so a write that
    // did not truncate would leave a visible tail.
    std::ofstream(path) << "an older, longer content that must go\n";
    WriteTransferResultFile(path, GetParam().Done, "2026", GetParam().Company);
    std::ifstream f(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(f)), {});
    std::remove(path.c_str());
    EXPECT_EQ(text, GetParam().Expected);
}

// The company is written with two digits: "5" gives 05 and "007" gives 07. If nothing was moved
// both keys stay without a value, although the exercise and the company were passed in.
INSTANTIATE_TEST_SUITE_P(
    Lines, ResultFile,
    ::testing::Values(ResultFileCase{"Moved", true, "5", "EJERCICIO=2026\r\nEMPRESA=05\r\n"},
                      ResultFileCase{"MovedThreeDigits", true, "007", "EJERCICIO=2026\r\nEMPRESA=07\r\n"},
                      ResultFileCase{"NotMoved", false, "5", "EJERCICIO=\r\nEMPRESA=\r\n"}),
    [](const auto& i) { return std::string(i.param.Name); });

// ---- runs on the servers ------------------------------------------------------------------

class CompanyRun : public ::testing::TestWithParam<Engine>, public ScratchFixture {
protected:
    void SetUp() override {
        // Both checks come before anything is created, so a test that ends here leaves db_ null,
        // and TearDown has to allow for that.
        if (!PythonDbfAvailable()) SKIP_OR_FAIL_MISSING("python3-dbf missing");
        if (!EngineReady(GetParam().Code)) SKIP_OR_FAIL_MISSING(std::string("no ") + GetParam().Name + " test server");
        SetUpScratch();
        MarkCommonDataMoved();
        InstallTestHooks();
        db_ = std::make_unique<EngineDatabases>(GetParam().Code);
        // The numbers depend on the process, so that test processes working on one server at the
        // same time use different databases.
        first_ = CompanyOfProcess(0);
        second_ = CompanyOfProcess(1);
        // Leftovers of an earlier process with the same number.
        db_->Drop(first_);
        db_->Drop(second_);
        // The settings must exist before a run starts. The tests rely on their content: the name
        // "EMPRESA " plus the number, and the exercise 2026.
        MakeSettings(first_);
        MakeSettings(second_);
        run_ = std::make_unique<TTRTRARF>(window_);
        run_->ProductCode = "VL";
        run_->TablePrefix = "VL";
        run_->ProgramCode = "VL";
        run_->DataFolder = "D:\\DATOS\\";
        // The driver belongs to db_ and is only borrowed by the run. For that reason TearDown
        // releases the run before db_.
        run_->Driver = &db_->Driver();
        run_->ConnectionText = db_->Text();
        run_->DriveLetter = db_->Drive();
        run_->ResultFile = root_ + "/RESULT.TXT";
    }
    void TearDown() override {
        run_.reset();
        // Null when SetUp ended before a server was found. Otherwise both databases are dropped
        // whatever the test did, so a failed test leaves nothing for the next one.
        if (db_) {
            db_->Drop(first_);
            db_->Drop(second_);
        }
        db_.reset();
        ClearHooks();
        TearDownScratch();
    }
    void Choose(const std::string& company) {
        run_->Companies.Add(company);
        // Every chosen company gets the exercise of its settings table. The year is also late
        // enough to pass the limit of 2018 for payroll.
        run_->Exercises.Add("2026");
    }
    // Someone else's company database holding Count rows of TRPRUEBA.
    void CreateSomeonesDatabase(const std::string& company, int Count) {
        TSqlConnection c;
        // A failed ASSERT leaves just this helper, not the test that called it. Callers therefore
        // wrap the call in ASSERT_NO_FATAL_FAILURE, or they would go on without the database.
        ASSERT_TRUE(db_->Create(company, c));
        c.ExecSQL("CREATE TABLE TRPRUEBA (CODIGO INTEGER NOT NULL PRIMARY KEY, NOMBRE VARCHAR(20))");
        // The keys start at 7, so they do not clash with the row CODIGO 1 that FakeTransfer
        // writes. If the run wrongly filled this database, its INSERT would succeed and show up as
        // one row too many.
        for (int i = 0; i < Count; ++i)
            c.ExecSQL("INSERT INTO TRPRUEBA (CODIGO, NOMBRE) VALUES (" + std::to_string(7 + i) + ", 'x')");
        c.Close();
    }
    int64_t Rows(const std::string& company) {
        TSqlConnection c;
        // Returns -1 if the database cannot be reached, so that a database that is gone is not
        // mistaken for one with an empty table.
        if (!db_->Connect(company, c)) return -1;
        return EngineDatabases::Scalar(c, "SELECT COUNT(*) FROM TRPRUEBA");
    }
    std::string ResultText() { return ReadNative(root_ + "/RESULT.TXT"); }

    TestWindow window_;
    std::unique_ptr<EngineDatabases> db_;
    std::unique_ptr<TTRTRARF> run_;
    std::string first_, second_;
};

TEST_P(CompanyRun, MovedCompanyKeepsItsDatabaseAndIsNamedInTheResultFile) {
    Choose(first_);
    bool done = false;
    run_->TransferIdle(done);
    EXPECT_EQ(run_->LastError, "");
    EXPECT_EQ(run_->Moved.GetText(), first_ + "\r\n");
    EXPECT_EQ(run_->Errors.Count(), 0);
    EXPECT_EQ(window_.Result, trmrOk);
    EXPECT_EQ(window_.ResultsShown, 0);   // one company without warnings
    EXPECT_EQ(Rows(first_), 1);
    // The file writes the number with two digits, so this comparison relies on first_ already
    // having that form.
    EXPECT_EQ(ResultText(), "EJERCICIO=2026\r\nEMPRESA=" + first_ + "\r\n");
    EXPECT_EQ(window_.Panels[int(TTRPanel::NomEmpresa)], "EMPRESA " + first_);
    EXPECT_EQ(window_.Panels[int(TTRPanel::Exercici)], "2026");
    EXPECT_EQ(ActiveTransferWindow, nullptr);
}

// The product's driver sees the run as the active window while it works.
TEST_P(CompanyRun, DriverRunsWithTheRunAsActiveWindow) {
    TTRTRARView* seen = nullptr;
    // The active window is set and cleared inside TransferCompany, so it has to be caught while
    // the driver runs. It is the run itself and not window_, which is merely the view behind it.
    gDriver.Then = [&](TTRTRARView&, const std::string&) { seen = ActiveTransferWindow; };
    EXPECT_TRUE(run_->TransferCompany("VL", "VL", "D:\\DATOS\\", first_));
    EXPECT_EQ(seen, run_.get());
    EXPECT_EQ(ActiveTransferWindow, nullptr);
}

TEST_P(CompanyRun, ExistingDatabaseRefusesTheCompanyAndIsLeftUntouched) {
    ASSERT_NO_FATAL_FAILURE(CreateSomeonesDatabase(first_, 2));
    Choose(first_);
    bool done = false;
    run_->TransferIdle(done);
    EXPECT_EQ(run_->LastError, "Ya existe la empresa " + first_ + " del ejercicio 2026");
    EXPECT_EQ(run_->Errors.GetText(), first_ + " " + run_->LastError + "\r\n");
    EXPECT_EQ(window_.Result, trmrRetry);
    // The refusal comes before the driver is called, so the count of 2 below shows that nothing
    // was added, and there is no result file.
    EXPECT_TRUE(gDriver.Companies.empty());
    EXPECT_EQ(Rows(first_), 2);
    EXPECT_FALSE(fs::exists(root_ + "/RESULT.TXT"));
}

// A database that appeared between the look and the creation is someone
// else's: the failed creation drops nothing.
TEST_P(CompanyRun, FailedCreationNeverDrops) {
    ASSERT_NO_FATAL_FAILURE(CreateSomeonesDatabase(first_, 1));
    WatchedDriver watched(db_->Driver());
    // The connection test now says Missing, so the run goes on to create the database, and the
    // server refuses because it exists. No drop may follow: the run may drop only what it created
    // itself in this run.
    watched.HideExisting = true;
    run_->Driver = &watched;
    EXPECT_FALSE(run_->TransferCompany("VL", "VL", "D:\\DATOS\\", first_));
    EXPECT_EQ(run_->LastError, "No se ha creado la empresa " + first_ + " del ejercicio 2026");
    EXPECT_EQ(watched.Drops, 0);
    EXPECT_FALSE(run_->DatabaseDropped);
    EXPECT_EQ(Rows(first_), 1);
}

// An existing database that refuses the connection (lock, unreadable file)
// may be someone's: the company is refused with the server's reason, and
// nothing is created or dropped.
TEST_P(CompanyRun, DatabaseThatRefusesTheConnectionIsRefusedAndKept) {
    ASSERT_NO_FATAL_FAILURE(CreateSomeonesDatabase(first_, 1));
    WatchedDriver watched(db_->Driver());
    // The answer is Refused with a reason, while the real database holds one row. Taken for
    // Missing, it would lead to a creation attempt with a different error text, so the exact text
    // also checks the state.
    watched.RefuseLogin = true;
    run_->Driver = &watched;
    EXPECT_FALSE(run_->TransferCompany("VL", "VL", "D:\\DATOS\\", first_));
    EXPECT_EQ(run_->LastError, "No se puede abrir la base de datos de la empresa " + first_ +
                                   " del ejercicio 2026: lock time-out on the database file");
    EXPECT_EQ(watched.Drops, 0);
    EXPECT_FALSE(run_->DatabaseDropped);
    EXPECT_EQ(Rows(first_), 1);
}

// A drop that fails is no drop: the company fails and its error names the
// half-filled database left on the server.
TEST_P(CompanyRun, FailedDropIsReportedWithTheDatabaseLeftOnTheServer) {
    // Thrown after the row is stored, so the database that cannot be dropped really holds data of
    // an unfinished run.
    gDriver.Then = [](TTRTRARView&, const std::string&) { throw Exception("Clave duplicada en VLTRA"); };
    WatchedDriver watched(db_->Driver());
    watched.FailDrops = true;
    run_->Driver = &watched;
    EXPECT_FALSE(run_->TransferCompany("VL", "VL", "D:\\DATOS\\", first_));
    EXPECT_EQ(watched.Drops, 1);
    EXPECT_NE(run_->LastError.find("Clave duplicada en VLTRA"), std::string::npos) << run_->LastError;
    // In the user's language, naming the database, with the server's reason.
    EXPECT_NE(run_->LastError.find("La base de datos " +
                                   db_->Driver().CompanyDatabaseLocation(db_->Text(), "VL", "2026", first_,
                                                                         db_->Drive()) +
                                   " no se ha podido borrar y sigue en el servidor"),
              std::string::npos)
        << run_->LastError;
    EXPECT_NE(run_->LastError.find("connection lost to the server"), std::string::npos) << run_->LastError;
    EXPECT_FALSE(run_->DatabaseDropped) << "a drop that failed is no drop";
    // The one box of a single company says it all, shown after the drop.
    ASSERT_EQ(window_.Messages.Count(), 1);
    EXPECT_EQ(window_.Messages[0], run_->LastError);
    EXPECT_TRUE(db_->Exists(first_));
    db_->Drop(first_);
}

// The database a failed drop leaves is named as the server knows it: the
// server's own client (isql-fb, mariadb) reaches it by that name, so that a
// person can drop it by hand.
TEST_P(CompanyRun, FailedDropNamesTheDatabaseTheServersClientReachesCrosscheck) {
    gDriver.Then = [](TTRTRARView&, const std::string&) { throw Exception("Clave duplicada en VLTRA"); };
    WatchedDriver watched(db_->Driver());
    watched.FailDrops = true;
    run_->Driver = &watched;
    EXPECT_FALSE(run_->TransferCompany("VL", "VL", "D:\\DATOS\\", first_));
    const std::string& e = run_->LastError;
    const size_t from = e.find("La base de datos "), to = e.find(" no se ha podido borrar");
    // Both marks must be there, in this order, before the name is cut out; otherwise the length
    // below would wrap around.
    ASSERT_TRUE(from != std::string::npos && to != std::string::npos && to > from) << e;
    // 17 is the length of "La base de datos " with its closing blank, so the name starts right
    // after it and ends before " no se ha podido borrar".
    const std::string name = e.substr(from + 17, to - from - 17);
    std::string out;
    if (GetParam().Code == 0) {
        // Host and port must be part of the name, so that the client goes through the server and
        // does not try to open a local file.
        EXPECT_NE(name.find(FbEnv("ZQ_FB_HOST") + "/" + FbEnv("ZQ_FB_PORT") + ":"), std::string::npos) << name;
        // isql-fb takes user and password from these two variables, so they need not appear on its
        // command line. They stay set for the rest of the process.
        setenv("ISC_USER", FbEnv("ZQ_FB_USER").c_str(), 1);
        setenv("ISC_PASSWORD", FbEnv("ZQ_FB_PASSWORD").c_str(), 1);
        // RDB$DATABASE holds exactly one row in any Firebird database, so the word REACHED comes
        // back if the connection worked, whatever tables the run had made.
        out = RunClientOnScript("SELECT 'REACHED' FROM RDB$DATABASE;", "isql",
                                [&](const std::string& in) { return "isql-fb -q '" + name + "' -i " + in; });
    } else {
        out = MyClient("SELECT 'REACHED' FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = '" + name + "';");
    }
    EXPECT_NE(out.find("REACHED"), std::string::npos) << name << ": " << out;
    db_->Drop(first_);
}

TEST_P(CompanyRun, DriverFailureDropsTheDatabaseAndKeepsTheStepAndTheMessage) {
    gDriver.Then = [](TTRTRARView& w, const std::string&) {
        // The percentage must not reach the error: "45%" is cut off and the blank before it goes
        // too, so the text reads "Trabajadores:" with the colon right behind.
        w.SetStepCaption("Traspasando Trabajadores 45%");
        throw Exception("Clave duplicada en VLTRA");
    };
    Choose(first_);
    bool done = false;
    run_->TransferIdle(done);
    EXPECT_EQ(run_->LastError, "Error Traspasando Trabajadores: Clave duplicada en VLTRA");
    EXPECT_EQ(run_->Errors.GetText(), first_ + " " + run_->LastError + "\r\n");
    EXPECT_EQ(run_->Moved.Count(), 0);
    EXPECT_TRUE(run_->DatabaseDropped);
    EXPECT_FALSE(db_->Exists(first_));
    // The driver did run here, so the file is written, but with empty values. This differs from a
    // company refused earlier, which leaves no file at all.
    EXPECT_EQ(ResultText(), "EJERCICIO=\r\nEMPRESA=\r\n");
}

TEST_P(CompanyRun, WithRaiseSwitchTheDriversExceptionLeavesTheRunAfterTheDrop) {
    gDriver.Then = [](TTRTRARView&, const std::string&) { throw Exception("sin guardia"); };
    run_->RaiseTransferErrors = true;
    // The exception reaches the caller, yet the cleanup must not be skipped: the database is gone
    // and the active window is cleared on this path as well.
    EXPECT_THROW(run_->TransferCompany("VL", "VL", "D:\\DATOS\\", first_), Exception);
    EXPECT_FALSE(db_->Exists(first_));
    EXPECT_EQ(ActiveTransferWindow, nullptr);
}

TEST_P(CompanyRun, CancelAfterAStepDropsTheDatabaseListsNothingAndStartsNoFurtherCompany) {
    gDriver.Then = [this](TTRTRARView& w, const std::string&) {
        window_.OnMessages = [this] { run_->Cancel(); };   // the user presses Cancel
        // w is the run; its ProcessMessages reaches window_, whose handler calls Cancel. The
        // driver then returns normally, so it is the run that has to notice the cancelled result
        // after the driver and drop the database.
        w.ProcessMessages();
        EXPECT_EQ(w.ModalResult(), trmrCancel);
    };
    Choose(first_);
    Choose(second_);
    bool done = false;
    run_->TransferIdle(done);
    EXPECT_EQ(gDriver.Companies, std::vector<std::string>{first_});
    EXPECT_EQ(window_.Result, trmrCancel);
    EXPECT_EQ(run_->Moved.Count(), 0);
    // The cancelled company is listed as such, with its database dropped.
    const std::string cancelled =
        first_ + " Traspaso cancelado; la base de datos " +
        db_->Driver().CompanyDatabaseLocation(db_->Text(), "VL", "2026", first_, db_->Drive()) + " se ha borrado";
    EXPECT_EQ(run_->Errors.GetText(), cancelled + "\r\n");
    EXPECT_FALSE(db_->Exists(first_));
    EXPECT_FALSE(db_->Exists(second_));
    EXPECT_EQ(ResultText(), "EJERCICIO=\r\nEMPRESA=\r\n");
    ASSERT_EQ(window_.ResultsShown, 1);
    EXPECT_EQ(window_.ShownMoved.Count(), 0);
    EXPECT_EQ(window_.ShownErrors.GetText(), cancelled + "\r\n");
}

// After a Cancel the results list the companies moved before it and the
// cancelled one, nothing of those never started.
TEST_P(CompanyRun, CancelInTheSecondCompanyListsTheFirstAsMovedAndTheSecondAsCancelled) {
    gDriver.Then = [this](TTRTRARView& w, const std::string& company) {
        if (company != second_) return;
        window_.OnMessages = [this] { run_->Cancel(); };
        w.ProcessMessages();
    };
    Choose(first_);
    Choose(second_);
    bool done = false;
    run_->TransferIdle(done);
    EXPECT_EQ(window_.ShownMoved.GetText(), first_ + "\r\n");
    ASSERT_EQ(window_.ShownErrors.Count(), 1);
    // rfind with start position 0 can match nowhere but at the beginning, so comparing it with 0
    // means "starts with". The tests use it wherever the end of a text depends on the server.
    EXPECT_EQ(window_.ShownErrors[0].rfind(second_ + " Traspaso cancelado; la base de datos ", 0), 0u)
        << window_.ShownErrors[0];
    EXPECT_TRUE(db_->Exists(first_));
    EXPECT_FALSE(db_->Exists(second_));
}

// Warnings of all companies share one list of 2,500 lines and a closing line;
// each company with warnings loses its database and is not listed as moved.
TEST_P(CompanyRun, WarningsAreCappedAcrossTheRunAndTheirCompaniesAreDropped) {
    gDriver.Then = [this](TTRTRARView& w, const std::string& company) {
        // The driver starts the count afresh for its company, while the list goes on from the
        // company before. The count tells whether this company had warnings; the list is what the
        // limit applies to.
        TransferWarningCount = 0;
        int n = company == first_ ? 2000 : 1000;
        for (int i = 0; i < n; ++i) AddTransferWarning(company + ": aviso " + std::to_string(i));
        w.SetWarningsRecorded(TransferWarningCount > 0);
    };
    Choose(first_);
    Choose(second_);
    bool done = false;
    run_->TransferIdle(done);
    EXPECT_EQ(gDriver.Companies, (std::vector<std::string>{first_, second_}));
    EXPECT_EQ(run_->Moved.Count(), 0);
    EXPECT_EQ(run_->Errors.Count(), 0);
    EXPECT_EQ(window_.Result, trmrOk);
    ASSERT_EQ(window_.ResultsShown, 1);
    ASSERT_EQ(window_.ShownWarnings.Count(), 2501);
    EXPECT_EQ(window_.ShownWarnings[2499], second_ + ": aviso 499");
    EXPECT_EQ(window_.ShownWarnings[2500], "Hay mas avisos");
    EXPECT_FALSE(db_->Exists(first_));
    EXPECT_FALSE(db_->Exists(second_));
    EXPECT_EQ(ResultText(), "EJERCICIO=\r\nEMPRESA=\r\n");
    EXPECT_EQ(TransferWarnings, nullptr);   // the list lives for one run
}

// A failure before the product's driver ran: dropped, reported, no result file.
TEST_P(CompanyRun, FailingTableScriptDropsTheNewDatabaseAndWritesNoResultFile) {
    ProcedureTableDefinitionsCallback = DuplicateTableDefinitions;
    Choose(first_);
    Choose(second_);
    bool done = false;
    run_->TransferIdle(done);
    EXPECT_TRUE(gDriver.Companies.empty());
    EXPECT_EQ(run_->Errors.Count(), 2);
    // Checked just as far as both servers agree: the company, a blank and "Error". The rest
    // depends on the server's own message.
    EXPECT_EQ(run_->Errors[0].rfind(first_ + " Error", 0), 0u) << run_->Errors[0];
    EXPECT_FALSE(db_->Exists(first_));
    EXPECT_FALSE(db_->Exists(second_));
    EXPECT_FALSE(fs::exists(root_ + "/RESULT.TXT"));
    EXPECT_EQ(window_.ShownErrors.Count(), 2);
}

// Both drivers quote column names: a reserved word is a column like any other
// and the table scripts run; the company fails later, in its steps.
TEST_P(CompanyRun, ReservedWordColumnIsQuotedAndItsTableScriptRuns) {
    ProcedureTableDefinitionsCallback = ReservedWordDefinitions;
    EXPECT_FALSE(run_->TransferCompany("VL", "VL", "D:\\DATOS\\", first_));
    EXPECT_EQ(run_->LastError.find("VLBAD"), std::string::npos) << run_->LastError;
    // The driver fails at its INSERT, since no TRPRUEBA exists, and before it sets a caption of
    // its own. The step named is therefore still the creation, and VLBAD does not appear because
    // its script ran.
    EXPECT_EQ(run_->LastError.rfind("Error Creando base de datos: ", 0), 0u) << run_->LastError;
    EXPECT_FALSE(db_->Exists(first_));
}

TEST_P(CompanyRun, MovedAndFailedCompaniesOfOneRunAreReportedApart) {
    gDriver.Then = [this](TTRTRARView&, const std::string& company) {
        if (company == second_) throw Exception("fallo");
    };
    Choose(first_);
    Choose(second_);
    bool done = false;
    run_->TransferIdle(done);
    EXPECT_EQ(window_.ShownMoved.GetText(), first_ + "\r\n");
    EXPECT_EQ(window_.ShownErrors.GetText(), second_ + " Error Traspasando Trabajadores: fallo\r\n");
    EXPECT_TRUE(window_.Hidden);
    EXPECT_EQ(Rows(first_), 1);
    EXPECT_FALSE(db_->Exists(second_));
    // the last company's outcome
    EXPECT_EQ(ResultText(), "EJERCICIO=\r\nEMPRESA=\r\n");
}

// Product BX may ask for a second pass into the company number + 9000; the
// first pass's outcome is the company's.
TEST_P(CompanyRun, SecondPassOfProductBXGoesToTheCompanyPlus9000) {
    // std::stoi drops a leading zero, so company 07 would become 9007.
    const std::string shifted = std::to_string(std::stoi(first_) + 9000);
    // SetUp and TearDown know just first_ and second_, so this test removes the shifted database
    // itself, before the run and again before the checks.
    db_->Drop(shifted);
    MakeOldTable("BXINI" + first_, "I_EMPRESA C(40); I_INI_EJER D", "('BX', datetime.date(2026, 1, 1))");
    SecondPassBX = true;
    bool moved = run_->TransferOneCompany("BX", "BX", "D:\\DATOS\\", first_);
    bool secondExists = db_->Exists(shifted);
    db_->Drop(shifted);
    EXPECT_TRUE(moved);
    EXPECT_TRUE(secondExists);
    EXPECT_TRUE(db_->Exists(first_));
    // The driver is given the unshifted number in both passes; what changes is the database it
    // writes to.
    EXPECT_EQ(gDriver.Companies, (std::vector<std::string>{first_, first_}));
    // The run has to clear the request itself. ClearHooks does not reset it, and a flag left set
    // would ask for a second pass in a later BX run.
    EXPECT_FALSE(SecondPassBX);
    EXPECT_FALSE(SecondPassBXRunning);
}

// The server's own client finds the moved company's rows and no trace of a
// company that failed.
TEST_P(CompanyRun, CrosscheckServerClientSeesTheMovedCompanyAndNotTheFailedOne) {
    gDriver.Then = [this](TTRTRARView&, const std::string& company) {
        if (company == second_) throw Exception("fallo");
    };
    Choose(first_);
    Choose(second_);
    bool done = false;
    run_->TransferIdle(done);
    // Gives the word "missing" or whatever the client printed. The N= in front of the count makes
    // it easy to find among the client's headings.
    auto count = [&](const std::string& company) {
        if (GetParam().Code == 0) {
            std::string file = tZQ8BD_DriverFireBird::CompanyDatabaseFile("VL", "2026", company, kFbDrive);
            std::string native = FbEnv("ZQ_FB_DIR") + "/" + file.substr(0, 1);
            // Turns the server's file name into a path of this machine: the drive letter becomes a
            // folder, the colon at index 1 is skipped and backslashes become slashes. X:\A\B gives
            // X/A/B below ZQ_FB_DIR.
            for (size_t i = 2; i < file.size(); ++i) native += file[i] == '\\' ? '/' : file[i];
            if (!fs::exists(native)) return std::string("missing");
            return FbIsql(native, "SELECT 'N=' || COUNT(*) FROM TRPRUEBA;");
        }
        std::string name = tZQ8BD_DriverMySQL::CompanyDatabaseName(db_->Text(), "VL", "2026", company);
        std::string listed = MyClient("SHOW DATABASES LIKE '" + name + "';");
        // In a LIKE pattern an underscore matches any character, so the output is searched for the
        // exact name before the database counts as present.
        if (listed.find(name) == std::string::npos) return std::string("missing");
        return MyClient("SELECT CONCAT('N=', COUNT(*)) FROM TRPRUEBA;", name);
    };
    std::string moved = count(first_);
    EXPECT_NE(moved.find("N=1"), std::string::npos) << moved;
    EXPECT_EQ(count(second_), "missing");
}

// A hook failing before the product's driver is a failure of the company,
// not of the run: recorded with its message, the new database dropped.
TEST_P(CompanyRun, FailingHookBeforeTheDriverFailsTheCompanyWithItsMessage) {
    ProcedureAfegeixCampsExtraCallback = FailingExtraFields;
    run_->SingleCompany = false;
    EXPECT_FALSE(run_->TransferCompany("VL", "VL", "D:\\DATOS\\", first_));
    EXPECT_EQ(run_->LastError, "Error Creando base de datos: VLEMP01.DBF ilegible");
    // The hook is called when the database already exists, so a failure in it has to take the same
    // way as one in the driver, drop included. The driver itself was not reached, hence no result
    // file.
    EXPECT_TRUE(run_->DatabaseDropped);
    EXPECT_FALSE(db_->Exists(first_));
    EXPECT_FALSE(fs::exists(root_ + "/RESULT.TXT"));
}

// The connection text of this test's server with another password, or at a
// port where no server listens.
std::string WithPassword(const std::string& Text, const std::string& Password) {
    // The last \x01 stands before the password. Everything up to and including it is kept, so
    // server and user stay valid and the password is the one thing that can be refused.
    return Text.substr(0, Text.rfind('\x01') + 1) + ZQ8Funcions::ScrambleText(Password);
}
std::string AtDeadPort(int Code, const std::string& Text) {
    // Keeps the login from the first \x01 on and swaps the server part. The text must have a
    // login: without a separator substr would throw.
    const std::string login = Text.substr(Text.find('\x01'));
    return (Code == 0 ? std::string("127.0.0.1/1") : std::string("ZQR#127.0.0.1:1")) + login;
}

// A failed connection says what failed, with the server's own words: a
// wrong password is no existing database, and no server is no server.
TEST_P(CompanyRun, FailedConnectionSaysWhatFailed) {
    run_->ConnectionText = WithPassword(db_->Text(), "not-the-password");
    EXPECT_FALSE(run_->TransferCompany("VL", "VL", "D:\\DATOS\\", first_));
    const std::string server = run_->ConnectionText.substr(0, run_->ConnectionText.find('\x01'));
    // \xF1 is the n with tilde in the one-byte Windows encoding. The literal is split because the
    // following "a" is a hex digit and would be read as part of the escape.
    const std::string refused = "El servidor " + server + " ha rechazado el usuario o la contrase\xF1" "a: ";
    // Just the beginning is compared, as the rest is the server's own wording and differs between
    // the two engines. The size check then makes sure that a reason does follow.
    EXPECT_EQ(run_->LastError.rfind(refused, 0), 0u) << run_->LastError;
    EXPECT_GT(run_->LastError.size(), refused.size()) << "the server's reason follows";
    EXPECT_EQ(run_->LastError.find("Ya existe"), std::string::npos);

    run_->ConnectionText = AtDeadPort(GetParam().Code, db_->Text());
    EXPECT_FALSE(run_->TransferCompany("VL", "VL", "D:\\DATOS\\", first_));
    const std::string dead = run_->ConnectionText.substr(0, run_->ConnectionText.find('\x01'));
    const std::string unreachable = "No se puede conectar con el servidor " + dead + ": ";
    EXPECT_EQ(run_->LastError.rfind(unreachable, 0), 0u) << run_->LastError;
    EXPECT_GT(run_->LastError.size(), unreachable.size()) << "the client library's reason follows";
    EXPECT_TRUE(gDriver.Companies.empty());
    EXPECT_FALSE(db_->Exists(first_));
}

// A company whose run broke off (the server stopped, the drop failed) leaves
// its database with the mark of a run in progress: the next run says so and
// drops it only when the user agrees, and then moves the company.
TEST_P(CompanyRun, RerunOffersToDropADatabaseLeftByAnInterruptedRun) {
    gDriver.Then = [](TTRTRARView&, const std::string&) { throw Exception("connection lost"); };
    {
        WatchedDriver watched(db_->Driver());
        watched.FailDrops = true;
        run_->Driver = &watched;
        EXPECT_FALSE(run_->TransferCompany("VL", "VL", "D:\\DATOS\\", first_));
        // The real driver goes back in before the block ends, because watched is destroyed there
        // and the runs below would use a dead object.
        run_->Driver = &db_->Driver();
    }
    ASSERT_TRUE(db_->Exists(first_));
    // An empty function makes FakeTransfer succeed, so from here on the outcome depends on the old
    // database alone.
    gDriver.Then = nullptr;
    const std::string location =
        db_->Driver().CompanyDatabaseLocation(db_->Text(), "VL", "2026", first_, db_->Drive());

    window_.YesAnswer = false;
    EXPECT_FALSE(run_->TransferCompany("VL", "VL", "D:\\DATOS\\", first_));
    ASSERT_EQ(window_.Questions.Count(), 1);
    EXPECT_NE(window_.Questions[0].find(location), std::string::npos) << window_.Questions[0];
    EXPECT_NE(window_.Questions[0].find("traspaso interrumpido"), std::string::npos) << window_.Questions[0];
    EXPECT_NE(run_->LastError.find("no se ha borrado"), std::string::npos) << run_->LastError;
    EXPECT_TRUE(db_->Exists(first_));

    window_.YesAnswer = true;
    EXPECT_TRUE(run_->TransferCompany("VL", "VL", "D:\\DATOS\\", first_)) << run_->LastError;
    EXPECT_EQ(window_.Questions.Count(), 2);
    // One row means that the old database was really replaced. It already held a row from the
    // broken run, so filling it again could not have ended with a clean single row.
    EXPECT_EQ(Rows(first_), 1);
    // A company kept carries no mark: a later run refuses it plainly.
    EXPECT_FALSE(run_->TransferCompany("VL", "VL", "D:\\DATOS\\", first_));
    EXPECT_EQ(run_->LastError, "Ya existe la empresa " + first_ + " del ejercicio 2026");
    EXPECT_EQ(window_.Questions.Count(), 2);
}

// A database without the mark is never offered for dropping, whatever the answer.
TEST_P(CompanyRun, DatabaseWithoutTheMarkIsNeverOffered) {
    ASSERT_NO_FATAL_FAILURE(CreateSomeonesDatabase(first_, 2));
    // The answer is set to yes so that a question asked by mistake would lead to a drop and show
    // up in the row count too. The helper creates just TRPRUEBA, so this database carries no mark.
    window_.YesAnswer = true;
    EXPECT_FALSE(run_->TransferCompany("VL", "VL", "D:\\DATOS\\", first_));
    EXPECT_EQ(window_.Questions.Count(), 0);
    EXPECT_EQ(Rows(first_), 2);
}

// Every CompanyRun test runs once per server. Code 0 is the value the tests compare with to choose
// the Firebird branch; the other branch is MariaDB.
INSTANTIATE_TEST_SUITE_P(Servers, CompanyRun, ::testing::Values(Engine{0, "Firebird"}, Engine{1, "MariaDB"}),
                         EngineName);

}  // namespace
