// The preview window in the process (Qt's offscreen platform): prompt boxes
// that move across pages with Enter and Backspace and write the listing's
// answers, thumbnails produced ahead on the worker, and output from the
// preview: printed to the private CUPS PDF printer and exported to PDF, both
// read back by pdftotext; a printer that cannot take the job says so.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QScrollArea>
#include <QTest>
#include <QTimer>

#include <functional>
#include <QToolButton>

#include <unistd.h>

#include <chrono>
#include <QPainter>

#include <cstdio>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "core/ZQ7DLG.h"
#include "core/ZQ7GlobalServices.h"
#include "core/ZQ7VGLOB.h"
#include "expr/Avaluador.h"
#include "expr/aliases.h"
#include "listing/CINFORME.h"
#include "listing/INFORME3.h"
#include "listing/ListingJobs.h"
#include "listing/ListingDesign.h"
#include "listing/INFOCONT.h"
#include "listing/PLANAD.h"
#include "listing/PreviewCache.h"
#include "listing/PreviewHints.h"
#include "listing/Runcanv.h"
#include "listing/windows/PREVIEW.h"
#include "printing/windows/ZQ7PRNDLF.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Printers.h"
#include "tests/platform/sql/TestServers.h"
#include "tests/xbase/ZQ7TAULAFixture.h"

