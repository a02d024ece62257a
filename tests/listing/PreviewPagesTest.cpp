// The preview's pages: the page cache in its temporary file, the texts and
// prompt markers a page records, the search through them, and a run of a
// customers listing (python3-dbf's table) paged forward, back through the
// cache, to its end, and ahead on the worker thread.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/ZQ7Funcions.h"
#include "expr/Avaluador.h"
#include "expr/aliases.h"
#include "listing/CINFORME.h"
#include "listing/INFOCONT.h"
#include "listing/INFORME3.h"
#include "listing/PLANAD.h"
#include "listing/PreviewCache.h"
#include "listing/PreviewPages.h"
#include "listing/Runcanv.h"
#include "platform/db/DB.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Printers.h"
#include "tests/xbase/ZQ7TAULAFixture.h"

namespace {

// QGuiApplication keeps references to argc and argv for as long as it lives, so they are globals
// and not locals of EnsureGui.
int Argc = 1;
char Arg0[] = "test_listing";
char* Argv[] = {Arg0, nullptr};

// Qt allows one application object per process, so the first caller makes it and it is left alive
// until the process ends. The last argument of setenv, 0, respects a platform already chosen in
// the environment.
void EnsureGui() {
    if (QGuiApplication::instance()) return;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    new QGuiApplication(Argc, Argv);
}

// Fakes the free space the cache sees, so that results don't depend on the real disk. The
// destructor clears the probe instead of restoring the previous one, so an inner scope would also
// end the effect of an outer one.
struct FreeSpaceScope {
    explicit FreeSpaceScope(long long Bytes) { PreviewFreeSpaceProbe = [Bytes] { return Bytes; }; }
    ~FreeSpaceScope() { PreviewFreeSpaceProbe = nullptr; }
};

// ---- the cache ----

// The printer's page at 96 pixels an inch: the paper rounded up to whole
// pixels (never narrower than the printer's, in twips), offsets to the
// nearest; a device without a page gives none.
TEST(ScreenPage, ThePaperIsRoundedUpTheOffsetsToTheNearest) {
    // The margin in the second case is 99 dots at 600 an inch: 99 * 96 / 600 = 15.84, which rounds
    // to 16.
    struct Case {
        TPrinterDevice printer;
        int width, height, offsetX, offsetY;
    } cases[] = {
        {PaperDevice(2099, 2970, 1200, 0), 794, 1123, 0, 0},    // 595 x 842 points: 793.4 x 1122.5 pixels
        {PaperDevice(2100, 2970, 600, 42), 794, 1123, 16, 16},  // 4961 x 7016: 793.8 x 1122.6; 99 dots of margin
        {PaperDevice(2100, 2970, 96, 0), 794, 1123, 0, 0},      // already at 96
    };
    for (const Case& c : cases) {
        TPrinterDevice page;
        ASSERT_TRUE(ScreenPageOf(c.printer, page));
        EXPECT_EQ(page.DpiX, 96);
        EXPECT_EQ(page.PhysicalWidth, c.width);
        EXPECT_EQ(page.PhysicalHeight, c.height);
        EXPECT_EQ(page.OffsetX, c.offsetX);
        EXPECT_EQ(page.OffsetY, c.offsetY);
        // In twips the preview's paper holds the printer's.
        EXPECT_GE(page.PhysicalWidth * 1440 / 96, c.printer.PhysicalWidth * 1440 / c.printer.DpiX);
    }
    TPrinterDevice none, page;
    EXPECT_FALSE(ScreenPageOf(none, page));
}

TEST(PreviewCache, EntriesAreFoundByNumberOnlyWhileStored) {
    FreeSpaceScope room(1LL << 40);
    TCacheStream c;
    for (const char* e : {"uno", "", "tres tres"}) ASSERT_TRUE(c.Append(e));
    // Entries count from 1, so 0 and 4 both miss. The second entry is empty yet found, which means
    // that the return value, not the length of the bytes, tells whether an entry exists.
    struct Case {
        int n;
        bool found;
        const char* bytes;
    } cases[] = {{0, false, ""}, {1, true, "uno"}, {2, true, ""}, {3, true, "tres tres"}, {4, false, ""}, {-1, false, ""}};
    for (const Case& k : cases) {
        // Starts as "x" so that reading the empty entry has to clear it.
        std::string b = "x";
        EXPECT_EQ(c.SeekPage(k.n), k.found) << k.n;
        EXPECT_EQ(c.Read(k.n, b), k.found) << k.n;
        if (k.found) {
            EXPECT_EQ(b, k.bytes) << k.n;
        }
    }
    // Reset empties the file and restarts the numbering, so the next entry is number 1 again.
    c.Reset();
    EXPECT_EQ(c.Count(), 0);
    EXPECT_EQ(c.FileSize(), 0);
    ASSERT_TRUE(c.Append("otra"));
    std::string b;
    ASSERT_TRUE(c.Read(1, b));
    EXPECT_EQ(b, "otra");
}

TEST(PreviewCache, ShortOfSpaceTheCacheEmptiesAndGoesOff) {
    // The limit is 100000000 bytes and is itself enough; one byte less is short. A negative answer
    // doesn't count as short, so the cache stays on.
    struct Case {
        long long free;
        bool stored;
    } cases[] = {{99999999, false}, {100000000, true}, {-1, false}};
    for (const Case& k : cases) {
        TCacheStream c;
        {
            // The first entry gets ample room, so that the shortage meets a cache with something
            // in it. This scope must close before the next one opens, because its destructor
            // clears the probe.
            FreeSpaceScope room(1LL << 40);
            ASSERT_TRUE(c.Append("primera"));
        }
        FreeSpaceScope room(k.free);
        EXPECT_EQ(c.Append("segunda"), k.stored) << k.free;
        EXPECT_EQ(c.Enabled(), k.stored) << k.free;
        // Going off also throws away the entry stored earlier: the count is 0, not 1.
        EXPECT_EQ(c.Count(), k.stored ? 2 : 0) << k.free;
        if (!k.stored) {
            EXPECT_EQ(c.FileSize(), 0);
            EXPECT_FALSE(c.SeekPage(1));
            // Off until the next reset, whatever the space.
            PreviewFreeSpaceProbe = [] { return 1LL << 40; };
            EXPECT_FALSE(c.Append("tercera"));
            c.Reset();
            EXPECT_TRUE(c.Append("tercera"));
            EXPECT_EQ(c.Count(), 1);
        }
    }
}

TEST(PreviewCache, TextItemsKeepTheirAreasAndCutLongTexts) {
    TCacheStream c;
    // The longest text kept is 2047 bytes. One of 2048 is not shortened but replaced whole by "*",
    // while its area and id are kept.
    const std::vector<TPreviewHintItem> page1{{1, 2, 3, 4, 77, std::string(2047, 'a')},
                                              {-5, 6, 7, 8, -1, std::string(2048, 'b')},
                                              {0, 0, 0, 0, 0, ""}};
    ASSERT_TRUE(c.AppendTextItems(page1));
    // A page without items still takes an entry, which keeps entry numbers equal to page numbers.
    ASSERT_TRUE(c.AppendTextItems({}));
    std::vector<TPreviewHintItem> back;
    ASSERT_TRUE(c.ReadTextItems(1, back));
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0], page1[0]);
    EXPECT_EQ(back[1].Text, "*");
    EXPECT_EQ(back[1].Left, -5);
    EXPECT_EQ(back[1].Id, -1);
    EXPECT_EQ(back[2], page1[2]);
    ASSERT_TRUE(c.ReadTextItems(2, back));
    EXPECT_TRUE(back.empty());
    EXPECT_FALSE(c.ReadTextItems(3, back));
    // The record's layout: count, then left top right bottom id length text.
    EXPECT_EQ(c.FileSize(), 4 + (24 + 2047) + (24 + 1) + 24 + 4);
}

