/*
 * Runs the interactive spelling check over a text editor and underlines errors while the user
 * types. Both work on a copy of the text with one byte per character, so the speller's offsets
 * serve directly as document positions, and both pass over merge fields. In the dialog from_ marks
 * where the search resumes: Next finds an error from there, selects it and calls Prompt, and the
 * handlers for ignoring, adding and changing act on it, move from_ and call Next again.
 * TEditorSpelling ties one editor to this: it registers through the spelling messages, holds the
 * highlighter and opens the dialog.
 */
#include "richtext/windows/ZQ7SPELV.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include "platform/rtl/CodePage.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/windows/Controls.h"
#include "platform/ui/windows/Forms.h"
#include "richtext/windows/RtfTextDocument.h"

namespace {

QString Q(const std::string& ansi) { return QString::fromUtf8(AnsiToUtf8(ansi)); }
std::string A(const QString& s) { return Utf8ToAnsi(s.toStdString()); }

// The editor's text one byte a character, as the speller reads it: a
// character the system's code page lacks stands as '?' so that places agree.
std::string AnsiPerChar(const QString& text) {
    std::string out;
    out.reserve(size_t(text.size()));
    for (QChar c : text) {
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) { out += '\n'; continue; }
        // An image or other embedded object takes one position in the document, so it must leave
        // one byte here.
        if (c == QChar::ObjectReplacementCharacter) { out += ' '; continue; }
        const std::string a = Utf8ToAnsi(QString(c).toStdString());
        // Each QChar gives exactly one byte. A character beyond the 16-bit range takes two QChars
        // and so two bytes, which is also how Qt counts positions.
        out += a.size() == 1 ? a[0] : '?';
    }
    return out;
}

// Whether [Position, Position + Length) of Doc touches a merge field: a
// field's name stands for the data it takes and is no word to check.
bool InMergeField(const QTextDocument& Doc, int Position, int Length) {
    // Goes on through the following blocks until one starts at or after the end, so a range across
    // paragraphs is covered.
    for (QTextBlock b = Doc.findBlock(Position); b.isValid() && b.position() < Position + Length; b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            // An overlap test on half-open ranges: [10, 15) misses a fragment ending at 10 or
            // starting at 15, but touches one covering [14, 20).
            if (!f.isValid() || f.position() >= Position + Length || f.position() + f.length() <= Position) continue;
            if (f.charFormat().property(RtfFieldProperty).toBool()) return true;
        }
    return false;
}

// Live spelling: the words the speller stops at are underlined in red.
class TSpellHighlighter : public QSyntaxHighlighter {
public:
    // The speller is not owned and must outlive the highlighter, which calls it whenever a block
    // is formatted again.
    TSpellHighlighter(QTextDocument* doc, TZQ7Speller* speller) : QSyntaxHighlighter(doc), speller_(speller) {}

protected:
    // Qt passes the text of one block, so hits are offsets within that block. setFormat wants them
    // so, while InMergeField needs the block's position added.
    void highlightBlock(const QString& text) override {
        const std::string a = AnsiPerChar(text);
        QTextCharFormat f;
        f.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
        f.setUnderlineColor(Qt::red);
        TSpellHit hit;
        size_t from = 0;
        const int block = currentBlock().position();
        while (speller_->NextError(a, from, hit)) {
            if (!InMergeField(*document(), block + int(hit.Start), int(hit.Length)))
                setFormat(int(hit.Start), int(hit.Length), f);
            // Resuming behind the hit moves the loop forward; from the same place the same word
            // would be found again.
            from = hit.Start + hit.Length;
        }
    }

private:
    TZQ7Speller* speller_;
};

}  // namespace

