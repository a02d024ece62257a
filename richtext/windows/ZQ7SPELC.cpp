/*
 * Builds the spelling configuration dialog, which edits two kinds of state with different
 * lifetimes. The check boxes, quote characters and language are read from the speller's
 * configuration in the constructor and written back only by Accept. The word lists belong to
 * personal dictionaries, which UserDictionary opens per language on first need and the buttons
 * change at once; the destructor saves the modified ones however the dialog ends. After a
 * successful change Fill rebuilds the lists and empties the edits, and UpdateButtons decides which
 * buttons may be pressed. RunSpellingConfiguration creates the speller, runs the dialog and frees
 * the speller afterwards.
 */
#include "richtext/windows/ZQ7SPELC.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

// Index k means the same option here, in CheckTexts and in Checks, so the three must be reordered
// together.
const std::array<uint32_t, 9> SpellConfigCheckBits = {soLiveCorrect, soDUalCaps, soRepeated, soUpcase, soNumbers,
                                                      soHTML, soInternet, soAbbreviations, soQuoted};

namespace {

// Program strings are in the ANSI code page and Qt's are Unicode, so text for a widget passes
// through UTF-8 here. A literal with a byte such as \xF3 must go through Q; a plain ASCII one may
// go to Qt directly.
QString Q(const std::string& ansi) { return QString::fromUtf8(AnsiToUtf8(ansi)); }
std::string A(const QString& s) { return Utf8ToAnsi(s.toStdString()); }

// Name becomes the check box's object name and Text its caption, still in ANSI until Q converts
// it.
struct TCheckText {
    const char* Name;
    const char* Text;
};
// A literal is split after an escape when the next letter is also a hex digit: without the split
// in "\xE1" "ficos" the compiler would read the f as part of the escape.
const std::array<TCheckText, 9> CheckTexts = {{
    {"CheckEscribe", "Corregir errores ortogr\xE1" "ficos mientras se escribe"},
    {"CheckMayDoble", "Corregir autom\xE1ticamente may\xFAsculas Dobles"},
    {"CheckPalRepe", "Detenerse en palabras repetidas"},
    {"CheckIgnoraMaius", "Palabras en MAY\xDASCULAS"},
    {"CheckIgnoraPalNumeros", "Palabras que contienen n\xFAmeros"},
    {"CheckIgnoraHTML", "Lenguajes de etiquetas (HTML, XML, etc.)"},
    {"CheckIgnoraDirInternet", "Direcciones de Internet"},
    {"CheckIgnoraAbrevia", "Abreviaturas"},
    {"CheckIgnoraLineasEmpieza", "L\xEDneas que empiezan por los caracteres :"},
}};

}  // namespace

