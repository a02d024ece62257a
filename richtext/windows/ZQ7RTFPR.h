// richtext/windows/ZQ7RTFPR.h: the document viewer that asks a merged
// letter's question fields: everything is read-only except the merge fields
// whose names end in "?", which the user fills moving from one to the next.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

#include "richtext/windows/RtfTextDocument.h"

class QPainter;
class QPoint;
class QPushButton;
class QTextDocument;
class QTextEdit;

class TZQ7RTFPRF : public QDialog {
public:
    TZQ7RTFPRF(const QTextDocument& Document, const TRtfEditState& State, QWidget* parent = nullptr);
    QTextEdit* Editor() const { return edit_; }
    int FieldCount() const;
    // The question field the cursor is in (0-based), -1 for none.
    int CurrentField() const;
    // Selects the text of question field Index.
    void GoToField(int Index);
    // The typed text of each question field, in document order.
    std::vector<std::string> Answers() const;
    // The document's check boxes (FORMCHECKBOX fields) in document order:
    // ticked or not; a click toggles one.
    std::vector<bool> CheckBoxes() const;
    // The kept RTF with the check boxes as ticked here.
    const TRtfEditState& State() const { return state_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* e) override;

private:
    struct Span {
        int Start, End;   // [Start, End) in the document
    };
    std::vector<Span> Fields() const;
    bool Inside(int Position, Span& Field, int& Index) const;
    void Next();
    void Previous();
    // The field island under a point of the viewport, 0 for none.
    int IslandAt(const QPoint& Position) const;
    void ShowCheckBox(int Island);
    // The free part of each question field up to its declared width.
    void PaintWidthBoxes(QPainter& Painter) const;
    friend class TQuestionEdit;
    QTextEdit* edit_;
    QPushButton *ok_, *cancel_;
    std::vector<int> questionIslands_;   // island ids of the question fields
    std::vector<int> widths_;            // their declared widths, in characters
    TRtfEditState state_;
};

// Shows Document with its question fields editable. Accepted: entry i of
// Answers (i below its size) keeps its first character, the mark, followed by
// the typed text of question field i; true. Cancelled: Answers untouched, false.
// CheckBoxes (when given) gets whether each check box was left ticked.
bool FillRtfQuestionFields(const QTextDocument& Document, const TRtfEditState& State,
                           std::vector<std::string>& Answers, QWidget* parent = nullptr,
                           std::vector<bool>* CheckBoxes = nullptr);
