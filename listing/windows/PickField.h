// listing/windows/PickField.h: the field and variable picker as the
// expression edits of the designer's dialogs call it (F3), without the
// picker's window class.
#pragma once

#include <string>
#include <vector>

class QPoint;
class QWidget;
class TAvaluadorBasic;

// The chosen field or variable as expression text; "" when left.
std::string PickExpressionField(TAvaluadorBasic& Evaluator, const std::string& Initial, bool Variables,
                                QWidget* Parent);
// For a formula: the name followed by its type code, width and decimals
// ("NAME 1 10 2"); a variable's name followed by three blanks; "" when left.
std::string PickFormulaField(TAvaluadorBasic& Evaluator, const std::string& Initial, QWidget* Parent);
// A merge field for the document editor: the width in four characters and
// the field ("?" before it when asked on merging), a question field's length
// and marks, or a variable; "" when left. AskValue offers the "?" toggle;
// Variables are the caller's ("NAME" or "NAME" #2 value). At, when given, is
// the window's top-left corner on the screen (moved in as far as the screen needs).
std::string PickMergeField(TAvaluadorBasic& Evaluator, bool AskValue, const std::vector<std::string>& Variables,
                           QWidget* Parent, const QPoint* At = nullptr);
// A field of the company's documents (the e-mail footer): the width and the
// field, or a variable "#NAME#"; "" when left.
std::string PickDocumentField(TAvaluadorBasic& Evaluator, QWidget* Parent, const QPoint* At = nullptr);
// Puts a picked text into a line edit: it replaces the selection, or goes
// in at the caret; the edit takes the focus. Nothing happens for a blank text.
void InsertPickedText(QWidget* LineEdit, const std::string& Text);
