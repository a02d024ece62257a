#include "reports/LlistatsMotorCodigoBarras.h"

tLLCodigoBarras::tLLCodigoBarras(TComponent* owner) : tLLfItem(owner) {
    HeightCm = 2.5;
    WidthCm = 4.0;
}

const TClassInfo* tLLCodigoBarras::Class() {
    static const TClassInfo* info = [] {
        TClassInfo& c = DescribeClass<tLLCodigoBarras>("tLLCodigoBarras", tLLfItem::Class(),
                                                       [](TPersistent* o) -> TPersistent* {
                                                           return new tLLCodigoBarras(dynamic_cast<TComponent*>(o));
                                                       });
        if (c.Props.empty()) {
            AddItemCondicion(c);
            c.AddString("Formula").Member(&tLLCodigoBarras::Formula);
            c.AddEnum("TipoCodigoBarras", TipoCodigoBarrasNames(), tLLtcbEAN13).Member(&tLLCodigoBarras::TipoCodigoBarras);
            c.AddBoolean("MostrarTextoCodigo", true).Member(&tLLCodigoBarras::MostrarTextoCodigo);
            AddItemGeometry(c);
            AddItemRotacion(c);
            AddItemAnclajes(c);
        }
        return &c;
    }();
    return info;
}

void tLLCodigoBarras::Imprimir(TComponent*, TCanvas*, bool, int, const tLLOrigen&) {}
