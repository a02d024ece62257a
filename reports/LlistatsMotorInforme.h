// reports/LlistatsMotorInforme.h: the unit Llistats.Motor.Informe: one report
// of a document with its background, bands, groups and paper, and the run-time
// fields through which a report run talks to its bands and items.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Variant.h"
#include "reports/LlistatsMotorDefinicions.h"
#include "sqldb/ZQ8DefsTipus.h"

class TCanvas;
class tLLAvaluador;
class tLLFondo;
class tLLBandas;
class tLLBanda;
class tLLGrupos;
class tLLGrupo;

// One remembered answer of a formula item that asks at print time.
struct PreguntesList {
    std::string Campo1;
    std::string Campo2;
    std::string Pregunta;   // the item's question number as text
    std::string Respuesta;
};

// The rows of a table export: one row of cells (texts and numbers) per record.
struct tLLTablaExport {
    std::vector<std::vector<Variant>> Rows;
    int Columna = 0;          // running column counter of the current row
    int MaxColumna = 0;
    bool FilaEscrita = false;
    int FilaTitulos = 0;      // 0 until the column captions have been stored
    // The cell at the current column of the last row (rows and cells added as needed).
    void SetCell(const Variant& value);
};

class tLLInforme : public TComponent {
public:
    explicit tLLInforme(TComponent* owner);
    ~tLLInforme() override;

    tLLFondo* Fondo = nullptr;
    tLLBandas* Bandas = nullptr;
    tLLGrupos* Grupos = nullptr;
    std::unique_ptr<tLLPapel> Papel;
    std::string SQL;
    std::string FormulaCondicionImpresion;
    bool ImprimirMembretes = true;
    std::string FormulaCondicionImpresionMembretes;

    // ---- run-time fields, never stored; a report run fills them ----
    uint8_t OutputKind = 0;
    TStream* ExportStream = nullptr;
    tLLAvaluador* Avaluador = nullptr;
    tZQ8Opcions Opciones;
    int Idioma = 1;
    std::vector<PreguntesList> Preguntes;
    bool LineaIniciada = false;
    tLLTablaExport TablaExport;
    bool Cebra = false;               // zebra preview
    bool CebraSegundo = false;        // its second switch
    bool CebraAlterna = false;        // stripe toggle
    double CebraAnchoCm = 0;          // stripe width
    bool SuprimirMembretes = false;   // letterhead suppression
    TCanvas* CanvasAlternativo = nullptr;
    double AlturaImagenPendienteCm = 0;
    int BandaActual = -1;             // index of the band being printed
    int RunState = 0;
    // "formula: message" of each formula that failed this run, told once
    // (LLFormulaErrorHandler); a new run starts with it empty.
    std::vector<std::string> ErroresFormula;

    tLLPapel* GetPapel() const { return Papel.get(); }

    tLLBanda* AddBand(tLLTipoBanda tipo);
    tLLGrupo* AddGroup();
    // Makes name unique among the groups (group, when given, is left out of the
    // comparison and is renamed together with the bands that named it).
    void MakeGroupNameUnique(tLLGrupo* group, std::string& name);
    // [name] references replaced by the report's option values.
    std::string PrepareFormulaText(const std::string& text) const;
    // Notes a formula that failed to compile or evaluate; the user hears of
    // each formula once per run.
    void AvisaErrorFormula(const std::string& formula, const std::string& message);
    void ReleaseRunState() { RunState = 2; }

    void GetChildren(const TGetChildProc& proc, TComponent* root) override;
    TComponent* GetChildOwner() override { return this; }
    static const TClassInfo* Class();
    const TClassInfo* ClassInfo() const override { return Class(); }
};

// Tells the user of a formula that failed (once per run and formula).
using tLLFormulaErrorHandler =
    std::function<void(tLLInforme* report, const std::string& formula, const std::string& message)>;
extern tLLFormulaErrorHandler LLFormulaErrorHandler;

// The text with its trailing digits removed.
std::string StripTrailingDigits(const std::string& text);
