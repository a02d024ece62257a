// The updater's launch: its command line, the scrambling as another program
// reads it back (Python), the company identification file from a company
// table written by python3-dbf, and the setting that names the updater.
#include <sys/stat.h>

#include <cstdio>
#include <set>

#include "platform/win/WinProcess.h"
#include "shell/ZQ7TOOLS.h"
#include "shell/ZQ7UPDAT.h"
#include "tests/shell/ShellFixture.h"

namespace {

// The updater's side of the scrambling, written from its description: the
// first pair is the key, each following byte is the character plus the key
// plus three times its position.
const char* const kPythonUnscramble =
    "import sys\n"
    "def unscramble(s):\n"
    "    b = bytes.fromhex(s)\n"
    "    k = b[0]\n"
    "    return bytes((c - k - 3 * i) % 256 for i, c in enumerate(b[1:])).decode('latin-1')\n";

class Updater : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        unsetenv("ZQ_UPDATER");
        auto& g = *ZQ7GLOB;
        g.UpdaterFileName = "INSTVL.EXE";
        g.UpdaterTitleES = "Velmora N\xF3minas";
        g.UpdaterTitleCA = "Velmora N\xF2mines";
        g.ProgramFolder = "C:\\KORVO\\";
        ClientServerMode = false;
        args_ = Native("args.txt");
    }
    void TearDown() override {
        unsetenv("ZQ_UPDATER");
        ClientServerMode = false;
        ShellFixture::TearDown();
    }
    // Skip: characters left out at the start.
    std::string Unscramble(const std::string& Scrambled, int Skip = 0) {
        int st = -1;
        const std::string out = Python(std::string(kPythonUnscramble) + "print(unscramble('" + Scrambled + "')[" +
                                           std::to_string(Skip) + ":], end='')\n",
                                       &st);
        EXPECT_EQ(st, 0) << out;
        return out;
    }
    // An updater that writes its arguments, one a line, into a file.
    std::string FakeUpdater() {
        const std::string updater = Native("updater.sh");
        FILE* f = std::fopen(updater.c_str(), "w");
        std::fprintf(f, "#!/bin/sh\nprintf '%%s\\n' \"$@\" > '%s.tmp' && mv '%s.tmp' '%s'\n", args_.c_str(),
                     args_.c_str(), args_.c_str());
        std::fclose(f);
        chmod(updater.c_str(), 0755);
        return updater;
    }
    std::string WaitArguments() {
        for (int i = 0; i < 200 && !FileExists(args_); ++i) Sleep(25);
        int st = -1;
        return RunCmd("cat '" + args_ + "' 2>/dev/null", &st);
    }
    std::string args_;
};

TEST_F(Updater, TheCommandLineNamesTheProgramTheInstallerAndWhereTheDataIs) {
    auto& g = *ZQ7GLOB;
    struct Case {
        const char* Root;
        bool ClientServer;
        bool Silent;
        int Language;
        const char* Line;
    } cases[] = {
        {"G:\\KORVO\\", false, true, 1, " -oF -s -dVelmora_N\xF3minas -xVELMORA.EXE -iINSTVL.EXE -l1 -yG -zVL"},
        {"C:\\KORVO\\", true, false, 2, " -oF -dVelmora_N\xF2mines -xVELMORA.EXE -iINSTVL.EXE -l2 -y# -zVL"},
        {"C:\\DATOS\\", false, true, 1, " -oF -s -dVelmora_N\xF3minas -xVELMORA.EXE -iINSTVL.EXE -l1 -zVL"},
    };
    for (const Case& c : cases) {
        g.SetDataRoot(c.Root);
        ClientServerMode = c.ClientServer;
        g.LanguageNumber = static_cast<uint8_t>(c.Language);
        EXPECT_EQ(UpdaterCommandLine(c.Silent, 2026), c.Line) << c.Root;
    }
    g.LanguageNumber = 1;
    EXPECT_EQ(ModuleDownloadCommandLine("DRAVONE2012", "Declaraciones 2012", "INSTDRAVONEH2012"),
              "-oE -s -xDRAVONE2012 -dDeclaraciones_2012 -l1 -iINSTQXV2012 -h1");
    EXPECT_EQ(ModuleDownloadCommandLine("SORNIK", "Diccionarios Verificaci\xF3n", "INSTMD07"),
              "-oE -s -xSORNIK -dDiccionarios_Verificaci\xF3n -l1 -iINSTMD07");
}

