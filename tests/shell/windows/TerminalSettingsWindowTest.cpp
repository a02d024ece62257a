// The terminal settings window on Qt's offscreen platform, over users that
// python3-dbf wrote as an older program does: a user who is no supervisor
// lands on his own record; the printing page shows the record's centring
// corrections and print modes when it is chosen and when the record moves.
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7DCTRL.h"
#include "controls/windows/ZQ7DEDIT.h"
#include "controls/windows/ZQ7Edit.h"
#include "controls/windows/ZQ7PagCt.h"
#include "core/ZQ7VGLOBPrinters.h"
#include "core/fonutils.h"
#include "maintenance/windows/ZQ7MANTB.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Printers.h"
#include "platform/ui/windows/ComCtrls.h"
#include "platform/ui/windows/ExtCtrls.h"
#include "platform/ui/windows/Forms.h"
#include "shell/windows/ZQ7CUSMFF.h"
#include "tests/UpDownClick.h"
#include "tests/platform/sql/TestServers.h"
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
    // A user's four stored corrections as python3-dbf reads them: slot 1
    // left and top, slot 2 left and top.
    std::string StoredCorrections(char User) {
        int st = -1;
        return Python("import dbf\n"
                      "t=dbf.Table('" + Native("C/KORVO/VELMORA.DBF") + "'); t.open()\n"
                      "for r in t:\n"
                      "  if r.u_codigo.strip() == '" + std::string(1, User) +
                          "': print(r.u_mariz, r.u_marsu, r.u_mariz_2, r.u_marsu_2)\n"
                      "t.close()\n",
                      &st);
    }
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

// Every control of the identification page's frames, the programmable keys'
// long fields among them, lies inside its frame's two-pixel border line, the
// text scrolling in it.
TEST_F(TerminalSettingsWindow, TheIdentificationPagesControlsStayInsideTheirFrames) {
    Open('A', true);
    TZQ7CUSMFF& w = *window_;
    for (TZQ7Marc* frame : {w.MarcOperacio, w.MarcPantalla, w.MarcTeclesProgramables}) {
        const QWidget* f = frame->Handle();
        const QRect inside = f->contentsRect().adjusted(2, 2, -2, -2);
        const auto children = f->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        EXPECT_FALSE(children.isEmpty());
        for (const QWidget* c : children)
            if (c->isVisibleTo(f))
                EXPECT_TRUE(inside.contains(c->geometry()))
                    << frame->Name() << ": " << c->metaObject()->className() << " at " << c->x() << "," << c->y() << " "
                    << c->width() << "x" << c->height() << " in " << f->width() << "x" << f->height();
    }
    for (int k = 2; k <= 8; ++k)
        EXPECT_EQ(w.Tecles[k]->Handle()->parentWidget(), w.MarcTeclesProgramables->Handle()) << k;
}

