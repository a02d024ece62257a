// listing/GrafDef.cpp
#include "listing/GrafDef.h"

// Only the fonts that differ from TListingFont's own default are set here; the two axis label
// fonts keep it, and the plain values are initialised in the class.
TZQ7GrafDef::TZQ7GrafDef(TComponent* AOwner) : TComponent(AOwner) {
    TituloFont = TListingFont("Arial", 14);
    TituloFont.Style = 1;   // bold
    EjeVTitFon = TListingFont("Arial", 12);
    EjeHTitFon = TListingFont("Arial", 12);
}

// The description is filled once, on the first call, and the same pointer is returned from then
// on. A new member that must be stored needs a registration here too, since nothing else ties its
// name to the field.
const TClassInfo* TZQ7GrafDef::Class() {
    static const TClassInfo* info = [] {
        // The factory takes the future owner as a TPersistent; one that is not a TComponent gives
        // a component without owner.
        TClassInfo& c = DescribeClass<TZQ7GrafDef>("TZQ7GrafDef", ComponentClassInfo(), [](TPersistent* o) -> TPersistent* {
            return new TZQ7GrafDef(dynamic_cast<TComponent*>(o));
        });
        // A description that already has properties is used as it is, so none is registered twice.
        if (!c.Props.empty()) return &c;
        // Published without a default: always written, as the original does.
        auto flag = [&c](const char* Name, bool TZQ7GrafDef::*Member) {
            TPropInfo& p = c.AddBoolean(Name, false);
            p.HasDefault = false;
            p.Member(Member);
        };
        // The integer counterpart of flag: without a default, a value equal to the initial one is
        // still stored.
        auto number = [&c](const char* Name, int TZQ7GrafDef::*Member) { c.AddIntegerNoDefault(Name).Member(Member); };
        number("Papel", &TZQ7GrafDef::Papel);
        number("AnchoPapel", &TZQ7GrafDef::AnchoPapel);
        number("AltoPapel", &TZQ7GrafDef::AltoPapel);
        number("MarIz", &TZQ7GrafDef::MarIz);
        number("MarDe", &TZQ7GrafDef::MarDe);
        number("MarSu", &TZQ7GrafDef::MarSu);
        number("MarIn", &TZQ7GrafDef::MarIn);
        {
            // Index 2 is toNoForzarNinguna, the same value the member starts with.
            TPropInfo& p = c.AddEnum("Orientacion", {"toForzarVertical", "toForzarApaisada", "toNoForzarNinguna"}, 2);
            p.HasDefault = false;
            p.Member(&TZQ7GrafDef::Orientacion);
        }
        number("NumCopias", &TZQ7GrafDef::NumCopias);
        // Unlike the flags made through the helper, this one keeps its default of false.
        c.AddBoolean("ForzarCopias", false).Member(&TZQ7GrafDef::ForzarCopias);
        flag("Membrete", &TZQ7GrafDef::Membrete);
        c.AddString("TituloTxt").Member(&TZQ7GrafDef::TituloTxt);
        c.AddClass("TituloFont").Member(&TZQ7GrafDef::TituloFont);
        number("TipGraf", &TZQ7GrafDef::TipGraf);
        flag("TresD", &TZQ7GrafDef::TresD);
        // The colour table lets the value go by a colour name as well as a number. The low byte is
        // red, so the initial 0x0000FF is pure red.
        c.AddIntegerNoDefault("GradColor1", &ColorIdents).Member(&TZQ7GrafDef::GradColor1);
        c.AddIntegerNoDefault("GradColor2", &ColorIdents).Member(&TZQ7GrafDef::GradColor2);
        flag("GradActivo", &TZQ7GrafDef::GradActivo);
        flag("EjeVML", &TZQ7GrafDef::EjeVML);
        flag("EjeVMV", &TZQ7GrafDef::EjeVMV);
        c.AddString("EjeVTitTxt").Member(&TZQ7GrafDef::EjeVTitTxt);
        c.AddClass("EjeVTitFon").Member(&TZQ7GrafDef::EjeVTitFon);
        flag("EjeVEtiFmt", &TZQ7GrafDef::EjeVEtiFmt);
        c.AddClass("EjeVEtiFon").Member(&TZQ7GrafDef::EjeVEtiFon);
        flag("EjeHML", &TZQ7GrafDef::EjeHML);
        flag("EjeHMV", &TZQ7GrafDef::EjeHMV);
        c.AddString("EjeHTitTxt").Member(&TZQ7GrafDef::EjeHTitTxt);
        c.AddClass("EjeHTitFon").Member(&TZQ7GrafDef::EjeHTitFon);
        c.AddClass("EjeHEtiFon").Member(&TZQ7GrafDef::EjeHEtiFon);
        number("Ordre", &TZQ7GrafDef::Ordre);
        c.AddString("ExpOrd").Member(&TZQ7GrafDef::ExpOrd);
        c.AddString("ExpFilt").Member(&TZQ7GrafDef::ExpFilt);
        c.AddString("ExpGrup").Member(&TZQ7GrafDef::ExpGrup);
        c.AddString("ExpEtiq").Member(&TZQ7GrafDef::ExpEtiq);
        c.AddString("ExpValor").Member(&TZQ7GrafDef::ExpValor);
        c.AddString("MaxCol").Member(&TZQ7GrafDef::MaxCol);
        flag("ResPos", &TZQ7GrafDef::ResPos);
        return &c;
    }();
    return info;
}
