// transfer/TRCampsExtra.h: the user's extra fields of the transferred tables:
// the columns they add to the newer table definitions.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/db/DB.h"
#include "sqldb/ZQ8DefsTipus.h"

// Appends the fields of the company's older table TableName that follow the
// field Anchor to Definition's column list (a list with a position set is cut
// there first, so the older fields take the place of the newer ones after it).
// An older table without the anchor adds nothing. Raises when the older table
// cannot be opened.
// Other products: BXSBC and YRSBC first get the anchor as a blob column with
// the extras after it; BXSBC falls back on the anchor S_SAL_N43, BXINI on
// I_NUM (its extras then follow the anchor's place in the definition); YRCOP
// gets the blob column OBSERVACIO after the cut; UWAGE and UWCLI take an
// older OBSERVAC as OBSERVACIO.
void AddOldExtraFields(const std::string& DataFolder, const std::string& Company, const std::string& TableName,
                       const std::string& Anchor, tZQ8DefTaula& Definition);

class TZQ7Taula;
// The older table of TableName: the company's (name + company number) in
// DataFolder; YRICP is the data root's own. Raises when it cannot be opened.
std::unique_ptr<TZQ7Taula> OpenOldExtraFieldTable(const std::string& DataFolder, const std::string& Company,
                                                  const std::string& TableName);

// Newer type code of an older field type: numbers 1, dates 6, memos 5, the
// rest (texts, logical, times) 0.
uint8_t OldFieldTypeToZQ8Type(TFieldType DataType);
