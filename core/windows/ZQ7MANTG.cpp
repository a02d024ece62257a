// core/ZQ7MANTG.cpp
#include "core/windows/ZQ7MANTG.h"

#include "core/ZQ7VGLOB.h"

// Gives its windows a common font and a sizeable border, and copies CurrentOperation, which
// callers must therefore set before creating the window.
TZQ7MantGF::TZQ7MantGF(TComponent* Owner) : TForm(Owner) {
    TFont f = Font();
    f.Name = "KorvanaPR9";
    f.Size = 9;
    SetFont(f);
    BorderStyle = bsSizeable;
    OperationNumber = ZQ7GLOB->CurrentOperation;
    ExtraTopBand = 0;
}

TZQ7MantGF::~TZQ7MantGF() {
    if (Application->MainForm && Application->MainForm != this)
        PostMessage(Application->MainForm, WM_ZQ7_WINDOWLIST);
}

// Both edges move by the same amount, so the width is kept: 50 and 250 with a panel edge of 80
// become 80 and 280.
void TZQ7MantGF::KeepClearOfPanel(int& Left, int& Right, int PanelRight) {
    if (Left >= PanelRight) return;
    const int shift = PanelRight - Left;
    Left += shift;
    Right += shift;
}
