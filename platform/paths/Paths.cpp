#include "platform/paths/Paths.h"

#include <cerrno>
#include <cstdlib>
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

std::string RuntimeDir() {
  std::string dir;
  if (const char* env = std::getenv("ORBIVUE_RUNTIME_DIR"); env && *env) {
    dir = env;
  } else if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg) {
    dir = std::string(xdg) + "/orbivue";
  } else {
    dir = "/tmp/orbivue-" + std::to_string(getuid());
  }
  return EnsurePrivateDir(dir) ? dir : std::string();
}

std::string PrivateTempDir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string base = (tmp && *tmp) ? tmp : "/tmp";
  std::string dir = base + "/orbivue-tmp-" + std::to_string(getuid());
  return EnsurePrivateDir(dir) ? dir : std::string();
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

bool CopyFileInPlace(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  if (!in) return false;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return false;
  return WriteFileInPlace(to, bytes.data(), bytes.size(), true);
}

}  // namespace platform
