// Reindexing of defined files: where a defined file lives, rebuilding its
// index, and the sweep of temporary files that interrupted operations left.
#pragma once

#include <string>

#include "core/ZQ7Fitxers.h"

// Deletes the data folder's "Kv*.*" temporaries (".TMP" files, and ".CDX",
// ".DBF", ".FPT") older than a day, at most 201 entries examined; nothing
// while an outbox table "TQSPOOL*.DBF" is there. Never raises.
void DeleteOldTemporaryFiles();
