/*
 * Looks up the V4L2 control ids behind a property in one switch, and converts exposure between
 * log2 seconds and 100 us units with shifts one way and a rounded logarithm the other.
 */
#include "platform/capture/V4l2Controls.h"

#include <linux/videodev2.h>

#include <climits>
#include <cmath>

namespace platform::capture {

namespace {
constexpr int64_t kUnitsPerSecond = 10000;  // V4L2 exposure: 100 us units
constexpr long kShortestLog2 = -14;         // 1/16384 s is below one unit
constexpr long kLongestLog2 = 17;           // 2^17 s * 10000 still fits in int32
}  // namespace

V4l2ControlMap MapV4l2Control(ControlId id) {
  switch (id) {
    case ControlId::Brightness: return {V4L2_CID_BRIGHTNESS, 0};
    case ControlId::Contrast: return {V4L2_CID_CONTRAST, 0};
    case ControlId::Saturation: return {V4L2_CID_SATURATION, 0};
    case ControlId::BacklightCompensation: return {V4L2_CID_BACKLIGHT_COMPENSATION, 0};
    case ControlId::Exposure: return {V4L2_CID_EXPOSURE_ABSOLUTE, V4L2_CID_EXPOSURE_AUTO};
    case ControlId::Focus: return {V4L2_CID_FOCUS_ABSOLUTE, V4L2_CID_FOCUS_AUTO};
  }
  return {};
}

int32_t ExposureLog2ToV4l2(long log2Seconds) {
  if (log2Seconds > kLongestLog2) return INT32_MAX;
  if (log2Seconds >= 0) {
    int64_t v = kUnitsPerSecond << log2Seconds;
    return v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
  }
  // Keeps the shift below at 40 or less, well inside 64 bits; from -15 down the result is 1
  // anyway.
  if (log2Seconds < -40) return 1;
  // With -5 the shift is 5: (10000 + 16) >> 5 gives 313 units for an exact 312.5.
  const int shift = static_cast<int>(-log2Seconds);
  // Round half up: (10000 + 2^(shift-1)) >> shift.
  int64_t v = (kUnitsPerSecond + (int64_t{1} << (shift - 1))) >> shift;
  return v < 1 ? 1 : static_cast<int32_t>(v);
}

long ExposureV4l2ToLog2(int64_t units100us) {
  if (units100us <= 0) return kShortestLog2;
  double l = std::log2(static_cast<double>(units100us) / static_cast<double>(kUnitsPerSecond));
  // Rounds in the log domain: 313 units give about -4.998, so -5, and 1 unit gives about -13.29,
  // so -13.
  long r = std::lround(l);
  if (r < kShortestLog2) return kShortestLog2;
  if (r > kLongestLog2) return kLongestLog2;
  return r;
}

}  // namespace platform::capture
