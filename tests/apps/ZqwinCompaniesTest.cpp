// A person at zqwin's company windows over companies made by mkvldata, with
// real keys: company 02 renumbered with its files and images, then deleted;
// a company another zqwin holds open is not deleted at all. The companies'
// names are read back by python3-dbf.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "tests/RunCommand.h"
#include "tests/apps/ZqwinSaid.h"
#include "tests/ZqwinSession.h"
#include "tests/SampleCompany.h"
#include "tests/platform/sql/TestServers.h"

namespace fs = std::filesystem;

namespace {

// Where the company window at the screen's corner shows, in tree mode, row 02
// of the list and the folder KORVO above the listed DATOS.
constexpr int kRow02X = 418, kRow02Y = 128, kKorvoX = 125, kKorvoY = 170;

class ZqwinCompanies : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("/usr/bin/python3 -c 'import dbf' >/dev/null 2>&1") != 0)
            SKIP_OR_FAIL_MISSING("python3-dbf is not installed");
        char tmpl[] = "/tmp/zqwcoXXXXXX";
        root_ = mkdtemp(tmpl);
        data_ = root_ + "/C/KORVO/DATOS";
        fs::create_directories(data_ + "/IMG");
        for (const char* company : {"01", "02"}) ASSERT_TRUE(MakeSampleCompany(data_, company));
        int st = 0;
        // An image of a worker of company 02, and one shared by every company.
        std::ofstream(data_ + "/IMG/VLTRA$Z002$$00001.JPG") << "jpeg of 02";
        std::ofstream(data_ + "/IMG/VLTRA00001.JPG") << "shared jpeg";
        // The users X and Z without passwords, in an older users table.
        std::ofstream(root_ + "/u.py") << "import dbf\n"
            "t=dbf.Table('" << root_ << "/C/KORVO/VELMORA.DBF', 'U_CODIGO C(1); U_NOMBRE C(30); U_CLAVE C(10); "
            "U_FECHA D; U_CAM_FE C(1); U_EMPRESA C(4); U_SUBDAT C(60); U_VERSION N(1,0)', "
            "dbf_type='db3', codepage='cp1252')\n"
            "t.open(dbf.READ_WRITE)\n"
            "t.append({'u_codigo': 'X', 'u_nombre': 'Supervisor', 'u_empresa': '01', 'u_subdat': '\\\\KORVO\\\\DATOS\\\\'})\n"
            "t.append({'u_codigo': 'Z', 'u_nombre': 'Zoe', 'u_empresa': '02', 'u_subdat': '\\\\KORVO\\\\DATOS\\\\'})\n"
            "t.append({'u_codigo': 'Y', 'u_nombre': 'Yago', 'u_empresa': '', 'u_subdat': '\\\\KORVO\\\\DATOS\\\\'})\n"
            "t.close()\n";
        const std::string out = RunCmd("/usr/bin/python3 " + root_ + "/u.py 2>&1", &st);
        ASSERT_EQ(st, 0) << out;
        env_ = {"ZQ_DRIVES=" + root_, "TMPDIR=" + root_};
    }
    void TearDown() override {
        std::error_code ec;
        if (!root_.empty()) fs::remove_all(root_, ec);
    }
    // The names in the data folder (and IMG/) that carry company Number.
    std::set<std::string> CompanyFiles(const std::string& Number) const {
        std::set<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(data_)) {
            const std::string rel = fs::relative(e.path(), data_).string();
            const std::string name = e.path().filename().string();
            if (name.size() > 7 && name.substr(5, 2) == Number && name[7] == '.') out.insert(rel);
            if (name.find("$Z0" + Number + "$$") != std::string::npos) out.insert(rel);
        }
        return out;
    }
    std::string CompanyName(const std::string& Number) const {
        int st = 0;
        return RunCmd("/usr/bin/python3 -c \"import dbf; t=dbf.Table('" + data_ + "/VLINI" + Number +
                          ".DBF'); t.open(); print(t[0].i_empresa.strip())\" 2>&1",
                      &st);
    }
    static void Pause(int Ms) { std::this_thread::sleep_for(std::chrono::milliseconds(Ms)); }
    // Waits until Count windows titled Title are shown on the screen.
    static bool WaitWindowCount(const std::string& Title, int Count, int TimeoutMs) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            int st = 0;
            const std::string out = RunCmd("xdotool search --onlyvisible --name '" + Title + "' 2>/dev/null", &st);
            if (std::count(out.begin(), out.end(), '\n') >= Count) return true;
            Pause(200);
        }
        return false;
    }
    // In the company window Window: company Number deleted with Delete and
    // the question answered Yes once it is up, then the files waited for.
    void DeleteCompany(TZqwinSession& Zqwin, const std::string& Window, const std::string& Number) {
        Said said{Zqwin};
        Zqwin.Type(std::string(1, Number.back()));
        Zqwin.Key("Delete");
        ASSERT_TRUE(said.Wait("todos los ficheros de la empresa")) << Zqwin.ErrorOutput();
        ASSERT_TRUE(WaitFor([&] { const std::string f = FocusedWindow(); return !f.empty() && f != Window; }));
        Pause(200);
        Zqwin.Key("Return");  // the confirmation
        EXPECT_TRUE(WaitFor([&] { return CompanyFiles(Number).empty(); })) << Zqwin.ErrorOutput();
        ASSERT_TRUE(WaitFor([&] { return FocusedWindow() == Window; }));
    }
    std::string root_, data_;
    std::vector<std::string> env_;
};

