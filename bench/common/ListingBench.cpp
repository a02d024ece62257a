/*
 * Prepares what a listing needs to run in a benchmark: mapped drive folders, globals, data
 * connections, a generated customer table and a report grouped over it. The folder object has to
 * exist and its table has to be written before a TCustomerListing is made, because that
 * constructor opens D:\DATOS\CLIENTES.DBF through the mapped drive. The caller then places formula
 * elements in the report's sections, each evaluated by the report's own evaluator. The folder's
 * destructor frees the connections before it deletes the files under them.
 */
#include "bench/common/ListingBench.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "core/ZQ7VGLOB.h"
#include "expr/Avaluador.h"
#include "listing/INFOCONT.h"
#include "listing/PLANAD.h"
#include "listing/Runcanv.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinPath.h"
#include "platform/win/WinFiles.h"
#include "xbase/DataConnections.h"

long PeakKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

TListingBenchFolder::TListingBenchFolder(const std::string& Tag) {
    std::string tmpl = "/tmp/" + Tag + "XXXXXX";
    root_ = mkdtemp(tmpl.data());
    for (char d : {'C', 'D', 'G', 'S'}) {
        ForceDirectories(root_ + "/" + d + "/KORVO");
        SetDriveFolder(d, root_ + "/" + d);
    }
    ForceDirectories(root_ + "/D/DATOS");
    InitZQ7GLOB();
    ZQ7GLOB->DataRoot = "D:\\";
    ZQ7GLOB->DataFolder = "D:\\DATOS\\";
    OpenDataConnections();
    RegisterListingClasses();
    SetScreenPixelsPerInch(96);
}

TListingBenchFolder::~TListingBenchFolder() {
    FreeDataConnections();
    for (char d : {'C', 'D', 'G', 'S'}) SetDriveFolder(d, "");
    const std::string rm = "rm -rf '" + root_ + "'";
    (void)std::system(rm.c_str());
}

// Row i gets everything from its number: row 1234 is code 001234, zone Z2 (1234 // 500), amount
// 1542.50 and date 2020-08-22. Zones come out in unbroken runs of 500, so grouping works in record
// order, and 10000 rows make 20 zones.
bool TListingBenchFolder::WriteCustomers(int Rows) {
    std::ofstream(root_ + "/make.py") << "import dbf,sys,datetime\n"
                                         "t=dbf.Table(sys.argv[1],'CODIGO C(6); NOMBRE C(30); ZONA C(3); IMPORTE N(12,2); ALTA D',"
                                         "dbf_type='db3',codepage='cp850')\n"
                                         "t.open(dbf.READ_WRITE)\n"
                                         "for i in range(int(sys.argv[2])):\n"
                                         "  t.append(('%06d' % i, 'CLIENTE NUMERO %d' % i, 'Z%d' % (i // 500), i * 1.25,"
                                         " datetime.date(2020, 1, 1) + datetime.timedelta(days=i % 1000)))\n"
                                         "t.close()\n";
    const std::string cmd =
        "/usr/bin/python3 " + root_ + "/make.py " + root_ + "/D/DATOS/CLIENTES.DBF " + std::to_string(Rows);
    return std::system(cmd.c_str()) == 0;
}

TCustomerListing::TCustomerListing(int SectionWidth) : Table(std::make_unique<TZQ7Taula>(nullptr)) {
    Table->SetSubdir("D:\\DATOS");
    Table->SetTableName("CLIENTES.DBF");
    Table->OpenWithRetry();
    Def.Alias = "CLI";
    // Def keeps a plain pointer to the table. Table is declared before Def and Report, so it is
    // destroyed after both.
    Def.SetTaula(Table.get());
    TInforme& r = Report;
    r.NewSingleBand();
    r.SetCapiPeuPlana(true);
    r.SetCapiPeuInforme(true);
    r.AddGroup();
    r.Section(r.Detall - 1)->Formula()->Add("CLI.ZONA");
    r.Section(r.Detall + 1)->Formula()->Add("CLI.ZONA");
    r.NomTaulaPrincipal = "CLI";
    r.AddAliasDef(&Def);
    // Runs after AddGroup so that the group's sections get the same width too.
    for (int i = 0; i < r.SectionCount(); ++i) r.Section(i)->SetTwipsBounds(0, 0, SectionWidth, -300);
}

TFormula* AddBenchFormula(TInforme& Report, int Section, const std::string& Expr, int Left, const std::string& Mask,
                          int Export) {
    auto* f = new TFormula(&Report);
    f->SetParent(Report.Section(Section));
    f->SetAvaluador(Report.Evaluator());
    f->SetTwipsBounds(Left, -50, 2800, -250);
    f->Font.Name = "DejaVu Sans";
    f->SetText(Expr);
    f->SetFormato(Mask);
    if (Export != 0) f->SetCoordenadaExport(Export);
    return f;
}
