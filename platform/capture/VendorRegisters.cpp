#include "platform/capture/VendorRegisters.h"

#include <cerrno>

#include "platform/capture/SimCamStore.h"
#include "platform/capture/SimFlashChip.h"

namespace platform::capture {

namespace {

// The simulated camera carries the first set only, and only when it has the
// chip (its vendor extension unit); while plugged.
int SimulatedSet(const DeviceInfo& info, int set) {
  if (sim::SimCamRoot().empty() || set != 0) return -ENOTSUP;
  auto desc = sim::ReadSimCamera(info.location);
  if (!desc || desc->xuUnit < 0) return -ENOTSUP;
  sim::SimCameraState state;
  if (!sim::ReadSimState(info.location, state) || !state.plugged) return -ENODEV;
  return 0;
}

}  // namespace

int VendorRegisterGet(const DeviceInfo& info, int set, int propertyId, uint8_t* block, size_t len) {
  if (int rc = SimulatedSet(info, set); rc != 0) return rc;
  return SimFlashChip(info.location).RegisterPropertyGet(propertyId, block, len);
}

int VendorRegisterSet(const DeviceInfo& info, int set, int propertyId, const uint8_t* block, size_t len) {
  if (int rc = SimulatedSet(info, set); rc != 0) return rc;
  return SimFlashChip(info.location).RegisterPropertySet(propertyId, block, len);
}

}  // namespace platform::capture