TEST_F(ZqwinCompanies, F3InTheNumberChangeChoosesTheCompanyFromTheList) {
    const std::string name = CompanyName("02");
    {
        TZqwinSession zqwin({"-uX", "-e01", "ZQ7UTCN"}, env_);
        ASSERT_NE(zqwin.WaitWindow("Utilidades$"), "") << zqwin.ErrorOutput();
        Pause(400);
        zqwin.Key("F3");
        ASSERT_NE(zqwin.WaitWindow("^Empresas"), "") << zqwin.ErrorOutput();
        Pause(600);
        zqwin.Type("02");
        zqwin.Key("Return");
        Pause(300);
        zqwin.Key("Return");  // OK: the list closes on company 02
        Pause(800);
        zqwin.Key("Return");
        zqwin.Type("8");
        zqwin.Key("Return");
        Pause(300);
        zqwin.Key("Return");  // OK
        EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
    }
    EXPECT_TRUE(CompanyFiles("02").empty());
    EXPECT_EQ(CompanyName("08"), name);
}

TEST_F(ZqwinCompanies, Company02IsRenumberedWithItsImagesThenDeleted) {
    const std::set<std::string> before = CompanyFiles("02");
    ASSERT_GT(before.size(), 10u);
    // The older calendar and epigraphs, which the program defines no file for, are the company's too.
    EXPECT_EQ(before.count("VLCAL02.DBF"), 1u);
    EXPECT_EQ(before.count("VLEPI02.DBF"), 1u);
    const std::string name = CompanyName("02");
    {
        TZqwinSession zqwin({"-uX", "-e01", "ZQ7UTCN"}, env_);
        ASSERT_NE(zqwin.WaitWindow("Utilidades$"), "") << zqwin.ErrorOutput();
        Pause(400);
        zqwin.Type("2");
        zqwin.Key("Return");
        zqwin.Type("7");
        zqwin.Key("Return");
        Pause(300);
        zqwin.Key("Return");  // OK
        EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
    }
    EXPECT_TRUE(CompanyFiles("02").empty());
    std::set<std::string> expected;
    for (std::string f : before) {
        const size_t marker = f.find("$Z002$$");
        if (marker != std::string::npos) f.replace(marker, 7, "$Z007$$");
        else f.replace(f.size() - 6, 2, "07");
        expected.insert(f);
    }
    EXPECT_EQ(CompanyFiles("07"), expected);
    EXPECT_EQ(CompanyName("07"), name);
    EXPECT_TRUE(fs::exists(data_ + "/IMG/VLTRA00001.JPG"));
    {
        TZqwinSession zqwin({"-uX", "-e01", "ZQ7EMPC"}, env_);
        const std::string window = zqwin.WaitWindow("^Empresas");
        ASSERT_NE(window, "") << zqwin.ErrorOutput();
        Pause(600);
        DeleteCompany(zqwin, window, "07");
        zqwin.Key("Escape");
        EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
    }
    EXPECT_TRUE(CompanyFiles("07").empty());
    EXPECT_FALSE(CompanyFiles("01").empty());
    EXPECT_TRUE(fs::exists(data_ + "/IMG/VLTRA00001.JPG"));
}

