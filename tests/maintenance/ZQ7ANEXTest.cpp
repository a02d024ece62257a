// The images and documents window over an articles table with an image field
// (CODIGO, COIMAGEN): exporting a copy, a picture document becoming the
// record's image, the fixed colour of mode 2 and the sorting by a column.
#include <QApplication>
#include <QWidget>

#include <cstdlib>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7Memo.h"
#include "controls/windows/ZQ7SGRID.h"
#include "core/ZQ7DLG.h"
#include "core/ZQ7VGLOB.h"
#include "maintenance/RecordAnnexes.h"
#include "maintenance/windows/ZQ7ANEX.h"
#include "maintenance/windows/ZQ7ANEX1.h"
#include "maintenance/windows/ZQ7ANEX2.h"
#include "controls/windows/ZQ7Edit.h"
#include "controls/windows/zq7dtpck.h"
#include "xbase/RecordImages.h"
#include <sys/stat.h>
#include <ctime>
#include <functional>
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinPath.h"
#include "platform/ui/windows/Forms.h"
#include "platform/win/WinFiles.h"
#include "tests/RunCommand.h"
#include "tests/maintenance/ArticlesDrive.h"
#include "tests/platform/sql/TestServers.h"
#include "xbase/DataConnections.h"
#include "xbase/ZQ7TAULA.h"

