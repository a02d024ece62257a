// Keyboard macros: the operations a running macro limits, the key events a
// text types on the Spanish layout, the text a macro file types (files
// written by Python's struct from the record layout), recording with its start
// and stop keys and its limit, and playback with the closing releases.
#include "shell/ZQ7Macros.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "ShellFixture.h"
#include "core/ZQ7Fitxers.h"
#include "core/ZQ7VGLOB.h"
#include "platform/rtl/WinPath.h"

namespace {

struct MacroCase {
    bool recording, playing;
    int access10301, access10302;
};
class MacroAccessTest : public ::testing::TestWithParam<MacroCase> {};

TEST_P(MacroAccessTest, RunningMacroLimitsTheMacroOperations) {
    InitZQ7GLOB();
    ZQ7GLOB->DefineDefaultAccess();
    ZQ7GLOB->IsSupervisor = true;
    ZQ7GLOB->CompanyNumber = "01";
    MacroRecording = GetParam().recording;
    MacroPlaying = GetParam().playing;
    EXPECT_EQ(OperationAccess(10301), GetParam().access10301);
    EXPECT_EQ(OperationAccess(10302), GetParam().access10302);
    MacroRecording = MacroPlaying = false;
}

INSTANTIATE_TEST_SUITE_P(Table, MacroAccessTest, ::testing::Values(
    MacroCase{false, false, 3, 3}, MacroCase{true, false, 0, 1},
    MacroCase{false, true, 0, 1}, MacroCase{true, true, 0, 1}));

// Events as "D2A10" (down, key word 0x2A10): D key down, U key up, S system
// key down, Y system key up.
std::string Spell(const std::vector<TMacroEvent>& Events) {
    std::string out;
    for (const TMacroEvent& e : Events) {
        char buf[16];
        const char kind = e.Message == MacroKeyDown ? 'D' : e.Message == MacroKeyUp ? 'U'
                          : e.Message == MacroSysKeyDown ? 'S' : e.Message == MacroSysKeyUp ? 'Y' : '?';
        std::snprintf(buf, sizeof buf, "%c%04X ", kind, e.ParamL);
        out += buf;
    }
    if (!out.empty()) out.pop_back();
    return out;
}

struct TypeCase {
    const char* name;
    std::string text;
    std::string events;
};
class TypeTextAsKeysTest : public ::testing::TestWithParam<TypeCase> {};

TEST_P(TypeTextAsKeysTest, TypesTheTextOnTheSpanishLayout) {
    MacroServices = TMacroServices();
    ASSERT_TRUE(TypeTextAsKeys("", GetParam().text, false));
    EXPECT_EQ(Spell(MacroBuffer()), GetParam().events);
    for (const TMacroEvent& e : MacroBuffer()) EXPECT_EQ(e.ParamH, e.ParamL / 256);
}

INSTANTIATE_TEST_SUITE_P(Table, TypeTextAsKeysTest, ::testing::Values(
    TypeCase{"AsteriskAtTheEndIsEnter", "ab*", "D1E41 U1E41 D3042 U3042 D1C0D U1C0D"},
    TypeCase{"AsteriskElsewhereIsTyped", "*a", "D2A10 D1BBB U1BBB U2A10 D1E41 U1E41"},
    TypeCase{"CapitalAcuteThenShiftL", "\xC9L", "D28DE U28DE D2A10 D1245 U1245 U2A10 D2A10 D264C U264C U2A10"},
    TypeCase{"AtSignByAltGr", "a@b", "D1E41 U1E41 S1D11 S3812 D0332 U0332 Y3812 U1D11 D3042 U3042"},
    TypeCase{"OuterBlanksAndUnderscoreDropped", "  abc _  ", "D1E41 U1E41 D3042 U3042 D2E43 U2E43 D3920 U3920"},
    TypeCase{"EnyeThroughItsKey", "\xF1", "D27C0 U27C0"},
    TypeCase{"DiaeresisIsShiftedAcute", "\xFC", "D2A10 D28DE U28DE U2A10 D1655 U1655"},
    TypeCase{"CircumflexIsShiftedGrave", "\xEA", "D2A10 D1ABA U1ABA U2A10 D1245 U1245"}),
    [](const auto& Info) { return std::string(Info.param.name); });

struct NameCase {
    const char* name;
    std::string key;
    int accent;
    bool shift, alt, ctrl;
    std::string text;
};
class KeyNameToTextTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(KeyNameToTextTest, GivesTheCharacter) {
    const NameCase& c = GetParam();
    EXPECT_EQ(KeyNameToText(c.key, c.accent, c.shift, c.alt, c.ctrl), c.text);
}

INSTANTIATE_TEST_SUITE_P(Table, KeyNameToTextTest, ::testing::Values(
    NameCase{"LetterLowered", "A", 0, false, false, false, "a"},
    NameCase{"EnyeLowered", "\xD1", 0, false, false, false, "\xF1"},
    NameCase{"ShiftedDigit", "7", 0, true, false, false, "/"},
    NameCase{"AltGrTwo", "2", 0, false, true, true, "@"},
    NameCase{"GraveVowel", "E", 1, false, false, false, "\xE8"},
    NameCase{"ShiftedAcuteVowel", "O", 2, true, false, false, "\xD3"},
    NameCase{"AccentOnConsonant", "N", 4, false, false, false, "^n"},
    NameCase{"CtrlLetter", "C", 0, false, false, true, "[CONTROL]c"},
    NameCase{"Empty", "", 0, false, false, false, ""}),
    [](const auto& Info) { return std::string(Info.param.name); });

// A macro file written by Python from the record layout: each event a
// (message, key word) pair, the scan code in ParamH.
void WritePythonMacro(const std::string& Native, const std::string& Pairs) {
    const std::string cmd =
        "/usr/bin/python3 -c 'import struct,sys\n"
        "ev=[" + Pairs + "]\n"
        "open(sys.argv[1],\"wb\").write(b\"\".join(struct.pack(\"<5I\",m,k,k>>8,10*i,0) for i,(m,k) in enumerate(ev)))' " +
        Native;
    int status = 0;
    RunCmd(cmd, &status);
    ASSERT_EQ(status, 0) << cmd;
}

// Python's struct reads a macro file back: "message keyword scan" per event.
std::string PythonReadMacro(const std::string& Native) {
    int status = 0;
    const std::string out = RunCmd(
        "/usr/bin/python3 -c 'import struct,sys\n"
        "d=open(sys.argv[1],\"rb\").read()\n"
        "print(len(d)%20, len(d)//20)\n"
        "for i in range(len(d)//20):\n"
        "  m,l,h,t,w=struct.unpack_from(\"<5I\",d,20*i); print(\"%X %X %X %d\"%(m,l,h,w))' " + Native, &status);
    EXPECT_EQ(status, 0);
    return out;
}

class MacroFiles : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        MacroServices = TMacroServices();
        MacroServices.KeyHeld = [this](int Vk) { return held_.count(Vk) > 0; };
        MacroServices.SendKey = [this](uint16_t Vk, uint16_t, uint32_t Flags) {
            sent_.push_back(((Flags & 2) ? "u" : "d") + std::to_string(Vk & 0xFF));
        };
        MacroServices.PlayerTimer = [this](bool Run) { timer_ = Run; };
    }
    void TearDown() override {
        StopMacro();
        MacroServices = TMacroServices();
        ShellFixture::TearDown();
    }
    std::string Native(const std::string& Name) { return MapPath("C:\\KORVO\\" + Name); }
    void Key(uint16_t Vk, bool Down) {
        if (Vk == 17 || Vk == 18) {
            if (Down) held_.insert(Vk);
            else held_.erase(Vk);
        }
        RecordKeyboardEvent(Down ? MacroKeyDown : MacroKeyUp, Vk, false);
    }
    std::set<int> held_;
    std::vector<std::string> sent_;
    bool timer_ = false;
};

