// The binding to one xBase engine library: every entry resolved by name when
// the binding is created, and the wrappers over the engine's combined calls.
#pragma once

#include <functional>
#include <string>

#include "platform/cb/Engine.h"
#include "platform/win/WinModules.h"

// The engine entries the program calls, in one list: the binding holds one
// typed pointer for each, named as the entry.
#define ZQ1_CB_ENTRIES(X) \
  X(code4initP) X(code4initUndo) X(code4close) X(code4flush) X(code4unlock) X(code4errorCode) \
  X(code4errExpr) X(code4errOff) X(code4errOpen) X(code4errCreate) X(code4errFieldName) \
  X(code4errGo) X(code4errSkip) X(code4errTagName) X(code4errDefaultUnique) X(code4singleOpen) \
  X(code4log) X(code4logOpenOff) X(code4unlockAutoSetCB) X(code4unlockAutoCB) X(code4safety) \
  X(code4codePage) X(code4collatingSequence) X(code4accessMode) X(code4autoOpen) \
  X(code4readOnly) X(code4lockAttempts) X(code4lockDelay) X(code4connect) \
  X(code4indexExtension) X(code4tranStatusCB) X(error4text) X(error4set) X(d4open) X(d4create) \
  X(d4close) X(d4remove) X(d4fieldInfo) X(u4freeDefault) X(d4numFields) X(d4fieldJ) X(d4field) \
  X(d4fieldNumber) X(d4recWidthLow) X(d4fileName) X(d4alias) X(d4recordLow) X(d4recNoLow) \
  X(d4recCountDo) X(d4top) X(d4bottom) X(d4skip) X(d4goLow) X(d4goBof) X(d4goEof) X(d4bof) \
  X(d4eof) X(d4deleted) X(d4delete) X(d4recall) X(d4blank) X(d4changed) X(d4appendStart) \
  X(d4append) X(d4appendBlank) X(d4writeLow) X(d4flush) X(d4refresh) X(d4refreshRecord) X(d4optimize) \
  X(d4pack) X(d4zap) X(d4memoCompress) X(d4lockInternal) X(d4lockAllInternal) \
  X(d4lockAppendInternal) X(d4lockFile) X(d4unlock) X(d4position2) X(d4positionSet) X(d4seek) \
  X(d4seekN) X(d4seekDouble) X(d4index) X(d4tag) X(d4tagDefault) X(d4tagNext) X(d4tagSelected) \
  X(d4tagSelectP) X(d4reindex) X(i4open) X(i4create) X(i4close) X(i4tag) X(i4tagInfo) \
  X(i4fileName) X(i4reindex) X(t4alias) X(t4exprCB) X(t4filterCB) X(t4unique) X(expr4parseLow) \
  X(expr4freeCB) X(expr4str) X(expr4true) X(expr4lenCB) X(expr4typeCB) X(expr4double2) \
  X(expr4source) X(f4assign) X(f4assignN) X(f4assignChar) X(f4assignDouble) X(f4assignLong) \
  X(f4assignInt) X(f4assignField) X(f4assignNull) X(f4blank) X(f4char) X(f4ptr) X(f4data) \
  X(f4decimals) X(f4double2) X(f4int) X(f4long) X(f4len) X(f4name) X(f4null) X(f4number) \
  X(f4str) X(f4true) X(f4type) X(f4memoLen) X(f4memoStr) X(f4memoPtr) X(f4memoAssign) \
  X(f4memoAssignN) X(f4memoFree) X(date4long) X(date4assignLow) X(date4today)

// Entries only the client/server engine exports (its file services).
#define ZQ1_CB_SERVER_ENTRIES(X) \
  X(c4setAcceptTimeOut) X(code4Kvfileexists) X(code4KvcopiafitxerSS) X(code4KvcopiafitxerCS) \
  X(code4KvcopiafitxerSC) X(code4Kvfindfirst) X(code4Kvfindnext) X(code4Kvfindclose) \
  X(code4KvRenameFile) X(code4KvMk_Dir) X(code4KvRm_Dir) X(code4KvDelete_File) \
  X(code4Kvgetlogicaldrives) X(code4KvFileSetDate) X(code4KvGVI) X(code4KvSFA) \
  X(code4Kvgetserverversion) X(code4Kvdupcomprime) X(code4Kvdupdescomprime) \
  X(code4Kvverificadbf) X(code4Kvgetfiletemp) X(code4Kvcopytableto) X(code4connectionStatus)

class TZQ1PtrCBDLL {
public:
  // Loads "ZQ7CB05.DLL" (ClientServer) or "ZQ7CB04.DLL" and resolves every
  // entry; a failure stops the program (EngineLoadFailure).
  explicit TZQ1PtrCBDLL(bool ClientServer);
  static TZQ1PtrCBDLL* Create(bool ClientServer) { return new TZQ1PtrCBDLL(ClientServer); }
  // The library stays loaded until the process ends.
  ~TZQ1PtrCBDLL() = default;
  TZQ1PtrCBDLL(const TZQ1PtrCBDLL&) = delete;
  TZQ1PtrCBDLL& operator=(const TZQ1PtrCBDLL&) = delete;

  HMODULE Module = nullptr;
  bool ClientServer = false;

#define ZQ1_CB_SLOT(name) decltype(&::name) name = nullptr;
  ZQ1_CB_ENTRIES(ZQ1_CB_SLOT)
#undef ZQ1_CB_SLOT
#define ZQ1_CB_SERVER_SLOT(name) void* name = nullptr;
  ZQ1_CB_SERVER_ENTRIES(ZQ1_CB_SERVER_SLOT)
#undef ZQ1_CB_SERVER_SLOT
};

// The exported address of Name; never returns without one.
void* LoadEngineEntry(HMODULE Module, const std::string& Name);

// Called with the message when a binding cannot be created. The default shows
// the message and ends the program with exit code 1; tests replace it (a
// replacement that returns lets the creation go on with an empty entry).
using TEngineLoadFailure = std::function<void(const std::string& message)>;
void SetEngineLoadFailure(TEngineLoadFailure handler);
void EngineLoadFailure(const std::string& message);

// Wrappers over the engine's combined calls.
void CbDate4Assign(TZQ1PtrCBDLL* Binding, char* Text, long Day);
int CbD4Go(TZQ1PtrCBDLL* Binding, CbTable* Table, long RecNo);
int CbD4Lock(TZQ1PtrCBDLL* Binding, CbTable* Table, long RecNo);
double CbD4Position(TZQ1PtrCBDLL* Binding, CbTable* Table);
int CbD4Write(TZQ1PtrCBDLL* Binding, CbTable* Table, long RecNo);
double CbExpr4Double(TZQ1PtrCBDLL* Binding, CbExprH* Expr);
signed char CbExpr4Type(TZQ1PtrCBDLL* Binding, CbExprH* Expr);
void CbExpr4Free(TZQ1PtrCBDLL* Binding, CbExprH* Expr);
CbExprH* CbExpr4Parse(TZQ1PtrCBDLL* Binding, CbTable* Table, const std::string& Text);
