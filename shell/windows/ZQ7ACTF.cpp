/*
 * Asks, in a modal window, whether to go on with a modules request, and ties that question to the
 * rest of the program through hooks. InstallModulesWindow must run before the hooks are used. Each
 * request then gets a fresh window: the constructor creates the controls, Prepare fills and sizes
 * them, and the modal result becomes the answer.
 */
#include "shell/windows/ZQ7ACTF.h"

#include "controls/windows/ZQ7BOTO.h"
#include "core/ZQ7VGLOB.h"
#include "correspondence/ZQ7SMTP.h"
#include "core/windows/ZQ7DLGF.h"
#include "core/windows/ZQ7VGLOBF.h"
#include "platform/ui/windows/ComCtrls.h"
#include "platform/ui/windows/ExtCtrls.h"
#include "platform/ui/windows/StdCtrls.h"
#include "richtext/ZQ7SPEL.h"

// Sets no sizes: they depend on the request, so Prepare must be called before the window is shown.
TZQ7ACTF::TZQ7ACTF(TComponent* Owner) : TForm(Owner) {
    SetName("ZQ7ACTF");
    SetCaption(" Procesos");
    BorderStyle = bsSingle;
    Position = poScreenCenter;
    MinimizeButton = false;
    KeyPreview = true;
    TFont f = Font();
    f.Name = "Tahoma";
    SetFont(f);
    Requadre = new TZQ7Bevel(this);
    Requadre->SetName("Requadre");
    Requadre->SetParent(this);
    Titol = new TLabel(this);
    Titol->SetName("Titol");
    Titol->SetParent(this);
    Titol->SetCaption("Actualizaci\xF3n M\xF3" "dulos");
    // The font is changed as a copy and has no effect until it is set back.
    TFont tf = Titol->Font();
    tf.Name = "Arial";
    tf.Size = 14;
    tf.Style |= fsBold;
    tf.Color = 0xEA7500;
    Titol->SetFont(tf);
    Titol->Alignment = taCenter;
    Panel1 = new TPanel(this);
    Panel1->SetName("Panel1");
    Panel1->SetParent(this);
    RichEd = new TRichEdit(this);
    RichEd->SetName("RichEd");
    RichEd->SetParent(Panel1);
    RichEd->SetReadOnly(true);
    RichEd->SetColor(clBtnFace);
    RichEd->TabStop = false;
    BotoProgramas = new TZQ7BotoOkLlarg(this);
    BotoProgramas->SetName("BotoProgramas");
    BotoProgramas->SetParent(this);
    BotoProgramas->Tag = 11129;
    BotoProgramas->SetCaption("Conectar");
    BotoProgramas->ModalResult = mrOk;
    BotoProgramas->SetTabOrder(0);
    BotoESC = new TZQ7BotoSalir(this);
    BotoESC->SetName("BotoESC");
    BotoESC->SetParent(this);
    BotoESC->Tag = 166;
    // Esc presses this button, which ends the window with mrCancel, a refusal.
    BotoESC->Cancel = true;
    BotoESC->WantArrows = true;
    BotoESC->ModalResult = mrCancel;
    BotoESC->SetTabOrder(1);
}

// Lays everything out from the number of table lines, 16 pixels each: 3 lines give a panel of 198
// and a frame of 34 + 198 + 18 = 250.
void TZQ7ACTF::Prepare(const TModulesRequest& Request) {
    SetCaption(Request.Caption);
    Titol->SetCaption(Request.Title);
    BotoProgramas->SetCaption(Request.OkCaption);
    const int missing = static_cast<int>(Request.Table.Lines.size());
    const int panelHeight = 150 + 16 * missing;
    Requadre->SetBounds(7, 7, 485, 34 + panelHeight + 18);
    Titol->SetBounds(17, 14, 465, 26);
    Panel1->SetBounds(17, 44, 465, panelHeight);
    RichEd->SetBounds(0, 0, 465, panelHeight);
    RichEd->SetText(Request.Text);
    // Works on the text already in the control, so it has to follow SetText.
    FormatMarkedRichText(*RichEd, 465);
    // Inner size, with a 7 pixel margin on both sides: 485 + 14 = 499. The window's border is
    // added in SetBounds.
    const int width = Requadre->Width() + 14;
    const int height = Requadre->Top() + Requadre->Height() + 34 + 14;
    SetBounds(0, 0, width + FormFrameWidth(this), height + FormFrameHeight(this));
    // Placed from the right edge: 499 - 7 - 34 = 458, and the other button starts at 458 - 102 - 4
    // = 352.
    BotoESC->SetBounds(width - 7 - 34, Requadre->Top() + Requadre->Height() + 7, 34, 34);
    BotoProgramas->SetBounds(BotoESC->Left() - 102 - 4, BotoESC->Top(), 102, 34);
}

void InstallModulesWindow() {
    ModulesWindowHooks.Ask = [](const TModulesRequest& Request) {
        TZQ7ACTF w(nullptr);
        w.Prepare(Request);
        // Any way of closing other than mrOk counts as a no.
        return w.ShowModal() == mrOk;
    };
    // Answers false, not an error, while there is no main form yet.
    ModulesWindowHooks.MainFormVisible = [] { return Application->MainForm && Application->MainForm->Visible(); };
    // The spelling corrector asks for its dictionaries through the module check.
    SpellChecker().ModuleCheck = [] { return EnsureModulesPresent(ModuleSet({13})); };
    // The mail windows ask for the encrypted connections' library.
    SecureMailModuleCheck = [] { return EnsureModulesPresent(ModuleSet({0})); };
}
