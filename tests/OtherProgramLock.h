#pragma once
// Tests' stand-in for another program that holds a record of a table, or
// that has a table open.
#include <sys/wait.h>
#include <unistd.h>

#include <string>

// Another program holding a record by a byte-range lock where the engine
// locks records, until Release (or the end of the test).
class OtherProgramLock {
public:
  OtherProgramLock(const std::string& File, long Record)
      : OtherProgramLock(File, "fcntl.LOCK_EX", "0x7FFFFFFE - " + std::to_string(Record)) {}
  // Another program with the table open: a shared hold of the engine's open byte.
  static OtherProgramLock Opened(const std::string& File) {
    return OtherProgramLock(File, "fcntl.LOCK_SH", "0x7FFFFFFF");
  }
  OtherProgramLock(OtherProgramLock&& o) noexcept : child_(o.child_), held_(o.held_) {
    release_[0] = o.release_[0];
    release_[1] = o.release_[1];
    o.child_ = -1;
  }

private:
  OtherProgramLock(const std::string& File, const std::string& Kind, const std::string& Start) {
    int ready[2];
    if (::pipe(ready) != 0 || ::pipe(release_) != 0) return;
    // Made before the fork: the child only calls what is safe there.
    const std::string script =
        "import fcntl, os, sys\n"
        "fd = os.open(sys.argv[1], os.O_RDWR)\n"
        "fcntl.lockf(fd, " + Kind + " | fcntl.LOCK_NB, 1, " + Start + ", 0)\n"
        "sys.stdout.write('1'); sys.stdout.flush()\n"
        "sys.stdin.read(1)\n";
    child_ = ::fork();
    if (child_ == 0) {
      ::dup2(ready[1], 1);
      ::dup2(release_[0], 0);
      for (int fd : {ready[0], ready[1], release_[0], release_[1]}) ::close(fd);
      ::execl("/usr/bin/python3", "python3", "-c", script.c_str(), File.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(ready[1]);
    ::close(release_[0]);
    char c = 0;
    held_ = child_ > 0 && ::read(ready[0], &c, 1) == 1 && c == '1';
    ::close(ready[0]);
  }

public:
  ~OtherProgramLock() { Release(); }
  bool Held() const { return held_; }
  void Release() {
    if (child_ <= 0) return;
    (void)!::write(release_[1], "x", 1);
    ::close(release_[1]);
    int status = 0;
    ::waitpid(child_, &status, 0);
    child_ = -1;
  }

private:
  pid_t child_ = -1;
  int release_[2] = {-1, -1};
  bool held_ = false;
};
