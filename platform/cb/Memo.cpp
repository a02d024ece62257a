#include "platform/cb/Memo.h"
#include "platform/cb/ByteIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform/cb/CbCodes.h"

namespace {

using namespace cbio;



uint64_t FileSize(int fd) {
  struct stat st{};
  return fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

}  // namespace

MemoFile::~MemoFile() { Close(); }

void MemoFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  DropWindow();
}

void MemoFile::SetReadAhead(bool on) {
  readAhead_ = on;
  DropWindow();
}

void MemoFile::DropWindow() {
  window_.clear();
  windowAt_ = 0;
  lastEnd_ = 0;
}

bool MemoFile::ReadFromWindow(uint64_t off, std::string& out) {
  // One read of 64 KB serves the memos of many records: a table read
  // through once reads its memos mostly in the order they were written.
  // A memo far from the last one (an index walk out of file order) gets a
  // read of its own, short, so that scattered memos do not each fetch a
  // whole window.
  constexpr size_t kWindow = 65536, kSingle = 1024;
  auto held = [&](uint64_t at, uint64_t n) { return at >= windowAt_ && at + n <= windowAt_ + window_.size(); };
  if (!held(off, 8)) {
    const bool onward = off >= lastEnd_ && off - lastEnd_ < kSingle;
    const size_t want = onward ? kWindow : kSingle;
    window_.resize(want);
    ssize_t n = ::pread(fd_, window_.data(), want, static_cast<off_t>(off));
    window_.resize(n > 0 ? static_cast<size_t>(n) : 0);
    windowAt_ = off;
    if (!held(off, 8)) return false;
  }
  const uint8_t* h = window_.data() + (off - windowAt_);
  uint64_t len;
  if (kind_ == MemoKind::Fpt) {
    len = Be32(h + 4);
  } else {
    if (h[0] != 0xFF || h[1] != 0xFF || Le32(h + 4) < 8) return false;
    len = Le32(h + 4) - 8;
  }
  lastEnd_ = off + 8 + len;
  if (!held(off + 8, len)) return false;   // longer than the window, or damaged: read as before
  out.assign(reinterpret_cast<const char*>(h + 8), static_cast<size_t>(len));
  return true;
}

int MemoFile::Open(const std::string& path, MemoKind kind, bool readOnly) {
  Close();
  int fd = ::open(path.c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
  if (fd < 0) return cbErrOpen;
  uint8_t h[32]{};
  if (!ReadAll(fd, h, sizeof h, 0)) {
    ::close(fd);
    return cbErrMemo;
  }
  kind_ = kind;
  readOnly_ = readOnly;
  path_ = path;
  if (kind == MemoKind::Fpt) {
    blockSize_ = static_cast<uint32_t>((h[6] << 8) | h[7]);
  } else if (kind == MemoKind::Dbt4) {
    blockSize_ = static_cast<uint32_t>(h[20] | (h[21] << 8));
  } else {
    blockSize_ = 512;
  }
  // A zero block size would make every pointer meaningless.
  if (blockSize_ == 0) {
    ::close(fd);
    return cbErrMemo;
  }
  fd_ = fd;
  return 0;
}

int MemoFile::Create(const std::string& path, MemoKind kind, uint32_t blockSize, bool safety) {
  Close();
  if (kind != MemoKind::Fpt) blockSize = 512;
  if (blockSize == 0 || blockSize > 0xFFFF) return cbErrCreate;
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (safety ? O_EXCL : O_TRUNC), 0666);
  if (fd < 0) return cbErrCreate;
  kind_ = kind;
  blockSize_ = blockSize;
  readOnly_ = false;
  path_ = path;
  // FoxPro keeps the first 512 bytes as header whatever the block size.
  uint32_t headerBytes = kind == MemoKind::Fpt ? 512 : 512;
  std::vector<uint8_t> h(headerBytes, 0);
  uint32_t first = (headerBytes + blockSize - 1) / blockSize;
  if (kind == MemoKind::Fpt) {
    PutBe32(&h[0], first);
    h[6] = static_cast<uint8_t>(blockSize >> 8);
    h[7] = blockSize & 0xFF;
  } else {
    PutLe32(&h[0], first);
    if (kind == MemoKind::Dbt4) {
      h[20] = blockSize & 0xFF;
      h[21] = static_cast<uint8_t>(blockSize >> 8);
    } else {
      h[16] = 0x03;  // dBASE III version mark
    }
  }
  std::vector<uint8_t> full(static_cast<size_t>(first) * blockSize, 0);
  std::memcpy(full.data(), h.data(), std::min(full.size(), h.size()));
  if (ftruncate(fd, 0) != 0 || !WriteAll(fd, full.data(), full.size(), 0)) {
    ::close(fd);
    return cbErrCreate;
  }
  fd_ = fd;
  return 0;
}

int MemoFile::ReadNextFree(uint32_t* next) {
  uint8_t b[4];
  if (!ReadAll(fd_, b, 4, 0)) return cbErrMemo;
  *next = kind_ == MemoKind::Fpt ? Be32(b) : Le32(b);
  return 0;
}

int MemoFile::WriteNextFree(uint32_t next) {
  uint8_t b[4];
  if (kind_ == MemoKind::Fpt) PutBe32(b, next); else PutLe32(b, next);
  return WriteAll(fd_, b, 4, 0) ? 0 : cbErrWrite;
}

uint32_t MemoFile::BlocksFor(size_t len) const {
  // dBASE III memos end with two 1A bytes; other readers look for both.
  size_t total = len + (kind_ == MemoKind::Dbt3 ? 2 : 8);
  return static_cast<uint32_t>((total + blockSize_ - 1) / blockSize_);
}

