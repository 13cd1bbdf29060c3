#pragma once
// The bound camera and its low-level access: chip (ASIC) registers and the
// serial flash through the vendor extension unit, the vendor register
// property sets. Holds the library's process-wide state: the bound camera,
// its node (extension-unit) id, its device index for the burner, the
// high-bank flag and the last chip id. One caller at a time.
#include <cstdint>
#include <memory>

#include "flashlib/DeviceList.h"

namespace flashlib {

constexpr uint16_t ChipIdRegister = 0x101F;
constexpr uint8_t ControlAsic = 1;
constexpr uint8_t ControlFlash = 3;
constexpr size_t AsicControlLength = 4;
constexpr size_t FlashControlLength = 11;
constexpr size_t FlashBlockSize = 8;
constexpr uint8_t FlashRead = 0x88;
constexpr uint8_t FlashWrite = 0x08;
constexpr uint8_t FlashHighBank = 0x10;
constexpr uint32_t HighBankStart = 0x10000;
constexpr size_t RegisterBlockSize = 40;
constexpr size_t MaxDevicePathBytes = 128;

class DeviceBinding {
 public:
  explicit DeviceBinding(DeviceList& devices);  // devices: borrowed, outlives this

  // Bind the first camera whose chip id can be read. 0 bound, 1 none.
  long BindFirst();
  // Bind the first camera whose path contains the filter as given. 0 bound, 1 none.
  int BindByPath(const char* filter);
  // Bind the first camera whose path contains the lower-cased filter and whose
  // chip id can be read. 0 bound, 1 none.
  int BindByPathLowered(const char* filter);

  // Looks up the extension unit of the bound camera as the node id. 1 or 0.
  int GetNodeID();
  bool GetChipIDValue(int* chipId);
  bool ReadFromASIC(uint16_t address, uint8_t* value);
  // 0 or a negative code; -ENODEV with no bound camera.
  int ReadFromRegister(int propertyId, int* value);
  int WriteToRegister(int propertyId, int value, int address, int p4, int p5);
  // 8 flash bytes at hi:lo, address bit 16 from the high-bank flag.
  bool ReadDataFromFlash(uint8_t addressHigh, uint8_t addressLow, uint8_t* data);
  bool WriteDataToFlash(uint8_t addressHigh, uint8_t addressLow, const uint8_t* data);
  // The same at a 17-bit address: the high-bank flag is set for addresses
  // of 0x10000 and more (and left set).
  bool ReadFlashBlock(uint32_t address, uint8_t* data);
  bool WriteFlashBlock(uint32_t address, const uint8_t* data);

  bool Bound() const { return bound_ != nullptr; }
  int NodeId() const { return nodeId_; }
  // The bound camera's index in the system's enumeration, which the burner opens.
  int DeviceIndex() const { return deviceIndex_; }
  bool HighBank() const { return highBank_; }
  void SetHighBank(bool on) { highBank_ = on; }
  int LastChipId() const { return lastChipId_; }
  void SetLastChipId(int id) { lastChipId_ = id; }

 private:
  // Enumeration shared by the binding calls: false (after the trace) when
  // there is nothing to walk.
  bool Enumerate(std::vector<DeviceEntry>* devices);
  // Opens device index and binds it when its chip id can be read on the
  // found node, or on node 1 or 2 when none is found.
  bool BindByChipId(size_t index);
  void Unbind();

  DeviceList& devices_;
  std::unique_ptr<DeviceHandle> bound_;
  int nodeId_ = 0;
  int deviceIndex_ = 0;
  bool highBank_ = false;
  int lastChipId_ = 0;
};

}  // namespace flashlib
