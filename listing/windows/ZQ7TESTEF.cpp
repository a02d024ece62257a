#include "listing/windows/ZQ7TESTEF.h"

#include <vector>

#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7Memo.h"
#include "core/ZQ7VGLOB.h"
#include "core/windows/ZQ7VGLOBF.h"
#include "core/zq7Idiom.h"
#include "platform/ui/windows/ExtCtrls.h"
#include "platform/ui/windows/StdCtrls.h"
#include "printing/TaulesTemporals.h"
#include "printing/windows/ZQ7BOTIM.h"
#include "xbase/ZQ7TAULA.h"
#include "xbase/ZQ7TESTE.h"

namespace {

// The error table's rows copied into a temporary table of the listing jobs,
// which a job shares for as long as it runs (a print may outlive the window).
TZQ7TaulaAmbTemporal* ListingCopy(TZQ7Taula& Errors) {
    TZQ7TaulaAmbTemporal* copy = nullptr;
    CreateExclusiveTemporaryTable(copy, "ZQERDBF", nullptr,
                                  {{"FICHERO", 1, 8, 0}, {"REGISTRO", 3, 10, 0}, {"DESCRIP", 1, 40, 0},
                                   {"ERROR", 1, 20, 0}});
    for (Errors.First(); !Errors.Eof(); Errors.Next()) {
        copy->Append();
        for (const char* f : {"FICHERO", "REGISTRO", "DESCRIP", "ERROR"})
            copy->FieldByName(f)->SetAsString(Errors.FieldByName(f)->AsString());
        copy->Post();
    }
    Errors.First();
    ReopenTableShared(copy);
    copy->First();
    return copy;
}

}  // namespace

TZQ7TESTEF::TZQ7TESTEF(TComponent* Owner, TZQ7Taula* ErrorTable) : TTZQ7LISR(Owner), FitxerErr(ErrorTable) {
    SetName("ZQ7TESTEF");
    SetCaption(CaptionTextOr(4201, " Verificaci\xF3n de Ficheros"));
    Titol->SetCaption(CaptionTextOr(4202, "Datos Err\xF3neos"));
    TFont f = Titol->Font();
    f.Color = 0x00EA7500;
    Titol->SetFont(f);
    Panell->SetBounds(Panell->Left(), Panell->Top(), Panell->Width(), 130);
    MarcOpcions = new TZQ7Marc(this);
    MarcOpcions->SetName("MarcOpcions");
    MarcOpcions->SetParent(Panell);
    MarcOpcions->SetBounds(3, 50, VistaStyleActive() ? 502 : 503, 72);
    MarcOpcions->SetCaption(CaptionTextOr(4205, "Opciones"));
    MarcOpcions->SetFrameColor(0x00004080);
    MarcOpcions->SetFrameHighlightColor(0x00CAE4FF);
    auto option = [this](const char* Name, int Text, const char* Default, int Top, int Order) {
        auto* c = new TZQ7CheckBox(this);
        c->SetName(Name);
        c->SetParent(Panell);
        c->SetBounds(24, Top, 440, 20);
        c->SetCaption(CaptionTextOr(Text, Default));
        c->SetCheckBoxType(cbBullet);
        c->MostraCondicions = false;
        c->SetTabOrder(Order);
        return c;
    };
    Borrar = option("Borrar", 4203, " Borrar registros err\xF3neos y continuar", 68, 0);
    Continuar = option("Continuar", 4204, " Continuar sin borrar registros err\xF3neos", 92, 1);
    Continuar->SetChecked(true);
    // Each behaves as a radio button: taking it, by key or click, chooses it.
    Borrar->OnCheckedChanged = [this](TObject*) { BorrarClick(); };
    Continuar->OnCheckedChanged = [this](TObject*) { ContinuarClick(); };
    Botons->SetMostraBotoPtsEuro(false);
    FormCreate();
    Marc->SetVisible(false);
    // The bar: OK where the preview was, the preview where the print was, the
    // print where the first-record button was, SAL where the exit was.
    Aceptar = new TZQ7BotoAceptar(this);
    Aceptar->SetName("Aceptar");
    Aceptar->SetParent(Botons);
    Aceptar->SetBounds(Botons->Pantalla->Left(), 0, 34, 34);
    Sortida = new TZQ7BotoSalir(this);
    Sortida->SetName("Sortida");
    Sortida->SetParent(Botons);
    Sortida->SetBounds(Botons->Sortir->Left(), 0, 34, 34);
    Botons->Sortir->SetVisible(false);
    Botons->Pantalla->SetBounds(Botons->Imprimir->Left(), 0, 34, 34);
    Botons->Imprimir->SetBounds(Botons->ZQ7BotoINI->Left(), 0, 34, 34);
    Botons->ZQ7BotoINI->SetVisible(false);
    Botons->ZQ7BotoINI->SetEnabled(false);
    Botons->ZQ7BotoF2->SetEnabled(false);
    Botons->SetActivaBotoFaxEMail(false);
    // after the preview, where the focus waits: Tab reaches OK, then SAL
    Aceptar->SetTabOrder(1);
    Sortida->SetTabOrder(2);
    Aceptar->OnClick = [this](TObject*) { AceptarClick(); };
    Sortida->OnClick = [this](TObject*) { SortidaClick(); };
    Botons->OnIdentificaLListat = [this](TObject*) { BotonsIdentificaLListat(); };
    // The choice is the window's first answer: Continuar has the focus.
    OnShow = [this, base = OnShow](TObject* Sender) {
        if (base) base(Sender);
        if (Continuar->CanFocus()) Continuar->SetFocus();
    };
}

void TZQ7TESTEF::BorrarClick() { Choose(Borrar, Continuar); }

void TZQ7TESTEF::ContinuarClick() { Choose(Continuar, Borrar); }

void TZQ7TESTEF::Choose(TZQ7CheckBox* Chosen, TZQ7CheckBox* Other) {
    // the changes below come back here: only the first one chooses
    if (choosing_) return;
    choosing_ = true;
    Chosen->SetChecked(true);
    Other->SetChecked(false);
    choosing_ = false;
}

void TZQ7TESTEF::AceptarClick() { ModalResult = Borrar->Checked() ? VerifyChoiceDelete : VerifyChoiceContinue; }

void TZQ7TESTEF::SortidaClick() { ModalResult = mrCancel; }

void TZQ7TESTEF::BotonsIdentificaLListat() {
    if (!FitxerErr) return;
    TZQ7GLOB& g = *ZQ7GLOB;
    // The listing belongs to no company: its number is put back afterwards.
    struct TCompanyAside {
        TZQ7GLOB& g;
        std::string number;
        explicit TCompanyAside(TZQ7GLOB& G) : g(G), number(G.CompanyNumber) { g.CompanyNumber = "  "; }
        ~TCompanyAside() { g.CompanyNumber = number; }
    } aside(g);
    TZQ7TaulaAmbTemporal* copy = ListingCopy(*FitxerErr);
    struct TRelease {
        TZQ7TaulaAmbTemporal* t;
        ~TRelease() { FreeTemporaryTable(t); }
    } release{copy};
    Botons->PrintListing("ZQ7ERDBF", 4200, {reinterpret_cast<intptr_t>(static_cast<TZQ7Taula*>(copy))},
                         {"*FitxerErr"}, {"\002PREVIEWSINMODIF\002"});
}

void InstallVerificationWindow() {
    VerificationHooks.ChooseAction = [](TZQ7Taula& ErrorTable) {
        TZQ7TESTEF window(Application, &ErrorTable);
        PlaceFormStandard(&window);
        return static_cast<int>(window.ShowModal());
    };
}
