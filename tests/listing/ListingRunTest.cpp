// Running listings over a customers table written by python3-dbf
// (tests/data/listingrun/make_tables.py): which section prints on which page
// and where, page ranges, cancelling, failures, and a run printed to PDF and
// read back by pdftotext.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/TestDirs.h"
#include "core/Stdutils.h"
#include "core/ZQ7VGLOB.h"
#include "expr/Avaluador.h"
#include "expr/aliases.h"
#include "core/ZQ7VGLOB.h"
#include "listing/CINFORME.h"
#include "listing/INFOCONT.h"
#include "listing/INFORME3.h"
#include "listing/ListingDesign.h"
#include "listing/PLANAD.h"
#include "listing/Runcanv.h"
#include "platform/rtl/Streams.h"
#include "platform/ui/Printers.h"
#include "tests/platform/sql/TestServers.h"
#include "tests/xbase/ZQ7TAULAFixture.h"

extern bool VisualStylesActive;

namespace {

// Records every time its section prints: page, tag, record, place, canvas.
class TProbe : public TNouCustomControl {
public:
    TProbe(TComponent* Owner, std::string Tag, std::vector<std::string>* Log)
        : TNouCustomControl(Owner), tag_(std::move(Tag)), log_(Log) {}
    void PrintOn(TCanvas* Canvas, int X, int Y, TRect&) override {
        TInforme* r = Report();
        std::string t = std::to_string(r->BuiltinVariable("NumPagina")->Valor.AsInteger()) + ":" + tag_;
        if (tag_ == "D" || tag_ == "GH" || tag_ == "GF") t += r->Evaluator()->EvaluateText("CLI.CODIGO").AsString();
        if (tag_ == "CP") t += std::to_string(r->BuiltinVariable("NUMCOPIA")->Valor.AsInteger());
        if (tag_ == "PG") t += std::to_string(r->BuiltinVariable("Pagina")->Valor.AsInteger());
        if (WithPlace) t += "@" + std::to_string(X) + "," + std::to_string(Y);
        if (Canvas) t += "*";
        log_->push_back(t);
    }
    bool WithPlace = false;

private:
    std::string tag_;
    std::vector<std::string>* log_;
};

int Argc = 1;
char Arg0[] = "test_listing";
char* Argv[] = {Arg0, nullptr};

// A 3-inch page (4320 twips) at 96 dots per inch, no margins.
TPrinterDevice SmallPage() { return PaperDevice(2100, 762, 96, 0); }

class ListingRun : public ZQ7TAULAFixture {
protected:
    static void SetUpTestSuite() {
        if (QGuiApplication::instance()) return;
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        new QGuiApplication(Argc, Argv);   // lives until the process ends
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
    }
    void TearDown() override {
        report_.reset();
        def_.reset();
        ZQ7TAULAFixture::TearDown();
    }

    // Report header, page header, detail, page footer and report footer of
    // 720 twips each, optionally a group on the zone, each with a probe.
    TInforme& Build(bool Group = false, int Across = 1, bool LeftToRight = true) {
        report_ = std::make_unique<TInforme>(nullptr);
        TInforme& r = *report_;
        r.NewSingleBand();
        r.SetCapiPeuPlana(true);
        r.SetCapiPeuInforme(true);
        if (Group) {
            r.AddGroup();
            r.Section(r.Detall - 1)->Formula()->Add("CLI.ZONA");
            r.Section(r.Detall + 1)->Formula()->Add("CLI.ZONA");
        }
        r.RegHoritzontals = Across;
        r.RegistresDreta = LeftToRight;
        r.NomTaulaPrincipal = "CLI";
        r.AddAliasDef(def_.get());
        r.SetPrinter(std::make_unique<TImagePrinter>(SmallPage()));
        auto tag = [&r](int i) -> std::string {
            if (i == r.CapInforme) return "RH";
            if (i == r.CapPlana) return "PH";
            if (i == r.Detall) return "D";
            if (i == r.PeuPlana) return "PF";
            if (i == r.PeuInforme) return "RF";
            return i < r.Detall ? "GH" : "GF";
        };
        for (int i = 0; i < r.SectionCount(); ++i) {
            TPlanaDisseny* s = r.Section(i);
            s->SetTwipsBounds(0, 0, i == r.Detall && Across > 1 ? 3000 : 9000, -720);
            auto* p = new TProbe(&r, tag(i), &log_);
            p->SetParent(s);
            probes_[tag(i)] = p;
        }
        return r;
    }
    // Every page of the run without a canvas: the log, pages in brackets.
    std::string RunAll(TInforme& r, TCanvas* Canvas = nullptr) {
        log_.clear();
        for (int guard = 0; guard < 20 && r.PrintNextPage(Canvas); ++guard) {
        }
        return Joined();
    }
    std::string Joined() const {
        std::string out;
        for (const std::string& s : log_) out += (out.empty() ? "" : " ") + s;
        return out;
    }

    TZQ7Taula* table_ = nullptr;
    std::unique_ptr<TAliasDef> def_;
    std::unique_ptr<TInforme> report_;
    std::vector<std::string> log_;
    std::map<std::string, TProbe*> probes_;
};

struct PageCase {
    const char* name;
    std::function<void(TInforme&)> setup;
    bool group;
    const char* expected;
};

TEST_F(ListingRun, PagesTakeTheirSectionsInOrder) {
    const PageCase cases[] = {
        // 4320 twips: header 720 + 3 details + footer space 720 on page 1; the
        // data end on page 2, whose footer gives way to the report footer,
        // which does not fit and moves on.
        {"plain", [](TInforme&) {}, false,
         "1:RH 1:PH 1:D0001 1:D0002 1:D0003 1:PF 2:PH 2:D0004 2:D0005 2:D0006 2:D0007 3:PH 3:RF"},
        // The first page starts one set of sections lower: the report header
        // does not fit, waits for the next page and prints once.
        {"report header moves on", [](TInforme& r) { r.SkipLabelRows = 1; }, false,
         "2:RH 2:PH 2:D0001 2:D0002 2:D0003 2:PF 3:PH 3:D0004 3:D0005 3:D0006 3:D0007 4:PH 4:RF"},
        // A report header whose condition is false never holds the run back.
        {"report header false", [](TInforme& r) {
             r.SkipLabelRows = 1;
             r.Section(r.CapInforme)->Condicion()->Add("1=2");
         }, false,
         "1:PH 1:PF 2:PH 2:D0001 2:D0002 2:D0003 2:D0004 2:PF 3:PH 3:D0005 3:D0006 3:D0007 4:PH 4:RF"},
        // Group headers and footers; the header repeats on the page where its
        // group goes on, never ends a page alone, and is not repeated over
        // the report footer once the data ended.
        {"groups", [](TInforme&) {}, true,
         "1:RH 1:PH 1:GH0001 1:D0001 1:D0002 1:PF 2:PH 2:GH0003 2:D0003 2:GF0003 2:PF "
         "3:PH 3:GH0004 3:D0004 3:D0005 3:GF0005 3:PF 4:PH 4:GH0006 4:D0006 4:D0007 4:GF0007 5:PH 5:RF"},
        // Without repetition the group goes on under the page header alone.
        {"groups not repeated", [](TInforme& r) { r.Section(r.Detall - 1)->Repetir = false; }, true,
         "1:RH 1:PH 1:GH0001 1:D0001 1:D0002 1:PF 2:PH 2:D0003 2:GF0003 2:GH0004 2:D0004 2:PF "
         "3:PH 3:D0005 3:GF0005 3:GH0006 3:D0006 3:PF 4:PH 4:D0007 4:GF0007 4:RF"},
        // The group header stands in for the page header, except on the page
        // where it prints anyway.
        {"header replaces page header", [](TInforme& r) {
             r.SustituirPerCap = 1;
             r.Section(r.Detall - 1)->Repetir = false;
         }, true,
         "1:RH 1:GH0001 1:D0001 1:D0002 1:D0003 1:PF 2:GH0003 2:GF0003 2:GH0004 2:D0004 2:D0005 2:PF "
         "3:GH0005 3:GF0005 3:GH0006 3:D0006 3:D0007 3:PF 4:GH0007 4:GF0007 4:RF"},
        // The group footer stands at the bottom in place of the page footer,
        // once a page: ending its group, or as the page footer.
        {"footer replaces page footer", [](TInforme& r) { r.SustituirPerPeu = 1; }, true,
         "1:RH 1:PH 1:GH0001 1:D0001 1:D0002 1:GF0003 2:PH 2:GH0003 2:D0003 2:GF0003 3:PH 3:GH0004 "
         "3:D0004 3:D0005 3:GF0005 4:PH 4:GH0006 4:D0006 4:D0007 4:GF0007 5:PH 5:RF"},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.name);
        TInforme& r = Build(c.group);
        c.setup(r);
        try {
            EXPECT_EQ(RunAll(r), c.expected);
        } catch (const std::exception&) {
            ADD_FAILURE() << r.LastRunError << " after " << Joined();
        }
        EXPECT_TRUE(r.IsFinished());
        r.CloseData();
    }
}

