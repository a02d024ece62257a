// ZQ7AGE: the company agenda, the free text kept in the company's settings.
#include <memory>

#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7Memo.h"
#include "core/ZQ7DLG.h"
#include "core/ZQ7Fitxers.h"
#include "core/ZQ7VGLOB.h"
#include "core/windows/ZQ7VGLOBF.h"
#include "core/zq7Idiom.h"
#include "platform/db/DB.h"
#include "platform/rtl/Exceptions.h"
#include "listing/ListingJobs.h"
#include "shell/ZQ7MAIN.h"
#include "shell/windows/ZQ7MAINF.h"

namespace {

// The same number asks for the access level in the constructor and picks the window's icon.
constexpr int kAgendaOperation = 10199;

// Under these two codes Finalitzar still ends an edit but does not print: FinalitzarClick asks
// this only after its editing branch.
bool IsHQHJ() {
    const std::string& c = ZQ7GLOB->ProgramCode;
    return c == "HQ" || c == "HJ";
}

// The window is either reading or editing. While reading, the memo is shut and OK and exit work;
// while editing, the memo is open and both are shut until Finalitzar ends the edit. The form never
// touches the table: ShowCompanyAgenda puts the text in and stores it.
class TZQ7FAGE : public TForm {
public:
    explicit TZQ7FAGE(TComponent* Owner, bool AllowEdit) : TForm(Owner) {
        SetName("ZQ7FAGE");
        HelpContext = 220;
        KeyPreview = true;
        Requadre = new TZQ7Bevel(this);
        Requadre->SetParent(this);
        Texte = new TZQ7Memo(this);
        Texte->SetName("Texte");
        Texte->SetParent(this);
        Texte->FrameColor = 0x00EA7500;
        Texte->FrameHighlightColor = 0x00FFEAD5;
        Aceptar = new TZQ7BotoAceptar(this);
        Aceptar->SetName("Aceptar");
        Aceptar->SetParent(this);
        Aceptar->ModalResult = mrOk;
        Cancelar = new TZQ7BotoSalir(this);
        Cancelar->SetName("Cancelar");
        Cancelar->SetParent(this);
        Cancelar->ModalResult = mrCancel;
        Rectificar = new TZQ7BotoINI(this);
        Rectificar->SetName("Rectificar");
        Rectificar->SetParent(this);
        Rectificar->OnClick = [this](TObject*) { RectificarClick(); };
        Finalitzar = new TZQ7BotoImprimir(this);
        Finalitzar->SetName("Finalitzar");
        Finalitzar->SetParent(this);
        Finalitzar->OnClick = [this](TObject*) { FinalitzarClick(); };
        // A click with Ctrl held asks the print dialog for that print.
        Finalitzar->OnMouseDown = [this](TObject*, TMouseButton Button, TShiftState Shift, int, int) {
            if (Button == mbLeft && (Shift & ssCtrl) && !editing_) AskPrintDialog = true;
        };
        // Both must agree: with AllowEdit true and an access level of 2 the window only reads.
        canEdit_ = AllowEdit && OperationAccess(kAgendaOperation) >= 3;
        Rectificar->SetEnabled(canEdit_);
        Texte->SetEnabled(false);
        std::string company;
        if (TDataSet* s = CompanySettingsTable())
            if (TField* f = s->FindField("I_EMPRESA")) company = Trim(f->AsString());
        SetCaption(CaptionTextOr(5000, "Agenda de ") + company);
        SetBounds(0, 0, 724, 420);
        SetSizeLimits(716, 390, 0, 0);
        // Hooked after the bounds are set, so the first layout is the direct call below.
        OnResize = [this](TObject*) { Arrange(); };
        Arrange();
        PlaceFormStandard(this);
        KeepFormOnScreen(this);
        SetWindowIconForOperation(this, kAgendaOperation);
    }

    TZQ7Bevel* Requadre;
    TZQ7Memo* Texte;
    TZQ7BotoAceptar* Aceptar;
    TZQ7BotoSalir* Cancelar;
    TZQ7BotoINI* Rectificar;
    TZQ7BotoImprimir* Finalitzar;