namespace {

// Drives the window of a record's images and documents, and its two dialogs, without a person. The
// fixture writes a one-record table and an empty store and opens the table through the program's
// own functions. Message boxes are answered from answer and noted in shown, and the tests fill the
// hooks AskExportName, ChooseFixedColour, ChooseColour and AskImageToList with functions that give
// the reply. Files go into the store first, then the window or dialog is built and its handler
// called directly; the files, the grid and the image field are compared afterwards.
const char* const kWriter =
    "import dbf, sys\n"
    "tb = dbf.Table(sys.argv[1], 'CODIGO C(3); NOMBRE C(20); COIMAGEN C(10)', dbf_type='db3', codepage='cp1252')\n"
    "tb.open(dbf.READ_WRITE)\n"
    "tb.append(('101', 'Abaco', ''))\n"
    "tb.close()\n";

// The windows under test work on the fixture's table through a plain pointer. They are locals of
// the test bodies, so they are gone before TearDown closes and deletes it.
class AnnexWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string missing = articles::MissingTools(); !missing.empty()) SKIP_OR_FAIL_MISSING(missing);
        root_ = articles::MakeDrive("zqanexw", {"IMG"});
        ASSERT_FALSE(root_.empty());
        int st = -1;
        std::ofstream(root_ + "/w.py") << kWriter;
        const std::string out = RunCmd("/usr/bin/python3 " + root_ + "/w.py " + root_ + "/D/DATOS/VLART01.DBF 2>&1", &st);
        ASSERT_EQ(st, 0) << out;
        articles::SetGlobals();
        ZQ7GLOB->Fitxers[1].Tags.clear();
        OpenDataConnections();
        Application->Initialize();
        // Reads answer when it is called, so a test can change the reply from case to case. The
        // values used here are 1 for OK, 2 for Cancel, 6 for Yes and 7 for No.
        MessageBoxHandler = [this](const std::string& m, uint8_t, uint16_t, int, const std::string&) {
            shown.push_back(m);
            return answer;
        };
        table = new TZQ7Taula(nullptr);
        table->SetName("VLART");
        OpenTableByNumber(table, 1);
    }
    void TearDown() override {
        if (table) {
            table->Close();
            delete table;
        }
        MessageBoxHandler = nullptr;
        articles::DropDrive(root_);
    }
    void Write(const std::string& StoreName, const std::string& Text) {
        std::ofstream(root_ + "/D/DATOS/IMG/" + StoreName, std::ios::binary) << Text;
    }
    bool Stored(const std::string& StoreName) { return FileExists(root_ + "/D/DATOS/IMG/" + StoreName); }
    // A file that cannot be opened reads as an empty string, so a match with known content also
    // proves that the file is there.
    std::string Read(const std::string& Native) {
        std::ifstream in(Native, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The image field as Perl's XBase reads it.
    std::string ImageField() {
        // Perl prints element 1, because get_record puts the deletion mark in element 0, and cuts
        // the blanks that pad the field to its ten characters.
        int st = -1;
        const std::string out = RunCmd("perl -MXBase -e 'my $t = new XBase(name => \"" + root_ +
                                           "/D/DATOS/VLART01.DBF\") or die; my @v = $t->get_record(0, \"COIMAGEN\"); "
                                           "print $v[1] =~ s/\\s+$//r' 2>&1",
                                       &st);
        EXPECT_EQ(st, 0) << out;
        return out;
    }
    std::string root_;
    TZQ7Taula* table = nullptr;
    std::vector<std::string> shown;
    int answer = 1;
};

// F4 copies the row's file where the person says; a name without a dot takes
// the row's extension; an existing file is replaced only after OK (45029),
// Cancel asks for another name.
TEST_F(AnnexWindow, ExportCopiesTheRowsFileAndAsksBeforeReplacing) {
    Write("VLART$Z001$$101$$Contrato.pdf", "contrato");
    TZQ7ANEXF w(table, nullptr, 0, 0);
    // Row 0 holds the titles and row 1 the record's image, present even when there is none, so the
    // only document is row 2.
    ASSERT_EQ(w.LListaArxius->RowCount(), 3);
    w.LListaArxius->SetRow(2);
    const std::string out = root_ + "/fuera";
    std::ofstream(out + ".pdf") << "viejo";
    struct Case {
        int answer;                   // to 45029
        std::vector<std::string> asked;  // names given, "" cancels
        const char* content;          // of fuera.pdf afterwards
    };
    // The refusal goes first, because the second case overwrites fuera.pdf. With 2 the window asks
    // for a name again and the empty one ends the export, leaving viejo; with 1 the copy replaces
    // it.
    const Case cases[] = {{2, {out, ""}, "viejo"}, {1, {out}, "contrato"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        shown.clear();
        answer = c.answer;
        size_t next = 0;
        std::vector<std::string> proposed;
        // Once the given names are used up it returns an empty one, which cancels, so a further
        // request cannot go round for ever.
        w.AskExportName = [&](const std::string& Proposed) {
            proposed.push_back(Proposed);
            return next < c.asked.size() ? c.asked[next++] : std::string();
        };
        w.ExportCurrent(false);
        EXPECT_EQ(proposed.front(), "Contrato.pdf");
        EXPECT_EQ(shown.size(), 1u);
        EXPECT_EQ(Read(out + ".pdf"), c.content);
    }
}

// A company picture document becomes the image (it leaves the list), a shared
// one is copied (it stays); the record's image field takes its key.
TEST_F(AnnexWindow, PictureDocumentBecomesTheRecordsImage) {
    struct Case {
        const char* document;
        const char* image;
        bool stays;
    };
    // The image's name is the document's without "$$" and its title: VLART101$$Plano.bmp gives
    // VLART101.bmp. The shared document has to stay because it belongs to the other companies too.
    const Case cases[] = {{"VLART$Z001$$101$$Foto.jpg", "VLART$Z001$$101.jpg", false},
                          {"VLART101$$Plano.bmp", "VLART101.bmp", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        Write(c.document, "imagen");
        // The window is made anew for each case, after the file is written, so that the document
        // is in its list as row 2.
        TZQ7ANEXF w(table, nullptr, 0, 0);
        w.LListaArxius->SetRow(2);
        w.UseAsImage();
        EXPECT_TRUE(Stored(c.image));
        EXPECT_EQ(Stored(c.document), c.stays);
        EXPECT_EQ(ImageField(), "101");
        // Cells takes the column first: column 2 is the extension, shown in capitals, and row 1
        // the image.
        EXPECT_EQ(w.LListaArxius->Cells(2, 1), UpperCase(ExtractFileExt(c.image)));
        // Both files go, so that the next case does not find the image of this one.
        DeleteFile(root_ + "/D/DATOS/IMG/" + c.image);
        DeleteFile(root_ + "/D/DATOS/IMG/" + c.document);
    }
}

// Mode 2: the fixed colour chosen becomes a 1 x 2 bitmap under the image's
// name (replacing a picture), read back as the image row's colours.
TEST_F(AnnexWindow, FixedColourIsStoredAsTheImageAndReadBack) {
    Write("VLART$Z001$$101.JPG", "foto");
    // The record is given its image before the window is built, which is why the image row starts
    // out as a .JPG and not as a colour.
    table->Edit();
    table->FieldByName("COIMAGEN")->SetAsString("101");
    table->Post();
    TZQ7ANEXF w(table, nullptr, 0, 2);
    ASSERT_TRUE(w.BotoColorFixeTPV->Visible());
    EXPECT_EQ(w.LListaArxius->Cells(2, 1), ".JPG");
    EXPECT_FALSE(w.ImageIsColour);
    // Takes the dialog's place: it writes the bitmap itself and hands back the same two colours,
    // here a green background and a blue text, as the lowest byte is red.
    w.ChooseFixedColour = [](std::string& Path, uint32_t& Back, uint32_t& Text) {
        WriteFixedColourBitmap(Path, 0x0000FF00, 0x00FF0000, false);
        Back = 0x0000FF00;
        Text = 0x00FF0000;
        return true;
    };
    w.FixedColourClick();
    // The picture has to go, because it shares its name with the bitmap up to the extension and
    // the record's field holds only the key 101, which could not tell them apart.
    EXPECT_FALSE(Stored("VLART$Z001$$101.JPG"));
    ASSERT_TRUE(Stored("VLART$Z001$$101.BMP"));
    EXPECT_TRUE(w.ImageIsColour);
    EXPECT_EQ(w.Background, 0x0000FF00u);
    EXPECT_EQ(w.TextColour, 0x00FF0000u);
    EXPECT_EQ(w.LListaArxius->Cells(1, 1), "");  // a colour has no date
    // A picture is taken only when the variable names a folder. The window is shown and its events
    // are run first, so that it is laid out when grabbed.
    if (const char* shots = std::getenv("ZQ_SCREENSHOT_DIR")) {
        w.Show();
        Application->ProcessMessages();
        w.Handle()->grab().save(QString::fromStdString(std::string(shots) + "/record-annexes-mode2.png"), "PNG", 9);
    }
}

// The fixed colour dialog: the path by the location, replacing asked (1975),
// the bitmap written.
TEST_F(AnnexWindow, FixedColourDialogMovesThePathByTheLocation) {
    const std::string company = "D:\\DATOS\\IMG\\VLART$Z001$$101", shared = "D:\\DATOS\\IMG\\VLART101";
    struct Case {
        const char* from;
        int location;
        bool existing;  // a file of the new path is there
        int answer;     // to 1975
        const char* to; // nullptr: the dialog stays
    };
    // Location 0 is all companies and 1 this one only. Going from shared to company meets the JPG
    // written there: 7 leaves the dialog open, and 6 lets it replace the file.
    const Case cases[] = {{"company", 0, false, 1, "shared"},
                          {"shared", 1, true, 7, nullptr},
                          {"shared", 1, true, 6, "company"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " " + std::to_string(c.location));
        const std::string from = std::string(c.from) == "company" ? company : shared;
        if (c.existing) Write("VLART$Z001$$101.JPG", "foto");
        shown.clear();
        answer = c.answer;
        TZQ7ANEX2F d(nullptr, from, 0xFFFFFF, 0);
        // Both forms of the path give the same key: what follows "$Z001$$" in the company's, and
        // what follows the table's name in the shared one.
        EXPECT_EQ(d.KeyText(), "101");
        d.Localizacion->SetItemIndex(c.location);
        // Only the background is chosen, so the text colour given to the constructor, 0, has to
        // come back from the file. The variable it is read into starts at 1 to show that.
        d.ChooseColour = [](uint32_t& Colour, const std::string&) {
            Colour = 0x00123456;
            return true;
        };
        d.ColorFonsClick();
        if (const char* shots = std::getenv("ZQ_SCREENSHOT_DIR"); shots && c.existing && c.answer == 6) {
            d.Show();
            Application->ProcessMessages();
            d.Handle()->grab().save(QString::fromStdString(std::string(shots) + "/fixed-colour-dialog.png"), "PNG", 9);
        }
        d.AceptarClick();
        if (!c.to) {
            EXPECT_NE(d.ModalResult, mrOk);
            EXPECT_EQ(shown.size(), 1u);
            continue;
        }
        ASSERT_EQ(d.ModalResult, mrOk);
        const std::string to = std::string(c.to) == "company" ? company : shared;
        EXPECT_EQ(d.Path, to);
        // Path carries no extension; the file written for it ends in .BMP.
        const std::string bytes = Read(MapPath(to + ".BMP"));
        uint32_t back = 0, text = 1;
        ASSERT_TRUE(ReadFixedColourBitmap(bytes, back, text));
        EXPECT_EQ(back, 0x00123456u);
        EXPECT_EQ(text, 0u);
        // A JPG under the same name counts as the image being replaced, so writing the BMP takes
        // it away.
        EXPECT_FALSE(FileExists(MapPath(to + ".JPG")));
    }
}

// A title click sorts by that column, the same one again reverses it; the
// image row stays first and the current document stays current.
TEST_F(AnnexWindow, TitleClicksSortTheDocumentsKeepingTheImageRow) {
    Write("VLART101$$b.txt", "x");
    Write("VLART101$$A.pdf", "x");
    Write("VLART101$$c.doc", "x");
    TZQ7ANEXF w(table, nullptr, 0, 0);
    auto names = [&] {
        std::string s;
        // Starts at row 1, so the image row's letter heads the result and a sort that moved that
        // row would show.
        for (int r = 1; r < w.LListaArxius->RowCount(); ++r) s += w.LListaArxius->Cells(0, r).substr(0, 1) + ",";
        return s;
    };
    const std::string image = w.LListaArxius->Cells(0, 1).substr(0, 1);
    struct Step {
        int column;
        std::string order;
    };
    // The window opens in ascending order of column 0, so the first click there already reverses
    // it. Column 2 is the extension: .doc, .pdf and .txt give c, A, b, and a second click b, A, c.
    // Back on column 0 the order starts upwards again.
    const Step steps[] = {{0, "c,b,A,"}, {2, "c,A,b,"}, {2, "b,A,c,"}, {0, "A,b,c,"}};
    // With the titles in row 0 and the image in row 1, A is row 2 and b row 3.
    w.LListaArxius->SetRow(3);  // "b"
    for (const Step& s : steps) {
        SCOPED_TRACE(s.column);
        w.SortBy(s.column);
        EXPECT_EQ(names(), image + "," + s.order);
        EXPECT_EQ(w.LListaArxius->Cells(0, w.LListaArxius->Row()), "b");
    }
}

// The document dialog's uses, each from the store as the case leaves it: the
// files there afterwards, the question asked and whether it closed.
TEST_F(AnnexWindow, DocumentDialogUsesDoTheirFileWork) {
    std::ofstream(root_ + "/alta.txt") << "nuevo";
    std::ofstream(root_ + "/foto.jpg") << "jpg";
    // These bases end at the key. The cases add "$$" where a document's name is to follow, and
    // leave it out for the image itself.
    const std::string company = RecordStoreBase("VLART01.DBF", "101", true),
                      shared = RecordStoreBase("VLART01.DBF", "101", false);
    struct Case {
        const char* what;
        std::vector<std::string> before;  // store files
        // A function and not a finished dialog, so that each one is built only after its case has
        // filled the store.
        std::function<TZQ7ANEX1F*()> make;
        std::string file, name;
        int location;
        int answer;                       // to a question, when one comes
        bool closes;
        std::vector<std::string> after;   // store files
        int asked;                        // questions and warnings shown
    };
    // Location 0 is all companies and 1 this one. A shared file narrowed to one company is copied,
    // since the others still use it, while a company's own file is moved. Adding a shared document
    // removes the company's twin unasked, but an image or document already under the target name
    // costs one question.
    const Case cases[] = {
        {"a shared document takes the place of its company twin",
         {"VLART$Z001$$101$$Alta.txt"},
         [&] { return new TZQ7ANEX1F(nullptr, auAddDocument, "VLART01.DBF", shared + "$$", "", false); },
         root_ + "/alta.txt", "Alta", 0, 6, true, {"VLART101$$Alta.txt"}, 0},
        {"a document that is not there is refused",
         {},
         [&] { return new TZQ7ANEX1F(nullptr, auAddDocument, "VLART01.DBF", shared + "$$", "", false); },
         root_ + "/nada.txt", "Nada", 0, 6, false, {}, 1},
        {"a JPG image replaces the BMP one once confirmed",
         {"VLART101.BMP"},
         [&] { return new TZQ7ANEX1F(nullptr, auAddImage, "VLART01.DBF", shared, "", false); },
         root_ + "/foto.jpg", "", 0, 6, true, {"VLART101.jpg"}, 1},
        {"a shared image not confirmed leaves everything",
         {"VLART101.BMP"},
         [&] { return new TZQ7ANEX1F(nullptr, auAddImage, "VLART01.DBF", shared, "", false); },
         root_ + "/foto.jpg", "", 0, 7, false, {"VLART101.BMP"}, 1},
        {"the image's name in the list is only asked; an existing one is confirmed",
         {"VLART101.JPG", "VLART$Z001$$101$$Foto.JPG"},
         [&] { return new TZQ7ANEX1F(nullptr, auImageToList, "VLART01.DBF", shared + "$$", ".JPG", false); },
         "", "Foto", 1, 6, true, {"VLART$Z001$$101$$Foto.JPG", "VLART101.JPG"}, 1},
        {"renaming to the same name does no file work",
         {"VLART101$$Plano.pdf"},
         [&] { return new TZQ7ANEX1F(nullptr, auRename, "VLART01.DBF", shared + "$$", ".pdf", false, "Plano"); },
         "", "Plano", 0, 6, true, {"VLART101$$Plano.pdf"}, 0},
        {"a shared document renamed for this company only is copied",
         {"VLART101$$Plano.pdf"},
         [&] { return new TZQ7ANEX1F(nullptr, auRename, "VLART01.DBF", shared + "$$", ".pdf", false, "Plano"); },
         "", "Plano nuevo", 1, 6, true, {"VLART$Z001$$101$$Plano$Nnuevo.pdf", "VLART101$$Plano.pdf"}, 0},
        {"a company document renamed over another is moved once confirmed",
         {"VLART$Z001$$101$$Plano.pdf", "VLART101$$Otro.pdf"},
         [&] { return new TZQ7ANEX1F(nullptr, auRename, "VLART01.DBF", company + "$$", ".pdf", true, "Plano"); },
         "", "Otro", 0, 6, true, {"VLART101$$Otro.pdf"}, 1},
        {"a company document moved to all companies",
         {"VLART$Z001$$101$$Plano.pdf"},
         [&] {
             // A change of location gets the whole base with the document's name in it, while a
             // rename gets it up to "$$" and the old name apart.
             return new TZQ7ANEX1F(nullptr, auChangeLocation, "VLART01.DBF", company + "$$Plano", ".pdf", true, "Plano");
         },
         "", "", 0, 6, true, {"VLART101$$Plano.pdf"}, 0},
        {"a shared image for this company only is copied",
         {"VLART101.JPG"},
         [&] { return new TZQ7ANEX1F(nullptr, auChangeLocation, "VLART01.DBF", shared, ".JPG", false); },
         "", "", 1, 6, true, {"VLART$Z001$$101.JPG", "VLART101.JPG"}, 0},
        {"an image moved onto another is asked; No keeps the dialog",
         {"VLART$Z001$$101.JPG", "VLART101.JPG"},
         [&] { return new TZQ7ANEX1F(nullptr, auChangeLocation, "VLART01.DBF", company, ".JPG", true); },
         "", "", 0, 7, false, {"VLART$Z001$$101.JPG", "VLART101.JPG"}, 1},
    };
    const std::string store = root_ + "/D/DATOS/IMG/";
    auto listing = [&] {
        std::vector<std::string> names;
        TSearchRec rec;
        for (int r = FindFirst(store + "*", faAnyFile, rec); r == 0; r = FindNext(rec))
            if (rec.Name != "." && rec.Name != "..") names.push_back(rec.Name);
        FindClose(rec);
        // The expected lists above are written in this byte order, where "$" comes before "1", so
        // a company file goes ahead of a shared one.
        std::sort(names.begin(), names.end());
        return names;
    };
    // KIRVOS keeps its data files' folder beside the dialogs' last folders
    ZQ7GLOB->LastFileFolder = "C:\\KIRVOS\\FICHEROS\\";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied for each case, so that the folder found afterwards was set by this dialog.
        ZQ7GLOB->LastDocumentFolder.clear();
        (void)std::system(("rm -f '" + store + "'*").c_str());
        for (const std::string& f : c.before) Write(f, "antes");
        shown.clear();
        answer = c.answer;
        std::unique_ptr<TZQ7ANEX1F> d(c.make());
        // Fills only the boxes that this use of the dialog shows; a case leaves the values it does
        // not need empty.
        if (d->NomDoc->Visible()) d->NomDoc->SetText(c.file);
        if (d->NomConst->Visible()) d->NomConst->SetText(c.name);
        d->Localizacion->SetItemIndex(c.location);
        d->DataF->SetDate(EncodeDate(2024, 3, 15));
        // Indexed by the dialog's Use, so the names have to stand in the order of its enumerators.
        // When several closing cases share a use, the last one's picture stays.
        static const char* const shotNames[] = {"annex-dialog-add-document.png", "annex-dialog-add-image.png",
                                                "annex-dialog-image-to-list.png", "annex-dialog-rename.png",
                                                "annex-dialog-change-location.png"};
        if (const char* shots = std::getenv("ZQ_SCREENSHOT_DIR"); shots && c.closes) {
            d->Show();
            Application->ProcessMessages();
            d->Handle()->grab().save(QString::fromStdString(std::string(shots) + "/" + shotNames[d->Use]), "PNG", 9);
        }
        d->AceptarClick();
        EXPECT_EQ(d->ModalResult == mrOk, c.closes);
        EXPECT_EQ(listing(), c.after);
        // The dialog keeps its own last folder, so this one has to come through each case
        // unchanged.
        EXPECT_EQ(ZQ7GLOB->LastFileFolder, "C:\\KIRVOS\\FICHEROS\\");
        // Only the two adding uses take a file from outside the store, so only they have a folder
        // to remember.
        if (c.closes && (d->Use == auAddDocument || d->Use == auAddImage))
            EXPECT_EQ(ZQ7GLOB->LastDocumentFolder, ExtractFilePath(c.file));
        EXPECT_EQ(static_cast<int>(shown.size()), c.asked);
        // The case is found by the words "same name" in its description, so the two texts have to
        // change together or this check no longer runs.
        if (std::string(c.what).find("same name") != std::string::npos) {
            // The date chosen, at noon.
            struct stat st {};
            ASSERT_EQ(stat((store + "VLART101$$Plano.pdf").c_str(), &st), 0);
            std::tm t{};
            localtime_r(&st.st_mtime, &t);
            // The rename left name and content alone, but the day set in DataF is put on the file,
            // in local time. tm_year counts from 1900 and tm_mon from 0, hence the additions.
            EXPECT_EQ(std::to_string(t.tm_year + 1900) + "-" + std::to_string(t.tm_mon + 1) + "-" +
                          std::to_string(t.tm_mday) + " " + std::to_string(t.tm_hour),
                      "2024-3-15 12");
        }
    }
}

// The record's image into the document list: a company image moves, the
// image field is emptied; a store that refuses the move is said, and the
// record keeps its image.
TEST_F(AnnexWindow, ImageGoesIntoTheListOrTheFailureIsSaid) {
    table->Edit();
    table->FieldByName("COIMAGEN")->SetAsString("101");
    table->Post();
    Write("VLART$Z001$$101.JPG", "foto");
    Write("VLART$Z001$$101$$Vieja.JPG", "otra");
    TZQ7ANEXF w(table, nullptr, 0, 0);
    // The window opens on the image row, where the image can go to the list but there is no
    // document to turn into an image.
    ASSERT_TRUE(w.BotoImagenALista->Visible());
    EXPECT_FALSE(w.BotoUsarImagenEnFicha->Visible());
    if (const char* shots = std::getenv("ZQ_SCREENSHOT_DIR")) {
        w.Show();
        Application->ProcessMessages();
        w.Handle()->grab().save(QString::fromStdString(std::string(shots) + "/record-annexes-image-row.png"), "PNG", 9);
    }
    // Takes the dialog's place: it checks what the window hands over and answers with a document
    // name, setting Chosen to say that it was accepted.
    w.AskImageToList = [](const std::string& Value, const std::string& Ext, bool Company, bool& Chosen) {
        EXPECT_EQ(Value, "101");
        EXPECT_EQ(Ext, ".JPG");
        EXPECT_TRUE(Company);
        Chosen = true;
        return std::string("Vieja");
    };
    // The target's folder entry cannot be replaced: a folder stands in its name.
    ASSERT_TRUE(DeleteFile(root_ + "/D/DATOS/IMG/VLART$Z001$$101$$Vieja.JPG"));
    // A file cannot be renamed over a folder, even by root, so the move fails whatever account
    // runs the tests.
    ForceDirectories(root_ + "/D/DATOS/IMG/VLART$Z001$$101$$Vieja.JPG");
    shown.clear();
    w.ImageToList();
    EXPECT_EQ(shown.size(), 1u);
    // The field may be emptied only after the file has moved; otherwise a failed move would leave
    // the record without its image.
    EXPECT_TRUE(Stored("VLART$Z001$$101.JPG"));
    EXPECT_EQ(ImageField(), "101");
    RemoveDir(root_ + "/D/DATOS/IMG/VLART$Z001$$101$$Vieja.JPG");
    shown.clear();
    // The same call on the same window has to succeed once the folder is gone, so the failure may
    // leave nothing behind that blocks another try.
    w.ImageToList();
    EXPECT_TRUE(shown.empty());
    EXPECT_FALSE(Stored("VLART$Z001$$101.JPG"));
    EXPECT_EQ(Read(root_ + "/D/DATOS/IMG/VLART$Z001$$101$$Vieja.JPG"), "foto");
    EXPECT_EQ(ImageField(), "");
    // The current row moves from the image to the document it has become.
    EXPECT_EQ(w.LListaArxius->Cells(0, w.LListaArxius->Row()), "Vieja");
}

}  // namespace
