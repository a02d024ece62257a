// listing/windows/INFOOPS.h: the page set-up dialog of the designer: paper,
// margins, orientation and copies, each forced by the listing or left to the
// user's printer configuration (its printer as CUPS knows it).
#pragma once

#include "listing/PageSetup.h"
#include "listing/windows/PareDia.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class TInforme;

// The user's printer configuration with its printer's paper from the system.
TPrinterSetup UserPrinterSetup();

class TDiaOps : public TFPareDia {
public:
    TDiaOps(TInforme& Report, const TPrinterSetup& Printer, QWidget* Parent = nullptr);
    QCheckBox *ForzarPapel, *ForzarOrientacion, *ForzarImpresora;
    QComboBox* ComboPapel;
    QLabel* DPapelNoForzado;
    QLineEdit *EAlto, *EAncho, *EMargenIz, *EMargenDe, *EMargenSup, *EMargenInf, *ECopias;
    QRadioButton *Vertical, *Horizontal;
    QPushButton* ValoresIniciales;
    TPageSetupForm Form() const;

protected:
    void Apply() override;

private:
    void Show(const TPageSetupForm& F);
    TInforme& report_;
    TPrinterSetup printer_;
    TPageSetupForm form_;
};

bool RunPageSetup(TInforme& Report, QWidget* Parent);
