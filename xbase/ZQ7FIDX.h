// Reindexing of defined files: where a defined file lives, rebuilding its
// index, and the sweep of temporary files that interrupted operations left.
#pragma once

#include <functional>
#include <string>

#include "core/ZQ7Fitxers.h"
#include "platform/rtl/StringList.h"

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
// conversion and index rebuild used while opening tables) and the users-table
// reader into the global services.
void InstallTableTools();

// A field of the users table's record (file 0, sought under TAG1) whose
// U_CODIGO is Letter; false when there is no such record or field.
bool ReadUserRecordField(char Letter, const std::string& FieldName, std::string& Value);

// Rebuilds every index of the open company (definitions up to Count),
// optionally verifying its data files first and packing them; the company's
// first file is held exclusively meanwhile. True when the company was
// reindexed; then the maintenance log gets an entry (kind 18 packed, 17 not).
using TReindexProgress = std::function<void(const std::string& Text)>;
bool ReindexCompanyFiles(ZQ7Fitxers& Definitions, int Count, const TReindexProgress& Progress, bool Verify,
                         bool Pack);

// What the reindexing calls of other layers, replaceable until they exist:
// the company verification (VerifyCompanyFiles when not given), the outbox purge, the
// message box (text, kind, buttons, caption) and the window message pump.
struct TReindexServices {
  std::function<bool(ZQ7Fitxers& Definitions, int Count, const std::string& Company, TStrings& Messages,
                     const TReindexProgress& Progress, const std::string& Extension)>
      VerifyCompanyFiles;
  std::function<void(int Days, const std::string& Folder)> PurgeSpool;
  std::function<void(const std::string& Text, int Kind, int Buttons, const std::string& Caption)> MessageBox;
  std::function<void()> ProcessMessages;
};
extern TReindexServices ReindexServices;

// Whether some company file (from entry 18 on) carries more tags than its
// definition lists; a file that will not open counts as not.
bool AnyCompanyFileHasExtraTags(const ZQ7Fitxers& Definitions, int Count);
