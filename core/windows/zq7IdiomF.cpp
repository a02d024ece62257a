// core/zq7IdiomF.cpp
#include "core/windows/zq7IdiomF.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QKeySequence>
#include <QLibraryInfo>
#include <QShortcut>
#include <QTranslator>
#include <QWidget>

#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7Descr.h"
#include "controls/windows/ZQ7Memo.h"
#include "controls/windows/ZQ7PagCt.h"
#include "controls/windows/ZQ7SGRID.h"
#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/windows/ExtCtrls.h"
#include "platform/ui/windows/Forms.h"
#include "platform/ui/windows/Menus.h"
#include "platform/ui/windows/StdCtrls.h"

namespace {

// The hidden language item: a shortcut that lives as long as its form.
class TZQ7LanguageItem : public TComponent {
public:
    // The form is used twice: as owner of this component and, through its handle, as parent of the
    // shortcut. Qt deletes the shortcut with that parent, so no destructor is needed here.
    TZQ7LanguageItem(TCustomForm* Form) : TComponent(Form) {
        shortcut_ = new QShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Z), Form->Handle());
        shortcut_->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut_, &QShortcut::activated, [] {
            // The language object is looked up at each key press and not captured, so the shortcut
            // keeps working when the object is replaced and does nothing while there is none.
            if (ZQ7GLOB->Idioma) ZQ7GLOB->Idioma->ToggleNumbersMode();
        });
    }

private:
    QShortcut* shortcut_;
};

// The tip is switched off for an empty hint. Number mode clears every hint, so the tips of these
// controls go off with it and come back with the normal texts.
void setLabelLike(TControl* c, const std::string& caption, const std::string& hint) {
    c->Hint = hint;
    c->ShowHint = !hint.empty();
    (void)caption;
}

void translateForm(TZQ7Idioma& lang, TCustomForm* form) {
    if (form->Tag == 0) return;
    // A negative Tag is turned positive here because CaptionText prints the number as given in
    // number mode: a form with Tag -1200 shows "1200" and its class name, not "-1200".
    std::string caption = lang.CaptionText(form->Tag < 0 ? -form->Tag : form->Tag);
    if (lang.Mode == 2) caption += " " + form->ClassName();
    form->SetCaption(caption);
}

// The first class that matches decides how the texts are applied, so a class derived from another
// one in the chain must be tested before it. Tag 0 means the component has no text of its own and
// keeps what it shows.
void translateOne(TZQ7Idioma& lang, TComponent* c) {
    std::string caption, hint;
    if (c->Tag != 0) {
        lang.TextParts(c->Tag, caption, hint);
        if (auto* l = dynamic_cast<TLabel*>(c)) {
            l->SetCaption(caption);
            setLabelLike(l, caption, hint);
        } else if (auto* d = dynamic_cast<TZQ7Descripcio*>(c)) {
            d->SetCaption(caption);
            setLabelLike(d, caption, hint);
        } else if (auto* img = dynamic_cast<TImage*>(c)) {
            setLabelLike(img, caption, hint);
        } else if (auto* m = dynamic_cast<TZQ7Marc*>(c)) {
            m->SetCaption(caption);
            setLabelLike(m, caption, hint);
        } else if (auto* b2 = dynamic_cast<TZQ7Boto2Lin*>(c)) {
            if (lang.Mode == 2) {
                b2->SetCaption("");
                b2->SetCaption2Lin(IntToStr(c->Tag));
            } else {
                b2->SetCaption2Lin(caption);
                b2->ShowHint = true;
                b2->Hint = hint;
            }
        } else if (auto* b = dynamic_cast<TZQ7BotoBase*>(c)) {
            // The long answer buttons and the function-key buttons show their
            // caption; the square buttons show only picture and key cap, so
            // they take the hint alone.
            const bool showsCaption = dynamic_cast<TZQ7BotoKvLlarg*>(c) || dynamic_cast<TZQ7BotoFn*>(c);
            // When caption and hint are both blank, a button that is also a TZQ7BotoKv keeps the
            // caption it had; the others take the blank one.
            if (showsCaption && (!Trim(caption).empty() || !Trim(hint).empty() || !dynamic_cast<TZQ7BotoKv*>(c)))
                b->SetCaption(caption);
            b->Hint = hint;
        } else if (auto* rg = dynamic_cast<TZQ7RadioGroup*>(c)) {
            rg->SetCaption(rg->MostraTitol ? caption : std::string());
            // The items take the numbers after the group's own: with Tag 300 the title is text 300
            // and three items are 301, 302 and 303. Changing the order of the items therefore
            // needs the same change in the text library.
            for (size_t i = 0; i < rg->Items.size(); ++i)
                rg->Items[i] = lang.CaptionText(c->Tag + static_cast<int>(i) + 1);
            rg->Invalidate();
        } else if (auto* gb = dynamic_cast<TZQ7GroupBox*>(c)) {
            gb->SetCaption(caption);
        } else if (auto* p = dynamic_cast<TPanel*>(c)) {
            p->Caption = caption;
            setLabelLike(p, caption, hint);
        } else if (auto* cb = dynamic_cast<TZQ7CheckBox*>(c)) {
            cb->SetCaption(caption);
        } else if (auto* ts = dynamic_cast<TZQ7TabSheet*>(c)) {
            ts->Caption = VisualStylesActive ? std::string() : caption;
            ts->Invalidate();
        } else if (auto* f = dynamic_cast<TCustomForm*>(c)) {
            f->SetCaption(caption + (lang.Mode == 2 ? " " + f->ClassName() : std::string()));
        } else if (auto* g = dynamic_cast<TZQ7SGrid*>(c)) {
            // Headings start at the Tag itself, not one after it as in a radio group: Tag 500 with
            // three columns reads 500, 501 and 502 into row 0.
            for (int i = 0; i < g->ColCount(); ++i) g->SetCells(i, 0, lang.CaptionText(c->Tag + i));
        } else if (auto* co = dynamic_cast<TZQ7ComboBox*>(c)) {
            // The font is read before the list is rebuilt and given back at the end, so that new
            // items do not change the look of the combo.
            const TFont font = co->Font();
            co->Combo()->clear();
            // The whole text is needed, not its caption, because here the bar separates items
            // instead of caption and hint.
            const std::string whole = lang.Text(c->Tag);
            size_t from = 0;
            // "Red|Green|Blue" gives three items and "A||B" gives an empty one in the middle. The
            // last piece is added before the loop ends, so an empty text still gives one empty
            // item, and number mode gives one item with the number.
            for (;;) {
                size_t bar = whole.find('|', from);
                co->AddItem(whole.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
                if (bar == std::string::npos) break;
                from = bar + 1;
            }
            try {
                co->SetFont(font);
            } catch (...) {
                // Giving the font back may fail on a combo being torn down; the items stand.
            }
        } else if (auto* mi = dynamic_cast<TMenuItem*>(c)) {
            // The extra-modules items carry their modules' own names.
            if (c->Tag < 10240 || c->Tag > 10249) mi->Caption = caption;
        }
    }
    // This stands outside the Tag test, so the event also fires for a component with Tag 0.
    // Components that come later in the owner's list still hold their old texts at this moment.
    if (auto* id = dynamic_cast<TZQ7CTId*>(c)) id->FireCambiaIdioma();
}

// The loop goes by index and OnCambiaIdioma handlers run inside it, so a handler that adds or
// frees components of the same owner changes what the remaining passes see.
void translate(TZQ7Idioma& lang, TComponent* component) {
    if (auto* f = dynamic_cast<TCustomForm*>(component)) translateForm(lang, f);
    for (int i = 0; i < component->ComponentCount(); ++i) {
        TComponent* c = component->Components(i);
        if (dynamic_cast<TCustomForm*>(c)) {
            // An owned form gets its caption from translateForm in the nested call, which also
            // accepts negative Tags; translateOne must not handle it a second time.
            translate(lang, c);
            continue;
        }
        translateOne(lang, c);
    }
}

}  // namespace

