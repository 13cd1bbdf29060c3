#pragma once
// The cameras the library can reach and one open camera's vendor extension
// unit, as the library needs them; the capture layer provides the real ones,
// tests their own. Calls give 0 or a negative errno-style code.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace flashlib {

// The vendor extension unit that carries the chip registers and the flash.
constexpr const char* ChipUnitGuid = "{28F03370-6311-4A2E-BA2C-6890EB334016}";

// One open camera. Used by one caller at a time.
class DeviceHandle {
 public:
  virtual ~DeviceHandle() = default;
  // The id of the extension unit with this GUID, or a negative code.
  virtual int FindExtensionUnit(const std::string& guid) = 0;
  virtual int XuSet(int unit, uint8_t selector, const uint8_t* data, size_t len) = 0;
  virtual int XuGet(int unit, uint8_t selector, uint8_t* data, size_t len) = 0;
  // The vendor register property sets (set 0, then 1 as fallback); block is
  // passed as instance and property data. Cameras without them give -ENOTSUP.
  virtual int PropertyGet(int set, int propertyId, uint8_t* block, size_t len) { return -ENOTSUP; }
  virtual int PropertySet(int set, int propertyId, const uint8_t* block, size_t len) { return -ENOTSUP; }
};

struct DeviceEntry {
  std::string friendlyName;
  std::string devicePath;
};

class DeviceList {
 public:
  virtual ~DeviceList() = default;
  // The video-input cameras in the system's order; a negative code when the
  // system cannot list them.
  virtual int Enumerate(std::vector<DeviceEntry>* devices) = 0;
  // Opens the camera at this index of a fresh enumeration; null on failure.
  virtual std::unique_ptr<DeviceHandle> Open(size_t index) = 0;
};

// The cameras of this machine, through the capture layer.
std::unique_ptr<DeviceList> MakeSystemDeviceList();

}  // namespace flashlib
