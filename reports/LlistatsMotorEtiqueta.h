// reports/LlistatsMotorEtiqueta.h: the unit Llistats.Motor.Etiqueta: a fixed
// text with one line per language.
#pragma once

#include <memory>
#include <string>

#include "platform/rtl/StringList.h"
#include "reports/LlistatsMotorItem.h"

class tLLEtiqueta : public tLLfItem {
public:
    explicit tLLEtiqueta(TComponent* owner);
    ~tLLEtiqueta() override;

    std::unique_ptr<TStringList> Textos;   // line n: the text for language n
    tLLAlineacion Alineacion = tLLaIzquierda;
    std::unique_ptr<tLLFuente> Fuente;
    tLLFuentoModoTexto FuenteModoTexto = tLL10cpi;
    tLLTipusRecortarTexto RecortarTexto = tLLRtSi;

    TStringList* GetTextos() const { return Textos.get(); }
    tLLFuente* GetFuente() const { return Fuente.get(); }

    // The line of the report's language; the first for a language number out of range.
    std::string TextForLanguage(tLLInforme* report) const;
    void Imprimir(TComponent* report, TCanvas* canvas, bool design, int zoom, const tLLOrigen& origin) override;
    // The JSON record (without its framing).
    std::string JsonRecord(int zoom, const tLLOrigen& origin) const;

    static const TClassInfo* Class();
    const TClassInfo* ClassInfo() const override { return Class(); }
};

// Text-drawing rule shared by labels, formulas and charts: a right-aligned
// italic non-empty text gets one trailing blank.
std::string TextWithItalicBlank(const std::string& text, tLLAlineacion alineacion, const tLLFuente& fuente);
