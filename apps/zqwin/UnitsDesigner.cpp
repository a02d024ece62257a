/*
 * Registers the units for designing, showing and picking listings; adding an entry only stores its
 * name, usage text and a function that does the work when the unit is started. The functions check
 * their arguments first, and those for the designer, the text view and the pick then open the
 * listing libraries through one shared helper. That helper changes the global host program code
 * for the time of the opening, and the designer unit uses the global ListingDesignerOpened hook to
 * get a dialog opened on top of the designer.
 */
#include "apps/zqwin/ZqwinUnits.h"

#include <cstdio>

#include "core/ZQ7VGLOB.h"
#include "listing/LlibreriaInformes.h"
#include "listing/NOUCONTR.h"
#include "listing/windows/DLIBRE1.h"
#include "listing/windows/DesignerDialogs.h"
#include "listing/windows/FEDITIFR.h"
#include "listing/windows/FInforme.h"
#include "platform/rtl/Exceptions.h"
#include "xbase/ZQ7FIDX.h"

namespace {

// The reference points into Start.Args, so it is valid only as long as Start is. No name and
// several names are both refused.
const std::string& OneName(const TZqwinStart& Start, const char* Unit) {
    if (Start.Args.size() != 1) throw Exception(std::string(Unit) + " takes one listing name");
    return Start.Args.front();
}

// zqwin holds the company itself: the company and format libraries are its
// own to open, as a program without a host does.
void OpenDesignerLibraries() {
    TZQ7GLOB& g = *ZQ7GLOB;
    // The host code is blank only while the libraries open. Both ways out, normal and by
    // exception, put it back, so later code sees the same host as before.
    const std::string host = g.HostProgramCode;
    g.HostProgramCode.clear();
    // A library without its index gets it rebuilt.
    InstallTableTools();
    try {
        OpenListingLibraries();
    } catch (...) {
        g.HostProgramCode = host;
        throw;
    }
    g.HostProgramCode = host;
}

// The dialogs INFORME opens by their unit names, for the usage text.
std::string DialogUnitList() {
    std::string list;
    for (const std::string& u : DesignerDialogUnits()) list += (list.empty() ? "" : " ") + u;
    return list;
}

}  // namespace

void AddDesignerUnits(TZqwinUnits& Units) {
    // The list of dialog units is joined into the usage text at registration, not when the unit
    // runs.
    Units.push_back({"INFORME", "NAME [UNIT]",
                     "the listing designer on listing NAME of the listing libraries; with UNIT, then the dialog of that "
                     "unit as its button or menu opens it (UNIT: " + DialogUnitList() + ")",
                     [](const TZqwinStart& Start) {
                         if (Start.Args.empty() || Start.Args.size() > 2)
                             throw Exception("INFORME takes a listing name and an optional dialog unit");
                         OpenDesignerLibraries();
                         if (Start.Args.size() == 2) {
                             const std::string unit = Start.Args[1];
                             // The hook must be set before the next call, which opens the designer
                             // that triggers it. It holds its own copy of the unit name; with a
                             // listing name alone no hook is set and the designer opens by itself.
                             ListingDesignerOpened = [unit](TFInforme& Window) { OpenDesignerDialog(Window, unit); };
                         }
                         DefineListingOnCompanyData(Start.Args.front());
                         ListingDesignerOpened = nullptr;
                     }});
    Units.push_back({"INFOCAP", "", "the header editor on the company's general header",
                     [](const TZqwinStart&) { EditListingHeader("INW.I_CINFORME", " Cabecera general"); }});
    Units.push_back({"FEDITIFR", "NAME", "listing NAME as text",
                     [](const TZqwinStart& Start) {
                         OneName(Start, "FEDITIFR");
                         OpenDesignerLibraries();
                         ShowListingDefinitionText(Start.Args.front());
                     }});
    Units.push_back({"DLIBRE1", "", "the pick of a listing of the company library (the chosen name on the standard output)",
                     [](const TZqwinStart&) {
                         OpenDesignerLibraries();
                         const std::string name = PickCompanyListing();
                         // Only a chosen name reaches standard output, so a calling program can
                         // read it directly; an empty pick prints nothing.
                         if (!name.empty()) std::printf("%s\n", name.c_str());
                     }});
}
