// The printer slot's centring test page.
#include "shell/ZQ7TERM.h"

#include "core/ZQ7VGLOB.h"
#include "expr/aliases.h"
#include "listing/CINFORME.h"
#include "listing/INFORME3.h"
#include "listing/ListingJobs.h"
#include "platform/rtl/SysUtils.h"
#include "printing/TaulesTemporals.h"
#include "xbase/ZQ7TAULA.h"

namespace {

// The one record of the test page: the corrections the report took.
bool FillCentringTestTable(ListingJob& Job) {
    TLlistaAliases* aliases = Job.Runner ? Job.Runner->LListaAliases() : nullptr;
    if (!aliases) return true;
    TInforme& report = Job.Runner->GetReport();
    TZQ7TaulaAmbTemporal* table = nullptr;
    if (CreateExclusiveTemporaryTable(table, "ZQ7CENT", aliases, {{"CORR_H", 1, 4, 0}, {"CORR_V", 1, 4, 0}})) {
        table->Append();
        // As texts: the page shows them as they are, whatever the listing's number format.
        table->FieldByName("CORR_H")->SetAsString(IntToStr(report.OffsetH));
        table->FieldByName("CORR_V")->SetAsString(IntToStr(report.OffsetV));
        table->Post();
        table->First();
        ReopenTableShared(table);
    }
    table->First();
    for (int i = 0; i < aliases->Count(); ++i)
        if (SameText(aliases->GetItem(i).Name, "ZQ7CENT")) aliases->GetItem(i).Visible = true;
    return false;
}

}  // namespace

void PrintCentringTest(int Slot, bool Background) {
    TZQ7GLOB& g = *ZQ7GLOB;
    const int slot = Slot == 2 ? 2 : 1;
    g.PrinterConfiguration.Settings = g.PrinterSettings[static_cast<size_t>(slot - 1)];
    const std::string mark(1, '\x02');
    RunListing(Background, ldPrinter, "ZQ7CENTR", 11099, {-1}, {""},
               {mark + "OBLIGAIMPRESORA" + mark + IntToStr(slot), mark + "NO_PAUTADO" + mark}, FillCentringTestTable);
}
