// Conversion of an earlier-generation table (.DBF with .DBT memos and .NT1 to
// .NT9 single-tag indexes) into the current one (.DBF with .FPT memos); the
// compound index is rebuilt afterwards by the caller.
#pragma once

#include <functional>
#include <string>

// Starts both engine contexts when not started; an engine that cannot be
// started ends the program with exit code 1 after its message.
void InitConverterEngines();
void FreeConverterEngines();

// Converts the table FileName (any extension; ".DBF" is used). The new files
// are built under a temporary name and put in place only when complete; true
// when the table was converted. Failures are shown through ConverterMessage
// and leave the old files as they were.
bool ConvertTableToCdx(const std::string& FileName);

// The company name ("(NTX) " + trimmed name) and year of an old-generation
// settings table; raises "Imposible abrir archivo NTX : " + FileName.
void ReadNtxCompanyHeader(const std::string& FileName, std::string& Name, std::string& Year);

// Whether a table's memos are copied byte for byte (listing libraries).
bool IsLibraryTable(const std::string& FileName);

// Where the conversion's messages go; by default to the message hook of the
// data connections (a plain notice).
extern std::function<void(const std::string& Text)> ConverterMessage;

// The rename the conversion puts its files in place with; ZQ1RenameFile by
// default (tests make it refuse).
extern std::function<bool(const std::string& Old, const std::string& New, bool OnServer)> ConverterRenameFile;
