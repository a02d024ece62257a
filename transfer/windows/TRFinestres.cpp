/*
 * Builds the progress, results and configuration windows in code, with controls at fixed
 * positions, and ties the progress window to the run it owns. ShowModalRun opens that window and
 * lets the first idle moment start the transfer. The work then goes on inside the window's message
 * loop, and panels, step caption, questions and results are all shown through the window's own
 * methods. The results window only displays and copies texts prepared beforehand, while the
 * configuration window loads its choices from markers and applies them on OK.
 */
#include "transfer/windows/TRFinestres.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "core/ZQ7DLG.h"
#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/windows/Clipbrd.h"
#include "platform/ui/windows/Menus.h"
#include "transfer/TRCFG.h"

// These hooks are static, so one setting serves all windows of the class. They start empty and are
// tested before each call.
std::function<void(TTRTRARForm& Window)> TTRTRARForm::StepHook;
std::function<void(TTRTRARF& Run)> TTRTRARForm::PrepareRun;
std::function<void(TRMultipleResultat& Window)> TRMultipleResultat::ShownHook;
std::function<void(TTRCFGF& Window)> TTRCFGF::ShownHook;

namespace {

// Parent is what Left and Top are measured from; Owner takes charge of the control's lifetime, so
// callers keep the plain pointer and do not delete it.
template <class T>
T* Place(TWinControl* Parent, TComponent* Owner, int Left, int Top, int Width, int Height) {
    auto* c = new T(Owner);
    c->SetParent(Parent);
    c->SetBounds(Left, Top, Width, Height);
    return c;
}

TZQ7EtiquetaText* Title(TForm* Form, int Width, const std::string& Text) {
    auto* t = Place<TZQ7EtiquetaText>(Form, Form, 16, 14, Width - 32, 26);
    // The font is a local copy, so the changes take effect only through SetFont.
    TFont f = t->Font();
    f.Size = 14;
    f.Style = fsBold;
    t->SetFont(f);
    t->Alignment = taCenter;
    // Colours are 0x00BBGGRR: this one is red 00, green 75, blue EA, a strong blue.
    t->TextColor = 0x00EA7500;
    t->SetCaption(Text);
    return t;
}

std::string CompaniesDoneText(int Done, int Total) {
    return TransferText(19727, "Empresas traspasadas : %s de %s", {IntToStr(Done), IntToStr(Total)});
}

}  // namespace

void GiveMainWindowIcon(TCustomForm* Form) {
    // Without a main form the window simply keeps the icon it has.
    if (Form && Application->MainForm) SetFormIcon(*Form, FormIcon(*Application->MainForm));
}

void PlaceFormCentred(TCustomForm* Form) {
    QScreen* screen = QGuiApplication::primaryScreen();
    // With no screen to measure, the form keeps its present bounds.
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    // On an area 1920 wide a form of 520 starts 700 from the left edge. The lower limit of 0 keeps
    // the top left corner of a form larger than the area in view.
    Form->SetBounds(area.left() + std::max(0, (area.width() - Form->Width()) / 2),
                    area.top() + std::max(0, (area.height() - Form->Height()) / 2), Form->Width(), Form->Height());
}

// ---- transfer window ---------------------------------------------------------------