// The supervisor of a fresh root has no company of his own: the windows
// start with none open. The company number change is an operation of an open
// company, refused as its menu item is, to him and to Yago (no company, no
// rights of a company's); the company window deletes company 02 then, with
// all its files.
TEST_F(ZqwinCompanies, WithNoCompanyOpenTheNumberChangeIsRefusedAndACompanyDeleted) {
    {
        int st = 0;
        std::ofstream(root_ + "/x.py") << "import dbf\n"
            "t=dbf.Table('" << root_ << "/C/KORVO/VELMORA.DBF')\n"
            "t.open(dbf.READ_WRITE)\n"
            "with t[0] as r: r.u_empresa = ''\n"
            "t.close()\n";
        const std::string out = RunCmd("/usr/bin/python3 " + root_ + "/x.py 2>&1", &st);
        ASSERT_EQ(st, 0) << out;
    }
    for (const char* user : {"-uY", "-uX"}) {
        SCOPED_TRACE(user);
        TZqwinSession zqwin({user, "ZQ7UTCN"}, env_);
        ASSERT_TRUE(zqwin.Started());
        ASSERT_NE(zqwin.WaitWindow("^Aviso$"), "") << zqwin.ErrorOutput();
        zqwin.Key("Return");
        EXPECT_EQ(zqwin.WaitExit(), 1) << zqwin.ErrorOutput();
        EXPECT_NE(zqwin.ErrorOutput().find("zqwin: refused: Su nivel de acceso no le permite la operaci"),
                  std::string::npos)
            << zqwin.ErrorOutput();
    }
    EXPECT_FALSE(CompanyFiles("02").empty());

    {
        TZqwinSession zqwin({"-uX", "ZQ7EMPC"}, env_);
        const std::string window = zqwin.WaitWindow("^Empresas");
        ASSERT_NE(window, "") << zqwin.ErrorOutput();
        Pause(600);
        DeleteCompany(zqwin, window, "02");
        zqwin.Key("Escape");
        EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
        EXPECT_EQ(zqwin.ErrorOutput().find("No se ha podido borrar"), std::string::npos) << zqwin.ErrorOutput();
    }
    EXPECT_TRUE(CompanyFiles("02").empty());
    EXPECT_FALSE(CompanyFiles("01").empty());
}

