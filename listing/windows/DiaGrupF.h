// listing/DiaGrupF.h: the list dialog (a choice from a list of texts) and
// the group dialog of the listing designer.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QComboBox;
class QLineEdit;
class QCheckBox;
class QRadioButton;
class TInforme;

// A choice from a list: title label Titol, list box Lista; OK gives the
// selected index (-1 when nothing is selected).
class TDiaLista1 : public QDialog {
public:
    explicit TDiaLista1(QWidget* Parent = nullptr);
    QLabel* Titol;
    QListWidget* Lista;
};
int ChooseListItem(const std::string& Title, const std::vector<std::string>& Items);

// The group dialog. Results: 1 OK, 4 apply changes, anything else cancels.
class TDiaGrupEdit : public QDialog {
public:
    explicit TDiaGrupEdit(QWidget* Parent = nullptr);
    QComboBox* Grupo;      // the group names, outermost first; its text is the new name
    QLineEdit* NomGrup;
    QLineEdit* EditExpGrup;
    QCheckBox *CabeceraGrupo, *PieGrupo, *SaltPlana, *IniNumPlana, *CheckRepetir, *Sustituir, *CheckPeu;
    QRadioButton *CheckCambioNormal, *CheckCambioBooleano;
};
