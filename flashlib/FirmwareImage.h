#pragma once
// The camera's 128 KB firmware image as the flash holds it: the descriptor
// base D, the CRC-covered block [D, D + L), the table T that holds the CRC,
// the USB ids at D + 6 and the serial-number string descriptor at D + 0xC0.
// Every offset read from an image is checked against the image size before
// it is used. Pure functions; any thread.
#include <cstddef>
#include <cstdint>
#include <string>

namespace flashlib {

constexpr uint32_t ImageSize = 0x20000;
constexpr uint32_t DescriptorBaseOffset = 0x016F;
constexpr uint32_t CrcLengthOffset = 0x0173;
constexpr uint32_t CrcTableOffset = 0x0187;
constexpr uint32_t CrcHighInTable = 0x14;
constexpr uint32_t CrcLowInTable = 0x15;
constexpr uint32_t IdsInDescriptors = 6;
constexpr uint32_t IdsLength = 4;
constexpr uint32_t SerialInDescriptors = 0xC0;
constexpr uint32_t SerialAreaSize = 64;
constexpr uint8_t StringDescriptorType = 3;
// The 64-byte area holds the 2-byte header and at most this many characters.
constexpr int MaxSerialChars = (SerialAreaSize - 2) / 2;
// Callers of the serial-number readers pass a zero-filled buffer of this size.
constexpr size_t SerialTextSize = MaxSerialChars + 1;

// CRC-16/MODBUS: reflected polynomial 0xA001, initial value 0xFFFF, no final XOR.
uint16_t Crc16Modbus(const uint8_t* data, size_t len);

// Big-endian 32-bit value at offset; false when it does not lie in the image.
bool ReadBigEndian(const uint8_t* image, uint32_t offset, uint32_t* value);

// D, and with it the serial-number address D + 0xC0 and the ids address D + 6;
// false when D or the field it leads to lies outside the image.
bool SerialNumAddrFromImage(const uint8_t* image, uint32_t* address);
bool IdsAddrFromBase(uint32_t base, uint32_t* address);
bool SerialAddrFromBase(uint32_t base, uint32_t* address);

// The characters of the descriptor at address (low bytes only; an 0xFF byte
// ends the text) into text, at most MaxSerialChars of them, never more than
// the descriptor's length byte or the 64-byte area allows. The text is not
// terminated: text points to SerialTextSize zero bytes. False when the area
// lies outside the image.
bool SerialNumberFromImage(const uint8_t* image, uint32_t address, char* text);

// Writes a descriptor of count characters (low bytes, zero high bytes) at
// address, 0xFF up to the area's end, and repairs the CRC. False, with the
// image untouched, when count is out of 0..MaxSerialChars, the area lies
// outside the image, or the CRC fields do not.
bool SetSerialNumInImage(uint8_t* image, uint32_t address, const char16_t* text, int count);

// The 4 id bytes at D + 6 as a little-endian integer.
bool PidVidFromImage(const uint8_t* image, uint32_t* ids);

// Takes exactly 8 hexadecimal digits (the first pair for byte D + 6), writes
// them and repairs the CRC; false, image untouched, for any other text or
// offsets outside the image.
bool SetPidVidInImage(uint8_t* image, const char16_t* text);

// CRC over [D, D + L) stored at T + 0x14 (high) and T + 0x15 (low); false,
// image untouched, when D, L or T do not fit the image.
bool UpdateImageCrc(uint8_t* image);

}  // namespace flashlib
