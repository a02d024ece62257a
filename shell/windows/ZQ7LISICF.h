// ZQ7LISIC: the operation picker of the terminal settings' toolbar buttons
// (" Selección Operaciones"): the main menu's operations that have a toolbar
// entry, each with its picture and hint; Enter, a double click or OK choose.
#pragma once

#include <functional>
#include <string>

#include "platform/ui/windows/Forms.h"

class TZQ7Bevel;
class TZQ7BotoAceptar;
class TZQ7BotoSalir;
class TZQ7BotoF1;
class TZQ7BotoF3;
class TZQ7SGrid;
class TBitmap;

class TZQ7LISICF : public TForm {
public:
    explicit TZQ7LISICF(TComponent* Owner);
    ~TZQ7LISICF() override;

    TZQ7Bevel* Bevel;
    TZQ7SGrid* MatriuIcons;
    TZQ7BotoAceptar* OK;
    TZQ7BotoSalir* SAL;
    TZQ7BotoF3* BotoF3;
    TZQ7BotoF1* BotoF1;

    // The toolbar entry of the current row (0 when the list is empty).
    int ChosenEntry() const;
    // Where OK writes the chosen entry (the window is freed after showing).
    int* ChosenOut = nullptr;
    int VisibleRows() const { return visibleRows_; }
    void FormResize();
    bool HostEvent(QEvent* event, const std::function<bool(QEvent*)>& base) override;

private:
    void fill();
    void accept();
    void addEntry(int Entry, const std::string& Hint);
    void drawCell(int Col, int Row, const TRect& Rect);
    std::vector<TBitmap*> glyphs_;   // one per row
    int visibleRows_ = 0;
    bool resizing_ = false;
};

// The picker shown modally; the chosen toolbar entry, or 0 for none.
int ChooseToolbarOperation();
