// Fuzz target over the xBase engine's readers: tables, memo files, compound
// indexes, NTX indexes and key expressions. Whatever the bytes, every call must
// come back with a result code; a crash, a sanitizer report or a hang is an
// engine fault.
//
// Input layout: the first byte chooses the case, the rest holds the files.
//   0  the rest is a table (.DBF) alone
//   1  files: table, .FPT memo
//   2  files: table, .DBT memo
//   3  files: table, .CDX production index, .FPT memo (the memo optional)
//   4  the rest is an .NTX index, walked beside a small fixed table
//   5  the rest is an expression, parsed and evaluated over a small fixed table
//   6  files: table, .CDX production index, .FPT memo, opened for writing:
//      records are edited and appended (keys and memos change), the memo
//      file is compressed, then the whole is read again
// "files" are chunks of a 4-byte little-endian length and the bytes; a length
// beyond the input takes what is left, a missing chunk is an empty file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/cb/CbCodes.h"
#include "platform/cb/Engine.h"
#include "platform/cb/Ntx.h"

namespace {

namespace fs = std::filesystem;

// A bad result is any value outside the engine's codes; the walk stops on it.
[[noreturn]] void Fault(const char* what, long value) {
  std::fprintf(stderr, "cb_fuzz: %s gave %ld\n", what, value);
  std::abort();
}

// Never destroyed: the exit handler that removes the folder still needs it.
const std::string& Scratch() {
  static const std::string* dir = [] {
    fs::path p = fs::temp_directory_path() / ("cb_fuzz." + std::to_string(::getpid()));
    fs::create_directories(p);
    auto* s = new std::string(p.string());
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(Scratch(), ec);
    });
    return s;
  }();
  return *dir;
}

void Save(const std::string& name, const uint8_t* data, size_t size) {
  std::string path = Scratch() + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) Fault("scratch file", 0);
  if (size && std::fwrite(data, 1, size, f) != size) Fault("scratch write", 0);
  std::fclose(f);
}

void Clear() {
  for (const char* n : {"T.DBF", "T.FPT", "T.DBT", "T.CDX", "T.NTX"}) {
    std::string path = Scratch() + "/" + n;
    ::unlink(path.c_str());
  }
}

struct Chunk {
  const uint8_t* data = nullptr;
  size_t size = 0;
};

std::vector<Chunk> Split(const uint8_t* data, size_t size, size_t count) {
  std::vector<Chunk> out(count);
  for (size_t i = 0; i < count && size >= 4; ++i) {
    size_t len = data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<size_t>(data[3]) << 24);
    data += 4;
    size -= 4;
    if (len > size) len = size;
    out[i] = {data, len};
    data += len;
    size -= len;
  }
  return out;
}

void CheckCode(const char* what, long rc) {
  if (rc > 0 && rc != cbR4After && rc != cbR4Eof && rc != cbR4Bof && rc != cbR4Entry &&
      rc != cbR4Unique && rc != cbR4UniqueContinue && rc != cbR4Locked)
    Fault(what, rc);
}

// Hold: also through the record's address (from then on the engine copies
// every record into its own buffer; before, it reads them where they lie).
void ReadRecord(CbTable* d, bool Hold) {
  int n = d4numFields(d);
  if (n < 0) Fault("d4numFields", n);
  unsigned width = d4recWidthLow(d);
  char* rec = Hold ? d4recordLow(d) : nullptr;
  if (rec && width) {
    volatile char sink = 0;
    for (unsigned i = 0; i < width; ++i) sink = sink ^ rec[i];
  }
  d4deleted(d);
  for (int j = 1; j <= n; ++j) {
    CbFieldH* f = d4fieldJ(d, j);
    if (!f) Fault("d4fieldJ", j);
    f4name(f);
    const char* s = f4str(f);
    if (!s) Fault("f4str", j);
    unsigned len = f4len(f);
    char* p = Hold ? f4ptr(f) : nullptr;
    if (p) {
      volatile char sink = 0;
      for (unsigned i = 0; i < len; ++i) sink = sink ^ p[i];
    }
    double v = 0;
    f4double2(f, &v);
    f4long(f);
    f4true(f);
    f4null(f);
    f4char(f);
    int type = f4type(f);
    if (type == 'M' || type == 'G' || type == 'B' || type == 'W') {
      long ml = f4memoLen(f);
      const char* m = f4memoPtr(f);
      if (ml > 0 && m) {
        volatile char sink = 0;
        sink = sink ^ m[0] ^ m[ml - 1];
      }
      f4memoStr(f);
      f4memoFree(f);
    }
  }
}

