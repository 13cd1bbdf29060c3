#include "platform/instance/NamedMutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/paths/Paths.h"

namespace platform {

NamedMutex::NamedMutex(const std::string& name) {
  std::string dir = RuntimeDir();
  if (dir.empty()) return;
  std::string path = dir + "/" + name + ".lock";
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return;
  }
  fd_ = fd;
}

NamedMutex::~NamedMutex() { Release(); }

void NamedMutex::Release() {
  if (fd_ < 0) return;
  flock(fd_, LOCK_UN);
  close(fd_);
  fd_ = -1;
}

}  // namespace platform
