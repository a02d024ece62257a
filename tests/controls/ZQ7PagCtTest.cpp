/*
 * Drives the page control, description panel, two-font tree, buttons and other small controls on a
 * real form, mostly through their own methods and in places through Qt mouse clicks and grabbed
 * images. The tests share a fixture that makes the form first and deletes it last, and the
 * controls are created with that form as owner. Tests that depend on focus, clicks or painting
 * show the form and let the application process its messages before they check anything. The
 * styled-look tests also switch global settings, which their own fixture puts back afterwards.
 */
#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7Descr.h"
#include "controls/windows/ZQ7Edit.h"
#include "controls/windows/ZQ7Memo.h"
#include "controls/windows/ZQ7PagCt.h"
#include "controls/windows/ZQ7SGRID.h"
#include "controls/windows/ZQ7TREEV.h"
#include "platform/ui/windows/Forms.h"

namespace {

class SmallControls : public ::testing::Test {
protected:
    void SetUp() override {
        Application->Initialize();
        form = new TForm(nullptr);
        form->SetBounds(0, 0, 420, 300);
    }
    // No test deletes a control itself: they are created with the form as owner, so the form has
    // to be the last thing to go.
    void TearDown() override { delete form; }
    TForm* form = nullptr;
};

// ---- Page control ------------------------------------------------------------------

struct TabCase {
    // Position counted among the visible tabs alone, from 0.
    int tab;
    // Index among all pages, hidden ones included; -1 when there is no such visible tab.
    int page;
};
class VisibleTabs : public SmallControls, public ::testing::WithParamInterface<TabCase> {};
TEST_P(VisibleTabs, HiddenTabsDoNotShiftTheFollowingPages) {
    auto* pc = new TZQ7Pagecontrol(form);
    pc->SetParent(form);
    for (const char* c : {"Uno", "Dos", "Tres", "Cuatro"}) pc->AddPage(c);
    // With "Dos" hidden, tabs 0, 1 and 2 stand for pages 0, 2 and 3, so tab 1 must give page 2 and
    // tab 3 must give -1.
    pc->Pages(1)->TabVisible = false;
    EXPECT_EQ(pc->PageOfVisibleTab(GetParam().tab), GetParam().page);
}
INSTANTIATE_TEST_SUITE_P(Tabs, VisibleTabs,
                         ::testing::Values(TabCase{0, 0}, TabCase{1, 2}, TabCase{2, 3}, TabCase{3, -1},
                                           TabCase{-1, -1}));

TEST_F(SmallControls, ClickOnTheTabOfADisabledPageKeepsThePage) {
    auto* pc = new TZQ7Pagecontrol(form);
    pc->SetParent(form);
    pc->SetBounds(0, 0, 400, 200);
    pc->AddPage("Uno");
    pc->AddPage("Dos")->SetEnabled(false);
    pc->AddPage("Tres");
    int changes = 0;
    // Set after the pages are added, so that the count holds only changes made by the clicks
    // below.
    pc->OnChange = [&](TObject*) { ++changes; };
    form->Show();
    Application->ProcessMessages();
    // Takes the middle of the tab across and a fixed 10 pixels down, which lies in the tab strip.
    // The form must be shown before this is used for a click.
    auto centre = [&](int tab) {
        TRect r = pc->TabRect(tab);
        return QPoint((r.Left + r.Right) / 2, 10);
    };
    QTest::mouseClick(pc->Handle(), Qt::LeftButton, {}, centre(1));
    EXPECT_EQ(pc->ActivePageIndex(), 0);
    QTest::mouseClick(pc->Handle(), Qt::LeftButton, {}, centre(2));
    EXPECT_EQ(pc->ActivePageIndex(), 2);
    // One change for two clicks: the click on the disabled page neither switches the page nor
    // fires OnChange.
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(pc->Pages(2)->Visible());
    EXPECT_FALSE(pc->Pages(0)->Visible());
}

// The first argument says whether the page is enabled and the second whether the XP look is on. An
// enabled page keeps the colour passed in; the look matters for the disabled one, grey with it and
// silver without.
TEST(PageControlColours, StyledCaptionsOfDisabledPagesAreGreyWithTheXPLookElseSilver) {
    EXPECT_EQ(StyledTabCaptionColour(true, true, clNavy), clNavy);
    EXPECT_EQ(StyledTabCaptionColour(false, true, clNavy), clGray);
    EXPECT_EQ(StyledTabCaptionColour(false, false, clNavy), clSilver);
}

// The styled look: pages one pixel up and left, captions written over themed tabs.
class StyledPages : public SmallControls {
protected:
    void SetUp() override {
        SmallControls::SetUp();
        // VisualStylesActive is a global, so its value is kept here and restored in TearDown;
        // otherwise tests run later would inherit the styled look.
        saved = VisualStylesActive;
    }
    void TearDown() override {
        VisualStylesActive = saved;
        // Drops the lambda a test may have installed, so the XP look does not carry over into the
        // next test.
        PageControlXPLookActive = nullptr;
        SmallControls::TearDown();
    }
    bool saved = false;
};

TEST_F(StyledPages, PagesMoveOnePixelUpAndLeftAndDisabledCaptionsGoSilver) {
    // The flag changes between the two controls, so each one gets its page under its own look. The
    // classic control then serves as the measure: the styled page must lie exactly one pixel less
    // from the left and the top.
    VisualStylesActive = false;
    auto* classic = new TZQ7Pagecontrol(form);
    classic->SetParent(form);
    classic->SetBounds(0, 0, 400, 140);
    classic->AddPage("Uno");
    VisualStylesActive = true;
    auto* pc = new TZQ7Pagecontrol(form);
    pc->SetParent(form);
    pc->SetBounds(0, 150, 400, 140);
    pc->AddPage("Uno");
    auto* off = pc->AddPage("Deshabilitada");
    off->SetEnabled(false);
    EXPECT_EQ(pc->Pages(0)->Left(), classic->Pages(0)->Left() - 1);
    EXPECT_EQ(pc->Pages(0)->Top(), classic->Pages(0)->Top() - 1);
    form->Show();
    Application->ProcessMessages();
    // Counts the pixels of one colour within the tab of the disabled page. The control is grabbed
    // anew on each call, so a look switched between two calls shows in the second count. Right and
    // Bottom of the rectangle are exclusive, and the mask drops the alpha byte before comparing.
    auto captionPixels = [&](QRgb colour) {
        const QImage img = pc->Handle()->grab().toImage();
        const TRect r = pc->TabRect(1);
        int n = 0;
        for (int y = r.Top; y < r.Bottom; ++y)
            for (int x = r.Left; x < r.Right; ++x)
                if ((img.pixel(x, y) & 0xFFFFFF) == colour) ++n;
        return n;
    };
    EXPECT_GT(captionPixels(0xC0C0C0), 3);
    // Changes nothing on the control itself; the caption turns from silver to grey because the
    // look is asked for again when the tab is painted.
    PageControlXPLookActive = [] { return true; };
    EXPECT_GT(captionPixels(0x808080), 3);
}

TEST(PageControlColours, InactiveTabsAreTheFaceDarkenedBy32) {
    EXPECT_EQ(DarkenedTabColour(0xF0F0F0), 0xD0D0D0u);
    // Each colour part loses 0x20 by itself: 0x20 and 0x10 end at 0, and 0x40 becomes 0x20.
    // Without the stop at 0, the part 0x10 would borrow from its neighbour and spoil that colour
    // too.
    EXPECT_EQ(DarkenedTabColour(0x201040), 0x000020u);   // parts of 32 or less become 0
}

// ---- Description panel -------------------------------------------------------------------

TEST_F(SmallControls, LongDescriptionIsCutAndOfferedWholeAsHint) {
    auto* d = new TZQ7Descripcio(form);
    d->SetParent(form);
    const std::string longText = "Distribuciones y representaciones comerciales del levante";
    d->SetCaption(longText);
    const std::string shown = d->ShownText();
    EXPECT_LT(shown.size(), longText.size());
    EXPECT_EQ(shown.back(), '\x85');   // the ellipsis
    EXPECT_TRUE(d->ShowHint);
    EXPECT_EQ(d->Hint, longText);
    d->SetCaption("Corto");
    EXPECT_EQ(d->ShownText(), "Corto");
    EXPECT_FALSE(d->ShowHint);
    // Keeps the hint on once it has been given. The long text has to be set again first, because
    // the short one above has already switched ShowHint off.
    d->ConservaHint = true;
    d->SetCaption(longText);
    d->SetCaption("Corto");
    EXPECT_TRUE(d->ShowHint);
}

// ---- Two-font tree -------------------------------------------------------------------------

TEST_F(SmallControls, MarkedNodesUseTheSecondFontAndAltArrowsAreSwallowed) {
    auto* t = new TZQ7TreeView2Font(form);
    t->SetParent(form);
    // The last value of a node marks it: "Marcado" carries 1 and is drawn in the second font,
    // "Normal" carries 0 and keeps the tree's own.
    t->Items = {{"Empresa", 0, 0}, {"Marcado", 1, 1}, {"Normal", 1, 0}};
    TFont second = t->Font();
    second.Name = "DejaVu Serif";
    t->SetSegonFont(second);
    // One request in total up to here, the one that the change of font brings.
    EXPECT_EQ(t->RepaintRequests(), 1);
    EXPECT_EQ(t->NodeFont(1), second);
    EXPECT_EQ(t->NodeFont(2), t->Font());
    t->Selected = 0;
    uint16_t k = VK_DOWN;
    t->KeyDown(k, ssAlt);
    EXPECT_EQ(t->Selected, 0);
    // The code is loaded again so that the second call gets a real Down key whatever the Alt call
    // left in the variable.
    k = VK_DOWN;
    t->KeyDown(k, 0);
    EXPECT_EQ(t->Selected, 1);
}

TEST_F(SmallControls, EveryFocusableControlFiresItsExitOncePerExit) {
    std::vector<TWinControl*> controls = {new TZQ7Memo(form), new TZQ7CheckBox(form), new TZQ7RadioGroup(form),
                                          new TZQ7ComboBox(form), new TZQ7SGrid(form), new TZQ7BotoAceptar(form),
                                          new TZQ7TreeView2Font(form)};
    // A place for the focus to go between visits. It is not in the list, so its own exits are not
    // counted.
    auto* last = new TZQ7BotoKv(form);
    last->SetParent(form);
    std::vector<int> exits(controls.size());
    int top = 0;
    for (size_t i = 0; i < controls.size(); ++i) {
        controls[i]->SetParent(form);
        controls[i]->SetTop(top += 30);
        // The index is captured by value and the counters by reference: each handler keeps its own
        // slot after the loop variable has moved on.
        controls[i]->OnExit = [&exits, i](TObject*) { ++exits[i]; };
    }
    form->Show();
    // Qt gives the keyboard focus only to widgets of the active window, so without this SetFocus
    // would cause no exits.
    QApplication::setActiveWindow(form->Handle());
    // The second round shows that an exit still fires on a later visit; comparing the total with
    // the round number catches both a missing and a doubled event.
    for (int round = 1; round <= 2; ++round)
        for (size_t i = 0; i < controls.size(); ++i) {
            controls[i]->SetFocus();
            Application->ProcessMessages();
            last->SetFocus();
            Application->ProcessMessages();
            EXPECT_EQ(exits[i], round) << controls[i]->ClassName();
        }
}

// ---- One window holding the controls, painted offscreen ---------------------------------

TEST_F(SmallControls, ShowcaseWindowPaintsItsControls) {
    form->SetBounds(0, 0, 560, 420);
    form->SetCaption("Controles");
    auto* pc = new TZQ7Pagecontrol(form);
    pc->SetParent(form);
    pc->SetBounds(8, 8, 544, 300);
    auto* p1 = pc->AddPage("Datos");
    pc->AddPage("Bloqueada")->SetEnabled(false);
    pc->AddPage("Notas");
    auto* grid = new TZQ7SGrid(form);
    grid->SetParent(p1);
    grid->SetBounds(6, 6, 330, 130);
    grid->SetColCount(4);
    grid->SetRowCount(5);
    // Only column 2 is given a type here; for the other columns the handler leaves the arguments
    // as the grid passed them.
    grid->OnGetEditType = [](TObject*, int c, int, TZQ7TipusEdit& t, uint16_t& l, uint16_t& d, bool&) {
        if (c == 2) { t = tNumericFormatat; l = 10; d = 2; }
    };
    const char* data[4][3] = {{"Codigo", "Importe", "Concepto"}, {"A01", "1250,5", "Tornillos"},
                              {"A02", "-30", "Abono"}, {"B10", "0", "Tuercas"}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) grid->SetCells(c + 1, r, data[r][c]);
    grid->FitLastColumn();
    auto* memo = new TZQ7Memo(form);
    memo->SetParent(p1);
    memo->SetBounds(344, 6, 186, 60);
    memo->SetText("Observaciones\r\ndel pedido");
    auto* check = new TZQ7CheckBox(form);
    check->SetParent(p1);
    check->SetBounds(344, 74, 150, 18);
    check->SetCaption("&Facturado");
    check->SetChecked(true);
    auto* radio = new TZQ7RadioGroup(form);
    radio->SetParent(p1);
    radio->SetBounds(344, 98, 186, 80);
    radio->SetCaption("Envio");
    radio->Items = {"Agencia", "Recoge", "Correo"};
    radio->SetItemIndex(1);
    radio->SetFrameColor(0x004080);
    radio->SetFrameHighlightColor(0xCAE4FF);
    auto* descr = new TZQ7Descripcio(form);
    descr->SetParent(p1);
    descr->SetBounds(6, 144, 330, 21);
    descr->SetCaption("Distribuciones y representaciones comerciales del levante, sociedad limitada");
    auto* tree = new TZQ7TreeView2Font(form);
    tree->SetParent(p1);
    tree->SetBounds(6, 172, 200, 90);
    tree->Items = {{"Empresas", 0, 0}, {"Korvo demo", 1, 1}, {"Pruebas", 1, 0}};
    auto* combo = new TZQ7ComboBox(form);
    combo->SetParent(p1);
    combo->SetBounds(214, 172, 122, 22);
    combo->AddItem("Contado");
    combo->SetItemIndex(0);
    auto* marc = new TZQ7Marc(form);
    marc->SetParent(p1);
    marc->SetBounds(344, 184, 186, 78);
    marc->SetCaption("Marco");
    int x = 8;
    // Sets the buttons side by side: x is captured by reference and moves on by the button's width
    // plus 6 each time, so the order of the calls is the order on screen.
    auto place = [&](TZQ7BotoBase* b) {
        b->SetParent(form);
        b->SetLeft(x);
        b->SetTop(320);
        x += b->Width() + 6;
    };
    place(new TZQ7BotoF1(form));
    place(new TZQ7BotoF2(form));
    place(new TZQ7BotoF3(form));
    auto* ins = new TZQ7BotoINS(form);
    place(ins);
    auto* del = new TZQ7BotoDEL(form);
    place(del);
    del->SetEnabled(false);
    place(new TZQ7BotoSeguentReg(form));
    place(new TZQ7BotoAceptar(form));
    place(new TZQ7BotoSalir(form));
    auto* ok = new TZQ7BotoOkLlarg(form);
    ok->SetCaption("Aceptar");
    place(ok);
    auto* two = new TZQ7Boto2Lin(form);
    two->SetCaptionLlGran("A");
    two->SetCaption2Lin("Alta de#clientes");
    x = 8;
    two->SetParent(form);
    two->SetBounds(8, 362, 102, 34);
    form->Show();
    Application->ProcessMessages();
    QImage shot = form->Handle()->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    std::set<QRgb> colours;
    // A sample every 7 pixels each way is enough to tell a painted window from a blank one; more
    // than 20 different colours are asked for.
    for (int y = 0; y < shot.height(); y += 7)
        for (int xx = 0; xx < shot.width(); xx += 7) colours.insert(shot.pixel(xx, y));
    EXPECT_GT(colours.size(), 20u);
    // The picture is written only when the variable is set, so an ordinary run leaves no file
    // behind.
    if (const char* path = std::getenv("ZQ_SCREENSHOT")) shot.save(path);
}

}  // namespace
