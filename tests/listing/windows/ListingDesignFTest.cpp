// The listing design page with the mouse and keys: selection by click,
// popup menus, the title-bar drag, the group dialog and the painting of
// every element kind. ZQ_SCREENSHOT_DIR keeps the picture of the page.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/TestDirs.h"
#include "core/Stdutils.h"
#include "expr/Avaluador.h"
#include "listing/CINFORME.h"
#include "listing/windows/DiaGrupF.h"
#include "listing/EANCT.h"
#include "listing/INFOCONT.h"
#include "listing/ListingDesign.h"
#include "listing/windows/ListingDesignF.h"
#include "listing/windows/FEDITIFR.h"
#include "listing/windows/DLIBRE1.h"
#include "listing/windows/FInforme.h"
#include "listing/windows/PropTexteF.h"
#include "platform/rtl/Streams.h"
#include <QClipboard>
#include <QPlainTextEdit>
#include "listing/NOUEXTCT.h"
#include "listing/NOUSTDCT.h"
#include "listing/PLANAD.h"
#include "listing/windows/RuncanvF.h"
#include "platform/ui/windows/Forms.h"
#include "platform/ui/Printers.h"
#include "platform/ui/QtText.h"
#include "xbase/CB4Tables.h"
#include "xbase/ZQ1PtrCBDLL.h"

namespace {

// Drives the listing designer with real mouse and key events and compares selection, geometry,
// painted pixels and stored text. The base fixture builds a report without a printer, puts three
// elements on its detail and shows a designer over it; the derived fixtures add handle drags, the
// whole designer window and the external header editor. Modal dialogs block the calling test, so
// their answers are queued in a timer-driven script that has to be started before the action that
// opens them. Questions and measurements go through process-wide hooks, which the fixture clears
// after each test.
const int offscreen = [] { return setenv("QT_QPA_PLATFORM", "offscreen", 0); }();

// Runs each step once the modal window it expects is up.
class ModalScript {
public:
    using Test = std::function<bool(QWidget*)>;
    using Step = std::function<void(QWidget*)>;
    void Add(Test t, Step s) { steps_.push_back({std::move(t), std::move(s)}); }
    void Start() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            // A modal window the current step does not expect is left alone and the step keeps
            // waiting, so steps have to be added in the order their windows appear.
            if (next_ >= steps_.size() || !modal || !steps_[next_].first(modal)) return;
            // The step is copied out and counted as done before it runs, so it cannot be handed
            // out a second time if it lets events run.
            auto step = steps_[next_++].second;
            step(modal);
        });
        timer_.start();
    }
    bool Finished() const { return next_ == steps_.size(); }

private:
    std::vector<std::pair<Test, Step>> steps_;
    size_t next_ = 0;
    QTimer timer_;
};

template <class T> bool Is(QWidget* w) { return dynamic_cast<T*>(w) != nullptr; }

// The text has to match exactly and the button has to be visible. It returns straight after the
// click, because the click may close the window and the rest of the list should not be touched
// then. A missing button is a failure that does not stop the caller.
void ClickButton(QWidget* window, const QString& text) {
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
        if (b->text() == text && b->isVisible()) {
            QTest::mouseClick(b, Qt::LeftButton);
            return;
        }
    ADD_FAILURE() << "no button " << text.toStdString();
}

// Base fixture: a single-band report with page and report headers and footers, and a label, a
// formula and a line on the detail. Many expected numbers in the tests come from the pixel
// positions given here: the label spans x 10 to 130, the formula 150 to 270, and the line lies at
// y 50 to 55.
struct ListingDesigner : ::testing::Test {
    void SetUp() override {
        Application->Initialize(0, nullptr);
        RegisterListingClasses();
        SetScreenPixelsPerInch(96);
        report = std::make_unique<TInforme>(nullptr);
        // No page: a band of 700 pixels whatever printers the machine has.
        report->SetPrinter(std::make_unique<TNoPrinter>());
        report->NewSingleBand();
        report->SetCapiPeuPlana(true);
        report->SetCapiPeuInforme(true);
        detail = report->Section(report->Detall);
        for (int i = 0; i < report->SectionCount(); ++i) {
            TPlanaDisseny* s = report->Section(i);
            // Heights in twips are negative because the vertical axis points up. -567 is 10 mm and
            // shows as 40 pixels; the detail, at index 2, gets four times that, 40 mm or 160
            // pixels.
            s->SetTwipsBounds(0, 0, detail->TWidth(), -567 * (i == 2 ? 4 : 1));
        }
        label = Add<TETiqueta>(10, 8, 120, 20);
        label->SetText("Cliente");
        formula = Add<TFormula>(150, 8, 120, 20);
        formula->SetFormato("%12.2n");
        shape = Add<TNouShape>(10, 50, 260, 5);
        const char* bin = std::getenv("ZQ_BIN_DIR");
        texts.SetFitxer(std::string(bin && *bin ? bin : ZQ_BIN_DIR_DEFAULT) + "/TRVLNG01.DLL");
        report->SetFitxerIdioma(&texts);
        designer = std::make_unique<TListingDesigner>(report.get());
        // Errors are collected instead of shown, so a test can check that there were none or read
        // the message.
        designer->OnError = [this](const std::string& m) { errors.push_back(m); };
        designer->show();
        QApplication::processEvents();
    }
    // The designer goes first because it works on the report through a plain pointer. The hooks
    // are cleared because they outlive the fixture, and a lambda left in one could refer to locals
    // of a finished test.
    void TearDown() override {
        designer.reset();
        report.reset();
        ListingDesignerQuestion = nullptr;
        ListingDesignerWarning = nullptr;
        ListingChooseFromList = nullptr;
        ListingClickSelect = nullptr;
        ListingTextHeight = nullptr;
        ListingFieldLength = nullptr;
        DesignerKind = 0;
    }
    // The report is the element's owner, while the parent decides the section it lies in; without
    // a section given that is the detail. The position is in pixels from the section's corner.
    template <class T> T* Add(int x, int y, int w, int h, TPlanaDisseny* on = nullptr) {
        auto* e = new T(report.get());
        e->SetParent(on ? on : detail);
        e->SetBoundsFromScreen(x, y, w, h);
        return e;
    }
    TNouShape* AddShape(TMyShapeType kind, int x, int y, int w, int h) {
        auto* e = Add<TNouShape>(x, y, w, h);
        e->SetShape(kind);
        // Applied again after the kind, so the rectangle asked for is the last thing set.
        e->SetBoundsFromScreen(x, y, w, h);
        return e;
    }
    QPoint At(TNouElement* e) const { return designer->ElementRect(e).center(); }
    void Click(QPoint p, Qt::KeyboardModifiers mods = {}) { QTest::mouseClick(designer.get(), Qt::LeftButton, mods, p); }
    // The popup does not block the caller, so the events are processed here and the menu can be
    // read from the designer afterwards.
    void RightClick(QPoint p) {
        QTest::mousePress(designer.get(), Qt::RightButton, {}, p);
        QTest::mouseRelease(designer.get(), Qt::RightButton, {}, p);
        QApplication::processEvents();
    }
    // Clicks a menu entry with the mouse.
    static void Choose(QMenu* menu, int index) {
        ASSERT_TRUE(menu && menu->isVisible());
        // The index counts separators and hidden entries too: the last entry of a section's menu
        // is 3 even though entries 0 and 1 are not shown.
        QAction* a = menu->actions().at(index);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
        QApplication::processEvents();
    }

