/*
 * Checks how the program decides between local data and a data server, and what it then opens,
 * copies and reports. The address comes from the text of CLISER.DAT or from a command-line switch;
 * detection stores the result in global variables, opens the databases and asks whether to retry
 * when the server does not answer. The fixture replaces message boxes, the progress window and
 * program exit with recorders, so a test writes files, sets arguments, calls one function and
 * reads the traces. As the globals are shared by the tests, TearDown has to reset them. The last
 * test lays out the real connection window.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <QWidget>

#include <thread>
#include <vector>

#include "controls/windows/ZQ7Edit.h"
#include "core/ZQ7VGLOB.h"
#include "platform/ui/windows/Forms.h"
#include "platform/win/WinProcess.h"
#include "tests/xbase/XbaseToolsFixture.h"
#include "xbase/windows/ZQ7CSAC0.h"

namespace {

// ---- the settings file and the switches -----------------------------------

struct AddressCase { const char* text; const char* expected; };
class DataServerAddressTest : public ::testing::TestWithParam<AddressCase> {};

// Lines end at a carriage return, and blanks and control characters are dropped before the match.
// The line must then begin with SERVIDOR in any case; one following ":" or "=" is removed and the
// rest is the address. If nothing is left, the search goes on with the next line.
TEST_P(DataServerAddressTest, ReadsTheFirstServidorLineWithAnAddress) {
  EXPECT_EQ(ReadDataServerAddress(GetParam().text), GetParam().expected) << GetParam().text;
}

// In "SERVIDOR=\r\nSERVIDOR=SRV1" the first line has no address and the line feed before the
// second is dropped, which gives SRV1. In "SERVIDORES=X" the character after the word is E, so no
// separator is removed and "ES=X" remains.
INSTANTIATE_TEST_SUITE_P(CliSer, DataServerAddressTest, ::testing::Values(
    AddressCase{"  servidor : 192.168.1.10 ", "192.168.1.10"},
    AddressCase{"SERVIDOR=\rSERVIDOR=SRV1", "SRV1"},
    AddressCase{"SERVIDOR=\r\nSERVIDOR=SRV1\r\nSERVIDOR=SRV2\r\n", "SRV1"},
    AddressCase{"SERVIDOR SRV3", "SRV3"},
    AddressCase{"S E R V I D O R = srv.local", "srv.local"},
    AddressCase{"\tSERVIDOR=\tSRV4\x01", "SRV4"},
    AddressCase{"OTRO=1\rSERVIDORES=X\r", "ES=X"},
    AddressCase{"SERVIDOR==SRV5", "=SRV5"},
    AddressCase{"NOMBRE\nSERVIDOR=SRV6", ""},  // a line feed alone ends no line
    AddressCase{"SERVIDOR=SRV6\nX", "SRV6X"},
    AddressCase{"SERVIDOR:", ""},
    AddressCase{"", ""}, AddressCase{"PUERTO=23165\r", ""}));

TEST(DataServerAddress, OnlyTheFirst8191BytesCount) {
  // 8180 blanks, a carriage return and "SERVIDOR=" leave room for one byte.
  std::string pad(8180, ' ');
  EXPECT_EQ(ReadDataServerAddress(pad + "\rSERVIDOR=ABCDEFGHIJ"), "A");
  // The blanks alone use up all 8191 bytes, so the server line is never seen.
  EXPECT_EQ(ReadDataServerAddress(std::string(8191, ' ') + "\rSERVIDOR=X"), "");
}

struct SwitchCase { std::vector<std::string> params; const char* forced; bool ignoreFile; };
class DataServerSwitchTest : public ::testing::TestWithParam<SwitchCase> {};

// The two functions read the same list independently. The last /SICS: wins even when its value is
// empty, which cancels an earlier one, and the value keeps its case and blanks.
TEST_P(DataServerSwitchTest, ReadsNocsAndTheLastSics) {
  EXPECT_EQ(ForcedDataServer(GetParam().params), GetParam().forced);
  EXPECT_EQ(IgnoreDataServerFile(GetParam().params), GetParam().ignoreFile);
}

// /NOCS must be the whole parameter in any case; a longer word or a leading hyphen does not count.
INSTANTIATE_TEST_SUITE_P(Switches, DataServerSwitchTest, ::testing::Values(
    SwitchCase{{}, "", false},
    SwitchCase{{"/NOCS", "/SICS:SRV2"}, "SRV2", true},
    SwitchCase{{"/nocs"}, "", true},
    SwitchCase{{"/NOCSX", "-NOCS"}, "", false},
    SwitchCase{{"/sics:srv1", "/SICS:srv2"}, "srv2", false},
    SwitchCase{{"/SICS:SRV1", "/SICS:"}, "", false},
    SwitchCase{{"/SICS: 10.0.0.1 "}, " 10.0.0.1 ", false}));

TEST(DataServerSwitch, AddressIsCutAt200Characters) {
  std::string a(210, 'a');
  EXPECT_EQ(ForcedDataServer({"/SICS:" + a}), std::string(200, 'a'));
}

struct ReplaceCase { const char* s; const char* from; const char* to; const char* expected; };
class StringReplaceAllTest : public ::testing::TestWithParam<ReplaceCase> {};

// The search goes on behind the inserted text, so "aaa" with "a" to "aa" ends at six letters and
// does not match its own output. An empty search text changes nothing, and case matters.
TEST_P(StringReplaceAllTest, ResumesAfterEachReplacement) {
  EXPECT_EQ(StringReplaceAll(GetParam().s, GetParam().from, GetParam().to), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Replace, StringReplaceAllTest, ::testing::Values(
    ReplaceCase{"aaa", "a", "aa", "aaaaaa"}, ReplaceCase{"a.b.c", ".", "", "abc"},
    ReplaceCase{"abcabc", "bc", "X", "aXaX"}, ReplaceCase{"", "a", "b", ""},
    ReplaceCase{"abc", "b", "b", "abc"}, ReplaceCase{"abc", "", "x", "abc"},
    ReplaceCase{"AbA", "a", "x", "AbA"}));

// ---- detection, connections and the retry question ------------------------

struct Stop {};

// Runs the connection code against mapped drives, with its windows and its exit replaced by
// recorders.
class DataConnectionsTest : public XbaseToolsFixture {
protected:
  void SetUp() override {
    XbaseToolsFixture::SetUp();
    // Connecting sets the global short date format, so the old one is kept for TearDown.
    oldFormat_ = FormatSettings.ShortDateFormat;
    SetEngineLoadFailure([this](const std::string& m) { loadFailures_.push_back(m); });
    DataConnectionHooks.MessageBox = [this](const std::string& text, int kind, int buttons,
                                            const std::string& caption) {
      messages_.push_back(text);
      kinds_.push_back(kind);
      buttons_.push_back(buttons);
      captions_.push_back(caption);
      // Scripted answers are used up from the front. Once they run out the answer is Cancel, so an
      // unexpected retry question ends the program instead of looping.
      int answer = answers_.empty() ? mrCancel : answers_.front();
      if (!answers_.empty()) answers_.erase(answers_.begin());
      return answer;
    };
    DataConnectionHooks.HideProgressWindow = [this] { events_ += "H"; };
    DataConnectionHooks.ShowProgressWindow = [this] { events_ += "S"; };
    DataConnectionHooks.ProcessMessages = [this] { events_ += "P"; };
    DataConnectionHooks.Terminate = [this](int code) {
      exitCode_ = code;
      // Throwing keeps the code after the exit call from running and brings control back to the
      // test, which expects Stop.
      throw Stop();
    };
  }
  void TearDown() override {
    // Also runs after tests that opened nothing, so it has to accept null connections.
    FreeDataConnections();
    ClientServerMode = false;
    CB4ClientServerMode = false;
    CB4ClientServerBinding = nullptr;
    DataServerName.clear();
    ConnectionMode = 0;
    ProgramTerminating = false;
    // The hooks capture this fixture and must not outlive it.
    DataConnectionHooks = TDataConnectionHooks();
    SetEngineLoadFailure(nullptr);
    SetProgramArguments(0, nullptr);
    FormatSettings.ShortDateFormat = oldFormat_;
    // Empty unless UnreachableServerEngine changed the current folder.
    if (!oldDir_.empty()) SetCurrentDir(oldDir_);
    XbaseToolsFixture::TearDown();
  }
  void Args(std::vector<std::string> a) {
    // Argument zero is the program name, so the switches start at one.
    a.insert(a.begin(), "TRANSVL");
    std::vector<char*> argv;
    for (auto& s : a) argv.push_back(s.data());
    SetProgramArguments(static_cast<int>(argv.size()), argv.data());
  }
  // The client/server engine that reaches no server: the local engine under
  // the other name, found in the current folder, its file services missing.
  void UnreachableServerEngine() {
    std::string engine = std::string(std::getenv("ZQ_BIN_DIR")) + "/ZQ7CB04.DLL";
    ASSERT_EQ(symlink(engine.c_str(), (root_ + "/ZQ7CB05.DLL").c_str()), 0);
    // Saved before the change; TearDown uses it to go back.
    oldDir_ = GetCurrentDir();
    SetCurrentDir(root_);
  }
  // Builds the text that the retry question and the plain error have in common; the retry question
  // adds a sentence to it. The accented letter is a single byte.
  static std::string NoConnection(const std::string& server) {
    return "No se ha podido conectar con el {b}Servidor de Datos{n} ubicado en la direcci\xF3n : \"" + server + "\"";
  }

  // The entries at one index of messages_, captions_, kinds_ and buttons_ describe the same
  // message box.
  std::vector<std::string> loadFailures_, messages_, captions_;
  std::vector<int> kinds_, buttons_, answers_;
  // In events_, H, S and P mark hiding the progress window, showing it and processing messages, in
  // the order they happen.
  std::string events_, oldFormat_, oldDir_;
  // Stays -1 as long as no exit was requested.
  int exitCode_ = -1;
};

TEST_F(DataConnectionsTest, WithoutSettingsFileTheProgramStaysLocal) {
  Args({});
  bool cs = false;
  DetectClientServerMode(cs);
  EXPECT_FALSE(cs);
  EXPECT_FALSE(ClientServerMode);
  EXPECT_EQ(DataServerName, "");
  EXPECT_EQ(KvDBCS1, nullptr);  // the main block opens the local connections itself
}

// The switch stops the address from being used but not the copy from G to C.
TEST_F(DataConnectionsTest, NocsIgnoresTheSettingsFileButTheGCopyIsMade) {
  WriteFile("G:\\KORVO\\CLISER.DAT", "SERVIDOR=SRV1");
  Args({"/NOCS"});
  bool cs = false;
  DetectClientServerMode(cs);
  EXPECT_FALSE(cs);
  EXPECT_FALSE(ClientServerMode);
  EXPECT_EQ(ReadFile("C:\\KORVO\\CLISER.DAT"), "SERVIDOR=SRV1");
}

TEST_F(DataConnectionsTest, ALocalSettingsFileIsNotReplacedFromG) {
  // This file names no server, yet its mere presence on C is enough to keep the one on G from
  // being copied. With no address the program stays local.
  WriteFile("C:\\KORVO\\CLISER.DAT", "SERVIDOR=\r");
  WriteFile("G:\\KORVO\\CLISER.DAT", "SERVIDOR=SRV1");
  Args({});
  bool cs = false;
  DetectClientServerMode(cs);
  EXPECT_FALSE(cs);
  EXPECT_EQ(ReadFile("C:\\KORVO\\CLISER.DAT"), "SERVIDOR=\r");
}

TEST_F(DataConnectionsTest, AlreadyClientServerChangesNothing) {
  WriteFile("C:\\KORVO\\CLISER.DAT", "SERVIDOR=SRV1");
  Args({});
  // The flag goes in already true, so detection leaves the globals alone although the file names
  // SRV1.
  bool cs = true;
  DetectClientServerMode(cs);
  EXPECT_TRUE(cs);
  EXPECT_FALSE(ClientServerMode);
  EXPECT_EQ(DataServerName, "");
}

TEST_F(DataConnectionsTest, AnUnreachableServerFromGAsksAndCancelEndsTheProgram) {
  UnreachableServerEngine();
  WriteFile("G:\\KORVO\\CLISER.DAT", "Servidor : srv1\r\n");
  Args({});
  // Two failed attempts: the first question is answered with Retry, the second with Cancel.
  answers_ = {mrRetry, mrCancel};
  bool cs = false;
  EXPECT_THROW(DetectClientServerMode(cs), Stop);
  EXPECT_EQ(ReadFile("C:\\KORVO\\CLISER.DAT"), "Servidor : srv1\r\n");
  // The mode, the server name and the database parameters are set before the attempt and stay set
  // after it fails.
  EXPECT_TRUE(ClientServerMode);
  EXPECT_TRUE(CB4ClientServerMode);
  EXPECT_EQ(DataServerName, "srv1");
  ASSERT_NE(KvDBCS1, nullptr);
  EXPECT_EQ(KvDBCS1->Params().Values("SERVER NAME"), "srv1");
  EXPECT_EQ(KvDBCS1->Params().Values("PROCESS ID"), "23165");
  // With a server the two are separate databases, and KvDBSA1 carries no server parameters. In
  // local mode both pointers name one object.
  EXPECT_NE(KvDBSA1, KvDBCS1);
  EXPECT_EQ(KvDBSA1->Params().Count(), 0);
  EXPECT_EQ(FormatSettings.ShortDateFormat, "dd/MM/yy");
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(messages_[0], NoConnection("srv1") + ".\r\nAseg\xFArese de que est\xE9 en marcha y reintente la conexi\xF3n.");
  EXPECT_EQ(captions_[0], "Conexi\xF3n Servidor de Datos");
  EXPECT_EQ(kinds_[0], mbKindInformation);
  EXPECT_EQ(buttons_[0], mbRetry | mbCancel);
  // The window is hidden for the first question, shown again with messages processed after Retry,
  // and hidden for the second. Cancel does not bring it back.
  EXPECT_EQ(events_, "HSPH");
  EXPECT_TRUE(ProgramTerminating);
  EXPECT_EQ(exitCode_, 1);
}

TEST_F(DataConnectionsTest, SicsWinsOverNocsAndTheSettingsFile) {
  UnreachableServerEngine();
  WriteFile("C:\\KORVO\\CLISER.DAT", "SERVIDOR=SRV1");
  Args({"/NOCS", "/sics:SRV2"});
  bool cs = false;
  // No answers are queued, so the first question gets Cancel and one message is recorded.
  EXPECT_THROW(DetectClientServerMode(cs), Stop);
  EXPECT_EQ(DataServerName, "SRV2");
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("\"SRV2\""), std::string::npos);
}

TEST_F(DataConnectionsTest, LocalModeSharesTheDatabasesAndFreesThemOnce) {
  OpenDataConnections();
  EXPECT_EQ(ConnectionMode, 1);
  ASSERT_NE(KvDBCS1, nullptr);
  ASSERT_NE(KvDBCS2, nullptr);
  // Two pointers share one object, so freeing has to delete it once and clear both.
  EXPECT_EQ(KvDBSA1, KvDBCS1);
  EXPECT_EQ(KvDBSA2, KvDBCS2);
  EXPECT_EQ(ActiveBinding, LocalBinding);
  EXPECT_EQ(KvDBCS1->DatabaseName(), "KvDBCS1");
  EXPECT_EQ(KvDBCS2->DatabaseName(), "KvDBCS2");
  EXPECT_EQ(KvDBCS1->LockAttempts(), 5);
  EXPECT_EQ(KvDBCS1->Params().Count(), 0);
  SetShortDateAndConnect();
  EXPECT_FALSE(KvDBCS1->Connected());  // local databases open on first use
  EXPECT_TRUE(messages_.empty());
  // A database left registered would make the second OpenDataConnections fail on a duplicate name.
  FreeDataConnections();
  EXPECT_EQ(KvDBCS1, nullptr);
  EXPECT_EQ(KvDBSA1, nullptr);
  EXPECT_EQ(LocalBinding, nullptr);
  OpenDataConnections();  // the names are free again
  EXPECT_EQ(KvDBCS1->DatabaseName(), "KvDBCS1");
}

TEST_F(DataConnectionsTest, FileServicesTakeTheContextOfTheCallingThread) {
  OpenDataConnections();
  EXPECT_EQ(ZQ1ServerCode4(), KvDBCS1->Engine());
  CbContext* other = nullptr;
  // The join comes before the read, so the other thread has finished writing the pointer.
  std::thread([&] { other = ZQ1ServerCode4(); }).join();
  EXPECT_EQ(other, KvDBCS2->Engine());
  // The mode overrides the choice by thread: the same thread that got the first database's context
  // now gets the second's.
  ConnectionMode = 2;
  EXPECT_EQ(ZQ1ServerCode4(), KvDBCS2->Engine());
}

TEST_F(DataConnectionsTest, ARefusedAddressIsReportedUnlessOnlyTested) {
  UnreachableServerEngine();
  // The first call stays silent, while the second shows an error box with just an OK button. The
  // blanks around the address are kept in the message, and a refusal neither writes the settings
  // file nor changes the mode.
  EXPECT_FALSE(SetUpDataServer(" SRV9 ", true, false));
  EXPECT_TRUE(messages_.empty());
  EXPECT_FALSE(SetUpDataServer(" SRV9 ", false, true));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], NoConnection(" SRV9 "));
  EXPECT_EQ(kinds_[0], mbKindError);
  EXPECT_EQ(buttons_[0], mbOK);
  EXPECT_EQ(captions_[0], "Conexi\xF3n Servidor de Datos");
  EXPECT_FALSE(FileExists("C:\\KORVO\\CLISER.DAT"));
  EXPECT_FALSE(ClientServerMode);
}

TEST_F(DataConnectionsTest, MissingSharedFilesAreCopiedExistingOnesKept) {
  UseFakeServer();
  WriteFile("G:\\KORVO\\VLLRD.DBF", "nueva");
  WriteFile("G:\\KORVO\\VLLRD.CDX", "indice");
  WriteFile("G:\\KORVO\\VLLRU.DBF", "local");
  WriteFile("S:\\KORVO\\VLLRU.DBF", "servidor");
  WriteFile("G:\\KORVO\\TECLAS.MCR", "m");
  WriteFile("C:\\KORVO\\OTRA.MCR", "c");
  // A folder whose name fits the third mask, to show that folders are passed over.
  ForceDirectories(MapPath("G:\\KORVO\\XXLFD.DIR"));
  CopyMissingFilesToServer({"??LRD.*", "??LRU.*", "??LFD.*"});
  CopyMissingFilesToServer({"*.MCR"});
  EXPECT_EQ(ReadFile("S:\\KORVO\\VLLRD.DBF"), "nueva");
  EXPECT_EQ(ReadFile("S:\\KORVO\\VLLRD.CDX"), "indice");
  // The server already had this file, so its content wins over the one on G.
  EXPECT_EQ(ReadFile("S:\\KORVO\\VLLRU.DBF"), "servidor");
  EXPECT_EQ(ReadFile("S:\\KORVO\\TECLAS.MCR"), "m");
  EXPECT_FALSE(FileExists("S:\\KORVO\\OTRA.MCR"));  // the data root is on G
  EXPECT_FALSE(DirectoryExists("S:\\KORVO\\XXLFD.DIR"));
}

TEST_F(DataConnectionsTest, WithoutDriveGTheDataRootIsOnC) {
  EXPECT_EQ(LocalDataRootDrive(), 'G');
  // Points G at a folder that the test does not create, which makes the drive unreadable and moves
  // the data root to C.
  SetDriveFolder('G', root_ + "/sin-unidad");
  EXPECT_EQ(LocalDataRootDrive(), 'C');
  UseFakeServer();
  WriteFile("C:\\KORVO\\OTRA.MCR", "c");
  // The same C file that was left behind while G was the root is now copied.
  CopyMissingFilesToServer({"*.MCR"});
  EXPECT_EQ(ReadFile("S:\\KORVO\\OTRA.MCR"), "c");
}

TEST_F(DataConnectionsTest, AnUnreadableDriveGIsNotUsedForTheSettingsFile) {
  SetDriveFolder('G', root_ + "/sin-unidad");
  Args({});
  bool cs = false;
  DetectClientServerMode(cs);
  EXPECT_FALSE(cs);
  // With G unreadable there is nothing to copy, and no empty settings file is left on C.
  EXPECT_FALSE(FileExists("C:\\KORVO\\CLISER.DAT"));
}

// ---- the connection window ---------------------------------------------------

// The server's name field, sixty characters long, lies inside its panel and
// the panel inside the window.
TEST(DataServerConnectionWindow, TheNameFieldStaysInsideTheWindow) {
  // The zero keeps a platform already chosen in the environment. Qt reads the variable when the
  // application starts, so it must be set before Initialize.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  InitZQ7GLOB();
  Application->Initialize();
  TZQ7CSACT0F w(nullptr);
  w.Show();
  // Gives pending layout work a chance to run before the positions are read.
  Application->ProcessMessages();
  const QWidget* window = w.Handle();
  // Climbs from the field to the window and checks each widget against its parent. Both rectangles
  // are in the parent's coordinates, so they compare directly.
  for (const QWidget* c = w.NombreServidor->Handle(); c != window; c = c->parentWidget()) {
    // Stops the climb if the field does not belong to this window, before the null parent is used.
    ASSERT_NE(c->parentWidget(), nullptr);
    const QRect room = c->parentWidget()->contentsRect();
    EXPECT_TRUE(room.contains(c->geometry())) << c->metaObject()->className() << " at " << c->x() << "," << c->y()
                                              << " " << c->width() << "x" << c->height() << " in " << room.width()
                                              << "x" << room.height();
  }
  w.Close();
}

}  // namespace
