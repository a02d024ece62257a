#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "tests/xbase/XbaseToolsFixture.h"

namespace {

class FileServicesTest : public XbaseToolsFixture {};

TEST_F(FileServicesTest, LocalCopyOverwritesAndLeavesOnlyTheArchiveAttribute) {
  WriteFile("C:\\KORVO\\A.DBF", "nuevo");
  // The old target is longer than the source (15 bytes against 5), so a copy that did not truncate
  // would leave a tail and fail the comparison.
  WriteFile("G:\\KORVO\\A.DBF", "viejo contenido");
  // Set only after the source is written; the copy must carry the bytes across but not this
  // attribute.
  FileSetAttr("C:\\KORVO\\A.DBF", faReadOnly);
  ASSERT_TRUE(ZQ1CopyFile("C:\\KORVO\\A.DBF", false, "G:\\KORVO\\A.DBF", false));
  EXPECT_EQ(ReadFile("G:\\KORVO\\A.DBF"), "nuevo");
  EXPECT_EQ(FileGetAttr("G:\\KORVO\\A.DBF") & faReadOnly, 0);
  // A missing source gives false and must not leave an empty target behind.
  EXPECT_FALSE(ZQ1CopyFile("C:\\KORVO\\FALTA.DBF", false, "G:\\KORVO\\B.DBF", false));
  EXPECT_FALSE(FileExists("G:\\KORVO\\B.DBF"));
}

// Both flags ask for the server, but the mode is not switched on here, so the copy has to be done
// locally.
TEST_F(FileServicesTest, ServerFlagsOutsideClientServerModeCopyLocally) {
  bool serverCalled = false;
  // The lambda returns the value of its assignment, so it also reports success; only the flag and
  // the target's content tell the two routes apart.
  ZQ1ServerFileServices.CopySS = [&](const std::string&, const std::string&) { return serverCalled = true; };
  WriteFile("C:\\KORVO\\X.TXT", "x");
  EXPECT_TRUE(ZQ1CopyFile("C:\\KORVO\\X.TXT", true, "G:\\KORVO\\X.TXT", true));
  EXPECT_EQ(ReadFile("G:\\KORVO\\X.TXT"), "x");
  EXPECT_FALSE(serverCalled);
}

// Expected holds the letters of the callback that must run, or "" when the copy is local and no
// callback may run.
struct CopyRouteCase { bool sourceOnServer, targetOnServer; const char* expected; };
class FileServicesCopyRouteTest : public FileServicesTest,
                                  public ::testing::WithParamInterface<CopyRouteCase> {};

TEST_P(FileServicesCopyRouteTest, ServerCopiesGoThroughTheServerFunctionForTheirDirection) {
  ClientServerMode = true;
  std::string called;
  auto& s = ZQ1ServerFileServices;
  s.CopySS = [&](const std::string&, const std::string&) { called = "SS"; return true; };
  s.CopyCS = [&](const std::string&, const std::string&) { called = "CS"; return true; };
  // The one callback that answers false, so the test can tell a passed-on result from a constant
  // true.
  s.CopySC = [&](const std::string&, const std::string&) { called = "SC"; return false; };
  WriteFile("C:\\KORVO\\X.TXT", "x");
  // The source really exists because the case with both flags false copies it locally: called
  // stays "", and ok must then be true.
  bool ok = ZQ1CopyFile("C:\\KORVO\\X.TXT", GetParam().sourceOnServer, "C:\\KORVO\\Y.TXT", GetParam().targetOnServer);
  EXPECT_EQ(called, GetParam().expected);
  EXPECT_EQ(ok, called != "SC");  // the server's answer is the result
}

// The first letter is the source's side and the second the target's, S for server and C for
// client: false, true means local to server, "CS".
INSTANTIATE_TEST_SUITE_P(Routes, FileServicesCopyRouteTest, ::testing::Values(
    CopyRouteCase{true, true, "SS"}, CopyRouteCase{false, true, "CS"},
    CopyRouteCase{true, false, "SC"}, CopyRouteCase{false, false, ""}));

TEST_F(FileServicesTest, ForceDirectoriesCreatesEveryMissingLevel) {
  EXPECT_TRUE(ZQ1Force_Directories("C:\\A\\B\\", false));
  EXPECT_TRUE(DirectoryExists("C:\\A"));
  EXPECT_TRUE(DirectoryExists("C:\\A\\B"));
  // A folder that already exists counts as success, with or without the trailing delimiter.
  EXPECT_TRUE(ZQ1Force_Directories("C:\\A\\B", false));
}

// A root has no level to create, so the answer depends on the drive alone: true for C:, false for
// Q:, which must not come into being.
TEST_F(FileServicesTest, ForceDirectoriesOfADriveRootCreatesNothing) {
  EXPECT_TRUE(ZQ1Force_Directories("C:\\", false));
  EXPECT_FALSE(ZQ1Force_Directories("Q:\\", false));
  EXPECT_FALSE(DriveExists('Q'));
}

TEST_F(FileServicesTest, ForceDirectoriesOfAnEmptyPathRaises) {
  try {
    ZQ1Force_Directories("", false);
    // Reached only if nothing was raised; FAIL records the failure and returns from the test.
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message, "ZQ1Force_Directories : Dir=\"\"");
  }
}

