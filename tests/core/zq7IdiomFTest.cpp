/*
 * Translates a small form and checks what each kind of control shows. The Tag of a component is
 * the number of its text; radio items and grid titles take consecutive numbers, and the combo
 * splits one text at its bars. The fixture loads the texts and installs the translation hook
 * before building the form, and switching the mode relies on that hook to translate the form
 * again. The remaining tests cover the language shortcut, the language event and the translations
 * of Qt's own dialogs.
 */
#include "core/windows/zq7IdiomF.h"

#include <QComboBox>
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "controls/windows/ZQ7Memo.h"
#include "controls/windows/ZQ7SGRID.h"
#include "core/zq7Idiom.h"
#include "platform/ui/windows/Menus.h"
#include "platform/ui/windows/StdCtrls.h"
#include "tests/core/CoreWindowsFixture.h"

namespace {

class TranslateTest : public corewin::CoreWindowsTest {
protected:
    void SetUp() override {
        CoreWindowsTest::SetUp();
        // The literal is split after \xF3 because the d that follows is also a hex digit and would
        // be read as part of the escape.
        LoadTexts({{400, "Ventana"}, {401, "Etiqueta|Ayuda de la etiqueta"}, {500, "Opciones"}, {501, "Uno"},
                   {502, "Dos"}, {503, "Tres"}, {700, "C\xF3" "digo"}, {701, "Nombre"}, {702, "Ejercicio"},
                   {703, "Estado"}, {800, "Rojo|Verde|Azul"}});
        // Without the hook, ToggleNumbersMode would change the mode but leave the captions on
        // screen as they were.
        InstallTranslationHook();
        form = new TForm(Application);
        form->Tag = 400;
        label = new TLabel(form);
        label->SetParent(form);
        label->Tag = 401;
        group = new TZQ7RadioGroup(form);
        group->SetParent(form);
        group->Tag = 500;
        // Three placeholders, replaced by texts 501 to 503: the group's Tag plus one plus the
        // index.
        group->Items = {"a", "b", "c"};
        grid = new TZQ7SGrid(form);
        grid->SetParent(form);
        // Four columns for texts 700 to 703; the first column uses the Tag itself, with no offset.
        grid->SetColCount(4);
        grid->Tag = 700;
        combo = new TZQ7ComboBox(form);
        combo->SetParent(form);
        combo->Tag = 800;
    }
    void TearDown() override {
        delete form;
        // The hook is global, so it is cleared here to keep it from running in tests that have no
        // form.
        TranslateApplicationHook = nullptr;
        CoreWindowsTest::TearDown();
    }
    TForm* form;
    TLabel* label;
    TZQ7RadioGroup* group;
    TZQ7SGrid* grid;
    TZQ7ComboBox* combo;
};

TEST_F(TranslateTest, EachClassTakesItsTexts) {
    TranslateComponent(form);
    EXPECT_EQ(form->Caption(), "Ventana");
    EXPECT_EQ(label->Caption(), "Etiqueta");
    EXPECT_EQ(label->Hint, "Ayuda de la etiqueta");
    EXPECT_TRUE(label->ShowHint);
    EXPECT_EQ(group->Caption(), "Opciones");
    EXPECT_EQ(group->Items, (std::vector<std::string>{"Uno", "Dos", "Tres"}));
    // Cells takes column, then row: the titles go in row 0.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(grid->Cells(i, 0), (std::vector<std::string>{"C\xF3" "digo", "Nombre", "Ejercicio", "Estado"}[i]));
    ASSERT_EQ(combo->Combo()->count(), 3);
    EXPECT_EQ(combo->Combo()->itemText(2).toStdString(), "Azul");
}

// Menu items take their texts, except the extra-modules items (10240-10249),
// which keep their modules' names.
TEST_F(TranslateTest, MenuItemsTakeTheirTextsButExtraModulesKeepTheirNames) {
    // 10239 and 10250 lie just outside the reserved range and have no text loaded, so their
    // captions turn empty, which proves they were translated. 10240 and 10249 are the edges that
    // must be kept.
    const struct {
        int tag;
        std::string before, after;
    } cases[] = {{500, "x", "Opciones"}, {10239, "y", ""}, {10240, "Modulo A", "Modulo A"}, {10249, "Modulo J", "Modulo J"},
                 {10250, "z", ""}};
    std::vector<TMenuItem*> items;
    for (const auto& c : cases) {
        // The items belong to no menu; being owned by the form is enough for the translation to
        // reach them.
        auto* m = new TMenuItem(form);
        m->Tag = c.tag;
        m->Caption = c.before;
        items.push_back(m);
    }
    TranslateComponent(form);
    for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i]->Caption, cases[i].after) << cases[i].tag;
}

