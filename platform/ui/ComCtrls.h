#pragma once
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/Graphics.h"

class QTextEdit;

// A rich-text box: plain text in, styles given to ranges of it. Positions
// count from 0 as the class library's SelStart does.
class TRichEdit : public TWinControl {
public:
    explicit TRichEdit(TComponent* owner);
    std::string Text() const;
    void SetText(const std::string& text);
    bool ReadOnly() const;
    void SetReadOnly(bool value);
    // Adds the styles to the characters [start, start + length).
    void AddStyle(int start, int length, TFontStyles style);
    // The styles of the character at position.
    TFontStyles StyleAt(int position) const;
    // Lines as laid out at the present width (wrapped lines count).
    int LineCount() const;
    void SetColor(TColor value) override;
    void SetFont(const TFont& font) override;
    QTextEdit* Editor() const;
};
