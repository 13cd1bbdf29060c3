#include "ui/Temp.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/paths/Paths.h"

std::string GetTempJpegFolder() { return platform::PrivateTempDir(); }

std::string GetProgramFolder() { return platform::ExeDir(); }

std::string MakeTempJpegPath() {
  const std::string folder = GetTempJpegFolder();
  if (folder.empty()) {
    std::fprintf(stderr, "no private temporary folder for pictures\n");
    return {};
  }
  // Created with O_EXCL in a folder only this user can enter, so the name is
  // ours until the caller deletes the file; the attempts are bounded. The
  // process id in the name tells a later start whose file it was.
  std::string path =
      platform::CreateUniqueFile(folder, TempJpegPrefix + std::to_string(::getpid()) + "-", ".jpg");
  if (path.empty()) std::fprintf(stderr, "cannot create a temporary picture in %s\n", folder.c_str());
  return path;
}

bool FillTempFile(const std::string& path, const void* bytes, std::size_t size) {
  return platform::WriteFileInPlace(path, bytes, size, false);
}

std::string MakeTimestampText(const std::tm& local) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

std::string MakeTimestampText() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return MakeTimestampText(local);
}

namespace {
std::time_t (*timestampClock)() = nullptr;

std::string DigitsOf(const char* text) {
  std::string digits;
  for (const char* c = text; *c; ++c)
    if (*c >= '0' && *c <= '9') digits += *c;
  return digits;
}
}  // namespace

std::string MakeTimestampName(const std::tm& local) {
  char date[64], time[64];
  if (std::strftime(date, sizeof date, "%Y-%m-%d", &local) == 0) date[0] = 0;
  if (std::strftime(time, sizeof time, "%H:%M:%S", &local) == 0) time[0] = 0;
  return DigitsOf(date) + DigitsOf(time);
}

std::string MakeTimestampName() {
  const std::time_t now = timestampClock ? timestampClock() : std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return MakeTimestampName(local);
}

void SetTimestampClock(std::time_t (*clock)()) { timestampClock = clock; }

void RemoveLeftoverTempFiles() {
  const std::string folder = GetTempJpegFolder();
  if (folder.empty()) return;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
  if (!dir) return;
  const std::size_t prefixLength = std::strlen(TempJpegPrefix);
  while (const dirent* entry = ::readdir(dir.get())) {
    const char* name = entry->d_name;
    if (std::strncmp(name, TempJpegPrefix, prefixLength) != 0) continue;
    char* end = nullptr;
    const long pid = std::strtol(name + prefixLength, &end, 10);
    if (end == name + prefixLength || *end != '-' || pid <= 0) continue;
    // Only files of a process that has ended: other programs of this user
    // may be writing theirs right now.
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    ::unlinkat(::dirfd(dir.get()), name, 0);
  }
}

char HexDigit(int value) {
  value &= 0x0F;
  return static_cast<char>(value < 10 ? '0' + value : 'A' + value - 10);
}

std::string UrlEncode(std::string_view bytes) {
  // Written through a pointer into the largest size it can take: request
  // bodies of whole pictures pass through here.
  std::string out(bytes.size() * 3, '\0');
  char* o = out.data();
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
        b == '_' || b == '.' || b == '~') {
      *o++ = static_cast<char>(b);
    } else if (b == ' ') {
      *o++ = '+';
    } else {
      *o++ = '%';
      *o++ = HexDigit(b >> 4);
      *o++ = HexDigit(b & 0x0F);
    }
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
  return out;
}

int GetRed(COLORREF color) { return static_cast<int>(color & 0xFF); }
int GetGreen(COLORREF color) { return static_cast<int>((color >> 8) & 0xFF); }
int GetBlue(COLORREF color) { return static_cast<int>((color >> 16) & 0xFF); }

void StripTrailingBackslash(std::string& text) {
  if (!text.empty() && text.back() == '\\') text.pop_back();
}

std::int32_t GetAppVersionCode() { return AppVersionCode; }
