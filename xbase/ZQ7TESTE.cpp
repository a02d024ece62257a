/*
 * Runs a company's tables through the file checker and lets the user decide about the damage
 * found. For DBF files, VerifyCompanyFiles first tests that tables open exclusively; VerifyOneFile
 * then has a temporary report written for one table after another, and LoadVerificationReport
 * turns its entries into rows of errorTable. That file-wide table links the steps: it is created
 * only when a non-empty report arrives, so its presence afterwards means that the user has to be
 * asked. The answer leads to DeleteErroneousRecords, to a log line, or to a false result, and the
 * table is then freed.
 */
#include "xbase/ZQ7TESTE.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinPath.h"
#include "platform/win/WinFiles.h"
#include "xbase/DataConnections.h"
#include "xbase/FileServices.h"
#include "xbase/ZQ7FIDX.h"
#include "xbase/ZQ7TAULA.h"
#include "xbase/ZQ7TEST.h"

TVerificationHooks VerificationHooks;

void NoProgress(const std::string&) {}

namespace {

// Owned here. VerificationErrorTable hands out a bare pointer, which is no longer valid after
// FreeVerificationErrorTable.
std::unique_ptr<TZQ7Taula> errorTable;

// The message kind of the verification's questions.
constexpr int kQuestionKind = 4;

std::string TextOf(int Number) {
  const auto& g = *ZQ7GLOB;
  return g.Idioma ? g.Idioma->Text(Number) : std::string();
}

// The texts are format strings taking texts only: each "%s" in turn gets the
// next argument, and nothing else in them is read as a format.
std::string FormatText(const std::string& Text, const std::vector<std::string>& Args) {
  std::string out;
  size_t next = 0;
  for (size_t i = 0; i < Text.size(); ++i) {
    if (Text[i] == '%' && i + 1 < Text.size() && Text[i + 1] == 's') {
      // A placeholder without an argument vanishes: "%s and %s" with the single argument "A" gives
      // "A and ". Inserted arguments are not scanned again, so a "%s" inside one stays as it is.
      if (next < Args.size()) out += Args[next++];
      ++i;
    } else {
      out += Text[i];
    }
  }
  return out;
}

int Ask(const std::string& Text, int Buttons) {
  // Without a message box the answer is Cancel, which ends the callers' retry loops instead of
  // repeating them endlessly.
  if (!DataConnectionHooks.MessageBox) return mrCancel;
  return DataConnectionHooks.MessageBox(Text, kQuestionKind, Buttons, TextOf(170));
}

void Pump() {
  if (DataConnectionHooks.ProcessMessages) DataConnectionHooks.ProcessMessages();
}

// A length-prefixed text of at most Size characters; a length beyond the slot
// is taken as the slot.
std::string ShortString(const uint8_t* Slot, int Size) {
  // Keeps a damaged length byte, such as 200 in an 8-character slot, from pulling in the parts of
  // the entry that follow.
  int n = std::min<int>(Slot[0], Size);
  return std::string(reinterpret_cast<const char*>(Slot + 1), static_cast<size_t>(n));
}

int32_t Le32(const uint8_t* p) {
  return static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
}

void CreateErrorTable() {
  auto t = std::make_unique<TZQ7Taula>(nullptr);
  t->SetName(ZQ7GLOB->TablePrefix + "TEM");
  t->SetExclusive(true);
  std::string temp;
  t->CreateTableFromStructure(
      {{"FICHERO", 1, 8, 0}, {"REGISTRO", 3, 10, 0}, {"DESCRIP", 1, 40, 0}, {"ERROR", 1, 20, 0}}, temp, 1);
  // Handed over last, so that a failure during creation leaves errorTable null.
  errorTable = std::move(t);
}

// The exclusive test opening of a company file; false when it will not open.
bool OpensExclusively(const std::string& Folder, const std::string& Table, std::unique_ptr<TZQ7Taula>* Keep) {
  auto t = std::make_unique<TZQ7Taula>(nullptr);
  t->SetExclusive(true);
  t->SetSubdir(Folder);
  t->SetTableName(Table);
  try {
    t->OpenWithRetry();
  } catch (const std::exception&) {
    return false;
  }
  // With Keep the caller receives the open table and so holds on to the exclusive access. Without
  // it the table is closed at once, and the answer holds only for that moment.
  if (Keep) *Keep = std::move(t);
  else t->Close();
  return true;
}

// One file through the checker; its report into the error table.
void VerifyOneFile(const std::string& FileName) {
  std::string report = ZQ1GetTempFileName("", true);
  if (report.empty()) throw Exception("No temporary file for the verification of " + FileName);
  try {
    if (ClientServerMode) ZQ1ServerVerifyDbf(FileName, report);
    else VerifyDbfFile(FileName, report);
    LoadVerificationReport(report);
  } catch (...) {
    // The temporary report is removed on failure too, before the exception travels on.
    ZQ1DeleteFile(report, true);
    throw;
  }
  ZQ1DeleteFile(report, true);
}

}  // namespace

