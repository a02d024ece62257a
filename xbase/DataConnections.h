// The data connections: whether the tables are reached through a CodeBase
// data server or opened by the local engine, the engine bindings, and the four
// databases every table opens through.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/ModalResult.h"
#include "xbase/CB4Tables.h"

// Set only by DetectClientServerMode when a server is found.
extern bool ClientServerMode;
// The server's address as given.
extern std::string DataServerName;
// The binding on the local engine "ZQ7CB04.DLL", and the binding every
// server-side database and the file services use: the one on "ZQ7CB05.DLL"
// in client/server mode, else the local binding itself.
extern TZQ1PtrCBDLL* LocalBinding;
extern TZQ1PtrCBDLL* ActiveBinding;
// KvDBCS1/KvDBCS2 on the active binding; KvDBSA1/KvDBSA2 on the local binding
// in client/server mode, otherwise the very objects KvDBCS1/KvDBCS2.
extern TCB4Database* KvDBCS1;
extern TCB4Database* KvDBCS2;
extern TCB4Database* KvDBSA1;
extern TCB4Database* KvDBSA2;
// 0 at start, 1 once OpenDataConnections ran; 2 while tables open for a
// background print job (they take the connections numbered 2).
extern int ConnectionMode;

// Decides the mode from "C:\KORVO\CLISER.DAT" (copied from "G:\KORVO\" when
// only that one exists) and the switches "/NOCS" and "/SICS:". When a server
// is found it opens and connects the data connections and sets ClientServer.
void DetectClientServerMode(bool& ClientServer);
void OpenDataConnections();
// Short date "dd/MM/yy"; in client/server mode connects KvDBCS1 then KvDBCS2.
void SetShortDateAndConnect();
// Opens Database until it connects; the user may give up, which ends the
// program with exit code 1.
void ConnectWithRetry(TCB4Database* Database);
void FreeDataConnections();
// The end of the data connections: FreeDataConnections, then the server name
// is emptied. Programs call it before main returns, while the engine layers
// still stand (a static destructor could run after the database registry's).
void DoneDataConnections();
// The engine context the file services use on the server.
CbContext* ZQ1ServerCode4();
// Tests a server address; when connected (and not TestOnly) records it in
// "CLISER.DAT" on the server, on G: when ready and on C:, and with
// CopySharedFiles copies the data root's shared files the server lacks.
bool SetUpDataServer(const std::string& Server, bool TestOnly, bool CopySharedFiles);
void CopyMissingFilesToServer(const std::vector<std::string>& Masks);
std::string StringReplaceAll(const std::string& S, const std::string& Old, const std::string& New);

// The server address in the text of a "CLISER.DAT" (only its first 8191
// bytes count); "" when no "SERVIDOR" line holds one.
std::string ReadDataServerAddress(const std::string& FileText);
// The address of the last "/SICS:" switch ("" when none) and whether "/NOCS"
// was given, from the program's parameters.
std::string ForcedDataServer(const std::vector<std::string>& Params);
bool IgnoreDataServerFile(const std::vector<std::string>& Params);
// The local data root's drive: 'G' when drive G: exists, is ready, is no
// CD-ROM and, when removable or a RAM disk, has 20,000,000 bytes free; else 'C'.
char LocalDataRootDrive();

// Modal results and message box flags the hooks use.
constexpr int mbKindError = 1, mbKindInformation = 2;
constexpr int mbOK = 4, mbCancel = 8, mbRetry = 0x20;

// Replaceable ties to the message boxes and the wait window, which live in
// the window layer. The message hook gets text, kind, buttons and caption and
// returns the modal result; by default it returns the default answer (OK for
// a plain notice, Cancel for the retry question, so an unattended program
// ends instead of retrying for ever).
struct TDataConnectionHooks {
  std::function<int(const std::string& Text, int Kind, int Buttons, const std::string& Caption)> MessageBox;
  std::function<void()> HideProgressWindow;
  std::function<void()> ShowProgressWindow;
  std::function<void()> ProcessMessages;
  // Ends the process at once; the default is _Exit.
  std::function<void(int ExitCode)> Terminate;
};
extern TDataConnectionHooks DataConnectionHooks;
