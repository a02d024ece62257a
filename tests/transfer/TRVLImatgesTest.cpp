// The pictures and annexes of a company: files of "IMG\" (a JPEG written by
// libjpeg, a 1 x 2 bitmap and text files written by the test) loaded into the
// company's annex table and the shared ANEXOS, read back on both servers.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <jpeglib.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "TRVLFixture.h"
#include "core/ZQ7DLG.h"
#include "platform/win/WinProcess.h"
#include "transfer/TRComu.h"
#include "transfer/TRVLImatges.h"
#include "transfer/TRVLTRAR.h"

namespace {

using Strings = std::vector<std::string>;
namespace fs = std::filesystem;

// Loads picture and annex files from the IMG folder with TransferImagesAndAnnexes and reads them
// back from the company's VLANX table and the shared ANEXOS table. The helpers build the input
// bytes and unpack stored blobs, and three plain tests check how file names and two-pixel bitmaps
// are interpreted. The AnnexStep tests write files whose names carry table, company, code and
// annex name, run the step for company 7, and compare rows, warnings, notes and the .ZQ8 marker
// that records the common annexes as loaded. ServersRequired decides whether a missing server
// fails these tests outright.
bool ServersRequired() {
    const char* ci = std::getenv("CI");
    return (ci && std::string(ci) == "true") || std::getenv("ZQ_SERVER_DIR");
}

// A 4 x 4 colour picture compressed by libjpeg.
std::string LibjpegPicture() {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // With a null buffer and size 0, libjpeg allocates the output itself with malloc, which is why
    // it is released with free() below.
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = 4;
    c.image_height = 4;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_start_compress(&c, TRUE);
    unsigned char row[12];
    for (int y = 0; y < 4; ++y) {
        // A row is 4 pixels of 3 components. The cast wraps values above 255: the last one, 40 * 3
        // + 17 * 11 = 307, is stored as 51. The pixels depend on nothing else, so a second call
        // gives the same picture, and a test compares against one.
        for (int x = 0; x < 12; ++x) row[x] = static_cast<unsigned char>(40 * y + 17 * x);
        JSAMPROW r = row;
        jpeg_write_scanlines(&c, &r, 1);
    }
    // out and size hold their final values only after this call. Destroying the compressor does
    // not release the buffer, so it can still be copied afterwards.
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::string bytes(reinterpret_cast<char*>(out), size);
    free(out);
    return bytes;
}

// A 24-bit bitmap of 1 x 2 pixels, bottom row first as bitmaps store them.
std::string TwoPixelBitmap(uint32_t TopBGR, uint32_t BottomBGR) {
    // Writes the n low bytes of v, lowest first: le(54, 4) gives 36 00 00 00 in hexadecimal.
    auto le = [](uint32_t v, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += char((v >> (8 * i)) & 0xFF);
        return s;
    };
    std::string pixels;
    for (uint32_t p : {BottomBGR, TopBGR}) pixels += le(p, 3) + std::string(1, '\0');   // row padded to 4
    // The pixels start at 54, after a 14-byte file header and a 40-byte info header. Two rows of 4
    // bytes make 8, so the file size field holds 62. The positive height of 2 is what declares the
    // rows to run from bottom to top.
    return "BM" + le(54 + uint32_t(pixels.size()), 4) + le(0, 4) + le(54, 4) + le(40, 4) + le(1, 4) + le(2, 4) +
           le(1, 2) + le(24, 2) + le(0, 4) + le(uint32_t(pixels.size()), 4) + le(2835, 4) + le(2835, 4) + le(0, 4) +
           le(0, 4) + pixels;
}

// Unpacks at most 64 KiB: a longer result fails like damaged data does. The marker text then
// appears in the failed comparison instead of an empty string.
std::string Inflate(const std::string& z) {
    std::string out(1 << 16, '\0');
    uLongf size = out.size();
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(z.data()), z.size()) !=
        Z_OK)
        return "<not zlib>";
    out.resize(size);
    return out;
}

TEST(Annexes, FileNamesGiveCodeAndName) {
    struct Case {
        std::string rest, code, name;
        bool ok;
    };
    // "$$" parts code from name and "$N" stands for a blank, so A$NB$$NOTA$N1 gives "A B" and
    // "NOTA 1". A missing code or one of 14 characters is refused, yet both parts are still filled
    // in. Without "$$" the whole text is the code.
    for (const Case& c : {Case{"12$$", "12", "", true}, Case{"12$$CONTRATO", "12", "CONTRATO", true},
                          Case{"A$NB$$NOTA$N1", "A B", "NOTA 1", true}, Case{"$$X", "", "X", false},
                          Case{"12345678901234$$X", "12345678901234", "X", false}, Case{"7", "7", "", true}}) {
        SCOPED_TRACE(c.rest);
        std::string code, name;
        EXPECT_EQ(SplitAnnexName(c.rest, code, name), c.ok);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(name, c.name);
    }
}

