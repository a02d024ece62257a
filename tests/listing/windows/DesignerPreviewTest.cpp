// The designer's preview button: a copy of the design runs in the preview
// (its print and export off); a listing without data warns (45019) and
// shows nothing; the design is left as it was.
#include <QApplication>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>

#include "core/Stdutils.h"
#include "listing/CINFORME.h"
#include "listing/INFOCONT.h"
#include "listing/INFORME3.h"
#include "listing/ListingJobs.h"
#include "listing/ListingDesign.h"
#include "listing/Modi.h"
#include "listing/PLANAD.h"
#include "listing/PreviewPages.h"
#include "listing/Runcanv.h"
#include "listing/windows/FInforme.h"
#include "listing/windows/PREVIEW.h"
#include "listing/windows/ListingDesignF.h"
#include "platform/rtl/Streams.h"
#include "platform/ui/Printers.h"
#include "platform/ui/windows/Forms.h"
#include "tests/TestDirs.h"
#include "tests/expr/RowsDataSet.h"
#include "expr/aliases.h"

namespace {

const int offscreen = [] { return setenv("QT_QPA_PLATFORM", "offscreen", 0); }();

std::string Stream(TInforme& r) {
    TMemoryStream s;
    r.SaveToStream(s);
    return std::string(static_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
}

TEST(DesignerPreview, AListingWithoutDataWarnsAndLeavesTheDesign) {
    Application->Initialize(0, nullptr);
    RegisterListingClasses();
    SetScreenPixelsPerInch(96);
    auto r = std::make_unique<TInforme>(nullptr);
    r->SetPrinter(std::make_unique<TNoPrinter>());
    r->NewSingleBand();
    auto* l = new TETiqueta(r.get());
    l->SetParent(r->Section(r->Detall));
    l->SetTwipsBounds(567, -283, 2000, -283);
    l->SetText("Cabecera");
    TFInforme w(std::move(r), "PRUEBA");
    w.show();
    QApplication::processEvents();
    const std::string before = Stream(*w.Report());
    // The window with its palette and the label selected.
    w.Designer()->Select(l, false);
    QApplication::processEvents();
    if (const char* out = std::getenv("ZQ_SCREENSHOT_DIR")) w.grab().save(QString(out) + "/listing-designer-window.png");
    w.Designer()->ClearSelection();
    int shown = 0, warned = 0;
    ListingDesignerWarning = [&](const std::string&, const std::string&) { ++warned; };
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* p = dynamic_cast<TFPreview*>(QApplication::activeModalWidget());
        if (!p) return;
        ++shown;
        EXPECT_GE(p->Run()->PagesProduced(), 1);
        EXPECT_FALSE(p->Imprimir->isEnabled());
        EXPECT_FALSE(p->ZQ7BotoF4->isEnabled());
        EXPECT_FALSE(p->DefinirLlistat->isEnabled());
        p->Sortir->click();
    });
    poll.start();
    w.PreviewDesign();
    poll.stop();
    ListingDesignerWarning = nullptr;
    EXPECT_EQ(warned, 1);
    EXPECT_EQ(shown, 0) << "no page, no preview";
    EXPECT_EQ(Stream(*w.Report()), before) << "the design is left as it was";
    EXPECT_TRUE(w.isVisible());
    // Every command of the bar is on it, none behind its overflow.
    for (const char* name : {"BCortar", "BDiseno", "BInforme", "BGuardar", "BCancelar"}) {
        auto* b = w.findChild<QToolButton*>(name);
        ASSERT_TRUE(b) << name;
        EXPECT_TRUE(b->isVisible()) << name;
    }
}

TEST(DesignerEntries, FormatAndUserLibrariesHaveNoDefaultToReturnTo) {
    const struct {
        const char* file;
        bool hasDefault;
    } cases[] = {{"G:\\KORVO\\VLLRD.DBF", true}, {"/data/KORVO/VLLRM.DBF", true}, {"G:\\KORVO\\VLLFD.DBF", false},
                 {"G:\\KORVO\\vllru.dbf", false}, {"XX", true}};
    for (const auto& c : cases) EXPECT_EQ(LibraryHasDefaultListing(c.file), c.hasDefault) << c.file;
}

