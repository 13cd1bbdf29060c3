#include "platform/capture/SimChip.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <vector>

namespace platform::capture {

namespace {

// Length of each selector's data; other selectors do not exist.
size_t SelectorLength(uint8_t selector) {
  switch (selector) {
    case 1: return 4;
    case 3: return 11;
    default: return 0;
  }
}

std::string SelectorFile(const std::string& cameraDir, uint8_t selector) {
  return cameraDir + "/xu" + std::to_string(selector) + ".bin";
}

// Exclusive flock on the chip's lock file for one transfer.
class ChipLock {
 public:
  explicit ChipLock(const std::string& cameraDir) {
    fd_ = ::open((cameraDir + "/chip.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~ChipLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  ChipLock(const ChipLock&) = delete;
  ChipLock& operator=(const ChipLock&) = delete;
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace

// Keeps the last SET per selector and gives it back on GET.
int SimChipXuSet(const std::string& cameraDir, uint8_t selector, const uint8_t* data, size_t len) {
  size_t want = SelectorLength(selector);
  if (want == 0 || len != want || !data) return -EINVAL;
  ChipLock lock(cameraDir);
  if (!lock.Held()) return -ENODEV;
  std::string path = SelectorFile(cameraDir, selector);
  std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(len)))
      return -EIO;
  }
  return std::rename(tmp.c_str(), path.c_str()) == 0 ? 0 : -EIO;
}

int SimChipXuGet(const std::string& cameraDir, uint8_t selector, uint8_t* data, size_t len) {
  size_t want = SelectorLength(selector);
  if (want == 0 || len != want || !data) return -EINVAL;
  ChipLock lock(cameraDir);
  if (!lock.Held()) return -ENODEV;
  std::vector<uint8_t> bytes(len, 0);
  std::ifstream in(SelectorFile(cameraDir, selector), std::ios::binary);
  if (in) in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(len));
  std::copy(bytes.begin(), bytes.end(), data);
  return 0;
}

}  // namespace platform::capture
