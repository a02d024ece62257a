// richtext/windows/ZQ7RTFCL.h: the border and shading dialog of a document's
// paragraphs and of a table's cells: sides or a box, dotted or double lines,
// width, spacing, a colour for each side and shading, with a sample; and the
// size of a new table.
#pragma once

#include <QDialog>

#include "richtext/ZQ7WPBorder.h"
#include "richtext/windows/RtfTextDocument.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTextEdit;
class QWidget;

class TZQ7WPParagraphBord : public QDialog {
public:
    explicit TZQ7WPParagraphBord(QWidget* parent = nullptr);
    // Colours are indexes of the dialog's palette (PaletteColour).
    void SetBorders(const TWPBorders& B);
    TWPBorders Borders() const;
    // Over a table's cells: its title says so and there is no box.
    void SetCells(bool Cells);

private:
    void Dotted(bool On);
    QPushButton *top_, *left_, *right_, *bottom_, *all_, *box_;
    QCheckBox *dotted_, *double_;
    QSpinBox *width_, *space_, *percent_;
    QComboBox *shading_, *allColour_;
    QComboBox* colour_[4];   // left, top, right, bottom
    QLabel* title_;
    QWidget* sample_;
    friend class TBorderSample;
};

// The sixteen colours of the dialog's palette (0xRRGGBB), -1 for none.
int PaletteColour(int Index);

// The dialog over the paragraphs of the editor's selection, or over the cells
// of the table the selection starts in; true when it ended with OK. The
// colours chosen go into the document's colour table.
class TZQ7WPParagraphBorderDlg {
public:
    QTextEdit* EditBox = nullptr;
    TRtfEditState* State = nullptr;   // the kept RTF: tables and the colour table
    bool Execute();
};

// Asks the rows and columns of a new table; false when cancelled.
bool AskTableSize(QWidget* Parent, int& Rows, int& Columns);
