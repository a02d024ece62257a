/*
 * Takes and releases byte ranges through one non-blocking fcntl helper that turns errno into cb
 * codes, so waiting for another holder is a loop of tries and sleeps.
 */
#include "platform/cb/Lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/cb/CbCodes.h"

static int DefaultFcntl(int fd, int cmd, struct flock* fl) { return fcntl(fd, cmd, fl); }

int (*CbLockFcntl)(int, int, struct flock*) = DefaultFcntl;

namespace {

int SetLock(int fd, short type, int64_t start, int64_t len) {
  struct flock fl{};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(start);
  fl.l_len = static_cast<off_t>(len);
  // Open-file-description lock calls fail with EINVAL unless l_pid is zero.
  fl.l_pid = 0;
  // Open-file-description locks keep two handles of one process apart; a
  // file system without them (NFS answers EINVAL) gets classic record locks.
  if (CbLockFcntl(fd, F_OFD_SETLK, &fl) == 0) return 0;
  if (errno == EACCES || errno == EAGAIN) return cbR4Locked;
  if (errno != EINVAL && errno != ENOLCK && errno != EOPNOTSUPP) return cbErrLock;
  fl.l_pid = 0;
  // Classic locks belong to the process, so closing any descriptor of the file drops them.
  if (CbLockFcntl(fd, F_SETLK, &fl) == 0) return 0;
  if (errno == EACCES || errno == EAGAIN) return cbR4Locked;
  return cbErrLock;
}

void Pause(int hundredths) {
  if (hundredths <= 0) return;
  // 150 hundredths become 1 s plus 50 * 10000000 = 500000000 ns.
  struct timespec ts{hundredths / 100, (hundredths % 100) * 10000000L};
  // A signal leaves the unslept time in ts, so the next round sleeps only the rest.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

}  // namespace

int CbLockRange(int fd, int64_t start, int64_t len, bool exclusive, const CbLockSettings& s) {
  int tries = s.attempts > 0 ? s.attempts : 1;
  for (int i = 0; i < tries; ++i) {
    int rc = SetLock(fd, exclusive ? F_WRLCK : F_RDLCK, start, len);
    if (rc != cbR4Locked) return rc;
    // Three attempts pause twice, since no try follows the last.
    if (i + 1 < tries) Pause(s.delayHundredths);
  }
  return cbR4Locked;
}

int CbUnlockRange(int fd, int64_t start, int64_t len) {
  return SetLock(fd, F_UNLCK, start, len) == 0 ? 0 : cbErrUnlock;
}