TEST_F(ZqwinCompanies, DeletingACompanyAnotherZqwinHoldsOpenDeletesNothing) {
    TZqwinSession holder({"-uZ", "-e02", "ZQ7EMPL"}, env_);
    ASSERT_NE(holder.WaitWindow("^Empresas"), "") << holder.ErrorOutput();
    // As the opening left it (with its access and counter tables).
    const std::set<std::string> before = CompanyFiles("02");
    {
        TZqwinSession zqwin({"-uX", "-e01", "ZQ7EMPC"}, env_);
        ASSERT_NE(zqwin.WaitWindow("^Empresas"), "") << zqwin.ErrorOutput();
        Pause(600);
        zqwin.Type("2");
        zqwin.Key("Delete");
        Pause(600);
        zqwin.Key("Return");  // the confirmation
        // The message that it could not be deleted, once the engine gave up
        // its attempts to hold the company table.
        ASSERT_TRUE(WaitWindowCount("^Empresas", 3, 30000));
        Pause(300);
        zqwin.Key("Return");
        Pause(600);
        zqwin.Key("Escape");
        EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
    }
    EXPECT_EQ(CompanyFiles("02"), before);
    ASSERT_TRUE(holder.Running());
    ASSERT_NE(holder.WaitWindow("^Empresas"), "");
    holder.Key("Escape");
    EXPECT_EQ(holder.WaitExit(), 0) << holder.ErrorOutput();
}

// F3 shows the folder tree holding only the path to the listed folder; Left
// on KORVO lists all its folders, so Down reaches EMP2 beside DATOS; Return
// there moves on to the number, and company 05 is made in EMP2 from the master,
// its calendar and epigraph tables with it (read by python3-dbf).
TEST_F(ZqwinCompanies, ANewCompanyInAFolderOpenedInTheTreeTakesTheMastersTables) {
    const std::string emp2 = root_ + "/C/KORVO/EMP2";
    fs::create_directories(emp2);
    TZqwinSession zqwin({"-uX", "-e01", "ZQ7EMPC"}, env_);
    const std::string id = zqwin.WaitWindow("^Empresas");
    ASSERT_NE(id, "") << zqwin.ErrorOutput();
    Pause(600);
    zqwin.Key("F3");
    Pause(1500);
    zqwin.Key("Up");    // KORVO, above the listed DATOS
    Pause(300);
    zqwin.Key("Left");  // holds only DATOS: lists every folder instead of closing
    Pause(800);
    zqwin.Key("Down");
    Pause(300);
    zqwin.Key("Down");  // EMP2
    Pause(1200);
    zqwin.Key("Return");  // the folder chosen: on to the number
    Pause(400);
    zqwin.Type("5");
    zqwin.Key("Return");  // on to OK
    Pause(300);
    zqwin.Key("Return");
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(emp2 + "/VLEPI05.DBF") && std::chrono::steady_clock::now() < end) Pause(200);
    ASSERT_TRUE(fs::exists(emp2 + "/VLINI05.DBF")) << zqwin.ErrorOutput();
    Pause(1500);
    EXPECT_FALSE(fs::exists(data_ + "/VLINI05.DBF"));
    int st = 0;
    const std::string counts = RunCmd("/usr/bin/python3 -c \"import dbf\n"
                                      "for n in ('VLCAL05', 'VLEPI05'):\n"
                                      "  t=dbf.Table('" + emp2 + "/' + n + '.DBF'); t.open(); print(n, len(t))\" 2>&1",
                                      &st);
    EXPECT_EQ(st, 0) << counts;
    EXPECT_NE(counts.find("VLCAL05 "), std::string::npos) << counts;
    EXPECT_NE(counts.find("VLEPI05 "), std::string::npos) << counts;
}

