// listing/windows/ZQ7LPROI.h: the prompt form of a filter's question marks:
// one field per placeholder; OK rewrites the filter from what was typed, a
// value that cannot be read is said and keeps the form open.
#pragma once

#include <vector>

#include "listing/FilterPrompts.h"
#include "listing/windows/PareDia.h"

class QLineEdit;

class TZQ7FPreg : public TFPareDia {
public:
    TZQ7FPreg(TZQ7PregInterrogant& Prompts, QWidget* Parent = nullptr);
    std::vector<QLineEdit*> Edits;
    const std::string& Result() const { return result_; }

protected:
    void Apply() override;

private:
    TZQ7PregInterrogant& prompts_;
    std::string result_;
};

// Installs the form AskFilterPlaceholders shows.
void InstallFilterPromptForm();
