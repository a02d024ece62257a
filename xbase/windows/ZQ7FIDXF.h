// The company files' indexing window: verifies the open company's files,
// rebuilds their indexes and says how far it has gone.
#pragma once

#include "core/windows/ZQ7TRAR.h"

class TLabel;
class TZQ7Descripcio;

class TZQ7FIDX : public TTZQ7TRAR {
public:
    explicit TZQ7FIDX(TComponent* Owner);

    TLabel* Txt1;
    TLabel* Txt2;
    TLabel* Txt4;
    TZQ7Descripcio* Titol2;
    TLabel* Numero;
    TLabel* Concepte;
    // Verify the data files first; right after a restore (never packs); start on showing.
    bool VerifyFirst = true;
    bool AfterRestore = false;
    bool AutoStart = false;

    void AceptarClick();
    void KeyDown(uint16_t& Key, TShiftState Shift) override;

private:
    void run();
    bool running_ = false;
};

// The window shown modally; true when the company was reindexed.
bool ShowReindexWindow(bool VerifyFirst, bool AfterRestore, bool AutoStart);
