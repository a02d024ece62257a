// A person at zqwin with the mouse and the keyboard: in a record's images and
// documents window F3 takes a picture as the record's image and L puts it
// into the document list; the list's menu (right button, Shift+F10) renames a
// document and moves it to every company. In the global edit's configuration
// fields dragged from one list onto the other are added where they are let go
// or removed. python3-dbf reads the record's image field; the layout file is
// read by a small reader of its own.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/RunCommand.h"
#include "tests/SampleCompany.h"
#include "tests/ZqwinSession.h"

namespace {

using namespace std::chrono_literals;

bool Exists(const std::string& Path) {
    struct stat st {};
    return ::stat(Path.c_str(), &st) == 0;
}

bool WaitFor(const std::function<bool()>& Done, int TimeoutMs = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (Done()) return true;
        std::this_thread::sleep_for(100ms);
    }
    return Done();
}

std::string Trimmed(std::string S) {
    while (!S.empty() && (S.back() == '\n' || S.back() == ' ')) S.pop_back();
    return S;
}

class ZqwinMouse : public ::testing::Test {
protected:
    void SetUp() override {
        int st = -1;
        RunCmd("/usr/bin/python3 -c 'import dbf' 2>&1", &st);
        ASSERT_EQ(st, 0) << "python3-dbf is missing (scripts/setup.sh installs it)";
        char tmpl[] = "/tmp/zqwinmouseXXXXXX";
        root_ = mkdtemp(tmpl);
        folder_ = root_ + "/C/KORVO/DATOS";
        ASSERT_TRUE(MakeSampleCompany(folder_, ""));
    }
    void TearDown() override {
        if (!root_.empty()) (void)std::system(("rm -rf '" + root_ + "'").c_str());
    }
    std::vector<std::string> Env() const { return {"ZQ_DRIVES=" + root_}; }
    std::string Img(const std::string& Name) const { return folder_ + "/IMG/" + Name; }
    // The employers' table gains the image field of their pictures (E_IMAGEN).
    void AddImageField() {
        int st = -1;
        const std::string out = RunCmd(
            "/usr/bin/python3 -c \"import dbf,sys; t=dbf.Table(sys.argv[1]); t.open(dbf.READ_WRITE); "
            "t.add_fields('E_IMAGEN C(10)'); t.close()\" " + folder_ + "/VLEMP01.DBF 2>&1",
            &st);
        ASSERT_EQ(st, 0) << out;
    }
    // E_IMAGEN of the employer numbered 2, as python3-dbf reads it.
    std::string ImageField() {
        int st = -1;
        const std::string out = RunCmd(
            "/usr/bin/python3 -c \"import dbf,sys; t=dbf.Table(sys.argv[1]); t.open(); "
            "print([r.e_imagen.strip() for r in t if r.e_numero == 2][0])\" " + folder_ + "/VLEMP01.DBF 2>&1",
            &st);
        EXPECT_EQ(st, 0) << out;
        return Trimmed(out);
    }
    // The field names of the user's global-edit layout, upper case, in order.
    std::string LayoutFields() {
        std::ofstream(root_ + "/cng.py")
            << "import sys\n"
               "b = open(sys.argv[1], 'rb').read()\n"
               "i, names = 0, []\n"
               "assert b[0] == 1\n"
               "i = 1\n"
               "while b[i] != 0:\n"
               "    t = b[i]; i += 1\n"
               "    if t == 6: n = b[i]; names.append(b[i+1:i+1+n].decode('latin-1')); i += 1 + n\n"
               "    elif t == 20: n = int.from_bytes(b[i:i+4], 'little'); names.append(b[i+4:i+4+n].decode()); i += 4 + n\n"
               "    elif t == 2: i += 1\n"
               "    elif t == 3: i += 2\n"
               "    elif t == 4: i += 4\n"
               "    else: raise SystemExit('item %d' % t)\n"
               "print(','.join(n.upper() for n in names if n != 'VERSION'))\n";
        int st = -1;
        const std::string out = RunCmd("/usr/bin/python3 " + root_ + "/cng.py " + folder_ + "/VLEMPX.CNG 2>&1", &st);
        EXPECT_EQ(st, 0) << out;
        return Trimmed(out);
    }
    std::string root_, folder_;
};

