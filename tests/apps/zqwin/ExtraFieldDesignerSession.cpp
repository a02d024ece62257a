// A person at the extra-field page designer (zqwin ZQ7MANTX VLEMP): a frame
// over the maintenance window of VLEMP of a company mkvldata wrote, whose
// configuration table VLCNF01 python3-dbf wrote with a stored layout: a field
// dragged with the real mouse and saved with Enter is stored where it landed,
// label and all, and nothing else changes (read back by python3-dbf and
// Python's XML parser); the window's own keys do nothing under it; SAL with
// No, or SAL without a change, leaves the table byte for byte.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/RunCommand.h"
#include "tests/SampleCompany.h"
#include "tests/ZqwinSession.h"
#include "tests/platform/sql/TestServers.h"

namespace {

// The stored layout as the older program writes it: a free label, two
// editors with their labels; and a record of another key.
const char* const kConfigWriter = R"PY(
import dbf, sys
xml = ('<?xml version="1.0" encoding="ISO-8859-1"?><C_EXTRA_VLEMP><VERSION>000001</VERSION>'
       '<hoja><nombre>Datos</nombre>'
       '<etiqueta><x>20</x><y>8</y><texto>Empleador</texto></etiqueta>'
       '<editor><x>101</x><y>40</y><campo>E_XCODIGO</campo><EtiX>13</EtiX><EtiY>42</EtiY><EtiTexto>Codigo</EtiTexto></editor>'
       '<editor><x>101</x><y>90</y><campo>E_XFECHA</campo><EtiX>13</EtiX><EtiY>92</EtiY><EtiTexto>Fecha</EtiTexto></editor>'
       '<marco><x>300</x><y>20</y><ancho>120</ancho><alto>80</alto><texto>Otros</texto></marco>'
       '</hoja></C_EXTRA_VLEMP>')
t = dbf.Table(sys.argv[1] + '/VLCNF01.DBF', 'C_IDENT C(30); C_DATOS M', dbf_type='fp', codepage='cp1252')
t.open(dbf.READ_WRITE)
t.append(('C_OTRO', 'sin cambios'))
t.append(('C_EXTRA_VLEMP', xml))
t.close()
)PY";

// Every record: its key, then each item of the layout, one line each.
const char* const kConfigReader = R"PY(
import dbf, sys
import xml.etree.ElementTree as ET
t = dbf.Table(sys.argv[1] + '/VLCNF01.DBF')
t.open()
for r in t:
    key = r.c_ident.strip()
    print('record', key)
    if not key.startswith('C_EXTRA_'):
        print('data', r.c_datos)
        continue
    root = ET.fromstring(r.c_datos.encode('latin-1'))
    for hoja in root.findall('hoja'):
        print('hoja', hoja.findtext('nombre'))
        for n in hoja:
            if n.tag == 'nombre':
                continue
            print(n.tag, ' '.join(n.findtext(k) or '-' for k in ('x', 'y', 'ancho', 'alto', 'campo', 'texto', 'EtiX', 'EtiY', 'EtiTexto')))
t.close()
)PY";

