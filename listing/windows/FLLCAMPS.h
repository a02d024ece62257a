// listing/windows/FLLCAMPS.h: the field and variable picker: the files of an
// evaluator's aliases and their fields, its variables; F3 searches the
// names through the files; OK gives the chosen field as expression text.
#pragma once

#include <string>

#include "listing/FieldPicker.h"
#include "listing/windows/PareDia.h"

class QComboBox;
class QTableWidget;

class TFLlistaCamps : public TFPareDia {
public:
    TFLlistaCamps(TAvaluadorBasic& Evaluator, const std::string& Initial, bool Variables, QWidget* Parent = nullptr);
    QComboBox* LlistaFitxers;
    QTableWidget* Llista;
    QPushButton* ZQ7BotoF3;
    // The search of F3: Text from the row after the current one, through the
    // later files; false (and a message) when nothing more is found.
    bool Search(const std::string& Text);
    std::string Chosen() const;

protected:
    void keyPressEvent(QKeyEvent* Event) override;

private:
    void ShowEntry(int Entry, int Row);
    TFieldPickerModel model_;
    std::string searched_;
};

// The picker for an expression edit: the chosen text, "" when left.
std::string PickExpressionField(TAvaluadorBasic& Evaluator, const std::string& Initial, bool Variables,
                                QWidget* Parent);
