// transfer/TRComu.h: the common data of a data root (users, access levels,
// macros, correspondence groups, configurations, documents) and the shared
// texts, moved once per data root by the company runs.
#pragma once

#include <string>

class TSqlConnection;
class TTRTRARF;

// Moves the common data of the data root into the product's common database.
// Uses ProgramCode, TablePrefix and Exercise only; it opens connections of its
// own. Failures raise.
void TransferCommonData(TTRTRARF& Window, const std::string& ProgramCode, const std::string& TablePrefix,
                        const std::string& DataFolder, const std::string& CompanyCode, const std::string& Exercise,
                        TSqlConnection& Connection);
// Moves the shared texts. Failures raise.
void TransferSharedTexts(TTRTRARF& Window);
