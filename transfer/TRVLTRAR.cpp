// transfer/TRVLTRAR.cpp: the payroll product's transfer driver.
#include "transfer/TRVLTRAR.h"

#include <iterator>
#include <optional>

#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "platform/rtl/Exceptions.h"
#include "platform/sql/SqlConnection.h"
#include "sqldb/ZQ8DefsFuncions.h"
#include "transfer/TRResultat.h"
#include "transfer/TRTRAR.h"
#include "transfer/TRTRARF.h"
#include "transfer/TRVLPatro.h"
#include "xbase/ZQ7TAULA.h"

namespace {

std::string LanguageText(int Number) { return ZQ7GLOB->Idioma ? ZQ7GLOB->Idioma->Text(Number) : std::string(); }

void ShowCaption(TTRTRARView& Window, int Number) {
    Window.SetStepCaption(PayrollStepCaption(Number));
    Window.ProcessMessages();
}

bool Cancelled(TTRTRARView& Window) { return Window.ModalResult() != 0; }

// The image step's cancel ends only that step. The window's view has no way
// to set its result back, so the transfer window is reached directly.
void ResetModalResult(TTRTRARView& Window) {
    if (Window.ModalResult() == 0) return;
    if (auto* f = dynamic_cast<TTRTRARF*>(&Window)) f->Window().SetModalResult(trmrNone);
}

using TTableStep = int (*)(const std::string&, const std::string&, const std::string&, TTRTRARView*,
                           TSqlConnection&);

struct TStepEntry {
    int caption;
    TTableStep step;
    // Writes its own table only (none of the key tables): the employer and
    // worker key lists are kept from one such step to the next.
    bool ownTableOnly = false;
    const TVLSourceSpec* source = nullptr;   // its older table, opened ahead by the step before
};

// The order carries the references: each step reads back the keys that the
// steps before it wrote.
const TStepEntry kTableSteps[] = {
    {19118, TransferVLCAL},        {19120, TransferVLBAS},        {19122, TransferVLCOT},
    {19123, TransferVLCTR},        {19124, TransferVLEPI},        {19125, TransferVLTCO},
    {19126, TransferVLIRP},        {19112, TransferVLCON},        {19116, TransferVLNIV},
    {19113, TransferVLEMP, false, &kVLEMPSource},
    {19112, TransferVLPEI},
    {19114, TransferVLTRA, false, &kVLTRASource},
    {19127, TransferVLAFI, true, &kVLAFISource},
    {19121, TransferVLVSL, true, &kVLVSLSource},
    {19115, TransferVLSAL, true, &kVLSALSource},
    {19128, TransferVLABV, true, &kVLABVSource},
    {19129, TransferVLLBC, true, &kVLLBCSource},
    {19119, TransferVLLCS, true, &kVLLCSSource},
    {19130, TransferVLPER, true, &kVLPERSource},
    {19117, TransferVLINT, true, &kVLINTSource},
};

bool ImagesWanted(const std::string& DataFolder, const std::string& Company) {
    auto ini = OpenOldPayrollTable(DataFolder, "VLINI", Company);
    ini->First();
    TField* f = ini->Eof() ? nullptr : ini->FindField("I_IMAGENES");
    std::string answer = f ? f->AsString() : std::string();
    ini->Close();
    return IsYesAnswer(answer);
}

}  // namespace

void TransferPayrollCompany(TTRTRARView& Window, TSqlConnection& Connection, const std::string& ProductCode,
                            const std::string& DataFolder, const std::string& Company) {
    TransferWarningCount = 0;
    tZQ8DefTaules definitions;
    if (ProcedureTableDefinitionsCallback) ProcedureTableDefinitionsCallback(definitions, 0);

    ShowCaption(Window, 19110);
    int version = TransferVLINI(ProductCode, DataFolder, Company, &Window, Connection);
    if (version != 0) {
        Window.ReportError(LanguageText(version < 0 ? 19050 : 19051));
        Window.SetStepCaption(LanguageText(19056));
        throw Exception("");
    }
    if (Cancelled(Window)) return;

    ShowCaption(Window, 471);
    TransferCompanyUserAccess(ProductCode, DataFolder, Company, Connection);
    if (Cancelled(Window)) return;
    ShowCaption(Window, 473);
    TransferGridConfigurations(ProductCode, DataFolder, Connection);
    if (Cancelled(Window)) return;
    ShowCaption(Window, 19041);
    TransferPredefinedValues(ProductCode, DataFolder, Company, Connection, {"VLEMP", "VLTRA"});
    if (Cancelled(Window)) return;
    ShowCaption(Window, 19110);
    TransferLetterheadSettings(ProductCode, DataFolder, Company, Connection, definitions);
    if (Cancelled(Window)) return;

    std::optional<TVLKeptKeys> kept;
    // the workers step hands its workers on to the key lists kept after it
    std::optional<TVLWorkersLeft> left;
    // a source opened ahead and not taken closes with the run, whatever ends it
    struct TAheadGuard {
        ~TAheadGuard() { CloseSourcesOpenedAhead(); }
    } ahead;
    const size_t steps = std::size(kTableSteps);
    for (size_t i = 0; i < steps; ++i) {
        const TStepEntry& s = kTableSteps[i];
        if (!s.ownTableOnly) {
            kept.reset();
            left.reset();
            if (s.step == TransferVLTRA) left.emplace(Connection);
        } else if (!kept) {
            kept.emplace(Connection, left ? &*left : nullptr);
            left.reset();
        }
        // a step that reads no older table of its own (the employers' extra
        // payments) leaves the one after it to be opened ahead
        const TVLSourceSpec* next = nullptr;
        for (size_t j = i + 1; j < steps && !next; ++j) next = kTableSteps[j].source;
        SetNextStepSource(DataFolder, Company, next);
        ShowCaption(Window, s.caption);
        s.step(ProductCode, DataFolder, Company, &Window, Connection);
        if (Cancelled(Window)) return;
    }
    CloseSourcesOpenedAhead();
    kept.reset();
    left.reset();

    if (ImagesWanted(DataFolder, Company)) {
        TransferImagesAndAnnexes({"VLCON", "VLEMP", "VLTRA"}, DataFolder, ZQ8Funcions::ValInt(Company), Connection);
        ResetModalResult(Window);
        if (Cancelled(Window)) return;
    }

    ShowCaption(Window, 19054);
    TransferExtraFieldLayout(DataFolder, Company, "VLINI", "I_VERDAT", Connection);
    TransferExtraFieldLayout(DataFolder, Company, "VLEMP", "COMENTARIO", Connection);
    if (Cancelled(Window)) return;

    if (TransferWarningCount <= 0) {
        TSqlTable ini(Connection, "VLINI");
        ini.Open();
        ini.Edit();
        ini.SetField("I_VERDAT", TSqlValue::FromText("18.E000"));
        ini.Post();
        ini.Close();
    } else {
        Window.SetWarningsRecorded(true);
    }
}
