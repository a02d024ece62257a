// CodeBase databases: the registry, connecting locally and to the data
// server, names that follow the component, settings kept by the engine.
#include <gtest/gtest.h>

#include <string>

#include "platform/rtl/Exceptions.h"
#include "xbase/CB4Tables.h"

namespace {

// Holds the arguments of the latest fake connection. The fields are std::string copies, so a test
// can read them after Open returns, and calls tells one connection from several or from none.
struct ConnectCall {
  std::string server, port, user, password, library;
  int calls = 0;
};
ConnectCall lastConnect;

// Takes the place of the engine's code4connect entry. The old count is read before the assignment
// replaces the whole record, so calls goes 0, 1, 2. With the returned 150 the database counts as
// connected.
int FakeConnect(CbContext*, const char* server, const char* port, const char* user, const char* password,
                const char* library) {
  lastConnect = ConnectCall{server, port, user, password, library, lastConnect.calls + 1};
  return 150;
}

class CB4DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The throwing handler is in force just while the binding is built, so an engine that cannot
    // be loaded fails the test here and not later on a missing entry.
    SetEngineLoadFailure([](const std::string& m) { throw std::runtime_error(m); });
    binding = std::make_unique<TZQ1PtrCBDLL>(false);
    SetEngineLoadFailure(nullptr);
    // The record is global and would otherwise carry its count and arguments into the next test.
    lastConnect = ConnectCall{};
  }
  // The databases receive this as a raw pointer. They are locals of the test bodies and so are
  // destroyed before the fixture's binding.
  std::unique_ptr<TZQ1PtrCBDLL> binding;
};

TEST_F(CB4DatabaseTest, NamesDifferingOnlyInCaseAreDuplicates) {
  TCB4Database a(nullptr), b(nullptr);
  a.SetDatabaseName("KvDBCS1");
  try {
    // The blanks are trimmed before the comparison and the error quotes the trimmed name, yet in
    // the case the caller typed.
    b.SetDatabaseName(" kvdbcs1 ");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message, "Duplicate database name 'kvdbcs1'");
  }
  TCB4Table ds(nullptr);
  ds.SetDatabaseName("KVDBCS1");
  EXPECT_EQ(FindCB4Database(&ds), &a);
}

TEST_F(CB4DatabaseTest, EmptyNameIsInvalidAndUnknownNameIsReported) {
  TCB4Database a(nullptr);
  // A name of three blanks trims to nothing, so it is refused like an empty one.
  EXPECT_THROW(a.SetDatabaseName("   "), EDatabaseError);
  TCB4Table ds(nullptr);
  ds.SetDatabaseName("NoSuchDb");
  try {
    FindCB4Database(&ds);
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message, "Unknown database name NoSuchDb");
  }
}

TEST_F(CB4DatabaseTest, ForcedClientServerConnectsToTheDefaultServerAndPort) {
  TCB4Database db(nullptr);
  db.InitEngine(binding.get());
  // The entry must be replaced before Open, because that is where the connection is made.
  binding->code4connect = &FakeConnect;
  db.ClientServer = true;
  // With the prompt off, Open needs no OnLogin handler and takes the user straight from Params.
  db.LoginPrompt = false;
  db.Params().SetValue("USER NAME", "ana");
  db.Open();
  EXPECT_TRUE(db.Connected());
  ASSERT_EQ(lastConnect.calls, 1);
  EXPECT_EQ(lastConnect.server, "localhost");
  EXPECT_EQ(lastConnect.port, "23165");
  EXPECT_EQ(lastConnect.user, "ana");
  EXPECT_EQ(lastConnect.library, "ZQ7CB05.DLL");
}

