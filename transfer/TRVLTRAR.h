// transfer/TRVLTRAR.h: the payroll product's transfer driver and its table
// steps. Every step takes the same five values: product code, data folder,
// company code (as the driver received it), the transfer window (null when
// none is showing) and the open connection to the company's new database.
#pragma once

#include <string>
#include <vector>

#include "sqldb/ZQ8DefsTipus.h"

class TSqlConnection;
class TTRTRARView;

// The driver stored in ProcedureTransferCallback. Failures are exceptions; a
// cancel is seen through the window and ends the run without the data mark.
void TransferPayrollCompany(TTRTRARView& Window, TSqlConnection& Connection, const std::string& ProductCode,
                            const std::string& DataFolder, const std::string& Company);

// ---- settings table, holiday calendar, extra fields --------------------------

// 0 when the settings record was copied; -1 when the older data is of an
// earlier data version, 1 when of a later one (nothing written then).
int TransferVLINI(const std::string& ProductCode, const std::string& DataFolder, const std::string& Company,
                  TTRTRARView* Window, TSqlConnection& Connection);
int TransferVLCAL(const std::string& ProductCode, const std::string& DataFolder, const std::string& Company,
                  TTRTRARView* Window, TSqlConnection& Connection);
// Writes the holiday map of the "yyyymmdd" dates into I_FIESTAS of the new VLINI row.
void StoreHolidayCalendar(const std::vector<std::string>& Dates, TSqlConnection& Connection);
// The 372-character map itself: "S" at (month - 1) * 31 + day, blanks elsewhere.
std::string BuildHolidayMap(const std::vector<std::string>& Dates);
// The hook stored in ProcedureAfegeixCampsExtraCallback.
void AddPayrollExtraFields(const std::string& DataFolder, const std::string& Company, tZQ8DefTaules& Definitions);
// Position (from 0) of the first definition named Name (case ignored); -1 when none.
int IndexOfTableDefinition(const std::string& Name, const tZQ8DefTaules& Definitions);

// Data versions as the framework compares them (trimmed, leading digit mapped).
bool VersionsEqual(const std::string& A, const std::string& B);
bool VersionLess(const std::string& A, const std::string& B);

// ---- reference tables -----------------------------------------------------------
int TransferVLBAS(const std::string& ProductCode, const std::string& DataFolder, const std::string& Company,
                  TTRTRARView* Window, TSqlConnection& Connection);
int TransferVLCOT(const std::string& ProductCode, const std::string& DataFolder, const std::string& Company,
                  TTRTRARView* Window, TSqlConnection& Connection);
int TransferVLCTR(const std::string& ProductCode, const std::string& DataFolder, const std::string& Company,
                  TTRTRARView* Window, TSqlConnection& Connection);
int TransferVLEPI(const std::string& ProductCode, const std::string& DataFolder, const std::string& Company,
                  TTRTRARView* Window, TSqlConnection& Connection);
int TransferVLTCO(const std::string& ProductCode, const std::string& DataFolder, const std::string& Company,
                  TTRTRARView* Window, TSqlConnection& Connection);
int TransferVLIRP(const std::string& ProductCode, const std::string& DataFolder, const std::string& Company,
                  TTRTRARView* Window, TSqlConnection& Connection);

// ---- agreements, levels, extra-payment settings ---------------------------------
int TransferVLCON(const std::string& ProductCode, const std::string& DataFolder, const std::string& Company,
                  TTRTRARView* Window, TSqlConnection& Connection);
int TransferVLNIV(const std::string& ProductCode, const std::string& DataFolder, const std::string& Company,
                  TTRTRARView* Window, TSqlConnection& Connection);
int TransferVLPEI(const std::string& ProductCode, const std::string& DataFolder, const std::string& Company,
                  TTRTRARView* Window, TSqlConnection& Connection);

// ---- employers, workers and worker-linked tables (transfer/TRVLTreb*.cpp) ------
// The older table, temporary index and filter each of these steps reads.
struct TVLSourceSpec;
extern const TVLSourceSpec kVLEMPSource, kVLTRASource, kVLAFISource, kVLVSLSource, kVLSALSource, kVLABVSource,
    kVLLBCSource, kVLLCSSource, kVLPERSource, kVLINTSource;
int TransferVLEMP(const std::string& ProductCode, const std::string& DataFolder, const std::string& Company,
                  TTRTRARView* Window, TSqlConnection& Connection);
int TransferVLTRA(const std::string& ProductCode, const std::string& DataFolder, const std::string& Company,
                  TTRTRARView* Window, TSqlConnection& Connection);
int TransferVLAFI(const std::string& ProductCode, const std::string& DataFolder, const std::string& Company,
                  TTRTRARView* Window, TSqlConnection& Connection);
int TransferVLVSL(const std::string& ProductCode, const std::string& DataFolder, const std::string& Company,
                  TTRTRARView* Window, TSqlConnection& Connection);
int TransferVLSAL(const std::string& ProductCode, const std::string& DataFolder, const std::string& Company,
                  TTRTRARView* Window, TSqlConnection& Connection);
int TransferVLABV(const std::string& ProductCode, const std::string& DataFolder, const std::string& Company,
                  TTRTRARView* Window, TSqlConnection& Connection);
int TransferVLLBC(const std::string& ProductCode, const std::string& DataFolder, const std::string& Company,
                  TTRTRARView* Window, TSqlConnection& Connection);
int TransferVLLCS(const std::string& ProductCode, const std::string& DataFolder, const std::string& Company,
                  TTRTRARView* Window, TSqlConnection& Connection);
int TransferVLPER(const std::string& ProductCode, const std::string& DataFolder, const std::string& Company,
                  TTRTRARView* Window, TSqlConnection& Connection);
int TransferVLINT(const std::string& ProductCode, const std::string& DataFolder, const std::string& Company,
                  TTRTRARView* Window, TSqlConnection& Connection);

// ---- user access, grid layouts, predefined values, letterheads, images, extra-field screens --
// (transfer/TRVLComuEmpresa.cpp; letterheads: transfer/TRVLCapcaleres.cpp)
void TransferCompanyUserAccess(const std::string& ProductCode, const std::string& DataFolder,
                               const std::string& Company, TSqlConnection& Connection);
void TransferGridConfigurations(const std::string& ProductCode, const std::string& DataFolder,
                                TSqlConnection& Connection);
void TransferPredefinedValues(const std::string& ProductCode, const std::string& DataFolder,
                              const std::string& Company, TSqlConnection& Connection,
                              const std::vector<std::string>& TableNames);
void TransferLetterheadSettings(const std::string& ProductCode, const std::string& DataFolder,
                                const std::string& Company, TSqlConnection& Connection,
                                const tZQ8DefTaules& Definitions);
void TransferImagesAndAnnexes(const std::vector<std::string>& TableNames, const std::string& DataFolder,
                              int Company, TSqlConnection& Connection);
// Never raises: a layout that cannot be moved is a warning of the company.
void TransferExtraFieldLayout(const std::string& DataFolder, const std::string& Company,
                              const std::string& TableName, const std::string& Anchor, TSqlConnection& Connection);
