// Old report layouts: the fixtures are text forms turned into binary streams
// by fpc's classes unit (tests/data/reports/oldlayouts/make.sh).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "tests/TestDirs.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/WinPath.h"
#include "platform/ui/Metafiles.h"
#include "reports/LlistatsMotorBanda.h"
#include "reports/LlistatsMotorCodigoBarras.h"
#include "reports/LlistatsMotorDocument.h"
#include "reports/LlistatsMotorEtiqueta.h"
#include "reports/LlistatsMotorFigura.h"
#include "reports/LlistatsMotorFormula.h"
#include "reports/LlistatsMotorGrup.h"
#include "reports/LlistatsMotorImagen.h"
#include "reports/LlistatsMotorInforme.h"
#include "reports/LlistatsMotorLinea.h"
#include "reports/LlistatsMotorLlegirIfrZQ7.h"
#include "reports/LlistatsMotorLlegiriGuardar.h"

namespace {

// The ZQ_TEST_DATA environment variable wins over the compiled-in default, so the tests can run
// against another data tree without a rebuild. Either value is the root only; the layout folder is
// appended here.
std::string DataDir() {
    const char* env = std::getenv("ZQ_TEST_DATA");
    return std::string(env ? env : ZQ_TEST_DATA_DEFAULT) + "/reports/oldlayouts/";
}

// A file that cannot be opened raises nothing and gives an empty string, which is why Layout
// checks the bytes it gets.
std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Gives a fresh stream on each call, since reading moves the position and a used stream cannot
// simply be read again. The emptiness check is EXPECT because ASSERT only compiles in functions
// returning void; after a missing fixture the caller goes on with an empty stream.
std::unique_ptr<TStringStream> Layout(const std::string& name) {
    std::string bytes = ReadFile(DataDir() + name + ".IFR");
    EXPECT_FALSE(bytes.empty()) << name;
    auto s = std::make_unique<TStringStream>(bytes);
    s->SetPosition(0);
    return s;
}

// Collects the direct children of a band that are a T or derive from it, in component order, so
// the indexes used by the tests follow the order of the elements in the band. The pointers are
// borrowed and last only as long as the band.
template <class T>
std::vector<T*> ItemsOf(tLLBanda* band) {
    std::vector<T*> out;
    for (int i = 0; i < band->ComponentCount(); ++i)
        if (auto* t = dynamic_cast<T*>(band->Components(i))) out.push_back(t);
    return out;
}

TEST(OldLayoutUnits, FormatMasks) {
    struct Case { const char* mask; tFormatMask expected; };
    // Expected values run kind, width, decimals, left, thousands. An empty mask gives text of
    // width 25, and every rejected mask falls back to those same defaults with only the kind
    // changed to omkInvalid. A missing precision is -1 for text, dates and times but 0 for %6d,
    // and the letters i and q in its place give 254 and 253. Case matters: M asks for thousands
    // separators, m does not. A trailing character spoils a number mask, yet the l of %xl is
    // accepted.
    const Case cases[] = {
        {"", {omkText, 25, 0, false, true}},
        {"%10.2n", {omkNumber, 10, 2, false, true}},
        {"%5.im", {omkMoney, 5, 254, false, false}},
        {"%-20s", {omkText, 20, -1, true, false}},
        {"%x", {omkDate, 25, -1, false, false}},
        {"%xl", {omkDate, 25, -1, true, false}},
        {"%8.qM", {omkMoney, 8, 253, false, true}},
        {"%6d", {omkNumber, 6, 0, false, false}},
        {"%12.3f", {omkNumber, 12, 3, false, false}},
        {"%10.e", {omk7, 10, -1, false, false}},
        {"%5h", {omkTime, 5, -1, false, false}},
        {"%10.2nX", {omkInvalid, 25, 0, false, true}},
        {"%", {omkInvalid, 25, 0, false, true}},
        {"10.2n", {omkInvalid, 25, 0, false, true}},
        {"%10.", {omkInvalid, 25, 0, false, true}},
        {"%10.2z", {omkInvalid, 25, 0, false, true}},
    };
    for (const Case& c : cases) {
        tFormatMask m = ParseFormatMask(c.mask);
        EXPECT_EQ(m.Kind, c.expected.Kind) << c.mask;
        EXPECT_EQ(m.Width, c.expected.Width) << c.mask;
        EXPECT_EQ(m.Decimals, c.expected.Decimals) << c.mask;
        EXPECT_EQ(m.Left, c.expected.Left) << c.mask;
        EXPECT_EQ(m.Thousands, c.expected.Thousands) << c.mask;
    }
}

TEST(OldLayoutUnits, TwipsPensAndLeadingNumbers) {
    struct Cm { int64_t twips; int decimals; double cm; };
    // Centimetres are twips * 2.54 / 1440, rounded to the given decimals. For example 567 twips
    // are 1.000125 cm and become 1.0, while 11339 twips are 20.0007 cm and become 20.001 at three
    // decimals. Negative positions convert too: -850 gives -1.4993, then -1.5.
    const Cm cms[] = {{1440, 3, 2.54}, {567, 3, 1.0}, {567, 2, 1.0}, {-850, 2, -1.5}, {100, 3, 0.176},
                      {300, 3, 0.529}, {5000, 3, 8.819}, {0, 3, 0.0}, {284, 2, 0.5}, {11339, 3, 20.001}};
    for (const Cm& c : cms) EXPECT_DOUBLE_EQ(OldTwipsToCm(c.twips, c.decimals), c.cm) << c.twips;
    // A value exactly half way rounds to even: 45 twips are 0.079375 cm, 9 twips 0.015875 cm.
    EXPECT_DOUBLE_EQ(OldTwipsToCm(45, 5), 0.07938);
    EXPECT_DOUBLE_EQ(OldTwipsToCm(9, 5), 0.01588);

    struct Pen { int64_t twips; int mm1000; };
    // Pen widths go to whole thousandths of a millimetre: 17 twips * 25.4 / 1440 is 0.29986 mm, so
    // 300. One twip is 17.6 and rounds up to 18, so the thinnest pen does not vanish; only 0 stays
    // 0.
    const Pen pens[] = {{17, 300}, {10, 176}, {1, 18}, {0, 0}, {57, 1005}};
    for (const Pen& p : pens) EXPECT_EQ(OldPenWidthToMm1000(p.twips), p.mm1000) << p.twips;

    struct Lead { const char* text; int value; };
    // Blanks are skipped both before and after the sign, and reading stops at the first character
    // that is not a digit. Text with no digits after that gives 0 instead of an error.
    const Lead leads[] = {{"  12ab", 12}, {"- 7", -7}, {"+3", 3}, {"x5", 0}, {"", 0}, {" -", 0}};
    for (const Lead& l : leads) EXPECT_EQ(ReadLeadingInt(l.text), l.value) << l.text;
}

TEST(OldLayoutUnits, BarcodesAndRotations) {
    struct Case { const char* old; tLLtTipoCodigoBarras kind; };
    // Several old kinds share one new kind, so the mapping cannot be reversed: UPC_Supp5 ends as
    // plain UPCA and Code128C as Code128. A name with no match, like "nonsense", falls back to
    // EAN13, and so does MSI.
    const Case cases[] = {
        {"tcbEAN13", tLLtcbEAN13}, {"tcbEAN8", tLLtcbEAN8}, {"tcb_bcCodeEAN128B", tLLtcbEAN128},
        {"tcb_tcbbcCode39", tLLtcbCode39Std}, {"tcb_bcCode39Extended", tLLtcbCode39Ext},
        {"tcb_bcCode93Extended", tLLtcbCode93Ext}, {"tcb_bcCode128C", tLLtcbCode128},
        {"tcb_bcCode_2_5_matrix", tLLtcbInterleaved25Matriz}, {"tcb_bcCodeCodabar", tLLtcbCodabarr},
        {"tcb_bcCodeUPC_Supp5", tLLtcbUPCA}, {"tcb_bcCodeUPC_E1", tLLtcbUPCE1}, {"tcb_bcCodeMSI", tLLtcbEAN13},
        {"tcb_bcCodePostNet", tLLtcbCodePostNet}, {"tcb_psPDF417", tLLtcbPDF417}, {"nonsense", tLLtcbEAN13}};
    for (const Case& c : cases) EXPECT_EQ(MapBarcodeType(c.old), c.kind) << c.old;
    // The rotation may come as an ordinal counting quarter turns (3 is 270 degrees) or as a name.
    // Ordinals outside 0 to 3 mean no rotation.
    EXPECT_EQ(MapRotation(3), tLLr270);
    EXPECT_EQ(MapRotation(4), tLLr0);
    EXPECT_EQ(MapRotation(-1), tLLr0);
    EXPECT_EQ(MapRotation("re180"), tLLr180);
}

TEST(OldLayoutFormulas, WholeNamesOutsideLiteralsOnly) {
    struct Case { const char* text; const char* word; const char* by; const char* expected; };
    // Matching ignores case, and letters, digits and underscores next to the word block it, so
    // c_emp leaves c_empresa alone. The dot depends on the word: the prefix "VLINI." is not
    // removed after another qualifier, as in A.VLINI.I_X, but the bare field I_LOC_IMP is still
    // replaced behind "VLINI.".
    const Case cases[] = {
        {"NUMPAGINA+1", "NUMPAGINA", "PAGINA", "PAGINA+1"},
        {"XNUMPAGINA+NUMPAGINA2", "NUMPAGINA", "PAGINA", "XNUMPAGINA+NUMPAGINA2"},
        {"'NUMPAGINA'+numpagina", "NUMPAGINA", "PAGINA", "'NUMPAGINA'+PAGINA"},
        {"VLINI.I_X+XVLINI.I_Y", "VLINI.", "", "I_X+XVLINI.I_Y"},
        {"A.VLINI.I_X", "VLINI.", "", "A.VLINI.I_X"},
        {"c_emp+c_empresa", "c_emp", "C_NUMEMP", "C_NUMEMP+c_empresa"},
        {"VLINI.I_LOC_IMP", "I_LOC_IMP", "I_LOCALID", "VLINI.I_LOCALID"},
    };
    for (const Case& c : cases) EXPECT_EQ(ReplaceName(c.text, c.word, c.by), c.expected) << c.text;

    const auto& g = tLLTransformaIFRZQ7::Generic();
    struct Conv { const char* listing; const char* text; const char* expected; };
    // Double-quoted literals become single-quoted ones, and an apostrophe inside is split out as
    // chr(39), giving three joined pieces for "it's". Double quotes inside a single-quoted literal
    // are plain text and stay, as does any name in there. Trailing line ends are dropped. The
    // listing name also takes part, matched in either case: in zq7age, WBTEM.AGENDA turns into
    // LINEA.
    const Conv convs[] = {
        {"XX", "LETRA_USUARIO", "U_CODIGO"},
        {"XX", "\"Pagina: \"+STR(NUMPAGINA)", "'Pagina: '+STR(PAGINA)"},
        {"XX", "\"it's\"", "'it'+chr(39)+'s'"},
        {"XX", "'say \"NUMPAGINA\"'+\"x\"", "'say \"NUMPAGINA\"'+'x'"},
        {"XX", "VLINI.I_EJERC = 2024\r\n", "I_EJERC = 2024"},
        {"XX", "FECHPROG+FECHPROGRAMA", "FECHA+FECHPROGRAMA"},
        {"zq7hacer", "TaulaTEM.NUMERO", "NUMERO"},
        {"ZQ7EGP", "Filtro", "[TextoCondicion]"},
        {"zq7egp", "fichero", "[NombreTabla]"},
        {"zq7accus", "ACCUSTEM.TERMINAL+ACCUSTEM.USUARIO", "USUARIO+NOMBRE"},
        {"zq7age", "WBTEM.AGENDA", "LINEA"},
        {"zq7empl", "ZQEMPL.P_ANO", "EJERCICIO"},
    };
    for (const Conv& c : convs) {
        std::string r;
        // With no item to fill in, the call only has to produce the text.
        g.ConvertFormulaText(c.listing, c.text, r, nullptr);
        EXPECT_EQ(r, c.expected) << c.text;
    }
    // When an item is passed, converting a known field also sets attributes on it, here a length
    // of 40 for the name and a date type for A_FECHA. The same item serves both calls, so each
    // check looks only at the attribute its own call sets.
    tLLFormula item(nullptr);
    std::string r;
    g.ConvertFormulaText("zq7empl", "ZQEMPL.P_NOMBRE", r, &item);
    EXPECT_EQ(r, "NOMBRE");
    EXPECT_EQ(item.Longitud, 40);
    g.ConvertFormulaText("zq7bxbx", "BXTEM.A_FECHA", r, &item);
    EXPECT_EQ(r, "A_FECHA");
    EXPECT_EQ(item.TipoCampo, tLLtcpFecha);
}

TEST(OldLayoutSql, PlainExpressionsOnly) {
    struct Case { const char* text; bool plain; };
    // Accepted text has balanced parentheses and closed literals, where a doubled quote counts as
    // a character of the literal. A semicolon, either comment opener or a double quote is enough
    // for a refusal.
    const Case cases[] = {{"VLTRA.T_NUMEMP", true},      {"STR(T_NUMEMP,3)+T_NOMBRE", true},
                          {"T_NOMBRE='O''Neil'", true},  {"X; DROP TABLE Y", false},
                          {"A -- comment", false},       {"A /* c */", false},
                          {"'open", false},              {"(A", false},
                          {"A)", false},                 {"A\"B", false}};
    for (const Case& c : cases) EXPECT_EQ(IsPlainSqlExpression(c.text), c.plain) << c.text;
}

// INT( becomes TRUNC( only as a call of its own: never the end of a longer
// name (PRINT) nor text inside a literal.
TEST(OldLayoutSql, IntCallsBecomeTruncOutsideLiteralsOnly) {
    // Builds a property value as the stream reader would deliver a string: the type tag has to
    // agree with the member that holds the data.
    auto text = [](const std::string& v) {
        tOldValue t;
        t.Type = vaString;
        t.Text = v;
        return t;
    };
    tOldLayout layout;
    layout.Root.Props.push_back({"NomTaulaPrincipal", text("VLTRA")});
    tOldComponent alias;
    alias.ClassName = "TAliasDef";
    alias.Props.push_back({"Alias", text("VLTRA")});
    alias.Props.push_back({"OrdreTemporal", text("T_NUMERO")});
    tOldValue relation;
    relation.Type = vaList;
    // The list is read in pairs, left side then right side: items one and two form the first
    // condition, three and four the second.
    relation.Items = {"INT(VLTRA.T_IMPORTE)", "PRINT(VLEMP.E_NUMERO)", "VLTRA.T_NOTA", "'INT(1)'+INT (2)"};
    alias.Props.push_back({"Relacio", relation});
    // Components holds bare pointers, so alias must stay alive until BuildSqlFromAliases has
    // returned.
    layout.Components.push_back(&alias);
    // Each pair becomes a bracketed equality joined by AND. VLTRA is both main table and alias but
    // appears once in FROM, and VLEMP, named only inside a relation, is not added. INT followed by
    // a space is left as it stands, because only "INT(" is looked for.
    EXPECT_EQ(BuildSqlFromAliases(layout, {}),
              "SELECT * FROM VLTRA WHERE (TRUNC(VLTRA.T_IMPORTE)=PRINT(VLEMP.E_NUMERO)) AND "
              "(VLTRA.T_NOTA='INT(1)'+INT (2)) ORDER BY T_NUMERO");
}

TEST(OldLayoutRead, SlimClassesOnly) {
    tOldLayout layout;
    auto s = Layout("VLTEST01");
    ASSERT_TRUE(ReadOldLayoutRoot(*s, layout, "VLTEST01"));
    // Each section followed by its elements, then the aliases, in stream order.
    std::vector<std::string> names;
    for (auto* c : layout.Components) names.push_back(c->Name);
    std::vector<std::string> expected = {"CapPla", "Etiq1", "GrupEmp", "Det",   "Form1", "Form2", "Circ",
                                         "Linia",  "Codi",  "Foto",    "Logo",  "PeuOtro", "Ext1", "Ext2",
                                         "Buida",  "Alias1", "Alias2"};
    // Comparing the whole vector checks number and order together. Order matters because an
    // element belongs to the section that comes before it.
    EXPECT_EQ(names, expected);

    tOldLayout memo;
    auto m = Layout("VLMEMO01");
    std::string error;
    // One class outside the accepted set refuses the whole layout, and the optional last argument
    // receives a message naming that class.
    EXPECT_FALSE(ReadOldLayoutRoot(*m, memo, "VLMEMO01", &error));
    EXPECT_NE(error.find("TNouMemo"), std::string::npos) << error;

    tOldLayout junk;
    TStringStream notAStream("not a component stream");
    // Bytes that are no component stream are reported by a false result too, not by an exception.
    EXPECT_FALSE(ReadOldLayoutRoot(notAStream, junk, "X"));

    // A letterhead is a single section: its elements follow it.
    tOldLayout letterhead;
    auto l = Layout("MEMBRETE");
    ASSERT_TRUE(ReadOldLayoutRoot(*l, letterhead, "MEMBRETE"));
    // The section plus its two elements. ASSERT stops the test here, before the first component is
    // indexed.
    ASSERT_EQ(letterhead.Components.size(), 3u);
    EXPECT_EQ(letterhead.Components[0]->ClassName, "TPlanaDisseny");
    // A letterhead read as a whole layout has the wrong root.
    auto l2 = Layout("MEMBRETE");
    tOldLayout wrong;
    // The bytes are the ones accepted above; only the name differs. The name therefore decides
    // which root class the reader expects.
    EXPECT_FALSE(ReadOldLayoutRoot(*l2, wrong, "VLXXXX01"));
}

// Converts VLTEST01 and loads the result back from its text form, so the tests check what survives
// being saved and not just the objects in memory. gtest builds a new fixture for every test, so
// the conversion runs again each time and no test sees changes made by another. A failed ASSERT in
// SetUp skips the test body, which may then rely on report_ being set.
class OldLayoutConversion : public ::testing::Test {
protected:
    void SetUp() override {
        // Called by each test that converts or loads, in one process, so it has to tolerate being
        // repeated.
        RegisterReportClasses();
        auto s = Layout("VLTEST01");
        TStringStream out;
        std::string newName;
        // The empty fourth argument means no base layout from an archive, so the report comes from
        // the stream itself. The last argument is the user's filter.
        ASSERT_TRUE(tLLTransformaIFRZQ7::Generic().TransformaIFRZQ7aZQ8("VL", *s, out, "", "VLTEST01", newName,
                                                                        {}, "  T_NUMEMP = 1 "));
        EXPECT_EQ(newName, "VLTEST01");
        text_ = out.DataString();
        // Read back through the document text form.
        TStringStream in(text_);
        in.SetPosition(0);
        ASSERT_TRUE(LoadDocumentFromText(&doc_, in, nullptr, true, nullptr)) << text_;
        ASSERT_EQ(doc_.ComponentCount(), 1);
        report_ = dynamic_cast<tLLInforme*>(doc_.Components(0));
        ASSERT_NE(report_, nullptr);
    }
    // Usable only once SetUp has set report_. The band still belongs to the report.
    tLLBanda* Band(int i) { return report_->Bandas->GetBanda(i); }
    std::string text_;
    tLLDocument doc_{nullptr};
    // Points into doc_, which owns the report; it must not be deleted here.
    tLLInforme* report_ = nullptr;
};

TEST_F(OldLayoutConversion, PageSqlCopiesAndLetterheadConditions) {
    EXPECT_EQ(doc_.Copias, 2);
    // The filter arrives untrimmed: its outer blanks survive both the conversion and the text
    // form.
    EXPECT_EQ(doc_.CondicionFiltroUsuario, "  T_NUMEMP = 1 ");
    tLLPapel* p = report_->Papel.get();
    EXPECT_EQ(p->Tipo, tLLTP_DINA4);
    EXPECT_EQ(p->OrientacionInforme, tLLTO_Apaisado);
    EXPECT_DOUBLE_EQ(p->MargenIzquierdoCm, 1.0);
    EXPECT_DOUBLE_EQ(p->MargenDerechoCm, 0.5);
    EXPECT_DOUBLE_EQ(p->MargenSuperiorCm, 1.5);
    EXPECT_DOUBLE_EQ(p->MargenInferiorCm, 0.75);
    EXPECT_EQ(report_->SQL,
              "SELECT * FROM VLTRA,VLEMP WHERE (VLTRA.T_NUMEMP=VLEMP.E_NUMERO) ORDER BY T_NUMEMP,T_NUMERO");
    // Both letterhead sections: every page.
    EXPECT_TRUE(report_->ImprimirMembretes);
    EXPECT_EQ(report_->FormulaCondicionImpresionMembretes, "");
}

TEST_F(OldLayoutConversion, SectionsBecomeBandsAndGroups) {
    // Fatal on purpose, since the loop and the checks below index bands 0 to 3.
    ASSERT_EQ(ComponentCountOf(report_->Bandas), 4) << text_;
    struct Case { tLLTipoBanda kind; const char* group; double height; };
    // Bands keep the order of the old sections. Heights are twips at three decimals, so 0.529 is
    // what 300 twips give.
    const Case cases[] = {{tLLTB_CabeceraPagina, "Cap", 1.0},
                          {tLLTB_CabeceraGrupo, "EMPRESA", 0.706},
                          {tLLTB_Detalle, "", 0.529},
                          {tLLTB_PieGrupo, "OTRO", 0.353}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Band(i)->TipoBanda, cases[i].kind) << i;
        EXPECT_EQ(Band(i)->NombreGrupo, cases[i].group) << i;
        EXPECT_DOUBLE_EQ(Band(i)->HeightCm, cases[i].height) << i;
        // The old section names, such as CapPla, are not carried over to the bands.
        EXPECT_EQ(Band(i)->Name(), "") << i;
    }
    EXPECT_EQ(Band(0)->FormulaCondicionImpresion, "PAGINA > 1");
    EXPECT_DOUBLE_EQ(Band(0)->WidthCm, 20.001);
    EXPECT_FALSE(Band(1)->CabGrupoReImprimirAlCambiarPagina);
    EXPECT_TRUE(Band(3)->SustituirPiePaginaPorPiegrupo);
    EXPECT_TRUE(Band(3)->SaltarPagDespuesImprimir);
    EXPECT_EQ(Band(2)->NumeroEtiquetasLinea, 2);
    EXPECT_TRUE(Band(2)->EtiquetasOrdenImpresionVertical);
    // OTRO has only a footer band and no header, yet it still gets its group: either kind of
    // section is enough to create one.
    ASSERT_EQ(report_->Grupos->Count(), 2);
    EXPECT_EQ(report_->Grupos->Item(0)->NombreGrupo, "EMPRESA");
    EXPECT_EQ(report_->Grupos->Item(0)->FormulaCambio, "VLTRA.T_NUMEMP");
    EXPECT_FALSE(report_->Grupos->Item(0)->FormulaIndicaValor);
    EXPECT_EQ(report_->Grupos->Item(1)->NombreGrupo, "OTRO");
}