// The order matters: widgets first, then the combo's current language, then the connections, and
// Fill last because it touches every list, edit and button. As the combo is set before its signal
// is connected, only the language finally shown gets its dictionary opened here.
TZQ7SPELCF::TZQ7SPELCF(TZQ7Speller& Speller, QWidget* parent) : QDialog(parent), speller_(Speller) {
    setObjectName("ZQ7SPELCF");
    setWindowTitle(Q(" Configuraci\xF3n Corrector Ortogr\xE1" "fico"));
    setFixedWidth(589);
    setMinimumHeight(488);
    Pages = new QTabWidget(this);

    // Options.
    auto* opts = new QWidget;
    auto* ov = new QVBoxLayout(opts);
    auto* langRow = new QHBoxLayout;
    langRow->addWidget(new QLabel("Idioma"));
    ComboIdiomas = new QComboBox;
    ComboIdiomas->setObjectName("ComboIdiomas");
    // Only dictionaries found on the system are offered. The file name travels as item data, which
    // SelectedLanguage and Accept read back.
    for (const auto& d : KnownMainDictionaries())
        if (!FindHunspellDictionary(d.FileName).empty()) ComboIdiomas->addItem(Q(d.Display), Q(d.FileName));
    langRow->addWidget(ComboIdiomas, 1);
    ov->addLayout(langRow);
    auto* general = new QGroupBox("Opciones Generales");
    auto* gv = new QVBoxLayout(general);
    auto* ignore = new QGroupBox(Q("Durante la revisi\xF3n ortogr\xE1" "fica ignorar :"));
    auto* iv = new QVBoxLayout(ignore);
    for (size_t k = 0; k < Checks.size(); ++k) {
        Checks[k] = new QCheckBox(Q(CheckTexts[k].Text));
        Checks[k]->setObjectName(CheckTexts[k].Name);
        Checks[k]->setChecked((speller_.Configuration.Options & SpellConfigCheckBits[k]) != 0);
        // Indexes 0 to 2 are general options and 3 to 7 are things to ignore. Index 8 falls in
        // neither branch, because it shares a row with the edit for its characters.
        if (k < 3) gv->addWidget(Checks[k]);
        else if (k < 8) iv->addWidget(Checks[k]);
    }
    auto* quoted = new QHBoxLayout;
    quoted->addWidget(Checks[8]);
    EditIgnoraLineasCaracteres = new QLineEdit(Q(speller_.Configuration.QuoteChars));
    EditIgnoraLineasCaracteres->setObjectName("EditIgnoraLineasCaracteres");
    quoted->addWidget(EditIgnoraLineasCaracteres);
    iv->addLayout(quoted);
    ov->addWidget(general);
    ov->addWidget(ignore);
    ov->addStretch();
    Pages->addTab(opts, "Opciones");

    // The three word pages: an edit (two for corrections), Add, Delete and the list.
    auto wordPage = [this](const char* title, const char* text, const char* label, QLineEdit*& edit, QLineEdit** edit2,
                           QPushButton*& add, QPushButton*& del, QListWidget*& list, const char* listName) {
        // The widgets are handed back through references to the members, since Fill, UpdateButtons
        // and the connections need them after this lambda returns.
        auto* page = new QWidget;
        auto* v = new QVBoxLayout(page);
        auto* t = new QLabel(Q(text));
        t->setWordWrap(true);
        v->addWidget(t);
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(Q(label)));
        edit = new QLineEdit;
        row->addWidget(edit);
        // Only the corrections page passes edit2; with a null pointer the page has a single edit
        // and no second label.
        if (edit2) {
            row->addWidget(new QLabel("Con:"));
            *edit2 = new QLineEdit;
            row->addWidget(*edit2);
        }
        add = new QPushButton(Q("A\xF1" "adir"));
        del = new QPushButton("Borrar");
        row->addWidget(add);
        row->addWidget(del);
        v->addLayout(row);
        list = new QListWidget;
        list->setObjectName(listName);
        v->addWidget(list, 1);
        Pages->addTab(page, Q(title));
    };
    // The order of these three calls gives the pages tab indexes 1 to 3, which the currentChanged
    // handler relies on to pick the edit to focus.
    wordPage("Palabras A\xF1" "adidas", "Palabras que el corrector da por buenas.", "A\xF1" "adir esta palabra:",
             EditPalAnadidas, nullptr, BotoPalAnadidasAnadir, BotoPalAnadidasBorrar, LVPalAnadidas, "LVPalAnadidas");
    wordPage("AutoCorrecci\xF3n", "Palabras que se corrigen solas por otra.", "Reemplazar:", EditAutoCorreccionReemplazar,
             &EditAutoCorreccionCon, BotoAutoCorreccionAnadir, BotoAutoCorreccionBorrar, LVAutoCorreccion,
             "LVAutoCorreccion");
    wordPage("Palabras Excluidas", "Palabras que el corrector da siempre por err\xF3neas.", "Excluir esta palabra:",
             EditPalExcluidas, nullptr, BotoPalExcluidasAnadir, BotoPalExcluidasBorrar, LVPalExcluidas,
             "LVPalExcluidas");
    EditPalAnadidas->setObjectName("EditPalAnadidas");
    EditPalExcluidas->setObjectName("EditPalExcluidas");
    BotoPalAnadidasAnadir->setObjectName("BotoPalAnadidasAnadir");

    auto* ok = new QPushButton("OK");
    ok->setObjectName("BotoAceptar");
    auto* sal = new QPushButton("SAL");
    sal->setObjectName("BotoSalir");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(sal);
    buttons->addWidget(ok);
    auto* v = new QVBoxLayout(this);
    v->addWidget(Pages, 1);
    v->addLayout(buttons);

    // The language first in the configuration's main list.
    const std::string first = speller_.Configuration.Main.empty() ? "" : speller_.Configuration.Main[0];
    // If the configured dictionary is not among those offered, nothing matches and the combo stays
    // at its first entry, or at -1 when it is empty.
    for (int i = 0; i < ComboIdiomas->count(); ++i)
        if (SameText(A(ComboIdiomas->itemData(i).toString()), first)) ComboIdiomas->setCurrentIndex(i);

    connect(ok, &QPushButton::clicked, this, [this] { Accept(); });
    connect(sal, &QPushButton::clicked, this, [this] { reject(); });
    // Another language shows another personal dictionary. The one left behind stays open in its
    // slot with its unsaved changes.
    connect(ComboIdiomas, &QComboBox::currentIndexChanged, this, [this] { Fill(); });
    for (QLineEdit* e : {EditPalAnadidas, EditAutoCorreccionReemplazar, EditAutoCorreccionCon, EditPalExcluidas})
        connect(e, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
    // When the dictionary call returns false nothing is rebuilt, so the typed text stays in the
    // edit.
    auto refill = [this](bool ok) {
        if (ok) Fill();
    };
    connect(BotoPalAnadidasAnadir, &QPushButton::clicked, this,
            [this, refill] { refill(UserDictionary().AddWord(Trim(A(EditPalAnadidas->text())))); });
    connect(BotoPalAnadidasBorrar, &QPushButton::clicked, this,
            [this, refill] { refill(UserDictionary().RemoveWord(Trim(A(EditPalAnadidas->text())))); });
    connect(BotoAutoCorreccionAnadir, &QPushButton::clicked, this, [this, refill] {
        refill(UserDictionary().AddCorrection(Trim(A(EditAutoCorreccionReemplazar->text())),
                                              Trim(A(EditAutoCorreccionCon->text()))));
    });
    // A correction is removed by the word it replaces; the second edit plays no part.
    connect(BotoAutoCorreccionBorrar, &QPushButton::clicked, this,
            [this, refill] { refill(UserDictionary().RemoveCorrection(Trim(A(EditAutoCorreccionReemplazar->text())))); });
    connect(BotoPalExcluidasAnadir, &QPushButton::clicked, this,
            [this, refill] { refill(UserDictionary().AddExcluded(Trim(A(EditPalExcluidas->text())))); });
    connect(BotoPalExcluidasBorrar, &QPushButton::clicked, this,
            [this, refill] { refill(UserDictionary().RemoveExcluded(Trim(A(EditPalExcluidas->text())))); });
    // Enter in a word edit clicks its page's Add; a word page starts in its edit.
    connect(EditPalAnadidas, &QLineEdit::returnPressed, this, [this] {
        if (BotoPalAnadidasAnadir->isEnabled()) BotoPalAnadidasAnadir->click();
    });
    connect(EditAutoCorreccionCon, &QLineEdit::returnPressed, this, [this] {
        if (BotoAutoCorreccionAnadir->isEnabled()) BotoAutoCorreccionAnadir->click();
    });
    connect(EditPalExcluidas, &QLineEdit::returnPressed, this, [this] {
        if (BotoPalExcluidasAnadir->isEnabled()) BotoPalExcluidasAnadir->click();
    });
    connect(Pages, &QTabWidget::currentChanged, this, [this](int page) {
        // Index 0 is the options page, which has no edit to focus. The range check also keeps out
        // -1, which Qt sends when no tab is current.
        QLineEdit* first[] = {nullptr, EditPalAnadidas, EditAutoCorreccionReemplazar, EditPalExcluidas};
        if (page > 0 && page < 4) first[page]->setFocus();
    });
    // Selecting a row copies it into the edit(s).
    connect(LVPalAnadidas, &QListWidget::currentTextChanged, EditPalAnadidas, &QLineEdit::setText);
    connect(LVPalExcluidas, &QListWidget::currentTextChanged, EditPalExcluidas, &QLineEdit::setText);
    // Fill joins each pair with a tab, so the row splits back into its two words. value() gives an
    // empty string for a missing part, so the empty text sent when no row is current just empties
    // both edits.
    connect(LVAutoCorreccion, &QListWidget::currentTextChanged, this, [this](const QString& row) {
        const auto parts = row.split(QChar('\t'));
        EditAutoCorreccionReemplazar->setText(parts.value(0));
        EditAutoCorreccionCon->setText(parts.value(1));
    });
    // Enter belongs to the edits and check boxes, never to a default button.
    for (QPushButton* b : findChildren<QPushButton*>()) b->setAutoDefault(false);
    Fill();
}

