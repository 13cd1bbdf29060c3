#pragma once
// A file that takes a writer's first bytes and then no more until the test
// reads on, as a disk that has stopped taking data: a named pipe in place of
// the file, read by the test. Header-only.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

class StalledFile {
 public:
  // Makes the pipe at path (where the writer will open its file).
  explicit StalledFile(const std::string& path) {
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(fd_, 0) << path;
  }
  ~StalledFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  StalledFile(const StalledFile&) = delete;
  StalledFile& operator=(const StalledFile&) = delete;

  // True once the writer has written something (a bound only a hang reaches).
  bool FirstBytes() { return Read(1) > 0; }
  // Takes everything until the writer closes its end; false on a hang.
  bool DrainToEnd() {
    for (;;) {
      const long n = Read(-1);
      if (n == 0) return true;
      if (n < 0) return false;
    }
  }

 private:
  // One read once data or the writer's end is there (60 s at most); 0 at the
  // end, -1 on error or time-out.
  long Read(long wanted) {
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 60000) <= 0) return -1;
      char buffer[65536];
      const long n = ::read(fd_, buffer, wanted > 0 ? static_cast<size_t>(wanted) : sizeof buffer);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      return n;
    }
  }
  int fd_ = -1;
};