TEST_F(OldLayoutConversion, LabelsAndFormulas) {
    auto labels = ItemsOf<tLLEtiqueta>(Band(0));
    ASSERT_EQ(labels.size(), 1u);
    tLLEtiqueta* l = labels[0];
    // Positions follow the three-decimal rule of OldTwipsToCm, where 100 twips make 0.176.
    EXPECT_DOUBLE_EQ(l->LeftCm, 0.176);
    EXPECT_DOUBLE_EQ(l->TopCm, 0.088);
    EXPECT_DOUBLE_EQ(l->WidthCm, 3.528);
    EXPECT_DOUBLE_EQ(l->HeightCm, 0.529);
    EXPECT_EQ(l->Rotacion, tLLr90);
    EXPECT_TRUE(l->AnclajeR);
    ASSERT_EQ(l->Textos->Count(), 2);
    EXPECT_EQ(l->Textos->Strings(1), "Nom");
    EXPECT_EQ(l->Alineacion, tLLaCentrado);
    EXPECT_EQ(l->FuenteModoTexto, tLL17cpi);
    EXPECT_EQ(l->RecortarTexto, tLLRtNo);
    EXPECT_EQ(l->Fuente->Name, "Arial");
    EXPECT_EQ(l->Fuente->Height, -13);
    EXPECT_EQ(l->Fuente->Color, 0x0000FF);
    // Style is a set of bits, so equality also proves that no other style is switched on.
    EXPECT_EQ(l->Fuente->Style, uint32_t(tLLfsBold));

    auto formulas = ItemsOf<tLLFormula>(Band(2));
    ASSERT_EQ(formulas.size(), 2u);
    tLLFormula* f = formulas[0];
    // Literal quoting and the page number rename are seen here working together on one formula of
    // a real layout.
    EXPECT_EQ(f->Formula, "'Pagina: '+STR(PAGINA)+' it'+chr(39)+'s'");
    EXPECT_EQ(f->TipoCampo, tLLtcpNumerico);
    EXPECT_EQ(f->Longitud, 10);
    EXPECT_EQ(f->Decimales, 2);
    EXPECT_TRUE(f->MostrarSeparadorMiles);
    EXPECT_EQ(f->TipoSuma, tLLTipoSumaFormulaGRUPO);
    EXPECT_EQ(f->GrupoSuma, 0);
    EXPECT_EQ(f->ValorInicialSuma, "0");
    EXPECT_EQ(f->Identificador, "SALARIO");
    EXPECT_EQ(f->HintAPreviewFormula, "T_NUMERO");
    EXPECT_FALSE(f->MostrarValorNumerico0);
    EXPECT_TRUE(f->PreguntarAlImprimir);
    EXPECT_EQ(f->AnchuraAlExportar, 12);
    EXPECT_DOUBLE_EQ(f->LeftCm, 2.54);
    EXPECT_DOUBLE_EQ(f->HeightCm, 0.508);
    tLLFormula* g = formulas[1];
    EXPECT_EQ(g->Formula, "I_LOCALID");
    EXPECT_EQ(g->TipoCampo, tLLtcpMonedaPrograma);
    EXPECT_EQ(g->Longitud, 8);
    // -3 is 253 read as a signed byte (253 - 256), the number ParseFormatMask returns for a
    // precision of q.
    EXPECT_EQ(g->Decimales, -3);
    EXPECT_EQ(g->HintAPreviewFormula, "");
}

