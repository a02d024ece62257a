// reports/LlistatsMotorCodigoBarras.h: the unit Llistats.Motor.CodigoBarras.
#pragma once

#include <string>

#include "reports/LlistatsMotorItem.h"

class tLLCodigoBarras : public tLLfItem {
public:
    explicit tLLCodigoBarras(TComponent* owner);
    std::string Formula;
    tLLtTipoCodigoBarras TipoCodigoBarras = tLLtcbEAN13;
    bool MostrarTextoCodigo = true;

    // Writes nothing to any export; on a canvas draws the bars of the value of
    // Formula (through libzint) when the report has an evaluator.
    void Imprimir(TComponent* report, TCanvas* canvas, bool design, int zoom, const tLLOrigen& origin) override;
    static const TClassInfo* Class();
    const TClassInfo* ClassInfo() const override { return Class(); }
};
