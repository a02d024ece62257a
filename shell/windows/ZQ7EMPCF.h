// The company windows of the application shell: opening a company from the
// company window, the company maintenance window (create and delete), the
// company number change and the company file transformation.
#pragma once

#include <functional>

#include <memory>
#include <string>

#include "core/windows/ZQ7TRAR.h"
#include "shell/ZQ7EMPCO.h"
#include "xbase/windows/ZQ7EMPL.h"

class TZQ7Edit;
class TZQ7SGrid;
class TLabel;

// The company session's ties to the windows: closing the child windows, the
// close of a company being deleted.
void InstallCompanySessionWindows();

// Shows Window (a new company window when null) and opens the chosen company
// in place of the open one. The window is freed.
void ShowCompanyWindow(TZQ7FEMPL* Window);

// The company maintenance window: a new number creates the company from the
// master company; the delete button deletes one.
class TZQ7FEMPC : public TZQ7FEMPL {
public:
    explicit TZQ7FEMPC(TComponent* Owner);
    bool Created = false;
    std::string PreviousCompany;
    void FormCreate() override;
    void AceptarClick() override;
    // The step under the wait window.
    void CreateCompanyFromMaster();

    // Copying a company to another folder of the tree by dragging its row.
    std::string DraggedCompany;
    std::string SourceFolder, TargetFolder;
    // With the left button held (not Shift) in tree mode the row is dragged.
    void GridEmpMouseMove(TShiftState Shift, int X, int Y);
    // A node of another folder than the listed one takes the drop (tree
    // client coordinates).
    bool TreeDirDragOver(int X, int Y);
    // Asks, then copies the grid's company to the folder of the node.
    void TreeDirDragDrop(int X, int Y);
    // The step under the wait window.
    void CopyCompanyToFolder();
    TCompanyCopyResult CopyResult = TCompanyCopyResult::Done;

private:
    std::string number_;
    bool dragging_ = false;
    // The node's folder under a tree point; empty outside the tree.
    std::string FolderAt(int X, int Y) const;
    void EndDrag(int ScreenX, int ScreenY);
};

// "Cambiar Número de Empresa": renames every file and image of a company to
// a new number.
class TZQ7UTCNF : public TTZQ7TRAR {
public:
    explicit TZQ7UTCNF(TComponent* Owner);
    TLabel* Label1;
    TLabel* Label2;
    TZQ7Edit* Actual;
    TZQ7Edit* Nou;
    TLabel* NomEmp;
    std::string SourceFolder;
    void AceptarClick();
    void ActualChange();
    // The checks of the two numbers: false (and the message) when one is wrong.
    bool CheckActual();
    bool CheckNou();
    // F3 in either number: the companies of the data folder to choose from;
    // only the current number takes the choice.
    void ZQ7BotoF3Click();
};

// Replaces the company search of F3 in the number change when assigned.
extern std::function<void(TObject* Sender)> OnSearchCompany;

// "Transformar Ficheros Empresas": opens every company of the folder so that
// its files come to the current format; lists the ones that could not.
class TZQ7FTREM : public TTZQ7TRAR {
public:
    explicit TZQ7FTREM(TComponent* Owner);
    TLabel* LSubtitol;
    TZQ7SGrid* GridEmp;
    TLabel* TexteErrors;
    std::string Folder;
    void AceptarClick();
    bool Failed = false;

private:
    std::unique_ptr<TStringList> companies_;
};
