// transfer/TRCampsExtraDisseny.h: the screen layout of a table's extra fields:
// the older definition (stored document or default layout) and the newer
// control set written as the newer layout document.
#pragma once

#include <string>
#include <vector>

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

// ---- the newer control set -------------------------------------------------------

struct TExtraStructure {
    std::string Nombre;
    char Tipo = 'A';
    int Longitud = 0;
    int Decimales = 0;
    std::string Predefinido;
};

struct TExtraControl {
    TExtraItemKind Kind = TExtraItemKind::Label;
    bool InUse = true;
    int X = 0, Y = 0, Ancho = 0, Alto = 0;
    std::string Texto, Campo, Values;
};

struct TExtraControlPage {
    std::string Nombre;
    std::vector<TExtraControl> Controls;
};

struct TExtraControlSet {
    std::string TableName;
    int PageLimit = 0;   // pages kept after reading a document
    int Width = 0, Height = 0;
    std::vector<TExtraStructure> Structure;
    std::vector<TExtraControlPage> Pages;
    // The newer layout document.
    std::string SaveToXML() const;
    // Reads a newer layout document: false (nothing changed) unless its root is
    // "c_extra" in any case. Controls read are not in use; the pages are cut
    // to PageLimit afterwards, whatever the version.
    bool LoadFromXML(const std::string& Xml);
};

// The structure of the added fields (lengths and decimals only for A, N, L).
std::vector<TExtraStructure> ExtraStructureOf(const std::vector<TAddedField>& Added);
// The older definition's pages as a control set of TableName, every control in use.
TExtraControlSet ConvertExtraDefinition(const TOldExtraDefinition& Definition, const std::string& TableName,
                                        const std::vector<TAddedField>& Added);
