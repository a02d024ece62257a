// The terminal settings window on Qt's offscreen platform, over users that
// python3-dbf wrote as an older program does: a user who is no supervisor
// lands on his own record; the printing page shows the record's centring
// corrections and print modes when it is chosen and when the record moves.
#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <memory>
#include <string>

#include "controls/windows/ZQ7DCTRL.h"
#include "controls/windows/ZQ7DEDIT.h"
#include "controls/windows/ZQ7Edit.h"
#include "controls/windows/ZQ7PagCt.h"
#include "maintenance/windows/ZQ7MANTB.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/windows/ComCtrls.h"
#include "platform/ui/windows/ExtCtrls.h"
#include "platform/ui/windows/Forms.h"
#include "shell/windows/ZQ7CUSMFF.h"
#include "tests/shell/ShellFixture.h"

namespace {

class TerminalSettingsWindow : public ShellFixture {
protected:
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        ShellFixture::SetUp();
        if (!HavePythonDbf()) FAIL() << "python3-dbf is missing";
        Application->Initialize();
        EnsureUsersTable();
        // Ana and Berta with their own texts, colours, corrections and modes.
        int st = -1;
        const std::string out = Python(
            "import dbf, os\n"
            "t=dbf.Table('" + Native("C/KORVO/VELMORA.DBF") + "'); t.open(dbf.READ_WRITE)\n"
            "for c, n, text, back, l1, t1, l2, t2, m1, m2 in (\n"
            "    ('A', 'Ana', 'Hola Ana', '0000FF00', 7, 3, -5, 4, 'G', 'T'),\n"
            "    ('B', 'Berta', 'Hola Berta', '000000FF', -2, 9, 1, 0, 'T', 'G')):\n"
            "  t.append({'u_codigo': c, 'u_nombre': n, 'u_tecpro2': text, 'u_cacol_fo': back,\n"
            "            'u_mariz': l1, 'u_marsu': t1, 'u_mariz_2': l2, 'u_marsu_2': t2,\n"
            "            'u_txgr': m1, 'u_txgr_2': m2, 'u_idprog': '01', 'u_version': 1,\n"
            "            'u_subdat': '\\\\KORVO\\\\DATOS\\\\'})\n"
            "t.close()\n"
            "os.remove('" + Native("C/KORVO/VELMORA.CDX") + "')\n",
            &st);
        ASSERT_EQ(st, 0) << out;
        // The index the other program did not keep is made again.
        EnsureUsersTable();
    }
    void TearDown() override {
        if (window_) window_->ZQ7US->Close();
        window_.reset();
        ShellFixture::TearDown();
    }
    void Open(char User, bool Supervisor) {
        ZQ7GLOB->UserLetter = User;
        ZQ7GLOB->IsSupervisor = Supervisor;
        window_ = OpenTerminalSettingsWindow();
        Application->ProcessMessages();
    }
    void ShowPage(TZQ7TabSheet* Page) {
        auto* pages = window_->PageControl;
        for (int i = 0; i < pages->PageCount(); ++i)
            if (pages->Pages(i) == Page) pages->SetActivePageIndex(i);
        window_->PageControlChange();
        Application->ProcessMessages();
    }
    std::string Code() { return Trim(window_->ZQ7US->FieldByName("U_CODIGO")->AsString()); }
    // The four correction edits: slot 1 left and top, slot 2 left and top.
    std::string Margins() {
        const TZQ7CUSMFF& w = *window_;
        return Trim(w.MEsqImp[1]->Text()) + " " + Trim(w.MSupImp[1]->Text()) + " " + Trim(w.MEsqImp[2]->Text()) + " " +
               Trim(w.MSupImp[2]->Text());
    }
    std::unique_ptr<TZQ7CUSMFF> window_;
};

TEST_F(TerminalSettingsWindow, AUserWhoIsNoSupervisorSeesHisOwnRecordAtOpening) {
    Open('B', false);
    TZQ7CUSMFF& w = *window_;
    EXPECT_EQ(Code(), "B");
    EXPECT_EQ(w.ZQ7US->State(), dsBrowse) << "the window is still waiting for a code";
    EXPECT_EQ(Trim(w.CODI->Text()), "B");
    EXPECT_FALSE(w.CODI->Enabled());
    EXPECT_EQ(w.PageControl->Pages(w.PageControl->ActivePageIndex()), w.Mant);
    EXPECT_FALSE(w.EdGlo->TabVisible);
    EXPECT_FALSE(w.ZQ7MantBotons->SearchActive);
    // His record's fields: the programmable text, the colour sample.
    EXPECT_EQ(Trim(w.Tecles[2]->Text()), "Hola Berta");
    EXPECT_EQ(w.MostraActius->Color(), static_cast<TColor>(0x000000FF));
    // He walks to nobody.
    EXPECT_FALSE(w.ZQ7MantBotons->BtnAnterior->Enabled());
    EXPECT_FALSE(w.ZQ7MantBotons->BtnSiguiente->Enabled());
    EXPECT_TRUE(messages_.empty()) << messages_.front();
}