void TranslateComponent(TZQ7Idioma& Language, TComponent* Component) {
    if (Component) translate(Language, Component);
}

void TranslateComponent(TComponent* Component) {
    if (ZQ7GLOB->Idioma) TranslateComponent(*ZQ7GLOB->Idioma, Component);
}

void TranslateApplication() {
    // The extra-modules menu lives in the main window of the application shell,
    // which this program does not have; the windows are translated here.
    TranslateComponent(Application);
}

void AddLanguageMenuItem(TCustomForm* Form) {
    // A second call for the same form changes nothing, so a form never gets two shortcuts on the
    // same keys from here.
    if (!Form || LanguageMenuItemOf(Form)) return;
    new TZQ7LanguageItem(Form);
}

TComponent* LanguageMenuItemOf(TCustomForm* Form) {
    if (!Form) return nullptr;
    for (int i = 0; i < Form->ComponentCount(); ++i)
        if (dynamic_cast<TZQ7LanguageItem*>(Form->Components(i))) return Form->Components(i);
    return nullptr;
}

bool UseQtTranslations(int Language) {
    // The one translator in use, kept between calls so that the next language can take it out
    // again.
    static QTranslator* installed = nullptr;
    // This test comes before the stored pointer is touched: the translator is a child of the
    // application object and is deleted with it.
    if (!QCoreApplication::instance()) return false;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
        installed = nullptr;
    }
    // By now the former translator is gone, so Qt is back to its own English. False here means
    // only that nothing was installed, not that loading failed.
    if (Language != 1 && Language != 2) return false;
    auto* t = new QTranslator(QCoreApplication::instance());
    const QString name = Language == 2 ? QStringLiteral("qt_ca") : QStringLiteral("qt_es");
    if (!t->load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete t;
        return false;
    }
    QCoreApplication::installTranslator(t);
    installed = t;
    return true;
}

void InstallTranslationHook() {
    TranslateApplicationHook = TranslateApplication;
    // The lambda drops the result, since missing translations must not stop the interface from
    // loading its language.
    InterfaceLanguageHook = [](int Language) { UseQtTranslations(Language); };
    // a language loaded before the windows were there
    if (ZQ7GLOB->Idioma && ZQ7GLOB->Idioma->HasLibrary()) UseQtTranslations(ZQ7GLOB->LanguageNumber);
}
