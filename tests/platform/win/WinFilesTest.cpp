#include "platform/win/WinFiles.h"

#include "platform/rtl/WinPath.h"

#include <gtest/gtest.h>

#include <cctype>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Readable, regex-safe case names in test listings.
std::string CaseLabel(const std::string& text) {
    std::string out;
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
        SetDriveFolder('R', root_ + "/R");
    }
    void TearDown() override {
        SetDriveFolder('C', "");
        SetDriveFolder('R', "");
        fs::permissions(root_, fs::perms::all, fs::perm_options::add);
        for (auto& e : fs::recursive_directory_iterator(root_))
            fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(root_);
    }
    void Write(const std::string& tail, const std::string& data) {
        std::ofstream(root_ + tail, std::ios::binary) << data;
    }
    std::string Read(const std::string& tail) {
        std::ifstream f(root_ + tail, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    }
    std::set<std::string> Find(const std::string& pattern, int attr) {
        std::set<std::string> names;
        TSearchRec rec;
        for (int r = FindFirst(pattern, attr, rec); r == 0; r = FindNext(rec)) names.insert(rec.Name);
        FindClose(rec);
        return names;
    }
    std::string root_;
};

TEST_F(WinFilesTest, ExistenceChecksIgnoreCaseAndKind) {
    EXPECT_TRUE(FileExists("C:\\KORVO\\DATOS\\PEDIDOS.DBF"));
    EXPECT_TRUE(FileExists("c:\\korvo\\datos\\pedidos.dbf"));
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
    ASSERT_EQ(FileSetDate("C:\\KORVO\\DATOS\\SUB\\GRANDE.DAT", (44 << 25) | (3 << 21) | (9 << 16) |
                                                                 (14 << 11) | (30 << 5) | 10),
              0);
    TSearchRec rec;
    ASSERT_EQ(FindFirst("C:\\KORVO\\DATOS\\SUB\\*.*", faAnyFile, rec), 0);
    EXPECT_EQ(rec.Name, "grande.dat");
    EXPECT_EQ(rec.Size, 1000);
    EXPECT_EQ(rec.Attr, faArchive);
    EXPECT_EQ(rec.Time, (44 << 25) | (3 << 21) | (9 << 16) | (14 << 11) | (30 << 5) | 10);
    EXPECT_EQ(FindNext(rec), ERROR_NO_MORE_FILES);
    FindClose(rec);

    ASSERT_EQ(FindFirst("C:\\KORVO\\*.*", faDirectory, rec), 0);
    EXPECT_EQ(rec.Name, "Datos");
    EXPECT_EQ(rec.Attr & faDirectory, faDirectory);
    FindClose(rec);
}

