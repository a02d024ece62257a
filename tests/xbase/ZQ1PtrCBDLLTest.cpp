// The engine binding: loading by name, every entry resolved, the fatal
// messages when a library or an entry is missing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "platform/cb/CbCodes.h"
#include "xbase/ZQ1PtrCBDLL.h"

namespace {

// Loads the engine library through the binding and calls its entries directly, comparing record
// counts, positions, dates and error texts with known values. A failed load is made to throw
// Caught while a ThrowingFailure is in scope, so a test can read the message and go on. The death
// test leaves that guard out on purpose, because it checks the default ending of the process.
struct Caught : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class ThrowingFailure {
 public:
  ThrowingFailure() {
    SetEngineLoadFailure([](const std::string& m) { throw Caught(m); });
  }
  // Null puts the default failure handling back, which the death test below depends on.
  ~ThrowingFailure() { SetEngineLoadFailure(nullptr); }
};

std::string DataDir() {
  const char* d = std::getenv("ZQ_TEST_DATA");
  return d ? d : "tests/data";
}

TEST(EngineBinding, LocalEngineResolvesEveryEntryAndReadsATable) {
  ThrowingFailure guard;
  TZQ1PtrCBDLL b(false);
  ASSERT_NE(b.Module, nullptr);
  EXPECT_NE(b.d4open, nullptr);
  EXPECT_NE(b.f4memoAssignN, nullptr);
  EXPECT_EQ(b.code4Kvfileexists, nullptr);  // client/server slots stay empty
  CbContext* c = b.code4initP();
  ASSERT_NE(c, nullptr);
  b.code4readOnly(c, 1);
  b.code4autoOpen(c, 0);
  CbTable* d = b.d4open(c, (DataDir() + "/codebase-written/CB_SMALL.DBF").c_str());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(b.d4recCountDo(d), 50);
  EXPECT_EQ(CbD4Go(&b, d, 2), 0);
  EXPECT_EQ(b.f4memoLen(b.d4field(d, "NOTES")), 11274);
  EXPECT_STREQ(b.code4indexExtension(c), "cdx");
  b.code4initUndo(c);
}

TEST(EngineBinding, PositionOfAnEmptyTableIsTheEnd) {
  ThrowingFailure guard;
  TZQ1PtrCBDLL b(false);
  CbContext* c = b.code4initP();
  std::string path = ::testing::TempDir() + "zq_empty_pos.DBF";
  char name[] = "A";
  // The empty second entry ends the field list, so the table has the single field A, five
  // characters wide.
  CbFieldInfo fields[] = {{name, 'C', 5, 0, 0}, {}};
  b.code4safety(c, 0);
  CbTable* d = b.d4create(c, path.c_str(), fields, nullptr);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(b.d4top(d), cbR4Eof);
  EXPECT_DOUBLE_EQ(CbD4Position(&b, d), 1.0);
  b.d4remove(d);
  b.code4initUndo(c);
}

TEST(EngineBinding, DateWrapperWritesTheEightDigitText) {
  ThrowingFailure guard;
  TZQ1PtrCBDLL b(false);
  // Nine zeroed bytes hold eight digits and the closing null.
  char text[9] = {};
  // Day number 2451545 is 1 January 2000; the next check converts it back.
  CbDate4Assign(&b, text, 2451545);
  EXPECT_STREQ(text, "20000101");
  EXPECT_EQ(b.date4long("20000101"), 2451545);
}

TEST(EngineBinding, MissingClientServerLibraryGivesItsMessage) {
  ThrowingFailure guard;
  try {
    TZQ1PtrCBDLL b(true);
    FAIL() << "loaded";
  } catch (const Caught& e) {
    EXPECT_EQ(std::string(e.what()), "CB : Error inicializando libreria : ZQ7CB05.DLL");
  }
}

TEST(EngineBinding, MissingEntryGivesItsMessage) {
  ThrowingFailure guard;
  TZQ1PtrCBDLL b(false);
  try {
    LoadEngineEntry(b.Module, "code4KvGVI");
    FAIL() << "resolved";
  } catch (const Caught& e) {
    // The byte F3 is the accented o in the Windows code page, not UTF-8.
    EXPECT_EQ(std::string(e.what()), "CB : Error al inicializar CB en funci\xF3n : code4KvGVI");
  }
}

TEST(EngineBindingDeathTest, MissingLibraryEndsTheProgramWithExitCode1) {
  // The threadsafe style runs the test binary again for the child process instead of going on from
  // a plain fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT({ TZQ1PtrCBDLL b(true); }, ::testing::ExitedWithCode(1),
              "CB : Error inicializando libreria : ZQ7CB05.DLL");
}

}  // namespace