// The mask matches without regard to case, so kvtmpA.TXT goes as well. The folder KvTMPDIR fits
// the mask too, but it is skipped and does not turn the result to false, even when it is the only
// match left.
TEST_F(FileServicesTest, DeleteMatchingFilesLeavesFoldersOfTheSameName) {
  WriteFile("C:\\KORVO\\KvTMP0001.TMP", "");
  WriteFile("C:\\KORVO\\kvtmpA.TXT", "");
  WriteFile("C:\\KORVO\\OTRO.TMP", "");
  ForceDirectories(MapPath("C:\\KORVO\\KvTMPDIR"));
  EXPECT_TRUE(ZQ1DeleteMatchingFiles("C:\\KORVO\\KvTMP*.*", false));
  EXPECT_FALSE(FileExists("C:\\KORVO\\KvTMP0001.TMP"));
  EXPECT_FALSE(FileExists("C:\\KORVO\\kvtmpA.TXT"));
  EXPECT_TRUE(FileExists("C:\\KORVO\\OTRO.TMP"));
  EXPECT_TRUE(DirectoryExists("C:\\KORVO\\KvTMPDIR"));
  EXPECT_TRUE(ZQ1DeleteMatchingFiles("C:\\KORVO\\KvTMP*.*", false));  // nothing left to match
}

TEST_F(FileServicesTest, DeleteMatchingFilesStopsAtTheFirstFailure) {
  ClientServerMode = true;
  std::vector<std::string> tried;
  auto& s = ZQ1ServerFileServices;
  std::vector<TSearchRec> entries(3);
  entries[0].Name = "A.TMP";
  entries[1].Name = "B.TMP";
  entries[2].Name = "C.TMP";
  size_t next = 0;
  // Restarts the list at its first entry and sets next to 1, so FindNext goes on from the second.
  s.FindFirst = [&](const std::string&, TSearchRec& r) -> intptr_t { r = entries[0]; next = 1; return 7; };
  s.FindNext = [&](intptr_t, TSearchRec& r) {
    if (next >= entries.size()) return false;
    r = entries[next++];
    return true;
  };
  s.FindClose = [](intptr_t) {};
  // Records each name before answering, so the refused B.TMP is in the list too.
  s.DeleteFile = [&](const std::string& n) { tried.push_back(n); return n != "C:\\T\\B.TMP"; };
  EXPECT_FALSE(ZQ1DeleteMatchingFiles("C:\\T\\*.TMP", true));
  // The search yields bare names, and the mask's folder is put before them for the deletion. C.TMP
  // is missing because the failure on B.TMP ends the loop.
  EXPECT_EQ(tried, (std::vector<std::string>{"C:\\T\\A.TMP", "C:\\T\\B.TMP"}));
}

