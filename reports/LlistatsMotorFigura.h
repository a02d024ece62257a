// reports/LlistatsMotorFigura.h: the unit Llistats.Motor.Figura: rectangles,
// rounded rectangles and ellipses.
#pragma once

#include "reports/LlistatsMotorItem.h"

// Shape item that adds line, form and fill settings to the geometry held by tLLfItem. The initial
// values repeat the defaults declared in Class(), so change both together; Relleno is marked there
// as having no default.
class tLLFigura : public tLLfItem {
public:
    explicit tLLFigura(TComponent* owner);
    int GrosorLineaMm1000 = 300;
    int ColorLinea = 0;
    tLLEstiloLinea EstiloLinea = tLLelSolido;
    tLLFiguraForma Forma = tLLfrcRectangulo;
    tLLFiguraRelleno Relleno = tLLrrcTransparente;

    void Imprimir(TComponent* report, TCanvas* canvas, bool design, int zoom, const tLLOrigen& origin) override;
    std::string JsonRecord(const tLLOrigen& origin) const;
    static const TClassInfo* Class();
    const TClassInfo* ClassInfo() const override { return Class(); }
};
