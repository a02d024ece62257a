// listing/DataFiles.h: the data files of a listing as the data-file dialog
// edits them: each alias's opening, folder and file, index or temporary
// order, filter, key range and relation to the main file, and which alias
// is the main file. Cancel gives every definition back as it was.
#pragma once

#include <string>
#include <vector>

class TAliasDef;
class TDataSet;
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

class TDataFiles {
public:
    // Raises text 40288 when the listing has no data file.
    explicit TDataFiles(TInforme& Report);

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
    TInforme& report_;
    std::vector<TAliasDef*> defs_;
    std::vector<TSnapshot> snapshots_;
    std::string mainName_;
    int main_ = 0, current_ = 0;
};
