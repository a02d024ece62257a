#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Text conversions shared by the component stream reader, writer and text form.
namespace StreamText {

// Windows-1252 byte to Unicode and back ('?' for a character the code page lacks).
char32_t AnsiToCodePoint(unsigned char c);
char CodePointToAnsi(char32_t cp);

std::string AnsiToUtf8Text(const std::string& ansi);
std::string Utf8ToAnsiText(const std::string& utf8);
std::u16string AnsiToUtf16(const std::string& ansi);
std::string Utf16ToAnsi(const std::u16string& wide);
std::u16string Utf8ToUtf16(const std::string& utf8);   // invalid bytes read as Windows-1252
// Decodes one UTF-8 sequence at s[i] and moves i past it; false (i unchanged) when invalid.
bool DecodeUtf8(const std::string& s, std::size_t& i, char32_t& cp);

}  // namespace StreamText
