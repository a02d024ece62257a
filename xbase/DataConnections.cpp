/*
 * Sets up, connects and frees the engine bindings and databases that tables are opened through.
 * DetectClientServerMode takes a server address from the switches or the settings file and stores
 * it with the mode in the globals; OpenDataConnections and SetShortDateAndConnect read those
 * globals, so they run after that. Without an address it opens nothing. SetUpDataServer tries an
 * address on a connection of its own and lends that to the globals for a while, so that the file
 * services copy to that server.
 */
#include "xbase/DataConnections.h"

#include <cstdlib>
#include <memory>
#include <thread>

#include "core/HelpFontRights.h"
#include "core/ZQ7VGLOB.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/WinProcess.h"
#include "xbase/FileServices.h"
#include "xbase/ZQ7TRCDX.h"

bool ClientServerMode = false;
std::string DataServerName;
TZQ1PtrCBDLL* LocalBinding = nullptr;
TZQ1PtrCBDLL* ActiveBinding = nullptr;
TCB4Database* KvDBCS1 = nullptr;
TCB4Database* KvDBCS2 = nullptr;
TCB4Database* KvDBSA1 = nullptr;
TCB4Database* KvDBSA2 = nullptr;
int ConnectionMode = 0;
TDataConnectionHooks DataConnectionHooks;

namespace {

// Static initialisation runs on the main thread.
const std::thread::id mainThread = std::this_thread::get_id();

TZQ1PtrCBDLL* serverBinding = nullptr;

const char* const kCaption = "Conexi\xF3n Servidor de Datos";
const char* const kNoConnection =
    "No se ha podido conectar con el {b}Servidor de Datos{n} ubicado en la direcci\xF3n : ";
const char* const kServerProcessId = "23165";

int AskUser(const std::string& text, int kind, int buttons) {
  if (DataConnectionHooks.MessageBox) return DataConnectionHooks.MessageBox(text, kind, buttons, kCaption);
  return (buttons & mbRetry) ? mrCancel : mrOk;
}

// Calling an empty std::function throws std::bad_function_call, so an unset hook is skipped.
void Call(const std::function<void()>& f) {
  if (f) f();
}

// InitEngine comes first because the code4 calls below need the context from Engine(). The
// unique_ptr frees the database if a step throws; afterwards the caller owns it.
TCB4Database* NewDatabase(TZQ1PtrCBDLL* binding, const std::string& name) {
  std::unique_ptr<TCB4Database> db(new TCB4Database(nullptr));
  db->InitEngine(binding);
  db->SetDatabaseName(name);
  binding->code4safety(db->Engine(), 0);
  db->SetLockAttempts(5);
  binding->code4codePage(db->Engine(), 3);
  binding->code4collatingSequence(db->Engine(), 1001);
  return db.release();
}

void SetServerParams(TCB4Database* db, const std::string& server) {
  db->Params().SetValue("SERVER NAME", server);
  db->Params().SetValue("PROCESS ID", kServerProcessId);
}

std::vector<std::string> ProgramParams() {
  std::vector<std::string> params;
  for (int i = 1; i <= ParamCount(); ++i) params.push_back(ParamStr(i));
  return params;
}

std::string ReadSettingsFile(const std::string& name) {
  try {
    TFileStream f(name, fmOpenRead | fmShareDenyNone);
    std::string text(8191, '\0');
    text.resize(static_cast<size_t>(f.Read(text.data(), static_cast<int64_t>(text.size()))));
    return text;
  } catch (const std::exception&) {
    return std::string();
  }
}

}  // namespace