TEST_F(FileServicesTest, TempFilesAreNewEmptyFilesNamedKvTMP) {
  std::string a = ZQ1GetTempFileName("C:\\KORVO", false);
  std::string b = ZQ1GetTempFileName("C:\\KORVO\\", false);
  ASSERT_FALSE(a.empty());
  EXPECT_NE(a, b);
  // Copy counts from 1: "C:\KORVO\" is 9 characters and "KvTMP" 5, hence 14. The folder may be
  // given with or without its trailing delimiter.
  EXPECT_EQ(Copy(a, 1, 14), "C:\\KORVO\\KvTMP");
  EXPECT_EQ(ExtractFileExt(a), ".TMP");
  EXPECT_TRUE(FileExists(a));
  EXPECT_EQ(ReadFile(a), "");
  std::string inTemp = ZQ1GetTempFileName("", false);
  EXPECT_TRUE(FileExists(inTemp));
  EXPECT_EQ(ExtractFileName(inTemp).substr(0, 5), "KvTMP");
  // Three files exist by now, but the two made in C:\KORVO do not count; only the one made for an
  // empty folder argument does.
  EXPECT_EQ(TempFileCount(), 1);
  // A folder that does not exist gives an empty name, not an exception.
  EXPECT_EQ(ZQ1GetTempFileName("C:\\NOEXISTE\\", false), "");
  EXPECT_EQ(ZQ1GetTempFileNameEx("C:\\KORVO\\", "Kv", false).substr(0, 11), "C:\\KORVO\\Kv");
}

TEST_F(FileServicesTest, FindRenameAndDeleteOnMappedDrives) {
  WriteFile("G:\\KORVO\\UNO.DBF", "1");
  WriteFile("G:\\KORVO\\DOS.DBF", "22");
  WriteFile("G:\\KORVO\\TRES.CDX", "333");
  // Keyed by name, so the order in which the folder lists its files does not matter.
  std::map<std::string, int64_t> found;
  TZQ1SearchRec r;
  // The lower-case mask must find the upper-case names, and 0 is the return code for an entry
  // found.
  for (int rc = ZQ1FindFirst("g:\\korvo\\*.dbf", faAnyFile, r, false); rc == 0; rc = ZQ1FindNext(r, false))
    found[r.Name] = r.Size;
  ZQ1FindClose(r, false);
  EXPECT_EQ(found, (std::map<std::string, int64_t>{{"DOS.DBF", 2}, {"UNO.DBF", 1}}));
  EXPECT_TRUE(ZQ1FileExists("G:\\KORVO\\uno.dbf", false));
  EXPECT_TRUE(ZQ1FileExists("G:\\KORVO", false));  // a folder is an entry too
  EXPECT_TRUE(ZQ1DirectoryExists("G:\\KORVO\\", false));
  EXPECT_FALSE(ZQ1DirectoryExists("G:\\KORVO\\UNO.DBF", false));
  // The target exists, so the rename is refused and not turned into an overwrite; the next rename
  // shows that UNO.DBF is still there.
  EXPECT_FALSE(ZQ1RenameFile("G:\\KORVO\\UNO.DBF", "G:\\KORVO\\DOS.DBF", false));
  EXPECT_TRUE(ZQ1RenameFile("G:\\KORVO\\UNO.DBF", "G:\\KORVO\\CUATRO.DBF", false));
  EXPECT_EQ(ReadFile("G:\\KORVO\\CUATRO.DBF"), "1");
  EXPECT_TRUE(ZQ1DeleteFile("G:\\KORVO\\CUATRO.DBF", false));
  EXPECT_FALSE(ZQ1DeleteFile("G:\\KORVO\\CUATRO.DBF", false));
  EXPECT_FALSE(ZQ1DeleteFile("G:\\KORVO", false));
  // Bit 0 stands for A, so G is bit 6, the value 64.
  EXPECT_NE(ZQ1GetLogicalDrives(false) & (1u << ('G' - 'A')), 0u);
}

