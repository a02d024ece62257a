/*
 * Checks how Windows paths become paths on the local file system. The fixture builds a small
 * drives folder under /tmp and binds drive letters to it with SetDriveFolder; the path tests then
 * compare what MapPath gives with the spelling on disk. Drive bindings, the current folder and the
 * environment belong to the whole process, so tests that change them put them back. The last group
 * needs no folder and checks the environment setting, paths without a mapping, and name conversion
 * and comparison.
 */
#include "platform/rtl/WinPath.h"

#include <gtest/gtest.h>

#include <cctype>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Readable, regex-safe case names in test listings.
std::string CaseLabel(const std::string& text) {
    std::string out;
    for (unsigned char c : text) out += std::isalnum(c) ? static_cast<char>(c) : '_';
    return out;
}

// A drives folder with C and G, holding files spelled the way a copy from
// Windows often leaves them (mixed case), and no folder for drive Q.
class WinPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/zq_winpath_XXXXXX";
        // mkdtemp replaces the X characters in place, so tmpl has to be a writable array; root_
        // keeps its own copy of the name.
        root_ = ::mkdtemp(tmpl);
        fs::create_directories(root_ + "/C/Korvo/datos");
        fs::create_directories(root_ + "/G/KORVO");
        std::ofstream(root_ + "/C/Korvo/datos/Clientes.dbf") << "x";
        std::ofstream(root_ + "/C/Korvo/datos/A\xC3\x91O.DBF") << "x";  // AÑO.DBF
        SetDriveFolder('C', root_ + "/C");
        SetDriveFolder('G', root_ + "/G");
        // Q is bound to a folder that is not created, so a letter can map to a path and still not
        // count as an existing drive.
        SetDriveFolder('Q', root_ + "/Q");
    }
    void TearDown() override {
        SetDriveFolder('C', "");
        SetDriveFolder('G', "");
        SetDriveFolder('Q', "");
        fs::remove_all(root_);
    }
    std::string root_;
};

// expectedTail leaves out root_, because the cases are built before SetUp has chosen the folder.
struct MapCase {
    const char* winPath;
    const char* expectedTail;  // after the drives folder
};
void PrintTo(const MapCase& c, std::ostream* os) { *os << CaseLabel(c.winPath); }


class WinPathMapTest : public WinPathTest, public ::testing::WithParamInterface<MapCase> {};

TEST_P(WinPathMapTest, MapsDriveAndTakesSpellingOnDisk) {
    EXPECT_EQ(MapPath(GetParam().winPath), root_ + GetParam().expectedTail) << GetParam().winPath;
}

// For C:\KORVO\..\..\..\etc\passwd the first .. cancels KORVO and the other two find nothing left
// to remove, which gives /C/etc/passwd. A closing separator is kept, so C: with and without one
// give different results.
INSTANTIATE_TEST_SUITE_P(
    Paths, WinPathMapTest,
    ::testing::Values(
        MapCase{"C:\\KORVO\\DATOS\\CLIENTES.DBF", "/C/Korvo/datos/Clientes.dbf"},
        MapCase{"c:\\korvo\\datos\\clientes.DBF", "/C/Korvo/datos/Clientes.dbf"},
        MapCase{"C:/KORVO/DATOS/CLIENTES.DBF", "/C/Korvo/datos/Clientes.dbf"},
        MapCase{"C:\\\\KORVO\\\\DATOS\\CLIENTES.DBF", "/C/Korvo/datos/Clientes.dbf"},
        // Missing tail keeps the spelling given, existing head is resolved.
        MapCase{"C:\\KORVO\\DATOS\\NUEVO\\Tabla.DBF", "/C/Korvo/datos/NUEVO/Tabla.DBF"},
        MapCase{"C:\\KORVO\\DATOS\\", "/C/Korvo/datos/"},
        MapCase{"C:\\", "/C/"},
        MapCase{"C:", "/C"},
        MapCase{"G:\\korvo\\CLISER.DAT", "/G/KORVO/CLISER.DAT"},
        // Accented names: Windows-1252 in, UTF-8 on disk, matched without case.
        MapCase{"C:\\KORVO\\DATOS\\A\xD1O.DBF", "/C/Korvo/datos/A\xC3\x91O.DBF"},
        MapCase{"C:\\KORVO\\DATOS\\a\xF1o.dbf", "/C/Korvo/datos/A\xC3\x91O.DBF"},
        // ".." never leaves the drive.
        MapCase{"C:\\KORVO\\..\\..\\..\\etc\\passwd", "/C/etc/passwd"},
        MapCase{"C:\\KORVO\\.\\DATOS\\X\\..\\CLIENTES.DBF", "/C/Korvo/datos/Clientes.dbf"},
        MapCase{"Q:\\KORVO\\X.DBF", "/Q/KORVO/X.DBF"}));

