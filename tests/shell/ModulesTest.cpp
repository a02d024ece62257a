// The module prerequisites: the rows a set asks for, what a workstation
// lacks (files dated by touch), the window's texts and the answers' effects.
#include <sys/stat.h>

#include <cstdio>

#include "platform/win/WinProcess.h"
#include "shell/ZQ7ACT.h"
#include "shell/ZQ7TOOLS.h"
#include "shell/ZQ7UPDAT.h"
#include "tests/shell/ShellFixture.h"

namespace {

// Fixture that puts the window hooks, the ZQ_UPDATER setting and the program folder into a known
// state around each test. The hooks are global and a test's lambda may capture its locals by
// reference, so TearDown must replace them before another test can call them.
class Modules : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        unsetenv("ZQ_UPDATER");
        ModulesWindowHooks = TModulesWindowHooks();
        // The same folder that Touch fills through Native, so the rows' files are looked for where
        // the tests create them.
        ZQ7GLOB->ProgramFolder = "C:\\KORVO\\";
    }
    void TearDown() override {
        unsetenv("ZQ_UPDATER");
        ModulesWindowHooks = TModulesWindowHooks();
        // A global that outlives the fixture object: a value left in it would carry over into the
        // next test.
        RemoteAssistanceMinimumDate.clear();
        ShellFixture::TearDown();
    }
    // A file of the maker's folder with its last-write date set by touch.
    void Touch(const std::string& Relative, const std::string& Date) {
        // Noon keeps the timestamp well away from midnight, so the calendar day stays the one
        // given. The status starts at -1, so a command that never reported back fails the check.
        // That check leaves only this helper, not the calling test.
        const std::string path = Native("C/KORVO/" + Relative);
        ForceDirectories(path.substr(0, path.find_last_of('/')));
        int st = -1;
        RunCmd("touch -d '" + Date + " 12:00' '" + path + "'", &st);
        ASSERT_EQ(st, 0) << path;
    }
};

TEST_F(Modules, EachRowIsMissingUntilItsFileIsThereAndNewEnough) {
    // An empty File leaves the row's file absent. Line and Updater are compared only for rows
    // expected to be missing.
    struct Case {
        int Number;
        const char* File;      // under C:\KORVO\, "" for none
        const char* Date;      // its date
        bool Missing;
        const char* Line;      // the line when missing
        const char* Updater;
    } cases[] = {
        {19, "", "", true, "DRAVONE2012 - Declaraciones 2012", "DRAVONEH2012"},
        {19, "DRAVONE2012.EXE", "2001-01-01", false, "", ""},
        {17, "", "", true, "DRAVONE2010 - Declaraciones 2010", "DRAVONEH2010"},
        {16, "", "", true, "DRAVONE2009 - Declaraciones 2009 (y anteriores)", "DRAVONEH2009"},
        {2, "IVAMI09.JAR", "2009-12-21", true, "390_2009 - M\xF3" "dulo Impresi\xF3n modelo 390 ejercicio 2009", "MD01"},
        {2, "IVAMI09.JAR", "2009-12-22", false, "", ""},
        {8, "MIPF2013/mipf13pdf.jar", "2013-02-19", false, "", ""},
        {6, "AEAT/PlataformaModulosInformativas.jar", "2010-12-19", true,
         "INF_2010 - Declaraciones Informativas 2010", "MD03"},
        {6, "AEAT/PlataformaModulosInformativas.jar", "2010-12-20", false, "", ""},
        {10, "ST_VER.TXT", "2011-05-09", true, "PELTRAN - M\xF3" "dulo PDA Lectura Stock Almac\xE9n", "MD02"},
    };
    for (const Case& c : cases) {
        // Files of all the cases go first, since one touched for an earlier case would make a
        // later "absent" case pass as present.
        for (const Case& other : cases)
            if (*other.File) std::remove(Native(std::string("C/KORVO/") + other.File).c_str());
        if (*c.File) Touch(c.File, c.Date);
        // The minimum date is inclusive: for row 2 a file of 2009-12-21 is too old and one of
        // 2009-12-22 is enough. Row 19 accepts a file from 2001.
        const TModulesRequest r = PrepareModulesRequest(ModuleSet({c.Number}), 1);
        // A fatal check, because the lines below index element 0.
        ASSERT_EQ(r.Table.Lines.size(), c.Missing ? 1u : 0u) << c.Number << " " << c.Date;
        if (!c.Missing) continue;
        EXPECT_EQ(r.Table.Lines[0], c.Line);
        EXPECT_EQ(r.Table.UpdaterCodes[0], c.Updater);
    }
}

