// transfer/TRVLCapcaleres.h: a company's letterheads and e-mail footer moved
// from its older settings table to the newer settings row.
#pragma once

#include <functional>
#include <string>

#include "platform/rtl/Streams.h"
#include "sqldb/ZQ8DefsTipus.h"

class TSqlConnection;
class tLLInforme;

// The document of two reports whose first band is the page header of the
// first page ("(PAGINA=1)") and of the other pages ("(PAGINA>1)"). False
// when a non-empty layout could not be read whole (what was read is kept).
bool ConvertLetterheads(TStream& FirstPageLayout, TStream& OtherPagesLayout, TStream& Target,
                        const tZQ8DefTaules& Definitions);
// Settings fields renamed in the newer series (whole names only).
std::string RenameLetterheadFields(const std::string& Text);
void RenameLetterheadFieldsOfReport(tLLInforme* Report);
// The footer's rich text as a document with one merge holding one rich text.
std::string FooterDocument(const std::string& Rtf);

// The step: I_CINFORME, I_CPAGINA and I_PPEMAIL of the first record of
// ProductCode + "INC" + company into I_MEMBRETE and I_PIEEMAIL of the
// ProductCode + "INI" row. Never raises: what fails, or converts only in
// part, is a warning passed to Warn.
void TransferLetterheadsAndFooter(const std::string& ProductCode, const std::string& DataFolder,
                                  const std::string& Company, TSqlConnection& Connection,
                                  const tZQ8DefTaules& Definitions,
                                  const std::function<void(const std::string&)>& Warn);
