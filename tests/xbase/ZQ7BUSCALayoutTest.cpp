// The code lookup's image mode, its saved columns and their configuration,
// over a products table, a company settings table, record pictures and
// layout files written by python3-dbf and a python script; the layout the
// lookup stores is read back by that script as well.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QTimer>
#include <QtTest/QTest>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/TestDirs.h"
#include "ZQ7TAULAFixture.h"
#include "tests/platform/sql/TestServers.h"
#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7Memo.h"
#include "controls/windows/ZQ7SGRID.h"
#include "core/Stdutils.h"
#include "core/ZQ7Fitxers.h"
#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "platform/db/DB.h"
#include "platform/ui/windows/Forms.h"
#include "platform/ui/windows/QtBridge.h"
#include "platform/ui/windows/StdCtrls.h"
#include "xbase/CampoDefs.h"
#include "xbase/windows/ZQ7BUSCA.h"
#include "xbase/ZQ7TAULA.h"

namespace {

// The products, the company settings and two pictures: ART001's own to the
// company (red, 40 x 40), ART002's shared by every company (blue, 30 x 60);
// ART003 has none.
const char* const kWriter =
    "import dbf, sys, os, struct\n"
    "d = sys.argv[1]\n"
    "t = dbf.Table(d + '/VLPRO01.DBF', 'P_CODIGO C(8); P_NOMBRE C(30); P_IMAGEN C(8); P_PRECIO N(8,2); "
    "P_FAMILIA C(12)', dbf_type='db3', codepage='cp850')\n"
    "t.open(dbf.READ_WRITE)\n"
    "for r in [('ART001', 'TORNILLO ROJO', 'ART001', 1.5, 'FERRETERIA'),\n"
    "          ('ART002', 'TUERCA AZUL', 'ART002', 0.75, 'FERRETERIA'),\n"
    "          ('ART003', 'ARANDELA', '', 0.1, 'VARIOS')]:\n"
    "    t.append(r)\n"
    "t.close()\n"
    "cf = dbf.Table(d + '/CFG.DBF', 'I_IMAGENES C(1)', dbf_type='db3')\n"
    "cf.open(dbf.READ_WRITE); cf.append((sys.argv[2],)); cf.close()\n"
    "os.makedirs(d + '/IMG', exist_ok=True)\n"
    "def bmp(name, w, h, bgr):\n"
    "    row = (w * 3 + 3) // 4 * 4\n"
    "    data = b''.join(bytes(bgr) * w + b'\\0' * (row - w * 3) for _ in range(h))\n"
    "    head = struct.pack('<2sIHHI', b'BM', 54 + len(data), 0, 0, 54)\n"
    "    info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)\n"
    "    open(d + '/IMG/' + name, 'wb').write(head + info + data)\n"
    "bmp('VLPRO$Z001$$ART001.BMP', 40, 40, [0, 0, 255])\n"
    "bmp('VLPROART002.BMP', 30, 60, [255, 0, 0])\n";

// A grid layout file as the component-stream values it is made of:
// "write FILE FLAG NAME WIDTH ..." writes one, "read FILE" prints each
// column as "NAME WIDTH" and then the flag.
const char* const kLayout =
    "import sys, struct\n"
    "def text(t):\n"
    "    b = t.encode('ascii'); return bytes([6, len(b)]) + b\n"
    "def num(v):\n"
    "    if -128 <= v <= 127: return bytes([2]) + struct.pack('<b', v)\n"
    "    if -32768 <= v <= 32767: return bytes([3]) + struct.pack('<h', v)\n"
    "    return bytes([4]) + struct.pack('<i', v)\n"
    "if sys.argv[1] == 'write':\n"
    "    a = sys.argv[4:]\n"
    "    cols = b''.join(text(a[i]) + num(int(a[i + 1])) for i in range(0, len(a), 2))\n"
    "    data = bytes([1]) + text('VERSION') + num(2) + cols + bytes([0]) + text('') + "
    "bytes([9 if sys.argv[3] == '1' else 8])\n"
    "    open(sys.argv[2], 'wb').write(data)\n"
    "else:\n"
    "    b = open(sys.argv[2], 'rb').read(); p = 1\n"
    "    assert b[0] == 1\n"
    "    def value():\n"
    "        global p\n"
    "        k = b[p]; p += 1\n"
    "        if k == 6:\n"
    "            n = b[p]; p += 1; s = b[p:p + n].decode('ascii'); p += n; return s\n"
    "        if k == 2: v = struct.unpack('<b', b[p:p + 1])[0]; p += 1; return v\n"
    "        if k == 3: v = struct.unpack('<h', b[p:p + 2])[0]; p += 2; return v\n"
    "        if k == 4: v = struct.unpack('<i', b[p:p + 4])[0]; p += 4; return v\n"
    "        raise Exception('value kind %d' % k)\n"
    "    while b[p] != 0:\n"
    "        n = value(); w = value()\n"
    "        if n != 'VERSION': print(n, w)\n"
    "    p += 1\n"
    "    value()\n"
    "    print('FLAG', {9: 1, 8: 0}[b[p]])\n";

// Prepares table number 9 and the globals the lookup reads. A test calls Write first for the files
// and the settings, then may place a layout with Python, opens the table with OpenProducts and
// drives the window through Show. Exceptions caught by the application gather in errors_, which
// each test expects to be empty at its end.
class CodeLookupLayoutTest : public ZQ7TAULAFixture {
protected:
    void SetUp() override {
        ZQ7TAULAFixture::SetUp();
        // Without a display Qt needs the offscreen platform, chosen before the application is
        // initialized; the last argument 0 keeps a platform already set in the environment.
        if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
        Application->Initialize();
        Application->OnException = [this](TObject*, const std::exception& e) { errors_.push_back(e.what()); };
        auto& g = *ZQ7GLOB;
        // This letter follows the table name in the layout's file name: VLPRO and A give the
        // VLPROA.CNB of LayoutFile.
        g.UserLetter = 'A';
        g.Fitxers[9].Name = "VLPRO";
        // The same two expressions, in the same order, as the tags Write puts in the index.
        g.Fitxers[9].Tags = MakeTagList({"P_CODIGO", "UPPER(P_NOMBRE)"});
        // Names, widths and decimals repeat the structure the python writer gives the table, such
        // as P_PRECIO with 8 and 2 for N(8,2); a change in one has to be made in the other.
        auto defs = std::make_shared<TCampoDefs>();
        defs->Add("P_CODIGO", 8, 0, 0, 1);
        defs->Add("P_NOMBRE", 30, 0, 0, 2);
        defs->Add("P_IMAGEN", 8, 0, 0, 0);
        defs->Add("P_PRECIO", 8, 2, 5, 2);
        defs->Add("P_FAMILIA", 12, 0, 0, 2);
        g.Fitxers[9].FieldDefs = defs;
        std::ofstream(root_ + "/layout.py") << kLayout;
    }
    // The global pointer to the settings is cleared before the table it points to is destroyed,
    // and slot 9 gets a plain definition again so that nothing of the products stays behind. The
    // base fixture comes last, since the globals are still used here.
    void TearDown() override {
        Application->OnException = nullptr;
        auto& g = *ZQ7GLOB;
        g.CompanySettings = nullptr;
        g.Idioma.reset();
        settings_.reset();
        g.UserLetter = ' ';
        g.Fitxers[9] = ZQ7DefFitx();
        g.Fitxers[9].Name = "F9";
        ZQ7TAULAFixture::TearDown();
    }
    // The tables by python3-dbf; the index by our engine.
    void Write(const char* Images) {
        std::string out;
        // A trial import shows whether the dbf module is there. The output is read to its end
        // before pclose, whose status decides; a pipe that could not be opened counts as missing
        // too.
        FILE* p = ::popen("/usr/bin/python3 -c 'import dbf' 2>&1", "r");
        char buf[256];
        while (p && std::fgets(buf, sizeof buf, p)) out += buf;
        if ((p ? ::pclose(p) : -1) != 0) SKIP_OR_FAIL_MISSING("python3-dbf missing: " + out);
        std::ofstream(root_ + "/w.py") << kWriter;
        // The script gets the data folder and the letter for I_IMAGENES: S where the company shows
        // images, N where it does not.
        ASSERT_EQ(std::system(("/usr/bin/python3 " + root_ + "/w.py " + root_ + "/D/DATOS " + Images).c_str()), 0);
        TZQ7Taula* t = NewTable();
        t->SetSubdir("D:\\DATOS");
        t->SetTableName("VLPRO01.DBF");
        // The index is built with the table opened exclusively, so it has to be closed again
        // before OpenProducts opens the same file.
        t->SetExclusive(true);
        t->OpenWithRetry();
        t->TagDefinitions = {{"TAG1", "P_CODIGO", "", false, false}, {"TAG2", "UPPER(P_NOMBRE)", "", false, false}};
        CreateIndexFile(t, "VLPRO01.CDX");
        t->Close();
        tables_.clear();
        // The fixture owns this table while the global keeps only a bare pointer to it, so whoever
        // resets settings_ must clear CompanySettings first.
        settings_ = std::make_unique<TZQ7Taula>(nullptr);
        settings_->SetSubdir("D:\\DATOS");
        settings_->SetTableName("CFG.DBF");
        settings_->OpenWithRetry();
        ZQ7GLOB->CompanySettings = settings_.get();
    }
    std::string LayoutFile() const { return root_ + "/D/DATOS/VLPROA.CNB"; }
    // Answers the status of pclose, 0 when the script succeeded and -1 when it could not be
    // started. Error output is joined to the normal one, so Out holds the python trace after a
    // failure.
    int Python(const std::string& Args, std::string* Out = nullptr) {
        FILE* p = ::popen(("/usr/bin/python3 " + root_ + "/layout.py " + Args + " 2>&1").c_str(), "r");
        char buf[256];
        std::string out;
        while (p && std::fgets(buf, sizeof buf, p)) out += buf;
        if (Out) *Out = out;
        return p ? ::pclose(p) : -1;
    }
    // Number 9 is the slot SetUp fills; the table and its index must have been made by Write.
    TZQ7Taula* OpenProducts() {
        TZQ7Taula* t = NewTable();
        OpenTableByNumber(t, 9);
        return t;
    }
    static void pump() { Application->ProcessMessages(); }
    // The key goes to the control that has the focus at that moment, so a test has to bring the
    // focus where it wants it; the pending events are handled before returning.
    static void key(Qt::Key k) {
        QTest::keyClick(FocusedControl()->Handle(), k);
        pump();
    }
    static void click(TControl* c, QPoint at) {
        QTest::mouseClick(c->Handle(), Qt::LeftButton, Qt::NoModifier, at);
        pump();
    }
    static void click(TControl* c) { click(c, QPoint(c->Width() / 2, c->Height() / 2)); }
    // Runs Script in the modal window Ready accepts, once it is up.
    static void OnModal(const std::function<bool(TCustomForm&)>& Ready, const std::function<void(TCustomForm&)>& Script,
                        bool* Ran) {
        // The call returns at once and the script runs later from the event loop of the modal
        // window, so the functions are copied into the timer. Ran and whatever the script holds by
        // reference must still exist by then.
        QTimer::singleShot(0, [=] {
            QWidget* modal = QApplication::activeModalWidget();
            auto* form = modal ? dynamic_cast<TCustomForm*>(ControlOfWidget(modal)) : nullptr;
            // No modal window yet, one already closing or one Ready turns down: the timer is set
            // again, so a hook can be armed well before its window exists.
            if (!form || form->ModalResult != mrNone || !Ready(*form)) {
                OnModal(Ready, Script, Ran);
                return;
            }
            // The window is made active so that its control takes the focus, which key() needs.
            QApplication::setActiveWindow(modal);
            pump();
            *Ran = true;
            Script(*form);
            // A script that returns early, as after a failed ASSERT, would leave the modal window
            // open and the test waiting for good; cancelling lets the caller go on.
            if (form->ModalResult == mrNone) form->ModalResult = mrCancel;
        });
    }
    static bool Named(TCustomForm& Form, const char* Name) { return Form.FindComponent(Name) != nullptr; }
    // The hook is armed before ShowCodeLookup, which does not return until the window closes. The
    // check on ran tells a lookup that was really driven from one that ended without its script.
    int Show(TBuscar& lookup, const std::function<void(TCustomForm&)>& Script) {
        bool ran = false;
        OnModal([](TCustomForm& f) { return Named(f, "Lista"); }, Script, &ran);
        const int result = ShowCodeLookup(lookup);
        EXPECT_TRUE(ran);
        return result;
    }
    std::unique_ptr<TZQ7Taula> settings_;
    std::vector<std::string> errors_;
};

// Null stands both for a name that is not in the form and for a component of another type.
template <class T>
T* Find(TCustomForm& form, const char* name) {
    return dynamic_cast<T*>(form.FindComponent(name));
}

// The saved layout asks for the images column; the company shows images and
// the table has an image field: the image grid shows each record's picture
// (the company's own before the shared one) with the list's columns beside
// it, and the keys and the mouse move through it. Without either, the list
// is shown. A layout that keeps nothing after the search columns but the
// images choice keeps that choice.
TEST_F(CodeLookupLayoutTest, ImageModeDrawsEachRecordsPictureBesideItsColumns) {
    struct Case {
        const char* companyImages;
        const char* flag;
        const char* columns;  // saved after the search ones
        bool imageMode;
    };
    // Image mode needs the company's S and the layout's flag 1 together; the second and third
    // cases take away one each. The last has no saved column, so only the flag can bring the image
    // grid.
    const Case cases[] = {{"S", "1", " P_PRECIO 70", true},
                          {"S", "0", " P_PRECIO 70", false},
                          {"N", "1", " P_PRECIO 70", false},
                          {"S", "1", "", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.companyImages) + c.flag + c.columns);
        Write(c.companyImages);
        // The columns text brings its own leading blank: " P_PRECIO 70" becomes two more
        // arguments, and the empty text adds none. The file has to be there before the lookup
        // opens.
        ASSERT_EQ(Python(std::string("write ") + LayoutFile() + " " + c.flag + c.columns), 0);
        const int columns = *c.columns ? 3 : 2;
        TZQ7Taula* t = OpenProducts();
        TDataSource source(nullptr);
        source.SetDataSet(t);
        TBuscar lookup;
        lookup.DataSources[0] = &source;
        lookup.AllowSecondKey = true;
        const int result = Show(lookup, [&](TCustomForm& form) {
            auto* list = Find<TZQ7SGrid>(form, "Lista");
            auto* images = Find<TZQ7SGrid>(form, "DBGridAmbImatges");
            ASSERT_NE(list, nullptr);
            ASSERT_EQ(list->ColCount(), columns);  // code, name and the saved price
            if (columns == 3) EXPECT_EQ(list->Cells(2, 0), "P_PRECIO");
            // In image mode the list is hidden but still filled, and its cursor is compared with
            // that of the image grid below.
            EXPECT_EQ(list->Visible(), !c.imageMode);
            if (!c.imageMode) {
                EXPECT_TRUE(!images || !images->Visible());
                key(Qt::Key_Escape);
                return;
            }
            ASSERT_NE(images, nullptr);
            EXPECT_TRUE(images->Visible());
            auto* code = Find<TControl>(form, "CodiBusca");
            auto* name = Find<TControl>(form, "ConcepteBusca");
            for (const char* n : {"LBusca1", "LBusca2"}) {
                auto* l = Find<TLabel>(form, n);
                ASSERT_NE(l, nullptr) << n;
                EXPECT_TRUE(l->Visible());
            }
            EXPECT_EQ(Find<TLabel>(form, "LBusca1")->Caption(), list->Cells(0, 0));
            // The edits one under the other, right of the pictures, the grid under them.
            const int first = images->ColWidths[0];
            // The picture cell is square, and its side is at least 57 pixels with three columns
            // and 38 with two.
            EXPECT_EQ(images->DefaultRowHeight, first);
            EXPECT_GE(first, 19 * columns);
            EXPECT_EQ(code->Left(), images->Left() + first + 3);
            EXPECT_EQ(name->Top(), code->Top() + 25);
            EXPECT_EQ(images->Top(), name->Top() + 25);
            // One row for each record and no title row, so row 0 here is row 1 of the list.
            EXPECT_EQ(images->RowCount(), 3);
            const QImage shot = images->Handle()->grab().toImage();
            // The distance from one row to the next includes the grid line; the middle of row r
            // lies at r * row + row / 2.
            const int row = images->DefaultRowHeight + images->GridLineWidth;
            auto centre = [&](int r) { return shot.pixelColor(first / 2, r * row + row / 2); };
            // The writer gives bitmap pixels as blue, green, red, so its [0, 0, 255] is the red
            // expected here.
            EXPECT_EQ(centre(0), QColor(255, 0, 0));  // ART001: the company's own picture
            EXPECT_EQ(centre(1), QColor(0, 0, 255));  // ART002: the shared one
            // Only the two other pictures' colours are ruled out, which leaves the background of
            // an empty cell free.
            EXPECT_NE(centre(2), QColor(255, 0, 0));  // ART003: none
            EXPECT_NE(centre(2), QColor(0, 0, 255));
            if (const char* shots = std::getenv("ZQ_SCREENSHOT_DIR"))
                form.Handle()->grab().save(QString::fromStdString(std::string(shots) + "/code-lookup-images.png"), "PNG", 9);
            key(Qt::Key_Down);
            EXPECT_EQ(images->Row(), 1);
            EXPECT_EQ(list->Row(), 2);
            // The click falls 20 pixels past the picture column, in the middle of the third row,
            // so it also shows that the columns beside a picture select its record.
            click(images, QPoint(first + 20, 2 * row + row / 2));
            EXPECT_EQ(images->Row(), 2);
            EXPECT_EQ(list->Row(), 3);
            key(Qt::Key_Return);
        });
        // Return accepts and gives 1, with the table left on the record clicked last; Escape
        // cancels and gives 2.
        EXPECT_EQ(result, c.imageMode ? 1 : 2);
        if (c.imageMode) EXPECT_EQ(TrimRight(t->FieldByName("P_CODIGO")->AsString()), "ART003");
        // The next case writes the same files anew, so the products and the settings are let go
        // first, the global pointer before its table.
        tables_.clear();
        ZQ7GLOB->CompanySettings = nullptr;
        settings_.reset();
    }
    EXPECT_TRUE(errors_.empty()) << errors_.front();
}

