/*
 * Opens both ends of a pseudo-terminal in the constructor and closes them in the destructor; the
 * other methods work on those two descriptors. Bytes go out and come in through the master, while
 * the unread count and the exclusive flag are asked of the slave, whose line state is shared with
 * the program's own open of the same path.
 */
#include "support/PtyPair.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

PtyPair::PtyPair() {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (master_ < 0) return;
  char name[128] = {};
  if (grantpt(master_) != 0 || unlockpt(master_) != 0 || ptsname_r(master_, name, sizeof name) != 0) {
    close(master_);
    master_ = -1;
    return;
  }
  slavePath_ = name;
  slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (slave_ < 0) return;
  // Raw from the start: no echo or line editing of what the device sends.
  termios tio{};
  if (tcgetattr(slave_, &tio) == 0) {
    cfmakeraw(&tio);
    tcsetattr(slave_, TCSANOW, &tio);
  }
}

PtyPair::~PtyPair() {
  if (slave_ >= 0) close(slave_);
  if (master_ >= 0) close(master_);
}

bool PtyPair::LinkAs(const std::string& link) const {
  // symlink() fails on an existing name, so an older link goes first; that none was there does not
  // matter.
  unlink(link.c_str());
  return symlink(slavePath_.c_str(), link.c_str()) == 0;
}

bool PtyPair::Write(const std::string& bytes) const {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t r = write(master_, bytes.data() + done, bytes.size() - done);
    if (r < 0) {
      // EAGAIN means a full buffer: try again until the program has read some.
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    done += static_cast<std::size_t>(r);
  }
  return true;
}

std::string PtyPair::ReadAvailable() const {
  std::string out;
  char buf[512];
  for (;;) {
    ssize_t r = read(master_, buf, sizeof buf);
    if (r > 0) {
      out.append(buf, static_cast<std::size_t>(r));
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    return out;
  }
}

int PtyPair::PendingForProgram() const {
  int n = 0;
  if (ioctl(slave_, FIONREAD, &n) != 0) return -1;
  return n;
}

bool PtyPair::HeldExclusive() const {
  int on = 0;
  return ioctl(slave_, TIOCGEXCL, &on) == 0 && on != 0;
}
