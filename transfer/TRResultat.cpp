// transfer/TRResultat.cpp
#include "transfer/TRResultat.h"

#include "core/ZQ7VGLOB.h"

std::unique_ptr<TStringList> TransferWarnings;
int TransferWarningCount = 0;

void AddTransferWarning(const std::string& Text) {
    ++TransferWarningCount;
    // The list only lives while a run is on; a step called on its own still
    // counts its warnings, which is what decides the drop.
    if (!TransferWarnings) return;
    TStringList& list = *TransferWarnings;
    const int count = list.Count();
    if (count > 0 && list[count - 1] == Text) return;
    if (count == MaxTransferWarnings) {
        list.Add(ZQ7GLOB->Idioma->Text(20006));
        return;
    }
    if (count > MaxTransferWarnings) return;
    list.Add(Text);
}
