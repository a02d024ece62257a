// printing/windows/ZQ7BOTIM.h: the print-button bar of every listing request
// window. It keeps the choices made before a listing runs (printer
// configuration, listing language, letterhead, ruled paper, currency) and
// offers the four ways to run it: printer, screen, export and fax/e-mail. A
// run button records its destination and raises OnIdentificaLListat; the host
// answers with PrintListing, the entry of the print road.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/ZQ7VGLOB.h"
#include "listing/PrintEntry.h"
#include "platform/ui/windows/Controls.h"

class TZQ7BotoBase;
class TZQ7BotoF2;
class TZQ7BotoF4;
class TZQ7BotoFn;
class TZQ7BotoINI;
class TZQ7BotoImprimir;
class TZQ7BotoPantalla;
class TZQ7BotoSalir;
class TTZQ7LISR;

// The "no printer" check of every run button: true, after saying so to the
// user, when the system offers no printer to print on.
bool NoPrinterReachable();

class TZQ7BotonsImprimir : public TCustomControl {
public:
    explicit TZQ7BotonsImprimir(TComponent* Owner);
    ~TZQ7BotonsImprimir() override;
    std::string ClassName() const override { return "TZQ7BotonsImprimir"; }

    // ---- published choices ----
    bool ActivaBotoConfigurar() const { return activaConfigurar_; }
    void SetActivaBotoConfigurar(bool Value);
    bool ActivaBotoExportar() const { return activaExportar_; }
    void SetActivaBotoExportar(bool Value);
    bool ActivaBotoFaxEMail() const { return activaFaxEMail_; }
    void SetActivaBotoFaxEMail(bool Value);
    bool MostraBotoIdioma() const { return mostraIdioma_; }
    void SetMostraBotoIdioma(bool Value);
    bool MostraBotoPtsEuro() const { return mostraPtsEuro_; }
    void SetMostraBotoPtsEuro(bool Value);
    bool MostraBotoMembret() const { return mostraMembret_; }
    void SetMostraBotoMembret(bool Value);
    bool MostraBotoPautat() const { return mostraPautat_; }
    void SetMostraBotoPautat(bool Value);
    bool PtesEurosAmbdos() const { return ambdos_; }
    void SetPtesEurosAmbdos(bool Value);

    TNotifyEvent OnFinalLlistat;
    TNotifyEvent OnIdentificaLListat;
    std::function<void(std::string& NomFormat, int& NumImpre, int& NumBandeja)> OnIdentificaFormatLLista;

    // ---- state ----
    TZQ1ConfiguracioImpressora PrinterConfig;
    int LanguageIndex() const { return languageIndex_; }
    void SetLanguageIndex(int Index);
    int CurrencyMode() const { return currencyMode_; }
    void SetCurrencyMode(int Mode);
    uint8_t Destination = ldPrinter;
    bool ConditionsEntered() const { return conditionsEntered_; }
    void SetConditionsEntered(bool Value) { conditionsEntered_ = Value; }
    bool FormatAsked = false;
    std::vector<std::string> Variables;
    uint16_t JobResult = 0;
    std::string CodiEMail, EmpresaEMail, PersonaEMail, AdrecaEMail, FaxEMail, DomicilioEMail, LocalidadEMail,
        NomPaisEMail, AsuntoEMail, BusquedaEMail = "0";
    // The list window hosts no request window in this system.
    bool IsInListWindow() const { return false; }

    // ---- the buttons ----
    TZQ7BotoFn* Configurar;
    TZQ7BotoFn* BotoIdioma;
    TZQ7BotoFn* BotoMembret;
    TZQ7BotoFn* BotoPautat;
    TZQ7BotoFn* PtsEuro;
    TZQ7BotoF2* ZQ7BotoF2;
    TZQ7BotoF4* ZQ7BotoF4;
    TZQ7BotoINI* ZQ7BotoINI;
    TZQ7BotoImprimir* Imprimir;
    TZQ7BotoPantalla* Pantalla;
    TZQ7BotoSalir* Sortir;

    // The print entry: completes the variables with the control variables of
    // the bar's choices and hands the request to the job runner.
    void PrintListing(const std::string& ListingName, uint16_t TitleText, const std::vector<intptr_t>& FileNumbers,
                      const std::vector<std::string>& Aliases, const std::vector<std::string>& Variables,
                      std::function<bool(TInforme3&)> BeforeRun = nullptr,
                      std::function<bool(TInforme3&)> AfterRun = nullptr,
                      std::function<bool(TInforme3&, TOperacioNext)> NextRecord = nullptr);

    // ---- the buttons' handlers ----
    void ConfigurarClick();
    void IdiomaClick();
    void MembretClick();
    void PautatClick();
    void PtsEuroClick();
    void IniClick();
    void PantallaClick();
    void ImprimirClick();
    void ExportarClick();
    void FaxEMailClick();
    void SortirClick();

    void SetBounds(int left, int top, int width, int height) override;

private:
    void listingEvent(TObject* Sender);
    void runStoredListing();
    TTZQ7LISR* requestWindow() const;
    void refreshImages();
    void layOut();
    bool activaConfigurar_ = true, activaExportar_ = true, activaFaxEMail_ = true;
    bool mostraIdioma_ = true, mostraPtsEuro_ = true, mostraMembret_ = true, mostraPautat_ = true;
    bool ambdos_ = false, conditionsEntered_ = false, sizing_ = false;
    int languageIndex_ = 0, currencyMode_ = 1;
    TListingRequest stored_;
};
