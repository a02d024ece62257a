/*
 * Turns an old table into the current format by reading it through one engine context and writing
 * it through another, with OEM text becoming ANSI on the way. ConvertTableToCdx starts the
 * contexts when needed, fills a temporary table record by record and hands the finished files to
 * SwapTableFiles. ReadNtxCompanyHeader borrows the old-side context to read one record without
 * converting anything. Both share the file-level contexts, which stay open until
 * FreeConverterEngines. In client/server mode the old files are first copied to local temporaries,
 * because the old side reads local files.
 */
#include "xbase/ZQ7TRCDX.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinPath.h"
#include "xbase/DataConnections.h"
#include "xbase/FileServices.h"

std::function<void(const std::string& Text)> ConverterMessage;
std::function<bool(const std::string& Old, const std::string& New, bool OnServer)> ConverterRenameFile;

namespace {

// A context must be used with the binding that made it. In local mode both bindings may be the
// same, yet the contexts stay separate, so settings made on one do not reach the other.
TZQ1PtrCBDLL* oldBinding = nullptr;
TZQ1PtrCBDLL* newBinding = nullptr;
CbContext* oldContext = nullptr;
CbContext* newContext = nullptr;
// True when InitConverterEngines created newContext itself. A context borrowed from the server
// connection leaves this false, which keeps FreeConverterEngines from ending an engine that others
// use.
bool newContextOwned = false;

void Show(const std::string& text) {
  if (ConverterMessage) ConverterMessage(text);
  else if (DataConnectionHooks.MessageBox) DataConnectionHooks.MessageBox(text, mbKindInformation, mbOK, "");
}

// The final _Exit keeps the noreturn promise when the Terminate hook is unset or comes back. It
// runs no destructors, so open tables are not closed here.
[[noreturn]] void Die(const std::string& text) {
  Show(text);
  if (DataConnectionHooks.Terminate) DataConnectionHooks.Terminate(1);
  std::_Exit(1);
}

// The server engine takes the server's own paths; the local engine native ones.
std::string EnginePath(const std::string& name, bool serverEngine) {
  return serverEngine ? name : MapPath(name);
}

bool IsMemoKind(int type) { return type == 'M' || type == 'B' || type == 'G'; }

// OEM to ANSI up to the first byte 0; the bytes after it stay as they are, so
// a stray 0 in a record does not blank the fields that follow it.
void ConvertUpToNul(char* text, size_t length) {
  // For the bytes A, B, 0, C the count stops at 2 and just "AB" is converted; without a 0 it
  // reaches length.
  size_t n = 0;
  while (n < length && text[n] != 0) ++n;
  OemToAnsiBuff(text, n);
}

// Closes what is open when a conversion step ends early.
struct OpenTables {
  // Each pointer is released through the binding that made it. A table closed by hand must be set
  // to null, or the destructor would close it twice.
  CbTable* source = nullptr;
  CbTable* target = nullptr;
  CbFieldInfo* info = nullptr;
  ~OpenTables() {
    if (info) oldBinding->u4freeDefault(info);
    if (source) oldBinding->d4close(source);
    if (target) newBinding->d4close(target);
  }
};

}  // namespace

// Copy counts from 1, so "WBINC.DBF" gives "INC" from its third to fifth characters and matches.
bool IsLibraryTable(const std::string& FileName) {
  std::string n = UpperCase(ExtractFileName(FileName));
  std::string mid = Copy(n, 3, 3);
  return mid == "INC" || mid == "LRU" || mid == "LRD" || mid == "LFD" || mid == "LRM" ||
         Copy(n, 1, 5) == "UWMAP";
}

void InitConverterEngines() {
  if (oldContext && newContext) return;
  TZQ1PtrCBDLL* main = KvDBCS1 ? KvDBCS1->Binding() : LocalBinding;
  if (ClientServerMode && KvDBCS1) {
    newBinding = KvDBCS1->Binding();
    newContext = KvDBCS1->Engine();
    newContextOwned = false;
  } else if (main) {
    newBinding = main;
    newContext = main->code4initP();
    newContextOwned = true;
  }
  // Covers two cases: no binding was available, or the engine refused to start.
  if (!newContext) Die("TRANSF CDX: ERROR INICIALIZANDO DBFCDX");
  newBinding->code4codePage(newContext, 3);
  newBinding->code4collatingSequence(newContext, 1001);
  // The old side always reads local files.
  oldBinding = LocalBinding ? LocalBinding : main;
  oldContext = oldBinding ? oldBinding->code4initP() : nullptr;
  if (!oldContext) Die("TRANSF CDX: ERROR INICIALIZANDO DBNTX");
  oldBinding->code4autoOpen(oldContext, 0);
  // With these error settings off, a table that cannot be opened or created comes back as null,
  // which the callers test and report.
  oldBinding->code4errOpen(oldContext, 0);
  newBinding->code4errCreate(newContext, 0);
}

