/*
 * Keeps temporary tables and their indexes alive for as long as a table object counts on them. Two
 * shared counters, one for the table file and one for the index, are held by the table objects
 * that use the same files. CreateTemporaryTable starts the file count, ShareTemporaryTable raises
 * it and FreeTemporaryTable lowers it; OpenTemporaryIndex and ReleaseTemporaryIndex do the same
 * for the index. Deletion hangs on the release that brings a count down from 1. A table's index
 * has to be released before its file, because freeing the file reference also frees the table
 * object.
 */
#include "printing/TaulesTemporals.h"

#include "core/ZQ7VGLOB.h"
#include "expr/aliases.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinPath.h"
#include "xbase/FileServices.h"

namespace {

// Lowers the count; true for the reference that was the last.
bool releaseOne(TZQ7ExistenciaFitxerTemporal& Counter) { return Counter.Count.fetch_sub(1) == 1; }

// The index definitions are read again after the file is added, so that the caller can then select
// a tag from it by name.
void attachIndexFile(TZQ7TaulaAmbTemporal& Table, const std::string& Stem) {
    Table.IndexFiles().Add(MapPath(UpperCase(Table.Subdir() + Stem + ".CDX")));
    Table.RefreshIndexDefs();
}

}  // namespace

// With a counted index the name is wiped first, so the base class finds no temporary index to deal
// with when it is destroyed.
TZQ7TaulaAmbTemporal::~TZQ7TaulaAmbTemporal() {
    if (IndexCounter) TempIndexFile.clear();
}

// Hides the name of a counted index while the inherited code runs, then puts it back, also when
// that code throws. The table can thus be closed and reopened without losing track of an index
// that others may still use.
void TZQ7TaulaAmbTemporal::DoBeforeClose() {
    if (!IndexCounter) {
        NouTTable::DoBeforeClose();
        return;
    }
    const std::string counted = TempIndexFile;
    TempIndexFile.clear();
    try {
        NouTTable::DoBeforeClose();
    } catch (...) {
        TempIndexFile = counted;
        throw;
    }
    TempIndexFile = counted;
}

// Without a counter the index is built and counted as 1. With one, as in a copy from
// ShareTemporaryTable, the count rises and the existing file is selected: a second user makes it
// 2, so the first release leaves 1 and only the next one drops the index.
void TZQ7TaulaAmbTemporal::OpenTemporaryIndex(const std::string& Expression, uint16_t Tag) {
    if (!IndexCounter) {
        IndexCounter = std::make_shared<TZQ7ExistenciaFitxerTemporal>();
        CreateTempIndex(this, Expression);
        IndexCounter->Count = 1;
    } else {
        ++IndexCounter->Count;
        try {
            try {
                SetIndexName(TempIndexTagName(this));
            } catch (const std::exception&) {
                // not among this object's index files yet: the shared file is
                // added and its tag (named after the file) selected
                SetIndexName("");
                attachIndexFile(*this, FileBaseName(TempIndexFile));
                SetIndexName(TempIndexTagName(this));
            }
        } catch (const std::exception&) {
            // the table goes on without the shared index
        }
    }
    SortTag = Tag;
}

void ReleaseTemporaryIndex(TZQ7TaulaAmbTemporal* Table) {
    if (!Table || !Table->IndexCounter) return;
    if (releaseOne(*Table->IndexCounter)) DropTempIndex(Table);
    else Table->TempIndexFile.clear();   // the others' index stays on disk
    Table->IndexCounter.reset();
}

// When the alias belongs to a dataset of another class, the cast leaves Table null and the result
// is still false, so a caller must test Table before using it.
bool CreateTemporaryTable(TZQ7TaulaAmbTemporal*& Table, std::string Name, TLlistaAliases* Aliases,
                          const std::vector<ZQ7EstrucCamp>& Fields) {
    if (Name.empty()) Name = ZQ7GLOB->TablePrefix + "TMP";
    if (Aliases) {
        if (TDataSet* existing = Aliases->FindTable(UpperCase(Name))) {
            Table = dynamic_cast<TZQ7TaulaAmbTemporal*>(existing);
            return false;
        }
    }
    // The unique_ptr frees the half-made object if building the table throws; Table is assigned
    // only once the table exists.
    auto t = std::make_unique<TZQ7TaulaAmbTemporal>(nullptr);
    t->FileCounter = std::make_shared<TZQ7ExistenciaFitxerTemporal>();
    t->FileCounter->Count = 1;
    std::string temp;
    t->CreateTableFromStructure(Fields, temp, 0);
    Table = t.release();
    if (Aliases) Aliases->AddAlias(Name, Table, false);
    return true;
}

