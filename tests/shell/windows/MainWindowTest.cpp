// The main window on Qt's offscreen platform: a switch to another year's
// program closes it and starts that program with the user's letter and the
// password in a private file, never on the command line; a refused close
// keeps it; the working date goes into the user's record; the side bar's
// captions fit their tiles.
#include <sys/stat.h>

#include <cmath>
#include <fstream>

#include "controls/windows/ZQ7BOTO.h"
#include "core/ZQ7Funcions.h"
#include "core/windows/ZQ7ICONS.h"
#include "core/ZQ7OENPR.h"
#include "listing/ListingJobs.h"
#include "platform/rtl/DateTime.h"
#include "platform/ui/windows/Forms.h"
#include "platform/win/WinProcess.h"
#include "shell/ZQ7ACT.h"
#include "shell/ZQ7IDENT.h"
#include "shell/ZQ7MAIN.h"
#include "shell/windows/ZQ7EMPCF.h"
#include "shell/windows/ZQ7MAINF.h"
#include "shell/windows/ZQ7HELP3F.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTextEdit>
#include <QTimer>
#include "core/Stdutils.h"
#include "platform/ui/windows/QtBridge.h"
#include "tests/shell/ShellFixture.h"

namespace {

class MainWindowTest : public ShellFixture {
protected:
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        ShellFixture::SetUp();
        Application->Initialize();
        EnsureUsersTable();
        // User A with the password "ABC" as the older programs store it.
        auto owner = std::make_unique<TZQ7Taula>(nullptr);
        TZQ7Taula* users = owner.get();
        OpenTableByNumber(users, 0);
        users->Append();
        SetNewUserDefaults(*users);
        users->FieldByName("U_CODIGO")->SetAsString("A");
        users->FieldByName("U_NOMBRE")->SetAsString("Ana");
        users->FieldByName("U_CLAVE")->SetAsString(StoredPassword("abc"));
        users->Post();
        users->Close();
        TZQ7GLOB& g = *ZQ7GLOB;
        g.UserLetter = 'A';
        g.ProgramFolder = "C:\\KORVO\\VELMORA\\";
        ForceDirectories(root_ + "/C/KORVO/VELMORA");
        main_ = std::make_unique<TZQ7MainF>(nullptr);
        Application->MainForm = main_.get();
        main_->StartProgram = [this](const std::string& Program, const std::vector<std::string>& Arguments) {
            started_ = Program;
            arguments_ = Arguments;
            return startWorks_;
        };
        main_->SetBounds(0, 0, 1280, 1000);
        main_->Show();
    }
    void TearDown() override {
        Application->MainForm = nullptr;
        main_.reset();
        if (ZQ7GLOB->Idioma) ZQ7GLOB->Idioma->Library.reset();
        ShellFixture::TearDown();
    }
    // The Spanish catalogue, loaded by its name as the program loads it.
    void LoadSpanishTexts() {
        const char* env = std::getenv("ZQ_BIN_DIR");
        const std::string bin = env && *env ? std::string(env) : ProgramFolder();
        ASSERT_TRUE(FileExists(bin + "/TRVLNG01.DLL")) << "the text library is not built in " << bin;
        std::ifstream in(bin + "/TRVLNG01.DLL", std::ios::binary);
        std::ofstream(root_ + "/TRVLNG01.DLL", std::ios::binary) << in.rdbuf();
        const std::string cwd = GetCurrentDir();
        SetCurrentDir(root_);
        TZQ7GLOB& g = *ZQ7GLOB;
        const std::string host = g.HostProgramCode;
        g.HostProgramCode = "VL";
        g.Idioma->LoadLanguage("TR", false, 1);
        g.HostProgramCode = host;
        SetCurrentDir(cwd);
    }
    void SwitchYear(int Year) {
        TMessage m;
        m.Msg = 0x4E5;
        m.WParam = Year;
        main_->WndProc(m);
        Application->ProcessMessages();
    }
    std::unique_ptr<TZQ7MainF> main_;
    std::string started_;
    std::vector<std::string> arguments_;
    bool startWorks_ = true;
};

