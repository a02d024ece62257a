/*
 * Builds the request window, keeps its frame and buttons in step with the focus, and turns the
 * controls of the conditions panel into one line of text. The constructor makes the fixed controls
 * at provisional places; a descendant then adds its own to Panell and calls FormCreate, which
 * measures the panel and lays out everything below it. Showing the window runs FormActivate, and
 * from then on the key handlers move the focus between panel and bar while PanellEnter and
 * PanellExit switch the buttons. The printer configuration, language and ConditionsEntered flag
 * live in the bar, Botons, and are read from there.
 */
#include "printing/windows/ZQ7LISR.h"

#include <algorithm>
#include <vector>

#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7Descr.h"
#include "controls/windows/ZQ7Edit.h"
#include "controls/windows/ZQ7Memo.h"
#include "core/ZQ7Fitxers.h"
#include "core/ZQ7VGLOBPrinters.h"
#include "core/zq7Idiom.h"
#include "listing/PrintEntry.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/windows/ExtCtrls.h"
#include "platform/ui/windows/StdCtrls.h"
#include "printing/windows/ZQ7BOTIM.h"

namespace {

// Owner and Parent are two separate links: the window owns the controls made here, while the
// parent is the control they sit in and the one their coordinates count from. FormCreate finds
// edits through the owner, BuildConditionsText through the parent.
template <class T>
T* place(TWinControl* Parent, TComponent* Owner, int Left, int Top, int Width, int Height) {
    auto* c = new T(Owner);
    c->SetParent(Parent);
    c->SetBounds(Left, Top, Width, Height);
    return c;
}

// The 70 by 16 box at 0,0 is provisional; ArrangeRequestFrame gives the labels of the printer
// frame their real places.
TLabel* label(TWinControl* Parent, TComponent* Owner, const std::string& Caption) {
    auto* l = place<TLabel>(Parent, Owner, 0, 0, 70, 16);
    l->SetCaption(Caption);
    return l;
}

// The "&" gone, blanks and control characters trimmed at both ends.
std::string clean(std::string S) {
    S.erase(std::remove(S.begin(), S.end(), '&'), S.end());
    // The unsigned comparison matters: an accented letter such as \xF3 is negative where char is
    // signed and would be trimmed as if it were a blank. "  &Papel " gives "Papel".
    size_t b = 0, e = S.size();
    while (b < e && static_cast<unsigned char>(S[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(S[e - 1]) <= ' ') --e;
    return S.substr(b, e - b);
}

// The padding to three digits makes text order agree with tab order: 7 becomes "007" and sorts
// before "012", whereas a bare "12" would come before "7". This holds for tab orders up to 999.
std::string key(const TWinControl* C) {
    std::string k = IntToStr(C->TabOrder());
    while (k.size() < 3) k.insert(0, "0");
    return k;
}

// The walk starts at the control itself, so a container counts as inside itself. A null control
// gives false.
bool isInside(const TControl* C, const TWinControl* Container) {
    for (const TControl* p = C; p; p = p->Parent())
        if (p == Container) return true;
    return false;
}

}  // namespace

TTZQ7LISR* RequestWindowOf(TControl* Control) { return dynamic_cast<TTZQ7LISR*>(GetParentForm(Control)); }

TTZQ7LISR::TTZQ7LISR(TComponent* Owner) : TForm(Owner) {
    BorderStyle = bsSingle;
    // With KeyPreview the form gets the keys before the focused control, which is what lets
    // FormKeyDown and FormKeyPress take over Home, End, Enter and Esc.
    KeyPreview = true;
    Requadre = place<TZQ7Bevel>(this, this, 5, 2, 542, 120);
    Requadre->SetName("Requadre");
    Panell = place<TPanel>(this, this, 24, 5, 518, 110);
    Panell->SetName("Panell");
    Panell->TabStop = false;
    // Marc, Titol and TitolMarc are the panel's own three controls. FormCreate compares the
    // panel's control count with 3 to see whether a descendant added conditions, so one more
    // control made here in Panell must change that test too.
    Marc = place<TZQ7Marc>(Panell, this, 0, 12, 518, 98);
    Marc->SetName("Marc");
    Titol = place<TLabel>(Panell, this, 0, 14, 518, 26);
    Titol->SetName("Titol");
    Titol->Alignment = taCenter;
    TitolMarc = place<TLabel>(Panell, this, 8, 0, 300, 16);
    TitolMarc->SetName("TitolMarc");
    TitolMarc->SetCaption("Condiciones del Documento");
    MarcImpressores = place<TZQ7Descripcio>(this, this, 5, 125, 542, 36);
    MarcImpressores->SetName("MarcImpressores");
    LImp = label(MarcImpressores, this, "Impresora");
    LblNomImpressora = label(MarcImpressores, this, "");
    LQua = label(MarcImpressores, this, "Calidad");
    LblQualitat = label(MarcImpressores, this, "");
    LPaper = label(MarcImpressores, this, "Papel");
    LblPaper = label(MarcImpressores, this, "");
    LOrient = label(MarcImpressores, this, "Orientaci\xF3n");
    LblOrientacio = label(MarcImpressores, this, "");
    Botons = new TZQ7BotonsImprimir(this);
    Botons->SetParent(this);
    // These four belong to the window but sit in the bar, so isInside(…, Botons) holds for them
    // and Enter presses them like the bar's own buttons.
    ZQ7BotoF1 = place<TZQ7BotoF1>(Botons, this, 0, 0, 34, 34);
    ZQ7BotoF1->SetName("ZQ7BotoF1");
    ZQ7BotoF3 = place<TZQ7BotoF3>(Botons, this, 0, 0, 34, 34);
    ZQ7BotoF3->SetName("ZQ7BotoF3");
    ZQ7BotoDEL = place<TZQ7BotoDEL>(Botons, this, 0, 0, 34, 34);
    ZQ7BotoDEL->SetName("ZQ7BotoDEL");
    ZQ7BotoINS = place<TZQ7BotoINS>(Botons, this, 0, 0, 34, 34);
    ZQ7BotoINS->SetName("ZQ7BotoINS");
    // The focus parking place stays out of sight.
    BotoNIL = place<TWinControl>(this, this, -100, -100, 1, 1);
    BotoNIL->SetName("BotoNIL");
    Botons->OnKeyDown = [this](TObject*, uint16_t& Key, TShiftState Shift) { BotonsKeyDown(Key, Shift); };
    Panell->OnEnter = [this](TObject*) { PanellEnter(); };
    Panell->OnExit = [this](TObject*) { PanellExit(); };
    OnKeyDown = [this](TObject*, uint16_t& Key, TShiftState Shift) { FormKeyDown(Key, Shift); };
    OnKeyPress = [this](TObject*, char& Key) { FormKeyPress(Key); };
    OnShow = [this](TObject*) { FormActivate(); };
}

// Needs the descendant's conditions in place: it uses the panel's height for the layout, counts
// its controls and sets up the edits. Conditions added later miss these steps.
void TTZQ7LISR::FormCreate() {
    TFont f = Titol->Font();
    f.Size = 16;
    Titol->SetFont(f);
    // The form's own buttons sit in the gaps of the bar.
    const int f2 = Botons->ZQ7BotoF2->Left(), ini = Botons->ZQ7BotoINI->Left();
    // The neighbours are placed from the bar's buttons, each 34 pixels wide: with F2 at 100, F1
    // lands at 66 and F3 at 134; with INI at 300, DEL lands at 266 and INS at 232.
    ZQ7BotoF1->SetBounds(f2 - 34, 0, 34, 34);
    ZQ7BotoF3->SetBounds(f2 + 34, 0, 34, 34);
    ZQ7BotoDEL->SetBounds(ini - 34, 0, 34, 34);
    ZQ7BotoINS->SetBounds(ini - 68, 0, 34, 34);
    ZQ7BotoF3->OnClick = [](TObject*) {};   // the prompts' lookup belongs to the prompt controls
    Botons->SetConditionsEntered(false);
    SwallowBackspace = false;
    Requadre->SetVisible(false);
    const bool hostCode = !Trim(ZQ7GLOB->HostProgramCode).empty();
    // PanellExit repeats both conditions when it turns F2 on again, so a change here belongs there
    // too.
    Botons->ZQ7BotoF2->SetEnabled(OperationAccess(10232) != 0 && !hostCode);
    ArrangeRequestFrame();
    if (Botons->MostraBotoPtsEuro() && ZQ7GLOB->MoneyDecimals) Botons->SetCurrencyMode(1);
    // The configuration counts languages from 1 and the bar from 0: language 1 becomes index 0.
    // BuildConditionsText adds the 1 back.
    Botons->SetLanguageIndex(Botons->PrinterConfig.Settings.ListingLanguage - 1);
    Botons->AsuntoEMail = Titol->Caption();
    // Goes through what the window owns, at whatever depth it sits; an edit created with another
    // owner is not reached.
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* e = dynamic_cast<TZQ7Edit*>(Components(i))) e->ManualIntroRetro = true;
    ZQ7BotoINS->SetGlyph(tBoto_INS_Referencia);
    ZQ7BotoINS->Tag = 154;
    ZQ7BotoINS->SetEnabled(false);
    // Only the panel's own three controls: nothing to enter.
    if (!hostCode && Panell->ControlCount() <= 3) Botons->ZQ7BotoINI->SetEnabled(false);
    UpdatePrinterFrame();
}

// Everything hangs from the panel's height, so a descendant makes room by changing that alone. A
// height of 110 gives a surround of 117, a printer frame from 125 to 163, the bar at 167 and a
// window 203 high.
void TTZQ7LISR::ArrangeRequestFrame() {
    TitolMarc->SetVisible(false);
    Marc->SetVisible(false);
    Panell->SetBounds(24, 5, 518, Panell->Height());
    Titol->SetBounds(0, 14, Panell->Width(), Titol->Height());
    Requadre->SetVisible(true);
    Requadre->SetBounds(5, 2, Panell->Width() + 24, Panell->Height() + 7);
    const int frameTop = Requadre->Top() + Requadre->Height() + 6;
    MarcImpressores->SetVisible(true);
    MarcImpressores->SetBounds(Requadre->Left(), frameTop, Requadre->Width(), 38);
    // For a frame 542 wide the right-hand captions start at 387 and their values at 458, which
    // leaves 289 pixels for the printer name between 84 and 373.
    const int w = MarcImpressores->Width();
    LImp->SetBounds(14, 1, 70, 16);
    LQua->SetBounds(w - 155, 1, 70, 16);
    LblQualitat->SetBounds(w - 84, 1, 80, 16);
    LblNomImpressora->SetBounds(84, 1, LQua->Left() - 84 - 14, 16);
    LPaper->SetBounds(14, 19, 70, 16);
    LblPaper->SetBounds(84, 19, LblNomImpressora->Width(), 16);
    LOrient->SetBounds(w - 155, 19, 70, 16);
    LblOrientacio->SetBounds(w - 84, 19, 80, 16);
    const int frameBottom = MarcImpressores->Top() + MarcImpressores->Height();
    Botons->SetBounds(Requadre->Left(), frameBottom + 4, 544, 34);
    SetBounds(Left(), Top(), Requadre->Width() + 16, frameBottom + 40);
}

// It also sets the bar's language from the configuration, so a refresh replaces the language index
// the bar had.
void TTZQ7LISR::ShowPrinterInfo() {
    const TZQ1InfoPrinter info = GetPrinterConfigInfo(Botons->PrinterConfig);
    LblNomImpressora->SetCaption(info.PrinterName);
    LblQualitat->SetCaption(info.Quality);
    LblPaper->SetCaption(info.Paper);
    LblOrientacio->SetCaption(info.Orientation);
    Botons->SetLanguageIndex(Botons->PrinterConfig.Settings.ListingLanguage - 1);
}

void TTZQ7LISR::UpdatePrinterFrame() {
    if (Botons->OnIdentificaFormatLLista) {
        std::string name;
        int a = 0, b = 0;
        Botons->OnIdentificaFormatLLista(name, a, b);
        ShowPrinterInfo();
        TZQ7Idioma* idioma = ZQ7GLOB->Idioma.get();
        // Has to follow ShowPrinterInfo, which writes the same two labels. Without a language
        // object they go blank.
        LblPaper->SetCaption(idioma ? idioma->CaptionText(666) : std::string());
        LblOrientacio->SetCaption(idioma ? idioma->CaptionText(667) : std::string());
        return;
    }
    ShowPrinterInfo();
}

void TTZQ7LISR::FormActivate() {
    // One control that can take the focus is enough to enable the INI button. The answer replaces
    // the one FormCreate gave from the mere number of controls.
    bool any = false;
    for (int i = 0; i < Panell->ControlCount() && !any; ++i)
        if (auto* c = dynamic_cast<TWinControl*>(Panell->Controls(i)))
            any = c->TabStop && c->InTabOrder() && c->CanFocus() && !dynamic_cast<TZQ7Descripcio*>(c);
    Botons->ZQ7BotoINI->SetEnabled(any);
    // A title given after the window was made (the global-edit listing's) is
    // still the subject of a listing sent by e-mail.
    if (Trim(Botons->AsuntoEMail).empty()) Botons->AsuntoEMail = Titol->Caption();
    if (Botons->Pantalla->CanFocus()) Botons->Pantalla->SetFocus();
}

// Setting Key to 0 marks the key as used; where it is left alone, the focused control still gets
// it.
void TTZQ7LISR::FormKeyDown(uint16_t& Key, TShiftState Shift) {
    (void)Shift;
    TWinControl* focused = FocusedControl();
    switch (Key) {
    // Taken just when the focus is in the bar, so Home inside an edit keeps its usual caret
    // movement.
    case VK_HOME:
        if (focused && isInside(focused, Botons) && Botons->ZQ7BotoINI->Enabled()) {
            Key = 0;
            Botons->ZQ7BotoINI->PerformClick();
        }
        break;
    case VK_END:
        if (focused && (isInside(focused, Panell) || dynamic_cast<TZQ7RadioGroup*>(focused)) &&
            Botons->Pantalla->CanFocus()) {
            Key = 0;
            Botons->Pantalla->SetFocus();
        }
        break;
    case VK_BACK: {
        if (!focused || !isInside(focused, Panell)) break;
        auto* edit = dynamic_cast<TZQ7Edit*>(focused);
        // Backspace leaves an edit when there is nothing to its left to delete, or when the whole
        // text is selected. With "1234" fully selected it leaves; with the caret after "12" it
        // deletes the 2 as usual.
        const bool atStart = edit && ((edit->SelLength() > 0 && edit->SelLength() == int(edit->Text().size())) ||
                                      (edit->SelStart() == 0 && edit->SelLength() == 0));
        if (focused->TabOrder() == 0) {
            // The first condition has nowhere to go back to, but the character is still swallowed
            // so that a fully selected text is not wiped.
            if (atStart) SwallowBackspace = true;
        } else if (!edit || atStart) {
            // The character of this Backspace arrives after the focus has moved and would delete
            // text in the edit just reached; the flag makes FormKeyPress drop it.
            if (TWinControl* prev = FindNextTabControl(Panell, focused, false)) prev->SetFocus();
            if (edit) SwallowBackspace = true;
        }
        break;
    }
    case VK_F4:
        // PanellEnter disables this button, so inside the conditions F4 passes through untouched.
        if (Botons->ZQ7BotoF4->Enabled()) {
            Key = 0;
            if (Botons->Pantalla->CanFocus()) Botons->Pantalla->SetFocus();
            Botons->ZQ7BotoF4->PerformClick();
        }
        break;
    default:
        break;
    }
}

void TTZQ7LISR::FormKeyPress(char& Key) {
    if (Key == 27) {
        Key = 0;
        Botons->Sortir->PerformClick();
        return;
    }
    // Read and cleared together, so the flag covers one character and a later Backspace works
    // normally.
    const bool swallow = SwallowBackspace;
    SwallowBackspace = false;
    if (Key == 8 && swallow) {
        Key = 0;
        return;
    }
    if (Key == 13) {
        TWinControl* focused = FocusedControl();
        // On the bar's own buttons Enter presses them.
        if (focused && isInside(focused, Botons)) return;
        Key = 0;
        // Enter steps to the next condition while ConditionsEntered holds. Without the flag, or
        // when the search finds no other control, it goes to the screen button.
        TWinControl* next = focused ? FindNextTabControl(Panell, focused, true) : nullptr;
        if (next && Botons->ConditionsEntered() && next != focused) next->SetFocus();
        else if (Botons->Pantalla->CanFocus()) Botons->Pantalla->SetFocus();
    }
}

// Backspace in the bar returns to the last usable condition, the one with the highest tab order:
// of 0, 1 and 4 it takes 4, or 1 if 4 is hidden. With none, the key is left alone.
void TTZQ7LISR::BotonsKeyDown(uint16_t& Key, TShiftState) {
    if (Key != VK_BACK) return;
    TWinControl* last = nullptr;
    for (int i = 0; i < Panell->ControlCount(); ++i) {
        auto* c = dynamic_cast<TWinControl*>(Panell->Controls(i));
        if (!c || !c->CanFocus() || !c->Visible() || !c->InTabOrder() || dynamic_cast<TZQ7Descripcio*>(c)) continue;
        if (dynamic_cast<TPanel*>(c) || c == Marc) continue;
        if (!last || c->TabOrder() > last->TabOrder()) last = c;
    }
    if (last) {
        Key = 0;
        last->SetFocus();
    }
}

// The button states and glyphs set here are set again in PanellExit, so the two must be changed
// together.
void TTZQ7LISR::PanellEnter() {
    inConditions_ = true;
    Botons->ZQ7BotoF4->SetEnabled(false);
    Botons->ZQ7BotoF2->SetEnabled(false);
    ZQ7BotoINS->SetGlyph(tBoto_INS_Rectificar);
    ZQ7BotoINS->SetEnabled(false);
    Botons->ZQ7BotoINI->SetGlyph(tBoto_INI_Cancelar);
    Botons->ZQ7BotoINI->SetEnabled(false);
    Botons->Imprimir->SetGlyph(tBoto_FIN_Final);
}

void TTZQ7LISR::PanellExit() {
    inConditions_ = false;
    Botons->SetConditionsEntered(false);
    Botons->ZQ7BotoF4->SetEnabled(Botons->ActivaBotoExportar());
    // The buttons come back according to the bar's choices and the user's access, not to the state
    // they had before the panel was entered.
    Botons->ZQ7BotoF2->SetEnabled(Botons->ActivaBotoFaxEMail() && Trim(ZQ7GLOB->HostProgramCode).empty() &&
                                  OperationAccess(10232) != 0);
    ZQ7BotoINS->SetGlyph(tBoto_INS_Referencia);
    ZQ7BotoINS->SetEnabled(false);
    Botons->ZQ7BotoINI->SetGlyph(tBoto_INI_Rectificar);
    Botons->ZQ7BotoINI->SetEnabled(true);
    Botons->Imprimir->SetGlyph(tBoto_FIN_Impres);
}

std::string TTZQ7LISR::BuildConditionsText() const {
    const TZQ7GLOB& g = *ZQ7GLOB;
    const int n = Botons->LanguageIndex() + 1;
    // With LanguageNumber 1, listing languages 1 and 3 print the captions as they stand on the
    // window, and language 2 takes its texts from IdiomaSegon by Tag. Without a second language
    // object the captions serve for all.
    const bool useCaptions = n == g.LanguageNumber || (n == 3 && g.LanguageNumber == 1);
    TZQ7Idioma* second = g.IdiomaSegon.get();
    auto text = [&](const std::string& Caption, int Tag) {
        return clean(useCaptions || !second ? Caption : second->CaptionText(Tag));
    };
    // A condition takes its name from the panel label whose FocusControl points to it. Without
    // such a label the name is empty; radio groups and group boxes then use their own caption.
    auto labelOf = [&](const TControl* C) {
        for (int i = 0; i < Panell->ControlCount(); ++i)
            if (auto* l = dynamic_cast<TLabel*>(Panell->Controls(i)); l && l->FocusControl == C)
                return text(l->Caption(), l->Tag);
        return std::string();
    };
    auto usable = [](const TControl* C) { return C->Visible() && C->Enabled(); };
    std::vector<std::string> entries;
    for (int i = 0; i < Panell->ControlCount(); ++i) {
        TControl* c = Panell->Controls(i);
        auto* w = dynamic_cast<TWinControl*>(c);
        // Labels and other controls without a window are passed over, and so are hidden or
        // disabled conditions.
        if (!w || !usable(c)) continue;
        if (auto* e = dynamic_cast<TZQ7Edit*>(c)) {
            const std::string v = Trim(e->Text());
            if (e->MostraCondicions && !v.empty()) entries.push_back(key(w) + ConditionEntry(labelOf(c), v));
        } else if (auto* cb = dynamic_cast<TZQ7ComboBox*>(c)) {
            const std::string v = Trim(cb->Text());
            if (cb->MostraCondicions && !v.empty()) entries.push_back(key(w) + ConditionEntry(labelOf(c), v));
        } else if (auto* rg = dynamic_cast<TZQ7RadioGroup*>(c)) {
            const int at = rg->ItemIndex();
            if (!rg->MostraCondicions || at < 0 || at >= int(rg->Items.size())) continue;
            std::string l = labelOf(c);
            if (l.empty()) l = text(rg->Caption(), rg->Tag);
            // The option texts follow the group's own in the numbering: with Tag 200, the third
            // option (index 2) is text 203.
            entries.push_back(key(w) + ConditionEntry(l, text(rg->Items[size_t(at)], rg->Tag + at + 1)));
        } else if (auto* gb = dynamic_cast<TZQ7GroupBox*>(c)) {
            if (!gb->MostraCondicions) continue;
            // The ticked boxes of a group make one entry under the group's key; a group with none
            // ticked leaves no entry.
            std::vector<std::string> checked;
            for (int j = 0; j < gb->ControlCount(); ++j)
                if (auto* ck = dynamic_cast<TZQ7CheckBox*>(gb->Controls(j));
                    ck && usable(ck) && ck->Checked() && ck->MostraCondicions)
                    checked.push_back(key(ck) + text(ck->Caption(), ck->Tag));
            if (checked.empty()) continue;
            std::string l = labelOf(c);
            if (l.empty()) l = text(gb->Caption(), gb->Tag);
            entries.push_back(key(w) + ConditionEntry(l, JoinByKey(checked, "- ")));
        } else if (auto* ck = dynamic_cast<TZQ7CheckBox*>(c)) {
            if (ck->MostraCondicions && ck->Checked()) entries.push_back(key(w) + text(ck->Caption(), ck->Tag));
        }
    }
    return JoinByKey(entries, "; ");
}
