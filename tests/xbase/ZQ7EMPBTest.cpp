// Deleting a company from the company window, on a data folder python3-dbf
// wrote: exactly the company's files go (tables, memos, index files, images,
// and the duplicate only when asked), everything else stays byte for byte;
// a table in use, an unsafe file definition or a Cancel delete nothing.
#include <QApplication>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/TestDirs.h"
#include "XbaseToolsFixture.h"
#include "core/ZQ7DLG.h"
#include "core/ZQ7Funcions.h"
#include "platform/ui/windows/Forms.h"
#include "platform/ui/windows/QtBridge.h"
#include "tests/platform/sql/TestServers.h"
#include "xbase/DataConnections.h"
#include "xbase/MaintenanceLog.h"
#include "xbase/windows/ZQ7EMPB.h"
#include "xbase/windows/ZQ7EMPL.h"
#include "xbase/ZQ7EMPLDIR.h"
#include "xbase/ZQ7TAULA.h"
#include "xbase/ZQ7TRCDX.h"

namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;   // path under drive C -> content
using Names = std::set<std::string>;

int RunShell(const std::string& cmd) {
    const int st = std::system(cmd.c_str());
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

class CompanyDeletion : public XbaseToolsFixture {
protected:
    void SetUp() override {
        XbaseToolsFixture::SetUp();
        if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
        Application->Initialize();
        if (RunShell("/usr/bin/python3 -c 'import dbf' 2>/dev/null") != 0) {
            SKIP_OR_FAIL_MISSING("python3-dbf missing");
        }
        auto& g = *ZQ7GLOB;
        g.DataRoot = "C:\\KORVO\\";
        g.TablePrefix = "VL";
        g.ProgramCode = "VL";
        g.UserLetter = 'A';
        g.Fitxers[17].Name = "VLINI";
        g.Fitxers[18].Name = "VLEMP";
        g.Fitxers[19].Name = "VLOLD";
        g.Fitxers[20].Name = "";
        g.Fitxers[21].Name = "VLOTR";   // after the gap: no company file
        UndefinedCompanyTables = {"VLCAL"};
        MaintenanceLogClock = [] { return 45000.5; };
        MessageBoxHandler = [this](const std::string& m, uint8_t, uint16_t, int, const std::string&) {
            messages_.push_back(m);
            return answer_;
        };
        BeepHook = [](unsigned) {};
        OpenDataConnections();
        // One engine lock attempt and a clock that runs the table's waits at once.
        KvDBCS1->SetLockAttempts(1);
        KvDBCS2->SetLockAttempts(1);
        ZQ7TaulaServices.Now = [this] { return clock_ += 0.00001; };
    }
    void TearDown() override {
        // The older-format reader keeps engine contexts of these connections.
        FreeConverterEngines();
        FreeDataConnections();
        ZQ7TaulaServices = TZQ7TaulaServices();
        MessageBoxHandler = nullptr;
        BeepHook = nullptr;
        MaintenanceLogClock = nullptr;
        UndefinedCompanyTables.clear();
        XbaseToolsFixture::TearDown();
    }
    void MakeFolder(bool oldFormat = false) {
        const char* env = std::getenv("ZQ_TEST_DATA");
        const std::string script = std::string(env ? env : ZQ_TEST_DATA_DEFAULT) + "/companies/make_deletion_folder.py";
        ASSERT_EQ(RunShell("/usr/bin/python3 " + script + " " + root_ + "/C" + (oldFormat ? " old" : "")), 0);
    }
    Files Snapshot() {
        Files out;
        for (const auto& e : fs::recursive_directory_iterator(root_ + "/C")) {
            if (!e.is_regular_file()) continue;
            std::ifstream f(e.path(), std::ios::binary);
            out[fs::relative(e.path(), root_ + "/C").string()] = std::string(std::istreambuf_iterator<char>(f), {});
        }
        return out;
    }
    // The window over the folder, with its rows read and company 01 selected.
    std::unique_ptr<TZQ7FEMPL> OpenWindow() {
        auto w = std::make_unique<TZQ7FEMPL>(Application);
        w->CompanyTablePrefix = "VLINI";
        w->SetDataFolder("C:\\KORVO\\DATOS\\");
        w->Show();
        (void)QTest::qWaitForWindowActive(w->Handle(), 2000);
        for (int i = 0; i < 50 && w->FillNextCompanyRow(); ++i) {
        }
        w->Borrar->SetEnabled(true);   // as the windows that offer the deletion do
        return w;
    }
    static Files Without(Files f, const Names& gone) {
        for (const auto& n : gone) EXPECT_EQ(f.erase(n), 1u) << n << " was not there to begin with";
        return f;
    }
    std::vector<std::string> messages_;
    int answer_ = 1;
    double clock_ = 45000;
};

const Names kDataFiles = {
    "KORVO/DATOS/VLINI01.DBF", "KORVO/DATOS/VLINI01.FPT", "KORVO/DATOS/VLINI01.NT2", "KORVO/DATOS/VLEMP01.DBF",
    "KORVO/DATOS/VLEMP01.FPT", "KORVO/DATOS/VLEMP01.CDX", "KORVO/DATOS/VLEMP01.NT1", "KORVO/DATOS/VLOLD01.DBF",
    "KORVO/DATOS/VLOLD01.DBT", "KORVO/DATOS/VLCAL01.DBF", "KORVO/DATOS/VLCAL01.FPT", "KORVO/DATOS/VLCAL01.CDX"};
const Names kImages = {"KORVO/DATOS/IMG/VLabc$Z001$$1.JPG", "KORVO/DATOS/IMG/VLxyz$Z001$$"};
const Names kDuplicate = {"KORVO/DATOS/DUP/VLDUP01.DIR", "KORVO/DATOS/DUP/VLDUP01.Z01"};

Names Union(std::initializer_list<Names> sets) {
    Names out;
    for (const auto& s : sets) out.insert(s.begin(), s.end());
    return out;
}

// The grid's Delete key asks; OK deletes exactly the company's files. The
// duplicate is offered only when its header names the row's company and
// exercise, and goes only when its box is checked.
TEST_F(CompanyDeletion, DeletesExactlyTheCompanysFilesAndKeepsTheRestByteForByte) {
    const struct {
        const char* what;
        const char* header;   // replaces the duplicate's header; null keeps it
        bool checkDuplicate;
        Names gone;
        bool dialog;
    } cases[] = {
        {"matching duplicate, box checked", nullptr, true, Union({kDataFiles, kImages, kDuplicate}), true},
        {"matching duplicate, box left", nullptr, false, Union({kDataFiles, kImages}), true},
        {"duplicate of another exercise", "Empresa    TALLERES ROVIRA SL\r\nEjercicio  2023\r\n", false,
         Union({kDataFiles, kImages}), false},
        {"duplicate of another company", "Empresa    TALLERES ROVIRA\r\nEjercicio  2024\r\n", false,
         Union({kDataFiles, kImages}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(root_ + "/C/KORVO");
        MakeFolder();
        if (c.header) std::ofstream(root_ + "/C/KORVO/DATOS/DUP/VLDUP01.DIR", std::ios::binary) << c.header;
        const Files before = Snapshot();
        messages_.clear();
        auto w = OpenWindow();
        ASSERT_EQ(TrimBoth(w->GridEmp->Cells(w->NumberColumn, 1)), "01");
        ASSERT_EQ(TrimBoth(w->GridEmp->Cells(w->NameColumn, 1)), "TALLERES ROVIRA SL");
        ASSERT_EQ(TrimBoth(w->GridEmp->Cells(w->ExerciseColumn, 1)), "2024");
        bool dialogSeen = false;
        QTimer::singleShot(0, [&] {
            auto* d = dynamic_cast<TZQ7EMPBF*>(ControlOfWidget(QApplication::activeModalWidget()));
            if (!d) return;
            dialogSeen = true;
            (void)QTest::qWaitForWindowActive(d->Handle(), 2000);
            EXPECT_EQ(d->Caption(), w->Caption());
            EXPECT_NE(d->Texto->Caption().find("01"), std::string::npos);
            EXPECT_FALSE(d->BorrarDup->Checked());
            if (c.checkDuplicate) {
                QTest::mouseClick(d->BorrarDup->Handle(), Qt::LeftButton, {}, QPoint(6, 8));
                EXPECT_TRUE(d->BorrarDup->Checked());
            }
            QTest::mouseClick(d->Ok->Handle(), Qt::LeftButton);
        });
        w->GridEmp->SetFocus();
        QTest::keyClick(w->GridEmp->Handle(), Qt::Key_Delete);
        EXPECT_EQ(dialogSeen, c.dialog);
        EXPECT_EQ(messages_.size(), c.dialog ? 0u : 1u);   // the plain question
        Files after = Snapshot();
        const std::string log = "KORVO/VLTEAN.TXT";
        ASSERT_EQ(after.count(log), 1u);
        EXPECT_NE(after[log].find("Empresa: 001 - TALLERES ROVIRA SL\r\nCarpeta: C:\\KORVO\\DATOS\\"),
                  std::string::npos)
            << after[log];
        after.erase(log);
        EXPECT_EQ(after, Without(before, c.gone));
        // The list no longer holds the company; company 02 is left.
        EXPECT_EQ(TrimBoth(w->GridEmp->Cells(w->NumberColumn, 1)), "02");
        EXPECT_EQ(w->GridEmp->RowCount(), 2);
        EXPECT_TRUE(w->NumeroEmpresa->Text().empty());
    }
}

// Nothing at all is deleted when the question is cancelled, when a table of
// the company is in use, or when a file definition would reach outside the
// data folder; the last two say so (message 409).
TEST_F(CompanyDeletion, DeletesNothingWhenCancelledInUseOrUnsafe) {
    const struct {
        const char* what;
        int answer;
        const char* definition18;
        const char* held;   // a table of the company another program holds
        size_t messages;
        const char* said;   // the second message: the file in use, or why not
    } cases[] = {
        {"cancelled", 2, "VLEMP", nullptr, 1, ""},
        {"employees table in use", 1, "VLEMP", "VLEMP01.DBF", 2, "No se ha podido borrar la empresa"},
        {"calendar without definition in use", 1, "VLEMP", "VLCAL01.DBF", 2, "No se ha podido borrar la empresa"},
        {"definition with a folder", 1, "..\\VLEMP", nullptr, 2,
         "No se ha podido borrar la empresa: ZQ7EMPB: nombre de fichero no v\xE1lido: \"..\\VLEMP\""},
        {"definition with a wildcard", 1, "VL*", nullptr, 2,
         "No se ha podido borrar la empresa: ZQ7EMPB: nombre de fichero no v\xE1lido: \"VL*\""},
        {"definition with a drive", 1, "G:VLEMP", nullptr, 2,
         "No se ha podido borrar la empresa: ZQ7EMPB: nombre de fichero no v\xE1lido: \"G:VLEMP\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(root_ + "/C/KORVO");
        MakeFolder();
        // The unsafe definitions' own targets exist, so a deletion would show.
        std::ofstream(root_ + "/C/KORVO/VLEMP01.FPT") << "outside";
        // Without its header the duplicate is none: the plain question is asked.
        fs::remove(root_ + "/C/KORVO/DATOS/DUP/VLDUP01.DIR");
        ZQ7GLOB->Fitxers[18].Name = c.definition18;
        const Files before = Snapshot();
        messages_.clear();
        answer_ = c.answer;
        std::unique_ptr<TZQ7Taula> held;
        if (c.held) {
            held = std::make_unique<TZQ7Taula>(nullptr);
            held->SetSubdir("C:\\KORVO\\DATOS\\");
            held->SetTableName(c.held);
            held->SetExclusive(true);
            held->Open();
        }
        auto w = OpenWindow();
        w->NumeroEmpresa->SetFocus();
        QTest::keyClicks(w->NumeroEmpresa->Handle(), "1");
        QTest::keyClick(w->NumeroEmpresa->Handle(), Qt::Key_Delete);
        if (held) held->Close();
        EXPECT_EQ(messages_.size(), c.messages);
        if (c.messages == 2) {
            EXPECT_EQ(messages_[1], c.said);
        }
        EXPECT_EQ(Snapshot(), before);
        ZQ7GLOB->Fitxers[18].Name = "VLEMP";
    }
}

// A company table of the older format that the engine cannot open is
// deleted with the rest, without the test of the other tables.
TEST_F(CompanyDeletion, OlderFormatCompanyTableIsDeletedWithoutTheTest) {
    MakeFolder(true);
    const Files before = Snapshot();
    auto w = OpenWindow();
    w->NumeroEmpresa->SetFocus();
    QTest::keyClicks(w->NumeroEmpresa->Handle(), "01");
    QTest::keyClick(w->NumeroEmpresa->Handle(), Qt::Key_Delete);
    ASSERT_EQ(messages_.size(), 1u);   // the question only
    Files after = Snapshot();
    after.erase("KORVO/VLTEAN.TXT");
    Names gone = Union({kDataFiles, kImages});
    gone.erase("KORVO/DATOS/VLINI01.FPT");
    gone.insert("KORVO/DATOS/VLINI01.DBT");
    EXPECT_EQ(after, Without(before, gone));
}

// A number that names no company table, or no number at all, is refused
// before anything is asked (message 413).
TEST_F(CompanyDeletion, NoCompanyTableNoQuestion) {
    MakeFolder();
    const Files before = Snapshot();
    auto w = OpenWindow();
    for (const char* typed : {"7", "0"}) {
        messages_.clear();
        w->NumeroEmpresa->SetText(typed);
        w->BorrarClick();
        ASSERT_EQ(messages_.size(), 1u) << typed;
        EXPECT_EQ(messages_[0], "La empresa no existe") << typed;
    }
    // No number and no row (an empty folder's blank row).
    w->SetDataFolder("C:\\KORVO\\");
    ASSERT_TRUE(TrimBoth(w->GridEmp->Cells(w->NumberColumn, 1)).empty());
    EXPECT_FALSE(w->Borrar->Enabled());
    messages_.clear();
    w->NumeroEmpresa->SetText("");
    w->BorrarClick();
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], "La empresa no existe");
    EXPECT_EQ(Snapshot(), before);
}

TEST(BackupHeaderItems, ReadLineByLine) {
    const std::string text =
        "Empresa    TALLERES ROVIRA SL\r\nEjercicio  2024\r\nSustituirDocumentos\r\nHora 10:15\r\nVLINI01.DBF 1234";
    std::vector<std::pair<std::string, std::string>> items;
    uint16_t pos = 1;
    while (pos <= text.size()) {
        std::string k, v;
        NextBackupHeaderItem(text, pos, k, v);
        items.emplace_back(k, v);
    }
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"EMPRESA", "TALLERES ROVIRA SL"}, {"EJERCICIO", "2024"}, {"SUSTITUIRDOCUMENTOS", ""},
        {"HORA", "10"}, {":15", ""}, {"VLINI01.DBF", "1234"}};
    EXPECT_EQ(items, expected);
}

