// Byte-range locks on a table file. Open-file-description locks, so two
// handles of one process exclude each other as two programs do.
#pragma once

#include <cstdint>

// Where the locks live: far past any real data, so that they never hide bytes
// another reader needs. Record n is locked at CbLockRecordBase - n; the whole
// file (and appending) is the range below the base.
constexpr int64_t CbLockRecordBase = 0x7FFFFFFE;
constexpr int64_t CbLockFileStart = 0x40000000;
constexpr int64_t CbLockFileLen = CbLockRecordBase - CbLockFileStart + 1;
// Held while a shared table's index files and memo blocks change, so that two
// writers never build on each other's half-written pages or take the same
// free memo block.
constexpr int64_t CbLockIndexByte = CbLockFileStart - 1;
// Taken shared by every open and exclusively by an exclusive open.
constexpr int64_t CbLockOpenByte = 0x7FFFFFFF;

struct CbLockSettings {
  int attempts = 1;    // tries; -1 or 0 waits for ever (treated as one try + wait)
  int delayHundredths = 100;  // pause between tries, hundredths of a second
};

// 0 locked, cbR4Locked when someone else holds it after every attempt,
// cbErrLock when the call itself fails.
int CbLockRange(int fd, int64_t start, int64_t len, bool exclusive, const CbLockSettings& s);
int CbUnlockRange(int fd, int64_t start, int64_t len);

// The lock call; tests put a file system without open-file-description
// locks in its place.
struct flock;
extern int (*CbLockFcntl)(int fd, int cmd, struct flock* fl);