TEST(Annexes, TwoPixelBitmapsGiveTheirColours) {
    std::string pair;
    // Pixels as stored (blue in the low byte): blue above, orange below.
    ASSERT_TRUE(BitmapColourPair(TwoPixelBitmap(0x0000FF, 0xFF8000), pair));
    // The text holds the bytes as 00, blue, green, red. 0x0000FF is stored as FF 00 00, full blue,
    // and reads 00ff0000; 0xFF8000 is stored as 00 80 FF and reads 000080ff. The upper pixel comes
    // first although the file stores it last.
    EXPECT_EQ(pair, "$00ff0000|$000080ff");
    EXPECT_FALSE(BitmapColourPair(LibjpegPicture(), pair));
    EXPECT_FALSE(BitmapColourPair("BM", pair));
}

TEST(Annexes, AgreementKeyFromTheSixthCharacterUpToTheMark) {
    struct Case { const char* file; const char* key; };
    // Short keys are padded on the left to five characters, the width of I_NUMERO in the
    // agreements table below. Longer ones stay whole, and a single "$" does not end the key: $Z007
    // is kept.
    const Case cases[] = {{"YRICP1$$A.TXT", "    1"}, {"YRICP12$$C.PDF", "   12"}, {"YRICP$Z007$$1$$X.TXT", "$Z007"},
                          {"YRICP123456$$X", "123456"}, {"YRICP", ""}, {"YRICP7", "    7"}};
    for (const Case& c : cases) EXPECT_EQ(AgreementKeyOfFile(c.file), c.key) << c.file;
}

// Adds the shared documents database and the global TransferServer to the payroll fixture. The
// base class empties the company's tables before a test but not ANEXOS, so tests delete the rows
// there that they check.
class AnnexStep : public trvl::PayrollStepTest {
protected:
    void SetUp() override {
        // Checked before the base set-up, so that a run which must have servers fails here with a
        // plain message.
        if (!drivertest::EngineReady(GetParam().Code) && ServersRequired())
            FAIL() << "no " << GetParam().Name << " test server";
        trvl::PayrollStepTest::SetUp();
        // A skip or failure in the base SetUp returns from that function only, so it has to be
        // tested here before the server is used.
        if (IsSkipped() || HasFatalFailure()) return;
        driver_ = CreateZQ8Driver(static_cast<uint8_t>(GetParam().Code));
        TransferServer = TTransferServer{driver_.get(), GetParam().Code == 0 ? FbDriverConnectionText()
                                                                             : MyDriverConnectionText("ZQA")};
        driver_->OpenDocumentsDatabase(TransferServer.ConnectionText, documents_);
        ASSERT_TRUE(documents_.Connected());
        documents_.ExecSQL("DELETE FROM ANEXOS WHERE X_TABLA='VLEMP'");
        fs::create_directories(root_ + "/D/DATOS/IMG");
    }
    void TearDown() override {
        if (documents_.Connected()) documents_.Close();
        // TransferServer holds a bare pointer to the driver, so it is cleared before the driver is
        // destroyed.
        TransferServer = TTransferServer{};
        driver_.reset();
        trvl::PayrollStepTest::TearDown();
    }
    void Write(const std::string& name, const std::string& bytes) {
        std::ofstream(root_ + "/D/DATOS/IMG/" + name, std::ios::binary) << bytes;
    }
    std::string Blob(TSqlConnection& c, const std::string& sql) {
        TSqlQuery q(c);
        q.SQL = sql;
        q.Open();
        return q.Eof() ? "<none>" : q.Field(0).IsNull ? "<null>" : q.Field(0).AsString();
    }
    std::unique_ptr<tZQ8BD_Driver> driver_;
    TSqlConnection documents_;
};

