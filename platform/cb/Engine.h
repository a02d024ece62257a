// The engine's exported C functions: the operations the program calls through
// its binding (the library ZQ7CB04.DLL exports exactly these names). Handles
// are opaque pointers; result codes are in platform/cb/CbCodes.h.
#pragma once

#include <cstdint>

#if defined(__GNUC__)
// C linkage keeps the names unmangled, so the binding finds them exactly as written here; default
// visibility keeps them exported even when the library is compiled with hidden visibility.
#define CB_API extern "C" __attribute__((visibility("default")))
#else
#define CB_API extern "C"
#endif

// Declares the C surface of a table engine: a context holds the settings and the last error,
// tables live in a context, and field, index, tag and expression handles belong to a table. A
// program gets its context from code4initP, passes it to d4open or d4create, moves the table with
// calls such as d4top, d4skip or d4seek, and reads the current record through fields and
// expressions. Handles below a table point back to it, so they must not be used once the table is
// gone. Selecting a tag gives seeks the key order they search in.
struct CbContext;
struct CbTable;
struct CbFieldH;
struct CbIndexH;
struct CbTagH;
struct CbExprH;

// Field description for d4create and from d4fieldInfo.
struct CbFieldInfo {
  char* name;
  int16_t type;
  uint16_t len;
  uint16_t dec;
  uint16_t nulls;
};

// Tag description for d4create / i4create and from i4tagInfo.
struct CbTagInfo {
  // An entry with a null name ends an array of tags; i4tagInfo closes its result the same way.
  char* name;
  // Null is taken as an empty text when an index is made.
  const char* expression;
  // Null stands for no filter, both on the way in and in what i4tagInfo returns.
  const char* filter;
  // Making an index only tests this for nonzero and stores 25, so a tag described with 20 is
  // reported back as 25.
  int16_t unique;      // 0, or 25 / 20 for a unique tag
  // Tested for nonzero only: a 1 passed in is stored as 10.
  uint16_t descending; // 0, or 10 for a descending tag
};

// Context and settings. Setters return the previous value; -5 only asks.
CB_API CbContext* code4initP(void);
CB_API int code4initUndo(CbContext* c);
CB_API int code4close(CbContext* c);
CB_API int code4flush(CbContext* c);
CB_API int code4unlock(CbContext* c);
CB_API int code4errorCode(CbContext* c, int value);
CB_API int code4errExpr(CbContext* c, int value);
CB_API int code4errOff(CbContext* c, int value);
CB_API int code4errOpen(CbContext* c, int value);
CB_API int code4errCreate(CbContext* c, int value);
CB_API int code4errFieldName(CbContext* c, int value);
CB_API int code4errGo(CbContext* c, int value);
CB_API int code4errSkip(CbContext* c, int value);
// With a nonzero setting, d4tag and i4tag record an error for an unknown name; with 0 they just
// return null.
CB_API int code4errTagName(CbContext* c, int value);
// Decides what a write does with a duplicate of a unique key: 25 lets the record through, 20
// refuses it with a plain result code, and -340 refuses it and records an error.
CB_API int code4errDefaultUnique(CbContext* c, int value);
CB_API int code4singleOpen(CbContext* c, int value);
CB_API int code4log(CbContext* c, int value);
CB_API int code4logOpenOff(CbContext* c);
CB_API int code4unlockAutoSetCB(CbContext* c, int value);
CB_API int code4unlockAutoCB(CbContext* c);
CB_API int code4safety(CbContext* c, int value);
CB_API int code4codePage(CbContext* c, int value);
// Read when an index file is created, so set it before d4create or i4create; 1001 selects the
// general collation, other values the machine one.
CB_API int code4collatingSequence(CbContext* c, int value);
CB_API int code4accessMode(CbContext* c, int value);
CB_API int code4autoOpen(CbContext* c, int value);
CB_API int code4readOnly(CbContext* c, int value);
CB_API int code4lockAttempts(CbContext* c, int value);
CB_API int code4lockDelay(CbContext* c, int value);
CB_API int code4connect(CbContext* c, const char* server, const char* port, const char* user,
                        const char* password, const char* library);