TEST_F(MainWindowTest, TheYearProgramStartsWithThePasswordInAPrivateFile) {
    std::ofstream(root_ + "/C/KORVO/VELMORA/VELMORA2013.EXE") << "#!/bin/sh\n";
    ZQ7GLOB->ProgramDate = EncodeDate(2026, 5, 20) + 0.5;
    SwitchYear(2013);
    EXPECT_EQ(started_, "C:\\KORVO\\VELMORA\\VELMORA2013.EXE");
    ASSERT_GE(arguments_.size(), 2u);
    EXPECT_EQ(arguments_[0], "A");
    ASSERT_EQ(arguments_[1].rfind("/QGG:", 0), 0u);
    for (const std::string& a : arguments_) EXPECT_EQ(a.find("ABC"), std::string::npos) << a;
    const std::string file = arguments_[1].substr(5);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The new program reads it once.
    EXPECT_EQ(PasswordFromParent({arguments_[1]}), "ABC");
    EXPECT_NE(::stat(file.c_str(), &st), 0);
    // The working date, without its hours, is the user's.
    auto owner = std::make_unique<TZQ7Taula>(nullptr);
    TZQ7Taula* users = owner.get();
    OpenTableByNumber(users, 0);
    ASSERT_TRUE(SeekUser(*users, "A"));
    EXPECT_EQ(users->FieldByName("U_FECHA")->AsDateTime(), EncodeDate(2026, 5, 20));
    users->Close();
}

// DRAVONE started with "/TRANSFORMAR1" passes it on to the program it
// restarts, once, after the switches it was started with.
TEST_F(MainWindowTest, TheTransformSwitchOfTheSessionGoesOnToTheRestartedProgram) {
    std::ofstream(root_ + "/C/KORVO/VELMORA/VELMORA2013.EXE") << "#!/bin/sh\n";
    std::vector<std::string> args{"zqtest", "A", "/transformar1", "/1024"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    SetProgramArguments(static_cast<int>(argv.size()), argv.data());
    InstallShellWindows();
    ASSERT_TRUE(SessionHooks.SetTransformAfterRestart);
    SessionHooks.SetTransformAfterRestart();
    SwitchYear(2013);
    SetProgramArguments(0, nullptr);
    ASSERT_EQ(arguments_.size(), 4u);
    EXPECT_EQ(arguments_[0], "A");
    EXPECT_EQ(arguments_[1].rfind("/QGG:", 0), 0u);
    std::remove(arguments_[1].substr(5).c_str());
    EXPECT_EQ(arguments_[2], "/1024");
    EXPECT_EQ(arguments_[3], "/TRANSFORMAR1");
}

TEST_F(MainWindowTest, ARestartThatCannotStartIsSaidAndLeavesNoPasswordFile) {
    std::ofstream(root_ + "/C/KORVO/VELMORA/VELMORA2013.EXE") << "#!/bin/sh\n";
    startWorks_ = false;
    SwitchYear(2013);
    ASSERT_FALSE(arguments_.empty());
    ASSERT_FALSE(messages_.empty());
    EXPECT_NE(messages_.back().find("VELMORA2013"), std::string::npos) << messages_.back();
    struct stat st {};
    EXPECT_NE(::stat(arguments_[1].substr(5).c_str(), &st), 0);
}

TEST_F(MainWindowTest, AYearWithoutItsProgramLeavesTheCompanyClosedAndTheWindowOpen) {
    ZQ7GLOB->CompanyNumber = "01";
    SwitchYear(2041);
    EXPECT_TRUE(started_.empty());
    EXPECT_TRUE(main_->Visible());
    EXPECT_EQ(ZQ7GLOB->CompanyNumber, "  ");
}

// A year whose program is missing asks for that year's module: refused, the
// company stays closed; accepted, the program closes for the year's program.
TEST_F(MainWindowTest, AYearWithoutItsProgramAsksForItsModule) {
    struct Case {
        bool answer;
        bool restarted;
    } cases[] = {{false, false}, {true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer ? "accepted" : "refused");
        if (!main_->Visible()) main_->Show();
        started_.clear();
        ZQ7GLOB->CompanyNumber = "01";
        std::vector<int> asked;
        ModulesWindowHooks.Ask = [&](const TModulesRequest& Request) {
            asked.push_back(Request.Year);
            return c.answer;
        };
        ModulesWindowHooks.MainFormVisible = [] { return true; };
        SwitchYear(2013);
        ModulesWindowHooks = TModulesWindowHooks();
        EXPECT_EQ(asked, std::vector<int>{2013});
        EXPECT_EQ(started_, c.restarted ? "C:\\KORVO\\VELMORA\\VELMORA2013.EXE" : "");
        EXPECT_EQ(main_->Visible(), !c.restarted);
        EXPECT_EQ(ZQ7GLOB->CompanyNumber, c.restarted ? "01" : "  ");
    }
}

TEST_F(MainWindowTest, ItemsThatAreNotBuiltSaySo) {
    main_->RunCommand(9654);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("no est\xE1 construida"), std::string::npos) << messages_[0];
    main_->RunCommand(9613);
    ASSERT_EQ(messages_.size(), 2u);
    EXPECT_NE(messages_[1].find("terminal"), std::string::npos) << messages_[1];
}

