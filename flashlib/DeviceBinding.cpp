/*
 * Finds a camera by chip id or device path, keeps it open in bound_ and offers register and
 * flash-block transfers on it. Each Bind function enumerates first, which drops the earlier
 * binding, then tries the cameras in order and records the index of the one it keeps. GetNodeID
 * supplies the extension unit number that the later transfers are addressed to. Register reads
 * have a second route through the vendor property block, used when the extension unit refuses the
 * request.
 */
#include "flashlib/DeviceBinding.h"

#include <cstring>
#include <string>

#include "flashlib/Trace.h"

namespace flashlib {

namespace {

// Also the highest unit number tried when the lookup finds none, since the attempt number then
// serves as the unit.
constexpr int BindTries = 2;
constexpr uint32_t RegisterRead = 1;
constexpr uint32_t RegisterWrite = 2;
constexpr size_t CommandAt = 20;
constexpr size_t AddressAt = 24;
constexpr size_t ValueAt = 28;
constexpr size_t Arg4At = 32;
constexpr size_t Arg5At = 36;

// Stores the low byte first whatever the host's byte order: 0x12345678 becomes 78 56 34 12.
void Put32(uint8_t* block, size_t at, uint32_t v) {
  block[at] = static_cast<uint8_t>(v);
  block[at + 1] = static_cast<uint8_t>(v >> 8);
  block[at + 2] = static_cast<uint8_t>(v >> 16);
  block[at + 3] = static_cast<uint8_t>(v >> 24);
}

// Each byte is widened to uint32_t before the shift; as a plain int, a top byte of 0x80 or more
// would be shifted into the sign bit.
uint32_t Get32(const uint8_t* block, size_t at) {
  return uint32_t{block[at]} | (uint32_t{block[at + 1]} << 8) | (uint32_t{block[at + 2]} << 16) |
         (uint32_t{block[at + 3]} << 24);
}

// Filters are searched for only within the first MaxDevicePathBytes bytes; a shorter path stays
// whole.
std::string Path8Bit(const std::string& path) { return path.substr(0, MaxDevicePathBytes); }

}  // namespace

DeviceBinding::DeviceBinding(DeviceList& devices) : devices_(devices) {}

// Closes the camera and forgets its unit, but leaves deviceIndex_ as it is.
void DeviceBinding::Unbind() {
  bound_.reset();
  nodeId_ = 0;
}

// An empty list counts as a failure too, so callers that go on have at least one entry.
bool DeviceBinding::Enumerate(std::vector<DeviceEntry>* devices) {
  Unbind();
  if (devices_.Enumerate(devices) != 0) {
    Trace("No devices found in the device list.");
    return false;
  }
  if (devices->empty()) {
    Trace("There are no VideoInputDevice devices available");
    return false;
  }
  return true;
}

// Keeps the camera only if its chip id register can be read; the value is not compared. If no unit
// is found, attempt 1 tries unit 1 and attempt 2 tries unit 2; otherwise both use the unit found.
// Failure leaves nothing bound.
bool DeviceBinding::BindByChipId(size_t index) {
  bound_ = devices_.Open(index);
  if (!bound_) return false;
  for (int attempt = 1; attempt <= BindTries; ++attempt) {
    if (!GetNodeID()) nodeId_ = attempt;
    uint8_t chipId = 0;
    if (ReadFromASIC(ChipIdRegister, &chipId)) {
      deviceIndex_ = static_cast<int>(index);
      return true;
    }
  }
  Unbind();
  return false;
}

// Returns 0 when bound and 1 when not, like the two path searches. Cameras without a friendly name
// are passed over.
long DeviceBinding::BindFirst() {
  std::vector<DeviceEntry> devices;
  if (!Enumerate(&devices)) return 1;
  for (size_t i = 0; i < devices.size(); ++i) {
    if (devices[i].friendlyName.empty()) continue;
    if (BindByChipId(i)) return 0;
  }
  return 1;
}

int DeviceBinding::BindByPathLowered(const char* filter) {
  // Each search starts over: a failed one leaves no earlier camera's index behind.
  deviceIndex_ = 0;
  // A null filter becomes an empty one, which is found in every path, so the first camera with a
  // path and a readable chip id is taken.
  std::string wanted = filter ? filter : "";
  for (char& c : wanted) {
    // Only the filter is lowered, and only A to Z; the paths are compared as enumerated.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  std::vector<DeviceEntry> devices;
  if (!Enumerate(&devices)) return 1;
  for (size_t i = 0; i < devices.size(); ++i) {
    if (devices[i].devicePath.empty()) continue;
    if (wanted.empty()) Trace("string length is less than 0");
    if (Path8Bit(devices[i].devicePath).find(wanted) == std::string::npos) continue;
    if (BindByChipId(i)) return 0;
  }
  return 1;
}

// Compares with case and opens each named camera before looking at its path. A path match is
// enough here, without a chip id read; only a camera that has no path must answer that read
// instead.
int DeviceBinding::BindByPath(const char* filter) {
  std::string wanted = filter ? filter : "";
  std::vector<DeviceEntry> devices;
  if (!Enumerate(&devices)) return 1;
  for (size_t i = 0; i < devices.size(); ++i) {
    if (devices[i].friendlyName.empty()) continue;
    bound_ = devices_.Open(i);
    if (!bound_) continue;
    for (int attempt = 1; attempt <= BindTries; ++attempt) {
      // Runs before the comparison, so a camera accepted by its path already has a unit number for
      // later transfers.
      if (!GetNodeID()) nodeId_ = attempt;
      bool matches;
      if (!devices[i].devicePath.empty()) {
        matches = Path8Bit(devices[i].devicePath).find(wanted) != std::string::npos;
      } else {
        uint8_t chipId = 0;
        matches = ReadFromASIC(ChipIdRegister, &chipId);
      }
      if (matches) {
        deviceIndex_ = static_cast<int>(i);
        return 0;
      }
    }
    // Closes the camera that did not match before the next one is opened.
    Unbind();
  }
  return 1;
}

// Returns 1 when the unit was found and 0 otherwise. On 0, nodeId_ is unchanged and the binding
// loops fill in their own number.
int DeviceBinding::GetNodeID() {
  if (!bound_) return 0;
  int unit = bound_->FindExtensionUnit(ChipUnitGuid);
  if (unit < 0) return 0;
  nodeId_ = unit;
  Trace("NodeId = %d", nodeId_);
  return 1;
}

bool DeviceBinding::GetChipIDValue(int* chipId) {
  uint8_t value = 0;
  if (!ReadFromASIC(ChipIdRegister, &value)) return false;
  if (chipId) *chipId = value;
  return true;
}

bool DeviceBinding::ReadFromASIC(uint16_t address, uint8_t* value) {
  if (!bound_) return false;
  uint8_t request[AsicControlLength] = {static_cast<uint8_t>(address & 0xFF), static_cast<uint8_t>(address >> 8), 0x00,
                                        0xFF};
  // Only a refused request leads to the property route below; once the request is accepted, a
  // failed reply ends the read.
  if (bound_->XuSet(nodeId_, ControlAsic, request, sizeof request) == 0) {
    uint8_t reply[AsicControlLength] = {};
    if (bound_->XuGet(nodeId_, ControlAsic, reply, sizeof reply) != 0) return false;
    if (value) *value = reply[2];
    return true;
  }
  int read = 0;
  // The property route takes two steps: the write passes the register address, then the read
  // fetches the value, so their order matters. Only the low byte is kept.
  if (WriteToRegister(0, 0, address, 0, 0) != 0 || ReadFromRegister(0, &read) != 0) return false;
  if (value) *value = static_cast<uint8_t>(read & 0xFF);
  return true;
}

int DeviceBinding::ReadFromRegister(int propertyId, int* value) {
  if (!bound_) return -ENODEV;
  uint8_t block[RegisterBlockSize] = {};
  Put32(block, CommandAt, RegisterRead);
  int rc = bound_->PropertyGet(0, propertyId, block, sizeof block);
  // Property set 1 is tried only after set 0 fails, and the last code is returned.
  if (rc != 0) rc = bound_->PropertyGet(1, propertyId, block, sizeof block);
  // Filled in even when both sets failed, so callers must test the return code before using the
  // value.
  if (value) *value = static_cast<int>(Get32(block, ValueAt));
  return rc;
}

// Note the argument order, value before address. The block's first 20 bytes stay zero, and the
// fields follow as 32-bit words from offset 20 on.
int DeviceBinding::WriteToRegister(int propertyId, int value, int address, int p4, int p5) {
  if (!bound_) return -ENODEV;
  uint8_t block[RegisterBlockSize] = {};
  Put32(block, CommandAt, RegisterWrite);
  Put32(block, AddressAt, static_cast<uint32_t>(address));
  Put32(block, ValueAt, static_cast<uint32_t>(value));
  Put32(block, Arg4At, static_cast<uint32_t>(p4));
  Put32(block, Arg5At, static_cast<uint32_t>(p5));
  int rc = bound_->PropertySet(0, propertyId, block, sizeof block);
  if (rc != 0) rc = bound_->PropertySet(1, propertyId, block, sizeof block);
  return rc;
}

// data must have room for FlashBlockSize bytes and is written only after both transfers succeed.
bool DeviceBinding::ReadDataFromFlash(uint8_t addressHigh, uint8_t addressLow, uint8_t* data) {
  if (!bound_ || !data) return false;
  uint8_t request[FlashControlLength] = {addressLow, addressHigh,
                                         static_cast<uint8_t>(FlashRead | (highBank_ ? FlashHighBank : 0))};
  if (bound_->XuSet(nodeId_, ControlFlash, request, sizeof request) != 0) return false;
  uint8_t reply[FlashControlLength] = {};
  if (bound_->XuGet(nodeId_, ControlFlash, reply, sizeof reply) != 0) return false;
  std::memcpy(data, reply + 3, FlashBlockSize);
  return true;
}

// Address, control byte and data go out in a single transfer. True means that the transfer was
// accepted; nothing is read back to check it.
bool DeviceBinding::WriteDataToFlash(uint8_t addressHigh, uint8_t addressLow, const uint8_t* data) {
  if (!bound_ || !data) return false;
  uint8_t request[FlashControlLength] = {addressLow, addressHigh,
                                         static_cast<uint8_t>(FlashWrite | (highBank_ ? FlashHighBank : 0))};
  std::memcpy(request + 3, data, FlashBlockSize);
  return bound_->XuSet(nodeId_, ControlFlash, request, sizeof request) == 0;
}

// Splits the low 16 bits of the address: 0x1234 is passed as high byte 0x12 and low byte 0x34.
bool DeviceBinding::ReadFlashBlock(uint32_t address, uint8_t* data) {
  if (address >= HighBankStart) highBank_ = true;
  return ReadDataFromFlash(static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address), data);
}

bool DeviceBinding::WriteFlashBlock(uint32_t address, const uint8_t* data) {
  if (address >= HighBankStart) highBank_ = true;
  return WriteDataToFlash(static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address), data);
}

}  // namespace flashlib
