// Temporary tables and indexes of listing jobs. A job may run several times
// (the first run, a re-run for the printer, a background copy), each run
// binding its own table objects over the same temporary files: the files are
// shared and counted, and go when the last table object using them is
// released.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "xbase/Noutable.h"

class TLlistaAliases;

// One temporary index or table file and how many table objects use it. The
// count is atomic: a background job's thread and the main thread may release
// sharers of one file at the same time.
class TZQ7ExistenciaFitxerTemporal {
public:
    std::atomic<int> Count{0};
};

class TZQ7TaulaAmbTemporal : public NouTTable {
public:
    explicit TZQ7TaulaAmbTemporal(TComponent* Owner) : NouTTable(Owner) {}
    ~TZQ7TaulaAmbTemporal() override;
    // Releasing is done by the routines below, never by the destructor: a
    // counted index outlives the closing and the freeing of one of its users.
    std::shared_ptr<TZQ7ExistenciaFitxerTemporal> IndexCounter;
    std::shared_ptr<TZQ7ExistenciaFitxerTemporal> FileCounter;
    // Above 49000 the grid search takes it for the permanent tag of the sort.
    uint16_t SortTag = 0;

    // A temporary index on Expression, or a share of the one this table
    // object was bound to.
    void OpenTemporaryIndex(const std::string& Expression, uint16_t SortTag);

protected:
    void DoBeforeClose() override;
};

// Gives back one reference of the table's temporary index; the last drops it.
void ReleaseTemporaryIndex(TZQ7TaulaAmbTemporal* Table);
// A new temporary table (true), or the table Aliases already holds under Name
// (false; nothing is built). An empty Name is the table prefix + "TMP".
bool CreateTemporaryTable(TZQ7TaulaAmbTemporal*& Table, std::string Name, TLlistaAliases* Aliases,
                          const std::vector<ZQ7EstrucCamp>& Fields);
// The same, the new table opened exclusively.
bool CreateExclusiveTemporaryTable(TZQ7TaulaAmbTemporal*& Table, const std::string& Name, TLlistaAliases* Aliases,
                                   const std::vector<ZQ7EstrucCamp>& Fields);
// An exclusive table made shared, keeping its open state and index.
void ReopenTableShared(TZQ7TaulaAmbTemporal*& Table);
// Another table object over the same temporary file, counted: a re-run of a
// job binds its tables this way. It is bound to the source's temporary index
// too, which it joins (and counts) with OpenTemporaryIndex.
TZQ7TaulaAmbTemporal* ShareTemporaryTable(TZQ7TaulaAmbTemporal& Source);
// Gives back the table object's file reference (the last deletes the files)
// and frees the object. The caller's variable is not cleared.
void FreeTemporaryTable(TZQ7TaulaAmbTemporal* Table);
// The same for the table registered under AliasName.
void ReleaseTemporaryAlias(const std::string& AliasName, TLlistaAliases& Aliases);
// Every temporary table and index of a job's alias list; plain tables stay
// with their owner.
void ReleaseJobTemporaryTables(TLlistaAliases& Aliases);