TEST_F(MainWindowTest, AKeptListingShowsItsItemAndRunsTheProgramsProcedure) {
    std::vector<std::string> called;
    LastListingProcedure = [&called](const std::string& Name, const std::string& Title) {
        called.push_back(Name + "/" + Title);
    };
    auto items = [this] {
        Application->ProcessMessages();
        std::string all;
        for (const std::string& i : main_->WindowListItems()) all += i + ";";
        return all;
    };
    EXPECT_EQ(items(), "&Cerrar Todas;");
    LastListingJob = std::make_unique<TZQ7ImpThread>();
    LastListingJob->Job.ListingName = "LNOMINA";
    LastListingJob->Job.Title = "N\xF3minas";
    LastListingChanged();
    EXPECT_EQ(items(), "Volver \xDAltima Lista;&Cerrar Todas;");
    EXPECT_EQ(called, std::vector<std::string>{"LNOMINA/N\xF3minas"});
    // The preview lets it go: the item goes, the procedure is not called.
    FreeBackgroundListing();
    EXPECT_EQ(items(), "&Cerrar Todas;");
    EXPECT_EQ(called.size(), 1u);
    LastListingProcedure = nullptr;
}

// The user's icon string as the main window takes it: the tool-bar table of
// the test, A's string in his record, the commands recorded.
class MainToolbarTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        auto& t = ZQ7GLOB->ToolbarTable;
        t[1] = {9610, 9652, 0, 0, 1132, 0, 0};   // Ctrl gives "Cerrar Todas"
        t[2] = {9904, 0, 0, 0, 1135, 0, 0};      // a supervisor's operation
        t[3] = {9613, 0, 0, 0, 1134, 0, 0};
        t[45] = {-1, 0, 0, 0, 1128, 0, 0};       // unassigned
        for (int tag : {9610, 9652, 9904, 9613, 10308}) main_->Commands[tag] = [this, tag] { ran_.push_back(tag); };
    }
    void TearDown() override {
        FreeBackgroundListing();
        MainWindowTest::TearDown();
    }
    void StoreIcons(const std::string& Icons) {
        auto owner = std::make_unique<TZQ7Taula>(nullptr);
        TZQ7Taula* users = owner.get();
        OpenTableByNumber(users, 0);
        ASSERT_TRUE(SeekUser(*users, "A"));
        users->Edit();
        users->FieldByName("U_ICONOS")->SetAsString(Icons);
        users->Post();
        users->Close();
        ReloadToolbarIcons();
        Application->ProcessMessages();
    }
    std::vector<int> Ran() {
        Application->ProcessMessages();
        std::vector<int> r;
        r.swap(ran_);
        return r;
    }
    std::vector<int> ran_;
};