TZQ7SPELCF::~TZQ7SPELCF() {
    // The personal dictionaries opened here are kept, whether OK or SAL.
    for (auto& d : slots_) {
        // A slot is null when its language was never shown.
        if (!d || !d->Modified()) continue;
        try {
            // An exception leaving a destructor would end the program, so a failed save is
            // reported here and the loop goes on to the next slot.
            d->Save();
        } catch (const std::exception& e) {
            QMessageBox::critical(nullptr, Q(" Configuraci\xF3n Corrector Ortogr\xE1" "fico"), Q(e.what()));
        }
    }
}

// An empty combo gives 0, so there is still a slot to use. UserDictionary indexes ten slots with
// the result, which must therefore stay within 0 to 9.
int TZQ7SPELCF::SelectedLanguage() const {
    return ComboIdiomas->currentIndex() < 0 ? 0 : MainDictionaryLanguage(A(ComboIdiomas->currentData().toString()));
}

// A slot is never replaced once filled, so the returned reference holds for the dialog's lifetime.
TSpellUserDictionary& TZQ7SPELCF::UserDictionary() {
    const int n = SelectedLanguage();
    auto& slot = slots_[size_t(n)];
    if (!slot) {
        // The speller's own dictionary when it is this one: both see the changes.
        TSpellUserDictionary* own = speller_.CustomDictionary();
        // The path is the data root plus a name built from the user letter and the language
        // number. Accept stores the same name without the root.
        const std::string name = IncludeTrailingBackslash(speller_.DataRoot) + UserDictionaryName(speller_.UserLetter, n);
        slot = std::make_unique<TSpellUserDictionary>();
        slot->Open(own && SameText(own->FileName(), name) ? own->FileName() : name);
    }
    return *slot;
}

