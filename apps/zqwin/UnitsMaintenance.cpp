#include <memory>
#include <string>

#include "apps/zqwin/ZqwinUnits.h"
#include "apps/zqwin/ZqwinListing.h"
#include "listing/windows/ListingDesignF.h"
#include "controls/windows/ZQ7PagCt.h"
#include "controls/windows/ZQ7DEDIT.h"
#include "core/ZQ7VGLOB.h"
#include "maintenance/windows/ZQ7ANEX.h"
#include "maintenance/windows/ZQ7DGRID.h"
#include "maintenance/windows/ZQ7MANTB.h"
#include "maintenance/windows/ZQ7MANTR.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/windows/Forms.h"
#include "xbase/CampoDefs.h"
#include "xbase/ZQ7TAULA.h"

namespace {

// The number of the file definition named Table; raises naming it when none.
int FileOf(const std::string& Table) {
    const std::string name = UpperCase(Table);
    for (int i = 0; i <= ZQ7FitxersLookupLast; ++i)
        if (ZQ7GLOB->Fitxers[static_cast<size_t>(i)].Name == name && ZQ7GLOB->Fitxers[static_cast<size_t>(i)].FieldDefs)
            return i;
    throw Exception("no file definition for the table " + name + " in this company");
}

// Runs messages until the form is no longer shown.
void RunUntilClosed(TForm& Form) {
    while (Form.Visible() && !Application->Terminated()) Application->HandleMessage();
}

// The maintenance window over the company's table of that name, its tables
// open and its global-edit grid offering the file's fields.
std::unique_ptr<TTZQ7MANTR> MaintenanceWindow(const std::string& Table) {
    const int n = FileOf(Table);
    const ZQ7DefFitx& entry = ZQ7GLOB->Fitxers[static_cast<size_t>(n)];
    auto w = std::make_unique<TTZQ7MANTR>(nullptr);
    w->FreeOnClose = false;
    auto* table = new TZQ7Taula(w.get());
    table->SetName(entry.Name);
    try {
        OpenTableByNumber(table, static_cast<int16_t>(n));
    } catch (const std::exception& e) {
        throw Exception("the table " + entry.Name + ZQ7GLOB->CompanyNumber + " cannot be opened: " + e.what());
    }
    // The code is the first field, the description the first text after it.
    const TCampoDefs& defs = *entry.FieldDefs;
    if (defs.Count() > 0) w->CODI->SetDataField(defs.GetItem(0).Name);
    for (int i = 1; i < defs.Count(); ++i)
        if (defs.GetItem(i).EditType == 0) {
            w->DESCRIP->SetDataField(defs.GetItem(i).Name);
            break;
        }
    // The global-edit grid shows the fields the file offers to it.
    for (int i = 0; i < defs.Count(); ++i)
        if (defs.GetItem(i).Detail != 0) w->ZQ7DBGrid->AddColumn(defs.GetItem(i).Name);
    // F4 on the global-edit page prints the grid (Shift+F4 there too); the
    // listing is the supervisor's, as the company's maintenance operations are.
    TZQ7MantBotons* bar = w->ZQ7MantBotons;
    bar->F4Operation = entry.Operation != 0 ? entry.Operation : 9700;
    bar->BotoF4->OnClick = [bar](TObject*) {
        InstallShippedListings();
        InstallListingWindows();
        bar->PrintGlobalEdit();
    };
    w->SetCaption(entry.Name + ZQ7GLOB->CompanyNumber);
    w->DataSource->SetDataSet(table);
    return w;
}

void ShowPage(TTZQ7MANTR& Window, const std::string& Name) {
    const std::string page = UpperCase(Name);
    int found = -1;
    for (int i = 0; i < Window.PageControl->PageCount(); ++i)
        if (UpperCase(Window.PageControl->Pages(i)->Name()) == page && Window.PageControl->Pages(i)->TabVisible) found = i;
    if (found < 0) throw Exception("the maintenance window has no page " + Name);
    Window.PageControl->SetActivePageIndex(found);
    Window.PageControlChange();
}

void RunMaintenanceWindow(const TZqwinStart& Start) {
    if (Start.Args.empty() || Start.Args.size() > 2) throw Exception("ZQ7MANTR takes TABLE [PAGE]");
    auto w = MaintenanceWindow(Start.Args[0]);
    w->Show();
    w->TablesOpened();
    if (Start.Args.size() == 2) ShowPage(*w, Start.Args[1]);
    RunUntilClosed(*w);
}

}  // namespace

void RunMaintenanceWindowWithDesigner(const std::string& Table, int Page) {
    auto w = MaintenanceWindow(Table);
    w->Show();
    w->TablesOpened();
    TTZQ7MANTR* window = w.get();
    w->OnDesignerEnded = [window](int) {
        if (window->Visible()) window->Close();
    };
    w->OpenExtraFieldsDesigner(Page);
    // A designer refused (no layout and No to the question) leaves the window.
    if (!w->DesignerOpen()) return;
    RunUntilClosed(*w);
}

namespace {

// The global edit's configuration of TABLE; OK writes the user's layout.
void RunGlobalEditConfiguration(const TZqwinStart& Start) {
    if (Start.Args.size() != 1) throw Exception("ZQ7EGC takes TABLE");
    auto w = MaintenanceWindow(Start.Args[0]);
    w->TablesOpened();
    ShowPage(*w, "EdGlo");
    w->ZQ7MantBotons->ConfigureGlobalEdit(*w->ZQ7DBGrid);
}

// The images and documents of the record whose key field (the first) is Key.
void RunRecordAnnexes(const TZqwinStart& Start) {
    if (Start.Args.size() != 2) throw Exception("ZQ7ANEX takes TABLE KEY");
    const int n = FileOf(Start.Args[0]);
    const ZQ7DefFitx& entry = ZQ7GLOB->Fitxers[static_cast<size_t>(n)];
    auto table = std::make_unique<TZQ7Taula>(nullptr);
    TZQ7Taula* t = table.get();
    t->SetName(entry.Name);
    try {
        OpenTableByNumber(t, static_cast<int16_t>(n));
    } catch (const std::exception& e) {
        throw Exception("the table " + entry.Name + ZQ7GLOB->CompanyNumber + " cannot be opened: " + e.what());
    }
    const std::string key = Trim(Start.Args[1]);
    bool found = false;
    for (t->First(); !t->Eof(); t->Next())
        if (t->FieldCount() > 0 && Trim(t->Fields()[0]->AsString()) == key) {
            found = true;
            break;
        }
    if (!found) throw Exception("no record of " + entry.Name + ZQ7GLOB->CompanyNumber + " has the key " + key);
    OpenRecordAnnexes(t, nullptr, 0, 0);
    t->Close();
}

}  // namespace

void AddMaintenanceUnits(TZqwinUnits& Units) {
    Units.push_back({"ZQ7MANTR", "TABLE [PAGE]", "the maintenance window of TABLE (page Mant or EdGlo)",
                     RunMaintenanceWindow});
    Units.push_back({"ZQ7EGC", "TABLE", "the global-edit configuration of TABLE", RunGlobalEditConfiguration});
    Units.push_back({"ZQ7ANEX", "TABLE KEY", "the images and documents of record KEY of TABLE", RunRecordAnnexes});
}