// A stored listing keeps its top and bottom margins negative (the y axis
// points up): with them the report header starts the page below the top
// margin and no band leaves the page. Positive ones would put the header
// above the sheet and the page footer below it.
TEST_F(ListingRun, AStoredListingsMarginsKeepEveryBandOnThePage) {
    std::ifstream f(FrameTableDataDir() + "/listing/RUNNER.IFR", std::ios::binary);
    ASSERT_TRUE(f.good());
    std::stringstream bytes;
    bytes << f.rdbuf();
    TStringStream in(bytes.str());
    TInforme stored(nullptr);
    stored.LoadForRun(in);
    EXPECT_EQ(stored.MarSu, -567);
    EXPECT_EQ(stored.MarIn, -567);

    TInforme& r = Build();
    r.SetMarIz(stored.MarIz);
    r.SetMarDe(stored.MarDe);
    r.SetMarSu(stored.MarSu);
    r.SetMarIn(stored.MarIn);
    for (auto& [tag, probe] : probes_) probe->WithPlace = true;
    RunAll(r);
    ASSERT_FALSE(log_.empty());
    EXPECT_EQ(log_.front(), "1:RH@567,-567");
    const int pageHeight = 4320, band = 720;
    for (const std::string& e : log_) {
        SCOPED_TRACE(e);
        const int y = std::stoi(e.substr(e.find(',') + 1));
        EXPECT_LE(y, stored.MarSu);
        EXPECT_GE(y - band, -pageHeight - stored.MarIn);
    }
    EXPECT_NE(Joined().find("RF@"), std::string::npos);
    r.CloseData();
}

TEST_F(ListingRun, RecordsAcrossFillRowsOrColumns) {
    struct AcrossCase {
        const char* name;
        bool group, leftToRight;
        const char* expected;
    } cases[] = {
        // Left to right, three across: rows of 3, 3 and 1.
        {"rows", false, true,
         "1:D0001@0,-1440 1:D0002@3000,-1440 1:D0003@6000,-1440 1:D0004@0,-2160 1:D0005@3000,-2160 "
         "1:D0006@6000,-2160 1:D0007@0,-2880"},
        // A new zone starts a new row (here under its header on the next page).
        {"rows by group", true, true,
         "1:D0001@0,-2160 1:D0002@3000,-2160 1:D0003@6000,-2160 2:D0004@0,-1440 2:D0005@3000,-1440 "
         "3:D0006@0,-1440 3:D0007@3000,-1440"},
        // Top to bottom: a full column goes on at the top of the next one.
        {"columns", false, false,
         "1:D0001@0,-1440 1:D0002@0,-2160 1:D0003@0,-2880 1:D0004@3000,-1440 1:D0005@3000,-2160 "
         "1:D0006@3000,-2880 1:D0007@6000,-1440"},
    };
    for (const AcrossCase& c : cases) {
        SCOPED_TRACE(c.name);
        TInforme& r = Build(c.group, 3, c.leftToRight);
        probes_["D"]->WithPlace = true;
        RunAll(r);
        std::string details;
        for (const std::string& s : log_)
            if (s.find(":D0") != std::string::npos) details += (details.empty() ? "" : " ") + s;
        EXPECT_EQ(details, c.expected);
        r.CloseData();
    }
}

TEST_F(ListingRun, AWideLayoutAsksThroughTheDesignersQuestionBox) {
    struct Case {
        int answer;
        bool prints;
    } cases[] = {{kMrOk, true}, {kMrCancel, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        int asked = 0, buttons = 0;
        ListingDesignerQuestion = [&](const std::string&, const std::string&, int b) {
            ++asked;
            buttons = b;
            return c.answer;
        };
        TInforme& r = Build();
        r.Section(r.Detall)->SetTwipsBounds(0, 0, 13000, -720);   // wider than the A4 page
        QImage image(816, 288, QImage::Format_RGB32);
        TCanvas canvas(&image);
        log_.clear();
        bool printed = true;
        try {
            r.PrintNextPage(&canvas);
        } catch (const EListingRun&) {
            printed = false;
        }
        canvas.End();
        ListingDesignerQuestion = nullptr;
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(buttons, kAskOk | kAskCancel);
        EXPECT_EQ(printed, c.prints);
        EXPECT_EQ(Joined().find("D0001") != std::string::npos, c.prints) << Joined();
        r.CloseData();
    }
}

TEST_F(ListingRun, APageRangeRunsTheEarlierPagesWithoutDrawing) {
    TInforme& r = Build(true);
    QImage image(816, 288, QImage::Format_RGB32);
    TCanvas canvas(&image);
    log_.clear();
    EXPECT_TRUE(r.PrintPage(&canvas, 3));
    EXPECT_EQ(Joined(),
              "1:RH 1:PH 1:GH0001 1:D0001 1:D0002 1:PF 2:PH 2:GH0003 2:D0003 2:GF0003 2:PF "
              "3:PH* 3:GH0004* 3:D0004* 3:D0005* 3:GF0005* 3:PF*");
    // The next page costs one page; an earlier one starts the run again.
    log_.clear();
    EXPECT_TRUE(r.PrintPage(&canvas, 4));
    EXPECT_EQ(log_.front(), "4:PH*");
    log_.clear();
    EXPECT_FALSE(r.PrintPage(&canvas, 5));
    EXPECT_EQ(Joined(), "5:PH* 5:RF*");
    log_.clear();
    EXPECT_TRUE(r.PrintPage(&canvas, 2));
    EXPECT_EQ(log_.front(), "1:RH");
    EXPECT_EQ(log_.back(), "2:PF*");
    // Past the end: false, nothing drawn.
    log_.clear();
    EXPECT_FALSE(r.PrintPage(&canvas, 9));
    for (const std::string& s : log_) EXPECT_EQ(s.find('*'), std::string::npos) << s;
    canvas.End();
    r.CloseData();
}

TEST_F(ListingRun, EscapeStopsTheRunAndClosesItsData) {
    TInforme& r = Build();
    def_->IndexName = "";
    int checks = 0;
    r.EscapeKeyDown = [&checks] { return ++checks > 5; };
    EXPECT_TRUE(r.PrintNextPage(nullptr));
    try {
        r.PrintNextPage(nullptr);
        FAIL() << "the run went on";
    } catch (const EListingRun& e) {
        EXPECT_EQ(e.Code, 42004);
    }
    EXPECT_FALSE(r.DataOpen());
    EXPECT_EQ(r.PagesProduced(), 0);
    // With the switch off Escape does nothing; the next request starts again.
    r.EscapeCancels = false;
    log_.clear();
    EXPECT_TRUE(r.PrintNextPage(nullptr));
    EXPECT_EQ(log_.front(), "1:RH");
    r.CloseData();
}

TEST_F(ListingRun, NoDataPrintsNothing) {
    TInforme& r = Build();
    r.MainCondition = "CLI.ZONA=\"Z\"";
    log_.clear();
    EXPECT_FALSE(r.PrintNextPage(nullptr));
    EXPECT_TRUE(log_.empty());
    EXPECT_TRUE(r.NoData());
    EXPECT_FALSE(r.IsFinished());
    r.CloseData();
}

// A failing page closes the data: the caller's table gets its index and
// record back, and a print job its printer's orientation and paper.
TEST_F(ListingRun, AFailedRunPutsBackWhatItChanged) {
    TInforme& r = Build(true);
    table_->Close();
    table_->TagDefinitions = {{"TAGNOM", "NOMBRE", "", false, false}};
    table_->SetExclusive(true);
    table_->OpenWithRetry();
    CreateIndexFile(table_, "CLIENTES.CDX");
    ASSERT_EQ(table_->IndexName(), "");
    table_->First();
    table_->Next();   // the caller stands on BENITO, without an index
    TLlistaAliases external(nullptr);
    external.AddAlias("CLI", table_, true);
    r.SetExternalAliases(&external);
    def_->IndexName = "tagnom";
    r.Section(r.Detall - 1)->Formula()->Clear();
    r.Section(r.Detall - 1)->Formula()->Add("CLI.NOSUCHFIELD");
    r.Orientacion = toForzarApaisada;
    r.Papel = 5;
    r.ShowProgressWindow = false;
    TPrinter* printer = r.Printer();
    std::string indexDuringRun;
    r.OnPageStart = [&](TInforme&, TCanvas*, int) { indexDuringRun = table_->IndexName(); };
    try {
        r.Print(true);
        FAIL() << "the run went on";
    } catch (const EListingRun& e) {
        EXPECT_EQ(e.Code, 42004);
    }
    EXPECT_FALSE(r.DataOpen());
    EXPECT_EQ(indexDuringRun, "TAGNOM");
    EXPECT_EQ(table_->IndexName(), "");
    EXPECT_EQ(table_->FieldByName("NOMBRE")->AsString(), "BENITO");
    EXPECT_EQ(printer->Orientation(), poPortrait);
    EXPECT_EQ(printer->PaperCode(), 9);
    EXPECT_FALSE(printer->Printing());
    EXPECT_TRUE(printer->Aborted());
}

TEST_F(ListingRun, PrintedToPdfCrosscheck) {
    TInforme& r = Build(true);
    r.Section(r.CapInforme)->SetTwipsBounds(0, 0, 9000, -720);
    auto formula = [&r](int section, const std::string& expr, int left, const std::string& mask = "") {
        auto* f = new TFormula(&r);
        f->SetParent(r.Section(section));
        f->SetAvaluador(r.Evaluator());
        f->SetTwipsBounds(left, -100, 2400, -300);
        f->Font.Name = "DejaVu Sans";
        f->SetText(expr);
        f->SetFormato(mask);
        return f;
    };
    auto* title = new TETiqueta(&r);
    title->SetParent(r.Section(r.CapInforme));
    title->SetTwipsBounds(0, -100, 6000, -300);
    title->Font.Name = "DejaVu Sans";
    title->SetText("LISTADO DE CLIENTES");
    formula(r.Detall, "CLI.NOMBRE", 0);
    auto* amount = formula(r.Detall, "CLI.IMPORTE", 3000, "%10.2n");
    amount->SetAlineacio(taRightJustify);
    formula(r.Detall - 1, "\"ZONA \"+CLI.ZONA", 0);
    formula(r.PeuPlana, "\"PAGINA \"+STR(Pagina)", 0);
    auto* end = new TETiqueta(&r);
    end->SetParent(r.Section(r.PeuInforme));
    end->SetTwipsBounds(0, -100, 6000, -300);
    end->Font.Name = "DejaVu Sans";
    end->SetText("FIN DEL LISTADO");
    std::string pdf = ::testing::TempDir() + "/listing_run.pdf";
    r.SetPrinter(std::make_unique<TPdfPrinter>(pdf, SmallPage()));
    r.ShowProgressWindow = false;
    r.Print(true);
    std::FILE* probe = std::fopen("/usr/bin/pdftotext", "r");
    if (!probe) SKIP_OR_FAIL_MISSING("pdftotext (poppler-utils) is not installed");
    std::fclose(probe);
    std::string cmd = "pdftotext -layout '" + pdf + "' - 2>/dev/null";
    std::string text;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
        pclose(p);
    }
    // Pages are separated by form feeds.
    std::vector<std::string> pages;
    std::stringstream ss(text);
    std::string page;
    while (std::getline(ss, page, '\f')) pages.push_back(page);
    if (!pages.empty() && pages.back().find_first_not_of(" \n") == std::string::npos) pages.pop_back();
    ASSERT_EQ(pages.size(), 5u) << text;
    EXPECT_NE(pages[0].find("LISTADO DE CLIENTES"), std::string::npos) << pages[0];
    EXPECT_NE(pages[0].find("ZONA A"), std::string::npos);
    EXPECT_LT(pages[0].find("ANA"), pages[0].find("BENITO"));
    EXPECT_NE(pages[0].find("PAGINA"), std::string::npos);
    EXPECT_NE(pages[2].find("1.234,50"), std::string::npos) << pages[2];
    EXPECT_NE(pages[3].find("GLORIA"), std::string::npos);
    EXPECT_NE(pages[4].find("FIN DEL LISTADO"), std::string::npos) << pages[4];
    EXPECT_EQ(pages[4].find("ZONA"), std::string::npos) << pages[4];
    EXPECT_EQ(text.find("LISTADO DE CLIENTES", pages[0].size()), std::string::npos);
}

