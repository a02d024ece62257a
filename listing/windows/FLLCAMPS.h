// listing/windows/FLLCAMPS.h: the field and variable picker: the files of an
// evaluator's aliases and their fields, its variables; F3 searches the
// names through the files; OK gives the chosen field as expression text.
#pragma once

#include <string>
#include <vector>

#include "listing/FieldPicker.h"
#include "listing/windows/PickField.h"
#include "listing/windows/PareDia.h"

class QComboBox;
class QSpinBox;
class QTableWidget;

// The list's columns: five shown, four hidden (TPickerRow's order).
constexpr int kPickerColumns = 9;

class TFLlistaCamps : public TFPareDia {
public:
    TFLlistaCamps(TAvaluadorBasic& Evaluator, const std::string& Initial, bool Variables, QWidget* Parent = nullptr);
    QComboBox* LlistaFitxers;
    QTableWidget* Llista;
    // The search of F3: Text from the row after the current one, through the
    // later files; false (and a message) when nothing more is found.
    bool Search(const std::string& Text);
    std::string Chosen() const;
    // The chosen row as a formula takes it (PickFormulaField).
    std::string ChosenForFormula() const;
    // A merge's picker: the question fields and the caller's variables after
    // the files; the ask-value toggle ("?") on the files when AskValue.
    void UseMergeMode(bool AskValue, const std::vector<std::string>& CallerVariables);
    std::string ChosenForMerge() const;
    std::string ChosenForDocument() const;
    QPushButton* BotoPreguntarValor = nullptr;
    QSpinBox* EditLonPreg = nullptr;

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    const TFieldPickerModel& Model() const { return model_; }

    // Columns from this one on stay hidden (the column wizard's two-column list).
    int hiddenFrom_ = 5;

private:
    void ShowEntry(int Entry, int Row);
    TFieldPickerModel model_;
    std::string searched_;
    bool askValue_ = false;
};

class TInforme;
// The column wizard: the picker over the report's files; OK (or Insert) adds
// a column for each chosen field to the detail, titled in the page header;
// Delete removes the rightmost column; the window stays until it is left.
class TWizColF : public TFLlistaCamps {
public:
    TWizColF(TInforme& Report, QWidget* Parent = nullptr);
    QPushButton *BotoAfegirColumna, *BotoEsborrarColumna;
    // Adds the chosen rows' columns; false (after saying why) when one did not fit.
    bool AddColumns();

protected:
    void Accept() override { AddColumns(); }
    void keyPressEvent(QKeyEvent* Event) override;

private:
    TInforme& report_;
};

