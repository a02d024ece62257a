// A person at zqwin's window of a record's images and documents: Ins takes a
// file into the store under a name, Enter opens it with the desktop's program
// (xdg-open, here a stand-in that notes what it was asked to open).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/RunCommand.h"
#include "tests/SampleCompany.h"
#include "tests/ZqwinSession.h"

namespace {

std::string ReadAll(const std::string& Path) {
    std::ifstream in(Path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool WaitFile(const std::string& Path, int TimeoutMs = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (!ReadAll(Path).empty()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

TEST(ZqwinAnnexes, AddedDocumentIsStoredAndOpensWithTheDesktopsProgram) {
    char tmpl[] = "/tmp/zqwinanexXXXXXX";
    const std::string root = mkdtemp(tmpl);
    ASSERT_TRUE(MakeSampleCompany(root + "/C/KORVO/DATOS", ""));
    std::ofstream(root + "/alta.odt") << "documento de alta";
    mkdir((root + "/bin").c_str(), 0755);
    std::ofstream(root + "/bin/xdg-open") << "#!/bin/sh\nprintf '%s' \"$1\" > " << root << "/opened.txt\n";
    chmod((root + "/bin/xdg-open").c_str(), 0755);
    // The stand-in comes first in the program's PATH (the session adds its
    // variables after the test's own, so the test's PATH is set here).
    const char* was = std::getenv("PATH");
    const std::string path = was ? was : "/usr/bin:/bin";
    setenv("PATH", (root + "/bin:" + path).c_str(), 1);
    {
        TZqwinSession zqwin({"ZQ7ANEX", "VLEMP", "2"}, {"ZQ_DRIVES=" + root});
        ASSERT_TRUE(zqwin.Started());
        ASSERT_NE(zqwin.WaitWindow("^Fichero de"), "") << zqwin.ErrorOutput();
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        zqwin.Key("Insert");
        ASSERT_NE(zqwin.WaitWindow("Documento Anexo"), "") << zqwin.ErrorOutput();
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        zqwin.Type(root + "/alta.odt");
        zqwin.Key("Return");
        zqwin.Type("Alta nueva");
        zqwin.Key("Return Return Return Return");  // the date, the location, OK, accepted
        const std::string stored = root + "/C/KORVO/DATOS/IMG/VLEMP2$$Alta$Nnueva.odt";
        ASSERT_TRUE(WaitFile(stored)) << zqwin.ErrorOutput();
        EXPECT_EQ(ReadAll(stored), "documento de alta");
        // The new document is the current row: Enter opens it.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        zqwin.Key("Return");
        ASSERT_TRUE(WaitFile(root + "/opened.txt")) << zqwin.ErrorOutput();
        EXPECT_NE(ReadAll(root + "/opened.txt").find("VLEMP2$$Alta$Nnueva.odt"), std::string::npos)
            << ReadAll(root + "/opened.txt");
        zqwin.Key("Escape");
        EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
    }
    setenv("PATH", path.c_str(), 1);
    (void)std::system(("rm -rf '" + root + "'").c_str());
}

}  // namespace
