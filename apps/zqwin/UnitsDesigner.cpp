#include "apps/zqwin/ZqwinUnits.h"

#include "listing/NOUCONTR.h"
#include "listing/windows/FInforme.h"
#include "platform/rtl/Exceptions.h"

namespace {

const std::string& OneName(const TZqwinStart& Start, const char* Unit) {
    if (Start.Args.size() != 1) throw Exception(std::string(Unit) + " takes one listing name");
    return Start.Args.front();
}

}  // namespace

void AddDesignerUnits(TZqwinUnits& Units) {
    Units.push_back({"INFORME", "NAME", "the listing designer on listing NAME of the listing libraries",
                     [](const TZqwinStart& Start) { RunListingDesigner(OneName(Start, "INFORME")); }});
    Units.push_back({"INFOCAP", "", "the header editor on the company's general header",
                     [](const TZqwinStart&) { ListingNotBuilt("The header editor (INFOCAP)"); }});
    Units.push_back({"FEDITIFR", "NAME", "listing NAME as text",
                     [](const TZqwinStart& Start) {
                         OneName(Start, "FEDITIFR");
                         ListingNotBuilt("The listing definition as text (FEDITIFR)");
                     }});
    Units.push_back({"DLIBRE1", "", "the listing library pick dialog",
                     [](const TZqwinStart&) { ListingNotBuilt("The listing library pick dialog (DLIBRE1)"); }});
}
