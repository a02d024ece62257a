// A record's documents in the image store: their names, the company's and the
// shared twins, and the 1 x 2 bitmap of a fixed colour, which ImageMagick
// reads and writes on the other side.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/ZQ7VGLOB.h"
#include "maintenance/RecordAnnexes.h"
#include "platform/rtl/WinPath.h"
#include "tests/RunCommand.h"
#include "tests/maintenance/ArticlesDrive.h"
#include "tests/platform/sql/TestServers.h"
#include "xbase/FileServices.h"

namespace {

// Checks how a record's documents are named, listed and added in the image store, and how a fixed
// colour is kept as a bitmap. The fixture makes an empty IMG folder on a scratch drive and sets
// the program's globals before any store name is built; Write puts files there directly under
// their stored names. The tests then compare paths, listings and file contents. The bitmap
// functions are checked in both directions against an outside program, so a mistake made alike in
// writing and reading would still show.
class RecordAnnexes : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = articles::MakeDrive("zqanex", {"IMG"});
        ASSERT_FALSE(root_.empty());
        articles::SetGlobals();
    }
    void TearDown() override { articles::DropDrive(root_); }
    void Write(const std::string& StoreName, const std::string& Text = "x") {
        std::ofstream(root_ + "/D/DATOS/IMG/" + StoreName, std::ios::binary) << Text;
    }
    std::string root_;
};

TEST_F(RecordAnnexes, NamesEscapeKeyAndDocument) {
    struct Case {
        const char* key;
        const char* name;
        bool company;
        const char* path;
    };
    // A stored name is table, key, "$$" and document, with "$Z001$$" before the key for a
    // company's own. The 01 of VLEMP01.DBF is dropped, the key is trimmed, "-" becomes "$M" and a
    // blank "$N", so "  A-1 B " gives A$M1$NB.
    const Case cases[] = {
        {"101", "Contrato", true, "D:\\DATOS\\IMG\\VLEMP$Z001$$101$$Contrato.PDF"},
        {"101", "Contrato", false, "D:\\DATOS\\IMG\\VLEMP101$$Contrato.PDF"},
        {"  A-1 B ", "Nota uno", true, "D:\\DATOS\\IMG\\VLEMP$Z001$$A$M1$NB$$Nota$Nuno.PDF"},
        {"7", "x-y", false, "D:\\DATOS\\IMG\\VLEMP7$$x$My.PDF"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RecordAnnexPath("VLEMP01.DBF", c.key, c.name, ".PDF", c.company), c.path) << c.key << " " << c.name;
}

TEST_F(RecordAnnexes, ACompanyDocumentHidesItsSharedTwin) {
    Write("VLEMP$Z001$$A$M1$$Contrato.PDF");
    Write("VLEMP$Z002$$A$M1$$Otra$Nempresa.PDF");  // another company's
    Write("VLEMPA$M1$$Contrato.PDF");             // the shared twin
    Write("VLEMPA$M1$$Baja$Nm\xe9" "dica.txt");
    // A-12 begins with A-1, so a key has to be matched up to its closing "$$" and not just as a
    // prefix.
    Write("VLEMPA$M12$$Otro$Nregistro.PDF");       // another key
    const std::vector<TRecordAnnex> list = ListRecordAnnexes("VLEMP01.DBF", "A-1", false);
    // Two of the five files remain, ordered by name and not by where they belong: the shared Baja
    // comes before the company's Contrato.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].Name, "Baja m\xe9" "dica");
    EXPECT_EQ(list[0].Extension, ".txt");
    EXPECT_FALSE(list[0].CompanyOnly);
    EXPECT_EQ(list[1].Name, "Contrato");
    EXPECT_TRUE(list[1].CompanyOnly);
    EXPECT_EQ(list[1].Path, "D:\\DATOS\\IMG\\VLEMP$Z001$$A$M1$$Contrato.PDF");
}

TEST_F(RecordAnnexes, AddingCopiesIntoTheStoreAndRefusesATwin) {
    std::ofstream(root_ + "/fuente.pdf") << "contenido";
    // The source is given as a Windows path, so E: points at the scratch folder during this test
    // and is released at its end.
    SetDriveFolder('E', root_);
    const std::string path = AddRecordAnnex("VLEMP01.DBF", "3", "E:\\fuente.pdf", "Alta 2024", true, false);
    EXPECT_EQ(path, "D:\\DATOS\\IMG\\VLEMP$Z001$$3$$Alta$N2024.pdf");
    std::ifstream in(MapPath(path));
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "contenido");
    // The first call has taken this name in the store, so the same call again has to throw and not
    // replace the document.
    EXPECT_THROW(AddRecordAnnex("VLEMP01.DBF", "3", "E:\\fuente.pdf", "Alta 2024", true, false), std::exception);
    SetDriveFolder('E', "");
}

// Our bitmap read by ImageMagick, and ImageMagick's read by us.
TEST_F(RecordAnnexes, CrosscheckFixedColourBitmapsWithImageMagick) {
    int st = -1;
    RunCmd("convert -version 2>&1", &st);
    if (st != 0) SKIP_OR_FAIL_MISSING("ImageMagick's convert is missing");
    struct Case {
        uint32_t background, text;  // 0x00BBGGRR
        const char* top;
        const char* bottom;
    };
    // The lowest byte is red: 0x000080FF is red FF, green 80 and blue 00, which ImageMagick writes
    // as #FF8000.
    const Case cases[] = {{0x000080FF, 0x00000000, "#FF8000", "#000000"},
                          {0x00FFFFFF, 0x00302010, "#FFFFFF", "#102030"}};
    for (const Case& c : cases) {
        const std::string ours = root_ + "/ours.bmp";
        std::ofstream(ours, std::ios::binary) << FixedColourBitmap(c.background, c.text);
        // The txt: format prints one line per pixel beginning with its position, so the
        // background's colour has to stand before "0,1: " and the text's after it.
        const std::string pixels = RunCmd("convert " + ours + " txt:- 2>&1", &st);
        ASSERT_EQ(st, 0) << pixels;
        EXPECT_NE(pixels.find("0,0: "), std::string::npos) << pixels;
        EXPECT_NE(pixels.find(c.top), pixels.find("0,1: ")) << pixels;
        EXPECT_LT(pixels.find(c.top), pixels.find("0,1: ")) << pixels;
        EXPECT_GT(pixels.find(c.bottom, pixels.find("0,1: ")), pixels.find("0,1: ")) << pixels;

        const std::string theirs = root_ + "/theirs.bmp";
        // The append stacks the two pixels downwards, so the background is the upper one, as in
        // our own bitmap.
        const std::string out = RunCmd(std::string("convert -size 1x1 xc:'") + c.top + "' -size 1x1 xc:'" + c.bottom +
                                           "' -append -type truecolor BMP3:" + theirs + " 2>&1",
                                       &st);
        ASSERT_EQ(st, 0) << out;
        std::ifstream in(theirs, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        // Both start at 1, a value neither case expects, so a colour left unset would show.
        uint32_t background = 1, text = 1;
        ASSERT_TRUE(ReadFixedColourBitmap(bytes.str(), background, text));
        EXPECT_EQ(background, c.background);
        EXPECT_EQ(text, c.text);
    }
    uint32_t b = 0, t = 0;
    // A bitmap cut to 40 bytes is refused through the return value and not taken for colours.
    EXPECT_FALSE(ReadFixedColourBitmap(FixedColourBitmap(1, 2).substr(0, 40), b, t));
}

}  // namespace