// ---- markers and search ----

TEST(PreviewMarkers, PromptMarkersGiveTheirEntry) {
    const std::string m = kPromptMarker;
    // A marked text is the value, the marker and the entry number. Reading the number stops at the
    // first character that is not a digit, so "123x" gives 123; no digits, or a minus sign, give
    // -1. Entry 0 is valid, so callers must compare with 0 and not test for truth.
    struct Case {
        std::string text;
        int entry;
        const char* value;
    } cases[] = {{"BENITO" + m + "1", 1, "BENITO"}, {m + "0", 0, ""}, {"12,50" + m + "123x", 123, "12,50"},
                 {"BENITO", -1, ""}, {"A" + m, -1, ""}, {"A" + m + "-3", -1, ""}};
    for (const Case& k : cases) {
        std::string v = "?";
        EXPECT_EQ(ParsePromptMarker(k.text, &v), k.entry) << k.text;
        if (k.entry >= 0) {
            EXPECT_EQ(v, k.value) << k.text;
        }
    }
}

// Makes a text whose characters are all 7 wide. Edges are relative to X and number one more than
// the characters, so the right side of the last one is known too: "ana" gets 0, 7, 14 and 21.
TPreviewText Text(const std::string& S, float X, float Top) {
    TPreviewText t;
    t.Text = S;
    t.X = X;
    t.Top = Top;
    t.Bottom = Top + 12;
    for (size_t i = 0; i <= S.size(); ++i) t.Edges.push_back(static_cast<float>(i * 7));
    return t;
}

