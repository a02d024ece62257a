/*
 * Asks for a user's code and password, checks them against the users table and ends the modal
 * window with OK or Cancel. The hook set by InstallLoginWindow makes a TLoginWindow, an adapter
 * that owns the form and lets the identification read and fill it. The form's constructor builds
 * the controls and then runs FormCreate, which picks the layout; a terminal layout also sets the
 * keyboard mode that FormShow acts on. The Enter keys, the OK button and the on-screen keyboard
 * lead to BotoAceptarClick, whose check works on the same table object that Users() hands out.
 */
#include "shell/windows/ZQ7IDUSF.h"

#include <algorithm>
#include <memory>

#include "core/ZQ7DLG.h"
#include "core/ZQ7VGLOB.h"
#include "controls/windows/ZQ7TECV.h"
#include "core/windows/ZQ7VGLOBF.h"
#include "core/windows/zq7IdiomF.h"
#include "platform/rtl/SysUtils.h"
#include "shell/ZQ7IDENT.h"
#include "shell/ZQ7USUAR.h"

namespace {

// Gives the text for a plain label: the spans ParseMarkedText fills in are dropped, since the
// caption is set as one string.
std::string Plain(const std::string& Marked) {
    std::vector<TMarkedSpan> spans;
    return ParseMarkedText(Marked, spans);
}

// The window as the identification drives it.
class TLoginWindow : public TZQ7LoginDialog {
public:
    // The form is made without an owner, so form_ alone frees it; the reference Users() returns is
    // good only while this object lives.
    TLoginWindow() : form_(std::make_unique<TZQ7FIDUS>(nullptr)) {}
    TZQ7Taula& Users() override { return *form_->FitxUsu; }
    std::string Code() const override { return form_->CodiUsuari->Text(); }
    void SetCode(const std::string& Code) override { form_->CodiUsuari->SetText(Code); }
    void SetPassword(const std::string& Password) override { form_->Password->SetText(Password); }
    bool HasPassword() const override { return !form_->Password->Text().empty(); }
    bool ShowModal() override {
        // The result of an earlier showing is cleared first, because the same form can be shown
        // again. Failures is not cleared here, so the count runs on from one showing to the next.
        form_->ModalResult = mrNone;
        return form_->ShowModal() == mrOk;
    }
    void FocusCode() override {
        if (form_->CodiUsuari->CanFocus()) form_->CodiUsuari->SetFocus();
    }

private:
    std::unique_ptr<TZQ7FIDUS> form_;
};

}  // namespace

