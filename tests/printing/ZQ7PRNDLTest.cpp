// The printer configuration on a real printer: the project's CUPS server
// with its PDF printer.
#include "printing/windows/ZQ7PRNDLF.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/ui/windows/Forms.h"
#include "platform/ui/Printers.h"
#include "tests/platform/sql/TestServers.h"

namespace {

class PrinterConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        Application->Initialize();
        InitZQ7GLOB();
        if (!EnsureTestServers("CUPS_SERVER", "cups") || TestEnv("ZQ_PDF_PRINTER").empty()) {
            missing = true;
            return;
        }
        printer = std::make_unique<TSystemPrinter>();
        queue = TestEnv("ZQ_PDF_PRINTER");
    }
    void TearDown() override { InitZQ7GLOB(); }
    bool missing = false;
    std::unique_ptr<TSystemPrinter> printer;
    std::string queue;
};

#define REQUIRE_CUPS() \
    if (missing) SKIP_OR_FAIL_MISSING("the project's CUPS server is not running (scripts/servers.sh start cups)")

TEST_F(PrinterConfigTest, PrinterFoundByNameWithoutItsPort) {
    REQUIRE_CUPS();
    const int index = FindPrinterIndex(*printer, queue + " on IP_127.0.0.1");
    ASSERT_GE(index, 0);
    EXPECT_EQ(printer->Printers()[static_cast<size_t>(index)], queue);
    EXPECT_EQ(FindPrinterIndex(*printer, queue), index);
    printer->SetPrinterIndex(index);
    EXPECT_EQ(FindPrinterIndex(*printer, "Not installed"), index);   // the current printer
    EXPECT_EQ(FindPrinterIndex(*printer, ""), index);
}

TEST_F(PrinterConfigTest, ConfigurationPutOnThePrinterAndReadBack) {
    REQUIRE_CUPS();
    printer->SetPrinterIndex(FindPrinterIndex(*printer, queue));
    TZQ1ConfiguracioImpressora c;
    c.Orientation = 2;
    c.PaperSize = DMPAPER_LETTER;
    c.Copies = 2;
    c.Collate = 1;
    ASSERT_TRUE(ApplyPrinterConfig(c, *printer));
    EXPECT_EQ(printer->Orientation(), poLandscape);
    EXPECT_EQ(printer->PaperCode(), DMPAPER_LETTER);
    EXPECT_EQ(printer->Copies, 2);
    TZQ7DevMode dm;
    std::string name;
    ASSERT_TRUE(GetPrinterDevMode(*printer, dm, name));
    EXPECT_EQ(name, queue);
    TZQ1ConfiguracioImpressora back;
    DevModeToPrinterConfig(dm, name, back);
    EXPECT_EQ(back.Orientation, 2);
    EXPECT_EQ(back.PaperSize, DMPAPER_LETTER);
    EXPECT_EQ(back.PaperWidth, 2159);
    EXPECT_EQ(back.PaperLength, 2794);
    EXPECT_EQ(back.Copies, 2);
    EXPECT_EQ(back.Collate, 1);
    EXPECT_EQ(back.DeviceName, queue);
}

// The set-up dialog's answer: the chosen printer's device mode into the
// configuration and the paper measured on the printer, swapped in landscape.
TEST_F(PrinterConfigTest, SetupDialogStoresTheChoiceAndMeasuredPaper) {
    REQUIRE_CUPS();
    ZQ7GLOB->PrinterSettings[1].PrinterName = queue;
    ZQ7GLOB->PrinterSettings[1].MarIz = 6;
    struct Case {
        TPrinterOrientation orientation;
        int length, width;
    };
    // A4 as the PDF output measures it: 595 x 842 points.
    for (Case k : {Case{poPortrait, 2970, 2099}, Case{poLandscape, 2970, 2099}}) {
        TZQ7PrinterSetupDialog dialog(nullptr);
        dialog.Printer = printer.get();
        dialog.RunDialog = [&](TZQ7PrinterSetupDialog& d, TZQ7PrintChoice& choice) {
            choice.PrinterName = queue;
            std::string name;
            GetPrinterDevMode(*d.Printer, choice.DevMode, name);
            choice.DevMode.dmPaperSize = DMPAPER_A4;
            choice.DevMode.dmOrientation = k.orientation == poLandscape ? 2 : 1;
            return true;
        };
        ASSERT_TRUE(dialog.Execute());
        const TZQ1ConfiguracioImpressora& c = ZQ7GLOB->PrinterConfiguration;
        EXPECT_EQ(c.DeviceName, queue);
        EXPECT_EQ(c.Settings.MarIz, 6);   // the second printer's record
        EXPECT_EQ(c.Orientation, k.orientation == poLandscape ? 2 : 1);
        // A landscape page is physically wider than high; the stored paper
        // keeps its portrait length and width all the same.
        EXPECT_EQ(printer->PhysicalWidth() > printer->PhysicalHeight(), k.orientation == poLandscape);
        EXPECT_EQ(c.PaperLength, k.length);
        EXPECT_EQ(c.PaperWidth, k.width);
    }
}

