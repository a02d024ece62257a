// A 10,000-row customer listing (table written by python3-dbf) exported to
// PDF: pages per second and the peak memory of the process; the same listing
// to a spreadsheet and to comma-separated text for comparison.
//   bench_listing_export [--rows N]
#include <QGuiApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/BenchUsage.h"
#include "bench/common/ListingBench.h"
#include "listing/INFOCONT.h"

namespace {

using Clock = std::chrono::steady_clock;

// A fixed text with the same size and font as the elements of AddBenchFormula, so a label and a
// formula given the same Left line up as heading and column. It needs no evaluator.
void AddLabel(TInforme& r, int Section, const std::string& Text, int Left) {
    auto* l = new TETiqueta(&r);
    l->SetParent(r.Section(Section));
    l->SetTwipsBounds(Left, -50, 2800, -250);
    l->Font.Name = "DejaVu Sans";
    l->SetText(Text);
}

}  // namespace

int main(int argc, char** argv) {
    if (int rc = BenchCheckArguments(argc, argv,
                                     "usage: bench_listing_export [--rows N]\n"
                                     "Exports a listing of N rows (default 10000) to PDF, spreadsheet and text;\n"
                                     "prints pages per second and the peak memory.\n",
                                     {{"--rows", 1}}, 0);
        rc >= 0)
        return rc;
    int rows = 10000;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--rows") rows = std::atoi(argv[i + 1]);
    // Must come before the QGuiApplication, which picks its platform when constructed. The 0 keeps
    // a platform already set in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    TListingBenchFolder folder("zqlistbench");
    if (!folder.WriteCustomers(rows)) {
        std::fprintf(stderr, "python3-dbf could not write the table\n");
        return 1;
    }

    // Each format gets a newly opened table and a new report, so no export starts from the state
    // another one left.
    auto run = [&](int Format, const char* Name) {
        TCustomerListing listing(11000);
        TInforme& r = listing.Report;
        AddLabel(r, r.CapPlana, "CODIGO", 0);
        AddLabel(r, r.CapPlana, "NOMBRE", 1500);
        AddLabel(r, r.CapPlana, "IMPORTE", 5000);
        // Export column 0 keeps the zone heading out of the numbered columns; the detail elements
        // below take 1 to 4.
        AddBenchFormula(r, r.Detall - 1, "\"ZONA \"+CLI.ZONA", 0, "", 0);
        AddBenchFormula(r, r.Detall, "CLI.CODIGO", 0, "", 1);
        AddBenchFormula(r, r.Detall, "CLI.NOMBRE", 1500, "", 2);
        AddBenchFormula(r, r.Detall, "CLI.IMPORTE", 5000, "%12.2n", 3);
        AddBenchFormula(r, r.Detall, "CLI.ALTA", 8000, "", 4);
        r.ListingTitle = "Clientes";
        std::string file = folder.Root() + "/export_" + Name;
        // The clock starts after the table is open and the elements are placed, so only the export
        // is timed.
        auto t0 = Clock::now();
        bool ok = r.ExportToFile(true, Format, false, file);
        double s = std::chrono::duration<double>(Clock::now() - t0).count();
        int pages = r.PagesProduced();
        // The row count printed is the number asked for, not one read back from the exported file.
        std::printf("%-5s %s: %d rows, %d pages in %.2f s = %.1f pages/s, %.0f rows/s; peak memory %ld KB\n", Name,
                    ok ? "ok" : "FAILED", rows, pages, s, pages / s, rows / s, PeakKb());
    };
    std::printf("peak memory before the exports: %ld KB\n", PeakKb());
    // PDF goes first because the peak never falls: its figure is free of the other two, while
    // those for xlsx and csv include what ran before them.
    run(4, "pdf");
    run(2, "xlsx");
    run(1, "csv");
    return 0;
}
