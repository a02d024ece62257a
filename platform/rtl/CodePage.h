#pragma once
#include <cstddef>
#include <string>

// OEM text is code page 850 (the old tables' character fields); ANSI is Windows-1252.
// Both directions use exact byte tables: every character the two pages share maps to
// itself; box drawing becomes '+', '-', '=' or a broken bar, other missing characters a
// look-alike or '?'.
std::string OemToAnsi(const std::string& s);
std::string AnsiToOem(const std::string& s);
void OemToAnsiBuff(char* buffer, size_t length);
void AnsiToOemBuff(char* buffer, size_t length);
char OemToAnsiChar(char c);
char AnsiToOemChar(char c);

// Windows-1252 <-> UTF-8. Characters with no Windows-1252 byte (and malformed UTF-8)
// become '?'.
std::string AnsiToUtf8(const std::string& s);
std::string Utf8ToAnsi(const std::string& s);