TZQ7FIDUS::TZQ7FIDUS(TComponent* Owner) : TForm(Owner) {
    SetName("ZQ7FIDUS");
    Tag = 805;
    BorderStyle = bsSingle;
    Position = poScreenCenter;
    SetBounds(0, 0, 380, 236);
    auto label = [this](const char* Name, int X, int Y, int W, int H) {
        TLabel* l = new TLabel(this);
        l->SetName(Name);
        l->SetParent(this);
        l->SetBounds(X, Y, W, H);
        return l;
    };
    Titol = label("Titol", 60, 12, 300, 24);
    Titol->SetCaption("Identificaci\xF3n del Usuario");
    Texto = label("Texto", 16, 44, 348, 40);
    Texto->WordWrap = true;
    LUsuario = label("LUsuario", 16, 100, 140, 20);
    // The literal is split because a hex escape takes as many hex digits as follow: unsplit, the d
    // of "digo" would become part of the character code.
    LUsuario->SetCaption("C\xF3" "digo de Usuario");
    CodiUsuari = new TZQ7Edit(this);
    CodiUsuari->SetName("CodiUsuari");
    CodiUsuari->SetParent(this);
    CodiUsuari->SetBounds(170, 98, 30, 22);
    CodiUsuari->SetMaxLength(1);
    CodiUsuari->SetUpperCase(true);
    // Enter and Backspace are the window's own keys here.
    CodiUsuari->ManualIntroRetro = true;
    LContrasenya = label("LContrasenya", 16, 130, 140, 20);
    LContrasenya->SetCaption("Clave de Entrada");
    Password = new TZQ7Edit(this);
    Password->SetName("Password");
    Password->SetParent(this);
    Password->SetBounds(170, 128, 180, 22);
    Password->SetMaxLength(20);
    Password->SetPasswordChar('*');
    Password->ManualIntroRetro = true;
    LUsuario->FocusControl = CodiUsuari;
    LContrasenya->FocusControl = Password;
    BotoAceptar = new TZQ7BotoOkLlarg(this);
    BotoAceptar->SetName("BotoAceptar");
    BotoAceptar->SetParent(this);
    BotoAceptar->SetBounds(90, 176, 96, 34);
    BotoAceptar->Tag = 241;
    BotoAceptar->SetCaption("Aceptar");
    BotoCancelar = new TZQ7BotoCancelLlarg(this);
    BotoCancelar->SetName("BotoCancelar");
    BotoCancelar->SetParent(this);
    BotoCancelar->SetBounds(196, 176, 96, 34);
    BotoCancelar->Tag = 242;
    BotoCancelar->SetCaption("Cancelar");
    // Cancel closes the window through its own ModalResult, while OK has none set here and leaves
    // the decision to BotoAceptarClick.
    BotoCancelar->ModalResult = mrCancel;
    BotoCancelar->Cancel = true;
    int order = 0;
    for (TWinControl* c : std::initializer_list<TWinControl*>{CodiUsuari, Password, BotoAceptar, BotoCancelar})
        c->SetTabOrder(order++);
    FitxUsu = new TZQ7Taula(this);
    FitxUsu->SetName("FitxUsu");
    BotoAceptar->OnClick = [this](TObject*) { BotoAceptarClick(); };
    // Backspace walks back through the fields: from OK to the password, and from the start of the
    // password to the code.
    BotoAceptar->OnKeyDown = [this](TObject*, uint16_t& Key, TShiftState) {
        if (Key != VK_BACK) return;
        if (Password->CanFocus()) Password->SetFocus();
        Key = 0;
    };
    CodiUsuari->OnKeyDown = [this](TObject*, uint16_t& Key, TShiftState Shift) { CodiUsuariKeyDown(Key, Shift); };
    Password->OnKeyDown = [this](TObject*, uint16_t& Key, TShiftState Shift) { PasswordKeyDown(Key, Shift); };
    OnShow = [this](TObject*) { FormShow(); };
    // Comes last because FormCreate, and the terminal layout it may call, use the controls made
    // above.
    FormCreate();
}

void TZQ7FIDUS::FormCreate() {
    Failures = 0;
    TZQ7GLOB& g = *ZQ7GLOB;
    const std::string prefix = g.TablePrefix;
    // Just these two table prefixes take their terminal type from the login; with another prefix
    // the value already in the globals stays.
    if (prefix == "QF" || prefix == "JX") g.TerminalType = LoginTerminalType();
    const TZQ7Monitor screen = ProgramMonitor();
    const TLoginLayout layout = ChooseLoginLayout(prefix, screen.Width, IsPdaTerminal(), IsScaledTerminal(),
                                                  IsScaledTerminalLocal(), RemoteSession);
    Layout = static_cast<int>(layout);
    const std::string shortText = "Entre la letra de su {b}C\xF3" "digo de Usuario{n} y, si es necesario, su "
                                  "{b}Clave de Entrada{n}:";
    const std::string longText = "Entre la letra de su {b}C\xF3" "digo de Usuario{n} y, si es necesario "
                                 "tambi\xE9n su {b}Clave de Entrada{n} :";
    if (layout == TLoginLayout::Ordinary) {
        Texto->SetCaption(Plain("Entre la letra de su {b}C\xF3" "digo de Usuario{n} y, si es necesario, tambi\xE9n su "
                                "{b}Clave de Entrada{n} :"));
    } else {
        // The hand-held and 320-wide layouts get the shorter wording, the other terminal layouts
        // the longer one. The ordinary layout never comes this way, so it keeps the constructor's
        // bounds and a KeyboardMode of 0.
        LayOutForTerminal(layout, layout == TLoginLayout::HandHeld || layout == TLoginLayout::Scaled320 ? shortText
                                                                                                       : longText);
    }
    TranslateComponent(this);
    // Set after the translation, so the title with the program's name is the one that stays.
    SetCaption(" Programa " + ZQ7GLOB->ProgramName);
}

