// reports/LlistatsMotorGrafico.h: the unit Llistats.Motor.Grafico: a chart.
#pragma once

#include <memory>
#include <string>

#include "platform/rtl/StringList.h"
#include "reports/LlistatsMotorItem.h"

class tLLGrafico : public tLLfItem {
public:
    explicit tLLGrafico(TComponent* owner);
    ~tLLGrafico() override;
    std::string SQL;
    std::unique_ptr<TStringList> Textos;
    tLLAlineacion Alineacion = tLLaIzquierda;
    std::unique_ptr<tLLFuente> Fuente;
    tLLFuentoModoTexto FuenteModoTexto = tLL10cpi;
    tLLTipusGrafico TipoGrafico = tLLtg_Histograma;

    TStringList* GetTextos() const { return Textos.get(); }
    tLLFuente* GetFuente() const { return Fuente.get(); }
    // The chart's data are not loaded.
    void LoadChartData() {}
    // The text printed over the chart: the first line of Textos.
    std::string Texto() const;
    void Imprimir(TComponent* report, TCanvas* canvas, bool design, int zoom, const tLLOrigen& origin) override;
    static const TClassInfo* Class();
    const TClassInfo* ClassInfo() const override { return Class(); }
};
