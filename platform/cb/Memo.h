// Memo files: FoxPro .FPT (big-endian, any block size) and dBASE III / IV .DBT.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class MemoKind { Fpt, Dbt3, Dbt4 };

class MemoFile {
 public:
  MemoFile() = default;
  ~MemoFile();
  MemoFile(const MemoFile&) = delete;
  MemoFile& operator=(const MemoFile&) = delete;

  int Open(const std::string& path, MemoKind kind, bool readOnly);
  // A new, empty memo file (block size 512 for .DBT, blockSize for .FPT).
  int Create(const std::string& path, MemoKind kind, uint32_t blockSize, bool safety);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  MemoKind Kind() const { return kind_; }
  uint32_t BlockSize() const { return blockSize_; }

  // Reads the memo starting at block; block 0 is the empty memo.
  // A block past the end of the file or a length that runs past it gives
  // cbErrMemo.
  int Read(uint32_t block, std::string& out);
  // Writes a memo; *block receives the block (0 for empty). When oldBlock
  // is given (the record's own memo, held by no other record) and the text
  // fits its blocks, they are reused as FoxPro does; otherwise new blocks
  // at the end.
  int Write(uint32_t oldBlock, const std::string& data, uint32_t* block);
  // Blocks the memo at block takes (0 when it cannot be read).
  uint32_t BlocksAt(uint32_t block);
  const std::string& Path() const { return path_; }
  int Fd() const { return fd_; }
  // Empties the file (zap): only the header stays.
  int Zap();
  // Memos read through a window of the file kept between reads (a reader
  // that trusts the file not to change under it); dropped on any write.
  void SetReadAhead(bool on);

 private:
  int ReadNextFree(uint32_t* next);
  int WriteNextFree(uint32_t next);
  uint32_t BlocksFor(size_t len) const;

  int fd_ = -1;
  std::string path_;
  MemoKind kind_ = MemoKind::Fpt;
  uint32_t blockSize_ = 512;
  bool readOnly_ = false;
  bool readAhead_ = false;
  std::vector<uint8_t> window_;   // the file's bytes from windowAt_
  uint64_t windowAt_ = 0;
  uint64_t lastEnd_ = 0;   // where the last memo read ends
  void DropWindow();
  // The memo's text from the window when it holds the memo whole.
  bool ReadFromWindow(uint64_t off, std::string& out);
};
