// xbase/ZQ7EMPL.h: the company window. The user picks a data folder (the
// recently used ones in the combo) and one company of it, by number or by its
// row. Rows come from the folder's company directory at once; names and
// exercises are read one company per idle cycle.
#pragma once

#include <string>
#include <vector>

#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7Edit.h"
#include "controls/windows/ZQ7Memo.h"
#include "controls/windows/ZQ7SGRID.h"
#include "platform/ui/windows/Forms.h"
#include "xbase/windows/ZQ7CMDSK.h"
#include "xbase/ZQ7EMPLDIR.h"

class TZQ7Taula;

// A plain text label (left, centred or right), painted on its parent.
class TZQ7EtiquetaText : public TCustomControl {
public:
    explicit TZQ7EtiquetaText(TComponent* Owner);
    std::string Caption() const { return caption_; }
    void SetCaption(const std::string& Text);
    TAlignment Alignment = taLeftJustify;
    TColor TextColor = clWindowText;
    bool WordWrap = false;

protected:
    void Paint() override;

private:
    std::string caption_;
};

// A message with one OK button in the framework's message box (Kind as
// there: 2 information, 1 error). Tests replace it through ZQ7EMPLMessageHook.
void ShowZQ7Message(const std::string& Text, const std::string& Caption, uint8_t Kind = 2);
extern std::function<void(const std::string& Text, const std::string& Caption)> ZQ7EMPLMessageHook;

class TZQ7FEMPL : public TForm {
public:
    explicit TZQ7FEMPL(TComponent* Owner);
    ~TZQ7FEMPL() override;

    // Controls.
    TZQ7Bevel* Requadre;
    TZQ7EtiquetaText* Titol;
    TZQ7EtiquetaText* LCarpeta;
    TZQ7ComboBox* ComboCarpeta;
    TZQ7EtiquetaText* LSubtitol;
    TZQ7SGrid* GridEmp;
    TZQ7TreeView* TreeDir;
    TZQ7Marc* Marc;
    TZQ7EtiquetaText* TexteNumeroEmpresa;
    TZQ7Edit* NumeroEmpresa;
    TZQ7BotoF1* Ajuda;
    TZQ7BotoF2* ZQ7BotoF2;
    TZQ7BotoF3* Buscar;
    TZQ7BotoF4* ZQ7BotoF4;
    TZQ7BotoINS* ZQ7BotoINS;
    TZQ7BotoDEL* Borrar;
    TZQ7Boto2Lin* CarpetaAnt;
    TZQ7BotoAceptar* Aceptar;
    TZQ7BotoSalir* Cancelar;

    int NumberColumn = 0, NameColumn = 1, ExerciseColumn = 2, FlagColumn = 3;
    std::string DataFolder;
    std::string CompanyTablePrefix;
    bool ShowMasterRow = false;
    bool ShowCurrentCompany = true;
    bool AllowOkWithoutCompany = false;

    void SetDataFolder(const std::string& Folder);
    void CarregaLLista();
    void AfegeixCarpeta(const std::string& Folder);
    void DonaResultat(std::string& Number) const { Number = label2_; }
    void SetNoDelete(bool On) { noDelete_ = On; }
    void SetFolderChoiceEnabled(bool Enabled);
    void SetOpenCompanyMode(bool On);
    // F3: the folder tree beside the list, or not.
    void BuscarClick();
    bool TreeMode() const { return treeMode_; }
    // Whether the key focus is on Control, as the window records it: a window
    // shown again may hold its focus before the system makes it active.
    bool HoldsFocus(const TWinControl* Control) const;
    void SetTreeMode(bool On);
    void TreeDirChange();
    // The idle filler's step: reads one pending row; false when none is left.
    bool FillNextCompanyRow();

    // Handlers a descendant replaces.
    virtual void FormCreate();
    virtual void AceptarClick();
    virtual void ComboCarpetaChange();
    virtual void NumeroEmpresaChange();
    // The available companies window (F4), over this window's folder, with
    // the sorted column as its order. A descendant may replace it by an empty
    // handler to switch the F4 list off.
    virtual void ZQ7BotoF4Click();
    // The delete button: asks (also about the duplicate, when the folder holds
    // one of this company) and deletes the company's files.
    virtual void BorrarClick();
    // Whether the folder's duplicate is of the company being deleted (same
    // name and exercise as its row).
    bool CompanyHasDuplicate();
    // Deletes every file of the company, or none when one of its tables is in
    // use: message 409 then. The list is reloaded either way.
    void DeleteCompanyFiles(bool AlsoDuplicate);
    // The company table held exclusively while a company is deleted.
    TZQ7Taula* INI = nullptr;
    void GridEmpTitolClick(int Column);
    TZQBTipusOrdreSGrid GridEmpInformaSiColumnaOrdenada(int Column) const;
    int SortedColumn() const { return sortedColumn_; }
    bool SortedDescending() const { return sortDescending_; }
    virtual void RowFilled(int Row) {}
    // After the list of the current folder was loaded (its rows may still be
    // filling in).
    virtual void ListLoaded() {}
    virtual void GridEmpKeyDown(uint16_t& Key, TShiftState Shift);
    virtual void FormKeyDown(uint16_t& Key, TShiftState Shift);

    bool CloseQuery() override;

protected:
    // Runs FormCreate once the descendant is complete (the first showing).
    void EnsureCreated();
    void FormActivate();
    void SetFocusZone(int Zone);
    void ChooseRowAndClose(bool SaveFolders);
    bool RowComplete(int Row) const;
    std::string label2_;
    std::string deletingNumber_;
    std::vector<std::string> folderList_;
    bool noDelete_ = false;
    bool created_ = false;
    bool fillerInstalled_ = false;
    bool inAccept_ = false;
    bool fillingCombo_ = false;
    int focusZone_ = 0;
    bool treeMode_ = false;
    int sortedColumn_ = 0;
    bool sortDescending_ = false;
    void FocusAfterGridClick();
    void DeleteKey();
    void ArrangeForTreeMode();
    // The tracking limits: 557 pixels wide (565 with the newer visual style),
    // 200 more in tree mode, where only the width may grow; at least 367 high.
    void UpdateSizeLimits();
public:
    // Fits the frame, the button row, the grid (whole rows), the number frame
    // and, in tree mode, the tree to the window's size.
    virtual void FormResize();
protected:
    TIdleEvent savedIdle_;
};

// Closes the open company before the company window deletes it (the company
// session installs it): the windows release their tables, the company closes
// and no company is open afterwards.
extern std::function<void()> CloseCompanyForDeletion;

// Remembered height of the window for the rest of the run.
extern int ZQ7FEMPLHeight;

// The available companies window, shown modally with its first order (0 by
// numbers, 1 by names) over the current data folder; installed by a program
// that has it. Without it the F4 button stays disabled.
extern std::function<void(int Order)> ShowAvailableCompaniesWindow;
// Set by Ctrl+End in the company window (cleared by End alone and after F4):
// the next listing printed asks the print dialog first.
extern bool PrintDialogRequested;
