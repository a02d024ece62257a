// transfer/TRVLPendents.cpp: steps of the payroll driver whose work is not
// built yet. The driver calls them in their places so that filling one in
// changes nothing else.
#include "transfer/TRVLTRAR.h"

void TransferCompanyUserAccess(const std::string&, const std::string&, const std::string&, TSqlConnection&) {}

void TransferGridConfigurations(const std::string&, const std::string&, TSqlConnection&) {}

void TransferPredefinedValues(const std::string&, const std::string&, const std::string&, TSqlConnection&,
                              const std::vector<std::string>&) {}

void TransferImagesAndAnnexes(const std::vector<std::string>&, const std::string&, int, TSqlConnection&) {}

void TransferExtraFieldLayout(const std::string&, const std::string&, const std::string&, const std::string&,
                              TSqlConnection&) {}