TEST(CompanyDeletionFiles, NamePartsThatLeaveTheFolderAreRefused) {
    InitZQ7GLOB();
    auto& g = *ZQ7GLOB;
    g.Fitxers[17].Name = "VLINI";
    g.Fitxers[18].Name = "";
    g.ProgramCode = "VL";
    const TZQ7CompanyFiles f = CompanyDeletionFiles("C:\\D", "01", true);
    EXPECT_EQ(f.Bases, std::vector<std::string>{"C:\\D\\VLINI01"});
    EXPECT_EQ(f.ImageMask, "C:\\D\\IMG\\VL???$Z001$$*.*");
    EXPECT_EQ(f.DuplicateMask, "C:\\D\\DUP\\VLDUP01.*");
    for (const char* number : {"", "1", "0123", "..", "0*", "-5"})
        EXPECT_THROW(CompanyDeletionFiles("C:\\D\\", number, false), Exception) << number;
    for (const char* name : {"..", "A\\B", "A/B", "C:X", "A?", "A*"}) {
        g.Fitxers[17].Name = name;
        EXPECT_THROW(CompanyDeletionFiles("C:\\D\\", "01", false), Exception) << name;
    }
    g.Fitxers[17].Name = "VLINI";
    // The tables without a definition go first, under the same rule.
    UndefinedCompanyTables = {"VLCAL"};
    EXPECT_EQ(CompanyDeletionFiles("C:\\D", "01", false).Tables, (std::vector<std::string>{"VLCAL", "VLINI"}));
    UndefinedCompanyTables = {"..\\VLCAL"};
    EXPECT_THROW(CompanyDeletionFiles("C:\\D\\", "01", false), Exception);
    UndefinedCompanyTables.clear();
    g.ProgramCode = "..";
    EXPECT_THROW(CompanyDeletionFiles("C:\\D\\", "01", true), Exception);
    EXPECT_NO_THROW(CompanyDeletionFiles("C:\\D\\", "01", false));   // the duplicate is not touched then
}

}  // namespace