TEST_F(TerminalSettingsWindow, ThePrintingPageShowsTheRecordsCorrectionsAndModes) {
    // What the program held before: the opposite of Ana's record.
    TZQ7GLOB& g = *ZQ7GLOB;
    g.PrinterSettings[0].TextMode = true;
    g.PrinterSettings[1].TextMode = false;
    g.PrinterConfiguration.Settings.TextMode = true;
    Open('A', false);
    TZQ7CUSMFF& w = *window_;
    ASSERT_EQ(Code(), "A");
    ShowPage(w.Impressio);
    EXPECT_EQ(Margins(), "7 3 -5 4");
    // Slot 1 prints graphics, slot 2 text with a device font.
    EXPECT_FALSE(w.FonTxtImp[1]->Enabled());
    EXPECT_TRUE(w.FonTxtImp[2]->Enabled());
    // Ana is the logged-in user: the program prints as her record says.
    EXPECT_FALSE(g.PrinterSettings[0].TextMode);
    EXPECT_TRUE(g.PrinterSettings[1].TextMode);
    EXPECT_FALSE(g.PrinterConfiguration.Settings.TextMode);
    EXPECT_TRUE(messages_.empty()) << messages_.front();
}

TEST_F(TerminalSettingsWindow, ACorrectionTypedIsStoredWithinItsRange) {
    Open('A', false);
    TZQ7CUSMFF& w = *window_;
    ShowPage(w.Impressio);
    // Showing the page changed nothing of the record.
    EXPECT_EQ(w.ZQ7US->State(), dsBrowse);
    EXPECT_FALSE(w.ZQ7MantBotons->Modified);
    const struct {
        int Slot;
        bool Top;
        const char* Typed;
    } typed[] = {{1, false, "-25"}, {1, true, "12"}, {2, false, "0"}, {2, true, "30"}};
    for (const auto& t : typed) {
        TZQ7Edit* e = t.Top ? w.MSupImp[t.Slot] : w.MEsqImp[t.Slot];
        e->SetFocus();
        Application->ProcessMessages();
        ASSERT_TRUE(e->Focused()) << t.Typed;
        e->SetText(t.Typed);
        Application->ProcessMessages();
    }
    // Ana prints with her new corrections at once.
    const TZQ7GLOB& g = *ZQ7GLOB;
    EXPECT_EQ(g.PrinterSettings[0].MarIz, -20);
    EXPECT_EQ(g.PrinterSettings[0].MarSu, 12);
    EXPECT_EQ(g.PrinterConfiguration.Settings.MarIz, -20);
    EXPECT_EQ(g.PrinterConfiguration.Settings.MarSu, 12);
    EXPECT_EQ(g.PrinterSettings[1].MarSu, 20);
    window_->ZQ7US->Close();
    window_.reset();
    int st = -1;
    const std::string out = Python(
        "import dbf\n"
        "t=dbf.Table('" + Native("C/KORVO/VELMORA.DBF") + "'); t.open()\n"
        "for r in t:\n"
        "  if r.u_codigo.strip() == 'A': print(r.u_mariz, r.u_marsu, r.u_mariz_2, r.u_marsu_2)\n"
        "t.close()\n",
        &st);
    EXPECT_EQ(out, "-20 12 0 20\n");
    EXPECT_TRUE(messages_.empty()) << messages_.front();
}

TEST_F(TerminalSettingsWindow, TheUpDownsStepTheCorrectionsAndStoreTheirPositions) {
    Open('A', false);
    TZQ7CUSMFF& w = *window_;
    ShowPage(w.Impressio);
    ASSERT_EQ(Margins(), "7 3 -5 4");
    // Each up-down holds what its edit shows.
    EXPECT_EQ(w.UDMEsqImp[1]->Position(), 7);
    EXPECT_EQ(w.UDMSupImp[2]->Position(), 4);
    // Mouse clicks on the arrows: up on the top half, down on the bottom one.
    const auto click = [](TUpDown* U, bool Up) {
        QWidget* h = U->Handle();
        const QPointF at(h->width() / 2, Up ? 2 : h->height() - 2);
        for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent e(t, at, h->mapToGlobal(at), Qt::LeftButton,
                          t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(h, &e);
        }
        Application->ProcessMessages();
    };
    const struct {
        int Slot;
        bool Top, Up;
        int Clicks;
        const char* Margins;
    } steps[] = {{1, false, true, 2, "9 3 -5 4"},
                 {1, true, false, 30, "9 -20 -5 4"},
                 {2, false, false, 1, "9 -20 -6 4"},
                 {2, true, true, 20, "9 -20 -6 20"}};
    for (const auto& step : steps) {
        TUpDown* u = step.Top ? w.UDMSupImp[step.Slot] : w.UDMEsqImp[step.Slot];
        TZQ7Edit* e = step.Top ? w.MSupImp[step.Slot] : w.MEsqImp[step.Slot];
        for (int i = 0; i < step.Clicks; ++i) click(u, step.Up);
        EXPECT_EQ(Margins(), step.Margins);
        // The click takes the person to the edit it changed.
        EXPECT_TRUE(e->Focused()) << step.Margins;
    }
    // Ana prints with them at once.
    const TZQ7GLOB& g = *ZQ7GLOB;
    EXPECT_EQ(g.PrinterSettings[0].MarIz, 9);
    EXPECT_EQ(g.PrinterSettings[0].MarSu, -20);
    EXPECT_EQ(g.PrinterConfiguration.Settings.MarSu, -20);
    window_->ZQ7US->Close();
    window_.reset();
    int st = -1;
    const std::string out = Python(
        "import dbf\n"
        "t=dbf.Table('" + Native("C/KORVO/VELMORA.DBF") + "'); t.open()\n"
        "for r in t:\n"
        "  if r.u_codigo.strip() == 'A': print(r.u_mariz, r.u_marsu, r.u_mariz_2, r.u_marsu_2)\n"
        "t.close()\n",
        &st);
    EXPECT_EQ(out, "9 -20 -6 20\n");
    EXPECT_TRUE(messages_.empty()) << messages_.front();
}

