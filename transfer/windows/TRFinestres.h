// transfer/TRFinestres.h: the windows of the interactive transfer: the
// transfer window over the run (TTRTRARF), the results window and the
// configuration window of the common data.
#pragma once

#include <memory>
#include <string>

#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7Descr.h"
#include "controls/windows/ZQ7Memo.h"
#include "platform/ui/windows/Forms.h"
#include "transfer/TRResultat.h"
#include "transfer/TRTRARF.h"
#include "xbase/windows/ZQ7EMPL.h"

// Centres a window on the screen it is shown on.
void PlaceFormCentred(TCustomForm* Form);
// The migration's windows show the (hidden) main window's icon.
void GiveMainWindowIcon(TCustomForm* Form);

// The transfer window: shows each company's step and data and lets Cancel
// stop the run at its next test. The run itself is Run.
class TTRTRARForm : public TForm, public TTRTRARWindow {
public:
    explicit TTRTRARForm(TComponent* Owner);
    ~TTRTRARForm() override;

    TZQ7EtiquetaText* LProcesActiu;
    TZQ7EtiquetaText* Label2;
    TZQ7EtiquetaText* Label3;
    TZQ7EtiquetaText* Label1;
    TZQ7EtiquetaText* Label4;
    TZQ7EtiquetaText* LEmpresasTotal;
    TZQ7Descripcio* DescripcioOrigen;
    TZQ7Descripcio* DescripcioDesti;
    TZQ7Descripcio* DescripcioNumEmp;
    TZQ7Descripcio* DescripcioNomEmpresa;
    TZQ7Descripcio* DescripcioExercici;
    TZQ7BotoCancelLlarg* BotoCancelar;
    TZQ7Marc* ZQ7Marc1;
    TZQ7Marc* ZQ7Marc2;
    std::unique_ptr<TTRTRARF> Run;

    // Installs the run as the application's idle handler (one-shot: the
    // previous handler is back before the run starts) and shows the window.
    TModalResult ShowModalRun();
    // The run of all companies, in the window's first idle event.
    void RunFirstIdle(bool& Done);

    // TTRTRARWindow
    void SetDescription(TTRPanel Panel, const std::string& Text) override;
    std::string StepCaption() const override;
    void SetStepCaption(const std::string& Caption) override;
    void ProcessMessages() override;
    int ModalResult() const override { return TForm::ModalResult; }
    void SetModalResult(int Value) override { TForm::ModalResult = Value; }
    void ShowError(const std::string& Text, const std::string& Caption) override;
    void ShowMessage(const std::string& Text) override;
    bool AskYesNo(const std::string& Text, const std::string& Caption) override;
    void Hide() override { TForm::Hide(); }
    void ShowTransferResults(const std::string& ProductCode, const TStringList& Moved, const TStringList& Errors,
                             const TStringList& Warnings, const TStringList& Notes) override;

    // Called after each shown change; tests watch the run through it.
    static std::function<void(TTRTRARForm& Window)> StepHook;
    // Called before the run starts (tests point it at their own server).
    static std::function<void(TTRTRARF& Run)> PrepareRun;
};

// The results window: the moved companies, then the errors and warnings, and
// below them, when there are any, the notes (what the rules left out or
// changed) in a frame of their own.
class TRMultipleResultat : public TForm {
public:
    TRMultipleResultat(TComponent* Owner, const TTransferResults& Results);
    TZQ7EtiquetaText* Titol;
    TZQ7Marc* MarcOk;
    TZQ7Marc* MarcError;
    TZQ7Memo* MemoEmpresesOk;
    TZQ7Memo* MemoEmpresesError;
    TZQ7Marc* MarcNotes = nullptr;     // only with notes
    TZQ7Memo* MemoNotes = nullptr;
    TZQ7BotoINS* BotoINS;
    TZQ7BotoAceptar* ZQ7BotoAceptar1;
    TTransferResults Results;
    void BotoINSClick();
    // Watches each results window as it opens (tests answer it).
    static std::function<void(TRMultipleResultat& Window)> ShownHook;
};

// Shows the results of a run modally (warning beep first).
void ShowTransferResultsWindow(const std::string& ProductCode, const TStringList& Moved, const TStringList& Errors,
                               const TStringList& Warnings, const TStringList& Notes = TStringList());

// The configuration window: which common data the next company moves again.
class TTRCFGF : public TForm {
public:
    explicit TTRCFGF(TComponent* Owner);
    TZQ7EtiquetaText* Titol;
    TZQ7GroupBox* GroupBox;
    TZQ7CheckBox* cUsuariosyTerminales;
    TZQ7CheckBox* cAcesoOperaciones;
    TZQ7CheckBox* cListasInformesFormatos;
    TZQ7CheckBox* cImagenesyAnexosComunes;
    TZQ7CheckBox* Macros;
    TZQ7CheckBox* cGruposEnviosEnSerie;
    TZQ7BotoAceptar* Aceptar;
    TZQ7BotoSalir* Cancelar;
    void AceptarClick();
    static std::function<void(TTRCFGF& Window)> ShownHook;
};
