// MJPEG frames through AvDecoder_Decode against bare libavcodec decoding of
// the same frames, to see what the conversion to bottom-up BGR24 costs. The
// last line printed is "ratio <AvDecoder time / bare decode time>" at 1920x1080.
#include <benchmark/benchmark.h>

#include "imaging/Avdecoder.h"
#include "bench/MjpegBench.h"

namespace {

using mjpegbench::Frame;

void BM_AvDecoder(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const auto& jpeg = Frame(w, h);
  AvDecoder* decoder = AvDecoder_Create();
  // A frame thread decodes thousands of frames with one decoder: measure that
  // steady state, not the first touch of freshly allocated pictures.
  AvDecoder_Decode(decoder, jpeg.data(), static_cast<int32_t>(jpeg.size()), w, h);
  for (auto _ : state) {
    if (!AvDecoder_Decode(decoder, jpeg.data(), static_cast<int32_t>(jpeg.size()), w, h)) {
      state.SkipWithError("decode failed");
      break;
    }
    benchmark::DoNotOptimize(AvDecoder_GetBuffer(decoder));
  }
  AvDecoder_Destroy(decoder);
}

BENCHMARK(BM_AvDecoder)->Apply(mjpegbench::Sizes);

}  // namespace

int main(int argc, char** argv) {
  mjpegbench::RegisterBareDecode();
  return mjpegbench::RunAgainstBareDecode(argc, argv, "BM_AvDecoder", "AvDecoder");
}