TTRTRARForm::TTRTRARForm(TComponent* Owner) : TForm(Owner) {
    SetName("TRTRARF");
    SetColor(clBtnFace);
    SetBounds(0, 0, 520, 330);
    SetCaption(CaptionTextOr(19000, "Traspasando Datos de ZQLINE a ZQROW"));
    ZQ7Marc1 = Place<TZQ7Marc>(this, this, 12, 10, 496, 178);
    ZQ7Marc1->SetCaption(CaptionTextOr(19720, "Datos"));
    // Makes one caption and value pair. The label sits 3 lower than its panel to line up the
    // texts, and both pointers are references, so the call fills the members themselves.
    auto row = [this](int top, const std::string& text, TZQ7EtiquetaText*& label, TZQ7Descripcio*& panel,
                      int width) {
        label = Place<TZQ7EtiquetaText>(this, this, 28, top + 3, 90, 16);
        label->SetCaption(text);
        panel = Place<TZQ7Descripcio>(this, this, 120, top, width, 21);
        panel->Alignment = TZQ7Descripcio::daLeft;
    };
    row(34, CaptionTextOr(19721, "Origen "), Label2, DescripcioOrigen, 372);
    row(62, CaptionTextOr(19722, "Destino "), Label3, DescripcioDesti, 372);
    row(90, CaptionTextOr(19723, "Empresa"), Label1, DescripcioNumEmp, 50);
    // Shares the line of the company number: that panel ends at 170, this one starts at 176 and
    // ends at 492, level with the wide panels above.
    DescripcioNomEmpresa = Place<TZQ7Descripcio>(this, this, 176, 90, 316, 21);
    DescripcioNomEmpresa->Alignment = TZQ7Descripcio::daLeft;
    row(118, CaptionTextOr(19724, "Ejercicio"), Label4, DescripcioExercici, 60);
    LEmpresasTotal = Place<TZQ7EtiquetaText>(this, this, 28, 154, 464, 16);
    ZQ7Marc2 = Place<TZQ7Marc>(this, this, 12, 196, 496, 70);
    ZQ7Marc2->SetCaption(CaptionTextOr(19725, "Proceso"));
    LProcesActiu = Place<TZQ7EtiquetaText>(this, this, 28, 226, 464, 18);
    LProcesActiu->SetCaption(CaptionTextOr(19726, "Traspasando datos"));
    BotoCancelar = Place<TZQ7BotoCancelLlarg>(this, this, 209, 280, 102, 34);
    BotoCancelar->OnClick = [this](TObject*) {
        // Disabled at the first click, so a cancel cannot be asked for twice. The window is not
        // closed here while a run exists; the run is only told to cancel.
        BotoCancelar->SetEnabled(false);
        if (Run) Run->Cancel();
        else TForm::ModalResult = mrCancel;
    };
    for (TZQ7Marc* m : {ZQ7Marc1, ZQ7Marc2}) {
        m->SetFrameColor(0x00EA7500);
        m->SetFrameHighlightColor(0x00FFE8D5);
    }
    // Created last, so the run receives a window whose panels and labels already exist.
    Run = std::make_unique<TTRTRARF>(*this);
}

TTRTRARForm::~TTRTRARForm() = default;

TModalResult TTRTRARForm::ShowModalRun() {
    // The caller has filled the run by now, so the hook can still change its companies or folder
    // before anything starts.
    if (PrepareRun) PrepareRun(*Run);
    TIdleEvent saved = Application->OnIdle;
    // Starting from the idle event puts the work inside the modal loop opened by ShowModal below,
    // with the window already up, instead of before it.
    Application->OnIdle = [this, saved](TObject*, bool& Done) {
        // Assigning OnIdle destroys this very lambda together with its captures. Both are
        // therefore copied to locals first, and only the locals are used afterwards.
        TTRTRARForm* self = this;
        TIdleEvent previous = saved;
        Application->OnIdle = previous;   // one-shot; this handler is gone from here on
        self->RunFirstIdle(Done);
    };
    PlaceFormCentred(this);
    return ShowModal();
}

void TTRTRARForm::RunFirstIdle(bool& Done) {
    {
        // Done here and not in the constructor, because the companies are filled in between. A
        // single company leaves the counter line empty; three start it at 0 of 3.
        const int total = Run->Companies.Count();
        LEmpresasTotal->SetCaption(total > 1 ? CompaniesDoneText(0, total)
                                             : std::string());
        Run->TransferIdle(Done);
    }
}

void TTRTRARForm::SetDescription(TTRPanel Panel, const std::string& Text) {
    // A panel value not named here ends up in the company name panel.
    TZQ7Descripcio* p = Panel == TTRPanel::Origen     ? DescripcioOrigen
                        : Panel == TTRPanel::Desti    ? DescripcioDesti
                        : Panel == TTRPanel::NumEmp   ? DescripcioNumEmp
                        : Panel == TTRPanel::Exercici ? DescripcioExercici
                                                      : DescripcioNomEmpresa;
    p->SetCaption(Text);
    // Run is still null while the run's own constructor is working, hence the test.
    if (Panel == TTRPanel::NumEmp && Run && Run->Companies.Count() > 1) {
        // The position in the list equals the number of companies before this one: showing the
        // third of five gives 2 of 5. A text that is not in the list leaves the counter alone.
        const int i = Run->Companies.IndexOf(Text);
        if (i >= 0)
            LEmpresasTotal->SetCaption(CompaniesDoneText(i, Run->Companies.Count()));
    }
    if (StepHook) StepHook(*this);
}

std::string TTRTRARForm::StepCaption() const { return LProcesActiu->Caption(); }

void TTRTRARForm::SetStepCaption(const std::string& Caption) {
    // The caption is set before the hook is called, so the hook reads the new step.
    LProcesActiu->SetCaption(Caption);
    if (StepHook) StepHook(*this);
}

