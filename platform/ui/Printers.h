// platform/ui/Printers.h: the printer seam. A print job draws its pages on
// the printer's canvas between BeginDoc and EndDoc; the device facts the
// listings need (resolution, physical page, printable offsets, size in
// millimetres) come from the printer. Concrete printers: a PDF file, pages
// of images, and the system's printers as CUPS lists them (through Qt's
// print support; the document goes to the printer at EndDoc).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/ui/Graphics.h"

class QPdfWriter;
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

// What a device context tells about its page, in device pixels (offsets
// and physical size) and millimetres (the printable size).
struct TPrinterDevice {
    int DpiX = 300, DpiY = 300;
    int PhysicalWidth = 0, PhysicalHeight = 0;   // pixels
    int OffsetX = 0, OffsetY = 0;                // printable area's offsets, pixels
    int HorzSizeMm = 0, VertSizeMm = 0;          // printable size, millimetres
};

// One paper a printer offers: its code (DMPAPER_*, or above DMPAPER_USER a
// form added to the printer) and its size in tenths of a millimetre.
struct TPaperSize {
    int Code = 0;
    int Width = 0, Length = 0;
    std::string Name;
};

// One paper bin a printer offers: its number (the 1-based position in the
// printer's list), the device's keyword for it and its name.
struct TPaperBin {
    int Number = 0;
    std::string Keyword, Name;
};

// The bins of a PPD text: the choices of its InputSlot option, in order.
std::vector<TPaperBin> PpdInputSlots(const std::string& PpdText);

// The size of a standard paper code in tenths of a millimetre (false for
// codes that name no standard paper).
bool StandardPaperSize(int Code, int& Width, int& Length);

class TPrinter {
public:
    virtual ~TPrinter();
    virtual std::string Name() const = 0;
    virtual TPrinterDevice Device() const = 0;
    // The page's canvas while a document is open (its origin is the
    // printable area's top-left corner); null otherwise.
    virtual TCanvas* Canvas() = 0;
    virtual void BeginDoc() = 0;
    virtual void NewPage() = 0;
    virtual void EndDoc() = 0;
    // Drops the document being printed.
    virtual void Abort() = 0;
    bool Printing() const { return printing_; }
    bool Aborted() const { return aborted_; }
    int PageNumber() const { return pageNumber_; }

    std::string Title;
    int Copies = 1;
    // The driver makes the copies itself.
    virtual bool CanCopy() const { return false; }
    // Whether the device offers its own (text-mode) fonts.
    virtual bool HasDeviceFonts() const { return false; }
    // Whether the pages go on paper (not to the screen or into a file).
    virtual bool OnPaper() const { return false; }
    virtual TPrinterOrientation Orientation() const { return orientation_; }
    virtual void SetOrientation(TPrinterOrientation Value) { orientation_ = Value; }
    // Paper code (DMPAPER_*; 0 or DMPAPER_USER a custom size given by its
    // width and length in tenths of a millimetre, portrait).
    int PaperCode() const { return paperCode_; }
    int PaperWidth() const { return paperWidth_; }
    int PaperLength() const { return paperLength_; }
    // Sends Bytes to the device as they stand (a text-mode job, escape
    // sequences included), outside BeginDoc/EndDoc.
    virtual void WriteRaw(const std::string& Bytes);
    // A standard code or a form takes its own size; 0 or DMPAPER_USER keep
    // Width and Length.
    virtual void SetPaper(int Code, int Width, int Length);
    // The papers the printer offers, the forms added to it last.
    virtual std::vector<TPaperSize> Papers() const;
    // The paper bins the printer offers (none for files and images).
    virtual std::vector<TPaperBin> Bins() const { return {}; }
    // The bin the next document takes its paper from (a number of Bins();
    // 0 the printer's own choice).
    int Bin = 0;
    // Whether the printer takes any paper size as it is given (files and
    // images do; a system printer is offered its nearest paper or a form).
    virtual bool TakesCustomSizes() const { return true; }
    // The forms added to the printer of this name (process-wide, as the
    // print server keeps them); a form gets the next code above DMPAPER_USER.
    std::vector<TPaperSize> Forms() const;
    void AddForm(const std::string& Name, int Width, int Length);

protected:
    // The page of Device on the paper set since (the device as it was given
    // while the paper is the one the printer started with).
    TPrinterDevice OnPaper(const TPrinterDevice& Device) const;
    bool printing_ = false, aborted_ = false;
    int pageNumber_ = 0;
    TPrinterOrientation orientation_ = poPortrait;
    int paperCode_ = DMPAPER_A4, paperWidth_ = 2100, paperLength_ = 2970;   // A4
};

// Physical page of Width x Height tenths of millimetre at Dpi, the printable
// area inset by Margin tenths of millimetre on every side.
TPrinterDevice PaperDevice(int Width, int Height, int Dpi, int Margin);

// A device whose raw jobs are appended to a file (print to file of text mode).
class TFilePrinter : public TPrinter {
public:
    explicit TFilePrinter(std::string AFileName) : FileName(std::move(AFileName)) {}
    std::string Name() const override { return FileName; }
    TPrinterDevice Device() const override;
    TCanvas* Canvas() override { return nullptr; }
    void BeginDoc() override;
    void NewPage() override { ++pageNumber_; }
    void EndDoc() override { printing_ = false; }
    void Abort() override;
    void WriteRaw(const std::string& Bytes) override;
    std::string FileName;
};

// The printer of a process that reaches no system printer: it knows no page
// (its device has no size) and a document cannot begin on it.
class TNoPrinter : public TPrinter {
public:
    std::string Name() const override { return std::string(); }
    TPrinterDevice Device() const override;
    TCanvas* Canvas() override { return nullptr; }
    bool OnPaper() const override { return true; }
    void BeginDoc() override;
    void NewPage() override;
    void EndDoc() override;
    void Abort() override {}
    void WriteRaw(const std::string& Bytes) override;
};

