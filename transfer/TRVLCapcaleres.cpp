// transfer/TRVLCapcaleres.cpp: letterheads and e-mail footer of a company.
#include "transfer/TRVLCapcaleres.h"

#include <memory>

#include "core/ZQ7Funcions.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinPath.h"
#include "platform/win/WinFiles.h"
#include "platform/sql/SqlConnection.h"
#include "reports/LlistatsMotorBanda.h"
#include "reports/LlistatsMotorDocument.h"
#include "reports/LlistatsMotorFormula.h"
#include "reports/LlistatsMotorInforme.h"
#include "reports/LlistatsMotorLlegirIfrZQ7.h"
#include "reports/LlistatsMotorLlegiriGuardar.h"
#include "reports/LlistatsMotorRtf.h"
#include "richtext/ZQ7WP.h"
#include "transfer/TRResultat.h"
#include "transfer/TRTRAR.h"
#include "transfer/TRVLDocuments.h"
#include "transfer/TRVLTRAR.h"
#include "xbase/ZQ7TAULA.h"

namespace {

// The reader's result is widened here: a zero-length layout counts as success whatever
// LLlegirIfrZQ7 returns, so a company with no letterhead raises no false alarm. The new report is
// created under doc and stays there even when reading fails.
bool ReadLetterhead(tLLDocument& doc, TStream& layout, const tZQ8DefTaules& definitions, const char* condition) {
    auto* report = new tLLInforme(&doc);
    // The caller may leave the stream at any position, so it is rewound before reading.
    layout.Seek(0, soBeginning);
    bool empty = layout.Size() == 0;
    bool ok = tLLTransformaIFRZQ7::Generic().LLlegirIfrZQ7(report, layout, definitions, "MEMBRETE");
    // Only band 0 gets the page condition and the page header type; later bands stay as they were
    // read, and a layout that yields no bands skips this step.
    if (report->Bandas->ComponentCount() > 0) {
        tLLBanda* band = report->Bandas->GetBanda(0);
        band->FormulaCondicionImpresion = condition;
        band->TipoBanda = tLLTB_CabeceraPagina;
    }
    RenameLetterheadFieldsOfReport(report);
    // The saved report carries no query of its own.
    report->SQL.clear();
    return ok || empty;
}

}  // namespace

// Two old names end up as I_LOCALID, so the change cannot be undone: "I_LOC_IMP+I_LOC_PRES"
// becomes "I_LOCALID+I_LOCALID". No new name is also an old one, so the order of the three calls
// does not matter.
std::string RenameLetterheadFields(const std::string& Text) {
    std::string r = ReplaceName(Text, "I_LOC_IMP", "I_LOCALID", false);
    r = ReplaceName(r, "I_DOM_PRES", "I_DOMICIL", false);
    return ReplaceName(r, "I_LOC_PRES", "I_LOCALID", false);
}

// Covers the direct children of each band: the print condition of every tLLfItem, and also the
// formula text where the item is a tLLFormula. The bands' own conditions are left alone.
void RenameLetterheadFieldsOfReport(tLLInforme* Report) {
    for (int i = 0; i < Report->Bandas->ComponentCount(); ++i) {
        tLLBanda* band = Report->Bandas->GetBanda(i);
        if (!band) continue;
        for (int j = 0; j < band->ComponentCount(); ++j) {
            auto* item = dynamic_cast<tLLfItem*>(band->Components(j));
            if (!item) continue;
            item->FormulaCondicionImpresion = RenameLetterheadFields(item->FormulaCondicionImpresion);
            if (auto* f = dynamic_cast<tLLFormula*>(item)) f->Formula = RenameLetterheadFields(f->Formula);
        }
    }
}

bool ConvertLetterheads(TStream& FirstPageLayout, TStream& OtherPagesLayout, TStream& Target,
                        const tZQ8DefTaules& Definitions) {
    RegisterReportClasses();
    tLLDocument doc(nullptr);
    bool ok = ReadLetterhead(doc, FirstPageLayout, Definitions, "(PAGINA=1)");
    // The call stands to the left of && so that the second layout is read even if the first
    // failed; with ok first, short-circuiting would drop the second report.
    ok = ReadLetterhead(doc, OtherPagesLayout, Definitions, "(PAGINA>1)") && ok;
    SaveDocumentToText(&doc, Target);
    return ok;
}