CB_API const char* code4indexExtension(CbContext* c);
CB_API int code4tranStatusCB(CbContext* c);
// The text is kept in the context, one per context: copy it before asking for another.
CB_API const char* error4text(CbContext* c, long code);
CB_API int error4set(CbContext* c, int code);

// Tables.
CB_API CbTable* d4open(CbContext* c, const char* name);
CB_API CbTable* d4create(CbContext* c, const char* name, const CbFieldInfo* fields,
                         const CbTagInfo* tags);
CB_API int d4close(CbTable* d);
CB_API int d4remove(CbTable* d);
CB_API CbFieldInfo* d4fieldInfo(CbTable* d);
// Also releases the single block from i4tagInfo, names and expressions included.
CB_API void u4freeDefault(void* p);
CB_API int d4numFields(CbTable* d);
CB_API CbFieldH* d4fieldJ(CbTable* d, int j);
CB_API CbFieldH* d4field(CbTable* d, const char* name);
CB_API int d4fieldNumber(CbTable* d, const char* name);
CB_API unsigned d4recWidthLow(CbTable* d);
CB_API const char* d4fileName(CbTable* d);
CB_API const char* d4alias(CbTable* d);
// Asking for this pointer ends the reading of records in place: from then on each record is copied
// to the same buffer, so that the pointer keeps showing the current one.
CB_API char* d4recordLow(CbTable* d);
CB_API long d4recNoLow(CbTable* d);
CB_API long d4recCountDo(CbTable* d);
CB_API int d4top(CbTable* d);
CB_API int d4bottom(CbTable* d);
CB_API int d4skip(CbTable* d, long n);
CB_API int d4goLow(CbTable* d, long recNo, int goForWrite);
CB_API int d4goBof(CbTable* d);
CB_API int d4goEof(CbTable* d);
CB_API int d4bof(CbTable* d);
CB_API int d4eof(CbTable* d);
CB_API int d4deleted(CbTable* d);
CB_API void d4delete(CbTable* d);
CB_API void d4recall(CbTable* d);
CB_API void d4blank(CbTable* d);
CB_API int d4changed(CbTable* d, int flag);
CB_API int d4appendStart(CbTable* d, int useMemoEntries);
CB_API int d4append(CbTable* d);
CB_API int d4appendBlank(CbTable* d);
CB_API int d4writeLow(CbTable* d, long recNo, int unlock, int doLock);
CB_API int d4flush(CbTable* d);
CB_API int d4refresh(CbTable* d);
CB_API int d4refreshRecord(CbTable* d);
// optFlag 1: records are read in blocks also on a shared table (a lock reads
// again); 0 or -1: only on an exclusive or read-only table (the default).
CB_API int d4optimize(CbTable* d, int optFlag);
CB_API int d4pack(CbTable* d);
CB_API int d4zap(CbTable* d, long first, long last);
CB_API int d4memoCompress(CbTable* d);
CB_API int d4lockInternal(CbTable* d, long recNo, int lockType, int wait);
CB_API int d4lockAllInternal(CbTable* d, int lockType);
CB_API int d4lockAppendInternal(CbTable* d, int lockType);
CB_API int d4lockFile(CbTable* d);
CB_API int d4unlock(CbTable* d);
CB_API int d4position2(CbTable* d, double* value);
CB_API int d4positionSet(CbTable* d, double value);

