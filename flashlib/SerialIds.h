#pragma once
// Serial number and USB ids of the bound camera's flash or of a 128 KB image
// in memory, and setting them in an image. Results: 1 done, 0 failed (a
// failed flash read, an offset outside the image, input that does not fit).
// Each call clears the high-bank flag when it ends. One caller at a time.
#include <cstdint>

#include "flashlib/DeviceBinding.h"

namespace flashlib {

int GetSerialNumAddr(DeviceBinding& binding, const uint8_t* image, int* address, int fromDevice);
// text: SerialTextSize zero bytes; at most MaxSerialChars characters are written.
int GetSerialNumber(DeviceBinding& binding, const uint8_t* image, int address, char* text, int fromDevice);
int GetPIDVID(DeviceBinding& binding, int* ids, int fromDevice, const uint8_t* image);
int SetSerialNum(DeviceBinding& binding, uint8_t* image, int address, const char16_t* text, int count);
int SetPIDVID(DeviceBinding& binding, const char16_t* text, uint8_t* image);

}  // namespace flashlib