// VELMORA's own string is 04 01 02 03 04 10 05 06 12: the third button's
// 99 takes its 03; the buttons after F8 take entries the table leaves empty.
TEST_F(MainToolbarTest, TheIconStringGivesEachButtonItsOperationAndItsKey) {
    StoreIcons("010102994500000000");
    TZQ7BotoFn* const* b = main_->SpeedButtons;
    const struct {
        int Index, Tag;
        bool Enabled;
    } buttons[] = {{0, 1132, true}, {1, 1135, false}, {2, 1134, true}, {3, 1128, false}, {4, 0, false}};
    for (const auto& c : buttons) {
        EXPECT_EQ(b[c.Index]->Tag, c.Tag) << "F" << c.Index + 5;
        EXPECT_EQ(b[c.Index]->Enabled(), c.Enabled) << "F" << c.Index + 5;
    }
    EXPECT_EQ(PressedToolbarButton, b[0]);
    // The keys: F7 and Ctrl+F5 reach their items; F6 (no right) and the
    // unassigned F8 reach nothing.
    EXPECT_TRUE(main_->RunShortCut(VK_F7));
    EXPECT_TRUE(main_->RunShortCut(scCtrl | VK_F5));
    EXPECT_FALSE(main_->RunShortCut(VK_F6));
    EXPECT_FALSE(main_->RunShortCut(VK_F8));
    EXPECT_EQ(Ran(), (std::vector<int>{9613, 9652}));
    // The clicks: the disabled buttons do nothing.
    for (int i = 0; i < 8; ++i) main_->SpeedButtonClick(i);
    EXPECT_EQ(Ran(), (std::vector<int>{9610, 9613}));
    // The unassigned button goes back to a kept listing while there is one.
    LastListingJob = std::make_unique<TZQ7ImpThread>();
    LastListingChanged();
    Application->ProcessMessages();
    EXPECT_TRUE(b[3]->Enabled());
    main_->SpeedButtonClick(3);
    EXPECT_EQ(Ran(), (std::vector<int>{10308}));
    FreeBackgroundListing();
    Application->ProcessMessages();
    EXPECT_FALSE(b[3]->Enabled());
}

TEST_F(MainToolbarTest, AChangedStringMovesTheKeysAndAnEmptyOneLeavesTheButtons) {
    StoreIcons("000301020000000000");
    EXPECT_TRUE(main_->RunShortCut(VK_F5));
    EXPECT_TRUE(main_->RunShortCut(VK_F6));
    EXPECT_EQ(Ran(), (std::vector<int>{9613, 9610}));
    EXPECT_EQ(PressedToolbarButton, nullptr);
    // F5's old key went with the string that gave it.
    StoreIcons("000100000000000000");
    EXPECT_TRUE(main_->RunShortCut(VK_F5));
    EXPECT_FALSE(main_->RunShortCut(VK_F6));
    EXPECT_EQ(Ran(), (std::vector<int>{9610}));
    // Two buttons of one operation: the menu item has the later key, the
    // earlier one runs its button.
    StoreIcons("000303000000000000");
    EXPECT_TRUE(main_->RunShortCut(VK_F5));
    EXPECT_TRUE(main_->RunShortCut(VK_F6));
    EXPECT_EQ(Ran(), (std::vector<int>{9613, 9613}));
    StoreIcons("");
    EXPECT_EQ(main_->SpeedButtons[0]->Tag, 1134);
    EXPECT_TRUE(main_->SpeedButtons[0]->Enabled());
    EXPECT_TRUE(main_->RunShortCut(VK_F6));
    EXPECT_EQ(Ran(), (std::vector<int>{9613}));
}