TEST_F(ZqwinMouse, F3TakesAPictureAsTheImageAndLPutsItIntoTheList) {
    AddImageField();
    std::ofstream(root_ + "/foto.jpg") << "imagen de la ficha";
    TZqwinSession zqwin({"ZQ7ANEX", "VLEMP", "2"}, Env());
    ASSERT_TRUE(zqwin.Started());
    ASSERT_NE(zqwin.WaitWindow("^Fichero de"), "") << zqwin.ErrorOutput();
    std::this_thread::sleep_for(400ms);
    zqwin.Key("F3");
    ASSERT_NE(zqwin.WaitWindow("Imagen de la Ficha"), "") << zqwin.ErrorOutput();
    std::this_thread::sleep_for(400ms);
    zqwin.Type(root_ + "/foto.jpg");
    zqwin.Key("Return Return Return");  // the location, OK, accepted
    ASSERT_TRUE(WaitFor([&] { return Exists(Img("VLEMP2.jpg")); })) << zqwin.ErrorOutput();
    ASSERT_TRUE(WaitFor([&] { return ImageField() == "2"; })) << ImageField();
    // The image row is current: L asks for the document's name.
    ASSERT_NE(zqwin.WaitWindow("^Fichero de"), "");
    std::this_thread::sleep_for(400ms);
    zqwin.Key("l");
    ASSERT_NE(zqwin.WaitWindow("Poner la Imagen"), "") << zqwin.ErrorOutput();
    std::this_thread::sleep_for(400ms);
    zqwin.Type("Foto vieja");
    zqwin.Key("Return Return Return Return");  // the date, the location, OK, accepted
    ASSERT_TRUE(WaitFor([&] { return Exists(Img("VLEMP2$$Foto$Nvieja.jpg")); })) << zqwin.ErrorOutput();
    ASSERT_TRUE(WaitFor([&] { return ImageField().empty(); })) << ImageField();
    // A shared image stays for the other companies.
    EXPECT_TRUE(Exists(Img("VLEMP2.jpg")));
    ASSERT_NE(zqwin.WaitWindow("^Fichero de"), "");
    zqwin.Key("Escape");
    EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
}

TEST_F(ZqwinMouse, TheListsMenuRenamesADocumentAndMovesItToEveryCompany) {
    mkdir((folder_ + "/IMG").c_str(), 0755);
    std::ofstream(Img("VLEMP$Z001$$2$$Contrato.pdf")) << "contrato";
    TZqwinSession zqwin({"ZQ7ANEX", "VLEMP", "2"}, Env());
    ASSERT_TRUE(zqwin.Started());
    const std::string window = zqwin.WaitWindow("^Fichero de");
    ASSERT_NE(window, "") << zqwin.ErrorOutput();
    std::this_thread::sleep_for(500ms);
    // The right button over the document's row (the second under the title).
    int st = -1;
    RunCmd("xdotool mousemove --window " + window + " 200 82 click 3 2>&1", &st);
    std::this_thread::sleep_for(700ms);
    zqwin.Key("r");
    ASSERT_NE(zqwin.WaitWindow("Renombrar"), "") << zqwin.ErrorOutput();
    std::this_thread::sleep_for(400ms);
    zqwin.Key("End");
    zqwin.Type(" firmado");
    zqwin.Key("Return Return Return Return");  // the date, the location, OK, accepted
    ASSERT_TRUE(WaitFor([&] { return Exists(Img("VLEMP$Z001$$2$$Contrato$Nfirmado.pdf")); })) << zqwin.ErrorOutput();
    EXPECT_FALSE(Exists(Img("VLEMP$Z001$$2$$Contrato.pdf")));
    // Shift+F10 brings the same menu over the current row.
    ASSERT_NE(zqwin.WaitWindow("^Fichero de"), "");
    std::this_thread::sleep_for(400ms);
    zqwin.Key("shift+F10");
    std::this_thread::sleep_for(700ms);
    zqwin.Key("l");
    ASSERT_NE(zqwin.WaitWindow("Localizaci"), "") << zqwin.ErrorOutput();
    std::this_thread::sleep_for(400ms);
    zqwin.Key("Left Return Return");  // every company, OK, accepted
    ASSERT_TRUE(WaitFor([&] { return Exists(Img("VLEMP2$$Contrato$Nfirmado.pdf")); })) << zqwin.ErrorOutput();
    EXPECT_FALSE(Exists(Img("VLEMP$Z001$$2$$Contrato$Nfirmado.pdf")));
    ASSERT_NE(zqwin.WaitWindow("^Fichero de"), "");
    zqwin.Key("Escape");
    EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
}