// Indexes and tags (compound .CDX files).
CB_API int d4seek(CbTable* d, const char* key);
// Takes a key with zero bytes inside, since the length is given; a null key is accepted only when
// len is not positive.
CB_API int d4seekN(CbTable* d, const char* key, short len);
// For numeric and date tags only; a date is passed as its Julian day number.
CB_API int d4seekDouble(CbTable* d, double key);
CB_API CbIndexH* d4index(CbTable* d, const char* name);
CB_API CbTagH* d4tag(CbTable* d, const char* name);
CB_API CbTagH* d4tagDefault(CbTable* d);
// Start with a null tag and pass each result back in; null comes after the last tag of the last
// index.
CB_API CbTagH* d4tagNext(CbTable* d, CbTagH* tag);
CB_API CbTagH* d4tagSelected(CbTable* d);
// Null leaves no tag selected. The current record does not change.
CB_API int d4tagSelectP(CbTable* d, CbTagH* tag);
CB_API int d4reindex(CbTable* d);
// A null or empty name means the index beside the table with the same base name; an index already
// open is returned as the same handle.
CB_API CbIndexH* i4open(CbTable* d, const char* name);
// Replaces an open index of the same path: that handle and its tag handles are dead afterwards.
CB_API CbIndexH* i4create(CbTable* d, const char* name, const CbTagInfo* tags);
// Frees the handle together with its tag handles and deselects the table's tag if it came from
// this index.
CB_API int i4close(CbIndexH* i);
CB_API CbTagH* i4tag(CbIndexH* i, const char* name);
CB_API CbTagInfo* i4tagInfo(CbIndexH* i);
CB_API const char* i4fileName(CbIndexH* i);
CB_API int i4reindex(CbIndexH* i);
// The text belongs to the tag, which a reindex makes anew, so copy it if it is needed longer.
CB_API const char* t4alias(CbTagH* t);
CB_API const char* t4exprCB(CbTagH* t);
CB_API const char* t4filterCB(CbTagH* t);
CB_API int t4unique(CbTagH* t);

// Expressions over a table's current record.
CB_API CbExprH* expr4parseLow(CbTable* d, const char* text, CbTagH* tag);
CB_API void expr4freeCB(CbExprH* e);
// The text stays valid until the next expr4str on the same handle or until the handle is freed.
CB_API const char* expr4str(CbExprH* e);
// Gives 1 or 0, or a negative code when the expression is not logical, so test for a value above
// 0.
CB_API int expr4true(CbExprH* e);
CB_API int expr4lenCB(CbExprH* e);
CB_API int expr4typeCB(CbExprH* e);
CB_API int expr4double2(CbExprH* e, double* value);
CB_API const char* expr4source(CbExprH* e);

// Fields of the current record.
CB_API int f4assign(CbFieldH* f, const char* text);
CB_API int f4assignN(CbFieldH* f, const char* data, unsigned len);
CB_API int f4assignChar(CbFieldH* f, int c);
CB_API int f4assignDouble(CbFieldH* f, double value);
CB_API int f4assignLong(CbFieldH* f, long value);
CB_API int f4assignInt(CbFieldH* f, int value);
CB_API int f4assignField(CbFieldH* to, CbFieldH* from);
CB_API int f4assignNull(CbFieldH* f);
CB_API int f4blank(CbFieldH* f);
CB_API int f4char(CbFieldH* f);
CB_API char* f4ptr(CbFieldH* f);
CB_API char* f4data(CbFieldH* f);
CB_API int f4decimals(CbFieldH* f);
CB_API int f4double2(CbFieldH* f, double* value);
CB_API int f4int(CbFieldH* f);
CB_API long f4long(CbFieldH* f);
CB_API unsigned f4len(CbFieldH* f);
CB_API const char* f4name(CbFieldH* f);
CB_API int f4null(CbFieldH* f);
CB_API int f4number(CbFieldH* f);
CB_API const char* f4str(CbFieldH* f);
CB_API int f4true(CbFieldH* f);
CB_API int f4type(CbFieldH* f);
CB_API long f4memoLen(CbFieldH* f);
CB_API const char* f4memoStr(CbFieldH* f);
CB_API const char* f4memoPtr(CbFieldH* f);
CB_API int f4memoAssign(CbFieldH* f, const char* text);
CB_API int f4memoAssignN(CbFieldH* f, const char* data, unsigned len);
CB_API void f4memoFree(CbFieldH* f);

// Dates: Julian day numbers and "YYYYMMDD" texts.
CB_API long date4long(const char* text);
CB_API void date4assignLow(char* text, long julian, int isOle);
CB_API void date4today(char* text);
