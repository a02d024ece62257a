#include "apps/zqwin/ZqwinUnits.h"

// ---- the print bar's listings: available companies and the global edit ----
#include <filesystem>
#include <system_error>

#include "core/ZQ7VGLOB.h"
#include "core/windows/ZQ7VGLOBF.h"
#include "apps/zqwin/PayrollFiles.h"
#include "apps/zqwin/ZqwinListing.h"
#include "core/ZQ7Fitxers.h"
#include "listing/windows/ListingDesignF.h"
#include "maintenance/windows/GridLayouts.h"
#include "maintenance/windows/ZQ7DGRID.h"
#include "maintenance/windows/ZQ7EGP.h"
#include "platform/db/DB.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/QtText.h"
#include "xbase/ZQ7TAULA.h"
#include "listing/windows/ZQ7EMPL2.h"
#include "platform/rtl/WinPath.h"
#include "platform/ui/windows/Forms.h"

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

namespace {

void RunAvailableCompanies(const TZqwinStart&) {
    InstallShippedListings();
    InstallListingWindows();
    TZQ7Empl2F window(Application);
    PlaceFormStandard(&window);
    window.ShowModal();
}

// zqwin holds the company itself, as a program without a host, while a unit
// runs; the host program code comes back afterwards.
struct THostAside {
    TZQ7GLOB& g;
    std::string host;
    explicit THostAside(TZQ7GLOB& G) : g(G), host(G.HostProgramCode) { g.HostProgramCode.clear(); }
    ~THostAside() { g.HostProgramCode = host; }
};

// The global-edit listing of TABLE's grid: the grid as the user arranged it
// (its .CNG file, or the default columns), over the company's table.
void RunGlobalEditListing(const TZqwinStart& Start) {
    if (Start.Args.size() != 1) throw Exception("ZQ7EGP takes one table name, e.g. VLEMP");
    const std::string name = UpperCase(Start.Args[0]);
    const int file = PayrollFileNumber(name);
    if (file < 0) throw Exception("unknown table " + name + " (a payroll table such as VLEMP)");
    InstallShippedListings();
    InstallListingWindows();
    // zqwin holds the company itself, as a program without a host: the
    // request's print bar offers sending by fax or e-mail.
    TZQ7GLOB& g = *ZQ7GLOB;
    THostAside aside(g);
    TZQ7Taula own(nullptr);
    TZQ7Taula* table = &own;
    table->SetName(ZQ7GLOB->Fitxers[static_cast<size_t>(file)].Name);
    OpenTableByNumber(table, static_cast<int16_t>(file));
    TForm host(nullptr);
    host.SetBounds(0, 0, 1000, 400);
    TDataSource source(&host);
    source.SetDataSet(table);
    auto* grid = new TZQ7DBGrid(&host);
    grid->SetParent(&host);
    grid->SetBounds(0, 0, 1000, 400);
    grid->SetDataSource(&source);
    bool flag = false;
    std::string condition;
    RestoreGridLayout(*grid, file, table, flag, condition, 0, false);
    PrintGlobalEditGrid(grid, condition);
}

}  // namespace
// ---- end of the print bar's listings ----


// ---- the print preview (PREVIEW) ----
#include <cstdio>

#include "expr/aliases.h"
#include "platform/db/DB.h"
#include "listing/CINFORME.h"
#include "listing/INFORME3.h"
#include "listing/LlibreriaInformes.h"
#include "listing/windows/ListingDesignF.h"
#include "listing/windows/FInforme.h"
#include "listing/windows/PREVIEW.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "printing/windows/ZQ7PRWHCF.h"
#include "listing/PreviewHints.h"
#include "xbase/CampoDefs.h"