// The callbacks hand over every entry unfiltered; leaving out those with attributes not asked for
// is the work of ZQ1FindFirst and ZQ1FindNext.
TEST_F(FileServicesTest, ServerSearchSkipsEntriesWithAttributesNotAskedFor) {
  ClientServerMode = true;
  std::vector<TSearchRec> entries(4);
  entries[0].Name = "OCULTO";
  entries[0].Attr = faHidden;
  entries[1].Name = "CARPETA";
  entries[1].Attr = faDirectory;
  entries[2].Name = "A.DBF";
  entries[2].Attr = faArchive;
  entries[3].Name = "SISTEMA";
  entries[3].Attr = faSysFile;
  size_t next = 0;
  int closes = 0;
  auto& s = ZQ1ServerFileServices;
  s.FindFirst = [&](const std::string&, TSearchRec& r) -> intptr_t { r = entries[0]; next = 1; return 5; };
  s.FindNext = [&](intptr_t, TSearchRec& r) {
    if (next >= entries.size()) return false;
    r = entries[next++];
    return true;
  };
  s.FindClose = [&](intptr_t h) { EXPECT_EQ(h, 5); ++closes; };
  TZQ1SearchRec r;
  // Has to step over OCULTO and CARPETA through FindNext before it can return A.DBF.
  ASSERT_EQ(ZQ1FindFirst("C:\\*.*", faArchive, r, true), 0);
  EXPECT_EQ(r.Name, "A.DBF");
  // SISTEMA is skipped as a system file, and then the list runs out, which gives -1.
  EXPECT_EQ(ZQ1FindNext(r, true), -1);
  ZQ1FindClose(r, true);
  // The handle -1 marks the record as closed, which is how a second close can be told from the
  // first.
  EXPECT_EQ(r.ServerHandle, -1);
  ZQ1FindClose(r, true);  // a closed search is not closed twice
  EXPECT_EQ(closes, 1);

  ASSERT_EQ(ZQ1FindFirst("C:\\*.*", faDirectory | faHidden, r, true), 0);
  EXPECT_EQ(r.Name, "OCULTO");
  ZQ1FindClose(r, true);

  // Only excluded entries: the search is closed at once.
  entries.resize(2);
  // The close above was the second; the third comes from ZQ1FindFirst itself when no entry passes,
  // so the caller has nothing to release.
  EXPECT_EQ(ZQ1FindFirst("C:\\*.*", 0, r, true), -1);
  EXPECT_EQ(r.ServerHandle, -1);
  EXPECT_EQ(closes, 3);
  EXPECT_EQ(ZQ1FindNext(r, true), -1);
}

TEST_F(FileServicesTest, ServerFolderTestSearchesWithoutTheTrailingDelimiter) {
  ClientServerMode = true;
  std::string asked;
  auto& s = ZQ1ServerFileServices;
  s.FindFirst = [&](const std::string& p, TSearchRec& r) -> intptr_t {
    // The callback reports a folder whatever it is asked, so only the recorded path shows that the
    // delimiter was cut off.
    asked = p;
    r.Name = "DATOS";
    r.Attr = faDirectory;
    return 1;
  };
  s.FindClose = [](intptr_t) {};
  EXPECT_TRUE(ZQ1DirectoryExists("C:\\KORVO\\DATOS\\", true));
  EXPECT_EQ(asked, "C:\\KORVO\\DATOS");
}

TEST_F(FileServicesTest, StreamsRoundTripThroughFiles) {
  std::string bytes;
  // Multiplying by 7 runs through all 256 byte values before repeating, zero bytes and line ends
  // included, so a text-mode or zero-terminated transfer would show.
  for (int i = 0; i < 40000; ++i) bytes += static_cast<char>(i * 7);
  TMemoryStream out;
  out.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  ASSERT_TRUE(ZQ1SaveToFile("C:\\KORVO\\S.BIN", out));
  EXPECT_EQ(ReadFile("C:\\KORVO\\S.BIN"), bytes);
  TMemoryStream in;
  // Old content that loading must replace, not append to; the size check below would otherwise be
  // 2 too high.
  in.WriteBuffer("xx", 2);
  ASSERT_TRUE(ZQ1LoadFromFile("C:\\KORVO\\S.BIN", in));
  EXPECT_EQ(in.Position(), 0);
  ASSERT_EQ(in.Size(), static_cast<int64_t>(bytes.size()));
  EXPECT_EQ(std::string(static_cast<const char*>(in.Memory()), bytes.size()), bytes);
  EXPECT_FALSE(ZQ1SaveToFile("C:\\NOEXISTE\\S.BIN", out));
}

TEST_F(FileServicesTest, LoadingAMissingFileLeavesTheStreamUntouched) {
  TMemoryStream in;
  in.WriteBuffer("abc", 3);
  EXPECT_FALSE(ZQ1LoadFromFile("C:\\KORVO\\FALTA.BIN", in));
  EXPECT_EQ(in.Size(), 3);
  // The position is still at the end of the three written bytes, so the failed load neither
  // cleared nor rewound the stream.
  EXPECT_EQ(in.Position(), 3);
}