TEST_F(TranslateTest, NumberModeShowsNumbersAndSwitchingTwiceRestores) {
    TranslateComponent(form);
    ZQ7GLOB->Idioma->ToggleNumbersMode();
    EXPECT_EQ(label->Caption(), "401");
    // In number mode a form shows its class name after the number; other controls show the number
    // alone.
    EXPECT_EQ(form->Caption(), "400 TForm");
    EXPECT_EQ(group->Items[0], "501");
    ZQ7GLOB->Idioma->ToggleNumbersMode();
    EXPECT_EQ(label->Caption(), "Etiqueta");
    EXPECT_EQ(form->Caption(), "Ventana");
    EXPECT_EQ(group->Items[2], "Tres");
}

TEST_F(TranslateTest, LockedModeIgnoresTheKey) {
    // Mode 0 still shows texts, but ToggleNumbersMode cannot leave it.
    ZQ7GLOB->Idioma->Mode = 0;
    TranslateComponent(form);
    ZQ7GLOB->Idioma->ToggleNumbersMode();
    EXPECT_EQ(label->Caption(), "Etiqueta");
}

TEST_F(TranslateTest, LanguageKeyIsAddedOnceAndSwitchesTheMode) {
    AddLanguageMenuItem(form);
    AddLanguageMenuItem(form);
    int items = 0;
    for (int i = 0; i < form->ComponentCount(); ++i)
        if (form->Components(i) == LanguageMenuItemOf(form)) ++items;
    EXPECT_EQ(items, 1);
    TranslateComponent(form);
    form->Show();
    Application->ProcessMessages();
    // on a real X server the shortcut reaches only the activated window
    (void)QTest::qWaitForWindowActive(form->Handle(), 2000);
    // Ctrl+Alt+Z goes through Qt's shortcut handling, so the form has to be shown and active
    // first.
    QTest::keyClick(form->Handle(), Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier);
    Application->ProcessMessages();
    EXPECT_EQ(ZQ7GLOB->Idioma->Mode, 2);
    EXPECT_EQ(label->Caption(), "401");
    form->Hide();
}

TEST_F(TranslateTest, LanguageEventFiresOnEachTranslation) {
    auto* notifier = new TZQ7CTId(form);
    int fired = 0;
    notifier->OnCambiaIdioma = [&](TObject* s) {
        EXPECT_EQ(s, notifier);
        ++fired;
    };
    // The language does not change between the two calls; the event must fire all the same.
    TranslateComponent(form);
    TranslateComponent(form);
    EXPECT_EQ(fired, 2);
}

// Qt's own dialogs (the print dialog among them) speak the interface's
// language once it loads: Debian's translations of Qt.
TEST_F(TranslateTest, QtDialogsFollowTheInterfaceLanguage) {
    struct Case {
        // Expected values are UTF-8, as toStdString returns it, unlike the Latin-1 texts of the
        // program.
        int Language;
        const char *Print, *Cancel;
    } const cases[] = {{1, "Imprimir", "Cancelar"}, {2, "Imprimeix", "Cancel\xC2\xB7la"}};
    for (const Case& c : cases) {
        ZQ7GLOB->LanguageNumber = static_cast<uint8_t>(c.Language);
        try {
            // Qt's translations must have switched even when this call throws for want of a
            // library, so the checks follow either way.
            ZQ7GLOB->Idioma->LoadLanguage("TR", false, c.Language);
        } catch (const std::exception&) {
            // the texts library is not what this is about
        }
        EXPECT_EQ(QCoreApplication::translate("QPrintDialog", "Print").toStdString(), c.Print) << c.Language;
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel").toStdString(), c.Cancel) << c.Language;
    }
    InterfaceLanguageHook = nullptr;
    // Translators are installed for the whole process. Language 0 removes them, and translate then
    // returns its source text.
    UseQtTranslations(0);
    EXPECT_EQ(QCoreApplication::translate("QPrintDialog", "Print").toStdString(), "Print");
}

}  // namespace
