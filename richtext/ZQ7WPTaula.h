// richtext/ZQ7WPTaula.h: rich-text documents kept in memo fields of the older
// tables (zlib-compressed RTF written through the escaping memo stream).
#pragma once

#include <string>

class TField;
class TStream;
class TZQ7Taula;
class TZQ7WPRichText;

// The field that holds Table's document: the e-mail footer I_PPEMAIL for the
// company's counter and settings table (file 18) whatever FieldName says,
// else FieldName when the table has it, else INFORME.
std::string RtfBlobFieldName(TZQ7Taula& Table, const std::string& FieldName);
// True for the company's counter and settings table (file 18).
bool IsCounterTable(TZQ7Taula& Table);

// The memo's bytes with the memo escapes undone.
std::string ReadStoredMemoBytes(TField* Field);
// Inflates a zlib stream up to its first fault and keeps what came before it;
// Whole (when given) tells whether the data held a complete stream. Empty data
// is an empty, whole document.
std::string InflateStoredRtf(const std::string& Data, bool* Whole = nullptr);

// Writes the stored document of the current record at Stream's position and
// rewinds Stream. An empty or damaged field gives what could be read, never
// an error; Whole (when given) is false when the field was not read whole.
// For file 18 an empty footer reads the default footer "ZQ7PIE" of the
// program listing library (none there: an empty document).
void LoadRtfBlobStream(TStream& Stream, TZQ7Taula& Table, const std::string& FieldName, bool* Whole = nullptr);
// The program's default e-mail footer "ZQ7PIE" as RTF text; empty when the
// program listing library or the record is missing.
std::string DefaultFooterRtf();
// Replaces Control's document with the stored one on an A4 page with the
// default margins; a document the control cannot read leaves it empty with
// those margins as its own. Never half loaded.
void LoadRtfFromBlob(TZQ7WPRichText& Control, TZQ7Taula& Table, const std::string& FieldName);
// Stores Rtf as the current record's document (zlib-compressed, memo-escaped,
// in the field RtfBlobFieldName names) and posts the record; on a failure the
// record is left as it was and the error raised.
void SaveRtfToBlob(TZQ7Taula& Table, const std::string& FieldName, const std::string& Rtf);
