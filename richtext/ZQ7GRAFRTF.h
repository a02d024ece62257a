// richtext/ZQ7GRAFRTF.h: a chart laid on a rich-text page: the caller's chart
// record (its series, print margins and flags), the page its output is built
// on, and the file names and filter of its export.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "richtext/ZQ7WPPage.h"

// The kinds a listing's chart item draws: vertical bars, horizontal bars, pie, lines.
enum class TChartKind { VerticalBars, HorizontalBars, Pie, Lines };

struct TChartSeries {
    std::string Name;
    std::vector<double> Values;   // one per category
    int Colour = -1;              // 0xBBGGRR; -1: the chart's own
};

// What the caller keeps of a chart: its data and look, its print settings and
// what was done with it.
struct TChartRecord {
    std::string Title;
    TChartKind Kind = TChartKind::VerticalBars;
    std::vector<std::string> Categories;
    std::vector<TChartSeries> Series;
    // Margins in twips; top and bottom stored negative.
    int LeftMargin = 397, RightMargin = 397, TopMargin = -567, BottomMargin = -850;
    bool Letterhead = false;
    int ReportKind = 0;   // 3: a listing that can be defined again
    bool Sent = false;
};

// Output modes of a chart.
constexpr uint8_t cmPrint = 0, cmPreview = 2, cmExport = 4, cmEdit = 5, cmSend = 6;
// Modal results handed back.
constexpr int mrChartDone = 1, mrChartFailed = 2, mrChartCancel = 2, mrChartRetry = 4;

// A margin in twips as the page takes it: to millimetres with four decimals,
// cut to whole millimetres, back as (mm * 14400 + 128) / 254.
int ChartMarginTwips(int Twips);
// The page a chart is laid on: A4 (11905 x 16837 twips) with the record's
// margins (top and bottom negated first), no header.
TWPPageLayout ChartPageLayout(const TChartRecord& Chart);
// The width in twips of the page's text.
int ChartTextWidth(const TWPPageLayout& Page);

// The RTF text of the page: its paper and margins and the chart picture (PNG
// bytes shown WidthTwips x HeightTwips) at its start, written without
// styles.
std::string ChartPageRtf(const TWPPageLayout& Page, const std::string& Png, int PixelWidth, int PixelHeight,
                         int WidthTwips, int HeightTwips);

// The export dialog's filter: RTF, bitmap, enhanced metafile, PDF.
std::string ChartExportFilter(bool Catalan);
// The extension each filter (1-based) writes; "" for another index.
std::string ChartExportExtension(int FilterIndex);
// FileName with its extension (if any) replaced by Extension (".PDF").
std::string ReplaceExtension(const std::string& FileName, const std::string& Extension);
// The title of the printed chart: the program's name, " - " and Title.
std::string ChartPrintTitle(const std::string& ProgramName, const std::string& Title);
