// A chart laid on a document's page: printed, previewed, exported or sent,
// for a small sample of sales by quarter.
#include <cstdio>
#include <memory>

#include "apps/zqwin/ZqwinUnits.h"
#include "correspondence/windows/ZQ7MAILTF.h"
#include "listing/windows/ListingDesignF.h"
#include <QLineEdit>

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "richtext/ZQ7GRAFRTF.h"
#include "richtext/windows/ZQ7GRAFRTFF.h"

void AddChartUnits(TZqwinUnits& Units);

namespace {

// Each series has four values to match the four categories. Definable selects report kind 3,
// otherwise 0.
TChartRecord SampleChart(bool Letterhead, bool Definable) {
    TChartRecord r;
    r.Title = "Ventas por trimestre";
    r.Categories = {"Primero", "Segundo", "Tercero", "Cuarto"};
    r.Series = {{"2025", {120, 180, 150, 210}, -1}, {"2026", {140, 160, 190, 230}, -1}};
    r.Letterhead = Letterhead;
    r.ReportKind = Definable ? 3 : 0;
    return r;
}

// The composer with the chart's page attached.
bool ComposeChart(const std::string& Pdf, const std::string& Title) {
    TZQ7MAILTF w;
    w.Asunto->setText(QString::fromUtf8(AnsiToUtf8(Title).c_str()));
    // The attachment entry is the file's path, the character 2 and a file name built from the
    // title, such as Ventas por trimestre.pdf.
    w.AddAttachment(Title, {Pdf + '\2' + Title + ".pdf"});
    w.SetSourceKind(1);
    w.exec();
    // The result is whether the message was sent, not how the window was closed.
    return w.Sent;
}

void RunChartOutput(const TZqwinStart& Start) {
    int mode = cmPreview;
    bool letterhead = false, definable = false;
    // The two words may stand in any position and any case, but a mode counts only as the first
    // argument: 4 MEMBRETE exports with the letterhead, while MEMBRETE 4 throws.
    for (size_t i = 0; i < Start.Args.size(); ++i) {
        const std::string a = UpperCase(Start.Args[i]);
        if (a == "MEMBRETE") letterhead = true;
        else if (a == "DEFINIR") definable = true;
        else if (i == 0 && (a == "0" || a == "2" || a == "4" || a == "5" || a == "6")) mode = StrToIntDef(a, 2);
        else throw Exception("ZQ7GRAFRTF takes [MODE 0|2|4|5|6] [MEMBRETE] [DEFINIR], not " + Start.Args[i]);
    }
    InstallListingWindows();
    ChartComposeMessageTo = ComposeChart;
    TChartRecord record = SampleChart(letterhead, definable);
    TChartPanel panel(record);
    TGraficRTF request;
    request.Mode = uint8_t(mode);
    request.Title = record.Title;
    // The request holds only a pointer, so the panel must live until the output returns.
    request.Chart = &panel;
    const int result = OutputChartDocument(request);
    // The mode is printed twice, as asked for and as the request holds it after the run, so a
    // change made by the output shows.
    std::fprintf(stderr, "zqwin: chart output mode %d gave %d, mode now %d, sent %d\n", mode, result,
                 int(request.Mode), record.Sent ? 1 : 0);
}

}  // namespace

void AddChartUnits(TZqwinUnits& Units) {
    Units.push_back({"ZQ7GRAFRTF", "[MODE] [MEMBRETE] [DEFINIR]",
                     "a chart on a document's page: 0 print, 2 preview, 4 export, 5 edit, 6 send",
                     RunChartOutput, false});
}
