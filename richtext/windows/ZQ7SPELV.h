// richtext/windows/ZQ7SPELV.h: the spelling check dialog over a text editor,
// the editor's part in spelling (live underlining, the check from the caret)
// and the main window's spelling messages.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

#include "richtext/ZQ7SPEL.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSyntaxHighlighter;
class QTextEdit;
struct TMessage;

// The dialog's run over one editor: it stops at each word the speller finds,
// from the caret on, until the end of the text or SAL.
class TZQ7SPELVF : public QDialog {
public:
    TZQ7SPELVF(QTextEdit* Editor, TZQ7Speller& Speller, QWidget* parent = nullptr);
    // The next word from the editor's position on; false when none is left
    // (the end message has been shown).
    bool Next();
    const std::string& Word() const { return word_; }
    bool Repeated() const { return repeated_; }
    QLineEdit* Context() const { return context_; }
    QListWidget* Suggestions() const { return suggestions_; }
    void Ignore();
    void IgnoreAll();
    void Add();
    void Change();
    void ChangeAll();
    void AutoCorrect();
    // Shows the end message box (false in tests that read the text instead).
    bool ShowEndMessage = true;

private:
    void Prompt();
    // What Change puts in place of the word: the selected suggestion, the
    // word as edited in the context (state 1), or the whole edited line (state 2).
    int EditState() const;
    std::string Replacement() const;
    void ReplaceAt(int start, int length, const QString& with);
    QTextEdit* editor_;
    TZQ7Speller& speller_;
    std::string word_;
    bool repeated_ = false;   // the word repeats the one before it
    int start_ = 0;      // the word's place in the editor's text
    int lineStart_ = 0;  // its line's place in the editor's text
    int atInLine_ = 0;   // the word's place in the line shown (0 when shown alone)
    int from_ = 0;       // where the next search starts
    std::string shownLine_;
    QLabel* notFound_;
    QLineEdit* context_;
    QListWidget* suggestions_;
    QPushButton *ignore_, *ignoreAll_, *add_, *change_, *changeAll_, *autoCorrect_, *undo_, *options_, *cancel_;
};

// The editor's side of spelling: registered with the spell checker while it
// lives; live spelling underlines the words the speller does not accept.
class TEditorSpelling : public TSpellControl {
public:
    explicit TEditorSpelling(QTextEdit* Editor);
    ~TEditorSpelling() override;
    void SetLiveSpeller(TZQ7Speller* speller) override;
    void CheckSpelling(TZQ7Speller& speller) override;
    bool HasFocus() const override;

private:
    QTextEdit* editor_;
    QSyntaxHighlighter* highlighter_ = nullptr;
};

// The main window's messages 1894-1896 go to the spell checker; false for
// any other message.
bool AnswerSpellingMessage(TMessage& Message);
// Sends a spelling message to the main window (the checker itself when there is none).
intptr_t SendSpellingMessage(unsigned Msg, intptr_t WParam);
