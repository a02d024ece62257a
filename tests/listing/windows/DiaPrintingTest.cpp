// The progress window of a printed listing run over a table written by
// python3-dbf: it shows the page being printed and its Cancel button stops
// the run before the next page, leaving no printed document.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/TestDirs.h"
#include "core/Stdutils.h"
#include "expr/aliases.h"
#include "listing/CINFORME.h"
#include "listing/windows/DiaPrinting.h"
#include "listing/PLANAD.h"
#include "listing/Runcanv.h"
#include "platform/ui/windows/Forms.h"
#include "platform/ui/Printers.h"
#include "platform/ui/QtText.h"
#include "tests/platform/sql/TestServers.h"
#include "printing/windows/ZQ7PRNDLF.h"
#include "xbase/CB4Tables.h"
#include "xbase/ZQ1PtrCBDLL.h"

namespace {

const int offscreen = [] { return setenv("QT_QPA_PLATFORM", "offscreen", 0); }();

// On the detail of record CancelAt it presses the window's Cancel button;
// every detail notes the window's progress line.
class TCancelProbe : public TNouCustomControl {
public:
    TCancelProbe(TComponent* Owner, int CancelAt, std::vector<std::string>* Lines)
        : TNouCustomControl(Owner), cancelAt_(CancelAt), lines_(Lines) {}
    void PrintOn(TCanvas*, int, int, TRect&) override {
        ++count_;
        auto* w = dynamic_cast<TDiaPrinting*>(QApplication::activeModalWidget());
        if (!w) {
            lines_->push_back("(no window)");
            return;
        }
        lines_->push_back(FromQString(w->Label1->text()));
        if (count_ == cancelAt_) w->Cancelar->click();
    }

private:
    int cancelAt_, count_ = 0;
    std::vector<std::string>* lines_;
};

TEST(DiaPrinting, ShowsThePageAndCancelsBeforeTheNextOne) {
    namespace fs = std::filesystem;
    Application->Initialize(0, nullptr);
    RegisterListingClasses();
    SetScreenPixelsPerInch(96);
    ListingPrintingWindow = RunInPrintingWindow;
    const char* data = std::getenv("ZQ_TEST_DATA");
    const char* bin = std::getenv("ZQ_BIN_DIR");
    TFitxerDLL texts;
    texts.SetFitxer(std::string(bin && *bin ? bin : ZQ_BIN_DIR_DEFAULT) + "/TRVLNG01.DLL");
    const std::string page = DllText(&texts, 42006);
    const fs::path dir = fs::temp_directory_path() / ("diaprinting_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy_file(fs::path(data ? data : ZQ_TEST_DATA_DEFAULT) / "frametable" / "VLNOM01.DBF", dir / "VLNOM01.DBF");
    {
        TZQ1PtrCBDLL binding(false);
        TCB4Database db(nullptr);
        db.InitEngine(&binding);
        db.SetDatabaseName("DiaPrinting");
        db.Open();
        TCB4Table table(nullptr);
        table.SetDatabaseName("DiaPrinting");
        table.SetTableName((dir / "VLNOM01.DBF").string());
        table.Open();
        struct Case {
            int cancelAt;
            std::vector<std::string> lines;
            size_t pages;
            bool fails;
        } cases[] = {
            // One record a page: the line names the page being printed.
            {0, {page + " 1", page + " 2", page + " 3", page + " 4", page + " 5"}, 5, false},
            // Cancelled on page 2: page 3 never starts and nothing is printed.
            {2, {page + " 1", page + " 2"}, 0, true},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.cancelAt);
            std::vector<std::string> lines;
            TAliasDef def(nullptr);
            def.Alias = "NOM";
            def.SetTaula(&table);
            TInforme r(nullptr);
            r.SetFitxerIdioma(&texts);
            r.NewSingleBand();
            r.NomTaulaPrincipal = "NOM";
            r.AddAliasDef(&def);
            r.ShowPrintDialog = false;
            auto printer = std::make_unique<TImagePrinter>(PaperDevice(2100, 762, 96, 0));
            TImagePrinter* pages = printer.get();
            r.SetPrinter(std::move(printer));
            TPlanaDisseny* detail = r.Section(r.Detall);
            detail->SetTwipsBounds(0, 0, 9000, -3600);
            auto* probe = new TCancelProbe(&r, c.cancelAt, &lines);
            probe->SetParent(detail);
            int code = 0;
            try {
                r.Print(true);
            } catch (const EListingRun& e) {
                code = e.Code;
            }
            EXPECT_EQ(lines, c.lines);
            EXPECT_EQ(pages->Pages().size(), c.pages);
            EXPECT_EQ(code, c.fails ? 42004 : 0);
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
            EXPECT_FALSE(r.ProgressLine);
        }
        table.Close();
    }
    ListingPrintingWindow = nullptr;
    fs::remove_all(dir);
}

// The listing's print dialog is the framework's print dialog on the
// report's printer: opened on the job's page, copies and collation, and the
// user's pages, copies and collation come back.
TEST(DiaPrinting, ThePrintDialogOpensOnTheJobAndReturnsTheChoice) {
    Application->Initialize(0, nullptr);
    RegisterListingClasses();
    InitZQ7GLOB();
    // the report's own printer is a system printer only where a print server answers
    if (!EnsureTestServers("CUPS_SERVER", "cups"))
        SKIP_OR_FAIL_MISSING("the project's CUPS server is not running (scripts/servers.sh start cups)");
    TInforme report(nullptr);
    report.SetPrinter(nullptr);   // a fresh printer on the user's printer
    TListingPrintRequest request;
    request.FromPage = request.ToPage = 5;
    request.Copies = 3;
    request.Collate = true;
    int shown = 0;
    auto script = [&](TZQ7PrintDialog& d, TZQ7PrintChoice& choice) {
        ++shown;
        EXPECT_EQ(d.Printer, report.JobPrinter());
        EXPECT_EQ(d.Options, static_cast<unsigned>(poPageNums | poWarning));
        EXPECT_EQ(d.MinPage, 1);
        EXPECT_EQ(d.MaxPage, 2147483647);
        EXPECT_EQ(d.FromPage, 5);
        EXPECT_EQ(d.ToPage, 5);
        EXPECT_EQ(d.PrintRange, prAllPages);
        EXPECT_EQ(d.Copies(), 3);
        EXPECT_TRUE(d.Collate);
        choice.PrinterName = d.Printer->Name();
        choice.DevMode.dmCopies = 2;
        choice.Copies = 2;
        choice.Collate = false;
        choice.Range = prPageNums;
        choice.FromPage = 2;
        choice.ToPage = 4;
        return true;
    };
    ASSERT_TRUE(RunListingPrintDialog(report, request, script));
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(request.PageRange);
    EXPECT_EQ(request.FromPage, 2);
    EXPECT_EQ(request.ToPage, 4);
    EXPECT_EQ(request.Copies, 2);
    EXPECT_FALSE(request.Collate);
    EXPECT_FALSE(RunListingPrintDialog(report, request, [](TZQ7PrintDialog&, TZQ7PrintChoice&) { return false; }));
    // Only the system's printers have the dialog.
    report.SetPrinter(std::make_unique<TImagePrinter>(PaperDevice(2100, 2970, 96, 0)));
    try {
        RunListingPrintDialog(report, request, script);
        ADD_FAILURE() << "the dialog opened on an image printer";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("is not built"), std::string::npos) << e.what();
    }
    EXPECT_EQ(shown, 1);
    InitZQ7GLOB();
}

// A report on the stand-in for no printer at all asks for the dialog: the
// answer is that there is no printer, and no dialog opens.
TEST(DiaPrinting, ThePrintDialogWithoutAnyPrinterSaysThereIsNone) {
    Application->Initialize(0, nullptr);
    RegisterListingClasses();
    TInforme report(nullptr);
    report.SetPrinter(std::make_unique<TNoPrinter>());
    TListingPrintRequest request;
    int shown = 0;
    try {
        RunListingPrintDialog(report, request, [&](TZQ7PrintDialog&, TZQ7PrintChoice&) { return ++shown > 0; });
        ADD_FAILURE() << "the dialog answered without a printer";
    } catch (const EPrinter& e) {
        EXPECT_STREQ(e.what(), "There is no printer installed");
    }
    EXPECT_EQ(shown, 0);
}

}  // namespace
