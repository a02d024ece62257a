// The print bar's listings as a person meets them in zqwin: real keys on a
// private X server (tests/run_on_xvfb.sh), the private CUPS server's PDF
// printer, the company folder written by mkvldata, the PDF read back by
// pdftotext.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "tests/RunCommand.h"
#include "tests/SampleCompany.h"
#include "tests/ZqwinSession.h"
#include "tests/platform/sql/TestServers.h"

namespace {

namespace fs = std::filesystem;

class ZqwinListing : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/zqwin-listingXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        drives_ = tmpl;
        const std::string data = drives_ + "/C/KORVO/DATOS";
        fs::create_directories(data);
        // Three companies, two exercises: the listing must hold them all.
        for (const char* args : {"01", "02 --exercise=2023", "07 --exercise=2021"})
            ASSERT_TRUE(MakeSampleCompany(data, args));
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(drives_, ec);
    }
    static std::set<std::string> Pdfs(const std::string& Folder) {
        std::set<std::string> out;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(Folder, ec))
            if (e.path().extension() == ".pdf") out.insert(e.path().string());
        return out;
    }
    // A PDF that was not there before and holds Marker, once CUPS has
    // finished writing it (other tests print to the same printer meanwhile).
    static std::string NewPdf(const std::string& Folder, const std::set<std::string>& Before, int TimeoutMs,
                              const std::string& Marker) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
        std::set<std::string> others;
        while (std::chrono::steady_clock::now() < end) {
            for (const std::string& p : Pdfs(Folder)) {
                if (Before.count(p) || others.count(p)) continue;
                std::error_code ec;
                const auto size = fs::file_size(p, ec);
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                if (ec || size == 0 || size != fs::file_size(p, ec)) continue;
                int st = -1;
                if (RunCmd("pdftotext -layout '" + p + "' - 2>/dev/null", &st).find(Marker) != std::string::npos)
                    return p;
                others.insert(p);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return "";
    }
    static bool Shown(const std::string& Window) {
        int st = -1;
        RunCmd("xdotool search --all --onlyvisible --name '^Listados en Curso$' 2>/dev/null | grep -qx " + Window, &st);
        return st == 0;
    }
    // The companies listing's request window (ZQ7EMPL2) printed by Print
    // to the project's CUPS PDF printer; Check takes the new PDF's text and
    // pdftotext's status; Esc then leaves the window and the program.
    void PrintCompaniesListing(const std::function<void(TZqwinSession&, const std::string& Window)>& Print,
                               const std::function<void(const std::string& Text, int Status)>& Check) {
        const std::string out = TestEnv("ZQ_PDF_OUT");
        const auto before = Pdfs(out);
        TZqwinSession zqwin({"ZQ7EMPL2"}, {"ZQ_DRIVES=" + drives_, "CUPS_SERVER=" + TestEnv("CUPS_SERVER")});
        ASSERT_TRUE(zqwin.Started());
        const std::string window = zqwin.WaitWindow("^Utilidades$", 60000);
        ASSERT_FALSE(window.empty()) << zqwin.ErrorOutput();
        Print(zqwin, window);
        const std::string pdf = NewPdf(out, before, 60000, "LISTA DE EMPRESAS DISPONIBLES");
        ASSERT_FALSE(pdf.empty()) << "no PDF from the printer in " << out << "\n" << zqwin.ErrorOutput();
        int st = -1;
        const std::string text = RunCmd("pdftotext -layout '" + pdf + "' - 2>&1", &st);
        fs::remove(pdf);
        Check(text, st);
        if (HasFatalFailure()) return;
        // Esc leaves the window, and the program with it.
        zqwin.Key("Escape");
        EXPECT_EQ(zqwin.WaitExit(60000), 0) << zqwin.ErrorOutput();
    }
    std::string drives_;
};

// Each company of the three in the printed listing's text.
void ExpectEveryCompany(const std::string& Text) {
    for (const char* company : {"01     EMPRESA 01", "02     EMPRESA 02", "07     EMPRESA 07"})
        EXPECT_NE(Text.find(company), std::string::npos) << company << "\n" << Text;
}

