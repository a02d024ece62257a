/*
 * Writes report documents as component text and rebuilds them from it. Both directions pass
 * through a binary component stream in memory: saving turns binary into text, while loading turns
 * text into binary and lets a reader fill a document the caller already owns. After the read, each
 * report's background, bands and groups are bound again, and then letterhead bands are added. A
 * letterhead document is loaded by the same routine into a temporary document, and its bands are
 * copied by streaming them.
 */
#include "reports/LlistatsMotorLlegiriGuardar.h"
#include "reports/LlistatsMotorRtfMembretes.h"

#include <memory>
#include <vector>

#include "platform/rtl/ComponentStreams.h"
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
#include "reports/LlistatsMotorPDF.h"
#include "reports/LlistatsMotorRtf.h"

void RegisterReportClasses() {
    // The static's initialiser runs on the first call only, so every entry point that streams
    // components can call this freely.
    static const bool done = [] {
        RegisterClasses({tLLDocument::Class(), tLLInforme::Class(), tLLRTF::Class(), tLLFusionRTF::Class(),
                         tLLPDF::Class(), tLLBandas::Class(), tLLBanda::Class(), tLLFondo::Class(), tLLGrupos::Class(),
                         tLLGrupo::Class(), tLLFormula::Class(), tLLEtiqueta::Class(), tLLLinea::Class(),
                         tLLFigura::Class(), tLLImagen::Class(), tLLCodigoBarras::Class(), tLLGrafico::Class()});
        return true;
    }();
    (void)done;
}

void SaveDocumentToText(tLLDocument* document, TStream& output) {
    RegisterReportClasses();
    // This clears the name on the caller's own document, and it stays cleared after the save.
    document->SetName("");
    TMemoryStream binary;
    WriteComponentToStream(binary, document);
    // Emptying the output first keeps the tail of a longer earlier text from surviving behind a
    // shorter new one.
    output.SetPosition(0);
    output.SetSize(0);
    binary.SetPosition(0);
    ObjectBinaryToText(binary, output);
}

namespace {

// The stored background, bands and groups take the place of those the
// report's constructor made; the references are never read from the text.
void RebindReportParts(tLLInforme* report) {
    // The last match wins, since stored parts follow the constructor's. Bands and groups must also
    // have content to qualify. With an empty and a filled tLLBandas the filled one is kept; with
    // two empty tLLGrupos neither is, so a third is created below and both are deleted.
    tLLFondo* fondo = nullptr;
    tLLBandas* bandas = nullptr;
    tLLGrupos* grupos = nullptr;
    for (int i = 0; i < report->ComponentCount(); ++i) {
        TComponent* c = report->Components(i);
        if (auto* f = dynamic_cast<tLLFondo*>(c)) fondo = f;
        else if (auto* b = dynamic_cast<tLLBandas*>(c); b && b->ComponentCount() > 0) bandas = b;
        else if (auto* g = dynamic_cast<tLLGrupos*>(c); g && g->Count() > 0) grupos = g;
    }
    if (!fondo) fondo = new tLLFondo(report);
    if (!bandas) bandas = new tLLBandas(report);
    if (!grupos) grupos = new tLLGrupos(report);
    report->Fondo = fondo;
    report->Bandas = bandas;
    report->Grupos = grupos;
    // Deleting a component shortens the list being indexed, so the surplus parts are gathered
    // first and deleted afterwards, once the report's pointers no longer refer to them.
    std::vector<TComponent*> spare;
    for (int i = 0; i < report->ComponentCount(); ++i) {
        TComponent* c = report->Components(i);
        if ((dynamic_cast<tLLFondo*>(c) && c != fondo) || (dynamic_cast<tLLBandas*>(c) && c != bandas) ||
            (dynamic_cast<tLLGrupos*>(c) && c != grupos))
            spare.push_back(c);
    }
    for (TComponent* c : spare) delete c;
}

}  // namespace

bool LoadDocumentFromText(tLLDocument* document, TStream& text, TStream* letterheadDocument, bool clear,
                          TStream* rtfLetterheads) {
    RegisterReportClasses();
    if (clear) {
        while (document->ComponentCount() > 0) delete document->Components(document->ComponentCount() - 1);
        document->CondicionFiltroUsuario.clear();
    }
    // Empty text counts as a successful load and returns before any letterhead is applied.
    if (text.Size() == 0) return true;
    TMemoryStream binary;
    try {
        ObjectTextToBinary(text, binary);
    } catch (...) {
        return false;
    }
    bool result = true;
    try {
        binary.SetPosition(0);
        TReader reader(binary, 8192);
        // An unknown class or a bad value fails the load, but what was read
        // before it, and the components around it, stay in the document.
        reader.OnError = [&result](TReader&, const std::string&, bool& handled) {
            // Marking the error handled lets the reader go on; the captured flag carries the
            // failure to the return value.
            result = false;
            handled = true;
        };
        reader.ReadRootComponent(document);
        for (int i = 0; i < document->ComponentCount(); ++i)
            if (auto* report = dynamic_cast<tLLInforme*>(document->Components(i))) RebindReportParts(report);
    } catch (...) {
        result = false;
    }
    // Letterheads are also added after a partial read, and their own loading does not change the
    // result.
    ApplyLetterheadsAfterLoad(document, letterheadDocument, rtfLetterheads);
    return result;
}

void ApplyLetterheadsAfterLoad(tLLDocument* document, TStream* letterheadDocument, TStream* rtfLetterheads) {
    if (letterheadDocument) {
        auto temp = std::make_unique<tLLDocument>(nullptr);
        // Null letterhead streams stop the recursion at one level.
        LoadDocumentFromText(temp.get(), *letterheadDocument, nullptr, true, nullptr);
        CopyLetterheadBand(document, temp.get());
    }
    if (rtfLetterheads) ApplyRtfLetterheads(document, *rtfLetterheads);
}

void CopyLetterheadBand(tLLDocument* target, tLLDocument* letterheads) {
    for (int i = 0; i < letterheads->ComponentCount(); ++i) {
        auto* source = dynamic_cast<tLLInforme*>(letterheads->Components(i));
        if (!source || !source->Bandas || source->Bandas->ComponentCount() == 0) continue;
        tLLBanda* band = source->Bandas->GetBanda(0);
        if (!band) continue;
        // Every target report receives the first band of each letterhead report: two letterhead
        // reports and three targets give six new bands.
        for (int j = 0; j < target->ComponentCount(); ++j)
            if (auto* report = dynamic_cast<tLLInforme*>(target->Components(j))) AppendLetterheadBand(band, report);
    }
}

void AppendLetterheadBand(tLLBanda* source, tLLInforme* target) {
    RegisterReportClasses();
    tLLBanda* band = target->AddBand(tLLTB_MembretePagina);
    TMemoryStream s;
    WriteComponentToStream(s, source);
    s.SetPosition(0);
    TReader reader(s, 32768);
    reader.ReadRootComponent(band);
    // The read brought in the source's properties, so the name is cleared to avoid duplicates
    // within one owner, and the band type is set again whatever the source held.
    band->SetName("");
    band->TipoBanda = tLLTB_MembretePagina;
}
