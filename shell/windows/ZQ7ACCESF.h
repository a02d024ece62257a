// ZQ7ACCES: the access levels window. The levels on the left; the program's
// operations on the right, each with the right the level on show gives it;
// a new level is a copy of the one on show (ZQ7USCG, the new level dialog).
#pragma once

#include <map>
#include <memory>
#include <string>

#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7Edit.h"
#include "controls/windows/ZQ7SGRID.h"
#include "platform/rtl/StringList.h"
#include "platform/ui/windows/Forms.h"
#include "platform/ui/windows/StdCtrls.h"
#include "platform/ui/windows/TreeView.h"
#include "xbase/ZQ7TAULA.h"

// The new level dialog: a name not in use.
class TZQ7USCGF : public TForm {
public:
    explicit TZQ7USCGF(TComponent* Owner);
    TLabel* Titol;
    TLabel* LNom;
    TZQ7Edit* Nom;
    TZQ7BotoOkLlarg* Aceptar;
    TZQ7BotoCancelLlarg* Cancelar;
    TStringList Names;  // the names in use, filled by the caller
    void AceptarClick();
};

class TZQ7ACCESF : public TForm {
public:
    explicit TZQ7ACCESF(TComponent* Owner);
    ~TZQ7ACCESF() override;

    TLabel* Titol;
    TLabel* LNivells;
    TLabel* LOperacions;
    TZQ7SGrid* Nivells;  // column 0 the name shown, column 1 the stored name
    TCustomTreeView* Operacions;
    TZQ7Boto2Lin* BotoNOUNIVELL;
    TZQ7BotoDEL* BotoSUP;
    TZQ7BotoOkLlarg* Aceptar;
    TZQ7BotoCancelLlarg* Cancelar;
    TZQ7Taula* ZQ7ACC;

    std::string LevelOnShow;
    bool Modified = false;

    // Opens the level table and shows the first level.
    void ZQ7CtrlTaulesObraTaules();
    void FillLevelsGrid();
    void BuildOperationsTree(bool Web);
    void ShowLevelInTree(const std::string& Name);
    void SelectLevelRow(int Row, bool Force);
    // Writes the level when modified; a locked record is told.
    void SaveAccessLevel(const std::string& Name);
    void CycleOperationLevel();
    void ChooseAlternative();
    void BotoNOUNIVELLClick();
    void BotoSUPClick();
    void AceptarClick();
    void UpdateButtons();
    std::string StoredNameOfRow(int Row) const;

private:
    bool webTree_ = false;
    bool filling_ = false;
    std::map<const TTreeNode*, int> alternative_;  // 1 chosen, 2 another alternative
    void FormKeyDown(uint16_t& Key, TShiftState Shift);
};

// The window shown modally over the data root's level table.
void ShowAccessLevelsWindow();