TZQ7Taula* VerificationErrorTable() { return errorTable.get(); }

void FreeVerificationErrorTable() {
  if (!errorTable) return;
  // Files that cannot be deleted must not stop the cleanup: the object is released either way.
  try {
    errorTable->DeleteTableFiles();
  } catch (const std::exception&) {
  }
  errorTable.reset();
}

void LoadVerificationReport(const std::string& ReportFileName) {
  TMemoryStream m;
  if (!ZQ1LoadFromFile(ReportFileName, m) || m.Size() == 0) return;
  if (!errorTable) CreateErrorTable();
  const auto* p = static_cast<const uint8_t*>(m.Memory());
  // An incomplete entry at the end is ignored: 150 bytes give 150 / 69 = 2 entries, with 12 bytes
  // left over.
  const int64_t entries = m.Size() / VerifyReportEntrySize;
  TZQ7Taula& t = *errorTable;
  for (int64_t i = 0; i < entries; ++i) {
    const uint8_t* e = p + i * VerifyReportEntrySize;
    t.Append();
    t.FieldByName("FICHERO")->SetAsString(ShortString(e, 8));
    t.FieldByName("REGISTRO")->SetAsInteger(Le32(e + 9));
    t.FieldByName("DESCRIP")->SetAsString(ShortString(e + 13, 40));
    // The entry carries only the number of the message; its wording is looked up here, and the
    // field name is appended directly to it.
    t.FieldByName("ERROR")->SetAsString(TextOf(Le32(e + 54)) + ShortString(e + 58, 10));
    t.Post();
  }
}

void DeleteErroneousRecords(TZQ7Taula* ErrorTable, const std::string& Extension, TStrings& Messages) {
  const auto& g = *ZQ7GLOB;
  const bool rcf = Extension == "RCF";
  const std::string folder = g.DataFolder;
  // The user letter keeps the working names of users with different letters apart.
  const std::string work = g.ProgramCode + "___" + std::string(1, g.UserLetter);
  ErrorTable->First();
  while (!ErrorTable->Eof()) {
    const std::string file = TrimRight(ErrorTable->FieldByName("FICHERO")->AsString());
    auto t = std::make_unique<TZQ7Taula>(nullptr);
    t->SetSubdir(folder);
    t->SetExclusive(true);
    t->SetTableName(file + ".DBF");
    if (rcf) {
      // Leftovers under the working name are deleted before each rename, so that the name is free
      // for the backup's copy.
      ZQ1DeleteFile(folder + work + ".DBF", true);
      ZQ1RenameFile(folder + file + ".RCF", folder + work + ".DBF", true);
      ZQ1DeleteFile(folder + work + ".FPT", true);
      ZQ1RenameFile(folder + file + ".RCT", folder + work + ".FPT", true);
      ZQ1DeleteFile(folder + work + ".DBT", true);
      t->SetTableName(work + ".DBF");
    }
    bool open = true;
    try {
      t->OpenWithRetry();
    } catch (const std::exception&) {
      open = false;
    }
    // A table that will not open costs one row only; further rows of the same file each make a new
    // attempt.
    if (!open) {
      ErrorTable->Next();
    } else {
      int deleted = 0;
      // Consumes the run of neighbouring rows with the same file name, so the table is opened once
      // for the run. The first row matches by construction, which means the outer loop moves
      // forward.
      while (!ErrorTable->Eof() && TrimRight(ErrorTable->FieldByName("FICHERO")->AsString()) == file) {
        // Errors of the whole file name no record: nothing of it is deleted.
        // A record that cannot be reached is not replaced by the current one.
        const long recNo = static_cast<long>(ErrorTable->FieldByName("REGISTRO")->AsInteger());
        try {
          if (recNo > 0) {
            t->GoToRecord(recNo);
            if (t->RecNo() == recNo) {
              t->Delete();
              ++deleted;
            }
          }
        } catch (const std::exception&) {
        }
        ErrorTable->Next();
      }
      // The first line carries the label, which is 20 characters long; later lines start with 20
      // blanks so that their text lines up beneath it.
      if (deleted > 0)
        Messages.Add((Messages.Count() == 0 ? "Registros Err\xF3neos: " : std::string(20, ' ')) + "BORRADOS DE " +
                     file + ": " + IntToStr(deleted));
      try {
        t->Close();
      } catch (const std::exception&) {
      }
    }
    // The table object has to be gone before its files are renamed back, also when opening or
    // closing it failed.
    t.reset();
    // The backup's copies go back under their own names, also when the
    // working table would not open.
    if (rcf) {
      ZQ1RenameFile(folder + work + ".DBF", folder + file + ".RCF", true);
      ZQ1RenameFile(folder + work + ".FPT", folder + file + ".RCT", true);
      if (ZQ1FileExists(folder + work + ".DBT", true))
        ZQ1RenameFile(folder + work + ".DBT", folder + file + ".RCT", true);
    }
  }
}

