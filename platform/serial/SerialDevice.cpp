/*
 * Turns a COM port name into a device path, opens that path as an exclusive raw terminal and moves
 * bytes through it without blocking in the read or write call itself. A port is opened first, then
 * configured, then read and written; the methods share one descriptor, where a negative value
 * means closed. Open and Configure return errno values directly, while Read and Write return -1
 * and leave the reason in errno.
 */
#include "platform/serial/SerialDevice.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace platform {
namespace {

// A writer waits at most this long for the line to take its bytes.
constexpr int kWriteTimeoutMs = 1000;

struct BaudEntry {
  int rate;
  speed_t code;
};
// Configure accepts only an exact match from this table, so a rate such as 14400 yields EINVAL
// rather than a nearby speed.
constexpr BaudEntry kBaudRates[] = {
    {110, B110},       {300, B300},       {600, B600},       {1200, B1200},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},
    {38400, B38400},   {57600, B57600},   {115200, B115200}, {230400, B230400},
    {460800, B460800}, {921600, B921600},
};

// Only a is lowered, so b must be given in lower case. Text after the match is ignored, and a too
// short fails.
bool EqualsNoCase(const std::string& a, std::size_t from, const char* b) {
  std::size_t i = 0;
  for (; b[i]; ++i) {
    if (from + i >= a.size()) return false;
    if (std::tolower(static_cast<unsigned char>(a[from + i])) != b[i]) return false;
  }
  return true;
}

}  // namespace

std::string ComDevicePath(const std::string& name) {
  std::size_t at = 0;
  if (name.rfind("\\\\.\\", 0) == 0) at = 4;
  if (!EqualsNoCase(name, at, "com")) return {};
  at += 3;
  // One or two digits, no sign, no leading zero.
  const std::size_t digits = name.size() - at;
  if (digits < 1 || digits > 2 || name[at] == '0') return {};
  int n = 0;
  for (std::size_t i = at; i < name.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return {};
    n = n * 10 + (name[i] - '0');
  }
  // For "\\.\COM12" the digits start at 7 and n becomes 12, giving /dev/ttyS11 without a port
  // folder; "COM33" is refused here.
  if (n < 1 || n > kMaxComPort) return {};
  if (const char* dir = std::getenv("ORBIVUE_COM_DIR"); dir && *dir)
    return std::string(dir) + "/com" + std::to_string(n);
  return "/dev/ttyS" + std::to_string(n - 1);
}

SerialDevice::~SerialDevice() { Close(); }

int SerialDevice::Open(const std::string& name) {
  // A port already held is given up first, even if the new name then proves invalid.
  Close();
  const std::string path = ComDevicePath(name);
  if (path.empty()) return ENOENT;
  // Non-blocking open: a real line without carrier would otherwise hang here.
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  if (!isatty(fd)) {
    ::close(fd);
    return ENOTTY;
  }
  if (ioctl(fd, TIOCEXCL) != 0) {
    // errno is saved because close may overwrite it.
    int err = errno;
    ::close(fd);
    return err;
  }
  termios tio{};
  if (tcgetattr(fd, &tio) != 0) {
    int err = errno;
    ::close(fd);
    return err;
  }
  cfmakeraw(&tio);
  tio.c_cflag |= CLOCAL | CREAD;
  // Set after cfmakeraw, which may choose its own VMIN; with both at zero a read on an idle line
  // returns 0.
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSANOW, &tio) != 0) {
    int err = errno;
    ::close(fd);
    return err;
  }
  // Stored only after every step succeeded, so a failed Open leaves the object closed.
  fd_ = fd;
  return 0;
}

void SerialDevice::Close() {
  if (fd_ < 0) return;
  // Exclusive mode belongs to the terminal, not the descriptor, so it could outlast this close if
  // another descriptor kept the terminal open.
  ioctl(fd_, TIOCNXCL);
  ::close(fd_);
  fd_ = -1;
}

int SerialDevice::Configure(int baudRate, int byteSize, int parity, int stopBits) {
  if (fd_ < 0) return EBADF;
  speed_t speed = 0;
  bool found = false;
  for (const auto& e : kBaudRates) {
    if (e.rate == baudRate) {
      speed = e.code;
      found = true;
    }
  }
  if (!found) return EINVAL;
  tcflag_t size = 0;
  switch (byteSize) {
    case 5: size = CS5; break;
    case 6: size = CS6; break;
    case 7: size = CS7; break;
    case 8: size = CS8; break;
    default: return EINVAL;
  }
  // A stopBits value of 1 is refused. All arguments are checked before the line's settings are
  // touched.
  if (parity < 0 || parity > 2 || (stopBits != 0 && stopBits != 2)) return EINVAL;

  termios tio{};
  if (tcgetattr(fd_, &tio) != 0) return errno;
  cfsetispeed(&tio, speed);
  cfsetospeed(&tio, speed);
  // The size is a multi-bit field, so the old bits must be cleared before the new ones are set.
  tio.c_cflag = (tio.c_cflag & ~CSIZE) | size;
  tio.c_cflag &= ~(PARENB | PARODD);
  if (parity == 1) tio.c_cflag |= PARENB | PARODD;
  if (parity == 2) tio.c_cflag |= PARENB;
  if (stopBits == 2)
    tio.c_cflag |= CSTOPB;
  else
    tio.c_cflag &= ~CSTOPB;
  return tcsetattr(fd_, TCSANOW, &tio) == 0 ? 0 : errno;
}

void SerialDevice::Purge() {
  if (fd_ >= 0) tcflush(fd_, TCIOFLUSH);
}

long SerialDevice::Read(void* buffer, std::size_t n) {
  if (fd_ < 0) {
    errno = EBADF;
    return -1;
  }
  for (;;) {
    ssize_t r = ::read(fd_, buffer, n);
    if (r >= 0) return static_cast<long>(r);
    if (errno == EINTR) continue;
    // An empty non-blocking line is not an error; it is reported as zero bytes.
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    return -1;
  }
}

long SerialDevice::Write(const void* data, std::size_t n) {
  if (fd_ < 0) {
    errno = EBADF;
    return -1;
  }
  // One deadline covers the whole buffer; partial progress does not extend it. After a timeout
  // some bytes may already have been accepted.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWriteTimeoutMs);
  const char* p = static_cast<const char*>(data);
  std::size_t left = n;
  while (left > 0) {
    ssize_t r = ::write(fd_, p, left);
    if (r > 0) {
      p += r;
      left -= static_cast<std::size_t>(r);
      continue;
    }
    if (r < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      errno = ETIMEDOUT;
      return -1;
    }
    pollfd pfd{fd_, POLLOUT, 0};
    // The cast truncates, so 0.4 ms left would become 0 and make the loop spin; adding one makes
    // poll wait 1 ms.
    int wait = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count()) + 1;
    poll(&pfd, 1, wait);
  }
  return static_cast<long>(n);
}

}  // namespace platform