// Walks the table (or the selected tag) forward and back, bounded by the
// record count: a damaged index must not lead the walk round in a loop.
void Walk(CbContext* c, CbTable* d) {
  long count = d4recCountDo(d);
  if (count < 0) {
    error4set(c, 0);
    return;
  }
  long bound = count + 2;
  long steps = 0;
  int rc = d4top(d);
  CheckCode("d4top", rc);
  for (; rc == 0 && steps < bound; ++steps) {
    ReadRecord(d, false);
    double pos = 0;
    d4position2(d, &pos);
    rc = d4skip(d, 1);
    CheckCode("d4skip", rc);
  }
  error4set(c, 0);
  rc = d4bottom(d);
  CheckCode("d4bottom", rc);
  for (steps = 0; rc == 0 && steps < bound; ++steps) {
    ReadRecord(d, true);
    rc = d4skip(d, -1);
    CheckCode("d4skip back", rc);
  }
  error4set(c, 0);
  d4positionSet(d, 0.5);
  error4set(c, 0);
}

void Seeks(CbContext* c, CbTable* d) {
  for (const char* key : {"", "A", "0001", "ZZZZZZZZZZ", "20240101", " "}) {
    CheckCode("d4seek", d4seek(d, key));
    error4set(c, 0);
  }
  CheckCode("d4seekN", d4seekN(d, "\xFF\xFF\xFF", 3));
  error4set(c, 0);
  for (double v : {0.0, -1.0, 1e6, 2451545.0}) {
    CheckCode("d4seekDouble", d4seekDouble(d, v));
    error4set(c, 0);
  }
}

void WalkTags(CbContext* c, CbTable* d) {
  // The tag list itself may be damaged: bound it too.
  int tags = 0;
  for (CbTagH* t = d4tagNext(d, nullptr); t && tags < 64; t = d4tagNext(d, t), ++tags) {
    t4alias(t);
    t4exprCB(t);
    t4filterCB(t);
    t4unique(t);
    CheckCode("d4tagSelectP", d4tagSelectP(d, t));
    Walk(c, d);
    Seeks(c, d);
  }
  d4tagSelectP(d, nullptr);
  error4set(c, 0);
}

CbContext* NewContext(bool autoOpen) {
  CbContext* c = code4initP();
  if (!c) Fault("code4initP", 0);
  code4errOff(c, 1);
  code4readOnly(c, 1);
  code4autoOpen(c, autoOpen ? 1 : 0);
  code4lockAttempts(c, 1);
  return c;
}

CbTable* Open(CbContext* c, const std::string& name) {
  std::string path = Scratch() + "/" + name;
  CbTable* d = d4open(c, path.c_str());
  if (!d) {
    int code = code4errorCode(c, 0);
    if (code >= 0) Fault("d4open failed with", code);
  }
  return d;
}

// Table, fields, records; with index (production or named) walks every tag.
void ReadTable(bool autoOpen, bool openIndex) {
  CbContext* c = NewContext(autoOpen);
  if (CbTable* d = Open(c, "T.DBF")) {
    CbFieldInfo* info = d4fieldInfo(d);
    if (info) u4freeDefault(info);
    d4alias(d);
    d4fileName(d);
    Walk(c, d);
    d4goLow(d, 0, 0);
    d4goLow(d, d4recCountDo(d) + 1, 0);
    d4goLow(d, 1, 0);
    error4set(c, 0);
    if (openIndex) {
      std::string cdx = Scratch() + "/T.CDX";
      CbIndexH* i = i4open(d, cdx.c_str());
      if (!i && code4errorCode(c, 0) >= 0) Fault("i4open failed with", code4errorCode(c, 0));
      if (i) {
        if (CbTagInfo* ti = i4tagInfo(i)) u4freeDefault(ti);
      }
      error4set(c, 0);
    }
    if (autoOpen || openIndex) WalkTags(c, d);
    d4close(d);
  }
  code4initUndo(c);
}

