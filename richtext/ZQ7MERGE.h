// richtext/ZQ7MERGE.h: the correspondence merge without its windows: a letter
// template whose merge fields are filled from one record or from every record
// of a data set, its question fields asked once per run ("??") or per record
// ("?"), and the outputs by mode, which the window layer installs.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "richtext/ZQ7WP.h"

class TDataSet;
class TZQ7Taula;
class TAvaluadorBasic;
class TLlistaAliases;

// A template field's name: four digits of width, then the name, optionally
// after a table alias and a point; "?" at the end makes it a question, "??"
// (at either end of the name) one asked once for the whole run. A name from
// "<a href=" to "</a>" is a hyperlink whose address names the field between
// two "#".
struct TMergeFieldName {
    int Width = 0;
    std::string Field;     // looked up: no alias, no question marks
    int Question = 0;      // 0 none, 1 asked per record, 2 asked once
    bool Hyperlink = false;
    std::string Address;   // the address without "#Field#"
    std::string Caption;
    bool operator==(const TMergeFieldName&) const = default;
};
TMergeFieldName ParseMergeFieldName(const std::string& Name);

// The running product's table related to a merged table, which supplies the
// fields the merged table lacks (an agent, an employer, an owner): its name,
// the tag and field under which it is sought, and the merged table's field
// that holds the key. Empty Table: none.
struct TMergeRelatedTable {
    std::string Table, Tag, KeyField, SourceField;
    bool operator==(const TMergeRelatedTable&) const = default;
};
TMergeRelatedTable MergeRelatedTable(const std::string& ProgramCode, const std::string& MergedTable);

// The RTF text of an empty document, as the rich-text control writes it.
std::string EmptyRtfText();

// The questions met while merging the current record (whole field names) and
// their answers, each "-" (this record) or "*" (kept for every record) and the
// text. Shared by nested runs: they are left alone while a document preview
// is open or in mode 1.
extern std::vector<std::string> MergeQuestions;
extern std::vector<std::string> MergeAnswers;

class tRTFMerge;

// The outputs of a merge, installed by the window layer; a missing one
// raises an error naming it.
struct TRtfMergeOutputs {
    // Shows Document (question fields proposed) and fills Answers as the
    // question viewer does: entry i keeps its mark. False: cancelled.
    std::function<bool(tRTFMerge& Merge, const TRtfDocument& Document, std::vector<std::string>& Answers)>
        AskQuestions;
    // Modes 0 and 2 (print, preview), 4 (export), 5 (editor), and the
    // correspondence loop (6, 7 and every mode with Correspondencia).
    std::function<void(tRTFMerge& Merge)> PrintOrPreview, Export, Editor, Correspondence;
    // A document preview is open now.
    std::function<bool()> PreviewShowing;
};
extern TRtfMergeOutputs RtfMergeOutputs;

class tRTFMerge {
public:
    tRTFMerge();
    ~tRTFMerge();
    tRTFMerge(const tRTFMerge&) = delete;
    tRTFMerge& operator=(const tRTFMerge&) = delete;

    std::string Numero, Empresa, Persona, EMail, Fax, Domicilio, Localidad, Pais, Asunto, Texto;
    bool GrabarCRM = false, ConfirmarLectura = false;
    std::string TipoEnvio = "A";
    int32_t IdiomaDestino = 0;
    bool PlantillaEnServidor = true;
    std::string FicheroSalida;
    std::vector<std::string> Adjuntos;
    int32_t PaginaActual = -1, NumPaginas = 2147483647;
    bool EnvioSerie = false, Correspondencia = false;
    std::string CampoEMail;
    bool RepetirDocumento = false, SinRangoPaginas = false;
    uint8_t Modo = 0, Medio = 0, OpcionMedio = 0;
    TZQ7Taula* Biblioteca = nullptr;
    std::string CampoDocumento;
    bool PermitirEditar = true, PreguntarCampos = true, SinProgreso = false;
    TDataSet* Datos = nullptr;
    // Linked tables 1..71 (entry 0 unused); the list ends at the first null.
    std::array<TDataSet*, 72> Enlazadas{};
    std::array<std::string, 72> Enlaces;
    std::string Condicion;
    std::string NombreDocumento;
    int32_t IndiceRespuesta = 0;
    bool PrimerRegistro = false, Fallido = false;
    int32_t Fusionados = 0;
    bool HayCamposDatos = false, SoloPreguntasFijas = true;
    std::vector<std::string> CamposConservados;
    // "name\x02value" lines.
    std::vector<std::string> ValoresFijos;
    // The template is a letter template (the editor of the user's documents
    // says so): the preview prints it as a letter and sends it by the
    // recipients' addresses.
    bool PlantillaCarta = false;
    // The caller's number given to RunRtfMerge; the merges that the preview
    // runs again carry it on.
    int32_t Valor = 0;
    std::function<void(tRTFMerge&)> OnRegistro;
    std::function<bool(tRTFMerge&)> OnPlantillaRegistro;
    // Set whenever the run ends early (cancel, failure, nothing to do).
    bool Cancelado = false;
    // Asked between records: true stops the run (the wait window's cancel).
    std::function<bool()> CancelRequested;
    // Progress text of the wait window.
    std::function<void(const std::string&)> Progress;

    // The template as loaded (empty: none) and the current record's merge.
    TRtfDocument Plantilla;
    // The template's check boxes as the question viewer left them ticked, in
    // document order; the letters of this run are merged with them.
    std::vector<bool> CasillasMarcadas;
    bool PlantillaCargada = false;
    TRtfDocument Documento;

    // Loads the template, positions Datos and runs the output of Modo.
    void Execute();
    // The value of a template field for the current record.
    std::string FieldValue(const std::string& Name);
    void PrepareFilter();
    void FreeFilter();
    bool RecordPassesFilter(bool Advance);
    void PositionLinkedTables();
    // Merges the current record into Documento; false when the questions
    // were cancelled.
    bool MergeRecord();
    // Literal links typed in the current document ("<a href=" with a quoted
    // address, up to "</a>") become fields, links or their caption.
    void ConvertLiteralHyperlinks();
    // Datos to its next record (the template reloaded or restored), then OnRegistro.
    void NextRecord();
    // No Datos, or Datos past its last record.
    bool AtEnd() const;
    bool PreviewOpen() const;
    // Loads the template from Biblioteca or NombreDocumento; false (message
    // 1440 said) when a template file cannot be read.
    bool LoadTemplate();

private:
    enum class Pass { Ask, Fill };
    void FillFields(Pass P);
    std::string FixedValue(const std::string& Field) const;
    bool Kept(const std::string& FullName) const;
    bool RelatedValue(const std::string& Field, std::string& Value);
    std::unique_ptr<TAvaluadorBasic> evaluator_;
    std::unique_ptr<TZQ7Taula> related_;
    bool relatedOpened_ = false;
    std::unique_ptr<TLlistaAliases> aliases_;
    bool atEnd_ = false;
};