TEST(PreviewMarkers, SearchFindsFoldedAndNumericMatchesInDrawnOrder) {
    TPreviewPage page;
    page.Texts = {Text("ana, anabel y ANA", 10, 20), Text("arbol", 10, 40), Text("1.234,00", 200, 60),
                  Text("Total 1.234.567", 10, 80), Text("v.1", 10, 100)};
    // Searching ignores case and accents. For a numeric search the dots in the page's text are
    // skipped but still counted in the span: "234567" starts at character 8 of "Total 1.234.567"
    // and covers "234.567", 7 characters. A blank search finds nothing.
    struct Case {
        const char* search;
        std::vector<std::vector<int>> expected;   // text, start, length per match
    } cases[] = {
        {"ana", {{0, 0, 3}, {0, 5, 3}, {0, 14, 3}}},
        {"\xC1RBOL", {{1, 0, 5}}},                  // ÁRBOL in the listing's code page
        {"1234", {{2, 0, 5}, {3, 6, 5}}},           // the printed dots inside the span
        {"234567", {{3, 8, 7}}},
        {".", {{2, 1, 1}, {3, 7, 1}, {3, 11, 1}, {4, 1, 1}}},   // a lone dot is itself
        {"  ", {}},
        {"zzz", {}},
    };
    for (const Case& k : cases) {
        const std::vector<TPreviewMatch> m = FindPreviewMatches(page, k.search);
        ASSERT_EQ(m.size(), k.expected.size()) << k.search;
        for (size_t i = 0; i < m.size(); ++i) {
            EXPECT_EQ(m[i].Text, k.expected[i][0]) << k.search << " " << i;
            EXPECT_EQ(m[i].Start, k.expected[i][1]) << k.search << " " << i;
            EXPECT_EQ(m[i].Length, k.expected[i][2]) << k.search << " " << i;
            const TPreviewText& t = page.Texts[static_cast<size_t>(m[i].Text)];
            // For "234567" the text starts at 10, so the match runs from 10 + 7 * 8 = 66 to 10 + 7
            // * 15 = 115.
            EXPECT_FLOAT_EQ(m[i].X, t.X + 7.f * m[i].Start);
            EXPECT_FLOAT_EQ(m[i].Right, t.X + 7.f * (m[i].Start + m[i].Length));
        }
    }
    // Signs, dots and commas are allowed around and between the digits; a letter or an empty text
    // makes it not numeric.
    EXPECT_TRUE(IsNumericSearchText("+1.234,5-"));
    EXPECT_FALSE(IsNumericSearchText("12a"));
    EXPECT_FALSE(IsNumericSearchText(""));
}

