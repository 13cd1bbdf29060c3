#pragma once
// The process's file-creation mask, set for one scope and restored after it,
// and the permission bits of a file written the way `ls -l` users read them.
#include <sys/stat.h>

#include <cstdio>
#include <string>

class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t old_;
};

// rwx bits for owner, group and others as four octal digits ("0644").
inline std::string OctalMode(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 0777));
  return text;
}

// The file's rwx bits as OctalMode gives them; "none" when it cannot be read.
inline std::string PermissionsOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? OctalMode(st.st_mode) : "none";
}
