#pragma once
#include <string>

class QString;

// The one crossing between the system's Windows-1252 texts and Qt's strings.
// Characters 1252 cannot hold become '?'.
QString ToQString(const std::string& ansi);
std::string FromQString(const QString& text);
