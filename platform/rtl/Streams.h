#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Object.h"

enum TSeekOrigin { soBeginning, soCurrent, soEnd };

// Open modes of TFileStream: one access mode, optionally or-ed with a share mode.
// Share modes are accepted and not enforced (file locks are taken separately).
constexpr uint16_t fmCreate = 0xFF00;
constexpr uint16_t fmOpenRead = 0x0000;
constexpr uint16_t fmOpenWrite = 0x0001;
constexpr uint16_t fmOpenReadWrite = 0x0002;
constexpr uint16_t fmShareCompat = 0x0000;
constexpr uint16_t fmShareExclusive = 0x0010;
constexpr uint16_t fmShareDenyWrite = 0x0020;
constexpr uint16_t fmShareDenyRead = 0x0030;
constexpr uint16_t fmShareDenyNone = 0x0040;

class TStream : public TObject {
public:
    virtual int64_t Read(void* buffer, int64_t count) = 0;
    virtual int64_t Write(const void* buffer, int64_t count) = 0;
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;

    int64_t Position() const;
    void SetPosition(int64_t pos);
    virtual int64_t Size();
    virtual void SetSize(int64_t newSize);

    // Exact reads and writes: EReadError "Stream read error" / EWriteError "Stream write error".
    void ReadBuffer(void* buffer, int64_t count);
    void WriteBuffer(const void* buffer, int64_t count);
    // Copies count bytes from source's position; 0 copies the whole source from its start.
    int64_t CopyFrom(TStream& source, int64_t count);
};

class TCustomMemoryStream : public TStream {
public:
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return static_cast<int64_t>(data_.size()); }
    void SetSize(int64_t newSize) override;

    void* Memory() { return data_.data(); }
    const void* Memory() const { return data_.data(); }
    void SaveToStream(TStream& stream);
    void SaveToFile(const std::string& fileName);

protected:
    std::vector<char> data_;
    int64_t pos_ = 0;
};

class TMemoryStream : public TCustomMemoryStream {
public:
    void Clear();
    void LoadFromStream(TStream& stream);   // whole stream, from its start
    void LoadFromFile(const std::string& fileName);
};

// Bytes held in memory, handed over as a string.
class TStringStream : public TMemoryStream {
public:
    TStringStream() = default;
    explicit TStringStream(const std::string& data);
    std::string DataString() const;
    std::string ReadString(int64_t count);
    void WriteString(const std::string& s);
};

// Bytes held in memory, handed over as a byte vector.
class TBytesStream : public TMemoryStream {
public:
    TBytesStream() = default;
    explicit TBytesStream(const std::vector<uint8_t>& bytes);
    std::vector<uint8_t> Bytes() const;
};

// A file opened through MapPath. Opening fails with EFOpenError
// "Cannot open file \"%s\". %s", creating with EFCreateError "Cannot create file \"%s\". %s"
// (the file name as given, then the system's reason).
class TFileStream : public TStream {
public:
    TFileStream(const std::string& fileName, uint16_t mode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    void SetSize(int64_t newSize) override;

    const std::string& FileName() const { return fileName_; }
    int Handle() const { return fd_; }

private:
    std::string fileName_;
    int fd_ = -1;
};