void FreeConverterEngines() {
  if (oldContext) oldBinding->code4initUndo(oldContext);
  if (newContext && newContextOwned) newBinding->code4initUndo(newContext);
  oldContext = newContext = nullptr;
  oldBinding = newBinding = nullptr;
  newContextOwned = false;
}

bool ConvertTableToCdx(const std::string& FileName) {
  InitConverterEngines();
  const std::string name = ChangeFileExt(FileName, ".DBF");
  const bool cs = ClientServerMode;
  // A client/server run without a connection object still creates its own context, and that one
  // needs native paths.
  const bool serverEngine = cs && !newContextOwned;
  // A conversion interrupted while its files were put in place is finished
  // or undone before the table is read.
  RecoverInterruptedSwap(ChangeFileExt(name, ""), true);

  // Source: a local copy in client/server mode.
  std::string local;
  std::string source = name;
  if (cs) {
    local = ZQ1GetTempFileName("", false);
    ZQ1CopyFile(name, true, ChangeFileExt(local, ".DBF"), false);
    ZQ1CopyFile(ChangeFileExt(name, ".DBT"), true, ChangeFileExt(local, ".DBT"), false);
    source = ChangeFileExt(local, ".DBF");
  }
  auto dropLocal = [&] {
    if (!cs) return;
    ZQ1DeleteFile(local, false);
    ZQ1DeleteFile(ChangeFileExt(local, ".DBF"), false);
    ZQ1DeleteFile(ChangeFileExt(local, ".DBT"), false);
  };

  // Built in the table's own folder, so that going into place is a rename and not a copy across
  // drives.
  const std::string temp = ZQ1GetTempFileName(ExtractFilePath(name), true);
  if (temp.empty()) {
    dropLocal();
    Show("TRANSF CDX: ERROR AL CREAR FICHERO :" + name);
    return false;
  }
  const std::string target = ChangeFileExt(temp, ".DBF");
  const std::string targetMemo = ChangeFileExt(temp, ".FPT");
  ZQ1DeleteFile(target, true);
  ZQ1DeleteFile(targetMemo, true);
  auto dropTarget = [&] {
    ZQ1DeleteFile(target, true);
    ZQ1DeleteFile(targetMemo, true);
    ZQ1DeleteFile(temp, true);
  };

  bool copied = false;
  bool hasMemo = false;
  {
    // The block ends before dropLocal and dropTarget run, so the tables are closed by the time
    // their files are deleted.
    OpenTables t;
    oldBinding->code4errFieldName(oldContext, 0);
    oldBinding->code4accessMode(oldContext, 0);
    t.source = oldBinding->d4open(oldContext, MapPath(source).c_str());
    if (!t.source) {
      // The context holds on to its error code; cleared here, the failure does not spill over into
      // the next table.
      oldBinding->code4errorCode(oldContext, 0);
      Show("TRANSF CDX: ERROR AL ABRIR FICHERO :" + name);
    } else {
      t.info = oldBinding->d4fieldInfo(t.source);
      // Creating the target from the source's field list gives field j the same place in both
      // tables, which the copying below relies on.
      t.target = newBinding->d4create(newContext, EnginePath(target, serverEngine).c_str(), t.info, nullptr);
      if (!t.target) {
        newBinding->code4errorCode(newContext, 0);
        Show("TRANSF CDX: ERROR AL CREAR FICHERO :" + target);
      } else {
        const int count = newBinding->d4numFields(t.target);
        for (int j = 1; j <= count; ++j)
          if (IsMemoKind(newBinding->f4type(newBinding->d4fieldJ(t.target, j)))) hasMemo = true;
        const bool library = IsLibraryTable(name);
        const unsigned width = oldBinding->d4recWidthLow(t.source);
        copied = true;
        oldBinding->d4top(t.source);
        while (!oldBinding->d4eof(t.source)) {
          if (newBinding->d4appendBlank(t.target) != 0) {
            Show("TRANSF CDX : AppendBlank ha fallado");
            copied = false;
            break;
          }
          // With memos the copy goes field by field, since a memo field's record bytes are a
          // reference into the old memo file. Without them the whole record is copied at once.
          if (hasMemo) {
            for (int j = 1; j <= count; ++j) {
              CbFieldH* from = oldBinding->d4fieldJ(t.source, j);
              CbFieldH* to = newBinding->d4fieldJ(t.target, j);
              int type = newBinding->f4type(to);
              if (IsMemoKind(type)) {
                long len = oldBinding->f4memoLen(from);
                const char* p = oldBinding->f4memoStr(from);
                std::string memo(p ? p : "", p ? static_cast<size_t>(len) : 0);
                if (!library) ConvertUpToNul(memo.data(), memo.size());
                newBinding->f4memoAssignN(to, memo.data(), static_cast<unsigned>(memo.size()));
              } else {
                const char* p = oldBinding->f4str(from);
                std::string text(p ? p : "", p ? oldBinding->f4len(from) : 0);
                // Converted whole, whatever its width.
                if (type == 'C') OemToAnsiBuff(text.data(), text.size());
                newBinding->f4assignN(to, text.data(), static_cast<unsigned>(text.size()));
              }
            }
            if (oldBinding->d4deleted(t.source)) newBinding->d4delete(t.target);
          } else {
            // The record buffer begins with the deletion mark, so memcpy carries it along and no
            // d4delete is needed. The engine does not see a direct write to its buffer; d4changed
            // tells it to save the record.
            char* from = oldBinding->d4recordLow(t.source);
            char* to = newBinding->d4recordLow(t.target);
            std::memcpy(to, from, width);
            ConvertUpToNul(to, width);
            newBinding->d4changed(t.target, 1);
          }
          oldBinding->d4skip(t.source, 1);
          if (!oldBinding->d4eof(t.source)) oldBinding->d4refreshRecord(t.source);
        }
      }
    }
    // Closing writes the last record: a failure there leaves nothing to put in place.
    if (t.target) {
      int rc = newBinding->d4close(t.target);
      t.target = nullptr;
      if (rc < 0) copied = false;
    }
  }
  dropLocal();
  if (!copied) {
    dropTarget();
    return false;
  }

  // The new table and its memo go in, the old memo and indexes go, as one
  // swap: an interruption leaves the old table or the new one, never a mix,
  // and never an ".NT1" that would have the new table converted again.
  std::vector<TSwapFile> files{{".DBF", target}};
  if (hasMemo && ZQ1FileExists(targetMemo, true)) files.push_back({".FPT", targetMemo});
  // An entry without a new file just takes the old one away.
  files.push_back({".DBT", ""});
  for (char d = '1'; d <= '9'; ++d) files.push_back({std::string(".NT") + d, ""});
  if (!SwapTableFiles(ChangeFileExt(name, ""), files, true, ConverterRenameFile)) {
    dropTarget();
    Show("TRANSF CDX: ERROR AL RENOMBRAR FICHERO :" + name);
    return false;
  }
  ZQ1DeleteFile(temp, true);
  return true;
}