// A report made while the user's printer settings name a printer (with its
// port) and landscape owns a printer on that queue, turned landscape; its job
// goes through the private CUPS server to the PDF queue, drawn landscape, and
// neither the report's printer nor its forced orientation reach the
// program's shared printer.
TEST_F(ListingRun, PrintedOnTheUsersPrinterThroughCupsCrosscheck) {
    if (!EnsureTestServers("CUPS_SERVER", "cups") || TestEnv("ZQ_PDF_OUT").empty())
        SKIP_OR_FAIL_MISSING("the project's CUPS server is not running (scripts/servers.sh start cups)");
    if (std::system("command -v pdftotext >/dev/null 2>&1") != 0)
        SKIP_OR_FAIL_MISSING("pdftotext (poppler-utils) is not installed");
    TSystemPrinter& sys = Printer();
    sys.Refresh();
    const std::string queue = TestEnv("ZQ_PDF_PRINTER");
    ASSERT_NE(std::find(sys.Printers().begin(), sys.Printers().end(), queue), sys.Printers().end())
        << "the printer " << queue << " is not listed";
    const int sharedIndex = sys.PrinterIndex();
    const TPrinterOrientation sharedOrientation = sys.Orientation();
    ZQ7GLOB->PrinterConfiguration.Settings.PrinterName = queue + " on IP_127.0.0.1";
    ZQ7GLOB->PrinterConfiguration.Orientation = 2;

    TInforme fresh(nullptr);
    auto* own = dynamic_cast<TSystemPrinter*>(fresh.Printer());
    ASSERT_NE(own, nullptr) << "a report gets a system printer of its own";
    EXPECT_NE(own, &sys);
    EXPECT_EQ(own->Name(), queue);
    EXPECT_EQ(own->Orientation(), poLandscape);
    EXPECT_EQ(fresh.JobPrinter(), own);
    EXPECT_TRUE(fresh.PrinterFonts.empty()) << "CUPS printers offer no device fonts";
    fresh.SetOrientacion(toForzarVertical);
    EXPECT_EQ(own->Orientation(), poPortrait);
    EXPECT_EQ(sys.Orientation(), sharedOrientation);

    TInforme& r = Build(true);
    r.Section(r.CapInforme)->SetTwipsBounds(0, 0, 9000, -720);
    auto* title = new TETiqueta(&r);
    title->SetParent(r.Section(r.CapInforme));
    title->SetTwipsBounds(0, -100, 6000, -300);
    title->Font.Name = "DejaVu Sans";
    title->SetText("LISTADO DE CLIENTES");
    auto* name = new TFormula(&r);
    name->SetParent(r.Section(r.Detall));
    name->SetAvaluador(r.Evaluator());
    name->SetTwipsBounds(0, -100, 2400, -300);
    name->Font.Name = "DejaVu Sans";
    name->SetText("CLI.NOMBRE");
    r.SetPrinter(nullptr);   // back to a printer of its own, made as at creation
    ASSERT_NE(dynamic_cast<TSystemPrinter*>(r.JobPrinter()), nullptr);
    EXPECT_EQ(r.JobPrinter()->Name(), queue);
    r.JobTitle = "zqlisting" + std::to_string(getpid());
    r.ShowProgressWindow = false;
    // The pages drawn for the printer: landscape (the queue's own output
    // puts them on its portrait paper).
    std::vector<std::pair<int, int>> drawn;
    r.OnPageStart = [&drawn](TInforme&, TCanvas* Canvas, int) {
        if (Canvas) drawn.emplace_back(Canvas->Painter()->device()->width(), Canvas->Painter()->device()->height());
    };
    r.Print(true);
    r.OnPageStart = nullptr;
    ASSERT_FALSE(drawn.empty());
    for (const auto& [w, h] : drawn) EXPECT_GT(w, h);
    EXPECT_FALSE(r.JobPrinter()->Printing());
    EXPECT_EQ(r.JobPrinter()->Orientation(), poLandscape) << "the job's settings are put back";
    EXPECT_EQ(sys.PrinterIndex(), sharedIndex);
    EXPECT_EQ(sys.Orientation(), sharedOrientation);

    // cups-pdf writes the file after the job left us: wait for it to stop
    // growing (a job that never arrives fails after a generous limit).
    namespace fs = std::filesystem;
    std::string pdf;
    for (int i = 0; i < 600 && pdf.empty(); ++i) {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(TestEnv("ZQ_PDF_OUT"), ec)) {
            const std::string f = e.path().filename().string();
            if (f.rfind(r.JobTitle, 0) != 0 || e.path().extension() != ".pdf") continue;
            auto size = fs::file_size(e.path(), ec);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            if (!ec && size > 0 && size == fs::file_size(e.path(), ec)) pdf = e.path().string();
        }
        if (pdf.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_FALSE(pdf.empty()) << "no PDF from the printer in " << TestEnv("ZQ_PDF_OUT");
    auto output = [](const std::string& command) {
        std::string text;
        if (FILE* p = popen(command.c_str(), "r")) {
            char buf[4096];
            size_t n;
            while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
            pclose(p);
        }
        return text;
    };
    const std::string text = output("pdftotext -layout '" + pdf + "' - 2>/dev/null");
    EXPECT_NE(text.find("LISTADO DE CLIENTES"), std::string::npos) << text;
    EXPECT_LT(text.find("ANA"), text.find("BENITO")) << text;
    EXPECT_NE(text.find("GLORIA"), std::string::npos) << text;
    fs::remove(pdf);
}

// Lined paper on pages drawn into the image printer: of the bands 56 to 255
// twips high that are not report or page headers or footers, the first of
// each page and every other one after it are shaded; taller bands never; the
// preview's overlay page takes the bands in its lighter grey instead.
TEST_F(ListingRun, LinedPaperShadesEveryOtherBandOfEachPage) {
    const QColor shaded(0xD0, 0xD0, 0xD0), light(0xF0, 0xF0, 0xF0), white(Qt::white);
    auto countColour = [](const QImage& image, const QColor& colour) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) n += image.pixelColor(x, y) == colour;
        return n;
    };
    struct Case {
        const char* name;
        int detail, reportHeader;
        bool overlay;
    } cases[] = {
        {"two pages of short bands", -100, -3000, false},
        {"bands too tall", -300, -720, false},
        {"overlay page", -100, -720, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TInforme& r = Build();
        r.Section(r.Detall)->SetTwipsBounds(0, 0, 9000, c.detail);
        r.Section(r.CapPlana)->SetTwipsBounds(0, 0, 9000, -100);   // a page header: never shaded
        r.Section(r.CapInforme)->SetTwipsBounds(0, 0, 9000, c.reportHeader);
        probes_["D"]->WithPlace = true;
        probes_["PH"]->WithPlace = true;
        const TPrinterDevice d = SmallPage();
        QImage overlay(d.PhysicalWidth, d.PhysicalHeight, QImage::Format_RGB32);
        overlay.fill(Qt::white);
        TCanvas overlayCanvas(&overlay);
        if (c.overlay) r.OverlayCanvas = &overlayCanvas;
        r.SetLinedPaper(true);
        r.ShowProgressWindow = false;
        log_.clear();
        r.Print(true);
        overlayCanvas.End();
        const auto& pages = static_cast<TImagePrinter*>(r.Printer())->Pages();
        ASSERT_FALSE(pages.empty());
        // The middle row of each band, from the place it printed at.
        std::map<int, int> bandsOnPage;
        int details = 0;
        for (const std::string& s : log_) {
            const size_t colon = s.find(':'), at = s.find('@'), comma = s.find(',');
            if (at == std::string::npos || s.back() != '*') continue;
            const int page = std::stoi(s.substr(0, colon));
            const int y = std::stoi(s.substr(comma + 1));
            const bool detail = s.compare(colon + 1, 1, "D") == 0;
            const int height = detail ? -c.detail : 100;
            const int row = (-y + height / 2) * 96 / 1440;
            const QImage& image = pages.at(static_cast<size_t>(page - 1)).Image();
            QColor expected = white;
            if (detail && height <= 255 && bandsOnPage[page]++ % 2 == 0 && !c.overlay) expected = shaded;
            EXPECT_EQ(image.pixelColor(20, row), expected) << s;
            if (c.overlay && detail) {
                EXPECT_EQ(overlay.pixelColor(20, row), (bandsOnPage[page] - 1) % 2 == 0 ? light : white) << s;
            }
            details += detail;
        }
        EXPECT_EQ(details, 7);
        if (c.detail == -100 && !c.overlay) EXPECT_GE(pages.size(), 2u) << "the page reset is shown";
        if (c.detail == -300)
            for (const TBitmap& page : pages) EXPECT_EQ(countColour(page.Image(), shaded), 0);
        if (c.overlay)
            for (const TBitmap& page : pages) EXPECT_EQ(countColour(page.Image(), shaded), 0);
        r.OverlayCanvas = nullptr;
    }
}