void TZQ7SPELCF::Fill() {
    TSpellUserDictionary& d = UserDictionary();
    LVPalAnadidas->clear();
    for (const auto& w : d.AddedWords()) LVPalAnadidas->addItem(Q(w));
    LVAutoCorreccion->clear();
    for (const auto& c : d.Corrections()) LVAutoCorreccion->addItem(Q(c.first + "\t" + c.second));
    LVPalExcluidas->clear();
    for (const auto& w : d.ExcludedWords()) LVPalExcluidas->addItem(Q(w));
    for (QLineEdit* e : {EditPalAnadidas, EditAutoCorreccionReemplazar, EditAutoCorreccionCon, EditPalExcluidas})
        e->clear();
    // Called explicitly because clearing an edit that is already empty sends no textChanged, and
    // the buttons must still follow the new dictionary.
    UpdateButtons();
}

// Works from the trimmed text of the edits, not from the selected rows. Delete needs the word to
// be in its own page's list; Add needs a text that is not blank and for which InAnyList returns
// false. A correction needs both words, but only the first is looked up.
void TZQ7SPELCF::UpdateButtons() {
    TSpellUserDictionary& d = UserDictionary();
    const std::string added = Trim(A(EditPalAnadidas->text()));
    const std::string from = Trim(A(EditAutoCorreccionReemplazar->text()));
    const std::string to = Trim(A(EditAutoCorreccionCon->text()));
    const std::string excluded = Trim(A(EditPalExcluidas->text()));
    BotoPalAnadidasBorrar->setEnabled(d.IsAdded(added));
    BotoPalAnadidasAnadir->setEnabled(!added.empty() && !d.InAnyList(added));
    BotoAutoCorreccionBorrar->setEnabled(d.HasCorrection(from));
    BotoAutoCorreccionAnadir->setEnabled(!from.empty() && !to.empty() && !d.InAnyList(from));
    BotoPalExcluidasBorrar->setEnabled(d.IsExcluded(excluded));
    BotoPalExcluidasAnadir->setEnabled(!excluded.empty() && !d.InAnyList(excluded));
}

void TZQ7SPELCF::Accept() {
    auto& cfg = speller_.Configuration;
    for (size_t k = 0; k < Checks.size(); ++k) {
        // Clearing the bit and setting it again only if ticked leaves the bits of Options that
        // have no check box as they were.
        cfg.Options &= ~SpellConfigCheckBits[k];
        if (Checks[k]->isChecked()) cfg.Options |= SpellConfigCheckBits[k];
    }
    cfg.QuoteChars = Trim(A(EditIgnoraLineasCaracteres->text()));
    // With no language to choose, the configured dictionaries are left alone.
    if (ComboIdiomas->currentIndex() >= 0) {
        const int n = SelectedLanguage();
        // Both lists are replaced by a single entry, so the personal dictionary always matches the
        // chosen main one.
        cfg.Main = {A(ComboIdiomas->currentData().toString())};
        cfg.Custom = {UserDictionaryName(speller_.UserLetter, n)};
        cfg.ActiveCustom = cfg.Custom[0];
    }
    // This ends exec() with Accepted, so the configuration has to be complete by now.
    accept();
}

// Throws before any window is shown when no speller can be created.
void RunSpellingConfiguration() {
    auto& checker = SpellChecker();
    if (!checker.CreateSpeller())
        throw Exception("the spelling dictionaries (hunspell-es, hunspell-ca) are not installed");
    int result;
    {
        // The inner block ends the dialog's life early: its destructor saves the dictionaries
        // before ConfigSaved runs, and its reference to the speller is gone before FreeSpeller.
        TZQ7SPELCF w(*checker.Speller);
        result = w.exec();
    }
    if (result == QDialog::Accepted) checker.ConfigSaved(*checker.Speller);
    // The next need reads the options and dictionaries again.
    checker.FreeSpeller();
}
