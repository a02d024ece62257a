/*
 * Runs the Windows-style file calls against a Linux folder tree: names with drive letters and in
 * any case are resolved to real files, and the results are checked both through those calls and
 * directly on disk. The base fixture maps C: to a scratch folder filled with mixed-case names and
 * unmaps it before deleting the tree. Derived fixtures add search masks, drive types and a private
 * temporary folder, whose tests cover names planted beforehand and many processes asking at once.
 */
#include "platform/win/WinFiles.h"

#include "platform/rtl/WinPath.h"

#include <gtest/gtest.h>

#include <cctype>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Readable, regex-safe case names in test listings.
std::string CaseLabel(const std::string& text) {
    std::string out;
    // The unsigned type matters: isalnum is undefined for negative values, which a plain char
    // above 127 may give.
    for (unsigned char c : text) out += std::isalnum(c) ? static_cast<char>(c) : '_';
    return out;
}

// Drive C in a scratch folder with a data folder of mixed-case names.
class WinFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/zq_winfiles_XXXXXX";
        root_ = ::mkdtemp(tmpl);
        fs::create_directories(root_ + "/C/KORVO/Datos/SUB");
        for (const char* name : {"clientes.dbf", "CLIENTES.CDX", "Pedidos.DBF", "KvTMP1A2B.TMP",
                                 "KVLOG", "notas.txt", ".oculto.dbf"})
            Write("/C/KORVO/Datos/" + std::string(name), "abc");
        SetDriveFolder('C', root_ + "/C");
        // R: points to a folder that is not created, so it stands for a drive that is missing.
        SetDriveFolder('R', root_ + "/R");
    }
    void TearDown() override {
        SetDriveFolder('C', "");
        SetDriveFolder('R', "");
        // Tests may leave files read-only or folders closed; the owner's rights are given back so
        // that the walk and the removal can get in.
        fs::permissions(root_, fs::perms::all, fs::perm_options::add);
        for (auto& e : fs::recursive_directory_iterator(root_))
            fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(root_);
    }
    void Write(const std::string& tail, const std::string& data) {
        std::ofstream(root_ + tail, std::ios::binary) << data;
    }
    std::string Read(const std::string& tail) {
        // A file that can't be opened reads as an empty string, so a missing file shows up as a
        // content mismatch.
        std::ifstream f(root_ + tail, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    }
    std::set<std::string> Find(const std::string& pattern, int attr) {
        std::set<std::string> names;
        TSearchRec rec;
        // FindFirst already fills in the first match, so its name is taken before FindNext is
        // called. Collecting into a set makes the result independent of the folder's order.
        for (int r = FindFirst(pattern, attr, rec); r == 0; r = FindNext(rec)) names.insert(rec.Name);
        FindClose(rec);
        return names;
    }
    std::string root_;
};

TEST_F(WinFilesTest, ExistenceChecksIgnoreCaseAndKind) {
    EXPECT_TRUE(FileExists("C:\\KORVO\\DATOS\\PEDIDOS.DBF"));
    EXPECT_TRUE(FileExists("c:\\korvo\\datos\\pedidos.dbf"));
    // The folder is there, but FileExists answers for files only.
    EXPECT_FALSE(FileExists("C:\\KORVO\\DATOS"));
    EXPECT_TRUE(DirectoryExists("C:\\KORVO\\DATOS\\"));
    EXPECT_TRUE(DirectoryExists("C:\\"));
    EXPECT_FALSE(DirectoryExists("R:\\"));
    EXPECT_FALSE(FileExists("C:\\KORVO\\DATOS\\NADA.DBF"));
    EXPECT_FALSE(FileExists(""));
}

struct MaskCase {
    const char* pattern;
    int attr;
    std::set<std::string> expected;
};
void PrintTo(const MaskCase& c, std::ostream* os) { *os << CaseLabel(std::string(c.pattern) + "_" + std::to_string(c.attr)); }


