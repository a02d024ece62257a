/*
 * Reads, writes, tests and clears the text of Qt's application clipboard. Each operation first
 * runs Application->Initialize(), because Qt's clipboard needs an application object.
 */
#include "platform/ui/windows/Clipbrd.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

#include "platform/ui/windows/Forms.h"
#include "platform/ui/QtText.h"

std::string TClipboard::AsText() const {
    Application->Initialize();
    return FromQString(QApplication::clipboard()->text());
}

void TClipboard::SetAsText(const std::string& text) {
    Application->Initialize();
    QApplication::clipboard()->setText(ToQString(text));
}

bool TClipboard::HasText() const {
    Application->Initialize();
    const QMimeData* d = QApplication::clipboard()->mimeData();
    // mimeData() can return null, which counts as no text.
    return d && d->hasText();
}

void TClipboard::Clear() {
    Application->Initialize();
    QApplication::clipboard()->clear();
}

TClipboard& Clipboard() {
    static TClipboard clipboard;
    return clipboard;
}
