// richtext/ZQ7WPPage.h: a document's page as its RTF text declares it (paper,
// orientation, margins, the headers of the first and the other pages), the
// paper carried into the user's printer configuration, and the passes that
// print a chosen range of pages.
#pragma once

#include <string>
#include <vector>

#include "richtext/ZQ7WP.h"

struct TZQ1ConfiguracioImpressora;

// A picture of a header (\pict): its bytes and shown size in twips.
struct TWPPicture {
    std::string Format;   // "png" or "jpeg"
    std::string Bytes;
    int Width = 0, Height = 0;
};
// A \pict group's picture: its bytes, format and shown size in twips.
TWPPicture RtfPicture(const TRtfNode& Pict);

// One header: its text (paragraphs as CR LF) and its pictures.
struct TWPHeader {
    std::string Text;
    std::vector<TWPPicture> Pictures;
    bool Empty() const { return Text.empty() && Pictures.empty(); }
};

struct TWPPageLayout {
    int PaperWidth = 11906, PaperHeight = 16838;   // twips, A4
    int Left = 1134, Right = 1134, Top = 1417, Bottom = 1134;
    bool Landscape = false;
    std::string Header;        // the first header's text, "" when the document has none
    TWPHeader AllPages;        // \header
    TWPHeader FirstPage;       // \headerf, in force with \titlepg
    bool TitlePage = false;
    // The header a page (1-based) shows.
    const TWPHeader& HeaderOf(int Page) const;
};

// The page words of the document (\paperw, \paperh, \margl, \margr, \margt,
// \margb, \landscape, \titlepg before the body) and its headers.
TWPPageLayout DocumentPageLayout(const TRtfDocument& rtf);

// The paper words of the printer configuration (DEVMODE's meanings): code 9
// (A4) for a page of 210 or 216 x 297 mm, 256 (user size) for another page
// that is not Letter or Legal, whose code stays; length and width in tenths
// of a millimetre; orientation 2 landscape, else 1. Raises ERangeError for a
// side that does not fit in 16 bits (the code is written already).
void CopyRtfPageToPrinterConfig(const TWPPageLayout& Page, TZQ1ConfiguracioImpressora& Config);

// What a print with the dialog reports.
struct TRtfPrintResult {
    bool Printed = false;
    int FirstPage = 1, LastPage = 1;
};
// One run over the pages From..To (To 268435455: to the end).
struct TRtfPrintPass {
    int From = 1, To = 268435455;
    bool operator==(const TRtfPrintPass&) const = default;
};
constexpr int RtfAllPages = 268435455;
// The runs of a print: collated copies are repeated here (Copies runs), else
// one run and the printer makes the copies. Pages chosen: From..To (Result
// gets them); otherwise every page. Result.Printed is set.
std::vector<TRtfPrintPass> RtfPrintPasses(bool PagesChosen, int From, int To, int Copies, bool Collate,
                                          TRtfPrintResult& Result);

// The document's page words in its prolog (the RTF text before the body)
// replaced by Page's paper, margins and orientation.
std::string WithPageWords(const std::string& Prolog, const TWPPageLayout& Page);
// Whether the prolog holds a footer that is not empty; the prolog with its
// footer taken out, and with a centred "- page -" footer added.
bool HasFooter(const std::string& Prolog);
std::string WithoutFooter(const std::string& Prolog);
std::string WithPageNumberFooter(const std::string& Prolog);
// Whether the prolog holds a header that is not empty (the letterhead's
// mark or its picture); the prolog without its headers, and with the
// letterhead's mark "MEMBRETE" as the header of every page.
bool HasHeader(const std::string& Prolog);
std::string WithoutHeaders(const std::string& Prolog);
std::string WithLetterheadMark(const std::string& Prolog);
// The prolog as a document keeps it: headers that hold the letterhead's
// pictures (or a first page's header) become the mark alone; a header of
// text only stays as written.
std::string WithStoredLetterhead(const std::string& Prolog);
