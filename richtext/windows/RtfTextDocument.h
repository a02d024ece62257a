// richtext/windows/RtfTextDocument.h: the rich-text control's window half: an
// RTF tree shown in a QTextDocument and written back. What Qt does not show
// (the document's tables of fonts and colours, page set-up, headers such as
// the letterhead, pictures, unknown groups) is kept as it was read; merge
// fields and tables show their text and are written back as they were.
#pragma once

#include <string>
#include <vector>

#include "richtext/ZQ7WP.h"

class QTextCursor;
class QTextDocument;
class QTextEdit;

// Character properties of the QTextDocument's text.
constexpr int RtfIslandProperty = 0x100100;    // int: index into Islands (+1)
constexpr int RtfCharRawProperty = 0x100101;   // QByteArray: the RTF character words of the run
constexpr int RtfParaRawProperty = 0x100102;   // block: the RTF paragraph words
constexpr int RtfFieldProperty = 0x100103;     // bool: the contents of a field (not a link)
constexpr int RtfRealSizeProperty = 0x100110;  // double: a run's real point size while the view is zoomed
constexpr int RtfIslandLengthProperty = 0x100111;  // int: how many characters the island shows

struct TRtfIsland {
    std::string Raw;          // written back as it stands
    bool Visible = false;     // shows text (a field, a table); else an invisible mark
    bool Block = false;       // a table: a paragraph of its own
    bool Field = false;
};

struct TRtfEditState {
    std::string Prolog;       // "{\rtf1 ..." up to the body's first text
    std::vector<TRtfIsland> Islands;
    std::string Epilogue;     // after the document's closing brace
};

// Fills doc (cleared first) from the RTF text of the tree.
void RtfToTextDocument(const TRtfDocument& rtf, QTextDocument& doc, TRtfEditState& state);
// Puts a table (the RTF of its rows) at Cursor as a paragraph of its own,
// kept and written back as it stands; Cursor ends inside it.
void InsertRtfTable(QTextCursor& Cursor, TRtfEditState& State, const std::string& Raw);
// Tab in a table: Cursor goes to the next cell (Back: the one before), its
// text selected; past the last cell a row like the last one is added, and
// before the first the caret stays. False outside a table.
bool MoveToTableCell(QTextCursor& Cursor, bool Back);
// The cells selected in Cursor's table joined into one over their rows and
// columns (the texts, merge fields among them, one after the other in the
// first); false when they are one cell already. Saving writes the joined
// cells with their own widths and the join words across (\clmgf, \clmrg)
// and down (\clvmgf, \clvmrg).
bool MergeTableCells(const QTextCursor& Cursor, const TRtfEditState& State);
// The joined cells at Cursor (or in its selection) parted again into the
// cells of the file; a cell of its own at Cursor (no selection) is cut in
// two side by side, its text in the first half, and Cursor goes into the
// second. False when nothing was parted or cut.
bool SplitTableCells(QTextCursor& Cursor, TRtfEditState& State);
// Tab and Shift+Tab move through the cells of Editor's tables as above;
// Ctrl+Tab types a tab in a cell. Outside tables the keys work as before.
void InstallTableKeys(QTextEdit* Editor);
// The whole RTF text of what doc holds now; rows added below a table are
// written as copies of its last row.
std::string TextDocumentToRtf(const QTextDocument& doc, const TRtfEditState& state);
// An HTML page as RTF text, as Qt's HTML reader understands it: paragraphs
// with their alignment, bold, italic, underline, links and tables. The page's
// own charset is honoured; without one, UTF-8 or else Windows-1252.
std::string HtmlToRtf(const std::string& Bytes);
