// core/ZQ7LSC.h
#pragma once

#include <string>

#include "core/windows/ZQ7MANTG.h"

class TStrings;
class TZQ7Bevel;
class TZQ7BotoAceptar;
class TZQ7BotoSalir;
class TZQ7SGrid;

// The small list of codes and descriptions behind the F3 of fields that take
// a field name, a condition field or a field type.
class TZQ7LSCF : public TZQ7MantGF {
public:
    explicit TZQ7LSCF(TComponent* Owner);

    TZQ7Bevel* Requadre;
    TZQ7SGrid* Llista;
    TZQ7BotoAceptar* Aceptar;
    TZQ7BotoSalir* Sortir;

    int ChosenRow = -1;
    int RememberedRow = 0;   // current when shown or at the last mouse release
    int FixedWidth = 0;
    int WindowHeight = 0;

    // Fills the list from List (line 0 says how to read the others).
    void Fill(const TStrings& List, TColor FrameColour, TColor HighlightColour);
    void FormClose();
    void FormShow();
    void FormResize();
    void LListaKeyDown(uint16_t& Key);
    void LListaDblClick();
    void LlistaMouseUp();
    void LlistaMouseDown(int Y);
    void AceptarClick();
    void SortirClick();
    // The sizes the window may be dragged to.
    void TrackingSizes(int& MinWidth, int& MaxWidth, int& MinHeight, int& MaxHeight) const;

    bool HostEvent(QEvent* event, const std::function<bool(QEvent*)>& base) override;
    bool CloseQuery() override;

private:
    bool resizing_ = false;
};

// Shows List and answers the index of the chosen line (1 or more), or -1.
int ChooseFromFieldList(const TStrings& List, TColor FrameColour, TColor HighlightColour);