TEST_F(Updater, TheScrambledTextReadsBackAndChangesFromCallToCall) {
    const std::string text = " -oF -s -dVelmora_N\xF3minas -zVL|!";
    std::set<std::string> seen;
    for (int i = 0; i < 8; ++i) {
        const std::string s = ScrambleUpdaterText(text);
        EXPECT_EQ(s.size(), 2 * (text.size() + 1));
        EXPECT_EQ(UnscrambleUpdaterText(s), text);
        seen.insert(s);
    }
    EXPECT_GT(seen.size(), 1u);
    EXPECT_EQ(Unscramble(*seen.begin()), " -oF -s -dVelmora_N\xC3\xB3minas -zVL|!");
}

TEST_F(Updater, WithoutAnInstallerNameNothingHappens) {
    ZQ7GLOB->UpdaterFileName.clear();
    setenv("ZQ_UPDATER", FakeUpdater().c_str(), 1);
    EXPECT_FALSE(StartUpdater(true));
    Sleep(200);
    EXPECT_FALSE(FileExists(args_));
    EXPECT_FALSE(FileExists(Native("C/KORVO/VLNEVRKA.CNF")));
    EXPECT_TRUE(messages_.empty());
}

TEST_F(Updater, WithoutTheSettingTheUserIsToldItIsNotAvailable) {
    EXPECT_FALSE(StartUpdater(true));
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("no est\xE1 disponible"), std::string::npos) << messages_[0];
    // no search is recorded for it
    EXPECT_FALSE(FileExists(Native("C/KORVO/VLNEVRKA.CNF")));
    // A setting that names no program is said too.
    messages_.clear();
    setenv("ZQ_UPDATER", Native("missing-updater").c_str(), 1);
    EXPECT_FALSE(StartUpdater(true));
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("no se ha podido iniciar"), std::string::npos) << messages_[0];
}

TEST_F(Updater, TheUpdaterGetsTheScrambledLineAndTheCompanysIdentification) {
    if (!HavePythonDbf()) FAIL() << "python3-dbf is not installed";
    auto& g = *ZQ7GLOB;
    // The company's settings table, as another program writes it.
    int st = -1;
    const std::string out = Python(
        "import dbf\n"
        "t = dbf.Table('" + Native("C/KORVO/DATOS/VLINI01.DBF") +
            "', 'I_EMPRESA C(30); I_TITULAR C(30); I_TELEFONO C(15); I_E_MAIL C(40); I_OTRO C(5)', codepage='cp1252')\n"
        "t.open(dbf.READ_WRITE)\n"
        "t.append(('Fruites | Roca', 'Anna Roca', '972 00 00 00', 'anna@roca.cat', 'x'))\n"
        "t.close()\n",
        &st);
    ASSERT_EQ(st, 0) << out;
    g.Fitxers[17].Name = "VLINI";
    g.Fitxers[18].Name = "";
    g.CompanyNumber = "01";
    setenv("ZQ_UPDATER", FakeUpdater().c_str(), 1);
    ASSERT_TRUE(StartUpdater(true));
    const std::string got = WaitArguments();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(Unscramble(got.substr(0, got.find('\n'))), " -oF -s -dVelmora_N\xC3\xB3minas -xVELMORA.EXE -iINSTVL.EXE -l1 -yC -zVL");
    // The identification: a random first character, then tag and value of
    // each field the table has, "|" inside a value written as "!".
    const std::string info = RunCmd("cat '" + Native("C/KORVO/ZQ7ACTINFO.DAT") + "'", &st);
    ASSERT_FALSE(info.empty());
    EXPECT_EQ(info.size() % 2, 0u);
    EXPECT_EQ(Unscramble(info, 1),
              "|EFruites ! Roca|IAnna Roca|T972 00 00 00|@anna@roca.cat");
    // The search date is stamped today, as Python reads the settings file.
    const std::string today = Python("import datetime\nprint(datetime.date.today().strftime('%Y%m%d'), end='')\n");
    EXPECT_EQ(Python("print(open('" + Native("C/KORVO/VLNEVRKA.CNF") + "','rb').read()[13:21].decode(), end='')\n"), today);
}

}  // namespace
