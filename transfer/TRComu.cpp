// transfer/TRComu.cpp
#include "transfer/TRComu.h"

// The steps of the common data come with their own units; until then a
// company's run passes through here without moving anything.
void TransferCommonData(TTRTRARF&, const std::string&, const std::string&, const std::string&, const std::string&,
                        const std::string&, TSqlConnection&) {}

void TransferSharedTexts(TTRTRARF&) {}