// Pages that go on paper.
class TPaperPrinter : public TImagePrinter {
public:
    using TImagePrinter::TImagePrinter;
    bool OnPaper() const override { return true; }
};

// A section's background picture (a bitmap written by python) shows on
// screen pages (the preview's images, a canvas of their own) at its size in
// screen pixels, and never on paper; a picture that cannot be read fails the
// page.
TEST_F(ListingRun, SectionBackgroundOnScreenPagesOnly) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("listingfondo_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string script =
        "import struct,sys\n"
        "w,h=8,4\n"
        "row=bytes([0,0,255]*w)\n"   // blue, green, red: red
        "data=row*h\n"
        "hdr=struct.pack('<2sIHHI',b'BM',54+len(data),0,0,54)\n"
        "info=struct.pack('<IiiHHIIiiII',40,w,h,1,24,0,len(data),2835,2835,0,0)\n"
        "open(sys.argv[1],'wb').write(hdr+info+data)\n";
    ASSERT_EQ(std::system(("python3 -c \"" + script + "\" " + (dir / "FONDO.BMP").string()).c_str()), 0);
    const std::string savedFolder = ListingFolder;
    ListingFolder = dir.string() + "/";
    TInforme& r = Build();
    r.Section(r.CapInforme)->SetFondo("FONDO.BMP");
    const QColor red(255, 0, 0);
    r.ShowProgressWindow = false;
    for (bool paper : {false, true}) {
        SCOPED_TRACE(paper ? "paper" : "preview images");
        if (paper) r.SetPrinter(std::make_unique<TPaperPrinter>(SmallPage()));
        r.Print(true);
        const auto& pages = static_cast<TImagePrinter*>(r.Printer())->Pages();
        ASSERT_FALSE(pages.empty());
        EXPECT_EQ(pages[0].Image().pixelColor(3, 1) == red, !paper);
    }
    // On a screen page: drawn at the section's corner, 8 x 4 pixels.
    QImage image(816, 288, QImage::Format_RGB32);
    image.fill(Qt::white);
    TCanvas canvas(&image);
    ASSERT_TRUE(r.PrintPage(&canvas, 1));
    canvas.End();
    r.CloseData();
    EXPECT_EQ(image.pixelColor(0, 0), red);
    EXPECT_EQ(image.pixelColor(7, 3), red);
    EXPECT_NE(image.pixelColor(8, 3), red);
    EXPECT_NE(image.pixelColor(7, 4), red);
    // A missing picture fails the page and names the file.
    r.Section(r.CapInforme)->SetFondo("FALTA.BMP");
    QImage other(816, 288, QImage::Format_RGB32);
    TCanvas otherCanvas(&other);
    std::string error;
    try {
        r.PrintPage(&otherCanvas, 1);
    } catch (const std::exception& e) {
        error = e.what() + r.LastRunError;
    }
    otherCanvas.End();
    r.CloseData();
    EXPECT_NE(error.find("FALTA.BMP"), std::string::npos) << error;
    ListingFolder = savedFolder;
    fs::remove_all(dir);
}

}  // namespace