class WinFilesFindTest : public WinFilesTest, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(WinFilesFindTest, FindsNamesMatchingMaskAndAttributes) {
    EXPECT_EQ(Find(GetParam().pattern, GetParam().attr), GetParam().expected) << GetParam().pattern;
}

// The attributes widen the search: with 0 the hidden dot file is left out, faAnyFile brings it in,
// and faDirectory adds SUB to the ordinary files. A question mark at the end of the name may match
// nothing, so KVLOG?.* finds KVLOG, while a mask ending in a bare dot takes only names without
// extension.
INSTANTIATE_TEST_SUITE_P(
    Masks, WinFilesFindTest,
    ::testing::Values(
        MaskCase{"C:\\KORVO\\DATOS\\*.DBF", 0, {"clientes.dbf", "Pedidos.DBF"}},
        MaskCase{"C:\\korvo\\datos\\*.dbf", faAnyFile, {".oculto.dbf", "clientes.dbf", "Pedidos.DBF"}},
        // "KV*.*" also takes a name without extension; the sweep of leftovers relies on it.
        MaskCase{"C:\\KORVO\\DATOS\\KV*.*", 0, {"KvTMP1A2B.TMP", "KVLOG"}},
        MaskCase{"C:\\KORVO\\DATOS\\CLIENTES.*", 0, {"clientes.dbf", "CLIENTES.CDX"}},
        MaskCase{"C:\\KORVO\\DATOS\\?EDIDOS.DBF", 0, {"Pedidos.DBF"}},
        MaskCase{"C:\\KORVO\\DATOS\\KVLOG?.*", 0, {"KVLOG"}},
        MaskCase{"C:\\KORVO\\DATOS\\*.", 0, {"KVLOG"}},
        MaskCase{"C:\\KORVO\\DATOS\\*.*", faDirectory,
                 {"clientes.dbf", "CLIENTES.CDX", "Pedidos.DBF", "KvTMP1A2B.TMP", "KVLOG", "notas.txt", "SUB"}},
        MaskCase{"C:\\KORVO\\DATOS\\*.XLS", faAnyFile, {}}));

TEST_F(WinFilesTest, SearchRecordCarriesSizeAttributesAndDosTime) {
    Write("/C/KORVO/Datos/SUB/grande.dat", std::string(1000, 'x'));
    // The DOS time packs the years since 1980, month, day, hour, minute and half the seconds: 44,
    // 3, 9, 14, 30 and 10 mean 9 March 2024, 14:30:20.
    ASSERT_EQ(FileSetDate("C:\\KORVO\\DATOS\\SUB\\GRANDE.DAT", (44 << 25) | (3 << 21) | (9 << 16) |
                                                                 (14 << 11) | (30 << 5) | 10),
              0);
    TSearchRec rec;
    ASSERT_EQ(FindFirst("C:\\KORVO\\DATOS\\SUB\\*.*", faAnyFile, rec), 0);
    // The name comes back as it is on disk, not in the capitals of the search path.
    EXPECT_EQ(rec.Name, "grande.dat");
    EXPECT_EQ(rec.Size, 1000);
    EXPECT_EQ(rec.Attr, faArchive);
    EXPECT_EQ(rec.Time, (44 << 25) | (3 << 21) | (9 << 16) | (14 << 11) | (30 << 5) | 10);
    EXPECT_EQ(FindNext(rec), ERROR_NO_MORE_FILES);
    FindClose(rec);

    // Datos is the only entry of this folder, so the first match is certain whatever the order on
    // disk.
    ASSERT_EQ(FindFirst("C:\\KORVO\\*.*", faDirectory, rec), 0);
    EXPECT_EQ(rec.Name, "Datos");
    EXPECT_EQ(rec.Attr & faDirectory, faDirectory);
    FindClose(rec);
}