// A person drags company 02 from the list onto another folder of the tree
// (F3) with the mouse: after the questions every file of 02 and its images
// are in that folder, byte for byte; the list's own folder is untouched.
TEST_F(ZqwinCompanies, DraggingACompanyOntoAnotherFolderCopiesIt) {
    const std::string other = root_ + "/C/KORVO";
    // A company 02 that the copy replaces whole, and one it leaves alone.
    std::ofstream(other + "/VLINI02.DBF") << "an older company 02";
    std::ofstream(other + "/VLINI09.DBF") << "company 09";
    // Company 02 shows images: the copy asks whether they go too.
    int st = 0;
    const std::string code = RunCmd(
        "/usr/bin/python3 -c \"import dbf\n"
        "t=dbf.Table('" + data_ + "/VLINI02.DBF'); t.open(dbf.READ_WRITE)\n"
        "with t[0] as r: r.i_imagenes='S'\n"
        "t.close(); t=dbf.Table('" + data_ + "/VLTRA02.DBF'); t.open(); print(str(t[0][0]).strip(), end='')\"",
        &st);
    ASSERT_EQ(st, 0) << code;
    std::ofstream(data_ + "/IMG/VLTRA$Z002$$" + code + ".JPG") << "worker of 02";
    std::ofstream(data_ + "/IMG/VLTRA" + code + ".JPG") << "worker of every company";
    const std::set<std::string> files = CompanyFiles("02");
    TZqwinSession zqwin({"-uX", "-e01", "ZQ7EMPC"}, env_);
    const std::string id = zqwin.WaitWindow("^Empresas");
    ASSERT_NE(id, "") << zqwin.ErrorOutput();
    Pause(600);
    zqwin.Key("F3");
    Pause(1500);
    // The tree mode places the window partly above the screen: the person
    // moves it into view first.
    RunCmd("xdotool windowmove " + id + " 0 0 2>&1", &st);
    Pause(500);
    int x = 0, y = 0;
    ASSERT_TRUE(zqwin.WindowPosition(id, x, y));
    // Row 02 of the list, then the folder KORVO above DATOS in the tree.
    zqwin.MouseMove(x + kRow02X, y + kRow02Y);
    zqwin.MouseDown(1);
    for (int i = 1; i <= 6; ++i)
        zqwin.MouseMove(x + kRow02X + (kKorvoX - kRow02X) * i / 6, y + kRow02Y + (kKorvoY - kRow02Y) * i / 6);
    Pause(300);
    zqwin.MouseUp(1);
    // Copy to that folder? Yes; it holds a company 02: replace it? Yes; the
    // images too? Yes.
    for (int question = 1; question <= 3; ++question) {
        ASSERT_TRUE(WaitWindowCount("^Empresas", 2, 10000)) << question;
        Pause(700);
        zqwin.Key("Return");
        Pause(1200);
    }
    // The copy's end: only the window is left.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(other + "/VLTRA02.DBF") && std::chrono::steady_clock::now() < end) Pause(200);
    ASSERT_TRUE(WaitWindowCount("^Empresas", 1, 10000));
    Pause(1000);
    zqwin.Key("F3");
    Pause(300);
    zqwin.Key("Escape");
    EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
    std::set<std::string> copied;
    for (const std::string& f : files) {
        if (f.rfind("IMG/", 0) != 0) copied.insert(f);
        std::ifstream a(data_ + "/" + f, std::ios::binary), b(other + "/" + f, std::ios::binary);
        const std::string ta((std::istreambuf_iterator<char>(a)), {}), tb((std::istreambuf_iterator<char>(b)), {});
        EXPECT_TRUE(ta == tb) << f;
    }
    std::set<std::string> there;
    for (const auto& e : fs::directory_iterator(other)) {
        const std::string name = e.path().filename().string();
        if (e.is_regular_file() && name.size() > 7 && name.substr(5, 2) == "02") there.insert(name);
    }
    EXPECT_EQ(there, copied);
    EXPECT_TRUE(fs::exists(other + "/VLINI09.DBF"));
    // The images of its workers, its own and the shared ones; not another company's.
    std::set<std::string> images;
    for (const auto& e : fs::directory_iterator(other + "/IMG")) images.insert(e.path().filename().string());
    EXPECT_TRUE(images.count("VLTRA$Z002$$" + code + ".JPG")) << code;
    EXPECT_TRUE(images.count("VLTRA" + code + ".JPG")) << code;
    for (const std::string& i : images)
        EXPECT_TRUE(i.find("$Z") == std::string::npos || i.find("$Z002$$") != std::string::npos) << i;
    EXPECT_EQ(CompanyFiles("02"), files);
}

}  // namespace
