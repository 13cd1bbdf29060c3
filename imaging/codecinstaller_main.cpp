// The MJPEG codec installer: makes sure FFmpeg's MJPEG decoder decodes a
// camera-style frame (4:2:2 JPEG) and only then records the codec in the
// registry, where the presenter's self-check looks for it. Exit codes: 0
// installed, 1 the decoder does not work, 2 the registry could not be
// written. Writes nothing unless it exits with 0.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "imaging/Avdecoder.h"
#include "ipc/Crossprogram.h"
#include "platform/jpeg/JpegEncode.h"
#include "platform/registry/Registry.h"

namespace {

constexpr int kSide = 16;
constexpr std::uint8_t kBlue = 40, kGreen = 160, kRed = 220;
// JPEG is lossy: a flat colour comes back within a few steps.
constexpr int kTolerance = 12;

bool DecoderWorks() {
  std::vector<std::uint8_t> pixels(kSide * kSide * 3);
  for (std::size_t i = 0; i < pixels.size(); i += 3) {
    pixels[i] = kBlue;
    pixels[i + 1] = kGreen;
    pixels[i + 2] = kRed;
  }
  const std::vector<std::uint8_t> jpeg =
      platform::EncodeJpeg(pixels.data(), kSide, kSide, kSide * 3, platform::JpegPixels::kBgr,
                           platform::JpegSampling::k422, 90);
  if (jpeg.empty()) return false;
  AvDecoder* decoder = AvDecoder_Create();
  if (!decoder) return false;
  bool ok = AvDecoder_Decode(decoder, jpeg.data(), static_cast<std::int32_t>(jpeg.size()), kSide,
                             kSide) &&
            AvDecoder_GetBufferSize(decoder) >= kSide * kSide * 3;
  if (ok) {
    const std::uint8_t* out = AvDecoder_GetBuffer(decoder);
    const int centre = ((kSide / 2) * kSide + kSide / 2) * 3;
    ok = std::abs(out[centre] - kBlue) <= kTolerance &&
         std::abs(out[centre + 1] - kGreen) <= kTolerance &&
         std::abs(out[centre + 2] - kRed) <= kTolerance;
  }
  AvDecoder_Destroy(decoder);
  return ok;
}

}  // namespace

int main() {
  if (!DecoderWorks()) {
    std::fprintf(stderr, "mjpegcodec: the MJPEG decoder does not decode a test frame\n");
    return 1;
  }
  const long rc = platform::RegistrySetString(platform::RegistryHive::LocalMachine,
                                              kCodecRegistryKey, kCodecValueName,
                                              kCodecValueData);
  if (rc != platform::kRegistryOk) {
    std::fprintf(stderr, "mjpegcodec: cannot write the registry (%ld)\n", rc);
    return 2;
  }
  return 0;
}
