// ZQ7ACCUS: the users' levels in the open company. Every user with the level
// it has here; a supervisor picks another level from the drop-down list
// (Insert or a click on the level), saves them (End) or prints the list.
#pragma once

#include <string>
#include <vector>

#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7Descr.h"
#include "controls/windows/ZQ7SGRID.h"
#include "platform/ui/windows/Forms.h"
#include "platform/ui/windows/StdCtrls.h"
#include "shell/ZQ7ACCUS.h"

class TZQ7ACCUSF : public TForm {
public:
    explicit TZQ7ACCUSF(TComponent* Owner);

    TLabel* Titol;
    TZQ7Descripcio* Titol2;
    TZQ7SGrid* Grid;
    TZQ7SGrid* LlistaNivells;  // the levels shown, hidden until needed
    TZQ7BotoINI* BotoINI;
    TZQ7BotoFIN* BotoFIN;
    TZQ7BotoOkLlarg* Aceptar;
    TZQ7BotoCancelLlarg* Cancelar;

    std::vector<TUserAccessEntry> Entries;
    std::vector<std::string> Choices;  // stored names
    int SupervisorRow = -1;            // grid row of the supervisor
    // 0, 1 the grid's first columns, 2 its level column, 3 the level list, 4 OK.
    int FocusArea = 2;

    void ZQ7CtrlTaulesObraTaules();
    void FillGrid();
    void SaveUserLevels();
    void DropLevelList();
    void HideLevelList(bool Write);
    void UpdateButtons(int Area);
    void BotoINIClick();
    void BotoFINClick();
    void CancelarClick();
    // The list printed through the listing "ZQ7ACCUS".
    void PrintList();

private:
    void FormKeyDown(uint16_t& Key, TShiftState Shift);
    void FocusLevelColumn(int Row);
};

// The window shown modally over the open company.
void ShowUserAccessWindow();
