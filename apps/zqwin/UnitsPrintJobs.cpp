#include "apps/zqwin/ZqwinUnits.h"

#include "core/windows/ZQ7VGLOBF.h"
#include "listing/CINFORME.h"
#include "listing/INFORME3.h"
#include "listing/ListingJobs.h"
#include "listing/LlibreriaInformes.h"
#include "listing/windows/ZQ7FIMTH.h"
#include "platform/db/DB.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "xbase/ZQ7FIDX.h"

namespace {

// ZQ7FIMTH [LISTING [COUNT]]: LISTING of the company's listing library is
// printed COUNT times (3 when not given) as background jobs, one after the
// other, while the jobs window shows them.
void RunPrintJobs(const TZqwinStart& Start) {
    InstallPrintJobsWindow();
    struct Free {
        ~Free() { FreePrintJobsWindow(); }
    } free;
    if (!Start.Args.empty()) {
        // The listing libraries' indexes are rebuilt when missing and the
        // listing classes are known, as in the framework's programs (zqwin
        // itself does neither yet).
        InstallTableTools();
        RegisterListingClasses();
        OpenListingLibraries();
        const int count = Start.Args.size() > 1 ? StrToIntDef(Start.Args[1], -1) : 3;
        if (count < 1) throw Exception("COUNT must be a number of prints, not " + Start.Args[1]);
        // The listing's own tables open on the job's thread.
        auto openTables = [](ListingJob& Job) {
            if (TDataSet* t = Job.Runner->GetReport().MainTable(); t && !t->Active()) t->Open();
            return false;
        };
        for (int i = 0; i < count; ++i)
            if (RunListing(true, ldPrinter, Start.Args[0], 0, {}, {}, {}, openTables) != 0) break;
    }
    TZQ7FIMTH* window = PrintJobsWindow();
    window->RefreshJobList();
    PlaceFormStandard(window);
    window->ShowModal();
    // Closing with jobs pending asks; No waits for them to print.
    if (!ConfirmStopPrintJobs()) WaitForPrintJobs();
}

}  // namespace

void AddPrintJobsUnits(TZqwinUnits& Units) {
    Units.push_back({"ZQ7FIMTH", "[LISTING [COUNT]]",
                     "the print jobs window; LISTING printed COUNT times (3) as background jobs first", RunPrintJobs});
}
