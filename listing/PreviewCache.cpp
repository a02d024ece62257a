/*
 * Keeps byte blocks one after another in a temporary file and finds them again by number through
 * index_, which holds the offset where each begins. An entry carries its own length or item count,
 * so the index needs offsets only; entries of the two formats must be read back by the matching
 * method. lock_ guards index_ and end_, while the reads and writes run outside it, and an entry is
 * indexed only once its bytes are written. Too little space or a failed write ends in SwitchOff,
 * after which lookups fail until Reset.
 */
#include "listing/PreviewCache.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/rtl/Exceptions.h"
#include "platform/win/WinFiles.h"

// Every failure gives -1, which is below kPreviewCacheMinFree, so Append treats a drive it cannot
// measure as a full one. f_bavail counts the blocks an unprivileged process may use, in units of
// f_frsize.
long long TemporaryDriveFreeSpace() {
    struct statvfs s{};
    std::string folder;
    try {
        folder = GetTempPath();
    } catch (...) {
        return -1;
    }
    if (statvfs(folder.c_str(), &s) != 0) return -1;
    return static_cast<long long>(s.f_bavail) * static_cast<long long>(s.f_frsize);
}

std::function<long long()> PreviewFreeSpaceProbe;

namespace {

void PutLE32(std::string& Out, uint32_t V) {
    for (int i = 0; i < 4; ++i) Out += static_cast<char>((V >> (8 * i)) & 0xFF);
}

// The casts come before the shifts: a byte of 0x80 or more shifted by 24 as a plain int would run
// into the sign bit.
uint32_t GetLE32(const unsigned char* P) {
    return static_cast<uint32_t>(P[0]) | static_cast<uint32_t>(P[1]) << 8 | static_cast<uint32_t>(P[2]) << 16 |
           static_cast<uint32_t>(P[3]) << 24;
}

// pread may deliver less than asked, so the loop goes on from where it stopped; the end of the
// file counts as a failure.
bool PReadAll(int Fd, char* Buffer, size_t Size, long long Offset) {
    while (Size > 0) {
        ssize_t n = ::pread(Fd, Buffer, Size, Offset);
        if (n <= 0) return false;
        Buffer += n;
        Size -= static_cast<size_t>(n);
        Offset += n;
    }
    return true;
}

}  // namespace

TCacheStream::TCacheStream() {
    if (GetTempFileName(GetTempPath(), "KvPRW", 0, fileName_) == 0)
        throw Exception("The preview's page cache cannot make its temporary file");
    writeFd_ = ::open(fileName_.c_str(), O_WRONLY | O_CLOEXEC);
    readFd_ = ::open(fileName_.c_str(), O_RDONLY | O_CLOEXEC);
    // A constructor that throws gets no destructor call, so the descriptor that did open and the
    // file are given up here.
    if (writeFd_ < 0 || readFd_ < 0) {
        if (writeFd_ >= 0) ::close(writeFd_);
        if (readFd_ >= 0) ::close(readFd_);
        ::unlink(fileName_.c_str());
        throw Exception("The preview's page cache cannot open " + fileName_);
    }
}

TCacheStream::~TCacheStream() {
    ::close(writeFd_);
    ::close(readFd_);
    ::unlink(fileName_.c_str());
}

void TCacheStream::Reset() {
    std::lock_guard<std::mutex> g(lock_);
    index_.clear();
    end_ = 0;
    count_ = 0;
    if (::ftruncate(writeFd_, 0) != 0) {
        // an untruncated file only wastes room: its entries are unreachable
    }
    enabled_ = true;
}

void TCacheStream::SwitchOff() {
    std::lock_guard<std::mutex> g(lock_);
    enabled_ = false;
    index_.clear();
    end_ = 0;
    count_ = 0;
    if (::ftruncate(writeFd_, 0) != 0) {
    }
}

