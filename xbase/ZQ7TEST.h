// The data-file checker: reads a .DBF byte by byte, without the engine,
// because a damaged table is what the engine cannot open; appends one 69-byte
// entry per problem to a report file. Also the record-count repair.
#pragma once

#include <cstdint>
#include <string>

// Error codes of the report (also the numbers of the texts describing them).
constexpr int32_t VerifyFileMissing = 4210;
constexpr int32_t VerifyFileShort = 4211;
constexpr int32_t VerifyBadHeader = 4212;
constexpr int32_t VerifyBadRecord = 4213;
constexpr int32_t VerifyCannotOpen = 4214;
constexpr int VerifyReportEntrySize = 69;

// 0 when the record is sound or deleted, -1 for a bad deletion flag, else the
// number (from 1) of the first failing field. Fields points at the 32-byte
// field descriptors; Record holds the whole record.
int32_t ValidateDbfRecord(const uint8_t* Record, const uint8_t* Fields, int FieldCount);

// Appends the entries for FileName to ReportFileName, which must exist; raises
// only when the report cannot be opened.
void VerifyDbfFile(const std::string& FileName, const std::string& ReportFileName);

// Brings the header's record count and the file's length into agreement:
// surplus bytes after the counted records are cut, a count beyond the
// complete records is lowered. True when the file was changed.
bool RepairDbfRecordCount(const std::string& FileName, bool ThroughServer);

// Whether a table header's length ends where its field descriptors do (after
// the terminator, or after a 263-byte backlink): only then does
// a record count computed from it mean anything. Head holds the file's first
// bytes (at least the header length, when the file has them).
bool DbfHeaderLengthFits(const uint8_t* Head, size_t Size);

// The product that owns a table, from its two-letter prefix; "" when none.
std::string ProductNameOfTable(const std::string& TableName);
