// listing/windows/PropTexteF.h: the property dialogs of the listing
// designer: the base with the framework's keys (Enter to OK unless the fields
// are walked, Backspace back, "D" and "A" on OK), the position dialog, and
// the dialogs of text elements, formulas and labels.
#pragma once

#include <QDialog>

#include <functional>

#include <array>
#include <string>
#include <vector>

#include "listing/TextPropertyDialogs.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QButtonGroup;
class TNouElement;

class QComboBox;

// A property dialog's drop-down list of Items, named Name.
QComboBox* PropertyCombo(QWidget* Parent, const char* Name, const std::vector<std::string>& Items, bool Editable = false);
// Shows or hides a dialog row: Control and the label in its row's first column.
void SetPropertyRowShown(QGridLayout* Grid, QWidget* Control, bool Shown);

class TFPareDiaPropietats : public QDialog {
public:
    explicit TFPareDiaPropietats(QWidget* Parent = nullptr);

    QWidget* Panell;
    QLabel* Titol;
    QGridLayout* Grid;   // the fields, two columns: label and control
    QPushButton *BCancelar, *BAceptar, *BOTOFIN, *BotoINI, *ZQ7BotoF3, *ZQ7BotoF1, *AplicaCanvis, *InfCompl;
    bool Walking() const { return walking_; }

    void BotoINIClick();
    void BOTOFINClick();

protected:
    // A row of the panel: Label (may be null) and Control.
    void AddRow(QLabel* Label, QWidget* Control);
    QLabel* NewLabel(const std::string& Text, const char* Name);
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    // Enter: to the next field while walking, else to OK.
    void MoveOn(QWidget* From);
    virtual void OkClicked() { accept(); }
    virtual void ApplyClicked() {}
    virtual void PositionClicked() {}
    virtual void SearchKey() {}
    int row_ = 1;

private:
    std::vector<QWidget*> Fields() const;
    bool walking_ = false;
};

// The position dialog over a TPositionDialog: alone it is the secondary
// position dialog of the element dialogs.
class TFPropietatsPosicio : public TFPareDiaPropietats {
public:
    TFPropietatsPosicio(TPositionDialog& Data, QWidget* Parent = nullptr);

    QGroupBox *MarcPosicio, *MarcTamany;
    QLineEdit *EVertical, *EHorizontal, *EAltura, *EAnchura, *CoordExp, *EditExportTitol, *ECondicion;
    QComboBox *ComboAnclatge, *ComboPaso, *ComboRotacion;
    QLabel *LAnclatge, *LFuenteA, *LCoordExp, *LExportTitol, *LimprimirCuando, *LRotacion;

    // The position part between the data and the fields.
    void LoadPosition();
    void StorePosition();
    // The element whose close handler the OK and Apply run (none: the
    // secondary dialog, whose OK only gives its values back).
    TNouElement* Element = nullptr;
    TPositionDialog& Data() { return data_; }
    // The apply of the secondary dialog (the first dialog's).
    std::function<void()> OnApply;

    virtual void Load() { LoadPosition(); }
    virtual void Store() { StorePosition(); }

protected:
    void OkClicked() override;
    void ApplyClicked() override;
    void PositionClicked() override;
    void SearchKey() override;
    // Runs the element's close handler with Result; false while it stays open.
    bool Close(int Result);
    void FocusRefused();
    TPositionDialog& data_;
};

class TFPropGenTexte : public TFPropietatsPosicio {
public:
    TFPropGenTexte(TTextPropertyDialog& Data, QWidget* Parent = nullptr);

    QGroupBox* MarcFuente;
    QButtonGroup* Fuente;
    QLabel *DescFontO, *Shape1, *LAlineacion;
    QPushButton *BFuente, *BColorFondo;
    QCheckBox *CheckRecortar, *CheckFondo;
    QComboBox* ComboAlineacion;
    QWidget* TPVPanel;
    QButtonGroup* TPVExpandido;
    QCheckBox *TPVRojo, *TPVSubrayado;

    void SetChosenFont(const TListingFont& Font);
    void SetChosenColour(int Colour);
    void SetChosenAlignment(int Alignment);
    TTextPropertyDialog& TextData() { return text_; }

    void Load() override;
    void Store() override;

protected:
    void HidePositionFrames();

private:
    TTextPropertyDialog& text_;
    TListingFont font_;
    int colour_ = 0xFFFFFF;
};

class TFPropFormula : public TFPropGenTexte {
public:
    TFPropFormula(TFormulaPropertyDialog& Data, QWidget* Parent = nullptr);

    QPlainTextEdit* MemoText;
    QComboBox *ComboExpressio, *BoxLongitud, *BoxDecimals, *ComboTipus;
    QLineEdit *MemoInicial, *EditIden, *EHintPreviewExp;
    QCheckBox *CheckMilers, *CheckNuls, *CheckRepetits, *CheckPregUsu;
    QLabel* LSuma;
    void ComboExpressioChange();

    void Load() override;
    void Store() override;

protected:
    void OkClicked() override;
    void SearchKey() override;

private:
    TFormulaPropertyDialog& formula_;
};

class TFPropEtiquetas : public TFPropGenTexte {
public:
    TFPropEtiquetas(TLabelPropertyDialog& Data, QWidget* Parent = nullptr);

    std::array<QLabel*, 6> Codes;
    std::array<QLineEdit*, 6> Texts;
    bool AnyTextEntered() const;

    void Load() override;
    void Store() override;

protected:
    void OkClicked() override;

private:
    TLabelPropertyDialog& label_;
};

// Shows the element's dialog modally (what ListingTextPropertyDialog runs).
void RunTextPropertyDialog(TNouCustomEdit& Element, TTextPropertyDialog& Data);
// The dialog the next property dialog opens as, for tests (shown, not yet executed).
extern std::function<void(TFPareDiaPropietats&)> PropertyDialogShown;
