/*
 * Holds an flock through an open descriptor: fd_ is set only once the lock is taken, so -1 covers
 * both contention and failure.
 */
#include "platform/instance/NamedMutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/paths/Paths.h"

namespace platform {

NamedMutex::NamedMutex(const std::string& name) {
  std::string why;
  std::string dir = RuntimeDir(&why);
  if (dir.empty()) {
    error_ = "No private runtime folder: " + why;
    return;
  }
  std::string path = dir + "/" + name + ".lock";
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    error_ = path + ": " + std::strerror(errno);
    return;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) error_ = path + ": " + std::strerror(errno);
    close(fd);
    return;
  }
  fd_ = fd;
}

NamedMutex::~NamedMutex() { Release(); }

// The file is left in place: with it unlinked, one process could hold the old inode's lock while
// another locks a new file.
void NamedMutex::Release() {
  if (fd_ < 0) return;
  flock(fd_, LOCK_UN);
  close(fd_);
  fd_ = -1;
}

}  // namespace platform
