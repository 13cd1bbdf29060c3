/*
 * Checks the functions that read and patch a firmware image in memory, without a device.
 * SignedImage builds an image with a given descriptor base, block length and CRC table address;
 * setters and getters find their places through these values, and setting the serial number also
 * renews the block's CRC. The last two tests move the values towards the end of the image, where
 * calls must fail and setters must leave the bytes alone.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "TestImages.h"
#include "flashlib/FirmwareImage.h"

using namespace flashlib;

// 0x4B37 is the well-known check value of CRC-16/MODBUS for these nine digits; the terminator is
// not counted.
TEST(FirmwareImage, Crc16ModbusOfCheckString) {
  const char* text = "123456789";
  EXPECT_EQ(Crc16Modbus(reinterpret_cast<const uint8_t*>(text), 9), 0x4B37);
}

TEST(FirmwareImage, AddressesFollowTheDescriptorBase) {
  auto image = SignedImage(0x1000);
  uint32_t serial = 0, ids = 0;
  ASSERT_TRUE(SerialNumAddrFromImage(image.data(), &serial));
  EXPECT_EQ(serial, 0x10C0u);
  ASSERT_TRUE(IdsAddrFromBase(0x1000, &ids));
  EXPECT_EQ(ids, 0x1006u);
}

// Ten characters give the length 2 + 2 * 10 = 22, followed by type 3 and UTF-16 text, low byte
// first. The 64-byte area lies inside the block 0x1000 to 0x11FF, so the CRC has to be computed
// after the text is written. It is stored high byte first.
TEST(FirmwareImage, SetSerialNumWritesDescriptorAndCrc) {
  auto image = SignedImage(0x1000, 0x200, 0x1800);
  ASSERT_TRUE(SetSerialNumInImage(image.data(), 0x10C0, u"ABCDEFGHIJ", 10));
  const uint8_t* d = image.data() + 0x10C0;
  EXPECT_EQ(d[0], 22);
  EXPECT_EQ(d[1], 3);
  for (int k = 0; k < 10; ++k) {
    EXPECT_EQ(d[2 + 2 * k], 'A' + k);
    EXPECT_EQ(d[3 + 2 * k], 0);
  }
  for (int i = 22; i < 64; ++i) EXPECT_EQ(d[i], 0xFF) << i;
  uint16_t crc = Crc16Modbus(image.data() + 0x1000, 0x200);
  EXPECT_EQ(image[0x1800 + 0x14], crc >> 8);
  EXPECT_EQ(image[0x1800 + 0x15], crc & 0xFF);

  char text[SerialTextSize] = {};
  ASSERT_TRUE(SerialNumberFromImage(image.data(), 0x10C0, text));
  EXPECT_STREQ(text, "ABCDEFGHIJ");
}

TEST(FirmwareImage, PidVidRoundTrip) {
  auto image = SignedImage(0x1000);
  ASSERT_TRUE(SetPidVidInImage(image.data(), u"0C45B00A"));
  EXPECT_EQ(image[0x1006], 0x0C);
  EXPECT_EQ(image[0x1007], 0x45);
  EXPECT_EQ(image[0x1008], 0xB0);
  EXPECT_EQ(image[0x1009], 0x0A);
  uint32_t ids = 0;
  ASSERT_TRUE(PidVidFromImage(image.data(), &ids));
  EXPECT_EQ(ids, 0x0AB0450Cu);
  ASSERT_TRUE(SetPidVidInImage(image.data(), u"0c45b00a"));
  EXPECT_EQ(image[0x1006], 0x0C);
}

TEST(FirmwareImage, SerialTextStopsAtTheArea) {
  // A length byte far beyond the 64-byte area and no 0xFF to end the text.
  auto image = SignedImage(0x1000);
  std::memset(image.data() + 0x10C0, 'x', 256);
  image[0x10C0] = 0xFE;
  // The eight extra zero bytes reveal a write past SerialTextSize. Length 0xFE claims 126
  // characters, but 64 bytes hold just 2 + 2 * 31.
  char text[SerialTextSize + 8];
  std::memset(text, 0, sizeof text);
  ASSERT_TRUE(SerialNumberFromImage(image.data(), 0x10C0, text));
  EXPECT_EQ(std::strlen(text), static_cast<size_t>(MaxSerialChars));
  for (size_t i = SerialTextSize - 1; i < sizeof text; ++i) EXPECT_EQ(text[i], 0) << i;
}

TEST(FirmwareImage, RejectsWhatDoesNotFitAndLeavesTheImage) {
  // A null serial or ids skips that setter. The image ends at 0x20000: an area at 0x1FFF0 would
  // run to 0x20030, and ids at 0x1FFFC + 6 would start at 0x20002.
  struct Case {
    const char* name;
    uint32_t base, length, table, address;
    const char16_t* serial;
    int count;
    const char16_t* ids;
  };
  const Case cases[] = {
      {"31 characters fit", 0x1000, 0x200, 0x1800, 0x10C0, u"ABCDEFGHIJABCDEFGHIJABCDEFGHIJA", 31, u"0C45B00A"},
      {"32 characters", 0x1000, 0x200, 0x1800, 0x10C0, u"ABCDEFGHIJABCDEFGHIJABCDEFGHIJAB", 32, nullptr},
      {"negative count", 0x1000, 0x200, 0x1800, 0x10C0, u"A", -1, nullptr},
      {"area past the end", 0x1000, 0x200, 0x1800, 0x1FFF0, u"A", 1, nullptr},
      {"CRC block past the end", 0x1000, 0x20000, 0x1800, 0x10C0, u"A", 1, nullptr},
      {"CRC table past the end", 0x1000, 0x200, 0x1FFF0, 0x10C0, u"A", 1, nullptr},
      {"ids past the end", 0x1FFFC, 0x2, 0x1800, 0x10C0, nullptr, 0, u"0C45B00A"},
      {"seven digits", 0x1000, 0x200, 0x1800, 0x10C0, nullptr, 0, u"0C45B00"},
      {"nine digits", 0x1000, 0x200, 0x1800, 0x10C0, nullptr, 0, u"0C45B00A1"},
      {"not hexadecimal", 0x1000, 0x200, 0x1800, 0x10C0, nullptr, 0, u"0C45B0G0"},
  };
  for (const auto& c : cases) {
    auto image = SignedImage(c.base, c.length, c.table);
    // The copy shows whether a refused call changed part of the image before it gave up.
    const auto before = image;
    bool fits = std::strcmp(c.name, "31 characters fit") == 0;
    if (c.serial) {
      EXPECT_EQ(SetSerialNumInImage(image.data(), c.address, c.serial, c.count), fits) << c.name;
    }
    if (c.ids) {
      EXPECT_EQ(SetPidVidInImage(image.data(), c.ids), fits) << c.name;
    }
    if (!fits) {
      EXPECT_EQ(image, before) << c.name;
    }
  }
}

TEST(FirmwareImage, OffsetsOutsideTheImageAreRefused) {
  auto image = SignedImage(0x1FFC0);  // D + 0xC0 is past the end
  uint32_t address = 0, ids = 0;
  EXPECT_FALSE(SerialNumAddrFromImage(image.data(), &address));
  EXPECT_TRUE(PidVidFromImage(image.data(), &ids));  // D + 6 still fits
  // Adding 6 to this base in 32 bits would wrap to 5, which looks like a valid offset but must be
  // refused.
  PutBigEndian(image, DescriptorBaseOffset, 0xFFFFFFFF);
  EXPECT_FALSE(PidVidFromImage(image.data(), &ids));
  EXPECT_FALSE(UpdateImageCrc(image.data()));
  char text[SerialTextSize] = {};
  // 64 bytes from 0x1FFC1 would end one byte past the image.
  EXPECT_FALSE(SerialNumberFromImage(image.data(), 0x1FFC1, text));
}
