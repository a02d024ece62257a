// reports/LlistatsMotorLinea.h: the unit Llistats.Motor.Linea: a straight line.
#pragma once

#include "reports/LlistatsMotorItem.h"

class tLLLinea : public tLLfItem {
public:
    explicit tLLLinea(TComponent* owner);
    tLLOrientacionLinea OrientacionLinea = tLLolHorizontal;
    tLLEstiloLinea EstiloLinea = tLLelSolido;
    int GrosorLineaMm1000 = 300;
    int ColorLinea = 0;

    void Imprimir(TComponent* report, TCanvas* canvas, bool design, int zoom, const tLLOrigen& origin) override;
    std::string JsonRecord(const tLLOrigen& origin) const;
    static const TClassInfo* Class();
    const TClassInfo* ClassInfo() const override { return Class(); }
};

// Pen width in twips of a thickness in thousandths of a millimetre (halves to
// even); 0 for the thin lines (250 to 350) drawn one pixel wide.
int LineaPenWidthTwips(int grosorMm1000);
// "solid", "dash", "dot", "dashDot", "dashDotDot".
std::string JsonLineStyle(tLLEstiloLinea estilo);
// "#RRGGBB" of a colour with red in the low byte.
std::string JsonColor(int color);