TEST_F(FileServicesTest, OnTheServerStreamsTravelThroughLocalTemporaryCopies) {
  UseFakeServer();
  TMemoryStream out;
  out.WriteBuffer("servidor", 8);
  ASSERT_TRUE(ZQ1SaveToFile("C:\\KORVO\\S.BIN", out));
  // What the fake server stores under C: is seen here under S:, while the client's own C: must
  // stay without the file.
  EXPECT_EQ(ReadFile("S:\\KORVO\\S.BIN"), "servidor");
  EXPECT_FALSE(FileExists("C:\\KORVO\\S.BIN"));
  TMemoryStream in;
  ASSERT_TRUE(ZQ1LoadFromFile("C:\\KORVO\\S.BIN", in));
  EXPECT_EQ(std::string(static_cast<const char*>(in.Memory()), 8), "servidor");
  std::string loaded;
  // The file has to be read inside the callback: by the time the call is over no temporary copy
  // may remain, as the count below checks.
  ZQ1LoadObjectFromFile([&](const std::string& f) { loaded = ReadFile(f); }, "C:\\KORVO\\S.BIN");
  EXPECT_EQ(loaded, "servidor");
  EXPECT_EQ(TempFileCount(), 0);
}

TEST_F(FileServicesTest, AFailedUploadIsNoSuccess) {
  UseFakeServer();
  // Replaces the upload after UseFakeServer has run; the save must report the failure and still
  // remove its local temporary file.
  ZQ1ServerFileServices.CopyCS = [](const std::string&, const std::string&) { return false; };
  TMemoryStream out;
  out.WriteBuffer("x", 1);
  EXPECT_FALSE(ZQ1SaveToFile("C:\\KORVO\\S.BIN", out));
  EXPECT_EQ(TempFileCount(), 0);
}

TEST_F(FileServicesTest, LoadObjectIgnoresTheObjectsFailure) {
  EXPECT_NO_THROW(ZQ1LoadObjectFromFile([](const std::string&) { throw EFOpenError("no"); }, "C:\\F.TXT"));
}

TEST_F(FileServicesTest, FileSetDateSetsTheLocalDate) {
  WriteFile("C:\\KORVO\\F.DBF", "f");
  // A leap day with even seconds: DOS file dates count seconds in steps of two, so 10 survives
  // unrounded.
  TDateTime when = EncodeDate(2020, 2, 29) + EncodeTime(13, 30, 10, 0);
  ASSERT_TRUE(ZQ1FileSetDate("C:\\KORVO\\F.DBF", 0, false, when));
  EXPECT_EQ(FileAge("C:\\KORVO\\F.DBF"), DateTimeToFileDate(when));
  EXPECT_FALSE(ZQ1FileSetDate("C:\\KORVO\\FALTA.DBF", 0, false, when));
}

TEST_F(FileServicesTest, ServerFileDatesTravelAsUniversalFileTimes) {
  const char* oldTz = std::getenv("TZ");
  // Copied before setenv, which may invalidate the pointer that getenv returned.
  std::string keep = oldTz ? oldTz : "";
  // The date given is local time and is sent as universal time, so the zone is fixed to make the
  // expected number the same on every machine.
  setenv("TZ", "UTC", 1);
  tzset();
  ClientServerMode = true;
  uint64_t fileTime = 0;
  int kind = -1;
  ZQ1ServerFileServices.FileSetDate = [&](const std::string&, int k, uint32_t hi, uint32_t lo) {
    kind = k;
    // The time arrives as two 32-bit halves; the high one is widened before the shift so that no
    // bits are lost.
    fileTime = (static_cast<uint64_t>(hi) << 32) | lo;
    return true;
  };
  EXPECT_TRUE(ZQ1FileSetDate("C:\\KORVO\\F.DBF", 3, true, EncodeDate(2020, 1, 1)));
  // The zone is put back before the values are checked, and unset again if it was not set before.
  if (oldTz) setenv("TZ", keep.c_str(), 1);
  else unsetenv("TZ");
  tzset();
  EXPECT_EQ(kind, 3);
  // In units of 100 nanoseconds since 1 January 1601: 153036 days of 864000000000 units each.
  EXPECT_EQ(fileTime, 132223104000000000ULL);  // 1 January 2020, 00:00 UTC
}

