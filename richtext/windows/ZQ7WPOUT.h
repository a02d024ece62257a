// richtext/windows/ZQ7WPOUT.h: a document's output: PDF and printer pages of
// the size and margins its RTF text declares, each page with its header (the
// letterhead); the company letterhead drawn from the listing layouts
// "ZQ7RTFM" (first page) and "ZQ7RTFM2" (the other pages).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "richtext/ZQ7WPPage.h"

class QPainter;
class QTextCursor;
class QTextDocument;
class TPrinter;

// The pages Body fills on Page.
int DocumentPageCount(const QTextDocument& Body, const TWPPageLayout& Page);
// A copy of Body laid out in points on the body area of Page's pages.
std::unique_ptr<QTextDocument> LayOutDocument(const QTextDocument& Body, const TWPPageLayout& Page);
// Page Index (0-based) of a laid-out document with its header, in points
// from the paper's top-left corner; Selection (when given) highlighted, the
// merge fields' marks drawn when FieldMarks.
void PaintDocumentPage(QPainter& Painter, QTextDocument& LaidOut, const TWPPageLayout& Page, int Index,
                       const QTextCursor* Selection = nullptr, bool FieldMarks = false);
// The page (0-based) on which a position of a laid-out document lies.
int DocumentPageOf(QTextDocument& LaidOut, const TWPPageLayout& Page, int Position);

// Writes Body laid out on Page to a PDF file (fonts embedded by Qt). False
// with the reason when the file cannot be written; the old file then stays.
bool WriteDocumentPdf(const QTextDocument& Body, const TWPPageLayout& Page, const std::string& PdfPath,
                      std::string* Error = nullptr);
// The same for pages From..To (1-based, clipped).
bool WriteDocumentPdfRange(const QTextDocument& Body, const TWPPageLayout& Page, int From, int To,
                           const std::string& PdfPath, std::string* Error = nullptr);

// Prints Body on Printer, one document of the passes' pages (pages past the
// end are left out). False with the reason when nothing could be printed.
bool PrintDocument(const QTextDocument& Body, const TWPPageLayout& Page, TPrinter& Printer,
                   const std::vector<TRtfPrintPass>& Passes, std::string* Error = nullptr);

// Draws section 1 (the page header) of the listing layout LayoutName and
// makes the picture the header of the first page (FirstPage) or of every
// page. Raises when the layout cannot be loaded or drawn.
void InsertLayoutAsHeader(TRtfDocument& Doc, bool FirstPage, const std::string& LayoutName);
// "ZQ7RTFM2" on every page, then "ZQ7RTFM" on the first. A layout that is
// missing or cannot be drawn leaves its header out and is said in one
// warning (unless Say is false: the caller said it already); the names left
// out are returned.
std::vector<std::string> AddLetterheadHeaders(TRtfDocument& Doc, bool Say = true);
// The first page's header from "ZQ7RTFM2" (UseSecond) or "ZQ7RTFM"; before
// it, with AlsoOtherPages, "ZQ7RTFM2" on every page. Said as above.
std::vector<std::string> AddLetterheadHeader(TRtfDocument& Doc, bool UseSecond, bool AlsoOtherPages);

// What the print dialog of a document opens with and what the user chose.
struct TRtfPrintRequest {
    int FromPage = 1, ToPage = 1, PageCount = 1;
    int Copies = 1;
    bool Collate = false;
    bool AllowPages = true;
    bool PagesChosen = false;   // the user chose FromPage to ToPage
};
// The print dialog (installed by the program, on the program's printer):
// false when the user cancelled.
extern std::function<bool(TRtfPrintRequest& Request)> RtfPrintDialog;
// The print dialog over Body's pages, then the print on the program's
// printer. CurrentPage -1: none. Raises when no print dialog is installed.
TRtfPrintResult PrintRtfWithDialog(const QTextDocument& Body, const TWPPageLayout& Page, int CurrentPage,
                                   int PageCount, bool AllowPages);