// A small fixed table with a memo: the NTX and expression cases run over it.
bool MakeFixedTable() {
  for (const char* n : {"F.DBF", "F.FPT", "F.DBT"}) ::unlink((Scratch() + "/" + n).c_str());
  CbContext* c = code4initP();
  code4errOff(c, 1);
  code4safety(c, 0);
  char n1[] = "CODI", n2[] = "NOM", n3[] = "IMPORT", n4[] = "DATA", n5[] = "ACTIU", n6[] = "NOTES";
  CbFieldInfo fields[] = {{n1, 'C', 10, 0, 0}, {n2, 'C', 20, 0, 0}, {n3, 'N', 12, 2, 0},
                          {n4, 'D', 8, 0, 0},  {n5, 'L', 1, 0, 0},  {n6, 'M', 10, 0, 0},
                          {nullptr, 0, 0, 0, 0}};
  std::string path = Scratch() + "/F.DBF";
  CbTable* d = d4create(c, path.c_str(), fields, nullptr);
  if (!d) {
    code4initUndo(c);
    return false;
  }
  const char* names[] = {"alfa", "BETA", "gamma", "", "Delta"};
  for (int r = 0; r < 5; ++r) {
    d4appendStart(d, 0);
    d4blank(d);
    char codi[16];
    std::snprintf(codi, sizeof codi, "%04d", r * 7);
    f4assign(d4fieldJ(d, 1), codi);
    f4assign(d4fieldJ(d, 2), names[r]);
    f4assignDouble(d4fieldJ(d, 3), r * 12.5 - 10);
    f4assign(d4fieldJ(d, 4), r == 3 ? "        " : "20240229");
    f4assign(d4fieldJ(d, 5), r % 2 ? "T" : "F");
    f4memoAssign(d4fieldJ(d, 6), r == 2 ? "" : names[r]);
    d4append(d);
  }
  d4close(d);
  code4initUndo(c);
  return true;
}

