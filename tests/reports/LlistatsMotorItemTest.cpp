/*
 * Checks the report items other than formulas, such as labels, lines, shapes and images, together
 * with the helpers they print through. The JsonExport fixture sets a report to JSON output and
 * collects the records in a string stream; other tests call the helpers for escaping, Base64, pen
 * width, geometry, rotation and font fitting with plain values. Item sizes are in centimetres and
 * become twips for drawing, with y growing upward, so tops come out negative. Image loading goes
 * through a process-wide hook that the test using it clears again.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <unistd.h>

#include "platform/rtl/ComponentStreams.h"
#include "platform/rtl/Streams.h"
#include "reports/LlistatsMotorBanda.h"
#include "reports/LlistatsMotorCodigoBarras.h"
#include "reports/LlistatsMotorDocument.h"
#include "reports/LlistatsMotorEtiqueta.h"
#include "reports/LlistatsMotorFigura.h"
#include "reports/LlistatsMotorGrafico.h"
#include "reports/LlistatsMotorImagen.h"
#include "reports/LlistatsMotorInforme.h"
#include "reports/LlistatsMotorLinea.h"

namespace {

// The report takes the address of doc while it is being built, so doc is declared first. Items are
// created with the detail band as their owner and are not deleted by the tests.
class JsonExport : public ::testing::Test {
protected:
    JsonExport() : report(new tLLInforme(&doc)) {
        report->OutputKind = 10;
        report->ExportStream = &out;
        band = report->Bandas->GetBanda(0);
    }
    tLLDocument doc;
    tLLInforme* report;
    TStringStream out;
    tLLBanda* band;
};

struct LanguageCase {
    int idioma;
    const char* expected;
};

class LabelLanguageTest : public ::testing::TestWithParam<LanguageCase> {};

// Languages count from 1, so 2 selects the second line. A number outside the label's lines, 0, 5
// or -1 here, falls back to the first line and gives no error.
TEST_P(LabelLanguageTest, LineOfTheReportsLanguageOrTheFirst) {
    tLLInforme r(nullptr);
    tLLEtiqueta label(nullptr);
    label.Textos->Add("Total");
    label.Textos->Add("Suma");
    r.Idioma = GetParam().idioma;
    EXPECT_EQ(label.TextForLanguage(&r), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Languages, LabelLanguageTest,
                         ::testing::Values(LanguageCase{1, "Total"}, LanguageCase{2, "Suma"}, LanguageCase{0, "Total"},
                                           LanguageCase{5, "Total"}, LanguageCase{-1, "Total"}));

TEST(Label, NoLineGivesAnEmptyText) {
    tLLInforme r(nullptr);
    tLLEtiqueta label(nullptr);
    EXPECT_EQ(label.TextForLanguage(&r), "");
}

// The blank needs all three at once: a text that is not empty, right alignment and an italic font.
// Each of the later checks takes one of them away.
TEST(Label, RightAlignedItalicTextGetsATrailingBlank) {
    tLLFuente italic;
    italic.Style = tLLfsItalic;
    EXPECT_EQ(TextWithItalicBlank("X", tLLaDerecha, italic), "X ");
    EXPECT_EQ(TextWithItalicBlank("", tLLaDerecha, italic), "");
    EXPECT_EQ(TextWithItalicBlank("X", tLLaIzquierda, italic), "X");
    EXPECT_EQ(TextWithItalicBlank("X", tLLaDerecha, tLLFuente{}), "X");
}

TEST_F(JsonExport, LabelRecordHoldsTheFirstLineAndItsFont) {
    auto* label = new tLLEtiqueta(band);
    label->Textos->Add("Nombre");
    label->Textos->Add("Nom");
    label->LeftCm = 1;
    label->Alineacion = tLLaDerecha;
    label->Fuente->Name = "Arial";
    label->Fuente->SetSize(10);
    // One style has a letter in the record, B for bold. Bold and italic together have none and
    // export an empty value, as the next test shows.
    label->Fuente->Style = tLLfsBold;
    label->Fuente->Color = 0x3366FF;   // red FF, green 66, blue 33
    // The JSON record takes the first line even in language 2, unlike TextForLanguage, which would
    // give Nom. Positions stay in centimetres whatever the zoom: at 200, left is still 0.5 + 1 =
    // 1,5.
    report->Idioma = 2;
    label->Imprimir(report, nullptr, false, 200, tLLOrigen{0.5, 1, 0, 0});
    EXPECT_EQ(out.DataString(),
              ",\r\n{\"tipus\":\"etiqueta\",\"left\":\"1,5\",\"top\":\"1\",\"width\":\"2\",\"height\":\"0,5\","
              "\"text\":\"Nombre\",\"align\":\"D\",\"fontn\":\"Arial\",\"fonts\":\"10\",\"fontStyle\":\"B\","
              "\"fontc\":\"#FF6633\",\"fonth\":\"-26\"}\r\n");
}

TEST_F(JsonExport, LabelWithoutLinesAndWithTwoStylesExportsEmptyValues) {
    auto* label = new tLLEtiqueta(band);
    label->Fuente->Style = tLLfsBold | tLLfsItalic;
    label->Imprimir(report, nullptr, false, 100, tLLOrigen{});
    std::string s = out.DataString();
    EXPECT_NE(s.find("\"text\":\"\""), std::string::npos) << s;
    EXPECT_NE(s.find("\"fontStyle\":\"\""), std::string::npos) << s;
}

struct EscapeCase {
    const char* raw;
    const char* escaped;
};

class JsonEscapeTest : public ::testing::TestWithParam<EscapeCase> {};

// Quotes, backslashes, tabs and line ends get their short escapes; other control characters, and
// 0x7F as well, are written as four hex digits. Windows-1252 bytes from 0x80 up are turned into
// UTF-8, so one byte can become three, as 0x80 does for the euro sign.
TEST_P(JsonEscapeTest, ValuesAreEscapedAsJsonStrings) { EXPECT_EQ(JsonEscape(GetParam().raw), GetParam().escaped); }

INSTANTIATE_TEST_SUITE_P(Values, JsonEscapeTest,
                         ::testing::Values(EscapeCase{"plain", "plain"}, EscapeCase{"a\"b", "a\\\"b"},
                                           EscapeCase{"c:\\dir", "c:\\\\dir"}, EscapeCase{"l1\r\nl2", "l1\\r\\nl2"},
                                           EscapeCase{"tab\there", "tab\\there"}, EscapeCase{"\x01", "\\u0001"},
                                           EscapeCase{"\x1f\x7f", "\\u001f\\u007f"},
                                           // Windows-1252 letters become UTF-8.
                                           EscapeCase{"\xE1", "\xC3\xA1"}, EscapeCase{"Pe\xF1" "a", "Pe\xC3\xB1" "a"},
                                           EscapeCase{"\x80 5", "\xE2\x82\xAC 5"}, EscapeCase{"\x92", "\xE2\x80\x99"},
                                           EscapeCase{"\xFF", "\xC3\xBF"}));

TEST_F(JsonExport, LabelTextWithQuotesAndLineEndsStaysOneValidValue) {
    auto* label = new tLLEtiqueta(band);
    label->Textos->Add("He said \"no\"\r\n");
    label->Imprimir(report, nullptr, false, 100, tLLOrigen{});
    EXPECT_NE(out.DataString().find("\"text\":\"He said \\\"no\\\"\\r\\n\""), std::string::npos);
}

// python3's strict UTF-8 decoder and JSON reader take the whole export.
TEST_F(JsonExport, AccentedTextsGiveAnExportThatPythonReadsCrosscheck) {
    auto* label = new tLLEtiqueta(band);
    // The literals are split after a hex escape where the next letter is itself a hex digit;
    // otherwise the compiler would read that letter as part of the escape.
    label->Textos->Add("Pe\xF1" "a \x80 \x93" "cita\x94 \xC1" "vila");
    label->Fuente->Name = "Fuente \xE9";
    label->Imprimir(report, nullptr, false, 100, tLLOrigen{});
    // mkstemp writes the final name over the six X, so the path has to be a writable array and not
    // a pointer to a literal.
    char path[] = "/tmp/zq_json_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string data = out.DataString();
    ASSERT_EQ(write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
    close(fd);
    // The script drops the leading comma and adds brackets to make a JSON array of the records.
    // Its asserts make python3 end with a non-zero code on a mismatch, and a missing python3 fails
    // the test too.
    const std::string script =
        "import json,sys\n"
        "d=open(sys.argv[1],'rb').read().decode('utf-8')\n"
        "r=json.loads('['+d.strip().lstrip(',')+']')\n"
        "assert r[0]['text']=='Pe\\u00f1a \\u20ac \\u201ccita\\u201d \\u00c1vila', r[0]['text']\n"
        "assert r[0]['fontn']=='Fuente \\u00e9'\n";
    // The dash makes python3 read the script from standard input, which leaves the path as
    // argv[1]. The quotes around EOF keep the shell from expanding anything in the script, so its
    // backslashes arrive unchanged.
    int rc = std::system(("python3 - " + std::string(path) + " <<'EOF'\n" + script + "EOF\n").c_str());
    unlink(path);
    EXPECT_EQ(rc, 0);
}

TEST_F(JsonExport, LineRecord) {
    auto* line = new tLLLinea(band);
    line->OrientacionLinea = tLLolContraDiagonal;
    line->EstiloLinea = tLLelTrazoPunto;
    // Colours hold red in the lowest byte, so 0x0000FF is red and is written as #FF0000.
    line->ColorLinea = 0x0000FF;
    line->Imprimir(report, nullptr, false, 100, tLLOrigen{});
    EXPECT_EQ(out.DataString(),
              ",\r\n{\"tipus\":\"linia\",\"left\":\"0\",\"top\":\"0\",\"width\":\"2\",\"height\":\"0,3\","
              "\"thick\":\"300\",\"linec\":\"#FF0000\",\"style\":\"dashDot\",\"orie\":\"C\"}\r\n");
}

TEST_F(JsonExport, ShapeRecordHasAHashBeforeTheLineColourOnly) {
    auto* shape = new tLLFigura(band);
    shape->Forma = tLLfrcRectanguloRedondeado;
    // The three bytes are equal, so this value does not show the byte order of backgc, only that
    // it has no hash.
    shape->ColorFondo = 0xEBEBEB;
    shape->Imprimir(report, nullptr, false, 100, tLLOrigen{});
    EXPECT_EQ(out.DataString(),
              ",\r\n{\"tipus\":\"figura\",\"forma\":\"rectangleArrodonit\",\"left\":\"0\",\"top\":\"0\",\"width\":\"2\","
              "\"height\":\"2\",\"thick\":\"300\",\"linec\":\"#000000\",\"style\":\"solid\",\"backgc\":\"EBEBEB\"}\r\n");
}

TEST_F(JsonExport, BarcodesAndChartsWriteNothing) {
    (new tLLCodigoBarras(band))->Imprimir(report, nullptr, false, 100, tLLOrigen{});
    (new tLLGrafico(band))->Imprimir(report, nullptr, false, 100, tLLOrigen{});
    EXPECT_EQ(out.DataString(), "");
}

TEST_F(JsonExport, ImageRecordCarriesItsPngInBase64WithoutLineBreaks) {
    auto* image = new tLLImagen(band);
    // The picture is filled up to 1000 bytes so that its encoding is long enough to show line
    // breaks if any were added. Base64 turns every started group of three bytes into four
    // characters: 334 groups give 1336.
    image->Picture = OnePixelPng() + std::string(1000 - OnePixelPng().size(), '\x7f');
    image->Imprimir(report, nullptr, false, 100, tLLOrigen{});
    std::string s = out.DataString();
    const std::string head =
        ",{\"tipus\":\"imatge\",\"left\":\"0\",\"top\":\"0\",\"width\":\"2\",\"height\":\"2\","
        "\"png\":\"data:image/png;base64,";
    ASSERT_EQ(s.substr(0, head.size()), head);
    ASSERT_EQ(s.substr(s.size() - 2), "\"}");
    std::string b64 = s.substr(head.size(), s.size() - head.size() - 2);
    EXPECT_EQ(b64.size(), 1336u);
    EXPECT_EQ(b64.find_first_of("\r\n"), std::string::npos);
    // These eight characters encode the first six bytes of the PNG signature, so the picture's
    // bytes come through from the start.
    EXPECT_EQ(b64.substr(0, 8), "iVBORw0K");
}

struct Base64Case {
    std::string data;
    const char* encoded;
};

class Base64Test : public ::testing::TestWithParam<Base64Case> {};

// One byte left over gives two padding signs and two bytes give one. The bytes FB FF are there for
// the plus and slash, the two signs in which the standard alphabet differs from the URL form.
TEST_P(Base64Test, StandardAlphabetWithPadding) {
    const std::string& d = GetParam().data;
    EXPECT_EQ(EncodeBase64Group(reinterpret_cast<const uint8_t*>(d.data()), d.size()), GetParam().encoded);
}

INSTANTIATE_TEST_SUITE_P(Rfc4648, Base64Test,
                         ::testing::Values(Base64Case{"", ""}, Base64Case{"f", "Zg=="}, Base64Case{"fo", "Zm8="},
                                           Base64Case{"foo", "Zm9v"}, Base64Case{"foobar", "Zm9vYmFy"},
                                           Base64Case{std::string("\xFB\xFF", 2), "+/8="}));

TEST(Image, UnreadablePngGivesAOnePixelPicture) {
    tLLImagen image(nullptr);
    TStringStream bad(std::string("not a png"));
    // Puts the stream back at its first byte, so that the reader meets the bad data and not merely
    // the end of the stream.
    bad.SetPosition(0);
    image.ReadImagenBinario(bad);
    EXPECT_EQ(image.Picture, OnePixelPng());
    EXPECT_EQ(image.PictureWidth(), 1);
}

// An image that was given no picture still writes a valid PNG, so reading it back finds a picture.
TEST(Image, EmptyPictureIsWrittenAsOnePixel) {
    tLLImagen image(nullptr);
    TStringStream s;
    image.WriteImagenBinario(s);
    EXPECT_EQ(s.DataString(), OnePixelPng());
}

TEST(Image, MetafileBytesTravelOnlyForMetafiles) {
    tLLImagen image(nullptr);
    image.EsMetaFile = true;
    image.MetaFile = "EMF bytes";
    TStringStream png;
    // For a metafile the picture stream stays quite empty, without even the one-pixel PNG that an
    // empty picture would otherwise write.
    image.WriteImagenBinario(png);
    EXPECT_EQ(png.DataString(), "");
    TStringStream meta;
    image.WriteMetaFile(meta);
    EXPECT_EQ(meta.DataString(), "EMF bytes");
}

TEST_F(JsonExport, TableImageTakesItsHeightAsPendingInDetailBands) {
    auto* image = new tLLImagen(band);
    image->TablaFichero = "VLTRA";
    image->HeightCm = 3;
    image->EsMetaFile = true;
    report->OutputKind = 0;
    // The height becomes pending for the band being printed, and band 0 of a new report is its
    // detail band.
    report->BandaActual = 0;
    // The loader fills in the picture during Imprimir and returns whether it found one. A loaded
    // picture replaces the metafile, so EsMetaFile must be false afterwards. The hook is shared by
    // the whole process and is therefore cleared at the end; the checks before that are EXPECTs,
    // which do not return early.
    LLCargarImagen = [](void*, const std::string& table, tLLImagen* item, tLLInforme*) {
        item->Picture = OnePixelPng();
        return table == "VLTRA";
    };
    image->Imprimir(report, nullptr, false, 100, tLLOrigen{});
    EXPECT_FALSE(image->EsMetaFile);
    EXPECT_EQ(report->AlturaImagenPendienteCm, 3.0);
    LLCargarImagen = nullptr;
}

struct PenCase {
    int grosor;
    int twips;
};

class LinePenTest : public ::testing::TestWithParam<PenCase> {};

TEST_P(LinePenTest, ThicknessInTwipsOrOnePixelForThinLines) {
    EXPECT_EQ(LineaPenWidthTwips(GetParam().grosor), GetParam().twips);
}

// Thicknesses from 250 to 350 give 0, the pen width that Windows draws as one pixel at any scale.
// Outside that range the value is converted: 1000 gives 57 twips, about 0.1 cm, and 500 gives 28.
// So 249, though thinner than 250, has a real width of 14.
INSTANTIATE_TEST_SUITE_P(Values, LinePenTest,
                         ::testing::Values(PenCase{300, 0}, PenCase{250, 0}, PenCase{350, 0}, PenCase{500, 28},
                                           PenCase{1000, 57}, PenCase{249, 14}));

TEST(Items, PrintingForAnOwnerThatIsNoReportNamesTheClass) {
    tLLDocument doc;
    tLLEtiqueta label(nullptr);
    tLLLinea line(nullptr);
    tLLFigura shape(nullptr);
    tLLImagen image(nullptr);
    tLLGrafico chart(nullptr);
    for (tLLfItem* item : std::initializer_list<tLLfItem*>{&label, &line, &shape, &image, &chart}) {
        try {
            item->Imprimir(&doc, nullptr, false, 100, tLLOrigen{});
            // ADD_FAILURE records the failure and goes on, so the remaining classes are still
            // checked; FAIL would leave the test at the first one.
            ADD_FAILURE() << item->ClassName();
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message, item->ClassName() + ".Imprimir sin TLLInforme");
        }
    }
}

// The report has no evaluator, so neither an empty, a blank nor a malformed condition can be
// compiled, and the item prints. With an evaluator set, a condition that fails keeps its item from
// printing.
TEST(Items, ConditionThatCannotBeCompiledCountsAsTrue) {
    tLLInforme r(nullptr);
    tLLLinea line(nullptr);
    EXPECT_TRUE(tLLfItem::ShouldPrint(&line, &r));
    line.FormulaCondicionImpresion = "  ";
    EXPECT_TRUE(tLLfItem::ShouldPrint(&line, &r));
    line.FormulaCondicionImpresion = "((";
    EXPECT_TRUE(tLLfItem::ShouldPrint(&line, &r));   // no evaluator, and not a formula
}

TEST(Items, CreationSizes) {
    EXPECT_EQ(tLLEtiqueta(nullptr).HeightCm, 0.5);
    EXPECT_EQ(tLLLinea(nullptr).HeightCm, 0.3);
    EXPECT_EQ(tLLCodigoBarras(nullptr).WidthCm, 4.0);
    EXPECT_EQ(tLLGrafico(nullptr).WidthCm, 5.0);
    EXPECT_EQ(tLLFigura(nullptr).ColorFondo, 0xFFFFFF);
    EXPECT_EQ(tLLImagen(nullptr).HeightCm, 2.0);
}

}  // namespace

namespace {

TEST(ItemGeometry, RectangleInTwipsScaledByZoomWithYUpward) {
    tLLLinea line(nullptr);
    line.LeftCm = 1;
    line.TopCm = 2;
    line.WidthCm = 2.54;
    line.HeightCm = 1;
    // The origin is added before the conversion: 1 + 0.5 = 1.5 cm gives 850 twips and 2 + 0.5 =
    // 2.5 cm gives 1417, negated because y grows upward. Width and height are converted by
    // themselves and then added to the corner.
    EXPECT_EQ(ItemLogicalRect(line, tLLOrigen{0.5, 0.5, 0, 0}, 100), (tLLRect{850, -1417, 850 + 1440, -1417 - 567}));
    // 150 %: each coordinate scaled then truncated.
    EXPECT_EQ(ItemLogicalRect(line, tLLOrigen{}, 150), (tLLRect{850, -1701, 850 + 2160, -1701 - 850}));
    // Truncation is toward zero for the negative tops as well.
    line.LeftCm = 0;
    line.TopCm = 0.01;   // 6 twips
    EXPECT_EQ(ItemLogicalRect(line, tLLOrigen{}, 50).Top, -3);
    line.TopCm = 0.0125;   // 7 twips
    // 7 twips at 50 % are 3.5, so the top is -3; rounding down would give -4.
    EXPECT_EQ(ItemLogicalRect(line, tLLOrigen{}, 50).Top, -3);
}

struct RotatedCase {
    tLLRotacion rot;
    tLLAlineacion align;
    tLLRect expected;
};

class RotatedTextTest : public ::testing::TestWithParam<RotatedCase> {};

// Rectangle 100..300 wide (W 200), 10..110 high (h 100), text width 40.
TEST_P(RotatedTextTest, ReferenceCornerFollowsTheTable) {
    // The corner to draw from moves with the rotation, and alignment runs along the turned text.
    // At 90 degrees right alignment puts Top at 10 + 40 = 50 and centring at 110 - (100 - 40) / 2
    // = 80. At 180, centring puts Left at 100 + (200 + 40) / 2 = 220.
    EXPECT_EQ(PlaceRotatedText(tLLRect{100, 10, 300, 110}, GetParam().rot, GetParam().align, 40), GetParam().expected);
}

// In the justified cases the rectangle comes back with its sides swapped: top and bottom at 90
// degrees, both pairs at 180, left and right at 270. In the other cases Right and Bottom stay as
// they were, and without rotation the whole rectangle does.
INSTANTIATE_TEST_SUITE_P(
    Table, RotatedTextTest,
    ::testing::Values(RotatedCase{tLLr90, tLLaIzquierda, {100, 110, 300, 110}},
                      RotatedCase{tLLr90, tLLaDerecha, {100, 50, 300, 110}},
                      RotatedCase{tLLr90, tLLaCentrado, {100, 80, 300, 110}},
                      RotatedCase{tLLr90, tLLaJustificado, {100, 110, 300, 10}},
                      RotatedCase{tLLr180, tLLaIzquierda, {300, 110, 300, 110}},
                      RotatedCase{tLLr180, tLLaDerecha, {140, 110, 300, 110}},
                      RotatedCase{tLLr180, tLLaCentrado, {220, 110, 300, 110}},
                      RotatedCase{tLLr180, tLLaJustificado, {300, 110, 100, 10}},
                      RotatedCase{tLLr270, tLLaIzquierda, {300, 10, 300, 110}},
                      RotatedCase{tLLr270, tLLaDerecha, {300, 70, 300, 110}},
                      RotatedCase{tLLr270, tLLaCentrado, {300, 40, 300, 110}},
                      RotatedCase{tLLr270, tLLaJustificado, {300, 10, 100, 110}},
                      RotatedCase{tLLr0, tLLaCentrado, {100, 10, 300, 110}}));

TEST(ItemText, FontShrinksStepByStepAndStopsAtSixPoints) {
    // Takes the place of a real font measurement: the text is 100 units wide per point, so the
    // expected sizes can be worked out by hand.
    auto wide = [](int size) { return size * 100; };
    EXPECT_EQ(FitFontSize(10, 800, wide), 7);      // 700 + 1 is below 801
    // Size 6 is returned although its 600 units exceed the 100 available, so a caller cannot take
    // the result as proof that the text fits.
    EXPECT_EQ(FitFontSize(10, 100, wide), 6);      // never fits: stops at 6
    EXPECT_EQ(FitFontSize(10, 1001, wide), 10);    // fits as it is
    EXPECT_EQ(FitFontSize(10, 1000, wide), 9);     // exactly as wide does not fit
    // Escapement counts in tenths of a degree, so 270 degrees are 2700.
    EXPECT_EQ(RotationEscapement(tLLr270), 2700);
}

}  // namespace
