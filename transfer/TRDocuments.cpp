// transfer/TRDocuments.cpp: the documents step of the common data.
#include "transfer/TRDocuments.h"

#include "transfer/TRResultat.h"
#include "transfer/TRVLDocuments.h"

// Layouts left out and documents replaced are warnings of the run.
void TransferDocuments(const std::string& ProgramCode, const std::string& Exercise, TSqlConnection& Connection) {
    TransferDocuments(ProgramCode, Exercise, Connection, [](const std::string& Text) { AddTransferWarning(Text); });
}
