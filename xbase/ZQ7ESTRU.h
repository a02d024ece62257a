// Index files of the framework's tables: deleting them, asking whether a
// definition's compound index is there, and rebuilding it from the tag list of
// a file definition.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/ZQ7Fitxers.h"

class TZQ7Taula;
struct ZQ7EstrucCamp;

// BaseName (without extension) + ".CDX" and ".NT1" to ".NT9"; missing files
// are no error.
void DeleteIndexFiles(const std::string& BaseName, bool ServerSide);
// True when TagCount is 0; otherwise whether the ".CDX" beside Name exists.
bool CdxIndexExists(const std::string& Name, bool ServerSide, int TagCount);
// The index check of one file definition, located from its name.
bool DefinitionIndexExists(const ZQ7DefFitx& Definition, bool ServerSide);

// Builds the tags "TAG1", "TAG2" ... of Definition's tag list (packing first
// with Pack) into Folder + base + ".TEM" and only then puts it in place of
// the ".CDX"; tags the present index holds beyond the list are kept. Never
// raises: false on any failure, and then the old index file is still there.
bool RebuildTableIndexes(const std::string& BaseName, bool ServerSide, const ZQ7DefFitx& Definition, bool Pack,
                         const std::string& Folder);

// Builds on the table Folder + Stem + ".DBF" (held by nobody else) its
// production index Folder + Stem + ".CDX" (the table's header marked for it)
// with Definition's tags and the tags the index OldIndex holds beyond them
// (dropped when they no longer build). False, and no file, when there is no
// tag at all. Raises the engine's failure.
bool BuildIndexBeside(const std::string& Folder, const std::string& Stem, bool ServerSide,
                      const ZQ7DefFitx& Definition, const std::string& OldIndex);

// Builds on the table Folder + Stem + ".DBF" (held by nobody else) the index
// Folder + Stem + ".TEM" with every tag the index file Model holds (a table
// no definition describes keeps its own tags so). False, and no file, when
// Model is missing, holds no tag or its tags do not build. Never raises.
bool BuildIndexWithTagsOf(const std::string& Folder, const std::string& Stem, const std::string& Model,
                          bool ServerSide);

// Brings the table Name (a company table, "ZQ7CP.DBF" or the prefix's "LRU"
// library) to the structure Fields, keeping the fields users added from
// position FirstExtraField on (renamed "ADICIO_n" when their name is taken).
// The new table is built in the local temporary folder and its files put in
// place of the old ones only when complete; then, with TagExpressions, the
// index is rebuilt (FileNumber -1: a definition named after Name's first five
// characters, else file definition FileNumber). Never raises: false on any
// failure, and then the old files are as they were.
using TUpgradeRecordHook = std::function<void(TZQ7Taula* Old, TZQ7Taula* New)>;
bool UpgradeTableStructure(const std::string& Name, int FileNumber, int FirstExtraField,
                           const std::string& TagExpressions, const TUpgradeRecordHook& RecordHook,
                           const std::vector<ZQ7EstrucCamp>& Fields);

// The rename the table tools put finished files in place with; ZQ1RenameFile
// by default (tests make it refuse).
extern std::function<bool(const std::string& Old, const std::string& New, bool OnServer)> TableToolsRenameFile;
bool TableToolsRename(const std::string& Old, const std::string& New, bool OnServer);