    TFitxerDLL texts;
    std::unique_ptr<TInforme> report;
    std::unique_ptr<TListingDesigner> designer;
    TPlanaDisseny* detail = nullptr;
    TETiqueta* label = nullptr;
    TFormula* formula = nullptr;
    TNouShape* shape = nullptr;
    std::vector<std::string> errors;
};

using Sel = std::vector<TNouElement*>;

TEST_F(ListingDesigner, ClicksSelectElements) {
    struct Step {
        TNouElement* target;   // null: the section's empty ground
        bool shift;
        Sel expected;
    };
    // Each step starts from the selection the previous one left. Shift adds an element or takes a
    // selected one out, so the second click on the label leaves just the formula. Shift on empty
    // ground keeps the selection and a plain click there clears it.
    const Step steps[] = {
        {label, false, {label}},
        {formula, true, {label, formula}},
        {label, true, {formula}},
        {shape, false, {shape}},
        {nullptr, true, {shape}},
        {nullptr, false, {}},
    };
    // 400 pixels in and 100 down is clear of the three elements, which end at x 270 and y 55.
    const QPoint ground = designer->SectionRect(report->Detall).topLeft() + QPoint(400, 100);
    for (const Step& s : steps) {
        Click(s.target ? At(s.target) : ground, s.shift ? Qt::ShiftModifier : Qt::NoModifier);
        EXPECT_EQ(designer->Selection(), s.expected);
    }
    // An element selects itself as a click on it does.
    formula->ClickSelect();
    EXPECT_EQ(designer->Selection(), Sel{formula});
    // A double click opens the element's properties and leaves it selected.
    {
        ModalScript script;
        script.Add(Is<TFPropEtiquetas>, [](QWidget* w) { ClickButton(w, "SAL"); });
        script.Start();
        // This call returns after the properties dialog has closed, so the script has to be
        // running already.
        QTest::mouseDClick(designer.get(), Qt::LeftButton, {}, At(label));
        EXPECT_TRUE(script.Finished());
    }
    EXPECT_EQ(designer->Selection(), Sel{label});
    EXPECT_TRUE(errors.empty());
    // The front element wins where two overlap.
    auto* over = AddShape(mstRectangle, 140, 0, 60, 40);
    // The formula's centre is at x 210, and 45 pixels to its left is x 165. That lies inside the
    // formula (150 to 270) and also inside the new rectangle (140 to 200).
    Click(At(formula) + QPoint(-45, 0));
    EXPECT_EQ(designer->Selection(), Sel{over});
}

TEST_F(ListingDesigner, ElementMenuRunsItsEntries) {
    RightClick(At(label));
    QMenu* menu = designer->PopupMenu();
    ASSERT_TRUE(menu && menu->isVisible());
    EXPECT_EQ(designer->Selection(), Sel{label}) << "popping up selects the element";
    const QList<QAction*> items = menu->actions();
    ASSERT_EQ(items.size(), 5);
    EXPECT_TRUE(items[3]->isSeparator());
    // Each entry keeps the caption of what it does.
    const uint16_t ids[] = {42000, 42001, 42002, 0, 40532};
    // Index 3 is the separator and has no caption to compare.
    for (int i : {0, 1, 2, 4}) EXPECT_EQ(FromQString(items[i]->text()), DllText(&texts, ids[i]));
    EXPECT_EQ(items[1]->text().toStdString(), "Traer al frente");
    EXPECT_EQ(items[2]->text().toStdString(), "Enviar al fondo");

    // The label was the first element added to the detail, so it starts at the back.
    ASSERT_EQ(label->ZIndex(), 0);
    Choose(menu, 1);   // to the front
    EXPECT_EQ(label->ZIndex(), detail->ControlCount() - 1);
    RightClick(At(label));
    // The menu is fetched again after each right click instead of reusing the earlier pointer.
    Choose(designer->PopupMenu(), 2);   // to the back
    EXPECT_EQ(label->ZIndex(), 0);

    {
        // Properties: the label's own dialog; SAL closes it.
        ModalScript script;
        script.Add(Is<TFPropEtiquetas>, [](QWidget* w) { ClickButton(w, "SAL"); });
        script.Start();
        RightClick(At(label));
        Choose(designer->PopupMenu(), 4);
        EXPECT_TRUE(script.Finished());
        EXPECT_TRUE(errors.empty());
    }

    // Deleting asks in the designer's box; Cancelar keeps, Aceptar deletes.
    for (const char* answer : {"Cancelar", "Aceptar"}) {
        ModalScript script;
        script.Add(Is<QMessageBox>, [answer](QWidget* w) { ClickButton(w, answer); });
        script.Start();
        RightClick(At(formula));
        Choose(designer->PopupMenu(), 0);
        EXPECT_TRUE(script.Finished());
    }
    // Three elements less the formula, so one deletion in two rounds.
    EXPECT_EQ(detail->ControlCount(), 2);
    EXPECT_TRUE(designer->Selection().empty());
    EXPECT_EQ(designer->ElementAt(At(label)), label);
}

// The one selected label takes the keys in its edit window; formulas only
// where the designer lets them be typed.
TEST_F(ListingDesigner, TypingInTheEditWindowChangesTheText) {
    Click(At(label));
    QLineEdit* editor = designer->Editor();
    ASSERT_TRUE(editor && editor->isVisible());
    EXPECT_EQ(designer->EditedElement(), label);
    EXPECT_TRUE(editor->hasFocus() || QApplication::focusWidget() == editor);
    // Moves the cursor to the end, so that the typed text is appended to Cliente.
    QTest::keyClick(editor, Qt::Key_End);
    QTest::keyClicks(editor, " S.A.");
    EXPECT_EQ(label->Text(), "Cliente S.A.");
    // The edit reaches the text stored for the label's language as well as the text shown.
    EXPECT_EQ(label->Cadenes()->Get(label->Idioma()), "Cliente S.A.");
    struct Case {
        uint8_t kind;
        TNouElement* click;
        bool shift;
        TNouCustomEdit* edited;
    };
    // The cases build on each other. In the last one the formula is still selected from the case
    // before, so Shift on the label makes two selected elements and the edit window hides.
    const Case cases[] = {
        {0, formula, false, nullptr},   // read-only in the programs' designer
        {0, shape, false, nullptr},
        {1, formula, false, formula},
        {1, label, true, nullptr},      // two selected: no edit window
    };
    for (const Case& c : cases) {
        DesignerKind = c.kind;
        Click(At(c.click), c.shift ? Qt::ShiftModifier : Qt::NoModifier);
        EXPECT_EQ(designer->EditedElement(), c.edited);
        EXPECT_EQ(editor->isVisible(), c.edited != nullptr);
    }
    DesignerKind = 1;
    Click(At(formula));
    // With the old text selected, the first key typed replaces it.
    editor->selectAll();
    QTest::keyClicks(editor, "WCLI.C_NOMBRE");
    EXPECT_EQ(formula->Text(), "WCLI.C_NOMBRE");
}