struct FileTextCase {
    const char* name;
    std::string pairs;
    std::string text;
};
class MacroFileToTextTest : public MacroFiles, public ::testing::WithParamInterface<FileTextCase> {};

TEST_P(MacroFileToTextTest, ReadsTheTypedText) {
    WritePythonMacro(Native("VLTPF2.MCR"), GetParam().pairs);
    EXPECT_EQ(MacroFileToText("C:\\KORVO\\VLTPF2.MCR", true), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Table, MacroFileToTextTest, ::testing::Values(
    // c a m i ´ o n, then more letters: only the o is accented.
    FileTextCase{"AccentOnOneVowel",
                 "(256,0x2E43),(257,0x2E43),(256,0x1E41),(256,0x324D),(256,0x1749),(256,0x28DE),(257,0x28DE),"
                 "(256,0x184F),(256,0x314E),(256,0x1F53)", "cami\xF3ns"},
    FileTextCase{"TrailingBlankBecomesUnderscore", "(256,0x2C5A),(256,0x3920),(257,0x3920)", "z_"},
    FileTextCase{"EnterIsAsteriskOtherKeysBracketed", "(256,0x1E41),(256,0x1C0D),(256,0x0E08)", "a*[RETROCESO]"},
    FileTextCase{"ShiftedAndAltGr",
                 "(256,0x2A10),(256,0x1E41),(257,0x2A10),(260,0x1D11),(260,0x3812),(256,0x0332),(261,0x3812),"
                 "(257,0x1D11),(256,0x0231)", "A@1"},
    FileTextCase{"LongTextStopsPastTwoHundred",
                 "(256,0x1E41)," "(256,0x1E41)," "(256,0x1E41)," "(256,0x1E41)," "(256,0x1E41)," "(256,0x1E41),"
                 "(256,0x1E41)," "(256,0x1E41)," "(256,0x1E41)," "(256,0x1E41)] * 25 + [(256,0x3042)", std::string(201, 'a')}),
    [](const auto& Info) { return std::string(Info.param.name); });

TEST_F(MacroFiles, RecordingWaitsForStartKeysAndLeavesOutTheStopKeys) {
    // Started on F5's release with Ctrl and Alt still held.
    held_ = {17, 18};
    StartMacroRecording("C:\\KORVO\\VLFMT5X.MCR", true, true);
    ASSERT_TRUE(MacroRecording);
    Key('A', true);  // before the start keys: dropped
    Key(18, false);  // the releases of Ctrl+Alt that started it
    Key(17, false);
    Key('B', true);
    Key('B', false);
    Key(0xA0, true);
    Key(17, true);   // the stop keys: Ctrl and Alt are kept, F5 is not
    Key(18, true);
    Key(0x74, true);
    EXPECT_TRUE(MacroRecording);
    Key(0x74, false);
    EXPECT_FALSE(MacroRecording);
    EXPECT_EQ(PythonReadMacro(Native("VLFMT5X.MCR")),
              "0 5\n100 3042 30 0\n101 3042 30 0\n100 2A10 2A 0\n100 1D11 1D 0\n100 3812 38 0\n");
}

// Quick hands let Ctrl and Alt go before F5, when starting and when
// stopping: nothing typed is lost, and the keys of the stop are left out
// from its F5 on.
TEST_F(MacroFiles, QuickCtrlAltF5StartsAndStopsWithTheTypedKeysKept) {
    StartMacroRecording("C:\\KORVO\\VLFMT5X.MCR", true, true);
    ASSERT_TRUE(MacroRecording);
    Key('B', true);
    Key('B', false);
    Key(17, true);
    Key(18, true);
    Key(0x74, true);
    Key(17, false);
    Key(18, false);
    EXPECT_TRUE(MacroRecording);
    Key(0x74, false);
    EXPECT_FALSE(MacroRecording);
    EXPECT_EQ(PythonReadMacro(Native("VLFMT5X.MCR")), "0 4\n100 3042 30 0\n101 3042 30 0\n100 1D11 1D 0\n100 3812 38 0\n");
}

TEST_F(MacroFiles, RecordingStopsAtFiftyThousandEventsAndSaysSo) {
    StartMacroRecording("C:\\KORVO\\VLMVLARGA.MCR", false, true);
    for (int i = 0; i < MacroEventLimit; ++i) Key('A', i % 2 == 0);
    EXPECT_TRUE(MacroRecording);
    EXPECT_TRUE(messages_.empty());
    Key('A', true);
    EXPECT_FALSE(MacroRecording);
    EXPECT_EQ(std::filesystem::file_size(Native("VLMVLARGA.MCR")), 20u * MacroEventLimit);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("50000"), std::string::npos);
}

