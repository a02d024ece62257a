#include "apps/zqwin/ZqwinUnits.h"

#include <cstdio>

#include "expr/aliases.h"
#include "platform/db/DB.h"
#include "listing/CINFORME.h"
#include "listing/INFORME3.h"
#include "listing/LlibreriaInformes.h"
#include "listing/windows/ListingDesignF.h"
#include "listing/windows/PREVIEW.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace {

// ---- the print preview (PREVIEW) ----
void RunPreviewUnit(const TZqwinStart& Start) {
    if (Start.Args.size() != 1) throw Exception("PREVIEW takes one listing: a name of the company library or an .IFR file");
    RegisterListingClasses();
    InstallListingWindows();
    InstallPreviewWindow();
    const std::string& listing = Start.Args[0];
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
    FreePreviewForm();
    CloseListingLibraries();
}

}  // namespace

void AddListingUnits(TZqwinUnits& Units) {
    Units.push_back({"PREVIEW", "LISTING", "runs a listing (company library name or .IFR file) into the preview",
                     RunPreviewUnit});
}
