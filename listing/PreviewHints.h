// The preview's record hints: a formula drawn in a preview run may register
// its rectangle as a hint area through HintRecordHook; pointing at an area
// asks HintDisplayHook for the record behind it, whose rows the preview shows
// as a small HTML table. Both hooks belong to a host program (this program
// assigns neither); without them no area is recorded and no hint shows.
#pragma once

#include <functional>
#include <string>
#include <vector>

class TAvaluadorBasic;

// Expression text, value text, evaluator; out hint text; in/out identifier.
using THintRecordHook = std::function<bool(const std::string& Expression, const std::string& Value,
                                           TAvaluadorBasic* Evaluator, std::string& HintText, int& Id)>;

// What HintDisplayHook tells of the record behind an area: one row per
// field (label, value, field name); a row whose field name is empty
// continues the row before it.
struct THintRecord {
    int FileNumber = 0;
    std::string Key, Title;
    int Kind = 0;
    std::vector<std::string> Labels, Values, Fields;
    unsigned Colour = 0xE1FFFF;   // in/out: the hint's background
};
using THintDisplayHook = std::function<bool(int Id, const std::string& HintText, THintRecord& Record)>;

extern THintRecordHook HintRecordHook;
extern THintDisplayHook HintDisplayHook;
// Toggled by the preview's hint button (F7).
extern bool PreviewHintMode;

// "&" becomes a blank and "<" "&lt;".
std::string HtmlEscapeHintText(const std::string& Text);

// The title's kind: a title holding the character 2 carries the kind after
// it (and is cut before it); otherwise Kind stays.
void SplitHintTitle(std::string& Title, int& Kind);

// The rows in the order of FieldList (names separated by ";"): a field the
// record has keeps its label, value and continuation rows; any other is asked
// of AddField (the file's field of the current record), which appends its
// rows or answers false. An empty list keeps the record's order.
using THintFieldRows =
    std::function<bool(const std::string& Field, std::vector<std::string>& Labels, std::vector<std::string>& Values)>;
void ArrangeHintRows(const std::string& FieldList, THintRecord& Record, const THintFieldRows& AddField);

// The hint's HTML: the rows as a two-line table, LabelWidth and ValueWidth
// the widest label (bold) and value in pixels, then the title under a rule,
// with the kind's picture when Kind is 1 or more. Labels and values are
// escaped here, the title is not.
std::string HintHtml(const std::vector<std::string>& Labels, const std::vector<std::string>& Values,
                     const std::string& Title, int Kind, int LabelWidth, int ValueWidth);
