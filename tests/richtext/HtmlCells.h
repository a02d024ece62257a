// The cells of the tables in an HTML page (pandoc's reading of a document),
// as "[a][b]..." in the order of the rows, their tags and line ends left out.
#pragma once

#include <string>

inline std::string HtmlTableCells(const std::string& Html) {
    std::string cells;
    for (size_t at = Html.find("<td"); at != std::string::npos; at = Html.find("<td", at + 1)) {
        const size_t from = Html.find('>', at) + 1;
        std::string cell;
        bool tag = false;
        for (char ch : Html.substr(from, Html.find("</td>", from) - from)) {
            if (ch == '<' || ch == '>') tag = ch == '<';
            else if (!tag && ch != '\n') cell += ch;
        }
        cells += "[" + cell + "]";
    }
    return cells;
}