TEST_F(Modules, OnlyTheFirstOfTheExclusiveRowsCountsAndTheOthersEachOnTheirOwn) {
    // The year program first, then 15, 12, 13, 14; 5 to 7 decide together.
    const TModuleTable t = BuildModuleTable(ModuleSet({15, 19, 14, 5, 7, 2}), 1);
    // Of 15, 19 and 14 only 19 remains, giving DRAVONE2012; 2 gives MD01 by itself; 5 and 7
    // together give the single MD03. Six numbers thus end as three rows.
    EXPECT_EQ(t.RequestedCodes, (std::vector<std::string>{"DRAVONE2012", "MD01", "MD03"}));
    ASSERT_EQ(t.Lines.size(), 3u);
    EXPECT_EQ(t.Lines[2], "INF_2009 - Declaraciones Informativas 2009");
    // The vectors run in parallel, so index 2 is the MD03 row in each of them. Minimum dates are
    // kept as year, month and day digits.
    EXPECT_EQ(t.MinimumDates[2], "20091221");
    // Catalan lines.
    const TModuleTable ca = BuildModuleTable(ModuleSet({15}), 2);
    ASSERT_EQ(ca.Lines.size(), 1u);
    EXPECT_EQ(ca.Lines[0], "201_2007 - M\xF2" "dul Impressi\xF3 model 201 exercici 2007");
}

TEST_F(Modules, TheIntroductionFollowsTheCasesOrder) {
    // Row 10 needs its file present but too old, which makes its introduction speak of updating.
    Touch("ST_VER.TXT", "2001-01-01");
    struct Case {
        std::initializer_list<int> Set;
        int Language;
        const char* Start;
    } cases[] = {
        {{0, 13}, 1, "Para poder realizar el {b}Env\xEDo de E-mails con SSL{n}"},
        {{19, 0}, 1, "Para poder acceder al {b}Ejercicio 2012{n} es necesario"},
        {{16}, 2, "Per poder accedir a l'{b}Exercici 2009 (i anteriors){n}"},
        {{10}, 1, "Para la instalaci\xF3n del programa en el PDA es necesario actualizar"},
        {{2, 3}, 1, "Para la ejecuci\xF3n de los m\xF3" "dulos de la {b}Agencia Tributaria{n} es necesario tener instalados"},
        {{2}, 1, "Para la ejecuci\xF3n de los m\xF3" "dulos de la {b}Agencia Tributaria{n} es necesario tener instalado "},
    };
    // Number 0 leads over 13, but the year row 19 leads over 0, whatever the order in the braces,
    // since a set keeps none.
    for (const Case& c : cases) {
        TModuleSet set;
        for (int n : c.Set) set.set(static_cast<size_t>(n));
        const TModulesRequest r = PrepareModulesRequest(set, c.Language);
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test. The blank ending the last case's text tells the singular "instalado" from the
        // plural "instalados" of the case before.
        EXPECT_EQ(r.Text.rfind(c.Start, 0), 0u) << r.Text;
        EXPECT_FALSE(r.SharedInstallServes);
        EXPECT_EQ(r.OkCaption, c.Language == 2 ? "Connectar" : "Conectar");
    }
    const TModulesRequest two = PrepareModulesRequest(ModuleSet({2, 3}), 1);
    EXPECT_NE(two.Text.find("    - {b}390_2009 - M\xF3" "dulo Impresi\xF3n modelo 390 ejercicio 2009{n}\r\n"
                            "    - {b}390_2010"),
              std::string::npos)
        << two.Text;
    EXPECT_NE(two.Text.find("Dichos m\xF3" "dulos pueden obtenerse"), std::string::npos);
}

