#include "platform/inifile/IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <vector>

#include "platform/paths/Paths.h"
#include "platform/smallfile/SmallFile.h"

namespace platform {
namespace {

// A settings file holds a few kilobytes; one far larger is no settings file,
// and reading it (and quoting its values) would hold up the start.
constexpr std::size_t kMaxIniFile = 1 << 20;

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The file as lines without their line ends; remembers whether it used CRLF
// so a rewrite keeps the style of a file written elsewhere. A file that is
// present but not read (see ReadSmallFile) reads as defaults and takes no
// write, as an unreadable one does.
struct Lines {
  std::vector<std::string> lines;
  bool crlf = false;
  SmallFileRead read = SmallFileRead::Missing;
};

Lines Load(const std::string& path) {
  Lines out;
  std::string text;
  out.read = ReadSmallFile(path, kMaxIniFile, &text);
  if (out.read != SmallFileRead::Read) return out;
  std::istringstream in(text);
  std::string line;
  bool first = true;
  while (std::getline(in, line)) {
    // Every carriage return before the line feed belongs to the line end: a
    // value never ends in one, so a rewrite in either style reads the same.
    if (!line.empty() && line.back() == '\r') {
      while (!line.empty() && line.back() == '\r') line.pop_back();
      if (first) out.crlf = true;
    }
    first = false;
    out.lines.push_back(line);
  }
  return out;
}

// Section name of a header line, or nothing.
std::optional<std::string> SectionOf(const std::string& line) {
  const std::string t = Trim(line);
  if (t.empty() || t[0] != '[') return std::nullopt;
  const size_t close = t.find(']');
  return Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
}

// Key name of a "key=value" line, or nothing (comments, blank lines).
std::optional<std::string> KeyOf(const std::string& line) {
  const std::string t = Trim(line);
  if (t.empty() || t[0] == ';') return std::nullopt;
  const size_t eq = t.find('=');
  if (eq == std::string::npos) return std::nullopt;
  return Trim(t.substr(0, eq));
}

bool HasLineBreak(const std::string& s) {
  return s.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

}  // namespace

TIniFile::TIniFile(std::string fileName) : fileName_(NativePath(fileName)) {}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& def) const {
  const Lines file = Load(fileName_);
  bool inSection = false;
  for (const std::string& line : file.lines) {
    if (auto s = SectionOf(line)) {
      // The first section of that name is the one in use.
      if (inSection) break;
      inSection = SameName(*s, Trim(section));
      continue;
    }
    if (!inSection) continue;
    if (auto k = KeyOf(line); k && SameName(*k, Trim(key))) {
      const std::string t = Trim(line);
      return Trim(t.substr(t.find('=') + 1));
    }
  }
  return def;
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
  WriteString(section, key, std::to_string(value));
}

void TIniFile::FailWrite() const { throw EIniFileException("Unable to write to " + fileName_); }

void TIniFile::WriteString(const std::string& section, const std::string& key,
                           const std::string& value) {
  const std::string sec = Trim(section), k = Trim(key), v = Trim(value);
  if (sec.empty() || k.empty() || HasLineBreak(sec) || HasLineBreak(k) || HasLineBreak(v) ||
      sec.find(']') != std::string::npos || k.find('=') != std::string::npos || k[0] == '[' ||
      k[0] == ';')
    FailWrite();

  const std::string& path = fileName_;
  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  // A file without any write permission is read-only for everyone, as the
  // read-only attribute is on the system this file format comes from.
  if (exists && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) FailWrite();

  Lines file = Load(path);
  if (exists && file.read != SmallFileRead::Read) FailWrite();  // present but not read
  std::vector<std::string>& lines = file.lines;

  const std::string entry = k + "=" + v;
  size_t header = lines.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (auto s = SectionOf(lines[i]); s && SameName(*s, sec)) {
      header = i;
      break;
    }
  }
  if (header == lines.size()) {
    lines.push_back("[" + sec + "]");
    lines.push_back(entry);
  } else {
    size_t end = header + 1;
    while (end < lines.size() && !SectionOf(lines[end])) ++end;
    size_t lastContent = header;
    bool replaced = false;
    for (size_t i = header + 1; i < end; ++i) {
      if (auto key2 = KeyOf(lines[i]); key2 && SameName(*key2, k)) {
        // Keep the key as spelled in the file; only the value changes.
        lines[i] = *key2 + "=" + v;
        replaced = true;
        break;
      }
      if (!Trim(lines[i]).empty()) lastContent = i;
    }
    if (!replaced) lines.insert(lines.begin() + static_cast<long>(lastContent) + 1, entry);
  }

  std::string text;
  const char* eol = file.crlf ? "\r\n" : "\n";
  for (const std::string& line : lines) text += line + eol;

  // The new text goes to a sibling that is renamed over the file, so the
  // file is always either the old one or the whole new one. When no sibling
  // can be made (no free inode, a folder that takes no new file) the write
  // fails: rewriting in place would cut the file short if the disk filled
  // half-way.
  std::string tmp = path + ".XXXXXX";
  const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) FailWrite();
  const mode_t mode = exists ? (st.st_mode & 07777) : 0644;
  bool ok = ::fchmod(fd, mode) == 0;
  for (size_t done = 0; ok && done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += static_cast<size_t>(n);
  }
  // A full disk may show only when the data is flushed or the file closed.
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
    ::unlink(tmp.c_str());
    FailWrite();
  }
}

}  // namespace platform