// The configuration, in Catalan, adds the price and the family after the
// search columns and moves the price up; the window is shown again with them. A column
// widened by dragging its title border is stored when the window closes, and
// the next lookup shows the stored columns at their widths.
TEST_F(CodeLookupLayoutTest, CrosscheckConfiguredColumnsShowAndTheirLayoutIsStoredOnClose) {
    Write("S");
    // ZQ_BIN_DIR in the environment goes before the directory built in; an empty value counts as
    // not set.
    const char* bin = std::getenv("ZQ_BIN_DIR");
    ZQ7GLOB->Idioma = std::make_unique<TZQ7Idioma>();
    ZQ7GLOB->Idioma->Library = std::make_unique<TFitxerDLL>();
    ZQ7GLOB->Idioma->Library->SetFitxer(std::string(bin && *bin ? bin : ZQ_BIN_DIR_DEFAULT) + "/TRVLNG02.DLL");
    // The captions compared below come from this library, so the test stops here if it did not
    // load.
    ASSERT_TRUE(ZQ7GLOB->Idioma->HasLibrary());
    TZQ7Taula* t = OpenProducts();
    TDataSource source(nullptr);
    source.SetDataSet(t);
    TBuscar lookup;
    lookup.DataSources[0] = &source;
    bool dialogRan = false, againRan = false;
    // The width measured after the drag, kept outside the scripts to be compared with the stored
    // file and with the next lookup.
    int widened = 0;
    const int result = Show(lookup, [&](TCustomForm& form) {
        auto* list = Find<TZQ7SGrid>(form, "Lista");
        auto* configure = Find<TZQ7BotoBase>(form, "BotoConfigurar");
        ASSERT_TRUE(list && configure);
        EXPECT_EQ(list->ColCount(), 2);
        EXPECT_TRUE(configure->Enabled());
        // Both hooks are armed before the button is clicked. This one waits for a window with
        // Disponibles; the later one waits for a list of four columns, so it lets the first
        // lookup, with two, and the dialog go by.
        OnModal([](TCustomForm& f) { return Named(f, "Disponibles"); }, [&](TCustomForm& dialog) {
            auto* available = Find<TZQ7SGrid>(dialog, "Disponibles");
            auto* shown = Find<TZQ7SGrid>(dialog, "Presentados");
            ASSERT_TRUE(available && shown);
            EXPECT_EQ(dialog.Caption(), " Columnes de la cerca");
            EXPECT_EQ(Find<TLabel>(dialog, "LDisponibles")->Caption(), "Camps disponibles");
            EXPECT_EQ(Find<TLabel>(dialog, "LPresentados")->Caption(), "Columnes presentades");
            auto* images = Find<TZQ7CheckBox>(dialog, "CheckImatges");
            ASSERT_NE(images, nullptr);
            EXPECT_EQ(images->Caption(), "Veure imatges");  // the products have pictures
            EXPECT_TRUE(images->Visible());
            EXPECT_FALSE(images->Checked());
            // The fields that may follow the search columns.
            ASSERT_EQ(available->RowCount(), 4);
            EXPECT_EQ(available->Cells(0, 1), "P_IMAGEN");
            EXPECT_EQ(available->Cells(0, 3), "P_FAMILIA");
            const int row = available->DefaultRowHeight + available->GridLineWidth;
            // The lower row is taken first, so the price stays in row 2 even though the family has
            // been moved out from below it.
            click(available, QPoint(20, 3 * row + row / 2));  // the family
            click(Find<TControl>(dialog, "Afegir"));
            click(available, QPoint(20, 2 * row + row / 2));  // the price, after it
            click(Find<TControl>(dialog, "Afegir"));
            EXPECT_EQ(shown->Cells(0, 1), "P_FAMILIA");
            EXPECT_EQ(shown->Cells(0, 2), "P_PRECIO");
            // No row of the shown list has been clicked, so the button acts on the column added
            // last, the price.
            click(Find<TControl>(dialog, "Pujar"));
            EXPECT_EQ(shown->Cells(0, 1), "P_PRECIO");
            EXPECT_EQ(shown->Cells(0, 2), "P_FAMILIA");
            if (const char* shots = std::getenv("ZQ_SCREENSHOT_DIR"))
                dialog.Handle()->grab().save(QString::fromStdString(std::string(shots) + "/code-lookup-columns.png"), "PNG", 9);
            click(Find<TControl>(dialog, "Aceptar"));
        }, &dialogRan);
        // The window is shown again with the chosen columns.
        OnModal([](TCustomForm& f) {
            auto* l = dynamic_cast<TZQ7SGrid*>(f.FindComponent("Lista"));
            return l && l->ColCount() == 4;
        }, [&](TCustomForm& again) {
            auto* l = Find<TZQ7SGrid>(again, "Lista");
            ASSERT_NE(l, nullptr);
            EXPECT_EQ(l->Cells(2, 0), "P_PRECIO");
            EXPECT_EQ(l->Cells(3, 0), "P_FAMILIA");
            EXPECT_EQ(l->Cells(0, 1), "ART001");
            EXPECT_EQ(l->Cells(3, 1), "FERRETERIA");
            EXPECT_EQ(l->Cells(3, 3), "VARIOS");
            // The price's right border dragged 30 pixels to the right.
            int col = -1, r = -1, x = 0;
            // Sweeps the title row until column 3 is hit. The loop adds one more to x after the
            // hit, so x - 2 is the last pixel before that column: if it starts at 200, x ends at
            // 201 and the border is 199.
            for (; x < l->Width() && col != 3; ++x) l->MouseToCell(x, 3, col, r);
            const int border = x - 2, before = l->ColWidths[2];
            QTest::mousePress(l->Handle(), Qt::LeftButton, Qt::NoModifier, QPoint(border, 5));
            QTest::mouseMove(l->Handle(), QPoint(border + 30, 5));
            QTest::mouseRelease(l->Handle(), Qt::LeftButton, Qt::NoModifier, QPoint(border + 30, 5));
            pump();
            widened = l->ColWidths[2];
            // Two pixels either way are allowed, since the grab point need not be exactly on the
            // border.
            EXPECT_GE(widened, before + 28);
            EXPECT_LE(widened, before + 32);
            // The lookup is left by cancelling, and the layout is expected in the file all the
            // same.
            key(Qt::Key_Escape);
        }, &againRan);
        click(configure);
    });
    EXPECT_EQ(result, 2);
    ASSERT_TRUE(dialogRan);
    ASSERT_TRUE(againRan);
    std::string stored;
    ASSERT_EQ(Python("read " + LayoutFile(), &stored), 0) << stored;
    // The script prints the columns in stored order, so a first line with the price shows that the
    // search columns are not saved and that the move up was kept.
    EXPECT_EQ(stored.substr(0, stored.find('\n')), "P_PRECIO " + std::to_string(widened));
    EXPECT_NE(stored.find("\nP_FAMILIA "), std::string::npos) << stored;
    // The images box was left unchecked in the dialog, hence the 0.
    EXPECT_NE(stored.find("FLAG 0"), std::string::npos) << stored;

    // A new TBuscar over the same source, so the columns and the width found here cannot be left
    // over in the first object. The script closes nothing itself; OnModal cancels the window after
    // it.
    TBuscar next;
    next.DataSources[0] = &source;
    Show(next, [&](TCustomForm& form) {
        auto* l = Find<TZQ7SGrid>(form, "Lista");
        ASSERT_NE(l, nullptr);
        ASSERT_EQ(l->ColCount(), 4);
        EXPECT_EQ(l->Cells(2, 0), "P_PRECIO");
        EXPECT_EQ(l->ColWidths[2], widened);
        EXPECT_EQ(l->Cells(3, 0), "P_FAMILIA");
    });
    EXPECT_TRUE(errors_.empty()) << errors_.front();
}

}  // namespace
