// The barcode element: EAN encoding for the barcode font, samples, stored
// kinds, rotation, and the printed code read back by zbarimg; codes that
// cannot be printed show a visible error mark.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "expr/Avaluador.h"
#include "expr/aliases.h"
#include "listing/CINFORME.h"
#include "listing/EANCT.h"
#include "listing/Runcanv.h"
#include "tests/platform/sql/TestServers.h"

namespace {

// Qt drawing needs an application object, and a process may hold only one, so an existing one is
// reused. Any test that draws text or images must call this first, which the fixture does in
// SetUp.
void EnsureGuiApplication() {
    if (QGuiApplication::instance()) return;
    // Set before the application is built, because Qt picks its platform then. The last argument 0
    // keeps a value already given in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Static because QGuiApplication keeps references to argc and argv for as long as it lives.
    static int argc = 1;
    static char arg0[] = "test_listing";
    static char* argv[] = {arg0, nullptr};
    new QGuiApplication(argc, argv);   // lives until the process ends
}

// A 300 dpi page of 8 x 4 cm, white.
QImage Page() {
    // 8 cm x 300 / 2.54 = 945 pixels and 4 cm gives 472. The resolution goes in as dots per metre,
    // 300 / 0.0254 = 11811, and twips turn into pixels as twips x 300 / 1440.
    QImage image(945, 472, QImage::Format_RGB32);
    image.setDotsPerMeterX(11811);
    image.setDotsPerMeterY(11811);
    image.fill(Qt::white);
    return image;
}

// Prints the element at 0.5 cm from the page's top-left corner.
void PrintElement(TCodiBarresEAN& code, QImage& image) {
    TCanvas canvas(&image);
    TRect area{};
    // 283 twips are 0.5 cm, or 58 pixels at 300 dpi. The vertical position is negative because it
    // grows upwards.
    code.PrintOn(&canvas, 283, -283, area);
}

// Counts pixels darker than mid grey, so faint smoothing at the edges of lines does not count as
// ink.
int DarkPixels(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) ++n;
    return n;
}

// zbarimg's lines for the picture ("" when it finds no code).
std::string Scan(const QImage& image) {
    // A writable array, since mkdtemp puts the real name over the X characters. A folder of its
    // own keeps test processes running at once from sharing the picture.
    char dir[] = "/tmp/zq_ean_XXXXXX";
    // This text matches no expected result, so a failure here cannot pass for a page without a
    // code.
    if (!mkdtemp(dir)) return "mkdtemp failed";
    const std::string png = std::string(dir) + "/code.png";
    image.save(QString::fromStdString(png));
    std::string out;
    // zbarimg prints one line per code, kind and value joined by a colon. Its error output is
    // dropped so that only those lines are compared.
    if (FILE* p = popen(("zbarimg --quiet '" + png + "' 2>/dev/null").c_str(), "r")) {
        char buf[512];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    // Runs once pclose has waited for zbarimg, so the picture is still there while it is being
    // read.
    std::filesystem::remove_all(dir);
    return out;
}

// Gives each test an application, a 96 dpi screen (15 twips to a pixel) and one evaluator shared
// by the elements that Make builds.
struct Barcodes : ::testing::Test {
    void SetUp() override {
        EnsureGuiApplication();
        SetScreenPixelsPerInch(96);
    }
    // An element 7 x 3 cm coding value (a formula) in kind.
    std::unique_ptr<TCodiBarresEAN> Make(TTipCodBar kind, const std::string& formula) {
        auto code = std::make_unique<TCodiBarresEAN>(nullptr);
        code->SetTipCodBar(kind);
        // 3969 twips are 7 cm and 1701 are 3 cm. The height is negative, like every downward
        // measure of a listing.
        code->SetTwipsBounds(0, 0, 3969, -1701);
        code->Expresion = formula;
        // The element keeps using this evaluator, so it must not outlive the fixture. Elements
        // held in a test's body are gone before the fixture is.
        code->SetAvaluador(&eval);
        return code;
    }
    TAval3 eval;
};

}  // namespace

// ---- EAN text of the barcode font ----

struct EanCase { const char* name; TTipCodBar kind; const char* value; std::string text; };
class EanText : public ::testing::TestWithParam<EanCase> {};