TEST_F(CB4DatabaseTest, LoginEventSuppliesUserAndPasswordToTheServer) {
  TCB4Database db(nullptr);
  db.InitEngine(binding.get());
  binding->code4connect = &FakeConnect;
  db.ClientServer = true;
  db.Params().SetValue("SERVER NAME", "dataserver");
  db.Params().SetValue("PROCESS ID", "24000");
  db.OnLogin = [](TCB4Database*, TStrings& p) {
    // The handler gets the list before anyone has filled in a user; what it writes there is passed
    // on to the connect call.
    EXPECT_EQ(p.Values("USER NAME"), "");
    p.SetValue("USER NAME", "joan");
    p.SetValue("PASSWORD", "s3cret");
  };
  db.Open();
  EXPECT_TRUE(db.Connected());
  EXPECT_EQ(lastConnect.server, "dataserver");
  EXPECT_EQ(lastConnect.port, "24000");
  EXPECT_EQ(lastConnect.user, "joan");
  EXPECT_EQ(lastConnect.password, "s3cret");
  EXPECT_EQ(db.Params().Values("USER NAME"), "joan");
  EXPECT_EQ(db.Params().Values("PASSWORD"), "");  // the password is not kept
  // Parameters change only while the database is closed.
  EXPECT_THROW(db.Params().SetValue("SERVER NAME", "other"), EDatabaseError);
}

TEST_F(CB4DatabaseTest, LoginWithoutEventCannotConnect) {
  TCB4Database db(nullptr);
  db.InitEngine(binding.get());
  db.SetDatabaseName("NoLogin");
  db.ClientServer = true;
  // LoginPrompt keeps its initial value here, so Open wants a login and raises when no OnLogin
  // handler can supply it.
  try {
    db.Open();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message, "Cannot connect to database 'NoLogin'");
  }
}

TEST_F(CB4DatabaseTest, RefusedServerConnectionLeavesItUnconnectedWithoutError) {
  TCB4Database db(nullptr);
  db.InitEngine(binding.get());
  db.ClientServer = true;
  db.LoginPrompt = false;
  // A refusal raises nothing, so callers have to test Connected() after Open.
  EXPECT_NO_THROW(db.Open());  // the local engine reaches no server
  EXPECT_FALSE(db.Connected());
}

TEST_F(CB4DatabaseTest, LocalDatabaseChecksItsFolders) {
  TCB4Database db(nullptr);
  db.InitEngine(binding.get());
  db.Open();
  EXPECT_TRUE(db.Connected());
  EXPECT_THROW(db.SetTablePath("/tmp"), EDatabaseError);  // open database
  db.Close();
  // Setting a path does not check that the folder exists; the error comes from the next Open,
  // which leaves the database closed.
  db.SetTablePath("/no/such/folder/zq");
  try {
    db.Open();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message, "Invalid database path /no/such/folder/zq");
  }
  EXPECT_FALSE(db.Connected());
}

TEST_F(CB4DatabaseTest, RenamedComponentTakesANumberedFreeName) {
  TCB4Database other(nullptr), db(nullptr);
  other.SetDatabaseName("Taken");
  db.SetName("First");
  db.SetDatabaseName("First");
  // Name and database name are both "First", so the rename carries over to the database name.
  // "Taken" belongs to the other database, hence the appended 1.
  db.SetName("Taken");
  EXPECT_EQ(db.DatabaseName(), "Taken1");
}

TEST_F(CB4DatabaseTest, LockSettingsLiveInTheEngine) {
  TCB4Database db(nullptr);
  db.InitEngine(binding.get());
  db.SetLockAttempts(5);
  db.SetLockDelay(40);
  EXPECT_EQ(db.LockAttempts(), 5);
  EXPECT_EQ(db.LockDelay(), 40);
  EXPECT_EQ(db.IndexFormat(), 1);
  EXPECT_FALSE(db.TransactionActive());
}

TEST_F(CB4DatabaseTest, ClosingDetachesEveryDataSet) {
  TCB4Database db(nullptr);
  db.InitEngine(binding.get());
  db.SetDatabaseName("WithSets");
  TCB4Table a(nullptr), b(nullptr);
  a.SetDatabase(&db);
  b.SetDatabase(&db);
  db.Open();
  EXPECT_EQ(db.DataSetCount(), 2);
  db.Close();
  EXPECT_EQ(db.DataSetCount(), 0);
  EXPECT_EQ(a.Database(), nullptr);
  // The table loses its pointer but keeps the name, by which the database can be looked up again.
  EXPECT_EQ(a.DatabaseName(), "WithSets");
}

TEST_F(CB4DatabaseTest, EngineWithoutContextRaises) {
  TCB4Database db(nullptr);
  // The entry is replaced before InitEngine, which asks for the context and raises at once when it
  // gets null.
  binding->code4initP = []() -> CbContext* { return nullptr; };
  try {
    db.InitEngine(binding.get());
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message, "An error occurred while attempting to initialize CodeBase");
  }
}

}  // namespace
