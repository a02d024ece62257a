// Payroll rules of the layout conversion, as tables of cases.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/TestDirs.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "reports/LlistatsMotorBanda.h"
#include "reports/LlistatsMotorDocument.h"
#include "reports/LlistatsMotorFormula.h"
#include "reports/LlistatsMotorGrup.h"
#include "reports/LlistatsMotorInforme.h"
#include "reports/LlistatsMotorLlegiriGuardar.h"
#include "reports/LlistatsMotorRtf.h"
#include "reports/VLInformesTransformaZQ7.h"
#include "platform/rtl/WinPath.h"
#include "richtext/ZQ7WP.h"

namespace {

// Binary mode keeps the CR LF pairs of the layout as stored. The environment variable, when set,
// replaces the compiled-in data folder. A file that cannot be opened gives an empty string, so a
// wrong folder shows up as a failed conversion, not as a read error.
std::string Fixture(const std::string& name) {
    const char* env = std::getenv("ZQ_TEST_DATA");
    std::ifstream f(std::string(env ? env : ZQ_TEST_DATA_DEFAULT) + "/reports/oldlayouts/" + name + ".IFR",
                    std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

const tVLTransformaIFRZQ7& VL() { return tVLTransformaIFRZQ7::Payroll(); }

TEST(PayrollListingRules, NamesRefusalsAndQueries) {
    // A null queryKey in an accepted row means that the listing keeps the SQL it came with. In
    // refused rows the name and the key are fillers that are not compared.
    struct Case { const char* old; bool ok; const char* name; const char* queryKey; };
    const Case cases[] = {
        {"VLRERN07", true, "VLRECR07", "VLRECR"},
        {"VLRERN03", false, "", nullptr},
        {"vlflco02", true, "VLCFLC01", "VLCFLC"},
        {"VLFLCO01", false, "", nullptr},
        {"VLFLCO05", true, "VLCFLC05", "VLCFLC"},
        {"VL_111A", true, "VL111A", "VL111"},
        {"VL_190", true, "VL190", "VL190"},
        {"VLTGCR15", true, "VLTGCR15", "VLTGCR"},
        {"VLCVFT01", true, "VLCVFT01", "VLCVFT"},
        {"VLTRMFIX", false, "", nullptr},
        {"VLEMCL01", false, "", nullptr},
        {"VLRTPN01", false, "", nullptr},
        {"VLSACN01", true, "VLSACA01", nullptr},   // renamed to a refused key: no rule, query kept
        {"VLSSNN01", true, "VLSASN01", "VLSASN"},
        {"VLSACS01", false, "", nullptr},
        {"VLAFLA01", true, "VLAFLA01", "VLAFLA"},
        {"VLCSRE01", true, "VLCSRE01", "VLCSMP"},
    };
    for (const Case& c : cases) {
        // A new document and report for each row, so that SQL set by one case cannot pass for the
        // result of the next.
        tLLDocument doc(nullptr);
        auto* r = new tLLInforme(&doc);
        // Marker text: if it is still there after the call, no payroll query replaced it.
        r->SQL = "converted";
        std::string name;
        EXPECT_EQ(VL().ConvertListingName(c.old, name, r), c.ok) << c.old;
        // After a refusal neither the name nor the SQL is checked, so callers should not rely on
        // them.
        if (!c.ok) continue;
        EXPECT_EQ(name, c.name) << c.old;
        EXPECT_EQ(r->SQL, c.queryKey ? PayrollListingQuery(c.queryKey) : "converted") << c.old;
    }
    // Data of the conversion: shared and exact texts.
    EXPECT_EQ(PayrollListingQuery("VLSACS"), PayrollListingQuery("VLSASN"));
    // Two keys may give the same query, which is why VLCSRE01 above can be checked against VLCSMP.
    EXPECT_EQ(PayrollListingQuery("VLCSIT"), PayrollListingQuery("VLCSMP"));
    std::string cvnr = PayrollListingQuery("VLCVNR");
    // The blank before the line break and the one after N_LINEA belong to the query text; trimming
    // the stored queries would break these two checks.
    EXPECT_EQ(cvnr.substr(0, 9), "SELECT \r\n");
    EXPECT_EQ(cvnr.substr(cvnr.size() - 8), "N_LINEA ");
    // An unknown key throws instead of returning an empty query.
    EXPECT_THROW(PayrollListingQuery("VLNADA"), EConvertError);
}

TEST(PayrollListingRules, BandAndGroupAdjustments) {
    tLLDocument doc(nullptr);
    auto* r = new tLLInforme(&doc);
    // Bands and groups have to be in place before ConvertListingName, because it adjusts the
    // report it is given in the same call that yields the new name.
    tLLBanda* footer = r->AddBand(tLLTB_PieGrupo);
    footer->NombreGrupo = "EMPRESA";
    tLLBanda* lower = r->AddBand(tLLTB_PieGrupo);
    lower->NombreGrupo = "empresa";
    tLLGrupo* g = r->AddGroup();
    g->NombreGrupo = "Departamento";
    std::string name;
    ASSERT_TRUE(VL().ConvertListingName("VLSSNN01", name, r));
    EXPECT_TRUE(footer->SaltarPagDespuesImprimir);
    EXPECT_FALSE(lower->SaltarPagDespuesImprimir);   // band names compare exactly
    // The formula joins both numbers, so a change in either one starts a new group: 1 and 5
    // followed by 2 and 5 is a change, although T_NUMDEP stays at 5.
    EXPECT_EQ(g->FormulaCambio, "STR(T_NUMEMP,3)+STR(T_NUMDEP,3)");
}

// "quingrup" becomes "Grupo" only where it stands as a whole name: never
// inside a quoted literal or a longer name.
TEST(PayrollListingRules, QuingrupIsRenamedAsAWholeNameOutsideLiterals) {
    struct Case { const char* condition; const char* expected; };
    const Case cases[] = {
        {"QuinGrup = 2", "Grupo = 2"},
        {"quingrup = 'quingrup'", "Grupo = 'quingrup'"},
        {"quingrupo = 1 OR quingrup = 2", "quingrupo = 1 OR Grupo = 2"},
        {"xquingrup + \"quingrup\" = 1", "xquingrup + \"quingrup\" = 1"},
    };
    tLLDocument doc(nullptr);
    auto* r = new tLLInforme(&doc);
    tLLBanda* band = r->AddBand(tLLTB_Detalle);
    std::vector<tLLFormula*> items;
    // All conditions sit in one band and are converted by a single call, which also shows that one
    // item does not affect the next.
    for (const Case& c : cases) {
        auto* f = new tLLFormula(band);
        f->FormulaCondicionImpresion = c.condition;
        items.push_back(f);
    }
    std::string name;
    ASSERT_TRUE(VL().ConvertListingName("VLRERN07", name, r));
    // The items were added in the order of the cases, so the same index serves both. In the third
    // case quingrupo stays and just the second name changes.
    for (size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(items[i]->FormulaCondicionImpresion, cases[i].expected) << cases[i].condition;
}

TEST(PayrollFormulaRules, Texts) {
    // The listing name takes part in choosing the rules: C_NUMERO becomes T_CONVENIO under
    // VLCVNR01. The VLXXXX01 rows cover prefix and field renames, dropped table qualifiers, and Y
    // and == turned into AND and =. Quoted text stays as it is: 'JUAN Y PEDRO' keeps its Y, and 'A
    // B' keeps its blank where the blanks around it go.
    struct Case { const char* listing; const char* text; const char* expected; };
    const Case cases[] = {
        {"VLXXXX01", "C_IMCR1+C_IMCR12+c_imppag3", "N_IMCR1+N_IMCR12+N_IMPPAG3"},
        {"VLXXXX01", "T_EMPRESA = 3 Y E_NOMBRE == 'X'", "T_NUMEMP = 3 AND E_NOMBRE = 'X'"},
        {"VLXXXX01", "E_NOMBRE = 'JUAN Y PEDRO'", "E_NOMBRE = 'JUAN Y PEDRO'"},
        {"VLXXXX01", "VLEMP.E_NOMBRE+VLNIV.C_NOMNIV", "E_NOMBRE+N_NOMNIV"},
        {"VLXXXX01", "C_NUMCON", "N_NUMCON"},
        {"VLXXXX01", "l_emp+L_EMPRESA", "L_NUMEMP+L_EMPRESA"},
        {"VLXXXX01", "VLINI.I_EJERC", "I_EJERC"},
        {"VLXXXX01", "e_ccc", "E_IBAN"},
        {"VLXXXX01", "FECHA", "FECHA"},
        {"VLCVNR01", "C_NUMERO = 'A B' + C_SECTOR", "T_CONVENIO='A B'+T_SECTOR"},
        {"VLCVNR01", "NIVEL(CONVENIO,-3)", "TITULO(3)"},
        {"VLRACA01", "STR(L_IMPORTE,10,2)+' EUR'", "STR(INT(L_IMPORTE,10,2))+' EUR'"},
        {"VLTRVE01", "L_CAUSA", "IIF(L_NUMERO_CAUSA<>0, DESC_CAUSA, L_CAUSA)"},
        {"VL_19001", "MOD(L_ANODEVEN, 100)", "RIGHT(STR(L_ANODEVEN, 4), 2)"},
        {"VLCNAS01", "PERIOCONT", "NOMBREPERIODO"},
        {"VLRERN01", "esagrari(1)+nombanc", "EsAgrarioJR(1)+NombreBanco"},
    };
    for (const Case& c : cases) {
        std::string r;
        // A null item is allowed: the text is converted and there is no field whose type or length
        // could be set.
        VL().ConvertFormulaText(c.listing, c.text, r, nullptr);
        EXPECT_EQ(r, c.expected) << c.listing << " " << c.text;
    }
    tLLFormula item(nullptr);
    std::string r;
    // With an item, format moves from the text to the field: the MON_CON_DEC wrapper disappears
    // and the item gets the currency type and a length. The sign of the level picks the function,
    // since -3 gave TITULO(3) in the table and 3 gives IMPORTE(3) here.
    VL().ConvertFormulaText("VLCVNR01", "MON_CON_DEC(NIVEL(CONVENIO,3),2)", r, &item);
    EXPECT_EQ(r, "IMPORTE(3)");
    EXPECT_EQ(item.TipoCampo, tLLtcpMonedaPrograma);
    EXPECT_EQ(item.Longitud, 11);
    tLLFormula date(nullptr);
    // The same text stayed FECHA in the table; what the item adds is the date type and a length of
    // 8.
    VL().ConvertFormulaText("VLXXXX01", "fecha", r, &date);
    EXPECT_EQ(date.TipoCampo, tLLtcpFecha);
    EXPECT_EQ(date.Longitud, 8);
    // Removal depends on the listing as well as on the formula: a similar field in the same
    // listing stays, and so does I_EJERCIC in another listing.
    EXPECT_TRUE(VL().RemoveItemAfterConversion("VLRSMT01", "VLINI.I_EJERCIC"));
    EXPECT_FALSE(VL().RemoveItemAfterConversion("VLRSMT01", "I_EJERC"));
    EXPECT_FALSE(VL().RemoveItemAfterConversion("VLOTRO01", "I_EJERCIC"));
}

TEST(PayrollHintRules, Hints) {
    // The formula is that of the item which carries the hint, and for some listings it decides the
    // result: T_NUMCON under VLTRTR01 replaces the hint X with C_NUMERO. An empty expected text
    // means that the hint is cleared. The VL_11101 and VL11101 rows show that the rule for 110
    // needs the name with its underscore.
    struct Case { const char* listing; const char* hint; const char* formula; const char* expected; };
    const Case cases[] = {
        {"VLTRFT01", "X", "t_numemp", "E_NUMERO"},
        {"VLSADV01", " t_numero ", "X", "S_PERIODO"},
        {"VLLVSE01", "E_NUMERO", "VLVSL.V_NUMTRA", ""},
        {"VLLVST01", "E_NUMERO", "VLVSL.V_NUMTRA", "T_NUMERO"},
        {"VL_11101", "L_CLV110", "X", "L_CLV111"},
        {"VL11101", "L_CLV110", "X", "L_CLV110"},
        // Only the number 110 itself: never part of a longer number or a literal.
        {"VL_11101", "L_CLV1100 + L_CLV110", "X", "L_CLV1100 + L_CLV111"},
        {"VL_11101", "IIF(X = 110, 2110, 1101)", "X", "IIF(X = 111, 2110, 1101)"},
        {"VL_11101", "L_CLV110 + '110'", "X", "L_CLV111 + '110'"},
        {"VLTRTR01", "X", " VLTRA.T_NUMEMP", "X"},
        {"VLTRTR01", "X", "VLTRA.T_NUMCON", "C_NUMERO"},
    };
    for (const Case& c : cases) {
        std::string r;
        // The output comes before the formula in the argument list. Both are strings, so take care
        // not to swap them.
        VL().ConvertHintFormula(c.listing, c.hint, r, c.formula);
        EXPECT_EQ(r, c.expected) << c.listing << " " << c.formula;
    }
}

TEST(PayrollHook, TemplateNamesAndTrialRead) {
    // Language 0 with empty names means that the name is not a template, and lower case is enough
    // for that, as vle_fin shows. The base names the document to fill and the returned name is
    // what the caller gets back; they differ for the FIN templates, VLTRCRFIN against FIN.
    struct Case { const char* name; int language; const char* base; const char* returned; };
    const Case cases[] = {{"VLEP_CDI", 1, "VLTRIR01", "VLTRIR01"}, {"VLCP_CDI", 2, "VLTRIR01", "VLTRIR01"},
                          {"VLET_PAT", 1, "VLCPAT01", "VLCPAT01"}, {"VLE_FIN", 1, "VLTRCRFIN", "FIN"},
                          {"VLC_FIN", 2, "VLTRCRFIN", "FIN"},      {"vle_fin", 0, "", ""},
                          {"VLRERN01", 0, "", ""}};
    for (const Case& c : cases) {
        tPayrollTemplateName t = PayrollTemplateName(c.name);
        EXPECT_EQ(t.Language, c.language) << c.name;
        EXPECT_EQ(t.BaseName, c.base) << c.name;
        EXPECT_EQ(t.ReturnedName, c.returned) << c.name;
    }
    RegisterReportClasses();
    // A remittance listing on paper of the user's size is left alone.
    TStringStream paper(Fixture("USERPAPR"));
    TMemoryStream out;
    std::string name = "VLRERN01";
    // A refusal returns false, leaves the name alone and writes nothing, so the same output stream
    // can serve the next call.
    EXPECT_FALSE(TransformPayrollReport("VL", paper, out, "", name, {}, ""));
    EXPECT_EQ(name, "VLRERN01");
    EXPECT_EQ(out.Size(), 0);
    // The same layout under another name converts with the payroll rules.
    TStringStream again(Fixture("USERPAPR"));
    // The name is both input and output, and here it alone decides: the layout is the one just
    // refused.
    name = "VLOTRO01";
    ASSERT_TRUE(TransformPayrollReport("VL", again, out, "", name, {}, ""));
    EXPECT_EQ(name, "VLOTRO01");
    tLLDocument doc(nullptr);
    // Back to the first byte, so that the load reads what the conversion has just written.
    out.SetPosition(0);
    ASSERT_TRUE(LoadDocumentFromText(&doc, out, nullptr, true, nullptr));
    auto* r = dynamic_cast<tLLInforme*>(doc.Components(0));
    ASSERT_NE(r, nullptr);
    auto* f = dynamic_cast<tLLFormula*>(r->Bandas->GetBanda(0)->Components(0));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Formula, "T_NOMBRE");
}

std::string RichFixture(const std::string& name) {
    const char* env = std::getenv("ZQ_TEST_DATA");
    std::ifstream f(std::string(env ? env : ZQ_TEST_DATA_DEFAULT) + "/richtext/" + name, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Plain text of an RTF as an independent program reads it, so the results are not judged by the
// project's own parser alone. The checks use EXPECT because ASSERT cannot be used in a function
// that returns a value; without unrtf the test goes on with an empty text and fails.
std::string Unrtf(const std::string& rtf) {
    EXPECT_EQ(std::system("command -v unrtf >/dev/null 2>&1"), 0) << "unrtf is not installed (scripts/setup.sh)";
    // The process id keeps test programs running side by side apart. The extension keeps this file
    // distinct from the fixture's folder, which has the same stem.
    std::filesystem::path p = std::filesystem::temp_directory_path() / ("zq_tpl_" + std::to_string(getpid()) + ".rtf");
    // The temporary stream is closed at the end of this statement, so the whole text is on disk
    // before unrtf opens it.
    std::ofstream(p, std::ios::binary) << rtf;
    std::string out;
    if (FILE* f = popen(("unrtf --text '" + p.string() + "' 2>/dev/null").c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
        pclose(f);
    }
    std::filesystem::remove(p);
    return out;
}

// Base documents of the default-layouts archive, written by Python's zipfile.
class PayrollTemplates : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterReportClasses();
        root_ = std::filesystem::temp_directory_path() / ("zq_tpl_" + std::to_string(getpid()));
        std::filesystem::create_directories(root_ / "ZQROW");
        // The drive mapping outlives a single test, so the old folder is kept here for TearDown to
        // put back.
        saved_ = DriveFolder('C');
        // From here on drive C is the temporary folder, and the archive written below in ZQROW is
        // found there instead of on a real installation.
        SetDriveFolder('C', root_.string());
        // One part with an empty text, ready to be filled. The SQL serves as a marker that lets a
        // test see that this base was used.
        std::ofstream(root_ / "pat") << "object tLLDocument\n  object tLLFusionRTF\n    SQL = 'SELECT 1'\n"
                                        "    object tLLRTF\n      Texto = {\n      }\n    end\n  end\nend\n";
        std::ofstream(root_ / "two") << TwoParts();
        std::string cmd = "cd '" + root_.string() +
                          "' && /usr/bin/python3 -c \"import zipfile; z=zipfile.ZipFile('ZQROW/VLlrm.zip','w'); "
                          "z.write('pat','vlcpat01.docifr'); z.write('two','vltrcrfin.docifr'); z.close()\"";
        // GoogleTest runs TearDown even when this assertion fails, so the drive mapping is still
        // restored.
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    void TearDown() override {
        SetDriveFolder('C', saved_);
        std::filesystem::remove_all(root_);
    }
    // A merge with one part per language: the first already has a text, the second is empty. This
    // shows whether filling one language leaves the other alone.
    static std::string TwoParts() {
        return "object tLLDocument\n  object tLLFusionRTF\n    SQL = 'SELECT 2'\n"
               "    object tLLRTF\n      Titulo = 'Idioma 1'\n      Texto = {\n        7B5C72746631204F4C447D\n      }\n    end\n"
               "    object tLLRTF\n      Titulo = 'Idioma 2'\n      Texto = {\n      }\n    end\n  end\nend\n";
    }
    // The result points into doc, so doc must outlive it. It is null when the document is empty or
    // its first component is not a merge.
    static tLLFusionRTF* Merge(tLLDocument& doc, TMemoryStream& out) {
        out.SetPosition(0);
        EXPECT_TRUE(LoadDocumentFromText(&doc, out, nullptr, true, nullptr));
        return doc.ComponentCount() ? dynamic_cast<tLLFusionRTF*>(doc.Components(0)) : nullptr;
    }
    static tLLRTF* Part(tLLFusionRTF* m, int i) { return dynamic_cast<tLLRTF*>(m->Components(i)); }
    std::filesystem::path root_;
    std::string saved_;
};

TEST_F(PayrollTemplates, PatTemplateFillsTheArchivedBaseAndRenamesFieldsOnce) {
    TStringStream in(RichFixture("carta.rtf"));
    TMemoryStream out;
    std::string name = "VLET_PAT";
    ASSERT_TRUE(TransformPayrollReport("VL", in, out, "", name, {}, ""));
    EXPECT_EQ(name, "VLCPAT01");
    tLLDocument doc(nullptr);
    tLLFusionRTF* m = Merge(doc, out);
    ASSERT_NE(m, nullptr);
    // This query comes from the archived base, since the RTF given as input has none.
    EXPECT_EQ(m->SQL, "SELECT 1");
    TRtfDocument rtf;
    ASSERT_TRUE(rtf.Parse(Part(m, 0)->Editor.Text));
    auto fields = RtfMergeFields(rtf.Root());
    ASSERT_EQ(fields.size(), 5u);
    struct Case { const char* name; const char* placeholder; };
    const Case cases[] = {{"0015APELLIDO1", "APELLIDO1 XXXXX"}, {"0012NOMBRE?", "NOMBRE XXXX?"},
                          {"0008T_F_BAJA??", "T_F_BA??"},       {"0030E_DOMICILI", "E_DOMICILI XXXXXXXXXXXXXXXXXXX"},
                          {"0030E_DOM_LAB", "E_DOM_LAB XXXXXXXXXXXXXXXXXXXX"}};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(fields[i].Name(), cases[i].name) << i;
        EXPECT_EQ(fields[i].Placeholder(), cases[i].placeholder) << i;
    }
    std::string text = Unrtf(Part(m, 0)->Editor.Text);
    EXPECT_NE(text.find("APELLIDO1 XXXXX"), std::string::npos) << text;
    EXPECT_NE(text.find("E_DOM_LAB XXXX"), std::string::npos) << text;
}

TEST_F(PayrollTemplates, SecondLanguageCompletesTheGivenDocument) {
    // Unlike in the test above, the output stream already holds a document when the transformation
    // starts.
    TMemoryStream out;
    std::string given = TwoParts();
    {
        tLLDocument base(nullptr);
        TStringStream t(given);
        ASSERT_TRUE(LoadDocumentFromText(&base, t, nullptr, true, nullptr));
        // Loading and saving first gives the document in the form the writer produces, not the
        // hand-written one.
        SaveDocumentToText(&base, out);
    }
    TStringStream in(RichFixture("membrete.rtf"));
    std::string name = "VLC_FIN";
    ASSERT_TRUE(TransformPayrollReport("VL", in, out, "", name, {}, ""));
    EXPECT_EQ(name, "FIN");
    tLLDocument doc(nullptr);
    tLLFusionRTF* m = Merge(doc, out);
    ASSERT_NE(m, nullptr);
    // The name VLC_FIN stands for language 2, so the first part must keep its old text and the new
    // one must land in the second.
    EXPECT_EQ(Part(m, 0)->Editor.Text, "{\\rtf1 OLD}");
    EXPECT_NE(Unrtf(Part(m, 1)->Editor.Text).find("EMPRESA DE PRUEBA"), std::string::npos);
}

TEST_F(PayrollTemplates, MissingBaseDocumentWritesNothing) {
    TStringStream in(RichFixture("carta.rtf"));
    TMemoryStream out;
    std::string name = "VLCP_CDI";   // its base VLTRIR01 is not in the archive
    EXPECT_FALSE(TransformPayrollReport("VL", in, out, "", name, {}, ""));
    EXPECT_EQ(name, "VLCP_CDI");
    EXPECT_EQ(out.Size(), 0);
    // Without a document, a new merge with both languages.
    TStringStream one(RichFixture("carta.rtf")), two(RichFixture("membrete.rtf"));
    TStringStream doc;
    // The last argument is the document to complete; null asks for a new one. The two streams are
    // the texts of language 1 and language 2, in that order.
    ASSERT_TRUE(TransformaRTFZQ7aZQ8("VLEP_CDI", &one, &two, doc, nullptr));
    EXPECT_NE(doc.DataString().find("Titulo = 'Idioma 2'"), std::string::npos);
    // This condition is true for every value of IDIOMA except 2.
    EXPECT_NE(doc.DataString().find("FormulaCondicionImpresion = '(IDIOMA<>2)'"), std::string::npos);
    EXPECT_NE(doc.DataString().find("T_A_NACIM"), std::string::npos);
    // With neither text there is nothing to build, and the call reports failure.
    EXPECT_FALSE(TransformaRTFZQ7aZQ8("VLEP_CDI", nullptr, nullptr, doc, nullptr));
    struct Case { const char* field; const char* text; };
    // Edge cases of the width: 2 cuts the name down to E_, and 0 leaves an empty text.
    const Case cases[] = {{"0015APELLIDO1", "APELLIDO1 XXXXX"}, {"0002E_CL_ACTIV", "E_"}, {"0000X", ""}};
    for (const Case& c : cases) EXPECT_EQ(TemplateFieldDisplayText(c.field), c.text) << c.field;
}

}  // namespace