TEST_F(OldLayoutConversion, ShapesImagesAndBarcodes) {
    auto shapes = ItemsOf<tLLFigura>(Band(2));
    ASSERT_EQ(shapes.size(), 1u);
    tLLFigura* c = shapes[0];
    EXPECT_EQ(c->Forma, tLLfrcCirculo);
    EXPECT_DOUBLE_EQ(c->WidthCm, 1.27);
    EXPECT_DOUBLE_EQ(c->HeightCm, 1.27);
    EXPECT_DOUBLE_EQ(c->LeftCm, 0.635);
    // Same scale as OldPenWidthToMm1000: 176 corresponds to 10 twips, and the 300 of the line
    // below to 17.
    EXPECT_EQ(c->GrosorLineaMm1000, 176);
    EXPECT_EQ(c->ColorLinea, 0xFF0000);
    EXPECT_EQ(c->EstiloLinea, tLLelPuntos);
    EXPECT_EQ(c->Relleno, tLLrrcRejilla);
    EXPECT_EQ(c->ColorFondo, 0xE9E9E9);
    auto lines = ItemsOf<tLLLinea>(Band(2));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->OrientacionLinea, tLLolVertical);
    EXPECT_EQ(lines[0]->GrosorLineaMm1000, 300);
    EXPECT_DOUBLE_EQ(lines[0]->WidthCm, 8.819);
    auto codes = ItemsOf<tLLCodigoBarras>(Band(2));
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_EQ(codes[0]->TipoCodigoBarras, tLLtcbCode128);
    EXPECT_FALSE(codes[0]->MostrarTextoCodigo);
    EXPECT_EQ(codes[0]->Formula, "T_NIF");
    EXPECT_EQ(codes[0]->Rotacion, tLLr270);
    auto images = ItemsOf<tLLImagen>(Band(2));
    // Two ways of holding a picture: the first image names a table to take it from, the second has
    // no table and carries its own picture, two units wide.
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0]->TablaFichero, "VLTRA");
    EXPECT_FALSE(images[0]->AjustarImagenAlMarco);
    EXPECT_EQ(images[1]->TablaFichero, "");
    EXPECT_TRUE(images[1]->AjustarImagenAlMarco);
    EXPECT_EQ(images[1]->PictureWidth(), 2);
}