TEST_F(PrinterConfigTest, PrintDialogAnsweredWithOneCopyReportsThePrintersCopies) {
    REQUIRE_CUPS();
    TZQ7PrintDialog dialog(nullptr);
    dialog.Printer = printer.get();
    dialog.SetCopies(3);
    dialog.Options = poPageNums | poWarning;
    dialog.RunDialog = [&](TZQ7PrintDialog& d, TZQ7PrintChoice& choice) {
        EXPECT_EQ(d.Printer->Copies, 3);   // the dialog opened on the run's copies
        choice.PrinterName = queue;
        std::string name;
        GetPrinterDevMode(*d.Printer, choice.DevMode, name);
        choice.Copies = 1;
        choice.Range = prPageNums;
        choice.FromPage = 2;
        choice.ToPage = 4;
        return true;
    };
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.Copies(), 3);
    EXPECT_EQ(dialog.PrintRange, prPageNums);
    EXPECT_EQ(dialog.FromPage, 2);
    EXPECT_EQ(dialog.ToPage, 4);
    EXPECT_EQ(ZQ7GLOB->PrinterConfiguration.DeviceName, queue);
    EXPECT_EQ(ZQ7GLOB->PrinterConfiguration.Copies, 3);
    dialog.RunDialog = [](TZQ7PrintDialog&, TZQ7PrintChoice&) { return false; };
    ZQ7GLOB->PrinterConfiguration.DeviceName = "kept";
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(ZQ7GLOB->PrinterConfiguration.DeviceName, "kept");
}

// The set-up dialog opens on the configured paper: a 12-inch continuous
// paper the queue does not list gets its form added and selected; settings
// without a paper leave the printer's.
TEST_F(PrinterConfigTest, SetupDialogOpensOnTheConfiguredPaper) {
    REQUIRE_CUPS();
    printer->SetPrinterIndex(FindPrinterIndex(*printer, queue));
    struct Case {
        uint16_t size, width, length;
        int paperLength;      // on the printer while the dialog is up
        const char* form;     // the paper's form, nullptr for none
    } cases[] = {
        {DMPAPER_USER, 2100, 3048, 3048, "Cont\u00EDnuo 12\""},
        {DMPAPER_LEGAL, 0, 0, 3556, nullptr},
        {0, 0, 0, 3556, nullptr},   // no paper configured: the printer keeps Legal
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paperLength);
        TZQ1ConfiguracioImpressora& config = ZQ7GLOB->PrinterConfiguration;
        config.DeviceName = queue;
        config.PaperSize = c.size;
        config.PaperWidth = c.width;
        config.PaperLength = c.length;
        config.Orientation = 1;
        config.Copies = 2;
        TZQ7PrinterSetupDialog dialog(nullptr);
        dialog.Printer = printer.get();
        bool shown = false;
        dialog.RunDialog = [&](TZQ7PrinterSetupDialog& d, TZQ7PrintChoice&) -> bool {
            shown = true;
            EXPECT_EQ(d.Printer->PaperLength(), c.paperLength);
            EXPECT_EQ(d.Printer->Copies, 2);
            EXPECT_EQ(d.Printer->Orientation(), poPortrait);
            if (c.form) {
                if (d.Printer->Forms().empty()) {
                    ADD_FAILURE() << "no form added";
                    return false;
                }
                EXPECT_EQ(d.Printer->Forms().back().Name, c.form);
                EXPECT_EQ(d.Printer->PaperCode(), d.Printer->Forms().back().Code);
            }
            return false;
        };
        EXPECT_FALSE(dialog.Execute());
        EXPECT_TRUE(shown);
    }
}

}  // namespace
