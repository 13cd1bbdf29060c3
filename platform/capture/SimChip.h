#pragma once
// The simulated camera's vendor extension unit
// {28F03370-6311-4A2E-BA2C-6890EB334016}: its controls are forwarded here by
// the simulated backend. Control 1 carries 4 bytes, control 3 carries 11.
// State lives in files under the camera's folder, so every process that opens
// the camera sees the same chip. Any thread.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/capture/CaptureTypes.h"

namespace platform::capture {

// GUID of the vendor extension unit the simulated camera carries.
constexpr Guid SimChipUnitGuid{0x28F03370, 0x6311, 0x4A2E, {0xBA, 0x2C, 0x68, 0x90, 0xEB, 0x33, 0x40, 0x16}};

// SET_CUR of one selector. 0, or a negative errno-style code (-EINVAL for an
// unknown selector or a wrong length, -EIO when the state cannot be written).
int SimChipXuSet(const std::string& cameraDir, uint8_t selector, const uint8_t* data, size_t len);

// GET_CUR of one selector into data. 0, or a negative errno-style code.
int SimChipXuGet(const std::string& cameraDir, uint8_t selector, uint8_t* data, size_t len);

}  // namespace platform::capture
