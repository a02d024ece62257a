// A 10,000-row customer listing (table written by python3-dbf) run into the
// preview's pages: pages per second on the first pass (each page produced
// and stored in the page cache), paging back through the cache, the search
// through every page, and the peak memory of the process.
//   bench_listing_preview [--rows N]
#include <sys/resource.h>
#include <unistd.h>

#include <QGuiApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "bench/BenchUsage.h"
#include "core/ZQ7VGLOB.h"
#include "expr/Avaluador.h"
#include "expr/aliases.h"
#include "listing/CINFORME.h"
#include "listing/INFOCONT.h"
#include "listing/PLANAD.h"
#include "listing/PreviewPages.h"
#include "listing/Runcanv.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinPath.h"
#include "platform/win/WinFiles.h"
#include "xbase/DataConnections.h"
#include "xbase/ZQ7TAULA.h"

namespace {

using Clock = std::chrono::steady_clock;

long PeakKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

void AddFormula(TInforme& r, int Section, const std::string& Expr, int Left, const std::string& Mask) {
    auto* f = new TFormula(&r);
    f->SetParent(r.Section(Section));
    f->SetAvaluador(r.Evaluator());
    f->SetTwipsBounds(Left, -50, 2800, -250);
    f->Font.Name = "DejaVu Sans";
    f->SetText(Expr);
    f->SetFormato(Mask);
}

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
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--rows") rows = std::atoi(argv[i + 1]);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    char tmpl[] = "/tmp/zqprevbenchXXXXXX";
    std::string root = mkdtemp(tmpl);
    for (char d : {'C', 'D', 'G', 'S'}) {
        ForceDirectories(root + "/" + d + "/KORVO");
        SetDriveFolder(d, root + "/" + d);
    }
    ForceDirectories(root + "/D/DATOS");
    InitZQ7GLOB();
    ZQ7GLOB->DataRoot = "D:\\";
    ZQ7GLOB->DataFolder = "D:\\DATOS\\";
    OpenDataConnections();
    RegisterListingClasses();
    SetScreenPixelsPerInch(96);

    std::ofstream(root + "/make.py") << "import dbf,sys,datetime\n"
                                        "t=dbf.Table(sys.argv[1],'CODIGO C(6); NOMBRE C(30); ZONA C(3); IMPORTE N(12,2); ALTA D',"
                                        "dbf_type='db3',codepage='cp850')\n"
                                        "t.open(dbf.READ_WRITE)\n"
                                        "for i in range(int(sys.argv[2])):\n"
                                        "  t.append(('%06d' % i, 'CLIENTE NUMERO %d' % i, 'Z%d' % (i // 500), i * 1.25,"
                                        " datetime.date(2020, 1, 1) + datetime.timedelta(days=i % 1000)))\n"
                                        "t.close()\n";
    std::string cmd = "/usr/bin/python3 " + root + "/make.py " + root + "/D/DATOS/CLIENTES.DBF " + std::to_string(rows);
    if (std::system(cmd.c_str()) != 0) {
        std::fprintf(stderr, "python3-dbf could not write the table\n");
        return 1;
    }
    {
        auto table = std::make_unique<TZQ7Taula>(nullptr);
        table->SetSubdir("D:\\DATOS");
        table->SetTableName("CLIENTES.DBF");
        table->OpenWithRetry();
        TAliasDef def(nullptr);
        def.Alias = "CLI";
        def.SetTaula(table.get());
        TInforme r(nullptr);
        r.NewSingleBand();
        r.SetCapiPeuPlana(true);
        r.SetCapiPeuInforme(true);
        r.AddGroup();
        r.Section(r.Detall - 1)->Formula()->Add("CLI.ZONA");
        r.Section(r.Detall + 1)->Formula()->Add("CLI.ZONA");
        r.NomTaulaPrincipal = "CLI";
        r.AddAliasDef(&def);
        r.SetPrinter(std::make_unique<TImagePrinter>(PaperDevice(2100, 2970, 96, 50)));
        for (int i = 0; i < r.SectionCount(); ++i) r.Section(i)->SetTwipsBounds(0, 0, 10000, -300);
        AddFormula(r, r.Detall - 1, "\"ZONA \"+CLI.ZONA", 0, "");
        AddFormula(r, r.Detall, "CLI.CODIGO", 0, "");
        AddFormula(r, r.Detall, "CLI.NOMBRE", 1500, "");
        AddFormula(r, r.Detall, "CLI.IMPORTE", 5000, "%12.2n");
        AddFormula(r, r.Detall, "CLI.ALTA", 8000, "");
        std::printf("peak memory before the preview: %ld KB\n", PeakKb());
        TPreviewRun run(r);
        TPreviewPage page;
        auto t0 = Clock::now();
        const int pages = run.GoToLast();
        double s = std::chrono::duration<double>(Clock::now() - t0).count();
        std::printf("first pass: %d rows, %d pages in %.2f s = %.1f pages/s; cache %lld bytes; peak memory %ld KB\n",
                    rows, pages, s, pages / s, static_cast<long long>(run.PageCache().FileSize()), PeakKb());
        t0 = Clock::now();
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
        const bool found = run.Search("CLIENTE NUMERO " + std::to_string(rows - 1), 0, at, ordinal, m);
        s = std::chrono::duration<double>(Clock::now() - t0).count();
        std::printf("search to the last row: %s on page %d in %.3f s = %.0f pages/s; peak memory %ld KB\n",
                    found ? "found" : "NOT FOUND", at, s, at / s, PeakKb());
    }
    FreeDataConnections();
    for (char d : {'C', 'D', 'G', 'S'}) SetDriveFolder(d, "");
    std::string rm = "rm -rf '" + root + "'";
    (void)std::system(rm.c_str());
    return 0;
}
