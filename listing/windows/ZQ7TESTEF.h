// listing/windows/ZQ7TESTEF.h: the verification window "Verificación de
// Ficheros": what the checking of a company's data files found, listed on
// request ("ZQ7ERDBF"), and the user's choice of deleting the erroneous
// records and going on, going on without deleting them, or leaving.
#pragma once

#include "printing/windows/ZQ7LISR.h"

class TZQ7BotoAceptar;
class TZQ7BotoSalir;
class TZQ7CheckBox;
class TZQ7Marc;
class TZQ7Taula;

class TZQ7TESTEF : public TTZQ7LISR {
public:
    // ErrorTable: the verification's error table (FICHERO, REGISTRO, DESCRIP,
    // ERROR), open; the window lists it and leaves it as it is.
    TZQ7TESTEF(TComponent* Owner, TZQ7Taula* ErrorTable);
    std::string ClassName() const override { return "TZQ7TESTEF"; }

    TZQ7Marc* MarcOpcions;
    TZQ7CheckBox* Borrar;
    TZQ7CheckBox* Continuar;
    TZQ7BotoAceptar* Aceptar;
    TZQ7BotoSalir* Sortida;
    TZQ7Taula* FitxerErr;

    void BorrarClick();
    void ContinuarClick();
    // Modal result 9 (VerifyChoiceDelete) with Borrar checked, else 10.
    void AceptarClick();
    void SortidaClick();
    // Lists the error table ("ZQ7ERDBF", text 4200) by the bar's destination.
    void BotonsIdentificaLListat();

private:
    void Choose(TZQ7CheckBox* Chosen, TZQ7CheckBox* Other);
    bool choosing_ = false;
};

// The window as the verification's choice (VerificationHooks.ChooseAction),
// placed as the request windows are.
void InstallVerificationWindow();