// A carriage return ends a line. "Servidor = Srv1" is gathered as "Servidor=Srv1", matches through
// its upper-case copy, and with p moved from 8 to 9 gives "Srv1" in its own case. A line with
// nothing after the separator leaves the result empty and the search goes on.
std::string ReadDataServerAddress(const std::string& FileText) {
  std::string text = FileText.substr(0, 8191), line;
  auto take = [&](std::string& result) {
    std::string upper = UpperCase(line);
    if (upper.compare(0, 8, "SERVIDOR") == 0) {
      size_t p = 8;
      if (p < line.size() && (line[p] == ':' || line[p] == '=')) ++p;
      result = line.substr(p);
    }
    line.clear();
    return !result.empty();
  };
  std::string result;
  for (char c : text) {
    if (c == '\r') {
      if (take(result)) return result;
    } else if (static_cast<unsigned char>(c) > ' ') {
      line += c;  // blanks, line feeds and other control bytes are dropped
    }
  }
  take(result);
  return result;
}

// Copy counts from 1: the switch takes characters 1 to 6 and the address up to 200 from the 7th
// on, so "/sics:Srv1" gives "Srv1".
std::string ForcedDataServer(const std::vector<std::string>& Params) {
  std::string server;
  for (const auto& p : Params)
    if (UpperCase(Copy(p, 1, 6)) == "/SICS:") server = Copy(p, 7, 200);
  return server;
}

bool IgnoreDataServerFile(const std::vector<std::string>& Params) {
  for (const auto& p : Params)
    if (UpperCase(p) == "/NOCS") return true;
  return false;
}

char LocalDataRootDrive() {
  if (!DriveReady("G")) return 'C';
  unsigned kind = GetDriveType("G:\\");
  if (kind == DRIVE_NO_ROOT_DIR || kind == DRIVE_CDROM) return 'C';
  // Drive numbers start at 1 for A, so 7 is G. Fixed and network drives skip this space check.
  if ((kind == DRIVE_REMOVABLE || kind == DRIVE_RAMDISK) && DiskFree(7) < 20000000) return 'C';
  return 'G';
}

void DetectClientServerMode(bool& ClientServer) {
  const std::string local = "C:\\KORVO\\CLISER.DAT";
  bool fileFound = FileExists(local);
  if (!fileFound && DriveReady("G") && FileExists("G:\\KORVO\\CLISER.DAT")) {
    CopyFile("G:\\KORVO\\CLISER.DAT", local, false);
    fileFound = true;
  }
  std::vector<std::string> params = ProgramParams();
  // "/NOCS" sets aside the file alone; an address given with "/SICS:" still counts.
  bool useFile = fileFound && !IgnoreDataServerFile(params);
  std::string server = ForcedDataServer(params);
  if (server.empty() && useFile) server = ReadDataServerAddress(ReadSettingsFile(local));
  // A caller already in client/server mode keeps its connections; opening again would overwrite
  // the pointers to them.
  if (server.empty() || ClientServer) return;
  DataServerName = server;
  ClientServerMode = true;
  CB4ClientServerMode = true;
  OpenDataConnections();
  SetShortDateAndConnect();
  ClientServer = true;
}

// Overwrites the global pointers without freeing them, so a second run needs FreeDataConnections
// before it.
void OpenDataConnections() {
  LocalBinding = new TZQ1PtrCBDLL(false);
  ActiveBinding = LocalBinding;
  if (ClientServerMode) {
    serverBinding = new TZQ1PtrCBDLL(true);
    ActiveBinding = serverBinding;
    CB4ClientServerBinding = serverBinding;
  }
  KvDBCS1 = NewDatabase(ActiveBinding, "KvDBCS1");
  KvDBCS2 = NewDatabase(ActiveBinding, "KvDBCS2");
  if (ClientServerMode) {
    SetServerParams(KvDBCS1, DataServerName);
    SetServerParams(KvDBCS2, DataServerName);
    KvDBSA1 = NewDatabase(LocalBinding, "KvDBSA1");
    KvDBSA2 = NewDatabase(LocalBinding, "KvDBSA2");
  } else {
    // One object under two names, so code can use the KvDBSA pair in either mode;
    // FreeDataConnections has to compare before deleting.
    KvDBSA1 = KvDBCS1;
    KvDBSA2 = KvDBCS2;
  }
  ConnectionMode = 1;
}