// The outbox listing's attachment lines: which texts are labels and the
// file each names (its own name only, in lower case).
TEST(PreviewAttachments, LabelsAndTheFilesTheyName) {
    // A head is the part of the format before %s, with its closing blank kept; a format without %s
    // is its own head. The third, empty head stands for a format with no text and must match
    // nothing.
    const std::vector<std::string> heads{AttachmentLabelHead("Fichero adjunto : %s"), AttachmentLabelHead("Fitxer adjunt: %s"),
                                         ""};
    EXPECT_EQ(heads[0], "Fichero adjunto : ");
    EXPECT_EQ(AttachmentLabelHead("Adjunto"), "Adjunto");
    // Blanks or a bracket around the label don't prevent the match and are not part of the name. A
    // path is cut after its last separator, slash or backslash. "Fichero adjunto" alone is no
    // label because it lacks the colon that belongs to the head.
    const struct {
        const char* text;
        const char* name;   // "" when the text is no label
    } cases[] = {
        {"Fichero adjunto : Factura 12.PDF", "factura 12.pdf"},
        {"   Fichero adjunto :   notas.txt  ", "notas.txt"},
        {"(Fichero adjunto : hoja.xls)", "hoja.xls"},
        {"Fitxer adjunt: CARTA.DOC", "carta.doc"},
        {"Fichero adjunto : C:\\KORVO\\SPOOLER\\informe.pdf", "informe.pdf"},
        {"Fichero adjunto : ../../etc/passwd", "passwd"},
        {"Fichero adjunto : ", ""},
        {"Fichero adjunto", ""},
        {"Total factura", ""},
    };
    TPreviewPage page;
    for (const auto& c : cases) {
        EXPECT_EQ(ParseAttachmentLabel(c.text, heads), c.name) << c.text;
        TPreviewText t;
        t.Text = c.text;
        page.Texts.push_back(t);
    }
    // Every text with a head is a label, an empty name included.
    EXPECT_EQ(FindAttachmentLabels(page, heads), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(FindAttachmentLabels(page, {""}).empty()) << "a blank head marks nothing";
}

TEST(PreviewMarkers, APageComesBackWholeFromItsCacheEntry) {
    EnsureGui();
    TPreviewPage page;
    {
        // The block ends the painter before Save, since the recording is finished when the painter
        // is destroyed.
        QPainter p(&page.Picture);
        p.drawLine(0, 0, 50, 50);
    }
    page.Texts = {Text("HOLA", 1.5f, 2.25f)};
    // Index and value first, then the area of the prompt.
    page.Prompts = {{3, "12,00", 4, 5, 60, 14}};
    TPreviewPage back;
    ASSERT_TRUE(back.Load(page.Save()));
    ASSERT_EQ(back.Texts.size(), 1u);
    EXPECT_EQ(back.Texts[0].Text, "HOLA");
    EXPECT_FLOAT_EQ(back.Texts[0].Top, 2.25f);
    EXPECT_EQ(back.Texts[0].Edges, page.Texts[0].Edges);
    ASSERT_EQ(back.Prompts.size(), 1u);
    EXPECT_EQ(back.Prompts[0].Index, 3);
    EXPECT_EQ(back.Prompts[0].Value, "12,00");
    EXPECT_EQ(back.Picture.size(), page.Picture.size());
    // Bytes that are not a saved page make Load return false instead of throwing.
    EXPECT_FALSE(back.Load("rubbish"));
}

// ---- a run ----

class PreviewRun : public ZQ7TAULAFixture {
protected:
    static void SetUpTestSuite() { EnsureGui(); }
    // The base fixture goes first because the copy is written under root_. The folder D under it
    // is what the table opens as drive D:, so both paths below must name the same place.
    void SetUp() override {
        ZQ7TAULAFixture::SetUp();
        RegisterListingClasses();
        SetScreenPixelsPerInch(96);
        CopyFile(FrameTableDataDir() + "/listingrun/CLIENTES.DBF", root_ + "/D/DATOS/CLIENTES.DBF", false);
        table_ = NewTable();
        table_->SetSubdir("D:\\DATOS");
        table_->SetTableName("CLIENTES.DBF");
        table_->OpenWithRetry();
        // Ties the alias CLI to the table, which is how expressions such as CLI.NOMBRE reach its
        // fields.
        def_ = std::make_unique<TAliasDef>(nullptr);
        def_->Alias = "CLI";
        def_->SetTaula(table_);
        PreviewFreeSpaceProbe = [] { return 1LL << 40; };
    }
    // The report was given a plain pointer to def_, and def_ one to the table, so they are
    // released in that order and before the base fixture cleans up.
    void TearDown() override {
        PreviewFreeSpaceProbe = nullptr;
        report_.reset();
        def_.reset();
        ZQ7TAULAFixture::TearDown();
    }
    // Page header and two customers a page (a 3-inch page): 7 customers on
    // 4 pages; the detail prints the name.
    TInforme& Build() {
        // Each call replaces the previous report, so references and formulas from an earlier Build
        // are no longer valid after it.
        report_ = std::make_unique<TInforme>(nullptr);
        TInforme& r = *report_;
        r.NewSingleBand();
        r.SetCapiPeuPlana(true);
        r.SetCapiPeuInforme(false);
        r.NomTaulaPrincipal = "CLI";
        r.AddAliasDef(def_.get());
        // 762 tenths of a millimetre are 3 inches, or 288 pixels at 96 an inch.
        r.SetPrinter(std::make_unique<TImagePrinter>(PaperDevice(2100, 762, 96, 0)));
        // Vertical measures in twips are negative here, for the bands and for the formulas in
        // them.
        for (int i = 0; i < r.SectionCount(); ++i) r.Section(i)->SetTwipsBounds(0, 0, 9000, -1000);
        name_ = AddFormula(r, r.Detall, "CLI.NOMBRE", 0);
        // Puts a text on each page that differs only in its number, which the search test uses to
        // step from page to page.
        AddFormula(r, r.CapPlana, "\"PAGINA \"+STR(NumPagina,2)", 0);
        return r;
    }
    // The formula is made with the report as its owner, so nobody deletes it here. It needs the
    // report's evaluator to resolve CLI and NumPagina.
    TFormula* AddFormula(TInforme& r, int Section, const std::string& Expr, int Left) {
        auto* f = new TFormula(&r);
        f->SetParent(r.Section(Section));
        f->SetAvaluador(r.Evaluator());
        f->SetTwipsBounds(Left, -100, 3000, -300);
        f->Font.Name = "DejaVu Sans";
        f->SetText(Expr);
        return f;
    }
    // Joins the trimmed texts with a bar, in the order recorded: "PAGINA  1" and "ANA  " give
    // "PAGINA  1|ANA". The bar stops a search from matching across two texts.
    static std::string Texts(const TPreviewPage& P) {
        std::string s;
        for (const TPreviewText& t : P.Texts) s += (s.empty() ? "" : "|") + TrimBoth(t.Text);
        return s;
    }
    TZQ7Taula* table_ = nullptr;
    std::unique_ptr<TAliasDef> def_;
    std::unique_ptr<TInforme> report_;
    // The name formula of the latest Build, kept so that a test can change it before its run
    // starts.
    TFormula* name_ = nullptr;
};

TEST_F(PreviewRun, PagesComeOnDemandAndBackFromTheCache) {
    TInforme& r = Build();
    TPreviewRun run(r);
    TPreviewPage p;
    ASSERT_TRUE(run.GetPage(1, p));
    // The listing stops after the page asked for, so one request has produced one page and the end
    // is not yet known.
    EXPECT_EQ(run.PagesProduced(), 1);
    EXPECT_FALSE(run.Finished());
    const std::string first = Texts(p);
    EXPECT_NE(first.find("ANA"), std::string::npos) << first;
    EXPECT_EQ(first.find("CARLA"), std::string::npos) << first;
    // A page further on steps through the ones between, each one kept.
    ASSERT_TRUE(run.GetPage(3, p));
    // Both caches grow together, one entry a page, page 2 included although nobody asked for it.
    EXPECT_EQ(run.PageCache().Count(), 3);
    EXPECT_EQ(run.TextItemCache().Count(), 3);
    // Back: from the cache, the listing not run again.
    ASSERT_TRUE(run.GetPage(1, p));
    EXPECT_EQ(Texts(p), first);
    // Still 3, which shows that going back to page 1 didn't run the listing again.
    EXPECT_EQ(run.PagesProduced(), 3);
    const int last = run.GoToLast();
    EXPECT_TRUE(run.Finished());
    EXPECT_EQ(last, run.PagesProduced());
    EXPECT_GE(last, 4);
    // Asking for a page past the end returns false and is not an error.
    EXPECT_FALSE(run.GetPage(last + 1, p));
    ASSERT_TRUE(run.GetPage(last, p));
    EXPECT_NE(Texts(p).find("GLORIA"), std::string::npos) << Texts(p);
    // The recorded page draws: something dark where the name is.
    QImage image(run.PageWidth(), run.PageHeight(), QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so without the fill the dark ones counted below could
    // be leftovers.
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        DrawPreviewPage(painter, p, 100);
    }
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) dark += qGray(image.pixel(x, y)) < 128;
    EXPECT_GT(dark, 20);
}

