// richtext/windows/ZQ7MERGEF.h: the outputs of the correspondence merge: the
// question viewer, print and preview, export to an RTF, text, HTML or PDF
// file, a PDF with embedded fonts, the pages of the mail spool handed to the
// composer; and RunRtfMerge, which runs a merge under the wait window.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "richtext/ZQ7MERGE.h"

class QTextDocument;
struct TWPPageLayout;

// The nine recipient field names of a recipients table (by the first five
// letters of its name): number, company, person, e-mail, fax, address,
// locality, country, language. Installed by the program from the
// correspondence's field maps.
extern std::function<std::vector<std::string>(const std::string& Prefix)> MergeRecipientFieldNames;

// What the correspondence loop hands the send routine for one recipient.
struct TMergeDispatch {
    std::string TablePrefix;            // for the log ("" none)
    std::string MessageName;
    std::vector<std::string> Attachments;
    int Recipients = 1;                 // mode 2: the number counted
    bool Preview = false;
};
// The composer's send routine (false: refused) and the composer opened on
// the merged pages (mode 6). Installed by the program once the composer is
// there; without them the run says what is not built.
extern std::function<bool(tRTFMerge& Merge, const TMergeDispatch& Dispatch)> MergeSendCorrespondence;
extern std::function<void(tRTFMerge& Merge)> MergeComposeMessageTo;
// The page-interval request of the next correspondence run (the preview's
// send button sets it); cleared when used.
extern bool MergePageIntervalRequest;

void InstallRtfMergeOutputs();

// The modal result of the merge's last preview (2 before any).
extern int LastPreviewResult;

// The letterhead copy of a message for the outbox writer (the mail spool's
// ".C01"): with the user's letterhead on, the company's stored document merged
// with the user's record; otherwise an empty file.
void PrepareLetterheadCopy(bool Serial);

// Runs Merge (or a merge of FileName over DataSet made here in Mode, with
// Value) under the wait window; false when it did not succeed. PrinterSlot 1
// takes the user's main printer into the printer configuration first, 2 the
// second printer, 0 leaves it.
bool RunRtfMerge(uint8_t Mode, const std::string& FileName, int Value, uint8_t PrinterSlot, tRTFMerge* Merge,
                 TDataSet* DataSet, TZQ7Taula* LibraryTable);

// The records' documents joined into one: each after a page break.
std::string JoinRtfDocuments(const std::vector<std::string>& Documents);
// Qt's document of an RTF text (its page layout too).
void RtfTextToDocument(const std::string& Rtf, QTextDocument& Body, TWPPageLayout& Page);
