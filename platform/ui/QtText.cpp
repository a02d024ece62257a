/*
 * Converts text between the ANSI code page and QString, going through UTF-8 both ways.
 */
#include "platform/ui/QtText.h"

#include <QString>

#include "platform/rtl/CodePage.h"

QString ToQString(const std::string& ansi) {
    return QString::fromStdString(AnsiToUtf8(ansi));
}

std::string FromQString(const QString& text) {
    return Utf8ToAnsi(text.toStdString());
}
