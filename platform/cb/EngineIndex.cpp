// Index side of the engine: compound index files attached to a table.
#include "platform/cb/CbCodes.h"
#include "platform/cb/EngineImpl.h"

struct CbTagH {
  CbIndexH* index = nullptr;
};
struct CbIndexH {
  CbTable* table = nullptr;
  std::string path;
};

CbTable::CbTable() = default;
CbTable::~CbTable() = default;

int CbIndexOpenProduction(CbTable*) { return 0; }
int CbIndexCreateProduction(CbTable*, const CbTagInfo*) { return cbErrIndex; }
void CbIndexCloseAll(CbTable* d) {
  d->selected = nullptr;
  d->indexes.clear();
}
int CbIndexCheckUnique(CbTable*, long, const uint8_t*) { return 0; }
int CbIndexAdd(CbTable*, long, const uint8_t*) { return 0; }
int CbIndexChange(CbTable*, long, const uint8_t*, const uint8_t*) { return 0; }
int CbIndexRebuildAll(CbTable*) { return 0; }
int CbTagTop(CbTable* d) { return d->ctx->Fail(cbErrIndex); }
int CbTagBottom(CbTable* d) { return d->ctx->Fail(cbErrIndex); }
int CbTagSkip(CbTable* d, long) { return d->ctx->Fail(cbErrIndex); }
int CbTagPosition(CbTable* d, double*) { return d->ctx->Fail(cbErrIndex); }
int CbTagPositionSet(CbTable* d, double) { return d->ctx->Fail(cbErrIndex); }

CB_API int d4seek(CbTable* d, const char*) { return d ? d->ctx->Fail(cbErrIndex) : cbErrParm; }
CB_API int d4seekN(CbTable* d, const char*, short) { return d ? d->ctx->Fail(cbErrIndex) : cbErrParm; }
CB_API int d4seekDouble(CbTable* d, double) { return d ? d->ctx->Fail(cbErrIndex) : cbErrParm; }
CB_API CbIndexH* d4index(CbTable*, const char*) { return nullptr; }
CB_API CbTagH* d4tag(CbTable*, const char*) { return nullptr; }
CB_API CbTagH* d4tagDefault(CbTable*) { return nullptr; }
CB_API CbTagH* d4tagNext(CbTable*, CbTagH*) { return nullptr; }
CB_API CbTagH* d4tagSelected(CbTable* d) { return d ? d->selected : nullptr; }
CB_API int d4tagSelectP(CbTable* d, CbTagH* t) {
  if (!d) return cbErrParm;
  d->selected = t;
  return 0;
}
CB_API int d4reindex(CbTable* d) { return d ? CbIndexRebuildAll(d) : cbErrParm; }
CB_API CbIndexH* i4open(CbTable* d, const char*) {
  if (d) d->ctx->Fail(cbErrIndex);
  return nullptr;
}
CB_API CbIndexH* i4create(CbTable* d, const char*, const CbTagInfo*) {
  if (d) d->ctx->Fail(cbErrIndex);
  return nullptr;
}
CB_API int i4close(CbIndexH*) { return 0; }
CB_API CbTagH* i4tag(CbIndexH*, const char*) { return nullptr; }
CB_API CbTagInfo* i4tagInfo(CbIndexH*) { return nullptr; }
CB_API const char* i4fileName(CbIndexH* i) { return i ? i->path.c_str() : nullptr; }
CB_API int i4reindex(CbIndexH*) { return 0; }
CB_API const char* t4alias(CbTagH*) { return nullptr; }
CB_API const char* t4exprCB(CbTagH*) { return nullptr; }
CB_API const char* t4filterCB(CbTagH*) { return nullptr; }
CB_API int t4unique(CbTagH*) { return 0; }
