#include "platform/smallfile/SmallFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/types/UniqueFd.h"

namespace platform {

SmallFileRead ReadSmallFile(const std::string& path, std::size_t maxBytes, std::string* text) {
  text->clear();
  // O_NONBLOCK: opening a FIFO would otherwise wait for a writer, and a
  // serial device for its carrier.
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.Get() < 0)
    return errno == ENOENT || errno == ENOTDIR ? SmallFileRead::Missing : SmallFileRead::Refused;
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
      static_cast<unsigned long long>(st.st_size) > maxBytes)
    return SmallFileRead::Refused;
  // Up to one byte past the limit: a file that grew since fstat is still
  // caught, and no read costs more than the limit.
  text->resize(static_cast<std::size_t>(st.st_size) + 1);
  std::size_t done = 0;
  for (;;) {
    if (done == text->size()) {
      if (done > maxBytes) break;
      text->resize(std::min(maxBytes + 1, done * 2 + 4096));
    }
    const ssize_t n = ::read(fd.Get(), text->data() + done, text->size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      text->clear();
      return SmallFileRead::Refused;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  if (done > maxBytes) {
    text->clear();
    return SmallFileRead::Refused;
  }
  text->resize(done);
  return SmallFileRead::Read;
}

}  // namespace platform