TEST_F(ListingDesigner, SectionMenuFromTheSectionAndItsTitleBar) {
    // A value other than 0 makes the effect of the last entry visible, since choosing it sets the
    // elements' export coordinate back to 0. It is set again at the end of the loop for the second
    // click position.
    formula->CoordenadaExport = 5;
    const QPoint ground = designer->SectionRect(report->Detall).topLeft() + QPoint(400, 100);
    const QPoint bar = designer->TitleBarRect(report->Detall).center();
    for (QPoint p : {ground, bar}) {
        RightClick(p);
        QMenu* menu = designer->PopupMenu();
        ASSERT_TRUE(menu && menu->isVisible());
        const QList<QAction*> items = menu->actions();
        ASSERT_EQ(items.size(), 4);
        EXPECT_FALSE(items[0]->isVisible()) << "external section entries are hidden";
        EXPECT_FALSE(items[1]->isVisible());
        EXPECT_EQ(FromQString(items[2]->text()), DllText(&texts, 40532));
        EXPECT_EQ(FromQString(items[3]->text()), DllText(&texts, 40536));
        Choose(menu, 3);
        EXPECT_EQ(formula->CoordenadaExport, 0);
        formula->CoordenadaExport = 5;
    }
}

// Dragging the bar under the detail makes it taller in whole millimetres;
// the elements hold it up from below.
TEST_F(ListingDesigner, TitleBarDragResizesTheSectionAbove) {
    const int bar = report->Detall + 1;
    ASSERT_EQ(detail->Height(), 160);
    // The bar's position is read on each call because an earlier drag moves it. The mouse goes
    // there in two moves, as the drag follows moves and not just the release.
    auto drag = [&](int dy) {
        const QPoint from = designer->TitleBarRect(bar).center();
        QTest::mousePress(designer.get(), Qt::LeftButton, {}, from);
        QTest::mouseMove(designer.get(), from + QPoint(0, dy / 2));
        QTest::mouseMove(designer.get(), from + QPoint(0, dy));
        QTest::mouseRelease(designer.get(), Qt::LeftButton, {}, from + QPoint(0, dy));
        QApplication::processEvents();
    };
    const int footerTop = report->Section(bar)->Top();
    // 160 + 41 is 201 pixels, which comes down to 200: at 4 pixels a millimetre that is 50 mm. The
    // section below moves by the same 40 pixels.
    drag(+41);
    EXPECT_EQ(detail->Height(), 200);
    EXPECT_EQ(detail->THeight(), -2835);   // 50 mm
    EXPECT_EQ(report->Section(bar)->Top(), footerTop + 40);
    EXPECT_EQ(designer->SectionRect(bar).top(), TListingDesigner::kRulerSize + footerTop + 40);
    drag(-500);   // the shape's bottom (50 + 5) stops it: 14 mm
    // The line ends at 55 pixels, and the next whole millimetre that still holds it is 56.
    EXPECT_EQ(detail->Height(), 56);
    EXPECT_EQ(detail->THeight(), -794);
    // Another button pressed during a drag ends it where it is.
    const QPoint from = designer->TitleBarRect(bar).center();
    QTest::mousePress(designer.get(), Qt::LeftButton, {}, from);
    QTest::mouseMove(designer.get(), from + QPoint(0, 20));
    QTest::mousePress(designer.get(), Qt::RightButton, Qt::NoModifier, from + QPoint(0, 20));
    // 56 + 20 pixels is 19 mm exactly, so no rounding shows here.
    EXPECT_EQ(detail->Height(), 76);
    EXPECT_FALSE(designer->PopupMenu() && designer->PopupMenu()->isVisible());
    QTest::mouseRelease(designer.get(), Qt::RightButton, {}, from + QPoint(0, 20));
    QTest::mouseRelease(designer.get(), Qt::LeftButton, {}, from + QPoint(0, 20));
    // The two releases after the interrupted drag change nothing more.
    EXPECT_EQ(detail->Height(), 76);
    // The first bar does not drag.
    const int top = detail->Top();
    // There is no section above the first bar that a drag could resize.
    const QPoint first = designer->TitleBarRect(0).center();
    QTest::mousePress(designer.get(), Qt::LeftButton, {}, first);
    QTest::mouseRelease(designer.get(), Qt::LeftButton, {}, first + QPoint(0, 30));
    EXPECT_EQ(detail->Top(), top);
}

// The grip on a section's right edge sets its width, in twips too; it
// does not go narrower than the elements nor wider than the report.
TEST_F(ListingDesigner, WidthGripResizesTheSection) {
    struct Case {
        std::vector<int> moves;   // pixels from the grab, one move each
        int width;
    };
    // Each case starts from the width the last one left. 699 - 199 gives 500; from there -230
    // gives 270, which just holds the formula, and -330 would give 170 and is refused. The third
    // asks for far more than the report has and stops at its width.
    const Case cases[] = {
        {{-100, -199}, 500},
        {{-230, -330}, 270},   // the formula ends at 270: the last move is refused
        {{+100000}, report->Width()},
    };
    for (const Case& c : cases) {
        const QRect r = designer->SectionRect(report->Detall);
        // QRect::right() is the last pixel inside the rectangle, so the grab point still lies on
        // the section.
        const QPoint grab(r.right(), r.center().y());
        ASSERT_EQ(designer->WidthGripAt(grab), report->Detall);
        QTest::mousePress(designer.get(), Qt::LeftButton, {}, grab);
        for (int dx : c.moves) QTest::mouseMove(designer.get(), grab + QPoint(dx, 0));
        QTest::mouseRelease(designer.get(), Qt::LeftButton, {}, grab + QPoint(c.moves.back(), 0));
        EXPECT_EQ(detail->Width(), c.width);
        // The twips follow the pixel width up to 32500; the third case runs into that limit.
        EXPECT_EQ(detail->TWidth(), std::min(ScreenToTwips({c.width, 0}).X, 32500));
        EXPECT_EQ(designer->SectionRect(report->Detall).width(), c.width);
    }
    EXPECT_EQ(detail->TWidth(), 32500) << "never past the largest design extent";
    EXPECT_EQ(report->Section(0)->Width(), 699) << "the other sections keep theirs";
}

TEST_F(ListingDesigner, GroupDialogNamesANewGroup) {
    // The four steps follow the order of the windows: the first group's dialog, the second group's
    // dialog, the warning about the name, and the second dialog again, which is then cancelled.
    ModalScript script;
    // The new group is proposed as "Gr1"-like name; the user names it "Cliente".
    script.Add(Is<TDiaGrupEdit>, [](QWidget* w) {
        auto* d = static_cast<TDiaGrupEdit*>(w);
        d->NomGrup->selectAll();
        QTest::keyClicks(d->NomGrup, "Cliente");
        QTest::keyClicks(d->EditExpGrup, "WCLI.C_CODIGO");
        QTest::mouseClick(d->CabeceraGrupo, Qt::LeftButton);   // header off
        ClickButton(w, "Aceptar");
    });
    // A second group may not take that name: a warning, then Cancelar.
    script.Add(Is<TDiaGrupEdit>, [](QWidget* w) {
        auto* d = static_cast<TDiaGrupEdit*>(w);
        d->NomGrup->selectAll();
        QTest::keyClicks(d->NomGrup, "Cliente");
        ClickButton(w, "Aceptar");
    });
    std::string warned;
    script.Add(Is<QMessageBox>, [&](QWidget* w) {
        warned = static_cast<QMessageBox*>(w)->windowTitle().toStdString();
        ClickButton(w, "Aceptar");
    });
    script.Add(Is<TDiaGrupEdit>, [](QWidget* w) { ClickButton(w, "Cancelar"); });
    script.Start();
    report->AddGroup();
    ASSERT_EQ(report->NumeroGrups, 1);
    EXPECT_EQ(report->GroupName(1), "Cliente");
    // A header switched off in the dialog stays as a section of zero height, so the section
    // numbers around the detail still hold.
    EXPECT_EQ(report->Section(report->Detall - 1)->THeight(), 0);
    ASSERT_EQ(report->Section(report->Detall + 1)->Formula()->Count(), 1);
    // The grouping expression is kept in the section after the detail, the group's footer. Detall
    // is read again because adding a group puts sections in front of it.
    EXPECT_EQ(report->Section(report->Detall + 1)->Formula()->Get(0), "WCLI.C_CODIGO");
    report->AddGroup();
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(FromQString(QString::fromStdString(warned)), DllText(&texts, 40002));
    // Cancelling the dialog leaves the second group in place under another name. It becomes number
    // 1 and pushes Cliente to number 2.
    ASSERT_EQ(report->NumeroGrups, 2);
    EXPECT_EQ(report->GroupName(2), "Cliente");
    EXPECT_NE(report->GroupName(1), "Cliente");

    // Deleting with several groups asks which in the list dialog (outermost first).
    ModalScript choose;
    choose.Add(Is<TDiaLista1>, [](QWidget* w) {
        auto* d = static_cast<TDiaLista1*>(w);
        // The list runs opposite to the group numbers: Cliente, number 2, is the first row. One
        // step down picks the other group, so Cliente is left and becomes number 1.
        EXPECT_EQ(d->Lista->count(), 2);
        EXPECT_EQ(d->Lista->item(0)->text().toStdString(), "Cliente");
        QTest::keyClick(d->Lista, Qt::Key_Down);
        ClickButton(w, "Aceptar");
    });
    choose.Start();
    // -1 names no group, and with two of them the user is asked.
    report->DeleteGroup(-1);
    EXPECT_TRUE(choose.Finished());
    ASSERT_EQ(report->NumeroGrups, 1);
    EXPECT_EQ(report->GroupName(1), "Cliente");
}

