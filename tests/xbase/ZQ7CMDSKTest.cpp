// The folder tree on live widgets (offscreen): jumping to a folder lists only
// the path and leaves its drive incomplete until it is opened; incomplete
// nodes complete themselves instead of collapsing; paths of nodes; the keys
// it swallows; the new-folder command; volumes coming and going.
#include <QApplication>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/TestDirs.h"
#include "core/windows/ZQ7VGLOBF.h"
#include "XbaseToolsFixture.h"
#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7Edit.h"
#include "core/ZQ7DLG.h"
#include "core/ZQ7Funcions.h"
#include "platform/ui/windows/Forms.h"
#include "platform/ui/windows/QtBridge.h"
#include "xbase/windows/ZQ7CMDSK.h"
#include "xbase/windows/ZQ7EMPL.h"
#include "xbase/ZQ7FIDX.h"
#include "xbase/ZQ7Missatges.h"
#include "xbase/ZQ7TAULA.h"

namespace {

using Strings = std::vector<std::string>;

// The new-folder dialog once it is up; a script that finds none leaves
// whatever modal window is open by Cancel, so that it cannot hang the test.
TZQ7FinestraCMDSK* OpenDialog() {
    QWidget* w = QApplication::activeModalWidget();
    auto* d = dynamic_cast<TZQ7FinestraCMDSK*>(ControlOfWidget(w));
    if (!d)
        if (auto* f = dynamic_cast<TCustomForm*>(ControlOfWidget(w))) f->ModalResult = mrCancel;
    return d;
}

class FolderTree : public XbaseToolsFixture {
protected:
    void SetUp() override {
        XbaseToolsFixture::SetUp();
        if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
        Application->Initialize();
        for (const char* f : {"C/KORVO/DATOS", "C/KORVO/EMP2", "C/KORVO/.oculta", "C/zeta", "C/Otra/Sub", "C/.escondida"})
            ForceDirectories(root_ + "/" + f);
        std::ofstream(root_ + "/C/FICHERO.TXT") << "x";
        form_ = new TForm(Application);
        form_->SetBounds(0, 0, 300, 400);
        tree_ = new TZQ7TreeView(form_);
        tree_->SetParent(form_);
        tree_->SetBounds(5, 5, 280, 380);
        MessageBoxHandler = [this](const std::string& m, uint8_t, uint16_t, int, const std::string&) {
            messages_.push_back(m);
            return 1;
        };
    }
    void TearDown() override {
        MessageBoxHandler = nullptr;
        delete form_;
        XbaseToolsFixture::TearDown();
    }
    TTreeNode* Child(TTreeNode* n, const std::string& caption) {
        for (int i = 0; n && i < n->Count(); ++i)
            if (n->Item(i)->Text == caption) return n->Item(i);
        return nullptr;
    }
    Strings Captions(TTreeNode* n) {
        Strings out;
        for (int i = 0; n && i < n->Count(); ++i) out.push_back(n->Item(i)->Text);
        return out;
    }
    TTreeNode* Drive(char letter) {
        TTreeNode* computer = tree_->GetFirstNode() ? tree_->GetFirstNode()->GetFirstChild() : nullptr;
        return Child(computer, std::string(1, letter) + ":");
    }
    std::string Selected() {
        std::string p;
        tree_->GetSelectedPath(p);
        return p;
    }
    // Lets posted messages (the refresh of a node) run.
    void Settle() {
        for (int i = 0; i < 5; ++i) Application->ProcessMessages();
    }

