// transfer/TRVLPendents.cpp: the letterhead step of the payroll driver, which
// comes with the letter conversion.
#include "transfer/TRVLTRAR.h"

void TransferLetterheadSettings(const std::string&, const std::string&, const std::string&, TSqlConnection&,
                                const tZQ8DefTaules&) {}
