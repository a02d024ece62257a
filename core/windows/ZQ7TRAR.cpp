// core/ZQ7TRAR.cpp
#include "core/windows/ZQ7TRAR.h"

#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7Edit.h"
#include "controls/windows/ZQ7Memo.h"
#include "controls/windows/ZQ7SGRID.h"
#include "core/windows/ZQ7VGLOBF.h"
#include "core/windows/zq7IdiomF.h"
#include "platform/ui/windows/ExtCtrls.h"
#include "platform/ui/windows/StdCtrls.h"

// Gives dialogs a shared frame, button row and keyboard behaviour. KeyDown sees a Backspace first
// and may move the focus back; it then sets SwallowBackspace, so that KeyPress drops the character
// belonging to the same keystroke. Enter and Esc are handled in KeyPress, and Backspace on OK or
// the exit button goes through BotonsKeyDown. A key set to 0 counts as used and does not reach the
// base form.
std::function<bool(TWinControl* Parent)> PromptLookupHook;

namespace {

// A typed field whose whole text is selected, or whose caret is at the start
// with nothing selected: Backspace there has nothing to erase.
bool atFieldStart(TWinControl* c) {
    auto* e = dynamic_cast<TZQ7Edit*>(c);
    if (!e) return false;
    const int length = static_cast<int>(e->Text().size());
    if (length > 0 && e->SelStart() == 0 && e->SelLength() == length) return true;
    return e->SelStart() == 0 && e->SelLength() == 0;
}

}  // namespace

TTZQ7TRAR::TTZQ7TRAR(TComponent* Owner) : TForm(Owner) {
    Tag = 641;
    SetBounds(0, 0, 524, 166);
    BorderStyle = bsSingle;
    KeyPreview = true;
    Panell = new TPanel(this);
    Panell->SetName("Panell");
    Panell->SetParent(this);
    Panell->SetBounds(8, 5, 508, 114);
    Titol = new TLabel(this);
    Titol->SetName("Titol");
    Titol->SetParent(Panell);
    Titol->SetBounds(0, 16, 507, 29);
    Titol->Alignment = taCenter;
    TFont tf = Titol->Font();
    tf.Name = "Arial";
    tf.Size = 14;   // 19 pixels
    Titol->SetFont(tf);
    Requadre = new TZQ7Bevel(this);
    Requadre->SetName("Requadre");
    Requadre->SetParent(this);
    Requadre->SetBounds(4, 3, 516, 125);
    Aceptar = new TZQ7BotoAceptar(this);
    Aceptar->SetName("Aceptar");
    Aceptar->SetParent(this);
    Aceptar->Tag = 100;
    Aceptar->ModalResult = mrOk;
    Cancelar = new TZQ7BotoSalir(this);
    Cancelar->SetName("Cancelar");
    Cancelar->SetParent(this);
    ZQ7BotoF1 = new TZQ7BotoF1(this);
    ZQ7BotoF1->SetName("ZQ7BotoF1");
    ZQ7BotoF1->SetParent(this);
    ZQ7BotoF3 = new TZQ7BotoF3(this);
    ZQ7BotoF3->SetName("ZQ7BotoF3");
    ZQ7BotoF3->SetParent(this);
    ZQ7BotoF3->OnClick = [this](TObject*) { ZQ7BotoF3Click(); };
    for (TZQ7BotoKv* b : {static_cast<TZQ7BotoKv*>(Aceptar), static_cast<TZQ7BotoKv*>(Cancelar)})
        b->OnKeyDown = [this](TObject* s, uint16_t& k, TShiftState sh) { BotonsKeyDown(s, k, sh); };
}

void TTZQ7TRAR::FormCreate() {
    TFont f = Font();
    f.Name = "KorvanaPR9";
    f.Size = 9;
    SetFont(f);
    // The frame stays hidden until ArrangeDialog has fitted it to the final panel.
    Requadre->SetVisible(false);
    TranslateComponent(this);
    SwallowBackspace = false;
    // Only edits that exist by now get the flag, so a descendant must create its fields before
    // calling FormCreate.
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* e = dynamic_cast<TZQ7Edit*>(Components(i))) e->ManualIntroRetro = true;
}

