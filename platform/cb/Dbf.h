// A .DBF table file: header, field descriptors and records, read and written
// with positioned I/O. Knows nothing of memos or indexes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/cb/DbfTypes.h"

struct DbfOpenMode {
  bool readOnly = false;
  bool exclusive = false;
};

class DbfFile {
 public:
  DbfFile() = default;
  ~DbfFile();
  DbfFile(const DbfFile&) = delete;
  DbfFile& operator=(const DbfFile&) = delete;

  // Opens and checks the header; 0 or a negative code (cbErrOpen when the
  // file cannot be opened, cbErrData when the header does not fit the file).
  int Open(const std::string& path, DbfOpenMode mode);
  // Creates a new table (fails when the file exists and safety is on).
  // version 0 picks 0xF5 with memo fields, 0x30 with binary fields, else 0x03.
  int Create(const std::string& path, const std::vector<CbField>& fields, uint8_t version,
             uint8_t codePageByte, bool safety);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  const std::string& Path() const { return path_; }
  int Fd() const { return fd_; }
  const CbRecordLayout& Layout() const { return layout_; }
  uint8_t Version() const { return version_; }
  uint32_t HeaderLength() const { return headerLen_; }
  bool HasMemoFile() const;      // the header says a memo file belongs to the table
  bool MemoIsFpt() const;        // FoxPro memo (.FPT) rather than dBASE (.DBT)
  bool MemoIsDbase4() const;     // dBASE IV style .DBT
  bool IsVisualFoxPro() const { return version_ == 0x30 || version_ == 0x31 || version_ == 0x32; }
  bool ReadOnly() const { return mode_.readOnly; }
  bool Exclusive() const { return mode_.exclusive; }
  uint8_t TableFlags() const { return tableFlags_; }

  // Record count: the cached value, or re-read from the header (shared use).
  uint32_t RecCount() const { return recCount_; }
  int RefreshRecCount();
  // Whole records past the header's count, as an append killed between the
  // record and the count leaves them (an exclusive table writes its count
  // only when it closes): read-only and shared opens go by the count.
  uint32_t RecordsPastCount() const { return pastCount_; }
  // Alone on the file: the count is read again and the whole records past
  // it become the table's, the count written at once; *Adopted gets how many.
  int AdoptRecordsPastCount(uint32_t* Adopted);

  // Reads record recNo (1-based) into buf (Layout().width bytes).
  int ReadRecord(uint32_t recNo, uint8_t* buf);
  // The record where the block read ahead holds it, or null (then
  // ReadRecord): walking a table in record order, every record but a
  // block's first is copied from there without a call.
  const uint8_t* CachedRecord(uint32_t recNo) {
    if (!readAhead_ || recNo - cacheFirst_ >= cacheCount_ || recNo < 1 || recNo > recCount_) return nullptr;
    lastRead_ = recNo;
    return cache_.data() + static_cast<size_t>(recNo - cacheFirst_) * layout_.width;
  }
  int WriteRecord(uint32_t recNo, const uint8_t* buf);
  // Appends after the last record and writes the new count; *recNo receives it.
  int AppendRecord(const uint8_t* buf, uint32_t* recNo);
  // Removes deleted records; keeps memo blocks where they are.
  int Pack();
  // Removes every record.
  int Zap();
  // Writes the header (count and date of last update).
  int WriteHeader();
  // Sets the production index flag byte of the header.
  int SetTableFlags(uint8_t flags);

  // Read-ahead for sequential reading; dropped on any write.
  void SetReadAhead(bool on);
  // Hook is called before the block read ahead is read again or let go:
  // what points into it (CachedRecord) is about to change.
  void OnRefill(void (*Hook)(void*), void* Context) {
    refillHook_ = Hook;
    refillContext_ = Context;
  }

 private:
  int ParseHeader(const std::vector<uint8_t>& head, uint64_t fileSize);
  // How many whole records lie past the count in a file of fileSize bytes
  // (into pastCount_); cbErrData when what lies there fits no record.
  int CountRecordsPastCount(uint64_t fileSize);
  void DropCache() { cacheFirst_ = 0; cacheCount_ = 0; }

  int fd_ = -1;
  std::string path_;
  DbfOpenMode mode_;
  uint8_t version_ = 0;
  uint8_t tableFlags_ = 0;
  uint32_t headerLen_ = 0;
  uint32_t recCount_ = 0;
  uint32_t pastCount_ = 0;
  CbRecordLayout layout_;
  bool dirtyHeader_ = false;
  bool readAhead_ = false;
  std::vector<uint8_t> cache_;
  uint32_t cacheFirst_ = 0;
  uint32_t cacheCount_ = 0;
  uint32_t lastRead_ = 0;  // blocks are read only for the record after it
  void (*refillHook_)(void*) = nullptr;
  void* refillContext_ = nullptr;
};

// Field value helpers over a record buffer.
std::string CbFieldBytes(const CbField& f, const uint8_t* record);
void CbFieldSetBytes(const CbField& f, uint8_t* record, const char* data, size_t len);
// Right-aligned number with the field's decimals; asterisks when too wide.
void CbFormatNumber(const CbField& f, uint8_t* record, double value);
double CbParseNumber(const char* p, size_t len);
// Julian day number of a "YYYYMMDD" text: 0 for blank, -1 when not a date.
long CbDateToJulian(const char* text);
// "YYYYMMDD" of a Julian day number; eight blanks for 0 or less.
void CbJulianToDate(long julian, char out[8]);