TEST_F(ListingDesigner, TextElementsMeasureTheirFontOnTheScreen) {
    TListingFont big("DejaVu Sans", 24);
    label->SetFont(big);
    const int bigHeight = label->Height();
    label->SetFont(TListingFont("DejaVu Sans", 8));
    // No bounds are set between the two fonts, so the difference in height comes from SetFont
    // alone.
    EXPECT_LT(label->Height(), bigHeight);
    EXPECT_GT(label->Height(), 8);
}

// A numeric field's length and decimals come from its table's declaration
// (the table written by python3-dbf: IMPORTE N(10,2)).
TEST_F(ListingDesigner, FieldLengthsComeFromTheXBaseTable) {
    namespace fs = std::filesystem;
    const char* data = std::getenv("ZQ_TEST_DATA");
    const fs::path dir = fs::temp_directory_path() / ("listingwin_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy_file(fs::path(data ? data : ZQ_TEST_DATA_DEFAULT) / "frametable" / "VLNOM01.DBF", dir / "VLNOM01.DBF");
    {
        // The binding is declared first so that it outlives the database that holds its address;
        // the table goes before both.
        TZQ1PtrCBDLL binding(false);
        TCB4Database db(nullptr);
        db.InitEngine(&binding);
        db.SetDatabaseName("ListingFieldLength");
        db.Open();
        TCB4Table t(nullptr);
        t.SetDatabaseName("ListingFieldLength");
        t.SetTableName((dir / "VLNOM01.DBF").string());
        t.Open();
        struct Case {
            const char* field;
            int length, decimals;
        };
        for (const Case& c : {Case{"IMPORTE", 10, 2}, Case{"CODIGO", 6, 0}}) {
            // Starting from -1 shows up an output that the call did not write.
            int l = -1, d = -1;
            ASSERT_TRUE(ListingFieldLength(t.FieldByName(c.field), l, d)) << c.field;
            EXPECT_EQ(l, c.length) << c.field;
            EXPECT_EQ(d, c.decimals) << c.field;
        }
        int l = 0, d = 0;
        // A null field is answered with false.
        EXPECT_FALSE(ListingFieldLength(nullptr, l, d));
        t.Close();
    }
    fs::remove_all(dir);
}

// A section's background picture comes from the listing's folder (a bitmap
// written by python); a picture that cannot be read is told once.
TEST_F(ListingDesigner, SectionBackgroundPicture) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("listingfondo_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Writes an uncompressed 24-bit bitmap of 8 by 4 pixels. A row takes 8 * 3 = 24 bytes, already
    // a multiple of four, so it needs no padding; another width might. The text goes to the shell
    // inside double quotes, so it must not contain any itself.
    const std::string script =
        "import struct,sys\n"
        "w,h=8,4\n"
        "row=bytes([0,0,255]*w)\n"   // blue, green, red: red
        "data=row*h\n"
        "hdr=struct.pack('<2sIHHI',b'BM',54+len(data),0,0,54)\n"
        "info=struct.pack('<IiiHHIIiiII',40,w,h,1,24,0,len(data),2835,2835,0,0)\n"
        "open(sys.argv[1],'wb').write(hdr+info+data)\n";
    const std::string command = "python3 -c \"" + script + "\" " + (dir / "FONDO.BMP").string();
    ASSERT_EQ(std::system(command.c_str()), 0);
    designer->ListingFolder = dir.string() + "/";
    TPlanaDisseny* header = report->Section(report->CapInforme);
    header->SetFondo("FONDO.BMP");
    // No such file is written, so this section supplies the one expected error.
    detail->SetFondo("FALTA.BMP");
    designer->update();
    QImage shot = designer->grab().toImage();
    QApplication::processEvents();
    const QPoint origin = designer->SectionRect(report->CapInforme).topLeft();
    // The picture covers x 0 to 7 and y 0 to 3, so (7, 3) is its last pixel and (9, 3) lies
    // outside it.
    EXPECT_EQ(shot.pixelColor(origin + QPoint(7, 3)), QColor(255, 0, 0));
    EXPECT_NE(shot.pixelColor(origin + QPoint(9, 3)), QColor(255, 0, 0)) << "drawn at its own size";
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("FALTA.BMP"), std::string::npos);
    shot = designer->grab().toImage();
    QApplication::processEvents();
    EXPECT_EQ(errors.size(), 1u) << "not tried again until the name changes";
    fs::remove_all(dir);
}

// The page's rulers are the canvas's ruler control's drawing: along the
// top, and beside the detail from a pixel above it.
TEST_F(ListingDesigner, RulersAreTheRulerControlsDrawing) {
    const QImage shot = designer->grab().toImage();
    const int ruler = TListingDesigner::kRulerSize;
    // Draws the ruler alone into a picture of the given size. The canvas is ended before the
    // picture is returned, so the painting on it is finished.
    auto drawn = [](TTipusRegla kind, int w, int h) {
        QImage picture(w, h, QImage::Format_RGB32);
        TCanvas canvas(&picture);
        TRegla::PaintRuler(canvas, kind, w, h, clWhite, true, 0, 0);
        canvas.End();
        return picture;
    };
    const QImage top = drawn(rHoritzontal, designer->width() - ruler, ruler);
    // QImage comparison also takes the pixel format into account, hence the conversion of the
    // grabbed part.
    EXPECT_EQ(shot.copy(ruler, 0, top.width(), ruler).convertToFormat(QImage::Format_RGB32), top);
    const QRect r = designer->SectionRect(report->Detall);
    // Two pixels taller than the section: one above it and one below.
    const QImage side = drawn(rVertical, ruler, r.height() + 2);
    EXPECT_EQ(shot.copy(0, r.top() - 1, ruler, side.height()).convertToFormat(QImage::Format_RGB32), side);
}

