/*
 * Moves bytes to and from memory and files through one interface. Derived streams supply Read,
 * Write and Seek, which may move fewer bytes than asked; the base builds exact transfers, copying
 * and sizing on them and throws once a transfer stops advancing. Memory streams keep their bytes
 * in data_ and their place in pos_, while a file stream leaves its place to the descriptor.
 * Loading and saving use the exact calls, so a short transfer ends in an exception.
 */
#include "platform/rtl/Streams.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinPath.h"

// ---- TStream -------------------------------------------------------------------

int64_t TStream::Position() const { return const_cast<TStream*>(this)->Seek(0, soCurrent); }

void TStream::SetPosition(int64_t pos) { Seek(pos, soBeginning); }

// Finds the end by seeking there and back, so a derived stream needs only Seek for it. The
// position moves for a moment, which matters if the descriptor is shared.
int64_t TStream::Size() {
    int64_t pos = Seek(0, soCurrent);
    int64_t end = Seek(0, soEnd);
    Seek(pos, soBeginning);
    return end;
}

void TStream::SetSize(int64_t) { throw EStreamError("Stream size cannot be changed"); }

// Repeats Read until count is used up. A result of 0, at the end or on failure, throws, and the
// bytes taken before that stay consumed.
void TStream::ReadBuffer(void* buffer, int64_t count) {
    if (count < 0) throw EReadError("Stream read error");
    char* p = static_cast<char*>(buffer);
    while (count > 0) {
        int64_t n = Read(p, count);
        if (n <= 0) throw EReadError("Stream read error");
        p += n;
        count -= n;
    }
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
    if (count < 0) throw EWriteError("Stream write error");
    const char* p = static_cast<const char*>(buffer);
    while (count > 0) {
        int64_t n = Write(p, count);
        if (n <= 0) throw EWriteError("Stream write error");
        p += n;
        count -= n;
    }
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
    // An empty source leaves count at 0, so nothing is copied and 0 is returned.
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    int64_t done = 0;
    // At most 64 KiB per step: 150000 bytes go as 65536, 65536 and 18928. The inner max keeps the
    // buffer at one byte or more when count is 0.
    std::vector<char> buf(size_t(std::min<int64_t>(std::max<int64_t>(count, 1), 1 << 16)));
    while (done < count) {
        int64_t n = std::min<int64_t>(count - done, int64_t(buf.size()));
        source.ReadBuffer(buf.data(), n);
        WriteBuffer(buf.data(), n);
        done += n;
    }
    return done;
}

// ---- Memory streams ----------------------------------------------------------

int64_t TCustomMemoryStream::Read(void* buffer, int64_t count) {
    // The position may lie past the end after a Seek; the test keeps the remainder below from
    // going negative.
    if (count <= 0 || pos_ >= Size()) return 0;
    int64_t n = std::min(count, Size() - pos_);
    std::memcpy(buffer, data_.data() + pos_, size_t(n));
    pos_ += n;
    return n;
}

int64_t TCustomMemoryStream::Write(const void* buffer, int64_t count) {
    if (count <= 0 || pos_ < 0) return 0;
    // Grows only when the write passes the end; bytes behind a shorter write stay. With 4 bytes
    // held and the position at 10, writing 2 gives size 12 with bytes 4 to 9 zero.
    if (pos_ + count > Size()) data_.resize(size_t(pos_ + count));
    std::memcpy(data_.data() + pos_, buffer, size_t(count));
    pos_ += count;
    return count;
}

int64_t TCustomMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
    switch (origin) {
        case soBeginning: pos_ = offset; break;
        case soCurrent: pos_ += offset; break;
        case soEnd: pos_ = Size() + offset; break;
    }
    // Past the end is allowed (a write fills the gap with zeros); before the start is not.
    if (pos_ < 0) pos_ = 0;
    return pos_;
}

void TCustomMemoryStream::SetSize(int64_t newSize) {
    // Growing adds zero bytes and leaves the position alone; shrinking pulls it back to the new
    // end.
    if (newSize < 0) newSize = 0;
    data_.resize(size_t(newSize));
    if (pos_ > newSize) pos_ = newSize;
}

void TCustomMemoryStream::SaveToStream(TStream& stream) {
    if (!data_.empty()) stream.WriteBuffer(data_.data(), Size());
}

void TCustomMemoryStream::SaveToFile(const std::string& fileName) {
    TFileStream f(fileName, fmCreate);
    SaveToStream(f);
}

