// A person starting zqwin on a data folder that a newer version has used:
// the start stops before the login with the update message and leaves every
// file as it was; the marker ZQ7NVEPU.ZQ7 lets it start; an older stamp at
// the head of the maintenance log is moved forward. The log is written and
// read by Python.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "tests/RunCommand.h"
#include "tests/SampleCompany.h"
#include "tests/ZqwinSession.h"

namespace {

class ZqwinVersionCheck : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/zqwverXXXXXX";
        root_ = mkdtemp(tmpl);
        ASSERT_TRUE(MakeSampleCompany(root_ + "/C/KORVO/DATOS", ""));
        // The first start makes the users table.
        TZqwinSession zqwin({"-e01", "ZQ7EMPL"}, Env());
        ASSERT_NE(zqwin.WaitWindow("^Empresas"), "") << zqwin.ErrorOutput();
        zqwin.Key("Escape");
        ASSERT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
    }
    void TearDown() override {
        int st = -1;
        if (!root_.empty()) RunCmd("rm -rf '" + root_ + "'", &st);
    }
    std::vector<std::string> Env() const { return {"ZQ_DRIVES=" + root_}; }
    std::string Python(const std::string& Script) {
        const std::string file = root_ + "/script.py";
        std::ofstream(file) << Script;
        int st = 0;
        return RunCmd("/usr/bin/python3 " + file + " 2>&1", &st);
    }
    std::string Log() const { return root_ + "/C/KORVO/VLTEAN.TXT"; }
    void WriteLog(const std::string& PythonBytes) {
        Python("open('" + Log() + "','wb').write(" + PythonBytes + ")\n");
    }
    std::string ReadLog() { return Python("print(repr(open('" + Log() + "','rb').read()))\n"); }
    // Every file under the drive with its digest.
    std::string Snapshot() {
        return Python("import hashlib, os\n"
                      "for d, _, fs in sorted(os.walk('" + root_ + "/C')):\n"
                      "  for f in sorted(fs):\n"
                      "    p=os.path.join(d,f); print(p, hashlib.sha1(open(p,'rb').read()).hexdigest())\n");
    }
    std::string root_;
};

TEST_F(ZqwinVersionCheck, ALaterStampStopsTheStartBeforeTheLoginAndChangesNothing) {
    WriteLog("b'20991231\\r\\n17/12/2099 equipo nuevo\\r\\n'");
    const std::string before = Snapshot();
    // OK asks for the update, which says it is not available here; Cancel
    // ends the program the same way.
    for (const char* answer : {"Return", "Escape"}) {
        SCOPED_TRACE(answer);
        TZqwinSession zqwin({"-e01", "ZQ7EMPL"}, Env());
        ASSERT_NE(zqwin.WaitWindow("^ Programa VELMORA$"), "") << zqwin.ErrorOutput();
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        zqwin.Key(answer);
        if (std::string(answer) == "Return") {
            ASSERT_NE(zqwin.WaitWindow("^ Programa VELMORA$"), "") << zqwin.ErrorOutput();
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            zqwin.Key("Return");
        }
        EXPECT_EQ(zqwin.WaitExit(), 1) << zqwin.ErrorOutput();
        EXPECT_EQ(zqwin.WaitWindow("^Empresas", 300), "");
    }
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(ZqwinVersionCheck, TheMarkerFileLetsAnOlderWorkstationStart) {
    WriteLog("b'20991231\\r\\nl\\r\\n'");
    std::ofstream(root_ + "/C/KORVO/ZQ7NVEPU.ZQ7") << "";
    TZqwinSession zqwin({"-e01", "ZQ7EMPL"}, Env());
    ASSERT_NE(zqwin.WaitWindow("^Empresas"), "") << zqwin.ErrorOutput();
    zqwin.Key("Escape");
    EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
    EXPECT_EQ(ReadLog(), "b'20991231\\r\\nl\\r\\n'\n");
}

TEST_F(ZqwinVersionCheck, AnOlderStampIsMovedForwardAndTheLogKeepsItsLines) {
    struct Case {
        const char* written;
        const char* read;
    } cases[] = {
        {"b'20000101\\r\\n01/01/2000 copia\\r\\n'", "b'20261201\\r\\n01/01/2000 copia\\r\\n'\n"},
        // A log without a stamp gets one in front of its lines.
        {"b'Copia de seguridad\\r\\n'", "b'20261201\\r\\nCopia de seguridad\\r\\n'\n"},
        {"b''", "b'20261201\\r\\n'\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        WriteLog(c.written);
        TZqwinSession zqwin({"-e01", "ZQ7EMPL"}, Env());
        ASSERT_NE(zqwin.WaitWindow("^Empresas"), "") << zqwin.ErrorOutput();
        zqwin.Key("Escape");
        EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
        EXPECT_EQ(ReadLog(), c.read);
    }
}

}  // namespace