TEST(OldLayoutConverter, FailuresWriteNothing) {
    RegisterReportClasses();
    for (const char* name : {"VLMEMO01", "VLBAD001"}) {
        auto s = Layout(name);
        // The output starts with known text, so a partial write or a cleared stream would show.
        // The converter may touch its output only after the whole layout has been read.
        TStringStream out("untouched");
        std::string newName = "x";
        EXPECT_FALSE(tLLTransformaIFRZQ7::Generic().TransformaIFRZQ7aZQ8("VL", *s, out, "", name, newName, {}, ""))
            << name;
        EXPECT_EQ(out.DataString(), "untouched") << name;
    }
}

// A metafile picture (enhanced records a python script wrote) travels into
// the document as it is, and reads back as a metafile.
TEST(OldLayoutConverter, MetafilePicturesTravel) {
    RegisterReportClasses();
    auto s = Layout("VLMETA01");
    TStringStream out;
    std::string newName;
    ASSERT_TRUE(tLLTransformaIFRZQ7::Generic().TransformaIFRZQ7aZQ8("VL", *s, out, "", "VLMETA01", newName, {}, ""));
    tLLDocument doc(nullptr);
    TStringStream in(out.DataString());
    in.SetPosition(0);
    ASSERT_TRUE(LoadDocumentFromText(&doc, in, nullptr, true, nullptr)) << out.DataString();
    auto* report = dynamic_cast<tLLInforme*>(doc.Components(0));
    ASSERT_NE(report, nullptr);
    std::vector<tLLImagen*> images;
    // Looks through every band, so the test does not depend on which section holds the picture.
    for (int b = 0; b < report->Bandas->ComponentCount(); ++b)
        for (tLLImagen* i : ItemsOf<tLLImagen>(report->Bandas->GetBanda(b))) images.push_back(i);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_TRUE(images[0]->EsMetaFile);
    EXPECT_EQ(MetafileKind(images[0]->MetaFile), mkEnhanced);
    // The exact byte count shows that the records were neither re-encoded nor cut short on the way
    // through the text form.
    EXPECT_EQ(images[0]->MetaFile.size(), 240u);
    // One unit of slack leaves room for rounding when the size is worked out.
    EXPECT_NEAR(MetafileSize(images[0]->MetaFile).Width, 200, 1);
    // One that lost its end record refuses the layout, and nothing is written.
    auto bad = Layout("VLMETA02");
    TStringStream none("untouched");
    // Unlike the refusals in FailuresWriteNothing, a damaged picture comes out as an exception, so
    // callers have to be ready for both. The output must stay untouched either way.
    EXPECT_THROW(tLLTransformaIFRZQ7::Generic().TransformaIFRZQ7aZQ8("VL", *bad, none, "", "VLMETA02", newName, {}, ""),
                 EConvertError);
    EXPECT_EQ(none.DataString(), "untouched");
}

