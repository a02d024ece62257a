// richtext/windows/ZQ7RTFCL.h: the border and shading dialog of a document's
// paragraphs: sides or a box, dotted or double lines, width, spacing, colour
// and shading, with a sample.
#pragma once

#include <QDialog>

#include "richtext/ZQ7WPBorder.h"
#include "richtext/windows/RtfTextDocument.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class QSpinBox;
class QTextEdit;
class QWidget;

class TZQ7WPParagraphBord : public QDialog {
public:
    explicit TZQ7WPParagraphBord(QWidget* parent = nullptr);
    void SetBorders(const TWPBorders& B);
    TWPBorders Borders() const;

private:
    void Dotted(bool On);
    QPushButton *top_, *left_, *right_, *bottom_, *all_, *box_;
    QCheckBox *dotted_, *double_;
    QSpinBox *width_, *space_, *percent_;
    QComboBox *shading_, *colour_;
    QWidget* sample_;
    friend class TBorderSample;
};

// The dialog over the paragraphs of the editor's selection; true when it
// ended with OK. Inside a table it says that cell borders are not built.
class TZQ7WPParagraphBorderDlg {
public:
    QTextEdit* EditBox = nullptr;
    const TRtfEditState* State = nullptr;   // tells the tables among the kept RTF
    bool Execute();
};
