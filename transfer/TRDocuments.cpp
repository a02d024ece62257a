// transfer/TRDocuments.cpp
#include "transfer/TRDocuments.h"

#include "platform/rtl/Exceptions.h"

// The layout conversion comes with its own unit; until it is wired in, the
// documents step fails so that DOCUMENTOS is never marked as moved.
void TransferDocuments(const std::string&, const std::string&, TSqlConnection&) {
    throw Exception("The documents conversion (listings, user listings and formats into DOCUMENTOS) is not built");
}
