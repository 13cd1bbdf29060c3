#pragma once
// The registry, backed by files: one file per hive ("HKLM.ini", "HKCU.ini") in
// the registry folder (ORBIVUE_REGISTRY_DIR, default /etc/orbivue/registry);
// one section per key path written with backslashes ("[software\VARADAVODE]"),
// one "name=value" line per string value. Key paths and value names compare
// without regard to ASCII case. Any thread; each call reads the file afresh.
// A hive file that is no regular file (a FIFO is never waited on) or is
// larger than a megabyte is read as no hive.
#include <cstddef>
#include <string>

namespace platform {

enum class RegistryHive { LocalMachine, CurrentUser };

// Result codes, the values the system's registry calls give.
constexpr long kRegistryOk = 0;
constexpr long kRegistryNotFound = 2;   // no such hive file, key or value
constexpr long kRegistryAccessDenied = 5;
constexpr long kRegistryBadData = 13;   // a value that is no text, or too long

// Longest value text accepted, in bytes.
constexpr std::size_t kRegistryMaxValue = 4096;

// A key opened for reading.
class RegistryKey {
 public:
  RegistryKey() = default;

  // Opens an existing key. Returns kRegistryOk or kRegistryNotFound.
  long Open(RegistryHive hive, const std::string& path);
  bool IsOpen() const { return open_; }
  void Close();

  // Reads a string value of the open key. Fails with kRegistryNotFound for a
  // missing value and kRegistryBadData for one that is not UTF-8 text without
  // control characters or is longer than kRegistryMaxValue.
  long QueryString(const std::string& name, std::string* value) const;

 private:
  bool open_ = false;
  RegistryHive hive_ = RegistryHive::LocalMachine;
  std::string path_;
};

// Creates the key when needed and sets a string value, replacing the file
// atomically. Values follow the rules QueryString checks; anything else gives
// kRegistryBadData. Returns kRegistryOk, kRegistryBadData or
// kRegistryAccessDenied (folder or file not writable, or a hive file present
// but not read: no regular file, over a megabyte or unreadable).
long RegistrySetString(RegistryHive hive, const std::string& path, const std::string& name,
                       const std::string& value);

}  // namespace platform