    TForm* form_ = nullptr;
    TZQ7TreeView* tree_ = nullptr;
    Strings messages_;
};

TEST_F(FolderTree, JumpListsOnlyThePathAndTheDriveCompletesWhenItsButtonIsClicked) {
    tree_->SelectPath("DESKTOP\\DRIVES\\C:\\KORVO");
    TTreeNode* c = Drive('C');
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(Captions(c), Strings{"KORVO"});
    EXPECT_TRUE(c->Expanded());
    EXPECT_TRUE(tree_->Incomplete(c));
    TTreeNode* korvo = Child(c, "KORVO");
    ASSERT_NE(korvo, nullptr);
    EXPECT_TRUE(korvo->Selected());
    EXPECT_TRUE(korvo->HasChildren);
    EXPECT_EQ(korvo->Count(), 0);
    EXPECT_FALSE(tree_->Incomplete(korvo));
    EXPECT_EQ(Selected(), "C:\\KORVO\\");
    // Other drives list fully when opened; the path's drive stays incomplete.
    EXPECT_EQ(tree_->Entry(c), "*C:\\");
    if (TTreeNode* g = Drive('G')) EXPECT_EQ(tree_->Entry(g), "G:\\");
    // The drive holding only the path is drawn with "+" though it is open,
    // as is the folder jumped to; the computer, complete and open, with "-".
    EXPECT_EQ(tree_->ButtonShown(c), TZQ7TreeView::nbPlus);
    EXPECT_EQ(tree_->ButtonShown(korvo), TZQ7TreeView::nbPlus);
    EXPECT_EQ(tree_->ButtonShown(c->Parent()), TZQ7TreeView::nbMinus);

    // A click on C:'s button: no collapse, every folder listed, KORVO once,
    // hidden folders and files never.
    const TRect b = tree_->ButtonRect(c);
    QTest::mouseClick(tree_->Handle(), Qt::LeftButton, {}, QPoint(b.Left + 4, b.Top + 4));
    Settle();
    EXPECT_TRUE(c->Expanded());
    EXPECT_FALSE(tree_->Incomplete(c));
    EXPECT_EQ(Captions(c), (Strings{"KORVO", "Otra", "zeta"}));
    EXPECT_EQ(tree_->ButtonShown(c), TZQ7TreeView::nbMinus);
    EXPECT_EQ(tree_->ButtonShown(Child(c, "zeta")), TZQ7TreeView::nbNone);
    EXPECT_TRUE(Child(c, "Otra")->HasChildren);
    EXPECT_FALSE(Child(c, "zeta")->HasChildren);
    EXPECT_TRUE(korvo->Selected());
    // KORVO lists its folders when opened.
    korvo->Expand(false);
    EXPECT_EQ(Captions(korvo), (Strings{"DATOS", "EMP2"}));
}

TEST_F(FolderTree, PathsThatStopEarlyOrStartElsewhere) {
    const struct {
        const char* path;
        const char* selected;   // GetSelectedPath; "-" nothing selected
    } cases[] = {
        {"DESKTOP\\DRIVES\\C:\\KORVO\\NOPE\\MAS", "C:\\KORVO\\"},
        {"desktop\\drives\\c:\\korvo\\datos\\", "C:\\KORVO\\DATOS\\"},
        {"DESKTOP\\DRIVES\\C:", "C:\\"},
        {"DRIVES\\C:\\KORVO", "-"},
        {"DESKTOP\\DRIVES\\Q:\\KORVO", ""},   // no such drive: the computer node
    };
    for (const auto& k : cases) {
        tree_->SelectPath(k.path);
        if (std::string(k.selected) == "-") {
            EXPECT_EQ(tree_->Selected(), nullptr) << k.path;
            EXPECT_NE(tree_->GetFirstNode(), nullptr) << k.path;   // rebuilt all the same
        } else {
            ASSERT_NE(tree_->Selected(), nullptr) << k.path;
            EXPECT_EQ(Selected(), k.selected) << k.path;
            EXPECT_TRUE(tree_->Selected()->HasChildren) << k.path;
        }
    }
}

TEST_F(FolderTree, SamePathTwiceDoesNothingUntilAVolumeChanges) {
    tree_->SelectPath("DESKTOP\\DRIVES\\C:\\KORVO");
    TTreeNode* c = Drive('C');
    tree_->SetSelected(c);
    tree_->SelectPath("desktop\\drives\\c:\\korvo");
    EXPECT_EQ(tree_->Selected(), c);
    EXPECT_EQ(Selected(), "C:\\");
    tree_->VolumesChanged();   // rebuilds and selects the same node again
    EXPECT_EQ(Selected(), "C:\\");
    EXPECT_EQ(tree_->LastSelectedPath(), "DESKTOP\\DRIVES\\C:\\");
}

TEST_F(FolderTree, NodePathsRealAndVirtual) {
    tree_->SelectPath("DESKTOP\\DRIVES\\C:\\KORVO\\DATOS");
    TTreeNode* desktop = tree_->GetFirstNode();
    TTreeNode* computer = desktop->GetFirstChild();
    TTreeNode* datos = tree_->Selected();
    const struct {
        TTreeNode* node;
        bool real;
        const char* path;
        bool outside;
    } cases[] = {
        {desktop, false, "DeskTop\\", true},
        {computer, false, "DeskTop\\Drives\\", true},
        {Drive('C'), false, "DeskTop\\Drives\\C:\\", false},
        {datos, false, "DeskTop\\Drives\\C:\\KORVO\\DATOS\\", false},
        {Drive('C'), true, "C:\\", false},
        {datos, true, "C:\\KORVO\\DATOS\\", false},
        // no desktop folder on this platform
        {desktop, true, "", true},
        {computer, true, "", true},
        {nullptr, true, "", true},
    };
    for (const auto& k : cases) {
        std::string p = "junk";
        tree_->NodePath(k.node, k.real, p);
        EXPECT_EQ(p, k.path) << (k.node ? k.node->Text : "null") << " real " << k.real;
        tree_->SetSelected(k.node);
        EXPECT_EQ(tree_->SelectedOutsideDrives(), k.outside) << (k.node ? k.node->Text : "null");
    }
}

TEST_F(FolderTree, BackspaceAndAltArrowsDoNothingOtherArrowsMove) {
    tree_->SelectPath("DESKTOP\\DRIVES\\C:\\KORVO");
    TTreeNode* korvo = tree_->Selected();
    const struct {
        uint16_t key;
        TShiftState shift;
        bool swallowed;
    } cases[] = {{VK_BACK, 0, true}, {VK_UP, ssAlt, true}, {VK_DOWN, ssAlt, true}, {VK_UP, 0, false}};
    for (const auto& k : cases) {
        tree_->SetSelected(korvo);
        uint16_t key = k.key;
        tree_->KeyDown(key, k.shift);
        EXPECT_EQ(key == 0, true) << k.key;   // every one is handled
        EXPECT_EQ(tree_->Selected() == korvo, k.swallowed) << k.key << " " << k.shift;
    }
}

TEST_F(FolderTree, FirstShowingFillsTheRootsWithIncompleteDrivesThatListWhenOpened) {
    form_->Show();
    tree_->SetVisible(false);
    TZQ7TreeView* fresh = new TZQ7TreeView(form_);
    fresh->SetVisible(false);
    fresh->SetParent(form_);
    fresh->SetVisible(true);
    ASSERT_EQ(fresh->RootCount(), 1);
    EXPECT_EQ(fresh->Entry(fresh->GetFirstNode()), "DeskTop");
    TTreeNode* computer = fresh->GetFirstNode()->GetFirstChild();
    ASSERT_NE(computer, nullptr);
    EXPECT_EQ(fresh->Entry(computer), "Drives");
    TTreeNode* c = nullptr;
    for (int i = 0; i < computer->Count(); ++i)
        if (computer->Item(i)->Text == "C:") c = computer->Item(i);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(fresh->Entry(c), "*C:\\");
    fresh->GetFirstNode()->Expand(false);
    computer->Expand(false);
    c->Expand(false);
    Settle();
    EXPECT_EQ(fresh->Entry(c), "C:\\");
    EXPECT_EQ(Captions(c), (Strings{"KORVO", "Otra", "zeta"}));
    form_->Hide();
}

TEST_F(FolderTree, NewFolderOnlyForTheSupervisorOnDrivesAndFolders) {
    EXPECT_FALSE(tree_->NewFolderAllowed());
    ZQ7GLOB->IsSupervisor = true;
    auto* tree = new TZQ7TreeView(form_);
    tree->SetParent(form_);
    ASSERT_TRUE(tree->NewFolderAllowed());
    // The same path twice does nothing: jump elsewhere first.
    auto jump = [tree](const std::string& path) {
        tree->SelectPath("DESKTOP\\");
        tree->SelectPath(path);
    };
    jump("DESKTOP\\DRIVES\\C:\\KORVO");
    EXPECT_TRUE(tree->NewFolderOffered());
    tree->SetSelected(tree->GetFirstNode());
    EXPECT_FALSE(tree->NewFolderOffered());
    tree->SetSelected(tree->GetFirstNode()->GetFirstChild());
    EXPECT_FALSE(tree->NewFolderOffered());

    // A right click selects the node under the mouse.
    jump("DESKTOP\\DRIVES\\C:\\KORVO");
    TTreeNode* c = tree->Selected()->Parent();
    const TRect r = tree->NodeRect(c);
    QTest::mouseClick(tree->Handle(), Qt::RightButton, {}, QPoint(r.Left + 60, r.Top + 8));
    EXPECT_EQ(tree->Selected(), c);

    // Blank name: the dialog stays; then a name creates and selects the folder.
    jump("DESKTOP\\DRIVES\\C:\\KORVO");
    bool stayed = false;
    QTimer::singleShot(0, [&stayed] {
        auto* d = OpenDialog();
        ASSERT_NE(d, nullptr);
        d->Carpeta->SetText("   ");
        d->Aceptar->PerformClick();
        stayed = d->ModalResult == mrNone;
        d->Carpeta->SetText(" NUEVA ");
        d->Aceptar->PerformClick();
    });
    tree->NewFolderClick();
    EXPECT_TRUE(stayed);
    EXPECT_TRUE(DirectoryExists(root_ + "/C/KORVO/NUEVA"));
    std::string p;
    tree->GetSelectedPath(p);
    EXPECT_EQ(p, "C:\\KORVO\\NUEVA\\");
    EXPECT_TRUE(messages_.empty());

    // The same name again: message 1225, nothing else.
    jump("DESKTOP\\DRIVES\\C:\\KORVO");
    QTimer::singleShot(0, [] {
        auto* d = OpenDialog();
        ASSERT_NE(d, nullptr);
        d->Carpeta->SetText("nueva");
        d->Aceptar->PerformClick();
    });
    tree->NewFolderClick();
    EXPECT_EQ(messages_.size(), 1u);
    tree->GetSelectedPath(p);
    EXPECT_EQ(p, "C:\\KORVO\\");
}

TEST_F(FolderTree, VolumeNotifierTellsArrivalAndRemoval) {
    TZQ2ComponentUSB usb(nullptr);
    Strings seen;
    usb.OnVolumeArrival = [&seen](TObject*) { seen.push_back("arrival"); };
    usb.OnVolumeRemoval = [&seen](TObject*) { seen.push_back("removal"); };
    usb.CheckVolumes();
    EXPECT_TRUE(seen.empty());
    ForceDirectories(root_ + "/H");
    SetDriveFolder('H', root_ + "/H");
    usb.CheckVolumes();
    SetDriveFolder('H', "");
    usb.CheckVolumes();
    EXPECT_EQ(seen, (Strings{"arrival", "removal"}));
}

// A drive list keeps the drive the person chose when a medium comes or goes,
// and falls back to the first entry only when the chosen one has gone.
TEST_F(FolderTree, DriveListKeepsTheChosenDriveWhenAVolumeComesOrGoes) {
    for (char d : {'E', 'F'}) {
        ForceDirectories(root_ + "/" + d);
        std::ofstream(root_ + "/" + d + "/.zq-drive-type") << "removable\n";
        SetDriveFolder(d, root_ + "/" + d);
    }
    auto* list = new TRmvDskComboDlg(form_);
    list->SetParent(form_);
    list->MostraElsQueShiPotEscriure = true;
    list->Refill();
    auto letterOf = [&] { const std::string e = list->SelectedEntry(); return e.size() > 7 ? e[7] : ' '; };
    ASSERT_EQ(letterOf(), 'C');
    for (size_t i = 0; i < list->Entries().size(); ++i)
        if (list->Entries()[i].size() > 7 && list->Entries()[i][7] == 'F') list->SetItemIndex(static_cast<int>(i));
    ASSERT_EQ(letterOf(), 'F');
    ForceDirectories(root_ + "/H");
    SetDriveFolder('H', root_ + "/H");
    list->VolumesChanged();
    EXPECT_EQ(letterOf(), 'F');
    SetDriveFolder('F', "");
    list->VolumesChanged();
    EXPECT_EQ(letterOf(), 'C');
    for (char d : {'E', 'H'}) SetDriveFolder(d, "");
}

}  // namespace