void TTRTRARForm::ProcessMessages() {
    // The transfer occupies the window's thread, so repainting and a click on the cancel button
    // get their turn only through calls like this one.
    Application->ProcessMessages();
    if (StepHook) StepHook(*this);
}

void TTRTRARForm::ShowError(const std::string& Text, const std::string& Caption) {
    ShowZQ7Message(Text, Caption, 1);
}

void TTRTRARForm::ShowMessage(const std::string& Text) { ShowZQ7Message(Text, Caption()); }

bool TTRTRARForm::AskYesNo(const std::string& Text, const std::string& Caption) {
    // Every answer other than 6 counts as no.
    return ShowMessageBox(Text, dkWarning, dbYes | dbNo, 0, Caption) == 6;
}

void TTRTRARForm::ShowTransferResults(const std::string& ProductCode, const TStringList& Moved,
                                      const TStringList& Errors, const TStringList& Warnings,
                                      const TStringList& Notes) {
    ShowTransferResultsWindow(ProductCode, Moved, Errors, Warnings, Notes);
}

// ---- results window ----------------------------------------------------------------

TRMultipleResultat::TRMultipleResultat(TComponent* Owner, const TTransferResults& R) : TForm(Owner), Results(R) {
    SetName("TRMultipleResultat");
    SetColor(clBtnFace);
    SetBounds(0, 0, 560, 470);
    SetCaption(CaptionTextOr(19821, "Resultado"));
    // Accented letters are written as single-byte codes, F3 being the accented o. A hex escape
    // swallows every hex digit after it, so the next letter must not be one from a to f.
    Titol = Title(this, 560, CaptionTextOr(19728, "Resultado Transformaci\xF3n "));
    MarcOk = Place<TZQ7Marc>(this, this, 12, 50, 536, 120);
    MarcOk->SetCaption(Results.OkCaption);
    MarcOk->SetFrameColor(0x00EA7500);
    MarcOk->SetFrameHighlightColor(0x00FFE8D5);
    MemoEmpresesOk = Place<TZQ7Memo>(this, this, 24, 74, 512, 84);
    MemoEmpresesOk->SetText(Results.MovedText);
    MarcError = Place<TZQ7Marc>(this, this, 12, 180, 536, 220);
    MarcError->SetCaption(Results.ErrorCaption);
    MarcError->SetFrameColor(0x000000EA);
    MarcError->SetFrameHighlightColor(0x00D5D5FF);
    MemoEmpresesError = Place<TZQ7Memo>(this, this, 24, 204, 512, 184);
    MemoEmpresesError->SetText(Results.ErrorText);
    // Disabled memos take neither focus nor typing; the text is copied with the BotoINS button
    // instead.
    MemoEmpresesOk->SetEnabled(false);
    MemoEmpresesError->SetEnabled(false);
    // Top of the button row. With notes the window grows by 150, from 470 to 620, and the row
    // moves by the same amount to 568, below the notes frame that ends at 560.
    int bottom = 418;
    if (!Results.NotesText.empty()) {
        // Neither errors nor warnings: in the colours of the moved companies.
        SetBounds(0, 0, 560, 620);
        MarcNotes = Place<TZQ7Marc>(this, this, 12, 410, 536, 150);
        MarcNotes->SetName("MarcNotes");
        MarcNotes->SetCaption(Results.NotesCaption);
        MarcNotes->SetFrameColor(0x00EA7500);
        MarcNotes->SetFrameHighlightColor(0x00FFE8D5);
        MemoNotes = Place<TZQ7Memo>(this, this, 24, 434, 512, 114);
        MemoNotes->SetName("MemoNotes");
        MemoNotes->SetText(Results.NotesText);
        MemoNotes->SetEnabled(false);
        bottom = 568;
    }
    BotoINS = Place<TZQ7BotoINS>(this, this, 24, bottom, 34, 34);
    BotoINS->OnClick = [this](TObject*) { BotoINSClick(); };
    ZQ7BotoAceptar1 = Place<TZQ7BotoAceptar>(this, this, 504, bottom, 34, 34);
    ZQ7BotoAceptar1->ModalResult = mrOk;
    // Lets the form see keys before the focused control, so Escape closes the window from
    // anywhere, with the same result as OK.
    KeyPreview = true;
    OnKeyDown = [this](TObject*, uint16_t& Key, TShiftState) {
        if (Key == VK_ESCAPE) TForm::ModalResult = mrOk;
    };
    OnShow = [this](TObject*) {
        // Focus is given when the window is shown, since a control cannot take it while its window
        // is hidden.
        SetActiveControl(ZQ7BotoAceptar1);
        if (ShownHook) ShownHook(*this);
    };
}

