/*
 * Gets the serial number, its address and the USB ids either from an image in memory or straight
 * from the bound camera's flash, as fromDevice selects. Both ways find the fields through the
 * descriptor base and share the range checks of the image code. The setters change only the image;
 * the flash keeps its contents until that image is burned. Every entry point returns 1 or 0 and
 * leaves the high-bank flag cleared.
 */
#include "flashlib/SerialIds.h"

#include "flashlib/FirmwareImage.h"

namespace flashlib {

namespace {

// Clears the high-bank flag however the call ends.
class HighBankReset {
 public:
  explicit HighBankReset(DeviceBinding& binding) : binding_(binding) {}
  ~HighBankReset() { binding_.SetHighBank(false); }
  HighBankReset(const HighBankReset&) = delete;
  HighBankReset& operator=(const HighBankReset&) = delete;

 private:
  DeviceBinding& binding_;
};

// The base lies in the low bank, so a flag left set would read 0x1016F instead of 0x016F. Of the 8
// bytes read, the first four form the big-endian base.
bool DescriptorBaseFromFlash(DeviceBinding& binding, uint32_t* base) {
  uint8_t block[FlashBlockSize] = {};
  binding.SetHighBank(false);
  if (!binding.ReadFlashBlock(DescriptorBaseOffset, block)) return false;
  *base = (uint32_t{block[0]} << 24) | (uint32_t{block[1]} << 16) | (uint32_t{block[2]} << 8) | block[3];
  return true;
}

}  // namespace

int GetSerialNumAddr(DeviceBinding& binding, const uint8_t* image, int* address, int fromDevice) {
  // Declared before the first check, so early returns clear the flag as well.
  HighBankReset reset(binding);
  if (!address) return 0;
  uint32_t at = 0;
  if (fromDevice) {
    uint32_t base = 0;
    if (!DescriptorBaseFromFlash(binding, &base) || !SerialAddrFromBase(base, &at)) return 0;
  } else if (!SerialNumAddrFromImage(image, &at)) {
    return 0;
  }
  *address = static_cast<int>(at);
  return 1;
}

int GetSerialNumber(DeviceBinding& binding, const uint8_t* image, int address, char* text, int fromDevice) {
  HighBankReset reset(binding);
  // The highest address accepted is 0x1FFC0, where the 64-byte area just ends with the image.
  if (!text || address < 0 || static_cast<uint32_t>(address) > ImageSize - SerialAreaSize) return 0;
  uint32_t at = static_cast<uint32_t>(address);
  if (!fromDevice) return SerialNumberFromImage(image, at, text) ? 1 : 0;

  // The length byte comes with the first block; the area bounds it.
  uint32_t length = SerialAreaSize;
  for (uint32_t offset = 0;; offset += FlashBlockSize) {
    uint8_t block[FlashBlockSize] = {};
    if (!binding.ReadFlashBlock(at + offset, block)) return 0;
    // The length byte is capped at 64, so at most eight blocks are read and the last index written
    // is 62 / 2 - 1 = 30.
    if (offset == 0) length = block[0] < SerialAreaSize ? block[0] : SerialAreaSize;
    for (uint32_t i = 0; i < FlashBlockSize; i += 2) {
      uint32_t position = offset + i;
      if (position < 2) continue;  // length and type
      if (block[i] == 0xFF) break;
      text[position / 2 - 1] = static_cast<char>(block[i]);
    }
    // A length of 10 needs two blocks: 0 + 8 is below 10, 8 + 8 is not.
    if (offset + FlashBlockSize >= length) break;
  }
  return 1;
}

int GetPIDVID(DeviceBinding& binding, int* ids, int fromDevice, const uint8_t* image) {
  HighBankReset reset(binding);
  if (!ids) return 0;
  uint32_t value = 0;
  if (fromDevice) {
    uint32_t base = 0, at = 0;
    uint8_t block[FlashBlockSize] = {};
    if (!DescriptorBaseFromFlash(binding, &base) || !IdsAddrFromBase(base, &at) ||
        !binding.ReadFlashBlock(at, block)) {
      return 0;
    }
    // Unlike the base, the ids are little-endian: bytes 01 02 03 04 give 0x04030201.
    value = uint32_t{block[0]} | (uint32_t{block[1]} << 8) | (uint32_t{block[2]} << 16) | (uint32_t{block[3]} << 24);
  } else if (!PidVidFromImage(image, &value)) {
    return 0;
  }
  *ids = static_cast<int>(value);
  return 1;
}

int SetSerialNum(DeviceBinding& binding, uint8_t* image, int address, const char16_t* text, int count) {
  HighBankReset reset(binding);
  // Must come before the cast, which would turn a negative address into a large unsigned one.
  if (address < 0) return 0;
  return SetSerialNumInImage(image, static_cast<uint32_t>(address), text, count) ? 1 : 0;
}

int SetPIDVID(DeviceBinding& binding, const char16_t* text, uint8_t* image) {
  HighBankReset reset(binding);
  return SetPidVidInImage(image, text) ? 1 : 0;
}

}  // namespace flashlib