void ReadNtxCompanyHeader(const std::string& FileName, std::string& Name, std::string& Year) {
  InitConverterEngines();
  std::string local;
  std::string source = FileName;
  if (ClientServerMode) {
    local = ZQ1GetTempFileName("", false);
    ZQ1CopyFile(ChangeFileExt(FileName, ".DBF"), true, ChangeFileExt(local, ".DBF"), false);
    ZQ1CopyFile(ChangeFileExt(FileName, ".DBT"), true, ChangeFileExt(local, ".DBT"), false);
    source = ChangeFileExt(local, ".DBF");
  }
  // Runs on the exception path too, so a failed open still resets the access mode and removes the
  // local copies. On the normal path the table is closed before this happens.
  struct After {
    std::string local;
    ~After() {
      oldBinding->code4accessMode(oldContext, 1);
      if (local.empty()) return;
      ZQ1DeleteFile(local, false);
      ZQ1DeleteFile(ChangeFileExt(local, ".DBF"), false);
      ZQ1DeleteFile(ChangeFileExt(local, ".DBT"), false);
    }
  } after{local};
  oldBinding->code4errFieldName(oldContext, 0);
  oldBinding->code4accessMode(oldContext, 0);
  CbTable* t = oldBinding->d4open(oldContext, MapPath(source).c_str());
  if (!t) {
    oldBinding->code4errorCode(oldContext, 0);
    throw Exception("Imposible abrir archivo NTX : " + FileName);
  }
  oldBinding->d4top(t);
  auto text = [&](CbFieldH* f) {
    const char* p = oldBinding->f4str(f);
    return std::string(p ? p : "", p ? oldBinding->f4len(f) : 0);
  };
  std::string name = text(oldBinding->d4fieldJ(t, 1));
  // The first of the two fields that exists gives the year: a text of "20240101" is cut to "2024".
  // With neither field the year is "-".
  CbFieldH* year = oldBinding->d4field(t, "I_INI_EJER");
  if (!year) year = oldBinding->d4field(t, "I_EJERCIC");
  Year = year ? Copy(text(year), 1, 4) : "-";
  oldBinding->d4close(t);
  OemToAnsiBuff(name.data(), name.size());
  Name = "(NTX) " + Trim(name);
}
