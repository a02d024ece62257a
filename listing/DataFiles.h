// listing/DataFiles.h: the data files of a listing as the data-file dialog
// edits them: each alias's opening, folder and file, index or temporary
// order, filter, key range and relation to the main file, and which alias
// is the main file. Cancel gives every definition back as it was.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/rtl/Exceptions.h"

class TAliasDef;
class TDataSet;
class TDataSource;
class TInforme;

// What the dialog shows for one alias.
struct TDataFileFields {
    bool PerAlias = true;          // the program opens the table; else the listing does
    bool FileFields = true;        // a table of ours: folder, file and index apply
    std::string Folder, File;
    std::string Index, Expression; // an index and a temporary order exclude each other
    std::string Filter;            // one line
    std::string Start, End;        // the key range
    std::vector<std::string> Relation;
    bool IgnoraRelacio = false;
    std::string Master, MasterField;   // a direct link to another alias's index
};

// A direct master link that cannot be made: the master alias is gone, or
// (FieldRefused) the link refuses the master field.
struct TMasterLinkError : Exception {
    TMasterLinkError(const std::string& Message, bool Field) : Exception(Message), FieldRefused(Field) {}
    bool FieldRefused;
};

class TDataFiles {
public:
    // Raises text 40288 when the listing has no data file.
    explicit TDataFiles(TInforme& Report);
    ~TDataFiles();
    TDataFiles(const TDataFiles&) = delete;
    TDataFiles& operator=(const TDataFiles&) = delete;

    TInforme& Report() const { return report_; }
    int Count() const { return static_cast<int>(defs_.size()); }
    std::vector<std::string> Names() const;
    int Current() const { return current_; }
    int Main() const { return main_; }
    bool IsMain(int Index) const { return Index == main_; }

    // The fields of alias Index (the main file has no relation).
    TDataFileFields Fields(int Index) const;
    // Stores Fields into the current alias; the folder gets its "\", a file
    // name its ".DBF".
    void Store(const TDataFileFields& Fields);
    void Select(int Index);
    // The main file moves to the front of the list.
    void SetMain(int Index);
    // Renames the current alias: false, silently, for an empty name or one
    // another alias has; raises text 40292 when the name starts with no letter.
    bool Rename(const std::string& Name);

    // The index tags of the alias's table ("" first), the field names of a
    // master alias's table; empty when the table cannot be read.
    std::vector<std::string> IndexNames(int Index) const;
    std::vector<std::string> FieldNames(const std::string& Alias) const;

    // Whether the table file named by Folder and File exists.
    static bool TableFileExists(const std::string& Folder, const std::string& File);
    // Opens (the listing opens it) or closes the current alias's table;
    // an opening that fails raises and leaves it closed.
    void SetOpen(bool Open);
    bool IsOpen() const;

    // Applies the current alias's definition to its table, opening it when
    // closed: a NouTTable's temporary order, the index, and a direct master
    // link as a live link to the master alias's table. An index the table
    // does not have is refused: false, the definition's index emptied and
    // nothing more applied. A master alias no longer in the list raises
    // TMasterLinkError (text 40288); a master field the link refuses raises
    // TMasterLinkError with FieldRefused.
    bool Apply();
    // The listing stops opening the table: the link dropped, the table
    // closed, its index name and temporary order cleared.
    void CloseTable();
    // Whether Expression evaluates over the fields of the current alias's
    // open table; a closed table or no NouTTable takes any text. Error gets
    // the evaluator's message.
    bool TemporaryOrderValid(const std::string& Expression, std::string* Error = nullptr) const;
    // Whether the current alias's table follows its master alias live.
    bool Linked() const;

    // OK keeps the edits; Cancel gives each definition its state back (name,
    // table, folder and file, open state, index, range, filter, relation,
    // master link). Both rebuild the report's alias list.
    void Ok();
    void Cancel();

    // The rules between the fields, as the dialog applies them on each change.
    static void IndexChosen(TDataFileFields& F);      // the temporary order goes
    static void ExpressionTyped(TDataFileFields& F);  // a non-empty order drops the index
    static void RelationTyped(TDataFileFields& F);    // a relation drops the master link
    static void MasterChosen(TDataFileFields& F);     // a master clears range and relation
    static std::string CompletedFolder(const std::string& Folder);
    static std::string CompletedFile(const std::string& File);
    // Whether a folder as the user types it ("C:\KORVO\DATOS\") exists;
    // an empty one is the current folder.
    static bool FolderExists(const std::string& Folder);
    // The folder (a system path ending in "\") and the file name of a file
    // picked on this machine's disk; a file on no drive keeps its own path.
    static void SplitPickedFile(const std::string& Native, std::string& Folder, std::string& File);

private:
    struct TSnapshot {
        TAliasDef* Def;
        std::string Alias;
        TDataSet* Table;
        std::vector<std::string> Filtre, Relacio;
        std::string IndexName, ValorInicial, ValorFinal, OrdreTemporal, DirectAlias, DirectCamp;
        bool PerAlias;
        bool HasTable;   // a table of ours: folder, file and open state are restored
        std::string Folder, File;
        bool Open;
    };
    void DropLink(TDataSet* Table);
    TInforme& report_;
    std::vector<TAliasDef*> defs_;
    // The live master links the dialog made, by detail table; they go with
    // Cancel, the table's closing or another link.
    std::map<TDataSet*, TDataSource*> links_;
    std::vector<TSnapshot> snapshots_;
    std::string mainName_;
    int main_ = 0, current_ = 0;
};
