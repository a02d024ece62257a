// The units of the company windows: opening, creating and deleting,
// renumbering companies and bringing their files to the current format.
#include <memory>

#include "apps/zqwin/ZqwinStart.h"
#include "apps/zqwin/ZqwinUnits.h"
#include "core/ZQ7VGLOB.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "shell/ZQ7EMPSE.h"
#include "shell/windows/ZQ7EMPCF.h"
#include "xbase/windows/ZQ7EMPL.h"

namespace {

// The company windows open companies as a program a person started does,
// not as a child of the product.
template <typename F>
void AsOwnProgram(F&& Step) {
    TZQ7GLOB& g = *ZQ7GLOB;
    const std::string host = g.HostProgramCode;
    g.HostProgramCode.clear();
    try {
        Step();
    } catch (...) {
        g.HostProgramCode = host;
        throw;
    }
    g.HostProgramCode = host;
}

// ZQ7EMPL: the company window over the user's data folder; OK opens the
// chosen company in place of the open one.
void RunOpenCompany(const TZqwinStart&) {
    InstallCompanySessionWindows();
    TZQ7GLOB& g = *ZQ7GLOB;
    AsOwnProgram([&] {
        auto w = std::make_unique<TZQ7FEMPL>(nullptr);
        w->CompanyTablePrefix = g.TablePrefix + "INI";
        ShowCompanyWindow(w.release());
    });
}

// ZQ7EMPC: the company maintenance window; a company created opens.
void RunCreateDeleteCompany(const TZqwinStart&) {
    InstallCompanySessionWindows();
    TZQ7GLOB& g = *ZQ7GLOB;
    bool created = false;
    AsOwnProgram([&] {
        TZQ7FEMPC w(nullptr);
        w.CompanyTablePrefix = g.TablePrefix + "INI";
        w.ShowMasterRow = false;
        w.ShowCurrentCompany = true;
        w.SetNoDelete(false);
        w.SetDataFolder(g.DataFolder);
        created = w.ShowModal() == mrOk;
    });
    if (created) OpenZqwinCompany(g.CompanyNumber);
}

// The utilities run with the company closed; the company the globals then
// name opens again (the new number when the open company was renumbered).
template <typename Window>
void RunWithCompanyClosed() {
    InstallCompanySessionWindows();
    if (!SwitchCompanySession(3, true)) return;
    SwitchCompanySession(1, false);
    AsOwnProgram([] {
        Window w(nullptr);
        w.ShowModal();
    });
    if (CompanyIsOpen()) OpenZqwinCompany(ZQ7GLOB->CompanyNumber);
}

}  // namespace

void AddCompanyUnits(TZqwinUnits& Units) {
    Units.push_back({"ZQ7EMPL", "", "the company window: opens the chosen company", RunOpenCompany, false});
    Units.push_back({"ZQ7EMPC", "", "creating and deleting companies: a new number is made from the master company; a row "
                     "dragged onto a folder of the tree (F3) copies the company there",
                     RunCreateDeleteCompany, false});
    Units.push_back({"ZQ7UTCN", "", "the company number change: a company's files and images renumbered",
                     [](const TZqwinStart&) { RunWithCompanyClosed<TZQ7UTCNF>(); }, false});
    Units.push_back({"ZQ7TREM", "", "the company file transformation: every company of the folder opened once",
                     [](const TZqwinStart&) { RunWithCompanyClosed<TZQ7FTREM>(); }, false});
}
