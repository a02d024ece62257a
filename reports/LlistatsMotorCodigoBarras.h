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

    // Prints nothing and writes nothing, for every output kind.
    void Imprimir(TComponent* report, TCanvas* canvas, bool design, int zoom, const tLLOrigen& origin) override;
    static const TClassInfo* Class();
    const TClassInfo* ClassInfo() const override { return Class(); }
};