TEST_P(EanText, EncodesForTheBarcodeFont) {
    EXPECT_EQ(EncodeEanText(GetParam().kind, GetParam().value), GetParam().text);
}

// The check digit decides acceptance: for 400638133393 the digits weighted 1 and 3 in turn add up
// to 20 + 3 x 23 = 89, so only 1 completes it to 90 and a final 2 is refused. Spaces around the
// value are trimmed, but a missing digit, a letter or a length of the other EAN kind is refused.
// The literal is split after \x40 because a hex escape would otherwise take the digits 6 and 3 as
// well.
INSTANTIATE_TEST_SUITE_P(
    Barcodes, EanText,
    ::testing::Values(
        EanCase{"Ean13", tcbEAN13, "4006381333931", std::string("%`\x40" "63HA|SSSYSq")},
        EanCase{"Ean13Trimmed", tcbEAN13, " 4006381333931 ", std::string("%`\x40" "63HA|SSSYSq")},
        EanCase{"Ean13AllSetA", tcbEAN13, "0012345678905", "!`12345|VWXYPu"},
        EanCase{"Ean13WrongCheck", tcbEAN13, "4006381333932", ""},
        EanCase{"Ean13Short", tcbEAN13, "400638133393", ""},
        EanCase{"Ean13Letter", tcbEAN13, "40063813339A1", ""},
        EanCase{"Ean8", tcbEAN8, "12345670", " 1234|UVWP "},
        EanCase{"Ean8WrongCheck", tcbEAN8, "12345678", ""},
        EanCase{"Ean8GivenThirteen", tcbEAN8, "4006381333931", ""},
        EanCase{"OtherKind", tcb_bcCode128B, "4006381333931", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Pins the position of each kind in the list of names and samples: inserting or reordering a kind
// would change what a stored ordinal means. Ordinals run from 0 to 23, and -1 and 24 give no
// sample instead of reading outside the list.
TEST(BarcodeKinds, StoredNamesAndSamplesKeepTheirOrdinals) {
    ASSERT_EQ(TipCodBarNames().size(), 24u);
    struct Case { int ordinal; const char* name; const char* sample; };
    const Case cases[] = {{0, "tcbEAN13", ")dA2CD3|QRSTRq"}, {1, "tcbEAN8", " 4012|STUU "},
                          {5, "tcb_tcbbcCode39", "CODE39"}, {11, "tcb_bcCode128C", "1234567"},
                          {15, "tcb_bcCodeCodabar", "ABCD"}, {17, "tcb_bcCodeUPC_E0", "02345673"},
                          {20, "tcb_bcCodeUPC_Supp5", "12345"}, {23, "tcb_psPDF417", "PDF417"}};
    for (const Case& c : cases) {
        EXPECT_EQ(TipCodBarNames()[c.ordinal], c.name);
        EXPECT_EQ(BarcodeSampleText(c.ordinal), c.sample) << c.ordinal;
    }
    EXPECT_EQ(BarcodeSampleText(-1), "");
    EXPECT_EQ(BarcodeSampleText(24), "");
}

// error tells whether a message must come back. Blank input gives no data and no error, while a
// refused value gives no data and a message.
struct DataCase { const char* name; TTipCodBar kind; const char* value; const char* data; bool error; };
class BarcodeData : public ::testing::TestWithParam<DataCase> {};

// error starts empty and is filled only on refusal, so its being empty stands for success.
TEST_P(BarcodeData, GivesTheLibraryWhatTheKindCodes) {
    std::string error;
    EXPECT_EQ(BarcodeDataOf(GetParam().kind, GetParam().value, error), GetParam().data);
    EXPECT_EQ(!error.empty(), GetParam().error) << error;
}

// The value is reshaped to suit its kind. EAN-128 needs its identifier in brackets, so parentheses
// are changed and bare digits get the first two bracketed: 1234567890123 becomes [12]34567890123.
// Six UPC-E digits get a leading 0 or 1 according to the kind, while eight pass as they are.
// Codabar without its framing letters gets an A at both ends.
INSTANTIATE_TEST_SUITE_P(
    Barcodes, BarcodeData,
    ::testing::Values(DataCase{"Blank", tcb_bcCode128B, "   ", "", false},
                      DataCase{"Trimmed", tcb_tcbbcCode39, " ABC ", "ABC", false},
                      DataCase{"BadEan", tcbEAN13, "4006381333932", "", true},
                      DataCase{"Ean128Digits", tcb_bcCodeEAN128C, "1234567890123", "[12]34567890123", false},
                      DataCase{"Ean128Parentheses", tcb_bcCodeEAN128A, "(01)12345678901231", "[01]12345678901231", false},
                      DataCase{"Ean128Letters", tcb_bcCodeEAN128B, "ABC", "", true},
                      DataCase{"UpcE0Six", tcb_bcCodeUPC_E0, "234567", "0234567", false},
                      DataCase{"UpcE1Six", tcb_bcCodeUPC_E1, "234567", "1234567", false},
                      DataCase{"UpcEEight", tcb_bcCodeUPC_E0, "02345673", "02345673", false},
                      DataCase{"Supp2", tcb_bcCodeUPC_Supp2, "12", "12", false},
                      DataCase{"Supp2Long", tcb_bcCodeUPC_Supp2, "123", "", true},
                      DataCase{"CodabarFramed", tcb_bcCodeCodabar, "A40156B", "A40156B", false},
                      DataCase{"CodabarBare", tcb_bcCodeCodabar, "40156", "A40156A", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The element turns counter-clockwise and the symbol clockwise, so an angle a becomes 360 - a: 90
// gives 270 and 270 gives 90, while 0 and 180 stay.
TEST(BarcodeKinds, RotationsTurnCounterClockwise) {
    EXPECT_EQ(BarcodeSymbolOf(tcbEAN13, re0).Rotation, 0);
    EXPECT_EQ(BarcodeSymbolOf(tcbEAN13, re90).Rotation, 270);
    EXPECT_EQ(BarcodeSymbolOf(tcbEAN13, re180).Rotation, 180);
    EXPECT_EQ(BarcodeSymbolOf(tcbEAN13, re270).Rotation, 90);
    EXPECT_EQ(BarcodeSymbolOf(tcb_psPDF417, re0).Option2, 14);
}

// ---- the element ----

TEST_F(Barcodes, NewElementIsOpaqueEan13OfAHundredByForty) {
    TCodiBarresEAN code(nullptr);
    EXPECT_EQ(code.TipCodBar(), tcbEAN13);
    EXPECT_EQ(code.RotacionEAN(), re0);
    EXPECT_FALSE(code.Transparent);
    EXPECT_EQ(code.Width(), 100);
    EXPECT_EQ(code.Height(), 40);
    EXPECT_EQ(code.BarcodeFont.Name, "EAN-13B");
    EXPECT_EQ(code.Expresion, "");
}

// The expression is chosen in the constructor, from the aliases of the owner's evaluator. The
// element made before the alias exists therefore stays blank, and the one made afterwards codes
// the article. An alias without a table is enough.
TEST_F(Barcodes, NewElementOfAnArticleListingCodesTheArticle) {
    RegisterListingClasses();
    TInforme report(nullptr);
    TLlistaAliases aliases;
    report.Evaluator()->LlistaAliases = &aliases;
    TCodiBarresEAN without(&report);
    EXPECT_EQ(without.Expresion, "");
    aliases.AddAlias("WBART", nullptr, true);
    TCodiBarresEAN with(&report);
    EXPECT_EQ(with.Expresion, "WBART.A_CODIGO");
    // The list is a local destroyed before the report, so the evaluator must let go of it first.
    report.Evaluator()->LlistaAliases = nullptr;
}

// The sides swap only when the turn changes between upright and quarter, and their signs are kept:
// 3000 by -1000 becomes 1000 by -3000. Going from 90 to 270 leaves the box alone, and going on to
// 180 swaps it back.
TEST_F(Barcodes, QuarterTurnSwapsWidthAndHeight) {
    TCodiBarresEAN code(nullptr);
    code.SetTwipsBounds(100, -200, 3000, -1000);
    code.SetRotacionEAN(re90);
    EXPECT_EQ(code.TWidth(), 1000);
    EXPECT_EQ(code.THeight(), -3000);
    code.SetRotacionEAN(re270);   // odd to odd: no swap
    EXPECT_EQ(code.TWidth(), 1000);
    EXPECT_EQ(code.THeight(), -3000);
    code.SetRotacionEAN(re180);
    EXPECT_EQ(code.TWidth(), 3000);
    EXPECT_EQ(code.THeight(), -1000);
}

// Evaluate does not raise on a bad formula: it stores the message in ErrorText and drops the
// previous value, so an old code cannot be printed for a new record. A blank expression counts as
// nothing to code and also clears an earlier error.
TEST_F(Barcodes, EvaluatesTheExpressionAndKeepsItsError) {
    auto code = Make(tcb_bcCode128B, "'AB' + 'C'");
    code->Evaluate();
    EXPECT_EQ(code->ValueText, "ABC");
    EXPECT_EQ(code->ErrorText, "");
    code->Expresion = "'AB' + ";
    code->Evaluate();
    EXPECT_EQ(code->ValueText, "");
    EXPECT_NE(code->ErrorText, "");
    code->Expresion = "  ";
    code->Evaluate();
    EXPECT_EQ(code->ValueText, "");
    EXPECT_EQ(code->ErrorText, "");
}

TEST_F(Barcodes, NothingToCodeOrAFalseConditionPrintsNothing) {
    auto code = Make(tcb_bcCode128B, "''");
    code->Evaluate();
    QImage image = Page();
    PrintElement(*code, image);
    EXPECT_EQ(DarkPixels(image), 0);
    EXPECT_EQ(code->ErrorText, "");
    code->Expresion = "'ABC'";
    // The value is now printable, so a blank page in the second half can only come from the false
    // condition.
    code->Evaluate();
    TStringList cond;
    cond.Add("1 = 2");
    code->SetCondicion(&cond);
    PrintElement(*code, image);
    EXPECT_EQ(DarkPixels(image), 0);
}

// errorPart is a piece of the message the element must hold after printing.
struct ErrorCase { const char* name; TTipCodBar kind; std::string formula; const char* errorPart; };
class BarcodeErrorMark : public Barcodes, public ::testing::WithParamInterface<ErrorCase> {};

// The mark has to be visible on paper and stay inside the element's box, so that a bad value in
// one element does not spoil its neighbours.
TEST_P(BarcodeErrorMark, ShowsAVisibleMarkAndKeepsTheError) {
    auto code = Make(GetParam().kind, GetParam().formula);
    code->Evaluate();
    QImage image = Page();
    PrintElement(*code, image);
    EXPECT_NE(code->ErrorText.find(GetParam().errorPart), std::string::npos) << code->ErrorText;
    // the frame and its diagonals: dark pixels at the corners and the centre
    const int left = 283 * 300 / 1440, top = 283 * 300 / 1440;
    // Whole pixels: the box runs from 58 to (283 + 3969) x 300 / 1440 = 885 across and to 413
    // down, well inside the page of 945 by 472.
    const int right = (283 + 3969) * 300 / 1440, bottom = (283 + 1701) * 300 / 1440;
    EXPECT_GT(DarkPixels(image), 500);
    // Looks at 7 by 7 pixels around a point, to allow for rounding and the thickness of the lines.
    // The point must lie at least 3 pixels inside the image.
    auto darkNear = [&image](int x, int y) {
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx)
                if (qGray(image.pixel(x + dx, y + dy)) < 128) return true;
        return false;
    };
    EXPECT_TRUE(darkNear(left, top));
    EXPECT_TRUE(darkNear(right, bottom));
    // The diagonals cross here, at 471, 235, so a frame alone would not pass.
    EXPECT_TRUE(darkNear((left + right) / 2, (top + bottom) / 2));
    // and nothing outside the element
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (x < left - 3 || x > right + 3 || y < top - 3 || y > bottom + 3)
                ASSERT_GE(qGray(image.pixel(x, y)), 128) << x << "," << y;
}

// "nvalid" leaves out the first letter so that it matches the message with a capital or a small i.
INSTANTIATE_TEST_SUITE_P(
    Barcodes, BarcodeErrorMark,
    ::testing::Values(ErrorCase{"EanWrongCheckDigit", tcbEAN13, "'4006381333932'", "EAN-13"},
                      ErrorCase{"Ean8OfThirteenDigits", tcbEAN8, "'4006381333931'", "EAN-8"},
                      // refused inside the library
                      ErrorCase{"InterleavedLetters", tcb_bcCode_2_5_interleaved, "'12AB'", "nvalid"},
                      ErrorCase{"PostNetLetters", tcb_bcCodePostNet, "'ABC'", "nvalid"},
                      ErrorCase{"ExpressionError", tcb_bcCode128B, "'AB' + ", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A failure while printing belongs to that element and does not stop the listing: PrintOn stores
// the message, draws the mark and returns.
TEST_F(Barcodes, ValueTooLongForTheLibraryIsThatElementsError) {
    auto code = Make(tcb_psPDF417, "");
    code->Evaluate();
    // Put in by hand after Evaluate, so the failure comes from printing and not from the formula.
    code->ValueText = std::string(3000, 'x');   // more than a PDF417 symbol holds
    QImage image = Page();
    PrintElement(*code, image);
    EXPECT_NE(code->ErrorText.find("long"), std::string::npos) << code->ErrorText;
    EXPECT_GT(DarkPixels(image), 500);
    // The mark must not look like a code to a scanner.
    EXPECT_EQ(Scan(image), "");
    // the next record prints again and clears the error
    code->ValueText = "PDF417";
    // A fresh page, since the mark is still drawn on the old one. Evaluate is not called again, so
    // it is the successful print that clears the error.
    image = Page();
    PrintElement(*code, image);
    EXPECT_EQ(code->ErrorText, "");
}

// ---- zbarimg reads what was printed ----

struct ScanCase { const char* name; TTipCodBar kind; TAnglesRotacionEtiqueta rotation; const char* formula; const char* scanned; };
class BarcodeCrosscheck : public Barcodes, public ::testing::WithParamInterface<ScanCase> {};

// Prints through the same path as a listing and lets an independent reader decode the picture,
// which checks bars, size and rotation together.
TEST_P(BarcodeCrosscheck, ZbarReadsThePrintedValue) {
    if (std::system("command -v zbarimg > /dev/null 2>&1") != 0) SKIP_OR_FAIL_MISSING("zbarimg is not installed");
    const ScanCase& c = GetParam();
    auto code = Make(c.kind, c.formula);
    if (c.rotation == re90 || c.rotation == re270) code->SetTwipsBounds(0, 0, 1701, -3969);
    code->SetRotacionEAN(c.rotation);
    // The turn has just swapped the sides, so the upright box of 3 by 7 cm is set again after it.
    if (c.rotation == re90 || c.rotation == re270) code->SetTwipsBounds(0, 0, 1701, -3969);
    code->Evaluate();
    // A quarter turn also needs a page standing upright: the box reaches 885 pixels down and would
    // not fit into 472.
    QImage image(c.rotation == re90 || c.rotation == re270 ? 472 : 945, c.rotation == re90 || c.rotation == re270 ? 945 : 472,
                 QImage::Format_RGB32);
    image.setDotsPerMeterX(11811);
    image.setDotsPerMeterY(11811);
    image.fill(Qt::white);
    PrintElement(*code, image);
    EXPECT_EQ(code->ErrorText, "");
    // The whole output is compared, so a second code found on the page would fail as well.
    EXPECT_EQ(Scan(image), std::string(c.scanned) + "\n");
}

// The UPC-A value has 11 digits and gets its check digit, 2, when printed; a leading 0 then makes
// 0123456789012. The UPC-E value 02345673 ends its six digits in 7, so it expands to 0 23456 00007
// 3, and another leading 0 gives 0023456000073. The turned cases cover 90, 180 and 270 degrees.
INSTANTIATE_TEST_SUITE_P(
    Barcodes, BarcodeCrosscheck,
    ::testing::Values(
        ScanCase{"Ean13", tcbEAN13, re0, "'4006381333931'", "EAN-13:4006381333931"},
        ScanCase{"Ean13Turned", tcbEAN13, re90, "'4006381333931'", "EAN-13:4006381333931"},
        ScanCase{"Ean13Upside", tcbEAN13, re180, "'4006381333931'", "EAN-13:4006381333931"},
        ScanCase{"Ean8", tcbEAN8, re0, "'12345670'", "EAN-8:12345670"},
        ScanCase{"Code39", tcb_tcbbcCode39, re0, "'CODE39'", "CODE-39:CODE39"},
        // zbar reads the full-ASCII pairs as they stand
        ScanCase{"Code39Extended", tcb_bcCode39Extended, re0, "'Code-39ex'", "CODE-39:C+O+D+E-39+E+X"},
        ScanCase{"Code93", tcb_bcCode93, re0, "'CODE93'", "CODE-93:CODE93"},
        ScanCase{"Code128A", tcb_bcCode128A, re0, "'CODE128'", "CODE-128:CODE128"},
        ScanCase{"Code128B", tcb_bcCode128B, re270, "'Factura 2024/07'", "CODE-128:Factura 2024/07"},
        ScanCase{"Code128C", tcb_bcCode128C, re0, "'1234567'", "CODE-128:1234567"},
        ScanCase{"Interleaved", tcb_bcCode_2_5_interleaved, re0, "'1234567890'", "I2/5:1234567890"},
        ScanCase{"Codabar", tcb_bcCodeCodabar, re0, "'A40156B'", "Codabar:A40156B"},
        // zbar names a UPC-A by its EAN-13 form, a UPC-E by its expanded EAN-13 form
        ScanCase{"UpcA", tcb_bcCodeUPC_A, re0, "'12345678901'", "EAN-13:0123456789012"},
        ScanCase{"UpcE", tcb_bcCodeUPC_E0, re0, "'02345673'", "EAN-13:0023456000073"}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

// The barcode font's size: the largest whose text fits the length.
TEST(BarcodeFont, FitsTheLargestSizeThatIsNotWider) {
    // The measurer makes a text 10 wide per point: 95 holds 9 points, 90 still holds 9 and 89 only
    // 8. The result stays between 1 and 999, so a length of 5 gives 1 although that is too wide,
    // and 50000 stops at 999.
    struct Case {
        int length;
        int want;
    } cases[] = {{95, 9}, {90, 9}, {89, 8}, {10, 1}, {5, 1}, {1, 1}, {50000, 999}};
    for (const Case& c : cases)
        EXPECT_EQ(FitBarcodeFontSize(c.length, [](int size) { return size * 10; }), c.want) << c.length;
}

// On the element: an EAN kind fits its font to its width, or to its height
// when turned a quarter; the other kinds leave it alone.
TEST(BarcodeFont, TheElementFitsItsLengthOnTheScreen) {
    // A measurer where each character is as wide as the font's size in points.
    ListingTextWidth = [](const TListingFont& f, const std::string& text) {
        // Replaces the real font measurement, so the sizes below do not depend on the fonts
        // installed.
        return f.Size() * static_cast<int>(text.size());
    };
    TCodiBarresEAN code(nullptr);
    // 2835 twips / 15 = 189 pixels. 14 points would need 14 x 14 + 4 = 200, so 13 is the largest
    // that fits.
    code.SetTwipsBounds(0, 0, 2835, -600);   // 189 pixels wide
    // 14 sample characters and 4 pixels of border: 13 points give 186.
    EXPECT_EQ(code.BarcodeFont.Size(), 13);
    EXPECT_EQ(code.BarcodeFont.Name, "EAN-13B");
    // Changing the kind fits the font again for the new sample: 17 points would need 17 x 11 + 4 =
    // 191, just over 189.
    code.SetTipCodBar(tcbEAN8);   // 11 characters: 16 points give 180
    EXPECT_EQ(code.BarcodeFont.Size(), 16);
    code.SetRotacionEAN(re90);    // the height is now the length: still 189 pixels
    EXPECT_EQ(code.THeight(), -2835);
    EXPECT_EQ(code.BarcodeFont.Size(), 16);
    // The height rules while the element is turned: 1440 twips are 96 pixels, where 8 points need
    // 92 and 9 would need 103. The width of 600 plays no part.
    code.SetTwipsBounds(0, 0, 600, -1440);   // 96 pixels high
    EXPECT_EQ(code.BarcodeFont.Size(), 8);
    // From here on the font is left alone: with an EAN-8 the longer box set next would have
    // brought it back to 16 points.
    code.SetTipCodBar(tcb_bcCode128B);
    code.SetTwipsBounds(0, 0, 600, -2835);
    EXPECT_EQ(code.BarcodeFont.Size(), 8);
    // The measurer is global, so it is removed to keep it from affecting later tests in the same
    // process.
    ListingTextWidth = nullptr;
}

}  // namespace
