// The frame thread's decoded branch: a frame that passes the JPEG frame test
// goes to a fresh decoder at the size the camera was set to (the first four
// bytes choose it), and the picture it leaves is read whole.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "imaging/Avdecoder.h"
#include "liveview/Framethread.h"

namespace {
struct DecoderFree {
  void operator()(AvDecoder* d) const { AvDecoder_Destroy(d); }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4 || size > (1u << 24)) return 0;
  // Requests are even sizes; kept small so each run stays quick.
  const int width = 2 * (1 + ((data[0] | (data[1] << 8)) % 320));
  const int height = 2 * (1 + ((data[2] | (data[3] << 8)) % 240));
  const std::uint8_t* frame = data + 4;
  const int length = static_cast<int>(size - 4);
  if (!TFrameThread::IsJpegFrame(frame, length)) return 0;
  std::unique_ptr<AvDecoder, DecoderFree> decoder(AvDecoder_Create());
  if (!AvDecoder_Decode(decoder.get(), frame, length, width, height)) return 0;
  const std::uint8_t* picture = AvDecoder_GetBuffer(decoder.get());
  if (!picture) __builtin_trap();  // a decode that succeeded left no picture
  // What the frame thread copies when the size is the one it asked for.
  const std::int32_t bytes = AvDecoder_GetBufferSize(decoder.get());
  if (bytes == static_cast<std::int32_t>(width) * height * 3) {
    volatile std::uint8_t sink = picture[0];
    sink = picture[bytes - 1];
    (void)sink;
  }
  return 0;
}
