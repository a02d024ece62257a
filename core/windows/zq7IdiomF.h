// core/zq7IdiomF.h
#pragma once

#include <functional>

#include "platform/rtl/Classes.h"

class TCustomForm;
class TZQ7Idioma;

// The window half of the language texts: windows take their texts from the
// numbers in their components' Tags.

// Tells a window each time it is translated.
class TZQ7CTId : public TComponent {
public:
    explicit TZQ7CTId(TComponent* Owner) : TComponent(Owner) {}
    std::function<void(TObject* Sender)> OnCambiaIdioma;
    void FireCambiaIdioma() {
        if (OnCambiaIdioma) OnCambiaIdioma(this);
    }
};

// Gives Component (a form: its caption) and everything it owns the texts of
// their Tags through Language, each in the way its class needs. Forms and
// frames owned by Component are translated whole; other components are not
// entered.
void TranslateComponent(TZQ7Idioma& Language, TComponent* Component);
// The same through the interface language of the global data module.
void TranslateComponent(TComponent* Component);
// Translates the application and every window it owns again (after the
// number mode was switched) and names the help file.
void TranslateApplication();
// Ctrl+Alt+Z in Form switches the number mode of the interface language
// (a hidden item owned by Form; windows call this when they are created).
void AddLanguageMenuItem(TCustomForm* Form);
// The component AddLanguageMenuItem gives a form (null when it has none).
TComponent* LanguageMenuItemOf(TCustomForm* Form);

// Qt's own texts (the print, file and colour dialogs) in the interface
// language: Debian's translations of Qt for Spanish (1) or Catalan (2); false
// when they are not installed (the dialogs then stay in English); any other
// language takes Qt's own English back.
bool UseQtTranslations(int Language);

// Installs TranslateApplication as the language object's hook, and
// UseQtTranslations for every language the interface loads.
void InstallTranslationHook();