TEST_F(MacroFiles, AMacroThatCannotBeWrittenIsSaid) {
    StartMacroRecording("C:\\KORVO\\NOEXISTE\\VLMVX.MCR", false, true);
    EXPECT_FALSE(MacroRecording);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("VLMVX.MCR"), std::string::npos);
    // A folder that disappears during the recording: the end says it too.
    ForceDirectories("C:\\KORVO\\SUB");
    StartMacroRecording("C:\\KORVO\\SUB\\VLMVX.MCR", false, true);
    ASSERT_TRUE(MacroRecording);
    Key('A', true);
    DeleteFile("C:\\KORVO\\SUB\\VLMVX.MCR");
    RemoveDir("C:\\KORVO\\SUB");
    StopMacro();
    ASSERT_EQ(messages_.size(), 2u);
    EXPECT_NE(messages_[1].find("No se ha podido grabar"), std::string::npos);
}

TEST_F(MacroFiles, PlaybackSendsTheFileBetweenTheClosingReleases) {
    // a down, a up, Shift down, b down: Shift released first, Ctrl and Alt last.
    WritePythonMacro(Native("VLFMT5X.MCR"), "(256,0x1E41),(257,0x1E41),(256,0x2A10),(256,0x3042)");
    PlayMacroFile("C:\\KORVO\\VLFMT5X.MCR", true);
    ASSERT_TRUE(MacroPlaying);
    EXPECT_TRUE(timer_);
    // A second play while one runs changes nothing.
    PlayMacroFile("C:\\KORVO\\VLFMT5X.MCR", true);
    for (int i = 0; i < 20 && MacroPlaying; ++i) MacroTimerTick();
    EXPECT_FALSE(MacroPlaying);
    EXPECT_FALSE(timer_);
    EXPECT_EQ(sent_, (std::vector<std::string>{"u16", "d65", "u65", "d16", "d66", "u17", "u18"}));
}

