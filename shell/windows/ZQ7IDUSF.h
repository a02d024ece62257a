// ZQ7IDUS: the login window (the user identification). It asks for the
// user's code letter and password and checks them against its users table;
// the identification of shell/ZQ7IDENT shows it.
#pragma once

#include <cstdint>
#include <string>

#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7Edit.h"
#include "platform/ui/windows/Forms.h"
#include "platform/ui/windows/StdCtrls.h"
#include "shell/ZQ7IDENT.h"
#include "xbase/ZQ7TAULA.h"

class TZQ7FIDUS : public TForm {
public:
    explicit TZQ7FIDUS(TComponent* Owner);

    TLabel* Titol;
    TLabel* Texto;
    TLabel* LUsuario;
    TZQ7Edit* CodiUsuari;
    TLabel* LContrasenya;
    TZQ7Edit* Password;
    TZQ7BotoOkLlarg* BotoAceptar;
    TZQ7BotoCancelLlarg* BotoCancelar;
    // The layout chosen for the screen and the on-screen keyboard's mode (0 none).
    int Layout = 5;
    uint8_t KeyboardMode = 0;
    TZQ7Taula* FitxUsu;
    uint16_t Failures = 0;

    void FormCreate();
    void FormShow();
    // The small terminals' layouts: the window and its group of controls over the screen,
    // the on-screen keyboard in its bottom part.
    void LayOutForTerminal(TLoginLayout Kind, const std::string& Instruction);
    // The OK check: closes with OK on the right code and password; the third
    // failure closes with Cancel.
    void BotoAceptarClick();
    void CodiUsuariKeyDown(uint16_t& Key, TShiftState Shift);
    void PasswordKeyDown(uint16_t& Key, TShiftState Shift);
};

// The identification shows this window (SessionHooks.CreateLoginDialog).
void InstallLoginWindow();