TEST(FormulaDesignSample, ShowsTheMasksShape) {
    TFormula f(nullptr);
    struct Case {
        const char* mask;
        int money;
        std::string sample;
    };
    // The mask's width counts digits, the decimal comma and the decimals, but not the thousands
    // points. %12.2n gives 9 + 1 + 2 characters plus two points, and %10.2f gives 7 + 1 + 2
    // without points. %8M follows the currency: five digits and two decimals in euros, eight
    // digits and no decimals in pesetas. Without a width the sample is 100 characters long.
    const Case cases[] = {
        {"%12.2n", tmmDefProg, "999.999.999,99"},
        {"%10.2f", tmmDefProg, "9999999,99"},
        {"%8M", tmmEuro, "99.999,99"},
        {"%8M", tmmPts, "99.999.999"},
        {"%5d", tmmDefProg, "99999"},
        {"%h", tmmDefProg, "00:00"},
        {"%6s", tmmDefProg, "XXXXXX"},
        {"%x", tmmDefProg, "00/00/00"},
        {"%e", tmmDefProg, std::string(100, '9')},
        {"", tmmDefProg, std::string(100, '?')},
    };
    for (const Case& c : cases) {
        // One formula serves all the cases, so both the mask and the currency are set in each.
        f.SetFormato(c.mask);
        f.TipusMonedaAMostrar = c.money;
        EXPECT_EQ(FormulaDesignSample(f), c.sample) << c.mask;
    }
}

// A design plane with every element kind: labels (one blank, one turned),
// a formula, a memo, lines and figures, pictures and barcodes.
TEST_F(ListingDesigner, PaintsEveryElementKind) {
    detail->SetGVisible(true);
    // 50 mm, or 200 pixels, to hold the lowest figures, which end at y 185.
    detail->SetTHeight(-567 * 5);
    auto* blank = Add<TETiqueta>(290, 8, 120, 20);
    blank->SetText("");
    // Leaves one empty string in the label's list, the state that painting later fills with
    // question marks.
    blank->Cadenes()->Clear();
    blank->Cadenes()->Add("");
    // Built by hand instead of with Add, because the rotation is set before the bounds here.
    auto* turned = new TETiqueta(report.get());
    turned->SetParent(detail);
    turned->SetRotacionEtiqueta(re90);
    turned->SetBoundsFromScreen(430, 4, 24, 60);
    turned->SetText("Girado");
    auto* memo = Add<TNouMemo>(465, 8, 135, 55);
    memo->Lines()->Add("Memoria de");
    memo->Lines()->Add("dos lineas");
    // The red part is the low byte of these colours. In the same way the brush colour 0xFFE0C0
    // below is checked as QColor(0xC0, 0xE0, 0xFF).
    shape->PenObject()->Color = 0x0000FF;   // red
    // 45 twips are 3 pixels at 96 pixels an inch, so the pixel checked at y 2 lies on the line.
    shape->SetPenWidth(45);
    auto* rect = AddShape(mstRectangle, 10, 70, 80, 60);
    TListingBrush brush;
    brush.SetColor(0xFFE0C0);
    brush.SetStyle(bsSolid);
    rect->SetBrush(brush);
    AddShape(mstCircle, 100, 70, 80, 60);
    AddShape(mstDiaLine, 190, 70, 60, 60);
    AddShape(mstRoundRect, 10, 145, 100, 40);
    AddShape(mstEllipse, 120, 145, 100, 40);
    auto* image = Add<TNouImage>(260, 70, 60, 60);
    TBitmap picture(30, 20);
    picture.Image().fill(QColor(0, 160, 0));
    image->AssignPicture(&picture);
    auto* variable = Add<TNouImage>(330, 70, 50, 50);
    variable->SetCamp("WART.A_FOTO");
    auto* ean = Add<TCodiBarresEAN>(400, 70, 120, 60);
    auto* code = Add<TCodiBarresEAN>(530, 70, 140, 60);
    code->SetTipCodBar(tcb_bcCode128B);
    auto* pdf = Add<TCodiBarresEAN>(610, 8, 80, 80);
    pdf->SetTipCodBar(tcb_psPDF417);
    auto* headLabel = Add<TETiqueta>(10, 8, 300, 24, report->Section(report->CapInforme));
    headLabel->SetFont(TListingFont("DejaVu Sans", 14));
    headLabel->SetText("Listado de clientes");
    // The section's height was changed in the report, so the designer's layout is brought up to
    // date before positions are taken from it.
    designer->Relayout();
    designer->resize(designer->width(), designer->height());
    Click(At(formula));

    const QImage shot = designer->grab().toImage();
    if (const char* out = std::getenv("ZQ_SCREENSHOT_DIR")) shot.save(QString(out) + "/listing-designer.png");

    // The blank label took its question marks, and keeps them.
    EXPECT_EQ(blank->Cadenes()->Get(0), std::string(100, '?'));
    EXPECT_EQ(formula->Hint, "999.999.999,99");
    EXPECT_EQ(variable->Hint, "WART.A_FOTO");
    auto pixel = [&](TNouElement* e, int x, int y) { return shot.pixelColor(designer->ElementRect(e).topLeft() + QPoint(x, y)); };
    EXPECT_EQ(pixel(shape, 100, 2), QColor(255, 0, 0)) << "the line in its pen colour and width";
    EXPECT_EQ(pixel(rect, 40, 30), QColor(0xC0, 0xE0, 0xFF)) << "the rectangle's brush";
    EXPECT_EQ(pixel(image, 10, 10), QColor(0, 160, 0)) << "the picture stretched over the image";
    int dark = 0;
    // Counts the dark pixels along one row, 4 pixels in from both ends. The number just has to
    // show that bars were drawn, not which ones.
    for (int x = 4; x < 116; ++x) dark += pixel(ean, x, 30).lightness() < 60;
    EXPECT_GT(dark, 20) << "the EAN sample's bars";
    dark = 0;
    for (int x = 4; x < 136; ++x) dark += pixel(code, x, 20).lightness() < 60;
    EXPECT_GT(dark, 20) << "the Code 128 sample's bars";
    // Grid dots in the grid colour at every even millimetre of the first row.
    const QPoint origin = designer->SectionRect(report->Detall).topLeft();
    EXPECT_EQ(shot.pixelColor(origin), QColor(0, 0, 255));
    // 136 pixels are 34 mm, an even row that carries a dot. One pixel to the right is between
    // dots, and 132 pixels are 33 mm, an odd row without them.
    EXPECT_EQ(shot.pixelColor(origin + QPoint(8, 136)), QColor(0, 0, 255));   // 2 mm at 96 pixels an inch: 8
    EXPECT_EQ(shot.pixelColor(origin + QPoint(9, 136)), QColor(255, 255, 255));
    EXPECT_EQ(shot.pixelColor(origin + QPoint(8, 132)), QColor(255, 255, 255));
    // Section ground white; title bars carry their captions' place.
    EXPECT_EQ(shot.pixelColor(origin + QPoint(640, 150)), QColor(255, 255, 255));
    // The message is built just when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(errors.empty()) << errors.front();
}

}  // namespace