namespace {

class ListingData : public ListingRun {
protected:
    // The orders table with a tag on the customer code, as an alias of the
    // run related to the customer.
    TAliasDef& Orders(bool IgnoraRelacio) {
        CopyFile(FrameTableDataDir() + "/listingrun/PEDIDOS.DBF", root_ + "/D/DATOS/PEDIDOS.DBF", false);
        orders_ = NewTable();
        orders_->SetSubdir("D:\\DATOS");
        orders_->SetTableName("PEDIDOS.DBF");
        orders_->SetExclusive(true);
        orders_->OpenWithRetry();
        orders_->TagDefinitions = {{"TAGCLI", "CODCLI", "", false, false}};
        CreateIndexFile(orders_, "PEDIDOS.CDX");
        ordersDef_ = std::make_unique<TAliasDef>(nullptr);
        ordersDef_->Alias = "PED";
        ordersDef_->SetTaula(orders_);
        ordersDef_->IndexName = "TAGCLI";
        ordersDef_->Relacio.Add("CODCLI");
        ordersDef_->Relacio.Add("CLI.CODIGO");
        ordersDef_->IgnoraRelacio = IgnoraRelacio;
        return *ordersDef_;
    }
    std::string Details() const {
        std::string out;
        for (const std::string& s : log_)
            if (s.find(":D0") != std::string::npos) out += (out.empty() ? "" : " ") + s.substr(s.find(':') + 1);
        return out;
    }
    void TearDown() override {
        report_.reset();
        ordersDef_.reset();
        ListingRun::TearDown();
    }
    TZQ7Taula* orders_ = nullptr;
    std::unique_ptr<TAliasDef> ordersDef_;
};

TEST_F(ListingData, RelatedRecordsRepeatOrDropTheMainRecord) {
    struct Case {
        bool ignore;
        const char* details;
    } cases[] = {
        // One detail per related order; customers without orders are left out.
        {false, "D0001 D0001 D0003"},
        // With the relation ignored they print once.
        {true, "D0001 D0001 D0002 D0003 D0004 D0005 D0006 D0007"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ignore);
        TInforme& r = Build();
        r.AddAliasDef(&Orders(c.ignore));
        RunAll(r);
        EXPECT_EQ(Details(), c.details);
        r.CloseData();
        report_.reset();
        ordersDef_.reset();
        orders_->Close();
    }
}

TEST_F(ListingData, WalkFiltersVariablesAndPositions) {
    TInforme& r = Build();
    // A filter written on two lines is one expression.
    def_->Filtre.Add("CLI.ZONA=");
    def_->Filtre.Add("\"B\"");
    r.Variables()->Add("M.V1");
    r.Variables()->Add("0");
    r.Variables()->Add("M.TOTAL");
    r.Variables()->Add("V1+1");
    RunAll(r);
    EXPECT_EQ(Joined(), "1:RH 1:PH 1:D0004 1:D0005 2:PH 2:RF");
    EXPECT_EQ(r.Evaluator()->EvaluateText("M.TOTAL").AsInteger(), 1);
    r.CloseData();
    def_->Filtre.Clear();

    // Two steps back to the other remembered record come back to the same one.
    r.OpenData();
    r.SetMainDataset(table_);
    EXPECT_FALSE(r.MoveNext(toFirst));
    EXPECT_FALSE(r.MoveNext(toNext));
    EXPECT_EQ(table_->FieldByName("CODIGO")->AsString(), "0002");
    EXPECT_FALSE(r.MoveNext(toLastAccessed));
    EXPECT_EQ(table_->FieldByName("CODIGO")->AsString(), "0001");
    EXPECT_FALSE(r.MoveNext(toLastAccessed));
    EXPECT_EQ(table_->FieldByName("CODIGO")->AsString(), "0002");
    r.CloseData();
}

TEST_F(ListingData, ExternalTablesStartAtTheCallersRecordAndGoBack) {
    TInforme& r = Build();
    table_->First();
    for (int i = 0; i < 4; ++i) table_->Next();   // the caller stands on ELENA
    TLlistaAliases external(nullptr);
    external.AddAlias("CLI", table_, true);
    r.SetExternalAliases(&external);
    RunAll(r);
    EXPECT_EQ(Joined(), "1:RH 1:PH 1:D0005 1:D0006 1:D0007 2:PH 2:RF");
    EXPECT_THROW(r.SetExternalAliases(nullptr), Exception);   // not while the data are open
    r.CloseData();
    EXPECT_EQ(table_->FieldByName("NOMBRE")->AsString(), "ELENA");
}

TEST_F(ListingData, ADateFieldMatchesItsEightDigitText) {
    TInforme& r = Build();
    TAliasDef& orders = Orders(false);
    orders.Relacio.Clear();
    orders.Relacio.Add("FECHA");
    orders.Relacio.Add("\"20200105\"");
    orders_->SetIndexName("");
    orders_->First();
    orders_->Next();   // MARTILLO, 5 January 2020
    EXPECT_TRUE(r.MatchRelation(orders, false));
    orders_->Next();
    EXPECT_FALSE(r.MatchRelation(orders, false));
}

TEST_F(ListingData, AnAliasWhoseTableWasNotFoundHasNoEffect) {
    TInforme& r = Build();
    TAliasDef lost(nullptr);   // its table was not found when the listing was read
    lost.Alias = "PED";
    lost.IndexName = "TAGCLI";
    lost.Relacio.Add("CODCLI");
    lost.Relacio.Add("CLI.CODIGO");
    lost.DirectAlias = "CLI";
    lost.DirectCamp = "CODIGO";
    r.AddAliasDef(&lost);
    RunAll(r);
    EXPECT_EQ(Details(), "D0001 D0002 D0003 D0004 D0005 D0006 D0007");
    r.CloseData();
    report_.reset();
}

TEST_F(ListingData, ADirectLinkKeepsTheDetailOnItsMastersKey) {
    struct Case {
        const char* master;
        const char* articles;   // per customer 0001..0003, or the failure
    } cases[] = {
        {"CLI", "MARTILLO,SIERRA|-|TORNILLO"},
        {"cli", "MARTILLO,SIERRA|-|TORNILLO"},
        {"XXX", "Alias no trobat"},
    };
    auto walk = [this] {
        std::string out;
        for (orders_->First(); !orders_->Eof(); orders_->Next())
            out += (out.empty() ? "" : ",") + orders_->FieldByName("ARTICULO")->AsString();
        return out.empty() ? std::string("-") : out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.master);
        TInforme& r = Build();
        TAliasDef& orders = Orders(false);
        orders.Relacio.Clear();
        orders.DirectAlias = c.master;
        orders.DirectCamp = "CODIGO";
        r.AddAliasDef(&orders);
        std::string got;
        try {
            r.OpenData();
            table_->First();
            for (int i = 0; i < 3; ++i, table_->Next()) got += (i ? "|" : "") + walk();
        } catch (const Exception& e) {
            got = e.Message;
        }
        EXPECT_EQ(got, c.articles);
        r.CloseData();
        // Closed, the orders table is whole again, in its own order, free of the link.
        EXPECT_EQ(orders_->MasterSource(), nullptr);
        EXPECT_EQ(walk(), "TORNILLO,MARTILLO,SIERRA");
        report_.reset();
        ordersDef_.reset();
        orders_->Close();
    }
}

}  // namespace