namespace {

// The company window follows the size the window system gives it: only its
// height changes outside tree mode, its width too in tree mode, each within
// its limits; the grid shows whole rows and the number frame stays at the
// bottom.
class CompanyWindowSize : public XbaseToolsFixture {
protected:
    void SetUp() override {
        XbaseToolsFixture::SetUp();
        if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
        Application->Initialize();
        ForceDirectories(root_ + "/C/KORVO/DATOS");
    }
};

TEST_F(CompanyWindowSize, ResizesWithinItsLimits) {
    TZQ7FEMPL w(Application);
    w.CompanyTablePrefix = "VLINI";
    w.SetDataFolder("C:\\KORVO\\DATOS\\");
    w.Show();
    (void)QTest::qWaitForWindowActive(w.Handle(), 2000);
    const struct {
        bool tree;
        int width, height;           // asked of the window system
        int gotWidth, gotHeight;     // what the window takes
    } cases[] = {
        {false, 900, 700, 557, 700}, {false, 400, 200, 557, 367}, {false, 557, 587, 557, 587},
        {true, 1000, 650, 1000, 650}, {true, 600, 500, 757, 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + (c.tree ? " tree" : ""));
        if (w.TreeMode() != c.tree) {
            w.BuscarClick();
            (void)QTest::qWaitForWindowActive(w.Handle(), 2000);
        }
        w.Handle()->resize(c.width, c.height);
        QApplication::processEvents();
        EXPECT_EQ(w.Width(), c.gotWidth);
        EXPECT_EQ(w.Height(), c.gotHeight);
        EXPECT_EQ(w.Handle()->width(), c.gotWidth);
        const int frameBottom = w.Requadre->Top() + w.Requadre->Height();
        EXPECT_EQ(frameBottom, c.gotHeight - 38);
        EXPECT_EQ(w.Marc->Top(), frameBottom - 76);
        EXPECT_EQ(w.GridEmp->Left(), c.gotWidth - w.GridEmp->Width() - 40);
        EXPECT_EQ((w.GridEmp->Height() - 3) % 20, 0);
        EXPECT_LE(w.GridEmp->Top() + w.GridEmp->Height(), w.Marc->Top() - 17);
        EXPECT_GT(w.GridEmp->Top() + w.GridEmp->Height() + 20, w.Marc->Top() - 17);
        EXPECT_EQ(w.NumeroEmpresa->Top(), w.Marc->Top() + 21);
        // The bottom row: exit rightmost, OK beside it, below the frame.
        EXPECT_EQ(w.Cancelar->Left() + 34, w.Aceptar->Left() + 68);
        EXPECT_GT(w.Cancelar->Left() + w.Cancelar->Width(), c.gotWidth - 12);
        EXPECT_GE(w.Cancelar->Top(), frameBottom);
        EXPECT_LE(w.Cancelar->Top() + w.Cancelar->Height(), c.gotHeight);
        if (c.tree) {
            EXPECT_EQ(w.TreeDir->Left() + w.TreeDir->Width(), w.GridEmp->Left() - 16);
            EXPECT_EQ(w.TreeDir->Top() + w.TreeDir->Height(), w.Marc->Top() + w.Marc->Height());
        } else {
            EXPECT_EQ(w.ComboCarpeta->Left(), w.GridEmp->Left());
            EXPECT_EQ(w.ComboCarpeta->Width(), w.GridEmp->Width());
        }
    }
}

}  // namespace
