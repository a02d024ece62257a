// transfer/TRComu.h: the common data of a data root (users, terminal devices,
// access levels, macros, correspondence groups, configurations, documents)
// and the shared texts, moved once per data root by the company runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "transfer/TRTRAR.h"

class TSqlConnection;
class TTRTRARF;
class tZQ8BD_Driver;

// Moves the common data of the data root into the product's common database.
// Uses ProgramCode, TablePrefix and Exercise only; it opens connections of its
// own. A table's marker is written only once its step has ended without an
// error, a warning or a cancel, so an unfinished table moves again with the
// next company. Failures raise.
void TransferCommonData(TTRTRARF& Window, const std::string& ProgramCode, const std::string& TablePrefix,
                        const std::string& DataFolder, const std::string& CompanyCode, const std::string& Exercise,
                        TSqlConnection& Connection);
// Empties CODPOST and TEXTOS of the shared documents database once per data
// root (the newer series fills them itself). Failures raise.
void TransferSharedTexts(TTRTRARF& Window);

// The server the companies of a run go to: set by TransferCommonData, which
// each company's run calls before the product's driver; the company-side
// steps open the common database through it.
struct TTransferServer {
    tZQ8BD_Driver* Driver = nullptr;
    std::string ConnectionText;
};
extern TTransferServer TransferServer;

// Opens the product's common database of Code on Connection through
// TransferServer. False, with Failure saying why, when it does not connect.
bool OpenRunCommonDatabase(const std::string& Code, TSqlConnection& Connection, std::string& Failure);

// ---- the steps (each runs on the common database's connection) ----------------

// USUARIOS from the older users table of the data root. Raises when that table
// cannot be read or the server refuses a batch.
void TransferUsers(const std::string& TablePrefix, TSqlConnection& Connection);
// CFGDSP from WBDSP.DBF of the data root (emptied first).
void TransferTerminalDevices(const std::string& TablePrefix, TSqlConnection& Connection);
// MACROS from the macro files of the data root and of the program folder.
void TransferMacros(const std::string& TablePrefix, TSqlConnection& Connection);
// ACCESOS through the operation tree of the prefix.
void TransferAccessLevelsStep(const std::string& TablePrefix, TSqlConnection& Connection);
// The older access table (prefix + "ACC") into ACCESOS, rights rewritten.
void TransferAccessLevels(const std::string& TablePrefix, TSqlConnection& Connection, const TOperationTree& Tree);
// CORRESPGES from ProgramCode + "GEF" of the data root, users that moved only.
void TransferCorrespondenceGroups(const std::string& ProgramCode, TSqlConnection& Connection);

// ---- files of the data folders ------------------------------------------------

// The names of the files matching Mask (a Windows path), in the order found.
std::vector<std::string> ListDataFiles(const std::string& Mask);
// The whole file; false when it cannot be read. On the data server it is read
// through a local copy.
bool ReadDataFile(const std::string& Name, std::string& Bytes);

// ---- conversions ----------------------------------------------------------------

// The older users table of a product: its display name (VL: VELMORA); empty
// for an unknown code.
std::string ProductDisplayName(const std::string& Code);
// A tool-bar icon list with the operation numbers mapped.
std::string ConvertIconList(const std::string& Icons, const TOperationPairs& Pairs);
// A screen colour: empty when blank or equal to Default, else the six low digits.
std::string ConvertUserColour(const std::string& Stored, uint32_t Default);
// "COM1", "LPT2" ... (exactly four characters) become empty.
std::string ConvertPrinterPort(const std::string& Port);
// The older password (older scramble) in the newer scramble, lower-cased.
std::string ConvertUserPassword(const std::string& Stored);

// Permission letter of an access digit.
std::string AccessLevelLetter(char Digit);
// The older rights text as lines over the operation tree (CR LF ended).
std::string ConvertAccessRights(const std::string& Old, const TOperationTree& Tree);

// A macro file's row: identifier and user from its name (without folder).
struct TMacroName {
    bool UserFormat = false;
    std::string Ident;
    std::string User;
};
TMacroName MacroNameOf(const std::string& FileName);
// The used 20-byte records of a macro file as "[a,b,c,d],[...]".
std::string MacroDataText(const std::string& Bytes);