// The side bar as the shell shows it: the shell's fifteen tool-bar entries,
// VELMORA's own buttons and the Spanish catalogue, whose hints are the
// captions ("Agenda de la empresa", "Crear y borrar usuarios"). Each caption,
// laid out as its label lays it out, fits the label, and the label its tile
// left of the key.
TEST_F(MainToolbarTest, EverySideBarCaptionFitsItsTile) {
    LoadSpanishTexts();
    const int operations[15] = {9609,  9610,  10199, 9613,  9904,  9905, 9701, 10203,
                                10202, 10232, 10302, 9618,  10301, 9612, 10259};
    for (int e = 1; e <= 15; ++e)
        ZQ7GLOB->ToolbarTable[static_cast<size_t>(e)] = {operations[e - 1], 0, 0, 0, 1180 + e, 0, 0};
    StoreIcons("040102030410050612");
    // The size it takes maximized on the X server of zqwin's tests, wide
    // enough for the side bar (this platform's screen is not).
    QWidget* window = main_->Handle();
    window->showNormal();
    main_->SetBounds(0, 0, 1280, 1024);
    Application->ProcessMessages();
    for (int k = 5; k <= 16; ++k) {
        SCOPED_TRACE("F" + std::to_string(k));
        auto* label = window->findChild<QLabel*>(QString("BarraBotoLabelF%1").arg(k));
        QWidget* key = k <= 12 ? main_->SpeedButtons[k - 5]->Handle()
                               : window->findChild<QWidget*>(QString("SpeedButton%1").arg(k));
        ASSERT_TRUE(label && key);
        ASSERT_TRUE(label->isVisible());
        const QString text = label->text();
        EXPECT_FALSE(text.isEmpty());
        const QRect room = label->contentsRect();
        const int flags = int(label->alignment()) | (label->wordWrap() ? int(Qt::TextWordWrap) : 0);
        const QRect used = label->fontMetrics().boundingRect(room, flags, text);
        EXPECT_TRUE(room.contains(used)) << text.toStdString() << " takes " << used.width() << "x" << used.height()
                                         << " of " << room.width() << "x" << room.height();
        EXPECT_TRUE(QRect(0, SideBarTileTop(k), key->x(), 40).contains(label->geometry())) << text.toStdString();
    }
}

TEST_F(MainWindowTest, AnExtraModuleGetsTheSessionAndThePasswordInAPrivateFile) {
    if (std::system("/usr/bin/python3 -c 'import dbf' >/dev/null 2>&1") != 0) FAIL() << "python3-dbf is missing";
    const std::string folder = root_ + "/C/KORVO/VELMORA";
    int st = -1;
    RunCmd("/usr/bin/python3 -c \"import dbf\n"
           "t=dbf.Table('" + folder + "/VL01_CMP.DBF', 'DESCRI_1 C(40); MODULO C(60)', dbf_type='db3');"
           " t.open(dbf.READ_WRITE)\n"
           "t.append(('Modulo de prueba', '*MOD1.EXE'))\nt.append(('Modulo ausente', 'NOHAY.EXE'))\nt.close()\" 2>&1", &st);
    ASSERT_EQ(st, 0);
    // The module writes what it was given, and whether its password file is private.
    std::ofstream(folder + "/MOD1") << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '" + folder + "/args.txt'\n"
                                       "f=$(echo \"$3\" | cut -c6-); stat -c %a \"$f\" >> '" + folder + "/args.txt'\n";
    RunCmd("chmod +x '" + folder + "/MOD1'", &st);
    ZQ7GLOB->CompanyNumber = "01";
    main_->BuildExtraModulesMenu();
    ASSERT_EQ(main_->ExtraModules().size(), 2u);
    main_->RunExtraModule(main_->ExtraModules()[0]);
    std::ifstream in(folder + "/args.txt");
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "A");
    EXPECT_EQ(lines[1], "01");
    EXPECT_EQ(lines[2].rfind("/QGG:", 0), 0u);
    EXPECT_EQ(lines[3].rfind("/LEFT:", 0), 0u);
    EXPECT_EQ(lines.back(), "600");
    for (const std::string& l : lines) EXPECT_EQ(l.find("ABC"), std::string::npos) << l;
    struct stat fileState {};
    EXPECT_NE(::stat(lines[2].substr(5).c_str(), &fileState), 0) << "the password file goes after the run";
    EXPECT_TRUE(messages_.empty());
    // A module whose program is not there is said.
    main_->RunExtraModule(main_->ExtraModules()[1]);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("NOHAY.EXE"), std::string::npos) << messages_[0];
    EXPECT_TRUE(main_->Enabled());
}

