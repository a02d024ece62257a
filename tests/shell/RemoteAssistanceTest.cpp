// The remote assistance: the version answer of the maker's page, and a page
// that cannot be had or a tool that is not set up said, nothing started.
#include <sys/stat.h>

#include <cstdio>

#include "core/ZQ7OENPR.h"
#include "platform/win/WinProcess.h"
#include "shell/ZQ7ACT.h"
#include "shell/ZQ7TOOLS.h"
#include "tests/shell/ShellFixture.h"

namespace {

// Checks how the text of a version page becomes a minimum date, and what that date, the
// ZQ_REMOTE_SUPPORT setting and an unreachable page do to remote assistance. The answer table runs
// without a fixture; the other tests share RemoteAssistanceRuns, which replaces the progress and
// question hooks and writes a small script as the tool. That script leaves a marker file when run,
// so a test can tell whether anything was started.
TEST(RemoteSupportAnswer, OnlyKvAndAValidDateGiveTheToolsMinimumDate) {
    struct Case {
        const char* Answer;
        bool Valid;
        const char* Date;
    } cases[] = {
        {"KV*20260115", true, "20260115"}, {"KV*20260115 rest of the page", true, "20260115"},
        {"KV*20261315", false, ""},        {"KV*2026011", false, ""},
        {"kv*20260115", false, ""},        {"<html>KV*20260115", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        std::string date;
        EXPECT_EQ(RemoteSupportAnswerDate(c.Answer, date), c.Valid) << c.Answer;
        // A refused answer must leave the date empty, not half filled: "KV*20261315" has eight
        // digits but month 13.
        EXPECT_EQ(date, c.Date) << c.Answer;
    }
}

class RemoteAssistanceRuns : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        // The operation runs at once in the calling thread with its own wait state, so no progress
        // window is needed.
        ProgressHandlers.Run = [](int, int, const std::string&, const std::string&, bool, const TProgressOperation& Op) {
            TZQ7WaitState s;
            Op(s);
            return true;
        };
        ModulesWindowHooks.Ask = [this](const TModulesRequest&) {
            ++asked_;
            return false;
        };
        started_ = Native("started.txt");
        tool_ = Native("tool.sh");
        FILE* f = std::fopen(tool_.c_str(), "w");
        // Running the tool creates started.txt, the sole trace the tests look for.
        std::fprintf(f, "#!/bin/sh\ntouch '%s'\n", started_.c_str());
        std::fclose(f);
        chmod(tool_.c_str(), 0755);
        ZQ7GLOB->ProgramFolder = "C:\\KORVO\\";
    }
    void TearDown() override {
        unsetenv("ZQ_REMOTE_SUPPORT");
        ProgressHandlers = TZQ7ProgressHandlers();
        ModulesWindowHooks = TModulesWindowHooks();
        // The minimum date is a global and would otherwise carry over into the next test.
        RemoteAssistanceMinimumDate.clear();
        ShellFixture::TearDown();
    }
    std::string tool_, started_;
    int asked_ = 0;
};

TEST_F(RemoteAssistanceRuns, APageThatCannotBeHadIsSaidAndNothingStarts) {
    // Without the tool: said, and the web is not asked.
    EXPECT_FALSE(RemoteAssistance("https://127.0.0.1:1/version"));
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("ZQ_REMOTE_SUPPORT"), std::string::npos) << messages_[0];
    setenv("ZQ_REMOTE_SUPPORT", tool_.c_str(), 1);
    // A server that does not answer, and an address that is not https.
    for (const char* url : {"https://127.0.0.1:1/version", "http://127.0.0.1:1/version", "file:///etc/hostname"}) {
        messages_.clear();
        EXPECT_FALSE(RemoteAssistance(url)) << url;
        ASSERT_EQ(messages_.size(), 1u) << url;
        EXPECT_NE(messages_[0].find("No se ha podido consultar"), std::string::npos) << messages_[0];
    }
    // A tool started by mistake would run as its own process, so it gets 200 ms to leave its
    // marker before the check.
    Sleep(200);
    EXPECT_FALSE(FileExists(started_));
    EXPECT_EQ(asked_, 0);
}

TEST_F(RemoteAssistanceRuns, AToolOlderThanTheMinimumDateIsAMissingModule) {
    setenv("ZQ_REMOTE_SUPPORT", tool_.c_str(), 1);
    int st = -1;
    RunCmd("touch -d '2020-05-01 12:00' '" + tool_ + "'", &st);
    RemoteAssistanceMinimumDate = "20200502";
    // The literal is split after \xF3 because the "d" that follows is a hex digit and would be
    // read as part of the escape.
    EXPECT_EQ(BuildModuleTable(ModuleSet({12}), 1).Lines,
              std::vector<std::string>{"HOLMIR - M\xF3" "dulo Asistencia Personalizada"});
    // The limit is inclusive: a file of 1 May 2020 misses 20200502 by a day but meets 20200501.
    RemoteAssistanceMinimumDate = "20200501";
    EXPECT_TRUE(BuildModuleTable(ModuleSet({12}), 1).Lines.empty());
    // Without the setting the module is missing again, although the date would still do.
    unsetenv("ZQ_REMOTE_SUPPORT");
    EXPECT_EQ(BuildModuleTable(ModuleSet({12}), 1).Lines.size(), 1u);
}

}  // namespace