const std::string& FixedTableImage(const char* ext) {
  static std::string dbf, dbt;
  static bool made = [] {
    if (!MakeFixedTable()) Fault("fixed table", 0);
    auto load = [](const std::string& p) {
      std::string out;
      if (FILE* f = std::fopen(p.c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
        std::fclose(f);
      }
      return out;
    };
    dbf = load(Scratch() + "/F.DBF");
    dbt = load(Scratch() + "/F.FPT");
    if (dbt.empty()) dbt = load(Scratch() + "/F.DBT");
    return true;
  }();
  (void)made;
  return std::strcmp(ext, "DBF") == 0 ? dbf : dbt;
}

// The fixed table as the files T.DBF and its memo, copied from the images.
void WriteFixedTable() {
  const std::string& dbf = FixedTableImage("DBF");
  const std::string& memo = FixedTableImage("MEMO");
  Save("T.DBF", reinterpret_cast<const uint8_t*>(dbf.data()), dbf.size());
  Save("T.FPT", reinterpret_cast<const uint8_t*>(memo.data()), memo.size());
  Save("T.DBT", reinterpret_cast<const uint8_t*>(memo.data()), memo.size());
}

void RunNtx(const uint8_t* data, size_t size) {
  Save("T.NTX", data, size);
  WriteFixedTable();
  NtxIndex ntx;
  if (ntx.Open(Scratch() + "/T.NTX") != 0) return;
  ntx.Expression();
  int keyLen = ntx.KeyLength();
  if (keyLen < 0) Fault("NTX key length", keyLen);
  CbContext* c = NewContext(false);
  CbTable* d = Open(c, "T.DBF");
  long count = d ? d4recCountDo(d) : 0;
  // Each entry leads to its record, the way the converter reads a table in
  // index order; a record number past the end is an error code.
  long visits = 0;
  int rc = ntx.Walk([&](const uint8_t* key, uint32_t recNo) {
    volatile uint8_t sink = 0;
    for (int i = 0; i < keyLen; ++i) sink = sink ^ key[i];
    if (d) {
      int go = d4goLow(d, static_cast<long>(recNo), 0);
      CheckCode("d4goLow", go);
      if (go == 0) ReadRecord(d, false);
      error4set(c, 0);
    }
    return ++visits < 100000 + count;
  });
  if (rc > 0) Fault("NtxIndex::Walk", rc);
  std::vector<std::pair<std::string, uint32_t>> entries;
  ntx.Entries(entries);
  if (d) d4close(d);
  code4initUndo(c);
}

void RunExpression(const uint8_t* data, size_t size) {
  WriteFixedTable();
  std::string text(reinterpret_cast<const char*>(data), size);
  CbContext* c = NewContext(false);
  if (CbTable* d = Open(c, "T.DBF")) {
    CbExprH* e = expr4parseLow(d, text.c_str(), nullptr);
    if (e) {
      expr4source(e);
      int len = expr4lenCB(e);
      expr4typeCB(e);
      long bound = d4recCountDo(d) + 2;
      long steps = 0;
      for (int rc = d4top(d); rc == 0 && steps < bound; rc = d4skip(d, 1), ++steps) {
        const char* s = expr4str(e);
        if (s && len > 0) {
          volatile char sink = 0;
          for (int i = 0; i < len; ++i) sink = sink ^ s[i];
        }
        double v = 0;
        expr4double2(e, &v);
        expr4true(e);
        error4set(c, 0);
      }
      expr4freeCB(e);
    }
    d4close(d);
  }
  code4initUndo(c);
}

// Writes into the damaged files: every write comes back with a code, and
// what the engine wrote still reads back.
void EditTable() {
  CbContext* c = code4initP();
  if (!c) Fault("code4initP", 0);
  code4errOff(c, 1);
  code4accessMode(c, 1);
  code4lockAttempts(c, 1);
  if (CbTable* d = Open(c, "T.DBF")) {
    int n = d4numFields(d);
    long count = d4recCountDo(d);
    for (long r = 1; r <= count && r <= 4; ++r) {
      if (d4goLow(d, r, 1) != 0) {
        error4set(c, 0);
        continue;
      }
      for (int j = 1; j <= n; ++j) {
        CbFieldH* f = d4fieldJ(d, j);
        int type = f4type(f);
        if (type == 'C') f4assign(f, r % 2 ? "Zz" : "");
        else if (type == 'N' || type == 'F') f4assignDouble(f, static_cast<double>(r) * 3.5);
        else if (type == 'M') f4memoAssign(f, r % 2 ? "short" : std::string(700, 'm').c_str());
      }
      CheckCode("d4writeLow", d4writeLow(d, r, 0, 1));
      d4changed(d, 0);
      error4set(c, 0);
    }
    // A copy of the first record, memo pointers and all.
    if (count > 0 && d4goLow(d, 1, 1) == 0) {
      std::string image(d4recordLow(d), d4recWidthLow(d));
      if (d4appendStart(d, 0) == 0) {
        std::memcpy(d4recordLow(d), image.data(), image.size());
        CheckCode("d4append", d4append(d));
        d4changed(d, 0);
      }
    }
    error4set(c, 0);
    CheckCode("d4memoCompress", d4memoCompress(d));
    error4set(c, 0);
    Walk(c, d);
    WalkTags(c, d);
    d4close(d);
  }
  code4initUndo(c);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  int kind = data[0] % 7;
  ++data;
  --size;
  Clear();
  switch (kind) {
    case 0:
      Save("T.DBF", data, size);
      ReadTable(false, false);
      break;
    case 1:
    case 2: {
      auto files = Split(data, size, 2);
      Save("T.DBF", files[0].data, files[0].size);
      Save(kind == 1 ? "T.FPT" : "T.DBT", files[1].data, files[1].size);
      ReadTable(false, false);
      break;
    }
    case 3: {
      auto files = Split(data, size, 3);
      Save("T.DBF", files[0].data, files[0].size);
      Save("T.CDX", files[1].data, files[1].size);
      if (files[2].size) Save("T.FPT", files[2].data, files[2].size);
      ReadTable(true, false);
      ReadTable(false, true);
      break;
    }
    case 4:
      RunNtx(data, size);
      break;
    case 5:
      RunExpression(data, size);
      break;
    case 6: {
      auto files = Split(data, size, 3);
      Save("T.DBF", files[0].data, files[0].size);
      Save("T.CDX", files[1].data, files[1].size);
      if (files[2].size) Save("T.FPT", files[2].data, files[2].size);
      EditTable();
      break;
    }
  }
  return 0;
}