TEST_F(PreviewRun, TheListingsOwnPaperAndOrientationHoldInThePreview) {
    // With paper 0 the size comes from width and length in tenths of a millimetre: 1000 are 100
    // mm, or 378 pixels at 96 an inch. Paper -1 falls back to the page of the report's printer.
    // Forcing landscape swaps the two sides of the A5.
    struct Case {
        int paper, width, length, orientation;
        int pageWidth, pageHeight;
    } cases[] = {
        {11, 0, 0, toNoForzarNinguna, 559, 794},     // A5
        {11, 0, 0, toForzarApaisada, 794, 559},
        {0, 1000, 1500, toNoForzarNinguna, 378, 567},   // 100 x 150 mm
        {-1, 0, 0, toNoForzarNinguna, 794, 288},     // the report printer's 3-inch page
    };
    for (const Case& k : cases) {
        TInforme& r = Build();
        // The 9000 twips set by Build are 600 pixels, wider than the 378-pixel paper; 5000 are 333
        // and fit on all four.
        for (int i = 0; i < r.SectionCount(); ++i) r.Section(i)->SetTwipsBounds(0, 0, 5000, -1000);
        r.Papel = k.paper;
        r.AnchoPapel = k.width;
        r.AltoPapel = k.length;
        r.Orientacion = k.orientation;
        TPrinter* own = r.Printer();
        {
            TPreviewRun run(r);
            EXPECT_NEAR(run.PageWidth(), k.pageWidth, 1) << k.paper << " " << k.orientation;
            EXPECT_NEAR(run.PageHeight(), k.pageHeight, 1) << k.paper << " " << k.orientation;
            TPreviewPage p;
            EXPECT_TRUE(run.GetPage(1, p));
        }
        // Checked after the block because it is the end of the run that must leave the report with
        // the printer it had before and its data closed.
        EXPECT_EQ(r.Printer(), own);
        EXPECT_FALSE(r.DataOpen());
    }
}

