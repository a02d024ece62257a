// listing/windows/SECOPC.h: the band switches dialog (letterhead, page
// header, detail line, page footer, report footer, records per line) and the
// section properties dialog (size in millimetres, page break, numbering,
// background picture, print condition).
#pragma once

#include "listing/SectionDialogs.h"
#include "listing/windows/PareDia.h"

class QCheckBox;
class QLineEdit;
class TInforme;
class TPlanaDisseny;

class TFSecOpc : public TFPareDia {
public:
    explicit TFSecOpc(TInforme& Report, QWidget* Parent = nullptr);
    QCheckBox *C1PAG, *CPINF, *CPPag, *Detalle, *PInf, *PPag;
    QLineEdit* RegistrosLinia;
    QPushButton* InfCompl;
    TSectionSwitches Shown() const;

protected:
    void Apply() override;

private:
    void BandProperties();
    TInforme& report_;
    TSectionSwitches present_;
    QCheckBox* focused_ = nullptr;
};

class TFPropSeccio : public TFPareDia {
public:
    TFPropSeccio(TPlanaDisseny& Section, bool ProposeNewSize, QWidget* Parent = nullptr);
    QLineEdit *EAltura, *EAnchura, *EditFondo, *ECondicion;
    QCheckBox *CheckSalt, *CheckIniNumPlana;

protected:
    void Apply() override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    TPlanaDisseny& section_;
    TSectionForm form_;
};

// Opens the band switches dialog; the section properties dialog for a section.
bool RunSectionOptions(TInforme& Report, QWidget* Parent);
bool RunSectionProperties(TPlanaDisseny& Section, bool ProposeNewSize, QWidget* Parent);