// Empty input skips the loading and gives a valid document with an empty text, which the caller
// uses as its fallback. Text the editor refuses raises EConvertError.
std::string FooterDocument(const std::string& Rtf) {
    RegisterReportClasses();
    tLLDocument doc(nullptr);
    auto* merge = new tLLFusionRTF(&doc);
    auto* text = new tLLRTF(merge);
    text->Titulo = "Pi\xE9 eMail";
    if (!Rtf.empty()) {
        TZQ7WPRichText editor;
        TStringStream in(Rtf);
        if (!editor.LoadFromStream(in, "", true)) throw EConvertError("the e-mail footer is not rich text");
        text->Editor.Text = editor.Text();
    }
    TStringStream out;
    SaveDocumentToText(&doc, out);
    return out.DataString();
}

void TransferLetterheadsAndFooter(const std::string& ProductCode, const std::string& DataFolder,
                                  const std::string& Company, TSqlConnection& Connection,
                                  const tZQ8DefTaules& Definitions,
                                  const std::function<void(const std::string&)>& Warn) {
    // Calling an empty std::function throws, so Warn is tested first.
    auto warn = [&](const std::string& what) {
        if (Warn) Warn("Empresa " + Company + ": " + what);
    };
    try {
        // Without the older table, or without its record, there is nothing to move.
        const std::string file = ProductCode + "INC" + NormalizeTwoDigitCode(Company) + ".DBF";
        std::string folder = DataFolder;
        // An empty folder stays empty, since a lone separator would point to the root of the
        // drive. The adjusted path serves the existence check only.
        if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
        if (!FileExists(MapPath(folder + file))) return;
        auto table = std::make_unique<TZQ7Taula>(nullptr);
        table->SetSubdir(DataFolder);
        table->SetTableName(file);
        table->OpenWithRetry();
        table->First();
        if (table->Eof()) return;
        // Reads from the current record, so it must run before the table is closed. Damaged data
        // gives a warning, and the part that could be inflated is still used.
        auto blob = [&](const char* field, const char* what) {
            bool whole = true;
            std::string data = InflateLenient(ReadOldMemo(table->FieldByName(field)), &whole);
            // The literal is split because a hex escape takes in every hex digit that follows, and
            // the "d" of "do" is one.
            if (!whole) warn(std::string(what) + " se ha le\xED" "do s\xF3lo en parte");
            return data;
        };
        TStringStream first(blob("I_CINFORME", "el membrete de la primera p\xE1gina"));
        TStringStream other(blob("I_CPAGINA", "el membrete de las dem\xE1s p\xE1ginas"));
        std::string footer = blob("I_PPEMAIL", "el pie de los correos");
        table->Close();
        TStringStream letterheads;
        if (!ConvertLetterheads(first, other, letterheads, Definitions))
            warn("un membrete no se ha podido convertir entero");
        std::string footerDoc;
        // This inner try confines a bad footer to the footer: an empty one replaces it and the
        // letterheads are still saved.
        try {
            footerDoc = FooterDocument(footer);
        } catch (const Exception& e) {
            warn("el pie de los correos no se ha convertido: " + e.Message);
            footerDoc = FooterDocument("");
        }
        TSqlQuery q(Connection);
        // Company plays no part in this statement: it selects the source table and labels the
        // warnings, while ProductCode and Connection alone decide what is updated. The parameters
        // must follow the order of the two question marks.
        q.SQL = "UPDATE " + ProductCode + "INI SET I_MEMBRETE = ?, I_PIEEMAIL = ?";
        q.Params = {MemoValue(letterheads.DataString()), MemoValue(footerDoc)};
        if (q.ExecSQL() == 0) warn("no hay fila de configuraci\xF3n donde guardar los membretes");
    } catch (const Exception& e) {
        warn("no se han traspasado los membretes ni el pie de los correos: " + e.Message);
    } catch (const std::exception& e) {
        warn(std::string("no se han traspasado los membretes ni el pie de los correos: ") + e.what());
    }
}

void TransferLetterheadSettings(const std::string& ProductCode, const std::string& DataFolder,
                                const std::string& Company, TSqlConnection& Connection,
                                const tZQ8DefTaules& Definitions) {
    TransferLetterheadsAndFooter(ProductCode, DataFolder, Company, Connection, Definitions,
                                 [](const std::string& text) { AddTransferWarning(text); });
}