// Pages drawn into images kept in memory.
// Pages drawn one at a time on a device of the printer's own and kept as
// each ends; an aborted document keeps none.
class TPagedPrinter : public TPrinter {
public:
    ~TPagedPrinter() override;
    TCanvas* Canvas() override;
    void BeginDoc() override;
    void NewPage() override;
    void EndDoc() override;
    void Abort() override;

protected:
    // A canvas over a fresh page of the size Device() gives.
    virtual std::unique_ptr<TCanvas> OpenPage() = 0;
    // The page just ended is finished: keep it.
    virtual void KeepPage() = 0;
    virtual void DropPages() = 0;
    // Ends the page's canvas; a derived destructor calls it while its page still stands.
    void CloseCanvas();

private:
    void startPage();
    void finishPage();
    std::unique_ptr<TCanvas> canvas_;
};

class TImagePrinter : public TPagedPrinter {
public:
    explicit TImagePrinter(const TPrinterDevice& Device) : device_(Device) {}
    ~TImagePrinter() override;
    std::string Name() const override { return "Images"; }
    TPrinterDevice Device() const override;
    // The finished pages (empty after Abort).
    const std::vector<TBitmap>& Pages() const { return pages_; }

protected:
    std::unique_ptr<TCanvas> OpenPage() override;
    void KeepPage() override;
    void DropPages() override;

private:
    TPrinterDevice device_;
    std::vector<TBitmap> pages_;
    std::unique_ptr<TBitmap> page_;
};

// Pages written into a PDF file; an aborted document leaves no file.
class TPdfPrinter : public TPrinter {
public:
    TPdfPrinter(const std::string& FileName, const TPrinterDevice& Device);
    ~TPdfPrinter() override;
    std::string Name() const override { return "PDF"; }
    TPrinterDevice Device() const override;
    TCanvas* Canvas() override;
    void BeginDoc() override;
    void NewPage() override;
    void EndDoc() override;
    void Abort() override;

private:
    std::string fileName_;
    TPrinterDevice device_;
    std::unique_ptr<QPdfWriter> writer_;
    std::unique_ptr<TCanvas> canvas_;
};

// A raw job (the bytes as they stand) to the CUPS queue Queue; Title names
// the job (UTF-8). Raises when the queue does not take it.
void SendRawPrintJob(const std::string& Queue, const std::string& Title, const std::string& Bytes, int Copies = 1);

// The system's printers, reached through Qt's print support. The pages are
// drawn into a PDF spool file and sent to CUPS as one job at EndDoc, so an
// aborted document never reaches the printer.
class TSystemPrinter : public TPrinter {
public:
    TSystemPrinter();
    ~TSystemPrinter() override;
    TSystemPrinter(const TSystemPrinter&) = delete;
    TSystemPrinter& operator=(const TSystemPrinter&) = delete;

    // The installed printers' names; the list is read again by Refresh.
    const std::vector<std::string>& Printers() const { return printers_; }
    void Refresh();
    // -1 selects the system's default printer (0 when there is none in the list).
    int PrinterIndex() const { return index_; }
    void SetPrinterIndex(int Index);
    std::string Name() const override;
    bool HasPrinter() const { return !printers_.empty(); }

    TPrinterDevice Device() const override;
    TPrinterOrientation Orientation() const override;
    void SetOrientation(TPrinterOrientation Value) override;
    // Unknown codes give A4; a custom size is kept as DMPAPER_USER.
    void SetPaper(int Code, int Width, int Length) override;
    // The queue's papers as CUPS lists them, and the forms added to it.
    std::vector<TPaperSize> Papers() const override;
    // The choices of the queue's InputSlot option (its PPD, through CUPS).
    std::vector<TPaperBin> Bins() const override;
    bool TakesCustomSizes() const override { return false; }
    // The CUPS media name of the paper set ("A4", "Custom.210x304.8mm").
    std::string MediaName() const;
    // A raw job to CUPS (lp -o raw) or, with OutputFileName, to that file.
    void WriteRaw(const std::string& Bytes) override;
    // CUPS makes the copies (Copies), collated or not.
    bool CanCopy() const override { return true; }
    bool OnPaper() const override { return true; }
    bool Collate = false;

    // Sends the document to a PDF file instead of the printer (print to file).
    std::string OutputFileName;

    // Device units: dots of the printer's resolution.
    int PageWidth() const;    // printable area
    int PageHeight() const;
    int PhysicalWidth() const;
    int PhysicalHeight() const;
    int PixelsPerInchX() const;
    int PixelsPerInchY() const;

    TCanvas* Canvas() override;
    void BeginDoc() override;
    void NewPage() override;
    void EndDoc() override;
    void Abort() override;

    QPrinter* Handle() const { return printer_.get(); }
    // The PDF file a document for a printer is drawn into until EndDoc.
    std::string SpoolFileName() const { return spoolFile_; }

private:
    void applySettings();
    void submit();
    std::string spoolFile_;
    std::unique_ptr<QPrinter> printer_;
    std::unique_ptr<TCanvas> canvas_;
    std::vector<std::string> printers_;
    int index_ = -1;
};

// The program's printer, made on first use (main thread).
TSystemPrinter& Printer();

// Whether system printers can be reached: Qt's print support needs a GUI
// application of the process.
bool SystemPrintingAvailable();

// The installed printers' names and the system's default printer ("" for none).
std::vector<std::string> InstalledPrinters();
std::string DefaultPrinterName();
