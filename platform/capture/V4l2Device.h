#pragma once
// The real backend: one V4L2 capture node. Controls through VIDIOC_*_CTRL,
// extension units through UVCIOC_CTRL_QUERY, frames through mmap streaming.
#include <memory>
#include <string>
#include <vector>

#include "platform/capture/CaptureDevice.h"

namespace platform::capture {

// Lists capture-capable V4L2 nodes (VIDIOC_QUERYCAP reports video capture and
// streaming; metadata nodes are left out) with sysfs device paths. False when
// there is no video4linux class folder.
bool EnumerateV4l2Inputs(std::vector<DeviceInfo>& out);

// Opens a node (info.location is "/dev/videoN") without taking buffers, so a
// process that streams it keeps it. Null when it cannot be opened.
std::unique_ptr<CaptureDevice> OpenV4l2Device(const DeviceInfo& info);

}  // namespace platform::capture