TEST(OldLayoutConverter, FrameworkListingsAndLetterhead) {
    RegisterReportClasses();
    tLLDocument doc(nullptr);
    // Owned by doc through the constructor argument, so it is freed with the document.
    auto* report = new tLLInforme(&doc);
    std::string name;
    // For a framework listing the call sets both the new name and the SQL of the report. The
    // bracketed order expression stays in the SQL as plain text at this point.
    EXPECT_TRUE(tLLTransformaIFRZQ7::Generic().ConvertListingName("ZQ7EMPL", name, report));
    EXPECT_EQ(name, "ZQ8EMPL01");
    EXPECT_EQ(report->SQL, "SELECT * FROM TEMPORAL ORDER BY [Expresion_Orden]");
    // A name without a special rule is passed on unchanged, and that still counts as success.
    EXPECT_TRUE(tLLTransformaIFRZQ7::Generic().ConvertListingName("VLOTRO01", name, report));
    EXPECT_EQ(name, "VLOTRO01");

    tLLDocument doc2(nullptr);
    auto* letterhead = new tLLInforme(&doc2);
    auto s = Layout("MEMBRETE");
    // Reads straight into an existing report, without an output stream or a trip through text.
    ASSERT_TRUE(tLLTransformaIFRZQ7::Generic().LLlegirIfrZQ7(letterhead, *s, {}, "MEMBRETE"));
    ASSERT_EQ(ComponentCountOf(letterhead->Bandas), 1);
    tLLBanda* band = letterhead->Bandas->GetBanda(0);
    EXPECT_EQ(band->ComponentCount(), 2);
    EXPECT_DOUBLE_EQ(band->HeightCm, 2.0);
    // A letterhead must not ask for letterheads itself.
    EXPECT_FALSE(letterhead->ImprimirMembretes);
}

