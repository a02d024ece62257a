// Clipper .NTX indexes, read only: the table converter walks them beside
// their .DBT tables. 1024-byte pages; every page holds a count, a table of
// item offsets, and items of (child page offset, record number, key).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class NtxIndex {
 public:
  NtxIndex() = default;
  ~NtxIndex();
  NtxIndex(const NtxIndex&) = delete;
  NtxIndex& operator=(const NtxIndex&) = delete;

  // 0, cbErrOpen, or cbErrIndex for a header that cannot be an NTX header.
  int Open(const std::string& path);
  void Close();

  const std::string& Expression() const { return expr_; }
  int KeyLength() const { return keyLen_; }
  bool Unique() const { return unique_; }
  bool Descending() const { return descending_; }

  // Every entry in key order; visit returns false to stop. A damaged tree
  // (offsets past the end, counts beyond the page, loops) gives cbErrIndex.
  int Walk(const std::function<bool(const uint8_t* key, uint32_t recNo)>& visit);
  // Entries in key order, with their keys.
  int Entries(std::vector<std::pair<std::string, uint32_t>>& out);

 private:
  int WalkPage(uint32_t offset, int depth, std::vector<uint32_t>& path,
               const std::function<bool(const uint8_t*, uint32_t)>& visit, bool* stop);

  int fd_ = -1;
  uint64_t size_ = 0;
  uint32_t root_ = 0;
  int itemSize_ = 0;
  int keyLen_ = 0;
  int maxItems_ = 0;
  bool unique_ = false;
  bool descending_ = false;
  std::string expr_;
};
