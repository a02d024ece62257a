// The listing runner: loads a listing definition from an IFR file or by name
// from a listing library, keeps its run settings in force on every report it
// loads, and runs the report to the printer (the user's printer), to pages
// kept as images (the preview's pages), to a PDF file or to an export format.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "listing/CINFORME.h"
#include "platform/rtl/Classes.h"
#include "platform/ui/Printers.h"

class TFitxerDLL;
class TLlistaAliases;
class TStream;
class TZQ7Taula;

// The folder (with its trailing separator) of the listing loaded last: a
// section's background image name is resolved against it.
extern std::string ListingFolder;

class TInforme3 : public TComponent {
public:
    explicit TInforme3(TComponent* AOwner);
    ~TInforme3() override;

    // ---- published settings ----
    const std::string& FitxerInforme() const { return fitxerInforme_; }
    // Loads the IFR file at once (an empty name only empties the runner).
    void SetFitxerInforme(const std::string& Value);
    TLlistaAliases* LListaAliases() const { return aliases_; }
    void SetLListaAliases(TLlistaAliases* Value);
    bool Preview = true;
    std::string Titol;
    int Idioma() const { return idioma_; }
    void SetIdioma(int Value);
    int Decimals() const { return decimals_; }
    // -1: the decimals the listing declared itself.
    void SetDecimals(int Value);
    TFitxerDLL* FitxerIdioma() const { return fitxerIdioma_; }
    void SetFitxerIdioma(TFitxerDLL* Value);
    TZQ7Taula* Llibreria = nullptr;
    const std::string& Nom() const { return nom_; }
    // Loads the listing from Llibreria at once when the library is open.
    void SetNom(const std::string& Value);
    TStringList* Variables() const { return variables_.get(); }
    void SetVariables(const TStrings& Value);
    bool FontAlternativa() const { return fontAlternativa_; }
    void SetFontAlternativa(bool Value);
    using TNotifyNext = std::function<bool(TInforme&, TOperacioNext)>;
    const TNotifyNext& OnNext() const { return onNext_; }
    void SetOnNext(TNotifyNext Value);
    bool ShowPrintDialog = true;
    // What the preview offers, set by the runner's owner before a run into
    // the preview window: its configure, define, send and export buttons,
    // what its final button does (0 print; 1 letters; 2, 3 e-mail; 4, 5 fax:
    // the preview then accepts instead of printing) and its caption.
    bool ConfigButtonEnabled = true, DefineButtonEnabled = true, SendButtonEnabled = true,
         ExportButtonEnabled = true;
    int PreviewKind = 0;
    std::string PreviewCaption;

    // ---- running ----
    // The loaded report; loads it from the file or the library when needed
    // and raises "Informe No Cargado" when neither gives one.
    TInforme& GetReport();
    // Into the preview when Preview is set, else to the printer.
    void Execute();
    // The run's pages drawn as images (the preview window itself is not
    // built: its pages stay in PreviewPages); false when no page came out.
    bool ShowPreview();
    const std::vector<TBitmap>& PreviewPages() const { return previewPages_; }
    // Runs the listing into the preview window (ListingPreviewWindow) and
    // answers how the user left it: the window's modal result, 4 when the
    // run gave no page.
    int ShowPreviewWindow();
    // The run printed into a PDF file on a page of the user's printer's size.
    void PrintToFile(const std::string& FileName);
    // The run in one of the export formats.
    bool ExportToFile(int Format, const std::string& FileName);
    // Reads an IFR stream into a new report and applies the settings again.
    void LoadFromStream(TStream& Stream);
    void EnsureLoaded();
    bool Loaded() const { return report_ != nullptr; }

    void Notification(TComponent* Component, TOperation Operation) override;

private:
    void freeReport();
    void applyVariables();
    // Runs the report on Target with the runner's variables.
    void runOn(TPrinter* Target);
    std::unique_ptr<TInforme> report_;
    int reportDecimals_ = 2;
    std::string fitxerInforme_, nom_;
    TLlistaAliases* aliases_ = nullptr;
    int idioma_ = -1, decimals_ = 2;
    TFitxerDLL* fitxerIdioma_ = nullptr;
    std::unique_ptr<TStringList> variables_;
    bool fontAlternativa_ = false;
    TNotifyNext onNext_;
    std::vector<TBitmap> previewPages_;
};

// The preview window's run of a runner (installed by the window layer).
extern std::function<int(TInforme3& Runner)> ListingPreviewWindow;

// Loads the listing Name (its library chosen by the name's first letters)
// into Runner and applies the session's aliases, variables and the user's
// printer settings to its report.
void LoadListingByName(TInforme3& Runner, const std::string& Name);
// The program's printer switched to the user's printer (the configuration's
// printer name) for one job; the previous choice comes back at the end.
class TUserPrinterScope {
public:
    TUserPrinterScope();
    ~TUserPrinterScope();
    TUserPrinterScope(const TUserPrinterScope&) = delete;
    TUserPrinterScope& operator=(const TUserPrinterScope&) = delete;

private:
    int saved_ = -2;
};
