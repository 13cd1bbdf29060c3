#pragma once
// The camera chip's vendor register property sets (set 0, and set 1 tried
// when set 0 fails): a 40-byte block passed as instance and property data.
// On Linux only the simulated camera with the chip's extension unit has
// them; other cameras give -ENOTSUP.
// 0, or a negative errno-style code. Any thread.
#include <cstddef>
#include <cstdint>

#include "platform/capture/CaptureDevice.h"

namespace platform::capture {

int VendorRegisterGet(const DeviceInfo& info, int set, int propertyId, uint8_t* block, size_t len);
int VendorRegisterSet(const DeviceInfo& info, int set, int propertyId, const uint8_t* block, size_t len);

}  // namespace platform::capture
