// Formula values through their masks, text-mode columns and export numbers.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "expr/Avaluador.h"
#include "listing/CINFORME.h"
#include "listing/DeviceUnits.h"
#include "listing/INFOCONT.h"
#include "listing/NOUEXTCT.h"
#include "listing/PLANAD.h"
#include "listing/Runcanv.h"
#include "platform/rtl/Currency.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/QtText.h"

namespace {

// Checks how a listing turns values into text and where that text lands on the page. Masks are
// parsed and built first, then a formula inside a small report formats values through them, and
// the results are placed in text-mode lines or rewritten for export. Later tests move to the
// report itself: section numbers as general headers come and go, print settings, and a layout that
// is widened for a page and then restored. The last ones draw turned text into an image and
// measure the dark pixels. Tests that need Qt fonts or the system printer must first call
// EnsureGuiApplication.
struct MaskCase {
    const char* mask;
    // In the expected values 255 for width or decimals means the mask stated none. Decimals of 254
    // and 253 are the codes for ".i" and ".q", so code that uses the number has to rule these out
    // first.
    int kind, left, thousands, width, decimals;
};

// A mask that cannot be read ends as kind 8 with nothing kept from the part already read: "%5z"
// reports width 255, not 5. The empty mask has its own kind, 6. Trailing characters spoil "%sx"
// but not "%h99", which still reads as kind 5.
TEST(FormatMask, ParsesKindsWidthsAndDecimals) {
    const MaskCase cases[] = {
        {"%-8.2f", 2, 1, 0, 8, 2},   {"abc", 8, 0, 1, 255, 255},  {"", 6, 0, 1, 255, 255},
        {"%10.2n", 2, 0, 1, 10, 2},  {"%d", 2, 0, 0, 255, 0},     {"%xl", 4, 1, 0, 255, 255},
        {"%.iM", 3, 0, 1, 255, 254}, {"%12.qm", 3, 0, 0, 12, 253}, {"%5z", 8, 0, 1, 255, 255},
        {"%sx", 8, 0, 1, 255, 255},  {"%h99", 5, 0, 0, 255, 255},  {"%", 8, 0, 1, 255, 255},
        {"%-30s", 0, 1, 0, 30, 255}, {"%8.3e", 7, 0, 0, 8, 3},
    };
    for (const MaskCase& c : cases) {
        SCOPED_TRACE(c.mask);
        TFormatMaskInfo i;
        ParseFormatMask(c.mask, i);
        EXPECT_EQ(i.Kind, c.kind);
        EXPECT_EQ(i.Left, c.left);
        EXPECT_EQ(i.Thousands, c.thousands);
        EXPECT_EQ(i.Width, c.width);
        EXPECT_EQ(i.Decimals, c.decimals);
    }
}

// A second value of 0 writes the "-" and 1 leaves it out: {2, 0, 0, 12, 2} gives "%-12.2f" and {2,
// 1, 1, 12, 2} gives "%12.2n". Parsing counts the other way, with Left 1 for a mask that has the
// "-". Kind 1 drops its decimals, so {1, 1, 0, 5, 3} gives "%5d".
TEST(FormatMask, BuildsTheMaskOfTheDialog) {
    struct Case {
        TFormatMaskInfo info;
        const char* mask;
    } cases[] = {
        {{2, 1, 1, 12, 2}, "%12.2n"}, {{2, 0, 0, 12, 2}, "%-12.2f"}, {{4, 1, 0, 8, 255}, "%-8.8x"},
        {{0, 0, 0, 10, 255}, "%-10s"}, {{3, 1, 1, 255, 254}, "%.iM"},  {{1, 1, 0, 5, 3}, "%5d"},
        {{6, 0, 1, 255, 255}, ""},     {{7, 1, 0, 9, 0}, "%9e"},
        // Dates and hours: always "-", their width again as decimals (none for 0 or none).
        {{4, 2, 0, 255, 255}, "%-x"},  {{4, 1, 0, 0, 255}, "%-0x"},   {{4, 3, 1, 10, 2}, "%-10.10x"},
        {{5, 1, 0, 5, 255}, "%-5.5h"}, {{8, 0, 0, 8, 2}, ""},         {{1, 0, 0, 255, 4}, "%-d"},
    };
    for (const Case& c : cases) {
        // Starting from "junk" shows that the mask is replaced and not appended to, also where the
        // result is empty.
        std::string m = "junk";
        BuildFormatMask(c.info, m);
        EXPECT_EQ(m, c.mask);
    }
}

// Each test gets a new report with one formula on its detail band, tied to the report's own
// evaluator.
class FormulaText : public ::testing::Test {
protected:
    void SetUp() override {
        // Fixes the screen resolution, so sizes converted between pixels and twips do not depend
        // on the machine: at 96 pixels per inch one pixel is 15 twips.
        SetScreenPixelsPerInch(96);
        report_ = std::make_unique<TInforme>(nullptr);
        report_->NewSingleBand();
        f_ = new TFormula(report_.get());
        f_->SetParent(report_->Section(report_->Detall));
        f_->SetAvaluador(report_->Evaluator());
    }
    // Sets mask and value anew on the same formula. The currency settings of the formula and the
    // report carry over from call to call, so the order of the calls matters when amounts are
    // shown.
    std::string Text(const std::string& mask, const TValor& v) {
        f_->SetFormato(mask);
        f_->Value = v;
        return f_->FormatText();
    }
    std::unique_ptr<TInforme> report_;
    TFormula* f_ = nullptr;
};

// Expected texts use the Spanish form, a dot for thousands and a comma for decimals. "1.234,50"
// has eight characters, so the width of 10 puts two blanks before it.
TEST_F(FormulaText, NumbersTextsAndAmounts) {
    EXPECT_EQ(Text("%10.2n", TValor(1234.5)), "  1.234,50");
    EXPECT_EQ(Text("%n", TValor(1234.25)), "1.234");   // no stated decimals: none
    EXPECT_EQ(Text("%f", TValor(2.75)), "3");
    EXPECT_EQ(Text("%-10s", TValor(std::string("ABC"))), "ABC       ");
    EXPECT_EQ(Text("", TValor(std::string("sin mascara"))), "sin mascara");
    // An amount kept in pesetas, shown in euros: converted, two decimals.
    report_->SetShowInEuros(true);
    // One euro is 166.386 pesetas, so 16638.6 / 166.386 = 100 exactly, and the six characters of
    // "100,00" are filled to 12 from the left.
    EXPECT_EQ(Text("%12M", TValor(Currency::FromDouble(16638.6))), "      100,00");
    // Shown in pesetas: unconverted, no decimals.
    f_->TipusMonedaAMostrar = tmmPts;
    // The formula's own choice of currency wins over the report's, which still asks for euros
    // here. Without decimals 16638.6 rounds up to 16.639.
    EXPECT_EQ(Text("%12M", TValor(Currency::FromDouble(16638.6))), "      16.639");
    // Data in euros shown in pesetas.
    f_->TipusMonedaAMostrar = tmmDefProg;
    // With the formula back at tmmDefProg the two report settings decide again, one for what is
    // shown and one for what the data holds.
    report_->SetShowInEuros(false);
    report_->SetDataInEuros(true);
    // 1 euro * 166.386 = 166.386 pesetas, shown without decimals as 166.
    EXPECT_EQ(Text("%m", TValor(Currency::FromDouble(1.0))), "166");
}

// Positions and widths are in twips, 1440 to the inch, and the pitch turns them into character
// columns. At cpi10 an x of 1440 is column 10 and a width of 1440 is ten characters. Centring "AB"
// there leaves (10 - 2) / 2 = 4 blanks on each side. Blanks around the text are trimmed before it
// is aligned.
TEST(TextModeColumn, PlacesTextByPitchAndAlignment) {
    struct Case {
        int x, width;
        TPasFont pitch;
        int alignment;
        const char* text;
        const char* line;
    } cases[] = {
        {1440, 1440, cpi10, taLeftJustify, " AB ", "          AB        "},
        {1440, 1440, cpi10, taRightJustify, "AB", "                  AB"},
        {1440, 1440, cpi10, taCenter, "AB", "              AB    "},
        {720, 1440, cpi20, taLeftJustify, "XYZ", "          XYZ                 "},
        {0, 1440, cpi6, taRightJustify, "AB", "      AB"},
        {1440, 720, cpi10, taJustify, " A B ", "          A B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string line;
        PutTextModeColumn(c.x, line, c.pitch, c.alignment, c.text, c.width);
        EXPECT_EQ(line, c.line);
    }
    // Later columns overwrite what lies under them.
    std::string line = "0123456789ABCDEF";
    // 288 twips are a fifth of an inch, two characters at cpi10, so columns 2 and 3 are replaced
    // and the rest of the line keeps its length and content.
    PutTextModeColumn(288, line, cpi10, taLeftJustify, "xy", 288);
    EXPECT_EQ(line, "01xy456789ABCDEF");
}

// The thousands dots go and the decimal comma becomes a point, which shortens the text.
TEST(ExportNumber, DropsSeparatorsAndKeepsTheWidth) {
    std::string out;
    // "1234.50" has seven characters after the change, so three blanks in front bring it back to
    // the mask's width of 10.
    ExportNumberText("  1.234,50", "%10.2n", out);
    EXPECT_EQ(out, "   1234.50");
    // The "-" of the mask moves the filling to the right, and the input need not have been filled
    // itself.
    ExportNumberText("1.234,50", "%-10.2n", out);
    EXPECT_EQ(out, "1234.50   ");
    ExportNumberText("12,5", "%f", out);
    EXPECT_EQ(out, "12.5");
    // A text without separators comes back as it was given, not filled up to the mask's 10.
    ExportNumberText("125", "%10d", out);
    EXPECT_EQ(out, "125");
}

TEST(DeviceUnits, PageGeometryInTwips) {
    // A4 at 600 dots per inch, 5 mm unprintable on every side.
    TPrinterDevice d = PaperDevice(2100, 2970, 600, 50);
    // 2100 tenths of a millimetre are 2100 * 1440 / 254 = 11905.5 twips, rounded here to 11906. Y
    // is negative because heights run downward from zero in the listing's coordinates.
    TListingPoint size = PhysicalPageSizeTwips(d);
    EXPECT_EQ(size.X, 11906);
    EXPECT_EQ(size.Y, -16838);
    TDeviceArea a = PrintableAreaTwips(d);
    EXPECT_EQ(a.Left, 283);
    EXPECT_EQ(a.Top, -283);
    // Right and Bottom are the strips left over beyond the printable area, not coordinates of its
    // far corner: 11906 - 283 - 11339 = 284 twips on the right, and likewise -284 at the bottom.
    EXPECT_EQ(a.Right, 11906 - 283 - 11339);
    EXPECT_EQ(a.Bottom, -16838 + 283 + 16271);
    EXPECT_EQ(ContinuousFormIndex(false, 3048, 2100), 2);
    EXPECT_EQ(ContinuousFormIndex(false, 2794, 2159), 3);
    // The same measures that gave 2 above give 0 once the first argument is true. 0 also stands
    // for a size that matches no form.
    EXPECT_EQ(ContinuousFormIndex(true, 3048, 2100), 0);
    EXPECT_EQ(ContinuousFormIndex(false, 1500, 1000), 0);
    EXPECT_EQ(CountWords("  "), 0);
    EXPECT_EQ(CountWords("tres palabras juntas"), 3);
}

}  // namespace

namespace {

// Builds the five-section report the tests below count from: report header 0, page header 1,
// detail 2, page footer 3, report footer 4. Adding groups or general headers shifts these numbers.
std::unique_ptr<TInforme> StandardReport() {
    SetScreenPixelsPerInch(96);
    auto r = std::make_unique<TInforme>(nullptr);
    r->NewSingleBand();
    r->SetCapiPeuPlana(true);
    r->SetCapiPeuInforme(true);
    return r;
}

// Section numbers are positions, so a header put in front moves the numbers behind it by one. Code
// must read them again after such a change and not keep old ones.
TEST(GeneralHeaders, TakeTheirPlacesAndGiveThemBack) {
    auto r = StandardReport();
    TPlanaDisseny* detail = r->Section(r->Detall);
    r->SetTeCapInformeGeneral(true);
    EXPECT_EQ(r->SectionCount(), 6);
    EXPECT_EQ(r->CapInformeGeneral, 0);
    EXPECT_EQ(r->CapInforme, 1);
    EXPECT_EQ(r->CapPlana, 2);
    EXPECT_EQ(r->Detall, 3);
    EXPECT_EQ(r->PeuPlana, 4);
    EXPECT_EQ(r->PeuInforme, 5);
    // The detail is still the same object at its new position; a pointer to a section survives the
    // renumbering, a stored index does not.
    EXPECT_EQ(r->Section(3), detail);
    EXPECT_TRUE(r->Section(0)->Externa());
    EXPECT_EQ(r->Section(0)->AliasExterna, "INW.I_CINFORME");
    // The general page header follows the report headers; printed from page 2.
    r->SetTeCapPlanaGeneral(true);
    EXPECT_EQ(r->CapPlanaGeneral, 2);
    EXPECT_EQ(r->CapPlana, 3);
    EXPECT_EQ(r->Detall, 4);
    EXPECT_EQ(r->PeuInforme, 6);
    TPlanaDisseny* page = r->Section(2);
    EXPECT_EQ(page->AliasExterna, "INW.I_CPAGINA");
    ASSERT_EQ(page->Condicion()->Count(), 1);
    EXPECT_EQ(page->Condicion()->Get(0), "NUMPAGINA>1");
    // Removed in the order they were added, which also covers the page header moving down to
    // position 1 before it goes itself.
    r->SetTeCapInformeGeneral(false);
    r->SetTeCapPlanaGeneral(false);
    EXPECT_EQ(r->SectionCount(), 5);
    EXPECT_EQ(r->CapInforme, 0);
    EXPECT_EQ(r->CapPlana, 1);
    EXPECT_EQ(r->Detall, 2);
    EXPECT_EQ(r->PeuPlana, 3);
    EXPECT_EQ(r->PeuInforme, 4);
    EXPECT_EQ(r->Section(2), detail);
    // A section the report lacks has the largest int as its number, so it cannot equal a real
    // position.
    EXPECT_EQ(r->CapInformeGeneral, 2147483647);
}

TEST(GeneralHeaders, GroupNamesInnermostFirst) {
    auto r = StandardReport();
    for (int i = 0; i < 3; ++i) r->AddGroup();
    TStringList names;
    r->GetGroupNames(names);
    ASSERT_EQ(names.Count(), 3);
    // Group g has its footer g places after the detail, so the first name belongs to the group
    // next to the detail.
    for (int g = 1; g <= 3; ++g) EXPECT_EQ(names.Get(g - 1), r->Section(r->Detall + g)->Caption);
    EXPECT_EQ(names.Get(0), r->GroupName(1));
}

// Declared early because the print tests need it before its body appears. The unnamed namespaces
// of one source file are the same namespace, so this matches the definition below.
void EnsureGuiApplication();

TEST(PrintSettings, DecimalsAndFirstMargins) {
    EnsureGuiApplication();   // the job's printer is the system's, a Qt printer
    auto r = StandardReport();
    // Decimals may run from 0 to 200. Both neighbours of that range throw, and 200 itself is
    // accepted.
    EXPECT_THROW(r->SetDecimals(201), Exception);
    EXPECT_THROW(r->SetDecimals(-1), Exception);
    r->SetDecimals(200);
    EXPECT_EQ(r->decimals, 200);
    EXPECT_EQ(r->FirstMarIz(), 0);
    r->SetMarIz(500);
    // The second call changes the current margin only; FirstMarIz keeps the 500 set first.
    r->SetMarIz(700);
    EXPECT_EQ(r->MarIz, 700);
    EXPECT_EQ(r->FirstMarIz(), 500);
    r->AnchoPapel = 2100;
    // 2100 * 1440 / 254 = 11905.5 is cut to 11905 here, one twip less than the rounded page width
    // in the device test.
    EXPECT_EQ(r->PaperWidthTwips(), 11905);
    // Nothing of a run passes for done while unbuilt.
    EXPECT_THROW(r->ExportToFile(false, 4, false, "x.pdf"), Exception);
    r->ShowPrintDialog = false;
    EXPECT_TRUE(r->PreparePrintJob(1));
    r->ShowPrintDialog = true;
    EXPECT_THROW(r->PreparePrintJob(1), Exception);
}

}  // namespace

namespace {

// Positions and widths grow by the ratio of the old pitch to the new one. Arial Narrow 7 becomes
// AbadiMT 10 at 20/17, so 1700 turns into 2000; AbadiMT 10 becomes Arial 9 at 17/12, so 1700 turns
// into 2408 with the fraction cut. A narrower page or a forced landscape leaves the label alone.
TEST(PrintSettings, WidePagesWidenNarrowFontsAndGiveThemBack) {
    struct Case {
        const char* font;
        int size, paperWidth, orientation;
        const char* newFont;
        int newSize, left, width, pas;
    } cases[] = {
        {"Arial Narrow", 7, 2970, toNoForzarNinguna, "AbadiMT", 10, 2000, 4000, cpi17},
        {"AbadiMT", 10, 2970, toNoForzarNinguna, "Arial", 9, 2408, 4816, cpi12},
        {"Arial Narrow", 7, 2100, toNoForzarNinguna, "Arial Narrow", 7, 1700, 3400, cpi10},   // A4 upright
        {"Arial Narrow", 7, 2970, toForzarApaisada, "Arial Narrow", 7, 1700, 3400, cpi10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.newFont);
        auto r = StandardReport();
        r->Orientacion = c.orientation;
        // The printer must be in place before the layout is adapted, since its paper width takes
        // part in the decision.
        r->SetPrinter(std::make_unique<TImagePrinter>(PaperDevice(c.paperWidth, 2100, 96, 0)));
        auto* label = new TETiqueta(r.get());
        label->SetParent(r->Section(r->Detall));
        // Arguments are left, top, width and height in twips. Top and height are negative because
        // positions count downward from the band's upper edge.
        label->SetTwipsBounds(1700, -100, 3400, -300);
        label->Font.Name = c.font;
        label->Font.SetSize(c.size);
        r->AdaptLayoutToPage();
        EXPECT_EQ(label->Font.Name, c.newFont);
        EXPECT_EQ(label->Font.Size(), c.newSize);
        EXPECT_EQ(label->TLeft(), c.left);
        EXPECT_EQ(label->TWidth(), c.width);
        EXPECT_EQ(label->Pas(), c.pas);
        // Restoring must bring back the exact old values. Dividing by the ratio would not: 2408 *
        // 12 / 17 gives 1699, not 1700.
        r->RestoreLayout();
        EXPECT_EQ(label->Font.Name, c.font);
        EXPECT_EQ(label->Font.Size(), c.size);
        EXPECT_EQ(label->TLeft(), 1700);
        EXPECT_EQ(label->TWidth(), 3400);
        EXPECT_EQ(label->Pas(), cpi10);
    }
}

// The label runs from -100 to -400, so a shape at -400 touches its lower edge and one at -50 lies
// above it. In the detail a shape follows the text over it: 1020 * 20 / 17 = 1200 or 1020 * 17 /
// 12 = 1445. In the report footer the position does not matter.
TEST(PrintSettings, ShapesUnderWidenedTextsWidenWithThem) {
    struct Case {
        const char* name;
        bool afterDetail;
        const char* font;    // the section's text
        int size, shapeTop;
        int left, width;     // the shape while adapted
    } cases[] = {
        {"a line under a narrow text", false, "Arial Narrow", 7, -400, 1200, 3600},
        {"a line under an AbadiMT text", false, "AbadiMT", 10, -400, 1445, 4335},
        {"a line above the text", false, "Arial Narrow", 7, -50, 1020, 3060},
        {"nothing widened", false, "Arial", 9, -400, 1020, 3060},
        {"after the detail every shape", true, "Arial Narrow", 7, -50, 1200, 3600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = StandardReport();
        r->Orientacion = toNoForzarNinguna;
        r->SetPrinter(std::make_unique<TImagePrinter>(PaperDevice(2970, 2100, 96, 0)));
        TPlanaDisseny* s = r->Section(c.afterDetail ? r->PeuInforme : r->Detall);
        auto* label = new TETiqueta(r.get());
        label->SetParent(s);
        label->SetTwipsBounds(1700, -100, 3400, -300);
        label->Font.Name = c.font;
        label->Font.SetSize(c.size);
        auto* shape = new TNouShape(r.get());
        shape->SetParent(s);
        shape->SetTwipsBounds(1020, c.shapeTop, 3060, -30);
        r->AdaptLayoutToPage();
        EXPECT_EQ(shape->TLeft(), c.left);
        EXPECT_EQ(shape->TWidth(), c.width);
        // Widening works across the page only; heights and tops stay.
        EXPECT_EQ(shape->TTop(), c.shapeTop);
        // Adapting twice starts from the saved layout, not from the widened one.
        r->AdaptLayoutToPage();
        EXPECT_EQ(shape->TWidth(), c.width);
        r->RestoreLayout();
        EXPECT_EQ(shape->TLeft(), 1020);
        EXPECT_EQ(shape->TWidth(), 3060);
    }
}

}  // namespace

// ---- turned text --------------------------------------------------------

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

namespace {
// Qt keeps references to argc and argv for the life of the application, so they need static
// storage and not a function's locals.
int turnArgc = 1;
char turnArg0[] = "test";
char* turnArgv[] = {turnArg0, nullptr};
}  // namespace

namespace {

void EnsureGuiApplication() {
    // Qt allows one application object per process, and another test may already have made it.
    if (QGuiApplication::instance()) return;
    // The last argument 0 keeps a platform already chosen in the environment; otherwise no display
    // is needed.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    new QGuiApplication(turnArgc, turnArgv);   // lives until the process ends
}

// The bounding box of the dark pixels of a white image.
TRect Ink(const QImage& image) {
    // Starts inside out, so the first dark pixel sets all four sides. An image without ink keeps
    // Right at -1, which the callers' check on Right catches.
    TRect r{image.width(), image.height(), -1, -1};
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                r.Left = std::min(r.Left, x);
                r.Top = std::min(r.Top, y);
                // Right and Bottom lie one past the last dark pixel, so their distance to Left and
                // Top is the size in pixels.
                r.Right = std::max(r.Right, x + 1);
                r.Bottom = std::max(r.Bottom, y + 1);
            }
    return r;
}

}  // namespace

// With a text 80 long, turn 1 reads upward from the bottom-left corner, turn 2 leftward from the
// bottom-right and turn 3 downward from the top-right. Centred on turn 1 the start moves by (200 -
// 80) / 2 = 60, from 220 to 160.
TEST(TurnedText, OriginIsTheRectanglesCornerMovedByTheAlignment) {
    const TRect box{10, 20, 60, 220};   // 50 across, 200 down
    struct Case {
        int rotation, alignment;
        // The origin may fall outside the box when the text is longer than its side: unturned and
        // right-aligned it is 60 - 80 = -20.
        TPoint origin;
    } cases[] = {
        {1, taLeftJustify, {10, 220}}, {1, taRightJustify, {10, 100}}, {1, taCenter, {10, 160}},
        {1, taJustify, {10, 220}},     {2, taLeftJustify, {60, 220}},  {2, taRightJustify, {90, 220}},
        {2, taCenter, {75, 220}},      {3, taLeftJustify, {60, 20}},   {3, taRightJustify, {60, 140}},
        {3, taCenter, {60, 80}},       {0, taRightJustify, {-20, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rotation) + "/" + std::to_string(c.alignment));
        EXPECT_EQ(RotatedTextOrigin(c.rotation, box, 80, c.alignment), c.origin);
    }
}

TEST(TurnedText, ALabelTurnedStartsAtItsCornerAndJustifiedFillsItsLength) {
    EnsureGuiApplication();
    const TRect box{40, 20, 80, 380};   // tall and narrow
    struct Case {
        int rotation, alignment;
    } cases[] = {{1, taLeftJustify}, {1, taRightJustify}, {3, taLeftJustify}, {3, taRightJustify}, {2, taLeftJustify}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rotation) + "/" + std::to_string(c.alignment));
        QImage image(120, 400, QImage::Format_RGB32);
        image.fill(Qt::white);
        TCanvas canvas(&image);
        QPainter& p = *canvas.Painter();
        QFont font("DejaVu Sans");
        // A size in pixels keeps the glyphs independent of the image's resolution.
        font.setPixelSize(16);
        p.setFont(font);
        p.setPen(Qt::black);
        // Upside-down text runs across, so it gets a square box in place of the tall one.
        const TRect rect = c.rotation == 2 ? TRect{10, 20, 110, 120} : box;
        DrawRotatedText(c.rotation, canvas, rect, dtNoClip, c.alignment, "  HHHHHH  ");
        // Drawing has to end before the image is read, so the measured pixels are the finished
        // picture.
        canvas.End();
        const TRect ink = Ink(image);
        ASSERT_GT(ink.Right, 0);
        // Measured without the blanks that were passed in, so a match shows that the drawing trims
        // them.
        const int length = QFontMetrics(font, &image).horizontalAdvance("HHHHHH");
        if (c.rotation == 2) {
            // Upside down from the bottom-right corner, reading leftward.
            EXPECT_GT(ink.Width(), ink.Height());
            EXPECT_NEAR(ink.Right, rect.Right, 3);
            EXPECT_NEAR(ink.Bottom, rect.Bottom, 4);
            continue;
        }
        EXPECT_GT(ink.Height(), ink.Width() * 3);   // reads along the long side
        EXPECT_NEAR(ink.Height(), length, 4);
        // Turn 1 starts at the bottom and turn 3 at the top, so left on turn 1 and right on turn 3
        // both end up against the bottom edge.
        const bool fromBottom = (c.rotation == 1) == (c.alignment == taLeftJustify);
        if (fromBottom)
            EXPECT_NEAR(ink.Bottom, rect.Bottom, 3);
        else
            EXPECT_NEAR(ink.Top, rect.Top, 3);
        // The text's top faces the turn's side: left for 1, right for 3.
        const int lineHeight = QFontMetrics(font, &image).height();
        if (c.rotation == 1) {
            EXPECT_GE(ink.Left, rect.Left);
            EXPECT_LE(ink.Right, rect.Left + lineHeight);
        } else {
            EXPECT_LE(ink.Right, rect.Right);
            EXPECT_GE(ink.Left, rect.Right - lineHeight);
        }
    }

    // A justified turned line spreads over the whole length of its box.
    QImage image(120, 400, QImage::Format_RGB32);
    image.fill(Qt::white);
    TCanvas canvas(&image);
    QPainter& p = *canvas.Painter();
    QFont font("DejaVu Sans");
    font.setPixelSize(16);
    p.setFont(font);
    p.setPen(Qt::black);
    const std::string text = "HH HH HH HH";
    const int natural = QFontMetrics(font, &image).horizontalAdvance(ToQString(text));
    // Makes the box about a ninth longer than the text: a natural length of 90 gives 100. Ink that
    // reaches both ends within 3 pixels therefore shows that the gaps between the words were
    // stretched.
    const TRect rect{40, 20, 80, 20 + natural * 100 / 90};
    DrawRotatedText(1, canvas, rect, dtNoClip, taJustify, text);
    canvas.End();
    const TRect ink = Ink(image);
    EXPECT_NEAR(ink.Bottom, rect.Bottom, 3);
    EXPECT_NEAR(ink.Top, rect.Top, 3);
}