bool TCacheStream::appendRaw(const std::string& Bytes) {
    long long at;
    {
        // Only the offset is taken under lock_. end_ moves after the write, so two appends at once
        // would get the same offset: callers must append one at a time.
        std::lock_guard<std::mutex> g(lock_);
        if (!enabled_) return false;
        at = end_;
    }
    size_t done = 0;
    while (done < Bytes.size()) {
        ssize_t n = ::pwrite(writeFd_, Bytes.data() + done, Bytes.size() - done, at + static_cast<long long>(done));
        if (n <= 0) {
            // SwitchOff takes lock_, which is not recursive, so it must not be held here.
            SwitchOff();
            return false;
        }
        done += static_cast<size_t>(n);
    }
    std::lock_guard<std::mutex> g(lock_);
    // The cache may have been switched off during the write; the bytes then stay out of the index.
    if (!enabled_) return false;
    index_.push_back(at);
    end_ = at + static_cast<long long>(Bytes.size());
    // Count last: a reader asks only for entries up to it.
    count_ = static_cast<int>(index_.size());
    return true;
}

bool TCacheStream::Append(const std::string& Bytes) {
    const long long free = PreviewFreeSpaceProbe ? PreviewFreeSpaceProbe() : TemporaryDriveFreeSpace();
    if (!enabled_ || free < kPreviewCacheMinFree || Bytes.size() > 0xFFFFFFF0u) {
        SwitchOff();
        return false;
    }
    // An entry of 10 bytes at offset 0 fills 0 to 13, its length first, so the next one starts at
    // 14.
    std::string entry;
    entry.reserve(Bytes.size() + 4);
    PutLE32(entry, static_cast<uint32_t>(Bytes.size()));
    entry += Bytes;
    return appendRaw(entry);
}

bool TCacheStream::AppendTextItems(const std::vector<TPreviewHintItem>& Items) {
    std::string r;
    PutLE32(r, static_cast<uint32_t>(Items.size()));
    for (const TPreviewHintItem& i : Items) {
        PutLE32(r, static_cast<uint32_t>(i.Left));
        PutLE32(r, static_cast<uint32_t>(i.Top));
        PutLE32(r, static_cast<uint32_t>(i.Right));
        PutLE32(r, static_cast<uint32_t>(i.Bottom));
        PutLE32(r, static_cast<uint32_t>(i.Id));
        const std::string text = i.Text.size() >= 2048 ? std::string("*") : i.Text;
        PutLE32(r, static_cast<uint32_t>(text.size()));
        r += text;
    }
    return appendRaw(r);
}

bool TCacheStream::SeekPage(int N) const {
    return enabled_ && N >= 1 && N <= count_;
}

bool TCacheStream::Read(int N, std::string& Bytes) const {
    long long at;
    {
        std::lock_guard<std::mutex> g(lock_);
        if (!enabled_ || N < 1 || N > static_cast<int>(index_.size())) return false;
        at = index_[static_cast<size_t>(N - 1)];
    }
    unsigned char head[4];
    if (!PReadAll(readFd_, reinterpret_cast<char*>(head), 4, at)) return false;
    Bytes.assign(GetLE32(head), '\0');
    return PReadAll(readFd_, Bytes.data(), Bytes.size(), at + 4);
}

bool TCacheStream::ReadTextItems(int N, std::vector<TPreviewHintItem>& Items) const {
    Items.clear();
    long long at;
    {
        std::lock_guard<std::mutex> g(lock_);
        if (!enabled_ || N < 1 || N > static_cast<int>(index_.size())) return false;
        at = index_[static_cast<size_t>(N - 1)];
    }
    unsigned char b[24];
    if (!PReadAll(readFd_, reinterpret_cast<char*>(b), 4, at)) return false;
    const uint32_t n = GetLE32(b);
    at += 4;
    for (uint32_t k = 0; k < n; ++k) {
        if (!PReadAll(readFd_, reinterpret_cast<char*>(b), 24, at)) return false;
        TPreviewHintItem i;
        i.Left = static_cast<int>(GetLE32(b));
        i.Top = static_cast<int>(GetLE32(b + 4));
        i.Right = static_cast<int>(GetLE32(b + 8));
        i.Bottom = static_cast<int>(GetLE32(b + 12));
        i.Id = static_cast<int>(GetLE32(b + 16));
        const uint32_t len = GetLE32(b + 20);
        // AppendTextItems writes at most 2047 bytes of text, so a longer length means a damaged
        // record.
        if (len > 2047) return false;
        i.Text.assign(len, '\0');
        if (len && !PReadAll(readFd_, i.Text.data(), len, at + 24)) return false;
        at += 24 + len;
        Items.push_back(std::move(i));
    }
    return true;
}

long long TCacheStream::FileSize() const {
    const off_t s = ::lseek(writeFd_, 0, SEEK_END);
    return static_cast<long long>(s);
}
