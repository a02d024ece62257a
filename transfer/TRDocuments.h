// transfer/TRDocuments.h: the documents of a data root (listings, user
// listings and formats) converted into DOCUMENTOS of the common database.
#pragma once

#include <string>

class TSqlConnection;

// Converts the three layout libraries of ProgramCode into DOCUMENTOS on
// Connection. Failures raise.
void TransferDocuments(const std::string& ProgramCode, const std::string& Exercise, TSqlConnection& Connection);