// A program with windows registers the expression classes (TAliasDef among
// them) for its forms; a listing read there still keeps its alias records and
// finds its main table, and the program's registration stays.
TEST_F(PreviewRun, AListingFileKeepsItsAliasesWhereTheExpressionClassesAreRegistered) {
    // The listing and its table go side by side in the folder that is opened as G:\KORVO below.
    CopyFile(FrameTableDataDir() + "/listingrun/CLIENTES.DBF", root_ + "/G/KORVO/CLIENTES.DBF", false);
    CopyFile(FrameTableDataDir() + "/listing/PREVIEW.IFR", root_ + "/G/KORVO/PREVIEW.IFR", false);
    const std::vector<std::string> names{"TAliasDef", "TLlistaAliases"};
    std::vector<const TClassInfo*> stored;
    // The registrations in force are remembered and removed first, so that the expression classes
    // can take these names.
    for (const std::string& n : names) {
        stored.push_back(GetClass(n));
        UnRegisterClass(GetClass(n));
    }
    RegisterExpressionClasses();
    // Puts the earlier registrations back from a destructor, because a failed ASSERT leaves the
    // test at once and later tests would otherwise run with the wrong classes. The three
    // expression classes are removed before the remembered ones return under the same names.
    struct TBack {
        const std::vector<std::string>& names;
        std::vector<const TClassInfo*>& stored;
        ~TBack() {
            UnRegisterClasses({TLlistaAliases::Class(), TAliasDef::Class(), TAval3::Class()});
            for (const TClassInfo* c : stored) RegisterClass(c);
        }
    } back{names, stored};
    {
        // Declared before the runner, which is given a pointer to it, so that the list is
        // destroyed after the runner.
        TLlistaAliases aliases(nullptr);
        TInforme3 runner(nullptr);
        runner.SetLListaAliases(&aliases);
        runner.SetFitxerInforme("G:\\KORVO\\PREVIEW.IFR");
        // A listing that lost its alias records would have no main table, so this is tested before
        // the pointer is used.
        ASSERT_NE(runner.GetReport().MainTable(), nullptr);
        runner.GetReport().MainTable()->Open();
        TPreviewRun run(runner.GetReport());
        TPreviewPage p;
        ASSERT_TRUE(run.GetPage(1, p));
        EXPECT_NE(Texts(p).find("ANA"), std::string::npos) << Texts(p);
    }
    EXPECT_EQ(GetClass("TAliasDef"), TAliasDef::Class());
}