TEST_F(TerminalSettingsWindow, AGraphicSlotsFontBoxShowsNoFontAndTheRecordKeepsIt) {
    Open('B', false);
    TZQ7CUSMFF& w = *window_;
    // Berta prints text on slot 1 with a device font, graphics on slot 2.
    w.ZQ7US->Edit();
    w.ZQ7US->FieldByName("U_FONTXT")->SetAsString("COURIER ");
    w.ZQ7US->FieldByName("U_FONTXT_2")->SetAsString("LETTER GOTHIC");
    w.ZQ7US->Post();
    ShowPage(w.Impressio);
    ASSERT_TRUE(w.FonTxtImp[1]->Enabled());
    EXPECT_EQ(Trim(w.FonTxtImp[1]->Text()), "COURIER");
    EXPECT_FALSE(w.FonTxtImp[2]->Enabled());
    EXPECT_EQ(w.FonTxtImp[2]->ItemIndex(), -1);
    EXPECT_EQ(w.FonTxtImp[2]->Text(), "");
    // Losing the selection is no change of the record.
    EXPECT_EQ(w.ZQ7US->State(), dsBrowse);
    EXPECT_FALSE(w.ZQ7MantBotons->Modified);
    // Slot 1 turned to graphics: its box shows nothing either.
    w.ModoImp[1]->SetItemIndex(0);
    w.PrintModeClick();
    Application->ProcessMessages();
    EXPECT_FALSE(w.FonTxtImp[1]->Enabled());
    EXPECT_EQ(w.FonTxtImp[1]->ItemIndex(), -1);
    EXPECT_EQ(w.FonTxtImp[1]->Text(), "");
    // A change stored on the page, and the bar enables its fields again:
    // the box of the graphic slot 2 stays shut.
    w.MEsqImp[1]->SetFocus();
    Application->ProcessMessages();
    w.MEsqImp[1]->SetText("5");
    Application->ProcessMessages();
    ASSERT_EQ(w.ZQ7US->FieldByName("U_MARIZ")->AsInteger(), 5);
    EXPECT_FALSE(w.FonTxtImp[2]->Enabled());
    EXPECT_EQ(w.FonTxtImp[2]->Text(), "");
    EXPECT_TRUE(messages_.empty()) << messages_.front();
}

TEST_F(TerminalSettingsWindow, ThePrintingPageFollowsTheRecordTheSupervisorMovesTo) {
    TZQ7GLOB& g = *ZQ7GLOB;
    g.PrinterSettings[1].TextMode = false;
    g.PrinterConfiguration.Settings.TextMode = true;
    Open('X', true);
    TZQ7CUSMFF& w = *window_;
    // The supervisor types Ana's code.
    w.CODI->SetText("A");
    uint16_t key = VK_RETURN;
    w.CODI->KeyDown(key, 0);
    Application->ProcessMessages();
    ASSERT_EQ(Code(), "A");
    ShowPage(w.Impressio);
    EXPECT_EQ(Margins(), "7 3 -5 4");
    EXPECT_FALSE(w.FonTxtImp[1]->Enabled());
    EXPECT_TRUE(w.FonTxtImp[2]->Enabled());
    // Ana's modes are hers, not the supervisor's printing.
    EXPECT_FALSE(g.PrinterSettings[1].TextMode);
    EXPECT_TRUE(g.PrinterConfiguration.Settings.TextMode);
    const struct {
        int Move;
        const char* Code;
        const char* Margins;
    } walk[] = {{1, "B", "-2 9 1 0"}, {-1, "A", "7 3 -5 4"}};
    for (const auto& step : walk) {
        w.ZQ7US->MoveBy(step.Move);
        Application->ProcessMessages();
        ASSERT_EQ(Code(), step.Code);
        EXPECT_EQ(Margins(), step.Margins) << step.Code;
    }
    EXPECT_TRUE(messages_.empty()) << messages_.front();
}

}  // namespace
