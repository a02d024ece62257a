// listing/windows/MODIGRUP.h: the group dialog of the designer: every group
// of the report, its expression and switches; Insert adds a group (at most
// 40), Delete removes the selected one.
#pragma once

#include <memory>

#include "listing/GroupTable.h"
#include "listing/windows/PareDia.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

class TDiaGrup : public TFPareDia {
public:
    explicit TDiaGrup(TInforme& Report, QWidget* Parent = nullptr);
    TGroupTable& Table() { return table_; }
    QComboBox* Grupo;
    QLineEdit* EditExpGrup;
    QCheckBox *CabeceraGrupo, *PieGrupo, *SaltPlana, *IniNumPlana, *CheckRepetir, *Sustituir, *CheckPeu;
    QPushButton *ZQ7BotoINS, *ZQ7BotoDEL;
    void AddGroup();
    void RemoveGroup();
    // The shown group into its record, and a record into the fields.
    void StoreShown();
    void ShowSelected();
    // INI: the focus to the list of groups.
    void BotoINIClick() override;

protected:
    void Accept() override;
    void Cancel() override;
    void Apply() override;
    void keyPressEvent(QKeyEvent* Event) override;
    void showEvent(QShowEvent* Event) override;

private:
    void Refresh();
    TGroupTable table_;
    bool shown_ = false;
};

// Opens the group dialog over the report; true when it applied something.
bool RunGroupDialog(TInforme& Report, QWidget* Parent);
