// reports/LlistatsMotorBanda.h: the unit Llistats.Motor.Banda: bands, the
// background band and the band list of a report.
#pragma once

#include <string>
#include <vector>

#include "reports/LlistatsMotorItem.h"

class tLLBanda : public tLLfItem {
public:
    explicit tLLBanda(TComponent* owner);

    std::string FormulaNumeroReimpresiones;
    tLLTipoBanda TipoBanda = tLLTB_Detalle;
    std::string NombreGrupo;
    bool CabGrupoReImprimirAlCambiarPagina = false;
    bool SaltarPagDespuesImprimir = false;
    bool SustituirPiePaginaPorPiegrupo = false;
    int NumeroEtiquetasLinea = 0;
    bool EtiquetasOrdenImpresionVertical = false;
    int ReimpresionesCompiladas = -1;

    void Imprimir(TComponent* report, TCanvas* canvas, bool design, int zoom, const tLLOrigen& origin) override;
    // Outline of the band in label layouts (preview only).
    void DrawLabelFrame(tLLInforme* report, TCanvas* canvas, int zoom, const tLLOrigen& origin);
    // Indexes of the owned items in reading order: rows of half a centimetre,
    // then left to right. Built once, on the first export.
    const std::vector<int>& ReadingOrder();

    void GetChildren(const TGetChildProc& proc, TComponent* root) override;
    static const TClassInfo* Class();
    const TClassInfo* ClassInfo() const override { return Class(); }

protected:
    std::vector<int> readingOrder_;
    bool readingOrderBuilt_ = false;
};

class tLLFondo : public tLLBanda {
public:
    explicit tLLFondo(TComponent* owner);
    // Which items a pass prints: on, those without a condition; off, those with one.
    bool PasadaSinCondicion = true;
    void Imprimir(TComponent* report, TCanvas* canvas, bool design, int zoom, const tLLOrigen& origin) override;
    static const TClassInfo* Class();
    const TClassInfo* ClassInfo() const override { return Class(); }
};

class tLLBandas : public TComponent {
public:
    explicit tLLBandas(TComponent* owner);
    // A new detail band of height 0 at the end of the list.
    tLLBanda* NewBand();
    tLLBanda* GetBanda(int index) const;
    // Letterhead bands are never stored.
    void GetChildren(const TGetChildProc& proc, TComponent* root) override;
    TComponent* GetChildOwner() override { return this; }
    static const TClassInfo* Class();
    const TClassInfo* ClassInfo() const override { return Class(); }
};

// The number of bands of a band list.
int ComponentCountOf(const tLLBandas* list);
