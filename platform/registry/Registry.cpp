#include "platform/registry/Registry.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/paths/Paths.h"
#include "platform/smallfile/SmallFile.h"

namespace platform {
namespace {

// A hive file larger than this is not read: the registry holds a few keys.
constexpr std::size_t kMaxHiveFile = 1 << 20;

std::string HiveFile(RegistryHive hive) {
  std::string dir = "/etc/orbivue/registry";
  if (const char* env = std::getenv("ORBIVUE_REGISTRY_DIR"); env && *env) dir = env;
  return dir + (hive == RegistryHive::LocalMachine ? "/HKLM.ini" : "/HKCU.ini");
}

std::string Trim(const std::string& s, const char* chars = " \t\r") {
  std::size_t b = s.find_first_not_of(chars);
  if (b == std::string::npos) return {};
  std::size_t e = s.find_last_not_of(chars);
  return s.substr(b, e - b + 1);
}

std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// Key paths match whatever their case and outer separators.
std::string KeyOf(const std::string& path) { return Lower(Trim(path, " \t\r\\")); }

// UTF-8 text without control characters, and not too long.
bool IsValueText(const std::string& s) {
  if (s.size() > kRegistryMaxValue) return false;
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7f) return false;
    if (c < 0x80) {
      ++i;
      continue;
    }
    int more = 0;
    unsigned min = 0;
    unsigned cp = 0;
    if ((c & 0xe0) == 0xc0) {
      more = 1;
      min = 0x80;
      cp = c & 0x1f;
    } else if ((c & 0xf0) == 0xe0) {
      more = 2;
      min = 0x800;
      cp = c & 0x0f;
    } else if ((c & 0xf8) == 0xf0) {
      more = 3;
      min = 0x10000;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + more >= s.size()) return false;
    for (int k = 1; k <= more; ++k) {
      auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xc0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3f);
    }
    if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
    i += more + 1;
  }
  return true;
}

bool IsNameText(const std::string& s) {
  return !s.empty() && s.size() <= 255 && IsValueText(s) && s.find('=') == std::string::npos &&
         s.find('[') != 0 && Trim(s) == s;
}

// Reads the hive's lines: Missing leaves none, Refused (a hive that is no
// regular file, too large or unreadable) is never replaced by a write.
SmallFileRead ReadLines(const std::string& file, std::vector<std::string>* lines) {
  std::string text;
  const SmallFileRead read = ReadSmallFile(file, kMaxHiveFile, &text);
  if (read != SmallFileRead::Read) return read;
  std::istringstream ss(text);
  std::string line;
  while (std::getline(ss, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines->push_back(line);
  }
  return read;
}

bool IsSection(const std::string& line, std::string* key) {
  std::string t = Trim(line);
  if (t.size() < 2 || t.front() != '[' || t.back() != ']') return false;
  *key = KeyOf(t.substr(1, t.size() - 2));
  return true;
}

// Index of the section line of `key`, or -1.
long FindSection(const std::vector<std::string>& lines, const std::string& key) {
  std::string k;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (IsSection(lines[i], &k) && k == key) return static_cast<long>(i);
  }
  return -1;
}

// Index of the value line of `name` in the section starting at `section`, or -1;
// *end is the index after the section's last line.
long FindValue(const std::vector<std::string>& lines, long section, const std::string& name,
               std::size_t* end) {
  const std::string want = Lower(name);
  long found = -1;
  std::string k;
  std::size_t i = static_cast<std::size_t>(section) + 1;
  for (; i < lines.size() && !IsSection(lines[i], &k); ++i) {
    std::size_t eq = lines[i].find('=');
    if (eq == std::string::npos || found >= 0) continue;
    if (Lower(Trim(lines[i].substr(0, eq))) == want) found = static_cast<long>(i);
  }
  if (end) *end = i;
  return found;
}

}  // namespace

long RegistryKey::Open(RegistryHive hive, const std::string& path) {
  Close();
  std::vector<std::string> lines;
  if (ReadLines(HiveFile(hive), &lines) != SmallFileRead::Read) return kRegistryNotFound;
  if (FindSection(lines, KeyOf(path)) < 0) return kRegistryNotFound;
  open_ = true;
  hive_ = hive;
  path_ = KeyOf(path);
  return kRegistryOk;
}

void RegistryKey::Close() {
  open_ = false;
  path_.clear();
}

long RegistryKey::QueryString(const std::string& name, std::string* value) const {
  if (!open_) return kRegistryNotFound;
  std::vector<std::string> lines;
  if (ReadLines(HiveFile(hive_), &lines) != SmallFileRead::Read) return kRegistryNotFound;
  long section = FindSection(lines, path_);
  if (section < 0) return kRegistryNotFound;
  long at = FindValue(lines, section, name, nullptr);
  if (at < 0) return kRegistryNotFound;
  const std::string& line = lines[static_cast<std::size_t>(at)];
  std::string text = line.substr(line.find('=') + 1);
  if (!IsValueText(text)) return kRegistryBadData;
  *value = std::move(text);
  return kRegistryOk;
}

long RegistrySetString(RegistryHive hive, const std::string& path, const std::string& name,
                       const std::string& value) {
  const std::string key = Trim(path, " \t\r\\");
  if (key.empty() || !IsValueText(key) || key.find(']') != std::string::npos ||
      !IsNameText(name) || !IsValueText(value))
    return kRegistryBadData;

  const std::string file = HiveFile(hive);
  std::vector<std::string> lines;
  // A hive that is there but was not read would be lost with every other key.
  if (ReadLines(file, &lines) == SmallFileRead::Refused) return kRegistryAccessDenied;
  long section = FindSection(lines, KeyOf(key));
  const std::string entry = name + "=" + value;
  if (section < 0) {
    lines.push_back("[" + key + "]");
    lines.push_back(entry);
  } else {
    std::size_t end = 0;
    long at = FindValue(lines, section, name, &end);
    if (at >= 0)
      lines[static_cast<std::size_t>(at)] = entry;
    else
      lines.insert(lines.begin() + static_cast<long>(end), entry);
  }

  const std::string dir = file.substr(0, file.rfind('/'));
  if (!MakeDirs(dir)) return kRegistryAccessDenied;
  // Written beside the hive and renamed over it, so a reader never sees half a file.
  std::string tmp = CreateUniqueFile(dir, ".hive-", ".tmp");
  if (tmp.empty()) return kRegistryAccessDenied;
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    for (const auto& l : lines) out << l << '\n';
    out.flush();
    if (!out) {
      unlink(tmp.c_str());
      return kRegistryAccessDenied;
    }
  }
  chmod(tmp.c_str(), 0644);
  if (rename(tmp.c_str(), file.c_str()) != 0) {
    unlink(tmp.c_str());
    return kRegistryAccessDenied;
  }
  return kRegistryOk;
}

}  // namespace platform
