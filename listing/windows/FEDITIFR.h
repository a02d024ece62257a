// listing/windows/FEDITIFR.h: a listing definition shown as read-only text
// (the text form of its component stream), with a case-sensitive search and
// a copy of the whole text.
#pragma once

#include <QDialog>

#include <string>

class QLineEdit;
class QPlainTextEdit;
class QLabel;
class TInforme;

// The text form of the report's stream, as the viewer shows it.
std::string ListingDefinitionText(TInforme& Report);
// Where Needle (case sensitive) occurs in Text from From on; npos when not.
size_t FindListingText(const std::string& Text, const std::string& Needle, size_t From);

class TEDITIFRF : public QDialog {
public:
    explicit TEDITIFRF(QWidget* Parent = nullptr);
    void SetText(const std::string& Text);
    void SetTitle(const std::string& Title);
    // F3: the next match after the selection; nothing when none.
    bool SearchNext();
    // The whole text to the clipboard.
    void CopyAll();
    QPlainTextEdit* Texto() const { return texto_; }
    QLineEdit* Buscar() const { return buscar_; }

protected:
    void keyPressEvent(QKeyEvent* Event) override;

private:
    QLabel* titol_;
    QLineEdit* buscar_;
    QPlainTextEdit* texto_;
    std::string text_;
};

// Opens the viewer on listing Name of the listing libraries (modal).
void ShowListingDefinitionText(const std::string& Name);