TEST_F(WinPathTest, NativePathIsKeptAndCaseResolved) {
    EXPECT_EQ(MapPath(root_ + "/C/KORVO/DATOS/CLIENTES.DBF"), root_ + "/C/Korvo/datos/Clientes.dbf");
    EXPECT_EQ(MapPath(root_ + "/C/Korvo\\DATOS\\CLIENTES.DBF"), root_ + "/C/Korvo/datos/Clientes.dbf");
    EXPECT_EQ(MapPath(root_ + "/C/none/X.DBF"), root_ + "/C/none/X.DBF");
}

TEST_F(WinPathTest, NativeUtf8FolderWithSystemNameAppended) {
    // The literal is split because a is a hex digit and would otherwise be read as part of the
    // \xB1 escape.
    fs::create_directories(root_ + "/C/Korvo/datos/Se\xC3\xB1" "al");  // Señal, UTF-8 on disk
    std::ofstream(root_ + "/C/Korvo/datos/Se\xC3\xB1" "al/A\xC3\x91O.DBF") << "x";
    // The folder as the file system gives it, the name as the system holds it.
    EXPECT_EQ(MapPath(root_ + "/C/Korvo/datos/Se\xC3\xB1" "al\\a\xF1o.dbf"),
              root_ + "/C/Korvo/datos/Se\xC3\xB1" "al/A\xC3\x91O.DBF");
}

TEST_F(WinPathTest, RelativePathStaysRelativeToCurrentFolder) {
    // The current folder belongs to the process, so it is kept here and restored before TearDown
    // deletes the folder the test moved into.
    auto old = fs::current_path();
    fs::current_path(root_ + "/C/Korvo");
    EXPECT_EQ(MapPath("DATOS\\CLIENTES.DBF"), "datos/Clientes.dbf");
    EXPECT_EQ(MapPath("OTRO\\X.DBF"), "OTRO/X.DBF");
    // A rooted path without a letter is on the current folder's drive.
    fs::current_path(root_ + "/G/KORVO");
    EXPECT_EQ(MapPath("\\KORVO\\CLISER.DAT"), root_ + "/G/KORVO/CLISER.DAT");
    fs::current_path(old);
}

TEST_F(WinPathTest, RenamedEntryIsLookedUpAgain) {
    EXPECT_EQ(MapPath("C:\\KORVO\\DATOS\\CLIENTES.DBF"), root_ + "/C/Korvo/datos/Clientes.dbf");
    // The first lookup could have left the old spelling behind; after this rename the answer has
    // to match the disk as it now is.
    fs::rename(root_ + "/C/Korvo/datos/Clientes.dbf", root_ + "/C/Korvo/datos/CLIENTES.dbf");
    EXPECT_EQ(MapPath("C:\\KORVO\\DATOS\\clientes.dbf"), root_ + "/C/Korvo/datos/CLIENTES.dbf");
}

TEST_F(WinPathTest, DriveExistsWhenItsFolderExists) {
    EXPECT_TRUE(DriveExists('C'));
    EXPECT_TRUE(DriveExists('g'));
    EXPECT_FALSE(DriveExists('Q'));
    EXPECT_EQ(DriveFolder('c'), root_ + "/C");
    EXPECT_EQ(DriveFolder('1'), "");
    EXPECT_EQ(DriveOfNativePath(root_ + "/G/KORVO"), 'G');
    // Gx begins with the text of G's folder but is another folder, so a plain prefix match is not
    // enough; 0 means no drive.
    EXPECT_EQ(DriveOfNativePath(root_ + "/Gx"), 0);
}

TEST(WinPathDefaults, DrivesFolderFromEnvironment) {
    const char* old = std::getenv("ZQ_DRIVES");
    // Copied because setenv may invalidate the pointer getenv returned; old then just tells unset
    // from set.
    std::string saved = old ? old : "";
    ::setenv("ZQ_DRIVES", "/srv/drives/", 1);
    EXPECT_EQ(DrivesRoot(), "/srv/drives");
    EXPECT_EQ(DriveFolder('D'), "/srv/drives/D");
    if (old) ::setenv("ZQ_DRIVES", saved.c_str(), 1); else ::unsetenv("ZQ_DRIVES");
}

TEST(WinPathDefaults, UncPathHasNoMapping) {
    EXPECT_EQ(MapPath("\\\\server\\share\\X.DBF"), "");
    EXPECT_EQ(MapPath(""), "");
}

TEST(WinPathNames, CodePageRoundTripAndCaseFolding) {
    std::string win = "\x80 \xD1\xE7\xE0\x8A";
    EXPECT_EQ(WinNameToNative(win), "\xE2\x82\xAC \xC3\x91\xC3\xA7\xC3\xA0\xC5\xA0");
    EXPECT_EQ(NativeNameToWin(WinNameToNative(win)), win);
    EXPECT_TRUE(SameFileName("a\xF1o.dbf", "A\xD1O.DBF"));
    // 0x9A and 0x8A are š and Š in Windows-1252, 0x10 apart where ñ and Ñ are 0x20 apart, so one
    // fixed offset would not fold both pairs.
    EXPECT_TRUE(SameFileName("\x9A", "\x8A"));
    EXPECT_FALSE(SameFileName("ANO.DBF", "A\xD1O.DBF"));
}

}  // namespace