TEST_P(AnnexStep, PicturesAndAnnexesArriveByteForByte) {
    const std::string jpeg = LibjpegPicture();
    // All 256 byte values, so a text conversion or a stop at a zero byte on the way would show.
    std::string high;
    for (int b = 0; b < 256; ++b) high += char(b);
    // The name reads: table VLEMP, "$Z" and company 007, code 12, then an empty annex name.
    // Without the "$Z" part, as in VLEMP12$$CIRCULAR.TXT below, the file is a common annex and
    // goes to ANEXOS.
    Write("VLEMP$Z007$$12$$.JPG", jpeg);
    Write("VLEMP$Z007$$12$$.PNG", "not loaded: same record and name");
    Write("VLEMP$Z007$$12$$TODOS$NBYTES.BIN", high);
    Write("VLTRA$Z007$$5$$.BMP", TwoPixelBitmap(0x0000FF, 0xFF8000));
    Write("VLEMP$Z007$$12345678901234$$X.TXT", "code too long");
    Write("VLEMP$Z008$$12$$.JPG", "another company");
    Write("VLEMP12$$CIRCULAR.TXT", "com\xFAn");
    TransferImagesAndAnnexes({"VLCON", "VLEMP", "VLTRA"}, Folder(), 7, Db());

    // An annex without a name is stored as IMG with X_AFICHA S. The bitmap is stored as its colour
    // pair in X_NOMBRE, with X_AFICHA C and no blob; the bar inside that row belongs to the pair
    // and does not part two columns.
    EXPECT_EQ(Rows("SELECT X_TABLA, X_CODIGO, X_NOMBRE, X_EXTENSION, X_AFICHA FROM VLANX ORDER BY X_TABLA, X_NOMBRE"),
              (Strings{"VLEMP|12|IMG|JPG|S", "VLEMP|12|TODOS BYTES|BIN|", "VLTRA|5|$00ff0000|$000080ff|BMP|C"}));
    EXPECT_EQ(Inflate(Blob(Db(), "SELECT X_ANEXO FROM VLANX WHERE X_NOMBRE='IMG'")), jpeg);
    EXPECT_EQ(Inflate(Blob(Db(), "SELECT X_ANEXO FROM VLANX WHERE X_NOMBRE='TODOS BYTES'")), high);
    EXPECT_EQ(Blob(Db(), "SELECT X_ANEXO FROM VLANX WHERE X_AFICHA='C'"), "<null>");
    EXPECT_EQ(Inflate(Blob(documents_, "SELECT X_ANEXO FROM ANEXOS WHERE X_TABLA='VLEMP' AND X_CODIGO='12'")),
              "com\xFAn");
    EXPECT_TRUE(fs::exists(root_ + "/D/DATOS/IMG/VLEMP.ZQ8"));
    EXPECT_EQ(TransferWarningCount, 1);   // the code of 14 characters

    // The common annexes are loaded once per data folder.
    documents_.ExecSQL("DELETE FROM ANEXOS WHERE X_TABLA='VLEMP'");
    // The VLEMP.ZQ8 marker from the first run keeps the common annexes from loading again, so the
    // deleted row stays away, while the company's own rows are replaced.
    TransferImagesAndAnnexes({"VLEMP"}, Folder(), 7, Db());
    EXPECT_EQ(Blob(documents_, "SELECT COUNT(*) FROM ANEXOS WHERE X_TABLA='VLEMP'"), "0");
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM VLANX"), Strings{"3"});   // replaced, not doubled
}

// The agreements' annexes belong to the company whose agreements they are:
// the data root's YRICP (written by python3-dbf) says which.
TEST_P(AnnexStep, AgreementAnnexesOfTheCompanysAgreementsOnly) {
    if (std::system("/usr/bin/python3 -c 'import dbf' >/dev/null 2>&1") != 0) {
        SKIP_OR_FAIL_MISSING("python3-dbf missing");
    }
    const std::string script = root_ + "/icp.py";
    // Agreements 1 and 12 belong to company 7 and agreement 2 to company 8. Number 99 has a file
    // but no record.
    std::ofstream(script) << "import dbf\nt = dbf.Table('" << root_
                          << "/D/DATOS/YRICP.DBF', 'I_NUMERO N(5,0); I_NUM_COMU N(3,0); I_NOMBRE C(20)', "
                             "dbf_type='db3', codepage='cp1252')\nt.open(dbf.READ_WRITE)\n"
                             "for r in [(1, 7, 'UNO'), (2, 8, 'DOS'), (12, 7, 'DOCE')]: t.append(r)\nt.close()\n";
    ASSERT_EQ(std::system(("/usr/bin/python3 " + script).c_str()), 0);
    documents_.ExecSQL("DELETE FROM ANEXOS WHERE X_TABLA='YRICP'");
    Write("YRICP1$$ACTA.TXT", "uno");
    Write("YRICP2$$ACTA.TXT", "another company's");
    Write("YRICP12$$.JPG", LibjpegPicture());
    Write("YRICP99$$ACTA.TXT", "no such agreement");
    // The step finds YRICP through the global data root, which is therefore set for this call and
    // put back afterwards.
    const std::string savedRoot = ZQ7GLOB->DataRoot;
    ZQ7GLOB->SetDataRoot(Folder());
    TransferImagesAndAnnexes({"VLCON", "YRICP"}, Folder(), 7, Db());
    ZQ7GLOB->SetDataRoot(savedRoot);
    EXPECT_EQ(Rows("SELECT X_TABLA, X_CODIGO, X_NOMBRE, X_AFICHA FROM VLANX WHERE X_TABLA='YRICP' ORDER BY X_CODIGO"),
              (Strings{"YRICP|1|ACTA|", "YRICP|12|IMG|S"}));
    EXPECT_EQ(Inflate(Blob(Db(), "SELECT X_ANEXO FROM VLANX WHERE X_CODIGO='12'")), LibjpegPicture());
    // These file names carry no company part, yet nothing goes to the shared table: the
    // agreement's owner decides.
    EXPECT_EQ(Blob(documents_, "SELECT COUNT(*) FROM ANEXOS WHERE X_TABLA='YRICP'"), "0");
    EXPECT_TRUE(fs::exists(root_ + "/D/DATOS/IMG/YRICP.ZQ8"));
    EXPECT_EQ(TransferWarningCount, 0) << ::testing::PrintToString(Warnings());
}

