#pragma once
// How the layer's picture properties map onto V4L2 controls, and the
// exposure unit conversion. Pure functions; any thread.
#include <cstdint>

#include "platform/capture/CaptureTypes.h"

namespace platform::capture {

struct V4l2ControlMap {
  uint32_t cid = 0;      // the value control
  uint32_t autoCid = 0;  // the control that switches it to automatic; 0 none
};

// The V4L2 controls behind one property.
V4l2ControlMap MapV4l2Control(ControlId id);

// Exposure is given in log2 seconds (-5 is 1/32 s); V4L2's absolute exposure
// is in 100 us units. Results are rounded to the nearest unit, never below 1
// and never above INT32_MAX.
int32_t ExposureLog2ToV4l2(long log2Seconds);
// The nearest log2-seconds value of a V4L2 exposure; non-positive inputs give
// the shortest value the conversion knows (-14, about 61 us).
long ExposureV4l2ToLog2(int64_t units100us);

}  // namespace platform::capture
