/*
 * Prepares the record behind a hint area for display and turns its rows into HTML. A THintRecord's
 * labels, values and field names are parallel vectors matched by position, and ArrangeHintRows
 * rebuilds all three together so they stay in step. SplitHintTitle takes the kind out of a title,
 * and HintHtml uses a kind to choose between a plain title and one with a picture.
 */
#include "listing/PreviewHints.h"

#include "core/ZQ7Funcions.h"
#include "platform/rtl/SysUtils.h"

THintRecordHook HintRecordHook;
THintDisplayHook HintDisplayHook;
bool PreviewHintMode = false;

// One pass over the input, so the "&" of an inserted "&lt;" is not replaced in turn: "a<b&c" gives
// "a&lt;b c".
std::string HtmlEscapeHintText(const std::string& Text) {
    std::string out;
    for (char c : Text) {
        if (c == '&') out += ' ';
        else if (c == '<') out += "&lt;";
        else out += c;
    }
    return out;
}

void SplitHintTitle(std::string& Title, int& Kind) {
    const size_t mark = Title.find('\002');
    if (mark == std::string::npos) return;
    // Read before the erase below, which drops the kind together with the mark.
    Kind = ValInt(Title.substr(mark + 1, 100));
    Title.erase(mark);
}

// Rows of fields that the list does not name are dropped. With fields "A", "", "B" and the list
// "B;A" the result is "B", "A", "", the unnamed row moving along with "A".
void ArrangeHintRows(const std::string& FieldList, THintRecord& Record, const THintFieldRows& AddField) {
    if (Trim(FieldList).empty()) return;
    std::vector<std::string> labels, values, fields;
    size_t start = 0;
    while (start <= FieldList.size()) {
        size_t end = FieldList.find(';', start);
        if (end == std::string::npos) end = FieldList.size();
        const std::string name = FieldList.substr(start, end - start);
        start = end + 1;
        // An empty name would match the first continuation row, whose field name is empty too.
        if (name.empty()) continue;
        size_t row = 0;
        while (row < Record.Fields.size() && Record.Fields[row] != name) ++row;
        if (row < Record.Fields.size()) {
            // the field's row and the rows that continue it
            do {
                labels.push_back(Record.Labels[row]);
                values.push_back(row < Record.Values.size() ? Record.Values[row] : std::string());
                fields.push_back(Record.Fields[row]);
                ++row;
            } while (row < Record.Fields.size() && Record.Fields[row].empty());
        } else if (AddField) {
            const size_t before = labels.size();
            if (AddField(name, labels, values)) {
                // AddField fills labels and values only. Two rows added after three others make
                // fields five long, with the name at index 3 and an empty one at 4, which marks a
                // continuation.
                values.resize(labels.size());
                fields.resize(labels.size());
                fields[before] = name;
            }
        }
    }
    Record.Labels = std::move(labels);
    Record.Values = std::move(values);
    Record.Fields = std::move(fields);
}

std::string HintHtml(const std::vector<std::string>& Labels, const std::vector<std::string>& Values,
                     const std::string& Title, int Kind, int LabelWidth, int ValueWidth) {
    std::string h =
        "<html><head><style type=\"text/css\">p.titulo {margin-top:0px;margin-bottom:0px;margin-left:6px;"
        "font-family: Tahoma,Arial;font-size: 8pt;font-weight: bold;line-height: 0px;}p.descripcion "
        "{margin-top:0px;margin-bottom:0px;margin-left: ";
    h += std::to_string(LabelWidth);
    h += "px;font-family: Tahoma,Arial;font-size: 8pt;font-weight: normal;line-height: 0px;}</style></head>";
    h += "\r\n";
    h += "<body><table border=\"0\" cellpadding=\"8\" cellspacing=\"0\"  width=\"";
    h += std::to_string(LabelWidth + ValueWidth + 10);
    h += "\"><td>";
    std::string rows;
    for (size_t i = 0; i < Labels.size(); ++i) {
        rows += "<p class=\"titulo\" >" + HtmlEscapeHintText(Labels[i]) + "</p>";
        // A value vector shorter than the labels gives blanks, and the &nbsp; keeps a blank
        // value's line from collapsing.
        const std::string v = i < Values.size() ? Values[i] : std::string();
        rows += v.empty() ? "<p class=\"descripcion\">&nbsp;</p>"
                          : "<p class=\"descripcion\">" + HtmlEscapeHintText(v) + "</p>";
        rows += "<br>";
    }
    if (rows.size() >= 4 && rows.compare(rows.size() - 4, 4, "<br>") == 0) rows.erase(rows.size() - 4);
    h += rows;
    h += "</td></table>";
    if (!Title.empty()) h += "<HR>";
    if (Kind < 1) {
        h += "<p class=\"titulo\" style=\"margin-top:-3px;margin-left:8px\">" + Title + "<br></p>";
    } else {
        h += "<p class=\"titulo\"style=\"margin-top:-2px;margin-left:22px;margin-bottom:-4px\"><IMG "
             "align=\"TOP\"style=\"margin-top:-1px;margin-left:-18px;margin-bottom:-4px\" src=\"IMGLST:" +
             std::to_string(Kind) + ".BMP\">&nbsp;&nbsp;" + Title + "</p>";
    }
    h += "<br></body></html>";
    return h;
}