namespace {

// The company window's F3: the folder tree beside the list, a folder chosen
// in it lists that folder's companies, Enter in the tree goes on to the
// number, F3 again puts the window back.
class CompanyWindowTree : public FolderTree {
protected:
    void Copy(const std::string& file, const std::string& to) {
        const char* env = std::getenv("ZQ_TEST_DATA");
        const std::string from = std::string(env ? env : ZQ_TEST_DATA_DEFAULT) + "/companies/" + file;
        ASSERT_TRUE(CopyFile(from, root_ + "/" + to + "/" + file, false)) << from;
    }
    std::vector<std::string> Numbers(TZQ7FEMPL& w) {
        std::vector<std::string> out;
        for (int r = 1; r < w.GridEmp->RowCount(); ++r) out.push_back(TrimBoth(w.GridEmp->Cells(0, r)));
        return out;
    }
};

TEST_F(CompanyWindowTree, F3ShowsTheTreeAndAFolderChosenThereIsListed) {
    Copy("VLINI01.DBF", "C/KORVO/DATOS");
    Copy("VLINI123.DBF", "C/KORVO/DATOS");
    Copy("VLINI05.DBF", "C/KORVO/EMP2");
    TZQ7FEMPL w(Application);
    w.CompanyTablePrefix = "VLINI";
    w.SetDataFolder("C:\\KORVO\\DATOS\\");
    w.Show();
    (void)QTest::qWaitForWindowActive(w.Handle(), 2000);
    EXPECT_EQ(Numbers(w), (Strings{"01", "123"}));
    ASSERT_TRUE(w.Buscar->Enabled());
    const int narrow = w.Width();
    QTest::keyClick(w.NumeroEmpresa->Handle(), Qt::Key_F3);
    // The window is hidden while it is rearranged, and shown again.
    (void)QTest::qWaitForWindowActive(w.Handle(), 2000);
    ASSERT_TRUE(w.TreeMode());
    EXPECT_TRUE(w.TreeDir->Visible());
    EXPECT_EQ(w.Width(), w.GridEmp->Width() + 355);
    EXPECT_GT(w.Width(), narrow);
    EXPECT_LT(w.TreeDir->Left() + w.TreeDir->Width(), w.GridEmp->Left());
    std::string p;
    w.TreeDir->GetSelectedPath(p);
    EXPECT_EQ(p, "C:\\KORVO\\DATOS\\");
    // The focus goes to the tree (or will, once the window is active again).
    EXPECT_EQ(w.ActiveControl(), w.TreeDir);

    // KORVO holds only the path until it is opened: its button lists EMP2.
    TTreeNode* korvo = w.TreeDir->Selected()->Parent();
    const TRect b = w.TreeDir->ButtonRect(korvo);
    QTest::mouseClick(w.TreeDir->Handle(), Qt::LeftButton, {}, QPoint(b.Left + 4, b.Top + 4));
    Settle();
    TTreeNode* emp2 = Child(korvo, "EMP2");
    ASSERT_NE(emp2, nullptr);
    const TRect r = w.TreeDir->NodeRect(emp2);
    QTest::mouseClick(w.TreeDir->Handle(), Qt::LeftButton, {}, QPoint(b.Right + 40, r.Top + 8));
    Settle();
    EXPECT_EQ(w.DataFolder, "C:\\KORVO\\EMP2\\");
    EXPECT_EQ(Numbers(w), Strings{"05"});
    EXPECT_EQ(w.ComboCarpeta->Text(), "C:\\KORVO\\EMP2\\");
    if (const char* dir = std::getenv("ZQ_SCREENSHOT_DIR"))
        w.Handle()->grab().save(QString::fromStdString(std::string(dir) + "/company-choice-tree.png"));

    // Enter in the tree is the form's: the tree types nothing.
    char enter = '\r';
    w.TreeDir->OnKeyPress(w.TreeDir, enter);
    EXPECT_EQ(enter, 0);
    EXPECT_EQ(w.ModalResult, mrNone);
    // A folder chosen with the arrow keys: Return moves on to the number.
    QTest::keyClick(w.TreeDir->Handle(), Qt::Key_Up);
    Settle();
    QTest::keyClick(w.TreeDir->Handle(), Qt::Key_Down);
    Settle();
    EXPECT_EQ(w.DataFolder, "C:\\KORVO\\EMP2\\");
    EXPECT_EQ(w.ActiveControl(), w.TreeDir);
    QTest::keyClick(w.TreeDir->Handle(), Qt::Key_Return);
    Settle();
    EXPECT_EQ(w.ActiveControl(), w.NumeroEmpresa);
    EXPECT_EQ(w.ModalResult, mrNone);
    QTest::keyClick(w.NumeroEmpresa->Handle(), Qt::Key_Left);
    Settle();
    ASSERT_EQ(w.ActiveControl(), w.TreeDir);

    QTest::keyClick(w.TreeDir->Handle(), Qt::Key_F3);
    (void)QTest::qWaitForWindowActive(w.Handle(), 2000);
    EXPECT_FALSE(w.TreeMode());
    EXPECT_FALSE(w.TreeDir->Visible());
    EXPECT_EQ(w.Width(), 557);
    EXPECT_EQ(w.ActiveControl(), w.NumeroEmpresa);
    w.Hide();
}

TEST_F(CompanyWindowTree, TheTallerTreeWindowStaysOnTheScreen) {
    // A screen lower than the window with its tree: placed under the main
    // window's bars, its top would go above the screen.
    MonitorHook = [] {
        TZQ7Monitor m;
        m.Width = m.WorkWidth = 1024;
        m.Height = m.WorkHeight = 600;
        return m;
    };
    TZQ7FEMPL w(Application);
    w.CompanyTablePrefix = "VLINI";
    w.SetDataFolder("C:\\KORVO\\DATOS\\");
    w.Show();
    (void)QTest::qWaitForWindowActive(w.Handle(), 2000);
    QTest::keyClick(w.NumeroEmpresa->Handle(), Qt::Key_F3);
    (void)QTest::qWaitForWindowActive(w.Handle(), 2000);
    ASSERT_TRUE(w.TreeMode());
    EXPECT_GE(w.Top(), 0);
    w.Hide();
    MonitorHook = nullptr;
}

TEST_F(CompanyWindowTree, FolderChoiceSwitchedOffTakesF3Too) {
    TZQ7FEMPL w(Application);
    w.SetFolderChoiceEnabled(false);
    EXPECT_FALSE(w.Buscar->Enabled());
    uint16_t key = VK_F3;
    w.FormKeyDown(key, 0);
    EXPECT_FALSE(w.TreeMode());
}

}  // namespace

