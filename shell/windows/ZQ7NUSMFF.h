// ZQ7NUSMF: the users window, the data-entry window of the users table:
// creating, changing, renaming and deleting users with their password, mail
// accounts and spool folder.
#pragma once

#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7DEDIT.h"
#include "controls/windows/ZQ7MantBar.h"
#include "maintenance/windows/ZQ7MANTR.h"
#include "xbase/ZQ7TAULA.h"

class TZQ7NUSMFF : public TTZQ7MANTR {
public:
    explicit TZQ7NUSMFF(TComponent* Owner);

    TZQ7Taula* ZQ7US;
    TZQ7DEdit* Contrasenya;
    TZQ7DEdit* DireccionEMail;
    TZQ7DEdit* ServidorSMTP;
    TZQ7DEdit* UsuarioSMTP;
    TZQ7DEdit* ContrasenyaSMTP;
    TZQ7DEdit* ServidorPOP3;
    TZQ7DEdit* UsuarioPOP3;
    TZQ7DEdit* ContrasenyaPOP3;
    TZQ7DEdit* UltimEdit;
    // Opens the import dialog (ZQ7IUSF): the users of another program.
    TZQ7Boto2Lin* BotoIMPORTAR;
    // Whether another program's users table is in the data root.
    bool ImportablePrograms = false;

    // The bar's events: a new user with the defaults; the supervisor (record
    // number 1) is never deleted; a code is unique and never ".".
    bool ZQ7MantBotonsDonarAlta();
    bool ZQ7MantBotonsClickBorra();
    bool ZQ7MantBotonsCanviarCodi();
    // The spool folder of the current user follows the edit.
    void UltimEditChange();
    // The bar's states: the import button only on the code of the
    // identification page, for a user with full access to the window.
    bool ZQ7MantBotonsActivaBotons(TZQ7PosaBotons State);
    void BotoIMPORTARClick();
    void KeyDown(uint16_t& Key, TShiftState Shift) override;
};

// The users window over the data root's users table, until it closes.
void ShowUsersWindow();
