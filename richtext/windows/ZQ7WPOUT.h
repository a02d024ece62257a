// richtext/windows/ZQ7WPOUT.h: a document's output as PDF: the page size and
// margins the RTF text declares, its header (the letterhead) on every page.
#pragma once

#include <string>

#include "richtext/ZQ7WP.h"

class QTextDocument;

struct TWPPageLayout {
    int PaperWidth = 11906, PaperHeight = 16838;   // twips, A4
    int Left = 1134, Right = 1134, Top = 1417, Bottom = 1134;
    std::string Header;   // the header's text, "" when the document has none
};

// The page words of the document (\paperw, \paperh, \margl, \margr, \margt,
// \margb before the body) and its first header's text.
TWPPageLayout DocumentPageLayout(const TRtfDocument& rtf);

// Writes Body laid out on Page to a PDF file (fonts embedded by Qt). False
// with the reason when the file cannot be written; the old file then stays.
bool WriteDocumentPdf(const QTextDocument& Body, const TWPPageLayout& Page, const std::string& PdfPath,
                      std::string* Error = nullptr);