namespace {

// A printer whose driver makes the copies.
class TCopyingPrinter : public TImagePrinter {
public:
    using TImagePrinter::TImagePrinter;
    bool CanCopy() const override { return true; }
};

TEST_F(ListingRun, CopiesAndCollation) {
    struct Case {
        const char* name;
        bool collate, driver;
        const char* pages;
        size_t printed;
        int driverCopies;
    } cases[] = {
        {"collated", true, false, "2:CP1* 3:CP1* 4:CP1* 2:CP2* 3:CP2* 4:CP2*", 6, 1},
        {"page by page", false, false, "2:CP1* 2:CP2* 3:CP1* 3:CP2* 4:CP1* 4:CP2*", 6, 1},
        {"by the driver", false, true, "2:CP1* 3:CP1* 4:CP1*", 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TInforme& r = Build(true);
        if (c.driver) r.SetPrinter(std::make_unique<TCopyingPrinter>(SmallPage()));
        auto* p = new TProbe(&r, "CP", &log_);
        p->SetParent(r.Section(r.CapPlana));
        r.ShowProgressWindow = false;
        r.FirstPage = 2;
        r.LastPage = 4;
        r.Copies = 2;
        r.Collate = c.collate;
        log_.clear();
        r.Print(true);
        std::string pages;
        for (const std::string& s : log_)
            if (s.find(":CP") != std::string::npos && s.back() == '*') pages += (pages.empty() ? "" : " ") + s;
        EXPECT_EQ(pages, c.pages);
        auto* printer = static_cast<TImagePrinter*>(r.Printer());
        EXPECT_EQ(printer->Pages().size(), c.printed);
        EXPECT_EQ(printer->Copies, c.driverCopies);
        EXPECT_FALSE(r.DataOpen());
    }
}

TEST_F(ListingRun, APrintedRunWithoutDataLeavesNoDocument) {
    TInforme& r = Build();
    r.MainCondition = "1=2";
    r.ShowProgressWindow = false;
    r.Print(true);
    auto* printer = static_cast<TImagePrinter*>(r.Printer());
    EXPECT_TRUE(printer->Aborted());
    EXPECT_TRUE(printer->Pages().empty());
}

}  // namespace

namespace {

TEST_F(ListingRun, AGroupHeaderCanRestartThePageNumbers) {
    TInforme& r = Build(true);
    r.Section(r.Detall - 1)->IniNumPlana = true;
    for (int section : {r.Detall, r.PeuInforme}) (new TProbe(&r, "PG", &log_))->SetParent(r.Section(section));
    RunAll(r);
    std::string numbers;
    for (const std::string& s : log_)
        if (s.find(":PG") != std::string::npos) numbers += (numbers.empty() ? "" : " ") + s;
    // Reset where a new group's header prints (not where it is repeated).
    EXPECT_EQ(numbers, "1:PG1 1:PG1 2:PG2 3:PG1 3:PG1 4:PG1 4:PG1 5:PG2");
    r.CloseData();
}

TEST_F(ListingRun, ARecordsAcrossDetailMustPrintEveryRecord) {
    TInforme& r = Build(false, 3);
    r.Section(r.Detall)->Condicion()->Add("CLI.ZONA<>\"B\"");
    try {
        RunAll(r);
        FAIL() << "the page was produced";
    } catch (const EListingRun& e) {
        EXPECT_EQ(e.Code, 42004);
    }
    EXPECT_NE(r.LastRunError.find("records-across"), std::string::npos) << r.LastRunError;
    EXPECT_FALSE(r.DataOpen());
}

}  // namespace

namespace {

// An export writer in the printer's place: fields and section ends in order.
class TFieldLog : public TListingExportWriter {
public:
    std::string Out;
    void FormulaField(TFormula& f) override { Out += VarToStr(f.Value) + ","; }
    void EndOfSection(TInforme&) override { Out += "|"; }
};

TEST_F(ListingRun, AnExportWriterTakesThePrintersPlace) {
    TInforme& r = Build();
    auto* f = new TFormula(&r);
    f->SetParent(r.Section(r.Detall));
    f->SetAvaluador(r.Evaluator());
    f->SetText("CLI.CODIGO");
    f->SetCoordenadaExport(4);
    auto* silent = new TFormula(&r);   // no export column: not written
    silent->SetParent(r.Section(r.Detall));
    silent->SetAvaluador(r.Evaluator());
    silent->SetText("CLI.NOMBRE");
    TFieldLog writer;
    r.ExportWriter = &writer;
    RunAll(r);
    EXPECT_EQ(writer.Out, "||0001,|0002,|0003,|||0004,|0005,|0006,|0007,|||");
    r.CloseData();
}

}  // namespace

namespace {

TEST_F(ListingRun, RepeatedValuesPrintOncePerPage) {
    TInforme& r = Build();
    auto* f = new TFormula(&r);
    f->SetParent(r.Section(r.Detall));
    f->SetAvaluador(r.Evaluator());
    f->SetTwipsBounds(0, -100, 3000, -300);
    f->SetText("CLI.IMPORTE>0");   // true for every customer but one
    f->ImpREpetits = false;
    std::vector<std::string> printed;
    r.FormulaTextHook = [&](TFormula&, std::string& Text) {
        printed.push_back(std::to_string(r.PagesProduced()) + ":" + Text);
        return false;
    };
    QImage image(816, 288, QImage::Format_RGB32);
    TCanvas canvas(&image);
    RunAll(r, &canvas);
    canvas.End();
    // Page 1: ANA true, BENITO true again (left out), CARLA false; page 2
    // starts again with DAVID true, the rest true again.
    ASSERT_EQ(printed.size(), 3u);
    EXPECT_EQ(printed[0].substr(0, 2), "1:");
    EXPECT_EQ(printed[1].substr(0, 2), "1:");
    EXPECT_NE(printed[0], printed[1]);
    EXPECT_EQ(printed[2], "2:" + printed[0].substr(2));
    r.CloseData();
}

// The run answers the functions that read it: RECNO is the main table's
// record, CANT_LETRAS spells in the listing's language and currencies.
TEST_F(ListingRun, FormulasReadTheRecordNumberAndSpellAmountsOfTheRun) {
    struct Case {
        int language;
        bool dataEuros, showEuros;
        const char* first;   // 10,00 of the first customer
    } cases[] = {
        {1, true, true, "DEU EUROS==========="},
        {0, true, true, "DIEZ EUROS=========="},
        {0, false, false, "DIEZ PESETAS========"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        TInforme& r = Build();
        const int components = r.ComponentCount();
        auto formula = [&r](const char* text, int left) {
            auto* f = new TFormula(&r);
            f->SetParent(r.Section(r.Detall));
            f->SetAvaluador(r.Evaluator());
            f->SetTwipsBounds(left, -100, 3000, -400);
            f->SetText(text);
            return f;
        };
        TFormula* recno = formula("RECNO", 0);
        TFormula* words = formula("CANT_LETRAS(CLI.IMPORTE, 1, 20)", 3000);
        EXPECT_EQ(r.ComponentCount(), components + 2);   // nothing else joined the listing
        r.idioma = c.language;
        r.SetDataInEuros(c.dataEuros);
        r.SetShowInEuros(c.showEuros);
        std::vector<std::string> numbers, spelt;
        r.FormulaTextHook = [&](TFormula& f, std::string& Text) {
            if (Text.empty()) return false;
            if (&f == recno) numbers.push_back(f.Value.AsString());
            if (&f == words) spelt.push_back(f.Value.AsString());
            return false;
        };
        QImage image(816, 288, QImage::Format_RGB32);
        TCanvas canvas(&image);
        bool more = false;
        try {
            more = r.PrintNextPage(&canvas);
        } catch (const std::exception&) {
            ADD_FAILURE() << r.LastRunError;
        }
        canvas.End();
        EXPECT_TRUE(more);
        EXPECT_EQ(numbers, (std::vector<std::string>{"1", "2", "3"}));
        ASSERT_EQ(spelt.size(), 3u);
        EXPECT_EQ(spelt[0], c.first);
        r.CloseData();
    }
}

// A listing's money decimals are the run's: from its start, money in the
// program's format (no decimals of its own) shows that many.
TEST_F(ListingRun, MoneyTakesTheListingsDecimals) {
    struct Case {
        int decimals;
        const char* money;
    };
    for (const Case& c : {Case{0, "10 \x80"}, Case{3, "10,000 \x80"}, Case{2, "10,00 \x80"}}) {
        SCOPED_TRACE(c.money);
        TInforme& r = Build();
        r.SetDecimals(c.decimals);
        std::string during;
        r.OnPageStart = [&](TInforme&, TCanvas*, int) { during = Format(std::string("%m"), {Variant(10.0)}); };
        EXPECT_TRUE(r.PrintNextPage(nullptr));
        EXPECT_EQ(during, c.money);
        r.CloseData();
    }
}

TEST_F(ListingRun, NegativeAmountsPrintRed) {
    TInforme& r = Build();
    r.RedNegatives = true;
    auto* f = new TFormula(&r);
    f->SetParent(r.Section(r.Detall));
    f->SetAvaluador(r.Evaluator());
    f->SetTwipsBounds(0, -100, 3000, -400);
    f->Font.Name = "DejaVu Sans";
    f->Font.Color = 0;
    f->SetText("CLI.IMPORTE");
    f->SetFormato("%10.2m");
    ASSERT_TRUE(f->CurrencyMask());
    QImage image(816, 288, QImage::Format_RGB32);
    image.fill(Qt::white);
    TCanvas canvas(&image);
    ASSERT_TRUE(r.PrintNextPage(&canvas));   // ANA 10,00 BENITO 20,00 CARLA -30,50
    canvas.End();
    auto reds = [&image](int top, int bottom) {
        int n = 0, dark = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < 300; ++x) {
                QColor c = image.pixelColor(x, y);
                if (c.red() > 150 && c.green() < 100 && c.blue() < 100) ++n;
                if (c.red() < 100 && c.green() < 100 && c.blue() < 100) ++dark;
            }
        return std::make_pair(n, dark);
    };
    // Detail rows start at 1440 twips (96 px) and take 48 px each.
    auto ana = reds(96, 144), carla = reds(192, 240);
    EXPECT_EQ(ana.first, 0);
    EXPECT_GT(ana.second, 0);
    EXPECT_GT(carla.first, 0);
    EXPECT_EQ(carla.second, 0);
    EXPECT_EQ(f->Font.Color, 0);   // the element keeps its black font
    EXPECT_FALSE(f->RefitOnFontChange);
    r.CloseData();
}

}  // namespace

namespace {

// A prompted formula: the preview records its values, the printed run
// takes the answers the user gave in their place, in order.
TEST_F(ListingRun, PromptedValuesComeBackFromThePreview) {
    TInforme& r = Build();
    auto* f = new TFormula(&r);
    f->SetParent(r.Section(r.Detall));
    f->SetAvaluador(r.Evaluator());
    f->SetTwipsBounds(0, -100, 3000, -300);
    f->SetText("CLI.NOMBRE");
    f->PromptId = 7;
    std::vector<std::string> printed;
    r.FormulaTextHook = [&](TFormula&, std::string& Text) {
        printed.push_back(Text);
        return false;
    };
    QImage image(816, 288, QImage::Format_RGB32);
    TCanvas canvas(&image);
    r.ScreenRun = true;
    RunAll(r, &canvas);
    ASSERT_EQ(r.PromptIds.Count(), 7);
    EXPECT_EQ(r.PromptIds.Get(0), "7");
    EXPECT_EQ(r.PromptAnswers.Get(1), "BENITO");
    r.PromptAnswers.Put(1, "BENITA");
    r.ScreenRun = false;
    printed.clear();
    EXPECT_TRUE(r.PrintPage(&canvas, 1));
    canvas.End();
    ASSERT_EQ(printed.size(), 3u);
    EXPECT_EQ(printed[0], "ANA");
    EXPECT_EQ(printed[1], "BENITA");
    EXPECT_EQ(printed[2], "CARLA");
    r.CloseData();
}

}  // namespace

namespace {

// Label sheets: each run page is one label 70 mm wide; an A4-wide sheet
// holds two side by side, the margins come back afterwards.
TEST_F(ListingRun, LabelSheetsPutRunPagesSideBySide) {
    TInforme& r = Build();
    r.LabelSheetMode = true;
    r.AnchoPapel = 700;
    r.SetMarIz(100);
    probes_["D"]->WithPlace = true;
    QImage image(816, 288, QImage::Format_RGB32);
    TCanvas canvas(&image);
    struct Sheet {
        int n;
        bool more;
        const char* details;
    } sheets[] = {
        // Margins 566 and 850 twips: the first label takes the report
        // header and one customer.
        {1, true, "1:D0001@396 2:D0002@4364 2:D0003@4364"},
        {2, true, "3:D0004@396 3:D0005@396 4:D0006@4364 4:D0007@4364"},
        {3, false, ""},   // the report footer's label
    };
    for (const Sheet& s : sheets) {
        SCOPED_TRACE(s.n);
        log_.clear();
        EXPECT_EQ(r.PrintPage(&canvas, s.n), s.more);
        std::string details;
        for (const std::string& e : log_)
            if (e.find(":D0") != std::string::npos && e.back() == '*')
                details += (details.empty() ? "" : " ") + e.substr(0, e.find(',')) ;
        EXPECT_EQ(details, s.details);
        EXPECT_EQ(r.MarIz, 100);
        EXPECT_EQ(r.MarSu, 0);
    }
    canvas.End();
    r.CloseData();
}

}  // namespace

namespace {

// A run the person cancels says so in the person's language, without the
// runtime's English "Operation aborted" after it.
TEST_F(ListingRun, ACancelledRunSaysSoInTheUsersLanguageOnly) {
    TInforme& r = Build();
    TFitxerDLL texts;
    const char* bin = std::getenv("ZQ_BIN_DIR");
    texts.SetFitxer(std::string(bin && *bin ? bin : ZQ_BIN_DIR_DEFAULT) + "/TRVLNG01.DLL");
    r.SetFitxerIdioma(&texts);
    EXPECT_TRUE(r.PrintNextPage(nullptr));
    r.CancelRequest = true;
    std::string shown;
    try {
        r.PrintNextPage(nullptr);
        ADD_FAILURE() << "the cancelled run went on";
    } catch (const EListingRun& e) {
        shown = e.what();
    }
    EXPECT_EQ(shown, "Proceso cancelado por el usuario.");
    EXPECT_EQ(r.LastRunError, "") << "what the preview adds to the message";
    r.SetFitxerIdioma(nullptr);
    r.CloseData();
}

TEST_F(ListingRun, ABackgroundJobStopsOnItsCancelRequest) {
    TInforme& r = Build();
    r.BackgroundJob = true;
    r.EscapeKeyDown = [] { return true; };   // not read by a background job
    EXPECT_TRUE(r.PrintNextPage(nullptr));
    r.CancelRequest = true;
    EXPECT_THROW(r.PrintNextPage(nullptr), EListingRun);
    EXPECT_EQ(r.LastRunError, "KV_STOP_THREAD");
    EXPECT_EQ(r.PagesProduced(), 0);
    EXPECT_FALSE(r.DataOpen());
}

// The preview's print requests reach the job at the next checks, one a
// check, the plain print first; the run goes on.
TEST_F(ListingRun, ABackgroundJobTakesThePreviewsPrintRequests) {
    struct Case {
        bool print, quick;
        const char* handed;   // by the end of the run
    } cases[] = {
        {true, false, "P"},
        {false, true, "Q"},
        {true, true, "PQ"},
        {false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.print ? "print " : "") + (c.quick ? "quick" : ""));
        TInforme& r = Build();
        r.BackgroundJob = true;
        std::string handed;
        r.SyncPrintRequest = [&] { handed += "P"; };
        r.SyncQuickPrintRequest = [&] { handed += "Q"; };
        r.PrintRequest = c.print;
        r.QuickPrintRequest = c.quick;
        RunAll(r);
        EXPECT_TRUE(r.IsFinished());
        EXPECT_EQ(handed, c.handed);
        EXPECT_FALSE(r.PrintRequest || r.QuickPrintRequest);
        r.CloseData();
    }
}

// Text mode on continuous paper (whole inches): sections take whole lines.
TEST_F(ListingRun, TextModeRoundsSectionsToWholeLines) {
    struct Case {
        int paperLength, height, rounded;
    } cases[] = {
        {762, -700, -720},    // 3 inches
        {762, -250, -480},
        {762, -240, -240},
        {800, -700, -700},    // 80 mm: cut sheets keep their heights
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        TInforme& r = Build();
        r.SetPrinter(std::make_unique<TImagePrinter>(PaperDevice(2100, c.paperLength, 96, 0)));
        r.FuenteAlternativa = true;
        r.Section(r.Detall)->SetTwipsBounds(0, 0, 9000, c.height);
        r.PrintNextPage(nullptr);
        EXPECT_EQ(r.Section(r.Detall)->THeight(), c.rounded);
        r.CloseData();
    }
}

// A listing printed as text straight to a device: every line of a section
// is gathered into one device line, lines are 240 twips apart, and the
// escape sequences come from the device table.
TEST_F(ListingRun, TextModeRunWritesTheDeviceLinesByteForByte) {
    TInforme& r = Build();
    r.SetCapiPeuInforme(false);
    const std::string path = root_ + "/device.txt";
    r.SetPrinter(std::make_unique<TFilePrinter>(path));
    r.RawDeviceText = true;
    r.ShowProgressWindow = false;
    r.DeviceSequence = [](int N) { return "<" + std::to_string(N) + ">"; };
    auto text = [&r](int Section, bool Label, const std::string& Text, int Left, int Top, int Width) {
        TNouCustomEdit* e = Label ? static_cast<TNouCustomEdit*>(new TETiqueta(&r)) : new TFormula(&r);
        e->SetParent(r.Section(Section));
        e->SetAvaluador(r.Evaluator());
        e->SetTwipsBounds(Left, Top, Width, -240);
        e->Font.Color = 0;
        e->SetText(Text);
        return e;
    };
    TNouCustomEdit* title = text(r.CapPlana, true, "CLIENTES", 0, 0, 2880);
    title->Font.Color = 0x0000C0;   // red
    title->Font.Style = 4;          // underlined
    title->SetPas(cpi6);            // wide
    text(r.CapPlana, true, "LIST\u00AC2A", 0, -240, 2880);   // sends sequence 12 inside the text
    text(r.Detall, false, "CLI.CODIGO", 0, 0, 720);
    text(r.Detall, false, "CLI.NOMBRE", 1440, 0, 2880);
    text(r.Detall, false, "CLI.ZONA", 720, -240, 720);
    text(r.PeuPlana, true, "FIN", 0, 0, 720);
    TPrinter* printer = r.Printer();
    const int code = printer->PaperCode();
    r.Print(true);

    // The page header on lines 0 and 1, the details from line 3 every 3
    // lines (720 twips) with their zone on the line below, and the page
    // footer right after them: a device page has no bottom to go to.
    std::string expected = "<3><5><7>CLIENTES<4><6><8>\r\nLIST<12>  A\r\n";
    const char* rows[][3] = {{"0001", "ANA", "A"},   {"0002", "BENITO", "A"}, {"0003", "CARLA", "A"},
                             {"0004", "DAVID", "B"}, {"0005", "ELENA", "B"},  {"0006", "FELIX", "C"},
                             {"0007", "GLORIA", "C"}};
    for (auto& row : rows) expected += "\r\n" + std::string(row[0]) + "      " + row[1] + "\r\n     " + row[2] + "\r\n";
    expected += "\r\nFIN\r\n";
    std::ifstream in(path, std::ios::binary);
    std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, expected);
    EXPECT_FALSE(r.DataOpen());
    EXPECT_EQ(printer->PaperCode(), code);
}