bool VerifyCompanyFiles(ZQ7Fitxers& Definitions, int Count, const std::string& Company, TStrings& Messages,
                        const TVerifyProgress& Progress, const std::string& Extension) {
  auto& g = *ZQ7GLOB;
  Messages.Clear();
  FreeVerificationErrorTable();
  const bool dbf = Extension == "DBF";
  // Keeps a Count that is too large from indexing past the definitions.
  const int last = std::min(Count, ZQ7FitxersCount - 1);
  auto name = [&](int i) { return Definitions[static_cast<size_t>(i)].Name; };
  auto tableOf = [&](int i) { return name(i) + Company + "." + Extension; };
  auto progress = [&](const std::string& t) {
    if (Progress) Progress(t);
  };

  std::unique_ptr<TZQ7Taula> held;
  if (dbf) {
    if (FileExists(MapPath(g.ProgramFolder + "ZQ7NVERI.ZQ7"))) return true;
    // Entry 17 stays open exclusively in held while the other files are tested and checked. The
    // loop ends when the opening succeeds or the user answers anything but Retry.
    while (!OpensExclusively(g.DataFolder, tableOf(17), &held)) {
      const std::string base = g.DataFolder + name(17) + Company;
      // A .DBT without an .FPT beside it gets its own message with no Retry button, and the
      // verification stops there.
      if (!ZQ1FileExists(base + ".FPT", true) && ZQ1FileExists(base + ".DBT", true)) {
        Ask(FormatText(TextOf(711), {Company}), mbCancel);
        return false;
      }
      if (Ask(FormatText(TextOf(710), {Company, ProductNameOfTable(name(17))}), mbCancel | mbRetry) != mrRetry)
        return false;
    }
  }

  const int first = 17;
  int lastEntry = first;
  while (lastEntry + 1 <= last && !name(lastEntry + 1).empty()) ++lastEntry;
  // With entry 17 unnamed, lastEntry becomes 16 and neither of the loops over the files runs.
  if (name(first).empty()) lastEntry = first - 1;

  bool result = true;
  try {
    if (ClientServerMode && dbf) {
      for (int i = lastEntry; i >= first; --i) {
        // Already open through held; a second exclusive opening would collide with our own.
        if (i == 17) continue;
        if (OpensExclusively(g.DataFolder, tableOf(i), nullptr)) continue;
        if (Ask(FormatText(TextOf(710), {Company, ProductNameOfTable(name(i))}), mbCancel | mbRetry) != mrRetry) {
          if (held) held->Close();
          return false;
        }
        // The loop's decrement brings i back to lastEntry: with lastEntry 30, 31 is set and 30
        // comes next. Files tested earlier were closed again, so they are all tried once more.
        i = lastEntry + 1;  // the pass starts again from the last file
      }
    }
    for (int i = lastEntry; i >= first; --i) {
      // The loops run downwards so that entry 17 comes last. Its exclusive hold is given up just
      // before its own check, which has to open the same file.
      if (i == 17 && held) {
        held->Close();
        held.reset();
      }
      // Definitions carry no description text number: the name stands for it.
      progress(TextOf(709) + name(i));
      Pump();
      if (name(i).empty() || (!dbf && (i == 18 || i == 19))) continue;
      VerifyOneFile(g.DataFolder + tableOf(i));
    }
    if (g.ProgramName == "KIRVOS" && !name(23).empty()) {
      progress(TextOf(709) + name(23));
      Pump();
      std::string folder, table;
      if (KirvosVariantTable) KirvosVariantTable(folder, table);
      // The table name is filled in by the call above; if it stays empty, there is no additional
      // file to check.
      if (!table.empty()) VerifyOneFile(IncludeTrailingPathDelimiter(folder) + table + "." + Extension);
    }
    progress("");
    if (held) {
      held->Close();
      held.reset();
    }

    if (errorTable) {
      // The window reads the table while others may look at it too.
      errorTable->Close();
      errorTable->SetExclusive(false);
      errorTable->OpenWithRetry();
      if (DataConnectionHooks.HideProgressWindow) DataConnectionHooks.HideProgressWindow();
      const int choice =
          VerificationHooks.ChooseAction ? VerificationHooks.ChooseAction(*errorTable) : VerifyChoiceContinue;
      if (DataConnectionHooks.ShowProgressWindow) DataConnectionHooks.ShowProgressWindow();
      if (choice == VerifyChoiceDelete) {
        DeleteErroneousRecords(errorTable.get(), Extension, Messages);
      } else if (choice == VerifyChoiceContinue) {
        // Going on leaves exactly one line in the log, which says that erroneous records exist.
        Messages.Clear();
        Messages.Add("Registros Err\xF3neos: SI");
      } else {
        result = false;
      }
      FreeVerificationErrorTable();
    }
  } catch (...) {
    // No error table survives a failed run; held closes itself as the exception unwinds.
    FreeVerificationErrorTable();
    throw;
  }
  return result;
}