// A company accepted in the company maintenance window asks the program for
// its exercise through the hook: 0 (given up) creates nothing and says
// nothing, a year this edition does not take is refused with its message,
// and an allowed year creates the company from that year's master.
TEST_F(MainWindowTest, TheAcceptedCompanysExerciseComesFromTheHook) {
    if (std::system("/usr/bin/python3 -c 'import dbf' >/dev/null 2>&1") != 0) FAIL() << "python3-dbf is missing";
    TZQ7GLOB& g = *ZQ7GLOB;
    g.ProgramName = "DRAVONE";
    g.VersionText1 = "10.3";
    g.ProgramFolder = "C:\\KORVO\\";
    g.DataVersion = "18.E";
    for (int n = 17; n < ZQ7FitxersCount; ++n) g.Fitxers[n] = ZQ7DefFitx{};
    g.Fitxers[17].Name = "VLINI";
    g.Fitxers[18].Name = "VLEMP";
    int st = -1;
    const std::string master = root_ + "/C/KORVO/NN2010/";
    ForceDirectories(master);
    const std::string out = RunCmd("/usr/bin/python3 -c \"import dbf\n"
                                   "t=dbf.Table('" + master + "VLININN.DBF','I_EMPRESA C(30); I_VERDAT C(10)',dbf_type='db3');"
                                   " t.open(dbf.READ_WRITE); t.append({'i_empresa':'Maestra'}); t.close()\n"
                                   "t=dbf.Table('" + master + "VLEMPNN.DBF','CODIGO N(3,0)',dbf_type='db3');"
                                   " t.open(dbf.READ_WRITE); t.close()\" 2>&1", &st);
    ASSERT_EQ(st, 0) << out;
    struct Case {
        int exercise;
        size_t messages;
        bool created;
    };
    const Case cases[] = {{0, 0, false}, {2012, 1, false}, {2010, 0, true}};
    const TZQ7ProgressHandlers saved = ProgressHandlers;
    ProgressHandlers.Run = [](int, int, const std::string&, const std::string&, bool, const TProgressOperation& Op) {
        TZQ7WaitState state;
        Op(state);
        return true;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exercise);
        messages_.clear();
        int calls = 0;
        g.OnCompanyAccepted = [&] {
            ++calls;
            main_->ExerciseToCreate = c.exercise;
        };
        TZQ7FEMPC w(nullptr);
        w.CompanyTablePrefix = "VLINI";
        w.SetDataFolder("C:\\KORVO\\DATOS\\");
        w.Show();
        Application->ProcessMessages();
        w.NumeroEmpresa->SetText("5");
        w.AceptarClick();
        g.OnCompanyAccepted = nullptr;
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(messages_.size(), c.messages);
        EXPECT_EQ(FileExists(root_ + "/C/KORVO/DATOS/VLINI05.DBF"), c.created);
        EXPECT_EQ(w.ModalResult, c.created ? mrOk : mrNone);
        if (!c.created) EXPECT_TRUE(w.NumeroEmpresa->Focused());
    }
    ProgressHandlers = saved;
}

}  // namespace