TEST(OldLayoutConverter, DefaultLayoutFromTheArchive) {
    RegisterReportClasses();
    namespace fs = std::filesystem;
    // The process id keeps test runs going on at the same time out of each other's folders.
    fs::path root = fs::temp_directory_path() / ("zq_lrm_" + std::to_string(::getpid()));
    fs::create_directories(root / "ZQROW");
    // The drive mapping is shared by the whole process, so the old folder is kept and put back at
    // the end for the tests that follow.
    std::string saved = DriveFolder('C');
    SetDriveFolder('C', root.string());
    std::string docText =
        "object tLLDocument\n  object tLLInforme\n    SQL = 'SELECT * FROM VLTRA ORDER BY T_NUMERO'\n  end\nend\n";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // Python packs it.
    std::ofstream(root / "base.docifr") << docText;
    // Written by Python's zipfile, deflated.
    std::string cmd = "cd '" + root.string() +
                      "' && python3 -c \"import zipfile; z=zipfile.ZipFile('ZQROW/VLlrm.zip','w',"
                      "zipfile.ZIP_DEFLATED); z.write('base.docifr','vlbase01.docifr'); z.close()\"";
    // Needs python3 on the path; a result other than 0 means there is no archive to test with.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    auto s = Layout("VLTEST01");
    TStringStream out;
    std::string newName;
    // The first argument picks the archive, VL giving ZQROW/VLlrm.zip, and VLBASE01 the entry,
    // found although it is stored in lower case. The new name comes back in upper case.
    EXPECT_TRUE(tLLTransformaIFRZQ7::Generic().TransformaIFRZQ7aZQ8("VL", *s, out, "VLBASE01", "vltest01", newName,
                                                                    {}, ""));
    EXPECT_EQ(newName, "VLTEST01");
    // This SQL exists only in the archived document; the one built from VLTEST01 also joins VLEMP.
    // It proves the base layout replaced the stream's own.
    EXPECT_NE(out.DataString().find("SELECT * FROM VLTRA ORDER BY T_NUMERO"), std::string::npos);
    // An entry the archive lacks, and a missing archive, give false; the
    // archive is never created.
    auto s2 = Layout("VLTEST01");
    EXPECT_FALSE(tLLTransformaIFRZQ7::Generic().TransformaIFRZQ7aZQ8("VL", *s2, out, "VLOTRO", "vltest01", newName,
                                                                     {}, ""));
    auto s3 = Layout("VLTEST01");
    EXPECT_FALSE(tLLTransformaIFRZQ7::Generic().TransformaIFRZQ7aZQ8("BX", *s3, out, "VLBASE01", "vltest01",
                                                                     newName, {}, ""));
    EXPECT_FALSE(fs::exists(root / "ZQROW" / "BXlrm.zip"));
    SetDriveFolder('C', saved);
    fs::remove_all(root);
}

}  // namespace