// Takes the panel's size as given and builds outwards from it. The form's size must be set before
// the button row, which is placed from the client area, and the screen position comes last because
// it depends on both.
void TTZQ7TRAR::ArrangeDialog(const std::vector<TControl*>& Buttons) {
    Requadre->SetVisible(true);
    Panell->SetBounds(8, 5, Panell->Width(), Panell->Height());
    Requadre->SetBounds(5, 2, Panell->Width() + 8, Panell->Height() + 8);
    if (VistaStyleActive()) {
        Panell->SetBounds(7, 6, Panell->Width(), Panell->Height());
        Requadre->SetBounds(4, 3, Requadre->Width(), Requadre->Height());
    }
    // With a panel of 508 the frame is 516. Themes without the Vista style add 14, and two borders
    // of 3 come off again, which leaves a width of 524.
    const int outer = Requadre->Width() + (VistaStyleActive() ? 12 : ThemesEnabled() ? 14 : 16);
    SetBounds(Left(), Top(), outer - 2 * FormFrameWidth(this), Requadre->Height() + Cancelar->Height() + 7);
    // The nullptr is a gap of 16 pixels, not a missing button.
    if (Buttons.empty()) ArrangeButtonRow({Cancelar, Aceptar, nullptr, ZQ7BotoF3, ZQ7BotoF1});
    else ArrangeButtonRow(Buttons);
    PlaceFormStandard(this);
}

void TTZQ7TRAR::KeyDown(uint16_t& Key, TShiftState Shift) {
    FormKeyDown(Key, Shift);
    if (Key) TForm::KeyDown(Key, Shift);
}

void TTZQ7TRAR::KeyPress(char& Key) {
    FormKeyPress(Key);
    if (Key) TForm::KeyPress(Key);
}

void TTZQ7TRAR::FormKeyDown(uint16_t& Key, TShiftState) {
    if (Key != VK_BACK) return;
    TWinControl* c = FocusedControl();
    if (!c) return;
    // The control with tab order 0 has nothing before it, so the focus stays there.
    if (c->TabOrder() != 0) {
        if (dynamic_cast<TZQ7Edit*>(c)) {
            if (atFieldStart(c)) {
                SelectNext(c, false, true);
                // The focus has already moved when the character arrives; without the flag it
                // would erase text in the previous field.
                SwallowBackspace = true;
            }
        } else {
            SelectNext(c, false, true);
        }
    } else if (atFieldStart(c)) {
        // Here the flag protects the first field: a fully selected text is not wiped by Backspace.
        SwallowBackspace = true;
    }
}

void TTZQ7TRAR::FormKeyPress(char& Key) {
    if (Key == 27) {
        Key = 0;
        Cancelar->PerformClick();
        return;
    }
    // The flag is taken and cleared together, so it can swallow just the next character and does
    // not linger for a later Backspace.
    const bool swallow = SwallowBackspace;
    SwallowBackspace = false;
    if (Key == 8 && swallow) {
        Key = 0;
        return;
    }
    if (Key == 13) {
        TWinControl* c = FocusedControl();
        // A grid that wants Enter for itself gets the key unchanged.
        if (auto* g = dynamic_cast<TZQ7SGrid*>(c); g && g->WantsKey(VK_RETURN, 0)) return;
        SelectNext(c, true, true);
        // If the focus lands on a radio group as a whole, one more step leads on from it.
        if (TWinControl* now = FocusedControl(); dynamic_cast<TZQ7RadioGroup*>(now)) SelectNext(now, true, true);
        Key = 0;
    }
}

// The last field is the direct child of Panell with the highest tab order that can take the focus
// and is a tab stop. If there is none, the key is left for others.
void TTZQ7TRAR::BotonsKeyDown(TObject*, uint16_t& Key, TShiftState) {
    if (Key != VK_BACK) return;
    TWinControl* best = nullptr;
    for (int i = 0; i < ComponentCount(); ++i) {
        auto* c = dynamic_cast<TWinControl*>(Components(i));
        if (!c || c->Parent() != Panell || !c->CanFocus() || !c->TabStop) continue;
        if (!best || c->TabOrder() > best->TabOrder()) best = c;
    }
    if (!best) return;
    Key = 0;
    best->SetFocus();
    if (dynamic_cast<TZQ7RadioGroup*>(best)) SelectNext(best, true, true);
}

void TTZQ7TRAR::ZQ7BotoF3Click() {
    TWinControl* c = FocusedControl();
    // The focused control's parent is what gets looked up; with no focus, no parent or no hook
    // installed, the button does nothing.
    if (c && c->Parent() && PromptLookupHook) PromptLookupHook(c->Parent());
}
