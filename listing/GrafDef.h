// listing/GrafDef.h: the stored definition of a chart listing (paper and
// margins, title, chart type and look, axes, and the expressions that select
// and group its data). Nothing in this system draws the chart: the component
// is kept and streamed as listings hold it.
#pragma once

#include <string>

#include "listing/NOUCONTR.h"
#include "platform/rtl/Classes.h"

class TZQ7GrafDef : public TComponent {
public:
    explicit TZQ7GrafDef(TComponent* AOwner = nullptr);

    int Papel = -1, AnchoPapel = 2970, AltoPapel = 2100;
    int MarIz = 397, MarDe = 397, MarSu = -567, MarIn = -850;
    int Orientacion = 2;   // toNoForzarNinguna
    int NumCopias = 1;
    bool ForzarCopias = false, Membrete = false;
    std::string TituloTxt;
    TListingFont TituloFont, EjeVTitFon, EjeVEtiFon, EjeHTitFon, EjeHEtiFon;
    int TipGraf = 0;
    bool TresD = false;
    int GradColor1 = 0x0000FF, GradColor2 = 0xFFFFFF;
    bool GradActivo = false, EjeVML = false, EjeVMV = false;
    std::string EjeVTitTxt;
    bool EjeVEtiFmt = false, EjeHML = false, EjeHMV = false;
    std::string EjeHTitTxt;
    int Ordre = 0;
    std::string ExpOrd, ExpFilt, ExpGrup, ExpEtiq, ExpValor, MaxCol;
    bool ResPos = false;

    static const TClassInfo* Class();
    const TClassInfo* ClassInfo() const override { return Class(); }
};
