// The printer: the system's printers as CUPS lists them, reached through Qt's
// print support. A listing or a report draws its pages on the canvas between
// BeginDoc and EndDoc; the document goes to the printer at EndDoc.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/ui/Graphics.h"

class QPrinter;

enum TPrinterOrientation { poPortrait, poLandscape };

// A printer that cannot be selected or a print operation out of order.
class EPrinter : public Exception { public: using Exception::Exception; };

// Paper codes of the printer settings (the system's stored values).
constexpr int DMPAPER_LETTER = 1;
constexpr int DMPAPER_LEGAL = 5;
constexpr int DMPAPER_A3 = 8;
constexpr int DMPAPER_A4 = 9;
constexpr int DMPAPER_A5 = 11;
constexpr int DMPAPER_USER = 256;

class TPrinter {
public:
    TPrinter();
    ~TPrinter();
    TPrinter(const TPrinter&) = delete;
    TPrinter& operator=(const TPrinter&) = delete;

    // The installed printers' names; the list is read again by Refresh.
    const std::vector<std::string>& Printers() const { return printers_; }
    void Refresh();
    // -1 selects the system's default printer (0 when there is none in the list).
    int PrinterIndex() const { return index_; }
    void SetPrinterIndex(int Index);
    std::string PrinterName() const;
    bool HasPrinter() const { return !printers_.empty(); }

    TPrinterOrientation Orientation() const;
    void SetOrientation(TPrinterOrientation Value);
    // Paper code (DMPAPER_*); DMPAPER_USER with its length and width in
    // tenths of a millimetre. Unknown codes give A4.
    int PaperSize() const { return paperSize_; }
    int PaperLength() const;  // tenths of a millimetre, portrait
    int PaperWidth() const;
    void SetPaper(int PaperSize, int Length = 0, int Width = 0);
    int Copies() const;
    void SetCopies(int Value);
    bool Collate() const;
    void SetCollate(bool Value);

    std::string Title;   // the job's name on the printer
    // Sends the document to a PDF file instead of the printer (print to file).
    std::string OutputFileName;

    // Device units: dots of the printer's resolution.
    int PageWidth() const;    // printable area
    int PageHeight() const;
    int PhysicalWidth() const;
    int PhysicalHeight() const;
    int PixelsPerInchX() const;
    int PixelsPerInchY() const;

    TCanvas& Canvas();
    void BeginDoc();
    void NewPage();
    void EndDoc();
    // Drops the document being drawn: nothing reaches the printer.
    void Abort();
    bool Printing() const { return printing_; }
    bool Aborted() const { return aborted_; }
    int PageNumber() const { return page_; }

    QPrinter* Handle() const { return printer_.get(); }
    // The PDF file a document for a printer is drawn into until EndDoc.
    std::string SpoolFileName() const;

private:
    void applySettings();
    void submit();
    std::string spoolFile_;
    std::unique_ptr<QPrinter> printer_;
    std::unique_ptr<TCanvas> canvas_;
    std::vector<std::string> printers_;
    int index_ = -1;
    int paperSize_ = DMPAPER_A4;
    int paperLength_ = 2970, paperWidth_ = 2100;
    bool printing_ = false;
    bool aborted_ = false;
    int page_ = 0;
};

// The program's printer, made on first use (main thread).
TPrinter& Printer();

// The installed printers' names and the system's default printer ("" for none).
std::vector<std::string> InstalledPrinters();
std::string DefaultPrinterName();
