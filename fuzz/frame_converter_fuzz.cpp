// The capture layer's frame conversion, as the sample grabber runs it on
// every frame a camera sends: byte 0 picks MJPEG or YUYV, bytes 1-4 the
// format's size; the rest is the frame. One converter takes the frame twice
// (its buffers are reused), and the picture it hands out is read whole.
#include <cstddef>
#include <cstdint>

#include "platform/capture/CaptureTypes.h"
#include "platform/capture/FrameConverter.h"

namespace {

void ReadWhole(const std::uint8_t* out, std::size_t length) {
  if (!out || length == 0) __builtin_trap();  // a success must hand out a picture
  volatile std::uint8_t sink = out[0];
  sink = out[length - 1];
  (void)sink;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5 || size > (1u << 24)) return 0;
  platform::capture::StreamFormat format;
  format.subtype = (data[0] & 1) ? platform::capture::MEDIASUBTYPE_YUY2
                                 : platform::capture::MEDIASUBTYPE_MJPG;
  format.width = static_cast<std::int16_t>(data[1] | (data[2] << 8));
  format.height = static_cast<std::int16_t>(data[3] | (data[4] << 8));
  platform::capture::FrameConverter converter;
  for (int pass = 0; pass < 2; ++pass) {
    const std::uint8_t* out = nullptr;
    std::size_t length = 0;
    if (converter.Convert(data + 5, size - 5, format, out, length)) ReadWhole(out, length);
  }
  return 0;
}
