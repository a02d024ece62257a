/*
 * Reads a Clipper index file with plain preads and hands its entries to a callback in key order.
 * Open checks the header and fills in the root, item size and item limit that the walk depends on;
 * Walk then starts the recursive WalkPage at the root, and Entries is a Walk that collects copies.
 * Pages are not cached: each one is read into a stack buffer when the walk reaches it.
 */
#include "platform/cb/Ntx.h"
#include "platform/cb/ByteIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/cb/CbCodes.h"

namespace {

using namespace cbio;

constexpr uint32_t kPage = 1024;
constexpr int kMaxDepth = 64;


}  // namespace

NtxIndex::~NtxIndex() { Close(); }

void NtxIndex::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

int NtxIndex::Open(const std::string& path) {
  Close();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return cbErrOpen;
  struct stat st{};
  uint8_t h[kPage]{};
  if (fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(kPage) ||
      ::pread(fd, h, kPage, 0) != static_cast<ssize_t>(kPage)) {
    ::close(fd);
    return cbErrIndex;
  }
  uint16_t sig = Le16(h);
  root_ = Le32(h + 4);
  itemSize_ = Le16(h + 12);
  keyLen_ = Le16(h + 14);
  maxItems_ = Le16(h + 18);
  // Signature 6, or 7 with a FOR filter; the item holds the key and 8 bytes.
  if ((sig != 6 && sig != 7) || keyLen_ < 1 || keyLen_ > 256 || itemSize_ != keyLen_ + 8 ||
      maxItems_ < 2 || 2 + 2 * (maxItems_ + 1) > static_cast<int>(kPage) || root_ % kPage != 0) {
    ::close(fd);
    return cbErrIndex;
  }
  // The expression ends at its first zero byte or after 256 bytes, so the scan stops before offset
  // 22 + 256 = 278, where the unique flag lies.
  size_t n = 0;
  while (n < 256 && h[22 + n] != 0) ++n;
  expr_.assign(reinterpret_cast<const char*>(h + 22), n);
  unique_ = h[278] != 0;
  descending_ = h[280] != 0;
  // Set last, so a rejected header leaves the index closed and Walk answers cbErrInfo.
  fd_ = fd;
  size_ = static_cast<uint64_t>(st.st_size);
  return 0;
}

int NtxIndex::WalkPage(uint32_t offset, int depth, std::vector<uint32_t>& path,
                       const std::function<bool(const uint8_t*, uint32_t)>& visit, bool* stop) {
  if (offset == 0) return 0;
  if (depth > kMaxDepth || offset % kPage != 0 || offset + kPage > size_) return cbErrIndex;
  // path holds the pages from the root down to this one, so a child that points back at an
  // ancestor ends the walk instead of recursing.
  if (std::find(path.begin(), path.end(), offset) != path.end()) return cbErrIndex;
  uint8_t page[kPage];
  if (::pread(fd_, page, kPage, offset) != static_cast<ssize_t>(kPage)) return cbErrRead;
  int count = Le16(page);
  // Open made sure that slot maxItems_ still lies inside the page; with this check the loop below
  // can read slot count as well.
  if (count > maxItems_) return cbErrIndex;
  path.push_back(offset);
  // Items 0..count-1 are keys; the slot after the last key carries only the
  // right-most child (its record number and key are stale).
  for (int i = 0; i <= count && !*stop; ++i) {
    uint16_t at = Le16(page + 2 + 2 * i);
    if (at + itemSize_ > static_cast<int>(kPage) || at < 2) {
      path.pop_back();
      return cbErrIndex;
    }
    const uint8_t* item = page + at;
    // The child's keys sort before the item's own key, so it is walked first.
    int rc = WalkPage(Le32(item), depth + 1, path, visit, stop);
    if (rc != 0) {
      path.pop_back();
      return rc;
    }
    if (i < count && !*stop && !visit(item + 8, Le32(item + 4))) *stop = true;
  }
  path.pop_back();
  return 0;
}

int NtxIndex::Walk(const std::function<bool(const uint8_t* key, uint32_t recNo)>& visit) {
  if (fd_ < 0) return cbErrInfo;
  std::vector<uint32_t> path;
  bool stop = false;
  return WalkPage(root_, 0, path, visit, &stop);
}

int NtxIndex::Entries(std::vector<std::pair<std::string, uint32_t>>& out) {
  out.clear();
  return Walk([&](const uint8_t* key, uint32_t rec) {
    // The key points into a page buffer that dies with the walk, hence the copy, at full key
    // length.
    out.emplace_back(std::string(reinterpret_cast<const char*>(key), static_cast<size_t>(keyLen_)), rec);
    return true;
  });
}