void TMemoryStream::Clear() {
    data_.clear();
    data_.shrink_to_fit();
    pos_ = 0;
}

void TMemoryStream::LoadFromStream(TStream& stream) {
    // The source is rewound whatever its position was, and is left at its end; this stream is left
    // at its start, ready to be read.
    stream.SetPosition(0);
    int64_t n = stream.Size();
    SetSize(n);
    if (n > 0) stream.ReadBuffer(data_.data(), n);
    pos_ = 0;
}

void TMemoryStream::LoadFromFile(const std::string& fileName) {
    TFileStream f(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(f);
}

// The position stays at 0, so a first WriteString overwrites the start: "abc" with "x" written
// becomes "xbc".
TStringStream::TStringStream(const std::string& data) {
    data_.assign(data.begin(), data.end());
}

std::string TStringStream::DataString() const { return std::string(data_.begin(), data_.end()); }

std::string TStringStream::ReadString(int64_t count) {
    std::string s;
    if (count <= 0) return s;
    // Cuts count to what is left, so a long request returns a shorter string instead of throwing.
    int64_t n = std::min(count, std::max<int64_t>(Size() - pos_, 0));
    s.resize(size_t(n));
    if (n > 0) Read(s.data(), n);
    return s;
}

void TStringStream::WriteString(const std::string& s) {
    if (!s.empty()) WriteBuffer(s.data(), int64_t(s.size()));
}

TBytesStream::TBytesStream(const std::vector<uint8_t>& bytes) { data_.assign(bytes.begin(), bytes.end()); }

std::vector<uint8_t> TBytesStream::Bytes() const { return std::vector<uint8_t>(data_.begin(), data_.end()); }

// ---- TFileStream ---------------------------------------------------------------

TFileStream::TFileStream(const std::string& fileName, uint16_t mode) : fileName_(fileName) {
    const std::string native = MapPath(fileName);
    // The high byte alone marks creation; an existing file is emptied.
    if ((mode & 0xFF00) == fmCreate) {
        fd_ = native.empty() ? -1 : ::open(native.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd_ < 0) {
            int err = native.empty() ? ENOENT : errno;
            throw EFCreateError(Format("Cannot create file \"%s\". %s", fileName.c_str(), std::strerror(err)));
        }
        return;
    }
    int flags = O_CLOEXEC;
    switch (mode & 0x0003) {
        case fmOpenWrite: flags |= O_WRONLY; break;
        case fmOpenReadWrite: flags |= O_RDWR; break;
        default: flags |= O_RDONLY; break;
    }
    fd_ = native.empty() ? -1 : ::open(native.c_str(), flags);
    // Saved before fstat and close can change errno. An empty mapped name is reported as a missing
    // file.
    int err = native.empty() ? ENOENT : errno;
    if (fd_ >= 0) {
        struct stat st {};
        // The system opens a directory for reading without complaint, so it is turned away here.
        // The descriptor is closed by hand because the destructor does not run when a constructor
        // throws.
        if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
            ::close(fd_);
            fd_ = -1;
            err = EISDIR;
        }
    }
    if (fd_ < 0)
        throw EFOpenError(Format("Cannot open file \"%s\". %s", fileName.c_str(), std::strerror(err)));
}

TFileStream::~TFileStream() {
    if (fd_ >= 0) ::close(fd_);
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
    if (count <= 0) return 0;
    ssize_t n;
    // A signal can interrupt the call before any byte moves; it is then simply repeated. Other
    // failures come back as 0, which ReadBuffer turns into an exception.
    do n = ::read(fd_, buffer, size_t(count));
    while (n < 0 && errno == EINTR);
    return n < 0 ? 0 : int64_t(n);
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
    if (count <= 0) return 0;
    ssize_t n;
    do n = ::write(fd_, buffer, size_t(count));
    while (n < 0 && errno == EINTR);
    return n < 0 ? 0 : int64_t(n);
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
    int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
    // Seeking before the start fails with -1 and leaves the position unchanged, where memory
    // streams stop at 0.
    off_t r = ::lseek(fd_, off_t(offset), whence);
    return r < 0 ? -1 : int64_t(r);
}

void TFileStream::SetSize(int64_t newSize) {
    int64_t pos = Seek(0, soCurrent);
    if (::ftruncate(fd_, off_t(newSize)) != 0)
        throw EStreamError(Format("Stream write error. %s", std::strerror(errno)));
    // ftruncate does not move the file position; left past the new end, the next write would open
    // a gap of zeros.
    if (pos > newSize) Seek(newSize, soBeginning);
}
