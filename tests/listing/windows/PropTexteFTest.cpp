// The property dialogs of labels and formulas opened from the design page as
// a person does (double click, keys): Enter and Backspace across the fields,
// INI walking, OK writing the element, Esc leaving it, "D" on OK opening the
// secondary position dialog whose Apply moves the element. ZQ_SCREENSHOT_DIR
// keeps a picture of each dialog.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "listing/CINFORME.h"
#include "listing/INFOCONT.h"
#include "listing/ListingDesign.h"
#include "listing/NOUSTDCT.h"
#include "listing/PLANAD.h"
#include "listing/Runcanv.h"
#include "listing/windows/ListingDesignF.h"
#include "listing/windows/PropTexteF.h"
#include "platform/ui/Printers.h"
#include "platform/ui/windows/Forms.h"

namespace {

// Drives the property dialogs of a small report through the design window and checks what reaches
// the label, the formula and the memo. Each test sets the PropertyDialogShown hook and then
// double-clicks an element; the hook runs while the dialog is open, does the typing, clicking and
// checking, and must also close the dialog, because the double click returns only afterwards. The
// hook and the test body share the fixture's report and elements. This constant picks Qt's
// offscreen platform before main starts; the 0 keeps a platform already set in the environment.
const int offscreen = [] { return setenv("QT_QPA_PLATFORM", "offscreen", 0); }();

struct PropertyDialogs : ::testing::Test {
    void SetUp() override {
        Application->Initialize(0, nullptr);
        RegisterListingClasses();
        // Fixed at 96 before any bounds are given in screen pixels, so the sizes do not depend on
        // the machine's display.
        SetScreenPixelsPerInch(96);
        report = std::make_unique<TInforme>(nullptr);
        report->SetPrinter(std::make_unique<TNoPrinter>());
        report->NewSingleBand();
        detail = report->Section(report->Detall);
        // 1701 twips are 30 mm (1701 / 1440 x 25.4); the height goes in as a negative number.
        detail->SetTwipsBounds(0, 0, detail->TWidth(), -1701);
        label = new TETiqueta(report.get());
        label->SetParent(detail);
        label->SetBoundsFromScreen(10, 8, 120, 20);
        label->SetText("Cliente");
        formula = new TFormula(report.get());
        formula->SetParent(detail);
        formula->SetBoundsFromScreen(150, 8, 120, 20);
        // The formula dialog takes this mask apart again: length 12, 2 decimals, and n for the
        // number item.
        formula->SetFormato("%12.2n");
        designer = std::make_unique<TListingDesigner>(report.get());
        designer->OnError = [this](const std::string& m) { errors.push_back(m); };
        designer->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        // The hook holds references to locals of the finished test body, so it must not outlive
        // the test.
        PropertyDialogShown = nullptr;
        // The designer works on the raw report pointer and therefore goes before the report.
        designer.reset();
        report.reset();
        // These globals outlive the fixture; clearing them keeps a handler from one test out of
        // the next.
        ListingTextPropertyDialog = nullptr;
        ListingTextHeight = nullptr;
    }
    // Clicks the centre of the element's rectangle in the designer's own coordinates. The whole
    // life of the dialog, hook included, passes inside the double click, so callers can check the
    // element right after it.
    void DoubleClick(TNouElement* e) {
        QTest::mouseDClick(designer.get(), Qt::LeftButton, {}, designer->ElementRect(e).center());
        QApplication::processEvents();
    }
    // Without the variable nothing is drawn or written, and a failed save does not fail the test.
    static void Shot(QWidget& w, const char* name) {
        if (const char* out = std::getenv("ZQ_SCREENSHOT_DIR")) w.grab().save(QString(out) + "/" + name);
    }
    // Sends the key to whatever has the focus, as a keyboard would. The target is read once,
    // before the key, so the text still goes to that widget if the key moves the focus.
    static void Key(QWidget& d, int key, const QString& text = {}) {
        QWidget* f = d.focusWidget() ? d.focusWidget() : &d;
        QTest::keyClick(f, static_cast<Qt::Key>(key), Qt::NoModifier);
        if (!text.isEmpty()) QTest::keyClicks(f, text);
    }
    // Declared before the designer, so that implicit destruction too would take the designer
    // first.
    std::unique_ptr<TInforme> report;
    std::unique_ptr<TListingDesigner> designer;
    // Plain pointers into the report: the section is its own, and the elements are built with it
    // as owner, so the fixture does not delete them.
    TPlanaDisseny* detail = nullptr;
    TETiqueta* label = nullptr;
    TFormula* formula = nullptr;
    std::vector<std::string> errors;
};

TEST_F(PropertyDialogs, LabelDialogKeysOkAndEsc) {
    int shown = 0;
    PropertyDialogShown = [&](TFPareDiaPropietats& d) {
        ++shown;
        // Casting to a reference throws if another kind of dialog opened, so the checks below
        // cannot run on the wrong one.
        auto& l = dynamic_cast<TFPropEtiquetas&>(d);
        if (shown == 1) {
            Shot(d, "listing-label-properties.png");
            // With a text OK has the focus; Backspace goes to the last field, Enter back to OK.
            EXPECT_EQ(d.focusWidget(), d.BAceptar);
            EXPECT_EQ(l.Texts[0]->text().toStdString(), "Cliente");
            Key(d, Qt::Key_Backspace);
            EXPECT_NE(d.focusWidget(), d.BAceptar);
            Key(d, Qt::Key_Return);
            EXPECT_EQ(d.focusWidget(), d.BAceptar);
            // INI walks from the first text: Enter moves on to the next field.
            d.BotoINI->click();
            EXPECT_EQ(d.focusWidget(), l.Texts[0]);
            // Selecting everything first makes the typing replace "Cliente" instead of adding to
            // it.
            l.Texts[0]->selectAll();
            QTest::keyClicks(l.Texts[0], "Proveedor");
            Key(d, Qt::Key_Return);
            EXPECT_EQ(d.focusWidget(), l.Texts[1]);
            l.Texts[1]->insert(QStringLiteral("Prove\u00efdor"));
            // Backspace with the caret at the start of the second goes back to the first.
            l.Texts[1]->setCursorPosition(0);
            Key(d, Qt::Key_Backspace);
            EXPECT_EQ(d.focusWidget(), l.Texts[0]);
            d.BOTOFIN->click();
            EXPECT_EQ(d.focusWidget(), d.BAceptar);
            Key(d, Qt::Key_Return);   // OK
        } else {
            // Esc leaves the label as it is.
            l.Texts[0]->setText("Nada");
            QTest::keyClick(&d, Qt::Key_Escape);
        }
    };
    DoubleClick(label);
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(label->Text(), "Proveedor");
    // Fatal, because the next line reads the string at index 1.
    ASSERT_EQ(label->Cadenes()->Count(), 2);
    // The accented letter is stored as the single byte EF, not as UTF-8. The literal is split
    // because the d after it would otherwise be read as another hex digit.
    EXPECT_EQ(label->Cadenes()->Get(1), "Prove\xEF" "dor");
    DoubleClick(label);
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(label->Text(), "Proveedor");
}

TEST_F(PropertyDialogs, FormulaDialogWalksFromAnEmptyExpressionAndOkStoresTheMask) {
    bool done = false;
    PropertyDialogShown = [&](TFPareDiaPropietats& d) {
        auto& f = dynamic_cast<TFPropFormula&>(d);
        // A number mask: the number item, thousands, 12 and 2.
        EXPECT_EQ(f.ComboExpressio->currentIndex(), static_cast<int>(fiNumber));
        EXPECT_EQ(f.BoxLongitud->currentText().toStdString(), "12");
        EXPECT_EQ(f.BoxDecimals->currentText().toStdString(), "2");
        // No expression: INI is clicked and the expression has the focus.
        EXPECT_TRUE(d.Walking());
        EXPECT_EQ(d.focusWidget(), f.MemoText);
        Shot(d, "listing-formula-properties.png");
        QTest::keyClicks(f.MemoText, "WCLI.FECHA");
        // The hour item: no length nor decimals.
        f.ComboExpressio->setCurrentIndex(fiHour);
        EXPECT_FALSE(f.BoxLongitud->isEnabled());
        EXPECT_FALSE(f.BoxDecimals->isEnabled());
        EXPECT_EQ(f.BoxDecimals->currentText().toStdString(), "Sin");
        // The date item chosen here decides the mask that OK stores, "%-x" below; the hour item
        // was only a stop on the way.
        f.ComboExpressio->setCurrentIndex(fiDate);
        // Checking the prompt empties and disables the identifier.
        f.EditIden->setText("FECHA");
        f.CheckPregUsu->setChecked(true);
        EXPECT_TRUE(f.EditIden->text().isEmpty());
        EXPECT_FALSE(f.EditIden->isEnabled());
        f.CheckPregUsu->setChecked(false);
        // Typed a second time, since checking the box threw the first text away.
        f.EditIden->setText("FECHA");
        d.BAceptar->setFocus();
        QTest::keyClick(d.BAceptar, Qt::Key_Return);
        done = true;
    };
    DoubleClick(formula);
    // Shows that the hook ran to its end; without it, a dialog that never opened would skip the
    // checks inside unnoticed.
    ASSERT_TRUE(done);
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(formula->Text(), "WCLI.FECHA");
    EXPECT_EQ(formula->Formato(), "%-x");   // dates always carry the "-"
    EXPECT_EQ(formula->Identificador(), "FECHA");
}

TEST_F(PropertyDialogs, SecondaryPositionDialogOkGivesBackApplyMoves) {
    const int top = label->TTop();
    int step = 0, movedTo = 0;
    // The hook is entered twice per round: for the label's dialog and, from inside its "D" key
    // press, for the secondary one. The key press returns when the secondary dialog has closed, so
    // the outer call then sees its effect. Round 0 tries OK, round 1 Apply.
    PropertyDialogShown = [&](TFPareDiaPropietats& d) {
        if (d.objectName() == "FPropEtiquetas") {
            d.BAceptar->setFocus();
            // "D" on OK opens the secondary position dialog.
            QTest::keyClick(d.BAceptar, Qt::Key_D, Qt::NoModifier);
            auto& p = dynamic_cast<TFPropietatsPosicio&>(d);
            if (step == 0) {
                // Its OK gave the values back without touching the label.
                EXPECT_EQ(p.EVertical->text().toStdString(), "40");
                EXPECT_EQ(label->TTop(), top);
            } else {
                // Its Apply moved the label.
                EXPECT_EQ(label->TLeft(), movedTo);
            }
            // Raised only now, after the inner and the outer call have both chosen their branch by
            // it.
            ++step;
            QTest::keyClick(&d, Qt::Key_Escape);
            return;
        }
        ASSERT_EQ(d.objectName().toStdString(), "FPropietatsPosicioSecundari");
        auto& p = dynamic_cast<TFPropietatsPosicio&>(d);
        EXPECT_FALSE(p.EAltura->isEnabled()) << "an upright label's height follows its font";
        EXPECT_TRUE(p.EAnchura->isEnabled());
        if (step == 0) {
            Shot(d, "listing-position-properties.png");
            p.EVertical->setText("40");
            d.BAceptar->click();
        } else {
            p.EHorizontal->setText("30");
            // The field's 30 mm include report->MarIz, which TLeft leaves out, so it is subtracted
            // here.
            movedTo = MillimetresToTwips(30) - report->MarIz;
            d.AplicaCanvis->click();
            EXPECT_EQ(p.EHorizontal->text().toStdString(), "30") << "refilled from the label";
            // Leaving by Cancel after Apply shows that the move is already on the label and is not
            // taken back.
            d.BCancelar->click();
        }
    };
    DoubleClick(label);
    EXPECT_EQ(label->TTop(), top) << "SAL on the first dialog keeps the secondary OK's values off the label";
    DoubleClick(label);
    EXPECT_EQ(step, 2);
    EXPECT_EQ(label->TLeft(), movedTo);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(PropertyDialogs, RefusedPositionKeepsTheDialogOpenOnItsField) {
    auto* memo = new TNouMemo(report.get());
    memo->SetParent(detail);
    // Starts at 40, below the label and the formula, which end at 28, so the double click meets
    // only the memo.
    memo->SetBoundsFromScreen(10, 40, 200, 40);
    const int left = memo->TLeft();
    int shown = 0;
    // An empty handler, so that a warning about the refused value needs no person to answer it.
    ListingDesignerWarning = [](const std::string&, const std::string&) {};
    PropertyDialogShown = [&](TFPareDiaPropietats& d) {
        ++shown;
        auto& t = dynamic_cast<TFPropGenTexte&>(d);
        Shot(d, "listing-text-properties.png");
        t.EHorizontal->setText("abc");
        d.BAceptar->click();
        EXPECT_TRUE(d.isVisible()) << "a refused value keeps the dialog";
        EXPECT_EQ(d.focusWidget(), t.EHorizontal);
        t.EHorizontal->setText("20");
        d.BAceptar->click();
    };
    DoubleClick(memo);
    // Reset here because TearDown does not clear this global.
    ListingDesignerWarning = nullptr;
    // One call means that the refusal and the accepted 20 mm went through the same open dialog.
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(memo->TLeft(), MillimetresToTwips(20) - report->MarIz);
    EXPECT_NE(memo->TLeft(), left);
}

}  // namespace