namespace {

int Argc = 1;
char Arg0[] = "test_listingwin";
char* Argv[] = {Arg0, nullptr};

std::string PdfText(const std::string& Pdf) {
    std::string out;
    if (FILE* p = popen(("pdftotext -layout '" + Pdf + "' - 2>/dev/null").c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

class PreviewWindow : public ZQ7TAULAFixture {
protected:
    static void SetUpTestSuite() {
        if (!QApplication::instance()) {
            setenv("QT_QPA_PLATFORM", "offscreen", 0);
            new QApplication(Argc, Argv);
        }
    }
    void SetUp() override {
        ZQ7TAULAFixture::SetUp();
        RegisterListingClasses();
        SetScreenPixelsPerInch(96);
        CopyFile(FrameTableDataDir() + "/listingrun/CLIENTES.DBF", root_ + "/D/DATOS/CLIENTES.DBF", false);
        table_ = NewTable();
        table_->SetSubdir("D:\\DATOS");
        table_->SetTableName("CLIENTES.DBF");
        table_->OpenWithRetry();
        def_ = std::make_unique<TAliasDef>(nullptr);
        def_->Alias = "CLI";
        def_->SetTaula(table_);
        PreviewFreeSpaceProbe = [] { return 1LL << 40; };
        savedBox_ = MessageBoxHandler;
        MessageBoxHandler = [this](const std::string& Message, uint8_t, uint16_t, int, const std::string&) {
            messages_.push_back(Message);
            return 1;
        };
    }
    void TearDown() override {
        form_.reset();
        MessageBoxHandler = savedBox_;
        PreviewFreeSpaceProbe = nullptr;
        ListingPrintDialog = nullptr;
        ListingExportDialog = nullptr;
        ListingExportingWindow = nullptr;
        report_.reset();
        def_.reset();
        ZQ7TAULAFixture::TearDown();
    }
    // Page header and the customers' names, two on a 3-inch page: 7
    // customers on 4 pages.
    TInforme& Build(bool Prompts) {
        report_ = std::make_unique<TInforme>(nullptr);
        TInforme& r = *report_;
        r.NewSingleBand();
        r.SetCapiPeuPlana(true);
        r.SetCapiPeuInforme(false);
        r.NomTaulaPrincipal = "CLI";
        r.AddAliasDef(def_.get());
        r.ShowProgressWindow = false;
        r.SetPrinter(std::make_unique<TImagePrinter>(PaperDevice(2100, 762, 96, 0)));
        for (int i = 0; i < r.SectionCount(); ++i) r.Section(i)->SetTwipsBounds(0, 0, 9000, -1000);
        auto* f = new TFormula(&r);
        f->SetParent(r.Section(r.Detall));
        f->SetAvaluador(r.Evaluator());
        f->SetTwipsBounds(0, -100, 3000, -300);
        f->Font.Name = "DejaVu Sans";
        f->SetText("CLI.NOMBRE");
        if (Prompts) f->PromptId = 7;
        return r;
    }
    TFPreview& Open(TInforme& r) {
        form_ = std::make_unique<TFPreview>();
        form_->BeginPreview(r);
        form_->show();
        QApplication::processEvents();
        return *form_;
    }
    TZQ7Taula* table_ = nullptr;
    std::unique_ptr<TAliasDef> def_;
    std::unique_ptr<TInforme> report_;
    std::unique_ptr<TFPreview> form_;
    std::vector<std::string> messages_;
    TMessageBoxHandler savedBox_;
};

TEST_F(PreviewWindow, KeysPageAndAnEmptyPageBoxComesBack) {
    TFPreview& f = Open(Build(false));
    EXPECT_EQ(f.CurrentPage(), 1);
    EXPECT_FALSE(f.AntPlana->isEnabled());
    QTest::keyClick(&f, Qt::Key_PageDown);
    QTest::keyClick(&f, Qt::Key_PageDown);
    EXPECT_EQ(f.CurrentPage(), 3);
    QTest::keyClick(&f, Qt::Key_PageUp);
    EXPECT_EQ(f.CurrentPage(), 2);
    QTest::keyClick(&f, Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(f.CurrentPage(), f.Run()->PagesProduced());
    EXPECT_TRUE(f.Run()->Finished());
    EXPECT_FALSE(f.SegPlana->isEnabled());
    EXPECT_FALSE(f.Ultim->isEnabled());
    // A typed page beyond the end shows the last one.
    f.Edit1->setText("99");
    f.GoToTypedPage();
    EXPECT_EQ(f.CurrentPage(), f.Run()->PagesProduced());
    f.Edit1->setText("2");
    f.GoToTypedPage();
    EXPECT_EQ(f.CurrentPage(), 2);
    // Zoom stays within 10 and 200.
    for (int i = 0; i < 30; ++i) f.ZoomIn();
    EXPECT_EQ(f.Zoom(), 200);
    EXPECT_FALSE(f.FerGran->isEnabled());
    for (int i = 0; i < 30; ++i) f.ZoomOut();
    EXPECT_EQ(f.Zoom(), 10);
    EXPECT_FALSE(f.FerPetit->isEnabled());
}

// F6 (the lined-paper button) shades every other detail band of the pages,
// made again on the same page; a listing that allows no lined paper keeps
// the button off.
TEST_F(PreviewWindow, F6ShadesTheDetailBandsOnAndOff) {
    TInforme& r = Build(false);
    r.Section(r.Detall)->SetTwipsBounds(0, 0, 9000, -200);   // a band lined paper shades
    TFPreview& f = Open(r);
    auto shaded = [&f] {
        QImage image(f.Run()->PageWidth(), f.Run()->PageHeight(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        DrawPreviewPage(p, f.Page(), 100);
        p.end();
        int grey = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb c = image.pixel(x, y);
                grey += qRed(c) == qGreen(c) && qGreen(c) == qBlue(c) && (qRed(c) == 0xD0 || qRed(c) == 0xF0);
            }
        return grey > 100;
    };
    ASSERT_TRUE(f.BotoPautat->isEnabled());
    EXPECT_FALSE(f.BotoPautat->isChecked());
    EXPECT_FALSE(shaded());
    QTest::keyClick(&f, Qt::Key_F6);
    EXPECT_TRUE(r.LinedPaper);
    EXPECT_TRUE(f.BotoPautat->isChecked());
    EXPECT_EQ(f.CurrentPage(), 1);
    EXPECT_TRUE(shaded());
    QTest::keyClick(&f, Qt::Key_F6);
    EXPECT_FALSE(r.LinedPaper);
    EXPECT_FALSE(shaded());
    form_.reset();
    TInforme& plain = Build(false);
    plain.PermitePauta = false;
    TFPreview& g = Open(plain);
    EXPECT_FALSE(g.BotoPautat->isEnabled());
    QTest::keyClick(&g, Qt::Key_F6);
    EXPECT_FALSE(plain.LinedPaper);
}

// Printer set-up from the preview: the dialog's landscape answer on the CUPS
// printer gives landscape pages, unless the listing forces portrait; the
// listing language of the configuration stays.
TEST_F(PreviewWindow, PrinterSetUpRunsThePreviewAgainOnTheChosenPaper) {
    if (!EnsureTestServers("CUPS_SERVER", "cups") || TestEnv("ZQ_PDF_OUT").empty())
        SKIP_OR_FAIL_MISSING("the project's CUPS server is not running (scripts/servers.sh start cups)");
    Printer().Refresh();
    TZQ1ConfiguracioImpressora& config = ZQ7GLOB->PrinterConfiguration;
    config.Settings.PrinterName = TestEnv("ZQ_PDF_PRINTER");
    struct Case {
        TOrientacion forced;
        bool landscape;
    } cases[] = {{toNoForzarNinguna, true}, {toForzarVertical, false}};
    for (const Case& c : cases) {
        config.Orientation = 1;
        config.Settings.ListingLanguage = 2;
        TInforme& r = Build(false);
        r.Orientacion = c.forced;
        r.SetPrinter(nullptr);   // the user's printer
        TFPreview& f = Open(r);
        ASSERT_LT(f.Run()->PageWidth(), f.Run()->PageHeight());
        int asked = 0;
        f.SetupDialogAnswer = [&](TZQ7PrinterSetupDialog& Dialog, TZQ7PrintChoice& Choice) {
            ++asked;
            std::string name;
            GetPrinterDevMode(*Dialog.Printer, Choice.DevMode, name);
            Choice.PrinterName = Dialog.Printer->Name();
            Choice.DevMode.dmOrientation = 2;
            return true;
        };
        f.ConfigClick();
        EXPECT_EQ(asked, 1);
        EXPECT_TRUE(messages_.empty()) << messages_.front();
        ASSERT_NE(f.Run(), nullptr);
        EXPECT_EQ(f.Run()->PageWidth() > f.Run()->PageHeight(), c.landscape) << c.forced;
        EXPECT_EQ(config.Orientation == 1, !c.landscape) << c.forced;
        EXPECT_EQ(config.Settings.ListingLanguage, 2);
        form_.reset();
    }
    config.Orientation = 1;
    config.Settings.ListingLanguage = 1;
}

TEST_F(PreviewWindow, PromptsMoveAcrossPagesWithEnterAndBackspace) {
    TInforme& r = Build(true);
    TFPreview& f = Open(r);
    ASSERT_EQ(f.PromptBoxes().size(), 2u);
    EXPECT_EQ(f.PromptBoxes()[0]->text(), "ANA");
    QLineEdit* first = f.PromptBoxes()[0];
    first->setFocus();
    QApplication::processEvents();
    first->selectAll();
    QTest::keyClicks(first, "ANITA");
    EXPECT_EQ(r.PromptAnswers.Get(0), "ANITA");
    QTest::keyClick(first, Qt::Key_Return);
    ASSERT_EQ(QApplication::focusWidget(), f.PromptBoxes()[1]);
    // Enter in the page's last box goes on to the next page's first box.
    QTest::keyClick(f.PromptBoxes()[1], Qt::Key_Return);
    EXPECT_EQ(f.CurrentPage(), 2);
    QLineEdit* third = f.PromptBoxes().at(0);
    ASSERT_EQ(QApplication::focusWidget(), third);
    EXPECT_EQ(third->text(), "CARLA");
    // Backspace at its start goes back to page 1's last box.
    third->setCursorPosition(0);
    third->deselect();
    QTest::keyClick(third, Qt::Key_Backspace);
    EXPECT_EQ(f.CurrentPage(), 1);
    ASSERT_EQ(QApplication::focusWidget(), f.PromptBoxes()[1]);
    // The typed answer came back with the page.
    EXPECT_EQ(f.PromptBoxes()[0]->text(), "ANITA");
    // Backspace at the start of the first box of all does nothing.
    QLineEdit* box0 = f.PromptBoxes()[0];
    box0->setFocus();
    box0->setCursorPosition(0);
    box0->deselect();
    QTest::keyClick(box0, Qt::Key_Backspace);
    EXPECT_EQ(f.CurrentPage(), 1);
    // Enter through to the last box of the last page ends in the page box.
    f.PromptBoxes()[0]->setFocus();
    for (int i = 0; i < 10 && QApplication::focusWidget() != f.Edit1; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), f.Edit1);
    EXPECT_TRUE(f.Run()->Finished());
    EXPECT_EQ(f.CurrentPage(), f.Run()->PagesProduced());
}

// Record hints: each customer's name registers its area through the host's
// hook; F7 turns hint mode on, pointing at a name asks the display hook and
// shows its rows; paging back reads the areas from the cache; a click hands
// the record over (8). Without hooks no area is recorded and nothing shows.
TEST_F(PreviewWindow, F7RecordHintsShowTheHostsRecordUnderTheMouse) {
    struct Hooks {
        ~Hooks() {
            HintRecordHook = nullptr;
            HintDisplayHook = nullptr;
            PreviewHintMode = false;
        }
    } hooks;
    std::vector<std::string> recorded;
    HintRecordHook = [&](const std::string& Expression, const std::string& Value, TAvaluadorBasic*, std::string& Hint,
                         int& Id) {
        if (Expression != "CLI.NOMBRE") return false;
        recorded.push_back(Value);
        Hint = Value;
        Id = static_cast<int>(recorded.size());
        return true;
    };
    HintDisplayHook = [](int Id, const std::string& Hint, THintRecord& Record) {
        Record.FileNumber = 1;
        Record.Key = std::to_string(Id);
        Record.Title = "Cliente\0023";
        Record.Labels = {"Nombre", "Notas", ""};
        Record.Values = {Hint, "A & B < C", "segunda"};
        Record.Fields = {"NOMBRE", "NOTAS", ""};
        return true;
    };
    TFPreview& f = Open(Build(false));
    ASSERT_EQ(f.Page().Hints.size(), 2u);
    EXPECT_EQ(recorded.front(), "ANA");
    EXPECT_FALSE(PreviewHintMode);
    QTest::keyClick(&f, Qt::Key_F7);
    EXPECT_TRUE(PreviewHintMode);
    EXPECT_TRUE(f.BotoHint->isChecked());
    // the middle of the first name's area, at the window's zoom
    auto middle = [&f](const TPreviewHintItem& a) {
        return QPoint(static_cast<int>((a.Left + a.Right) / 2 * f.Zoom() / 100),
                      static_cast<int>(((a.Top + a.Bottom) / 2 - 4) * f.Zoom() / 100));
    };
    QPoint at = middle(f.Page().Hints[0]);
    f.ShowRecordHint(at, at);
    EXPECT_EQ(f.HintFileNumber, 1);
    EXPECT_EQ(f.HintKey, "1");
    EXPECT_EQ(f.HintKind, 3);
    EXPECT_EQ(f.HintFields, "NOMBRE;NOTAS");
    EXPECT_NE(f.HintText.find("<p class=\"titulo\" >Nombre</p><p class=\"descripcion\">ANA</p>"), std::string::npos)
        << f.HintText;
    EXPECT_NE(f.HintText.find("A   B &lt; C"), std::string::npos) << f.HintText;
    EXPECT_NE(f.HintText.find("src=\"IMGLST:3.BMP\">&nbsp;&nbsp;Cliente</p>"), std::string::npos) << f.HintText;
    // off the areas the hint goes
    f.ShowRecordHint(QPoint(1, 1), QPoint(1, 1));
    EXPECT_EQ(f.HintFileNumber, 0);
    EXPECT_TRUE(f.HintText.empty());
    // the third page's areas come back from the cache after paging back
    QTest::keyClick(&f, Qt::Key_PageDown);
    QTest::keyClick(&f, Qt::Key_PageDown);
    QTest::keyClick(&f, Qt::Key_PageUp);
    ASSERT_EQ(f.CurrentPage(), 2);
    ASSERT_EQ(f.Page().Hints.size(), 2u);
    EXPECT_EQ(f.Page().Hints[0].Text, "CARLA");
    // the zoom follows the window's width: the point is taken again
    at = middle(f.Page().Hints[0]);
    // the right button opens the chooser of the fields shown
    std::string chooser;
    f.HintChooserAnswer = [&](int File, const std::string&, const std::string& Defaults) {
        chooser = std::to_string(File) + " " + Defaults;
    };
    f.ShowRecordHint(at, at);
    f.OpenHintFieldChooser();
    EXPECT_EQ(chooser, "1 NOMBRE;NOTAS");
    // Space (as a click) on a record hands it over
    f.ShowRecordHint(at, at);
    QTest::keyClick(&f, Qt::Key_Space);
    EXPECT_EQ(f.result(), 8);
    // F7 again: mode off, the hint forgotten
    form_.reset();
    TFPreview& g = Open(Build(false));
    QTest::keyClick(&g, Qt::Key_F7);
    EXPECT_FALSE(PreviewHintMode);
    EXPECT_EQ(g.HintFileNumber, 0);
    // without the hooks: no areas, no hint, a click only zooms
    HintRecordHook = nullptr;
    HintDisplayHook = nullptr;
    form_.reset();
    TFPreview& h = Open(Build(false));
    EXPECT_TRUE(h.Page().Hints.empty());
    QTest::keyClick(&h, Qt::Key_F7);
    h.ShowRecordHint(at, at);
    EXPECT_TRUE(h.HintText.empty());
    QTest::mouseClick(h.Contenedor->widget(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_NE(h.result(), 8);
}

// While the worker produces pages ahead the mouse's moves are not followed:
// after each page the hint under the resting mouse is taken again.
TEST_F(PreviewWindow, F7HintIsTakenAgainAfterEachPageOfTheWorker) {
    struct Hooks {
        ~Hooks() {
            HintRecordHook = nullptr;
            HintDisplayHook = nullptr;
            PreviewHintMode = false;
        }
    } hooks;
    int recorded = 0, described = 0;
    HintRecordHook = [&](const std::string& Expression, const std::string& Value, TAvaluadorBasic*, std::string& Hint,
                         int& Id) {
        if (Expression != "CLI.NOMBRE") return false;
        Hint = Value;
        Id = ++recorded;
        return true;
    };
    HintDisplayHook = [&](int Id, const std::string& Hint, THintRecord& Record) {
        ++described;
        Record.FileNumber = 1;
        Record.Key = std::to_string(Id);
        Record.Labels = {"Nombre"};
        Record.Values = {Hint};
        Record.Fields = {"NOMBRE"};
        return true;
    };
    TFPreview& f = Open(Build(false));
    ASSERT_EQ(f.Page().Hints.size(), 2u);
    // The mouse rests on the second name of page 1 before hint mode is on.
    const TPreviewHintItem a = f.Page().Hints[1];
    const QPoint at(static_cast<int>((a.Left + a.Right) / 2 * f.Zoom() / 100),
                    static_cast<int>(((a.Top + a.Bottom) / 2 - 4) * f.Zoom() / 100));
    QCursor::setPos(f.Contenedor->widget()->mapToGlobal(at));
    QApplication::processEvents();
    QTest::keyClick(&f, Qt::Key_F7);
    ASSERT_TRUE(PreviewHintMode);
    EXPECT_EQ(f.HintKey, "") << "no move, no hint yet";
    ASSERT_EQ(described, 0);
    f.ShowThumbnails(true);
    for (int i = 0; i < 200 && !(f.Run()->Finished() && !f.Run()->AheadRunning() &&
                                 f.ThumbsList->count() == f.Run()->PagesProduced());
         ++i)
        QTest::qWait(20);
    ASSERT_TRUE(f.Run()->Finished());
    QApplication::processEvents();
    EXPECT_EQ(f.HintKey, "2") << "the second name of page 1, under the mouse";
    EXPECT_EQ(f.HintFileNumber, 1);
    // Once per page made ahead (pages 2 to 4).
    EXPECT_EQ(described, f.Run()->PagesProduced() - 1);
    // Hint mode off: the pages of a new run bring no hint.
    form_.reset();
    PreviewHintMode = false;
    described = 0;
    TFPreview& g = Open(Build(false));
    QCursor::setPos(g.Contenedor->widget()->mapToGlobal(at));
    g.ShowThumbnails(true);
    for (int i = 0; i < 200 && !(g.Run()->Finished() && !g.Run()->AheadRunning()); ++i) QTest::qWait(20);
    QApplication::processEvents();
    EXPECT_EQ(described, 0);
    EXPECT_EQ(g.HintKey, "");
}

// The correspondence outbox listing shows its attachment lines as links: a
// left click opens the attachment (taken out of the message's spool file,
// written here by Python from the file's published layout) with the program
// registered for its kind and deletes the copy afterwards; the right button's
// menu saves it where the person says. Another listing's same line is text.
TEST_F(PreviewWindow, OutboxListingOpensAndSavesTheAttachmentsOfItsLabels) {
    const std::string dir = root_ + "/adjuntos";
    std::filesystem::create_directories(dir);
    const std::string spool = dir + "/KVEMLX01.SPL";
    std::ofstream(dir + "/spool.py")
        << "import struct,sys\n"
           "sections=[(5,b'Factura.TXT\\0'+b'contenido de la factura\\n'),(5,b'otro.pdf\\0'+b'%PDF-1.4')]\n"
           "out=b'ZADERIZE2.0'\n"
           "for i,(kind,body) in enumerate(sections):\n"
           "    nxt=0 if i==len(sections)-1 else len(out)+5+len(body)\n"
           "    out+=struct.pack('<iB',nxt,kind)+body\n"
           "open(sys.argv[1],'wb').write(out)\n";
    ASSERT_EQ(std::system(("/usr/bin/python3 '" + dir + "/spool.py' '" + spool + "'").c_str()), 0)
        << "python3 could not write the spool file";
    // The program registered for .txt copies what it is given and says where it was.
    const std::string opener = dir + "/abrir.sh";
    std::ofstream(opener) << "#!/bin/sh\ncp \"$1\" '" << dir << "/abierto.txt'\nprintf '%s' \"$1\" > '" << dir
                          << "/ruta'\n";
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    const TZQ7GlobalServiceHooks savedHooks = GlobalServiceHooks;
    struct Restore {
        TZQ7GlobalServiceHooks hooks;
        ~Restore() { GlobalServiceHooks = hooks; }
    } restore{savedHooks};
    GlobalServiceHooks.ReadFileClassKey = [opener](const std::string& Key, std::string& Value,
                                                   std::vector<std::string>& Names) {
        // The registry's keys know no letter case.
        Names.clear();
        const std::string key = LowerCase(Key);
        if (key == ".txt") Value = "TxtFile";
        else if (key == "txtfile\\shell\\open\\command") Value = "\"" + opener + "\" \"%1\"";
        else return false;
        return true;
    };
    auto build = [&] {
        TInforme& r = Build(false);
        auto* l = new TETiqueta(&r);
        l->SetParent(r.Section(r.CapPlana));
        l->SetTwipsBounds(0, -200, 6000, -300);
        l->Font.Name = "DejaVu Sans";
        l->SetText("Fichero adjunto : Factura.TXT");
        DefineMemVariable(*r.Evaluator(), "FITXER_TMP_SPOOLER", Variant(spool));
        return &r;
    };
    form_ = std::make_unique<TFPreview>();
    TFPreview& f = *form_;
    f.ListingIdentification = ZQ7GLOB->TablePrefix + "LRM.DBF - ZQ7MAILI";
    ASSERT_TRUE(f.IsOutboxListing());
    f.BeginPreview(*build());
    f.show();
    QApplication::processEvents();
    ASSERT_EQ(f.AttachmentLabels.size(), 1u);
    EXPECT_EQ(f.AttachmentSpoolFile(), spool);
    f.ActualSize();
    f.Contenedor->widget()->repaint();
    ASSERT_EQ(f.AttachmentHitRects.size(), 1u);
    const QPoint on = f.AttachmentHitRects[0].center();
    QTest::mouseMove(f.Contenedor->widget(), QPoint(on.x(), f.AttachmentHitRects[0].bottom() + 40));
    EXPECT_EQ(f.AttachmentUnderMouse, -1);
    EXPECT_EQ(f.Contenedor->widget()->cursor().shape(), Qt::ArrowCursor);
    QTest::mouseMove(f.Contenedor->widget(), on);
    EXPECT_EQ(f.AttachmentUnderMouse, 0);
    EXPECT_EQ(f.Contenedor->widget()->cursor().shape(), Qt::PointingHandCursor);
    // The label is drawn as a link: blue over the page's black.
    const QImage shown = f.Contenedor->widget()->grab().toImage();
    bool blue = false;
    for (int x = f.AttachmentHitRects[0].left(); x <= f.AttachmentHitRects[0].right() && !blue; ++x)
        for (int y = f.AttachmentHitRects[0].top(); y <= f.AttachmentHitRects[0].bottom() && !blue; ++y)
            blue = shown.pixelColor(x, y).blue() > 200 && shown.pixelColor(x, y).red() < 90 &&
                   shown.pixelColor(x, y).green() < 90;
    EXPECT_TRUE(blue);
    // A left click opens it, waits and deletes the copy; the zoom stays.
    const double zoom = f.Zoom();
    QTest::mouseClick(f.Contenedor->widget(), Qt::LeftButton, Qt::NoModifier, on);
    std::ifstream opened(dir + "/abierto.txt");
    const std::string text((std::istreambuf_iterator<char>(opened)), {});
    EXPECT_EQ(text, "contenido de la factura\n");
    std::ifstream where(dir + "/ruta");
    const std::string copy((std::istreambuf_iterator<char>(where)), {});
    EXPECT_NE(copy.find("Factura.TXT"), std::string::npos) << copy;
    EXPECT_FALSE(std::filesystem::exists(copy)) << "the copy given to the program is deleted";
    EXPECT_EQ(f.Zoom(), zoom);
    EXPECT_TRUE(messages_.empty());
    // Without a program for its kind the click says so.
    GlobalServiceHooks.ReadFileClassKey = nullptr;
    QTest::mouseClick(f.Contenedor->widget(), Qt::LeftButton, Qt::NoModifier, on);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find(".txt"), std::string::npos) << messages_[0];
    // The right button's menu saves it under the name chosen, as chosen.
    std::string asked;
    f.SaveAttachmentAnswer = [&](const std::string& Name) {
        asked = Name;
        return dir + "/Guardada.txt";
    };
    QTest::mouseClick(f.Contenedor->widget(), Qt::RightButton, Qt::NoModifier, on);
    ASSERT_TRUE(f.PopUpMenuFitxerAdjunt->isVisible());
    QAction* save = f.PopUpMenuFitxerAdjunt->findChild<QAction*>("GuardarDatosAdjuntos");
    ASSERT_TRUE(save);
    f.PopUpMenuFitxerAdjunt->hide();
    save->trigger();
    EXPECT_EQ(asked, "factura.txt");
    std::ifstream saved(dir + "/Guardada.txt");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(saved)), {}), "contenido de la factura\n");
    // Cancelled: nothing written.
    f.SaveAttachmentAnswer = [](const std::string&) { return std::string(); };
    save->trigger();
    EXPECT_FALSE(std::filesystem::exists(dir + "/guardada.txt"));
    // The same line in another listing is plain text and a click zooms.
    form_.reset();
    form_ = std::make_unique<TFPreview>();
    TFPreview& g = *form_;
    g.ListingIdentification = "VLLRD.DBF - CLIENTES";
    g.BeginPreview(*build());
    g.show();
    QApplication::processEvents();
    EXPECT_TRUE(g.AttachmentLabels.empty());
    const bool whole = g.FitPage();
    QTest::mouseClick(g.Contenedor->widget(), Qt::LeftButton, Qt::NoModifier, on);
    EXPECT_NE(g.FitPage(), whole);
}

TEST_F(PreviewWindow, ThumbnailsArriveFromTheWorker) {
    TFPreview& f = Open(Build(false));
    f.ShowThumbnails(true);
    for (int i = 0; i < 200 && !(f.Run()->Finished() && !f.Run()->AheadRunning() &&
                                 f.ThumbsList->count() == f.Run()->PagesProduced());
         ++i)
        QTest::qWait(20);
    ASSERT_TRUE(f.Run()->Finished());
    EXPECT_EQ(f.ThumbsList->count(), f.Run()->PagesProduced());
    // A click on a thumbnail shows its page.
    QListWidgetItem* third = f.ThumbsList->item(2);
    ASSERT_NE(third, nullptr);
    Q_EMIT f.ThumbsList->itemClicked(third);
    EXPECT_EQ(f.CurrentPage(), 3);
    EXPECT_FALSE(third->icon().isNull());
}

TEST_F(PreviewWindow, ANearlyFullTemporaryDriveSwitchesThumbnailsAndSearchOff) {
    PreviewFreeSpaceProbe = [] { return 99999999LL; };
    TFPreview& f = Open(Build(false));
    EXPECT_FALSE(f.Run()->CacheOn());
    EXPECT_FALSE(f.BotoThumbs->isEnabled());
    ASSERT_EQ(messages_.size(), 1u);   // said once
    f.ToggleSearch();
    f.EditBusca->setText("ELENA");
    f.Search(0);
    EXPECT_EQ(messages_.size(), 2u);
    EXPECT_EQ(f.CurrentPage(), 1);
    // Paging still works: pages are produced again.
    f.GoNext();
    f.GoNext();
    f.GoPrevious();
    EXPECT_EQ(f.CurrentPage(), 2);
    EXPECT_EQ(messages_.size(), 2u);
}

// The same on a real drive: a 20 MB memory file system, mounted in a mount
// namespace of its own (unshare), as the temporary folder; the cache reads
// its free space by statvfs and the df of the drive agrees.
TEST_F(PreviewWindow, ASmallTemporaryDriveSwitchesTheCacheOffByItsFreeSpace) {
    if (const char* small = std::getenv("ZQ_SMALL_TEMP_DRIVE")) {
        setenv("TMPDIR", small, 1);   // the fixture's own temporary folder set aside
        PreviewFreeSpaceProbe = nullptr;
        const long long free = TemporaryDriveFreeSpace();
        EXPECT_GT(free, 0);
        EXPECT_LT(free, kPreviewCacheMinFree);
        std::string df;
        if (FILE* p = popen("df -B1 --output=avail \"$TMPDIR\" | tail -1", "r")) {
            char buf[256];
            while (size_t n = fread(buf, 1, sizeof buf, p)) df.append(buf, n);
            pclose(p);
        }
        EXPECT_NEAR(static_cast<double>(std::atoll(df.c_str())), static_cast<double>(free), 1e6) << df;
        TFPreview& f = Open(Build(false));
        EXPECT_FALSE(f.Run()->CacheOn());
        EXPECT_FALSE(f.BotoThumbs->isEnabled());
        EXPECT_EQ(messages_.size(), 1u);
        f.GoNext();
        f.GoNext();
        f.GoPrevious();
        EXPECT_EQ(f.CurrentPage(), 2);
        return;
    }
    ASSERT_EQ(std::system("command -v unshare >/dev/null 2>&1"), 0) << "unshare (util-linux) is not installed";
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const std::string dir = "/tmp/zq-smalltemp-" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    const std::string cmd = "unshare -r -m sh -c 'mount -t tmpfs -o size=20m tmpfs " + dir +
                            " || exit 3; ZQ_SMALL_TEMP_DRIVE=" + dir + " TMPDIR=" + dir + " \"" + self +
                            "\" --gtest_filter=PreviewWindow.ASmallTemporaryDrive*' 2>&1";
    std::string out;
    int status = -1;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        status = pclose(p);
    }
    std::filesystem::remove(dir);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

TEST_F(PreviewWindow, ExportToPdfReadBackCrosscheck) {
    if (std::system("command -v pdftotext >/dev/null 2>&1") != 0)
        SKIP_OR_FAIL_MISSING("pdftotext (poppler-utils) is not installed");
    TInforme& r = Build(false);
    TFPreview& f = Open(r);
    f.GoNext();
    const std::string pdf = root_ + "/D/DATOS/LISTADO.PDF";
    ListingExportDialog = [&](TListingExportChoice& c) {
        c.FilterIndex = 5;
        c.FileName = pdf;
        return true;
    };
    ListingExportingWindow = [](TInforme&, const std::function<void()>& Job) { Job(); };
    f.ExportClick();
    EXPECT_TRUE(messages_.empty()) << messages_.front();
    const std::string text = PdfText(pdf);
    for (const char* name : {"ANA", "BENITO", "ELENA", "GLORIA"}) EXPECT_NE(text.find(name), std::string::npos) << text;
    // The preview runs on, back on the page it showed.
    ASSERT_NE(f.Run(), nullptr);
    EXPECT_EQ(f.CurrentPage(), 2);
    f.GoNext();
    EXPECT_EQ(f.CurrentPage(), 3);
}

TEST_F(PreviewWindow, PrintToTheCupsPdfPrinterCrosscheck) {
    if (!EnsureTestServers("CUPS_SERVER", "cups") || TestEnv("ZQ_PDF_OUT").empty())
        SKIP_OR_FAIL_MISSING("the project's CUPS server is not running (scripts/servers.sh start cups)");
    if (std::system("command -v pdftotext >/dev/null 2>&1") != 0)
        SKIP_OR_FAIL_MISSING("pdftotext (poppler-utils) is not installed");
    Printer().Refresh();
    ZQ7GLOB->PrinterConfiguration.Settings.PrinterName = TestEnv("ZQ_PDF_PRINTER");
    TInforme& r = Build(false);
    r.SetPrinter(nullptr);   // the user's printer
    r.JobTitle = "zqpreview" + std::to_string(getpid());
    int asked = 0;
    ListingPrintDialog = [&](TInforme&, TListingPrintRequest&) { return ++asked > 0; };
    TFPreview& f = Open(r);
    PreviewPrinted = false;
    f.PrintClick();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(messages_.empty()) << messages_.front();
    EXPECT_TRUE(PreviewPrinted) << "a print from the preview is not told";
    namespace fs = std::filesystem;
    std::string pdf;
    for (int i = 0; i < 600 && pdf.empty(); ++i) {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(TestEnv("ZQ_PDF_OUT"), ec)) {
            const std::string name = e.path().filename().string();
            if (name.rfind(r.JobTitle, 0) != 0 || e.path().extension() != ".pdf") continue;
            auto size = fs::file_size(e.path(), ec);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            if (!ec && size > 0 && size == fs::file_size(e.path(), ec)) pdf = e.path().string();
        }
        if (pdf.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_FALSE(pdf.empty()) << "no PDF from the printer in " << TestEnv("ZQ_PDF_OUT");
    const std::string text = PdfText(pdf);
    for (const char* name : {"ANA", "DAVID", "GLORIA"}) EXPECT_NE(text.find(name), std::string::npos) << text;
    fs::remove(pdf);
    EXPECT_NE(f.Run(), nullptr);
    EXPECT_EQ(f.CurrentPage(), 1);
}

TEST_F(PreviewWindow, APrinterThatCannotTakeTheJobSaysSo) {
    TInforme& r = Build(false);
    ListingPrintDialog = [&](TInforme&, TListingPrintRequest&) { return true; };
    TFPreview& f = Open(r);
    // The report's printer cannot begin a document.
    f.EndPreview();
    r.SetPrinter(std::make_unique<TNoPrinter>());
    f.BeginPreview(r);
    PreviewPrinted = false;
    f.PrintClick();
    EXPECT_FALSE(PreviewPrinted) << "a print that failed is told as printed";
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_FALSE(messages_[0].empty());
    EXPECT_NE(f.Run(), nullptr);   // the preview stays open
    EXPECT_EQ(f.result(), 0);
}

TEST_F(PreviewWindow, EscLeavesWithFourAndTheFinalButtonAcceptsWhenAsked) {
    TFPreview& f = Open(Build(false));
    QTest::keyClick(&f, Qt::Key_Escape);
    EXPECT_EQ(f.result(), 4);
    f.setResult(0);
    f.PrintIsAccept = true;
    PreviewPrinted = false;
    f.PrintClick();
    EXPECT_EQ(f.result(), 5);
    EXPECT_FALSE(PreviewPrinted) << "accepting is no print";
    f.setResult(0);
    f.DefinirLlistat->click();
    EXPECT_EQ(f.result(), 6);
}

// ---- the runner's entry ----

class RunnerPreview : public PreviewWindow {
protected:
    void SetUp() override {
        PreviewWindow::SetUp();
        CopyFile(FrameTableDataDir() + "/listingrun/CLIENTES.DBF", root_ + "/G/KORVO/CLIENTES.DBF", false);
        CopyFile(FrameTableDataDir() + "/listing/PREVIEW.IFR", root_ + "/G/KORVO/PREVIEW.IFR", false);
        ListingDesignerWarning = [this](const std::string&, const std::string& Message) {
            warnings_.push_back(Message);
        };
        InstallPreviewWindow();
    }
    void TearDown() override {
        FreePreviewForm();
        runner_.reset();
        aliases_.reset();
        ListingDesignerWarning = nullptr;
        ListingPreviewWindow = nullptr;
        PreviewWindow::TearDown();
    }
    TInforme3& Runner() {
        aliases_ = std::make_unique<TLlistaAliases>(nullptr);
        runner_ = std::make_unique<TInforme3>(nullptr);
        runner_->SetLListaAliases(aliases_.get());
        runner_->SetFitxerInforme("G:\\KORVO\\PREVIEW.IFR");
        if (TDataSet* t = runner_->GetReport().MainTable()) t->Open();
        return *runner_;
    }
    // Runs the preview; Look sees the window once it is up, then it is left with Esc.
    int Run(TInforme3& R, const std::function<void(TFPreview&)>& Look) {
        QTimer::singleShot(0, [&] {
            TFPreview& f = PreviewForm();
            if (Look) Look(f);
            QTest::keyClick(&f, Qt::Key_Escape);
        });
        return R.ShowPreviewWindow();
    }
    std::unique_ptr<TLlistaAliases> aliases_;
    std::unique_ptr<TInforme3> runner_;
    std::vector<std::string> warnings_;
};

TEST_F(RunnerPreview, TheRunnersSwitchesSetTheButtons) {
    struct Case {
        int kind;
        bool config, host;
        bool configOn, defineOn, sendOn, accept;
    } cases[] = {
        {0, true, false, true, true, true, false},
        {1, false, false, true, true, true, true},    // letters: configure whatever the switch says
        {2, false, false, false, true, true, true},
        {0, true, true, true, false, false, false},   // a host program: no designer, no sending
    };
    for (const Case& k : cases) {
        TInforme3& r = Runner();
        r.PreviewKind = k.kind;
        r.ConfigButtonEnabled = k.config;
        r.SendButtonEnabled = true;
        ZQ7GLOB->HostProgramCode = k.host ? "QX" : "";
        bool seen = false;
        const int result = Run(r, [&](TFPreview& f) {
            seen = true;
            EXPECT_EQ(f.Config->isEnabled(), k.configOn) << k.kind;
            EXPECT_EQ(f.DefinirLlistat->isEnabled(), k.defineOn) << k.kind;
            EXPECT_EQ(f.ZQ7BotoF2->isEnabled(), k.sendOn) << k.kind;
            EXPECT_EQ(f.PrintIsAccept, k.accept) << k.kind;
            EXPECT_EQ(f.ListingIdentification, "G:\\KORVO\\PREVIEW.IFR");
            EXPECT_EQ(f.CurrentPage(), 1);
        });
        ZQ7GLOB->HostProgramCode.clear();
        EXPECT_TRUE(seen);
        EXPECT_EQ(result, 4);
        // The run's data closed; the report keeps its own printer.
        EXPECT_FALSE(r.GetReport().DataOpen());
        EXPECT_FALSE(PreviewForm().isVisible());
    }
}

TEST_F(RunnerPreview, ARunWithoutPagesWarnsAndAnswersFour) {
    TInforme3& r = Runner();
    r.GetReport().MainCondition = "1=2";
    TPrinter* own = r.GetReport().Printer();
    bool shown = false;
    QTimer::singleShot(0, [&] {
        shown = PreviewForm().isVisible();
        if (shown) PreviewForm().done(2);
    });
    EXPECT_EQ(r.ShowPreviewWindow(), 4);
    EXPECT_FALSE(shown);
    ASSERT_EQ(warnings_.size(), 1u);
    EXPECT_FALSE(r.GetReport().DataOpen());
    EXPECT_EQ(r.GetReport().Printer(), own);
}

TEST(PreviewExportHint, FiveKindsOnOneLineOrSevenOnTwo) {
    EXPECT_EQ(PreviewExportKindsList(false), "Texto,   Texto Delimitado,   Excel,   Excel con T\xEDtulos,   Documento PDF");
    EXPECT_EQ(PreviewExportKindsList(true),
              "Texto,   Texto Delimitado,   Excel,   Excel con T\xEDtulos,   Documento PDF, \r"
              "  Facturae v3.2,   Facturae v3.2 firmada");
    struct Case {
        int kind;
        const char* image;
        int hint;
    } cases[] = {{0, "tBoto_FIN_Impres", 266}, {1, "tBOTO_FIN_Carta", 269}, {2, "tBoto_FIN_eMail", 246},
                 {3, "tBoto_FIN_SerieEMail", 267}, {4, "tBoto_FIN_Fax", 246}, {5, "tBoto_FIN_SerieFax", 268},
                 {9, "tBoto_FIN_SerieFax", 246}};
    for (const Case& k : cases) {
        EXPECT_EQ(PreviewFinalButton(k.kind).Image, k.image) << k.kind;
        EXPECT_EQ(PreviewFinalButton(k.kind).HintText, k.hint) << k.kind;
    }
}

}  // namespace
