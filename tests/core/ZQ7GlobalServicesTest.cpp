// The global module's remaining services: record waits, article codes, user
// names, marker files, associated programs, company table conversion and the
// touch-screen test, with the window and data layers replaced by recorders.
#include "core/ZQ7GlobalServices.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "core/ZQ7VGLOB.h"
#include "platform/win/DesktopFileClasses.h"
#include "tests/expr/RowsDataSet.h"

namespace fs = std::filesystem;

namespace {

// Gives each test cleared hooks and an empty folder of its own. The process id in the folder name
// keeps test processes running side by side from deleting each other's files. A test installs just
// the hooks it needs, and several tests rely on the others being unset.
class GlobalServices : public ::testing::Test {
protected:
    void SetUp() override {
        InitZQ7GLOB();
        GlobalServiceHooks = TZQ7GlobalServiceHooks{};
        dir = fs::temp_directory_path() / ("zq7services_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        GlobalServiceHooks = TZQ7GlobalServiceHooks{};
        // ArticleCodes points this global at a table the fixture owns. TearDown runs before the
        // fixture's members are destroyed, so the pointer is cleared while the table still exists.
        ZQ7GLOB->CompanySettings = nullptr;
        fs::remove_all(dir);
        InitZQ7GLOB();
    }
    // Writes one byte, so the file exists and is not empty, and returns its full path for use in
    // commands.
    std::string Touch(const std::string& name) {
        std::ofstream(dir / name) << "x";
        return (dir / name).string();
    }
    fs::path dir;
};

// Each row lists its values in column order. The caller owns the table and must keep it alive
// while a global or a handler refers to it.
std::unique_ptr<TRowsDataSet> Open(std::vector<TRowsDataSet::TColumn> cols, std::vector<std::vector<Variant>> rows) {
    auto t = std::make_unique<TRowsDataSet>(nullptr, std::move(cols), std::move(rows));
    t->Open();
    return t;
}

TEST_F(GlobalServices, MessagesRunAtTheTwelfthCallThenEveryEleventh) {
    int runs = 0;
    std::vector<int> at;
    GlobalServiceHooks.ProcessMessages = [&] { ++runs; };
    // The caller keeps the counter between calls. With a limit of 10 the first run takes 12 calls
    // and each later one 11, giving 12, 23 and 34; the next would be 45, beyond the loop's 40.
    uint8_t counter = 0;
    for (int call = 1; call <= 40; ++call) {
        int before = runs;
        ProcessMessagesEvery(counter, 10);
        if (runs != before) at.push_back(call);
    }
    EXPECT_EQ(at, (std::vector<int>{12, 23, 34}));
}

// A record another user holds: Edit comes back without edit state.
void HoldRecord(TDataSet& t, int& refusals) {
    // Cancelling inside AfterEdit puts the table back in browse state before Edit returns, which
    // is how a refusal looks to the caller. The handler keeps a reference to the counter, so that
    // variable must outlive any later Edit on the table.
    t.AfterEdit = [&refusals](TDataSet* ds) {
        if (refusals-- > 0) ds->Cancel();
    };
}

TEST_F(GlobalServices, RecordHeldForAWhileIsEditedAfterRetries) {
    auto t = Open({{"A", ftInteger}}, {{1}});
    t->First();
    t->BeforeEdit = [](TDataSet*) { throw EDatabaseError("Table is read-only"); };
    EXPECT_THROW(EditRecordWithWait(*t, 0), EDatabaseError);   // the first attempt's error propagates
    t->BeforeEdit = nullptr;
    int refusals = 3;
    HoldRecord(*t, refusals);
    EXPECT_TRUE(EditRecordWithWait(*t, 0));
    EXPECT_EQ(t->State(), dsEdit);
    // The handler also decrements on the Edit it lets through: three refusals take the count from
    // 3 to 0, and the fourth Edit succeeds and leaves -1.
    EXPECT_EQ(refusals, -1);
    EXPECT_TRUE(EditRecordWithWait(*t, 0)) << "already in edit state";
    t->Cancel();
    t->Insert();
    EXPECT_TRUE(EditRecordWithWait(*t, 7)) << "insert state answers at once";
    t->Cancel();
}

// The second argument decides how the wait is shown. With 0, as in the test above, retries need no
// hook at all; with 1 they need RunWithWaitWindow.
TEST_F(GlobalServices, HeldRecordWithMessageWaitsUnderTheWaitWindow) {
    auto t = Open({{"A", ftInteger}}, {{1}});
    t->First();
    std::vector<std::string> shown;
    GlobalServiceHooks.RunWithWaitWindow = [&](const std::string&, const std::string&,
                                               const std::function<void()>& op) {
        shown.push_back("wait");
        // The operation runs to its end before the hook returns, so the edit state can be checked
        // straight after the call.
        op();
    };
    // Information boxes go into the same list as the wait window, so the later comparison with a
    // single "wait" also proves that no box appeared.
    GlobalServiceHooks.ShowInformation = [&](const std::string&, const std::string&) { shown.push_back("box"); };
    // With 0 the first Edit is let through, so this is the free record.
    int refusals = 0;
    HoldRecord(*t, refusals);
    EXPECT_TRUE(EditRecordWithWait(*t, 1));
    EXPECT_TRUE(shown.empty()) << "no window when the record is free";
    t->Cancel();
    // The handler reads this variable by reference, so a new value makes the record held again
    // without another HoldRecord.
    refusals = 4;
    EXPECT_TRUE(EditRecordWithWait(*t, 1));
    EXPECT_EQ(shown, (std::vector<std::string>{"wait"}));
    // The table being waited for is passed through this global, which still points to it after the
    // call.
    EXPECT_EQ(ZQ7GLOB->EditWaitDataSet, t.get());
    t->Cancel();
    GlobalServiceHooks.RunWithWaitWindow = nullptr;
    refusals = 2;
    EXPECT_THROW(EditRecordWithWait(*t, 1), EInvalidOperation) << "no wait window: refused, not passed over";
}

// Holds the tables that FindArticleCode searches, with rows chosen so that the article returned
// reveals which search found it. The two settings flags are read through ZQ7GLOB->CompanySettings,
// so a test turns searches on and off by changing that single row.
class ArticleCodes : public GlobalServices {
protected:
    void SetUp() override {
        // Runs first because it initialises ZQ7GLOB, whose CompanySettings is then set at the end
        // of this method.
        GlobalServices::SetUp();
        // The 14-letter text is both the code of one article and the supplier reference of ART2,
        // so the result shows which column was matched.
        articles = Open({{"A_CODIGO", ftString, 20}, {"A_REF_PROV", ftString, 20}},
                        {{"ART1", "REF-A"}, {"ABCDEFGHIJKLMN", ""}, {"ART2", "ABCDEFGHIJKLMN"}, {"ART3", ""},
                         {"ART4", ""}});
        // NOART leads to ART9, which is not among the articles, and DUP leads to two different
        // articles.
        alternates = Open({{"D_CODADI", ftString, 20}, {"D_CODIGO", ftString, 20}},
                          {{"8400000000001", "ART3"}, {"fab-9", "ART4"}, {"DUP", "ART3"}, {"DUP", "ART4"},
                           {"NOART", "ART9"}});
        // E_COD_SIM is a letter followed by the supplier number right-aligned in six places, so
        // supplier 12 is "P    12". The first row matches supplier 12 in everything but its
        // E_IDENT of C, and must not be chosen.
        refs = Open({{"E_IDENT", ftString, 1}, {"E_COD_SIM", ftString, 7}, {"E_REF_PROV", ftString, 20},
                     {"E_COD_COM", ftString, 20}},
                    {{"C", "P    12", "X-1", "ART1"}, {"P", "P    11", "X-1", "ART2"}, {"P", "P    12", "X-1", "ART4"}});
        settings = Open({{"I_COD_ADI", ftString, 1}, {"I_NUM_FAB", ftString, 1}}, {{"N", "N"}});
        settings->First();
        ZQ7GLOB->CompanySettings = settings.get();
    }
    // Reopening and going to the first row makes the new flags the current record. The table
    // object stays the same, so the global pointer remains valid.
    void Switch(const char* codAdi, const char* numFab) {
        settings->rows = {{codAdi, numFab}};
        settings->Close();
        settings->Open();
        settings->First();
    }
    // FindArticleCode replaces its argument with the article's code when it succeeds, so the
    // helper takes a copy and returns the rewritten text. "(none)" stands for a false result.
    std::string Find(std::string code, int supplier = 12, bool withRefs = true) {
        return FindArticleCode(code, *articles, *alternates, withRefs ? refs.get() : nullptr, supplier)
                   ? code
                   : "(none)";
    }
    std::unique_ptr<TRowsDataSet> articles, alternates, refs, settings;
};

TEST_F(ArticleCodes, CodesResolveInTheirOrder) {
    EXPECT_EQ(Find("ART1"), "ART1");
    // The supplier reference is stored as REF-A, so this match ignores letter case.
    EXPECT_EQ(Find("ref-a"), "ART1");
    EXPECT_EQ(Find("ABCDEFGHIJKLMN"), "ART2") << "14 characters: no direct code search";
    EXPECT_EQ(Find("8400000000001"), "(none)") << "alternative codes are off";
    Switch("S", "N");
    EXPECT_EQ(Find("8400000000001"), "ART3");
    // The alternative code exists and its search is on, but the article it names does not exist,
    // so nothing is found.
    EXPECT_EQ(Find("NOART"), "(none)");
    EXPECT_EQ(Find("FAB-9"), "(none)") << "manufacturer numbers are off";
    Switch("N", "S");
    // Both flags search the same alternates table; here the number is stored as fab-9 and still
    // matches in capitals.
    EXPECT_EQ(Find("FAB-9"), "ART4");
    EXPECT_EQ(Find("DUP"), "(none)") << "a number two codes share is ambiguous";
    EXPECT_EQ(Find("X-1", 12), "ART4");
    // The sign of the supplier number is ignored: -11 finds the row keyed "P    11", which leads
    // to ART2.
    EXPECT_EQ(Find("X-1", -11), "ART2");
    EXPECT_EQ(Find("X-1", 12, false), "(none)");
    EXPECT_EQ(Find("X-1", 13), "(none)");
}

TEST_F(GlobalServices, UserNames) {
    ZQ7GLOB->UserLetter = 'A';
    ZQ7GLOB->UserName = "ANNA";
    EXPECT_EQ(UserNameOf('A'), "ANNA");
    // No hook is set yet. The current user's own letter is answered from ZQ7GLOB, while any other
    // letter needs the user record and raises without it.
    EXPECT_THROW(UserNameOf('B'), EInvalidOperation);
    GlobalServiceHooks.UserRecordField = [](char letter, const std::string& field, std::string& value) {
        if (letter != 'B' || field != "U_NOMBRE") return false;
        value = "BERTA";
        return true;
    };
    EXPECT_EQ(UserNameOf('B'), "BERTA");
    // The hook reports no record for C, which gives an empty name and not an exception.
    EXPECT_EQ(UserNameOf('C'), "");
}

TEST_F(GlobalServices, MarkerFiles) {
    // Both settings point to the same folder, so only the file name can tell the local marker from
    // the shared one.
    ZQ7GLOB->ProgramFolder = dir.string() + "/";
    ZQ7GLOB->DataRoot = dir.string() + "/";
    EXPECT_TRUE(LocalVersionMarkerMissing());
    EXPECT_TRUE(SharedVersionMarkerMissing());
    Touch("ZQ7NVERI.ZQ7");
    EXPECT_FALSE(LocalVersionMarkerMissing());
    EXPECT_TRUE(SharedVersionMarkerMissing());
    Touch("ZQ7NVEPU.ZQ7");
    EXPECT_FALSE(SharedVersionMarkerMissing());
    // The shared marker is still on disk, so this shows that the hook's answer replaces the check
    // of the file system.
    GlobalServiceHooks.SharedFileExists = [](const std::string&) { return false; };
    EXPECT_TRUE(SharedVersionMarkerMissing());
    EXPECT_TRUE(XmlParserAvailable(true));
}

TEST_F(GlobalServices, AssociatedProgramFromTheFileClasses) {
    const std::string viewer = Touch("viewer");
    const std::string doc = Touch("doc.pdf");
    // Maps a key to its default value and its list of value names. The viewer and the document are
    // real files because the search checks that the program exists; the GoneFile entry covers one
    // that does not.
    std::map<std::string, std::pair<std::string, std::vector<std::string>>> registry = {
        {".pdf", {"PdfFile", {}}},
        {"PdfFile\\shell\\open\\command", {"\"" + viewer + "\" \"%1\"", {}}},
        {".txt", {"", {" ", "TxtFile"}}},
        {"TxtFile", {"", {}}},
        {"TxtFile\\CurVer", {"TxtFile.2", {}}},
        {"TxtFile.2\\shell\\open\\command", {viewer + " %1", {}}},
        {".both", {"BothFile", {}}},
        {"BothFile\\shell\\open\\command", {viewer + " \"" + doc + "\"", {}}},
        {".gone", {"GoneFile", {}}},
        {"GoneFile\\shell\\open\\command", {"\"/no/such/program\" \"%1\"", {}}},
    };
    GlobalServiceHooks.ReadFileClassKey = [&](const std::string& key, std::string& value,
                                              std::vector<std::string>& names) {
        auto it = registry.find(key);
        // False means that the key is absent, which differs from a key whose default value is
        // empty, such as .txt.
        if (it == registry.end()) return false;
        value = it->second.first;
        names = it->second.second;
        return true;
    };
    EXPECT_EQ(RegistryDefaultValue(".txt"), "TxtFile") << "first value name that is not blank";
    EXPECT_EQ(RegistryDefaultValue(".none"), "");
    EXPECT_EQ(FindAssociatedProgram("pdf", false), viewer);
    // The path is .txt to TxtFile, through CurVer to TxtFile.2, and then to that kind's open
    // command, from which the argument is dropped.
    EXPECT_EQ(FindAssociatedProgram("txt", false), viewer);
    // This command names an existing document in place of %1, and it comes back whole.
    EXPECT_EQ(FindAssociatedProgram("both", false), viewer + " \"" + doc + "\"");
    std::vector<std::string> told;
    GlobalServiceHooks.ShowMessageByNumber = [&](int n, int, int, int, int) { told.push_back(std::to_string(n)); };
    GlobalServiceHooks.ShowWarning = [&](const std::string&, const std::string&) { told.push_back("warning"); };
    EXPECT_EQ(FindAssociatedProgram("gone", true), "");
    EXPECT_EQ(FindAssociatedProgram("none", false), "");
    registry.erase(".pdf");
    EXPECT_EQ(FindAssociatedProgram("pdf", true), "");
    // A registered program whose file does not exist gives the warning, and an unregistered
    // extension gives the numbered message. The call for "none" passes false and adds nothing.
    EXPECT_EQ(told, (std::vector<std::string>{"warning", "5140"}));
}

TEST(DesktopFileClasses, ExecLinesBecomeArgumentLists) {
    struct Case {
        const char* exec;
        std::vector<std::string> args;
    };
    // The path contains a blank to prove that it stays one argument. %c becomes empty inside its
    // argument, %i and %k vanish, %% becomes a single percent sign, and a line without a file code
    // gets no path added.
    const Case cases[] = {
        {"evince %U", {"evince", "/t/a b.pdf"}},
        {"\"/opt/my app/run\" --view %f", {"/opt/my app/run", "--view", "/t/a b.pdf"}},
        {"app --name=%c %i -x %k %F", {"app", "--name=", "-x", "/t/a b.pdf"}},
        {"app 100%% --file=%u", {"app", "100%", "--file=/t/a b.pdf"}},
        {"app \"with \\\"quote\\\"\"", {"app", "with \"quote\""}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(DesktopExecArguments(c.exec, "/t/a b.pdf"), c.args) << c.exec;
}

TEST_F(GlobalServices, FileKindsFindTheDesktopsProgram) {
    // A desktop of the test's own: its MIME globs, one program entry and the
    // user's choice of default, read through xdg-mime.
    ASSERT_EQ(std::system("command -v xdg-mime >/dev/null"), 0) << "xdg-mime (xdg-utils) is needed";
    // Sets an environment variable for the life of the object and restores it afterwards. The had
    // flag separates a variable that was empty from one that was not set, which must be unset
    // again.
    struct Env {
        std::string name, old;
        bool had;
        Env(std::string n, const std::string& v) : name(std::move(n)) {
            const char* o = std::getenv(name.c_str());
            had = o != nullptr;
            if (o) old = o;
            ::setenv(name.c_str(), v.c_str(), 1);
        }
        ~Env() { had ? ::setenv(name.c_str(), old.c_str(), 1) : ::unsetenv(name.c_str()); }
    };
    const fs::path data = dir / "data", config = dir / "config";
    // The folders must exist before the files are written, because an output stream does not
    // create them.
    fs::create_directories(data / "mime");
    fs::create_directories(data / "applications");
    fs::create_directories(config);
    // The system folders point to paths that do not exist, so entries installed on the machine
    // cannot change the result, and the desktop names steer xdg-mime to its generic handling.
    Env e1("XDG_DATA_HOME", data.string()), e2("XDG_CONFIG_HOME", config.string()),
        e3("XDG_DATA_DIRS", (dir / "nodata").string()), e4("XDG_CONFIG_DIRS", (dir / "noconfig").string()),
        e5("XDG_CURRENT_DESKTOP", "X-Generic"), e6("DE", "generic");
    // Two kinds claim *.zqp with weights 10 and 50, and the lighter one comes first, so taking the
    // first match would fail.
    std::ofstream(data / "mime" / "globs2") << "# weight:type:glob\n"
                                              "10:text/x-zqbaja:*.zqp\n"
                                              "50:application/x-zqprueba:*.zqp\n"
                                              "50:application/x-zqtrue:*.zqt\n"
                                              "50:application/x-zqnada:*.zqn\n";
    const std::string opener = (dir / "abrir-fichero.sh").string();
    std::ofstream(opener) << "#!/bin/sh\n";
    fs::permissions(opener, fs::perms::owner_all);
    // The second group has an Exec line of its own, which must not replace the one under [Desktop
    // Entry].
    std::ofstream(data / "applications" / "zqprueba.desktop")
        << "[Desktop Entry]\nType=Application\nName=Prueba\nExec=" << opener << " --solo %f\n"
        << "[Desktop Action Otra]\nExec=otra %f\n";
    // The program is given without a folder, so it has to be looked up in PATH to yield the
    // absolute path expected below.
    std::ofstream(data / "applications" / "zqtrue.desktop")
        << "[Desktop Entry]\nType=Application\nName=True\nExec=true %U\n";
    // application/x-zqnada is left out on purpose, as the kind that is known but has no default
    // program.
    std::ofstream(config / "mimeapps.list") << "[Default Applications]\n"
                                               "application/x-zqprueba=zqprueba.desktop\n"
                                               "application/x-zqtrue=zqtrue.desktop\n";
    std::string value;
    std::vector<std::string> names{"stale"};
    ASSERT_TRUE(ReadDesktopFileClassKey(".ZQP", value, names)) << "extensions know no letter case";
    EXPECT_EQ(value, "application/x-zqprueba") << "the heavier glob wins";
    EXPECT_TRUE(names.empty());
    ASSERT_TRUE(ReadDesktopFileClassKey("application/x-zqprueba\\shell\\open\\command", value, names));
    // The command takes the form used by the file classes: each argument is quoted and %f is
    // turned into %1.
    EXPECT_EQ(value, "\"" + opener + "\" \"--solo\" \"%1\"");
    EXPECT_FALSE(ReadDesktopFileClassKey(".zqsinclase", value, names));
    EXPECT_FALSE(ReadDesktopFileClassKey("application/x-zqnada\\shell\\open\\command", value, names))
        << "a kind without a default program";
    EXPECT_FALSE(ReadDesktopFileClassKey("application/x-zqprueba\\CurVer", value, names));
    // A key is never a command: it goes to xdg-mime as one argument.
    const fs::path pwned = dir / "pwned";
    EXPECT_FALSE(ReadDesktopFileClassKey("text/x-a; touch '" + pwned.string() + "'\\shell\\open\\command", value,
                                         names));
    EXPECT_FALSE(fs::exists(pwned));
    // The program's own search of the file classes, through the hook the program installs.
    GlobalServiceHooks.ReadFileClassKey = ReadDesktopFileClassKey;
    // The extension leads to application/x-zqprueba and then to its command, of which only the
    // program remains, without --solo.
    EXPECT_EQ(FindAssociatedProgram("zqp", false), opener);
    const std::string trueProgram = FindAssociatedProgram("zqt", false);
    EXPECT_TRUE(fs::path(trueProgram).is_absolute() && fs::path(trueProgram).filename() == "true") << trueProgram;
    EXPECT_EQ(FindAssociatedProgram("zqn", false), "");
    GlobalServiceHooks.ReadFileClassKey = nullptr;
}

TEST_F(GlobalServices, CompanyTablesConvertedAndWorkTablesDeleted) {
    // Only VLART01 and VLCLI01 are to be converted. VLINW01 has a W in fifth place and is deleted;
    // the others differ in company number, program code or name length, and the VLDIR01.DBF entry
    // is a folder.
    for (const char* n : {"VLART01.DBF", "VLINW01.DBF", "VLCLI01.DBF", "VLART02.DBF", "QFART01.DBF", "VLARTX01.DBF"})
        Touch(n);
    fs::create_directories(dir / "VLDIR01.DBF");
    ZQ7GLOB->DataFolder = dir.string() + "/";
    ZQ7GLOB->ProgramCode = "VL";
    ZQ7GLOB->CompanyNumber = "01";
    EXPECT_THROW(ConvertCompanyTablesToCdx(), EInvalidOperation);
    std::vector<std::string> converted;
    GlobalServiceHooks.ConvertTableToCdx = [&](const std::string& f) {
        converted.push_back(fs::path(f).filename().string());
    };
    ConvertCompanyTablesToCdx();
    // Folder listings come in no fixed order, so the names are sorted before they are compared.
    std::sort(converted.begin(), converted.end());
    EXPECT_EQ(converted, (std::vector<std::string>{"VLART01.DBF", "VLCLI01.DBF"}));
    EXPECT_FALSE(fs::exists(dir / "VLINW01.DBF"));
    EXPECT_TRUE(fs::exists(dir / "VLART02.DBF"));
}

TEST_F(GlobalServices, TouchScreenWindowsOfPointOfSaleProducts) {
    EXPECT_FALSE(IsTouchScreenForm()) << "the migration has no product name";
    ZQ7GLOB->ProgramName = "ROSTEL";
    ZQ7GLOB->UserLetter = 'A';
    std::string terminal = "T";
    std::string windowClass = "TQFTPTVENTA";
    // The hooks read terminal and windowClass by reference, so each step below changes one
    // condition by assigning to a variable.
    GlobalServiceHooks.UserRecordField = [&](char, const std::string& field, std::string& value) {
        if (field != "U_TIPTPV") return false;
        value = terminal;
        return true;
    };
    GlobalServiceHooks.ActiveWindowClassName = [&] { return windowClass; };
    EXPECT_TRUE(IsTouchScreenForm());
    windowClass = "TQFTAEXETFX";
    EXPECT_FALSE(IsTouchScreenForm());
    // Lower case shows that the window class is compared without regard to letter case.
    windowClass = "tqftpdftf";
    EXPECT_TRUE(IsTouchScreenForm());
    terminal = "";
    EXPECT_FALSE(IsTouchScreenForm());
    ZQ7GLOB->ProgramName = "VELMORA";
    terminal = "T";
    // The terminal and window class are again those that passed above, so the product name alone
    // makes the answer false.
    EXPECT_FALSE(IsTouchScreenForm());
    // An open table without rows does not count as restricted.
    EXPECT_FALSE(DataSetIsRestricted(*Open({{"A", ftInteger}}, {})));
}

}  // namespace