// "/IMG=1": each image on its own; a failing one is skipped on OK (and told),
// and Cancel ends the step with its error, rolled back.
TEST_P(AnnexStep, OneByOneAFailingImageIsSkippedOnOkAndStopsOnCancel) {
    // argv needs writable strings, hence arrays and not literals. The lower-case option is
    // accepted as well.
    char program[] = "transvl", img[] = "/img=1";
    char* argv[] = {program, img, nullptr};
    SetProgramArguments(2, argv);
    ASSERT_EQ(ImagesBatchSize(), 1);
    // Makes the server itself refuse the row named MALO, so the failure arises in the insert and
    // not in reading the file.
    Db().ExecSQL("ALTER TABLE VLANX ADD CONSTRAINT ZQ_TEST_NO_MALO CHECK (X_NOMBRE <> 'MALO')");
    std::vector<std::string> asked;
    // The handler returns this variable by reference: 1 answers OK in the first run, 2 answers
    // Cancel in the second.
    int answer = 1;
    MessageBoxHandler = [&](const std::string& m, uint8_t, uint16_t buttons, int, const std::string&) {
        asked.push_back(m);
        EXPECT_EQ(buttons, dbOK | dbCancel);
        return answer;
    };
    Write("VLEMP$Z007$$1$$BUENO.TXT", "b");
    Write("VLEMP$Z007$$1$$MALO.TXT", "m");
    Write("VLEMP$Z007$$2$$OTRO.TXT", "o");
    Write("VLEMP.ZQ8", "");
    std::string error;
    TransferImagesAndAnnexes({"VLEMP"}, Folder(), 7, Db());
    // Results are kept in locals and checked after the clean-up. The company database serves all
    // tests of the process, so an assertion that ended the test early would leave the constraint
    // behind.
    const Strings okRows = Rows("SELECT X_CODIGO, X_NOMBRE FROM VLANX WHERE X_TABLA='VLEMP' ORDER BY X_NOMBRE");
    const int okWarnings = TransferWarningCount;
    std::vector<std::string> okNotes;
    for (int i = 0; i < TransferNotes->Count(); ++i) okNotes.push_back((*TransferNotes)[i]);
    Db().ExecSQL("DELETE FROM VLANX WHERE X_TABLA='VLEMP'");
    answer = 2;
    try {
        TransferImagesAndAnnexes({"VLEMP"}, Folder(), 7, Db());
    } catch (const std::exception& e) {
        error = e.what();
    }
    const Strings cancelRows = Rows("SELECT COUNT(*) FROM VLANX WHERE X_TABLA='VLEMP'");
    // The handler refers to locals of this test and must not outlive them.
    MessageBoxHandler = nullptr;
    Db().ExecSQL("ALTER TABLE VLANX DROP CONSTRAINT ZQ_TEST_NO_MALO");
    SetProgramArguments(1, argv);

    EXPECT_EQ(okRows, (Strings{"1|BUENO", "2|OTRO"}));
    // The user's own choice is listed, not a warning: the company is kept.
    EXPECT_EQ(okWarnings, 0);
    ASSERT_EQ(okNotes.size(), 1u);
    EXPECT_NE(okNotes[0].find("VLEMP$Z007$$1$$MALO.TXT"), std::string::npos) << okNotes[0];
    // One question per run, as only MALO fails.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], "Error traspaso una imagen VLEMP$Z007$$1$$MALO.TXT Pulsar ACEPTAR para continuar con el "
                        "traspaso.");
    EXPECT_FALSE(error.empty()) << "Cancel ends the step with the error";
    EXPECT_EQ(cancelRows, Strings{"0"}) << "the table's annexes are rolled back";
}

