// The System.ini reader and its in-place rewrite over any file: the first
// byte cuts a section and a key name (letters, digits and blanks, as the
// program's names are) from the input; the rest is the file. A value written
// must read back, and the other sections must keep what they held.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzFiles.h"
#include "platform/inifile/IniFile.h"

namespace {

std::string Name(const std::uint8_t* p, std::size_t n) {
  static const char kChars[] = "abcXYZ019 _";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += kChars[p[i] % (sizeof kChars - 1)];
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 65536) return 0;
  const std::size_t sectionLen = (data[0] & 7) + 1, keyLen = ((data[0] >> 3) & 7) + 1;
  if (size < 1 + sectionLen + keyLen) return 0;
  const std::string section = Name(data + 1, sectionLen);
  const std::string key = Name(data + 1 + sectionLen, keyLen);
  const std::size_t head = 1 + sectionLen + keyLen;
  const std::string path = fuzzfiles::Folder() + "/System.ini";
  fuzzfiles::WriteFile(path, data + head, size - head);

  platform::TIniFile ini(path);
  const std::string before = ini.ReadString(section, key, "\x01");
  const std::string other = ini.ReadString("Resolution", "UsbResolution", "\x01");
  try {
    ini.WriteString(section, key, "value 1");
  } catch (const platform::EIniFileException&) {
    return 0;  // refused is fine
  }
  if (ini.ReadString(section, key, "\x01") != "value 1") __builtin_trap();
  // The names drawn never name this value, which keeps what it held.
  if (ini.ReadString("Resolution", "UsbResolution", "\x01") != other) __builtin_trap();
  (void)before;
  return 0;
}