TEST_F(PreviewRun, SearchWalksThePagesBothWays) {
    TInforme& r = Build();
    TPreviewRun run(r);
    // Search reads page and ordinal as its starting point and writes the place of the match back
    // into them. Both at 0 mean the search starts from the beginning.
    int page = 0, ordinal = 0;
    TPreviewMatch m;
    ASSERT_TRUE(run.Search("elena", 0, page, ordinal, m));
    const int elena = page;
    EXPECT_GT(elena, 1);
    EXPECT_EQ(ordinal, 1);
    // "PAGINA" heads every page: forward goes page by page, back returns.
    page = 0;
    ordinal = 0;
    ASSERT_TRUE(run.Search("p\xE1gina", 0, page, ordinal, m));
    EXPECT_EQ(page, 1);
    // The second argument is the direction: 2 goes on to the following page and 1 goes back.
    ASSERT_TRUE(run.Search("pagina", 2, page, ordinal, m));
    EXPECT_EQ(page, 2);
    ASSERT_TRUE(run.Search("pagina", 1, page, ordinal, m));
    EXPECT_EQ(page, 1);
    EXPECT_FALSE(run.Search("pagina", 1, page, ordinal, m));
    // A search that fails leaves page as it was, so the preview can stay where it is.
    EXPECT_EQ(page, 1);
    EXPECT_FALSE(run.Search("NADIE", 0, page, ordinal, m));
    // To know that a text is nowhere, the search has to produce all the remaining pages, so the
    // listing has ended by now.
    EXPECT_TRUE(run.Finished());
}

TEST_F(PreviewRun, AFullTemporaryDriveSwitchesTheCacheOffOnce) {
    TInforme& r = Build();
    TPreviewRun run(r);
    int told = 0;
    run.OnCacheOff = [&] { ++told; };
    TPreviewPage p;
    ASSERT_TRUE(run.GetPage(1, p));
    // One byte under the limit, and set only after page 1 was stored, so that going off has an
    // entry to drop.
    PreviewFreeSpaceProbe = [] { return 99999999LL; };
    ASSERT_TRUE(run.GetPage(2, p));
    ASSERT_TRUE(run.GetPage(3, p));
    // Pages 2 and 3 both meet the full drive, but the notice comes only once.
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(run.CacheOn());
    EXPECT_EQ(run.PageCache().Count(), 0);
    EXPECT_EQ(run.TextItemCache().Count(), 0);
    // Pages are produced again on every visit; the search refuses.
    ASSERT_TRUE(run.GetPage(1, p));
    EXPECT_NE(Texts(p).find("ANA"), std::string::npos);
    int page = 0, ordinal = 0;
    TPreviewMatch m;
    EXPECT_FALSE(run.Search("ANA", 0, page, ordinal, m));
}