    void Arrange() {
        ArrangeWindowContents(716, 180, 17, this, Requadre, nullptr,
                              {Cancelar, Aceptar, Finalitzar, Rectificar});
        // Measured from the frame, so the frame must be laid out first. With a frame at left 10
        // and 600 wide, the memo starts at 29 and is 560 wide.
        Texte->SetBounds(Requadre->Left() + 19, Requadre->Top() + 21, Requadre->Width() - 40,
                         Requadre->Height() - 39);
    }
    void RectificarClick() {
        // Home comes here from KeyDown whatever the state of the button, so the right to edit is
        // tested again.
        if (!canEdit_) return;
        editing_ = true;
        Texte->SetEnabled(true);
        Rectificar->SetEnabled(false);
        Aceptar->SetEnabled(false);
        Cancelar->SetEnabled(false);
        Texte->SetFocus();
    }
    void FinalitzarClick() {
        if (editing_) {
            // The editing ends; OK then saves it.
            editing_ = false;
            Texte->SetEnabled(false);
            Rectificar->SetEnabled(canEdit_);
            Aceptar->SetEnabled(true);
            Cancelar->SetEnabled(true);
            Aceptar->SetFocus();
            return;
        }
        // The memo's text is printed as it stands, so an edit that was ended but not yet accepted
        // is printed too.
        if (IsHQHJ()) return;
        PrintCompanyAgenda(Texte->Text(), (ZQ7GLOB->SwitchFlags & sfNoThreads) == 0);
    }
    void KeyDown(uint16_t& Key, TShiftState Shift) override {
        // FIN (End) ends the editing, or prints; INI (Home) starts the editing.
        if (Key == VK_END && !(Shift & ssShift)) {
            Key = 0;
            // Ctrl+End: this print asks the print dialog first.
            if (!editing_ && (Shift & ssCtrl)) AskPrintDialog = true;
            // A failed print is told in a box and does not leave the key handler as an exception.
            try {
                FinalitzarClick();
            } catch (const std::exception& e) {
                ShowMessageBox(e.what(), dkInformation, dbOK, 0, Caption());
            }
            return;
        }
        if (Key == VK_HOME && !editing_) {
            Key = 0;
            RectificarClick();
            return;
        }
        // The exit button is the window's cancel button; while editing it is disabled.
        if (Key == VK_ESCAPE && !editing_) {
            Key = 0;
            ModalResult = mrCancel;
            return;
        }
        TForm::KeyDown(Key, Shift);
    }
    // Tells whether editing was allowed, not whether the text changed: OK in an editable window
    // stores the memo even if nobody touched it.
    bool Edited() const { return canEdit_; }

private:
    bool canEdit_ = false;
    bool editing_ = false;
};

// A missing table and a missing field both give an empty text, so the caller cannot tell them from
// an empty agenda.
std::string AgendaText() {
    TDataSet* s = CompanySettingsTable();
    if (!s) return std::string();
    TField* f = s->FindField("I_AGENDA");
    return f ? f->AsString() : std::string();
}

}  // namespace

void ShowCompanyAgenda(bool AllowEdit, bool OnlyWhenNotEmpty) {
    TZQ7GLOB& g = *ZQ7GLOB;
    if (!g.HostProgramCode.empty()) return;
    const std::string text = AgendaText();
    const bool prot = AgendaIsProtected(text);
    if (OnlyWhenNotEmpty && !AgendaShowsAtOpening(text, prot)) return;
    // A protected agenda can still be read by others, but only a supervisor session may change it.
    if (prot && !IsSupervisorSession(g)) AllowEdit = false;
    auto w = std::make_unique<TZQ7FAGE>(Application, AllowEdit);
    w->Texte->SetText(text);
    if (w->ShowModal() == mrOk && w->Edited()) {
        // Asked for again, since the table may have been closed while the window was open. The
        // exception tells the person that the text was not stored.
        TDataSet* s = CompanySettingsTable();
        if (!s) throw Exception("La tabla de la empresa no est\xE1 abierta: la agenda no se guarda");
        s->Edit();
        s->FieldByName("I_AGENDA")->SetAsString(w->Texte->Text());
        s->Post();
    }
    // The window is destroyed first, so the pending messages run without it.
    w.reset();
    Application->ProcessMessages();
}