// Three records across as text to a device: a row's lines wait in their
// elements until its last column, an unfinished row is written before the
// page footer that follows it.
TEST_F(ListingRun, TextModeRecordsAcrossShareTheirLines) {
    TInforme& r = Build(false, 3, true);
    r.SetCapiPeuInforme(false);
    const std::string path = root_ + "/across.txt";
    r.SetPrinter(std::make_unique<TFilePrinter>(path));
    r.RawDeviceText = true;
    r.ShowProgressWindow = false;
    r.DeviceSequence = [](int N) { return "<" + std::to_string(N) + ">"; };
    auto text = [&r](int Section, bool Label, const std::string& Text, int Left, int Top) {
        TNouCustomEdit* e = Label ? static_cast<TNouCustomEdit*>(new TETiqueta(&r)) : new TFormula(&r);
        e->SetParent(r.Section(Section));
        e->SetAvaluador(r.Evaluator());
        e->SetTwipsBounds(Left, Top, 720, -240);
        e->Font.Color = 0;
        e->SetText(Text);
        return e;
    };
    text(r.CapPlana, true, "CLIENTES", 0, 0);
    text(r.Detall, false, "CLI.CODIGO", 0, 0);
    text(r.Detall, false, "CLI.ZONA", 720, -240);
    text(r.PeuPlana, true, "FIN", 0, 0);
    r.Print(true);

    // Columns start at 3000 and 6000 twips: characters 20 and 41 (10 a inch).
    auto row = [](const char* a, const char* b, const char* c) {
        std::string s = a;
        if (b) s += std::string(16, ' ') + b;
        if (c) s += std::string(17, ' ') + c;
        return s;
    };
    auto zones = [](const char* a, const char* b, const char* c) {
        std::string s = std::string(5, ' ') + a;
        if (b) s += std::string(19, ' ') + b;
        if (c) s += std::string(20, ' ') + c;
        return s;
    };
    const std::string expected = "CLIENTES\r\n\r\n\r\n" + row("0001", "0002", "0003") + "\r\n" + zones("A", "A", "A") +
                                 "\r\n\r\n" + row("0004", "0005", "0006") + "\r\n" + zones("B", "B", "C") +
                                 "\r\n\r\n" + row("0007", nullptr, nullptr) + "\r\n" + zones("C", nullptr, nullptr) +
                                 "\r\n\r\nFIN\r\n";
    std::ifstream in(path, std::ios::binary);
    std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, expected);
}