TEST_F(FileServicesTest, MkDirAndRmDirIgnoreErrors) {
  ZQ1MkDir("C:\\NUEVA", false);
  EXPECT_TRUE(DirectoryExists("C:\\NUEVA"));
  ZQ1MkDir("C:\\NUEVA", false);
  // Only the last level is ever made, unlike ZQ1Force_Directories, so a missing parent means that
  // nothing is created, and silently.
  ZQ1MkDir("C:\\NO\\HAY\\PADRE", false);
  EXPECT_FALSE(DirectoryExists("C:\\NO"));
  WriteFile("C:\\NUEVA\\F.TXT", "");
  // The folder still holds F.TXT, so it must stay, without an error; once the file is gone the
  // same call removes it.
  ZQ1RmDir("C:\\NUEVA", false);
  EXPECT_TRUE(DirectoryExists("C:\\NUEVA"));
  DeleteFile("C:\\NUEVA\\F.TXT");
  ZQ1RmDir("C:\\NUEVA", false);
  EXPECT_FALSE(DirectoryExists("C:\\NUEVA"));
}

struct VersionCase { const char* raw; const char* formatted; };
class ServerVersionTest : public FileServicesTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(ServerVersionTest, FormatsVersionThenDate) {
  EXPECT_EQ(FormatServerVersion(GetParam().raw), GetParam().formatted);
  ClientServerMode = true;
  std::string raw = GetParam().raw;
  ZQ1ServerFileServices.ServerVersion = [raw] { return raw; };
  // With false the server's text comes back as it is; with true it passes through the formatting
  // checked above.
  EXPECT_EQ(ZQ1GetServerVersion(false), raw);
  EXPECT_EQ(ZQ1GetServerVersion(true), GetParam().formatted);
}

// From "20231231-14C" the part after the dash becomes "14.C" and the date 31/12/23, with the last
// two digits of the year. An empty text does not fail: only the separators remain.
INSTANTIATE_TEST_SUITE_P(Versions, ServerVersionTest, ::testing::Values(
    VersionCase{"20110101-11A", "11.A - 01/01/11"},
    VersionCase{"20231231-14C", "14.C - 31/12/23"},
    VersionCase{"", ". - //"}));

// A callback is present but the mode is off, so it must not be used, and both forms are empty
// rather than bare separators.
TEST_F(FileServicesTest, LocalModeHasNoServerVersion) {
  ZQ1ServerFileServices.ServerVersion = [] { return std::string("20110101-11A"); };
  EXPECT_EQ(ZQ1GetServerVersion(true), "");
  EXPECT_EQ(ZQ1GetServerVersion(false), "");
}

// These two have no local counterpart to fall back on, so they raise, and each message tells which
// call it was.
TEST_F(FileServicesTest, ServerOnlyServicesRaiseInLocalMode) {
  try {
    ZQ1ServerVolumeInfo("C:\\");
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message, "NO C/S CSGVI");
  }
  try {
    ZQ1ServerSetFileAttributes("C:\\A", 0);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message, "NO C/S CSSFA");
  }
}

struct VerifyCase { const char* name; const char* version; bool asked; };
class ServerVerifyTest : public FileServicesTest, public ::testing::WithParamInterface<VerifyCase> {};

// The callback is skipped only when the table's own name starts with KT390 and the server's
// version is too old; asked records whether it was reached.
TEST_P(ServerVerifyTest, OldServersAreNotAskedToVerifyKT390Tables) {
  ClientServerMode = true;
  std::string v = GetParam().version;
  bool asked = false;
  ZQ1ServerFileServices.ServerVersion = [v] { return v; };
  ZQ1ServerFileServices.VerifyDbf = [&](const std::string&, const std::string&) { asked = true; return 1; };
  ZQ1ServerVerifyDbf(GetParam().name, "C:\\R.TXT");
  EXPECT_EQ(asked, GetParam().asked) << GetParam().name << " " << v;
}

// The limit lies between 20101231-10Z and 20110101-11A. Case does not matter in the name, and
// KT390 as a folder does not count, so the last case is asked even on the old server.
INSTANTIATE_TEST_SUITE_P(Verify, ServerVerifyTest, ::testing::Values(
    VerifyCase{"C:\\D\\KT39001.DBF", "20101231-10Z", false},
    VerifyCase{"C:\\D\\kt39001.dbf", "20101231-10Z", false},
    VerifyCase{"C:\\D\\KT39001.DBF", "20110101-11A", true},
    VerifyCase{"C:\\D\\KT39001.DBF", "20120101-12A", true},
    VerifyCase{"C:\\KT390\\VLNOM.DBF", "20101231-10Z", true}));

}  // namespace