TEST_F(WinFilesTest, FindFirstReportsMissingFolderAndNoMatch) {
    TSearchRec rec;
    // A missing folder and a folder without a match give different codes, so callers can tell them
    // apart.
    EXPECT_EQ(FindFirst("C:\\NADA\\*.*", faAnyFile, rec), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(FindFirst("C:\\KORVO\\DATOS\\*.XYZ", faAnyFile, rec), ERROR_FILE_NOT_FOUND);
    // Going on after a failed FindFirst is allowed and simply reports the end.
    EXPECT_EQ(FindNext(rec), ERROR_NO_MORE_FILES);
}

TEST_F(WinFilesTest, DosDateRoundTripsThroughFileAge) {
    // Seconds are stored halved, so only even ones survive the round trip: 29 stands for 58.
    int when = (36 << 25) | (12 << 21) | (31 << 16) | (23 << 11) | (59 << 5) | 29;  // 31/12/2016 23:59:58
    ASSERT_EQ(FileSetDate("C:\\KORVO\\DATOS\\NOTAS.TXT", when), 0);
    EXPECT_EQ(FileAge("C:\\KORVO\\DATOS\\NOTAS.TXT"), when);
    EXPECT_EQ(FileAge("C:\\KORVO\\DATOS\\NADA.TXT"), -1);
    double dt = FileDateToDateTime(when);
    // Day 42735 counts from 30 December 1899, and the time is a fraction of a day; the tolerance
    // of 1e-9 days is under a tenth of a millisecond.
    EXPECT_NEAR(dt, 42735 + (23 * 3600 + 59 * 60 + 58) / 86400.0, 1e-9);
    EXPECT_EQ(DateTimeToFileDate(dt), when);
}

TEST_F(WinFilesTest, ReadOnlyAttributeGuardsDeleteAndCopyOver) {
    const std::string f = "C:\\KORVO\\DATOS\\NOTAS.TXT";
    EXPECT_EQ(FileGetAttr(f), faArchive);
    EXPECT_EQ(FileGetAttr("C:\\KORVO\\DATOS\\.OCULTO.DBF") & faHidden, faHidden);
    EXPECT_EQ(FileGetAttr("C:\\KORVO"), faDirectory);
    ASSERT_EQ(FileSetAttr(f, faReadOnly), 0);
    // The archive bit is reported for a plain file even though only faReadOnly was set.
    EXPECT_EQ(FileGetAttr(f), faReadOnly | faArchive);
    // On Linux a file's own mode doesn't prevent its removal, so the refusal has to come from
    // DeleteFile looking at the attribute.
    EXPECT_FALSE(DeleteFile(f));
    EXPECT_FALSE(CopyFile("C:\\KORVO\\DATOS\\PEDIDOS.DBF", f, false));
    // Setting 0 lifts the read-only state, and the same delete then succeeds.
    ASSERT_EQ(FileSetAttr(f, 0), 0);
    EXPECT_TRUE(DeleteFile(f));
    EXPECT_FALSE(FileExists(f));
    EXPECT_EQ(FileGetAttr(f), -1);
}

TEST_F(WinFilesTest, CopyRespectsFailIfExistsAndKeepsTime) {
    Write("/C/KORVO/Datos/origen.txt", "nuevo contenido");
    int when = (40 << 25) | (6 << 21) | (15 << 16) | (8 << 11);
    ASSERT_EQ(FileSetDate("C:\\KORVO\\DATOS\\ORIGEN.TXT", when), 0);
    // With the last argument true an existing target makes the copy fail, and its content must
    // stay as it was.
    EXPECT_FALSE(CopyFile("C:\\KORVO\\DATOS\\ORIGEN.TXT", "C:\\KORVO\\DATOS\\NOTAS.TXT", true));
    EXPECT_EQ(Read("/C/KORVO/Datos/notas.txt"), "abc");
    EXPECT_TRUE(CopyFile("C:\\KORVO\\DATOS\\ORIGEN.TXT", "C:\\KORVO\\DATOS\\NOTAS.TXT", false));
    EXPECT_EQ(Read("/C/KORVO/Datos/notas.txt"), "nuevo contenido");
    EXPECT_TRUE(CopyFile("C:\\KORVO\\DATOS\\ORIGEN.TXT", "C:\\KORVO\\COPIA.TXT", true));
    // The copy carries the time of its source, 15 June 2020 at 8:00, not the moment of copying.
    EXPECT_EQ(FileAge("C:\\KORVO\\COPIA.TXT"), when);
    // A file copied onto itself must not be truncated.
    EXPECT_FALSE(CopyFile("C:\\KORVO\\DATOS\\ORIGEN.TXT", "c:\\korvo\\datos\\origen.txt", false));
    EXPECT_EQ(Read("/C/KORVO/Datos/origen.txt"), "nuevo contenido");
    EXPECT_FALSE(CopyFile("C:\\KORVO\\DATOS\\NADA.TXT", "C:\\KORVO\\X.TXT", false));
}

TEST_F(WinFilesTest, RenameRefusesExistingTargetButAllowsCaseChange) {
    // The plain POSIX rename would silently replace the target, so RenameFile has to check for it
    // first.
    EXPECT_FALSE(RenameFile("C:\\KORVO\\DATOS\\NOTAS.TXT", "C:\\KORVO\\DATOS\\PEDIDOS.DBF"));
    EXPECT_EQ(Read("/C/KORVO/Datos/Pedidos.DBF"), "abc");
    EXPECT_TRUE(FileExists("C:\\KORVO\\DATOS\\NOTAS.TXT"));
    EXPECT_TRUE(RenameFile("C:\\KORVO\\DATOS\\NOTAS.TXT", "C:\\KORVO\\DATOS\\NOTAS.OLD"));
    EXPECT_TRUE(fs::exists(root_ + "/C/KORVO/Datos/NOTAS.OLD"));
    // Both paths find the same file, Pedidos.DBF, so the target exists only as the source itself.
    // That must not count as a clash, and the name on disk takes the new capitals.
    EXPECT_TRUE(RenameFile("C:\\KORVO\\DATOS\\PEDIDOS.DBF", "C:\\KORVO\\DATOS\\PEDIDOS.DBF"));
    EXPECT_TRUE(fs::exists(root_ + "/C/KORVO/Datos/PEDIDOS.DBF"));
    EXPECT_FALSE(fs::exists(root_ + "/C/KORVO/Datos/Pedidos.DBF"));
}

TEST_F(WinFilesTest, FoldersAreCreatedAndRemoved) {
    // CreateDir makes one level only, and the parent A is not there yet.
    EXPECT_FALSE(CreateDir("C:\\KORVO\\A\\B"));
    // The lower-case korvo must lead to the existing KORVO; a second folder beside it would fail
    // the next check.
    EXPECT_TRUE(ForceDirectories("C:\\korvo\\A\\B\\C"));
    EXPECT_TRUE(fs::is_directory(root_ + "/C/KORVO/A/B/C"));
    // A path that already exists counts as success, even with a closing backslash.
    EXPECT_TRUE(ForceDirectories("C:\\KORVO\\A\\B\\C\\"));
    // A still holds B, and only empty folders are removed.
    EXPECT_FALSE(RemoveDir("C:\\KORVO\\A"));
    EXPECT_TRUE(RemoveDir("C:\\KORVO\\A\\B\\C"));
    EXPECT_TRUE(CreateDir("C:\\KORVO\\A\\B\\D"));
    // The root of a missing drive isn't created along the way.
    EXPECT_FALSE(ForceDirectories("R:\\X"));
}

TEST_F(WinFilesTest, TemporaryNamesAreUniqueAndCreated) {
    std::set<std::string> names;
    for (int i = 0; i < 50; ++i) {
        std::string name;
        // Number 0 asks for a free number and creates the file, which reserves the name for the
        // caller.
        ASSERT_NE(GetTempFileName("C:\\KORVO\\DATOS\\", "KvTMP", 0, name), 0u);
        EXPECT_EQ(name.rfind("C:\\KORVO\\DATOS\\KvTMP", 0), 0u) << name;
        EXPECT_EQ(name.substr(name.size() - 4), ".TMP");
        EXPECT_TRUE(FileExists(name)) << name;
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 50u);
    std::string given;
    // A number given by the caller only forms the name: 0xBEEF becomes BEEF in it, the same number
    // is returned and no file is created.
    EXPECT_EQ(GetTempFileName("C:\\KORVO", "KvTMP", 0xBEEF, given), 0xBEEFu);
    EXPECT_EQ(given, "C:\\KORVO\\KvTMPBEEF.TMP");
    EXPECT_FALSE(FileExists(given));
    std::string none;
    EXPECT_EQ(GetTempFileName("C:\\NO\\EXISTE", "KvTMP", 0, none), 0u);
    EXPECT_EQ(GetTempPath().back(), '/');
}

// The temporary folder with TMPDIR pointing into the scratch folder.
class TempFolderTest : public WinFilesTest {
protected:
    void SetUp() override {
        // The base fixture goes first because the paths below are built on its scratch folder.
        WinFilesTest::SetUp();
        const char* old = std::getenv("TMPDIR");
        hadTmp_ = old != nullptr;
        oldTmp_ = old ? old : "";
        base_ = root_ + "/tmp";
        fs::create_directories(base_);
        ::setenv("TMPDIR", base_.c_str(), 1);
        // The user number in the name keeps the folders of different users apart, and also makes
        // the name easy to predict.
        own_ = base_ + "/zq-" + std::to_string(::geteuid());
    }
    void TearDown() override {
        if (hadTmp_) ::setenv("TMPDIR", oldTmp_.c_str(), 1);
        else ::unsetenv("TMPDIR");
        WinFilesTest::TearDown();
    }
    static bool Private(const std::string& dir) {
        struct stat st;
        // lstat looks at the name itself, so a link to a private folder doesn't pass. The mode
        // must be exactly 0700: 0750 fails as well.
        return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
               (st.st_mode & 0777) == 0700;
    }
    bool hadTmp_ = false;
    std::string oldTmp_, base_, own_;
};

TEST_F(TempFolderTest, IsAFolderOfOurOwnWithMode0700) {
    ::umask(022);
    // With a mask of 022, a folder made with default rights would end up as 0755, so 0700 has to
    // be asked for explicitly.
    std::string t = GetTempPath();
    EXPECT_EQ(t, own_ + "/");
    EXPECT_TRUE(Private(own_));
    EXPECT_EQ(GetTempPath(), t);  // the same folder on every call
    std::string name;
    // An empty folder argument means the temporary folder.
    ASSERT_NE(GetTempFileName("", "KvTMP", 0, name), 0u);
    EXPECT_EQ(name.rfind(t + "KvTMP", 0), 0u) << name;
    EXPECT_TRUE(fs::is_regular_file(name));
}

// Whatever another user planted under the folder's predictable name is never
// used: a fresh private folder takes its place and the plant stays untouched.
struct PlantCase {
    const char* label;
    void (*plant)(const std::string& own, const std::string& elsewhere);
};
void PrintTo(const PlantCase& c, std::ostream* os) { *os << c.label; }

class TempFolderPlantTest : public TempFolderTest, public ::testing::WithParamInterface<PlantCase> {};

TEST_P(TempFolderPlantTest, PlantedNameIsNeverUsed) {
    const std::string elsewhere = root_ + "/victim";
    fs::create_directories(elsewhere);
    // The link's target is itself a private folder of the same user, so a check that followed the
    // link would accept it.
    fs::permissions(elsewhere, fs::perms::owner_all);
    GetParam().plant(own_, elsewhere);
    std::string t = GetTempPath();
    ASSERT_FALSE(t.empty());
    EXPECT_NE(t, own_ + "/");
    // The replacement is named after the usual folder with a dash and an ending added.
    EXPECT_EQ(t.rfind(own_ + "-", 0), 0u) << t;
    // The closing slash is cut off first, because lstat on a path ending in a slash would follow a
    // link.
    EXPECT_TRUE(Private(t.substr(0, t.size() - 1)));
    std::string name;
    ASSERT_NE(GetTempFileName("", "KvTMP", 0, name), 0u);
    EXPECT_EQ(name.rfind(t, 0), 0u) << name;
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_EQ(GetTempPath(), t);  // kept for the process
}

INSTANTIATE_TEST_SUITE_P(
    WinFiles, TempFolderPlantTest,
    ::testing::Values(
        PlantCase{"LinkToAnotherFolder",
                  [](const std::string& own, const std::string& elsewhere) {
                      fs::create_directory_symlink(elsewhere, own);
                  }},
        PlantCase{"PlainFile", [](const std::string& own, const std::string&) {
                      std::ofstream(own) << "x";
                  }},
        PlantCase{"FolderOpenToOthers",
                  [](const std::string& own, const std::string&) {
                      fs::create_directory(own);
                      // The rights are set separately because the process mask may have narrowed
                      // those given at creation.
                      fs::permissions(own, fs::perms::all);
                  }},
        PlantCase{"FolderReadableByGroup", [](const std::string& own, const std::string&) {
                      fs::create_directory(own);
                      // Reading and entering by the group are enough to refuse the folder, even
                      // though the group can't write.
                      fs::permissions(own, fs::perms::owner_all | fs::perms::group_read |
                                               fs::perms::group_exec);
                  }}),
    [](const ::testing::TestParamInfo<PlantCase>& i) { return std::string(i.param.label); });

// Links planted under every possible temporary name are never followed: no name
// is free, so none is given, and the files they point at stay as they were.
TEST_F(TempFolderTest, PlantedLinksAreNeverFollowed) {
    const std::string dir = root_ + "/C/KORVO/LINKS";
    fs::create_directories(dir);
    const std::string victim = root_ + "/victim.txt";
    std::ofstream(victim) << "keep";
    char n[32];
    // Number 0 is left out because it isn't a name but the request to choose one; 1 to 0xFFFF take
    // up the whole four-digit range.
    for (unsigned i = 1; i <= 0xFFFF; ++i) {
        std::snprintf(n, sizeof n, "/KvTMP%04X.TMP", i);
        ASSERT_EQ(::symlink(victim.c_str(), (dir + n).c_str()), 0);
    }
    std::string name;
    // The result 0 means no name was given, after the search found each number taken.
    EXPECT_EQ(GetTempFileName("C:\\KORVO\\LINKS\\", "KvTMP", 0, name), 0u);
    EXPECT_EQ(Read("/victim.txt"), "keep");
    EXPECT_EQ(fs::file_size(victim), 4u);
}

// Threads and processes asking at once never get the same name.
TEST_F(TempFolderTest, NamesDoNotCollideUnderConcurrentUse) {
    constexpr int kProcs = 4, kThreads = 4, kEach = 150;
    const std::string out = root_ + "/names";
    fs::create_directories(out);
    std::vector<pid_t> kids;
    for (int p = 0; p < kProcs; ++p) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // Each child collects names in one list per thread, so its threads need no lock, and hands
        // them to the parent in a file of its own.
        if (pid == 0) {
            std::vector<std::string> got[kThreads];
            std::vector<std::thread> ts;
            for (int t = 0; t < kThreads; ++t)
                ts.emplace_back([&, t] {
                    for (int i = 0; i < kEach; ++i) {
                        std::string name;
                        // A failed call adds nothing, so it shows up later as a count below 2400.
                        if (GetTempFileName("", "KvTMP", 0, name) != 0) got[t].push_back(name);
                    }
                });
            for (auto& t : ts) t.join();
            std::ofstream f(out + "/" + std::to_string(p));
            for (auto& v : got)
                for (auto& s : v) f << s << "\n";
            // The buffer has to be written out here, since _exit ends the child without running
            // destructors.
            f.close();
            ::_exit(0);
        }
        kids.push_back(pid);
    }
    // Waiting for the children first makes sure their files are complete before they are read.
    for (pid_t k : kids) {
        int status = 0;
        ::waitpid(k, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::set<std::string> all;
    size_t count = 0;
    for (int p = 0; p < kProcs; ++p) {
        std::ifstream f(out + "/" + std::to_string(p));
        // The count grows with each line and the set only with each new name, so a name given
        // twice makes the two differ.
        for (std::string line; std::getline(f, line); ++count) all.insert(line);
    }
    // 4 processes with 4 threads of 150 names each give 2400.
    EXPECT_EQ(count, size_t(kProcs * kThreads * kEach));
    EXPECT_EQ(all.size(), count);
    EXPECT_TRUE(Private(own_));
}

struct DriveTypeCase {
    const char* marker;  // nullptr: no marker file
    unsigned expected;
};
void PrintTo(const DriveTypeCase& c, std::ostream* os) { *os << CaseLabel(c.marker ? c.marker : "none"); }


class WinFilesDriveTypeTest : public WinFilesTest, public ::testing::WithParamInterface<DriveTypeCase> {};

TEST_P(WinFilesDriveTypeTest, DriveTypeFollowsMarker) {
    // Without a marker file the drive counts as fixed.
    if (GetParam().marker) Write(std::string("/C/") + kDriveTypeMarker, GetParam().marker);
    EXPECT_EQ(GetDriveType("C:\\"), GetParam().expected);
    EXPECT_EQ(GetDriveType("c:"), GetParam().expected);
    // The marker never shows up in a listing.
    EXPECT_EQ(Find("C:\\*.*", faAnyFile), std::set<std::string>{"KORVO"});
}

// The marker's text is read regardless of case and of a closing line break, as the first two
// marked cases show.
INSTANTIATE_TEST_SUITE_P(Drives, WinFilesDriveTypeTest,
                         ::testing::Values(DriveTypeCase{nullptr, DRIVE_FIXED},
                                           DriveTypeCase{"removable\n", DRIVE_REMOVABLE},
                                           DriveTypeCase{"CDROM", DRIVE_CDROM},
                                           DriveTypeCase{"ramdisk", DRIVE_RAMDISK},
                                           DriveTypeCase{"remote", DRIVE_REMOTE}));

TEST_F(WinFilesTest, MissingDriveHasNoRootNoSizeAndNoBit) {
    EXPECT_EQ(GetDriveType("R:\\"), DRIVE_NO_ROOT_DIR);
    EXPECT_EQ(GetDriveType("1:\\"), DRIVE_NO_ROOT_DIR);
    // Drives are numbered from A as 1, so 18 is R and 3 is C.
    EXPECT_EQ(DiskSize(18), -1);
    EXPECT_EQ(DiskFree(18), -1);
    EXPECT_GT(DiskSize(3), 0);
    EXPECT_GE(DiskFree(3), 0);
    EXPECT_LE(DiskFree(3), DiskSize(3));
    // The bits start at 0 for A, one below the drive numbers: C is bit 2 and R is bit 17.
    EXPECT_EQ(GetLogicalDrives() & (1u << 2), 1u << 2);
    EXPECT_EQ(GetLogicalDrives() & (1u << 17), 0u);
    uint64_t avail = 0, total = 0, free = 0;
    EXPECT_TRUE(GetDiskFreeSpaceEx("C:\\KORVO\\", avail, total, free));
    EXPECT_GT(total, 0u);
    EXPECT_FALSE(GetDiskFreeSpaceEx("R:\\", avail, total, free));
}

}  // namespace
