// reports/LlistatsMotorFormula.h: the unit Llistats.Motor.Formula: the item
// that prints the value of an expression and writes itself into exports.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/rtl/Variant.h"
#include "reports/LlistatsMotorItem.h"

class tLLAvaluador;

// Process-wide hook of the report run that turns a formula's value into a
// preview hint: (formula or hint text, value, evaluator, result out, region
// out) -> accepted. Nothing in this program installs one.
using tLLPreviewHintHandler = std::function<bool(const std::string& text, const Variant& value, tLLAvaluador* ev,
                                                 std::string& result, int& region)>;
extern tLLPreviewHintHandler LLPreviewHintHandler;

class tLLFormula : public tLLfItem {
public:
    explicit tLLFormula(TComponent* owner);
    ~tLLFormula() override;

    std::string Formula;
    tLLTipoCampoFormula TipoCampo = tLLtcpCaracter;
    int Longitud = 25;
    int Decimales = -1;
    tLLTipoSumaFormula TipoSuma = tLLTipoSumaFormulaNO;
    int GrupoSuma = -1;
    std::string ValorInicialSuma;
    std::string Identificador;
    bool MostrarSeparadorMiles = true;
    bool MostrarValorNumerico0 = true;
    bool MostrarValoresRepetidos = true;
    bool PreguntarAlImprimir = false;
    int AnchuraAlExportar = 0;
    std::string HintAPreviewFormula;
    tLLAlineacion Alineacion = tLLaIzquierda;
    std::unique_ptr<tLLFuente> Fuente;
    tLLFuentoModoTexto FuenteModoTexto = tLL10cpi;
    tLLTipusRecortarTexto RecortarTexto = tLLRtSi;

    // ---- run-time state ----
    int FormulaCompilada = -1;
    int CampoConsulta = -1;
    int HintCompilado = -1;
    bool Evaluando = false;
    int NumeroPregunta = 0;
    int ContadorImpresion = 0;
    std::string UltimoTexto;
    uint32_t EstiloExtra = 0;
    std::string TituloColumna;      // overrides ColumnCaption when set
    int64_t Suma1 = 0, Suma2 = 0;   // running totals kept by the report run (x 10000)
    int RegionHint = -1;
    bool HintFallido = false;
    bool GuardarCeldasCero = true;
    std::function<bool(const std::string& formula, tLLInforme* report, std::string& text)> SustituirTexto;
    // The text that would have been drawn by the last canvas print (preview marker included).
    std::string TextoDibujado;
    bool NegativoEnRojo = false;
    // The message of the last evaluation when it failed; empty after a good one.
    std::string ErrorFormula;

    tLLFuente* GetFuente() const { return Fuente.get(); }

    Variant Evaluate(tLLInforme* report);
    // The item's text for report (steps 1 and 2 of printing); false when nothing prints.
    bool ItemText(tLLInforme* report, bool design, std::string& text, bool& negative, Variant& value);
    void Imprimir(TComponent* report, TCanvas* canvas, bool design, int zoom, const tLLOrigen& origin) override;
    // value: the evaluated value, from which a date is written (its text
    // carries only two digits of the year).
    void WriteTextField(const std::string& text, tLLInforme* report, const Variant* value = nullptr);
    void WriteCell(const Variant& value, tLLInforme* report);
    std::string ColumnCaption(tLLInforme* report) const;
    void WriteJson(const std::string& text, tLLInforme* report, int zoom, const tLLOrigen& origin);
    // Registers the item's hint in its document's hint registry (rect: where it was drawn).
    void RegisterPreviewHint(tLLInforme* report, const tLLRect& rect);

    static const TClassInfo* Class();
    const TClassInfo* ClassInfo() const override { return Class(); }

private:
    void FailedEvaluation(tLLInforme* report, const std::string& message, Variant& value);
    bool ShowError(std::string& text, Variant& value) const;
};

// True when one of the program's command-line parameters is "/IMPRESORA_MONOCROMO".
bool ImpresoraMonocromo();
void SetImpresoraMonocromo(bool value);