// Cancel while a table's files load: none of them stays, no later table
// starts and the common annexes are not marked as loaded.
TEST_P(AnnexStep, CancelWhileTheFilesLoadRollsTheTableBackAndStops) {
    // Two company files, one of a later table and one common annex, so that the checks below cover
    // whatever could still be loaded after the cancel.
    Write("VLEMP$Z007$$1$$UNO.TXT", "1");
    Write("VLEMP$Z007$$2$$DOS.TXT", "2");
    Write("VLTRA$Z007$$3$$TRES.TXT", "3");
    Write("VLEMP12$$COMUN.TXT", "c");
    view_.CancelAtPump = 2;   // the first file's progress, after the step's own pump
    TransferImagesAndAnnexes({"VLEMP", "VLTRA"}, Folder(), 7, Db());
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM VLANX"), Strings{"0"});
    EXPECT_EQ(Blob(documents_, "SELECT COUNT(*) FROM ANEXOS WHERE X_TABLA='VLEMP'"), "0");
    EXPECT_FALSE(fs::exists(root_ + "/D/DATOS/IMG/VLEMP.ZQ8"));
    EXPECT_FALSE(fs::exists(root_ + "/D/DATOS/IMG/VLTRA.ZQ8"));
}

// Two names that are one once cut to the column's 70 characters both arrive,
// the second under a name of its own, and the results say which.
TEST_P(AnnexStep, NamesCutToSeventyCharactersStayApart) {
    // Both names begin with the same 70 letters and differ only in what is cut off, UNO or DOS.
    const std::string common(70, 'A');
    Write("VLEMP$Z007$$1$$" + common + "UNO.TXT", "uno");
    Write("VLEMP$Z007$$1$$" + common + "DOS.TXT", "dos");
    Write("VLEMP.ZQ8", "");
    TransferImagesAndAnnexes({"VLEMP"}, Folder(), 7, Db());
    Strings names = Rows("SELECT X_NOMBRE FROM VLANX WHERE X_TABLA='VLEMP'");
    std::sort(names.begin(), names.end());   // the servers' collations place "~" apart
    // The substitute name gives up two letters for its suffix: 68 and "~2" make 70 again, so it
    // still fits the column.
    EXPECT_EQ(names, (Strings{common, common.substr(0, 68) + "~2"}));
    // DOS has the plain name although UNO was written first, so the order in which the files were
    // created does not decide.
    EXPECT_EQ(Inflate(Blob(Db(), "SELECT X_ANEXO FROM VLANX WHERE X_NOMBRE='" + common + "'")), "dos");
    EXPECT_EQ(Inflate(Blob(Db(), "SELECT X_ANEXO FROM VLANX WHERE X_NOMBRE='" + common.substr(0, 68) + "~2'")), "uno");
    // Renaming is recorded as a note and does not count as a warning.
    EXPECT_EQ(TransferWarningCount, 0);
    ASSERT_EQ(TransferNotes->Count(), 1);
    EXPECT_NE((*TransferNotes)[0].find(common.substr(0, 68) + "~2"), std::string::npos) << (*TransferNotes)[0];
}

// A common annex that cannot be read is a warning and leaves the folder's
// common annexes unmarked, so that the next company loads them again.
TEST_P(AnnexStep, AnUnreadableCommonAnnexLeavesTheCommonAnnexesUnmarked) {
    Write("VLEMP12$$BUENO.TXT", "b");
    // A socket: listed like a file, and no one, not even root, reads it.
    const std::string broken = root_ + "/D/DATOS/IMG/VLEMP12$$ROTO.TXT";
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // sun_path is a short fixed array. The strict comparison leaves room for the final zero that
    // strcpy writes.
    ASSERT_LT(broken.size(), sizeof addr.sun_path);
    std::strcpy(addr.sun_path, broken.c_str());
    // bind creates the directory entry. It stays after the descriptor is closed and goes with the
    // scratch folder.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    TransferImagesAndAnnexes({"VLEMP"}, Folder(), 7, Db());
    ::close(fd);
    EXPECT_EQ(TransferWarningCount, 1) << ::testing::PrintToString(Warnings());
    EXPECT_FALSE(fs::exists(root_ + "/D/DATOS/IMG/VLEMP.ZQ8"));
}

// Runs the AnnexStep tests once per engine. The engine's name becomes part of the test name, where
// googletest accepts only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Servers, AnnexStep, TRVL_ENGINES,
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