bool CreateExclusiveTemporaryTable(TZQ7TaulaAmbTemporal*& Table, const std::string& Name, TLlistaAliases* Aliases,
                                   const std::vector<ZQ7EstrucCamp>& Fields) {
    const bool created = CreateTemporaryTable(Table, Name, Aliases, Fields);
    if (created && !Table->Exclusive()) {
        const bool open = Table->Active();
        if (open) Table->Close();
        Table->SetExclusive(true);
        if (open) Table->OpenWithRetry();
    }
    return created;
}

// The index name is read before Close and selected again after the reopening. If it cannot be
// selected, a .CDX file of the same name in the table's folder is added and the selection tried
// once more.
void ReopenTableShared(TZQ7TaulaAmbTemporal*& Table) {
    if (!Table || !Table->Exclusive()) return;
    const bool open = Table->Active();
    std::string index;
    if (open) {
        index = Table->IndexName();
        Table->Close();
    }
    Table->SetExclusive(false);
    if (!open) return;
    TZQ7Taula* t = Table;
    OpenTableByNumber(t, 1001);
    if (Trim(index).empty()) return;
    if (!Table->TempIndexFile.empty()) attachIndexFile(*Table, FileBaseName(Table->TempIndexFile));
    try {
        Table->SetIndexName(index);
    } catch (const std::exception&) {
        Table->AddIndexFile(Table->Subdir() + index + ".CDX");
        Table->RefreshIndexDefs();
        Table->SetIndexName(index);
    }
}

TZQ7TaulaAmbTemporal* ShareTemporaryTable(TZQ7TaulaAmbTemporal& Source) {
    auto t = std::make_unique<TZQ7TaulaAmbTemporal>(nullptr);
    t->SelectConnection(Source.ServerSide);
    t->SetSubdir(Source.Subdir());
    t->SetTableName(Source.TableName());
    t->TempTableFile = Source.TempTableFile;
    t->TempIndexFile = Source.TempIndexFile;
    t->SortTag = Source.SortTag;
    t->FileCounter = Source.FileCounter;
    if (t->FileCounter) ++t->FileCounter->Count;
    // The index is joined (and counted) by OpenTemporaryIndex of the copy.
    t->IndexCounter = Source.IndexCounter;
    return t.release();
}

// The object is owned from here on, so it is freed on every way out, exceptions included. The
// files are deleted only after Close, and only by the holder of the last reference.
void FreeTemporaryTable(TZQ7TaulaAmbTemporal* Table) {
    if (!Table) return;
    std::unique_ptr<TZQ7TaulaAmbTemporal> owned(Table);
    if (!Table->FileCounter) throw Exception("FreeTemporaryTable: the table carries no temporary file");
    const bool last = releaseOne(*Table->FileCounter);
    Table->Close();
    if (last) {
        try {
            Table->DeleteTableFiles();
        } catch (const std::exception&) {
            ++Table->FileCounter->Count;   // the files stay, and their reference with them
        }
    }
}

void ReleaseTemporaryAlias(const std::string& AliasName, TLlistaAliases& Aliases) {
    auto* t = dynamic_cast<TZQ7TaulaAmbTemporal*>(Aliases.FindTable(UpperCase(AliasName)));
    if (t) FreeTemporaryTable(t);
}

void ReleaseJobTemporaryTables(TLlistaAliases& Aliases) {
    for (int i = 0; i < Aliases.Count(); ++i) {
        TLlistaAliasItem& item = Aliases.GetItem(i);
        auto* t = dynamic_cast<TZQ7TaulaAmbTemporal*>(item.DataSet);
        if (!t) continue;
        // The index goes first: the next line may free the object that t points to.
        if (t->IndexCounter) ReleaseTemporaryIndex(t);
        if (t->FileCounter) ReleaseTemporaryAlias(item.Name, Aliases);
    }
}
