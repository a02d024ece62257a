// richtext/windows/ZQ7RTFPG.h: the page set-up of a document: paper (custom,
// A4, Letter) with its size, margins and orientation in millimetres, and the
// page number in the footer.
#pragma once

#include <QDialog>

#include "richtext/ZQ7WPPage.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QRadioButton;
class QSpinBox;

struct TPageSetupValues {
    int Paper = 1;   // 0 custom, 1 A4, 2 Letter
    double Height = 297, Width = 210;                     // millimetres
    double Left = 7, Right = 7, Top = 10, Bottom = 15;    // millimetres
    bool Landscape = false;
    bool PageNumbers = false;
    int Copies = 1;   // shown, not read back
};

// The dialog's values for a document's page, and the page they give.
TPageSetupValues PageSetupValuesOf(const TWPPageLayout& Page, bool PageNumbers, int Copies);
TWPPageLayout PageOfSetupValues(const TPageSetupValues& Values, const TWPPageLayout& Old);

class TZQ7RTFPGF : public QDialog {
public:
    explicit TZQ7RTFPGF(QWidget* parent = nullptr);
    void SetValues(const TPageSetupValues& Values);
    TPageSetupValues Values() const;
    // The defaults: A4, no page numbers, margins 7, 7, 10, 15 mm, portrait.
    void InitialValues();

private:
    void PaperChanged();
    QComboBox* paper_;
    QDoubleSpinBox *height_, *width_, *left_, *right_, *top_, *bottom_;
    QRadioButton *portrait_, *landscape_;
    QCheckBox* pageNumbers_;
    QSpinBox* copies_;
    int copiesDefault_ = 1;
};
