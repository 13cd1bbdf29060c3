#include "platform/newfile/NewFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

namespace platform {

namespace {

std::mutex hookLock;  // guards writeHook
std::function<bool(std::size_t)> writeHook;

// Attempts at a free name before giving up (a folder full of one second's
// photos, or a name that keeps failing).
constexpr int kMaxFreeNameAttempts = 10000;

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A name given is on the disk only once its folder is.
void FlushFolder(const std::string& path) {
  const int fd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

TNewFile::TNewFile(const std::string& target) {
  const std::string folder = FolderOf(target);
  static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 rng{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = folder + "/" + NewFilePrefix;
    for (int i = 0; i < 10; ++i) path += alphabet[rng() % (sizeof alphabet - 1)];
    // A kept file is a document: the user's umask decides who may read it.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return;
    }
    // Locked before it is written; a start that removed it between its making
    // and the lock leaves it without a name, and another is made.
    UniqueFd held(fd);
    struct stat st {};
    if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &st) != 0 || st.st_nlink == 0) continue;
    path_ = std::move(path);
    fd_ = std::move(held);
    return;
  }
}

TNewFile::~TNewFile() {
  // A file given its name by a link keeps that name; only the hidden one goes.
  if (!path_.empty()) ::unlink(path_.c_str());
}

bool TNewFile::Write(const void* bytes, std::size_t size) {
  if (!IsOpen()) return false;
  const char* p = static_cast<const char*>(bytes);
  std::function<bool(std::size_t)> hook;
  {
    std::lock_guard lock(hookLock);
    hook = writeHook;
  }
  if (hook) {
    const off_t at = ::lseek(fd_.Get(), 0, SEEK_END);
    if (!hook(at < 0 ? 0 : static_cast<std::size_t>(at))) {
      errno = EIO;
      return false;
    }
  }
  while (size > 0) {
    const ssize_t n = ::write(fd_.Get(), p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool TNewFile::LinkAs(const std::string& path) {
  if (!IsOpen() || !name_.empty() || ::fsync(fd_.Get()) != 0) return false;
  if (::link(path_.c_str(), path.c_str()) == 0) {
    name_ = path;
    FlushFolder(path);
    return true;
  }
  if (errno == EEXIST) return false;
  // File systems without hard links (FAT on a memory stick) still move a
  // name in one step without replacing what is there.
  if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0)
    return false;
  moved_ = path_;
  path_.clear();
  name_ = path;
  FlushFolder(path);
  return true;
}

bool TNewFile::ReplaceAs(const std::string& path) {
  if (!IsOpen() || !name_.empty() || ::fsync(fd_.Get()) != 0) return false;
  if (::rename(path_.c_str(), path.c_str()) != 0) return false;
  moved_ = path_;
  path_.clear();
  name_ = path;
  FlushFolder(path);
  return true;
}

bool TNewFile::Unname() {
  if (name_.empty()) return true;
  const bool back = moved_.empty()
                        ? ::unlink(name_.c_str()) == 0
                        : ::renameat2(AT_FDCWD, name_.c_str(), AT_FDCWD, moved_.c_str(),
                                      RENAME_NOREPLACE) == 0;
  if (!back) return false;
  if (!moved_.empty()) path_ = std::move(moved_);
  moved_.clear();
  name_.clear();
  return true;
}

std::string LinkUnderFreeName(const std::string& stem,
                              std::initializer_list<std::pair<TNewFile*, const char*>> files) {
  for (const auto& [file, ext] : files)
    if (!file || !file->IsOpen()) return {};
  for (int n = 0; n < kMaxFreeNameAttempts; ++n) {
    const std::string candidate = n == 0 ? stem : stem + "_" + std::to_string(n);
    std::vector<TNewFile*> named;
    bool taken = false;
    for (const auto& [file, ext] : files) {
      if (file->LinkAs(candidate + ext)) {
        named.push_back(file);
        continue;
      }
      const int error = errno;
      // The group goes to the next name together: those already named here
      // give their names back.
      for (TNewFile* done : named)
        if (!done->Unname()) return {};
      if (error != EEXIST) return {};  // the folder itself is the problem
      taken = true;
      break;
    }
    if (!taken) return candidate;
  }
  return {};
}

void RemoveLeftoverNewFiles(const std::string& folder) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
  if (!dir) return;
  const int dirFd = ::dirfd(dir.get());
  const std::size_t prefixLength = std::strlen(NewFilePrefix);
  while (const dirent* entry = ::readdir(dir.get())) {
    if (std::strncmp(entry->d_name, NewFilePrefix, prefixLength) != 0) continue;
    const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held {}, named {};
    // Only a file no writer holds, and still the file of that name.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
        ::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_ino == held.st_ino && named.st_dev == held.st_dev)
      ::unlinkat(dirFd, entry->d_name, 0);
    ::close(fd);
  }
}

void SetNewFileWriteHook(std::function<bool(std::size_t offset)> hook) {
  std::lock_guard lock(hookLock);
  writeHook = std::move(hook);
}

}  // namespace platform