// While a title bar is dragged the designer draws the drag outline: a black
// frame as wide as the sections and as high as the bar, following the mouse.
TEST_F(ListingDesigner, TitleBarDragDrawsTheOutline) {
    const int bar = report->Detall + 1;
    EXPECT_TRUE(ListingReportInDesigner && ListingReportInDesigner(report.get()));
    EXPECT_EQ(SectionTopInDesigner(report->Section(0)), -report->MarSu);
    // Twips run negative downwards, so adding the negative height of the detail gives the top of
    // the section below it.
    EXPECT_EQ(SectionTopInDesigner(report->Section(bar)), SectionTopInDesigner(detail) + detail->THeight());
    const QPoint from = designer->TitleBarRect(bar).center();
    QTest::mousePress(designer.get(), Qt::LeftButton, {}, from);
    QTest::mouseMove(designer.get(), from + QPoint(0, 20));
    QTest::mouseMove(designer.get(), from + QPoint(0, 40));
    const int top = TListingDesigner::kRulerSize + report->TitleBarTop(bar) + 40;
    const int bottom = top + report->TitleBarHeight(bar) - 1;
    const int left = TListingDesigner::kRulerSize, right = designer->width() - 1;
    // Taken with the button still down, since the outline exists just during the drag.
    const QImage shot = designer->grab().toImage();
    const int mid = (left + right) / 2;
    struct Case { int x, y; };
    // One point on each side of the frame: top, bottom, left and right.
    const Case black[] = {{mid, top}, {mid, bottom}, {left, top + 1}, {right, bottom - 1}};
    for (const Case& c : black) EXPECT_EQ(shot.pixelColor(c.x, c.y), QColor(Qt::black)) << c.x << "," << c.y;
    QTest::mouseRelease(designer.get(), Qt::LeftButton, {}, from + QPoint(0, 40));
    QApplication::processEvents();
    const QImage after = designer->grab().toImage();
    EXPECT_NE(after.pixelColor(mid, top + 1), QColor(Qt::black));   // the outline is gone
}

// A moved panel tells its position-change handler.
TEST_F(ListingDesigner, MovedPanelReportsItsMoves) {
    TNouPanel panel(nullptr);
    int calls = 0;
    // Set before the handler, so this first placement is not counted. The two later changes,
    // SetBounds and SetLeft, make the two calls.
    panel.SetBounds(1, 2, 30, 40);
    panel.OnPosChange = [&](TObject* Sender) {
        EXPECT_EQ(Sender, &panel);
        ++calls;
    };
    panel.SetBounds(5, 6, 30, 40);
    panel.SetLeft(9);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(panel.Left(), 9);
}

namespace {

// Adds drags from a free point and the expected twips for pixel results. The fixture's report and
// elements are set up as in the base.
struct HandleDrags : ListingDesigner {
    // Presses Handle of the selected element and drags it by (dx, dy) pixels.
    void Drag(QPoint from, QPoint by, Qt::KeyboardModifiers mods = {}) {
        QTest::mousePress(designer.get(), Qt::LeftButton, mods, from);
        // A stop halfway gives the designer a move before the final one, as a hand would. The full
        // distance comes with the next move.
        QTest::mouseMove(designer.get(), from + QPoint(by.x() / 2, by.y() / 2));
        QTest::mouseMove(designer.get(), from + by);
        QTest::mouseRelease(designer.get(), Qt::LeftButton, mods, from + by);
        QApplication::processEvents();
    }
    static TPixelBounds Px(TNouElement* e) { return {e->Left(), e->Top(), e->Width(), e->Height()}; }
    // Twips of a pixel left and of a whole-millimetre pixel top.
    static int TwLeft(int px) { return SnapTwipsToMillimetre(px * 15); }
    // Four pixels make a millimetre and 14400 / 254 is the twips in one; adding 127 rounds to the
    // nearest. For example, 112 pixels are 28 mm, and (28 * 14400 + 127) / 254 is 1587, returned
    // as -1587. Pixels beyond a whole millimetre are dropped.
    static int TwTop(int px) { return -((px / 4 * 14400 + 127) / 254); }
};

TEST_F(HandleDrags, EachHandleWithTheMouseGivesExactTwips) {
    // With the grid off, the horizontal results are not pulled to grid positions.
    detail->GEnabled = false;
    // want is left, top, width and height. Dragging the left handle by -10 gives left 30 and width
    // 110, so the right edge stays at 140; the top handle by -8 likewise gives top 92 and height
    // 48, with the bottom still at 140.
    struct Case {
        TModiHandle handle;
        QPoint by;
        TPixelBounds want;
    } cases[] = {
        {mhMain, {30, 12}, {70, 112, 100, 40}},
        {mhBottomRight, {20, 8}, {40, 100, 119, 44}},   // 47 pixels high: whole millimetres down
        {mhRight, {20, 8}, {40, 100, 120, 40}},
        {mhLeft, {-10, 0}, {30, 100, 110, 40}},
        {mhBottom, {0, 100}, {40, 100, 100, 56}},       // stops at the section's bottom
        {mhTop, {0, -8}, {40, 92, 100, 48}},
    };
    for (const Case& c : cases) {
        TNouShape* r = AddShape(mstRectangle, 40, 100, 100, 40);
        // The label is not part of the drag, and its exact twips are compared afterwards to show
        // that moving one element does not round another.
        const int labelTwips[] = {label->TLeft(), label->TTop(), label->TWidth(), label->THeight()};
        Click(At(r));
        ASSERT_EQ(designer->Selection(), (Sel{r}));
        Drag(designer->HandleRect(r, c.handle).center(), c.by);
        EXPECT_EQ(Px(r), c.want) << c.handle;
        // Twips are compared just for the values that the drag changed.
        if (c.want.Left != 40) EXPECT_EQ(r->TLeft(), TwLeft(c.want.Left)) << c.handle;
        if (c.want.Top != 100) EXPECT_EQ(r->TTop(), TwTop(c.want.Top)) << c.handle;
        if (c.want.Height != 40) EXPECT_EQ(r->THeight(), TwTop(c.want.Height)) << c.handle;
        if (c.want.Width != 100) EXPECT_EQ(r->TWidth(), TwLeft(c.want.Width)) << c.handle;
        const int now[] = {label->TLeft(), label->TTop(), label->TWidth(), label->THeight()};
        EXPECT_TRUE(std::equal(std::begin(now), std::end(now), std::begin(labelTwips))) << c.handle;
        // The next case puts a new rectangle in the same place, so this one has to be gone and the
        // layout renewed.
        delete r;
        designer->Relayout();
    }
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(HandleDrags, TheGridSnapsAMove) {
    TNouShape* r = AddShape(mstRectangle, 40, 100, 100, 40);
    Click(At(r));
    // Pressing the element itself hands the move to its main handle past 3 pixels.
    Drag(At(r), {30, 13});
    // Without the grid the result would be 70, 113 and a width of 100. The grid pulls the left
    // edge to 71, the top to 112, which is 28 mm, and the width to 98.
    EXPECT_EQ(Px(r), (TPixelBounds{71, 112, 98, 40}));
    EXPECT_EQ(r->TLeft(), TwLeft(71));
    EXPECT_EQ(r->TTop(), TwTop(112));
    // A press that moves 3 pixels or less moves nothing.
    Drag(At(r), {3, 3});
    EXPECT_EQ(Px(r), (TPixelBounds{71, 112, 98, 40}));
}

TEST_F(HandleDrags, AGroupMovesIntoAnotherSection) {
    TPlanaDisseny* header = report->Section(report->CapPlana);
    // Both sections take part, the one the elements leave and the one they enter, so the grid is
    // off in both.
    detail->GEnabled = header->GEnabled = false;
    TNouShape* a = AddShape(mstRectangle, 40, 60, 100, 20);
    TNouShape* b = AddShape(mstRectangle, 200, 100, 60, 20);
    Click(At(a));
    Click(At(b), Qt::ShiftModifier);
    ASSERT_EQ(designer->Selection(), (Sel{a, b}));
    // Drag a's main handle 64 pixels up: a lands 4 pixels down the page header.
    const QRect hr = designer->SectionRect(header->Tag), dr = designer->SectionRect(detail->Tag);
    const QPoint from = designer->HandleRect(a, mhMain).center();
    const QPoint to(from.x() + 10, hr.top() + 4);
    Drag(from, to - from);
    EXPECT_EQ(a->Section(), header);
    EXPECT_EQ(b->Section(), header);
    EXPECT_EQ(a->Left(), 50);
    EXPECT_EQ(a->Top(), 4);
    // b keeps its place beside a, pulled back inside the header's 40 pixels.
    EXPECT_EQ(b->Left(), 210);
    // At its old distance of 40 below a it would stand at 44. Its 20 pixels have to fit into a
    // header of 40, so its top is held at 20.
    EXPECT_EQ(b->Top(), header->Height() - 20);
    EXPECT_EQ(a->TTop(), TwTop(4));
    (void)dr;
    EXPECT_TRUE(errors.empty());
}

TEST_F(HandleDrags, RubberBandSelects) {
    const QRect dr = designer->SectionRect(detail->Tag);
    // Over the label and the formula, not the line below them.
    Drag(dr.topLeft() + QPoint(2, 2), QPoint(300, 30));
    EXPECT_EQ(designer->Selection(), (Sel{label, formula}));
    // With Shift a band over the line adds it.
    Drag(dr.topLeft() + QPoint(2, 45), QPoint(20, 10), Qt::ShiftModifier);
    EXPECT_EQ(designer->Selection(), (Sel{label, formula, shape}));
    // Without Shift a band over nothing clears it.
    Drag(dr.topLeft() + QPoint(400, 100), QPoint(10, 10));
    EXPECT_TRUE(designer->Selection().empty());
}

TEST_F(HandleDrags, PaletteToolDrawsANewElement) {
    int tools = 0;
    // Set before SetTool, so two changes are counted: choosing the tool, and the fall back to -1
    // after the drawing.
    designer->OnToolChanged = [&](int) { ++tools; };
    designer->SetTool(3);
    // The new element's property dialog opens; it is left with Cancel.
    int dialogs = 0;
    PropertyDialogShown = [&](TFPareDiaPropietats& d) {
        ++dialogs;
        // Rejecting the dialog does not take the new element away; it is still expected in the
        // section and selected.
        d.reject();
    };
    const QRect dr = designer->SectionRect(detail->Tag);
    const int before = detail->ControlCount();
    Drag(dr.topLeft() + QPoint(300, 80), QPoint(80, 40));
    // The hook refers to a local of this test, so it is cleared before the test can end.
    PropertyDialogShown = nullptr;
    ASSERT_EQ(detail->ControlCount(), before + 1);
    auto* r = dynamic_cast<TNouShape*>(detail->Controls(detail->ControlCount() - 1));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Shape(), mstRectangle);
    EXPECT_EQ(designer->Tool(), -1);
    EXPECT_EQ(tools, 2);
    EXPECT_EQ(designer->Selection(), (Sel{r}));
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(errors.empty());
}

}  // namespace