TEST_F(PreviewRun, PromptFormulasLeaveMarkersNotText) {
    TInforme& r = Build();
    // Set before the run is made, so that the first page is already printed with markers.
    name_->PromptId = 7;
    TPreviewRun run(r);
    TPreviewPage p;
    ASSERT_TRUE(run.GetPage(1, p));
    // One prompt for each of the page's two customers, numbered from 0 in printing order.
    ASSERT_EQ(p.Prompts.size(), 2u);
    EXPECT_EQ(p.Prompts[0].Index, 0);
    EXPECT_EQ(TrimBoth(p.Prompts[0].Value), "ANA");
    EXPECT_EQ(p.Prompts[1].Index, 1);
    EXPECT_LT(p.Prompts[0].Top, p.Prompts[1].Top);
    // Neither the marker nor the value it carries may stay among the texts: they were moved to
    // Prompts.
    EXPECT_EQ(Texts(p).find(kPromptMarker), std::string::npos);
    EXPECT_EQ(Texts(p).find("ANA"), std::string::npos);
    // The printed value is also stored as the answer, under the same index as its prompt; index 1
    // is the second customer.
    EXPECT_EQ(r.PromptAnswers.Get(1), "BENITO");
}

TEST_F(PreviewRun, APageThatFailsIsReportedAndNotKept) {
    TInforme& r = Build();
    // An element that cannot draw the fourth customer.
    struct TBomb : TNouCustomControl {
        using TNouCustomControl::TNouCustomControl;
        // Throws in the middle of drawing a page, when part of that page has already been
        // recorded.
        void PrintOn(TCanvas*, int, int, TRect&) override {
            if (Report()->Evaluator()->EvaluateText("CLI.CODIGO").AsString() == "0004") throw Exception("sin tinta");
        }
    };
    (new TBomb(&r))->SetParent(r.Section(r.Detall));
    TPreviewRun run(r);
    TPreviewPage p;
    ASSERT_TRUE(run.GetPage(1, p));
    bool failed = false;
    // With two customers a page the fourth falls on page 2, so the failure is expected at n = 2
    // with only page 1 stored. The loop goes up to 6 so as not to depend on that layout, and a
    // listing that ends without failing is caught after it.
    for (int n = 2; n <= 6 && !failed; ++n) {
        try {
            if (!run.GetPage(n, p)) break;
        } catch (const std::exception&) {
            failed = true;
            EXPECT_EQ(run.PageCache().Count(), n - 1);
        }
    }
    EXPECT_TRUE(failed);
}

TEST_F(PreviewRun, PagesAheadOnTheWorkerWhileTheMainThreadReads) {
    TInforme& r = Build();
    TPreviewRun run(r);
    // Atomic because the worker thread raises it while the main thread is running.
    std::atomic<int> told{0};
    run.OnAhead = [&](int) { ++told; };
    TPreviewPage p;
    ASSERT_TRUE(run.GetPage(1, p));
    run.StartAhead();
    // At most 2000 rounds of a millisecond, so a worker that never ends makes the checks below
    // fail and doesn't hang the test.
    for (int i = 0; i < 2000 && run.AheadRunning(); ++i) {
        // Reads page 1 again and again while the worker may be adding pages to the same cache;
        // each read must give a whole page that loads.
        if (run.PageCache().Count() >= 1) {
            TPreviewPage q;
            std::string b;
            ASSERT_TRUE(run.PageCache().Read(1, b));
            ASSERT_TRUE(q.Load(b));
        }
        usleep(1000);
    }
    // The worker is stopped before the counts are compared, so that none of them can change in
    // between.
    run.StopAhead();
    EXPECT_TRUE(run.Finished());
    EXPECT_EQ(run.PageCache().Count(), run.PagesProduced());
    // Page 1 was produced before the worker started and is not announced, hence one less: 4 pages
    // give 3 calls.
    EXPECT_EQ(told.load(), run.PagesProduced() - 1);
}

}  // namespace