int MemoFile::Read(uint32_t block, std::string& out) {
  out.clear();
  if (fd_ < 0) return cbErrInfo;
  if (block == 0) return 0;
  uint64_t off = static_cast<uint64_t>(block) * blockSize_;
  if (readAhead_ && kind_ != MemoKind::Dbt3 && ReadFromWindow(off, out)) return 0;
  uint64_t size = FileSize(fd_);
  if (off >= size) return cbErrMemo;
  if (kind_ == MemoKind::Dbt3) {
    // dBASE III memos end at the first 1A byte (or the end of the file).
    std::vector<uint8_t> buf(4096);
    while (off < size) {
      size_t n = static_cast<size_t>(std::min<uint64_t>(buf.size(), size - off));
      if (!ReadAll(fd_, buf.data(), n, off)) return cbErrRead;
      const void* end = std::memchr(buf.data(), 0x1A, n);
      if (end) {
        out.append(reinterpret_cast<const char*>(buf.data()),
                   static_cast<const uint8_t*>(end) - buf.data());
        return 0;
      }
      out.append(reinterpret_cast<const char*>(buf.data()), n);
      off += n;
    }
    return 0;
  }
  uint8_t h[8];
  if (off + 8 > size || !ReadAll(fd_, h, 8, off)) return cbErrMemo;
  uint64_t len;
  if (kind_ == MemoKind::Fpt) {
    len = Be32(h + 4);
  } else {
    // dBASE IV: FF FF 08 00, then the length including these 8 bytes.
    if (h[0] != 0xFF || h[1] != 0xFF) return cbErrMemo;
    uint32_t l = Le32(h + 4);
    if (l < 8) return cbErrMemo;
    len = l - 8;
  }
  if (off + 8 + len > size) return cbErrMemo;
  out.resize(static_cast<size_t>(len));
  if (len > 0 && !ReadAll(fd_, out.data(), out.size(), off + 8)) return cbErrRead;
  return 0;
}

int MemoFile::Write(uint32_t oldBlock, const std::string& data, uint32_t* block) {
  if (fd_ < 0) return cbErrInfo;
  if (readOnly_) return cbErrReadOnly;
  if (data.empty()) {
    *block = 0;
    return 0;
  }
  DropWindow();   // what is written must not be read from an older copy
  uint32_t need = BlocksFor(data.size());
  uint32_t next = 0;
  int rc = ReadNextFree(&next);
  if (rc != 0) return rc;
  uint64_t size = FileSize(fd_);
  uint32_t endBlock = static_cast<uint32_t>((size + blockSize_ - 1) / blockSize_);
  // New blocks go at the end: never onto blocks in use, and never far past
  // the end when a damaged header points there (a sparse file of gigabytes).
  next = endBlock;
  uint32_t target = next;
  bool inPlace = oldBlock != 0 && oldBlock < endBlock && need <= BlocksAt(oldBlock);
  if (inPlace) target = oldBlock;
  std::vector<uint8_t> buf;
  buf.reserve(static_cast<size_t>(need) * blockSize_);
  if (kind_ == MemoKind::Fpt) {
    uint8_t h[8];
    PutBe32(h, 1);
    PutBe32(h + 4, static_cast<uint32_t>(data.size()));
    buf.insert(buf.end(), h, h + 8);
    buf.insert(buf.end(), data.begin(), data.end());
  } else if (kind_ == MemoKind::Dbt4) {
    uint8_t h[8] = {0xFF, 0xFF, 0x08, 0x00};
    PutLe32(h + 4, static_cast<uint32_t>(data.size() + 8));
    buf.insert(buf.end(), h, h + 8);
    buf.insert(buf.end(), data.begin(), data.end());
  } else {
    buf.insert(buf.end(), data.begin(), data.end());
    buf.push_back(0x1A);
    buf.push_back(0x1A);
  }
  buf.resize(static_cast<size_t>(need) * blockSize_, 0);
  if (!WriteAll(fd_, buf.data(), buf.size(), static_cast<uint64_t>(target) * blockSize_))
    return cbErrWrite;
  if (!inPlace) {
    rc = WriteNextFree(next + need);
    if (rc != 0) return rc;
  }
  *block = target;
  return 0;
}

uint32_t MemoFile::BlocksAt(uint32_t block) {
  if (block == 0 || fd_ < 0) return 0;
  if (kind_ == MemoKind::Dbt3) {
    std::string old;
    if (Read(block, old) != 0) return 0;
    // Only the bytes surely its own: the text and one terminator (older
    // writers put a single 1A), so rewriting in place never spills over.
    return static_cast<uint32_t>((old.size() + 1 + blockSize_ - 1) / blockSize_);
  }
  // The length from the block's header, checked against the file.
  uint64_t size = FileSize(fd_);
  uint64_t off = static_cast<uint64_t>(block) * blockSize_;
  uint8_t h[8];
  if (off + 8 > size || !ReadAll(fd_, h, 8, off)) return 0;
  uint64_t len;
  if (kind_ == MemoKind::Fpt) {
    len = Be32(h + 4);
  } else {
    if (h[0] != 0xFF || h[1] != 0xFF || Le32(h + 4) < 8) return 0;
    len = Le32(h + 4) - 8;
  }
  if (off + 8 + len > size) return 0;
  return BlocksFor(static_cast<size_t>(len));
}

int MemoFile::Zap() {
  if (fd_ < 0) return cbErrInfo;
  if (readOnly_) return cbErrReadOnly;
  DropWindow();
  uint32_t first = (512 + blockSize_ - 1) / blockSize_;
  if (ftruncate(fd_, static_cast<off_t>(first) * blockSize_) != 0) return cbErrWrite;
  return WriteNextFree(first);
}
