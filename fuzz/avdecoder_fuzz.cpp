// AvDecoder_Decode's entry as any caller may use it: one decoder takes the
// same bytes three times with requests read from the first 12 bytes (any
// int32, so zero, negative and huge sizes too), and once with a length that
// stops short of the data's end. Whatever picture it keeps must be readable
// over the size it reports for its own request.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "imaging/Avdecoder.h"

namespace {

struct DecoderFree {
  void operator()(AvDecoder* d) const { AvDecoder_Destroy(d); }
};

std::int32_t Int32At(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return static_cast<std::int32_t>(v);
}

// Keeps request sizes within what a run can afford while still reaching the
// limits the decoder checks: small values as they are, others folded.
std::int32_t Side(std::int32_t v) {
  if (v >= -8 && v <= 1024) return v;
  if (v > 0 && (v & 0x40000000)) return v;  // far beyond any limit: refused early
  return v % 1024;
}

void ReadPicture(AvDecoder* decoder) {
  const std::uint8_t* picture = AvDecoder_GetBuffer(decoder);
  if (!picture || !decoder->Picture) return;
  const AvPicture& p = *decoder->Picture;
  const std::size_t bytes = static_cast<std::size_t>(p.LineSize) * p.Height;
  if (bytes == 0) return;
  volatile std::uint8_t sink = picture[0];
  sink = picture[bytes - 1];
  (void)sink;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 12 || size > (1u << 24)) return 0;
  const std::int32_t w1 = Side(Int32At(data)), h1 = Side(Int32At(data + 4));
  const std::int32_t cut = Int32At(data + 8);
  const std::uint8_t* frame = data + 12;
  const std::int32_t length = static_cast<std::int32_t>(size - 12);
  std::unique_ptr<AvDecoder, DecoderFree> decoder(AvDecoder_Create());
  AvDecoder_Decode(decoder.get(), frame, length, w1, h1);
  ReadPicture(decoder.get());
  // A second request of another size reuses (or remakes) scaler and buffer.
  AvDecoder_Decode(decoder.get(), frame, length, h1, w1);
  ReadPicture(decoder.get());
  // A length short of the data: the decoder must not read past it.
  const std::int32_t shorter = length > 0 ? static_cast<std::int32_t>(
                                                static_cast<std::uint32_t>(cut) % length)
                                          : 0;
  AvDecoder_Decode(decoder.get(), frame, shorter, w1, h1);
  ReadPicture(decoder.get());
  AvDecoder_Reset(decoder.get());
  ReadPicture(decoder.get());
  return 0;
}
