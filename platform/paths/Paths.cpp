#include "platform/paths/Paths.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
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

// A folder only this user can enter: created 0700, or an existing one that we
// own and nobody else can write to.
static bool EnsurePrivateDir(const std::string& dir) {
  if (dir.empty()) return false;
  std::error_code ec;
  fs::create_directories(fs::path(dir).parent_path(), ec);
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  if (st.st_uid != getuid()) return false;
  if ((st.st_mode & 0077) != 0) chmod(dir.c_str(), 0700);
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

}  // namespace platform
