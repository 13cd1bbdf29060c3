#include <gtest/gtest.h>

#include "flashlib/FirmwareImage.h"

using namespace flashlib;

TEST(FirmwareImage, Crc16ModbusOfCheckString) {
  const char* text = "123456789";
  EXPECT_EQ(Crc16Modbus(reinterpret_cast<const uint8_t*>(text), 9), 0x4B37);
}