namespace {

TEST(ListingText, SearchIsCaseSensitiveAndGoesOn) {
    Application->Initialize(0, nullptr);  // the window needs the application, also when run alone
    // The first line takes 19 characters and the word stands 10 into the second, so it is found at
    // 29. The first object takes 36 characters in all, which puts the second match at 65.
    const std::string text = "object A: TFormula\n  Text = 'Saldo'\nobject B: TFormula\n  Text = 'Saldo'\n";
    struct Case {
        const char* needle;
        size_t from, at;
    } cases[] = {
        {"Saldo", 0, 29}, {"Saldo", 30, 65}, {"Saldo", 66, std::string::npos}, {"saldo", 0, std::string::npos},
        {"", 0, std::string::npos},
    };
    // The start position is included in the search. An empty needle is never found, unlike with
    // std::string::find.
    for (const Case& c : cases) EXPECT_EQ(FindListingText(text, c.needle, c.from), c.at) << c.needle << c.from;
    TEDITIFRF viewer;
    viewer.SetText(text);
    viewer.Buscar()->setText("Saldo");
    ASSERT_TRUE(viewer.SearchNext());
    EXPECT_EQ(viewer.Texto()->textCursor().selectionStart(), 29);
    ASSERT_TRUE(viewer.SearchNext());
    EXPECT_EQ(viewer.Texto()->textCursor().selectionStart(), 65);
    // Not found again: selection and focus stay.
    EXPECT_FALSE(viewer.SearchNext());
    EXPECT_EQ(viewer.Texto()->textCursor().selectionStart(), 65);
    viewer.Buscar()->setText("saldo");
    // Starting from the top makes sure the failure comes from the lower-case s and not from the
    // cursor standing past both words.
    viewer.Texto()->moveCursor(QTextCursor::Start);
    EXPECT_FALSE(viewer.SearchNext());
    viewer.CopyAll();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), text);
}

}  // namespace

namespace {

// Adds a designer window with a report of its own, apart from the one the base fixture shows.
struct DesignerWindow : ListingDesigner {
    std::unique_ptr<TFInforme> Window(const std::string& name) {
        auto r = std::make_unique<TInforme>(nullptr);
        r->SetPrinter(std::make_unique<TNoPrinter>());
        r->NewSingleBand();
        TPlanaDisseny* d = r->Section(r->Detall);
        d->SetTwipsBounds(0, 0, 9000, -1701);
        // The left position also shifts the top: -287 for the first rectangle and -527 for the
        // second. They differ in both directions, so each alignment has something to change.
        for (int l : {600, 3000}) {
            auto* s = new TNouShape(r.get());
            s->SetShape(mstRectangle);
            s->SetParent(d);
            s->SetTwipsBounds(l, -227 - l / 10, 1500, -283);
        }
        // The window takes the report over; after this it is reached through Report().
        auto w = std::make_unique<TFInforme>(std::move(r), name);
        w->show();
        QApplication::processEvents();
        return w;
    }
    static QAbstractButton* Button(QWidget* w, const char* name) { return w->findChild<QAbstractButton*>(name); }
};

TEST_F(DesignerWindow, AlignmentToolAndGridDialogWorkOnTheShownReport) {
    auto w = Window("PRUEBA");
    TPlanaDisseny* d = w->Report()->Section(w->Report()->Detall);
    auto* a = dynamic_cast<TNouElement*>(d->Controls(0));
    auto* b = dynamic_cast<TNouElement*>(d->Controls(1));
    // The order matters: b is selected first and so becomes the one the other is aligned to.
    w->Designer()->Select(b, false);
    w->Designer()->Select(a, true);
    QTest::mouseClick(Button(w.get(), "BAlineaciones"), Qt::LeftButton);
    QWidget* tool = w->AlignmentWindow();
    ASSERT_TRUE(tool->isVisible());
    QTest::mouseClick(Button(tool, "Esquerra"), Qt::LeftButton);
    EXPECT_EQ(a->TLeft(), 3000);   // the first selected is the reference
    QTest::mouseClick(Button(tool, "ADalt"), Qt::LeftButton);
    EXPECT_EQ(a->TTop(), b->TTop());
    TFModiReixa grid(w->Report());
    EXPECT_TRUE(grid.CBEnabled()->isChecked());
    grid.CBEnabled()->setChecked(false);
    grid.CBVisible()->setChecked(true);
    QTest::mouseClick(Button(&grid, "AplicaCanvis"), Qt::LeftButton);
    // The dialog's choice applies to the whole report, not just to the section being worked on.
    for (int i = 0; i < w->Report()->SectionCount(); ++i) {
        EXPECT_FALSE(w->Report()->Section(i)->GEnabled);
        EXPECT_TRUE(w->Report()->Section(i)->GVisible());
    }
}

TEST_F(DesignerWindow, CloseQuestionAndItsAnswers) {
    struct Case {
        int answer;
        bool closed;
        int result;
    } cases[] = {{kMrNo, true, 3}, {kMrCancel, false, -1}, {kMrYes, true, 1}};
    // A result of -1 means that the window has not been closed yet, which is what Cancel as the
    // answer leaves.
    for (const Case& c : cases) {
        auto w = Window("PRUEBA");
        int asked = 0;
        // Installed after the window is built, because a new designer page installs its own
        // question box.
        ListingDesignerQuestion = [&](const std::string&, const std::string& message, int) {
            ++asked;
            EXPECT_NE(message.find("PRUEBA"), std::string::npos);
            return c.answer;
        };
        w->Cancel();   // Esc or Salir
        QApplication::processEvents();
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(!w->isVisible(), c.closed) << c.answer;
        EXPECT_EQ(w->Result(), c.result) << c.answer;
    }
    // A save that fails keeps the designer open, and it asks again next time.
    auto w = Window("");
    ListingDesignerQuestion = [](const std::string&, const std::string&, int) { return kMrYes; };
    ModalScript script;
    script.Add(Is<QMessageBox>, [](QWidget* m) { static_cast<QMessageBox*>(m)->accept(); });
    script.Start();
    w->Cancel();
    QApplication::processEvents();
    EXPECT_TRUE(script.Finished());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->Result(), -1);
}

