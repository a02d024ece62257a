// correspondence/windows/ZQ7MAILIF.h: a message printed as pages through the
// listing engine: the cover sheet of a fax or letter ("ZQ7FAXCS",
// "ZQ7CARCS") with the message text page after page, the mail spool's page
// copies ("ZQ7MAILC") and one outbox spool file ("ZQ7MAILI"): its text lines,
// rich-text body pages, page images and attachment lines.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "correspondence/ZQ7MAILI.h"

class QPainter;
struct tZQ7EnvDadesSpooler;

// A message text laid out in pages (installed by the program from the
// rich-text windows).
class TMessageTextPages {
 public:
  virtual ~TMessageTextPages() = default;
  virtual int PageCount() const = 0;
  // Page Index (from 0) with its top-left corner at (Left, Top) device pixels.
  virtual void PaintPage(QPainter& Painter, int Index, double Left, double Top, double DpiX, double DpiY) const = 0;
  // The height in twips of the whole text laid out.
  virtual int TextHeightTwips() const = 0;
  // The height in twips of the text on page Index.
  virtual int PageHeightTwips(int Index) const = 0;
};
extern std::function<std::unique_ptr<TMessageTextPages>(const std::string& Rtf, int WidthTwips, int FirstHeightTwips,
                                                        int OtherHeightTwips)>
    MessageTextPagesMaker;

// The message text's width in twips: 80 characters of Courier New 11 and 8
// pixels, at 96 pixels an inch.
int MessageTextWidthTwips();
// The heights of "ZQ7MAILI" and of the company's letterheads, read once per
// process (all 0 when the listing is missing).
const TSpoolReportHeights& SpoolReportHeights();
void ForgetSpoolReportHeights();

// The cover sheet run to Destination (the mail spool's page files for
// ldEmailPages); the run's result.
uint16_t RunCoverSheet(const tZQ7EnvDadesSpooler& Message, uint8_t Destination);
void PrintCoverSheet(const tZQ7EnvDadesSpooler& Message);

// The mail spool's page copies (letterhead copies ".C01" on, then ".001" on).
bool PrintMailCopies(uint8_t Destination, int Count);

// One spool file as pages; the run's result (5: finished with the preview's
// button; ListingRunFailed when the file cannot be read).
uint16_t PrintSpoolDocument(const TSpoolPrintRequest& Request);

// Fills MessagePrintHooks.
void InstallMessagePrinting();
