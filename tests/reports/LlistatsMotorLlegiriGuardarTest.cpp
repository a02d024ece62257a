/*
 * Checks that a report document survives being saved as component text and loaded again, and pins
 * down the rules of that text. Most tests build a document in memory, save it through SaveText,
 * load the result into a fresh document through LoadText and compare either the two texts or the
 * reloaded objects. BuildRichDocument supplies the wide sample that several of them share. The
 * rest cover the edges: letterhead bands, which are left out on saving and merged in on loading,
 * the clear flag, empty or malformed input, and the conversion between text and binary.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/rtl/ComponentStreams.h"
#include "platform/rtl/Streams.h"
#include "reports/LlistatsMotorBanda.h"
#include "reports/LlistatsMotorCodigoBarras.h"
#include "reports/LlistatsMotorDocument.h"
#include "reports/LlistatsMotorEtiqueta.h"
#include "reports/LlistatsMotorFigura.h"
#include "reports/LlistatsMotorFormula.h"
#include "reports/LlistatsMotorGrafico.h"
#include "reports/LlistatsMotorGrup.h"
#include "reports/LlistatsMotorImagen.h"
#include "reports/LlistatsMotorInforme.h"
#include "reports/LlistatsMotorLinea.h"
#include "reports/LlistatsMotorLlegiriGuardar.h"
#include "reports/LlistatsMotorPDF.h"
#include "reports/LlistatsMotorRtf.h"

namespace {

std::string SaveText(tLLDocument& doc) {
    TStringStream out;
    SaveDocumentToText(&doc, out);
    return out.DataString();
}

// Without a letterhead text the loader gets a null stream and adds no letterhead bands. The
// defaults, no letterhead and clearing first, are what most tests want; a caller that keeps the
// existing content passes false last.
bool LoadText(tLLDocument& doc, const std::string& text, const std::string* letterheads = nullptr, bool clear = true) {
    TStringStream in(text);
    in.SetPosition(0);
    std::unique_ptr<TStringStream> lh;
    if (letterheads) {
        lh = std::make_unique<TStringStream>(*letterheads);
        lh->SetPosition(0);
    }
    return LoadDocumentFromText(&doc, in, lh.get(), clear, nullptr);
}

std::string DataPath(const std::string& name) {
    const char* env = std::getenv("ZQ_TEST_DATA");
    return std::string(env ? env : ZQ_TEST_DATA_DEFAULT) + "/reports/" + name;
}

std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

tLLInforme* ReportOf(tLLDocument& doc, int index) { return dynamic_cast<tLLInforme*>(doc.Components(index)); }

// A document using every stored class and every kind of value the text holds.
void BuildRichDocument(tLLDocument& doc) {
    doc.CondicionFiltroUsuario = "EMPRESA='01'";
    doc.Copias = 2;
    // Everything below is attached to the container given to its constructor, and the order
    // matters: the tests find the report at index 0, the merge at 1 and the PDF at 2.
    auto* r = new tLLInforme(&doc);
    r->SQL = "SELECT * FROM VLTRA WHERE EMPRESA=[EMPRESA]";
    r->FormulaCondicionImpresionMembretes = "(PAGINA=1) OR (PAGINA>1)";
    r->ImprimirMembretes = false;
    r->Papel->Tipo = tLLTP_DINA4;
    r->Papel->OrientacionInforme = tLLTO_Apaisado;
    r->Papel->MargenIzquierdoCm = 1.5;
    r->Papel->MargenSuperiorCm = 0.25;
    auto* header = r->AddBand(tLLTB_CabeceraPagina);
    header->FormulaNumeroReimpresiones = "2";
    auto* label = new tLLEtiqueta(header);
    label->Textos->Add("Nom");
    // A single byte above the ASCII range, which is not valid UTF-8 on its own, so the round trip
    // has to keep text byte by byte.
    label->Textos->Add("Nombre \xE1");
    label->Alineacion = tLLaCentrado;
    label->Fuente->Style = tLLfsBold | tLLfsItalic;
    label->Fuente->Name = "Arial";
    label->Fuente->Color = 0x0000FF;
    label->LeftCm = 1.25;
    label->RecortarTexto = tLLRtAjustarFuente;
    // Adding a group header band also creates its group, which is why Grupos->Item(0) can be used
    // straight away.
    auto* gh = r->AddBand(tLLTB_CabeceraGrupo);
    gh->CabGrupoReImprimirAlCambiarPagina = true;
    r->Grupos->Item(0)->FormulaCambio = "VLTRA.CODIGO";
    r->Grupos->Item(0)->FormulaIndicaValor = false;
    // Index 2 exists only because the page header and the group header have joined the
    // constructor's detail band by now; looking it up before those two additions would fail.
    auto* detail = r->Bandas->GetBanda(2);
    auto* f = new tLLFormula(detail);
    f->Formula = "VLTRA.IMPORTE";
    f->TipoCampo = tLLtcpMonedaPrograma;
    f->Decimales = 2;
    f->TipoSuma = tLLTipoSumaFormulaGRUPO;
    f->GrupoSuma = 0;
    f->MostrarValoresRepetidos = false;
    f->AnchuraAlExportar = -12;
    f->LeftCm = 3.3;
    f->TopCm = 0.1;
    f->Rotacion = tLLr90;
    auto* line = new tLLLinea(detail);
    line->OrientacionLinea = tLLolContraDiagonal;
    line->GrosorLineaMm1000 = 500;
    line->ColorLinea = 0x00FF00;
    auto* shape = new tLLFigura(r->Fondo);
    shape->Forma = tLLfrcCirculo;
    shape->Relleno = tLLrrcRejilla;
    shape->ColorFondo = 0xEBEBEB;
    auto* bar = new tLLCodigoBarras(detail);
    bar->Formula = "VLTRA.NIF";
    bar->TipoCodigoBarras = tLLtcbQR;
    bar->MostrarTextoCodigo = false;
    auto* chart = new tLLGrafico(detail);
    chart->Textos->Add("Ventas");
    chart->TipoGrafico = tLLtg_Tarta;
    auto* image = new tLLImagen(detail);
    image->Picture = OnePixelPng();
    auto* bound = new tLLImagen(detail);
    bound->TablaFichero = "VLTRA";
    auto* footer = r->AddBand(tLLTB_PiePagina);
    footer->SaltarPagDespuesImprimir = true;
    footer->NumeroEtiquetasLinea = 3;
    auto* merge = new tLLFusionRTF(&doc);
    merge->SQL = "SELECT 1";
    auto* rtf = new tLLRTF(merge);
    rtf->Titulo = "Carta";
    rtf->RangoPaginasMembrete = tLLRTFRPM_2_N;
    rtf->IdiomaMembrete = 2;
    rtf->Editor.Text = "{\\rtf1 Hola}";
    auto* pdf = new tLLPDF(&doc);
    pdf->Titulo = "Annex";
    // The explicit length keeps the embedded zero byte, where a plain C string would stop. It
    // counts 8 characters, the newline, the zero and 0xFF, which makes 11, plus the literal's own
    // terminator as the twelfth.
    pdf->Contenido = std::string("%PDF-1.4\n\0\xFF", 12);
}

TEST(DocumentTextTest, NewDocumentHoldsOnlyWhatDiffersFromDefaults) {
    tLLDocument doc;
    new tLLInforme(&doc);
    // Real numbers are written even when they are zero or still at the constructor's value, such
    // as the band height of 2, while properties like Copias, SQL or ImprimirMembretes are absent
    // as long as they hold their default.
    EXPECT_EQ(SaveText(doc),
              "object tLLDocument\n"
              "  object tLLInforme\n"
              "    Papel.AltoDefUsuarioCm =  0.00000000000000000000E+0000\n"
              "    Papel.AnchoDefUsuarioCm =  0.00000000000000000000E+0000\n"
              "    Papel.MargenIzquierdoCm =  0.00000000000000000000E+0000\n"
              "    Papel.MargenSuperiorCm =  0.00000000000000000000E+0000\n"
              "    Papel.MargenDerechoCm =  0.00000000000000000000E+0000\n"
              "    Papel.MargenInferiorCm =  0.00000000000000000000E+0000\n"
              "    object tLLFondo\n"
              "      HeightCm =  0.00000000000000000000E+0000\n"
              "      WidthCm =  0.00000000000000000000E+0000\n"
              "    end\n"
              "    object tLLBandas\n"
              "      object tLLBanda\n"
              "        HeightCm =  2.00000000000000000000E+0000\n"
              "        WidthCm =  0.00000000000000000000E+0000\n"
              "      end\n"
              "    end\n"
              "    object tLLGrupos\n"
              "    end\n"
              "  end\n"
              "end\n");
    // Copias shows up once it is 1, so 1 is not its default, and ImprimirMembretes shows up as
    // False because it starts out true.
    doc.Copias = 1;
    ReportOf(doc, 0)->ImprimirMembretes = false;
    std::string text = SaveText(doc);
    EXPECT_NE(text.find("  Copias = 1\n"), std::string::npos);
    EXPECT_NE(text.find("    ImprimirMembretes = False\n"), std::string::npos);
}

TEST(DocumentTextTest, RichDocumentRoundTripsThroughItsTextUnchanged) {
    tLLDocument doc;
    BuildRichDocument(doc);
    std::string text = SaveText(doc);
    tLLDocument again;
    ASSERT_TRUE(LoadText(again, text));
    EXPECT_EQ(SaveText(again), text);
    // Equal texts alone would not reveal a property that saving leaves out, since it would be
    // missing from both. These checks look at the reloaded objects themselves.
    EXPECT_EQ(again.Copias, 2);
    tLLInforme* r = ReportOf(again, 0);
    ASSERT_NE(r, nullptr);
    // Page header, group header, detail and footer. If the stored bands were added to the
    // constructor's detail band instead of replacing it, there would be five.
    EXPECT_EQ(r->Bandas->ComponentCount(), 4);
    EXPECT_EQ(r->Grupos->Count(), 1);
    // 1.5 has an exact binary form, so comparing for equality is sound here.
    EXPECT_EQ(r->Papel->MargenIzquierdoCm, 1.5);
    auto* rtf = dynamic_cast<tLLRTF*>(again.Components(1)->Components(0));
    ASSERT_NE(rtf, nullptr);
    EXPECT_EQ(rtf->Editor.Text, "{\\rtf1 Hola}");
    auto* pdf = dynamic_cast<tLLPDF*>(again.Components(2));
    ASSERT_NE(pdf, nullptr);
    EXPECT_EQ(pdf->Contenido, std::string("%PDF-1.4\n\0\xFF", 12));
}

TEST(DocumentTextTest, StoredFixtureRoundTripsUnchanged) {
    std::string text = ReadFile(DataPath("rich.docifr"));
    // A missing file reads as empty text, and empty text loads successfully, so without this check
    // the failure would appear later as a puzzling text difference.
    ASSERT_FALSE(text.empty());
    tLLDocument doc;
    ASSERT_TRUE(LoadText(doc, text));
    EXPECT_EQ(SaveText(doc), text);
}

TEST(DocumentTextTest, StoredClassesAndBytesAreAsWritten) {
    tLLDocument doc;
    BuildRichDocument(doc);
    std::string text = SaveText(doc);
    // The picture of a table-bound image is not stored; a fixed one is.
    EXPECT_EQ(text.find("MetaFile"), std::string::npos);
    // Finding the property once and not again after that position proves that exactly one of the
    // two images stored its picture.
    size_t first = text.find("ImagenBinario");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(text.find("ImagenBinario", first + 1), std::string::npos);
    EXPECT_NE(text.find("Fuente.Style = [fsBold, fsItalic]"), std::string::npos);
    EXPECT_NE(text.find("Textos.Strings = (\n"), std::string::npos);
    EXPECT_NE(text.find("OrientacionLinea = tLLolContraDiagonal"), std::string::npos);
    EXPECT_NE(text.find("Relleno = tLLrrcRejilla"), std::string::npos);
}

TEST(DocumentTextTest, EmptyRichTextAndPdfStillCarryTheirBytes) {
    tLLDocument doc;
    auto* merge = new tLLFusionRTF(&doc);
    new tLLRTF(merge);
    new tLLPDF(&doc);
    std::string text = SaveText(doc);
    // The opening brace followed by a line break is how component text starts a block of hex
    // bytes, so both properties are written even though nothing was assigned to them.
    EXPECT_NE(text.find("Texto = {\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Contenido = {\n"), std::string::npos) << text;
}

TEST(DocumentTextTest, LetterheadBandsAreNeverStoredAndComeBackFromALetterheadDocument) {
    tLLDocument doc;
    auto* r = new tLLInforme(&doc);
    auto* lh = r->AddBand(tLLTB_MembretePagina);
    new tLLEtiqueta(lh);
    // A letterhead band goes in ahead of the detail band the constructor made, not after it.
    ASSERT_EQ(r->Bandas->GetBanda(0), lh);
    std::string text = SaveText(doc);
    EXPECT_EQ(text.find("tLLTB_MembretePagina"), std::string::npos);

    tLLDocument plain;
    ASSERT_TRUE(LoadText(plain, text));
    ASSERT_EQ(ReportOf(plain, 0)->Bandas->ComponentCount(), 1);
    EXPECT_EQ(ReportOf(plain, 0)->Bandas->GetBanda(0)->TipoBanda, tLLTB_Detalle);

    // A letterhead document: its first report's first band, with two items.
    tLLDocument letter;
    auto* lr = new tLLInforme(&letter);
    // This is an ordinary detail band. It becomes a letterhead only in the receiving report, where
    // the copy has its kind changed and keeps its height and its items.
    auto* lb = lr->Bandas->GetBanda(0);
    lb->HeightCm = 3.5;
    new tLLEtiqueta(lb);
    new tLLLinea(lb);
    std::string letterText = SaveText(letter);

    tLLDocument withHead;
    ASSERT_TRUE(LoadText(withHead, text, &letterText));
    tLLInforme* wr = ReportOf(withHead, 0);
    // One copied letterhead plus the report's own detail band.
    ASSERT_EQ(wr->Bandas->ComponentCount(), 2);
    tLLBanda* first = wr->Bandas->GetBanda(0);
    EXPECT_EQ(first->TipoBanda, tLLTB_MembretePagina);
    EXPECT_EQ(first->HeightCm, 3.5);
    EXPECT_EQ(first->ComponentCount(), 2);
    EXPECT_EQ(first->Name(), "");
}

TEST(DocumentTextTest, LetterheadBandsOfEveryLetterheadReportGoToEveryReportInOrder) {
    tLLDocument letter;
    // The three reports have bands of 1 cm, none at all and 3 cm, so each receiving report should
    // get 1 and 3 in that order, followed by its own detail band: three bands in all.
    for (double h : {1.0, 0.0, 3.0}) {
        auto* lr = new tLLInforme(&letter);
        if (h == 0) delete lr->Bandas->GetBanda(0);   // a report without bands adds nothing
        else lr->Bandas->GetBanda(0)->HeightCm = h;
    }
    tLLDocument doc;
    new tLLInforme(&doc);
    new tLLInforme(&doc);
    CopyLetterheadBand(&doc, &letter);
    for (int i = 0; i < 2; ++i) {
        tLLInforme* r = ReportOf(doc, i);
        ASSERT_EQ(r->Bandas->ComponentCount(), 3);
        EXPECT_EQ(r->Bandas->GetBanda(0)->HeightCm, 1.0);
        EXPECT_EQ(r->Bandas->GetBanda(1)->HeightCm, 3.0);
        EXPECT_EQ(r->Bandas->GetBanda(1)->TipoBanda, tLLTB_MembretePagina);
        EXPECT_EQ(r->Bandas->GetBanda(2)->TipoBanda, tLLTB_Detalle);
    }
    // The source keeps its own band.
    EXPECT_EQ(ReportOf(letter, 0)->Bandas->ComponentCount(), 1);
}

TEST(DocumentTextTest, ABandListWithOnlyALetterheadBandIsStoredWithoutChildren) {
    tLLDocument doc;
    auto* r = new tLLInforme(&doc);
    delete r->Bandas->GetBanda(0);
    r->AddBand(tLLTB_MembretePagina);
    // Saving leaves out the letterhead band but still writes the band list, now empty.
    std::string text = SaveText(doc);
    EXPECT_NE(text.find("    object tLLBandas\n    end\n"), std::string::npos) << text;
    // Loaded back, the report keeps its constructor's detail band.
    tLLDocument again;
    ASSERT_TRUE(LoadText(again, text));
    ASSERT_EQ(ReportOf(again, 0)->Bandas->ComponentCount(), 1);
    // 2 cm is the constructor's height, so an empty stored list leaves the default band in place.
    // Only stored bands replace it, as the next test shows.
    EXPECT_EQ(ReportOf(again, 0)->Bandas->GetBanda(0)->HeightCm, 2.0);
}

TEST(DocumentTextTest, StoredBandsReplaceTheConstructorsDefaults) {
    tLLDocument doc;
    auto* r = new tLLInforme(&doc);
    // Both heights differ from the default of 2 cm, so a band left over from the constructor would
    // be noticed.
    r->Bandas->GetBanda(0)->HeightCm = 1.25;
    r->AddBand(tLLTB_PiePagina)->HeightCm = 0.75;
    tLLDocument again;
    ASSERT_TRUE(LoadText(again, SaveText(doc)));
    tLLInforme* ar = ReportOf(again, 0);
    ASSERT_EQ(ar->ComponentCount(), 3);   // one background, one band list, one group list
    ASSERT_EQ(ar->Bandas->ComponentCount(), 2);
    EXPECT_EQ(ar->Bandas->GetBanda(0)->HeightCm, 1.25);
    EXPECT_EQ(ar->Bandas->GetBanda(1)->HeightCm, 0.75);
    // Bandas and Fondo must refer to children of this very report after loading. A pointer still
    // aimed at the objects made by the constructor, or an owner left unset, would show here.
    EXPECT_EQ(ar->Bandas->Owner(), ar);
    EXPECT_EQ(ar->Fondo->Owner(), ar);
}

TEST(DocumentTextTest, ClearFlagLeavesOnlyTheLoadedReports) {
    tLLDocument source;
    new tLLInforme(&source);
    std::string text = SaveText(source);
    tLLDocument doc;
    new tLLInforme(&doc);
    new tLLInforme(&doc);
    // Clearing covers the document's own properties as well as its children: this filter has to be
    // empty after the load although the loaded text does not mention it.
    doc.CondicionFiltroUsuario = "X";
    ASSERT_TRUE(LoadText(doc, text));
    EXPECT_EQ(doc.ComponentCount(), 1);
    EXPECT_EQ(doc.CondicionFiltroUsuario, "");

    tLLDocument kept;
    new tLLInforme(&kept);
    // With the flag off the loaded report joins the existing one, hence 1 + 1 = 2.
    ASSERT_TRUE(LoadText(kept, text, nullptr, false));
    EXPECT_EQ(kept.ComponentCount(), 2);
}

TEST(DocumentTextTest, EmptyTextLoadsAsSuccessAndAddsNothing) {
    tLLDocument doc;
    new tLLInforme(&doc);
    EXPECT_TRUE(LoadText(doc, "", nullptr, false));
    EXPECT_EQ(doc.ComponentCount(), 1);
    // Clearing happens even when there is nothing to read, so the report that survived the first
    // call is gone after this one.
    EXPECT_TRUE(LoadText(doc, "", nullptr, true));
    EXPECT_EQ(doc.ComponentCount(), 0);
}

TEST(DocumentTextTest, TextThatIsNoComponentTextFailsWithoutReading) {
    tLLDocument doc;
    // Malformed text is reported through the return value; the loader does not let an exception
    // out.
    EXPECT_FALSE(LoadText(doc, "this is not a document"));
    EXPECT_EQ(doc.ComponentCount(), 0);
}

TEST(DocumentTextTest, UnknownClassOrBadValueFailsButKeepsWhatWasRead) {
    tLLDocument source;
    auto* first = new tLLInforme(&source);
    first->SQL = "SELECT 1";
    std::string text = SaveText(source);
    // A second report holding an unregistered item class and a bad value.
    std::string bad = text.substr(0, text.rfind("end\n")) +
                      "  object tLLInforme\n    SQL = 'SELECT 2'\n    ImprimirMembretes = Maybe\n"
                      "    object tLLMisterio\n    end\n  end\nend\n";
    tLLDocument doc;
    EXPECT_FALSE(LoadText(doc, bad));
    ASSERT_EQ(doc.ComponentCount(), 2);
    EXPECT_EQ(ReportOf(doc, 0)->SQL, "SELECT 1");
    EXPECT_EQ(ReportOf(doc, 1)->SQL, "SELECT 2");
    // A value that cannot be read leaves the property as the constructor set it, which is true.
    EXPECT_TRUE(ReportOf(doc, 1)->ImprimirMembretes);
    // The second report stores no band list, so it still has its default detail band.
    EXPECT_EQ(ReportOf(doc, 1)->Bandas->ComponentCount(), 1);
}

TEST(DocumentTextTest, FailedLoadStillAddsTheLetterheads) {
    tLLDocument letter;
    new tLLInforme(&letter);
    std::string letterText = SaveText(letter);
    tLLDocument doc;
    // Nada is not a property of the report, so the load returns false. The report created before
    // the error stays, and the letterhead merge still runs on it.
    EXPECT_FALSE(LoadText(doc, "object tLLDocument\n  object tLLInforme\n    Nada = 1\n  end\nend\n", &letterText));
    ASSERT_EQ(doc.ComponentCount(), 1);
    EXPECT_EQ(ReportOf(doc, 0)->Bandas->GetBanda(0)->TipoBanda, tLLTB_MembretePagina);
}

TEST(DocumentTextTest, SavingIntoALongerStreamLeavesOnlyTheNewText) {
    tLLDocument doc;
    // The new text is only 23 bytes long, so the stream has to be cut to length; otherwise 4977
    // old characters would trail behind it.
    TStringStream out(std::string(5000, 'x'));
    SaveDocumentToText(&doc, out);
    EXPECT_EQ(out.DataString(), "object tLLDocument\nend\n");
}

TEST(DocumentTextTest, DocumentNameIsAlwaysEmptyWhenStored) {
    tLLDocument doc;
    doc.SetName("Listado");
    // A stored name would appear between "object" and the class, as in "object Listado:
    // tLLDocument".
    EXPECT_EQ(SaveText(doc), "object tLLDocument\nend\n");
}

TEST(DocumentTextTest, TextAndBinaryFormsConvertBothWays) {
    tLLDocument doc;
    BuildRichDocument(doc);
    std::string text = SaveText(doc);
    std::string binary = ObjectTextToBinary(text);
    // These four bytes are the signature that opens the binary form of a component.
    EXPECT_EQ(binary.substr(0, 4), "TPF0");
    EXPECT_EQ(ObjectBinaryToText(binary), text);
}

}  // namespace
