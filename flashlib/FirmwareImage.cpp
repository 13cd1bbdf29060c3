/*
 * Reads and edits the USB ids and the serial number inside a firmware image in memory and keeps
 * its CRC matching. The descriptor base stored in the image leads to both fields. The setters
 * check offsets and text first, then write, then finish in UpdateImageCrc, so a rejected request
 * changes nothing. Bounds are checked against the constant ImageSize, so the caller's buffer must
 * really hold that many bytes.
 */
#include "flashlib/FirmwareImage.h"

#include <cstring>

namespace flashlib {

namespace {

// True when [offset, offset + len) lies inside the image.
bool Fits(uint64_t offset, uint64_t len) { return offset <= ImageSize && len <= ImageSize - offset; }

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

struct CrcFields {
  uint32_t base;
  uint32_t length;
  uint32_t table;
};

// Checks that the ranges are usable, not just that the three fields can be read. The table sum is
// made in 64 bits: in 32 bits a table of 0xFFFFFFF0 plus 0x14 would wrap to 4 and pass.
bool ReadCrcFields(const uint8_t* image, CrcFields* f) {
  return ReadBigEndian(image, DescriptorBaseOffset, &f->base) && ReadBigEndian(image, CrcLengthOffset, &f->length) &&
         ReadBigEndian(image, CrcTableOffset, &f->table) && Fits(f->base, f->length) &&
         Fits(uint64_t{f->table} + CrcHighInTable, 2);
}

}  // namespace

// Works bit by bit, without a lookup table. Empty data gives 0xFFFF; the single byte 0xFF gives
// 0xFF00 after the XOR and 0x00FF after eight plain shifts.
uint16_t Crc16Modbus(const uint8_t* data, size_t len) {
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < len; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}

bool ReadBigEndian(const uint8_t* image, uint32_t offset, uint32_t* value) {
  if (!image || !Fits(offset, 4)) return false;
  *value = (uint32_t{image[offset]} << 24) | (uint32_t{image[offset + 1]} << 16) |
           (uint32_t{image[offset + 2]} << 8) | image[offset + 3];
  return true;
}

bool SerialAddrFromBase(uint32_t base, uint32_t* address) {
  if (!Fits(uint64_t{base} + SerialInDescriptors, SerialAreaSize)) return false;
  *address = base + SerialInDescriptors;
  return true;
}

bool IdsAddrFromBase(uint32_t base, uint32_t* address) {
  if (!Fits(uint64_t{base} + IdsInDescriptors, IdsLength)) return false;
  *address = base + IdsInDescriptors;
  return true;
}

bool SerialNumAddrFromImage(const uint8_t* image, uint32_t* address) {
  uint32_t base = 0;
  return ReadBigEndian(image, DescriptorBaseOffset, &base) && SerialAddrFromBase(base, address);
}

bool SerialNumberFromImage(const uint8_t* image, uint32_t address, char* text) {
  if (!image || !text || !Fits(address, SerialAreaSize)) return false;
  uint32_t n = image[address];
  // With the clamp to 64 the last i is 62, so text[30] is the last character that can be written;
  // a length of 0 to 2 writes none.
  if (n > SerialAreaSize) n = SerialAreaSize;
  for (uint32_t i = 2; i < n; i += 2) {
    if (image[address + i] == 0xFF) break;
    text[i / 2 - 1] = static_cast<char>(image[address + i]);
  }
  return true;
}

bool SetSerialNumInImage(uint8_t* image, uint32_t address, const char16_t* text, int count) {
  CrcFields f{};
  if (!image || count < 0 || count > MaxSerialChars || (count > 0 && !text) || !Fits(address, SerialAreaSize) ||
      !ReadCrcFields(image, &f)) {
    return false;
  }
  std::memset(image + address, 0xFF, SerialAreaSize);
  // For "AB" the count 2 gives length 6 and the bytes 06 03 41 00 42 00; 31 characters give 64,
  // the whole area.
  image[address] = static_cast<uint8_t>(2 * count + 2);
  image[address + 1] = StringDescriptorType;
  for (int k = 0; k < count; ++k) {
    image[address + 2 + 2 * k] = static_cast<uint8_t>(text[k] & 0xFF);
    image[address + 3 + 2 * k] = 0;
  }
  return UpdateImageCrc(image);
}

bool PidVidFromImage(const uint8_t* image, uint32_t* ids) {
  uint32_t base = 0, at = 0;
  if (!ReadBigEndian(image, DescriptorBaseOffset, &base) || !IdsAddrFromBase(base, &at)) return false;
  *ids = uint32_t{image[at]} | (uint32_t{image[at + 1]} << 8) | (uint32_t{image[at + 2]} << 16) |
         (uint32_t{image[at + 3]} << 24);
  return true;
}

bool SetPidVidInImage(uint8_t* image, const char16_t* text) {
  uint32_t base = 0, at = 0;
  CrcFields f{};
  if (!image || !text || !ReadBigEndian(image, DescriptorBaseOffset, &base) || !IdsAddrFromBase(base, &at) ||
      !ReadCrcFields(image, &f)) {
    return false;
  }
  uint8_t bytes[IdsLength];
  for (uint32_t k = 0; k < IdsLength; ++k) {
    int hi = HexDigit(text[2 * k]);
    // The second digit is read only after a valid first one, so a short text stops at its
    // terminator and is not read past. "45" becomes 4 * 16 + 5 = 0x45.
    int lo = hi < 0 ? -1 : HexDigit(text[2 * k + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes[k] = static_cast<uint8_t>(hi * 16 + lo);
  }
  if (text[2 * IdsLength] != 0) return false;
  std::memcpy(image + at, bytes, IdsLength);
  return UpdateImageCrc(image);
}

bool UpdateImageCrc(uint8_t* image) {
  CrcFields f{};
  if (!ReadCrcFields(image, &f)) return false;
  uint16_t crc = Crc16Modbus(image + f.base, f.length);
  image[f.table + CrcHighInTable] = static_cast<uint8_t>(crc >> 8);
  image[f.table + CrcLowInTable] = static_cast<uint8_t>(crc & 0xFF);
  return true;
}

}  // namespace flashlib