TEST_F(ZqwinListing, CompaniesListingPrintedWithEndHoldsEveryCompanyCrosscheck) {
    if (!EnsureTestServers("CUPS_SERVER", "cups") || TestEnv("ZQ_PDF_OUT").empty())
        SKIP_OR_FAIL_MISSING("the project's CUPS server is not running (scripts/servers.sh start cups)");
    if (std::system("command -v pdftotext >/dev/null 2>&1") != 0)
        SKIP_OR_FAIL_MISSING("pdftotext (poppler-utils) is not installed");
    PrintCompaniesListing([](TZqwinSession& zqwin, const std::string&) { zqwin.Key("End"); },
                          [](const std::string& text, int st) {
                              ASSERT_EQ(st, 0) << text;
                              EXPECT_NE(text.find("LISTA DE EMPRESAS DISPONIBLES"), std::string::npos) << text;
                              ExpectEveryCompany(text);
                              for (const char* year : {"2023", "2021"})
                                  EXPECT_NE(text.find(year), std::string::npos) << year;
                          });
}

// The request window's print bar: its buttons are 34 pixels wide, Pantalla
// at 474 and Imprimir at 440 from the bar's left, and the bar lies 5 pixels
// in from the window's left and 2 above its bottom edge (the window is
// 40 pixels taller than the printer frame's bottom, the bar 4 below that).
struct TBarPoint {
    int X = 0, Y = 0;
};
TBarPoint BarButton(TZqwinSession& Z, const std::string& Window, int Left) {
    int st = -1;
    const std::string out = RunCmd("xdotool getwindowgeometry --shell " + Window + " 2>/dev/null", &st);
    TBarPoint p;
    auto value = [&](const char* Key) {
        const size_t at = out.find(Key);
        return at == std::string::npos ? 0 : std::atoi(out.c_str() + at + std::strlen(Key));
    };
    p.X = value("X=") + 5 + Left + 17;
    p.Y = value("Y=") + value("HEIGHT=") - 36 + 17;
    (void)Z;
    return p;
}

// A click on the print button prints as the End key does.
TEST_F(ZqwinListing, ACompaniesListingPrintedWithAClickOnThePrintButtonCrosscheck) {
    if (!EnsureTestServers("CUPS_SERVER", "cups") || TestEnv("ZQ_PDF_OUT").empty())
        SKIP_OR_FAIL_MISSING("the project's CUPS server is not running (scripts/servers.sh start cups)");
    if (std::system("command -v pdftotext >/dev/null 2>&1") != 0)
        SKIP_OR_FAIL_MISSING("pdftotext (poppler-utils) is not installed");
    PrintCompaniesListing(
        [](TZqwinSession& zqwin, const std::string& window) {
            const TBarPoint print = BarButton(zqwin, window, 440);
            zqwin.Click(print.X, print.Y);
        },
        [](const std::string& text, int) { ExpectEveryCompany(text); });
}