// A printer with device fonts: on its own page a text-mode line is drawn
// once, in the printer font of its pitch, from the page's left edge.
class TCharacterPrinter : public TImagePrinter {
public:
    using TImagePrinter::TImagePrinter;
    bool HasDeviceFonts() const override { return true; }
};

TEST_F(ListingRun, TextModeLinesOnThePrintersPageUseItsFonts) {
    // Ink columns and rows of the first detail line (y 1 to 1.5 inch at 96 dpi).
    auto inkColumns = [](const QImage& page) {
        std::vector<int> cols;
        for (int x = 0; x < page.width(); ++x)
            for (int y = 96; y < 144; ++y)
                if (qGray(page.pixel(x, y)) < 128) {
                    cols.push_back(x);
                    break;
                }
        return cols;
    };
    auto inkRows = [](const QImage& page) {
        int rows = 0;
        for (int y = 96; y < 144; ++y)
            for (int x = 0; x < page.width(); ++x)
                if (qGray(page.pixel(x, y)) < 128) {
                    ++rows;
                    break;
                }
        return rows;
    };
    struct Case {
        const char* name;
        bool textMode;
        TPrinterOrientation orientation;
        int secondFrom, secondTo;   // where the second text's ink may lie
        bool small;                 // in the 8-point printer font, not the 20-point one
    } cases[] = {
        // The second text sits at column 20: 20 characters of the 8-point
        // printer font (about 6.4 pixels each) from the left edge.
        {"printer fonts", true, poPortrait, 120, 160, true},
        // Drawn element by element: the second text at its own 2 inches.
        {"graphic", false, poPortrait, 190, 240, false},
        // Turned pages print element by element, in the printer font.
        {"landscape", true, poLandscape, 190, 240, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TInforme& r = Build();
        r.SetCapiPeuInforme(false);
        r.SetCapiPeuPlana(false);
        r.ShowProgressWindow = false;
        r.SetPrinter(std::make_unique<TCharacterPrinter>(PaperDevice(2100, 2970, 96, 0)));
        r.Printer()->SetOrientation(c.orientation);
        r.FuenteAlternativa = c.textMode;
        r.TextModeRounding = false;
        TFontImpresora f;
        f.Font.Name = "DejaVu Sans Mono";
        f.Font.Size = 8;
        f.Pas = cpi10;
        r.PrinterFonts = {f};
        r.TextModeFont = "DejaVu Sans Mono";
        r.Section(r.Detall)->Font.Name = "DejaVu Sans";
        r.Section(r.Detall)->Font.SetSize(20);
        r.MarSu = -1440;
        for (int left : {0, 2880}) {
            auto* e = new TETiqueta(&r);
            e->SetParent(r.Section(r.Detall));
            e->SetTwipsBounds(left, 0, 1440, -360);
            e->Font.Name = "DejaVu Sans";
            e->Font.SetSize(20);
            e->Font.Color = 0;
            e->SetText("MMMM");
        }
        r.LastPage = 1;
        r.Print(true);
        auto* printer = static_cast<TImagePrinter*>(r.Printer());
        ASSERT_FALSE(printer->Pages().empty());
        std::vector<int> ink = inkColumns(printer->Pages()[0].Image());
        ASSERT_FALSE(ink.empty());
        EXPECT_LT(ink.front(), 8);
        int second = 0;   // the first ink after a gap of 10 pixels
        for (size_t i = 1; i < ink.size(); ++i)
            if (ink[i] - ink[i - 1] >= 10) {
                second = ink[i];
                break;
            }
        EXPECT_GE(second, c.secondFrom);
        EXPECT_LE(second, c.secondTo);
        const int rows = inkRows(printer->Pages()[0].Image());
        if (c.small) EXPECT_LT(rows, 12);
        else EXPECT_GT(rows, 14);
    }
}

// Preparing a print job: copies from the report, the user's settings or the
// printer, the print dialog with the report's orientation and bin in the
// user's settings while it is up, and the user's range, copies and collation.
TEST_F(ListingRun, PreparingAPrintJobAsksThePrintDialog) {
    struct CopiesCase {
        int numCopias;
        bool forced, themes;
        int settingsCopies, printerCopies, copies;
    } copiesCases[] = {
        {3, false, true, 5, 2, 3},   // the report's copies
        {1, true, true, 5, 2, 1},    // forced to the report's one copy
        {1, false, true, 4, 2, 4},   // the user's settings
        {1, false, true, 0, 2, 1},   // no copies in the settings still prints one
        {1, false, false, 4, 2, 2},  // the printer's
    };
    const bool themes = VisualStylesActive;
    TZQ1ConfiguracioImpressora& settings = ZQ7GLOB->PrinterConfiguration;
    for (const CopiesCase& c : copiesCases) {
        SCOPED_TRACE(c.copies);
        TInforme& r = Build();
        r.ShowPrintDialog = false;
        r.NumCopias = c.numCopias;
        r.ForzarCopias = c.forced;
        VisualStylesActive = c.themes;
        settings.Copies = static_cast<uint16_t>(c.settingsCopies);
        settings.Collate = 1;
        r.Printer()->Copies = c.printerCopies;
        EXPECT_TRUE(r.PreparePrintJob(-1));
        EXPECT_EQ(r.Copies, c.copies);
        EXPECT_TRUE(r.Collate);
    }
    VisualStylesActive = themes;
    settings.Copies = 1;
    settings.Collate = 0;

    TInforme& r = Build();
    r.Orientacion = toForzarApaisada;
    r.ForcedBin = true;
    r.BinNumber = 7;
    settings.Orientation = 1;
    settings.PaperSource = 1;
    EXPECT_THROW(r.PreparePrintJob(3), Exception);   // no dialog window installed
    int asked = 0;
    ListingPrintDialog = [&](TInforme& Report, TListingPrintRequest& q) {
        ++asked;
        EXPECT_EQ(&Report, &r);
        EXPECT_EQ(q.FromPage, 3);
        EXPECT_EQ(q.ToPage, 3);
        EXPECT_EQ(q.Copies, 1);
        EXPECT_FALSE(q.Collate);
        EXPECT_EQ(settings.Orientation, 2);   // landscape while the dialog is up
        EXPECT_EQ(settings.PaperSource, 7);
        q.PageRange = true;
        q.FromPage = 2;
        q.ToPage = 4;
        q.Copies = 2;
        q.Collate = true;
        return true;
    };
    r.Copies = 1;
    EXPECT_TRUE(r.PreparePrintJob(3));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(settings.Orientation, 1);
    EXPECT_EQ(r.FirstPage, 2);
    EXPECT_EQ(r.LastPage, 4);
    EXPECT_EQ(r.Copies, 2);
    EXPECT_TRUE(r.Collate);
    // Cancelled: the whole run stays asked for.
    ListingPrintDialog = [&](TInforme&, TListingPrintRequest& q) {
        EXPECT_EQ(q.FromPage, 1);   // page -1 opens on page 1
        return false;
    };
    EXPECT_FALSE(r.PreparePrintJob(-1));
    EXPECT_EQ(r.FirstPage, 1);
    EXPECT_EQ(r.LastPage, 2147483647);
    // The process-wide switch off: no dialog.
    ListingPrintDialogSwitch = false;
    EXPECT_TRUE(r.PreparePrintJob(-1));
    ListingPrintDialogSwitch = true;
    ListingPrintDialog = nullptr;
    InitZQ7GLOB();
}

// The report's paper and orientation hold for its own job only.
TEST_F(ListingRun, APrintedRunPutsThePrintersPaperBack) {
    struct Case {
        int papel, width, length;
        TOrientacion orientation;
    } cases[] = {{5, 0, 0, toForzarApaisada}, {0, 2100, 3048, toForzarApaisada}, {0, 1000, 1500, toForzarVertical}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.papel * 10000 + c.length);
        TInforme& r = Build();
        r.ShowProgressWindow = false;
        r.Papel = c.papel;
        r.AnchoPapel = c.width;
        r.AltoPapel = c.length;
        r.Orientacion = c.orientation;
        TPrinter* printer = r.Printer();
        printer->SetOrientation(c.orientation == toForzarVertical ? poLandscape : poPortrait);
        printer->SetPaper(9, 0, 0);
        int codeDuringRun = -1, lengthDuringRun = -1;
        TPrinterOrientation orientationDuringRun{};
        r.OnPageStart = [&](TInforme&, TCanvas*, int) {
            codeDuringRun = printer->PaperCode();
            lengthDuringRun = printer->PaperLength();
            orientationDuringRun = printer->Orientation();
        };
        r.Print(true);
        EXPECT_EQ(codeDuringRun, c.papel);
        if (c.papel == 0) EXPECT_EQ(lengthDuringRun, c.length);
        EXPECT_EQ(orientationDuringRun, c.orientation == toForzarVertical ? poPortrait : poLandscape);
        EXPECT_EQ(printer->PaperCode(), 9);
        EXPECT_EQ(printer->Orientation(), c.orientation == toForzarVertical ? poLandscape : poPortrait);
    }
}

}  // namespace
