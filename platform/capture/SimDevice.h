#pragma once
// The simulated backend: cameras described in ORBIVUE_SIMCAM_DIR. Their
// controls are the shared state files; their frames are the test card.
#include <memory>
#include <string>
#include <vector>

#include "platform/capture/CaptureDevice.h"

namespace platform::capture {

// Lists the plugged cameras of the folder in their order. False when the
// folder does not exist.
bool EnumerateSimInputs(const std::string& root, std::vector<DeviceInfo>& out);

// Opens one camera (info.location is its folder). Null when it is gone or
// unplugged. Any number of handles may be open at once; only one of them,
// in any process, can stream at a time (an flock on the camera's
// stream.lock, freed by the kernel if the process dies).
std::unique_ptr<CaptureDevice> OpenSimDevice(const DeviceInfo& info);

}  // namespace platform::capture
