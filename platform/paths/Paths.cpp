#include "platform/paths/Paths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace fs = std::filesystem;

std::string NativePath(const std::string& path) {
  std::string out = path;
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

std::string ExePath() {
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

std::string ExeDir() {
  fs::path p(ExePath());
  return p.parent_path().string();
}

namespace {

constexpr char kDataFolderName[] = "orbivue";

// This user may create, replace and write the program's files there.
bool CanWriteProgramFiles(const std::string& dir) {
  if (access(dir.c_str(), W_OK | X_OK) != 0) return false;
  const std::string ini = dir + "/" + SettingsFileName;
  return access(ini.c_str(), F_OK) != 0 || access(ini.c_str(), W_OK) == 0;
}

std::string UserConfigHome() {
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  if (!home || !*home) return std::string();
  return std::string(home) + "/.config";
}

}  // namespace

std::string DataDirFor(const std::string& programDir) {
  if (CanWriteProgramFiles(programDir)) return programDir;
  const std::string config = UserConfigHome();
  if (config.empty()) return programDir;
  const std::string dir = config + "/" + kDataFolderName;
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (!fs::is_directory(dir, ec) || access(dir.c_str(), W_OK | X_OK) != 0) return programDir;
  // The first start of this user begins with the settings shipped beside
  // the program; later starts keep the user's own.
  const fs::path shipped = fs::path(programDir) / SettingsFileName;
  const fs::path own = fs::path(dir) / SettingsFileName;
  if (!fs::exists(own, ec) && fs::is_regular_file(shipped, ec)) {
    fs::copy_file(shipped, own, fs::copy_options::skip_existing, ec);
    fs::permissions(own, fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::add, ec);
  }
  return dir;
}

std::string DataDir() { return DataDirFor(ExeDir()); }

bool EnsurePrivateDir(const std::string& dir) {
  if (dir.empty()) return false;
  std::error_code ec;
  fs::create_directories(fs::path(dir).parent_path(), ec);
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  if (st.st_uid != getuid()) return false;
  if ((st.st_mode & 0077) != 0 && chmod(dir.c_str(), 0700) != 0) return false;
  return true;
}

namespace {

// Folders of one name that this user's programs may try in turn in a shared
// temporary folder, before giving up.
constexpr int kSharedFolderTries = 32;

std::string TempFolder() {
  const char* tmp = std::getenv("TMPDIR");
  return (tmp && *tmp) ? tmp : "/tmp";
}

enum class TakeResult { kTaken, kClaimed, kFailed };

// Takes dir as this user's private folder: creates it with mode 0700, or
// takes an existing real folder of this user's that no one else can write
// into (narrowing it to 0700). kClaimed when the name is held by something
// this user cannot trust (another user's folder, a link, a file, a folder
// others may have put things into); kFailed when no folder can be made
// there at all. *why says which.
TakeResult TakePrivateDir(const std::string& dir, std::string* why) {
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    *why = dir + ": " + std::strerror(errno);
    return TakeResult::kFailed;
  }
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0) {
    *why = dir + ": " + std::strerror(errno);
    return TakeResult::kFailed;
  }
  if (!S_ISDIR(st.st_mode)) {
    *why = dir + " is not a folder";
    return TakeResult::kClaimed;
  }
  if (st.st_uid != getuid()) {
    *why = dir + " belongs to another user";
    return TakeResult::kClaimed;
  }
  if ((st.st_mode & 0022) != 0) {
    *why = dir + " is open to other users";
    return TakeResult::kClaimed;
  }
  if ((st.st_mode & 0077) != 0 && chmod(dir.c_str(), 0700) != 0) {
    *why = dir + ": " + std::strerror(errno);
    return TakeResult::kFailed;
  }
  return TakeResult::kTaken;
}

// A private folder named base in a folder every user shares. Another user
// may already hold that name, so base.1, base.2, ... follow: the first one
// this user owns or can create. Every program of this user walks the same
// names and so meets the others in the same folder.
std::string SharedPrivateDir(const std::string& base, std::string* why) {
  std::string first;
  for (int i = 0; i < kSharedFolderTries; ++i) {
    const std::string dir = i == 0 ? base : base + "." + std::to_string(i);
    std::string reason;
    const TakeResult result = TakePrivateDir(dir, &reason);
    if (result == TakeResult::kTaken) return dir;
    if (first.empty()) first = reason;
    if (result == TakeResult::kFailed) {
      first = reason;
      break;
    }
  }
  if (why) *why = first;
  return std::string();
}

}  // namespace

std::string RuntimeDir(std::string* why) {
  std::string reason;
  if (const char* env = std::getenv("ORBIVUE_RUNTIME_DIR"); env && *env) {
    // A folder named on purpose is that folder or none.
    if (EnsurePrivateDir(env)) return env;
    if (why) *why = std::string(env) + " cannot be made this user's private folder";
    return std::string();
  }
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg)
    return SharedPrivateDir(std::string(xdg) + "/orbivue", why);
  return SharedPrivateDir(TempFolder() + "/orbivue-" + std::to_string(getuid()), why);
}

std::string PrivateTempDir() {
  return SharedPrivateDir(TempFolder() + "/orbivue-tmp-" + std::to_string(getuid()), nullptr);
}

std::string DocumentsDir() {
  const char* home = std::getenv("HOME");
  std::string h = (home && *home) ? home : "/tmp";
  if (const char* xdg = std::getenv("XDG_DOCUMENTS_DIR"); xdg && *xdg) return xdg;
  // user-dirs.dirs holds lines like XDG_DOCUMENTS_DIR="$HOME/Docs".
  std::ifstream in(h + "/.config/user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    const std::string key = "XDG_DOCUMENTS_DIR=\"";
    if (line.rfind(key, 0) != 0) continue;
    std::string v = line.substr(key.size());
    if (!v.empty() && v.back() == '"') v.pop_back();
    if (v.rfind("$HOME", 0) == 0) v = h + v.substr(5);
    if (!v.empty()) return v;
  }
  return h + "/Documents";
}

bool MakeDirs(const std::string& path) {
  std::error_code ec;
  fs::create_directories(NativePath(path), ec);
  return fs::is_directory(NativePath(path), ec);
}

std::string CreateUniqueFile(const std::string& dir, const std::string& prefix,
                             const std::string& suffix) {
  static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 rng{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = prefix;
    for (int i = 0; i < 10; ++i) name += alphabet[rng() % (sizeof(alphabet) - 1)];
    std::string path = dir + "/" + name + suffix;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      close(fd);
      return path;
    }
    if (errno != EEXIST) return std::string();
  }
  return std::string();
}

bool WriteFileInPlace(const std::string& path, const void* bytes, std::size_t size, bool create,
                      bool* opened) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | (create ? O_CREAT : 0), 0666);
  if (opened) *opened = fd >= 0;
  if (fd < 0) return false;
  const char* p = static_cast<const char*>(bytes);
  std::size_t left = size;
  bool ok = true;
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  struct stat st {};
  if (ok && ::fstat(fd, &st) == 0 && st.st_size > static_cast<off_t>(size))
    ok = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
  if (::close(fd) != 0) ok = false;
  return ok;
}

}  // namespace platform