TEST_F(ZqwinMouse, FieldsDraggedBetweenTheGlobalEditListsLandWhereLetGo) {
    // Every offered field, the first two fixed: the layout the drags start from.
    {
        TZqwinSession zqwin({"ZQ7EGC", "VLEMP"}, Env());
        ASSERT_TRUE(zqwin.Started());
        ASSERT_NE(zqwin.WaitWindow("Fichero de"), "") << zqwin.ErrorOutput();
        std::this_thread::sleep_for(600ms);
        zqwin.Key("i Return");
        ASSERT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
    }
    std::vector<std::string> fields;
    {
        std::istringstream in(LayoutFields());
        for (std::string f; std::getline(in, f, ',');) fields.push_back(f);
    }
    ASSERT_GE(fields.size(), 6u) << LayoutFields();
    auto joined = [](const std::vector<std::string>& V) {
        std::string s;
        for (const std::string& f : V) s += (s.empty() ? "" : ",") + f;
        return s;
    };
    // Lists at y 40 in the window, rows 20 pixels apart under a title row.
    auto rowY = [](int Row) { return 40 + Row * 20 + 10; };
    auto drag = [&](int FromX, int FromRow, int ToX, int ToRow, const std::string& Keys = "Return") {
        TZqwinSession zqwin({"ZQ7EGC", "VLEMP"}, Env());
        ASSERT_TRUE(zqwin.Started());
        const std::string window = zqwin.WaitWindow("Fichero de");
        ASSERT_NE(window, "") << zqwin.ErrorOutput();
        std::this_thread::sleep_for(600ms);
        int x = 0, y = 0, st = -1;
        ASSERT_TRUE(zqwin.WindowPosition(window, x, y));
        const int x1 = x + FromX, y1 = y + rowY(FromRow), x2 = x + ToX, y2 = y + rowY(ToRow);
        zqwin.MouseMove(x1, y1);
        zqwin.MouseDown(1);
        for (int i = 1; i <= 8; ++i) {
            zqwin.MouseMove(x1 + (x2 - x1) * i / 8, y1 + (y2 - y1) * i / 8);
            std::this_thread::sleep_for(50ms);
        }
        // The insertion line under the mouse, for the screenshots.
        if (const char* shots = std::getenv("ZQ_SCREENSHOT_DIR"); shots && ToX > 400) {
            std::this_thread::sleep_for(300ms);
            RunCmd("import -window " + window + " '" + std::string(shots) + "/global-edit-configuration-drag.png' 2>&1", &st);
        }
        zqwin.MouseUp(1);
        std::this_thread::sleep_for(400ms);
        zqwin.Key(Keys);  // a drop leaves the focus on OK
        ASSERT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
    };
    // The first available field onto the fourth visible row.
    drag(60, 1, 520, 4);
    std::vector<std::string> expected = fields;
    expected.insert(expected.begin() + 3, fields[0]);
    EXPECT_EQ(LayoutFields(), joined(expected));
    // The fifth visible row onto the available list leaves the layout.
    drag(520, 5, 100, 5);
    expected.erase(expected.begin() + 4);
    EXPECT_EQ(LayoutFields(), joined(expected));
    // A fixed row stays where it is.
    drag(520, 1, 100, 5, "Return Return");
    EXPECT_EQ(LayoutFields(), joined(expected));
}

}  // namespace
