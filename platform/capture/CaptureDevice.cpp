/*
 * Picks the simulated backend when SimCamRoot is not empty and V4L2 otherwise; each call decides
 * anew, so an input must be opened under the setting it was listed with.
 */
#include "platform/capture/CaptureDevice.h"

#include "platform/capture/SimCamStore.h"
#include "platform/capture/SimDevice.h"
#include "platform/capture/V4l2Device.h"

namespace platform::capture {

bool EnumerateVideoInputs(std::vector<DeviceInfo>& out) {
  std::string root = sim::SimCamRoot();
  if (!root.empty()) return EnumerateSimInputs(root, out);
  return EnumerateV4l2Inputs(out);
}

std::unique_ptr<CaptureDevice> OpenCaptureDevice(const DeviceInfo& info) {
  if (!sim::SimCamRoot().empty()) return OpenSimDevice(info);
  return OpenV4l2Device(info);
}

}  // namespace platform::capture
