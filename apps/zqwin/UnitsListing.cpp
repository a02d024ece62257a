#include "apps/zqwin/ZqwinUnits.h"

// ---- the print bar's listings: available companies and the global edit ----
#include <filesystem>
#include <system_error>

#include "core/ZQ7VGLOB.h"
#include "core/windows/ZQ7VGLOBF.h"
#include "listing/windows/ListingDesignF.h"
#include "listing/windows/ZQ7EMPL2.h"
#include "platform/rtl/WinPath.h"
#include "platform/ui/windows/Forms.h"

namespace {

// The program listing library is built beside the programs; a program folder
// without one gets it, as the installation would put it there.
void InstallShippedListings() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path programs = fs::read_symlink("/proc/self/exe", ec).parent_path();
    if (ec) return;
    const TZQ7GLOB& g = *ZQ7GLOB;
    const fs::path target = MapPath(g.ProgramYearFolder());
    if (target.empty() || fs::exists(target / (g.TablePrefix + "LRM.DBF"), ec)) return;
    for (const char* ext : {".DBF", ".FPT", ".CDX"})
        fs::copy_file(programs / (g.TablePrefix + "LRM" + ext), target / (g.TablePrefix + "LRM" + ext), ec);
}

void RunAvailableCompanies(const TZqwinStart&) {
    InstallShippedListings();
    InstallListingWindows();
    TZQ7Empl2F window(Application);
    PlaceFormStandard(&window);
    window.ShowModal();
}

}  // namespace
// ---- end of the print bar's listings ----

void AddListingUnits(TZqwinUnits& Units) {
    Units.push_back({"ZQ7EMPL2", "", "the available companies of the data folder, as a listing",
                     RunAvailableCompanies});
}
