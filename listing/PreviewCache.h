// The preview's page cache: the pages a listing produced for the preview kept
// in a private temporary file, one entry after another, with their offsets in
// memory, so paging back, searching and thumbnails never run the listing
// again. A drive short of space switches the cache off (nothing stored,
// nothing found) until the next Reset.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// The free bytes of the drive of the temporary folder (statvfs); negative
// when it cannot be told.
long long TemporaryDriveFreeSpace();
// What the cache asks for the free space (tests put a probe of their own).
extern std::function<long long()> PreviewFreeSpaceProbe;
// Below this many free bytes a page is not stored and the cache goes off.
constexpr long long kPreviewCacheMinFree = 100000000;

// One record-hint area of a page: page pixels at 100 %, the identifier the
// hint hook gave and its text.
struct TPreviewHintItem {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int Id = 0;
    std::string Text;
    bool operator==(const TPreviewHintItem&) const = default;
};

class TCacheStream {
public:
    // Creates the empty temporary file; raises when it cannot.
    TCacheStream();
    ~TCacheStream();
    TCacheStream(const TCacheStream&) = delete;
    TCacheStream& operator=(const TCacheStream&) = delete;

    const std::string& FileName() const { return fileName_; }
    int Count() const { return count_.load(); }
    bool Enabled() const { return enabled_.load(); }
    // On again, empty, the file truncated.
    void Reset();
    // Stores Bytes as the next entry when the cache is on and the drive has
    // room; else the cache empties, goes off and the answer is false. A
    // failed write does the same (the page is then produced again).
    bool Append(const std::string& Bytes);
    // Stores one text-item record built from Items (no space test: the page
    // cache decides for every cache of the window). Items whose lists do not
    // match are the caller's; each text of 2048 bytes or more goes as "*".
    bool AppendTextItems(const std::vector<TPreviewHintItem>& Items);
    // Whether entry N (from 1) is stored (and the cache is on).
    bool SeekPage(int N) const;
    // Entry N's bytes; false when it is not stored or cannot be read.
    bool Read(int N, std::string& Bytes) const;
    bool ReadTextItems(int N, std::vector<TPreviewHintItem>& Items) const;
    // Switches the cache off (the window does it for all its caches when one
    // of them went off): empty, file truncated.
    void SwitchOff();
    // Bytes of the data file (tests).
    long long FileSize() const;

private:
    bool appendRaw(const std::string& Bytes);
    std::string fileName_;
    int writeFd_ = -1, readFd_ = -1;
    // The offsets of the entries and the end of the file. Appends come from
    // the thumbnail thread while the main thread looks entries up.
    mutable std::mutex lock_;
    std::vector<long long> index_;
    long long end_ = 0;
    std::atomic<int> count_{0};
    std::atomic<bool> enabled_{true};
};
