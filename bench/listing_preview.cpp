// A 10,000-row customer listing (table written by python3-dbf) run into the
// preview's pages: pages per second on the first pass (each page produced
// and stored in the page cache), paging back through the cache, the search
// through every page, and the peak memory of the process.
//   bench_listing_preview [--rows N]
#include <QGuiApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/BenchUsage.h"
#include "bench/common/ListingBench.h"
#include "listing/PreviewPages.h"
#include "listing/Runcanv.h"

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

int main(int argc, char** argv) {
    if (int rc = BenchCheckArguments(argc, argv,
                                     "usage: bench_listing_preview [--rows N]\n"
                                     "Runs a listing of N rows (default 10000) into the preview's pages: pages per\n"
                                     "second on the first pass and paging back through the page cache, the search\n"
                                     "through every page, and the peak memory.\n",
                                     {{"--rows", 1}}, 0);
        rc >= 0)
        return rc;
    int rows = 10000;
    // Stopping at i + 1 < argc guarantees that the option has a value after it; if it is given
    // twice, the last one counts.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--rows") rows = std::atoi(argv[i + 1]);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    TListingBenchFolder folder("zqprevbench");
    if (!folder.WriteCustomers(rows)) {
        std::fprintf(stderr, "python3-dbf could not write the table\n");
        return 1;
    }
    {
        // The listing, the run and its pages live in this block, so they are gone before the
        // folder closes the connections and deletes the table.
        TCustomerListing listing(10000);
        TInforme& r = listing.Report;
        // The paper and resolution are given here, so the number of pages does not hang on a
        // printer installed on the machine.
        r.SetPrinter(std::make_unique<TImagePrinter>(PaperDevice(2100, 2970, 96, 50)));
        AddBenchFormula(r, r.Detall - 1, "\"ZONA \"+CLI.ZONA", 0, "");
        AddBenchFormula(r, r.Detall, "CLI.CODIGO", 0, "");
        AddBenchFormula(r, r.Detall, "CLI.NOMBRE", 1500, "");
        AddBenchFormula(r, r.Detall, "CLI.IMPORTE", 5000, "%12.2n");
        AddBenchFormula(r, r.Detall, "CLI.ALTA", 8000, "");
        std::printf("peak memory before the preview: %ld KB\n", PeakKb());
        TPreviewRun run(r);
        TPreviewPage page;
        auto t0 = Clock::now();
        // Going to the last page makes the run produce all the pages before it. The result is the
        // page count, which the loop below uses as its upper limit.
        const int pages = run.GoToLast();
        double s = std::chrono::duration<double>(Clock::now() - t0).count();
        std::printf("first pass: %d rows, %d pages in %.2f s = %.1f pages/s; cache %lld bytes; peak memory %ld KB\n",
                    rows, pages, s, pages / s, static_cast<long long>(run.PageCache().FileSize()), PeakKb());
        t0 = Clock::now();
        // Pages are numbered from 1. Each one is fetched into the same page object, and a page
        // that cannot be fetched ends the benchmark with status 1.
        for (int p = pages; p >= 1; --p)
            if (!run.GetPage(p, page)) {
                std::fprintf(stderr, "page %d is not there\n", p);
                return 1;
            }
        s = std::chrono::duration<double>(Clock::now() - t0).count();
        std::printf("back through the cache: %d pages in %.3f s = %.0f pages/s; peak memory %ld KB\n", pages, s,
                    pages / s, PeakKb());
        int at = 0, ordinal = 0;
        TPreviewMatch m;
        t0 = Clock::now();
        // Names are numbered from 0, so 10000 rows end at CLIENTE NUMERO 9999. No other row
        // contains that text, which makes the search go on to the end of the listing.
        const bool found = run.Search("CLIENTE NUMERO " + std::to_string(rows - 1), 0, at, ordinal, m);
        s = std::chrono::duration<double>(Clock::now() - t0).count();
        // The rate divides the page of the match by the time, since the search started from the
        // beginning.
        std::printf("search to the last row: %s on page %d in %.3f s = %.0f pages/s; peak memory %ld KB\n",
                    found ? "found" : "NOT FOUND", at, s, at / s, PeakKb());
    }
    return 0;
}