void SetShortDateAndConnect() {
  FormatSettings.ShortDateFormat = "dd/MM/yy";
  if (!ClientServerMode) return;
  ConnectWithRetry(KvDBCS1);
  ConnectWithRetry(KvDBCS2);
}

void ConnectWithRetry(TCB4Database* Database) {
  for (;;) {
    Database->LoginPrompt = false;
    Database->Open();
    if (Database->Connected()) return;
    Call(DataConnectionHooks.HideProgressWindow);
    int answer = AskUser(std::string(kNoConnection) + "\"" + DataServerName + "\".\r\n" +
                             "Aseg\xFArese de que est\xE9 en marcha y reintente la conexi\xF3n.",
                         mbKindInformation, mbRetry | mbCancel);
    if (answer != mrRetry) {
      // Set before Terminate so that code running during the ending can see it. If the hook
      // returns, the caller gets back a database that is not connected.
      ProgramTerminating = true;
      if (DataConnectionHooks.Terminate) DataConnectionHooks.Terminate(1);
      else std::_Exit(1);
      return;
    }
    Call(DataConnectionHooks.ShowProgressWindow);
    Call(DataConnectionHooks.ProcessMessages);
  }
}

void FreeDataConnections() {
  // The converter's contexts belong to the bindings freed here.
  FreeConverterEngines();
  try {
    // Databases go before the bindings their engines were set up on. The KvDBSA pair is compared
    // while the KvDBCS pointers still hold their values: once those were null, a shared object
    // would look separate and be deleted twice.
    if (KvDBSA1 != KvDBCS1) delete KvDBSA1;
    KvDBSA1 = nullptr;
    if (KvDBSA2 != KvDBCS2) delete KvDBSA2;
    KvDBSA2 = nullptr;
    delete KvDBCS1;
    KvDBCS1 = nullptr;
    delete KvDBCS2;
    KvDBCS2 = nullptr;
  } catch (const std::exception&) {
    // The program is ending: what could not be freed stays.
  }
  if (LocalBinding == ActiveBinding) ActiveBinding = nullptr;
  delete LocalBinding;
  LocalBinding = nullptr;
  if (ClientServerMode) {
    if (ActiveBinding == serverBinding) ActiveBinding = nullptr;
    if (CB4ClientServerBinding == serverBinding) CB4ClientServerBinding = nullptr;
    delete serverBinding;
    serverBinding = nullptr;
  }
}

CbContext* ZQ1ServerCode4() {
  // Other threads and background print jobs get the second database, which keeps them off the main
  // thread's engine context.
  TCB4Database* db = (ConnectionMode == 2 || std::this_thread::get_id() != mainThread) ? KvDBCS2 : KvDBCS1;
  return db ? db->Engine() : nullptr;
}

