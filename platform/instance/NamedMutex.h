#pragma once
// Named single-instance lock: an flock on "<name>.lock" in the per-user
// runtime folder. The kernel frees it when the process dies, so a crashed
// instance never blocks the next start.
#include <string>

namespace platform {

class NamedMutex {
 public:
  // Takes the lock. Owned() is false when another process holds it or the
  // lock cannot be had at all; Error() tells the second case apart.
  explicit NamedMutex(const std::string& name);
  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  bool Owned() const { return fd_ >= 0; }
  // Why the lock could not be had (no usable runtime folder, a lock file
  // that cannot be opened); empty when it is owned or another process holds it.
  const std::string& Error() const { return error_; }
  // Gives the lock up early; the destructor does it otherwise.
  void Release();

 private:
  int fd_ = -1;
  std::string error_;
};

}  // namespace platform