// Builds the window and finds the starting place, but looks for no word. The caller must call Next
// before exec, or there is nothing to show.
TZQ7SPELVF::TZQ7SPELVF(QTextEdit* Editor, TZQ7Speller& Speller, QWidget* parent)
    : QDialog(parent), editor_(Editor), speller_(Speller) {
    setObjectName("ZQ7SPELVF");
    setWindowTitle(Q(" Revisi\xF3n ortogr\xE1" "fica - " + Speller.MainDictionaryDisplayName()));
    auto& checker = SpellChecker();
    resize(checker.DialogWidth, checker.DialogHeight);
    setMinimumSize(457, 342);
    notFound_ = new QLabel(Q("No se ha encontrado :"), this);
    context_ = new QLineEdit(this);
    context_->setObjectName("NotFoundRichEdit");
    auto* sugLabel = new QLabel(Q("Sugerencias :"), this);
    suggestions_ = new QListWidget(this);
    suggestions_->setObjectName("SuggestionsListbox");
    auto button = [this](const char* text, const char* name) {
        auto* b = new QPushButton(Q(text), this);
        b->setObjectName(name);
        // Push buttons in a dialog are auto-default, so without this Enter in the context edit
        // would press one of them.
        b->setAutoDefault(false);
        return b;
    };
    ignore_ = button("&Ignorar", "IgnoreButton");
    ignoreAll_ = button("I&gnorar Todas", "IgnoreAllButton");
    add_ = button("&A\xF1" "adir", "AddButton");
    change_ = button("&Cambiar", "ChangeButton");
    changeAll_ = button("Cambiar &Todas", "ChangeAllButton");
    autoCorrect_ = button("Auto-C&orregir", "AutoCorrectButton");
    undo_ = button("Deshacer", "UndoButton");
    options_ = button("Opciones", "OptionsButton");
    cancel_ = button("SAL", "CancelButton");
    undo_->setEnabled(false);
    options_->setEnabled(false);   // the configuration window opens from zqwin's ZQ7SPELC

    auto* grid = new QGridLayout;
    grid->addWidget(notFound_, 0, 0);
    grid->addWidget(context_, 1, 0);
    grid->addWidget(sugLabel, 2, 0);
    grid->addWidget(suggestions_, 3, 0, 4, 1);
    grid->addWidget(ignore_, 1, 1);
    grid->addWidget(ignoreAll_, 2, 1);
    grid->addWidget(add_, 3, 1);
    grid->addWidget(change_, 4, 1);
    grid->addWidget(changeAll_, 5, 1);
    grid->addWidget(autoCorrect_, 6, 1);
    for (int r = 3; r <= 6; ++r) grid->setRowStretch(r, 1);
    notFound_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    sugLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(cancel_);
    row->addWidget(undo_);
    row->addWidget(options_);
    auto* v = new QVBoxLayout(this);
    v->addLayout(grid);
    v->addLayout(row);

    connect(ignore_, &QPushButton::clicked, this, [this] { Ignore(); });
    connect(ignoreAll_, &QPushButton::clicked, this, [this] { IgnoreAll(); });
    connect(add_, &QPushButton::clicked, this, [this] { Add(); });
    connect(change_, &QPushButton::clicked, this, [this] { Change(); });
    connect(changeAll_, &QPushButton::clicked, this, [this] { ChangeAll(); });
    connect(autoCorrect_, &QPushButton::clicked, this, [this] { AutoCorrect(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
    // Enter or a double click on a suggestion changes to it.
    connect(suggestions_, &QListWidget::itemActivated, this, [this] {
        if (change_->isEnabled()) Change();
    });
    // finished comes with every ending, so the size is kept for the next dialog after SAL as well
    // as at the end of the text.
    connect(this, &QDialog::finished, this, [this] {
        SpellChecker().DialogWidth = width();
        SpellChecker().DialogHeight = height();
    });
    from_ = editor_->textCursor().position();
    // The caret inside a word: the check starts at that word.
    const std::string all = AnsiPerChar(editor_->document()->toPlainText());
    // Steps back to just after the nearest blank or line end: with the caret at 8 in "la palabra",
    // from_ ends at 3. The test against the size guards the index.
    while (from_ > 0 && from_ <= int(all.size()) && all[size_t(from_ - 1)] != ' ' && all[size_t(from_ - 1)] != '\n')
        --from_;
}

// Returns true with a word on show, or false once no error is left and the dialog is done. The
// text is read afresh on each call, since the handlers change it in between.
bool TZQ7SPELVF::Next() {
    const std::string all = AnsiPerChar(editor_->document()->toPlainText());
    TSpellHit hit;
    bool found = speller_.NextError(all, size_t(from_), hit);
    // Merge fields are passed over as the live check passes them.
    while (found && InMergeField(*editor_->document(), int(hit.Start), int(hit.Length)))
        found = speller_.NextError(all, hit.Start + hit.Length, hit);
    if (!found) {
        if (ShowEndMessage)
            QMessageBox::information(this, Q(" Corrector Ortogr\xE1" "fico"),
                                     Q("La revisi\xF3n ortogr\xE1" "fica ha finalizado."));
        done(QDialog::Accepted);
        return false;
    }
    // From here on the members describe the word on show. The handlers rely on them until the next
    // call overwrites them.
    word_ = hit.Word;
    repeated_ = hit.Repeated;
    start_ = int(hit.Start);
    from_ = start_;
    // The context: the word's line, or the word alone when the line is long.
    size_t ls = hit.Start, le = hit.Start;
    while (ls > 0 && all[ls - 1] != '\n') --ls;
    while (le < all.size() && all[le] != '\n') ++le;
    lineStart_ = int(ls);
    // With a line starting at 100 and its word at 112, lineStart_ is 100 and atInLine_ is 12. In a
    // line of more than 200 characters the word stands alone at 0, and Change recognises this by
    // shownLine_ being equal to word_.
    if (le - ls > 200) {
        shownLine_ = word_;
        atInLine_ = 0;
    } else {
        shownLine_ = all.substr(ls, le - ls);
        atInLine_ = int(hit.Start - ls);
    }
    QTextCursor c = editor_->textCursor();
    c.setPosition(start_);
    c.setPosition(start_ + int(hit.Length), QTextCursor::KeepAnchor);
    // textCursor() returns a copy, so the selection appears in the editor only when the cursor is
    // set back.
    editor_->setTextCursor(c);
    Prompt();
    return true;
}

void TZQ7SPELVF::Prompt() {
    context_->setText(Q(shownLine_));
    // The word where it stands, not its first occurrence in the line.
    context_->setSelection(atInLine_, int(word_.size()));
    context_->setEnabled(!repeated_);
    notFound_->setText(Q(repeated_ ? "Palabra repetida :" : "No se ha encontrado :"));
    suggestions_->clear();
    if (repeated_) {
        // Change deletes the repetition; the list shows what stays.
        suggestions_->addItem(Q(word_));
        suggestions_->setEnabled(true);
        suggestions_->setCurrentRow(0);
        change_->setEnabled(true);
        // A repetition can only be passed over or deleted; the other actions concern a misspelt
        // word.
        changeAll_->setEnabled(false);
        ignoreAll_->setEnabled(false);
        add_->setEnabled(false);
        autoCorrect_->setEnabled(false);
        suggestions_->setFocus();
        return;
    }
    ignoreAll_->setEnabled(true);
    const auto sug = speller_.Suggest(word_);
    for (const auto& s : sug) suggestions_->addItem(Q(s));
    const bool any = !sug.empty();
    // Without suggestions the list holds a notice but is disabled. Replacement takes a row only
    // from an enabled list, so the notice never reaches the text.
    suggestions_->setEnabled(any);
    if (any) suggestions_->setCurrentRow(0);
    else suggestions_->addItem(Q("(sin sugerencias)"));
    change_->setEnabled(any);
    changeAll_->setEnabled(any);
    // Both adding and auto-correcting store into the custom dictionary, so they need one to be
    // open.
    add_->setEnabled(speller_.CustomDictionary() != nullptr);
    autoCorrect_->setEnabled(any && speller_.CustomDictionary() != nullptr);
    suggestions_->setFocus();
}

// Tells how the context was edited: 0 for unchanged apart from trailing blanks, 1 when only the
// word differs, 2 for anything else. With "la csa roja" and the word "csa", "la casa roja" gives 1
// because "la " and " roja" still stand at the ends, while "una casa roja" gives 2. When the word
// is shown alone both ends are empty, so an edit gives 1.
int TZQ7SPELVF::EditState() const {
    const std::string edited = TrimRight(A(context_->text()));
    if (edited == TrimRight(shownLine_)) return 0;
    const std::string prefix = shownLine_.substr(0, size_t(atInLine_));
    const std::string suffix = TrimRight(shownLine_.substr(size_t(atInLine_) + word_.size()));
    // The length test comes first: it keeps the two ends from overlapping and the subtraction
    // below from wrapping under zero.
    if (edited.size() >= prefix.size() + suffix.size() && edited.compare(0, prefix.size(), prefix) == 0 &&
        edited.compare(edited.size() - suffix.size(), suffix.size(), suffix) == 0)
        return 1;
    return 2;
}

// An edit of the context wins over the list: state 1 gives the text typed in place of the word,
// state 2 the whole line, and state 0 the selected suggestion, or an empty string if there is
// none.
std::string TZQ7SPELVF::Replacement() const {
    const std::string edited = TrimRight(A(context_->text()));
    switch (EditState()) {
        case 1: {
            const size_t prefix = size_t(atInLine_);
            const size_t suffix = TrimRight(shownLine_.substr(prefix + word_.size())).size();
            // For "la casa roja" the prefix is 3 and the suffix 5 of 12 characters, so the 4 from
            // place 3 are taken: "casa".
            return edited.substr(prefix, edited.size() - prefix - suffix);
        }
        case 2: return edited;
        default: break;
    }
    auto* item = suggestions_->currentItem();
    return item && suggestions_->isEnabled() ? A(item->text()) : std::string();
}

void TZQ7SPELVF::ReplaceAt(int start, int length, const QString& with) {
    QTextCursor c(editor_->document());
    c.setPosition(start);
    c.setPosition(start + length, QTextCursor::KeepAnchor);
    // Inserting over a selection replaces it, and an empty text just deletes it. The cursor is a
    // separate one, not the editor's own.
    c.insertText(with);
}

// Passes over this occurrence only; the speller is not told, so the same word further on stops the
// check again.
void TZQ7SPELVF::Ignore() {
    from_ = start_ + int(word_.size());
    Next();
}

void TZQ7SPELVF::IgnoreAll() {
    speller_.IgnoreAll(word_);
    from_ = start_ + int(word_.size());
    Next();
}

void TZQ7SPELVF::Add() {
    speller_.Add(word_);
    // Saved at once, so leaving with SAL afterwards does not lose the word.
    speller_.SaveCustomDictionary();
    from_ = start_ + int(word_.size());
    Next();
}

void TZQ7SPELVF::Change() {
    if (repeated_) {
        // The repetition goes with the blanks before it; the first word stays.
        const std::string all = AnsiPerChar(editor_->document()->toPlainText());
        // In "la la" with start_ at 3, from goes back to 2 and three characters are deleted,
        // leaving "la". A line end stops the walk, so paragraphs are not joined.
        int from = start_;
        while (from > 0 && (all[size_t(from - 1)] == ' ' || all[size_t(from - 1)] == '\t')) --from;
        ReplaceAt(from, start_ + int(word_.size()) - from, QString());
        from_ = from;
        Next();
        return;
    }
    const int state = EditState();
    const std::string with = Replacement();
    // A word blanked out of the context, or no suggestion chosen, gives an empty text and nothing
    // is changed. Only a line edited as a whole may become empty.
    if (with.empty() && state != 2) return;
    if (state == 2 && shownLine_ != word_) {
        // The whole line as edited.
        ReplaceAt(lineStart_, int(shownLine_.size()), Q(with));
        // The length is taken from the Qt string because document positions count its units. The
        // search goes on after the new line.
        from_ = lineStart_ + int(Q(with).size());
    } else {
        ReplaceAt(start_, int(word_.size()), Q(with));
        from_ = start_ + int(Q(with).size());
    }
    Next();
}

void TZQ7SPELVF::ChangeAll() {
    // Neither a repetition nor an edited line yields a replacement for a single word.
    if (repeated_ || EditState() == 2) return;
    const std::string with = Replacement();
    if (with.empty()) return;
    const QString w = Q(word_), r = Q(with);
    // Every whole-word occurrence from this one on.
    QTextCursor c(editor_->document());
    c.setPosition(start_);
    while (true) {
        c = editor_->document()->find(w, c, QTextDocument::FindCaseSensitively | QTextDocument::FindWholeWords);
        if (c.isNull()) break;
        // The cursor ends up behind the inserted text and the next find starts there, so the loop
        // ends even when the new text contains the old word.
        c.insertText(r);
    }
    // from_ steps over the first replacement only, and Next will meet the later ones. Ignoring the
    // new text keeps the check from stopping at each.
    speller_.IgnoreAll(with);
    from_ = start_ + int(r.size());
    Next();
}

void TZQ7SPELVF::AutoCorrect() {
    const std::string with = Replacement();
    if (with.empty() || !speller_.CustomDictionary()) return;
    // The pair must be stored before ChangeAll, whose closing Next overwrites word_ with the
    // following error.
    speller_.CustomDictionary()->AddCorrection(word_, with);
    speller_.SaveCustomDictionary();
    ChangeAll();
}

// ---- The editor's part ------------------------------------------------------

TEditorSpelling::TEditorSpelling(QTextEdit* Editor) : editor_(Editor) {
    // The pointer travels as an integer, so it is first cast to the TSpellControl part, whose
    // address may differ from that of the whole object. The destructor has to send the same value.
    SendSpellingMessage(WM_ZQ_SPELL_ADD, reinterpret_cast<intptr_t>(static_cast<TSpellControl*>(this)));
}

TEditorSpelling::~TEditorSpelling() {
    SendSpellingMessage(WM_ZQ_SPELL_REMOVE, reinterpret_cast<intptr_t>(static_cast<TSpellControl*>(this)));
    delete highlighter_;
}

// Deleting the old highlighter also takes its underlines away, and a null speller turns live
// checking off. Call this with null or another speller before the current one is destroyed.
void TEditorSpelling::SetLiveSpeller(TZQ7Speller* speller) {
    delete highlighter_;
    highlighter_ = speller ? new TSpellHighlighter(editor_->document(), speller) : nullptr;
}

void TEditorSpelling::CheckSpelling(TZQ7Speller& speller) {
    TZQ7SPELVF dialog(editor_, speller, editor_->window());
    // If the first search finds nothing, the dialog is never opened.
    if (dialog.Next()) dialog.exec();
    // Words ignored or added in the dialog can change the verdict on blocks whose text was not
    // touched, so all of them are checked again.
    if (highlighter_) highlighter_->rehighlight();
}

bool TEditorSpelling::HasFocus() const { return editor_->hasFocus(); }

// For any other message it returns false and leaves Message untouched, so the caller can go on
// handling it.
bool AnswerSpellingMessage(TMessage& Message) {
    if (Message.Msg != WM_ZQ_SPELLING && Message.Msg != WM_ZQ_SPELL_REMOVE && Message.Msg != WM_ZQ_SPELL_ADD)
        return false;
    Message.Result = SpellChecker().HandleMessage(Message.Msg, Message.WParam);
    return true;
}

// Without an application or main form the checker is called directly, so an editor can register
// and leave even when no main form exists.
intptr_t SendSpellingMessage(unsigned Msg, intptr_t WParam) {
    if (Application && Application->MainForm) return Application->MainForm->Perform(Msg, WParam);
    return SpellChecker().HandleMessage(Msg, WParam);
}
