// Parsed expressions over a table's current record.
#include <cstring>

#include "platform/cb/CbCodes.h"
#include "platform/cb/EngineImpl.h"
#include "platform/cb/KeyExpr.h"

// Evaluates parsed expressions against whatever record the table holds at the moment of the call.
// expr4parseLow ties the parsed form to its table, and the evaluating calls fetch the record
// through Current, so one handle serves while the table moves. The handle does not own the table,
// which must outlive its use.
struct CbExprH {
  CbTable* table = nullptr;
  std::unique_ptr<KeyExpr> expr;
  std::string value;  // expr4str's copy
};

namespace {
KeyExprRecord Current(const CbExprH* e) {
  KeyExprRecord r;
  r.data = e->table->Rec();
  // recNo is 0 while a record is being appended, and the expression then sees record number 0.
  r.recNo = e->table->recNo > 0 ? static_cast<uint32_t>(e->table->recNo) : 0;
  return r;
}
}  // namespace

CB_API CbExprH* expr4parseLow(CbTable* d, const char* text, CbTagH*) {
  if (!d || !text) return nullptr;
  int err = 0;
  auto ex = KeyExpr::Parse(text, d->Layout().fields, &err);
  if (!ex) {
    d->ctx->Fail(cbErrExpr);
    return nullptr;
  }
  auto* e = new CbExprH();
  e->table = d;
  e->expr = std::move(ex);
  return e;
}

CB_API void expr4freeCB(CbExprH* e) { delete e; }

CB_API const char* expr4str(CbExprH* e) {
  if (!e) return nullptr;
  // Kept in the handle because the returned pointer must outlive this call.
  e->value = e->expr->EvalText(Current(e));
  return e->value.c_str();
}

CB_API int expr4true(CbExprH* e) {
  if (!e) return cbErrParm;
  if (e->expr->Type() != 'L') return e->table->ctx->Fail(cbErrExpr);
  return e->expr->EvalBool(Current(e)) ? 1 : 0;
}

CB_API int expr4lenCB(CbExprH* e) { return e ? static_cast<int>(e->expr->Length()) : cbErrParm; }
CB_API int expr4typeCB(CbExprH* e) { return e ? e->expr->Type() : cbErrParm; }

CB_API int expr4double2(CbExprH* e, double* value) {
  if (!e || !value) return cbErrParm;
  *value = e->expr->EvalDouble(Current(e));
  return 0;
}

CB_API const char* expr4source(CbExprH* e) { return e ? e->expr->Text().c_str() : nullptr; }
