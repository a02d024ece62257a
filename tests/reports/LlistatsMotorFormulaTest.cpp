/*
 * Checks how a report's formula item goes from formula text to output: evaluation, formatting by
 * field type, and the drawn text, table cell, text field or JSON record that results.
 * FormulaFixture wires a report to a document, an evaluator and a string stream; tests set the
 * item's fields, choose an OutputKind, call ItemText, WriteTextField or Imprimir, and read the
 * result from TextoDibujado, TablaExport or the stream. Preview hints, the monochrome setting and
 * error telling go through process-wide hooks, so a test that changes one puts it back. Small
 * query classes supply the null columns that turn a zero into no value.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Streams.h"
#include "reports/LlistatsMotorAvaluador.h"
#include "reports/LlistatsMotorBanda.h"
#include "reports/LlistatsMotorDocument.h"
#include "reports/LlistatsMotorEtiqueta.h"
#include "reports/LlistatsMotorFormula.h"
#include "reports/LlistatsMotorInforme.h"

namespace {

// Members are built in declaration order, so doc has to stay above report, whose constructor takes
// its address. By the time the constructor body runs, ev and out exist and can be handed over. The
// report and the item are given an owner when created and are not deleted here.
class FormulaFixture {
public:
    FormulaFixture() : report(new tLLInforme(&doc)) {
        report->Avaluador = &ev;
        // The tests pick the output by OutputKind, which is 0 in a new report: 0 draws, 1 is the
        // preview with hints and asked values, 2 a plain preview, 4 to 6 fill TablaExport, 8
        // writes separated values, 9 fixed-width text and 10 JSON records. The last three go to
        // this stream.
        report->ExportStream = &out;
        item = new tLLFormula(report->Bandas->GetBanda(0));
    }
    tLLDocument doc;
    tLLInforme* report;
    tLLAvaluador ev;
    TStringStream out;
    tLLFormula* item;
};

struct TextCase {
    const char* name;
    const char* formula;
    tLLTipoCampoFormula tipo;
    // A negative value is no count: -1 takes the type's own format, two decimals for money and up
    // to eight significant digits for a number, while -2 and -3 point to the document's settings.
    int decimales;
    bool miles;
    int kind;
    const char* text;
};

class FormulaTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(FormulaTextTest, FormatsByTypeDecimalsAndOutputKind) {
    FormulaFixture f;
    const TextCase& c = GetParam();
    f.item->Formula = c.formula;
    f.item->TipoCampo = c.tipo;
    f.item->Decimales = c.decimales;
    f.item->MostrarSeparadorMiles = c.miles;
    f.report->OutputKind = static_cast<uint8_t>(c.kind);
    std::string text;
    bool negative = false;
    Variant value;
    // The false asks for the printed text, not the design view. A true result means there is
    // something to print, so a failing formula also returns true, with its error as the text.
    ASSERT_TRUE(f.item->ItemText(f.report, false, text, negative, value));
    EXPECT_EQ(text, c.text);
}

// Ties round away from zero: 1234567.125 gives 1234567,13 and -1234.5 without decimals gives
// -1.235. Rounding comes before grouping and sign, so 999.995 gains a separator as 1.000,00 and
// -0.001 becomes 0,00 without a minus. Separated values use a point and no thousands mark. A time
// given as a number is a fraction of a day: 0.75 * 24 = 18, hence 18:00. A zero date or time, or a
// date that cannot be read, gives an empty text and not an error.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormulaTextTest,
    ::testing::Values(
        TextCase{"MoneyAutomatic", "1234.5", tLLtcpMonedaPrograma, -1, true, 0, "1.234,50"},
        TextCase{"MoneyInSeparatedValues", "1234.5", tLLtcpMonedaPrograma, -1, true, 8, "1234.50"},
        TextCase{"MoneyWithoutThousands", "1234567.125", tLLtcpMonedaPrograma, -1, false, 0, "1234567,13"},
        TextCase{"NegativeMoney", "-1234.5", tLLtcpMonedaPrograma, 0, true, 0, "-1.235"},
        TextCase{"CarryIntoANewThousand", "999.995", tLLtcpNumerico, 2, true, 0, "1.000,00"},
        TextCase{"TinyNegativeLosesItsSign", "-0.001", tLLtcpNumerico, 2, true, 0, "0,00"},
        TextCase{"NumberGeneral", "2.5", tLLtcpNumerico, -1, true, 0, "2,5"},
        TextCase{"NumberGeneralEightDigits", "1 / 3", tLLtcpNumerico, -1, true, 0, "0,33333333"},
        TextCase{"NumberThreeDecimals", "1234", tLLtcpNumerico, 3, true, 0, "1.234,000"},
        TextCase{"NumberFromText", "'12.5'", tLLtcpNumerico, 2, true, 0, "12,50"},
        TextCase{"TimeFromText", "'0930'", tLLtcpHora, -1, true, 0, "09:30"},
        TextCase{"TimeFromShortText", "'9'", tLLtcpHora, -1, true, 0, "09:09"},
        TextCase{"TimeFromNumber", "0.75", tLLtcpHora, -1, true, 0, "18:00"},
        TextCase{"TimeZeroIsEmpty", "0", tLLtcpHora, -1, true, 0, ""},
        TextCase{"DateFromIsoText", "'2024-03-07'", tLLtcpFecha, -1, true, 0, "07/03/24"},
        TextCase{"DateFromCompactText", "'19991231'", tLLtcpFecha, -1, true, 0, "31/12/99"},
        TextCase{"DateZeroIsEmpty", "0", tLLtcpFecha, -1, true, 0, ""},
        TextCase{"DateUnreadableIsEmpty", "'2024-13-45'", tLLtcpFecha, -1, true, 0, ""},
        TextCase{"CharacterAsText", "'Ab' + 'c'", tLLtcpCaracter, -1, true, 0, "Abc"},
        // A formula that fails shows its error in the item's place, never a 0.
        TextCase{"FailedNumberShowsItsError", "1 div 0", tLLtcpNumerico, 2, true, 0, "Division by zero"},
        TextCase{"FailedDateShowsItsError", "'a' + 1", tLLtcpFecha, -1, true, 0,
                 "Error in parsing \"+\" operator; It is not possible to apply the \"+\" operator to a String and "
                 "an Integer."},
        TextCase{"FailedTimeShowsItsError", "Qwz", tLLtcpHora, -1, true, 0,
                 "Error: \"QWZ\" not recognized or the arguments for \"QWZ\" are not of the correct types."},
        TextCase{"FailedTextShowsItsError", "Qwz", tLLtcpCaracter, -1, true, 0,
                 "Error: \"QWZ\" not recognized or the arguments for \"QWZ\" are not of the correct types."}),
    [](const ::testing::TestParamInfo<TextCase>& i) { return std::string(i.param.name); });

TEST(FormulaItem, DecimalsFromTheDocumentSettings) {
    FormulaFixture f;
    // Decimales -2 reads Decimales1 and -3 reads Decimales2, at the moment of formatting. So 2.5
    // becomes 2,500 with three decimals and 3 with none, as the half rounds away from zero.
    f.doc.Decimales1 = Variant(3);
    f.doc.Decimales2 = Variant(0);
    f.item->Formula = "2.5";
    f.item->TipoCampo = tLLtcpNumerico;
    std::string text;
    bool negative;
    Variant v;
    f.item->Decimales = -2;
    ASSERT_TRUE(f.item->ItemText(f.report, false, text, negative, v));
    EXPECT_EQ(text, "2,500");
    f.item->Decimales = -3;
    ASSERT_TRUE(f.item->ItemText(f.report, false, text, negative, v));
    EXPECT_EQ(text, "3");
}

TEST(FormulaItem, DesignShowsTheFormulaText) {
    FormulaFixture f;
    // No variable of this name is registered, so the text can only come back because design mode
    // returns the formula as written, without evaluating it.
    f.item->Formula = "VLTRA.NOMBRE";
    std::string text;
    bool negative;
    Variant v;
    ASSERT_TRUE(f.item->ItemText(f.report, true, text, negative, v));
    EXPECT_EQ(text, "VLTRA.NOMBRE");
}

TEST(FormulaItem, ZeroIsHiddenOnACanvasButExportedToATable) {
    FormulaFixture f;
    f.item->Formula = "0";
    f.item->TipoCampo = tLLtcpNumerico;
    f.item->MostrarValorNumerico0 = false;
    f.item->AnchuraAlExportar = 10;
    // A hidden zero draws nothing and leaves TextoDibujado as it was, which this marker text makes
    // visible. A table row still needs a cell for the column, so kind 4 stores the number 0; that
    // takes a non-zero export width, as a width of 0 keeps the item out of the table.
    f.item->TextoDibujado = "unchanged";
    f.item->Imprimir(f.report, nullptr, false, 100, tLLOrigen{});
    EXPECT_EQ(f.item->TextoDibujado, "unchanged");
    f.report->OutputKind = 4;
    f.item->Imprimir(f.report, nullptr, false, 100, tLLOrigen{});
    ASSERT_EQ(f.report->TablaExport.Rows.size(), 1u);
    ASSERT_EQ(f.report->TablaExport.Rows[0].size(), 1u);
    EXPECT_EQ(f.report->TablaExport.Rows[0][0].AsDouble(), 0.0);
}

TEST(FormulaItem, MoneyCellsAreReadBackWithoutThousandsSeparators) {
    FormulaFixture f;
    f.item->Formula = "1234567.5";
    f.item->TipoCampo = tLLtcpMonedaPrograma;
    f.item->AnchuraAlExportar = 10;
    f.report->OutputKind = 6;
    f.item->Imprimir(f.report, nullptr, false, 100, tLLOrigen{});
    ASSERT_EQ(f.report->TablaExport.Rows.size(), 1u);
    // The cell has to give the amount as a number whatever grouping the printed text has; a text
    // such as 1.234.567,50 would not read back as one.
    EXPECT_DOUBLE_EQ(f.report->TablaExport.Rows[0][0].AsDouble(), 1234567.5);
}

TEST(FormulaItem, NegativeAmountsAreRedUnlessThePrinterIsMonochrome) {
    FormulaFixture f;
    f.item->Formula = "-5";
    f.item->TipoCampo = tLLtcpNumerico;
    // The monochrome flag belongs to the process and not to the report, so it is set before the
    // first print and put back at the end. The checks between are EXPECTs, which do not return
    // early and leave it set. Imprimir works NegativoEnRojo out again on each call, so the second
    // print clears what the first one set.
    SetImpresoraMonocromo(false);
    f.item->Imprimir(f.report, nullptr, false, 100, tLLOrigen{});
    EXPECT_TRUE(f.item->NegativoEnRojo);
    EXPECT_EQ(f.item->TextoDibujado, "-5");
    SetImpresoraMonocromo(true);
    f.item->Imprimir(f.report, nullptr, false, 100, tLLOrigen{});
    EXPECT_FALSE(f.item->NegativoEnRojo);
    SetImpresoraMonocromo(false);
}

TEST(FormulaItem, RepeatedValueIsHiddenOnACanvasButStillExported) {
    FormulaFixture f;
    f.item->Formula = "'X'";
    // The item remembers the value it printed last. The first X is drawn; the second equals it and
    // is skipped, so the marker text survives. The fixed-width export ignores the repetition,
    // since a dropped field would shift the columns after it, and writes X padded to three
    // characters.
    f.item->MostrarValoresRepetidos = false;
    f.item->AnchuraAlExportar = 3;
    f.item->Imprimir(f.report, nullptr, false, 100, tLLOrigen{});
    EXPECT_EQ(f.item->TextoDibujado, "X");
    f.item->TextoDibujado = "unchanged";
    f.item->Imprimir(f.report, nullptr, false, 100, tLLOrigen{});
    EXPECT_EQ(f.item->TextoDibujado, "unchanged");
    f.report->OutputKind = 9;
    f.item->Imprimir(f.report, nullptr, false, 100, tLLOrigen{});
    EXPECT_EQ(f.out.DataString(), "X  ");
}

TEST(FormulaItem, ExportWidthZeroKeepsTheItemOutOfTextAndTableExports) {
    FormulaFixture f;
    f.item->Formula = "'abc'";
    // The item keeps the export width it was created with, 0. Kinds 4 and 5 would fill the table,
    // 8 and 9 the stream; the item takes part in neither, so not even a separator or padding
    // appears.
    for (int kind : {4, 5, 8, 9}) {
        f.report->OutputKind = static_cast<uint8_t>(kind);
        f.item->Imprimir(f.report, nullptr, false, 100, tLLOrigen{});
    }
    EXPECT_EQ(f.out.DataString(), "");
    EXPECT_TRUE(f.report->TablaExport.Rows.empty());
}

TEST(FormulaItem, FixedWidthPadsAndCutsToTheExportWidth) {
    FormulaFixture f;
    // For the field size the sign of the width does not count: -12 gives fields of twelve
    // characters. Nombre gets six blanks, the longer text is cut after "Un texto dem", and nothing
    // separates the two fields.
    f.item->AnchuraAlExportar = -12;
    f.report->OutputKind = 9;
    f.item->WriteTextField("Nombre", f.report);
    f.item->WriteTextField("Un texto demasiado largo", f.report);
    EXPECT_EQ(f.out.DataString(), "Nombre      Un texto dem");
}

// Two fields are written because the separator shows only between them; expected is the whole line
// so far, without a line end.
struct CsvCase {
    const char* name;
    tLLTipoCampoFormula tipo;
    const char* first;
    const char* second;
    const char* expected;
};

class SeparatedValuesTest : public ::testing::TestWithParam<CsvCase> {};

TEST_P(SeparatedValuesTest, FieldsAreQuotedAndSeparated) {
    FormulaFixture f;
    f.item->AnchuraAlExportar = 5;
    f.item->TipoCampo = GetParam().tipo;
    f.report->OutputKind = 8;
    f.item->WriteTextField(GetParam().first, f.report);
    f.item->WriteTextField(GetParam().second, f.report);
    EXPECT_EQ(f.out.DataString(), GetParam().expected);
    // LineaIniciada is true once a field has been written, which tells the next one to put a
    // separator in front of itself. An empty second field therefore still leaves its comma, as the
    // date case shows, while no comma follows the last field.
    EXPECT_TRUE(f.report->LineaIniciada);
}

// Quoting depends on type and content. Character fields are quoted, with inner quotes doubled;
// numbers are bare unless they hold the separator, as 1,5 does; a memo is quoted for its line end,
// while the plain c stays bare. A date text is turned round from 07/03/24 to 20240307, and an
// empty one stays empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, SeparatedValuesTest,
    ::testing::Values(CsvCase{"Characters", tLLtcpCaracter, "Ana", "Pep", "\"Ana\",\"Pep\""},
                      CsvCase{"InnerQuotesDoubled", tLLtcpCaracter, "Say \"hi\"", "x", "\"Say \"\"hi\"\"\",\"x\""},
                      CsvCase{"NumbersBare", tLLtcpNumerico, "12.5", "3", "12.5,3"},
                      CsvCase{"NumberHoldingTheSeparatorQuoted", tLLtcpNumerico, "1,5", "2", "\"1,5\",2"},
                      CsvCase{"MemoLineEndsQuoted", tLLtcpMemorandum, "a\r\nb", "c", "\"a\r\nb\",c"},
                      CsvCase{"DatesAsYYYYMMDD", tLLtcpFecha, "07/03/24", "", "20240307,"}),
    [](const ::testing::TestParamInfo<CsvCase>& i) { return std::string(i.param.name); });

TEST(FormulaItem, SeparatorOptionAndOemCodePage) {
    FormulaFixture f;
    // An option of the report replaces the comma, and the braces are part of the option's name.
    // The text is also converted from the Windows code page to the OEM one; the expectation calls
    // AnsiToOem itself, so this checks that the conversion is applied, not its table.
    f.report->Opciones.Items.push_back(tZQ8Opcio{"{CaracterSeparadorCSV}", 0, Variant(std::string(";"))});
    f.item->AnchuraAlExportar = 5;
    f.item->TipoCampo = tLLtcpNumerico;
    f.report->OutputKind = 8;
    f.item->WriteTextField("1", f.report);
    f.item->WriteTextField("\xF1", f.report);   // n with tilde
    EXPECT_EQ(f.out.DataString(), "1;" + AnsiToOem("\xF1"));
}

// Kind 5 puts a caption row before the first data row. The caption is the label whose left edge is
// closest to the item's 2 cm: 2.2 is 0.2 away and 8 is 6 away. The label at exactly 2 would win by
// distance, which proves that its band is left out. Idioma 2 selects the second line, Nom.
TEST(FormulaItem, TableExportWithCaptionsTakesTheNearestLabelAbove) {
    FormulaFixture f;
    tLLBanda* header = f.report->AddBand(tLLTB_CabeceraPagina);
    auto* far = new tLLEtiqueta(header);
    far->LeftCm = 8;
    far->Textos->Add("Far");
    auto* near = new tLLEtiqueta(header);
    near->LeftCm = 2.2;
    near->Textos->Add("Nombre");
    near->Textos->Add("Nom");
    tLLBanda* title = f.report->AddBand(tLLTB_InicioInforme);   // report headers are skipped
    auto* skipped = new tLLEtiqueta(title);
    skipped->LeftCm = 2;
    skipped->Textos->Add("Skipped");
    f.item->LeftCm = 2;
    f.item->Formula = "'Ana'";
    f.item->AnchuraAlExportar = 10;
    f.report->Idioma = 2;
    f.report->OutputKind = 5;
    f.item->Imprimir(f.report, nullptr, false, 100, tLLOrigen{});
    const auto& rows = f.report->TablaExport.Rows;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0].AsString(), "Nom");
    EXPECT_EQ(rows[1][0].AsString(), "Ana");
}

// In kind 1 the item stores a record for its question number and draws a marker in place of its
// value; the answer is filled in between the two passes. The later output uses up one record per
// print, so the first print draws the answer and the next, finding none left, evaluates the
// formula.
TEST(FormulaItem, AskedValuesAreRememberedInPreviewAndReplayedAfterwards) {
    FormulaFixture f;
    f.item->Formula = "'shown'";
    f.item->NumeroPregunta = 7;
    f.report->OutputKind = 1;
    f.item->Imprimir(f.report, nullptr, false, 100, tLLOrigen{});
    ASSERT_EQ(f.report->Preguntes.size(), 1u);
    EXPECT_EQ(f.report->Preguntes[0].Pregunta, "7");
    EXPECT_EQ(f.item->TextoDibujado, "XIDENTIFXKORVANATXPREGX0#0");
    f.report->Preguntes[0].Respuesta = "answer";
    f.report->OutputKind = 0;
    f.item->Imprimir(f.report, nullptr, false, 100, tLLOrigen{});
    EXPECT_EQ(f.item->TextoDibujado, "answer");
    f.item->Imprimir(f.report, nullptr, false, 100, tLLOrigen{});   // no second record
    EXPECT_EQ(f.item->TextoDibujado, "shown");
}

TEST(FormulaItem, JsonRecordEscapesItsText) {
    FormulaFixture f;
    f.item->Formula = "'say \"x\"'";
    f.item->LeftCm = 1.5;
    f.report->OutputKind = 10;
    // Positions are the origin plus the item's own place, here 1 + 1.5 = 2,5 from the left,
    // written as strings with a decimal comma. The record opens with a comma so that records can
    // follow one another; a reader has to drop the first.
    f.item->Imprimir(f.report, nullptr, false, 100, tLLOrigen{1, 2, 0, 0});
    EXPECT_EQ(f.out.DataString(),
              ",\r\n{\"tipus\":\"formula\",\"left\":\"2,5\",\"top\":\"2\",\"width\":\"2\",\"height\":\"0,5\","
              "\"text\":\"say \\\"x\\\"\",\"align\":\"I\",\"fontn\":\"Tahoma\",\"fonts\":\"8\",\"fontStyle\":\"\","
              "\"fontc\":\"#000000\",\"fonth\":\"-11\"}\r\n");
}

// Imprimir accepts a document at compile time and finds out at run time that it is no report. FAIL
// sits inside the try, but it does not throw an Exception, so the catch cannot hide a missing
// error.
TEST(FormulaItem, OwnerThatIsNoReportRaises) {
    tLLFormula item(nullptr);
    tLLDocument doc;
    try {
        item.Imprimir(&doc, nullptr, false, 100, tLLOrigen{});
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, "tLLFormula.Imprimir sin TLLInforme");
    }
}

}  // namespace

namespace {

// Two columns that are null whatever the evaluator's variables of the same names hold.
class NullableQuery : public tLLConsulta {
public:
    std::string SQLText() const override { return "select * from vltra"; }
    int FieldCount() const override { return 2; }
    std::string FieldName(int i) const override { return i == 0 ? "CODIGO" : "IMPORTE"; }
    std::string FieldOriginTabName(int) const override { return "VLTRA"; }
    bool FieldIsNull(int) const override { return true; }
};

// A zero read from a null column of the query is Null, so it prints nothing;
// the query's first column included.
TEST(FormulaItem, ZeroFromANullColumnIsNull) {
    FormulaFixture f;
    NullableQuery q;
    TCustomValue codigo("CODIGO", rdtInteger), importe("IMPORTE", rdtInteger);
    // Both variables hold 0, and only the query can tell that zero from a real one. The evaluator
    // is given addresses, so q and the variables must live through the evaluations below.
    codigo.SetInteger(0);
    importe.SetInteger(0);
    f.ev.RegisterVariable(&codigo);
    f.ev.RegisterVariable(&importe);
    f.ev.Consulta = &q;
    f.item->Formula = "importe";
    EXPECT_TRUE(f.item->Evaluate(f.report).IsNull());
    // Names match whatever their case, so importe finds IMPORTE, and CampoConsulta keeps the
    // column's index. Index 0 is a real column, CODIGO, and must not be read as "no column".
    EXPECT_EQ(f.item->CampoConsulta, 1);
    tLLFormula first(f.report->Bandas->GetBanda(0));
    first.Formula = "CODIGO";
    EXPECT_TRUE(first.Evaluate(f.report).IsNull());
    EXPECT_EQ(first.CampoConsulta, 0);
    // The query still reports null, yet 5 is returned: the null check matters for a zero value
    // alone.
    importe.SetInteger(5);
    EXPECT_EQ(f.item->Evaluate(f.report).AsInteger(), 5);
    f.item->TipoCampo = tLLtcpNumerico;
    importe.SetInteger(0);
    std::string text;
    bool negative;
    Variant v;
    EXPECT_FALSE(f.item->ItemText(f.report, false, text, negative, v));
    // A null value prints nothing on the canvas, but a table kind gets a true result so that the
    // row keeps its cell. Evaluando must be false again once evaluation has ended.
    f.report->OutputKind = 4;
    EXPECT_TRUE(f.item->ItemText(f.report, false, text, negative, v));
    EXPECT_FALSE(f.item->Evaluando);
}

}  // namespace

namespace {

// Installs a preview hint handler and clears it on leaving the test, even when an ASSERT returns
// early. The handlers capture test locals by reference, so the scope is declared after those
// locals and destroyed before them.
struct HintHandlerScope {
    explicit HintHandlerScope(tLLPreviewHintHandler h) { LLPreviewHintHandler = std::move(h); }
    ~HintHandlerScope() { LLPreviewHintHandler = nullptr; }
};

TEST(FormulaItem, PreviewHintsGoToTheDocumentsRegistry) {
    FormulaFixture f;
    std::vector<std::string> seen;
    HintHandlerScope scope([&seen](const std::string& text, const Variant& value, tLLAvaluador*, std::string& result,
                                   int& region) {
        seen.push_back(text + "=" + value.AsString());
        result = "hint " + value.AsString();
        region = 42;
        return true;
    });
    // The hint is worked out from HintAPreviewFormula and not from the item's own formula: the
    // handler receives the text 2 * 3 with its value 6. When it returns true, its result goes into
    // the document's registry and its region number into the item.
    f.item->Formula = "S_TOTAL";
    f.item->HintAPreviewFormula = "2 * 3";
    f.report->OutputKind = 1;
    f.item->Imprimir(f.report, nullptr, false, 100, tLLOrigen{});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], "2 * 3=6");
    ASSERT_NE(f.doc.Hints, nullptr);
    EXPECT_EQ(f.doc.Hints->Results, std::vector<std::string>{"hint 6"});
    EXPECT_EQ(f.item->RegionHint, 42);
    // A plain preview registers nothing.
    f.report->OutputKind = 2;
    f.item->Imprimir(f.report, nullptr, false, 100, tLLOrigen{});
    EXPECT_EQ(seen.size(), 1u);
}

TEST(FormulaItem, CorrectionListingsSkipTheirSFormulas) {
    FormulaFixture f;
    int calls = 0;
    HintHandlerScope scope([&calls](const std::string&, const Variant&, tLLAvaluador*, std::string&, int&) {
        ++calls;
        return true;
    });
    // This document name marks a correction listing, where an item whose formula begins with S_
    // gets no hint. The first formula begins with a quote and reaches the handler; S_X does not,
    // so the count stays at 1.
    f.doc.Opciones.Items.push_back(tZQ8Opcio{"NombreDocumento", 0, Variant(std::string("ZQ8CorrLList"))});
    f.report->OutputKind = 1;
    f.item->Formula = "'S_'";
    f.item->Imprimir(f.report, nullptr, false, 100, tLLOrigen{});
    EXPECT_EQ(calls, 1);   // the text is 'S_', which does not begin with S_
    tLLFormula other(f.report->Bandas->GetBanda(0));
    other.Formula = "S_X";
    other.HintAPreviewFormula = "";
    other.Imprimir(f.report, nullptr, false, 100, tLLOrigen{});
    EXPECT_EQ(calls, 1);
}

}  // namespace

namespace {

// Every failure the user hears of, as "formula: message".
struct ToldErrors {
    std::vector<std::string> lines;
    ToldErrors() {
        // The handler captures this, so the object must stay where it was made. Tests declare it
        // before the fixture, which is then destroyed while the handler can still be called.
        LLFormulaErrorHandler = [this](tLLInforme*, const std::string& formula, const std::string& message) {
            lines.push_back(formula + ": " + message);
        };
    }
    ~ToldErrors() { LLFormulaErrorHandler = nullptr; }
};

// A query of one row whose columns may be null.
class NullQuery : public tLLConsulta {
public:
    // The two vectors run in parallel, one entry per column, and must have the same length;
    // FieldCount follows names.
    std::vector<std::string> names;
    std::vector<bool> nulls;
    std::string SQLText() const override { return "select * from t"; }
    int FieldCount() const override { return int(names.size()); }
    std::string FieldName(int i) const override { return names[size_t(i)]; }
    std::string FieldOriginTabName(int) const override { return ""; }
    bool FieldIsNull(int i) const override { return nulls[size_t(i)]; }
};

}  // namespace

TEST(FormulaErrors, AFailingFormulaIsToldOncePerRunAndPrintsItsError) {
    ToldErrors told;
    FormulaFixture f;
    tLLFormula* second = new tLLFormula(f.report->Bandas->GetBanda(0));
    f.item->Formula = "1 div 0";
    f.item->TipoCampo = tLLtcpNumerico;
    second->Formula = "1 div 0";
    // Six prints of one failing text by two items give a single told line, so repeats are
    // recognised across the report, through ErroresFormula, and not per item. The error is still
    // drawn on each row. Clearing that list lets the same failure be told once more.
    for (int row = 0; row < 3; ++row) {
        f.item->Imprimir(f.report, nullptr, false, 100, tLLOrigen{});
        EXPECT_EQ(f.item->TextoDibujado, "Division by zero");
        second->Imprimir(f.report, nullptr, false, 100, tLLOrigen{});
    }
    EXPECT_EQ(told.lines, (std::vector<std::string>{"1 div 0: Division by zero"}));
    EXPECT_EQ(f.report->ErroresFormula, told.lines);
    // A new run tells it again.
    f.report->ErroresFormula.clear();
    f.item->Imprimir(f.report, nullptr, false, 100, tLLOrigen{});
    EXPECT_EQ(told.lines.size(), 2u);
}

TEST(FormulaErrors, AnEvaluationErrorIsToldAndAGoodRowPrintsItsValueAgain) {
    ToldErrors told;
    FormulaFixture f;
    TCustomValue y("Y", rdtInteger);
    f.ev.RegisterVariable(&y);
    f.item->Formula = "10 div Y";
    f.item->TipoCampo = tLLtcpNumerico;
    f.item->Decimales = 0;
    std::string text;
    bool negative;
    Variant v;
    // With Y at 0 the division fails; with Y at 5 the same item gives 10 div 5 = 2. An error must
    // therefore not stick to the item, since the next row may hold a good value.
    y.SetInteger(0);
    ASSERT_TRUE(f.item->ItemText(f.report, false, text, negative, v));
    EXPECT_EQ(text, "Division by zero");
    y.SetInteger(5);
    ASSERT_TRUE(f.item->ItemText(f.report, false, text, negative, v));
    EXPECT_EQ(text, "2");
    EXPECT_EQ(told.lines, (std::vector<std::string>{"10 div Y: Division by zero"}));
}

TEST(FormulaErrors, ExportsCarryTheErrorInsteadOfAZero) {
    ToldErrors told;
    FormulaFixture f;
    f.item->Formula = "1 div 0";
    f.item->TipoCampo = tLLtcpMonedaPrograma;
    f.item->AnchuraAlExportar = 10;
    // A 0 in an export would pass for a real amount, so the cell holds the error text, read with
    // VarToStr because it is no number. In the separated values the message is bare, as money is
    // not a quoted type and the text holds no comma.
    f.report->OutputKind = 6;
    f.item->Imprimir(f.report, nullptr, false, 100, tLLOrigen{});
    ASSERT_EQ(f.report->TablaExport.Rows.size(), 1u);
    EXPECT_EQ(VarToStr(f.report->TablaExport.Rows[0][0]), "Division by zero");
    f.report->OutputKind = 8;
    f.item->Imprimir(f.report, nullptr, false, 100, tLLOrigen{});
    EXPECT_EQ(f.out.DataString(), "Division by zero");
}

TEST(FormulaErrors, APrintConditionThatFailsIsNeverTakenAsTrue) {
    ToldErrors told;
    FormulaFixture f;
    f.item->Formula = "'shown'";
    struct Case {
        const char* condition;
        bool prints;
    };
    for (const Case& c : {Case{"1 = 1", true}, Case{"1 = 2", false}, Case{"Qwz = 1", false}, Case{"(1 div 0) = 1", false}}) {
        f.item->FormulaCondicionImpresion = c.condition;
        // Resets the condition to not yet compiled. One item serves four conditions, so without
        // this a later text could be judged by the one compiled before it.
        f.item->CondicionCompilada = -1;
        EXPECT_EQ(tLLfItem::ShouldPrint(f.item, f.report), c.prints) << c.condition;
    }
    // A condition that is merely false is no error: 1 = 2 tells nothing, and the two failing ones
    // tell a line each. Calling rfind with position 0 tests for a prefix, so the wording after the
    // unknown name's formula is left open.
    ASSERT_EQ(told.lines.size(), 2u);
    EXPECT_EQ(told.lines[0].rfind("Qwz = 1: ", 0), 0u);
    EXPECT_EQ(told.lines[1], "(1 div 0) = 1: Division by zero");
}

TEST(FormulaItem, SeparatedValuesWriteDatesWithTheirWholeYear) {
    struct Case {
        const char* formula;
        const char* expected;
    };
    // The printed date has a two-digit year, and 26 could be 1926 or 2026, so the export must work
    // from the date value and not from the printed text: 1926-03-05 gives 19260305. A zero date
    // writes an empty field.
    for (const Case& c : {Case{"'1975-05-12'", "19750512"}, Case{"'19991231'", "19991231"},
                          Case{"'2031-01-02'", "20310102"}, Case{"'1926-03-05'", "19260305"}, Case{"0", ""}}) {
        // A new fixture for each case gives an empty stream and a line not yet started, so no
        // separator comes before the field.
        FormulaFixture f;
        f.item->Formula = c.formula;
        f.item->TipoCampo = tLLtcpFecha;
        f.item->AnchuraAlExportar = 8;
        f.report->OutputKind = 8;
        f.item->Imprimir(f.report, nullptr, false, 100, tLLOrigen{});
        EXPECT_EQ(f.out.DataString(), c.expected) << c.formula;
    }
}

TEST(FormulaItem, ANullQueryColumnPrintsNothingWhicheverColumnItIs) {
    for (int column = 0; column < 3; ++column) {
        FormulaFixture f;
        NullQuery q;
        q.names = {"C0", "C1", "C2"};
        q.nulls = {false, false, false};
        // One column at a time is null, first and last included, so a wrong offset between a name
        // and its index would show.
        q.nulls[size_t(column)] = true;
        f.ev.Consulta = &q;
        TCustomValue c0("C0", rdtInteger), c1("C1", rdtInteger), c2("C2", rdtInteger);
        for (auto* v : {&c0, &c1, &c2}) f.ev.RegisterVariable(v);
        f.item->Formula = "C" + std::to_string(column);
        f.item->TipoCampo = tLLtcpNumerico;
        f.item->Decimales = 2;
        // Zeros are set to be shown, so the missing text can come only from the null column and
        // not from the hiding of zeros.
        f.item->MostrarValorNumerico0 = true;
        EXPECT_TRUE(f.item->Evaluate(f.report).IsNull()) << "column " << column;
        std::string text;
        bool negative;
        Variant v;
        EXPECT_FALSE(f.item->ItemText(f.report, false, text, negative, v)) << "column " << column;
    }
}
