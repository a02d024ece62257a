/*
 * Checks the memory, string, byte and file streams through the read, write, seek and copy calls
 * they share. One position serves reading and writing, so tests seek between the two; Read may
 * return fewer bytes than asked, while ReadBuffer raises. File tests work in a scratch folder
 * owned by the fixture, and their writing streams sit in inner blocks so that the file is closed
 * before its contents are read back.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/rtl/Streams.h"
#include "platform/rtl/WinPath.h"

namespace {

// The process id and test name in the folder name keep tests that run side by side apart. The
// folder is removed before use as well as after, since an aborted run may have left one under the
// same id.
class TempDir : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("zq_rtl_streams_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    std::string ReadAll(const std::string& name) const {
        std::ifstream in(Path(name), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    std::filesystem::path dir_;
};

TEST(MemoryStream, WritesReadsSeeksAndGrowsWithZeroFill) {
    TMemoryStream m;
    m.WriteBuffer("abcdef", 6);
    EXPECT_EQ(m.Size(), 6);
    EXPECT_EQ(m.Position(), 6);
    m.SetPosition(2);
    char buf[3] = {};
    m.ReadBuffer(buf, 3);
    EXPECT_EQ(std::string(buf, 3), "cde");
    EXPECT_EQ(m.Seek(-1, soEnd), 5);
    EXPECT_EQ(m.Seek(-2, soCurrent), 3);
    // Seeking beyond the end is allowed and changes no size by itself. The write at 8 then fills
    // the gap at 6 and 7 with zeros and brings the size to 9.
    m.Seek(8, soBeginning);
    m.WriteBuffer("Z", 1);
    EXPECT_EQ(m.Size(), 9);
    // The explicit length is needed because the zeros would otherwise end the literal after
    // "abcdef".
    EXPECT_EQ(std::string(static_cast<const char*>(m.Memory()), 9), std::string("abcdef\0\0Z", 9));
    // Shrinking pulls the position back from 9 to the new end.
    m.SetSize(4);
    EXPECT_EQ(m.Position(), 4);
    m.Clear();
    EXPECT_EQ(m.Size(), 0);
}

TEST(MemoryStream, ShortReadRaisesStreamReadError) {
    TMemoryStream m;
    m.WriteBuffer("ab", 2);
    m.SetPosition(1);
    char buf[4];
    try {
        // One byte is left and two are asked for.
        m.ReadBuffer(buf, 2);
        FAIL();
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Message, "Stream read error");
    }
    m.SetPosition(0);
    EXPECT_EQ(m.Read(buf, 4), 2);
    EXPECT_EQ(m.Read(buf, 4), 0);
}

TEST(MemoryStream, CopyFromCopiesCountOrWholeSource) {
    TStringStream src("0123456789");
    TMemoryStream dst;
    src.SetPosition(3);
    EXPECT_EQ(dst.CopyFrom(src, 4), 4);
    EXPECT_EQ(src.Position(), 7);
    EXPECT_EQ(dst.CopyFrom(src, 0), 10);   // 0: all of it from the start
    TStringStream all;
    // The whole contents are saved, although the position of dst stands at its end.
    dst.SaveToStream(all);
    EXPECT_EQ(all.DataString(), "34560123456789");
    // Only two bytes remain after position 8, so a count of 5 raises instead of copying what there
    // is.
    src.SetPosition(8);
    EXPECT_THROW(dst.CopyFrom(src, 5), EReadError);
}

TEST(StringStream, DataStringAndStringReads) {
    TStringStream s("hola");
    EXPECT_EQ(s.Position(), 0);
    EXPECT_EQ(s.ReadString(2), "ho");
    // A new string stream starts at 0, so writing without this seek would overwrite the text.
    s.Seek(0, soEnd);
    s.WriteString(" mundo");
    EXPECT_EQ(s.DataString(), "hola mundo");
    s.SetPosition(8);
    // Unlike ReadBuffer, ReadString returns the two characters that are left when asked for ten.
    EXPECT_EQ(s.ReadString(10), "do");
}

TEST(BytesStream, StartsAtTheBeginningAndHandsBackAllBytes) {
    TBytesStream b({1, 2, 0, 255});
    EXPECT_EQ(b.Position(), 0);
    EXPECT_EQ(b.Size(), 4);
    b.Seek(0, soEnd);
    uint8_t more = 7;
    b.WriteBuffer(&more, 1);
    EXPECT_EQ(b.Bytes(), (std::vector<uint8_t>{1, 2, 0, 255, 7}));
}

TEST_F(TempDir, FileStreamCreatesWritesAndReadsBack) {
    {
        TFileStream f(Path("a.bin"), fmCreate);
        f.WriteBuffer("hello world", 11);
        EXPECT_EQ(f.Size(), 11);
        f.SetSize(5);
    }
    EXPECT_EQ(ReadAll("a.bin"), "hello");
    TFileStream r(Path("a.bin"), fmOpenRead | fmShareDenyNone);
    char buf[5];
    r.ReadBuffer(buf, 5);
    EXPECT_EQ(std::string(buf, 5), "hello");
    EXPECT_THROW(r.ReadBuffer(buf, 1), EReadError);
    EXPECT_THROW(r.WriteBuffer("x", 1), EWriteError);
}

TEST_F(TempDir, FileStreamOpenForWriteKeepsContentsUntilOverwritten) {
    {
        TFileStream f(Path("b.txt"), fmCreate);
        f.WriteBuffer("abcdef", 6);
    }
    {
        // Opening for writing keeps the old bytes, where fmCreate would empty the file.
        TFileStream f(Path("b.txt"), fmOpenReadWrite | fmShareExclusive);
        f.Seek(2, soBeginning);
        f.WriteBuffer("XY", 2);
    }
    EXPECT_EQ(ReadAll("b.txt"), "abXYef");
}

TEST_F(TempDir, OpeningAMissingFileRaisesEFOpenErrorWithTheName) {
    const std::string name = Path("missing.dbf");
    try {
        TFileStream f(name, fmOpenRead);
        FAIL();
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message.rfind("Cannot open file \"" + name + "\". ", 0), 0u) << e.Message;
        // The fixed words, quotes and blank around the name take 21 characters, so a longer
        // message proves that a reason follows.
        EXPECT_GT(e.Message.size(), name.size() + 21);
    }
    // Linux lets a folder be opened for reading, so the stream has to turn it down itself.
    EXPECT_THROW(TFileStream(Path(""), fmOpenRead), EFOpenError);   // a folder
    try {
        TFileStream f(Path("no/such/dir/x.txt"), fmCreate);
        FAIL();
    } catch (const EFCreateError& e) {
        EXPECT_EQ(e.Message.rfind("Cannot create file \"", 0), 0u) << e.Message;
    }
}

TEST_F(TempDir, FileNamesGoThroughTheDriveMapping) {
    SetDriveFolder('Q', dir_.string());
    std::filesystem::create_directories(dir_ / "Datos");
    {
        TFileStream f("Q:\\DATOS\\NUEVO.TXT", fmCreate);
        f.WriteBuffer("x", 1);
    }
    // The existing folder was matched whatever its case, while the new file keeps the capitals it
    // was given.
    EXPECT_TRUE(std::filesystem::exists(dir_ / "Datos" / "NUEVO.TXT"));
    TMemoryStream m;
    m.LoadFromFile("q:\\datos\\nuevo.txt");
    EXPECT_EQ(m.Size(), 1);
    m.SaveToFile("Q:\\datos\\copia.txt");
    EXPECT_EQ(ReadAll("Datos/copia.txt"), "x");
    SetDriveFolder('Q', "");
}

}  // namespace
