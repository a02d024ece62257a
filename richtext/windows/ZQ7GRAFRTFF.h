// richtext/windows/ZQ7GRAFRTFF.h: a chart laid on a rich-text page and taken
// out of the program: printed, previewed, exported (RTF, bitmap, enhanced
// metafile, PDF), sent by mail, or handed back to be defined again.
#pragma once

#include <QChartView>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "richtext/ZQ7GRAFRTF.h"

class QImage;
class QPainter;
class QTextDocument;

// Qt's chart of a record: its kind, title, categories and series.
QChart* MakeChart(const TChartRecord& Record);
// The record's chart drawn into Target, laid out at Size (pixels of the screen).
void PaintChart(const TChartRecord& Record, QPainter& Painter, const QRectF& Target, const QSizeF& Size);

// The chart panel of a chart record.
class TChartPanel : public QChartView {
public:
    explicit TChartPanel(TChartRecord& Record, QWidget* parent = nullptr);
    TChartRecord& Record() { return record_; }
    // The chart at the panel's size, drawn Scale times larger.
    QImage Picture(double Scale = 1) const;
    // The panel as a bitmap file, or as an enhanced metafile; false with the reason.
    bool SaveBitmap(const std::string& Path, std::string* Error = nullptr) const;
    bool SaveMetafile(const std::string& Path, std::string* Error = nullptr) const;
    // The chart's picture on the clipboard.
    void CopyToClipboard() const;

private:
    TChartRecord& record_;
};

// A chart output request.
struct TGraficRTF {
    uint8_t Mode = cmPrint;
    std::string Title;
    TChartPanel* Chart = nullptr;
};

// The page of a chart: the chart's picture at its start over the text's
// width, the letterhead as its headers when the record asks for it.
struct TChartPage {
    std::unique_ptr<QTextDocument> Body;
    TWPPageLayout Page;
    std::string Rtf;
};
// Raises when the page cannot be built.
TChartPage BuildChartPage(TChartPanel& Chart);
// The page as PDF titled Title, written aside first; false with the reason.
bool WriteChartPdf(const TChartPage& Page, const std::string& Title, const std::string& Path,
                   std::string* Error = nullptr);

// The mail composer on a chart's page as a PDF (installed by the program);
// false when the user did not send it.
extern std::function<bool(const std::string& PdfFile, const std::string& Title)> ChartComposeMessageTo;

// The preview of a chart's page (the preview window in its chart mode).
int RunChartPreview(TGraficRTF& Request, const QTextDocument& Body, const TWPPageLayout& Page);

// Builds the request and runs it; the output's modal result.
int PrintChartDocument(uint8_t Mode, const std::string& Title, TChartPanel& Chart, uint8_t PrinterSlot);
// 1 when done, 2 when the page could not be built or the output failed, or
// the preview's modal result (2 closed, 4 define again: the mode is 5).
int OutputChartDocument(TGraficRTF& Request);
