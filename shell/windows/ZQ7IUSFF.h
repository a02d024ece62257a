// ZQ7IUSF: the import dialog of the users window: the users of another of
// the maker's programs sharing the data root, copied into this program's
// users table.
#pragma once

#include "controls/windows/ZQ7Memo.h"
#include "core/windows/ZQ7TRAR.h"
#include "platform/ui/windows/ExtCtrls.h"
#include "platform/ui/windows/StdCtrls.h"

class TZQ7IUSFF : public TTZQ7TRAR {
public:
    explicit TZQ7IUSFF(TComponent* Owner);
    TLabel* LPrograma;
    TZQ7ComboBox* Programa;
    // Hides the dialog and copies the chosen program's users behind the
    // wait window; a failure is told and the dialog stays.
    void AceptarClick();
    int Imported = 0;
};
