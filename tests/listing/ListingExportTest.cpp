// Listing exports over the customers table written by python3-dbf
// (tests/data/listingrun/make_tables.py), read back by independent readers:
// Python's csv module, python3-openpyxl, pdfinfo and pdftotext.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "expr/Avaluador.h"
#include "expr/aliases.h"
#include "listing/CINFORME.h"
#include "listing/INFOCONT.h"
#include "listing/PLANAD.h"
#include "listing/Runcanv.h"
#include "core/ZQ7DLG.h"
#include "core/ZQ7OENPR.h"
#include "platform/rtl/SysUtils.h"
#include "platform/xml/XMLDoc.h"
#include "platform/ui/Printers.h"
#include "tests/platform/sql/TestServers.h"
#include "tests/xbase/ZQ7TAULAFixture.h"

namespace {

int Argc = 1;
char Arg0[] = "test_listing";
char* Argv[] = {Arg0, nullptr};

std::string Shell(const std::string& Cmd, int* Status = nullptr) {
    std::string out;
    if (FILE* p = popen(Cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        int st = pclose(p);
        if (Status) *Status = st;
    }
    return out;
}

std::string ReadAll(const std::string& Path) {
    std::ifstream f(Path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void NeedPython(const char* Module) {
    int st = -1;
    Shell(std::string("/usr/bin/python3 -c 'import ") + Module + "' 2>&1", &st);
    if (st != 0) SKIP_OR_FAIL_MISSING(std::string("python3 module ") + Module + " is not installed");
}

class ListingExport : public ZQ7TAULAFixture {
protected:
    static void SetUpTestSuite() {
        if (QGuiApplication::instance()) return;
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        new QGuiApplication(Argc, Argv);
    }
    void SetUp() override {
        ZQ7TAULAFixture::SetUp();
        RegisterListingClasses();
        SetScreenPixelsPerInch(96);
        CopyFile(FrameTableDataDir() + "/listingrun/CLIENTES.DBF", root_ + "/D/DATOS/CLIENTES.DBF", false);
        Open("CLIENTES.DBF");
    }
    void Open(const std::string& Table) {
        def_.reset();
        table_ = NewTable();
        table_->SetSubdir("D:\\DATOS");
        table_->SetTableName(Table);
        table_->OpenWithRetry();
        def_ = std::make_unique<TAliasDef>(nullptr);
        def_->Alias = "CLI";
        def_->SetTaula(table_);
    }
    void TearDown() override {
        report_.reset();
        def_.reset();
        ZQ7TAULAFixture::TearDown();
    }
    // A page header with labels, a group on the zone (header formula not
    // exported), a detail with the exported formulas.
    TInforme& Build() {
        report_ = std::make_unique<TInforme>(nullptr);
        TInforme& r = *report_;
        r.NewSingleBand();
        r.SetCapiPeuPlana(true);
        r.SetCapiPeuInforme(true);
        r.AddGroup();
        r.Section(r.Detall - 1)->Formula()->Add("CLI.ZONA");
        r.Section(r.Detall + 1)->Formula()->Add("CLI.ZONA");
        r.NomTaulaPrincipal = "CLI";
        r.AddAliasDef(def_.get());
        for (int i = 0; i < r.SectionCount(); ++i) r.Section(i)->SetTwipsBounds(0, 0, 9000, -400);
        return r;
    }
    TFormula* Formula(int Section, const std::string& Expr, int Left, int Export, const std::string& Mask = "") {
        auto* f = new TFormula(report_.get());
        f->SetParent(report_->Section(Section));
        f->SetAvaluador(report_->Evaluator());
        f->SetTwipsBounds(Left, -50, 2000, -300);
        f->Font.Name = "DejaVu Sans";
        f->SetText(Expr);
        f->SetFormato(Mask);
        f->SetCoordenadaExport(Export);
        return f;
    }
    TETiqueta* Label(int Section, const std::string& Text, int Left) {
        auto* l = new TETiqueta(report_.get());
        l->SetParent(report_->Section(Section));
        l->SetTwipsBounds(Left, -50, 2000, -300);
        l->Font.Name = "DejaVu Sans";
        l->SetText(Text);
        return l;
    }
    // Name, amount and date of every customer in the detail.
    TInforme& Customers(int NameCol, int AmountCol, int DateCol) {
        TInforme& r = Build();
        Label(r.CapPlana, "NOMBRE", 0);
        Label(r.CapPlana, "IMPORTE", 3000);
        Formula(r.Detall - 1, "\"ZONA \"+CLI.ZONA", 8000, 0);
        Formula(r.Detall, "CLI.NOMBRE", 0, NameCol, "%-20s");
        Formula(r.Detall, "CLI.IMPORTE", 3000, AmountCol, "%10.2n");
        Formula(r.Detall, "CLI.ALTA", 6000, DateCol);
        return r;
    }
    std::string Out(const std::string& Name) const { return root_ + "/" + Name; }

    TZQ7Taula* table_ = nullptr;
    std::unique_ptr<TAliasDef> def_;
    std::unique_ptr<TInforme> report_;
};

// Fixed-width lines: texts fill width + 1, numbers and dates are right-aligned
// in their width; only sections that wrote a field make a line.
TEST_F(ListingExport, FixedWidthTextWritesOneLinePerSectionWithFields) {
    TInforme& r = Customers(10, -12, 9);
    r.ListingTitle = "CLIENTES";
    ASSERT_TRUE(r.ExportToFile(true, 0, false, Out("clientes")));
    std::string text = ReadAll(Out("clientes.TXT"));
    // Texts: the field's 20 characters cut to 11; the amount in 12, the date in 9.
    const char* rows[][3] = {{"ANA", "10.00", "20200105"},     {"BENITO", "20.00", "20200206"},
                             {"CARLA", "-30.50", "20200307"},  {"DAVID", "40.00", "20210408"},
                             {"ELENA", "1234.50", "20210509"}, {"FELIX", "60.00", "20220610"},
                             {"GLORIA", "70.00", "20220711"}};
    std::string expected;
    for (auto& row : rows) {
        std::string name = row[0], amount = row[1], date = row[2];
        expected += name + std::string(11 - name.size(), ' ') + std::string(12 - amount.size(), ' ') + amount + " " +
                    date + "\r\n";
    }
    EXPECT_EQ(text, expected);
}

// A customer without a date keeps the date's columns blank, so the fields
// after it stay in their columns.
TEST_F(ListingExport, FixedWidthTextKeepsTheColumnsOfAMissingDate) {
    NeedPython("dbf");
    std::string make =
        "import dbf,sys,datetime\n"
        "t=dbf.Table(sys.argv[1],'CODIGO C(4); NOMBRE C(20); ZONA C(2); IMPORTE N(10,2); ALTA D',"
        "dbf_type='db3',codepage='cp850')\n"
        "t.open(dbf.READ_WRITE)\n"
        "t.append(('0001', 'ANA', 'A', 10.0, datetime.date(2020, 1, 5)))\n"
        "t.append(('0002', 'BENITO', 'A', 20.0, None))\n"
        "t.close()\n";
    std::ofstream(Out("make.py")) << make;
    int st = -1;
    std::string made = Shell("/usr/bin/python3 " + Out("make.py") + " " + root_ + "/D/DATOS/SINFECHA.DBF 2>&1", &st);
    ASSERT_EQ(st, 0) << made;
    Open("SINFECHA.DBF");
    TInforme& r = Build();
    Formula(r.Detall, "CLI.ALTA", 0, 9);
    Formula(r.Detall, "CLI.IMPORTE", 3000, 8, "%10.2n");
    ASSERT_TRUE(r.ExportToFile(true, 0, false, Out("sinfecha.txt")));
    EXPECT_EQ(ReadAll(Out("sinfecha.txt")), " 20200105   10.00\r\n            20.00\r\n");
}

// Text files get the OEM code page (850) of the old programs: a Windows-1252
// "Ñ" (D1) is written as A5.
TEST_F(ListingExport, TextFilesAreWrittenInTheOemCodePage) {
    TInforme& r = Build();
    Formula(r.Detall, "\"PE\xD1" "A\"", 0, 1);
    r.Section(r.Detall)->Condicion()->Add("CLI.CODIGO=\"0001\"");
    ASSERT_TRUE(r.ExportToFile(true, 1, false, Out("oem.csv")));
    EXPECT_EQ(ReadAll(Out("oem.csv")), "\"PE\xA5" "A\"\r\n");
}

struct CsvCase {
    const char* name;
    int nameCol, amountCol, dateCol;
    const char* firstRow;   // as Python's csv module reads it
    const char* lastLine;   // the file's bytes
};

// The line end replaces the trailing comma; a last field written without
// one keeps all its characters.
TEST_F(ListingExport, DelimitedTextCrosscheckedByPythonsCsvModule) {
    const CsvCase cases[] = {
        {"commas after every field", 1, 2, 3, "['ANA                 ', '10.00', '20200105']",
         "\"GLORIA              \",70.00,20220711\r\n"},
        {"last field without comma", 1, 2, -3, "['ANA                 ', '10.00', '20200105']",
         "\"GLORIA              \",70.00,20220711\r\n"},
        {"text last without comma", 0, 2, -3, "['10.00', '20200105']", "70.00,20220711\r\n"},
    };
    for (const CsvCase& c : cases) {
        SCOPED_TRACE(c.name);
        TInforme& r = Customers(c.nameCol, c.amountCol, c.dateCol);
        std::string file = Out(std::string(c.name) + ".csv");
        ASSERT_TRUE(r.ExportToFile(true, 1, false, file));
        std::string text = ReadAll(file);
        ASSERT_GE(text.size(), std::string(c.lastLine).size());
        EXPECT_EQ(text.substr(text.size() - std::string(c.lastLine).size()), c.lastLine);
        int st = -1;
        std::string rows = Shell("/usr/bin/python3 -c \"import csv,sys; rows=list(csv.reader(open(sys.argv[1], newline=''))); "
                               "print(len(rows)); print(rows[0])\" '" + file + "' 2>&1", &st);
        ASSERT_EQ(st, 0) << rows;
        EXPECT_EQ(rows, "7\n" + std::string(c.firstRow) + "\n");
        report_.reset();
    }
}

// Format 3: titles come from the nearest labels of the page header (the
// date's nearest element is the group header's formula: no title); texts keep
// their field's blanks, numbers and dates are typed cells; the sheet is named
// after the listing title.
TEST_F(ListingExport, SpreadsheetWithTitlesCrosscheckedByOpenpyxl) {
    NeedPython("openpyxl");
    TInforme& r = Customers(1, 2, 3);
    r.ListingTitle = "Clientes por zona";
    ASSERT_TRUE(r.ExportToFile(true, 3, false, Out("clientes")));
    std::string py =
        "import openpyxl,sys\n"
        "wb=openpyxl.load_workbook(open(sys.argv[1],'rb'))\n"
        "print(wb.sheetnames)\n"
        "ws=wb.worksheets[0]\n"
        "for row in ws.iter_rows(values_only=True): print(row)\n";
    std::ofstream(Out("read.py")) << py;
    int st = -1;
    std::string out = Shell("/usr/bin/python3 " + Out("read.py") + " " + Out("clientes.XLS") + " 2>&1", &st);
    ASSERT_EQ(st, 0) << out;
    EXPECT_EQ(out,
              "['Clientes por zona']\n"
              "('NOMBRE', 'IMPORTE', None)\n"
              "('ANA                 ', 10, datetime.datetime(2020, 1, 5, 0, 0))\n"
              "('BENITO              ', 20, datetime.datetime(2020, 2, 6, 0, 0))\n"
              "('CARLA               ', -30.5, datetime.datetime(2020, 3, 7, 0, 0))\n"
              "('DAVID               ', 40, datetime.datetime(2021, 4, 8, 0, 0))\n"
              "('ELENA               ', 1234.5, datetime.datetime(2021, 5, 9, 0, 0))\n"
              "('FELIX               ', 60, datetime.datetime(2022, 6, 10, 0, 0))\n"
              "('GLORIA              ', 70, datetime.datetime(2022, 7, 11, 0, 0))\n");
}

// 70,000 exported lines: sheet 1 takes 65,536 rows, the rest goes on sheet 2.
TEST_F(ListingExport, SpreadsheetGoesOnANewSheetAfter65536RowsCrosscheck) {
    NeedPython("dbf");
    NeedPython("openpyxl");
    std::string make =
        "import dbf,sys\n"
        "t=dbf.Table(sys.argv[1],'CODIGO C(6); ZONA C(2)',dbf_type='db3',codepage='cp850')\n"
        "t.open(dbf.READ_WRITE)\n"
        "for i in range(70000): t.append(('%06d' % i, 'A'))\n"
        "t.close()\n";
    std::ofstream(Out("make.py")) << make;
    int st = -1;
    std::string made = Shell("/usr/bin/python3 " + Out("make.py") + " " + root_ + "/D/DATOS/MUCHOS.DBF 2>&1", &st);
    ASSERT_EQ(st, 0) << made;
    Open("MUCHOS.DBF");
    TInforme& r = Build();
    Formula(r.Detall, "CLI.CODIGO", 0, 1);
    r.ListingTitle = "Muchos";
    ASSERT_TRUE(r.ExportToFile(true, 2, false, Out("muchos.xlsx")));
    std::string py =
        "import openpyxl,sys\n"
        "wb=openpyxl.load_workbook(sys.argv[1],read_only=True)\n"
        "print(wb.sheetnames)\n"
        "for ws in wb.worksheets:\n"
        "  rows=list(ws.iter_rows(values_only=True))\n"
        "  print(len(rows), rows[0], rows[-1])\n";
    std::ofstream(Out("read.py")) << py;
    std::string out = Shell("/usr/bin/python3 " + Out("read.py") + " " + Out("muchos.xlsx") + " 2>&1", &st);
    ASSERT_EQ(st, 0) << out;
    EXPECT_EQ(out,
              "['Muchos', 'Muchos 2']\n"
              "65536 ('000000',) ('065535',)\n"
              "4464 ('065536',) ('069999',)\n");
}

struct PdfCase {
    const char* name;
    int orientation;
    const char* size;   // as pdfinfo reports it: the paper plus 100 twips each way
};

// PDF pages take the report's paper (A4), turned in forced landscape, and
// carry the listing's text.
TEST_F(ListingExport, PdfPagesTakeTheReportsPaperCrosscheckedByPoppler) {
    if (access("/usr/bin/pdftotext", X_OK) != 0 || access("/usr/bin/pdfinfo", X_OK) != 0)
        SKIP_OR_FAIL_MISSING("pdftotext and pdfinfo (poppler-utils) are not installed");
    const PdfCase cases[] = {
        {"portrait", toNoForzarNinguna, "Page size:       601 x 847 pts"},
        {"landscape", toForzarApaisada, "Page size:       847 x 601 pts"},
    };
    for (const PdfCase& c : cases) {
        SCOPED_TRACE(c.name);
        TInforme& r = Customers(1, 2, 3);
        r.Orientacion = c.orientation;
        r.ListingTitle = "Clientes";
        std::string file = Out(std::string(c.name) + ".pdf");
        ASSERT_TRUE(r.ExportToFile(true, 4, false, file));
        std::string info = Shell("pdfinfo '" + file + "' 2>&1");
        EXPECT_NE(info.find(c.size), std::string::npos) << info;
        EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;
        std::string text = Shell("pdftotext -layout '" + file + "' - 2>&1");
        EXPECT_NE(text.find("NOMBRE"), std::string::npos) << text;
        EXPECT_NE(text.find("1.234,50"), std::string::npos) << text;
        EXPECT_NE(text.find("ZONA C"), std::string::npos) << text;
        EXPECT_NE(text.find("GLORIA"), std::string::npos) << text;
        report_.reset();
    }
}

// With the unencrypted-PDF switch off the document is encrypted: it opens
// without a password, allows printing and copying and nothing else.
TEST_F(ListingExport, EncryptedPdfAllowsPrintingAndCopyingCrosscheckedByPoppler) {
    if (access("/usr/bin/pdftotext", X_OK) != 0 || access("/usr/bin/pdfinfo", X_OK) != 0)
        SKIP_OR_FAIL_MISSING("pdftotext and pdfinfo (poppler-utils) are not installed");
    struct Case {
        const char* name;
        bool unencrypted;
        const char* encrypted;
    };
    for (const Case& c : {Case{"plain", true, "Encrypted:       no"},
                          Case{"encrypted", false,
                               "Encrypted:       yes (print:yes copy:yes change:no addNotes:no algorithm:AES-256)"}}) {
        SCOPED_TRACE(c.name);
        TInforme& r = Customers(1, 2, 3);
        r.UnencryptedPdf = c.unencrypted;
        std::string file = Out(std::string(c.name) + ".pdf");
        ASSERT_TRUE(r.ExportToFile(true, 4, false, file));
        std::string info = Shell("pdfinfo '" + file + "' 2>&1");
        EXPECT_NE(info.find(c.encrypted), std::string::npos) << info;
        EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;
        std::string text = Shell("pdftotext -layout '" + file + "' - 2>&1");
        EXPECT_NE(text.find("GLORIA"), std::string::npos) << text;
        EXPECT_NE(text.find("1.234,50"), std::string::npos) << text;
        EXPECT_FALSE(FileExists(file + ".tmp"));
        report_.reset();
    }
}

// Merge pages: one enhanced metafile per page, LETTER.001, LETTER.002, ...;
// a ".PW" base name takes the first page alone. A python script that knows
// the published record layout reads them back.
TEST_F(ListingExport, MergePagesAreMetafilesCrosscheckedByAPythonReader) {
    // the reader lists each page's size, whether its records are all drawing
    // records, and the texts its text records hold
    std::string py =
        "import struct,sys,os\n"
        "for path in sys.argv[1:]:\n"
        "  d=open(path,'rb').read()\n"
        "  t,size=struct.unpack_from('<II',d,0)\n"
        "  l,tp,r,b=struct.unpack_from('<iiii',d,8)\n"
        "  sig,ver,total,nrec=struct.unpack_from('<IIII',d,40)\n"
        "  assert t==1 and sig==0x464D4520 and total==len(d), path\n"
        "  off,types,texts=0,set(),[]\n"
        "  while off<len(d):\n"
        "    rt,rs=struct.unpack_from('<II',d,off); types.add(rt)\n"
        "    if rt==84:\n"
        "      n,offs=struct.unpack_from('<II',d,off+44)\n"
        "      texts.append(d[off+offs:off+offs+2*n].decode('utf-16-le'))\n"
        "    off+=rs\n"
        "  known=types<={1,14,18,19,22,24,37,38,39,40,81,82,84,90,91}\n"
        "  print(os.path.basename(path), '%dx%d' % (r-l+1,b-tp+1), 'records' if known else sorted(types), '|'.join(texts))\n";
    std::ofstream(Out("emf.py")) << py;
    for (const char* base : {"LETTER", "LETTER.PW"}) {
        SCOPED_TRACE(base);
        TInforme& r = Customers(1, 2, 3);
        r.Papel = 0;
        r.AnchoPapel = 2100;
        r.AltoPapel = 508;
        ASSERT_TRUE(r.ExportForMerge(true, -1, false, Out(base), 1));
        std::string files;
        std::vector<std::string> names;
        bool single = std::string(base) == "LETTER.PW";
        int pages = single ? 1 : r.PagesProduced();
        if (!single) EXPECT_GE(r.PagesProduced(), 3);
        for (int p = 1; p <= pages; ++p) {
            char ext[8];
            std::snprintf(ext, sizeof ext, ".%03d", p);
            names.push_back(single ? std::string(base) : std::string(base) + ext);
            files += " " + Out(names.back());
        }
        EXPECT_EQ(access(Out(std::string(base) + (single ? ".001" : ".000")).c_str(), F_OK), -1);
        char next[8];
        std::snprintf(next, sizeof next, ".%03d", pages + 1);
        EXPECT_EQ(access(Out(std::string(base) + next).c_str(), F_OK), -1);
        int st = -1;
        std::string out = Shell("/usr/bin/python3 " + Out("emf.py") + files + " 2>&1", &st);
        ASSERT_EQ(st, 0) << out;
        // every page is the paper plus 100 twips each way, of drawing records, with the listing's words as text
        std::vector<std::string> got;
        for (size_t from = 0, nl; (nl = out.find('\n', from)) != std::string::npos; from = nl + 1)
            got.push_back(out.substr(from, nl - from));
        ASSERT_EQ(got.size(), names.size()) << out;
        for (size_t p = 0; p < names.size(); ++p) {
            EXPECT_EQ(got[p].rfind(names[p] + " 801x199 records ", 0), 0u) << got[p];
            EXPECT_NE(got[p].find("NOMBRE"), std::string::npos) << got[p];
        }
        // libmagic knows the format too.
        std::string first = single ? std::string(base) : std::string(base) + ".001";
        std::string kind = Shell("file -b '" + Out(first) + "' 2>&1", &st);
        EXPECT_NE(kind.find("Windows Enhanced Metafile"), std::string::npos) << kind;
        report_.reset();
    }
}

// Escape during an export answers false; a failing field passes its failure
// on; the before and after hooks run once either way.
TEST_F(ListingExport, CancelAnswersFalseAndFailuresPassOn) {
    struct Case {
        const char* name;
        bool escape, throws;
    };
    for (const Case& c : {Case{"escape", true, false}, Case{"failing field", false, true}}) {
        SCOPED_TRACE(c.name);
        TInforme& r = Customers(1, 2, 3);
        int before = 0, after = 0, fields = 0;
        r.BeforeExport = [&] { ++before; };
        r.AfterExport = [&] { ++after; };
        r.ExportFormulaHook = [&](TFormula&, std::string&) {
            if (++fields == 4 && c.throws) throw Exception("field refused");
        };
        r.EscapeKeyDown = [&] { return c.escape && fields >= 3; };
        if (c.escape) {
            EXPECT_FALSE(r.ExportToFile(true, 1, false, Out("cancel.csv")));
        } else {
            EXPECT_THROW(r.ExportToFile(true, 1, false, Out("fail.csv")), EListingRun);
            EXPECT_NE(r.LastRunError.find("field refused"), std::string::npos) << r.LastRunError;
        }
        EXPECT_EQ(before, 1);
        EXPECT_EQ(after, 1);
        EXPECT_FALSE(r.Exporting());
        report_.reset();
    }
}

// The export dialog: an existing file is replaced only after OK to 45029
// (Cancel brings the dialog back); the chosen name gets the format's
// extension; a cancelled dialog leaves the report's cancel request set.
TEST_F(ListingExport, ExportDataAsksBeforeReplacingAnExistingFile) {
    struct Choice {
        const char* name;
        int filter;
    };
    struct Case {
        const char* title;
        std::vector<Choice> choices;   // the dialog's answers; past the end it is cancelled
        int answer;                    // to message 45029
        int dialogs;
        std::vector<std::string> messages;
        bool cancelled;
        const char* written;           // the file the export wrote ("" none)
    };
    const Case cases[] = {
        {"new file gets .TXT", {{"nuevo", 1}}, 0, 1, {}, false, "nuevo.TXT"},
        {"cancel to replace comes back", {{"ya.csv", 2}, {"otro", 2}}, mrCancel, 2, {"45029"}, false, "otro.CSV"},
        {"OK replaces", {{"ya.csv", 2}}, mrOk, 1, {"45029"}, false, "ya.csv"},
        {"dialog cancelled", {}, 0, 1, {}, true, ""},
    };
    auto saved = MessageBoxHandler;
    // The window layer is not linked here: the run goes on directly.
    ListingExportingWindow = [](TInforme&, const std::function<void()>& Job) { Job(); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        std::ofstream(Out("ya.csv")) << "old";
        TInforme& r = Customers(10, -12, 9);
        int dialogs = 0;
        std::vector<std::string> messages;
        std::vector<TListingExportChoice> seen;
        ListingExportDialog = [&](TListingExportChoice& ch) {
            seen.push_back(ch);
            if (dialogs >= static_cast<int>(c.choices.size())) {
                ++dialogs;
                return false;
            }
            ch.FileName = Out(c.choices[static_cast<size_t>(dialogs)].name);
            ch.FilterIndex = c.choices[static_cast<size_t>(dialogs)].filter;
            ++dialogs;
            return true;
        };
        MessageBoxHandler = [&](const std::string&, uint8_t Kind, uint16_t Buttons, int, const std::string&) {
            messages.push_back("45029");
            EXPECT_EQ(Kind, dkInformation);
            EXPECT_EQ(Buttons, dbOK | dbCancel);
            return c.answer;
        };
        r.ExportDataAll(true);
        EXPECT_EQ(dialogs, c.dialogs);
        EXPECT_EQ(messages, c.messages);
        EXPECT_EQ(r.CancelRequest, c.cancelled);
        EXPECT_FALSE(r.Exporting());
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen[0].Filter, "Texto (*.txt)|*.txt|Texto Delimitado (*.csv)|*.csv|Excel (*.xls)|*.xls|"
                                  "Excel con T\xEDtulos (*.xls)|*.xls|Documento PDF (*.pdf)|*.pdf");
        EXPECT_EQ(seen[0].FilterIndex, 5);
        EXPECT_EQ(seen[0].FileName, "EXPORT");
        EXPECT_EQ(seen[0].Title, "Exportar Datos Como");
        EXPECT_TRUE(seen[0].ShowPageRange);
        EXPECT_EQ(seen[0].MaxPage, 2147483647);
        if (*c.written) {
            std::string text = ReadAll(Out(c.written));
            EXPECT_NE(text.find("GLORIA"), std::string::npos) << text;
            EXPECT_EQ(ListingLastExportFolder, ExtractFilePath(Out(c.written)));
        } else {
            EXPECT_EQ(ReadAll(Out("ya.csv")), "old");
        }
        report_.reset();
        for (const char* f : {"nuevo.TXT", "otro.CSV", "ya.csv"}) std::remove(Out(f).c_str());
    }
    MessageBoxHandler = saved;
    ListingExportingWindow = nullptr;
    ListingExportDialog = nullptr;
    ListingLastExportFolder.clear();
}

// The signed invoice chosen in the export dialog is written to the ".XSIG"
// file the user agreed to replace; an ".XML" file of the same name is left.
TEST_F(ListingExport, SignedInvoiceReplacesTheFileTheUserWasAskedAbout) {
    auto saved = MessageBoxHandler;
    ListingExportingWindow = [](TInforme&, const std::function<void()>& Job) { Job(); };
    std::ofstream(Out("firma.XSIG")) << "old";
    std::ofstream(Out("firma.XML")) << "keep";
    TInforme& r = Customers(1, 2, 3);
    r.BackgroundJob = true;
    std::string given;
    r.InvoiceRoutine = [&](TInforme&, const std::string& File) {
        given = File;
        std::ofstream(File) << "<Facturae/>";
    };
    int dialogs = 0;
    ListingExportDialog = [&](TListingExportChoice& ch) {
        if (dialogs++) return false;
        ch.FileName = Out("firma");
        ch.FilterIndex = 7;
        return true;
    };
    std::vector<std::string> asked;
    MessageBoxHandler = [&](const std::string& Text, uint8_t, uint16_t, int, const std::string&) {
        asked.push_back(Text);
        return mrOk;
    };
    r.ExportDataAll(true);
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(given, Out("firma.XSIG"));
    EXPECT_EQ(ReadAll(Out("firma.XSIG")), "<Facturae/>");
    EXPECT_EQ(ReadAll(Out("firma.XML")), "keep");
    report_.reset();
    for (const char* f : {"firma.XSIG", "firma.XML"}) std::remove(Out(f).c_str());
    MessageBoxHandler = saved;
    ListingExportingWindow = nullptr;
    ListingExportDialog = nullptr;
    ListingLastExportFolder.clear();
}

// The remembered filter index is a small XML document, read by xmllint; it
// is read back only with its root and version.
TEST_F(ListingExport, RememberedFilterIndexDocument) {
    if (access("/usr/bin/xmllint", X_OK) != 0) SKIP_OR_FAIL_MISSING("xmllint (libxml2-utils) is not installed");
    TXMLDocument d;
    WriteExportFilterIndex(d, 6);
    std::ofstream(Out("hqcl1.xml")) << d.SaveToXML();
    EXPECT_EQ(Shell("xmllint --xpath 'concat(/HQCL1/VERSION, \" \", /HQCL1/NUMERO_OPCION)' '" + Out("hqcl1.xml") + "' 2>&1"),
              "000001 6\n");
    struct Case {
        const char* xml;
        bool read;
        int index;
    } cases[] = {
        {"<HQCL1><VERSION>000001</VERSION><NUMERO_OPCION>7</NUMERO_OPCION></HQCL1>", true, 7},
        {"<HQCL1><VERSION>000002</VERSION><NUMERO_OPCION>7</NUMERO_OPCION></HQCL1>", false, -1},
        {"<OTRO><VERSION>000001</VERSION><NUMERO_OPCION>7</NUMERO_OPCION></OTRO>", false, -1},
    };
    int index = 0;
    ASSERT_TRUE(ReadExportFilterIndex(d, index));
    EXPECT_EQ(index, 6);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        TXMLDocument x;
        x.LoadFromXML(c.xml);
        int i = -1;
        EXPECT_EQ(ReadExportFilterIndex(x, i), c.read);
        EXPECT_EQ(i, c.index);
    }
}

// Append-PDF mode: outside background jobs the PDF exports of a session go
// into the document the first one started, whatever names the later ones
// get; a background job's export and the export after the shared document
// is freed stand alone; a cancelled export adds nothing. Read back by
// pdfinfo and pdftotext, and by qpdf --check.
TEST_F(ListingExport, AppendPdfModeCollectsTheSessionsExportsCrosscheckedByPoppler) {
    if (access("/usr/bin/pdftotext", X_OK) != 0 || access("/usr/bin/pdfinfo", X_OK) != 0 ||
        access("/usr/bin/qpdf", X_OK) != 0)
        SKIP_OR_FAIL_MISSING("pdftotext, pdfinfo (poppler-utils) or qpdf are not installed");
    auto pages = [&](const std::string& File) {
        std::string info = Shell("pdfinfo '" + File + "' 2>&1");
        size_t at = info.find("Pages:");
        return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
    };
    struct Step {
        const char* file;     // the name the export is given
        const char* title;    // the listing title, drawn in the page header
        bool background, cancel, unencrypted, freeBefore;
        const char* document; // where the pages must be
        int pages;            // that document's pages afterwards
        bool fails = false;   // the page fails to draw
    };
    const Step steps[] = {
        {"uno.pdf", "PRIMERO", false, false, false, false, "uno.pdf", 1},
        {"dos.pdf", "SEGUNDO", false, false, true, false, "uno.pdf", 2},
        {"tres.pdf", "TERCERO", true, false, true, false, "tres.pdf", 1},
        {"cuatro.pdf", "CUARTO", false, true, true, false, "uno.pdf", 2},
        {"cinco.pdf", "QUINTO", false, false, true, true, "cinco.pdf", 1},
        {"seis.pdf", "SEXTO", false, false, true, false, "cinco.pdf", 2},
        {"siete.pdf", "SEPTIMO", false, false, true, false, "cinco.pdf", 2, true},
    };
    ListingAppendPdf = 1;
    FreeListingSharedPdf();
    for (const Step& c : steps) {
        SCOPED_TRACE(c.file);
        if (c.freeBefore) FreeListingSharedPdf();
        TInforme& r = Customers(1, 2, 3);
        Label(r.CapPlana, c.title, 6000);
        r.BackgroundJob = c.background;
        r.UnencryptedPdf = c.unencrypted;
        if (c.cancel) r.EscapeKeyDown = [] { return true; };
        if (c.fails) {
            r.OnPageStart = [](TInforme&, TCanvas*, int) { throw Exception("page refused"); };
            EXPECT_THROW(r.ExportToFile(true, 4, false, Out(c.file)), std::exception);
        } else {
            EXPECT_EQ(r.ExportToFile(true, 4, false, Out(c.file)), !c.cancel);
        }
        EXPECT_EQ(pages(Out(c.document)), c.pages);
        if (std::string(c.file) != c.document) EXPECT_FALSE(FileExists(Out(c.file)));
        EXPECT_FALSE(FileExists(Out(c.document) + ".part"));
        std::string text = Shell("pdftotext -layout '" + Out(c.document) + "' - 2>&1");
        if (!c.cancel && !c.fails) EXPECT_NE(text.find(c.title), std::string::npos) << text;
        if (c.fails) EXPECT_EQ(text.find(c.title), std::string::npos) << text;
        int st = -1;
        std::string check = Shell("qpdf --check '" + Out(c.document) + "' 2>&1", &st);
        EXPECT_EQ(st, 0) << check;
        report_.reset();
    }
    // The shared document keeps the encryption of its first export, with its
    // pages in the order of the exports.
    std::string info = Shell("pdfinfo '" + Out("uno.pdf") + "' 2>&1");
    EXPECT_NE(info.find("Encrypted:       yes (print:yes copy:yes"), std::string::npos) << info;
    std::string text = Shell("pdftotext -layout '" + Out("uno.pdf") + "' - 2>&1");
    EXPECT_LT(text.find("PRIMERO"), text.find("SEGUNDO")) << text;
    EXPECT_EQ(text.find("CUARTO"), std::string::npos) << text;
    EXPECT_LT(Shell("pdftotext -layout '" + Out("cinco.pdf") + "' - 2>&1").find("QUINTO"),
              Shell("pdftotext -layout '" + Out("cinco.pdf") + "' - 2>&1").find("SEXTO"));
    ListingAppendPdf = 0;
    FreeListingSharedPdf();
}

// The merge export with the page-interval question: the wait window steps
// aside while it is asked and comes back, the switch is cleared whatever the
// answer, "Páginas" gives the run its pages (numbered from .001), a
// one-page listing asks nothing.
TEST_F(ListingExport, MergeExportAsksForItsPagesOnce) {
    struct Case {
        const char* name;
        int pageCount;
        bool correspondence;
        bool ok, pages;
        const char *from, *to;
        bool answer;
        int files;        // LETTER.001 ... written
        int asked;
    };
    const Case cases[] = {
        {"all pages", 3, false, true, false, "9", "9", true, 3, 1},
        {"pages 2 to 3", 3, true, true, true, "2", "3", true, 2, 1},
        {"cancelled", 3, false, false, false, "1", "1", false, 0, 1},
        {"one page asks nothing", 1, false, true, true, "2", "2", true, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* e : {".001", ".002", ".003", ".004"}) std::remove(Out(std::string("LETTER") + e).c_str());
        TInforme& r = Customers(1, 2, 3);
        r.Papel = 0;
        r.AnchoPapel = 2100;
        r.AltoPapel = 508;
        r.AskMergeRange = true;
        r.CorrespondenceMode = c.correspondence;
        std::vector<std::string> events;
        ProgressHandlers.Hide = [&] { events.push_back("hide"); };
        ProgressHandlers.Show = [&] { events.push_back("show"); };
        int asked = 0;
        ListingMergeRangeDialog = [&](TListingMergeRange& m) {
            ++asked;
            events.push_back("ask");
            EXPECT_EQ(m.PageCount, c.pageCount);
            EXPECT_EQ(m.HelpContext, c.correspondence ? 23122 : 23120);
            EXPECT_FALSE(m.Pages);
            EXPECT_EQ(m.FromPage, "2");
            EXPECT_EQ(m.ToPage, "2");
            m.Pages = c.pages;
            m.FromPage = c.from;
            m.ToPage = c.to;
            return c.ok;
        };
        EXPECT_EQ(r.ExportForMerge(true, 2, false, Out("LETTER"), c.pageCount), c.answer);
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(events, (c.asked ? std::vector<std::string>{"hide", "ask", "show"}
                                   : std::vector<std::string>{"hide", "show"}));
        EXPECT_FALSE(r.AskMergeRange);
        for (int f = 1; f <= 4; ++f) {
            char ext[8];
            std::snprintf(ext, sizeof ext, ".%03d", f);
            EXPECT_EQ(FileExists(Out(std::string("LETTER") + ext)), f <= c.files) << ext;
        }
        report_.reset();
    }
    ProgressHandlers.Hide = nullptr;
    ProgressHandlers.Show = nullptr;
    ListingMergeRangeDialog = nullptr;
}

// The electronic invoice is the print job's: inside a background job its
// routine gets the file name (".XML" added, ".XSIG" for the signed one);
// outside one the export raises instead of answering success with no file.
TEST_F(ListingExport, ElectronicInvoiceCallsThePrintJobsRoutine) {
    struct Case {
        const char* title;
        int format;
        bool background, fails;
        const char* name;   // the export's file name
        const char* file;   // what the routine is given, "" not called
        bool raises;
    };
    const Case cases[] = {
        {"invoice", 5, true, false, "factura", "factura.XML", false},
        {"signed invoice", 6, true, false, "firmada", "firmada.XSIG", false},
        {"own extension kept", 5, true, false, "propia.xml", "propia.xml", false},
        {"outside a background job", 5, false, false, "fuera", "", true},
        {"routine fails", 6, true, true, "falla", "falla.XSIG", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TInforme& r = Customers(1, 2, 3);
        r.BackgroundJob = c.background;
        std::string given;
        r.InvoiceRoutine = [&](TInforme& R, const std::string& File) {
            EXPECT_EQ(&R, &r);
            given = File;
            if (c.fails) throw Exception("the invoice cannot be signed");
            std::ofstream(File) << "<Facturae/>";
        };
        const std::string name = c.name;
        if (c.raises) {
            EXPECT_THROW(r.ExportToFile(true, c.format, false, Out(name)), std::exception);
        } else {
            EXPECT_TRUE(r.ExportToFile(true, c.format, false, Out(name)));
            EXPECT_EQ(ReadAll(Out(c.file)), "<Facturae/>");
        }
        EXPECT_EQ(given, *c.file ? Out(c.file) : std::string());
        EXPECT_FALSE(r.Exporting());
        report_.reset();
    }
}

// What is not built says so instead of answering success.
TEST_F(ListingExport, UnbuiltExportsRaise) {
    TInforme& r = Customers(1, 2, 3);
    auto raises = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const std::exception& e) {
            return std::string(e.what()).find("is not built") != std::string::npos;
        }
        return false;
    };
    r.AskMergeRange = true;
    EXPECT_TRUE(raises([&] { r.ExportForMerge(false, 1, false, Out("CARTA"), 3); }));
    r.AskMergeRange = false;
    EXPECT_TRUE(raises([&] { r.ExportToFile(false, 5, false, Out("factura")); }));
    EXPECT_TRUE(raises([&] { r.ExportToFile(false, 0, true, Out("ventana")); }));
    r.CloseData();
}

}  // namespace