// Works in two steps: the switch fixes the window size, the text width and the height kept for the
// keyboard, then the controls are placed from one left and top. A new layout kind needs its values
// in the switch, or it falls into the default with a window of 320 by 480.
void TZQ7FIDUS::LayOutForTerminal(TLoginLayout Kind, const std::string& Instruction) {
    const TZQ7Monitor screen = ProgramMonitor();
    const bool shortCaptions = Kind != TLoginLayout::Wide480;
    if (shortCaptions) {
        Titol->SetCaption("Identif. Usuario");
        LUsuario->SetCaption("Usuario");
        LContrasenya->SetCaption("Clave");
    }
    int width = screen.Width, height = screen.Height, textWidth = 342, keyboardHeight = 0;
    switch (Kind) {
        case TLoginLayout::HandHeld:
            // The 19 added on screens at least 260 high is added again to the top of the group
            // below. Such a window is 287 high: the group starts at 35, the buttons end at 190 and
            // the keyboard begins at 207.
            height = 268 + (screen.Height >= 260 ? 19 : 0);
            width = 240;
            textWidth = 224;
            keyboardHeight = 80;
            KeyboardMode = 3;
            break;
        case TLoginLayout::Wide480:
            keyboardHeight = 192;
            KeyboardMode = 4;
            break;
        case TLoginLayout::RemoteScaled:
            textWidth = ScaleTerminalX(320);
            // The keyboard's height follows the screen's on screens wider than 320: at 600 high,
            // 182 * 600 / 480 gives 227 in whole numbers.
            keyboardHeight = screen.Width > 320 ? 182 * screen.Height / 480 : 182;
            KeyboardMode = 5;
            break;
        default:
            width = 320;
            height = 480;
            textWidth = ScaleTerminalX(224);
            keyboardHeight = ScaleTerminalY(240);
            KeyboardMode = 5;
            break;
    }
    BorderStyle = bsNone;
    // Only this kind is a centred window; on an 800 by 600 screen it starts 240 from the left and
    // 60 from the top. The others are maximized.
    if (Kind == TLoginLayout::Scaled320) {
        Position = poScreenCenter;
        SetBounds(screen.Left + (screen.Width - width) / 2, screen.Top + (screen.Height - height) / 2, width, height);
    } else {
        WindowState = wsMaximized;
        SetBounds(screen.Left, screen.Top, width, height);
    }
    Texto->SetCaption(Plain(Instruction));
    // The group from the instruction to the buttons, centred above the keyboard.
    const int labelWidth = 60, groupHeight = 148;
    // Never narrower than the two buttons of 81 with 10 between them, 172 in all, so they cannot
    // overlap when the text is narrow.
    const int groupWidth = std::max(textWidth, 2 * 81 + 10);
    const int extra = Kind == TLoginLayout::HandHeld && screen.Height >= 260 ? 19 : 0;
    const int left = Kind == TLoginLayout::HandHeld ? 12 : (width - groupWidth) / 2;
    // The group is centred in the space above the keyboard. With a height of 640 and a keyboard of
    // 192 the top is 150; a height of 272 would give -34, which the max turns into 0.
    const int top = Kind == TLoginLayout::HandHeld ? extra + 16
                                                   : std::max(0, (height - keyboardHeight - groupHeight) / 2);
    Titol->SetBounds(Kind == TLoginLayout::HandHeld ? 78 : left, top, groupWidth, 20);
    Texto->SetBounds(left, top + 38, textWidth, 40);
    LUsuario->SetBounds(left, top + 80, labelWidth, 18);
    CodiUsuari->SetBounds(left + labelWidth + 10, top + 78, 30, 22);
    LContrasenya->SetBounds(left, top + 103, labelWidth, 18);
    // The password box is 150 wide or whatever the window leaves: on the hand-held, 240 - 12 - 60
    // - 22 gives 146.
    Password->SetBounds(left + labelWidth + 10, top + 101, std::min(150, width - left - labelWidth - 22), 22);
    BotoAceptar->SetBounds(Kind == TLoginLayout::HandHeld ? 34 : left, top + 132, 81, 23);
    BotoCancelar->SetBounds(Kind == TLoginLayout::HandHeld ? 125 : left + groupWidth - 81, top + 132, 81, 23);
    KeyboardDockRect = {0, height - keyboardHeight, width - (Kind == TLoginLayout::Wide480 ? 2 : 1), height - 1};
}

