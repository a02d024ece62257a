/*
 * Loads one of two engine libraries and fills a set of function pointers from its exports; the Cb
 * wrappers call through them with fixed extra arguments. Load and lookup failures go to one
 * handler shared by the whole process. The wrappers do not test the pointers, so the binding must
 * have been created in full before they are called.
 */
#include "xbase/ZQ1PtrCBDLL.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/rtl/CodePage.h"

namespace {

std::mutex handlerLock;
// Built on first use, so a handler can be set even while other source files are still initialising
// their statics.
TEngineLoadFailure& Handler() {
  static TEngineLoadFailure handler;
  return handler;
}

const char* LibraryName(bool clientServer) { return clientServer ? "ZQ7CB05.DLL" : "ZQ7CB04.DLL"; }

}  // namespace

void SetEngineLoadFailure(TEngineLoadFailure handler) {
  std::lock_guard<std::mutex> g(handlerLock);
  Handler() = std::move(handler);
}

void EngineLoadFailure(const std::string& message) {
  TEngineLoadFailure h;
  {
    // The handler is copied under the lock but called outside it, so it may itself call
    // SetEngineLoadFailure without blocking on the mutex.
    std::lock_guard<std::mutex> g(handlerLock);
    h = Handler();
  }
  if (h) {
    h(message);
    return;
  }
  // No window system here: the plain message box becomes a line on stderr
  // (the program's texts are Windows-1252).
  std::fprintf(stderr, "%s\n", AnsiToUtf8(message).c_str());
  std::fflush(stderr);
  // _Exit runs no destructors or exit handlers and need not flush streams, hence the flush before
  // it.
  std::_Exit(1);
}

void* LoadEngineEntry(HMODULE Module, const std::string& Name) {
  void* p = Module ? GetProcAddress(Module, Name) : nullptr;
  if (!p) EngineLoadFailure("CB : Error al inicializar CB en funci\xF3n : " + Name);
  return p;
}

TZQ1PtrCBDLL::TZQ1PtrCBDLL(bool clientServer) : ClientServer(clientServer) {
  const char* lib = LibraryName(clientServer);
  HMODULE loaded = LoadLibrary(lib);
  if (!loaded) {
    EngineLoadFailure(std::string("CB : Error inicializando libreria : ") + lib);
    return;
  }
  // The module handle by the same name: a second load only adds a reference.
  Module = LoadLibrary(lib);
  if (!Module) {
    EngineLoadFailure(std::string("CB : Error inicializando m\xF3" "dulo-Handle libreria : ") + lib);
    return;
  }
// Each name in the list is both the member and the exported symbol looked up, so it must be
// spelled exactly as the library exports it.
#define ZQ1_CB_RESOLVE(name) name = reinterpret_cast<decltype(name)>(LoadEngineEntry(Module, #name));
  ZQ1_CB_ENTRIES(ZQ1_CB_RESOLVE)
#undef ZQ1_CB_RESOLVE
  if (clientServer) {
// These entries stay untyped and must be cast before a call; with the local engine they remain
// null.
#define ZQ1_CB_RESOLVE_SERVER(name) name = LoadEngineEntry(Module, #name);
    ZQ1_CB_SERVER_ENTRIES(ZQ1_CB_RESOLVE_SERVER)
#undef ZQ1_CB_RESOLVE_SERVER
  }
}

void CbDate4Assign(TZQ1PtrCBDLL* Binding, char* Text, long Day) { Binding->date4assignLow(Text, Day, 0); }

int CbD4Go(TZQ1PtrCBDLL* Binding, CbTable* Table, long RecNo) { return Binding->d4goLow(Table, RecNo, 1); }

int CbD4Lock(TZQ1PtrCBDLL* Binding, CbTable* Table, long RecNo) {
  return Binding->d4lockInternal(Table, RecNo, 1, 1);
}

double CbD4Position(TZQ1PtrCBDLL* Binding, CbTable* Table) {
  double value = 1.0;
  // A negative result or a value that is not finite is reported as 1.0, so callers can compute
  // with the position unchecked.
  if (Binding->d4position2(Table, &value) < 0 || !std::isfinite(value)) return 1.0;
  return value;
}

int CbD4Write(TZQ1PtrCBDLL* Binding, CbTable* Table, long RecNo) {
  return Binding->d4writeLow(Table, RecNo, 0, 1);
}

double CbExpr4Double(TZQ1PtrCBDLL* Binding, CbExprH* Expr) {
  // The engine's result code is not looked at; 0 is the answer when the call stores no value.
  double value = 0;
  Binding->expr4double2(Expr, &value);
  return value;
}

signed char CbExpr4Type(TZQ1PtrCBDLL* Binding, CbExprH* Expr) {
  return static_cast<signed char>(Binding->expr4typeCB(Expr));
}

void CbExpr4Free(TZQ1PtrCBDLL* Binding, CbExprH* Expr) { Binding->expr4freeCB(Expr); }

CbExprH* CbExpr4Parse(TZQ1PtrCBDLL* Binding, CbTable* Table, const std::string& Text) {
  return Binding->expr4parseLow(Table, Text.c_str(), nullptr);
}