TEST_F(WinFilesTest, FindFirstReportsMissingFolderAndNoMatch) {
    TSearchRec rec;
    EXPECT_EQ(FindFirst("C:\\NADA\\*.*", faAnyFile, rec), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(FindFirst("C:\\KORVO\\DATOS\\*.XYZ", faAnyFile, rec), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(FindNext(rec), ERROR_NO_MORE_FILES);
}

TEST_F(WinFilesTest, DosDateRoundTripsThroughFileAge) {
    int when = (36 << 25) | (12 << 21) | (31 << 16) | (23 << 11) | (59 << 5) | 29;  // 31/12/2016 23:59:58
    ASSERT_EQ(FileSetDate("C:\\KORVO\\DATOS\\NOTAS.TXT", when), 0);
    EXPECT_EQ(FileAge("C:\\KORVO\\DATOS\\NOTAS.TXT"), when);
    EXPECT_EQ(FileAge("C:\\KORVO\\DATOS\\NADA.TXT"), -1);
    double dt = FileDateToDateTime(when);
    EXPECT_NEAR(dt, 42735 + (23 * 3600 + 59 * 60 + 58) / 86400.0, 1e-9);
    EXPECT_EQ(DateTimeToFileDate(dt), when);
}

TEST_F(WinFilesTest, ReadOnlyAttributeGuardsDeleteAndCopyOver) {
    const std::string f = "C:\\KORVO\\DATOS\\NOTAS.TXT";
    EXPECT_EQ(FileGetAttr(f), faArchive);
    EXPECT_EQ(FileGetAttr("C:\\KORVO\\DATOS\\.OCULTO.DBF") & faHidden, faHidden);
    EXPECT_EQ(FileGetAttr("C:\\KORVO"), faDirectory);
    ASSERT_EQ(FileSetAttr(f, faReadOnly), 0);
    EXPECT_EQ(FileGetAttr(f), faReadOnly | faArchive);
    EXPECT_FALSE(DeleteFile(f));
    EXPECT_FALSE(CopyFile("C:\\KORVO\\DATOS\\PEDIDOS.DBF", f, false));
    ASSERT_EQ(FileSetAttr(f, 0), 0);
    EXPECT_TRUE(DeleteFile(f));
    EXPECT_FALSE(FileExists(f));
    EXPECT_EQ(FileGetAttr(f), -1);
}

TEST_F(WinFilesTest, CopyRespectsFailIfExistsAndKeepsTime) {
    Write("/C/KORVO/Datos/origen.txt", "nuevo contenido");
    int when = (40 << 25) | (6 << 21) | (15 << 16) | (8 << 11);
    ASSERT_EQ(FileSetDate("C:\\KORVO\\DATOS\\ORIGEN.TXT", when), 0);
    EXPECT_FALSE(CopyFile("C:\\KORVO\\DATOS\\ORIGEN.TXT", "C:\\KORVO\\DATOS\\NOTAS.TXT", true));
    EXPECT_EQ(Read("/C/KORVO/Datos/notas.txt"), "abc");
    EXPECT_TRUE(CopyFile("C:\\KORVO\\DATOS\\ORIGEN.TXT", "C:\\KORVO\\DATOS\\NOTAS.TXT", false));
    EXPECT_EQ(Read("/C/KORVO/Datos/notas.txt"), "nuevo contenido");
    EXPECT_TRUE(CopyFile("C:\\KORVO\\DATOS\\ORIGEN.TXT", "C:\\KORVO\\COPIA.TXT", true));
    EXPECT_EQ(FileAge("C:\\KORVO\\COPIA.TXT"), when);
    // A file copied onto itself must not be truncated.
    EXPECT_FALSE(CopyFile("C:\\KORVO\\DATOS\\ORIGEN.TXT", "c:\\korvo\\datos\\origen.txt", false));
    EXPECT_EQ(Read("/C/KORVO/Datos/origen.txt"), "nuevo contenido");
    EXPECT_FALSE(CopyFile("C:\\KORVO\\DATOS\\NADA.TXT", "C:\\KORVO\\X.TXT", false));
}

TEST_F(WinFilesTest, RenameRefusesExistingTargetButAllowsCaseChange) {
    EXPECT_FALSE(RenameFile("C:\\KORVO\\DATOS\\NOTAS.TXT", "C:\\KORVO\\DATOS\\PEDIDOS.DBF"));
    EXPECT_EQ(Read("/C/KORVO/Datos/Pedidos.DBF"), "abc");
    EXPECT_TRUE(FileExists("C:\\KORVO\\DATOS\\NOTAS.TXT"));
    EXPECT_TRUE(RenameFile("C:\\KORVO\\DATOS\\NOTAS.TXT", "C:\\KORVO\\DATOS\\NOTAS.OLD"));
    EXPECT_TRUE(fs::exists(root_ + "/C/KORVO/Datos/NOTAS.OLD"));
    EXPECT_TRUE(RenameFile("C:\\KORVO\\DATOS\\PEDIDOS.DBF", "C:\\KORVO\\DATOS\\PEDIDOS.DBF"));
    EXPECT_TRUE(fs::exists(root_ + "/C/KORVO/Datos/PEDIDOS.DBF"));
    EXPECT_FALSE(fs::exists(root_ + "/C/KORVO/Datos/Pedidos.DBF"));
}

TEST_F(WinFilesTest, FoldersAreCreatedAndRemoved) {
    EXPECT_FALSE(CreateDir("C:\\KORVO\\A\\B"));
    EXPECT_TRUE(ForceDirectories("C:\\korvo\\A\\B\\C"));
    EXPECT_TRUE(fs::is_directory(root_ + "/C/KORVO/A/B/C"));
    EXPECT_TRUE(ForceDirectories("C:\\KORVO\\A\\B\\C\\"));
    EXPECT_FALSE(RemoveDir("C:\\KORVO\\A"));
    EXPECT_TRUE(RemoveDir("C:\\KORVO\\A\\B\\C"));
    EXPECT_TRUE(CreateDir("C:\\KORVO\\A\\B\\D"));
    EXPECT_FALSE(ForceDirectories("R:\\X"));
}

TEST_F(WinFilesTest, TemporaryNamesAreUniqueAndCreated) {
    std::set<std::string> names;
    for (int i = 0; i < 50; ++i) {
        std::string name;
        ASSERT_NE(GetTempFileName("C:\\KORVO\\DATOS\\", "KvTMP", 0, name), 0u);
        EXPECT_EQ(name.rfind("C:\\KORVO\\DATOS\\KvTMP", 0), 0u) << name;
        EXPECT_EQ(name.substr(name.size() - 4), ".TMP");
        EXPECT_TRUE(FileExists(name)) << name;
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 50u);
    std::string given;
    EXPECT_EQ(GetTempFileName("C:\\KORVO", "KvTMP", 0xBEEF, given), 0xBEEFu);
    EXPECT_EQ(given, "C:\\KORVO\\KvTMPBEEF.TMP");
    EXPECT_FALSE(FileExists(given));
    std::string none;
    EXPECT_EQ(GetTempFileName("C:\\NO\\EXISTE", "KvTMP", 0, none), 0u);
    EXPECT_EQ(GetTempPath().back(), '/');
}

struct DriveTypeCase {
    const char* marker;  // nullptr: no marker file
    unsigned expected;
};
void PrintTo(const DriveTypeCase& c, std::ostream* os) { *os << CaseLabel(c.marker ? c.marker : "none"); }


class WinFilesDriveTypeTest : public WinFilesTest, public ::testing::WithParamInterface<DriveTypeCase> {};

TEST_P(WinFilesDriveTypeTest, DriveTypeFollowsMarker) {
    if (GetParam().marker) Write(std::string("/C/") + kDriveTypeMarker, GetParam().marker);
    EXPECT_EQ(GetDriveType("C:\\"), GetParam().expected);
    EXPECT_EQ(GetDriveType("c:"), GetParam().expected);
    // The marker never shows up in a listing.
    EXPECT_EQ(Find("C:\\*.*", faAnyFile), std::set<std::string>{"KORVO"});
}

INSTANTIATE_TEST_SUITE_P(Drives, WinFilesDriveTypeTest,
                         ::testing::Values(DriveTypeCase{nullptr, DRIVE_FIXED},
                                           DriveTypeCase{"removable\n", DRIVE_REMOVABLE},
                                           DriveTypeCase{"CDROM", DRIVE_CDROM},
                                           DriveTypeCase{"ramdisk", DRIVE_RAMDISK},
                                           DriveTypeCase{"remote", DRIVE_REMOTE}));

TEST_F(WinFilesTest, MissingDriveHasNoRootNoSizeAndNoBit) {
    EXPECT_EQ(GetDriveType("R:\\"), DRIVE_NO_ROOT_DIR);
    EXPECT_EQ(GetDriveType("1:\\"), DRIVE_NO_ROOT_DIR);
    EXPECT_EQ(DiskSize(18), -1);
    EXPECT_EQ(DiskFree(18), -1);
    EXPECT_GT(DiskSize(3), 0);
    EXPECT_GE(DiskFree(3), 0);
    EXPECT_LE(DiskFree(3), DiskSize(3));
    EXPECT_EQ(GetLogicalDrives() & (1u << 2), 1u << 2);
    EXPECT_EQ(GetLogicalDrives() & (1u << 17), 0u);
    uint64_t avail = 0, total = 0, free = 0;
    EXPECT_TRUE(GetDiskFreeSpaceEx("C:\\KORVO\\", avail, total, free));
    EXPECT_GT(total, 0u);
    EXPECT_FALSE(GetDiskFreeSpaceEx("R:\\", avail, total, free));
}

}  // namespace
