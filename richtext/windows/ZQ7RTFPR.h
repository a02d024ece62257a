// richtext/windows/ZQ7RTFPR.h: the document viewer that asks a merged
// letter's question fields: everything is read-only except the merge fields
// whose names end in "?", which the user fills moving from one to the next.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

#include "richtext/windows/RtfTextDocument.h"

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
    QTextEdit* edit_;
    QPushButton *ok_, *cancel_;
    std::vector<int> questionIslands_;   // island ids of the question fields
    TRtfEditState state_;
};

// Shows Document with its question fields editable. Accepted: entry i of
// Answers (i below its size) keeps its first character, the mark, followed by
// the typed text of question field i; true. Cancelled: Answers untouched, false.
bool FillRtfQuestionFields(const QTextDocument& Document, const TRtfEditState& State,
                           std::vector<std::string>& Answers, QWidget* parent = nullptr);