namespace {

// ---- the print preview (PREVIEW) ----
void RunPreviewUnit(const TZqwinStart& Start) {
    if (Start.Args.size() != 1) throw Exception("PREVIEW takes one listing: a name of the company library or an .IFR file");
    RegisterListingClasses();
    InstallListingWindows();
    InstallPreviewWindow();
    const std::string& listing = Start.Args[0];
    // zqwin holds the company itself, as a program without a host: its own
    // libraries open, and the preview offers defining and sending.
    TZQ7GLOB& g = *ZQ7GLOB;
    THostAside aside(g);
    TLlistaAliases aliases(nullptr);
    TInforme3 runner(nullptr);
    runner.SetLListaAliases(&aliases);
    if (SameText(ExtractFileExt(listing), ".IFR")) {
        runner.SetFitxerInforme(listing);
        TListingConnectionScope connections;
        ApplyReportSession(runner.GetReport());
    } else {
        OpenListingLibraries();
        LoadListingByName(runner, listing);
    }
    // The caller opens the listing's main table.
    if (TDataSet* t = runner.GetReport().MainTable()) t->Open();
    runner.Preview = true;
    const int result = runner.ShowPreviewWindow();
    const TFPreview& f = PreviewForm();
    // How the person left it, for whoever started the program.
    std::fprintf(stderr, "zqwin: preview left with %d at page %d of %d pages\n", result, f.LastPageShown,
                 f.LastPagesProduced);
    if (PreviewHintMode) std::fprintf(stderr, "zqwin: record hints on\n");
    std::fprintf(stderr, "zqwin: preview caption %s\n", FromQString(f.windowTitle()).c_str());
    std::fprintf(stderr, "zqwin: designer kind %d\n", static_cast<int>(DesignerKind));
    FreePreviewForm();
    // The define button: the designer on the request's listing, bound to
    // this run's tables and evaluator.
    if (result == 6 && !SameText(ExtractFileExt(listing), ".IFR"))
        std::fprintf(stderr, "zqwin: designer left with %d\n", RedefineRequestListing(listing, &runner));
    CloseListingLibraries();
}

// The chooser of the preview's record hint fields for TABLE's file (hint
// kind KIND, 0 when not given), as the preview opens it with a right click on
// a hint; this program's hint shows the file's first three offered fields.
void RunHintFieldChooser(const TZqwinStart& Start) {
    if (Start.Args.empty() || Start.Args.size() > 2) throw Exception("ZQ7PRWHC takes a table name and a hint kind");
    const std::string name = UpperCase(Start.Args[0]);
    const int file = PayrollFileNumber(name);
    if (file < 0) throw Exception("unknown table " + name + " (a payroll table such as VLEMP)");
    const int kind = Start.Args.size() > 1 ? StrToIntDef(Start.Args[1], -1) : 0;
    if (kind < 0) throw Exception("KIND must be a number, not " + Start.Args[1]);
    const ZQ7DefFitx& def = ZQ7GLOB->Fitxers[static_cast<size_t>(file)];
    std::string defaults;
    for (int i = 0, n = 0; def.FieldDefs && i < def.FieldDefs->Count() && n < 3; ++i) {
        const TCampoDef& d = def.FieldDefs->GetItem(i);
        if (d.Detail != 1 && d.Detail != 2) continue;
        defaults += (n++ ? ";" : "") + d.Name;
    }
    TZQ7PRWHCF window(Application);
    window.FileNumber = file;
    window.ListFileName = ZQ7GLOB->DataFolder + def.Name + IntToStr(kind) + std::string(1, ZQ7GLOB->UserLetter) + ".CNH";
    window.DefaultList = defaults;
    window.HintColour = static_cast<TColor>(def.GridFixedColour);
    window.Prepare();
    const int result = window.ShowModal();
    std::fprintf(stderr, "zqwin: hint fields left with %d\n", result);
}

}  // namespace

void AddListingUnits(TZqwinUnits& Units) {
    Units.push_back({"ZQ7EMPL2", "", "the available companies of the data folder, as a listing",
                     RunAvailableCompanies});
    Units.push_back({"ZQ7EGP", "TABLE", "the global-edit listing of TABLE's grid (columns of its .CNG file)",
                     RunGlobalEditListing});
    Units.push_back({"ZQ7PRWHC", "TABLE [KIND]",
                     "the preview's record hint fields of TABLE (hint kind KIND), as a right click on a hint opens them",
                     RunHintFieldChooser});
    Units.push_back({"PREVIEW", "LISTING", "runs a listing (company library name or .IFR file) into the preview",
                     RunPreviewUnit});
}
