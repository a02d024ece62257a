// transfer/TRVLComuEmpresa.h: pieces of the company's user-access and
// predefined-values steps (the steps themselves are in TRVLTRAR.h).
#pragma once

#include <string>
#include <vector>

class TSqlConnection;

// A_NOMBRE of ACCESOS with the four standard groups, sorted.
std::vector<std::string> ValidAccessGroups(TSqlConnection& Common);
// Copies the older configuration record OldIdent of the company into the new
// configuration table as NewIdent (one row per identifier: an existing row is
// updated). False, with a warning of the company, when it fails. Never raises.
bool CopyConfigurationRecord(const std::string& ProductCode, const std::string& DataFolder,
                             const std::string& Company, const std::string& OldIdent, const std::string& NewIdent,
                             TSqlConnection& Connection, const std::string& User);
