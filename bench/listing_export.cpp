// A 10,000-row customer listing (table written by python3-dbf) exported to
// PDF: pages per second and the peak memory of the process; the same listing
// to a spreadsheet and to comma-separated text for comparison.
//   bench_listing_export [--rows N]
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

TFormula* AddFormula(TInforme& r, int Section, const std::string& Expr, int Left, int Export, const std::string& Mask) {
    auto* f = new TFormula(&r);
    f->SetParent(r.Section(Section));
    f->SetAvaluador(r.Evaluator());
    f->SetTwipsBounds(Left, -50, 2800, -250);
    f->Font.Name = "DejaVu Sans";
    f->SetText(Expr);
    f->SetFormato(Mask);
    f->SetCoordenadaExport(Export);
    return f;
}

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
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    char tmpl[] = "/tmp/zqlistbenchXXXXXX";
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

    auto run = [&](int Format, const char* Name) {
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
        for (int i = 0; i < r.SectionCount(); ++i) r.Section(i)->SetTwipsBounds(0, 0, 11000, -300);
        AddLabel(r, r.CapPlana, "CODIGO", 0);
        AddLabel(r, r.CapPlana, "NOMBRE", 1500);
        AddLabel(r, r.CapPlana, "IMPORTE", 5000);
        AddFormula(r, r.Detall - 1, "\"ZONA \"+CLI.ZONA", 0, 0, "");
        AddFormula(r, r.Detall, "CLI.CODIGO", 0, 1, "");
        AddFormula(r, r.Detall, "CLI.NOMBRE", 1500, 2, "");
        AddFormula(r, r.Detall, "CLI.IMPORTE", 5000, 3, "%12.2n");
        AddFormula(r, r.Detall, "CLI.ALTA", 8000, 4, "");
        r.ListingTitle = "Clientes";
        std::string file = root + "/export_" + Name;
        auto t0 = Clock::now();
        bool ok = r.ExportToFile(true, Format, false, file);
        double s = std::chrono::duration<double>(Clock::now() - t0).count();
        int pages = r.PagesProduced();
        std::printf("%-5s %s: %d rows, %d pages in %.2f s = %.1f pages/s, %.0f rows/s; peak memory %ld KB\n", Name,
                    ok ? "ok" : "FAILED", rows, pages, s, pages / s, rows / s, PeakKb());
    };
    std::printf("peak memory before the exports: %ld KB\n", PeakKb());
    run(4, "pdf");
    run(2, "xlsx");
    run(1, "csv");
    FreeDataConnections();
    for (char d : {'C', 'D', 'G', 'S'}) SetDriveFolder(d, "");
    std::string rm = "rm -rf '" + root + "'";
    (void)std::system(rm.c_str());
    return 0;
}
