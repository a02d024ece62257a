// The outbox spool file: one message with everything needed to send it
// later (its text, pages, the printed pages of a listing, the name of their
// PDF and the attached files), as a signature and a chain of sections.
//   offset 0: "ZADERIZE2.0" (readers accept "KORVOSPL1.0" as well)
//   each section: int32 little-endian `next` (absolute offset of the next
//   header, 0 in the last section, whose data runs to the end), uint8 kind,
//   then its data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TStream;

extern const char* const SpoolSignature;     // "ZADERIZE2.0"
extern const char* const OldSpoolSignature;  // "KORVOSPL1.0"

enum TSpoolKind : uint8_t {
  SpoolPlainText = 0,  // the text alternative of an attached HTML file
  SpoolHtmlPage = 1,
  SpoolPageDocument = 2,  // a cover or letterhead page, or the RTF document
  SpoolPrintPage = 3,
  SpoolPrintPageNotInPdf = 4,
  SpoolAttachment = 5,  // display name, zero byte, the file's bytes
  SpoolRtfText = 6,
  SpoolPdfName = 7,  // name, zero byte
};

struct TSpoolHeader {
  int32_t Next = 0;
  uint8_t Kind = 0;
};

// One section where the file holds it: its data runs from Start for Size bytes.
struct TSpoolSection {
  TSpoolHeader Header;
  int64_t Start = 0;
  int64_t Size = 0;
};

// Seeks to 0 and reads the 11 signature bytes; the stream is left after them.
bool SpoolHasSignature(TStream& Stream);
// Every section in the file's order, the chain walked once; empty without
// signature. A chain that points backwards or outside the file ends there.
std::vector<TSpoolSection> SpoolSections(TStream& Stream);
// Section's data, read from the stream.
std::string ReadSpoolSection(TStream& Stream, const TSpoolSection& Section);
// The length of section Index's data (from 0), the stream at its start; -1
// without signature or when the chain ends before it. It walks the chain:
// readers of every section take SpoolSections.
int64_t SpoolSectionSize(TStream& Stream, int Index, TSpoolHeader& Header);
// The index of the first HTML page section, or -1.
int FindSpoolHtmlPage(TStream& Stream);
// Copies the data of the attachment called Name (letter case aside) out of
// the spool file into OutPath; a blank OutPath becomes a file in a private
// temporary folder under the stored name's own base name (blanks as "_").
// False when the attachment is not there or OutPath is in use.
bool ExtractSpoolAttachment(const std::string& SpoolPath, const std::string& Name, std::string& OutPath);

// Item N (from 1) of a #3-separated list; empty when there are fewer.
std::string SpoolListItem(const std::string& List, int N);
// Cuts the next display line (at most 80 characters: at a CR, else at the
// last blank, else hard) off Text; Html ends it with "<br>" CR LF.
void TakeTextLine(std::string& Text, bool Html, std::string& Line);
// "*", "?" and "¿" removed; "/", "\", ">", "<" and ":" as "-".
std::string CleanDocumentName(const std::string& Text);

// Writes a spool file section by section, each header's `next` filled in
// once its data is written; the last header written gets 0 at Close.
class TSpoolWriter {
 public:
  explicit TSpoolWriter(const std::string& Path);
  ~TSpoolWriter();
  TSpoolWriter(const TSpoolWriter&) = delete;
  TSpoolWriter& operator=(const TSpoolWriter&) = delete;
  void AppendText(uint8_t Kind, const std::string& Text);
  // A file's bytes as a section (for kind 5 after the display name and its
  // zero byte); false, nothing written, when the file is not there.
  bool AppendFile(uint8_t Kind, const std::string& Path, const std::string& DisplayName = {});
  void Close();
  bool AnySection() const { return headerAt_ >= 0; }

 private:
  void Begin(uint8_t Kind);
  void End();
  TStream* stream_ = nullptr;
  int64_t headerAt_ = -1;
  uint8_t kind_ = 0;
};

// What a message puts into its spool file, in the file's order: the text
// (kind 0 for an e-mail whose only attachment is an HTML file, else 6), the
// HTML page when there is no text, the pages Base + ".C01" on (not for an
// HTML e-mail), for an e-mail Base + ".RTF", the PDF name and the print pages
// Base + ".001" on (kind 4 after an HTML page or the RTF document), and for
// an e-mail the attachments of Adjuntos (#3-separated items "path" or
// "path" #2 "display name"). Raises an error naming an attachment that is
// not there: the message would leave without it.
struct TSpoolContent {
  uint8_t Medio = 0;  // 0 e-mail, 1 fax, 2 letter
  std::string Texto, NomPDF, Adjuntos;
  std::string BaseName;  // the mail spool base name of the part files
};
void WriteSpoolSections(const std::string& Path, const TSpoolContent& Content);

// An e-mail's message as its spool file holds it, for the sender: the body,
// and the attachments with their display names. A body section longer than
// 128,000 bytes is taken whole. Pages that must be converted (RTF documents,
// print pages into a PDF) raise an error that names what is not built.
struct TSpoolMessage {
  std::string Body;
  bool BodyIsPlainText = false;
  std::vector<std::string> Files, Names;
  std::string PdfName;
};
// Attachments are copied to TempFolder. False without a valid spool file or
// without any section.
bool ReadSpoolMessage(const std::string& SpoolPath, const std::string& TempFolder, TSpoolMessage& Message);

// The plain text of a message as HTML in Courier New: lines cut at 80
// characters (kept whole when the text holds links), two blanks as
// "&nbsp;&nbsp;".
std::string PlainTextToHtml(const std::string& Text);
