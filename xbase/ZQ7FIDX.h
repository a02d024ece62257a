// Reindexing of defined files: where a defined file lives, rebuilding its
// index, and the sweep of temporary files that interrupted operations left.
#pragma once

#include <functional>
#include <string>

#include "core/ZQ7Fitxers.h"

// Deletes the data folder's "Kv*.*" temporaries (".TMP" files, and ".CDX",
// ".DBF", ".FPT") older than a day, at most 201 entries examined; nothing
// while an outbox table "TQSPOOL*.DBF" is there. Never raises.
void DeleteOldTemporaryFiles();

// Where a defined file lives, decided from its name alone.
struct TDefinedFileLocation {
  std::string Folder;  // with a trailing "\"
  std::string Name;    // without extension
  bool OnServer = false;
};
TDefinedFileLocation LocateDefinedFile(const ZQ7DefFitx& Definition);

// Rebuilds the index of one defined file (packing it first with Pack); true
// when the index file was rebuilt. Never raises.
bool ReindexDefinedFile(const ZQ7DefFitx& Definition, bool Pack);

// The KIRVOS variant table of the global data module (folder and table name);
// empty until that product's layer provides it.
extern std::function<void(std::string& Folder, std::string& Name)> KirvosVariantTable;

// Plugs the table tools into the framework table's services (header repair,
// conversion and index rebuild used while opening tables).
void InstallTableTools();