TEST_F(MacroFiles, PauseAndHoldKeepThePlaybackWaiting) {
    WritePythonMacro(Native("VLFMT6X.MCR"), "(256,0x1E41),(257,0x1E41)");
    PlayMacroFile("C:\\KORVO\\VLFMT6X.MCR", true);
    HoldMacroPlayback();
    PauseMacro();  // held: the pause does not apply
    MacroTimerTick();
    EXPECT_TRUE(sent_.empty());
    ReleaseMacroPlayback();
    PauseMacro();
    ResumeMacro();
    HoldMacroPlayback();
    ResumeMacro();
    MacroTimerTick();
    EXPECT_TRUE(sent_.empty());
    ReleaseMacroPlayback();
    for (int i = 0; i < 10 && MacroPlaying; ++i) MacroTimerTick();
    EXPECT_EQ(sent_.size(), 5u);
}

TEST_F(MacroFiles, TypedTextPlaysBeforeReturning) {
    TypeTextAndPlay("Ab");
    EXPECT_FALSE(MacroPlaying);
    EXPECT_EQ(sent_, (std::vector<std::string>{"d16", "d65", "u65", "u16", "d66", "u66"}));
}

// No macro the program writes passes four times the recording's limit: a
// longer file (here of zeros) is refused whole, never loaded into memory.
TEST_F(MacroFiles, AFileFarLongerThanAnyMacroIsRefused) {
    const size_t limit = static_cast<size_t>(MacroEventLimit) * 20 * 4;
    std::ofstream(Native("VLHUGE.MCR")).close();
    std::filesystem::resize_file(Native("VLHUGE.MCR"), limit + 20);
    PlayMacroFile("C:\\KORVO\\VLHUGE.MCR", true);
    EXPECT_FALSE(MacroPlaying);
    EXPECT_TRUE(MacroBuffer().empty());
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("VLHUGE.MCR"), std::string::npos);
    // at the limit it is a macro still
    std::filesystem::resize_file(Native("VLHUGE.MCR"), limit);
    EXPECT_EQ(MacroFileToText("C:\\KORVO\\VLHUGE.MCR", true), "");
    EXPECT_EQ(messages_.size(), 1u);
}

TEST_F(MacroFiles, AMissingMacroPlaysNothingSilently) {
    PlayMacroFile("C:\\KORVO\\VLFMT9X.MCR", true);
    EXPECT_FALSE(MacroPlaying);
    EXPECT_TRUE(messages_.empty());
}

}  // namespace
