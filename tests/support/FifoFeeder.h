#pragma once
// A named pipe where a settings file is expected, with a writer that hands
// the text to whoever opens the pipe for reading, once. A reader that would
// wait on it so gets the text and returns rather than hanging the test; the
// end of the test lets a writer that no one came for go. Header-only.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

class FifoFeeder {
 public:
  FifoFeeder(const std::string& path, const std::string& text) : path_(path) {
    EXPECT_EQ(::mkfifo(path.c_str(), 0644), 0) << path;
    writer_ = std::thread([this, text] {
      // A reader that closes early makes the write fail, not end the test.
      sigset_t pipe;
      sigemptyset(&pipe);
      sigaddset(&pipe, SIGPIPE);
      pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
      const int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);  // until a reader opens it
      if (fd < 0) return;
      [[maybe_unused]] const ssize_t written = ::write(fd, text.data(), text.size());
      ::close(fd);
    });
  }
  ~FifoFeeder() {
    // Held open until the writer is done, so its open returns whenever it comes.
    const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    writer_.join();
    if (fd >= 0) ::close(fd);
  }
  FifoFeeder(const FifoFeeder&) = delete;
  FifoFeeder& operator=(const FifoFeeder&) = delete;

  // Still a named pipe, not replaced by a file.
  bool StillAPipe() const {
    struct stat st {};
    return ::lstat(path_.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
  }

 private:
  std::string path_;
  std::thread writer_;
};
