#include "platform/cb/Dbf.h"
#include "platform/cb/ByteIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <system_error>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/cb/CbCodes.h"
#include "platform/rtl/NumberText.h"

namespace {

using namespace cbio;



std::string FieldName(const uint8_t* p, size_t max) {
  size_t n = 0;
  while (n < max && p[n] != 0) ++n;
  std::string s(reinterpret_cast<const char*>(p), n);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

bool IsBinaryType(char t) { return t == 'I' || t == 'B' || t == 'T' || t == 'Y'; }

// Binary B fields are doubles in Visual FoxPro tables but numbers as text in
// dBASE ones, so the kind of a 'B' field depends on the table version.
void AssignOffsets(CbRecordLayout& layout, std::vector<CbField>& all) {
  uint32_t off = 1;
  for (auto& f : all) {
    f.offset = off;
    off += f.len;
  }
  layout.fields.clear();
  int nullBit = 0;
  for (auto& f : all) {
    if (f.type == '0') {
      layout.nullFlagsOffset = static_cast<int>(f.offset);
      layout.nullFlagsLen = f.len;
      continue;
    }
    layout.fields.push_back(f);
  }
  // Visual FoxPro numbers the bits in field order: a nullable field takes one
  // bit, a varchar/varbinary field one more for its length flag.
  for (auto& f : layout.fields) {
    if (f.type == 'V' || f.type == 'Q') f.varBit = nullBit++;
    if (f.flags & CbFieldNullable) f.nullBit = nullBit++;
    if (f.nullBit >= 0 && layout.nullFlagsOffset >= 0 && f.nullBit / 8 < layout.nullFlagsLen)
      f.nullByte = layout.nullFlagsOffset + f.nullBit / 8;
  }
}

}  // namespace

DbfFile::~DbfFile() { Close(); }

void DbfFile::Close() {
  if (fd_ >= 0) {
    if (dirtyHeader_) WriteHeader();
    ::close(fd_);
  }
  fd_ = -1;
  if (refillHook_) refillHook_(refillContext_);
  DropCache();
}

bool DbfFile::HasMemoFile() const {
  switch (version_) {
    case 0x83: case 0x8B: case 0x8C: case 0xF5: case 0xE5: case 0xFB: return true;
    default: break;
  }
  if (IsVisualFoxPro() && (tableFlags_ & 0x02)) return true;
  for (const auto& f : layout_.fields)
    if (f.type == 'M' || f.type == 'G' || (f.type == 'B' && !IsVisualFoxPro()) || f.type == 'W')
      return true;
  return false;
}

bool DbfFile::MemoIsFpt() const {
  return version_ == 0xF5 || version_ == 0xE5 || version_ == 0xFB || IsVisualFoxPro();
}
bool DbfFile::MemoIsDbase4() const { return version_ == 0x8B || version_ == 0x8C; }

int DbfFile::Open(const std::string& path, DbfOpenMode mode) {
  Close();
  path_ = path;
  mode_ = mode;
  int fd = ::open(path.c_str(), (mode.readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
  if (fd < 0) return cbErrOpen;
  struct stat st{};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return cbErrOpen;
  }
  uint64_t size = static_cast<uint64_t>(st.st_size);
  uint8_t first[32]{};
  if (size < 32 || !ReadAll(fd, first, 32, 0)) {
    ::close(fd);
    return cbErrData;
  }
  uint32_t hlen = (first[0] == 0x02) ? 521u : Le16(first + 8);
  if (hlen < 32 || hlen > size) {
    ::close(fd);
    return cbErrData;
  }
  std::vector<uint8_t> head(hlen);
  if (!ReadAll(fd, head.data(), hlen, 0)) {
    ::close(fd);
    return cbErrData;
  }
  fd_ = fd;
  int rc = ParseHeader(head, size);
  // A writer appending to a shared table writes the record before the
  // count: give it a moment before calling the count wrong.
  for (int again = 0; rc == cbErrData && again < 5 && !mode.exclusive; ++again) {
    struct timespec ts{0, 20 * 1000 * 1000};
    nanosleep(&ts, nullptr);
    if (fstat(fd, &st) != 0 || !ReadAll(fd, head.data(), hlen, 0)) break;
    size = static_cast<uint64_t>(st.st_size);
    rc = ParseHeader(head, size);
  }
  if (rc != 0) {
    ::close(fd_);
    fd_ = -1;
  }
  return rc;
}

int DbfFile::ParseHeader(const std::vector<uint8_t>& head, uint64_t fileSize) {
  const uint8_t* h = head.data();
  version_ = h[0];
  std::vector<CbField> all;
  uint32_t width;
  if (version_ == 0x02) {
    // dBASE II: 16-bit count at 1, width at 6, 16-byte descriptors from 8.
    recCount_ = Le16(h + 1);
    width = Le16(h + 6);
    headerLen_ = 521;
    for (size_t pos = 8; pos + 16 <= head.size() && h[pos] != 0x0D; pos += 16) {
      CbField f;
      f.name = FieldName(h + pos, 11);
      f.type = static_cast<char>(h[pos + 11]);
      f.len = h[pos + 12];
      f.dec = h[pos + 15];
      all.push_back(f);
    }
    tableFlags_ = 0;
  } else {
    recCount_ = Le32(h + 4);
    headerLen_ = Le16(h + 8);
    width = Le16(h + 10);
    tableFlags_ = h[28];
    bool level7 = (version_ & 0x07) == 0x04;
    size_t start = level7 ? 68 : 32, step = level7 ? 48 : 32;
    size_t pos = start;
    for (; pos + step <= head.size() && h[pos] != 0x0D; pos += step) {
      CbField f;
      if (level7) {
        f.name = FieldName(h + pos, 32);
        f.type = static_cast<char>(h[pos + 32]);
        f.len = h[pos + 33];
        f.dec = h[pos + 34];
      } else {
        f.name = FieldName(h + pos, 11);
        f.type = static_cast<char>(h[pos + 11]);
        f.len = h[pos + 16];
        f.dec = h[pos + 17];
        f.flags = h[pos + 18];
      }
      all.push_back(f);
    }
    if (!IsVisualFoxPro())
      for (auto& f : all) f.flags = 0;
    // The records start where the descriptors end (after the terminator, or
    // after a 263-byte backlink): any other length would read every record
    // shifted.
    if (pos >= head.size() || h[pos] != 0x0D) return cbErrData;
    if (!level7) {
      size_t extra = headerLen_ < pos + 1 ? 0 : headerLen_ - (pos + 1);
      // 263 bytes: the backlink of Visual FoxPro, which some writers also
      // give FoxPro 2 tables.
      bool fits = extra <= 1 || extra == 263 || extra == 264;
      if (!fits) return cbErrData;
    }
  }
  if (width < 1) return cbErrData;
  // Character fields longer than 255 keep the high byte of their length in
  // the decimals byte (Clipper, FoxPro); take it only when the widths agree.
  uint32_t sum = 1, sumWide = 1;
  for (auto& f : all) {
    sum += f.len;
    sumWide += (f.type == 'C') ? (f.len | (f.dec << 8)) : f.len;
  }
  if (sum != width && sumWide == width) {
    for (auto& f : all)
      if (f.type == 'C') {
        f.len = static_cast<uint16_t>(f.len | (f.dec << 8));
        f.dec = 0;
      }
    sum = sumWide;
  }
  if (sum > width) return cbErrData;
  // Dates and binary numbers are read at their fixed widths, every field at
  // least its first byte: a narrower field is a damaged header, not a licence
  // to read past the record.
  for (const auto& f : all) {
    uint16_t fixed = (f.type == 'I') ? 4 : (f.type == 'B' || f.type == 'Y' || f.type == 'T' || f.type == 'D') ? 8 : 1;
    if (f.len < fixed) return cbErrData;
  }
  for (auto& f : all) {
    if (IsBinaryType(f.type) && IsVisualFoxPro()) f.flags |= CbFieldBinary;
  }
  layout_ = CbRecordLayout{};
  layout_.width = width;
  AssignOffsets(layout_, all);
  // The records the header claims must be in the file: a larger count means
  // a damaged header, never a read past the end.
  uint64_t need = static_cast<uint64_t>(headerLen_) + static_cast<uint64_t>(recCount_) * width;
  if (need > fileSize) return cbErrData;
  // dBASE II files come in whole blocks and may run past their records.
  if (version_ == 0x02) return 0;
  return CountRecordsPastCount(fileSize);
}

int DbfFile::CountRecordsPastCount(uint64_t fileSize) {
  pastCount_ = 0;
  const uint32_t width = layout_.width;
  const uint64_t start = static_cast<uint64_t>(headerLen_) + static_cast<uint64_t>(recCount_) * width;
  if (start > fileSize) return cbErrData;
  uint64_t tail = fileSize - start;
  // Less than a record: an end-of-file byte, or a record torn as it was
  // written, which the count never took.
  if (tail < width) return 0;
  // An append writes the record and the end-of-file byte, then the count:
  // killed in between, it leaves whole records and that byte past the count.
  // Anything else (a record and a piece) is a damaged file.
  uint8_t last = 0;
  if (fd_ < 0 || !ReadAll(fd_, &last, 1, fileSize - 1)) return cbErrData;
  if (last == 0x1A && (tail % width == 1 || width == 1)) --tail;
  if (tail % width != 0) return cbErrData;
  const uint64_t count = tail / width;
  if (count > 0xFFFFFFFFull - recCount_) return cbErrData;
  // Each of them must be a record: it starts with a deletion flag.
  std::vector<uint8_t> block;
  const uint64_t perBlock = std::max<uint64_t>(1, 65536 / width);
  for (uint64_t done = 0; done < count;) {
    const uint64_t n = std::min(perBlock, count - done);
    block.resize(static_cast<size_t>(n * width));
    if (!ReadAll(fd_, block.data(), block.size(), start + done * width)) return cbErrData;
    for (uint64_t i = 0; i < n; ++i) {
      const uint8_t flag = block[static_cast<size_t>(i * width)];
      if (flag != ' ' && flag != '*') return cbErrData;
    }
    done += n;
  }
  pastCount_ = static_cast<uint32_t>(count);
  return 0;
}

int DbfFile::AdoptRecordsPastCount(uint32_t* Adopted) {
  if (Adopted) *Adopted = 0;
  if (fd_ < 0) return cbErrInfo;
  if (mode_.readOnly || !mode_.exclusive || version_ == 0x02) return 0;
  // The file may have grown between the opening and the lock that made it
  // ours: count and length are read again.
  uint8_t b[4];
  struct stat st{};
  if (!ReadAll(fd_, b, 4, 4) || fstat(fd_, &st) != 0) return cbErrRead;
  recCount_ = Le32(b);
  DropCache();
  int rc = CountRecordsPastCount(static_cast<uint64_t>(st.st_size));
  if (rc != 0) return rc;
  if (pastCount_ == 0) return 0;
  const uint32_t adopted = pastCount_;
  recCount_ += adopted;
  pastCount_ = 0;
  rc = WriteHeader();
  if (rc != 0) return rc;
  if (Adopted) *Adopted = adopted;
  return 0;
}

int DbfFile::RefreshRecCount() {
  if (fd_ < 0) return cbErrInfo;
  if (mode_.exclusive) return 0;
  uint8_t b[4];
  if (version_ == 0x02) {
    if (!ReadAll(fd_, b, 2, 1)) return cbErrRead;
    recCount_ = Le16(b);
  } else {
    if (!ReadAll(fd_, b, 4, 4)) return cbErrRead;
    uint32_t n = Le32(b);
    if (n != recCount_) DropCache();
    recCount_ = n;
  }
  return 0;
}

void DbfFile::SetReadAhead(bool on) {
  readAhead_ = on;
  if (!on) DropCache();
}

int DbfFile::ReadRecord(uint32_t recNo, uint8_t* buf) {
  if (fd_ < 0) return cbErrInfo;
  if (recNo < 1 || recNo > recCount_) return cbErrEntry;
  uint32_t w = layout_.width;
  if (readAhead_) {
    const bool next = recNo == lastRead_ + 1;
    lastRead_ = recNo;
    if ((recNo < cacheFirst_ || recNo >= cacheFirst_ + cacheCount_) && !next) {
      // A jump (an index walk out of file order): this record only, so that
      // scattered reads do not each fetch a whole block.
      uint64_t off = headerLen_ + static_cast<uint64_t>(recNo - 1) * w;
      return ReadAll(fd_, buf, w, off) ? 0 : cbErrRead;
    }
    if (recNo < cacheFirst_ || recNo >= cacheFirst_ + cacheCount_) {
      uint32_t n = std::max<uint32_t>(1, 65536 / w);
      if (recNo + n - 1 > recCount_) n = recCount_ - recNo + 1;
      if (refillHook_) refillHook_(refillContext_);
      cache_.resize(static_cast<size_t>(n) * w);
      uint64_t off = headerLen_ + static_cast<uint64_t>(recNo - 1) * w;
      if (!ReadAll(fd_, cache_.data(), cache_.size(), off)) {
        DropCache();
        return cbErrRead;
      }
      cacheFirst_ = recNo;
      cacheCount_ = n;
    }
    std::memcpy(buf, cache_.data() + static_cast<size_t>(recNo - cacheFirst_) * w, w);
    return 0;
  }
  uint64_t off = headerLen_ + static_cast<uint64_t>(recNo - 1) * w;
  return ReadAll(fd_, buf, w, off) ? 0 : cbErrRead;
}

int DbfFile::WriteRecord(uint32_t recNo, const uint8_t* buf) {
  if (fd_ < 0) return cbErrInfo;
  if (mode_.readOnly) return cbErrReadOnly;
  if (recNo < 1 || recNo > recCount_) return cbErrEntry;
  DropCache();
  uint64_t off = headerLen_ + static_cast<uint64_t>(recNo - 1) * layout_.width;
  if (!WriteAll(fd_, buf, layout_.width, off)) return cbErrWrite;
  dirtyHeader_ = true;
  return 0;
}

int DbfFile::AppendRecord(const uint8_t* buf, uint32_t* recNo) {
  if (fd_ < 0) return cbErrInfo;
  if (mode_.readOnly) return cbErrReadOnly;
  if (version_ == 0x02 && recCount_ >= 0xFFFF) return cbErrWrite;
  DropCache();
  int rc = RefreshRecCount();
  if (rc != 0) return rc;
  uint32_t n = recCount_ + 1;
  uint64_t off = headerLen_ + static_cast<uint64_t>(n - 1) * layout_.width;
  std::vector<uint8_t> out(buf, buf + layout_.width);
  out.push_back(0x1A);
  if (!WriteAll(fd_, out.data(), out.size(), off)) return cbErrWrite;
  recCount_ = n;
  if (recNo) *recNo = n;
  // Alone on the file the count can wait for the close; shared, others must
  // see the new record at once.
  if (mode_.exclusive) {
    dirtyHeader_ = true;
    return 0;
  }
  return WriteHeader();
}

int DbfFile::WriteHeader() {
  if (fd_ < 0) return cbErrInfo;
  if (mode_.readOnly) return 0;
  dirtyHeader_ = false;
  time_t now = time(nullptr);
  struct tm tmv{};
  localtime_r(&now, &tmv);
  if (version_ == 0x02) {
    uint8_t b[5] = {static_cast<uint8_t>(recCount_ & 0xFF), static_cast<uint8_t>(recCount_ >> 8),
                    static_cast<uint8_t>(tmv.tm_mon + 1), static_cast<uint8_t>(tmv.tm_mday),
                    static_cast<uint8_t>(tmv.tm_year % 100)};
    return WriteAll(fd_, b, 5, 1) ? 0 : cbErrWrite;
  }
  uint8_t b[7];
  b[0] = static_cast<uint8_t>(tmv.tm_year % 100);
  b[1] = static_cast<uint8_t>(tmv.tm_mon + 1);
  b[2] = static_cast<uint8_t>(tmv.tm_mday);
  PutLe32(b + 3, recCount_);
  return WriteAll(fd_, b, 7, 1) ? 0 : cbErrWrite;
}

int DbfFile::SetTableFlags(uint8_t flags) {
  if (fd_ < 0) return cbErrInfo;
  if (mode_.readOnly) return cbErrReadOnly;
  if (version_ == 0x02) return 0;
  tableFlags_ = flags;
  return WriteAll(fd_, &flags, 1, 28) ? 0 : cbErrWrite;
}

int DbfFile::Pack() {
  if (fd_ < 0) return cbErrInfo;
  if (mode_.readOnly) return cbErrReadOnly;
  DropCache();
  int rc = RefreshRecCount();
  if (rc != 0) return rc;
  uint32_t w = layout_.width;
  std::vector<uint8_t> rec(w);
  uint32_t out = 0;
  for (uint32_t i = 1; i <= recCount_; ++i) {
    if (!ReadAll(fd_, rec.data(), w, headerLen_ + static_cast<uint64_t>(i - 1) * w))
      return cbErrRead;
    if (rec[0] == '*') continue;
    ++out;
    if (out != i && !WriteAll(fd_, rec.data(), w, headerLen_ + static_cast<uint64_t>(out - 1) * w))
      return cbErrWrite;
  }
  recCount_ = out;
  uint64_t end = headerLen_ + static_cast<uint64_t>(out) * w;
  uint8_t eof = 0x1A;
  if (!WriteAll(fd_, &eof, 1, end) || ftruncate(fd_, static_cast<off_t>(end + 1)) != 0)
    return cbErrWrite;
  return WriteHeader();
}

int DbfFile::Zap() {
  if (fd_ < 0) return cbErrInfo;
  if (mode_.readOnly) return cbErrReadOnly;
  DropCache();
  recCount_ = 0;
  uint8_t eof = 0x1A;
  if (!WriteAll(fd_, &eof, 1, headerLen_) || ftruncate(fd_, static_cast<off_t>(headerLen_ + 1)) != 0)
    return cbErrWrite;
  return WriteHeader();
}

int DbfFile::Create(const std::string& path, const std::vector<CbField>& fieldsIn, uint8_t version,
                    uint8_t codePageByte, bool safety) {
  Close();
  std::vector<CbField> fields = fieldsIn;
  bool hasMemo = false, hasBinary = false, hasNull = false;
  for (auto& f : fields) {
    f.type = static_cast<char>(std::toupper(static_cast<unsigned char>(f.type)));
    for (auto& c : f.name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (f.name.empty() || f.name.size() > 10) return cbErrFieldName;
    switch (f.type) {
      case 'C': if (f.len < 1) return cbErrFieldType; f.dec = 0; break;
      case 'N': case 'F': if (f.len < 1 || f.len > 20) return cbErrFieldType; break;
      case 'D': f.len = 8; f.dec = 0; break;
      case 'L': f.len = 1; f.dec = 0; break;
      case 'M': case 'G': hasMemo = true; f.dec = 0; break;
      case 'I': f.len = 4; f.dec = 0; hasBinary = true; break;
      case 'B': f.len = 8; hasBinary = true; break;
      case 'T': f.len = 8; f.dec = 0; hasBinary = true; break;
      case 'Y': f.len = 8; f.dec = 4; hasBinary = true; break;
      default: return cbErrFieldType;
    }
    if (f.flags & CbFieldNullable) hasNull = true;
  }
  if (version == 0) version = (hasBinary || hasNull) ? 0x30 : hasMemo ? 0xF5 : 0x03;
  bool vfp = version == 0x30 || version == 0x31 || version == 0x32;
  for (auto& f : fields) {
    if (f.type == 'M' || f.type == 'G') f.len = vfp ? 4 : 10;
    // Visual FoxPro marks its binary number kinds (not memos) as binary.
    f.flags = vfp ? (f.flags & CbFieldNullable) : 0;
    if (vfp && (f.type == 'I' || f.type == 'B' || f.type == 'T' || f.type == 'Y')) f.flags |= CbFieldBinary;
  }
  int nullCount = 0;
  for (auto& f : fields)
    if (f.flags & CbFieldNullable) ++nullCount;
  std::vector<CbField> all = fields;
  if (vfp && nullCount > 0) {
    CbField nf;
    nf.name = "_NullFlags";
    nf.type = '0';
    nf.len = static_cast<uint16_t>((nullCount + 7) / 8);
    nf.flags = CbFieldSystem | CbFieldBinary;
    all.push_back(nf);
  }
  uint32_t width = 1;
  for (auto& f : all) width += f.len;
  if (width > 65500) return cbErrRecordLen;
  uint32_t hlen = 32 + 32 * static_cast<uint32_t>(all.size()) + 1 + (vfp ? 263 : 0);
  std::vector<uint8_t> head(hlen, 0);
  head[0] = version;
  PutLe16(&head[8], static_cast<uint16_t>(hlen));
  PutLe16(&head[10], static_cast<uint16_t>(width));
  head[29] = codePageByte;
  uint32_t off = 1;
  for (size_t i = 0; i < all.size(); ++i) {
    uint8_t* d = &head[32 + 32 * i];
    std::memcpy(d, all[i].name.data(), std::min<size_t>(all[i].name.size(), 10));
    d[11] = static_cast<uint8_t>(all[i].type);
    PutLe32(d + 12, off);
    if (all[i].type == 'C' && all[i].len > 255) {
      d[16] = all[i].len & 0xFF;
      d[17] = static_cast<uint8_t>(all[i].len >> 8);
    } else {
      d[16] = static_cast<uint8_t>(all[i].len);
      d[17] = all[i].dec;
    }
    d[18] = all[i].flags;
    off += all[i].len;
  }
  head[32 + 32 * all.size()] = 0x0D;
  if (vfp && hasMemo) head[28] |= 0x02;
  head.push_back(0x1A);
  // Never through a symbolic link: a planted one would have us overwrite
  // whatever it points at.
  int flags = O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (safety ? O_EXCL : O_TRUNC);
  int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) return cbErrCreate;
  if (!safety && ftruncate(fd, 0) != 0) {
    ::close(fd);
    return cbErrCreate;
  }
  if (!WriteAll(fd, head.data(), head.size(), 0)) {
    ::close(fd);
    return cbErrCreate;
  }
  fd_ = fd;
  path_ = path;
  mode_ = DbfOpenMode{false, true};
  head.pop_back();
  int rc = ParseHeader(head, head.size() + 1);
  if (rc == 0) rc = WriteHeader();
  if (rc != 0) Close();
  return rc;
}

std::string CbFieldBytes(const CbField& f, const uint8_t* record) {
  return std::string(reinterpret_cast<const char*>(record + f.offset), f.len);
}

void CbFieldSetBytes(const CbField& f, uint8_t* record, const char* data, size_t len) {
  size_t n = std::min<size_t>(len, f.len);
  std::memcpy(record + f.offset, data, n);
  std::memset(record + f.offset + n, ' ', f.len - n);
}

namespace {

// The number written with `dec` decimals, rounded as its shortest decimal
// form reads (2.675 gives 2.68, not the 2.67 of its binary value), halves
// away from zero.
std::string DecimalText(double value, int dec) {
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  if (res.ec != std::errc()) return std::string();
  std::string t(buf, res.ptr);
  bool neg = !t.empty() && t[0] == '-';
  if (neg) t.erase(0, 1);
  size_t dot = t.find('.');
  std::string ip = dot == std::string::npos ? t : t.substr(0, dot);
  std::string fp = dot == std::string::npos ? std::string() : t.substr(dot + 1);
  bool up = fp.size() > static_cast<size_t>(dec) && fp[static_cast<size_t>(dec)] >= '5';
  fp.resize(static_cast<size_t>(dec), '0');
  std::string digits = ip + fp;
  if (up) {
    int i = static_cast<int>(digits.size()) - 1;
    while (i >= 0 && digits[static_cast<size_t>(i)] == '9') digits[static_cast<size_t>(i--)] = '0';
    if (i < 0) digits.insert(digits.begin(), '1');
    else ++digits[static_cast<size_t>(i)];
  }
  std::string ipart = digits.substr(0, digits.size() - static_cast<size_t>(dec));
  std::string fpart = digits.substr(digits.size() - static_cast<size_t>(dec));
  size_t nz = ipart.find_first_not_of('0');
  ipart = nz == std::string::npos ? "0" : ipart.substr(nz);
  bool zero = ipart == "0" && fpart.find_first_not_of('0') == std::string::npos;
  std::string out = (neg && !zero ? "-" : "") + ipart;
  if (dec > 0) out += "." + fpart;
  return out;
}

}  // namespace

void CbFormatNumber(const CbField& f, uint8_t* record, double value) {
  std::string t = std::isfinite(value) ? DecimalText(value, f.dec) : std::string();
  if (t.empty() || t.size() > f.len) {
    std::memset(record + f.offset, '*', f.len);
    return;
  }
  std::memset(record + f.offset, ' ', f.len);
  std::memcpy(record + f.offset + f.len - t.size(), t.data(), t.size());
}

namespace {
const double kFieldPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                              1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
}  // namespace

double CbParseNumber(const char* p, size_t len) {
  // The form nearly every stored number has, read in one pass: blanks, a
  // minus, at most 15 significant digits with at most one point, up to the
  // field's end. Its digits as a whole number and the power of ten are both
  // exact doubles, so their quotient is the nearest double to the text, as
  // the general reader below gives it. Anything else goes there.
  {
    const char* s = p;
    const char* const e = p + len;
    while (s < e && *s == ' ') ++s;
    const bool negative = s < e && *s == '-';
    if (negative) ++s;
    const char* const first = s;
    while (s < e && *s == '0') ++s;   // leading zeros are not significant
    uint64_t digits = 0;
    const char* counted = s;
    for (unsigned d; s < e && (d = static_cast<unsigned char>(*s) - unsigned('0')) <= 9; ++s) digits = digits * 10 + d;
    ptrdiff_t significant = s - counted;
    ptrdiff_t scale = 0;
    bool any = s > first;
    if (s < e && *s == '.') {
      const char* const fraction = ++s;
      if (digits == 0)
        while (s < e && *s == '0') ++s;
      counted = s;
      for (unsigned d; s < e && (d = static_cast<unsigned char>(*s) - unsigned('0')) <= 9; ++s) digits = digits * 10 + d;
      significant += s - counted;
      scale = s - fraction;
      any = any || scale > 0;
    }
    if (s == e && any && significant <= 15 && scale <= 22) {
      const double v = static_cast<double>(digits) / kFieldPow10[scale];
      return negative ? -v : v;
    }
  }
  // Numbers are right-aligned and fill the field: read them where they are.
  // Only a decimal comma left after what was read needs the copy below (a
  // zero byte ends the number either way).
  double value = 0;
  const char* stop = ReadNumberPrefix(p, p + len, value);
  if (stop == p + len || !std::memchr(stop, ',', static_cast<size_t>(p + len - stop))) return value;
  char buf[64];
  size_t n = 0;
  for (size_t i = 0; i < len && n + 1 < sizeof buf; ++i) {
    char c = p[i];
    if (c == ',') c = '.';
    if (c == ' ' && n == 0) continue;
    if (c == 0) break;
    buf[n++] = c;
  }
  buf[n] = 0;
  if (n == 0) return 0.0;
  return LeadingNumber(std::string_view(buf, n));
}

long CbDateToJulian(const char* text) {
  bool blank = true;
  for (int i = 0; i < 8; ++i)
    if (text[i] != ' ' && text[i] != 0) blank = false;
  if (blank) return 0;
  int v[3] = {0, 0, 0};
  const int widths[3] = {4, 2, 2};
  int pos = 0;
  for (int k = 0; k < 3; ++k) {
    for (int i = 0; i < widths[k]; ++i, ++pos) {
      if (!std::isdigit(static_cast<unsigned char>(text[pos]))) return -1;
      v[k] = v[k] * 10 + (text[pos] - '0');
    }
  }
  int y = v[0], m = v[1], d = v[2];
  if (m < 1 || m > 12 || d < 1 || y < 1) return -1;
  static const int mdays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  int md = mdays[m - 1] + ((m == 2 && leap) ? 1 : 0);
  if (d > md) return -1;
  // Gregorian calendar to Julian day number.
  long a = (14 - m) / 12;
  long yy = y + 4800 - a;
  long mm = m + 12 * a - 3;
  return d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
}

void CbJulianToDate(long julian, char out[8]) {
  if (julian <= 0) {
    std::memset(out, ' ', 8);
    return;
  }
  long a = julian + 32044;
  long b = (4 * a + 3) / 146097;
  long c = a - 146097 * b / 4;
  long d = (4 * c + 3) / 1461;
  long e = c - 1461 * d / 4;
  long m = (5 * e + 2) / 153;
  long day = e - (153 * m + 2) / 5 + 1;
  long month = m + 3 - 12 * (m / 10);
  long year = 100 * b + d - 4800 + m / 10;
  if (year < 0 || year > 9999) {
    std::memset(out, ' ', 8);
    return;
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04ld%02ld%02ld", year, month, day);
  std::memcpy(out, buf, 8);
}
