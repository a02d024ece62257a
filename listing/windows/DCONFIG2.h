// listing/windows/DCONFIG2.h: the order and selection dialog of the
// designer: the main file's order (an index in words, a further tag, the
// natural order or a free expression) and its selection condition.
#pragma once

#include <memory>

#include "listing/OrderSelection.h"
#include "listing/windows/PareDia.h"

class QComboBox;
class QLabel;
class QLineEdit;
class TInforme;

class TFDconfig2 : public TFPareDia {
public:
    TFDconfig2(TAliasDef& Definition, TLlistaAliases* ReportAliases, int AliasIndex, QWidget* Parent = nullptr);
    QComboBox* ComboOrdre;
    QLabel* LExpr;
    QLineEdit *Expr, *Condic;
    TOrderSelection& Model() { return model_; }

protected:
    void Accept() override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    void OrderChanged();
    void LookUp();
    TOrderSelection model_;
};

// The dialog over the report's main file; true when it stored a change.
bool RunOrderDialog(TInforme& Report, QWidget* Parent);