void TZQ7FIDUS::FormShow() {
    if (KeyboardMode != 0) {
        ShowOnScreenKeyboard(KeyboardMode);
        // The keyboard's Enter and Esc answer for this window unless someone else's.
        if (TZQ7TECVF* keyboard = OnScreenKeyboard()) {
            keyboard->Target = this;
            if (!keyboard->OnEnterKey) keyboard->OnEnterKey = [this](TObject*) { BotoAceptarClick(); };
            if (!keyboard->OnEscKey) keyboard->OnEscKey = [this](TObject*) { ModalResult = mrCancel; };
        }
    }
    // A code already filled in, as SetCode can do before showing, sends the user straight to the
    // password.
    TWinControl* first = Trim(CodiUsuari->Text()).empty() ? static_cast<TWinControl*>(CodiUsuari) : Password;
    if (first->CanFocus()) first->SetFocus();
}

void TZQ7FIDUS::CodiUsuariKeyDown(uint16_t& Key, TShiftState Shift) {
    if (Key == VK_ESCAPE) {
        BotoCancelar->PerformClick();
        Key = 0;
    } else if (Key == 'C' && (Shift & ssAlt)) {
        // Alt+C fills in the code of the table's first record with no index selected. SetupIndexes
        // must follow, as the index was dropped for this.
        FitxUsu->SetIndexName("");
        FitxUsu->First();
        CodiUsuari->SetText(Trim(FitxUsu->FieldByName("U_CODIGO")->AsString()));
        SetupIndexes(FitxUsu);
        Key = 0;
    } else if (Key == VK_RETURN) {
        Key = 0;
        // A user whose record matches an empty password is accepted from the code field alone;
        // otherwise Enter moves on to the password. BotoAceptarClick repeats the check with the
        // text of the password box.
        if (SeekUser(*FitxUsu, CodiUsuari->Text()) && PasswordMatches(*FitxUsu, "")) {
            BotoAceptarClick();
            return;
        }
        if (Password->CanFocus()) Password->SetFocus();
    }
}

void TZQ7FIDUS::PasswordKeyDown(uint16_t& Key, TShiftState) {
    if (Key == VK_ESCAPE) {
        BotoCancelar->PerformClick();
        Key = 0;
    } else if (Key == VK_BACK && Password->SelStart() == 0 && Password->SelLength() == 0) {
        Key = 0;
        if (CodiUsuari->CanFocus()) CodiUsuari->SetFocus();
    } else if (Key == VK_RETURN) {
        Key = 0;
        BotoAceptarClick();
    }
}

void TZQ7FIDUS::BotoAceptarClick() {
    // An empty code only returns the focus to its field: no message, and it does not count as a
    // failure.
    if (Trim(CodiUsuari->Text()).empty()) {
        if (CodiUsuari->CanFocus()) CodiUsuari->SetFocus();
        return;
    }
    // The order matters: PasswordMatches is given no code, just the table, so SeekUser must have
    // found the user first.
    if (SeekUser(*FitxUsu, CodiUsuari->Text()) && PasswordMatches(*FitxUsu, Password->Text())) {
        ModalResult = mrOk;
        return;
    }
    SoundBeep(48);
    ShowMessageBox("El programa no puede admitir el {b}C\xF3" "digo{n} y la {b}Clave{n} entrados.  \\xdIntroduzca de "
                   "nuevo la {b}Clave{n} correcta.",
                   dkInformation, dbOK, 0, " Programa " + ZQ7GLOB->ProgramName);
    if (Password->CanFocus()) Password->SetFocus();
    Password->SelectAll();
    // Counted after the message, so the third failure is also explained before the window closes
    // with Cancel.
    if (++Failures > 2) ModalResult = mrCancel;
}

void InstallLoginWindow() {
    // Each call builds a new form, so its failure count starts at 0.
    SessionHooks.CreateLoginDialog = [] { return std::unique_ptr<TZQ7LoginDialog>(std::make_unique<TLoginWindow>()); };
}
