#pragma once
// Cameras for the flash library's core: each one a simulated chip folder
// (platform/capture/SimFlashChip) behind a vendor extension unit, with every
// extension-unit call recorded.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "flashlib/DeviceList.h"

struct SimDevice {
  std::string friendlyName;
  std::string devicePath;
  std::string chipDir;  // camera folder of the chip; empty: no extension unit
};

struct XuCall {
  bool set;
  int unit;
  uint8_t selector;
  std::vector<uint8_t> data;  // sent (SET) or received (GET)
};

class SimDeviceList : public flashlib::DeviceList {
 public:
  static constexpr int UnitId = 4;

  int Enumerate(std::vector<flashlib::DeviceEntry>* devices) override;
  std::unique_ptr<flashlib::DeviceHandle> Open(size_t index) override;

  std::vector<SimDevice> devices;
  std::vector<XuCall> traffic;
  int enumerateError = 0;
  bool registerSets = true;  // false: the cameras lack the register property sets
  // When set and true for a call (data as it would be sent), the call fails with -EIO.
  std::function<bool(const XuCall&)> failWhen;
  // SET calls of one selector, in order.
  std::vector<std::vector<uint8_t>> Sets(uint8_t selector) const;
};