// The window opens before it is made active: the accept button, focused at
// the record, is entered only once it is, and that entry sets the bar up.
TEST_F(TerminalSettingsWindow, ReturnOnTheAcceptButtonClosesTheWindowOnlyForAUserAtHisOwnRecord) {
    const struct {
        char User;
        bool Supervisor;
        bool Closes;
    } cases[] = {{'B', false, true}, {'X', true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(1, c.User));
        Open(c.User, c.Supervisor);
        TZQ7CUSMFF& w = *window_;
        if (c.Supervisor) {
            w.CODI->SetText("A");
            uint16_t key = VK_RETURN;
            w.CODI->KeyDown(key, 0);
            Application->ProcessMessages();
            ASSERT_EQ(Code(), "A");
        }
        TWinControl* accept = w.ZQ7MantBotons->BtnAceptar;
        ASSERT_TRUE(accept->Focused());
        for (QEvent::Type t : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent e(t, Qt::Key_Return, Qt::NoModifier, "\r");
            QApplication::sendEvent(accept->Handle(), &e);
        }
        Application->ProcessMessages();
        EXPECT_EQ(!w.Visible(), c.Closes);
        if (!c.Closes) {
            EXPECT_EQ(w.ZQ7US->State(), dsInsert) << "back at the code entry";
        }
        window_->ZQ7US->Close();
        window_.reset();
    }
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
    EXPECT_EQ(StoredCorrections('A'), "-20 12 0 20\n");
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
        for (int i = 0; i < step.Clicks; ++i) ClickUpDownArrow(u, step.Up);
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
    EXPECT_EQ(StoredCorrections('A'), "9 -20 -6 20\n");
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

// Until a state change in the code edit readies the window, the records the
// table moves to leave the page on show as it was shown: the identification
// page's colour sample, the printing page's corrections. From then on the
// page follows them.
TEST_F(TerminalSettingsWindow, ThePageOnShowFollowsTheRecordsOnlyOnceTheWindowIsReady) {
    const struct {
        bool Printing;
        const char* Ana;
        const char* Berta;
    } pages[] = {{false, "65280", "255"}, {true, "7 3 -5 4", "-2 9 1 0"}};
    for (const auto& p : pages) {
        SCOPED_TRACE(p.Printing ? "printing" : "identification");
        Open('X', true);
        TZQ7CUSMFF& w = *window_;
        TZQ7TabSheet* page = p.Printing ? w.Impressio : w.Mant;
        const auto shown = [&w, &p, this] {
            return p.Printing ? Margins() : IntToStr(static_cast<int>(w.MostraActius->Color()));
        };
        ASSERT_EQ(w.ZQ7US->State(), dsInsert) << "the supervisor is at the code entry";
        // The code entry left from another field: no state change in the code edit.
        w.Tecles[2]->SetFocus();
        Application->ProcessMessages();
        ASSERT_TRUE(w.Tecles[2]->Focused());
        w.ZQ7US->Cancel();
        w.ZQ7US->First();
        ShowPage(page);
        ASSERT_FALSE(w.Ready);
        ASSERT_EQ(Code(), "A");
        ASSERT_EQ(shown(), p.Ana) << "the page shows the record it is shown with";
        w.ZQ7US->Next();
        Application->ProcessMessages();
        ASSERT_EQ(Code(), "B");
        ASSERT_EQ(Trim(w.CODI->Text()), "B");
        EXPECT_EQ(shown(), p.Ana);
        // Back at the code entry, the code typed there readies the window.
        w.ZQ7MantBotons->BtnAceptar->PerformClick();
        Application->ProcessMessages();
        ASSERT_EQ(w.ZQ7US->State(), dsInsert);
        w.CODI->SetText("A");
        uint16_t key = VK_RETURN;
        w.CODI->KeyDown(key, 0);
        Application->ProcessMessages();
        ASSERT_TRUE(w.Ready);
        ASSERT_EQ(Code(), "A");
        ShowPage(page);
        EXPECT_EQ(shown(), p.Ana);
        w.ZQ7US->Next();
        Application->ProcessMessages();
        ASSERT_EQ(Code(), "B");
        EXPECT_EQ(shown(), p.Berta);
        window_->ZQ7US->Close();
        window_.reset();
    }
    EXPECT_TRUE(messages_.empty()) << messages_.front();
}

// The names the text-font list shows for a printer's faces.
TEST(PrinterFontDisplayName, PitchSuffixAndItsDigitsGoTheSpaceBeforeThemStays) {
    const struct {
        const char* Face;
        const char* Shown;
    } cases[] = {
        {"COURIER 10CPI", "COURIER "},
        {"  Courier 10cpi  ", "Courier "},
        {"LETTER GOTHIC 12 CPI", "LETTER GOTHIC "},
        {"PICA10CPI", "PICA"},
        {"OCR-B 10CPI", "OCR-B "},
        {"10CPI", ""},
        {"CPI", ""},
        {"ROMAN 17", "ROMAN 17"},  // digits stay without the suffix
        {" PRESTIGE ELITE ", "PRESTIGE ELITE"},
    };
    for (const auto& c : cases) EXPECT_EQ(TZQ7CUSMFF::PrinterFontDisplayName(c.Face), c.Shown) << c.Face;
}

// A character printer's fonts as its driver would list them (twips).
class FakeFontPrinter : public TFontPrinter {
public:
    FakeFontPrinter(std::vector<TPrinterFontInfo> Fonts, bool Fails) : fonts_(std::move(Fonts)), fails_(Fails) {}
    intptr_t Handle() const override { return 1; }
    int MapMode() const override { return mode_; }
    void SetMapMode(int Mode) override { mode_ = Mode; }
    std::vector<TPrinterFontInfo> EnumerateFonts() override {
        if (fails_) throw std::runtime_error("the printer does not answer");
        return fonts_;
    }

private:
    std::vector<TPrinterFontInfo> fonts_;
    bool fails_;
    int mode_ = 1;
};

// Three installed printers with device fonts of several pitches; Almacen
// cannot be asked. Ana prints on PDF and Oficina, Berta on Oficina.
class TerminalPrinterSettings : public TerminalSettingsWindow {
protected:
    void SetUp() override {
        TerminalSettingsWindow::SetUp();
        if (HasFatalFailure()) return;
        savedServices_ = PrinterServices;
        savedFonts_ = TZQ7CUSMFF::OpenFontPrinter;
        PrinterServices.PrinterNames = [] {
            return std::vector<std::string>{"Oficina on LPT1:", "Almacen en la sesi\xF3n 3", "PDF on cups"};
        };
        PrinterServices.CurrentPrinterName = [] { return std::string("PDF on cups"); };
        PrinterServices.ReadDevMode = [this](const std::string& Name, TZQ7DevMode&) {
            devicesAsked_.push_back(Name);
            return false;
        };
        auto font = [](const char* Face, int Width, bool Device = true) {
            TPrinterFontInfo f;
            f.FaceName = Face;
            f.DeviceFont = Device;
            f.RasterFont = Device;
            f.HeightTwips = 240;
            f.CharWidthTwips = Width;
            return f;
        };
        fonts_ = {{"Oficina",
                   {font("LETTER GOTHIC 10cpi", 130), font("PRESTIGE 12CPI", 120), font("COURIER 10CPI", 144),
                    font("Arial", 140, false), font("DRAFT", 600), font("CONDENSED 17CPI", 80)}},
                  {"PDF", {font("OCR-B 12CPI", 110), font("OCR-B 10CPI", 144)}},
                  {"", {font("ROMAN 10CPI", 144)}}};
        TZQ7CUSMFF::OpenFontPrinter = [this](const std::string& Name) -> std::unique_ptr<TFontPrinter> {
            fontPrintersAsked_.push_back(Name);
            auto f = fonts_.find(Name);
            return std::make_unique<FakeFontPrinter>(f == fonts_.end() ? std::vector<TPrinterFontInfo>() : f->second,
                                                     f == fonts_.end());
        };
        int st = -1;
        const std::string out = Python(
            "import dbf\n"
            "t=dbf.Table('" + Native("C/KORVO/VELMORA.DBF") + "'); t.open(dbf.READ_WRITE)\n"
            "for r in t:\n"
            "  with r:\n"
            "    if r.u_codigo.strip() == 'A':\n"
            "      r.u_nomimp = 'PDF'; r.u_nomimp_2 = 'Oficina'; r.u_fontxt_2 = 'ELITE'\n"
            "      r.u_idlis = '01'; r.u_idlis_2 = '01'; r.u_im_col = 'N'; r.u_im_col_2 = 'N'\n"
            "    else:\n"
            "      r.u_nomimp = 'Oficina'; r.u_fontxt = 'LETTER GOTHIC'\n"
            "t.close()\n",
            &st);
        ASSERT_EQ(st, 0) << out;
    }
    void TearDown() override {
        TerminalSettingsWindow::TearDown();
        PrinterServices = savedServices_;
        TZQ7CUSMFF::OpenFontPrinter = savedFonts_;
    }
    // The person picks item Index of a combo.
    static void Choose(TZQ7DCombo* Combo, int Index) {
        Combo->Combo()->setCurrentIndex(Index);
        Q_EMIT Combo->Combo()->activated(Index);
        Application->ProcessMessages();
    }
    static void Focus(TWinControl* Control) {
        Control->SetFocus();
        Application->ProcessMessages();
        ASSERT_TRUE(Control->Focused()) << Control->Name();
    }
    static void Press(TWinControl* Control, uint16_t Key) {
        Focus(Control);
        uint16_t down = Key, up = Key;
        Control->KeyDown(down, 0);
        Control->KeyUp(up, 0);
        Application->ProcessMessages();
    }
    // A record's fields as python3-dbf reads them, once the window is closed.
    std::string StoredFields(char User, const std::string& Fields) {
        if (window_) {
            window_->ZQ7US->Close();
            window_.reset();
        }
        int st = -1;
        const std::string out = Python(
            "import dbf\n"
            "t=dbf.Table('" + Native("C/KORVO/VELMORA.DBF") + "'); t.open()\n"
            "for r in t:\n"
            "  if r.u_codigo.strip() == '" + std::string(1, User) + "':\n"
            "    print('|'.join(str(r[f]).strip() for f in '" + Fields + "'.split()))\n"
            "t.close()\n",
            &st);
        EXPECT_EQ(st, 0) << out;
        return out;
    }
    TZQ7PrinterServices savedServices_;
    std::function<std::unique_ptr<TFontPrinter>(const std::string&)> savedFonts_;
    std::map<std::string, std::vector<TPrinterFontInfo>> fonts_;
    std::vector<std::string> fontPrintersAsked_, devicesAsked_;
};

TEST_F(TerminalPrinterSettings, ThePrinterListsOfferTheDefaultAndEveryInstalledPrinterByItsBaseName) {
    Open('A', false);
    TZQ7CUSMFF& w = *window_;
    ShowPage(w.Impressio);
    for (int s = 1; s <= 2; ++s) {
        const std::vector<std::string> items = w.NomImp[s]->Items();
        ASSERT_EQ(items.size(), 4u) << s;
        EXPECT_FALSE(items[0].empty());
        EXPECT_EQ(items[1], "Oficina");
        EXPECT_EQ(items[2], "Almacen");
        EXPECT_EQ(items[3], "PDF");
        EXPECT_EQ(w.NomImp[s]->ItemsFitxer, (std::vector<std::string>{"", "Oficina", "Almacen", "PDF"}));
    }
    // Each slot shows the printer Ana's record names.
    EXPECT_EQ(w.NomImp[1]->Text(), "PDF");
    EXPECT_EQ(w.NomImp[2]->Text(), "Oficina");
    // A second slot that is shut gets no list at all; the first keeps its printer.
    w.NomImp[2]->SetEnabled(false);
    w.FillPrinterLists();
    EXPECT_TRUE(w.NomImp[2]->Items().empty());
    EXPECT_EQ(w.NomImp[1]->Items().size(), 4u);
    EXPECT_EQ(w.NomImp[1]->Text(), "PDF");
    EXPECT_TRUE(messages_.empty()) << messages_.front();
}

TEST_F(TerminalPrinterSettings, AnotherPrinterEmptiesTheTextFontAndListsItsTenPitchFonts) {
    Open('B', false);
    TZQ7CUSMFF& w = *window_;
    ShowPage(w.Impressio);
    ASSERT_EQ(w.NomImp[1]->Text(), "Oficina");
    w.PrinterSettingsChanged = false;
    const struct {
        int Item;
        const char* Printer;
        std::vector<std::string> Fonts;
    } choices[] = {
        {3, "PDF", {"OCR-B "}},
        {0, "", {"ROMAN "}},  // the default printer
        {1, "Oficina", {"COURIER ", "DRAFT", "LETTER GOTHIC "}},
        {2, "Almacen", {}},  // it does not answer
    };
    for (const auto& c : choices) {
        fontPrintersAsked_.clear();
        Choose(w.NomImp[1], c.Item);
        EXPECT_EQ(fontPrintersAsked_, std::vector<std::string>{c.Printer});
        EXPECT_EQ(w.FonTxtImp[1]->Items(), c.Fonts) << c.Printer;
        // Stored at once: the printer, and no text font.
        EXPECT_EQ(Trim(w.ZQ7US->FieldByName("U_NOMIMP")->AsString()), c.Printer);
        EXPECT_EQ(Trim(w.ZQ7US->FieldByName("U_FONTXT")->AsString()), "");
        EXPECT_EQ(w.ZQ7US->State(), dsBrowse);
        EXPECT_EQ(w.NomImp[1]->Text(), w.NomImp[1]->Items()[static_cast<size_t>(c.Item)]);
    }
    EXPECT_TRUE(w.PrinterSettingsChanged);
    EXPECT_TRUE(messages_.empty()) << messages_.front();
    EXPECT_EQ(StoredFields('B', "u_nomimp u_fontxt u_txgr"), "Almacen||T\n");
}

TEST_F(TerminalPrinterSettings, NothingChosenBeforeAUserIsChosenStoresARecord) {
    Open('X', true);
    TZQ7CUSMFF& w = *window_;
    ASSERT_EQ(w.ZQ7US->State(), dsInsert) << "the supervisor is at the code entry";
    ShowPage(w.Impressio);
    Choose(w.NomImp[1], 3);
    EXPECT_EQ(w.ZQ7US->State(), dsInsert);
    // Nor do the corrections or a colour chosen there.
    w.StoreMargins();
    EXPECT_EQ(w.ZQ7US->State(), dsInsert);
    const auto picker = TZQ7CUSMFF::PickColour;
    TZQ7CUSMFF::PickColour = [](uint32_t& Colour) {
        Colour = 0x000000FF;
        return true;
    };
    w.BotoCFCA->PerformClick();
    TZQ7CUSMFF::PickColour = picker;
    EXPECT_EQ(w.ZQ7US->State(), dsInsert);
    EXPECT_TRUE(messages_.empty()) << messages_.front();
    window_->ZQ7US->Cancel();
    window_->ZQ7US->Close();
    window_.reset();
    int st = -1;
    EXPECT_EQ(Python("import dbf\n"
                     "t=dbf.Table('" + Native("C/KORVO/VELMORA.DBF") + "'); t.open()\n"
                     "print(' '.join(r.u_codigo.strip() + '=' + r.u_nomimp.strip() for r in t))\n"
                     "t.close()\n",
                     &st),
              "X=Oficina A=PDF B=Oficina\n");
}

TEST_F(TerminalPrinterSettings, EnteringTheTextFontBoxChoosesTheStoredFontAndAChoiceReachesThePrinting) {
    TZQ7GLOB& g = *ZQ7GLOB;
    Open('B', false);
    TZQ7CUSMFF& w = *window_;
    ShowPage(w.Impressio);
    ASSERT_TRUE(w.FonTxtImp[1]->Enabled());
    Focus(w.FonTxtImp[1]);
    EXPECT_EQ(w.FonTxtImp[1]->Items(), (std::vector<std::string>{"COURIER ", "DRAFT", "LETTER GOTHIC "}));
    EXPECT_EQ(w.FonTxtImp[1]->ItemIndex(), 2) << "the stored LETTER GOTHIC";
    // Showing it changed nothing.
    EXPECT_EQ(w.ZQ7US->State(), dsBrowse);
    EXPECT_FALSE(w.ZQ7MantBotons->Modified);
    w.PrinterSettingsChanged = false;
    Choose(w.FonTxtImp[1], 0);
    // Berta prints with it at once.
    EXPECT_EQ(g.PrinterSettings[0].TextFont, "COURIER ");
    EXPECT_EQ(g.PrinterConfiguration.Settings.TextFont, "COURIER ");
    EXPECT_TRUE(w.PrinterSettingsChanged);
    // Leaving the box stores it.
    Focus(w.MEsqImp[1]);
    EXPECT_TRUE(messages_.empty()) << messages_.front();
    EXPECT_EQ(StoredFields('B', "u_nomimp u_fontxt"), "Oficina|COURIER\n");
}

TEST_F(TerminalPrinterSettings, ASecondSlotsTextFontChangesOnlyThatSlot) {
    TZQ7GLOB& g = *ZQ7GLOB;
    Open('A', false);
    TZQ7CUSMFF& w = *window_;
    ShowPage(w.Impressio);
    ASSERT_TRUE(w.FonTxtImp[2]->Enabled());
    Focus(w.FonTxtImp[2]);
    // Ana's ELITE is no font of Oficina: nothing is chosen.
    EXPECT_EQ(w.FonTxtImp[2]->Items(), (std::vector<std::string>{"COURIER ", "DRAFT", "LETTER GOTHIC "}));
    EXPECT_EQ(w.FonTxtImp[2]->ItemIndex(), -1);
    w.PrinterSettingsChanged = false;
    g.PrinterConfiguration.Settings.TextFont = "ROMAN";
    Choose(w.FonTxtImp[2], 1);
    EXPECT_EQ(g.PrinterSettings[1].TextFont, "DRAFT");
    EXPECT_EQ(g.PrinterConfiguration.Settings.TextFont, "ROMAN");
    EXPECT_FALSE(w.PrinterSettingsChanged);
    EXPECT_TRUE(messages_.empty()) << messages_.front();
}

TEST_F(TerminalPrinterSettings, SwitchingASlotToGraphicsDropsItsStoredTextFont) {
    Open('B', false);
    TZQ7CUSMFF& w = *window_;
    ShowPage(w.Impressio);
    ASSERT_EQ(w.ModoImp[1]->ItemIndex(), 1);
    Press(w.ModoImp[1], VK_LEFT);
    EXPECT_FALSE(w.FonTxtImp[1]->Enabled());
    Focus(w.MEsqImp[1]);
    EXPECT_TRUE(messages_.empty()) << messages_.front();
    EXPECT_EQ(StoredFields('B', "u_txgr u_fontxt u_nomimp"), "G||Oficina\n");
}

TEST_F(TerminalPrinterSettings, TheOwnListingLanguagesAndBoxesMarkThePrintingForReloading) {
    TZQ7GLOB& g = *ZQ7GLOB;
    g.PrinterConfiguration.Settings.ListingLanguage = 7;
    Open('A', false);
    TZQ7CUSMFF& w = *window_;
    ShowPage(w.Impressio);
    w.PrinterSettingsChanged = false;
    Press(w.IdiomaLlistesImp[2], VK_RIGHT);
    EXPECT_EQ(g.PrinterSettings[1].ListingLanguage, 2);
    EXPECT_EQ(g.PrinterSettings[0].ListingLanguage, 1);
    // The printer in use takes slot 1's.
    EXPECT_EQ(g.PrinterConfiguration.Settings.ListingLanguage, 1);
    EXPECT_TRUE(w.PrinterSettingsChanged);
    for (TZQ7DCheckBox* box : {w.CheckColorImp[1], w.CheckMembret[2], w.CheckPautado[1]}) {
        w.PrinterSettingsChanged = false;
        Press(box, VK_SPACE);
        EXPECT_TRUE(w.PrinterSettingsChanged) << box->Name();
    }
    EXPECT_TRUE(messages_.empty()) << messages_.front();
}

TEST_F(TerminalPrinterSettings, AnotherUsersFontsLanguagesAndBoxesLeaveTheProgramsPrintingAlone) {
    TZQ7GLOB& g = *ZQ7GLOB;
    g.PrinterSettings[0].TextFont = "ROMAN";
    g.PrinterConfiguration.Settings.TextFont = "ROMAN";
    g.PrinterConfiguration.Settings.ListingLanguage = 1;
    g.PrinterSettings[0].ListingLanguage = 1;
    Open('X', true);
    TZQ7CUSMFF& w = *window_;
    w.CODI->SetText("B");
    uint16_t key = VK_RETURN;
    w.CODI->KeyDown(key, 0);
    Application->ProcessMessages();
    ASSERT_EQ(Code(), "B");
    ShowPage(w.Impressio);
    w.PrinterSettingsChanged = false;
    Focus(w.FonTxtImp[1]);
    Choose(w.FonTxtImp[1], 0);
    Press(w.IdiomaLlistesImp[1], VK_RIGHT);
    Press(w.CheckColorImp[1], VK_SPACE);
    EXPECT_EQ(g.PrinterSettings[0].TextFont, "ROMAN");
    EXPECT_EQ(g.PrinterConfiguration.Settings.TextFont, "ROMAN");
    EXPECT_EQ(g.PrinterSettings[0].ListingLanguage, 1);
    EXPECT_EQ(g.PrinterConfiguration.Settings.ListingLanguage, 1);
    EXPECT_FALSE(w.PrinterSettingsChanged);
    // A printer chosen for Berta still asks for a reload.
    Choose(w.NomImp[1], 3);
    EXPECT_TRUE(w.PrinterSettingsChanged);
    EXPECT_TRUE(messages_.empty()) << messages_.front();
}

TEST_F(TerminalPrinterSettings, ClosingAppliesAPendingChangeToThePrinterInUse) {
    TZQ7GLOB& g = *ZQ7GLOB;
    // The printer in use is Ana's second one.
    g.PrinterConfiguration.Settings = TZQ7DefImpre();
    g.PrinterConfiguration.Settings.PrinterName = "Oficina on LPT1:";
    g.PrinterConfiguration.Settings.MarIz = 99;
    Open('A', false);
    TZQ7CUSMFF& w = *window_;
    // Nothing pending: nothing is reloaded.
    w.PrinterSettingsChanged = false;
    w.ApplyPrinterSettings();
    EXPECT_EQ(g.PrinterConfiguration.Settings.MarIz, 99);
    EXPECT_TRUE(devicesAsked_.empty());
    ShowPage(w.Impressio);
    Press(w.CheckColorImp[2], VK_SPACE);
    Focus(w.MEsqImp[1]);
    ASSERT_TRUE(w.PrinterSettingsChanged);
    w.Close();
    Application->ProcessMessages();
    EXPECT_FALSE(w.PrinterSettingsChanged);
    // Slot 2 as stored: Oficina, -5 and 4 mm, text mode, colour now on.
    const TZQ7DefImpre& c = g.PrinterConfiguration.Settings;
    EXPECT_EQ(c.PrinterName, "Oficina");
    EXPECT_EQ(c.MarIz, -5);
    EXPECT_EQ(c.MarSu, 4);
    EXPECT_TRUE(c.TextMode);
    EXPECT_TRUE(c.Colour);
    EXPECT_EQ(g.PrinterSettings[1].PrinterName, "Oficina");
    EXPECT_EQ(g.PrinterSettings[0].PrinterName, "PDF");
    // The device is slot 1's printer's.
    EXPECT_EQ(devicesAsked_, std::vector<std::string>{"PDF on cups"});
    EXPECT_TRUE(messages_.empty()) << messages_.front();
    EXPECT_EQ(StoredFields('A', "u_im_col_2 u_im_col"), "S|N\n");
}

TEST_F(TerminalPrinterSettings, TheEditorsGoOffWhileARecordIsEnteredAndComeBackWithFullAccess) {
    Open('A', false);
    TZQ7CUSMFF& w = *window_;
    ShowPage(w.Impressio);
    w.FullAccess = true;
    ASSERT_TRUE(w.SpeedButtons[0]->Enabled());
    const auto on = [&w](int Slot) {
        return std::vector<bool>{w.NomImp[Slot]->Enabled(), w.ModoImp[Slot]->Enabled(), w.FonTxtImp[Slot]->Enabled(),
                                 w.CheckColorImp[Slot]->Enabled(), w.IdiomaLlistesImp[Slot]->Enabled(),
                                 w.CheckMembret[Slot]->Enabled(), w.CheckPautado[Slot]->Enabled()};
    };
    w.EnableEditors(false);
    EXPECT_FALSE(w.SpeedButtons[7]->Enabled());
    EXPECT_FALSE(w.Idioma->Enabled());
    EXPECT_FALSE(w.BotoFontsImp[2]->Enabled());
    EXPECT_EQ(on(1), std::vector<bool>(7, false));
    EXPECT_EQ(on(2), std::vector<bool>(7, false));
    EXPECT_EQ(w.NomImp[1]->ItemIndex(), -1);
    EXPECT_EQ(w.MostraActius->Color(), clBtnFace);
    EXPECT_EQ(w.DescFont[0]->Caption, "");
    w.EnableEditors(true);
    EXPECT_TRUE(w.SpeedButtons[7]->Enabled());
    EXPECT_TRUE(w.CanviData->Enabled());
    // Slot 1 prints graphics: no device font; slot 2 text.
    EXPECT_EQ(on(1), (std::vector<bool>{true, true, false, true, true, true, true}));
    EXPECT_EQ(on(2), std::vector<bool>(7, true));
    EXPECT_EQ(w.NomImp[1]->Text(), "PDF");
    EXPECT_EQ(w.MostraActius->Color(), static_cast<TColor>(0x0000FF00));
    // Without full access only the toolbar buttons come back; slot 2 only
    // while its corrections can be set.
    w.EnableEditors(false);
    w.FullAccess = false;
    w.EnableEditors(true);
    EXPECT_TRUE(w.SpeedButtons[0]->Enabled());
    EXPECT_FALSE(w.Idioma->Enabled());
    EXPECT_EQ(on(1), std::vector<bool>(7, false));
    w.EnableEditors(false);
    w.FullAccess = true;
    w.UDMSupImp[2]->SetEnabled(false);
    w.EnableEditors(true);
    EXPECT_TRUE(w.NomImp[1]->Enabled());
    EXPECT_EQ(on(2), std::vector<bool>(7, false));
    EXPECT_TRUE(messages_.empty()) << messages_.front();
}

TEST_F(TerminalPrinterSettings, AStateChangeInTheCodeEditReadiesTheWindowToSwitchItsEditors) {
    Open('X', true);
    TZQ7CUSMFF& w = *window_;
    w.FullAccess = true;
    ASSERT_FALSE(w.Ready);
    Focus(w.CODI);
    w.ZQ7US->Edit();
    w.ZQ7US->Cancel();
    Application->ProcessMessages();
    EXPECT_TRUE(w.Ready);
    // From now on a state change other than inserting turns the editors on.
    w.EnableEditors(false);
    w.ZQ7US->Edit();
    EXPECT_TRUE(w.SpeedButtons[0]->Enabled());
    EXPECT_TRUE(w.Idioma->Enabled());
    w.ZQ7US->Cancel();
    EXPECT_TRUE(messages_.empty()) << messages_.front();
}

// Ana's slot 2 prints text with ELITE on Oficina when a page is restored.
class TerminalRestore : public TerminalPrinterSettings {
protected:
    void Restore(bool Printing) {
        Open('A', false);
        TZQ7CUSMFF& w = *window_;
        w.FullAccess = true;
        ShowPage(w.Impressio);
        Focus(w.FonTxtImp[2]);
        ASSERT_FALSE(w.FonTxtImp[2]->Items().empty());
        w.FonTxtImp[1]->SetItems({"ROMAN "});
        if (!Printing) ShowPage(w.Mant);
        w.PrinterSettingsChanged = false;
        MessageBoxHandler = [this](const std::string& Text, uint8_t, uint16_t, int, const std::string&) {
            asked_.push_back(Text);
            return static_cast<int>(mrYes);
        };
        w.BotoRestaurar->SetEnabled(true);
        w.BotoRestaurar->PerformClick();
        Application->ProcessMessages();
        ASSERT_EQ(asked_.size(), 1u);
        EXPECT_EQ(w.ZQ7US->State(), dsBrowse);
        // Slot 1's box keeps only its stored value, which is empty.
        EXPECT_EQ(w.FonTxtImp[1]->Items(), std::vector<std::string>{""});
        EXPECT_EQ(w.FonTxtImp[1]->Text(), "");
        EXPECT_EQ(w.FonTxtImp[2]->Text(), "");
        EXPECT_TRUE(w.PrinterSettingsChanged);
    }
    std::vector<std::string> asked_;
};

TEST_F(TerminalRestore, ThePrintingPageGoesBackToGraphicsWithoutTextFonts) {
    Restore(true);
    // Slot 2's list is made again for its printer, now the default one.
    EXPECT_EQ(window_->FonTxtImp[2]->Items(), std::vector<std::string>{"ROMAN "});
    EXPECT_EQ(StoredFields('A', "u_txgr_2 u_fontxt_2 u_nomimp_2"), "G||\n");
}

TEST_F(TerminalRestore, TheIdentificationPageLeavesTheModesButTheSecondSlotsFontGoes) {
    Restore(false);
    EXPECT_EQ(window_->FonTxtImp[2]->Items(), (std::vector<std::string>{"COURIER ", "DRAFT", "LETTER GOTHIC "}));
    EXPECT_EQ(StoredFields('A', "u_txgr_2 u_fontxt_2 u_nomimp_2 u_txgr"), "T||Oficina|G\n");
}

TEST_F(TerminalPrinterSettings, LeavingTheWindowFromTheLanguageGroupAccepts) {
    Open('A', false);
    TZQ7CUSMFF& w = *window_;
    // For a user at his own record the accept button closes the window: the
    // last case closes it.
    const struct {
        TWinControl* Focused;
        bool AcceptEnabled;
        bool Closes;
    } cases[] = {{w.CanviData, true, false}, {w.Idioma, false, false}, {w.Idioma, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Focused->Name() + (c.AcceptEnabled ? " accept on" : " accept off"));
        Focus(c.Focused);
        ASSERT_TRUE(w.Visible());
        w.ZQ7MantBotons->BtnAceptar->SetEnabled(c.AcceptEnabled);
        w.FormDeactivate();
        Application->ProcessMessages();
        EXPECT_EQ(!w.Visible(), c.Closes);
    }
    EXPECT_TRUE(messages_.empty()) << messages_.front();
}

// The system's printers through the project's CUPS server and its PDF printer.
TEST(SelectPrinterByName, OnlyAnInstalledPrintersBaseNameSelectsIt) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    Application->Initialize();
    if (!EnsureTestServers("CUPS_SERVER", "cups") || TestEnv("ZQ_PDF_PRINTER").empty())
        SKIP_OR_FAIL_MISSING("the project's CUPS server is not running (scripts/servers.sh start cups)");
    const std::string queue = TestEnv("ZQ_PDF_PRINTER");
    TSystemPrinter p;
    const std::vector<std::string>& printers = p.Printers();
    const auto at = std::find(printers.begin(), printers.end(), queue);
    ASSERT_NE(at, printers.end());
    ASSERT_EQ(p.PrinterIndex(), -1) << "the system's default printer";
    for (const char* name : {"", "No instalada", "ZQ"}) {
        TZQ7CUSMFF::SelectPrinterByName(p, name);
        EXPECT_EQ(p.PrinterIndex(), -1) << name;
    }
    TZQ7CUSMFF::SelectPrinterByName(p, queue);
    EXPECT_EQ(p.PrinterIndex(), static_cast<int>(at - printers.begin()));
    EXPECT_EQ(p.Name(), queue);
    // A CUPS queue offers no device font: its text-font list stays empty.
    std::unique_ptr<TFontPrinter> fonts = TZQ7CUSMFF::OpenFontPrinter(queue);
    ASSERT_NE(fonts, nullptr);
    TPrinterFontList list;
    LoadPrinterFonts(*fonts, list);
    EXPECT_TRUE(list.empty());
}

}  // namespace
