// The simulated camera's extension unit reaches its chip emulation.
#include "platform/capture/SimChip.h"

#include "platform/capture/SimFlashChip.h"

namespace platform::capture {

int SimChipXuSet(const std::string& cameraDir, uint8_t selector, const uint8_t* data, size_t len) {
  return SimFlashChip(cameraDir).XuSet(selector, data, len);
}

int SimChipXuGet(const std::string& cameraDir, uint8_t selector, uint8_t* data, size_t len) {
  return SimFlashChip(cameraDir).XuGet(selector, data, len);
}

}  // namespace platform::capture