namespace {

TEST_F(CompanyWindowTree, TitleClicksSortAndUnbuiltListingSaysSo) {
    Copy("VLINI01.DBF", "C/KORVO/DATOS");
    Copy("VLINI123.DBF", "C/KORVO/DATOS");
    Copy("VLINI05.DBF", "C/KORVO/DATOS");
    TZQ7FEMPL w(Application);
    w.CompanyTablePrefix = "VLINI";
    w.SetDataFolder("C:\\KORVO\\DATOS\\");
    w.GridEmp->SetCells(w.NameColumn, 1, "BETA");
    w.GridEmp->SetCells(w.NameColumn, 2, "ALFA");
    w.GridEmp->SetCells(w.NameColumn, 3, "GAMMA");
    EXPECT_EQ(Numbers(w), (Strings{"01", "05", "123"}));
    const struct {
        int column;
        Strings numbers;
        TZQBTipusOrdreSGrid number, name;
    } clicks[] = {
        {0, {"123", "05", "01"}, tosg_Descendent, tosg_Cap},   // the sorted column again: reversed
        {1, {"05", "01", "123"}, tosg_Cap, tosg_Ascendent},
        {1, {"123", "01", "05"}, tosg_Cap, tosg_Descendent},
        {3, {"123", "01", "05"}, tosg_Cap, tosg_Descendent},   // the hidden flag column: ignored
        {0, {"01", "05", "123"}, tosg_Ascendent, tosg_Cap},
    };
    for (const auto& c : clicks) {
        w.GridEmpTitolClick(c.column);
        EXPECT_EQ(Numbers(w), c.numbers) << c.column;
        EXPECT_EQ(w.GridEmpInformaSiColumnaOrdenada(0), c.number) << c.column;
        EXPECT_EQ(w.GridEmpInformaSiColumnaOrdenada(1), c.name) << c.column;
    }
    // A reload sorts by number again.
    w.GridEmpTitolClick(1);
    w.CarregaLLista();
    EXPECT_EQ(w.GridEmpInformaSiColumnaOrdenada(0), tosg_Ascendent);

    // The listing is not built: it says so, never pretends. The window does
    // not offer the deletion of its own accord.
    EXPECT_THROW(w.ZQ7BotoF4Click(), Exception);
    EXPECT_FALSE(w.Borrar->Enabled());
    EXPECT_FALSE(w.ZQ7BotoINS->Enabled());
    EXPECT_FALSE(w.ZQ7BotoF4->Enabled());
}

// F4, End and Ctrl+End (real keys) show the available companies window over
// the listed folder with the sorted column as its order; the current data
// folder comes back afterwards and the print-dialog request is cleared. A
// window without that window keeps its F4 button disabled and the keys do
// nothing.
TEST_F(CompanyWindowTree, F4AndEndShowTheAvailableCompaniesOfTheListedFolder) {
    Copy("VLINI01.DBF", "C/KORVO/EMP2");
    Copy("VLINI05.DBF", "C/KORVO/EMP2");
    struct Seen {
        int order;
        std::string folder;
        bool printDialog;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    ZQ7GLOB->DataFolder = "C:\\KORVO\\DATOS\\";
    const auto saved = ShowAvailableCompaniesWindow;
    ShowAvailableCompaniesWindow = [&](int order) {
        seen.push_back({order, ZQ7GLOB->DataFolder, PrintDialogRequested});
    };
    {
        TZQ7FEMPL w(Application);
        w.CompanyTablePrefix = "VLINI";
        w.SetDataFolder("C:\\KORVO\\EMP2\\");
        w.Show();
        (void)QTest::qWaitForWindowActive(w.Handle(), 2000);
        ASSERT_TRUE(w.ZQ7BotoF4->Enabled());
        const struct {
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
            int titleClick;   // -1: none
            Seen expected;
        } cases[] = {{Qt::Key_F4, Qt::NoModifier, -1, {0, "C:\\KORVO\\EMP2\\", false}},
                     {Qt::Key_End, Qt::ControlModifier, 1, {1, "C:\\KORVO\\EMP2\\", true}},
                     {Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier, -1, {1, "C:\\KORVO\\EMP2\\", false}},
                     {Qt::Key_End, Qt::NoModifier, 0, {0, "C:\\KORVO\\EMP2\\", false}}};
        for (const auto& c : cases) {
            seen.clear();
            if (c.titleClick >= 0) w.GridEmpTitolClick(c.titleClick);
            QTest::keyClick(w.NumeroEmpresa->Handle(), c.key, c.modifiers);
            Application->ProcessMessages();
            EXPECT_EQ(seen, std::vector<Seen>{c.expected}) << c.key;
            EXPECT_EQ(ZQ7GLOB->DataFolder, "C:\\KORVO\\DATOS\\");
            EXPECT_FALSE(PrintDialogRequested);
        }
        w.Hide();
    }
    ShowAvailableCompaniesWindow = nullptr;
    {
        seen.clear();
        TZQ7FEMPL w(Application);
        w.CompanyTablePrefix = "VLINI";
        w.SetDataFolder("C:\\KORVO\\EMP2\\");
        EXPECT_FALSE(w.ZQ7BotoF4->Enabled());
        // Help: the window's context, the F1 button usable outside a child program.
        EXPECT_EQ(w.HelpContext, 100);
        EXPECT_TRUE(w.Ajuda->Enabled());
        for (uint16_t key : {uint16_t(VK_F4), uint16_t(VK_END)}) {
            uint16_t k = key;
            EXPECT_NO_THROW(w.FormKeyDown(k, 0));
        }
        EXPECT_TRUE(seen.empty());
    }
    {
        ZQ7GLOB->HostProgramCode = "TR";
        TZQ7FEMPL w(Application);
        w.SetDataFolder("C:\\KORVO\\EMP2\\");
        EXPECT_FALSE(w.Ajuda->Enabled());
        ZQ7GLOB->HostProgramCode = "";
    }
    ShowAvailableCompaniesWindow = saved;
}

}  // namespace

namespace {

// Once routed, the data layer's questions and notices reach the message
// boxes with their text, kind, buttons and caption, and the answer comes back.
TEST(DataLayerMessages, ReachTheMessageBoxesOnceRouted) {
    struct Seen {
        std::string text;
        int kind, buttons;
        std::string caption;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    MessageBoxHandler = [&seen](const std::string& m, uint8_t k, uint16_t b, int, const std::string& c) {
        seen.push_back({m, k, b, c});
        return seen.size() == 1 ? 4 : 1;   // Retry to the first
    };
    const auto savedConnections = DataConnectionHooks;
    const auto savedReindex = ReindexServices;
    const auto savedTable = ZQ7TaulaServices;
    RouteDataLayerMessages();
    EXPECT_EQ(DataConnectionHooks.MessageBox("sin servidor", mbKindError, mbRetry | mbCancel, "Conexion"), 4);
    ReindexServices.MessageBox("reindexado", mbKindInformation, mbOK, "Indices");
    ZQ7TaulaServices.ShowMessage("aviso");
    DataConnectionHooks = savedConnections;
    ReindexServices = savedReindex;
    ZQ7TaulaServices = savedTable;
    MessageBoxHandler = nullptr;
    EXPECT_EQ(seen, (std::vector<Seen>{{"sin servidor", dkError, dbRetry | dbCancel, "Conexion"},
                                       {"reindexado", dkInformation, dbOK, "Indices"},
                                       {"aviso", dkNoIcon, dbOK, ""}}));
}

}  // namespace
