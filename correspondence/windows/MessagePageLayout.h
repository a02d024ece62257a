// correspondence/windows/MessagePageLayout.h: a message text laid out on the
// message's page while it is written: the editor wraps its lines at the
// width the message prints with and marks where each page ends, the first
// page shorter by what stands above it (the heading, or the fax or letter
// letterhead).
#pragma once

#include <functional>
#include <string>
#include <vector>

class QTextEdit;

// Kind 0 plain text, 1 under the fax letterhead, 2 under the letter letterhead.
void SetupTextPageLayout(QTextEdit* Editor, int Kind);

// The page layout an editor has: its kind (-1 without one), the page's width
// and heights in pixels, and the top of every page after the first, in the
// document's pixels.
struct TEditorPages {
  int Kind = -1;
  int Width = 0, FirstHeight = 0, OtherHeight = 0;
  std::vector<int> Breaks;
  int Count() const { return static_cast<int>(Breaks.size()) + 1; }
};
TEditorPages EditorPages(const QTextEdit* Editor);

// Told of each layout set and each change of an editor's page count.
extern std::function<void(const TEditorPages& Pages)> EditorPagesChanged;