TEST_F(Modules, YearsAndTitles) {
    // Only 19 carries a year here; a set without a year row gives 0, as the next line shows.
    EXPECT_EQ(RequestedYear(ModuleSet({2, 30, 19})), 2012);
    EXPECT_EQ(RequestedYear(ModuleSet({2, 13})), 0);
    EXPECT_EQ(YearEditionTitle(2009, 1), "Declaraciones 2009 (y anteriores)");
    EXPECT_EQ(YearEditionTitle(2010, 2), "Declaracions 2010");
    EXPECT_TRUE(YearEditionCurrent());  // not a year edition
}

TEST_F(Modules, AnswersAndWhatTheyLeave) {
    int asked = 0;
    bool answer = false;
    // The hook holds references to both locals, so changing answer later changes what the window
    // "replies" without installing it again.
    ModulesWindowHooks.Ask = [&](const TModulesRequest&) {
        ++asked;
        return answer;
    };
    ModulesWindowHooks.MainFormVisible = [] { return true; };
    const std::string marker = Native("C/KORVO/VLMODTST.TXT");
    // Nothing missing: true without the window.
    Touch("IVAMI09.JAR", "2010-01-01");
    EXPECT_TRUE(EnsureModulesPresent(ModuleSet({2})));
    EXPECT_EQ(asked, 0);
    // Refused: false and the module test is not made again.
    EXPECT_FALSE(EnsureModulesPresent(ModuleSet({3})));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(FileExists(marker));
    // Accepted without a year module: still false; the updater is not set up,
    // which the user is told.
    answer = true;
    // Emptied so that the count below covers only the accepted call.
    messages_.clear();
    EXPECT_FALSE(EnsureModulesPresent(ModuleSet({3})));
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("no est\xE1 disponible"), std::string::npos) << messages_[0];
    EXPECT_NE(messages_[0].find("ZQ_UPDATER"), std::string::npos) << messages_[0];
    // With a year module, OK lets the caller go on; the updater gets the module.
    const std::string args = Native("args.txt");
    const std::string updater = Native("updater.sh");
    FILE* f = std::fopen(updater.c_str(), "w");
    // The doubled percent sign survives fprintf as one, so the script prints each argument it
    // receives on its own line into args.txt.
    std::fprintf(f, "#!/bin/sh\nprintf '%%s\\n' \"$@\" > '%s'\n", args.c_str());
    std::fclose(f);
    chmod(updater.c_str(), 0755);
    setenv("ZQ_UPDATER", updater.c_str(), 1);
    EXPECT_TRUE(EnsureModulesPresent(ModuleSet({19})));
    // The updater runs alongside the test, so its output is polled for, at most 100 times 50 ms,
    // or five seconds.
    for (int i = 0; i < 100 && !FileExists(args); ++i) Sleep(50);
    // The shell creates the redirected file before printf writes to it; the pause lets the text
    // arrive after the file has appeared.
    Sleep(100);
    int st = -1;
    const std::string got = RunCmd("cat '" + args + "'", &st);
    ASSERT_FALSE(got.empty());
    // The command line scrambled, as the updater's side reads it back.
    EXPECT_EQ(UnscrambleUpdaterText(got.substr(0, got.find('\n'))),
              "-oE -s -xDRAVONE2012 -dDeclaraciones_2012 -l1 -iINSTQXV2012 -h1");
}

}  // namespace
