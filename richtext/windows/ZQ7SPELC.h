// richtext/windows/ZQ7SPELC.h: the spelling configuration window: the options,
// the language of the main dictionary and the user's personal dictionary of
// that language (added words, automatic corrections, excluded words).
#pragma once

#include <QDialog>

#include <array>
#include <memory>
#include <string>

#include "richtext/ZQ7SPEL.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;

class TZQ7SPELCF : public QDialog {
public:
    // Works on Speller's configuration; the user's dictionaries are in its data root.
    explicit TZQ7SPELCF(TZQ7Speller& Speller, QWidget* parent = nullptr);
    ~TZQ7SPELCF() override;
    // OK: the options and the language reach the speller's configuration.
    void Accept();
    // The personal dictionary of the selected language, opened on first need.
    TSpellUserDictionary& UserDictionary();
    int SelectedLanguage() const;

    QTabWidget* Pages = nullptr;
    QComboBox* ComboIdiomas = nullptr;
    std::array<QCheckBox*, 9> Checks{};
    QLineEdit* EditIgnoraLineasCaracteres = nullptr;
    QLineEdit *EditPalAnadidas = nullptr, *EditAutoCorreccionReemplazar = nullptr, *EditAutoCorreccionCon = nullptr,
              *EditPalExcluidas = nullptr;
    QPushButton *BotoPalAnadidasAnadir = nullptr, *BotoPalAnadidasBorrar = nullptr, *BotoAutoCorreccionAnadir = nullptr,
                *BotoAutoCorreccionBorrar = nullptr, *BotoPalExcluidasAnadir = nullptr, *BotoPalExcluidasBorrar = nullptr;
    QListWidget *LVPalAnadidas = nullptr, *LVAutoCorreccion = nullptr, *LVPalExcluidas = nullptr;

private:
    void Fill();
    void UpdateButtons();
    TZQ7Speller& speller_;
    std::array<std::unique_ptr<TSpellUserDictionary>, 10> slots_;
};

// The check boxes' option bits, in the order of TZQ7SPELCF::Checks.
extern const std::array<uint32_t, 9> SpellConfigCheckBits;

// zqwin's ZQ7SPELC: the window on the current user's speller; OK saves the options.
void RunSpellingConfiguration();
