// richtext/ZQ7WPFields.cpp
#include "richtext/ZQ7WPFields.h"

#include "core/ZQ7Funcions.h"
#include "platform/rtl/SysUtils.h"
#include "richtext/ZQ7WP.h"

namespace {

// Pads with zeros to four characters, 7 giving "0007"; a negative number counts as 0.
std::string FourDigits(int N) {
    std::string s = std::to_string(N < 0 ? 0 : N);
    if (s.size() < 4) s.insert(0, 4 - s.size(), '0');
    return s.substr(0, 4);
}

}  // namespace

TPickedMergeField MergeFieldOfPickedText(const std::string& Text, bool Vastilon) {
    TPickedMergeField f;
    if (Text.empty()) return f;
    // The size test keeps a lone "#" from serving as both opening and closing mark.
    if (Text.size() >= 2 && Text.front() == '#' && Text.back() == '#') {
        const size_t comma = Text.find(',');
        if (comma == std::string::npos) {
            f.Block = true;
            f.Name = FourDigits(static_cast<int>(Text.size())) + Text;
            f.Contents = f.Shown = Text;
            return f;
        }
        const std::string name = Trim(Text.substr(1, comma - 1));
        // The length leaves out the closing "#". "#NOMBRE,5#" gives the name NOMBRE and width 5,
        // so Name is "0005#NOMBRE#" and the text is cut to "#NOMB".
        const std::string widthText = Trim(Text.substr(comma + 1, Text.size() - comma - 2));
        const int width = ValInt(widthText);
        const std::string marked = "#" + name + "#";
        f.Name = FourDigits(width) + marked;
        f.Contents = f.Shown = marked.substr(0, width > 0 ? static_cast<size_t>(width) : 0);
        return f;
    }
    const int width = ValInt(Text.substr(0, 4));
    std::string name = Trim(Text.size() > 4 ? Text.substr(4) : std::string());
    int q = 0;
    while (q < 2 && !name.empty() && name[0] == '?') {
        name = Trim(name.substr(1));
        ++q;
    }
    std::string placeholder = name;
    // The fill is one blank and then X's, with room kept for the question marks: "0010?NOMBRE"
    // becomes "NOMBRE XX" and, with its mark back at the end, "NOMBRE XX?".
    if (static_cast<int>(placeholder.size()) + q < width) placeholder += ' ';
    while (static_cast<int>(placeholder.size()) + q < width) placeholder += 'X';
    const int room = width - q;
    if (static_cast<int>(placeholder.size()) > room) placeholder.resize(room > 0 ? static_cast<size_t>(room) : 0);
    placeholder += std::string(static_cast<size_t>(q), '?');
    if (placeholder.empty()) return f;
    // The width is counted again from the finished placeholder, while the name goes in whole even
    // where the placeholder was cut.
    f.Name = FourDigits(static_cast<int>(placeholder.size())) + name + std::string(static_cast<size_t>(q), '?');
    f.Question = q > 0;
    if (Vastilon) {
        f.Contents = placeholder;
        // Five blanks stand for every two characters, so a placeholder of 10 shows 25.
        f.Shown = std::string(placeholder.size() * 5 / 2, ' ');
    } else {
        f.Contents = f.Shown = Trim(placeholder);
    }
    return f;
}

std::string MergeFieldRtf(const std::string& Name, const std::string& Shown) {
    std::string name = Name;
    // A quote would end the name early for every reader.
    for (char& c : name)
        if (c == '"') c = '\'';
    // A name with blanks needs quotes to stay one argument of the field instruction.
    if (name.find(' ') != std::string::npos) name = "\"" + name + "\"";
    return "{\\field{\\*\\fldinst MERGEFIELD " + RtfEscape(name) + "}{\\fldrslt " + RtfEscape(Shown) + "}}";
}
