// platform/cb/ByteIO.h
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>

// Byte orders of the xBase files (DBF, CDX and NTX little-endian, FPT headers
// big-endian) and whole-buffer reads and writes at an offset.
namespace cbio {

inline uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint32_t Be32(const uint8_t* p) {
    return uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 24;
}
inline void PutLe16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
inline void PutLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline void PutBe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[3 - i] = uint8_t(v >> (8 * i));
}

// False when the file ends (or fails) before len bytes were moved.
inline bool ReadAll(int fd, void* buf, size_t len, uint64_t off) {
    auto* p = static_cast<uint8_t*>(buf);
    while (len > 0) {
        ssize_t n = pread(fd, p, len, static_cast<off_t>(off));
        if (n <= 0) return false;
        p += n; len -= static_cast<size_t>(n); off += static_cast<uint64_t>(n);
    }
    return true;
}
inline bool WriteAll(int fd, const void* buf, size_t len, uint64_t off) {
    auto* p = static_cast<const uint8_t*>(buf);
    while (len > 0) {
        ssize_t n = pwrite(fd, p, len, static_cast<off_t>(off));
        if (n <= 0) return false;
        p += n; len -= static_cast<size_t>(n); off += static_cast<uint64_t>(n);
    }
    return true;
}

}  // namespace cbio
