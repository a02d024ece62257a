// extrafields/ZQ7MANTX0.h: the older description of a file's extra fields on
// the screen (pages of labels, edits, memos and frames), its layout document in
// the older configuration table and the default layout.
#pragma once

#include <string>
#include <vector>

#include <pugixml.hpp>

// One added field of the older file, in field order.
struct TAddedField {
    std::string Name;
    char Type = 'A';      // A text, N number, F date, M memo, L logical
    int Length = 0;
    int Decimals = 0;
};

// ---- the older definition ------------------------------------------------------

enum class TExtraItemKind { Label, Edit, Memo, Frame };

struct TOldExtraItem {
    TExtraItemKind Kind = TExtraItemKind::Label;
    int X = 0, Y = 0, Width = 0, Height = 0;
    std::string Text;     // free label text, frame caption
    std::string Field;    // edit, memo
    std::string Values;   // edit: value #1 text, items separated by #2
    int LabelX = -999, LabelY = -999;
    std::string LabelText;
    bool HasControl = true;   // shown on the screen: only such items are written
};

struct TOldExtraPage {
    std::string Caption;
    std::vector<TOldExtraItem> Items;
};

struct TOldExtraDefinition {
    std::string FileName;
    int Width = 0, Height = 0;
    std::vector<TOldExtraPage> Pages;
};

// The value list of an editor's "Valores" element: value #1 text, items
// separated by #2, with a leading and a closing #2.
std::string ReadOldValueList(pugi::xml_node Values);
// Reads a stored older document into Definition (pages appended); false when
// the root is missing. A document of another version than "000001" adds no
// page but still counts as stored (true).
// StandAlone (the stand-alone extra-field window's definition) also takes the
// window's size from the document.
bool ParseOldExtraFieldXml(const std::string& Xml, const std::vector<TAddedField>& Added,
                           TOldExtraDefinition& Definition, bool StandAlone = false);
// The older document of Definition under the root Key; false (nothing
// written) when no page holds an item. StandAlone writes the window's size.
bool BuildOldExtraFieldXml(const TOldExtraDefinition& Definition, const std::string& Key, bool StandAlone,
                           std::string& Xml);
// Default items for the added fields on the first page.
void BuildDefaultExtraFieldLayout(const std::vector<TAddedField>& Added, TOldExtraDefinition& Definition);

// ---- the older record ------------------------------------------------------------
// Config is the older program's configuration table (program code + "CNF"),
// open; its records are keyed by C_IDENT and hold the document in C_DATOS.

class TZQ7Taula;

// Positions Config on the record C_IDENT = Key; false when there is none.
bool FindExtraFieldLayout(TZQ7Taula& Config, const std::string& Key);
// Appends the stored document of Key to Definition; true when the record
// exists (also when its version yields no page). "C_EXTRA_ZQ7US" is never read.
bool LoadExtraFieldDefinition(TZQ7Taula& Config, const std::string& Key, const std::vector<TAddedField>& Added,
                              TOldExtraDefinition& Definition, bool StandAlone = false);
// Stores Definition under Key (the window's size when StandAlone); a
// definition without items deletes the record instead. Raises when the
// record cannot be put into edit state.
void SaveExtraFieldDefinition(TZQ7Taula& Config, const std::string& Key, const TOldExtraDefinition& Definition,
                              bool StandAlone);
// Deletes the record of Key when present.
void DeleteExtraFieldLayout(TZQ7Taula& Config, const std::string& Key);
// Removes from the stored document of Key every editor and memo whose field
// is not among TableFields (the file's fields now); the rest stays.
void CleanExtraFieldLayout(TZQ7Taula& Config, const std::string& Key, const std::vector<std::string>& TableFields);