bool SetUpDataServer(const std::string& Server, bool TestOnly, bool CopySharedFiles) {
  std::unique_ptr<TZQ1PtrCBDLL> binding(new TZQ1PtrCBDLL(true));
  std::unique_ptr<TCB4Database> db(new TCB4Database(nullptr));
  db->ClientServer = true;
  db->InitEngine(binding.get());
  db->SetDatabaseName("KvDBCSACT");
  db->LoginPrompt = false;
  SetServerParams(db.get(), Trim(Server));
  // The binding may lack this entry point; when it is there, the limit has to be set before Open
  // tries to connect.
  if (TestOnly && binding->c4setAcceptTimeOut)
    reinterpret_cast<void (*)(CbContext*, long)>(binding->c4setAcceptTimeOut)(db->Engine(), 2);
  bool connected = false;
  try {
    db->Open();
    connected = db->Connected();
  } catch (const std::exception&) {
    connected = false;
  }
  if (connected && !TestOnly) {
    const std::string temp = "C:\\KORVO\\SRVTMP.TMP";
    try {
      TFileStream f(temp, fmCreate);
      std::string line = "SERVIDOR=" + Trim(Server);
      f.WriteBuffer(line.data(), static_cast<int64_t>(line.size()));
    } catch (const std::exception&) {
    }
    // From here to the restore the file services work on this trial connection: they turn to the
    // server only while ClientServerMode is true, and ZQ1ServerCode4 returns the engine of KvDBCS1
    // on the main thread unless ConnectionMode is 2.
    TZQ1PtrCBDLL* oldBinding = ActiveBinding;
    TCB4Database* oldDatabase = KvDBCS1;
    bool oldMode = ClientServerMode;
    ActiveBinding = binding.get();
    KvDBCS1 = db.get();
    ClientServerMode = true;
    try {
      ZQ1CopyFile(temp, false, "C:\\KORVO\\CLISER.DAT", true);
      if (DriveReady("G")) ZQ1CopyFile(temp, false, "G:\\KORVO\\CLISER.DAT", false);
      ZQ1CopyFile(temp, false, "C:\\KORVO\\CLISER.DAT", false);
      ZQ1DeleteFile(temp, false);
      if (CopySharedFiles) {
        CopyMissingFilesToServer({"??LRD.*", "??LRU.*", "??LFD.*"});
        CopyMissingFilesToServer({"*.MCR"});
        CopyMissingFilesToServer({ZQ7GLOB->TablePrefix + "ACC" + ".*"});
        CopyMissingFilesToServer({ProgramNameForFiles() + ".DBF"});
        CopyMissingFilesToServer({ChangeFileExt("ZQ7CP.DBF", ".*")});
        CopyMissingFilesToServer({ZQ7GLOB->ProgramCode + "DSP" + ".*"});
      }
    } catch (...) {
      // Restored before rethrowing, because unwinding destroys binding and db, and the globals
      // would point to freed objects.
      ActiveBinding = oldBinding;
      KvDBCS1 = oldDatabase;
      ClientServerMode = oldMode;
      throw;
    }
    ActiveBinding = oldBinding;
    KvDBCS1 = oldDatabase;
    ClientServerMode = oldMode;
  }
  if (!connected && !TestOnly)
    AskUser(std::string(kNoConnection) + "\"" + Server + "\"", mbKindError, mbOK);
  db.reset();
  return connected;
}

// The source root may be G:, but the target folder is on C: at the server: G:\KORVO\A.MCR goes to
// C:\KORVO\A.MCR there. The calls marked as on the server reach it only while ClientServerMode is
// set.
void CopyMissingFilesToServer(const std::vector<std::string>& Masks) {
  std::string folder = std::string(1, LocalDataRootDrive()) + ":\\KORVO\\";
  for (const auto& mask : Masks) {
    TSearchRec r;
    for (int rc = FindFirst(folder + mask, faAnyFile, r); rc == 0; rc = FindNext(r)) {
      if ((r.Attr & faDirectory) != 0) continue;
      // Files already on the server are never overwritten.
      if (ZQ1FileExists("C:\\KORVO\\" + r.Name, true)) continue;
      ZQ1CopyFile(folder + r.Name, false, "C:\\KORVO\\" + r.Name, true);
    }
    FindClose(r);
  }
}

// The search continues after the inserted text, so that is not replaced again: "a" to "aa" in
// "aba" gives "aabaa". An empty Old would match at every position and the loop would not end.
std::string StringReplaceAll(const std::string& S, const std::string& Old, const std::string& New) {
  if (S.empty() || Old == New || Old.empty()) return S;
  std::string result = S;
  size_t p = 0;
  while ((p = result.find(Old, p)) != std::string::npos) {
    result.replace(p, Old.size(), New);
    p += New.size();
  }
  return result;
}

void DoneDataConnections() {
  FreeDataConnections();
  DataServerName.clear();
}