// The palette's tools read the words of the report's language file, the
// Spanish catalogue here, accents and all.
TEST(DesignerEntries, ThePalettesToolsReadTheirWordsFromTheLanguageFile) {
    Application->Initialize(0, nullptr);
    RegisterListingClasses();
    SetScreenPixelsPerInch(96);
    TFitxerDLL texts;
    texts.SetFitxer(std::string(ZQ_BIN_DIR_DEFAULT) + "/TRVLNG01.DLL");
    auto r = std::make_unique<TInforme>(nullptr);
    r->SetPrinter(std::make_unique<TNoPrinter>());
    r->NewSingleBand();
    r->SetFitxerIdioma(&texts);
    TFInforme w(std::move(r), "PRUEBA");
    w.show();
    QApplication::processEvents();
    const struct {
        const char* Tool;
        const char* Reads;
    } cases[] = {{"PUNTERO", "Puntero"},  {"ETIQUETA", "Etiqueta"}, {"TEXTO", "Texto"},
                 {"LINIA", "L\u00EDnea"},  {"GRAFICO", "Gr\u00E1fico"}, {"IMAGEN", "Imagen"},
                 {"EAN", "EAN"},          {"CIRCULO", "C\u00EDrculo"}, {"IMAGEN_VARIABLE", "Imagen Variable"}};
    for (const auto& c : cases) {
        auto* tool = w.findChild<QToolButton*>(c.Tool);
        ASSERT_TRUE(tool) << c.Tool;
        EXPECT_EQ(tool->text().toStdString(), c.Reads) << c.Tool;
    }
}

// The palette's variable-image tool follows the report's data; the sheet of
// paper shows only in embedded design mode, where a one-record-per-line
// listing's sections take its printable width.
TEST(DesignerEntries, TheVariableImageToolAndTheEmbeddedSheet) {
    Application->Initialize(0, nullptr);
    RegisterListingClasses();
    SetScreenPixelsPerInch(96);
    auto r = std::make_unique<TInforme>(nullptr);
    r->SetPrinter(std::make_unique<TNoPrinter>());
    r->NewSingleBand();
    TFInforme w(std::move(r), "PRUEBA");
    auto* tool = w.findChild<QToolButton*>("IMAGEN_VARIABLE");
    ASSERT_TRUE(tool);
    w.UpdateImageFieldTool();
    EXPECT_FALSE(tool->isEnabled()) << "no data";
    TRowsDataSet articles(nullptr, {{"A_CODIGO", ftString, 6}, {"A_IMAGEN", ftString, 60}}, {{"1", "a.jpg"}});
    articles.Open();
    TLlistaAliases aliases(nullptr);
    aliases.AddAlias("ART", &articles, true);
    w.Report()->SetExternalAliases(&aliases);
    w.UpdateImageFieldTool();
    EXPECT_TRUE(tool->isEnabled());

    TInforme& report = *w.Report();
    report.SetMarIz(567);
    report.SetMarDe(567);
    report.SetMarSu(-567);
    report.SetMarIn(-567);
    w.UpdatePageFrame();
    EXPECT_TRUE(w.Designer()->PageFrame().isEmpty()) << "not embedded: no sheet";
    EmbeddedDesignFlag = true;
    InstallEmbeddedDesignerPage();
    w.UpdatePageFrame();
    EXPECT_EQ(w.Designer()->PageFrame(), QSize(718, 1108));
    // The sheet (A4) with its margins round the printable area, the report
    // at the printable area's corner. Margins of 10 mm show the paper's
    // limits: the paper's first 20 pixels each way lie under the rulers.
    EXPECT_EQ(w.Designer()->Sheet(), QSize(794 - 20, 1188 - 20));
    EXPECT_EQ(w.Designer()->Printable(), QRect(38 - 20, 40 - 20, 718, 1108));
    EXPECT_EQ(w.Designer()->Origin(), QPoint(38, 40));
    EXPECT_EQ(w.Designer()->PaperShift(), QPoint(20, 20));
    EXPECT_EQ(report.Section(report.Detall)->TWidth(), 10772) << "190 mm";
    // The lower sections stand on the printable area's bottom.
    TPlanaDisseny* footer = report.Section(report.SectionCount() - 1);
    EXPECT_EQ(footer->Top() + footer->Height(), 1108);
    w.show();
    QApplication::processEvents();
    if (const char* out = std::getenv("ZQ_SCREENSHOT_DIR"))
        w.grab().save(QString(out) + "/listing-designer-embedded.png");
    EmbeddedDesignFlag = false;
    w.Report()->SetExternalAliases(nullptr);
}

