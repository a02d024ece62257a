// listing/windows/DCONFIGU.h: the data-file definition dialog of the
// designer: each alias's opening, table, index or temporary order, filter,
// key range and relation to the main file; Cancel restores them all.
#pragma once

#include "listing/DataFiles.h"
#include "listing/windows/PareDia.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QKeyEvent;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class TInforme;

class TDConfigura : public TFPareDia {
public:
    TDConfigura(TInforme& Report, QWidget* Parent = nullptr);
    QComboBox *ComboAlias, *ComboTaulaPrincipal, *ComboIndice, *ComboMaestra, *CamposMaestra;
    QLineEdit *EFiltro, *ComboBase, *ComboTabla, *EExpresion, *EValorInicial, *EValorFinal;
    QRadioButton *CheckAlias, *CheckActiva;
    QPlainTextEdit* Erelacio;
    QCheckBox* IgnorarlaRelacio;
    QGroupBox *GApertura, *GIndices, *GrupRelacio;
    TDataFiles& Model() { return model_; }
    // Shows alias Index after storing the shown one.
    void ChangeAlias(int Index);

protected:
    void Accept() override;
    void Cancel() override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    TDataFileFields Shown() const;
    void Show(const TDataFileFields& F);
    void RenameShown();
    // F3: a table file picked on disk; the listing opens it.
    void BrowseTable();
    // A table file that does not exist is kept only when the user says so.
    bool KeepMissingTable(const std::string& Name);
    // The folder typed: refused (emptied, with a message) when it does not exist.
    bool CheckFolder();
    // The shown definition stored and applied to its open table: a refused
    // index empties the index box, a master link that cannot be made puts
    // the focus on its box; false when anything was refused.
    bool ApplyShown();
    // The temporary order of an open table tried before it is applied.
    void ExpressionLeft();
    void SayRefused(const std::string& Why);
    TDataFiles model_;
    bool filling_ = false;
    bool closing_ = false;
    bool folderRefused_ = false;
};

// The dialog over the report's data files; true when it ended with OK.
bool RunDataFilesDialog(TInforme& Report, QWidget* Parent);
