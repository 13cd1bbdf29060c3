#pragma once
// Firmware images for the flash library's tests.
#include <cstdint>
#include <vector>

#include "flashlib/FirmwareImage.h"

inline void PutBigEndian(std::vector<uint8_t>& image, uint32_t at, uint32_t value) {
  image[at] = static_cast<uint8_t>(value >> 24);
  image[at + 1] = static_cast<uint8_t>(value >> 16);
  image[at + 2] = static_cast<uint8_t>(value >> 8);
  image[at + 3] = static_cast<uint8_t>(value);
}

// A signed image, otherwise erased, whose header gives D, L and T.
inline std::vector<uint8_t> SignedImage(uint32_t base = 0x1000, uint32_t length = 0x200, uint32_t table = 0x1800) {
  std::vector<uint8_t> image(flashlib::ImageSize, 0xFF);
  image[0] = 0x53;
  image[1] = 0x4E;
  image[2] = 0x39;
  image[3] = 0x43;
  PutBigEndian(image, flashlib::DescriptorBaseOffset, base);
  PutBigEndian(image, flashlib::CrcLengthOffset, length);
  PutBigEndian(image, flashlib::CrcTableOffset, table);
  return image;
}

// A signed image with data all over it (but never an erased 8-byte block).
inline std::vector<uint8_t> FullImage() {
  std::vector<uint8_t> image = SignedImage();
  for (uint32_t at = 0x200; at < flashlib::ImageSize; ++at) image[at] = static_cast<uint8_t>(at * 7 + (at >> 9));
  return image;
}