// On the sheet an element stands where it prints (the left margin is the
// page's) and a move by whole pixels changes its twips as the same move does
// outside the sheet: the margin is never added to what is stored.
TEST(DesignerEntries, OnTheSheetMovedElementsKeepTheirTwips) {
    Application->Initialize(0, nullptr);
    RegisterListingClasses();
    SetScreenPixelsPerInch(96);
    const struct {
        int dx, dy;   // pixels
    } moves[] = {{0, 0}, {38, 0}, {0, 40}, {-38, 20}, {151, -8}, {1, 1}};
    for (const auto& m : moves) {
        int left[2] = {0, 0}, top[2] = {0, 0};
        for (int embedded = 0; embedded < 2; ++embedded) {
            EmbeddedDesignFlag = embedded == 1;
            InstallEmbeddedDesignerPage();
            auto r = std::make_unique<TInforme>(nullptr);
            r->SetPrinter(std::make_unique<TNoPrinter>());
            r->NewSingleBand();
            r->SetMarIz(567);
            r->SetMarDe(567);
            r->SetMarSu(-567);
            r->SetMarIn(-567);
            auto* l = new TETiqueta(r.get());
            l->SetParent(r->Section(r->Detall));
            l->SetText("Total");
            auto* other = new TETiqueta(r.get());
            other->SetParent(r->Section(r->Detall));
            TFInforme w(std::move(r), "PRUEBA");
            w.UpdatePageFrame();
            l->SetTwipsBounds(1134, -400, 2268, -283);
            other->SetTwipsBounds(4536, -400, 1134, -283);
            if (embedded) {
                // 30 mm from the paper's edge (under the ruler: the paper's
                // limits show): margin and element on the sheet.
                EXPECT_EQ(w.Designer()->ElementRect(l).left() - (TListingDesigner::kRulerSize - 20), 113);
            }
            l->SetBoundsFromScreen(l->Left() + m.dx, l->Top() + m.dy, l->Width(), l->Height());
            left[embedded] = l->TLeft();
            top[embedded] = l->TTop();
            EXPECT_EQ(l->TWidth(), 2268);
            EXPECT_EQ(other->TLeft(), 4536);
            EXPECT_NEAR(l->TLeft(), 1134 + m.dx * 15, 57) << embedded << " " << m.dx;
        }
        EXPECT_EQ(left[1], left[0]) << m.dx << "," << m.dy;
        EXPECT_EQ(top[1], top[0]) << m.dx << "," << m.dy;
    }
    EmbeddedDesignFlag = false;
}

// The paper's limits show from a left margin above 396 twips with a top
// margin more than 396 twips down: the paper then starts under the rulers;
// the snap grid's points fall on the top ruler's millimetres either way.
TEST(DesignerEntries, PaperLimitsUnderTheRulersAndTheGridOnTheRulersMillimetres) {
    Application->Initialize(0, nullptr);
    RegisterListingClasses();
    SetScreenPixelsPerInch(96);
    EmbeddedDesignFlag = true;
    InstallEmbeddedDesignerPage();
    const struct {
        int left, top;   // margins, twips (the top one downward)
        bool limits;
    } cases[] = {{396, -397, false}, {397, -397, true}, {397, -396, false}, {1134, -1134, true}};
    const int ruler = TListingDesigner::kRulerSize;
    for (const auto& c : cases) {
        auto r = std::make_unique<TInforme>(nullptr);
        r->SetPrinter(std::make_unique<TNoPrinter>());
        r->NewSingleBand();
        r->SetMarIz(c.left);
        r->SetMarDe(567);
        r->SetMarSu(c.top);
        r->SetMarIn(-567);
        TFInforme w(std::move(r), "PRUEBA");
        w.UpdatePageFrame();
        TListingDesigner& d = *w.Designer();
        const int shift = c.limits ? ruler : 0;
        EXPECT_EQ(d.PaperShift(), QPoint(shift, shift)) << c.left << " " << c.top;
        EXPECT_EQ(d.Sheet(), QSize(794 - shift, 1188 - shift)) << c.left;
        // The report's corner stays where the margins put it from the paper's edge.
        const int marginX = TwipsToScreen({c.left, 0}).X, marginY = TwipsToScreen({0, c.top}).Y;
        EXPECT_EQ(d.Origin(), QPoint(ruler - shift + marginX, ruler - shift + marginY)) << c.left;
        // The grid: from the ruler's 0 (the paper's edge) to the section.
        const int detail = w.Report()->Detall;
        EXPECT_EQ(d.GridOrigin(detail), d.SectionRect(detail).left() - (ruler - shift)) << c.left;
        std::set<int> millimetres;   // the top ruler's columns
        for (int m = 0; m < 300; ++m) millimetres.insert((m * 960 + 127) / 254);
        for (int x : {0, 1, 7, 50, 123, 401}) {
            const TListingPoint p = SnapPoint(*w.Report()->Section(detail), {x, 12}, d.GridOrigin(detail)).Screen;
            EXPECT_TRUE(millimetres.count(d.SectionRect(detail).left() + p.X - (ruler - shift)))
                << c.left << " x " << x << " snapped to " << p.X;
            EXPECT_LE(std::abs(p.X - x), 2) << x;
        }
    }
    EmbeddedDesignFlag = false;
}

// A request's redefinition: the preview's define button and destination 3
// reach it; a pass that fails (here a runner without a listing) leaves the
// embedded design mode too.
TEST(DesignerPreview, ARequestsRedefinitionLeavesEmbeddedDesignOnEveryWayOut) {
    Application->Initialize(0, nullptr);
    InstallListingWindows();
    ASSERT_TRUE(ListingJobWindowHooks.DefineListing);
    TInforme3 runner(nullptr);
    EmbeddedDesignFlag = false;
    try {
        DefineRequestListing(1, "fFACTURA", &runner);
        FAIL() << "a runner without a listing cannot be defined";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()).find("is not built"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(EmbeddedDesignFlag);
}

}  // namespace
