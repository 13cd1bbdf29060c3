// The file-backed registry over any hive file: the key the companion reads
// is opened and its value read; then a value is set, which rewrites the file
// around whatever it held, and must read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzFiles.h"
#include "platform/registry/Registry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool once = [] { return setenv("ORBIVUE_REGISTRY_DIR", fuzzfiles::Folder().c_str(), 1) == 0; }();
  if (!once || size > 65536) return 0;
  fuzzfiles::WriteFile(fuzzfiles::Folder() + "/HKLM.ini", data, size);

  const std::string path = "software\\VARADAVODE";
  platform::RegistryKey key;
  std::string value;
  if (key.Open(platform::RegistryHive::LocalMachine, path) == platform::kRegistryOk) {
    key.QueryString("path", &value);
    key.QueryString("", &value);
    key.Close();
  }
  if (platform::RegistrySetString(platform::RegistryHive::LocalMachine, path, "Path", "/opt/x") !=
      platform::kRegistryOk)
    return 0;
  if (key.Open(platform::RegistryHive::LocalMachine, "SOFTWARE\\varadavode") != platform::kRegistryOk)
    __builtin_trap();
  value.clear();
  if (key.QueryString("path", &value) != platform::kRegistryOk || value != "/opt/x") __builtin_trap();
  return 0;
}