void TRMultipleResultat::BotoINSClick() {
    // An exception while copying skips the message, so the user is told of a copy only when it
    // went through. The window stays open either way.
    try {
        Clipboard().SetAsText(TransferResultsClipboardText(Results));
        ShowZQ7Message(CaptionTextOr(19824, "Resultado copiado al portapapeles"), CaptionTextOr(19821, "Resultado"));
    } catch (...) {
    }
}

void ShowTransferResultsWindow(const std::string& ProductCode, const TStringList& Moved, const TStringList& Errors,
                               const TStringList& Warnings, const TStringList& Notes) {
    // The lists are turned into finished texts before the window is built, because its constructor
    // already needs the captions and decides on the notes frame from them.
    TRMultipleResultat w(nullptr, BuildTransferResults(ProductCode, Moved, Errors, Warnings, Notes));
    GiveMainWindowIcon(&w);
    PlaceFormCentred(&w);
    MessageBeep(48);
    w.ShowModal();
}

// ---- configuration window ------------------------------------------------------------

TTRCFGF::TTRCFGF(TComponent* Owner) : TForm(Owner) {
    SetName("TRCFGF");
    SetColor(clBtnFace);
    SetBounds(0, 0, 400, 320);
    SetCaption(CaptionTextOr(19730, "Traspaso"));
    Titol = Title(this, 400, CaptionTextOr(19731, "Datos Comunes a Traspasar"));
    GroupBox = Place<TZQ7GroupBox>(this, this, 24, 50, 352, 200);
    GroupBox->SetFrameColor(0x00EA7500);
    GroupBox->SetFrameHighlightColor(0x00FFE8D5);
    // Positions count from the group box, not the form. Steps of 29 put the six boxes at 16, 45,
    // 74, 103, 132 and 161; the last ends at 181, inside the height of 200.
    int top = 16;
    auto box = [this, &top](const std::string& caption) {
        auto* c = Place<TZQ7CheckBox>(GroupBox, this, 20, top, 300, 20);
        c->SetCaption(caption);
        top += 29;
        return c;
    };
    cUsuariosyTerminales = box(CaptionTextOr(19732, "Usuarios y Terminales"));
    cAcesoOperaciones = box(CaptionTextOr(19733, "Acceso a las Operaciones"));
    cListasInformesFormatos = box(CaptionTextOr(19734, "Listas, Informes y Formatos"));
    cImagenesyAnexosComunes = box(CaptionTextOr(19735, "Im\xE1genes y Anexos Comunes"));
    Macros = box(CaptionTextOr(19736, "Macros"));
    cGruposEnviosEnSerie = box(CaptionTextOr(19737, "Grupos de Env\xEDos en Serie"));
    Aceptar = Place<TZQ7BotoAceptar>(this, this, 306, 268, 34, 34);
    Cancelar = Place<TZQ7BotoSalir>(this, this, 342, 268, 34, 34);
    Aceptar->OnClick = [this](TObject*) { AceptarClick(); };
    TTRCFGChoices c;
    // The boxes start from the stored state, so OK without a change applies the same choices
    // again.
    c.ReadMarkers();
    cUsuariosyTerminales->SetChecked(c.cUsuariosyTerminales);
    cAcesoOperaciones->SetChecked(c.cAcesoOperaciones);
    cListasInformesFormatos->SetChecked(c.cListasInformesFormatos);
    cImagenesyAnexosComunes->SetChecked(c.cImagenesyAnexosComunes);
    Macros->SetChecked(c.Macros);
    cGruposEnviosEnSerie->SetChecked(c.cGruposEnviosEnSerie);
    OnShow = [this](TObject*) {
        SetActiveControl(Aceptar);
        if (ShownHook) ShownHook(*this);
    };
}

// Collects all six boxes before applying them. The result is set last, so an exception from Apply
// leaves the window without a result to close on.
void TTRCFGF::AceptarClick() {
    TTRCFGChoices c;
    c.cUsuariosyTerminales = cUsuariosyTerminales->Checked();
    c.cAcesoOperaciones = cAcesoOperaciones->Checked();
    c.cListasInformesFormatos = cListasInformesFormatos->Checked();
    c.cImagenesyAnexosComunes = cImagenesyAnexosComunes->Checked();
    c.Macros = Macros->Checked();
    c.cGruposEnviosEnSerie = cGruposEnviosEnSerie->Checked();
    c.Apply();
    TForm::ModalResult = mrOk;
}
