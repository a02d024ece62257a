#include "apps/zqwin/ZqwinUnits.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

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

// Until Hold exists the first job waits before its listing runs, so that the
// others stay waiting in the queue; a stop request ends the wait.
bool waitForHold(const std::string& Hold, ListingJob& Job) {
    std::error_code ec;
    while (!std::filesystem::exists(Hold, ec)) {
        if (Job.Runner->GetReport().CancelRequest) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// ZQ7FIMTH [LISTING [COUNT [HOLD]]]: LISTING of the company's listing library
// is printed COUNT times (3 when not given) as background jobs, one after the
// other, while the jobs window shows them. With HOLD (a file name) the first
// job waits for that file before it prints.
void RunPrintJobs(const TZqwinStart& Start) {
    InstallPrintJobsWindow();
    struct Free {
        ~Free() { FreePrintJobsWindow(); }
    } free;
    // Whoever started the program hears how many jobs are left at each change.
    auto shown = ListingJobWindowHooks.QueueChanged;
    ListingJobWindowHooks.QueueChanged = [shown] {
        std::fprintf(stderr, "zqwin: %d print jobs\n", static_cast<int>(PrintJobQueue.size()));
        if (shown) shown();
    };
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
        const std::string hold = Start.Args.size() > 2 ? Start.Args[2] : std::string();
        for (int i = 0; i < count; ++i) {
            auto openTables = [hold = i == 0 ? hold : std::string()](ListingJob& Job) {
                if (!hold.empty() && waitForHold(hold, Job)) return true;
                if (TDataSet* t = Job.Runner->GetReport().MainTable(); t && !t->Active()) t->Open();
                return false;
            };
            if (RunListing(true, ldPrinter, Start.Args[0], 0, {}, {}, {}, openTables) != 0) break;
        }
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
    Units.push_back({"ZQ7FIMTH", "[LISTING [COUNT [HOLD]]]",
                     "the print jobs window; LISTING printed COUNT times (3) as background jobs first, the first "
                     "waiting until the file HOLD exists",
                     RunPrintJobs});
}