TEST_F(DesignerWindow, DefaultExportAndImport) {
    auto w = Window("PRUEBA");
    // No to the default question: nothing happens.
    int asked = 0;
    // The handler reads this through a reference, so a later assignment would change its answer.
    int answer = kMrNo;
    ListingDesignerQuestion = [&](const std::string&, const std::string&, int) {
        ++asked;
        return answer;
    };
    w->ReturnToDefault();
    EXPECT_TRUE(w->isVisible());
    // A bad file leaves the design; a good one replaces it.
    char dir[] = "/tmp/zq_ifrXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string good = std::string(dir) + "/OTRO.IFR", bad = std::string(dir) + "/BAD.IFR";
    TInforme* before = w->Report();
    TPlanaDisseny* d = before->Section(before->Detall);
    // Nothing was written under this name, so the import has no file to read.
    EXPECT_ANY_THROW(w->ImportFrom(bad));
    EXPECT_EQ(w->Report(), before);
    EXPECT_EQ(d->ControlCount(), 2);
    // Leaves one rectangle in the exported design, so the count after the import shows that it
    // came from the file.
    delete d->Controls(0);
    w->ExportTo(good);
    std::filesystem::remove_all(std::string(dir) + "/none");
    w->ImportFrom(good);
    // The old pointer is just compared from here on; the report behind it has been replaced.
    EXPECT_NE(w->Report(), before);
    EXPECT_EQ(w->Designer()->Report(), w->Report());
    EXPECT_EQ(w->Report()->Section(w->Report()->Detall)->ControlCount(), 1);
    // Yes: the window closes with result 1 (no library record here). The new
    // page installed the designer's boxes again.
    answer = kMrYes;
    ListingDesignerQuestion = [&](const std::string&, const std::string&, int) {
        ++asked;
        return answer;
    };
    w->ReturnToDefault();
    QApplication::processEvents();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->Result(), 1);
    // One question for each ReturnToDefault; exporting and importing asked nothing.
    EXPECT_EQ(asked, 2);
    std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

TEST(ListingPick, SearchMovesToTheFirstNameAtOrAfterTheText) {
    Application->Initialize(0, nullptr);  // the window needs the application, also when run alone
    const std::vector<std::string> names = {"ALTAS", "NOMINA", "NOMINA2", "RESUMEN"};
    // The names are in sorted order. NOMINA1 falls between NOMINA and NOMINA2 and gives row 2; O
    // gives RESUMEN, the next name after it; ZZ is past the end and stays on the last row. Leading
    // blanks are ignored, as "  R" shows.
    struct Case {
        const char* text;
        int row;
    } cases[] = {{"", 0}, {"N", 1}, {"NOMINA", 1}, {"NOMINA1", 2}, {"O", 3}, {"ZZ", 3}, {"  R", 3}};
    for (const Case& c : cases) EXPECT_EQ(NearestListingName(names, c.text), c.row) << c.text;
    // An empty list has no row to offer.
    EXPECT_EQ(NearestListingName({}, "A"), -1);
    TDiaLibre dialog(nullptr);
    EXPECT_EQ(dialog.Chosen(), "");
}

}  // namespace

namespace {

// Opens the header editor on a report whose first section is marked external and loaded from the
// given file, which therefore has to exist beforehand.
struct HeaderEditor : ListingDesigner {
    std::unique_ptr<TFInformeCap> Open(const std::string& file) {
        auto r = std::make_unique<TInforme>(nullptr);
        r->SetPrinter(std::make_unique<TNoPrinter>());
        r->NewSingleBand();
        TPlanaDisseny* s = r->Section(0);
        s->SetExterna(true);
        s->Fitxer = file;
        s->ReloadExternal(nullptr);
        auto w = std::make_unique<TFInformeCap>(std::move(r), " &Cabecera general");
        w->show();
        QApplication::processEvents();
        return w;
    }
};

TEST_F(HeaderEditor, AFailedStoreStillAsksOnClose) {
    char dir[] = "/tmp/zq_capXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string file = std::string(dir) + "/HEAD.IFC";
    {   // the stored header: a section with one line
        TPlanaDisseny s(nullptr);
        auto* line = new TNouShape(&s);
        line->SetName("Raya");
        line->SetParent(&s);
        line->SetTwipsBounds(0, -57, 3000, -57);
        // The stream is closed at the end of this block, before Open reads the file.
        TFileStream f(file, fmCreate);
        WriteSectionStream(&s, f);
    }
    // A doubled && disappears as well, leaving the two blanks that stood around it.
    EXPECT_EQ(StripAccelerators(" &Cabecera && general"), " Cabecera  general");
    int asked = 0, answer = kMrNo;
    auto question = [&](const std::string&, const std::string&, int) {
        ++asked;
        return answer;
    };
    // A store that works closes without a question.
    auto w = Open(file);
    EXPECT_EQ(w->windowTitle().toStdString(), " Cabecera general");
    // Set after Open, so that building the editor cannot replace it.
    ListingDesignerQuestion = question;
    w->Save();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->Result(), 1);
    EXPECT_EQ(asked, 0);
    // Changed, and the store fails (its folder is gone): the editor stays and asks on close.
    w = Open(file);
    ListingDesignerQuestion = question;
    TPlanaDisseny* s = w->Report()->Section(0);
    auto* extra = new TNouShape(w->Report());
    extra->SetParent(s);
    extra->SetTwipsBounds(0, -200, 1000, -57);
    // Removes the folder under the open editor to make the next store fail.
    std::filesystem::remove_all(dir);
    EXPECT_ANY_THROW(w->Save());
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->AskOnClose());
    // The question is now asked for the first time, and the answer No closes the editor without
    // storing.
    w->Cancel();
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(w->isVisible());
}

}  // namespace
