// platform/ui/Printers.h: the printer seam. A print job draws its pages on
// the printer's canvas between BeginDoc and EndDoc; the device facts the
// listings need (resolution, physical page, printable offsets, size in
// millimetres) come from the printer. Concrete printers: a PDF file and
// pages of images here; the system's printers live in the printing layer.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Graphics.h"

class QPdfWriter;

enum TPrinterOrientation { poPortrait, poLandscape };

// What a device context tells about its page, in device pixels (offsets
// and physical size) and millimetres (the printable size).
struct TPrinterDevice {
    int DpiX = 300, DpiY = 300;
    int PhysicalWidth = 0, PhysicalHeight = 0;   // pixels
    int OffsetX = 0, OffsetY = 0;                // printable area's offsets, pixels
    int HorzSizeMm = 0, VertSizeMm = 0;          // printable size, millimetres
};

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
    virtual TPrinterOrientation Orientation() const { return orientation_; }
    virtual void SetOrientation(TPrinterOrientation Value) { orientation_ = Value; }
    // Paper code (0 custom size, then width and length in tenths of mm).
    int PaperCode() const { return paperCode_; }
    int PaperWidth() const { return paperWidth_; }
    int PaperLength() const { return paperLength_; }
    virtual void SetPaper(int Code, int Width, int Length) {
        paperCode_ = Code;
        paperWidth_ = Width;
        paperLength_ = Length;
    }

protected:
    bool printing_ = false, aborted_ = false;
    int pageNumber_ = 0;
    TPrinterOrientation orientation_ = poPortrait;
    int paperCode_ = 9, paperWidth_ = 2100, paperLength_ = 2970;   // A4
};

// Physical page of Width x Height tenths of millimetre at Dpi, the printable
// area inset by Margin tenths of millimetre on every side.
TPrinterDevice PaperDevice(int Width, int Height, int Dpi, int Margin);

// Pages drawn into images kept in memory.
class TImagePrinter : public TPrinter {
public:
    explicit TImagePrinter(const TPrinterDevice& Device) : device_(Device) {}
    ~TImagePrinter() override;
    std::string Name() const override { return "Images"; }
    TPrinterDevice Device() const override;
    TCanvas* Canvas() override;
    void BeginDoc() override;
    void NewPage() override;
    void EndDoc() override;
    void Abort() override;
    // The finished pages (empty after Abort).
    const std::vector<TBitmap>& Pages() const { return pages_; }

private:
    void startPage();
    void finishPage();
    TPrinterDevice device_;
    std::vector<TBitmap> pages_;
    std::unique_ptr<TBitmap> page_;
    std::unique_ptr<TCanvas> canvas_;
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