std::string ReadFile(const std::string& Path) {
    std::ifstream in(Path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ExtraFieldDesignerSession : public ::testing::Test {
protected:
    void SetUp() override {
        int st = -1;
        RunCmd("/usr/bin/python3 -c 'import dbf' 2>&1", &st);
        if (st != 0) SKIP_OR_FAIL_MISSING("python3-dbf missing");
        char tmpl[] = "/tmp/zqdesXXXXXX";
        root_ = mkdtemp(tmpl);
        data_ = root_ + "/C/KORVO/DATOS";
        ASSERT_TRUE(MakeSampleCompany(data_, ""));
        std::ofstream(root_ + "/w.py") << kConfigWriter;
        std::ofstream(root_ + "/r.py") << kConfigReader;
        const std::string w = RunCmd("/usr/bin/python3 " + root_ + "/w.py " + data_ + " 2>&1", &st);
        ASSERT_EQ(st, 0) << w;
        dbf_ = ReadFile(data_ + "/VLCNF01.DBF");
        fpt_ = ReadFile(data_ + "/VLCNF01.FPT");
    }
    void TearDown() override {
        if (!root_.empty()) (void)std::system(("rm -rf '" + root_ + "'").c_str());
    }
    std::vector<std::string> Stored() {
        int st = -1;
        const std::string out = RunCmd("/usr/bin/python3 " + root_ + "/r.py " + data_ + " 2>&1", &st);
        EXPECT_EQ(st, 0) << out;
        std::vector<std::string> lines;
        std::istringstream in(out);
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }
    bool Unchanged() { return ReadFile(data_ + "/VLCNF01.DBF") == dbf_ && ReadFile(data_ + "/VLCNF01.FPT") == fpt_; }
    std::unique_ptr<TZqwinSession> Open() {
        auto s = std::make_unique<TZqwinSession>(std::vector<std::string>{"ZQ7MANTX", "VLEMP"},
                                                 std::vector<std::string>{"ZQ_DRIVES=" + root_});
        // The maintenance window of VLEMP, the designer over it.
        window_ = s->WaitWindow("^VLEMP01$");
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        return s;
    }
    // A click on the designer's SAL, the rightmost button of its row at the
    // foot of the window.
    void ClickSal() {
        int st = -1;
        const std::string out = RunCmd("xdotool getwindowgeometry --shell " + window_ + " 2>&1", &st);
        int x = 0, y = 0, w = 0, h = 0;
        std::istringstream in(out);
        for (std::string l; std::getline(in, l);) {
            if (l.rfind("X=", 0) == 0) x = std::atoi(l.c_str() + 2);
            if (l.rfind("Y=", 0) == 0) y = std::atoi(l.c_str() + 2);
            if (l.rfind("WIDTH=", 0) == 0) w = std::atoi(l.c_str() + 6);
            if (l.rfind("HEIGHT=", 0) == 0) h = std::atoi(l.c_str() + 7);
        }
        RunCmd("xdotool mousemove " + std::to_string(x + w - 25) + " " + std::to_string(y + h - 22) + " click 1 2>&1",
               &st);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    // The screen position of the designer's first page: its window's place
    // plus where the page's box lies in it (the window's page control, its
    // page, the frame on it and the box inside the frame).
    void BoxOrigin(int& X, int& Y) {
        int st = -1;
        const std::string out = RunCmd("xdotool getwindowgeometry --shell " + window_ + " 2>&1", &st);
        X = Y = 0;
        std::istringstream in(out);
        for (std::string l; std::getline(in, l);) {
            if (l.rfind("X=", 0) == 0) X = std::atoi(l.c_str() + 2);
            if (l.rfind("Y=", 0) == 0) Y = std::atoi(l.c_str() + 2);
        }
        X += 24;
        Y += 76;
    }
    // A press at (X, Y), moves in Steps steps to (X + Dx, Y + Dy), a release.
    static void Drag(int X, int Y, int Dx, int Dy, int Steps = 4) {
        int st = -1;
        const auto run = [&](const std::string& a) {
            RunCmd("xdotool " + a + " 2>&1", &st);
            std::this_thread::sleep_for(std::chrono::milliseconds(80));
        };
        run("mousemove " + std::to_string(X) + " " + std::to_string(Y));
        run("mousedown 1");
        for (int k = 1; k <= Steps; ++k)
            run("mousemove " + std::to_string(X + Dx * k / Steps) + " " + std::to_string(Y + Dy * k / Steps));
        run("mouseup 1");
    }
    std::string root_, data_, dbf_, fpt_, window_;
};

const std::vector<std::string> kStored = {
    "record C_OTRO",
    "data sin cambios",
    "record C_EXTRA_VLEMP",
    "hoja Datos",
    "etiqueta 20 8 - - - Empleador - - -",
    "editor 101 40 - - E_XCODIGO - 13 42 Codigo",
    "editor 101 90 - - E_XFECHA - 13 92 Fecha",
    "marco 300 20 120 80 - Otros - - -",
};

TEST_F(ExtraFieldDesignerSession, DraggedFieldIsStoredWhereItLandedCrosscheck) {
    ASSERT_EQ(Stored(), kStored);
    auto s = Open();
    ASSERT_FALSE(window_.empty()) << s->ErrorOutput();
    int x = 0, y = 0;
    BoxOrigin(x, y);
    // Grab the code's edit well inside it and move it by (+40, +24).
    Drag(x + 101 + 12, y + 40 + 8, 40, 24);
    s->Key("Return");
    ASSERT_EQ(s->WaitExit(), 0) << s->ErrorOutput();
    std::vector<std::string> expected = kStored;
    expected[5] = "editor 141 64 - - E_XCODIGO - 53 66 Codigo";
    // The two empty pages are written too, named as the older program names
    // an empty page (text 222 of the language library).
    expected.push_back("hoja Campos Extra");
    expected.push_back("hoja Campos Extra");
    EXPECT_EQ(Stored(), expected);
}

TEST_F(ExtraFieldDesignerSession, BandPickedFieldsMoveTogetherCrosscheck) {
    auto s = Open();
    ASSERT_FALSE(window_.empty()) << s->ErrorOutput();
    int x = 0, y = 0;
    BoxOrigin(x, y);
    // A band over both fields and their labels, then one of them dragged by
    // (+20, +10): all four move, the free label and the frame stay.
    Drag(x + 5, y + 30, 245, 90);
    Drag(x + 101 + 12, y + 40 + 8, 20, 10);
    s->Key("Return");
    ASSERT_EQ(s->WaitExit(), 0) << s->ErrorOutput();
    std::vector<std::string> expected = kStored;
    expected[5] = "editor 121 50 - - E_XCODIGO - 33 52 Codigo";
    expected[6] = "editor 121 100 - - E_XFECHA - 33 102 Fecha";
    expected.push_back("hoja Campos Extra");
    expected.push_back("hoja Campos Extra");
    EXPECT_EQ(Stored(), expected);
}

TEST_F(ExtraFieldDesignerSession, FieldsLinedUpFromThePopUpMenuCrosscheck) {
    auto s = Open();
    ASSERT_FALSE(window_.empty()) << s->ErrorOutput();
    int x = 0, y = 0;
    BoxOrigin(x, y);
    // Both fields by a band, a Shift+right click on one (a plain one would
    // leave it alone selected), "Alineament Vertical"
    // (the fourth item, after the disabled properties): the date field and
    // its label go up to the code's top and its label's.
    Drag(x + 5, y + 30, 245, 90);
    int st = -1;
    RunCmd("xdotool mousemove " + std::to_string(x + 101 + 12) + " " + std::to_string(y + 90 + 8) +
               " keydown shift click 3 keyup shift 2>&1",
           &st);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    s->Key("Down Down Down Return");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    s->Key("Return");
    ASSERT_EQ(s->WaitExit(), 0) << s->ErrorOutput();
    std::vector<std::string> expected = kStored;
    expected[6] = "editor 101 40 - - E_XFECHA - 13 42 Fecha";
    expected.push_back("hoja Campos Extra");
    expected.push_back("hoja Campos Extra");
    EXPECT_EQ(Stored(), expected);
}

TEST_F(ExtraFieldDesignerSession, FrameResizedByItsCornerHandleCrosscheck) {
    auto s = Open();
    ASSERT_FALSE(window_.empty()) << s->ErrorOutput();
    int x = 0, y = 0;
    BoxOrigin(x, y);
    // A click on the frame shows its handles; the bottom right one is
    // dragged by (+30, +20); a jump that would make it 40 wide is refused.
    Drag(x + 310, y + 60, 0, 0);
    Drag(x + 300 + 120, y + 20 + 80, 30, 20);
    Drag(x + 300 + 150, y + 20 + 100, -110, 0, 1);
    s->Key("Return");
    ASSERT_EQ(s->WaitExit(), 0) << s->ErrorOutput();
    std::vector<std::string> expected = kStored;
    expected[7] = "marco 300 20 150 100 - Otros - - -";
    expected.push_back("hoja Campos Extra");
    expected.push_back("hoja Campos Extra");
    EXPECT_EQ(Stored(), expected);
}

TEST_F(ExtraFieldDesignerSession, RowDraggedFromTheFieldListLandsUnderTheMouseCrosscheck) {
    auto s = Open();
    ASSERT_FALSE(window_.empty()) << s->ErrorOutput();
    int x = 0, y = 0;
    BoxOrigin(x, y);
    // The field list opens beside the designer; its first row is a free label.
    int st = -1;
    std::string list;
    for (int k = 0; k < 50 && list.empty(); ++k) {
        // The test's own X server shows only this program's windows.
        std::istringstream ids(RunCmd("xdotool search --onlyvisible --name . 2>/dev/null", &st));
        for (std::string id; std::getline(ids, id);)
            if (!id.empty() && id != window_) list = id;
        if (list.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_FALSE(list.empty()) << "no field list";
    const std::string geometry = RunCmd("xdotool getwindowgeometry --shell " + list + " 2>&1", &st);
    int lx = 0, ly = 0;
    std::istringstream in(geometry);
    for (std::string l; std::getline(in, l);) {
        if (l.rfind("X=", 0) == 0) lx = std::atoi(l.c_str() + 2);
        if (l.rfind("Y=", 0) == 0) ly = std::atoi(l.c_str() + 2);
    }
    Drag(lx + 20, ly + 10, (x + 300) - (lx + 20), (y + 200) - (ly + 10));
    s->Key("Return");
    ASSERT_EQ(s->WaitExit(), 0) << s->ErrorOutput();
    const std::vector<std::string> stored = Stored();
    ASSERT_GE(stored.size(), 6u);
    EXPECT_EQ(stored[4], kStored[4]);
    EXPECT_EQ(stored[5].rfind("etiqueta 300 200 - - - ", 0), 0u) << stored[5];
    EXPECT_EQ(stored[6], kStored[5]);
    EXPECT_EQ(stored[7], kStored[6]);
    EXPECT_EQ(stored[8], kStored[7]);
}

TEST_F(ExtraFieldDesignerSession, FieldLabelRenamedInItsPropertiesCrosscheck) {
    auto s = Open();
    ASSERT_FALSE(window_.empty()) << s->ErrorOutput();
    int x = 0, y = 0;
    BoxOrigin(x, y);
    // A double click on the date field opens its properties (no value list
    // for a date): a new label text, Enter to OK and Enter again.
    int st = -1;
    RunCmd("xdotool mousemove " + std::to_string(x + 101 + 12) + " " + std::to_string(y + 90 + 8) +
               " click --repeat 2 --delay 80 1 2>&1",
           &st);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    s->Type("Alta");
    s->Key("Return");
    s->Key("Return");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    s->Key("Return");
    ASSERT_EQ(s->WaitExit(), 0) << s->ErrorOutput();
    std::vector<std::string> expected = kStored;
    expected[6] = "editor 101 90 - - E_XFECHA - 13 92 Alta";
    expected.push_back("hoja Campos Extra");
    expected.push_back("hoja Campos Extra");
    EXPECT_EQ(Stored(), expected);
}

TEST_F(ExtraFieldDesignerSession, SalAndNoLeaveTheTableAsItWas) {
    auto s = Open();
    ASSERT_FALSE(window_.empty()) << s->ErrorOutput();
    int x = 0, y = 0;
    BoxOrigin(x, y);
    Drag(x + 101 + 12, y + 90 + 8, 30, 10);
    // The window's own keys (its exit, its record arrows) do nothing under the designer.
    s->Key("Escape Right F3");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(s->Running()) << s->ErrorOutput();
    ClickSal();
    // The question whether to keep the changes: Esc answers No.
    ASSERT_TRUE(s->Running()) << "the designer left without asking";
    s->Key("Escape");
    ASSERT_EQ(s->WaitExit(), 0) << s->ErrorOutput();
    EXPECT_TRUE(Unchanged());
}

TEST_F(ExtraFieldDesignerSession, SalWithoutChangesAsksNothing) {
    auto s = Open();
    ASSERT_FALSE(window_.empty()) << s->ErrorOutput();
    ClickSal();
    ASSERT_EQ(s->WaitExit(), 0) << s->ErrorOutput();
    EXPECT_TRUE(Unchanged());
}

}  // namespace