namespace {

// The floating help window's place, as a share of the screen, goes with the
// user's record when the program ends (read back by python3-dbf) and places
// the next help window the same way.
TEST_F(MainWindowTest, TheHelpWindowsPlaceGoesWithTheUsersRecord) {
    if (std::system("/usr/bin/python3 -c 'import dbf' >/dev/null 2>&1") != 0) FAIL() << "python3-dbf is missing";
    ZQ7GLOB->HelpDocked = 0;
    // A help window opens over a help file that is there (here one without pages).
    std::ofstream(root_ + "/C/KORVO/VLHELP01.CHM") << "";
    const std::string helpFile = Application->HelpFile;
    Application->HelpFile = "C:\\KORVO\\VLHELP01.CHM";
    struct Restore {
        std::string file;
        ~Restore() { Application->HelpFile = file; }
    } restore{helpFile};
    ShowHelpContext(15, 0);
    ASSERT_NE(MainHelpWindow(), nullptr);
    MainHelpWindow()->SetBounds(120, 60, 420, 330);
    Application->ProcessMessages();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const int left = MainHelpWindow()->Left(), top = MainHelpWindow()->Top();
    main_->FormClose();
    int st = -1;
    const std::string got = RunCmd("/usr/bin/python3 -c \"import dbf\nt=dbf.Table('" + MapPath(UsersFileName()) +
                                       "'); t.open()\nfor r in t:\n  if r.u_codigo.strip() == 'A': print(r.u_codigo.strip(), r.u_helpm, r.u_helpx, "
                                       "r.u_helpy, r.u_helpw, r.u_helph)\"",
                                   &st);
    auto share = [](int V, int Of) { return std::to_string(static_cast<int64_t>(V) * 9999 / Of); };
    EXPECT_EQ(got, "A 0 " + share(left - screen.x(), screen.width()) + " " + share(top, screen.height()) + " " +
                       share(420, screen.width()) + " " + share(330, screen.height()) + "\n");
    // A new help window takes that place again (to a pixel of rounding).
    MainHelpWindow()->Close();
    Application->ProcessMessages();
    Application->ProcessMessages();
    ShowHelpContext(15, 0);
    ASSERT_NE(MainHelpWindow(), nullptr);
    EXPECT_NEAR(MainHelpWindow()->Width(), 420, 1);
    EXPECT_NEAR(MainHelpWindow()->Height(), 330, 1);
    EXPECT_NEAR(MainHelpWindow()->Left(), left, 1);
    MainHelpWindow()->Close();
    Application->ProcessMessages();
}

// The user guide keeps its accent on the menu and on the side bar.
TEST_F(MainWindowTest, TheUserGuideIsSpelledWithItsAccent) {
    LoadSpanishTexts();
    auto* menu = main_->Handle()->findChild<QAction*>("TemasA");
    auto* side = main_->Handle()->findChild<QLabel*>("BarraBotoLabelF13");
    ASSERT_TRUE(menu && side);
    const struct {
        const char* Where;
        QString Shown;
        const char* Expected;
    } cases[] = {{"menu", menu->text().section('\t', 0, 0), "&Gu\u00EDa del Usuario"},
                 {"side bar", side->text(), "Gu\u00EDa del Usuario"}};
    for (const auto& c : cases) EXPECT_EQ(c.Shown.toStdString(), c.Expected) << c.Where;
}

// Print Screen's dialog explains itself with its own text of the program's
// catalogue, not a toolbar entry's.
TEST_F(MainWindowTest, ThePrintScreenDialogSaysWhatItPrints) {
    LoadSpanishTexts();
    std::string caption, text;
    QTimer::singleShot(0, [&] {
        Application->ProcessMessages();
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog) return;
        caption = dialog->windowTitle().toStdString();
        if (auto* edit = dialog->findChild<QTextEdit*>()) text = edit->toPlainText().toStdString();
        if (auto* form = dynamic_cast<TCustomForm*>(ControlOfWidget(dialog))) form->ModalResult = mrCancel;
    });
    ShowPrintScreenDialog();
    EXPECT_EQ(caption, "Imprimir Pantalla");
    EXPECT_EQ(text, "Se imprimir\u00E1 la pantalla tal como estaba al pulsar la tecla Imprimir Pantalla, a todo el "
                    "ancho de la p\u00E1gina, en la impresora predeterminada.");
}

}  // namespace
