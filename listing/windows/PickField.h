// listing/windows/PickField.h: the field and variable picker as the
// expression edits of the designer's dialogs call it (F3), without the
// picker's window class.
#pragma once

#include <string>

class QWidget;
class TAvaluadorBasic;

// The chosen field or variable as expression text; "" when left.
std::string PickExpressionField(TAvaluadorBasic& Evaluator, const std::string& Initial, bool Variables,
                                QWidget* Parent);
// For a formula: the name followed by its type code, width and decimals
// ("NAME 1 10 2"); a variable's name followed by three blanks; "" when left.
std::string PickFormulaField(TAvaluadorBasic& Evaluator, const std::string& Initial, QWidget* Parent);
// Puts a picked text into a line edit: it replaces the selection, or goes
// in at the caret; the edit takes the focus. Nothing happens for a blank text.
void InsertPickedText(QWidget* LineEdit, const std::string& Text);
