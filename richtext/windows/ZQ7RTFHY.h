// richtext/windows/ZQ7RTFHY.h: the hyperlink dialog over a document: the
// target of the link at the cursor changed, or a new link made of the
// selection (or of the target itself when nothing is selected).
#pragma once

#include <QDialog>

#include <string>

#include "richtext/windows/RtfTextDocument.h"

class QLineEdit;
class QTextEdit;

class TZQ7RTFHYF : public QDialog {
public:
    explicit TZQ7RTFHYF(QWidget* parent = nullptr);
    QTextEdit* Editor = nullptr;
    // The kept RTF of the editor's document: links read from the file live there.
    TRtfEditState* State = nullptr;
    std::string Caption;
    // True when the user accepted and a link was changed or inserted.
    bool Execute();
    QLineEdit* Link() const { return link_; }

private:
    QLineEdit* link_;
};

// The target of a HYPERLINK field's RTF ("" when it is not one), and the
// field with another target.
std::string HyperlinkTarget(const std::string& FieldRaw);
std::string WithHyperlinkTarget(const std::string& FieldRaw, const std::string& Target);

// A click on a link of a document: "mailto:" goes to the mail composer (or
// says that it is missing); a web address opens in the browser, given as one
// argument, never through a shell; any other target is refused and said.
void OpenDocumentLink(const std::string& Target, QWidget* Parent);

// A form check box (a FORMCHECKBOX field): whether its RTF is one, whether
// it is ticked, and its RTF ticked or not.
bool IsCheckBoxField(const std::string& FieldRaw);
bool CheckBoxTicked(const std::string& FieldRaw);
std::string WithCheckBoxTicked(const std::string& FieldRaw, bool Ticked);
