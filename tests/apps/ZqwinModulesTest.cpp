// A person at zqwin's module check and help printing, on a private X server
// with real keys: the window of the missing modules, refused and accepted
// (the updater the setting names gets the module, as Python reads its
// scrambled line back), and a help topic printed on the private CUPS
// server's PDF printer, read by pdftotext.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "tests/RunCommand.h"
#include "tests/SampleCompany.h"
#include "tests/ZqwinSession.h"
#include "tests/platform/sql/TestServers.h"

namespace fs = std::filesystem;

namespace {

void Screenshot(const std::string& Name) {
    const char* dir = std::getenv("ZQ_SCREENSHOTS");
    if (!dir || !*dir) return;
    int st = -1;
    RunCmd("import -window root '" + std::string(dir) + "/" + Name + "' 2>&1", &st);
}

class ZqwinModules : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/zqwmodXXXXXX";
        root_ = mkdtemp(tmpl);
        int st = -1;
        ASSERT_TRUE(MakeSampleCompany(root_ + "/C/KORVO/DATOS", ""));
        RunCmd("cp '" ZQ_TEST_HELP_FILE "' '" + root_ + "/C/KORVO/VLHELP01.CHM'", &st);
        ASSERT_EQ(st, 0);
        RunCmd("cp '" ZQ_TEST_HELP_FILE "' '" + root_ + "/C/KORVO/VLHELP00.CHM'", &st);
    }
    void TearDown() override {
        int st = -1;
        if (!root_.empty()) RunCmd("rm -rf '" + root_ + "'", &st);
    }
    std::vector<std::string> Env() const { return {"ZQ_DRIVES=" + root_, "ZQ_UPDATER="}; }
    std::string root_;
};

TEST_F(ZqwinModules, RefusingTheMissingYearProgramStopsAndMarksTheModuleTest) {
    TZqwinSession zqwin({"-uX", "ZQ7ACT", "19"}, Env());
    ASSERT_NE(zqwin.WaitWindow("^ Procesos$"), "") << zqwin.ErrorOutput();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Screenshot("shell-modules.png");
    zqwin.Key("Escape");
    EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
    EXPECT_NE(zqwin.ErrorOutput().find("zqwin: modules missing"), std::string::npos) << zqwin.ErrorOutput();
    int st = -1;
    EXPECT_NE(RunCmd("find '" + root_ + "' -iname 'VLMODTST.TXT'", &st), "");
}

TEST_F(ZqwinModules, ConnectStartsTheUpdaterForTheModuleAndTheProgramGivesWay) {
    const std::string args = root_ + "/args.txt", updater = root_ + "/updater.sh";
    {
        std::ofstream f(updater);
        f << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << args << ".tmp' && mv '" << args << ".tmp' '" << args << "'\n";
    }
    chmod(updater.c_str(), 0755);
    std::vector<std::string> env = Env();
    env.back() = "ZQ_UPDATER=" + updater;
    TZqwinSession zqwin({"-uX", "ZQ7ACT", "19"}, env);
    ASSERT_NE(zqwin.WaitWindow("^ Procesos$"), "") << zqwin.ErrorOutput();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    zqwin.Key("Return");
    // Before the main window, the program ends so the update can run.
    EXPECT_EQ(zqwin.WaitExit(), 1) << zqwin.ErrorOutput();
    for (int i = 0; i < 100 && !fs::exists(args); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    int st = -1;
    const std::string line = RunCmd("head -1 '" + args + "'", &st);
    ASSERT_FALSE(line.empty()) << zqwin.ErrorOutput();
    const std::string plain = RunCmd(
        "/usr/bin/python3 -c \"import sys; b = bytes.fromhex(sys.argv[1]); "
        "print(bytes((c - b[0] - 3 * i) % 256 for i, c in enumerate(b[1:])).decode('cp1252'), end='')\" " +
            line.substr(0, line.find('\n')),
        &st);
    EXPECT_EQ(plain, "-oE -s -xDRAVONE2012 -dDeclaraciones_2012 -l1 -iINSTQXV2012 -h1");
}

TEST_F(ZqwinModules, TheHelpTopicPrintsOnThePrinter) {
    if (!EnsureTestServers("CUPS_SERVER", "cups") || TestEnv("ZQ_PDF_OUT").empty())
        FAIL() << "the project's CUPS server is not running (scripts/servers.sh start cups)";
    const std::string out = TestEnv("ZQ_PDF_OUT");
    std::set<std::string> before;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(out, ec)) before.insert(e.path().string());
    std::vector<std::string> env = Env();
    env.push_back("CUPS_SERVER=" + TestEnv("CUPS_SERVER"));
    TZqwinSession zqwin({"-uX", "ZQ7HELP3F", "23320"}, env);
    ASSERT_NE(zqwin.WaitWindow("^Ayuda"), "") << zqwin.ErrorOutput();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // The viewer's menu from the keyboard: Imprimir Capítulo prints the
    // chapter around the topic without asking.
    zqwin.Key("Menu");
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    Screenshot("shell-help-print-menu.png");
    zqwin.Key("Down Down Down Return");
    // Other tests print on the same printer meanwhile: the help's job is the
    // new PDF that holds the help's text.
    std::string pdf, text;
    for (int i = 0; i < 300 && pdf.empty(); ++i) {
        for (const auto& e : fs::directory_iterator(out, ec)) {
            const std::string p = e.path().string();
            if (before.count(p) || e.path().extension() != ".pdf") continue;
            int st = -1;
            if (RunCmd("pdfinfo '" + p + "' 2>/dev/null", &st).find("Pages:") == std::string::npos || st != 0) continue;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            const std::string t = RunCmd("pdftotext -layout '" + p + "' - 2>&1", &st);
            if (t.find("Primeros pasos") == std::string::npos && t.find("Substituir por") == std::string::npos) {
                before.insert(p);   // another test's job
                continue;
            }
            pdf = p;
            text = t;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    ASSERT_NE(pdf, "") << "no PDF of the help came out of the printer\n" << zqwin.ErrorOutput();
    // The chapter: both pages of the section, the first steps and the topic.
    EXPECT_NE(text.find("Substituir por"), std::string::npos) << text;
    EXPECT_NE(text.find("Primeros pasos"), std::string::npos) << text;
    zqwin.Key("Escape");
    EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
}

}  // namespace