// The program a person runs, its menu's companies listing (operation 10301,
// Utilidades > Lista de Empresas): screen, then the preview's define button.
// The designer on the companies listing takes the keys (the shipped layout
// fits an A4 page: no question before the preview), leaves with Esc and No
// or saves with Esc and Yes, and hands control back to the request window,
// which Esc then closes; the main window then ends the program.
TEST_F(ZqwinListing, TheDesignerFromThePreviewTakesKeysAndHandsControlBack) {
    if (!EnsureTestServers("CUPS_SERVER", "cups") || TestEnv("ZQ_PDF_OUT").empty())
        SKIP_OR_FAIL_MISSING("the project's CUPS server is not running (scripts/servers.sh start cups)");
    int st = -1;
    RunCmd("/usr/bin/python3 -c 'import dbf' 2>&1", &st);
    if (st != 0) SKIP_OR_FAIL_MISSING("python3-dbf is not installed");
    const std::string library = drives_ + "/C/KORVO/VLLRD.DBF";
    // Whether the company library holds a live (not deleted) record ZQ7EJEL, as python3-dbf reads it.
    auto stored = [&] {
        const std::string out = RunCmd("/usr/bin/python3 -c \"import dbf,os,sys\nif not os.path.exists(sys.argv[1]): "
                                       "print(0); sys.exit()\nt=dbf.Table(sys.argv[1], codepage='cp437'); t.open()\n"
                                       "print(sum(1 for r in t if not dbf.is_deleted(r) and r.nombre.strip()=="
                                       "'ZQ7EJEL'))\" " + library + " 2>&1",
                                       &st);
        EXPECT_EQ(st, 0) << out;
        return out.rfind("1", 0) == 0;
    };
    for (const bool save : {false, true}) {
        SCOPED_TRACE(save ? "saved" : "left");
        TZqwinSession zqwin({"-e01", "/VENTANA:10301"},
                            {"ZQ_DRIVES=" + drives_, "CUPS_SERVER=" + TestEnv("CUPS_SERVER")});
        ASSERT_TRUE(zqwin.Started());
        const std::string window = zqwin.WaitWindow("^Utilidades$", 60000);
        ASSERT_FALSE(window.empty()) << zqwin.ErrorOutput();
        const TBarPoint screen = BarButton(zqwin, window, 474);
        zqwin.Click(screen.X, screen.Y);
        const std::string preview = zqwin.WaitWindow("Presentaci", 60000);
        ASSERT_FALSE(preview.empty()) << zqwin.ErrorOutput();
        EXPECT_TRUE(zqwin.WaitWindow("^Atenci", 1000).empty()) << "a question before the preview";
        int x = 0, y = 0;
        ASSERT_TRUE(zqwin.WindowPosition(preview, x, y));
        zqwin.Click(x + 20, y + 20);   // Def.
        ASSERT_FALSE(zqwin.WaitWindow("^ZQ7EJEL$", 30000).empty()) << zqwin.ErrorOutput();
        zqwin.Key("Escape");
        ASSERT_FALSE(zqwin.WaitWindow("^Dise.+o del Listado$").empty()) << "the designer takes no key\n" << zqwin.ErrorOutput();
        zqwin.Key(save ? "Return" : "Escape");
        // Back at the request window, which takes the keys again.
        ASSERT_FALSE(zqwin.WaitWindow("^Utilidades$", 30000).empty()) << zqwin.ErrorOutput();
        zqwin.Key("Escape");
        for (int i = 0; i < 50 && !zqwin.WaitWindow("^Utilidades$", 100).empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_TRUE(zqwin.WaitWindow("^Utilidades$", 500).empty()) << "the request window stays";
        ASSERT_FALSE(zqwin.WaitWindow("VELMORA.*Ver\\.").empty()) << zqwin.ErrorOutput();
        zqwin.Key("Escape");
        for (int i = 0; i < 3 && zqwin.Running(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
            if (zqwin.WaitWindow("Salir de", 1500).empty()) continue;
            zqwin.Key("Tab Return");   // "No": no duplicate now
        }
        EXPECT_EQ(zqwin.WaitExit(60000), 0) << zqwin.ErrorOutput();
        // A program listing is copied into the company library only to stay when saved.
        EXPECT_EQ(stored(), save);
    }
}

// The global-edit listing of the employers' grid (the default columns, as
// no .CNG file is there): the grid's first columns as titles and every
// record's values, the records read back by python3-dbf.
TEST_F(ZqwinListing, GlobalEditListingPrintsTheGridsColumnsAndRowsCrosscheck) {
    if (!EnsureTestServers("CUPS_SERVER", "cups") || TestEnv("ZQ_PDF_OUT").empty())
        SKIP_OR_FAIL_MISSING("the project's CUPS server is not running (scripts/servers.sh start cups)");
    if (std::system("command -v pdftotext >/dev/null 2>&1") != 0)
        SKIP_OR_FAIL_MISSING("pdftotext (poppler-utils) is not installed");
    int st = -1;
    const std::string rows = RunCmd("/usr/bin/python3 -c \"import dbf\nt = dbf.Table('" + drives_ +
                                        "/C/KORVO/DATOS/VLEMP01.DBF'); t.open()\nfor r in t: "
                                        "print(str(r.e_numero) + '|' + r.e_nombre.strip() + '|' + "
                                        "r.e_dom_lab.strip())\" 2>&1",
                                    &st);
    if (st != 0) SKIP_OR_FAIL_MISSING("python3-dbf is not installed: " + rows);
    const std::string out = TestEnv("ZQ_PDF_OUT");
    const auto before = Pdfs(out);
    TZqwinSession zqwin({"ZQ7EGP", "VLEMP"}, {"ZQ_DRIVES=" + drives_, "CUPS_SERVER=" + TestEnv("CUPS_SERVER")});
    ASSERT_TRUE(zqwin.Started());
    ASSERT_FALSE(zqwin.WaitWindow("", 60000).empty()) << zqwin.ErrorOutput();
    zqwin.Key("End");
    const std::string pdf = NewPdf(out, before, 60000, "E_DOM_LAB");
    ASSERT_FALSE(pdf.empty()) << "no PDF from the printer in " << out << "\n" << zqwin.ErrorOutput();
    // The print job is titled (the PDF printer names its file after the job's title).
    EXPECT_NE(fs::path(pdf).filename().string().find("VELMORA_-_Listado_de"), std::string::npos) << pdf;
    const std::string text = RunCmd("pdftotext -layout '" + pdf + "' - 2>&1", &st);
    fs::remove(pdf);
    ASSERT_EQ(st, 0) << text;
    for (const char* title : {"E_NUMERO", "E_NOMBRE", "E_DOM_LAB"})
        EXPECT_NE(text.find(title), std::string::npos) << title << "\n" << text;
    std::istringstream lines(rows);
    std::string line;
    int records = 0;
    while (std::getline(lines, line)) {
        const size_t a = line.find('|'), b = line.find('|', a + 1);
        ASSERT_NE(b, std::string::npos) << line;
        // Each record on its own line: number, name and street in grid order.
        const std::string number = line.substr(0, a), name = line.substr(a + 1, b - a - 1),
                          street = line.substr(b + 1);
        bool found = false;
        std::istringstream printed(text);
        for (std::string p; std::getline(printed, p) && !found;) {
            const size_t n = p.find(name);
            found = n != std::string::npos && p.find(number) < n && (street.empty() || p.find(street) > n);
        }
        EXPECT_TRUE(found) << line << "\n" << text;
        ++records;
    }
    EXPECT_GT(records, 1);
    zqwin.Key("Escape");
    EXPECT_EQ(zqwin.WaitExit(60000), 0) << zqwin.ErrorOutput();
}

// Without a print server nothing can print: the user is told so, and the
// request window stays for another try. (Waits are long: the machine may be
// busy starting the program.)
TEST_F(ZqwinListing, NoReachablePrinterGivesAMessage) {
    TZqwinSession zqwin({"ZQ7EMPL2"}, {"ZQ_DRIVES=" + drives_, "CUPS_SERVER=127.0.0.1:9"});
    ASSERT_TRUE(zqwin.Started());
    ASSERT_FALSE(zqwin.WaitWindow("^Utilidades$", 60000).empty()) << zqwin.ErrorOutput();
    zqwin.Key("End");
    const std::string message = zqwin.WaitWindow("^Listados en Curso$", 30000);
    ASSERT_FALSE(message.empty()) << "no message " << zqwin.ErrorOutput();
    // Return answers the message (again if the box took it before it was ready).
    for (int i = 0; i < 10 && Shown(message); ++i) {
        zqwin.Key("Return");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    ASSERT_FALSE(Shown(message));
    ASSERT_FALSE(zqwin.WaitWindow("^Utilidades$", 60000).empty()) << zqwin.ErrorOutput();
    zqwin.Key("Escape");
    EXPECT_EQ(zqwin.WaitExit(60000), 0) << zqwin.ErrorOutput();
}

// The preview's hint field chooser of the employees' file: Right to the
// shown list, Insert before its second row, the fourth available field
// chosen with Enter, Enter again saves the user's list.
TEST_F(ZqwinListing, HintFieldChooserSavesTheListChosenWithKeys) {
    TZqwinSession zqwin({"ZQ7PRWHC", "VLEMP"}, {"ZQ_DRIVES=" + drives_});
    ASSERT_TRUE(zqwin.Started());
    ASSERT_FALSE(zqwin.WaitWindow("^Fichero de VLEMP$", 60000).empty()) << zqwin.ErrorOutput();
    zqwin.Key("Right Down Insert");
    zqwin.Key("Down Down Down Return");
    zqwin.Key("Return");
    EXPECT_EQ(zqwin.WaitExit(60000), 0) << zqwin.ErrorOutput();
    EXPECT_NE(zqwin.ErrorOutput().find("zqwin: hint fields left with 1"), std::string::npos) << zqwin.ErrorOutput();
    std::ifstream in(drives_ + "/C/KORVO/DATOS/VLEMP0X.CNH");
    std::stringstream saved;
    saved << in.rdbuf();
    EXPECT_NE(saved.str().find("<CAMPOS>E_NUMERO;E_IDIOMA;E_NOMBRE;E_REPNOMBR</CAMPOS>"), std::string::npos)
        << saved.str();
}

}  // namespace
