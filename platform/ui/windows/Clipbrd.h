#pragma once
#include <string>

// The system clipboard's text (Windows-1252 on our side).
class TClipboard {
public:
    std::string AsText() const;
    void SetAsText(const std::string& text);
    bool HasText() const;
    void Clear();
};

TClipboard& Clipboard();
